#include "import/mdb_reader.h"

#include "import/access_stream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace importing {

namespace {

const QString kProgramName = QStringLiteral("velmiro-access-reader");

QString Unreadable()
{
    return AccessRefusal{AccessRefusal::Code::NotAccess, {}}.Message();
}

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
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // libmdb's warnings, as before
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted())
        throw ReadError(QStringLiteral("Access のファイルを読むプログラム (%1) を起動できません。").arg(kProgramName));

    const QDeadlineTimer deadline(reader.timeLimit);
    QByteArray output;
    bool tooLarge = false;
    bool tooLong = false;
    // Read as it comes, so that the pipe never fills and the limit holds.
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            tooLong = true;
            break;
        }
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        output += child.readAllStandardOutput();
        if (output.size() > reader.outputLimit) {
            tooLarge = true;
            break;
        }
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(-1);
        throw ReadError(tooLarge ? QStringLiteral("ファイルが大きすぎます。") : Unreadable());
    }
    output += child.readAllStandardOutput();
    if (tooLong || output.size() > reader.outputLimit)
        throw ReadError(tooLong ? Unreadable() : QStringLiteral("ファイルが大きすぎます。"));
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
