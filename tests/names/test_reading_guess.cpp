/*
 * Measures and pins the guessing of readings from written names. The first test runs each row of a
 * name table through GuessReading, with and without a blank, and through MeCab and the name tables
 * alone, then holds the counts to minimum figures. The second checks single names of several
 * kinds: the reading, the family part and the basis the guess reports.
 */
#include "names/kana.h"
#include "names/names.h"
#include "names/reading_guess.h"

#include "support/qt_printers.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct KnownName {
    QString family, given, familyReading, givenReading;
};

// A file that cannot be opened gives an empty list, which the caller's check for 200 rows turns
// into a failure. Lines without exactly four tab-separated fields are dropped silently. The text
// is split at the line feed alone, so a carriage return would stay on the last reading and spoil
// its comparison.
std::vector<KnownName> NameTable()
{
    std::vector<KnownName> rows;
    QFile file(QStringLiteral(VELMIRO_NAME_READINGS));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#') || line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(u'\t');
        if (f.size() == 4)
            rows.push_back({f[0], f[1], f[2], f[3]});
    }
    return rows;
}

// How often each way of guessing gives the reading people give the name:
// the figure the manual quotes. Counted, printed, and held at least as good.
TEST(ReadingGuess, MeasuredOnATableOfOrdinaryNames)
{
    ASSERT_TRUE(names::Available());
    ASSERT_TRUE(names::MeCabAvailable()) << "mecab-ipadic-utf8";
    const std::vector<KnownName> table = NameTable();
    ASSERT_GE(table.size(), 200u);

    int guessed = 0, family = 0, given = 0, offered = 0, unblanked = 0, mecabAlone = 0, tablesAlone = 0;
    QStringList misses;
    for (const KnownName &n : table) {
        const QString truth = n.familyReading + u'\u3000' + n.givenReading;
        // The guess as the program makes it, for a name written with a blank.
        const std::optional<names::ReadingGuess> g = names::GuessReading(n.family + u' ' + n.given);
        if (g && g->reading == truth)
            ++guessed;
        else
            misses << n.family + n.given + u'→' + (g ? g->reading : QStringLiteral("-"));
        family += g && g->family == n.familyReading;
        given += g && g->given == n.givenReading;
        // The first choice counts too, so offered cannot be less than guessed.
        offered += g && (g->reading == truth || g->others.contains(truth));
        // Without the blank, split by the tables.
        const std::optional<names::ReadingGuess> joined = names::GuessReading(n.family + n.given);
        unblanked += joined && joined->reading == truth;
        // MeCab alone, on the name as one word.
        mecabAlone += names::MeCabReading(n.family + n.given) == n.familyReading + n.givenReading;
        // The name tables alone: each part's likeliest reading.
        const auto f = names::Readings(n.family, names::Part::Family);
        const auto gv = names::Readings(n.given, names::Part::Given);
        // A given name written in kana is its own reading, さくら giving サクラ, and the tables serve
        // only the rest. The empty check is needed because value_or evaluates its argument even
        // when the result goes unused.
        const QString givenKana = names::StoredReading(n.given).value_or(gv.empty() ? QString() : gv[0].katakana);
        tablesAlone += !f.empty() && f[0].katakana == n.familyReading && givenKana == n.givenReading;
    }
    const auto n = int(table.size());
    auto line = [n](const char *what, int right) {
        std::printf("  %-58s %3d / %d  %5.1f %%\n", what, right, n, 100.0 * right / n);
    };
    std::printf("Reading guesses on %d ordinary names (tests/names/name_readings.tsv):\n", n);
    line("MeCab alone, the name as one word", mecabAlone);
    line("the name tables alone, each part's likeliest reading", tablesAlone);
    line("the guess, name written with a blank", guessed);
    line("  its family name", family);
    line("  its given name", given);
    line("  the right reading among the guess and its candidates", offered);
    line("the guess, name written without a blank", unblanked);
    std::printf("Missed: %s\n", qPrintable(misses.join(QStringLiteral("  "))));

    // The figures the manual gives; a change that reads fewer names fails here.
    EXPECT_GE(guessed, 189);
    // These minimums are counts, not percentages, so dropping rows from the table can fail them
    // and adding rows makes them easier to reach.
    EXPECT_GE(offered, 218);
    EXPECT_GE(unblanked, 186);
    EXPECT_GT(guessed, mecabAlone);
    EXPECT_GT(guessed, tablesAlone);
}

TEST(ReadingGuess, WhatEachKindOfNameGives)
{
    using B = names::ReadingGuess::Basis;
    struct Case {
        const char16_t *name;
        const char16_t *reading;
        const char16_t *family;  // nullptr: not split
        B basis;
    };
    const Case cases[] = {
        {u"山田 花子", u"ヤマダ　ハナコ", u"ヤマダ", B::Names},
        {u"山田花子", u"ヤマダ　ハナコ", u"ヤマダ", B::Names},
        {u"髙橋　一郎", u"タカハシ　イチロウ", u"タカハシ", B::Names},
        {u"やまだ はなこ", u"ヤマダ　ハナコ", u"ヤマダ", B::Kana},
        {u"ｻﾄｳ", u"サトウ", nullptr, B::Kana},
        {u"Taro Yamada", u"タロウ　ヤマダ", u"ヤマダ", B::Romaji},
        {u"SATO Kenta", u"サトウ　ケンタ", u"サトウ", B::Romaji},
        {u"株式会社ヤマダ商店", u"カブシキガイシャヤマダショウテン", nullptr, B::MeCab},
        {u"カフェ 青空 企画", u"カフェ　アオゾラ　キカク", nullptr, B::MeCab},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const std::optional<names::ReadingGuess> g = names::GuessReading(name);
        ASSERT_TRUE(g.has_value()) << name.toStdString();
        EXPECT_EQ(g->reading, QString::fromUtf16(c.reading)) << name.toStdString();
        EXPECT_EQ(g->family, c.family ? QString::fromUtf16(c.family) : QString()) << name.toStdString();
        EXPECT_EQ(g->basis, c.basis) << name.toStdString();
        EXPECT_FALSE(g->others.contains(g->reading));
    }
    // An ambiguous name offers its other readings.
    const std::optional<names::ReadingGuess> ryo = names::GuessReading(u"田中 亮");
    ASSERT_TRUE(ryo);
    // Either reading may be the first choice, so both are sought in the combined list.
    QStringList all = ryo->others;
    all.prepend(ryo->reading);
    EXPECT_TRUE(all.contains(u"タナカ　リョウ"));
    EXPECT_TRUE(all.contains(u"タナカ　アキラ"));

    // Blank text and symbols must give no guess at all, rather than a guess with an empty reading.
    for (const char16_t *unreadable : {u"", u"   ", u"xqz", u"☆☆"})
        EXPECT_FALSE(names::GuessReading(QString::fromUtf16(unreadable)))
            << QString::fromUtf16(unreadable).toStdString();
}

}  // namespace
