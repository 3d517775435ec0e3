// The print the track commands' walks keep of an item run: a run of given bytes prints the same
// wherever it lies, and a change of any bit, or two words or halves of a step exchanged, prints
// otherwise, for runs of every length the print takes its own way (below 16 bytes, 16 to 31, 32 to
// 63, whole steps of 64 and steps with a tail that overlaps the step before).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/RunPrint.h"

namespace {

// A run as records are: mostly zero, with a few set bytes. Held in a block of its own length, so
// that a print reading past the run's end reads past the block.
std::vector<std::uint8_t> RunOf(std::size_t length) {
    std::vector<std::uint8_t> run(length);
    for (std::size_t i = 0; i < length; i += 3) run[i] = std::uint8_t(i * 13 + 3);
    return run;
}

std::uint64_t PrintOf(const std::vector<std::uint8_t>& run) { return runprint::Of(run.data(), std::uint32_t(run.size())); }

// Around each way: below 16 bytes (the layout's print), 16 to 31 (first and last 16 bytes),
// 32 to 63 (first and last 32), 64 and whole steps, and a tail of 1 to 63 bytes after steps.
const std::size_t kLengths[] = {1, 8, 15, 16, 17, 24, 31, 32, 33, 40, 47, 48, 63, 64, 65, 96, 127, 128, 129, 200};

TEST(RunPrint, EveryBitOfEveryByteChangesThePrint) {
    for (const std::size_t length : kLengths) {
        const std::uint64_t before = PrintOf(RunOf(length));
        for (std::size_t at = 0; at < length; ++at)
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<std::uint8_t> changed = RunOf(length);
                changed[at] ^= std::uint8_t(1u << bit);
                EXPECT_NE(PrintOf(changed), before) << length << " bytes, byte " << at << " bit " << bit;
            }
    }
}

// Two different 8-byte words exchanged: beside each other (two places of one lane), 32 bytes
// apart (the two halves of a step), 64 apart (two steps), and 16 apart in a run of 16 to 31 bytes
// (its first and last 16 bytes, taken as one word of the step). Each is another print: a print that
// added the step's halves or its lanes' places alike would miss them.
TEST(RunPrint, WordsThatExchangePlacesPrintOtherwise) {
    const struct {
        std::size_t length, first, apart;
    } cases[] = {{24, 0, 8},  {32, 0, 16}, {40, 0, 8},  {40, 0, 32}, {48, 8, 32},   {64, 0, 8},
                 {64, 0, 32}, {64, 16, 24}, {100, 0, 64}, {128, 8, 64}, {128, 0, 96}, {200, 40, 120}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> run = RunOf(c.length);
        for (std::size_t i = 0; i < 8; ++i) {
            run[c.first + i] = std::uint8_t(0x11 * (i + 1));
            run[c.first + c.apart + i] = std::uint8_t(0xA5 ^ i);
        }
        std::vector<std::uint8_t> swapped = run;
        std::memcpy(swapped.data() + c.first, run.data() + c.first + c.apart, 8);
        std::memcpy(swapped.data() + c.first + c.apart, run.data() + c.first, 8);
        EXPECT_NE(PrintOf(swapped), PrintOf(run)) << c.length << " bytes, words at " << c.first << " and "
                                                  << c.first + c.apart;
    }
}

// The top bit flipped in two words that fall in the same place of a lane (a step apart, and in
// the same word of the two halves of a step): a print that only added its words would miss it.
TEST(RunPrint, TwoFlipsThatKeepTheSumOfTheWordsChangeThePrint) {
    const struct {
        std::size_t length, first, second;
    } cases[] = {{40, 7, 39}, {64, 7, 39}, {128, 7, 71}, {129, 15, 79}, {200, 7, 135}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> run = RunOf(c.length);
        std::vector<std::uint8_t> twice = run;
        twice[c.first] ^= 0x80;
        twice[c.second] ^= 0x80;
        EXPECT_NE(PrintOf(twice), PrintOf(run)) << c.length << " bytes, bytes " << c.first << " and " << c.second;
    }
}

TEST(RunPrint, TheSameBytesPrintTheSameWhereverTheyLie) {
    for (const std::size_t length : kLengths) {
        const std::vector<std::uint8_t> run = RunOf(length);
        // The same bytes one to 31 bytes past the start of a larger block.
        for (std::size_t shift = 1; shift < 32; ++shift) {
            std::vector<std::uint8_t> room(shift + length + 7, 0xEE);
            std::memcpy(room.data() + shift, run.data(), length);
            EXPECT_EQ(runprint::Of(room.data() + shift, std::uint32_t(length)), PrintOf(run)) << length << " bytes shifted by "
                                                                                             << shift;
        }
    }
}

}  // namespace
