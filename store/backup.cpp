#include "store/backup.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/engine.h"
#include "store/file_ops.h"
#include "store/testing.h"
#include "store/trouble.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace testing {
std::function<void()> whileCopying;
}

namespace {

using detail::FailFile;

bool SameFile(const QByteArray &a, const QByteArray &b)
{
    struct stat one, two;
    return ::stat(a.constData(), &one) == 0 && ::stat(b.constData(), &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

// The copy at path, a file of ours, is a customer list in one piece; one to
// work with (knownSchema) is also of a schema this program knows.
void RequireSoundCustomerList(const QByteArray &path, bool knownSchema)
{
    const QString name = QFile::decodeName(path);
    dao::Database db =
        dao::DBEngine::Workspaces(0).OpenDatabase(name, dao::OpenOptions{.sqlFunctions = false, .privateCopy = true});
    RequireCustomerTable(db);
    if (knownSchema)
        RequireKnownSchema(db);
    dao::Recordset check = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
    const QString verdict = check.Eof() ? QString() : check.Fields(QStringLiteral("integrity_check")).Value();
    check.Close();
    db.Close();
    if (verdict != QStringLiteral("ok"))
        throw Failure(Trouble::NotACustomerList,
                      QStringLiteral("%1 fails the integrity check: %2").arg(name, verdict).toStdString());
}

// The first bytes of a journal SQLite would play back, and of a WAL.
constexpr char kJournalMagic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";

bool StartsWith(const QByteArray &name, const QByteArray &magic)
{
    QFile file(QFile::decodeName(name));
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

// A backup beside which SQLite would first have to finish an interrupted
// write: the file alone is not what it holds, and reading it as SQLite would
// changes it. Refused rather than written to.
void RequireNothingUnfinished(const QByteArray &backup)
{
    const bool hotJournal = StartsWith(backup + "-journal", QByteArray(kJournalMagic, 8));
    QFile wal(QFile::decodeName(backup + "-wal"));
    const bool pendingWal = wal.exists() && wal.size() > 0;
    if (hotJournal || pendingWal)
        throw Failure(Trouble::NeedsRecovery,
                      QStringLiteral("%1 has an unfinished write in its %2")
                          .arg(QFile::decodeName(backup), hotJournal ? QStringLiteral("journal") : QStringLiteral("WAL"))
                          .toStdString());
}

// Removes a file of ours on every way out unless it was put in place.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray name) : name_(std::move(name)) {}
    ~TemporaryFile()
    {
        if (!name_.isEmpty())
            detail::RemoveWithJournals(name_);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const QByteArray &name() const { return name_; }
    QString path() const { return QFile::decodeName(name_); }
    void Release() { name_.clear(); }

private:
    QByteArray name_;
};

// The file a customer list or a backup is put at: where its links lead, with
// no journal of another file beside it once it is missing or no database.
// Gives the name a stray journal was kept under, if there was one.
QByteArray PlaceCopy(TemporaryFile &copy, const QByteArray &at, bool replace)
{
    const QByteArray aside = detail::MoveStrayJournalsAside(at);
    if (replace) {
        if (::rename(copy.name().constData(), at.constData()) != 0)
            FailFile(QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(at)), errno);
    } else {
        detail::MoveNoReplace(copy.name(), at);
    }
    copy.Release();
    detail::SyncDirectoryOf(at);
    return aside;
}

// What a failing overwrite means for the old file: one that SQLite cannot
// take as a database is replaced whole instead.
bool ReplaceWhole(const dao::Error &e)
{
    return e.IsNotADatabase() || e.IsUnreadable();
}

}  // namespace

namespace {

// A sound customer file at copy put at target: written through SQLite into a
// database there, or put in place of what is there.
void PlaceBackup(TemporaryFile &copy, const QByteArray &at)
{
    RequireSoundCustomerList(copy.name(), false);  // a newer program's list is backed up as it is
    if (testing::whileCopying)
        testing::whileCopying();
    if (detail::IsSqliteFile(at)) {
        // A database there may be in use, or have a journal or WAL of its own:
        // it is written through SQLite, in one transaction, never replaced
        // under its journal's feet.
        try {
            dao::DBEngine::Workspaces(0).OverwriteDatabase(copy.path(), QFile::decodeName(at));
            return;
        } catch (const dao::Error &e) {
            if (!ReplaceWhole(e))
                throw;
        }
    }
    PlaceCopy(copy, at, true);
}

}  // namespace

void BackUpCustomerFile(const QString &target)
{
    const QByteArray list = QFile::encodeName(kFileName);
    const QByteArray at = detail::FollowLinks(QFile::encodeName(target));
    if (SameFile(at, list))
        throw dao::Error(dao::Error::kLayerError, "a backup cannot be written over the customer list itself");
    const QByteArray directory = detail::DirectoryOf(at);
    detail::RemoveLeftovers(directory);
    const detail::DirectoryLock copying(directory, LOCK_SH);
    copying.require();

    TemporaryFile copy(detail::CopyNameBeside(at));
    dao::DBEngine::Workspaces(0).CopyDatabase(kFileName, copy.path());
    PlaceBackup(copy, at);
}

void BackUpCustomers(const QString &target, const std::function<void(const CustomerSink &)> &read)
{
    const QByteArray at = detail::FollowLinks(QFile::encodeName(target));
    const QByteArray directory = detail::DirectoryOf(at);
    detail::RemoveLeftovers(directory);
    const detail::DirectoryLock copying(directory, LOCK_SH);
    copying.require();

    TemporaryFile copy(detail::CopyNameBeside(at));
    dao::Database db = dao::DBEngine::Workspaces(0).CreateDatabase(copy.path(), kLocale);
    MakeCustomerTable(db);
    {
        // One write for all rows; in the order read, which is the list's
        // registration order in the copy too.
        dao::Transaction write(db);
        dao::Recordset table = db.OpenRecordset(kTableName);
        read([&table](const CustomerRecord &customer) {
            table.AddNew();
            for (std::size_t i = 0; i < kColumns.size(); ++i)
                table.Fields(kColumns[i].name) = customer[i];
            table.Update();
        });
        table.Close();
        write.Commit();
    }
    db.Close();
    PlaceBackup(copy, at);
}

BackupContents DescribeBackupFile(const QString &backup)
{
    const QByteArray source = detail::FollowLinks(QFile::encodeName(backup));
    const QString name = QFile::decodeName(source);
    if (!QFileInfo::exists(name))
        throw dao::Error(dao::Error::kNoSuchFile, QStringLiteral("no such file: %1").arg(backup).toStdString());
    RequireNothingUnfinished(source);
    // Read as the restore's private copy is: without locks, and nothing
    // beside the file looked for or made. What is read is only shown; the
    // restore checks its own copy.
    dao::Database db =
        dao::DBEngine::Workspaces(0).OpenDatabase(name, dao::OpenOptions{.sqlFunctions = false, .privateCopy = true});
    RequireCustomerTable(db);
    RequireKnownSchema(db);
    dao::Recordset count =
        db.OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM %1").arg(dao::QuotedIdentifier(kTableName)));
    const std::int64_t customers = count.Eof() ? 0 : count.Fields(QStringLiteral("n")).Int64Value();
    count.Close();
    db.Close();
    return {QFileInfo(name).lastModified(), customers};
}

QString RestoreCustomerFile(const QString &backup)
{
    const QByteArray source = detail::FollowLinks(QFile::encodeName(backup));
    const QByteArray live = detail::FollowLinks(QFile::encodeName(kFileName));
    const QByteArray directory = detail::DirectoryOf(live);
    detail::RemoveLeftovers(directory);
    const detail::DirectoryLock restoring(directory, LOCK_SH);
    restoring.require();

    // The backup is only read, and read as it stands: a private copy of its
    // bytes is what is checked and written into the list.
    if (!QFileInfo::exists(QFile::decodeName(source)))
        throw dao::Error(dao::Error::kNoSuchFile, QStringLiteral("no such file: %1").arg(backup).toStdString());
    RequireNothingUnfinished(source);
    TemporaryFile copy(detail::CopyNameBeside(live));
    detail::CopyFileBytes(source, copy.name());
    dao::Workspace &workspace = dao::DBEngine::Workspaces(0);
    // A WAL database's header asks for a WAL; the restored list keeps the
    // journal mode the old one had, so the copy is made a plain file first.
    if (detail::IsSqliteFile(copy.name()))
        workspace.UseRollbackJournal(copy.path());
    RequireSoundCustomerList(copy.name(), true);
    {
        // An older program's backup comes back as a list of this version;
        // the backup itself stays what it was.
        dao::Database restored = workspace.OpenDatabase(copy.path(), dao::OpenOptions{.sqlFunctions = false});
        UpgradePrivateCopy(restored);
        restored.Close();
    }
    if (testing::whileCopying)
        testing::whileCopying();

    if (!detail::NameTaken(live))
        return QFile::decodeName(PlaceCopy(copy, live, false));
    QByteArray kept;
    if (detail::IsSqliteFile(live)) {
        // Into the live file through SQLite, in one write transaction: its
        // journal mode, its WAL and other programs' connections stay sound. The
        // old contents are kept first, under the same write lock.
        TemporaryFile old(detail::CopyNameBeside(live));
        try {
            workspace.OverwriteDatabase(copy.path(), QFile::decodeName(live),
                                        dao::KeepOld{old.path(), [&] {
                                                         kept = detail::KeptName(live);
                                                         detail::MoveNoReplace(old.name(), kept);
                                                         old.Release();
                                                         detail::SyncDirectoryOf(kept);
                                                     }});
            return QFile::decodeName(kept);
        } catch (const dao::Error &e) {
            if (!kept.isEmpty())
                ::unlink(kept.constData());  // the list is as it was: nothing to keep
            kept.clear();
            if (!ReplaceWhole(e))
                throw;
        }
    }
    // No database SQLite can open: the file is kept as it is, byte for byte,
    // and the copy takes its name in one rename.
    kept = detail::KeptName(live);
    detail::CopyFileBytes(live, kept);
    try {
        PlaceCopy(copy, live, true);
    } catch (...) {
        ::unlink(kept.constData());
        throw;
    }
    return QFile::decodeName(kept);
}

}  // namespace store
