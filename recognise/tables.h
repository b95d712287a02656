#pragma once

// The recogniser's tables as recognise/tables.txt gives them, compiled in at
// build time, and what their rows mean.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recognise {

// What a value is of the customer (or of the order) that a label names.
enum class Role : std::uint8_t {
    Name,
    LastName,
    FirstName,
    Reading,  // the name in kana: フリガナ, お名前(カナ)
    FamilyReading,
    GivenReading,
    PostalCode,
    Prefecture,
    Address,
    City,
    Street,
    Building,
    Telephone,
    Mobile,  // taken only when no other telephone is given
    OrderNumber,
    Count
};
inline constexpr std::size_t kRoleCount = std::size_t(Role::Count);

// The part of a mail a person's lines stand in.
enum class Section : std::uint8_t { None, Orderer, Delivery };

struct FieldLabel {
    std::u16string_view label;
    Role role;
};

struct PartLabel {
    std::u16string_view label;
    Section section;
};

struct NumberPlan {
    std::u16string_view prefix;
    int length;
    std::array<int, 3> groups;
};

#include "recognise/tables.inc"

}  // namespace recognise
