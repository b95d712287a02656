#pragma once

// The window toolkit as the windows use it: layout in twips, the screen, the
// application-wide pointer, message boxes, opening a web address and ending the
// program. The last four can be redirected so tests observe them instead.

#include <QIcon>
#include <QPlainTextEdit>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

class QAbstractButton;
class QApplication;
class QFontMetrics;
class QWidget;

namespace toolkit {

constexpr int kTwipsPerInch = 1440;

// Twips to logical pixels through the primary screen's logical DPI.
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);
// Position and size a control in twips.
void PlaceTwips(QWidget *widget, int left, int top, int width, int height);
// A window with a fixed single border: a title bar with only the close box,
// and a client area of width x height twips the user cannot resize.
void MakeFixedWindow(QWidget *window, Qt::WindowType kind, int width, int height);

// The whole screen, in twips. Tests may pretend another screen size.
QSizeF ScreenSizeTwips();
void SetScreenSizeOverride(std::optional<QSizeF> twips);

// A disabled box that must stay readable: its text keeps the colour of
// enabled text (also after the palette or style changes), while the box keeps
// its disabled background, takes no focus and cannot be edited.
void KeepReadableWhenDisabled(QWidget *box);

// A window's outer size (title bar and border included), in twips.
QSizeF OuterSizeTwips(const QWidget *window);
// Moves a window so that its outer top-left corner lands at left/top twips.
void MoveTwips(QWidget *window, double left, double top);
// Places a window where `where` puts it for its outer size (in twips): at
// once, and once more after the first show when the window manager's frame
// has become known, since before that the outer size is the client size.
void PlaceByOuterSize(QWidget *window, std::function<QPointF(QSizeF outer)> where);

// The icon both windows show.
QIcon AppIcon();

// Font, icon, application name and Qt's own texts in Japanese; call once
// after QApplication exists.
void InitApplication(QApplication &app);

// Application-wide mouse pointer, kept over all windows until set again.
enum class Pointer { Default, Busy };
void SetMousePointer(Pointer pointer);
Pointer MousePointer();
// The busy pointer for one scope, on every path out of it; the pointer that
// was set before comes back.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    Pointer previous_;
};

// While long work runs (on the window's own thread, letting its events
// through now and then so that it paints, or beside it): the window's input waits, Escape asks the
// work to stop, and closing the window is held back and asks it to stop too.
// Other windows, a dialog opened meanwhile among them, stay usable. Shortcuts
// of the window do not fire either. The caller reads the asks between two
// steps, from any thread, and closes the window afterwards if it was asked to.
class InputGuard : public QObject {
public:
    explicit InputGuard(QWidget &window);
    ~InputGuard() override;
    InputGuard(const InputGuard &) = delete;
    InputGuard &operator=(const InputGuard &) = delete;

    bool StopAsked() const { return stopAsked_.load(); }
    bool CloseAsked() const { return closeAsked_.load(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &window_;
    std::atomic<bool> stopAsked_ = false;
    std::atomic<bool> closeAsked_ = false;
};

// Paints the widget at once, while the caller goes on.
void RepaintNow(QWidget *widget);

// Phrases as one text for a word-wrapping label whose lines are `width`
// pixels wide in these metrics: a line break only between two phrases, where
// the next one would not fit, since a label breaks Japanese between any two
// characters, also inside a word or a number. A phrase wider than a line
// stands on a line of its own.
QString JoinPhrasesForWidth(const QStringList &phrases, const QFontMetrics &metrics, int width);

// The files of a drop or paste: the paths of its local file URLs, or none
// when it holds no URL or any that is not a local file (so that a drop of a
// web link is refused as a whole, not half taken).
QStringList LocalFiles(const QMimeData *mime);

// Presses a button from code: its click handler runs before this returns.
void PressButton(QAbstractButton *button);

// Modal message box with one OK button.
enum class MessageIcon { Warning };
struct MessageBoxRequest {
    QString text;
    QString title;
    MessageIcon icon;
};
void ShowMessageBox(const QString &text, const QString &title, MessageIcon icon);
// Gives the hook set before, for one that stands in for a while.
std::function<void(const MessageBoxRequest &)> SetMessageBoxHook(std::function<void(const MessageBoxRequest &)> hook);

// Ends the program at once: all windows close and no further handler runs.
// With a hook set (tests), the hook runs instead and EndProgram returns;
// ProgramEnded() then tells callers to stop what they were doing.
void EndProgram();
bool ProgramEnded();
void SetEndProgramHook(std::function<void()> hook);  // also clears ProgramEnded()

// Asks the desktop to show a web address in the user's browser. failed, when
// given, runs later (from the event loop) if no browser took the address:
// xdg-open found none or could not start one, or there is no xdg-open and Qt
// found no browser either.
void OpenUrl(const QUrl &url, std::function<void()> failed = {});
void SetOpenUrlHook(std::function<void(const QUrl &)> hook);

// Multi-line text box: hands its text over with every line break as CR LF,
// as a typed line break is stored; raises MouseDown before a press does
// anything else, and Change after every change of its text.
class MultiLineTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    // A paste longer than this (UTF-16 units: 10 MB) is taken in by slices.
    static constexpr qsizetype kLargePaste = 5 * 1024 * 1024;
    static constexpr qsizetype kSlice = 256 * 1024;

    explicit MultiLineTextBox(QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    // A large paste is being taken in (its Change comes at the end).
    bool TakingIn() const { return takingIn_; }

signals:
    void Change();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // A large paste was stopped with Escape; the box holds what it held before.
    void PasteStopped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Reached with Tab or Shift+Tab, the box selects its whole text, so that
    // a paste replaces the mail in it instead of joining it.
    void focusInEvent(QFocusEvent *event) override;
    // A paste of over 10 MB takes the box seconds to take in. It goes in by
    // slices with the window's events between them, so the window keeps
    // painting and Escape stops it; the busy pointer shows from its start to
    // the end of the change it runs.
    void insertFromMimeData(const QMimeData *source) override;

private:
    void TakeIn(QString text);
    // A line of thousands of characters with no place to break a word at
    // (a URL, base64 or a row of letters, pasted or dropped) takes Qt's
    // word wrapping a time that grows with the square of its length: such a
    // text is wrapped anywhere, as word wrapping would end up doing with it,
    // and the box goes back to word wrapping when it holds none any more.
    void FitWrapTo(QStringView incoming);
    void RecheckWrap(int position, int removed, int added);
    void WrapAtWordsUnlessUnbroken();

    bool takingIn_ = false;
    bool fitted_ = false;  // a text fitted for is going in: what it replaces going does not count
};

}  // namespace toolkit
