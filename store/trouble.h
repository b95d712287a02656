#pragma once

// Why an action on the customer file failed, as far as it can be told, so
// that the windows can say what happened instead of one message for all.

#include <QString>

#include <stdexcept>
#include <string>

namespace store {

enum class Trouble {
    Unknown,           // nothing more is known
    Missing,           // there is no meibo.mdb
    NotACustomerList,  // meibo.mdb is no database, or holds no customer table
    Busy,              // another program held the file past the wait
    ValueTooLong,      // a value is longer than its column
    CannotCreate,      // no meibo.mdb can be made in this directory
    Unreadable,        // a database that cannot be worked on here: damaged, or needing a collation or function
    NeedsRecovery,     // a backup with an unfinished write beside it (its -journal or -wal), which only recovery ends
    OldAccessFile,     // meibo.mdb is an Access file of the old program
    NewerVersion,      // a customer list of a newer Velmiro, whose schema this one does not know
    DiskFull,          // the disk, or the user's share of it, has no room left
    CannotUpgrade,     // an older list that could not be brought to this version's schema (left as it was)
    // A list on a server:
    ServerUnreachable,  // no answer to the connection within its timeout, or refused
    ServerSilent,       // connected, but the server stopped answering
    WrongPassword,      // the server refused the user or the password (or none was given)
    NoPermission,       // the role may not connect, read or write there
    NotAServerList,     // the database is missing, or holds other tables and no customer list
    ConnectionLost,     // the connection broke during the action
    ServerBusy,         // another desktop held the rows past the wait
    UnstorableText,     // a value the server cannot hold (U+0000)
    BadConnection,      // the connection string or service is not one libpq reads
    UnreadableSetting,  // the settings' connection cannot be read as one text (a comma outside quotes)
    ServerDeadlock,     // another desktop's transaction and ours waited for each other, also when tried again
    ServerTimeout,      // the server did not finish a statement within its deadline
    ReplyTooLarge,      // the server's reply held more rows or bytes than a customer list can
    ServerError,        // the server refused a statement for a reason of its own
};

// A failure whose trouble the store has found itself.
class Failure : public std::runtime_error {
public:
    Failure(Trouble trouble, const std::string &message) : std::runtime_error(message), trouble_(trouble) {}
    Trouble trouble() const noexcept { return trouble_; }

private:
    Trouble trouble_;
};

// The trouble behind an exception from the store or the data layer.
Trouble Diagnose(const std::exception &e) noexcept;

// What the user was doing when the trouble came.
enum class Action {
    Register,  // storing a pasted or dropped mail's customer
    Import,    // writing an imported list into meibo.mdb
    BackUp,    // copying meibo.mdb into a backup
    Restore,   // putting a chosen backup in place of meibo.mdb
    List,      // opening the customer list (its result line)
};

// The line that tells the user why action failed, under the action's own
// message; empty when nothing more can be said. One table for every window.
QString TroubleText(Action action, Trouble trouble);
// TroubleText's line for the troubles of a list on a server; empty for every
// other trouble, so that a window can name only those where it names no cause.
QString ServerTroubleText(Trouble trouble);

// True when the trouble means there is no customer file to work on at all,
// as opposed to one that cannot be used for now.
inline bool NoCustomerFile(Trouble trouble)
{
    return trouble == Trouble::Missing || trouble == Trouble::NotACustomerList || trouble == Trouble::OldAccessFile;
}

}  // namespace store
