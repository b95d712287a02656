#pragma once

// The seam behind the store's door: what an engine that holds the customer
// list does. This folder's meibo.mdb is one engine (SQLite, in store/); a
// PostgreSQL server is another (pgstore/), installed by the program. The
// windows never see this header: they use customer_list.h and
// registration.h, which pick the engine the settings name.

#include "store/backup.h"
#include "store/customer_record.h"
#include "store/list_types.h"
#include "store/orders.h"
#include "store/registration.h"
#include "store/review.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace store {

// One opened customer list, for one action. Every call throws
// store::Failure or dao::Error on failure, with nothing changed.
class ListSession {
public:
    virtual ~ListSession() = default;
    // The customers of filter, each handed to take once in the order read,
    // with its row id; gives the list's order (ListOrder): the Japanese order
    // of the name, equal names in registration order.
    virtual std::vector<std::uint32_t> ReadRows(ListFilter filter, const QString &text, const TakeCustomer &take) = 0;
    // Every customer, in registration order, each view valid during its call.
    virtual void Visit(const std::function<void(const CustomerView &)> &visit) = 0;
    virtual std::optional<CustomerRecord> ReadCustomer(RowId id) = 0;
    virtual std::vector<CustomerRecord> ReadCustomers(const std::vector<RowId> &ids) = 0;
    virtual Correction Correct(RowId id, const CustomerRecord &before, const CustomerRecord &after) = 0;
    virtual long Remove(const std::vector<RowId> &ids,
                        const std::function<bool(std::size_t, const CustomerRecord &)> &asShown) = 0;

    // Orders (orders.h). The customers with orders of filter, each handed to
    // take once with what it has in the filter; gives the list's order, as
    // ReadRows does.
    virtual std::vector<std::uint32_t> ReadOrderRows(const OrderFilter &filter, const TakeOrderCustomer &take) = 0;
    // The orders of filter, of these customers (every customer when empty),
    // oldest first.
    virtual std::vector<Order> ReadOrders(const OrderFilter &filter, const std::vector<RowId> &customers) = 0;
    // Every order of one customer, newest first.
    virtual std::vector<Order> CustomerOrders(RowId customer) = 0;
    // Marks the open ones of ids shipped on date; gives those it marked, so
    // that two desktops marking the same orders mark each once.
    virtual std::vector<OrderId> MarkShipped(const std::vector<OrderId> &ids, QDate date) = 0;
    // Opens again those of ids that are shipped (on `on`, when valid); gives those it opened.
    virtual std::vector<OrderId> MarkOpen(const std::vector<OrderId> &ids, QDate on) = 0;
    // Records the order of note for a stored customer; false when its mail
    // key is recorded already or the customer is gone.
    virtual bool RecordOrder(RowId customer, const OrderNote &note) = 0;

    virtual void Close() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Each customer stored unless one with its name, address and telephone
    // is; a batch in one transaction. Never throws: a failure is an outcome.
    // With orders (empty, or one note or nothing per customer) each order is
    // recorded in its customer's transaction.
    virtual std::vector<Registration> Register(std::span<const CustomerRecord> customers,
                                               std::span<const std::optional<OrderNote>> orders, bool batch) = 0;
    virtual std::unique_ptr<ListSession> Open(Purpose purpose) = 0;
    // 確認が必要な注文 (review.h): each throws, nothing changed. The items
    // kept in one transaction, each unless its mail key is kept already;
    // whether each was kept now.
    virtual std::vector<bool> KeepForReview(std::span<const ReviewItem> items) = 0;
    virtual std::vector<ReviewItem> ReadReview() = 0;  // the oldest first
    virtual int ReviewCount() = 0;
    virtual bool DropFromReview(ReviewId id) = 0;  // false: gone already
    // A customer file like meibo.mdb at target, whole or not at all.
    virtual void BackUp(const QString &target) = 0;
    // The list replaced by the customer file backup; gives the name the old
    // list is kept under.
    virtual QString Restore(const QString &backup) = 0;
};

// Makes the engine of a server list from its connection string. The program
// installs one (pgstore::Install); a build without it refuses server lists.
using ServerEngineFactory = std::function<std::unique_ptr<Engine>(const QString &connection)>;
void InstallServerEngine(ServerEngineFactory factory);

// Takes each customer of a list read elsewhere, in order.
using CustomerSink = std::function<void(const CustomerRecord &)>;
// A customer file like meibo.mdb at target holding what read hands to its
// sink, placed as a backup of meibo.mdb is placed: whole or not at all.
// Throws what read throws, dao::Error or store::Failure; target is then as it was.
void BackUpCustomers(const QString &target, const std::function<void(const CustomerSink &)> &read);
// Asks the server of a connection string whether it takes connections,
// without logging in; the program installs one with the server engine.
// Called on any thread.
using ServerProbe = std::function<bool(const QString &connection)>;
void InstallServerProbe(ServerProbe probe);

// The engine of this folder's meibo.mdb, and what it does (registration.cpp, backup.cpp).
Engine &FolderEngine();
Registration RegisterInFolder(const CustomerRecord &customer, const std::optional<OrderNote> &order = std::nullopt);
std::vector<Registration> RegisterBatchInFolder(std::span<const CustomerRecord> batch,
                                                std::span<const std::optional<OrderNote>> orders = {});
void BackUpCustomerFile(const QString &target);
QString RestoreCustomerFile(const QString &backup);
// What a backup holds (backup.h), read as RestoreCustomerFile reads it. Throws what it throws.
BackupContents DescribeBackupFile(const QString &backup);
// The engine the settings name now (ListConnection); throws store::Failure
// when it cannot be made.
Engine &CurrentEngine();
// The engine of a server list by its connection string, kept for the
// process while that string stays the one asked for.
Engine &ServerEngine(const QString &connection);

}  // namespace store
