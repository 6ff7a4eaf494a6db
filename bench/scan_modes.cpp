// Runs the scan with read-ahead on or off, to weigh the second thread:
//   bench-scan-modes DIR ahead|single
#include <cstdio>
#include <cstring>

#include "result_index.h"
#include "scan_folder.h"

namespace {

class CountingOutputs final : public kestrane::ScanOutputs {
public:
    bool containsResult(kestrane::NativeStringView folder) const override { return index_.contains(folder); }
    void appendResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity&) override {
        index_.insert(folder);
        ++count_;
    }
    std::size_t resultCount() const override { return count_; }
    void appendLogLine(kestrane::NativeStringView) override {}
    void setStatusText(kestrane::StatusPanel, kestrane::NativeStringView) override {}
    void pumpEvents(kestrane::NativeStringView) override {}

private:
    kestrane::ResultIndex index_;
    std::size_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "ahead") != 0 && std::strcmp(argv[2], "single") != 0)) {
        std::fprintf(stderr, "usage: bench-scan-modes DIR ahead|single\n");
        return 64;
    }
    CountingOutputs outputs;
    kestrane::ScanOptions options;
    options.readAhead = std::strcmp(argv[2], "ahead") == 0;
    kestrane::ScanFolder(argv[1], outputs, options);
    std::printf("%zu\n", outputs.resultCount());
    return 0;
}
