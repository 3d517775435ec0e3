// The selection commands with a dialog of their own or a voice to move to, run through the
// document's command handler as the menus and keys send them: the colour (32873), the playback
// time (32878), the scale of items and staves (4313, 4334) and the voice move (35900-35907).
// Each is undone to the bytes it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "edit/AttributeDlgs.h"
#include "edit/AttributeTasks.h"
#include "dialogs/ColorDlg.h"
#include "edit/EditFixture.h"
#include "edit/SelectionTasks.h"
#include "edit/TabDlg.h"
#include "edit/TablatureTask.h"
#include "framework/CmdUI.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/UiTest.h"
#include "model/ChordRecords.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/System.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/SystemStaff.h"
#include "notation/RawNote.h"
#include "platform/StdDlg.h"

using edittest::EditScore;
namespace ui = fw::uitest;

namespace {

CRawNote* NoteAt(EditScore& s, int t, int b, int time, int voice = -1) {
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNoteOrRawNote() && item->TimeField() == time && (voice < 0 || item->VoiceField() == voice))
            return static_cast<CRawNote*>(item);
    return nullptr;
}

// Marks every selected live item of track t's bar b in the document's selection (counts and
// extent as a click gives them).
void SelectMarked(EditScore& s, int t, int b) {
    CSelect* sel = s.doc->GetSelection();
    sel->Reset();
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    for (CBarItem* item : s.Live(t, b)) {
        if (!item->IsSelectedBit()) continue;
        // Marking the item whole selects every head: a note keeps the heads it had selected.
        std::vector<bool> heads;
        auto* note = item->IsNoteOrRawNote() ? static_cast<CRawNote*>(item) : nullptr;
        for (int i = 0; note && i < note->HeadCountField(); ++i) heads.push_back(note->Head(i)->IsSelected());
        sel->MarkItem(item, CSelect::kWhole, tb);
        for (int i = 0; note && i < note->HeadCountField(); ++i)
            note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, heads[std::size_t(i)]);
    }
}

// Track t's bar b's run as an undo gives it back: the walk leaves its selection out of the undo
// state, so every item and head is unselected.
std::vector<std::uint8_t> Unselected(EditScore& s, int t, int b) {
    std::vector<std::uint8_t> run = s.Run(t, b);
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    const auto* start = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        const std::size_t at = std::size_t(reinterpret_cast<const std::uint8_t*>(item) - start);
        run[at + CBarItem::kFlagsB] &= std::uint8_t(~CBarItem::kSelectedBit);
        if (!item->IsNoteOrRawNote()) continue;
        for (int i = 0; i < static_cast<CRawNote*>(item)->HeadCountField(); ++i)
            run[at + CRawNote::kHeads + std::size_t(i) * NoteHead::kSize + NoteHead::kShapeByte] &=
                std::uint8_t(~NoteHead::kSelected);
    }
    return run;
}

// Selects only the head of the pitch in the note (a chord's layout orders its heads).
void SelectOnlyPitch(CRawNote* note, int pitch) {
    for (int i = 0; i < note->HeadCountField(); ++i)
        note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, note->Head(i)->Pitch() == pitch);
}

// Answers the next dialog: the step runs inside it, then OK.
void AnswerOk(std::function<void(CStdDlg&)> step) {
    ui::OnNextModal([step](CDialog& d) {
        ui::Call([&d, step] { step(static_cast<CStdDlg&>(d)); });
        ui::ClickControl(&d, IDOK);
    });
}

CBarItem* AddItem(EditScore& s, int t, int b, int type, int time, bool selected) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    CBarItem* item = tb->NewItem(type, time);
    if (selected) item->Select();
    return item;
}

}  // namespace

// The colour: the dialog opens on the one selected item's colour; OK gives every selected item
// the chosen colour (its index plus one), Cancel changes nothing and leaves no undo entry, undo
// gives the bar back.
TEST(Colour, TheChosenColourOnEverySelectedItem) {
    EditScore s;
    ui::Session session;
    CRawNote* note = s.AddNote(0, 0, 0, 3, {60}, 0, true);
    rec::Put<std::uint8_t>(note, CBarItem::kColor, 8);
    SelectMarked(s, 0, 0);
    int opened = -1;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] { opened = static_cast<CColorDlg&>(d).chosen; });
        ui::ClickControl(&d, IDCANCEL);
    });
    const auto before = s.Run(0, 0);
    s.doc->OnCommandRange(CColorTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(opened, 7) << "the one selected item's colour";
    EXPECT_EQ(s.Run(0, 0), before);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);

    s.AddRest(0, 0, 480, 0, true);
    SelectMarked(s, 0, 0);
    const auto two = Unselected(s, 0, 0);
    AnswerOk([](CStdDlg& d) {
        static_cast<CColorDlg&>(d).chosen = 5;
        d.SetCheck(CColorDlg::kDefault, false);
    });
    s.doc->OnCommandRange(CColorTask::kCommand);
    ui::RunUntilIdle();
    int coloured = 0;
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsNote() || item->TimeField() == 480) {
            EXPECT_EQ(item->ColorField(), 6);
            ++coloured;
        }
    EXPECT_EQ(coloured, 2);
    EXPECT_EQ(s.doc->selectedColor, 0);
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), two);
}

// The playback time's first use on two items: every box off, play off (so OK mutes both), the
// length shows 1 quarter and 240 clocks and the velocity 80. With the offset ticked the selected
// heads and the other item take it; a chord symbol takes length, roll and velocity, and 0
// quarters and 0 clocks store 1. With one item selected the dialog opens on its values.
TEST(PlaybackTime, SettingsAndWhatTheyReach) {
    EditScore s;
    ui::Session session;
    s.AddNote(0, 0, 0, 3, {60, 64}, 0, true);
    AddItem(s, 0, 0, CChord::kType, 480, true);
    SelectOnlyPitch(NoteAt(s, 0, 0, 0), 60);
    SelectMarked(s, 0, 0);
    const auto before = Unselected(s, 0, 0);
    std::string shown;
    AnswerOk([&](CStdDlg& d) {
        for (int id : {COffsetDlg::kApplyOffset, COffsetDlg::kPlay, COffsetDlg::kApplyDuration, COffsetDlg::kApplyRoll,
                       COffsetDlg::kApplyVelocity})
            shown += d.GetCheck(id) ? "1" : "0";
        for (int id : {COffsetDlg::kOffset, COffsetDlg::kQuarters, COffsetDlg::kClocks, COffsetDlg::kVelocity})
            shown += " " + std::to_string(d.GetInt(id));
    });
    s.doc->OnCommandRange(COffsetTimeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(shown, "00000 0 1 240 80");
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsNote() || item->IsChord()) { EXPECT_TRUE(item->FlagsA() & CBarItem::kFlag8Bit1) << "muted"; }
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);

    // Reselect (the walk leaves the selection out of the undo state).
    const auto reselect = [&] {
        for (CBarItem* item : s.Live(0, 0))
            if (item->IsNote() || item->IsChord()) item->Select();
        SelectOnlyPitch(NoteAt(s, 0, 0, 0), 60);
        SelectMarked(s, 0, 0);
    };
    reselect();
    AnswerOk([](CStdDlg& d) {
        d.SetCheck(COffsetDlg::kApplyOffset, true);
        d.SetCheck(COffsetDlg::kPlay, true);
        d.SetInt(COffsetDlg::kOffset, -20);
        d.SetCheck(COffsetDlg::kApplyDuration, true);
        d.SetInt(COffsetDlg::kQuarters, 0);
        d.SetInt(COffsetDlg::kClocks, 0);
        d.SetCheck(COffsetDlg::kApplyRoll, true);
        d.SetInt(COffsetDlg::kRollStart, -10);
        d.SetInt(COffsetDlg::kRollEnd, 30);
        d.SetCheck(COffsetDlg::kApplyVelocity, true);
        d.SetInt(COffsetDlg::kVelocity, 100);
    });
    s.doc->OnCommandRange(COffsetTimeTask::kCommand);
    ui::RunUntilIdle();
    CRawNote* n = NoteAt(s, 0, 0, 0);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(n->Head(i)->StartOffset(), n->Head(i)->Pitch() == 60 ? -20 : 0) << "only the selected head";
    EXPECT_FALSE(n->FlagsA() & CBarItem::kFlag8Bit1);
    CChord* chord = nullptr;
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsChord()) chord = CChord::Of(item);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->TimeOffsetField(), -20);
    EXPECT_EQ(chord->GetDuration(), 1) << "0 quarters and 0 clocks";
    EXPECT_EQ(chord->GetFirstOffset(), -10);
    EXPECT_EQ(chord->GetLastOffset(), 30);
    EXPECT_EQ(chord->GetVelocity(), 100);
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);

    // One item: the dialog shows its values (the chord symbol muted, 3 quarters 10 clocks).
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsChord()) {
            CChord::Of(item)->SetDuration(3 * 480 + 10);
            item->SetTimeOffsetField(7);
            item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kFlag8Bit1));
            item->Select();
        }
    SelectMarked(s, 0, 0);
    shown.clear();
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] {
            auto& dlg = static_cast<CStdDlg&>(d);
            shown = std::string(dlg.GetCheck(COffsetDlg::kPlay) ? "play" : "muted") + " " +
                    std::to_string(dlg.GetInt(COffsetDlg::kOffset)) + " " + std::to_string(dlg.GetInt(COffsetDlg::kQuarters)) +
                    " " + std::to_string(dlg.GetInt(COffsetDlg::kClocks));
        });
        ui::ClickControl(&d, IDCANCEL);
    });
    s.doc->OnCommandRange(COffsetTimeTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(shown, "muted 7 3 10");
}

// The scale dialog refuses 24 and 251 (it stays open with the focus on the field) and takes 25
// and 250. An item picked last whose scale byte is 0 opens the dialog at 100; the picked item
// (a rest outside the selection) and the selected ones take the percentage.
TEST(Scale, TheRangeAndThePickedItem) {
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"24", false}, {"25", true}, {"250", true}, {"251", false}};
    for (const auto& c : cases) {
        ui::Session session;
        std::int16_t percent = 100;
        CPctDlg dlg(&percent);
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CPctDlg::kPercent, c.typed);
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            if (open) ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_EQ(dlg.RunModal(), c.taken) << c.typed;
        EXPECT_EQ(open, !c.taken) << c.typed;
        if (!c.taken) EXPECT_EQ(focus, CPctDlg::kPercent) << c.typed;
        else EXPECT_EQ(percent, std::atoi(c.typed));
    }

    EditScore s;
    ui::Session session;
    s.AddRest(0, 0, 0, 0, false);
    s.AddNote(0, 0, 480, 3, {62}, 0, true);
    SelectMarked(s, 0, 0);
    const auto restAt0 = [&]() -> CBarItem* {
        for (CBarItem* item : s.Live(0, 0))
            if (item->IsRest() && item->TimeField() == 0) return item;
        return nullptr;
    };
    g_model.hitItem = restAt0();
    const auto before = Unselected(s, 0, 0);
    int opened = 0;
    AnswerOk([&](CStdDlg& d) {
        opened = d.GetInt(CPctDlg::kPercent);
        d.SetInt(CPctDlg::kPercent, 150);
    });
    s.doc->OnCommandRange(CPctTask::kScaleItem);
    ui::RunUntilIdle();
    EXPECT_EQ(opened, 100);
    EXPECT_EQ(restAt0()->Scale(), 150) << "the picked item";
    EXPECT_EQ(NoteAt(s, 0, 0, 480)->Scale(), 150) << "the selected item";
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);
    g_model.hitItem = nullptr;
}

// Scale Staff: the selected staves of the current page take the percentage; undo gives them back.
TEST(Scale, TheSelectedStaves) {
    EditScore s;
    ui::Session session;
    CLine* line = s.score->GetLine(0);
    CStaff* staff = line->GetStaff(1);
    staff->SetStaffFlags(std::uint8_t(staff->GetStaffFlags() | CStaff::kSelectedBit));
    const int was = staff->GetScalePercent();
    AnswerOk([](CStdDlg& d) { d.SetInt(CPctDlg::kPercent, 80); });
    s.doc->OnCommandRange(CPctTask::kScaleStaff);
    ui::RunUntilIdle();
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(1)->GetScalePercent(), 80);
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(0)->GetScalePercent(), was) << "the staff not selected";
    s.doc->Undo();
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(1)->GetScalePercent(), was);
}

// The voice move: the selected head of a chord joins the note the target voice has at the same
// time; a note whose span the target voice fills with another note stays. Undo gives every bar
// back.
TEST(Voice, HeadsJoinNotesOccupiedVoicesStayAndTiesGoAlong) {
    EditScore s;
    CRawNote* chord = s.AddNote(0, 0, 0, 3, {60, 67}, 0, true);
    chord->Head(0)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    s.AddNote(0, 0, 0, 3, {72}, 1, false);
    s.AddNote(0, 0, 480, 3, {62}, 0, true);
    s.AddNote(0, 0, 720, 4, {74}, 1, false);
    SelectMarked(s, 0, 0);
    const auto before = Unselected(s, 0, 0);
    s.doc->OnCommandRange(CVoiceTask::kFirst + 1);
    CRawNote* joined = NoteAt(s, 0, 0, 0, 1);
    ASSERT_NE(joined, nullptr);
    std::vector<int> pitches;
    for (int i = 0; i < joined->HeadCountField(); ++i) pitches.push_back(joined->Head(i)->Pitch());
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int>{67, 72}));
    CRawNote* left = NoteAt(s, 0, 0, 0, 0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->HeadCountField(), 1);
    EXPECT_EQ(left->Head(0)->Pitch(), 60);
    EXPECT_NE(NoteAt(s, 0, 0, 480, 0), nullptr) << "voice 2's eighth at 720 lies in its span: it stays";
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);
}

// Nothing selected: none of these commands changes the score or leaves an undo entry.
TEST(Voice, NothingSelectedChangesNothing) {
    EditScore s;
    s.AddNote(0, 0, 0, 3, {60}, 0, false);
    const auto before = s.AllRuns();
    for (int id : {CVoiceTask::kFirst + 2, int(CColorTask::kCommand), int(COffsetTimeTask::kCommand),
                   int(CPctTask::kScaleItem)}) {
        SCOPED_TRACE(id);
        s.doc->OnCommandRange(id);
        EXPECT_EQ(s.AllRuns(), before);
        EXPECT_EQ(s.doc->GetUndoCount(), 0);
    }
}

namespace {

// The heads of track t's bar b's first live note: (staff position, fret shape) pairs.
std::vector<std::pair<int, int>> Frets(EditScore& s, int t, int b) {
    std::vector<std::pair<int, int>> out;
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNote()) {
            auto* note = static_cast<CRawNote*>(item);
            for (int i = 0; i < note->HeadCountField(); ++i) out.emplace_back(note->Head(i)->Position(), note->Head(i)->Shape());
            break;
        }
    return out;
}

int LiveNotes(EditScore& s, int t, int b) {
    int n = 0;
    for (CBarItem* item : s.Live(t, b)) n += item->IsNote() ? 1 : 0;
    return n;
}

}  // namespace

// Tablature on the last track, a bass-clef track: the question comes, Yes makes a four-string
// tablature track below tuned 55 50 45 40. A note below the lowest string raises the alert naming
// its bar (OK skips it); the others land on the first string that reaches them as fret numbers,
// a chord's heads on strings from high to low. Converting again replaces the tablature notes.
// Undo takes the track away again.
TEST(Tablature, ANewTrackBelowStringsAndTheRangeAlert) {
    EditScore s;
    ui::Session session;
    fw::msgboxtest::Capture boxes;
    const int tracks = s.score->GetTrackCount();
    const int last = tracks - 1;
    s.score->GetTrack(last)->SetClef(1);
    s.AddNote(last, 0, 0, 3, {45, 52}, 0, true)->SetStemUpBit(true);  // A2 and E3, stem up
    s.AddNote(last, 1, 0, 3, {30}, 0, true);      // below the lowest string
    s.SelectExtent(last, last, 0, 1);
    s.doc->GetSelection()->itemCount = 2;
    s.doc->GetSelection()->noteCount = 2;
    std::vector<std::vector<std::uint8_t>> before;
    for (int b = 0; b < 2; ++b) before.push_back(Unselected(s, last, b));
    boxes.Answer(IDYES);
    boxes.Answer(IDOK);
    CTabDlg::Values shown;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] { shown = *static_cast<CTabDlg&>(d).values; });
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(CTablatureTask::kCommand);
    ui::RunUntilIdle();
    ASSERT_EQ(boxes.shown().size(), 2u);
    std::string question;
    fw::LoadStringResource(CTablatureTask::kCreateQuestion, question);
    EXPECT_FALSE(question.empty());
    EXPECT_EQ(boxes.shown()[0].text, question);
    EXPECT_EQ(boxes.shown()[1].text, "There is a note in measure 2\nthat is not in the string range specified!");
    EXPECT_EQ(shown.stringCount, 4);
    EXPECT_EQ(std::vector<int>(shown.tuning, shown.tuning + 4), (std::vector<int>{55, 50, 45, 40}));
    ASSERT_EQ(s.score->GetTrackCount(), tracks + 1);
    CTrack* tab = s.score->GetTrack(last + 1);
    EXPECT_TRUE(tab->IsTablatureStaff());
    // The stem is up: the heads take strings from the last (E3) to the first (A2). E3 lies below
    // the G string: the D string (staff position 0) at fret 2; A2 then on the A string (-2), open.
    const auto frets = Frets(s, last + 1, 0);
    ASSERT_EQ(frets.size(), 2u);
    std::vector<std::pair<int, int>> want{{0, 34}, {-2, 32}};
    std::vector<std::pair<int, int>> got = frets;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(LiveNotes(s, last + 1, 1), 0) << "the note out of range is skipped";

    // Again: the same notes replace the first ones.
    for (int b : {0, 1})
        for (CBarItem* item : s.Live(last, b))
            if (item->IsNote()) item->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(last, last, 0, 0);
    s.doc->GetSelection()->itemCount = 1;
    s.doc->GetSelection()->noteCount = 1;
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    s.doc->OnCommandRange(CTablatureTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(LiveNotes(s, last + 1, 0), 1);
    s.doc->Undo();
    s.doc->Undo();
    EXPECT_EQ(s.score->GetTrackCount(), tracks);
    for (int b = 0; b < 2; ++b) EXPECT_EQ(s.Run(last, b), before[std::size_t(b)]);
}

// Cancel on the range alert ends the command and puts back everything it did (the track it made
// too) and leaves no undo entry; No to the question changes nothing.
TEST(Tablature, CancelAndNo) {
    EditScore s;
    ui::Session session;
    fw::msgboxtest::Capture boxes;
    const int tracks = s.score->GetTrackCount();
    s.AddNote(0, 0, 0, 3, {30}, 0, true);
    s.SelectExtent(0, 0, 0, 0);
    s.doc->GetSelection()->itemCount = 1;
    s.doc->GetSelection()->noteCount = 1;
    const auto before = s.Run(0, 0);
    boxes.Answer(IDNO);
    s.doc->OnCommandRange(CTablatureTask::kCommand);
    EXPECT_EQ(s.score->GetTrackCount(), tracks);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);

    boxes.Answer(IDYES);
    boxes.Answer(IDCANCEL);
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    s.doc->OnCommandRange(CTablatureTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_EQ(s.score->GetTrackCount(), tracks);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    EXPECT_EQ(s.Run(0, 0), before);
}

// The strings a chord's heads take: never one twice, each lower than the one before; a capo of 2
// turns a pitch two semitones above an open string into fret 0 above the capo; the hand position
// keeps a head off the frets below it.
TEST(Tablature, StringsOfTheHeads) {
    CTablatureTask task;
    const std::uint8_t six[] = {64, 59, 55, 50, 45, 40};
    std::copy(std::begin(six), std::end(six), task.values.tuning);
    task.values.stringCount = 6;
    EXPECT_EQ(task.Strings({64, 64, 64}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(task.Strings({40, 64}), (std::vector<int>{5, -1}));
    task.values.capo = 2;
    EXPECT_EQ(task.Strings({66}), (std::vector<int>{0}));
    EXPECT_EQ(task.Strings({41}), (std::vector<int>{-1}));
    task.values.capo = 0;
    task.values.position = 5;
    EXPECT_EQ(task.Strings({64}), (std::vector<int>{1}));
}

// The tablature dialog shows a row per string: with four strings the rows of strings 5-8 are
// hidden and the dialog is shorter by their height than with eight.
TEST(Tablature, TheDialogShowsTheTrackStrings) {
    ui::Session session;
    EditGlobals::TablatureChoices settings;
    const auto measure = [&](int strings, bool* fifthShown) {
        CTabDlg::Values v;
        v.stringCount = std::int16_t(strings);
        CTabDlg dlg(&v, &settings);
        int height = 0;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                RECT r;
                d.GetWindowRect(&r);
                height = r.bottom - r.top;
                *fifthShown = d.GetDlgItem(CTabDlg::kFirstTuning + 4)->IsWindowVisible() != FALSE;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        dlg.RunModal();
        return height;
    };
    bool shown8 = false, shown4 = true;
    const int eight = measure(8, &shown8);
    const int four = measure(4, &shown4);
    EXPECT_TRUE(shown8);
    EXPECT_FALSE(shown4);
    EXPECT_LT(four, eight);
}

// The Note menu's update: with only a beam selected, Transpose is grey (it reaches notes, rests,
// performance notes and chord symbols); with a note it is enabled.
TEST(Transpose, GreyWithOnlyABeamSelected) {
    EditScore s;
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    CBarItem* beam = AddItem(s, 0, 0, 16, 0, false);
    CSelect* sel = s.doc->GetSelection();
    sel->Reset();
    sel->MarkItem(beam, CSelect::kWhole, tb);
    const auto enabled = [&](int id) {
        CCmdUI ui{UINT(id)};
        ui.DoUpdate(s.doc.get(), false);
        return ui.enabled;
    };
    EXPECT_FALSE(enabled(35000));
    s.AddNote(0, 0, 480, 3, {60}, 0, true);
    for (CBarItem* item : s.Live(0, 0))
        if (item->IsNote()) sel->MarkItem(item, CSelect::kWhole, s.score->GetTrkBar(0, 0));
    EXPECT_TRUE(enabled(35000));
}

// The 连音线 box opens as the last run left it and a click on it is what OK keeps.
TEST(Tablature, TheLinesBoxKeepsItsChoice) {
    ui::Session session;
    for (std::int16_t was : {0, 1}) {
        EditGlobals::TablatureChoices settings;
        settings.copyLines = was;
        CTabDlg::Values v;
        CTabDlg dlg(&v, &settings);
        bool enabled = false, checked = !was;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                enabled = d.GetDlgItem(CTabDlg::kCopyLines)->IsWindowEnabled();
                checked = static_cast<CStdDlg&>(d).GetCheck(CTabDlg::kCopyLines);
            });
            ui::ClickControl(&d, CTabDlg::kCopyLines);
            ui::ClickControl(&d, IDOK);
        });
        dlg.RunModal();
        EXPECT_TRUE(enabled);
        EXPECT_EQ(checked, was != 0);
        EXPECT_EQ(settings.copyLines, was ? 0 : 1);
    }
}

// A C5 in the last beat of bar 1 tied to the C5 that opens bar 2, converted onto a new six-string
// tablature track (C5 on the B string, drawn as the fret number 1): the tie goes along on the B string when both
// notes are converted and the box is ticked; when its second note is not converted it is left
// out and the first note loses its tie flag; with the box clear no tie is made and the tied
// second note is left out. Each run is undone to the bytes it found.
TEST(Tablature, ATieGoesAlongOnItsStringOrIsLeftOut) {
    struct Case {
        const char* what;
        int lastBar;
        std::int16_t copyLines;
        bool tie;
        int notesInBar2;
    } cases[] = {
        {"both notes converted", 1, 1, true, 1},
        {"the second note not converted", 0, 1, false, 0},
        {"lines not copied", 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        ui::Session session;
        fw::msgboxtest::Capture boxes;
        CRawNote* first = s.AddNote(0, 0, 1440, 3, {72}, 0, true);
        first->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
        const int from = 1440 * 1024 / s.score->GetBar(0)->GetMeterLength();
        first->SetPositionField(std::int16_t(from));
        CRawNote* second = s.AddNote(0, 1, 0, 3, {72}, 0, true);
        second->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
        alignas(8) std::uint8_t bytes[CTie::kSize] = {};
        CTie* made = CTie::Init(bytes, 0, 1440, from, 0, 72 - 60, 0, true, true, false);
        made->SetPitch(72);
        ASSERT_NE(s.score->GetTrkBar(0, 0)->InsertCopy(made), nullptr);
        s.SelectExtent(0, 0, 0, c.lastBar);
        s.doc->GetSelection()->itemCount = std::int16_t(c.lastBar + 1);
        s.doc->GetSelection()->noteCount = std::int16_t(c.lastBar + 1);
        std::vector<std::vector<std::uint8_t>> before;
        for (int b = 0; b < 2; ++b) before.push_back(Unselected(s, 0, b));
        const int tracks = s.score->GetTrackCount();
        boxes.Answer(IDYES);
        g_edit.tablature.copyLines = c.copyLines;
        ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
        s.doc->OnCommandRange(CTablatureTask::kCommand);
        ui::RunUntilIdle();
        ASSERT_EQ(s.score->GetTrackCount(), tracks + 1);

        CRawNote* tabFirst = NoteAt(s, 1, 0, 1440);
        ASSERT_NE(tabFirst, nullptr);
        const int string = tabFirst->Head(0)->Position();
        EXPECT_EQ(tabFirst->Head(0)->Shape(), CTablatureTask::kFirstFretShape + 1) << "fret 1 on the B string";
        EXPECT_TRUE(tabFirst->HasFretNumbers()) << "drawn as a fret number";
        EXPECT_EQ(tabFirst->Head(0)->HasTieStart(), c.tie);
        std::vector<CBarItem*> ties;
        for (CBarItem* item : s.Live(1, 0))
            if (item->IsTie()) ties.push_back(item);
        ASSERT_EQ(ties.size(), c.tie ? 1u : 0u);
        if (c.tie) {
            const CTie* tie = static_cast<const CTie*>(ties[0]);
            EXPECT_EQ(tie->StartY(), string);
            EXPECT_EQ(tie->EndY(), string);
            EXPECT_EQ(tie->EndBarOffset(), 1);
            EXPECT_EQ(tie->StartDx(), 0);
            EXPECT_EQ(tie->EndDx(), -30);
            EXPECT_FALSE(tie->IsSelectedBit());
        }
        EXPECT_EQ(LiveNotes(s, 1, 1), c.notesInBar2);
        if (CRawNote* tabSecond = NoteAt(s, 1, 1, 0)) {
            EXPECT_TRUE(tabSecond->Head(0)->HasTieEnd());
            EXPECT_EQ(tabSecond->Head(0)->Position(), string);
        }
        s.doc->Undo();
        EXPECT_EQ(s.score->GetTrackCount(), tracks);
        for (int b = 0; b < 2; ++b) EXPECT_EQ(s.Run(0, b), before[std::size_t(b)]) << "bar " << b + 1;
    }
    g_edit.tablature = EditGlobals::TablatureChoices{};
}
