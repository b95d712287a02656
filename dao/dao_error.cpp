#include "dao/dao_internal.h"

#include <string_view>

namespace dao {

Error::Error(int code, const std::string &message) : std::runtime_error(message), code_(code) {}

bool Error::IsBusy() const noexcept
{
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool Error::IsFull() const noexcept
{
    return (code_ & 0xFF) == SQLITE_FULL;
}

bool Error::IsNotADatabase() const noexcept
{
    return code_ == SQLITE_NOTADB;
}

bool Error::IsUnreadable() const noexcept
{
    if ((code_ & 0xFF) == SQLITE_CORRUPT)
        return true;
    if ((code_ & 0xFF) != SQLITE_ERROR)
        return false;
    // SQLite gives these as plain errors; its texts are fixed.
    const std::string_view message(what());
    for (std::string_view cause : {"no such collation sequence", "malformed database schema", "unsafe use of",
                                   "no such function", "unsupported file format"})
        if (message.starts_with(cause))
            return true;
    return false;
}

namespace detail {

void fail(const QString &message)
{
    throw Error(Error::kLayerError, message.toStdString());
}

void check(sqlite3 *db, int rc, const QString &subject)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!subject.isEmpty())
        message += " (" + subject.toStdString() + ")";
    throw Error(rc, message);
}

}  // namespace detail
}  // namespace dao
