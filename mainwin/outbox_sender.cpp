#include "mainwin/outbox_sender.h"

#include "store/location.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

int OutboxSender::retryMs = 30000;

OutboxSender::OutboxSender(QObject *parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &OutboxSender::Try);
}

void OutboxSender::Watch()
{
    waiting_ = store::HeldCustomers() > 0;
    if (!waiting_) {
        timer_.stop();
        return;
    }
    if (!timer_.isActive())
        timer_.start(retryMs);
}

store::Delivery OutboxSender::SendNow()
{
    if (!waiting_)
        return {};
    const store::Delivery delivery = store::SendHeldCustomers();
    Watch();
    return delivery;
}

void OutboxSender::Try()
{
    if (asking_)
        return;
    const QString connection = store::ListConnection();
    if (connection.isEmpty() || store::HeldCustomers() == 0) {
        timer_.stop();
        return;
    }
    asking_ = true;
    // The thread owns nothing of the window: it takes the string and gives
    // a flag. Should the window be gone when it ends, nothing is sent.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QThread *asking = QThread::create([connection, answered] { *answered = store::ServerAnswers(connection); });
    connect(asking, &QThread::finished, asking, &QObject::deleteLater);
    connect(asking, &QThread::finished, this, [this, answered] {
        asking_ = false;
        if (!*answered)
            return;
        const store::Delivery delivery = SendNow();
        if (delivery.stored + delivery.alreadyStored > 0)
            emit Sent(delivery);
    });
    asking->start();
}
