/*
 * Counts an unreadable folder and clears the progress line before reporting it, so the two never
 * mix.
 */
#include "terminal_outputs.h"

#include "cli_messages.h"

namespace kestrane {

void TerminalOutputs::reportUnreadable(NativeStringView folder, int error) {
    ++unreadable_;
    progress_.erase();
    ReportCannotRead(folder, error);
}

}  // namespace kestrane
