#include "dao/dao.h"
#include "mainwin/main_window.h"
#include "store/orders.h"
#include "store/registration.h"
#include "support/customers.h"
#include "support/files.h"
#include "support/main_window_test.h"
#include "support/qt_printers.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using support::Customer;
using support::NumberedCustomer;
using support::OrderMail;

const QString kStored = u"名簿登録終了しました。"_s;
const QString kDuplicate = u"既に登録済です。"_s;
const QString kFailed = u"抽出できませんでした。"_s;
// A failed registration whose cause is known says it on the next line.
const QString kFailedBusy = kFailed + u"\n名簿ファイルが使用中です。"_s;
const QString kFailedNotAList = kFailed + u"\nmeibo.mdb が名簿のファイルではありません。"_s;
const QString kFailedTooLong = kFailed + u"\n長すぎる値があります。"_s;
const QString kFailedCannotCreate = kFailed + u"\nこのフォルダーに名簿ファイルを作れません。"_s;
const QString kFailedNewer = kFailed + u"\nmeibo.mdb はこの版より新しい Velmiro の名簿です。"_s;
const QString kFailedUnreadable = kFailed + u"\n名簿ファイルを読めません。"_s;
const QString kFailedOldFormat = kFailed + u"\nmeibo.mdb は以前の形式 (Access) のファイルです。"_s;

const CustomerRecord kYamada =
    Customer(u"山田太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s);

QString IntegrityCheck(const QString &path)
{
    return QString::fromStdString(support::RawDb(path).scalar("PRAGMA integrity_check"));
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

class RegistrationTest : public support::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ui_.emplace(*form_);
    }
    void TearDown() override
    {
        store::testing::beforeRegistrationStep = nullptr;
        ui_.reset();
        MainWindowFixture::TearDown();  // the busy timeout goes back to its default there
    }
    // Pastes the mail of c and gives the status line afterwards.
    QString Paste(const CustomerRecord &c, const QString &before = {})
    {
        ui_->pasteBox->SetText(before + OrderMail(c));
        // Whatever the outcome, nothing of ours holds the file afterwards.
        if (QFile::exists(File())) {
            EXPECT_FALSE(support::HeldOpen(File()));
            EXPECT_TRUE(support::CanLockExclusively(File()));
        }
        EXPECT_FALSE(QFile::exists(File() + u"-journal"_s));
        return ui_->statusLabel->text();
    }
    std::vector<CustomerRecord> Rows() { return support::StoredCustomers(File()); }

    std::optional<support::MainWindowControls> ui_;
};

TEST_F(RegistrationTest, FirstRegistrationCreatesFileWithOneRow)
{
    ASSERT_FALSE(QFile::exists(File()));
    EXPECT_EQ(Paste(kYamada), kStored);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui_->valueBoxes[i]->text(), kYamada[i]);
}

TEST_F(RegistrationTest, DuplicateIsNameAddressAndTelephone)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    CustomerRecord otherPostal = kYamada;
    otherPostal[CustomerRecord::PostalCode] = u"999-9999"_s;
    CustomerRecord otherPrefecture = kYamada;
    otherPrefecture[CustomerRecord::Prefecture] = u"大阪府"_s;
    CustomerRecord otherAddress = kYamada;
    otherAddress[CustomerRecord::Address] = u"千代田区千代田1-2"_s;
    CustomerRecord otherWidth = kYamada;
    otherWidth[CustomerRecord::Telephone] = u"０３-1234-5678"_s;  // full-width digits differ

    EXPECT_EQ(Paste(kYamada), kDuplicate);
    EXPECT_EQ(Paste(otherPostal), kDuplicate);
    // Stored as cut, a code that contradicts the address is said on the second line.
    EXPECT_EQ(Paste(otherPrefecture), kDuplicate + u"\n郵便番号 100-0001 は東京都千代田区の番号です。"_s);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});  // the stored row keeps its values
    EXPECT_EQ(Paste(otherAddress), kStored);
    EXPECT_EQ(Paste(otherWidth), kStored);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{kYamada, otherAddress, otherWidth}));
}

TEST_F(RegistrationTest, ValuesAreStoredAndComparedLiterally)
{
    const CustomerRecord tricky =
        Customer(u"O'Brien \"Bob\"'; DROP TABLE meibo;--"_s, u"%_"_s, u"\\%"_s, u"100% _off_ ' OR '1'='1"_s, u"*?[]"_s);
    CustomerRecord wildcard = tricky;
    wildcard[CustomerRecord::Name] = u"O'Brien %"_s;  // would match as a pattern
    CustomerRecord empty = kYamada;
    empty[CustomerRecord::PostalCode] = QString();  // CR right after the key
    empty[CustomerRecord::Telephone] = QString();
    EXPECT_EQ(Paste(tricky), kStored);
    EXPECT_EQ(Paste(wildcard), kStored);
    EXPECT_EQ(Paste(tricky), kDuplicate);
    EXPECT_EQ(Paste(empty), kStored);
    EXPECT_EQ(Paste(empty), kDuplicate);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{tricky, wildcard, empty}));
}

TEST_F(RegistrationTest, RefusedOrUnreadableFileStoresNothingAndKeepsFile)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    // A value longer than its column (40 characters for the name).
    CustomerRecord tooLong = kYamada;
    tooLong[CustomerRecord::Name] = QString(41, u'長');
    const QByteArray before = support::ReadBytes(File());
    EXPECT_EQ(Paste(tooLong), kFailedTooLong);
    EXPECT_EQ(ui_->valueBoxes[0]->text(), tooLong[0]);  // the window shows what it cut
    EXPECT_EQ(support::ReadBytes(File()), before);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});

    // A text file, and a database without the table.
    struct Case {
        const char *name;
        QByteArray content;
    };
    QByteArray noTable;
    {
        sqlite3 *db = nullptr;
        const QString path = dir_.filePath(u"other.db"_s);
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE kunden(name TEXT); INSERT INTO kunden VALUES('x');", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        noTable = support::ReadBytes(path);
    }
    for (const Case &c : {Case{"text file", "申込者名,住所\n山田,東京\n"_ba}, Case{"no table", noTable}}) {
        QFile::remove(File());
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_EQ(Paste(kYamada), kFailedNotAList) << c.name;
        EXPECT_EQ(support::ReadBytes(File()), c.content) << c.name;
        const QStringList left = QDir(dir_.path()).entryList(QDir::Files);
        EXPECT_EQ(left.size(), 2) << c.name << ": " << left.join(u' ').toStdString();  // + other.db
    }

    // A customer list whose index needs a collation this program lacks.
    QFile::remove(File());
    ASSERT_EQ(Paste(kYamada), kStored);
    support::AddIndexOfAnUnknownCollation(File());
    const QByteArray foreign = support::ReadBytes(File());
    EXPECT_EQ(Paste(Customer(u"鈴木"_s, u""_s, u""_s, u"北区1"_s, u"06"_s)), kFailedUnreadable);
    EXPECT_EQ(support::ReadBytes(File()), foreign);
}

TEST_F(RegistrationTest, AnAccessMeiboIsToldApartAndLeftAsItIs)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb"), File()));
    const QByteArray before = support::ReadBytes(File());
    EXPECT_EQ(Paste(kYamada), kFailedOldFormat);
    EXPECT_EQ(support::ReadBytes(File()), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(RegistrationTest, NoFileWhereNoneCanBeCreated)
{
    // A current directory that has been removed: no file can appear in it, even for root.
    const QString gone = dir_.filePath(u"gone"_s);
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    EXPECT_EQ(Paste(kYamada), kFailedCannotCreate);
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));

    if (!IsRoot()) {  // root writes into read-only directories
        const QString locked = dir_.filePath(u"locked"_s);
        ASSERT_TRUE(QDir().mkdir(locked));
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir::setCurrent(locked));
        EXPECT_EQ(Paste(kYamada), kFailedCannotCreate);
        EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QDir::setCurrent(dir_.path());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(RegistrationTest, FileIsResolvedInCurrentDirectoryOfEachCall)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    const QString second = dir_.filePath(u"second"_s);
    ASSERT_TRUE(QDir().mkdir(second));
    ASSERT_TRUE(QDir::setCurrent(second));
    ui_->pasteBox->SetText(OrderMail(kYamada));
    EXPECT_EQ(ui_->statusLabel->text(), kStored);  // a new list in the new directory
    EXPECT_TRUE(QFile::exists(second + u"/meibo.mdb"_s));
    QDir::setCurrent(dir_.path());
}

// The sqlite3 program on meibo.mdb: its standard output, or a failure.
QString Sqlite3(const QString &file, const QString &sql)
{
    QProcess cli;
    cli.start(u"sqlite3"_s, {file, sql});
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed: " << cli.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(cli.readAllStandardOutput());
}

TEST_F(RegistrationTest, AFileMadeWithoutTheDuplicateIndexGetsItWithTheUpgrade)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    const QString hasIndex = u"SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'meibo_duplicate';"_s;
    ASSERT_EQ(Sqlite3(File(), hasIndex), u"1\n"_s);
    // A file as it was made before the index: no mark, no tables beside meibo.
    ASSERT_EQ(Sqlite3(File(), u"DROP INDEX meibo_duplicate; DROP TABLE customer_facts; DROP TABLE orders; "
                              u"DROP TABLE review; DROP TABLE merges; DROP TABLE distinct_people; "
                              u"PRAGMA application_id = 0; VACUUM;"_s),
              QString());
    ASSERT_EQ(Sqlite3(File(), hasIndex), u"0\n"_s);

    // Finding a duplicate upgrades the file first, the index with it; the
    // customers stay as they were.
    EXPECT_EQ(Paste(kYamada), kDuplicate);
    EXPECT_EQ(Sqlite3(File(), hasIndex), u"1\n"_s);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});

    // A refused customer undoes its whole write.
    const QByteArray before = support::ReadBytes(File());
    CustomerRecord tooLong = kYamada;
    tooLong[CustomerRecord::Name] = QString(41, u'長');
    EXPECT_EQ(Paste(tooLong), kFailedTooLong);
    EXPECT_EQ(support::ReadBytes(File()), before);

    const CustomerRecord suzuki =
        Customer(u"鈴木花子"_s, u"530-0001"_s, u"大阪府"_s, u"北区梅田1-1"_s, u"06-1111-2222"_s);
    EXPECT_EQ(Paste(suzuki), kStored);

    // The file stays an ordinary one: another program stores and lists rows,
    // and what it stored counts as registered.
    const CustomerRecord sato =
        Customer(u"佐藤一郎"_s, u"060-0001"_s, u"北海道"_s, u"中央区北一条1"_s, u"011-222-3333"_s);
    EXPECT_EQ(
        Sqlite3(File(),
                u"INSERT INTO meibo VALUES ('佐藤一郎', '060-0001', '北海道', '中央区北一条1', '011-222-3333');"_s),
        QString());
    EXPECT_EQ(Sqlite3(File(), u"SELECT 申込者名, 電話番号 FROM meibo ORDER BY rowid;"_s),
              u"山田太郎|03-1234-5678\n鈴木花子|06-1111-2222\n佐藤一郎|011-222-3333\n"_s);
    EXPECT_EQ(Paste(sato), kDuplicate);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{kYamada, suzuki, sato}));
    EXPECT_EQ(IntegrityCheck(File()), u"ok"_s);
}

// A failure in any step runs the handler; with the file present it fails at the
// creation, and only a failure after the row was stored keeps the row.
TEST_F(RegistrationTest, FailureInAnyStepWithFilePresent)
{
    CustomerRecord fresh = kYamada;
    for (int step = store::kTakeWorkspace; step <= store::kRecordOrder; ++step) {
        if (step == store::kBeginBatch || step == store::kCommitBatch)
            continue;  // a batch's
        SCOPED_TRACE(step);
        QDir(dir_.path()).remove(u"meibo.mdb"_s);
        ASSERT_EQ(Paste(kYamada), kStored);
        const bool duplicatePath = step >= store::kCloseDuplicateQuery;
        fresh[CustomerRecord::Name] = QStringLiteral("新規%1").arg(step);
        int entered = 0;
        store::testing::beforeRegistrationStep = [&](int n) {
            if (n == step && entered++ == 0)
                throw std::runtime_error("injected");
        };
        const QByteArray before = support::ReadBytes(File());
        // The order step of a stored customer runs for a mail not taken before.
        const QString newMail = step == store::kRecordOrder ? u"別のご注文\r\n"_s : QString();
        EXPECT_EQ(Paste(duplicatePath ? kYamada : fresh, newMail), kFailed);
        store::testing::beforeRegistrationStep = nullptr;
        const std::size_t rows = Rows().size();
        if (step == store::kCloseTable || step == store::kCloseDatabase || step == store::kReportStored)
            EXPECT_EQ(rows, 2u);  // stored before the failure
        else {
            EXPECT_EQ(rows, 1u);
            EXPECT_EQ(support::ReadBytes(File()), before);
        }
    }
    // A new customer whose order cannot be recorded is not stored either.
    fresh[CustomerRecord::Name] = u"注文で失敗"_s;
    store::testing::beforeRegistrationStep = [](int n) {
        if (n == store::kRecordOrder)
            throw std::runtime_error("injected");
    };
    const QByteArray before = support::ReadBytes(File());
    EXPECT_EQ(Paste(fresh), kFailed);
    store::testing::beforeRegistrationStep = nullptr;
    EXPECT_EQ(support::ReadBytes(File()), before);
}

// Every pasted mail is an order of its customer, stored now or before; the
// same mail twice is one. A mail pasted with its header brings its
// Message-ID and subject, and the customer's row never changes for an order.
TEST_F(RegistrationTest, EachPastedMailIsOneOrderOfItsCustomer)
{
    const auto orders = [this] {
        return Sqlite3(File(), u"SELECT customer, mail_key, coalesce(message_id, '-'), coalesce(subject, '-'), "
                               u"source, shipped IS NULL FROM orders ORDER BY id;"_s);
    };
    EXPECT_EQ(Paste(kYamada), kStored);
    EXPECT_EQ(Paste(kYamada), kDuplicate);  // the same mail again
    EXPECT_EQ(Paste(kYamada, u"2通目のご注文です。\r\n"_s), kDuplicate);
    const QString header = u"Message-ID: <order-7@shop.example.jp>\r\nSubject: =?UTF-8?B?44GU5rOo5paH?=\r\n\r\n"_s;
    EXPECT_EQ(Paste(kYamada, header), kDuplicate);
    EXPECT_EQ(Paste(kYamada, header + u"表示を変えて貼り直し\r\n"_s), kDuplicate);  // the same Message-ID
    const QString key1 = store::MailKey({}, OrderMail(kYamada));
    const QString key2 = store::MailKey({}, u"2通目のご注文です。\r\n"_s + OrderMail(kYamada));
    EXPECT_EQ(orders(), u"1|%1|-|-|1|1\n1|%2|-|-|1|1\n1|<order-7@shop.example.jp>|<order-7@shop.example.jp>|ご注文|1|1\n"_s
                            .arg(key1, key2));
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});
}

// The handler is the same for every step: with no file yet, a failure of any
// step before the database is opened makes the file, and the step runs again.
TEST_F(RegistrationTest, FailedStepRunsAgainAfterCreation)
{
    std::vector<int> ran;
    store::testing::beforeRegistrationStep = [&](int n) {
        ran.push_back(n);
        if (n == 1 && ran.size() == 1)
            throw std::runtime_error("injected");
    };
    EXPECT_EQ(Paste(kYamada), kStored);
    // 1 fails, 1 again, then 2 opens the new file.
    EXPECT_EQ((std::vector<int>(ran.begin(), ran.begin() + 3)), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kYamada});

    // Without an injection the first call fails at step 2 and runs it again.
    QDir(dir_.path()).remove(u"meibo.mdb"_s);
    ran.clear();
    store::testing::beforeRegistrationStep = [&](int n) { ran.push_back(n); };
    EXPECT_EQ(Paste(kYamada), kStored);
    EXPECT_EQ((std::vector<int>(ran.begin(), ran.begin() + 4)), (std::vector<int>{1, 2, 2, 3}));
}

// The value boxes show what the file gives back: half a surrogate pair cannot
// be stored, so the box shows U+FFFD in its place; a leading U+FEFF is kept.
TEST_F(RegistrationTest, ValueBoxesShowWhatIsStored)
{
    const QString high(QChar(0xD842)), low(QChar(0xDFB7));  // the two halves of U+20BB7
    struct Case {
        QString pasted, shown;
    } cases[] = {
        {u"山田"_s + high + u"太郎"_s, u"山田\uFFFD太郎"_s},
        {u"山田"_s + low + u"太郎"_s, u"山田\uFFFD太郎"_s},
        {low + high, u"\uFFFD\uFFFD"_s},
        {u"吉"_s + high + low + u"田"_s, u"吉"_s + high + low + u"田"_s},  // a whole pair is one character
        {u"\uFEFF山田"_s, u"\uFEFF山田"_s},
        {u"\uFEFF\uFEFF"_s, u"\uFEFF\uFEFF"_s},
    };
    std::vector<CustomerRecord> stored;
    for (const Case &c : cases) {
        CustomerRecord pasted = kYamada, shown = kYamada;
        pasted[CustomerRecord::Name] = c.pasted;
        shown[CustomerRecord::Name] = c.shown;
        pasted[CustomerRecord::Address] = shown[CustomerRecord::Address] = c.pasted;
        const QString status = Paste(pasted).section(u'\n', 0, 0);  // the second line is the postal code's
        EXPECT_EQ(ui_->valueBoxes[CustomerRecord::Name]->text(), c.shown);
        EXPECT_EQ(ui_->valueBoxes[CustomerRecord::Address]->text(), c.shown);
        shown[CustomerRecord::Address] = c.shown;
        if (status == kStored)
            stored.push_back(shown);
    }
    // The two lone halves of case 1 and 2 are the same stored customer.
    EXPECT_EQ(stored.size(), std::size(cases) - 1);
    EXPECT_EQ(Rows(), stored);
    CustomerRecord question = kYamada;
    question[CustomerRecord::Name] = question[CustomerRecord::Address] = u"山田?太郎"_s;
    EXPECT_EQ(Paste(question).section(u'\n', 0, 0), kStored);  // not a duplicate of the replaced half
}

TEST_F(RegistrationTest, HugePasteShowsBusyPointerWhileCutAndStored)
{
    std::vector<toolkit::Pointer> during;
    store::testing::beforeRegistrationStep = [&](int) { during.push_back(toolkit::MousePointer()); };
    Paste(kYamada);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front(), toolkit::Pointer::Default);  // an ordinary mail: no busy pointer

    during.clear();
    CustomerRecord other = kYamada;
    other[CustomerRecord::Name] = u"大量貼付"_s;
    // Over 10 MB before the mail: earlier mails quoted, say.
    EXPECT_EQ(Paste(other, QString(6 * 1024 * 1024, u'x')), kStored);
    ASSERT_FALSE(during.empty());
    for (toolkit::Pointer p : during)
        EXPECT_EQ(p, toolkit::Pointer::Busy);
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    EXPECT_EQ(Rows().back(), other);

    // Pasted from the clipboard, most of the time goes into the box taking the
    // text in, before the cut: the busy pointer is there from the start.
    during.clear();
    std::vector<toolkit::Pointer> takingIn;
    const QMetaObject::Connection watch = QObject::connect(ui_->pasteBox->document(), &QTextDocument::contentsChange,
                                                           [&] { takingIn.push_back(toolkit::MousePointer()); });
    other[CustomerRecord::Name] = u"大量貼付二"_s;
    QApplication::clipboard()->setText(QString(6 * 1024 * 1024, u'y') + OrderMail(other));
    ui_->pasteBox->paste();
    QObject::disconnect(watch);
    EXPECT_EQ(ui_->statusLabel->text(), kStored);
    ASSERT_FALSE(takingIn.empty());
    for (toolkit::Pointer p : takingIn)
        EXPECT_EQ(p, toolkit::Pointer::Busy);
    for (toolkit::Pointer p : during)
        EXPECT_EQ(p, toolkit::Pointer::Busy);
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    EXPECT_EQ(Rows().back(), other);
}

// A paste of 12 MB goes into the box by slices, the window's events running
// between them (a timer fires, the box repaints) while other input to the
// window waits; it is read and stored once, at the end. Escape stops it: the
// box holds what it held before, and nothing is stored.
TEST_F(RegistrationTest, AVeryLargePasteLetsTheWindowRunAndEscapeStopsIt)
{
    toolkit::MultiLineTextBox *box = ui_->pasteBox;
    CustomerRecord huge = kYamada;
    huge[CustomerRecord::Name] = u"大量貼付三"_s;
    const QString line = u"> 前のメールの引用です。ご注文ありがとうございました。"_s;
    const QString quoted = (line + u'\n').repeated(250000);  // 12 MB
    ASSERT_GT(quoted.size(), toolkit::MultiLineTextBox::kLargePaste);
    int registrations = 0, slices = 0, ticks = 0;
    store::testing::beforeRegistrationStep = [&](int n) { registrations += n == 1; };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(0);
    const QMetaObject::Connection counting =
        QObject::connect(box->document(), &QTextDocument::contentsChange, [&] {
            ++slices;
            QTest::mouseClick(box->viewport(), Qt::LeftButton);  // would empty the box: waits
        });
    QApplication::clipboard()->setText(quoted + OrderMail(huge));
    box->paste();
    QObject::disconnect(counting);
    EXPECT_GE(slices, quoted.size() / toolkit::MultiLineTextBox::kSlice);
    EXPECT_GE(ticks, slices - 1);  // the events ran between the slices
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(ui_->statusLabel->text(), kStored);
    EXPECT_EQ(Rows().back(), huge);
    EXPECT_TRUE(box->Text() == (line + u"\r\n"_s).repeated(250000) + OrderMail(huge));

    // Stopped part-way: the box is as before the paste and nothing is stored.
    box->SetText(u"前の本文"_s);
    box->moveCursor(QTextCursor::End);
    const std::vector<CustomerRecord> before = Rows();
    huge[CustomerRecord::Name] = u"中止される人"_s;
    registrations = slices = 0;
    const QMetaObject::Connection stopping =
        QObject::connect(box->document(), &QTextDocument::contentsChange, [&] {
            if (++slices == 5)
                QTest::keyClick(box, Qt::Key_Escape);
        });
    QApplication::clipboard()->setText(quoted + OrderMail(huge));
    box->paste();
    QObject::disconnect(stopping);
    EXPECT_LT(slices, 10);
    EXPECT_EQ(box->Text(), u"前の本文"_s);
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(ui_->statusLabel->text(), u"貼り付けを中止しました。"_s);
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
}

// A text offered only as text/plain;charset=utf-8, as some desktops offer a
// copied text (QMimeData::hasText() looks for text/plain), goes in by slices
// too, and its customer is stored once.
TEST_F(RegistrationTest, AVeryLargePasteOfAUtf8OnlyTextGoesInBySlices)
{
    CustomerRecord huge = kYamada;
    huge[CustomerRecord::Name] = u"大量貼付四"_s;
    const QString quoted = u"> 前のメールの引用です。\n"_s.repeated(500000);  // 13 MB
    ASSERT_GT(quoted.size(), toolkit::MultiLineTextBox::kLargePaste);
    int slices = 0;
    const QMetaObject::Connection counting =
        QObject::connect(ui_->pasteBox->document(), &QTextDocument::contentsChange, [&] { ++slices; });
    auto *mime = new QMimeData;
    mime->setData(u"text/plain;charset=utf-8"_s, (quoted + OrderMail(huge)).toUtf8());
    QApplication::clipboard()->setMimeData(mime);
    ui_->pasteBox->paste();
    QObject::disconnect(counting);
    EXPECT_GE(slices, quoted.size() / toolkit::MultiLineTextBox::kSlice);
    EXPECT_EQ(ui_->statusLabel->text(), kStored);
    EXPECT_EQ(Rows().back(), huge);
}

// Reads a worker's report lines: outcome per customer index.
std::map<int, QString> Outcomes(const QByteArray &out)
{
    std::map<int, QString> outcomes;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            outcomes[parts[1].toInt()] = QString::fromLatin1(parts[0]);
    }
    return outcomes;
}

void ExpectRowsAreWholeCustomers(const std::vector<CustomerRecord> &rows, const QString &prefix)
{
    for (const CustomerRecord &r : rows) {
        const QString name = r[CustomerRecord::Name];
        ASSERT_TRUE(name.startsWith(prefix + u"顧客"_s)) << name.toStdString();
        const int i = name.mid(prefix.size() + 2).toInt();
        EXPECT_EQ(r, NumberedCustomer(prefix, i)) << "partial or wrong row " << name.toStdString();
    }
}

TEST_F(RegistrationTest, KilledWorkerLosesNoStoredRow)
{
    const quint32 seed =
        qEnvironmentVariableIsSet("VELMIRO_KILL_SEED") ? qEnvironmentVariableIntValue("VELMIRO_KILL_SEED") : 20261220u;
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "VELMIRO_KILL_SEED=" << seed);
    std::set<int> reported;
    for (int round = 0; round < 8; ++round) {
        QProcess worker;
        worker.setWorkingDirectory(dir_.path());
        worker.start(QStringLiteral(REGISTRATION_WORKER), {u"K"_s, u"400"_s});
        ASSERT_TRUE(worker.waitForStarted());
        QThread::msleep(random.bounded(20, 400));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished();
        for (const auto &[i, outcome] : Outcomes(worker.readAllStandardOutput()))
            if (outcome == u"stored"_s)
                reported.insert(i);
        if (!QFile::exists(File()))
            continue;  // killed before the first row
        ASSERT_EQ(IntegrityCheck(File()), u"ok"_s) << "round " << round;
        const std::vector<CustomerRecord> rows = Rows();
        ExpectRowsAreWholeCustomers(rows, u"K"_s);
        std::set<int> present;
        for (const CustomerRecord &r : rows)
            present.insert(r[CustomerRecord::Name].mid(3).toInt());
        for (int i : reported)
            EXPECT_TRUE(present.count(i)) << "customer " << i << " was reported stored but is gone";
        EXPECT_EQ(present.size(), rows.size()) << "a customer stored twice";
    }
}

// Batches killed at any moment: each is in the file whole or not at all, and
// every customer reported stored is there.
TEST_F(RegistrationTest, KilledBatchesAreWholeOrAbsent)
{
    const quint32 seed =
        qEnvironmentVariableIsSet("VELMIRO_KILL_SEED") ? qEnvironmentVariableIntValue("VELMIRO_KILL_SEED") : 20261221u;
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "VELMIRO_KILL_SEED=" << seed);
    for (int round = 0; round < 8; ++round) {
        const QString prefix = QStringLiteral("W%1").arg(round);  // new customers every round
        QProcess worker;
        worker.setWorkingDirectory(dir_.path());
        worker.start(QStringLiteral(REGISTRATION_WORKER),
                     {u"--batch"_s, prefix, QString::number(8 * store::kBatchSize)});
        ASSERT_TRUE(worker.waitForStarted());
        QThread::msleep(random.bounded(20, 400));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished();
        std::set<int> reported;
        for (const auto &[i, outcome] : Outcomes(worker.readAllStandardOutput()))
            if (outcome == u"stored"_s)
                reported.insert(i);
        if (!QFile::exists(File()))
            continue;  // killed before the first batch made the file
        ASSERT_EQ(IntegrityCheck(File()), u"ok"_s) << "round " << round;
        std::set<int> present;
        for (const CustomerRecord &r : Rows()) {
            if (!r[CustomerRecord::Name].startsWith(prefix + u"顧客"_s))
                continue;
            const int i = r[CustomerRecord::Name].mid(prefix.size() + 2).toInt();
            EXPECT_EQ(r, NumberedCustomer(prefix, i)) << "partial or wrong row";
            present.insert(i);
        }
        for (int i : reported)
            EXPECT_TRUE(present.count(i)) << "customer " << i << " was reported stored but is gone";
        // Whole batches: customers 0 to n-1 for a multiple n of the batch's size.
        EXPECT_EQ(present.size() % store::kBatchSize, 0u) << "round " << round << ": " << present.size();
        EXPECT_TRUE(present.empty() || *present.rbegin() == int(present.size()) - 1) << "round " << round;
    }
}

TEST_F(RegistrationTest, TwoProcessesRegisteringAtOnce)
{
    for (int round = 0; round < 3; ++round) {
        QDir(dir_.path()).remove(u"meibo.mdb"_s);
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->setWorkingDirectory(dir_.path());
        a.start(QStringLiteral(REGISTRATION_WORKER), {u"A"_s, u"60"_s});
        b.start(QStringLiteral(REGISTRATION_WORKER), {u"B"_s, u"60"_s});
        ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
        ASSERT_EQ(a.exitCode(), 0);
        ASSERT_EQ(b.exitCode(), 0);
        std::set<QString> stored;
        int failed = 0;
        for (auto [p, prefix] : {std::pair{&a, u"A"_s}, std::pair{&b, u"B"_s}}) {
            const auto outcomes = Outcomes(p->readAllStandardOutput());
            EXPECT_EQ(outcomes.size(), 60u);
            for (const auto &[i, outcome] : outcomes) {
                EXPECT_NE(outcome, u"duplicate"_s);
                if (outcome == u"stored"_s)
                    stored.insert(NumberedCustomer(prefix, i)[CustomerRecord::Name]);
                else
                    ++failed;
            }
        }
        ASSERT_EQ(IntegrityCheck(File()), u"ok"_s);
        std::set<QString> present;
        for (const CustomerRecord &r : Rows())
            present.insert(r[CustomerRecord::Name]);
        EXPECT_EQ(present, stored) << "round " << round << ", failed " << failed;
    }
}

// Another program holds the file, for reading or for writing: the paste says
// so, stores nothing and leaves the file alone (never made anew), and once
// the file is free again the same paste is stored.
TEST_F(RegistrationTest, BusyFileIsReportedAndLeftAlone)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    int n = 0;
    for (const char *lock : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
        SCOPED_TRACE(lock);
        CustomerRecord next = kYamada;
        next[CustomerRecord::Name] = QStringLiteral("待つ人%1").arg(++n);
        const std::vector<CustomerRecord> rows = Rows();
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(File().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, lock, nullptr, nullptr, nullptr), SQLITE_OK);
        const QByteArray before = support::ReadBytes(File());
        ui_->pasteBox->SetText(OrderMail(next));
        EXPECT_EQ(ui_->statusLabel->text(), kFailedBusy);
        EXPECT_EQ(support::ReadBytes(File()), before);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"meibo.mdb"_s});
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Paste(next), kStored);
        EXPECT_EQ(Rows().back(), next);
    }
}

// A file made elsewhere may carry triggers: none runs here, so a trigger that
// deletes the other rows on every insert deletes nothing. The file itself is
// left as it was, for the sqlite3 program and others.
TEST_F(RegistrationTest, TriggersOfAFileFromElsewhereDoNotRun)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    ASSERT_EQ(Sqlite3(File(), u"CREATE TRIGGER wipe AFTER INSERT ON meibo "
                              u"BEGIN DELETE FROM meibo WHERE rowid <> new.rowid; END;"_s),
              QString());
    const CustomerRecord suzuki =
        Customer(u"鈴木花子"_s, u"530-0001"_s, u"大阪府"_s, u"北区梅田1-1"_s, u"06-1111-2222"_s);
    EXPECT_EQ(Paste(suzuki), kStored);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{kYamada, suzuki}));
    EXPECT_EQ(Sqlite3(File(), u"PRAGMA integrity_check; SELECT name FROM sqlite_schema WHERE type = 'trigger';"_s),
              u"ok\nwipe\n"_s);
    // There the trigger still runs, as its maker meant.
    EXPECT_EQ(Sqlite3(File(), u"INSERT INTO meibo VALUES ('x', '', '', '', ''); SELECT count(*) FROM meibo;"_s),
              u"1\n"_s);
}

// Two programs paste their first mail into a directory without meibo.mdb at
// the same moment: the one whose creation finds the other's file opens that
// file, and both customers are stored, every round.
TEST_F(RegistrationTest, TwoFirstPastesAtOnceAreBothStored)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDir(dir_.path()).remove(u"meibo.mdb"_s) || round == 0);
        // Late enough for both to have started and built their windows.
        const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
        QProcess a, b;
        for (auto [p, prefix] : {std::pair{&a, u"A"_s}, std::pair{&b, u"B"_s}}) {
            p->setWorkingDirectory(dir_.path());
            p->start(QStringLiteral(REGISTRATION_WORKER), {prefix, u"1"_s, start});
        }
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        EXPECT_EQ(Outcomes(a.readAllStandardOutput()), (std::map<int, QString>{{0, u"stored"_s}}))
            << a.readAllStandardError().toStdString();
        EXPECT_EQ(Outcomes(b.readAllStandardOutput()), (std::map<int, QString>{{0, u"stored"_s}}))
            << b.readAllStandardError().toStdString();
        ASSERT_EQ(IntegrityCheck(File()), u"ok"_s);
        std::set<QString> names;
        for (const CustomerRecord &r : Rows())
            names.insert(r[CustomerRecord::Name]);
        EXPECT_EQ(names, (std::set<QString>{support::NumberedCustomer(u"A"_s, 0)[0],
                                            support::NumberedCustomer(u"B"_s, 0)[0]}));
    }
}

// Two programs paste the same new customer at the same moment, customer
// after customer: each is stored once, and the other program says it is
// stored already (its duplicate query waits for the first one's write). On a
// loaded machine a paste may wait past the two seconds and say the file is
// in use; it stores nothing then, and such rounds must stay the exception.
TEST_F(RegistrationTest, TheSameCustomerPastedAtOnceInTwoProgramsIsStoredOnce)
{
    ASSERT_EQ(Paste(kYamada), kStored);
    constexpr int kRounds = 200;
    const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->setWorkingDirectory(dir_.path());
        p->start(QStringLiteral(REGISTRATION_WORKER), {u"R"_s, QString::number(kRounds), start, u"15"_s});
    }
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    const auto fromA = Outcomes(a.readAllStandardOutput()), fromB = Outcomes(b.readAllStandardOutput());
    ASSERT_EQ(fromA.size(), std::size_t(kRounds));
    ASSERT_EQ(fromB.size(), std::size_t(kRounds));
    int twice = 0, contested = 0;
    std::set<QString> storedNames;
    for (int i = 0; i < kRounds; ++i) {
        const std::multiset<QString> both = {fromA.at(i), fromB.at(i)};
        twice += both.count(u"stored"_s) == 2;
        EXPECT_EQ(both.count(u"failed"_s), 0u) << "customer " << i;
        if (both.count(u"busy"_s) == 0) {
            ++contested;
            EXPECT_EQ(both, (std::multiset<QString>{u"stored"_s, u"duplicate"_s})) << "customer " << i;
        }
        if (both.count(u"stored"_s) || both.count(u"duplicate"_s))
            storedNames.insert(NumberedCustomer(u"R"_s, i)[CustomerRecord::Name]);
    }
    EXPECT_EQ(twice, 0) << "customers stored by both programs";
    EXPECT_GE(contested, kRounds * 9 / 10);
    ASSERT_EQ(IntegrityCheck(File()), u"ok"_s);
    std::map<QString, int> times;
    for (const CustomerRecord &r : Rows())
        ++times[r[CustomerRecord::Name]];
    times.erase(kYamada[CustomerRecord::Name]);
    for (const auto &[name, n] : times) {
        EXPECT_EQ(n, 1) << name.toStdString();
        EXPECT_TRUE(storedNames.count(name)) << name.toStdString() << " stored, though no program said so";
    }
    EXPECT_EQ(times.size(), storedNames.size());
}

// Each failure text, its reason included, fits the three lines of the status
// label as it is laid out.
TEST_F(RegistrationTest, FailureTextsFitTheStatusLabel)
{
    QLabel *status = ui_->statusLabel;
    for (const QString &text : {kFailed, kFailedBusy, kFailedNotAList, kFailedTooLong, kFailedCannotCreate,
                                kFailedOldFormat, kFailedNewer}) {
        status->setText(text);
        EXPECT_LE(status->heightForWidth(status->width()), status->height()) << text.toStdString();
    }
}

}  // namespace
