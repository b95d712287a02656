// The export layouts: a few invented customers in, the exact bytes out,
// compared with files checked in under golden/. Set VELMIRO_WRITE_GOLDEN=1
// to write them afresh after a deliberate change of a layout, then read the
// difference before committing it.
#include "export/export_formats.h"
#include "support/customers.h"
#include "support/example_shop.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using exporting::Format;

namespace {

using support::Customer;

const QString kTooLongAddress = QString(u"長い住所の町"_s).repeated(15);  // 90 characters

// One of each case the layouts must tell apart, in list order.
const std::vector<CustomerRecord> kCustomers = {
    // Full-width telephone; prefecture and address fit one column.
    Customer(u"三浦　葵"_s, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前九丁目9-9　ミモザ荘101"_s,
             u"０３－００００－１２３４"_s),
    // Outside CP932.
    Customer(u"𠮷野　健"_s, u"604-8000"_s, u"京都府"_s, u"京都市中京区寺町通9"_s, u"075-000-0000"_s),
    // In CP932 (IBM extension) but not in JIS X 0208.
    Customer(u"髙村　実"_s, u"460-0000"_s, u"愛知県"_s, u"名古屋市中区丸の内9-9"_s, u"052-000-0000"_s),
    // Splits over two address columns at the blank; comma and quote need quoting.
    Customer(u"Sato \"Kei\", Jr."_s, u"0600001"_s, u"北海道"_s,
             u"札幌市中央区北一条西九丁目九十九番地　コーポ北一条９０１号室"_s, u"011-000-0000"_s),
    // Longer than every carrier's address columns together.
    Customer(u"遠野　長介"_s, u"980-0000"_s, u"宮城県"_s, kTooLongAddress, u"022-000-0000"_s),
    // No postal code.
    Customer(u"空欄　郵子"_s, u""_s, u"大阪府"_s, u"大阪市北区梅田9-9"_s, u"06-0000-0000"_s),
};

exporting::Sender Shop()
{
    return support::ExampleShop();
}

QByteArray Golden(const QString &name, const QByteArray &actual)
{
    const QString path = QStringLiteral(VELMIRO_GOLDEN_DIR "/") + name;
    QFile file(path);
    if (qEnvironmentVariableIsSet("VELMIRO_WRITE_GOLDEN")) {
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual);
        return actual;
    }
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

struct GoldenCase {
    Format format;
    const char *file;
    std::vector<qsizetype> refused;  // indexes into kCustomers
};

class ExportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ExportGolden, BytesAsCheckedIn)
{
    const GoldenCase &c = GetParam();
    const exporting::Result result = exporting::Build(c.format, kCustomers, Shop());
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files[0], Golden(QString::fromLatin1(c.file), result.files[0]));

    std::vector<qsizetype> refused;
    for (const exporting::Problem &p : result.problems) {
        refused.push_back(p.customer);
        EXPECT_FALSE(p.reasons.isEmpty());
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(result.written, qsizetype(kCustomers.size() - c.refused.size()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExportGolden,
                         ::testing::Values(GoldenCase{Format::ExcelCsv, "excel.csv", {}},
                                           GoldenCase{Format::YamatoB2, "yamato_b2.csv", {1, 2, 4, 5}},
                                           GoldenCase{Format::SagawaEhiden2, "sagawa_ehiden2.csv", {1, 2, 4, 5}},
                                           GoldenCase{Format::ClickPost, "clickpost.csv", {1, 2, 4, 5}}));

// Every line of every CSV file ends in CR LF, and every line has the layout's
// column count (no field holds a comma outside quotes in these fixtures but
// customer 3's name, which is quoted).
TEST(Export, LineEndsAndColumnCounts)
{
    for (Format format : exporting::kFormats) {
        if (exporting::LayoutOf(format).encoding == exporting::Encoding::Xlsx)
            continue;  // no CSV; read back in test_workbook
        const exporting::Result result = exporting::Build(format, kCustomers, Shop());
        ASSERT_EQ(result.files.size(), 1);
        QByteArray bytes = result.files[0];
        if (format == Format::ExcelCsv) {
            ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            bytes = bytes.mid(3);
        }
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
        const qsizetype columns = exporting::LayoutOf(format).columns.size();
        for (const QByteArray &line : bytes.chopped(2).split('\n')) {
            QByteArray unquoted = line;
            unquoted.replace("\"\"", "");
            qsizetype commas = 0;
            bool inQuotes = false;
            for (char ch : unquoted) {
                if (ch == '"')
                    inQuotes = !inQuotes;
                else if (ch == ',' && !inQuotes)
                    ++commas;
            }
            EXPECT_EQ(commas + 1, columns) << line.toStdString();
        }
    }
}

TEST(Export, ReasonsNameTheCharacterAndTheLimit)
{
    const exporting::Result result = exporting::Build(Format::YamatoB2, kCustomers, Shop());
    ASSERT_EQ(result.problems.size(), 4u);
    EXPECT_EQ(result.problems[0].reasons, QStringList{u"「𠮷」はこの形式では使えない文字です（申込者名）。"_s});
    EXPECT_EQ(result.problems[1].reasons, QStringList{u"「髙」はこの形式では使えない文字です（申込者名）。"_s});
    // This invented address also names no municipality of its postal code.
    EXPECT_EQ(result.problems[2].reasons,
              (QStringList{u"住所が長すぎます（全角48文字まで）。"_s,
                           u"郵便番号と住所が合いません（980-0000 は宮城県仙台市青葉区の番号です）。"_s}));
    EXPECT_EQ(result.problems[3].reasons, QStringList{u"郵便番号がありません。"_s});
}

// Half a surrogate pair (which no stored value holds, but a caller may pass)
// is U+FFFD in every file, as the list shows it: never a '?' that reads as a
// character of the customer's name.
TEST(Export, HalfASurrogatePairIsTheReplacementCharacter)
{
    const QString lone = u"山"_s + QChar(0xD842) + u"田"_s;
    const CustomerRecord c =
        Customer(lone, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前9-9"_s + QChar(0xDFB7), u"03-0000-1234"_s);
    const exporting::Result csv = exporting::Build(Format::ExcelCsv, {c}, Shop());
    ASSERT_EQ(csv.files.size(), 1);
    EXPECT_TRUE(csv.files[0].contains("\xE5\xB1\xB1\xEF\xBF\xBD\xE7\x94\xB0,"));  // 山\uFFFD田
    EXPECT_TRUE(csv.files[0].contains("9-9\xEF\xBF\xBD,"));
    EXPECT_FALSE(csv.files[0].contains('?'));
    const exporting::Result b2 = exporting::Build(Format::YamatoB2, {c}, Shop());
    ASSERT_EQ(b2.problems.size(), 1u);
    EXPECT_EQ(b2.problems[0].reasons, (QStringList{u"「\uFFFD」はこの形式では使えない文字です（住所）。"_s,
                                                   u"「\uFFFD」はこの形式では使えない文字です（申込者名）。"_s}));
}

// The carriers sort by the postal code: a customer whose code contradicts the
// prefecture or the municipality is named with the code's place and not
// written; the spreadsheet's CSV writes the values as stored.
TEST(Export, CarriersLeaveOutACodeThatContradictsTheAddress)
{
    const std::vector<CustomerRecord> customers = {
        Customer(u"青井　空"_s, u"150-0001"_s, u"大阪府"_s, u"渋谷区神宮前1-1"_s, u"03-0000-0001"_s),
        Customer(u"赤井　海"_s, u"604-0924"_s, u"京都府"_s, u"京都市下京区河原町通四条下る1"_s, u"075-000-0002"_s),
        Customer(u"白井　陸"_s, u"604-0924"_s, u"京都府"_s, u"京都市中京区河原町通二条下る一之船入町1"_s,
                 u"075-000-0003"_s),
        Customer(u"黒井　星"_s, u"000-9999"_s, u"東京都"_s, u"千代田区千代田1"_s, u"03-0000-0004"_s),
    };
    for (Format format : {Format::YamatoB2, Format::SagawaEhiden2, Format::ClickPost}) {
        const exporting::Result result = exporting::Build(format, customers, Shop());
        ASSERT_EQ(result.problems.size(), 2u) << int(format);
        EXPECT_EQ(result.problems[0].customer, 0);
        EXPECT_EQ(result.problems[0].reasons,
                  QStringList{u"郵便番号と住所が合いません（150-0001 は東京都渋谷区の番号です）。"_s});
        EXPECT_EQ(result.problems[1].customer, 1);
        EXPECT_EQ(result.problems[1].reasons,
                  QStringList{u"郵便番号と住所が合いません（604-0924 は京都府京都市中京区の番号です）。"_s});
        EXPECT_EQ(result.written, 2);  // an unknown code is no contradiction
    }
    EXPECT_TRUE(exporting::Build(Format::ExcelCsv, customers, Shop()).problems.empty());
}

// Click Post takes at most 40 addresses per upload: 81 customers make three
// files of 40, 40 and 1, each with the header, in list order.
TEST(Export, ClickPostSplitsAtFortyRows)
{
    std::vector<CustomerRecord> many;
    for (int i = 0; i < 81; ++i)
        many.push_back(Customer(u"C%1"_s.arg(i), u"100-0001"_s, u"東京都"_s, u"千代田区%1"_s.arg(i), u""_s));
    const exporting::Result result = exporting::Build(Format::ClickPost, many, Shop());
    ASSERT_EQ(result.files.size(), 3);
    EXPECT_EQ(result.written, 81);
    const QByteArray header = result.files[0].left(result.files[0].indexOf("\r\n") + 2);
    const qsizetype rows[] = {40, 40, 1};
    int next = 0;
    for (int f = 0; f < 3; ++f) {
        const QByteArray &file = result.files[f];
        EXPECT_TRUE(file.startsWith(header));
        EXPECT_EQ(file.count("\r\n"), rows[f] + 1);
        const QList<QByteArray> lines = file.chopped(2).split('\n');
        for (qsizetype l = 1; l < lines.size(); ++l)
            EXPECT_TRUE(lines[l].startsWith(QByteArray("100-0001,C") + QByteArray::number(next++) + ","))
                << lines[l].toStdString();
    }
    EXPECT_EQ(next, 81);
    EXPECT_EQ(exporting::ProposedFileName(Format::ClickPost, QDate(2026, 12, 20), 2, 3),
              u"クリックポスト_20261220_3.csv"_s);
    EXPECT_EQ(exporting::ProposedFileName(Format::ExcelCsv, QDate(2026, 1, 5)), u"顧客名簿_20260105.csv"_s);

    // Exactly forty stay in one file.
    many.resize(40);
    EXPECT_EQ(exporting::Build(Format::ClickPost, many, Shop()).files.size(), 1);
}

TEST(Export, NobodyWrittenMeansNoFile)
{
    const std::vector<CustomerRecord> refused = {kCustomers[1], kCustomers[2]};
    const exporting::Result result = exporting::Build(Format::ClickPost, refused, Shop());
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(result.problems.size(), 2u);
}

TEST(Export, SenderChecks)
{
    EXPECT_TRUE(exporting::SenderProblems(Format::YamatoB2, Shop()).isEmpty());
    // Click Post and e飛伝Ⅱ print the account's own sender; only the item name is ours.
    exporting::Sender blank;
    EXPECT_TRUE(exporting::SenderProblems(Format::SagawaEhiden2, blank).isEmpty());
    EXPECT_EQ(exporting::SenderProblems(Format::ClickPost, blank), QStringList{u"品名がありません。"_s});
    EXPECT_TRUE(exporting::SenderProblems(Format::ExcelCsv, blank).isEmpty());
    // What is missing comes in the order of the 発送元の設定 dialog's boxes,
    // not of the carrier's columns (出荷予定日 and the telephone first there).
    EXPECT_EQ(
        exporting::SenderProblems(Format::YamatoB2, blank),
        (QStringList{u"発送元の名前がありません。"_s, u"発送元の郵便番号がありません。"_s,
                     u"発送元の住所がありません。"_s, u"発送元の電話番号がありません。"_s,
                     u"請求先顧客コードがありません。"_s, u"運賃管理番号がありません。"_s, u"品名がありません。"_s}));

    struct Case {
        void (*change)(exporting::Sender &);
        QString problem;
    } cases[] = {
        {[](exporting::Sender &s) { s.b2CustomerCode = u"12345"_s; }, u"請求先顧客コードは12桁の数字です。"_s},
        {[](exporting::Sender &s) { s.b2FreightNumber = u"1"_s; }, u"運賃管理番号は2桁の数字です。"_s},
        {[](exporting::Sender &s) { s.telephone = u"03 0000 9999"_s; },
         u"発送元の電話番号は数字とハイフンで書いてください。"_s},
        {[](exporting::Sender &s) { s.postalCode = u"1000"_s; },
         u"発送元の郵便番号は 123-4567 の形で書いてください。"_s},
        {[](exporting::Sender &s) { s.name = u"髙島屋雑貨"_s; },
         u"「髙」はこの形式では使えない文字です（発送元の名前）。"_s},
        {[](exporting::Sender &s) { s.name.clear(); }, u"発送元の名前がありません。"_s},
        {[](exporting::Sender &s) { s.b2SlipType = u"2"_s; }, u"送り状種類「2」はこの一覧にありません。"_s},
        {[](exporting::Sender &s) { s.deliveryDate = s.shipDate.addDays(-1); },
         u"お届け予定日は出荷予定日より後の日にしてください。"_s},
    };
    for (const Case &c : cases) {
        exporting::Sender s = Shop();
        c.change(s);
        EXPECT_EQ(exporting::SenderProblems(Format::YamatoB2, s), QStringList{c.problem});
    }
}

}  // namespace

// A value a spreadsheet would take for a formula goes into the Excel CSV as
// text: quoted, after an apostrophe. Anything else is written as before, and
// the carriers' files, read by their own systems, keep every value as stored.
// Every row of every layout table is well-formed; a broken row is told.
TEST(Export, LayoutTablesAreWellFormed)
{
    EXPECT_EQ(exporting::LayoutProblems(), QStringList());

    using S = exporting::Source;
    const exporting::Layout &carrier = exporting::LayoutOf(Format::ClickPost);
    const exporting::LayoutColumn broken[] = {
        {u"", S::Name, 40},                 // no header
        {u" 氏名", S::Name, 40},            // blanks at its end
        {u"髙橋様", S::Name, 40},           // beyond JIS X 0208
        {u"敬称", S::Fixed, 2, u"様様"},    // longer than its limit (4 bytes)
        {u"敬称", S::Fixed, 4},             // fixed, but no text
        {u"予備", S::Empty, 0, u"", true},  // required, holding nothing
        {u"予備", S::Empty, 10},            // a limit on nothing
        {u"氏名", S::Name, 40, u"様"},      // a fixed text on a customer's value
        {u"氏名", S::Name, -1},             // a negative limit
    };
    for (const exporting::LayoutColumn &column : broken)
        EXPECT_FALSE(exporting::LayoutColumnProblems(carrier, column).isEmpty())
            << QString::fromUtf16(column.header).toStdString();
    EXPECT_TRUE(exporting::LayoutColumnProblems(carrier, {u"敬称", S::Fixed, 4, u"様"}).isEmpty());
}

// The one quoting of every comma- and tab-separated text: only what would
// break the line into other cells or rows is quoted.
TEST(Export, FieldsQuotedOnlyWhereTheyMustBe)
{
    struct Case {
        QString value;
        QChar separator;
        QString field;
    } cases[] = {
        {u"山田, 太郎"_s, u',', u"\"山田, 太郎\""_s},
        {u"山田, 太郎"_s, u'\t', u"山田, 太郎"_s},
        {u"山田\t太郎"_s, u'\t', u"\"山田\t太郎\""_s},
        {u"山田\t太郎"_s, u',', u"山田\t太郎"_s},
        {u"1\r\n2"_s, u',', u"\"1\r\n2\""_s},
        {u"2\n"_s, u'\t', u"\"2\n\""_s},
        {u"\"様\""_s, u'\t', u"\"\"\"様\"\"\""_s},
        {u""_s, u',', u""_s},
        {u"=1"_s, u'\t', u"=1"_s},  // formulas are guarded only where asked
    };
    for (const Case &c : cases)
        EXPECT_EQ(exporting::QuotedField(c.value, c.separator), c.field) << c.value.toStdString();
    EXPECT_EQ(exporting::QuotedField(u"=1"_s, u',', true), u"\"'=1\""_s);
}

// U+0000, which an older version could store, is never written: a
// spreadsheet would end the text there or refuse the file.
TEST(Export, ANulIsNamedNeverWritten)
{
    const std::vector<CustomerRecord> customers{
        Customer(u"山田\u0000太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, u"03-0000-0001"_s),
        Customer(u"鈴木"_s, u"530-0001"_s, u"大阪府"_s, u"北区2"_s, u"06-0000-0002"_s)};
    for (const Format format : {Format::ExcelCsv, Format::ExcelWorkbook}) {
        const exporting::Result result = exporting::Build(format, customers, Shop());
        ASSERT_EQ(result.problems.size(), 1u);
        EXPECT_EQ(result.problems[0].reasons, QStringList{u"申込者名に使えない文字 (U+0000) があります。"_s});
        EXPECT_EQ(result.written, 1);
        for (const QByteArray &bytes : result.files)
            EXPECT_FALSE(bytes.contains('\0'));
    }
}

TEST(Export, ExcelCsvWritesFormulasAsText)
{
    struct Case {
        QString value;
        QByteArray field;
    } cases[] = {
        {u"=1+2"_s, "\"'=1+2\""},
        {u"+81 3 0000 0000"_s, "\"'+81 3 0000 0000\""},
        {u"-"_s, "\"'-\""},
        {u"@SUM(A1)"_s, "\"'@SUM(A1)\""},
        {u"\t=1"_s, "\"'\t=1\""},
        {u"\r=1"_s, "\"'\r=1\""},
        {u"\n=1"_s, "\"'\n=1\""},
        {u"＝ＨＹＰＥＲＬＩＮＫ()"_s, "\"'＝ＨＹＰＥＲＬＩＮＫ()\""},
        {u"＋１"_s, "\"'＋１\""},
        {u"－"_s, "\"'－\""},
        {u"＠"_s, "\"'＠\""},
        // The quotes of the OWASP example are doubled inside the field as always.
        {u"=1+2\";=1+2"_s, "\"'=1+2\"\";=1+2\""},
        // Not at the start: nothing to guard.
        {u"1-2-3"_s, "1-2-3"},
        {u"0312345678"_s, "0312345678"},
        {u"a=b"_s, "a=b"},
        {u" =1"_s, " =1"},
        {u"'=1"_s, "'=1"},
    };
    for (const Case &c : cases) {
        for (std::size_t field = 0; field < CustomerRecord::kFieldCount; ++field) {
            CustomerRecord customer =
                Customer(u"名前"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, u"03-0000-0000"_s);
            customer.fields[field] = c.value;
            const exporting::Result result = exporting::Build(Format::ExcelCsv, {customer}, Shop());
            ASSERT_EQ(result.files.size(), 1);
            const QByteArray row = result.files[0].mid(result.files[0].indexOf("\r\n") + 2);
            QByteArrayList expected = {"名前", "100-0001", "東京都", "千代田区1", "03-0000-0000"};
            expected[qsizetype(field)] = c.field;
            EXPECT_EQ(row, expected.join(',') + "\r\n") << c.value.toStdString() << " in field " << field;
        }
    }
    // The header is the layout's own and is never guarded.
    const exporting::Result plain = exporting::Build(Format::ExcelCsv, {kCustomers[0]}, Shop());
    EXPECT_TRUE(plain.files[0].startsWith("\xEF\xBB\xBF申込者名,郵便番号,都道府県,住所,電話番号\r\n"));

    const CustomerRecord formula = Customer(u"=1+2"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, u"03-0000-0000"_s);
    const exporting::Result clickPost = exporting::Build(Format::ClickPost, {formula}, Shop());
    ASSERT_EQ(clickPost.files.size(), 1);
    EXPECT_TRUE(clickPost.files[0].contains("\r\n100-0001,=1+2,")) << clickPost.files[0].toStdString();
}

// An order's row carries its number where the carrier's layout keeps one
// (B2クラウド: お客様管理番号, e飛伝Ⅱ: お客様管理ナンバー), and B2クラウド's slip type
// and delivery date as the sender sets them. A number the column cannot take
// leaves the column empty, never the parcel out.
TEST(Export, OrderRowsFillTheColumnsTheCarrierKeeps)
{
    const CustomerRecord miura = kCustomers[0];
    const std::vector<CustomerRecord> rows = {miura, miura, miura, miura};
    const std::vector<QString> numbers = {u"A-1001"_s, QString(), u"注文１"_s, QString(17, u'9')};
    const auto fields = [](const exporting::Result &result, int row) {
        QStringDecoder cp932("windows-31j");
        return QString(cp932(result.files.value(0))).split(u"\r\n"_s).value(row + 1).split(u',');
    };

    exporting::Sender shop = Shop();
    exporting::Result b2 = exporting::Build(Format::YamatoB2, rows, shop, numbers);
    ASSERT_EQ(b2.written, 4);
    const struct {
        int row;
        QString number, slip, delivery;
    } expected[] = {{0, u"A-1001"_s, u"0"_s, {}}, {1, {}, u"0"_s, {}}, {2, {}, u"0"_s, {}}, {3, QString(17, u'9'), u"0"_s, {}}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        const QStringList f = fields(b2, e.row);
        EXPECT_EQ(f.value(0), e.number);
        EXPECT_EQ(f.value(1), e.slip);
        EXPECT_EQ(f.value(5), e.delivery);
    }
    ASSERT_EQ(b2.notes.size(), 1u);
    EXPECT_EQ(b2.notes[0].customer, 2);
    EXPECT_EQ(b2.notes[0].reasons,
              QStringList{u"注文番号「注文１」は「お客様管理番号」に書けない（半角英数字50文字まで）ため、空欄にします。"_s});

    shop.b2SlipType = u"A"_s;
    shop.deliveryDate = shop.shipDate.addDays(2);
    const QStringList set = fields(exporting::Build(Format::YamatoB2, {miura}, shop, {u"A-1001"_s}), 0);
    EXPECT_EQ(set.value(1), u"A"_s);
    EXPECT_EQ(set.value(4), shop.shipDate.toString(u"yyyy/MM/dd"_s));
    EXPECT_EQ(set.value(5), shop.deliveryDate.toString(u"yyyy/MM/dd"_s));

    // e飛伝Ⅱ keeps 16; Click Post has no column for it, and writes the rows as a customer's.
    const exporting::Result sagawa = exporting::Build(Format::SagawaEhiden2, rows, Shop(), numbers);
    EXPECT_EQ(fields(sagawa, 0).value(8), u"A-1001"_s);
    EXPECT_EQ(fields(sagawa, 3).value(8), QString());
    ASSERT_EQ(sagawa.notes.size(), 2u);
    EXPECT_EQ(sagawa.notes[1].customer, 3);
    EXPECT_EQ(exporting::Build(Format::ClickPost, rows, Shop(), numbers).files,
              exporting::Build(Format::ClickPost, rows, Shop()).files);
    // A customer's list without numbers is written as before.
    EXPECT_EQ(fields(exporting::Build(Format::YamatoB2, {miura}, Shop()), 0).value(0), QString());
}
