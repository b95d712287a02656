#include "import/column_mapping.h"

#include <QHash>

#include <array>
#include <utility>

namespace importing {

namespace {

struct HeaderWord {
    QStringView word;  // as Normalised() gives it: half-width, lower case, no blanks
    Role role;
};

// The header words customer lists use: spreadsheets kept by hand, shop
// systems' and carriers' address book exports.
constexpr HeaderWord kHeaderWords[] = {
    {u"申込者名", Role::Name},
    {u"氏名", Role::Name},
    {u"名前", Role::Name},
    {u"お名前", Role::Name},
    {u"おなまえ", Role::Name},
    {u"顧客名", Role::Name},
    {u"お客様名", Role::Name},
    {u"会員名", Role::Name},
    {u"注文者名", Role::Name},
    {u"注文者氏名", Role::Name},
    {u"購入者名", Role::Name},
    {u"購入者氏名", Role::Name},
    {u"宛名", Role::Name},
    {u"お届け先名", Role::Name},
    {u"お届け先氏名", Role::Name},
    {u"お届け先名称", Role::Name},
    {u"お届け先名称1", Role::Name},
    {u"name", Role::Name},
    {u"fullname", Role::Name},
    {u"姓", Role::FamilyName},
    {u"氏", Role::FamilyName},
    {u"名字", Role::FamilyName},
    {u"苗字", Role::FamilyName},
    {u"お名前(姓)", Role::FamilyName},
    {u"氏名(姓)", Role::FamilyName},
    {u"lastname", Role::FamilyName},
    {u"familyname", Role::FamilyName},
    {u"名", Role::GivenName},
    {u"お名前(名)", Role::GivenName},
    {u"氏名(名)", Role::GivenName},
    {u"firstname", Role::GivenName},
    {u"givenname", Role::GivenName},
    {u"〒", Role::PostalCode},
    {u"郵便番号", Role::PostalCode},
    {u"郵便", Role::PostalCode},
    {u"〒番号", Role::PostalCode},
    {u"お届け先郵便番号", Role::PostalCode},
    {u"zip", Role::PostalCode},
    {u"zipcode", Role::PostalCode},
    {u"postalcode", Role::PostalCode},
    {u"postcode", Role::PostalCode},
    {u"都道府県", Role::Prefecture},
    {u"都道府県名", Role::Prefecture},
    {u"県", Role::Prefecture},
    {u"県名", Role::Prefecture},
    {u"prefecture", Role::Prefecture},
    {u"pref", Role::Prefecture},
    {u"住所", Role::Address},
    {u"ご住所", Role::Address},
    {u"住所1", Role::Address},
    {u"住所2", Role::Address},
    {u"住所3", Role::Address},
    {u"住所4", Role::Address},
    {u"所在地", Role::Address},
    {u"お届け先住所", Role::Address},
    {u"お届け先住所1", Role::Address},
    {u"お届け先住所2", Role::Address},
    {u"お届け先住所3", Role::Address},
    {u"市区町村", Role::Address},
    {u"市区郡町村", Role::Address},
    {u"市町村", Role::Address},
    {u"町名", Role::Address},
    {u"町域", Role::Address},
    {u"番地", Role::Address},
    {u"丁目番地", Role::Address},
    {u"町名番地", Role::Address},
    {u"建物", Role::Address},
    {u"建物名", Role::Address},
    {u"ビル名", Role::Address},
    {u"マンション名", Role::Address},
    {u"マンション・ビル名", Role::Address},
    {u"アパートマンション名", Role::Address},
    {u"建物名・部屋番号", Role::Address},
    {u"address", Role::Address},
    {u"address1", Role::Address},
    {u"address2", Role::Address},
    {u"address3", Role::Address},
    {u"電話", Role::Telephone},
    {u"電話番号", Role::Telephone},
    {u"お届け先電話番号", Role::Telephone},
    {u"連絡先", Role::Telephone},
    {u"連絡先電話番号", Role::Telephone},
    {u"tel", Role::Telephone},
    {u"tel.", Role::Telephone},
    {u"telephone", Role::Telephone},
    {u"phone", Role::Telephone},
    {u"携帯", Role::Telephone},
    {u"携帯電話", Role::Telephone},
    {u"携帯番号", Role::Telephone},
    {u"携帯電話番号", Role::Telephone},
    {u"電話番号1", Role::Telephone},
    {u"電話番号(自宅)", Role::Telephone},
};

// Marks a form or a template adds to a header word.
constexpr std::array<QStringView, 6> kHeaderMarks{u"(必須)", u"(任意)", u"※", u"*", u"■", u"・"};

QString Normalised(QStringView header)
{
    QString s = header.toString().normalized(QString::NormalizationForm_KC).toLower();
    s.remove(QChar(u' '));
    s.remove(QChar(u'\u3000'));
    s.remove(QChar(u'\t'));
    s.remove(QChar(u'\uFEFF'));
    for (QStringView mark : kHeaderMarks)
        if (mark != u"・" || s.startsWith(mark))  // ・ only as a lead, it also joins words
            s.remove(mark.toString());
    s.replace(u'［', u'(').replace(u'[', u'(').replace(u'］', u')').replace(u']', u')');
    while (s.endsWith(u':'))
        s.chop(1);
    return s;
}

const QHash<QString, Role> &WordTable()
{
    static const QHash<QString, Role> table = [] {
        QHash<QString, Role> words;
        for (const HeaderWord &word : kHeaderWords)
            words.insert(Normalised(word.word), word.role);
        return words;
    }();
    return table;
}

bool SingleColumnRole(Role role)
{
    return role == Role::Name || role == Role::FamilyName || role == Role::GivenName || role == Role::PostalCode ||
           role == Role::Prefecture || role == Role::Telephone;
}

}  // namespace

const std::vector<Role> &AllRoles()
{
    static const std::vector<Role> roles{Role::Ignore,     Role::Name,       Role::FamilyName, Role::GivenName,
                                         Role::PostalCode, Role::Prefecture, Role::Address,    Role::Telephone};
    return roles;
}

QString RoleLabel(Role role)
{
    switch (role) {
    case Role::Ignore:
        return QStringLiteral("（使わない）");
    case Role::Name:
        return QStringLiteral("申込者名");
    case Role::FamilyName:
        return QStringLiteral("申込者名（姓）");
    case Role::GivenName:
        return QStringLiteral("申込者名（名）");
    case Role::PostalCode:
        return QStringLiteral("郵便番号");
    case Role::Prefecture:
        return QStringLiteral("都道府県");
    case Role::Address:
        return QStringLiteral("住所");
    case Role::Telephone:
        return QStringLiteral("電話番号");
    }
    return QString();
}

Role GuessRole(QStringView header)
{
    return WordTable().value(Normalised(header), Role::Ignore);
}

std::vector<Role> GuessMapping(const QStringList &header)
{
    std::vector<Role> mapping;
    mapping.reserve(std::size_t(header.size()));
    for (const QString &word : header)
        mapping.push_back(GuessRole(word));
    // The first column of a role wins; a whole name wins over its parts.
    bool wholeName = false;
    for (Role role : mapping)
        wholeName = wholeName || role == Role::Name;
    std::vector<bool> seen(AllRoles().size(), false);
    for (Role &role : mapping) {
        if (wholeName && (role == Role::FamilyName || role == Role::GivenName))
            role = Role::Ignore;
        if (!SingleColumnRole(role))
            continue;
        if (seen[std::size_t(role)])
            role = Role::Ignore;
        else
            seen[std::size_t(role)] = true;
    }
    return mapping;
}

void AssignRole(std::vector<Role> &mapping, qsizetype column, Role role)
{
    if (column < 0 || std::size_t(column) >= mapping.size())
        return;
    mapping[std::size_t(column)] = role;
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        if (i == std::size_t(column))
            continue;
        Role &other = mapping[i];
        const bool clash = (SingleColumnRole(role) && other == role) ||
                           (role == Role::Name && (other == Role::FamilyName || other == Role::GivenName)) ||
                           ((role == Role::FamilyName || role == Role::GivenName) && other == Role::Name);
        if (clash)
            other = Role::Ignore;
    }
}

}  // namespace importing
