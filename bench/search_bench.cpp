#include "bench/search_bench.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "store/customer_list.h"
#include "store/list_columns.h"
#include "store/list_lines.h"
#include "store/list_search.h"

#include <QDir>
#include <QLocale>

#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace bench {
namespace {

using Search = store::CustomerSearch;

std::string_view View(QByteArrayView bytes)
{
    return {bytes.data(), std::size_t(bytes.size())};
}

bool Contains(std::string_view haystack, std::string_view needle)
{
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// A list as the window reads it: every customer's line, and the list's order.
struct ReadList {
    store::ListLines lines;
    std::vector<std::uint32_t> order;
};

const ReadList &ListOf(int rows, const std::function<QString(int)> &templateDir)
{
    // One list in memory at a time: a million customers are some 200 MB.
    static int readRows = -1;
    static std::unique_ptr<ReadList> list;
    if (readRows != rows) {
        list.reset();
        list = std::make_unique<ReadList>();
        readRows = rows;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(templateDir(rows));
        store::Outcome<store::CustomerList> opened = store::OpenCustomerList(store::Purpose::List);
        if (!opened)
            throw std::runtime_error("cannot open the bench's customer list");
        store::Outcome<std::vector<std::uint32_t>> order = opened->ReadRows(
            store::ListFilter::All, {}, [&](const store::CustomerView &c, qint64) { list->lines.Add(c); });
        if (!order)
            throw std::runtime_error("cannot read the bench's customer list");
        list->order = std::move(*order);
        opened->Close();
        QDir::setCurrent(previous);
    }
    return *list;
}

// Both floors look at the lines in the order they lie in memory and then
// give the found ones in the list's order (by a flag per line), which is
// faster than following the list's order through memory.
std::vector<std::uint32_t> InListOrder(const ReadList &list, const std::vector<char> &found)
{
    std::vector<std::uint32_t> lines;
    for (const std::uint32_t line : list.order) {
        if (found[line])
            lines.push_back(line);
    }
    return lines;
}

// The floor that folds as it goes: every value of every line folded into its
// search form and looked in, with the search's own folding and buffers kept
// across lines.
std::vector<std::uint32_t> FoldWhileScanning(const ReadList &list, const Search::Needles &needles)
{
    Search::Folder folder;
    std::vector<char> found(list.lines.size());
    for (std::size_t line = 0; line < list.lines.size(); ++line) {
        const store::CustomerView c = list.lines.View(line);
        found[line] =
            Contains(folder.Name(View(c[CustomerRecord::Name])), needles.name) ||
            Contains(folder.Place(View(list.lines.Place(line))), needles.place) ||
            (!needles.digits.empty() && (Contains(folder.Digits(View(c[CustomerRecord::PostalCode])), needles.digits) ||
                                         Contains(folder.Digits(View(c[CustomerRecord::Telephone])), needles.digits)));
    }
    return InListOrder(list, found);
}

// The floor that folded before: every line's four search forms made once,
// outside the timing, back to back in one buffer; a keystroke only looks.
struct Folded {
    std::string bytes;
    std::vector<std::array<std::uint32_t, 5>> starts;  // per line: where its name, place, postal digits,
                                                       // telephone digits start, and where they end
    explicit Folded(const ReadList &list)
    {
        Search::Folder folder;
        starts.resize(list.lines.size());
        for (std::size_t i = 0; i < list.lines.size(); ++i) {
            const store::CustomerView c = list.lines.View(i);
            auto &at = starts[i];
            at[0] = std::uint32_t(bytes.size());
            bytes += folder.Name(View(c[CustomerRecord::Name]));
            at[1] = std::uint32_t(bytes.size());
            bytes += folder.Place(View(list.lines.Place(i)));
            at[2] = std::uint32_t(bytes.size());
            bytes += folder.Digits(View(c[CustomerRecord::PostalCode]));
            at[3] = std::uint32_t(bytes.size());
            bytes += folder.Digits(View(c[CustomerRecord::Telephone]));
            at[4] = std::uint32_t(bytes.size());
        }
    }
    std::vector<std::uint32_t> Scan(const ReadList &list, const Search::Needles &needles) const
    {
        std::vector<char> found(starts.size());
        const std::string_view all(bytes);
        for (std::size_t line = 0; line < starts.size(); ++line) {
            const auto &at = starts[line];
            const auto form = [&](int k) { return all.substr(at[k], at[k + 1] - at[k]); };
            found[line] =
                Contains(form(0), needles.name) || Contains(form(1), needles.place) ||
                (!needles.digits.empty() && (Contains(form(2), needles.digits) || Contains(form(3), needles.digits)));
        }
        return InListOrder(list, found);
    }
};

// What is typed: the last four digits of two customers' telephones, or a
// part of two addresses (its town and block number).
std::array<QString, 2> Texts(int rows, bool digits)
{
    std::array<QString, 2> texts;
    for (int k = 0; k < 2; ++k) {
        const CustomerRecord c = StoredCustomer(std::uint64_t(rows / (k + 2)));
        const QString &telephone = c[CustomerRecord::Telephone];
        const QString &address = c[CustomerRecord::Address];
        texts[std::size_t(k)] = digits ? telephone.right(4) : address.mid(address.size() / 3, 4);
    }
    return texts;
}

void Keystroke(benchmark::State &state, Case &c, Case &copies, int rows, bool digits,
               const std::function<QString(int)> &templateDir,
               const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    const ReadList &list = ListOf(rows, templateDir);
    const std::array<QString, 2> texts = Texts(rows, digits);
    const std::array<Search::Needles, 2> needles{Search::NeedlesOf(texts[0]), Search::NeedlesOf(texts[1])};
    Search search(list.lines, list.order);
    const Folded folded(list);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto ours = search.Find(texts[k]);
        if (ours != FoldWhileScanning(list, needles[k]) || ours != folded.Scan(list, needles[k]) || ours.empty()) {
            fail(state, "the search finds other lines than its floors");
            return;
        }
    }
    // Two texts in turn, neither holding the other: each keystroke reads
    // every line, as typing the first character or a new number does (a
    // character added to the last text searches only what that one found).
    std::size_t k = 0;
    std::size_t f = 0;
    std::size_t iteration = 0;
    for (auto _ : state) {
        const auto ours = [&] { return Time([&] { benchmark::DoNotOptimize(search.Find(texts[k++ % 2])); }); };
        const auto foldFloor = [&] {
            return Time([&] { benchmark::DoNotOptimize(FoldWhileScanning(list, needles[f % 2])); });
        };
        const auto foldedFloor = [&] {
            return Time([&] { benchmark::DoNotOptimize(folded.Scan(list, needles[f++ % 2])); });
        };
        double o = 0, a = 0, b = 0;
        switch (iteration++ % 3) {
        case 0:
            o = ours(), a = foldFloor(), b = foldedFloor();
            break;
        case 1:
            a = foldFloor(), b = foldedFloor(), o = ours();
            break;
        default:
            b = foldedFloor(), o = ours(), a = foldFloor();
            break;
        }
        c.Add(o, {a});
        copies.Add(o, {b});
        state.SetIterationTime(o);
    }
    state.counters["ratio"] = c.FloorMedian() > 0 ? c.OursMedian() / c.FloorMedian() : 0;
}

// The floor of a sort by a column: the same keys made in the list's order,
// one buffer, and the positions sorted stably by them as byte strings.
std::vector<std::uint32_t> SortOfTheSameKeys(const ReadList &list, const store::ListColumn &column)
{
    store::ColumnKeys maker(column.order);
    QByteArray keys;
    std::vector<qsizetype> starts{0};
    starts.reserve(list.order.size() + 1);
    for (const std::uint32_t line : list.order) {
        maker.Append(column.value(list.lines, line), keys);
        starts.push_back(keys.size());
    }
    std::vector<std::uint32_t> at(list.order.size());
    std::iota(at.begin(), at.end(), 0);
    const char *bytes = keys.constData();
    std::stable_sort(at.begin(), at.end(), [&](std::uint32_t a, std::uint32_t b) {
        const qsizetype la = starts[a + 1] - starts[a], lb = starts[b + 1] - starts[b];
        const int c = std::memcmp(bytes + starts[a], bytes + starts[b], std::size_t(std::min(la, lb)));
        return c != 0 ? c < 0 : la < lb;
    });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(at.size());
    for (const std::uint32_t a : at)
        sorted.push_back(list.order[a]);
    return sorted;
}

void SortColumn(benchmark::State &state, Case &c, int rows, const store::ListColumn &column,
                const std::function<QString(int)> &templateDir,
                const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    const ReadList &list = ListOf(rows, templateDir);
    if (store::SortedByColumn(list.lines, list.order, column, false) != SortOfTheSameKeys(list, column)) {
        fail(state, "the sort by a column differs from its floor's");
        return;
    }
    RunAlternating(
        state, c,
        [&] {
            return Time(
                [&] { benchmark::DoNotOptimize(store::SortedByColumn(list.lines, list.order, column, false)); });
        },
        [&] { return Time([&] { benchmark::DoNotOptimize(SortOfTheSameKeys(list, column)); }); });
}

}  // namespace

void RegisterSearchCases(const std::vector<int> &sizes, const std::function<QString(int rows)> &templateDir,
                         const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    for (int rows : sizes) {
        const bool counts = rows >= 100000;  // a smaller list costs little either way
        const std::string size = QLocale(QLocale::English).toString(rows).toStdString();
        for (const bool digits : {true, false}) {
            const std::string what = digits ? "the last four digits of a telephone" : "part of an address";
            Case &c = AddCase("a keystroke in the search box (" + what + ")", size, counts ? 1.3 : 0,
                              {"fold while scanning"});
            // What keeping every line's folded forms would save, at the
            // cost of their memory: shown, with no goal.
            Case &copies =
                AddCase("the same, against folded copies made beforehand", size, 0, {"scan of folded copies"});
            benchmark::RegisterBenchmark(
                ("search/" + std::string(digits ? "digits/" : "address/") + std::to_string(rows)).c_str(),
                [&c, &copies, rows, digits, templateDir, fail](benchmark::State &s) {
                    Keystroke(s, c, copies, rows, digits, templateDir, fail);
                })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
        for (const store::ListColumn &column : store::kListColumns) {
            if (column.heading != u"住所" && column.heading != u"電話番号")
                continue;
            const std::string heading = column.heading.toString().toStdString();
            Case &c =
                AddCase("sorting the columns view by " + heading, size, counts ? 1.3 : 0, {"a sort of the same keys"});
            benchmark::RegisterBenchmark(("column_sort/" + heading + "/" + std::to_string(rows)).c_str(),
                                         [&c, rows, &column, templateDir, fail](benchmark::State &s) {
                                             SortColumn(s, c, rows, column, templateDir, fail);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace bench
