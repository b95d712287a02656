/*
 * Turns a user's edits of stored customers into calls on the store, and the store's answers into
 * results a caller can report. Correcting, removing and reading each open the customer list for
 * themselves and hand on the trouble if that fails, while adding goes through
 * store::RegisterCustomer; no state is kept between calls. The caller brings back the values it
 * started from or showed, and a row that differs by then is left as it is.
 */
#include "usecases/customer_edits.h"

#include "export/export_formats.h"
#include "store/columns.h"
#include "store/customer_list.h"
#include "store/registration.h"

namespace usecases {

store::Outcome<std::optional<CustomerRecord>> ReadCustomer(store::RowId id)
{
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        return list.trouble();
    return list->ReadCustomer(id);
}

store::Outcome<Edit> CorrectCustomer(store::RowId id, const CustomerRecord &before, const CustomerRecord &after)
{
    // Both answers come before the list is opened. Equality is tested first, so an untouched
    // record with an overlong value gives Unchanged, not TooLong.
    if (after == before)
        return Edit::Unchanged;
    // Only a value stored too long elsewhere gets here: the dialog's boxes refuse more.
    if (store::TooLongForColumns(after))
        return Edit::TooLong;
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        return list.trouble();
    const store::Outcome<store::Correction> correction = list->CorrectCustomer(id, before, after);
    if (!correction)
        return correction.trouble();
    switch (*correction) {
    case store::Correction::Stored:
        return Edit::Stored;
    case store::Correction::ChangedElsewhere:
        return Edit::ChangedElsewhere;
    case store::Correction::Duplicate:
        break;
    }
    return Edit::Duplicate;
}

store::Outcome<Edit> AddCustomer(const CustomerRecord &customer)
{
    // Trimming serves only this test: a name of blanks counts as none, but the record is
    // registered as typed.
    if (customer[CustomerRecord::Name].trimmed().isEmpty())
        return Edit::NoName;
    // The same duplicate test and column limits as a pasted mail's customer.
    const store::Registration registration = store::RegisterCustomer(customer);
    switch (registration.result) {
    case store::Registration::Result::Stored:
        return Edit::Stored;
    case store::Registration::Result::AlreadyStored:
        return Edit::Duplicate;
    case store::Registration::Result::Held:
        return Edit::Held;
    case store::Registration::Result::Failed:
        break;
    }
    // Only Failed gets here. An overlong value becomes an Edit, as in CorrectCustomer; other
    // reasons go out as trouble.
    if (registration.reason == store::Trouble::ValueTooLong)
        return Edit::TooLong;
    return registration.reason;
}

store::Outcome<Removed> RemoveCustomers(const std::vector<Shown> &shown)
{
    // Must keep the order of shown, since the test below uses its index into ids to find the
    // values shown.
    std::vector<store::RowId> ids;
    ids.reserve(shown.size());
    for (const Shown &one : shown)
        ids.push_back(one.id);
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        return list.trouble();
    // A row is removed only while it still holds what its line showed.
    const store::Outcome<long> removed =
        list->RemoveCustomers(ids, [&](std::size_t i, const CustomerRecord &now) { return now == shown[i].values; });
    if (!removed)
        return removed.trouble();
    // With five shown and three removed, this gives {3, 2}.
    return Removed{*removed, long(shown.size()) - *removed};
}

QString LinesText(const QStringList &lines)
{
    return lines.join(u'\n');
}

store::Outcome<QString> ValuesAsTsv(const std::vector<store::RowId> &ids)
{
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        return list.trouble();
    const store::Outcome<std::vector<CustomerRecord>> customers = list->ReadCustomers(ids);
    if (!customers)
        return customers.trouble();
    QStringList lines;
    QStringList header;
    for (const store::Column &column : store::kColumns)
        header << column.name.toString();
    // Stands even when no customers follow. Names come from kColumns and cells from
    // CustomerRecord::fields, so both must keep the same order.
    lines << header.join(u'\t');
    for (const CustomerRecord &c : *customers) {
        QStringList cells;
        for (const QString &value : c.fields)
            cells << exporting::QuotedField(value, u'\t');  // a tab or line break would start a new cell
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

}  // namespace usecases
