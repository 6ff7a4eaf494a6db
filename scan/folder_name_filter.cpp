#include "folder_name_filter.h"

#include <cstdint>

#include "result_index.h"

namespace kestrane {
namespace {

// One character of a name: a whole UTF-8 sequence on POSIX (a byte that starts no
// valid sequence stands alone), a surrogate pair or a single unit on Windows.
std::size_t CharLength(NativeStringView s, std::size_t i) {
    if constexpr (sizeof(NativeChar) == 1) {
        const auto b0 = static_cast<std::uint8_t>(s[i]);
        const std::size_t length = b0 < 0xC2 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF5 ? 4 : 1;
        if (length == 1 || i + length > s.size()) return 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return 1;
        }
        return length;
    } else {
        const auto u = static_cast<std::uint32_t>(s[i]);
        const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() &&
                          static_cast<std::uint32_t>(s[i + 1]) >= 0xDC00 &&
                          static_cast<std::uint32_t>(s[i + 1]) <= 0xDFFF;
        return pair ? 2 : 1;
    }
}

// The character's number, for ranges: its code point, or the lone byte or unit.
std::uint32_t CodeOf(NativeStringView c) {
    if constexpr (sizeof(NativeChar) == 1) {
        const auto b0 = static_cast<std::uint8_t>(c[0]);
        if (c.size() == 1) return b0;
        std::uint32_t code = b0 & (0x7F >> c.size());
        for (std::size_t k = 1; k < c.size(); ++k) code = (code << 6) | (static_cast<std::uint8_t>(c[k]) & 0x3F);
        return code;
    } else {
        if (c.size() == 1) return static_cast<std::uint32_t>(c[0]);
        return 0x10000 + ((static_cast<std::uint32_t>(c[0]) - 0xD800) << 10) +
               (static_cast<std::uint32_t>(c[1]) - 0xDC00);
    }
}

// Matches the bracket expression starting at `p` (just after "[") against the
// character `c`. Returns false with `end` unchanged when the expression has no
// closing "]"; otherwise sets `end` past it and `matched`.
bool MatchBracket(NativeStringView pattern, std::size_t p, NativeStringView c, std::size_t& end, bool& matched) {
    bool negated = false;
    if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
        negated = true;
        ++p;
    }
    const std::uint32_t code = CodeOf(c);
    bool found = false;
    bool first = true;
    while (p < pattern.size()) {
        if (pattern[p] == ']' && !first) {
            end = p + 1;
            matched = found != negated;
            return true;
        }
        first = false;
        if (pattern[p] == '\\' && p + 1 < pattern.size()) ++p;
        std::size_t length = CharLength(pattern, p);
        std::uint32_t low = CodeOf(pattern.substr(p, length));
        std::uint32_t high = low;
        p += length;
        if (p + 1 < pattern.size() && pattern[p] == '-' && pattern[p + 1] != ']') {
            ++p;
            if (pattern[p] == '\\' && p + 1 < pattern.size()) ++p;
            length = CharLength(pattern, p);
            high = CodeOf(pattern.substr(p, length));
            p += length;
        }
        if (code >= low && code <= high) found = true;
    }
    return false;
}

}  // namespace

bool GlobMatchesName(NativeStringView pattern, NativeStringView name) {
    // Greedy matching with one point to come back to: the last "*" seen. Each
    // later "*" replaces it, so the cost stays proportional to the two lengths
    // times the number of stars at most.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = NativeStringView::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t length = CharLength(name, n);
            const NativeStringView c = name.substr(n, length);
            bool matched = false;
            std::size_t next = p;
            if (pattern[p] == '?') {
                matched = true;
                next = p + 1;
            } else if (pattern[p] == '[' && MatchBracket(pattern, p + 1, c, next, matched)) {
                // next and matched are set
            } else {
                std::size_t q = p;
                if (pattern[q] == '\\' && q + 1 < pattern.size()) ++q;
                const std::size_t patternLength = CharLength(pattern, q);
                matched = pattern.substr(q, patternLength) == c;
                next = q + patternLength;
            }
            if (matched) {
                p = next;
                n += length;
                continue;
            }
        }
        if (starP == NativeStringView::npos) return false;
        p = starP;
        n = starN += CharLength(name, starN);
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

GlobFlaw FindGlobFlaw(NativeStringView pattern) {
    for (std::size_t p = 0; p < pattern.size();) {
        if (pattern[p] == '[') {
            std::size_t end = p;
            bool matched = false;
            if (!MatchBracket(pattern, p + 1, KESTRANE_NATIVE("a"), end, matched)) return GlobFlaw::UnclosedBracket;
            p = end;
        } else if (pattern[p] == '\\') {
            if (p + 1 == pattern.size()) return GlobFlaw::TrailingEscape;
            p += 1 + CharLength(pattern, p + 1);
        } else {
            p += CharLength(pattern, p);
        }
    }
    return GlobFlaw::None;
}

FolderNameFilter::FolderNameFilter(const std::vector<NativeString>& patterns) {
    for (const NativeString& pattern : patterns) {
        patterns_.push_back(kNamesCompareExactly ? pattern : ResultKey(pattern));
    }
}

bool FolderNameFilter::excludes(NativeStringView name) const {
    if (patterns_.empty()) return false;
    NativeString key;
    if constexpr (!kNamesCompareExactly) key = ResultKey(name);
    const NativeStringView compared = kNamesCompareExactly ? name : NativeStringView(key);
    for (const NativeString& pattern : patterns_) {
        if (GlobMatchesName(pattern, compared)) return true;
    }
    return false;
}

}  // namespace kestrane
