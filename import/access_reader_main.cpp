// velmiro-access-reader FILE: reads an Access file with libmdb and writes its
// tables to standard output for the program that started it (see
// access_stream.h). A file libmdb refuses ends it with the refusal's exit
// code; whatever libmdb does to a damaged file ends only this process.
#include "import/access_stream.h"
#include "import/mdb_library.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMIRO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMIRO_ASAN 1
#endif

namespace {

// libmdb following a damaged file's pages in a circle may also allocate
// without end (hundreds of MB a second); no customer list needs this much.
#ifdef VELMIRO_ASAN
}  // namespace
// AddressSanitizer maps far more than any limit on the process's data would
// allow; it watches the memory in use itself.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=2048";
}
namespace {
void LimitMemory() {}
#else
void LimitMemory()
{
    constexpr rlim_t kMost = rlim_t(2) << 30;
    const rlimit limit{kMost, kMost};
    ::setrlimit(RLIMIT_DATA, &limit);
}
#endif

// When memory runs short anyway, this process is the one to end.
void EndFirstWhenMemoryRunsOut()
{
    if (std::FILE *adjust = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", adjust);
        std::fclose(adjust);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: velmiro-access-reader FILE\n", stderr);
        return 2;
    }
    LimitMemory();
    EndFirstWhenMemoryRunsOut();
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
