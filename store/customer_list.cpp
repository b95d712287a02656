#include "store/customer_list.h"

#include "store/backup.h"
#include "store/customer_db.h"
#include "store/engine.h"
#include "store/old_format.h"
#include "store/location.h"
#include "store/registration.h"
#include "store/trouble.h"

namespace store {

CustomerList::CustomerList() = default;
CustomerList::CustomerList(std::unique_ptr<ListSession> session) : session_(std::move(session)) {}
CustomerList::CustomerList(CustomerList &&) noexcept = default;
CustomerList &CustomerList::operator=(CustomerList &&) noexcept = default;
CustomerList::~CustomerList() = default;

namespace {

ListSession &Opened(const std::unique_ptr<ListSession> &session)
{
    if (!session)
        throw Failure(Trouble::Unknown, "the customer list is not open");
    return *session;
}

ServerEngineFactory &Factory()
{
    static ServerEngineFactory factory;
    return factory;
}

}  // namespace

Outcome<QStringList> CustomerList::ReadList(ListFilter filter, const QString &text,
                                            const std::function<QString(const CustomerView &)> &format,
                                            std::vector<RowId> *ids)
{
    return Attempt([&] {
        ListSession &session = Opened(session_);
        return ListTexts([&](const TakeCustomer &take) { return session.ReadRows(filter, text, take); }, format,
                         ids);
    });
}

Outcome<std::vector<std::uint32_t>> CustomerList::ReadRows(ListFilter filter, const QString &text,
                                                          const TakeCustomer &take)
{
    return Attempt([&] { return Opened(session_).ReadRows(filter, text, take); });
}

Done CustomerList::Visit(const std::function<void(const CustomerView &)> &visit)
{
    return Attempt([&] { Opened(session_).Visit(visit); });
}

Outcome<std::optional<CustomerRecord>> CustomerList::ReadCustomer(RowId id)
{
    return Attempt([&] { return Opened(session_).ReadCustomer(id); });
}

Outcome<std::vector<CustomerRecord>> CustomerList::ReadCustomers(const std::vector<RowId> &ids)
{
    return Attempt([&] { return Opened(session_).ReadCustomers(ids); });
}

Outcome<Correction> CustomerList::CorrectCustomer(RowId id, const CustomerRecord &before,
                                                  const CustomerRecord &after)
{
    return Attempt([&] { return Opened(session_).Correct(id, before, after); });
}

Outcome<long> CustomerList::RemoveCustomers(const std::vector<RowId> &ids,
                                            const std::function<bool(std::size_t, const CustomerRecord &)> &asShown)
{
    return Attempt([&] { return Opened(session_).Remove(ids, asShown); });
}

Outcome<std::vector<std::uint32_t>> CustomerList::ReadOrderRows(const OrderFilter &filter, const TakeOrderCustomer &take)
{
    return Attempt([&] { return Opened(session_).ReadOrderRows(filter, take); });
}

Outcome<std::vector<Order>> CustomerList::ReadOrders(const OrderFilter &filter, const std::vector<RowId> &customers)
{
    return Attempt([&] { return Opened(session_).ReadOrders(filter, customers); });
}

Outcome<std::vector<Order>> CustomerList::CustomerOrders(RowId customer)
{
    return Attempt([&] { return Opened(session_).CustomerOrders(customer); });
}

Outcome<std::vector<OrderId>> CustomerList::MarkShipped(const std::vector<OrderId> &ids, QDate date)
{
    return Attempt([&] { return Opened(session_).MarkShipped(ids, date); });
}

Outcome<std::vector<OrderId>> CustomerList::MarkOpen(const std::vector<OrderId> &ids, QDate on)
{
    return Attempt([&] { return Opened(session_).MarkOpen(ids, on); });
}

Outcome<bool> CustomerList::RecordOrder(RowId customer, const OrderNote &note)
{
    return Attempt([&] { return Opened(session_).RecordOrder(customer, note); });
}

void CustomerList::Close() noexcept
{
    // What closing fails at was already done or undone: the action's result stands.
    try {
        if (session_)
            session_->Close();
    } catch (...) {
    }
    session_.reset();
}

Outcome<CustomerList> OpenCustomerList(Purpose purpose)
{
    return Attempt([&] { return CustomerList(CurrentEngine().Open(purpose)); });
}

bool FolderListExists()
{
    return CustomerFileExists();
}

QString FolderListName()
{
    return kFileName;
}

bool FolderListIsOldAccessFile()
{
    return CustomerFileIsAccess();
}

Outcome<QString> MoveOldAccessListAside()
{
    return Attempt([] { return store::MoveOldAccessFileAside(); });
}

Done PutOldAccessListBack(const QString &keptName)
{
    return Attempt([&] { store::PutOldAccessFileBack(keptName); });
}

Done MakeFolderList()
{
    return Attempt(CreateCustomerDatabase);
}

namespace {

Moved MoveToServer()
{
    Engine &server = CurrentEngine();
    if (&server == &FolderEngine())
        throw Failure(Trouble::Unknown, "the list lives in this folder already");
    std::vector<CustomerRecord> customers;
    {
        const std::unique_ptr<ListSession> folder = FolderEngine().Open(Purpose::List);
        folder->Visit([&customers](const CustomerView &customer) { customers.push_back(customer.ToRecord()); });
        folder->Close();
    }
    Moved moved;
    moved.read = customers.size();
    for (const Registration &outcome : server.Register(customers, {}, true)) {
        switch (outcome.result) {
        case Registration::Result::Stored:
            ++moved.stored;
            break;
        case Registration::Result::AlreadyStored:
            ++moved.alreadyStored;
            break;
        case Registration::Result::Held:  // a batch holds nothing
        case Registration::Result::Failed:
            // A value the columns refuse leaves that customer out; anything
            // else failed the one transaction, which stored nothing.
            if (outcome.reason != Trouble::ValueTooLong && outcome.reason != Trouble::UnstorableText)
                throw Failure(outcome.reason, "the customers could not be moved");
            ++moved.refused;
            break;
        }
    }
    return moved;
}

}  // namespace

Outcome<Moved> MoveFolderListToServer()
{
    return Attempt(MoveToServer);
}

Done CheckServerList(const QString &connection)
{
    return Attempt([&] { ServerEngine(connection).Open(Purpose::List)->Close(); });
}

void InstallServerEngine(ServerEngineFactory factory)
{
    Factory() = std::move(factory);
}

Engine &ServerEngine(const QString &connection)
{
    // One engine, and so one connection, for the process while the list
    // stays where it is; another string makes a new one.
    static std::unique_ptr<Engine> engine;
    static QString engineFor;
    if (!engine || engineFor != connection) {
        if (!Factory())
            throw Failure(Trouble::Unknown, "this build has no server engine");
        engine.reset();
        engine = Factory()(connection);
        engineFor = connection;
    }
    return *engine;
}

Engine &CurrentEngine()
{
    const ListSetting setting = ReadListSetting();
    if (!setting.readable)
        throw Failure(Trouble::UnreadableSetting, "the store/connection setting reads as a list");
    return setting.connection.isEmpty() ? FolderEngine() : ServerEngine(setting.connection);
}

Done BackUpCustomerList(const QString &target)
{
    return Attempt([&] { CurrentEngine().BackUp(target); });
}

Outcome<QString> RestoreCustomerList(const QString &backup)
{
    return Attempt([&] { return CurrentEngine().Restore(backup); });
}

Outcome<BackupContents> DescribeBackup(const QString &backup)
{
    return Attempt([&] { return DescribeBackupFile(backup); });
}

}  // namespace store
