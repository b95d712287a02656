// The engine of meibo.mdb in the current directory: SQLite through the data
// layer, opened and closed again by every action.

#include "store/backup.h"
#include "store/customer_db.h"
#include "store/customer_edit.h"
#include "store/engine.h"
#include "store/order_db.h"
#include "store/review_file.h"

#include "dao/dao.h"

namespace store {
namespace {

// One opened connection and the calls made on it. Most methods hand db_ to the free function that
// does the work; several of those have the method's own name and need the store:: prefix, without
// which the call would find the member itself.
class FolderSession final : public ListSession {
public:
    // The file is opened here, so a failure to open throws out of Folder::Open and no session
    // comes into being.
    explicit FolderSession(Purpose purpose) : db_(OpenCustomerFile(purpose)) {}

    std::vector<std::uint32_t> ReadRows(ListFilter filter, const QString &text, const TakeCustomer &take) override
    {
        return ReadCustomerRows(db_, filter, text, take);
    }
    // Goes through the recordset one row at a time, without gathering the customers first. The
    // views point at the current row's text, so visit must copy what it wants to keep.
    void Visit(const std::function<void(const CustomerView &)> &visit) override
    {
        dao::Recordset rs = db_.OpenRecordset(ListQuery(ListFilter::All) + QStringLiteral("ORDER BY rowid"));
        // The fields are looked up by name once, before the loop, not again for every row. Their
        // order is that of kColumns, which must therefore match the order of CustomerView's
        // fields.
        std::vector<dao::Recordset::FieldRef> fields;
        for (const Column &column : kColumns)
            fields.push_back(rs.Fields(column.name));
        CustomerView customer;
        for (; !rs.Eof(); rs.MoveNext()) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                customer.fields[i] = fields[i].Utf8();
            visit(customer);
        }
        rs.Close();
    }
    std::optional<CustomerRecord> ReadCustomer(RowId id) override { return store::ReadCustomer(db_, id); }
    std::vector<CustomerRecord> ReadCustomers(const std::vector<RowId> &ids) override
    {
        return store::ReadCustomers(db_, ids);
    }
    Correction Correct(RowId id, const CustomerRecord &before, const CustomerRecord &after) override
    {
        return CorrectCustomer(db_, id, before, after);
    }
    long Remove(const std::vector<RowId> &ids,
                const std::function<bool(std::size_t, const CustomerRecord &)> &asShown) override
    {
        return RemoveCustomers(db_, ids, asShown);
    }
    std::vector<std::uint32_t> ReadOrderRows(const OrderFilter &filter, const TakeOrderCustomer &take) override
    {
        return store::ReadOrderRows(db_, filter, take);
    }
    std::vector<Order> ReadOrders(const OrderFilter &filter, const std::vector<RowId> &customers) override
    {
        return store::ReadOrders(db_, filter, customers);
    }
    std::vector<Order> CustomerOrders(RowId customer) override { return store::CustomerOrders(db_, customer); }
    std::vector<OrderId> MarkShipped(const std::vector<OrderId> &ids, QDate date) override
    {
        return store::MarkShipped(db_, ids, date);
    }
    std::vector<OrderId> MarkOpen(const std::vector<OrderId> &ids, QDate on) override
    {
        return store::MarkOpen(db_, ids, on);
    }
    bool RecordOrder(RowId customer, const OrderNote &note) override
    {
        return store::RecordOrder(db_, customer, note);
    }
    void Close() override { db_.Close(); }

private:
    dao::Database db_;
};

// Holds no state of its own: each call goes to the functions for this folder's file, and each Open
// makes a separate session with its own connection.
class Folder final : public Engine {
public:
    std::vector<Registration> Register(std::span<const CustomerRecord> customers,
                                       std::span<const std::optional<OrderNote>> orders, bool batch) override
    {
        // The whole span goes over in one call, since a batch is one transaction. Otherwise each
        // customer is registered by its own call, and the outcome of one does not stop the next.
        if (batch)
            return RegisterBatchInFolder(customers, orders);
        std::vector<Registration> outcomes;
        outcomes.reserve(customers.size());
        // orders is either empty or as long as customers, as it is read at the same index. With
        // three customers and no orders, each call gets nullopt; with three entries, customer 2
        // gets orders[2]. The outcomes keep the order of the customers.
        for (std::size_t i = 0; i < customers.size(); ++i)
            outcomes.push_back(RegisterInFolder(customers[i], orders.empty() ? std::nullopt : orders[i]));
        return outcomes;
    }
    std::unique_ptr<ListSession> Open(Purpose purpose) override { return std::make_unique<FolderSession>(purpose); }
    std::vector<bool> KeepForReview(std::span<const ReviewItem> items) override { return KeepInFile(items); }
    std::vector<ReviewItem> ReadReview() override { return ReadFileReview(); }
    int ReviewCount() override { return FileReviewCount(); }
    bool DropFromReview(ReviewId id) override { return DropFromFileReview(id); }
    void BackUp(const QString &target) override { BackUpCustomerFile(target); }
    QString Restore(const QString &backup) override { return RestoreCustomerFile(backup); }
};

}  // namespace

Engine &FolderEngine()
{
    // Made at the first call and kept until the process ends, so the reference may be held; C++
    // makes this first call safe from several threads.
    static Folder folder;
    return folder;
}

}  // namespace store
