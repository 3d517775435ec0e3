// Notate, the joining of a note with what follows it, and Improv's beat map, on scores built in
// code: what a failed or cancelled notation leaves, which pairs join and as what, and where the
// beats of a freely played reference track put the other tracks' notes.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "TranscribeScore.h"
#include "edit/ImprovTask.h"
#include "edit/NotateAsTask.h"
#include "edit/NotateTask.h"
#include "framework/Clock.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/Resources.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "notation/JoinNote.h"
#include "platform/Handles.h"
#include "platform/StdDlg.h"

namespace {

class NotateRun : public ::testing::Test, public edittest::TranscribeScore {
protected:
    // Four performance notes played a little off the beat into bar 0, the whole score selected.
    void PlayFourAndSelect() {
        Play(0, 10, 455, 60);
        Play(0, 470, 490, 64);
        Play(0, 975, 450, 67);
        Play(0, 1430, 500, 72);
        doc->GetSelection()->SelectTracks(0, score->GetTrackCount() - 1, false);
    }
    void Notate() { doc->OnCommandRange(CNotateTask::kCommand); }
};

TEST_F(NotateRun, WritesThePlayedNotesAgainOnTheQuantizeGrid) {
    PlayFourAndSelect();
    g_preferences.SetWord(Preferences::kQuantizeIndex, 5);
    Notate();
    EXPECT_EQ(Dump(0), "N0:3/60 N480:3/64 N960:3/67 N1440:3/72");
    EXPECT_EQ(doc->GetUndoPosition(), 1);
    // Notated notes go back to performance notes and are written again: on a half-note grid two
    // notes struck a sixteenth apart become one chord lasting a half note.
    edittest::TranscribeScore coarse;
    coarse.Play(0, 0, 480, 60);
    coarse.Play(0, 250, 480, 64);
    coarse.doc->GetSelection()->SelectTracks(0, 0, false);
    coarse.doc->OnCommandRange(CNotateTask::kCommand);
    coarse.doc->GetSelection()->SelectTracks(0, 0, false);
    g_preferences.SetWord(Preferences::kQuantizeIndex, 2);
    coarse.doc->OnCommandRange(CNotateTask::kCommand);
    g_preferences.SetWord(Preferences::kQuantizeIndex, 5);
    EXPECT_EQ(coarse.Dump(0), "N0:2/60,64 R960:2");
}

// Nothing selected, or a selection without notes: no change and no undo entry.
TEST_F(NotateRun, NothingToNotateChangesNothing) {
    Play(0, 10, 455, 60);
    const auto before = AllRuns();
    Notate();
    EXPECT_EQ(AllRuns(), before);
    EXPECT_EQ(doc->GetUndoPosition(), 0);

    edittest::TranscribeScore rests;
    rests.AddRest(0, 0, 0, 0, true);
    rests.SelectExtent(0, 0, 0, 0);
    rests.doc->GetSelection()->itemCount = 1;
    rests.doc->GetSelection()->noteCount = 1;
    const auto restsBefore = rests.AllRuns();
    rests.doc->OnCommandRange(CNotateTask::kCommand);
    EXPECT_EQ(rests.AllRuns(), restsBefore);
    EXPECT_EQ(rests.doc->GetUndoPosition(), 0);
}

// Memory that runs out anywhere in the command leaves the score as it was and no undo entry
// (never half a score); the first run the memory suffices for is the whole command.
TEST_F(NotateRun, ARunOutOfMemoryLeavesTheScoreAsItWas) {
    PlayFourAndSelect();
    const auto before = AllRuns();
    fw::msgboxtest::Capture boxes;
    bool done = false, failedInRun = false;
    for (int n = 0; n < 4000 && !done; n += 7) {
        for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
        const std::size_t shown = boxes.shown().size();
        fw::memtest::FailAfter(n);
        Notate();
        fw::memtest::FailAfter(-1);
        if (doc->GetUndoPosition() == 1) {
            done = true;
            break;
        }
        ASSERT_EQ(AllRuns(), before) << "after " << n << " allocations";
        failedInRun = failedInRun || boxes.shown().size() > shown;
        doc->GetSelection()->SelectTracks(0, score->GetTrackCount() - 1, false);
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(failedInRun) << "a failure was reported";
    EXPECT_EQ(Dump(0), "N0:3/60 N480:3/64 N960:3/67 N1440:3/72");
}

// Cancel in the progress dialog stops the command: the score is as before, with no undo entry.
TEST_F(NotateRun, CancelLeavesTheScoreAsItWas) {
    PlayFourAndSelect();
    const auto before = AllRuns();
    ASSERT_TRUE(edittest::WithCancelHeld([&] { Notate(); }));
    EXPECT_EQ(AllRuns(), before);
    EXPECT_EQ(doc->GetUndoPosition(), 0);
}

// Two tracks notated together over bar 0, track 0's C5 held over the bar line: every bar the
// notation wrote into, bar 1 (outside the selection) too, is spaced for the written notes and
// rests (a column at each one's time, each note on its column), and the tie is placed on that
// spacing (placing it again changes nothing).
TEST_F(NotateRun, BarsAreSpacedForTheWrittenNotesAndTiesPlacedOnThatSpacing) {
    Play(0, 1450, 700, 72);
    // Track 1: a quarter, two eighths, two quarters, each played a little late.
    const int starts[] = {7, 487, 727, 968, 1452}, lengths[] = {455, 220, 220, 455, 455};
    for (int k = 0; k < 5; ++k) {
        CTrkBar* tb = score->GetTrkBar(1, 0);
        tb->SetCurrent();
        PerformanceEvent e;
        e.time = starts[k];
        e.duration = lengths[k];
        e.key = std::uint8_t(64 + k);
        e.byte9 = 80;
        ASSERT_TRUE(tb->AddPerformanceNote(e));
    }
    g_preferences.SetWord(Preferences::kQuantizeIndex, 5);
    doc->GetSelection()->score = score;
    doc->GetSelection()->SelectTracks(0, 1, false);
    SelectExtent(0, 1, 0, 0);
    doc->GetSelection()->SelectTracks(0, 1, false);
    Notate();
    // C5 from 1450 for 700 ticks: a quarter on beat 4 tied to an eighth at bar 1's start, an
    // eighth rest after it.
    EXPECT_EQ(Dump(0), "R0:2 R960:3 T1440 N1440:3/72>");
    EXPECT_EQ(Dump(1).substr(0, 15), "N0:4/72< R240:4") << Dump(1);
    for (int b = 0; b < 2; ++b)
        for (int t = 0; t < 2; ++t)
            for (CBarItem* i : Live(t, b)) {
                if (!i->IsNote() && !(i->IsRest() && i->TimeField() > 0)) continue;
                CBarItem* chart = score->GetBar(b)->GetBeatChart();
                ASSERT_TRUE(chart);
                bool column = false;
                for (int c = 0; c < beatchart::UsableCount(chart); ++c)
                    column = column || beatchart::Field(chart, c, beatchart::kTime) == i->TimeField();
                EXPECT_TRUE(column) << "track " << t << " bar " << b << ": a column at " << i->TimeField();
                if (i->IsNote())
                    EXPECT_EQ(i->PositionField(), score->GetBar(b)->TickToFraction(i->TimeField(), false))
                        << "track " << t << " bar " << b << " note at " << i->TimeField();
            }
    const auto placed = EditScore::Run(0, 0);
    CTrkBar* tb = score->GetTrkBar(0, 0);
    tb->SetCurrent();
    for (CBarItem* i : Live(0, 0))
        if (i->IsNote()) static_cast<CRawNote*>(i)->PlaceTies(0);
    EXPECT_TRUE(EditScore::Run(0, 0) == placed) << "the tie was placed on the bars' final spacing";
}

// --- joining a note with what follows ------------------------------------------------------------

class JoinNote : public ::testing::Test, public edittest::TranscribeScore {};

TEST_F(JoinNote, JoinsWhenTheTwoMakeOneValueAtTheFirstsPlace) {
    struct Case {
        const char* what;
        int firstValue, firstDots, time;
        bool secondIsRest;
        int secondValue, secondDots;
        int num, den;
        bool joined;
        int value, dots;
    } cases[] = {
        {"two tied quarters on a beat: a half", 3, 0, 480, false, 3, 0, 4, 4, true, 2, 0},
        {"two tied quarters off the half: a half", 3, 0, 960, false, 3, 0, 4, 4, true, 2, 0},
        {"a quarter and a quarter rest: a half", 3, 0, 0, true, 3, 0, 4, 4, true, 2, 0},
        {"a quarter tied to an eighth on a beat: a dotted quarter", 3, 0, 480, false, 4, 0, 4, 4, true, 3, 1},
        {"an eighth tied to a quarter on a beat: a dotted quarter", 4, 0, 0, false, 3, 0, 4, 4, true, 3, 1},
        {"a quarter and an eighth rest off the beat: apart", 3, 0, 120, true, 4, 0, 4, 4, false, 3, 0},
        {"a quarter tied to an eighth off the beat: apart", 3, 0, 120, false, 4, 0, 4, 4, false, 3, 0},
        {"two tied quarters across the beat's half: apart", 3, 0, 240, false, 3, 0, 4, 4, false, 3, 0},
        {"a quarter tied to a half at the bar's start: a dotted half", 3, 0, 0, false, 2, 0, 4, 4, true, 2, 1},
        {"a half tied to an eighth: no written value", 2, 0, 0, false, 4, 0, 4, 4, false, 2, 0},
        {"two tied eighths in 6/8 on a beat: a quarter", 4, 0, 240, false, 4, 0, 6, 8, true, 3, 0},
        {"a dotted quarter and an eighth rest: a half", 3, 1, 0, true, 4, 0, 4, 4, true, 2, 0},
        {"two tied halves: a whole", 2, 0, 0, false, 2, 0, 4, 4, true, 1, 0},
    };
    for (const Case& c : cases) {
        edittest::TranscribeScore s;
        if (c.num != 4 || c.den != 4) s.SetMeter(0, c.num, c.den);
        CTrkBar* tb = s.score->GetTrkBar(0, 0);
        CRawNote* first = s.AddNote(0, 0, c.time, c.firstValue, {60});
        first->SetDotCount(c.firstDots);
        // A note carries a tie on to the note after it (a rest takes none).
        first->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, !c.secondIsRest);
        const int secondTime = c.time + int(first->GetDuration());
        CBarItem* second = nullptr;
        if (c.secondIsRest) {
            second = s.AddRest(0, 0, secondTime, 0, false);
            static_cast<CRawHead*>(second)->SetNoteValue(c.secondValue);
        } else {
            CRawNote* n = s.AddNote(0, 0, secondTime, c.secondValue, {60});
            n->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
            second = n;
        }
        static_cast<CRawHead*>(second)->SetDotCount(c.secondDots);
        // The records moved with the insertions: find them again.
        CRawNote* f = nullptr;
        CBarItem* sec = nullptr;
        for (CBarItem* i : s.Live(0, 0)) {
            if (i->IsNote() && i->TimeField() == c.time && !f) f = static_cast<CRawNote*>(i);
            else if (i->IsNoteOrRest() && i->TimeField() == secondTime) sec = i;
        }
        ASSERT_TRUE(f && sec) << c.what;
        const int firstDuration = f->Head(0)->Duration();
        const bool joined = JoinNoteWithNext(tb, f, sec);
        EXPECT_EQ(joined, c.joined) << c.what;
        EXPECT_EQ(sec->IsRemoved(), c.joined) << c.what;
        EXPECT_EQ(f->NoteValue(), c.value) << c.what;
        EXPECT_EQ(f->DotCount(), c.joined ? c.dots : c.firstDots) << c.what;
        // A joined note sounds through the second note's head.
        if (c.joined && !c.secondIsRest) {
            EXPECT_GT(int(f->Head(0)->Duration()), firstDuration) << c.what;
        }
    }
}

TEST_F(JoinNote, OnlyATiedNoteOrARestJoins) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    AddNote(0, 0, 0, 3, {60});
    AddNote(0, 0, 480, 3, {60});
    std::vector<CBarItem*> live = Live(0, 0);
    // The first note carries no tie onward.
    EXPECT_FALSE(JoinNoteWithNext(tb, live[0], live[1]));
    // A rest never takes a note in.
    CBarItem* rest = AddRest(0, 0, 960, 0, false);
    EXPECT_FALSE(JoinNoteWithNext(tb, rest, Live(0, 0).back()));
    EXPECT_FALSE(JoinNoteWithNext(tb, nullptr, rest));
}

// Cue size: each selected note and rest takes the cue size (75 percent) and the small flag.
TEST_F(JoinNote, CueSizeMakesTheSelectedNotesAndRestsSmall) {
    AddNote(0, 0, 0, 3, {60}, 0, true);
    AddRest(0, 0, 480, 0, true);
    SelectExtent(0, 0, 0, 0);
    doc->GetSelection()->itemCount = 2;
    doc->OnCommandRange(CNotateAsTask::kCue);
    std::vector<std::pair<int, int>> small;  // (type, time) of the items made small
    for (CBarItem* i : Live(0, 0))
        if (i->IsNoteOrRest() && i->CBaseItem::Scale() == 75 && (i->FlagsA() & CBarItem::kFlag8Bit1))
            small.emplace_back(i->TypeCode(), i->TimeField());
    EXPECT_EQ(small, (std::vector<std::pair<int, int>>{{CNote::kType, 0}, {128, 480}}));
    EXPECT_EQ(doc->GetUndoPosition(), 1);
}

// --- swing eighths over several tracks ---------------------------------------------------------

// Two parts, each a dotted eighth and a sixteenth on beat 1 of bar 0, then a quarter on beat 2
// and a half rest: C5 D5~D5 (the sixteenth tied to the quarter) and E4 F4 G4. Swing Eighths makes
// each pair two even eighths (0 and 240) under one beam. Written into tracks 0 and 1 in either
// order, each part comes out the same: its beam and its tie are placed on the spacing every
// part's rewrite leaves, not on one that depends on whether the other track was rewritten yet.
TEST(SwingEighths, EachPartComesOutTheSameWhateverTrackItIsIn) {
    struct Part {
        int first, second, third;  // pitches
        bool tied;                 // the sixteenth tied to the quarter
    };
    const Part parts[] = {{72, 74, 74, true}, {64, 65, 67, false}};
    // The part's bar: notes and rests as "N time value/pitch" ('>' a tie starts, '<' one ends),
    // "R time value", and beams "B first-last" (the times of the notes they join).
    const auto dump = [](edittest::EditScore& s, int t) {
        std::string out;
        CTrkBar* tb = s.score->GetTrkBar(t, 0);
        for (CBarItem* i : s.Live(t, 0)) {
            std::string one;
            if (i->IsNote()) {
                const NoteHead* h = static_cast<CRawNote*>(i)->Head(0);
                one = "N" + std::to_string(i->TimeField()) + ":" + std::to_string(static_cast<CRawHead*>(i)->NoteValue()) +
                      (static_cast<CRawHead*>(i)->DotCount() ? "." : "") + "/" + std::to_string(h->Pitch()) +
                      (h->HasTieStart() ? ">" : "") + (h->HasTieEnd() ? "<" : "");
            } else if (i->IsRest()) {
                one = "R" + std::to_string(i->TimeField()) + ":" + std::to_string(static_cast<CRawHead*>(i)->NoteValue());
            } else if (i->TypeCode() == CBeam::kType) {
                std::vector<int> joined;
                for (CBarItem* n : s.Live(t, 0)) {
                    tb->SetCurrent();
                    if (n->IsNote() && tb->FindBeamOfNote(n) == i) joined.push_back(n->TimeField());
                }
                one = "B" + (joined.empty() ? std::string("?") : std::to_string(joined.front()) + "-" + std::to_string(joined.back()));
            } else {
                continue;
            }
            out += (out.empty() ? "" : " ") + one;
        }
        return out;
    };
    const char* const swung[] = {"B0-240 N0:4/72 N240:4/74> N480:3/74< R960:2", "B0-240 N0:4/64 N240:4/65 N480:3/67 R960:2"};
    std::vector<std::vector<std::uint8_t>> runs[2];  // per order, track 0's and track 1's run
    for (int order = 0; order < 2; ++order) {
        edittest::EditScore s;
        for (int t = 0; t < 2; ++t) {
            const Part& part = parts[(t + order) % 2];
            CRawNote* dotted = s.AddNote(t, 0, 0, 4, {part.first}, 0, true);
            dotted->SetDotCount(1);
            dotted->Head(0)->SetDuration(360);
            s.AddNote(t, 0, 360, 5, {part.second}, 0, true);
            s.AddNote(t, 0, 480, 3, {part.third}, 0, true);
            static_cast<CRawHead*>(s.AddRest(t, 0, 960, 0, true))->SetNoteValue(2);
            CTrkBar* tb = s.score->GetTrkBar(t, 0);
            tb->SetCurrent();
            tb->Recalc(0);
            if (!part.tied) continue;
            // The tie is built on the notes' columns.
            s.score->GetBar(0)->Respace();
            tb->SetCurrent();
            std::vector<CBarItem*> notes;
            for (CBarItem* i : s.Live(t, 0))
                if (i->IsNote()) notes.push_back(i);
            ASSERT_EQ(notes.size(), 3u);
            static_cast<CRawNote*>(notes[1])->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
            static_cast<CRawNote*>(notes[2])->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
            HandleBuffer tie;
            ASSERT_TRUE(CTie::BuildForNote(notes[1], 480, notes[2]->PositionField(), 1, &tie, true));
            ASSERT_TRUE(tb->InsertBuffer(360, tie));
            tie.Free();
            tb->SetCurrent();
            for (CBarItem* i : s.Live(t, 0))
                if (i->IsNote()) static_cast<CRawNote*>(i)->SelectPart(CRawNote::kAllHeads);
        }
        s.score->GetBar(0)->Respace();
        s.SelectExtent(0, 1, 0, 0);
        s.doc->GetSelection()->itemCount = 8;
        s.doc->GetSelection()->noteCount = 6;
        s.doc->OnCommandRange(CNotateAsTask::kSwing);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(dump(s, t), swung[(t + order) % 2]) << "order " << order << " track " << t;
            runs[order].push_back(s.Run(t, 0));
        }
    }
    EXPECT_TRUE(runs[0][0] == runs[1][1]) << "C5 D5~D5 in track 0, then in track 1";
    EXPECT_TRUE(runs[0][1] == runs[1][0]) << "E4 F4 G4 in track 1, then in track 0";
}

// The same over notated performances: two parts of eight bars, played with starts up to most of
// a quarter late and mixed lengths, are notated (eighths, sixteenths, dotted pairs, triplets,
// ties and beams), written into tracks 0 and 1 in both orders and swung. Whatever track a part
// is in, every bar of it comes out byte for byte the same.
TEST(SwingEighths, NotatedPerformancesComeOutTheSameInEitherTrackOrder) {
    constexpr int kBars = 8;
    std::mt19937 random(35702);
    struct Played {
        int bar, time, length, key;
    };
    std::vector<Played> parts[2];
    for (auto& part : parts)
        for (int b = 0; b < kBars; ++b)
            for (int beat = 0; beat < 4; ++beat) {
                static constexpr int kLengths[] = {90, 120, 200, 240, 330, 480};
                part.push_back({b, beat * 480 + int(random() % 5u) * 60 + int(random() % 3u) * 7,
                                kLengths[random() % 6u], 55 + int(random() % 24u)});
            }
    std::vector<std::vector<std::uint8_t>> swung[2][2];  // per order and part, its bars' runs
    std::vector<std::vector<std::uint8_t>> notated[2][2];
    int changedBars = 0;
    // Order 0 writes the parts into tracks 0 and 1, order 1 into tracks 1 and 0; each part is
    // notated alone in its own score first, so that both orders start from the same bars.
    edittest::EditScore source;
    for (int p = 0; p < 2; ++p)
        for (const Played& n : parts[p]) {
            CTrkBar* tb = source.score->GetTrkBar(p, n.bar);
            tb->SetCurrent();
            PerformanceEvent e;
            e.time = n.time;
            e.duration = n.length;
            e.key = std::uint8_t(n.key);
            e.byte9 = 80;
            ASSERT_TRUE(tb->AddPerformanceNote(e));
        }
    source.doc->GetSelection()->SelectTracks(0, 1, false);
    source.doc->OnCommandRange(CNotateTask::kCommand);
    for (int order = 0; order < 2; ++order) {
        edittest::EditScore s;
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b <= kBars; ++b) {
                const std::vector<std::uint8_t> run = source.Run(p, b);
                ASSERT_TRUE(CTrkBar::CopyRunInto(s.score->GetTrkBar((p + order) % 2, b), run.data(), std::uint32_t(run.size())));
            }
        for (int b = 0; b <= kBars; ++b) s.score->GetBar(b)->Respace();
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b <= kBars; ++b) notated[order][p].push_back(s.Run((p + order) % 2, b));
        s.doc->GetSelection()->SelectTracks(0, 1, false);
        s.doc->OnCommandRange(CNotateAsTask::kSwing);
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b <= kBars; ++b) {
                swung[order][p].push_back(s.Run((p + order) % 2, b));
                if (order == 0 && swung[0][p].back() != notated[0][p][std::size_t(b)]) ++changedBars;
            }
    }
    ASSERT_TRUE(notated[0][0] == notated[1][0] && notated[0][1] == notated[1][1]) << "the orders start alike";
    EXPECT_GT(changedBars, kBars) << "Swing Eighths rewrote the parts";
    for (int p = 0; p < 2; ++p)
        for (int b = 0; b <= kBars; ++b)
            EXPECT_TRUE(swung[0][p][std::size_t(b)] == swung[1][p][std::size_t(b)]) << "part " << p << " bar " << b;
}

// One voice of track 0's bar 0 written from (note or rest, time, value, dots, pitch, where the
// head sounds, tied to the next note, a triplet), its first `selected` notes and rests (all of
// them by default) selected, then rewritten by a Notate As command.
namespace rewritten {
struct Item {
    bool note;
    int time, value, dots, pitch, sounds;
    bool tieOn;           // a tie from this note to the voice's next note
    bool triplet = false;  // written as a triplet (3 in the time of 2)
};
void Write(edittest::EditScore& s, const std::vector<Item>& items, int command = CNotateAsTask::kSwing, int selected = -1) {
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    if (selected < 0) selected = int(items.size());
    int notes = 0, taken = 0;
    for (const Item& it : items) {
        const bool chosen = taken++ < selected;
        if (!it.note) {
            auto* r = static_cast<CRawHead*>(s.AddRest(0, 0, it.time, 0, chosen));
            r->SetNoteValue(it.value);
            r->SetDotCount(it.dots);
            continue;
        }
        CRawNote* n = s.AddNote(0, 0, it.time, it.value, {it.pitch}, 0, chosen);
        n->SetDotCount(it.dots);
        if (it.triplet) {
            n->SetTupletCount(3);
            n->SetTupletSpace(2);
        }
        n->Head(0)->SetStartOffset(std::int16_t(it.sounds - it.time));
        n->Head(0)->SetDuration(100);
        notes += chosen;
    }
    tb->SetCurrent();
    tb->Recalc(0);
    // The ties, each from a note to the voice's next note, built on the notes' columns.
    s.score->GetBar(0)->Respace();
    tb->SetCurrent();
    for (std::size_t k = 0; k + 1 < items.size(); ++k) {
        if (!items[k].tieOn) continue;
        CRawNote* from = nullptr;
        CRawNote* to = nullptr;
        for (CBarItem* i : s.Live(0, 0)) {
            if (i->IsNote() && i->TimeField() == items[k].time) from = static_cast<CRawNote*>(i);
            if (i->IsNote() && i->TimeField() == items[k + 1].time) to = static_cast<CRawNote*>(i);
        }
        ASSERT_TRUE(from && to);
        from->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
        to->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
        HandleBuffer tie;
        ASSERT_TRUE(CTie::BuildForNote(from, items[k + 1].time, to->PositionField(), 1, &tie, false));
        ASSERT_TRUE(tb->InsertBuffer(items[k].time, tie));
        tie.Free();
        tb->SetCurrent();
    }
    s.score->GetBar(0)->Respace();
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->itemCount = selected;
    s.doc->GetSelection()->noteCount = notes;
    s.doc->OnCommandRange(command);
}
// The bar's notes and rests: "N time:value/pitch@sounds" (a dot after the value per dot, '>'
// when a tie found from the note ends on the voice's next note, '<' when a tie found into the
// note starts on the voice's note before) and "R time:value", "[3:2]" after a triplet's.
std::string Dump(edittest::EditScore& s) {
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    std::vector<CBarItem*> items;
    for (CBarItem* i : s.Live(0, 0))
        if (i->IsNoteOrRest()) items.push_back(i);
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        CBarItem* i = items[k];
        auto* h = static_cast<CRawHead*>(i);
        std::string one = std::string(i->IsNote() ? "N" : "R") + std::to_string(i->TimeField()) + ":" + std::to_string(h->NoteValue()) +
                          std::string(std::size_t(h->DotCount()), '.');
        if (i->IsNote()) {
            auto* n = static_cast<CRawNote*>(i);
            one += "/" + std::to_string(n->Head(0)->Pitch()) + "@" + std::to_string(i->TimeField() + n->Head(0)->StartOffset());
            tb->SetCurrent();
            CBarItem* from = tb->FindTieFrom(i, 0);
            if (from && k + 1 < items.size() && CTieType::Of(from)->EndPositionField() == items[k + 1]->PositionField()) one += ">";
            tb->SetCurrent();
            CBarItem* into = tb->FindTieInto(i, 0);
            if (into && k > 0 && into->PositionField() == items[k - 1]->PositionField()) one += "<";
        }
        if (h->TupletCount()) one += "[" + std::to_string(h->TupletCount()) + ":" + std::to_string(h->TupletSpace()) + "]";
        out += (out.empty() ? "" : " ") + one;
    }
    return out;
}
}  // namespace rewritten

// A tie that leaves or reaches the note Swing Eighths moves goes with it. Beat 1: a triplet
// quarter C5 tied to a triplet eighth C5 at 320; beat 2: a dotted eighth E5 and a sixteenth F5
// at 840 tied to a quarter F5 on beat 3; a quarter rest. The off-beat notes become eighths at
// 240 and 720, sounding where they were played, and the ties still join the same notes: C5 to
// C5 at 240, F5 at 720 to F5 at 960.
TEST(SwingEighths, ATieGoesWithTheNoteThatMoves) {
    edittest::EditScore s;
    rewritten::Write(s, {{true, 0, 3, 0, 72, 0, true, true},
                                {true, 320, 4, 0, 72, 320, false, true},
                                {true, 480, 4, 1, 76, 480, false},
                                {true, 840, 5, 0, 77, 840, true},
                                {true, 960, 3, 0, 77, 960, false},
                                {false, 1440, 3, 0, 0, 0, false}});
    EXPECT_EQ(rewritten::Dump(s), "N0:4/72@0> N240:4/72@320< N480:4/76@480 N720:4/77@840> N960:3/77@960< R1440:3");
    int ties = 0;
    for (CBarItem* i : s.Live(0, 0)) ties += i->TypeCode() == CTie::kType;
    EXPECT_EQ(ties, 2);
}

// A beat whose notes do not end with it is no swung pair: an eighth C5 and a quarter D5 held over
// beat 2, then an eighth E5, stay as they are (the quarter rewritten as an eighth would put E5
// and every later note of the bar a beat's half early). The quarter F5 on beat 3 is a beat of
// its own; the dotted eighth G5 and sixteenth A5 of beat 4 still become two eighths.
TEST(SwingEighths, ANoteHeldOverTheBeatLeavesItsBeatAsItIs) {
    edittest::EditScore s;
    rewritten::Write(s, {{true, 0, 4, 0, 72, 0, false},
                         {true, 240, 3, 0, 74, 240, false},
                         {true, 720, 4, 0, 76, 720, false},
                         {true, 960, 3, 0, 77, 960, false},
                         {true, 1440, 4, 1, 79, 1440, false},
                         {true, 1800, 5, 0, 81, 1800, false}});
    EXPECT_EQ(rewritten::Dump(s), "N0:4/72@0 N240:3/74@240 N720:4/76@720 N960:3/77@960 N1440:4/79@1440 N1680:4/81@1800");
}

// Notate As Triplet moves notes too: two eighths, C5 and E5, the E5 tied to a quarter E5 on beat
// 2, become a triplet quarter C5 and a triplet eighth E5 at 320 (the E5 sounding at 240 as
// played), and the tie leaves the E5 where it now stands.
TEST(NotateAsTriplet, ATieGoesWithTheNoteThatMoves) {
    edittest::EditScore s;
    rewritten::Write(s, {{true, 0, 4, 0, 72, 0, false},
                         {true, 240, 4, 0, 76, 240, true},
                         {true, 480, 3, 0, 76, 480, false},
                         {false, 960, 2, 0, 0, 0, false}},
                     CNotateAsTask::kTriplet, 2);
    EXPECT_EQ(rewritten::Dump(s), "N0:3/72@0[3:2] N320:4/76@240>[3:2] N480:3/76@480< R960:2");
}

// A pair whose second item stands in the beat's first half (a sixteenth and a dotted eighth,
// either of them a rest) still becomes an eighth on the beat and an eighth on its off-beat, in
// its order, and each note sounds where it was played.
TEST(SwingEighths, TheSecondOfAShortLongPairIsTheOffBeatEighth) {
    struct Case {
        const char* what;
        std::vector<rewritten::Item> beat;
        const char* swung;
    };
    const Case cases[] = {
        {"a sixteenth C5 played 30 late, a dotted-eighth rest",
         {{true, 0, 5, 0, 72, 30, false}, {false, 120, 4, 1, 0, 0, false}},
         "N0:4/72@30 R240:4"},
        {"a sixteenth rest, a dotted eighth C5",
         {{false, 0, 5, 0, 0, 0, false}, {true, 120, 4, 1, 72, 120, false}},
         "R0:4 N240:4/72@120"},
        {"a sixteenth C5, a dotted eighth D5",
         {{true, 0, 5, 0, 72, 0, false}, {true, 120, 4, 1, 74, 120, false}},
         "N0:4/72@0 N240:4/74@120"},
        {"a dotted-eighth rest, a sixteenth C5",
         {{false, 0, 4, 1, 0, 0, false}, {true, 360, 5, 0, 72, 360, false}},
         "R0:4 N240:4/72@360"},
    };
    for (const Case& c : cases) {
        edittest::EditScore s;
        std::vector<rewritten::Item> bar = c.beat;
        bar.push_back({true, 480, 3, 0, 76, 480, false});
        bar.push_back({false, 960, 2, 0, 0, 0, false});
        rewritten::Write(s, bar);
        EXPECT_EQ(rewritten::Dump(s), std::string(c.swung) + " N480:3/76@480 R960:2") << c.what;
    }
}

// --- Improv's beat map ------------------------------------------------------------------------

class ImprovMap : public ::testing::Test, public edittest::TranscribeScore {
protected:
    // The map over the reference track 0, as the command builds it.
    std::vector<CImprovTask::Beat> Map() {
        CImprovTask task;
        task.Attach(doc.get(), CImprovTask::kCommand, 0);
        task.BuildBeatMap();
        return task.Map();
    }
};

TEST_F(ImprovMap, OneReferenceNotePerBeatMapsOntoTheBeatsOfEachBar) {
    // Six notes played at an uneven pace: four beats of bar 0, two of bar 1, then the end.
    const int played[] = {0, 500, 950, 1500, 1900 - 1920, 2600 - 1920};
    for (int i = 0; i < 4; ++i) Play(0, played[i], 100, 60);
    Play(1, played[4] + 1920 - 1920 + 0, 100, 60);
    Play(1, played[5], 100, 60);
    const auto map = Map();
    ASSERT_EQ(map.size(), 7u);
    const int written[][2] = {{0, 0}, {0, 480}, {0, 960}, {0, 1440}, {1, 0}, {1, 480}, {1, 960}};
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].bar, written[i][0]) << i;
        EXPECT_EQ(map[i].written, written[i][1]) << i;
        EXPECT_EQ(map[i].length, 480) << i;
    }
    EXPECT_EQ(map.back().played, 1920 * score->GetBarCount()) << "the closing entry is the score's end";
}

TEST_F(ImprovMap, NotesStruckTogetherMarkOneBeat) {
    Play(0, 0, 100, 60);
    Play(0, 0, 100, 64);
    Play(0, 600, 100, 60);
    const auto map = Map();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].played, 0);
    EXPECT_EQ(map[1].played, 600);
    for (std::size_t i = 0; i + 1 < map.size(); ++i) EXPECT_LT(map[i].played, map[i + 1].played);
}

// Tempo marks among the bars' own items follow the beats they were played in, their values
// scaled so the music keeps its played speed: a stretch of 600 played ticks written as a beat
// of 480 plays at 480/600 of the tempo. The bars' beat charts stay where they are.
class ImprovBars : public ImprovMap {
protected:
    struct Mark {
        int bar, time, tempo;
        bool operator==(const Mark&) const = default;
        friend void PrintTo(const Mark& m, std::ostream* os) {
            *os << "bar " << m.bar << " at " << m.time << " tempo " << m.tempo;
        }
    };
    void AddMark(int b, int time, int tempo) {
        std::uint8_t bytes[CTempo::kSize] = {};
        CTempo* mark = MakeTempoItem(bytes, tempo);
        mark->SetTimeField(std::int16_t(time));
        ASSERT_TRUE(score->GetBar(b)->InsertItemSorted(mark));
    }
    // Each bar's live own items of one type.
    std::vector<Mark> Own(int type) {
        std::vector<Mark> found;
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CItemArray* own = score->GetBar(b)->GetItemArray();
            for (int i = 0; own && i < own->GetCount(); ++i) {
                auto* item = static_cast<CBarItem*>(own->GetAt(i));
                if (item->IsRemoved() || item->TypeCode() != type) continue;
                const int tempo = type == CTempo::kTypeCode ? static_cast<CTempo*>(item)->GetValue() : 0;
                found.push_back({b, item->TimeField(), tempo});
            }
        }
        return found;
    }
};

TEST_F(ImprovBars, TempoMarksFollowTheirBeatsAndKeepThePlayedSpeed) {
    // Reference beats played at 0, 600 and 1200 of bar 0 and at bar 1's start: stretches of 600,
    // 600 and 720 ticks, then one that runs to the score's end.
    for (const int at : {0, 600, 1200}) Play(0, at, 100, 60);
    Play(1, 0, 100, 60);
    const int rest = 1920 * (score->GetBarCount() - 1);
    struct Case {
        Mark played, written;
    };
    const Case cases[] = {
        {{0, 300, 10000}, {0, 240, 8000}},   // half the first stretch, 600 played ticks a beat
        {{0, 1560, 9000}, {0, 1200, 6000}},  // half the third, 720 played ticks a beat
        {{1, 0, 12000}, {0, 1440, std::clamp(12000 * 480 / rest, CTempo::kMinTempo, CTempo::kMaxTempo)}},
    };
    const auto chartsBefore = Own(CBar::kBeatChartType);
    // A new score starts with a mark of 96 at bar 0's start: it stays there, at 76.80.
    ASSERT_EQ(Own(CTempo::kTypeCode), (std::vector<Mark>{{0, 0, 9600}}));
    for (const Case& c : cases) AddMark(c.played.bar, c.played.time, c.played.tempo);
    const int barTempo = score->GetBar(0)->GetTempo();
    std::vector<Mark> expected{{0, 0, 7680}};
    for (const Case& c : cases) expected.push_back(c.written);
    doc->OnCommandRange(CImprovTask::kCommand);
    EXPECT_EQ(doc->GetUndoPosition(), 1);
    EXPECT_EQ(Own(CTempo::kTypeCode), expected);
    EXPECT_EQ(Own(CBar::kBeatChartType), chartsBefore);
    EXPECT_EQ(score->GetBar(0)->GetTempo(), barTempo * 480 / 600) << "the tempo bar 0 starts with";
}

}  // namespace
