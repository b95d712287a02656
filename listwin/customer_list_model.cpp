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
    isParked_ = false;
    parked_.clear();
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

void CustomerListModel::Park()
{
    beginResetModel();
    parked_ = std::move(shown_);
    shown_.clear();
    isParked_ = search_ != nullptr;  // something was read before
    endResetModel();
}

bool CustomerListModel::Unpark()
{
    if (!isParked_)
        return false;
    beginResetModel();
    shown_ = std::move(parked_);
    parked_.clear();
    isParked_ = false;
    endResetModel();
    return true;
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
    if (column < 0 || column >= columnCount())
        column = kLineColumn;  // a heading clicked a third time: the list's own order
    if (column == sortColumn_ && order == sortOrder_)
        return;
    // A change of layout, not a reset, so that the selected and current
    // lines stay selected and current wherever the sort puts them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> linesBefore;
    linesBefore.reserve(std::size_t(before.size()));
    for (const QModelIndex &index : before)
        linesBefore.push_back(shown_[std::size_t(index.row())]);
    sortColumn_ = column;
    sortOrder_ = order;
    Refresh();
    if (!before.isEmpty()) {
        std::vector<int> rowOfLine(lines_.size(), -1);
        for (std::size_t row = 0; row < shown_.size(); ++row)
            rowOfLine[shown_[row]] = int(row);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after.append(index(rowOfLine[linesBefore[std::size_t(i)]], before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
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
