#pragma once

// Timings of our code and of its floors, gathered across iterations and
// repetitions, and the table they make.

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace bench {

struct Case {
    std::string title;                    // what the table calls it
    std::string size;                     // table size, or which text
    double goal = 0;                      // at most this ratio; 0: no goal at this size
    std::vector<std::string> floorNames;  // one or more ways to do the same work
    std::vector<double> ours;             // seconds per sample
    std::vector<std::vector<double>> floors;
    std::string peakMemory;

    void Add(double oursSeconds, const std::vector<double> &floorSeconds);
    double OursMedian() const;
    // The fastest floor's median, and which floor it was.
    double FloorMedian(std::size_t *which = nullptr) const;
};

// Cases in the order they were registered; references to them stay valid.
std::deque<Case> &Cases();
Case &AddCase(std::string title, std::string size, double goal, std::vector<std::string> floorNames);

// A case measured in memory: what one action adds to the peak resident size
// of a process of its own, ours against its floor, beside the size of the
// text it takes in.
struct MemoryCase {
    std::string title;
    std::string size;
    double textMiB = 0;  // the text as a QString holds it (UTF-16)
    double goal = 0;     // ours at most this many times the text
    std::vector<double> oursMiB, oursPeakMiB, oursSeconds;
    std::vector<double> floorMiB, floorPeakMiB, floorSeconds;

    void Add(double ours, double oursPeak, double oursTime, double floor, double floorPeak, double floorTime);
};

std::deque<MemoryCase> &MemoryCases();
MemoryCase &AddMemoryCase(std::string title, std::string size, double textMiB, double goal);

// The Markdown table of all cases, with a line about the machine above it,
// and one of the memory cases below it when there are any.
std::string Table(const std::string &machine);

double Median(std::vector<double> values);

// Seconds f takes.
template <typename F> double Time(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and its floor once each an iteration, the one that starts
// alternating so that neither always finds the caches warm; each returns its
// seconds. The iteration's time is ours (times iterationScale, when a
// sample's seconds are per item of a larger iteration), and the counter
// "ratio" the medians'.
template <class Ours, class Floor>
void RunAlternating(benchmark::State &state, Case &c, Ours &&ours, Floor &&floor, double iterationScale = 1)
{
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0;
        double f = 0;
        if (oursFirst) {
            o = ours();
            f = floor();
        } else {
            f = floor();
            o = ours();
        }
        oursFirst = !oursFirst;
        c.Add(o, {f});
        state.SetIterationTime(o * iterationScale);
    }
    state.counters["ratio"] = c.FloorMedian() > 0 ? c.OursMedian() / c.FloorMedian() : 0;
}

}  // namespace bench
