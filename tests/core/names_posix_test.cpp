#include <gtest/gtest.h>

#include <set>

#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "remove_listed_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

// Names are bytes: whatever a folder is called, it is found under exactly that name
// and can be removed by it.
TEST(Names, AnyBytesAreFoundAndRemovedExactly) {
    const std::set<std::string> names = {
        "bad\xFF\xFE",     // not UTF-8
        "caf\xE9",         // Latin-1
        "line\nbreak",     // a newline
        "tab\there",
        "空文件夹",
        " lead and trail ",
        "A",
        "a",  // differs from "A" only in case: two folders on this platform
        std::string(255, 'n'),
    };
    TempTree tree;
    for (const std::string& name : names) tree.add(name + "/");

    RecordingOutputs out;
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        out = RecordingOutputs{};
        ScanInto(tree.root(), out, mode.options);

        std::set<std::string> found;
        for (const NativeString& r : tree.relative(out.results)) found.insert(r.substr(0, r.size() - 1));
        EXPECT_EQ(found, names);
        EXPECT_EQ(out.results.size(), names.size());
    }

    Remover remover(tree.root());
    for (std::size_t i = 0; i < out.results.size(); ++i) {
        EXPECT_EQ(remover.remove(out.results[i], out.identities[i]).outcome, RemovalOutcome::Removed)
            << out.results[i];
    }
    RecordingOutputs after;
    ScanFolder(tree.root(), after);
    EXPECT_EQ(tree.relative(after.results), std::vector<NativeString>{""});
}

}  // namespace
}  // namespace kestrane
