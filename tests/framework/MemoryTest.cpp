#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <vector>

#include "framework/LargePages.h"
#include "framework/Memory.h"
#include "support/FreshProcess.h"
#include "support/ResidentPages.h"

namespace {

struct MemoryTest : ::testing::Test {
    void TearDown() override { fw::memtest::Reset(); }
};

TEST_F(MemoryTest, BlockKeepsBytesAcrossMovingResize) {
    fw::memtest::SetAlwaysMove(true);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(h, 0u);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "abcd", 4);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE), h);
    auto* q = static_cast<char*>(GlobalLock(h));
    EXPECT_NE(p, q);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    EXPECT_EQ(GlobalSize(h), 4096u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0u);
}

TEST_F(MemoryTest, ZeroInitAndZeroSizeBlocks) {
    HGLOBAL h = GlobalAlloc(GHND, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_NE(GlobalLock(h), nullptr);
    ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    GlobalFree(h);
}

TEST_F(MemoryTest, StaleHandleIsRejected) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(h);
    EXPECT_FALSE(fw::GlobalIsValid(h));
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);  // freeing twice is refused, not a double free
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 8);  // reuses the slot with a new id
    EXPECT_NE(again, h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    GlobalFree(again);
}

// The look-ups without the mutex, and a resize with room, answer nothing for an id that names no
// live block: 0, slot index 0 under a generation, an index past every slot (under generation 0,
// and under generation 1, which slots not given out yet hold), a freed block's id, the freed
// block's slot under the generation it holds now that it is free (the generation its next block
// will have), and a live slot's index under another generation.
TEST_F(MemoryTest, OwnedLookUpsAnswerNothingForAnIdOfNoBlock) {
    HGLOBAL live = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(live, 0u);
    ASSERT_NE(freed, 0u);
    GlobalFree(freed);
    // A free steps the slot's generation by one, from 255 back to 1.
    const std::uint32_t freedGeneration = freed >> 24;
    const HGLOBAL freedSlotNow = ((freedGeneration == 255 ? 1u : freedGeneration + 1) << 24) | (freed & 0x00FFFFFFu);
    const HGLOBAL ids[] = {0u, 0x01000000u, 0x00FFFFFFu, 0x01FFFFFFu, 0x01FFF000u, freed, freedSlotNow, live ^ 0x01000000u};
    for (HGLOBAL id : ids) {
        EXPECT_EQ(fw::GlobalAddress(id), nullptr) << id;
        EXPECT_EQ(fw::GlobalOwnedSize(id), 0u) << id;
        std::size_t size = 99;
        EXPECT_EQ(fw::GlobalOwnedAddress(id, &size), nullptr) << id;
        EXPECT_EQ(size, 0u) << id;
        EXPECT_EQ(fw::GlobalReAllocWithRoom(id, 16), 0u) << id;
    }
    EXPECT_NE(fw::GlobalAddress(live), nullptr);
    EXPECT_EQ(fw::GlobalOwnedSize(live), 8u);
    GlobalFree(live);
}

// Before the first block is made no id names one: the look-ups without the mutex answer nothing
// for the first slot's id, 0 and the last slot index, and then find the first block and nothing
// for its neighbour's index. The first block takes the first slot: id 0x01000001 (generation 1,
// index 1).
TEST_F(MemoryTest, OwnedLookUpsBeforeTheFirstBlockAnswerNothing) {
    ZEL_IN_FRESH_PROCESS({
        // Asked first: the count of live blocks makes the table.
        for (HGLOBAL id : {0x01000001u, 0u, 0x01FFFFFFu, 0x01000000u}) {
            EXPECT_EQ(fw::GlobalAddress(id), nullptr) << id;
            EXPECT_EQ(fw::GlobalOwnedSize(id), 0u) << id;
        }
        ASSERT_EQ(fw::memtest::LiveBlocks(), 0u);
        const HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 12);
        ASSERT_EQ(first, 0x01000001u);
        EXPECT_EQ(fw::GlobalAddress(first), GlobalLock(first));
        EXPECT_EQ(fw::GlobalOwnedSize(first), 12u);
        EXPECT_EQ(fw::GlobalAddress(0x01000002u), nullptr);
        EXPECT_EQ(fw::GlobalOwnedSize(0x01000002u), 0u);
        GlobalFree(first);
    });
}

// More blocks live at once than a 20-bit slot index can name: the undo entries of a few dozen
// bar commands on a score of 64 tracks x 1,000 bars hold about as many item runs. Each stays
// its own block, with its own bytes. The handle table they grow stays as long as its process,
// its chunks holding what the middle blocks' memory allows, so this runs in a process of its own.
TEST_F(MemoryTest, MoreThanAMillionBlocksLiveAtOnce) {
    ZEL_IN_FRESH_PROCESS({
        constexpr std::uint32_t kBlocks = (1u << 20) + 4096;
        std::vector<HGLOBAL> blocks;
        blocks.reserve(kBlocks);
        for (std::uint32_t i = 0; i < kBlocks; ++i) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
            ASSERT_NE(h, 0u) << "block " << i;
            std::memcpy(fw::GlobalAddress(h), &i, 4);
            blocks.push_back(h);
        }
        for (std::uint32_t i = 0; i < kBlocks; i += 4093) {
            std::uint32_t v = 0;
            std::memcpy(&v, fw::GlobalAddress(blocks[i]), 4);
            ASSERT_EQ(v, i);
        }
        std::uint32_t last = 0;
        std::memcpy(&last, fw::GlobalAddress(blocks.back()), 4);
        EXPECT_EQ(last, kBlocks - 1);
        for (HGLOBAL h : blocks) ASSERT_EQ(GlobalFree(h), 0u);
        // A freed slot's old id stays refused.
        EXPECT_FALSE(fw::GlobalIsValid(blocks.back()));
    });
}

TEST_F(MemoryTest, InjectedFailureLeavesBlockUntouched) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(h), "xyz", 3);
    fw::memtest::FailAfter(0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 10), 0u);
    EXPECT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), 0u);
    EXPECT_EQ(GlobalSize(h), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "xyz", 3), 0);
    fw::memtest::Reset();
    EXPECT_NE(GlobalReAlloc(h, 100, GMEM_MOVEABLE), 0u);
    GlobalFree(h);
}

TEST_F(MemoryTest, FailAfterCountsSuccesses) {
    fw::memtest::FailAfter(2);
    HGLOBAL a = GlobalAlloc(0, 1), b = GlobalAlloc(0, 1), c = GlobalAlloc(0, 1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(c, 0u);
    fw::memtest::Reset();
    GlobalFree(a);
    GlobalFree(b);
}

// Blocks allocated one behind another share one run of memory in that order; each still
// behaves as a block of its own, and the run goes with its last block.
TEST_F(MemoryTest, BlocksAllocatedBehindOneAnotherShareARun) {
    const std::size_t live = fw::memtest::LiveBlocks();
    const std::size_t runs = fw::memtest::SharedRuns();
    const std::size_t sizes[] = {0, 3, 100, 50};
    HGLOBAL h[4];
    HGLOBAL after = 0;
    for (int i = 0; i < 4; ++i) {
        // The first starts a run of 190 bytes (192 with alignment): 0, 3 and 100 take 144 of
        // them, and 50 (64) does not fit behind.
        h[i] = fw::GlobalAllocAfter(after, sizes[i], 190);
        ASSERT_NE(h[i], 0u) << i;
        auto* p = static_cast<unsigned char*>(GlobalLock(h[i]));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << i;
        EXPECT_EQ(GlobalSize(h[i]), sizes[i]) << i;
        std::memset(p, 'a' + i, sizes[i]);
        after = h[i];
    }
    const auto at = [&](int i) { return static_cast<unsigned char*>(fw::GlobalAddress(h[i])); };
    EXPECT_LT(at(0), at(1));
    EXPECT_LT(at(1), at(2));
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 2);  // the fourth did not fit and began its own
    EXPECT_EQ(fw::memtest::LiveBlocks(), live + 4);
    // A stale neighbour starts a run of its own.
    HGLOBAL stale = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(stale);
    HGLOBAL alone = fw::GlobalAllocAfter(stale, 10, 0);
    ASSERT_NE(alone, 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 3);
    EXPECT_EQ(GlobalFree(alone), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 2);
    // A resized block moves out with its bytes; the others keep theirs.
    ASSERT_EQ(GlobalReAlloc(h[2], 6000, GMEM_MOVEABLE | GMEM_ZEROINIT), h[2]);
    EXPECT_EQ(at(2)[99], 'c');
    EXPECT_EQ(at(2)[5999], 0);
    EXPECT_EQ(std::memcmp(at(1), "bbb", 3), 0);
    EXPECT_TRUE(GlobalUnlock(h[1]) == false);
    // The first run goes with the last of its blocks.
    EXPECT_EQ(GlobalFree(h[0]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 2);
    EXPECT_EQ(GlobalFree(h[1]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 1);
    EXPECT_EQ(std::memcmp(at(3), "ddddd", 5), 0);
    EXPECT_EQ(GlobalFree(h[3]), 0u);
    EXPECT_EQ(GlobalFree(h[2]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
    EXPECT_EQ(fw::memtest::LiveBlocks(), live);
}

// Runs that went leave nothing behind: the blocks of the runs around them and of runs made after
// them are found, counted and freed as before.
TEST_F(MemoryTest, RunsThatWentLeaveNothingForTheRunsAroundOrAfterThem) {
    const std::size_t runs = fw::memtest::SharedRuns();
    HGLOBAL one[4];
    for (int i = 0; i < 4; ++i) {
        one[i] = fw::GlobalAllocAfter(0, 100, 0);  // no neighbour: a run of its own each
        ASSERT_NE(one[i], 0u) << i;
        std::memset(GlobalLock(one[i]), 'a' + i, 100);
        GlobalUnlock(one[i]);
    }
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 4);
    EXPECT_EQ(GlobalFree(one[1]), 0u);
    EXPECT_EQ(GlobalFree(one[2]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 2);
    // A run made after them, of two blocks one behind the other (100 bytes take 112).
    HGLOBAL first = fw::GlobalAllocAfter(0, 100, 300);
    HGLOBAL second = fw::GlobalAllocAfter(first, 100, 0);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(fw::GlobalAddress(second)) - static_cast<unsigned char*>(fw::GlobalAddress(first)), 112);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 3);
    EXPECT_EQ(GlobalFree(first), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 3);
    EXPECT_EQ(GlobalFree(second), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 2);
    EXPECT_EQ(static_cast<unsigned char*>(fw::GlobalAddress(one[3]))[99], 'd');
    EXPECT_EQ(static_cast<unsigned char*>(fw::GlobalAddress(one[0]))[0], 'a');
    EXPECT_EQ(GlobalFree(one[3]), 0u);
    EXPECT_EQ(GlobalFree(one[0]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
}

// A block allocated behind another can come locked, as GlobalLock leaves a block, with its
// address given: the run copies of a large snapshot are taken so.
TEST_F(MemoryTest, ABlockAllocatedLockedHoldsOneLockAndItsAddress) {
    const std::size_t live = fw::memtest::LiveBlocks();
    void* first = nullptr;
    void* second = nullptr;
    HGLOBAL a = fw::GlobalAllocAfter(0, 8, 64, &first);
    ASSERT_NE(a, 0u);
    HGLOBAL b = fw::GlobalAllocAfter(a, 8, 64, &second);
    ASSERT_NE(b, 0u);
    HGLOBAL plain = fw::GlobalAllocAfter(b, 8, 64);
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(first, fw::GlobalAddress(a));
    EXPECT_EQ(second, fw::GlobalAddress(b));
    // 8 bytes take 16 of the run: the second lies right behind the first.
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 16);
    // One lock more and one less leaves a locked block locked, an unlocked one unlocked.
    for (HGLOBAL h : {a, b}) {
        ASSERT_EQ(GlobalLock(h), fw::GlobalAddress(h));
        EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
        EXPECT_FALSE(GlobalUnlock(h));
    }
    ASSERT_NE(GlobalLock(plain), nullptr);
    EXPECT_FALSE(GlobalUnlock(plain));
    for (HGLOBAL h : {a, b, plain}) EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(fw::memtest::LiveBlocks(), live);
}

// A series of blocks made in one pass lies as GlobalAllocAfter would lay them one after another:
// each behind the one before while the run has room, a new run taking the room the series has
// left (at least its block's, at most the most given). Each block comes locked once with its
// address. Shares: 8 bytes take 16, 100 take 112, 40 take 48, 30 take 32.
TEST_F(MemoryTest, ASeriesOfBlocksLiesAsBlocksAllocatedOneBehindAnother) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sizes;
        std::uint64_t room;
        std::size_t most;
        std::vector<bool> behind;  // each block right behind the one before in its run
        std::size_t runs;          // shared runs the series began
    };
    const Case cases[] = {
        // 16 + 112 fill 128 of the first run's 160; 40 (48) does not fit and begins a run of
        // the 32 left, at least its 48, which 30 (32) does not fit behind either.
        {"room runs out", {8, 100, 40, 30}, 160, std::size_t(1) << 24, {false, true, false, false}, 3},
        {"the most room bounds a run", {8, 100}, 1000, 64, {false, false}, 2},
        {"room for all", {8, 8, 8}, 48, std::size_t(1) << 24, {false, true, true}, 1},
    };
    for (const Case& c : cases) {
        const std::size_t live = fw::memtest::LiveBlocks();
        const std::size_t runs = fw::memtest::SharedRuns();
        std::vector<HGLOBAL> h(c.sizes.size());
        std::vector<void*> at(c.sizes.size());
        ASSERT_TRUE(fw::GlobalAllocSeries(0, c.sizes.size(), c.sizes.data(), c.room, c.most, h.data(), at.data())) << c.what;
        EXPECT_EQ(fw::memtest::SharedRuns(), runs + c.runs) << c.what;
        EXPECT_EQ(fw::memtest::LiveBlocks(), live + c.sizes.size()) << c.what;
        for (std::size_t k = 0; k < h.size(); ++k) {
            EXPECT_EQ(at[k], fw::GlobalAddress(h[k])) << c.what << " " << k;
            EXPECT_EQ(GlobalSize(h[k]), c.sizes[k]) << c.what << " " << k;
            // (A new run may begin right behind the last one in memory too: the runs count it.)
            if (k > 0 && c.behind[k])
                EXPECT_EQ(static_cast<char*>(at[k]) - static_cast<char*>(at[k - 1]), std::ptrdiff_t(fw::GlobalSharedRoom(c.sizes[k - 1])))
                    << c.what << " " << k;
            EXPECT_FALSE(GlobalUnlock(h[k])) << c.what << " " << k << ": locked once";
        }
        // A run goes with the last of its blocks and no sooner: every block but the series' last
        // freed, the run that holds the last one alone is left.
        for (std::size_t k = 0; k + 1 < h.size(); ++k) EXPECT_EQ(GlobalFree(h[k]), 0u);
        EXPECT_EQ(fw::memtest::SharedRuns(), runs + 1) << c.what << ": the last block's run stays";
        EXPECT_EQ(GlobalFree(h.back()), 0u);
        EXPECT_EQ(fw::memtest::SharedRuns(), runs) << c.what;
        EXPECT_EQ(fw::memtest::LiveBlocks(), live) << c.what;
    }
    // A series whose third block cannot be made makes none.
    const std::size_t live = fw::memtest::LiveBlocks();
    const std::size_t runs = fw::memtest::SharedRuns();
    const std::uint32_t sizes[] = {8, 8, 8, 8};
    HGLOBAL h[4] = {};
    void* at[4] = {};
    fw::memtest::FailAfter(2);
    EXPECT_FALSE(fw::GlobalAllocSeries(0, 4, sizes, 64, 1 << 24, h, at));
    fw::memtest::Reset();
    EXPECT_EQ(fw::memtest::LiveBlocks(), live);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
}

// A series takes its blocks' slots as one allocation after another takes them: the slots freed
// last first, then new ones, one after another, across the chunks of 4,096 slots the table is
// made of (a chunk not made yet is made for the first slot of it). 5,000 blocks of 16 bytes with
// room for all lie in one run, each right behind the one before, each locked once.
TEST_F(MemoryTest, ASeriesTakesFreedSlotsThenNewOnesAcrossTheTablesChunks) {
    constexpr HGLOBAL kSlot = (1u << 24) - 1;
    constexpr std::size_t kBlocks = 5000;
    // Every freed slot taken first, so that the table's next slots are new ones: slots made
    // minus live blocks are the freed ones.
    std::vector<HGLOBAL> held(fw::memtest::SlotsMade() - fw::memtest::LiveBlocks());
    for (HGLOBAL& b : held) ASSERT_NE(b = GlobalAlloc(GMEM_MOVEABLE, 8), 0u);
    const std::size_t made = fw::memtest::SlotsMade();
    const std::size_t live = fw::memtest::LiveBlocks();
    const std::size_t runs = fw::memtest::SharedRuns();
    ASSERT_EQ(made, live);
    // Three new slots (made + 1 to made + 3) freed in their order: the third is freed last.
    HGLOBAL freed[3];
    for (HGLOBAL& b : freed) ASSERT_NE(b = GlobalAlloc(GMEM_MOVEABLE, 8), 0u);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(freed[i] & kSlot, made + 1 + i);
    for (HGLOBAL b : freed) ASSERT_EQ(GlobalFree(b), 0u);
    std::vector<std::uint32_t> sizes(kBlocks, 16);
    std::vector<HGLOBAL> h(kBlocks);
    std::vector<void*> at(kBlocks);
    ASSERT_TRUE(fw::GlobalAllocSeries(0, kBlocks, sizes.data(), 16 * kBlocks, std::size_t(1) << 24, h.data(), at.data()));
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 1);
    EXPECT_EQ(fw::memtest::LiveBlocks(), live + kBlocks);
    EXPECT_EQ(fw::memtest::SlotsMade(), made + kBlocks);
    // The freed slots, the one freed last first, each under a new id; then new slots one after
    // another (made + 4 on).
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h[std::size_t(i)] & kSlot, freed[2 - i] & kSlot) << i;
        EXPECT_NE(h[std::size_t(i)], freed[2 - i]) << i;
    }
    for (std::size_t k = 3; k < kBlocks; ++k) ASSERT_EQ(h[k] & kSlot, made + 1 + k) << k;
    for (std::size_t k = 0; k < kBlocks; ++k) {
        ASSERT_EQ(fw::GlobalAddress(h[k]), at[k]) << k;
        ASSERT_EQ(GlobalSize(h[k]), 16u) << k;
        if (k > 0) ASSERT_EQ(static_cast<char*>(at[k]) - static_cast<char*>(at[k - 1]), 16) << k;
        ASSERT_FALSE(GlobalUnlock(h[k])) << k << ": locked once";
        std::memset(at[k], int(k & 0xFF), 16);
    }
    // A block made after the series takes the next new slot, and each block of the series keeps
    // its own bytes.
    const HGLOBAL after = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(after, 0u);
    EXPECT_EQ(after & kSlot, made + kBlocks + 1);
    for (std::size_t k = 0; k < kBlocks; ++k) {
        const auto* p = static_cast<const unsigned char*>(fw::GlobalAddress(h[k]));
        ASSERT_NE(p, nullptr) << k;
        ASSERT_EQ(p[15], k & 0xFF) << k;
    }
    EXPECT_EQ(GlobalFree(after), 0u);
    EXPECT_EQ(fw::GlobalFreeSeries(h.data(), kBlocks), 0u);
    EXPECT_EQ(fw::GlobalFreeSeries(held.data(), held.size()), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
    EXPECT_EQ(fw::memtest::LiveBlocks(), live - held.size());
}

// Blocks freed as a series, in one pass: each goes as GlobalFree would let it go, in the order
// named, whatever lies between them (blocks of other runs, blocks of their own, a 0 passed
// over), a run going with the last of its blocks and no sooner; a handle that names no live
// block (stale, or freed earlier in the same series) is counted and left alone.
TEST_F(MemoryTest, ASeriesOfBlocksFreedGoesAsEachFreedAlone) {
    // Two runs of three blocks each (16 bytes take 16: three fit in a run of 48) and a block of
    // its own.
    struct Case {
        const char* what;
        std::vector<int> freed;  // 0-2: run A's blocks, 3-5: run B's, 6: the own block, -1: a 0
        std::size_t notLive;     // handles in the series that named no live block
        std::size_t runsLeft;    // of the two runs
    };
    const Case cases[] = {
        {"the runs' blocks taken in turn, a 0 and the own block between", {0, 3, -1, 6, 1, 4, 2, 5}, 0, 0},
        {"one run whole, the other but its last block", {3, 4, 0, 1, 2}, 0, 1},
        {"a block named twice", {0, 0, 1}, 1, 2},
    };
    for (const Case& c : cases) {
        const std::size_t live = fw::memtest::LiveBlocks();
        const std::size_t runs = fw::memtest::SharedRuns();
        HGLOBAL h[7];
        for (int i = 0; i < 6; ++i) {
            h[i] = fw::GlobalAllocAfter(i % 3 == 0 ? 0 : h[i - 1], 16, 48);
            ASSERT_NE(h[i], 0u) << c.what << " " << i;
            std::memset(GlobalLock(h[i]), 'a' + i, 16);
            GlobalUnlock(h[i]);
        }
        h[6] = GlobalAlloc(GMEM_MOVEABLE, 16);
        ASSERT_NE(h[6], 0u) << c.what;
        ASSERT_EQ(fw::memtest::SharedRuns(), runs + 2) << c.what;
        std::vector<HGLOBAL> series;
        for (int i : c.freed) series.push_back(i < 0 ? 0 : h[i]);
        EXPECT_EQ(fw::GlobalFreeSeries(series.data(), series.size()), c.notLive) << c.what;
        EXPECT_EQ(fw::memtest::SharedRuns(), runs + c.runsLeft) << c.what;
        // The blocks not named keep their bytes, and are freed alone as ever.
        for (int i = 0; i < 7; ++i) {
            const bool named = std::find(c.freed.begin(), c.freed.end(), i) != c.freed.end();
            EXPECT_EQ(fw::GlobalIsValid(h[i]), !named) << c.what << " " << i;
            if (named) continue;
            const auto* p = static_cast<const unsigned char*>(fw::GlobalAddress(h[i]));
            ASSERT_NE(p, nullptr) << c.what << " " << i;
            if (i < 6) EXPECT_EQ(p[15], 'a' + i) << c.what << " " << i;
            EXPECT_EQ(GlobalFree(h[i]), 0u) << c.what << " " << i;
        }
        EXPECT_EQ(fw::memtest::SharedRuns(), runs) << c.what;
        EXPECT_EQ(fw::memtest::LiveBlocks(), live) << c.what;
    }
    // The slots go back in the order named, as one GlobalFree after another gives them back: the
    // next blocks take the slot freed last first (a handle's low 24 bits name its slot).
    constexpr HGLOBAL kSlot = (1u << 24) - 1;
    HGLOBAL three[3], again[3];
    for (HGLOBAL& b : three) ASSERT_NE(b = GlobalAlloc(GMEM_MOVEABLE, 8), 0u);
    EXPECT_EQ(fw::GlobalFreeSeries(three, 3), 0u);
    for (HGLOBAL& b : again) ASSERT_NE(b = GlobalAlloc(GMEM_MOVEABLE, 8), 0u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(again[k] & kSlot, three[2 - k] & kSlot) << k;
        EXPECT_NE(again[k], three[2 - k]) << k << ": a new id";
        GlobalFree(again[k]);
    }
}

// Shared runs of a large score fill several areas of memory: each run keeps its bytes while
// the runs around it go, and the areas go back with the last of their runs.
TEST_F(MemoryTest, SharedRunsOverManyAreasKeepTheirBytesAndGiveTheirMemoryBack) {
    const std::size_t runs = fw::memtest::SharedRuns();
    const std::size_t areas = fw::memtest::RunAreas();
    // 600 runs of 20,000 bytes (12 MB), each filled with its own byte; two blocks in each, the
    // second behind the first.
    constexpr int kRuns = 600;
    constexpr std::size_t kBytes = 10000;
    std::vector<HGLOBAL> first(kRuns), second(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        first[i] = fw::GlobalAllocAfter(0, kBytes, 2 * kBytes);
        second[i] = fw::GlobalAllocAfter(first[i], kBytes, 2 * kBytes);
        ASSERT_NE(first[i], 0u) << i;
        ASSERT_NE(second[i], 0u) << i;
        std::memset(fw::GlobalAddress(first[i]), i % 251, kBytes);
        std::memset(fw::GlobalAddress(second[i]), (i + 1) % 251, kBytes);
        ASSERT_EQ(static_cast<unsigned char*>(fw::GlobalAddress(second[i])) -
                      static_cast<unsigned char*>(fw::GlobalAddress(first[i])),
                  std::ptrdiff_t(kBytes));
    }
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + kRuns);
#if !defined(__SANITIZE_ADDRESS__)
    // 12 MB does not fit one area: the first is 2 MB.
    EXPECT_GT(fw::memtest::RunAreas(), areas + 2);
#endif
    const auto holds = [&](HGLOBAL h, int value) {
        const auto* p = static_cast<const unsigned char*>(fw::GlobalAddress(h));
        if (!p) return false;
        for (std::size_t k = 0; k < kBytes; ++k)
            if (p[k] != value) return false;
        return true;
    };
    // Every other run goes whole; of the others, the first block goes.
    for (int i = 0; i < kRuns; i += 2) {
        EXPECT_EQ(GlobalFree(first[i]), 0u);
        EXPECT_EQ(GlobalFree(second[i]), 0u);
    }
    for (int i = 1; i < kRuns; i += 2) EXPECT_EQ(GlobalFree(first[i]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + kRuns / 2);
    for (int i = 1; i < kRuns; i += 2) EXPECT_TRUE(holds(second[i], (i + 1) % 251)) << i;
    for (int i = 1; i < kRuns; i += 2) EXPECT_EQ(GlobalFree(second[i]), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
    EXPECT_EQ(fw::memtest::RunAreas(), areas);
    // Memory is taken again after every area went.
    HGLOBAL again = fw::GlobalAllocAfter(0, 16, 64);
    ASSERT_NE(again, 0u);
    std::memset(fw::GlobalAddress(again), 7, 16);
    EXPECT_EQ(GlobalFree(again), 0u);
    EXPECT_EQ(fw::memtest::RunAreas(), areas);
}

// Blocks of 4 KB to 1 MB lie in rooms of their size rounded up to an eighth of the power of two
// below it: 4,800, 5,000 and 5,120 bytes take rooms of 5,120 bytes, 9,000 one of 9,216. Within
// its room a block keeps its address; past it, or below 4 KB, it moves with its bytes; a freed
// room is the next one of its size, and what it held does not show through a zeroed growth.
TEST_F(MemoryTest, MiddleBlocksGrowInTheirRoomsAndMoveWithTheirBytes) {
    const auto fill = [](HGLOBAL h, std::size_t from, std::size_t to) {
        auto* p = static_cast<unsigned char*>(fw::GlobalAddress(h));
        for (std::size_t i = from; i < to; ++i) p[i] = static_cast<unsigned char>(i % 253);
    };
    const auto holds = [](HGLOBAL h, std::size_t from, std::size_t to) {
        const auto* p = static_cast<const unsigned char*>(fw::GlobalAddress(h));
        for (std::size_t i = from; i < to; ++i)
            if (p[i] != i % 253) return false;
        return true;
    };
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5000);
    ASSERT_NE(h, 0u);
    fill(h, 0, 5000);
    void* at = fw::GlobalAddress(h);
    ASSERT_EQ(GlobalReAlloc(h, 5120, GMEM_MOVEABLE), h);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(fw::GlobalAddress(h), at);
#endif
    EXPECT_TRUE(holds(h, 0, 5000));
    fill(h, 5000, 5120);
    ASSERT_EQ(GlobalReAlloc(h, 9000, GMEM_MOVEABLE), h);
    EXPECT_TRUE(holds(h, 0, 5120));
    EXPECT_EQ(GlobalSize(h), 9000u);
    // Its room went back: the next block of that room takes it, and a growth zeroed within the
    // room shows zeros where the block before wrote.
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 4800);
    ASSERT_NE(next, 0u);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(fw::GlobalAddress(next), at);
#endif
    ASSERT_EQ(GlobalReAlloc(next, 5120, GMEM_MOVEABLE | GMEM_ZEROINIT), next);
    const auto* grown = static_cast<const unsigned char*>(fw::GlobalAddress(next));
    int nonZero = 0;
    for (std::size_t i = 4800; i < 5120; ++i) nonZero += grown[i] != 0;
    EXPECT_EQ(nonZero, 0);
    // Down below the middle sizes, and up past them, with its bytes.
    ASSERT_EQ(GlobalReAlloc(h, 3000, GMEM_MOVEABLE), h);
    EXPECT_TRUE(holds(h, 0, 3000));
    ASSERT_EQ(GlobalReAlloc(h, std::size_t(3) << 20, GMEM_MOVEABLE), h);
    EXPECT_TRUE(holds(h, 0, 3000));
    ASSERT_EQ(GlobalReAlloc(h, 300000, GMEM_MOVEABLE), h);
    EXPECT_TRUE(holds(h, 0, 3000));
    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(GlobalFree(next), 0u);
}

TEST_F(MemoryTest, ABlocksRoomIsWhatItGrowsToWhereItLies) {
    // A middle block's room: its size rounded up to an eighth of the power of two below it
    // (5,000 to a step of 512: 5,120; 44,000 to a step of 4,096: 45,056).
    struct Case {
        std::size_t size, room;
    } cases[] = {{5000, 5120}, {5120, 5120}, {44000, 45056}};
    for (const Case& c : cases) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, c.size);
        ASSERT_NE(h, 0u);
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(fw::GlobalRoom(h), c.room) << c.size;
        void* at = fw::GlobalAddress(h);
        ASSERT_EQ(GlobalReAlloc(h, c.room, GMEM_MOVEABLE), h);
        EXPECT_EQ(fw::GlobalAddress(h), at) << c.size << " grown to its room";
#endif
        EXPECT_EQ(GlobalFree(h), 0u);
    }
    // A block of its own moves when it grows: its room is its size; a stale id has none.
    HGLOBAL own = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(fw::GlobalRoom(own), 100u);
    EXPECT_EQ(GlobalFree(own), 0u);
    EXPECT_EQ(fw::GlobalRoom(own), 0u);
}

// A block resized with room, as a bar's run grows a note at a time: a 16-byte run (its end record)
// that takes a 40-byte note is given 56 + 128 = 184 bytes (half of 56 is less than the least room
// of 128), so that the next three notes (96, 136 and 176 bytes) go in where it lies; a note taken
// out again (136) keeps that memory. Its size is always the size asked. Grown to 1,000 bytes it
// takes 1,500; shrunk to 100, 1,400 to spare is more than a growth of 100 would leave (128 and
// 64 besides): it gives its memory back down to 228.
TEST_F(MemoryTest, ABlockResizedWithRoomGrowsAndShrinksInItsMemory) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, 0u);
    std::memset(fw::GlobalAddress(h), 0x5A, 16);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(h, 56), h);
    EXPECT_EQ(GlobalSize(h), 56u);
    EXPECT_GE(malloc_usable_size(fw::GlobalAddress(h)), 184u);
    void* at = fw::GlobalAddress(h);
    for (std::size_t size : {96u, 136u, 176u, 136u}) {
        ASSERT_EQ(fw::GlobalReAllocWithRoom(h, size), h) << size;
        EXPECT_EQ(fw::GlobalAddress(h), at) << size;
        EXPECT_EQ(GlobalSize(h), size);
        EXPECT_EQ(fw::GlobalOwnedSize(h), size);
    }
    const auto* p = static_cast<const unsigned char*>(fw::GlobalAddress(h));
    EXPECT_TRUE(std::all_of(p, p + 16, [](unsigned char c) { return c == 0x5A; }));
    ASSERT_EQ(fw::GlobalReAllocWithRoom(h, 1000), h);
    EXPECT_GE(malloc_usable_size(fw::GlobalAddress(h)), 1500u);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(h, 100), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_LT(malloc_usable_size(fw::GlobalAddress(h)), 1000u);
    p = static_cast<const unsigned char*>(fw::GlobalAddress(h));
    EXPECT_TRUE(std::all_of(p, p + 16, [](unsigned char c) { return c == 0x5A; }));
    EXPECT_EQ(GlobalFree(h), 0u);
}

// A block resized with room weighs each step against the memory it holds now, not against what
// it held before a resize gave some back: at every size it holds every byte of it (each written
// whole), and its first bytes stay. 56 takes 184 bytes; 1,000 takes 1,500; 100 gives them back
// down to 228, so 1,000 again must take 1,500 anew (against the 1,500 of before, 500 to spare
// would have kept it where it lay: 1,000 bytes written into 228); 40 gives them back down to 168,
// 3,000 takes 4,095, 24 gives it back down to 152 and 2,000 takes 3,000.
TEST_F(MemoryTest, ABlockResizedWithRoomHoldsEverySizeItTakes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, 0u);
    std::memset(fw::GlobalAddress(h), 0x33, 16);
    for (std::size_t size : {56u, 1000u, 100u, 1000u, 40u, 3000u, 24u, 2000u}) {
        ASSERT_EQ(fw::GlobalReAllocWithRoom(h, size), h) << size;
        auto* p = static_cast<unsigned char*>(fw::GlobalAddress(h));
        EXPECT_EQ(GlobalSize(h), size);
        EXPECT_GE(malloc_usable_size(p), size) << size;
        EXPECT_TRUE(std::all_of(p, p + 16, [](unsigned char c) { return c == 0x33; })) << size;
        std::memset(p + 16, 0x44, size - 16);  // every byte of the size is the block's
    }
    EXPECT_EQ(GlobalFree(h), 0u);
}

// Within its memory a step is still a resize: an injected failure refuses it with the block as it
// was, and a forced move moves it with its bytes. A block in a shared run moves out with room.
TEST_F(MemoryTest, AStepWithinARoomIsStillAResize) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(h, 56), h);
    std::memcpy(fw::GlobalAddress(h), "run!", 4);
    fw::memtest::FailAfter(0);
    EXPECT_EQ(fw::GlobalReAllocWithRoom(h, 96), 0u);
    EXPECT_EQ(GlobalSize(h), 56u);
    fw::memtest::Reset();
    fw::memtest::SetAlwaysMove(true);
    void* at = fw::GlobalAddress(h);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(h, 96), h);
    EXPECT_NE(fw::GlobalAddress(h), at);
    EXPECT_EQ(std::memcmp(fw::GlobalAddress(h), "run!", 4), 0);
    fw::memtest::Reset();
    EXPECT_EQ(GlobalFree(h), 0u);

    HGLOBAL shared = fw::GlobalAllocAfter(0, 16, 4096);
    ASSERT_NE(shared, 0u);
    std::memcpy(fw::GlobalAddress(shared), "end!", 4);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(shared, 56), shared);
    at = fw::GlobalAddress(shared);
    ASSERT_EQ(fw::GlobalReAllocWithRoom(shared, 96), shared);
    EXPECT_EQ(fw::GlobalAddress(shared), at);
    EXPECT_EQ(GlobalSize(shared), 96u);
    EXPECT_EQ(std::memcmp(fw::GlobalAddress(shared), "end!", 4), 0);
    EXPECT_EQ(GlobalFree(shared), 0u);
}

// A block in a shared run resized with room keeps its place while it shrinks, and moves out
// when it grows: 100 bytes take 112, and the block made behind it begins 112 bytes on. Shrunk to
// 24, then to 16, it keeps its place and its first bytes; grown to 40 (within the 112 its place
// has, but past the 16 it holds now) it moves out with its 16 bytes, and its neighbour keeps its
// own. The run goes with the neighbour, the last of its blocks there.
TEST_F(MemoryTest, ABlockInASharedRunKeepsItsPlaceWhileItShrinks) {
    const std::size_t live = fw::memtest::LiveBlocks();
    const std::size_t runs = fw::memtest::SharedRuns();
    HGLOBAL a = fw::GlobalAllocAfter(0, 100, 4096);
    ASSERT_NE(a, 0u);
    HGLOBAL b = fw::GlobalAllocAfter(a, 40, 0);
    ASSERT_NE(b, 0u);
    auto* at = static_cast<unsigned char*>(fw::GlobalAddress(a));
    auto* next = static_cast<unsigned char*>(fw::GlobalAddress(b));
    ASSERT_EQ(next - at, 112);
    std::memset(at, 'a', 100);
    std::memset(next, 'b', 40);
    const auto all = [](const unsigned char* p, std::size_t n, unsigned char c) {
        return std::all_of(p, p + n, [c](unsigned char x) { return x == c; });
    };
    ASSERT_EQ(fw::GlobalReAllocWithRoom(a, 24), a);
    EXPECT_EQ(fw::GlobalAddress(a), at);
    EXPECT_EQ(GlobalSize(a), 24u);
    ASSERT_EQ(fw::GlobalReAllocWithRoomAddress(a, 16), at);
    EXPECT_EQ(GlobalSize(a), 16u);
    EXPECT_TRUE(all(at, 16, 'a'));
    ASSERT_EQ(fw::GlobalReAllocWithRoom(a, 40), a);
    auto* moved = static_cast<unsigned char*>(fw::GlobalAddress(a));
    EXPECT_NE(moved, at);
    EXPECT_EQ(GlobalSize(a), 40u);
    EXPECT_TRUE(all(moved, 16, 'a'));
    std::memset(moved, 'x', 40);  // every byte of the size is the block's
    EXPECT_TRUE(all(next, 40, 'b'));
    EXPECT_EQ(fw::memtest::SharedRuns(), runs + 1);
    EXPECT_EQ(GlobalFree(b), 0u);
    EXPECT_EQ(fw::memtest::SharedRuns(), runs);
    EXPECT_EQ(GlobalFree(a), 0u);
    EXPECT_EQ(fw::memtest::LiveBlocks(), live);
}

TEST_F(MemoryTest, AllocatingBehindAnotherCountsAsAnAllocation) {
    HGLOBAL first = fw::GlobalAllocAfter(0, 4, 64);
    ASSERT_NE(first, 0u);
    fw::memtest::FailAfter(1);
    HGLOBAL second = fw::GlobalAllocAfter(first, 4, 64);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(fw::GlobalAllocAfter(second, 4, 64), 0u);
    EXPECT_EQ(GlobalAlloc(0, 1), 0u);
    fw::memtest::Reset();
    GlobalFree(first);
    GlobalFree(second);
}

// Blocks of 4 KB to 1 MB are cut one behind another from memory on large pages: asked to, the
// memory the next ones take is faulted in ahead (the 64 KB from where the next goes, untouched
// before), the next block takes exactly that memory, and no block's bytes change, nor where the
// next one goes. In a fresh process: the tests before may have used all such memory.
TEST_F(MemoryTest, TheMemoryTheNextBlocksTakeIsFaultedInAheadWhenAsked) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "these blocks come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        constexpr std::size_t kAhead = 64 * 1024;
        std::vector<HGLOBAL> taken;
        ASSERT_TRUE(testsupport::MoveNextBlocksToUntouchedMemory(kAhead, taken));
        const fw::memtest::NextBlockRoom before = fw::memtest::NextMiddleRoom();
        fw::PrefaultNextBlocks(kAhead);
        const testsupport::Residency ahead = testsupport::NextBlocksResidency(kAhead);
        EXPECT_TRUE(ahead.All()) << ahead.resident << " of " << ahead.pages << " pages";
        EXPECT_EQ(fw::memtest::NextMiddleRoom().next, before.next);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8192);
        ASSERT_NE(block, 0u);
        EXPECT_EQ(fw::GlobalAddress(block), before.next);
        // Asked again over more than the mapping holds: the written bytes stay.
        auto* bytes = static_cast<unsigned char*>(fw::GlobalAddress(block));
        for (std::size_t i = 0; i < 8192; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
        const fw::memtest::NextBlockRoom after = fw::memtest::NextMiddleRoom();
        fw::PrefaultNextBlocks(std::size_t(64) << 20);
        EXPECT_EQ(fw::memtest::NextMiddleRoom().next, after.next);
        bool kept = true;
        for (std::size_t i = 0; i < 8192; ++i) kept = kept && bytes[i] == static_cast<unsigned char>(i % 251);
        EXPECT_TRUE(kept);
        EXPECT_EQ(GlobalFree(block), 0u);
        for (HGLOBAL h : taken) EXPECT_EQ(GlobalFree(h), 0u);
    });
#endif
}

// Readied ahead over more than the mapping the next blocks of 4 KB to 1 MB are cut from holds,
// that mapping's rest is faulted in, and so is the start of the next mapping, mapped now: the
// block that finds no room left takes that mapping, whose first 256 KB are then in memory
// although no block wrote them. Nothing is left to ready after; no block's bytes change, nor
// where the next one goes. In a fresh process, whose first 4 KB block maps 2 MB.
TEST_F(MemoryTest, TheNextBlocksMemoryIsReadiedIntoTheNextMappingWhenTheirOwnEndsBeforeTheAskedBytes) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "these blocks come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        constexpr std::size_t kBeyond = 256 * 1024;
        HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 4096);
        ASSERT_NE(first, 0u);
        std::memset(fw::GlobalAddress(first), 0x5A, 4096);
        const fw::memtest::NextBlockRoom before = fw::memtest::NextMiddleRoom();
        const auto* next = static_cast<const std::uint8_t*>(before.next);
        const std::size_t left = std::size_t(static_cast<const std::uint8_t*>(before.end) - next);
        ASSERT_GE(left, std::size_t(64 * 1024));
        int calls = 0;
        while (fw::ReadyNextBlocks(left + kBeyond)) ASSERT_LT(++calls, 16);
        EXPECT_GE(calls, 2) << "the mapping's rest, then the next mapping's start";
        fw::WaitForPagesAside();
        EXPECT_FALSE(fw::ReadyNextBlocks(left + kBeyond)) << "nothing left to ready";
        EXPECT_EQ(fw::memtest::NextMiddleRoom().next, before.next);
        const testsupport::Residency rest = testsupport::ResidencyOf(next, left);
        EXPECT_TRUE(rest.All()) << rest.resident << " of " << rest.pages << " pages";
        // 4 KB blocks, never written, up to the one that takes the next mapping.
        std::vector<HGLOBAL> taken;
        const std::uint8_t* mapped = nullptr;
        while (!mapped) {
            ASSERT_LT(taken.size(), left / 4096 + 2);
            const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4096);
            ASSERT_NE(h, 0u);
            taken.push_back(h);
            if (fw::memtest::NextMiddleRoom().end != before.end) mapped = static_cast<const std::uint8_t*>(fw::GlobalAddress(h));
        }
        const testsupport::Residency ahead = testsupport::ResidencyOf(mapped, kBeyond);
        EXPECT_TRUE(ahead.All()) << ahead.resident << " of " << ahead.pages << " pages";
        const auto* bytes = static_cast<const unsigned char*>(fw::GlobalAddress(first));
        EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](unsigned char b) { return b == 0x5A; }));
        for (HGLOBAL h : taken) EXPECT_EQ(GlobalFree(h), 0u);
        EXPECT_EQ(GlobalFree(first), 0u);
    });
#endif
}

#if !defined(__SANITIZE_ADDRESS__) && defined(MADV_POPULATE_WRITE)
// Two shared runs of `room` bytes made now take the room readied at `readied`, the second right
// behind the first, and the block `own` (100 bytes of 0x5A) keeps its bytes; all three are freed.
void ExpectTheNextRunsTakeTheReadiedRoom(const std::uint8_t* readied, std::size_t room, HGLOBAL own) {
    HGLOBAL first = fw::GlobalAllocAfter(0, 1000, room);
    HGLOBAL second = fw::GlobalAllocAfter(0, 1000, room);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(fw::GlobalAddress(first), readied);
    EXPECT_EQ(fw::GlobalAddress(second), readied + room);
    const auto* bytes = static_cast<const unsigned char*>(fw::GlobalAddress(own));
    bool kept = true;
    for (int i = 0; i < 100; ++i) kept = kept && bytes[i] == 0x5A;
    EXPECT_TRUE(kept);
    EXPECT_EQ(GlobalFree(first), 0u);
    EXPECT_EQ(GlobalFree(second), 0u);
    EXPECT_EQ(GlobalFree(own), 0u);
}
#endif

// A shared run that would go behind the last area's runs into memory nobody wrote yet goes to a
// kept area written that far instead (its first touch there has the kernel zero a large page in
// whatever edit writes it), the next runs behind it while that memory is written; with no such
// kept area it goes behind the last area's runs as ever. Two runs of 1.5 MB each map an area of
// 2 MB; the first freed, its area is kept written 1.5 MB; a run of 256 KB then goes to its start
// (not behind the second run), another right behind it, and one of 1.25 MB, which fits the
// 1.5 MB area's 1 MB written past them no more than a kept one, behind them in the same area.
// In a fresh process, where no shared run was ever made.
TEST_F(MemoryTest, ASharedRunGoesToAKeptAreaWrittenBeforeRatherThanToMemoryNobodyWrote) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "shared runs come from malloc";
#else
    ZEL_IN_FRESH_PROCESS({
        constexpr std::size_t kRun = std::size_t(3) << 19;
        constexpr std::size_t kSmall = std::size_t(1) << 18;
        constexpr std::size_t kLarger = std::size_t(5) << 18;
        const HGLOBAL first = fw::GlobalAllocAfter(0, kRun, kRun);
        const HGLOBAL second = fw::GlobalAllocAfter(0, kRun, kRun);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        auto* const firstAt = static_cast<std::uint8_t*>(fw::GlobalAddress(first));
        auto* const secondAt = static_cast<std::uint8_t*>(fw::GlobalAddress(second));
        std::memset(firstAt, 1, kRun);
        std::memset(secondAt, 2, kRun);
        ASSERT_EQ(fw::memtest::RunAreas(), 2u);
        ASSERT_EQ(fw::memtest::NextRunRoom(kSmall), secondAt + kRun) << "behind the second run, in its area";
        ASSERT_EQ(GlobalFree(first), 0u);
        ASSERT_EQ(fw::memtest::RunAreas(), 1u) << "the first area kept";
        EXPECT_EQ(fw::memtest::NextRunRoom(kSmall), firstAt);
        const HGLOBAL small = fw::GlobalAllocAfter(0, kSmall, kSmall);
        ASSERT_NE(small, 0u);
        EXPECT_EQ(fw::GlobalAddress(small), firstAt);
        EXPECT_EQ(fw::memtest::NextRunRoom(kSmall), firstAt + kSmall);
        const HGLOBAL behind = fw::GlobalAllocAfter(0, kSmall, kSmall);
        ASSERT_NE(behind, 0u);
        EXPECT_EQ(fw::GlobalAddress(behind), firstAt + kSmall);
        const HGLOBAL larger = fw::GlobalAllocAfter(0, kLarger, kLarger);
        ASSERT_NE(larger, 0u);
        EXPECT_EQ(fw::GlobalAddress(larger), firstAt + 2 * kSmall);
        EXPECT_EQ(fw::memtest::RunAreas(), 2u);
        const auto* kept = static_cast<const std::uint8_t*>(fw::GlobalAddress(second));
        EXPECT_TRUE(std::all_of(kept, kept + kRun, [](std::uint8_t b) { return b == 2; })) << "the second run's bytes";
        EXPECT_EQ(GlobalFree(small), 0u);
        EXPECT_EQ(GlobalFree(behind), 0u);
        EXPECT_EQ(GlobalFree(larger), 0u);
        EXPECT_EQ(GlobalFree(second), 0u);
        EXPECT_EQ(fw::memtest::RunAreas(), 0u);
    });
#endif
}

// Readied ahead, the memory the next shared runs take is mapped and faulted in at most the
// asked amount a call: two runs of 3 MB are 6 MB, six calls of 1 MB, each saying it faulted
// memory in (the sixth too, so that an idle turn ends with it); a seventh finds nothing left.
// The first of the two runs then starts where it was readied and the second
// right behind it; a block's bytes do not change. In a fresh process, where no shared run was
// ever made.
TEST_F(MemoryTest, TheMemoryTheNextSharedRunsTakeIsReadiedWhenAsked) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "shared runs come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        constexpr std::size_t kRoom = std::size_t(3) << 20;
        HGLOBAL own = GlobalAlloc(GMEM_MOVEABLE, 100);
        ASSERT_NE(own, 0u);
        std::memset(fw::GlobalAddress(own), 0x5A, 100);
        ASSERT_EQ(fw::memtest::NextRunRoom(kRoom), nullptr);
        int more = 0;
        while (fw::ReadyRunRoom(kRoom, 2, std::size_t(1) << 20)) ASSERT_LT(++more, 100);
        EXPECT_EQ(more, 6);
        EXPECT_FALSE(fw::ReadyRunRoom(kRoom, 2, std::size_t(1) << 20)) << "nothing left to fault in";
        const auto* readied = static_cast<const std::uint8_t*>(fw::memtest::NextRunRoom(kRoom));
        ASSERT_NE(readied, nullptr);
        const testsupport::Residency resident = testsupport::ResidencyOf(readied, 2 * kRoom);
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
        ExpectTheNextRunsTakeTheReadiedRoom(readied, kRoom, own);
    });
#endif
}

// Readied aside, the memory the next shared runs take is handed to the faulting thread whole in
// one call: two runs of 3 MB are 6 MB (1,536 pages of 4 KB), the first call says it handed memory
// aside, the second finds nothing left; once the faulting thread is done every page of the 6 MB
// is faulted in, the first run starts where it was readied and the second 3 MB behind it, and no
// byte of a block changed. In a fresh process, where no shared run was ever made.
TEST_F(MemoryTest, TheMemoryTheNextSharedRunsTakeIsFaultedInAsideWhole) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "shared runs come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        ASSERT_TRUE(fw::CanPrefaultAside());
        constexpr std::size_t kRoom = std::size_t(3) << 20;
        HGLOBAL own = GlobalAlloc(GMEM_MOVEABLE, 100);
        ASSERT_NE(own, 0u);
        std::memset(fw::GlobalAddress(own), 0x5A, 100);
        ASSERT_EQ(fw::memtest::NextRunRoom(kRoom), nullptr);
        EXPECT_TRUE(fw::ReadyRunRoomAside(kRoom, 2));
        EXPECT_FALSE(fw::ReadyRunRoomAside(kRoom, 2)) << "nothing left to hand aside";
        EXPECT_FALSE(fw::ReadyRunRoom(kRoom, 2, std::size_t(1) << 20)) << "nothing left to fault in";
        fw::WaitForPagesAside();
        const auto* readied = static_cast<const std::uint8_t*>(fw::memtest::NextRunRoom(kRoom));
        ASSERT_NE(readied, nullptr);
        const testsupport::Residency resident = testsupport::ResidencyOf(readied, 2 * kRoom);
        EXPECT_EQ(resident.pages, 1536u * 4096u / std::size_t(::sysconf(_SC_PAGESIZE)));
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
        ExpectTheNextRunsTakeTheReadiedRoom(readied, kRoom, own);
    });
#endif
}

// Pages handed aside are faulted in without a byte changing: a mapping of four large pages whose
// first and last bytes were written is handed aside whole and keeps them. A mapping handed aside
// and unmapped at once is gone once the faulting thread is done (whether it was in the middle of
// one of its large pages or not), and a mapping handed after it is faulted in all the same: 8 MB,
// 2,048 pages of 4 KB.
TEST_F(MemoryTest, PagesFaultedInAsideKeepTheirBytesAndAnUnmappedMappingIsNotFaultedIn) {
#if !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the system cannot fault memory in ahead";
#else
    ASSERT_TRUE(fw::CanPrefaultAside());
    constexpr std::size_t kBytes = 4 * fw::kLargePage;
    std::uint8_t* written = fw::MapOnLargePages(kBytes);
    ASSERT_NE(written, nullptr);
    written[0] = 0x11;
    written[kBytes - 1] = 0x22;
    std::uint8_t* dropped = fw::MapOnLargePages(kBytes);
    ASSERT_NE(dropped, nullptr);
    std::uint8_t* after = fw::MapOnLargePages(kBytes);
    ASSERT_NE(after, nullptr);
    ASSERT_TRUE(fw::PrefaultPagesAside(written, kBytes));
    ASSERT_TRUE(fw::PrefaultPagesAside(dropped, kBytes));
    fw::UnmapPages(dropped, kBytes);
    ASSERT_TRUE(fw::PrefaultPagesAside(after, kBytes));
    fw::WaitForPagesAside();
    EXPECT_EQ(written[0], 0x11);
    EXPECT_EQ(written[kBytes - 1], 0x22);
    bool zero = true;
    for (std::size_t i = 1; i + 1 < kBytes; i += 4093) zero = zero && written[i] == 0;
    EXPECT_TRUE(zero);
    const std::size_t pages = 2048u * 4096u / std::size_t(::sysconf(_SC_PAGESIZE));
    for (const std::uint8_t* m : {written, after}) {
        const testsupport::Residency resident = testsupport::ResidencyOf(m, kBytes);
        EXPECT_EQ(resident.pages, pages);
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
    }
    // Unmapped: mincore finds no mapping there.
    std::vector<unsigned char> bits(kBytes / std::size_t(::sysconf(_SC_PAGESIZE)));
    EXPECT_NE(::mincore(dropped, kBytes, bits.data()), 0);
    fw::UnmapPages(written, kBytes);
    fw::UnmapPages(after, kBytes);
#endif
}

}  // namespace

namespace {
using LargeArray = std::vector<std::uint64_t, fw::LargeArrayAllocator<std::uint64_t>>;
}  // namespace

// An array of 1 MB or more lies at the start of a large page, over whole large pages; grown, it
// moves with its values; given back, its memory is kept and the next array of its size takes it
// again, every page still faulted in (no fresh memory). In a fresh process, where nothing was
// kept before.
// Reading every page of a span reads within it and changes no byte: two pages of a pattern
// between two pages that cannot be read (a read outside the span ends the test), read over
// spans that start and end at a page's edge, inside a page, one byte, none, and the two pages
// whole.
TEST_F(MemoryTest, ReadingEveryPageOfASpanReadsWithinItAndChangesNoByte) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    void* mapped = ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* const base = static_cast<std::uint8_t*>(mapped);
    std::uint8_t* const span = base + page;
    for (std::size_t i = 0; i < 2 * page; ++i) span[i] = std::uint8_t(i * 7 + 3);
    ASSERT_EQ(::mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(::mprotect(base + 3 * page, page, PROT_NONE), 0);
    struct Case {
        std::size_t from, bytes;
    } const cases[] = {{0, page}, {1, page - 1}, {page - 1, 1}, {page - 1, 2}, {page / 2, page}, {page, page}, {2 * page - 1, 1}, {100, 0}, {0, 2 * page}};
    for (const Case& c : cases) fw::ReadEveryPage(span + c.from, c.bytes);
    bool same = true;
    for (std::size_t i = 0; i < 2 * page; ++i) same = same && span[i] == std::uint8_t(i * 7 + 3);
    EXPECT_TRUE(same);
    ::munmap(mapped, 4 * page);
}

TEST_F(MemoryTest, ALargeArrayLiesOnLargePagesKeptForTheNextOfItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "large arrays come from malloc in the address sanitizer's builds";
#else
    ZEL_IN_FRESH_PROCESS({
        constexpr std::size_t kCount = (std::size_t(1700) << 10) / sizeof(std::uint64_t);  // 1.7 MB
        const std::uint8_t* first = nullptr;
        {
            LargeArray notes;
            notes.reserve(kCount);
            first = reinterpret_cast<const std::uint8_t*>(notes.data());
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % fw::kLargePage, 0u);
            for (std::size_t i = 0; i < kCount; ++i) notes.push_back(i * 7);
            notes.push_back(5);  // past its capacity: to a mapping of 4 MB
            EXPECT_NE(reinterpret_cast<const std::uint8_t*>(notes.data()), first);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(notes.data()) % fw::kLargePage, 0u);
            bool kept = notes.size() == kCount + 1 && notes.back() == 5;
            for (std::size_t i = 0; i < kCount; ++i) kept = kept && notes[i] == i * 7;
            EXPECT_TRUE(kept);
        }
        LargeArray again;
        again.reserve(kCount);
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(again.data()), first);
        const testsupport::Residency resident = testsupport::ResidencyOf(again.data(), kCount * sizeof(std::uint64_t));
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
        // A smaller array comes from malloc and holds its values as well.
        LargeArray small(1000, 3);
        EXPECT_EQ(small[999], 3u);
    });
#endif
}
