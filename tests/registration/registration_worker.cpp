// Registers customers PREFIX0 .. PREFIX(COUNT-1) through the real main window
// in the current directory and reports each outcome on a line of its own:
// "stored N", "duplicate N" or "failed N", flushed once the paste returned.
// With START (milliseconds since the epoch) the first paste waits for that
// moment, so that two workers paste at once.
#include "mainwin/main_window.h"
#include "toolkit/toolkit.h"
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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: registration_worker PREFIX COUNT [START]\n");
        return 2;
    }
    const QString prefix = QString::fromUtf8(argv[1]);
    const int count = QString::fromUtf8(argv[2]).toInt();
    MainWindow form;
    const support::MainWindowControls ui(form);
    if (argc == 4) {
        const qint64 start = QString::fromUtf8(argv[3]).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start)
            QThread::usleep(100);
    }
    for (int i = 0; i < count; ++i) {
        ui.pasteBox->SetText(support::OrderMail(support::NumberedCustomer(prefix, i)));
        const QString status = ui.statusLabel->text();
        const char *outcome = status == QStringLiteral("名簿登録終了しました。") ? "stored"
                              : status == QStringLiteral("既に登録済です。")     ? "duplicate"
                                                                                 : "failed";
        std::printf("%s %d\n", outcome, i);
        std::fflush(stdout);
    }
    return 0;
}
