#pragma once

// What every test of receiving needs: its own directory (meibo.mdb there),
// settings of its own, and a look at the list afterwards.

#include "mail/mail_builder.h"
#include "receive/receiver.h"
#include "receive/take_mail.h"
#include "support/mail_server.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QSettings>

namespace receivetest {

using namespace Qt::StringLiterals;

class ReceiveTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        support::TempDirTest::SetUp();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dirPath() + u"/config"_s);
    }

    // Customer i's order mail, its own Message-ID; telephone and name tell them apart.
    static QByteArray Order(int i, const QString &from = u"shop-form@example.jp"_s)
    {
        return mailtest::Message({u"From: "_s + from, u"Subject: order %1"_s.arg(i),
                                  u"Message-ID: <order%1@shop.example>"_s.arg(i), u"MIME-Version: 1.0"_s,
                                  u"Content-Type: text/plain; charset=UTF-8"_s, u"Content-Transfer-Encoding: 8bit"_s},
                                 mailtest::OrderBody(u"受信 太郎%1"_s.arg(i), u"100-0001"_s, u"東京都"_s,
                                                     u"千代田区千代田1-1"_s, u"03-3210-%1"_s.arg(i, 4, 10, QChar(u'0')))
                                     .toUtf8());
    }
    static QByteArray NotAnOrder()
    {
        return mailtest::Message({u"From: friend@example.jp"_s, u"Subject: hello"_s}, "See you tomorrow.\n");
    }

    static receive::Summary Receive(const receive::MailboxSettings &settings, const QByteArray &password,
                                    const receive::Progress &progress = {})
    {
        return receive::ReceiveNewMail(
            settings, password, receive::MailConsumer(receive::DefaultKeys(), {}, receive::Source::Mailbox), progress);
    }

    // The names stored, sorted, as SQLite itself reads them from meibo.mdb.
    QStringList StoredNames() const
    {
        QStringList names;
        if (!QFile::exists(File()))
            return names;
        for (const CustomerRecord &c : support::StoredCustomers(File()))
            names << c[CustomerRecord::Name];
        names.sort();
        return names;
    }
    static QString Name(int i) { return u"受信 太郎%1"_s.arg(i); }
    // The orders recorded, as SQLite itself reads them: "Message-ID source" each, in order.
    QStringList Orders() const
    {
        QStringList orders;
        if (!QFile::exists(File()))
            return orders;
        support::RawDb db(File());
        for (const auto &row : db.rows("SELECT coalesce(message_id, '-'), source FROM orders ORDER BY id"))
            orders << QString::fromStdString(row[0] + ' ' + row[1]);
        return orders;
    }
};

}  // namespace receivetest
