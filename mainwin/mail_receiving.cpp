#include "mainwin/mail_receiving.h"

#include "listwin/dialogs.h"
#include "mainwin/mail_settings_dialog.h"
#include "mainwin/main_window.h"
#include "receive/password.h"
#include "receive/receiver.h"
#include "receive/take_mail.h"
#include "toolkit/toolkit.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace mainwin {

namespace {

const QString kTitle = QStringLiteral("メールの受信");

// Asks for the mailbox's password; nothing when the user cancels.
std::optional<QByteArray> AskPassword(QWidget *parent, const receive::MailboxSettings &settings)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("mailPasswordDialog"));
    dialog.setWindowTitle(kTitle);
    auto *text = new QLabel(
        QStringLiteral("%1 の %2 のパスワードを入力してください。").arg(settings.host, settings.user), &dialog);
    text->setWordWrap(true);
    auto *box = new QLineEdit(&dialog);
    box->setObjectName(QStringLiteral("mailPasswordBox"));
    box->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(box);
    layout->addWidget(buttons);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted || box->text().isEmpty())
        return std::nullopt;
    return box->text().toUtf8();
}

}  // namespace

MailReceiving::MailReceiving(MainWindow &form, QPlainTextEdit &pasteBox)
    : QObject(&form), form_(form), pasteBox_(pasteBox)
{
    receiveAction_ = new QAction(QStringLiteral("メールを受信"), &form);
    receiveAction_->setObjectName(QStringLiteral("receiveMailAction"));
    receiveAction_->setShortcut(QKeySequence(Qt::Key_F5));
    receiveAction_->setShortcutContext(Qt::WindowShortcut);
    form.addAction(receiveAction_);
    connect(receiveAction_, &QAction::triggered, this, &MailReceiving::Receive);
    settingsAction_ = new QAction(QStringLiteral("メールの受信設定…"), &form);
    settingsAction_->setObjectName(QStringLiteral("mailSettingsAction"));
    form.addAction(settingsAction_);
    connect(settingsAction_, &QAction::triggered, this, &MailReceiving::EditSettings);

    pasteBox_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&pasteBox_, &QWidget::customContextMenuRequested, this, &MailReceiving::ShowContextMenu);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("mailCheckTimer"));
    connect(timer_, &QTimer::timeout, this, [this] {
        // Not while the user is in a dialog, or a paste or a drop is being read.
        if (!busy_ && !QApplication::activeModalWidget() && !QApplication::overrideCursor())
            Run(true);
    });
    StartTimer();
}

void MailReceiving::ShowContextMenu(const QPoint &at)
{
    QMenu *menu = pasteBox_.createStandardContextMenu();
    menu->setObjectName(QStringLiteral("pasteBoxMenu"));
    menu->addSeparator();
    menu->addAction(receiveAction_);
    menu->addAction(settingsAction_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(pasteBox_.viewport()->mapToGlobal(at));
}

void MailReceiving::StartTimer()
{
    const receive::MailboxSettings settings = receive::LoadMailboxSettings();
    if (settings.checkMinutes > 0 && settings.IsComplete())
        timer_->start(settings.checkMinutes * 60 * 1000);
    else
        timer_->stop();
}

void MailReceiving::EditSettings()
{
    if (busy_)
        return;
    const receive::MailboxSettings before = receive::LoadMailboxSettings();
    MailSettingsDialog dialog(before, &form_);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted)
        return;
    const std::optional<receive::MailboxSettings> chosen = dialog.Chosen();
    if (!chosen)
        return;
    if (!receive::SaveMailboxSettings(*chosen)) {
        toolkit::ShowMessageBox(QStringLiteral("メールの受信設定を保存できませんでした。"), kTitle,
                                toolkit::MessageIcon::Warning);
        return;
    }
    if (const QByteArray password = dialog.Password(); !password.isEmpty())
        receive::KeepPassword(*chosen, password);
    StartTimer();
}

void MailReceiving::Receive()
{
    Run(false);
}

void MailReceiving::Run(bool automatic)
{
    if (busy_)
        return;
    receive::MailboxSettings settings = receive::LoadMailboxSettings();
    if (!settings.IsComplete()) {
        if (automatic)
            return;
        EditSettings();
        settings = receive::LoadMailboxSettings();
        if (!settings.IsComplete())
            return;
    }
    std::optional<QByteArray> password = receive::KnownPassword(settings);
    if (!password) {
        if (automatic) {
            form_.ShowStatus(QStringLiteral("自動受信にはパスワードが必要です。F5キーで受信してください。"));
            return;
        }
        password = AskPassword(&form_, settings);
        if (!password)
            return;
        receive::KeepPassword(settings, *password);
    }

    busy_ = true;
    receive::Summary summary;
    bool closeAfter = false;
    {
        const toolkit::BusyPointer busyPointer;
        // The window repaints and Escape stops the fetch between two mails;
        // other input waits, so nothing else writes the list meanwhile.
        const toolkit::InputGuard guard(form_);
        form_.ShowStatusPhrases({QStringLiteral("メールを受信しています。"), QStringLiteral("Escキーで中止します。")});
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        auto letEventsThrough = [&] {
            if (sinceEvents.elapsed() < 30)
                return;
            // Posted events first: a nested event loop takes them only when
            // something was posted since the outer one began.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            sinceEvents.restart();
        };
        receive::Progress progress;
        progress.between = [&](int done, int total) {
            form_.ShowStatusPhrases(
                {QStringLiteral("受信 %1/%2通。").arg(done).arg(total), QStringLiteral("Escキーで中止します。")});
            form_.ShowProgress(done, total);
            letEventsThrough();
            return !guard.StopAsked();
        };
        progress.waiting = [&] {
            letEventsThrough();
            return !guard.StopAsked();
        };
        summary = receive::ReceiveNewMail(
            settings, *password, receive::MailConsumer(form_.Keys(), form_.Shop(), receive::Source::Mailbox), progress);
        form_.HideProgress();
        closeAfter = guard.CloseAsked();
    }
    busy_ = false;
    if (summary.problem == receive::Problem::LoginRefused)
        receive::ForgetPassword(settings);
    ShowSummary(summary, automatic);
    if (closeAfter)
        QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
}

void MailReceiving::ShowSummary(const receive::Summary &s, bool automatic)
{
    QString problem = receive::ProblemText(s);
    if (s.problem == receive::Problem::LoginRefused)
        problem += QStringLiteral("覚えていたパスワードは消しました。次の受信でもう一度尋ねます。");
    if (s.received > 0 || !automatic || s.problem == receive::Problem::Cancelled) {
        QStringList phrases{QStringLiteral("受信 %1通：").arg(s.received), QStringLiteral("登録 %1・").arg(s.stored),
                            QStringLiteral("登録済 %1・").arg(s.already), QStringLiteral("確認 %1").arg(s.review)};
        if (s.noCustomer > 0) {
            phrases.back() += u'・';
            phrases << QStringLiteral("読み取れず %1").arg(s.noCustomer);
        }
        if (s.problem == receive::Problem::Cancelled)
            phrases.prepend(problem);
        form_.ShowStatusPhrases(phrases);
        form_.ShowStatusTip(
            s.unsureLeft > 0
                ? QStringLiteral("確認が必要なメール %1通は登録せず、受信箱に未読のまま残しました。").arg(s.unsureLeft)
                : QString());
    }
    if (s.problem == receive::Problem::None || s.problem == receive::Problem::Cancelled)
        return;
    if (automatic) {
        // No box pops up by itself; the status line says it, the tooltip why.
        form_.ShowStatus(QStringLiteral("自動受信できませんでした。"));
        form_.ShowStatusTip(problem);
        return;
    }
    toolkit::ShowMessageBox(problem, kTitle, toolkit::MessageIcon::Warning);
}

}  // namespace mainwin
