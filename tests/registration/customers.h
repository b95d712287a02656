#pragma once

// Deterministic customers and their order mails, shared by the registration
// tests and their worker process.

#include "store/customer_record.h"

#include <QString>

inline CustomerRecord NumberedCustomer(const QString &prefix, int i)
{
    CustomerRecord c;
    c[CustomerRecord::Name] = QStringLiteral("%1顧客%2").arg(prefix).arg(i);
    c[CustomerRecord::PostalCode] = QStringLiteral("%1-%2").arg(100 + i % 900).arg(i % 10000, 4, 10, QChar(u'0'));
    c[CustomerRecord::Prefecture] = QStringLiteral("東京都");
    c[CustomerRecord::Address] = QStringLiteral("千代田区千代田%1-1").arg(i);
    c[CustomerRecord::Telephone] = QStringLiteral("03-%1-%2").arg(1000 + i % 9000).arg(i % 10000, 4, 10, QChar(u'0'));
    return c;
}

inline QString OrderMail(const CustomerRecord &c)
{
    return QStringLiteral("ご注文ありがとうございます。\r\n申込者名 = ") + c[0] + QStringLiteral("\r\n郵便番号 = ") +
           c[1] + QStringLiteral("\r\n都道府県 = ") + c[2] + QStringLiteral("\r\nご 住 所 = ") + c[3] +
           QStringLiteral("\r\n電話番号 = ") + c[4] + QStringLiteral("\r\n以上\r\n");
}
