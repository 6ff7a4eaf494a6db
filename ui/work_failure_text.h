// What the window says when a scan, a removal or an undo cannot go on: the reason
// in the window's own words for the shortages the scan knows, the message of the
// failure otherwise.
#pragma once

#include <exception>

#include <QString>

// "打开的文件过多…" (too many open files, with the way to raise the limit) or
// "内存不足" (out of memory), or the failure's own message.
QString WorkFailureReason(const std::exception& failure);

// A scan that failed leaves in the list what it found until then: "扫描未完成，
// 列表不完整：" (the scan did not finish, the list is incomplete) and the reason.
QString ScanFailedText(const QString& reason);
