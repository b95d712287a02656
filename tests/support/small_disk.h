#pragma once

// A disk that fills, for tests of what a full disk is told as: the test runs
// itself again in a mount namespace of its own (unshare, as an unprivileged
// user too where the kernel allows it) with a small tmpfs mounted on a
// directory, and that run does the work there. Skipped where no namespace
// can be made.
//
//   TEST_F(..., X) {
//       if (const QString dir = support::SmallDiskDir(); dir.isEmpty())
//           return support::RunOnSmallDisk("Suite.X");  // the outer run
//       ... the work in dir, which holds kSmallDiskKiB ...
//   }

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace support {

inline constexpr int kSmallDiskKiB = 256;

// The small disk's directory in the inner run; empty in the outer one.
inline QString SmallDiskDir()
{
    return qEnvironmentVariable("VELMIRO_SMALL_DISK");
}

// Runs the test test (Suite.Name) of this program again on a small disk;
// fails the outer test when the inner one fails.
inline void RunOnSmallDisk(const char *test)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare -rm)";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMIRO_SMALL_DISK"), dir.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=%1k velmiro-small-disk \"$1\" && shift && exec \"$@\"")
            .arg(kSmallDiskKiB);
    run.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                          QStringLiteral("sh"), dir.path(), QCoreApplication::applicationFilePath(),
                                          QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace support
