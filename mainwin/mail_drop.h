#pragma once

// Saved mails and mailboxes dropped on the main window. One message goes into
// the paste box as if pasted; several are read and stored one by one, and the
// status label counts what came of them.

#include <QObject>
#include <QStringList>

#include <initializer_list>

class MainWindow;
class QMimeData;
class QWidget;

namespace mainwin {

class MailDrop : public QObject {
    Q_OBJECT
public:
    // Becomes a child of form; reads what is dropped on form or on one of
    // dropTargets, the controls that would otherwise take a drop themselves.
    MailDrop(MainWindow &form, std::initializer_list<QWidget *> dropTargets);

    // The local files a drag carries, or none when it carries anything else.

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Read(const QStringList &paths);
    bool FilterDuringBatch(QObject *watched, QEvent *event);

    MainWindow &form_;
    bool busy_ = false;
    bool cancelled_ = false;
    bool closeAfter_ = false;
};

}  // namespace mainwin
