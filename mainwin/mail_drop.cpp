#include "mainwin/mail_drop.h"

#include "intake/intake.h"
#include "mail/mail_file.h"
#include "mainwin/main_window.h"
#include "store/registration.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace mainwin {

namespace {

using mail::FileProblem;

// Long names would push the message out of the three lines of the label.
QString ShortName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.size() > 20 ? name.left(19) + QChar(0x2026) : name;
}

QString ProblemText(FileProblem problem, const QString &path)
{
    const QString name = ShortName(path);
    switch (problem) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
        return QStringLiteral("「%1」が見つかりませんでした。").arg(name);
    case FileProblem::Directory:
        return QStringLiteral("「%1」はフォルダーです。メールのファイルをドロップしてください。").arg(name);
    case FileProblem::Empty:
        return QStringLiteral("「%1」は空のファイルです。").arg(name);
    case FileProblem::TooLarge:
        return QStringLiteral("「%1」は50MBを超えるため読み込めません。").arg(name);
    case FileProblem::Unreadable:
        return QStringLiteral("「%1」を開けませんでした。").arg(name);
    case FileProblem::NotMail:
        return QStringLiteral("「%1」はメールのファイルではありません。").arg(name);
    }
    return {};
}

QString NoBodyText(const QString &path)
{
    return QStringLiteral("「%1」にメールの本文が見つかりませんでした。").arg(ShortName(path));
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

MailDrop::MailDrop(MainWindow &form, std::initializer_list<QWidget *> dropTargets) : QObject(&form), form_(form)
{
    // Drops anywhere on the window, paste box and key boxes included, read
    // mail files; other drops keep their usual meaning.
    form_.setAcceptDrops(true);
    form_.installEventFilter(this);
    for (QWidget *target : dropTargets)
        target->installEventFilter(this);
}

bool MailDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (busy_)
        return FilterDuringBatch(watched, event);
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

bool MailDrop::FilterDuringBatch(QObject *watched, QEvent *event)
{
    // The window repaints and Escape stops the batch; other input waits, so
    // nothing but the batch writes the paste box meanwhile.
    if (event->type() == QEvent::Close && watched == &form_) {
        cancelled_ = closeAfter_ = true;
        event->ignore();
        return true;
    }
    // Only this window's input waits: a dialog opened meanwhile stays usable.
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!IsUserInput(event->type()) || !widget || widget->window() != &form_)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        cancelled_ = true;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
        event->ignore();
    return true;
}

void MailDrop::Read(const QStringList &paths)
{
    if (busy_)
        return;
    // One file: a single message is handed to the paste box like a paste; the
    // file's second message, if any, makes it a batch.
    std::deque<mail::Message> pending;
    std::unique_ptr<mail::Reader> reader;
    if (paths.size() == 1) {
        const QString &path = paths.front();
        if (const FileProblem problem = mail::CheckFile(path); problem != FileProblem::None) {
            form_.ShowStatus(ProblemText(problem, path));
            return;
        }
        reader = mail::Reader::OpenFile(path);
        std::optional<mail::Message> first = reader ? reader->Next() : std::nullopt;
        if (!first) {
            form_.ShowStatus(reader ? NoBodyText(path) : ProblemText(FileProblem::Unreadable, path));
            return;
        }
        std::optional<mail::Message> second = reader->Next();
        if (!second) {
            if (first->readable)
                form_.PasteText(first->body);
            else
                form_.ShowStatus(NoBodyText(path));
            return;
        }
        pending = {std::move(*first), std::move(*second)};
    }

    busy_ = true;
    cancelled_ = closeAfter_ = false;
    qApp->installEventFilter(this);
    const toolkit::BusyPointer busy;
    int read = 0, stored = 0, already = 0, failed = 0, badFiles = 0;
    QElapsedTimer sinceEvents;
    sinceEvents.start();

    // The bar measures the dropped files' bytes, known before any is read;
    // how many mails a mailbox holds is known only once it is read.
    std::vector<qint64> bytesBefore{0};  // of the files before file i
    for (const QString &path : paths)
        bytesBefore.push_back(bytesBefore.back() + std::max<qint64>(0, QFileInfo(path).size()));
    qsizetype next = paths.size() == 1 ? 1 : 0;  // the file to open after the one being read
    const auto bytesDone = [&] {
        return reader ? bytesBefore[std::size_t(next - 1)] + reader->Position() : bytesBefore[std::size_t(next)];
    };
    form_.ShowProgress(0, bytesBefore.back());

    // The key boxes keep their texts meanwhile: input to the window waits.
    const recognise::OrderKeys keys = form_.Keys();
    const intake::Shop shop = form_.Shop();
    // The window shows the last mail, as if the mails had been pasted one by
    // one: its text, the values of the last one read, what came of the last.
    QString lastBody;
    std::optional<intake::Taken> lastRead, lastTaken;
    bool shown = true;
    auto show = [&] {
        if (shown)
            return;
        shown = true;
        form_.ShowText(lastBody);
        if (lastRead)
            form_.ShowTaken(*lastRead);
        if (lastTaken && !lastTaken->read.record)
            form_.ShowTaken(*lastTaken);
    };

    // The mails read and not stored yet: stored together, one transaction.
    std::vector<QString> batch;
    auto storeBatch = [&] {
        const std::vector<std::optional<intake::Taken>> taken = intake::TakeOrders(batch, keys, shop);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            lastBody = std::move(batch[i]);
            shown = false;
            if (taken[i]) {
                if (taken[i]->read.record)
                    lastRead = taken[i];
                lastTaken = taken[i];
            }
            switch (taken[i] ? taken[i]->registration.result : store::Registration::Result::Failed) {
            case store::Registration::Result::Stored:
                ++stored;
                break;
            case store::Registration::Result::AlreadyStored:
                ++already;
                break;
            case store::Registration::Result::Failed:
                ++failed;
                break;
            }
        }
        batch.clear();
        show();
    };

    // Events, and with them a repaint of the window, after the first message
    // and then some thirty times a second: painting after every message took
    // longer than reading it.
    auto letEventsThrough = [&] {
        form_.ShowStatusPhrases(
            {QStringLiteral("%1件目を読み込んでいます。").arg(read), QStringLiteral("Escキーで中止します。")});
        form_.ShowProgress(bytesDone(), bytesBefore.back());
        // Posted events first: a nested event loop takes them only when
        // something was posted since the outer one began.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        sinceEvents.restart();
    };

    auto handle = [&](mail::Message &&message) {
        ++read;
        if (message.readable)
            batch.push_back(std::move(message.body));
        else
            ++failed;
        const bool full = batch.size() >= store::kBatchSize;
        if (full)
            storeBatch();
        if (read == 1 || full || sinceEvents.elapsed() >= 30)
            letEventsThrough();
    };

    while (!cancelled_) {
        if (!pending.empty()) {
            mail::Message message = std::move(pending.front());
            pending.pop_front();
            handle(std::move(message));
            continue;
        }
        if (reader) {
            if (std::optional<mail::Message> message = reader->Next()) {
                handle(std::move(*message));
                continue;
            }
            reader.reset();
        }
        if (next >= paths.size())
            break;
        const QString &path = paths[next++];
        if (mail::CheckFile(path) != FileProblem::None || !(reader = mail::Reader::OpenFile(path)))
            ++badFiles;
    }
    // Stopped or at the end: what was read is stored.
    storeBatch();
    form_.HideProgress();

    show();
    qApp->removeEventFilter(this);
    busy_ = false;
    // Three lines of the label, broken between these phrases only; files that
    // could not be read go inside the brackets.
    QStringList summary;
    if (read == 0 && !cancelled_) {
        summary = {QStringLiteral("ドロップされた%1個のファイルは、").arg(badFiles),
                   QStringLiteral("どれもメールとして"), QStringLiteral("読めませんでした。")};
    } else {
        if (cancelled_)
            summary << QStringLiteral("中止しました。");
        summary << QStringLiteral("%1件を読み込みました").arg(read) << QStringLiteral("（登録 %1件・").arg(stored)
                << QStringLiteral("登録済 %1件・").arg(already);
        if (badFiles > 0)
            summary << QStringLiteral("抽出不可 %1件・").arg(failed)
                    << QStringLiteral("読めないファイル %1件）").arg(badFiles);
        else
            summary << QStringLiteral("抽出不可 %1件）").arg(failed);
    }
    form_.ShowStatusPhrases(summary);
    if (closeAfter_)
        QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace mainwin
