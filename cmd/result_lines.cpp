/*
 * Builds a path's whole line in memory, as stored or made safe for a terminal, then gives it to
 * the stream in one call; flushing is left to the caller.
 */
#include "result_lines.h"

#include <string>

#include "platform_console.h"
#include "terminal_progress.h"

namespace kestrane {

void ResultLines::append(std::string& out, NativeStringView path) const {
    if (!forTerminal) {
        AppendResult(out, path, terminator);
        return;
    }
    out += TerminalSafeText(path);
    out.push_back('\n');
}

void ResultLines::write(std::FILE* out, NativeStringView path) const {
    std::string line;
    append(line, path);
    std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace kestrane
