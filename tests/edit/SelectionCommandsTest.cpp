// The commands that set one thing on every selected item, run through the document's command
// handler as the menus and keys send them: transpose, nudge, hide and show, playback off and on,
// the play voice and stem lengths. Each is undone to the bytes it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "edit/EditFixture.h"
#include "edit/ModifyDlgs.h"
#include "edit/ModifyTasks.h"
#include "edit/NoteToRawTask.h"
#include "edit/PerformanceDlgs.h"
#include "edit/PerformanceTasks.h"
#include "edit/SelectionTasks.h"
#include "edit/StemDlg.h"
#include "edit/Transcriber.h"
#include "edit/TransposeDlg.h"
#include "framework/Clock.h"
#include "framework/Globals.h"
#include "model/Clef.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/Lyric.h"
#include "model/PlaybackMarks.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/TrkBarEntryFields.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "model/ModelGlobals.h"
#include "notation/Beaming.h"
#include "notation/RawNote.h"
#include "platform/Theory.h"
#include "platform/StdDlg.h"

using edittest::EditScore;
using edittest::PagesListedWhole;
namespace ui = fw::uitest;

namespace {

CRawNote* FirstNote(EditScore& s, int t, int b) {
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNoteOrRawNote()) return static_cast<CRawNote*>(item);
    return nullptr;
}

// A selected note of the pitches in track t's bar b, each head written where its pitch stands
// in the bar's clef and key.
CRawNote* PlacedNote(EditScore& s, int t, int b, std::vector<int> pitches) {
    CRawNote* note = s.AddNote(t, b, 0, 3, pitches, 0, true);
    int clef = 0, key = 0;
    s.score->GetTrkBar(t, b)->GetClefAndKeyAt(0, &clef, &key);
    for (int i = 0; i < note->HeadCountField(); ++i) {
        note->Head(i)->SetPosition(CTheory::PitchToStaffPos(note->Head(i)->Pitch(), clef, key));
        note->Head(i)->SetAccidental(0);
    }
    s.SelectExtent(t, t, b, b);
    s.doc->GetSelection()->itemCount = 1;
    return note;
}

// Selects track t's bar b's first note again, with only the heads of the mask (bit i: head i).
// The walk leaves its selection out of the undo state, so an undo gives the bar back unselected.
void Reselect(EditScore& s, int t, int b, unsigned heads = ~0u) {
    CRawNote* note = FirstNote(s, t, b);
    note->Select();
    for (int i = 0; i < note->HeadCountField(); ++i)
        note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, (heads >> i) & 1);
    s.SelectExtent(t, t, b, b);
    s.doc->GetSelection()->itemCount = 1;
}

// Runs the transpose command with the dialog set to these choices and OK.
void TransposeWith(EditScore& s, int up, int diatonic, int index) {
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] {
            auto& dlg = static_cast<CStdDlg&>(d);
            dlg.SetCheck(diatonic ? CTransposeDlg::kDiatonic : CTransposeDlg::kChromatic, true);
            dlg.DispatchControl(diatonic ? CTransposeDlg::kDiatonic : CTransposeDlg::kChromatic);
            dlg.DispatchControl(up ? CTransposeDlg::kUp : CTransposeDlg::kDown);
            dlg.SetComboSel(CTransposeDlg::kInterval, index);
            dlg.DispatchControl(CTransposeDlg::kInterval);
        });
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(CTransposeTask::kCommand);
    ui::RunUntilIdle();
}

}  // namespace

// Each of the eighteen intervals up and down from a C: the head moves by the interval's
// semitones and its staff position by the interval's steps; the note stays selected and undo
// gives the bar back.
TEST(Transpose, EveryChromaticIntervalBothWays) {
    const int steps[18] = {0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7};
    const int semitones[18] = {1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 11, 11, 12};
    EditScore s;
    ui::Session session;
    PlacedNote(s, 0, 0, {72});
    const int from = FirstNote(s, 0, 0)->Head(0)->Position();
    const auto before = s.Run(0, 0);
    for (int index = 0; index < 18; ++index)
        for (int up : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "interval " << index << (up ? " up" : " down"));
            Reselect(s, 0, 0);
            TransposeWith(s, up, 0, index);
            CRawNote* note = FirstNote(s, 0, 0);
            ASSERT_NE(note, nullptr);
            const int sign = up ? 1 : -1;
            EXPECT_EQ(note->Head(0)->Pitch(), 72 + sign * semitones[index]);
            EXPECT_EQ(note->Head(0)->Position(), from + sign * steps[index]);
            EXPECT_TRUE(note->IsSelectedBit()) << "the selection stays";
            s.doc->Undo();
            EXPECT_EQ(s.Run(0, 0), before);
        }
    // The augmented unison keeps the letter and sharpens it.
    TransposeWith(s, 1, 0, 0);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Accidental(), CTheory::kSharp);
}

// Diatonic: the octave moves a C to the C above, the unison keeps the pitch; the key commands
// set the dialog's next choice to a diatonic octave their way; cancel changes nothing.
TEST(Transpose, StepsKeyCommandsAndCancel) {
    EditScore s;
    ui::Session session;
    PlacedNote(s, 0, 0, {60});
    const auto before = s.AllRuns();
    TransposeWith(s, 1, 1, 7);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 72);
    s.doc->Undo();
    TransposeWith(s, 1, 1, 0);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 60);
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);

    g_edit.transpose = {1, 0, 3, 3};
    s.doc->OnCommandRange(CTransposeTask::kOctaveDown);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 48);
    EXPECT_EQ(g_edit.transpose.up, 0);
    EXPECT_EQ(g_edit.transpose.diatonic, 1);
    EXPECT_EQ(g_edit.transpose.diatonicIndex, 7);
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 60);
    s.doc->Undo();
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);

    const int undo = s.doc->GetUndoCount();
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDCANCEL); });
    s.doc->OnCommandRange(CTransposeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(s.AllRuns(), before);
    EXPECT_EQ(s.doc->GetUndoCount(), undo);
}

// A diatonic step up over the bars of two systems takes each G to the next note of the key in
// force where it stands: a clef 1 in the middle of bar 1 (after its note) and three flats at the
// start of bar 2 hold from bar 2 to the first system's end, so there the G (written for clef 1
// and three flats) goes to A flat, 68; in bars 0 and 1 (clef 0, no key) and in the second
// system (its staff at clef 0, no key) to A, 69.
TEST(Transpose, EachNoteStepsInTheClefAndKeyInForceInItsSystemAcrossTheBars) {
    EditScore s;
    ui::Session session;
    CScore* score = s.score;
    ASSERT_GE(score->GetLineCount(), 2);
    CLine* second = score->GetLine(1);
    const int secondFirst = second->GetFirstBarIndex();
    ASSERT_GE(secondFirst, 4) << "bars 0 to 3 in the first system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefOneInBarOneAndThreeFlatsInBarTwo());
    second->GetStaff(0)->SetClef(0);
    second->GetStaff(0)->SetKey(0);
    const std::vector<int> bars = {0, 1, 2, 3, secondFirst, secondFirst + 1};
    for (int b : bars) PlacedNote(s, 0, b, {67});
    ASSERT_NE(FirstNote(s, 0, 2)->Head(0)->Position(), FirstNote(s, 0, 0)->Head(0)->Position()) << "clef 1 writes G elsewhere";
    s.SelectExtent(0, 0, 0, secondFirst + 1);
    s.doc->GetSelection()->itemCount = int(bars.size());
    TransposeWith(s, 1, 1, 1);
    for (int b : bars) {
        SCOPED_TRACE(testing::Message() << "bar " << b);
        EXPECT_EQ(FirstNote(s, 0, b)->Head(0)->Pitch(), b == 2 || b == 3 ? 68 : 69);
    }
}

// A head drawn on the staff below steps in that staff's clef and key, the note's other head in
// its own: track 1's note of bar 0 holds B (71) on the middle line of its treble staff (clef 0,
// no key) and D (50) on the middle line of track 2's bass staff (clef 1, no key). A diatonic step
// up gives C (72) on the treble staff and E (52) on the bass staff, each a line's step higher;
// read in the treble clef, the D's line would have given 51.
TEST(Transpose, AHeadDrawnOnTheStaffBelowStepsInThatStaffsClefAndKey) {
    EditScore s;
    ui::Session session;
    CLine* line = s.score->GetLine(0);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetStaff(2), nullptr);
    line->GetStaff(1)->SetClef(0);
    line->GetStaff(1)->SetKey(0);
    line->GetStaff(2)->SetClef(1);
    line->GetStaff(2)->SetKey(0);
    CRawNote* note = s.AddNote(1, 0, 0, 3, {71, 50}, 0, true);
    note->Head(0)->SetPosition(0);
    note->Head(1)->SetPosition(0);
    note->SetCrossStaffOffset(1, 1);
    s.SelectExtent(1, 1, 0, 0);
    s.doc->GetSelection()->itemCount = 1;
    TransposeWith(s, 1, 1, 1);
    note = FirstNote(s, 1, 0);
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(note->HeadCountField(), 2);
    std::vector<std::tuple<int, int, int>> heads;
    for (int i = 0; i < 2; ++i)
        heads.emplace_back(note->Head(i)->CrossStaffOffset(), note->Head(i)->Pitch(), note->Head(i)->Position());
    std::sort(heads.begin(), heads.end());
    EXPECT_EQ(heads, (std::vector<std::tuple<int, int, int>>{{0, 72, 1}, {1, 52, 1}}));
}

// A note whose stem the bar's other voice keeps is laid out for its new place all the same: track
// 0's bar 0 holds B (71) on the treble staff's middle line in voice 0, its dot set off the line
// (dot offset 1) as the layout leaves it, and E (64) in voice 1 at the same time, unselected. A
// diatonic step up takes the B to C (72) in the third space, where the dot stands level with the
// head (dot offset 0); its accidental stays none, so the accidentals give no reason to lay it out.
TEST(Transpose, ANoteWhoseStemTheOtherVoiceKeepsIsLaidOutForItsNewPlace) {
    EditScore s;
    ui::Session session;
    CRawNote* b = PlacedNote(s, 0, 0, {71});
    ASSERT_EQ(b->Head(0)->Position(), 0) << "B on the middle line";
    b->LayoutChord();
    ASSERT_EQ(b->Head(0)->DotOffset(), 1);
    CRawNote* e = s.AddNote(0, 0, 0, 3, {64}, 1, false);
    e->Head(0)->SetPosition(-3);
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    tb->GetVoiceStats(nullptr, false);
    ASSERT_TRUE(tb->HasOtherVoice(0));
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->itemCount = 1;
    TransposeWith(s, 1, 1, 1);
    CRawNote* moved = nullptr;
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsNote() && item->VoiceField() == 0) moved = static_cast<CRawNote*>(item);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Head(0)->Pitch(), 72);
    EXPECT_EQ(moved->Head(0)->Position(), 1);
    EXPECT_EQ(moved->Head(0)->DotOffset(), 0);
}

// The transposed note's stem follows its voice's stem setting where the bar has no other voice,
// and stays as it is where another voice keeps it. Middle C (60) stands below the middle line
// (stem up when automatic); a diatonic octave up puts it on the C (72) above the middle line,
// where an automatic stem turns down; a voice set to up or down keeps its way.
TEST(Transpose, TheStemTakesTheVoicesSettingUnlessAnotherVoiceKeepsIt) {
    struct Case {
        int setting;
        bool otherVoice;
        bool up;
    };
    const Case cases[] = {
        {0, false, false},  // automatic: the C above the middle line turns its stem down
        {1, false, true},   // the voice's stems go up
        {2, false, false},  // the voice's stems go down
        {0, true, true},    // the other voice keeps the stem as it stood
        {2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << (c.otherVoice ? " with" : " without")
                                        << " another voice");
        EditScore s;
        ui::Session session;
        CRawNote* note = PlacedNote(s, 0, 0, {60});
        ASSERT_LT(note->Head(0)->Position(), 0);
        note->SetStemUpBit(true);
        s.score->GetTrack(0)->SetVoiceStem(0, c.setting);
        if (c.otherVoice) {
            CRawNote* e = s.AddNote(0, 0, 0, 3, {52}, 1, false);
            e->Head(0)->SetPosition(-10);
        }
        CTrkBar* tb = s.score->GetTrkBar(0, 0);
        tb->GetVoiceStats(nullptr, false);
        ASSERT_EQ(tb->HasOtherVoice(0), c.otherVoice);
        s.SelectExtent(0, 0, 0, 0);
        s.doc->GetSelection()->itemCount = 1;
        TransposeWith(s, 1, 1, 7);
        CRawNote* moved = nullptr;
        for (CBarItem* item : s.Live(0, 0))
            if (item->IsNote() && item->VoiceField() == 0) moved = static_cast<CRawNote*>(item);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->Head(0)->Pitch(), 72);
        EXPECT_EQ(moved->Head(0)->Position(), 1);
        EXPECT_EQ(moved->IsStemUp(), c.up);
    }
}

// The bar's recalculation still takes the beamed mark off a note no beam covers: track 0's bar 0
// holds C (60) alone, marked beamed with no beam in the bar; an octave up gives C (72) without
// the mark.
TEST(Transpose, ANoteMarkedBeamedWhereNoBeamCoversItLosesTheMark) {
    EditScore s;
    CRawNote* note = PlacedNote(s, 0, 0, {60});
    note->SetFlagBit(CRawHead::kBeamedBit, true);
    ASSERT_TRUE(note->IsBeamed());
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    note = FirstNote(s, 0, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Head(0)->Pitch(), 72);
    EXPECT_FALSE(note->IsBeamed());
}

// A beam over transposed notes is laid out again by the bar's recalculation: track 0's bar 10
// holds eighths C, D, E and F sharp (60, 62, 64, 66) beamed by hand, the beam's layout request
// cleared; an octave up gives 72, 74, 76 and 78 under a beam that no longer asks for its layout.
TEST(Transpose, TheBeamOverTransposedNotesIsLaidOutAgain) {
    EditScore s;
    for (int k = 0; k < 4; ++k) s.AddNote(0, 10, 240 * k, 4, {60 + 2 * k}, 0, true);
    s.score->GetTrkBar(0, 10)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 10, 10);
    s.doc->OnCommandRange(35201);
    const auto beamOf = [&] {
        CBarItem* beam = nullptr;
        for (CBarItem* item : s.Live(0, 10))
            if (item->IsBeam()) beam = item;
        return beam;
    };
    CBarItem* beam = beamOf();
    ASSERT_NE(beam, nullptr) << "beamed by hand";
    beam->SetFlagsA(std::uint8_t(beam->FlagsA() & ~CBarItem::kRelayoutBit));
    std::vector<int> pitches;
    for (CBarItem* item : s.Live(0, 10))
        if (item->IsNote()) item->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 10, 10);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    for (CBarItem* item : s.Live(0, 10))
        if (item->IsNote()) pitches.push_back(static_cast<CRawNote*>(item)->Head(0)->Pitch());
    EXPECT_EQ(pitches, (std::vector<int>{72, 74, 76, 78}));
    beam = beamOf();
    ASSERT_NE(beam, nullptr);
    EXPECT_FALSE(beam->FlagsA() & CBarItem::kRelayoutBit);
}

// A slur over transposed notes is attached and laid out again by the bar's recalculation: track
// 0's bar 1 holds quarters D and E (62, 64) under a slur added by the menu, the slur's layout
// request cleared; an octave up gives 74 and 76 under a slur that no longer asks for its layout.
TEST(Transpose, TheSlurOverTransposedNotesIsLaidOutAgain) {
    EditScore s;
    for (int i = 0; i < 2; ++i) s.AddNote(0, 1, 480 * i, 3, {62 + 2 * i}, 0, true);
    s.score->GetTrkBar(0, 1)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(35301);
    const auto slurOf = [&] {
        CBarItem* slur = nullptr;
        for (CBarItem* item : s.Live(0, 1))
            if (item->IsSlur()) slur = item;
        return slur;
    };
    CBarItem* slur = slurOf();
    ASSERT_NE(slur, nullptr);
    slur->SetFlagsA(std::uint8_t(slur->FlagsA() & ~CBarItem::kRelayoutBit));
    for (CBarItem* item : s.Live(0, 1))
        if (item->IsNote()) item->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    std::vector<int> pitches;
    for (CBarItem* item : s.Live(0, 1))
        if (item->IsNote()) pitches.push_back(static_cast<CRawNote*>(item)->Head(0)->Pitch());
    EXPECT_EQ(pitches, (std::vector<int>{74, 76}));
    slur = slurOf();
    ASSERT_NE(slur, nullptr);
    EXPECT_FALSE(slur->FlagsA() & CBarItem::kRelayoutBit);
}

// Percussion and tablature tracks stay; a head the move would take past 127 stays too.
TEST(Transpose, PercussionTablatureAndTheMidiRangeStay) {
    EditScore s;
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        EditScore t;
        t.score->GetTrack(0)->SetStaffKind(kind);
        PlacedNote(t, 0, 0, {60});
        const auto before = t.Run(0, 0);
        t.doc->OnCommandRange(CTransposeTask::kOctaveUp);
        EXPECT_EQ(t.Run(0, 0), before);
    }
    PlacedNote(s, 0, 0, {120});
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 120);
}

namespace {
// Bar 0 of track 0 of `s` holds quarters C (60) at 0, E (64) at 480 and G (67) at 960 in
// columns 0, 256 and 512, a lyric under C, a dynamic under E and a lyric under G, each at its
// note's column; C and E are selected.
void AddNotesWithLyricsAndADynamic(EditScore& s) {
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    const struct {
        int time, pitch, column, attached;
        bool selected;
    } notes[] = {{0, 60, 0, CLyric::kTypeCode, true}, {480, 64, 256, CDynamic::kType, true}, {960, 67, 512, CLyric::kTypeCode, false}};
    for (const auto& n : notes) {
        s.AddNote(0, 0, n.time, 3, {n.pitch}, 0, n.selected)->SetPositionField(std::int16_t(n.column));
        tb->SetCurrent();
        CBarItem* attached = tb->NewItem(n.attached, n.time);
        ASSERT_NE(attached, nullptr);
        attached->SetPositionField(std::int16_t(n.column));
    }
}
}  // namespace

// The lyric and the dynamic at a transposed note's column are laid out again (they keep the
// request, which the bar's recalculation leaves to the page's layout); those of a note left
// alone are not. Bar 0 of track 0 holds quarters C (60) at 0, E (64) at 480 and G (67) at 960
// in columns 0, 256 and 512, a lyric under C, a dynamic under E and a lyric under G, none asking
// for its layout; C and E selected. An octave up gives C 72 and E 76, G stays 67.
TEST(Transpose, TheLyricAndDynamicAtATransposedNotesColumnAreLaidOutAgain) {
    EditScore s;
    AddNotesWithLyricsAndADynamic(s);
    if (HasFatalFailure()) return;
    for (CBarItem* item : s.Live(0, 0))
        if (!item->IsNote()) item->SetFlagsA(std::uint8_t(item->FlagsA() & ~CBarItem::kRelayoutBit));
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    std::vector<int> pitches, laidOutAgain;
    for (CBarItem* item : s.Live(0, 0)) {
        if (item->IsNote()) pitches.push_back(static_cast<CRawNote*>(item)->Head(0)->Pitch());
        else if ((item->TypeCode() == CLyric::kTypeCode || item->TypeCode() == CDynamic::kType) &&
                 (item->FlagsA() & CBarItem::kRelayoutBit))
            laidOutAgain.push_back(item->PositionField());
    }
    std::sort(pitches.begin(), pitches.end());
    std::sort(laidOutAgain.begin(), laidOutAgain.end());
    EXPECT_EQ(pitches, (std::vector<int>{67, 72, 76}));
    EXPECT_EQ(laidOutAgain, (std::vector<int>{0, 256})) << "C's lyric and E's dynamic, not G's lyric";
}

// The tie between two transposed notes goes with them and is laid out again: quarters G (67) at
// 0 and 480 of track 0's bar 11, written where G stands in the bar's clef and key, tied by the
// menu's Add Tie, the tie's layout request cleared, both selected; an octave up gives two Gs of
// 79 and a tie of 79 asking for its layout.
TEST(Transpose, TheTieBetweenTransposedNotesIsLaidOutAgain) {
    EditScore s;
    int clef = 0, key = 0;
    s.score->GetTrkBar(0, 11)->GetClefAndKeyAt(0, &clef, &key);
    for (int time : {0, 480}) s.AddNote(0, 11, time, 3, {67}, 0, true)->Head(0)->SetPosition(CTheory::PitchToStaffPos(67, clef, key));
    s.score->GetTrkBar(0, 11)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 11, 11);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(35300);
    std::vector<CBarItem*> ties;
    for (CBarItem* item : s.Live(0, 11))
        if (item->IsTie()) ties.push_back(item);
    ASSERT_EQ(ties.size(), 1u);
    ties[0]->SetFlagsA(std::uint8_t(ties[0]->FlagsA() & ~CBarItem::kRelayoutBit));
    for (CBarItem* item : s.Live(0, 11))
        if (item->IsNote()) item->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 11, 11);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CTransposeTask::kOctaveUp);
    std::vector<int> pitches;
    CBarItem* tie = nullptr;
    for (CBarItem* item : s.Live(0, 11)) {
        if (item->IsNote()) pitches.push_back(static_cast<CRawNote*>(item)->Head(0)->Pitch());
        if (item->IsTie()) tie = item;
    }
    EXPECT_EQ(pitches, (std::vector<int>{79, 79}));
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(CTieType::Of(tie)->Pitch(), 79);
    EXPECT_TRUE(tie->FlagsA() & CBarItem::kRelayoutBit);
}

namespace {

// Transpose with the dialog answered OK on the choices as they stand.
struct TransposeOk : CTransposeTask {
    bool RunDialog() override { return true; }
};

}  // namespace

// An augmented unison up (the dialog's first chromatic interval) over bars 1-4 of three tracks,
// each holding voice 0's quarters C, D, C, E (60, 62, 60, 64) written on their treble steps
// without accidentals: a run whose every record is a selected note without marks, of a voice the
// walk takes, goes in one pass once the walk has listed its page whole, and comes to what the
// walk over its notes leaves, which takes every track bar where the document's redraw does not
// go into the operation. By hand: each taken head keeps its step and letter and is sharpened
// (C# 61, D# 63, C# 61, E# 65), its sharp shown where its step has none yet in the bar: the
// second C# (time 960) finds the sharp the first left on its step and shows none, the others
// show theirs. A head the walk does not take keeps its pitch and shows nothing, and the C#s then
// show as ever. Voice 1's quarters beside them are each a C (48) a twelfth lower, all on one
// step: taken, each becomes C# (49), and only the first shows its sharp. A quarter with a
// staccato makes its run one the pass does not take. Where every quarter says it is beamed,
// though no beam covers it, each walked track bar's recalculation takes the mark off. Every note
// stays selected, the redraw list names page 0 whole; undo gives every run back.
TEST(Transpose, AWholeRunOfPlainNotesGoesInOnePassAsTheWalkOverItsNotesTakesIt) {
    struct Case {
        const char* what;
        bool voiceOne;    // voice 1 quarters beside voice 0's
        int voice;        // the insertion point's voice
        bool allVoices;   // the walk takes every voice from it on
        bool keepSecond;  // voice 0's second quarter of every bar not selected
        bool staccato;    // voice 0's first quarter of every bar with a staccato
        bool beamedMark = false;  // every quarter says it is beamed, though no beam covers it
    };
    const Case cases[] = {
        {"voice 0 alone", false, 0, false, false, false},
        {"every quarter saying it is beamed", false, 0, false, false, false, true},
        {"beside voice 1, every voice walked, every quarter saying it is beamed", true, 0, true, false, false, true},
        {"beside voice 1, voice 0 walked alone", true, 0, false, false, false},
        {"beside voice 1, every voice walked", true, 0, true, false, false},
        {"voice 1 walked alone", true, 1, false, false, false},
        {"every voice from voice 1 walked", true, 1, true, false, false},
        {"the second quarter not selected", false, 0, false, true, false},
        {"the first quarter with a staccato", true, 0, true, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2], undone[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            g_edit.transpose = {1, 0, 7, 0};
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b) {
                    int clef = 0, key = 0;
                    s.score->GetTrkBar(t, b)->GetClefAndKeyAt(0, &clef, &key);
                    const int pitches[4] = {60, 62, 60, 64};
                    for (int q = 0; q < 4; ++q) {
                        CRawNote* note = s.AddNote(t, b, q * 480, 3, {pitches[q]}, 0, !(c.keepSecond && q == 1));
                        note->Head(0)->SetPosition(CTheory::PitchToStaffPos(pitches[q], clef, key));
                        if (c.staccato && q == 0) s.AddMark(note, 1);
                        if (c.beamedMark) note->SetFlagBit(CRawHead::kBeamedBit, true);
                        if (!c.voiceOne) continue;
                        CRawNote* low = s.AddNote(t, b, q * 480, 3, {48}, 1, true);
                        low->Head(0)->SetPosition(CTheory::PitchToStaffPos(48, clef, key));
                        if (c.beamedMark) low->SetFlagBit(CRawHead::kBeamedBit, true);
                    }
                }
            for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
            s.doc->location.voice = std::uint16_t(c.voice);
            s.doc->location.allVoices = c.allVoices ? 1 : 0;
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->GetSelection()->Recount();
            const auto before = s.AllRuns();
            // Each note's step before the transposition, by track, bar and record.
            std::vector<int> steps;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b))
                        if (i->IsNote()) steps.push_back(static_cast<CRawNote*>(i)->Head(0)->Position());
            auto* task = new TransposeOk;
            task->Attach(s.doc.get(), CTransposeTask::kCommand, 0);
            s.doc->DoTask(task);
            std::size_t k = 0;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b) + ", time " +
                                     std::to_string(i->TimeField()) + ", voice " + std::to_string(i->VoiceField()));
                        if (!i->IsNote()) continue;
                        const int v = i->VoiceField();
                        const int q = i->TimeField() / 480;
                        const auto* note = static_cast<CRawNote*>(i);
                        const NoteHead* h = note->Head(0);
                        const bool selected = !(v == 0 && c.keepSecond && q == 1);
                        const bool taken = selected && (v == c.voice || (c.allVoices && v > c.voice));
                        const int pitch = v == 1 ? 48 : q == 1 ? 62 : q == 3 ? 64 : 60;
                        EXPECT_EQ(h->Pitch(), taken ? pitch + 1 : pitch);
                        EXPECT_EQ(h->Position(), steps[k++]);
                        EXPECT_EQ(h->Accidental(), taken ? CTheory::kSharp : CTheory::kNone);
                        EXPECT_EQ(h->IsAccidentalShown(), taken && (v == 1 ? q == 0 : q != 2));
                        EXPECT_EQ(i->IsSelectedBit(), selected);
                        EXPECT_FALSE(note->IsBeamed());
                    }
            EXPECT_EQ(k, steps.size());
            if (intoTask) {
                EXPECT_EQ(PagesListedWhole(*task, *s.score), (std::vector<int>{0}));
            }
            runs[intoTask] = s.AllRuns();
            s.doc->Undo();
            undone[intoTask] = s.AllRuns();
            EXPECT_TRUE(undone[intoTask] == before);
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
        EXPECT_TRUE(undone[1] == undone[0]) << c.what;
    }
}

// Hiding one head of two leaves the note shown, both hide it; showing clears them. Muting sets
// the item's muted bit; the play voice goes to every selected head. Undo gives the bar back.
TEST(Attributes, HideMuteAndPlayVoice) {
    EditScore s;
    PlacedNote(s, 0, 0, {60, 64});
    Reselect(s, 0, 0, 1);
    const auto before = s.Run(0, 0);
    s.doc->OnCommandRange(32871);
    CRawNote* note = FirstNote(s, 0, 0);
    // The chord's layout may put its heads in another order: each is known by its pitch.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(note->Head(i)->IsInvisible(), note->Head(i)->Pitch() == 60) << "only the selected C hides";
    EXPECT_FALSE(note->IsHidden());
    s.doc->Undo();
    Reselect(s, 0, 0, 1);
    EXPECT_EQ(s.Run(0, 0), before);

    Reselect(s, 0, 0);
    const auto whole = s.Run(0, 0);
    s.doc->OnCommandRange(32871);
    EXPECT_TRUE(FirstNote(s, 0, 0)->IsHidden());
    Reselect(s, 0, 0);
    s.doc->OnCommandRange(32872);
    EXPECT_FALSE(FirstNote(s, 0, 0)->IsHidden());
    EXPECT_FALSE(FirstNote(s, 0, 0)->Head(0)->IsInvisible());
    s.doc->Undo();
    s.doc->Undo();
    Reselect(s, 0, 0);
    EXPECT_EQ(s.Run(0, 0), whole);

    s.doc->OnCommandRange(32876);
    EXPECT_TRUE(FirstNote(s, 0, 0)->FlagsA() & CBarItem::kFlag8Bit1);
    Reselect(s, 0, 0);
    s.doc->OnCommandRange(32877);
    EXPECT_FALSE(FirstNote(s, 0, 0)->FlagsA() & CBarItem::kFlag8Bit1);
    s.doc->Undo();
    s.doc->Undo();
    Reselect(s, 0, 0);
    EXPECT_EQ(s.Run(0, 0), whole);

    s.doc->OnCommandRange(35913);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(FirstNote(s, 0, 0)->Head(i)->Byte(NoteHead::kPlayVoice) & 0x0F, 3);
    s.doc->Undo();
    Reselect(s, 0, 0);
    EXPECT_EQ(s.Run(0, 0), whole);
}

// Nothing selected: no command changes the score or leaves an undo entry.
TEST(Attributes, NothingSelectedChangesNothing) {
    EditScore s;
    s.AddNote(0, 0, 0, 3, {60}, 0, false);
    const auto before = s.AllRuns();
    for (int id : {4912, 32871, 32876, 35913, 35503, 35507, 1532}) {
        SCOPED_TRACE(id);
        s.doc->OnCommandRange(id);
        EXPECT_EQ(s.AllRuns(), before);
        EXPECT_EQ(s.doc->GetUndoCount(), 0);
    }
}

// Stem lengths: the dialog's 3.50 stores the default (0), 12.00 stores 34; reset after 5.00
// gives the default again. Hiding a stem sets the note's stemless bit; showing clears it.
TEST(Stems, LengthsFromTheDialogAndReset) {
    struct Case {
        const char* typed;
        int stored;
    };
    const Case cases[] = {{"3.50", 0}, {"12.00", 34}, {"5.00", 6}};
    EditScore s;
    ui::Session session;
    PlacedNote(s, 0, 0, {60});
    const auto before = s.Run(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Reselect(s, 0, 0);
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { d.SetDlgItemText(CStemDlg::kLength, c.typed); });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(CStemTask::kSetLength);
        ui::RunUntilIdle();
        EXPECT_EQ(FirstNote(s, 0, 0)->StemAdjust(), c.stored);
        EXPECT_TRUE(FirstNote(s, 0, 0)->IsSelectedBit());
    }
    s.doc->OnCommandRange(CStemTask::kResetLength);
    EXPECT_EQ(FirstNote(s, 0, 0)->StemAdjust(), 0);
    for (int i = 0; i < 4; ++i) s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);

    s.doc->OnCommandRange(CStemTask::kHide);
    EXPECT_TRUE(FirstNote(s, 0, 0)->IsStemless());
    Reselect(s, 0, 0);
    s.doc->OnCommandRange(CStemTask::kShow);
    EXPECT_FALSE(FirstNote(s, 0, 0)->IsStemless());
}

// Nudge: with no arrow key down the note moves once; with Up held it moves every sixth of a
// second until the key comes up (virtual time; the key released at 450 ms gives three moves).
TEST(Nudge, OncePerPressAndEverySixthOfASecondWhileHeld) {
    EditScore s;
    fw::inputtest::Script keys;
    fw::clocktest::SetManual();
    PlacedNote(s, 0, 0, {60});
    const auto before = s.Run(0, 0);
    s.doc->OnCommandRange(CNudgeTask::kUp);
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 62);
    s.doc->Undo();
    Reselect(s, 0, 0);
    EXPECT_EQ(s.Run(0, 0), before);

    Reselect(s, 0, 0);
    keys.SetDown(VK_UP, true);
    fw::MillisecondClock release;
    release.Start(
        [](void* user, std::uint32_t ms) -> std::uint32_t {
            if (ms >= 450) static_cast<fw::inputtest::Script*>(user)->SetDown(VK_UP, false);
            return ms + 1;
        },
        &keys);
    s.doc->OnCommandRange(CNudgeTask::kUp);
    release.Stop();
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), 65) << "C up three steps: F";
    fw::clocktest::Reset();
}

// Notes to performance notes: a chord whose heads start at their own offsets gives one 40-byte
// performance note per head at the note's time plus its offset; every head whose time falls
// before the bar goes into the bar before at that time. A selected rest goes; undo gives both
// bars back. A tablature note stays.
TEST(NoteToRaw, EachHeadAtItsOwnTimeAndBeforeTheBarIntoTheBarBefore) {
    EditScore s;
    CRawNote* note = PlacedNote(s, 0, 1, {60, 64, 67});
    note->Head(0)->SetStartOffset(-30);
    note->Head(1)->SetStartOffset(20);
    note->Head(2)->SetStartOffset(-10);
    s.AddRest(0, 1, 480, 0, true);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->GetSelection()->itemCount = 2;
    const auto before = s.AllRuns();
    const int barLength = s.score->GetTrkBar(0, 0)->GetLength();
    s.doc->OnCommandRange(CNoteToRawTask::kCommand);
    std::vector<std::pair<int, int>> inBar[2];
    for (int b = 0; b < 2; ++b)
        for (CBarItem* item : s.Live(0, b)) {
            if (item->IsRest()) { EXPECT_NE(b, 1) << "the selected rest goes"; }
            if (item->IsNote()) ADD_FAILURE() << "a note is left in bar " << b;
            if (item->TypeCode() != CRawNote::kType) continue;
            auto* raw = static_cast<CRawNote*>(item);
            EXPECT_EQ(raw->RecordSizeField(), CRawNote::kSize);
            EXPECT_EQ(raw->HeadCountField(), 1);
            EXPECT_EQ(raw->Head(0)->StartOffset(), 0);
            inBar[b].emplace_back(raw->Head(0)->Pitch(), raw->TimeField());
        }
    std::sort(inBar[0].begin(), inBar[0].end());
    EXPECT_EQ(inBar[0], (std::vector<std::pair<int, int>>{{60, barLength - 30}, {67, barLength - 10}}));
    EXPECT_EQ(inBar[1], (std::vector<std::pair<int, int>>{{64, 20}}));
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);

    EditScore t;
    t.score->GetTrack(0)->SetStaffKind(2);
    PlacedNote(t, 0, 0, {60});
    const auto tab = t.AllRuns();
    t.doc->OnCommandRange(CNoteToRawTask::kCommand);
    EXPECT_EQ(t.AllRuns(), tab);
}

// Each performance note is spelled for the clef in force at its note's place: over two bars of
// one system a bass clef from the middle of bar 0 and a treble clef again from the middle of
// bar 1 of the top track, E (64) before and after each; the track below has no clef and keeps
// treble throughout. Treble writes E on the bottom line, bass a sixth higher.
TEST(NoteToRaw, EachPerformanceNoteIsSpelledForTheClefInForceAtItsNotesPlace) {
    EditScore s;
    ASSERT_EQ(s.score->GetTrkBar(0, 0)->GetLine(), s.score->GetTrkBar(0, 1)->GetLine()) << "one system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(0, 0, 1));  // bass from the middle of bar 0
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(0, 1, 0));  // treble again from the middle of bar 1
    const int treble = CTheory::PitchToStaffPos(64, 0, 0), bass = CTheory::PitchToStaffPos(64, 1, 0);
    ASSERT_EQ(bass, treble + 12);
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 2; ++b) {
            CRawNote* first = s.AddNote(t, b, 0, 3, {64}, 0, true);
            first->SetPositionField(0);
            first->Head(0)->SetPosition(0);
            CRawNote* second = s.AddNote(t, b, 1440, 3, {64}, 0, true);
            second->SetPositionField(837);
            second->Head(0)->SetPosition(0);
        }
    s.SelectExtent(0, 1, 0, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CNoteToRawTask::kCommand);
    const struct {
        int track, bar, time, position;
        const char* where;
    } cases[] = {
        {0, 0, 0, treble, "bar 0 before the bass clef: the staff's treble"},
        {0, 0, 1440, bass, "bar 0 past the bass clef"},
        {0, 1, 0, bass, "bar 1 before its treble clef: the bass clef of bar 0"},
        {0, 1, 1440, treble, "bar 1 past its treble clef"},
        {1, 0, 0, treble, "the track below, no clef"},
        {1, 0, 1440, treble, "the track below, no clef"},
        {1, 1, 0, treble, "the track below, no clef"},
        {1, 1, 1440, treble, "the track below, no clef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const CRawNote* raw = nullptr;
        for (CBarItem* item : s.Live(c.track, c.bar))
            if (item->TypeCode() == CRawNote::kType && item->TimeField() == c.time) raw = static_cast<CRawNote*>(item);
        ASSERT_NE(raw, nullptr) << "track " << c.track << ", bar " << c.bar << ", time " << c.time;
        EXPECT_EQ(raw->Head(0)->Pitch(), 64);
        EXPECT_EQ(raw->Head(0)->Position(), c.position);
    }
}

// A converted note takes its lyric and its dynamic with it, whichever note of the bar it is; a
// note left unselected keeps its own. Bar 0 of track 0 holds quarters C (60) at 0, E (64) at 480
// and G (67) at 960, in columns 0, 256 and 512: a lyric under C, a dynamic under E and a lyric
// under G; C and E are selected. After the conversion the bar holds performance notes C at 0
// and E at 480, the note G, and G's lyric alone; undo gives the bar back.
TEST(NoteToRaw, TheConvertedNotesLyricsAndDynamicsGoAndAnotherNotesStay) {
    EditScore s;
    AddNotesWithLyricsAndADynamic(s);
    if (HasFatalFailure()) return;
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->Recount();
    const auto before = s.Run(0, 0);
    s.doc->OnCommandRange(CNoteToRawTask::kCommand);
    std::vector<std::pair<int, int>> raws, kept;
    std::vector<int> lyricColumns;
    int dynamics = 0;
    for (CBarItem* item : s.Live(0, 0)) {
        if (item->TypeCode() == CRawNote::kType) raws.emplace_back(item->TimeField(), static_cast<CRawNote*>(item)->Head(0)->Pitch());
        if (item->IsNote()) kept.emplace_back(item->TimeField(), static_cast<CRawNote*>(item)->Head(0)->Pitch());
        if (item->TypeCode() == CLyric::kTypeCode) lyricColumns.push_back(item->PositionField());
        if (item->TypeCode() == CDynamic::kType) ++dynamics;
    }
    EXPECT_EQ(raws, (std::vector<std::pair<int, int>>{{0, 60}, {480, 64}}));
    EXPECT_EQ(kept, (std::vector<std::pair<int, int>>{{960, 67}}));
    EXPECT_EQ(lyricColumns, std::vector<int>{512}) << "C's lyric goes with it, G's stays";
    EXPECT_EQ(dynamics, 0) << "E's dynamic goes with it";
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);
}

// The beam over converted notes goes with them: four eighths C D E F (60, 62, 64, 65) at 0, 240,
// 480 and 720 of bar 0, beamed by hand, become four performance notes and no beam is left.
TEST(NoteToRaw, TheBeamOverTheConvertedNotesGoes) {
    EditScore s;
    const int pitches[] = {60, 62, 64, 65};
    for (int k = 0; k < 4; ++k) s.AddNote(0, 0, 240 * k, 4, {pitches[k]}, 0, true);
    s.score->GetTrkBar(0, 0)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 0, 0);
    s.doc->OnCommandRange(35201);
    int beams = 0;
    for (CBarItem* item : s.Live(0, 0)) {
        beams += item->IsBeam();
        if (item->IsNote()) item->SelectPart(CRawNote::kAllHeads);
    }
    ASSERT_EQ(beams, 1) << "beamed by hand";
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CNoteToRawTask::kCommand);
    std::vector<std::pair<int, int>> raws;
    beams = 0;
    for (CBarItem* item : s.Live(0, 0)) {
        beams += item->IsBeam();
        if (item->TypeCode() == CRawNote::kType) raws.emplace_back(item->TimeField(), static_cast<CRawNote*>(item)->Head(0)->Pitch());
    }
    EXPECT_EQ(raws, (std::vector<std::pair<int, int>>{{0, 60}, {240, 62}, {480, 64}, {720, 65}}));
    EXPECT_EQ(beams, 0);
}

// The tuplet over a converted note goes with it, though its other notes stay: three quarters G A
// B (67, 69, 71) of bar 1 made a triplet (the typed "3"), then the first alone converted. The bar
// holds the performance note G at 0 and the notes A and B, and no tuplet.
TEST(NoteToRaw, TheTupletOverAConvertedNoteGoes) {
    EditScore s;
    for (int i = 0; i < 3; ++i) s.AddNote(0, 1, 480 * i, 3, {67 + 2 * i}, 0, true);
    s.score->GetTrkBar(0, 1)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(1106);
    int tuplets = 0;
    CBarItem* first = nullptr;
    for (CBarItem* item : s.Live(0, 1)) {
        tuplets += item->TypeCode() == CTieType::kTupletType;
        if (item->IsSelectedBit()) item->Deselect();
        if (item->IsNote() && !first) first = item;
    }
    ASSERT_EQ(tuplets, 1) << "the triplet made";
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(entry::IsBeamed(first));
    first->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CNoteToRawTask::kCommand);
    std::vector<std::pair<int, int>> raws, notes;
    tuplets = 0;
    for (CBarItem* item : s.Live(0, 1)) {
        tuplets += item->TypeCode() == CTieType::kTupletType;
        if (item->TypeCode() == CRawNote::kType) raws.emplace_back(item->TimeField(), static_cast<CRawNote*>(item)->Head(0)->Pitch());
        if (item->IsNote()) notes.emplace_back(item->TimeField(), static_cast<CRawNote*>(item)->Head(0)->Pitch());
    }
    ASSERT_EQ(raws.size(), 1u);
    EXPECT_EQ(raws[0].second, 67);
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_EQ(tuplets, 0);
}

// Each performance note goes into its bar in front of the first live record at or after its
// time, as it is made, and the bar is then put in time order, where records of one time keep
// their order but for other items coming before notes and rests. Bar 0 of track 0, every voice
// walked, voice 0 first, each note keeping its voice (the menu's command converts in place); the
// records are listed in run order (a rest as pitch 0):
// - C (60) of voice 0 and G (55) of voice 1, both at 0 and selected: C's performance note
//   goes in front of G, then G's in front of C's, so G's comes first.
// - a rest of voice 1 at 0 and C of voice 0 at 0, selected: C's performance note goes in
//   front of the rest and stays there.
// - C at 0, selected, and G of voice 1 at 480: C's performance note stands where C stood.
// - C at 0 and E (64) at 480, both of voice 0 and selected, E's head played 480 ticks early (its
//   start offset): C's performance note stands where C stood, and E's, of time 0, goes in front
//   of it.
TEST(NoteToRaw, EachPerformanceNoteGoesInFrontOfTheFirstLiveRecordAtOrAfterItsTime) {
    const struct {
        const char* what;
        // In run order: time, voice, pitch (0: a rest), selected.
        std::vector<std::tuple<int, int, int, bool>> records;
        // After: in run order, type code, voice and pitch (0: a rest).
        std::vector<std::tuple<int, int, int>> after;
        // The start offset of the last record's head.
        int lastStart = 0;
    } cases[] = {
        {"two voices' notes at one time",
         {{0, 0, 60, true}, {0, 1, 55, true}},
         {{CRawNote::kType, 1, 55}, {CRawNote::kType, 0, 60}}},
        {"a rest of another voice in front of the note",
         {{0, 1, 0, false}, {0, 0, 60, true}},
         {{CRawNote::kType, 0, 60}, {128, 1, 0}}},
        {"a note of another voice after it",
         {{0, 0, 60, true}, {480, 1, 55, false}},
         {{CRawNote::kType, 0, 60}, {CNote::kType, 1, 55}}},
        {"a later note played as early as the one before",
         {{0, 0, 60, true}, {480, 0, 64, true}},
         {{CRawNote::kType, 0, 64}, {CRawNote::kType, 0, 60}},
         -480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        s.doc->location.allVoices = 1;
        // Each record goes in front of the first at or after its time: the last listed first.
        for (auto r = c.records.rbegin(); r != c.records.rend(); ++r) {
            const auto [time, voice, pitch, selected] = *r;
            if (pitch == 0) {
                s.AddRest(0, 0, time, voice, selected);
                continue;
            }
            CRawNote* note = s.AddNote(0, 0, time, 3, {pitch}, voice, selected);
            if (r == c.records.rbegin()) note->Head(0)->SetStartOffset(std::int16_t(c.lastStart));
        }
        std::vector<std::tuple<int, int, int>> before, expectedBefore;
        for (CBarItem* item : s.Live(0, 0))
            before.emplace_back(item->TimeField(), item->VoiceField(), item->IsRest() ? 0 : static_cast<CRawNote*>(item)->Head(0)->Pitch());
        for (const auto& [time, voice, pitch, selected] : c.records) expectedBefore.emplace_back(time, voice, pitch);
        ASSERT_EQ(before, expectedBefore);
        s.SelectExtent(0, 0, 0, 0);
        s.doc->GetSelection()->Recount();
        s.doc->OnCommandRange(CNoteToRawTask::kCommand);
        std::vector<std::tuple<int, int, int>> after;
        for (CBarItem* item : s.Live(0, 0))
            after.emplace_back(item->TypeCode(), item->VoiceField(), item->IsRest() ? 0 : static_cast<CRawNote*>(item)->Head(0)->Pitch());
        EXPECT_EQ(after, c.after);
    }
}

// Notes to performance notes over bars 1-4 of three tracks, each bar holding quarters C D E F
// (60, 62, 64, 65) at 0, 480, 960 and 1440: a run whose every record is a selected note without
// marks of the insertion point's voice goes in one pass once the walk has listed its page whole
// (from the second track bar on), and comes to what the walk over its notes leaves, which takes
// every track bar where the document's redraw does not go into the operation (no page is listed
// whole). By hand: each quarter the walk takes leaves one performance note of its pitch at its
// time, of its own voice (the menu's command) or of voice 0 (the command's id as the argument);
// a quarter the walk does not take stays a note of its voice, and so does one not selected. Where
// each bar's E is played 480 ticks early (its head's start offset), its performance note, of time
// 480, goes in front of D's, and the bar holds C E D F in that order (each converted note took its
// place but E, which went in and left its note behind, removed: the compaction drops it, and the
// sort keeps E and D, both of 480, as they stand). The selection then counts the performance notes
// made; undo gives every run back.
TEST(NoteToRaw, AWholeRunGoesInOnePassAsTheWalkOverItsNotesTakesIt) {
    struct Case {
        const char* what;
        int quarterVoice;  // the voice of the quarters C D E F
        bool voiceOne;     // voice 1 G (67) quarters, selected, at the same times beside them
        int voice;         // the insertion point's voice
        bool allVoices;    // the walk takes every voice from it on
        bool keepSecond;   // each bar's D not selected
        bool toVoiceZero;  // the operation attached with the command's id as its argument
        bool earlyE;       // each bar's E played 480 ticks early
        bool taken[2];     // whether the walk takes the quarters, and voice 1's G quarters
    };
    const Case cases[] = {
        {"the quarters", 0, false, 0, false, false, false, false, {true, false}},
        {"beside voice 1, voice 0 walked alone", 0, true, 0, false, false, false, false, {true, false}},
        {"beside voice 1, every voice walked", 0, true, 0, true, false, false, false, {true, true}},
        {"voice 2's quarters, every voice from voice 2 walked", 2, false, 2, true, false, false, false, {true, false}},
        {"voice 2's quarters, every voice from voice 1 walked", 2, false, 1, true, false, false, false, {true, false}},
        {"voice 2's quarters, voice 0 walked alone", 2, false, 0, false, false, false, false, {false, false}},
        {"voice 2's quarters into voice 0", 2, false, 2, false, false, true, false, {true, false}},
        {"voice 2's quarters into voice 0, every voice from voice 2 walked", 2, false, 2, true, false, true, false, {true, false}},
        {"each bar's D not selected", 0, false, 0, false, true, false, false, {true, false}},
        {"each bar's E played early", 0, false, 0, false, false, false, true, {true, false}},
    };
    const int pitches[] = {60, 62, 64, 65};
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (int k = 0; k < 4; ++k) {
                        CRawNote* quarter = s.AddNote(t, b, 480 * k, 3, {pitches[k]}, c.quarterVoice, !(c.keepSecond && k == 1));
                        if (c.earlyE && k == 2) quarter->Head(0)->SetStartOffset(-480);
                        if (c.voiceOne) s.AddNote(t, b, 480 * k, 3, {67}, 1, true);
                    }
            const auto before = s.AllRuns();
            s.doc->location.voice = std::uint16_t(c.voice);
            s.doc->location.allVoices = c.allVoices ? 1 : 0;
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->GetSelection()->Recount();
            if (c.toVoiceZero) {
                auto* task = new CNoteToRawTask;
                task->Attach(s.doc.get(), CNoteToRawTask::kCommand, CNoteToRawTask::kCommand);
                s.doc->DoTask(task);
            } else {
                s.doc->OnCommandRange(CNoteToRawTask::kCommand);
            }
            int made = 0;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b) {
                    SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b));
                    // (type, voice, pitch, time), sorted.
                    std::vector<std::tuple<int, int, int, int>> expected, after;
                    for (int k = 0; k < 4; ++k) {
                        const bool quarter = c.taken[0] && !(c.keepSecond && k == 1);
                        const int time = quarter && c.earlyE && k == 2 ? 480 : 480 * k;
                        expected.emplace_back(quarter ? CRawNote::kType : CNote::kType,
                                              quarter && c.toVoiceZero ? 0 : c.quarterVoice, pitches[k], time);
                        made += quarter;
                        if (!c.voiceOne) continue;
                        expected.emplace_back(c.taken[1] ? CRawNote::kType : CNote::kType, c.taken[1] && c.toVoiceZero ? 0 : 1, 67,
                                              480 * k);
                        made += c.taken[1];
                    }
                    std::vector<int> order;
                    for (CBarItem* i : s.Live(t, b)) {
                        after.emplace_back(i->TypeCode(), i->VoiceField(), static_cast<CRawNote*>(i)->Head(0)->Pitch(), i->TimeField());
                        order.push_back(static_cast<CRawNote*>(i)->Head(0)->Pitch());
                    }
                    if (c.earlyE) EXPECT_EQ(order, (std::vector<int>{60, 64, 62, 65}));
                    std::sort(expected.begin(), expected.end());
                    std::sort(after.begin(), after.end());
                    EXPECT_EQ(after, expected);
                }
            EXPECT_EQ(s.doc->GetSelection()->rawNoteCount, made);
            runs[intoTask] = s.AllRuns();
            s.doc->Undo();
            EXPECT_TRUE(s.AllRuns() == before) << "undo gives every run back";
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
    }
}

// Where a run's notes go in one pass, each performance note stands where the walk over its notes
// puts it, which writes it over its note only where it goes in there: played later than the
// performance note in front of it and no later than the next note, in the note's own bar, and
// of a note of one head that links nothing. Bars 1-3 of tracks 0 and 1 hold quarters C D E F
// (60, 62, 64, 65) at 0, 480, 960 and 1440, written where their pitches stand; each bar of 4/4
// is 1920 ticks. Listed by hand in run order (type, pitch, time), bars 0-3 of each track:
// - D played 480 ticks early, as early as C: C's performance note takes C's place, D's goes in
//   front of the first live record at or after 0, C's: D C E F.
// - E played 600 ticks late (at 1560), after F: E's performance note goes in front of the end
//   record, behind F: C D F E.
// - C played 30 ticks early: it goes into the bar before at 1890, behind that bar's F, so bar 0
//   holds C alone, bars 1 and 2 D E F C and bar 3 D E F.
// - E a chord of E and G (64, 67): one performance note a head, each in front of the first live
//   record at or after 960, G's in front of E's: C D G E F.
// - bar 0's C (60) at 1440 tied (Add Tie) into bar 1's C: bar 1's C takes the tie with it (bar 0
//   keeps its C, a note, and no tie) and bar 1 holds C D E F.
// - every quarter carrying the scratch mark a walk marks records with (as a file may hold it):
//   C D E F, none of them marked (the conversion's walk marks each note and takes the mark off).
// The walk over every note (the redraw not into the operation) comes to the same bytes, and undo
// gives every run back.
TEST(NoteToRaw, AWholeRunsNotesTakeTheirOwnPlacesOnlyWhereTheWalkWouldPutThemThere) {
    struct Case {
        const char* what;
        int offsets[4];  // the start offsets of C D E F's heads
        bool chordE;     // E a chord of E and G
        bool tiedIn;     // bar 0's C at 1440 tied into bar 1's C
        bool scratched;  // every quarter scratch-marked
        // By bar 0-3, in run order: type, pitch, time.
        std::vector<std::tuple<int, int, int>> bars[4];
    };
    constexpr int kRaw = CRawNote::kType, kNote = CNote::kType;
    using Bar = std::vector<std::tuple<int, int, int>>;
    const Bar cdef = {{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 64, 960}, {kRaw, 65, 1440}};
    const Case cases[] = {
        {"D played as early as C", {0, -480, 0, 0}, false, false, false,
         {{}, Bar{{kRaw, 62, 0}, {kRaw, 60, 0}, {kRaw, 64, 960}, {kRaw, 65, 1440}},
          Bar{{kRaw, 62, 0}, {kRaw, 60, 0}, {kRaw, 64, 960}, {kRaw, 65, 1440}},
          Bar{{kRaw, 62, 0}, {kRaw, 60, 0}, {kRaw, 64, 960}, {kRaw, 65, 1440}}}},
        {"E played after F", {0, 0, 600, 0}, false, false, false,
         {{}, Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 65, 1440}, {kRaw, 64, 1560}},
          Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 65, 1440}, {kRaw, 64, 1560}},
          Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 65, 1440}, {kRaw, 64, 1560}}}},
        {"C played before the bar", {-30, 0, 0, 0}, false, false, false,
         {Bar{{kRaw, 60, 1890}}, Bar{{kRaw, 62, 480}, {kRaw, 64, 960}, {kRaw, 65, 1440}, {kRaw, 60, 1890}},
          Bar{{kRaw, 62, 480}, {kRaw, 64, 960}, {kRaw, 65, 1440}, {kRaw, 60, 1890}},
          Bar{{kRaw, 62, 480}, {kRaw, 64, 960}, {kRaw, 65, 1440}}}},
        {"E a chord", {0, 0, 0, 0}, true, false, false,
         {{}, Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 67, 960}, {kRaw, 64, 960}, {kRaw, 65, 1440}},
          Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 67, 960}, {kRaw, 64, 960}, {kRaw, 65, 1440}},
          Bar{{kRaw, 60, 0}, {kRaw, 62, 480}, {kRaw, 67, 960}, {kRaw, 64, 960}, {kRaw, 65, 1440}}}},
        {"C tied into from the bar before", {0, 0, 0, 0}, false, true, false, {Bar{{kNote, 60, 1440}}, cdef, cdef, cdef}},
        {"every quarter scratch-marked", {0, 0, 0, 0}, false, false, true, {{}, cdef, cdef, cdef}},
    };
    const int pitches[] = {60, 62, 64, 65};
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            ASSERT_EQ(s.score->GetTrkBar(0, 1)->GetLength(), 1920) << "4/4";
            int clef = 0, key = 0;
            s.score->GetTrkBar(0, 1)->GetClefAndKeyAt(0, &clef, &key);
            const auto placed = [&](CRawNote* note) {
                for (int i = 0; i < note->HeadCountField(); ++i) {
                    note->Head(i)->SetPosition(CTheory::PitchToStaffPos(note->Head(i)->Pitch(), clef, key));
                    note->Head(i)->SetAccidental(0);
                }
            };
            for (int t = 0; t < 2; ++t) {
                if (c.tiedIn) placed(s.AddNote(t, 0, 1440, 3, {60}, 0, true));
                for (int b = 1; b <= 3; ++b)
                    for (int k = 0; k < 4; ++k) {
                        std::vector<int> heads{pitches[k]};
                        if (c.chordE && k == 2) heads.push_back(67);
                        CRawNote* quarter = s.AddNote(t, b, 480 * k, 3, heads, 0, true);
                        placed(quarter);
                        quarter->Head(0)->SetStartOffset(std::int16_t(c.offsets[k]));
                        if (c.scratched) quarter->SetFlagsB(std::uint8_t(quarter->FlagsB() | CBarItem::kScratchBit));
                    }
            }
            if (c.tiedIn) {
                // Bar 0's C alone selected: tied to the like note at the next bar's start.
                s.SelectExtent(0, 1, 0, 0);
                s.doc->GetSelection()->Recount();
                s.doc->OnCommandRange(35300);
                for (int t = 0; t < 2; ++t) {
                    int ties = 0;
                    for (CBarItem* item : s.Live(t, 0)) ties += item->IsTie();
                    ASSERT_EQ(ties, 1) << "track " << t;
                    CTrkBar* tb = s.score->GetTrkBar(t, 1);
                    tb->SetCurrent();
                    ASSERT_NE(tb->FindTieInto(s.Live(t, 1)[0], 0), nullptr) << "track " << t;
                }
            }
            const auto before = s.AllRuns();
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 1, 1, 3);
            s.doc->GetSelection()->Recount();
            s.doc->OnCommandRange(CNoteToRawTask::kCommand);
            for (int t = 0; t < 2; ++t)
                for (int b = 0; b <= 3; ++b) {
                    SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b));
                    std::vector<std::tuple<int, int, int>> after;
                    for (CBarItem* i : s.Live(t, b)) {
                        ASSERT_TRUE(i->IsNoteOrRawNote()) << "type " << i->TypeCode();
                        EXPECT_FALSE(i->FlagsB() & CBarItem::kScratchBit);
                        after.emplace_back(i->TypeCode(), static_cast<CRawNote*>(i)->Head(0)->Pitch(), i->TimeField());
                    }
                    EXPECT_EQ(after, c.bars[b]);
                }
            runs[intoTask] = s.AllRuns();
            s.doc->Undo();
            EXPECT_TRUE(s.AllRuns() == before) << "undo gives every run back";
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
    }
}

// The conversion lists each converted track bar for the redraw: its bounds and six staff spaces
// around them go into the entry of its page. The walk here does not list its items, so the
// entry of page 0 comes from the bar of track 0 alone; a bar of a page no note listed whole is
// listed however many of its notes went.
TEST(NoteToRaw, EachConvertedTrackBarIsListedForTheRedraw) {
    EditScore s;
    for (const int time : {0, 480}) s.AddNote(0, 0, time, 3, {64}, 0, true);
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->Recount();
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    tb->SetCurrent();
    RECT bounds{};
    tb->GetBounds(&bounds);
    const int margin = 6 * tb->GetStaff()->Space();
    auto* task = new CNoteToRawTask;
    task->Attach(s.doc.get(), CNoteToRawTask::kCommand, 0);
    task->SetRedrawItems(false);
    s.doc->DoTask(task);
    int raws = 0;
    for (CBarItem* item : s.Live(0, 0)) raws += item->TypeCode() == CRawNote::kType;
    ASSERT_EQ(raws, 2);
    bool listed = false;
    for (const PageDirtyRect& d : task->DirtyRects()) {
        if (d.page != 0) continue;
        listed = d.rect.left <= bounds.left - margin && d.rect.top <= bounds.top - margin &&
                 d.rect.right >= bounds.right + margin && d.rect.bottom >= bounds.bottom + margin;
    }
    EXPECT_TRUE(listed) << "track 0's bar 0 on page 0";
}

// The quantiser's arithmetic on the grid's cases: the defaults move 130 to 121; a start exactly
// half-way goes to the earlier point; triplet eighths give a grid of 160; a 20 % window leaves
// a start 30 ticks off its point; a length is at least one grid step.
TEST(Quantize, TheGridAndItsSettings) {
    EditGlobals::QuantizeChoices defaults;
    EXPECT_EQ(CQuantizeTask::GridOf(defaults), 120);
    EditGlobals::QuantizeChoices triplets;
    triplets.resolution = 2;
    triplets.triplet = 1;
    EXPECT_EQ(CQuantizeTask::GridOf(triplets), 160);
    EditGlobals::QuantizeChoices full;
    full.strength = 100;
    EditGlobals::QuantizeChoices narrow;
    narrow.window = 20;
    narrow.strength = 100;
    EditGlobals::QuantizeChoices swung;
    swung.swing = 75;
    swung.strength = 100;
    struct Case {
        const char* what;
        const EditGlobals::QuantizeChoices* c;
        int x;
        bool length;
        int want;
    };
    const Case cases[] = {
        {"defaults", &defaults, 130, false, 121},  {"half-way", &full, 60, false, 0},
        {"near a point", &full, 250, false, 240},  {"outside the window", &narrow, 150, false, 150},
        {"inside the window", &narrow, 130, false, 120}, {"a short length", &full, 10, true, 120},
        {"an odd point swung", &swung, 125, false, 180},
    };
    for (const Case& c : cases) EXPECT_EQ(CQuantizeTask::Quantize(c.x, c.length, CQuantizeTask::GridOf(*c.c), *c.c), c.want) << c.what;
}

// A walk's quantiser, which works the move of each place within two grid steps out once, gives
// every start and length what the rule worked out afresh gives: the nearest grid point (at least
// one step for a length), left alone outside the window, an odd point moved by the swing (twice the
// grid's share of the swing, less the grid), then the start or length moved by the strength's
// share of the way (a 64-bit product, halves away from zero) and the offset. Every x from -65,536
// to 65,535 (every start and length a head holds), as a start and as a length, on grids of 40 to
// 960, windows from none to past the grid, swings and strengths either side of their middles and
// an offset either way; and the x either side of 2^20, where the place is no longer a product and
// a shift. Beside the dialog's grids, the largest grid with a table of moves (1,024 ticks) and
// grids past it (1,025 and 1,500), which are worked out by the rule.
TEST(Quantize, AWalksQuantizerGivesWhatTheRuleGivesEachStartAndLength) {
    const auto share = [](long long move, long long strength) {
        const long long p = move * strength;
        const long long q = ((p < 0 ? -p : p) + 50) / 100;
        return int(p < 0 ? -q : q);
    };
    const auto rule = [&](int x, bool length, int grid, int w, const EditGlobals::QuantizeChoices& c) {
        int r = x - 1 + grid / 2;
        r -= r % grid;
        if (length && r < grid) r = grid;
        if (x > r + w || x < r - w) return x;
        if ((r / grid) % 2 != 0) r = r - grid + share(2 * grid, c.swing);
        return x + share(r - x, c.strength) + c.offset;
    };
    struct Choice {
        int resolution, triplet, strength, swing, window, offset;
        int grid = 0;  // in place of the dialog's grid
    };
    const Choice choices[] = {
        {3, 0, 90, 50, 100, 0},  {0, 0, 100, 75, 100, 0}, {4, 1, 33, 60, 80, -7},  {2, 1, 150, 20, 100, 5},
        {1, 0, -45, 90, 50, 0},  {3, 0, 67, 50, 0, 0},    {0, 0, 55, 100, 326, 3}, {0, 0, 55, 100, 327, 3},
        {4, 0, 99, 0, 100, 0},   {0, 0, 90, 60, 100, 4, 1024}, {0, 0, 90, 60, 100, -4, 1025}, {0, 0, 80, 40, 70, 0, 1500},
    };
    for (const Choice& ch : choices) {
        EditGlobals::QuantizeChoices c;
        c.resolution = std::int16_t(ch.resolution);
        c.triplet = std::int16_t(ch.triplet);
        c.strength = std::int16_t(ch.strength);
        c.swing = std::int16_t(ch.swing);
        c.window = std::int16_t(ch.window);
        c.offset = std::int16_t(ch.offset);
        const int grid = ch.grid ? ch.grid : CQuantizeTask::GridOf(c);
        const int w = CQuantizeTask::WindowOf(grid, c);
        const CQuantizeTask::Quantizer quantize(grid, w, c);
        std::vector<int> xs;
        for (int x = -65536; x <= 65535; ++x) xs.push_back(x);
        for (int x = (1 << 20) - 2 * grid; x <= (1 << 20) + 2 * grid; ++x) xs.push_back(x);
        for (const int x : xs)
            for (const bool length : {false, true})
                ASSERT_EQ(quantize(x, length), rule(x, length, grid, w, c))
                    << "x " << x << (length ? " as a length" : " as a start") << ", grid " << grid << ", window " << w
                    << ", strength " << ch.strength << ", swing " << ch.swing;
    }
}

// Through the command with the dialog's defaults: a head playing at 130 starts at 121 and ends
// one tick before a quantised end; with lengths only the start stays. Cancel after clicking the
// triplet box keeps triplets on. Undo gives the bar back.
TEST(Quantize, TheCommandMovesStartsAndLengths) {
    EditScore s;
    ui::Session session;
    g_edit.quantize = {};
    CRawNote* note = PlacedNote(s, 0, 0, {60});
    note->Head(0)->SetStartOffset(130);
    note->Head(0)->SetDuration(470);
    const auto before = s.Run(0, 0);
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    s.doc->OnCommandRange(CQuantizeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->StartOffset(), 121);
    // The length goes to 479 (470 + 90 % of 10), the end one tick before it.
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Duration(), 121 + 479 - 121 - 1);
    s.doc->Undo();
    Reselect(s, 0, 0);
    EXPECT_EQ(s.Run(0, 0), before);

    g_edit.quantize.changeStart = 0;
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    s.doc->OnCommandRange(CQuantizeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->StartOffset(), 130);

    Reselect(s, 0, 0);
    ui::OnNextModal([](CDialog& d) {
        ui::ClickControl(&d, CQuantizeDlg::kTriplet);
        ui::ClickControl(&d, IDCANCEL);
    });
    s.doc->OnCommandRange(CQuantizeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(g_edit.quantize.triplet, 1);
}

namespace {

// Quantize with its dialog's default choices, and Modify scaling every length to 50 %, without
// their dialogs.
struct QuantizeOk : CQuantizeTask {
    bool RunDialog() override { return true; }
};
struct HalveOk : CModifyTask {
    bool RunDialog() override {
        operation = CModifyDlg::kScale, target = CModifyDlg::kDuration, value = 50;
        return true;
    }
};

}  // namespace

// Quantize (the default choices) and Modify (lengths scaled to 50 %) on two quarters without
// marks in track 0's bar 0 (page 0) and one in the first bar of page 1, each head starting 130
// ticks late and sounding 470: Quantize moves each start to 121 and its length to 478 (479 less
// the tick before the next point), Modify halves each length to 235. Each note's bar passes its
// rectangles over once its page is listed whole, the redraw list names pages 0 and 1 only, each
// covering its whole paper; undo gives every head back.
TEST(Quantize, ModifyAndQuantizeListEachPageOfAChangedNoteWhole) {
    struct Case {
        bool modify;
        int start, length;
    };
    for (const Case& c : {Case{false, 121, 478}, Case{true, 130, 235}}) {
        SCOPED_TRACE(c.modify ? "modify" : "quantize");
        EditScore s;
        g_edit.quantize = {};
        const int b1 = s.FirstBarOnPage(1);
        ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
        for (const auto& [bar, time] : {std::pair{0, 0}, std::pair{0, 480}, std::pair{b1, 0}}) {
            CRawNote* note = s.AddNote(0, bar, time, 3, {60 + time / 240}, 0, true);
            note->Head(0)->SetStartOffset(130);
            note->Head(0)->SetDuration(470);
        }
        s.SelectExtent(0, 0, 0, b1);
        s.doc->GetSelection()->Recount();
        CCruise* task = c.modify ? static_cast<CCruise*>(new HalveOk) : new QuantizeOk;
        task->Attach(s.doc.get(), c.modify ? CModifyTask::kCommand : CQuantizeTask::kCommand, 0);
        s.doc->DoTask(task);
        const auto heads = [&] {
            std::vector<std::pair<int, int>> out;
            for (const int bar : {0, b1})
                for (CBarItem* item : s.Live(0, bar))
                    if (item->IsNote())
                        out.emplace_back(static_cast<CRawNote*>(item)->Head(0)->StartOffset(),
                                         static_cast<CRawNote*>(item)->Head(0)->Duration());
            return out;
        };
        EXPECT_EQ(heads(), (std::vector<std::pair<int, int>>(3, {c.start, c.length})));
        EXPECT_EQ(PagesListedWhole(*task, *s.score), (std::vector<int>{0, 1}));
        s.doc->Undo();
        EXPECT_EQ(heads(), (std::vector<std::pair<int, int>>(3, {130, 470})));
    }
}

// Quantize (the default choices), Modify (lengths scaled to 50 %) and the note-value palette's
// eighth over bars 1-4 of three tracks, each holding four quarters of voice 0 whose heads start 130
// ticks late and sound 470: a run whose every record is a selected note without marks, of a voice
// the walk takes, goes in one pass once the walk has listed its page whole, and comes to what the
// walk over its notes leaves, which takes every track bar where the document's redraw does not go
// into the operation (no page is listed whole). By hand: Quantize moves a taken head's start to 121
// and its length to 478 (479 less the tick before the next point), Modify halves its length to 235
// and keeps its start, the eighth makes the note an eighth (code 4) and its head's length 240, the
// start kept (the bar beamed again); a head the walk does not take keeps 130 and 470 and its
// quarter. A note the walk takes is deselected, every head of a chord too; one it does not take
// keeps its selection. Every track bar walked is recalculated, where a quarter that says it is
// beamed, though no beam covers it, loses the mark. The second voice's quarters may lie in a voice
// past others that hold nothing (voice 3, voice 7), and voice 0's may be chords of three heads
// (a major triad on the quarter's pitch), each head starting 130 late and sounding 470 and changed
// as the chord's first.
TEST(Quantize, AWholeRunOfPlainNotesGoesInOnePassAsTheWalkOverItsNotesTakesIt) {
    enum { kQuantize, kModify, kEighth };
    struct Case {
        const char* what;
        int kind;         // Quantize, Modify, the eighth
        bool voiceOne;    // voice 1 quarters beside voice 0's
        int voice;        // the insertion point's voice
        bool allVoices;   // the walk takes every voice from it on
        bool keepSecond;  // voice 0's second quarter of every bar not selected
        bool staccato;    // voice 0's first quarter of every bar with a staccato
        bool beamedMark = false;  // every quarter says it is beamed, though no beam covers it
        int lowVoice = 1;         // the voice of the quarters beside voice 0's
        bool chords = false;      // voice 0's quarters are triads
    };
    const Case cases[] = {
        {"quantized", kQuantize, false, 0, false, false, false},
        {"halved", kModify, false, 0, false, false, false},
        {"eighths", kEighth, false, 0, false, false, false},
        {"quantized beside voice 1, voice 0 walked alone", kQuantize, true, 0, false, false, false},
        {"halved, every voice walked", kModify, true, 0, true, false, false},
        {"eighths, every voice walked", kEighth, true, 0, true, false, false},
        {"quantized, every voice from voice 1 walked", kQuantize, true, 1, true, false, false},
        {"halved, voice 1 walked alone", kModify, true, 1, false, false, false},
        {"eighths, voice 1 walked alone", kEighth, true, 1, false, false, false},
        {"quantized, the second quarter not selected", kQuantize, false, 0, false, true, false},
        {"eighths, the second quarter not selected", kEighth, false, 0, false, true, false},
        {"halved, the first quarter with a staccato", kModify, false, 0, false, false, true},
        {"eighths, the first quarter with a staccato", kEighth, false, 0, false, false, true},
        {"quantized, every quarter saying it is beamed", kQuantize, true, 0, true, false, false, true},
        {"halved, every quarter saying it is beamed", kModify, false, 0, false, false, false, true},
        {"eighths, every quarter saying it is beamed", kEighth, true, 0, true, false, false, true},
        {"quantized chords beside voice 3, every voice walked", kQuantize, true, 0, true, false, false, false, 3, true},
        {"halved chords beside voice 7, every voice walked", kModify, true, 0, true, false, false, false, 7, true},
        {"eighths of chords beside voice 2, every voice walked", kEighth, true, 0, true, false, false, false, 2, true},
        {"halved chords, voice 0 walked alone beside voice 3", kModify, true, 0, false, false, false, false, 3, true},
        {"quantized, every voice from voice 3 walked beside voice 0", kQuantize, true, 3, true, false, false, false, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2], undone[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            g_edit.quantize = {};
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (int time = 0; time < 1920; time += 480) {
                        const int pitch = 60 + time / 240;
                        CRawNote* note = s.AddNote(t, b, time, 3, c.chords ? std::vector<int>{pitch, pitch + 4, pitch + 7} : std::vector<int>{pitch},
                                                   0, !(c.keepSecond && time == 480));
                        for (int k = 0; k < note->HeadCountField(); ++k) {
                            note->Head(k)->SetStartOffset(130);
                            note->Head(k)->SetDuration(470);
                        }
                        if (c.staccato && time == 0) s.AddMark(note, 1);
                        if (c.beamedMark) note->SetFlagBit(CRawHead::kBeamedBit, true);
                        if (!c.voiceOne) continue;
                        CRawNote* low = s.AddNote(t, b, time, 3, {48}, c.lowVoice, true);
                        low->Head(0)->SetStartOffset(130);
                        low->Head(0)->SetDuration(470);
                        if (c.beamedMark) low->SetFlagBit(CRawHead::kBeamedBit, true);
                    }
            for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
            s.doc->location.voice = std::uint16_t(c.voice);
            s.doc->location.allVoices = c.allVoices ? 1 : 0;
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->GetSelection()->Recount();
            if (c.kind == kEighth) {
                s.doc->OnCommandRange(1004);
            } else {
                CCruise* task = c.kind == kModify ? static_cast<CCruise*>(new HalveOk) : new QuantizeOk;
                task->Attach(s.doc.get(), c.kind == kModify ? CModifyTask::kCommand : CQuantizeTask::kCommand, 0);
                s.doc->DoTask(task);
            }
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b) + ", time " +
                                     std::to_string(i->TimeField()) + ", voice " + std::to_string(i->VoiceField()));
                        // The eighths are beamed again; the notes are known by their pitches.
                        if (c.kind == kEighth && i->IsBeam()) continue;
                        ASSERT_TRUE(i->IsNote());
                        const int v = i->VoiceField();
                        const auto* note = static_cast<CRawNote*>(i);
                        const bool selected = !(v == 0 && c.keepSecond && note->Head(0)->Pitch() == 62);
                        const bool taken = selected && (v == c.voice || (c.allVoices && v > c.voice));
                        ASSERT_EQ(note->HeadCountField(), v == 0 && c.chords ? 3 : 1);
                        for (int k = 0; k < note->HeadCountField(); ++k) {
                            const NoteHead* h = note->Head(k);
                            EXPECT_EQ(h->StartOffset(), taken && c.kind == kQuantize ? 121 : 130) << "head " << k;
                            EXPECT_EQ(h->Duration(), !taken ? 470 : c.kind == kModify ? 235 : c.kind == kEighth ? 240 : 478) << "head " << k;
                            EXPECT_EQ(h->IsSelected(), selected && !taken) << "head " << k;
                        }
                        EXPECT_EQ(note->NoteValue(), taken && c.kind == kEighth ? 4 : 3);
                        EXPECT_EQ(i->IsSelectedBit(), selected && !taken);
                        if (c.kind != kEighth) EXPECT_FALSE(static_cast<CRawNote*>(i)->IsBeamed());
                    }
            runs[intoTask] = s.AllRuns();
            s.doc->Undo();
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        ASSERT_TRUE(i->IsNote());
                        EXPECT_EQ(static_cast<CRawNote*>(i)->NoteValue(), 3);
                        for (int k = 0; k < static_cast<CRawNote*>(i)->HeadCountField(); ++k) {
                            EXPECT_EQ(static_cast<CRawNote*>(i)->Head(k)->StartOffset(), 130);
                            EXPECT_EQ(static_cast<CRawNote*>(i)->Head(k)->Duration(), 470);
                        }
                    }
            undone[intoTask] = s.AllRuns();
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
        EXPECT_TRUE(undone[1] == undone[0]) << c.what;
    }
}

// Each head of four chords at the start of bars 1-4 quantised as the walk quantises a note,
// whatever moves and whether it is swung: its start by the start's quantising, its length to the
// quantised length less the tick before it, from its new start (on a swung odd point the length
// kept to the old end, moved as the start was). A head whose start lies before the bar or whose
// length falls short of the first grid point, which the walk works out by the rule, lies after a
// head it takes by its table, and in one chord first. By hand, with the defaults (grid 120, the
// whole grid for a window, 90 %): 130 sounding 470 starts at 121 (10 past 120) and sounds 478 (470
// goes to 479, the end one tick before); 0 stays and 10 is 110 short of 120, so sounds 108 (109
// less one); 5,000 (40 short of 5,040) starts at 5,036 and 30,000 (on its point) sounds 29,999.
// Before the bar the point is found from the half-way point towards the bar's start: -600 (at
// -541 from the half-way point) goes 90 % of the way to -480, to -492, and sounds 478; -420 (at
// -361) 90 % of the way to -360, to -366, where 59 sounds 113 (59 + 55 less one) and 470 sounds
// 478. With the starts alone the lengths stay; with the lengths alone each length goes to where
// the quantised one ends from the old start. With a swing of 75 % and the full strength an odd
// point lies 60 later: 130 goes to 180, its length kept to its old end (420). Every other choice
// is checked against the rule written out. The chords are quantised one by one, and selected
// through the command, whose walk takes each bar's run in one pass where its page is listed
// whole, and walks each note where not: the same, every head deselected.
TEST(Quantize, EachHeadOfAChordMovesAsTheRuleMovesItsStartAndLength) {
    struct Head {
        int start, length;
    };
    const std::vector<Head> chords[] = {
        {{130, 470}, {-600, 470}, {0, 10}},
        {{5000, 30000}, {0, 10}, {130, 470}},
        {{-420, 59}, {130, 470}},
        {{130, 470}, {5000, 30000}, {-420, 470}},
    };
    const auto share = [](long long move, long long strength) {
        const long long p = move * strength;
        const long long q = ((p < 0 ? -p : p) + 50) / 100;
        return int(p < 0 ? -q : q);
    };
    const auto rule = [&](int x, bool length, int grid, const EditGlobals::QuantizeChoices& c) {
        const int w = share(grid, c.window);
        int r = x - 1 + grid / 2;
        r -= r % grid;
        if (length && r < grid) r = grid;
        if (x > r + w || x < r - w) return x;
        if ((r / grid) % 2 != 0) r = r - grid + share(2 * grid, c.swing);
        return x + share(r - x, c.strength) + c.offset;
    };
    using Want = std::vector<std::vector<Head>>;
    struct Choice {
        const char* what;
        int starts, lengths, swing, resolution, strength;
        Want want;  // worked out by hand; empty: by the rule written out
    };
    const Choice choices[] = {
        {"the defaults", 1, 1, 50, 3, 90,
         Want{{{121, 478}, {-492, 478}, {0, 108}}, {{5036, 29999}, {0, 108}, {121, 478}}, {{-366, 113}, {121, 478}},
              {{121, 478}, {5036, 29999}, {-366, 478}}}},
        {"starts alone", 1, 0, 50, 3, 90,
         Want{{{121, 470}, {-492, 470}, {0, 10}}, {{5036, 30000}, {0, 10}, {121, 470}}, {{-366, 59}, {121, 470}},
              {{121, 470}, {5036, 30000}, {-366, 470}}}},
        {"lengths alone", 0, 1, 50, 3, 90,
         Want{{{130, 469}, {-600, 586}, {0, 108}}, {{5000, 30035}, {0, 108}, {130, 469}}, {{-420, 167}, {130, 469}},
              {{130, 469}, {5000, 30035}, {-420, 532}}}},
        {"neither", 0, 0, 50, 3, 90, Want{chords[0], chords[1], chords[2], chords[3]}},
        {"swung", 1, 1, 75, 3, 100, {}},
        {"swung, starts alone", 1, 0, 75, 3, 90, {}},
        {"swung, lengths alone", 0, 1, 60, 3, 90, {}},
        {"swung, neither", 0, 0, 75, 3, 90, {}},
        {"quarters, swung", 1, 1, 70, 1, 80, {}},
    };
    // The chords quantised one by one, through the command where its walk takes each bar's run
    // in one pass, and through the command walking each note.
    enum { kByNote, kInOnePass, kNoteByNote };
    for (const Choice& ch : choices)
        for (const int how : {kByNote, kInOnePass, kNoteByNote}) {
            SCOPED_TRACE(std::string(ch.what) + (how == kByNote ? "" : how == kInOnePass ? ", in one pass" : ", note by note"));
            EditScore s;
            EditGlobals::QuantizeChoices c;
            c.changeStart = std::int16_t(ch.starts);
            c.changeDuration = std::int16_t(ch.lengths);
            c.swing = std::int16_t(ch.swing);
            c.resolution = std::int16_t(ch.resolution);
            c.strength = std::int16_t(ch.strength);
            g_edit.quantize = c;
            CQuantizeTask task;
            task.grid = CQuantizeTask::GridOf(c);
            task.window = CQuantizeTask::WindowOf(task.grid, c);
            task.quantizer = CQuantizeTask::Quantizer(task.grid, task.window, c);
            std::vector<CRawNote*> notes;
            for (std::size_t n = 0; n < std::size(chords); ++n) {
                const std::vector<Head>& heads = chords[n];
                std::vector<int> pitches;
                for (std::size_t k = 0; k < heads.size(); ++k) pitches.push_back(60 + 2 * int(k));
                CRawNote* note = s.AddNote(0, int(n) + 1, 0, 3, pitches, 0, how != kByNote);
                for (std::size_t k = 0; k < heads.size(); ++k) {
                    note->Head(int(k))->SetStartOffset(std::int16_t(heads[k].start));
                    note->Head(int(k))->SetDuration(std::uint16_t(heads[k].length));
                }
                if (how == kByNote) task.QuantizeHeads(*note);
                notes.push_back(note);
            }
            if (how != kByNote) {
                for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
                s.doc->redrawIntoTask = how == kInOnePass ? 1 : 0;
                s.SelectExtent(0, 0, 1, 4);
                s.doc->GetSelection()->Recount();
                auto* command = new QuantizeOk;
                command->Attach(s.doc.get(), CQuantizeTask::kCommand, 0);
                s.doc->DoTask(command);
            }
            for (std::size_t n = 0; n < std::size(chords); ++n) {
                const std::vector<Head>& heads = chords[n];
                // The note as it stands after the bar's work.
                CRawNote* note = how == kByNote ? notes[n] : FirstNote(s, 0, int(n) + 1);
                ASSERT_EQ(note->HeadCountField(), int(heads.size()));
                for (std::size_t k = 0; k < heads.size(); ++k) {
                    EXPECT_FALSE(note->Head(int(k))->IsSelected()) << "chord " << n << ", head " << k;
                    Head want = ch.want.empty() ? heads[k] : ch.want[n][k];
                    if (ch.want.empty()) {
                        const int t = heads[k].start;
                        const int q = rule(t, false, task.grid, c);
                        if (ch.starts) want.start = std::clamp(q, -32768, 32767);
                        if (ch.lengths && ((q / task.grid) % 2 == 0 || ch.swing == 50))
                            want.length = q + rule(heads[k].length, true, task.grid, c) - want.start - 1;
                        else if (ch.lengths)
                            want.length = heads[k].length - (q - t);
                        // A length is at least a tick.
                        want.length = std::clamp(want.length, 1, 65535);
                    }
                    EXPECT_EQ(note->Head(int(k))->StartOffset(), want.start) << "chord " << n << ", head " << k;
                    EXPECT_EQ(note->Head(int(k))->Duration(), want.length) << "chord " << n << ", head " << k;
                }
                if (n == 0 && ch.swing == 75 && ch.starts && ch.lengths) {
                    EXPECT_EQ(note->Head(0)->StartOffset(), 180);
                    EXPECT_EQ(note->Head(0)->Duration(), 420);
                }
            }
        }
}

// Quantize (the default choices) and Modify (lengths scaled to 50 %) over bars 1-4 of three
// tracks of four selected quarters leave the beaming readied for the last track bar walked (track
// 2's bar 4: its bar, that bar's system, track 2, by beats, no tremolo strokes, nothing taken in),
// as the walk over their notes leaves it, which recalculates every track bar walked: where every
// run is taken whole and no note says it is beamed (only the beaming readied), where the last
// track bar's quarters say they are beamed (that bar recalculated in full after bars only
// readied), and where only the first track bar's do.
TEST(Quantize, QuantizeAndModifyLeaveTheBeamingReadiedForTheLastTrackBarWalked) {
    struct Case {
        const char* what;
        bool modify;
        int beamedTrack, beamedBar;  // the track bar whose quarters say they are beamed (-1: none)
    };
    const Case cases[] = {
        {"quantized", false, -1, -1},
        {"halved", true, -1, -1},
        {"quantized, the last bar's quarters saying they are beamed", false, 2, 4},
        {"halved, the last bar's quarters saying they are beamed", true, 2, 4},
        {"quantized, the first bar's quarters saying they are beamed", false, 0, 1},
        {"halved, the first bar's quarters saying they are beamed", true, 0, 1},
    };
    for (const Case& c : cases)
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            g_edit.quantize = {};
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (int time = 0; time < 1920; time += 480) {
                        CRawNote* note = s.AddNote(t, b, time, 3, {60 + time / 240}, 0, true);
                        note->Head(0)->SetStartOffset(130);
                        note->Head(0)->SetDuration(470);
                        if (t == c.beamedTrack && b == c.beamedBar) note->SetFlagBit(CRawHead::kBeamedBit, true);
                    }
            for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->GetSelection()->Recount();
            // Another bar's readiness beforehand, with something taken in.
            g_beamContext.Init(s.score->GetTrkBar(1, 0), 0, 3);
            g_beamContext.inputCount = 2;
            CCruise* task = c.modify ? static_cast<CCruise*>(new HalveOk) : new QuantizeOk;
            task->Attach(s.doc.get(), c.modify ? int(CModifyTask::kCommand) : int(CQuantizeTask::kCommand), 0);
            s.doc->DoTask(task);
            CTrkBar* last = s.score->GetTrkBar(2, 4);
            EXPECT_EQ(FirstNote(s, 2, 4)->Head(0)->Duration(), c.modify ? 235 : 478);
            EXPECT_EQ(g_beamContext.trkBar, last);
            EXPECT_EQ(g_beamContext.bar, s.score->GetBar(4));
            EXPECT_EQ(g_beamContext.line, s.score->GetBar(4)->GetLine());
            EXPECT_EQ(g_beamContext.track, 2);
            EXPECT_EQ(g_beamContext.beatMode, 1);
            EXPECT_EQ(g_beamContext.tremoloStrokes, 0);
            EXPECT_EQ(g_beamContext.inputCount, 0);
        }
}

namespace {
int g_draws[] = {1, 3, 2, 5, 7, 4, 6, 9, 8, 0};
int g_next = 0;
int ScriptedDraw() { return g_draws[g_next++ % 10]; }
}  // namespace

// Humanise with a scripted random source: the same draws give the same result; tempo marks stay
// within 1,000-30,000; velocities within 1-127; with every box off only the length limit acts,
// trimming a length that reaches past the next note.
TEST(Humanize, RepeatsWithItsSourceAndKeepsTheLimits) {
    // The score's set-up resets the model's globals: the source is put in after it.
    std::vector<std::uint8_t> runs[2];
    for (auto& run : runs) {
        EditScore s;
        g_model.randomSource = &ScriptedDraw;
        g_next = 0;
        g_edit.humanize = {10, 10, 200, 0};
        CRawNote* note = PlacedNote(s, 0, 0, {60, 64});
        note->Head(0)->SetByte(NoteHead::kVelocity, 126);
        note->Head(1)->SetByte(NoteHead::kVelocity, 2);
        note->Head(0)->SetDuration(400);
        note->Head(1)->SetDuration(400);
        CHumanizeTask task;
        task.Attach(s.doc.get(), CHumanizeTask::kCommand);
        task.ranges = g_edit.humanize;
        task.Perform();
        note = FirstNote(s, 0, 0);
        for (int i = 0; i < 2; ++i) {
            const int v = note->Head(i)->Byte(NoteHead::kVelocity);
            EXPECT_TRUE(v >= 1 && v <= 127) << v;
        }
        run = s.Run(0, 0);
    }
    EXPECT_EQ(runs[0], runs[1]);

    for (int tempo : {29998, 1002}) {
        EditScore s;
        g_model.randomSource = &ScriptedDraw;
        CTempo* mark = nullptr;
        if (CItemArray* items = s.score->GetBar(0)->GetItemArray())
            for (int i = 0; i < items->GetCount(); ++i)
                if (auto* item = static_cast<CBarItem*>(items->GetAt(i)); item && item->TypeCode() == CTempo::kTypeCode)
                    mark = static_cast<CTempo*>(item);
        ASSERT_NE(mark, nullptr) << "the new score's first bar has its tempo mark";
        mark->SetValue(tempo);
        PlacedNote(s, 0, 0, {60});
        bool moved = false;
        for (int k = 0; k < 10; ++k) {
            g_next = k;
            CHumanizeTask task;
            task.Attach(s.doc.get(), CHumanizeTask::kCommand);
            task.ranges = {0, 0, 0, 4};
            task.Perform();
            const int v = mark->GetValue();
            EXPECT_TRUE(v >= 1000 && v <= 30000) << v;
            EXPECT_LE(std::abs(v - tempo), 3);
            moved |= v != tempo;
            mark->SetValue(tempo);
            Reselect(s, 0, 0);
        }
        EXPECT_TRUE(moved) << "some draws change the tempo";
    }

    EditScore s;
    CRawNote* first = PlacedNote(s, 0, 0, {60});
    first->Head(0)->SetDuration(900);
    s.AddNote(0, 0, 480, 3, {62}, 0, false);
    CHumanizeTask task;
    task.Attach(s.doc.get(), CHumanizeTask::kCommand);
    task.ranges = {0, 0, 0, 0};
    task.Perform();
    EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Duration(), 479);
}
