// Where a tree item is for a scripted click or drag.
#pragma once
#include <gtest/gtest.h>

#include "framework/TreeCtrl.h"

namespace testsupport {

// A point a little inside the item's text, at its middle height, in the client coordinates of
// `in` (the tree itself or another window).
inline POINT TreeItemPoint(CTreeCtrl* tree, HTREEITEM item, CWnd* in) {
    RECT r{};
    EXPECT_TRUE(tree->GetItemRect(item, &r, TRUE));
    POINT p{r.left + 6, (r.top + r.bottom) / 2};
    tree->ClientToScreen(&p);
    in->ScreenToClient(&p);
    return p;
}

}  // namespace testsupport
