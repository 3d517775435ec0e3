// Popup grids: their geometry, their place inside the work area, tracking with the mouse held,
// tear-off, the themed fill, the number chooser and the clef and quantise pickers.
#include <gtest/gtest.h>

#include <string>

#include "ChromeFixture.h"
#include "framework/DC.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/Theme.h"

namespace {

using fw::uitest::Call;
using fw::uitest::Move;
using fw::uitest::Press;
using fw::uitest::Release;
using fw::uitest::RunUntilIdle;

// The popup now open (set when it is placed), so the script can aim at its cells.
CPopup* g_open = nullptr;

// Wraps any popup class so that a test learns when the popup is placed and with which selection.
// The pointer it leaves in g_open is good only while that popup lives, which in these tests is the
// time its press handler runs.
template <typename Base>
class Probe : public Base {
public:
    // Starts at -2 because -1 already means no selection, so a popup that was never placed can be
    // told apart.
    int placedSelection = -2;
    void Place(int x, int y) override {
        Base::Place(x, y);
        // Base is a template parameter, so the inherited member needs this-> to be found. The
        // value is copied now because tracking may change the selection later.
        placedSelection = this->selection;
        g_open = this;
    }
};

// Gives each test an opener window whose onPress handler opens a popup. The test queues mouse
// input first and then calls RunUntilIdle. The press enters the handler, and the popup's own
// tracking takes the rest of the queue before the handler returns.
class PopupTest : public ChromeTest {
protected:
    void SetUp() override {
        ChromeTest::SetUp();
        // Clears the pointer a previous test may have left to a popup that is gone.
        g_open = nullptr;
        ASSERT_TRUE(opener.Create(nullptr, "opener", WS_OVERLAPPED | WS_VISIBLE, RECT{100, 100, 500, 400}, nullptr, 0));
        RunUntilIdle();
    }
    void TearDown() override {
        // The opener goes first, while the base fixture it was created under is still set up.
        opener.DestroyWindow();
        ChromeTest::TearDown();
    }
    // The screen point of the opener's client point.
    POINT Screen(POINT pt) {
        opener.ClientToScreen(&pt);
        return pt;
    }
    // Presses on the opener at `at`, which runs `open` with the screen point; then, in the
    // popup, moves through `cells` (each the centre of a cell; -1 a point 60 pixels right of
    // and below the popup) and releases at the last point.
    void Script(POINT at, const std::vector<int>& cells) {
        // Only queues the press; the popup does not exist yet when this function goes on.
        Press(&opener, at.x, at.y);
        // Cell positions can be asked only once the popup is open, so they are worked out in a
        // queued call that runs behind the press. The path is captured by copy because Script has
        // returned by then.
        Call([this, cells] {
            ASSERT_NE(g_open, nullptr);
            for (int cell : cells) {
                POINT pt;
                if (cell >= 0) {
                    RECT r;
                    g_open->GetCellRect(cell, &r);
                    // Cell rectangles are measured from the grid's corner, so the inset is added
                    // to get a point in the popup's client area.
                    pt = POINT{(r.left + r.right) / 2 + CPopup::kInset, (r.top + r.bottom) / 2 + CPopup::kInset};
                } else {
                    RECT c;
                    g_open->GetClientRect(&c);
                    pt = POINT{c.right + 60, c.bottom + 60};
                }
                // The moves are sent to the opener, where the button went down, so the popup's
                // point is converted to the opener's coordinates.
                POINT in = Between(g_open, pt, &opener);
                Move(&opener, in.x, in.y);
            }
            ReleaseAtPointer();
        });
    }
    // Ends a scripted press: the button is released where the pointer is.
    void ReleaseAtPointer() {
        // Queued once more, so that the pointer is read after the moves before it have been
        // carried out. With an empty path it is still at the point of the press.
        Call([this] {
            POINT p;
            ::fw::GetCursorPos(&p);
            opener.ScreenToClient(&p);
            Release(&opener, p.x, p.y);
        });
    }
    PressHost opener;
};

}  // namespace

TEST_F(PopupTest, CellsLieDownTheColumnsOrAlongTheRows) {
    Probe<CPopup> p;
    // Two cells to a column and five cells need three columns, the last one half filled.
    ASSERT_TRUE(p.Init(2, 5, 20, 10, 0, 16));
    EXPECT_EQ(p.columns, 3);
    const struct {
        bool rowOrder;
        // Down the columns, cell 4 is at column 4 / 2 = 2, row 0. Along the rows with three
        // columns it is at row 4 / 3 = 1, column 1.
        int cell, column, row;
    } cases[] = {{false, 0, 0, 0}, {false, 1, 0, 1}, {false, 2, 1, 0}, {false, 4, 2, 0},
                 {true, 1, 1, 0},  {true, 3, 0, 1},  {true, 4, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        p.SetRowOrder(c.rowOrder);
        RECT r;
        p.GetCellRect(c.cell, &r);
        EXPECT_EQ(r.left, c.column * 20);
        EXPECT_EQ(r.top, c.row * 10);
        EXPECT_EQ(r.right - r.left, 20);
        // Hit testing must undo GetCellRect in both orders.
        EXPECT_EQ(p.HitTest(r.left + 3, r.top + 3), c.cell);
    }
    EXPECT_EQ(p.HitTest(-1, 0), -1);
    // Three columns of 20 end at 60, so x = 60 is the first point outside.
    EXPECT_EQ(p.HitTest(60, 0), -1);
}

TEST_F(PopupTest, APopupIsPlacedWhollyInsideTheWorkArea) {
    // Work area 0,0 - 1000,700, less 2 on each side.
    const struct {
        // The asked-for point, then the expected corner. The window is 44 by 36, so the furthest
        // left edge is 998 - 44 = 954 and the furthest top is 698 - 36 = 662. Points that already
        // fit are kept, and negative ones move to 2.
        int x, y, left, top;
    } cases[] = {{100, 100, 100, 100}, {990, 100, 998 - 44, 100}, {100, 690, 100, 698 - 36},
                 {-50, -50, 2, 2},     {995, 695, 998 - 44, 698 - 36}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        CPopup p;
        ASSERT_TRUE(p.Init(2, 4, 20, 16, 1000, 16));  // 2 columns of 2: 40 + 4 by 32 + 4
        p.Place(c.x, c.y);
        EXPECT_EQ(p.Origin().x, c.left);
        EXPECT_EQ(p.Origin().y, c.top);
        RECT w;
        p.GetWindowRect(&w);
        EXPECT_EQ(w.left, c.left);
        EXPECT_EQ(w.right - w.left, 44);
        EXPECT_TRUE(p.IsWindowVisible());
    }
}

TEST_F(PopupTest, TrackingChoosesTheCellUnderTheReleaseOrNothingWithoutAMove) {
    const struct {
        const char* what;
        std::vector<int> path;
        int before;
        bool chosen;
        int after;
    } cases[] = {
        {"released without moving", {}, 2, false, 2},
        {"moved to cell 4", {3, 4}, 2, true, 4},
        {"moved back out", {3, -1}, 2, false, 2},
        {"no selection before, moved to 0", {0}, -1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the opposite of what is expected makes the row fail if the handler never
        // runs.
        bool result = !c.chosen;
        int sel = c.before;
        // The handler captures locals by reference, which holds because RunUntilIdle runs it
        // before the row ends.
        opener.onPress = [&](POINT at) {
            Probe<CPopup> p;
            ASSERT_TRUE(p.Init(3, 6, 30, 16, 1000, 16));
            POINT s = Screen(at);
            // Returns only when the button is released, so the queued moves are handled inside
            // this call. The selection is written only when a cell is chosen.
            result = p.Track(s.x, s.y, &sel, false);
        };
        Script(POINT{20, 20}, c.path);
        RunUntilIdle();
        EXPECT_EQ(result, c.chosen);
        EXPECT_EQ(sel, c.after);
        // The popup takes the mouse capture while tracking and must have given it back.
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(PopupTest, ATearOffDraggedAwayReturnsFalseWithTheDropPoint) {
    bool result = true;
    POINT drop{0, 0}, released{0, 0};
    int sel = 1;
    opener.onPress = [&](POINT at) {
        Probe<CPopup> p;
        ASSERT_TRUE(p.Init(2, 4, 20, 16, 1000, 16));
        // Without this a release outside is a plain cancel, as in the test above; with it the
        // caller also gets the place where the popup was dropped.
        p.SetTearOff(true);
        POINT s = Screen(at);
        result = p.Track(s.x, s.y, &sel, false);
        drop = p.dropPoint;
        ::fw::GetCursorPos(&released);
    };
    // The path enters cell 0 first and then leaves the popup, so the release is well outside it.
    Script(POINT{20, 20}, {0, -1});
    RunUntilIdle();
    EXPECT_FALSE(result);
    EXPECT_EQ(drop.x, released.x);
    EXPECT_EQ(drop.y, released.y);
    // Both points start at 0, so equality alone would also hold if neither had been set.
    EXPECT_NE(drop.x, 0);
    EXPECT_EQ(sel, 1);
}

TEST_F(PopupTest, NumberPopupsHaveTheirColumnsAndTexts) {
    const struct {
        int minimum, maximum;
        bool none;
        // From -36 to 36 there are 73 numbers. At 12 to a column that takes 7 columns, and 73 - 6
        // * 12 = 1 is left for the last.
        int perColumn, columns, lastColumn;
        const char* first;
        const char* last;
    } cases[] = {
        {-64, 63, false, 16, 8, 16, "-64", "63"}, {1, 16, false, 16, 1, 16, "1", "16"},
        {0, 127, false, 20, 7, 8, "0", "127"},    {-36, 36, false, 12, 7, 1, "-36", "36"},
        {0, 3, true, 5, 1, 5, "-", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        CNumMenu m;
        m.none = c.none;
        m.minimum = std::int16_t(c.minimum);
        // The "-" cell comes before the numbers and counts as one more: 0 to 3 with it makes 5
        // cells, the last of which shows "3".
        const int n = c.maximum - c.minimum + 1 + c.none;
        const int per = NumberPopupCellsPerColumn(c.minimum, c.maximum, c.none);
        EXPECT_EQ(per, c.perColumn);
        ASSERT_TRUE(m.Init(per, n, 32, 16, 0, 16));
        EXPECT_EQ(m.columns, c.columns);
        EXPECT_EQ(n - (m.columns - 1) * per, c.lastColumn);
        char text[16];
        m.GetItemText(0, text, sizeof text);
        EXPECT_STREQ(text, c.first);
        m.GetItemText(n - 1, text, sizeof text);
        EXPECT_STREQ(text, c.last);
    }
}

TEST_F(PopupTest, PickNumberPopupGivesTheOffsetAndNoneAsMinusOne) {
    const struct {
        bool none;
        std::vector<int> path;
        // The value is an offset into the list, not the number shown. With the "-" cell in front,
        // cell n gives n - 1, so cell 4 gives 3 and cell 0 gives -1; without it, cell 5 gives 5.
        int before, after;
        bool chosen;
    } cases[] = {
        {true, {1, 0}, 3, -1, true},   // "-": no value
        {true, {4}, -1, 3, true},      // cell 4 is the offset 3
        {false, {5}, 0, 5, true},
        {false, {}, 2, 2, false},
    };
    for (const auto& c : cases) {
        int value = c.before;
        bool result = !c.chosen;
        opener.onPress = [&](POINT at) {
            POINT s = Screen(at);
            result = PickNumberPopup(s.x, s.y, 10, 20, &value, c.none);
        };
        // PickNumberPopup's own popup: aim through a popup of the same shape.
        Press(&opener, 20, 20);
        Call([&, path = c.path] {
            // This popup is made inside PickNumberPopup and is no Probe, so g_open is not set for
            // it. It holds the mouse capture while it tracks, which is how it is found.
            CWnd* popup = CWnd::GetCapture();
            ASSERT_NE(popup, nullptr);
            for (int cell : path) {
                // Aims at the middle of a 16-pixel row in the first column: cell 4 is at 4 * 16 +
                // 8 = 72 below the inset.
                POINT in = Between(popup, POINT{CPopup::kInset + 10, CPopup::kInset + cell * 16 + 8}, &opener);
                Move(&opener, in.x, in.y);
            }
            ReleaseAtPointer();
        });
        RunUntilIdle();
        EXPECT_EQ(result, c.chosen);
        EXPECT_EQ(value, c.after);
    }
}

TEST_F(PopupTest, ManyCellsGrowTheMapAndTooManyAreRefused) {
    CPopup big;
    ASSERT_TRUE(big.Init(20, 300, 16, 16, 1000, 16));
    EXPECT_EQ(big.cellMap.size(), 300u);
    // Unless a popup maps its cells otherwise, each cell stands for the item of its own number.
    EXPECT_EQ(big.GetCellItem(299), 299);
    CPopup huge;
    // One cell above the limit is refused, and so is a popup with no cells below.
    EXPECT_FALSE(huge.Init(20, CPopup::kMaxCells + 1, 16, 16, 1000, 16));
    CPopup none;
    EXPECT_FALSE(none.Init(20, 0, 16, 16, 0, 16));
}

TEST_F(PopupTest, TheClefPickerRefusesThePercussionAndTablatureClefsUnlessAllowed) {
    const struct {
        int cell;
        bool all, chosen;
        // A refused clef counts as no choice: the result is false and the value stays 0. Cell 12
        // appears twice to show that only the flag makes the difference.
        int after;
    } cases[] = {{12, false, false, 0}, {11, false, false, 0}, {13, false, false, 0},
                 {12, true, true, 12},  {10, false, true, 10}, {1, false, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        int clef = 0;
        bool result = !c.chosen;
        opener.onPress = [&](POINT at) {
            Probe<CClefMenu> m;
            POINT s = Screen(at);
            result = m.Run(s.x, s.y, &clef, c.all);
        };
        Script(POINT{10, 10}, {c.cell});
        RunUntilIdle();
        EXPECT_EQ(result, c.chosen);
        EXPECT_EQ(clef, c.after);
    }
}

TEST_F(PopupTest, TheQuantisePickerOpensOnTheValuesCellAndGivesCellPlusTwo) {
    const struct {
        int before;
        std::vector<int> path;
        // A value sits on the cell two below it, so 3 opens on cell 1 and 7 on cell 5. The way
        // back adds two: in the third row the pointer ends on cell 2, which gives 4.
        int marked, after;
        bool chosen;
    } cases[] = {{3, {}, 1, 3, false}, {3, {0}, 1, 2, true}, {7, {5, 2}, 5, 4, true}, {2, {5}, 0, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        int value = c.before, marked = -2;
        bool result = !c.chosen;
        opener.onPress = [&](POINT at) {
            Probe<CQuantizeMenu> m;
            POINT s = Screen(at);
            result = m.Run(s.x, s.y, &value);
            // Taken from the moment of placing, since the selection itself may follow the pointer
            // afterwards.
            marked = m.placedSelection;
            EXPECT_EQ(m.GetCellItem(0), 2) << "cell 0 shows the half note of the notes strip";
        };
        Script(POINT{10, 10}, c.path);
        RunUntilIdle();
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(result, c.chosen);
        EXPECT_EQ(value, c.after);
    }
}

TEST_F(PopupTest, PickImagePopupOffersTheSevenLineShapesUnderAPointOfThePort) {
    int shape = 0;
    bool result = false;
    POINT origin{0, 0};
    opener.onPress = [&](POINT at) {
        CClientDC dc(&opener);
        // The picker is given client coordinates and finds the screen point through the current
        // port, so the opener's port has to be pushed around the call. It is popped before the
        // device context goes out of scope.
        PushPort(&dc);
        result = PickImagePopup(at.x, at.y, &shape);
        PopPort();
    };
    Press(&opener, 30, 40);
    Call([&] {
        // The capture is known only as a CWnd, and the cast checks that it really is a popup
        // before its fields are read.
        auto* popup = dynamic_cast<CPopup*>(CWnd::GetCapture());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->count, 7);
        EXPECT_EQ(popup->columns, 1);
        EXPECT_EQ(popup->bitmapId, 121);
        EXPECT_EQ(popup->cellWidth, 32);
        origin = popup->Origin();
        POINT in = Between(popup, POINT{CPopup::kInset + 16, CPopup::kInset + 4 * 16 + 8}, &opener);
        Move(&opener, in.x, in.y);
        // The release goes in as a further call, so it comes after the move. The point is copied
        // because this outer call will have ended.
        Call([this, in] { Release(&opener, in.x, in.y); });
    });
    RunUntilIdle();
    EXPECT_TRUE(result);
    EXPECT_EQ(shape, 4);
    // The popup opened at the port's point on the screen.
    EXPECT_EQ(origin.x, Screen(POINT{30, 40}).x);
    EXPECT_EQ(origin.y, Screen(POINT{30, 40}).y);
}

TEST_F(PopupTest, AThemedPopupFillsItsCellsWithTheThemesPanelPicture) {
    constexpr COLORREF kTeal = RGB(0x20, 0x90, 0x80);
    // Whatever picture the theme holds is dropped before a new one is created in the same object.
    g_theme.panelBitmap.DeleteObject();
    ASSERT_TRUE(g_theme.panelBitmap.CreateBitmap(4, 4));
    // Every pixel has the same colour, so the check does not depend on how the picture is laid
    // over the cells.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) g_theme.panelBitmap.SetPixel(x, y, kTeal);
    const std::string shot = ::testing::TempDir() + "/themed-popup.png";
    // The plain popup runs first and must not show the colour, which proves that the flag brings
    // it in and not the theme alone.
    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed);
        COLORREF cell = 0;
        opener.onPress = [&](POINT at) {
            Probe<CPopup> p;
            ASSERT_TRUE(p.Init(3, 6, 30, 16, 1000, 16));
            POINT s = Screen(at);
            // Cell 1 is selected so that cell 0, where the pixel is read, has no highlight.
            int sel = 1;
            p.Track(s.x, s.y, &sel, themed);
        };
        Press(&opener, 20, 20);
        // The picture has to be taken while the popup is open, so this runs during tracking; the
        // release at its end lets Track return.
        Call([&] {
            ASSERT_NE(g_open, nullptr);
            CBitmap picture;
            ASSERT_TRUE(g_open->SaveImage(shot));
            ASSERT_TRUE(picture.LoadFile(shot));
            // Inside the first cell (not the selected one), away from its content.
            cell = picture.GetPixel(CPopup::kInset + 1, CPopup::kInset + 1);
            ReleaseAtPointer();
        });
        RunUntilIdle();
        EXPECT_EQ(cell == kTeal, themed);
    }
    // The theme is global, so the picture is removed again to keep it out of later tests.
    g_theme.panelBitmap.DeleteObject();
}
