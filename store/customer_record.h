#pragma once

#include <QString>

#include <array>
#include <cstddef>

// One customer: the five texts in the order the windows and the table use
// (0 applicant name, 1 postal code, 2 prefecture, 3 address, 4 telephone).
struct CustomerRecord {
    static constexpr std::size_t kFieldCount = 5;
    enum Index : std::size_t { Name = 0, PostalCode = 1, Prefecture = 2, Address = 3, Telephone = 4 };

    std::array<QString, kFieldCount> fields;

    QString &operator[](std::size_t i) { return fields.at(i); }
    const QString &operator[](std::size_t i) const { return fields.at(i); }
    bool operator==(const CustomerRecord &) const = default;
};
