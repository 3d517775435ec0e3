// The graphics palette's shapes and pens, the group palette's commands and lines, the
// parentheses toggles and the articulation palette's clicks, each through a click on a page
// pane; and the MIDI data click's task, which frees its events with itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "edit/Commands.h"
#include "framework/Dialog.h"
#include "framework/Memory.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/Graphic.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Ottava.h"
#include "model/Page.h"
#include "model/Select.h"
#include "model/Symbol.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "notation/NotationGlobals.h"
#include "notation/RawNote.h"
#include "platform/SymbolDlg.h"
#include "support/CommandRecorder.h"
#include "view/PenTask.h"
#include "view/ShapeTools.h"
#include "view/ToolState.h"

namespace {

// Writes the document in its native format to a temporary file and hands back the bytes, so that
// two states of a score can be compared whole instead of field by field. The result is empty when
// the write fails or the file can't be opened again.
std::vector<std::uint8_t> Saved(CZelDoc& doc) {
    char temp[] = "/tmp/shapetool-XXXXXX";
    // mkstemp both creates and opens the file. WriteNative takes a path, so only the name is
    // needed and the descriptor is closed at once.
    const int fd = mkstemp(temp);
    close(fd);
    std::vector<std::uint8_t> bytes;
    if (doc.WriteNative(temp)) {
        if (FILE* f = std::fopen(temp, "rb")) {
            // The character is held in an int so that a byte of 0xFF is not mistaken for EOF.
            for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
            std::fclose(f);
        }
    }
    // Runs whether or not the write succeeded, because mkstemp has already left a file on disk.
    std::remove(temp);
    return bytes;
}

// Stands in for the random source so that drawn identifiers are predictable: the low eight bits of
// 0x1A5 are 0xA5, the identifier the octave-line cases expect.
int FixedDraw() { return 0x1A5; }

}  // namespace

// Gives each test the same two-note score, an empty undo list and reset palette globals. A test
// picks a button with UseTool, clicks through ClickAt or DragFromTo, reads the resulting records
// back with Records or Graphics, and closes with ExpectUndoneWhole, which measures against the
// bytes kept in fresh.
class ShapeTool : public ViewTest {
protected:
    // A new score; quarter notes at 0 and 960 in bar 0 of track 0, nothing in bar 1.
    void SetUp() override {
        ViewTest::SetUp();
        Open(1, 0);
        score = doc->GetScore();
        pane = view->GetPane(0);
        // The tool state is a global that outlives a single test, so it is reset before the note
        // tool is chosen.
        g_toolState = ToolState{};
        g_toolState.tool = ToolState::kNote;
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        for (int tick : {0, 960}) ClickAt(At(0, 0, tick, 0));
        // Tests index these records as [0] for the note at 0 and [1] for the note at 960, so a
        // missing note stops the test here.
        ASSERT_EQ(Records(0, 0, 144).size(), 2u);
        while (doc->GetUndoCount() > 0) doc->ClearUndo();
        // The undo list has just been emptied, so the undo counts in the tests leave out the two
        // notes placed here. The palette defaults are reset as well because several tests write to
        // them.
        g_toolDefaults = ToolDefaults{};
        g_model.randomSource = &FixedDraw;
        RegisterViewOperations();
        // The palette commands take the chosen button as the program's start-up gives it.
        ChosenPaletteButton() = [] { return int(g_toolState.button); };
        fw::uitest::RunUntilIdle();
        // Taken last, once the notes stand and the idle work has run. Taken any earlier, the bytes
        // could differ from what a complete undo gives back.
        fresh = Saved(*doc);
    }
    // Both hooks are globals, so they are taken out before the base class tears down and don't
    // stay set for the next test.
    void TearDown() override {
        ChosenPaletteButton() = nullptr;
        g_model.randomSource = nullptr;
        ViewTest::TearDown();
    }
    // The choice travels in the button field, which the ChosenPaletteButton hook reads back. The
    // sub-tool is set to 0 so that the note tool's value from SetUp doesn't linger.
    void UseTool(int tool, int button) {
        g_toolState.tool = std::int16_t(tool);
        g_toolState.subTool = 0;
        g_toolState.button = std::int16_t(button);
    }
    // Turns a musical place into a click point: tick to fraction of the bar to x, staff position
    // to y. The paper's left and top are subtracted because the simulated clicks are given
    // relative to the page, here always page 0.
    POINT At(int track, int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = score->GetTrkBar(track, bar)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                     LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    // Like At, but takes the place in the bar directly instead of through a tick. The tests count
    // 1024 positions to a bar, 1023 being the last, so 300 lies a little under a third of the way
    // in.
    POINT AtPosition(int track, int bar, int position, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = score->GetTrkBar(track, bar)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(position) - paper.left), LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    // The pointer is moved to the place before the button goes down, and the idle work is run
    // afterwards so that a test sees the finished result.
    void ClickAt(POINT p, UINT mods = fw::uitest::kNone) {
        fw::uitest::Move(pane, int(p.x), int(p.y), mods);
        fw::uitest::Click(pane, int(p.x), int(p.y), fw::uitest::kLeft, mods);
        fw::uitest::RunUntilIdle();
    }
    // Builds the path in steps of about 4 units along the longer axis. A drag of 60 by 20 gives 60
    // / 4 = 15 steps, and the last one, i == steps, lands exactly on the target. The minimum of
    // one step keeps the division valid when both points are the same.
    void DragFromTo(POINT from, POINT to) {
        std::vector<POINT> way{from};
        const int steps = std::max(1L, std::max(std::labs(to.x - from.x), std::labs(to.y - from.y)) / 4);
        for (int i = 1; i <= steps; ++i)
            way.push_back(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        fw::uitest::Move(pane, int(from.x), int(from.y));
        fw::uitest::Drag(pane, way, fw::uitest::kLeft);
        fw::uitest::RunUntilIdle();
    }
    // Collects the live items of one bar with the given type code, in the order of the walk. The
    // pointers refer to the score's own items, not to copies, so the tests fetch them again after
    // a command or an undo.
    std::vector<CBarItem*> Records(int track, int bar, int type) {
        std::vector<CBarItem*> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            if (it->TypeCode() == type) out.push_back(it);
        });
        return out;
    }
    // Selects by IsGraphic instead of by type code, so shapes of different kinds come back in one
    // list.
    std::vector<CBarItem*> Graphics(int track, int bar) {
        std::vector<CBarItem*> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            if (it->IsGraphic()) out.push_back(it);
        });
        return out;
    }
    // Undoes back to the start and compares the whole saved file with fresh, so even a single
    // leftover byte fails. Tests that go through several cases clear the undo list afterwards, so
    // that the next case counts its entries from zero.
    void ExpectUndoneWhole() {
        while (doc->GetUndoPosition() > 0) doc->Undo();
        fw::uitest::RunUntilIdle();
        EXPECT_EQ(Saved(*doc), fresh);
    }
    // Repeated calls are expected to add to the selection: the pen test selects a note and two
    // shapes one after the other and needs all three selected.
    void Select(CBarItem* item, int part, int track, int bar) {
        doc->GetSelection()->SelectItem(item, part, score->GetTrkBar(track, bar), false);
    }

    CScore* score = nullptr;
    CPagePane* pane = nullptr;
    // The baseline for ExpectUndoneWhole. A test that adds material it wants to keep must take it
    // again, or the comparison would count that material as a leftover.
    std::vector<std::uint8_t> fresh;
};

// --- the graphics palette ----------------------------------------------------------------------

TEST_F(ShapeTool, EachPaletteButtonDrawsItsShapeWithThePalettesPen) {
    // Here fill is the palette's setting and filled the expected outcome. They differ for the line
    // and the wedge, which come out filled even with the setting at 0.
    struct Case {
        const char* name;
        int button, fill;
        bool filled;
    } cases[] = {
        {"rectangle", 0, 0, false},   {"rounded rectangle", 1, 0, false}, {"oval", 2, 0, false},
        {"line: always filled", 3, 0, true}, {"curve", 4, 0, false},     {"wedge: always filled", 5, 0, true},
        {"rectangle with the fill on", 0, 1, true}, {"oval with the fill on", 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width 15, style 2 and arrows 3 all differ, so a value written into the wrong field would
        // show.
        g_toolDefaults.lineWidth = 15;
        g_toolDefaults.lineStyle = 2;
        g_toolDefaults.fillMode = std::int16_t(c.fill);
        g_toolDefaults.arrowStyle = 3;
        UseTool(CGraphicTool::kToolId, c.button);
        // Bar 1 starts out empty, so whatever Graphics finds there afterwards came from this
        // click.
        ClickAt(AtPosition(0, 1, 300, 4));
        const std::vector<CBarItem*> shapes = Graphics(0, 1);
        ASSERT_EQ(shapes.size(), 1u);
        auto* g = CGraphic::Of(shapes[0]);
        // Type codes follow the button numbers: button 4, the curve, must give kRectType + 4.
        EXPECT_EQ(g->TypeCode(), CGraphic::kRectType + c.button);
        EXPECT_EQ(g->Kind(), c.button);
        EXPECT_EQ(g->RecordSizeField(), CGraphic::SizeOfKind(c.button));
        EXPECT_EQ(g->LineWidth(), 15);
        EXPECT_EQ(g->LineStyle(), 2) << "the second pen word";
        EXPECT_EQ(g->IsFilled(), c.filled);
        // The arrow style sits in bits 1 and 2, so style 3 reads as 3 << 1 = 0x06 under the mask.
        EXPECT_EQ(g->Flags() & 0x06, 3 << 1) << "the arrow bits";
        EXPECT_EQ(g->Flags() & 0x28, 0x28) << "both outline options";
        EXPECT_EQ(g->EndBars(), 0);
        // A plain click anchors both ends at the same position in the same bar. The shape's size
        // therefore comes from the offsets checked below, 360 wide and 30 high, while a line
        // starts with no extent at all.
        EXPECT_EQ(g->EndPosition(), g->PositionField());
        EXPECT_EQ(g->EndStaff(), 0);
        const bool line = c.button == CGraphic::kLine;
        EXPECT_EQ(g->EndDx() - g->StartDx(), line ? 0 : 360);
        EXPECT_EQ(g->EndDy() - g->StartDy(), line ? 0 : 30);
        if (c.button == CGraphic::kRoundRect) { EXPECT_EQ(g->Radius(), 12); }
        if (c.button == CGraphic::kCurve) {
            EXPECT_EQ(g->ControlX(0), 256);
            EXPECT_EQ(g->ControlX(1), 768);
            EXPECT_EQ(g->ControlY(0), -360);
            EXPECT_EQ(g->ControlY(1), -360);
        }
        EXPECT_EQ(doc->GetUndoCount(), 1);
        ExpectUndoneWhole();
        doc->ClearUndo();
    }
}

// A plain click is made first to learn the default far corner. The drag then starts from the same
// point, so any difference in the far corner comes from the drag alone.
TEST_F(ShapeTool, TheDragMovesTheFarCornerAndTheShapeStaysInTheBarPressed) {
    UseTool(CGraphicTool::kToolId, 0);
    ClickAt(AtPosition(0, 1, 300, 4));
    ASSERT_EQ(Graphics(0, 1).size(), 1u);
    const int clickedEnd = CGraphic::Of(Graphics(0, 1)[0])->EndDx();
    // Takes the clicked shape away again, so that the dragged one is the only graphic in the bar.
    doc->Undo();
    const POINT from = AtPosition(0, 1, 300, 4);
    DragFromTo(from, POINT{from.x + 60, from.y + 20});
    const std::vector<CBarItem*> shapes = Graphics(0, 1);
    ASSERT_EQ(shapes.size(), 1u);
    auto* g = CGraphic::Of(shapes[0]);
    EXPECT_GT(g->EndDx(), clickedEnd) << "the far corner followed the drag to the right";
    EXPECT_GT(g->EndDy() - g->StartDy(), 30) << "and down";
    EXPECT_EQ(g_notation.graphicEndDragX, 0) << "the drag's offset went into the record";
}

// The symbol button asks the symbol chooser first: OK places the character chosen in the grid
// (a free symbol, or a mark on the note clicked), Cancel places nothing.
TEST_F(ShapeTool, TheSymbolButtonPlacesAFreeSymbolOrAMarkOnTheNoteClicked) {
    UseTool(CGraphicTool::kToolId, CGraphicTool::kSymbolButton);
    // A known starting character, so the cancelled dialog can be shown to leave it alone.
    g_model.noteMarkInputs.textChar = 'A';
    // The answer has to be registered before the click, because the click itself brings up the
    // modal dialog.
    fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDCANCEL); });
    ClickAt(AtPosition(0, 1, 400, 4));
    EXPECT_TRUE(Records(0, 1, 22).empty()) << "cancelled: nothing placed";
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(g_model.noteMarkInputs.textChar, 'A');
    // "A" shows in the middle of the grid; its neighbour "B" is pressed.
    fw::uitest::OnNextModal([](CDialog& d) {
        auto& dlg = static_cast<CSymbolDlg&>(d);
        // The cell is found from the character's distance to the first code: the quotient by the
        // column count is the row and the remainder the column. In a grid of 16 columns, a
        // distance of 34 would be row 2, column 2.
        const int columns = dlg.grid.columnCount, code = 'B' - CSymbolDlg::kFirstCode;
        RECT cell;
        dlg.grid.GetCellRect(code / columns, code % columns, &cell);
        // The cell's rectangle shares its coordinates with grid.rect, so the grid's corner is
        // subtracted to get a point within the control. The extra 5 moves the click off the cell's
        // edge.
        fw::uitest::Click(d.GetDlgItem(CSymbolDlg::kGrid), cell.left - dlg.grid.rect.left + 5,
                          cell.top - dlg.grid.rect.top + 5);
        fw::uitest::ClickControl(&d, IDOK);
    });
    ClickAt(AtPosition(0, 1, 400, 4));
    const std::vector<CBarItem*> symbols = Records(0, 1, 22);
    ASSERT_EQ(symbols.size(), 1u) << "a free symbol where nothing was hit";
    EXPECT_EQ(static_cast<CSymbol*>(symbols[0])->GetCharacter(), 'B');
    EXPECT_TRUE(Graphics(0, 1).empty());
    // This time OK is pressed without touching the grid, and the click goes to the note at 960
    // instead of an empty place.
    fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
    ClickAt(At(0, 0, 960, 0));
    auto* note = static_cast<CRawHead*>(Records(0, 0, 144)[1]);
    EXPECT_EQ(note->MarkCount(), 1) << "a mark on the note clicked";
    // One entry for the free symbol and one for the mark; the cancelled click added none.
    EXPECT_EQ(doc->GetUndoCount(), 2);
    ExpectUndoneWhole();
}

// --- the pen on the selection -------------------------------------------------------------------

TEST_F(ShapeTool, PenCommandsSetTheirFieldOnEverySelectedShapeAndLeaveOtherItemsAlone) {
    // Each command touches one field and -1 marks the fields it must leave alone. Commands 4801 to
    // 4803 set pen words 0 to 2, and the arrow value is the command less 4832, so 4835 gives 3.
    struct Case {
        int command;
        int width, penWord, filled, arrows;  // -1: as drawn (width 10, word 0, not filled, arrows 0)
    } cases[] = {
        {4801, -1, 0, -1, -1}, {4802, -1, 1, -1, -1}, {4803, -1, 2, -1, -1}, {4810, 0, -1, -1, -1},
        {4813, 15, -1, -1, -1}, {4814, 20, -1, -1, -1}, {4821, 160, -1, -1, -1}, {4831, -1, -1, 1, -1},
        {4830, -1, -1, 0, -1}, {4832, -1, -1, -1, 0}, {4833, -1, -1, -1, 1}, {4835, -1, -1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The shapes are drawn with width 10, pen word 1 and arrows 2. The checks below expect
        // these values wherever a case holds -1.
        g_toolDefaults.lineWidth = 10;
        g_toolDefaults.lineStyle = 1;
        g_toolDefaults.arrowStyle = 2;
        UseTool(CGraphicTool::kToolId, 0);
        ClickAt(AtPosition(0, 1, 200, 4));
        UseTool(CGraphicTool::kToolId, 2);
        ClickAt(AtPosition(0, 1, 700, 4));
        ASSERT_EQ(Graphics(0, 1).size(), 2u);
        const std::vector<CBarItem*> notes = Records(0, 0, 144);
        ASSERT_EQ(notes.size(), 2u);
        // A copy of the note's bytes, not a pointer, so the comparison after the command still has
        // the earlier contents.
        const std::vector<std::uint8_t> note(notes[0]->Bytes(), notes[0]->Bytes() + notes[0]->RecordSizeField());
        // The note is selected along with the shapes to show that a pen command passes over items
        // that aren't graphics.
        Select(notes[0], CSelect::kWhole, 0, 0);
        for (CBarItem* g : Graphics(0, 1)) Select(g, CSelect::kWhole, 0, 1);
        // Drawing the two shapes has already left entries, so the command is measured against this
        // count. It must add exactly one for both shapes together.
        const int undos = doc->GetUndoCount();
        doc->OnCommandRange(UINT(c.command));
        EXPECT_EQ(doc->GetUndoCount(), undos + 1);
        for (CBarItem* item : Graphics(0, 1)) {
            auto* g = CGraphic::Of(item);
            EXPECT_EQ(g->LineWidth(), c.width >= 0 ? c.width : 10);
            EXPECT_EQ(g->LineStyle(), c.penWord >= 0 ? c.penWord : 1);
            // Both 0 and -1 expect an unfilled shape, since the shapes are drawn without fill.
            EXPECT_EQ(g->IsFilled(), c.filled > 0);
            EXPECT_EQ((g->Flags() >> 1) & 3, c.arrows >= 0 ? c.arrows : 2);
            EXPECT_EQ(g->Flags() & 0x28, 0x28) << "the other option bits stay";
        }
        CBarItem* after = Records(0, 0, 144)[0];
        EXPECT_EQ(std::vector<std::uint8_t>(after->Bytes(), after->Bytes() + after->RecordSizeField()), note);
        ExpectUndoneWhole();
        doc->ClearUndo();
    }
}

// With only a note selected the command finds nothing to change. The undo count and the saved
// bytes are both checked, because an empty undo entry would not show in the bytes.
TEST_F(ShapeTool, APenCommandOnASelectionWithoutShapesChangesNothingAndLeavesNoUndo) {
    Select(Records(0, 0, 144)[0], CSelect::kWhole, 0, 0);
    doc->OnCommandRange(4814);
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(Saved(*doc), fresh);
}

// --- the group palette --------------------------------------------------------------------------

TEST_F(ShapeTool, AGroupClickOnANoteSendsTheSubToolsCommandToTheSelection) {
    // Pairs each sub-tool with the task class and command it must send. Neighbouring sub-tools
    // often share a class and differ only in the command, so both are compared. Sub-tool 12, the
    // parentheses, is covered by the toggle test.
    const struct {
        int sub;
        const char* className;
        int command;
    } cases[] = {
        {0, "CAddTieTask", 4006},     {1, "CAddTieTask", 35300},    {2, "CAddSlurTask", 4005},
        {3, "CAddSlurTask", 35301},   {4, "CGlissTask", 35304},     {5, "CGlissTask", 35305},
        {6, "CAddTupletTask", 1106},  {7, "CAddTupletTask", 35303}, {8, "CAddOttavaTask", 4325},
        {9, "CAddOttavaTask", 4326},  {10, "CAddPedalTask", 4310},  {11, "CAddPedalTask", 4311},
        {14, "CAddGroupTask", 4323},  {15, "CAddGroupTask", 4324},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        // Created anew for each case, so the list of recorded tasks starts empty. The undo count
        // of 0 below shows that the click only sent its command and left the document as it was.
        commandtest::RecordedTasks recorded;
        UseTool(CGroupTool::kToolId, c.sub);
        // No item is selected beforehand; the click on the note is enough to give the command its
        // target.
        ClickAt(At(0, 0, 960, 0));
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, c.className);
        EXPECT_EQ(recorded.made[0].command, c.command);
        EXPECT_EQ(doc->GetUndoCount(), 0);
        // The lookup function must agree with the command that the click really sent.
        EXPECT_EQ(GroupCommandOf(c.sub), c.command);
    }
}

TEST_F(ShapeTool, WithoutASelectionTheGroupPalettesDragsBuildTheirRecords) {
    // The type is the record's type code and kind the variant stored inside it; the shift is used
    // by the octave lines alone.
    const struct {
        const char* name;
        int sub, type, kind;
        int shift;  // octave lines
    } cases[] = {
        {"octave up", 8, 25, 0, 12},     {"octave down", 9, 25, 1, -12},   {"full pedal", 10, 35, 0, 0},
        {"half pedal", 11, 35, 1, 0},    {"parentheses", 12, 36, 0, 0},    {"brace", 14, 36, 1, 0},
        {"bracket", 15, 36, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseTool(CGroupTool::kToolId, c.sub);
        // High above the empty bar's staff, where the point selects nothing.
        ClickAt(AtPosition(0, 1, 400, 14));
        const std::vector<CBarItem*> made = Records(0, 1, c.type);
        ASSERT_EQ(made.size(), 1u);
        CBarItem* r = made[0];
        if (c.type == COttava::kTypeCode) {
            auto* o = static_cast<COttava*>(r);
            // The shift binds tighter than the OR, so kind 0 gives 0x3F and kind 1 gives 0x3F |
            // 0x40 = 0x7F.
            EXPECT_EQ(o->GetFlags(), 0x3F | c.kind << 6);
            EXPECT_EQ(o->GetIdentifier(), 0xA5) << "from the random source";
            EXPECT_EQ(o->GetShift(), c.shift);
            EXPECT_EQ(o->GetEndPosition(), 1023);
            EXPECT_EQ(o->GetContinuationOffset(), 0);
        } else {
            // Pedal lines and groups are both read through CBend; the type code and the kind tell
            // them apart.
            auto* line = static_cast<CBend*>(r);
            EXPECT_EQ(line->Kind(), c.kind);
            EXPECT_EQ(line->Byte(35), 24);
            EXPECT_EQ(line->EndBarOffset(), 0);
            // (A vertical bracket's own drag keeps both its ends at one position.)
            const bool vertical = c.type == CGroup::kType && c.kind == CGroup::kVerticalBracket;
            // The default length is 256 positions, a quarter of a bar. A start at 400 would end at
            // 656, still below 1024, which is why the end bar offset above is 0.
            EXPECT_EQ(line->EndPositionField(), line->PositionField() + (vertical ? 0 : 256));
            EXPECT_EQ(line->StartY(), line->EndY());
        }
        EXPECT_EQ(doc->GetUndoCount(), 1);
        ExpectUndoneWhole();
        doc->ClearUndo();
    }
}

// Covers the two edges of a bar: a brace begun at position 0, and a pedal whose default length
// runs past the last position.
TEST_F(ShapeTool, AGroupAtTheBarsStartStandsLeftOfItAndAPedalNearTheEndReachesIntoTheNextBar) {
    UseTool(CGroupTool::kToolId, 14);
    ClickAt(AtPosition(0, 1, 0, 14));
    std::vector<CBarItem*> made = Records(0, 1, 36);
    ASSERT_EQ(made.size(), 1u);
    // The offset of -120 belongs to a brace standing exactly at position 0. The click point is cut
    // to whole coordinates, so the position actually stored is asked first.
    if (made[0]->PositionField() == 0) { EXPECT_EQ(static_cast<CBend*>(made[0])->StartDx(), -120); }
    UseTool(CGroupTool::kToolId, 10);
    ClickAt(AtPosition(0, 1, 1000, 14));
    made = Records(0, 1, 35);
    ASSERT_EQ(made.size(), 1u);
    auto* pedal = static_cast<CBend*>(made[0]);
    // Makes sure that the case really crosses the barline before the carried-over values are
    // checked.
    ASSERT_GT(pedal->PositionField() + 256, 1023);
    EXPECT_EQ(pedal->EndBarOffset(), 1);
    // The part beyond the bar is carried into the next one: a pedal starting at 1000 would reach
    // 1256, which becomes bar offset 1 and position 1256 - 1024 = 232.
    EXPECT_EQ(pedal->EndPositionField(), pedal->PositionField() + 256 - 1024);
}

TEST_F(ShapeTool, ParenthesesToggleOnANotesHeadAChordSymbolAndAFrameUndoably) {
    // The note's head, by a click with the parentheses sub-tool.
    UseTool(CGroupTool::kToolId, CGroupTool::kParentheses);
    ClickAt(At(0, 0, 960, 0));
    auto* note = static_cast<CRawNote*>(Records(0, 0, 144)[1]);
    // The parentheses are one bit in a byte of the head, so the bit is masked out instead of
    // comparing the whole byte.
    EXPECT_TRUE(note->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kParenthesized);
    EXPECT_TRUE(Records(0, 0, 36).empty()) << "no group drawn";
    EXPECT_EQ(doc->GetUndoCount(), 1);
    ClickAt(At(0, 0, 960, 0));
    // The note is fetched again, so the check doesn't depend on the record surviving the click at
    // the same address.
    note = static_cast<CRawNote*>(Records(0, 0, 144)[1]);
    EXPECT_FALSE(note->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kParenthesized) << "a second click takes them off";
    ExpectUndoneWhole();
    doc->ClearUndo();

    // A chord symbol and a guitar frame put into bar 1, toggled by the handler on them.
    for (const int type : {17, 40}) {
        SCOPED_TRACE(type);
        CTrkBar* tb = score->GetTrkBar(0, 1);
        ASSERT_NE(tb->NewItem(type, 0), nullptr);
        doc->ClearUndo();
        // The inserted item is part of the starting state here, so the baseline is taken again
        // with it in place. Otherwise undoing the toggle could never match.
        fresh = Saved(*doc);
        // The same toggle is reached in two ways, by the group palette's parentheses and by button
        // 1 of palette 923, and both must give the same result.
        for (const int tool : {CGroupTool::kToolId, 923}) {
            UseTool(tool, tool == 923 ? 1 : CGroupTool::kParentheses);
            CBarItem* item = Records(0, 1, type)[0];
            // The handlers are called directly instead of through a simulated click, so the track
            // and bar they work on are set by hand.
            doc->paneLocation.trackIndex = 0;
            doc->paneLocation.barIndex = 1;
            // The handlers are given coordinates that include the paper's origin, so the left and
            // top that AtPosition subtracted are added back.
            const RECT paper = score->GetPage(0)->GetPaperRect();
            const POINT p = AtPosition(0, 1, 0, 12);
            if (tool == 923)
                EXPECT_EQ(pane->OnMarkPaletteClick(int(p.x + paper.left), int(p.y + paper.top), item), nullptr);
            else
                EXPECT_EQ(pane->OnGroupTool(int(p.x + paper.left), int(p.y + paper.top), item), nullptr);
            item = Records(0, 1, type)[0];
            const bool on = type == 17 ? static_cast<CChord*>(item)->IsParenthesised()
                                       : static_cast<CGuitarFrame*>(item)->IsParenthesised();
            EXPECT_TRUE(on);
            EXPECT_EQ(doc->GetUndoCount(), 1);
            ExpectUndoneWhole();
            doc->ClearUndo();
        }
        // Takes this item out before the next type is tried. The next round takes its own baseline
        // after inserting its item.
        Records(0, 1, type)[0]->MarkRemoved();
    }
}

// Button 1 toggles the parentheses itself; the other buttons send command 2900 plus their number,
// so button 4 sends 2904.
TEST_F(ShapeTool, TheArticulationPaletteSendsItsCommandsAndItsGhostButtonTogglesParentheses) {
    for (int sub = 0; sub < 8; ++sub) {
        SCOPED_TRACE(sub);
        commandtest::RecordedTasks recorded;
        UseTool(923, sub);
        ClickAt(At(0, 0, 960, 0));
        if (sub == 1) {
            // The ghost button makes no task, so its effect is read from the note's head instead
            // of the recorder.
            EXPECT_TRUE(recorded.made.empty());
            auto* note = static_cast<CRawNote*>(Records(0, 0, 144)[1]);
            EXPECT_TRUE(note->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kParenthesized);
            // Also takes the parentheses off again, so the remaining buttons meet the note in its
            // original state.
            ExpectUndoneWhole();
            doc->ClearUndo();
            continue;
        }
        ASSERT_EQ(recorded.made.size(), 1u);
        EXPECT_EQ(recorded.made[0].className, "CDrumTask");
        EXPECT_EQ(recorded.made[0].command, 2900 + sub);
    }
    // Without a selection nothing is sent.
    commandtest::RecordedTasks recorded;
    UseTool(923, 4);
    ClickAt(AtPosition(0, 1, 400, 14));
    EXPECT_TRUE(recorded.made.empty());
}

// The note-head palette (907) and the tablature palette (912) on a click at the note at 960:
// the note's head takes the button's shape (6, the closed slash; tablature button 3 is fret 3,
// shape 35) in one undoable step; the note at 0 keeps its standard head. A click where no note
// or rest stands selects nothing there and changes nothing.
TEST_F(ShapeTool, TheHeadPalettesSetTheClickedNotesHead) {
    // This test looks at the edited notes and not just at the task sent, so the edit operations
    // are registered too.
    edit::RegisterOperations();
    struct Case {
        int tool, button, shape;
    };
    for (const Case c : {Case{907, 6, 6}, Case{907, 2, 2}, Case{912, 3, 35}}) {
        SCOPED_TRACE(testing::Message() << c.tool << " button " << c.button);
        UseTool(c.tool, c.button);
        ClickAt(At(0, 0, 960, 0));
        const std::vector<CBarItem*> notes = Records(0, 0, 144);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(static_cast<CRawNote*>(notes[0])->Head(0)->Shape(), 0);
        EXPECT_EQ(static_cast<CRawNote*>(notes[1])->Head(0)->Shape(), c.shape);
        EXPECT_EQ(doc->GetUndoCount(), 1);
        ExpectUndoneWhole();
        doc->ClearUndo();
        // The click leaves the note selected. Without clearing it, the closing click on an empty
        // place could still act on that note.
        doc->GetSelection()->ClearAll();
    }
    UseTool(907, 6);
    ClickAt(AtPosition(0, 1, 400, 14));
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(Saved(*doc), fresh);
}

// A slash head stands at its staff's placement line B, wherever that line is set (the handle's
// drag and the file keep it): the note made a closed slash by the head palette follows it.
TEST_F(ShapeTool, ASlashNoteStandsAtItsStaffsPlacementLine) {
    edit::RegisterOperations();
    UseTool(907, 6);
    ClickAt(At(0, 0, 960, 0));
    auto* note = static_cast<CRawNote*>(Records(0, 0, 144)[1]);
    ASSERT_TRUE(note->IsSlash());
    CTrkBar* tb = score->GetTrkBar(0, 0);
    // Zero, a positive and a negative line, so that a fixed position or a lost sign would show.
    for (const int line : {0, 4, -3}) {
        SCOPED_TRACE(line);
        // The line is changed after the note was made a slash, which shows that the position
        // follows the staff and is not a value stored with the head.
        tb->GetStaff()->SetPlaceB(line);
        // The position getters take no staff or bar, so the note's bar is made the current one
        // before they are called.
        tb->SetCurrent();
        EXPECT_EQ(note->GetStaffPos(0), line);
        EXPECT_EQ(note->GetFirstHeadStaffPos(), line);
    }
    // The note at 0 is not a slash note: its head keeps its own position.
    EXPECT_EQ(static_cast<CRawNote*>(Records(0, 0, 144)[0])->GetStaffPos(0), 0);
}

// The drum palette's grace-note button (923, button 0) on a click at a head of the two-head note
// at 960: the chooser's count of grace eighths of that head, at 70 per cent, right in front of
// the note, each playing 30 ticks earlier than the next and ending a tick before it (the last a
// tick before the note's head of the same key), one beam over them when there are more than
// one; the note keeps its heads, and one undo gives the score back.
TEST_F(ShapeTool, TheDrumGraceButtonPutsTheChosenCountOfTheClickedHeadBeforeTheNote) {
    edit::RegisterOperations();
    g_toolState.tool = ToolState::kNote;
    g_toolState.subTool = ToolState::kNoteSub;
    // A note-tool click at 960 on staff position 4 adds a second head to the note already there
    // instead of making a new note.
    ClickAt(At(0, 0, 960, 4));
    ASSERT_EQ(static_cast<CRawNote*>(Records(0, 0, 144)[1])->HeadCountField(), 2);
    while (doc->GetUndoCount() > 0) doc->ClearUndo();
    // The baseline now includes the second head, so undoing the grace notes must lead back to the
    // two-head note.
    fresh = Saved(*doc);
    struct Case {
        int count, staffPosition;
    };
    // Covers a single grace note and groups, each on the lower head at 0 and, up to three, on the
    // upper head at 4.
    for (const Case c : {Case{1, 0}, Case{1, 4}, Case{3, 4}, Case{3, 0}, Case{8, 0}}) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.staffPosition);
        g_toolDefaults.drumGraceChoice = std::int16_t(c.count);
        UseTool(923, 0);
        ClickAt(At(0, 0, 960, c.staffPosition));
        const std::vector<CBarItem*> notes = Records(0, 0, 144);
        // The graces stand between the two original notes. With a count of 3 there are five
        // records: the note at 0, graces at indexes 1 to 3, and the two-head note last.
        ASSERT_EQ(notes.size(), std::size_t(c.count + 2));
        for (int k = 0; k < c.count; ++k) {
            SCOPED_TRACE(k);
            auto* grace = static_cast<CRawNote*>(notes[std::size_t(k + 1)]);
            ASSERT_TRUE(grace->IsGrace());
            EXPECT_EQ(grace->HeadCountField(), 1);
            EXPECT_EQ(grace->Head(0)->Position(), c.staffPosition);
            EXPECT_EQ(grace->NoteValue(), 4);
            EXPECT_EQ(grace->Scale(), 70);
            // Offsets count back from the main note in steps of 30: three graces start at -90, -60
            // and -30. Each lasts 29 ticks, so the first ends at -61, one tick before the second
            // begins.
            EXPECT_EQ(grace->Head(0)->StartOffset(), -30 * (c.count - k));
            EXPECT_EQ(grace->Head(0)->Duration(), 30 - 1);
            EXPECT_EQ(grace->IsBeamed(), c.count > 1);
            EXPECT_FALSE(grace->Head(0)->IsSelected());
        }
        auto* note = static_cast<CRawNote*>(notes.back());
        EXPECT_FALSE(note->IsGrace());
        EXPECT_EQ(note->HeadCountField(), 2);
        // Type 16 is the beam's record: exactly one for a group, none for a single grace note.
        EXPECT_EQ(Records(0, 0, 16).size(), c.count > 1 ? 1u : 0u);
        EXPECT_EQ(doc->GetUndoCount(), 1);
        ExpectUndoneWhole();
        doc->ClearUndo();
    }
}

// --- the MIDI data click's task ------------------------------------------------------------------

TEST_F(ShapeTool, TheMidiDataTaskFreesItsEventsWithItself) {
    // The block count taken here is the measure for both halves of the test, the direct delete and
    // the run through the document.
    const std::size_t before = fw::memtest::LiveBlocks();
    {
        auto* task = new CMidiDataTask;
        const std::uint8_t event[16] = {1, 2, 3};
        ASSERT_TRUE(task->events.Append(event, sizeof event));
        // A task and its appended event together are expected to raise the count by one block,
        // which must be gone again after the delete.
        EXPECT_EQ(fw::memtest::LiveBlocks(), before + 1);
        delete task;
    }
    EXPECT_EQ(fw::memtest::LiveBlocks(), before);
    // Run by the document, which deletes it when it leaves no undo entry.
    auto* task = new CMidiDataTask;
    task->Attach(doc.get(), 0);
    const std::uint8_t event[16] = {};
    ASSERT_TRUE(task->events.Append(event, sizeof event));
    // The document takes the task over here, so the pointer must not be used or deleted
    // afterwards. A second delete would free it twice.
    doc->DoTask(task);
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(fw::memtest::LiveBlocks(), before);
}
