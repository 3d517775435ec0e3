// The print of an item run's bytes that the track commands' walks keep of each run they found as
// it was, to tell at the next walk whether the run still holds those bytes (memory only: taken and
// compared in one process, never stored).
#pragma once

#include <cstddef>
#include <cstdint>

namespace runprint {

// The print `length` bytes from `bytes` give. A run of 16 bytes or more, where the processor has
// 256-bit integer words (AVX2), is taken 64 bytes a step (the last bytes, and a run shorter than
// 64, as windows that overlap: every byte lies in one of them); a shorter run, or on another
// processor, goes through the layout's print. Two prints are only ever compared for runs of the
// same length, so a print need not tell lengths apart (it folds the length in all the same).
std::uint64_t Of(const void* bytes, std::uint32_t length);

// One run of several printed together: its bytes (null: no run), its length and a word of the
// caller's that tells it apart from the others (its track).
struct Piece {
    const void* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t tag = 0;
};

// The print of `count` runs together, in order, each with its length and tag: runs that differ
// in any byte, length, tag or place print otherwise. With AVX2 every run's bytes are taken as
// Of takes them, but into the one print, and the runs' lengths and tags eight runs a step after
// them, with one fold for all: a print of each run and of the prints cost a fold and a look at
// the processor each (a system's runs on 64 tracks are hundreds of runs). Its prints are only
// ever compared with its own.
std::uint64_t OfRuns(const Piece* pieces, std::size_t count);

}  // namespace runprint
