// Correcting, removing, copying and exporting customers through the real list
// window on a real meibo.mdb. Dialogs are answered through the list's dialog
// hook, in the order they come.
#include "export/export_formats.h"
#include "list_fixture.h"
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "support/typing.h"
#include "support/windows.h"
#include "support/xlsx_reader.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using listwin_test::Customer;
using listwin_test::PressIn;
using listwin_test::RawSql;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

const CustomerRecord kAoi =
    Customer(u"青木　葵"_s, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前9-9"_s, u"03-0000-0001"_s);
const CustomerRecord kKai =
    Customer(u"加藤　海"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田9-9"_s, u"06-0000-0002"_s);
const CustomerRecord kSora =
    Customer(u"佐野　空"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田9-9"_s, u"03-0000-0003"_s);
const CustomerRecord kTaku =
    Customer(u"田中　拓"_s, u"600-8000"_s, u"京都府"_s, u"京都市下京区9-9"_s, u"075-000-0004"_s);
const CustomerRecord kNao =
    Customer(u"中村　直"_s, u"460-0001"_s, u"愛知県"_s, u"名古屋市中区9-9"_s, u"052-000-0005"_s);

// Every stored row, in registration order, read as another program would.
std::vector<CustomerRecord> StoredRows()
{
    return support::StoredCustomers(store::kFileName);
}

using listwin_test::Answer;

// Fills the correction dialog's boxes with c and presses OK.
Answer CorrectTo(const CustomerRecord &c)
{
    return [c](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"CustomerDialog"_s);
        for (int i = 0; i < 5; ++i)
            d.findChild<QLineEdit *>(u"Value%1"_s.arg(i))->setText(c[std::size_t(i)]);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        return d.result();
    };
}

class ListActionsTest : public listwin_test::DialogAnswersTest {
protected:
    void SetUp() override
    {
        DialogAnswersTest::SetUp();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    }
    ListWindow &Open()
    {
        Show();
        QApplication::setActiveWindow(form_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        Ui(*form_).customerList->setFocus();
        return *form_;
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < support::LineCount(Ui(*form_).customerList); ++i)
            lines << support::LineText(Ui(*form_).customerList, i);
        return lines;
    }
    // The list orders by the name's collation, not by the order stored.
    int RowOf(const CustomerRecord &c) const { return int(Lines().indexOf(ListWindow::ListLine(c))); }
    void Select(std::initializer_list<CustomerRecord> customers)
    {
        Ui(*form_).customerList->clearSelection();
        for (const CustomerRecord &c : customers) {
            ASSERT_GE(RowOf(c), 0) << c[CustomerRecord::Name].toStdString();
            support::SelectLine(Ui(*form_).customerList, RowOf(c));
        }
    }
    QAction *Action(const char *name) const
    {
        return Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(QLatin1String(name));
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (const toolkit::MessageBoxRequest &r : boxes_)
            texts << r.text;
        return texts;
    }

    QTemporaryDir config_;
};

// Enter, a double-click and the menu's entry all open the dialog; OK stores
// the change, the list searches again and the corrected line stays selected
// and in view, even where its new name moves it.
TEST_F(ListActionsTest, CorrectStoresAndKeepsTheLineSelected)
{
    StoreCustomers({kAoi, kKai, kSora});
    ListWindow &f = Open();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 3);

    CustomerRecord moved = kAoi;
    moved[CustomerRecord::Name] = u"渡辺　葵"_s;  // sorts elsewhere now
    moved[CustomerRecord::Address] = u"渋谷区神宮前1-1"_s;
    Select({kAoi});
    answers_.push_back(CorrectTo(moved));
    QTest::keyClick(Ui(f).customerList, Qt::Key_Return);
    ASSERT_EQ(dialogs_, QStringList{u"CustomerDialog"_s});
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{moved, kKai, kSora}));
    const int row = RowOf(moved);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Ui(f).customerList->currentIndex().row(), row);
    EXPECT_EQ(Ui(f).customerList->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_TRUE(support::IsLineSelected(Ui(f).customerList, row));
    EXPECT_TRUE(Ui(f).customerList->viewport()->rect().intersects(
        Ui(f).customerList->visualRect(support::LineIndex(Ui(f).customerList, row))));
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：3件"_s);

    // Double-click on a line, and the menu entry.
    CustomerRecord kai2 = kKai;
    kai2[CustomerRecord::PostalCode] = u"530-0002"_s;
    answers_.push_back(CorrectTo(kai2));
    const QRect kaiRect = Ui(f).customerList->visualRect(support::LineIndex(Ui(f).customerList, RowOf(kKai)));
    QTest::mouseClick(Ui(f).customerList->viewport(), Qt::LeftButton, {},
                      kaiRect.center());  // the view wants the press first
    QTest::mouseDClick(Ui(f).customerList->viewport(), Qt::LeftButton, {}, kaiRect.center());
    EXPECT_EQ(StoredRows()[1], kai2);

    Select({kSora});
    answers_.push_back(PressIn(u"CustomerDialog"_s, u"Cancel"_s));
    Action("CorrectAction")->trigger();
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{moved, kai2, kSora}));
    EXPECT_EQ(Messages(), QStringList());
}

// A correction that equals another customer in name, address and telephone
// is refused with the registration's message; the dialog stays for another
// try; nothing is stored.
TEST_F(ListActionsTest, CorrectIntoADuplicateIsRefused)
{
    StoreCustomers({kAoi, kKai});
    Open();
    CustomerRecord copy = kAoi;
    copy[CustomerRecord::PostalCode] = u"999-9999"_s;  // the postal code does not count
    Select({kKai});
    answers_.push_back(CorrectTo(copy));
    answers_.push_back(PressIn(u"CustomerDialog"_s, u"Cancel"_s));
    Action("CorrectAction")->trigger();
    EXPECT_EQ(dialogs_.size(), 2);
    EXPECT_EQ(Messages(), QStringList{u"既に登録済です。"_s});
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{kAoi, kKai}));
}

// Another program changed the row while the dialog was open: nothing of the
// dialog is stored, and the list shows what the other program stored.
TEST_F(ListActionsTest, CorrectARowChangedMeanwhileIsRefused)
{
    StoreCustomers({kAoi, kKai});
    Open();
    CustomerRecord mine = kKai;
    mine[CustomerRecord::Address] = u"大阪市北区梅田1-1"_s;
    Select({kKai});
    answers_.push_back([&](QDialog &d) {
        RawSql("UPDATE meibo SET 住所 = '大阪市中央区9-9' WHERE 申込者名 = '加藤　海'");
        return CorrectTo(mine)(d);
    });
    Action("CorrectAction")->trigger();
    EXPECT_EQ(Messages(), QStringList{u"ほかで変更されたため保存できませんでした。"_s});
    EXPECT_EQ(StoredRows()[1][CustomerRecord::Address], u"大阪市中央区9-9"_s);
    EXPECT_TRUE(Lines().join(u'\n').contains(u"大阪市中央区9-9"_s));
}

// The file locked by another program beyond the busy timeout: a clear
// message, the dialog kept with what was typed, file and list unchanged.
TEST_F(ListActionsTest, CorrectUnderALockedFileChangesNothing)
{
    StoreCustomers({kAoi});
    Open();
    dao::Workspace &workspace = dao::DBEngine::Workspaces(0);
    const int timeout = workspace.BusyTimeout();
    workspace.SetBusyTimeout(100);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2("meibo.mdb", &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);

    CustomerRecord mine = kAoi;
    mine[CustomerRecord::Telephone] = u"03-1111-1111"_s;
    Select({kAoi});
    const QStringList before = Lines();
    // The lock comes while the dialog is open, after the dialog's own read.
    answers_.push_back([&](QDialog &d) {
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        return CorrectTo(mine)(d);
    });
    answers_.push_back([&](QDialog &d) {
        EXPECT_EQ(d.findChild<QLineEdit *>(u"Value4"_s)->text(), mine[CustomerRecord::Telephone]);
        return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
    });
    Action("CorrectAction")->trigger();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    workspace.SetBusyTimeout(timeout);

    EXPECT_EQ(Messages(), QStringList{u"保存できませんでした。名簿ファイルが使用中か、読み書きできません。"_s});
    EXPECT_EQ(StoredRows(), std::vector<CustomerRecord>{kAoi});
    EXPECT_EQ(Lines(), before);
}

// One question naming the count, いいえ the default; いいえ removes nothing,
// はい removes exactly the selected rows.
TEST_F(ListActionsTest, RemoveAsksOnceAndRemovesTheSelection)
{
    StoreCustomers({kAoi, kKai, kSora, kTaku, kNao});
    ListWindow &f = Open();
    Select({kAoi, kSora, kNao});
    auto question = [](const QString &button) {
        return [button](QDialog &d) {
            auto &box = static_cast<QMessageBox &>(d);
            EXPECT_EQ(box.text(), u"3件の顧客を削除しますか？"_s);
            EXPECT_EQ(box.defaultButton(), d.findChild<QPushButton *>(u"No"_s));
            d.findChild<QPushButton *>(button)->click();
            return d.result();
        };
    };
    answers_.push_back(question(u"No"_s));
    QTest::keyClick(Ui(f).customerList, Qt::Key_Delete);
    EXPECT_EQ(StoredRows().size(), 5u);
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 5);

    answers_.push_back(question(u"Yes"_s));
    QTest::keyClick(Ui(f).customerList, Qt::Key_Delete);
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{kKai, kTaku}));
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 2);
    EXPECT_GE(RowOf(kKai), 0);
    EXPECT_GE(RowOf(kTaku), 0);
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：2件"_s);
    EXPECT_EQ(dialogs_, (QStringList{u"YesNoBox"_s, u"YesNoBox"_s}));
    EXPECT_TRUE(boxes_.empty());

    // One line selected: the question names that customer.
    Select({kTaku});
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(static_cast<QMessageBox &>(d).text(), u"「田中　拓」を削除しますか？"_s);
        return PressIn(u"YesNoBox"_s, u"Yes"_s)(d);
    });
    QTest::keyClick(Ui(f).customerList, Qt::Key_Delete);
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{kKai}));
}

// Under a filter, Ctrl+A and Delete remove what the filter shows and nothing
// else; the filter runs again afterwards.
TEST_F(ListActionsTest, RemoveUnderAFilterRemovesOnlyWhatIsShown)
{
    StoreCustomers({kAoi, kKai, kSora, kTaku});
    ListWindow &f = Open();
    Ui(f).prefectureFilter->setText(u"東京"_s);
    QTest::mouseClick(Ui(f).prefectureFilterButton, Qt::LeftButton);
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 2);
    Ui(f).customerList->setFocus();
    QTest::keyClick(Ui(f).customerList, Qt::Key_A, Qt::ControlModifier);
    answers_.push_back(PressIn(u"YesNoBox"_s, u"Yes"_s));
    QTest::keyClick(Ui(f).customerList, Qt::Key_Delete);
    EXPECT_EQ(StoredRows(), (std::vector<CustomerRecord>{kKai, kTaku}));
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 0);
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：0件"_s);
}

// A line that another program changed after the list read it is not removed,
// also when the change leaves the line's text as it was: the prefecture and
// the address stand side by side in it.
TEST_F(ListActionsTest, RemoveSkipsARowChangedMeanwhile)
{
    const char *changes[] = {
        "UPDATE meibo SET 電話番号 = '03-9999-9999' WHERE 申込者名 = '青木　葵'",
        "UPDATE meibo SET 都道府県 = '東京都渋谷区', 住所 = '神宮前9-9' WHERE 申込者名 = '青木　葵'",
    };
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        QFile::remove(store::kFileName);
        StoreCustomers({kAoi, kKai});
        ListWindow &f = Open();
        Select({kAoi, kKai});
        const QString line = ListWindow::ListLine(kAoi);
        RawSql(change);
        answers_.push_back(PressIn(u"YesNoBox"_s, u"Yes"_s));
        boxes_.clear();
        Action("RemoveAction")->trigger();
        ASSERT_EQ(StoredRows().size(), 1u);
        EXPECT_EQ(StoredRows()[0][CustomerRecord::Name], kAoi[CustomerRecord::Name]);
        EXPECT_EQ(Messages(), QStringList{u"1件はほかで変更されたため削除しませんでした。"_s});
        EXPECT_EQ(support::LineCount(Ui(f).customerList), 1);
        if (std::string(change).find("住所") != std::string::npos) {
            EXPECT_EQ(Ui(f).customerList->model()->index(0, 0).data().toString(), line);  // the same text
        }
    }
}

// コピー: the selected lines as shown, in list order; 値をコピー: a header and
// the five values, tab-separated, a value holding a tab quoted.
TEST_F(ListActionsTest, CopyGivesLinesAndValues)
{
    CustomerRecord tab = kTaku;
    tab[CustomerRecord::Address] = u"京都市\t下京区"_s;
    StoreCustomers({kAoi, kKai, tab});
    ListWindow &f = Open();
    Select({tab, kAoi});
    QTest::keyClick(Ui(f).customerList, Qt::Key_C, Qt::ControlModifier);
    const bool aoiFirst = RowOf(kAoi) < RowOf(tab);
    const QString aoiLine = ListWindow::ListLine(kAoi), tabLine = ListWindow::ListLine(tab);
    EXPECT_EQ(QApplication::clipboard()->text(), aoiFirst ? aoiLine + u'\n' + tabLine : tabLine + u'\n' + aoiLine);

    Action("CopyValuesAction")->trigger();
    const QString aoiValues = u"青木　葵\t150-0001\t東京都\t渋谷区神宮前9-9\t03-0000-0001"_s;
    const QString tabValues = u"田中　拓\t600-8000\t京都府\t\"京都市\t下京区\"\t075-000-0004"_s;
    EXPECT_EQ(QApplication::clipboard()->text(),
              u"申込者名\t郵便番号\t都道府県\t住所\t電話番号\n"_s +
                  (aoiFirst ? aoiValues + u'\n' + tabValues : tabValues + u'\n' + aoiValues));
}

// Each box takes as many characters as its column, a surrogate pair counting
// as one; what is typed beyond is refused, a longer paste too.
TEST_F(ListActionsTest, CorrectionBoxesRefuseLongerInput)
{
    StoreCustomers({kAoi});
    ListWindow &f = Open();
    Select({kAoi});
    answers_.push_back([](QDialog &d) {
        const int sizes[] = {40, 10, 12, 100, 20};
        for (int i = 0; i < 5; ++i) {
            auto *box = d.findChild<QLineEdit *>(u"Value%1"_s.arg(i));
            box->clear();
            TypeText(box, QString(sizes[i] + 1, u'あ'));
            EXPECT_EQ(box->text(), QString(sizes[i], u'あ')) << i;
        }
        auto *name = d.findChild<QLineEdit *>(u"Value0"_s);
        name->setText(QString(39, u'あ'));
        for (int n = 0; n < 2; ++n) {  // one key each, as an input method sends the pair
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"𠮷"_s);
            QApplication::sendEvent(name, &press);
        }
        EXPECT_EQ(name->text(), QString(39, u'あ') + u"𠮷"_s);
        name->clear();
        QApplication::clipboard()->setText(QString(41, u'い'));
        name->paste();
        EXPECT_TRUE(name->text().isEmpty());
        return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
    });
    Action("CorrectAction")->trigger();
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 1);
}

// A name stored too long by another program: the dialog shows it, but OK
// refuses to store it and says why.
TEST_F(ListActionsTest, CorrectRefusesAValueStoredTooLongElsewhere)
{
    StoreCustomers({});
    const QString longName = QString(41, u'長');
    RawSql(("INSERT INTO meibo VALUES ('" + longName.toStdString() + "', '100-0001', '東京都', '千代田区', '03')")
               .c_str());
    ListWindow &f = Open();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 1);
    support::SelectLine(Ui(f).customerList, 0);
    answers_.push_back([&](QDialog &d) {
        EXPECT_EQ(d.findChild<QLineEdit *>(u"Value0"_s)->text(), longName);
        d.findChild<QLineEdit *>(u"Value1"_s)->setText(u"100-0002"_s);
        return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
    });
    answers_.push_back(PressIn(u"CustomerDialog"_s, u"Cancel"_s));
    Action("CorrectAction")->trigger();
    EXPECT_EQ(Messages(), QStringList{u"長すぎる値があります。"_s});
    EXPECT_EQ(StoredRows()[0][CustomerRecord::PostalCode], u"100-0001"_s);
}

// The menu offers only what fits the selection.
TEST_F(ListActionsTest, MenuEntriesFollowTheSelection)
{
    StoreCustomers({kAoi, kKai});
    ListWindow &f = Open();
    Ui(f).customerList->clearSelection();
    EXPECT_FALSE(Action("CorrectAction")->isEnabled());
    EXPECT_FALSE(Action("RemoveAction")->isEnabled());
    Select({kAoi, kKai});
    EXPECT_FALSE(Action("CorrectAction")->isEnabled());
    EXPECT_TRUE(Action("RemoveAction")->isEnabled());
    EXPECT_TRUE(Action("CopyValuesAction")->isEnabled());
    Select({kKai});
    EXPECT_TRUE(Action("CorrectAction")->isEnabled());
}

// Exporting what the list shows: a proposed name from format and date, the
// file written whole; customers the layout cannot take are named first and
// the others written on request.
TEST_F(ListActionsTest, ExportWritesTheShownCustomers)
{
    CustomerRecord odd = kKai;
    odd[CustomerRecord::Name] = u"髙木　海"_s;
    StoreCustomers({kAoi, odd, kSora});
    ListWindow &f = Open();
    Ui(f).customerList->clearSelection();
    auto save = [&](const QString &proposed, const QString &out) {
        return [proposed, out](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), proposed);
            dialog.selectFile(out);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
            return d.result();
        };
    };
    const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);

    const QString excelPath = dir_.filePath(u"excel.csv"_s);
    answers_.push_back(save(u"顧客名簿_"_s + today + u".csv"_s, excelPath));
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"InformationBox"_s);
        EXPECT_EQ(static_cast<QMessageBox &>(d).text().section(u'\n', 0, 0), u"3件を書き出しました。"_s);
        return d.result();
    });
    Ui(*form_).customerList->findChild<QMenu *>(u"ExportMenu"_s)->findChild<QAction *>(u"Export0"_s)->trigger();
    QFile excel(excelPath);
    ASSERT_TRUE(excel.open(QIODevice::ReadOnly));
    const QByteArray bytes = excel.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xE7\x94\xB3"));  // BOM, 申
    EXPECT_EQ(bytes.count("\r\n"), 4);
    excel.close();

    // Click Post: the item name is asked for first, then 髙 is reported.
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"SenderDialog"_s);
        d.findChild<QLineEdit *>(u"ItemName"_s)->setText(u"雑貨"_s);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"ExportProblemsDialog"_s);
        EXPECT_EQ(d.findChild<QPlainTextEdit *>(u"ProblemList"_s)->toPlainText(),
                  u"髙木　海（大阪府大阪市北区梅田9-9）：「髙」はこの形式では使えない文字です（申込者名）。"_s);
        d.findChild<QPushButton *>(u"WriteOthers"_s)->click();
        return d.result();
    });
    const QString clickPostPath = dir_.filePath(u"clickpost.csv"_s);
    answers_.push_back(save(u"クリックポスト_"_s + today + u".csv"_s, clickPostPath));
    answers_.push_back([](QDialog &d) { return d.result(); });  // "2件を書き出しました。"
    Ui(*form_).customerList->findChild<QMenu *>(u"ExportMenu"_s)->findChild<QAction *>(u"Export3"_s)->trigger();
    QFile clickPost(clickPostPath);
    ASSERT_TRUE(clickPost.open(QIODevice::ReadOnly));
    EXPECT_EQ(clickPost.readAll().count("\r\n"), 3);  // header and two customers
    EXPECT_EQ(Messages(),
              QStringList{u"「日本郵便 クリックポスト」に必要な発送元の設定が足りません。\n品名がありません。"_s});
}

}  // namespace

namespace {

// More than forty customers for Click Post: numbered files beside the chosen
// name, each with the header, and a question before any of them is replaced.
TEST_F(ListActionsTest, ClickPostExportSplitsIntoNumberedFiles)
{
    store::CreateCustomerDatabase();
    for (int i = 0; i < 41; ++i)
        support::InsertCustomer(Customer(u"客%1"_s.arg(i), u"100-0001"_s, u"東京都"_s, u"千代田区%1"_s.arg(i), u""_s));
    exporting::Sender shop;
    shop.itemName = u"雑貨"_s;
    exporting::SaveSender(shop);
    ListWindow &f = Open();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 41);
    listwin_test::WriteFile(dir_.filePath(u"out_2.csv"_s), "old");

    const QString chosen = dir_.filePath(u"out.csv"_s);
    answers_.push_back([&](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(chosen);
        QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(static_cast<QMessageBox &>(d).text(), u"out_2.csv\nを上書きしますか？"_s);
        return PressIn(u"YesNoBox"_s, u"Yes"_s)(d);
    });
    answers_.push_back([](QDialog &d) { return d.result(); });
    Ui(f).customerList->findChild<QMenu *>(u"ExportMenu"_s)->findChild<QAction *>(u"Export3"_s)->trigger();

    EXPECT_FALSE(QFile::exists(chosen));
    const qsizetype lines[] = {41, 2};  // header and 40, header and 1
    for (int part = 0; part < 2; ++part) {
        QFile file(dir_.filePath(u"out_%1.csv"_s.arg(part + 1)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << part;
        EXPECT_EQ(file.readAll().count("\r\n"), lines[part]);
    }
}

}  // namespace

namespace {

// The workbook through the window: the two selected customers, every value a
// text cell as stored, under the name the dialog was given (.xlsx added).
TEST_F(ListActionsTest, ExportSavesAWorkbookOfTheSelection)
{
    CustomerRecord formula = kKai;
    formula[CustomerRecord::Name] = u"=HYPERLINK(\"x\")"_s;
    formula[CustomerRecord::Telephone] = u"0120000002"_s;
    StoreCustomers({kAoi, formula, kSora});
    ListWindow &f = Open();
    Select({kAoi, formula});

    const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);
    answers_.push_back([&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), u"顧客名簿_"_s + today + u".xlsx"_s);
        EXPECT_EQ(dialog.selectedNameFilter(), u"Excel ブック (*.xlsx)"_s);
        dialog.selectFile(dir_.filePath(u"book"_s));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(static_cast<QMessageBox &>(d).text(), u"2件を書き出しました。\nbook.xlsx"_s);
        return d.result();
    });
    QAction *workbook = Ui(f).customerList->findChild<QMenu *>(u"ExportMenu"_s)->findChild<QAction *>(u"Export4"_s);
    ASSERT_NE(workbook, nullptr);
    EXPECT_EQ(workbook->text(), u"Excel ブック (.xlsx)…"_s);
    workbook->trigger();

    const auto sheet = support::ReadXlsx(dir_.filePath(u"book.xlsx"_s));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 3u);
    // In the list's order: the name's collation puts "=" before 青木.
    const CustomerRecord *expected[] = {&formula, &kAoi};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(sheet->rows.at(r + 1).at(c).text, (*expected[r])[std::size_t(c)]) << r << ',' << c;
            EXPECT_EQ(sheet->rows.at(r + 1).at(c).type, u"inlineStr"_s);
        }
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace

namespace {

// The dialog before a carrier file names the customers left out and those
// whose address is cut inside a word, each reason whole on screen (wrapped,
// never to be scrolled sideways); the cut ones are written with the rest.
TEST_F(ListActionsTest, ExportDialogShowsEveryReasonWholeAndTheCutAddresses)
{
    const CustomerRecord refused =
        Customer(u"髙木　海"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区"_s + QString(u"とても長い住所"_s).repeated(12),
                 u"06-0000-0002"_s);
    // A code the postal data does not know: this address names no municipality to contradict it.
    const CustomerRecord cut = Customer(u"加藤　空"_s, u"000-0001"_s, u"北海道"_s,
                                        u"アイウエオカキクケコサシスセソタチツテトナニヌネノ"_s, u"011-000-0000"_s);
    StoreCustomers({kAoi, refused, cut});
    exporting::Sender shop;
    shop.itemName = u"雑貨"_s;
    exporting::SaveSender(shop);
    ListWindow &f = Open();
    Ui(f).customerList->clearSelection();

    answers_.push_back([&](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"ExportProblemsDialog"_s);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        auto *problems = d.findChild<QPlainTextEdit *>(u"ProblemList"_s);
        auto *notes = d.findChild<QPlainTextEdit *>(u"NoteList"_s);
        EXPECT_NE(problems, nullptr);
        EXPECT_NE(notes, nullptr);
        if (!problems || !notes)
            return int(QDialog::Rejected);
        const QString reasons =
            u"「髙」はこの形式では使えない文字です（申込者名）。住所が長すぎます（全角80文字まで）。"_s;
        EXPECT_EQ(problems->toPlainText(), refused[CustomerRecord::Name] + u"（大阪府"_s +
                                               refused[CustomerRecord::Address] + u"）："_s + reasons);
        EXPECT_EQ(notes->toPlainText(),
                  u"加藤　空（北海道アイウエオカキクケコサシスセソタチツテトナニヌネノ）：住所が区切りのよい所で列に"
                  "収まらないため、語の途中で分けて書き出します。"_s);
        for (QPlainTextEdit *list : {problems, notes}) {
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            EXPECT_GT(list->document()->firstBlock().layout()->lineCount(), 1);  // wrapped, not cut off
        }
        EXPECT_EQ(d.findChild<QPushButton *>(u"WriteOthers"_s)->text(), u"ほかの2件を書き出す"_s);
        d.findChild<QPushButton *>(u"WriteOthers"_s)->click();
        return d.result();
    });
    const QString path = dir_.filePath(u"cp.csv"_s);
    answers_.push_back([&](QDialog &d) {
        static_cast<QFileDialog &>(d).selectFile(path);
        QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(static_cast<QMessageBox &>(d).text(), u"2件を書き出しました。\ncp.csv"_s);
        return d.result();
    });
    Ui(f).customerList->findChild<QMenu *>(u"ExportMenu"_s)->findChild<QAction *>(u"Export3"_s)->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 3);
}

}  // namespace
