#pragma once

// Writing the customer list as an Excel workbook, against libxlsxwriter
// writing the same strings with nothing of ours around it.

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <string>

namespace bench {

// Registers the case for a workbook of `customers` customers; its files go
// under dataDir. fail marks the run as failed and says why.
void RegisterWorkbookCases(const QString &dataDir, int customers,
                           const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
