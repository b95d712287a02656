#pragma once

// Benchmarks of names and readings: a reading guessed for one name, against
// MeCab reading the same name alone (what any guess costs at least).

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

// Registers the cases; fail marks the run as failed and says why.
void RegisterNameCases(const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
