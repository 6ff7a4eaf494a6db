// Pseudo file systems (proc, sysfs, devtmpfs, cgroup, tracefs, ...) hold no user
// folders and change while they are read; the walk does not enter one where it is
// mounted. They are recognised at the mount boundary by their file-system type.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrane {

bool IsPseudoFileSystemType(std::string_view type);

struct MountedType {
    dev_t device;
    std::string type;
};

// The device and file-system type of each line of /proc/self/mountinfo text.
std::vector<MountedType> ParseMountInfo(std::string_view text);

// Answers "is the folder open as `fd`, on device `device`, the root of a pseudo
// file system?", reading the mount table once and remembering each device's answer.
class PseudoFileSystemCheck {
public:
    bool isPseudo(int fd, dev_t device);

private:
    bool lookUp(int fd, dev_t device);
    std::unordered_map<dev_t, bool> known_;
    std::unordered_map<dev_t, std::string> table_;
    bool tableLoaded_ = false;
};

}  // namespace kestrane
