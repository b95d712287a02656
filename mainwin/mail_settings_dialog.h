#pragma once

// 「メールの受信設定」: the shop's mailbox, which mails, what is done with a
// mail once taken, the automatic check, and the password (into the keyring,
// never into the settings).

#include "receive/mailbox_settings.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace mainwin {

class MailSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MailSettingsDialog(const receive::MailboxSettings &settings, QWidget *parent = nullptr);

    // What the boxes say; nothing (with the reason shown) when it cannot be used.
    std::optional<receive::MailboxSettings> Chosen();
    // The password typed; empty: keep the one known.
    QByteArray Password() const;

    void accept() override;

private:
    void Update();

    QComboBox *protocolBox_ = nullptr;
    QComboBox *securityBox_ = nullptr;
    QLineEdit *hostBox_ = nullptr;
    QLineEdit *portBox_ = nullptr;
    QLineEdit *userBox_ = nullptr;
    QLineEdit *passwordBox_ = nullptr;
    QLineEdit *folderBox_ = nullptr;
    QLineEdit *sendersBox_ = nullptr;
    QRadioButton *markReadChoice_ = nullptr;
    QRadioButton *moveChoice_ = nullptr;
    QLineEdit *moveToBox_ = nullptr;
    QRadioButton *leaveChoice_ = nullptr;
    QRadioButton *deleteChoice_ = nullptr;
    QCheckBox *automaticBox_ = nullptr;
    QSpinBox *minutesBox_ = nullptr;
    QLabel *problemLabel_ = nullptr;
    receive::MailboxSettings original_;
};

}  // namespace mainwin
