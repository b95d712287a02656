// Registers customers PREFIX0 .. PREFIX(COUNT-1) through the real main window
// in the current directory and reports each outcome on a line of its own:
// "stored N", "duplicate N", "busy N" (the file stayed locked past the wait)
// or "failed N", flushed once the paste returned.
// With START (milliseconds since the epoch) the first paste waits for that
// moment, so that two workers paste at once; with EVERY (milliseconds) too,
// paste N waits for START + N * EVERY, so that they paste each customer at
// once. With --batch first, the
// customers go to the store in batches (store::RegisterCustomers) instead,
// each batch's outcomes reported once it returned.
#include "mainwin/main_window.h"
#include "store/registration.h"
#include "support/customers.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool batches = argc > 1 && std::strcmp(argv[1], "--batch") == 0;
    if (batches) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: registration_worker [--batch] PREFIX COUNT [START [EVERY]]\n");
        return 2;
    }
    const QString prefix = QString::fromUtf8(argv[1]);
    const int count = QString::fromUtf8(argv[2]).toInt();
    if (batches) {
        for (int first = 0; first < count; first += int(store::kBatchSize)) {
            std::vector<CustomerRecord> batch;
            for (int i = first; i < count && i < first + int(store::kBatchSize); ++i)
                batch.push_back(support::NumberedCustomer(prefix, i));
            const std::vector<store::Registration> outcomes = store::RegisterCustomers(batch);
            for (std::size_t k = 0; k < outcomes.size(); ++k) {
                const store::Registration::Result r = outcomes[k].result;
                std::printf("%s %d\n",
                            r == store::Registration::Result::Stored          ? "stored"
                            : r == store::Registration::Result::AlreadyStored ? "duplicate"
                                                                              : "failed",
                            first + int(k));
            }
            std::fflush(stdout);
        }
        return 0;
    }
    MainWindow form;
    const support::MainWindowControls ui(form);
    const qint64 start = argc >= 4 ? QString::fromUtf8(argv[3]).toLongLong() : 0;
    const qint64 every = argc == 5 ? QString::fromUtf8(argv[4]).toLongLong() : 0;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || every > 0)
            while (QDateTime::currentMSecsSinceEpoch() < start + i * every)
                QThread::usleep(50);
        ui.pasteBox->SetText(support::OrderMail(support::NumberedCustomer(prefix, i)));
        // The first line: a second says what the postal data says against a code.
        const QString status = ui.statusLabel->text().section(u'\n', 0, 0);
        const char *outcome = status == QStringLiteral("名簿登録終了しました。") ? "stored"
                              : status == QStringLiteral("既に登録済です。")     ? "duplicate"
                              : status.endsWith(QStringLiteral("名簿ファイルが使用中です。")) ? "busy"
                                                                                 : "failed";
        std::printf("%s %d\n", outcome, i);
        std::fflush(stdout);
        // What the window said, for the test's report of a failure it did not expect.
        if (std::strcmp(outcome, "failed") == 0)
            std::fprintf(stderr, "paste %d: %s\n", i, status.toUtf8().constData());
    }
    return 0;
}
