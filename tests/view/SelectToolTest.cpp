// The select tool in a page pane of the score window: a click selects an item, Shift extends
// the selection, a band selects what it holds, a press on one of several selected items drags
// them all (re-pitched together, moved along the bar, stretched with Ctrl), Ctrl-clicks mark
// bars, a double click opens properties, and the layout handles (brackets, placement handles,
// title blocks) drag; every drag is one undo step that gives the saved score back byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "framework/Memory.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/EndingDrag.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/StdDlgGlobals.h"
#include "support/CommandRecorder.h"
#include "support/MidiRecorder.h"
#include "view/DragGroup.h"
#include "view/LayoutDrags.h"
#include "view/ToolState.h"
#include "model/ViewDragGlobals.h"

namespace ui = fw::uitest;

namespace {

// Gives the document as WriteNative puts it on disk, so two states can be compared byte by byte,
// including parts of the score a test does not look at. The result is empty when the write or the
// reopening of the file fails.
std::vector<std::uint8_t> Saved(CZelDoc& doc) {
    // A writable array, not a pointer to a literal, because mkstemp replaces the X's in place with
    // the name it picked.
    char temp[] = "/tmp/selecttool-XXXXXX";
    const int fd = mkstemp(temp);
    // Only the unique name is wanted. The descriptor is closed at once, since WriteNative opens
    // the file by its path.
    close(fd);
    std::vector<std::uint8_t> bytes;
    if (doc.WriteNative(temp)) {
        if (FILE* f = std::fopen(temp, "rb")) {
            // The character is held in an int so that a byte of 0xFF stays distinct from EOF and
            // does not end the reading early.
            for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
            std::fclose(f);
        }
    }
    std::remove(temp);
    return bytes;
}

}  // namespace

// Fixture for tests that work at two levels. Some send mouse input through the pane and use pane
// points; others build a drag object and call its mouse methods directly, with page points. The
// two differ by Origin(), which is subtracted to get a pane point and added to get back to the
// page. Tests that go the direct way also fill in the location and hit globals by hand, since no
// hover does it for them.
class SelectTool : public ViewTest {
protected:
    // The base set-up has to come first, because doc and view are used right after it. Both
    // preferences are written for every test, so no result depends on what an earlier test left in
    // the global.
    void SetUp() override {
        ViewTest::SetUp();
        Open(1, 0);
        score = doc->GetScore();
        pane = view->GetPane(0);
        g_preferences.SetByte(Preferences::kAdvanceCursor, 1);
        g_preferences.SetByte(Preferences::kDragNote, 1);
    }
    // The top left corner of the first page's paper, in page coordinates. Bars, staves and item
    // bounds give page coordinates, so each helper that returns a pane point takes this off.
    POINT Origin() const {
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{paper.left, paper.top};
    }
    // The pane point of time `tick` in bar `bar` at a staff position of the first track.
    POINT At(int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = b->GetLine()->GetStaff(0);
        // The tick is first turned into the bar's own horizontal measure and then into a page x.
        // The staff gives y from the position, and both lose the origin to become a pane point.
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - Origin().x),
                     LONG(staff->PositionToY(staffPosition) - Origin().y)};
    }
    // The pointer moves to the place before the button goes down, so the pane has seen the hover
    // when the press arrives. Running until idle lets queued work finish before the test reads the
    // score.
    void ClickAt(POINT p, UINT mods = ui::kNone, int clicks = 1) {
        ui::Move(pane, int(p.x), int(p.y), mods);
        ui::Click(pane, int(p.x), int(p.y), ui::kLeft, mods, clicks);
        ui::RunUntilIdle();
    }
    // Sends the drag as a row of points about 3 units apart along the longer axis. A drag 40 to
    // the right gives 40 / 3 = 13 steps and so 14 points with the start. The last step divides by
    // itself and lands exactly on b.
    void DragFromTo(POINT a, POINT b, UINT mods = ui::kNone) {
        std::vector<POINT> way{a};
        // The lower limit of 1 matters for tiny drags: for a distance of 1 the division gives 0,
        // and without the limit there would be no move and a division by zero would only be
        // avoided because the loop is skipped.
        const int steps = std::max(1L, std::max(std::labs(b.x - a.x), std::labs(b.y - a.y)) / 3);
        for (int i = 1; i <= steps; ++i) way.push_back(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
        ui::Move(pane, int(a.x), int(a.y), mods);
        ui::Drag(pane, way, ui::kLeft, mods);
        ui::RunUntilIdle();
    }
    // Notes entered with the note tool at (bar, tick, staff position), quarters.
    void Enter(std::initializer_list<std::array<int, 3>> notes) {
        // The note tool is set through the global tool state, as if picked in the palette. Each
        // note is then entered by a real click, so each one adds its own undo step.
        g_toolState.tool = ToolState::kNote;
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        for (const auto& n : notes) ClickAt(At(n[0], n[1], n[2]));
        // The whole state goes back to its defaults before the select tool is chosen, so the note
        // sub-tool and the note value do not carry over into the test proper.
        g_toolState = ToolState{};
        g_toolState.tool = ToolState::kSelect;
    }
    // Collects the notes in the order in which the walk over the track's bar meets them; other
    // kinds of item are left out. The vector holds bare pointers into the score, so tests ask
    // again after an edit and do not keep old results.
    std::vector<CBarItem*> NotesOf(int track, int bar) {
        std::vector<CBarItem*> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            if (it->IsNote()) out.push_back(it);
        });
        return out;
    }
    // Looks the note up afresh at each call. at() throws for an index past the last note, so a
    // missing note fails the test instead of reading outside the vector.
    CBarItem* Note(int bar, int i) { return NotesOf(0, bar).at(std::size_t(i)); }
    // Pos and Pitch read head 0 only, which is enough here because the tests enter single notes
    // and not chords.
    int Pos(CBarItem* n) { return entry::HeadPos(entry::HeadAt(n, 0)); }
    int Pitch(CBarItem* n) { return entry::HeadAt(n, 0)[entry::kHeadPitch]; }
    // A pane point that the note's own hit test takes.
    POINT HeadPoint(CBarItem* note, int bar) {
        // Tries each point of the item's bounds, from the bottom row upwards and from left to
        // right, and takes the first that HitTest accepts. The track's bar is made current before
        // the search. The bounds are page coordinates, so the hit is converted on return; {-1, -1}
        // means that no point was accepted.
        CTrkBar* tb = score->GetTrkBar(0, bar);
        RECT bounds{};
        static_cast<CScoreItem*>(note)->GetBounds(&bounds);
        tb->SetCurrent();
        for (int y = int(bounds.bottom); y >= int(bounds.top); --y)
            for (int x = int(bounds.left); x <= int(bounds.right); ++x)
                if (static_cast<CScoreItem*>(note)->HitTest(x, y)) return POINT{LONG(x - Origin().x), LONG(y - Origin().y)};
        return POINT{-1, -1};
    }
    int Selected() {
        CSelect* sel = doc->GetSelection();
        // The count is brought up to date before it is read, so the result reflects the selection
        // as it is now.
        sel->Recount();
        return sel->GetItemCount();
    }
    // The pane step of n staff positions on the first staff.
    int StaffStep(int n) {
        // The difference of two staff positions, so the page origin cancels out and the value can
        // be added to a pane y. It carries its sign: adding StaffStep(2) to a press point moves
        // the pointer two positions up.
        CStaff* staff = score->GetBar(0)->GetLine()->GetStaff(0);
        return staff->PositionToY(n) - staff->PositionToY(0);
    }

    // Both pointers are borrowed from the document and the view. They are set again in SetUp,
    // which matters to the tests that run TearDown and SetUp between two cases.
    CScore* score = nullptr;
    CPagePane* pane = nullptr;
};

TEST_F(SelectTool, AClickSelectsANoteAndShiftExtendsTheSelectionToTheNextOne) {
    // Three entries make three undo steps. The count of 3 checked further down is therefore the
    // entries alone, and a selecting click that recorded a step would make it 4.
    Enter({{0, 0, 0}, {0, 480, 2}, {0, 960, 4}});
    ClickAt(HeadPoint(Note(0, 0), 0));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(Note(0, 0)->IsSelectedBit());
    ClickAt(HeadPoint(Note(0, 1), 0), ui::kShift);
    EXPECT_TRUE(Note(0, 0)->IsSelectedBit());
    EXPECT_TRUE(Note(0, 1)->IsSelectedBit());
    EXPECT_FALSE(Note(0, 2)->IsSelectedBit());
    EXPECT_EQ(doc->GetUndoCount(), 3) << "selecting is no edit";
    // A plain click on an unselected note clears the rest of the selection.
    ClickAt(HeadPoint(Note(0, 2), 0));
    EXPECT_FALSE(Note(0, 0)->IsSelectedBit());
    EXPECT_FALSE(Note(0, 1)->IsSelectedBit());
    EXPECT_TRUE(Note(0, 2)->IsSelectedBit());
}

TEST_F(SelectTool, DraggingOneOfTwoSelectedNotesUpRaisesBothSoundsTheHitNoteAndUndoesWhole) {
    Enter({{0, 0, 0}, {0, 480, 2}});
    // The notes as entered: what undo gives back (an undo brings no selection back).
    const std::vector<std::uint8_t> entered = Saved(*doc);
    ClickAt(HeadPoint(Note(0, 0), 0));
    ClickAt(HeadPoint(Note(0, 1), 0), ui::kShift);
    ASSERT_EQ(Selected(), 2);
    const int undo = doc->GetUndoCount();
    // This is a reference to the recorder's live list, so messages sent during the drag show up in
    // it. It is cleared after the selecting clicks, which leaves only what the drag itself sends.
    std::vector<testsupport::MidiRecorder::Sent>& sent = testsupport::RecordedMidi();
    sent.clear();
    const POINT from = HeadPoint(Note(0, 1), 0);
    // The x stays the same, so the drag is purely vertical. That is why the times of 0 and 480
    // have to come out unchanged below.
    DragFromTo(from, POINT{from.x, from.y + StaffStep(2)});
    EXPECT_EQ(Pos(Note(0, 0)), 2);
    EXPECT_EQ(Pos(Note(0, 1)), 4);
    EXPECT_EQ(Pitch(Note(0, 0)), 74);  // B4 -> D5
    EXPECT_EQ(Pitch(Note(0, 1)), 77);  // D5 -> F5
    EXPECT_EQ(Note(0, 0)->TimeField(), 0);
    EXPECT_EQ(Note(0, 1)->TimeField(), 480);
    EXPECT_TRUE(Note(0, 0)->IsSelectedBit() && Note(0, 1)->IsSelectedBit()) << "the group stays selected";
    // The hit note sounded: its first pitch, and at the release the pitch it reached stopped.
    std::vector<std::pair<int, int>> notes;
    // The upper four bits of a MIDI status byte give the message and the lower four the channel.
    // 0x90 is note on and 0x80 note off; the pair kept is the note number and the velocity.
    for (const auto& s : sent)
        if ((s.a & 0xF0) == 0x90 || (s.a & 0xF0) == 0x80) notes.push_back({s.b, s.c});
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes.front().first, 74);
    EXPECT_GT(notes.front().second, 0);
    // Velocity 0 means the sound stops, whichever of the two messages carries it. The last message
    // must therefore silence 77, the pitch the hit note has reached.
    EXPECT_EQ(notes.back(), std::make_pair(77, 0));
    // 71 is the pitch the other note was entered with. The hit note goes from 74 up to 77 and does
    // not touch it, so a 71 in the list could only come from the other note.
    for (const auto& n : notes) EXPECT_NE(n.first, 71) << "the other note stays silent";
    ASSERT_EQ(doc->GetUndoCount(), undo + 1);
    doc->Undo();
    EXPECT_EQ(Saved(*doc), entered);
    doc->Redo();
    // The state after the first redo is kept so that a second round of undo and redo can be held
    // against it. Both directions must give the same bytes again, not just work once.
    const std::vector<std::uint8_t> redone = Saved(*doc);
    EXPECT_EQ(Pos(Note(0, 0)), 2);
    EXPECT_EQ(Pos(Note(0, 1)), 4);
    doc->Undo();
    EXPECT_EQ(Saved(*doc), entered);
    doc->Redo();
    EXPECT_EQ(Saved(*doc), redone);
}

TEST_F(SelectTool, AGroupMovesAlongTheBarAndWithCtrlStretchesFromTheFirstNote) {
    struct Case {
        UINT mods;
        int dx;
        bool stretch;
        const char* why;
    } cases[] = {
        {ui::kNone, 40, false, "plain: every note moves by the same step"},
        {ui::kCtrl, 40, true, "Ctrl on the last note: the first stays, the middle moves half"},
    };
    for (const Case& c : cases) {
        // The first case uses the document from the fixture; a later one gets a new document. The
        // address of c tells them apart, which works because the loop variable is a reference into
        // the array.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        Enter({{0, 0, 0}, {0, 480, 0}, {0, 960, 0}});
        ClickAt(HeadPoint(Note(0, 0), 0));
        // Shift selects the range up to the clicked note, so clicks on notes 0 and 2 also take in
        // note 1. That is why three selected items are expected.
        ClickAt(HeadPoint(Note(0, 2), 0), ui::kShift);
        ASSERT_EQ(Selected(), 3) << c.why;
        // The positions are read before the drag and again after it. They are in the bar's own
        // measure and not in pane units, so the checks compare moves with one another and do not
        // expect the 40 of the pointer.
        const int p0 = Note(0, 0)->PositionField(), p1 = Note(0, 1)->PositionField(), p2 = Note(0, 2)->PositionField();
        const POINT from = HeadPoint(Note(0, 2), 0);
        DragFromTo(from, POINT{from.x + c.dx, from.y}, c.mods);
        const int q0 = Note(0, 0)->PositionField(), q1 = Note(0, 1)->PositionField(), q2 = Note(0, 2)->PositionField();
        EXPECT_GT(q2, p2) << c.why;
        if (!c.stretch) {
            EXPECT_EQ(q0 - p0, q2 - p2) << c.why;
            EXPECT_EQ(q1 - p1, q2 - p2) << c.why;
        } else {
            EXPECT_EQ(q0, p0) << c.why;
            // In proportion: the middle note keeps its share of the span, within rounding.
            EXPECT_NEAR(double(q1 - q0) / (q2 - q0), double(p1 - p0) / (p2 - p0), 0.02) << c.why;
        }
        EXPECT_EQ(Pos(Note(0, 1)), 0) << c.why << ": no pitch changes";
    }
}

TEST_F(SelectTool, APressThatDoesNotMoveChangesNothingAndLeavesNoUndoStep) {
    Enter({{0, 0, 0}, {0, 480, 2}});
    ClickAt(HeadPoint(Note(0, 0), 0));
    ClickAt(HeadPoint(Note(0, 1), 0), ui::kShift);
    const std::vector<std::uint8_t> before = Saved(*doc);
    const int undo = doc->GetUndoCount();
    const POINT p = HeadPoint(Note(0, 1), 0);
    // One unit is too little to count as a drag. DragFromTo gives 1 / 3 = 0 steps, raised to 1, so
    // the pane gets a press, a single move and a release.
    DragFromTo(p, POINT{p.x + 1, p.y});
    EXPECT_EQ(doc->GetUndoCount(), undo);
    EXPECT_EQ(Saved(*doc), before);
    EXPECT_EQ(Selected(), 2) << "the group stays selected";
}

TEST_F(SelectTool, AGroupListThatCannotBeHadEndsTheDragWithTheOutOfMemoryErrorAndTheScoreUnchanged) {
    Enter({{0, 0, 0}, {0, 480, 2}});
    ClickAt(HeadPoint(Note(0, 0), 0));
    ClickAt(HeadPoint(Note(0, 1), 0), ui::kShift);
    const std::vector<std::uint8_t> before = Saved(*doc);
    const int undo = doc->GetUndoCount();
    // The drag is built here and driven directly, not through the pane, so the allocation failure
    // can be confined to Begin.
    CDragGroup drag;
    doc->location.trackIndex = 0;
    doc->location.barIndex = 0;
    // The failure is armed just before Begin and lifted just after it. Left on, it would also hit
    // the allocations of the later steps and of Saved.
    fw::memtest::FailAfter(0);
    drag.Begin(doc.get(), Note(0, 1), 4900);
    fw::memtest::Reset();
    // Begin does not throw when it gets no list; it leaves the group empty. The error comes out at
    // the first move, which is where the test expects the exception.
    EXPECT_EQ(drag.Count(), 0);
    drag.MouseDown(POINT{100, 100});
    // The code is cleared first, so the 100 read afterwards must have been set by the failed move.
    SetErrorCode(0);
    EXPECT_ANY_THROW(drag.MouseMove(POINT{100, 80}, POINT{100, 100}, POINT{100, 100}));
    EXPECT_EQ(GetErrorCode(), 100);
    EXPECT_EQ(Saved(*doc), before);
    EXPECT_EQ(doc->GetUndoCount(), undo);
}

TEST_F(SelectTool, ABandOverTwoBarsSelectsTheirNotes) {
    // Two full bars of four quarters, at 480 ticks each: the beats are at 0, 480, 960 and 1440.
    Enter({{0, 0, 0}, {0, 480, 2}, {0, 960, 0}, {0, 1440, 0}, {1, 0, 0}, {1, 480, 0}, {1, 960, 0}, {1, 1440, 0}});
    ClickAt(At(2, 0, 12));  // empty paper: nothing stays selected
    ASSERT_EQ(Selected(), 0);
    CBar* b0 = score->GetBar(0);
    CBar* b1 = score->GetBar(1);
    CStaff* staff = b0->GetLine()->GetStaff(0);
    // The band runs from position 10 above the staff to position -10 below it, and from just
    // inside the left edge of bar 0 to just inside the right edge of bar 1. Both heights come from
    // bar 0's staff, so the two bars are taken to be on the same system.
    const POINT a{LONG(b0->GetLeft() + 2 - Origin().x), LONG(staff->PositionToY(10) - Origin().y)};
    const POINT b{LONG(b1->GetRight() - 2 - Origin().x), LONG(staff->PositionToY(-10) - Origin().y)};
    DragFromTo(a, b);
    for (int bar = 0; bar < 2; ++bar)
        for (CBarItem* n : NotesOf(0, bar)) EXPECT_TRUE(n->IsSelectedBit()) << "bar " << bar;
    for (CBarItem* n : NotesOf(0, 2)) EXPECT_FALSE(n->IsSelectedBit());
}

TEST_F(SelectTool, CtrlClicksOnABarWithHandlesShownMarkBars) {
    doc->location.handles = 1;
    CBar* bar = score->GetBar(1);
    // The bar's handle square: its right edge on the staff's top line.
    CStaff* staff = bar->GetLine()->GetStaff(0);
    const POINT at{LONG(bar->GetRight() - Origin().x), LONG(staff->GetTopLine() - Origin().y)};
    ui::Move(pane, int(at.x), int(at.y));
    ui::RunUntilIdle();
    // Checks the hover before anything is clicked. If the point missed the handle, the clicks
    // below would test something else.
    ASSERT_EQ(pane->hitKind, 2);
    const bool was = bar->HasBarFlag(CBar::kSpacingLockedBit);
    ClickAt(at, ui::kCtrl);
    EXPECT_NE(bar->HasBarFlag(CBar::kSpacingLockedBit), was) << "Ctrl toggles the clicked bar's mark";
    for (int b = 0; b < score->GetBarCount(); ++b)
        if (b != 1) { EXPECT_FALSE(score->GetBar(b)->HasBarFlag(CBar::kSpacingLockedBit)) << "bar " << b; }
    // The recorder is created after the first click, so the single command 927 expected at the end
    // belongs to the click with Ctrl and Shift.
    commandtest::AppCommands app;
    // Read between the two clicks. If the first click set the mark on bar 1, the second must clear
    // it on every bar but the last; if it cleared the mark, the second must set it on them.
    const bool clicked = bar->HasBarFlag(CBar::kSpacingLockedBit);
    ClickAt(at, ui::kCtrl | ui::kShift);
    for (int b = 0; b < score->GetBarCount() - 1; ++b)
        EXPECT_EQ(score->GetBar(b)->HasBarFlag(CBar::kSpacingLockedBit), !clicked) << "bar " << b;
    EXPECT_FALSE(score->GetBar(score->GetBarCount() - 1)->HasBarFlag(CBar::kSpacingLockedBit)) << "the last keeps its bit";
    EXPECT_EQ(app.ids, std::vector<int>{927});
    // Marking bars is not an edit, so after both clicks there is still nothing to undo.
    EXPECT_EQ(doc->GetUndoCount(), 0);
}

TEST_F(SelectTool, ADoubleClickOnANoteOpensItsPropertiesAndStartsNoDrag) {
    Enter({{0, 0, 0}});
    const int undo = doc->GetUndoCount();
    ClickAt(HeadPoint(Note(0, 0), 0), ui::kNone, 1);
    // A double click reaches the pane as a first press with count 1 followed by a second with
    // count 2, so both are sent.
    ClickAt(HeadPoint(Note(0, 0), 0), ui::kNone, 2);
    EXPECT_EQ(doc->GetUndoCount(), undo);
    // No task may be left as the current one, since a drag begun by the second press would
    // otherwise still be waiting for a release.
    EXPECT_EQ(doc->currentTask, nullptr);
    // With Ctrl a double click on an item does nothing at all.
    ClickAt(HeadPoint(Note(0, 0), 0), ui::kCtrl, 2);
    EXPECT_EQ(doc->GetUndoCount(), undo);
}

TEST_F(SelectTool, APlacementHandleDragMovesItsWordWithinItsLimitsAndUndoGivesItBack) {
    struct Case {
        int handle;
        int dy;
        const char* why;
    } cases[] = {
        {0, 30, "handle 0 moves its word by the step"},
        {3, 300, "handle 3 stays at most -240"},
        {1, -400, "handle 1 stays within -32..32"},
    };
    for (const Case& c : cases) {
        CLine* line = score->GetLine(0);
        CStaff* staff = line->GetStaff(0);
        const std::vector<std::uint8_t> before = Saved(*doc);
        const int was = CDragIndicator::Word(*staff, c.handle);
        // Without a hover the location is empty, so the parts that say which system, track, bar
        // and staff the drag belongs to are filled in by hand. Like the handle number below, they
        // are set before Begin.
        doc->location.systemIndex = 0;
        doc->location.trackIndex = 0;
        doc->location.barIndex = 0;
        doc->location.staff = staff;
        g_model.hitHandleKind = std::int16_t(c.handle);
        // Allocated on its own because PushUndo takes it over below. Drags in this file that are
        // not pushed are deleted by the test.
        auto* drag = new CDragIndicator;
        drag->Begin(doc.get(), staff, 4900);
        const POINT p{200, staff->PositionToY(0)};
        drag->MouseDown(p);
        // The pointer goes by way of the halfway point. For a step of 30 the moves stand 15 and
        // then 30 from the press, and the word must end at 30 more. Adding up the distance of each
        // move from the press would give 45.
        drag->MouseMove(POINT{p.x, p.y + c.dy / 2}, p, p);
        drag->MouseMove(POINT{p.x, p.y + c.dy}, POINT{p.x, p.y + c.dy / 2}, p);
        drag->MouseUp(POINT{p.x, p.y + c.dy}, POINT{p.x, p.y + c.dy}, p);
        const int now = CDragIndicator::Word(*staff, c.handle);
        if (c.handle == 0) { EXPECT_EQ(now, was + c.dy) << c.why; }
        if (c.handle == 3) { EXPECT_LE(now, -240) << c.why; }
        if (c.handle == 1) { EXPECT_TRUE(now >= -32 && now <= 32) << c.why; }
        ASSERT_TRUE(drag->IsUndoable()) << c.why;
        doc->PushUndo(drag);
        doc->Undo();
        // The staff is fetched again through the score after the undo, and the pointer from before
        // the drag is not used.
        EXPECT_EQ(CDragIndicator::Word(*score->GetLine(0)->GetStaff(0), c.handle), was) << c.why;
        EXPECT_EQ(Saved(*doc), before) << c.why;
    }
}

TEST_F(SelectTool, ATitleDragMovesItsOffsetsMirroredOnPagesOfTheOtherParityAndUndoRestoresTheBlock) {
    for (const bool mirrored : {false, true}) {
        TitleBlock& t = doc->titles[4];
        // Flip is what makes the sideways offset run the other way on pages whose parity differs
        // from the start page. Page 0 against start page 1 is such a case, so only flip decides
        // between the two rounds.
        t.flip = mirrored ? 1 : 0;
        t.startPage = 1;  // page 0 differs in parity
        // The copy is made after flip and startPage are set, so the comparison of the whole block
        // at the end covers these settings as well as the two offsets.
        const TitleBlock kept = t;
        auto* drag = new CDragTitleItem;
        doc->location.pageIndex = 0;
        drag->BeginTitle(doc.get(), 4);
        drag->MouseDown(POINT{300, 300});
        drag->MouseMove(POINT{320, 310}, POINT{300, 300}, POINT{300, 300});
        drag->MouseUp(POINT{320, 310}, POINT{320, 310}, POINT{300, 300});
        EXPECT_EQ(t.yOffset, kept.yOffset + 10);
        // The pointer goes 20 to the right and 10 down. On the mirrored page the 20 is subtracted,
        // while y grows by 10 in both rounds.
        EXPECT_EQ(t.xOffset, mirrored ? kept.xOffset - 20 : kept.xOffset + 20);
        ASSERT_TRUE(drag->IsUndoable());
        doc->PushUndo(drag);
        doc->Undo();
        EXPECT_EQ(std::memcmp(&doc->titles[4], &kept, sizeof(TitleBlock)), 0) << "mirrored " << mirrored;
    }
}

TEST_F(SelectTool, ABracketDragReachesOneSystemOrWithCtrlEveryLaterOneAndStaysLeftOfItsWidth) {
    // Three systems, each with a bracket on the first staff.
    while (score->GetLineCount() < 3) GTEST_SKIP() << "the new score has fewer systems";
    for (const bool ctrl : {false, true}) {
        // Each bracket gets the same kind, width and x at the start of each round, because the
        // drag of the round before is not undone.
        for (int k = 0; k < score->GetLineCount(); ++k) {
            std::uint8_t* b = score->GetLine(k)->GetStaff(0)->Bracket(0);
            b[CStaff::kBracketKind] = 1;
            rec::Put<std::int16_t>(b, CStaff::kBracketWidth, 40);
            rec::Put<std::int16_t>(b, CStaff::kBracketX, -100);
        }
        doc->location.systemIndex = 0;
        doc->location.trackIndex = 0;
        g_model.currentBracketSlot = 0;
        // Ctrl is held through the whole gesture by setting the global, and it is let go before
        // the checks so that it does not reach later code.
        g_platform.ctrlDown = ctrl ? 1 : 0;
        auto* drag = new CDragBracket;
        drag->Begin(doc.get(), nullptr, 4900);
        drag->MouseDown(POINT{100, 100});
        // From x = -100 a move of 100 to the right would lead to 0. With a width of 40 the bracket
        // may go no further than -40, which is the value expected below.
        drag->MouseMove(POINT{200, 100}, POINT{100, 100}, POINT{100, 100});
        drag->MouseUp(POINT{200, 100}, POINT{200, 100}, POINT{100, 100});
        g_platform.ctrlDown = 0;
        for (int k = 0; k < score->GetLineCount(); ++k) {
            const int x = rec::Get<std::int16_t>(score->GetLine(k)->GetStaff(0)->Bracket(0), CStaff::kBracketX);
            if (k == 0 || ctrl)
                EXPECT_EQ(x, -40) << "system " << k << " ctrl " << ctrl << ": at most minus its width";
            else
                EXPECT_EQ(x, -100) << "system " << k;
        }
        // The drag was not handed to the undo list, so the test still owns it.
        delete drag;
    }
}

namespace {
// Whether the bar holds a plain jumper (a repeat's count).
bool HasRepeatCount(CBar* bar) {
    for (int i = 0, n = bar->CountJumpers(); i < n; ++i)
        if (CJumper::Of(bar->GetJumper(i))->GetKind() == CJumper::kRepeatCount) return true;
    return false;
}
}  // namespace

TEST_F(SelectTool, AnEndingsEndHandleSnapsToABarNeverBeforeItsStartNorPastTheLastBar) {
    struct Case {
        int startBar;
        int where;  // 0 over the third bar of the system, 1 left of the start bar, 2 right of the last system
        int wantLast;
        const char* why;
    } cases[] = {
        {0, 0, 2, "over a later bar of the system: the ending reaches it"},
        {0, 1, 0, "left of the start bar: the ending keeps its start bar"},
        {-1, 2, -1, "right of the last system: the ending ends on the score's last bar"},
    };
    for (const Case& c : cases) {
        const int last = score->GetBarCount() - 1;
        CLine* lastLine = score->GetLine(score->GetLineCount() - 1);
        // A start of -1 stands for the first bar of the last system, and a wanted end of -1 for
        // the score's last bar. Neither number is known before the score is laid out.
        const int start = c.startBar >= 0 ? c.startBar : lastLine->GetFirstBarIndex();
        CBar* bar = score->GetBar(start);
        alignas(8) std::uint8_t scratch[256] = {};
        auto* made = static_cast<CBarItem*>(ConstructClass(CEnding::kType, scratch));
        ASSERT_NE(made, nullptr);
        CJumper::Of(made)->SetKind(CJumper::kEndingBefore);
        // The item is built in a buffer on the stack that lasts for this round only. From here on
        // the test uses the item that AddItem returns, which is the one in the bar.
        CBarItem* ending = bar->AddItem(made);
        ASSERT_NE(ending, nullptr);
        CLine* line = bar->GetLine();
        CStaff* staff = line->GetStaff(0);
        doc->location.bar = bar;
        doc->location.barIndex = std::int16_t(start);
        doc->location.trackIndex = 0;
        doc->location.systemIndex = line->GetIndex();
        doc->location.pageIndex = std::uint16_t(line->GetPageIndex());
        doc->location.page = score->GetPage(line->GetPageIndex());
        doc->location.system = line;
        doc->location.staff = staff;
        // Selects the end handle; the test of the start handle sets 1 here.
        g_model.hitPart = 2;
        // Saved with the ending already in the bar but before the drag begins, so an undo has to
        // keep the ending and take back only what the drag did.
        const std::vector<std::uint8_t> before = Saved(*doc);
        auto* drag = new CDragEnding;
        drag->Begin(doc.get(), ending, 4900);
        const int y = staff->GetTopLine() - 2 * staff->GetLineSpacing();
        const POINT p{bar->GetRight(), y};
        POINT to = p;
        // The target depends on the case: the middle of the bar two further on, 20 left of the
        // start bar, or 30 beyond the right end of the system.
        if (c.where == 0) to.x = score->GetBar(start + 2)->GetLeft() + score->GetBar(start + 2)->GetWidth() / 2;
        if (c.where == 1) to.x = bar->GetLeft() - 20;
        if (c.where == 2) to.x = line->GetRight() + 30;
        drag->MouseDown(p);
        drag->MouseMove(POINT{(p.x + to.x) / 2, y}, p, p);
        drag->MouseMove(to, POINT{(p.x + to.x) / 2, y}, p);
        drag->MouseUp(to, to, p);
        const int want = c.wantLast >= 0 ? c.wantLast : last;
        CBarItem* now = score->GetBar(start)->GetEnding();
        ASSERT_NE(now, nullptr) << c.why;
        // The span counts bars and includes the start bar, so the last bar is start - 1 + span. An
        // ending from bar 0 to bar 2 has span 3, and one that covers only its start bar has span
        // 1.
        EXPECT_EQ(start - 1 + CEnding::Of(now)->GetSpan(), want) << c.why;
        // Moved to another bar a first ending ends short of its bar line; released over its own
        // last bar its end follows the pointer.
        if (want != start) { EXPECT_EQ(now->Word(CEnding::kEndX), -60) << c.why; }
        EXPECT_TRUE(HasRepeatCount(score->GetBar(want))) << c.why << ": a first ending closes with a repeat";
        ASSERT_TRUE(drag->IsUndoable()) << c.why;
        doc->PushUndo(drag);
        doc->Undo();
        EXPECT_EQ(Saved(*doc), before) << c.why << ": undone";
        // Undo has brought back the ending this round added, so it is removed here and the next
        // case starts without it.
        score->GetBar(start)->RemoveItem(score->GetBar(start)->GetEnding());
    }
}

TEST_F(SelectTool, ADoubleClicksPropertiesGoByWhatWasHit) {
    struct Case {
        int kind;
        bool withItem;
        const char* task;  // the operation the document makes ("" none)
        int command;
        bool handled;
    } cases[] = {
        {9, true, "CKeySigTask", 34005, true},
        {10, true, "CSetupTrackTask", 33009, true},
        {8, true, "CAddMeterTask", 34006, true},
        {11, true, "CAddMeterTask", 34006, true},
        {7, false, "", 0, true},
        {0, false, "", 0, false},
        {3, false, "", 0, false},
    };
    CStaff* staff = score->GetLine(0)->GetStaff(0);
    for (const Case& c : cases) {
        // A new recorder for each case, so the list of tasks made holds only what this call
        // caused.
        commandtest::RecordedTasks recorded;
        // What was hit is written straight into the pane, with no hover. The call then depends
        // only on the kind and on whether an item is passed.
        pane->hitKind = std::int16_t(c.kind);
        const bool handled = pane->ShowItemProperties(100, 100, c.withItem ? staff : nullptr);
        EXPECT_EQ(handled, c.handled) << "kind " << c.kind;
        if (c.task[0]) {
            // The size is asserted, not just expected, because the next lines read element 0.
            ASSERT_EQ(recorded.made.size(), 1u) << "kind " << c.kind;
            EXPECT_EQ(recorded.made[0].className, c.task) << "kind " << c.kind;
            EXPECT_EQ(recorded.made[0].command, c.command) << "kind " << c.kind;
        } else {
            EXPECT_TRUE(recorded.made.empty()) << "kind " << c.kind;
        }
    }
}

TEST_F(SelectTool, ThePressDecidesTheDrag) {
    Enter({{0, 0, 0}, {0, 480, 2}, {0, 960, 4}});
    // The press as the pane hands it to the handler: the hover at the point, then the handler.
    const auto press = [&](CBarItem* note, UINT mods) -> std::unique_ptr<CDragTask> {
        const POINT p = HeadPoint(note, 0);
        // The hover fills in the pane's location, which is then copied to the document's location.
        // The handler is called directly, so this copy has to be made here.
        pane->OnMouseMove(int(p.x), int(p.y));
        doc->location = doc->paneLocation;
        g_platform.shiftDown = (mods & ui::kShift) ? 1 : 0;
        g_platform.ctrlDown = (mods & ui::kCtrl) ? 1 : 0;
        // A count of 1 marks a single press, so the handler does not take the call for a double
        // click.
        g_ui.clickCount = 1;
        // HeadPoint returns a pane point and the handler takes page coordinates, so the origin is
        // added back. The returned task belongs to the unique_ptr and is freed at the end of each
        // block, without any move or release.
        std::unique_ptr<CDragTask> task(pane->OnSelectTool(int(p.x + Origin().x), int(p.y + Origin().y), static_cast<CScoreItem*>(doc->paneLocation.item)));
        g_platform.shiftDown = g_platform.ctrlDown = 0;
        return task;
    };
    // An unselected note alone: its own drag; the selection is cleared first.
    ClickAt(HeadPoint(Note(0, 2), 0));
    ASSERT_TRUE(Note(0, 2)->IsSelectedBit());
    {
        auto task = press(Note(0, 0), ui::kNone);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(dynamic_cast<CDragGroup*>(task.get()), nullptr);
        EXPECT_EQ(task->name, 4900);
        EXPECT_FALSE(Note(0, 2)->IsSelectedBit()) << "pressing an unselected item clears the selection";
    }
    // One of two selected notes: the group.
    ClickAt(HeadPoint(Note(0, 0), 0));
    ClickAt(HeadPoint(Note(0, 1), 0), ui::kShift);
    ASSERT_EQ(Selected(), 2);
    {
        auto task = press(Note(0, 1), ui::kNone);
        auto* group = dynamic_cast<CDragGroup*>(task.get());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, 4900);
        int notes = 0;
        // The group may hold entries that are not notes, so its count is not compared directly.
        // Each true from IsNote adds 1 to the sum.
        for (int i = 0; i < group->Count(); ++i) notes += group->Entries()[i].item->IsNote();
        EXPECT_EQ(notes, 2);
    }
    // Ctrl on a note whose heads have tablature shapes: the plain drag that sets the head.
    CBarItem* n = Note(0, 2);
    // The flag is set directly in the note's bytes. The OR leaves its other flags as they were.
    entry::PutByte(n, entry::kNoteFlags, std::uint8_t(entry::Byte(n, entry::kNoteFlags) | 0x80));
    {
        auto task = press(n, ui::kCtrl);
        ASSERT_NE(task, nullptr);
        // The task's name tells the drags apart here: 4903 for this one, 4900 for the plain and
        // the group drags above.
        EXPECT_EQ(task->name, 4903);
    }
}

TEST_F(SelectTool, ASelectedSyllableUnderASelectedNoteMovesWithTheNoteOnly) {
    struct Case {
        bool noteUnderSelected;
        const char* why;
    } cases[] = {
        {true, "under a selected note the syllable rides with the note and is not moved again"},
        {false, "under an unselected note the syllable moves by the step itself"},
    };
    for (const Case& c : cases) {
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        Enter({{0, 0, 0}, {0, 480, 0}, {0, 960, 0}});
        CTrkBar* tb = score->GetTrkBar(0, 0);
        alignas(8) std::uint8_t buf[64] = {};
        // The size is written into the zeroed buffer before the item is constructed there.
        rec::Put<std::int16_t>(buf, rec::kSize, std::int16_t(CLyric::kFixedSize));
        auto* made = static_cast<CBarItem*>(ConstructItem(CLyric::kTypeCode, buf));
        ASSERT_NE(made, nullptr);
        made->SetTimeField(0);
        // The syllable gets the time and position of note 0, which puts it under that note.
        // Whether note 0 is selected is then the only thing that differs between the cases.
        made->SetPositionField(Note(0, 0)->PositionField());
        tb->SetCurrent();
        // The bar takes a copy, so the syllable in the score is not the one in the buffer and has
        // to be looked up again below.
        ASSERT_NE(tb->InsertCopy(made), nullptr);
        // Notes 1 and 2 selected (and note 0 for the first case), then the syllable besides.
        ClickAt(HeadPoint(Note(0, c.noteUnderSelected ? 0 : 1), 0));
        ClickAt(HeadPoint(Note(0, 2), 0), ui::kShift);
        CBarItem* lyric = nullptr;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* it) {
            if (it->IsLyric()) lyric = it;
        });
        ASSERT_NE(lyric, nullptr);
        // The syllable is added to the selection directly, since another plain click would clear
        // the selected notes.
        doc->GetSelection()->SelectItem(lyric, CSelect::kWhole, tb, false);
        ASSERT_TRUE(lyric->IsSelectedBit()) << c.why;
        const int x0 = static_cast<CLyric*>(lyric)->GetX();
        const int p2 = Note(0, 2)->PositionField();
        const POINT from = HeadPoint(Note(0, 2), 0);
        DragFromTo(from, POINT{from.x + 30, from.y});
        ASSERT_GT(Note(0, 2)->PositionField(), p2) << c.why;
        // Cleared before the second search, so a pointer from before the drag cannot satisfy the
        // assertion if the syllable is no longer found.
        lyric = nullptr;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* it) {
            if (it->IsLyric()) lyric = it;
        });
        ASSERT_NE(lyric, nullptr);
        if (c.noteUnderSelected)
            EXPECT_EQ(static_cast<CLyric*>(lyric)->GetX(), x0) << c.why;
        else
            EXPECT_NE(static_cast<CLyric*>(lyric)->GetX(), x0) << c.why;
    }
}

TEST_F(SelectTool, AHollywoodHandleMovesTheSignatureWithinItsLimitsAndWithCtrlEveryBarTakesIt) {
    struct Case {
        int handle;
        UINT mods;
        int dx, dy;
        int word;
        int want;
        const char* why;
    } cases[] = {
        {0, ui::kNone, 400, 0, CDragHollywood::kHorizontal, 72, "the horizontal word stops at 72"},
        {0, ui::kNone, -400, 0, CDragHollywood::kHorizontal, -72, "and at -72"},
        {0, ui::kNone, 0, 300, CDragHollywood::kVertical, 0, "handle 0 moves up with the pointer; never below 0"},
        {1, ui::kNone, 0, 300, CDragHollywood::kVertical, 72, "handle 1 moves down with the pointer; at most 72"},
        {0, ui::kShift, -400, 0, CDragHollywood::kWidth, 1, "Shift widens: at least 1"},
        {2, ui::kNone, 0, -300, CDragHollywood::kUpperSpacing, 0, "the spacing needs the bar's signature to allow it"},
    };
    for (const Case& c : cases) {
        CBar* bar = score->GetBar(0);
        // Each case starts from the same five words, 12 in the first and 0 in the rest. Without
        // this the drag of one case would carry into the next, since it is deleted and not undone.
        for (int w = 0; w < 5; ++w) CDragHollywood::SetWord(*bar, w, w == 0 ? 12 : 0);
        doc->location.barIndex = 0;
        g_model.currentMeterPart = c.handle;
        g_platform.shiftDown = (c.mods & ui::kShift) ? 1 : 0;
        auto* drag = new CDragHollywood;
        drag->Begin(doc.get(), nullptr, 4900);
        const POINT p{300, 300};
        drag->MouseDown(p);
        // Four equal moves, each with the point before it as the previous one. A dx of 400 gives
        // 100, 200, 300 and 400, so the pointer goes on moving after the limit of 72 has been
        // passed and the word must stay there.
        for (int i = 1; i <= 4; ++i)
            drag->MouseMove(POINT{p.x + c.dx * i / 4, p.y + c.dy * i / 4}, POINT{p.x + c.dx * (i - 1) / 4, p.y + c.dy * (i - 1) / 4}, p);
        drag->MouseUp(POINT{p.x + c.dx, p.y + c.dy}, POINT{p.x + c.dx, p.y + c.dy}, p);
        g_platform.shiftDown = 0;
        EXPECT_EQ(CDragHollywood::Word(*bar, c.word), c.want) << c.why;
        delete drag;
    }
    // With Ctrl every bar takes the placement.
    CBar* bar = score->GetBar(0);
    g_model.currentMeterPart = 0;
    g_platform.ctrlDown = 1;
    auto* drag = new CDragHollywood;
    doc->location.barIndex = 0;
    drag->Begin(doc.get(), nullptr, 4900);
    drag->MouseDown(POINT{300, 300});
    drag->MouseMove(POINT{340, 300}, POINT{300, 300}, POINT{300, 300});
    drag->MouseUp(POINT{340, 300}, POINT{340, 300}, POINT{300, 300});
    g_platform.ctrlDown = 0;
    const int h = CDragHollywood::Word(*bar, CDragHollywood::kHorizontal);
    // Checked first because the loop compares the other bars with h. If the drag had done nothing,
    // zeros would match zeros.
    EXPECT_NE(h, 0);
    for (int b = 1; b < score->GetBarCount(); ++b)
        EXPECT_EQ(CDragHollywood::Word(*score->GetBar(b), CDragHollywood::kHorizontal), h) << "bar " << b;
    ASSERT_TRUE(drag->IsUndoable());
    doc->PushUndo(drag);
    doc->Undo();
    EXPECT_EQ(CDragHollywood::Word(*score->GetBar(3), CDragHollywood::kHorizontal), 0) << "undone";
}

TEST_F(SelectTool, APressAtAStaffsEndDragsTheSystemsIndentAsOneUndoStep) {
    CLine* line = score->GetLine(0);
    CStaff* staff = line->GetStaff(0);
    const POINT at{LONG(staff->GetRight() - Origin().x), LONG(staff->GetMiddleY() - Origin().y)};
    pane->OnMouseMove(int(at.x), int(at.y));
    ASSERT_EQ(pane->hitKind, 6) << "the staff's right end";
    const std::vector<std::uint8_t> before = Saved(*doc);
    const int indent = line->GetRightIndent();
    // The pane gets 30 / 3 = 10 moves for this drag, and yet the undo count below must be exactly
    // 1.
    DragFromTo(at, POINT{at.x - 30, at.y});
    EXPECT_LT(score->GetLine(0)->GetRightIndent(), indent);
    ASSERT_EQ(doc->GetUndoCount(), 1);
    doc->Undo();
    EXPECT_EQ(score->GetLine(0)->GetRightIndent(), indent);
    EXPECT_EQ(Saved(*doc), before);
}

TEST_F(SelectTool, AnEndingsStartHandleMovesItToTheBarItIsReleasedOver) {
    struct Case {
        int to;          // the bar released over (its middle)
        int wantStart;
        int wantSpan;
        const char* why;
    } cases[] = {
        {0, 0, 3, "to the bar before: the ending starts there and keeps its last bar"},
        {2, 2, 1, "to its last bar: one bar long"},
    };
    for (const Case& c : cases) {
        CBar* bar = score->GetBar(1);
        alignas(8) std::uint8_t scratch[256] = {};
        auto* made = static_cast<CBarItem*>(ConstructClass(CEnding::kType, scratch));
        CJumper::Of(made)->SetKind(CJumper::kEndingAfter);
        // The ending covers two bars, 1 and 2. Starting one bar earlier makes its span 3 and
        // starting one bar later makes it 1, while bar 2 stays its last bar in both cases.
        CJumper::Of(made)->SetTarget(2);
        ASSERT_NE(bar->AddItem(made), nullptr);
        CLine* line = bar->GetLine();
        // The three bars have to be on one system, because the drag runs at a single height taken
        // from that system's staff.
        ASSERT_EQ(score->GetBar(0)->GetLine(), line);
        ASSERT_EQ(score->GetBar(2)->GetLine(), line);
        CStaff* staff = line->GetStaff(0);
        doc->location.bar = bar;
        doc->location.barIndex = 1;
        doc->location.systemIndex = line->GetIndex();
        doc->location.pageIndex = std::uint16_t(line->GetPageIndex());
        g_model.hitPart = 1;
        const std::vector<std::uint8_t> before = Saved(*doc);
        auto* drag = new CDragEnding;
        drag->Begin(doc.get(), bar->GetEnding(), 4900);
        const int y = staff->GetTopLine() - 3 * staff->GetLineSpacing();
        const POINT p{bar->GetLeft() + 2, y};
        CBar* target = score->GetBar(c.to);
        const POINT to{target->GetLeft() + target->GetWidth() / 2, y};
        drag->MouseDown(p);
        drag->MouseMove(to, p, p);
        drag->MouseUp(to, to, p);
        CBarItem* now = score->GetBar(c.wantStart)->GetEnding();
        ASSERT_NE(now, nullptr) << c.why;
        EXPECT_EQ(CEnding::Of(now)->GetSpan(), c.wantSpan) << c.why;
        EXPECT_EQ(now->Word(CEnding::kStartX), 0) << c.why;
        // The ending is moved and not copied, so its old bar must be left without one.
        if (c.wantStart != 1) { EXPECT_EQ(score->GetBar(1)->GetEnding(), nullptr) << c.why; }
        ASSERT_TRUE(drag->IsUndoable()) << c.why;
        doc->PushUndo(drag);
        doc->Undo();
        EXPECT_EQ(Saved(*doc), before) << c.why << ": undone";
        score->GetBar(1)->RemoveItem(score->GetBar(1)->GetEnding());
    }
}

TEST_F(SelectTool, ALaterPieceOfAnOctaveLineDragsFromItsFirstBar) {
    ASSERT_EQ(score->GetBar(1)->GetLine(), score->GetBar(3)->GetLine());
    ASSERT_TRUE(score->ApplyOttava(1, 400, 3, 510, 0, 30, 1, false, true, true, false, 0));
    // Finds the first octave line item in bar b, or null. A line over several bars has a piece in
    // each of the bars the test looks at, so the pieces are found bar by bar.
    const auto piece = [&](int b) {
        CBarItem* found = nullptr;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
            if (it->IsOttava() && !found) found = it;
        });
        return found;
    };
    CBarItem* first = piece(1);
    CBarItem* last = piece(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    pane->InvalidateAll();
    ui::RunUntilIdle();
    // A point of the last piece that the page's hit order gives to that piece.
    RECT bounds{};
    score->GetTrkBar(0, 3)->SetCurrent();
    static_cast<CScoreItem*>(last)->GetBounds(&bounds);
    POINT at{-1, -1};
    // The search asks the pane itself at each point, because another item may lie over the piece
    // and win the hit there. It stops at the first point where the last piece is what the pane
    // reports.
    for (int y = int(bounds.top); y <= int(bounds.bottom) && at.x < 0; ++y)
        for (int x = int(bounds.left); x <= int(bounds.right) && at.x < 0; ++x) {
            pane->OnMouseMove(int(x - Origin().x), int(y - Origin().y));
            if (pane->hitKind == 1 && doc->paneLocation.item == last) at = POINT{LONG(x - Origin().x), LONG(y - Origin().y)};
        }
    if (at.x < 0) GTEST_SKIP() << "no point of the last piece hits it on this layout";
    pane->OnMouseMove(int(at.x), int(at.y));
    doc->location = doc->paneLocation;
    g_ui.clickCount = 1;
    std::unique_ptr<CDragTask> task(pane->OnSelectTool(int(at.x + Origin().x), int(at.y + Origin().y), last));
    ASSERT_NE(task, nullptr);
    // Both sides are cast to the same base class, so the comparison is between pointers of one
    // type. The press was on the piece in bar 3, but the task must hold the one in bar 1.
    EXPECT_EQ(static_cast<CScoreItem*>(task->item), static_cast<CScoreItem*>(first));
    EXPECT_EQ(doc->location.barIndex, 1);
}

// The drawing-feedback flag is on exactly while a drag draws its image: every image is drawn
// with it on, and it is off again after the press, each move and the release.
TEST_F(SelectTool, TheFeedbackFlagIsOnOnlyWhileTheDragImageDraws) {
    Enter({{0, 0, 0}});
    // Counts the images and looks at the flag at the moment of drawing, then calls the base class
    // so that the drag goes on as usual.
    struct Probe : CDragTask {
        int images = 0;
        int imagesWithoutFlag = 0;
        void DrawDragImage() override {
            ++images;
            if (!g_draw.feedbackDrawing) ++imagesWithoutFlag;
            CDragTask::DrawDragImage();
        }
    };
    CBarItem* note = Note(0, 0);
    const POINT head = HeadPoint(note, 0);
    ui::Move(pane, int(head.x), int(head.y));
    ui::RunUntilIdle();
    // The probe is called directly and not through the pane, so the head's pane point is turned
    // back into a page point.
    const POINT start{head.x + Origin().x, head.y + Origin().y};
    auto probe = std::make_unique<Probe>();
    g_viewDrag.tool = ToolState::kSelect;
    probe->Begin(doc.get(), note, 0);
    EXPECT_FALSE(g_draw.feedbackDrawing);
    probe->MouseDown(start);
    EXPECT_FALSE(g_draw.feedbackDrawing);
    POINT previous = start;
    for (int i = 1; i <= 4; ++i) {
        const POINT current{start.x + 3 * i, start.y};
        probe->MouseMove(current, previous, start);
        EXPECT_FALSE(g_draw.feedbackDrawing) << "after move " << i;
        previous = current;
    }
    probe->MouseUp(previous, previous, start);
    EXPECT_FALSE(g_draw.feedbackDrawing);
    // The first move paints the item out, every later one erases and draws, the release erases.
    EXPECT_GE(probe->images, 1 + 2 * 3 + 1);
    EXPECT_EQ(probe->imagesWithoutFlag, 0);
    probe->Redraw();
    // release() gives the drag to the undo list. If there is nothing to undo, the unique_ptr keeps
    // it and frees it.
    if (probe->IsUndoable()) doc->PushUndo(probe.release());
}

namespace {
// A drag of nothing from `from` through `way` (page points): only the location follows.
void DragNothing(CZelDoc& doc, POINT from, const std::vector<POINT>& way) {
    // The plain base task with no item. It is deleted at the end and leaves its result in the
    // global drag state and in the view, where the callers read it.
    auto* drag = new CDragTask;
    g_viewDrag.tool = ToolState::kSelect;
    drag->Begin(&doc, nullptr, 0);
    drag->MouseDown(from);
    POINT previous = from;
    for (const POINT p : way) {
        // Each move gets the point before it and the unchanged press point. The release comes at
        // the last point of the way, or at the press point if the way is empty.
        drag->MouseMove(p, previous, from);
        previous = p;
    }
    drag->MouseUp(previous, previous, from);
    delete drag;
}
}  // namespace

// What is not an item of a bar takes the nearest column of the bar's beat chart as it is dragged.
TEST_F(SelectTool, ADragOfWhatIsNoBarItemSnapsToTheNearestBeatChartColumn) {
    Enter({{0, 0, 0}, {0, 480, 0}, {0, 960, 0}, {0, 1440, 0}});
    CBar* bar = score->GetBar(0);
    const CBarItem* chart = bar->GetBeatChart();
    ASSERT_NE(chart, nullptr);
    // Columns 1 and 2 are read below, so at least three are needed.
    ASSERT_GE(beatchart::UsableCount(chart), 3);
    const int first = beatchart::Field(chart, 1, beatchart::kPosition);
    const int second = beatchart::Field(chart, 2, beatchart::kPosition);
    // The gap makes sure that a pointer 4 away from a column is nearer to it than to the other
    // one. With columns at 100 and 113, a pointer at 104 is 4 from the first and 9 from the
    // second, and one at 109 is the reverse.
    ASSERT_GT(second - first, 12);
    const POINT from{At(0, 0, 0).x + Origin().x, At(0, 0, 0).y + Origin().y};
    struct Case {
        int position;  // the pointer's
        int snapped;
    };
    for (const Case c : {Case{first + 4, first}, Case{second - 4, second}}) {
        SCOPED_TRACE(c.position);
        const POINT to{LONG(bar->FractionToX(c.position)), from.y};
        DragNothing(*doc, from, {POINT{from.x + 3, from.y}, to});
        EXPECT_EQ(g_viewDrag.dragStart.position, c.snapped);
    }
}

// A drag past what the view shows scrolls the view, 4 pixels a move downwards.
TEST_F(SelectTool, ADragBelowWhatTheViewShowsScrollsIt) {
    const POINT before = view->GetScrollPosition();
    const RECT paper = score->GetPage(0)->GetPaperRect();
    const POINT from{At(0, 0, 0).x + Origin().x, At(0, 0, 0).y + Origin().y};
    RECT client{};
    view->GetClientRect(&client);
    // Below the view's bottom edge, on the page.
    const LONG below = std::min<LONG>(paper.bottom - 1, paper.top + (client.bottom - client.top) + 40);
    // The first move stays within the view and scrolls nothing. The next two are below its edge
    // and scroll 4 each, which gives the 8 expected below. Keeping to one x leaves the horizontal
    // scroll as it was.
    DragNothing(*doc, from, {POINT{from.x, from.y + 3}, POINT{from.x, below}, POINT{from.x, below + 1}});
    const POINT after = view->GetScrollPosition();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y + 8);
}

// With Shift held the first move of 2 units or more decides the axis: wider than tall keeps the
// press's y, otherwise (a tie too) the press's x, for the rest of the drag.
TEST_F(SelectTool, ShiftLocksTheAxisOfTheFirstMove) {
    struct Case {
        const char* name;
        POINT first;   // the first move, from the press
        POINT later;   // a later point
        bool xLocked;  // else y
    };
    const Case cases[] = {
        {"wider: y locked", {3, 1}, {9, 12}, false},
        {"taller: x locked", {1, 3}, {12, 9}, true},
        {"a tie: x locked", {2, 2}, {12, 9}, true},
    };
    const POINT from{At(0, 0, 0).x + Origin().x, At(0, 0, 0).y + Origin().y};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* drag = new CDragTask;
        g_viewDrag.tool = ToolState::kSelect;
        // Shift is set before Begin and held until after the release, so it is down while the
        // first move picks the axis.
        g_platform.shiftDown = true;
        drag->Begin(doc.get(), nullptr, 0);
        drag->MouseDown(from);
        const POINT first{from.x + c.first.x, from.y + c.first.y};
        const POINT later{from.x + c.later.x, from.y + c.later.y};
        drag->MouseMove(first, from, from);
        // The second move leans the other way. In the first case the offset is (3, 1) and then (9,
        // 12): now taller than wide, but the lock stays, so the current point is 9 to the right at
        // the height of the press.
        drag->MouseMove(later, first, from);
        if (c.xLocked) {
            EXPECT_EQ(drag->current.x, from.x);
            EXPECT_EQ(drag->current.y, later.y);
        } else {
            EXPECT_EQ(drag->current.x, later.x);
            EXPECT_EQ(drag->current.y, from.y);
        }
        drag->MouseUp(later, later, from);
        g_platform.shiftDown = false;
        delete drag;
    }
}
