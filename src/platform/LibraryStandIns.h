// Least form of a user library that later work writes: the guitar-frame library. It is a
// library of its kind's fixed-size entries with nothing read from a file yet; start-up makes
// it (g_platform), tests fill its entries.
#pragma once
#include <cstdint>

#include "platform/Library.h"

// The guitar-frame library: its frames, and whether the chord tool places chord symbols (0) or
// the library's frames (1). It recognises no chord until it is built.
class CGuitarLib : public CLibrary {
public:
    static constexpr int kEntrySize = 104;
    CGuitarLib() { SetItemSize(kEntrySize); }
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    bool AddEntry(const void* entry) { return items->Add(entry) != nullptr; }
    // `CGuitarLib::FindChordFromNotes` (notes, count): the index of the frame that the pitches
    // (at most 12) sound; -1 when none.
    virtual int FindChordFromNotes(const int* pitches, int count) { return -1; }
    std::uint8_t mode = 0;
};
