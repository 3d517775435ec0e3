// The erase, scale and scrub tools clicked into a page pane of a voice-and-piano score: which
// document command each erase click runs with what the hover found, the staves the scale tool
// marks, and what scrubbing sounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "support/RegisteredOperations.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/NewScore.h"
#include "model/Page.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "notation/RawNote.h"
#include "platform/PlatformGlobals.h"
#include "support/CommandRecorder.h"
#include "support/MidiRecorder.h"
#include "view/ToolState.h"
#include "view/ViewGlobals.h"

namespace {

// The document goes through its real file writer and comes back as bytes, so two states compare
// equal only if they would be stored alike. The vector stays empty if the write or the reopening
// fails.
std::vector<std::uint8_t> Saved(CZelDoc& doc) {
    char temp[] = "/tmp/erasetool-XXXXXX";
    // mkstemp fills in the X's of temp and creates the file. Only the name is needed from here on,
    // so the descriptor is closed at once.
    const int fd = mkstemp(temp);
    close(fd);
    std::vector<std::uint8_t> bytes;
    if (doc.WriteNative(temp)) {
        if (FILE* f = std::fopen(temp, "rb")) {
            // The character is kept as an int so that a stored byte 0xFF (255) is not taken for
            // EOF, which is negative.
            for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
            std::fclose(f);
        }
    }
    std::remove(temp);
    return bytes;
}

}  // namespace

// Tests drive the tools in two ways: ClickAt and DragFromTo send pointer input to the pane, so the
// hover finds the target itself, while Erase fills in the hover's results by hand and calls the
// tool directly.
class EraseScaleScrub : public ViewTest {
protected:
    // The program's operations, put in before the fixture's set-up and taken out after it.
    testsupport::RegisteredOperations operations;
    // A voice-and-piano score (voice, piano treble, piano bass) with quarter notes at 0, 960 and
    // 1440 in bar 0 of every track.
    void SetUp() override {
        ViewTest::SetUp();
        // The document the base fixture set up is replaced, so score, pane and every helper below
        // refer to this one.
        doc = std::make_unique<CZelDoc>();
        doc->SetTitle("Song");
        score = doc->GetScore();
        CDC measure;
        measure.CreateIC();
        // The port has to be current while the score is built, and it is popped again before this
        // function ends because the DC is a local variable.
        PushPort(&measure);
        NewScoreSettings settings;
        settings.arrangement = 2;
        ASSERT_TRUE(BuildNewScore(*score, settings));
        PopPort();
        ShowInWindow(0);
        // A failed ASSERT inside a called function only returns from that function, so the failure
        // is looked up here before the view is used.
        if (HasFatalFailure()) return;
        pane = view->GetPane(0);
        ASSERT_GE(score->GetTrackCount(), 3);
        // Use sets subTool back to 0, so the sub-tool and the note value must be set after this
        // call.
        Use(ToolState::kNote, 0);
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        // Nine notes go in by real clicks, all at staff position 0, so the three notes of one
        // track share a pitch; the scrub test counts on that. Their undo entries are then cleared,
        // which lets the tests count undo steps from 0.
        for (int t = 0; t < 3; ++t)
            for (int tick : {0, 960, 1440}) ClickAt(At(t, 0, tick, 0));
        while (doc->GetUndoCount() > 0) doc->ClearUndo();
        doc->currentPane = pane;
    }
    void Use(int tool, int button) {
        g_toolState.tool = std::int16_t(tool);
        g_toolState.subTool = 0;
        g_toolState.button = std::int16_t(button);
    }
    // Gives the pane point of a tick and staff position: the tick becomes a fraction of the bar
    // and then an x, and the corner of page 0's paper is taken off. The bar must therefore stand
    // on page 0.
    POINT At(int track, int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = score->GetTrkBar(track, bar)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                     LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    void ClickAt(POINT p, UINT mods = fw::uitest::kNone) {
        // The move comes first so that the hover has noted what lies under the pointer before the
        // button goes down.
        fw::uitest::Move(pane, int(p.x), int(p.y), mods);
        fw::uitest::Click(pane, int(p.x), int(p.y), fw::uitest::kLeft, mods);
        fw::uitest::RunUntilIdle();
    }
    void DragFromTo(POINT from, POINT to, UINT mods = fw::uitest::kNone) {
        std::vector<POINT> way{from};
        // One step for about every 4 pixels of the longer direction, and at least one: from (0, 0)
        // to (10, 40) makes 40 / 4 = 10 steps. The last step, i equal to steps, lands exactly on
        // the end point.
        const int steps = std::max(1L, std::max(std::labs(to.x - from.x), std::labs(to.y - from.y)) / 4);
        for (int i = 1; i <= steps; ++i)
            way.push_back(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        fw::uitest::Move(pane, int(from.x), int(from.y), mods);
        fw::uitest::Drag(pane, way, fw::uitest::kLeft, mods);
        fw::uitest::RunUntilIdle();
    }
    CBarItem* NoteAt(int track, int bar, int time) {
        CBarItem* found = nullptr;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            // The walk goes on after a match, so the test of found keeps the first note at that
            // time. Without a match the result is null.
            if (!found && it->IsNote() && it->TimeField() == time) found = it;
        });
        return found;
    }
    // The erase click handed what a hover found: the pane's hit kind, the hit records, the
    // hover's place (track and bar).
    void Erase(CScoreItem* item, int paneKind, int track, int bar, int barPart = 0, int tool = 0, int part = 0,
               POINT at = POINT{0, 0}) {
        // Both places are set, the pane's and the document's, as the tool may change the
        // document's: the bar line test finds another track there afterwards.
        doc->paneLocation.trackIndex = track;
        doc->paneLocation.barIndex = std::int16_t(bar);
        doc->location.trackIndex = track;
        doc->location.barIndex = std::int16_t(bar);
        // Two different hit kinds are set here: the pane's says what sort of thing was hit, the
        // model's which part of a bar it was.
        pane->hitKind = std::int16_t(paneKind);
        g_model.hitKind = barPart;
        g_model.hitTool = std::int16_t(tool);
        g_model.hitPart = std::int16_t(part);
        g_model.hitBar = score->GetBar(bar);
        g_model.hitTrkBar = score->GetTrkBar(track, bar);
        // The point is passed on as it is, in the score's coordinates, unlike ClickAt, whose
        // points are measured from the paper's corner.
        pane->OnEraseTool(int(at.x), int(at.y), item);
        fw::uitest::RunUntilIdle();
    }

    CScore* score = nullptr;
    CPagePane* pane = nullptr;
};

// --- erase -----------------------------------------------------------------------------------------

TEST_F(EraseScaleScrub, ErasingANoteLeavesRestsAndUndoGivesTheBytesBack) {
    const std::vector<std::uint8_t> before = Saved(*doc);
    Use(ToolState::kErase, 0);
    ClickAt(At(0, 0, 960, 0));
    EXPECT_EQ(NoteAt(0, 0, 960), nullptr);
    bool rest = false;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) { rest = rest || (it->IsRest() && it->TimeField() == 960); });
    EXPECT_TRUE(rest);
    // The neighbouring note at tick 0 must survive, so the erase took only the note clicked.
    EXPECT_NE(NoteAt(0, 0, 0), nullptr);
    ASSERT_EQ(doc->GetUndoCount(), 1);
    doc->Undo();
    EXPECT_EQ(Saved(*doc), before);
}

// The command depends on the pane's kind, the bar part and the class of the item together. With
// kind 2 and part 2, a jumper gives CEraseBarTask 4201 but a tempo gives CEraseTask 4207.
TEST_F(EraseScaleScrub, EachHitRunsItsEraseCommand) {
    // ConstructClass builds each item inside one of these zeroed buffers by its type code. The
    // items belong to no bar of the score; they only give the tool something of the right class to
    // look at.
    alignas(8) std::uint8_t ending[256] = {}, jumper[256] = {}, text[256] = {}, pageText[256] = {}, tempo[256] = {};
    ConstructClass(50, ending);
    ConstructClass(48, jumper);
    ConstructClass(29, text);
    ConstructClass(12, pageText);
    ConstructClass(28, tempo);
    CBar* bar1 = score->GetBar(1);
    CLine* line = bar1->GetLine();
    CBarItem* note = NoteAt(0, 0, 960);
    ASSERT_NE(note, nullptr);
    struct Row {
        const char* what;
        CScoreItem* item;
        int paneKind, track, barPart, tool;
        const char* made;
        int command;
    };
    const std::vector<Row> rows = {
        {"note", note, 1, 0, 0, 903, "CEraseTask", 4207},
        {"bar", bar1, 2, 0, 0, 0, "CEraseBarTask", 4201},
        {"jumper", reinterpret_cast<CScoreItem*>(jumper), 2, 0, 2, 0, "CEraseBarTask", 4201},
        {"ending", reinterpret_cast<CScoreItem*>(ending), 2, 0, 4, 0, "CEraseBarTask", 4203},
        {"system text", reinterpret_cast<CScoreItem*>(text), 2, 0, 5, 0, "CEraseTask", 4207},
        {"tempo", reinterpret_cast<CScoreItem*>(tempo), 2, 0, 2, 0, "CEraseTask", 4207},
        {"repeat start", bar1, 2, 0, 8, 0, "CEraseBarTask", 4201},
        {"bracket", score->GetTrack(1), 3, 1, 0, 0, "CEraseBracketTask", 4202},
        {"page text", reinterpret_cast<CScoreItem*>(pageText), 1, 0, 0, 0, "CErasePageTextTask", 4205},
        {"staff", line->GetStaff(2), 6, 2, 0, 0, "CTrackTask", 4206},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row has a recorder of its own, so a size of 1 means this row made exactly one task.
        commandtest::RecordedTasks recorded;
        Erase(r.item, r.paneKind, r.track, 1, r.barPart, r.tool);
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, r.made);
        EXPECT_EQ(recorded.made[0].command, r.command);
    }
    // The repeat-start line reaches the bar erase as the bar's repeat structure, a jumper as an
    // item of the bar's own list.
    {
        commandtest::RecordedTasks recorded;
        // The tool itself rewrites the part: 8 goes in and 3 is found afterwards, while the
        // jumper's 2 below stays 2.
        Erase(bar1, 2, 0, 1, 8);
        EXPECT_EQ(g_model.hitKind, 3);
        Erase(reinterpret_cast<CScoreItem*>(jumper), 2, 0, 1, 2);
        EXPECT_EQ(g_model.hitKind, 2);
    }
}

// The hit tool makes the difference here: 921 on a note gives CAddAcciTask with the argument -1,
// where 903 in the table above gives CEraseTask.
TEST_F(EraseScaleScrub, AnAccidentalHitSelectsItsHeadAndErasesTheAccidental) {
    CBarItem* note = NoteAt(1, 0, 960);
    ASSERT_NE(note, nullptr);
    commandtest::RecordedTasks recorded;
    Erase(note, 1, 1, 0, 0, 921, 0);
    ASSERT_EQ(recorded.made.size(), 1u);
    EXPECT_EQ(recorded.made[0].className, "CAddAcciTask");
    EXPECT_EQ(recorded.made[0].command, 4200);
    EXPECT_EQ(recorded.made[0].argument, -1);
    // The note is looked up again so that the checks read the item that stands in the bar now.
    note = NoteAt(1, 0, 960);
    EXPECT_TRUE(note->IsSelectedBit());
    EXPECT_TRUE(static_cast<CRawNote*>(note)->Head(0)->IsSelected());
}

// Several of these hits differ in one value from one that does erase: a bar with part 1 instead of
// 0, a note with pane kind 4 instead of 1.
TEST_F(EraseScaleScrub, ClicksThatEraseNothing) {
    alignas(8) std::uint8_t multiRest[64] = {};
    ConstructClass(39, multiRest);
    CBarItem* note = NoteAt(0, 0, 960);
    // The saved bytes are compared as well as the undo count, so a change made without an undo
    // entry would show too.
    const std::vector<std::uint8_t> before = Saved(*doc);
    commandtest::RecordedTasks recorded;
    Erase(reinterpret_cast<CScoreItem*>(multiRest), 1, 0, 1);       // a multi-bar rest
    Erase(score->GetTrack(0), 5, 0, 1);                                // a track name: the staff line's right end
    Erase(score->GetBar(1), 2, 0, 1, 1);                               // a beat chart column of a bar
    Erase(note, 4, 0, 0, 0, 903);                                      // a position handle's hit
    Erase(nullptr, 0, 0, 1, 0, 0, 0, POINT{score->GetBar(1)->GetLeft() + 3, 0});  // paper off the bar line
    EXPECT_TRUE(recorded.made.empty());
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(Saved(*doc), before);
}

TEST_F(EraseScaleScrub, AClickOnABarLineJoiningTwoShownStavesBreaksIt) {
    CBar* bar = score->GetBar(1);
    CLine* line = bar->GetLine();
    CStaff* upper = line->GetStaff(1);
    CStaff* lower = line->GetStaff(2);
    // The joining flag sits on the upper staff of the pair: staff 1 carries it for the bar line
    // running down to staff 2.
    ASSERT_TRUE(upper->GetStaffFlags() & CStaff::kGroupContinuesBit);
    const int between = (upper->GetBottomLine() + lower->GetTopLine()) / 2;
    {
        commandtest::RecordedTasks recorded;
        // Between the voice and the piano the bar line is not joined: nothing.
        Erase(nullptr, 0, 0, 1, 0, 0, 0, POINT{bar->GetLeft(), (line->GetStaff(0)->GetBottomLine() + upper->GetTopLine()) / 2});
        EXPECT_TRUE(recorded.made.empty());
        Erase(nullptr, 0, 0, 1, 0, 0, 0, POINT{bar->GetLeft(), between});
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, "CBreakLineTask");
        EXPECT_EQ(recorded.made[0].command, 4300);
        // Erase had set track 0, so the 1 comes from the tool, which worked out from the y which
        // staff stands above the gap.
        EXPECT_EQ(doc->location.trackIndex, 1);
    }
    // Clicked for real: the piano's bar lines are no longer joined in any system.
    const RECT paper = score->GetPage(0)->GetPaperRect();
    // The recorder above has gone out of scope, so this click runs its task on the score.
    Use(ToolState::kErase, 0);
    ClickAt(POINT{LONG(bar->GetLeft() - paper.left), LONG(between - paper.top)});
    for (int s = 0; s < score->GetLineCount(); ++s)
        EXPECT_FALSE(score->GetLine(s)->GetStaff(1)->GetStaffFlags() & CStaff::kGroupContinuesBit);
    // All systems change under one undo entry, not one for each system.
    EXPECT_EQ(doc->GetUndoCount(), 1);
}

TEST_F(EraseScaleScrub, ABracketHitErasesThatBracketOfItsStaffInEverySystem) {
    CLine* line = score->GetLine(0);
    ASSERT_EQ(line->GetStaff(1)->GetBracketKind(0), 1);  // the piano's brace
    // The slot says which of the staff's brackets is meant, so it has to be set before the erase.
    // Slot 0 holds kind 1, and 0 afterwards means no bracket.
    g_model.currentBracketSlot = 0;
    Erase(score->GetTrack(1), 3, 1, 0);
    for (int s = 0; s < score->GetLineCount(); ++s) EXPECT_EQ(score->GetLine(s)->GetStaff(1)->GetBracketKind(0), 0);
    EXPECT_EQ(doc->GetUndoCount(), 1);
}

TEST_F(EraseScaleScrub, ABarNumberGovernedByAnotherBarIsErasedFromTheGoverningBar) {
    alignas(8) std::uint8_t record[CBarNumber::kSize + 16] = {};
    auto* number = static_cast<CBarItem*>(ConstructClass(CBarNumber::kTypeCode, record));
    ASSERT_NE(number, nullptr);
    CBar* governing = score->GetBar(0);
    // The score's bar 0 gets the number. Bar 2 is given only a link to bar 0, and the lookup with
    // false still finds a number for it.
    ASSERT_TRUE(governing->ReplaceBarNumberItem(number));
    CBar* governed = score->GetBar(2);
    governed->SetBarNumberLink(0);
    ASSERT_NE(governed->GetBarNumberItem(false), nullptr);
    {
        // A link that names no bar of the score erases nothing.
        commandtest::RecordedTasks recorded;
        // Bars are counted from 0, so the bar count is the smallest index that names no bar.
        governed->SetBarNumberLink(score->GetBarCount());
        Erase(governing->GetBarNumberItem(true), 2, 0, 2, 3);
        EXPECT_TRUE(recorded.made.empty());
        governed->SetBarNumberLink(0);
    }
    // The bytes are taken after the link is back at 0, so the undo is measured against the state
    // the erase started from.
    const std::vector<std::uint8_t> before = Saved(*doc);
    Erase(governed->GetBarNumberItem(false), 2, 0, 2, 3);
    EXPECT_EQ(score->GetBar(0)->GetBarNumberItem(true), nullptr);
    ASSERT_EQ(doc->GetUndoCount(), 1);
    doc->Undo();
    EXPECT_NE(score->GetBar(0)->GetBarNumberItem(true), nullptr);
    EXPECT_EQ(Saved(*doc), before);
}

// --- scale -------------------------------------------------------------------------------------------

TEST_F(EraseScaleScrub, ScaleBandMarksTheShownStavesWhoseReferencePointItHolds) {
    Use(ToolState::kScale, 0);
    // The second system is used so that the check on system 0's staff can show that the band marks
    // nothing outside the system it covers.
    CLine* line = score->GetLine(1);
    CStaff* s0 = line->GetStaff(0);
    CStaff* s1 = line->GetStaff(1);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    auto pane_ = [&](int x, int y) { return POINT{LONG(x - paper.left), LONG(y - paper.top)}; };
    const int x = s0->GetLeft();
    // Two staves come first, so the round with one staff also shows that a new band drops the
    // earlier selection of s1.
    for (const int staves : {2, 1}) {
        SCOPED_TRACE(staves);
        commandtest::RecordedTasks recorded;
        // From above the system's first staff, over the left ends of one or two staves.
        const int bottom = staves == 2 ? s1->GetReferenceY() + 3 : s0->GetReferenceY() + 3;
        // The drag starts clear of the staves, two spaces above the first, and runs down and left
        // past their left ends. Ending 3 below a staff's reference point is enough to mark it; the
        // band need not hold the whole staff.
        DragFromTo(pane_(x + 200, s0->GetTopLine() - 2 * s0->Space()), pane_(x - 10, bottom));
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, "CPctTask");
        EXPECT_EQ(recorded.made[0].command, 4334);
        EXPECT_TRUE(s0->IsSelected());
        EXPECT_EQ(s1->IsSelected(), staves == 2);
        EXPECT_FALSE(line->GetStaff(2)->IsSelected());
        EXPECT_FALSE(score->GetLine(0)->GetStaff(0)->IsSelected());
        // A single marked staff becomes the staff to scale; with two the pointer is null and only
        // the selection tells which are meant.
        EXPECT_EQ(g_view.staffToScale, staves == 2 ? nullptr : s0);
    }
}

TEST_F(EraseScaleScrub, ScaleOnAStaffMakesItTheStaffToScaleAndOnItemsScalesThem) {
    CLine* line = score->GetLine(0);
    CStaff* staff = line->GetStaff(2);
    {
        commandtest::RecordedTasks recorded;
        doc->paneLocation.staff = staff;
        doc->location.staff = staff;
        pane->hitKind = 6;
        pane->OnScaleTool(staff->GetLeft(), staff->GetReferenceY(), staff);
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].command, 4334);
        EXPECT_EQ(g_view.staffToScale, staff);
        EXPECT_TRUE(staff->IsSelected());
        EXPECT_FALSE(line->GetStaff(1)->IsSelected());
    }
    {
        commandtest::RecordedTasks recorded;
        Use(ToolState::kScale, 0);
        ClickAt(At(0, 0, 960, 0));
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, "CPctTask");
        // The task class is the same as for a staff, and only the command tells the two apart:
        // 4313 for items, 4334 for staves.
        EXPECT_EQ(recorded.made[0].command, 4313);
    }
    {
        // A part of the score other than an item or a staff: nothing.
        commandtest::RecordedTasks recorded;
        // The selection is cleared first, so the tool has nothing left over from the steps above
        // that it could scale.
        doc->DeselectAll();
        pane->hitKind = 8;
        pane->OnScaleTool(0, 0, score->GetBar(0));
        EXPECT_TRUE(recorded.made.empty());
    }
}

// --- scrub -------------------------------------------------------------------------------------------

TEST_F(EraseScaleScrub, AHeadShorterThanSixtyTicksSoundsForSixtyTicksOfPointerTime) {
    auto* note = static_cast<CRawNote*>(NoteAt(0, 0, 960));
    ASSERT_NE(note, nullptr);
    // With 20 ticks the note would end at 980 by its own length, so whatever sounds after that is
    // due to the sixty-tick minimum.
    note->Head(0)->SetDuration(20);
    CTrkBar* tb = score->GetTrkBar(0, 0);
    CBar* bar = score->GetBar(0);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    const int from = bar->FractionToX(note->PositionField());
    // Points whose time lies 30-59 ticks after the note (still sounding) and past 60.
    int within = -1, past = -1;
    // The pixels right of the note are searched for two points: one 26 to 58 ticks after it,
    // beyond its own 20 ticks but inside the sixty, and the first one at 61 or more. A pixel at
    // tick 1000 gives 40 and serves as within.
    for (int x = from; x < from + 200 && past < 0; ++x) {
        const int t = tb->XToTick(x) - 960;
        if (t > 25 && t < 59 && within < 0) within = x;
        if (t >= 61) past = x;
    }
    // A value still at -1 means the 200 pixels held no such point, and the drags below would prove
    // nothing.
    ASSERT_GE(within, 0);
    ASSERT_GE(past, 0);
    const int y = int(tb->GetStaff()->PositionToY(0) - paper.top);
    auto& sent = testsupport::RecordedMidi();
    Use(ToolState::kScrub, 0);
    // Counts the recorded three-byte messages for one pitch: a third value above 0 is an on, a 0
    // is an off.
    auto onsOffs = [&](int pitch, int* ons, int* offs) {
        *ons = *offs = 0;
        for (const auto& m : sent)
            if (m.kind == testsupport::MidiRecorder::Kind::Message3 && m.b == pitch) ++(m.c > 0 ? *ons : *offs);
    };
    const int pitch = note->Head(0)->Pitch();
    // Pressed on the note and moved within its sixty ticks: on, and no off before the release.
    sent.clear();
    std::vector<POINT> way{POINT{from - paper.left, y}, POINT{within - paper.left, y}};
    fw::uitest::Move(pane, int(way[0].x), y);
    fw::uitest::Drag(pane, way, fw::uitest::kLeft);
    fw::uitest::RunUntilIdle();
    // The release ends every head of the range: the three of the track's bar 0 share the pitch.
    int ons = 0, offs = 0;
    onsOffs(pitch, &ons, &offs);
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 3);
    // Moved past them: the note stops before the release ends it again.
    sent.clear();
    // The second drag repeats the first and then goes on to the later point, so the one additional
    // off comes from passing the sixty ticks.
    way.push_back(POINT{past - paper.left, y});
    fw::uitest::Drag(pane, way, fw::uitest::kLeft);
    fw::uitest::RunUntilIdle();
    onsOffs(pitch, &ons, &offs);
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 1 + 3);
}

// --- the staves palette ----------------------------------------------------------------------------

TEST_F(EraseScaleScrub, TheStavesPalettesFirstButtonsInsertAStaffAndTheOthersDrawABand) {
    // One recorder serves both clicks, so the size still being 1 at the end shows that the second
    // click made no task.
    commandtest::RecordedTasks recorded;
    Use(915, 3);
    ClickAt(At(0, 1, 0, 0));
    ASSERT_EQ(recorded.made.size(), 1u);
    EXPECT_EQ(recorded.made[0].className, "CTrackTask");
    EXPECT_EQ(recorded.made[0].command, 4312);
    // A bracket button's press and release at one point: no band, no undo step.
    Use(915, 8);
    ClickAt(At(0, 1, 0, 0));
    EXPECT_EQ(recorded.made.size(), 1u);
    EXPECT_EQ(doc->GetUndoCount(), 0);
}
