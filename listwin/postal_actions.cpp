// The list and Japan Post's postal codes: the customers whose postal code
// contradicts their prefecture or municipality, and bringing in newer postal
// data, from the list's context menu.
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "postal/postal.h"
#include "postal/update.h"
#include "store/list_types.h"
#include "toolkit/toolkit.h"

#include <QLocale>

#include <exception>
#include <new>

namespace {

const QString kNoTable = QStringLiteral("郵便番号データが見つかりません。");

QString DayText(const QString &isoDate)
{
    // 2026-11-28 → 2026年11月28日
    const QStringList parts = isoDate.split(u'-');
    if (parts.size() != 3)
        return isoDate;
    return QStringLiteral("%1年%2月%3日").arg(parts[0]).arg(parts[1].toInt()).arg(parts[2].toInt());
}

}  // namespace

void ListWindow::ShowPostalMismatches()
{
    if (postal::DataDate().isEmpty()) {
        listwin::Warn(kNoTable);
        return;
    }
    FilterSearch(store::ListFilter::PostalMismatch, {});
}

void ListWindow::UpdatePostalData()
{
    // ken_all.zip, and jigyosyo.zip beside it when the businesses' codes are to be new too.
    const QStringList paths = listwin::AskOpenFileNames(
        this, QStringLiteral("郵便番号データを更新"),
        QStringLiteral("日本郵便の郵便番号データ (*.csv *.CSV *.zip *.ZIP);;すべてのファイル (*)"));
    if (paths.isEmpty())
        return;
    const QString failed = QStringLiteral("郵便番号データを更新できませんでした。\n");
    const QLocale japanese(QLocale::Japanese);
    postal::UpdateOutcome outcome;
    postal::UpdateOptions options;
    for (;;) {
        try {
            const toolkit::BusyPointer busy;  // about 140,000 codes take a few seconds
            outcome = postal::UpdateFromFiles(paths, options);
        } catch (const std::bad_alloc &) {
            listwin::Warn(failed + QStringLiteral("メモリが足りません。"));
            return;
        } catch (const std::exception &) {
            listwin::Warn(failed + QStringLiteral("ファイルを読めません。"));
            return;
        }
        if (outcome.result != postal::UpdateResult::Fewer || options.acceptFewer)
            break;
        // Japan Post's data shrinks by a few hundred codes a year, not by thousands.
        if (!listwin::AskYesNo(this,
                               QStringLiteral("郵便番号が%1件から%2件に減ります。\n選んだデータに更新しますか？")
                                   .arg(japanese.toString(outcome.inUseCodes), japanese.toString(outcome.codes)),
                               QStringLiteral("郵便番号データを更新")))
            return;
        options.acceptFewer = true;
    }
    switch (outcome.result) {
    case postal::UpdateResult::Updated:
        listwin::Inform(this, QStringLiteral("郵便番号データを%1付のものに更新しました（%2件）。")
                                  .arg(DayText(outcome.date), japanese.toString(outcome.codes)));
        if (lastSearch_.filter == store::ListFilter::PostalMismatch)
            RerunLastSearch();
        return;
    case postal::UpdateResult::NotNewer:
        listwin::Inform(this, QStringLiteral("選んだデータ（%1付）は、使っているデータ（%2付）より新しくありません。\n"
                                             "更新しませんでした。")
                                  .arg(DayText(outcome.date), DayText(outcome.inUseDate)));
        return;
    case postal::UpdateResult::CannotOpen:
        listwin::Warn(failed + QStringLiteral("ファイルを読めません。"));
        return;
    case postal::UpdateResult::NotPostalData:
        listwin::Warn(failed +
                      QStringLiteral("日本郵便の郵便番号データ（KEN_ALL.CSV か、それを含む zip）ではありません。"));
        return;
    case postal::UpdateResult::Damaged:
        listwin::Warn(failed + (outcome.line > 0
                                    ? QStringLiteral("%1行目が郵便番号データの形ではありません。").arg(outcome.line)
                                    : QStringLiteral("ファイルが壊れています。")));
        return;
    case postal::UpdateResult::PartOnly:
        listwin::Warn(
            failed +
            QStringLiteral("一部の都道府県だけのデータです。全国一括のデータ（KEN_ALL.CSV）を選んでください。"));
        return;
    case postal::UpdateResult::TooLarge:
        listwin::Warn(failed + QStringLiteral("郵便番号データにしては大きすぎるファイルです。"));
        return;
    case postal::UpdateResult::CannotWrite:
        listwin::Warn(failed + QStringLiteral("%1 に保存できません。").arg(postal::UserTablePath()));
        return;
    case postal::UpdateResult::UnknownPrefecture:
        listwin::Warn(
            failed +
            QStringLiteral("「%1」は都道府県名ではありません。日本郵便のデータではないようです。").arg(outcome.detail));
        return;
    case postal::UpdateResult::ImplausibleCount:
        listwin::Warn(failed + (outcome.codes < postal::kMinAreaCodes
                                    ? QStringLiteral("郵便番号が%1件しかありません。全国のデータには約12万件あります。")
                                    : QStringLiteral("郵便番号が%1件あり、全国のデータにしては多すぎます。"))
                                   .arg(japanese.toString(outcome.codes)));
        return;
    case postal::UpdateResult::OutOfRange:
        listwin::Warn(failed + QStringLiteral("%1件の郵便番号が、その都道府県の番号の範囲にありません（%2 など）。")
                                   .arg(japanese.toString(outcome.codes), outcome.detail));
        return;
    case postal::UpdateResult::FutureDate:
        listwin::Warn(failed + QStringLiteral("データの日付（%1）が今日より後です。").arg(DayText(outcome.date)));
        return;
    case postal::UpdateResult::Fewer:
        return;  // asked above
    }
}
