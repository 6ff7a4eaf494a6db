// What the window says of a folder it could not read: "无法读取 " (cannot read), the
// path, "：" and the reason; and of a start folder it walked but could not list.
#pragma once

#include <QString>

#include "native_string.h"
#include "start_name.h"

namespace kestrane {

// "不是文件夹" (not a folder), "不存在" (does not exist), "权限不足" (permission
// denied), "伪文件系统" (a pseudo file system), or the system's own message.
QString ReadFailureReason(int error);

QString UnreadableFolderText(NativeStringView folder, int error);


// "未列出 " (not listed), the start, " 本身：" (itself:) and why: the path names a
// link, or ends in "." or "..", and could not remove the folder; the user is told
// which path to give instead.
QString StartNotListedText(NativeStringView start, StartName name);
// The start folder qualified as a result, but the system needs it.
QString StartNeededText(NativeStringView start);

}  // namespace kestrane
