#include "store/customer_db.h"

#include "dao/dao.h"
#include "store/file_ops.h"
#include "store/old_format.h"
#include "store/testing.h"
#include "store/trouble.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringBuilder>

#include <algorithm>
#include <cstdint>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

using dao::QuotedIdentifier;

QString ColumnOf(CustomerRecord::Index field)
{
    return QuotedIdentifier(kColumns[field].name);
}

// SELECT of the five columns from the table (after each row's id withRowId,
// for lists that act on their rows), for a WHERE to follow.
QString SelectCustomers(bool withRowId)
{
    QString select = QStringLiteral("SELECT ");
    if (withRowId)
        select += QStringLiteral(R"(rowid AS "rowid", )");
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        select += (i ? QStringLiteral(", ") : QString()) % QuotedIdentifier(kColumns[i].name);
    return select % QStringLiteral(" FROM ") % QuotedIdentifier(kTableName) % u' ';
}

// contains_folded(), like instr(fold(..), fold(..)) > 0 and unlike LIKE, finds
// % _ \ in the filter text as themselves.
// A text that folds to nothing (only soft hyphens or zero-width spaces) holds
// nothing to look for and finds no one, where a search would find it in every
// row; the empty text itself is still in every row.
QString PrefectureWhere()
{
    return QStringLiteral("WHERE (?1 = '' OR fold(?1) <> '') AND contains_folded(%1, ?1) ")
        .arg(ColumnOf(CustomerRecord::Prefecture));
}
// A name is also found typed without its blanks or with a variant kanji in
// its common form (dao/name_match.h), the prefecture only as it stands.
QString NameWhere()
{
    return QStringLiteral("WHERE (?1 = '' OR fold(?1) <> '') AND contains_name(%1, ?1) ")
        .arg(ColumnOf(CustomerRecord::Name));
}

}  // namespace

// Exact comparison (the columns use SQLite's binary collation): a name that
// differs in case or width is a different customer.
const QString kDuplicateQuery =
    SelectCustomers(false) %
    QStringLiteral("WHERE %1 = ?1 AND %2 = ?2 AND %3 = ?3")
        .arg(ColumnOf(CustomerRecord::Name), ColumnOf(CustomerRecord::Address), ColumnOf(CustomerRecord::Telephone));

// IF NOT EXISTS: the same statement completes a file made before the index.
const QString kDuplicateIndex = QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "meibo_duplicate" ON %1 (%2, %3, %4))")
                                    .arg(QuotedIdentifier(kTableName), ColumnOf(CustomerRecord::Name),
                                         ColumnOf(CustomerRecord::Address), ColumnOf(CustomerRecord::Telephone));

QString ListQuery(ListFilter filter, bool withRowId)
{
    const QString select = SelectCustomers(withRowId);
    switch (filter) {
    case ListFilter::Prefecture:
        return select % PrefectureWhere();
    case ListFilter::Name:
        return select % NameWhere();
    case ListFilter::All:
    case ListFilter::PostalMismatch:
        break;
    }
    return select;
}

namespace {

// Upgrades db when it is older than this program's schema; throws
// NewerVersion when it is newer. version: what db records now.
void RequireCurrentSchema(dao::Database &db, int version)
{
    if (version < kSchemaVersion)
        UpgradeCustomerFile(db);
    else
        RequireKnownSchema(db);
}

}  // namespace

dao::Database OpenCustomerFile(Purpose purpose, dao::Workspace &workspace)
{
    dao::OpenOptions options;
    // Only the list folds and sorts in SQL.
    options.sqlFunctions = purpose == Purpose::List;
    dao::Database db;
    try {
        db = workspace.OpenDatabase(kFileName, options);
    } catch (const dao::Error &e) {
        // Said apart: such a file holds customers that can be moved over.
        if (e.IsNotADatabase() && CustomerFileIsAccess())
            throw Failure(Trouble::OldAccessFile, e.what());
        throw;
    }
    // Told here, not by a query failing later: a file without the customer
    // table is no customer list, which the windows report apart from a busy one.
    RequireCustomerTable(db);
    // A registration reads it under its write lock instead, before it writes
    // anything (BeginCustomerWrite): there it takes no lock of its own, and a
    // paste stays as quick as the floor's two reads.
    if (purpose != Purpose::Registration)
        RequireCurrentSchema(db, SchemaVersion(db));
    return db;
}

void RequireCustomerTable(const dao::Database &db)
{
    for (const Column &column : kColumns)
        if (!db.HasColumn(kTableName, column.name))
            throw Failure(Trouble::NotACustomerList,
                          QStringLiteral("no customer table (no column %1)").arg(column.name).toStdString());
}

dao::Transaction BeginCustomerWrite(dao::Database &db)
{
    dao::Transaction write(db);
    // One read of the header under the lock: a paste pays no more for the
    // version than that.
    const int version = SchemaVersion(db);
    if (version == kSchemaVersion)
        return write;
    // The upgrade takes the write lock step by step on its own.
    write.Rollback();
    RequireCurrentSchema(db, version);
    write = dao::Transaction(db);
    RequireKnownSchema(db);
    if (SchemaVersion(db) != kSchemaVersion)
        throw Failure(Trouble::CannotUpgrade, "the customer list went back to an older schema");
    return write;
}

namespace testing {
std::function<void()> afterTableStep;
}

bool CustomerFileExists()
{
    struct stat info;
    return ::lstat(QFile::encodeName(kFileName).constData(), &info) == 0 || errno != ENOENT;
}

void MakeCustomerTable(dao::Database &db)
{
    // A new file is a file of version 1 upgraded: the same steps make the
    // same tables whichever way a list came to this version.
    dao::Transaction made(db);
    dao::TableDef def = db.CreateTableDef(kTableName);
    for (const Column &column : kColumns)
        def.Fields().Append(def.CreateField(column.name.toString(), dao::dbText, column.size));
    db.TableDefs().Append(def);
    db.Execute(kDuplicateIndex);
    ApplySchemaSteps(db, 1);
    made.Commit();
}

void CreateCustomerDatabase()
{
    // Relative names: both resolve against the current directory, so the
    // temporary file sits beside the final one and the move stays in place.
    const QString finalName = kFileName;
    const QByteArray finalNative = QFile::encodeName(finalName);
    if (detail::NameTaken(finalNative))
        throw dao::Error(dao::Error::kLayerError, QStringLiteral("%1 exists already").arg(finalName).toStdString());

    // A journal or WAL without its file is another list's (removed or moved
    // away, its crash journal left): SQLite would play it into the new file.
    // Under the exclusive lock no creation is placing its file meanwhile.
    const auto keepStraysAside = [&finalNative] {
        if (!detail::NameTaken(finalNative))
            detail::MoveStrayJournalsAside(finalNative);
    };
    detail::RemoveLeftovers(".", keepStraysAside);
    const detail::DirectoryLock building(".", LOCK_SH);
    building.require();

    const QString tempName = QStringLiteral(".%1.%2.tmp")
                                 .arg(finalName)
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QByteArray tempNative = QFile::encodeName(tempName);

    dao::Workspace &workspace = dao::DBEngine::Workspaces(0);
    dao::Database db = workspace.CreateDatabase(tempName, kLocale);
    try {
        MakeCustomerTable(db);
        if (testing::afterTableStep)
            testing::afterTableStep();
        db.Close();
        keepStraysAside();  // again: the sweep is skipped while another creation runs
        detail::MoveNoReplace(tempNative, finalNative);
    } catch (...) {
        db = dao::Database();  // closed before its file goes
        ::unlink(tempNative.constData());
        ::unlink((tempNative + "-journal").constData());
        throw;
    }
    detail::SyncDirectoryOf(finalNative);
}

int RemoveStaleTemporaryFiles() noexcept
{
    try {
        return detail::RemoveLeftovers(".");
    } catch (...) {
        return 0;
    }
}

std::vector<std::uint32_t> ReadCustomerRows(dao::Database &db, ListFilter filter, const QString &text,
                                            const TakeCustomer &take)
{
    // The list query's rows in stored order; ordered by ListOrder as its ORDER BY would.
    const QString query = ListQuery(filter, true) + QStringLiteral("ORDER BY rowid");
    const bool withText = filter == ListFilter::Prefecture || filter == ListFilter::Name;
    const QStringList params = withText ? QStringList{text} : QStringList();

    ListOrder order;
    dao::Recordset rs = db.OpenRecordset(query, params);
    std::vector<dao::Recordset::FieldRef> fields;
    for (const Column &column : kColumns)
        fields.push_back(rs.Fields(column.name));
    const dao::Recordset::FieldRef rowIdField = rs.Fields(QStringLiteral("rowid"));
    CustomerView customer;
    for (; !rs.Eof(); rs.MoveNext()) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            customer.fields[i] = fields[i].Utf8();
        if (filter == ListFilter::PostalMismatch && !PostalMismatch(customer))
            continue;
        // A missing name has the empty key: NULL sorts before every text.
        if (!fields[CustomerRecord::Name].IsNull())
            db.AppendSortKey(customer[CustomerRecord::Name], order.Keys());
        order.Add();
        take(customer, rowIdField.Int64Value());
    }
    rs.Close();
    return order.Take();
}

QStringList ReadCustomerList(dao::Database &db, ListFilter filter, const QString &text,
                             const std::function<QString(const CustomerView &)> &format, std::vector<qint64> *rowIds)
{
    return ListTexts([&](const TakeCustomer &take) { return ReadCustomerRows(db, filter, text, take); }, format,
                     rowIds);
}

}  // namespace store
