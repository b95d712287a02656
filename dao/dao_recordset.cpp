#include "dao/dao_internal.h"

#include <QRegularExpression>

#include <algorithm>

namespace dao {

qsizetype CharacterCount(QStringView text)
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

using detail::check;
using detail::fail;

namespace {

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

}  // namespace

RecordsetImpl::RecordsetImpl(std::shared_ptr<Connection> c, detail::ScopedStatement statement, QString tableName)
    : conn(std::move(c)), table(std::move(tableName)), rows(statement.release())
{
    conn->rowsets.push_back(this);
    // A query's names are read when a field is first asked for: a batch
    // opens the duplicate query once a customer only to count its rows.
    if (!table.isEmpty())
        readNames();
}

void RecordsetImpl::readNames()
{
    const int count = sqlite3_column_count(rows);
    names.reserve(count);
    sizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        names.push_back(QString::fromUtf8(sqlite3_column_name(rows, i)));
        // Only rows added to a table are held to a size.
        sizes.push_back(table.isEmpty() ? 0 : declaredTextSize(sqlite3_column_decltype(rows, i)));
    }
}

RecordsetImpl::~RecordsetImpl()
{
    closeQuietly();
    auto &list = conn->rowsets;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RecordsetImpl::step()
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
void RecordsetImpl::start()
{
    requireOpen();
    if (!started) {
        started = true;
        step();
    }
}

int RecordsetImpl::column(QStringView name)
{
    requireOpen();
    if (names.empty())
        readNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    fail(QStringLiteral("no field named \"%1\"").arg(name));
}

void RecordsetImpl::requireRow()
{
    start();
    if (eof)
        fail(QStringLiteral("no current row"));
}

QString RecordsetImpl::value(int column)
{
    if (adding)
        return pending[column].value_or(QString());
    requireRow();
    return detail::columnText(rows, column);
}

QByteArrayView RecordsetImpl::utf8(int column)
{
    if (adding)
        fail(QStringLiteral("a row begun with AddNew has no stored bytes"));
    requireRow();
    return detail::columnUtf8(rows, column);
}

qint64 RecordsetImpl::int64Value(int column)
{
    if (adding)
        return pending[column].value_or(QString()).toLongLong();
    requireRow();
    return sqlite3_column_int64(rows, column);
}

bool RecordsetImpl::isNull(int column)
{
    if (adding)
        return !pending[column].has_value();
    requireRow();
    return sqlite3_column_type(rows, column) == SQLITE_NULL;
}

void RecordsetImpl::setValue(int column, const QString &value)
{
    requireOpen();
    if (!adding)
        fail(QStringLiteral("a value can only be set on a row begun with AddNew"));
    pending[column] = value;
}

void RecordsetImpl::addNew()
{
    requireOpen();
    if (table.isEmpty())
        fail(QStringLiteral("rows can only be added to a table row set"));
    if (!insert) {
        QStringList columns, values;
        for (std::size_t i = 0; i < names.size(); ++i) {
            columns << detail::quoteIdentifier(names[i]);
            values << QStringLiteral("?%1").arg(i + 1);
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(detail::quoteIdentifier(table), columns.join(QLatin1String(", ")),
                                     values.join(QLatin1String(", ")));
        insert = detail::prepare(conn->db, sql, SQLITE_PREPARE_PERSISTENT).release();
    }
    pending.assign(names.size(), std::nullopt);
    adding = true;
}

void RecordsetImpl::update()
{
    requireOpen();
    if (!adding)
        fail(QStringLiteral("Update without AddNew"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sizes[i] > 0 && pending[i] && CharacterCount(*pending[i]) > sizes[i])
            throw Error(Error::kValueTooLong,
                        QStringLiteral("value too long for field \"%1\": %2 characters, at most %3")
                            .arg(names[i])
                            .arg(CharacterCount(*pending[i]))
                            .arg(sizes[i])
                            .toStdString());
    }
    sqlite3 *db = conn->db;
    check(db, sqlite3_clear_bindings(insert));
    boundUtf8.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (pending[i])
            detail::bindText(insert, int(i) + 1, *pending[i], boundUtf8[i]);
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

void RecordsetImpl::close()
{
    adding = false;
    pending.clear();
    if (!rows)
        return;
    sqlite3 *db = conn->db;
    // A query that ran without fault is kept for its next row set.
    if (!query.isEmpty() && !insert && reportedRowsRc == SQLITE_OK && sqlite3_reset(rows) == SQLITE_OK &&
        sqlite3_clear_bindings(rows) == SQLITE_OK) {
        conn->keepIdleQuery(query, rows);
        rows = nullptr;
        return;
    }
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

// ---------------------------------------------------------------------------

QString Recordset::FieldRef::Value() const
{
    return rs_->impl_->value(column_);
}

QByteArrayView Recordset::FieldRef::Utf8() const
{
    return rs_->impl_->utf8(column_);
}

qint64 Recordset::FieldRef::Int64Value() const
{
    return rs_->impl_->int64Value(column_);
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

Recordset::FieldRef Recordset::Fields(QStringView columnName)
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

}  // namespace dao
