// Runs the scan with read-ahead on or off, to weigh the second thread, and in the
// default or the nested mode:
//   bench-scan-modes DIR ahead|single [nested]
#include <cstdio>
#include <cstring>

#include "result_index.h"
#include "scan_folder.h"

namespace {

// Answers containsResult() from a real index, so the scan pays for its lookups and insertions,
// while log lines, status texts and event pumps cost next to nothing.
class CountingOutputs final : public kestrane::ScanOutputs {
public:
    bool containsResult(kestrane::NativeStringView folder) const override { return index_.contains(folder); }
    // The count rises with each call, whatever the index already holds; the index serves
    // containsResult() alone.
    void appendResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity&) override {
        index_.insert(folder);
        ++count_;
    }
    std::size_t resultCount() const override { return count_; }
    std::size_t unreadable() const { return unreadable_; }
    void appendLogLine(kestrane::NativeStringView) override {}
    void reportUnreadable(kestrane::NativeStringView, int) override { ++unreadable_; }
    void setStatusText(kestrane::StatusPanel, kestrane::NativeStringView) override {}
    void pumpEvents(kestrane::NativeStringView) override {}

private:
    kestrane::ResultIndex index_;
    std::size_t count_ = 0;
    std::size_t unreadable_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // A fourth argument other than "nested" leaves this false, and the next test then refuses it.
    // That test checks the number of arguments first, so argv[2] is read only when it was given.
    const bool nested = argc == 4 && std::strcmp(argv[3], "nested") == 0;
    if ((argc != 3 && !nested) || (std::strcmp(argv[2], "ahead") != 0 && std::strcmp(argv[2], "single") != 0)) {
        std::fprintf(stderr, "usage: bench-scan-modes DIR ahead|single [nested]\n");
        return 64;
    }
    CountingOutputs outputs;
    kestrane::ScanOptions options;
    options.readAhead = std::strcmp(argv[2], "ahead") == 0;
    options.nested = nested;
    kestrane::ScanFolder(argv[1], outputs, options);
    std::printf("%zu\n", outputs.resultCount());
    // Goes to standard error so that standard output holds the count alone; the exit status stays
    // 0 even then.
    if (outputs.unreadable() > 0) std::fprintf(stderr, "%zu folders could not be read\n", outputs.unreadable());
    return 0;
}
