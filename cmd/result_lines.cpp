#include "result_lines.h"

#include <string>

#include "platform_console.h"
#include "terminal_progress.h"

namespace kestrane {

void ResultLines::write(std::FILE* out, NativeStringView path) const {
    if (!forTerminal) {
        WriteResult(out, path, terminator);
        return;
    }
    const std::string shown = TerminalSafeText(path);
    std::fwrite(shown.data(), 1, shown.size(), out);
    std::fputc('\n', out);
}

}  // namespace kestrane
