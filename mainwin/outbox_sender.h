#pragma once

// Sends the customers the outbox holds once their server answers again:
// every half minute while some wait, the server asked on a thread of its own
// (an absent server takes seconds to give up on), the sending itself on the
// window's thread, as a paste would store.

#include "store/outbox.h"

#include <QObject>
#include <QTimer>

class OutboxSender : public QObject {
    Q_OBJECT
public:
    // How long between two tries, in milliseconds; tests shorten it.
    static int retryMs;

    explicit OutboxSender(QObject *parent = nullptr);

    // Tries from now on while customers wait (and starts trying when some
    // do already, e.g. from before the program was last closed).
    void Watch();
    // Sends at once when customers wait: the server has just stored a
    // paste, so it is back. Quick when none wait: a paste takes no look at
    // the outbox's file.
    store::Delivery SendNow();

signals:
    // After a try of the timer's that moved at least one customer.
    void Sent(const store::Delivery &delivery);

private:
    void Try();

    QTimer timer_;
    bool waiting_ = false;  // customers were held, as far as this window knows
    bool asking_ = false;
};
