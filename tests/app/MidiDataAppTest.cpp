// The MIDI data box as the user meets it in the running program: Edit > MIDI 数据 shows it, its
// kind menu chooses velocity, a drag up a head's column in the graph under the staff raises the
// head's velocity one step a mouse move (one undo entry, Edit > Undo gives the score back), and
// with the controller kind chosen, a controller typed by name in the box becomes its controller;
// the box hidden as its close button hides it, the score shows no data until the menu shows the
// box again with its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/AppGlobals.h"
#include "chrome/MainToolBar.h"
#include "chrome/MidiDataBox.h"
#include "chrome/ToolBox.h"
#include "framework/DC.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/ItemFactory.h"
#include "model/PlaybackMarks.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "platform/PlatformGlobals.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

// The index of the velocity byte within a head's bytes, as `entry::HeadAt` hands them out; the
// test reads it through the raw pointer before and after the drag.
constexpr int kHeadVelocity = 8;

class MidiDataApp : public testsupport::AppTest {};

// The steps run inside the program through `whileRunning` and only note what they find in `seen`;
// the checks follow once `RunProgram` has returned.
TEST_F(MidiDataApp, TheBoxChoosesVelocityADragRaisesAHeadAndAControllerIsTypedByName) {
    fw::msgboxtest::Capture boxes;
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    // Numbers start at -1 and flags at the opposite of what is expected, so a step that never ran
    // fails its check instead of passing by default.
    struct Seen {
        bool ran = false, shown = false, undone = false;
        int kind = -1, shownKind = -1, before = -1, after = -1, undo = -1, controller = -1, typedWhileGrey = -1;
        int closedKind = -1, reopenedKind = -1;
        bool closedShown = true, docked = false, clearOfScore = false;
        std::string position, expectedPosition, controllerText;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        // `ran` is set before the first `RunUntilIdle`, so a call that arrives while the steps are
        // pumping messages, or after them, returns at once.
        if (!doc || !wnd || seen.ran) return;
        seen.ran = true;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        RunUntilIdle();
        // Taken before the box is opened, so the comparison after Undo also proves that showing
        // the box, choosing kinds and typing a controller leave the score's bytes alone.
        const std::vector<std::uint8_t> start = testsupport::ScoreBytesWithoutWindow(*doc);
        fw::ChooseFromMenuBar(frame, 32874);
        RunUntilIdle();
        CMidiDataBox& box = MidiDataBoxObject();
        // Two objects are asked: the window from `MidiDataBoxObject()` and the model's record from
        // `MidiDataBox()`. Both must agree that the box is shown.
        seen.shown = box.IsShown() && MidiDataBox().IsShown();
        // It docks at the top of the main frame: nothing of the score window lies under it.
        seen.docked = !box.IsFloating() && box.GetDockBarList() == frame->GetDockBarList(AFX_IDW_DOCKBAR_TOP);
        RECT boxRect{}, scoreRect{};
        box.GetWindowRect(&boxRect);
        wnd->GetWindowRect(&scoreRect);
        // A RECT's bottom lies just past its last row, so equal edges mean the two windows touch
        // without overlapping.
        seen.clearOfScore = boxRect.bottom <= scoreRect.top;
        // The answer is set before the click that opens the menu. Entries count from 1 and kinds
        // from 0: entry 3 gives kind 2, and entry 4 further down gives kind 3.
        AnswerMenu(3);
        Click(&box.kindField, 20, 9);
        RunUntilIdle();
        seen.kind = MidiDataBox().kind;
        // The box's own kind and the kind the score displays are separate values. They agree while
        // the box is shown and part when it is closed, so both are recorded.
        seen.shownKind = g_model.dataDisplayKind;

        // The first head of the top staff's first bar that has notes.
        CBar* bar = nullptr;
        CBarItem* note = nullptr;
        // The loop stops at the first bar with a note, but the walk inside a bar goes on to its
        // end, so the lambda tests `note` again to keep the first one.
        for (int b = 0; b < score->GetBarCount() && !note; ++b)
            trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
                if (!note && it->IsNoteOrRawNote()) {
                    note = it;
                    bar = score->GetBar(b);
                }
            });
        // A failed ASSERT leaves only this lambda. The checks after `RunProgram` still run, on the
        // values `seen` has by then.
        ASSERT_NE(note, nullptr);
        std::uint8_t* head = entry::HeadAt(note, 0);
        // The head's column follows the tick it plays at: the note's written time plus the head's
        // own signed offset. The drag and the expected position both use this sum.
        const int time = note->TimeField() + rec::Get<std::int16_t>(head, entry::kHeadPlayOffset);
        RECT graph{};
        score->GetTrkBar(0, bar->GetIndex())->GetRect(&graph);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        // Bar and graph coordinates belong to the score; taking off the paper's left and top turns
        // them into pane coordinates. The press lands halfway up the graph.
        const POINT from{bar->TickToLinearX(time) + 1 - paper.left, (graph.top + graph.bottom) / 2 - paper.top};
        const POINT to{from.x, from.y - 20};
        seen.before = head[kHeadVelocity];
        const int beat = bar->GetBeatLength();
        char expected[32];
        // Bar and beat count from 1, the tick within the beat from 0. With 480-tick beats, tick
        // 720 of the bar with index 3 reads 4:002:240.
        std::snprintf(expected, sizeof expected, "%d:%03d:%03d", bar->GetIndex() + 1, time / beat + 1, time % beat);
        seen.expectedPosition = expected;
        testsupport::DragInSteps(pane, testsupport::Place{"", from}, testsupport::Place{"", to});
        RunUntilIdle();
        // Read through the pointer taken before the drag, so the edit has to change the head in
        // place. The pointer is not used again once Undo has run.
        seen.after = head[kHeadVelocity];
        seen.position = MidiDataBox().positionText;
        seen.undo = doc->GetUndoPosition();

        // The controller field takes typing once the kind is the controller.
        Type(&box.controllerField, "Pan\r");
        RunUntilIdle();
        // Read while the kind is still velocity. 0 shows that the name typed just before did not
        // reach the model.
        seen.typedWhileGrey = MidiDataBox().controller;
        AnswerMenu(4);
        Click(&box.kindField, 20, 9);
        RunUntilIdle();
        Type(&box.controllerField, "Volume\r");
        RunUntilIdle();
        seen.controller = MidiDataBox().controller;
        seen.controllerText = box.controllerField.text;

        // One Undo has to be enough: the drag is the only edit made to the score, and the kind and
        // controller choices must add no entry of their own.
        fw::ChooseFromMenuBar(frame, 57643);
        RunUntilIdle();
        seen.undone = testsupport::ScoreBytesWithoutWindow(*doc) == start;

        // What the floating bar's close button does.
        frame->ShowControlBar(&box, FALSE);
        RunUntilIdle();
        // Closing sets the displayed kind to 0 but must not lose the box's choice: the same menu
        // command that first showed the box brings back kind 3.
        seen.closedKind = g_model.dataDisplayKind;
        seen.closedShown = MidiDataBox().IsShown();
        fw::ChooseFromMenuBar(frame, 32874);
        RunUntilIdle();
        seen.reopenedKind = g_model.dataDisplayKind;
    };
    Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(seen.shown) << "Edit > MIDI 数据 shows the box";
    EXPECT_TRUE(seen.docked) << "the box docks at the main frame's top";
    EXPECT_TRUE(seen.clearOfScore) << "the box covers no part of the score window";
    EXPECT_EQ(seen.kind, 2) << "the kind menu's third entry is velocity";
    EXPECT_EQ(seen.shownKind, 2);
    // Velocity stops at 127, so a head that starts at 90 ends at 95, while one that starts at 125
    // ends at 127.
    EXPECT_EQ(seen.after, std::min(127, seen.before + 5)) << "five steps of four pixels up";
    EXPECT_EQ(seen.position, seen.expectedPosition);
    EXPECT_EQ(seen.undo, 1) << "one undo entry";
    EXPECT_EQ(seen.typedWhileGrey, 0) << "a grey controller field takes no typing";
    EXPECT_EQ(seen.controller, 7);
    EXPECT_EQ(seen.controllerText, "Volume");
    EXPECT_TRUE(seen.undone) << "Edit > Undo gives the score back";
    EXPECT_EQ(seen.closedKind, 0) << "a closed box shows no data in the score";
    EXPECT_FALSE(seen.closedShown);
    EXPECT_EQ(seen.reopenedKind, 3) << "shown again, the box's kind";
}

// Through the main frame in the controller view of controller 7: a stretch drawn with Shift held
// is a straight line whatever way the pointer takes; an expression's, a symbol's and a hairpin's
// values are dragged by the mouse with the pointer hidden and put back at the press; the hover
// on a drawn value shows its own bar and tick; the main tool bar's erase tool marks the columns
// it crosses with its ticks and takes the line away. Each edit is one undo entry that Edit >
// Undo takes back to the bytes before it.
TEST_F(MidiDataApp, AStraightLineItemValuesByMouseAndTheEraseToolInTheControllerView) {
    // Four edits share one running score. Each is compared with bytes taken just before it, undone
    // and cleared from the undo list, so a later edit starts from a known state.
    fw::msgboxtest::Capture boxes;
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    struct Seen {
        bool ran = false;
        std::vector<int> line;
        std::vector<std::string> edits;  // what went wrong, by edit
        int hidden = 0, cursorAfter = -1;
        std::size_t warps = 0;
        bool warpsAtPress = false;
        std::string hoverPosition, hoverValue;
        std::vector<int> column, ticks, past;
        int eraseTool = 0;
        // Starts at 99 because 0 is the expected result; an erase step that was never reached must
        // not look like a success.
        std::size_t erasedLeft = 99;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        if (!doc || !wnd || seen.ran) return;
        seen.ran = true;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        // Turns score coordinates into pane coordinates, which the mouse helpers take. The paper's
        // rectangle is read once, so the page must not move during the steps.
        const auto inPane = [&](int x, int y) { return POINT{x - paper.left, y - paper.top}; };
        const auto graph = [&](int bar) {
            RECT r{};
            score->GetTrkBar(0, bar)->GetRect(&r);
            return r;
        };
        // Values come in the order the bar's live items are walked, and the check that the line
        // rises depends on that order. Removed items are not counted.
        const auto controllers = [&](int bar) {
            std::vector<int> values;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, bar), [&](CBarItem* it) {
                if (it->TypeCode() == CData::kController) values.push_back(static_cast<CData*>(it)->GetValue());
            });
            return values;
        };
        // Undo through the menu gives the bytes back; one entry.
        const auto undoneTo = [&](const std::vector<std::uint8_t>& before, const char* what) {
            // The position is read before Undo moves it. It can be 1 only if the list was empty
            // before the edit, which the `ClearUndo` at the end of this helper provides for the
            // next one.
            if (doc->GetUndoPosition() != 1) seen.edits.push_back(std::string(what) + ": not one undo entry");
            fw::ChooseFromMenuBar(frame, 57643);
            RunUntilIdle();
            if (testsupport::ScoreBytesWithoutWindow(*doc) != before) seen.edits.push_back(std::string(what) + ": undo differs");
            doc->ClearUndo();
        };
        // An expression, a symbol and a hairpin of track 0's bar 3 that send controller 7.
        CBar* bar3 = score->GetBar(3);
        // Builds an item in a zeroed stack buffer and inserts a copy, since the buffer ends with
        // the call. The size is written before `ConstructItem`, and `fill` runs after `InitNew` so
        // its values stand. No item may be larger than 128 bytes.
        const auto put = [&](int type, int size, int time, const std::function<void(CBarItem&)>& fill) {
            alignas(8) std::uint8_t bytes[128] = {};
            rec::Put<std::int16_t>(bytes, rec::kSize, std::int16_t(size));
            auto* made = static_cast<CBarItem*>(ConstructItem(type, bytes));
            made->InitNew(0, time, bar3->TickToFraction(time, false));
            fill(*made);
            score->GetTrkBar(0, 3)->InsertCopy(made);
        };
        put(CExpression::kType, CExpression::kFixedSize, 240, [](CBarItem& e) {
            CExpression::Of(&e)->SetKind(CExpression::kPatchKind);
            // The whole play value is set first and the pair second; in the other order the pair
            // (controller 7, value 40) would be overwritten.
            CExpression::Of(&e)->SetPlayValue(0xFFFFFFFFu);
            CExpression::Of(&e)->SetPlayPair(7, 40);
        });
        put(CSymbol::kTypeCode, CSymbol::kSize, 720, [](CBarItem& sym) {
            sym.Bytes()[CSymbol::kCharacter] = 'A';
            // A symbol stores its controller number plus one, so controller 7 is written as 8.
            sym.Bytes()[CSymbol::kController] = 7 + 1;
            sym.Bytes()[CSymbol::kControllerValue] = 60;
        });
        put(CCresc::kType, CCresc::kSize, 1200, [&](CBarItem& h) {
            auto* c = CCresc::Of(&h);
            c->SetPlayKind(1);
            c->SetController(7);
            c->SetEnd(0, bar3->TickToFraction(1800, false));
            // The curve points get 20, 30, 40 and so on; the third, index 2, starts at 40 and is
            // the one dragged below.
            for (int i = 0; i < CCresc::kCurvePoints; ++i) c->SetCurveValue(i, 20 + 10 * i);
        });
        fw::ChooseFromMenuBar(frame, 32874);
        RunUntilIdle();
        CMidiDataBox& box = MidiDataBoxObject();
        AnswerMenu(4);
        Click(&box.kindField, 20, 9);
        RunUntilIdle();
        Type(&box.controllerField, "Volume\r");
        RunUntilIdle();
        // The three items went straight into the bar without an edit command, so the pane is told
        // to repaint; the handles looked up below are those of drawn values.
        pane->Invalidate();
        RunUntilIdle();

        // A straight line over bar 1: up, down, up again on the way.
        std::vector<std::uint8_t> before = testsupport::ScoreBytesWithoutWindow(*doc);
        CBar* bar1 = score->GetBar(1);
        const RECT g1 = graph(1);
        const int left = bar1->GetLeft() + 2, right = bar1->GetRight() - 2, third = (right - left) / 3;
        // The pointer zigzags from the bottom left to the top, back to the bottom, and ends at the
        // top right. A freehand line would fall in its middle third, while the straight line
        // between the first and last corners only rises.
        const POINT corners[] = {inPane(left, g1.bottom - 2), inPane(left + third, g1.top + 1),
                                 inPane(left + 2 * third, g1.bottom - 2), inPane(right, g1.top + 1)};
        std::vector<POINT> way{corners[0]};
        // Each leg has 16 steps, 49 points in all with the start. Multiplying before dividing by
        // 16 makes the last step of a leg land exactly on its corner.
        for (int k = 1; k < 4; ++k)
            for (int i = 1; i <= 16; ++i)
                way.push_back(POINT{corners[k - 1].x + (corners[k].x - corners[k - 1].x) * i / 16,
                                    corners[k - 1].y + (corners[k].y - corners[k - 1].y) * i / 16});
        Move(pane, int(way[0].x), int(way[0].y), kShift);
        Drag(pane, way, kLeft, kShift);
        RunUntilIdle();
        // Read before `undoneTo`, which takes the line away again.
        seen.line = controllers(1);
        undoneTo(before, "the straight line");

        // Each item's value dragged by its stalk; the hover over the symbol's shows its place.
        struct Case {
            // `element` picks one value of an item that has several, and `dy` is the drag in
            // pixels, negative upwards. `value` reads the result back from the item.
            int type, element, dy;
            std::function<int(CBarItem*)> value;
            int expected;
            const char* why;
        };
        // Items are looked up by type at each use, so no item pointer is kept across an edit or
        // its Undo. Bar 3 must hold just one item of each type tested.
        const auto find = [&](int type) {
            CBarItem* found = nullptr;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, 3), [&](CBarItem* it) {
                if (!found && it->TypeCode() == type) found = it;
            });
            return found;
        };
        const auto handle = [&](int type, int element) -> const DataHandle* {
            for (const DataHandle& h : DataHandles())
                if (h.item == find(type) && h.element == element) return &h;
            return nullptr;
        };
        // The drag sends one move for every four pixels, and each move changes the value by one:
        // three up take 40 to 43, two up take 60 to 62, two down take 40 to 38.
        const Case cases[] = {
            {CExpression::kType, 0, -12, [](CBarItem* e) { return CExpression::Of(e)->GetPlayByte(2); }, 43, "the expression"},
            {CSymbol::kTypeCode, 0, -8, [](CBarItem* s) { return int(s->Bytes()[CSymbol::kControllerValue]); }, 62, "the symbol"},
            {CCresc::kType, 2, 8, [](CBarItem* h) { return CCresc::Of(h)->GetCurveValue(2); }, 38, "the hairpin's third point"},
        };
        for (const Case& c : cases) {
            before = testsupport::ScoreBytesWithoutWindow(*doc);
            const DataHandle* h = handle(c.type, c.element);
            if (!h) {
                seen.edits.push_back(std::string(c.why) + ": not drawn");
                continue;
            }
            // The place is copied out because `h` points into the list of drawn handles; it is not
            // used after this, when mouse moves and repaints may follow.
            const POINT at = inPane(h->x, h->y);
            Move(pane, int(at.x), int(at.y));
            RunUntilIdle();
            if (c.type == CSymbol::kTypeCode) {
                seen.hoverPosition = MidiDataBox().positionText;
                seen.hoverValue = MidiDataBox().valueText;
            }
            // Discards the pointer jumps recorded so far, so that the count taken after the
            // release belongs to this drag alone.
            TakeWarps();
            Press(pane, int(at.x), int(at.y));
            const int steps = std::abs(c.dy) / 4;
            for (int i = 1; i <= steps; ++i) Move(pane, int(at.x), int(at.y) + (c.dy > 0 ? 4 : -4) * i);
            // Goes through `Call` so that the counter is read in its turn, after the last move and
            // before the release, while the drag still holds the pointer hidden.
            if (c.type == CSymbol::kTypeCode) Call([&] { seen.hidden = g_platform.cursorCounter; });
            Release(pane, int(at.x), int(at.y) + c.dy);
            RunUntilIdle();
            if (c.type == CSymbol::kTypeCode) {
                const std::vector<POINT> warps = TakeWarps();
                POINT screen = at;
                // The jumps are recorded in screen coordinates, so the press point is converted
                // before it is compared with the last of them.
                pane->ClientToScreen(&screen);
                seen.warps = warps.size();
                seen.warpsAtPress = !warps.empty() && warps.back().x == screen.x && warps.back().y == screen.y;
                seen.cursorAfter = g_platform.cursorCounter;
            }
            if (c.value(find(c.type)) != c.expected)
                seen.edits.push_back(std::string(c.why) + ": " + std::to_string(c.value(find(c.type))));
            // Runs even when the value was wrong, so a failed case does not spoil the bytes or the
            // undo count of the next one.
            undoneTo(before, c.why);
        }

        // The erase tool from the main tool bar over a line drawn in bar 2.
        CToolBtn* erase = g_app.mainToolBar ? g_app.mainToolBar->FindButton(ToolState::kErase) : nullptr;
        ASSERT_NE(erase, nullptr);
        CBar* bar2 = score->GetBar(2);
        const RECT g2 = graph(2);
        // Draws the line to be erased, this time without Shift. Its undo entry is then cleared and
        // the bytes taken anew, so undoing the erase must bring this line back.
        DragInSteps(pane, testsupport::Place{"", inPane(bar2->GetLeft() + 2, g2.bottom - 2)},
                    testsupport::Place{"", inPane(bar2->GetRight() - 2, g2.top + 1)});
        RunUntilIdle();
        doc->ClearUndo();
        before = testsupport::ScoreBytesWithoutWindow(*doc);
        Click(erase, 12, 12);
        RunUntilIdle();
        seen.eraseTool = g_toolState.tool;
        const int middle = (g2.top + g2.bottom) / 2;
        // One half space of the staff in pixels, the distance between the ticks of the erase mark
        // that are sampled below.
        const int step = bar2->GetLine()->GetStaff(0)->HalfSpacesToPixels(1);
        const POINT a = inPane(bar2->GetLeft() + 1, middle), b = inPane(bar2->GetRight() - 1, middle);
        const int top = int(g2.top - paper.top), bottom = int(g2.bottom - paper.top);
        const auto pixel = [&](int x, int y) {
            CClientDC dc(pane);
            return int(dc.GetPixel(x, y) & 0xFFFFFF);
        };
        Move(pane, int(a.x), int(a.y));
        Press(pane, int(a.x), int(a.y));
        // Between the press and the move the graph is painted black, reaching 8 pixels past the
        // end point. Whatever is white after the move was therefore painted by the erase mark.
        Call([&] {
            CClientDC dc(pane);
            const RECT r{a.x - 4, top - 2, b.x + 8, bottom + 2};
            dc.FillSolidRect(&r, RGB(0, 0, 0));
        });
        Move(pane, int(b.x), int(b.y));
        // Sampled before the release, while the mark is still on the pane. The column is read one
        // pixel left of the pointer, the five ticks two pixels right of it, and the pixels three
        // to the right must still be black.
        Call([&] {
            for (int y = top; y < bottom; ++y) seen.column.push_back(pixel(int(b.x) - 1, y));
            for (int t = -2; t <= 2; ++t) {
                seen.ticks.push_back(pixel(int(b.x) + 2, int(a.y) + t * step));
                seen.past.push_back(pixel(int(b.x) + 3, int(a.y) + t * step));
            }
        });
        Release(pane, int(b.x), int(b.y));
        RunUntilIdle();
        // Counted before the Undo below restores the line.
        seen.erasedLeft = controllers(2).size();
        undoneTo(before, "the erased line");
    };
    Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(boxes.shown().empty());
    // Enough values are required for the order check that follows to mean something; an empty or
    // very short list would count as sorted.
    ASSERT_GE(seen.line.size(), 20u);
    EXPECT_TRUE(std::is_sorted(seen.line.begin(), seen.line.end())) << "the line rises from the press to the release";
    // The streamed text is evaluated only when the check fails, so `front()` is not called on an
    // empty list.
    EXPECT_TRUE(seen.edits.empty()) << seen.edits.front();
    // With 480-tick beats, 720 is one whole beat and 240 ticks, hence beat 2; the bar with index 3
    // is shown as 4.
    EXPECT_EQ(seen.hoverPosition, "4:002:240") << "the symbol at tick 720 of bar 4";
    EXPECT_EQ(seen.hoverValue, "60");
    // The counter works like that of `ShowCursor`: the pointer is hidden below 0, and the 0
    // checked next shows that each hide was matched by a show.
    EXPECT_LT(seen.hidden, 0) << "the pointer is hidden while the value is dragged";
    EXPECT_EQ(seen.cursorAfter, 0);
    EXPECT_EQ(seen.warps, 3u) << "put back at the press after each of two steps and at the end";
    EXPECT_TRUE(seen.warpsAtPress);
    EXPECT_EQ(seen.eraseTool, ToolState::kErase);
    for (int c : seen.column) EXPECT_EQ(c, 0xFFFFFF) << "the erase mark clears the column";
    for (int c : seen.ticks) EXPECT_EQ(c, 0xFFFFFF) << "its ticks";
    for (int c : seen.past) EXPECT_EQ(c, 0) << "two pixels wide either side";
    EXPECT_EQ(seen.erasedLeft, 0u) << "the erase tool takes the line away";
}

}  // namespace
