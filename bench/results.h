#pragma once

// Timings of our code and of its floors, gathered across iterations and
// repetitions, and the table they make.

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

// The Markdown table of all cases, with a line about the machine above it.
std::string Table(const std::string &machine);

double Median(std::vector<double> values);

}  // namespace bench
