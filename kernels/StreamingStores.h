// Where a blit or a fill writes its destination around the caches.
#pragma once

#include <cstdint>

namespace kq_kernels {

// Whether a blit or fill that writes `bytes` of destination stores them around the caches
// (StreamMemcpy, StreamMemset): a destination larger than three quarters of the last-level cache
// would not stay there, and storing it through the caches first reads every line of it in.
bool StreamsTheDestination(uint64_t bytes);

}  // namespace kq_kernels
