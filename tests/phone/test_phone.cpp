// Japanese numbers grouped as libphonenumber's metadata has them, for every
// length of area code, and what is no Japanese number.

#include "phone/phone.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    const char *what;
    const char16_t *number;
    const char *expected;  // nullptr: not a valid Japanese number
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class FormatJapanese : public ::testing::TestWithParam<Case> {};

TEST_P(FormatJapanese, GroupsOrRefuses)
{
    const Case &c = GetParam();
    const std::optional<QString> formatted = phone::FormatJapanese(QStringView(c.number));
    if (!c.expected) {
        EXPECT_FALSE(formatted) << c.what << ": " << formatted->toStdString();
        return;
    }
    ASSERT_TRUE(formatted) << c.what;
    EXPECT_EQ(formatted->toStdString(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatJapanese,
    ::testing::Values(
        Case{"one-digit area code (Tokyo)", u"0312345678", "03-1234-5678"},
        Case{"one-digit area code (Osaka)", u"0661234567", "06-6123-4567"},
        Case{"two-digit area code (Kyoto)", u"0752223333", "075-222-3333"},
        Case{"three-digit area code", u"0467123456", "0467-12-3456"},
        Case{"four-digit area code (Izu Oshima)", u"0499221234", "04992-2-1234"},
        Case{"mobile", u"09012345678", "090-1234-5678"}, Case{"mobile 070", u"07012345678", "070-1234-5678"},
        Case{"IP phone", u"05012345678", "050-1234-5678"}, Case{"free dial 0120", u"0120123456", "0120-123-456"},
        Case{"free dial 0800", u"08001234567", "0800-123-4567"}, Case{"navi dial 0570", u"0570123456", "0570-123-456"},
        Case{"full-width digits and dashes", u"０３－１２３４－５６７８", "03-1234-5678"},
        Case{"hyphens as written are kept", u"0467-12-3456", "0467-12-3456"},
        Case{"the writer's own grouping is kept", u"046-712-3456", "046-712-3456"},
        Case{"brackets around the area code", u"(03)1234-5678", "03-1234-5678"},
        Case{"brackets after it", u"03(1234)5678", "03-1234-5678"},
        Case{"international form", u"+81 3-1234-5678", "03-1234-5678"},
        Case{"international mobile", u"+81-90-1234-5678", "090-1234-5678"},
        Case{"blanks around", u"  0312345678 ", "03-1234-5678"}, Case{"a digit short", u"03-1234-567", nullptr},
        Case{"a digit too many", u"031234567890", nullptr}, Case{"no leading zero", u"312345678", nullptr},
        Case{"an American number", u"+1 650 253 0000", nullptr}, Case{"a postal code", u"100-0001", nullptr},
        Case{"letters", u"03-ABCD-5678", nullptr}, Case{"a double hyphen", u"03--1234-5678", nullptr},
        Case{"empty", u"", nullptr}));

}  // namespace
