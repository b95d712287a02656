#pragma once

// A file written whole or not at all: into a hidden copy beside it
// (.<name>.XXXXXX, on the same file system), put in place by a rename once
// whole and on disk. The copy is locked from its making until it is in place
// or gone, so a copy nobody holds is one a killed writer left, and the next
// writer there sweeps it. A symbolic link's target is replaced, not the link.

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace files {

class ReplacingFile {
public:
    explicit ReplacingFile(const QString &path);
    ~ReplacingFile();  // a copy not put in place goes
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Sweeps what killed writers left beside the file and makes the copy;
    // the system's reason when it cannot, else empty.
    QString Open();
    // The copy, to write through or by its name.
    QFile &Copy() { return *copy_; }
    QString CopyPath() const { return copy_->fileName(); }
    // On disk, with the permissions the file had (a new one gets what a new
    // file gets), and in place; the system's reason when not, else empty.
    QString Commit();

private:
    QString target_;  // the name the file is put in place under
    std::unique_ptr<QTemporaryFile> copy_;
};

// The system's reason for errno, as the windows show it under their message.
QString SystemError(int error);

}  // namespace files
