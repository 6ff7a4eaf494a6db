#include "native_path_qt.h"

#include <QByteArray>

#include <filesystem>
#include <system_error>

#include "display_text.h"

namespace kestrane {

QVariant NativePathToVariant(NativeStringView path) {
    return QVariant(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

NativeString NativePathFromVariant(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return NativeString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

NativeString NativePathFromUserText(const QString& text) {
    // File names are UTF-8 on the systems we run on; this is also what QFile uses.
    return text.toStdString();
}

QString DisplayTextOf(NativeStringView path) {
    // Qt's decoder turns bytes that are not UTF-8 into U+FFFD, as DisplayUtf8 does,
    // in one pass instead of two: this runs for every log line.
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    ShowOnOneLine(text);
    return text;
}

QUrl FileUrlOf(NativeStringView path) {
    // Qt decodes file names as UTF-8 and would turn a byte that is not UTF-8 into
    // U+FFFD, naming another folder; percent-encoding the bytes themselves keeps
    // every name exact.
    NativeString absolute(path);
    if (absolute.empty() || absolute.front() != kSeparator) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        absolute = current.native() + kSeparator + absolute;
    }
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace kestrane
