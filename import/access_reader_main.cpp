// velmiro-access-reader FILE: reads an Access file with libmdb and writes its
// tables to standard output for the program that started it (see
// access_stream.h). A file libmdb refuses ends it with the refusal's exit
// code; whatever libmdb does to a damaged file ends only this process.
#include "import/access_stream.h"
#include "import/mdb_library.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: velmiro-access-reader FILE\n", stderr);
        return 2;
    }
    // The tables go out on a descriptor of their own; whatever libmdb prints
    // on standard output goes to standard error and cannot garble them.
    const int tables = ::dup(STDOUT_FILENO);
    if (tables < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    QFile out;
    if (!out.open(tables, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return 2;
    using importing::AccessRefusal;
    try {
        const importing::SourceFile file = importing::ReadAccessFileInProcess(argv[1]);
        return importing::WriteAccessTables(out, file) && out.flush() ? 0 : 2;
    } catch (const AccessRefusal &refusal) {
        importing::WriteAccessRefusal(out, refusal);
        out.flush();
        return int(refusal.code);
    }
}
