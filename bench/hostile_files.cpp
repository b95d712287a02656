/*
 * Measures how much memory the customer import and the postal update need for files that are huge,
 * or become huge once unpacked. MeasureHostileFiles has the files made and passes each to the
 * caller's child function, whose output must hold the line HostileFileChild prints: peak memory,
 * whether the file was refused, and the outcome. The peak is a high-water mark of a whole process,
 * so each file needs a process of its own to be measured alone. The parsed results gather in
 * Results, from which HostileFilesTable later writes its table.
 */
#include "bench/hostile_files.h"

#include "import/source_file.h"
#include "postal/update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace {

// Made fills the name, path and sizes; peak and outcome follow once the child has answered. After
// a failure outcome stays empty.
struct Hostile {
    std::string what;  // the file as the table names it
    std::string kind;  // "import" or "postal"
    QString path;
    double sizeMiB = 0;
    double unpackedMiB = 0;  // what it holds, unpacked
    std::string peak;        // "123 MiB", or "failed"
    std::string outcome;
};

// Lives as long as the process and is shared by the measuring and the table, so a second measuring
// adds to the first one's rows.
std::vector<Hostile> &Results()
{
    static std::vector<Hostile> results;
    return results;
}

// Finds a line such as "VmHWM:   204800 kB"; std::stol skips the blanks and stops at the unit,
// giving 204800. The colon in the prefix keeps a longer field name from matching. Gives -1 where
// the field or /proc is absent.
long StatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// A part of a zip made as libzip asks for it: head, then body again and
// again, then tail, size bytes in all; nothing that size is ever in memory.
struct Repeated {
    QByteArray head, body, tail;
    // The size asked for. What is really delivered can be a little less, see Unpacked.
    qint64 size = 0;
    qint64 at = 0;

    // Rounds down to whole bodies, so no row is cut in two. With a head of 10 bytes, a body of 4,
    // a tail of 3 and size 100, 87 bytes are left for bodies; 21 fit, the body ends at 94 and 97
    // bytes are delivered. body must not be empty, as it is the divisor.
    qint64 BodyEnd() const { return head.size() + (size - head.size() - tail.size()) / body.size() * body.size(); }
    qint64 Unpacked() const { return BodyEnd() + tail.size(); }
};

// The callback libzip pulls a part's bytes through; state is the part's Repeated, whose read
// position moves with each read.
zip_int64_t RepeatedSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *r = static_cast<Repeated *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Back to the start, so that the part can be read again if libzip opens it once more.
        r->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 bodyEnd = r->BodyEnd();
        auto *out = static_cast<char *>(data);
        zip_uint64_t n = 0;
        // A read fills all it is given: libzip takes a short one for the end.
        while (n < length && r->at < r->Unpacked()) {
            const QByteArray &piece = r->at < r->head.size() ? r->head : r->at < bodyEnd ? r->body : r->tail;
            // The offset inside the piece. With a head of 10 and a body of 4, position 13 is byte
            // 3 of a body; one byte is copied, and the next round starts a new body.
            const qint64 in = r->at < r->head.size() ? r->at
                              : r->at < bodyEnd      ? (r->at - r->head.size()) % r->body.size()
                                                     : r->at - bodyEnd;
            const qint64 take = std::min<qint64>(piece.size() - in, qint64(length - n));
            std::memcpy(out + n, piece.constData() + in, std::size_t(take));
            n += zip_uint64_t(take);
            r->at += take;
        }
        // 0 once the tail is used up, which tells libzip that the part has ended.
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_STAT:
        // No field is marked as known, so libzip learns the size by reading to the end.
        zip_stat_init(static_cast<zip_stat_t *>(data));
        return sizeof(zip_stat_t);
    // Nothing to give back: the Repeated belongs to the caller's vector.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends at -1. Seeking is not in it, so libzip reads the part from front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

struct Part {
    std::string name;
    Repeated content;
};

// A zip of parts; what they hold unpacked, in bytes.
qint64 WriteZip(const QString &path, std::vector<Part> &parts, int level)
{
    int error = 0;
    // ZIP_TRUNCATE drops what an earlier run may have left at this path.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return -1;
    qint64 unpacked = 0;
    for (Part &part : parts) {
        // libzip keeps the address of content until zip_close, so the vector must not grow or move
        // in between.
        zip_source_t *source = zip_source_function(zip, RepeatedSource, &part.content);
        const zip_int64_t index = zip_file_add(zip, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Gives the archive up without writing it.
            zip_discard(zip);
            return -1;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
        unpacked += part.content.Unpacked();
    }
    // The parts are read and compressed here, not when they are added, so a failure in that work
    // shows up only now.
    return zip_close(zip) == 0 ? unpacked : -1;
}

// The text is a body that occurs exactly once. It must not be empty, see BodyEnd.
Repeated Fixed(const QByteArray &text)
{
    return Repeated{{}, text, {}, text.size()};
}

// head, rows times row, tail.
Repeated Rows(const QByteArray &head, const QByteArray &row, const QByteArray &tail, qint64 rows)
{
    // The size is an exact fit, so BodyEnd rounds nothing away and exactly the given number of
    // rows comes out.
    return Repeated{head, row, tail, head.size() + rows * row.size() + tail.size()};
}

// Opens the sheet and writes a heading row with 名前 and 住所. The texts are inline, so the workbook
// needs no shared strings part; kSheetTail closes what is opened here.
const QByteArray kSheetHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row><c t="inlineStr"><is><t>名前</t></is></c><c t="inlineStr"><is><t>住所</t></is></c></row>)";
const QByteArray kSheetTail = "</sheetData></worksheet>";
const QByteArray kCustomerRow =
    R"(<row><c t="inlineStr"><is><t>山田太郎</t></is></c><c t="inlineStr"><is><t>東京都千代田区千代田1-1</t></is></c></row>)";

// The parts around a workbook's sheets, sheets of them naming sheet1.xml.
std::vector<Part> WorkbookAround(int sheets, Repeated sheet)
{
    QByteArray book =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Each sheet has its own name and relationship id, yet every relationship targets the same
    // part. A reader that follows each of them unpacks that part again per sheet, while the zip
    // holds it once.
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/>";
    }
    return {
        {"[Content_Types].xml",
         Fixed(
             R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)")},
        {"xl/workbook.xml", Fixed(book + "</sheets></workbook>")},
        {"xl/_rels/workbook.xml.rels", Fixed(rels + "</Relationships>")},
        {"xl/worksheets/sheet1.xml", std::move(sheet)}};
}

// Takes the size from the disk, so the file must be complete by then; the callers see to that by
// writing it first or within the last argument.
Hostile Made(std::string what, std::string kind, const QString &path, qint64 unpacked)
{
    Hostile h{std::move(what), std::move(kind), path, 0, 0, {}, {}};
    h.sizeMiB = QFileInfo(path).size() / 1048576.0;
    h.unpackedMiB = unpacked / 1048576.0;
    return h;
}

std::vector<Hostile> MakeFiles(const QString &dir, bool full)
{
    std::vector<Hostile> files;
    // A smoke run's 15,000 rows become 468, and 200 MiB become 6.25 MiB.
    const qint64 scale = full ? 1 : 32;  // a smoke run only checks that each is made and read

    {  // One cell at the last column (XFD) in every row of a small workbook.
        const QString path = dir + QStringLiteral("/last-column.xlsx");
        auto parts =
            WorkbookAround(1, Rows(kSheetHead, R"(<row><c r="XFD1"><v>1</v></c></row>)", kSheetTail, 15000 / scale));
        files.push_back(Made("a workbook, one cell at column XFD in each of 15,000 rows", "import", path,
                             WriteZip(path, parts, 9)));
    }
    {  // 200 MB of "a,\n".
        const QString path = dir + QStringLiteral("/a-comma.csv");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // Three bytes repeated 1,048,576 times make blocks of 3 MiB. The loop stops at the
            // first block that reaches the limit, so a full run writes 67 blocks, 201 MiB.
            const QByteArray block = QByteArray("a,\n").repeated(1 << 20);
            for (qint64 written = 0; written < (200ll << 20) / scale; written += block.size())
                file.write(block);
        }
        file.close();
        files.push_back(Made("200 MB of a,\\n", "import", path, QFileInfo(path).size()));
    }
    {  // A zip bomb: 400 MB of customers' rows in a sheet, under what a part may hold.
        const QString path = dir + QStringLiteral("/bomb.xlsx");
        // Given by size instead of by rows; BodyEnd trims it to whole rows, so the XML stays well
        // formed.
        auto parts = WorkbookAround(1, Repeated{kSheetHead, kCustomerRow, kSheetTail, (400ll << 20) / scale});
        files.push_back(Made("a zip bomb: a sheet of 400 MB of rows", "import", path, WriteZip(path, parts, 9)));
    }
    {  // 100 sheets on one part of 20,000 customers.
        const QString path = dir + QStringLiteral("/one-part.xlsx");
        // If each sheet is read in turn, 100 times 20,000 makes 2,000,000 rows from one stored
        // part.
        auto parts = WorkbookAround(100, Rows(kSheetHead, kCustomerRow, kSheetTail, 20000 / scale));
        files.push_back(Made("100 sheets on one part of 20,000 rows", "import", path, WriteZip(path, parts, 9)));
    }
    {  // Japan Post's zip, 40 parts of 200 MB.
        const QString path = dir + QStringLiteral("/ken_all.zip");
        std::vector<Part> parts;
        for (int i = 0; i < 40; ++i)
            parts.push_back({"KEN_ALL" + std::to_string(i) + ".CSV",
                             Repeated{{}, QByteArray(4096, '0'), {}, (200ll << 20) / scale}});
        // In a full run this is 8000 MiB to deflate, which is why it uses level 1, much quicker
        // than the 9 of the workbooks.
        files.push_back(Made("a postal zip of 40 parts of 200 MB", "postal", path, WriteZip(path, parts, 1)));
    }
    return files;
}

}  // namespace

// A failure does not stop the loop: the file gets its row as failed and the next one is measured.
// The result is false if at least one failed.
bool MeasureHostileFiles(const QString &dataDir, bool full,
                         const std::function<std::optional<QString>(const QStringList &arguments)> &child)
{
    bool failed = false;
    const QString dir = dataDir + QStringLiteral("/hostile");
    QDir().mkpath(dir);
    // All the files are made before the first is measured, so the directory has to hold them
    // together.
    for (Hostile &h : MakeFiles(dir, full)) {
        // Both values go in with one arg call, so a % in the path is not taken for a placeholder.
        const std::optional<QString> out =
            child({QStringLiteral("--velmiro_hostile_child=%1:%2").arg(QString::fromStdString(h.kind), h.path),
                   QStringLiteral("--velmiro_data_dir=") + dataDir});
        // -1 stands for a child that gave no output as well as for output without the mark; both
        // count as failed below.
        const qsizetype peak = out ? out->indexOf(QLatin1String("peak_kb=")) : -1;
        const qsizetype said = out ? out->indexOf(QLatin1String(" outcome=")) : -1;
        // A smoke run's files are too small to meet the bounds.
        const bool refused = out && out->contains(QLatin1String(" refused=1 "));
        // In a full run being read without refusal is a failure too, since these files are meant
        // to exceed the bounds.
        if (peak < 0 || said < 0 || (full && !refused)) {
            h.peak = "failed";
            failed = true;
        } else {
            char text[32];
            // Skips the 8 characters of "peak_kb=" and takes what comes before the next space:
            // 204800 kB is shown as "200 MiB".
            std::snprintf(text, sizeof text, "%.0f MiB", out->mid(peak + 8).section(u' ', 0, 0).toDouble() / 1024);
            h.peak = text;
            // The rest of the output after the 9 characters of " outcome=", so the text may
            // contain spaces; trimming takes off the line break.
            h.outcome = out->mid(said + 9).trimmed().toStdString();
        }
        // Removed as soon as it is measured, whatever came of it, which frees the space while the
        // others run.
        QFile::remove(h.path);
        Results().push_back(std::move(h));
    }
    return !failed;
}

// Does the one reading this process exists for and prints its line. A refusal is a result and not
// an error, so the exit code is 0 either way.
int HostileFileChild(const QString &kind, const QString &path, const QString &dataDir)
{
    QString outcome;
    bool refused = false;
    if (kind == QLatin1String("import")) {
        try {
            const importing::SourceFile file = importing::ReadCustomerSource(path);
            qsizetype rows = 0;
            for (const importing::SourceTable &t : file.tables)
                rows += qsizetype(t.rows.size());
            outcome = QStringLiteral("read, %1 rows").arg(rows);
        } catch (const importing::ReadError &e) {
            outcome = e.message();
            refused = true;
        }
    } else {
        // The postal table the user brings in goes to a data directory of the run's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir + QStringLiteral("/postal-home")));
        // Set ahead of the update because Qt's per-application data path contains this name as
        // well as XDG_DATA_HOME.
        QCoreApplication::setApplicationName(QStringLiteral("velmiro"));
        const postal::UpdateOutcome o = postal::UpdateFromFile(path);
        // Every result other than Updated counts as refused, not just a file that is too large.
        refused = o.result != postal::UpdateResult::Updated;
        outcome = o.result == postal::UpdateResult::TooLarge
                      ? QStringLiteral("郵便番号データにしては大きすぎるファイルです。")
                      : QStringLiteral("result %1").arg(int(o.result));
    }
    // MeasureHostileFiles searches for these very words, with the spaces around refused=, so both
    // sides must change together. The outcome stands last because it is free text. VmHWM is read
    // after the work, when it holds the peak.
    std::printf("peak_kb=%ld refused=%d outcome=%s\n", StatusKb("VmHWM"), refused ? 1 : 0,
                outcome.toUtf8().constData());
    return 0;
}

// Empty when nothing was measured, so a run without these files shows no bare heading. The line
// break in front sets the table off from the text before it.
std::string HostileFilesTable()
{
    if (Results().empty())
        return {};
    std::string out = "\n| hostile file | on disk | unpacked | peak resident | outcome |\n|---|---:|---:|---:|---|\n";
    for (const Hostile &h : Results()) {
        char row[768];
        std::snprintf(row, sizeof row, "| %s | %.2f MiB | %.0f MiB | %s | %s |\n", h.what.c_str(), h.sizeMiB,
                      h.unpackedMiB, h.peak.c_str(), h.outcome.c_str());
        out += row;
    }
    return out;
}

}  // namespace bench
