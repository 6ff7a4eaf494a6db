#include "pseudo_file_systems_linux.h"

#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace kestrane {
namespace {

constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "autofs",   "binfmt_misc", "bpf",      "cgroup",     "cgroup2", "configfs",
    "debugfs",  "devpts",      "devtmpfs", "efivarfs",   "fusectl", "hugetlbfs",
    "mqueue",   "nfsd",        "nsfs",     "proc",       "pstore",  "rpc_pipefs",
    "securityfs", "selinuxfs", "sysfs",    "tracefs",
};

// Magic numbers of the same file systems, for a device the mount table does not
// name. devtmpfs shares tmpfs's number and cannot be told apart this way.
constexpr std::array<std::uint32_t, 19> kPseudoMagics = {
    0x0187,     0x42494e4d, 0xcafe4a11, 0x0027e0eb, 0x63677270, 0x62656570, 0x64626720,
    0x1cd1,     0xde5e81e4, 0x65735543, 0x958458f6, 0x19800202, 0x6e736673, 0x9fa0,
    0x6165676c, 0x73636673, 0xf97cff8c, 0x62656572, 0x74726163,
};

std::string_view NextField(std::string_view& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

bool ParseDevice(std::string_view field, dev_t& device) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned major = 0;
    unsigned minor = 0;
    const auto a = std::from_chars(field.data(), field.data() + colon, major);
    const auto b = std::from_chars(field.data() + colon + 1, field.data() + field.size(), minor);
    if (a.ec != std::errc() || b.ec != std::errc()) return false;
    device = makedev(major, minor);
    return true;
}

}  // namespace

bool IsPseudoFileSystemType(std::string_view type) {
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end();
}

std::vector<MountedType> ParseMountInfo(std::string_view text) {
    // Each line: id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<MountedType> mounts;
    while (!text.empty()) {
        const std::size_t eol = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(std::min(eol + 1, text.size()));

        NextField(line);  // mount id
        NextField(line);  // parent id
        dev_t device{};
        if (!ParseDevice(NextField(line), device)) continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        line.remove_prefix(dash + 3);
        const std::string_view type = NextField(line);
        if (!type.empty()) mounts.push_back({device, std::string(type)});
    }
    return mounts;
}

bool PseudoFileSystemCheck::isPseudo(int fd, dev_t device) {
    const auto known = known_.find(device);
    if (known != known_.end()) return known->second;
    const bool pseudo = lookUp(fd, device);
    known_.emplace(device, pseudo);
    return pseudo;
}

bool PseudoFileSystemCheck::lookUp(int fd, dev_t device) {
    if (!tableLoaded_) {
        tableLoaded_ = true;
        std::ifstream file("/proc/self/mountinfo");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (auto& mount : ParseMountInfo(text)) table_.emplace(mount.device, std::move(mount.type));
    }
    const auto named = table_.find(device);
    if (named != table_.end()) return IsPseudoFileSystemType(named->second);

    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return false;
    const auto magic = static_cast<std::uint32_t>(fs.f_type);
    return std::find(kPseudoMagics.begin(), kPseudoMagics.end(), magic) != kPseudoMagics.end();
}

}  // namespace kestrane
