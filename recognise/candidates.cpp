#include "recognise/candidates.h"

#include "recognise/address.h"
#include "recognise/characters.h"
#include "recognise/person_names.h"
#include "recognise/values.h"

#include <algorithm>

namespace recognise {

namespace {

bool SameValue(Role r, QStringView a, QStringView b)
{
    if (r == Role::Telephone)
        return SameDigits(a, b);
    const QStringView x = NameIn(a), y = NameIn(b);
    if (MayHaveSubLabels(x) || MayHaveSubLabels(y))
        return WithoutBlanks(PersonName(a)) == WithoutBlanks(PersonName(b));
    return SameButBlanks(x, y);
}

}  // namespace

void Candidate::Set(Role r, QStringView value, std::uint8_t rank, const ReadingContext &context)
{
    value = Trim(value);
    const std::size_t i = std::size_t(r);
    const int slot = RivalSlot(r);
    if (value.isEmpty() || (Has(r) && (ranks[i] > rank || (ranks[i] == rank && slot < 0))))
        return;
    if (!Fits(r, value, context))
        return;
    if (Has(r) && ranks[i] == rank) {
        QStringView &rival = rivals[std::size_t(slot)];
        if (rival.isEmpty() && !SameValue(r, values[i], value))
            rival = value;
        return;
    }
    values[i] = value;
    ranks[i] = rank;
    if (slot >= 0)
        rivals[std::size_t(slot)] = {};
    any = true;
}

void Candidate::Fill(const Candidate &other, const ReadingContext &context, bool rivalsToo)
{
    for (std::size_t r = 0; r < kRoleCount; ++r) {
        // What another part adds fills what this one lacks, its rival with it;
        // only parts of the same standing put this one's values in doubt.
        const bool lacking = !Has(Role(r)) || ranks[r] < other.ranks[r];
        if (!rivalsToo && !lacking)
            continue;
        Set(Role(r), other.values[r], other.ranks[r], context);
        if (const QStringView rival = other.Rival(Role(r)); !rival.isEmpty())
            Set(Role(r), rival, other.ranks[r], context);
    }
    for (QStringView u : other.unlabelled)
        AddUnlabelled(u);
}

void Candidate::AddUnlabelled(QStringView value)
{
    for (QStringView &u : unlabelled) {
        if (u.isEmpty()) {
            u = value;
            return;
        }
    }
}

namespace {

// A shop's signature line: its 〒, TEL or FAX, a web or mail address.
bool LooksLikeFooter(QStringView t)
{
    return t[0] == u'〒' || StartsWith(t, u"TEL") || StartsWith(t, u"FAX") || LooksLikeMailOrWeb(t);
}

constexpr int kValueLines = 4;  // lines a value under its label may run over

// A short line that may be a label: no number, no sentence, no address or mail.
bool LabelLike(QStringView t)
{
    const char16_t last = t.isEmpty() ? 0 : t.back().unicode();
    return !t.isEmpty() && t.size() <= 16 && !HasDigit(t) && !LooksLikeMailOrWeb(t) && last != u'。' &&
           last != u'.' && LeadingPrefecture(t).isEmpty();
}

}  // namespace

void CandidateReader::Set(Section s, Role r, QStringView value, std::uint8_t rank)
{
    // The order's number is the mail's, whoever's part it stands in.
    if (r == Role::OrderNumber) {
        if (orderNumber_.isEmpty() && Fits(r, value, context_))
            orderNumber_ = Trim(value);
        return;
    }
    Target(s).Set(r, value, rank, context_);
}

void CandidateReader::Line(QStringView raw)
{
    // A third of most mails is blank lines: while no value runs over lines,
    // such a line only ends the block above it.
    if (!collecting_ && !continuing_ && !otherValue_ && Trim(raw).isEmpty()) {
        ++lines_;
        if (!block_.empty())
            EndBlock();
        return;
    }
    // The kind of an unknown label matters only to a value running over
    // lines and to the lines under a heading.
    const LineInfo info = Analyse(raw, collecting_ || section_ != Section::None);
    if (collecting_) {
        // "◇◆ お名前 / ------ / 値": a rule between a label and its value;
        // "--- Name --- / (blank) / 値": a blank line.
        if ((info.kind == LineInfo::Rule || (info.kind == LineInfo::Blank && !blankSeen_)) && collected_.empty()) {
            blankSeen_ = info.kind == LineInfo::Blank;
            return;
        }
        if (info.kind == LineInfo::Plain) {
            // An address runs on over its street, building and room lines, also
            // after one blank line, and ends at a line that is none of them
            // (a remark, a condition); other values take their first line.
            const bool address = IsAddressRole(collectRole_);
            const bool more = collected_.size() < kValueLines;
            if (collected_.empty() || (!address && !blankInValue_)) {
                if (more)
                    collected_.push_back(info.text);
                lastKind_ = LineInfo::Plain;
                return;
            }
            if (address && more && (blankInValue_ ? BuildingLine(info.text) : ContinuesAddressLines(info.text))) {
                collected_.push_back(info.text);
                lastKind_ = LineInfo::Plain;
                if (blankInValue_)
                    EndValue();
                return;
            }
        } else if (info.kind == LineInfo::Blank && !blankInValue_ && IsAddressRole(collectRole_)) {
            blankInValue_ = true;
            EndBlock();
            return;
        }
        EndValue();
    }
    if (continuing_) {
        // "住所: 下連雀3-3-3" then "三鷹市, 東京都 181-0013" and "Japan" below it;
        // "住所：…1-1" then "グリーンハイツ201", also after one blank line.
        if (info.kind == LineInfo::Plain && continued_.size() < kValueLines) {
            if (!blankInValue_ && ContinuesAddress(info.text)) {
                continued_.push_back(info.text);
                return;
            }
            if (continuedBuilding_.isEmpty() && BuildingLine(info.text)) {
                continuedBuilding_ = info.text;
                EndContinuation();
                return;
            }
        } else if (info.kind == LineInfo::Blank && !blankInValue_) {
            blankInValue_ = true;
            EndBlock();
            return;
        }
        EndContinuation();
    }
    if (greeting_.isEmpty() && lines_ < 8 && info.kind == LineInfo::Plain)
        greeting_ = GreetingName(info.text);
    ++lines_;
    // The value of another field's label standing alone is read past, with the rule under the label.
    if (otherValue_) {
        // "■ご自宅" alone, its value below: the first line may be the street line.
        if (info.kind == LineInfo::Plain && otherUnnamed_) {
            otherUnnamed_ = false;
            if (MayBeStreetLine(info.text))
                Target(section_).AddUnlabelled(info.text);
        }
        if (info.kind == LineInfo::Plain || (info.kind == LineInfo::Rule && lastKind_ == LineInfo::OtherLabel)) {
            lastKind_ = info.kind == LineInfo::Rule ? LineInfo::OtherLabel : LineInfo::Plain;
            return;
        }
        if (info.kind != LineInfo::Blank || lastKind_ != LineInfo::OtherLabel)
            otherValue_ = false;
    }
    switch (info.kind) {
    case LineInfo::Blank:
        EndBlock();
        return;  // a blank line does not count as the line before a rule
    case LineInfo::Rule:
        // "---" inside an address block separates its lines only.
        if (!block_.empty() && info.text.size() <= 4)
            return;
        // "メールアドレス / ------ / 値": a rule under a line alone underlines a
        // label the tables do not know; its value below is read past.
        if (lastKind_ == LineInfo::Plain && block_.size() == 1 && LabelLike(block_.back())) {
            block_.clear();
            otherValue_ = true;
            otherUnnamed_ = false;
            lastKind_ = LineInfo::OtherLabel;
            return;
        }
        EndBlock();
        // A rule under a heading frames it; any other starts a part of its own.
        if (lastKind_ != LineInfo::Heading)
            StartPart(Section::None, {});
        break;
    case LineInfo::Heading:
        EndBlock();
        StartPart(info.section, info.label);
        headingByWords_ = info.fuzzy;
        if (!info.value.isEmpty()) {
            // "購入者：森田 彩", "[注文者] 松本 さくら 様": the part's person.
            if (NameLike(NameIn(info.value)))
                Set(section_, Role::Name, info.value, kByWords);
            else
                block_.push_back(info.value);
        }
        break;
    case LineInfo::Field: {
        EndBlock();
        const Section section = info.section != Section::None ? info.section : section_;
        const std::uint8_t rank = info.fuzzy ? kByWords : kExact;
        if (section == Section::None && !loosePhone_ && (info.role == Role::Telephone) && !info.value.isEmpty())
            loosePhone_ = true, loosePhoneValue_ = info.value, loosePhonePart_ = parts_;
        blankInValue_ = false;
        if (info.value.isEmpty()) {
            collecting_ = true;
            blankSeen_ = false;
            collectRole_ = info.role;
            collectSection_ = section;
            collectRank_ = rank;
            collected_.clear();
        } else if (IsAddressRole(info.role)) {
            continuing_ = true;
            continued_.clear();
            continued_.push_back(info.value);
            continuedBuilding_ = {};
            collectRole_ = info.role;
            collectSection_ = section;
            collectRank_ = rank;
        } else {
            Set(section, info.role, info.value, rank);
        }
        break;
    }
    case LineInfo::OtherLabel:
        otherValue_ = info.alone;
        otherUnnamed_ = info.alone && info.unnamed;
        if (info.unnamed && MayBeStreetLine(info.value))
            Target(section_).AddUnlabelled(info.value);
        // "T: 045-123-4567" in an address block.
        if (section_ != Section::None && info.label.size() <= 2 && !info.value.isEmpty())
            block_.push_back(info.text);
        [[fallthrough]];
    case LineInfo::Plain:
        if (section_ == Section::None) {
            partLines_.push_back(info.text);
        }
        if (info.kind == LineInfo::Plain)
            block_.push_back(info.text);
        // "注文番号 #1001", "[注文 #512]": the order's number in a line of text.
        if (orderNumber_.isEmpty())
            orderNumber_ = OrderNumberInLine(info.text);
        break;
    }
    lastKind_ = info.kind;
}

bool CandidateReader::Greets(const Candidate &c) const
{
    if (greeting_.isEmpty() || !c.Has(Role::Name))
        return false;
    const QStringView name = NameIn(c.Value(Role::Name));
    return MayHaveSubLabels(name) ? WithoutBlanks(WithoutSubLabels(name)) == greeting_ : SameButBlanks(name, greeting_);
}

CandidateReader::Chosen CandidateReader::Finish()
{
    EndValue();
    EndContinuation();
    EndBlock();
    EndPart();
    // The orderer wins; labelled lines under no heading fill what its part
    // lacks, and so does the delivery when it names the same person.
    Candidate first = orderer_;
    first.Fill(loose_, context_);
    const bool ordererNamed = first.HasName();
    if (ordererNamed && SamePerson(first, delivery_))
        first.Fill(delivery_, context_);
    Chosen chosen;
    chosen.orderNumber = orderNumber_;
    chosen.any = true;
    if (ordererNamed) {
        for (const Candidate &b : blocks_) {
            if (SamePerson(first, b))
                first.Fill(b, context_);
        }
        // A telephone in the order's details belongs to the orderer's address block.
        if (!first.Has(Role::Telephone) && orderer_.fromBlock && loosePhone_)
            first.Set(Role::Telephone, loosePhoneValue_, kByContent, context_);
        chosen.customer = first;
        chosen.described = orderer_.HasName() ? orderer_ : Candidate();
        chosen.greeted = Greets(first);
        return chosen;
    }
    // Unlabelled address blocks: the one of the person the mail greets, else
    // the first; with two people and no greeting which of them ordered is a guess.
    if (!blocks_.empty()) {
        const Candidate *picked = nullptr;
        for (const Candidate &b : blocks_) {
            if (Greets(b)) {
                picked = &b;
                chosen.greeted = true;
                break;
            }
        }
        if (!picked) {
            picked = &blocks_.front();
            for (const Candidate &b : blocks_) {
                if (!SamePerson(*picked, b)) {
                    chosen.otherPerson = b.Value(Role::Name);
                    break;
                }
            }
        }
        chosen.customer = *picked;
        if (!chosen.customer.Has(Role::Telephone) && loosePhone_)
            chosen.customer.Set(Role::Telephone, loosePhoneValue_, kByContent, context_);
        return chosen;
    }
    // A delivery address alone, when the mail names no other person.
    if (!ordererSeen_ && delivery_.HasName()) {
        chosen.customer = chosen.described = delivery_;
        chosen.greeted = Greets(delivery_);
        return chosen;
    }
    // Something of a customer but no name: say what is missing only when
    // an address or telephone was seen at all.
    for (const Candidate *c : {&first, &nameless_}) {
        if (c->HasAddress() && (c->Has(Role::Telephone) || c->Has(Role::PostalCode))) {
            chosen.customer = *c;
            return chosen;
        }
    }
    return {};
}

bool CandidateReader::ContinuesAddress(QStringView t)
{
    return IsCountry(t) || LeadingPostalCode(t) || t.contains(u", ") ||
           (t.size() <= 40 && !Trim(t.sliced(std::max<qsizetype>(0, t.lastIndexOf(u' ')))).isEmpty() &&
            LeadingPostalCode(t.sliced(std::max<qsizetype>(0, t.lastIndexOf(u' ') + 1))));
}

bool CandidateReader::ContinuesAddressLines(QStringView t)
{
    return ContinuesAddress(t) || BuildingLine(t) || StreetLine(t);
}

bool CandidateReader::SamePerson(const Candidate &a, const Candidate &b)
{
    // The names without blanks, compared where they stand: this runs for every part of the mail.
    const auto key = [](const Candidate &c) {
        const QStringView name = NameIn(c.Value(Role::Name));
        return !name.isEmpty() ? std::pair{name, QStringView()}
                               : std::pair{NameIn(c.Value(Role::LastName)), NameIn(c.Value(Role::FirstName))};
    };
    const auto [a1, a2] = key(a);
    const auto [b1, b2] = key(b);
    QStringView x[] = {a1, a2};
    QStringView y[] = {b1, b2};
    std::size_t xi = 0, yi = 0;
    qsizetype xp = 0, yp = 0;
    bool any = false;
    for (;;) {
        // The next unit that is no blank, of each.
        while (xi < 2 && (xp == x[xi].size() || IsBlank(x[xi][xp]))) {
            if (xp == x[xi].size())
                ++xi, xp = 0;
            else
                ++xp;
        }
        while (yi < 2 && (yp == y[yi].size() || IsBlank(y[yi][yp]))) {
            if (yp == y[yi].size())
                ++yi, yp = 0;
            else
                ++yp;
        }
        if (xi == 2 || yi == 2)
            return any && xi == 2 && yi == 2;
        if (x[xi][xp++] != y[yi][yp++])
            return false;
        any = true;
    }
}

Candidate &CandidateReader::Target(Section s)
{
    switch (s) {
    case Section::Orderer:
        return orderer_;
    case Section::Delivery:
        return delivery_;
    case Section::None:
        break;
    }
    return part_;
}

void CandidateReader::StartPart(Section section, QStringView heading)
{
    EndPart();
    headingByWords_ = false;
    section_ = section;
    if (section == Section::Orderer)
        ordererSeen_ = true;
    Candidate &target = Target(section);
    if (section != Section::None && target.heading.isEmpty())
        target.heading = heading;
}

// Lines under no heading between two rules are taken when they name a
// person, or add to one already named without looking like the shop's
// own signature (its 〒, TEL and web lines).
void CandidateReader::EndPart()
{
    // Looked at only when it matters: a paste may be one part of megabytes.
    const auto footer = [this] { return std::any_of(partLines_.begin(), partLines_.end(), LooksLikeFooter); };
    if (part_.any && (part_.HasName() || (loose_.HasName() && !footer())))
        loose_.Fill(part_, context_, true);
    else if (part_.any && !nameless_.any && !footer())
        nameless_ = part_;
    // The shop's signature: its 〒 line beside the TEL.
    if (loosePhone_ && loosePhonePart_ == parts_ &&
        std::any_of(partLines_.begin(), partLines_.end(), [](QStringView t) { return t[0] == u'〒'; }))
        loosePhone_ = false;
    ++parts_;
    partLines_.clear();
    if (part_.any || !part_.unlabelled[0].isEmpty())
        part_ = Candidate();
}

void CandidateReader::EndValue()
{
    if (!collecting_)
        return;
    collecting_ = false;
    blankInValue_ = false;
    if (collected_.empty())
        return;
    QString &value = texts_.emplace_back();
    for (std::size_t i = 0; i < (IsAddressRole(collectRole_) ? collected_.size() : 1); ++i)
        value = Joined({value, collected_[i]});
    Set(collectSection_, collectRole_, value, collectRank_);
}

void CandidateReader::EndContinuation()
{
    if (!continuing_)
        return;
    continuing_ = false;
    blankInValue_ = false;
    if (continued_.size() == 1 && continuedBuilding_.isEmpty()) {
        Set(collectSection_, collectRole_, continued_.front(), collectRank_);
        return;
    }
    // Western order's pieces by commas, as the address line itself has them; the building after them.
    QString &value = texts_.emplace_back();
    for (QStringView part : continued_)
        value += (value.isEmpty() ? QString() : QStringLiteral(", ")) + part.toString();
    if (!continuedBuilding_.isEmpty())
        value = Joined({value, continuedBuilding_});
    Set(collectSection_, collectRole_, value, collectRank_);
}

void CandidateReader::EndBlock()
{
    if (block_.empty())
        return;
    // Blocks under no heading count only when they hold a whole address
    // and are not the shop's signature.
    const bool loose = section_ == Section::None;
    Candidate &target = Target(section_);
    if (!loose || (block_.size() >= 3 && MayHoldAddress(std::span(block_.data(), std::size_t(block_.size()))) &&
                   std::none_of(block_.begin(), block_.end(), LooksLikeMailOrWeb))) {
        std::vector<Candidate> found =
            ReadBlock(std::span(block_.data(), std::size_t(block_.size())), texts_, !loose && target.HasName(), context_);
        // A heading known only by its words ("SHIPPING" above a price)
        // heads nothing when no address follows it.
        if (!loose && found.empty() && !target.HasName()) {
            // "購入者情報 / 木村 蓮 / ren@example.jp": the part's person without an address.
            for (QStringView line : block_) {
                if (NameLike(line) && !LooksLikeMailOrWeb(line)) {
                    target.Set(Role::Name, line, kByContent, context_);
                    break;
                }
            }
        }
        if (!loose && headingByWords_ && found.empty() && !target.any) {
            block_.clear();
            StartPart(Section::None, {});
            return;
        }
        headingByWords_ = false;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!loose && i == 0) {
                const bool hadName = target.HasName();
                target.Fill(found[i], context_, true);
                if (!hadName && target.HasName())
                    target.fromBlock = true;
            } else if (found[i].HasName() && found[i].Has(Role::Telephone)) {
                found[i].fromBlock = true;
                blocks_.push_back(found[i]);
            }
        }
    }
    block_.clear();
}

}  // namespace recognise
