#pragma once

// Controls of a window found by their object names, as a user of the window
// would find them, not through the window's members.

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace support {

// The child of that name and type; a missing one fails the test.
template <typename T> T *Child(const QObject *window, const QString &name)
{
    T *child = window->findChild<T *>(name);
    if (!child)
        throw std::runtime_error("no control named " + name.toStdString());
    return child;
}

}  // namespace support
