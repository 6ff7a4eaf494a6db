// A ScanOutputs that keeps everything in plain containers, for tests.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "result_index.h"
#include "scan_outputs.h"

namespace kestrane::testing {

class RecordingOutputs : public ScanOutputs {
public:
    bool showsStatusText() const override { return showsStatus; }
    bool containsResult(NativeStringView folder) const override { return index.contains(folder); }
    void appendResult(NativeStringView folder, const FolderIdentity& identity) override {
        results.emplace_back(folder);
        identities.push_back(identity);
        index.insert(folder);
    }
    std::size_t resultCount() const override { return results.size(); }
    void appendLogLine(NativeStringView line) override { log.emplace_back(line); }
    void reportUnreadable(NativeStringView folder, int error) override {
        unreadable.push_back({NativeString(folder), error});
    }
    void setStatusText(StatusPanel panel, NativeStringView text) override {
        status[static_cast<int>(panel)] = NativeString(text);
        if (keepEntryTexts && panel == StatusPanel::Entry) entryTexts.emplace_back(text);
    }
    void pumpEvents(NativeStringView currentFolder) override {
        ++pumps;
        if (onPump) onPump(currentFolder);
    }

    std::vector<NativeString> results;
    std::vector<FolderIdentity> identities;  // one for each result
    ResultIndex index;
    std::vector<NativeString> log;
    struct Unreadable {
        NativeString folder;
        int error;
    };
    std::vector<Unreadable> unreadable;
    std::array<NativeString, 2> status{};
    bool showsStatus = true;  // false: a scan that shows no names, as kestrane-scan's
    bool keepEntryTexts = false;
    std::vector<NativeString> entryTexts;  // every text of panel 0, when kept
    std::size_t pumps = 0;
    std::function<void(NativeStringView currentFolder)> onPump;
};

// What the count panel reads once `n` folders are found.
inline NativeString CountText(std::size_t n) {
    const std::string digits = std::to_string(n);
    return NativeString(KESTRANE_NATIVE("共找到")) + NativeString(digits.begin(), digits.end()) +
           KESTRANE_NATIVE("个空文件夹");
}

}  // namespace kestrane::testing
