#include "toolkit/forward_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace toolkit {
namespace {

class KeyForwarder : public QObject {
public:
    KeyForwarder(QWidget *from, QWidget *to, const QList<int> &keys) : QObject(from), to_(to), keys_(keys) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!to_ || !keys_.contains(key->key()))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride)
            return false;  // the key, not a shortcut, as it would be in the target
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QCoreApplication::sendEvent(to_, &copy);
        return true;
    }

private:
    QPointer<QWidget> to_;
    QList<int> keys_;
};

}  // namespace

void ForwardKeys(QWidget *from, QWidget *to, const QList<int> &keys)
{
    from->installEventFilter(new KeyForwarder(from, to, keys));
}

}  // namespace toolkit
