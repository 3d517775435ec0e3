// The print the layout passes keep of records in place of the records: the same pieces of the same
// bytes print the same wherever they lie, and a change of any byte, of the order of the words,
// or of where one piece ends prints otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/LayoutPrint.h"

namespace {

using layout::Print;

// Pieces as a system's print takes them: a record of `head` bytes, then a run of `run` bytes,
// mostly zero as records are, with a few set bytes.
struct Pieces {
    std::vector<std::uint8_t> head, run;
    Pieces(std::size_t headSize, std::size_t runSize) : head(headSize), run(runSize) {
        for (std::size_t i = 0; i < headSize; i += 5) head[i] = std::uint8_t(i * 7 + 1);
        for (std::size_t i = 0; i < runSize; i += 3) run[i] = std::uint8_t(i * 13 + 3);
    }
    std::uint64_t Value() const {
        Print p;
        p.Add(head.data(), head.size());
        p.Add(run.data(), run.size());
        return p.Value();
    }
};

// The piece sizes around each step of the print: tails of 1 to 3, 4 to 7 and 8 to 15 bytes,
// a half block, whole blocks, and a track bar's record of 44 bytes.
const std::size_t kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 44, 47, 48, 63, 64, 65, 100};

TEST(LayoutPrint, EveryBitOfEveryByteChangesThePrint) {
    for (const std::size_t head : {std::size_t(0), std::size_t(44)})
        for (const std::size_t run : kSizes) {
            const Pieces same(head, run);
            const std::uint64_t before = same.Value();
            for (std::size_t at = 0; at < head + run; ++at)
                for (int bit = 0; bit < 8; ++bit) {
                    Pieces changed(head, run);
                    std::uint8_t& byte = at < head ? changed.head[at] : changed.run[at - head];
                    byte ^= std::uint8_t(1u << bit);
                    EXPECT_NE(changed.Value(), before)
                        << "record " << head << " + run " << run << " bytes, byte " << at << " bit " << bit;
                }
        }
}

// Changes that leave the sum and the count of every bit position as they were: each must still
// print otherwise (a print that only added its words, or whose lanes lost a bit that two words
// set in turn, would miss them).
TEST(LayoutPrint, ChangesThatKeepTheSumOfTheWordsChangeThePrint) {
    for (const std::size_t run : {std::size_t(48), std::size_t(64), std::size_t(100)}) {
        const Pieces same(44, run);
        const std::uint64_t before = same.Value();
        // Two words exchanged, in one lane (32 bytes apart) and across the lanes (16 and 8 apart).
        for (const std::size_t apart : {std::size_t(8), std::size_t(16), std::size_t(32)}) {
            Pieces swapped(44, run);
            swapped.run[0] = 0x5A;
            Pieces reference = swapped;
            std::uint8_t word[8];
            std::memcpy(word, swapped.run.data(), 8);
            std::memmove(swapped.run.data(), swapped.run.data() + apart, 8);
            std::memcpy(swapped.run.data() + apart, word, 8);
            EXPECT_NE(swapped.Value(), reference.Value()) << "words " << apart << " bytes apart exchanged in " << run;
        }
        // The top bit flipped in two words of the same lane.
        Pieces twice(44, run);
        twice.run[7] ^= 0x80;
        twice.run[39] ^= 0x80;
        EXPECT_NE(twice.Value(), before) << "the top bit of two words of one lane in " << run;
    }
}

TEST(LayoutPrint, TheSameBytesPrintTheSameWhereverTheyLie) {
    for (const std::size_t run : kSizes) {
        const Pieces at(44, run);
        // The same pieces copied one to seven bytes past an aligned start.
        for (std::size_t shift = 1; shift < 8; ++shift) {
            std::vector<std::uint8_t> room(shift + 44 + run);
            std::memcpy(room.data() + shift, at.head.data(), 44);
            std::memcpy(room.data() + shift + 44, at.run.data(), run);
            Print p;
            p.Add(room.data() + shift, 44);
            p.Add(room.data() + shift + 44, run);
            EXPECT_EQ(p.Value(), at.Value()) << run << " bytes shifted by " << shift;
        }
    }
}

// A zero byte more at a piece's end, or a byte moved from one piece into the next, is another
// print (a run one record longer whose record is zero is a change).
TEST(LayoutPrint, WhereAPieceEndsIsPartOfThePrint) {
    for (const std::size_t run : kSizes) {
        const Pieces at(44, run);
        Pieces longer(44, run + 1);
        longer.run = at.run;
        longer.run.push_back(0);
        EXPECT_NE(longer.Value(), at.Value()) << run << " bytes and a zero";
        Print moved;
        std::vector<std::uint8_t> all(at.head);
        all.insert(all.end(), at.run.begin(), at.run.end());
        moved.Add(all.data(), 43);
        moved.Add(all.data() + 43, all.size() - 43);
        EXPECT_NE(moved.Value(), at.Value()) << "the record's last byte moved into a run of " << run;
    }
}

// A piece is taken 16 bytes a step, into the two lanes in turn, and its last bytes (fewer than
// 16) as a step of their own: a piece prints as its 16-byte blocks added as pieces of their own,
// one after another, and then its last bytes as a piece. Each length from none to 200 bytes, so
// that every way the walk may take the blocks (singly, in pairs, four at a time) is held to the
// one step it stands for, with the pieces before it leaving either lane to go first.
TEST(LayoutPrint, APiecePrintsAsItsBlocksAndItsLastBytesAddedApart) {
    std::vector<std::uint8_t> bytes(201);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 29 + 11);
    for (const std::size_t before : {std::size_t(0), std::size_t(5), std::size_t(16), std::size_t(44)})
        for (std::size_t length = 0; length <= 200; ++length) {
            // One byte past an aligned start, behind a piece that may leave the lanes swapped.
            const std::uint8_t* piece = bytes.data() + 1;
            Print whole, apart;
            whole.Add(bytes.data(), before);
            apart.Add(bytes.data(), before);
            whole.Add(piece, length);
            std::size_t at = 0;
            for (; length - at >= 16; at += 16) apart.Add(piece + at, 16);
            if (at < length) apart.Add(piece + at, length - at);
            EXPECT_EQ(whole.Value(), apart.Value()) << "a piece of " << length << " bytes after one of " << before;
        }
}

}  // namespace
