#include "mainwin/mail_drop.h"

#include "intake/mail_batch.h"
#include "mainwin/main_window.h"
#include "toolkit/beside.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <optional>

namespace mainwin {

MailDrop::MailDrop(MainWindow &form, std::initializer_list<QWidget *> dropTargets) : QObject(&form), form_(form)
{
    // Drops anywhere on the window, paste box and key boxes included, read
    // mail files; other drops keep their usual meaning.
    form_.setAcceptDrops(true);
    form_.installEventFilter(this);
    for (QWidget *target : dropTargets)
        target->installEventFilter(this);
}

bool MailDrop::eventFilter(QObject *, QEvent *event)
{
    if (busy_)
        return false;  // the batch's input guard has the window's input
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (toolkit::LocalFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = toolkit::LocalFiles(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        // Read after the drop has returned, so the program the files came from
        // is not kept waiting while a mailbox is read.
        QMetaObject::invokeMethod(
            this, [this, paths] { Read(paths); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void MailDrop::Read(const QStringList &paths)
{
    if (busy_)
        return;
    intake::MailFiles files(paths);
    switch (files.kind()) {
    case intake::MailFiles::Kind::Refused:
        form_.ShowStatus(files.RefusalText());
        return;
    case intake::MailFiles::Kind::OneMail:
        form_.PasteText(files.OneMailText(), files.OneMailOrigin());
        return;
    case intake::MailFiles::Kind::Batch:
        break;
    }

    busy_ = true;
    intake::BatchCounts counts;
    bool closeAfter = false;
    {
        const toolkit::BusyPointer busy;
        // The window repaints and Escape stops the batch; other input waits,
        // so nothing but the batch writes the paste box, and the key boxes
        // keep their texts meanwhile.
        const toolkit::InputGuard guard(form_);
        form_.ShowProgress(0, files.BytesTotal());
        // The mails are read and stored beside the window's thread: a server
        // that keeps a batch waiting would otherwise hold the window with it,
        // Escape unread. At each of the hooks the window handles what came
        // before, as a loop of its own would, and shows where the batch is.
        bool stopShown = false;
        intake::MailFiles::Hooks hooks;
        hooks.between = [&](int mailsRead, qint64 bytesDone, qint64 bytesTotal) {
            toolkit::OnWindowThread([&] {
                if (!guard.StopAsked())
                    form_.ShowStatusPhrases({QStringLiteral("%1件目を読み込んでいます。").arg(mailsRead),
                                             QStringLiteral("Escキーで中止します。")});
                form_.ShowProgress(bytesDone, bytesTotal);
            });
            return !guard.StopAsked();
        };
        // The window shows the last mail, as if the mails had been pasted one
        // by one: its text, the values of the last one read, what came of the last.
        hooks.stored = [&](const intake::LastMail &last) {
            toolkit::OnWindowThread([&] {
                form_.ShowText(last.text);
                if (last.lastRead)
                    form_.ShowTaken(*last.lastRead);
                if (last.lastUnread)
                    form_.ShowTaken(*last.lastUnread);
            });
        };
        const recognise::OrderKeys keys = form_.Keys();
        const intake::Shop shop = form_.Shop();
        toolkit::RunBeside([&] { counts = files.Run(keys, shop, hooks); },
                           [&] {
                               // The batch under way is stored first, which a
                               // server may make a long wait.
                               if (guard.StopAsked() && !stopShown) {
                                   stopShown = true;
                                   form_.ShowStatusPhrases({QStringLiteral("中止します。"),
                                                            QStringLiteral("登録中のメールを登録し終えるまで"),
                                                            QStringLiteral("お待ちください。")});
                               }
                           });
        form_.HideProgress();
        closeAfter = guard.CloseAsked();
    }
    busy_ = false;
    // Three lines of the label, broken between these phrases only. When the
    // list could not take the customers, the whole account is on the
    // label's tooltip and in a message, so that nobody takes them for mails
    // without a customer.
    form_.ShowStatusPhrases(intake::BatchPhrases(counts));
    if (counts.unsure > 0 && counts.notStored == 0)
        form_.ShowStatusTip(QStringLiteral("確認が必要な注文はF6キーで開きます。"));
    if (counts.notStored > 0) {
        form_.ShowStatusTip(intake::BatchAccount(counts));
        if (!closeAfter)
            toolkit::ShowMessageBox(intake::BatchAccount(counts), QStringLiteral("エラー"),
                                    toolkit::MessageIcon::Warning);
    }
    if (closeAfter)
        QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace mainwin
