// Bringing customers in through the list window: a CSV through the preview
// into the real file, files dropped on the window, and an old Access
// meibo.mdb found in the folder and moved into a new customer file.
#include "import/import_store.h"
#include "import/text_decoding.h"
#include "list_fixture.h"
#include "store/registration.h"
#include "support/files.h"
#include "support/raw_sqlite.h"
#include "support/windows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <unicode/ucnv.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listwin_test::Answer;
using listwin_test::ChooseFile;
using listwin_test::Customer;
using listwin_test::Press;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

QByteArray Cp932(const QString &text)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(importing::kCp932Converter, &err);
    QByteArray bytes(text.size() * 2 + 4, Qt::Uninitialized);
    const int n = ucnv_fromUChars(cnv, bytes.data(), int(bytes.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                  int(text.size()), &err);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(err));
    bytes.truncate(n);
    return bytes;
}

// What the preview showed, before it was answered.
struct Preview {
    QString counts;
    std::vector<QStringList> rows;  // the preview table, state column last
    QStringList roles;              // each column's chosen role
};

Answer InPreview(Preview &seen, const QString &button, std::function<void(QDialog &)> change = {})
{
    return [&seen, button, change](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"ImportDialog"_s);
        if (change)
            change(d);
        seen.counts = d.findChild<QLabel *>(u"countLabel"_s)->text();
        const auto *table = d.findChild<QTableWidget *>(u"previewTable"_s);
        seen.rows.clear();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            seen.rows.push_back(cells);
        }
        seen.roles.clear();
        for (int i = 0;; ++i) {
            const auto *choice = d.findChild<QComboBox *>(u"roleChoice_%1"_s.arg(i));
            if (!choice)
                break;
            seen.roles << choice->currentText();
        }
        d.findChild<QPushButton *>(button)->click();
        return d.result();
    };
}

const CustomerRecord kAoi =
    Customer(u"青井　葵"_s, u"100-0001"_s, u"東京都"_s, u"千代田区架空町1"_s, u"03-0000-0001"_s);

class ImportActionsTest : public listwin_test::DialogAnswersTest {
protected:
    QAction *Action(const char *name)
    {
        QMenu *menu = Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s);
        // The entries are enabled as the menu opens.
        QMetaObject::invokeMethod(Ui(*form_).customerList, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        menu->hide();
        return menu->findChild<QAction *>(QLatin1String(name));
    }
    void Trigger(const char *name)
    {
        QAction *a = Action(name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    QString WriteCsv(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        support::OverwriteBytes(path, bytes);
        return path;
    }
};

// A shop's own list in Shift_JIS as Excel saves it: a customer stored
// already, a new one with 髙 ① ㈱, one twice, one without a name.
const QString kShopCsv =
    u"氏名,〒,都道府県,住所1,住所2,TEL,メモ\r\n"
    u"青井　葵,100-0001,東京都,千代田区架空町1,,03-0000-0001,\r\n"
    u"髙橋　一郎,9800001,宮城県,仙台市青葉区仮町①-1,㈱テスト商事,022-000-0004,\"初回, 電話注文\"\r\n"
    u",530-0001,大阪府,大阪市北区例町2,,06-0000-0002,名前なし\r\n"
    u"髙橋　一郎,980-0001,宮城県,仙台市青葉区仮町①-1,㈱テスト商事,022-000-0004,\r\n"_s;

TEST_F(ImportActionsTest, ACsvThroughThePreviewIntoTheFile)
{
    StoreCustomers({kAoi});
    const QString csv = WriteCsv(u"shop.csv"_s, Cp932(kShopCsv));
    const QString unusable = dir_.filePath(u"unusable.csv"_s);
    Show();
    Preview preview;
    QString countLine;
    answers_ = {ChooseFile(csv), InPreview(preview, u"importButton"_s), Press(u"Yes"_s, &countLine),
                ChooseFile(unusable), Press(u"OK"_s)};
    Trigger("ImportAction");

    EXPECT_EQ(dialogs_,
              (QStringList{"OpenFileDialog", "ImportDialog", "YesNoBox", "SaveFileDialog", "InformationBox"}));
    EXPECT_EQ(preview.counts, u"登録 1件・登録済 2件・取り込めない 1件"_s);
    EXPECT_EQ(preview.roles,
              (QStringList{"申込者名", "郵便番号", "都道府県", "住所", "住所", "電話番号", "（使わない）"}));
    ASSERT_EQ(preview.rows.size(), 4u);
    EXPECT_EQ(preview.rows[0].last(), u"登録済"_s);
    EXPECT_EQ(preview.rows[1], (QStringList{"髙橋　一郎", "980-0001", "宮城県", "仙台市青葉区仮町①-1 ㈱テスト商事",
                                            "022-000-0004", ""}));
    EXPECT_EQ(preview.rows[2].last(), u"名前がありません。"_s);
    EXPECT_EQ(preview.rows[3].last(), u"登録済"_s);
    EXPECT_TRUE(countLine.startsWith(u"4件を読み込みました（登録 1件・登録済 2件・取り込めない 1件）"_s))
        << countLine.toStdString();

    EXPECT_EQ(support::StoredCustomers(File()),
              (std::vector<CustomerRecord>{kAoi, Customer(u"髙橋　一郎"_s, u"980-0001"_s, u"宮城県"_s,
                                                          u"仙台市青葉区仮町①-1 ㈱テスト商事"_s, u"022-000-0004"_s)}));
    EXPECT_EQ(support::LineCount(Ui(*form_).customerList), 2);
    EXPECT_EQ(Ui(*form_).resultLabel->text(), u"検索結果：2件"_s);
    // The unusable row to correct, with its reason.
    EXPECT_EQ(support::ReadBytes(unusable),
              "\xEF\xBB\xBF" +
                  u"氏名,〒,都道府県,住所1,住所2,TEL,メモ,理由\r\n"
                  u",530-0001,大阪府,大阪市北区例町2,,06-0000-0002,名前なし,名前がありません。\r\n"_s.toUtf8());
}

TEST_F(ImportActionsTest, NothingChangesUntilImportIsPressed)
{
    StoreCustomers({kAoi});
    const QString csv = WriteCsv(u"shop.csv"_s, Cp932(kShopCsv));
    const QByteArray before = support::ReadBytes(File());
    Show();
    Preview preview;
    // The name column changed to another: every row then lacks a name.
    answers_ = {ChooseFile(csv), InPreview(preview, u"cancelButton"_s, [](QDialog &d) {
                    auto *choice = d.findChild<QComboBox *>(u"roleChoice_6"_s);
                    choice->setCurrentIndex(choice->findText(u"申込者名"_s));
                    emit choice->activated(choice->currentIndex());
                })};
    Trigger("ImportAction");
    EXPECT_EQ(preview.counts, u"登録 2件・登録済 0件・取り込めない 2件"_s);
    EXPECT_EQ(preview.roles[0], u"（使わない）"_s);
    EXPECT_EQ(support::ReadBytes(File()), before);
    EXPECT_EQ(support::LineCount(Ui(*form_).customerList), 1);
}

TEST_F(ImportActionsTest, DroppedFilesAreBroughtInAndOthersRefused)
{
    StoreCustomers({kAoi});
    const QString csv = WriteCsv(u"shop.tsv"_s, u"お名前\t電話\n空野　そら\t011-000-0003\n"_s.toUtf8());
    const QString picture = WriteCsv(u"photo.png"_s, QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    ListWindow &list = Show();
    Preview preview;
    answers_ = {InPreview(preview, u"importButton"_s), Press(u"OK"_s)};
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(csv), QUrl::fromLocalFile(picture)});
    QDragEnterEvent enter(QPoint(50, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &drop);
    // The files are read once the drop has returned.
    EXPECT_TRUE(QTest::qWaitFor([this] { return answers_.empty() && boxes_.size() == 1; }));
    EXPECT_EQ(preview.counts, u"登録 1件・登録済 0件・取り込めない 0件"_s);
    EXPECT_EQ(support::LineCount(Ui(list).customerList), 2);
    EXPECT_EQ(boxes_[0].text, u"photo.png を取り込めません。\n名簿として読めるファイルではありません。"_s);
}

TEST_F(ImportActionsTest, EscapeStopsBetweenBatchesAndKeepsWhatIsStored)
{
    StoreCustomers({kAoi});
    QString text = u"氏名,住所,電話\n"_s;
    const int rows = int(importing::kBatchSize) + 5000;
    for (int i = 0; i < rows; ++i)
        text += u"顧客%1,東京都千代田区%1,03-0000-%2\n"_s.arg(i).arg(i % 10000, 4, 10, QChar(u'0'));
    const QString csv = WriteCsv(u"many.csv"_s, text.toUtf8());
    ListWindow &list = Show();
    Preview preview;
    QString done;
    answers_ = {ChooseFile(csv),
                InPreview(preview, u"importButton"_s,
                          [&list](QDialog &) {
                              // Arrives once the first batch is stored.
                              QCoreApplication::postEvent(
                                  Ui(list).customerList,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                          }),
                Press(u"OK"_s, &done)};
    Trigger("ImportAction");
    EXPECT_EQ(preview.counts, u"登録 %1件・登録済 0件・取り込めない 0件"_s.arg(rows));
    EXPECT_TRUE(done.startsWith(u"取り込みを中止しました。"_s)) << done.toStdString();
    // The first batch, and the customer stored before.
    EXPECT_EQ(support::RawDb(File()).scalar("SELECT count(*) FROM meibo"), std::to_string(importing::kBatchSize + 1));
    EXPECT_TRUE(done.contains(u"取り込まなかった顧客：5000件"_s)) << done.toStdString();
    EXPECT_EQ(support::RawDb(File()).scalar("PRAGMA integrity_check"), "ok");
}

// The batches are stored beside the window's thread: while one is on its way
// (here held at its commit, as a slow disk or server holds it) the window
// still reads its events, and Escape then stops after that batch.
TEST_F(ImportActionsTest, TheWindowReadsEscapeWhileABatchIsStored)
{
    QString text = u"氏名,住所,電話\n"_s;
    const int rows = int(importing::kBatchSize) + 10;
    for (int i = 0; i < rows; ++i)
        text += u"顧客%1,東京都千代田区%1,03-0000-%2\n"_s.arg(i).arg(i % 10000, 4, 10, QChar(u'0'));
    const QString csv = WriteCsv(u"many.csv"_s, text.toUtf8());
    ListWindow &list = Show();
    std::atomic<bool> committing = false, pressed = false, pressedMeanwhile = false;
    store::testing::beforeRegistrationStep = [&](store::RegistrationStep step) {
        if (step != store::kCommitBatch || committing.exchange(true))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!pressed && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pressedMeanwhile = pressed.load();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (committing && !pressed) {
            QTest::keyClick(Ui(list).customerList, Qt::Key_Escape);
            pressed = true;
        }
    });
    watch.start(20);
    Preview preview;
    QString done;
    answers_ = {ChooseFile(csv), InPreview(preview, u"importButton"_s), Press(u"OK"_s, &done)};
    Trigger("ImportAction");
    watch.stop();
    store::testing::beforeRegistrationStep = nullptr;
    EXPECT_TRUE(pressedMeanwhile) << "the window read nothing until the batch was stored";
    EXPECT_TRUE(done.startsWith(u"取り込みを中止しました。"_s)) << done.toStdString();
    EXPECT_EQ(support::RawDb(File()).scalar("SELECT count(*) FROM meibo"), std::to_string(importing::kBatchSize));
    EXPECT_TRUE(done.contains(u"取り込まなかった顧客：10件"_s)) << done.toStdString();
}

TEST_F(ImportActionsTest, AnOldAccessMeiboIsMovedIntoANewFile)
{
    const QString fixture = QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb");
    ASSERT_TRUE(QFile::copy(fixture, File()));
    ListWindow &list = Show();
    // The window stays open and says what the file is.
    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Ui(list).resultLabel->text(), u"meibo.mdb は以前の形式 (Access) のファイルです。"_s);
    EXPECT_FALSE(Action("ImportAction")->isEnabled());

    Preview preview;
    QString done;
    answers_ = {InPreview(preview, u"importButton"_s), Press(u"OK"_s, &done)};
    Trigger("MoveOldListAction");
    EXPECT_EQ(preview.counts, u"登録 5件・登録済 0件・取り込めない 0件"_s);
    const QStringList kept = QDir(dir_.path()).entryList({u"meibo-access-*.mdb"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(done.contains(u"以前の名簿は %1 として残しました。"_s.arg(kept[0]))) << done.toStdString();
    EXPECT_EQ(support::ReadBytes(dir_.filePath(kept[0])), support::ReadBytes(fixture));

    EXPECT_EQ(
        support::StoredCustomers(File()),
        (std::vector<CustomerRecord>{
            Customer(u"山田　太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区架空町1-2-3 サンプルビル101"_s,
                     u"03-0000-0001"_s),
            Customer(u"鈴木　花子"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区例町二丁目4番5号"_s, u"06-0000-0002"_s),
            Customer(u"佐藤　次郎"_s, u"060-0001"_s, u"北海道"_s, u"札幌市中央区見本通3-4 コーポ見本２０２号"_s,
                     u"011-000-0003"_s),
            Customer(u"髙橋　一郎"_s, u"980-0001"_s, u"宮城県"_s, u"仙台市青葉区仮町①-１"_s, u"022-000-0004"_s),
            Customer(u"渡辺　美咲"_s, u"812-0001"_s, u"福岡県"_s, u"福岡市博多区試験町5－6－7"_s, u"090-0000-0005"_s),
        }));
    EXPECT_EQ(Ui(list).resultLabel->text(), u"検索結果：5件"_s);
    EXPECT_FALSE(Action("MoveOldListAction")->isEnabled());
    EXPECT_TRUE(Action("ImportAction")->isEnabled());
}

TEST_F(ImportActionsTest, AMoveCancelledInThePreviewChangesNothing)
{
    const QString fixture = QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb");
    ASSERT_TRUE(QFile::copy(fixture, File()));
    Show();
    Preview preview;
    answers_ = {InPreview(preview, u"cancelButton"_s)};
    Trigger("MoveOldListAction");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"meibo.mdb"_s});
    EXPECT_EQ(support::ReadBytes(File()), support::ReadBytes(fixture));
}

}  // namespace
