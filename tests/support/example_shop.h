#pragma once

// The invented shop the carrier layouts and the sender settings are tried with.

#include "export/export_formats.h"

#include <QDate>

namespace support {

inline exporting::Sender ExampleShop()
{
    exporting::Sender s;
    s.name = QStringLiteral("雑貨ベルミロ");
    s.postalCode = QStringLiteral("100-0001");
    s.address = QStringLiteral("東京都千代田区千代田9-9");
    s.telephone = QStringLiteral("03-0000-9999");
    s.b2CustomerCode = QStringLiteral("012345678901");
    s.b2FreightNumber = QStringLiteral("01");
    s.itemName = QStringLiteral("雑貨");
    s.shipDate = QDate(2026, 12, 20);
    return s;
}

}  // namespace support
