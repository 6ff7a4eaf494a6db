#include "result_index.h"

namespace kestrane {
namespace {

// Calls `use` with the key of `path`: the path itself where names compare exactly,
// so that the lookup made for every found folder copies nothing.
template <typename Use>
auto WithKey(NativeStringView path, Use use) {
    if constexpr (kNamesCompareExactly) {
        return use(path);
    } else {
        const NativeString key = ResultKey(path);
        return use(NativeStringView(key));
    }
}

}  // namespace

bool ResultIndex::contains(NativeStringView path) const {
    return WithKey(path, [this](NativeStringView key) { return storage_->counts.find(key) != storage_->counts.end(); });
}

void ResultIndex::insert(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) {
        auto& counts = storage_->counts;
        const auto it = counts.find(key);
        if (it != counts.end()) {
            ++it->second;
        } else {
            counts.emplace(Key(key, counts.get_allocator()), 1);
        }
    });
}

void ResultIndex::erase(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) {
        auto& counts = storage_->counts;
        const auto it = counts.find(key);
        if (it == counts.end()) return;
        if (--it->second == 0) counts.erase(it);
    });
}

}  // namespace kestrane
