// A scan that cannot go on without passing folders over ends with this exception,
// thrown out of ScanFolder: no descriptor to be had even after the read-ahead gave
// up its own, or memory exhausted on any of the scan's threads. A folder that
// merely cannot be read (no permission, an I/O error) is no such failure: it is
// passed over and the walk goes on.
#pragma once

#include <stdexcept>

namespace kestrane {

// Messages of the failures above, as the user sees them.
inline constexpr const char* kOutOfDescriptors =
    "too many open files: no descriptor is left to open the next folder, even with reading ahead "
    "turned off (raise the limit with 'ulimit -n')";
inline constexpr const char* kOutOfMemory = "out of memory: the scan cannot keep its listings";

class ScanFailure : public std::runtime_error {
public:
    enum class Kind { OutOfDescriptors, OutOfMemory };
    explicit ScanFailure(Kind kind)
        : std::runtime_error(kind == Kind::OutOfDescriptors ? kOutOfDescriptors : kOutOfMemory), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace kestrane
