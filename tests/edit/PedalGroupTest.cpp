// Pedal lines and groups over the selected notes, run through the document's command handler
// as the group palette sends them: where each item starts and ends, what it holds, one item per
// track, and one undo step that gives the bars back byte for byte while redo makes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "edit/EditFixture.h"
#include "model/Select.h"
#include "model/TieType.h"
#include "notation/RawNote.h"

using edittest::EditScore;

namespace {

constexpr int kEighth = 4, kQuarter = 3;

std::vector<CBend*> Lines(EditScore& s, int t, int b, int type) {
    std::vector<CBend*> out;
    for (CBarItem* item : s.Live(t, b))
        if (item->TypeCode() == type) out.push_back(static_cast<CBend*>(item));
    return out;
}

void Select(EditScore& s, int t1, int t2, int b1, int b2) {
    for (int t = t1; t <= t2; ++t)
        for (int b = b1; b <= b2; ++b) s.score->GetTrkBar(t, b)->RecalcPositions(-1);
    s.doc->location.allVoices = true;
    s.SelectExtent(t1, t2, b1, b2);
    s.doc->GetSelection()->Recount();
}

// Runs the command: one undo step; undo gives every bar back, redo the changed score again.
void RunUndoRedo(EditScore& s, int id) {
    const auto before = s.AllRuns();
    const int undoCount = s.doc->GetUndoPosition();
    s.doc->OnCommandRange(id);
    ASSERT_EQ(s.doc->GetUndoPosition(), undoCount + 1) << "one undo step";
    s.doc->GetSelection()->ClearAll();
    const auto changed = s.AllRuns();
    s.doc->Undo();
    EXPECT_TRUE(s.AllRuns() == before) << "undo gives the bars back";
    s.doc->Redo();
    s.doc->GetSelection()->ClearAll();
    EXPECT_TRUE(s.AllRuns() == changed) << "redo gives the same score";
}

struct Note {
    int bar, time, value;
    std::vector<int> pitches;
    bool selected;
};

// The column of the note or rest at the time in the bar of track 0 (-1 when none).
int PositionAt(EditScore& s, int bar, int time) {
    for (CBarItem* item : s.Live(0, bar))
        if (item->IsNoteOrRest() && item->TimeField() == time) return item->PositionField();
    return -1;
}

// The highest and lowest head staff positions of the selected notes.
void HeadRange(EditScore& s, const std::vector<Note>& notes, int* top, int* bottom) {
    *top = -99;
    *bottom = 99;
    for (const Note& n : notes)
        if (n.selected)
            for (CBarItem* item : s.Live(0, n.bar))
                if (item->IsNote() && item->TimeField() == n.time)
                    for (int h = 0; h < static_cast<CRawNote*>(item)->HeadCountField(); ++h) {
                        const int p = static_cast<CRawNote*>(item)->Head(h)->Position();
                        *top = std::max(*top, p);
                        *bottom = std::min(*bottom, p);
                    }
}

}  // namespace

// Each row is a run of notes, some selected, and a pedal command: the line starts at the first
// selected note, comes up where the next note or rest after the last selected one begins (the
// bar's end when none follows), lies below the lowest head, and a half pedal notches each later
// note. Both hold the sustain controller down over the span.
TEST(AddPedal, RunsFromTheFirstSelectedNoteToWhereTheNextBegins) {
    struct Case {
        const char* what;
        int id;
        std::vector<Note> notes;
        int kind, endBarOffset;
        int endTime;  // of the note the pedal comes up at in its end bar; -1 the bar's end
        std::vector<std::pair<int, int>> notches;  // bar and time of the notched notes
    };
    const Case cases[] = {
        {"full: three quarters, a fourth unselected",
         4310,
         {{1, 0, kQuarter, {67}, true}, {1, 480, kQuarter, {69}, true}, {1, 960, kQuarter, {71}, true},
          {1, 1440, kQuarter, {72}, false}},
         CPedal::kBracket, 0, 1440, {}},
        {"half: a notch at each later note", 4311,
         {{1, 0, kQuarter, {60, 64}, true}, {1, 480, kQuarter, {62}, true}, {1, 960, kQuarter, {64}, true}},
         CPedal::kNotched, 0, -1, {{1, 480}, {1, 960}}},
        {"full over the bar line to the bar's end", 4310,
         {{1, 960, kQuarter, {48}, true}, {2, 0, kQuarter, {50}, true}, {2, 480, kEighth, {52}, true}},
         CPedal::kBracket, 1, -1, {}},
        {"half over the bar line: the notch counts the bar", 4311,
         {{1, 1440, kQuarter, {67}, true}, {2, 0, kQuarter, {69}, true}, {2, 480, kQuarter, {71}, false}},
         CPedal::kNotched, 1, 480, {{2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        for (const Note& n : c.notes) s.AddNote(0, n.bar, n.time, n.value, n.pitches, 0, n.selected);
        Select(s, 0, 0, 1, 2);
        int highest = 0, lowest = 0;
        HeadRange(s, c.notes, &highest, &lowest);
        const int start = PositionAt(s, 1, c.notes.front().time);
        RunUndoRedo(s, c.id);
        const std::vector<CBend*> pedals = Lines(s, 0, 1, CPedal::kType);
        ASSERT_EQ(pedals.size(), 1u);
        CBend* p = pedals[0];
        const Note& first = c.notes.front();
        EXPECT_EQ(p->TimeField(), first.time);
        EXPECT_EQ(p->Kind(), c.kind);
        EXPECT_EQ(p->EndBarOffset(), c.endBarOffset);
        EXPECT_EQ(p->EndPositionField(), c.endTime < 0 ? 1023 : PositionAt(s, 1 + c.endBarOffset, c.endTime));
        EXPECT_EQ(p->StartY(), std::min(-9, lowest - 4)) << "below the staff and the lowest head";
        EXPECT_EQ(p->EndY(), p->StartY());
        EXPECT_EQ(p->StartDy(), 0);
        EXPECT_EQ(p->EndDy(), 0);
        ASSERT_EQ(p->PointCount(), int(c.notches.size()));
        EXPECT_EQ(p->RecordSizeField(), CBend::kSize + CBend::kPointSize * int(c.notches.size()));
        for (int i = 0; i < p->PointCount(); ++i) {
            const auto [bar, time] = c.notches[std::size_t(i)];
            EXPECT_EQ(p->GetPointValue(i), (bar - 1) * 1024 + PositionAt(s, bar, time) - start);
            EXPECT_EQ(p->PointDy(i), 0);
        }
        std::uint8_t setting[CBend::kPlaybackSize];
        ASSERT_TRUE(p->GetPlayback(setting));
        EXPECT_EQ(setting[4], 65) << "controller 64, stored plus one";
        EXPECT_EQ(setting[6], 127);
    }
}

// A selection over two staves gives each its own pedal; notes of two voices on one staff share
// one.
TEST(AddPedal, OnePerStaffWhateverItsVoices) {
    EditScore s;
    s.AddNote(0, 1, 0, kQuarter, {72}, 0, true);
    s.AddNote(0, 1, 480, kQuarter, {74}, 0, true);
    s.AddNote(0, 1, 0, kQuarter, {60}, 1, true);
    s.AddNote(0, 1, 960, kQuarter, {62}, 1, true);
    s.AddNote(1, 1, 0, kQuarter, {48}, 0, true);
    Select(s, 0, 1, 1, 1);
    RunUndoRedo(s, 4310);
    EXPECT_EQ(Lines(s, 0, 1, CPedal::kType).size(), 1u);
    EXPECT_EQ(Lines(s, 1, 1, CPedal::kType).size(), 1u);
    EXPECT_EQ(Lines(s, 0, 1, CPedal::kType)[0]->EndPositionField(), 1023) << "to the later voice's last note";
}

// Groups: parentheses from before the first selected note to after the last, centred on the
// heads; a brace before the first; a bracket before the first chord from above its top head to
// below its bottom one, its end in the same column.
TEST(AddGroup, StandsRoundTheSelectedHeads) {
    struct Case {
        const char* what;
        int id, kind;
        std::vector<Note> notes;
        int spread;   // of the outer heads: 0 for a single head
        int endTime;  // the note of the group's end
    };
    const Case cases[] = {
        {"parentheses round a chord and a note", 4322, CGroup::kGlyphPair,
         {{1, 0, kQuarter, {60, 64, 67}, true}, {1, 480, kQuarter, {72}, true}}, 7, 480},
        {"parentheses round one note", 4322, CGroup::kGlyphPair, {{1, 960, kQuarter, {67}, true}}, 0, 960},
        {"a brace before a chord", 4323, CGroup::kSingleGlyph, {{1, 0, kQuarter, {60, 64}, true}}, 2, 0},
        {"a bracket before a chord", 4324, CGroup::kVerticalBracket, {{1, 480, kQuarter, {60, 64, 72}, true}}, 7, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        for (const Note& n : c.notes) s.AddNote(0, n.bar, n.time, n.value, n.pitches, 0, n.selected);
        Select(s, 0, 0, 1, 1);
        RunUndoRedo(s, c.id);
        const std::vector<CBend*> groups = Lines(s, 0, 1, CGroup::kType);
        ASSERT_EQ(groups.size(), 1u);
        auto* g = static_cast<CGroup*>(groups[0]);
        EXPECT_EQ(g->Kind(), c.kind);
        EXPECT_EQ(g->TimeField(), c.notes.front().time);
        int top = 0, bottom = 0;
        HeadRange(s, c.notes, &top, &bottom);
        ASSERT_EQ(top > bottom, c.spread > 0) << "a chord's heads apart";
        EXPECT_EQ(g->EndPositionField(), PositionAt(s, 1, c.endTime));
        if (c.kind == CGroup::kVerticalBracket) {
            EXPECT_EQ(g->StartY(), top + 1);
            EXPECT_EQ(g->EndY(), bottom - 1);
            EXPECT_EQ(g->GroupSize(), 0) << "no length added to its end";
        } else {
            // The centre of the heads: a position and half a step (30 units, up) when between two.
            EXPECT_EQ(2 * g->StartY() - g->StartDy() / 15, top + bottom);
            EXPECT_EQ(g->EndY(), g->StartY());
            EXPECT_EQ(g->GroupSize(), 24 + 3 * (top - bottom));
        }
        EXPECT_LT(g->StartDx(), 0) << "before the first note";
        EXPECT_FALSE(g->AboveBit());
        EXPECT_EQ(g->RecordSizeField(), CGroup::kSize);
    }
}

// Nothing selected: no group and no undo step.
TEST(AddGroup, WithoutSelectedNotesAddsNothing) {
    EditScore s;
    s.AddNote(0, 1, 0, kQuarter, {67}, 0, false);
    Select(s, 0, 0, 1, 1);
    const auto before = s.AllRuns();
    for (int id : {4322, 4323, 4324}) s.doc->OnCommandRange(id);
    EXPECT_EQ(s.doc->GetUndoPosition(), 0);
    EXPECT_TRUE(s.AllRuns() == before);
}
