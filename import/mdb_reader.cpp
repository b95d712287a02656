#include "import/mdb_reader.h"

#include "import/access_stream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace importing {

namespace {

const QString kProgramName = QStringLiteral("velmiro-access-reader");

QString Unreadable()
{
    return AccessRefusal{AccessRefusal::Code::NotAccess, {}}.Message();
}

// libmdb's warnings, passed on to standard error as before, but only the
// first of them: a damaged file can make it write one for every cell read.
class Warnings {
public:
    void Take(const QByteArray &bytes)
    {
        const qsizetype room = std::max<qsizetype>(0, kKept - kept_.size());
        kept_ += bytes.left(room);
        dropped_ += bytes.size() - std::min(room, bytes.size());
    }
    void Show() const
    {
        if (kept_.isEmpty())
            return;
        std::fwrite(kept_.constData(), 1, std::size_t(kept_.size()), stderr);
        if (dropped_ > 0)
            std::fprintf(stderr, "%svelmiro-access-reader: %lld bytes more of warnings left out\n",
                         kept_.endsWith('\n') ? "" : "\n", qint64(dropped_));
    }

private:
    static constexpr qsizetype kKept = 16 * 1024;
    QByteArray kept_;
    qint64 dropped_ = 0;
};

bool IsProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

QString AccessReaderProgram()
{
    const QString forced = qEnvironmentVariable("VELMIRO_ACCESS_READER");
    if (!forced.isEmpty())
        return forced;
    if (!QCoreApplication::instance())
        return {};
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + u'/' + kProgramName, QDir::cleanPath(dir + QStringLiteral("/../libexec/velmiro/") + kProgramName)}) {
        if (IsProgram(candidate))
            return candidate;
    }
    return {};
}

SourceFile ReadAccessFile(const QString &path)
{
    return ReadAccessFile(path, AccessReader{AccessReaderProgram()});
}

SourceFile ReadAccessFile(const QString &path, const AccessReader &reader)
{
    if (reader.program.isEmpty())
        throw ReadError(QStringLiteral("Access のファイルを読むプログラム (%1) が見つかりません。").arg(kProgramName));
    // The path is the program's one argument, never part of a command line.
    QProcess child;
    child.setProgram(reader.program);
    child.setArguments({path});
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted())
        throw ReadError(QStringLiteral("Access のファイルを読むプログラム (%1) を起動できません。").arg(kProgramName));

    const QDeadlineTimer deadline(reader.timeLimit);
    QByteArray output;
    Warnings warnings;
    enum class Stop { No, TooLong, TooLarge } stop = Stop::No;
    // Read as it comes, so that neither pipe fills and the limits hold.
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            stop = Stop::TooLong;
            break;
        }
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
        output += child.readAllStandardOutput();
        warnings.Take(child.readAllStandardError());
        if (output.size() > reader.outputLimit) {
            stop = Stop::TooLarge;
            break;
        }
    }
    if (stop != Stop::No) {
        child.kill();
        child.waitForFinished(-1);
        warnings.Show();
        throw ReadError(stop == Stop::TooLarge ? QStringLiteral("ファイルが大きすぎます。") : Unreadable());
    }
    output += child.readAllStandardOutput();
    warnings.Take(child.readAllStandardError());
    warnings.Show();
    if (output.size() > reader.outputLimit)
        throw ReadError(QStringLiteral("ファイルが大きすぎます。"));
    if (child.exitStatus() != QProcess::NormalExit)
        throw ReadError(Unreadable());  // a crash, or killed by a signal
    if (child.exitCode() != 0) {
        const std::optional<AccessRefusal> refusal = AccessRefusal::FromExitCode(child.exitCode(), output);
        throw ReadError(refusal ? refusal->Message() : Unreadable());
    }
    std::optional<SourceFile> file = ReadAccessTables(output);
    if (!file)
        throw ReadError(Unreadable());
    if (file->tables.empty())
        throw ReadError(AccessRefusal{AccessRefusal::Code::NoTables, {}}.Message());
    return std::move(*file);
}

}  // namespace importing
