#pragma once

// The door the windows use to the customer list, wherever it lives (this
// folder's meibo.mdb or a server, as the settings say): one opened list per
// action, closed when the handle goes.

#include "store/customer_db.h"
#include "store/customer_edit.h"
#include "store/customer_record.h"

#include <QString>
#include <QStringList>

#include <cstddef>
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
                         const std::function<QString(const CustomerView &)> &format,
                         std::vector<RowId> *ids = nullptr);
    std::optional<CustomerRecord> ReadCustomer(RowId id);
    std::vector<CustomerRecord> ReadCustomers(const std::vector<RowId> &ids);
    Correction CorrectCustomer(RowId id, const CustomerRecord &before, const CustomerRecord &after);
    long RemoveCustomers(const std::vector<RowId> &ids,
                         const std::function<bool(std::size_t, const CustomerRecord &)> &asShown);
    void Close();

private:
    std::unique_ptr<ListSession> session_;
};

// The customer list the settings name, opened for purpose. Throws
// store::Failure or dao::Error (store::Diagnose tells why).
CustomerList OpenCustomerList(Purpose purpose);

}  // namespace store
