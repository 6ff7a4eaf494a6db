// Carrying native paths through Qt. A list entry keeps its folder's native path
// beside the text it shows; the disk and the shell only ever see the native path.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <string>

#include "display_text.h"
#include "native_string.h"

namespace kestrane {

// Stores a native path in a QVariant without any conversion (bytes on POSIX,
// UTF-16 code units on Windows), and reads it back unchanged.
QVariant NativePathToVariant(NativeStringView path);
NativeString NativePathFromVariant(const QVariant& value);

// The native form of a path the user typed or picked. A leading "~", alone or
// before a separator, stands for the home folder (on Windows the user's profile
// folder), as a shell and Qt's file dialogs read it; "~name", and a "~" anywhere
// else, are names like any other.
NativeString NativePathFromUserText(const QString& text);

// Text to show for a native path, on one line: bytes that do not decode become
// U+FFFD, and control characters escapes such as \n (OneLineEscape), so that a
// name holding a newline or a tab reads as one entry, one log line, one status
// text.
QString DisplayTextOf(NativeStringView path);

// Appends the same text as DisplayTextOf(path) to `text`, without a string of its
// own in between: the log takes every found folder this way.
void AppendDisplayText(QString& text, NativeStringView path);

// Shows each control character of `text` as its escape (OneLineEscape), in place.
inline void ShowOnOneLine(QString& text) {
    // Read through constData(): the QString's own operator[] checks at every
    // character whether the text must be copied before it is written.
    const QChar* const units = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && !NeedsOneLineEscape(units[i].unicode())) ++i;
    if (i == size) return;  // the common case: nothing to change
    QString shown = text.left(i);
    for (; i < size; ++i) {
        const std::string escape = OneLineEscape(units[i].unicode());
        if (escape.empty()) {
            shown += units[i];
        } else {
            shown += QLatin1String(escape.data(), static_cast<qsizetype>(escape.size()));
        }
    }
    text = shown;
}

// A file URL that names exactly the folder `path`, whatever bytes its name holds.
QUrl FileUrlOf(NativeStringView path);

}  // namespace kestrane
