// Linux folder reader: the walk's own path of open folders (DescriptorPath), and
// with a second core readers that read ahead of the walk (ReadAhead). Subfolders
// read ahead are replayed from their listings instead of being read again; the
// walk sees the same listings in the same order either way.
#include <sched.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

#include "descriptor_path_linux.h"
#include "folder_reader.h"
#include "read_ahead_linux.h"
#include "scan_failure.h"

namespace kestrane {
namespace {

constexpr std::size_t kWalkBuffer = 64 * 1024;

// The cores this process may run on: with one, readers would only take turns with
// the walk.
std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

// A folder that cannot be listed for want of descriptors or memory is not passed
// over: the scan fails instead.
[[noreturn]] void FailScan(int error) {
    throw ScanFailure(IsDescriptorShortage(error) ? ScanFailure::Kind::OutOfDescriptors
                                                     : ScanFailure::Kind::OutOfMemory);
}

}  // namespace

struct FolderReader::State {
    State(const ReaderSettings& settings, const FolderNameFilter& passOver)
        : options{MaySearchAnyFolder(), settings.keepIdentities, settings.keepFileNames},
          descriptors(DescriptorLimitForScan()),
          passOver(passOver),
          fewestReaders(settings.fewestReaders),
          prefetchAtOnce(settings.prefetchAtOnce),
          ahead(settings.readAhead && UsableCores() > 1 ? StartReadAhead() : nullptr),
          live(ahead ? ahead->walkBudget() : std::min<std::size_t>(descriptors, 64), kWalkBuffer,
               options, ahead ? &ahead->shortage() : nullptr, &passOver) {
        if (ahead) {
            ahead->setShedLive([this] { return live.giveUpSpareDescriptors(); });
            live.takeListingsFrom(&ahead->prefetchedListings());
        }
    }

    std::unique_ptr<ReadAhead> StartReadAhead() {
        try {
            return std::make_unique<ReadAhead>(descriptors, ReaderCount{UsableCores(), fewestReaders, prefetchAtOnce}, options,
                                               passOver);
        } catch (const std::system_error&) {
            return nullptr;  // no second thread to be had: the walk reads alone
        } catch (const std::bad_alloc&) {
            // No memory for a reader: the walk reads alone, and fails the scan
            // itself when it runs short.
            return nullptr;
        }
    }

    // What the readers ask between pieces of a long listing, made once rather than
    // for every folder: it asks the control of the call at hand.
    const KeepReading& askControl(ReadControl& control) {
        control_ = &control;
        return keepReading_;
    }

    bool fail(int code) {
        if (IsResourceShortage(code)) FailScan(code);
        error = code;
        return false;
    }

    // The next listing of the unit being replayed.
    bool replayNext(FolderEntries& out, ReadControl& control) {
        int recordError = 0;
        if (!ahead->nextRecord(*replay, out, recordError, askControl(control))) {
            return fail(EINTR);  // ended early: the walk was stopped
        }
        if (recordError != 0) return fail(recordError);
        ++replayDepth;
        return true;
    }

    void endReplay() {
        ahead->endReplay(*replay);
        replay.reset();
    }

    // Tells the read-ahead about a folder the walk read itself.
    void enteredLive(const FolderEntries& out, const NativeString& base) {
        FileId id;
        // A folder that cannot be identified is not read ahead below.
        const bool known = live.idAt(live.depth() - 1, id);
        ahead->enteredLive(out, id, base, known);
    }

    const ReadOptions options;
    const std::size_t descriptors;
    const FolderNameFilter passOver;  // a copy: nothing here refers to the walk's own
    const std::size_t fewestReaders;
    const bool prefetchAtOnce;
    std::unique_ptr<ReadAhead> ahead;
    DescriptorPath live;
    std::shared_ptr<ReadAheadUnit> replay;  // the unit whose listings the walk is taking
    std::size_t replayDepth = 0;            // folders of it entered and not yet left
    int error = 0;

private:
    ReadControl* control_ = nullptr;
    const KeepReading keepReading_ = [this] { return control_->keepReading(); };
};

FolderReader::FolderReader(const ReaderSettings& settings, const FolderNameFilter& passOver)
    : state_(std::make_unique<State>(settings, passOver)) {}

FolderReader::~FolderReader() = default;

bool FolderReader::enterStart(const NativeString& base, FolderEntries& out, ReadControl& control) {
    State& s = *state_;
    if (!s.live.enterStart(base, out, s.askControl(control))) {
        return s.fail(s.live.lastError());
    }
    if (s.ahead) s.enteredLive(out, base);
    return true;
}

bool FolderReader::enterChild(NativeStringView name, const NativeString& base, FolderEntries& out,
                              ReadControl& control) {
    State& s = *state_;
    if (s.replayDepth > 0) return s.replayNext(out, control);  // inside a subfolder read ahead
    if (s.ahead) {
        // A subfolder of the deepest folder the walk read itself: read ahead, or not.
        std::shared_ptr<ReadAheadUnit> unit = s.ahead->takeNext();
        if (s.replay && unit != s.replay) s.endReplay();
        if (unit) {
            s.replay = std::move(unit);
            return s.replayNext(out, control);
        }
    }
    if (!s.live.enterChild(name.data(), base, out, s.askControl(control))) {
        return s.fail(s.live.lastError());
    }
    if (s.ahead) s.enteredLive(out, base);
    return true;
}

void FolderReader::leave() {
    State& s = *state_;
    if (s.replayDepth > 0) {
        --s.replayDepth;
        return;
    }
    if (s.replay) s.endReplay();  // the folder that held the unit is being left
    if (s.ahead) s.ahead->leftLive();
    s.live.leave();
}

int FolderReader::lastError() const { return state_->error; }

}  // namespace kestrane
