#pragma once

// What a door of the store came to: the value asked for, or the trouble that
// stopped it. The windows and the use cases read this; no exception of the
// store or of the data layer passes its doors.

#include "store/trouble.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace store {

template <typename T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(Trouble trouble) : state_(trouble) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    // Unknown when it went well.
    Trouble trouble() const { return ok() ? Trouble::Unknown : std::get<Trouble>(state_); }

    // The value; only when ok().
    T &operator*() { return std::get<T>(state_); }
    const T &operator*() const { return std::get<T>(state_); }
    T *operator->() { return &std::get<T>(state_); }
    const T *operator->() const { return &std::get<T>(state_); }

    // It went well and gave value; it failed for trouble.
    friend bool operator==(const Outcome &outcome, const T &value) { return outcome.ok() && *outcome == value; }
    friend bool operator==(const Outcome &outcome, Trouble trouble)
    {
        return !outcome.ok() && outcome.trouble() == trouble;
    }

private:
    std::variant<T, Trouble> state_;
};

// What a door that gives nothing back came to.
template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Trouble trouble) : trouble_(trouble) {}

    bool ok() const { return !trouble_; }
    explicit operator bool() const { return ok(); }
    Trouble trouble() const { return trouble_.value_or(Trouble::Unknown); }

    friend bool operator==(const Outcome &outcome, Trouble trouble)
    {
        return !outcome.ok() && outcome.trouble() == trouble;
    }

private:
    std::optional<Trouble> trouble_;
};
using Done = Outcome<void>;

// The outcome of work that may throw the store's or the data layer's
// exceptions: its value, or the trouble behind what it threw.
template <typename F>
auto Attempt(F &&work) -> Outcome<decltype(work())>
{
    using T = decltype(work());
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (const std::exception &e) {
        return Diagnose(e);
    }
}

}  // namespace store
