/*
 * Draws a count and a folder as one line on standard error, and turns paths into text fit for a
 * terminal. A path goes through DisplayUtf8 and then Glyphs, which pairs each character's bytes
 * with its width in columns. TerminalSafeTail keeps glyphs from the end as far as the width
 * allows, while TerminalSafeText joins them all. draw and erase share drawn_, which tells whether
 * a line is there to clear.
 */
#include "terminal_progress.h"

#include <cstdio>
#include <vector>

#include "display_text.h"
#include "platform_console.h"

namespace kestrane {
namespace {

// East Asian wide and full-width ranges: two columns on a terminal.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

struct Glyph {
    std::string bytes;
    std::size_t columns;
};

// Splits valid UTF-8 (as DisplayUtf8 gives) into glyphs, replacing control
// characters (IsControlCharacter).
std::vector<Glyph> Glyphs(const std::string& utf8) {
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // The shift leaves the lead byte's payload bits: for C3 A9 the mask is 0x1F, giving 3, and
        // the next byte makes it 0xE9.
        char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (IsControlCharacter(c)) {
            glyphs.push_back({"?", 1});
        } else {
            glyphs.push_back({utf8.substr(i, length), IsWide(c) ? std::size_t{2} : std::size_t{1}});
        }
        i += length;
    }
    return glyphs;
}

}  // namespace

std::string TerminalSafeTail(const std::string& utf8, std::size_t columns) {
    const std::vector<Glyph> glyphs = Glyphs(utf8);
    std::size_t used = 0;
    std::size_t first = glyphs.size();
    while (first > 0 && used + glyphs[first - 1].columns <= columns) used += glyphs[--first].columns;
    std::string out;
    // With "abcdef" and 4 columns, "cdef" fits first, then "c" gives way to the mark: "…def".
    // Dropping a wide glyph frees two columns, so the result may end one short.
    if (first > 0 && columns > 0) {
        // Make room for a mark that shows the text was cut.
        while (first < glyphs.size() && used + 1 > columns) used -= glyphs[first++].columns;
        out = "…";
    }
    for (std::size_t i = first; i < glyphs.size(); ++i) out += glyphs[i].bytes;
    return out;
}

std::string TerminalSafeText(NativeStringView path) {
    std::string out;
    for (Glyph& glyph : Glyphs(DisplayUtf8(path))) out += glyph.bytes;
    return out;
}

void TerminalProgress::draw(std::size_t found, NativeStringView folder) {
    const std::string count = std::to_string(found) + " found  ";
    const int columns = TerminalColumns();
    // One column stays free so that the cursor does not wrap: 80 columns and "12 found  " leave
    // 69. In a narrower terminal the count stands alone.
    const std::size_t room = columns > static_cast<int>(count.size()) + 1
                                 ? static_cast<std::size_t>(columns) - count.size() - 1
                                 : 0;
    const std::string line = count + TerminalSafeTail(DisplayUtf8(folder), room);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
    everDrawn_ = true;
}

// Does nothing unless a line is drawn, so the destructor may repeat an earlier call. everDrawn_
// stays set, which keeps update from reading the clock on every call.
void TerminalProgress::erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace kestrane
