#pragma once

// Benchmarks of the order recogniser: a typical shop-system mail and a 1 MB
// paste with the customer at its end, each against one pass that splits the
// same text into lines.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

// Registers the cases; fail marks the run as failed and says why.
void RegisterRecogniserCases(const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
