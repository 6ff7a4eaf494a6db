// A drive's root lists no "." and "..": it is never found empty itself, even when
// it holds nothing. These tests need a drive whose root they may fill and empty
// again: KESTRANE_TEST_DRIVE names it (for instance "K:"), and it must start empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs_ops.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_folder.h"
#include "scan_folder.h"
#include "search_rec.h"
#include "stop_flag.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;

class DriveRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* drive = std::getenv("KESTRANE_TEST_DRIVE");
        if (drive == nullptr || *drive == '\0') {
            GTEST_SKIP() << "KESTRANE_TEST_DRIVE names no drive whose root the tests may use";
        }
        letter_ = testing::NativeFromUtf8(std::string(drive, 2));
        TSearchRec rec;
        const int rc = OpenListing(letter_ + L"\\*.*", faAnyFile, rec);
        CloseListing(rec);
        ASSERT_NE(rc, 0) << "the root of " << drive << " is not empty, or lists dot entries";
    }

    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (it->back() == L'\\') {
                RemoveEmptyFolder(*it);
            } else {
                testing::RemoveFile(*it);
            }
        }
    }

    // Entries below the root, "name\" for a folder.
    void make(const std::vector<NativeString>& entries) {
        for (const NativeString& entry : entries) {
            const NativeString path = root() + entry;
            const int rc = entry.back() == L'\\' ? testing::MakeFolder(path) : testing::MakeFile(path, "x");
            ASSERT_EQ(rc, 0);
            made_.push_back(path);
        }
    }

    NativeString root() const { return letter_ + L"\\"; }

    NativeString letter_;  // "K:"
    std::vector<NativeString> made_;
};

// Nor, in nested mode, when it holds only empty folders; and the system's folders
// at a drive's root are never listed.
TEST_F(DriveRootTest, IsNeverAResult) {
    struct Case {
        const char* name;
        std::vector<NativeString> entries;
        std::vector<NativeString> expected;        // below the root
        std::vector<NativeString> expectedNested;  // below the root
    };
    const Case cases[] = {
        {"empty root", {}, {}, {}},
        {"root holding an empty folder", {L"a\\"}, {L"a\\"}, {L"a\\"}},
        {"root holding a file", {L"f.txt"}, {}, {}},
        {"root holding a folder that holds an empty folder", {L"p\\", L"p\\c\\"}, {L"p\\c\\"},
         {L"p\\c\\", L"p\\"}},
        {"system folders at the root",
         {L"System Volume Information\\", L"$RECYCLE.BIN\\", L"d\\", L"d\\$Recycle.Bin\\"},
         {L"d\\$Recycle.Bin\\"},
         {L"d\\$Recycle.Bin\\", L"d\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.entries);
        // With and without the final separator: "K:" becomes "K:\" either way.
        for (const NativeString& start : {letter_, root()}) {
            for (const bool nested : {false, true}) {
                SCOPED_TRACE(nested ? "nested" : "default");
                ScanOptions options;
                options.nested = nested;
                RecordingOutputs out;
                out.status[1] = L"earlier text";
                ScanInto(start, out, options);
                std::vector<NativeString> expected;
                for (const NativeString& e : nested ? c.expectedNested : c.expected) expected.push_back(root() + e);
                EXPECT_EQ(out.results, expected);
                EXPECT_EQ(out.status[0], L"...");
                if (c.entries.empty()) {
                    EXPECT_EQ(out.status[1], L"earlier text") << "a root with nothing to list is passed over";
                }
            }
        }
        TearDown();
        made_.clear();
    }
}

}  // namespace
}  // namespace kestrane
