// Carrying native paths through Qt. A list entry keeps its folder's native path
// beside the text it shows; the disk and the shell only ever see the native path.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include "native_string.h"

namespace kestrane {

// Stores a native path in a QVariant without any conversion (bytes on POSIX,
// UTF-16 code units on Windows), and reads it back unchanged.
QVariant NativePathToVariant(NativeStringView path);
NativeString NativePathFromVariant(const QVariant& value);

// The native form of a path the user typed or picked.
NativeString NativePathFromUserText(const QString& text);

// Text to show for a native path; bytes that do not decode become U+FFFD.
QString DisplayTextOf(NativeStringView path);

// A file URL that names exactly the folder `path`, whatever bytes its name holds.
QUrl FileUrlOf(NativeStringView path);

}  // namespace kestrane
