#include "bench/import_bench.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "import/column_mapping.h"
#include "import/csv_reader.h"
#include "import/import_rows.h"
#include "import/import_store.h"
#include "store/customer_db.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <span>
#include <string_view>

namespace bench {

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// rows new customers as a spreadsheet saves them: UTF-8, a header row, no
// field that needs quotes.
QByteArray CustomerCsv(int rows)
{
    QByteArray csv = "氏名,郵便番号,都道府県,住所,電話番号\r\n";
    for (int i = 0; i < rows; ++i) {
        const CustomerRecord c = NewCustomer(std::uint64_t(i));
        QStringList fields(c.fields.begin(), c.fields.end());
        csv += fields.join(u',').toUtf8() + "\r\n";
    }
    return csv;
}

// An empty customer file of the program's own making in dir, as current directory.
void FreshFile(const QString &dir)
{
    QDir::setCurrent(dir);
    QFile::remove(store::kFileName);
    store::CreateCustomerDatabase();
}

// Ours: the file read, decoded and parsed, the mapping guessed, every row
// made a customer under the duplicate rule, stored in the store's batches.
qsizetype Ours(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const importing::SourceFile source = importing::ReadSeparatedFile(file.readAll());
    const importing::SourceTable &table = source.tables.front();
    const importing::ImportPlan plan =
        importing::MakePlan(table, importing::GuessMapping(table.header), *importing::ReadStoredKeys());
    return importing::StoreCustomers(plan.toStore).stored;
}

// The floor: the UTF-8 bytes split at commas and line ends by hand, then in
// one transaction the duplicate lookup through the index and the insert per
// row, with the program's durability (rollback journal, synchronous FULL).
qsizetype Floor(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(store::kFileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *lookup = nullptr, *insert = nullptr;
    sqlite3_prepare_v2(db, R"(SELECT 1 FROM meibo WHERE "申込者名" = ?1 AND "住所" = ?2 AND "電話番号" = ?3)", -1,
                       &lookup, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO meibo VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    qsizetype stored = 0;
    const char *p = bytes.constData(), *end = p + bytes.size();
    p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))) + 1;  // the header
    std::string_view fields[5];
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const char *stop = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        for (int f = 0; f < 5; ++f) {
            const char *comma = f < 4 ? static_cast<const char *>(std::memchr(p, ',', std::size_t(stop - p))) : stop;
            if (!comma)
                comma = stop;
            fields[f] = std::string_view(p, std::size_t(comma - p));
            p = comma < stop ? comma + 1 : stop;
        }
        p = lineEnd + 1;
        auto bind = [](sqlite3_stmt *st, int at, std::string_view v) {
            sqlite3_bind_text(st, at, v.data(), int(v.size()), SQLITE_STATIC);
        };
        bind(lookup, 1, fields[0]);
        bind(lookup, 2, fields[3]);
        bind(lookup, 3, fields[4]);
        const bool found = sqlite3_step(lookup) == SQLITE_ROW;
        sqlite3_reset(lookup);
        if (found)
            continue;
        for (int f = 0; f < 5; ++f)
            bind(insert, f + 1, fields[f]);
        if (sqlite3_step(insert) == SQLITE_DONE)
            ++stored;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(lookup);
    sqlite3_finalize(insert);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed ? stored : -1;
}

void ImportCsv(benchmark::State &state, Case &c, const QString &dataDir, int rows)
{
    const QString dir = dataDir + QStringLiteral("/import");
    QDir().mkpath(dir);
    const QString csv = dataDir + QStringLiteral("/customers-%1.csv").arg(rows);
    if (!QFile::exists(csv)) {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly) || file.write(CustomerCsv(rows)) < 0) {
            state.SkipWithError("cannot write the CSV");
            return;
        }
    }
    const QString previous = QDir::currentPath();
    const std::vector<std::function<qsizetype()>> parts{[&] { return Ours(csv); }, [&] { return Floor(csv); }};
    std::size_t iteration = 0;
    for (auto _ : state) {
        std::vector<double> seconds(parts.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::size_t part = (k + iteration) % parts.size();
            FreshFile(dir);  // not timed: the same empty file for both
            const auto start = std::chrono::steady_clock::now();
            const qsizetype stored = parts[part]();
            seconds[part] = Seconds(start);
            if (stored != rows) {
                std::cerr << "velmiro_bench: import stored " << stored << " of " << rows << "\n";
                state.SkipWithError("the import went wrong");
                QDir::setCurrent(previous);
                return;
            }
        }
        ++iteration;
        c.Add(seconds[0], {seconds[1]});
        state.SetIterationTime(seconds[0]);
    }
    QDir::setCurrent(previous);
    state.counters["rows_per_s"] = rows / c.OursMedian();
}

}  // namespace

void RegisterImportCases(const QString &dataDir, int rows)
{
    Case &c = AddCase("importing a CSV", QStringLiteral("%L1 rows").arg(rows).toStdString(), 2.0, {"parse + SQLite"});
    benchmark::RegisterBenchmark(QStringLiteral("import_csv/%1").arg(rows).toStdString().c_str(),
                                 [&c, dataDir, rows](benchmark::State &s) { ImportCsv(s, c, dataDir, rows); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
