#include "recognise/person_names.h"

#include "recognise/characters.h"
#include "recognise/values.h"

namespace recognise {

QStringView NameIn(QStringView value)
{
    QStringView s = Trim(value);
    // "伊藤 光 <hikaru@example.jp>" as mail headers write a person
    if (!s.isEmpty() && s.back() == u'>') {
        if (const qsizetype lt = s.indexOf(u'<'); lt > 0 && s.sliced(lt).contains(u'@'))
            s = Trim(s.first(lt));
    }
    // "山田 太郎 様（ヤマダ タロウ）" and the other orders of the two.
    for (int round = 0; round < 2; ++round) {
        for (char16_t honorific : {u'様', u'殿'}) {
            if (!s.isEmpty() && s.back() == honorific)
                s = Trim(s.chopped(1));
        }
        if (s.isEmpty())
            break;
        const char16_t close = Narrow(s.back().unicode());
        const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : close == u'】' ? u'【' : 0;
        if (!open)
            continue;
        for (qsizetype i = s.size() - 2; i >= 0; --i) {
            if (Narrow(s[i].unicode()) == open) {
                if (IsKanaOnly(s.sliced(i + 1, s.size() - i - 2)) && i > 0)
                    s = Trim(s.first(i));
                break;
            }
        }
    }
    return s;
}

bool NameLike(QStringView s)
{
    return s.size() <= 30 && !HasDigit(s) && !LooksLikeMailOrWeb(s) && LeadingPrefecture(s).isEmpty() &&
           !LooksLikeMunicipality(s) && !IsCountry(s) && !IsKanaOnly(s) && !s.contains(u',') && !s.contains(u'：') &&
           !s.contains(u':');
}

QString GreetingName(QStringView line)
{
    QStringView s = Trim(line);
    for (QStringView lead : {u"Hi ", u"Hello, ", u"Hello ", u"Dear ", u"親愛なる "}) {
        if (!s.isEmpty() && s[0] == lead[0] && s.startsWith(lead)) {
            s = Trim(s.sliced(lead.size()));
            while (!s.isEmpty() && (s.back() == u',' || s.back() == u'、' || s.back() == u'!'))
                s.chop(1);
            break;
        }
    }
    if (s.size() > 24 || HasDigit(s) || LooksLikeMailOrWeb(s))
        return {};
    return WithoutBlanks(NameIn(s));
}

}  // namespace recognise
