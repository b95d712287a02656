#pragma once

// The customer list on a PostgreSQL server. Install() hands the store the
// means to reach one, after which a connection string under store/connection
// puts every registration, list, edit and backup there.

#include <QString>

#include <functional>
#include <optional>

namespace pgstore {

// The schema version of the server's customer list (table velmiro_schema).
inline constexpr int kSchemaVersion = 2;

void Install();

// Asked once a session when the server wants a password that libpq's
// password file (~/.pgpass, PGPASSFILE) does not give: where names the
// server. The answer is held in memory for the process, never written;
// nothing (cancel) fails the action.
using PasswordPrompt = std::function<std::optional<QString>(const QString &where)>;
void SetPasswordPrompt(PasswordPrompt prompt);

// Forgets the connection and any password held for it, as a new session would.
void Disconnect();

}  // namespace pgstore
