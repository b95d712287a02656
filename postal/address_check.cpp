// Whether a record's prefecture and address agree with its postal code. Only
// the prefecture and the municipality are compared: town names are written in
// too many ways (Kyoto's streets before the town, 大字, 丁目 as digits) for a
// mismatch there to mean a wrong address.

#include "postal/address_rule.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace postal {

namespace {

constexpr std::array<std::u16string_view, 47> kPrefectures{
    u"北海道", u"青森県", u"岩手県", u"宮城県",   u"秋田県", u"山形県",   u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",   u"石川県", u"福井県", u"山梨県", u"長野県",
    u"岐阜県", u"静岡県", u"愛知県", u"三重県",   u"滋賀県", u"京都府",   u"大阪府", u"兵庫県", u"奈良県", u"和歌山県",
    u"鳥取県", u"島根県", u"岡山県", u"広島県",   u"山口県", u"徳島県",   u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県",   u"宮崎県", u"鹿児島県", u"沖縄県"};

// Blanks go, and the small and large ケ of place names (袖ケ浦, 霞ヶ関) count as one.
// A view of text itself when nothing changes (most names), else of buffer:
// every recognised paste is checked.
QStringView Fold(QStringView text, QString &buffer)
{
    // No blank lies above U+3000, where most of an address does: those skip Qt's table.
    const auto isSpace = [](QChar c) { return c.unicode() <= 0x3000 && c.isSpace(); };
    const auto folds = [&](QChar c) { return isSpace(c) || c == u'ヶ' || c == u'ヵ' || c == u'ｹ'; };
    qsizetype i = 0;
    while (i < text.size() && !folds(text[i]))
        ++i;
    if (i == text.size())
        return text;
    // Written in place: the folded text is never longer.
    buffer.resize(text.size());
    QChar *const out = buffer.data();
    std::copy(text.begin(), text.begin() + i, out);
    qsizetype n = i;
    for (QChar c : text.sliced(i)) {
        if (isSpace(c))
            continue;
        if (c == u'ヶ' || c == u'ヵ' || c == u'ｹ')
            c = u'ケ';
        out[n++] = c;
    }
    return QStringView(out, n);
}

QStringView LeadingPrefecture(QStringView address)
{
    for (std::u16string_view p : kPrefectures) {
        const QStringView name(p.data(), qsizetype(p.size()));
        if (!address.isEmpty() && address[0] == name[0] && address.startsWith(name))
            return name;
    }
    return {};
}

}  // namespace

bool IsPrefecture(QStringView name)
{
    return std::find(kPrefectures.begin(), kPrefectures.end(),
                     std::u16string_view(name.utf16(), std::size_t(name.size()))) != kPrefectures.end();
}

namespace {

// 東京 for 東京都 and 神奈川 for 神奈川県 are the same prefecture; 北海道 has no short form.
bool SamePrefecture(QStringView given, QStringView place)
{
    if (given == place)
        return true;
    return place.size() > 2 && place != u"北海道" && given == place.chopped(1);
}

bool MunicipalityAgrees(QStringView address, QStringView municipality)
{
    if (address.startsWith(municipality))
        return true;
    // Towns and villages of a county (余市郡仁木町) are often written without it.
    const qsizetype county = municipality.indexOf(u'郡');
    if (county > 0 && (municipality.endsWith(u'町') || municipality.endsWith(u'村'))) {
        const QStringView town = municipality.mid(county + 1);
        if (!town.isEmpty() && address.startsWith(town))
            return true;
    }
    // A designated city's ward (京都市中京区) may stand without the city, and
    // the city without the ward.
    if (municipality.endsWith(u'区')) {
        const qsizetype city = municipality.indexOf(u'市');
        if (city > 0 && city + 1 < municipality.size() - 1) {
            const QStringView ward = municipality.mid(city + 1);
            const QStringView cityName = municipality.left(city + 1);
            if (address.startsWith(ward))
                return true;
            if (address.startsWith(cityName)) {
                // …unless another ward follows the city.
                const QStringView rest = address.mid(cityName.size());
                const qsizetype otherWard = rest.left(5).indexOf(u'区');
                if (otherWard < 0)
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

Match CheckPlaces(std::span<const PlaceNames> places, QStringView prefecture, QStringView address,
                  std::size_t *agreeing)
{
    if (agreeing)
        *agreeing = places.size();
    if (places.empty())
        return Match::UnknownCode;
    QString prefBuffer, addrBuffer, placePrefBuffer, municipalityBuffer;
    const QStringView pref = Fold(prefecture, prefBuffer);
    QStringView addr = Fold(address, addrBuffer);
    const QStringView addrPref = LeadingPrefecture(addr);
    addr = addr.sliced(addrPref.size());

    bool prefectureAgrees = false;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const QStringView placePref = Fold(places[i].prefecture, placePrefBuffer);
        if (!pref.isEmpty() && !SamePrefecture(pref, placePref))
            continue;
        if (!addrPref.isEmpty() && addrPref != placePref)
            continue;
        prefectureAgrees = true;
        if (addr.isEmpty() || MunicipalityAgrees(addr, Fold(places[i].municipality, municipalityBuffer))) {
            if (agreeing)
                *agreeing = i;
            return Match::Agrees;
        }
    }
    return prefectureAgrees ? Match::OtherMunicipality : Match::OtherPrefecture;
}

int PrefectureNumber(QStringView name)
{
    QString buffer;
    const QStringView folded = Fold(name, buffer);
    for (std::size_t i = 0; i < kPrefectures.size(); ++i) {
        if (folded == QStringView(kPrefectures[i]))
            return int(i) + 1;
    }
    return 0;
}

Match CheckAddress(const std::vector<Place> &places, QStringView prefecture, QStringView address,
                   const Place **agreeing)
{
    QVarLengthArray<PlaceNames, 16> names;
    for (const Place &p : places)
        names.push_back({p.prefecture, p.municipality});
    std::size_t at = 0;
    const Match match = CheckPlaces(names, prefecture, address, &at);
    if (agreeing)
        *agreeing = at < places.size() ? &places[at] : nullptr;
    return match;
}

}  // namespace postal
