#pragma once

// The customer's columns, the same in every engine that holds the list.

#include "store/customer_record.h"

#include <QStringView>

#include <array>

namespace store {

struct Column {
    QStringView name;
    int size;  // in characters (dao::CharacterCount)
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

}  // namespace store
