/*
 * Runs a table of byte strings through DisplayUtf8 and compares each whole result, so that both
 * the text kept and the number of replacement marks are checked.
 */
#include <gtest/gtest.h>

#include "display_text.h"

namespace kestrane {
namespace {

TEST(DisplayUtf8, KeepsValidTextAndReplacesEachBadByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // One mark stands for each bad byte, not for each bad sequence: the two bytes C0 AF give two
    // marks, and the cut-short E4 B8 after x also gives two.
    const Case cases[] = {
        {"ascii", "plain/", "plain/"},
        {"chinese", "空文件夹", "空文件夹"},
        {"four byte", "\xF0\x9F\x93\x81", "\xF0\x9F\x93\x81"},
        {"lone high byte", "a\xFF" "b", "a" + r + "b"},
        {"latin1 name", "caf\xE9/", "caf" + r + "/"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate half", "\xED\xA0\x80", r + r + r},
        {"cut short", "x\xE4\xB8", "x" + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"newline stays", "a\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayUtf8(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace kestrane
