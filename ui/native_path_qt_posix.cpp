#include "native_path_qt.h"

#include <QByteArray>
#include <QStringDecoder>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "display_text.h"

namespace kestrane {

QVariant NativePathToVariant(NativeStringView path) {
    return QVariant(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

NativeString NativePathFromVariant(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return NativeString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// $HOME as the shell reads it, or where it is unset or empty the user's entry in
// the password database; empty when neither tells. Kept as bytes: a home folder
// whose name is not UTF-8 is still reached.
NativeString HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// Printable ASCII, what nearly every path is made of, is its own UTF-16 text and
// needs no escape. Written as the lowest and highest byte, so that the compiler
// tests many bytes at a time.
bool IsPrintableAscii(NativeStringView path) {
    unsigned char lowest = 0xFF;
    unsigned char highest = 0;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        lowest = std::min(lowest, byte);
        highest = std::max(highest, byte);
    }
    return lowest >= 0x20 && highest <= 0x7E;
}
// The range is what the log's escapes leave as it is among ASCII characters.
static_assert(NeedsOneLineEscape(0x1F) && !NeedsOneLineEscape(0x20) && !NeedsOneLineEscape(0x7E) &&
              NeedsOneLineEscape(0x7F));

}  // namespace

NativeString NativePathFromUserText(const QString& text) {
    // File names are UTF-8 on the systems we run on; this is also what QFile uses.
    NativeString path = text.toStdString();
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    NativeString home = HomeFolder();
    if (home.empty()) return path;  // left as typed: the scan then says it cannot list it
    const NativeStringView rest = NativeStringView(path).substr(1);
    if (!rest.empty() && home.back() == kSeparator) home.pop_back();  // "/" or "/home/u/" before "/a"
    return home + NativeString(rest);
}

QString DisplayTextOf(NativeStringView path) {
    QString text;
    AppendDisplayText(text, path);
    return text;
}

void AppendDisplayText(QString& text, NativeStringView path) {
    if (IsPrintableAscii(path)) {  // this runs for every log line
        text.append(QLatin1String(path.data(), static_cast<qsizetype>(path.size())));
        return;
    }
    const qsizetype start = text.size();
    // Qt's decoder turns bytes that are not UTF-8 into U+FFFD, as DisplayUtf8 does.
    // Every byte decodes to one UTF-16 unit at most (a byte that does not decode, to
    // one U+FFFD), so the room is known before decoding. Stateless, the decoder reads
    // each path as a whole, as QString::fromUtf8 does: a sequence cut short at its
    // end is not carried over into the next path.
    text.resize(start + static_cast<qsizetype>(path.size()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* const begin = text.data() + start;
    const QChar* const end =
        decoder.appendToBuffer(begin, QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
    text.resize(end - text.constData());
    for (const QChar* unit = begin; unit != end; ++unit) {
        if (!NeedsOneLineEscape(unit->unicode())) continue;
        QString line(begin, end - begin);  // rare: a name with a control character
        ShowOnOneLine(line);
        text.truncate(start);
        text += line;
        return;
    }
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
