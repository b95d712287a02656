#include "toolkit/toolkit.h"

#include "toolkit/qt_language.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>

namespace toolkit {
namespace {

std::optional<QSizeF> g_screenOverride;
std::function<void(const MessageBoxRequest &)> g_messageBoxHook;
std::function<void()> g_endHook;
std::function<void(const QUrl &)> g_openUrlHook;
bool g_programEnded = false;
Pointer g_pointer = Pointer::Default;

// Gives a disabled box the enabled text colour of the palette it would have,
// again whenever the application's palette or style changes.
class ReadableWhenDisabled : public QObject {
public:
    explicit ReadableWhenDisabled(QWidget *box) : QObject(box) { Apply(box); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange || type == QEvent::StyleChange)
            Apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void Apply(QWidget *box)
    {
        const QColor text = QApplication::palette(box).color(QPalette::Active, QPalette::Text);
        if (box->palette().color(QPalette::Disabled, QPalette::Text) == text)
            return;    // also ends the palette change that setPalette below raises
        QPalette own;  // sets only the one role; the others follow the application
        own.setColor(QPalette::Disabled, QPalette::Text, text);
        box->setPalette(own);
    }
};

// Places its window once more as soon as a frame shows in its outer size.
class PlaceWhenFramed : public QObject {
public:
    PlaceWhenFramed(QWidget *window, std::function<QPointF(QSizeF)> where) : QObject(window), where_(std::move(where))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window manager frames a window after it is mapped; Qt then
        // reports the framed window moved.
        const QEvent::Type type = event->type();
        auto *window = static_cast<QWidget *>(watched);
        if (done_ || (type != QEvent::Move && type != QEvent::Show) || !window->isVisible() ||
            window->frameGeometry().size() == window->size())
            return false;
        done_ = true;  // once: a window the user moves later stays where it was put
        window->removeEventFilter(this);
        const QPointF at = where_(OuterSizeTwips(window));
        MoveTwips(window, at.x(), at.y());
        deleteLater();
        return false;
    }

private:
    std::function<QPointF(QSizeF)> where_;
    bool done_ = false;
};

double LogicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

int TwipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips * LogicalDpi() / kTwipsPerInch));
}

double PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerInch / LogicalDpi();
}

void PlaceTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void MakeFixedWindow(QWidget *window, Qt::WindowType kind, int width, int height)
{
    window->setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
}

QSizeF ScreenSizeTwips()
{
    if (g_screenOverride)
        return *g_screenOverride;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->geometry().size() : QSize(0, 0);
    return {PixelsToTwips(px.width()), PixelsToTwips(px.height())};
}

void SetScreenSizeOverride(std::optional<QSizeF> twips)
{
    g_screenOverride = twips;
}

void KeepReadableWhenDisabled(QWidget *box)
{
    box->installEventFilter(new ReadableWhenDisabled(box));
}

QSizeF OuterSizeTwips(const QWidget *window)
{
    // Before the first show the frame is not known yet; the client size is then
    // the best there is, and the window manager adds its frame later.
    const QSize px = window->frameGeometry().size();
    return {PixelsToTwips(px.width()), PixelsToTwips(px.height())};
}

void MoveTwips(QWidget *window, double left, double top)
{
    window->move(TwipsToPixels(left), TwipsToPixels(top));
}

void PlaceByOuterSize(QWidget *window, std::function<QPointF(QSizeF outer)> where)
{
    const QPointF at = where(OuterSizeTwips(window));
    MoveTwips(window, at.x(), at.y());
    window->installEventFilter(new PlaceWhenFramed(window, std::move(where)));
}

QIcon AppIcon()
{
    static const QIcon icon(QStringLiteral(":/velmiro/velmiro-32.png"));
    return icon;
}

void InitApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("velmiro"));
    app.setWindowIcon(AppIcon());
    InstallQtTranslation(app, QLocale());
    // Layout sizes assume a 9-point Japanese UI font with a line as high as its
    // em; IPA Gothic has such metrics. Others follow as fallbacks.
    QFont font = QApplication::font();
    font.setPointSize(9);
    QStringList families{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")};
    families.append(font.families());
    font.setFamilies(families);
    QApplication::setFont(font);
}

void SetMousePointer(Pointer pointer)
{
    if (pointer == g_pointer)
        return;
    if (pointer == Pointer::Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    g_pointer = pointer;
}

Pointer MousePointer()
{
    return g_pointer;
}

BusyPointer::BusyPointer() : previous_(g_pointer)
{
    SetMousePointer(Pointer::Busy);
}

BusyPointer::~BusyPointer()
{
    SetMousePointer(previous_);
}

InputGuard::InputGuard(QWidget &window) : window_(window)
{
    qApp->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    qApp->removeEventFilter(this);
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == &window_) {
        stopAsked_ = closeAsked_ = true;
        event->ignore();
        return true;
    }
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget || widget->window() != &window_)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken by the widget, so that no shortcut of the window fires; the
        // key then comes as a key press, which waits below.
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            stopAsked_ = true;
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();  // refused, so the program the drag comes from is told
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

void RepaintNow(QWidget *widget)
{
    widget->repaint();
    // A list or text box draws its contents in its viewport, a child of its own.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        area->viewport()->repaint();
}

QStringList LocalFiles(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

void PressButton(QAbstractButton *button)
{
    button->click();
}

void ShowMessageBox(const QString &text, const QString &title, MessageIcon icon)
{
    if (g_messageBoxHook) {
        g_messageBoxHook({text, title, icon});
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setWindowIcon(AppIcon());
    box.exec();
}

std::function<void(const MessageBoxRequest &)> SetMessageBoxHook(std::function<void(const MessageBoxRequest &)> hook)
{
    return std::exchange(g_messageBoxHook, std::move(hook));
}

void EndProgram()
{
    if (g_endHook) {
        g_programEnded = true;
        g_endHook();
        return;
    }
    // Nothing is open for writing at this point; leave at once, as the user asked.
    std::fflush(nullptr);
    ::_exit(0);
}

bool ProgramEnded()
{
    return g_programEnded;
}

void SetEndProgramHook(std::function<void()> hook)
{
    g_endHook = std::move(hook);
    g_programEnded = false;
}

QString JoinPhrasesForWidth(const QStringList &phrases, const QFontMetrics &metrics, int width)
{
    QString text, line;
    for (const QString &phrase : phrases) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + phrase) > width) {
            text += line + u'\n';
            line.clear();
        }
        line += phrase;
    }
    return text + line;
}

void OpenUrl(const QUrl &url, std::function<void()> failed)
{
    if (g_openUrlHook) {
        g_openUrlHook(url);
        return;
    }
    if (!failed)
        failed = [] {};
    // QDesktopServices hands the address to xdg-open and reports only that it
    // started; xdg-open's own exit status says whether a browser took it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            QTimer::singleShot(0, qApp, failed);
        return;
    }
    // No parent: a browser that xdg-open runs in its own stead must not end
    // with this program.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, started](int code, QProcess::ExitStatus status) {
                         // A browser xdg-open runs in the foreground ends much later, with
                         // an exit status of its own: only a quick answer is xdg-open's.
                         constexpr qint64 kAnswerWithinMs = 20000;
                         if ((status != QProcess::NormalExit || code != 0) && started->elapsed() < kAnswerWithinMs)
                             failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed();
        process->deleteLater();
    });
    started->start();
    process->start();
}

void SetOpenUrlHook(std::function<void(const QUrl &)> hook)
{
    g_openUrlHook = std::move(hook);
}

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!takingIn_)
            emit Change();
    });
    connect(document(), &QTextDocument::contentsChange, this, &MultiLineTextBox::RecheckWrap);
}

namespace {

// Characters in a row beyond which a line without a place to break a word is
// wrapped anywhere: a few thousand still lay out in a moment either way.
constexpr qsizetype kUnbrokenRun = 4096;

// The text holds a run of kUnbrokenRun characters with no blank, and none
// of the scripts (CJK, kana) that break between any two characters.
bool HasUnbrokenRun(QStringView text)
{
    if (text.size() < kUnbrokenRun)
        return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= u' ' || u >= 0x2E80 || (u >= 0x2000 && u <= 0x200B) || u == 0x00A0 || c.isSpace())
            run = 0;
        else if (++run >= kUnbrokenRun)
            return true;
    }
    return false;
}

}  // namespace

void MultiLineTextBox::FitWrapTo(QStringView incoming)
{
    // Before the text goes in: it is laid out as it goes in.
    if (wordWrapMode() != QTextOption::WrapAnywhere && HasUnbrokenRun(incoming))
        setWordWrapMode(QTextOption::WrapAnywhere);
}

void MultiLineTextBox::RecheckWrap(int position, int removed, int added)
{
    QTextDocument *doc = document();
    if (wordWrapMode() != QTextOption::WrapAnywhere) {
        // Typed: the line that grew.
        if (added > 0 && added < kUnbrokenRun) {
            const QTextBlock block = doc->findBlock(position);
            if (block.length() >= kUnbrokenRun && HasUnbrokenRun(block.text()))
                setWordWrapMode(QTextOption::WrapAnywhere);
        }
        return;
    }
    // Something went: whether any such line is left.
    if (removed > 0 && !fitted_)
        WrapAtWordsUnlessUnbroken();
}

void MultiLineTextBox::WrapAtWordsUnlessUnbroken()
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.length() >= kUnbrokenRun && HasUnbrokenRun(block.text()))
            return;
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString MultiLineTextBox::Text() const
{
    // Block by block, each line break as CR LF, in one pass: toPlainText()
    // would turn no-break spaces into blanks, and the raw text with its
    // separators replaced in place took seconds (and a second copy) for a
    // paste of a million lines.
    const QTextDocument *doc = document();
    QString text;
    text.reserve(doc->characterCount() + doc->blockCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin())
            text += QStringLiteral("\r\n");
        text += block.text();
    }
    return text;
}

void MultiLineTextBox::SetText(const QString &text)
{
    // The whole text is new: how it wraps is its own.
    setWordWrapMode(HasUnbrokenRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QScopedValueRollback fitted(fitted_, true);
    setPlainText(text);
}

void MultiLineTextBox::insertFromMimeData(const QMimeData *source)
{
    if (takingIn_)
        return;  // one large paste at a time
    // text(), not hasText(): a text offered only as text/plain;charset=utf-8
    // is one too (hasText() looks for text/plain).
    QString text = source ? source->text() : QString();
    FitWrapTo(text);
    {
        const QScopedValueRollback fitted(fitted_, true);
        if (text.size() > kLargePaste)
            TakeIn(std::move(text));
        else
            QPlainTextEdit::insertFromMimeData(source);
    }
    // What the paste replaced may have been the last such line.
    if (wordWrapMode() == QTextOption::WrapAnywhere)
        WrapAtWordsUnlessUnbroken();
}

void MultiLineTextBox::TakeIn(QString text)
{
    const BusyPointer busy;
    QTextCursor cursor = textCursor();
    const QString replaced = cursor.selectedText();
    const int start = cursor.selectionStart();
    takingIn_ = true;
    bool stopped = false, closeAfter = false;
    {
        // Meanwhile the window repaints and Escape stops the paste; other
        // input to this window waits, so nothing else writes the box.
        const InputGuard guard(*window());
        // Undo would keep a second record of every slice; a paste this large is
        // not undone with 元に戻す (Escape stops it while it goes in).
        const bool undo = document()->isUndoRedoEnabled();
        document()->setUndoRedoEnabled(false);
        cursor.removeSelectedText();
        const QStringView all(text);
        for (qsizetype at = 0, end = 0; at < all.size() && !guard.StopAsked(); at = end) {
            // Whole lines: a line that grows slice by slice is laid out anew each
            // time. A line longer than a slice goes in at once.
            end = at + kSlice;
            if (end >= all.size()) {
                end = all.size();
            } else if (const qsizetype back = all.mid(at, kSlice).lastIndexOf(u'\n'); back >= 0) {
                end = at + back + 1;
            } else {
                const qsizetype next = all.indexOf(u'\n', end);
                end = next < 0 ? all.size() : next + 1;
            }
            cursor.insertText(all.mid(at, end - at).toString());
            QCoreApplication::processEvents();
        }
        // The pasted text is in the box now: its own copy goes before the box's
        // text is read for the cut, so that the two are never held at once.
        text = QString();
        stopped = guard.StopAsked();
        closeAfter = guard.CloseAsked();
        if (stopped) {
            const int end = cursor.position();
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.insertText(replaced);
        }
        document()->setUndoRedoEnabled(undo);
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    takingIn_ = false;
    if (stopped) {
        emit PasteStopped();
        if (!replaced.isEmpty())
            emit Change();  // the replaced text is back: read as it was
    } else {
        emit Change();
    }
    if (closeAfter)
        window()->close();
}

void MultiLineTextBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
    QPlainTextEdit::mousePressEvent(event);
}

void MultiLineTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click is a press like any other: it must
    // not select a word of a text that a press would have emptied.
    mousePressEvent(event);
}

void MultiLineTextBox::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void MultiLineTextBox::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would put a line separator (U+2028) into the text, which no
    // mail line ends with; a typed line break is CR LF whatever the shift keys.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace toolkit
