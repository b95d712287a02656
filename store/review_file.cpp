// The kept mails of meibo.mdb (table review): the SQLite engine's side of review.h.

#include "store/review_file.h"

#include "store/customer_db.h"
#include "store/schema.h"
#include "store/trouble.h"

#include "dao/dao.h"

namespace store {

namespace {

const QString kColumnsRead = QStringLiteral(
    "SELECT id, received, mail_key, source, message_id, subject, order_number, mail, name, postal_code, prefecture, "
    "address, telephone, reading, reading_family, reading_given, doubts FROM review ");

// The file, made as a registration makes it when there is none.
dao::Database OpenForReview()
{
    if (!CustomerFileExists()) {
        try {
            CreateCustomerDatabase();
        } catch (const std::exception &creation) {
            // Another program may have made it meanwhile.
            if (!CustomerFileExists())
                throw Failure(Trouble::CannotCreate, creation.what());
        }
    }
    return OpenCustomerFile(Purpose::Edit);
}

QString Received(const ReviewItem &item)
{
    return item.received.isValid() ? item.received.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                                   : UtcNowText();
}

}  // namespace

std::vector<bool> KeepInFile(std::span<const ReviewItem> items)
{
    dao::Database db = OpenForReview();
    std::vector<bool> kept;
    kept.reserve(items.size());
    dao::Transaction write = BeginCustomerWrite(db);
    for (const ReviewItem &item : items) {
        // Under the write lock: nobody keeps the same mail between the look and the insert.
        dao::Recordset there = db.OpenRecordset(QStringLiteral("SELECT 1 FROM review WHERE mail_key = ?1"),
                                                {item.mailKey});
        const bool known = !there.Eof();
        there.Close();
        kept.push_back(!known);
        if (known)
            continue;
        const CustomerRecord &c = item.customer;
        db.Execute(QStringLiteral("INSERT INTO review (received, mail_key, source, message_id, subject, order_number, "
                                  "mail, name, postal_code, prefecture, address, telephone, reading, reading_family, "
                                  "reading_given, doubts) VALUES (?1, ?2, CAST(?3 AS INTEGER), NULLIF(?4, ''), "
                                  "NULLIF(?5, ''), NULLIF(?6, ''), ?7, ?8, ?9, ?10, ?11, ?12, NULLIF(?13, ''), "
                                  "NULLIF(?14, ''), NULLIF(?15, ''), ?16)"),
                   {Received(item), item.mailKey, QString::number(item.source), item.messageId, item.subject,
                    item.orderNumber, item.mail, c[0], c[1], c[2], c[3], c[4], item.reading, item.readingFamily,
                    item.readingGiven, DoubtsJson(item.doubts)});
    }
    write.Commit();
    return kept;
}

std::vector<ReviewItem> ReadFileReview()
{
    if (!CustomerFileExists())
        return {};
    dao::Database db = OpenCustomerFile(Purpose::Edit);
    dao::Recordset rs = db.OpenRecordset(kColumnsRead + QStringLiteral("ORDER BY received, id"));
    std::vector<ReviewItem> items;
    for (; !rs.Eof(); rs.MoveNext()) {
        ReviewItem item;
        item.id = rs.Fields(u"id").Int64Value();
        item.received = QDateTime::fromString(rs.Fields(u"received").Value(), Qt::ISODate).toUTC();
        item.mailKey = rs.Fields(u"mail_key").Value();
        item.source = int(rs.Fields(u"source").Int64Value());
        item.messageId = rs.Fields(u"message_id").Value();
        item.subject = rs.Fields(u"subject").Value();
        item.orderNumber = rs.Fields(u"order_number").Value();
        item.mail = rs.Fields(u"mail").Value();
        static const char16_t *const kFields[] = {u"name", u"postal_code", u"prefecture", u"address", u"telephone"};
        for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
            item.customer[i] = rs.Fields(kFields[i]).Value();
        item.reading = rs.Fields(u"reading").Value();
        item.readingFamily = rs.Fields(u"reading_family").Value();
        item.readingGiven = rs.Fields(u"reading_given").Value();
        item.doubts = DoubtsFromJson(rs.Fields(u"doubts").Value());
        items.push_back(std::move(item));
    }
    rs.Close();
    return items;
}

int FileReviewCount()
{
    if (!CustomerFileExists())
        return 0;
    dao::Database db = OpenCustomerFile(Purpose::Edit);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM review"));
    const int count = int(rs.Fields(u"n").Int64Value());
    rs.Close();
    return count;
}

bool DropFromFileReview(ReviewId id)
{
    dao::Database db = OpenCustomerFile(Purpose::Edit);
    dao::Transaction write = BeginCustomerWrite(db);
    dao::Recordset there =
        db.OpenRecordset(QStringLiteral("SELECT 1 FROM review WHERE id = CAST(?1 AS INTEGER)"), {QString::number(id)});
    const bool known = !there.Eof();
    there.Close();
    if (known)
        db.Execute(QStringLiteral("DELETE FROM review WHERE id = CAST(?1 AS INTEGER)"), {QString::number(id)});
    write.Commit();
    return known;
}

}  // namespace store
