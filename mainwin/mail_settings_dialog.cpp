#include "mainwin/mail_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mainwin {

using receive::ImapAfter;
using receive::Pop3After;
using receive::Protocol;
using receive::Security;

MailSettingsDialog::MailSettingsDialog(const receive::MailboxSettings &s, QWidget *parent)
    : QDialog(parent), original_(s)
{
    setObjectName(QStringLiteral("mailSettingsDialog"));
    setWindowTitle(QStringLiteral("メールの受信設定"));

    protocolBox_ = new QComboBox(this);
    protocolBox_->setObjectName(QStringLiteral("protocolBox"));
    protocolBox_->addItem(QStringLiteral("IMAP"));
    protocolBox_->addItem(QStringLiteral("POP3"));
    protocolBox_->setCurrentIndex(s.protocol == Protocol::Imap ? 0 : 1);
    securityBox_ = new QComboBox(this);
    securityBox_->setObjectName(QStringLiteral("securityBox"));
    securityBox_->addItem(QStringLiteral("SSL/TLS"));
    securityBox_->addItem(QStringLiteral("STARTTLS"));
    securityBox_->setCurrentIndex(s.security == Security::Implicit ? 0 : 1);
    hostBox_ = new QLineEdit(s.host, this);
    hostBox_->setObjectName(QStringLiteral("hostBox"));
    hostBox_->setPlaceholderText(QStringLiteral("例: imap.example.jp"));
    portBox_ = new QLineEdit(s.port > 0 ? QString::number(s.port) : QString(), this);
    portBox_->setObjectName(QStringLiteral("portBox"));
    portBox_->setValidator(new QIntValidator(1, 65535, portBox_));
    userBox_ = new QLineEdit(s.user, this);
    userBox_->setObjectName(QStringLiteral("userBox"));
    passwordBox_ = new QLineEdit(this);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setPlaceholderText(QStringLiteral("変えないときは空のまま"));
    folderBox_ = new QLineEdit(s.folder, this);
    folderBox_->setObjectName(QStringLiteral("folderBox"));
    sendersBox_ = new QLineEdit(s.senders.join(QStringLiteral(", ")), this);
    sendersBox_->setObjectName(QStringLiteral("sendersBox"));
    sendersBox_->setPlaceholderText(QStringLiteral("空のときはすべての差出人"));

    auto *server = new QFormLayout;
    server->addRow(QStringLiteral("受信方式"), protocolBox_);
    server->addRow(QStringLiteral("暗号化"), securityBox_);
    server->addRow(QStringLiteral("サーバー"), hostBox_);
    server->addRow(QStringLiteral("ポート"), portBox_);
    server->addRow(QStringLiteral("ユーザー名"), userBox_);
    server->addRow(QStringLiteral("パスワード"), passwordBox_);
    server->addRow(QStringLiteral("フォルダー"), folderBox_);
    server->addRow(QStringLiteral("差出人"), sendersBox_);

    auto *after = new QGroupBox(QStringLiteral("受信したメール"), this);
    markReadChoice_ = new QRadioButton(QStringLiteral("既読にする"), after);
    markReadChoice_->setObjectName(QStringLiteral("markReadChoice"));
    moveChoice_ = new QRadioButton(QStringLiteral("次のフォルダーへ移す（なければ作ります）"), after);
    moveChoice_->setObjectName(QStringLiteral("moveChoice"));
    moveToBox_ = new QLineEdit(s.moveTo, after);
    moveToBox_->setObjectName(QStringLiteral("moveToBox"));
    leaveChoice_ = new QRadioButton(QStringLiteral("サーバーに残す（受信済みのメールは覚えておきます）"), after);
    leaveChoice_->setObjectName(QStringLiteral("leaveChoice"));
    deleteChoice_ = new QRadioButton(QStringLiteral("サーバーから削除する"), after);
    deleteChoice_->setObjectName(QStringLiteral("deleteChoice"));
    auto *imapGroup = new QButtonGroup(after);
    imapGroup->addButton(markReadChoice_);
    imapGroup->addButton(moveChoice_);
    auto *popGroup = new QButtonGroup(after);
    popGroup->addButton(leaveChoice_);
    popGroup->addButton(deleteChoice_);
    (s.imapAfter == ImapAfter::MarkRead ? markReadChoice_ : moveChoice_)->setChecked(true);
    (s.pop3After == Pop3After::Leave ? leaveChoice_ : deleteChoice_)->setChecked(true);
    auto *afterLayout = new QVBoxLayout(after);
    afterLayout->addWidget(markReadChoice_);
    afterLayout->addWidget(moveChoice_);
    afterLayout->addWidget(moveToBox_);
    afterLayout->addWidget(leaveChoice_);
    afterLayout->addWidget(deleteChoice_);
    auto *note = new QLabel(QStringLiteral("注文が見つからなかったメールは、そのまま残します。"), after);
    note->setWordWrap(true);
    afterLayout->addWidget(note);

    automaticBox_ = new QCheckBox(QStringLiteral("自動で受信する"), this);
    automaticBox_->setObjectName(QStringLiteral("automaticBox"));
    automaticBox_->setChecked(s.checkMinutes > 0);
    minutesBox_ = new QSpinBox(this);
    minutesBox_->setObjectName(QStringLiteral("minutesBox"));
    minutesBox_->setRange(1, 24 * 60);
    minutesBox_->setValue(s.checkMinutes > 0 ? s.checkMinutes : 10);
    minutesBox_->setSuffix(QStringLiteral("分ごと"));
    auto *automatic = new QHBoxLayout;
    automatic->addWidget(automaticBox_);
    automatic->addWidget(minutesBox_);
    automatic->addStretch();

    problemLabel_ = new QLabel(this);
    problemLabel_->setObjectName(QStringLiteral("problemLabel"));
    problemLabel_->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(after);
    layout->addLayout(automatic);
    layout->addWidget(problemLabel_);
    layout->addWidget(buttons);

    connect(protocolBox_, &QComboBox::currentIndexChanged, this, &MailSettingsDialog::Update);
    connect(securityBox_, &QComboBox::currentIndexChanged, this, &MailSettingsDialog::Update);
    connect(moveChoice_, &QRadioButton::toggled, this, &MailSettingsDialog::Update);
    connect(automaticBox_, &QCheckBox::toggled, this, &MailSettingsDialog::Update);
    Update();
}

void MailSettingsDialog::Update()
{
    const bool imap = protocolBox_->currentIndex() == 0;
    const Protocol protocol = imap ? Protocol::Imap : Protocol::Pop3;
    const Security security = securityBox_->currentIndex() == 0 ? Security::Implicit : Security::StartTls;
    portBox_->setPlaceholderText(QString::number(receive::DefaultPort(protocol, security)));
    folderBox_->setEnabled(imap);
    markReadChoice_->setVisible(imap);
    moveChoice_->setVisible(imap);
    moveToBox_->setVisible(imap);
    moveToBox_->setEnabled(moveChoice_->isChecked());
    leaveChoice_->setVisible(!imap);
    deleteChoice_->setVisible(!imap);
    minutesBox_->setEnabled(automaticBox_->isChecked());
}

std::optional<receive::MailboxSettings> MailSettingsDialog::Chosen()
{
    receive::MailboxSettings s = original_;
    s.protocol = protocolBox_->currentIndex() == 0 ? Protocol::Imap : Protocol::Pop3;
    s.security = securityBox_->currentIndex() == 0 ? Security::Implicit : Security::StartTls;
    s.host = hostBox_->text().trimmed();
    s.port = portBox_->text().toInt();
    s.user = userBox_->text().trimmed();
    s.folder = folderBox_->text().trimmed().isEmpty() ? QStringLiteral("INBOX") : folderBox_->text().trimmed();
    s.senders.clear();
    const QStringList senders = sendersBox_->text().split(QRegularExpression(QStringLiteral("[,、，;\\s]+")),
                                                          Qt::SkipEmptyParts);
    for (const QString &sender : senders) {
        if (!receive::IsPlainAddress(sender)) {
            problemLabel_->setText(QStringLiteral("差出人「%1」はメールアドレスではありません。").arg(sender));
            return std::nullopt;
        }
        s.senders << sender.toLower();
    }
    s.imapAfter = moveChoice_->isChecked() ? ImapAfter::Move : ImapAfter::MarkRead;
    s.moveTo = moveToBox_->text().trimmed();
    s.pop3After = deleteChoice_->isChecked() ? Pop3After::Delete : Pop3After::Leave;
    s.checkMinutes = automaticBox_->isChecked() ? minutesBox_->value() : 0;
    if (!receive::IsPlainHost(s.host)) {
        problemLabel_->setText(s.host.isEmpty() ? QStringLiteral("サーバーを入力してください。")
                                                : QStringLiteral("サーバー名に使えない文字があります。"));
        return std::nullopt;
    }
    if (s.user.isEmpty()) {
        problemLabel_->setText(QStringLiteral("ユーザー名を入力してください。"));
        return std::nullopt;
    }
    if (s.protocol == Protocol::Imap && s.imapAfter == ImapAfter::Move && s.moveTo.isEmpty()) {
        problemLabel_->setText(QStringLiteral("移す先のフォルダーを入力してください。"));
        return std::nullopt;
    }
    problemLabel_->clear();
    return s;
}

QByteArray MailSettingsDialog::Password() const
{
    return passwordBox_->text().toUtf8();
}

void MailSettingsDialog::accept()
{
    if (Chosen())
        QDialog::accept();
}

}  // namespace mainwin
