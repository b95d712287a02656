// One fetch in a process of its own, for the test that kills it: the
// mailbox from the environment, the list in the current directory.

#include "receive/receiver.h"
#include "receive/take_mail.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

// Performs a single fetch with settings built from the CHILD_ environment variables, then reports
// it twice: a line of four numbers on standard output and an exit code of 0 for Problem::None, 1
// otherwise. The settings path has to be redirected before the fetch, so that its state lands in
// the caller's directory.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qEnvironmentVariable("CHILD_CONFIG"));
    receive::MailboxSettings settings;
    settings.protocol = qEnvironmentVariable("CHILD_PROTOCOL") == u"pop3" ? receive::Protocol::Pop3
                                                                         : receive::Protocol::Imap;
    settings.host = QStringLiteral("localhost");
    settings.port = qEnvironmentVariableIntValue("CHILD_PORT");
    settings.user = qEnvironmentVariable("CHILD_USER");
    settings.caFile = qEnvironmentVariable("CHILD_CA");
    if (qEnvironmentVariable("CHILD_AFTER") == u"move") {
        settings.imapAfter = receive::ImapAfter::Move;
        settings.moveTo = QStringLiteral("Done");
    }
    // Any other value, such as "mark", sets nothing here and leaves the default.
    if (qEnvironmentVariable("CHILD_AFTER") == u"delete")
        settings.pop3After = receive::Pop3After::Delete;
    const receive::Summary summary = receive::ReceiveNewMail(
        settings, qgetenv("CHILD_PASSWORD"),
        receive::MailConsumer(receive::DefaultKeys(), {}, receive::Source::Mailbox));
    // Printed after the fetch has returned, so a killed process gives no line, which tells the
    // parent it was cut off.
    std::printf("%d %d %d %d\n", int(summary.problem), summary.received, summary.stored, summary.already);
    return summary.problem == receive::Problem::None ? 0 : 1;
}
