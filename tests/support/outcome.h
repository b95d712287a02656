#pragma once

// A door's outcome in a test: its value, or the test failed there.

#include "store/outcome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace support {

template <typename T>
T Ok(store::Outcome<T> outcome)
{
    if (!outcome) {
        ADD_FAILURE() << "the store's door failed (trouble " << int(outcome.trouble()) << ")";
        throw std::runtime_error("the store's door failed");
    }
    return std::move(*outcome);
}

}  // namespace support
