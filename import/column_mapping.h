#pragma once

// Which column of a customer list goes into which of the five values,
// guessed from the header words and changeable in the preview.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace importing {

enum class Role {
    Ignore,
    Name,        // the whole name
    FamilyName,  // 姓, joined before the given name with one blank
    GivenName,   // 名
    PostalCode,
    Prefecture,
    Address,  // every address column, joined in the file's order with one blank
    Telephone,
};

// Every role, in the order the preview offers them, and its label there.
const std::vector<Role> &AllRoles();
QString RoleLabel(Role role);

// The role a header word names ("お名前", "〒", "住所2", "TEL" …), or Ignore.
// Width, case, blanks and marks such as ※ or (必須) do not count.
Role GuessRole(QStringView header);

// One role per column: each header's guess, where a whole-name column wins
// over 姓/名 columns, and only the first postal code, prefecture and
// telephone column is used.
std::vector<Role> GuessMapping(const QStringList &header);

// Applies the same rule after the user chose role for column: another column
// that held a role only one column may hold loses it.
void AssignRole(std::vector<Role> &mapping, qsizetype column, Role role);

}  // namespace importing
