/*
 * Turns native text into UTF-8 one code point at a time: a DecodeNext overload, picked by the
 * view's character type, reads a code point and moves the index, and AppendUtf8 writes it out.
 * Escaping control characters is a separate step on single UTF-16 units, which DisplayUtf8 does
 * not apply.
 */
#include "display_text.h"

#include <cstdint>
#include <cstdio>

namespace kestrane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to U+10FFFF and does not check for surrogates; the decoders give
// neither. U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `i`, advancing past it; malformed input gives
// U+FFFD for its first byte only, so the rest is read again.
[[maybe_unused]] char32_t DecodeNext(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is never read past it.
    if (i + length > s.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates. C0 AF decodes to 0x2F, below
    // the minimum 0x80, so C0 gives U+FFFD, and AF, read next as a stray continuation byte, gives
    // another.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

// Decodes one UTF-16 code point at `i`, advancing past it.
[[maybe_unused]] char32_t DecodeNext(std::wstring_view s, std::size_t& i) {
    const char32_t u = static_cast<char16_t>(s[i++]);
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (u <= 0xDBFF && i < s.size()) {
        const char32_t low = static_cast<char16_t>(s[i]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    // Only the unpaired surrogate has been consumed; the unit after it is decoded on its own.
    return kReplacement;
}

}  // namespace

std::string DisplayUtf8(NativeStringView text) {
    std::string out;
    out.reserve(text.size());
    // DecodeNext advances the index by at least one, even on malformed input, so the loop ends.
    for (std::size_t i = 0; i < text.size();) {
        AppendUtf8(out, DecodeNext(text, i));
    }
    return out;
}

std::string OneLineEscape(char16_t unit) {
    if (!NeedsOneLineEscape(unit)) return {};
    switch (unit) {
    case u'\n':
        return "\\n";
    case u'\t':
        return "\\t";
    case u'\r':
        return "\\r";
    default:
        break;
    }
    char escape[16];
    if (unit <= 0x7F) {
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(unit));
    } else {
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
    }
    return escape;
}

}  // namespace kestrane
