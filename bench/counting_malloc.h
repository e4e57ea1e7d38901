#pragma once

#include <atomic>

namespace quelmora::bench {

// The heap allocations of the process so far (bench/counting_malloc.cpp
// counts them; link it into the program measured).
const std::atomic<long>& Allocations();

}  // namespace quelmora::bench
