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
    postal::UpdateOutcome outcome;
    {
        const toolkit::BusyPointer busy;  // about 140,000 codes take a few seconds
        outcome = postal::UpdateFromFiles(paths);
    }
    const QString failed = QStringLiteral("郵便番号データを更新できませんでした。\n");
    switch (outcome.result) {
    case postal::UpdateResult::Updated:
        listwin::Inform(this, QStringLiteral("郵便番号データを%1付のものに更新しました（%2件）。")
                                  .arg(DayText(outcome.date), QLocale(QLocale::Japanese).toString(outcome.codes)));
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
    }
}
