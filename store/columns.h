#pragma once

// The customer's columns, the same in every engine that holds the list.

#include "store/customer_record.h"

#include <QStringView>
#include <QtGlobal>

#include <array>

namespace store {

// The characters of text as a column's size counts them, and as a user does:
// code points, a surrogate pair being one and half of one one too.
qsizetype CharacterCount(QStringView text);

struct Column {
    QStringView name;
    int size;  // in characters (CharacterCount)
};
// The one list of the table's columns, in the order of creation; index i is
// field i of CustomerRecord. Every query, the creation and the checks are made
// from it. Constant, so that what is made from it is right whenever it is made.
inline constexpr std::array<Column, CustomerRecord::kFieldCount> kColumns{{
    {u"申込者名", 40},
    {u"郵便番号", 10},
    {u"都道府県", 12},
    {u"住所", 100},
    {u"電話番号", 20},
}};

// A value of customer is longer than its column.
bool TooLongForColumns(const CustomerRecord &customer);

}  // namespace store
