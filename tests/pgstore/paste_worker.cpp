// Pastes customers FROM .. TO-1 (support::NumberedCustomer "客") into the
// real main window, the list wherever the settings say, and prints each
// outcome as "stored N", "duplicate N" or "failed N". With START
// (milliseconds since the epoch) the first paste waits for that moment.
#include "mainwin/main_window.h"
#include "pgstore/server_engine.h"
#include "support/customers.h"
#include "support/windows.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: paste_worker FROM TO START\n");
        return 2;
    }
    pgstore::Install();
    const int from = std::atoi(argv[1]), to = std::atoi(argv[2]);
    const qint64 start = QString::fromUtf8(argv[3]).toLongLong();
    MainWindow form;
    const support::MainWindowControls ui(form);
    while (QDateTime::currentMSecsSinceEpoch() < start)
        QThread::usleep(100);
    for (int i = from; i < to; ++i) {
        ui.pasteBox->SetText(support::OrderMail(support::NumberedCustomer(QStringLiteral("客"), i)));
        const QString status = ui.statusLabel->text();
        const char *outcome = status == QStringLiteral("名簿登録終了しました。") ? "stored"
                              : status == QStringLiteral("既に登録済です。")     ? "duplicate"
                                                                                 : "failed";
        std::printf("%s %d\n", outcome, i);
        std::fflush(stdout);
    }
    return 0;
}
