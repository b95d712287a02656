#pragma once

// Where the customer list lives: meibo.mdb in the current directory, or a
// PostgreSQL server. Kept in the settings under store/connection as a libpq
// connection string (empty: meibo.mdb here), so that an administrator can
// set it for every desktop (/etc/xdg/velmiro/velmiro.ini). Never a password.

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace store {

inline constexpr char kConnectionKey[] = "store/connection";

// What the settings say of where the list lives.
struct ListSetting {
    // The connection string; empty when the settings hold none, or something
    // that is no text (a number).
    QString connection;
    // False when the settings hold a value that cannot be read as one text:
    // an INI value with a comma outside double quotes reads as a list. Such a
    // list is never taken for meibo.mdb here; connection then holds its parts
    // joined with commas, for the user to see and mend.
    bool readable = true;
};
ListSetting ReadListSetting();

// The connection string the settings hold (ReadListSetting's connection).
QString ListConnection();
// Keeps connection, trimmed (empty: meibo.mdb here), in a settings file only
// its owner can read. False, keeping nothing, when it carries a password in
// any spelling libpq reads (which would lie on disk in clear), when the
// server engine cannot read it, or when the settings cannot be written.
bool SetListConnection(const QString &connection);
// The settings put the list on a server (or hold a setting that says so in a
// form that cannot be read).
bool ListIsOnServer();

// One keyword of a connection string as libpq reads it.
struct ConnectionOption {
    QString key;
    QString value;
    bool secret = false;  // a password or a key's passphrase: never kept, never shown
};
using ConnectionOptions = std::vector<ConnectionOption>;
// The server engine's reading of a connection string (key = value or a
// URI, percent-encoding decoded), the keywords that have a value, or nothing
// when libpq would not read it. Installed with the server engine
// (pgstore::Install); without one no string is read.
using ConnectionParser = std::function<std::optional<ConnectionOptions>(const QString &connection)>;
void InstallConnectionParser(ConnectionParser parser);
std::optional<ConnectionOptions> ParseConnection(const QString &connection);

// libpq's key = value form, the values quoted where they need it; pairs
// with an empty value are left out.
using ConnectionPairs = std::vector<std::pair<QString, QString>>;
QString JoinConnection(const ConnectionPairs &pairs);
// The pairs of a key = value string, as ParseConnection reads them; nothing
// for a URI (postgresql://...) or a string libpq would not read.
std::optional<ConnectionPairs> SplitConnection(const QString &connection);
// The string, as libpq reads it, carries a password or another secret in any
// spelling (password=, sslpassword=, a URI's user:password@ or ?pass%77ord=).
bool NamesPassword(const QString &connection);

}  // namespace store
