#pragma once

// Saved mails and mailboxes dropped on the main window. One message goes into
// the paste box as if pasted; several are read and stored by the intake's
// batch reader (intake::MailFiles) beside the window's thread, and the window
// shows its progress, the last mail and what came of them.

#include <QObject>
#include <QStringList>

#include <initializer_list>

class MainWindow;
class QWidget;

namespace mainwin {

class MailDrop : public QObject {
    Q_OBJECT
public:
    // Becomes a child of form; reads what is dropped on form or on one of
    // dropTargets, the controls that would otherwise take a drop themselves.
    MailDrop(MainWindow &form, std::initializer_list<QWidget *> dropTargets);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Read(const QStringList &paths);

    MainWindow &form_;
    bool busy_ = false;
};

}  // namespace mainwin
