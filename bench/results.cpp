#include "bench/results.h"

#include "bench/hostile_files.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace bench {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    double m = values[mid];
    if (values.size() % 2 == 0)
        m = (m + *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid))) / 2;
    return m;
}

void Case::Add(double oursSeconds, const std::vector<double> &floorSeconds)
{
    ours.push_back(oursSeconds);
    floors.resize(floorSeconds.size());
    for (std::size_t i = 0; i < floorSeconds.size(); ++i)
        floors[i].push_back(floorSeconds[i]);
}

double Case::OursMedian() const
{
    return Median(ours);
}

double Case::FloorMedian(std::size_t *which) const
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < floors.size(); ++i) {
        const double m = Median(floors[i]);
        if (m < best) {
            best = m;
            if (which)
                *which = i;
        }
    }
    return floors.empty() ? 0 : best;
}

std::deque<Case> &Cases()
{
    static std::deque<Case> cases;
    return cases;
}

Case &AddCase(std::string title, std::string size, double goal, std::vector<std::string> floorNames)
{
    Case c;
    c.title = std::move(title);
    c.size = std::move(size);
    c.goal = goal;
    c.floorNames = std::move(floorNames);
    Cases().push_back(std::move(c));
    return Cases().back();
}

void MemoryCase::Add(double ours, double oursPeak, double oursTime, double floor, double floorPeak, double floorTime)
{
    oursMiB.push_back(ours);
    oursPeakMiB.push_back(oursPeak);
    oursSeconds.push_back(oursTime);
    floorMiB.push_back(floor);
    floorPeakMiB.push_back(floorPeak);
    floorSeconds.push_back(floorTime);
}

std::deque<MemoryCase> &MemoryCases()
{
    static std::deque<MemoryCase> cases;
    return cases;
}

MemoryCase &AddMemoryCase(std::string title, std::string size, double textMiB, double goal)
{
    MemoryCase c;
    c.title = std::move(title);
    c.size = std::move(size);
    c.textMiB = textMiB;
    c.goal = goal;
    MemoryCases().push_back(std::move(c));
    return MemoryCases().back();
}

namespace {

std::string MemoryTable()
{
    std::string out;
    for (const MemoryCase &c : MemoryCases()) {
        if (c.oursMiB.empty())
            continue;
        if (out.empty()) {
            out = "\n| case | text | ours adds | floor adds | ours / text | ours / floor | goal | time, ours / floor |\n";
            out += "|---|---:|---:|---:|---:|---:|---|---:|\n";
        }
        const double ours = Median(c.oursMiB), floor = Median(c.floorMiB);
        const double toText = ours / c.textMiB, toFloor = floor > 0 ? ours / floor : 0;
        char row[512];
        std::snprintf(row, sizeof row,
                      "| %s | %s (%.0f MiB) | %.0f MiB (peak %.0f) | %.0f MiB (peak %.0f) | %.2f | %.2f | ≤ %.1f × text %s | "
                      "%.2f s / %.2f s |\n",
                      c.title.c_str(), c.size.c_str(), c.textMiB, ours, Median(c.oursPeakMiB), floor,
                      Median(c.floorPeakMiB), toText, toFloor, c.goal, toText <= c.goal ? "met" : "**missed**",
                      Median(c.oursSeconds), Median(c.floorSeconds));
        out += row;
    }
    return out;
}

std::string Duration(double seconds)
{
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3g µs", seconds * 1e6);
    return text;
}

}  // namespace

std::string Table(const std::string &machine)
{
    std::string out = machine + "\n\n";
    out += "| case | size | ours | floor | ratio | goal | peak memory |\n";
    out += "|---|---:|---:|---:|---:|---|---:|\n";
    for (const Case &c : Cases()) {
        if (c.ours.empty())
            continue;
        std::size_t which = 0;
        const double ours = c.OursMedian();
        const double floor = c.FloorMedian(&which);
        const double ratio = floor > 0 ? ours / floor : 0;
        std::string floorCell = Duration(floor);
        if (c.floorNames.size() > 1)
            floorCell += " (" + c.floorNames[which] + ")";
        char ratioCell[16];
        std::snprintf(ratioCell, sizeof ratioCell, "%.2f", ratio);
        std::string goalCell;
        if (c.goal > 0) {
            char g[32];
            std::snprintf(g, sizeof g, "≤ %.1f %s", c.goal, ratio <= c.goal ? "met" : "**missed**");
            goalCell = g;
        }
        out += "| " + c.title + " | " + c.size + " | " + Duration(ours) + " | " + floorCell + " | " + ratioCell +
               " | " + goalCell + " | " + c.peakMemory + " |\n";
    }
    return out + MemoryTable() + HostileFilesTable();
}

}  // namespace bench
