#include "keyring/keyring.h"

#include <libsecret/secret.h>

namespace keyring {

namespace {

const SecretSchema *Schema()
{
    static const SecretSchema schema = {
        "org.velmiro.MailServer",
        SECRET_SCHEMA_NONE,
        {
            {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct Attributes {
    QByteArray protocol, server, user;
    explicit Attributes(const Account &a)
        : protocol(a.protocol.toUtf8()), server(a.server.toLower().toUtf8()), user(a.user.toUtf8())
    {
    }
};

}  // namespace

Lookup Find(const Account &account)
{
    const Attributes a(account);
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(Schema(), nullptr, &error, "protocol", a.protocol.constData(),
                                                "server", a.server.constData(), "user", a.user.constData(), nullptr);
    if (error) {
        g_error_free(error);
        return {Status::NoKeyring, {}};
    }
    if (!secret)
        return {Status::NotFound, {}};
    Lookup found{Status::Found, QByteArray(secret)};
    secret_password_free(secret);  // wipes the memory it was in
    return found;
}

bool Store(const Account &account, const QByteArray &password)
{
    const Attributes a(account);
    const QByteArray label = QStringLiteral("Velmiro: %1 (%2)").arg(account.server, account.user).toUtf8();
    GError *error = nullptr;
    const gboolean ok = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.constData(), nullptr, &error, "protocol",
        a.protocol.constData(), "server", a.server.constData(), "user", a.user.constData(), nullptr);
    if (error)
        g_error_free(error);
    return ok;
}

bool Forget(const Account &account)
{
    const Attributes a(account);
    GError *error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "protocol", a.protocol.constData(), "server",
                               a.server.constData(), "user", a.user.constData(), nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

}  // namespace keyring
