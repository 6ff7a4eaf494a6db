// The window's command line: --help and --version, and nothing else of its own.
// Qt's own options (-platform, -style, ...) are taken by QApplication.
#pragma once

#include <optional>

#include <QStringList>

namespace kestrane {

// Runs before QApplication exists, so that it works where no display can be
// reached. Answers --help or --version, then ends the process; or tells a usage
// error on standard error and returns its exit status. Qt's own options are
// known here and left to QApplication; nothing when all is well.
std::optional<int> AnswerWithoutTheWindow(int argc, char* argv[]);

// The exit status of a usage error, told on standard error, in what is left of
// the command line once QApplication has taken Qt's own options (an option Qt
// takes only on some platforms may be left); nothing when all is well.
std::optional<int> CheckCommandLine(const QStringList& arguments);

}  // namespace kestrane
