#pragma once

// Where the customer list lives: meibo.mdb in the current directory, or a
// PostgreSQL server. Kept in the settings under store/connection as a libpq
// connection string (empty: meibo.mdb here), so that an administrator can
// set it for every desktop (/etc/xdg/velmiro/velmiro.ini). Never a password.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace store {

inline constexpr char kConnectionKey[] = "store/connection";

// The connection string the settings hold; empty when they hold none, or
// something that is no text.
QString ListConnection();
// Keeps connection, trimmed (empty: meibo.mdb here). False, keeping nothing,
// when it names a password, which would lie on disk in clear, or when the
// settings cannot be written.
bool SetListConnection(const QString &connection);
// The list is on a server now.
bool ListIsOnServer();

// libpq's key = value form, the values quoted where they need it; pairs
// with an empty value are left out.
using ConnectionPairs = std::vector<std::pair<QString, QString>>;
QString JoinConnection(const ConnectionPairs &pairs);
// The pairs of a key = value string; nothing for a URI
// (postgresql://...) or a string libpq would not read.
std::optional<ConnectionPairs> SplitConnection(const QString &connection);
// The string carries a password (password=..., or user:password@ in a URI).
bool NamesPassword(const QString &connection);

}  // namespace store
