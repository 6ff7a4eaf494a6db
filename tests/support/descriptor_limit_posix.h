// The limit on open descriptors lowered for as long as a test needs it, for tests
// of what the program does when descriptors run short.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <vector>

namespace kestrane::testing {

// Sets RLIMIT_NOFILE's soft limit, and may take descriptors, for the life of the
// object; the destructor gives those back and puts the old limit back. What cannot
// be had is a test failure at once, with its reason; held() is then false, for the
// test to stop on (ASSERT_TRUE(limit.held())).
class DescriptorLimit {
public:
    // The soft limit `soft`, at most the hard limit.
    static DescriptorLimit Soft(rlim_t soft);

    // Exactly `spare` more descriptors can be opened, and the limit says so: it is
    // lowered to just past the spare-th free number (a new descriptor takes the
    // lowest free number, so holes left by descriptors closed before count).
    static DescriptorLimit Spare(rlim_t spare);

    // Exactly `spare` more descriptors can be opened while the limit stays `soft`
    // (at most the one now), as in a process with many files open: the numbers
    // below it that are free but `spare` are taken by descriptors of /dev/null.
    static DescriptorLimit SpareUnder(rlim_t spare, rlim_t soft);

    ~DescriptorLimit();
    // Moved, the limit and the descriptors taken go with it (into a std::optional,
    // for a test that lowers the limit only in some cases).
    DescriptorLimit(DescriptorLimit&& other) noexcept;
    DescriptorLimit& operator=(DescriptorLimit&&) = delete;

    bool held() const { return held_; }

private:
    // `soft` unset: the lowest limit that leaves `spare` free.
    DescriptorLimit(std::optional<rlim_t> soft, std::optional<rlim_t> spare);

    rlimit saved_{};
    bool changed_ = false;
    bool held_ = false;
    std::vector<int> taken_;
};

}  // namespace kestrane::testing
