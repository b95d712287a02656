#include "store/trouble.h"

#include "dao/dao.h"

namespace store {

Trouble Diagnose(const std::exception &e) noexcept
{
    if (const auto *failure = dynamic_cast<const Failure *>(&e))
        return failure->trouble();
    const auto *error = dynamic_cast<const dao::Error *>(&e);
    if (!error)
        return Trouble::Unknown;
    if (error->IsBusy())
        return Trouble::Busy;
    if (error->IsNotADatabase())
        return Trouble::NotACustomerList;
    if (error->IsUnreadable())
        return Trouble::Unreadable;
    switch (error->code()) {
    case dao::Error::kNoSuchFile:
        return Trouble::Missing;
    case dao::Error::kValueTooLong:
        return Trouble::ValueTooLong;
    default:
        return Trouble::Unknown;
    }
}

}  // namespace store
