#include "listwin/label_dialog.h"

#include "export/export_formats.h"
#include "labels/label_page.h"
#include "listwin/dialogs.h"
#include "listwin/sender_dialog.h"
#include "settings/user_settings.h"
#include "toolkit/toolkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Where the choices are kept, beside the sender settings.
QSettings Settings()
{
    return settings::Open();
}

// A setting that is missing or no number of the range falls back to its default.
double Number(const QSettings &settings, const QString &key, double fallback, double low, double high)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

}  // namespace

LabelDialog::LabelDialog(int labelCount, QWidget *parent) : QDialog(parent), labelCount_(labelCount)
{
    setObjectName(u"LabelDialog"_s);
    setWindowTitle(u"宛名ラベルの印刷"_s);
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    sheetBox_ = new QComboBox(this);
    sheetBox_->setObjectName(u"SheetBox"_s);
    for (const labels::Sheet &sheet : labels::Sheets())
        sheetBox_->addItem(sheet.title, sheet.id);
    sheetBox_->addItem(u"寸法を指定する"_s, labels::kCustomSheetId);
    form->addRow(u"ラベル用紙（A4）"_s, sheetBox_);

    // The custom sheet, in millimetres as a maker's dimension drawing gives them.
    customBox_ = new QGroupBox(u"用紙の寸法（mm）"_s, this);
    customBox_->setObjectName(u"CustomBox"_s);
    auto *grid = new QGridLayout(customBox_);
    columns_ = new QSpinBox(customBox_);
    columns_->setObjectName(u"Columns"_s);
    columns_->setRange(1, 10);
    rows_ = new QSpinBox(customBox_);
    rows_->setObjectName(u"Rows"_s);
    rows_->setRange(1, 30);
    width_ = AddLength(u"LabelWidth"_s, labels::kA4WidthMm);
    height_ = AddLength(u"LabelHeight"_s, labels::kA4HeightMm);
    left_ = AddLength(u"LeftMargin"_s, labels::kA4WidthMm);
    top_ = AddLength(u"TopMargin"_s, labels::kA4HeightMm);
    pitchX_ = AddLength(u"PitchX"_s, labels::kA4WidthMm);
    pitchY_ = AddLength(u"PitchY"_s, labels::kA4HeightMm);
    const std::pair<QString, QWidget *> cells[] = {
        {u"列"_s, columns_},    {u"段"_s, rows_},      {u"ラベルの幅"_s, width_}, {u"ラベルの高さ"_s, height_},
        {u"左の余白"_s, left_}, {u"上の余白"_s, top_}, {u"横の間隔"_s, pitchX_},  {u"縦の間隔"_s, pitchY_},
    };
    for (int i = 0; i < int(std::size(cells)); ++i) {
        grid->addWidget(new QLabel(cells[i].first, customBox_), i / 2, (i % 2) * 2);
        grid->addWidget(cells[i].second, i / 2, (i % 2) * 2 + 1);
    }
    auto *pitchNote = new QLabel(u"間隔は、ラベルの端から隣のラベルの同じ端までです。"_s, customBox_);
    pitchNote->setWordWrap(true);
    grid->addWidget(pitchNote, 4, 0, 1, 4);
    layout->addWidget(customBox_);

    auto *startForm = new QFormLayout;
    layout->addLayout(startForm);
    start_ = new QSpinBox(this);
    start_->setObjectName(u"StartBox"_s);
    start_->setSuffix(u"面目から"_s);
    startForm->addRow(u"印刷を始めるラベル"_s, start_);
    sender_ = new QCheckBox(u"発送元を小さく入れる"_s, this);
    sender_->setObjectName(u"SenderBox"_s);
    auto *senderSettings = new QPushButton(u"発送元の設定…"_s, this);
    senderSettings->setObjectName(u"SenderSettingsButton"_s);
    senderSettings->setAutoDefault(false);
    auto *senderRow = new QHBoxLayout;
    senderRow->addWidget(sender_);
    senderRow->addWidget(senderSettings);
    senderRow->addStretch();
    startForm->addRow(QString(), senderRow);
    connect(senderSettings, &QPushButton::clicked, this, &LabelDialog::EditSender);

    // Which printer, and how far it puts a page off: kept by its name.
    auto *printerBox = new QGroupBox(u"プリンター"_s, this);
    printerBox->setObjectName(u"PrinterGroup"_s);
    auto *printerForm = new QFormLayout(printerBox);
    printer_ = new QComboBox(printerBox);
    printer_->setObjectName(u"PrinterBox"_s);
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty())
        printer_->addItem(u"（既定のプリンター）"_s, QString());
    for (const QString &name : printers)
        printer_->addItem(name, name);
    printerForm->addRow(u"印刷するプリンター"_s, printer_);
    right_ = AddAdjustment(u"RightBox"_s, -labels::kMaxShiftMm, labels::kMaxShiftMm, u" mm"_s);
    down_ = AddAdjustment(u"DownBox"_s, -labels::kMaxShiftMm, labels::kMaxShiftMm, u" mm"_s);
    scaleX_ = AddAdjustment(u"ScaleXBox"_s, labels::kMinScalePercent, labels::kMaxScalePercent, u" %"_s);
    scaleY_ = AddAdjustment(u"ScaleYBox"_s, labels::kMinScalePercent, labels::kMaxScalePercent, u" %"_s);
    right_->setAccessibleName(u"右へずらす長さ"_s);
    down_->setAccessibleName(u"下へずらす長さ"_s);
    scaleX_->setAccessibleName(u"横の倍率"_s);
    scaleY_->setAccessibleName(u"縦の倍率"_s);
    const auto pair = [printerBox](QWidget *first, const QString &between, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->addWidget(first);
        row->addWidget(new QLabel(between, printerBox));
        row->addWidget(second);
        row->addStretch();
        return row;
    };
    printerForm->addRow(u"右へ"_s, pair(right_, u"下へ"_s, down_));
    printerForm->addRow(u"倍率 横"_s, pair(scaleX_, u"縦"_s, scaleY_));
    auto *calibration = new QPushButton(u"調整用紙を印刷…"_s, printerBox);
    calibration->setObjectName(u"CalibrationButton"_s);
    calibration->setAutoDefault(false);
    auto *measures = new QPushButton(u"測った値を入れる…"_s, printerBox);
    measures->setObjectName(u"MeasuresButton"_s);
    measures->setAutoDefault(false);
    auto *calibrationRow = new QHBoxLayout;
    calibrationRow->addWidget(calibration);
    calibrationRow->addWidget(measures);
    calibrationRow->addStretch();
    printerForm->addRow(calibrationRow);
    auto *adjustmentNote = new QLabel(
        u"ラベルが用紙からずれて印刷されるときに、プリンターごとに直します。PDF には使いません。"_s, printerBox);
    adjustmentNote->setWordWrap(true);
    printerForm->addRow(adjustmentNote);
    layout->addWidget(printerBox);
    connect(calibration, &QPushButton::clicked, this, &LabelDialog::PrintCalibrationSheet);
    connect(measures, &QPushButton::clicked, this, &LabelDialog::EnterMeasures);

    summary_ = new QLabel(this);
    summary_->setObjectName(u"Summary"_s);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    problem_ = new QLabel(this);
    problem_->setObjectName(u"Problem"_s);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(u"color: #b00000;"_s);
    layout->addWidget(problem_);

    auto *buttons = new QDialogButtonBox(this);
    preview_ = buttons->addButton(u"プレビュー…"_s, QDialogButtonBox::AcceptRole);
    preview_->setObjectName(u"PreviewButton"_s);
    preview_->setDefault(true);
    pdf_ = buttons->addButton(u"PDF に保存…"_s, QDialogButtonBox::ActionRole);
    pdf_->setObjectName(u"PdfButton"_s);
    buttons->addButton(u"キャンセル"_s, QDialogButtonBox::RejectRole)->setObjectName(u"Cancel"_s);
    connect(preview_, &QPushButton::clicked, this, [this] { Finish(Preview); });
    connect(pdf_, &QPushButton::clicked, this, [this] { Finish(SavePdf); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The last choices, or the 12-label sheet from its first label.
    const QSettings settings = Settings();
    const labels::Sheet fallback = labels::Sheets().front();
    const int at = sheetBox_->findData(settings.value(u"labels/sheet"_s).toString());
    sheetBox_->setCurrentIndex(at < 0 ? 0 : at);
    columns_->setValue(int(Number(settings, u"labels/columns"_s, fallback.columns, 1, 10)));
    rows_->setValue(int(Number(settings, u"labels/rows"_s, fallback.rows, 1, 30)));
    width_->setValue(Number(settings, u"labels/width"_s, fallback.widthMm, 0, labels::kA4WidthMm));
    height_->setValue(Number(settings, u"labels/height"_s, fallback.heightMm, 0, labels::kA4HeightMm));
    left_->setValue(Number(settings, u"labels/left"_s, fallback.leftMm, 0, labels::kA4WidthMm));
    top_->setValue(Number(settings, u"labels/top"_s, fallback.topMm, 0, labels::kA4HeightMm));
    pitchX_->setValue(Number(settings, u"labels/pitchX"_s, fallback.pitchXMm, 0, labels::kA4WidthMm));
    pitchY_->setValue(Number(settings, u"labels/pitchY"_s, fallback.pitchYMm, 0, labels::kA4HeightMm));
    start_->setRange(1, 300);
    start_->setValue(int(Number(settings, u"labels/start"_s, 1, 1, 300)));
    ReadSender();
    sender_->setChecked(sender_->isEnabled() && settings.value(u"labels/sender"_s).toBool());
    const int printerAt = printer_->findData(settings.value(u"labels/printer"_s).toString());
    const int defaultAt = printer_->findData(QPrinterInfo::defaultPrinterName());
    printer_->setCurrentIndex(printerAt >= 0 ? printerAt : std::max(defaultAt, 0));
    ShowAdjustment();
    connect(printer_, &QComboBox::currentIndexChanged, this, [this] {
        // What was set for the printer left is kept as it was set.
        edited_[shownPrinter_] = Adjustment();
        ShowAdjustment();
    });

    connect(sheetBox_, &QComboBox::currentIndexChanged, this, &LabelDialog::Update);
    for (QSpinBox *box : {columns_, rows_, start_})
        connect(box, &QSpinBox::valueChanged, this, &LabelDialog::Update);
    for (QDoubleSpinBox *box : {width_, height_, left_, top_, pitchX_, pitchY_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &LabelDialog::Update);
    Update();
}

QDoubleSpinBox *LabelDialog::AddAdjustment(const QString &name, double low, double high, const QString &suffix)
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(name);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setRange(low, high);
    box->setSuffix(suffix);
    return box;
}

QDoubleSpinBox *LabelDialog::AddLength(const QString &name, double maximum)
{
    auto *box = new QDoubleSpinBox(customBox_);
    box->setObjectName(name);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setRange(0, maximum);
    return box;
}

labels::Sheet LabelDialog::Sheet() const
{
    if (auto sheet = labels::SheetById(sheetBox_->currentData().toString()))
        return *sheet;
    return {labels::kCustomSheetId, sheetBox_->currentText(), columns_->value(), rows_->value(),   width_->value(),
            height_->value(),       left_->value(),           top_->value(),     pitchX_->value(), pitchY_->value()};
}

int LabelDialog::Start() const
{
    return start_->value();
}

QString LabelDialog::SenderLine() const
{
    return sender_->isEnabled() && sender_->isChecked() ? senderLine_ : QString();
}

QString LabelDialog::PrinterName() const
{
    const QString name = printer_->currentData().toString();
    return name.isEmpty() ? QPrinterInfo::defaultPrinterName() : name;
}

labels::Adjustment LabelDialog::Adjustment() const
{
    return {right_->value(), down_->value(), scaleX_->value(), scaleY_->value()};
}

void LabelDialog::ShowAdjustment()
{
    shownPrinter_ = PrinterName();
    const auto edited = edited_.find(shownPrinter_);
    const labels::Adjustment a = edited != edited_.end() ? edited->second : labels::LoadAdjustment(shownPrinter_);
    right_->setValue(a.rightMm);
    down_->setValue(a.downMm);
    scaleX_->setValue(a.scaleXPercent);
    scaleY_->setValue(a.scaleYPercent);
}

void LabelDialog::ReadSender()
{
    const exporting::Sender sender = exporting::LoadSender();
    senderLine_ = labels::SenderLine(sender.name, sender.postalCode, sender.address, sender.telephone);
    sender_->setEnabled(!senderLine_.isEmpty());
    sender_->setToolTip(senderLine_.isEmpty() ? u"発送元の設定がありません。右の「発送元の設定…」で入力できます。"_s
                                              : senderLine_);
}

void LabelDialog::EditSender()
{
    const bool had = sender_->isEnabled();
    if (!EditSenderSettings(this))
        return;
    ReadSender();
    // Set just now to be printed: the box is ticked for it.
    if (!had && sender_->isEnabled())
        sender_->setChecked(true);
}

void LabelDialog::PrintCalibrationSheet()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    labels::SetUpPage(printer);
    printer.setDocName(u"宛名ラベルの調整用紙"_s);
    if (const QString name = printer_->currentData().toString(); !name.isEmpty())
        printer.setPrinterName(name);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(u"CalibrationPreview"_s);
    preview.setWindowTitle(u"調整用紙のプレビュー"_s);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // Drawn with the adjustment the printer gets, as labels would be.
        const QString name = target->printerName();
        const labels::Adjustment a = name == PrinterName() ? Adjustment() : labels::LoadAdjustment(name);
        QPainter painter(target);
        labels::PaintCalibrationSheet(*target, painter, name, a);
    });
    listwin::ExecDialog(preview);
}

void LabelDialog::EnterMeasures()
{
    QDialog dialog(this);
    dialog.setObjectName(u"MeasuresDialog"_s);
    dialog.setWindowTitle(u"調整用紙で測った値"_s);
    dialog.setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(&dialog);
    auto *note = new QLabel(u"調整用紙の十字 A と十字 B の中心が、用紙の左の端と上の端からそれぞれ何 mm "
                            "のところにあったかを入れます。"_s,
                            &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const auto measure = [&](const QString &name, double nominal) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setRange(0, labels::kA4HeightMm);
        box->setSuffix(u" mm"_s);
        box->setValue(nominal);
        return box;
    };
    QDoubleSpinBox *firstX = measure(u"FirstXBox"_s, labels::kFirstCrossMm.x());
    QDoubleSpinBox *firstY = measure(u"FirstYBox"_s, labels::kFirstCrossMm.y());
    QDoubleSpinBox *secondX = measure(u"SecondXBox"_s, labels::kSecondCrossMm.x());
    QDoubleSpinBox *secondY = measure(u"SecondYBox"_s, labels::kSecondCrossMm.y());
    form->addRow(u"十字 A：左の端から"_s, firstX);
    form->addRow(u"十字 A：上の端から"_s, firstY);
    form->addRow(u"十字 B：左の端から"_s, secondX);
    form->addRow(u"十字 B：上の端から"_s, secondY);
    auto *problem = new QLabel(&dialog);
    problem->setObjectName(u"Problem"_s);
    problem->setWordWrap(true);
    problem->setStyleSheet(u"color: #b00000;"_s);
    problem->hide();
    layout->addWidget(problem);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole)->setObjectName(u"OK"_s);
    buttons->addButton(u"キャンセル"_s, QDialogButtonBox::RejectRole)->setObjectName(u"Cancel"_s);
    layout->addWidget(buttons);
    std::optional<labels::Adjustment> calibrated;
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The sheet was printed with what the boxes show now.
        calibrated = labels::Calibrated(
            Adjustment(), {QPointF(firstX->value(), firstY->value()), QPointF(secondX->value(), secondY->value())});
        if (!calibrated) {
            problem->setText(u"この値からは直せません。十字 A と B を取り違えていないか、"
                             "印刷の倍率が 100% か（「用紙に合わせる」を使っていないか）を確かめてください。"_s);
            problem->show();
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted || !calibrated)
        return;
    right_->setValue(calibrated->rightMm);
    down_->setValue(calibrated->downMm);
    scaleX_->setValue(calibrated->scaleXPercent);
    scaleY_->setValue(calibrated->scaleYPercent);
}

void LabelDialog::Save() const
{
    for (const auto &[printer, adjustment] : edited_)
        labels::SaveAdjustment(printer, adjustment);
    labels::SaveAdjustment(PrinterName(), Adjustment());
    QSettings settings = Settings();
    if (!settings::KeepPrivate(settings))
        return;
    settings.setValue(u"labels/printer"_s, printer_->currentData().toString());
    settings.setValue(u"labels/sheet"_s, sheetBox_->currentData().toString());
    settings.setValue(u"labels/start"_s, start_->value());
    settings.setValue(u"labels/sender"_s, sender_->isChecked());
    const std::pair<const char *, double> lengths[] = {
        {"columns", columns_->value()}, {"rows", rows_->value()},     {"width", width_->value()},
        {"height", height_->value()},   {"left", left_->value()},     {"top", top_->value()},
        {"pitchX", pitchX_->value()},   {"pitchY", pitchY_->value()},
    };
    for (const auto &[key, value] : lengths)
        settings.setValue(u"labels/"_s + QLatin1String(key), value);
}

void LabelDialog::Update()
{
    const labels::Sheet sheet = Sheet();
    const bool custom = sheet.id == labels::kCustomSheetId;
    customBox_->setEnabled(custom);
    // A sheet of the table shows its dimensions, which are also where a
    // custom size starts from.
    if (!custom) {
        const std::pair<QDoubleSpinBox *, double> lengths[] = {
            {width_, sheet.widthMm}, {height_, sheet.heightMm}, {left_, sheet.leftMm},
            {top_, sheet.topMm},     {pitchX_, sheet.pitchXMm}, {pitchY_, sheet.pitchYMm},
        };
        for (const auto &[box, value] : lengths) {
            const QSignalBlocker blocker(box);
            box->setValue(value);
        }
        for (const auto &[box, value] : {std::pair{columns_, sheet.columns}, std::pair{rows_, sheet.rows}}) {
            const QSignalBlocker blocker(box);
            box->setValue(value);
        }
    }
    const QString problem = labels::SheetProblem(sheet);
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    preview_->setEnabled(problem.isEmpty());
    pdf_->setEnabled(problem.isEmpty());
    if (!problem.isEmpty()) {
        summary_->clear();
        return;
    }
    start_->setMaximum(sheet.Slots());
    const int pages = labels::PageCount(labelCount_, sheet, start_->value());
    summary_->setText(u"%1件のラベルを用紙%2枚に印刷します。"_s.arg(labelCount_).arg(pages));
}

void LabelDialog::Finish(Choice choice)
{
    Save();
    done(choice);
}
