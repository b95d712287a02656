#pragma once

// Types a text into a widget key by key, Japanese characters included
// (QTest::keyClicks knows only Latin-1 keys). A line feed is the Enter key.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

inline void TypeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text) {
        const bool enter = ch == u'\n';
        const int key = enter ? Qt::Key_Return : Qt::Key_unknown;
        const QString typed = enter ? QStringLiteral("\r") : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
    }
}
