#pragma once

// What the parts of a mail give: for each person a candidate value of each
// field, with how it was found, gathered line by line.

#include "recognise/labels.h"
#include "recognise/line_reader.h"
#include "recognise/order_recogniser.h"
#include "recognise/tables.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <array>
#include <cstdint>
#include <vector>

namespace recognise {

// How sure a value is: an exact label beats a label known by its words,
// which beats a line known by its content.
enum Rank : std::uint8_t { kByContent = 1, kByWords = 2, kExact = 3 };

inline bool IsAddressRole(Role r)
{
    return r == Role::Address || r == Role::City || r == Role::Street || r == Role::Building;
}

// Values are views of the pasted text, or of a joined text the reader keeps.
struct Candidate {
    std::array<QStringView, kRoleCount> values;
    std::array<std::uint8_t, kRoleCount> ranks{};
    // A second value of a name or telephone, found as surely as the first and
    // not the same: the mail names two people, or two numbers, where one was
    // looked for. By RivalSlot; the other roles have none.
    std::array<QStringView, 4> rivals;
    // Values of unknown labels that may be the street line of the address
    // ("ご自宅：千代田区千代田1-1"), in the mail's order; one is taken only
    // when no label names the street, and only when it begins with the
    // prefecture or with the postal code's municipality.
    std::array<QStringView, 2> unlabelled;
    bool any = false;
    bool fromBlock = false;
    QStringView heading;

    // Names and telephones are what a second, different value puts in doubt: their rivals' place, else -1.
    static constexpr int RivalSlot(Role r)
    {
        return r == Role::Name ? 0 : r == Role::LastName ? 1 : r == Role::FirstName ? 2 : r == Role::Telephone ? 3 : -1;
    }
    QStringView Rival(Role r) const { return RivalSlot(r) < 0 ? QStringView() : rivals[std::size_t(RivalSlot(r))]; }

    bool Has(Role r) const { return !values[std::size_t(r)].isEmpty(); }
    QStringView Value(Role r) const { return values[std::size_t(r)]; }
    bool HasName() const { return Has(Role::Name) || Has(Role::LastName) || Has(Role::FirstName); }
    bool HasAddress() const
    {
        return Has(Role::Address) || Has(Role::City) || Has(Role::Street) || Has(Role::Building);
    }
    // The first fitting value of each kind counts, unless a surer one comes;
    // a different one as sure as it is kept as its rival.
    void Set(Role r, QStringView value, std::uint8_t rank, const ReadingContext &context);
    void Fill(const Candidate &other, const ReadingContext &context, bool rivalsToo = false);
    void AddUnlabelled(QStringView value);
};

// The candidates of one mail, line by line.
class CandidateReader {
public:
    explicit CandidateReader(const ReadingContext &context) : context_(context) {}
    void Line(QStringView raw);

    struct Chosen {
        Candidate customer;   // the person to store, with what other parts add
        Candidate described;  // the part the customer was read from, for the user's sentence
        bool any = false;     // false: nobody at all
        bool greeted = false;  // the mail's greeting names the customer
        // Another person the mail names as plainly, when nothing tells which
        // of the two ordered (their blocks under no heading, no greeting).
        QStringView otherPerson;
        QStringView orderNumber;  // as the mail writes it
    };
    // After the last line: the orderer, or the person the mail is about.
    Chosen Finish();

private:
    static bool ContinuesAddress(QStringView t);
    // What may follow an address's first line under its label: more of it in
    // Western order, a street line, a building or room line.
    static bool ContinuesAddressLines(QStringView t);
    static bool SamePerson(const Candidate &a, const Candidate &b);
    Candidate &Target(Section s);
    void StartPart(Section section, QStringView heading);
    void EndPart();
    void EndValue();
    void EndContinuation();
    void EndBlock();
    void Set(Section s, Role r, QStringView value, std::uint8_t rank);
    bool Greets(const Candidate &c) const;

    const ReadingContext &context_;
    Candidate orderer_, delivery_;
    // Values joined from several lines, viewed by the candidates: a view
    // stays valid while the vector grows, for a moved QString keeps its text.
    std::vector<QString> texts_;
    Candidate loose_;                     // labelled lines under no heading
    Candidate part_;                      // the same, since the last rule or heading
    Candidate nameless_;                  // the first such part that names nobody, to say what is missing
    std::vector<Candidate> blocks_;       // unlabelled address blocks under no heading, in order
    QVarLengthArray<QStringView, 32> partLines_;  // its lines that are no field
    bool ordererSeen_ = false;
    Section section_ = Section::None;
    LineInfo::Kind lastKind_ = LineInfo::Blank;
    QVarLengthArray<QStringView, 16> block_;
    bool collecting_ = false;
    bool continuing_ = false;
    Role collectRole_ = Role::Name;
    Section collectSection_ = Section::None;
    std::uint8_t collectRank_ = kExact;
    QVarLengthArray<QStringView, 8> collected_;
    QVarLengthArray<QStringView, 8> continued_;
    bool blankInValue_ = false;  // a blank line ended the address being read; a building line may follow it
    QStringView continuedBuilding_;
    QStringView orderNumber_;
    QString greeting_;
    int lines_ = 0;
    bool headingByWords_ = false;
    bool blankSeen_ = false;
    bool otherValue_ = false;
    bool otherUnnamed_ = false;  // the label read past is an unknown one, its value not yet seen
    bool loosePhone_ = false;
    int parts_ = 0;
    int loosePhonePart_ = -1;
    QStringView loosePhoneValue_;  // a telephone in the order's details, outside any address
};

}  // namespace recognise
