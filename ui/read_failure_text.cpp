/*
 * Turns a failed read, or a start folder that could not be listed, into one line of text for the
 * window. The system's error number is first sorted into a kind with a fixed wording. Paths pass
 * through DisplayTextOf, so a newline in a name cannot break the line.
 */
#include "read_failure_text.h"

#include "native_path_qt.h"
#include "read_error.h"

namespace kestrane {

QString ReadFailureReason(int error) {
    switch (ClassifyReadError(error)) {
        case ReadFailure::NotAFolder: return QStringLiteral("不是文件夹");
        case ReadFailure::Missing: return QStringLiteral("不存在");
        case ReadFailure::AccessDenied: return QStringLiteral("权限不足");
        case ReadFailure::PseudoFileSystem: return QStringLiteral("伪文件系统");
        case ReadFailure::Other: break;
    }
    // Only Other gets here, since each case above returns; the message bytes are read as UTF-8.
    return QString::fromUtf8(SystemErrorMessage(error));
}

QString UnreadableFolderText(NativeStringView folder, int error) {
    return QStringLiteral("无法读取 ") + DisplayTextOf(folder) + QStringLiteral("：") + ReadFailureReason(error);
}

QString StartNotListedText(NativeStringView start, StartName name) {
    // Every value but Link gets the second wording, so a value added to StartName needs its own
    // branch here.
    const QString why = name == StartName::Link
                            ? QStringLiteral("它是链接，不是文件夹；请输入文件夹本身的路径")
                            : QStringLiteral("以“.”或“..”结尾的路径无法删除文件夹；请输入它的路径");
    return QStringLiteral("未列出 ") + DisplayTextOf(start) + QStringLiteral(" 本身：") + why;
}

QString StartNeededText(NativeStringView start) {
    return QStringLiteral("未列出 ") + DisplayTextOf(start) +
           QStringLiteral(" 本身：系统需要它（挂载点、子卷、lost+found 或软件包自带的文件夹）");
}

}  // namespace kestrane
