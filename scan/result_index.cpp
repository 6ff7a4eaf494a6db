#include "result_index.h"

namespace kestrane {

void ResultIndex::erase(NativeStringView path) {
    const auto it = counts_.find(ResultKey(path));
    if (it == counts_.end()) return;
    if (--it->second == 0) counts_.erase(it);
}

}  // namespace kestrane
