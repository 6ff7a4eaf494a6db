/*
 * Chooses the wording by the exception's runtime type, so a caller needs to catch only
 * std::exception.
 */
#include "work_failure_text.h"

#include <new>

#include "scan_failure.h"

QString WorkFailureReason(const std::exception& failure) {
    const auto outOfMemory = [] { return QStringLiteral("内存不足"); };
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return outOfMemory();
    if (const auto* scan = dynamic_cast<const kestrane::ScanFailure*>(&failure)) {
        // There is no default: a kind without a case here leaves the switch and gets the what()
        // text below.
        switch (scan->kind()) {
        case kestrane::ScanFailure::Kind::OutOfDescriptors:
            return QStringLiteral("打开的文件过多，没有可用的文件描述符（可用 ulimit -n 提高上限）");
        case kestrane::ScanFailure::Kind::OutOfMemory:
            return outOfMemory();
        }
    }
    return QString::fromLocal8Bit(failure.what());
}

QString ScanFailedText(const QString& reason) { return QStringLiteral("扫描未完成，列表不完整：") + reason; }
