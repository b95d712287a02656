#pragma once

// 「メールを受信」 (F5, and in the paste box's context menu), 「メールの受信
// 設定…」 and the automatic check: the window's side of receiving. The paste
// box and the values stay as the user left them; the status line counts what
// came of the mails. While a fetch runs the window's other input waits and
// Escape stops it between two mails.

#include <QObject>

class MainWindow;
class QAction;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace receive {
struct MailboxSettings;
struct Summary;
}  // namespace receive

namespace mainwin {

class MailReceiving : public QObject {
    Q_OBJECT
public:
    // Becomes a child of form; adds its entries to pasteBox's context menu.
    MailReceiving(MainWindow &form, QPlainTextEdit &pasteBox);

    void Receive();       // F5
    void EditSettings();  // 「メールの受信設定…」
    bool Busy() const { return busy_; }

private:
    void Run(bool automatic);
    void ShowSummary(const receive::Summary &summary, bool automatic);
    void StartTimer();
    void ShowContextMenu(const QPoint &at);

    MainWindow &form_;
    QPlainTextEdit &pasteBox_;
    QAction *receiveAction_ = nullptr;
    QAction *settingsAction_ = nullptr;
    QTimer *timer_ = nullptr;
    bool busy_ = false;
};

}  // namespace mainwin
