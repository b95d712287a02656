#pragma once

// A meibo.mdb written by the old Access program: told by its first bytes,
// and moved aside (kept as it is) so that a customer list can take its name.

#include <QByteArrayView>
#include <QString>

namespace store {

// The first bytes of a Jet or ACE database (Access .mdb / .accdb).
bool HasJetSignature(QByteArrayView head);

// meibo.mdb in the current directory is such an Access file.
bool CustomerFileIsAccess();

// Renames that meibo.mdb to meibo-access-YYYYMMDD-HHMMSS.mdb beside it (-2,
// -3 … when taken), never replacing a file, and returns the new name. Its
// bytes stay as they are. Throws dao::Error.
QString MoveOldAccessFileAside();

// Gives the moved file its name back, when meibo.mdb is still free.
// Throws dao::Error.
void PutOldAccessFileBack(const QString &keptName);

}  // namespace store
