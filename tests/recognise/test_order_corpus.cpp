// Every mail of the corpus (tests/recognise/corpus) gives exactly the five
// values its line in expected.tsv names, or the refusal named there.

#include "phone/phone.h"
#include "postal/postal.h"
#include "recognise/order_recogniser.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using recognise::ReadingContext;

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

// The build's postal table and the telephone library: by its places alone,
// and also with the check read in the table in place, as the main window
// reads (both must give the same).
std::vector<ReadingContext> CorpusContexts()
{
    ReadingContext context;
    context.lookup = &postal::Lookup;
    context.formatTelephone = &phone::FormatJapanese;
    ReadingContext inPlace = context;
    inPlace.checkAddress = [](QStringView code, QStringView prefecture, QStringView address, QString *agreeing) {
        return postal::CheckAddress(code, prefecture, address, agreeing);
    };
    return {context, inPlace};
}

TEST(OrderCorpusTest, EveryMailGivesItsCustomerOrItsRefusal)
{
    ASSERT_FALSE(postal::DataDate().isEmpty()) << "no postal table";
    const std::vector<ReadingContext> contexts = CorpusContexts();
    const std::vector<QStringList> rows = Rows(QStringLiteral("expected.tsv"));
    ASSERT_GE(rows.size(), 25u);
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
            if (row[1].startsWith(u'!')) {
                EXPECT_FALSE(got.order) << "read " << got.order->record[0].toStdString();
                EXPECT_EQ(got.refusal, row[1].mid(1));
                continue;
            }
            if (!got.order) {
                ADD_FAILURE() << "refused: " << got.refusal.toStdString();
                continue;
            }
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(got.order->record[i], row.value(i + 1)) << "field " << i;
        }
    }
}

}  // namespace
