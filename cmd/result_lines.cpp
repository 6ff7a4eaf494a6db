#include "result_lines.h"

#include <string>

#include "display_text.h"
#include "platform_console.h"
#include "terminal_progress.h"

namespace kestrane {

void ResultLines::write(std::FILE* out, NativeStringView path) const {
    if (!forTerminal) {
        WriteResult(out, path, terminator);
        return;
    }
    const std::string shown = TerminalSafeTail(DisplayUtf8(path), std::string::npos / 2);
    std::fwrite(shown.data(), 1, shown.size(), out);
    std::fputc('\n', out);
}

}  // namespace kestrane
