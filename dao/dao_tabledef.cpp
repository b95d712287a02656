#include "dao/dao_internal.h"

namespace dao {

using detail::fail;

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
    detail::requireName(name, "field");
    if (type != dbText)
        fail(QStringLiteral("field \"%1\": unsupported type %2").arg(name).arg(type));
    if (size <= 0)
        fail(QStringLiteral("field \"%1\": size must be positive, not %2").arg(name).arg(size));
    return Field{name, type, size};
}

void Database::TableDefList::Append(const TableDef &def)
{
    if (!db_->conn_)
        fail(QStringLiteral("the database is closed"));
    Connection &conn = *db_->conn_;
    conn.requireOpen();
    detail::requireName(def.Name(), "table");
    const auto &fields = def.Fields().items();
    if (fields.empty())
        fail(QStringLiteral("table \"%1\" has no fields").arg(def.Name()));
    QStringList columns;
    for (const Field &field : fields)
        columns << QStringLiteral("%1 TEXT(%2)").arg(detail::quoteIdentifier(field.name)).arg(field.size);
    detail::execute(conn.db, QStringLiteral("CREATE TABLE %1 (%2)")
                                 .arg(detail::quoteIdentifier(def.Name()), columns.join(QLatin1String(", "))));
}

}  // namespace dao
