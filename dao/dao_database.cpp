#include "dao/dao_internal.h"

#include <QFile>
#include <QRegularExpression>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dao {

using detail::bindParameters;
using detail::check;
using detail::columnText;
using detail::execute;
using detail::fail;
using detail::kDefaultIcuLocale;
using detail::kJapaneseLangId;
using detail::prepare;
using detail::quoteIdentifier;
using detail::requireName;
using detail::ScopedStatement;

namespace {

// Bytes for the operating system; a relative name that SQLite would read as
// a special name (":memory:", a "file:" URI) is made explicit first.
QByteArray nativePath(const QString &path)
{
    if (path.isEmpty())
        fail(QStringLiteral("no file name given"));
    if (path.contains(QChar(0)))
        fail(QStringLiteral("file name contains a NUL character"));
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QFile::encodeName(QLatin1String("./") + path);
    return QFile::encodeName(path);
}

std::uint32_t langIdFromLocale(const QString &locale)
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:^|;)\s*LANGID\s*=\s*(0x[0-9a-f]+|[0-9]+)\s*(?:;|$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(locale);
    if (!match.hasMatch())
        fail(QStringLiteral("locale text names no LANGID: \"%1\"").arg(locale));
    const QString digits = match.captured(1);
    const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    bool ok = false;
    const uint value = hex ? digits.mid(2).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 0xFFFF)
        fail(QStringLiteral("locale text has an invalid LANGID: \"%1\"").arg(locale));
    return value;
}

// The ICU locale of a Windows language id, or nothing when ICU knows none.
std::optional<std::string> icuLocaleFor(std::uint32_t langId)
{
    if (langId == kJapaneseLangId)
        return std::string(kDefaultIcuLocale);
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(langId, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0 || length >= int32_t(sizeof buffer))
        return std::nullopt;
    return std::string(buffer, length);
}

// The one value of a pragma that gives one row.
sqlite3_int64 pragmaValue(sqlite3 *db, const QString &pragma, const QString &path)
{
    ScopedStatement stmt = prepare(db, pragma);
    const int rc = sqlite3_step(stmt.get());
    check(db, rc, path);
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("cannot read the database header (%1)").arg(path));
    const sqlite3_int64 value = sqlite3_column_int64(stmt.get(), 0);
    check(db, sqlite3_finalize(stmt.release()));
    return value;
}

// The main file has no bytes, or its size cannot be told.
bool mainFileIsEmpty(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return true;
    return size == 0;
}

// How a connection reaches its file.
enum class Access {
    ReadWrite,
    ReadOnly,   // never writes the file (its WAL index may still be used)
    Immutable,  // a private copy: read only, no locks, no journal or WAL looked for
};

// A file: URI for SQLite's query parameters; every byte of the name that is
// not plain is percent-encoded, so no name can add a parameter of its own.
QByteArray uriFor(const QByteArray &file, const char *query)
{
    QByteArray absolute = file;
    if (!absolute.startsWith('/')) {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            fail(QStringLiteral("cannot tell the current directory: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        absolute = QByteArray(cwd) + '/' + absolute;
    }
    return "file:" + absolute.toPercentEncoding("/") + '?' + query;
}

std::shared_ptr<Connection> connect(const QByteArray &file, const QString &path, int busyTimeoutMs,
                                    const OpenOptions &options, Access access = Access::ReadWrite)
{
    auto conn = std::make_shared<Connection>();
    if (options.privateCopy)
        access = Access::Immutable;
    // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new database.
    // NOMUTEX: a connection serves one thread at a time, so SQLite's own
    // per-call locking would only cost time on every row.
    int rc = SQLITE_OK;
    if (access == Access::ReadWrite) {
        rc = sqlite3_open_v2(file.constData(), &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        const QByteArray uri = uriFor(file, access == Access::Immutable ? "mode=ro&immutable=1" : "mode=ro");
        rc = sqlite3_open_v2(uri.constData(), &conn->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    }
    if (rc != SQLITE_OK && !conn->db)
        check(nullptr, rc, path);
    check(conn->db, rc, path);
    sqlite3 *db = conn->db;
    // The file may come from elsewhere: nothing in its schema runs here (no
    // trigger, no view, no function the schema names that could do harm),
    // and no statement may damage the file's structure. Settings of this
    // connection only: the file itself is not changed.
    int ignored = 0;
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored));
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored));
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &ignored));
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &ignored));
    check(db, sqlite3_busy_timeout(db, busyTimeoutMs));
    // Each stored row reaches the disk before Update returns. The pragma
    // loads the schema, so a file that is not a database fails here.
    try {
        execute(db, QStringLiteral("PRAGMA synchronous = FULL"));
    } catch (const Error &e) {
        throw Error(e.code(), std::string(e.what()) + " (" + path.toStdString() + ")");
    }
    if (options.sqlFunctions) {
        // The functions sort by the file's language; read it before a query
        // calls them.
        conn->readLocale();
        registerSqlFunctions(*conn);
    }
    return conn;
}

// Tells a missing file, and a name that is no regular file, from a file that
// cannot be opened for now; returns for the last.
void explainCannotOpen(const QByteArray &file, const QString &path)
{
    struct stat info;
    if (::stat(file.constData(), &info) != 0) {
        if (errno == ENOENT)
            throw Error(Error::kNoSuchFile, QStringLiteral("no such file: %1").arg(path).toStdString());
        return;
    }
    if (!S_ISREG(info.st_mode))
        throw Error(SQLITE_NOTADB, QStringLiteral("not a database: %1 is no regular file").arg(path).toStdString());
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection

void Connection::readLocale()
{
    if (localeKnown)
        return;
    requireOpen();
    // A plain pragma: a table-valued pragma join took twice as long to
    // prepare as the rest of a registration's statements together.
    const auto langId = std::uint32_t(pragmaValue(db, QStringLiteral("PRAGMA user_version"), QString()));
    // A file made elsewhere may record no language; ours is Japanese.
    icuLocale = icuLocaleFor(langId == 0 ? kJapaneseLangId : langId).value_or(kDefaultIcuLocale);
    localeKnown = true;
}

bool Connection::hasTable(const QString &name) const
{
    requireOpen();
    const QByteArray utf8 = name.toUtf8();
    // No column asked: SQLite only looks the table up in its schema (loading
    // it once if need be). Views and unknown names are no tables.
    const int rc = sqlite3_table_column_metadata(db, nullptr, utf8.constData(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
    if (rc == SQLITE_ERROR)
        return false;
    check(db, rc);
    return true;
}

sqlite3_stmt *Connection::takeIdleQuery(const QString &sql)
{
    for (auto at = idleQueries.begin(); at != idleQueries.end(); ++at) {
        if (at->first == sql) {
            sqlite3_stmt *stmt = at->second;
            idleQueries.erase(at);
            return stmt;
        }
    }
    return nullptr;
}

void Connection::keepIdleQuery(const QString &sql, sqlite3_stmt *stmt) noexcept
{
    // A few texts are run again and again; the oldest idle one goes first.
    constexpr std::size_t kKept = 4;
    try {
        if (idleQueries.size() >= kKept) {
            sqlite3_finalize(idleQueries.front().second);
            idleQueries.erase(idleQueries.begin());
        }
        idleQueries.emplace_back(sql, stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
    }
}

void Connection::close()
{
    if (!db)
        return;
    std::optional<Error> first;
    for (RecordsetImpl *rs : rowsets) {
        try {
            rs->close();
        } catch (const Error &e) {
            if (!first)
                first = e;
        }
    }
    for (const auto &[sql, stmt] : idleQueries)
        sqlite3_finalize(stmt);
    idleQueries.clear();
    sqlite3 *handle = db;
    db = nullptr;
    const int rc = sqlite3_close(handle);
    if (rc != SQLITE_OK) {
        const Error error(rc, sqlite3_errmsg(handle));
        // Hand the handle over to SQLite to free once nothing uses it.
        sqlite3_close_v2(handle);
        if (!first)
            first = error;
    }
    if (collator) {
        ucol_close(collator);
        collator = nullptr;
    }
    if (first)
        throw *first;
}

// ---------------------------------------------------------------------------
// Database

Database::Database(Database &&) noexcept = default;

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        if (conn_)
            conn_->closeQuietly();
        conn_ = std::move(other.conn_);
    }
    return *this;
}

Database::~Database()
{
    if (conn_)
        conn_->closeQuietly();
}

bool Database::IsOpen() const
{
    return conn_ && conn_->isOpen();
}

TableDef Database::CreateTableDef(const QString &name) const
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    requireName(name, "table");
    return TableDef(name);
}

Recordset Database::OpenRecordset(const QString &source, const QStringList &params)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    if (source.trimmed().isEmpty())
        fail(QStringLiteral("no table or query given"));
    if (source.contains(QChar(0)))
        fail(QStringLiteral("table or query contains a NUL character"));
    sqlite3 *db = conn_->db;

    // The same query as a closed row set's: its statement, prepared already.
    if (sqlite3_stmt *idle = conn_->takeIdleQuery(source)) {
        auto impl = std::make_unique<RecordsetImpl>(conn_, ScopedStatement(idle), QString());
        impl->query = source;
        bindParameters(impl->rows, params, impl->boundUtf8);
        impl->start();
        return Recordset(std::move(impl));
    }

    // A table name gives a row set that takes new rows and reads nothing
    // until asked.
    if (conn_->hasTable(source)) {
        if (!params.isEmpty())
            fail(QStringLiteral("parameters apply to queries, not to table \"%1\"").arg(source));
        ScopedStatement rows = prepare(db, QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(source)));
        return Recordset(std::make_unique<RecordsetImpl>(conn_, std::move(rows), source));
    }

    // A single word was meant as a table name: say so, rather than report
    // it as a query that does not parse.
    static const QRegularExpression bareName(QStringLiteral(R"(^\s*\S+\s*$)"));
    if (bareName.match(source).hasMatch())
        throw Error(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(source).toStdString());
    ScopedStatement rows = prepare(db, source);
    if (!sqlite3_stmt_readonly(rows.get()) || sqlite3_column_count(rows.get()) == 0)
        fail(QStringLiteral("not a query that returns rows: \"%1\"").arg(source));
    auto impl = std::make_unique<RecordsetImpl>(conn_, std::move(rows), QString());
    impl->query = source;
    bindParameters(impl->rows, params, impl->boundUtf8);
    impl->start();
    return Recordset(std::move(impl));
}

long Database::Execute(const QString &sql, const QStringList &params)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    sqlite3 *db = conn_->db;
    std::vector<std::vector<char>> utf8;  // bound to stmt: outlives its bindings
    // A statement run once a customer of a batch is prepared once: preparing
    // it cost about as much as running it. Kept apart from the queries' (a
    // source never holds U+0000), so no row set ever gets a statement that writes.
    const QString kept = QChar(0) + sql;
    sqlite3_stmt *idle = conn_->takeIdleQuery(kept);
    ScopedStatement stmt = idle ? ScopedStatement(idle) : prepare(db, sql);
    if (sqlite3_column_count(stmt.get()) != 0)
        fail(QStringLiteral("a statement that returns rows is a query: \"%1\"").arg(sql));
    bindParameters(stmt.get(), params, utf8);
    const int rc = sqlite3_step(stmt.get());
    const long changed = rc == SQLITE_DONE ? long(sqlite3_changes64(db)) : 0;
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());  // utf8 goes when this returns
    check(db, rc);
    conn_->keepIdleQuery(kept, stmt.release());
    return changed;
}

qint64 Database::LastInsertRowId() const
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    return qint64(sqlite3_last_insert_rowid(conn_->db));
}

std::uint32_t Database::ApplicationId()
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    return std::uint32_t(pragmaValue(conn_->db, QStringLiteral("PRAGMA application_id"), QString()));
}

void Database::SetApplicationId(std::uint32_t id)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    // The header holds it as a signed 32-bit number.
    execute(conn_->db, QStringLiteral("PRAGMA application_id = %1").arg(std::int32_t(id)));
}

bool Database::HasColumn(QStringView table, QStringView column) const
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    const QByteArray tableUtf8 = table.toUtf8(), columnUtf8 = column.toUtf8();
    const int rc = sqlite3_table_column_metadata(conn_->db, nullptr, tableUtf8.constData(), columnUtf8.constData(),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc == SQLITE_ERROR)  // no such table or column
        return false;
    check(conn_->db, rc);
    return true;
}

namespace {

// Appends the sort key of chars to keys.
void appendSortKey(Connection &conn, const UChar *chars, int32_t length, QByteArray &keys)
{
    conn.readLocale();
    UCollator *collator = conn.collation();
    if (!collator)
        fail(QStringLiteral("no collation for locale %1").arg(QString::fromStdString(conn.icuLocale)));
    const qsizetype at = keys.size();
    constexpr int32_t kGuess = 64;  // most names' keys fit
    keys.resize(at + kGuess);
    int32_t size = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t *>(keys.data() + at), kGuess);
    if (size > kGuess) {
        keys.resize(at + size);
        size = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t *>(keys.data() + at), size);
    }
    if (size <= 0) {
        keys.resize(at);
        fail(QStringLiteral("no sort key for \"%1\"").arg(QString::fromUtf16(chars, length)));
    }
    keys.resize(at + size);
}

}  // namespace

void Database::AppendSortKey(const QString &text, QByteArray &keys)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    appendSortKey(*conn_, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), keys);
}

void Database::AppendSortKey(QByteArrayView utf8, QByteArray &keys)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    // Into the connection's buffer: a UTF-8 text never has more UTF-16 units than bytes.
    auto &buffer = conn_->textBuffer;
    if (buffer.size() < std::size_t(utf8.size()) + 1)
        buffer.resize(std::size_t(utf8.size()) + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer.data(), int32_t(buffer.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status))
        fail(QStringLiteral("no sort key: %1").arg(QLatin1String(u_errorName(status))));
    appendSortKey(*conn_, buffer.data(), length, keys);
}

void Database::Close()
{
    if (conn_)
        conn_->close();
}

// ---------------------------------------------------------------------------

void Workspace::SetBusyTimeout(int milliseconds)
{
    if (milliseconds < 0)
        fail(QStringLiteral("busy timeout must not be negative"));
    busyTimeoutMs_ = milliseconds;
}

Database Workspace::OpenDatabase(const QString &path, const OpenOptions &options)
{
    const QByteArray file = nativePath(path);
    std::shared_ptr<Connection> conn;
    try {
        conn = connect(file, path, busyTimeoutMs_, options);
    } catch (const Error &e) {
        if (e.code() == SQLITE_CANTOPEN)
            explainCannotOpen(file, path);
        throw;
    }
    // SQLite takes an empty file for an empty database; we never write one.
    // Pages are counted only for a file without bytes (counting is one more
    // read transaction): a file with bytes has pages.
    if (mainFileIsEmpty(conn->db) && pragmaValue(conn->db, QStringLiteral("PRAGMA page_count"), path) == 0)
        throw Error(SQLITE_NOTADB, QStringLiteral("file is not a database: it is empty (%1)").arg(path).toStdString());
    Database db;
    db.conn_ = std::move(conn);
    return db;
}

Database Workspace::CreateDatabase(const QString &path, const QString &locale)
{
    const std::uint32_t langId = langIdFromLocale(locale);
    const std::optional<std::string> icuLocale = icuLocaleFor(langId);
    if (!icuLocale)
        fail(QStringLiteral("no collation known for LANGID 0x%1").arg(langId, 4, 16, QLatin1Char('0')));
    const QByteArray file = nativePath(path);

    // Exclusive create: an existing file of that name is never opened or truncated.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(file.constData());
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    try {
        std::shared_ptr<Connection> conn = connect(file, path, busyTimeoutMs_, OpenOptions{});
        execute(conn->db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        // The language is kept in the header, so the file holds no table of ours.
        execute(conn->db, QStringLiteral("PRAGMA user_version = %1").arg(langId));
        conn->icuLocale = *icuLocale;
        conn->localeKnown = true;
        Database db;
        db.conn_ = std::move(conn);
        return db;
    } catch (...) {
        // The connection is closed by now; the file is ours to remove.
        ::unlink(file.constData());
        ::unlink((file + "-journal").constData());
        throw;
    }
}

namespace {

// Runs one backup from src into dest to its end; from and to name them in errors.
void backUpWhole(sqlite3 *src, sqlite3 *dest, const QString &to)
{
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", src, "main");
    if (!backup)
        check(dest, sqlite3_errcode(dest), to);
    const int rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        check(dest, rc == SQLITE_OK ? SQLITE_ERROR : rc, to);
    check(dest, finished, to);
}

// A new file at to holding what src reads, in a rollback journal's form.
void copyInto(sqlite3 *src, const QString &to, int busyTimeoutMs)
{
    const QByteArray file = nativePath(to);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(QStringLiteral("cannot create %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    try {
        std::shared_ptr<Connection> target = connect(file, to, busyTimeoutMs, OpenOptions{.sqlFunctions = false});
        backUpWhole(src, target->db, to);
        // A copy of a WAL database says WAL in its header; as a file of its
        // own it needs no WAL beside it, wherever it goes.
        execute(target->db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        target->close();  // written and synced by the backup's own commit
    } catch (...) {
        ::unlink(file.constData());
        for (const char *side : {"-journal", "-wal", "-shm"})
            ::unlink((file + side).constData());
        throw;
    }
}

QString pragmaText(sqlite3 *db, const QString &pragma, const QString &path)
{
    ScopedStatement stmt = prepare(db, pragma);
    const int rc = sqlite3_step(stmt.get());
    check(db, rc, path);
    return rc == SQLITE_ROW ? columnText(stmt.get(), 0) : QString();
}

bool exists(const QByteArray &name)
{
    struct stat info;
    return ::stat(name.constData(), &info) == 0;
}

// A copy of what db, holding the write lock with nothing written yet, last
// committed: in WAL mode what a reader sees; in rollback mode the write lock
// keeps every other writer out and the file itself holds it, read without
// taking a lock of its own.
void copyCommitted(sqlite3 *db, const QByteArray &file, const QString &path, const QString &to, int busyTimeoutMs)
{
    const char *name = sqlite3_db_filename(db, "main");
    const bool wal = name && exists(QByteArray(name) + "-wal");
    std::shared_ptr<Connection> old =
        connect(file, path, busyTimeoutMs, OpenOptions{.sqlFunctions = false}, wal ? Access::ReadOnly : Access::Immutable);
    copyInto(old->db, to, busyTimeoutMs);
    old->close();
}

}  // namespace

void Database::CopyCommitted(const QString &to)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    const char *name = sqlite3_db_filename(conn_->db, "main");
    if (!name || !*name)
        fail(QStringLiteral("the database has no file to copy"));
    copyCommitted(conn_->db, QByteArray(name), QString::fromUtf8(name), to,
                  DBEngine::Workspaces(0).BusyTimeout());
}

void Workspace::CopyDatabase(const QString &from, const QString &to)
{
    Database source = OpenDatabase(from, OpenOptions{.sqlFunctions = false});
    sqlite3 *src = source.conn_->db;
    // The read transaction holds the shared lock (or the WAL snapshot) from
    // here to the end, so no writer changes the file halfway through the copy.
    execute(src, QStringLiteral("BEGIN"));
    pragmaValue(src, QStringLiteral("PRAGMA schema_version"), from);
    copyInto(src, to, busyTimeoutMs_);
    execute(src, QStringLiteral("COMMIT"));
    source.Close();
}

void Workspace::UseRollbackJournal(const QString &path)
{
    const QByteArray file = nativePath(path);
    std::shared_ptr<Connection> conn = connect(file, path, busyTimeoutMs_, OpenOptions{.sqlFunctions = false});
    execute(conn->db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    conn->close();
}

void Workspace::OverwriteDatabase(const QString &from, const QString &to, const std::optional<KeepOld> &keep)
{
    const QByteArray fromFile = nativePath(from), toFile = nativePath(to);
    std::shared_ptr<Connection> dest = connect(toFile, to, busyTimeoutMs_, OpenOptions{.sqlFunctions = false});
    std::shared_ptr<Connection> src =
        connect(fromFile, from, busyTimeoutMs_, OpenOptions{.sqlFunctions = false, .privateCopy = true});
    // A WAL database takes pages of its own size only; the private copy is
    // made to fit. (Reading these also rolls back a crash journal of to, into to.)
    const QString destMode = pragmaText(dest->db, QStringLiteral("PRAGMA journal_mode"), to);
    const sqlite3_int64 destPageSize = pragmaValue(dest->db, QStringLiteral("PRAGMA page_size"), to);
    if (destMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0 &&
        pragmaValue(src->db, QStringLiteral("PRAGMA page_size"), from) != destPageSize) {
        src->close();
        std::shared_ptr<Connection> resize =
            connect(fromFile, from, busyTimeoutMs_, OpenOptions{.sqlFunctions = false});
        execute(resize->db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        execute(resize->db, QStringLiteral("PRAGMA page_size = %1").arg(destPageSize));
        execute(resize->db, QStringLiteral("VACUUM"));
        resize->close();
        src = connect(fromFile, from, busyTimeoutMs_, OpenOptions{.sqlFunctions = false, .privateCopy = true});
    }

    sqlite3_backup *backup = sqlite3_backup_init(dest->db, "main", src->db, "main");
    if (!backup)
        check(dest->db, sqlite3_errcode(dest->db), to);
    // Finishing an unfinished backup rolls back its write transaction.
    struct Finish {
        sqlite3_backup *backup;
        ~Finish()
        {
            if (backup)
                sqlite3_backup_finish(backup);
        }
    } finish{backup};
    // No page yet: this only takes to's write lock (waiting as long as the busy
    // timeout), which stays held until the backup is done.
    int rc = sqlite3_backup_step(backup, 0);
    if (rc != SQLITE_OK)
        check(dest->db, rc, to);
    if (keep) {
        // Nothing of to has been written yet, and nobody else can write it.
        copyCommitted(dest->db, toFile, to, keep->at, busyTimeoutMs_);
        if (keep->kept)
            keep->kept();
    }
    rc = sqlite3_backup_step(backup, -1);
    finish.backup = nullptr;
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        check(dest->db, rc == SQLITE_OK ? SQLITE_ERROR : rc, to);
    check(dest->db, finished, to);
    src->close();
    dest->close();
}

Workspace &DBEngine::Workspaces(int index)
{
    if (index != 0)
        fail(QStringLiteral("there is no workspace %1, only the default workspace 0").arg(index));
    static Workspace workspace;
    return workspace;
}

}  // namespace dao
