#pragma once

// The door the windows use to the customer list, wherever it lives (this
// folder's meibo.mdb or a server, as the settings say): one opened list per
// action, closed when the handle goes. Every call gives an outcome, what it
// came to or the trouble that stopped it; none throws.

#include "store/customer_record.h"
#include "store/list_types.h"
#include "store/outcome.h"
#include "store/orders.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace store {

class ListSession;

class CustomerList {
public:
    CustomerList();
    explicit CustomerList(std::unique_ptr<ListSession> session);
    CustomerList(CustomerList &&) noexcept;
    CustomerList &operator=(CustomerList &&) noexcept;
    ~CustomerList();

    // The lines of filter's customers, made by format, in the Japanese order
    // of the name; ids receives each line's row id.
    Outcome<QStringList> ReadList(ListFilter filter, const QString &text,
                                  const std::function<QString(const CustomerView &)> &format,
                                  std::vector<RowId> *ids = nullptr);
    // The customers of filter, each handed to take once as it is read; gives
    // the list's order (ListOrder). For a caller that keeps less of each
    // customer than a text. take may see customers of a read that then fails.
    Outcome<std::vector<std::uint32_t>> ReadRows(ListFilter filter, const QString &text, const TakeCustomer &take);
    // Every customer, in registration order; each view is valid during its call.
    Done Visit(const std::function<void(const CustomerView &)> &visit);
    // The customer at id; nothing when that row is gone.
    Outcome<std::optional<CustomerRecord>> ReadCustomer(RowId id);
    // The customers at these rows, in this order; rows that are gone are left out.
    Outcome<std::vector<CustomerRecord>> ReadCustomers(const std::vector<RowId> &ids);
    // Stores after in row id in one transaction, if the row still holds before
    // and, when name, address or telephone change, no other row holds the new three.
    Outcome<Correction> CorrectCustomer(RowId id, const CustomerRecord &before, const CustomerRecord &after);
    // Deletes in one transaction each row ids[i] whose stored customer passes
    // asShown(i, customer); gives how many were deleted (nothing on failure).
    Outcome<long> RemoveCustomers(const std::vector<RowId> &ids,
                                  const std::function<bool(std::size_t, const CustomerRecord &)> &asShown);

    // Orders (orders.h), as ListSession gives them: the customers with orders
    // of filter and what each has in it; the orders themselves; one
    // customer's history; marking shipped and open again (each gives the
    // orders it changed); an order recorded for a stored customer.
    Outcome<std::vector<std::uint32_t>> ReadOrderRows(const OrderFilter &filter, const TakeOrderCustomer &take);
    Outcome<std::vector<Order>> ReadOrders(const OrderFilter &filter, const std::vector<RowId> &customers = {});
    Outcome<std::vector<Order>> CustomerOrders(RowId customer);
    Outcome<std::vector<OrderId>> MarkShipped(const std::vector<OrderId> &ids, QDate date);
    Outcome<std::vector<OrderId>> MarkOpen(const std::vector<OrderId> &ids, QDate on = {});
    Outcome<bool> RecordOrder(RowId customer, const OrderNote &note);

    void Close() noexcept;

private:
    std::unique_ptr<ListSession> session_;
};

// The customer list the settings name, opened for purpose.
Outcome<CustomerList> OpenCustomerList(Purpose purpose);

// What moving this folder's list to a server came to.
struct Moved {
    std::size_t read = 0;           // customers in meibo.mdb
    std::size_t stored = 0;         // new on the server
    std::size_t alreadyStored = 0;  // the server had them (name, address and telephone)
    std::size_t refused = 0;        // values the server's columns cannot hold
};

// Copies the customers of meibo.mdb here into the server the settings name,
// in one transaction, the duplicate rule applied; meibo.mdb is only read. On
// failure the server is as it was.
Outcome<Moved> MoveFolderListToServer();

// Reaches the server list of connection, making its tables in an empty database.
Done CheckServerList(const QString &connection);

// This folder holds a meibo.mdb, whatever it is; and it is an Access file of
// the old program, whose customers can be moved into a new list.
bool FolderListExists();
// Its name, relative to this folder: meibo.mdb.
QString FolderListName();
bool FolderListIsOldAccessFile();
// That Access file renamed to meibo-access-YYYYMMDD-HHMMSS.mdb beside it,
// its bytes as they are, never replacing a file; gives the new name.
Outcome<QString> MoveOldAccessListAside();
// The moved file's name given back, when meibo.mdb is still free.
Done PutOldAccessListBack(const QString &keptName);
// A new, empty meibo.mdb in this folder, all or nothing.
Done MakeFolderList();

}  // namespace store
