#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>

#include "store/customer_record.h"

#include <array>
#include <cstdint>
#include <vector>

namespace store {
struct CustomerView;
}

namespace listwin {

// The lines of the customer list, read once from the store. Each line stays
// the stored UTF-8 it is made of and becomes a text only when the view draws
// it or an action asks for it: a list of a million customers holds no text,
// item or index per line, only the bytes and two numbers.
class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The lines of one search in the making, in the order the store reads them.
    class Lines {
    public:
        // Appends c's line (ListWindow::ListLine) and hands back its bytes.
        QByteArrayView Add(const store::CustomerView &c);
        std::size_t size() const { return ends_.size(); }

    private:
        friend class CustomerListModel;
        QByteArray utf8_;              // every line, back to back
        std::vector<qsizetype> ends_;  // where line i ends in utf8_
        // The bytes of line i's first four values (the telephone is the
        // rest), so that the values a line shows can be told apart again.
        std::vector<std::array<std::uint32_t, 4>> valueSizes_;
    };

    using QAbstractListModel::QAbstractListModel;

    // Shows lines, line i of the list being the order[i]-th one added.
    void Show(Lines lines, std::vector<std::uint32_t> order);
    void Clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QString Line(int row) const;  // as the list shows it; row must be in the list
    // The five values the line shows, each as stored; row must be in the list.
    CustomerRecord Values(int row) const;

private:
    QByteArrayView Utf8(int row) const;

    Lines lines_;
    std::vector<std::uint32_t> order_;
};

}  // namespace listwin
