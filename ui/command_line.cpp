#include "command_line.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "kestrane_version.h"

namespace kestrane {
namespace {

constexpr int kExitUsage = 64;  // EX_USAGE, as kestrane-scan

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Finds empty folders and removes them on request."));
    // Whole words after one dash, as Qt's own options are: "-reverse" is not read
    // as the letters r, e, v, ..., which would ask for the version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
}

}  // namespace

void AnswerHelpOrVersion(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DescribeOptions(parser);
    // Errors are left for CheckCommandLine: Qt's own options are unknown here.
    parser.parse(arguments);
    const bool help = parser.isSet(QStringLiteral("help"));
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (!help && !helpAll && !parser.isSet(QStringLiteral("version"))) return;

    // Needs no display, unlike QApplication. Gives the help text the program's
    // name; on Windows the answer shows in a message box when there is no console.
    QCoreApplication::setApplicationName(QStringLiteral("kestrane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    QCoreApplication core(argc, argv);
    // Each of these ends the process.
    if (help) parser.showHelp();
    if (helpAll) parser.process({arguments.constFirst(), QStringLiteral("--help-all")});
    parser.showVersion();
}

std::optional<int> CheckCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeOptions(parser);
    QString problem;
    if (!parser.parse(arguments)) {
        problem = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        problem = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
    } else {
        return std::nullopt;
    }
    std::fprintf(stderr, "kestrane: %s\nTry 'kestrane --help' for more.\n", qUtf8Printable(problem));
    return kExitUsage;
}

}  // namespace kestrane
