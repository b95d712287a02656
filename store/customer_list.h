#pragma once

// The door the windows use to the customer list, wherever it lives (this
// folder's meibo.mdb or a server, as the settings say): one opened list per
// action, closed when the handle goes.

#include "store/customer_record.h"
#include "store/list_types.h"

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

    // As ReadCustomerList: the lines of filter's customers, made by format,
    // in the Japanese order of the name; ids receives each line's row id.
    QStringList ReadList(ListFilter filter, const QString &text,
                         const std::function<QString(const CustomerView &)> &format, std::vector<RowId> *ids = nullptr);
    // The customers of filter, each handed to take once as it is read; gives
    // the list's order, as ListSession::ReadRows. For a caller that keeps
    // less of each customer than a text.
    std::vector<std::uint32_t> ReadRows(ListFilter filter, const QString &text, const TakeCustomer &take);
    // Every customer, in registration order; each view is valid during its call.
    void Visit(const std::function<void(const CustomerView &)> &visit);
    std::optional<CustomerRecord> ReadCustomer(RowId id);
    std::vector<CustomerRecord> ReadCustomers(const std::vector<RowId> &ids);
    Correction CorrectCustomer(RowId id, const CustomerRecord &before, const CustomerRecord &after);
    long RemoveCustomers(const std::vector<RowId> &ids,
                         const std::function<bool(std::size_t, const CustomerRecord &)> &asShown);
    void Close();

private:
    std::unique_ptr<ListSession> session_;
};

// What moving this folder's list to a server came to.
struct Moved {
    std::size_t read = 0;           // customers in meibo.mdb
    std::size_t stored = 0;         // new on the server
    std::size_t alreadyStored = 0;  // the server had them (name, address and telephone)
    std::size_t refused = 0;        // values the server's columns cannot hold
};

// Copies the customers of meibo.mdb here into the server the settings name,
// in one transaction, the duplicate rule applied; meibo.mdb is only read.
// Throws store::Failure or dao::Error, the server then as it was.
Moved MoveFolderListToServer();

// Reaches the server list of connection, making its tables in an empty
// database; throws store::Failure when it cannot.
void CheckServerList(const QString &connection);

// The customer list the settings name, opened for purpose. Throws
// store::Failure or dao::Error (store::Diagnose tells why).
CustomerList OpenCustomerList(Purpose purpose);

}  // namespace store
