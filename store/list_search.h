#pragma once

// The one search of the list as the user types: every field of every line
// the list has read, without going back to the store.
//
// A customer is found when the text, folded as the name filter folds it
// (case and width, blanks, variant kanji: 髙橋 for 高橋), is in the name, or
// in the prefecture and address (dashes of every kind alike: 1−2 for 1-2);
// and, for a text of digits (hyphens, blanks, brackets or 〒 between them
// allowed), when those digits are among the digits of the postal code or of
// the telephone: 1500001 and 150-0001 find 〒150-0001, 0312345678,
// 03-1234-5678 and the last four digits 5678 find 03-1234-5678.

#include "store/list_lines.h"

#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace store {

class CustomerSearch {
public:
    // Searches the lines of order (indexes into lines, the list's order).
    // lines must outlive the search, unchanged.
    CustomerSearch(const ListLines &lines, std::vector<std::uint32_t> order);
    ~CustomerSearch();
    CustomerSearch(const CustomerSearch &) = delete;
    CustomerSearch &operator=(const CustomerSearch &) = delete;

    // The lines of the order that text finds, in the order's order; all of
    // them for a text with nothing to look for (empty, blanks alone). Each
    // value is folded as it is looked at and nothing is kept: most values
    // are their own folded form, told so without folding. A text that only
    // adds to the last one searches among what that one found. Throws
    // dao::Error when ICU cannot fold.
    std::vector<std::uint32_t> Find(QStringView text);

    const std::vector<std::uint32_t> &Order() const { return order_; }

    // What a text is looked for as: the name's and the place's folded form,
    // and its digits when it is a number (else empty).
    struct Needles {
        std::string name;
        std::string place;
        std::string digits;
        bool operator==(const Needles &) const = default;
    };
    static Needles NeedlesOf(QStringView text);

    // The forms a stored value is searched in, made with buffers kept from
    // one value to the next: a name's, a place's (prefecture and address),
    // and the digits of a postal code or telephone. Each view is valid until
    // the next call of the same kind. Also the benchmark's floor folds with
    // these, so that both fold alike.
    class Folder {
    public:
        std::string_view Name(std::string_view utf8);
        std::string_view Place(std::string_view utf8);
        std::string_view Digits(std::string_view utf8);
        // fold() alone, for what the search reads the digits of.
        std::string_view Folded(std::string_view utf8);

    private:
        std::string folded_, name_, loose_, place_, digits_;
    };

private:
    bool Holds(std::uint32_t line, const Needles &needles);

    const ListLines &lines_;
    std::vector<std::uint32_t> order_;
    Folder folder_;
    // The last search, for the next one that only adds to it.
    Needles lastNeedles_;
    std::vector<std::uint32_t> lastFound_;
    bool hasLast_ = false;
};

}  // namespace store
