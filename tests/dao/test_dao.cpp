#include "support/files.h"
#include "support/temp_dir.h"

#include "dao/dao.h"
#include "dao/name_match.h"

#include <QRandomGenerator>
#include <QSet>

#include <chrono>
#include <thread>

using support::RawDb;
using support::Rows;

namespace {

const QString kJapanese = QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0");
const QString kEnglish = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

dao::Workspace &ws()
{
    return dao::DBEngine::Workspaces(0);
}

// A closed file holding table t (a TEXT(3), b TEXT(2)).
void makeSmallTable(const QString &path, const QString &locale = kJapanese)
{
    dao::Database db = ws().CreateDatabase(path, locale);
    dao::TableDef def = db.CreateTableDef(QStringLiteral("t"));
    def.Fields().Append(def.CreateField(QStringLiteral("a"), dao::dbText, 3));
    def.Fields().Append(def.CreateField(QStringLiteral("b"), dao::dbText, 2));
    db.TableDefs().Append(def);
    db.Close();
}

void addRow(dao::Database &db, const QString &a, const QString &b = {})
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("t"));
    rs.AddNew();
    rs.Fields(QStringLiteral("a")) = a;
    rs.Fields(QStringLiteral("b")) = b;
    rs.Update();
    rs.Close();
}

QStringList column(dao::Recordset &rs, const QString &name)
{
    QStringList values;
    for (; !rs.Eof(); rs.MoveNext())
        values << rs.Fields(name).Value();
    return values;
}

QStringList firstColumn(dao::Database &db, const QString &sql, const QStringList &params = {})
{
    dao::Recordset rs = db.OpenRecordset(sql, params);
    QStringList values;
    for (; !rs.Eof(); rs.MoveNext())
        values << rs.Fields(QStringLiteral("v")).Value();
    return values;
}

class DaoTest : public support::TempDirTest {};

}  // namespace

TEST_F(DaoTest, DefaultWorkspaceIsKeptAndNoOtherExists)
{
    EXPECT_EQ(&dao::DBEngine::Workspaces(0), &dao::DBEngine::Workspaces(0));
    EXPECT_THROW(dao::DBEngine::Workspaces(1), dao::Error);
}

TEST_F(DaoTest, CreateDatabaseMakesAnEmptyOrdinaryDatabaseRecordingItsLanguage)
{
    dao::Database db = ws().CreateDatabase(QStringLiteral("new.mdb"), kJapanese);
    EXPECT_TRUE(db.IsOpen());
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NO_THROW(db.Close());

    EXPECT_EQ(support::Entries(), QStringList{QStringLiteral("new.mdb")});
    support::ExpectReleased(QStringLiteral("new.mdb"));
    RawDb raw(QStringLiteral("new.mdb"));
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_schema"), "0");
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), std::to_string(0x0411));
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
}

TEST_F(DaoTest, CreateDatabaseFailsWithoutTouchingAnythingOnDisk)
{
    support::WriteBytes(QStringLiteral("taken.mdb"), "someone's notes\n");
    support::WriteBytes(QStringLiteral("empty.mdb"), "");
    support::WriteBytes(QStringLiteral("plain"), "not a directory");
    const QStringList before = support::Entries();

    struct Case {
        const char *what;
        QString path;
        QString locale;
    };
    const Case cases[] = {
        {"existing file", QStringLiteral("taken.mdb"), kJapanese},
        {"existing empty file", QStringLiteral("empty.mdb"), kJapanese},
        {"directory missing", QStringLiteral("missing/new.mdb"), kJapanese},
        {"parent is a file", QStringLiteral("plain/new.mdb"), kJapanese},
        {"no file name", QString(), kJapanese},
        {"locale without LANGID", QStringLiteral("new.mdb"), QStringLiteral(";CP=932")},
        {"empty locale", QStringLiteral("new.mdb"), QString()},
        {"unknown LANGID", QStringLiteral("new.mdb"), QStringLiteral(";LANGID=0x7777")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ws().CreateDatabase(c.path, c.locale), dao::Error);
        EXPECT_EQ(support::Entries(), before);
    }
    EXPECT_EQ(support::ReadBytes(QStringLiteral("taken.mdb")), "someone's notes\n");
    EXPECT_EQ(support::ReadBytes(QStringLiteral("empty.mdb")), "");
}

TEST_F(DaoTest, OpenDatabaseRefusesWhatIsNotADatabaseAndLeavesItByteForByte)
{
    QByteArray random(8192, '\0');
    QRandomGenerator generator(42);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QByteArray badHeader("SQLite format 3");
    badHeader.append('\0').append(QByteArray(4080, '\xff'));

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"text.mdb", "申込者名,住所\n山田,東京都\n"},
        {"random.mdb", random},
        {"empty.mdb", ""},
        {"bad-header.mdb", badHeader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromUtf8(c.name);
        support::WriteBytes(path, c.bytes);
        for (bool functions : {true, false}) {
            try {
                ws().OpenDatabase(path, dao::OpenOptions{.sqlFunctions = functions});
                ADD_FAILURE() << "opened";
            } catch (const dao::Error &e) {
                EXPECT_TRUE(e.IsNotADatabase()) << e.what();  // told apart from a busy or missing file
                EXPECT_FALSE(e.IsBusy());
            }
        }
        EXPECT_EQ(support::ReadBytes(path), c.bytes);
        EXPECT_FALSE(support::HeldOpen(path));
    }
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("folder.mdb")));
    const QStringList before = support::Entries();
    for (const char *name : {"absent.mdb", "folder.mdb"}) {
        try {
            ws().OpenDatabase(QString::fromUtf8(name));
            ADD_FAILURE() << name << " opened";
        } catch (const dao::Error &e) {
            const bool absent = name[0] == 'a';
            EXPECT_EQ(e.code() == dao::Error::kNoSuchFile, absent) << name << ": " << e.what();
            EXPECT_EQ(e.IsNotADatabase(), !absent) << name << ": " << e.what();
        }
    }
    EXPECT_THROW(ws().OpenDatabase(QStringLiteral(":memory:")), dao::Error);
    EXPECT_THROW(ws().OpenDatabase(QString()), dao::Error);
    EXPECT_EQ(support::Entries(), before);
}

// What is read back is what was stored, and what is stored is what the main
// window shows: a leading U+FEFF stays (QString::fromUtf8 would drop it), half
// a surrogate pair is U+FFFD (toUtf8 would write '?', a real character).
TEST_F(DaoTest, TextsComeBackAsStored)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    const QChar high(0xD842), low(0xDFB7);
    struct Case {
        QString stored, read;
    } const cases[] = {
        {QStringLiteral("\uFEFFab"), QStringLiteral("\uFEFFab")},
        {QStringLiteral("\uFEFF\uFEFF"), QStringLiteral("\uFEFF\uFEFF")},
        {QStringLiteral("a") + high + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
        {QString(low), QStringLiteral("\uFFFD")},
        {QString(high) + low, QString(high) + low},
    };
    for (const Case &c : cases)
        addRow(db, c.stored);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT a AS v FROM t ORDER BY rowid"));
    QStringList read;
    for (const Case &c : cases)
        read << c.read;
    EXPECT_EQ(column(rs, QStringLiteral("v")), read);
    rs.Close();
    // A parameter is bound as it is stored: the other half finds the row, '?' does not.
    const QString query = QStringLiteral("SELECT b AS v FROM t WHERE a = ?1");
    EXPECT_EQ(firstColumn(db, query, {QStringLiteral("a") + low + QStringLiteral("b")}).size(), 1);
    EXPECT_TRUE(firstColumn(db, query, {QStringLiteral("a?b")}).isEmpty());
    EXPECT_EQ(firstColumn(db, query, {QStringLiteral("\uFEFFab")}).size(), 1);
    EXPECT_TRUE(firstColumn(db, query, {QStringLiteral("ab")}).isEmpty());
}

TEST_F(DaoTest, TableDefsAppendWritesQuotedColumnsWithTheirSizesInOrder)
{
    dao::Database db = ws().CreateDatabase(QStringLiteral("t.mdb"), kJapanese);
    dao::TableDef def = db.CreateTableDef(QStringLiteral("my \"table\""));
    def.Fields().Append(def.CreateField(QStringLiteral("日本語"), dao::dbText, 40));
    def.Fields().Append(def.CreateField(QStringLiteral("a b"), dao::dbText, 5));
    def.Fields().Append(def.CreateField(QStringLiteral("c\"d"), dao::dbText, 1));
    db.TableDefs().Append(def);
    EXPECT_THROW(db.TableDefs().Append(def), dao::Error);  // exists already

    dao::TableDef empty = db.CreateTableDef(QStringLiteral("empty"));
    EXPECT_THROW(db.TableDefs().Append(empty), dao::Error);
    EXPECT_THROW(def.CreateField(QStringLiteral("n"), 4, 10), dao::Error);
    EXPECT_THROW(def.CreateField(QStringLiteral("n"), dao::dbText, 0), dao::Error);
    EXPECT_THROW(def.CreateField(QString(), dao::dbText, 10), dao::Error);
    EXPECT_THROW(def.Fields().Append(def.CreateField(QStringLiteral("A B"), dao::dbText, 2)), dao::Error);
    db.Close();

    RawDb raw(QStringLiteral("t.mdb"));
    EXPECT_EQ(raw.rows("SELECT type, name FROM sqlite_schema"), (Rows{{"table", "my \"table\""}}));
    EXPECT_EQ(raw.rows("SELECT name, type FROM pragma_table_info('my \"table\"')"),
              (Rows{{"日本語", "TEXT(40)"}, {"a b", "TEXT(5)"}, {"c\"d", "TEXT(1)"}}));
}

TEST_F(DaoTest, UpdateStoresARowAndRefusesValuesLongerThanTheirColumn)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    struct Case {
        QString a, b;
        bool stored;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("xy"), true},
        {QStringLiteral("日本語"), QString(), true},
        {QStringLiteral("😀😀😀"), QStringLiteral("😀"), true},  // characters, not UTF-16 units
        {QStringLiteral("ｶﾞｷﾞ"), QString(), false},          // four characters as typed
        {QStringLiteral("abcd"), QString(), false},
        {QStringLiteral("日本語x"), QString(), false},
        {QString(), QStringLiteral("xyz"), false},
        // Half a pair is one character, as the U+FFFD stored for it is.
        {QStringLiteral("ab") + QChar(0xDC00), QString(), true},
        {QStringLiteral("ab") + QChar(0xDC00) + QChar(0xD800), QString(), false},
    };
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    int expectedRows = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + "|" + c.b.toStdString());
        if (c.stored) {
            EXPECT_NO_THROW(addRow(db, c.a, c.b));
            ++expectedRows;
        } else {
            EXPECT_THROW(addRow(db, c.a, c.b), dao::Error);
        }
        EXPECT_EQ(RawDb(QStringLiteral("t.mdb")).scalar("SELECT count(*) FROM t"), std::to_string(expectedRows));
    }

    // A refused row stays pending, so the value can be corrected and stored.
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("t"));
    rs.AddNew();
    rs.Fields(QStringLiteral("a")) = QStringLiteral("toolong");
    EXPECT_THROW(rs.Update(), dao::Error);
    rs.Fields(QStringLiteral("a")) = QStringLiteral("ok");
    rs.Update();
    EXPECT_THROW(rs.Update(), dao::Error);  // no new row begun
    EXPECT_THROW(rs.Fields(QStringLiteral("a")) = QStringLiteral("x"), dao::Error);
    rs.Close();
    db.Close();

    RawDb raw(QStringLiteral("t.mdb"));
    EXPECT_EQ(raw.rows("SELECT a, typeof(b) FROM t WHERE a = 'ok' OR a = '日本語'"),
              (Rows{{"日本語", "text"}, {"ok", "null"}}));
}

TEST_F(DaoTest, TextsReadBackAsStored)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    // A leading U+FEFF is a character of the text like any other, however often it stands there.
    const QString texts[] = {QStringLiteral("\uFEFF山田"), QStringLiteral("\uFEFF\uFEFF"), QStringLiteral("山\uFEFF"),
                             QStringLiteral("😀"), QString()};
    for (const QString &text : texts)
        addRow(db, text);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT a FROM t ORDER BY rowid"));
    for (const QString &text : texts) {
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Fields(QStringLiteral("a")).Value(), text);
        // The same through the stored bytes, as long lists read them.
        EXPECT_EQ(rs.Fields(QStringLiteral("a")).Utf8(), text.toUtf8());
        EXPECT_EQ(dao::TextFromUtf8(rs.Fields(QStringLiteral("a")).Utf8()), text);
        rs.MoveNext();
    }
}

TEST_F(DaoTest, RowSetsReadInOrderAndBindParametersAsValues)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    addRow(db, QStringLiteral("2"));
    addRow(db, QStringLiteral("1"), QStringLiteral("x"));
    addRow(db, QStringLiteral("3"));

    dao::Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT a AS v, b FROM t WHERE a <> ?1 ORDER BY a"), {QStringLiteral("2")});
    EXPECT_NE(rs.RecordCount(), 0);
    EXPECT_EQ(rs.Fields(QStringLiteral("v")).Value(), QStringLiteral("1"));
    EXPECT_EQ(rs.Fields(QStringLiteral("B")).Value(), QStringLiteral("x"));
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(QStringLiteral("v")).Value(), QStringLiteral("3"));
    EXPECT_EQ(rs.Fields(QStringLiteral("b")).Value(), QString());  // NULL reads as empty
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.MoveNext(), dao::Error);
    EXPECT_THROW(rs.Fields(QStringLiteral("v")).Value(), dao::Error);
    EXPECT_THROW(rs.Fields(QStringLiteral("nosuch")), dao::Error);
    EXPECT_THROW(rs.AddNew(), dao::Error);  // a query takes no rows
    rs.Close();

    dao::Recordset none = db.OpenRecordset(QStringLiteral("SELECT a FROM t WHERE a = ?1"), {QStringLiteral("9")});
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_TRUE(none.Eof());
    none.Close();

    // The table row set reads its rows too, in table order.
    dao::Recordset table = db.OpenRecordset(QStringLiteral("t"));
    EXPECT_EQ(column(table, QStringLiteral("a")), (QStringList{"2", "1", "3"}));
    table.Close();

    // Trailing blanks, semicolons and comments are no second statement.
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT a AS v FROM t WHERE a = '1' ; ; -- one\n")), QStringList{"1"});

    for (const QString &hostile : {QStringLiteral("x' OR '1'='1"), QStringLiteral("'); DROP TABLE t; --")})
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT a AS v FROM t WHERE a = ?1"), {hostile}), QStringList());

    const struct {
        const char *what;
        QString source;
        QStringList params;
    } refused[] = {
        {"too few parameters", QStringLiteral("SELECT a FROM t WHERE a = ?1"), {}},
        {"too many parameters", QStringLiteral("SELECT a FROM t"), {QStringLiteral("1")}},
        {"parameters on a table", QStringLiteral("t"), {QStringLiteral("1")}},
        {"second statement", QStringLiteral("SELECT a FROM t; DROP TABLE t"), {}},
        {"not a query", QStringLiteral("DELETE FROM t"), {}},
        {"no such table", QStringLiteral("nosuch"), {}},
        {"nonsense", QStringLiteral("SELEC a FROM t"), {}},
        {"nothing", QStringLiteral("  "), {}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(db.OpenRecordset(c.source, c.params), dao::Error);
    }
    try {
        db.OpenRecordset(QStringLiteral("nosuch"));
    } catch (const dao::Error &e) {
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
    }
    db.Close();
    EXPECT_EQ(RawDb(QStringLiteral("t.mdb")).scalar("SELECT count(*) FROM t"), "3");
}

TEST_F(DaoTest, AQueryRunAgainStartsAfreshWithItsOwnParameters)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    for (const char *a : {"1", "2", "3"})
        addRow(db, QString::fromLatin1(a));
    const QString sql = QStringLiteral("SELECT a AS v FROM t WHERE a >= ?1 ORDER BY a");
    {
        dao::Recordset half = db.OpenRecordset(sql, {QStringLiteral("1")});
        half.MoveNext();  // left on the second row
        // Open at the same time: each has its own statement.
        EXPECT_EQ(firstColumn(db, sql, {QStringLiteral("3")}), QStringList{"3"});
        EXPECT_EQ(half.Fields(QStringLiteral("v")).Value(), QStringLiteral("2"));
    }
    EXPECT_EQ(firstColumn(db, sql, {QStringLiteral("2")}), (QStringList{"2", "3"}));
    EXPECT_THROW(firstColumn(db, sql), dao::Error);  // a parameter missing is not the last one's
    addRow(db, QStringLiteral("4"));
    EXPECT_EQ(firstColumn(db, sql, {QStringLiteral("3")}), (QStringList{"3", "4"}));
    // The kept statements hold no lock and end with the database.
    EXPECT_TRUE(support::CanLockExclusively(QStringLiteral("t.mdb")));
    EXPECT_NO_THROW(db.Close());
}

TEST_F(DaoTest, TableNamesAreLookedUpInTheSchema)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    {
        RawDb raw(QStringLiteral("t.mdb"));
        ASSERT_EQ(raw.exec("CREATE TABLE \"odd \"\"name\" (a TEXT(3)); CREATE VIEW v AS SELECT a FROM t"), SQLITE_OK);
    }
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    // Table names match as SQLite matches them, blind to ASCII case, and any
    // name can be a table's.
    for (const QString &name : {QStringLiteral("T"), QStringLiteral("odd \"name")}) {
        SCOPED_TRACE(name.toStdString());
        dao::Recordset rs = db.OpenRecordset(name);
        rs.AddNew();
        rs.Fields(QStringLiteral("a")) = QStringLiteral("1");
        EXPECT_NO_THROW(rs.Update());
    }
    // A view is no table: it takes no rows.
    try {
        db.OpenRecordset(QStringLiteral("v"));
        ADD_FAILURE() << "a view opened as a table";
    } catch (const dao::Error &e) {
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
    }
    db.Close();
    EXPECT_EQ(RawDb(QStringLiteral("t.mdb")).scalar("SELECT count(*) FROM \"odd \"\"name\""), "1");
}

TEST_F(DaoTest, ATransactionHoldsTheWriteLockAndKeepsOnlyWhatIsCommitted)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    RawDb other(QStringLiteral("t.mdb"));
    {
        dao::Transaction write(db);
        EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_BUSY);  // locked from the start
        db.Execute(QStringLiteral("CREATE INDEX t_a ON t (a)"));
        addRow(db, QStringLiteral("1"));
    }  // released uncommitted
    EXPECT_EQ(other.scalar("SELECT count(*) FROM sqlite_schema"), "1");
    EXPECT_EQ(other.scalar("SELECT count(*) FROM t"), "0");

    dao::Transaction write(db);
    addRow(db, QStringLiteral("2"));
    write.Commit();
    EXPECT_FALSE(write.IsActive());
    EXPECT_THROW(write.Commit(), dao::Error);
    EXPECT_EQ(other.scalar("SELECT a FROM t"), "2");

    write = dao::Transaction(db);
    db.Close();  // closing rolls back what is open
    EXPECT_FALSE(write.IsActive());
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    other.exec("ROLLBACK");
}

TEST_F(DaoTest, ExecuteRunsOneStatementThatReturnsNoRows)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    db.Execute(QStringLiteral("INSERT INTO t (a) VALUES (?1)"), {QStringLiteral("x'y")});
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT a AS v FROM t")), QStringList{"x'y"});
    for (const QString &refused : {QStringLiteral("SELECT a FROM t"), QStringLiteral("INSERT INTO t (a) VALUES (?1)"),
                                   QStringLiteral("DELETE FROM t; DROP TABLE t")}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_THROW(db.Execute(refused), dao::Error);
    }
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT count(*) AS v FROM t")), QStringList{"1"});

    // It gives the rows it changed, each run with its own parameters, and a
    // write it ran is never taken for a query.
    const QString update = QStringLiteral("UPDATE t SET a = ?1 WHERE a = ?2");
    EXPECT_EQ(db.Execute(update, {QStringLiteral("z"), QStringLiteral("x'y")}), 1);
    EXPECT_EQ(db.Execute(update, {QStringLiteral("z"), QStringLiteral("x'y")}), 0);
    EXPECT_EQ(db.Execute(update, {QStringLiteral("w"), QStringLiteral("z")}), 1);
    EXPECT_THROW(db.OpenRecordset(update, {QStringLiteral("v"), QStringLiteral("w")}), dao::Error);
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT a AS v FROM t")), QStringList{"w"});
}

TEST_F(DaoTest, SqlFunctionsAreThereOnlyWhenAskedFor)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    const QString query = QStringLiteral("SELECT fold('ＡＢＣ') AS v");
    dao::OpenOptions plain;
    plain.sqlFunctions = false;
    dao::Database without = ws().OpenDatabase(QStringLiteral("t.mdb"), plain);
    EXPECT_THROW(without.OpenRecordset(query), dao::Error);
    without.Close();
    dao::Database with = ws().OpenDatabase(QStringLiteral("t.mdb"));
    EXPECT_EQ(firstColumn(with, query), QStringList{"abc"});
}

TEST_F(DaoTest, FoldRemovesCaseAndWidthDifferences)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("カタカナ")},
        {QStringLiteral("ｶﾞｷﾞ"), QStringLiteral("ガギ")},
        {QStringLiteral("ＡＢＣ"), QStringLiteral("abc")},
        {QStringLiteral("AbC"), QStringLiteral("abc")},
        {QStringLiteral("１２３"), QStringLiteral("123")},
        {QStringLiteral("東京都 千代田区"), QStringLiteral("東京都 千代田区")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT fold(?1) AS v"), {c.in}), QStringList{c.out})
            << c.in.toStdString();
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT (fold(NULL) IS NULL) + (collation_key(NULL) IS NULL) AS v")),
              QStringList{QStringLiteral("2")});
}

TEST_F(DaoTest, ContainsFoldedAgreesWithInstrOverFold)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    const struct {
        QString text, part;
        bool found;
    } cases[] = {
        {QStringLiteral("東京都"), QStringLiteral("京"), true},
        {QStringLiteral("ｶﾀｶﾅ商店"), QStringLiteral("カタカナ"), true},  // the text is folded, not only the part
        {QStringLiteral("カタカナ商店"), QStringLiteral("ｶﾀｶﾅ"), true},
        {QStringLiteral("ＡＢＣ商会"), QStringLiteral("abc"), true},
        {QStringLiteral("abc"), QStringLiteral("ＡＢＣＤ"), false},
        {QStringLiteral("100%天然"), QStringLiteral("0%天"), true},
        {QStringLiteral("a_b"), QStringLiteral("axb"), false},
        {QStringLiteral("大阪府"), QString(), true},  // the empty text is in every text
        {QString(), QStringLiteral("x"), false},
        {QStringLiteral("吉𠮷田"), QStringLiteral("𠮷"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.text + u'|' + c.part).toStdString());
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT contains_folded(?1, ?2) AS v"), {c.text, c.part}),
                  QStringList{c.found ? "1" : "0"});
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT instr(fold(?1), fold(?2)) > 0 AS v"), {c.text, c.part}),
                  QStringList{c.found ? "1" : "0"});
    }
    // The part is folded once and kept for every row of the statement.
    for (const QString &a : {QStringLiteral("ｱｲｳ"), QStringLiteral("アイウ"), QStringLiteral("エオ")})
        addRow(db, a);
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT count(*) AS v FROM t WHERE contains_folded(a, ?1)"),
                          {QStringLiteral("ｲ")}),
              QStringList{"2"});
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT contains_folded(NULL, 'a') IS NULL AS v")), QStringList{"1"});
}

// The name filter finds what contains_folded finds, and also a name written
// with blanks or variant kanji that the typed text leaves out, never less.
// SQLite's contains_name and the C++ rule give the same answer for every pair.
TEST_F(DaoTest, ContainsNameAddsBlanksAndVariantsToTheFoldedMatch)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    const struct {
        QString name, text;
        bool found;
    } cases[] = {
        {QStringLiteral("佐藤 花子"), QStringLiteral("佐藤花子"), true},
        {QStringLiteral("佐藤　花子"), QStringLiteral("佐藤花子"), true},  // ideographic space
        {QStringLiteral("佐藤花子"), QStringLiteral("佐藤 花子"), true},   // and the other way round
        {QStringLiteral("佐藤 花子"), QStringLiteral("藤花"), true},
        {QStringLiteral("髙橋 一郎"), QStringLiteral("高橋"), true},
        {QStringLiteral("高橋 一郎"), QStringLiteral("髙橋"), true},
        {QStringLiteral("山﨑 太郎"), QStringLiteral("山崎太郎"), true},
        {QStringLiteral("渡邊 健"), QStringLiteral("渡辺"), true},
        {QStringLiteral("渡邉 健"), QStringLiteral("渡辺"), true},
        {QStringLiteral("渡邊 健"), QStringLiteral("渡邉"), true},  // two variants of one kanji
        {QStringLiteral("𠮷田 葵"), QStringLiteral("吉田"), true},
        {QStringLiteral("ｻﾄｳ ﾊﾅｺ"), QStringLiteral("サトウハナコ"), true},  // folded first
        {QStringLiteral("斎藤 誠"), QStringLiteral("斉藤"), false},         // two names, not variants
        {QStringLiteral("佐藤 花子"), QStringLiteral("佐藤 太郎"), false},
        {QStringLiteral("佐藤 花子"), QStringLiteral(" "), true},  // blanks alone: as they stand
        {QStringLiteral("佐藤花子"), QStringLiteral(" "), false},
        {QStringLiteral("佐藤花子"), QStringLiteral("　　"), false},
        {QStringLiteral("佐藤花子"), QString(), true},                  // the empty text is in every name
        {QStringLiteral("佐藤花子"), QStringLiteral("\u00AD"), false},  // folds to nothing
        {QStringLiteral("100% 天然"), QStringLiteral("%天"), true},     // no wildcards
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.name + u'|' + c.text).toStdString());
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT (?2 = '' OR fold(?2) <> '') AND contains_name(?1, ?2) AS v"),
                              {c.name, c.text}),
                  QStringList{c.found ? "1" : "0"});
        EXPECT_EQ(dao::NameContains(c.name, c.text), c.found);
    }

    // Every pair of these names and texts: whatever contains_folded finds,
    // contains_name finds too, and the C++ rule agrees with SQLite.
    const QStringList names = {QStringLiteral("佐藤 花子"), QStringLiteral("髙橋　一"), QStringLiteral("高橋一"),
                               QStringLiteral("渡邊"),      QStringLiteral("a b"),      QStringLiteral("ＡＢ")};
    const QStringList texts = {QStringLiteral("佐藤"), QStringLiteral("藤 花"),   QStringLiteral("藤花"),
                               QStringLiteral("髙"),   QStringLiteral("高橋 一"), QStringLiteral("辺"),
                               QStringLiteral("ab"),   QStringLiteral(" "),       QStringLiteral("a b")};
    for (const QString &name : names)
        for (const QString &text : texts) {
            SCOPED_TRACE((name + u'|' + text).toStdString());
            const QStringList both = firstColumn(
                db, QStringLiteral("SELECT contains_folded(?1, ?2) || contains_name(?1, ?2) AS v"), {name, text});
            ASSERT_EQ(both.size(), 1);
            if (both[0][0] == u'1') {
                EXPECT_EQ(both[0], QStringLiteral("11"));
            }
            EXPECT_EQ(both[0][1] == u'1', dao::NameContains(name, text));
        }

    // The text is prepared once and kept for every row of the statement.
    for (const QString &a : {QStringLiteral("髙橋"), QStringLiteral("高 橋"), QStringLiteral("橋本")})
        addRow(db, a);
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT count(*) AS v FROM t WHERE contains_name(a, ?1)"),
                          {QStringLiteral("高橋")}),
              QStringList{"2"});
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT contains_name(NULL, 'a') IS NULL AS v")), QStringList{"1"});
}

// Each pair maps a character fold() leaves alone to another such character
// that is no variant itself, once: a pair fold() would change never matches.
TEST(KanjiVariants, EveryPairCanMatch)
{
    QSet<char32_t> variants;
    for (const dao::KanjiVariant &v : dao::KanjiVariants()) {
        const QString variant = QString::fromUcs4(&v.variant, 1), common = QString::fromUcs4(&v.common, 1);
        SCOPED_TRACE((variant + u'→' + common).toStdString());
        EXPECT_EQ(variant.normalized(QString::NormalizationForm_KC).toCaseFolded(), variant);
        EXPECT_EQ(common.normalized(QString::NormalizationForm_KC).toCaseFolded(), common);
        EXPECT_NE(v.variant, v.common);
        EXPECT_FALSE(variants.contains(v.variant));
        variants.insert(v.variant);
    }
    for (const dao::KanjiVariant &v : dao::KanjiVariants()) {
        EXPECT_FALSE(variants.contains(v.common)) << QString::fromUcs4(&v.common, 1).toStdString();
    }
}

// What IsLooseAlready passes without folding, folding and AppendLoose leave
// as it is: every character of the BMP alone, and after a kana, where a
// voicing mark would join it.
TEST(KanjiVariants, WhatPassesAsLooseAlreadyIsItsOwnLooseForm)
{
    int passed = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        for (const QString &text : {QString::fromUcs4(&c, 1), u"か"_qs + QString::fromUcs4(&c, 1)}) {
            const std::string utf8 = text.toStdString();
            if (!dao::IsLooseAlready(utf8))
                continue;
            ++passed;
            std::string loose;
            dao::AppendLoose(text.normalized(QString::NormalizationForm_KC).toCaseFolded().toStdString(), loose);
            ASSERT_EQ(loose, utf8) << std::hex << unsigned(c);
        }
    }
    EXPECT_GT(passed, 2 * 20000) << "kana and kanji pass";
    for (const char *text : {"佐藤花子", "ヤマダハナコ", "東京都渋谷区神宮前1-2-3", "ab-12"})
        EXPECT_TRUE(dao::IsLooseAlready(text)) << text;
    for (const char *text : {"佐藤 花子", "佐藤\u3000花子", "髙橋", "ＡＢ", "ｶﾞ", "AB", "１"})
        EXPECT_FALSE(dao::IsLooseAlready(text)) << text;
}

TEST_F(DaoTest, SortKeysFollowTheLanguageRecordedInTheFile)
{
    // 亜 precedes 一 in Japanese order; radical order (English) puts 一 first.
    const QString sortQuery = QStringLiteral("SELECT a AS v FROM t ORDER BY collation_key(a), rowid");
    const struct {
        const char *file;
        QString locale;
        QStringList order;
    } cases[] = {
        {"ja.mdb", kJapanese, {"亜", "一", "一"}},
        {"en.mdb", kEnglish, {"一", "一", "亜"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QString::fromUtf8(c.file);
        makeSmallTable(path, c.locale);
        dao::Database db = ws().OpenDatabase(path);
        addRow(db, QStringLiteral("一"));
        addRow(db, QStringLiteral("亜"));
        addRow(db, QStringLiteral("一"));
        db.Close();
        db = ws().OpenDatabase(path);
        EXPECT_EQ(firstColumn(db, sortQuery), c.order);
    }

    // A database made by another program records no language: Japanese.
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open("plain.db", &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "CREATE TABLE t(a TEXT); INSERT INTO t VALUES ('一'), ('亜');", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    dao::Database db = ws().OpenDatabase(QStringLiteral("plain.db"));
    EXPECT_EQ(firstColumn(db, sortQuery), (QStringList{"亜", "一"}));
}

TEST_F(DaoTest, ClosingTheDatabaseClosesItsRowSetsAndReleasesTheFile)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    addRow(db, QStringLiteral("1"));
    addRow(db, QStringLiteral("2"));

    dao::Recordset reading = db.OpenRecordset(QStringLiteral("SELECT a FROM t"));  // mid-read: holds a read lock
    dao::Recordset adding = db.OpenRecordset(QStringLiteral("t"));
    adding.AddNew();
    adding.Fields(QStringLiteral("a")) = QStringLiteral("new");
    db.Close();

    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(reading.IsOpen());
    EXPECT_FALSE(adding.IsOpen());
    EXPECT_THROW(reading.MoveNext(), dao::Error);
    EXPECT_THROW(adding.Update(), dao::Error);
    EXPECT_THROW(db.OpenRecordset(QStringLiteral("t")), dao::Error);
    support::ExpectReleased(QStringLiteral("t.mdb"));
    EXPECT_EQ(RawDb(QStringLiteral("t.mdb")).scalar("SELECT count(*) FROM t"), "2");
    EXPECT_NO_THROW(reading.Close());
}

TEST_F(DaoTest, ReleasingHandlesClosesThemAndDropsARowNotStored)
{
    makeSmallTable(QStringLiteral("a.mdb"));
    makeSmallTable(QStringLiteral("b.mdb"));
    {
        dao::Database db = ws().OpenDatabase(QStringLiteral("a.mdb"));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("t"));
        rs.AddNew();
        rs.Fields(QStringLiteral("a")) = QStringLiteral("x");
        rs = db.OpenRecordset(QStringLiteral("t"));  // the old row set goes, its row with it
        rs.AddNew();
        rs.Fields(QStringLiteral("a")) = QStringLiteral("y");
    }
    support::ExpectReleased(QStringLiteral("a.mdb"));
    EXPECT_EQ(RawDb(QStringLiteral("a.mdb")).scalar("SELECT count(*) FROM t"), "0");

    dao::Database db = ws().OpenDatabase(QStringLiteral("a.mdb"));
    dao::Recordset outliving = db.OpenRecordset(QStringLiteral("SELECT a FROM t"));
    db = ws().OpenDatabase(QStringLiteral("b.mdb"));
    support::ExpectReleased(QStringLiteral("a.mdb"));
    EXPECT_FALSE(outliving.IsOpen());
    EXPECT_TRUE(support::HeldOpen(QStringLiteral("b.mdb")));
    dao::Database moved = std::move(db);
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    support::ExpectReleased(QStringLiteral("b.mdb"));
}

TEST_F(DaoTest, ALockHeldElsewhereMakesWritingFailAfterTheBoundedWait)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    ws().SetBusyTimeout(200);
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));

    RawDb other(QStringLiteral("t.mdb"));
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    try {
        addRow(db, QStringLiteral("x"));
        ADD_FAILURE() << "stored a row while the file was locked";
    } catch (const dao::Error &e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY) << e.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));  // it did wait
    EXPECT_THROW(ws().OpenDatabase(QStringLiteral("t.mdb")), dao::Error);
    other.exec("ROLLBACK");

    // A lock given up within the wait is waited for.
    ws().SetBusyTimeout(10000);
    dao::Database patient = ws().OpenDatabase(QStringLiteral("t.mdb"));
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.exec("ROLLBACK");
    });
    EXPECT_NO_THROW(addRow(patient, QStringLiteral("y")));
    release.join();
    patient.Close();
    db.Close();
    EXPECT_EQ(RawDb(QStringLiteral("t.mdb")).scalar("SELECT group_concat(a) FROM t"), "y");
}

TEST_F(DaoTest, ATableRowSetTakesNoLockUntilItReads)
{
    makeSmallTable(QStringLiteral("t.mdb"));
    dao::Database db = ws().OpenDatabase(QStringLiteral("t.mdb"));
    addRow(db, QStringLiteral("1"));
    RawDb other(QStringLiteral("t.mdb"));

    dao::Recordset rs = db.OpenRecordset(QStringLiteral("t"));
    rs.AddNew();
    rs.Fields(QStringLiteral("a")) = QStringLiteral("2");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);  // another writer is not kept out
    other.exec("ROLLBACK");
    rs.Update();
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);  // nor after storing
    other.exec("ROLLBACK");

    EXPECT_FALSE(rs.Eof());  // reading takes the read lock ...
    EXPECT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_BUSY);
    rs.Close();  // ... until the row set closes
    EXPECT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    other.exec("ROLLBACK");
}
