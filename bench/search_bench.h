#pragma once

// Benchmark of the search as the user types: one keystroke over the lines of
// a list of 100,000 and 1,000,000 customers, against floors that scan the
// same lines with the same folding.

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Registers the cases for each size; templateDir gives the folder of a
// meibo.mdb holding customers 0..rows-1, fail marks the run as failed and
// says why.
void RegisterSearchCases(const std::vector<int> &sizes, const std::function<QString(int rows)> &templateDir,
                         const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
