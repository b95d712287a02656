#pragma once

// Seams for tests of the store; the application leaves them alone.

#include <QString>

#include <functional>

namespace store::testing {

// Called by CreateCustomerDatabase once the table is made, before the new
// file is closed and moved into place. Throw from it to fail creation there.
extern std::function<void()> afterTableStep;

// Called by BackUpCustomerList and RestoreCustomerList while their temporary
// copy exists, before anything is put in place.
extern std::function<void()> whileCopying;

// When set, the time every stamp of the tables takes (UtcNowText).
extern std::function<QString()> utcNow;

// Called before each step of a schema upgrade with the version it starts
// from, inside its transaction. Throw from it to fail the step there.
extern std::function<void(int from)> beforeSchemaStep;

}  // namespace store::testing
