#pragma once

// Putting files in place beside meibo.mdb without a moment in which the name
// holds half a file. Failures throw dao::Error with the system's reason.

#include <QByteArray>
#include <QString>

namespace store::detail {

[[noreturn]] void FailFile(const QString &what, int error);
// Something has that name, even a dangling symbolic link.
bool NameTaken(const QByteArray &name);
// Moves from into to unless to exists; never replaces a file.
void MoveNoReplace(const QByteArray &from, const QByteArray &to);
// Makes the directory entries of name's directory durable; not reported.
void SyncDirectoryOf(const QByteArray &name);

}  // namespace store::detail
