// Linux folder reader: the walk's own path of open folders (DescriptorPath), and on
// a machine with more than one core a second thread that reads ahead of the walk
// (ReadAhead). Subfolders it has read are replayed from its listings instead of
// being read again; the walk sees the same listings in the same order either way.
#include <cerrno>
#include <memory>
#include <system_error>

#include "descriptor_path_linux.h"
#include "folder_reader.h"
#include "read_ahead_linux.h"

namespace kestrane {

struct FolderReader::State {
    // With read-ahead, the walk's own path and each of the two readers of the
    // read-ahead keep half the budget: one and a half budgets in all, still
    // independent of the depth of the tree.
    State(bool readAhead, const FolderNameFilter& passOver)
        : readAhead(readAhead),
          budget(this->readAhead ? DescriptorBudget() / 2 : DescriptorBudget()),
          live(budget, &passOver),
          passOver(passOver) {}

    bool fail(int code) {
        error = code;
        return false;
    }

    // The next listing of the unit being replayed.
    bool replayNext(FolderEntries& out, ReadControl& control) {
        int recordError = 0;
        if (!ahead->nextRecord(*replay, out, recordError, [&control] { return control.keepReading(); })) {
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

    const bool readAhead;
    const std::size_t budget;
    DescriptorPath live;
    const FolderNameFilter& passOver;
    std::unique_ptr<ReadAhead> ahead;
    std::shared_ptr<ReadAheadUnit> replay;  // the unit whose listings the walk is taking
    std::size_t replayDepth = 0;            // folders of it entered and not yet left
    int error = 0;
};

FolderReader::FolderReader(bool readAhead, const FolderNameFilter& passOver)
    : state_(std::make_unique<State>(readAhead, passOver)) {}

FolderReader::~FolderReader() = default;

bool FolderReader::enterStart(const NativeString& base, FolderEntries& out, ReadControl& control) {
    State& s = *state_;
    if (!s.live.enterStart(base, out, [&control] { return control.keepReading(); })) {
        return s.fail(s.live.lastError());
    }
    if (s.readAhead) {
        try {
            s.ahead = std::make_unique<ReadAhead>(s.budget, s.passOver);
            s.ahead->enteredLive(out, s.live.idAt(0), base);
        } catch (const std::system_error&) {
            s.ahead.reset();  // no second thread to be had: the walk reads alone
        }
    }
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
    if (!s.live.enterChild(name, base, out, [&control] { return control.keepReading(); })) {
        return s.fail(s.live.lastError());
    }
    if (s.ahead) s.ahead->enteredLive(out, s.live.idAt(s.live.depth() - 1), base);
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
