#pragma once

// Access files (.mdb, Jet 3 and Jet 4) through mdbtools' libmdb: every user
// table as a table, values as libmdb writes them as text. libmdb reads in a
// program of its own (velmiro-access-reader), so that a damaged or hostile
// file that makes it crash or loop ends that program, not this one.

#include "import/source_table.h"

#include <QString>

#include <chrono>

namespace importing {

// Throws ReadError when the file cannot be opened as an Access file, also
// when the reader crashes, is killed, takes longer than its time or writes
// something that is not its tables.
// Jet 3 text is always read as CP932: the code page a Japanese Windows wrote
// it in, with the NEC and IBM extensions (①, ㈱, 髙) strict Shift_JIS lacks.
SourceFile ReadAccessFile(const QString &path);

struct AccessReader {
    QString program;  // the reader program to start
    std::chrono::milliseconds timeLimit{60'000};
    // Far beyond the tables of the largest file read (256 MB).
    qint64 outputLimit = 1024ll * 1024 * 1024;
};
SourceFile ReadAccessFile(const QString &path, const AccessReader &reader);

// The reader program: VELMIRO_ACCESS_READER when set (the tests' build),
// else beside this program, else where it is installed from this program's
// bin/ (../libexec/velmiro/). Empty when none is found.
QString AccessReaderProgram();

}  // namespace importing
