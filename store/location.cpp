#include "store/location.h"

#include "settings/user_settings.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace store {
namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

ConnectionParser &Parser()
{
    static ConnectionParser parser;
    return parser;
}

// The value of store/connection as it stands in an INI file, before QSettings
// reads it: under [store] as QSettings writes it, or as store\connection
// under [General]. Nothing when the file does not hold the key.
std::optional<QString> RawValue(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray section;
    std::optional<QString> found;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const bool general = section.isEmpty() || section == "General";
        if ((section == "store" && key == "connection") ||
            (general && (key == "store\\connection" || key == "store/connection")))
            found = QString::fromUtf8(line.mid(equals + 1).trimmed());  // the last one counts, as in QSettings
    }
    return found;
}

// A value QSettings read as a list (a comma outside double quotes) read
// whole from its file, when the file's text is exactly what QSettings split:
// no quotes or escapes it would have taken out, and parts that are the file's
// text between its commas. Nothing when that cannot be told.
std::optional<QString> WholeValue(const QStringList &parts, const QSettings &settings)
{
    std::optional<QString> raw = RawValue(settings.fileName());
    if (!raw)
        raw = RawValue(QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("velmiro"),
                                 QStringLiteral("velmiro"))
                           .fileName());
    if (!raw || raw->contains(u'"') || raw->contains(u'\\'))
        return std::nullopt;
    QStringList split = raw->split(u',');
    for (QString &part : split)
        part = part.trimmed();
    if (split != parts)
        return std::nullopt;
    return raw;
}

}  // namespace

ListSetting ReadListSetting()
{
    const QSettings settings = settings::Open();
    const QVariant value = settings.value(QLatin1String(kConnectionKey));
    if (value.typeId() == QMetaType::QString)
        return {value.toString().trimmed(), true};
    if (value.typeId() == QMetaType::QStringList) {
        // libpq's host=a,b and options with commas, written unquoted: a list
        // to QSettings. Never taken for no setting, which is meibo.mdb here.
        const QStringList parts = value.toStringList();
        if (const std::optional<QString> whole = WholeValue(parts, settings))
            return {whole->trimmed(), true};
        return {parts.join(u','), false};
    }
    // A number or nothing there is no connection string: meibo.mdb as before.
    return {};
}

QString ListConnection()
{
    return ReadListSetting().connection;
}

bool SetListConnection(const QString &connection)
{
    const QString kept = connection.trimmed();
    if (!kept.isEmpty() && (!ParseConnection(kept) || NamesPassword(kept)))
        return false;
    QSettings settings = settings::Open();
    if (!settings::KeepPrivate(settings))
        return false;
    if (kept.isEmpty())
        settings.remove(QLatin1String(kConnectionKey));
    else
        settings.setValue(QLatin1String(kConnectionKey), kept);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ListIsOnServer()
{
    const ListSetting setting = ReadListSetting();
    return !setting.readable || !setting.connection.isEmpty();
}

void InstallConnectionParser(ConnectionParser parser)
{
    Parser() = std::move(parser);
}

std::optional<ConnectionOptions> ParseConnection(const QString &connection)
{
    if (!Parser())
        return std::nullopt;
    return Parser()(connection);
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
    const QString s = connection.trimmed();
    if (s.startsWith(QLatin1String("postgresql://")) || s.startsWith(QLatin1String("postgres://")))
        return std::nullopt;
    const std::optional<ConnectionOptions> options = ParseConnection(s);
    if (!options)
        return std::nullopt;
    ConnectionPairs pairs;
    for (const ConnectionOption &option : *options)
        pairs.emplace_back(option.key, option.value);
    return pairs;
}

bool NamesPassword(const QString &connection)
{
    const std::optional<ConnectionOptions> options = ParseConnection(connection);
    if (!options)
        return false;
    for (const ConnectionOption &option : *options)
        if (option.secret)
            return true;
    return false;
}

}  // namespace store
