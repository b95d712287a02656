#include "export/export_formats.h"

#include "settings/user_settings.h"

namespace exporting {
namespace {

struct Key {
    const char *name;
    QString Sender::*field;
};
constexpr Key kKeys[] = {
    {"sender/name", &Sender::name},
    {"sender/postalCode", &Sender::postalCode},
    {"sender/address", &Sender::address},
    {"sender/telephone", &Sender::telephone},
    {"sender/b2CustomerCode", &Sender::b2CustomerCode},
    {"sender/b2FreightNumber", &Sender::b2FreightNumber},
    {"sender/itemName", &Sender::itemName},
};

}  // namespace

Sender LoadSender()
{
    Sender sender;
    sender.shipDate = QDate::currentDate();
    // The shop's own data, kept apart from the customers.
    const QSettings settings = settings::Open();
    if (settings.status() != QSettings::NoError)
        return sender;
    for (const Key &key : kKeys) {
        const QVariant value = settings.value(QLatin1String(key.name));
        if (value.typeId() == QMetaType::QString)
            sender.*key.field = value.toString();
    }
    const QDate date = QDate::fromString(settings.value(QStringLiteral("sender/shipDate")).toString(), Qt::ISODate);
    if (date.isValid() && date > sender.shipDate)
        sender.shipDate = date;
    // A kind this list does not know, and a delivery date before the ship
    // date, read as none set.
    if (const QString slip = settings.value(QStringLiteral("sender/b2SlipType")).toString(); IsB2SlipType(slip))
        sender.b2SlipType = slip;
    const QDate delivery =
        QDate::fromString(settings.value(QStringLiteral("sender/deliveryDate")).toString(), Qt::ISODate);
    if (delivery.isValid() && delivery >= sender.shipDate)
        sender.deliveryDate = delivery;
    return sender;
}

void SaveSender(const Sender &sender)
{
    QSettings settings = settings::Open();
    if (!settings::KeepPrivate(settings))
        return;
    for (const Key &key : kKeys)
        settings.setValue(QLatin1String(key.name), sender.*key.field);
    settings.setValue(QStringLiteral("sender/shipDate"), sender.shipDate.toString(Qt::ISODate));
    settings.setValue(QStringLiteral("sender/b2SlipType"), sender.b2SlipType);
    if (sender.deliveryDate.isValid())
        settings.setValue(QStringLiteral("sender/deliveryDate"), sender.deliveryDate.toString(Qt::ISODate));
    else
        settings.remove(QStringLiteral("sender/deliveryDate"));
    settings.sync();
}

}  // namespace exporting
