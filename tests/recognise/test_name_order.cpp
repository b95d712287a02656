// Which word of a name is the family name, as the recogniser asks the names
// table: measured on a table of ordinary names (the commonest family names
// and given names of several generations, written down by hand, not taken
// from either dictionary), every family name with every given name, in both
// orders. A wrong answer turns a right name round; an undecided one leaves it.

#include "names/names.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const QStringList kFamilyNames = QStringLiteral("佐藤 鈴木 高橋 田中 伊藤 渡辺 山本 中村 小林 加藤 吉田 山田 佐々木 山口 松本 井上 木村 林 斎藤 清水 山崎 森 池田 橋本 阿部 石川 山下 中島 石井 小川 前田 岡田 長谷川 藤田 後藤 近藤 村上 遠藤 青木 坂本 斉藤 福田 太田 西村 藤井 金子 岡本 藤原 中野 三浦 原田 中川 松田 竹内 小野 田村 中山 和田 石田 森田 上田 原 内田 柴田 酒井 工藤 横山 宮崎 宮本 内藤 高木 安藤 谷口 大野 丸山 今井 高田 藤本 武田 村田 上野 杉山 増田 平野 大塚 千葉 久保 松井 小島 岩崎 桜井 野口 松尾 野村 木下 菊地 佐野 大西 杉本 新井 浜田 菅原 市川 水野 小松 島田 古川 小山 高野 西田 菊池 山内 西川 五十嵐 北村 安田 中田 川口 平田 川崎 飯田 吉川 本田 久保田 沢田 辻 関 吉村 渡部 岩田 中西 服部 樋口 福島 川上 永井 松岡 田口 山中 森本 比嘉 芦田 岩井 菅 坂口 秋山 片山 荒木 大橋 松下 星野 黒田 尾崎 望月 永田 熊谷 内山 堀 石原").split(u' ');
const QStringList kGivenNames = QStringLiteral("太郎 一郎 健 誠 大輔 翔太 拓也 健太 大樹 直樹 和也 達也 修 浩 隆 博 茂 清 勇 進 翔 蓮 大翔 陽翔 悠真 湊 蒼 樹 陸 颯 大和 悠斗 陽太 朝陽 結翔 律 新 暖 碧 隼 花子 陽子 恵子 京子 幸子 洋子 和子 久美子 裕子 直子 美香 由美 真由美 智子 明美 恵 愛 彩 舞 優子 結衣 陽菜 葵 さくら 美咲 凛 結菜 紬 芽依 莉子 美羽 心春 咲良 千尋 菜摘 真央 瑞穂 千夏 沙耶 晴香 沙織 奈々 美海 結子 光 優 実 蒼空 海斗 颯太 拓海 悠人 陽斗 奏 琴音 杏 美月 莉央 彩花 真一 健二 美穂 由紀 麻衣 理恵 香織 美和 千春 友美 浩二 和夫 正 誠一 勝 昭 秀樹 英樹 克也 雅人 剛").split(u' ');

TEST(NameOrderTest, FamilyNameFirstOnATableOfNames)
{
    ASSERT_TRUE(names::Available()) << "no names table";
    int right = 0, wrong = 0, undecided = 0;
    QStringList wrongs;
    for (const QString &family : kFamilyNames) {
        for (const QString &given : kGivenNames) {
            for (const bool familyFirst : {true, false}) {
                const QString &first = familyFirst ? family : given;
                const QString &second = familyFirst ? given : family;
                const std::optional<bool> got = names::FamilyNameFirst(first, second);
                if (!got)
                    ++undecided;
                else if (*got == familyFirst)
                    ++right;
                else if (++wrong, wrongs.size() < 10)
                    wrongs << first + u' ' + second;
            }
        }
    }
    const double all = 2.0 * kFamilyNames.size() * kGivenNames.size();
    std::printf("names: %d pairs, right %.1f %%, wrong %.2f %%, undecided %.1f %%\n", int(all), 100 * right / all,
                100 * wrong / all, 100 * undecided / all);
    // A wrong answer is shown for a look before it is stored, but should stay rare.
    EXPECT_GE(right / all, 0.95);
    EXPECT_LE(wrong / all, 0.005) << wrongs.join(u", ").toStdString();
}

}  // namespace
