// What the window says of a folder it could not read: "无法读取 " (cannot read), the
// path, "：" and the reason.
#pragma once

#include <QString>

#include "native_string.h"

namespace kestrane {

// "不是文件夹" (not a folder), "不存在" (does not exist), "权限不足" (permission
// denied), "伪文件系统" (a pseudo file system), or the system's own message.
QString ReadFailureReason(int error);

QString UnreadableFolderText(NativeStringView folder, int error);

}  // namespace kestrane
