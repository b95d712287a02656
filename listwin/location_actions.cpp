// Where the customer list lives (名簿の場所…), and moving this folder's
// meibo.mdb to the server the list now lives on (名簿をサーバーへ移す…).
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "listwin/location_dialog.h"
#include "store/customer_list.h"
#include "store/location.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"

#include <QDir>
#include <QLabel>
#include <QLocale>

#include <optional>

namespace {

// What to tell about a failure on the way to the server or in this folder's file.
QString Reason(store::Trouble trouble)
{
    const QString server = store::ServerTroubleText(trouble);
    if (!server.isEmpty())
        return server;
    switch (trouble) {
    case store::Trouble::Busy:
        return QStringLiteral("名簿ファイルが使用中です。");
    case store::Trouble::Missing:
    case store::Trouble::NotACustomerList:
    case store::Trouble::OldAccessFile:
    case store::Trouble::Unreadable:
        return QStringLiteral("このフォルダーの名簿ファイルを読めません。");
    default:
        return QStringLiteral("名簿のサーバーに書き込めません。");
    }
}

QString Count(std::size_t n)
{
    return QLocale(QLocale::Japanese).toString(qulonglong(n));
}

}  // namespace

void ListWindow::ChooseLocation()
{
    listwin::LocationDialog dialog(store::ListConnection(), this);
    for (;;) {
        if (listwin::ExecDialog(dialog) != QDialog::Accepted)
            return;
        const std::optional<QString> connection = dialog.Connection();
        if (!connection) {
            dialog.ShowProblem(QStringLiteral("サーバーを指定してください。パスワードはここに入れず、~/.pgpass に書いてください。"));
            continue;
        }
        if (!connection->isEmpty()) {
            // Tried before it is kept: a list that cannot be reached is not
            // made every desktop's by a slip of the keyboard.
            std::optional<store::Done> reached;
            {
                const toolkit::BusyPointer busy;
                reached = store::CheckServerList(*connection);
            }
            if (!*reached) {
                dialog.ShowProblem(QStringLiteral("つなげませんでした。") + Reason(reached->trouble()));
                continue;
            }
        }
        if (!store::SetListConnection(*connection)) {
            dialog.ShowProblem(QStringLiteral("設定を保存できませんでした。"));
            continue;
        }
        break;
    }
    // The list from its new place, at once, with a word of where that is;
    // one that is not there yet leaves the window open.
    lastSearch_ = {store::ListFilter::All, {}};
    RerunLastSearch();
    ShowPlace(QStringLiteral("名簿の場所を変えました。") + PlaceText());
}

QString ListWindow::PlaceText()
{
    const QString connection = store::ListConnection();
    if (connection.isEmpty())
        return QStringLiteral("今の名簿：このフォルダー（%1）の meibo.mdb").arg(QDir::current().dirName());
    QString host, database;
    if (const std::optional<store::ConnectionPairs> pairs = store::SplitConnection(connection)) {
        for (const auto &[key, value] : *pairs) {
            if (key == u"host" && host.isEmpty())
                host = value;
            else if (key == u"dbname")
                database = value;
        }
    }
    // A socket's folder is a server on this PC.
    const QString server =
        host.isEmpty() || host.startsWith(u'/') ? QStringLiteral("この PC のサーバー") : QStringLiteral("サーバー ") + host;
    return database.isEmpty() ? QStringLiteral("今の名簿：%1").arg(server)
                              : QStringLiteral("今の名簿：%1 のデータベース %2").arg(server, database);
}

void ListWindow::ShowPlace(const QString &news, bool warning)
{
    placeLabel_->setText(news.isEmpty() ? PlaceText() : news);
    placeLabel_->setToolTip(store::ListConnection().isEmpty()
                                ? QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("meibo.mdb")))
                                : QString());
    // A banner that says why the list shown is not the newest.
    placeLabel_->setProperty("banner", warning);
    placeLabel_->setStyleSheet(warning ? QStringLiteral("QLabel { background: #fff3c4; color: #5a4300; padding: 2px; }")
                                       : QString());
    LayOut();  // the banner is taller than the line
}

void ListWindow::MoveListToServer()
{
    if (!listwin::AskYesNo(this,
                           QStringLiteral("このフォルダーの名簿 (meibo.mdb) の顧客を名簿のサーバーへ移しますか？\n"
                                          "同じ名前・住所・電話番号の顧客は移しません。meibo.mdb はそのまま残ります。"),
                           QStringLiteral("名簿をサーバーへ移す")))
        return;
    std::optional<store::Outcome<store::Moved>> outcome;
    {
        const toolkit::BusyPointer busy;
        outcome = store::MoveFolderListToServer();
    }
    if (!*outcome) {
        listwin::Warn(QStringLiteral("移せませんでした。名簿のサーバーは元のままです。\n") +
                      Reason(outcome->trouble()));
        return;
    }
    const store::Moved &moved = **outcome;
    QString text = QStringLiteral("このフォルダーの名簿の %1件を名簿のサーバーへ移しました。\n新しく登録 %2件・登録済 %3件")
                       .arg(Count(moved.read), Count(moved.stored), Count(moved.alreadyStored));
    if (moved.refused > 0)
        text += QStringLiteral("・サーバーに入らない値 %1件").arg(Count(moved.refused));
    text += QStringLiteral("\nこのフォルダーの meibo.mdb はそのままです。");
    listwin::Inform(this, text);
    RerunLastSearch();
}
