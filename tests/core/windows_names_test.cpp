// Names on Windows: UTF-16 end to end, and compared without regard to case as the
// file system compares them.
#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "display_text.h"
#include "fs_ops.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_listed_folder.h"
#include "result_index.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;
using testing::RecordingOutputs;
using testing::TempTree;

TEST(ResultKey, ComparesAsTheFileSystemComparesNames) {
    struct Case {
        const wchar_t* listed;
        const wchar_t* looked;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\X\\", L"c:\\x\\", true},
        {L"C:\\Data\\Empty\\", L"C:\\DATA\\empty\\", true},
        {L"D:\\café\\", L"D:\\CAFÉ\\", true},            // Latin-1
        {L"D:\\σοφία\\", L"D:\\ΣΟΦΊΑ\\", true},           // Greek
        {L"D:\\папка\\", L"D:\\ПАПКА\\", true},           // Cyrillic
        {L"D:\\ａｂ\\", L"D:\\ＡＢ\\", true},               // full-width
        {L"D:\\空文件夹\\", L"D:\\空文件夹\\", true},
        {L"D:\\straße\\", L"D:\\STRASSE\\", false},       // no expansion: one unit to one
        {L"C:\\x\\", L"C:\\x", false},                    // whole strings only
        {L"C:\\x\\", L"C:\\y\\", false},
        {L"C:\\x\\", L"C:/x/", false},                    // no normalisation either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DisplayUtf8(c.listed) + " / " + DisplayUtf8(c.looked));
        ResultIndex index;
        index.insert(c.listed);
        EXPECT_EQ(index.contains(c.looked), c.same);
        index.erase(c.looked);
        EXPECT_EQ(index.contains(c.listed), !c.same) << "erase by the other spelling";
    }
}

TEST(ResultKey, FolderListedInOtherCaseIsNotAddedAgain) {
    TempTree tree{"Empty/", "other/"};
    RecordingOutputs out;
    NativeString listed = tree.path("Empty/");
    for (wchar_t& c : listed) c = static_cast<wchar_t>(towupper(c));
    out.appendResult(listed, {});
    ScanInto(tree.root(), out);
    EXPECT_EQ(out.results, (std::vector<NativeString>{listed, tree.path("other/")}));
    EXPECT_EQ(out.log, std::vector<NativeString>{tree.path("other/")});
}

// Whatever a folder is called, it is found under exactly that name, shown as the
// same text, and removed by it.
TEST(Names, AreFoundShownAndRemovedExactly) {
    const std::set<std::string> names = {
        "空文件夹",                // Chinese
        "\xF0\x9F\x98\x80",        // U+1F600, outside the Basic Multilingual Plane
        "\xF0\xA0\x80\x80\xE5\xAD\x97",  // U+20000 (CJK Extension B) and a BMP character
        "a\xF0\x9F\x93\x81z",      // a surrogate pair between ASCII letters
        "..a",
        "a b",
        "a.b.c",
        "[x] {y} (z)",
        "100% #1 &~+,;=@'",
        "PROGRA~1",
        "Ünïcödé",
        std::string(200, 'n'),
    };
    TempTree tree;
    for (const std::string& name : names) tree.add(name + "/");

    RecordingOutputs out;
    ScanInto(tree.root(), out);

    std::set<std::string> shown;
    for (const NativeString& r : tree.relative(out.results)) {
        ASSERT_EQ(r.back(), L'\\');
        EXPECT_EQ(NativeFromUtf8(DisplayUtf8(r)), r) << "display text and native name agree";
        shown.insert(DisplayUtf8(r.substr(0, r.size() - 1)));
    }
    EXPECT_EQ(shown, names);
    EXPECT_EQ(out.results.size(), names.size());

    Remover remover(tree.root());
    for (std::size_t i = 0; i < out.results.size(); ++i) {
        EXPECT_EQ(remover.remove(out.results[i], out.identities[i]).outcome, RemovalOutcome::Removed)
            << DisplayUtf8(out.results[i]);
    }
    RecordingOutputs after;
    ScanFolder(tree.root(), after);
    EXPECT_EQ(tree.relative(after.results), std::vector<NativeString>{L""});
}

}  // namespace
}  // namespace kestrane
