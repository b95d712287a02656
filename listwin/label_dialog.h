#pragma once

// 宛名ラベルの印刷: which sheet, from which label of a partly used one, with
// or without the sender line (発送元の設定… beside it), which printer and how
// far that printer is off (with a sheet to measure it); then a preview to
// print from, or a PDF. The choices are kept for the next time, a printer's
// adjustment by the printer's name.

#include "labels/label_sheets.h"
#include "labels/printer_adjustment.h"

#include <QDialog>

#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class LabelDialog : public QDialog {
public:
    enum Choice { Preview = 1, SavePdf = 2 };  // dialog results besides Rejected

    explicit LabelDialog(int labelCount, QWidget *parent = nullptr);

    labels::Sheet Sheet() const;
    int Start() const;
    // The sender line the labels carry: empty without one.
    QString SenderLine() const;
    // The printer chosen (empty: the system's default) and its adjustment.
    QString PrinterName() const;
    labels::Adjustment Adjustment() const;
    // Keeps the choices in the settings, the adjustment under the printer's name.
    void Save() const;

private:
    QDoubleSpinBox *AddLength(const QString &name, double maximum);
    QDoubleSpinBox *AddAdjustment(const QString &name, double low, double high, const QString &suffix);
    void Update();
    void Finish(Choice choice);
    void ReadSender();
    void EditSender();
    void ShowAdjustment();
    void PrintCalibrationSheet();
    void EnterMeasures();

    int labelCount_;
    QComboBox *sheetBox_ = nullptr;
    QGroupBox *customBox_ = nullptr;
    QSpinBox *columns_ = nullptr;
    QSpinBox *rows_ = nullptr;
    QDoubleSpinBox *width_ = nullptr;
    QDoubleSpinBox *height_ = nullptr;
    QDoubleSpinBox *left_ = nullptr;
    QDoubleSpinBox *top_ = nullptr;
    QDoubleSpinBox *pitchX_ = nullptr;
    QDoubleSpinBox *pitchY_ = nullptr;
    QSpinBox *start_ = nullptr;
    QCheckBox *sender_ = nullptr;
    QString senderLine_;
    QComboBox *printer_ = nullptr;
    QDoubleSpinBox *right_ = nullptr;
    QDoubleSpinBox *down_ = nullptr;
    QDoubleSpinBox *scaleX_ = nullptr;
    QDoubleSpinBox *scaleY_ = nullptr;
    QString shownPrinter_;                          // whose adjustment the boxes show
    std::map<QString, labels::Adjustment> edited_;  // set here for other printers, kept on Save
    QLabel *summary_ = nullptr;
    QLabel *problem_ = nullptr;
    QPushButton *preview_ = nullptr;
    QPushButton *pdf_ = nullptr;
};

namespace labels {
struct LabelText;
}
namespace listwin {
// The label dialog, then the preview to print from or a PDF, for texts;
// true when they were printed or saved.
bool PrintLabels(QWidget *parent, const std::vector<labels::LabelText> &texts);
}  // namespace listwin
