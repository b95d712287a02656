#include "store/trouble.h"

#include <array>

#include "dao/dao.h"

#include <iterator>

namespace store {

Trouble Diagnose(const std::exception &e) noexcept
{
    if (const auto *failure = dynamic_cast<const Failure *>(&e))
        return failure->trouble();
    const auto *error = dynamic_cast<const dao::Error *>(&e);
    if (!error)
        return Trouble::Unknown;
    if (error->IsBusy())
        return Trouble::Busy;
    if (error->IsNotADatabase())
        return Trouble::NotACustomerList;
    if (error->IsUnreadable())
        return Trouble::Unreadable;
    if (error->IsFull())
        return Trouble::DiskFull;
    switch (error->code()) {
    case dao::Error::kNoSuchFile:
        return Trouble::Missing;
    case dao::Error::kValueTooLong:
        return Trouble::ValueTooLong;
    default:
        return Trouble::Unknown;
    }
}

namespace {

struct TroubleTexts {
    Trouble trouble;
    // By Action: Register, Import, BackUp, Restore, List. Empty: nothing more to say.
    std::array<const char16_t *, 5> texts;
};

// Backup and restore name the file the user chose where the trouble is its.
constexpr const char16_t *kBusy = u"名簿ファイルが使用中です。";
constexpr const char16_t *kNotWritten = u"名簿ファイルに書き込めません。";
constexpr const char16_t *kUnreadable = u"名簿ファイルを読めません。";
constexpr const char16_t *kBackupNotWritten = u"そのファイルには書き込めません。";
constexpr const char16_t *kOldAccessFile = u"meibo.mdb は以前の形式 (Access) のファイルです。";
constexpr const char16_t *kNotAList = u"meibo.mdb が名簿のファイルではありません。";
constexpr const char16_t *kTooLong = u"長すぎる値があります。";
constexpr const char16_t *kCannotCreate = u"このフォルダーに名簿ファイルを作れません。";
constexpr const char16_t *kNewer = u"meibo.mdb はこの版より新しい Velmiro の名簿です。";
constexpr const char16_t *kDiskFull = u"ディスクの空きが足りません。";
constexpr const char16_t *kCannotUpgrade = u"meibo.mdb をこの版の形式に改められません。";

// A server's trouble reads the same for every action; the list's result line
// keeps its own message for it.
constexpr auto Same(const char16_t *text)
{
    return std::array<const char16_t *, 5>{text, text, text, text, u""};
}

constexpr TroubleTexts kTroubleTexts[] = {
    // {trouble, {register, import, back up, restore, list}}
    {Trouble::Unknown, {u"", kNotWritten, kBackupNotWritten, u"", u""}},
    {Trouble::Missing, {u"", kNotWritten, kUnreadable, u"選んだファイルが見つかりません。", u""}},
    {Trouble::NotACustomerList,
     {kNotAList, kNotAList, kUnreadable, u"選んだファイルは名簿のバックアップではありません。", u""}},
    {Trouble::Busy, {kBusy, kBusy, kBusy, kBusy, u""}},
    {Trouble::ValueTooLong, {kTooLong, kTooLong, kBackupNotWritten, u"", u""}},
    {Trouble::CannotCreate, {kCannotCreate, kCannotCreate, kBackupNotWritten, u"", u""}},
    {Trouble::Unreadable, {kUnreadable, kUnreadable, kUnreadable, u"選んだファイルを読めません。", u""}},
    {Trouble::NeedsRecovery,
     {u"", kNotWritten, kBackupNotWritten, u"選んだファイルの書き込みが終わっていません。", u""}},
    {Trouble::OldAccessFile, {kOldAccessFile, kOldAccessFile, kUnreadable, u"", kOldAccessFile}},
    {Trouble::NewerVersion, {kNewer, kNewer, kNewer, u"選んだファイルはこの版より新しい Velmiro の名簿です。", kNewer}},
    {Trouble::DiskFull, {kDiskFull, kDiskFull, kDiskFull, kDiskFull, u""}},
    {Trouble::CannotUpgrade, {kCannotUpgrade, kCannotUpgrade, kCannotUpgrade, u"選んだファイルをこの版の形式に改められません。", kCannotUpgrade}},
    // A list on a server: what the server did, whatever the action.
    {Trouble::ServerUnreachable, Same(u"名簿のサーバーにつながりません。")},
    {Trouble::ServerSilent, Same(u"名簿のサーバーが応答しません。")},
    {Trouble::WrongPassword, Same(u"名簿のサーバーのユーザー名かパスワードが違います。")},
    {Trouble::NoPermission, Same(u"名簿のサーバーを使う権限がありません。")},
    {Trouble::NotAServerList, Same(u"サーバーのデータベースが名簿ではありません。")},
    {Trouble::ConnectionLost, Same(u"名簿のサーバーとの接続が切れました。")},
    {Trouble::ServerBusy, Same(u"ほかのパソコンが名簿を使用中です。")},
    {Trouble::UnstorableText, Same(u"名簿のサーバーに保存できない文字があります。")},
    {Trouble::BadConnection, Same(u"名簿のサーバーの指定が正しくありません。")},
    {Trouble::UnreadableSetting,
     Same(u"設定ファイルの名簿の場所を読めません。「,」を含む値は全体を \"…\" で囲んでください。")},
    {Trouble::ServerDeadlock, Same(u"ほかのパソコンの処理とデッドロックになりました。")},
    {Trouble::ServerTimeout, Same(u"名簿のサーバーの処理が時間内に終わりませんでした。")},
    {Trouble::ReplyTooLarge, Same(u"名簿のサーバーの返事が大きすぎます。")},
    {Trouble::ServerError, Same(u"名簿のサーバーがエラーを返しました。")},
};

// Row i is trouble i: a trouble added to the enum gets its row in its place.
constexpr bool InEnumOrder()
{
    for (std::size_t i = 0; i < std::size(kTroubleTexts); ++i)
        if (static_cast<std::size_t>(kTroubleTexts[i].trouble) != i)
            return false;
    return true;
}
static_assert(InEnumOrder(), "kTroubleTexts must list the troubles in the order of their enum");

}  // namespace

QString TroubleText(Action action, Trouble trouble)
{
    const auto row = static_cast<std::size_t>(trouble);
    if (row >= std::size(kTroubleTexts))
        return {};
    return QString::fromUtf16(kTroubleTexts[row].texts[static_cast<std::size_t>(action)]);
}

QString ServerTroubleText(Trouble trouble)
{
    // The same line whatever the action: it says what the server did.
    return trouble >= Trouble::ServerUnreachable ? TroubleText(Action::Register, trouble) : QString();
}

}  // namespace store
