#pragma once

// A paste whose first line is a megabyte of letters with no place to break
// a word (a URL, base64), the order mail after it: pasted into a shown main
// window, against the same text set into a bare QPlainTextEdit that wraps
// anywhere, which is the least a text box takes to lay such a line out.

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <string>

namespace bench {

// units: the long line's length.
void RegisterLongLineCase(qsizetype units, const std::function<void(benchmark::State &, const std::string &)> &fail);

}  // namespace bench
