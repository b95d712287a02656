#pragma once

// Japan Post's postal codes: which prefecture, municipality and town a code
// stands for, and whether an address agrees with its code. The table is
// compiled at build time and loaded on the first call; a newer table the user
// brought in (UpdateFromFile) wins over the installed one.

#include <QString>
#include <QStringView>

#include <vector>

namespace postal {

struct Place {
    QString prefecture;    // 京都府
    QString municipality;  // 京都市中京区, 余市郡仁木町
    QString town;          // 一之船入町; empty when the code covers the municipality as a whole
    QString note;  // what the data says beyond the town: 以下に掲載がない場合, １～１９丁目, a building's floor
    QString street;  // a business's own code: the block and number after the town (３丁目２３－１)
    QString office;  // a business's own code: the business's name
};

// The seven ASCII digits of a postal code written as 1234567, 123-4567, with
// full-width digits, other dashes, blanks or a leading 〒; empty when it is no
// postal code.
QString NormaliseCode(QStringView postalCode);

// Every place Japan Post lists for a postal code, in the data's order; empty
// when the code is unknown or no table could be loaded. Loads the table on
// first use.
std::vector<Place> Lookup(QStringView postalCode);

// Where a record's prefecture + address stand against its postal code.
enum class Match { Agrees, UnknownCode, OtherPrefecture, OtherMunicipality };

// The prefecture's number in the country's order (JIS X 0401: 北海道 1 …
// 沖縄県 47), blanks aside; 0 for a text that names none.
int PrefectureNumber(QStringView name);

// The prefecture may be empty (then the front of the address is taken, when
// it names one). The address agrees when it begins with the municipality of
// one of the code's places, after blanks and the prefecture; a county (郡) or
// a designated city's name before the ward may be left out. An empty address
// is checked by its prefecture only.
// agreeingPrefecture, when given, is set to the prefecture of the place the
// address agrees with (empty when none does). Read in the table in place:
// no place is made.
Match CheckAddress(QStringView postalCode, QStringView prefecture, QStringView address,
                   QString *agreeingPrefecture = nullptr);
// The same for the places Lookup gave for one code, when the caller has them
// already (an empty list is an unknown code); agreeing, when given, is set to
// the place the address agrees with, or to nullptr.
Match CheckAddress(const std::vector<Place> &places, QStringView prefecture, QStringView address,
                   const Place **agreeing = nullptr);

// The date of the table in use, as 2026-11-28; empty when none could be loaded.
QString DataDate();

}  // namespace postal
