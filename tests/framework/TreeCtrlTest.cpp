// The tree control of a dialog template: items in sorted or given order, their data and
// relations, and the selection-change notice for the program's and the user's choices; items
// shown by callback, label edits, expanding, the right button, keys and drags between trees
// with their highlight, cursors and scrolling.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/Resources.h"
#include "framework/TreeCtrl.h"
#include "framework/UiTest.h"
#include "support/TreeItems.h"

namespace {

namespace ui = fw::uitest;

// The ids tie the test together: 9151 is the number the text is registered and created under, and
// 10 is the tree that GetDlgItem and Selections look for.
const char* const kTemplate = R"(dialog 9151 160 120
caption "树"
tree 10 4 4 100 100
defbutton 1 110 4 40 14 "OK"
)";

class TreeDlg : public CDialog {
public:
    TreeDlg() : CDialog(9151) {}
    std::vector<std::pair<int, UINT>> notices;  // id, code

protected:
    // The low word of wParam is the control's id and the high word the notice code, so a selection
    // change in the tree is stored as {10, TVN_SELCHANGED}. It is noted before the base class
    // handles it, whose result is passed on unchanged.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        notices.emplace_back(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)));
        return CDialog::OnCommand(wParam, lParam);
    }
};

class TreeCtrlTest : public ::testing::Test {
protected:
    // The template must be registered before a test creates its dialog, and TearDown clears it so
    // that it does not reach the next test.
    void SetUp() override { fw::resourcetest::SetText("dialogs", 9151, kTemplate); }
    void TearDown() override { fw::resourcetest::Clear(); }
    ui::Session session;

    // Follows the sibling chain from the first child, so the result shows the tree's own order.
    // Only direct children are listed; an item without any gives an empty list.
    static std::vector<std::string> Names(CTreeCtrl* tree, HTREEITEM under) {
        std::vector<std::string> out;
        for (HTREEITEM i = tree->GetChildItem(under); i; i = tree->GetNextSiblingItem(i))
            out.emplace_back(static_cast<const char*>(tree->GetItemText(i)));
        return out;
    }
    // Counts selection changes of tree 10 only, so other notices from the dialog's controls do not
    // disturb the totals.
    static int Selections(const TreeDlg& dlg) {
        int n = 0;
        for (const auto& c : dlg.notices) n += c == std::pair<int, UINT>{10, TVN_SELCHANGED};
        return n;
    }
};

TEST_F(TreeCtrlTest, ItemsKeepTheirOrderDataAndParents) {
    TreeDlg dlg;
    ASSERT_TRUE(dlg.Create(9151));
    // The checked cast also proves that the template's tree line made a CTreeCtrl; any other class
    // would give null and end the test below.
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(10));
    ASSERT_NE(tree, nullptr);
    HTREEITEM pop = tree->InsertItem("Pop", TVI_ROOT, TVI_SORT);
    HTREEITEM classic = tree->InsertItem("Classic", TVI_ROOT, TVI_SORT);
    HTREEITEM last = tree->InsertItem("Zed");
    // TVI_FIRST overrides the alphabet: Zulu leads the list although it would sort last.
    HTREEITEM first = tree->InsertItem("Zulu", TVI_ROOT, TVI_FIRST);
    // Passing an item as the position places the new one directly behind it, so this lands between
    // Classic and Pop.
    HTREEITEM after = tree->InsertItem("After classic", TVI_ROOT, classic);
    ASSERT_TRUE(pop && classic && last && first && after);
    EXPECT_EQ(Names(tree, TVI_ROOT), (std::vector<std::string>{"Zulu", "Classic", "After classic", "Pop", "Zed"}));
    HTREEITEM jazz = tree->InsertItem("爵士", pop, TVI_SORT);
    // Band is inserted second but listed first, since TVI_SORT looks for its place among the
    // children already there.
    HTREEITEM band = tree->InsertItem("Band", pop, TVI_SORT);
    EXPECT_EQ(Names(tree, pop), (std::vector<std::string>{"Band", "爵士"}));
    EXPECT_EQ(tree->GetParentItem(jazz), pop);
    EXPECT_EQ(tree->GetParentItem(pop), nullptr);
    EXPECT_EQ(tree->GetRootItem(), first);
    // The count covers all levels: five items at the top and two under Pop.
    EXPECT_EQ(tree->GetCount(), 7u);
    EXPECT_TRUE(tree->SetItemData(band, 3));
    EXPECT_EQ(tree->GetItemData(band), 3u);
    // Data that was never set reads as 0.
    EXPECT_EQ(tree->GetItemData(jazz), 0u);
    tree->SetIndent(3);
    EXPECT_EQ(tree->GetIndent(), 3u);
    // An item of another tree is no parent here.
    TreeDlg other;
    ASSERT_TRUE(other.Create(9151));
    auto* otherTree = static_cast<CTreeCtrl*>(other.GetDlgItem(10));
    EXPECT_EQ(otherTree->InsertItem("x", pop), nullptr);
    EXPECT_FALSE(otherTree->SelectItem(pop));
    // Every handle taken from this tree is dead after this call, so only the count and the root
    // are asked for below.
    EXPECT_TRUE(tree->DeleteAllItems());
    EXPECT_EQ(tree->GetCount(), 0u);
    EXPECT_EQ(tree->GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, ChoosingAnItemTellsTheParentOnce) {
    TreeDlg dlg;
    ASSERT_TRUE(dlg.Create(9151));
    dlg.ShowWindow(SW_SHOW);
    auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(10));
    HTREEITEM a = tree->InsertItem("A");
    HTREEITEM b = tree->InsertItem("B");
    ui::RunUntilIdle();
    // Drops whatever was told while the dialog was shown and filled, so the totals below start
    // from 0.
    dlg.notices.clear();
    // The program's choice is told (as the tree's own selection does), and only on a change.
    EXPECT_TRUE(tree->SelectItem(b));
    EXPECT_EQ(tree->GetSelectedItem(), b);
    EXPECT_EQ(Selections(dlg), 1);
    // Choosing the item that is already selected leaves the total at 1.
    tree->SelectItem(b);
    EXPECT_EQ(Selections(dlg), 1);
    // The user's click on another item.
    RECT r;
    ASSERT_TRUE(tree->GetItemRect(a, &r, TRUE));
    // Four pixels inside the left edge and at half height, so the click hits A's row and not B's.
    ui::Click(tree, r.left + 4, (r.top + r.bottom) / 2);
    ui::RunUntilIdle();
    EXPECT_EQ(tree->GetSelectedItem(), a);
    EXPECT_EQ(Selections(dlg), 2);
    // Emptying the tree says nothing.
    tree->DeleteAllItems();
    // The selection goes from A to nothing here, yet the total stays at 2.
    EXPECT_EQ(Selections(dlg), 2);
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
}

// Two trees side by side, small enough to scroll.
constexpr UINT kF2 = VK_F1 + 1;

// Both trees need ids of their own, 11 and 12, for the fixture to find them. The OK and Cancel
// buttons matter too: an Enter or Escape that got past a tree could close the dialog through them.
const char* const kTwoTrees = R"(dialog 9152 220 90
caption "两棵树"
tree 11 4 4 90 60
tree 12 100 4 90 60
defbutton 1 196 4 20 14 "OK"
button 2 196 22 20 14 "Cancel"
)";

// Answers from item data: text "T<data>", image data % 3, children for even data; records
// everything it is told.
class Recorder : public CTreeCtrlHandler {
public:
    std::map<std::string, int> deleted;  // text -> times told
    std::vector<std::string> ended;      // the texts label edits ended with ("<cancel>")
    std::vector<std::pair<std::string, bool>> expandings;
    // Holds null for a right click that hit no item.
    std::vector<HTREEITEM> rightClicks;
    std::vector<std::pair<UINT, UINT>> keys;
    std::vector<std::string> drops;  // "<dragged> on <over> move|copy"
    // Tests clear these two flags to make the handler refuse an edit or an expansion.
    bool allowEdit = true;
    bool allowExpand = true;
    int editSelStart = 0;
    // While empty, the text the tree proposes for an edit is left as it is.
    CString editText = "";
    // Lets a test see that a repaint asks for the text again.
    int textAsks = 0;

    // Built from the data alone, so an item with a stored text is recorded this way too: "plain"
    // with data 21 appears as T21.
    static std::string Text(CTreeCtrl& t, HTREEITEM i) { return "T" + std::to_string(t.GetItemData(i)); }

    CString GetItemText(CTreeCtrl& t, HTREEITEM i) override {
        ++textAsks;
        return CString(Text(t, i).c_str());
    }
    // Selected items get an image 10 higher, which keeps the two states apart: data 2 gives 2, or
    // 12 when selected.
    int GetItemImage(CTreeCtrl& t, HTREEITEM i, bool selected) override {
        return int(t.GetItemData(i) % 3) + (selected ? 10 : 0);
    }
    bool ItemHasChildren(CTreeCtrl& t, HTREEITEM i) override { return t.GetItemData(i) % 2 == 0; }
    // Recorded before the answer is given, so refused requests are in the list as well.
    bool ItemExpanding(CTreeCtrl& t, HTREEITEM i, bool expand) override {
        expandings.emplace_back(Text(t, i), expand);
        return allowExpand;
    }
    // The selection starts at editSelStart. With "5 = Flute" and 4 only "Flute" is selected, so
    // typing "Organ" leaves "5 = Organ".
    bool BeginLabelEdit(CTreeCtrl&, HTREEITEM, CString* text, int* selStart) override {
        if (!editText.IsEmpty()) *text = editText;
        *selStart = editSelStart;
        return allowEdit;
    }
    // A null text means the edit was cancelled; the marker keeps that apart from an edit that
    // ended with an empty text.
    void EndLabelEdit(CTreeCtrl&, HTREEITEM, const char* text) override {
        ended.emplace_back(text ? text : "<cancel>");
    }
    void RightClick(CTreeCtrl&, HTREEITEM i, POINT) override { rightClicks.push_back(i); }
    // Returning false leaves the key to the tree, which is how the Up key still moves the
    // selection.
    bool KeyDown(CTreeCtrl&, UINT vk, UINT mods) override {
        if (vk != VK_INSERT && vk != VK_DELETE && vk != kF2) return false;
        keys.emplace_back(vk, mods);
        return true;
    }
    // Items with data below 100 drag; an item takes a drop when its data is odd.
    bool BeginDrag(CTreeCtrl& t, HTREEITEM i) override { return t.GetItemData(i) < 100; }
    // Only the item under the pointer decides, so one dragged item can be taken at data 41 and
    // refused at 42.
    bool CanDrop(CTreeCtrl&, HTREEITEM, CTreeCtrl& target, HTREEITEM over) override {
        return target.GetItemData(over) % 2 == 1;
    }
    // The returned item is the one the drag test then expects to be selected in the target tree.
    HTREEITEM Drop(CTreeCtrl& source, HTREEITEM dragged, CTreeCtrl& target, HTREEITEM over, bool copy) override {
        drops.push_back(Text(source, dragged) + " on " + Text(target, over) + (copy ? " copy" : " move"));
        return over;
    }
    // Reads the item's data, so the tree has to call this while the item still exists. Counting
    // per name exposes an item that is told of twice.
    void DeleteItem(CTreeCtrl& t, HTREEITEM i) override { ++deleted[Text(t, i)]; }
};

class TwoTreesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::resourcetest::SetText("dialogs", 9152, kTwoTrees);
        ASSERT_TRUE(dlg.Create(9152));
        dlg.ShowWindow(SW_SHOW);
        left = static_cast<CTreeCtrl*>(dlg.GetDlgItem(11));
        right = static_cast<CTreeCtrl*>(dlg.GetDlgItem(12));
        // One recorder serves both trees, so a drag from one to the other ends up in a single
        // list.
        left->SetHandler(&rec);
        right->SetHandler(&rec);
    }
    void TearDown() override {
        // The window must go while the recorder is alive: members are destroyed in reverse order,
        // rec before dlg, and destroying the trees still calls DeleteItem. The guard is for the
        // test that destroys the dialog itself.
        if (dlg.GetSafeHwnd()) dlg.DestroyWindow();
        fw::resourcetest::Clear();
    }
    // Items with data first..last at the top of a tree, by callback.
    std::vector<HTREEITEM> Fill(CTreeCtrl* tree, int first, int last) {
        // An item's index is its data less first; after Fill(right, 40, 42) the item with data 41
        // is at index 1.
        std::vector<HTREEITEM> out;
        for (int d = first; d <= last; ++d)
            out.push_back(tree->InsertItem(LPSTR_TEXTCALLBACK, I_IMAGECALLBACK, I_IMAGECALLBACK, DWORD_PTR(d), TVI_ROOT,
                                           TVI_LAST, I_CHILDRENCALLBACK));
        return out;
    }
    // The point is given in the coordinates of the window passed last, so a place in one tree can
    // be expressed relative to the other.
    static POINT Centre(CTreeCtrl* tree, HTREEITEM item, CWnd* in) { return testsupport::TreeItemPoint(tree, item, in); }
    ui::Session session;
    CDialog dlg;
    Recorder rec;
    CTreeCtrl* left = nullptr;
    CTreeCtrl* right = nullptr;
};

TEST_F(TwoTreesTest, CallbackItemsAskTheHandlerAndAreToldOfTheirDeletionOnce) {
    // The data are 1, 2 and 3, so top[1] is T2; the next two inserts hang T20 below it and T21
    // below that.
    std::vector<HTREEITEM> top = Fill(left, 1, 3);
    HTREEITEM child = left->InsertItem(LPSTR_TEXTCALLBACK, I_IMAGECALLBACK, I_IMAGECALLBACK, 20, top[1], TVI_LAST);
    // Text and images are stored here, 4 for the normal state and 5 for the selected one, so the
    // handler is not asked for them.
    HTREEITEM grandchild = left->InsertItem("plain", 4, 5, 21, child, TVI_LAST);
    HTREEITEM fixed = left->InsertItem("fixed", I_IMAGENONE, I_IMAGENONE, 30, TVI_ROOT, TVI_LAST);
    ASSERT_TRUE(child && grandchild && fixed);
    EXPECT_STREQ(left->GetItemText(top[0]), "T1");
    EXPECT_STREQ(left->GetItemText(child), "T20");
    EXPECT_STREQ(left->GetItemText(grandchild), "plain");
    // Images: asked (selected or not), fixed, or none.
    EXPECT_EQ(left->GetItemImage(top[1], false), 2);
    EXPECT_EQ(left->GetItemImage(top[1], true), 12);
    EXPECT_EQ(left->GetItemImage(grandchild, false), 4);
    EXPECT_EQ(left->GetItemImage(grandchild, true), 5);
    // An item without an image reports -1.
    EXPECT_EQ(left->GetItemImage(fixed, false), -1);
    // A callback text follows the data without being stored.
    left->SetItemData(top[0], 7);
    EXPECT_STREQ(left->GetItemText(top[0]), "T7");
    // Taken before the refresh; the repaint during the idle run has to raise it.
    const int asks = rec.textAsks;
    left->RefreshItem(top[0]);
    ui::RunUntilIdle();
    EXPECT_GT(rec.textAsks, asks);
    // A stored text replaces the callback: the handler would still answer T7 for this item.
    EXPECT_TRUE(left->SetItemText(top[0], "own"));
    EXPECT_STREQ(left->GetItemText(top[0]), "own");
    // Deleting a branch tells of each of its items once; the rest go with the dialog.
    EXPECT_TRUE(left->DeleteItem(top[1]));
    EXPECT_EQ(rec.deleted, (std::map<std::string, int>{{"T2", 1}, {"T20", 1}, {"T21", 1}}));
    // Both arms of the condition are null, so this checks that deleting no item returns false.
    EXPECT_FALSE(left->DeleteItem(top[1] == top[2] ? nullptr : reinterpret_cast<HTREEITEM>(0)));
    Fill(right, 40, 41);
    dlg.DestroyWindow();
    // The first item appears as T7, not T1, because its name is made from the data it holds when
    // it is deleted. The three items deleted earlier stay at one each.
    EXPECT_EQ(rec.deleted, (std::map<std::string, int>{
                               {"T2", 1}, {"T20", 1}, {"T21", 1}, {"T3", 1}, {"T30", 1}, {"T40", 1}, {"T41", 1}, {"T7", 1}}));
}

TEST_F(TwoTreesTest, LabelEditsEndWithEnterEscapeOrTheFocusLeaving) {
    struct Case {
        const char* name;
        int selStart;
        const char* typed;
        int endKey;  // VK_RETURN, VK_ESCAPE, or 0: the user clicks the other tree
        const char* ended;
    };
    const Case cases[] = {
        {"enter keeps the typed text", 0, "Piano", VK_RETURN, "Piano"},
        {"typing replaces the selected tail only", 4, "Organ", VK_RETURN, "5 = Organ"},
        {"escape drops it", 0, "Piano", VK_ESCAPE, "<cancel>"},
        {"leaving keeps it", 0, "Harp", 0, "Harp"},
    };
    HTREEITEM item = Fill(left, 5, 5)[0];
    HTREEITEM other = Fill(right, 9, 9)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.ended.clear();
        // The handler's answers must be set before EditLabel, which asks BeginLabelEdit for them.
        rec.editSelStart = c.selStart;
        rec.editText = "5 = Flute";
        ASSERT_TRUE(left->EditLabel(item));
        EXPECT_EQ(left->GetEditedItem(), item);
        ui::Type(left, c.typed);
        if (c.endKey) ui::Key(left, c.endKey);
        else ui::Click(right, Centre(right, other, right).x, Centre(right, other, right).y);
        ui::RunUntilIdle();
        EXPECT_EQ(rec.ended, std::vector<std::string>{c.ended});
        // No edited item may remain, or the next row's EditLabel would not start from a clean
        // state.
        EXPECT_EQ(left->GetEditedItem(), nullptr);
        // Enter and Escape went to the edit, not to the dialog's buttons.
        EXPECT_TRUE(dlg.GetSafeHwnd() && dlg.IsWindowVisible());
    }
    // Without the handler's leave there is no edit; the program can end one as either key.
    rec.allowEdit = false;
    EXPECT_FALSE(left->EditLabel(item));
    EXPECT_EQ(left->GetEditedItem(), nullptr);
    rec.allowEdit = true;
    rec.ended.clear();
    // Leaves the item's own text, T5, in the edit, which is what the kept edit reports at the end.
    rec.editText = "";
    ASSERT_TRUE(left->EditLabel(item));
    // TRUE cancels and FALSE keeps the text, so the list ends as "<cancel>", "T5".
    EXPECT_TRUE(left->EndEditLabelNow(TRUE));
    ASSERT_TRUE(left->EditLabel(item));
    EXPECT_TRUE(left->EndEditLabelNow(FALSE));
    // With no edit open there is nothing to end; the call returns false and the handler hears
    // nothing.
    EXPECT_FALSE(left->EndEditLabelNow(FALSE));
    EXPECT_EQ(rec.ended, (std::vector<std::string>{"<cancel>", "T5"}));
}

TEST_F(TwoTreesTest, ExpandingOneLevelOrAllAndTheUsersExpandingAsked) {
    // Builds a chain with data 2, 4 and 6 and a leaf at the end, so that opening one level differs
    // from opening the whole branch.
    HTREEITEM a = Fill(left, 2, 2)[0];
    HTREEITEM b = left->InsertItem(LPSTR_TEXTCALLBACK, I_IMAGECALLBACK, I_IMAGECALLBACK, 4, a, TVI_LAST);
    HTREEITEM c = left->InsertItem(LPSTR_TEXTCALLBACK, I_IMAGECALLBACK, I_IMAGECALLBACK, 6, b, TVI_LAST);
    left->InsertItem("leaf", c);
    EXPECT_TRUE(left->Expand(a, TVE_EXPAND));
    EXPECT_TRUE(left->IsExpanded(a));
    EXPECT_FALSE(left->IsExpanded(b));
    EXPECT_TRUE(left->ExpandBranch(a, TVE_EXPAND));
    EXPECT_TRUE(left->IsExpanded(b) && left->IsExpanded(c));
    // Closes b and everything below it, but not its parent a.
    EXPECT_TRUE(left->ExpandBranch(b, TVE_COLLAPSE));
    EXPECT_TRUE(left->IsExpanded(a));
    EXPECT_FALSE(left->IsExpanded(b) || left->IsExpanded(c));
    EXPECT_EQ(left->GetNextVisibleItem(a), b);
    // With b closed, c is hidden, and no other item follows b.
    EXPECT_EQ(left->GetNextVisibleItem(b), nullptr);
    // The program's expanding asks no one; the user's does, and a refusal holds.
    EXPECT_TRUE(rec.expandings.empty());
    // The arrow key acts on the selected item, so b has to be selected first.
    left->SelectItem(b);
    rec.allowExpand = false;
    ui::Key(left, VK_RIGHT);
    ui::RunUntilIdle();
    EXPECT_FALSE(left->IsExpanded(b));
    rec.allowExpand = true;
    ui::Key(left, VK_RIGHT);
    ui::RunUntilIdle();
    EXPECT_TRUE(left->IsExpanded(b));
    // Both key presses asked, the refused one and the allowed one; the calls to Expand and
    // ExpandBranch added nothing.
    EXPECT_EQ(rec.expandings, (std::vector<std::pair<std::string, bool>>{{"T4", true}, {"T4", true}}));
    // EnsureVisible opens the parents.
    left->ExpandBranch(a, TVE_COLLAPSE);
    // Children can be reached by handle even while their parents are closed.
    HTREEITEM leaf = left->GetChildItem(c);
    EXPECT_TRUE(left->EnsureVisible(leaf));
    EXPECT_TRUE(left->IsExpanded(a) && left->IsExpanded(b) && left->IsExpanded(c));
}

TEST_F(TwoTreesTest, TheRightButtonSelectsAndKeysReachTheHandler) {
    std::vector<HTREEITEM> items = Fill(left, 1, 3);
    left->SelectItem(items[0]);
    POINT on = Centre(left, items[2], left);
    ui::Click(left, on.x, on.y, ui::kRight);
    RECT rc;
    left->GetClientRect(&rc);
    // Three pixels above the bottom edge is below the three rows, so this click is reported with a
    // null item and the selection stays on the third.
    ui::Click(left, on.x, rc.bottom - 3, ui::kRight);
    ui::RunUntilIdle();
    EXPECT_EQ(left->GetSelectedItem(), items[2]);
    EXPECT_EQ(rec.rightClicks, (std::vector<HTREEITEM>{items[2], nullptr}));
    // Insert appears with and without Shift to show that the modifiers reach the handler, as 1 and
    // 0.
    const std::pair<int, UINT> keys[] = {{VK_INSERT, ui::kNone}, {VK_INSERT, ui::kShift}, {VK_DELETE, ui::kNone},
                                         {kF2, ui::kNone}};
    for (const auto& [vk, mods] : keys) ui::Key(left, vk, mods);
    // The handler does not take this key, so it is missing from the recorded list and the tree
    // moves from the third item to the second.
    ui::Key(left, VK_UP);
    ui::RunUntilIdle();
    EXPECT_EQ(rec.keys, (std::vector<std::pair<UINT, UINT>>{{VK_INSERT, 0}, {VK_INSERT, 1}, {VK_DELETE, 0}, {kF2, 0}}));
    // Keys the handler leaves do what the tree does with them.
    EXPECT_EQ(left->GetSelectedItem(), items[1]);
}

TEST_F(TwoTreesTest, DragsHighlightTheItemUnderThePointerAndDropWhereTaken) {
    struct Case {
        const char* name;
        int target;  // data of the right tree's item released on
        UINT mods;
        bool escape;  // Escape before the release
        UINT cursor;  // over the target
        const char* drop;  // "" for none
        int beeps;
    };
    const Case cases[] = {
        {"moving onto an item that takes it", 41, ui::kNone, false, IDC_DRAGMOVE, "T1 on T41 move", 0},
        {"copying with Ctrl", 41, ui::kCtrl, false, IDC_DRAGCOPY, "T1 on T41 copy", 0},
        {"an item that refuses it beeps", 42, ui::kNone, false, IDC_NO, "", 1},
        {"escape ends it", 41, ui::kNone, true, IDC_DRAGMOVE, "", 0},
    };
    std::vector<HTREEITEM> from = Fill(left, 1, 2);
    std::vector<HTREEITEM> to = Fill(right, 40, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row starts the beep count at 0.
        fw::msgboxtest::Capture boxes;
        rec.drops.clear();
        HTREEITEM target = to[size_t(c.target - 40)];
        const POINT start = Centre(left, from[0], left);
        // The target lies in the right tree but is given in the left tree's coordinates, because
        // the left one holds the capture and receives the moves.
        const POINT over = Centre(right, target, left);
        ui::Press(left, start.x, start.y);
        // This small move with the button down starts the drag; the image's first position is
        // taken from here.
        ui::Move(left, start.x + 8, start.y + 1);
        // The drag image: the item's picture, held where it was taken, following the pointer.
        RECT image{}, moved{};
        ui::Call([&] { EXPECT_TRUE(left->GetDragImageRect(&image)); });
        ui::Move(left, over.x, over.y, c.mods);
        ui::Call([&] {
            ASSERT_TRUE(left->GetDragImageRect(&moved));
            POINT before{start.x + 8, start.y + 1}, now = over;
            // Both pointer positions are turned into screen coordinates, so the image must have
            // moved by the same distance as the pointer.
            left->ClientToScreen(&before);
            left->ClientToScreen(&now);
            EXPECT_EQ(moved.left - image.left, now.x - before.x);
            EXPECT_EQ(moved.top - image.top, now.y - before.y);
            EXPECT_TRUE(moved.left <= now.x && now.x < moved.right && moved.top <= now.y && now.y < moved.bottom);
        });
        ui::Call([&] {
            EXPECT_EQ(left->GetDraggedItem(), from[0]);
            // The item under the pointer is highlighted even when it refuses the drop, as data 42
            // does; only the cursor shows the refusal.
            EXPECT_EQ(right->GetDropHilightItem(), target);
            EXPECT_EQ(left->GetDropHilightItem(), nullptr);
            EXPECT_EQ(fw::CurrentCursor(), c.cursor);
            EXPECT_EQ(CWnd::GetCapture(), left);
        });
        // After Escape the release below finds no drag, so nothing is dropped and nothing beeps.
        if (c.escape) ui::Key(left, VK_ESCAPE);
        ui::Release(left, over.x, over.y, ui::kLeft, c.mods);
        ui::RunUntilIdle();
        EXPECT_EQ(rec.drops, c.drop[0] ? std::vector<std::string>{c.drop} : std::vector<std::string>{});
        EXPECT_EQ(boxes.beeps(), c.beeps);
        EXPECT_EQ(left->GetDraggedItem(), nullptr);
        EXPECT_FALSE(left->GetDragImageRect(&image));
        EXPECT_EQ(right->GetDropHilightItem(), nullptr);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // An interval of 0 means that the scroll timer is no longer running.
        EXPECT_EQ(ui::TimerInterval(left, kTreeDragScrollTimer), 0u);
        // The dropped-on item is selected; the dialog is still there after Escape.
        if (c.drop[0]) { EXPECT_EQ(right->GetSelectedItem(), target); }
        EXPECT_TRUE(dlg.IsWindowVisible());
    }
    // An item the handler does not let go is no drag.
    HTREEITEM fixed = left->InsertItem(LPSTR_TEXTCALLBACK, 0, 0, 100, TVI_ROOT, TVI_LAST);
    // Data 100 is the first value that BeginDrag refuses.
    const POINT p = Centre(left, fixed, left);
    ui::Press(left, p.x, p.y);
    ui::Move(left, p.x + 10, p.y + 10);
    ui::Call([&] { EXPECT_EQ(left->GetDraggedItem(), nullptr); });
    // Lets the button go, so the press does not outlast the check.
    ui::Release(left, p.x + 10, p.y + 10);
    ui::RunUntilIdle();
}

TEST_F(TwoTreesTest, ADragNearAnEdgeScrollsByOneItemOnTheTimer) {
    // Forty rows are far more than the tree can show, which leaves room to scroll.
    std::vector<HTREEITEM> items = Fill(left, 1, 40);
    ui::RunUntilIdle();
    RECT rc;
    left->GetClientRect(&rc);
    const POINT start = Centre(left, items[0], left);
    ui::Press(left, start.x, start.y);
    ui::Move(left, start.x + 8, start.y + 8);
    // The first move began the drag; this one brings the pointer close enough to the bottom edge
    // to start the timer.
    ui::Move(left, start.x, rc.bottom - 4);
    ui::RunUntilIdle();
    ASSERT_EQ(left->GetDraggedItem(), items[0]);
    EXPECT_EQ(ui::TimerInterval(left, kTreeDragScrollTimer), 100u);
    // Near the bottom each tick shows one more item; the middle stays; near the top it goes back.
    struct Step {
        int y;
        int firstShown;  // index of the first item shown after the tick
    };
    // The first row shown goes from index 0 to 1, then 2, stays at 2 in the middle, and returns to
    // 1 near the top.
    const Step steps[] = {{rc.bottom - 4, 1}, {rc.bottom - 4, 2}, {(rc.top + rc.bottom) / 2, 2}, {rc.top + 3, 1}};
    for (const Step& s : steps) {
        ui::Move(left, start.x, s.y);
        ui::RunUntilIdle();
        // The tick is fired by hand, so the test need not wait out the interval and each step
        // scrolls by one row at most.
        EXPECT_TRUE(ui::FireTimer(left, kTreeDragScrollTimer));
        EXPECT_EQ(left->GetFirstVisibleItem(), items[size_t(s.firstShown)]) << "y " << s.y;
    }
    // The highlight follows what the scrolling brings under the pointer.
    EXPECT_EQ(left->GetDropHilightItem(), left->HitTest(POINT{start.x, rc.top + 3}));
    ui::Key(left, VK_ESCAPE);
    ui::RunUntilIdle();
    EXPECT_EQ(left->GetDraggedItem(), nullptr);
    // False shows that Escape stopped the timer along with the drag.
    EXPECT_FALSE(ui::FireTimer(left, kTreeDragScrollTimer));
}

}  // namespace
