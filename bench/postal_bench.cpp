#include "bench/postal_bench.h"

#include "bench/results.h"
#include "postal/postal.h"
#include "postal/table.h"
#include "postal/update.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace bench {
namespace {

using Places = std::vector<postal::Place>;
using HashMap = std::unordered_map<std::uint32_t, Places>;

std::unique_ptr<postal::Table> OpenInstalled()
{
    for (const QString &path : postal::InstalledTablePaths())
        if (std::unique_ptr<postal::Table> table = postal::Table::Open(path))
            return table;
    return nullptr;
}

// The floor's map, from every code of the installed table.
HashMap BuildMap(const postal::Table &table)
{
    HashMap map;
    map.reserve(table.CodeCount());
    table.ForEachCode([&map](const QString &code, const Places &places) { map.emplace(code.toUInt(), places); });
    return map;
}

// The floor's lookup: seven ASCII digits to the map's key, then a copy of the places.
Places FloorLookup(const HashMap &map, const QString &code)
{
    std::uint32_t key = 0;
    for (QChar c : code)
        key = key * 10 + std::uint32_t(c.unicode() - u'0');
    const auto it = map.find(key);
    return it == map.end() ? Places() : it->second;
}

// Codes as a shop's customers have them: drawn at random from every code,
// and one in ten unknown.
std::vector<QString> SampleCodes(const HashMap &map, std::size_t count)
{
    std::vector<std::uint32_t> all;
    all.reserve(map.size());
    for (const auto &[code, places] : map)
        all.push_back(code);
    std::sort(all.begin(), all.end());
    std::mt19937 random(18);
    std::vector<QString> codes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t code = i % 10 == 9 ? 9999 + std::uint32_t(i) : all[random() % all.size()];
        codes.push_back(QStringLiteral("%1").arg(code, 7, 10, QLatin1Char('0')));
    }
    return codes;
}

// A line of /proc/self/status in KiB: VmRSS, RssAnon (the heap) or RssFile (mapped files).
long StatusKb(const char *field)
{
    const std::string prefix = std::string(field) + ":";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

Case *g_lookup = nullptr;
Case *g_load = nullptr;

}  // namespace

void RegisterPostalCases(const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    g_lookup = &AddCase("postal lookup", "random code", 0, {"hash map"});
    g_load = &AddCase("loading the postal table", "first lookup", 0, {"hash map built"});
    benchmark::RegisterBenchmark("postal/lookup",
                                 [fail](benchmark::State &state) {
                                     const std::unique_ptr<postal::Table> table = OpenInstalled();
                                     if (!table) {
                                         fail(state, "no postal table");
                                         return;
                                     }
                                     const HashMap map = BuildMap(*table);
                                     const std::vector<QString> codes = SampleCodes(map, 10000);
                                     for (const QString &code : codes) {
                                         if (postal::Lookup(code).size() != FloorLookup(map, code).size()) {
                                             fail(state,
                                                  "the postal lookup and its floor disagree on " + code.toStdString());
                                             return;
                                         }
                                     }
                                     const auto ours = [&] {
                                         return Time([&] {
                                                    for (const QString &code : codes)
                                                        benchmark::DoNotOptimize(postal::Lookup(code));
                                                }) /
                                                double(codes.size());
                                     };
                                     const auto floor = [&] {
                                         return Time([&] {
                                                    for (const QString &code : codes)
                                                        benchmark::DoNotOptimize(FloorLookup(map, code));
                                                }) /
                                                double(codes.size());
                                     };
                                     // The iteration is the whole sample, so Google Benchmark counts samples, not
                                     // lookups.
                                     RunAlternating(state, *g_lookup, ours, floor, double(codes.size()));
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kNanosecond);

    benchmark::RegisterBenchmark("postal/load",
                                 [fail](benchmark::State &state) {
                                     const std::unique_ptr<postal::Table> table = OpenInstalled();
                                     if (!table) {
                                         fail(state, "no postal table");
                                         return;
                                     }
                                     const QString code = QStringLiteral("6040924");
                                     for (auto _ : state) {
                                         // Ours: what the first lookup of a run costs, the file in the page cache.
                                         const double o = Time([&] {
                                             postal::ForgetLoadedTable();
                                             benchmark::DoNotOptimize(postal::Lookup(code));
                                         });
                                         const double f = Time([&] {
                                             const HashMap map = BuildMap(*table);
                                             benchmark::DoNotOptimize(FloorLookup(map, code));
                                         });
                                         g_load->Add(o, {f});
                                         state.SetIterationTime(o);
                                     }
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(5);
}

void MeasurePostalMemory(const std::function<std::optional<std::string>(const std::string &who)> &child)
{
    if (!g_load || g_load->ours.empty())
        return;
    const std::optional<std::string> ours = child("postal");
    const std::optional<std::string> floor = child("postal_floor");
    g_load->peakMemory = ours && floor ? *ours + " (floor " + *floor + ")" : "failed";
}

int PostalMemoryChild(const std::string &who)
{
    const auto mib = [](long kb) { return kb / 1024.0; };
    if (who == "postal") {
        const long before = StatusKb("VmRSS");
        const long beforeFile = StatusKb("RssFile");
        if (postal::Lookup(u"6040924").empty())
            return 1;
        const long first = StatusKb("VmRSS");
        // Every possible code once: all of the table is touched.
        QString code(7, u'0');
        for (std::uint32_t n = 0; n < 10000000; ++n) {
            for (int i = 6, v = int(n); i >= 0; --i, v /= 10)
                code[i] = QChar(u'0' + v % 10);
            benchmark::DoNotOptimize(postal::Lookup(code));
        }
        const long all = StatusKb("VmRSS");
        std::printf("memory=+%.1f MiB after the first lookup, +%.1f MiB after every code (%.1f of it the mapped "
                    "file)\n",
                    mib(first - before), mib(all - before), mib(StatusKb("RssFile") - beforeFile));
        return 0;
    }
    const std::unique_ptr<postal::Table> table = OpenInstalled();
    if (!table)
        return 1;
    const long before = StatusKb("RssAnon");
    const HashMap map = BuildMap(*table);
    const long built = StatusKb("RssAnon");
    benchmark::DoNotOptimize(map.size());
    std::printf("memory=+%.1f MiB\n", mib(built - before));
    return 0;
}

}  // namespace bench
