#include "mainwin/main_window.h"

#include "export/export_formats.h"
#include "intake/intake.h"
#include "listwin/dialogs.h"
#include "listwin/edit_dialog.h"
#include "listwin/guide_window.h"
#include "listwin/list_window.h"
#include "mainwin/mail_drop.h"
#include "mainwin/mail_receiving.h"
#include "mainwin/review_dialog.h"
#include "mainwin/outbox_sender.h"
#include "store/registration.h"
#include "toolkit/toolkit.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kCaption = QStringLiteral("Velmiro Ver.1.0.0");
const QString kStartText =
    QStringLiteral("↓下のテキストボックスに、メール本文を貼りつけてください。自動的に名簿登録します。");
const QString kNoticeText =
    QStringLiteral("私の使ってる格安ショッピングカートです。CGIプログラムなどの専門知識がなくても\u3000"
                   "ネットショップのオナーになれちゃいます。\u3000便利な世の中になったものです。"
                   "\uFF08\uFF3E\uFF3E\uFF09/\u3000");
const QString kFailed = QStringLiteral("抽出できませんでした。");
const QString kStored = QStringLiteral("名簿登録終了しました。");
const QString kAlreadyStored = QStringLiteral("既に登録済です。");
const QString kNotStored = QStringLiteral("名簿に登録しませんでした。");
const QString kHeld = QStringLiteral("サーバーにつながらないため、この PC に保留しました。");

// The status line's last line while customers wait for the server.
QString Waiting(std::size_t count)
{
    return QStringLiteral("送信待ち：%1件").arg(count);
}

// A registration says why it failed when the cause is known, so a busy file
// is not read as a bad mail.
QString FailureText(store::Trouble trouble)
{
    const QString reason = store::TroubleText(store::Action::Register, trouble);
    return reason.isEmpty() ? kFailed : kFailed + QLatin1Char('\n') + reason;
}

// The progress bar's steps: byte counts of many files would not fit its int range.
constexpr int kProgressSteps = 1000;

// A paste larger than this (10 MB in memory) takes long enough to need the busy pointer.
constexpr qsizetype kLargePaste = toolkit::MultiLineTextBox::kLargePaste;

struct FieldRow {
    const char16_t *caption;
    int captionWidth;
    const char16_t *key;
};
constexpr std::array<FieldRow, 5> kRows{{
    {u"名前", 360, u"申込者名 = "},
    {u"郵便番号", 720, u"郵便番号 = "},
    {u"都道府県名", 900, u"都道府県 = "},
    {u"住所", 360, u"ご 住 所 = "},
    {u"電話番号", 720, u"電話番号 = "},
}};

}  // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kCaption);
    setWindowIcon(toolkit::AppIcon());
    toolkit::MakeFixedWindow(this, Qt::Window, kClientWidth, kClientHeight);

    statusLabel_ = new QLabel(kStartText, this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLabel_->setWordWrap(true);
    statusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusLabel_->setIndent(0);  // three lines of the start text need the label's full height
    toolkit::PlaceTwips(statusLabel_, 120, 120, 2775, 615);

    listButton_ = new QPushButton(QStringLiteral("名簿"), this);
    listButton_->setObjectName(QStringLiteral("listButton"));
    toolkit::PlaceTwips(listButton_, 3000, 120, 615, 615);

    pasteBox_ = new toolkit::MultiLineTextBox(this);
    pasteBox_->setObjectName(QStringLiteral("pasteBox"));
    toolkit::PlaceTwips(pasteBox_, 120, 840, 3495, 1935);

    for (int i = 0; i < 5; ++i) {
        const FieldRow &row = kRows[i];
        captionLabels_[i] = new QLabel(QString::fromUtf16(row.caption), this);
        captionLabels_[i]->setObjectName(QStringLiteral("captionLabel_%1").arg(i));
        toolkit::PlaceTwips(captionLabels_[i], 120, 3000 + 600 * i, row.captionWidth, 180);

        keyBoxes_[i] = new QLineEdit(this);
        keyBoxes_[i]->setObjectName(QStringLiteral("keyBox_%1").arg(i));
        keyBoxes_[i]->setFrame(false);  // a flat key box, set apart from the value boxes
        toolkit::PlaceTwips(keyBoxes_[i], 2400, 2955 + 600 * i, 1215, 270);

        valueBoxes_[i] = new QLineEdit(this);
        valueBoxes_[i]->setObjectName(QStringLiteral("valueBox_%1").arg(i));
        // A value is shown and read back whole, however long the mail's line was.
        valueBoxes_[i]->setMaxLength(std::numeric_limits<int>::max());
        valueBoxes_[i]->setEnabled(false);
        toolkit::KeepReadableWhenDisabled(valueBoxes_[i]);
        toolkit::PlaceTwips(valueBoxes_[i], 120, 3240 + 600 * i, 3495, 270);

        // A screen reader names the boxes after their caption.
        const QString caption = captionLabels_[i]->text();
        keyBoxes_[i]->setAccessibleName(QStringLiteral("%1の見出し").arg(caption));
        keyBoxes_[i]->setAccessibleDescription(
            QStringLiteral("メールの中で、この見出しの後ろから%1を切り出します。").arg(caption));
        valueBoxes_[i]->setAccessibleName(caption);
        valueBoxes_[i]->setAccessibleDescription(QStringLiteral("メールから切り出した%1です。").arg(caption));
    }

    noticeFrame_ = new QGroupBox(QStringLiteral("お知らせ"), this);
    noticeFrame_->setObjectName(QStringLiteral("noticeFrame"));
    toolkit::PlaceTwips(noticeFrame_, 120, 6000, 3495, 1695);

    webPageButton_ = new QPushButton(QStringLiteral("Tolvaraのホームページへ"), noticeFrame_);
    webPageButton_->setObjectName(QStringLiteral("webPageButton"));
    toolkit::PlaceTwips(webPageButton_, 240, 240, 3015, 375);

    // Inside the status label, under the two lines a batch's running count
    // takes: no control moves for it, and it is gone with the batch.
    progressBar_ = new QProgressBar(statusLabel_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, kProgressSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setAccessibleName(QStringLiteral("読み込みの進み具合"));
    progressBar_->setAccessibleDescription(
        QStringLiteral("ドロップしたメールのファイルをどこまで読み込んだかを表します。"));
    progressBar_->hide();

    noticeLabel_ = new QLabel(kNoticeText, noticeFrame_);
    noticeLabel_->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    toolkit::PlaceTwips(noticeLabel_, 180, 720, 3255, 855);

    // What a screen reader says beside the visible texts, which stay as they are.
    statusLabel_->setAccessibleDescription(QStringLiteral("抽出と名簿登録の結果を表示します。"));
    listButton_->setAccessibleDescription(QStringLiteral("顧客名簿のウィンドウを開きます。"));
    pasteBox_->setAccessibleName(QStringLiteral("メール本文"));
    pasteBox_->setAccessibleDescription(
        QStringLiteral("注文メールの本文を貼りつけると、自動的に名簿登録します。マウスボタンを押すと空になります。"));
    webPageButton_->setAccessibleDescription(QStringLiteral("Tolvaraのホームページをブラウザで開きます。"));

    // Keyboard focus: paste box, list button, key boxes 0 to 4, web-page button.
    QWidget::setTabOrder(pasteBox_, listButton_);
    QWidget::setTabOrder(listButton_, keyBoxes_[0]);
    for (int i = 0; i < 4; ++i)
        QWidget::setTabOrder(keyBoxes_[i], keyBoxes_[i + 1]);
    QWidget::setTabOrder(keyBoxes_[4], webPageButton_);
    pasteBox_->setFocus();

    connect(pasteBox_, &toolkit::MultiLineTextBox::Change, this, &MainWindow::PasteBoxChanged);
    connect(pasteBox_, &toolkit::MultiLineTextBox::MouseDown, this, &MainWindow::EmptyPasteBox);
    connect(pasteBox_, &toolkit::MultiLineTextBox::PasteStopped, this,
            [this] { statusLabel_->setText(QStringLiteral("貼り付けを中止しました。")); });
    connect(listButton_, &QPushButton::clicked, this, &MainWindow::OpenList);
    connect(webPageButton_, &QPushButton::clicked, this, &MainWindow::OpenWebPage);
    // Saved mails dropped on the window; a child of it.
    new mainwin::MailDrop(*this, {pasteBox_, pasteBox_->viewport(), keyBoxes_[0], keyBoxes_[1], keyBoxes_[2],
                                  keyBoxes_[3], keyBoxes_[4]});
    // Order mails from the shop's mailbox: F5 and the paste box's context menu.
    new mainwin::MailReceiving(*this, *pasteBox_);

    // 確認が必要な注文: a dialog of its own, by a key, so no control of the window moves.
    auto *review = new QAction(QStringLiteral("確認が必要な注文…"), this);
    review->setObjectName(QStringLiteral("reviewAction"));
    review->setShortcut(QKeySequence(Qt::Key_F6));
    review->setShortcutContext(Qt::WindowShortcut);
    addAction(review);
    connect(review, &QAction::triggered, this, &MainWindow::OpenReview);

    // The user's guide, from anywhere in the window.
    auto *help = new QShortcut(QKeySequence::HelpContents, this, [this] { listwin::ShowGuide(this); });
    help->setObjectName(QStringLiteral("GuideShortcut"));

    // Customers held when the server was away, also before the last start.
    outbox_ = new OutboxSender(this);
    connect(outbox_, &OutboxSender::Sent, this, &MainWindow::ShowSent);
    outbox_->Watch();

    ReadShopSender();
    PlaceAndSetKeys();
}

void MainWindow::OpenReview()
{
    mainwin::ReviewDialog dialog(this);
    listwin::ExecDialog(dialog);
    if (!dialog.LastOutcome().isEmpty()) {
        statusLabel_->setToolTip(QString());
        statusLabel_->setText(dialog.LastOutcome());
    }
}

MainWindow::~MainWindow() = default;

QPointF MainWindow::Placement(QSizeF screen, QSizeF window)
{
    const double top = std::floor((screen.height() - window.height()) / 3.0);
    const double left = std::floor(screen.width() - window.width() - 100.0);
    return {left, top};
}

QString MainWindow::CartUrl()
{
    return QStringLiteral("http://%1/cart/").arg(QStringLiteral(VELMIRO_CART_HOST));
}

void MainWindow::PlaceAndSetKeys()
{
    toolkit::PlaceByOuterSize(this, [](QSizeF outer) { return Placement(toolkit::ScreenSizeTwips(), outer); });
    for (int i = 0; i < 5; ++i)
        keyBoxes_[i]->setText(QString::fromUtf16(kRows[i].key));
}

void MainWindow::PasteBoxChanged()
{
    ReadPastedText();
}

void MainWindow::EmptyPasteBox()
{
    pasteBox_->SetText(QString());
}

void MainWindow::OpenList()
{
    ListWindow list;  // builds, places and fills itself, or ends the program
    if (toolkit::ProgramEnded())
        return;
    list.exec();
    ReadShopSender();
}

void MainWindow::ReadShopSender()
{
    const exporting::Sender sender = exporting::LoadSender();
    shop_ = {sender.postalCode, sender.telephone};
}

const intake::Shop &MainWindow::Shop() const
{
    return shop_;
}

void MainWindow::OpenWebPage()
{
    const QString url = CartUrl();
    toolkit::OpenUrl(QUrl(url), [url] {
        toolkit::ShowMessageBox(QStringLiteral("ブラウザーでホームページを開けませんでした。\n"
                                               "次のアドレスをブラウザーで開いてください。\n") +
                                    url,
                                QStringLiteral("お知らせ"), toolkit::MessageIcon::Warning);
    });
}

void MainWindow::ReadPastedText()
{
    // Set before the text is even read: reading a huge paste takes time too.
    std::optional<toolkit::BusyPointer> busy;
    if (pasteBox_->document()->characterCount() > kLargePaste)
        busy.emplace();
    const std::optional<intake::Taken> taken = intake::TakeOrder(pasteBox_->Text(), Keys(), shop_, origin_);
    if (!taken)
        return;
    busy.reset();
    if (taken->Unsure())
        ConfirmRead(taken->read);
    else
        ShowTaken(*taken);
}

void MainWindow::ConfirmRead(const intake::Read &read)
{
    std::vector<store::ReviewDoubt> doubts;
    for (const recognise::Doubt &d : read.doubts)
        doubts.push_back({d.field, d.reason});
    CustomerRecord confirmed;
    const std::optional<store::Registration> registration =
        mainwin::ConfirmCustomer(this, *read.record, doubts, [&](const CustomerRecord &customer) {
            confirmed = customer;
            return intake::StoreConfirmed(pasteBox_->Text(), read, customer, origin_);
        });
    if (!registration) {
        statusLabel_->setToolTip(QString());
        statusLabel_->setText(kNotStored);
        return;
    }
    for (std::size_t i = 0; i < valueBoxes_.size(); ++i)
        valueBoxes_[i]->setText(confirmed[i]);
    statusLabel_->setToolTip(read.readFrom);
    statusLabel_->setText(registration->result == store::Registration::Result::Stored ? kStored : kAlreadyStored);
}

recognise::OrderKeys MainWindow::Keys() const
{
    recognise::OrderKeys keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = keyBoxes_[i]->text();
    return keys;
}

void MainWindow::ShowTaken(const intake::Taken &taken)
{
    const store::Registration &registration = taken.registration;
    const bool failed = registration.result == store::Registration::Result::Failed;
    if (taken.read.record)
        for (std::size_t i = 0; i < valueBoxes_.size(); ++i)
            valueBoxes_[i]->setText((*taken.read.record)[i]);
    // The last of a batch may be unsure: it waits for a look and is not stored.
    if (taken.Unsure()) {
        statusLabel_->setToolTip(taken.read.readFrom);
        statusLabel_->setText(kNotStored + u'\n' + taken.read.doubts.front().reason);
        return;
    }
    statusLabel_->setToolTip(failed ? QString() : taken.read.readFrom);
    // The keys' cut is stored as cut; a postal code that contradicts its address is said on the second line.
    const QString note = taken.read.postalNote.isEmpty() ? QString() : u'\n' + taken.read.postalNote;
    switch (registration.result) {
    case store::Registration::Result::Stored:
    case store::Registration::Result::AlreadyStored: {
        const QString said = registration.result == store::Registration::Result::Stored ? kStored : kAlreadyStored;
        // The server stored this one, so it is back: what waited goes too.
        const store::Delivery sent = outbox_->SendNow();
        if (const std::size_t moved = sent.stored + sent.alreadyStored; moved > 0)
            statusLabel_->setText(said + note + u'\n' + QStringLiteral("保留していた%1件も送りました。").arg(moved));
        else
            statusLabel_->setText(said + note);
        return;
    }
    case store::Registration::Result::Held:
        statusLabel_->setText(kHeld + u'\n' + Waiting(store::HeldCustomers()));
        outbox_->Watch();
        return;
    case store::Registration::Result::Failed:
        break;
    }
    // A registration says why when the cause is known, so a busy file is not
    // read as a bad mail; so does a customer found but not read (a postal
    // code that contradicts the address, a field missing). A cut that failed
    // has nothing more to say.
    if (taken.read.record)
        statusLabel_->setText(FailureText(registration.reason));
    else if (!taken.read.refusal.isEmpty())
        statusLabel_->setText(kFailed + QLatin1Char('\n') + taken.read.refusal);
    else
        statusLabel_->setText(kFailed);
}

void MainWindow::ShowSent(const store::Delivery &delivery)
{
    QString text =
        QStringLiteral("保留していた%1件をサーバーに送りました。").arg(delivery.stored + delivery.alreadyStored);
    if (delivery.left > 0)
        text += u'\n' + Waiting(delivery.left);
    statusLabel_->setText(text);
}

void MainWindow::ShowStatus(const QString &text)
{
    statusLabel_->setText(text);
}

void MainWindow::ShowStatusTip(const QString &text)
{
    statusLabel_->setToolTip(text);
}

void MainWindow::ShowStatusPhrases(const QStringList &phrases)
{
    const int width = statusLabel_->contentsRect().width() - 2 * statusLabel_->margin();
    statusLabel_->setText(toolkit::JoinPhrasesForWidth(phrases, statusLabel_->fontMetrics(), width));
}

void MainWindow::ShowProgress(qint64 done, qint64 total)
{
    if (progressBar_->isHidden()) {
        const QRect inside = statusLabel_->contentsRect();
        const int top = inside.top() + 2 * statusLabel_->fontMetrics().lineSpacing() + 2;
        progressBar_->setGeometry(inside.left() + 2, top, inside.width() - 4, std::max(4, inside.bottom() - top - 1));
        progressBar_->show();
    }
    progressBar_->setValue(total > 0 ? int(std::clamp(done, qint64(0), total) * kProgressSteps / total) : 0);
}

void MainWindow::HideProgress()
{
    progressBar_->hide();
}

void MainWindow::PasteText(const QString &text, const intake::Origin &origin)
{
    origin_ = origin;
    pasteBox_->SetText(text);  // read and stored before it returns
    origin_ = {};
}

void MainWindow::ShowText(const QString &text)
{
    const QSignalBlocker quiet(pasteBox_);  // shown, not read again
    pasteBox_->SetText(text);
}
