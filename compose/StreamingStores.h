// Where a blit writes its destination around the caches.
#pragma once

#include <cstdint>

namespace kq_compose {

// Whether a blit that writes `bytes` of destination stores them around the caches
// (StreamMemcpy): a destination larger than three quarters of the last-level cache would not stay
// there, and storing it through the caches first reads every line of it in.
bool StreamsTheDestination(uint64_t bytes);

}  // namespace kq_compose
