/*
 * Runs a callable in a forked child that first changes its own rights, so the calling process
 * keeps its user and mounts. The child sends one tagged message through a pipe. The parent reads
 * it to the end, reaps the child and turns the tag into an outcome.
 */
#include "privileges_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kestrane::testing {
namespace {

constexpr uid_t kNobody = 65534;

// Returns an empty string when the rights were taken, otherwise why not.
std::string TakeRights(ChildRights rights) {
    if (rights == ChildRights::Unprivileged) {
        if (geteuid() != 0) return {};
        // The user changes last: once setuid has given up root, the process may no longer change
        // its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            return std::string("cannot switch to an unprivileged user: ") + std::strerror(errno);
        }
        return {};
    }
    // Read before unshare: in a new user namespace with no mapping yet, both calls return the
    // overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no user namespace: ") + std::strerror(errno);
        }
        // An unprivileged process may write gid_map only after setgroups is denied.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // The new namespace copies the mounts, and shared ones would still pass changes back to the
    // machine's.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make mounts private: ") + std::strerror(errno);
    }
    return {};
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ChildOutcome RunInChild(ChildRights rights, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {false, {}, "no pipe"};
    const pid_t pid = fork();
    if (pid < 0) return {false, {}, "cannot fork"};
    if (pid == 0) {
        close(pipeFds[0]);
        const std::string refusal = TakeRights(rights);
        // A one-letter tag tells a result ("R") from a refusal ("S").
        std::string message(1, refusal.empty() ? 'R' : 'S');
        message += refusal.empty() ? body() : refusal;
        WriteAll(pipeFds[1], message);
        close(pipeFds[1]);
        // Skips the exit handlers and unflushed stdio buffers the child inherited from the parent.
        _exit(0);
    }
    close(pipeFds[1]);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    // Waits only after the pipe is drained, since a child with more output than the pipe holds
    // would block in write.
    waitpid(pid, &status, 0);
    // An empty result still arrives as "R", so no bytes at all means the child never reported.
    if (received.empty() || !WIFEXITED(status)) return {false, {}, "the child process failed"};
    if (received[0] == 'S') return {false, {}, received.substr(1)};
    return {true, received.substr(1), {}};
}

std::string JoinWithNul(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        joined += item;
        joined.push_back('\0');
    }
    return joined;
}

// Each item ends at its NUL: "a", NUL, NUL gives "a" and "", and an empty string gives no items.
std::vector<std::string> SplitAtNul(const std::string& joined) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end; (end = joined.find('\0', start)) != std::string::npos; start = end + 1) {
        items.push_back(joined.substr(start, end - start));
    }
    return items;
}

}  // namespace kestrane::testing
