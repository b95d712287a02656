#pragma once

// Benchmarks of the postal table: a lookup against a plain hash map from code
// to places built from the same data, loading the table against building that
// map, and the resident memory each adds (measured in a child process).

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

namespace bench {

// Registers the cases; fail marks the run as failed and says why.
void RegisterPostalCases(const std::function<void(benchmark::State &, const std::string &)> &fail);
// After the run: the resident memory the table adds, in the cases' memory column.
void MeasurePostalMemory(const std::function<std::optional<std::string>(const std::string &who)> &child);
// The child's side: "postal" (ours) or "postal_floor"; prints what it measured.
int PostalMemoryChild(const std::string &who);

}  // namespace bench
