// Lists lent for one call: a walk inside another never shares the outer walk's list, and a list
// comes back empty with its room.
#include <gtest/gtest.h>

#include "model/LentVector.h"

namespace {

TEST(LentVectorTest, NestedWalksBorrowTheirOwnListsWhichComeBackEmpty) {
    const int* outerData = nullptr;
    {
        LentVector<int> outer;
        outer->assign({1, 2, 3});
        outerData = outer->data();
        {
            // Borrowed while the outer one is out: another list, the outer's entries untouched.
            LentVector<int> inner;
            EXPECT_TRUE(inner->empty());
            inner->assign({7, 8, 9, 10, 11});
            EXPECT_NE(inner->data(), outerData);
        }
        EXPECT_EQ(*outer, (std::vector<int>{1, 2, 3}));
    }
    // The last one given back is lent first: the outer list, emptied, with room for its three.
    LentVector<int> again;
    EXPECT_TRUE(again->empty());
    EXPECT_GE(again->capacity(), 3u);
    EXPECT_EQ(again->data(), outerData);
}

}  // namespace
