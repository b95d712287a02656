#include "platform/dao.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace dao {

Error::Error(int code, const std::string &message) : std::runtime_error(message), code_(code) {}

namespace {

constexpr std::uint32_t kJapaneseLangId = 0x0411;
constexpr const char *kDefaultIcuLocale = "ja";

[[noreturn]] void fail(const QString &message)
{
    throw Error(Error::kLayerError, message.toStdString());
}

// The one place an engine result code becomes an exception, carrying the
// engine's own message (and what it was about, when that helps).
void check(sqlite3 *db, int rc, const QString &subject = {})
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!subject.isEmpty())
        message += " (" + subject.toStdString() + ")";
    throw Error(rc, message);
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void requireName(const QString &name, const char *what)
{
    if (name.isEmpty())
        fail(QStringLiteral("%1 name is empty").arg(QLatin1String(what)));
    if (name.contains(QChar(0)))
        fail(QStringLiteral("%1 name contains a NUL character").arg(QLatin1String(what)));
}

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

// Characters as a user counts them: a pair of surrogates is one.
qsizetype codePointCount(const QString &text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

// "TEXT(40)", "VARCHAR(40)", ... : the size of a text column, 0 when none.
int declaredTextSize(const char *declaredType)
{
    if (!declaredType)
        return 0;
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\w*(?:TEXT|CHAR|CLOB)\w*\s*\(\s*([0-9]+)\s*\)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(declaredType));
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int size = match.captured(1).toInt(&ok);
    return ok ? size : 0;
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text) {
        if (sqlite3_column_type(stmt, column) != SQLITE_NULL)
            check(sqlite3_db_handle(stmt), SQLITE_NOMEM);
        return {};
    }
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

void bindText(sqlite3_stmt *stmt, int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    check(sqlite3_db_handle(stmt),
          sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

// A statement used and dropped within one call.
struct StatementDeleter {
    void operator()(sqlite3_stmt *stmt) const noexcept { sqlite3_finalize(stmt); }
};
using ScopedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Prepares exactly one statement; text after it is refused, so a second
// statement can never ride along.
ScopedStatement prepare(sqlite3 *db, const QString &sql, unsigned flags = 0)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), flags, &raw, &tail);
    ScopedStatement stmt(raw);
    check(db, rc);
    if (!stmt)
        fail(QStringLiteral("no statement in \"%1\"").arg(sql));
    // What follows may only be blanks, comments or empty statements.
    const char *end = utf8.constData() + utf8.size();
    while (tail && tail < end) {
        sqlite3_stmt *next = nullptr;
        const char *after = nullptr;
        const int tailRc = sqlite3_prepare_v3(db, tail, int(end - tail), 0, &next, &after);
        sqlite3_finalize(next);
        if (tailRc != SQLITE_OK || next || after == tail)
            fail(QStringLiteral("only one statement is allowed: \"%1\"").arg(sql));
        tail = after;
    }
    return stmt;
}

void execute(sqlite3 *db, const QString &sql)
{
    ScopedStatement stmt = prepare(db, sql);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    check(db, rc);
    check(db, sqlite3_finalize(stmt.release()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection: one open SQLite handle, its locale and the row sets reading it.

struct Connection {
    sqlite3 *db = nullptr;
    std::string icuLocale = kDefaultIcuLocale;
    UCollator *collator = nullptr;  // made at first use of collation_key
    std::vector<uint8_t> keyBuffer;
    std::vector<UChar> foldBuffer;
    std::vector<UChar> textBuffer;         // a SQL function's argument as UTF-16
    std::vector<RecordsetImpl *> rowsets;  // open row sets, finalized before the handle closes

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { closeQuietly(); }

    bool isOpen() const { return db != nullptr; }
    void requireOpen() const
    {
        if (!db)
            fail(QStringLiteral("the database is closed"));
    }
    UCollator *collation();
    void close();
    void closeQuietly() noexcept
    {
        try {
            close();
        } catch (...) {
        }
    }
};

// ---------------------------------------------------------------------------
// RecordsetImpl: the statements and position of one row set.

struct RecordsetImpl {
    std::shared_ptr<Connection> conn;
    QString table;                 // empty for a query
    sqlite3_stmt *rows = nullptr;  // the query, or SELECT * of the table
    sqlite3_stmt *insert = nullptr;
    std::vector<QString> names;
    std::vector<int> sizes;  // characters allowed per column, 0 = no limit
    bool started = false;    // rows has been stepped
    bool eof = false;
    long visited = 0;
    int reportedRowsRc = SQLITE_OK;  // an error already thrown, repeated by finalize
    int reportedInsertRc = SQLITE_OK;
    bool adding = false;
    std::vector<std::optional<QString>> pending;

    RecordsetImpl(std::shared_ptr<Connection> c) : conn(std::move(c)) { conn->rowsets.push_back(this); }
    RecordsetImpl(const RecordsetImpl &) = delete;
    RecordsetImpl &operator=(const RecordsetImpl &) = delete;
    ~RecordsetImpl()
    {
        closeQuietly();
        auto &list = conn->rowsets;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    bool isOpen() const { return rows != nullptr; }
    void requireOpen() const
    {
        if (!rows)
            fail(QStringLiteral("the row set is closed"));
    }

    void step()
    {
        const int rc = sqlite3_step(rows);
        if (rc == SQLITE_ROW) {
            ++visited;
            return;
        }
        eof = true;
        if (rc != SQLITE_DONE) {
            reportedRowsRc = rc;
            check(conn->db, rc);
        }
    }

    // Table row sets read nothing until asked, so that a row set opened only
    // to add rows never holds a read lock.
    void start()
    {
        requireOpen();
        if (!started) {
            started = true;
            step();
        }
    }

    int column(const QString &name) const
    {
        requireOpen();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        fail(QStringLiteral("no field named \"%1\"").arg(name));
    }

    QString value(int column)
    {
        if (adding)
            return pending[column].value_or(QString());
        start();
        if (eof)
            fail(QStringLiteral("no current row"));
        return columnText(rows, column);
    }

    bool isNull(int column)
    {
        if (adding)
            return !pending[column].has_value();
        start();
        if (eof)
            fail(QStringLiteral("no current row"));
        return sqlite3_column_type(rows, column) == SQLITE_NULL;
    }

    void setValue(int column, const QString &value)
    {
        requireOpen();
        if (!adding)
            fail(QStringLiteral("a value can only be set on a row begun with AddNew"));
        pending[column] = value;
    }

    void addNew()
    {
        requireOpen();
        if (table.isEmpty())
            fail(QStringLiteral("rows can only be added to a table row set"));
        if (!insert) {
            QStringList columns, values;
            for (std::size_t i = 0; i < names.size(); ++i) {
                columns << quoteIdentifier(names[i]);
                values << QStringLiteral("?%1").arg(i + 1);
            }
            const QString sql =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoteIdentifier(table), columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
            insert = prepare(conn->db, sql, SQLITE_PREPARE_PERSISTENT).release();
        }
        pending.assign(names.size(), std::nullopt);
        adding = true;
    }

    void update()
    {
        requireOpen();
        if (!adding)
            fail(QStringLiteral("Update without AddNew"));
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (sizes[i] > 0 && pending[i] && codePointCount(*pending[i]) > sizes[i])
                fail(QStringLiteral("value too long for field \"%1\": %2 characters, at most %3")
                         .arg(names[i])
                         .arg(codePointCount(*pending[i]))
                         .arg(sizes[i]));
        }
        sqlite3 *db = conn->db;
        check(db, sqlite3_clear_bindings(insert));
        for (std::size_t i = 0; i < names.size(); ++i)
            if (pending[i])
                bindText(insert, int(i) + 1, *pending[i]);
        const int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE) {
            // The row stays pending: the caller may fix it and try again.
            reportedInsertRc = sqlite3_reset(insert);
            check(db, rc == SQLITE_ROW ? SQLITE_MISUSE : rc);
        }
        check(db, sqlite3_reset(insert));
        adding = false;
        pending.clear();
    }

    void close()
    {
        adding = false;
        pending.clear();
        if (!rows)
            return;
        sqlite3 *db = conn->db;
        const int rowsRc = sqlite3_finalize(rows);
        rows = nullptr;
        const int insertRc = insert ? sqlite3_finalize(insert) : SQLITE_OK;
        insert = nullptr;
        // finalize repeats the last step's error, which was reported then.
        if (rowsRc != reportedRowsRc)
            check(db, rowsRc);
        if (insertRc != reportedInsertRc)
            check(db, insertRc);
    }

    void closeQuietly() noexcept
    {
        try {
            close();
        } catch (...) {
        }
    }
};

UCollator *Connection::collation()
{
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open(icuLocale.c_str(), &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            collator = nullptr;
        }
    }
    return collator;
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
// SQL functions of every connection.

namespace {

// The one text argument of a SQL function, as stored (UTF-8) and as UTF-16
// for ICU. Converted here into the connection's buffer: SQLite's own UTF-16
// conversion allocates per call, and the functions run once per row. False
// when the result is settled already: NULL for NULL, or out of memory.
struct TextArgument {
    const char *utf8 = nullptr;
    int bytes = 0;
    const UChar *text = nullptr;
    int32_t length = 0;
};

bool utf8Argument(sqlite3_context *ctx, sqlite3_value *arg, TextArgument &out)
{
    if (sqlite3_value_type(arg) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return false;
    }
    out.utf8 = reinterpret_cast<const char *>(sqlite3_value_text(arg));
    if (!out.utf8) {
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    out.bytes = sqlite3_value_bytes(arg);
    return true;
}

bool utf16Argument(sqlite3_context *ctx, Connection &conn, TextArgument &out)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    auto &buffer = conn.textBuffer;
    if (buffer.size() < std::size_t(out.bytes) + 1)
        buffer.resize(std::size_t(out.bytes) + 1);
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer.data(), int32_t(buffer.size()), &out.length, out.utf8, out.bytes, 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, (std::string("text argument: ") + u_errorName(status)).c_str(), -1);
        return false;
    }
    out.text = buffer.data();
    return true;
}

bool textArgument(sqlite3_context *ctx, sqlite3_value *arg, Connection &conn, TextArgument &out)
{
    return utf8Argument(ctx, arg, out) && utf16Argument(ctx, conn, out);
}

void collationKeyFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument arg;
    if (!textArgument(ctx, argv[0], *conn, arg))
        return;
    const UChar *text = arg.text;
    const int32_t length = arg.length;
    UCollator *collator = conn->collation();
    if (!collator) {
        sqlite3_result_error(ctx, ("no collation for locale " + conn->icuLocale).c_str(), -1);
        return;
    }
    auto &buffer = conn->keyBuffer;
    if (buffer.size() < 256)
        buffer.resize(256);
    int32_t size = ucol_getSortKey(collator, text, length, buffer.data(), int32_t(buffer.size()));
    if (size > int32_t(buffer.size())) {
        buffer.resize(size);
        size = ucol_getSortKey(collator, text, length, buffer.data(), int32_t(buffer.size()));
    }
    if (size <= 0) {
        sqlite3_result_error(ctx, "collation_key: no sort key for the text", -1);
        return;
    }
    sqlite3_result_blob(ctx, buffer.data(), size, SQLITE_TRANSIENT);
}

void foldFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument arg;
    if (!utf8Argument(ctx, argv[0], arg))
        return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, "fold: no NFKC case folding data", -1);
        return;
    }
    // Most texts are folded already; hand those back unchanged, in the
    // stored encoding, so that instr() need not convert them again. Checked
    // on the UTF-8 itself: this runs once per row of a filter search.
    if (folding->isNormalizedUTF8(icu::StringPiece(arg.utf8, arg.bytes), status) && U_SUCCESS(status)) {
        sqlite3_result_text(ctx, arg.utf8, arg.bytes, SQLITE_TRANSIENT);
        return;
    }
    if (!utf16Argument(ctx, *conn, arg))
        return;
    const UChar *text = arg.text;
    const int32_t length = arg.length;
    const UNormalizer2 *cFolding = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, "fold: no NFKC case folding data", -1);
        return;
    }
    auto &buffer = conn->foldBuffer;
    buffer.resize(std::max<std::size_t>(buffer.size(), std::size_t(length) * 2 + 16));
    status = U_ZERO_ERROR;
    int32_t size = unorm2_normalize(cFolding, text, length, buffer.data(), int32_t(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size);
        status = U_ZERO_ERROR;
        size = unorm2_normalize(cFolding, text, length, buffer.data(), int32_t(buffer.size()), &status);
    }
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, (std::string("fold: ") + u_errorName(status)).c_str(), -1);
        return;
    }
    sqlite3_result_text16(ctx, buffer.data(), size * int(sizeof(UChar)), SQLITE_TRANSIENT);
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

std::shared_ptr<Connection> connect(const QByteArray &file, const QString &path, int busyTimeoutMs)
{
    auto conn = std::make_shared<Connection>();
    // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new database.
    // NOMUTEX: a connection serves one thread at a time, so SQLite's own
    // per-call locking would only cost time on every row.
    const int rc = sqlite3_open_v2(file.constData(), &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK && !conn->db)
        check(nullptr, rc, path);
    check(conn->db, rc, path);
    sqlite3 *db = conn->db;
    check(db, sqlite3_busy_timeout(db, busyTimeoutMs));
    // Each stored row reaches the disk before Update returns.
    execute(db, QStringLiteral("PRAGMA synchronous = FULL"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(db, sqlite3_create_function_v2(db, "collation_key", 1, flags, conn.get(), collationKeyFunction, nullptr,
                                         nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "fold", 1, flags, conn.get(), foldFunction, nullptr, nullptr, nullptr));
    return conn;
}

}  // namespace

// ---------------------------------------------------------------------------

void TableDef::FieldList::Append(const Field &field)
{
    for (const Field &existing : items_)
        if (existing.name.compare(field.name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("field \"%1\" is already in the table definition").arg(field.name));
    items_.push_back(field);
}

TableDef::TableDef(QString name) : name_(std::move(name)) {}

Field TableDef::CreateField(const QString &name, int type, int size) const
{
    requireName(name, "field");
    if (type != dbText)
        fail(QStringLiteral("field \"%1\": unsupported type %2").arg(name).arg(type));
    if (size <= 0)
        fail(QStringLiteral("field \"%1\": size must be positive, not %2").arg(name).arg(size));
    return Field{name, type, size};
}

// ---------------------------------------------------------------------------

QString Recordset::FieldRef::Value() const
{
    return rs_->impl_->value(column_);
}

bool Recordset::FieldRef::IsNull() const
{
    return rs_->impl_->isNull(column_);
}

void Recordset::FieldRef::SetValue(const QString &value)
{
    rs_->impl_->setValue(column_, value);
}

Recordset::Recordset() = default;
Recordset::Recordset(std::unique_ptr<RecordsetImpl> impl) : impl_(std::move(impl)) {}
Recordset::Recordset(Recordset &&) noexcept = default;

Recordset &Recordset::operator=(Recordset &&other) noexcept
{
    if (this != &other)
        impl_ = std::move(other.impl_);  // the old row set closes as it goes
    return *this;
}

Recordset::~Recordset() = default;

bool Recordset::IsOpen() const
{
    return impl_ && impl_->isOpen();
}

namespace {
RecordsetImpl &openImpl(const std::unique_ptr<RecordsetImpl> &impl)
{
    if (!impl)
        fail(QStringLiteral("the row set is closed"));
    impl->requireOpen();
    return *impl;
}
}  // namespace

long Recordset::RecordCount() const
{
    RecordsetImpl &rs = openImpl(impl_);
    rs.start();
    return rs.visited;
}

bool Recordset::Eof() const
{
    RecordsetImpl &rs = openImpl(impl_);
    rs.start();
    return rs.eof;
}

void Recordset::MoveNext()
{
    RecordsetImpl &rs = openImpl(impl_);
    rs.start();
    if (rs.eof)
        fail(QStringLiteral("no current row"));
    rs.step();
}

Recordset::FieldRef Recordset::Fields(const QString &columnName)
{
    return FieldRef(this, openImpl(impl_).column(columnName));
}

void Recordset::AddNew()
{
    openImpl(impl_).addNew();
}

void Recordset::Update()
{
    openImpl(impl_).update();
}

void Recordset::Close()
{
    if (impl_)
        impl_->close();
}

// ---------------------------------------------------------------------------

void Database::TableDefList::Append(const TableDef &def)
{
    if (!db_->conn_)
        fail(QStringLiteral("the database is closed"));
    Connection &conn = *db_->conn_;
    conn.requireOpen();
    requireName(def.Name(), "table");
    const auto &fields = def.Fields().items();
    if (fields.empty())
        fail(QStringLiteral("table \"%1\" has no fields").arg(def.Name()));
    QStringList columns;
    for (const Field &field : fields)
        columns << QStringLiteral("%1 TEXT(%2)").arg(quoteIdentifier(field.name)).arg(field.size);
    execute(conn.db,
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(def.Name()), columns.join(QLatin1String(", "))));
}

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
    auto impl = std::make_unique<RecordsetImpl>(conn_);

    // A table name gives a row set that takes new rows. Preparing reads only
    // the schema already loaded: no lock is taken here.
    ScopedStatement tableRows;
    std::optional<Error> notATable;
    try {
        tableRows = prepare(db, QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(source)));
    } catch (const Error &e) {
        notATable = e;
    }
    if (tableRows) {
        if (!params.isEmpty())
            fail(QStringLiteral("parameters apply to queries, not to table \"%1\"").arg(source));
        impl->table = source;
        impl->rows = tableRows.release();
        const int count = sqlite3_column_count(impl->rows);
        for (int i = 0; i < count; ++i) {
            impl->names.push_back(QString::fromUtf8(sqlite3_column_name(impl->rows, i)));
            impl->sizes.push_back(declaredTextSize(sqlite3_column_decltype(impl->rows, i)));
        }
        return Recordset(std::move(impl));
    }

    ScopedStatement rows;
    try {
        rows = prepare(db, source);
    } catch (const Error &) {
        // A single word was meant as a table name: say so.
        static const QRegularExpression bareName(QStringLiteral(R"(^\s*\S+\s*$)"));
        if (bareName.match(source).hasMatch())
            throw *notATable;
        throw;
    }
    if (!sqlite3_stmt_readonly(rows.get()) || sqlite3_column_count(rows.get()) == 0)
        fail(QStringLiteral("not a query that returns rows: \"%1\"").arg(source));
    const int expected = sqlite3_bind_parameter_count(rows.get());
    if (expected != params.size())
        fail(QStringLiteral("the query takes %1 parameter(s), %2 given").arg(expected).arg(params.size()));
    for (int i = 0; i < expected; ++i)
        bindText(rows.get(), i + 1, params[i]);
    impl->rows = rows.release();
    const int count = sqlite3_column_count(impl->rows);
    for (int i = 0; i < count; ++i) {
        impl->names.push_back(QString::fromUtf8(sqlite3_column_name(impl->rows, i)));
        impl->sizes.push_back(0);
    }
    impl->start();
    return Recordset(std::move(impl));
}

void Database::AppendSortKey(const QString &text, QByteArray &keys)
{
    if (!IsOpen())
        fail(QStringLiteral("the database is closed"));
    UCollator *collator = conn_->collation();
    if (!collator)
        fail(QStringLiteral("no collation for locale %1").arg(QString::fromStdString(conn_->icuLocale)));
    const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(text.size());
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
        fail(QStringLiteral("no sort key for \"%1\"").arg(text));
    }
    keys.resize(at + size);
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

Database Workspace::OpenDatabase(const QString &path)
{
    const QByteArray file = nativePath(path);
    std::shared_ptr<Connection> conn = connect(file, path, busyTimeoutMs_);
    // Read the file now, so that something that is not a database fails here.
    // Plain pragmas: a table-valued pragma join took twice as long to prepare
    // as the rest of a registration's statements together.
    const auto langId = std::uint32_t(pragmaValue(conn->db, QStringLiteral("PRAGMA user_version"), path));
    // SQLite takes an empty file for an empty database; we never write one.
    // Pages are counted only for a file without bytes (counting is one more
    // read transaction): a file with bytes has pages.
    if (mainFileIsEmpty(conn->db) && pragmaValue(conn->db, QStringLiteral("PRAGMA page_count"), path) == 0)
        fail(QStringLiteral("file is not a database: it is empty (%1)").arg(path));
    // A file made elsewhere may record no language; ours is Japanese.
    conn->icuLocale = icuLocaleFor(langId == 0 ? kJapaneseLangId : langId).value_or(kDefaultIcuLocale);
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
        std::shared_ptr<Connection> conn = connect(file, path, busyTimeoutMs_);
        execute(conn->db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        // The language is kept in the header, so the file holds no table of ours.
        execute(conn->db, QStringLiteral("PRAGMA user_version = %1").arg(langId));
        conn->icuLocale = *icuLocale;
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

Workspace &DBEngine::Workspaces(int index)
{
    if (index != 0)
        fail(QStringLiteral("there is no workspace %1, only the default workspace 0").arg(index));
    static Workspace workspace;
    return workspace;
}

}  // namespace dao
