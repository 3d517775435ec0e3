// A user's click on one row of a list box in a scripted test: the list is scrolled to show the
// row first, and again as the click's turn comes, so that clicks queued together each find
// their row. Ctrl (mods) adds the row to a multiple selection.
#pragma once
#include "framework/Controls.h"
#include "framework/UiTest.h"

namespace testsupport {

inline void ClickListRow(CWnd& dialog, int id, int row, UINT mods = fw::uitest::kNone) {
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(id));
    list->SetTopIndex(row);
    RECT r{};
    list->GetItemRect(row, &r);
    fw::uitest::Call([list, row] { list->SetTopIndex(row); });
    fw::uitest::Click(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2, fw::uitest::kLeft, mods);
}

}  // namespace testsupport
