// Slurs and tuplets over the selected notes, run through the document's command handler as the
// Note menu, the group palette and the typed "3" send them; each is one undo step that gives
// the bars back byte for byte, and redo gives the same score again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/EditFixture.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/Select.h"
#include "model/TaskMakers.h"
#include "model/TieType.h"
#include "notation/RawNote.h"

using edittest::EditScore;

namespace {

constexpr int kEighth = 4, kSixteenth = 5, kQuarter = 3;

std::vector<CBarItem*> OfType(EditScore& s, int t, int b, int type) {
    std::vector<CBarItem*> out;
    for (CBarItem* item : s.Live(t, b))
        if (item->TypeCode() == type) out.push_back(item);
    return out;
}

void Select(EditScore& s, int b1, int b2) {
    for (int b = b1; b <= b2; ++b) s.score->GetTrkBar(0, b)->RecalcPositions(-1);
    s.doc->location.allVoices = true;
    s.SelectExtent(0, 0, b1, b2);
    s.doc->GetSelection()->Recount();
}

// Where two scores' runs first differ ("" when they do not).
std::string FirstDifference(const std::vector<std::vector<std::uint8_t>>& a, const std::vector<std::vector<std::uint8_t>>& b) {
    if (a.size() != b.size()) return "run counts differ";
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r] == b[r]) continue;
        if (a[r].size() != b[r].size())
            return "run " + std::to_string(r) + " sizes " + std::to_string(a[r].size()) + " and " + std::to_string(b[r].size());
        for (std::size_t i = 0; i < a[r].size(); ++i)
            if (a[r][i] != b[r][i])
                return "run " + std::to_string(r) + " byte " + std::to_string(i) + ": " + std::to_string(a[r][i]) + " and " +
                       std::to_string(b[r][i]);
    }
    return "";
}

// Runs the command; undo gives every bar back, redo the changed score again.
void RunUndoRedo(EditScore& s, int id) {
    const auto before = s.AllRuns();
    const int undoCount = s.doc->GetUndoPosition();
    s.doc->OnCommandRange(id);
    ASSERT_EQ(s.doc->GetUndoPosition(), undoCount + 1) << "one undo step";
    // What redo brings back is the score; the selection is not part of it.
    s.doc->GetSelection()->ClearAll();
    const auto changed = s.AllRuns();
    s.doc->Undo();
    EXPECT_EQ(FirstDifference(s.AllRuns(), before), "") << "undo gives the bars back";
    s.doc->Redo();
    s.doc->GetSelection()->ClearAll();
    EXPECT_EQ(FirstDifference(s.AllRuns(), changed), "") << "redo gives the same score";
}

}  // namespace

// Each row is a selection a user makes before Note > Group > Slur or the dotted slur: the
// slur runs from the first selected note of a voice to its last, over bar lines, one per voice.
TEST(AddSlur, OnePerVoiceFromTheFirstSelectedNoteToTheLast) {
    struct Note {
        int bar, time, pitch, voice;
    };
    struct Case {
        const char* what;
        int id;
        std::vector<Note> notes;
        int slurs;
        int endBarOffset;  // of the first slur
        bool dotted;
    };
    const Case cases[] = {
        {"three eighths in one bar", 35301, {{1, 0, 67, 0}, {1, 240, 69, 0}, {1, 480, 71, 0}}, 1, 0, false},
        {"the palette's dotted slur", 4005, {{1, 0, 67, 0}, {1, 240, 69, 0}}, 1, 0, true},
        {"over the bar line into the next bar", 35301, {{1, 1440, 67, 0}, {2, 0, 69, 0}}, 1, 1, false},
        {"two voices: one slur each", 35301,
         {{1, 0, 72, 0}, {1, 480, 74, 0}, {1, 0, 60, 1}, {1, 480, 62, 1}}, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        for (const Note& n : c.notes) s.AddNote(0, n.bar, n.time, kEighth, {n.pitch}, n.voice, true);
        Select(s, 1, 2);
        RunUndoRedo(s, c.id);
        const std::vector<CBarItem*> slurs = OfType(s, 0, 1, CSlur::kType);
        ASSERT_EQ(int(slurs.size()), c.slurs);
        auto* slur = CTieType::Of(slurs.front());
        EXPECT_EQ(slur->TimeField(), c.notes.front().time);
        EXPECT_EQ(slur->EndBarOffset(), c.endBarOffset);
        EXPECT_EQ(slur->IsDotted(), c.dotted);
        EXPECT_EQ(slur->RecordSizeField(), CSlur::kSize);
        // Its end lies on the voice's last selected note.
        const Note& last = c.slurs == 1 ? c.notes.back() : c.notes[1];
        CTrkBar* endBar = s.score->GetTrkBar(0, last.bar);
        CBarItem* endNote = endBar->FindNoteOrRestAtX(slur->VoiceField(), slur->EndPositionField(), 0);
        ASSERT_NE(endNote, nullptr);
        EXPECT_EQ(endNote->TimeField(), last.time);
    }
}

// A slur takes a tie's side: against the stems in one voice.
TEST(AddSlur, StandsAgainstTheStemsOfOneVoice) {
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "stems up" : "stems down");
        EditScore s;
        for (int i = 0; i < 2; ++i) {
            CRawNote* n = s.AddNote(0, 1, 480 * i, kQuarter, {up ? 62 : 76}, 0, true);
            n->SetStemUpBit(up);
        }
        Select(s, 1, 1);
        s.doc->OnCommandRange(35301);
        const std::vector<CBarItem*> slurs = OfType(s, 0, 1, CSlur::kType);
        ASSERT_EQ(slurs.size(), 1u);
        EXPECT_EQ(CTieType::Of(slurs[0])->AboveBit(), !up);
    }
}

// One selected note makes no slur and no undo step.
TEST(AddSlur, OneNoteMakesNothing) {
    EditScore s;
    s.AddNote(0, 1, 0, kEighth, {67}, 0, true);
    s.AddNote(0, 1, 240, kEighth, {69}, 0, false);
    Select(s, 1, 1);
    const auto before = s.AllRuns();
    s.doc->OnCommandRange(35301);
    EXPECT_EQ(s.AllRuns(), before);
    EXPECT_EQ(s.doc->GetUndoPosition(), 0);
}

// The typed "3" over three eighths: a 3:2 tuplet, the notes in it and played in two eighths'
// time, each head sounding two thirds of its 240 ticks (160); the quarter after them moves up
// to 480 and ends at 960, and rests fill the bar from there (a half rest, 960 ticks, by the
// bar's beats); undo gives the bar back.
TEST(AddTuplet, ThreeEighthsBecomeATriplet) {
    EditScore s;
    for (int i = 0; i < 3; ++i) s.AddNote(0, 1, 240 * i, kEighth, {67 + i}, 0, true);
    s.AddNote(0, 1, 720, kQuarter, {72}, 0, false);
    Select(s, 1, 1);
    RunUndoRedo(s, 1106);
    const std::vector<CBarItem*> tuplets = OfType(s, 0, 1, CTuplet::kType);
    ASSERT_EQ(tuplets.size(), 1u);
    auto* t = static_cast<CTuplet*>(tuplets[0]);
    EXPECT_EQ(t->Number(), 3);
    EXPECT_EQ(t->SecondNumber(), 2);
    EXPECT_EQ(t->TimeField(), 0);
    std::vector<int> times;
    for (CBarItem* n : OfType(s, 0, 1, 144)) times.push_back(n->TimeField());
    EXPECT_EQ(times, (std::vector<int>{0, 160, 320, 480})) << "the quarter after them moves up to the beat";
    std::vector<int> played;
    for (CBarItem* n : OfType(s, 0, 1, 144)) played.push_back(static_cast<CRawNote*>(n)->Head(0)->Duration());
    EXPECT_EQ(played, (std::vector<int>{160, 160, 160, 480})) << "the triplet's heads sound 160 ticks, the quarter 480";
    int restTicks = 0;
    for (CBarItem* r : OfType(s, 0, 1, 128)) {
        EXPECT_GE(r->TimeField(), 960) << "no rest before the quarter's end";
        restTicks += int(NoteDuration(*r));
    }
    EXPECT_EQ(restTicks, 960) << "the bar's last 960 ticks are rested";
}

// The menu's tuplet takes the dialog's numbers and bracket: five sixteenths as 5:4, at 0, 96,
// 192, 288 and 384. With the dialog's "change the playback duration" on each plays 4/5 of its
// 120 ticks (96); off, each keeps its 120.
TEST(AddTuplet, TheDialogsNumbersAndBracket) {
    for (bool change : {true, false}) {
        SCOPED_TRACE(change ? "played lengths changed" : "played lengths kept");
        EditScore s;
        const auto saved = TupletDialogOperation();
        TupletDialogOperation() = [change](TupletChoice& c) {
            c.count = 5;
            c.space = 4;
            c.kind = 3;
            c.ratio = true;
            c.changeDuration = change;
            return true;
        };
        for (int i = 0; i < 5; ++i) s.AddNote(0, 1, 120 * i, kSixteenth, {67}, 0, true);
        Select(s, 1, 1);
        RunUndoRedo(s, 35303);
        TupletDialogOperation() = saved;
        const std::vector<CBarItem*> tuplets = OfType(s, 0, 1, CTuplet::kType);
        ASSERT_EQ(tuplets.size(), 1u);
        auto* t = static_cast<CTuplet*>(tuplets[0]);
        EXPECT_EQ(t->Number(), 5);
        EXPECT_EQ(t->SecondNumber(), 4);
        EXPECT_EQ(t->Shape() & (CTuplet::kBracketBit | CTuplet::kRatioBit), CTuplet::kBracketBit | CTuplet::kRatioBit);
        std::vector<int> times, played;
        for (CBarItem* n : OfType(s, 0, 1, 144)) {
            times.push_back(n->TimeField());
            played.push_back(static_cast<CRawNote*>(n)->Head(0)->Duration());
        }
        EXPECT_EQ(times, (std::vector<int>{0, 96, 192, 288, 384}));
        EXPECT_EQ(played, std::vector<int>(5, change ? 96 : 120));
    }
}

// Notes that do not split into the tuplet's count of one value are refused with a message and
// the score stays as it was: two eighths as a triplet, a selection over a bar line, and notes
// already in a tuplet. A cancelled dialog changes nothing either.
TEST(AddTuplet, RefusedSelectionsChangeNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> notes;  // bar, time
        bool again;  // the notes are made a triplet first
        int messages;
    };
    const Case cases[] = {
        {"two eighths", {{1, 0}, {1, 240}}, false, 1},
        {"over a bar line", {{1, 1440}, {1, 1680}, {2, 0}}, false, 1},
        {"already a triplet", {{1, 0}, {1, 240}, {1, 480}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        for (auto [bar, time] : c.notes) s.AddNote(0, bar, time, kEighth, {67}, 0, true);
        Select(s, 1, 2);
        if (c.again) {
            s.doc->OnCommandRange(1106);
            Select(s, 1, 2);
        }
        const auto before = s.AllRuns();
        const int steps = s.doc->GetUndoPosition();
        fw::msgboxtest::Capture boxes;
        s.doc->OnCommandRange(1106);
        EXPECT_EQ(s.AllRuns(), before);
        EXPECT_EQ(s.doc->GetUndoPosition(), steps);
        EXPECT_EQ(int(boxes.shown().size()), c.messages);
    }
    EditScore s;
    const auto saved = TupletDialogOperation();
    TupletDialogOperation() = [](TupletChoice&) { return false; };
    for (int i = 0; i < 3; ++i) s.AddNote(0, 1, 240 * i, kEighth, {67}, 0, true);
    Select(s, 1, 1);
    const auto before = s.AllRuns();
    s.doc->OnCommandRange(35303);
    TupletDialogOperation() = saved;
    EXPECT_EQ(s.AllRuns(), before) << "a cancelled dialog";
}

// A slur over notes that then become a triplet follows their stems when the new beam turns them.
TEST(AddTuplet, ASlurOnTheMembersTakesTheSideOfTheirStems) {
    EditScore s;
    for (int i = 0; i < 3; ++i) s.AddNote(0, 1, 240 * i, kEighth, {64}, 0, true)->SetStemUpBit(false);
    Select(s, 1, 1);
    s.doc->OnCommandRange(35301);
    s.doc->OnCommandRange(1106);
    const std::vector<CBarItem*> slurs = OfType(s, 0, 1, CSlur::kType);
    const std::vector<CBarItem*> notes = OfType(s, 0, 1, 144);
    ASSERT_EQ(slurs.size(), 1u);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(CTieType::Of(slurs[0])->AboveBit(), !static_cast<CRawNote*>(notes[0])->IsStemUp());
}
