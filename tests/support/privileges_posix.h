// Running part of a test in a child process with other rights: without root's
// power to read everything, or in a mount namespace of its own where the test may
// mount file systems without touching the machine's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrane::testing {

enum class ChildRights {
    Unprivileged,   // as root: switched to an unprivileged user first
    PrivateMounts,  // in a private mount namespace (a user namespace when not root)
};

struct ChildOutcome {
    bool ran = false;        // false: the rights could not be had; see skipReason
    std::string output;      // what `body` returned
    std::string skipReason;
};

// Forks, takes the rights, runs `body` in the child and hands back what it returned.
// `body` must not use test assertions: it reports through its result.
ChildOutcome RunInChild(ChildRights rights, const std::function<std::string()>& body);

// Results joined with NUL bytes, and split again, to carry paths out of a child.
std::string JoinWithNul(const std::vector<std::string>& items);
std::vector<std::string> SplitAtNul(const std::string& joined);

}  // namespace kestrane::testing
