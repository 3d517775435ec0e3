// A track's bar array that a read sized to its count takes an inserted bar in the room its block
// already has, where it lies: moved to a room half as large again, every track's array went to
// memory never touched before at the first bar inserted after a read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/ArrayItem.h"
#include "model/ScoreArrays.h"

namespace {

// Each bar's number as the array holds it, in the array's order.
std::vector<int> Numbers(CTrkBarArray& bars) {
    std::vector<int> out;
    for (int i = 0; i < bars.GetCount(); ++i) out.push_back(bars.Element(i)->GetIndex());
    return out;
}

TEST(TrkBarArrayGrowthTest, BarsInsertedIntoAnArraySizedToItsCountStayInItsRoomThenMoveWithTheirBars) {
    // 1,000 bars of 44 bytes are 44,000 bytes; the block's room is that rounded up to a step of
    // an eighth of 32 KB (4,096): 45,056 bytes, which hold 1,024 bars.
    CTrkBarArray bars;
    ASSERT_TRUE(bars.SetSize(1000));
    bars.Renumber();
    const void* at = bars.GetData();
    for (int i = 0; i < 24; ++i) ASSERT_NE(bars.InsertEmpty(500), nullptr) << "insertion " << i + 1;
    EXPECT_EQ(bars.GetCount(), 1024);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(bars.GetData(), at) << "the 24 bars fit the room the block had";
#endif
    // The next one does not fit: the block moves, bars and numbers with it.
    ASSERT_NE(bars.InsertEmpty(0), nullptr);
    ASSERT_EQ(bars.GetCount(), 1025);
    std::vector<int> expected(1025);
    for (int i = 0; i < 1025; ++i) expected[std::size_t(i)] = i;
    EXPECT_EQ(Numbers(bars), expected);
}

}  // namespace
