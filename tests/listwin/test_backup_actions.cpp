// Backing up and restoring from the list window's context menu, the file
// dialogs and questions answered through the dialog hook.
#include "list_fixture.h"
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "support/files.h"
#include "support/raw_sqlite.h"
#include "support/windows.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using listwin_test::ChooseFile;
using listwin_test::Customer;
using listwin_test::Press;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

using listwin_test::Answer;

const CustomerRecord kAoi = Customer(u"青井"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, u"03-1"_s);
const CustomerRecord kKai = Customer(u"甲斐"_s, u"530-0001"_s, u"大阪府"_s, u"北区2"_s, u"06-2"_s);
const CustomerRecord kSora = Customer(u"空野"_s, u"060-0001"_s, u"北海道"_s, u"中央区3"_s, u"011-3"_s);

class BackupActionsTest : public listwin_test::DialogAnswersTest {
protected:
    ListWindow &Open() { return Show(); }
    void Trigger(const char *action)
    {
        QAction *a =
            Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < support::LineCount(Ui(*form_).customerList); ++i)
            names << support::LineText(Ui(*form_).customerList, i).section(u" : "_s, 0, 0);
        return names;
    }
};

// The menu's two entries back the list up into the chosen file and put that
// backup back after asking, keeping the replaced list; the window then lists
// the restored customers.
TEST_F(BackupActionsTest, BackUpThenRestoreFromTheMenu)
{
    StoreCustomers({kAoi, kKai});
    ListWindow &f = Open();
    const QString backup = dir_.filePath(u"list-backup.mdb"_s);
    QString said;
    answers_ = {ChooseFile(backup), Press(u"OK"_s, &said)};
    Trigger("BackUpAction");
    EXPECT_EQ(dialogs_, (QStringList{u"SaveFileDialog"_s, u"InformationBox"_s}));
    EXPECT_TRUE(said.startsWith(u"名簿をバックアップしました。"_s)) << said.toStdString();
    EXPECT_EQ(support::StoredCustomers(backup), (std::vector<CustomerRecord>{kAoi, kKai}));

    support::InsertCustomer(kSora);
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 3);

    // No, then yes; the question says what the backup holds.
    dialogs_.clear();
    QString asked;
    answers_ = {ChooseFile(backup), Press(u"No"_s, &asked)};
    Trigger("RestoreAction");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 3u);
    EXPECT_EQ(asked, u"今の名簿を list-backup.mdb の内容に置き換えますか？\nバックアップの日時："_s +
                         QFileInfo(backup).lastModified().toString(u"yyyy年M月d日 H:mm"_s) +
                         u"\n顧客の数：2件\n今の名簿は別の名前で残ります。"_s);
    answers_ = {ChooseFile(backup), Press(u"Yes"_s), Press(u"OK"_s, &said)};
    Trigger("RestoreAction");
    EXPECT_EQ(dialogs_, (QStringList{u"OpenFileDialog"_s, u"YesNoBox"_s, u"OpenFileDialog"_s, u"YesNoBox"_s,
                                     u"InformationBox"_s}));
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), (std::vector<CustomerRecord>{kAoi, kKai}));
    const QStringList kept = QDir().entryList({u"meibo.mdb.*.bak"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(said.contains(kept[0])) << said.toStdString();
    EXPECT_EQ(support::StoredCustomers(kept[0]).size(), 3u);
    EXPECT_EQ(Names(), (QStringList{u"甲斐"_s, u"青井"_s}));  // in the list's order
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：2件"_s);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

// A chosen file that is no customer list is refused with a warning; the
// list and its file stay as they were. A cancelled dialog does nothing.
TEST_F(BackupActionsTest, RestoreRefusesWhatIsNoCustomerList)
{
    StoreCustomers({kAoi});
    Open();
    const QString text = dir_.filePath(u"notes.mdb"_s);
    support::WriteBytes(text, "申込者名,住所\n"_ba);
    const QByteArray before = support::ReadBytes(u"meibo.mdb"_s);
    answers_ = {ChooseFile(text)};  // refused before any question
    Trigger("RestoreAction");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text,
              u"戻せませんでした。今の名簿はそのままです。\n選んだファイルは名簿のバックアップではありません。"_s);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), before);
    EXPECT_EQ(support::Entries(), (QStringList{u"meibo.mdb"_s, u"notes.mdb"_s}));
    EXPECT_EQ(Names(), QStringList{u"青井"_s});

    // A customer list whose index needs a collation this program lacks.
    const QString foreign = dir_.filePath(u"foreign.mdb"_s);
    ASSERT_TRUE(QFile::copy(u"meibo.mdb"_s, foreign));
    support::AddIndexOfAnUnknownCollation(foreign);
    boxes_.clear();
    answers_ = {ChooseFile(foreign)};
    Trigger("RestoreAction");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"戻せませんでした。今の名簿はそのままです。\n選んだファイルを読めません。"_s);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), before);
    ASSERT_TRUE(QFile::remove(foreign));

    answers_ = {[](QDialog &) { return int(QDialog::Rejected); }, [](QDialog &) { return int(QDialog::Rejected); }};
    Trigger("BackUpAction");
    Trigger("RestoreAction");
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(support::Entries(), (QStringList{u"meibo.mdb"_s, u"notes.mdb"_s}));
}

}  // namespace
