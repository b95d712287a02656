// Access files are read by a program of their own: what a damaged file, a
// reader that crashes, hangs or writes nonsense, and a hostile file name come
// to. Each ends in a ReadError for the user, and this process goes on.

#include "import/access_stream.h"
#include "import/mdb_reader.h"
#include "import/source_file.h"
#include "support/files.h"
#include "support/qt_printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace importing;
using support::ReadBytes;
using support::WriteFile;
using namespace std::chrono_literals;

namespace {

const QString kUnreadable = QStringLiteral("Access のファイルとして開けません。");
const QString kJet3 = QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb");

// A stand-in for the reader: a shell script given the file as $1.
QString StandIn(const QTemporaryDir &dir, const char *name, const QByteArray &body)
{
    const QString path = WriteFile(dir, QString::fromLatin1(name), "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString ErrorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const ReadError &e) {
        return e.message();
    }
    return QStringLiteral("(read without error)");
}

}  // namespace

TEST(AccessReader, DamagedFilesAreRefusedWithAReason)
{
    const QByteArray jet3 = ReadBytes(kJet3);
    ASSERT_EQ(jet3.size(), 65536);
    QByteArray noCatalog = jet3;
    noCatalog.replace(2048 * 2, 2048, QByteArray(2048, '\xFF'));  // the catalog's page
    QByteArray badMap = jet3;                                     // a table's page map pointing outside the file
    badMap[59427] = '\xFF';
    badMap[59428] = '\0';
    // Cut, then made whole pages again, as a copy that stopped on a block might be.
    const auto cutToPages = [&jet3](qsizetype size) {
        return jet3.left(size).leftJustified((size + 2047) / 2048 * 2048, '\0');
    };
    const QString damaged =
        QStringLiteral("Access のファイルが壊れています。途中までしかないか、表の行が欠けています。");
    struct Case {
        const char *what;
        QByteArray bytes;
        QString error;
        bool loops = false;  // given a short time: the others end by themselves, however loaded the machine
    } cases[] = {
        {"the signature with nothing behind it", cutToPages(600),
         QStringLiteral("Access のファイルの表の一覧を読めません。")},
        {"the catalog overwritten", noCatalog, QStringLiteral("Access のファイルの表の一覧を読めません。")},
        // What libmdb does to these: crashes on the map; loops over the
        // catalog's properties, cut there; loops allocating hundreds of MB a
        // second, cut a little earlier.
        {"a page map pointing outside the file", badMap, kUnreadable},
        {"cut inside the catalog's properties", cutToPages(42123), kUnreadable, true},
        {"cut where libmdb allocates without end", cutToPages(41722), kUnreadable, true},
        // Cut short: libmdb read the table's pages that are left, and none
        // of its rows, as an empty table.
        {"cut inside a page", jet3.left(42123), damaged},
        {"cut before the table's last page", jet3.left(61440), damaged},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const AccessReader reader{AccessReaderProgram(), c.loops ? 2s : 60s};
        const QString path = WriteFile(dir, QStringLiteral("damaged.mdb"), c.bytes);
        EXPECT_EQ(ErrorOf([&] { ReadAccessFile(path, reader); }), c.error) << c.what;
    }
    // And the reader goes on reading good files.
    EXPECT_EQ(ReadAccessFile(kJet3).tables.at(0).rows.size(), 5u);
}

TEST(AccessReader, AReaderThatFailsIsTheFileUnreadable)
{
    QTemporaryDir dir;
    const QString real = AccessReaderProgram();
    ASSERT_TRUE(QFileInfo(real).isExecutable()) << qPrintable(real);
    // A reader that hangs is given up on after a short wait; one that writes
    // must be given time to write past the limit, also on a busy machine.
    using std::chrono::milliseconds;
    struct Case {
        const char *what;
        QByteArray script;
        QString error;
        milliseconds deadline = 1500ms;
    } cases[] = {
        {"killed by a signal", "kill -SEGV $$", kUnreadable},
        {"aborted", "kill -ABRT $$", kUnreadable},
        {"hangs", "exec sleep 30", kUnreadable},
        {"hangs after closing its output", "exec sleep 30 >/dev/null", kUnreadable},
        {"writes nonsense and succeeds", "echo 'not a table'", kUnreadable},
        {"writes nothing and succeeds", "exit 0", kUnreadable},
        {"its tables cut short", "\"" + QFile::encodeName(real) + "\" \"$1\" | head -c 300", kUnreadable},
        {"a refusal of a table without its name", "exit 43", kUnreadable},
        {"a failure of its own", "exit 1", kUnreadable},
        {"a refusal libmdb gives", "exit 42", QStringLiteral("Access のファイルの表の一覧を読めません。")},
        {"writes without end", "exec cat /dev/zero", QStringLiteral("ファイルが大きすぎます。"), 60s},
        {"floods its warnings and succeeds", "yes warning | head -c 50000000 >&2; exit 0", kUnreadable},
    };
    for (const Case &c : cases) {
        const AccessReader reader{StandIn(dir, "reader", c.script), c.deadline, 4 * 1024 * 1024};
        EXPECT_EQ(ErrorOf([&] { ReadAccessFile(kJet3, reader); }), c.error) << c.what;
    }
    EXPECT_EQ(ErrorOf([&] { ReadAccessFile(kJet3, AccessReader{dir.filePath(QStringLiteral("absent"))}); }),
              QStringLiteral("Access のファイルを読むプログラム (velmiro-access-reader) を起動できません。"));
    EXPECT_EQ(ErrorOf([&] { ReadAccessFile(kJet3, AccessReader{}); }),
              QStringLiteral("Access のファイルを読むプログラム (velmiro-access-reader) が見つかりません。"));
    EXPECT_EQ(ReadAccessFile(kJet3, AccessReader{real}).tables.at(0).rows.size(), 5u);
}

TEST(AccessReader, TheFileNameIsOnlyAName)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("touched"));
    const QString name = QStringLiteral("名簿 $(touch touched); `touch touched` '\" -x.mdb");
    QFile::copy(kJet3, dir.filePath(name));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Relative, as the folder's own meibo.mdb is read, and starting with a dash.
    QFile::copy(kJet3, QStringLiteral("-meibo.mdb"));
    EXPECT_EQ(ReadAccessFile(name).tables.at(0).rows.size(), 5u);
    EXPECT_EQ(ReadAccessFile(QStringLiteral("-meibo.mdb")).tables.at(0).rows.size(), 5u);
    QDir::setCurrent(cwd);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(AccessReader, GarbledOutputNeverBecomesTables)
{
    SourceFile file;
    file.tables.push_back(SourceTable{QStringLiteral("顧客"), {QStringLiteral("氏名"), QStringLiteral("住所")}, {}});
    file.tables[0].rows.push_back(SourceRow{{QStringLiteral("髙橋　一郎"), QString()}});
    file.tables[0].rows.push_back(SourceRow{{QStringLiteral("㈱テスト商事"), QStringLiteral("東京都①")}});
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WriteAccessTables(buffer, file));
    }
    const std::optional<SourceFile> back = ReadAccessTables(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->tables.size(), 1u);
    EXPECT_EQ(back->tables[0].name, file.tables[0].name);
    EXPECT_EQ(back->tables[0].header, file.tables[0].header);
    ASSERT_EQ(back->tables[0].rows.size(), 2u);
    EXPECT_EQ(back->tables[0].rows[1].cells, file.tables[0].rows[1].cells);
    // Every cut and anything behind the end.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ReadAccessTables(bytes.left(cut))) << "cut at " << cut;
    EXPECT_FALSE(ReadAccessTables(bytes + '\0'));
    // A count as large as it goes, in each place one stands, asks for nothing.
    for (qsizetype at = 5; at + 4 <= bytes.size(); ++at) {
        QByteArray garbled = bytes;
        garbled.replace(at, 4, QByteArray(4, '\xFF'));
        (void)ReadAccessTables(garbled);  // under the sanitizers: no overflow, no huge allocation
    }
}
