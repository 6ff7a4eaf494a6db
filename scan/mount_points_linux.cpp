#include "mount_points_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next field of `line`, fields being separated by blanks.
std::string_view NextField(std::string_view& line) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view field = line.substr(start, end - start);
    line.remove_prefix(end);
    return field;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes "\ooo" escapes and drops a final "/" (the root keeps its one).
std::string MountPath(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            const int code = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            path.push_back(static_cast<char>(code));
            i += 3;
        } else {
            path.push_back(field[i]);
        }
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

template <typename PerLine>
void ForEachLine(std::string_view text, PerLine perLine) {
    while (!text.empty()) {
        const std::size_t eol = std::min(text.find('\n'), text.size());
        perLine(text.substr(0, eol));
        text.remove_prefix(std::min(eol + 1, text.size()));
    }
}

}  // namespace

std::vector<std::string> MountPointsInMountInfo(std::string_view text) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<std::string> points;
    ForEachLine(text, [&](std::string_view line) {
        for (int skip = 0; skip < 4; ++skip) NextField(line);
        const std::string_view point = NextField(line);
        if (!point.empty() && point[0] == '/') points.push_back(MountPath(point));
    });
    return points;
}

std::vector<std::string> MountPointsInFstab(std::string_view text) {
    // device mount-point type options dump pass; "#" starts a comment. Swap areas
    // name "none" or "swap" as their mount point: only absolute paths are folders.
    std::vector<std::string> points;
    ForEachLine(text, [&](std::string_view line) {
        const std::string_view device = NextField(line);
        if (device.empty() || device[0] == '#') return;
        const std::string_view point = NextField(line);
        if (!point.empty() && point[0] == '/') points.push_back(MountPath(point));
    });
    return points;
}

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    // Files of /proc say they are empty: read until the end, whatever the size.
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace kestrane
