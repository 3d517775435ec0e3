// Paste, merge and paste special: what a copied selection becomes at an insertion point in each
// mode, with the undo that takes it back; the paste special options and their dialog; and the
// blocks that paste nothing (empty, too new, damaged).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "edit/ClipBlock.h"
#include "edit/Commands.h"
#include "edit/PasteDlg.h"
#include "edit/PasteTask.h"
#include "framework/Clipboard.h"
#include "framework/Dialog.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/Meter.h"
#include "model/Ottava.h"
#include "model/Preferences.h"
#include "model/System.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "notation/Beam.h"
#include "platform/Handles.h"
#include "platform/Theory.h"
#include "support/TestData.h"

namespace {

using edittest::EditScore;

// Command ids handed to OnCommandRange, which is how these tests start an operation. RunCase
// compares against kSpecial, because that command opens a modal dialog that has to be answered
// from inside the call.
constexpr int kPaste = 57637, kMerge = 32870, kSpecial = 57639;

// A score with the steps the paste tests share. A typical test adds selected notes, calls Copy,
// places the insertion point with At, runs a command, and reads the target bar back through Of or
// Notes.
struct PasteScore : EditScore {
    PasteScore() { edit::RegisterOperations(); }

    // Copies what is selected over tracks t1-t2 and bars b1-b2, then leaves nothing selected.
    void Copy(int t1, int t2, int b1, int b2) {
        // SelectExtent says which tracks and bars the copy spans, both ends included. Extent and
        // item selection are separate: tests also mark single records as selected when they add
        // them.
        SelectExtent(t1, t2, b1, b2);
        doc->OnCommandRange(57634);
        // ASSERT_NE in a helper returns from Copy alone, so on failure the calling test carries
        // on, with the selection still in place.
        ASSERT_NE(fw::TheClipboard().GetData(), HGLOBAL(0));
        DeselectEverything();
    }
    void DeselectEverything() {
        // Selection lives in three places, cleared in turn: records in the track bars' runs, items
        // owned by the bars themselves, and the document's selection object. A run is walked until
        // the record with type code 255, which closes it.
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b)
                for (CBarItem* i = score->GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
                    i->Deselect();
        for (int b = 0; b < score->GetBarCount(); ++b) {
            // A bar without items of its own may return a null array, hence the test of own in the
            // loop condition.
            CItemArray* own = score->GetBar(b)->GetItemArray();
            for (int i = 0; own && i < own->GetCount(); ++i) static_cast<CBarItem*>(own->GetAt(i))->Deselect();
        }
        doc->GetSelection()->Reset();
    }
    void At(int track, int bar, int time, int voice) {
        // The current bar is set first and the location fields after it, so the values written
        // below stand whatever SetCurrentBar does to the location.
        doc->SetCurrentBar(bar, false);
        ScoreLocation& at = doc->location;
        at.trackIndex = track;
        at.barIndex = std::int16_t(bar);
        at.time = time;
        at.voice = std::uint16_t(voice);
        // The point names one voice, so allVoices is off; insertionPlaced marks the location as
        // set, as if the user had put it there.
        at.allVoices = 0;
        at.insertionPlaced = 1;
    }
    // Live records of a kind (0: every kind) in track t's bar b.
    std::vector<CBarItem*> Of(int t, int b, int type = 0) {
        // The pointers lead into the bar's run, so they should be fetched again after a command
        // that edits the bar rather than kept across it.
        std::vector<CBarItem*> out;
        for (CBarItem* i : Live(t, b))
            if (type == 0 || i->TypeCode() == type) out.push_back(i);
        return out;
    }
    // "time:pitch/pitch@voice" of every live note of track t's bar b.
    std::string Notes(int t, int b) {
        std::string out;
        // 144 is the type code of notes in this file, which is what makes the cast to CRawNote
        // valid. A rest has another code and does not appear in the text.
        for (CBarItem* i : Of(t, b, 144)) {
            auto* n = static_cast<CRawNote*>(i);
            if (!out.empty()) out += " ";
            out += std::to_string(n->TimeField()) + ":";
            // Heads are written in stored order, not sorted by pitch. A chord of 72 and 60 at the
            // start of voice 0 reads "0:72/60@0", and a bar without notes gives an empty string.
            for (int k = 0; k < n->HeadCountField(); ++k) out += (k ? "/" : "") + std::to_string(n->Head(k)->Pitch());
            out += "@" + std::to_string(n->VoiceField());
        }
        return out;
    }
    CBarItem* AddTrackTempo(int t, int b, int time, int bpm, bool selected) {
        std::uint8_t bytes[CTempo::kSize] = {};
        // Tempo values are kept in hundredths, so 90 beats per minute is stored as 9000, the
        // number the tempo replacement case reads back.
        CTempo* tempo = MakeTempoItem(bytes, bpm * 100);
        tempo->SetTimeField(std::int16_t(time));
        CTrkBar* tb = score->GetTrkBar(t, b);
        // The track bar is made current before a record is inserted, here and at the other
        // insertions in these tests. Keep that order when adding one.
        tb->SetCurrent();
        CBarItem* placed = tb->InsertCopy(tempo);
        // It is the record returned by InsertCopy that gets selected. The tempo built above lives
        // in a local buffer that is gone when the function returns.
        if (selected) placed->Select();
        return placed;
    }
    // The counterpart of AddTrackTempo for a mark that belongs to the bar and not to a track. It
    // goes into the bar's own item array, so Of does not find it and BarTempos counts it.
    CBarItem* AddBarTempo(int b, int time, int bpm, bool selected) {
        std::uint8_t bytes[CTempo::kSize] = {};
        CTempo* tempo = MakeTempoItem(bytes, bpm * 100);
        tempo->SetTimeField(std::int16_t(time));
        CBarItem* placed = score->GetBar(b)->InsertItemSorted(tempo);
        if (selected) placed->Select();
        return placed;
    }
    int BarTempos(int b) {
        int n = 0;
        CItemArray* own = score->GetBar(b)->GetItemArray();
        for (int i = 0; own && i < own->GetCount(); ++i) {
            auto* item = static_cast<CBarItem*>(own->GetAt(i));
            // Items flagged as removed can still be in the array, so the count leaves them out.
            // Without that, a tempo mark taken away by an undo could be counted as present.
            if (item->IsTempo() && !item->IsRemoved()) ++n;
        }
        return n;
    }
};

// One row of the table test. Tracks, bars and voices count from 0, and both ends of the copied
// extent are included, so 1, 1, 2, 2 copies track 1 of bar 2.
struct Case {
    const char* what;
    std::function<void(PasteScore&)> build;  // the music, selected where it is copied
    int t1, t2, b1, b2;                      // the copied extent
    int track, bar, time, voice;             // the insertion point
    int command;
    std::vector<int> options;                // paste special options on
    std::function<void(PasteScore&)> check;
};

// Runs a row on a new score: build, copy, paste, check, then undo and redo with the runs compared
// at each stage. A row's own check therefore needs to look at the pasted state alone.
void RunCase(const Case& c) {
    PasteScore s;
    c.build(s);
    s.Copy(c.t1, c.t2, c.b1, c.b2);
    // The options are global and outlast the score, so they are cleared before the row's own are
    // set. Otherwise a paste special row would depend on the rows run before it.
    for (int i = 0; i < 16; ++i) PasteOptions()[i] = 0;
    for (int o : c.options) PasteOptions()[o] = 1;
    // Taken after Copy, which also deselects everything, so the snapshot is the exact state the
    // command starts from and the one undo must restore.
    const auto before = s.AllRuns();
    const int bars = s.score->GetBarCount();
    s.At(c.track, c.bar, c.time, c.voice);
    if (c.command == kSpecial) {
        // Paste special's dialog answers OK with the options as they are.
        fw::uitest::Session session;
        // The answer has to be registered before the command is sent, because OnCommandRange does
        // not return until the dialog has closed.
        fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
        s.doc->OnCommandRange(c.command);
    } else {
        s.doc->OnCommandRange(c.command);
    }
    // Labels the failures reported from here to the end of the function with the row's
    // description, including those of the undo and redo comparisons.
    SCOPED_TRACE(c.what);
    // The check runs while the paste is still in place. A failed ASSERT inside it leaves the
    // lambda and not RunCase, so undo and redo are still compared.
    c.check(s);
    // Without an undo entry there is nothing to take back, so the command must have left the runs
    // as they were. The rows that do edit go on to the round trip below.
    if (s.doc->GetUndoCount() == 0) {
        EXPECT_EQ(s.AllRuns(), before) << "nothing was pasted, nothing changed";
        return;
    }
    // The pasted state is kept as well, since redo has to rebuild it exactly, with the appended
    // bars, and not merely something that passes the row's check.
    const auto edited = s.AllRuns();
    const int editedBars = s.score->GetBarCount();
    s.doc->Undo();
    EXPECT_EQ(s.score->GetBarCount(), bars) << "one undo takes appended bars back too";
    EXPECT_EQ(s.AllRuns(), before) << "undo gives every run back";
    s.doc->Redo();
    EXPECT_EQ(s.score->GetBarCount(), editedBars);
    EXPECT_EQ(s.AllRuns(), edited) << "redo gives the paste back";
}

TEST(Paste, CopiedSelectionsAtInsertionPointsInEachMode) {
    // After the build function a row lists the copied tracks, the copied bars, then the track,
    // bar, time and voice of the insertion point. AddNote takes track, bar, time, note value,
    // pitches, voice and selected. Value 1 lasts 1920 ticks and each step up halves it, so 3 lasts
    // 480.
    const Case cases[] = {
        {"paste: the notes go in at the same offsets in another bar",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddNote(1, 2, 480, 3, {62}, 0, true);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kPaste, {},
         [](PasteScore& s) { EXPECT_EQ(s.Notes(1, 5), "0:60@0 480:62@0"); }},
        {"paste clears the span in the voices it fills, not the others",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddNote(1, 5, 0, 3, {72}, 0, false);
             // The block fills voice 0 alone. The 72 there makes way for the pasted 60, while this
             // 48 in voice 1 shares the same span and has to survive.
             s.AddNote(1, 5, 0, 3, {48}, 1, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kPaste, {},
         [](PasteScore& s) { EXPECT_EQ(s.Notes(1, 5), "0:60@0 0:48@1"); }},
        {"merge clears nothing and chords with a note of the same span",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddNote(1, 2, 480, 3, {62}, 0, true);
             s.AddNote(1, 5, 0, 3, {72}, 0, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kMerge, {},
         [](PasteScore& s) {
             // The arriving 60 and the resident 72 both last 480 ticks from time 0, so they become
             // one chord. The order of its heads is not part of the rule, so both spellings pass.
             const std::string notes = s.Notes(1, 5);
             EXPECT_TRUE(notes == "0:72/60@0 480:62@0" || notes == "0:60/72@0 480:62@0") << notes;
         }},
        {"merge puts a note that overlaps voice 0 into voice 1",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             // This note lasts 960 ticks and the arriving one 480. Their spans differ, so they
             // cannot share a chord, and the newcomer moves up to voice 1.
             s.AddNote(1, 5, 0, 2, {72}, 0, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kMerge, {},
         [](PasteScore& s) { EXPECT_EQ(s.Notes(1, 5), "0:60@1 0:72@0"); }},
        {"merge drops a note that fits no voice 0-6",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             // Whole notes 70 to 76 fill voices 0 to 6 for the entire bar. Voice 7 is still empty,
             // but merge does not use it, so the 60 has no place to go.
             for (int v = 0; v <= 6; ++v) s.AddNote(1, 5, 0, 1, {70 + v}, v, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kMerge, {},
         [](PasteScore& s) {
             EXPECT_EQ(s.Of(1, 5, 144).size(), 7u);
             for (CBarItem* n : s.Of(1, 5, 144)) EXPECT_NE(static_cast<CRawNote*>(n)->Head(0)->Pitch(), 60);
         }},
        {"merge takes notes only: a tempo mark of the track stays out",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddTrackTempo(1, 2, 0, 90, true);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kMerge, {},
         [](PasteScore& s) {
             // The note shows that the merge did take place, so the missing tempo mark below is
             // not just the result of a command that did nothing.
             EXPECT_EQ(s.Notes(1, 5), "0:60@0");
             EXPECT_TRUE(s.Of(1, 5, CTempo::kTypeCode).empty());
         }},
        {"two copied tracks pasted at the last track: only the track that exists",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddNote(2, 2, 0, 3, {43}, 0, true);
         },
         1, 2, 2, 2, 2, 5, 0, 0, kPaste, {},
         [](PasteScore& s) {
             // The score has tracks 0 to 2. Copied track 1 lands on track 2, and copied track 2
             // would need a track 3, so its 43 is left out and no track is added.
             EXPECT_EQ(s.Notes(2, 5), "0:60@0");
             EXPECT_EQ(s.score->GetTrackCount(), 3);
         }},
        {"the voice range is cut at 7",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             // Pasting at voice 6 shifts voices by 6: the first note goes from 0 to 6, while this
             // one would go from 2 to 8, past the last voice, 7, and is dropped.
             s.AddNote(1, 2, 0, 3, {67}, 2, true);
         },
         1, 1, 2, 2, 1, 5, 0, 6, kPaste, {},
         [](PasteScore& s) { EXPECT_EQ(s.Notes(1, 5), "0:60@6"); }},
        {"pasting past the end appends the bars the span needs",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 1, {60}, 0, true);
             s.AddNote(1, 3, 0, 1, {62}, 0, true);
         },
         1, 1, 2, 3, 1, 23, 0, 0, kPaste, {},
         [](PasteScore& s) {
             // The score starts with 24 bars, 0 to 23. Two copied bars placed at 23 need bars 23
             // and 24, so one is appended. This must be an ASSERT, because the lines below read
             // bar 24.
             ASSERT_EQ(s.score->GetBarCount(), 25);
             EXPECT_EQ(s.Notes(1, 23), "0:60@0");
             EXPECT_EQ(s.Notes(1, 24), "0:62@0");
         }},
        {"a note running past the bar line goes on, tied, at the start of the next bar",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 1, {60}, 0, true);
             // Bar 5's voice is two half rests, as entry leaves a bar.
             static_cast<CRawHead*>(s.AddRest(1, 5, 0, 0, false))->SetNoteValue(2);
             static_cast<CRawHead*>(s.AddRest(1, 5, 960, 0, false))->SetNoteValue(2);
         },
         1, 1, 2, 2, 1, 5, 960, 0, kPaste, {},
         [](PasteScore& s) {
             // The whole note lasts 1920 ticks and starts at 960, so 960 fit before the bar line
             // and the other 960 become a second note at time 0 of bar 6.
             EXPECT_EQ(s.Notes(1, 5), "960:60@0");
             EXPECT_EQ(s.Notes(1, 6), "0:60@0");
             ASSERT_EQ(s.Of(1, 5, 144).size(), 1u);
             // The shortened first part must end at or before the bar line: start 960 plus
             // duration 960 gives 1920, the bar's length.
             EXPECT_LE(s.Of(1, 5, 144)[0]->TimeField() + static_cast<CRawNote*>(s.Of(1, 5, 144)[0])->Head(0)->Duration(), 1920);
             EXPECT_TRUE(static_cast<CRawNote*>(s.Of(1, 6, 144)[0])->Head(0)->HasTieEnd()) << "tied on";
         }},
        {"a pasted tempo mark replaces the one at its time",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddTrackTempo(1, 2, 0, 90, true);
             s.AddTrackTempo(1, 5, 0, 120, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kPaste, {},
         [](PasteScore& s) {
             const auto tempos = s.Of(1, 5, CTempo::kTypeCode);
             ASSERT_EQ(tempos.size(), 1u);
             // 9000 is the copied mark at 90. The mark that stood in bar 5 at 120 would read
             // 12000.
             EXPECT_EQ(static_cast<CTempo*>(tempos[0])->GetValue(), 9000);
         }},
        {"key signatures are never pasted",
         [](PasteScore& s) {
             CTrkBar* tb = s.score->GetTrkBar(1, 2);
             tb->SetCurrent();
             CBarItem* key = tb->NewItem(CKeySig::kTypeCode, 0);
             // The key is written straight into the record's bytes at its field offset, giving the
             // source a visible signature that must not reach bar 5.
             rec::Put<std::uint8_t>(key, CKeySig::kKey, 2);
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kPaste, {},
         [](PasteScore& s) {
             EXPECT_EQ(s.Notes(1, 5), "0:60@0");
             EXPECT_TRUE(s.Of(1, 5, CKeySig::kTypeCode).empty());
         }},
        {"a clef at the end of a copied bar stays before the bar line",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 1, {60}, 0, true);
             CTrkBar* tb = s.score->GetTrkBar(1, 2);
             tb->SetCurrent();
             // Time 1920 in bar 2 is the same moment as time 0 of bar 3. A paste that placed
             // records by elapsed time alone could put this clef on the wrong side of the bar
             // line, which is what the check tells apart.
             CBarItem* clef = tb->NewItem(CClef::kTypeCode, 1920);
             rec::Put<std::uint8_t>(clef, CClef::kCode, 1);
             clef->SetPositionField(1023);
             s.AddNote(1, 3, 0, 1, {48}, 0, true);
         },
         1, 1, 2, 3, 1, 5, 0, 0, kPaste, {},
         [](PasteScore& s) {
             ASSERT_EQ(s.Of(1, 5, CClef::kTypeCode).size(), 1u) << "the clef ends bar 5";
             EXPECT_EQ(s.Of(1, 5, CClef::kTypeCode)[0]->TimeField(), 1920);
             EXPECT_TRUE(s.Of(1, 6, CClef::kTypeCode).empty()) << "not at the start of bar 6";
         }},
        {"paste special with every option off: no track item, nothing cleared, the bar's selected tempo mark",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddBarTempo(2, 0, 90, true);
             s.AddNote(1, 5, 0, 3, {72}, 0, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kSpecial, {},
         [](PasteScore& s) {
             // With the notes option off, the resident 72 is not cleared and the copied 60 does
             // not come in.
             EXPECT_EQ(s.Notes(1, 5), "0:72@0");
             EXPECT_EQ(s.BarTempos(5), 1) << "the selected tempo mark of the bar goes in";
             // A count of 1 also means that RunCase goes on to undo and redo, so the bar's tempo
             // mark is taken out and put back too.
             EXPECT_EQ(s.doc->GetUndoCount(), 1) << "the snapshot is taken all the same";
         }},
        {"paste special with notes on clears and pastes notes, not the track's tempo marks",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             s.AddTrackTempo(1, 2, 480, 90, true);
             s.AddNote(1, 5, 0, 3, {72}, 0, false);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kSpecial, {kPasteNotes},
         [](PasteScore& s) {
             // Turning notes on brings both halves of the operation: the 72 is cleared from the
             // span and the 60 takes its place.
             EXPECT_EQ(s.Notes(1, 5), "0:60@0");
             EXPECT_TRUE(s.Of(1, 5, CTempo::kTypeCode).empty());
         }},
        {"paste special with time signatures copies the bar's meter",
         [](PasteScore& s) {
             s.AddNote(1, 2, 0, 3, {60}, 0, true);
             // 1440 ticks is three quarters of 480, shorter than the usual 1920, so bar 5 can show
             // this length only if the meter was copied.
             rec::Put<std::int16_t>(s.score->GetBar(2)->GetMeter()->bytes, Meter::kTicksPerBar, 1440);
         },
         1, 1, 2, 2, 1, 5, 0, 0, kSpecial, {kPasteMeters},
         [](PasteScore& s) {
             EXPECT_EQ(s.score->GetBar(5)->GetMeterLength(), 1440);
             EXPECT_TRUE(s.Of(1, 5, 144).empty()) << "notes are off";
         }},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(Paste, TheTrackPassesItsTranspositionDifferenceToThePitches) {
    // The destination track shows its music a tone lower: a note copied from a track in concert
    // pitch is written a tone lower there.
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.Copy(1, 1, 2, 2);
    // The destination is changed after the copy, so the block was made without any transposition
    // and the difference comes from track 2 alone: 60 - 2 = 58.
    CTrack* track = s.score->GetTrack(2);
    // The flag is added with OR so that the track's other flags keep their values.
    track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() | 0x08));
    track->SetTransposition(-2);
    s.At(2, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    ASSERT_EQ(s.Of(2, 5, 144).size(), 1u);
    EXPECT_EQ(static_cast<CRawNote*>(s.Of(2, 5, 144)[0])->Head(0)->Pitch(), 58);
}

TEST(Paste, NotesPastedUnderAnotherClefKeepTheirPitchesAndMoveOnTheStaff) {
    // Middle C and the G above it copied from the right hand's treble staff to the left hand's
    // bass staff: the same keys, written where the bass clef puts them.
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.AddNote(1, 2, 480, 3, {67}, 0, true);
    for (CBarItem* n : s.Live(1, 2)) {
        auto* note = static_cast<CRawNote*>(n);
        // Gives the source notes the staff positions that belong to clef 0 and key 0. AddNote
        // leaves rough positions, and the test needs the copied ones to be right for the source
        // staff so that the paste has to change them.
        note->Head(0)->SetPosition(CTheory::PitchToStaffPos(note->Head(0)->Pitch(), 0, 0));
    }
    s.Copy(1, 1, 2, 2);
    int clef = 0, key = 0;
    CTrkBar* to = s.score->GetTrkBar(2, 5);
    to->SetCurrent();
    // Reads the clef and key in force at the insertion point before pasting; they give the
    // expected positions below.
    to->GetClefAndKeyAt(0, &clef, &key);
    // If both staves had clef 0, a paste that copied positions unchanged could pass, so the test
    // insists on a different clef.
    ASSERT_NE(clef, 0) << "the left hand has its own clef";
    s.At(2, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto notes = s.Of(2, 5, 144);
    ASSERT_EQ(notes.size(), 2u);
    for (CBarItem* n : notes) {
        const NoteHead* head = static_cast<CRawNote*>(n)->Head(0);
        EXPECT_EQ(head->Position(), CTheory::PitchToStaffPos(head->Pitch(), clef, key)) << "pitch " << head->Pitch();
    }
    EXPECT_EQ(static_cast<CRawNote*>(notes[0])->Head(0)->Pitch(), 60);
    EXPECT_EQ(static_cast<CRawNote*>(notes[1])->Head(0)->Pitch(), 67);
    // The clef in force comes from earlier in the track. Working out positions from it must not
    // leave a clef record in the bar.
    EXPECT_TRUE(s.Of(2, 5, CClef::kTypeCode).empty()) << "no clef shows in the bar";
}

TEST(Paste, AutomaticPositionsPlaceEveryBarOfTheSystemsThePasteReaches) {
    // A note of bar 5's system outside the paste stands on a stale position: with automatic
    // positions on (Options > Auto) the paste places it again with the rest of the system; with
    // them off only the pasted bars are placed.
    for (bool automatic : {true, false}) {
        PasteScore s;
        g_preferences.SetByte(Preferences::kSpace, automatic ? 1 : 0);
        CLine* line = s.score->GetBar(5)->GetLine();
        ASSERT_NE(line, nullptr);
        // The test needs a second bar in the same system, one the paste itself does not write to.
        ASSERT_GT(line->GetBarCount(), 1);
        // Takes the first bar of bar 5's system, unless that is bar 5 itself; then bar 6 is used,
        // which is in the system because it holds more than one bar.
        const int other = line->GetFirstBarIndex() == 5 ? 6 : line->GetFirstBarIndex();
        s.AddNote(1, 2, 0, 3, {60}, 0, true);
        s.AddNote(1, 2, 480, 3, {62}, 0, true);
        s.Copy(1, 1, 2, 2);
        s.AddNote(1, other, 0, 3, {64}, 0, false);
        // Added after Copy, so neither note of this bar is in the block. Position 1000 is the
        // stale value: if it is still there after the paste, the bar was not placed again.
        s.AddNote(1, other, 480, 3, {65}, 0, false)->SetPositionField(1000);
        s.At(1, 5, 0, 0);
        s.doc->OnCommandRange(kPaste);
        ASSERT_EQ(s.Notes(1, 5), "0:60@0 480:62@0");
        // Index 1 is the note at time 480, the one given the stale position.
        const int placed = s.Of(1, other, 144)[1]->PositionField();
        if (automatic) {
            EXPECT_NE(placed, 1000) << "bar " << other << " is placed again with its system";
        } else {
            EXPECT_EQ(placed, 1000) << "bar " << other << " is left as it was";
        }
    }
    // The preferences are global and outlast the score, so automatic positions are switched back
    // on for the tests that follow.
    g_preferences.SetByte(Preferences::kSpace, 1);
}

// The score laid out from nothing: every track's bar has its accidentals, every bar is respaced
// (which places every track of it), with automatic positions every system is justified again,
// and every track's bar is placed on the final widths.
void LayOutFromScratch(CScore* score, bool justify) {
    // Accidentals are settled in the whole score before the first bar is respaced, so no bar is
    // spaced while a neighbour's accidentals are still out of date.
    for (int t = 0; t < score->GetTrackCount(); ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            tb->SetCurrent();
            tb->RecalcAccidentals();
        }
    for (int b = 0; b < score->GetBarCount(); ++b) score->GetBar(b)->Respace();
    if (justify)
        for (int l = 0; l < score->GetLineCount(); ++l) score->GetLine(l)->Rejustify(false);
    // Placed last because Rejustify may change bar widths after Respace; positions worked out
    // earlier would belong to the old widths.
    for (int t = 0; t < score->GetTrackCount(); ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) score->GetTrkBar(t, b)->RecalcPositions(-1);
}

std::vector<std::uint8_t> Saved(CZelDoc& doc, const std::string& path) {
    // EXPECT is used because gtest's fatal assertions need a function that returns void. If the
    // save fails, the failure is recorded and the caller still gets whatever bytes could be read.
    EXPECT_TRUE(doc.OnSaveDocument(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Paste, APasteOfSeveralTracksSavesWhatALayoutFromNothingSaves) {
    // Random music on every track, laid out; a random block of one to three tracks pasted at a
    // random point. The widths, the spacing, the accidentals and every record's position the
    // paste leaves are those the same notes get when the whole score is laid out again from
    // nothing: no track keeps a place worked out while only some tracks were pasted, and the
    // bars a split note or the clearing reached are laid out with the pasted ones.
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/pasted.zel";
    int severalTracks = 0;
    // Forty seeds in two modes make 80 pastes. The mode does not affect the random draws, so a
    // seed gives the same music, block and insertion point both times.
    for (int seed = 0; seed < 40; ++seed) {
        for (bool automatic : {true, false}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (automatic ? ", automatic positions" : ", positions by hand"));
            PasteScore s;
            g_preferences.SetByte(Preferences::kSpace, automatic ? 1 : 0);
            // The raw generator is used with remainders and no library distributions. The standard
            // fixes the output of mt19937 but not that of the distributions, so a failing seed can
            // be repeated on another platform.
            std::mt19937 random{std::uint32_t(seed)};
            const int values[] = {2, 3, 3, 4, 4, 5};
            for (int t = 0; t < s.score->GetTrackCount(); ++t)
                for (int b = 0; b < 12; ++b)
                    for (int time = 0; time < 1920;) {
                        const int value = values[random() % 6];
                        const int length = 1920 >> (value - 1);
                        // A note that would cross the bar line ends the filling and leaves a gap.
                        // At time 1680, for example, a quarter of 480 would reach 2160, so the bar
                        // stays open from 1680.
                        if (time + length > 1920) break;
                        std::vector<int> pitches{int(55 + random() % 20)};
                        // About one note in four gets a second head three or four semitones above
                        // the first, so chords take part in the spacing and the accidentals.
                        if (random() % 4 == 0) pitches.push_back(pitches[0] + 3 + int(random() % 2));
                        s.AddNote(t, b, time, value, pitches, 0, false);
                        // About one in five gets a companion of the same length in voice 1, so
                        // bars with two voices are laid out too.
                        if (random() % 5 == 0) s.AddNote(t, b, time, value, {int(70 + random() % 5)}, 1, false);
                        time += length;
                    }
            LayOutFromScratch(s.score, automatic);
            // The notes go in with rough staff positions: the first layout spells them, the
            // second lays out the spelled notes.
            LayOutFromScratch(s.score, automatic);
            // The block spans one to three tracks, cut off at track 2, and one to four bars. Its
            // last bar is at most 7 + 3 = 10, inside the 12 bars filled above.
            const int t1 = int(random() % 3), t2 = std::min(2, t1 + int(random() % 3));
            const int b1 = int(random() % 8), b2 = b1 + int(random() % 4);
            for (int t = t1; t <= t2; ++t)
                for (int b = b1; b <= b2; ++b)
                    for (CBarItem* i : s.Live(t, b))
                        if (i->IsNoteOrRawNote()) static_cast<CRawNote*>(i)->SelectPart(CRawNote::kAllHeads);
            s.Copy(t1, t2, b1, b2);
            // Bar 17 is the latest start. Even four bars begun late in it end before bar 23, the
            // last, so this test does not depend on appended bars.
            const int bar = int(random() % 18);
            const int track = int(random() % 3);
            s.At(track, bar, (random() % 2) ? 0 : 480 * int(random() % 4), 0);
            s.doc->OnCommandRange(kPaste);
            ASSERT_EQ(s.doc->GetUndoCount(), 1);
            // Counts the pastes where the block has several tracks and the target is not the last
            // one, so that at least two tracks receive music.
            if (t2 > t1 && track < 2) ++severalTracks;
            const std::vector<std::uint8_t> pasted = Saved(*s.doc, path);
            LayOutFromScratch(s.score, automatic);
            // The saved files are compared as a plain condition, so a mismatch does not print both
            // byte arrays. The trace above gives the seed and mode.
            EXPECT_TRUE(Saved(*s.doc, path) == pasted);
        }
    }
    // Guards the test itself: if a change to the random draws made blocks of several tracks rare,
    // the comparison above would prove little.
    EXPECT_GT(severalTracks, 20) << "most pastes reach more than one track";
    g_preferences.SetByte(Preferences::kSpace, 1);
}

TEST(Paste, APastedTieEndsOnThePastedNoteOfItsPitch) {
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.AddNote(1, 2, 480, 3, {60}, 0, true);
    // Positions as a layout leaves them.
    s.Live(1, 2)[1]->SetPositionField(400);
    std::uint8_t bytes[CTie::kSize] = {};
    // The source tie names a wrong end: the paste finds its note again.
    CTie* tie = CTie::Init(bytes, 0, 0, 0, 900, 0, 0, false, true, false);
    tie->SetPitch(60);
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    tb->InsertCopy(tie)->Select();
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto ties = s.Of(1, 5, CTie::kType);
    const auto notes = s.Of(1, 5, 144);
    ASSERT_EQ(ties.size(), 1u);
    ASSERT_EQ(notes.size(), 2u);
    // Both notes have pitch 60, so pitch alone does not settle where the tie ends. It must be the
    // later note, and the one it starts from must not be marked as tied into.
    EXPECT_TRUE(static_cast<CRawNote*>(notes[1])->Head(0)->HasTieEnd()) << "the second note is tied into";
    EXPECT_FALSE(static_cast<CRawNote*>(notes[0])->Head(0)->HasTieEnd());
    // The stored end must match the position the note has after the paste's own layout, not the
    // 900 or the 400 of the source.
    EXPECT_EQ(CTieType::Of(ties[0])->EndPositionField(), notes[1]->PositionField());
    // An offset of 0 says that the tie ends in the bar it starts in.
    EXPECT_EQ(CTieType::Of(ties[0])->EndBarOffset(), 0);
}

TEST(Paste, APastedSlurEndsOnTheNoteNearestItsEnd) {
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.AddNote(1, 2, 960, 3, {64}, 0, true);
    s.Live(1, 2)[1]->SetPositionField(600);
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    CBarItem* slur = tb->NewItem(CSlur::kType, 0);
    ASSERT_NE(slur, nullptr);
    // The end is 40 units short of the second note, which stands at 600. The paste has to attach
    // it to that note and then store the note's new position.
    CTieType::Of(slur)->SetEndPositionField(560);  // short of the note it belongs to
    slur->Select();
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto slurs = s.Of(1, 5, CSlur::kType);
    const auto notes = s.Of(1, 5, 144);
    ASSERT_EQ(slurs.size(), 1u);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(CTieType::Of(slurs[0])->EndPositionField(), notes[1]->PositionField());
}

TEST(Paste, MergeTiesTheMergedNotesThatCameTied) {
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.AddNote(1, 2, 480, 3, {60}, 0, true);
    s.AddNote(1, 2, 960, 3, {60}, 0, true);  // the same pitch, not tied: stays untied
    s.Live(1, 2)[1]->SetPositionField(300);
    s.Live(1, 2)[2]->SetPositionField(600);
    // Being tied is recorded twice: as marks on the two heads and as a tie record between them.
    // The test sets up both so that the source is consistent.
    static_cast<CRawNote*>(s.Live(1, 2)[0])->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    static_cast<CRawNote*>(s.Live(1, 2)[1])->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    std::uint8_t bytes[CTie::kSize] = {};
    CTie* tie = CTie::Init(bytes, 0, 0, 0, 300, 0, 0, false, true, false);
    tie->SetPitch(60);
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    tb->InsertCopy(tie)->Select();
    s.Copy(1, 1, 2, 2);
    const auto before = s.AllRuns();
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kMerge);
    const auto notes = s.Of(1, 5, 144);
    ASSERT_EQ(notes.size(), 3u);
    // Exactly one: a tie copied from the block and another made between the merged notes would
    // give two.
    EXPECT_EQ(s.Of(1, 5, CTie::kType).size(), 1u) << "one tie, made again between the merged notes";
    EXPECT_TRUE(static_cast<CRawNote*>(notes[0])->Head(0)->HasTieStart());
    EXPECT_TRUE(static_cast<CRawNote*>(notes[1])->Head(0)->HasTieEnd());
    EXPECT_FALSE(static_cast<CRawNote*>(notes[2])->Head(0)->HasTieEnd());
    // Merging must not leave its notes selected, whatever it did to them on the way.
    for (CBarItem* n : notes) EXPECT_FALSE(n->IsSelectedBit());
    EXPECT_EQ(s.doc->currentTask, s.doc->GetLastDoneTask()) << "the paste stays the document's operation";
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

// The beams of track t's bar b, in run order.
std::vector<CBeam*> BeamsOf(PasteScore& s, int t, int b) {
    std::vector<CBeam*> out;
    for (CBarItem* i : s.Of(t, b, CBeam::kType)) out.push_back(static_cast<CBeam*>(i));
    return out;
}

// Every note or rest of track t's bar b that says it is beamed has a beam that covers it.
void ExpectEveryBeamedNoteHasItsBeam(PasteScore& s, int t, int b) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    for (CBarItem* i : s.Live(t, b))
        if (i->IsNoteOrRest() && static_cast<CRawHead*>(i)->IsBeamed()) {
            EXPECT_NE(tb->FindBeamOfNote(i), nullptr) << "the note at " << i->TimeField() << " says beamed";
        }
}

TEST(Paste, ABarOfMoreThan255BeamsIsTidiedWhole) {
    // Bars 2 and 5 are 9,000 ticks long; the copied bar holds 600 notes of 1/128 beamed in
    // pairs, 300 beams, and the 290th beam starts on the last note of the 289th. The paste finds
    // that overlap so late in the bar and beams the voice again by its meter.
    PasteScore s;
    // 600 notes of 15 ticks fill the 9000 tick bars exactly, so nothing spills into the next bar.
    // The total also fits the 16 bit meter field.
    constexpr int kNotes = 600, kTicks = 15;
    for (int b : {2, 5}) rec::Put<std::int16_t>(s.score->GetBar(b)->GetMeter()->bytes, Meter::kTicksPerBar, kNotes * kTicks);
    for (int i = 0; i < kNotes; ++i) {
        CRawNote* n = s.AddNote(1, 2, i * kTicks, 8, {60 + i % 12}, 0, true);
        // Positions run from 1 to 600, one per note, so a beam's ends can be worked out from the
        // note's index.
        n->SetPositionField(std::int16_t(i + 1));
        n->SetFlagBit(CRawHead::kBeamedBit, true);
    }
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    for (int k = 0; k < kNotes / 2; ++k) {
        tb->SetCurrent();
        auto* beam = static_cast<CBeam*>(tb->NewItem(CBeam::kType, 2 * k * kTicks));
        ASSERT_NE(beam, nullptr);
        // Beam k joins notes 2k and 2k + 1, which stand at 2k + 1 and 2k + 2. For k = 289 the
        // start is 578 and not 579, and 578 is where beam 288 ends, so the two overlap.
        const int start = k == 289 ? 2 * k : 2 * k + 1;
        beam->SetSegmentCount(1);
        beam->Segment(0).SetStartPosition(std::int16_t(start));
        beam->Segment(0).SetEndPosition(std::int16_t(2 * k + 2));
        beam->SetPositionField(std::int16_t(start));
        beam->Select();
    }
    // Checks the setup: the overlap has to lie beyond the 255th beam, so the source bar must
    // really hold 300.
    ASSERT_EQ(BeamsOf(s, 1, 2).size(), 300u);
    s.Copy(1, 1, 2, 2);
    const auto before = s.AllRuns();
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto beams = BeamsOf(s, 1, 5);
    // Had the overlap gone unnoticed, the copied beams would have come through unchanged, still
    // 300 of them.
    EXPECT_NE(beams.size(), 300u) << "the voice is beamed again";
    // The comparison is strict, since two beams that share a note, as in the source, already count
    // as overlapping.
    for (std::size_t k = 1; k < beams.size(); ++k)
        EXPECT_GT(beams[k]->StartPositionField(), beams[k - 1]->EndPositionField()) << "beam " << k << " overlaps the one before";
    ExpectEveryBeamedNoteHasItsBeam(s, 1, 5);
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

TEST(Paste, NotesCopiedWithoutTheirBeamAreBeamedAgainByTheMeter) {
    // Eight eighths that say they are beamed, copied without a beam.
    PasteScore s;
    for (int i = 0; i < 8; ++i) {
        CRawNote* n = s.AddNote(1, 2, i * 240, 4, {60 + i}, 0, true);
        // Eight eighths of 240 ticks fill the bar, and positions 0 to 896 keep them in order and
        // apart.
        n->SetPositionField(std::int16_t(i * 128));
        n->SetFlagBit(CRawHead::kBeamedBit, true);
    }
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    // This has to be checked as well, because the helper below would also pass if the paste had
    // simply cleared the beamed marks.
    EXPECT_FALSE(BeamsOf(s, 1, 5).empty()) << "4/4 eighths are beamed by the beat";
    ExpectEveryBeamedNoteHasItsBeam(s, 1, 5);
}

TEST(Paste, ABeamPastedOffTheGridMovesWithItsNotes) {
    // Two beamed eighths at the start of bar 2 go in at the second beat of bar 5: the beam's
    // ends go with them, and it still covers both.
    PasteScore s;
    for (int i = 0; i < 2; ++i) {
        CRawNote* n = s.AddNote(1, 2, i * 240, 4, {64 + i}, 0, true);
        n->SetPositionField(std::int16_t(i * 128));
        n->SetFlagBit(CRawHead::kBeamedBit, true);
    }
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    auto* beam = static_cast<CBeam*>(tb->NewItem(CBeam::kType, 0));
    beam->SetSegmentCount(1);
    // Beam ends are staff positions and not times: 0 and 128 are the positions given to the two
    // notes above. After the paste the notes start at 480 and 720 and are laid out elsewhere, so
    // the ends must be worked out again.
    beam->Segment(0).SetStartPosition(0);
    beam->Segment(0).SetEndPosition(128);
    beam->Select();
    // Bar 5's voice opens with a quarter rest, as entry leaves a bar.
    static_cast<CRawHead*>(s.AddRest(1, 5, 0, 0, false))->SetNoteValue(3);
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 480, 0);
    s.doc->OnCommandRange(kPaste);
    const auto beams = BeamsOf(s, 1, 5);
    ASSERT_EQ(beams.size(), 1u);
    CTrkBar* to = s.score->GetTrkBar(1, 5);
    to->SetCurrent();
    // Compares with the one beam found above, so it is not enough for a note to be under some
    // beam.
    for (CBarItem* n : s.Of(1, 5, 144)) EXPECT_EQ(to->FindBeamOfNote(n), beams[0]) << "note at " << n->TimeField();
    // The loop above would pass on an empty bar; the count makes sure that both notes arrived.
    EXPECT_EQ(s.Of(1, 5, 144).size(), 2u);
}

TEST(Paste, TheFirstAndLastPastedOctaveLinesOfABarMarkTheirEnds) {
    // Hides the table test's Case inside this test; the two have nothing in common.
    struct Case {
        const char* what;
        std::vector<int> times;
        std::vector<std::uint8_t> expected;  // start and end bits of each, in time order
    };
    const Case cases[] = {
        {"one line both starts and ends", {0}, {COttava::kStartPieceBit | COttava::kEndPieceBit}},
        {"of two, the first starts and the second ends", {0, 960}, {COttava::kStartPieceBit, COttava::kEndPieceBit}},
        {"of three, the middle one neither", {0, 480, 960}, {COttava::kStartPieceBit, 0, COttava::kEndPieceBit}},
    };
    for (const Case& c : cases) {
        PasteScore s;
        CTrkBar* tb = s.score->GetTrkBar(1, 2);
        for (int t : c.times) {
            tb->SetCurrent();
            auto* line = static_cast<COttava*>(tb->NewItem(COttava::kTypeCode, t));
            ASSERT_NE(line, nullptr);
            // Each copied line says it both starts and ends; the paste decides.
            line->SetFlags(std::uint8_t(line->GetFlags() | COttava::kStartPieceBit | COttava::kEndPieceBit));
            line->Select();
        }
        s.AddNote(1, 2, 0, 1, {84}, 0, true);
        s.Copy(1, 1, 2, 2);
        s.At(1, 5, 0, 0);
        s.doc->OnCommandRange(kPaste);
        // The lines come back in run order, which has to match the time order in which the
        // expected bits are listed.
        const auto lines = s.Of(1, 5, COttava::kTypeCode);
        ASSERT_EQ(lines.size(), c.times.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(static_cast<COttava*>(lines[i])->GetFlags() & (COttava::kStartPieceBit | COttava::kEndPieceBit),
                      c.expected[i])
                << c.what << ", line " << i;
    }
}

TEST(Paste, ADrumPastedOntoAPercussionStaffStandsOnItsDrumsPosition) {
    // Track 2 becomes a percussion staff whose snare (38) stands on position 3 in voice 1 only:
    // a snare pasted in voice 0 finds it in the next voice that has it.
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {38}, 0, true);
    // Copied before track 2 is changed, so the block knows nothing of the percussion staff and the
    // position must come from the destination.
    s.Copy(1, 1, 2, 2);
    CTrack* drums = s.score->GetTrack(2);
    drums->SetStaffKind(1);
    // Empties the key of each drum slot, so the one filled below is the only slot that can match
    // the snare.
    for (int i = 0; i < CTrack::kDrums; ++i) rec::Put<std::uint8_t>(drums, CTrack::kDrumKeys + i, 0);
    rec::Put<std::uint8_t>(drums, CTrack::kDrumKeys + 4, 38);
    // Keys, voices and positions are parallel tables sharing one slot index. Slot 4 reads: key 38,
    // voice 1, position 3.
    rec::Put<std::uint8_t>(drums, CTrack::kDrumVoices + 4, 1);
    rec::Put<std::int8_t>(drums, CTrack::kDrumPositions + 4, 3);
    s.At(2, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto notes = s.Of(2, 5, 144);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(static_cast<CRawNote*>(notes[0])->Head(0)->Pitch(), 38);
    // Position 3 comes from the drum slot. The pitch stays 38, because it still names the drum.
    EXPECT_EQ(static_cast<CRawNote*>(notes[0])->Head(0)->Position(), 3);
}

TEST(Paste, TieMarksWithoutTheirTieGo) {
    // A note copied with a tie-from mark but not its tie, and one with a tied-into mark whose
    // tie was not copied: neither keeps its mark; the copied tie between two others stays whole.
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    s.AddNote(1, 2, 480, 3, {62}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    s.AddNote(1, 2, 960, 3, {64}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    s.AddNote(1, 2, 1440, 3, {64}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    const int positions[] = {0, 250, 500, 750};
    // Four distinct positions in time order, so a tie's ends can single out its notes.
    for (int i = 0; i < 4; ++i) s.Live(1, 2)[std::size_t(i)]->SetPositionField(std::int16_t(positions[i]));
    std::uint8_t bytes[CTie::kSize] = {};
    // The tie starts at time 960 and runs from position 500 to 750, which are the third and fourth
    // notes. The marks on the first two have no tie behind them.
    CTie* tie = CTie::Init(bytes, 0, 960, 500, 750, 4, 0, false, true, false);
    tie->SetPitch(64);
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    tb->InsertCopy(tie)->Select();
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    const auto notes = s.Of(1, 5, 144);
    ASSERT_EQ(notes.size(), 4u);
    auto head = [&](int i) { return static_cast<CRawNote*>(notes[std::size_t(i)])->Head(0); };
    EXPECT_FALSE(head(0)->HasTieStart()) << "no tie goes from it";
    EXPECT_FALSE(head(1)->HasTieEnd()) << "no tie comes into it";
    EXPECT_TRUE(head(2)->HasTieStart()) << "its tie came with it";
    EXPECT_TRUE(head(3)->HasTieEnd());
    EXPECT_EQ(s.Of(1, 5, CTie::kType).size(), 1u);
}

TEST(Paste, MergeKeepsANoteAndTheNoteTiedOnFromItInOneVoice) {
    // A whole note tied over the bar line into a quarter. At the destination voice 0 is free in
    // the first bar but holds a half note where the quarter goes: both notes go to voice 1, and
    // the tie pass ties them again there.
    PasteScore s;
    s.AddNote(1, 2, 0, 1, {60}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    s.AddNote(1, 3, 0, 3, {60}, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    std::uint8_t bytes[CTie::kSize] = {};
    CTie* tie = CTie::Init(bytes, 0, 0, 0, 0, 0, 0, true, true, false);
    tie->SetPitch(60);
    CTrkBar* tb = s.score->GetTrkBar(1, 2);
    tb->SetCurrent();
    tb->InsertCopy(tie)->Select();
    // This half note blocks voice 0 in bar 6 alone. Placing the two notes one by one would put the
    // first in voice 0 and the second in voice 1, and the tie between them would be lost.
    s.AddNote(1, 6, 0, 2, {72}, 0, false);
    s.Copy(1, 1, 2, 3);
    const auto before = s.AllRuns();
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kMerge);
    auto voiceOf60 = [&](int b) {
        for (CBarItem* n : s.Of(1, b, 144))
            if (static_cast<CRawNote*>(n)->Head(0)->Pitch() == 60) return n->VoiceField();
        // Stands for no note of pitch 60 in the bar, which fails the comparisons with voice 1
        // below.
        return -1;
    };
    EXPECT_EQ(voiceOf60(5), 1) << s.Notes(1, 5);
    EXPECT_EQ(voiceOf60(6), 1) << s.Notes(1, 6);
    const auto into = s.Of(1, 6, 144);
    for (CBarItem* n : into)
        if (n->VoiceField() == 1) {
            // The mark has to be on the note in voice 1, next to the 72 of voice 0, where its
            // partner in bar 5 also went.
            EXPECT_TRUE(static_cast<CRawNote*>(n)->Head(0)->HasTieEnd()) << "tied again in voice 1";
        }
    EXPECT_EQ(s.Of(1, 5, CTie::kType).size(), 1u);
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

TEST(Paste, TheInsertionPointMovesPastThePaste) {
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.AddNote(1, 2, 480, 3, {62}, 0, true);
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    EXPECT_EQ(s.doc->location.barIndex, 5);
    // The last note starts at 480 and lasts 480, so the point moves to 960 and a second paste
    // would follow on from the first.
    EXPECT_EQ(int(s.doc->location.time), 960) << "one past the last note's end";
}

TEST(PasteSpecial, CancelGivesTheOptionsBackAndOkKeepsThem) {
    PasteScore s;
    fw::uitest::Session session;
    for (int i = 0; i < 16; ++i) PasteOptions()[i] = 0;
    PasteOptions()[kPasteLyrics] = 1;
    struct Run {
        int button;
        std::vector<int> expected;  // the six options afterwards
    };
    // Cancel runs first and must leave the options as they were, so both dialogs open with the
    // third option alone switched on. OK then keeps the clicks: options 0 and 4 go on and option 2
    // goes off.
    const Run runs[] = {{IDCANCEL, {0, 0, 1, 0, 0, 0}}, {IDOK, {1, 0, 0, 0, 1, 0}}};
    for (const Run& r : runs) {
        std::vector<int> shown;
        // The callback captures locals by reference. That works because it runs inside RunModal
        // below, while they still exist.
        fw::uitest::OnNextModal([&](CDialog& d) {
            // Controls 3 to 8 are the check boxes of options 0 to 5. They are read before anything
            // is clicked, so shown holds what the dialog opened with.
            for (int id = 3; id <= 8; ++id) shown.push_back(static_cast<CPasteDlg&>(d).GetCheck(id) ? 1 : 0);
            for (int id : {3, 5, 7}) fw::uitest::ClickControl(&d, id);
            fw::uitest::ClickControl(&d, r.button);
        });
        CPasteDlg dialog;
        EXPECT_EQ(dialog.RunModal(CPasteDlg::kTemplateId), r.button == IDOK);
        EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 0, 0, 0})) << "the boxes show the options";
        std::vector<int> now;
        for (int i = 0; i < 6; ++i) now.push_back(PasteOptions()[i]);
        EXPECT_EQ(now, r.expected) << r.button;
    }
}

// The clipboard's block as bytes, and a block of given bytes put on the clipboard.
std::vector<std::uint8_t> ClipBytes() {
    // The bytes are copied out while the handle is locked, so the caller can change them without
    // touching the clipboard.
    const HGLOBAL h = fw::TheClipboard().GetData();
    const auto* p = static_cast<const std::uint8_t*>(LockHandle(h));
    std::vector<std::uint8_t> out(p, p + GetHandleSize(h));
    UnlockHandle(h);
    return out;
}
void PutClip(const std::vector<std::uint8_t>& bytes) {
    // Sized to the exact byte count, since the length is part of what the tests damage; the cut
    // block case depends on it.
    HGLOBAL h = AllocHandle(std::uint32_t(bytes.size()));
    std::memcpy(LockHandle(h), bytes.data(), bytes.size());
    UnlockHandle(h);
    fw::TheClipboard().Put(ClipboardWriter::kTag, h);
    // The handle stays the caller's and is freed right after Put, so nothing later may rely on it.
    FreeHandle(h);
}

TEST(Paste, BlocksThatPasteNothing) {
    struct Blocker {
        const char* what;
        // Receives both the score and the block, because a case may spoil either: the version case
        // changes the document and leaves the bytes alone.
        std::function<void(PasteScore&, std::vector<std::uint8_t>&)> spoil;
        ClipBlock::Result result;
        // Tells the two kinds of refusal apart: blocks with nothing to paste are passed over
        // silently, damaged ones bring up one message box.
        bool reported;
    };
    // Both writers use memcpy, because the offsets into the byte vector carry no promise of
    // alignment.
    auto put16 = [](std::vector<std::uint8_t>& b, int at, int v) { std::int16_t w = std::int16_t(v); std::memcpy(&b[std::size_t(at)], &w, 2); };
    auto put32 = [](std::vector<std::uint8_t>& b, int at, std::uint32_t v) { std::memcpy(&b[std::size_t(at)], &v, 4); };
    const Blocker cases[] = {
        {"no content", [](PasteScore&, std::vector<std::uint8_t>& b) { b[ClipHeader::kHasItems] = 0; }, ClipBlock::kNothing, false},
        {"a document older than the block", [](PasteScore& s, std::vector<std::uint8_t>&) { s.doc->version = 271; },
         ClipBlock::kNothing, false},
        {"a cut block", [](PasteScore&, std::vector<std::uint8_t>& b) { b.resize(b.size() - 7); }, ClipBlock::kDamaged, true},
        {"a header of another size", [&](PasteScore&, std::vector<std::uint8_t>& b) { put16(b, 0, 296); }, ClipBlock::kDamaged, true},
        {"a track stream longer than the block",
         [&](PasteScore&, std::vector<std::uint8_t>& b) { put32(b, ClipHeader::kTrackStreamLength, 0xFFFFFFF0u); },
         ClipBlock::kDamaged, true},
        {"a last track past 63", [&](PasteScore&, std::vector<std::uint8_t>& b) { put16(b, ClipHeader::kLastTrack, 70); },
         ClipBlock::kDamaged, true},
        {"a voice past 7", [&](PasteScore&, std::vector<std::uint8_t>& b) { put16(b, ClipHeader::kLastVoice, 9); },
         ClipBlock::kDamaged, true},
        {"a record longer than its run",
         [&](PasteScore&, std::vector<std::uint8_t>& b) {
             std::uint32_t barStream = 0;
             std::memcpy(&barStream, &b[ClipHeader::kBarStreamLength], 4);
             // The first item record follows the header, the bar stream and the first track bar's
             // own record. The stream's length varies, so it is read from the block.
             const int firstRecord = ClipHeader::kSize + int(barStream) + CTrkBar::kSize;
             // Claims a record of 30000 bytes, far more than a bar with one note can hold, so the
             // binder must check the size before stepping over it.
             put16(b, firstRecord + rec::kSize, 30000);
         },
         ClipBlock::kDamaged, true},
        {"a note with more heads than its record holds",
         [&](PasteScore&, std::vector<std::uint8_t>& b) {
             std::uint32_t barStream = 0;
             std::memcpy(&barStream, &b[ClipHeader::kBarStreamLength], 4);
             const int firstRecord = ClipHeader::kSize + int(barStream) + CTrkBar::kSize;
             // The note was copied with one head. A count of 200 would send a reader well past the
             // end of its record.
             b[std::size_t(firstRecord + CRawNote::kHeadCount)] = 200;
         },
         ClipBlock::kDamaged, true},
    };
    for (const Blocker& c : cases) {
        PasteScore s;
        fw::msgboxtest::Capture boxes;
        s.AddNote(1, 2, 0, 3, {60}, 0, true);
        s.Copy(1, 1, 2, 2);
        std::vector<std::uint8_t> block = ClipBytes();
        c.spoil(s, block);
        PutClip(block);
        const auto before = s.AllRuns();
        s.At(1, 5, 0, 0);
        // The task is attached and run directly, with the same command id a paste uses.
        auto* task = new CPasteTask;
        task->Attach(s.doc.get(), kPaste, 0);
        s.doc->DoTask(task);
        EXPECT_EQ(s.AllRuns(), before) << c.what;
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
        EXPECT_EQ(boxes.shown().size(), c.reported ? 1u : 0u) << c.what;
        // The result the binder gives for the same block.
        ClipBlock bound;
        // Loads the same bytes under the same document version a second time, because the task
        // itself does not reveal why it pasted nothing.
        EXPECT_EQ(bound.Load(block.data(), block.size(), s.doc->version), c.result) << c.what;
    }
}

TEST(Paste, APasteOfNothingLeavesTheRedoTail) {
    PasteScore s;
    s.AddNote(1, 2, 0, 3, {60}, 0, true);
    s.Copy(1, 1, 2, 2);
    s.At(1, 5, 0, 0);
    s.doc->OnCommandRange(kPaste);
    s.doc->Undo();
    // The count still includes the entry just undone, and that entry is the redo tail this test
    // watches.
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    // With the clipboard empty, the next task has nothing to paste.
    fw::TheClipboard().Free();
    auto* task = new CPasteTask;
    task->Attach(s.doc.get(), kPaste, 0);
    s.doc->DoTask(task);
    EXPECT_EQ(s.doc->GetUndoCount(), 1) << "the redo entry stays";
    // A count of 1 would not show that the entry still works, so it is redone and the note is
    // looked for.
    s.doc->Redo();
    EXPECT_EQ(s.Notes(1, 5), "0:60@0");
}

TEST(Paste, BlocksTheFuzzerFoundUndoWhole) {
    // Blocks the clip block fuzzer kept, one file a fault, each pasted and merged at bar 1 as
    // the fuzzer does: undo must give every run back.
    struct Found {
        const char* file;
        const char* fault;
    };
    const Found found[] = {
        {"tied-on-past-the-saved-bars.zlcb",
         "a note whose heads outlast its value went on, tied, into bars the paste had not saved"},
    };
    for (const Found& f : found) {
        PasteScore s;
        fw::msgboxtest::Capture boxes;
        std::ifstream in(testsupport::TestDataPath(std::string("edit/clipblocks/") + f.file), std::ios::binary);
        const std::vector<std::uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened also gives an empty vector, so this catches a wrong path
        // before anything is pasted.
        ASSERT_FALSE(block.empty()) << f.file;
        PutClip(block);
        const auto before = s.AllRuns();
        // Paste and merge run one after the other on the same score, so merge relies on the undo
        // that follows paste.
        for (int command : {kPaste, kMerge}) {
            s.At(0, 1, 0, 0);
            s.doc->OnCommandRange(command);
            while (s.doc->GetUndoPosition() > 0) s.doc->Undo();
            // Undone entries still count as redo entries, so the list is emptied before the next
            // command. The loop above tests the position and not the count for the same reason.
            s.doc->ClearUndo();
            EXPECT_EQ(s.AllRuns(), before) << f.file << " (" << f.fault << "), command " << command;
        }
    }
}

TEST(Paste, MutatedBlocksPasteWithoutHarm) {
    // Random bytes of a real block changed: the binder takes or refuses each; what it takes
    // pastes and undoes without reaching outside the block or the score (the sanitizer tree
    // runs this too).
    PasteScore s;
    fw::msgboxtest::Capture boxes;
    s.AddNote(1, 2, 0, 3, {60, 64}, 0, true);
    s.AddNote(1, 2, 480, 2, {62}, 1, true);
    s.AddTrackTempo(1, 2, 960, 90, true);
    s.AddBarTempo(2, 0, 100, true);
    {
        // A tie, a clef and a key signature too, so that mutations reach their records.
        std::uint8_t bytes[CTie::kSize] = {};
        CTie* tie = CTie::Init(bytes, 0, 0, 0, 400, 0, 0, false, true, false);
        tie->SetPitch(60);
        CTrkBar* tb = s.score->GetTrkBar(1, 2);
        tb->SetCurrent();
        // Selected like the notes, so that the tie's record is part of the copied block.
        tb->InsertCopy(tie)->Select();
        rec::Put<std::uint8_t>(tb->NewItem(CClef::kTypeCode, 1200), CClef::kCode, 1);
        rec::Put<std::uint8_t>(tb->NewItem(CKeySig::kTypeCode, 0), CKeySig::kKey, 3);
    }
    s.Copy(1, 1, 2, 2);
    const std::vector<std::uint8_t> good = ClipBytes();
    const auto before = s.AllRuns();
    // A fixed seed makes the 1500 rounds repeat exactly, so the round number in a failure is
    // enough to find its block again.
    std::mt19937 random(47);
    int bound = 0;
    // The rounds share one score. Anything that undo missed would also be there in later rounds,
    // so the test stops at the first difference.
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::uint8_t> block = good;
        const int flips = 1 + int(random() % 4);
        // Positions are drawn from the whole block, header included. Two draws may hit the same
        // byte or write the value already there, so a round can change fewer bytes than flips
        // says.
        for (int k = 0; k < flips; ++k) block[random() % block.size()] = std::uint8_t(random());
        PutClip(block);
        s.At(1, 5, 0, 0);
        s.doc->OnCommandRange(kPaste);
        ClipBlock check;
        // Binding is tested apart from the paste, because OnCommandRange does not report whether
        // the block was taken.
        if (check.Load(block.data(), block.size(), s.doc->version) == ClipBlock::kBound) ++bound;
        while (s.doc->GetUndoPosition() > 0) s.doc->Undo();
        s.doc->ClearUndo();
        const auto after = s.AllRuns();
        // Compares run by run up to the shorter length, so a failure names its place: with 24 bars
        // to a track, index 29 is track 1, bar 5. The sizes are compared afterwards.
        for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << "round " << round << ": track " << i / 24 << " bar " << i % 24;
        ASSERT_EQ(after.size(), before.size()) << "round " << round;
    }
    // If each mutation were refused, the rounds above would test the binder and leave paste and
    // undo untouched.
    EXPECT_GT(bound, 0) << "some mutations leave a block that binds";
}

}  // namespace



