#pragma once

// 宛名ラベルの印刷: which sheet, from which label of a partly used one, with
// or without the sender line; then a preview to print from, or a PDF. The
// choices are kept for the next time.

#include "labels/label_sheets.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSpinBox;

class LabelDialog : public QDialog {
public:
    enum Choice { Preview = 1, SavePdf = 2 };  // dialog results besides Rejected

    LabelDialog(int labelCount, bool hasSender, QWidget *parent = nullptr);

    labels::Sheet Sheet() const;
    int Start() const;
    bool WithSender() const;
    // Keeps the choices in the settings.
    void Save() const;

private:
    QDoubleSpinBox *AddLength(const QString &name, double maximum);
    void Update();
    void Finish(Choice choice);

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
