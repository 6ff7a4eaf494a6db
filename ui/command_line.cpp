#include "command_line.h"

#include <cstdio>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "kestrane_version.h"

namespace kestrane {
namespace {

constexpr int kExitUsage = 64;  // EX_USAGE, as kestrane-scan

// Qt's own options, which QApplication takes from the command line (those of
// QCoreApplication, QGuiApplication, QApplication, and of the xcb platform, which
// takes some only where it is the platform). Known to the check made before
// QApplication exists, so that it refuses nothing Qt would take; what Qt leaves
// after all is refused by CheckCommandLine.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},         {"qwindowicon", true},   {"icon", true},
    {"qwindowtitle", true},  {"title", true},              {"session", true},       {"style", true},
    {"stylesheet", true},    {"qmljsdebugger", true},      {"display", true},       {"name", true},
    {"visual", true},        {"reverse", false},           {"widgetcount", false},  {"testability", false},
    {"qdevel", false},       {"qdebug", false},            {"nograb", false},       {"dograb", false},
};

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Finds empty folders and removes them on request."));
    // Whole words after one dash, as Qt's own options are: "-reverse" is not read
    // as the letters r, e, v, ..., which would ask for the version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
}

// Tells a usage error on standard error; returns the exit status for it.
int UsageError(const QString& problem) {
    std::fprintf(stderr, "kestrane: %s\nTry 'kestrane --help' for more.\n", qUtf8Printable(problem));
    return kExitUsage;
}

// The usage error in what is left of `parser`'s arguments once parsed; nothing
// when all is well.
std::optional<QString> ProblemIn(QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.parse(arguments)) return parser.errorText();
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> AnswerWithoutTheWindow(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DescribeOptions(parser);
    for (const QtOption& option : kQtOptions) {
        QCommandLineOption qtOption(QString::fromLatin1(option.name));
        if (option.takesValue) qtOption.setValueName(QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    const std::optional<QString> problem = ProblemIn(parser, arguments);
    const bool help = parser.isSet(QStringLiteral("help"));
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (!help && !helpAll && !parser.isSet(QStringLiteral("version"))) {
        // QApplication would end the program where no display can be reached
        // before its arguments were judged: a usage error is told here.
        if (problem) return UsageError(*problem);
        return std::nullopt;
    }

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
    if (const std::optional<QString> problem = ProblemIn(parser, arguments)) return UsageError(*problem);
    return std::nullopt;
}

}  // namespace kestrane
