// What the window says when a scan, a removal or an undo cannot go on: the
// shortages the scan knows in the window's own words, anything else by its message.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "scan_failure.h"
#include "work_failure_text.h"

namespace {

TEST(WorkFailureText, ShortagesInTheWindowsWordsOtherFailuresByTheirMessage) {
    const kestrane::ScanFailure noDescriptor(kestrane::ScanFailure::Kind::OutOfDescriptors);
    const kestrane::ScanFailure noMemory(kestrane::ScanFailure::Kind::OutOfMemory);
    const std::bad_alloc noAllocation;
    const std::runtime_error other("disk on fire");
    const struct {
        const std::exception& failure;
        QString reason;
    } cases[] = {
        {noDescriptor, QStringLiteral("打开的文件过多，没有可用的文件描述符（可用 ulimit -n 提高上限）")},
        {noMemory, QStringLiteral("内存不足")},
        {noAllocation, QStringLiteral("内存不足")},
        {other, QStringLiteral("disk on fire")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.what());
        EXPECT_EQ(WorkFailureReason(c.failure), c.reason);
    }
    EXPECT_EQ(ScanFailedText(QStringLiteral("内存不足")), QStringLiteral("扫描未完成，列表不完整：内存不足"));
}

}  // namespace
