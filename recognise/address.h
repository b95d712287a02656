#pragma once

// An address put together from what a mail gives of it: labelled parts
// (prefecture, municipality, street, building), a street line known by its
// content, unlabelled blocks as the shop systems print a person, and
// Western order turned to Japanese order.

#include "recognise/candidates.h"
#include "recognise/order_recogniser.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

namespace recognise {

// An address written in Western order, by the commas of one line or over
// several lines ("一番町1-1", "980-0811 仙台市青葉区", "宮城県", "Japan"):
// the postal code, the prefecture and the country taken out, the
// municipality put in front of the street.
struct AddressParts {
    QString postalCode;
    QString prefecture;
    std::vector<QString> parts;   // in the mail's order
    qsizetype municipality = -1;  // the part that names it, when one does
};
void AddAddressPiece(QStringView piece, AddressParts &into);
QString AssembledAddress(const AddressParts &a);

// Whether an unknown label's value may be an address's street line: it
// begins with a prefecture, or with kana or kanji and names a municipality
// near its start (…市, …区, …町, …村, …郡).
bool MayBeStreetLine(QStringView value);

// A line that is plainly a building or a room of an address: a building
// word ("グリーンハイツ201", "桜荘", "3階"), a room or floor number ("201",
// "3F", "#301"), or a katakana name with its room number; never a remark
// (〜あり, 〜の詳細), a number to call, a label or a sentence.
bool BuildingLine(QStringView line);
// A line that may go on an address under its label: it begins with a
// prefecture or a municipality, or has a block number, and reads as no
// remark or number to call.
bool StreetLine(QStringView line);

// Whether ReadBlock can find an address in lines at all: only a postal code
// (digits) or a prefecture (…都, 北海道, …府, …県) makes one.
bool MayHoldAddress(std::span<const QStringView> lines);

// Unlabelled lines as the shop systems print an address: postal code,
// address lines in Japanese or Western order, name before or after them,
// telephone; one such block may hold several people one after the other.
// hasName: the part names its person already, so no line is taken for it.
std::vector<Candidate> ReadBlock(std::span<const QStringView> lines, std::vector<QString> &texts, bool hasName,
                                 const ReadingContext &context);

// The customer's five values from a candidate: names joined, the address
// from its parts, the postal code and prefecture found in it when no label
// gave them.
struct Completed {
    std::optional<CustomerRecord> record;
    QString missing;  // when no record: what is missing, one sentence
    NameReading reading;
    QString reorderedFrom;     // the name as the mail wrote it, when it was put family name first
    bool familyKnown = false;  // the names dictionary knows its family name
};
Completed Complete(const Candidate &c, const ReadingContext &context);

}  // namespace recognise
