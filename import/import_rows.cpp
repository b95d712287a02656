#include "import/import_rows.h"

#include "export/export_formats.h"
#include "import/csv_reader.h"
#include "recognise/order_recogniser.h"
#include "store/columns.h"

#include <QSaveFile>
#include <QStringBuilder>

#include <algorithm>
#include <tuple>

namespace importing {

namespace {

// A cell as one line: its ends trimmed, line breaks and tabs inside it one
// blank, as the list shows a customer on one line.
QString OneLine(const QString &cell)
{
    // trimmed() takes the ideographic space off the ends too. A cell with
    // nothing to change shares its text instead of copying it.
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    if (std::none_of(cell.cbegin(), cell.cend(), isBreak))
        return cell.trimmed();
    QString s = cell;
    std::replace_if(s.begin(), s.end(), isBreak, QChar(u' '));
    return std::move(s).trimmed();
}

void JoinTo(QString &joined, const QString &part)
{
    if (part.isEmpty())
        return;
    if (!joined.isEmpty())
        joined += u' ';
    joined += part;
}

// A number cell lost the leading zeros a postal code or a telephone number
// always has: 600001 was 0600001, 312345678 was 0312345678.
QString Unnumbered(const QString &value, bool numeric, qsizetype digits)
{
    if (!numeric || value.isEmpty() || value.size() >= digits)
        return value;
    for (QChar c : value)
        if (!c.isDigit())
            return value;
    return value.rightJustified(digits, u'0');
}

// A cleaned value shares the text it came from when cleaning changed
// nothing: most rows of a list are clean already, and their texts are then
// held once, by the file's table and the customer alike.
QString Sharing(QString cleaned, const QString &from)
{
    return cleaned == from ? from : cleaned;
}

}  // namespace

RowOutcome ConvertRow(const std::vector<Role> &mapping, const SourceRow &row)
{
    QString name, family, given, postal, prefecture, address, telephone;
    bool prefectureColumn = false;
    bool postalNumeric = false, telephoneNumeric = false;
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        if (mapping[i] == Role::Ignore)
            continue;
        QString cell = qsizetype(i) < row.cells.size() ? OneLine(row.cells[qsizetype(i)]) : QString();
        switch (mapping[i]) {
        case Role::Ignore:
            break;
        case Role::Name:
            name = std::move(cell);
            break;
        case Role::FamilyName:
            family = std::move(cell);
            break;
        case Role::GivenName:
            given = std::move(cell);
            break;
        case Role::PostalCode:
            postal = std::move(cell);
            postalNumeric = row.IsNumeric(qsizetype(i));
            break;
        case Role::Prefecture:
            prefecture = std::move(cell);
            prefectureColumn = true;
            break;
        case Role::Address:
            JoinTo(address, cell);
            break;
        case Role::Telephone:
            telephone = std::move(cell);
            telephoneNumeric = row.IsNumeric(qsizetype(i));
            break;
        }
    }
    if (name.isEmpty()) {
        JoinTo(name, family);
        JoinTo(name, given);
    }

    RowOutcome outcome;
    // U+0000 ends a text in C, in SQLite's functions and on a server; a
    // UTF-16 file can hold it, no customer's value can.
    for (std::size_t i = 0; i < mapping.size() && qsizetype(i) < row.cells.size(); ++i) {
        if (mapping[i] != Role::Ignore && row.cells[qsizetype(i)].contains(QChar(u'\0'))) {
            outcome.reason = QStringLiteral("使えない文字 (U+0000) があります。");
            return outcome;
        }
    }
    CustomerRecord &record = outcome.record;
    record[CustomerRecord::Name] = Sharing(recognise::NormaliseName(name), name);

    record[CustomerRecord::PostalCode] = postal;
    if (!postal.isEmpty()) {
        const QString normalised = recognise::NormalisePostalCode(Unnumbered(postal, postalNumeric, 7));
        if (normalised.isEmpty())
            outcome.reason = QStringLiteral("郵便番号の形ではありません。");
        else
            record[CustomerRecord::PostalCode] = Sharing(normalised, postal);
    }

    if (prefectureColumn) {
        // 東京都 beside 東京都千代田区…: the prefecture once.
        if (!prefecture.isEmpty() && address.startsWith(prefecture))
            address = address.sliced(prefecture.size()).trimmed();
    } else {
        std::tie(prefecture, address) = recognise::SplitPrefecture(address);
    }
    record[CustomerRecord::Prefecture] = prefecture;
    record[CustomerRecord::Address] = address;

    record[CustomerRecord::Telephone] = telephone;
    if (!telephone.isEmpty()) {
        const QString normalised = recognise::NormaliseTelephone(Unnumbered(telephone, telephoneNumeric, 10));
        if (normalised.isEmpty()) {
            if (outcome.reason.isEmpty())
                outcome.reason = QStringLiteral("電話番号の形ではありません。");
        } else {
            record[CustomerRecord::Telephone] = Sharing(normalised, telephone);
        }
    }

    if (record[CustomerRecord::Name].isEmpty()) {
        outcome.reason = QStringLiteral("名前がありません。");
        return outcome;
    }
    if (!outcome.reason.isEmpty())
        return outcome;
    for (std::size_t i = 0; i < store::kColumns.size(); ++i) {
        if (store::CharacterCount(record[i]) > store::kColumns[i].size) {
            outcome.reason = QStringLiteral("%1が長すぎます（%2文字まで）。")
                                 .arg(store::kColumns[i].name)
                                 .arg(store::kColumns[i].size);
            return outcome;
        }
    }
    return outcome;
}

QString DuplicateKey(const CustomerRecord &record)
{
    // U+0000 cannot stand in a stored text, so the three stay apart.
    return record[CustomerRecord::Name] % QChar(u'\0') % record[CustomerRecord::Address] % QChar(u'\0') %
           record[CustomerRecord::Telephone];
}

namespace {

// A customer of the plan by the duplicate rule's three values, compared in
// place: no key text is made or kept per row. The plan's records never move
// while it is made (reserved), so a pointer names one. The hash is kept, so
// that an earlier customer's values are read only when the hashes agree.
struct PlannedCustomer {
    explicit PlannedCustomer(const CustomerRecord &r)
        : hash(qHashMulti(0, r[CustomerRecord::Name], r[CustomerRecord::Address], r[CustomerRecord::Telephone])),
          record(&r)
    {
    }

    bool operator==(const PlannedCustomer &other) const
    {
        if (hash != other.hash)
            return false;
        const CustomerRecord &a = *record, &b = *other.record;
        return a[CustomerRecord::Name] == b[CustomerRecord::Name] &&
               a[CustomerRecord::Address] == b[CustomerRecord::Address] &&
               a[CustomerRecord::Telephone] == b[CustomerRecord::Telephone];
    }

    size_t hash;
    const CustomerRecord *record;
};

size_t qHash(const PlannedCustomer &customer, size_t seed = 0)
{
    return customer.hash ^ seed;
}

// Values holding U+0000 can make the same DuplicateKey from other values, so
// such customers are compared by their key, as before; a key of values
// without one never equals such a key (it has exactly two U+0000).
bool HoldsNul(const CustomerRecord &record)
{
    for (CustomerRecord::Index value : {CustomerRecord::Name, CustomerRecord::Address, CustomerRecord::Telephone})
        if (record[value].contains(QChar(u'\0')))
            return true;
    return false;
}

}  // namespace

ImportPlan MakePlan(const SourceTable &table, const std::vector<Role> &mapping, const QSet<QString> &storedKeys)
{
    ImportPlan plan;
    plan.toStore.reserve(table.rows.size());
    QSet<PlannedCustomer> planned;
    planned.reserve(qsizetype(table.rows.size()));
    QSet<QString> plannedKeys;  // of the customers that HoldsNul
    qsizetype line = 1;
    for (const SourceRow &row : table.rows) {
        ++line;
        RowOutcome outcome = ConvertRow(mapping, row);
        if (!outcome.usable()) {
            plan.unusable.push_back({line, row.cells, outcome.reason});
            continue;
        }
        const bool holdsNul = HoldsNul(outcome.record);
        QString key;
        if (holdsNul || !storedKeys.isEmpty())
            key = DuplicateKey(outcome.record);
        if (!storedKeys.isEmpty() && storedKeys.contains(key)) {
            ++plan.alreadyStored;
            continue;
        }
        // One lookup each: inserting what a set holds changes nothing.
        bool earlier;
        if (holdsNul) {
            const qsizetype before = plannedKeys.size();
            plannedKeys.insert(std::move(key));
            earlier = plannedKeys.size() == before;
            if (!earlier)
                plan.toStore.push_back(std::move(outcome.record));
        } else {
            plan.toStore.push_back(std::move(outcome.record));
            const qsizetype before = planned.size();
            planned.insert(PlannedCustomer(plan.toStore.back()));
            earlier = planned.size() == before;
            if (earlier)
                plan.toStore.pop_back();
        }
        if (earlier)
            ++plan.alreadyStored;
    }
    return plan;
}

bool WriteUnusableRows(const QString &path, const QStringList &header, const std::vector<UnusableRow> &rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto line = [](const QStringList &cells, const QString &last) -> QString {
        QString text;
        for (const QString &cell : cells)
            text += exporting::QuotedField(cell) % u',';
        return text % exporting::QuotedField(last) % u"\r\n";
    };
    qsizetype columns = header.size();
    for (const UnusableRow &row : rows)
        columns = std::max(columns, row.cells.size());
    auto padded = [columns](QStringList cells) {
        while (cells.size() < columns)
            cells.append(QString());
        return cells;
    };
    QByteArray bytes = "\xEF\xBB\xBF";
    bytes += line(padded(header), QStringLiteral("理由")).toUtf8();
    for (const UnusableRow &row : rows)
        bytes += line(padded(row.cells), row.reason).toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

}  // namespace importing
