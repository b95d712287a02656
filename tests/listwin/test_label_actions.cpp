// 宛名ラベルを印刷… through the real list window on a real meibo.mdb: the
// dialog, a PDF read back with poppler, the preview, the kept choices, and
// the list's own font drawing 𠮷.
#include "export/export_formats.h"
#include "labels/label_sheets.h"
#include "labels/printer_adjustment.h"
#include "list_fixture.h"
#include "support/pdf_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listwin_test::Answer;
using listwin_test::Customer;
using support::Ui;

namespace {

const CustomerRecord kAoi = Customer(u"青木　葵"_s, u"150-0001"_s, u"東京都"_s,
                                     u"渋谷区神宮前1丁目2番3号　神宮前ハイツ101"_s, u"03-0000-0001"_s);
const CustomerRecord kKai =
    Customer(u"加藤　海"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田9-9"_s, u"06-0000-0002"_s);
const CustomerRecord kYoshi =
    Customer(u"𠮷野　髙子"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-0000-0003"_s);

class LabelActionsTest : public listwin_test::DialogAnswersTest {
protected:
    void SetUp() override
    {
        DialogAnswersTest::SetUp();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        listwin_test::StoreCustomers({kAoi, kKai, kYoshi});
        Show();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        Ui(*form_).customerList->setFocus();
    }
    QAction *PrintAction() const
    {
        return Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(u"PrintLabelsAction"_s);
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < support::LineCount(Ui(*form_).customerList); ++i)
            lines << support::LineText(Ui(*form_).customerList, i);
        return lines;
    }
    // Answers the label dialog: this sheet, this start, sender or not, then a button.
    static Answer Choose(const QString &sheet, int start, bool sender, const QString &button)
    {
        return [=](QDialog &d) {
            EXPECT_EQ(d.objectName(), u"LabelDialog"_s);
            auto *sheets = d.findChild<QComboBox *>(u"SheetBox"_s);
            sheets->setCurrentIndex(sheets->findData(sheet));
            d.findChild<QSpinBox *>(u"StartBox"_s)->setValue(start);
            d.findChild<QCheckBox *>(u"SenderBox"_s)->setChecked(sender);
            d.findChild<QPushButton *>(button)->click();
            return d.result();
        };
    }
    Answer SaveAs(const QString &path)
    {
        return [path](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(),
                      u"宛名ラベル_"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".pdf"_s);
            dialog.selectFile(path);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
            return d.result();
        };
    }
    static Answer Saved(const QString &first)
    {
        return [first](QDialog &d) {
            EXPECT_EQ(d.objectName(), u"InformationBox"_s);
            EXPECT_EQ(static_cast<QMessageBox &>(d).text().section(u'\n', 0, 0), first);
            return d.result();
        };
    }

    QTemporaryDir config_;
};

const support::PdfWord *Postal(const std::vector<support::PdfWord> &words, const CustomerRecord &c)
{
    for (const support::PdfWord &w : words) {
        if (w.text == u"〒"_s + c[CustomerRecord::PostalCode])
            return &w;
    }
    return nullptr;
}

TEST_F(LabelActionsTest, CtrlPPrintsTheShownCustomersToPdfFromTheChosenLabel)
{
    const QString path = dir_.filePath(u"labels.pdf"_s);
    answers_.push_back(Choose(u"a4-12"_s, 5, false, u"PdfButton"_s));
    answers_.push_back(SaveAs(path));
    answers_.push_back(Saved(u"3件の宛名ラベルを保存しました。"_s));
    QTest::keyClick(Ui(*form_).customerList, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs_, (QStringList{u"LabelDialog"_s, u"SaveFileDialog"_s, u"InformationBox"_s}));

    // The labels in the list's order, from label 5 of the 2 × 6 sheet on.
    const auto words = support::PdfWords(path);
    const labels::Sheet sheet = *labels::SheetById(u"a4-12"_s);
    const QStringList lines = Lines();
    for (const CustomerRecord &c : {kAoi, kKai, kYoshi}) {
        const int slot = 4 + int(lines.indexOf(ListWindow::ListLine(c)));
        const support::PdfWord *postal = Postal(words, c);
        ASSERT_TRUE(postal) << c[CustomerRecord::Name].toStdString();
        EXPECT_EQ(postal->page, 0);
        EXPECT_TRUE(sheet.SlotMm(slot).contains(postal->mm)) << slot;
    }
    const auto fonts = support::PdfFonts(path);
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](const support::PdfFont &f) {
        return f.name.startsWith(u"NotoSansCJK"_s) && f.embedded;
    })) << "𠮷 drawn from the fallback font";

    // The next time the dialog offers what was chosen.
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.findChild<QComboBox *>(u"SheetBox"_s)->currentData().toString(), u"a4-12"_s);
        EXPECT_EQ(d.findChild<QSpinBox *>(u"StartBox"_s)->value(), 5);
        EXPECT_EQ(d.findChild<QLabel *>(u"Summary"_s)->text(), u"3件のラベルを用紙1枚に印刷します。"_s);
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    PrintAction()->trigger();
}

TEST_F(LabelActionsTest, SeveralSelectedLinesOnlyWithTheSenderLine)
{
    exporting::Sender sender;
    sender.name = u"ベルミロ商店"_s;
    sender.postalCode = u"160-0022"_s;
    sender.address = u"東京都新宿区新宿1-2-3"_s;
    sender.telephone = u"03-1111-2222"_s;
    exporting::SaveSender(sender);
    Ui(*form_).customerList->clearSelection();
    for (const CustomerRecord &c : {kAoi, kKai})
        support::SelectLine(Ui(*form_).customerList, int(Lines().indexOf(ListWindow::ListLine(c))));

    const QString path = dir_.filePath(u"selected.pdf"_s);
    answers_.push_back(Choose(u"a4-44"_s, 1, true, u"PdfButton"_s));
    answers_.push_back(SaveAs(path));
    answers_.push_back(Saved(u"2件の宛名ラベルを保存しました。"_s));
    PrintAction()->trigger();

    const auto words = support::PdfWords(path);
    EXPECT_TRUE(Postal(words, kAoi));
    EXPECT_TRUE(Postal(words, kKai));
    EXPECT_FALSE(Postal(words, kYoshi)) << "not selected";
    const auto senders =
        std::count_if(words.begin(), words.end(), [](const support::PdfWord &w) { return w.text == u"〒160-0022"_s; });
    EXPECT_EQ(senders, 2) << "one sender line a label";
}

TEST_F(LabelActionsTest, PreviewShowsTheLabelsOnTheirPages)
{
    answers_.push_back(Choose(u"a4-12"_s, 12, false, u"PreviewButton"_s));
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"LabelPreview"_s);
        auto *preview = d.findChild<QPrintPreviewWidget *>();
        EXPECT_TRUE(preview);
        if (preview) {
            preview->updatePreview();
            EXPECT_EQ(preview->pageCount(), 2) << "label 12 and two of the next sheet";
        }
        return int(QDialog::Rejected);
    });
    // Closed without printing, the preview returns to the choices as they were.
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.findChild<QSpinBox *>(u"StartBox"_s)->value(), 12);
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    PrintAction()->trigger();
    EXPECT_EQ(dialogs_, (QStringList{u"LabelDialog"_s, u"LabelPreview"_s, u"LabelDialog"_s}));
}

// With no sender set, 発送元の設定… in the label dialog sets one; the box to
// print it is then ready and ticked, and the labels carry it.
TEST_F(LabelActionsTest, TheSenderIsSetFromTheLabelDialog)
{
    const QString path = dir_.filePath(u"sender.pdf"_s);
    answers_.push_back([](QDialog &d) {
        auto *box = d.findChild<QCheckBox *>(u"SenderBox"_s);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->toolTip().contains(u"発送元の設定…"_s)) << box->toolTip().toStdString();
        d.findChild<QPushButton *>(u"SenderSettingsButton"_s)->click();
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
        d.findChild<QPushButton *>(u"PdfButton"_s)->click();
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"SenderDialog"_s);
        d.findChild<QLineEdit *>(u"Name"_s)->setText(u"ベルミロ商店"_s);
        d.findChild<QLineEdit *>(u"PostalCode"_s)->setText(u"160-0022"_s);
        d.findChild<QLineEdit *>(u"Address"_s)->setText(u"東京都新宿区新宿1-2-3"_s);
        d.findChild<QLineEdit *>(u"Telephone"_s)->setText(u"03-1111-2222"_s);
        d.accept();
        return d.result();
    });
    answers_.push_back(SaveAs(path));
    answers_.push_back(Saved(u"3件の宛名ラベルを保存しました。"_s));
    PrintAction()->trigger();
    EXPECT_EQ(dialogs_, (QStringList{u"LabelDialog"_s, u"SenderDialog"_s, u"SaveFileDialog"_s, u"InformationBox"_s}));
    const auto words = support::PdfWords(path);
    EXPECT_EQ(
        std::count_if(words.begin(), words.end(), [](const support::PdfWord &w) { return w.text == u"〒160-0022"_s; }),
        3);
}

// A printer's adjustment: typed or worked out from the calibration sheet's
// measures, shown on that sheet, and kept by the printer's name when the
// labels go to the preview, not when the dialog is cancelled.
TEST_F(LabelActionsTest, APrintersAdjustmentFromTheCalibrationSheet)
{
    const auto spin = [](QDialog &d, const char *name) { return d.findChild<QDoubleSpinBox *>(QLatin1String(name)); };
    answers_.push_back([&](QDialog &d) {
        EXPECT_EQ(spin(d, "RightBox")->value(), 0.0);
        EXPECT_EQ(spin(d, "ScaleXBox")->value(), 100.0);
        d.findChild<QPushButton *>(u"CalibrationButton"_s)->click();
        d.findChild<QPushButton *>(u"MeasuresButton"_s)->click();
        d.findChild<QPushButton *>(u"MeasuresButton"_s)->click();
        EXPECT_EQ(spin(d, "RightBox")->value(), -1.8);
        EXPECT_EQ(spin(d, "DownBox")->value(), 2.0);
        EXPECT_EQ(spin(d, "ScaleXBox")->value(), 101.2);
        EXPECT_EQ(spin(d, "ScaleYBox")->value(), 100.0);
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"CalibrationPreview"_s);
        auto *preview = d.findChild<QPrintPreviewWidget *>();
        EXPECT_TRUE(preview);
        if (preview) {
            preview->updatePreview();
            EXPECT_EQ(preview->pageCount(), 1);
        }
        return int(QDialog::Rejected);
    });
    // Measures no sheet can give are refused in the dialog, which stays.
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"MeasuresDialog"_s);
        d.findChild<QDoubleSpinBox *>(u"SecondXBox"_s)->setValue(10);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        EXPECT_FALSE(d.findChild<QLabel *>(u"Problem"_s)->isHidden());
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    // The page came out 1.5 mm right, 2 mm high, and 170 mm across as 168.
    answers_.push_back([](QDialog &d) {
        d.findChild<QDoubleSpinBox *>(u"FirstXBox"_s)->setValue(21.5);
        d.findChild<QDoubleSpinBox *>(u"FirstYBox"_s)->setValue(18.0);
        d.findChild<QDoubleSpinBox *>(u"SecondXBox"_s)->setValue(189.5);
        d.findChild<QDoubleSpinBox *>(u"SecondYBox"_s)->setValue(275.0);
        d.findChild<QPushButton *>(u"OK"_s)->click();
        return d.result();
    });
    PrintAction()->trigger();
    const QString printer = QPrinterInfo::defaultPrinterName();
    EXPECT_EQ(labels::LoadAdjustment(printer), labels::Adjustment{}) << "cancelled: nothing kept";

    answers_.push_back([&](QDialog &d) {
        spin(d, "RightBox")->setValue(-1.5);
        spin(d, "ScaleYBox")->setValue(99.5);
        d.findChild<QPushButton *>(u"PreviewButton"_s)->click();
        return d.result();
    });
    answers_.push_back([](QDialog &) { return int(QDialog::Accepted); });  // printed
    PrintAction()->trigger();
    EXPECT_EQ(labels::LoadAdjustment(printer), (labels::Adjustment{-1.5, 0, 100, 99.5}));
}

TEST_F(LabelActionsTest, ACustomSheetThatDoesNotFitCannotBePrinted)
{
    answers_.push_back([](QDialog &d) {
        auto *sheets = d.findChild<QComboBox *>(u"SheetBox"_s);
        sheets->setCurrentIndex(sheets->findData(u"a4-44"_s));
        sheets->setCurrentIndex(sheets->findData(labels::kCustomSheetId));
        EXPECT_EQ(d.findChild<QDoubleSpinBox *>(u"LabelWidth"_s)->value(), 48.3) << "starts from the sheet shown";
        d.findChild<QSpinBox *>(u"Rows"_s)->setValue(6);
        d.findChild<QDoubleSpinBox *>(u"LabelWidth"_s)->setValue(86.4);
        d.findChild<QDoubleSpinBox *>(u"PitchX"_s)->setValue(86.4);
        d.findChild<QDoubleSpinBox *>(u"LeftMargin"_s)->setValue(18.6);
        d.findChild<QSpinBox *>(u"Columns"_s)->setValue(3);  // 3 × 86.4 mm is wider than A4
        EXPECT_FALSE(d.findChild<QPushButton *>(u"PdfButton"_s)->isEnabled());
        EXPECT_EQ(d.findChild<QLabel *>(u"Problem"_s)->text(), u"ラベルが A4 の用紙からはみ出します。"_s);
        d.findChild<QSpinBox *>(u"Columns"_s)->setValue(2);
        EXPECT_TRUE(d.findChild<QPushButton *>(u"PdfButton"_s)->isEnabled());
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    PrintAction()->trigger();
}

// The list draws 𠮷 from a font that has it, not as an empty box.
TEST_F(LabelActionsTest, TheListsFontFallsBackForCharactersBeyondIpaGothic)
{
    const QString line = ListWindow::ListLine(kYoshi);
    QTextLayout layout(line, Ui(*form_).customerList->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        if (!font.supportsCharacter(U'𠮷'))
            continue;
        const QList<quint32> glyphs = font.glyphIndexesForString(u"𠮷"_s);
        drawn = !glyphs.isEmpty() && glyphs.front() != 0 && run.glyphIndexes().contains(glyphs.front());
    }
    EXPECT_TRUE(drawn);
}

}  // namespace
