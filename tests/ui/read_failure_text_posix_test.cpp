// What the window says of a folder it cannot read: the reasons it names in its own
// words, the system's message for the rest, and the log line for a folder below
// the start that an unprivileged user may not read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "native_path_qt.h"
#include "privileges_posix.h"
#include "read_failure_text.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

TEST(ReadFailureText, NamesTheCommonReasonsAndGivesTheSystemsMessageOtherwise) {
    const struct {
        int error;
        QString reason;
    } cases[] = {
        {ENOTDIR, QStringLiteral("不是文件夹")},
        {ENOENT, QStringLiteral("不存在")},
        {EACCES, QStringLiteral("权限不足")},
        {EPERM, QStringLiteral("权限不足")},
        {EXDEV, QStringLiteral("伪文件系统")},
        {EIO, QString::fromUtf8(std::strerror(EIO))},
        {EMFILE, QString::fromUtf8(std::strerror(EMFILE))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ReadFailureReason(c.error), c.reason);
    }
    EXPECT_EQ(UnreadableFolderText(KESTRANE_NATIVE("/a/b/"), EACCES), QStringLiteral("无法读取 /a/b/：权限不足"));
}

// Root reads everything: the window scans as an unprivileged user, in a child
// process of its own, and hands back the lines of its log.
TEST(ReadFailureText, FolderBelowTheStartThatCannotBeReadGetsALogLine) {
    TempTree tree{"open/", "shut/inner/", "full/f.txt"};
    chmod(tree.root().c_str(), 0755);
    chmod(tree.path("shut").c_str(), 0000);
    struct Restore {
        TempTree& tree;
        ~Restore() { chmod(tree.path("shut").c_str(), 0755); }
    } restore{tree};

    const NativeString root = tree.root();
    const ChildOutcome outcome = RunInChild(ChildRights::Unprivileged, [root] {
        // Hidden, so that nothing is painted: the painting threads of the parent
        // process do not exist in this copy of it.
        WindowHarness window;
        window.form.hide();
        window.pathField()->setEditText(DisplayTextOf(root));
        window.form.Button1Click();
        std::vector<std::string> lines;
        for (const QString& line : window.logLines()) lines.push_back(line.toStdString());
        lines.push_back(window.panel(1).toStdString());
        return JoinWithNul(lines);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    std::vector<std::string> lines = SplitAtNul(outcome.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "共找到1个空文件夹");
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{tree.path("open/"), "无法读取 " + tree.path("shut/") + "：权限不足"}));
}

}  // namespace
}  // namespace kestrane::testing
