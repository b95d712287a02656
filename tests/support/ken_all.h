#pragma once

// KEN_ALL.CSV as Japan Post writes it: invented rows (one municipality per
// prefecture, and in Tokyo the notes and splits Japan Post's file has), the
// whole country's as the installed table knows them, and CP932.

#include "postal/table.h"
#include "postal/update.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

namespace support {

inline const char16_t *const kPrefectures[] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県",   u"秋田県", u"山形県",   u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",   u"石川県", u"福井県", u"山梨県", u"長野県",
    u"岐阜県", u"静岡県", u"愛知県", u"三重県",   u"滋賀県", u"京都府",   u"大阪府", u"兵庫県", u"奈良県", u"和歌山県",
    u"鳥取県", u"島根県", u"岡山県", u"広島県",   u"山口県", u"徳島県",   u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県",   u"宮崎県", u"鹿児島県", u"沖縄県"};

inline QString KenAllRow(int jis, const QString &code, const QString &prefecture, const QString &municipality,
                         const QString &town, bool multiTown = false)
{
    return QStringLiteral("%1,\"%2\",\"%3\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"%4\",\"%5\",\"%6\",0,0,0,%7,0,0\r\n")
        .arg(jis, 5, 10, QLatin1Char('0'))
        .arg(code.left(5), code, prefecture, municipality, town)
        .arg(multiTown ? 1 : 0);
}

inline QString InventedKenAll(int prefectures = 47)
{
    QString csv;
    for (int i = 0; i < prefectures; ++i) {
        const QString pref = QString::fromUtf16(kPrefectures[i]);
        csv += KenAllRow((i + 1) * 1000 + 201, QStringLiteral("%1").arg(100 + i, 7, 10, QLatin1Char('0')), pref,
                         QStringLiteral("試験市"), QStringLiteral("以下に掲載がない場合"));
    }
    const QString tokyo = QStringLiteral("東京都");
    csv += KenAllRow(13901, QStringLiteral("0000001"), tokyo, QStringLiteral("架空区"),
                     QStringLiteral("西新町（次のビルを除く）"));
    csv += KenAllRow(13901, QStringLiteral("0006001"), tokyo, QStringLiteral("架空区"),
                     QStringLiteral("西新町試験タワー（１階）"));
    csv += KenAllRow(13901, QStringLiteral("0006090"), tokyo, QStringLiteral("架空区"),
                     QStringLiteral("西新町試験タワー（地階・階層不明）"));
    csv += KenAllRow(13901, QStringLiteral("0000002"), tokyo, QStringLiteral("架空区"),
                     QStringLiteral("大通（１～１９丁目）"));
    // A long town split over two rows while its bracket is open.
    csv += KenAllRow(13901, QStringLiteral("0000003"), tokyo, QStringLiteral("架空区"),
                     QStringLiteral("長町（第１地割、"));
    csv += KenAllRow(13901, QStringLiteral("0000003"), tokyo, QStringLiteral("架空区"), QStringLiteral("第２地割）"));
    // One code, two towns.
    csv += KenAllRow(13901, QStringLiteral("0000004"), tokyo, QStringLiteral("架空区"), QStringLiteral("東町"), true);
    csv += KenAllRow(13901, QStringLiteral("0000004"), tokyo, QStringLiteral("架空区"), QStringLiteral("南町"), true);
    return csv;
}

// The installed table's areas as KEN_ALL rows, code by code; edit, when
// given, may change a row's prefecture or leave the row out (false).
inline QString InstalledAreas(const std::function<bool(const QString &code, QString &prefecture)> &edit = {})
{
    std::unique_ptr<postal::Table> installed;
    for (const QString &path : postal::InstalledTablePaths())
        if ((installed = postal::Table::Open(path)))
            break;
    EXPECT_NE(installed, nullptr) << "no installed postal table";
    QString csv;
    if (!installed)
        return csv;
    installed->ForEachCode([&](const QString &code, const std::vector<postal::Place> &places) {
        for (const postal::Place &p : places) {
            if (!p.office.isEmpty())
                continue;
            QString prefecture = p.prefecture;
            if (edit && !edit(code, prefecture))
                continue;
            int number = 1;
            for (; number <= 47 && prefecture != QString::fromUtf16(kPrefectures[number - 1]); ++number) {
            }
            const QString town = p.town.isEmpty()   ? p.note
                                 : p.note.isEmpty() ? p.town
                                                    : p.town + u'（' + p.note + u'）';
            csv += KenAllRow(number * 1000 + 100, code, prefecture, p.municipality, town);
        }
    });
    return csv;
}

// The whole country as Japan Post's file has it: the invented rows first (so
// that their line numbers stay), then the installed table's areas but for
// 100-0001, which the tests look for as gone.
inline const QString &NationalKenAll()
{
    static const QString csv = InventedKenAll() + InstalledAreas([](const QString &code, QString &) {
                                   return code != QLatin1String("1000001");
                               });
    return csv;
}

inline QByteArray Cp932(const QString &text)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("ibm-943_P15A-2003", &err);
    QByteArray out(text.size() * 2 + 16, '\0');
    const int n = ucnv_fromUChars(cnv, out.data(), int(out.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                  int(text.size()), &err);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(err));
    out.truncate(n);
    return out;
}

}  // namespace support
