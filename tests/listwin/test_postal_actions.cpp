// The list window and the postal codes, through the real window on a real
// meibo.mdb: the postal code filling the correction dialog, a contradicting
// code pointed out before saving, the doubtful rows as a search, and newer
// postal data from the menu. Dialogs are answered through the list's hook.
#include "list_fixture.h"
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "postal/postal.h"
#include "postal/update.h"
#include "support/ken_all.h"
#include "support/typing.h"
#include "support/windows.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listwin_test::Answer;
using listwin_test::ChooseFile;
using listwin_test::Customer;
using listwin_test::Press;
using listwin_test::PressIn;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

const CustomerRecord kAoi =
    Customer(u"青木　葵"_s, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前9-9"_s, u"03-0000-0001"_s);
// Stored without prefecture and address (by another program, or typed so).
const CustomerRecord kRiku = Customer(u"北野　陸"_s, u""_s, u""_s, u""_s, u"075-000-0002"_s);

QLineEdit *Box(QDialog &d, std::size_t field)
{
    return d.findChild<QLineEdit *>(u"Value%1"_s.arg(field));
}

// Types into a box as a person does: textEdited fires for each key.
void Type(QLineEdit *box, const QString &text)
{
    box->setFocus();
    TypeText(box, text);
}

class PostalActionsTest : public listwin_test::DialogAnswersTest {
protected:
    void SetUp() override
    {
        DialogAnswersTest::SetUp();
        ASSERT_TRUE(data_.isValid());
        // Postal data the user brings in goes to this test's own data directory.
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        postal::ForgetLoadedTable();
    }
    void TearDown() override
    {
        DialogAnswersTest::TearDown();
        qunsetenv("XDG_DATA_HOME");
        postal::ForgetLoadedTable();
    }
    ListWindow &Open()
    {
        Show();
        QApplication::setActiveWindow(form_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return *form_;
    }
    QAction *Action(const char *name) const
    {
        return Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(QLatin1String(name));
    }
    void CorrectLineOf(const CustomerRecord &c)
    {
        QListView *list = Ui(*form_).customerList;
        list->clearSelection();
        const QStringList lines = Lines();
        ASSERT_EQ(lines.count(ListWindow::ListLine(c)), 1);
        support::SelectLine(list, int(lines.indexOf(ListWindow::ListLine(c))));
        Action("CorrectAction")->trigger();
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < support::LineCount(Ui(*form_).customerList); ++i)
            lines << support::LineText(Ui(*form_).customerList, i);
        return lines;
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (const toolkit::MessageBoxRequest &r : boxes_)
            texts << r.text;
        return texts;
    }

    QTemporaryDir data_;
};

// Seven digits typed into the postal code box fill the empty prefecture and
// address with the code's place; the block number typed after it is kept.
TEST_F(PostalActionsTest, SevenDigitsFillThePrefectureAndTheAddress)
{
    StoreCustomers({kRiku});
    Open();
    answers_.push_back([](QDialog &d) {
        Type(Box(d, CustomerRecord::PostalCode), u"6040924"_s);
        EXPECT_EQ(Box(d, CustomerRecord::Prefecture)->text(), u"京都府"_s);
        EXPECT_EQ(Box(d, CustomerRecord::Address)->text(), u"京都市中京区一之船入町"_s);
        EXPECT_EQ(d.findChild<QLabel *>(u"PostalNote"_s)->text(), u"京都府京都市中京区一之船入町"_s);
        // The address box has the focus at its end for the block number.
        EXPECT_EQ(d.focusWidget(), Box(d, CustomerRecord::Address));
        TypeText(Box(d, CustomerRecord::Address), u"537"_s);
        // Typing on in the postal code box does not fill again.
        Type(Box(d, CustomerRecord::PostalCode), u"0"_s);
        EXPECT_EQ(Box(d, CustomerRecord::Address)->text(), u"京都市中京区一之船入町537"_s);
        Box(d, CustomerRecord::PostalCode)->setText(u"6040924"_s);
        // The boxes keep their accessible names.
        EXPECT_EQ(Box(d, CustomerRecord::PostalCode)->accessibleName(), u"郵便番号"_s);
        EXPECT_EQ(Box(d, CustomerRecord::Address)->accessibleName(), u"住所"_s);
        return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
    });
    CorrectLineOf(kRiku);
    EXPECT_EQ(dialogs_, QStringList{u"CustomerDialog"_s});
    const std::vector<CustomerRecord> rows = support::StoredCustomers(store::kFileName);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              Customer(u"北野　陸"_s, u"6040924"_s, u"京都府"_s, u"京都市中京区一之船入町537"_s, u"075-000-0002"_s));
}

// Ctrl+N opens the same dialog empty, titled 顧客の追加; seven digits fill
// the prefecture and the address, a code of several towns asks which; OK
// stores the customer as a registration does and selects its line.
TEST_F(PostalActionsTest, CtrlNAddsACustomerFilledFromThePostalCode)
{
    StoreCustomers({kAoi});
    ListWindow &f = Open();
    Ui(f).prefectureFilter->setText(u"東京"_s);
    Ui(f).prefectureFilterButton->click();
    answers_ = {
        [](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), u"顧客の追加"_s);
            for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
                EXPECT_TRUE(Box(d, i)->text().isEmpty()) << i;
            Type(Box(d, CustomerRecord::Name), u"清水　楓"_s);
            Type(Box(d, CustomerRecord::PostalCode), u"452-0961"_s);
            TypeText(Box(d, CustomerRecord::Address), u"2-3"_s);
            Type(Box(d, CustomerRecord::Telephone), u"052-000-0007"_s);
            return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
        },
        [](QDialog &d) {
            d.findChild<QListWidget *>(u"TownChoices"_s)->setCurrentRow(4);
            return PressIn(u"TownChoiceDialog"_s, u"OK"_s)(d);
        },
    };
    QTest::keyClick(&f, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs_, (QStringList{u"CustomerDialog"_s, u"TownChoiceDialog"_s}));
    const CustomerRecord added =
        Customer(u"清水　楓"_s, u"452-0961"_s, u"愛知県"_s, u"清須市春日稲荷2-3"_s, u"052-000-0007"_s);
    EXPECT_EQ(support::StoredCustomers(store::kFileName), (std::vector<CustomerRecord>{kAoi, added}));
    // Not in the 東京 filter shown, so the list shows all with the new line selected.
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 2);
    ASSERT_TRUE(Ui(f).customerList->currentIndex().isValid());
    EXPECT_EQ(Ui(f).customerList->currentIndex().data().toString(), ListWindow::ListLine(added));
    EXPECT_TRUE(support::IsLineSelected(Ui(f).customerList, Ui(f).customerList->currentIndex().row()));
}

// The registration's rules hold for a customer by hand: one stored already
// (same name, address, telephone) is refused with 既に登録済です。 and the
// dialog stays with what was typed; a name is needed.
TEST_F(PostalActionsTest, AddingKeepsTheRegistrationsRules)
{
    StoreCustomers({kAoi});
    Open();
    CustomerRecord again = kAoi;
    again[CustomerRecord::PostalCode] = u"150-0002"_s;  // another code alone is no new customer
    again[CustomerRecord::Address] = u"渋谷区神宮前9-9"_s;
    answers_ = {
        [&](QDialog &d) {
            for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
                Box(d, i)->setText(again[i]);
            return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
        },
        [&](QDialog &d) {
            EXPECT_EQ(Box(d, CustomerRecord::PostalCode)->text(), u"150-0002"_s);  // kept for another try
            Box(d, CustomerRecord::Name)->setText(u"　"_s);
            return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
        },
        PressIn(u"CustomerDialog"_s, u"Cancel"_s),
    };
    Action("AddAction")->trigger();
    EXPECT_EQ(Messages(), (QStringList{u"既に登録済です。"_s, u"申込者名を入れてください。"_s}));
    EXPECT_EQ(support::StoredCustomers(store::kFileName), std::vector<CustomerRecord>{kAoi});
}

// A code of several towns asks which; a code shared by municipalities too.
// Declining fills nothing; boxes typed already are never overwritten.
TEST_F(PostalActionsTest, ACodeOfSeveralTownsOffersAChoice)
{
    StoreCustomers({kRiku});
    Open();
    QStringList offered;
    answers_ = {
        [](QDialog &d) {
            Type(Box(d, CustomerRecord::PostalCode), u"452-0961"_s);
            EXPECT_EQ(Box(d, CustomerRecord::Address)->text(), u"清須市春日壱屋敷"_s);
            EXPECT_EQ(Box(d, CustomerRecord::Prefecture)->text(), u"愛知県"_s);
            return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
        },
        [&offered](QDialog &d) {
            EXPECT_EQ(d.objectName(), u"TownChoiceDialog"_s);
            auto *list = d.findChild<QListWidget *>(u"TownChoices"_s);
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            list->setCurrentRow(2);
            return PressIn(u"TownChoiceDialog"_s, u"OK"_s)(d);
        },
        [](QDialog &d) {
            Type(Box(d, CustomerRecord::PostalCode), u"9501132"_s);
            EXPECT_TRUE(Box(d, CustomerRecord::Address)->text().isEmpty());
            EXPECT_TRUE(Box(d, CustomerRecord::Prefecture)->text().isEmpty());
            // With the prefecture and the address typed, nothing is asked or filled.
            Box(d, CustomerRecord::PostalCode)->clear();
            Box(d, CustomerRecord::Prefecture)->setText(u"新潟県"_s);
            Box(d, CustomerRecord::Address)->setText(u"新潟市江南区丸潟新田1"_s);
            Type(Box(d, CustomerRecord::PostalCode), u"9501132"_s);
            EXPECT_EQ(Box(d, CustomerRecord::Address)->text(), u"新潟市江南区丸潟新田1"_s);
            return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
        },
        [](QDialog &d) {
            EXPECT_EQ(d.findChild<QListWidget *>(u"TownChoices"_s)->count(), 2);
            return PressIn(u"TownChoiceDialog"_s, u"Cancel"_s)(d);
        },
    };
    // Each opening's answer comes before the choice asked inside it.
    CorrectLineOf(kRiku);
    CorrectLineOf(kRiku);
    EXPECT_EQ(dialogs_,
              (QStringList{u"CustomerDialog"_s, u"TownChoiceDialog"_s, u"CustomerDialog"_s, u"TownChoiceDialog"_s}));
    ASSERT_GT(offered.size(), 50);
    EXPECT_EQ(offered[0], u"愛知県清須市春日明河原"_s);
    EXPECT_EQ(support::StoredCustomers(store::kFileName), std::vector<CustomerRecord>{kRiku});
}

// A code of dozens of towns: what is typed above the list keeps the towns
// that hold it, the arrow keys move among those, Enter takes one; a text no
// town holds leaves nothing to take.
TEST_F(PostalActionsTest, TheTownChoiceFiltersAsYouType)
{
    StoreCustomers({kRiku});
    Open();
    QStringList shown;
    answers_ = {
        [](QDialog &d) {
            Type(Box(d, CustomerRecord::PostalCode), u"452-0961"_s);
            EXPECT_EQ(Box(d, CustomerRecord::Address)->text(), u"清須市春日上河原"_s);
            return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
        },
        [&shown](QDialog &d) {
            auto *filter = d.findChild<QLineEdit *>(u"TownFilter"_s);
            auto *list = d.findChild<QListWidget *>(u"TownChoices"_s);
            EXPECT_EQ(d.focusWidget(), filter);
            d.show();  // for Enter, which only a shown dialog's default button takes
            QApplication::setActiveWindow(&d);
            TypeText(filter, u"ｶﾜﾗ"_s);  // width folded: no town is written so
            EXPECT_EQ(list->currentRow(), -1);
            filter->clear();
            TypeText(filter, u"河原"_s);
            for (int i = 0; i < list->count(); ++i)
                if (!list->item(i)->isHidden())
                    shown << list->item(i)->text();
            QTest::keyClick(filter, Qt::Key_Down);
            QTest::keyClick(filter, Qt::Key_Return);
            return d.result();
        },
    };
    CorrectLineOf(kRiku);
    EXPECT_EQ(shown,
              (QStringList{u"愛知県清須市春日明河原"_s, u"愛知県清須市春日上河原"_s, u"愛知県清須市春日河原"_s,
                           u"愛知県清須市春日下河原"_s, u"愛知県清須市春日中河原"_s, u"愛知県清須市春日向河原"_s}));
}

// OK with a postal code that contradicts the prefecture or the municipality
// asks first: いいえ goes back to the dialog, はい saves as typed.
TEST_F(PostalActionsTest, AContradictingCodeIsPointedOutBeforeSaving)
{
    StoreCustomers({kAoi});
    Open();
    QString asked;
    QString askedAgain;
    CustomerRecord moved = kAoi;
    moved[CustomerRecord::Address] = u"新宿区西新宿2-8-1"_s;
    answers_ = {
        [&](QDialog &d) {
            Box(d, CustomerRecord::Address)->setText(moved[CustomerRecord::Address]);
            d.findChild<QPushButton *>(u"OK"_s)->click();
            EXPECT_NE(d.result(), QDialog::Accepted);  // いいえ: still open
            Box(d, CustomerRecord::Prefecture)->setText(u"大阪府"_s);
            d.findChild<QPushButton *>(u"OK"_s)->click();
            EXPECT_NE(d.result(), QDialog::Accepted);
            Box(d, CustomerRecord::Prefecture)->setText(u"東京都"_s);
            d.findChild<QPushButton *>(u"OK"_s)->click();
            return d.result();
        },
        PressIn(u"YesNoBox"_s, u"No"_s, &asked),
        PressIn(u"YesNoBox"_s, u"No"_s, &askedAgain),
        PressIn(u"YesNoBox"_s, u"Yes"_s),
    };
    CorrectLineOf(kAoi);
    EXPECT_EQ(asked,
              u"郵便番号 150-0001 は東京都渋谷区の番号です。住所の市区町村と合いません。\nこのまま保存しますか？"_s);
    EXPECT_EQ(askedAgain, u"郵便番号 150-0001 は東京都の番号です。都道府県と合いません。\nこのまま保存しますか？"_s);
    EXPECT_EQ(support::StoredCustomers(store::kFileName), std::vector<CustomerRecord>{moved});

    // Opened again on the customer saved so, 修正… says what is doubtful before
    // OK: the postal code's box is marked and has the focus, the reason above
    // the boxes; a code that fits takes the mark away.
    answers_ = {[&](QDialog &d) {
        QLineEdit *code = Box(d, CustomerRecord::PostalCode);
        EXPECT_EQ(d.focusWidget(), code);
        EXPECT_EQ(code->accessibleDescription(),
                  u"郵便番号 150-0001 は東京都渋谷区の番号です。住所の市区町村と合いません。"_s);
        EXPECT_EQ(d.findChild<QLabel *>(u"DoubtNote"_s)->text(),
                  u"郵便番号：郵便番号 150-0001 は東京都渋谷区の番号です。住所の市区町村と合いません。"_s);
        EXPECT_TRUE(Box(d, CustomerRecord::Address)->accessibleDescription().isEmpty());
        code->selectAll();
        Type(code, u"160-0023"_s);  // 新宿区西新宿
        EXPECT_TRUE(code->accessibleDescription().isEmpty());
        EXPECT_TRUE(d.findChild<QLabel *>(u"DoubtNote"_s)->isHidden());
        return PressIn(u"CustomerDialog"_s, u"Cancel"_s)(d);
    }};
    CorrectLineOf(moved);
}

// 郵便番号と住所が合わない顧客 lists, like a filter, the stored customers whose
// code contradicts their prefecture or municipality; an unknown or missing
// code is no contradiction. A correction searches again.
TEST_F(PostalActionsTest, TheDoubtfulRowsAreASearch)
{
    const CustomerRecord otherPrefecture =
        Customer(u"井上　翼"_s, u"150-0001"_s, u"大阪府"_s, u"渋谷区神宮前1"_s, u"03-0000-0003"_s);
    const CustomerRecord otherMunicipality =
        Customer(u"上田　光"_s, u"6040924"_s, u"京都府"_s, u"京都市下京区河原町通四条下る1"_s, u"075-000-0004"_s);
    const CustomerRecord kyotoStreet = Customer(u"江藤　蓮"_s, u"604-0924"_s, u"京都府"_s,
                                                u"京都市中京区河原町通二条下る一之船入町1"_s, u"075-000-0005"_s);
    const CustomerRecord unknownCode =
        Customer(u"小川　凛"_s, u"000-9999"_s, u"東京都"_s, u"千代田区1"_s, u"03-0000-0006"_s);
    StoreCustomers({kAoi, otherPrefecture, otherMunicipality, kyotoStreet, unknownCode, kRiku});
    ListWindow &f = Open();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 6);
    Action("PostalMismatchAction")->trigger();
    QStringList doubtful = Lines();
    doubtful.sort();
    QStringList expected{ListWindow::ListLine(otherMunicipality), ListWindow::ListLine(otherPrefecture)};
    expected.sort();
    EXPECT_EQ(doubtful, expected);
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：2件"_s);

    CustomerRecord mended = otherMunicipality;
    mended[CustomerRecord::Address] = u"京都市中京区河原町通二条下る一之船入町1"_s;
    answers_.push_back([&](QDialog &d) {
        Box(d, CustomerRecord::Address)->setText(mended[CustomerRecord::Address]);
        return PressIn(u"CustomerDialog"_s, u"OK"_s)(d);
    });
    CorrectLineOf(otherMunicipality);
    EXPECT_EQ(Lines(), QStringList{ListWindow::ListLine(otherPrefecture)});
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：1件"_s);
    Ui(f).showAllButton->click();
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 6);
}

// 郵便番号データを更新… reads Japan Post's KEN_ALL.CSV into the user's data
// directory and uses it from then on; a file that is not the whole country's
// is refused with its reason and changes nothing.
TEST_F(PostalActionsTest, NewerPostalDataFromTheMenu)
{
    StoreCustomers({kAoi});
    Open();
    auto write = [this](const QString &name, const QByteArray &bytes) {
        const QString path = data_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush();
        f.setFileTime(QDateTime(QDate(2026, 1, 31), QTime(10, 0)), QFileDevice::FileModificationTime);
        return path;
    };
    const QString tokyoOnly = write(u"13TOKYO.CSV"_s, support::Cp932(support::InventedKenAll(13)));
    answers_ = {ChooseFile(tokyoOnly)};
    Action("PostalDataAction")->trigger();
    EXPECT_EQ(Messages(), QStringList{u"郵便番号データを更新できませんでした。\n一部の都道府県だけのデータです。"
                                      u"全国一括のデータ（KEN_ALL.CSV）を選んでください。"_s});
    EXPECT_EQ(postal::DataDate(), u"2025-09-30"_s);

    // 東京 for 東京都: not Japan Post's, whatever else it holds.
    QString tokyo = support::NationalKenAll();
    tokyo.replace(u"\"東京都\""_s, u"\"東京\""_s);
    answers_ = {ChooseFile(write(u"KEN_ALL.CSV"_s, support::Cp932(tokyo)))};
    Action("PostalDataAction")->trigger();
    EXPECT_EQ(Messages().last(), u"郵便番号データを更新できませんでした。\n"
                                 u"「東京」は都道府県名ではありません。日本郵便のデータではないようです。"_s);

    // A tenth fewer codes: asked, and nothing changes on いいえ.
    int row = 0;
    const QString fewer =
        write(u"fewer.csv"_s,
              support::Cp932(support::InstalledAreas([&row](const QString &, QString &) { return ++row % 10 != 0; })));
    QString asked;
    answers_ = {ChooseFile(fewer), Press(u"No"_s, &asked)};
    Action("PostalDataAction")->trigger();
    EXPECT_TRUE(asked.startsWith(u"郵便番号が"_s) && asked.contains(u"件に減ります。\n選んだデータに更新しますか？"_s))
        << asked.toStdString();
    EXPECT_EQ(postal::DataDate(), u"2025-09-30"_s);

    const QString whole = write(u"KEN_ALL.CSV"_s, support::Cp932(support::NationalKenAll()));
    QString said;
    answers_ = {ChooseFile(whole), [&said](QDialog &d) {
                    EXPECT_EQ(d.objectName(), u"InformationBox"_s);
                    said = static_cast<QMessageBox &>(d).text();
                    d.accept();
                    return d.result();
                }};
    Action("PostalDataAction")->trigger();
    EXPECT_TRUE(said.startsWith(u"郵便番号データを2026年1月31日付のものに更新しました（"_s)) << said.toStdString();
    EXPECT_EQ(postal::DataDate(), u"2026-01-31"_s);
    // The stored customer's code is unknown to the new data: no contradiction.
    Action("PostalMismatchAction")->trigger();
    EXPECT_EQ(Ui(*form_).resultLabel->text(), u"検索結果：0件"_s);
}

}  // namespace
