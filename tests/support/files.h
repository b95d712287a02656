#pragma once

// File contents, directory listings, and whether this process still holds a
// database file.

#include "support/raw_sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace support {

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A new file; an existing one is a fault of the test.
inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The file holds these bytes and no others, whether it was there or not.
inline void OverwriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file of these bytes named name in dir; gives its path.
inline QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// Every name in the directory, hidden ones too, sorted.
inline QStringList Entries(const QString &dir = QStringLiteral("."))
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Some descriptor of this process is open on the database file at path or on
// its rollback journal, even when the file has been removed meanwhile.
inline bool HeldOpen(const QString &path)
{
    const QFileInfo info(path);
    const QString dir = info.absoluteDir().canonicalPath();
    const QString file = (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
    const std::string targets[] = {QFile::encodeName(file).toStdString(),
                                   QFile::encodeName(file + QStringLiteral("-journal")).toStdString()};
    std::error_code error;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::string link = std::filesystem::read_symlink(fd.path(), error).string();
        if (error)
            continue;
        const std::string deleted = " (deleted)";
        if (link.size() > deleted.size() && link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
            link.resize(link.size() - deleted.size());
        for (const std::string &target : targets)
            if (link == target)
                return true;
    }
    return false;
}

// Nothing of ours keeps the database: no descriptor points at it, another
// connection can take it exclusively, and no rollback journal is left.
inline void ExpectReleased(const QString &path)
{
    EXPECT_FALSE(HeldOpen(path)) << path.toStdString() << " is still open";
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    RawDb other(path);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK) << path.toStdString() << " is still locked";
    other.exec("ROLLBACK");
}

}  // namespace support
