// The running count and current folder on a terminal's last line, redrawn at most
// a few times a second and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "native_string.h"

namespace kestrane {

class TerminalProgress {
public:
    explicit TerminalProgress(bool enabled) : enabled_(enabled) {}
    ~TerminalProgress() { erase(); }

    void update(std::size_t found, NativeStringView folder) {
        // Called for every entry: after the first drawing, the clock is read only
        // every so many calls, also while the line is erased to make room for a
        // result.
        if (!enabled_ || (everDrawn_ && ++calls_ % kCallsPerClockRead != 0)) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextDraw_) return;
        nextDraw_ = now + std::chrono::milliseconds(100);
        draw(found, folder);
    }

    void erase();
    // Whether anything is ever drawn.
    bool enabled() const { return enabled_; }

private:
    void draw(std::size_t found, NativeStringView folder);

    static constexpr unsigned kCallsPerClockRead = 64;

    bool enabled_;
    bool drawn_ = false;      // on the terminal now
    bool everDrawn_ = false;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point nextDraw_{};
};

// What a terminal may safely be shown of `text`: control characters (which could
// move the cursor, start an escape sequence, end the line or reorder it;
// IsControlCharacter) become "?", and the line is cut from
// the left to `columns`, wide characters counting two.
std::string TerminalSafeTail(const std::string& utf8, std::size_t columns);

// All of `path` as a terminal may safely show it, uncut: what is not UTF-8 as
// U+FFFD, control characters as "?".
std::string TerminalSafeText(NativeStringView path);

}  // namespace kestrane
