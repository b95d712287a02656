#pragma once

// Reading an Access file with mdbtools' libmdb in this process. Only the
// reader program (access_reader_main.cpp) does this: libmdb can abort, loop
// or crash on a damaged file, and that must not take the window with it.

#include "import/access_stream.h"
#include "import/source_table.h"

#include <QString>

namespace importing {

// Throws AccessRefusal when libmdb refuses the file.
// Jet 3 text is always read as CP932: the code page a Japanese Windows wrote
// it in, with the NEC and IBM extensions (①, ㈱, 髙) strict Shift_JIS lacks.
SourceFile ReadAccessFileInProcess(const char *path);

}  // namespace importing
