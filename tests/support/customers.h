#pragma once

// Invented customers and the order mails that carry them.

#include "store/customer_record.h"

#include <QString>
#include <QStringView>

#include <ostream>

// Readable gtest messages for customers.
inline void PrintTo(const CustomerRecord &c, std::ostream *os)
{
    *os << '{';
    for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
        *os << (i ? ", \"" : "\"") << c[i].toStdString() << '"';
    *os << '}';
}

namespace support {

inline CustomerRecord Customer(const QString &name, const QString &postal, const QString &prefecture,
                               const QString &address, const QString &telephone)
{
    return CustomerRecord{{name, postal, prefecture, address, telephone}};
}

// Customer i of a series: every field differs from every other customer's.
inline CustomerRecord NumberedCustomer(const QString &prefix, int i)
{
    return Customer(QStringLiteral("%1顧客%2").arg(prefix).arg(i),
                    QStringLiteral("%1-%2").arg(100 + i % 900).arg(i % 10000, 4, 10, QChar(u'0')),
                    QStringLiteral("東京都"), QStringLiteral("千代田区千代田%1-1").arg(i),
                    QStringLiteral("03-%1-%2").arg(1000 + i % 9000).arg(i % 10000, 4, 10, QChar(u'0')));
}

// An order mail with the five labelled lines under the key texts the main
// window starts with, between a first and a last line of its own.
struct MailLayout {
    QStringView lineBreak = u"\r\n";
    QStringView first = u"ご注文ありがとうございます。";
    QStringView last = u"以上";  // empty: the mail ends after the telephone line
};

inline QString OrderMail(const CustomerRecord &c, const MailLayout &layout = {})
{
    const QString br = layout.lineBreak.toString();
    QString mail = layout.first.toString() + br + QStringLiteral("申込者名 = ") + c[0] + br +
                   QStringLiteral("郵便番号 = ") + c[1] + br + QStringLiteral("都道府県 = ") + c[2] + br +
                   QStringLiteral("ご 住 所 = ") + c[3] + br + QStringLiteral("電話番号 = ") + c[4] + br;
    if (!layout.last.isEmpty())
        mail += layout.last.toString() + br;
    return mail;
}

}  // namespace support
