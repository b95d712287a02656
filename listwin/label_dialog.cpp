#include "listwin/label_dialog.h"

#include "labels/label_page.h"
#include "settings/user_settings.h"
#include "toolkit/toolkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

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

LabelDialog::LabelDialog(int labelCount, bool hasSender, QWidget *parent) : QDialog(parent), labelCount_(labelCount)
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
    if (!hasSender) {
        sender_->setEnabled(false);
        sender_->setToolTip(u"発送元の設定がありません。書き出し ▸ 発送元の設定… で入力できます。"_s);
    }
    startForm->addRow(QString(), sender_);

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
    sender_->setChecked(hasSender && settings.value(u"labels/sender"_s).toBool());

    connect(sheetBox_, &QComboBox::currentIndexChanged, this, &LabelDialog::Update);
    for (QSpinBox *box : {columns_, rows_, start_})
        connect(box, &QSpinBox::valueChanged, this, &LabelDialog::Update);
    for (QDoubleSpinBox *box : {width_, height_, left_, top_, pitchX_, pitchY_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &LabelDialog::Update);
    Update();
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

bool LabelDialog::WithSender() const
{
    return sender_->isEnabled() && sender_->isChecked();
}

void LabelDialog::Save() const
{
    QSettings settings = Settings();
    if (!settings::KeepPrivate(settings))
        return;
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
