// The export layouts, one table each. A carrier that changes its layout is
// mended here: column, what fills it, its byte limit.
#include "export/export_formats.h"

namespace exporting {
namespace {

using S = Source;

// The stored columns, for a spreadsheet. Excel opens a UTF-8 CSV with a byte
// order mark as UTF-8.
constexpr LayoutColumn kExcelColumns[] = {
    {u"申込者名", S::Name}, {u"郵便番号", S::PostalCode}, {u"都道府県", S::Prefecture},
    {u"住所", S::Address},  {u"電話番号", S::Telephone},
};

// B2クラウド 外部データから発行, 基本レイアウト, read by position; 送り状種類 as
// the sender sets it (発払い unless set). The 94 items as a current public
// generator writes them; only 1-42 are filled. お客様管理番号: half-width, 50
// at most, as public generators check it.
constexpr LayoutColumn kYamatoColumns[] = {
    {u"お客様管理番号", S::OrderNumber, 50},
    {u"送り状種類", S::B2SlipType, 1, u"", true},
    {u"クール区分", S::Fixed, 0, u"0"},
    {u"伝票番号", S::Empty},
    {u"出荷予定日", S::ShipDate, 10, u"", true},
    {u"お届け予定日", S::DeliveryDate, 10},
    {u"配達時間帯", S::Empty},
    {u"お届け先コード", S::Empty},
    {u"お届け先電話番号", S::Telephone, 15, u"", true},
    {u"お届け先電話番号枝番", S::Empty},
    {u"お届け先郵便番号", S::PostalCode, 8, u"", true},
    {u"お届け先住所", S::DeliveryAddress, 64, u"", true},
    {u"お届け先アパートマンション名", S::DeliveryAddress, 32},
    {u"お届け先会社・部門１", S::Empty},
    {u"お届け先会社・部門２", S::Empty},
    {u"お届け先名", S::Name, 32, u"", true},
    {u"お届け先名(ｶﾅ)", S::Empty},
    {u"敬称", S::Fixed, 4, u"様"},
    {u"ご依頼主コード", S::Empty},
    {u"ご依頼主電話番号", S::SenderTelephone, 15, u"", true},
    {u"ご依頼主電話番号枝番", S::Empty},
    {u"ご依頼主郵便番号", S::SenderPostalCode, 8, u"", true},
    {u"ご依頼主住所", S::SenderAddress, 64, u"", true},
    {u"ご依頼主アパートマンション", S::SenderAddress, 32},
    {u"ご依頼主名", S::SenderName, 32, u"", true},
    {u"ご依頼主名(ｶﾅ)", S::Empty},
    {u"品名コード１", S::Empty},
    {u"品名１", S::ItemName, 50, u"", true},
    {u"品名コード２", S::Empty},
    {u"品名２", S::Empty},
    {u"荷扱い１", S::Empty},
    {u"荷扱い２", S::Empty},
    {u"記事", S::Empty},
    {u"ｺﾚｸﾄ代金引換額(税込)", S::Empty},
    {u"内消費税額等", S::Empty},
    {u"止置き", S::Empty},
    {u"営業所コード", S::Empty},
    {u"発行枚数", S::Empty},
    {u"個数口表示フラグ", S::Empty},
    {u"請求先顧客コード", S::B2CustomerCode, 12, u"", true},
    {u"請求先分類コード", S::Empty},
    {u"運賃管理番号", S::B2FreightNumber, 2, u"", true},
    {u"クロネコwebコレクトデータ登録", Source::Empty},
    {u"クロネコwebコレクト加盟店番号", Source::Empty},
    {u"クロネコwebコレクト申込受付番号１", Source::Empty},
    {u"クロネコwebコレクト申込受付番号２", Source::Empty},
    {u"クロネコwebコレクト申込受付番号３", Source::Empty},
    {u"お届け予定ｅメール利用区分", Source::Empty},
    {u"お届け予定ｅメールe-mailアドレス", Source::Empty},
    {u"入力機種", Source::Empty},
    {u"お届け予定ｅメールメッセージ", Source::Empty},
    {u"お届け完了ｅメール利用区分", Source::Empty},
    {u"お届け完了ｅメールe-mailアドレス", Source::Empty},
    {u"お届け完了ｅメールメッセージ", Source::Empty},
    {u"クロネコ収納代行利用区分", Source::Empty},
    {u"予備", Source::Empty},
    {u"収納代行請求金額(税込)", Source::Empty},
    {u"収納代行内消費税額等", Source::Empty},
    {u"収納代行請求先郵便番号", Source::Empty},
    {u"収納代行請求先住所", Source::Empty},
    {u"収納代行請求先住所（アパートマンション名）", Source::Empty},
    {u"収納代行請求先会社・部門名１", Source::Empty},
    {u"収納代行請求先会社・部門名２", Source::Empty},
    {u"収納代行請求先名(漢字)", Source::Empty},
    {u"収納代行請求先名(カナ)", Source::Empty},
    {u"収納代行問合せ先郵便番号", Source::Empty},
    {u"収納代行問合せ先住所", Source::Empty},
    {u"収納代行問合せ先住所（アパートマンション名）", Source::Empty},
    {u"収納代行問合せ先電話番号", Source::Empty},
    {u"収納代行管理番号", Source::Empty},
    {u"収納代行品名", Source::Empty},
    {u"収納代行備考", Source::Empty},
    {u"複数口くくりキー", Source::Empty},
    {u"検索キータイトル1", Source::Empty},
    {u"検索キー1", Source::Empty},
    {u"検索キータイトル2", Source::Empty},
    {u"検索キー2", Source::Empty},
    {u"検索キータイトル3", Source::Empty},
    {u"検索キー3", Source::Empty},
    {u"検索キータイトル4", Source::Empty},
    {u"検索キー4", Source::Empty},
    {u"検索キータイトル5", Source::Empty},
    {u"検索キー5", Source::Empty},
    {u"予備", Source::Empty},
    {u"予備", Source::Empty},
    {u"投函予定メール利用区分", Source::Empty},
    {u"投函予定メールe-mailアドレス", Source::Empty},
    {u"投函予定メールメッセージ", Source::Empty},
    {u"投函完了メール（お届け先宛）利用区分", Source::Empty},
    {u"投函予定メール（お届け先宛）e-mailアドレス", Source::Empty},
    {u"投函予定メール（お届け先宛）メッセージ", Source::Empty},
    {u"投函完了メール（ご依頼主宛）利用区分", Source::Empty},
    {u"投函予定メール（ご依頼主宛）e-mailアドレス", Source::Empty},
    {u"投函予定メール（ご依頼主宛）メッセージ", Source::Empty},
};

// e飛伝Ⅱ 住所録: the delivery addresses; the sender is the one registered with the account.
constexpr LayoutColumn kSagawaColumns[] = {
    {u"住所録コード", S::Empty},
    {u"お届け先電話番号", S::Telephone, 14, u"", true},
    {u"お届け先郵便番号", S::PostalCode, 8, u"", true},
    {u"お届け先住所１", S::DeliveryAddress, 32, u"", true},
    {u"お届け先住所２", S::DeliveryAddress, 32},
    {u"お届け先住所３", S::DeliveryAddress, 32},
    {u"お届け先名称１", S::Name, 32, u"", true},
    {u"お届け先名称２", S::Empty},
    {u"お客様管理ナンバー", S::OrderNumber, 16},
};

// クリックポスト まとめ申込: the header must match the template exactly; no telephone,
// the sender is the account holder.
constexpr LayoutColumn kClickPostColumns[] = {
    {u"お届け先郵便番号", S::PostalCode, 8, u"", true},
    {u"お届け先氏名", S::Name, 40, u"", true},
    {u"お届け先敬称", S::Fixed, 4, u"様"},
    {u"お届け先住所1行目", S::DeliveryAddress, 40, u"", true},
    {u"お届け先住所2行目", S::DeliveryAddress, 40},
    {u"お届け先住所3行目", S::DeliveryAddress, 40},
    {u"お届け先住所4行目", S::DeliveryAddress, 40},
    {u"内容品", S::ItemName, 30, u"", true},
};

const Layout kLayouts[] = {
    // Excel's last row is 1,048,576: one for the header.
    {Format::ExcelWorkbook, QStringLiteral("Excel ブック (.xlsx)"), QStringLiteral("顧客名簿"), Encoding::Xlsx, false,
     true, 1048575, kExcelColumns},
    {Format::ExcelCsv, QStringLiteral("Excel 用 CSV"), QStringLiteral("顧客名簿"), Encoding::Utf8WithBom, false, true,
     0, kExcelColumns, true},
    {Format::YamatoB2, QStringLiteral("ヤマト運輸 B2クラウド"), QStringLiteral("B2クラウド"), Encoding::Cp932, true,
     true, 0, kYamatoColumns},
    {Format::SagawaEhiden2, QStringLiteral("佐川急便 e飛伝Ⅱ"), QStringLiteral("e飛伝Ⅱ"), Encoding::Cp932, true, true, 0,
     kSagawaColumns},
    {Format::ClickPost, QStringLiteral("日本郵便 クリックポスト"), QStringLiteral("クリックポスト"), Encoding::Cp932,
     true, true, 40, kClickPostColumns},
};

}  // namespace

const Layout &LayoutOf(Format format)
{
    for (const Layout &layout : kLayouts)
        if (layout.format == format)
            return layout;
    return kLayouts[0];
}

}  // namespace exporting
