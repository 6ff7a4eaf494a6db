// What the window says about removal and undo. Lines for the log and panel 0 stay
// native strings (a path in them is the disk's own) until they are shown.
#pragma once

#include <QString>

#include "native_string.h"
#include "remove_listed_folder.h"
#include "restore_folder.h"

// "已被改动", "文件夹不为空", "权限不足", "正在使用", "只读文件系统", or the
// system's message.
kestrane::NativeString RemovalReasonText(const kestrane::RemovalResult& result);
// "无法删除 " + folder + "：" + the reason.
kestrane::NativeString CannotRemoveLine(kestrane::NativeStringView folder, const kestrane::RemovalResult& result);

// "路径已被占用", "上级文件夹已不在", or as for removal.
kestrane::NativeString RestoreReasonText(const kestrane::RestoreResult& result);
// "无法恢复 " + folder + "：" + the reason.
kestrane::NativeString CannotRestoreLine(kestrane::NativeStringView folder, const kestrane::RestoreResult& result);
// "无法恢复属性 " + folder + "：" + the reason: the folder is back, not all as it was.
kestrane::NativeString CannotFinishLine(kestrane::NativeStringView folder, int error);

// "正在删除 i/N" and "正在恢复 i/N".
kestrane::NativeString RemovalProgressText(std::size_t current, std::size_t total);
kestrane::NativeString RestoreProgressText(std::size_t current, std::size_t total);

// What became of the folders a removal command was given.
struct RemovalCounts {
    std::size_t removed = 0;
    std::size_t stayed = 0;      // changed since the scan, refused, or no longer empty
    std::size_t gone = 0;        // no longer at their paths: nothing was removed there
    std::size_t notReached = 0;  // not tried: the removal was stopped
};

// Panel 0 when a removal ends, in counts: "已删除N个空文件夹，M个无法删除", with
// "，G个已不存在" for folders already gone and "，K个已取消" for folders a stop left
// untried.
QString RemovalCountText(const RemovalCounts& counts);
// Panel 0 when 删除空目录 ends: "所有空目录删除完成." only when every listed folder
// was removed, otherwise the counts.
QString RemovalDoneText(const RemovalCounts& counts);
// Panel 0 when an undo ends: "已恢复N个文件夹", with ",M个无法恢复" and ",K个已取消".
QString RestoreDoneText(std::size_t restored, std::size_t skipped, std::size_t notReached);

// Panel 0 when 删除空目录 is refused for a list found from the root by an empty
// path field: removal from the root is asked for by typing "/".
extern const QString kRootRemovalRefusedText;
