// Bend lines over the selected notes, as the guitar palette's bend kinds put them with Ctrl
// held: where each bend starts and ends, its inner points and label by kind, one bend per note
// for the one-note kinds, and one undo step that gives the bars back byte for byte while redo
// makes them again.
#include <gtest/gtest.h>

#include <vector>

#include "edit/EditFixture.h"
#include "edit/LineTasks.h"
#include "model/EditTask.h"
#include "model/Select.h"
#include "model/TaskMakers.h"
#include "model/TieType.h"
#include "model/ZelDoc.h"

using edittest::EditScore;

namespace {

constexpr int kQuarter = 3;
// The guitar tool's id, the bend's undo name.
constexpr int kGuitarTool = 918;

std::vector<CBend*> Bends(EditScore& s, int b) {
    std::vector<CBend*> out;
    for (CBarItem* item : s.Live(0, b))
        if (item->TypeCode() == CBend::kType) out.push_back(static_cast<CBend*>(item));
    return out;
}

int PositionAt(EditScore& s, int bar, int time) {
    for (CBarItem* item : s.Live(0, bar))
        if (item->IsNote() && item->TimeField() == time) return item->PositionField();
    return -1;
}

// The bend of a kind over the selection as one undo step; undo gives every bar back and redo
// the same bars again. False when the operation made nothing.
bool AddBends(EditScore& s, int kind) {
    const auto before = s.AllRuns();
    const int undoCount = s.doc->GetUndoPosition();
    auto* task = dynamic_cast<CCruise*>(MakeTask("CAddBendTask", *s.doc));
    if (!task) {
        ADD_FAILURE() << "no bend operation";
        return false;
    }
    task->Attach(s.doc.get(), kGuitarTool, kind);
    s.doc->DoTask(task);
    if (s.doc->GetUndoPosition() == undoCount) return false;
    EXPECT_EQ(s.doc->GetUndoPosition(), undoCount + 1) << "one undo step";
    s.doc->GetSelection()->ClearAll();
    const auto changed = s.AllRuns();
    s.doc->Undo();
    EXPECT_TRUE(s.AllRuns() == before) << "undo gives the bars back";
    s.doc->Redo();
    s.doc->GetSelection()->ClearAll();
    EXPECT_TRUE(s.AllRuns() == changed) << "redo gives the same bars";
    return true;
}

struct Note {
    int bar, time, pitch;
    bool selected;
};

void Prepare(EditScore& s, const std::vector<Note>& notes) {
    for (const Note& n : notes) s.AddNote(0, n.bar, n.time, kQuarter, {n.pitch}, 0, n.selected);
    for (int b = 1; b <= 2; ++b) s.score->GetTrkBar(0, b)->RecalcPositions(-1);
    s.doc->location.allVoices = true;
    s.SelectExtent(0, 0, 1, 2);
    s.doc->GetSelection()->Recount();
}

}  // namespace

// The kinds that run over time reach from the voice's first selected note to its last; their
// inner points keep their share of the span.
TEST(AddBend, ARunningKindReachesFromTheFirstSelectedNoteToTheLast) {
    struct Case {
        const char* what;
        int kind;
        std::vector<Note> notes;
        int endBar, endTime;              // the last selected note
        std::vector<int> pointShares;     // each point's position × 6 / span
        int endLabel;
    };
    const Case cases[] = {
        {"bend and release over three quarters", 3,
         {{1, 0, 67, true}, {1, 480, 69, true}, {1, 960, 71, true}, {1, 1440, 72, false}}, 1, 960, {3}, 2},
        {"pre-bend release over the bar line", 2, {{1, 960, 64, true}, {2, 0, 65, true}}, 2, 0, {0}, 2},
        {"release over time", 5, {{1, 0, 60, true}, {1, 480, 62, true}, {1, 1440, 64, true}}, 1, 1440, {2, 4}, 2},
        {"tremolo", 6, {{1, 0, 60, true}, {1, 960, 62, true}}, 1, 960, {3}, 0},
        {"a vibrato wave", 9, {{1, 480, 60, true}, {2, 480, 62, true}}, 2, 480, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        Prepare(s, c.notes);
        ASSERT_TRUE(AddBends(s, c.kind));
        const auto bends = Bends(s, c.notes.front().bar);
        ASSERT_EQ(bends.size(), 1u);
        const CBend* b = bends[0];
        EXPECT_EQ(b->Kind(), c.kind);
        EXPECT_EQ(b->PositionField(), PositionAt(s, c.notes.front().bar, c.notes.front().time));
        EXPECT_EQ(b->EndBarOffset(), c.endBar - c.notes.front().bar);
        EXPECT_EQ(b->EndPositionField(), PositionAt(s, c.endBar, c.endTime));
        EXPECT_EQ(b->StartY(), c.notes.front().pitch - 60) << "at the first note's head";
        EXPECT_EQ(b->EndLabel(), c.endLabel);
        ASSERT_EQ(b->PointCount(), int(c.pointShares.size()));
        const int span = b->Span();
        for (int i = 0; i < b->PointCount(); ++i) {
            EXPECT_NEAR(b->GetPointValue(i) * 6.0 / span, c.pointShares[std::size_t(i)], 0.1) << "point " << i;
            EXPECT_EQ(b->PointDy(i), CBend::kDefaultOffset) << "point " << i;
        }
    }
}

// A pre-bend and a bend up mark one note each; a single note keeps a running kind's own length.
TEST(AddBend, OneNoteKindsMarkEachSelectedNote) {
    EditScore s;
    Prepare(s, {{1, 0, 60, true}, {1, 480, 64, false}, {1, 960, 67, true}, {2, 0, 72, true}});
    ASSERT_TRUE(AddBends(s, 1));
    const auto first = Bends(s, 1);
    ASSERT_EQ(first.size(), 2u);
    for (const CBend* b : first) {
        EXPECT_EQ(b->Kind(), 1);
        EXPECT_EQ(b->EndPositionField(), b->PositionField());
        EXPECT_EQ(b->EndBarOffset(), 0);
    }
    EXPECT_EQ(first[0]->StartY(), 0);
    EXPECT_EQ(first[1]->StartY(), 7);
    ASSERT_EQ(Bends(s, 2).size(), 1u);
    EXPECT_EQ(Bends(s, 2)[0]->StartY(), 12);

    EditScore one;
    Prepare(one, {{1, 480, 62, true}});
    ASSERT_TRUE(AddBends(one, 3));
    const auto single = Bends(one, 1);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->Span(), 256) << "the kind's own quarter of a bar";
    ASSERT_EQ(single[0]->PointCount(), 1);
    EXPECT_EQ(single[0]->GetPointValue(0), 128);
}

// Nothing selected: nothing made and no undo step.
TEST(AddBend, NothingSelectedMakesNothing) {
    EditScore s;
    Prepare(s, {{1, 0, 60, false}, {1, 480, 62, false}});
    EXPECT_FALSE(AddBends(s, 3));
    EXPECT_TRUE(Bends(s, 1).empty());
}
