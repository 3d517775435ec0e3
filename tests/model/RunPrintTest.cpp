// The print the track commands' walks keep of an item run: a run of given bytes prints the same
// wherever it lies, and a change of any bit, or two words or halves of a step exchanged, prints
// otherwise, for runs of every length the print takes its own way (below 16 bytes, 16 to 31, 32 to
// 63, whole steps of 64 and steps with a tail that overlaps the step before). The print of several
// runs together (a bar's runs on every track, a track's runs of a system) follows every byte of
// every run, and where one run ends and the next begins, each run's tag and the runs' order.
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

// Runs held apart, as the bars of a track hold them, printed together.
struct Runs {
    std::vector<std::vector<std::uint8_t>> runs;
    std::vector<std::uint32_t> tags;
    std::uint64_t Print() const {
        std::vector<runprint::Piece> pieces;
        for (std::size_t i = 0; i < runs.size(); ++i)
            pieces.push_back(runprint::Piece{runs[i].data(), std::uint32_t(runs[i].size()), tags[i]});
        return runprint::OfRuns(pieces.data(), pieces.size());
    }
};

// Runs of each length the print takes its own way, a tail among them, and more than eight runs
// (the lengths and tags go eight runs a step): three of 4, 16 and 129 bytes with tracks 0 to 2,
// and nine of 16 to 200 bytes.
std::vector<Runs> RunsCases() {
    std::vector<Runs> cases;
    Runs three;
    for (const std::size_t length : {4, 16, 129}) {
        three.runs.push_back(RunOf(length));
        three.tags.push_back(std::uint32_t(three.tags.size()));
    }
    cases.push_back(three);
    Runs nine;
    for (const std::size_t length : {16, 31, 32, 63, 64, 65, 96, 128, 200}) {
        nine.runs.push_back(RunOf(length));
        nine.tags.push_back(std::uint32_t(nine.tags.size() * 7 + 1));
    }
    cases.push_back(nine);
    return cases;
}

TEST(RunPrint, RunsPrintedTogetherFollowEveryBitOfEveryRun) {
    for (const Runs& runs : RunsCases()) {
        const std::uint64_t before = runs.Print();
        for (std::size_t r = 0; r < runs.runs.size(); ++r)
            for (std::size_t at = 0; at < runs.runs[r].size(); ++at)
                for (int bit = 0; bit < 8; ++bit) {
                    Runs changed = runs;
                    changed.runs[r][at] ^= std::uint8_t(1u << bit);
                    EXPECT_NE(changed.Print(), before) << "run " << r << ", byte " << at << " bit " << bit;
                }
    }
}

// The same bytes cut into runs elsewhere (40 + 24 bytes against 48 + 16 and 64 + 0), a run's tag
// changed, two runs exchanged, two tags exchanged, a run left out: each prints otherwise.
TEST(RunPrint, RunsPrintedTogetherFollowTheirEndsTagsAndOrder) {
    const std::vector<std::uint8_t> bytes = RunOf(64);
    const auto cut = [&](std::size_t at) {
        Runs runs;
        runs.runs = {std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(at)),
                     std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at), bytes.end())};
        runs.tags = {0, 1};
        return runs;
    };
    EXPECT_NE(cut(40).Print(), cut(48).Print());
    EXPECT_NE(cut(40).Print(), cut(64).Print());
    for (const Runs& runs : RunsCases()) {
        const std::uint64_t before = runs.Print();
        Runs tagged = runs;
        tagged.tags[1] += 1;
        EXPECT_NE(tagged.Print(), before);
        Runs exchanged = runs;
        std::swap(exchanged.runs[0], exchanged.runs[2]);
        EXPECT_NE(exchanged.Print(), before);
        Runs tagsExchanged = runs;
        std::swap(tagsExchanged.tags[0], tagsExchanged.tags[1]);
        EXPECT_NE(tagsExchanged.Print(), before);
        Runs fewer = runs;
        fewer.runs.pop_back();
        fewer.tags.pop_back();
        EXPECT_NE(fewer.Print(), before);
    }
}

TEST(RunPrint, RunsPrintedTogetherPrintTheSameWhereverTheyLie) {
    for (const Runs& runs : RunsCases()) {
        // Each run one to 31 bytes past the start of a larger block of its own.
        for (std::size_t shift = 1; shift < 32; ++shift) {
            std::vector<std::vector<std::uint8_t>> rooms;
            std::vector<runprint::Piece> pieces;
            for (std::size_t i = 0; i < runs.runs.size(); ++i) {
                const std::vector<std::uint8_t>& run = runs.runs[i];
                rooms.emplace_back(shift + run.size() + 7, std::uint8_t(0xEE));
                std::memcpy(rooms.back().data() + shift, run.data(), run.size());
            }
            for (std::size_t i = 0; i < runs.runs.size(); ++i)
                pieces.push_back(runprint::Piece{rooms[i].data() + shift, std::uint32_t(runs.runs[i].size()), runs.tags[i]});
            EXPECT_EQ(runprint::OfRuns(pieces.data(), pieces.size()), runs.Print()) << "shifted by " << shift;
        }
    }
}

}  // namespace
