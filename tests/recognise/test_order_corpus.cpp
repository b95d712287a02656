// Every mail of the corpus (tests/recognise/corpus) gives exactly what its
// line in expected.tsv names: the five values, sure or with the fields it
// doubts, or the refusal; and the reading and the order's number it finds.
//
// VELMIRO_CORPUS_ROWS=file writes the line each mail gives to file, to look
// at when a mail is added.

#include "names/names.h"
#include "phone/phone.h"
#include "postal/postal.h"
#include "recognise/order_recogniser.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using recognise::ReadingContext;

// The fields as expected.tsv names them.
const QString kFieldKeys[] = {QStringLiteral("name"), QStringLiteral("postal_code"), QStringLiteral("prefecture"),
                              QStringLiteral("address"), QStringLiteral("telephone")};

QString CorpusFile(const QString &name)
{
    QFile file(QStringLiteral(VELMIRO_CORPUS_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::vector<QStringList> Rows(const QString &name)
{
    std::vector<QStringList> rows;
    for (const QString &line : CorpusFile(name).split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            rows.push_back(line.split(u'\t'));
    }
    return rows;
}

// A mail's line of expected.tsv: the file, then "!reason", or the five
// values, "?field,field" for the fields doubted, "reading=…", "order=…".
QStringList RowOf(const QString &file, const recognise::Recognition &got)
{
    QStringList row{file};
    if (!got.order)
        return row << u'!' + got.refusal;
    for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
        row << got.order->record[i];
    QStringList doubted;
    for (const recognise::Doubt &d : got.order->doubts) {
        if (!doubted.contains(kFieldKeys[d.field]))
            doubted << kFieldKeys[d.field];
    }
    if (!doubted.isEmpty())
        row << u'?' + doubted.join(u',');
    if (!got.order->reading.whole.isEmpty())
        row << QStringLiteral("reading=") + got.order->reading.whole;
    if (!got.order->orderNumber.isEmpty())
        row << QStringLiteral("order=") + got.order->orderNumber;
    return row;
}

QString Reasons(const recognise::Recognition &got)
{
    QStringList reasons;
    if (got.order) {
        for (const recognise::Doubt &d : got.order->doubts)
            reasons << d.reason;
    }
    return reasons.join(u' ');
}

// The build's postal table, the telephone library and the names table: the
// postal data by its places alone, and also with the check read in the
// table in place, as the main window reads (both must give the same).
std::vector<ReadingContext> CorpusContexts()
{
    ReadingContext context;
    context.lookup = &postal::Lookup;
    context.formatTelephone = &phone::FormatJapanese;
    context.familyNameFirst = &names::FamilyNameFirst;
    context.isFamilyName = &names::IsSurname;
    ReadingContext inPlace = context;
    inPlace.checkAddress = [](QStringView code, QStringView prefecture, QStringView address, QString *agreeing) {
        return postal::CheckAddress(code, prefecture, address, agreeing);
    };
    return {context, inPlace};
}

TEST(OrderCorpusTest, EveryMailGivesWhatItsLineSays)
{
    ASSERT_FALSE(postal::DataDate().isEmpty()) << "no postal table";
    ASSERT_TRUE(names::Available()) << "no names table";
    const std::vector<ReadingContext> contexts = CorpusContexts();
    const std::vector<QStringList> rows = Rows(QStringLiteral("expected.tsv"));
    QStringList written;
    for (const QStringList &row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        const QString mail = CorpusFile(row[0]);
        ASSERT_FALSE(mail.isEmpty());
        for (const auto &[end, context] : {std::pair{QStringLiteral("\n"), contexts[0]},
                                           std::pair{QStringLiteral("\r\n"), contexts[0]},
                                           std::pair{QStringLiteral("\r\n"), contexts[1]}}) {
            SCOPED_TRACE(context.checkAddress ? "checked in place" : "by the places");
            QString text = mail;
            text.replace(u'\n', end);
            const recognise::Recognition got = recognise::Recognise(text, context);
            const QStringList gotRow = RowOf(row[0], got);
            EXPECT_EQ(gotRow.join(u'\t'), row.join(u'\t')) << Reasons(got).toStdString();
            if (end == u"\n")
                written << gotRow.join(u'\t');
        }
    }
    // At least as many systems as the corpus was grown to.
    EXPECT_GE(rows.size(), 45u);
    if (const char *path = std::getenv("VELMIRO_CORPUS_ROWS")) {
        QFile out(QString::fromLocal8Bit(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((written.join(u'\n') + u'\n').toUtf8());
    }
}

}  // namespace
