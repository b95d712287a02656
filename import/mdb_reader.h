#pragma once

// Access files (.mdb, Jet 3 and Jet 4) through mdbtools' libmdb: every user
// table as a table, values as libmdb writes them as text.

#include "import/source_table.h"

#include <QString>

namespace importing {

// Throws ReadError when the file cannot be opened as an Access file.
// Jet 3 text is always read as CP932: the code page a Japanese Windows wrote
// it in, with the NEC and IBM extensions (①, ㈱, 髙) strict Shift_JIS lacks.
SourceFile ReadAccessFile(const QString &path);

}  // namespace importing
