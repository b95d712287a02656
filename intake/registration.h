#pragma once

// Seam for tests of the registration; the application leaves it alone.

#include <functional>

namespace intake::testing {

// Called at the start of every registration step with its number (1 to 19).
// Throw from it to make that step fail.
extern std::function<void(int step)> beforeRegistrationStep;

}  // namespace intake::testing
