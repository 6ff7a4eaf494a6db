#include "stop_flag.h"

namespace kestrane {

std::atomic<std::uint8_t> StopFlag{0};

}  // namespace kestrane
