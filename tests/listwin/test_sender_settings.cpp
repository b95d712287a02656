// The sender kept in the user's configuration, and the dialog that edits it.
#include "listwin/dialogs.h"
#include "listwin/sender_dialog.h"
#include "support/example_shop.h"
#include "support/qt_printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    void TearDown() override { listwin::SetDialogHook(nullptr); }
    QString IniPath() const { return dir_.filePath(u"velmiro/velmiro.ini"_s); }

    QTemporaryDir dir_;
};

exporting::Sender Shop()
{
    exporting::Sender s = support::ExampleShop();
    s.name = u"雑貨ベルミロ, 本店"_s;  // a comma must not turn it into a list
    s.shipDate = QDate::currentDate().addDays(3);
    s.b2SlipType = u"8"_s;
    s.deliveryDate = s.shipDate.addDays(1);
    return s;
}

TEST_F(SenderSettingsTest, MissingThenSavedThenReadBack)
{
    const exporting::Sender empty = exporting::LoadSender();
    EXPECT_TRUE(empty.name.isEmpty());
    EXPECT_TRUE(empty.b2CustomerCode.isEmpty());
    EXPECT_EQ(empty.shipDate, QDate::currentDate());

    exporting::SaveSender(Shop());
    EXPECT_TRUE(QFile::exists(IniPath()));
    EXPECT_EQ(exporting::LoadSender(), Shop());
}

TEST_F(SenderSettingsTest, DamagedOrStaleValuesFallBack)
{
    exporting::SaveSender(Shop());
    {
        QSettings raw(IniPath(), QSettings::IniFormat);
        raw.setValue(u"sender/telephone"_s, QStringList{u"a"_s, u"b"_s});  // not a text
        raw.setValue(u"sender/shipDate"_s, u"2001-01-01"_s);               // in the past
        raw.setValue(u"sender/b2SlipType"_s, u"2"_s);                      // コレクト: not offered
        raw.setValue(u"sender/deliveryDate"_s, u"2001-01-02"_s);
    }
    exporting::Sender s = exporting::LoadSender();
    EXPECT_TRUE(s.telephone.isEmpty());
    EXPECT_EQ(s.name, Shop().name);
    EXPECT_EQ(s.shipDate, QDate::currentDate());
    EXPECT_EQ(s.b2SlipType, u"0"_s);
    EXPECT_FALSE(s.deliveryDate.isValid());

    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\x00\xff[sender\nname=\x01\x02", 16);
    file.close();
    s = exporting::LoadSender();
    EXPECT_EQ(s.shipDate, QDate::currentDate());
    EXPECT_NE(s.name, Shop().name);
}

// OK with a malformed value keeps the dialog open and says why; with right
// values it saves them.
TEST_F(SenderSettingsTest, DialogChecksFormatsBeforeSaving)
{
    int shown = 0;
    listwin::SetDialogHook([&](QDialog &d) {
        ++shown;
        EXPECT_EQ(d.windowTitle(), u"発送元の設定"_s);
        auto box = [&](const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); };
        box("Name")->setText(u"雑貨ベルミロ"_s);
        box("PostalCode")->setText(u"１００－０００１"_s);  // full width is fine
        box("Telephone")->setText(u"03-0000-9999"_s);
        box("B2CustomerCode")->setText(u"12345"_s);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        auto *problems = d.findChild<QLabel *>(u"Problems"_s);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(problems->text(), u"請求先顧客コードは12桁の数字です。"_s);
        EXPECT_FALSE(problems->isHidden());

        box("B2CustomerCode")->setText(u"012345678901"_s);
        // A delivery date before the ship date is refused; unchecked, none is set.
        auto *slip = d.findChild<QComboBox *>(u"B2SlipType"_s);
        slip->setCurrentIndex(slip->findText(u"ネコポス"_s));
        auto *delivery = d.findChild<QDateEdit *>(u"DeliveryDate"_s);
        EXPECT_FALSE(delivery->isEnabled());
        d.findChild<QCheckBox *>(u"DeliveryDateSet"_s)->setChecked(true);
        delivery->setDate(d.findChild<QDateEdit *>(u"ShipDate"_s)->date().addDays(-1));
        d.findChild<QPushButton *>(u"OK"_s)->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(problems->text(), u"お届け予定日は出荷予定日より後の日にしてください。"_s);
        d.findChild<QCheckBox *>(u"DeliveryDateSet"_s)->setChecked(false);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        return d.result();
    });
    EXPECT_TRUE(EditSenderSettings(nullptr));
    EXPECT_EQ(shown, 1);
    const exporting::Sender s = exporting::LoadSender();
    EXPECT_EQ(s.name, u"雑貨ベルミロ"_s);
    EXPECT_EQ(s.b2CustomerCode, u"012345678901"_s);
    EXPECT_EQ(s.b2SlipType, u"A"_s);
    EXPECT_FALSE(s.deliveryDate.isValid());

    // Cancel keeps what was saved.
    listwin::SetDialogHook([](QDialog &d) {
        d.findChild<QLineEdit *>(u"Name"_s)->setText(u"別の店"_s);
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    EXPECT_FALSE(EditSenderSettings(nullptr));
    EXPECT_EQ(exporting::LoadSender().name, u"雑貨ベルミロ"_s);
}

}  // namespace
