/*
 * Words the outcomes of removal and undo. Log lines share one shape, head, folder, colon and
 * reason, and both commands draw on the same wording for a refused system call. Log and progress
 * lines are built as native strings, so a path goes in unconverted, while the closing summaries
 * hold only counts and are made as QString.
 */
#include "removal_texts.h"

#include <string>

#include "native_path_qt.h"
#include "system_error_text.h"

namespace {

using kestrane::NativeString;
using kestrane::NativeStringView;

// Digits are ASCII, so copying them one by one into native characters is exact whether those are
// bytes or wide.
NativeString Digits(std::size_t n) {
    const std::string digits = std::to_string(n);
    return NativeString(digits.begin(), digits.end());
}

NativeString RefusalText(int error) {
    switch (kestrane::KindOfRefusal(error)) {
    case kestrane::RefusalKind::Permission:
        return KESTRANE_NATIVE("权限不足");
    case kestrane::RefusalKind::Busy:
        return KESTRANE_NATIVE("正在使用");
    case kestrane::RefusalKind::ReadOnlyFileSystem:
        return KESTRANE_NATIVE("只读文件系统");
    case kestrane::RefusalKind::NotSupported:
        return KESTRANE_NATIVE("文件系统不支持");
    case kestrane::RefusalKind::Other:
        break;
    }
    // Reached only for Other, whose number has no fixed wording here.
    return kestrane::SystemErrorText(error);
}

NativeString Line(const kestrane::NativeChar* head, NativeStringView folder, const NativeString& reason) {
    NativeString line(head);
    line += folder;
    line += KESTRANE_NATIVE("：");
    line += reason;
    return line;
}

NativeString Progress(const kestrane::NativeChar* head, std::size_t current, std::size_t total) {
    // The pointer head joins a NativeString first, so each + builds a string: 3 of 10 under the
    // removal head gives "正在删除 3/10".
    return head + Digits(current) + KESTRANE_NATIVE("/") + Digits(total);
}

}  // namespace

// The outcome is tested before the error number: for Changed and NotEmpty the number is not looked
// at, and any other outcome is worded from it.
NativeString RemovalReasonText(const kestrane::RemovalResult& result) {
    if (result.outcome == kestrane::RemovalOutcome::Changed) return KESTRANE_NATIVE("已被改动");
    // ENOTEMPTY or EEXIST (ERROR_DIR_NOT_EMPTY on Windows): it holds something now.
    if (result.outcome == kestrane::RemovalOutcome::NotEmpty) return KESTRANE_NATIVE("文件夹不为空");
    return RefusalText(result.error);
}

NativeString CannotRemoveLine(NativeStringView folder, const kestrane::RemovalResult& result) {
    return Line(KESTRANE_NATIVE("无法删除 "), folder, RemovalReasonText(result));
}

NativeString RestoreReasonText(const kestrane::RestoreResult& result) {
    switch (result.outcome) {
    case kestrane::RestoreOutcome::Taken:
        return KESTRANE_NATIVE("路径已被占用");
    case kestrane::RestoreOutcome::ParentGone:
        return KESTRANE_NATIVE("上级文件夹已不在");
    // Every other outcome is worded from its error number, so a new outcome without one needs a
    // case above.
    default:
        return RefusalText(result.error);
    }
}

NativeString CannotRestoreLine(NativeStringView folder, const kestrane::RestoreResult& result) {
    return Line(KESTRANE_NATIVE("无法恢复 "), folder, RestoreReasonText(result));
}

NativeString CannotFinishLine(NativeStringView folder, int error) {
    return Line(KESTRANE_NATIVE("无法恢复属性 "), folder, RefusalText(error));
}

NativeString RemovalProgressText(std::size_t current, std::size_t total) {
    return Progress(KESTRANE_NATIVE("正在删除 "), current, total);
}

NativeString RestoreProgressText(std::size_t current, std::size_t total) {
    return Progress(KESTRANE_NATIVE("正在恢复 "), current, total);
}

// The first two counts are shown even at zero, the others only when above it: 5 removed, 1 stayed,
// 0 gone and 2 not reached give "已删除5个空文件夹，1个无法删除，2个已取消".
QString RemovalCountText(const RemovalCounts& counts) {
    QString text = QStringLiteral("已删除%1个空文件夹，%2个无法删除").arg(counts.removed).arg(counts.stayed);
    if (counts.gone > 0) text += QStringLiteral("，%1个已不存在").arg(counts.gone);
    if (counts.notReached > 0) text += QStringLiteral("，%1个已取消").arg(counts.notReached);
    return text;
}

QString RemovalDoneText(const RemovalCounts& counts) {
    // A folder already gone was not removed by this command: saying that all were
    // would claim what did not happen.
    if (counts.stayed == 0 && counts.gone == 0 && counts.notReached == 0) return QStringLiteral("所有空目录删除完成.");
    return RemovalCountText(counts);
}

QString RestoreDoneText(std::size_t restored, std::size_t skipped, std::size_t notReached) {
    QString text = QStringLiteral("已恢复%1个文件夹").arg(restored);
    if (skipped > 0) text += QStringLiteral("，%1个无法恢复").arg(skipped);
    if (notReached > 0) text += QStringLiteral("，%1个已取消").arg(notReached);
    return text;
}

// A const at namespace scope is local to its file unless declared extern first; the included
// header does that, which lets other files link to this text.
const QString kRootRemovalRefusedText =
    QStringLiteral("未删除：路径为空时扫描的是根目录。如确要从根目录删除，请输入 / 后重新扫描");
