#include "listwin/customer_list_model.h"

#include "store/list_columns.h"
#include "store/list_search.h"
#include "store/list_types.h"

#include <algorithm>

namespace listwin {

CustomerListModel::CustomerListModel(QObject *parent) : QAbstractTableModel(parent) {}

CustomerListModel::~CustomerListModel() = default;

void CustomerListModel::Show(store::ListLines lines, std::vector<store::RowId> ids, std::vector<std::uint32_t> order)
{
    beginResetModel();
    search_.reset();
    lines_ = std::move(lines);
    ids_ = std::move(ids);
    listOrder_ = std::move(order);
    Refresh();
    endResetModel();
}

void CustomerListModel::Clear()
{
    Show({}, {}, {});
}

void CustomerListModel::Refresh()
{
    // Sorted as last asked, then searched: the search keeps that order.
    if (sortColumn_ <= kLineColumn || sortColumn_ > int(store::kListColumns.size())) {
        sorted_ = listOrder_;
        if (sortOrder_ == Qt::DescendingOrder)
            std::reverse(sorted_.begin(), sorted_.end());
    } else {
        sorted_ = store::SortedByColumn(lines_, listOrder_, store::kListColumns[std::size_t(sortColumn_ - 1)],
                                        sortOrder_ == Qt::DescendingOrder);
    }
    search_ = std::make_unique<store::CustomerSearch>(lines_, sorted_);
    shown_ = search_->Find(searchText_);
}

std::size_t CustomerListModel::Search(const QString &text)
{
    searchText_ = text;
    if (!search_)
        return 0;
    beginResetModel();
    shown_ = search_->Find(text);
    endResetModel();
    return shown_.size();
}

void CustomerListModel::sort(int column, Qt::SortOrder order)
{
    if (column == sortColumn_ && order == sortOrder_)
        return;
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    Refresh();
    endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

int CustomerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(store::kListColumns.size()) + 1;
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    // A delegate asks for a dozen roles a line; only the text costs anything.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const std::uint32_t line = shown_[std::size_t(index.row())];
    if (index.column() == kLineColumn)
        return store::TextOf(lines_.Line(line));
    return store::TextOf(store::kListColumns[std::size_t(index.column() - 1)].value(lines_, line));
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == kLineColumn)
        return QStringLiteral("顧客");
    return store::kListColumns[std::size_t(section - 1)].heading.toString();
}

QString CustomerListModel::Line(int row) const
{
    return store::TextOf(lines_.Line(shown_.at(std::size_t(row))));
}

CustomerRecord CustomerListModel::Values(int row) const
{
    return lines_.View(shown_.at(std::size_t(row))).ToRecord();
}

store::RowId CustomerListModel::RowId(int row) const
{
    return ids_.at(shown_.at(std::size_t(row)));
}

int CustomerListModel::RowOf(store::RowId id) const
{
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if (ids_[shown_[row]] == id)
            return int(row);
    }
    return -1;
}

std::vector<store::RowId> CustomerListModel::ShownIds() const
{
    std::vector<store::RowId> ids;
    ids.reserve(shown_.size());
    for (const std::uint32_t line : shown_)
        ids.push_back(ids_[line]);
    return ids;
}

}  // namespace listwin
