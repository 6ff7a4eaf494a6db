#include "native_path_qt.h"

#include <QDir>

#include <filesystem>
#include <system_error>

#include "display_text.h"

namespace kestrane {

// QString holds UTF-16 code units as they are, unpaired surrogates included, so it
// carries a Windows path unchanged.
QVariant NativePathToVariant(NativeStringView path) {
    return QVariant(QString::fromWCharArray(path.data(), static_cast<qsizetype>(path.size())));
}

NativeString NativePathFromVariant(const QVariant& value) {
    return value.toString().toStdWString();
}

NativeString NativePathFromUserText(const QString& text) {
    NativeString path = text.toStdWString();
    const bool homeFirst = path == L"~" || (path.size() > 1 && path[0] == L'~' && (path[1] == L'\\' || path[1] == L'/'));
    if (!homeFirst) return path;
    // The user's profile folder, as QFileDialog reads "~" here too.
    NativeString home = QDir::toNativeSeparators(QDir::homePath()).toStdWString();
    if (home.empty()) return path;
    const NativeStringView rest = NativeStringView(path).substr(1);
    if (!rest.empty() && home.back() == L'\\') home.pop_back();  // a home at the root of a drive
    return home + NativeString(rest);
}

QString DisplayTextOf(NativeStringView path) {
    QString text = QString::fromStdString(DisplayUtf8(path));
    ShowOnOneLine(text);
    return text;
}

void AppendDisplayText(QString& text, NativeStringView path) { text += DisplayTextOf(path); }

QUrl FileUrlOf(NativeStringView path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    const NativeString& text = error ? NativeString(path) : absolute.native();
    return QUrl::fromLocalFile(QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kestrane
