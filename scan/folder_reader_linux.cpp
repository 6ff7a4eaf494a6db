// Linux folder reader.
//
// Each folder is opened relative to its parent's descriptor (never through a
// link), read to its end with getdents64, and its descriptor kept only while
// subfolders remain to be opened from it. At most a budget of descriptors stays
// open along the path; a parent whose descriptor was given up is opened again from
// the nearest open ancestor, one verified component at a time.
//
// On a machine with more than one core, a second thread reads ahead: the
// subfolders that the walk will enter next are read into a small window per level
// while the walk is busy elsewhere. The walk still takes every listing in its own
// order, so results are the same with or without it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "folder_reader.h"
#include "long_path_posix.h"
#include "path_rules.h"
#include "pseudo_file_systems_linux.h"
#include "read_folder_linux.h"
#include "stop_flag.h"

namespace kestrane {
namespace {

constexpr int kClosed = -1;
constexpr int kLost = -2;  // moved or replaced since it was listed: not usable again

// Subfolders read ahead per level of the path.
constexpr std::size_t kReadAhead = 16;

constexpr std::size_t kBufferSize = 64 * 1024;

std::size_t DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<std::size_t>(limit.rlim_cur / 8, 4, 64);
}

bool IsResourceShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// A subfolder's listing, read ahead of the walk or by the walk itself.
struct ChildSlot {
    enum class State { Unclaimed, Reading, Done };
    State state = State::Unclaimed;
    FolderEntries entries;
    FolderRead read;
};

// One folder on the current path.
struct Level {
    int fd = kClosed;
    FileId id;
    std::size_t baseLength = 0;  // length of its path, final separator included

    // Its subfolders, for reading ahead: indices into its entries, the next one the
    // walk will enter, and the window of slots from there on.
    const FolderEntries* entries = nullptr;
    std::vector<std::uint32_t> subfolders;
    std::size_t nextChild = 0;
    std::deque<ChildSlot> window;  // a deque: slots stay put while others come and go
    int busy = 0;                  // reads in flight on the read-ahead thread that use fd
};

}  // namespace

struct FolderReader::State {
    // Guards what the read-ahead thread also touches: the levels (descriptors,
    // windows, busy counts), keptFds and shutdown.
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable slotDone;
    std::vector<std::unique_ptr<Level>> levels;
    std::size_t keptFds = 0;  // descriptors held by slots that were read and not yet taken
    bool shutdown = false;
    std::thread worker;
    bool readAhead = false;

    // The walk's thread only.
    std::unordered_set<FileId, FileIdHash> onPath;
    PseudoFileSystemCheck pseudo;
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    std::string name;  // NUL-terminated for openat
    std::size_t budget = DescriptorBudget();
    std::size_t openCount = 0;        // descriptors held by levels
    std::size_t lowestMaybeOpen = 1;  // level 0, the start folder, is never given up
    int error = 0;

    ~State() {
        {
            std::lock_guard lock(mutex);
            shutdown = true;
        }
        workAvailable.notify_all();
        if (worker.joinable()) worker.join();
        while (!levels.empty()) pop();
    }

    bool fail(int code) {
        error = code;
        return false;
    }

    // --- Descriptors -------------------------------------------------------------

    // Call with the mutex held.
    void closeLevel(Level& level) {
        if (level.fd >= 0) {
            close(level.fd);
            --openCount;
        }
        if (level.fd != kLost) level.fd = kClosed;
    }

    // Gives up descriptors of the shallowest levels until the budget holds again.
    // The start folder, the folder entered last, and levels the read-ahead thread
    // is reading from are kept.
    void keepWithinBudget() {
        std::lock_guard lock(mutex);
        std::size_t i = std::max<std::size_t>(lowestMaybeOpen, 1);
        while (openCount > budget && i + 1 < levels.size()) {
            if (levels[i]->busy == 0) closeLevel(*levels[i]);
            ++i;
        }
        lowestMaybeOpen = i;
    }

    // After running out of descriptors: keep only the start folder, the folder
    // entered last, busy levels and `spare`, the descriptor about to be used.
    void shedDescriptors(int spare) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
            if (levels[i]->fd != spare && levels[i]->busy == 0) closeLevel(*levels[i]);
        }
        lowestMaybeOpen = 1;
    }

    int openChild(int parentFd, const char* childName) {
        int fd = OpenChildFolder(parentFd, childName);
        if (fd < 0 && IsResourceShortage(errno)) {
            shedDescriptors(parentFd);
            fd = OpenChildFolder(parentFd, childName);
        }
        return fd;
    }

    // Makes sure the folder entered last has an open descriptor, opening it again
    // from the nearest ancestor that still has one, one component at a time, each
    // checked to be the folder that was listed. The levels nearest the top keep
    // their descriptors for the subfolders still to come; the others are passed
    // through. `path` starts with the top folder's path.
    bool reopenTop(const NativeString& path) {
        std::unique_lock lock(mutex);
        const std::size_t top = levels.size() - 1;
        if (levels[top]->fd >= 0) return true;
        if (levels[top]->fd == kLost) return fail(ENOENT);
        std::size_t anchor = top;
        while (levels[anchor]->fd < 0) --anchor;  // level 0 is always open
        const std::size_t keepFrom = std::max(anchor + 1, top > budget / 2 ? top - budget / 2 : 0);
        int current = levels[anchor]->fd;
        lock.unlock();  // only this thread closes level descriptors, so `current` stays valid
        for (std::size_t k = anchor + 1; k <= top; ++k) {
            Level& level = *levels[k];
            const std::size_t from = levels[k - 1]->baseLength;
            name.assign(path, from, level.baseLength - 1 - from);
            const int fd = openChild(current, name.c_str());
            const int code = errno;
            struct stat st {};
            const bool same = fd >= 0 && fstat(fd, &st) == 0 && FileId{st.st_dev, st.st_ino} == level.id;
            if (k - 1 > anchor && k - 1 < keepFrom) close(current);  // passed through
            lock.lock();
            if (!same) {
                if (fd >= 0) close(fd);
                for (std::size_t j = k; j <= top; ++j) levels[j]->fd = kLost;
                return fail(fd < 0 ? code : ENOENT);
            }
            if (k >= keepFrom) {
                level.fd = fd;
                ++openCount;
                lowestMaybeOpen = std::min(lowestMaybeOpen, k);
            }
            lock.unlock();
            current = fd;
        }
        workAvailable.notify_one();
        keepWithinBudget();
        return true;
    }

    // --- The path ----------------------------------------------------------------

    // Takes a folder that was read into `entries` onto the path. The walk leaves
    // `entries` untouched until the folder is left again.
    void push(const FolderRead& read, std::size_t baseLength, const FolderEntries& entries) {
        auto level = std::make_unique<Level>();
        level->fd = read.fd >= 0 ? read.fd : kClosed;
        level->id = read.id;
        level->baseLength = baseLength;
        level->entries = &entries;
        if (read.hasSubfolders) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].isFolder && !IsDotEntry(entries.nameOf(entries[i]))) {
                    level->subfolders.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
        onPath.insert(read.id);
        {
            std::lock_guard lock(mutex);
            if (level->fd >= 0) ++openCount;
            levels.push_back(std::move(level));
        }
        workAvailable.notify_one();
        keepWithinBudget();
    }

    void pop() {
        std::unique_lock lock(mutex);
        Level& level = *levels.back();
        slotDone.wait(lock, [&] { return level.busy == 0; });
        for (ChildSlot& slot : level.window) dropSlotDescriptor(slot);
        closeLevel(level);
        onPath.erase(level.id);
        levels.pop_back();
        lowestMaybeOpen = std::min(lowestMaybeOpen, std::max<std::size_t>(levels.size(), 1));
    }

    // --- Slots ---------------------------------------------------------------------

    // Call with the mutex held. The first unclaimed slot of `level` from `from` on
    // within the window, or none.
    std::optional<std::size_t> claimable(Level& level, std::size_t from) {
        if (level.fd < 0) return std::nullopt;
        const std::size_t limit = std::min(kReadAhead, level.subfolders.size() - level.nextChild);
        for (std::size_t i = from; i < limit; ++i) {
            while (level.window.size() <= i) level.window.emplace_back();
            if (level.window[i].state == ChildSlot::State::Unclaimed) return i;
        }
        return std::nullopt;
    }

    // Call with the mutex held, for a slot just read. A descriptor kept for later
    // counts against an allowance; beyond it the folder is opened again when needed.
    void finishSlot(ChildSlot& slot, dev_t parentDevice) {
        slot.state = ChildSlot::State::Done;
        if (slot.read.fd < 0) return;
        if (keptFds >= budget / 2 && slot.read.id.device == parentDevice) {
            close(slot.read.fd);
            slot.read.fd = -1;
            return;
        }
        ++keptFds;
    }

    // Call with the mutex held.
    void dropSlotDescriptor(ChildSlot& slot) {
        if (slot.state == ChildSlot::State::Done && slot.read.fd >= 0) {
            close(slot.read.fd);
            slot.read.fd = -1;
            --keptFds;
        }
    }

    // Reads slot `index` of `level` on the walk's thread; the mutex is released
    // meanwhile.
    void readSlotHere(std::unique_lock<std::mutex>& lock, Level& level, std::size_t index,
                      ReadControl& control) {
        ChildSlot& slot = level.window[index];
        slot.state = ChildSlot::State::Reading;
        name.assign(level.entries->nameOf((*level.entries)[level.subfolders[level.nextChild + index]]));
        const int parentFd = level.fd;
        const dev_t parentDevice = level.id.device;
        lock.unlock();
        ReadChildFolder(parentFd, name.c_str(), parentDevice, buffer, slot.entries, slot.read,
                        [&control] { return control.keepReading(); });
        if (IsResourceShortage(slot.read.error)) {
            shedDescriptors(parentFd);
            ReadChildFolder(parentFd, name.c_str(), parentDevice, buffer, slot.entries, slot.read,
                            [&control] { return control.keepReading(); });
        }
        lock.lock();
        finishSlot(slot, parentDevice);
    }

    // Call with the mutex held: whether the next subfolder of the top level has
    // been read already.
    bool nextChildRead() {
        Level& top = *levels.back();
        return !top.window.empty() && top.window.front().state == ChildSlot::State::Done;
    }

    // The listing of the next subfolder of the top level, into `out`: taken from the
    // window when it was read ahead, read here otherwise. The top level has an open
    // descriptor unless the listing was read already.
    void takeNextChild(FolderEntries& out, FolderRead& read, ReadControl& control) {
        std::unique_lock lock(mutex);
        Level& top = *levels.back();
        if (top.window.empty()) top.window.emplace_back();
        for (;;) {
            const ChildSlot::State state = top.window.front().state;
            if (state == ChildSlot::State::Done) break;
            if (state == ChildSlot::State::Unclaimed) {
                readSlotHere(lock, top, 0, control);
                break;
            }
            // The read-ahead thread is on it: read a later one meanwhile, or wait,
            // keeping the window alive while a large listing is read.
            if (const auto later = claimable(top, 1)) {
                readSlotHere(lock, top, *later, control);
                continue;
            }
            slotDone.wait_for(lock, std::chrono::milliseconds(10));
            lock.unlock();
            control.keepReading();
            lock.lock();
        }
        ChildSlot& done = top.window.front();
        std::swap(out, done.entries);
        read = done.read;
        if (read.fd >= 0) --keptFds;  // now the walk's
        top.window.pop_front();
        ++top.nextChild;
        lock.unlock();
        workAvailable.notify_one();
    }

    // --- The read-ahead thread -------------------------------------------------------

    void startReadingAhead() {
        if (worker.joinable()) return;
        worker = std::thread([this] { readAheadLoop(); });
    }

    void readAheadLoop() {
        std::vector<char> ownBuffer(kBufferSize);
        std::string ownName;
        const KeepReading untilStopped = [] { return !StopRequested(); };
        std::unique_lock lock(mutex);
        while (!shutdown) {
            Level* level = nullptr;
            std::size_t index = 0;
            if (!StopRequested()) findWork(level, index);
            if (level == nullptr) {
                workAvailable.wait(lock);
                continue;
            }
            ChildSlot& slot = level->window[index];
            slot.state = ChildSlot::State::Reading;
            ownName.assign(level->entries->nameOf((*level->entries)[level->subfolders[level->nextChild + index]]));
            const int parentFd = level->fd;
            const dev_t parentDevice = level->id.device;
            ++level->busy;
            lock.unlock();
            ReadChildFolder(parentFd, ownName.c_str(), parentDevice, ownBuffer, slot.entries, slot.read,
                            untilStopped);
            lock.lock();
            finishSlot(slot, parentDevice);
            --level->busy;
            slotDone.notify_all();
        }
    }

    // Call with the mutex held. The deepest level first: its subfolders are needed
    // soonest. The walk reads the next subfolder of the folder it is in itself.
    void findWork(Level*& level, std::size_t& index) {
        for (std::size_t l = levels.size(); l-- > 0;) {
            const std::size_t from = l + 1 == levels.size() ? 1 : 0;
            if (const auto i = claimable(*levels[l], from)) {
                level = levels[l].get();
                index = *i;
                return;
            }
        }
    }
};

FolderReader::FolderReader(bool readAhead) : state_(std::make_unique<State>()) {
    state_->readAhead = readAhead && std::thread::hardware_concurrency() > 1;
}

FolderReader::~FolderReader() = default;

bool FolderReader::enterStart(const NativeString& base, FolderEntries& out, ReadControl& control) {
    State& s = *state_;
    const int fd = OpenFolderAnyLength(base);
    if (fd < 0) return s.fail(errno);
    FolderRead read;
    ReadOpenFolder(fd, static_cast<dev_t>(-1), s.buffer, out, read, [&control] { return control.keepReading(); });
    if (read.error != 0) return s.fail(read.error);
    s.push(read, base.size(), out);
    if (s.readAhead && read.hasSubfolders) s.startReadingAhead();
    return true;
}

bool FolderReader::enterChild(NativeStringView, const NativeString& base, FolderEntries& out,
                              ReadControl& control) {
    State& s = *state_;
    bool ready = false;
    {
        std::lock_guard lock(s.mutex);
        ready = s.nextChildRead();
    }
    if (!ready && !s.reopenTop(base)) {
        // The folder is gone or was replaced: none of its subfolders can be read.
        std::lock_guard lock(s.mutex);
        ++s.levels.back()->nextChild;
        if (!s.levels.back()->window.empty()) s.levels.back()->window.pop_front();
        return false;
    }
    FolderRead read;
    s.takeNextChild(out, read, control);
    if (read.error != 0) return s.fail(read.error);

    const dev_t parentDevice = s.levels.back()->id.device;
    int refusal = 0;
    if (s.onPath.count(read.id) != 0) {
        refusal = ELOOP;  // a mount of one of its own ancestors
    } else if (read.id.device != parentDevice && s.pseudo.isPseudo(read.fd, read.id.device)) {
        refusal = EXDEV;
    }
    if (refusal != 0 || !read.hasSubfolders) {
        if (read.fd >= 0) close(read.fd);  // kept only to ask what is mounted here
        read.fd = -1;
    }
    if (refusal != 0) return s.fail(refusal);
    s.push(read, base.size(), out);
    return true;
}

void FolderReader::leave() { state_->pop(); }

int FolderReader::lastError() const { return state_->error; }

}  // namespace kestrane
