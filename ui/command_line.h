// The window's command line: --help and --version, and nothing else of its own.
// Qt's own options (-platform, -style, ...) are taken by QApplication.
#pragma once

#include <optional>

#include <QStringList>

namespace kestrane {

// Answers --help or --version, then ends the process. Runs before QApplication
// exists, so that both work where no display can be reached. Does nothing when
// neither is asked for; other arguments are judged later by CheckCommandLine.
void AnswerHelpOrVersion(int argc, char* argv[]);

// The exit status of a usage error, told on standard error, in what is left of
// the command line once QApplication has taken Qt's own options; nothing when all
// is well.
std::optional<int> CheckCommandLine(const QStringList& arguments);

}  // namespace kestrane
