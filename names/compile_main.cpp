// The build's names compiler: reads the name dictionaries as Debian installs
// them and writes the compact table the program maps.
//   velmiro_names_compile --enamdict FILE --ipadic Noun.name.csv --source TEXT --output FILE

#include "names/table_builder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Feeds both dictionaries into one in-memory builder, ENAMDICT first, and calls Write only once
// both were read, so an unreadable input ends the run before the output step. Each failure ends
// main with exit code 1, which a build step can stop on.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption enamdict(QStringLiteral("enamdict"), QStringLiteral("ENAMDICT (EUC-JP)"),
                                      QStringLiteral("file"));
    const QCommandLineOption ipadic(QStringLiteral("ipadic"), QStringLiteral("mecab-ipadic's Noun.name.csv"),
                                    QStringLiteral("file"));
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("where the data came from"),
                                    QStringLiteral("text"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("the table to write"),
                                    QStringLiteral("file"));
    parser.addOptions({enamdict, ipadic, source, output});
    parser.addHelpOption();
    // Ends the program itself on --help or an unknown option, so the code below runs only with
    // options that parsed.
    parser.process(app);

    // Returns the exit code so that a check can report and leave main in one statement; stderr
    // keeps errors apart from the summary on stdout.
    auto fail = [](const QString &message) {
        std::fprintf(stderr, "velmiro_names_compile: %s\n", qPrintable(message));
        return 1;
    };
    // --source may be left out: value() then gives Write an empty text.
    if (!parser.isSet(output) || !parser.isSet(enamdict) || !parser.isSet(ipadic))
        return fail(QStringLiteral("need --enamdict, --ipadic and --output"));

    names::TableBuilder builder;
    QString error;
    int fromEnamdict = 0, fromIpadic = 0;
    if (!names::ReadEnamdict(parser.value(enamdict), builder, &fromEnamdict, &error))
        return fail(error);
    if (!names::ReadIpadicNames(parser.value(ipadic), builder, &fromIpadic, &error))
        return fail(error);
    // The output path is put before this error, while the readers' messages are printed as they
    // come.
    if (!builder.Write(parser.value(output), parser.value(source), &error))
        return fail(QStringLiteral("%1: %2").arg(parser.value(output), error));
    std::printf("velmiro_names_compile: %d ENAMDICT and %d IPA dictionary readings into %s\n", fromEnamdict, fromIpadic,
                qPrintable(parser.value(output)));
    return 0;
}
