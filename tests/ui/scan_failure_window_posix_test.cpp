// A scan that cannot go on in the window: its message, then panel 0 saying that the
// list holds only what was found until then.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "native_path_qt.h"
#include "recorded_scan.h"
#include "scan_failure.h"
#include "scan_folder.h"
#include "temp_tree.h"
#include "window_harness.h"
#include "work_failure_text.h"

namespace kestrane::testing {
namespace {

// No descriptor can be had while it lives: the soft limit on open files goes down
// to the lowest free descriptor.
class DescriptorsRunOut {
public:
    DescriptorsRunOut() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) return;
        close(lowestFree);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        lowered_ = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~DescriptorsRunOut() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool lowered() const { return lowered_; }

private:
    rlimit saved_{};
    bool lowered_ = false;
};

TEST(ScanFailureWindow, ScanOutOfDescriptorsSaysAfterItsMessageThatTheListIsIncomplete) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
    TempTree tree{"a/b/c/d/", "a/b/e/", "a/f/", "g/h/", "i/"};
    const std::size_t wholeList = RecordedScan(tree.root(), DefaultScanOptions()).results.size();
    WindowHarness window;
    MessageBoxAnswerer answerer;
    {
        // Hidden, the window paints nothing meanwhile: painting may start one of Qt's
        // threads, which needs a descriptor of its own.
        window.pathField()->setEditText(DisplayTextOf(tree.root()));
        window.form.hide();
        DescriptorsRunOut shortage;
        window.button("Button1")->click();
        ASSERT_TRUE(shortage.lowered());
    }
    window.form.show();

    const QString expected = ScanFailedText(WorkFailureReason(ScanFailure(ScanFailure::Kind::OutOfDescriptors)));
    EXPECT_EQ(answerer.texts, QStringList{expected});
    EXPECT_EQ(window.panel(0), expected);  // still there once the message is closed
    EXPECT_LT(window.listedPaths().size(), wholeList);

    // The next scan, with descriptors to be had, lists everything and clears the text.
    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths().size(), wholeList);
    EXPECT_NE(window.panel(0), expected);
    EXPECT_EQ(answerer.texts.size(), 1);
}

}  // namespace
}  // namespace kestrane::testing
