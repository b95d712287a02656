#include "store/location.h"

#include <QSettings>
#include <QVariant>

namespace store {
namespace {

QSettings Settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"));
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

}  // namespace

QString ListConnection()
{
    const QVariant value = Settings().value(QLatin1String(kConnectionKey));
    // A list or a number there is no connection string: meibo.mdb as before.
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString().trimmed();
}

bool SetListConnection(const QString &connection)
{
    const QString kept = connection.trimmed();
    if (NamesPassword(kept))
        return false;
    QSettings settings = Settings();
    if (kept.isEmpty())
        settings.remove(QLatin1String(kConnectionKey));
    else
        settings.setValue(QLatin1String(kConnectionKey), kept);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ListIsOnServer()
{
    return !ListConnection().isEmpty();
}

QString JoinConnection(const ConnectionPairs &pairs)
{
    QString joined;
    for (const auto &[key, value] : pairs) {
        if (value.isEmpty())
            continue;
        bool plain = true;
        for (QChar c : value)
            plain = plain && !IsBlank(c) && c != u'\'' && c != u'\\' && c != u'=';
        QString quoted = value;
        if (!plain) {
            quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            quoted = u'\'' + quoted + u'\'';
        }
        if (!joined.isEmpty())
            joined += u' ';
        joined += key + u'=' + quoted;
    }
    return joined;
}

std::optional<ConnectionPairs> SplitConnection(const QString &connection)
{
    // The key = value grammar of libpq's conninfo: blanks between pairs and
    // around '=', values bare or in single quotes with \' and \\.
    ConnectionPairs pairs;
    const QString s = connection;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
    };
    if (s.startsWith(QLatin1String("postgresql://")) || s.startsWith(QLatin1String("postgres://")))
        return std::nullopt;
    for (skipBlanks(); i < s.size(); skipBlanks()) {
        QString key;
        while (i < s.size() && !IsBlank(s[i]) && s[i] != u'=')
            key += s[i++];
        skipBlanks();
        if (key.isEmpty() || i >= s.size() || s[i] != u'=')
            return std::nullopt;
        ++i;
        skipBlanks();
        QString value;
        if (i < s.size() && s[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == u'\\' && i + 1 < s.size()) {
                    value += s[i + 1];
                    i += 2;
                } else if (s[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += s[i++];
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < s.size() && !IsBlank(s[i])) {
                if (s[i] == u'\\' && i + 1 < s.size())
                    ++i;
                value += s[i++];
            }
        }
        pairs.emplace_back(key, value);
    }
    return pairs;
}

bool NamesPassword(const QString &connection)
{
    if (const std::optional<ConnectionPairs> pairs = SplitConnection(connection)) {
        for (const auto &pair : *pairs)
            if (pair.first == QLatin1String("password"))
                return true;
        return false;
    }
    // A URI: postgresql://user:secret@host/..., or ?password=... among its parameters.
    const qsizetype scheme = connection.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return false;
    const qsizetype authorityEnd = connection.indexOf(u'/', scheme + 3);
    const QString authority = connection.mid(scheme + 3, authorityEnd < 0 ? -1 : authorityEnd - scheme - 3);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0 && authority.left(at).contains(u':'))
        return true;
    const qsizetype query = connection.indexOf(u'?');
    return query >= 0 && (connection.indexOf(QLatin1String("?password="), query) >= 0 ||
                          connection.indexOf(QLatin1String("&password="), query) >= 0);
}

}  // namespace store
