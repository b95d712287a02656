#pragma once

// The tables of a customer list on a server: made in an empty database, and
// brought up from an older version step by step, each step one transaction
// under the advisory lock that creation takes, so that desktops starting at
// once make or upgrade the list once. The steps are those of the file
// (store/schema.cpp) in the server's types: a later version adds a step to
// both.

#include <cstdint>

namespace pgstore {

class Session;

// Makes the list in an empty database or upgrades an older one; gives the
// list's language (a Windows language id). Throws store::Failure
// (NotAServerList when the database holds something else or a newer
// program's list).
std::uint32_t PrepareCustomerList(Session &s);

}  // namespace pgstore
