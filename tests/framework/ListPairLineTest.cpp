// The line joining the selected items of two list boxes: where each end is, clamped when the
// item is scrolled out of view, and the path it is drawn along.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/DC.h"
#include "framework/Dialog.h"
#include "framework/ListPairLine.h"
#include "framework/Resources.h"
#include "framework/UiTest.h"

namespace {

const char* const kTemplate = R"(dialog 9153 200 100
caption "两个列表"
list 10 4 4 80 60 multisel notify vscroll
list 11 110 10 80 70 notify vscroll
)";

class ListPairLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::resourcetest::SetText("dialogs", 9153, kTemplate);
        ASSERT_TRUE(dlg.Create(9153));
        dlg.ShowWindow(SW_SHOW);
        left = static_cast<CListBox*>(dlg.GetDlgItem(10));
        right = static_cast<CListBox*>(dlg.GetDlgItem(11));
        for (int i = 0; i < 30; ++i) {
            left->AddString(("L" + std::to_string(i)).c_str());
            right->AddString(("R" + std::to_string(i)).c_str());
        }
        ASSERT_TRUE(line.Attach(&dlg, left, right));
    }
    void TearDown() override {
        if (dlg.GetSafeHwnd()) dlg.DestroyWindow();
        fw::resourcetest::Clear();
    }
    // The middle of a row in the dialog's coordinates.
    int RowMiddle(CListBox* list, int row) {
        RECT r{};
        list->GetItemRect(row, &r);
        POINT p{0, (r.top + r.bottom) / 2};
        list->ClientToScreen(&p);
        dlg.ScreenToClient(&p);
        return p.y;
    }
    RECT Place(CListBox* list) {
        RECT r{};
        list->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        return r;
    }
    std::vector<std::string> Drawn() {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.StartRecording();
        line.Draw(&dc, left, right);
        std::vector<std::string> out;
        for (const std::string& op : dc.TakeRecording())
            if (op.rfind("MoveTo", 0) == 0 || op.rfind("LineTo", 0) == 0) out.push_back(op);
        return out;
    }
    static std::string Op(const char* what, int x, int y) { return std::string(what) + " " + std::to_string(x) + " " + std::to_string(y); }
    fw::uitest::Session session;
    CDialog dlg;
    CListBoxPairLine line{PS_SOLID, 2, RGB(0, 0, 0), RGB(192, 192, 192)};
    CListBox* left = nullptr;
    CListBox* right = nullptr;
};

TEST_F(ListPairLineTest, TheAreaLiesBetweenTheListsOverBothHeights) {
    const RECT l = Place(left), r = Place(right), a = line.Area();
    EXPECT_EQ(a.left, l.right);
    EXPECT_EQ(a.right, r.left);
    EXPECT_EQ(a.top, l.top);
    EXPECT_EQ(a.bottom, r.bottom);
}

TEST_F(ListPairLineTest, TheLineRunsBetweenTheSelectedItemsAndFromTheMiddleForOneOutOfView) {
    const RECT a = line.Area();
    const int mid = (a.left + a.right) / 2;
    // Nothing selected on one side: nothing drawn.
    right->SetCurSel(3);
    EXPECT_TRUE(Drawn().empty());
    int y = 0;
    bool visible = true;
    EXPECT_FALSE(line.GetSelectionY(left, &y, &visible));
    // Both in view: edge to edge.
    left->SetSel(2, TRUE);
    const int yl = RowMiddle(left, 2), yr = RowMiddle(right, 3);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{Op("MoveTo", a.left, yl), Op("LineTo", mid, yl), Op("LineTo", mid, yr),
                                                 Op("LineTo", a.right, yr)}));
    // Of several selected items the first whose top is in view counts.
    left->SetSel(20, TRUE);
    left->SetTopIndex(19);
    ASSERT_TRUE(line.GetSelectionY(left, &y, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(y, RowMiddle(left, 20));
    // The left item out of view (above): clamped to the list's top, the line from the middle.
    left->SetSel(20, FALSE);
    ASSERT_TRUE(line.GetSelectionY(left, &y, &visible));
    EXPECT_FALSE(visible);
    RECT client{};
    left->GetClientRect(&client);
    POINT top{0, client.top};
    left->ClientToScreen(&top);
    dlg.ScreenToClient(&top);
    EXPECT_EQ(y, top.y);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{Op("MoveTo", mid, top.y), Op("LineTo", mid, top.y), Op("LineTo", mid, yr),
                                                 Op("LineTo", a.right, yr)}));
    // Both out of view: nothing drawn.
    right->SetTopIndex(20);
    EXPECT_TRUE(Drawn().empty());
}

}  // namespace
