#pragma once

// Saved mails and mailboxes dropped on the main window. One message goes into
// the paste box as if pasted; several go through the extraction one by one,
// and the status label counts what came of them.

#include <QObject>
#include <QStringList>

class MainWindow;
class QMimeData;

namespace mainwin {

class MailDrop : public QObject {
    Q_OBJECT
public:
    explicit MailDrop(MainWindow &form);  // becomes a child of form

    // The local files a drag carries, or none when it carries anything else.
    static QStringList LocalFiles(const QMimeData *mime);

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
