#include "dao/dao_internal.h"
#include "dao/text_rules.h"

#include <QStringEncoder>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace dao {

QString TextFromUtf8(QByteArrayView utf8)
{
    // QString::fromUtf8 takes leading EF BB BF for a byte order mark and drops it.
    QString leading;
    while (utf8.size() >= 3 && std::memcmp(utf8.data(), "\xEF\xBB\xBF", 3) == 0) {
        leading += QChar(0xFEFF);
        utf8 = utf8.sliced(3);
    }
    return leading.isEmpty() ? QString::fromUtf8(utf8) : leading + QString::fromUtf8(utf8);
}

QString QuotedIdentifier(QStringView name)
{
    QString quoted = name.toString();
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace dao

namespace dao::detail {

QString quoteIdentifier(const QString &name)
{
    return QuotedIdentifier(name);
}

void requireName(const QString &name, const char *what)
{
    if (name.isEmpty())
        fail(QStringLiteral("%1 name is empty").arg(QLatin1String(what)));
    if (name.contains(QChar(0)))
        fail(QStringLiteral("%1 name contains a NUL character").arg(QLatin1String(what)));
}

QByteArrayView columnUtf8(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text) {
        if (sqlite3_column_type(stmt, column) != SQLITE_NULL)
            check(sqlite3_db_handle(stmt), SQLITE_NOMEM);
        return {};
    }
    return QByteArrayView(text, sqlite3_column_bytes(stmt, column));
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    return TextFromUtf8(columnUtf8(stmt, column));
}

namespace {

// UTF-8 of value; half a surrogate pair becomes U+FFFD, as the main window's
// value boxes show it (QString::toUtf8 would write '?', a real character).
QByteArray storedUtf8(const QString &value)
{
    return StoredUtf8(value);
}

}  // namespace

void bindText(sqlite3_stmt *stmt, int index, const QString &value, std::vector<char> &utf8)
{
    // One conversion into a buffer kept from value to value, bound without
    // SQLite's own copy: a batch binds eight texts a customer.
    const qsizetype most = value.size() * 3;  // the most UTF-8 a UTF-16 unit gives
    const char *bytes = "";                   // never null: an empty text stays a text, not NULL
    qsizetype length = 0;
    if (value.size() > std::numeric_limits<int>::max() / 3) {
        const QByteArray whole = storedUtf8(value);
        utf8.assign(whole.begin(), whole.end());
        bytes = utf8.data();
        length = whole.size();
    } else if (most > 0) {
        if (utf8.size() < std::size_t(most))
            utf8.resize(std::size_t(most));
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        length = encoder.appendToBuffer(utf8.data(), value) - utf8.data();
        if (encoder.hasError()) {  // half a surrogate pair: U+FFFD as storedUtf8 writes it
            const QByteArray replaced = storedUtf8(value);
            std::copy(replaced.begin(), replaced.end(), utf8.begin());
            length = replaced.size();
        }
        bytes = utf8.data();
    }
    check(sqlite3_db_handle(stmt), sqlite3_bind_text(stmt, index, bytes, int(length), SQLITE_STATIC));
}

void bindParameters(sqlite3_stmt *stmt, const QStringList &params, std::vector<std::vector<char>> &utf8)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        fail(QStringLiteral("the statement takes %1 parameter(s), %2 given").arg(expected).arg(params.size()));
    if (utf8.size() < std::size_t(expected))
        utf8.resize(std::size_t(expected));
    for (int i = 0; i < expected; ++i)
        bindText(stmt, i + 1, params[i], utf8[std::size_t(i)]);
}

ScopedStatement prepare(sqlite3 *db, const QString &sql, unsigned flags)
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

}  // namespace dao::detail
