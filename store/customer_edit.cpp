#include "store/customer_edit.h"

#include "dao/dao.h"
#include "store/customer_db.h"

#include <QHash>
#include <QStringList>

namespace store {
namespace {

const QString kSelectById = ListQuery(ListFilter::All) + QStringLiteral("WHERE rowid = CAST(?1 AS INTEGER)");
// One statement for any number of rows: the ids travel as one JSON array value.
const QString kSelectByIds =
    ListQuery(ListFilter::All, true) + QStringLiteral("WHERE rowid IN (SELECT value FROM json_each(?1))");

// ?1 to ?5 the five values, ?6 the row.
QString UpdateStatement()
{
    QStringList set;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        set << QStringLiteral("%1 = ?%2").arg(dao::QuotedIdentifier(kColumns[i].name)).arg(i + 1);
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = CAST(?%3 AS INTEGER)")
        .arg(dao::QuotedIdentifier(kTableName), set.join(QStringLiteral(", ")))
        .arg(kColumns.size() + 1);
}
const QString kUpdate = UpdateStatement();
const QString kDelete =
    QStringLiteral("DELETE FROM %1 WHERE rowid = CAST(?1 AS INTEGER)").arg(dao::QuotedIdentifier(kTableName));
// ?1 the row, ?2 when: a correction's stamp, the facts row made if it had none.
const QString kChanged = QStringLiteral("INSERT INTO %1 (customer, last_changed) VALUES (CAST(?1 AS INTEGER), ?2) "
                                        "ON CONFLICT (customer) DO UPDATE SET last_changed = excluded.last_changed")
                             .arg(QStringView(kFactsTable));
// What the file keeps of a customer beside its row goes with it: nothing
// cascades in SQLite here, and a row id freed can be given again.
const QString kDeleteBeside[] = {
    QStringLiteral("DELETE FROM %1 WHERE customer = CAST(?1 AS INTEGER)").arg(QStringView(kFactsTable)),
    QStringLiteral("DELETE FROM %1 WHERE customer = CAST(?1 AS INTEGER)").arg(QStringView(kOrdersTable)),
    QStringLiteral("DELETE FROM %1 WHERE a = CAST(?1 AS INTEGER) OR b = CAST(?1 AS INTEGER)")
        .arg(QStringView(kDistinctPeopleTable)),
};

CustomerRecord CurrentRow(dao::Recordset &rs)
{
    CustomerRecord c;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        c[i] = rs.Fields(kColumns[i].name).Value();
    return c;
}

void RequireColumnSizes(const CustomerRecord &c)
{
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (dao::CharacterCount(c[i]) > kColumns[i].size)
            throw dao::Error(dao::Error::kLayerError,
                             QStringLiteral("value too long for field \"%1\"").arg(kColumns[i].name).toStdString());
    }
}

}  // namespace

std::optional<CustomerRecord> ReadCustomer(dao::Database &db, RowId id)
{
    dao::Recordset rs = db.OpenRecordset(kSelectById, {QString::number(id)});
    if (rs.Eof())
        return std::nullopt;
    CustomerRecord c = CurrentRow(rs);
    rs.Close();
    return c;
}

std::vector<CustomerRecord> ReadCustomers(dao::Database &db, const std::vector<RowId> &ids)
{
    QStringList numbers;
    numbers.reserve(qsizetype(ids.size()));
    for (RowId id : ids)
        numbers << QString::number(id);
    QHash<RowId, CustomerRecord> found;
    dao::Recordset rs = db.OpenRecordset(kSelectByIds, {u'[' + numbers.join(u',') + u']'});
    dao::Recordset::FieldRef rowId = rs.Fields(QStringLiteral("rowid"));
    for (; !rs.Eof(); rs.MoveNext())
        found.insert(rowId.Int64Value(), CurrentRow(rs));
    rs.Close();
    std::vector<CustomerRecord> customers;
    customers.reserve(ids.size());
    for (RowId id : ids)
        if (const auto it = found.constFind(id); it != found.constEnd())
            customers.push_back(*it);
    return customers;
}

Correction CorrectCustomer(dao::Database &db, RowId id, const CustomerRecord &before, const CustomerRecord &after)
{
    RequireColumnSizes(after);
    dao::Transaction transaction(db);
    const std::optional<CustomerRecord> now = ReadCustomer(db, id);
    if (!now || *now != before)
        return Correction::ChangedElsewhere;
    // Only a change of the three compared values can make a new duplicate;
    // an old pair of equal rows stays correctable.
    const bool keyChanged = after[CustomerRecord::Name] != before[CustomerRecord::Name] ||
                            after[CustomerRecord::Address] != before[CustomerRecord::Address] ||
                            after[CustomerRecord::Telephone] != before[CustomerRecord::Telephone];
    if (keyChanged) {
        dao::Recordset others = db.OpenRecordset(kDuplicateQuery + QStringLiteral(" AND rowid <> CAST(?4 AS INTEGER)"),
                                                 {after[CustomerRecord::Name], after[CustomerRecord::Address],
                                                  after[CustomerRecord::Telephone], QString::number(id)});
        if (!others.Eof())
            return Correction::Duplicate;
    }
    QStringList params;
    for (const QString &value : after.fields)
        params << value;
    params << QString::number(id);
    db.Execute(kUpdate, params);
    if (after != before)
        db.Execute(kChanged, {QString::number(id), UtcNowText()});
    transaction.Commit();
    return Correction::Stored;
}

long RemoveCustomers(dao::Database &db, const std::vector<RowId> &ids,
                     const std::function<bool(std::size_t, const CustomerRecord &)> &asShown)
{
    dao::Transaction transaction(db);
    long removed = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::optional<CustomerRecord> now = ReadCustomer(db, ids[i]);
        // The write lock is held: the row read is the row deleted.
        if (now && asShown(i, *now)) {
            db.Execute(kDelete, {QString::number(ids[i])});
            for (const QString &beside : kDeleteBeside)
                db.Execute(beside, {QString::number(ids[i])});
            ++removed;
        }
    }
    transaction.Commit();
    return removed;
}

}  // namespace store
