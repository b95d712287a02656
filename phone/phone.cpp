#include "phone/phone.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>

namespace phone {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr int kJapan = 81;

bool IsDash(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'‐':
    case u'‑':
    case u'–':
    case u'—':
    case u'―':
    case u'−':
    case u'ー':
    case u'－':
    case u'ｰ':
        return true;
    default:
        return false;
    }
}

// The number in half-width: digits, '-' for any dash, a leading '+'; other
// separators (blanks, brackets, dots) noted. False for anything else.
bool Normalise(QStringView number, std::string &out, bool &onlyHyphens)
{
    onlyHyphens = true;
    bool anyHyphen = false;
    const QStringView trimmed = number.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        QChar c = trimmed[i];
        if (c >= u'０' && c <= u'９')
            c = QChar(u'0' + (c.unicode() - u'０'));
        if (c >= u'0' && c <= u'9') {
            out.push_back(char(c.unicode()));
        } else if (IsDash(c)) {
            if (out.empty() || out.back() == '-')
                return false;
            out.push_back('-');
            anyHyphen = true;
        } else if ((c == u'+' || c == u'＋') && out.empty()) {
            out.push_back('+');
            onlyHyphens = false;
        } else if (c.isSpace() || c == u'(' || c == u')' || c == u'（' || c == u'）' || c == u'.') {
            out.push_back(' ');
            onlyHyphens = false;
        } else {
            return false;
        }
    }
    if (!out.empty() && out.back() == '-')
        return false;
    onlyHyphens = onlyHyphens && anyHyphen;
    return !out.empty();
}

}  // namespace

std::optional<QString> FormatJapanese(QStringView number)
{
    std::string text;
    bool onlyHyphens = false;
    if (!Normalise(number, text, onlyHyphens))
        return std::nullopt;
    // Written at home, a Japanese number starts with the trunk prefix 0;
    // without it the digits are no number anyone dials.
    if (text.front() != '+' && text.find_first_not_of(' ') != std::string::npos &&
        text[text.find_first_not_of(' ')] != '0')
        return std::nullopt;
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util.Parse(text, "JP", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    if (parsed.country_code() != kJapan || !util.IsValidNumberForRegion(parsed, "JP"))
        return std::nullopt;
    // A national number hyphenated by its writer keeps the writer's grouping.
    if (onlyHyphens && text.front() == '0')
        return QString::fromStdString(text);
    std::string formatted;
    util.Format(parsed, PhoneNumberUtil::NATIONAL, &formatted);
    return QString::fromStdString(formatted);
}

}  // namespace phone
