// Benchmarks: what a paste, opening the list, a filter search and cutting the
// fields cost in the program, against the same work done directly with SQLite
// (the floor), each pair interleaved in one process so the ratio holds on a
// busy machine. Prints a table at the end; see docs/BENCHMARKS.md.

#include "bench/customers.h"
#include "bench/floors.h"
#include "bench/hostile_files.h"
#include "bench/import_bench.h"
#include "bench/labels_bench.h"
#include "bench/long_line.h"
#include "bench/mail_bench.h"
#include "bench/names_bench.h"
#include "bench/receive_bench.h"
#include "bench/paste_memory.h"
#include "bench/postal_bench.h"
#include "bench/recogniser.h"
#include "bench/results.h"
#include "bench/search_bench.h"
#include "bench/server_floors.h"
#include "bench/workbook.h"
#include "listwin/customer_list_model.h"
#include "listwin/list_window.h"
#include "orders/shipping.h"
#include "store/list_lines.h"
#include "store/orders.h"
#include "store/order_db.h"
#include "mainwin/main_window.h"
#include "pgstore/server_engine.h"
#include "recognise/order_fields.h"
#include "store/customer_db.h"
#include "store/customer_list.h"
#include "store/location.h"
#include "store/registration.h"
#include "tests/support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sqlite3.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

const QString kStored = QStringLiteral("名簿登録終了しました。");
const QString kAlreadyStored = QStringLiteral("既に登録済です。");

struct Options {
    std::vector<int> sizes{0, 10000, 100000, 1000000};
    QString dataDir;           // customer files; a temporary directory beside the binary by default
    QString tableFile;         // the table is written here too
    QString peakChild;         // run as the peak-memory child: "ours", or a floor's name
    int rows = 0;              // the child's table size
    QString pasteChild;        // run as a large paste's child: "ours" or "floor"
    QString hostileChild;      // run as a hostile file's reader: "import:PATH" or "postal:PATH"
    qsizetype pasteUnits = 0;  // the paste's length
};

Options g_options;
QString g_dataDir;
recognise::OrderKeys g_keys;  // the key boxes' texts of a new main window
bool g_failed = false;

using bench::Time;

// A door's value; a failed door ends the case as the floors' failures do.
template <typename T>
T Opened(store::Outcome<T> outcome)
{
    if (!outcome)
        throw std::runtime_error("the store's door failed (trouble " + std::to_string(int(outcome.trouble())) + ")");
    return std::move(*outcome);
}

void Fail(benchmark::State &state, const std::string &why)
{
    g_failed = true;
    std::cerr << "velmiro_bench: " << why << "\n";
    state.SkipWithError(why.c_str());
}

// Runs ours (parts[0]) and each floor once, the first to run rotating with
// the iteration; every part times only its own work.
std::vector<double> Interleaved(const std::vector<std::function<double()>> &parts, std::size_t iteration)
{
    std::vector<double> seconds(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t j = (k + iteration) % parts.size();
        seconds[j] = parts[j]();
    }
    return seconds;
}

// One benchmark loop over the interleaved parts; a part returning a negative
// time has failed (and said why).
void RunPairs(benchmark::State &state, bench::Case &c, const std::vector<std::function<double()>> &parts)
{
    std::size_t iteration = 0;
    for (auto _ : state) {
        const std::vector<double> s = Interleaved(parts, iteration++);
        bool ok = true;
        for (double t : s)
            ok = ok && t >= 0;
        if (!ok) {
            Fail(state, c.title + " " + c.size + ": a run went wrong");
            break;
        }
        c.Add(s[0], std::vector<double>(s.begin() + 1, s.end()));
        state.SetIterationTime(s[0]);
    }
    for (std::size_t i = 0; i < c.floors.size(); ++i)
        state.counters["floor_" + std::to_string(i) + "_ms"] = bench::Median(c.floors[i]) * 1e3;
    state.counters["ratio"] = c.FloorMedian() > 0 ? c.OursMedian() / c.FloorMedian() : 0;
}

class InDirectory {
public:
    explicit InDirectory(const QString &dir) : previous_(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~InDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// meibo.mdb with customers 0..rows-1, made once per run and size.
QString TemplateDir(int rows)
{
    const QString dir = g_dataDir + QStringLiteral("/rows-%1").arg(rows);
    if (!QFile::exists(dir + QStringLiteral("/meibo.mdb"))) {
        QDir().mkpath(dir);
        bench::CreateCustomerFile(dir, rows);
    }
    return dir;
}

// A fresh copy of the template, for the cases that store rows.
QString FreshCopy(const QString &name, int rows)
{
    const QString dir = g_dataDir + QStringLiteral("/work-%1-%2").arg(name).arg(rows);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    if (!QFile::copy(TemplateDir(rows) + QStringLiteral("/meibo.mdb"), dir + QStringLiteral("/meibo.mdb")))
        throw std::runtime_error("cannot copy the customer file to " + dir.toStdString());
    return dir;
}

std::vector<QString> ListLines(const QListView *list)
{
    std::vector<QString> lines;
    lines.reserve(std::size_t(support::LineCount(list)));
    for (int i = 0; i < support::LineCount(list); ++i)
        lines.push_back(support::LineText(list, i));
    return lines;
}

void ProcessEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

std::string SizeLabel(int rows)
{
    return QLocale(QLocale::English).toString(rows).toStdString();
}

// --- cutting the fields ------------------------------------------------------

void CutFields(benchmark::State &state, bench::Case &c, const QString &text)
{
    const CustomerRecord expected = bench::floors::Cut(text, g_keys);
    if (recognise::CutOrderFields(text, g_keys) != expected || expected[CustomerRecord::Name].isEmpty()) {
        Fail(state, "the cut differs from its floor");
        return;
    }
    // A sample repeats the cut often enough to be well above the clock's grain.
    const double once = Time([&] { benchmark::DoNotOptimize(recognise::CutOrderFields(text, g_keys)); });
    const int repeat = std::max(1, int(20e-6 / std::max(once, 1e-9)));
    RunPairs(state, c,
             {[&] {
                  return Time([&] {
                             for (int i = 0; i < repeat; ++i)
                                 benchmark::DoNotOptimize(recognise::CutOrderFields(text, g_keys));
                         }) /
                         repeat;
              },
              [&] {
                  return Time([&] {
                             for (int i = 0; i < repeat; ++i)
                                 benchmark::DoNotOptimize(bench::floors::Cut(text, g_keys));
                         }) /
                         repeat;
              }});
}

// --- pastes ----------------------------------------------------------------

std::uint64_t g_newCustomer = 0;  // every paste of a new customer takes the next one

// What any window showing a pasted mail and its five values pays for them: a
// bare QPlainTextEdit and five QLineEdits where the main window has its boxes.
struct BareBoxes {
    explicit BareBoxes(const MainWindow &form)
    {
        text = new QPlainTextEdit(&window);
        const support::MainWindowControls ui(form);
        text->setGeometry(ui.pasteBox->geometry());
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = new QLineEdit(&window);
            values[i]->setGeometry(ui.valueBoxes[i]->geometry());
        }
        window.resize(form.size());
        window.show();
    }
    QWidget window;
    QPlainTextEdit *text = nullptr;
    std::array<QLineEdit *, CustomerRecord::kFieldCount> values{};
};

// The timed work of a paste, each in a function of its own so that a profile
// (valgrind --tool=callgrind --toggle-collect=...PasteWork*) can tell them apart.
[[gnu::noinline]] void OursPasteWork(toolkit::MultiLineTextBox &pasteBox, const QString &mail)
{
    pasteBox.SetText(mail);
}

[[gnu::noinline]] bool FloorPasteWork(BareBoxes &bare, const QString &mail, const char *file, bool withOrder)
{
    bare.text->setPlainText(mail);
    const CustomerRecord cut = bench::floors::Cut(mail, g_keys);
    for (std::size_t i = 0; i < bare.values.size(); ++i)
        bare.values[i]->setText(cut[i]);
    return withOrder ? bench::floors::PasteWithOrder(file, cut, mail) : bench::floors::Paste(file, cut);
}

// What a paste brings.
enum class Mail {
    NewCustomer,     // a new customer's mail: the customer and its order stored
    SameAgain,       // a stored customer's mail pasted again: nothing written
    NewOfRepeater,   // a stored customer's new mail: its order recorded
};

std::uint64_t g_newMail = 0;  // every new mail of a stored customer takes the next number

// The mail of a paste of kind; a repeater's new mail differs by its order number.
QString PastedMail(Mail kind, const CustomerRecord &stored)
{
    switch (kind) {
    case Mail::NewCustomer:
        return bench::OrderMail(bench::NewCustomer(g_newCustomer++));
    case Mail::SameAgain:
        return bench::OrderMail(stored);
    case Mail::NewOfRepeater:
        break;
    }
    return QStringLiteral("ご注文番号：R%1\r\n").arg(g_newMail++) + bench::OrderMail(stored);
}

// Pastes mails into a shown main window in dir; the box is emptied first, as
// clicking into it does, outside the timing. The floors: the customer alone
// (the paste before orders), and with the mail's order (the same work as ours).
void Pastes(benchmark::State &state, bench::Case &c, const QString &dir, Mail kind, const CustomerRecord &stored,
            const std::vector<bool> &floorsWithOrder = {false})
{
    InDirectory in(dir);
    const QByteArray file = store::kFileName.toUtf8();
    MainWindow form;
    const support::MainWindowControls ui(form);
    form.show();
    ProcessEvents();
    const QString &expectedStatus = kind == Mail::NewCustomer ? kStored : kAlreadyStored;
    const auto ours = [&]() -> double {
        const QString mail = PastedMail(kind, stored);
        ui.pasteBox->SetText(QString());
        ProcessEvents();
        const double t = Time([&] { OursPasteWork(*ui.pasteBox, mail); });
        if (ui.statusLabel->text() != expectedStatus) {
            std::cerr << "velmiro_bench: status after paste: " << ui.statusLabel->text().toStdString() << "\n";
            return -1;
        }
        return t;
    };
    BareBoxes bare(form);
    std::vector<std::function<double()>> parts{ours};
    for (const bool withOrder : floorsWithOrder)
        parts.push_back([&, withOrder]() -> double {
            const QString mail = PastedMail(kind, stored);
            bare.text->clear();
            ProcessEvents();
            bool done = false;
            const double t = Time([&] { done = FloorPasteWork(bare, mail, file.constData(), withOrder); });
            // Done: the customer stored (without the order), or the order recorded (with it).
            const bool expected = withOrder ? kind != Mail::SameAgain : kind == Mail::NewCustomer;
            return done == expected ? t : -1;
        });
    // One untimed round first: the first open of a file is not what a user meets.
    for (const auto &part : parts)
        if (part() < 0) {
            Fail(state, "the first paste went wrong");
            return;
        }
    RunPairs(state, c, parts);
}

// --- the list --------------------------------------------------------------

bool SameAsFloors(benchmark::State &state, const std::vector<QString> &ours, const QString &filter)
{
    const QByteArray file = store::kFileName.toUtf8();
    const std::vector<QString> bySql = bench::floors::ListBySqlKey(file.constData(), filter);
    const std::vector<QString> bySorted = bench::floors::ListBySortedKeys(file.constData(), filter);
    if (bySql != bySorted) {
        Fail(state, "the two floors disagree");
        return false;
    }
    if (ours != bySql) {
        std::size_t at = 0;
        while (at < ours.size() && at < bySql.size() && ours[at] == bySql[at])
            ++at;
        Fail(state, "the list differs from the floor's from line " + std::to_string(at) + " (ours " +
                        std::to_string(ours.size()) + " lines, floor " + std::to_string(bySql.size()) + ")");
        return false;
    }
    return true;
}

std::vector<std::function<double()>> ListFloors(const QString &filter, std::size_t expectedLines)
{
    const auto run = [filter, expectedLines](auto list) {
        return [filter, expectedLines, list]() -> double {
            const QByteArray file = store::kFileName.toUtf8();
            std::vector<QString> lines;  // dropped outside the timing, as ours is
            const double t = Time([&] { lines = list(file.constData(), filter); });
            return lines.size() == expectedLines ? t : -1;
        };
    };
    return {run(&bench::floors::ListBySqlKey), run(&bench::floors::ListBySortedKeys)};
}

void OpenList(benchmark::State &state, bench::Case &c, int rows)
{
    InDirectory in(TemplateDir(rows));
    {
        ListWindow check;
        if (!SameAsFloors(state, ListLines(support::Ui(check).customerList), QString()))
            return;
    }
    std::vector<std::function<double()>> parts{[rows]() -> double {
        std::unique_ptr<ListWindow> form;
        const double t = Time([&] { form = std::make_unique<ListWindow>(); });
        return support::LineCount(support::Ui(*form).customerList) == rows ? t : -1;
    }};
    for (auto &f : ListFloors(QString(), std::size_t(rows)))
        parts.push_back(std::move(f));
    RunPairs(state, c, parts);
}

void FilterList(benchmark::State &state, bench::Case &c, int rows)
{
    InDirectory in(TemplateDir(rows));
    ListWindow form;
    const support::ListWindowControls ui(form);
    form.show();
    ProcessEvents();
    ui.prefectureFilter->setText(bench::kTenthPrefecture);
    ui.prefectureFilterButton->click();
    ProcessEvents();
    const std::vector<QString> lines = ListLines(ui.customerList);
    if (!SameAsFloors(state, lines, bench::kTenthPrefecture))
        return;
    const int expected = int(lines.size());
    std::vector<std::function<double()>> parts{[&]() -> double {
        const double t = Time([&] { ui.prefectureFilterButton->click(); });
        const bool ok = support::LineCount(ui.customerList) == expected;
        ProcessEvents();
        return ok ? t : -1;
    }};
    for (auto &f : ListFloors(bench::kTenthPrefecture, lines.size()))
        parts.push_back(std::move(f));
    RunPairs(state, c, parts);
}

// --- orders ------------------------------------------------------------------

// meibo.mdb with customers 0..customers-1 and `orders` orders spread over
// them and over three years, one every half minute, all shipped the next day
// but the last `open`; made once per run and size.
QString OrdersDir(int customers, int orders, int open)
{
    const QString dir = g_dataDir + QStringLiteral("/orders-%1-%2-%3").arg(customers).arg(orders).arg(open);
    const QString file = dir + QStringLiteral("/meibo.mdb");
    if (QFile::exists(file))
        return dir;
    QDir().mkpath(dir);
    if (!QFile::copy(TemplateDir(customers) + QStringLiteral("/meibo.mdb"), file))
        throw std::runtime_error("cannot copy the customer file to " + dir.toStdString());
    {
        // Opened once by the program: a file of an older schema is brought up to date.
        InDirectory in(dir);
        Opened(store::OpenCustomerList(store::Purpose::Edit)).Close();
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.toStdString());
    const auto run = [db](const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    run("PRAGMA cache_size = -262144");
    run("BEGIN");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO orders (customer, received, mail_key, order_number, source, shipped) "
                       "VALUES (?1, ?2, ?3, ?4, 3, ?5)",
                       -1, &insert, nullptr);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int k = 0; k < orders; ++k) {
        // Customers in a fixed scatter, each with about orders/customers orders.
        const qint64 customer = 1 + qint64((std::uint64_t(k) * 2654435761u) % std::uint64_t(customers));
        const QDateTime received = start.addSecs(qint64(k) * 30);
        const QByteArray when = received.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toUtf8();
        const QByteArray key = QByteArray("<bench-") + QByteArray::number(k) + "@shop.example>";
        const QByteArray number = "R" + QByteArray::number(k);
        const QByteArray shipped = received.date().addDays(1).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_int64(insert, 1, customer);
        sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        if (k < orders - open)
            sqlite3_bind_text(insert, 5, shipped.constData(), int(shipped.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insert, 5);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    run("COMMIT");
    sqlite3_close(db);
    return dir;
}

// 未発送 as the list reads it: the customers with open orders through the
// store into the list's lines, and each one's count of open orders.
struct UnshippedRead {
    store::ListLines lines;
    std::vector<store::RowId> ids;
    std::vector<int> open;  // of line i
    std::vector<std::uint32_t> order;
};

UnshippedRead ReadUnshipped()
{
    UnshippedRead read;
    store::CustomerList list = Opened(store::OpenCustomerList(store::Purpose::List));
    read.order = Opened(list.ReadOrderRows(
        store::OrderFilter::Unshipped(), [&](const store::CustomerView &c, qint64 id, const store::OrderSummary &summary) {
            read.lines.Add(c);
            read.ids.push_back(id);
            read.open.push_back(summary.open);
        }));
    list.Close();
    return read;
}

// Its lines as the list shows them, each followed by what 未発送 says of it.
std::vector<QString> UnshippedLines()
{
    UnshippedRead read = ReadUnshipped();
    std::vector<int> open(read.order.size());
    for (std::size_t row = 0; row < read.order.size(); ++row)
        open[row] = read.open[read.order[row]];
    listwin::CustomerListModel model;
    model.Show(std::move(read.lines), std::move(read.ids), read.order);
    std::vector<QString> texts;
    texts.reserve(open.size());
    for (int row = 0; row < model.rowCount(); ++row)
        texts.push_back(model.Line(row) + u'\u3000' +
                        shipping::SummaryText(shipping::View::Unshipped, {0, open[std::size_t(row)], {}, {}}));
    return texts;
}

void Unshipped(benchmark::State &state, bench::Case &c, int customers, int orders, int open)
{
    InDirectory in(OrdersDir(customers, orders, open));
    const QByteArray file = store::kFileName.toUtf8();
    const QString sql = store::OrderRowsQuery(store::OrderFilter::Kind::Open);
    const std::vector<QString> expected = bench::floors::UnshippedLines(file.constData(), sql);
    if (UnshippedLines() != expected || expected.empty()) {
        Fail(state, "未発送 differs from its floor's");
        return;
    }
    RunPairs(state, c,
             {[&]() -> double {
                  std::size_t lines = 0;
                  const double t = Time([&] {
                      lines = ReadUnshipped().order.size();
                  });
                  return lines == expected.size() ? t : -1;
              },
              [&]() -> double {
                  std::vector<QString> lines;
                  const double t = Time([&] { lines = bench::floors::UnshippedLines(file.constData(), sql); });
                  return lines.size() == expected.size() ? t : -1;
              }});
}

// --- the list on a server ----------------------------------------------------

// The socket directory of the PostgreSQL bench.sh (or ctest's fixture)
// started for the run; empty: no server cases.
QString ServerSocket()
{
    QFile state(qEnvironmentVariable("VELMIRO_BENCH_PG"));
    return state.open(QIODevice::ReadOnly) ? QString::fromUtf8(state.readAll()).trimmed() : QString();
}

// A database of the run's own holding customers 0..rows-1, stored through
// the program's own batches, made once per size; gives its connection string.
QString ServerList(int rows)
{
    static std::map<int, QString> made;
    if (const auto it = made.find(rows); it != made.end())
        return it->second;
    const QString name = QStringLiteral("velmiro_bench_%1").arg(rows);
    {
        bench::server::Floor admin(QStringLiteral("host='%1' dbname=postgres user=postgres").arg(ServerSocket()));
        admin.Run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name).toUtf8().constData());
        admin.Run(QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
    }
    const QString connection = QStringLiteral("host='%1' dbname=%2 user=postgres").arg(ServerSocket(), name);
    if (!store::CheckServerList(connection))
        throw std::runtime_error("the bench's server list cannot be reached");
    std::vector<CustomerRecord> customers;
    customers.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i)
        customers.push_back(bench::StoredCustomer(std::uint64_t(i)));
    if (!store::SetListConnection(connection))
        throw std::runtime_error("cannot keep the server's connection in the settings");
    for (const store::Registration &r : store::RegisterCustomers(customers, {}, 25000))
        if (r.result == store::Registration::Result::Failed)
            throw std::runtime_error("cannot fill the server's list");
    made[rows] = connection;
    return connection;
}

// The list lives on the server while a case runs, in this folder again after.
class OnServer {
public:
    explicit OnServer(const QString &connection) { store::SetListConnection(connection); }
    ~OnServer() { store::SetListConnection(QString()); }
};

void ServerPastes(benchmark::State &state, bench::Case &c, int rows)
{
    const QString connection = ServerList(rows);
    const OnServer on(connection);
    bench::server::Floor floorServer(connection);
    MainWindow form;
    const support::MainWindowControls ui(form);
    form.show();
    ProcessEvents();
    const auto ours = [&]() -> double {
        const QString mail = bench::OrderMail(bench::NewCustomer(g_newCustomer++));
        ui.pasteBox->SetText(QString());
        ProcessEvents();
        const double t = Time([&] { OursPasteWork(*ui.pasteBox, mail); });
        if (ui.statusLabel->text() != kStored) {
            std::cerr << "velmiro_bench: status after paste: " << ui.statusLabel->text().toStdString() << "\n";
            return -1;
        }
        return t;
    };
    BareBoxes bare(form);
    const auto floor = [&]() -> double {
        const QString mail = bench::OrderMail(bench::NewCustomer(g_newCustomer++));
        bare.text->clear();
        ProcessEvents();
        bool storedNow = false;
        const double t = Time([&] {
            bare.text->setPlainText(mail);
            const CustomerRecord cut = bench::floors::Cut(mail, g_keys);
            for (std::size_t i = 0; i < bare.values.size(); ++i)
                bare.values[i]->setText(cut[i]);
            storedNow = floorServer.Paste(cut);
        });
        return storedNow ? t : -1;
    };
    if (ours() < 0 || floor() < 0) {
        Fail(state, "the first paste into the server went wrong");
        return;
    }
    RunPairs(state, c, {ours, floor});
}

void ServerOpenList(benchmark::State &state, bench::Case &c, int rows)
{
    const QString connection = ServerList(rows);
    const OnServer on(connection);
    bench::server::Floor floorServer(connection);
    std::size_t expected = 0;
    {
        ListWindow check;
        const std::vector<QString> ours = ListLines(support::Ui(check).customerList);
        const std::vector<QString> floor = floorServer.List();
        if (ours != floor) {
            Fail(state, "the server's list differs from its floor's");
            return;
        }
        expected = ours.size();
    }
    RunPairs(state, c,
             {[expected]() -> double {
                  std::unique_ptr<ListWindow> form;
                  const double t = Time([&] { form = std::make_unique<ListWindow>(); });
                  return std::size_t(support::LineCount(support::Ui(*form).customerList)) == expected ? t : -1;
              },
              [&floorServer, expected]() -> double {
                  std::vector<QString> lines;
                  const double t = Time([&] { lines = floorServer.List(); });
                  return lines.size() == expected ? t : -1;
              }});
}

// --- peak memory -------------------------------------------------------------

// The peak resident size of this process image. Not getrusage: its maxrss
// carries over the parent's size through fork and exec.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The child: opens the list at rows customers (ours: shown and painted) and
// reports its peak resident size.
int PeakChild(int argc, char **argv)
{
    const QString dir = g_dataDir + QStringLiteral("/rows-%1").arg(g_options.rows);
    std::size_t lines = 0;
    if (g_options.peakChild == QLatin1String("ours")) {
        QApplication app(argc, argv);
        toolkit::InitApplication(app);
        InDirectory in(dir);
        ListWindow form;
        form.show();
        ProcessEvents();
        lines = std::size_t(support::LineCount(support::Ui(form).customerList));
    } else {
        InDirectory in(dir);
        const QByteArray file = store::kFileName.toUtf8();
        lines = (g_options.peakChild == QLatin1String("sql") ? bench::floors::ListBySqlKey(file.constData())
                                                             : bench::floors::ListBySortedKeys(file.constData()))
                    .size();
    }
    std::printf("peak_kb=%ld lines=%zu\n", PeakResidentKb(), lines);
    return lines == std::size_t(g_options.rows) ? 0 : 1;
}

std::optional<double> PeakMiB(const QString &who, int rows)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--velmiro_peak_child=") + who, QStringLiteral("--velmiro_rows=%1").arg(rows),
                 QStringLiteral("--velmiro_data_dir=") + g_dataDir});
    if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QLatin1String("peak_kb="));
    if (at < 0)
        return std::nullopt;
    return out.mid(at + 8).section(QLatin1Char(' '), 0, 0).toDouble() / 1024.0;
}

// --- the run -------------------------------------------------------------------

std::string Machine()
{
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Taken %s on %s, %u hardware threads (load %s at start), %s, Linux %s; "
                  "Qt %s, SQLite %s, ICU %s; medians of all interleaved samples.",
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), cpu.c_str(),
                  std::thread::hardware_concurrency(), load.c_str(), QSysInfo::prettyProductName().toUtf8().constData(),
                  QSysInfo::kernelVersion().toUtf8().constData(), qVersion(), sqlite3_libversion(), U_ICU_VERSION);
    return text;
}

void RegisterCases()
{
    const auto add = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMicrosecond);
    };
    static const QString typical = bench::OrderMail(bench::StoredCustomer(0));
    static const QString large = bench::LargePaste(bench::StoredCustomer(0));
    bench::Case &cutTypical = bench::AddCase("cutting the fields", "typical mail", 1.2, {"QStringView"});
    add("cut_fields/typical_mail", [&cutTypical](benchmark::State &s) { CutFields(s, cutTypical, typical); });
    bench::Case &cutLarge = bench::AddCase("cutting the fields", "1 MB paste", 1.2, {"QStringView"});
    add("cut_fields/1MB_paste", [&cutLarge](benchmark::State &s) { CutFields(s, cutLarge, large); });
    bench::RegisterRecogniserCases(Fail);
    // 10,000 labels; the smoke run (sizes 0 only) takes a sheet and a half.
    const bool smoke = *std::max_element(g_options.sizes.begin(), g_options.sizes.end()) == 0;
    bench::RegisterLabelCases(smoke ? 18 : 10000, Fail);
    bench::RegisterPostalCases(Fail);
    bench::RegisterNameCases(Fail);
    {
        // An empty list has nothing to search: the smallest size is a hundred
        // (the smoke test's, which must stay quick under the sanitizers).
        std::vector<int> searched;
        for (int rows : g_options.sizes)
            searched.push_back(std::max(rows, 100));
        searched.erase(std::unique(searched.begin(), searched.end()), searched.end());
        bench::RegisterSearchCases(searched, TemplateDir, Fail);
    }

    // A paste stores the customer and records the mail's order: measured
    // against the customer alone (the goal's floor) and with its order.
    for (int rows : g_options.sizes) {
        bench::Case &c = bench::AddCase("paste to stored row", SizeLabel(rows), 1.3, {"SQLite", "SQLite + order"});
        add("paste_new/" + std::to_string(rows), [&c, rows](benchmark::State &s) {
            Pastes(s, c, FreshCopy(QStringLiteral("paste-new"), rows), Mail::NewCustomer, {}, {false, true});
        });
    }
    // A stored customer: its mail again (nothing to write), and a new mail
    // of it (its order recorded, which the customer alone never writes).
    for (const Mail kind : {Mail::SameAgain, Mail::NewOfRepeater}) {
        for (int rows : g_options.sizes) {
            // An empty table has nothing to find: it gets the one customer first.
            const int stored = std::max(rows, 1);
            const bool again = kind == Mail::SameAgain;
            bench::Case &c = bench::AddCase(again ? "paste of a stored customer" : "new mail of a stored customer",
                                            SizeLabel(stored), 1.3, {again ? "SQLite" : "SQLite + order"});
            add((again ? "paste_stored/" : "paste_repeater/") + std::to_string(stored), [&c, rows, kind](benchmark::State &s) {
                const QString dir = FreshCopy(QStringLiteral("paste-stored"), rows);
                const CustomerRecord customer = bench::StoredCustomer(std::uint64_t(std::max(rows, 1) - 1));
                if (rows == 0)
                    bench::floors::Paste(QFile::encodeName(dir + QStringLiteral("/meibo.mdb")).constData(), customer);
                Pastes(s, c, dir, kind, customer, {kind == Mail::NewOfRepeater});
            });
        }
    }
    // The list's goals hold for large lists; a small one costs little either way.
    const auto listGoal = [](int rows) { return rows >= 100000 ? 1.3 : 0.0; };
    for (int rows : g_options.sizes) {
        bench::Case &c = bench::AddCase("opening the list", SizeLabel(rows), listGoal(rows), {"SQL key", "C++ sort"});
        add("list_open/" + std::to_string(rows), [&c, rows](benchmark::State &s) { OpenList(s, c, rows); });
    }
    for (int rows : g_options.sizes) {
        bench::Case &c = bench::AddCase("filter search (東京都, about 1/9)", SizeLabel(rows), listGoal(rows),
                                        {"SQL key", "C++ sort"});
        add("list_filter/" + std::to_string(rows), [&c, rows](benchmark::State &s) { FilterList(s, c, rows); });
    }
    // 未発送 of a large shop's list: three orders a customer, most shipped;
    // a few days' open orders, and a tenth of all. The smoke run's is small.
    const bool largeShop = *std::max_element(g_options.sizes.begin(), g_options.sizes.end()) >= 1000000;
    const std::vector<std::array<int, 3>> unshipped =
        largeShop ? std::vector<std::array<int, 3>>{{1000000, 3000000, 3000}, {1000000, 3000000, 300000}}
              : std::vector<std::array<int, 3>>{{1000, 3000, 30}};
    for (const auto &[customers, orders, open] : unshipped) {
        bench::Case &c = bench::AddCase("未発送 (open orders of all)",
                                        SizeLabel(customers) + " / " + SizeLabel(orders) + " / " + SizeLabel(open),
                                        largeShop ? 1.3 : 0.0, {"SQLite"});
        add("unshipped/" + std::to_string(open), [&c, customers = customers, orders = orders, open = open](
                                                     benchmark::State &st) { Unshipped(st, c, customers, orders, open); });
    }
    // The list on a PostgreSQL server, up to 100,000 customers (a shop's list).
    if (ServerSocket().isEmpty())
        return;
    for (int rows : g_options.sizes) {
        if (rows > 100000)
            continue;
        bench::Case &c = bench::AddCase("paste into the server", SizeLabel(rows), rows >= 10000 ? 1.3 : 0.0, {"libpq"});
        add("server_paste/" + std::to_string(rows), [&c, rows](benchmark::State &s) { ServerPastes(s, c, rows); });
    }
    for (int rows : g_options.sizes) {
        if (rows > 100000)
            continue;
        bench::Case &c =
            bench::AddCase("opening the list from the server", SizeLabel(rows), rows >= 10000 ? 1.3 : 0.0, {"libpq"});
        add("server_list_open/" + std::to_string(rows),
            [&c, rows](benchmark::State &s) { ServerOpenList(s, c, rows); });
    }
}

// A paste at the largest size against one at the smallest: what a growing
// customer list adds to every paste. Rows of their own in the table.
void AddScaling()
{
    static const char *const kPastes[] = {"paste to stored row", "paste of a stored customer"};
    for (const char *title : kPastes) {
        const bench::Case *smallest = nullptr, *largest = nullptr;
        const auto rows = [](const bench::Case &c) { return QString::fromStdString(c.size).remove(u',').toLongLong(); };
        for (const bench::Case &c : bench::Cases()) {
            if (c.title != title || c.ours.empty())
                continue;
            if (!smallest || rows(c) < rows(*smallest))
                smallest = &c;
            if (!largest || rows(c) > rows(*largest))
                largest = &c;
        }
        if (!smallest || smallest == largest || rows(*largest) < 1000000)
            continue;
        const double large = largest->OursMedian(), small = smallest->OursMedian();
        bench::Case &c =
            bench::AddCase(std::string(title) + ", ours at " + largest->size + " against ours at " + smallest->size,
                           largest->size, 2.0, {"ours at " + smallest->size});
        c.Add(large, {small});
    }
}

// Peak memory of a process that opens the list, ours and the fastest floor's.
void MeasurePeaks()
{
    static const char *const kFloorChild[] = {"sql", "sorted"};
    for (bench::Case &c : bench::Cases()) {
        if (c.title != "opening the list" || c.ours.empty())
            continue;
        const int rows = QString::fromStdString(c.size).remove(QLatin1Char(',')).toInt();
        std::size_t which = 0;
        c.FloorMedian(&which);
        const std::optional<double> ours = PeakMiB(QStringLiteral("ours"), rows);
        const std::optional<double> floor = PeakMiB(QString::fromLatin1(kFloorChild[which]), rows);
        if (!ours || !floor) {
            g_failed = true;
            c.peakMemory = "failed";
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.0f MiB (floor %.0f MiB)", *ours, *floor);
        c.peakMemory = text;
    }
}

// Our own flags, taken out of argv before Google Benchmark reads it.
void TakeOptions(int &argc, char **argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const auto value = [&arg](const char *name) -> std::optional<QString> {
            const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
            if (!arg.startsWith(prefix))
                return std::nullopt;
            return arg.mid(prefix.size());
        };
        if (auto v = value("velmiro_sizes")) {
            g_options.sizes.clear();
            for (const QString &n : v->split(QLatin1Char(','), Qt::SkipEmptyParts))
                g_options.sizes.push_back(n.toInt());
        } else if (auto d = value("velmiro_data_dir")) {
            g_options.dataDir = *d;
        } else if (auto t = value("velmiro_table")) {
            g_options.tableFile = *t;
        } else if (auto p = value("velmiro_peak_child")) {
            g_options.peakChild = *p;
        } else if (auto r = value("velmiro_rows")) {
            g_options.rows = r->toInt();
        } else if (auto c = value("velmiro_paste_child")) {
            g_options.pasteChild = *c;
        } else if (auto h = value("velmiro_hostile_child")) {
            g_options.hostileChild = *h;
        } else if (auto u = value("velmiro_paste_units")) {
            g_options.pasteUnits = u->toLongLong();
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (g_options.sizes.empty())
        g_options.sizes.push_back(0);
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.error_occurred)
                g_failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // The windows are real but never on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TakeOptions(argc, argv);
    if (!g_options.hostileChild.isEmpty()) {
        QCoreApplication app(argc, argv);
        return bench::HostileFileChild(g_options.hostileChild.section(u':', 0, 0),
                                       g_options.hostileChild.section(u':', 1), g_options.dataDir);
    }
    if (g_options.peakChild.startsWith(QLatin1String("postal"))) {
        QCoreApplication app(argc, argv);
        return bench::PostalMemoryChild(g_options.peakChild.toStdString());
    }
    if (!g_options.peakChild.isEmpty()) {
        g_dataDir = g_options.dataDir;
        return PeakChild(argc, argv);
    }
    if (!g_options.pasteChild.isEmpty())
        return bench::PasteMemoryChild(argc, argv, g_options.pasteChild, g_options.pasteUnits, g_options.dataDir);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    pgstore::Install();
    // A failed search would otherwise show a box and end the process.
    toolkit::SetMessageBoxHook([](const toolkit::MessageBoxRequest &box) {
        g_failed = true;
        std::cerr << "velmiro_bench: message box: " << box.text.toStdString() << "\n";
    });
    toolkit::SetEndProgramHook([] { g_failed = true; });

    std::optional<QTemporaryDir> temporary;
    if (g_options.dataDir.isEmpty()) {
        // Beside the binary: the same file system as the build.
        temporary.emplace(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data-XXXXXX"));
        if (!temporary->isValid()) {
            std::cerr << "velmiro_bench: cannot make a data directory\n";
            return 1;
        }
        g_dataDir = temporary->path();
    } else {
        QDir().mkpath(g_options.dataDir);
        g_dataDir = QDir(g_options.dataDir).absolutePath();
    }
    // The postal cases measure the installed table, not one the user brought in.
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_dataDir));
    // Settings of the run's own: the server cases name their list there.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_dataDir + QStringLiteral("/config"));
    {
        const MainWindow form;
        g_keys = form.Keys();
    }
    const std::string machine = Machine();

    RegisterCases();
    bench::RegisterMailCases(g_dataDir);
    bench::RegisterReceiveCases(g_dataDir, *std::max_element(g_options.sizes.begin(), g_options.sizes.end()) > 0);
    // A list of 100,000 as a workbook; the smoke run (only size 0) writes a small one.
    const int workbookRows = *std::max_element(g_options.sizes.begin(), g_options.sizes.end()) > 0 ? 100000 : 1000;
    bench::RegisterWorkbookCases(g_dataDir, workbookRows, Fail);
    // 100,000 rows from a CSV; the smoke run takes as many as the workbook's.
    bench::RegisterImportCases(g_dataDir, workbookRows);
    // A paste of 100 MB (as UTF-16); the smoke run's is just over the 10 MB
    // from which a paste goes in by slices.
    const bool full = *std::max_element(g_options.sizes.begin(), g_options.sizes.end()) > 0;
    bench::RegisterPasteMemoryCase(g_dataDir, full ? 50'000'000 : 6'000'000);
    // One line of a megabyte before an order; the smoke run's is just long enough to be wrapped anywhere.
    bench::RegisterLongLineCase(full ? 1'000'000 : 5'000, Fail);
    // Hostile files, each read once by a process of its own.
    benchmark::RegisterBenchmark("hostile_files", [full](benchmark::State &state) {
        for (auto _ : state) {
            if (!bench::MeasureHostileFiles(g_dataDir, full,
                                            [](const QStringList &arguments) -> std::optional<QString> {
                                                QProcess child;
                                                child.start(QCoreApplication::applicationFilePath(), arguments);
                                                if (!child.waitForFinished(600'000) ||
                                                    child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                                                    return std::nullopt;
                                                return QString::fromUtf8(child.readAllStandardOutput());
                                            }))
                Fail(state, "a hostile file was read, or its reader failed");
        }
    })->Iterations(1);
    Reporter display;
    display.SetOutputStream(&std::cerr);
    display.SetErrorStream(&std::cerr);
    try {
        benchmark::RunSpecifiedBenchmarks(&display);
        MeasurePeaks();
        bench::MeasurePostalMemory([](const std::string &who) -> std::optional<std::string> {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--velmiro_peak_child=") + QString::fromStdString(who)});
            if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                return std::nullopt;
            const QString out = QString::fromUtf8(child.readAllStandardOutput());
            const qsizetype at = out.indexOf(QLatin1String("memory="));
            if (at < 0)
                return std::nullopt;
            return out.mid(at + 7).trimmed().toStdString();
        });

        AddScaling();
    } catch (const std::exception &e) {
        std::cerr << "velmiro_bench: " << e.what() << "\n";
        g_failed = true;
    }
    benchmark::Shutdown();

    const std::string table = bench::Table(machine);
    std::cout << table << std::flush;
    if (!g_options.tableFile.isEmpty())
        std::ofstream(g_options.tableFile.toStdString()) << table;
    return g_failed ? 1 : 0;
}
