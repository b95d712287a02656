#include "listwin/customer_list_model.h"

#include "dao/dao.h"
#include "store/list_types.h"

#include <array>
#include <cstring>

namespace listwin {

QByteArrayView CustomerListModel::Lines::Add(const store::CustomerView &c)
{
    static constexpr QByteArrayView kBetween(" : ");
    static constexpr QByteArrayView kTelephone("\u3000電話番号\uFF1A");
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
    return dao::TextFromUtf8(Utf8(row));
}

QByteArrayView CustomerListModel::Utf8(int row) const
{
    const std::uint32_t i = order_.at(std::size_t(row));
    const qsizetype start = i == 0 ? 0 : lines_.ends_[i - 1];
    return QByteArrayView(lines_.utf8_).sliced(start, lines_.ends_[i] - start);
}

}  // namespace listwin
