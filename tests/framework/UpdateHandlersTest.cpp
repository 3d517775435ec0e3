// The update handlers' table: a target's handlers answer for it alone, a later one replaces an
// earlier one, and forgetting a target (as it goes away) drops every one of its handlers and
// leaves its neighbours' whole, the lowest and highest command ids among them.
#include <gtest/gtest.h>

#include "framework/CmdUI.h"
#include "framework/Window.h"

namespace {

// Which handler answered, or -1 when none did.
int Answer(CCmdTarget& target, UINT id) {
    CCmdUI ui(id);
    ui.checked = -1;
    return ui.DoUpdate(&target, false) ? ui.checked : -1;
}

void Add(CCmdTarget& target, UINT id, int mark) {
    fw::AddUpdateHandler(&target, id, [mark](CCmdUI* ui) { ui->checked = mark; });
}

}  // namespace

TEST(UpdateHandlersTest, ForgettingATargetDropsAllItsHandlersAndNoneOfItsNeighbours) {
    // Three targets side by side in memory, so that the forgotten one's handlers lie between
    // the others' in the table.
    CCmdTarget targets[3];
    const UINT ids[] = {0, 5, 32003, 0xFFFFFFFFu};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 4; ++k) Add(targets[t], ids[k], t * 10 + k);
    Add(targets[1], 5, 99);
    EXPECT_EQ(Answer(targets[1], 5), 99) << "a later handler replaces the earlier";
    EXPECT_EQ(Answer(targets[1], 6), -1) << "no handler for that id";

    fw::ForgetUpdateHandlers(&targets[1]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Answer(targets[1], ids[k]), -1) << "forgotten: id " << ids[k];
        EXPECT_EQ(Answer(targets[0], ids[k]), k) << "the neighbour before: id " << ids[k];
        EXPECT_EQ(Answer(targets[2], ids[k]), 20 + k) << "the neighbour after: id " << ids[k];
    }
    // Forgetting a target that has none, or again, changes nothing.
    fw::ForgetUpdateHandlers(&targets[1]);
    CCmdTarget none;
    fw::ForgetUpdateHandlers(&none);
    EXPECT_EQ(Answer(targets[0], 0), 0);
    EXPECT_EQ(Answer(targets[2], 0xFFFFFFFFu), 23);
    // The first and last targets go too, each alone.
    fw::ForgetUpdateHandlers(&targets[0]);
    EXPECT_EQ(Answer(targets[0], 32003), -1);
    EXPECT_EQ(Answer(targets[2], 32003), 22);
}
