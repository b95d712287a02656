#include "bench/customers.h"

#include "store/customer_db.h"

#include <QByteArray>
#include <QDir>

#include <sqlite3.h>

#include <array>
#include <span>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

// splitmix64: a fixed, portable stream of numbers per customer.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return int(Next() % std::uint64_t(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T> const T &Pick(std::span<const T> items)
    {
        return items[std::size_t(Below(int(items.size())))];
    }

private:
    std::uint64_t state_;
};

struct Prefecture {
    const char16_t *name;
    int population;             // ten thousands, 2020
    int postalLow, postalHigh;  // first three digits
    const char16_t *areaCode;
    std::array<const char16_t *, 3> cities;
};

constexpr Prefecture kPrefectures[] = {
    {u"北海道", 522, 40, 99, u"011", {u"札幌市中央区", u"旭川市", u"函館市"}},
    {u"青森県", 124, 30, 39, u"017", {u"青森市", u"八戸市", u"弘前市"}},
    {u"岩手県", 121, 20, 29, u"019", {u"盛岡市", u"一関市", u"奥州市"}},
    {u"宮城県", 230, 980, 989, u"022", {u"仙台市青葉区", u"石巻市", u"大崎市"}},
    {u"秋田県", 96, 10, 19, u"018", {u"秋田市", u"横手市", u"大仙市"}},
    {u"山形県", 107, 990, 999, u"023", {u"山形市", u"鶴岡市", u"酒田市"}},
    {u"福島県", 183, 960, 979, u"024", {u"福島市", u"郡山市", u"いわき市"}},
    {u"茨城県", 287, 300, 319, u"029", {u"水戸市", u"つくば市", u"日立市"}},
    {u"栃木県", 193, 320, 329, u"028", {u"宇都宮市", u"小山市", u"足利市"}},
    {u"群馬県", 194, 370, 379, u"027", {u"前橋市", u"高崎市", u"太田市"}},
    {u"埼玉県", 734, 330, 369, u"048", {u"さいたま市浦和区", u"川口市", u"所沢市"}},
    {u"千葉県", 628, 260, 299, u"043", {u"千葉市中央区", u"船橋市", u"柏市"}},
    {u"東京都", 1405, 100, 208, u"03", {u"千代田区", u"世田谷区", u"練馬区"}},
    {u"神奈川県", 924, 210, 259, u"045", {u"横浜市中区", u"川崎市中原区", u"相模原市"}},
    {u"新潟県", 220, 940, 959, u"025", {u"新潟市中央区", u"長岡市", u"上越市"}},
    {u"富山県", 103, 930, 939, u"076", {u"富山市", u"高岡市", u"射水市"}},
    {u"石川県", 113, 920, 929, u"076", {u"金沢市", u"白山市", u"小松市"}},
    {u"福井県", 77, 910, 919, u"0776", {u"福井市", u"坂井市", u"越前市"}},
    {u"山梨県", 81, 400, 409, u"055", {u"甲府市", u"甲斐市", u"南アルプス市"}},
    {u"長野県", 205, 380, 399, u"026", {u"長野市", u"松本市", u"上田市"}},
    {u"岐阜県", 198, 500, 509, u"058", {u"岐阜市", u"大垣市", u"各務原市"}},
    {u"静岡県", 363, 410, 439, u"054", {u"静岡市葵区", u"浜松市中区", u"沼津市"}},
    {u"愛知県", 754, 440, 498, u"052", {u"名古屋市中区", u"豊田市", u"岡崎市"}},
    {u"三重県", 177, 510, 519, u"059", {u"津市", u"四日市市", u"鈴鹿市"}},
    {u"滋賀県", 141, 520, 529, u"077", {u"大津市", u"草津市", u"彦根市"}},
    {u"京都府", 258, 600, 629, u"075", {u"京都市中京区", u"宇治市", u"亀岡市"}},
    {u"大阪府", 884, 530, 599, u"06", {u"大阪市北区", u"堺市堺区", u"東大阪市"}},
    {u"兵庫県", 547, 650, 679, u"078", {u"神戸市中央区", u"姫路市", u"西宮市"}},
    {u"奈良県", 133, 630, 639, u"0742", {u"奈良市", u"橿原市", u"生駒市"}},
    {u"和歌山県", 92, 640, 649, u"073", {u"和歌山市", u"田辺市", u"橋本市"}},
    {u"鳥取県", 55, 680, 689, u"0857", {u"鳥取市", u"米子市", u"倉吉市"}},
    {u"島根県", 67, 690, 699, u"0852", {u"松江市", u"出雲市", u"浜田市"}},
    {u"岡山県", 189, 700, 719, u"086", {u"岡山市北区", u"倉敷市", u"津山市"}},
    {u"広島県", 280, 720, 739, u"082", {u"広島市中区", u"福山市", u"呉市"}},
    {u"山口県", 134, 740, 759, u"083", {u"山口市", u"下関市", u"宇部市"}},
    {u"徳島県", 72, 770, 779, u"088", {u"徳島市", u"阿南市", u"鳴門市"}},
    {u"香川県", 95, 760, 769, u"087", {u"高松市", u"丸亀市", u"坂出市"}},
    {u"愛媛県", 133, 790, 799, u"089", {u"松山市", u"今治市", u"新居浜市"}},
    {u"高知県", 69, 780, 789, u"088", {u"高知市", u"南国市", u"四万十市"}},
    {u"福岡県", 514, 800, 839, u"092", {u"福岡市中央区", u"北九州市小倉北区", u"久留米市"}},
    {u"佐賀県", 81, 840, 849, u"0952", {u"佐賀市", u"唐津市", u"鳥栖市"}},
    {u"長崎県", 131, 850, 859, u"095", {u"長崎市", u"佐世保市", u"諫早市"}},
    {u"熊本県", 174, 860, 869, u"096", {u"熊本市中央区", u"八代市", u"天草市"}},
    {u"大分県", 112, 870, 879, u"097", {u"大分市", u"別府市", u"中津市"}},
    {u"宮崎県", 107, 880, 889, u"0985", {u"宮崎市", u"都城市", u"延岡市"}},
    {u"鹿児島県", 159, 890, 899, u"099", {u"鹿児島市", u"霧島市", u"薩摩川内市"}},
    {u"沖縄県", 147, 900, 909, u"098", {u"那覇市", u"沖縄市", u"うるま市"}},
};

constexpr const char16_t *kSurnames[] = {
    u"佐藤",   u"鈴木", u"高橋", u"田中", u"伊藤", u"渡辺", u"山本", u"中村", u"小林",   u"加藤", u"吉田", u"山田",
    u"佐々木", u"山口", u"松本", u"井上", u"木村", u"林",   u"斎藤", u"清水", u"山崎",   u"森",   u"池田", u"橋本",
    u"阿部",   u"石川", u"山下", u"中島", u"石井", u"小川", u"前田", u"岡田", u"長谷川", u"藤田", u"後藤", u"近藤",
    u"村上",   u"遠藤", u"青木", u"坂本", u"斉藤", u"福田", u"太田", u"西村", u"藤井",   u"金子", u"岡本", u"藤原",
    u"中野",   u"三浦", u"原田", u"中川", u"松田", u"竹内", u"小野", u"田村", u"中山",   u"和田", u"石田", u"森田",
    u"上田",   u"原",   u"内田", u"柴田", u"酒井", u"宮崎", u"横山", u"高木", u"安藤",   u"宮本", u"大野", u"小島",
    u"工藤",   u"谷口", u"今井", u"高田", u"丸山", u"増田", u"杉山", u"村田", u"大塚",   u"小山", u"平野", u"藤本",
    u"河野",   u"上野", u"野口", u"武田", u"松井", u"千葉", u"岩崎", u"菅原", u"木下",   u"久保", u"佐野", u"野村",
    u"松尾",   u"菊地", u"杉本", u"市川",
};

constexpr const char16_t *kGivenNames[] = {
    u"太郎", u"一郎", u"健太", u"翔太",   u"大輔", u"拓也", u"直樹", u"誠",     u"浩",     u"修",   u"学",   u"剛",
    u"亮",   u"隆",   u"翔",   u"蓮",     u"大翔", u"悠真", u"陽翔", u"湊",     u"健一",   u"達也", u"和也", u"光",
    u"博之", u"秀樹", u"雅人", u"康介",   u"智也", u"洋平", u"花子", u"裕子",   u"陽子",   u"恵子", u"京子", u"直美",
    u"由美", u"愛",   u"美咲", u"さくら", u"結衣", u"陽菜", u"葵",   u"美穂",   u"真由美", u"智子", u"明美", u"久美子",
    u"優子", u"彩",   u"七海", u"凛",     u"莉子", u"舞",   u"千尋", u"ひかり", u"麻衣",   u"沙織", u"香織", u"めぐみ",
};

// Some customers type their name in katakana or in Latin letters.
constexpr const char16_t *kKanaSurnames[] = {u"サトウ", u"スズキ",   u"タナカ",   u"ヤマダ", u"ワタナベ",
                                             u"イトウ", u"ナカムラ", u"コバヤシ", u"カトウ", u"ヨシダ"};
constexpr const char16_t *kKanaGivenNames[] = {u"タロウ", u"ハナコ", u"ケンタ", u"ユミ",     u"ヒロシ",
                                               u"サクラ", u"マコト", u"アイ",   u"ショウタ", u"ヨウコ"};
constexpr const char16_t *kLatinSurnames[] = {u"Sato",  u"Suzuki", u"Tanaka", u"YAMADA", u"Watanabe",
                                              u"Smith", u"Garcia", u"Kim",    u"Nguyen", u"Müller"};
constexpr const char16_t *kLatinGivenNames[] = {u"Taro",  u"Hanako", u"Kenta", u"Yumi",  u"JOHN",
                                                u"Maria", u"Minji",  u"Anh",   u"Lukas", u"Emily"};

constexpr const char16_t *kTowns[] = {
    u"本町", u"中央",   u"栄町",   u"緑町",   u"旭町",   u"幸町", u"東町",   u"西町", u"南町",   u"北町",
    u"錦町", u"若葉",   u"桜木町", u"松が丘", u"青葉台", u"日吉", u"大手町", u"新町", u"元町",   u"寿町",
    u"春日", u"朝日町", u"宮前",   u"泉",     u"柳町",   u"港町", u"城南",   u"駅前", u"平和町", u"昭和町",
};

constexpr const char16_t *kBuildings[] = {
    u"グリーンハイツ", u"メゾン桜", u"コーポ山田",     u"サンライズマンション", u"パークサイド",
    u"レジデンス中央", u"ハイム緑", u"ロイヤルコート", u"シャトー青葉",         u"第二ビル",
};

template <typename T, std::size_t N> std::span<const T> Items(const T (&array)[N])
{
    return std::span<const T>(array, N);
}

QString Text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QString Digits(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Full-width digits and hyphens, as some customers type an address.
QString FullWidth(const QString &s)
{
    QString out = s;
    for (QChar &ch : out) {
        if (ch >= u'0' && ch <= u'9')
            ch = QChar(char16_t(0xFF10 + (ch.unicode() - u'0')));
        else if (ch == u'-')
            ch = QChar(char16_t(0xFF0D));
    }
    return out;
}

const Prefecture &PickPrefecture(Random &r)
{
    static const int total = [] {
        int sum = 0;
        for (const Prefecture &p : kPrefectures)
            sum += p.population;
        return sum;
    }();
    int ticket = r.Below(total);
    for (const Prefecture &p : kPrefectures) {
        if (ticket < p.population)
            return p;
        ticket -= p.population;
    }
    return kPrefectures[0];
}

QString Name(Random &r)
{
    const int kind = r.Below(100);
    if (kind < 6)
        return Text(r.Pick(Items(kKanaSurnames))) + QChar(u'\u3000') + Text(r.Pick(Items(kKanaGivenNames)));
    if (kind < 10)
        return Text(r.Pick(Items(kLatinGivenNames))) + QChar(u' ') + Text(r.Pick(Items(kLatinSurnames)));
    const QString surname = Text(r.Pick(Items(kSurnames)));
    const QString given = Text(r.Pick(Items(kGivenNames)));
    const int spacing = r.Below(100);
    if (spacing < 35)
        return surname + QChar(u'\u3000') + given;
    if (spacing < 45)
        return surname + QChar(u' ') + given;
    return surname + given;
}

QString Address(Random &r, const Prefecture &p)
{
    const QString city = Text(p.cities[std::size_t(r.Below(int(p.cities.size())))]);
    const QString town = Text(r.Pick(Items(kTowns)));
    const int a = r.Between(1, 9), b = r.Between(1, 30), c = r.Between(1, 20);
    QString number;
    const int style = r.Below(100);
    if (style < 55)
        number = QStringLiteral("%1丁目%2番%3号").arg(a).arg(b).arg(c);
    else if (style < 90)
        number = QStringLiteral("%1-%2-%3").arg(a).arg(b).arg(c);
    else
        number = FullWidth(QStringLiteral("%1-%2-%3").arg(a).arg(b).arg(c));
    QString address = city + town + number;
    if (r.Chance(25))
        address +=
            QChar(u' ') + Text(r.Pick(Items(kBuildings))) + QString::number(r.Between(1, 12) * 100 + r.Between(1, 9));
    return address;
}

QString Telephone(Random &r, const Prefecture &p)
{
    if (r.Chance(40))
        return (r.Chance(50) ? QStringLiteral("090-") : QStringLiteral("080-")) + Digits(r.Below(10000), 4) +
               QChar(u'-') + Digits(r.Below(10000), 4);
    const QString area = Text(p.areaCode);
    const int exchangeWidth = 10 - int(area.size()) - 4;
    int exchange = 0;
    for (int i = 0; i < exchangeWidth; ++i)
        exchange = exchange * 10 + (i == 0 ? r.Between(2, 9) : r.Below(10));
    return area + QChar(u'-') + Digits(exchange, exchangeWidth) + QChar(u'-') + Digits(r.Below(10000), 4);
}

CustomerRecord Generate(std::uint64_t seed)
{
    Random r(seed);
    const Prefecture &p = PickPrefecture(r);
    CustomerRecord c;
    c[CustomerRecord::Name] = Name(r);
    c[CustomerRecord::PostalCode] =
        Digits(r.Between(p.postalLow, p.postalHigh), 3) + QChar(u'-') + Digits(r.Below(10000), 4);
    c[CustomerRecord::Prefecture] = Text(p.name);
    c[CustomerRecord::Address] = Address(r, p);
    c[CustomerRecord::Telephone] = Telephone(r, p);
    return c;
}

QString LabelledLines(const CustomerRecord &c)
{
    return QStringLiteral("【お客様情報】\r\n申込者名 = ") + c[0] + QStringLiteral("\r\n郵便番号 = ") + c[1] +
           QStringLiteral("\r\n都道府県 = ") + c[2] + QStringLiteral("\r\nご 住 所 = ") + c[3] +
           QStringLiteral("\r\n電話番号 = ") + c[4] + QStringLiteral("\r\n");
}

void Check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

}  // namespace

CustomerRecord StoredCustomer(std::uint64_t i)
{
    return Generate(0x5E1A1D0000000000ull + i);
}

CustomerRecord NewCustomer(std::uint64_t i)
{
    CustomerRecord c = Generate(0x7A57E00000000000ull + i);
    // Stored customers have no 070 numbers, so this one is new whatever else it shares.
    c[CustomerRecord::Telephone] =
        QStringLiteral("070-%1-%2").arg(Digits(int(i / 10000 % 10000), 4), Digits(int(i % 10000), 4));
    return c;
}

QString OrderMail(const CustomerRecord &c)
{
    return c[0] +
           QStringLiteral(" 様\r\n\r\n"
                          "このたびはご注文いただき、誠にありがとうございます。\r\n"
                          "以下の内容でご注文を承りました。\r\n\r\n"
                          "【ご注文内容】\r\n"
                          "商品名：手織りコースター（藍）\r\n"
                          "数量：2\r\n"
                          "小計：2,400円\r\n"
                          "送料：500円\r\n"
                          "合計：2,900円\r\n\r\n") +
           LabelledLines(c) +
           QStringLiteral("メールアドレス = order@example.jp\r\n\r\n"
                          "ご不明な点がございましたら、本メールにご返信ください。\r\n"
                          "──────────────\r\n"
                          "Tolvara ショッピングカート\r\n");
}

QString LargePaste(const CustomerRecord &c)
{
    QString text;
    Random r(0x1A26E0000ull);
    qsizetype utf8Bytes = 0;
    for (int line = 0; utf8Bytes < 1'000'000; ++line) {
        const QString next =
            QStringLiteral("%1. 商品番号 A-%2 数量 %3 単価 %4円 ご注文ありがとうございます。お届けは%5日後です。\r\n")
                .arg(line)
                .arg(r.Below(10000), 4, 10, QLatin1Char('0'))
                .arg(r.Between(1, 9))
                .arg(r.Between(1, 99) * 100)
                .arg(r.Between(2, 7));
        utf8Bytes += next.toUtf8().size();
        text += next;
    }
    return text + LabelledLines(c);
}

void CreateCustomerFile(const QString &dir, int rows)
{
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(dir))
        throw std::runtime_error("cannot enter " + dir.toStdString());
    try {
        store::CreateCustomerDatabase();
    } catch (...) {
        QDir::setCurrent(previous);
        throw;
    }
    QDir::setCurrent(previous);

    const QByteArray path = QDir(dir).filePath(store::kFileName).toUtf8();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *insert = nullptr;
    try {
        Check(db, rc, "open");
        // A million rows keep the duplicate index in memory while it grows.
        Check(db, sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr), "cache");
        Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        Check(db,
              sqlite3_prepare_v2(db,
                                 R"(INSERT INTO "meibo" ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") )"
                                 R"(VALUES (?1, ?2, ?3, ?4, ?5))",
                                 -1, &insert, nullptr),
              "prepare");
        for (int i = 0; i < rows; ++i) {
            const CustomerRecord c = StoredCustomer(std::uint64_t(i));
            for (int f = 0; f < 5; ++f) {
                const QByteArray utf8 = c[std::size_t(f)].toUtf8();
                Check(db, sqlite3_bind_text(insert, f + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
                      "bind");
            }
            Check(db, sqlite3_step(insert), "insert");
            Check(db, sqlite3_reset(insert), "reset");
        }
        Check(db, sqlite3_finalize(insert), "finalize");
        insert = nullptr;
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        Check(db, sqlite3_close(db), "close");
    } catch (...) {
        sqlite3_finalize(insert);
        sqlite3_close(db);
        throw;
    }
}

}  // namespace bench
