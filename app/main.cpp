#include "listwin/location_dialog.h"
#include "mainwin/main_window.h"
#include "names/names.h"
#include "pgstore/server_engine.h"
#include "postal/update.h"
#include "receive/handed_over.h"
#include "toolkit/beside.h"
#include "toolkit/qt_language.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

// --help and --version answer on the terminal and open no window, so they work
// without a display. Any other command line starts the program as it always
// has: Qt's own options (-style, -platform, ...) keep working, and nothing
// else on it is read. Returns the exit code when it answered.
std::optional<int> AnswerCommandLine(int &argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmiro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMIRO_VERSION));
    toolkit::InstallQtTranslation(core, QLocale());

    // Qt's own "Usage:" and "Options:" follow the locale; so do these texts.
    const bool japanese = QLocale().language() == QLocale::Japanese;
    auto say = [japanese](const char *ja, const char *en) { return QString::fromUtf8(japanese ? ja : en); };
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("注文メールを貼りつけると、お客様を今のディレクトリの名簿 meibo.mdb に登録します。",
            "Paste an order e-mail: the customer is stored in meibo.mdb in the current "
            "directory."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  say("この説明を表示します。", "Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     say("版を表示します。", "Shows the version."));
    const QCommandLineOption takeMail(
        QStringLiteral("take-mail"),
        say("メールを1通標準入力から読み（FILE を指定するとそのファイル、mbox、Maildir フォルダーを読み）、"
            "お客様を名簿に登録します。画面は使いません。終了コード: 0 登録した・登録済、"
            "1 確認が必要な注文に入れた、2 お客様が見つからない、75 名簿が使用中か接続できない（あとで再試行）。",
            "Reads one mail from standard input (or the FILEs: mails, mbox files, Maildir folders) and stores "
            "its customer; needs no display. Exit status: 0 stored or already stored, 1 kept for review, "
            "2 no customer found, 75 the list is busy or unreachable (try again later)."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(takeMail);
    parser.addPositionalArgument(QStringLiteral("FILE"), say("--take-mail で読むメール。", "Mails for --take-mail."),
                                 QStringLiteral("[FILE...]"));
    // Qt's one-dash options stay whole: "-reverse" is no bundle of -v and others.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options Qt or nobody knows are no error here; they are the window's business.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("velmiro %s\n", VELMIRO_VERSION);
        // The postal data's date tells whether it needs 郵便番号データを更新….
        if (const std::optional<postal::TableInfo> table = postal::TableInUse())
            std::printf("%s %s (%s)\n", qPrintable(say("郵便番号データ", "postal codes")), qPrintable(table->date),
                        qPrintable(table->source));
        else
            std::printf("%s\n", qPrintable(say("郵便番号データが見つかりません。", "postal codes: no table found")));
        // ENAMDICT's licence asks for its name and licence wherever its data is used.
        if (names::Available())
            std::printf("%s %s\n", qPrintable(say("氏名と読みのデータ", "names and readings")),
                        qPrintable(names::DataSource()));
        else
            std::printf("%s\n",
                        qPrintable(say("氏名と読みのデータが見つかりません。", "names and readings: no table found")));
        return 0;
    }
    if (parser.isSet(takeMail)) {
        // A list on a server too; no one is there to type its password.
        pgstore::Install();
        const receive::HandedOver taken = receive::TakeHandedOverMail(parser.positionalArguments(), stdin, japanese);
        std::printf("%s\n", qPrintable(taken.line));
        return taken.status;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    // A list on a PostgreSQL server, when the settings name one; its password
    // asked once a session unless libpq's password file has it, on the
    // window's thread also when the store works beside it.
    pgstore::Install();
    pgstore::SetPasswordPrompt([](const QString &where) {
        return toolkit::OnWindowThread([&] { return listwin::AskServerPassword(where); });
    });
    MainWindow form;
    form.show();
    return QApplication::exec();
}
