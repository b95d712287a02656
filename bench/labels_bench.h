#pragma once

// Benchmark of address labels: 10,000 customers onto 12-label sheets as a
// PDF, against QPdfWriter drawing the same texts at the same positions.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

// Registers the case; fail marks the run as failed and says why. `labels` is
// how many customers the PDF takes.
void RegisterLabelCases(int labels, const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
