// Pastes customers FROM .. TO-1 (support::NumberedCustomer "客") into the
// real main window, the list wherever the settings say, and prints each
// outcome as "stored N", "duplicate N" or "failed N". With START
// (milliseconds since the epoch) the first paste waits for that moment.
// "mark START" instead marks every open order shipped at that moment, as
// 発送済みにしますか？ does, and prints "marked ID" for each it marked.
#include "mainwin/main_window.h"
#include "orders/shipping.h"
#include "pgstore/server_engine.h"
#include "support/customers.h"
#include "support/windows.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

// A door's value; the worker ends at once, failing, when it failed.
template <typename T>
T Ok(store::Outcome<T> outcome)
{
    if (!outcome) {
        std::fprintf(stderr, "the store's door failed (trouble %d)\n", int(outcome.trouble()));
        std::exit(1);
    }
    return std::move(*outcome);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pgstore::Install();
    if (argc == 3 && QByteArrayView(argv[1]) == "mark") {
        const qint64 start = QString::fromUtf8(argv[2]).toLongLong();
        store::CustomerList list = Ok(store::OpenCustomerList(store::Purpose::Edit));
        std::vector<store::OrderId> open;
        for (const store::Order &order : Ok(list.ReadOrders(store::OrderFilter::Unshipped())))
            open.push_back(order.id);
        while (QDateTime::currentMSecsSinceEpoch() < start)
            QThread::usleep(100);
        for (store::OrderId id : Ok(shipping::MarkShipped(list, open, store::Today())).marked)
            std::printf("marked %lld\n", static_cast<long long>(id));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: paste_worker FROM TO START | paste_worker mark START\n");
        return 2;
    }
    const int from = std::atoi(argv[1]), to = std::atoi(argv[2]);
    const qint64 start = QString::fromUtf8(argv[3]).toLongLong();
    MainWindow form;
    const support::MainWindowControls ui(form);
    while (QDateTime::currentMSecsSinceEpoch() < start)
        QThread::usleep(100);
    for (int i = from; i < to; ++i) {
        ui.pasteBox->SetText(support::OrderMail(support::NumberedCustomer(QStringLiteral("客"), i)));
        // The first line: a second says what the postal data says against a code.
        const QString status = ui.statusLabel->text().section(u'\n', 0, 0);
        const char *outcome = status == QStringLiteral("名簿登録終了しました。") ? "stored"
                              : status == QStringLiteral("既に登録済です。")     ? "duplicate"
                                                                                 : "failed";
        std::printf("%s %d\n", outcome, i);
        std::fflush(stdout);
    }
    return 0;
}
