// The track setup operation (33009) through the document: Cancel gives every track back, Alt
// reaches every track, a clef re-clefs the staves and places the notes again, a written
// transposition re-spells the notes only while transposed parts show, a scale re-places the
// staves, OK alone applies every track's display again, and one undo entry gives the file's bytes
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "edit/EditFixture.h"
#include "dialogs/SetupTrackTask.h"
#include "dialogs/TrackDlg.h"
#include "framework/File.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"

namespace {

namespace ui = fw::uitest;
using edittest::EditScore;

constexpr int kCommand = CSetupTrackTask::kCommand;

// Runs Score > 音轨设置 on track `track`: `step` in the dialog, then the button.
void RunSetup(EditScore& s, int track, std::function<void(CTrackDlg&)> step, int button = IDOK) {
    s.doc->location.trackIndex = std::int16_t(track);
    s.doc->location.insertionPlaced = 1;
    ui::OnNextModal([step, button](CDialog& d) {
        step(static_cast<CTrackDlg&>(d));
        ui::ClickControl(&d, button);
    });
    s.doc->OnCommandRange(kCommand);
    ui::RunUntilIdle();
}

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

CRawNote* FirstNote(EditScore& s, int t, int b) {
    for (CBarItem* item = s.score->GetTrkBar(t, b)->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (item->IsNoteOrRawNote()) return static_cast<CRawNote*>(item);
    return nullptr;
}

}  // namespace

// Cancel after changes to several tracks, one of them with Alt held for every track, and to the
// label font: every track and the font as before, no undo entry.
TEST(SetupTrack, CancelRestoresEveryTrack) {
    EditScore s;
    ui::Session session;
    const FontRef font = s.score->staffLabelFont;
    const auto bytes = Bytes(s);
    RunSetup(s, 0, [&](CTrackDlg& d) {
        d.ApplyClef(CTrackDlg::kClef, 13);
        d.PerformControl(CTrackDlg::kNext);
        ui::ClickControl(&d, CTrackDlg::kShowKey, ui::kLeft, ui::kAlt);
        ui::Call([&] {
            d.SetText(CTrackDlg::kFullName, "Changed");
            s.score->staffLabelFont.size = 30;  // as the font button's chooser leaves it
        });
    }, IDCANCEL);
    for (int i = 0; i < s.score->GetTrackCount(); ++i) {
        CTrack* t = s.score->GetTrack(i);
        EXPECT_TRUE(t->IsStandardStaff()) << "track " << i;
        EXPECT_NE(t->GetDisplaySwitches() & 0x08, 0) << "track " << i << " shows its key again";
        EXPECT_STRNE(t->GetFullName(), "Changed") << "track " << i;
    }
    EXPECT_EQ(std::memcmp(&s.score->staffLabelFont, &font, sizeof font), 0) << "the label font as before";
    EXPECT_EQ(Bytes(s), bytes);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
}

// A switch clicked with Alt held reaches every track; OK keeps it.
TEST(SetupTrack, AltAppliesToAllTracks) {
    EditScore s;
    ui::Session session;
    RunSetup(s, 1, [](CTrackDlg& d) { ui::ClickControl(&d, CTrackDlg::kShowTime, ui::kLeft, ui::kAlt); });
    for (int i = 0; i < s.score->GetTrackCount(); ++i)
        EXPECT_EQ(s.score->GetTrack(i)->GetDisplaySwitches() & 0x04, 0) << "track " << i << " shows no time signature";
    EXPECT_EQ(s.doc->GetUndoCount(), 1);
}

// A clef change: a standard staff takes it in the first system and its notes keep their pitch
// on new staff positions; a tablature or percussion staff takes its clef in every system.
TEST(SetupTrack, AClefReclefsTheStaves) {
    EditScore s;
    ui::Session session;
    ASSERT_GT(s.score->GetLineCount(), 1);
    s.AddNote(0, 0, 0, 3, {72});
    s.score->RecalcBars(false);
    RunSetup(s, 0, [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 1); });
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(0)->GetClef(), 1);
    CRawNote* note = FirstNote(s, 0, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Head(0)->Pitch(), 72);
    EXPECT_EQ(note->Head(0)->Position(), 13) << "C5 lies 13 steps above the bass staff's middle line D3";

    struct Case {
        const char* what;
        int clef;
    } const cases[] = {{"tablature", 13}, {"percussion", 11}};
    for (const Case& c : cases) {
        RunSetup(s, 2, [&](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, c.clef); });
        for (int l = 0; l < s.score->GetLineCount(); ++l)
            EXPECT_EQ(s.score->GetLine(l)->GetStaff(2)->GetClef(), c.clef) << c.what << " system " << l;
        EXPECT_EQ(s.score->GetTrack(2)->GetFlags() & CTrackDlg::kSetupMark, 0) << c.what << ": the mark is cleared";
    }
    EXPECT_EQ(s.score->GetLine(1)->GetStaff(2)->GetLineMask(), s.score->GetTrack(2)->GetLineMask());
}

// The written transposition: with transposed parts shown the notes are written anew for the new
// interval, as a score set up with it from the start shows them; without, no note changes.
TEST(SetupTrack, WrittenTranspositionRespellsOnlyInTransposedDisplay) {
    for (const bool shown : {false, true}) {
        EditScore s;
        ui::Session session;
        s.AddNote(0, 0, 0, 3, {60});
        if (shown) s.score->ToggleTransposedDisplay();
        const auto runs = s.AllRuns();
        RunSetup(s, 0, [](CTrackDlg& d) { d.SetText(CTrackDlg::kTransposition, "2"); });
        EXPECT_EQ(s.score->GetTrack(0)->GetTransposition(), 2);
        if (!shown) {
            EXPECT_EQ(s.AllRuns(), runs) << "concert pitch: the notes stay";
            continue;
        }
        EditScore fresh;
        fresh.score->GetTrack(0)->SetTransposition(2);
        fresh.AddNote(0, 0, 0, 3, {60});
        fresh.score->ToggleTransposedDisplay();
        EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Pitch(), FirstNote(fresh, 0, 0)->Head(0)->Pitch());
        EXPECT_EQ(FirstNote(s, 0, 0)->Head(0)->Position(), FirstNote(fresh, 0, 0)->Head(0)->Position());
    }
}

// A new scale goes to the track's staff in every system and the staves below move; OK without a
// change still gives every staff its track's lines.
TEST(SetupTrack, ScaleAndDisplayAreAppliedToEveryStaff) {
    EditScore s;
    ui::Session session;
    const int gapBefore = s.score->GetLine(0)->GetStaff(2)->GetMiddleY() - s.score->GetLine(0)->GetStaff(1)->GetMiddleY();
    RunSetup(s, 1, [](CTrackDlg& d) { d.SetText(CTrackDlg::kScale, "60"); });
    for (int l = 0; l < s.score->GetLineCount(); ++l)
        EXPECT_EQ(s.score->GetLine(l)->GetStaff(1)->GetScalePercent(), 60) << "system " << l;
    const int gapAfter = s.score->GetLine(0)->GetStaff(2)->GetMiddleY() - s.score->GetLine(0)->GetStaff(1)->GetMiddleY();
    EXPECT_NE(gapAfter, gapBefore) << "the staves are placed again";

    s.score->GetLine(1)->GetStaff(0)->SetLineMask(0x0100);
    RunSetup(s, 0, [](CTrackDlg&) {});
    EXPECT_EQ(s.score->GetLine(1)->GetStaff(0)->GetLineMask(), s.score->GetTrack(0)->GetLineMask());
    EXPECT_EQ(s.doc->GetUndoCount(), 2);
}

// One undo entry: undo gives the bytes back, redo the edited ones, and the edited score reads
// back from its file to the same bytes.
TEST(SetupTrack, UndoRedoAndTheFileRoundTrip) {
    EditScore s;
    ui::Session session;
    s.AddNote(0, 0, 0, 3, {67});
    s.AddNote(0, 1, 0, 3, {64});
    s.score->RecalcBars(false);
    const auto before = Bytes(s);
    RunSetup(s, 0, [](CTrackDlg& d) {
        d.SetText(CTrackDlg::kFullName, "Alto");
        d.ApplyClef(CTrackDlg::kClef, 2);
    });
    EXPECT_STREQ(s.score->GetTrack(0)->GetFullName(), "Alto");
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    const auto after = Bytes(s);
    ASSERT_NE(after, before);
    s.doc->Undo();
    EXPECT_EQ(Bytes(s), before);
    s.doc->Redo();
    EXPECT_EQ(Bytes(s), after);

    CZelDoc read;
    CMemFile file(after);
    ASSERT_TRUE(ScoreFile::Open(*read.score, read, file));
    CTrack* t = read.score->GetTrack(0);
    EXPECT_STREQ(t->GetFullName(), "Alto");
    EXPECT_EQ(t->GetClef(), 2);
    EXPECT_EQ(read.score->GetLine(0)->GetStaff(0)->GetClef(), 2);
}

// The undo entry keeps copies of the bars of the tracks whose notes the setup may move alone (a
// large score's every run copied was most of a clef change), and undo and redo give the file's
// bytes back. A track written in another key is moved there and back by the transposed display's
// two switches, so its bars are kept whenever the notes of any track are placed again.
TEST(SetupTrack, TheUndoKeepsTheBarsOfTheTracksWhoseNotesMayMove) {
    struct Case {
        const char* what;
        bool transposedShown;
        int writtenUp;  // track 1's written transposition before the setup
        std::function<void(CTrackDlg&)> step;
        int track;
        std::vector<int> kept;  // the tracks whose bars the entry holds
    } const cases[] = {
        {"a bass clef on track 0", false, 0, [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 1); }, 0, {0}},
        {"a bass clef on track 0, track 1 written a tone up", false, 2,
         [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 1); }, 0, {0, 1}},
        {"track 2 written a tone up while transposed parts show", true, 0,
         [](CTrackDlg& d) { d.SetText(CTrackDlg::kTransposition, "2"); }, 2, {2}},
        {"a new name only", false, 2, [](CTrackDlg& d) { d.SetText(CTrackDlg::kFullName, "Alto"); }, 0, {}},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        for (int t = 0; t < s.score->GetTrackCount(); ++t) {
            CTrack* track = s.score->GetTrack(t);
            track->SetTransposedClef(track->GetClef());
            s.AddNote(t, 0, 0, 3, {64 + t});
            s.AddNote(t, 1, 480, 3, {67 + t});
        }
        s.score->GetTrack(1)->SetTransposition(c.writtenUp);
        if (c.transposedShown) s.score->ToggleTransposedDisplay();
        s.score->RecalcBars(false);
        const auto before = Bytes(s);
        RunSetup(s, c.track, c.step);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        const CScoreTask* entry = s.doc->GetUndoEntry(0);
        for (int t = 0; t < s.score->GetTrackCount(); ++t) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), t) != c.kept.end();
            EXPECT_EQ(entry->HasSavedTrackBars(t), kept) << c.what << ": track " << t;
        }
        const auto after = Bytes(s);
        s.doc->Undo();
        EXPECT_EQ(Bytes(s), before) << c.what;
        s.doc->Redo();
        EXPECT_EQ(Bytes(s), after) << c.what;
    }
}

// A first system whose staff shows another clef than its unchanged track's (as a file may hold
// it) has that staff re-clefed and its first bar's notes placed again by any OK: that bar is
// saved first, so undo gives its notes back too.
TEST(SetupTrack, UndoGivesBackTheFirstBarOfAStaffReclefedToItsTrack) {
    EditScore s;
    ui::Session session;
    s.AddNote(2, 0, 0, 3, {60});
    s.score->RecalcBars(false);
    // Track 2 is a bass staff; its first system shows a treble clef.
    ASSERT_EQ(s.score->GetTrack(2)->GetClef(), 1);
    s.score->GetLine(0)->GetStaff(2)->SetClef(0);
    s.score->RecalcBars(false);
    const auto before = Bytes(s);
    const auto run = s.Run(2, 0);
    RunSetup(s, 0, [](CTrackDlg& d) { d.SetText(CTrackDlg::kFullName, "Alto"); });
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(2)->GetClef(), 1) << "the staff takes its track's bass clef";
    ASSERT_NE(s.Run(2, 0), run) << "the note is placed for the bass clef";
    s.doc->Undo();
    EXPECT_EQ(s.Run(2, 0), run);
    EXPECT_EQ(Bytes(s), before);
}

// Memory runs out while the notes are saved for the undo: the tracks go back to what the staves
// and notes still show, out of memory is reported, and no undo entry is made.
TEST(SetupTrack, AFailedBarSnapshotRestoresTheTracks) {
    struct Failing : CSetupTrackTask {
        bool RunDialog() override {
            score->GetTrack(0)->SetClef(1);  // the dialog's bass clef
            return true;
        }
        bool Perform() override {
            fw::memtest::FailAfter(0);
            try {
                CSetupTrackTask::Perform();
            } catch (...) {
                fw::memtest::Reset();
                throw;
            }
            fw::memtest::Reset();
            return true;
        }
    };
    EditScore s;
    fw::msgboxtest::Capture boxes;
    s.AddNote(0, 0, 0, 3, {72});
    s.score->RecalcBars(false);
    const auto runs = s.AllRuns();
    const auto bytes = Bytes(s);
    auto* task = new Failing;
    task->Attach(s.doc.get(), kCommand);
    s.doc->DoTask(task);
    EXPECT_EQ(s.score->GetTrack(0)->GetClef(), 0) << "the track's clef back";
    EXPECT_EQ(s.score->GetLine(0)->GetStaff(0)->GetClef(), 0);
    EXPECT_EQ(s.AllRuns(), runs);
    EXPECT_EQ(Bytes(s), bytes);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    EXPECT_EQ(boxes.shown().size(), 1u) << "out of memory is reported";
}

// The setup's two switches of the transposed display each recalculated the whole score before the
// setup's own recalculation: a switch that moves no note (no written transposition, the same
// clef both ways or the first staff already showing the clef switched to) leaves its
// recalculation out, and the systems placed for new name indents are justified by that
// recalculation alone. Each case runs beside the whole passes, which recalculate at every switch
// and justify the systems where they take their indents: the same bytes after OK, undo and redo,
// and the recalculations left out counted by hand.
TEST(SetupTrack, SwitchesThatMoveNoNoteLeaveTheirRecalculationsToTheSetupsOwn) {
    struct Case {
        const char* what;
        bool transposedShown;
        int track0Clef;         // track 0's clef before (its transposed clef stays treble)
        int writtenUp;          // track 1's written transposition before the setup
        std::function<void(CTrackDlg&)> step;
        int track;
        int leftOut;            // whole recalculations the setup leaves out
    } const cases[] = {
        // Neither switch moves a note: track 0 goes off treble-treble onto a bass staff that the
        // first system already shows when the second switch comes.
        {"a bass clef on track 0", false, 0, 0, [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 1); }, 0, 2},
        // Track 0's long name shown widens every system's indent: the systems are placed
        // again, and justified by the setup's recalculation alone.
        {"a long name shown on track 0 with a bass clef", false, 0, 0,
         [](CTrackDlg& d) {
             d.SetText(CTrackDlg::kFullName, "Contrabass clarinet in B flat");
             CTrack* t = d.Track();
             t->SetTrackFlags(std::uint8_t(t->GetTrackFlags() | 0x01));  // its full name shown
             d.ApplyClef(CTrackDlg::kClef, 1);
         },
         0, 2},
        {"a bass clef and transposed clef on track 0", false, 0, 0,
         [](CTrackDlg& d) {
             d.ApplyClef(CTrackDlg::kClef, 1);
             d.ApplyClef(CTrackDlg::kTransposedClef, 1);
         },
         0, 2},
        // The first switch puts track 0's bass staff into its treble transposed clef: its notes
        // move; the second finds treble both ways.
        {"track 0 back to treble", false, 1, 0, [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 0); }, 0, 1},
        // Track 1 written a tone up moves at both switches.
        {"a bass clef on track 0, track 1 written a tone up", false, 0, 2,
         [](CTrackDlg& d) { d.ApplyClef(CTrackDlg::kClef, 1); }, 0, 0},
        // Shown transposed: the first switch (to concert pitch, no transposition yet) moves
        // nothing, the second moves track 2 a tone.
        {"track 2 written a tone up while transposed parts show", true, 0, 0,
         [](CTrackDlg& d) { d.SetText(CTrackDlg::kTransposition, "2"); }, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes[2][3];
        int recalculations[2] = {};
        for (int whole = 0; whole < 2; ++whole) {
            EditScore s;
            ui::Session session;
            for (int t = 0; t < s.score->GetTrackCount(); ++t) {
                CTrack* track = s.score->GetTrack(t);
                track->SetTransposedClef(track->GetClef());
                s.AddNote(t, 0, 0, 3, {64 + t});
                s.AddNote(t, 1, 480, 3, {67 + t});
            }
            s.score->GetTrack(0)->SetClef(c.track0Clef);
            s.score->GetTrack(0)->SetTransposedClef(0);
            s.score->GetLine(0)->GetStaff(0)->SetClef(std::uint8_t(c.track0Clef));
            s.score->GetTrack(1)->SetTransposition(c.writtenUp);
            if (c.transposedShown) s.score->ToggleTransposedDisplay();
            s.score->RecalcBars(false);
            s.score->wholeScorePasses = whole == 1;
            const int before = s.score->recalculations;
            RunSetup(s, c.track, c.step);
            recalculations[whole] = s.score->recalculations - before;
            ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
            bytes[whole][0] = Bytes(s);
            s.doc->Undo();
            bytes[whole][1] = Bytes(s);
            s.doc->Redo();
            bytes[whole][2] = Bytes(s);
        }
        EXPECT_EQ(recalculations[1] - recalculations[0], c.leftOut) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(bytes[0][k] == bytes[1][k]) << c.what << ", " << (k == 0 ? "OK" : k == 1 ? "undo" : "redo");
    }
}
