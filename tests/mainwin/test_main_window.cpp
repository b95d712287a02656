#include "mainwin/main_window.h"
#include "support/customers.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/typing.h"
#include "support/windows.h"
#include "toolkit/qt_language.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextBrowser>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using support::Ui;

namespace {

const QString kStartText = u"↓下のテキストボックスに、メール本文を貼りつけてください。自動的に名簿登録します。"_s;

// The order mail with LF line breaks, as a mail program on Linux copies it.
QString LfMail(const QString &name = u"佐藤花子"_s)
{
    return support::OrderMail(
        support::Customer(name, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s, u"06-1111-2222"_s),
        {.lineBreak = u"\n", .first = u"ご注文内容", .last = {}});
}

class MainWindowTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        toolkit::SetOpenUrlHook([this](const QUrl &url) { opened_.push_back(url); });
    }
    void TearDown() override
    {
        form_.reset();
        toolkit::SetOpenUrlHook(nullptr);
        toolkit::SetScreenSizeOverride(std::nullopt);
        TempDirTest::TearDown();
    }
    MainWindow &Form()
    {
        if (!form_)
            form_ = std::make_unique<MainWindow>();
        return *form_;
    }
    std::array<QString, 5> Values()
    {
        std::array<QString, 5> v;
        for (int i = 0; i < 5; ++i)
            v[i] = Ui(Form()).valueBoxes[i]->text();
        return v;
    }
    void Press(Qt::MouseButton button)
    {
        QWidget *viewport = Ui(Form()).pasteBox->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }
    void ShowActive()
    {
        Form().show();
        QApplication::setActiveWindow(&Form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    }

    std::vector<QUrl> opened_;
    std::unique_ptr<MainWindow> form_;
};

TEST_F(MainWindowTest, StartState)
{
    MainWindow &f = Form();
    EXPECT_EQ(f.windowTitle(), u"Velmiro Ver.1.0.0"_s);
    EXPECT_EQ(Ui(f).statusLabel->text(), kStartText);
    EXPECT_EQ(Ui(f).listButton->text(), u"名簿"_s);
    EXPECT_EQ(Ui(f).noticeFrame->title(), u"お知らせ"_s);
    EXPECT_EQ(Ui(f).webPageButton->text(), u"Tolvaraのホームページへ"_s);
    EXPECT_EQ(Ui(f).noticeLabel->text(),
              u"私の使ってる格安ショッピングカートです。CGIプログラムなどの専門知識がなくても\u3000"
              u"ネットショップのオナーになれちゃいます。\u3000便利な世の中になったものです。"
              u"\uFF08\uFF3E\uFF3E\uFF09/\u3000"_s);
    const std::array<QString, 5> keys{u"申込者名 = "_s, u"郵便番号 = "_s, u"都道府県 = "_s, u"ご 住 所 = "_s,
                                      u"電話番号 = "_s};
    const std::array<QString, 5> captions{u"名前"_s, u"郵便番号"_s, u"都道府県名"_s, u"住所"_s, u"電話番号"_s};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Ui(f).keyBoxes[i]->text(), keys[i]);
        EXPECT_TRUE(Ui(f).keyBoxes[i]->isEnabled());
        EXPECT_EQ(Ui(f).captionLabels[i]->text(), captions[i]);
        EXPECT_TRUE(Ui(f).valueBoxes[i]->text().isEmpty());
        EXPECT_FALSE(Ui(f).valueBoxes[i]->isEnabled());
    }
    EXPECT_TRUE(Ui(f).pasteBox->Text().isEmpty());
    EXPECT_FALSE(Ui(f).listButton->isDefault() || Ui(f).listButton->autoDefault());
    EXPECT_FALSE(Ui(f).webPageButton->isDefault() || Ui(f).webPageButton->autoDefault());

    ShowActive();
    EXPECT_EQ(QApplication::focusWidget(), Ui(f).pasteBox);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f.minimumSize(), f.maximumSize());  // fixed size
}

TEST_F(MainWindowTest, LayoutFollowsTwips)
{
    MainWindow &f = Form();
    auto px = [](int twips) { return toolkit::TwipsToPixels(twips); };
    EXPECT_EQ(f.size(), QSize(px(3720), px(7800)));
    EXPECT_EQ(Ui(f).pasteBox->geometry(), QRect(px(120), px(840), px(3495), px(1935)));
    EXPECT_EQ(Ui(f).noticeFrame->geometry(), QRect(px(120), px(6000), px(3495), px(1695)));
    EXPECT_EQ(Ui(f).webPageButton->geometry(), QRect(px(240), px(240), px(3015), px(375)));
    EXPECT_EQ(Ui(f).valueBoxes[4]->geometry(), QRect(px(120), px(3240 + 2400), px(3495), px(270)));
    EXPECT_EQ(Ui(f).keyBoxes[2]->geometry(), QRect(px(2400), px(2955 + 1200), px(1215), px(270)));
    // No two visible controls of the window overlap.
    const QList<QWidget *> controls = f.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *a : controls) {
        for (QWidget *b : controls) {
            if (a == b || a->isWindow() || b->isWindow())
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, PlacementFormula)
{
    // floor in twips: 100 twips from the right edge, a third of the free height.
    EXPECT_EQ(MainWindow::Placement({19200, 10800}, {3810, 8235}), QPointF(15290, 855));
    EXPECT_EQ(MainWindow::Placement({10000.5, 7801}, {3720, 7800}), QPointF(6180, 0));
    // Too small a screen: negative, and -0.5 floors to -1.
    EXPECT_EQ(MainWindow::Placement({3000, 7798.5}, {3720, 7800}), QPointF(-820, -1));
}

TEST_F(MainWindowTest, LoadPlacesWindowOnTheScreen)
{
    toolkit::SetScreenSizeOverride(QSizeF(3000, 6000));
    MainWindow &f = Form();
    const QSizeF outer = toolkit::OuterSizeTwips(&f);
    const QPointF at = MainWindow::Placement({3000, 6000}, outer);
    EXPECT_LT(at.x(), 0);
    EXPECT_LT(at.y(), 0);
    EXPECT_EQ(f.pos(), QPoint(toolkit::TwipsToPixels(at.x()), toolkit::TwipsToPixels(at.y())));
}

TEST_F(MainWindowTest, AnyMouseButtonEmptiesPasteBoxOnly)
{
    MainWindow &f = Form();
    Ui(f).pasteBox->SetText(LfMail());
    const auto values = Values();
    ASSERT_EQ(values[0], u"佐藤花子"_s);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        Ui(f).pasteBox->SetText(u"何か"_s);
        Ui(f).statusLabel->setText(u"前の表示"_s);
        Press(button);
        EXPECT_TRUE(Ui(f).pasteBox->Text().isEmpty()) << button;
        Press(button);  // already empty: still empty, nothing else changes
        EXPECT_TRUE(Ui(f).pasteBox->Text().isEmpty());
        EXPECT_EQ(Values(), values);
        EXPECT_EQ(Ui(f).statusLabel->text(), u"前の表示"_s);
    }
}

TEST_F(MainWindowTest, SecondPressOfADoubleClickEmptiesToo)
{
    MainWindow &f = Form();
    ShowActive();
    QSignalSpy downs(Ui(f).pasteBox, &toolkit::MultiLineTextBox::MouseDown);
    Press(Qt::LeftButton);
    // A mail pasted between the two presses of a double-click is emptied by
    // the second press, not selected word by word.
    Ui(f).pasteBox->SetText(LfMail());
    QWidget *viewport = Ui(f).pasteBox->viewport();
    const QPointF at(5, 5);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(viewport, &second);
    EXPECT_EQ(downs.count(), 2);
    EXPECT_TRUE(Ui(f).pasteBox->Text().isEmpty());
    EXPECT_FALSE(Ui(f).pasteBox->textCursor().hasSelection());
}

TEST_F(MainWindowTest, TypedLineBreakIsCrLfWhateverTheShiftKey)
{
    MainWindow &f = Form();
    ShowActive();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (Qt::KeyboardModifiers shift :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            Ui(f).pasteBox->SetText(QString());
            QTest::keyClick(Ui(f).pasteBox, key, shift);
            EXPECT_EQ(Ui(f).pasteBox->Text(), u"\r\n"_s) << key << " " << shift;
        }
    }
    // A mail typed with Shift+Enter at each line's end is cut like any other.
    Ui(f).pasteBox->SetText(QString());
    const QStringList lines = LfMail().split(u'\n');
    for (const QString &line : lines) {
        TypeText(Ui(f).pasteBox, line);
        QTest::keyClick(Ui(f).pasteBox, Qt::Key_Return, Qt::ShiftModifier);
    }
    EXPECT_EQ(Values()[0], u"佐藤花子"_s);
    EXPECT_EQ(Values()[4], u"06-1111-2222"_s);
    // A line separator that comes with pasted text is kept as it came.
    Ui(f).pasteBox->SetText(u"a\u2028b"_s);
    EXPECT_EQ(Ui(f).pasteBox->Text(), u"a\u2028b"_s);
}

TEST_F(MainWindowTest, TypingRunsExtractionOnEveryChange)
{
    MainWindow &f = Form();
    ShowActive();
    QSignalSpy changes(Ui(f).pasteBox, &toolkit::MultiLineTextBox::Change);
    const QString mail = LfMail(u"Ab"_s);
    TypeText(Ui(f).pasteBox, mail);
    EXPECT_EQ(changes.count(), mail.size());  // one run per typed character
    EXPECT_EQ(Values()[0], u"Ab"_s);
    // One more character in the name line is a new run with the new value.
    QTextCursor cursor = Ui(f).pasteBox->textCursor();
    cursor.setPosition(mail.indexOf(u"Ab"_s) + 2);
    Ui(f).pasteBox->setTextCursor(cursor);
    TypeText(Ui(f).pasteBox, u"c"_s);
    EXPECT_EQ(Values()[0], u"Abc"_s);
    EXPECT_EQ(Values()[4], u"06-1111-2222"_s);
}

TEST_F(MainWindowTest, PastedLfMailFillsValueBoxes)
{
    MainWindow &f = Form();
    ShowActive();
    QApplication::clipboard()->setText(LfMail());
    QSignalSpy changes(Ui(f).pasteBox, &toolkit::MultiLineTextBox::Change);
    QTest::keyClick(Ui(f).pasteBox, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Values(), (std::array<QString, 5>{u"佐藤花子"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s,
                                                u"06-1111-2222"_s}));
    // The box hands over every line break as CR LF, other characters untouched.
    EXPECT_TRUE(Ui(f).pasteBox->Text().contains(u"\r\n申込者名 = 佐藤花子\r\n"_s));
}

TEST_F(MainWindowTest, PasteBoxKeepsTextExactly)
{
    MainWindow &f = Form();
    const QString raw = u"a\u00A0b\tc\u3000d\r\ne\rf\ng"_s;
    Ui(f).pasteBox->SetText(raw);
    EXPECT_EQ(Ui(f).pasteBox->Text(), u"a\u00A0b\tc\u3000d\r\ne\r\nf\r\ng"_s);
    // A value box gives back exactly what was set, line feeds included.
    Ui(f).valueBoxes[0]->setText(u" x\ny\u3000"_s);
    EXPECT_EQ(Ui(f).valueBoxes[0]->text(), u" x\ny\u3000"_s);
}

// A line of thousands of letters with no place to break a word (pasted
// before an order) is wrapped anywhere, which is how word wrapping ends up
// showing it, only without the time that grows with the square of its
// length; the order is read, the text kept exactly, one change run. Once
// the box is emptied, a mail's lines wrap at their words again.
TEST_F(MainWindowTest, AnUnbrokenLineIsWrappedAnywhereOrdinaryLinesAtWords)
{
    MainWindow &f = Form();
    ShowActive();
    toolkit::MultiLineTextBox *box = Ui(f).pasteBox;
    const auto firstLineOf = [box](int blockNumber) {
        const QTextBlock block = box->document()->findBlockByNumber(blockNumber);
        return block.text().left(block.layout()->lineAt(0).textLength());
    };
    const QString words = u"Thank you for your order, it ships within three days from our warehouse."_s;
    QApplication::clipboard()->setText(words + u"\n"_s + LfMail());
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_TRUE(firstLineOf(0).endsWith(u' ')) << firstLineOf(0).toStdString();

    Press(Qt::LeftButton);
    const QString unbroken(20000, u'x');
    QApplication::clipboard()->setText(unbroken + u"\n"_s + words + u"\n"_s + LfMail(u"長行太郎"_s));
    QSignalSpy changes(box, &toolkit::MultiLineTextBox::Change);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_TRUE(box->Text().startsWith(unbroken + u"\r\n"_s + words + u"\r\n"_s));
    EXPECT_EQ(Ui(f).statusLabel->text(), u"名簿登録終了しました。"_s);
    EXPECT_EQ(Values()[0], u"長行太郎"_s);

    Press(Qt::LeftButton);
    EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTest::keyClicks(box, words);
    EXPECT_TRUE(firstLineOf(0).endsWith(u' ')) << firstLineOf(0).toStdString();
}

// On a full disk a paste says so on the status line's second line, and
// the list is as it was.
TEST_F(MainWindowTest, AFullDiskIsToldAsSuch)
{
    const QString disk = support::SmallDiskDir();
    if (disk.isEmpty())
        return support::RunOnSmallDisk("MainWindowTest.AFullDiskIsToldAsSuch");
    ASSERT_TRUE(QDir::setCurrent(disk));
    MainWindow &f = Form();
    Ui(f).pasteBox->SetText(LfMail(u"先客"_s));
    ASSERT_EQ(Ui(f).statusLabel->text(), u"名簿登録終了しました。"_s);
    const QByteArray before = support::ReadBytes(u"meibo.mdb"_s);
    {
        QFile filler(u"filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    Press(Qt::LeftButton);
    Ui(f).pasteBox->SetText(LfMail(u"後客"_s));
    EXPECT_EQ(Ui(f).statusLabel->text(), u"抽出できませんでした。\nディスクの空きが足りません。"_s);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), before);
}

TEST_F(MainWindowTest, FailedCutKeepsValuesAndReports)
{
    MainWindow &f = Form();
    Ui(f).pasteBox->SetText(LfMail());
    const auto values = Values();
    Ui(f).pasteBox->SetText(u"申込者名 ＝ 誰か\n"_s);
    EXPECT_EQ(Ui(f).statusLabel->text(), u"抽出できませんでした。"_s);
    EXPECT_EQ(Values(), values);
    Ui(f).statusLabel->setText(u"前の表示"_s);
    Ui(f).pasteBox->SetText(QString());  // an empty box is no failure
    EXPECT_EQ(Ui(f).statusLabel->text(), u"前の表示"_s);
}

TEST_F(MainWindowTest, EditedKeyChangesNextRun)
{
    MainWindow &f = Form();
    Ui(f).keyBoxes[2]->setText(u"県 = "_s);
    Ui(f).pasteBox->SetText(LfMail());       // the mail has no "県 = " line of its own
    EXPECT_EQ(Values()[2], u"大阪府"_s);  // found inside "都道府県 = 大阪府"
    Ui(f).keyBoxes[2]->setText(u"府県 = "_s);
    EXPECT_EQ(Values()[2], u"大阪府"_s);  // editing a key runs nothing by itself
    Ui(f).keyBoxes[1]->setText(u"〒 = "_s);
    Ui(f).pasteBox->SetText(LfMail(u"別人"_s));
    EXPECT_EQ(Ui(f).statusLabel->text(), u"抽出できませんでした。"_s);
    EXPECT_EQ(Values()[0], u"佐藤花子"_s);
}

TEST_F(MainWindowTest, TabWalksFocusOrder)
{
    MainWindow &f = Form();
    ShowActive();
    const std::vector<QWidget *> expected{Ui(f).listButton, Ui(f).keyBoxes[0], Ui(f).keyBoxes[1],   Ui(f).keyBoxes[2],
                                          Ui(f).keyBoxes[3],   Ui(f).keyBoxes[4], Ui(f).webPageButton, Ui(f).pasteBox};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "got " << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_FALSE(Ui(f).pasteBox->toPlainText().contains(u'\t'));
    // Enter in the paste box starts a new line and presses no button.
    QSignalSpy clicks1(Ui(f).listButton, &QPushButton::clicked);
    QSignalSpy clicks2(Ui(f).webPageButton, &QPushButton::clicked);
    QTest::keyClick(Ui(f).pasteBox, Qt::Key_Return);
    EXPECT_EQ(Ui(f).pasteBox->Text(), u"\r\n"_s);
    EXPECT_EQ(clicks1.count() + clicks2.count(), 0);
}

// Reaching the paste box with Tab (or Shift+Tab) selects the mail in it, so
// Ctrl+V replaces it and the new customer is the one cut and stored.
TEST_F(MainWindowTest, TabIntoThePasteBoxSelectsItsTextForTheNextPaste)
{
    MainWindow &f = Form();
    ShowActive();
    Ui(f).pasteBox->SetText(LfMail(u"佐藤花子"_s));
    ASSERT_EQ(Values()[0], u"佐藤花子"_s);

    Ui(f).webPageButton->setFocus();
    QTest::keyClick(Ui(f).webPageButton, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Ui(f).pasteBox);
    EXPECT_EQ(Ui(f).pasteBox->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'),
              LfMail(u"佐藤花子"_s));

    QApplication::clipboard()->setText(LfMail(u"鈴木一郎"_s));
    QTest::keyClick(Ui(f).pasteBox, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ui(f).pasteBox->toPlainText(), LfMail(u"鈴木一郎"_s));
    EXPECT_EQ(Values()[0], u"鈴木一郎"_s);
    EXPECT_EQ(Ui(f).statusLabel->text(), u"名簿登録終了しました。"_s);

    // Backwards from the list button, too; a click still empties the box.
    Ui(f).listButton->setFocus();
    QTest::keyClick(Ui(f).listButton, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Ui(f).pasteBox);
    EXPECT_EQ(Ui(f).pasteBox->textCursor().selectedText().size(), Ui(f).pasteBox->toPlainText().size());
    Press(Qt::LeftButton);
    EXPECT_TRUE(Ui(f).pasteBox->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, WebPageButtonOpensCartPage)
{
    MainWindow &f = Form();
    Ui(f).statusLabel->setText(u"前の表示"_s);
    QTest::mouseClick(Ui(f).webPageButton, Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].scheme(), u"http"_s);
    EXPECT_EQ(opened_[0].path(), u"/cart/"_s);
    EXPECT_FALSE(opened_[0].host().isEmpty());
    EXPECT_EQ(Ui(f).statusLabel->text(), u"前の表示"_s);
}

// F1 opens the user's guide in a window of its own, once: a second F1 brings
// the same one to the front.
TEST_F(MainWindowTest, F1OpensTheGuide)
{
    MainWindow &f = Form();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_F1);
    QTest::keyClick(&f, Qt::Key_F1);
    const QList<QTextBrowser *> guides = f.findChildren<QTextBrowser *>(u"GuideText"_s);
    ASSERT_EQ(guides.size(), 1);
    EXPECT_TRUE(guides[0]->window()->isVisible());
    EXPECT_TRUE(guides[0]->toPlainText().startsWith(u"Velmiro 使い方ガイド"_s))
        << guides[0]->toPlainText().left(40).toStdString();
    EXPECT_TRUE(guides[0]->toPlainText().contains(u"サーバーにつながらないため、この PC に保留しました。"_s));
    guides[0]->window()->close();
}

// Without the test hook the address goes to xdg-open; when no browser takes
// it (xdg-open fails, or there is none and Qt finds no browser either) a
// message says so and gives the address, and the window stays as it was.
TEST_F(MainWindowTest, WebPageButtonSaysSoWhenNoBrowserOpens)
{
    std::vector<toolkit::MessageBoxRequest> boxes;
    toolkit::SetMessageBoxHook([&boxes](const toolkit::MessageBoxRequest &r) { boxes.push_back(r); });
    toolkit::SetOpenUrlHook(nullptr);
    struct Restore {
        QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
        ~Restore()
        {
            qputenv("PATH", path);
            if (!browser.isNull())
                qputenv("BROWSER", browser);
            toolkit::SetMessageBoxHook(nullptr);
        }
    } restore;
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    const QString bin = dirPath() + u"/bin"_s;
    ASSERT_TRUE(QDir().mkpath(bin));
    qputenv("PATH", QFile::encodeName(bin));
    const QString asked = dirPath() + u"/asked"_s;
    auto fakeOpener = [&](int exitCode) {
        QFile script(bin + u"/xdg-open"_s);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(asked) + "'\nexit " +
                     QByteArray::number(exitCode) + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(asked);
    };
    MainWindow &f = Form();
    Ui(f).statusLabel->setText(u"前の表示"_s);
    const QString message =
        u"ブラウザーでホームページを開けませんでした。\n次のアドレスをブラウザーで開いてください。\n"_s +
        MainWindow::CartUrl();

    fakeOpener(3);  // xdg-open: no browser found
    QTest::mouseClick(Ui(f).webPageButton, Qt::LeftButton);
    QTRY_COMPARE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, message);
    QFile got(asked);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(got.readAll()), MainWindow::CartUrl());

    fakeOpener(0);  // a browser took it
    QTest::mouseClick(Ui(f).webPageButton, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(asked));
    QTest::qWait(300);
    EXPECT_EQ(boxes.size(), 1u);

    QFile::remove(bin + u"/xdg-open"_s);  // none at all, nor any browser Qt knows
    QTest::mouseClick(Ui(f).webPageButton, Qt::LeftButton);
    QTRY_COMPARE(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, message);
    EXPECT_EQ(Ui(f).statusLabel->text(), u"前の表示"_s);
}

TEST_F(MainWindowTest, QtTextsFollowAJapaneseLocale)
{
    auto menuTexts = [this] {
        std::unique_ptr<QMenu> menu(Ui(Form()).pasteBox->createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << action->text();
        return texts.join(u'|');
    };
    EXPECT_EQ(toolkit::InstallQtTranslation(*qApp, QLocale(QLocale::English, QLocale::UnitedStates)), nullptr);
    EXPECT_TRUE(menuTexts().contains(u"&Paste"_s)) << menuTexts().toStdString();

    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_ja.qm"_s))
        GTEST_SKIP() << "Qt's Japanese translation is not installed (qt6-translations-l10n)";
    QTranslator *japanese = toolkit::InstallQtTranslation(*qApp, QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_NE(japanese, nullptr);
    const QString texts = menuTexts();
    delete japanese;  // uninstalls it again for the other tests
    EXPECT_TRUE(texts.contains(u"元に戻す"_s)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(u"貼り付け"_s)) << texts.toStdString();
    EXPECT_FALSE(texts.contains(u"Undo"_s) || texts.contains(u"Paste"_s)) << texts.toStdString();
}

// WCAG contrast ratio of two colours.
double Contrast(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a box's text as drawn: its commonest colour inside the
// frame is the background, the pixel farthest from it the text.
double DrawnContrast(QWidget *box)
{
    const QImage image = box->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            ++counts[image.pixel(x, y)];
    const QColor background =
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    double best = 1.0;
    for (const auto &[rgb, n] : counts)
        best = std::max(best, Contrast(QColor(rgb), background));
    return best;
}

TEST_F(MainWindowTest, ValueBoxesStayReadableInLightAndDarkPalettes)
{
    const QPalette original = QApplication::palette();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
    ASSERT_NE(fusion, nullptr);
    // A dark palette as GTK's dark theme gives it: light text, dim grey when disabled.
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, 0x353535},
                                {QPalette::WindowText, 0xeeeeec},
                                {QPalette::Base, 0x2d2d2d},
                                {QPalette::Text, 0xeeeeec},
                                {QPalette::Button, 0x353535},
                                {QPalette::ButtonText, 0xeeeeec},
                                {QPalette::Highlight, 0x15539e}})
        dark.setColor(role, QColor(QRgb(colour)));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(QRgb(0x919190)));
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(QRgb(0x353535)));

    MainWindow &f = Form();
    Ui(f).pasteBox->SetText(LfMail());
    for (const auto &[name, palette] : {std::pair{"light", fusion->standardPalette()}, {"dark", dark}}) {
        QApplication::setPalette(palette);  // after the window exists: a theme switched while it runs
        QApplication::processEvents();      // the change reaches the widgets through posted events
        for (QLineEdit *box : Ui(f).valueBoxes) {
            EXPECT_GE(DrawnContrast(box), 4.5) << name << " " << box->objectName().toStdString();
            EXPECT_FALSE(box->isEnabled());  // still neither focused nor edited
        }
    }
    QApplication::setPalette(original);
}

}  // namespace
