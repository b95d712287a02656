// What a screen reader hears in both windows: every control has a name, the
// boxes and the two filter buttons are told apart, and the visible texts stay.
#include "mainwin/main_window.h"
#include "listwin/list_window.h"
#include "toolkit/toolkit.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"
#include "support/windows.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString Said(QWidget *widget, QAccessible::Text what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QString();
}

// Every control of the window has a name; those that take the focus or show
// a value have a description too, and no two share a name.
void ExpectEveryControlNamed(QWidget *window)
{
    std::set<QString> names;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Skipped: the parts Qt builds inside a control (viewport, scroll bars),
        // and menus, which are windows of their own and read out their items.
        if (control->objectName().isEmpty() || control->objectName().startsWith(u"qt_"_s) || control->isWindow())
            continue;
        const std::string which = control->objectName().toStdString();
        const QString name = Said(control, QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << which;
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractButton *>(control) ||
            qobject_cast<QAbstractScrollArea *>(control)) {
            EXPECT_FALSE(Said(control, QAccessible::Description).isEmpty()) << which;
        }
        if (!qobject_cast<QLabel *>(control)) {
            EXPECT_TRUE(names.insert(name).second) << which << " shares the name " << name.toStdString();
        }
    }
}

class AccessibleTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        support::TempDirTest::SetUp();
        // No meibo.mdb: the list window's opening search fails into these.
        toolkit::SetMessageBoxHook([](const toolkit::MessageBoxRequest &) {});
        toolkit::SetEndProgramHook([] {});
    }
    void TearDown() override
    {
        toolkit::SetMessageBoxHook(nullptr);
        toolkit::SetEndProgramHook(nullptr);
        support::TempDirTest::TearDown();
    }
};

TEST_F(AccessibleTest, MainWindowControlsAreNamedAfterTheirCaptions)
{
    MainWindow form;
    ExpectEveryControlNamed(&form);
    const support::MainWindowControls f = support::Ui(form);
    const std::array<QString, 5> captions{u"名前"_s, u"郵便番号"_s, u"都道府県名"_s, u"住所"_s, u"電話番号"_s};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Said(f.valueBoxes[i], QAccessible::Name), captions[i]);
        EXPECT_EQ(Said(f.keyBoxes[i], QAccessible::Name), captions[i] + u"の見出し"_s);
        EXPECT_EQ(Said(f.captionLabels[i], QAccessible::Name), captions[i]);
        // The value box is read out as its value, disabled or not.
        f.valueBoxes[i]->setText(u"値"_s);
        EXPECT_EQ(Said(f.valueBoxes[i], QAccessible::Value), u"値"_s);
    }
    EXPECT_EQ(Said(f.pasteBox, QAccessible::Name), u"メール本文"_s);
    EXPECT_EQ(Said(f.listButton, QAccessible::Name), u"名簿"_s);
    EXPECT_EQ(Said(f.webPageButton, QAccessible::Name), u"Tolvaraのホームページへ"_s);
    EXPECT_EQ(Said(f.statusLabel, QAccessible::Name), f.statusLabel->text());  // the status itself, as it changes
}

TEST_F(AccessibleTest, ListWindowTellsItsTwoFilterButtonsApart)
{
    ListWindow list;
    ExpectEveryControlNamed(&list);
    const support::ListWindowControls f = support::Ui(list);
    const std::vector<std::pair<QWidget *, QString>> names{
        {f.showAllButton, u"全件表示"_s},
        {f.prefectureFilterButton, u"都道府県で絞込み"_s},
        {f.nameFilterButton, u"名前で絞込み"_s},
        {f.prefectureFilter, u"絞り込む都道府県"_s},
        {f.nameFilter, u"絞り込む名前"_s},
        {f.customerList, u"検索結果"_s},
        {f.prefectureFrame, u"都道府県による絞込み"_s},
        {f.nameFrame, u"名前による絞込み"_s},
    };
    for (const auto &[control, name] : names)
        EXPECT_EQ(Said(control, QAccessible::Name), name) << control->objectName().toStdString();
    // The buttons still show the same caption.
    EXPECT_EQ(f.prefectureFilterButton->text(), u"絞込み"_s);
    EXPECT_EQ(f.nameFilterButton->text(), u"絞込み"_s);
}

}  // namespace
