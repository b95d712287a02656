#include "bench/recogniser.h"

#include "bench/results.h"
#include "intake/intake.h"
#include "recognise/order_recogniser.h"

#include <QStringView>

#include <chrono>

namespace bench {
namespace {

// An order mail as EC-CUBE sends it: amounts, items, the orderer, a delivery
// address and the shop's signature.
QString ShopMail(const CustomerRecord &c)
{
    return c[0] +
           QStringLiteral(" 様\r\n\r\n"
                          "この度はご注文いただき誠にありがとうございます。\r\n\r\n"
                          "************************************************\r\n"
                          "　ご請求金額\r\n"
                          "************************************************\r\n\r\n"
                          "ご注文番号：1024\r\n"
                          "お支払い合計：￥2,900\r\n"
                          "お支払い方法：郵便振替\r\n\r\n"
                          "************************************************\r\n"
                          "　ご注文商品明細\r\n"
                          "************************************************\r\n\r\n"
                          "商品コード: TW-01\r\n"
                          "商品名: 手織りコースター（藍）\r\n"
                          "単価：￥1,200\r\n"
                          "数量：2\r\n\r\n"
                          "-------------------------------------------------\r\n"
                          "小　計 ￥2,400\r\n"
                          "送　料 ￥500\r\n"
                          "============================================\r\n"
                          "合　計 ￥2,900\r\n\r\n"
                          "************************************************\r\n"
                          "　ご注文者情報\r\n"
                          "************************************************\r\n"
                          "　お名前　：") +
           c[0] + QStringLiteral("　様\r\n　郵便番号：〒") + c[1] + QStringLiteral("\r\n　住所　　：") + c[2] + c[3] +
           QStringLiteral("\r\n　電話番号：") + c[4] +
           QStringLiteral("\r\n　FAX番号 ：\r\n\r\n"
                          "　メールアドレス：order@example.jp\r\n\r\n"
                          "************************************************\r\n"
                          "　配送情報\r\n"
                          "************************************************\r\n\r\n"
                          "◎お届け先\r\n\r\n"
                          "　お名前　：佐藤 一郎　様\r\n"
                          "　郵便番号：〒100-0001\r\n"
                          "　住所　　：東京都千代田区千代田1-1\r\n"
                          "　電話番号：03-1234-5678\r\n\r\n"
                          "============================================\r\n"
                          "Tolvara ショッピングカート\r\n"
                          "〒600-0000 京都府京都市下京区架空町1\r\n"
                          "TEL：075-000-0000\r\n");
}

// About one megabyte (UTF-8) of earlier order lines, labelled as the shop
// systems label them but naming no customer, then the shop mail of c.
QString LargeShopPaste(const CustomerRecord &c)
{
    QString text;
    qsizetype utf8Bytes = 0;
    for (int item = 0; utf8Bytes < 1'000'000; ++item) {
        const QString next = QStringLiteral("商品コード: A-%1\r\n商品名: 手織りコースター（藍）\r\n単価：￥%2\r\n"
                                            "数量：%3\r\n\r\n")
                                 .arg(item % 10000, 4, 10, QLatin1Char('0'))
                                 .arg((item % 97 + 1) * 100)
                                 .arg(item % 9 + 1);
        utf8Bytes += next.toUtf8().size();
        text += next;
    }
    return text + ShopMail(c);
}

// The floor: one pass that splits the text into lines.
qsizetype SplitLines(QStringView text)
{
    qsizetype lines = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        benchmark::DoNotOptimize(line);
        ++lines;
    }
    return lines;
}

void Recognise(benchmark::State &state, Case &c, const QString &text, const CustomerRecord &expected,
               const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    // As the main window reads a paste: checked against the postal table,
    // the shop's own data from 発送元の設定.
    const recognise::ReadingContext context =
        intake::ReadingContextFor({QStringLiteral("600-0000"), QStringLiteral("075-000-0000")});
    const auto got = recognise::Recognise(text, context);
    if (!context.lookup || !got.order || got.order->record != expected) {
        fail(state, "the recogniser did not read the customer of " + c.size + " (postal table there: " +
                        (context.lookup ? "yes" : "no") + ", refusal: " + got.refusal.toStdString() + ")");
        return;
    }
    // A sample repeats the work often enough to be well above the clock's grain.
    const double once = Time([&] { benchmark::DoNotOptimize(recognise::Recognise(text, context)); });
    const int repeat = std::max(1, int(20e-6 / std::max(once, 1e-9)));
    const auto ours = [&] {
        return Time([&] {
                   for (int i = 0; i < repeat; ++i)
                       benchmark::DoNotOptimize(recognise::Recognise(text, context));
               }) /
               repeat;
    };
    const auto floor = [&] {
        return Time([&] {
                   for (int i = 0; i < repeat; ++i)
                       benchmark::DoNotOptimize(SplitLines(text));
               }) /
               repeat;
    };
    RunAlternating(state, c, ours, floor);
    state.counters["floor_0_ms"] = Median(c.floors.empty() ? std::vector<double>{} : c.floors[0]) * 1e3;
}

}  // namespace

void RegisterRecogniserCases(const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    // An invented customer at a real postal code, as the check wants it.
    static const CustomerRecord customer{
        {QStringLiteral("山本 陽菜"), QStringLiteral("460-0002"), QStringLiteral("愛知県"),
         QStringLiteral("名古屋市中区丸の内3-4-5 メゾン桜201"), QStringLiteral("052-961-2345")}};
    static const CustomerRecord &expected = customer;  // what the recogniser makes of it
    static const QString typical = ShopMail(customer);
    static const QString large = LargeShopPaste(customer);
    Case &typicalCase = AddCase("recognising a shop mail", "typical mail", 5, {"tokenize"});
    Case &largeCase = AddCase("recognising a shop mail", "1 MB paste", 5, {"tokenize"});
    const auto add = [&fail](const char *name, Case &c, const QString &text) {
        benchmark::RegisterBenchmark(name,
                                     [&c, &text, fail](benchmark::State &s) { Recognise(s, c, text, expected, fail); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    add("recognise/typical_mail", typicalCase, typical);
    add("recognise/1MB_paste", largeCase, large);
}

}  // namespace bench
