#pragma once

#include <QAbstractTableModel>
#include <QIdentityProxyModel>
#include <QByteArrayView>

#include "store/customer_record.h"
#include "store/list_lines.h"
#include "store/list_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace store {
class CustomerSearch;
struct ListColumn;
}  // namespace store

namespace listwin {

// The customers of the last search, read once from the store, for both of
// the list's views: column 0 is the line the lines view shows, the others
// the values of the columns view (store::kListColumns, in their order). Each
// line stays the stored UTF-8 it is made of and becomes a text only when a
// view draws it or an action asks for it: a list of a million customers
// holds no text, item or index per line, only the bytes and a few numbers.
//
// What is shown is the lines of the search box's text among them, in the
// order of the column last sorted by (the list's own order until then).
class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kLineColumn = 0;

    explicit CustomerListModel(QObject *parent = nullptr);
    ~CustomerListModel() override;

    // Shows lines, the customer of line i having ids[i], in the list's order
    // (order[k]: the line shown k-th), with the search text and the sort kept.
    void Show(store::ListLines lines, std::vector<store::RowId> ids, std::vector<std::uint32_t> order);
    void Clear();
    // Shows nothing while a new search reads, keeping what was shown, which
    // Unpark shows again (for a search that could not read anew); false when
    // nothing was kept. Show and Clear forget it.
    void Park();
    bool Unpark();
    // Shows the lines the text finds among those read (all for an empty
    // text); gives how many.
    std::size_t Search(const QString &text);
    const QString &SearchText() const { return searchText_; }
    // Lines by a column's values (CustomerListModel's column number), or
    // in the list's own order for kLineColumn.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    // How many lines the store gave, before the search box.
    std::size_t ReadCount() const { return lines_.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Of a shown row; row must be shown.
    QString Line(int row) const;  // as the lines view shows it
    CustomerRecord Values(int row) const;  // the five values, each as stored
    store::RowId RowId(int row) const;
    // The row that shows the customer of id; -1 when none does.
    int RowOf(store::RowId id) const;
    // The ids of every shown row, in their order.
    std::vector<store::RowId> ShownIds() const;

private:
    void Refresh();

    store::ListLines lines_;
    std::vector<store::RowId> ids_;         // per line, in the order read
    std::vector<std::uint32_t> listOrder_;  // the lines in the list's order
    std::vector<std::uint32_t> sorted_;     // in the order of the column sorted by
    std::unique_ptr<store::CustomerSearch> search_;  // over sorted_
    std::vector<std::uint32_t> shown_;      // what the search found, in sorted_'s order
    std::vector<std::uint32_t> parked_;     // shown_ while a new search reads
    bool isParked_ = false;
    QString searchText_;
    int sortColumn_ = kLineColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The model's lines alone, for the lines view: a list of one column, as a
// screen reader expects a list. Rows pass through as they are.
class LinesOnly : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
};

}  // namespace listwin
