// The print of an item run's bytes that the track commands' walks keep of each run they found as
// it was, to tell at the next walk whether the run still holds those bytes (memory only: taken and
// compared in one process, never stored).
#pragma once

#include <cstdint>

namespace runprint {

// The print `length` bytes from `bytes` give. A run of 16 bytes or more, where the processor has
// 256-bit integer words (AVX2), is taken 64 bytes a step (the last bytes, and a run shorter than
// 64, as windows that overlap: every byte lies in one of them); a shorter run, or on another
// processor, goes through the layout's print. Two prints are only ever compared for runs of the
// same length, so a print need not tell lengths apart (it folds the length in all the same).
std::uint64_t Of(const void* bytes, std::uint32_t length);

}  // namespace runprint
