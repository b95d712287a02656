#include "bench/names_bench.h"

#include "bench/results.h"
#include "names/names.h"
#include "names/reading_guess.h"

#include <QFile>
#include <QStringList>

#include <vector>

namespace bench {
namespace {

// The names the guess is measured on (tests/names/name_readings.tsv), each
// written as a customer writes it, with a blank.
std::vector<QString> MeasuredNames()
{
    std::vector<QString> names;
    QFile file(QStringLiteral(VELMIRO_NAME_READINGS));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QStringList f = line.split(u'\t');
        if (!line.startsWith(u'#') && f.size() == 4)
            names.push_back(f[0] + u' ' + f[1]);
    }
    return names;
}

Case *g_guess = nullptr;

}  // namespace

void RegisterNameCases(const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    g_guess = &AddCase("guessing a reading", "one name", 0, {"MeCab alone"});
    benchmark::RegisterBenchmark("names/guess",
                                 [fail](benchmark::State &state) {
                                     const std::vector<QString> names = MeasuredNames();
                                     if (names.empty() || !names::Available() || !names::MeCabAvailable()) {
                                         fail(state, "no names table, MeCab dictionary or name list");
                                         return;
                                     }
                                     const auto ours = [&] {
                                         return Time([&] {
                                                    for (const QString &name : names)
                                                        benchmark::DoNotOptimize(names::GuessReading(name));
                                                }) /
                                                double(names.size());
                                     };
                                     const auto floor = [&] {
                                         return Time([&] {
                                                    for (const QString &name : names)
                                                        benchmark::DoNotOptimize(names::MeCabReading(name));
                                                }) /
                                                double(names.size());
                                     };
                                     RunAlternating(state, *g_guess, ours, floor, double(names.size()));
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
