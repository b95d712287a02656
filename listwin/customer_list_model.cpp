#include "listwin/customer_list_model.h"

#include "store/list_types.h"

#include <array>
#include <cstring>

namespace listwin {

namespace {

// What stands between a line's values.
constexpr QByteArrayView kBetween(" : ");
constexpr QByteArrayView kTelephone("\u3000電話番号\uFF1A");

}  // namespace

QByteArrayView CustomerListModel::Lines::Add(const store::CustomerView &c)
{
    const std::array<QByteArrayView, 8> pieces{c[CustomerRecord::Name],       kBetween,
                                               c[CustomerRecord::PostalCode], kBetween,
                                               c[CustomerRecord::Prefecture], c[CustomerRecord::Address],
                                               kTelephone,                    c[CustomerRecord::Telephone]};
    qsizetype size = 0;
    for (QByteArrayView piece : pieces)
        size += piece.size();
    // One growth a line, not one a piece; the bytes grow by realloc, in place
    // where the system can.
    const qsizetype start = utf8_.size();
    utf8_.resize(start + size);
    char *out = utf8_.data() + start;
    for (QByteArrayView piece : pieces) {
        if (!piece.isEmpty())
            std::memcpy(out, piece.data(), std::size_t(piece.size()));
        out += piece.size();
    }
    ends_.push_back(utf8_.size());
    valueSizes_.push_back({std::uint32_t(pieces[0].size()), std::uint32_t(pieces[2].size()),
                           std::uint32_t(pieces[4].size()), std::uint32_t(pieces[5].size())});
    return QByteArrayView(utf8_).sliced(start);
}

void CustomerListModel::Show(Lines lines, std::vector<std::uint32_t> order)
{
    beginResetModel();
    lines_ = std::move(lines);
    order_ = std::move(order);
    endResetModel();
}

void CustomerListModel::Clear()
{
    Show(Lines(), {});
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(order_.size());
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    // The delegate asks for a dozen roles a line; only the text costs anything.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return Line(index.row());
}

QString CustomerListModel::Line(int row) const
{
    return store::TextOf(Utf8(row));
}

CustomerRecord CustomerListModel::Values(int row) const
{
    // The line's pieces as Add put them: name, " : ", postal code, " : ",
    // prefecture, address, the telephone's caption, telephone.
    const QByteArrayView line = Utf8(row);
    const std::array<std::uint32_t, 4> &sizes = lines_.valueSizes_[order_.at(std::size_t(row))];
    const qsizetype sizesBefore[] = {0, kBetween.size(), kBetween.size(), 0, kTelephone.size()};
    CustomerRecord values;
    qsizetype at = 0;
    for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i) {
        at += sizesBefore[i];
        const qsizetype size = i < sizes.size() ? qsizetype(sizes[i]) : line.size() - at;
        values[i] = store::TextOf(line.sliced(at, size));
        at += size;
    }
    return values;
}

QByteArrayView CustomerListModel::Utf8(int row) const
{
    const std::uint32_t i = order_.at(std::size_t(row));
    const qsizetype start = i == 0 ? 0 : lines_.ends_[i - 1];
    return QByteArrayView(lines_.utf8_).sliced(start, lines_.ends_[i] - start);
}

}  // namespace listwin
