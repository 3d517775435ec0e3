// Clear, Cut's removal, the strip commands and the erase commands: what each leaves in the
// score, and that each undoes to the bytes it started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "../model/ScoreRecordBytes.h"
#include "edit/ClipboardWriter.h"
#include "edit/Commands.h"
#include "edit/DeleteTask.h"
#include "framework/Clipboard.h"
#include "framework/Exceptions.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/ScoreFile.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "notation/Rest.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"

namespace {

using edittest::EditScore;

// A note's pitches from the lowest (the chord layout orders the heads its own way).
std::vector<int> Pitches(CBarItem* item) {
    std::vector<int> out;
    auto* note = static_cast<CRawNote*>(item);
    for (int k = 0; k < note->HeadCountField(); ++k) out.push_back(note->Head(k)->Pitch());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Clear, APartialChordLosesOnlyItsSelectedHeadsAndStaysSelected) {
    EditScore s;
    CRawNote* chord = s.AddNote(1, 2, 0, 3, {60, 64, 67});
    chord->Select();
    chord->Head(1)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
    s.SelectExtent(1, 1, 2, 2);
    const auto before = s.AllRuns();
    s.doc->OnCommandRange(CDeleteTask::kClear);
    const auto live = s.Live(1, 2);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(Pitches(live[0]), (std::vector<int>{60, 67}));
    EXPECT_TRUE(live[0]->IsSelectedBit()) << "the chord stays selected";
    EXPECT_TRUE(static_cast<CRawNote*>(live[0])->Head(0)->IsSelected());
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

// Clear of a voice's notes fills the voice's gaps with rests by the meter; a voice left without
// any note is one whole rest.
TEST(Clear, AVoiceThatLostNotesIsFilledWithRests) {
    struct Case {
        const char* what;
        int voice;
        bool otherVoice;      // a whole note of voice 0 stays in the bar
        bool keepsANote;      // an unselected half note of the cleared voice stays at 960
        int restTicks;        // the ticks the voice's rests cover afterwards
    };
    const Case cases[] = {
        {"the bar's only note: a whole rest", 0, false, false, 1920},
        {"voice 1 beside voice 0: voice 1 is one whole rest", 1, true, false, 1920},
        {"voice 0 beside voice 1: voice 0 is one whole rest", 0, true, false, 1920},
        {"a voice that keeps a note: rests up to it", 0, false, true, 960},
    };
    for (const Case& c : cases) {
        EditScore s;
        s.doc->location.voice = std::uint16_t(c.voice);
        s.AddNote(0, 4, 0, 3, {62}, c.voice, true);
        if (c.otherVoice) s.AddNote(0, 4, 0, 1, {55}, c.voice == 0 ? 1 : 0);
        if (c.keepsANote) s.AddNote(0, 4, 960, 2, {64}, c.voice);
        s.SelectExtent(0, 0, 4, 4);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        int restTicks = 0, notesOfVoice = 0;
        for (CBarItem* i : s.Live(0, 4)) {
            if (i->VoiceField() != c.voice) continue;
            if (i->IsRest()) restTicks += int(NoteDuration(*i));
            if (i->IsNote()) ++notesOfVoice;
        }
        EXPECT_EQ(restTicks, c.restTicks) << c.what;
        EXPECT_EQ(notesOfVoice, c.keepsANote ? 1 : 0) << c.what;
    }
}

TEST(Clear, ASelectedTempoMarkGoesAndTheBarsAfterItTakeTheTempoBefore) {
    EditScore s;
    std::uint8_t bytes[CTempo::kSize] = {};
    CTempo* tempo = MakeTempoItem(bytes, 6000);
    ASSERT_NE(s.score->GetBar(3)->InsertItemSorted(tempo), nullptr);
    s.score->RecalcBars(false);
    const int before = s.score->GetBar(2)->GetTempo();
    ASSERT_EQ(s.score->GetBar(5)->GetTempo(), 6000);
    CItemArray* own = s.score->GetBar(3)->GetItemArray();
    for (int i = 0; i < own->GetCount(); ++i)
        if (static_cast<CBarItem*>(own->GetAt(i))->IsTempo()) static_cast<CBarItem*>(own->GetAt(i))->Select();
    s.SelectExtent(0, 0, 3, 3);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    EXPECT_EQ(s.score->GetBar(3)->GetTempo(), before);
    EXPECT_EQ(s.score->GetBar(20)->GetTempo(), before);
    s.doc->Undo();
    EXPECT_EQ(s.score->GetBar(5)->GetTempo(), 6000) << "undo brings the tempo mark back";
}

// Memory that runs out anywhere inside a clear: either the clear is done and undoable, or the
// score is as it was and nothing is pushed (the snapshot swapped back, or the question 10020
// answered No).
TEST(Clear, RunningOutOfMemoryAnywhereLeavesTheScoreWhole) {
    int done = 0;
    for (int allowed = 0; allowed < 400 && done < 8; ++allowed) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        boxes.Answer(IDNO);
        s.AddNote(0, 4, 0, 3, {62, 65}, 0, true);
        s.AddNote(1, 4, 480, 3, {50}, 0, true);
        s.SelectExtent(0, 1, 4, 4);
        const auto before = s.AllRuns();
        fw::memtest::FailAfter(allowed);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        fw::memtest::Reset();
        if (s.doc->GetUndoCount() == 1) {
            ++done;
            EXPECT_NE(s.AllRuns(), before) << allowed;
            s.doc->Undo();
        } else {
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << allowed;
        }
        EXPECT_EQ(s.AllRuns(), before) << allowed << " allocations allowed";
    }
    EXPECT_EQ(done, 8) << "with memory enough the clear is done";
}

// A failure after the walk has deleted something: the snapshot goes back before the operation
// is deleted, so the score is as it was.
TEST(Clear, AFailureHalfWayPutsTheScoreBack) {
    struct FailingClear : CDeleteTask {
        int items = 0;
        void DoItem() override {
            CDeleteTask::DoItem();
            if (++items == 2) {
                g_platform.errorCode = 100;
                throw CMemoryException();
            }
        }
    };
    EditScore s;
    fw::msgboxtest::Capture boxes;
    s.AddNote(0, 4, 0, 3, {62, 65}, 0, true);
    s.AddNote(0, 4, 480, 3, {64}, 0, true);
    s.AddNote(1, 5, 0, 3, {50}, 0, true);
    s.SelectExtent(0, 1, 4, 5);
    const auto before = s.AllRuns();
    auto* task = new FailingClear;
    task->Attach(s.doc.get(), CDeleteTask::kClear, CDeleteTask::kClear);
    s.doc->DoTask(task);
    EXPECT_EQ(s.AllRuns(), before);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    EXPECT_EQ(boxes.shown().size(), 1u) << "the failure is reported";
}

TEST(Clear, NothingSelectedSavesNothingAndKeepsNoEntry) {
    EditScore s;
    s.AddNote(0, 0, 0, 3, {60});
    s.doc->GetSelection()->Reset();
    const auto before = s.AllRuns();
    auto* task = new CDeleteTask;
    task->Attach(s.doc.get(), CDeleteTask::kClear, CDeleteTask::kClear);
    task->Perform();
    EXPECT_FALSE(task->HasSavedTrackBars(0)) << "no bar was copied";
    EXPECT_EQ(task->SavedBars(), nullptr);
    EXPECT_FALSE(task->IsUndoable());
    delete task;
    s.doc->OnCommandRange(CDeleteTask::kClear);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    EXPECT_EQ(s.AllRuns(), before);
}

TEST(Clear, TheInsertionPointGoesToTheExtentsStart) {
    EditScore s;
    s.AddNote(2, 6, 480, 3, {48}, 0, true);
    s.SelectExtent(2, 2, 6, 7);
    CSelect* sel = s.doc->GetSelection();
    sel->lower[4] = 480;
    sel->lower[5] = 300;
    s.doc->location.barIndex = 10;
    s.doc->OnCommandRange(CDeleteTask::kClear);
    EXPECT_EQ(s.doc->location.barIndex, 6);
    EXPECT_EQ(s.doc->location.time, 480.0);
    EXPECT_EQ(s.doc->location.position, 300);
}

// The strip commands on one note each.
TEST(Strip, MarksDuplicateHeadsAndBeams) {
    EditScore s;
    // Seven marks: the record shrinks by every mark's size.
    CRawHead* marked = s.AddNote(0, 1, 0, 1, {65}, 0, true);
    for (int code : {16, 23, 31, 19, 51, 49, 7}) marked = s.AddMark(marked, code);
    ASSERT_EQ(marked->MarkCount(), 7);
    // Three equal heads; of a pair, the lower head goes when it alone shows its accidental.
    CRawNote* triple = s.AddNote(1, 1, 0, 3, {67, 67, 67}, 0, true);
    CRawNote* pair = s.AddNote(1, 1, 480, 3, {62, 62}, 0, true);
    pair->Head(0)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
    pair->Head(0)->SetAccidental(4);
    (void)triple;
    s.SelectExtent(0, 1, 1, 1);
    const auto before = s.AllRuns();

    s.doc->OnCommandRange(CDeleteTask::kDeleteMarks);
    auto notes = s.Live(0, 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(static_cast<CRawHead*>(notes[0])->MarkCount(), 0);
    EXPECT_EQ(notes[0]->RecordSizeField(), CRawNote::kHeads + int(NoteHead::kSize)) << "no mark bytes are left";
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);

    s.doc->OnCommandRange(CDeleteTask::kDeleteDuplicates);
    auto chords = s.Live(1, 1);
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(Pitches(chords[0]), (std::vector<int>{67}));
    ASSERT_EQ(Pitches(chords[1]), (std::vector<int>{62}));
    EXPECT_FALSE(static_cast<CRawNote*>(chords[1])->Head(0)->IsAccidentalShown()) << "the flagged lower head went";
    EXPECT_FALSE(chords[0]->IsSelectedBit()) << "the command deselects what it walked";
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);

    // A selected beam goes with the beams command; notes stay.
    CTrkBar* tb = s.score->GetTrkBar(0, 1);
    tb->SetCurrent();
    CBarItem* beam = tb->NewItem(16, 0);
    ASSERT_NE(beam, nullptr);
    beam->Select();
    s.doc->OnCommandRange(CDeleteTask::kDeleteBeams);
    for (CBarItem* i : s.Live(0, 1)) EXPECT_FALSE(i->IsBeam());
    EXPECT_EQ(s.Live(0, 1).size(), 1u);
}

TEST(Cut, AFailedCopyKeepsTheClipboardAndDeletesNothing) {
    EditScore s;
    fw::msgboxtest::Capture boxes;
    s.AddNote(0, 0, 0, 3, {60}, 0, true);
    s.SelectExtent(0, 0, 0, 0);
    s.doc->OnCommandRange(57634);
    const HGLOBAL held = fw::TheClipboard().GetData();
    ASSERT_NE(held, 0u);
    const std::size_t heldSize = fw::GlobalSize(held);
    const auto before = s.AllRuns();
    for (int allowed : {0, 1, 2}) {
        fw::memtest::FailAfter(allowed);
        s.doc->OnCommandRange(CDeleteTask::kCut);
        fw::memtest::Reset();
        EXPECT_EQ(s.AllRuns(), before) << allowed << " allocations: nothing is cut";
        EXPECT_EQ(fw::TheClipboard().GetData(), held) << allowed;
        EXPECT_EQ(fw::GlobalSize(held), heldSize) << allowed;
    }
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    ASSERT_FALSE(boxes.shown().empty()) << "the failure is reported";
    s.doc->OnCommandRange(CDeleteTask::kCut);
    EXPECT_TRUE(s.Live(0, 0).empty() || s.Live(0, 0)[0]->IsRest()) << "a cut that could copy clears";
    EXPECT_NE(fw::TheClipboard().GetData(), held);
}

// The erase command on the hit item: which records stay, and that each undoes.
TEST(Erase, TheHitItemOrPartGoes) {
    struct Case {
        const char* what;
        int part;                 // the hit part (-32767 the whole item)
        int tool;                 // 906: a mark was hit
        const char* kind;         // "chord", "single", "marked", "clef", "rest"
        std::vector<std::vector<int>> notesLeft;   // the live notes' pitches afterwards
        int restTicks;            // what rests of voice 0 cover afterwards
    };
    // Chords and single notes are halves at 0 before a half B at 960.
    const Case cases[] = {
        {"a chord's head", 1, 0, "chord", {{60, 67}, {71}}, 0},
        {"a whole chord: rests take its place", CRawNote::kAllHeads, 0, "chord", {{71}}, 960},
        {"a note's only head: rests take its place", 0, 0, "single", {{71}}, 960},
        {"a note's mark", 0, 906, "marked", {{62}}, 0},
        {"a clef", CRawNote::kAllHeads, 0, "clef", {{62}}, 0},
        {"a rest", CRawNote::kAllHeads, 0, "rest", {{62}}, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        const std::string kind = c.kind;
        CBarItem* hit = nullptr;
        if (kind == "chord" || kind == "single") {
            s.AddNote(1, 3, 960, 2, {71});
            hit = s.AddNote(1, 3, 0, 2, kind == "chord" ? std::vector<int>{60, 64, 67} : std::vector<int>{62});
        } else {
            CRawHead* note = s.AddNote(1, 3, 0, 2, {62});
            if (kind == "marked") note = s.AddMark(s.AddMark(note, 16), 23);
            CTrkBar* tb = s.score->GetTrkBar(1, 3);
            tb->SetCurrent();
            if (kind == "clef") hit = tb->NewItem(18, 960);
            if (kind == "rest") hit = s.AddRest(1, 3, 960, 0, false);
            if (kind == "marked") hit = note;
        }
        ASSERT_NE(hit, nullptr) << c.what;
        const auto before = s.AllRuns();
        g_model.hitBar = s.score->GetBar(3);
        g_model.hitItem = hit;
        g_model.hitPart = std::int16_t(c.part);
        g_model.hitTool = std::int16_t(c.tool);
        g_model.hitKind = 0;
        s.doc->OnCommandRange(4207);
        std::vector<std::vector<int>> notes;
        int restTicks = 0;
        for (CBarItem* i : s.Live(1, 3)) {
            if (i->IsNote()) notes.push_back(Pitches(i));
            if (i->IsRest()) restTicks += int(NoteDuration(*i));
            if (kind == "clef") { EXPECT_FALSE(i->IsClef()) << c.what; }
            if (kind == "rest") { EXPECT_FALSE(i->IsRest()) << c.what; }
        }
        EXPECT_EQ(notes, c.notesLeft) << c.what;
        EXPECT_EQ(restTicks, c.restTicks) << c.what;
        if (kind == "marked") { EXPECT_EQ(static_cast<CRawHead*>(s.Live(1, 3)[0])->MarkCount(), 1) << c.what; }
        EXPECT_EQ(g_model.hitItem, nullptr) << c.what << ": the hit is forgotten";
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_EQ(s.AllRuns(), before) << c.what;
    }
}

// The bar erase command: the special bar lines in their order, the repeat structure, the
// repeat-count jumper when nothing particular was hit.
TEST(Erase, BarLinesRepeatsAndJumpersOfTheHitBar) {
    EditScore s;
    CBar* bar = s.score->GetBar(1);
    CBar* next = s.score->GetBar(2);
    bar->SetOpeningKind(5);
    bar->SetClosingKind(4);
    next->SetOpeningKind(2);
    const std::uint8_t lines = rec::Get<std::uint8_t>(bar, CBar::kBarlines);
    g_model.hitBar = bar;
    g_model.hitItem = nullptr;
    g_model.hitKind = 5;
    s.doc->location.systemIndex = bar->GetLine()->GetIndex();
    struct Step {
        int opening, closing, nextOpening;
    };
    const Step steps[] = {
        {0, 4, 2},   // the start kind goes first
        {0, 0, 2},   // then the end kind
        {0, 0, 0},   // then the next bar's start kind
        {0, 6, 0},   // with none left the end becomes invisible
    };
    for (const Step& st : steps) {
        g_model.hitKind = 5;
        s.doc->OnCommandRange(4203);
        EXPECT_EQ(bar->GetOpeningKind(), st.opening);
        EXPECT_EQ(bar->GetClosingKind(), st.closing);
        EXPECT_EQ(next->GetOpeningKind(), st.nextOpening);
    }
    for (int k = 0; k < 4; ++k) s.doc->Undo();
    EXPECT_EQ(rec::Get<std::uint8_t>(s.score->GetBar(1), CBar::kBarlines), lines);

    // The repeat structure (kind 3), then the repeat-count jumper (kind 0 finds it).
    CBar* r = s.score->GetBar(6);
    r->SetOpeningKind(2);
    ASSERT_TRUE(r->SetRepeatEnd());
    const int items = r->GetItemCount();
    g_model.hitBar = r;
    g_model.hitKind = 3;
    s.doc->OnCommandRange(4203);
    EXPECT_FALSE(r->IsRepeatStart());
    EXPECT_FALSE(s.score->GetBar(6)->HasRepeatEnd());
    EXPECT_EQ(s.score->GetBar(6)->GetItemCount(), items - 1);
    s.doc->Undo();
    r = s.score->GetBar(6);
    EXPECT_TRUE(r->IsRepeatStart());
    EXPECT_EQ(r->GetItemCount(), items);
    g_model.hitBar = r;
    g_model.hitKind = 0;
    s.doc->OnCommandRange(4203);
    EXPECT_EQ(s.score->GetBar(6)->GetItemCount(), items - 1) << "the jumper went";
    EXPECT_FALSE(s.score->GetBar(6)->HasRepeatEnd());

    // An ending over two bars (kind 4): both bars are saved, the ending leaves the bar's list.
    std::uint8_t ending[78] = {};
    CBarItem* e = CBarItem::Construct(ending);
    rec::Put<std::uint8_t>(e, rec::kType, CBar::kEndingType);
    rec::Put<std::int16_t>(e, rec::kSize, 78);
    CBar* eb = s.score->GetBar(9);
    const int before = eb->GetItemCount();
    CBarItem* placed = eb->InsertItemSorted(e);
    ASSERT_NE(placed, nullptr);
    g_model.hitBar = eb;
    g_model.hitItem = placed;
    g_model.hitKind = 4;
    s.doc->OnCommandRange(4203);
    EXPECT_EQ(s.score->GetBar(9)->GetItemCount(), before);
    s.doc->Undo();
    EXPECT_EQ(s.score->GetBar(9)->GetItemCount(), before + 1) << "undo brings the ending back";
}

TEST(Erase, APageTextAndABracket) {
    EditScore s;
    // A page text: the array gains one record, the erase takes it out, undo gives it back.
    if (!s.score->GetPageTextArray()) s.score->PageTextArraySlot() = std::make_unique<CPageTextArray>();
    CPageTextArray* texts = s.score->GetPageTextArray();
    std::uint8_t bytes[CBarItem::kSize] = {};
    CBarItem* record = CBarItem::Construct(bytes);
    rec::Put<std::uint8_t>(record, rec::kType, 12);
    const int count = texts->GetCount();
    ASSERT_NE(texts->Add(record), nullptr);
    g_model.hitItem = static_cast<CBarItem*>(texts->GetAt(count));
    s.doc->OnCommandRange(4205);
    EXPECT_EQ(s.score->GetPageTextArray()->GetCount(), count);
    s.doc->Undo();
    EXPECT_EQ(s.score->GetPageTextArray()->GetCount(), count + 1);

    // The bracket of the staves at the insertion point's track, level 0.
    CLine* line = s.score->GetLine(0);
    auto staffBytes = [&](int i) {
        CStaff* st = s.score->GetLine(0)->GetStaff(i);
        const auto* p = st->Bytes();
        return std::vector<std::uint8_t>(p, p + st->RecordSizeField());
    };
    std::vector<std::vector<std::uint8_t>> before;
    for (int i = 0; i < line->GetStaffCount(); ++i) before.push_back(staffBytes(i));
    s.doc->location.trackIndex = 1;
    g_model.hitPart = 0;
    s.doc->OnCommandRange(4202);
    ASSERT_EQ(s.doc->GetUndoCount(), 1) << "the bracket's erase replaced the undone entry";
    bool changed = false;
    for (int i = 0; i < line->GetStaffCount(); ++i) changed = changed || staffBytes(i) != before[std::size_t(i)];
    EXPECT_TRUE(changed) << "the piano's bracket went";
    s.doc->Undo();
    for (int i = 0; i < line->GetStaffCount(); ++i) EXPECT_EQ(staffBytes(i), before[std::size_t(i)]) << "staff " << i;
}

// Clear takes a clef or key signature out without recalculating the bars; a bar inserted on a
// later page afterwards leaves every record as it would with the whole passes, where the
// insertion recalculates the whole score.
TEST(Clear, AClefOrKeyGoneIsCarriedIntoTheNextBarEditAsByTheWholePasses) {
    for (const int type : {int(CClef::kTypeCode), int(CKeySig::kTypeCode)}) {
        std::vector<std::uint8_t> results[2];
        int partial = 0;
        for (const bool whole : {false, true}) {
            EditScore s;
            s.score->wholeScorePasses = whole;
            for (int t = 0; t < s.score->GetTrackCount(); ++t) {
                CBarItem* item = s.score->GetTrkBar(t, 1)->NewItem(type, 0);
                rec::Put<std::uint8_t>(item, type == CClef::kTypeCode ? int(CClef::kCode) : int(CKeySig::kKey), 3);
                if (t == 1) item->Select();
            }
            s.score->RecalcBars(false);
            ASSERT_GT(s.score->GetPageCount(), 1);
            s.SelectExtent(1, 1, 1, 1);
            s.doc->OnCommandRange(CDeleteTask::kClear);
            ASSERT_TRUE(s.Live(1, 1).empty() || s.Live(1, 1).front()->TypeCode() != type);
            const int before = s.score->partialRecalcs;
            s.score->InsertBar(s.score->GetBarCount() - 1);
            s.score->InsertBar(s.score->GetBarCount() - 1);
            partial += s.score->partialRecalcs - before;
            ScoreFileDoc d;
            results[whole] = ScoreFile::WriteToBytes(*s.score, d);
            recordtest::AppendScoreRecords(results[whole], *s.score);
        }
        EXPECT_TRUE(results[0] == results[1]) << "type " << type;
        EXPECT_GT(partial, 0) << "type " << type << ": the second insertion takes the shorter passes";
    }
}

// The piano's upper staff (treble, C major; F4 is position -3) in bar 2: the lower staff's F
// sharp 4 at the bar's start crosses up onto it, and its own F sharp 4 follows at 480. Clear of
// the voice's note and of a C at 960 on the upper staff works out the voice's emptied bar first,
// which reads the lower staff's bar as a neighbour, then the upper staff's, which reads it again:
// the crossed F sharp shows the sharp and the upper staff's own F sharp, on the same step, does
// not show it again.
TEST(Clear, AClearedBarHearsTheHeadsCrossedIntoItFromABarTheWalkReadBefore) {
    EditScore s;
    ASSERT_EQ(s.score->GetBar(2)->GetLine()->GetStaff(1)->GetClef(), 0) << "the upper staff is treble";
    s.AddNote(0, 2, 0, 3, {72}, 0, true);
    CRawNote* crossed = s.AddNote(2, 2, 0, 3, {66});
    crossed->Head(0)->SetPosition(-3);
    crossed->Head(0)->SetCrossStaffOffset(-1);
    s.AddNote(1, 2, 480, 3, {66})->Head(0)->SetPosition(-3);
    s.AddNote(1, 2, 960, 3, {60}, 0, true)->Head(0)->SetPosition(-6);
    s.SelectExtent(0, 1, 2, 2);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    // A head's accidental as "code" or "code shown" (code 1: a sharp).
    const auto shown = [](CBarItem* note) {
        const NoteHead* h = static_cast<CRawNote*>(note)->Head(0);
        return std::to_string(h->Accidental()) + (h->IsAccidentalShown() ? " shown" : "");
    };
    const auto notes = [&](int t) {
        std::vector<CBarItem*> out;
        for (CBarItem* i : s.Live(t, 2))
            if (i->IsNote()) out.push_back(i);
        return out;
    };
    ASSERT_EQ(notes(0).size(), 0u);
    ASSERT_EQ(notes(2).size(), 1u);
    ASSERT_EQ(notes(1).size(), 1u) << "the C went, the F sharp stays";
    EXPECT_EQ(shown(notes(2)[0]), "1 shown") << "the crossed F sharp, first on its step";
    EXPECT_EQ(shown(notes(1)[0]), "1") << "the upper staff's own F sharp after it";
}

// A treble staff (C major; F4 is position -3) in bar 2 holds its own F sharp 4 at the bar's
// start, which shows the sharp; another track's F sharp 4 at 480, behind a quarter on its own
// staff, crosses onto it (from the staff below, from two below, or from the staff above), and
// does not show the sharp again. Clear of
// the staff's note leaves its bar one whole rest, with no head of its own: the crossed F sharp
// is then the first on its step and shows the sharp. The clear takes bar 2 alone, or bars 1 and
// 2 where the staff's bar 1 holds a C 5 quarter too: bar 2 is then the walk's second emptied bar,
// whose neighbours the walk has begun noting (the crossing bar must be found among them).
TEST(Clear, ABarClearedToItsRestHearsTheHeadsCrossedIntoIt) {
    struct Case {
        const char* what;
        int cleared;  // the cleared staff's track
        int track;    // the crossing note's track
    };
    const Case cases[] = {
        {"from the staff below", 1, 2},
        {"from two staves below", 0, 2},
        {"from the staff above", 1, 0},
    };
    for (const Case& c : cases)
    for (const int firstBar : {2, 1}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(firstBar);
        EditScore s;
        if (firstBar == 1) s.AddNote(c.cleared, 1, 0, 3, {72}, 0, true);
        ASSERT_EQ(s.score->GetBar(2)->GetLine()->GetStaff(c.cleared)->GetClef(), 0) << "the cleared staff is treble";
        s.AddNote(c.cleared, 2, 0, 3, {66}, 0, true)->Head(0)->SetPosition(-3);
        s.AddNote(c.track, 2, 0, 3, {c.track < c.cleared ? 79 : 50});  // on its own staff, before it
        CRawNote* crossed = s.AddNote(c.track, 2, 480, 3, {66});
        crossed->Head(0)->SetPosition(-3);
        crossed->Head(0)->SetCrossStaffOffset(c.cleared - c.track);
        CTrkBar* own = s.score->GetTrkBar(c.cleared, 2);
        own->SetCurrent();
        own->RecalcAccidentals();
        ASSERT_EQ(crossed->Head(0)->Accidental(), 1);
        ASSERT_FALSE(crossed->Head(0)->IsAccidentalShown()) << "the staff's own F sharp showed the sharp first";
        s.SelectExtent(c.cleared, c.cleared, firstBar, 2);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        const std::vector<CBarItem*> live = s.Live(c.cleared, 2);
        ASSERT_EQ(live.size(), 1u);
        ASSERT_TRUE(live[0]->IsRest());
        CBarItem* after = nullptr;
        for (CBarItem* i : s.Live(c.track, 2))
            if (i->IsNote() && static_cast<CRawNote*>(i)->Head(0)->Pitch() == 66) after = i;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(static_cast<CRawNote*>(after)->Head(0)->Accidental(), 1);
        EXPECT_TRUE(static_cast<CRawNote*>(after)->Head(0)->IsAccidentalShown());
    }
}

}  // namespace

// Clear of every eighth of one of two selected tracks, the first or the last of the walk, while
// the other track's quarters stay: the cleared track is one whole rest, so the bar's columns are
// the quarters' times alone, each quarter standing in its column, whichever track changed last;
// spacing the bar again afterwards changes nothing.
TEST(Clear, ABarOfSeveralSelectedTracksIsSpacedForWhatTheyHoldAfterTheWalk) {
    for (const int cleared : {0, 1}) {
        SCOPED_TRACE(cleared);
        EditScore s;
        const int kept = 1 - cleared;
        for (int time = 0; time < 1920; time += 480) s.AddNote(kept, 5, time, 3, {67});
        for (int time = 0; time < 1920; time += 240) s.AddNote(cleared, 5, time, 4, {72}, 0, true);
        CBar* bar = s.score->GetBar(5);
        bar->Respace();
        s.SelectExtent(0, 1, 5, 5);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        const CBarItem* chart = bar->GetBeatChart();
        ASSERT_NE(chart, nullptr);
        std::vector<int> columns;
        for (int i = 0; i < beatchart::UsableCount(chart); ++i) columns.push_back(beatchart::Field(chart, i, beatchart::kTime));
        EXPECT_EQ(columns, (std::vector<int>{0, 480, 960, 1440}));
        int quarters = 0;
        for (CBarItem* i : s.Live(kept, 5)) {
            if (!i->IsNote()) continue;
            ASSERT_LT(quarters, 4);
            EXPECT_EQ(i->PositionField(), beatchart::Field(chart, quarters, beatchart::kPosition));
            ++quarters;
        }
        EXPECT_EQ(quarters, 4);
        const std::vector<std::uint8_t> chartBytes(reinterpret_cast<const std::uint8_t*>(chart),
                                                   reinterpret_cast<const std::uint8_t*>(chart) + chart->RecordSizeField());
        const auto runs = s.AllRuns();
        bar->Respace();
        chart = bar->GetBeatChart();
        EXPECT_EQ(std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chart),
                                            reinterpret_cast<const std::uint8_t*>(chart) + chart->RecordSizeField()),
                  chartBytes);
        EXPECT_EQ(s.AllRuns(), runs);
    }
}

namespace {

// Bar 5 of track 0 with four quarters (C5) of voice 0, stems up, the first with a shown
// accidental (so that the bar's first column stands after room for it, not at 0); `selected`
// selects them.
void AddFourQuarters(EditScore& s, bool selected) {
    for (int time = 0; time < 1920; time += 480) {
        CRawNote* note = s.AddNote(0, 5, time, 3, {72}, 0, selected);
        note->SetStemUpBit(true);
        if (time == 0) entry::HeadAt(note, 0)[entry::kHeadAcc] = 0x24;  // accidental code 1, shown
    }
}

// The four quarters spaced, so that each stands in its column.
CBar* FourSpacedQuarters(EditScore& s, bool selected) {
    AddFourQuarters(s, selected);
    CBar* bar = s.score->GetBar(5);
    bar->Respace();
    return bar;
}

// A dynamic of voice 0 at the column of the quarter at `time` in track 0's bar 5.
CBarItem* DynamicUnder(EditScore& s, int time) {
    int column = -1;
    for (CBarItem* i : s.Live(0, 5))
        if (i->IsNote() && i->TimeField() == time) column = i->PositionField();
    CTrkBar* tb = s.score->GetTrkBar(0, 5);
    tb->SetCurrent();
    CBarItem* dynamic = tb->NewItem(CDynamic::kType, time);
    if (dynamic) dynamic->SetPositionField(std::int16_t(column));
    return dynamic;
}

std::vector<std::uint8_t> ChartBytes(CBar* bar) {
    const auto* chart = reinterpret_cast<const std::uint8_t*>(bar->GetBeatChart());
    return chart ? std::vector<std::uint8_t>(chart, chart + bar->GetBeatChart()->RecordSizeField()) : std::vector<std::uint8_t>{};
}

}  // namespace

// The gap fill of a bar that its caller respaces afterwards may leave the placing of the voice
// to the respacing: the runs and the bar's columns after the fill and the respacing are the same
// bytes whether the fill placed the voice or not. Where the placing carries something along that
// the respacing would not (a dynamic under a quarter that went, which follows the new whole
// rest's column), takes back what the respacing reads first (a note of voice 1 moved aside for a
// second below voice 0, which widens its column) or changes the order in which the re-timing
// takes the voice (notes never spaced, all at column 0, where the re-timing orders them by when
// they sound: the last quarter, played 600 ticks early, would sound before the first once it
// moved up to 480), the fill places the voice itself.
TEST(GapFill, PlacingLeftToTheRespacingComesToTheSame) {
    struct Case {
        const char* what;
        int voice;
        bool dynamic;            // a dynamic under the third quarter
        bool secondBelow;        // voice 1: B4 quarters at 0 and 480, stem down, the first beside voice 0's C5
        std::vector<int> gone;   // the times of the voice's notes that go before the fill
        bool unspaced = false;   // the bar is not spaced first; the last quarter plays 600 ticks early
    };
    const Case cases[] = {
        {"the second quarter gone: a quarter rest", 0, false, false, {480}},
        {"every quarter gone: one whole rest", 0, false, false, {0, 480, 960, 1440}},
        {"every quarter gone beside a dynamic under the third", 0, true, false, {0, 480, 960, 1440}},
        {"voice 1's second quarter gone beside its note moved aside", 1, false, true, {480}},
        {"the middle quarters of a bar never spaced gone", 0, false, false, {480, 960}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2];
        std::vector<std::uint8_t> charts[2];
        for (const bool respaced : {false, true}) {
            EditScore s;
            AddFourQuarters(s, false);
            if (c.secondBelow)
                for (int time : {0, 480}) s.AddNote(0, 5, time, 3, {71}, 1)->SetStemUpBit(false);
            CBar* bar = s.score->GetBar(5);
            if (c.unspaced)
                static_cast<CRawNote*>(s.Live(0, 5).back())->Head(0)->SetStartOffset(-600);
            else
                bar->Respace();
            if (c.dynamic) ASSERT_NE(DynamicUnder(s, 960), nullptr) << c.what;
            CTrkBar* tb = s.score->GetTrkBar(0, 5);
            tb->SetCurrent();
            for (CBarItem* i : s.Live(0, 5)) {
                if (c.secondBelow && i->IsNote() && i->VoiceField() == 1 && i->TimeField() == 0)
                    ASSERT_TRUE(entry::IsShiftedRight(i)) << c.what << ": the spacing moved voice 1's first note aside";
                if (i->IsNote() && i->VoiceField() == c.voice && std::count(c.gone.begin(), c.gone.end(), i->TimeField()))
                    i->MarkRemoved();
            }
            ASSERT_TRUE(tb->FillGaps(c.voice, true, false, true, respaced)) << c.what;
            ASSERT_TRUE(bar->Respace()) << c.what;
            runs[respaced] = s.AllRuns();
            charts[respaced] = ChartBytes(bar);
        }
        EXPECT_TRUE(runs[0] == runs[1]) << c.what;
        EXPECT_EQ(charts[0], charts[1]) << c.what;
    }
}

// Clear of a bar's four quarters: the voice is one whole rest at 0, which stands centred (477)
// whether the bar is respaced or its spacing is locked. A dynamic left under the third quarter
// follows the gap fill's placing, which maps the new rest's column (the third quarter's, its
// time being half the bar when it is made) to the column of time 0 as the bar stood: it ends
// under where the first quarter stood (after its accidental's room), the respacing finding
// nothing at that column to move, though the bar's first column is then at 0.
TEST(Clear, TheWholeRestOfAClearedBarStandsCentredAndADynamicLeftFollowsTheFill) {
    ASSERT_TRUE(g_entry.autoSpacing);
    for (const bool locked : {false, true})
        for (const bool dynamic : {false, true}) {
            SCOPED_TRACE(std::string(locked ? "locked" : "respaced") + (dynamic ? ", a dynamic" : ""));
            EditScore s;
            CBar* bar = FourSpacedQuarters(s, true);
            const int first = s.Live(0, 5)[0]->PositionField();
            const int third = s.Live(0, 5)[2]->PositionField();
            ASSERT_GT(first, 0) << "the first quarter stands after its accidental's room";
            ASSERT_NE(third, 477) << "the rest as the fill makes it does not stand centred already";
            if (dynamic) ASSERT_NE(DynamicUnder(s, 960), nullptr);
            if (locked) bar->SetBarFlag(CBar::kSpacingLockedBit, true);
            s.SelectExtent(0, 0, 5, 5);
            s.doc->OnCommandRange(CDeleteTask::kClear);
            int rests = 0;
            for (CBarItem* i : s.Live(0, 5)) {
                if (i->IsRest()) {
                    ++rests;
                    EXPECT_EQ(i->TimeField(), 0);
                    EXPECT_EQ(i->PositionField(), 477);
                } else if (i->TypeCode() == CDynamic::kType) {
                    EXPECT_EQ(i->PositionField(), first);
                } else {
                    ADD_FAILURE() << "type " << i->TypeCode() << " left in the bar";
                }
            }
            EXPECT_EQ(rests, 1);
            // A whole rest asks no room in front of it: the respaced bar's one column is at 0.
            if (!locked) EXPECT_EQ(beatchart::Field(bar->GetBeatChart(), 0, beatchart::kPosition), 0);
        }
}

// Clear of a bar's four quarters (C5, stems up, the first showing an accidental) on tracks 0
// and 1, each run taken in one pass where the walk lists the page whole (track 1's, the second
// track bar walked), or each note walked: the fill makes the voice's whole rest at half the bar,
// at the column of time 960 as the bar stood (the third quarter's), and the placing centres it
// (477). Respaced, the rest stands centred. Without automatic spacing nothing places it: it stays
// where it was made, in the third quarter's column. A tie of the voice from bar 4 that ends at
// that column (linking no head of the bar) is carried by the fill's placing from the rest's place
// as made to the rest's column at time 0 as the bar stood, the first quarter's, after its
// accidental's room; the respacing then finds nothing of it to move. Ending one step left of
// the column, the tie stays.
TEST(Clear, AWholeRestMadeForARunTakenWholeStandsWhereItsPlacingPutsIt) {
    struct Case {
        const char* what;
        bool spacing;      // automatic spacing
        int tieEnd;        // a tie of voice 0 from bar 4 ends this far left of the third
                           // quarter's column in bar 5 (-1: no tie)
        bool centred;      // the rest stands centred, not in the third quarter's column
        int tieEndAfter;   // 1: the tie ends at the first quarter's column; 3: as it ended
    };
    const Case cases[] = {
        {"respaced", true, -1, true, 0},
        {"without automatic spacing", false, -1, false, 0},
        {"a tie from the bar before ending at the rest's column as made", true, 0, true, 1},
        {"a tie from the bar before ending elsewhere", true, 1, true, 3},
    };
    const bool spacing = g_entry.autoSpacing;
    for (const Case& c : cases)
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            for (int t = 0; t < 2; ++t)
                for (int time = 0; time < 1920; time += 480) {
                    CRawNote* note = s.AddNote(t, 5, time, 3, {72}, 0, true);
                    note->SetStemUpBit(true);
                    if (time == 0) entry::HeadAt(note, 0)[entry::kHeadAcc] = 0x24;  // accidental code 1, shown
                }
            CBar* bar = s.score->GetBar(5);
            ASSERT_TRUE(bar->Respace());
            const int first = s.Live(1, 5)[0]->PositionField();
            const int third = s.Live(1, 5)[2]->PositionField();
            ASSERT_GT(first, 0);
            ASSERT_NE(first, 477);
            ASSERT_NE(third, 477);
            ASSERT_EQ(bar->TickToFraction(960, false), third) << "half the bar is the third quarter's column";
            if (c.tieEnd >= 0) {
                alignas(8) std::uint8_t bytes[CTie::kSize] = {};
                CTie* made = CTie::Init(bytes, 0, 1440, 768, third - c.tieEnd, 12, 0, true, true, false);
                ASSERT_NE(s.score->GetTrkBar(1, 4)->InsertCopy(made), nullptr);
            }
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            g_entry.autoSpacing = c.spacing;
            s.SelectExtent(0, 1, 5, 5);
            s.doc->OnCommandRange(CDeleteTask::kClear);
            g_entry.autoSpacing = spacing;
            const std::vector<CBarItem*> live = s.Live(1, 5);
            ASSERT_EQ(live.size(), 1u);
            ASSERT_TRUE(live[0]->IsRest());
            EXPECT_EQ(live[0]->TimeField(), 0);
            EXPECT_EQ(live[0]->PositionField(), c.centred ? 477 : third);
            if (c.tieEnd >= 0) {
                int ties = 0;
                for (CBarItem* i : s.Live(1, 4))
                    if (i->TypeCode() == CTie::kType) {
                        ++ties;
                        EXPECT_EQ(CTieType::Of(i)->EndPositionField(), c.tieEndAfter == 1 ? first : third - c.tieEnd);
                    }
                EXPECT_EQ(ties, 1);
            }
        }
}

// Clear of a dynamic that leaves its bar with the records beside it: the chords' recalculation
// takes the beamed flag from each note and rest that says it is beamed, as no beam covers any of
// them, where one rest stands alone as much as beside another record, and lays out a slur
// flagged for it, which then no longer says so; an alone rest that does not say it is beamed is
// left as it was.
TEST(Clear, ABarLeftWithItsRecordsIsRecalculatedForWhatTheyAsk) {
    enum Kind { kRest, kNote, kSlur };
    struct Record {
        Kind kind;
        int voice;
        bool flagged;  // a note or rest says it is beamed; a slur asks to be laid out
    };
    struct Case {
        const char* what;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"a rest alone that says it is beamed", {{kRest, 0, true}}},
        {"a rest alone that does not", {{kRest, 0, false}}},
        {"a whole note alone that says it is beamed", {{kNote, 0, true}}},
        {"a slur alone flagged for layout", {{kSlur, 0, true}}},
        {"a rest of voice 1, then one of voice 0 that says it is beamed", {{kRest, 1, false}, {kRest, 0, true}}},
    };
    const auto flagged = [](CBarItem* item) {
        return item->IsSlur() ? (item->FlagsA() & CBarItem::kRelayoutBit) != 0 : entry::IsBeamed(item);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        ASSERT_TRUE(s.Live(0, 5).empty());
        CTrkBar* tb = s.score->GetTrkBar(0, 5);
        // In the run's order, each new record going in front of those of its time.
        for (auto r = c.records.rbegin(); r != c.records.rend(); ++r) {
            CBarItem* item = nullptr;
            if (r->kind == kSlur) {
                tb->SetCurrent();
                item = tb->NewItem(CSlur::kType, 0);
                ASSERT_NE(item, nullptr);
                item->SetVoice(r->voice);
                if (r->flagged) item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kRelayoutBit));
                continue;
            }
            item = r->kind == kRest ? s.AddRest(0, 5, 0, r->voice, false) : s.AddNote(0, 5, 0, 1, {72}, r->voice);
            ASSERT_NE(item, nullptr);
            if (r->flagged) entry::PutByte(item, entry::kBaseFlags, std::uint8_t(entry::Byte(item, entry::kBaseFlags) | entry::kBeamedBit));
        }
        tb->SetCurrent();
        CBarItem* dynamic = tb->NewItem(CDynamic::kType, 0);
        ASSERT_NE(dynamic, nullptr);
        dynamic->Select();
        s.SelectExtent(0, 0, 5, 5);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        const std::vector<CBarItem*> live = s.Live(0, 5);
        ASSERT_EQ(live.size(), c.records.size());
        for (std::size_t k = 0; k < live.size(); ++k) {
            const Record& r = c.records[k];
            EXPECT_EQ(live[k]->IsRest(), r.kind == kRest) << "record " << k;
            EXPECT_EQ(live[k]->IsSlur(), r.kind == kSlur) << "record " << k;
            EXPECT_EQ(live[k]->VoiceField(), r.voice) << "record " << k;
            EXPECT_FALSE(flagged(live[k])) << "record " << k;
        }
    }
}

namespace {

// The times of the live notes and rests of a voice in track t's bar b, in run order, each with
// its kind ('n' a note, 'r' a rest) and written length in ticks.
struct Timed {
    char kind;
    int time;
    int ticks;
    bool operator==(const Timed&) const = default;
};
std::vector<Timed> VoiceTimes(EditScore& s, int t, int b, int voice) {
    std::vector<Timed> out;
    for (CBarItem* i : s.Live(t, b))
        if (i->IsNoteOrRest() && i->VoiceField() == voice)
            out.push_back({i->IsRest() ? 'r' : 'n', i->TimeField(), int(NoteDuration(*i))});
    return out;
}
std::ostream& operator<<(std::ostream& os, const Timed& t) { return os << t.kind << "@" << t.time << "/" << t.ticks; }

}  // namespace

// The respacing after the walk times again every bar of the tracks the walk did not change there
// (outside the selection, or holding nothing selected in the bar): a bar whose quarters were
// written 400 ticks apart comes out with them a quarter (480 ticks) apart, 0, 480, 960, 1440.
// The cleared second quarter of track 0 is a quarter rest at 480 between the quarters at 0, 960
// and 1440.
TEST(Clear, TheBarsOfTracksTheWalkDidNotChangeAreTimedAgainByTheRespacing) {
    ASSERT_TRUE(g_entry.autoSpacing);
    struct Case {
        const char* what;
        int lastWalkedTrack;
        int staleTrack;
    };
    const Case cases[] = {
        {"a track outside the selection", 0, 2},
        {"a selected track with nothing selected in the bar", 1, 1},
    };
    const std::vector<Timed> quarters = {{'n', 0, 480}, {'n', 480, 480}, {'n', 960, 480}, {'n', 1440, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        for (int time = 0; time < 1920; time += 480) s.AddNote(0, 5, time, 3, {72}, 0, time == 480);
        // Spaced, so that each quarter stands in the column of its time (the re-timing takes a
        // voice's records by column); the stale quarters come after the spacing.
        s.score->GetBar(5)->Respace();
        for (int time = 0; time < 1600; time += 400) s.AddNote(c.staleTrack, 5, time, 3, {60});
        s.SelectExtent(0, c.lastWalkedTrack, 5, 5);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        EXPECT_EQ(VoiceTimes(s, 0, 5, 0), (std::vector<Timed>{{'n', 0, 480}, {'r', 480, 480}, {'n', 960, 480}, {'n', 1440, 480}}));
        EXPECT_EQ(VoiceTimes(s, c.staleTrack, 5, 0), quarters);
    }
}

// Without automatic spacing nothing times the bar after the walk: the walk's own end step does,
// whether the gap fill timed it (a quarter cleared, a quarter rest made at 480) or found no gap
// to fill (a grace note cleared: it takes no time). Either way voice 1's second half note,
// written at 900, comes out at 960, a half note (960 ticks) after the first.
TEST(Clear, AClearedBarIsTimedAgainWhetherOrNotItsGapsWereFilled) {
    struct Case {
        const char* what;
        bool grace;  // a grace note before the third quarter is cleared, not the second quarter
        std::vector<Timed> voice0;
    };
    const Case cases[] = {
        {"a quarter cleared", false, {{'n', 0, 480}, {'r', 480, 480}, {'n', 960, 480}, {'n', 1440, 480}}},
        {"a grace note cleared", true, {{'n', 0, 480}, {'n', 480, 480}, {'n', 960, 480}, {'n', 1440, 480}}},
    };
    const bool spacing = g_entry.autoSpacing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        g_entry.autoSpacing = false;
        for (int time = 0; time < 1920; time += 480) s.AddNote(0, 5, time, 3, {72}, 0, !c.grace && time == 480);
        if (c.grace) static_cast<CRawHead*>(s.AddNote(0, 5, 960, 4, {74}, 0, true))->SetFlagBit(CRawHead::kGraceBit, true);
        s.score->GetBar(5)->Respace();
        for (int time : {0, 900}) s.AddNote(0, 5, time, 2, {55}, 1);
        s.SelectExtent(0, 0, 5, 5);
        s.doc->OnCommandRange(CDeleteTask::kClear);
        g_entry.autoSpacing = spacing;
        EXPECT_EQ(VoiceTimes(s, 0, 5, 0), c.voice0);
        EXPECT_EQ(VoiceTimes(s, 0, 5, 1), (std::vector<Timed>{{'n', 0, 960}, {'n', 960, 960}}));
    }
}

namespace {

// Where a bar stands and how wide: its left, width, content width and leading width.
struct BarPlace {
    int left, width, content, leading;
    bool operator==(const BarPlace&) const = default;
};
std::ostream& operator<<(std::ostream& os, const BarPlace& p) {
    return os << "left " << p.left << " width " << p.width << " content " << p.content << " leading " << p.leading;
}
std::vector<BarPlace> BarPlaces(CScore& score) {
    std::vector<BarPlace> out;
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CBar* bar = score.GetBar(b);
        out.push_back({bar->GetLeft(), bar->GetWidth(), bar->GetContentWidth(), bar->GetLeadingWidth()});
    }
    return out;
}

}  // namespace

// Clear of the eighths of track 0's bars 1 to 10, over three systems of four bars (0-3, 4-7,
// 8-11), while bars 0 and 11 keep theirs (every bar held eight eighths, spaced and justified).
// Each cleared bar is a whole rest like the other tracks' bars, whose spacing is narrower than
// eight eighths: in a system the bars that hold alike stand equally wide but for the system's
// last, which takes what the rounding leaves, and a bar that kept its eighths stands wider than
// a cleared bar beside it. Each system was justified after the last of its bars was respaced:
// justifying every system again moves no bar.
TEST(Clear, EverySystemOfTheClearedBarsIsJustifiedForTheirNewSpacing) {
    ASSERT_TRUE(g_entry.autoSpacing);
    EditScore s;
    for (int b = 0; b <= 11; ++b)
        for (int time = 0; time < 1920; time += 240) s.AddNote(0, b, time, 4, {72}, 0, b >= 1 && b <= 10);
    for (int b = 0; b < s.score->GetBarCount(); ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
    for (int l = 0; l < s.score->GetLineCount(); ++l) s.score->GetLine(l)->Rejustify(false);
    for (int l = 0; l < 3; ++l) {
        ASSERT_EQ(s.score->GetLine(l)->GetFirstBarIndex(), 4 * l);
        ASSERT_EQ(s.score->GetLine(l)->GetLastBar(), 4 * l + 3);
    }
    const auto width = [&](int b) { return int(s.score->GetBar(b)->GetWidth()); };
    ASSERT_LE(std::abs(width(11) - width(8)), 1) << "before the Clear the bars of a system stand alike, within the rounding";
    s.SelectExtent(0, 0, 1, 10);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    for (int b = 1; b <= 10; ++b) {
        ASSERT_EQ(s.Live(0, b).size(), 1u) << "bar " << b;
        EXPECT_TRUE(s.Live(0, b).front()->IsRest()) << "bar " << b;
    }
    // The cleared bars that are not their system's last, by system.
    const std::vector<std::vector<int>> alike = {{1, 2}, {4, 5, 6}, {8, 9, 10}};
    for (const auto& bars : alike)
        for (int b : bars) EXPECT_EQ(width(b), width(bars.front())) << "bar " << b;
    EXPECT_GT(width(0), width(1));
    EXPECT_GT(width(11), width(10));
    const std::vector<BarPlace> places = BarPlaces(*s.score);
    for (int l = 0; l < s.score->GetLineCount(); ++l) s.score->GetLine(l)->Rejustify(false);
    EXPECT_EQ(BarPlaces(*s.score), places);
}

namespace {

// The bytes of the live records of every run of the score but its dynamics, run by run.
std::vector<std::vector<std::uint8_t>> LiveRecords(EditScore& s) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int t = 0; t < s.score->GetTrackCount(); ++t)
        for (int b = 0; b < s.score->GetBarCount(); ++b) {
            std::vector<std::uint8_t> run;
            for (CBarItem* i : s.Live(t, b)) {
                if (i->TypeCode() == CDynamic::kType) continue;
                const auto* p = reinterpret_cast<const std::uint8_t*>(i);
                run.insert(run.end(), p, p + i->RecordSizeField());
            }
            out.push_back(std::move(run));
        }
    return out;
}

}  // namespace

// A bar of a track that holds one rest alone (what a Clear leaves of a voice it empties) is
// measured and placed by the bar's respacing as the walks over every voice and record measure
// and place a run: the same bar whose run holds besides a removed quarter (which the walks pass
// over, but which makes the placing walk the whole run) or a dynamic of the rest's voice at 1000
// (which neither the measure nor the placing moves, but which makes both walk the whole run)
// comes out with the same beat chart and natural space, the same live records in every run (the
// dynamic aside) and the same tie into the bar. Track 0's bar 5 holds
// the rest at time 0 (where the re-timing puts a voice's one rest), placed first at 600; the
// other tracks' bars hold their whole rests, track 1's four quarters where asked. By hand: a
// whole rest alone stands centred (477), a half rest at the bar's first column, which stands at
// 0 (nothing asks room in front of it: no accidental, no clef); a tie of the rest's voice from
// bar 4 that ends at the rest's old place (600) is carried to the rest's column, at 0, whether
// the rest then stands centred or not, while one ending elsewhere (590) stays.
TEST(Respace, ABarOfATrackHoldingOneRestIsSpacedAsTheWalksOverItsRecordsSpaceIt) {
    ASSERT_TRUE(g_entry.autoSpacing);
    struct Case {
        const char* what;
        int value;            // the rest's value code (1 whole, 2 half)
        int voice;
        bool quarters;        // track 1's bar 5 holds four quarters
        int tieEnd;           // a tie of the rest's voice from bar 4 ends here (0: none)
        int position;         // where the rest stands after the respacing
        int tieEndAfter;      // where the tie then ends
    };
    const Case cases[] = {
        {"a whole rest alone", 1, 0, false, 0, 477, 0},
        {"a whole rest beside a track of quarters", 1, 0, true, 0, 477, 0},
        {"a half rest beside a track of quarters", 2, 0, true, 0, 0, 0},
        {"a whole rest of voice 2 beside a track of quarters", 1, 2, true, 0, 477, 0},
        {"a whole rest that a tie from the bar before ends at", 1, 0, false, 600, 477, 0},
        {"a half rest that a tie from the bar before ends at", 2, 0, true, 600, 0, 0},
        {"a whole rest beside a tie from the bar before ending elsewhere", 1, 0, false, 590, 477, 590},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::uint8_t>> live[3];
        std::vector<std::uint8_t> charts[3];
        int natural[3] = {};
        for (const int beside : {0, 1, 2}) {  // nothing, a removed quarter, a dynamic
            EditScore s;
            CTrkBar* tb = s.score->GetTrkBar(0, 5);
            tb->SetCurrent();
            for (CBarItem* i : s.Live(0, 5)) i->MarkRemoved();
            tb->Compact();
            CBarItem* rest = s.AddRest(0, 5, 0, c.voice, false);
            ASSERT_NE(rest, nullptr);
            entry::PutByte(rest, entry::kValue, std::uint8_t((entry::Byte(rest, entry::kValue) & 0x0F) | (c.value << 4)));
            rest->SetPositionField(600);
            if (beside == 1) s.AddNote(0, 5, 0, 3, {72}, c.voice)->MarkRemoved();
            if (beside == 2) {
                tb->SetCurrent();
                CBarItem* dynamic = tb->NewItem(CDynamic::kType, 0);
                ASSERT_NE(dynamic, nullptr);
                dynamic->SetVoice(c.voice);
                dynamic->SetPositionField(1000);
            }
            if (c.quarters)
                for (int time = 0; time < 1920; time += 480) s.AddNote(1, 5, time, 3, {72});
            if (c.tieEnd) {
                alignas(8) std::uint8_t bytes[CTie::kSize] = {};
                CTie* made = CTie::Init(bytes, 0, 1440, 768, c.tieEnd, 12, c.voice, true, true, false);
                ASSERT_NE(s.score->GetTrkBar(0, 4)->InsertCopy(made), nullptr);
            }
            CBar* bar = s.score->GetBar(5);
            ASSERT_TRUE(bar->Respace());
            int rests = 0;
            for (CBarItem* i : s.Live(0, 5))
                if (i->IsRest()) {
                    ++rests;
                    EXPECT_EQ(i->PositionField(), c.position);
                } else {
                    EXPECT_EQ(i->PositionField(), 1000) << "the dynamic stays";
                }
            EXPECT_EQ(rests, 1);
            EXPECT_EQ(beatchart::Field(bar->GetBeatChart(), 0, beatchart::kPosition), 0);
            if (c.tieEnd) {
                int ties = 0;
                for (CBarItem* i : s.Live(0, 4))
                    if (i->TypeCode() == CTie::kType) {
                        ++ties;
                        EXPECT_EQ(CTieType::Of(i)->EndPositionField(), c.tieEndAfter);
                    }
                EXPECT_EQ(ties, 1);
            }
            live[beside] = LiveRecords(s);
            charts[beside] = ChartBytes(bar);
            natural[beside] = bar->GetNaturalSpace();
        }
        for (const int beside : {1, 2}) {
            SCOPED_TRACE(beside == 1 ? "a removed quarter beside" : "a dynamic beside");
            EXPECT_TRUE(live[0] == live[beside]);
            EXPECT_EQ(charts[0], charts[beside]);
            EXPECT_EQ(natural[0], natural[beside]);
        }
    }
}

// Clear of the second of two tied quarters (G4 at 0 and 480 in track 0's bar 3): the tie goes
// with the note and the first quarter, which stays, no longer starts a tie.
TEST(Clear, ATieIntoAClearedQuarterGoesWithIt) {
    EditScore s;
    int clef = 0, key = 0;
    s.score->GetTrkBar(0, 3)->GetClefAndKeyAt(0, &clef, &key);
    for (const int time : {0, 480}) {
        CRawNote* note = s.AddNote(0, 3, time, 3, {67}, 0, true);
        note->Head(0)->SetPosition(CTheory::PitchToStaffPos(67, clef, key));
        note->Head(0)->SetAccidental(0);
    }
    s.score->GetTrkBar(0, 3)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 3, 3);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(35300);
    const auto ties = [&] {
        const auto live = s.Live(0, 3);
        return std::count_if(live.begin(), live.end(), [](CBarItem* i) { return i->IsTie(); });
    };
    ASSERT_EQ(ties(), 1);
    s.doc->GetSelection()->ClearAll();
    for (CBarItem* i : s.Live(0, 3))
        if (i->IsNote() && i->TimeField() == 480) static_cast<CRawNote*>(i)->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 3, 3);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    EXPECT_EQ(ties(), 0);
    std::vector<CBarItem*> notes;
    for (CBarItem* i : s.Live(0, 3))
        if (i->IsNote()) notes.push_back(i);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->TimeField(), 0);
    EXPECT_FALSE(static_cast<CRawNote*>(notes[0])->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart);
}

// A quarter chosen without its one head loses no head to Clear: it stays in the bar, now with
// its head selected, as a chord that kept some of its heads does, and no rest is added.
TEST(Clear, AQuarterChosenWithoutItsHeadStays) {
    EditScore s;
    s.AddNote(0, 5, 0, 3, {67})->Select();
    s.SelectExtent(0, 0, 5, 5);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    const auto live = s.Live(0, 5);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_TRUE(live[0]->IsNote());
    EXPECT_TRUE(live[0]->IsSelectedBit());
    EXPECT_TRUE(static_cast<CRawNote*>(live[0])->Head(0)->IsSelected());
}

// Clear of an accented quarter, whose page the walk does not list whole (a note with a mark is
// measured), with a forte of its voice at its column set far below the staff, past what the
// bar's respacing redraws: the dynamic stays, and the redraw covers it as it stood, for it hangs
// on the note that went.
TEST(Clear, ADynamicUnderAClearedMarkedQuarterIsRedrawn) {
    EditScore s;
    s.AddMark(s.AddNote(0, 5, 0, 3, {72}, 0, true), 16);
    s.score->GetBar(5)->Respace();
    CBarItem* dynamic = DynamicUnder(s, 0);
    ASSERT_NE(dynamic, nullptr);
    CDynamic::Of(dynamic)->SetMark(4);
    CDynamic::Of(dynamic)->SetVerticalOffset(8000);
    CTrkBar* tb = s.score->GetTrkBar(0, 5);
    tb->SetCurrent();
    RECT under{}, bar{};
    dynamic->GetBounds(&under);
    tb->GetBounds(&bar);
    ASSERT_LT(under.left, under.right);
    ASSERT_GT(under.top, bar.bottom + 12 * tb->GetStaff()->Space()) << "the forte stands well below the bar's rectangle";
    const int page = tb->GetPageIndex();
    s.SelectExtent(0, 0, 5, 5);
    auto* task = new CDeleteTask;
    task->Attach(s.doc.get(), CDeleteTask::kClear, CDeleteTask::kClear);
    s.doc->DoTask(task);
    int dynamics = 0;
    for (CBarItem* i : s.Live(0, 5)) dynamics += i->TypeCode() == CDynamic::kType;
    EXPECT_EQ(dynamics, 1);
    bool covered = false;
    for (const PageDirtyRect& d : task->DirtyRects())
        covered = covered || (d.page == page && d.rect.left <= under.left && d.rect.top <= under.top &&
                              d.rect.right >= under.right && d.rect.bottom >= under.bottom);
    EXPECT_TRUE(covered);
}

// Clear and Cut of bars of four quarters on three tracks, each bar spaced: a run whose every live
// record is a selected note that goes alone, of a voice the walk takes, goes in one pass once the
// walk has listed its page whole (from the second track bar on), and comes to what the walk over
// its notes leaves, which takes every track bar where the document's redraw does not go into the
// operation (no page is listed whole). What stays, by hand: voice 0's quarters are C5 (72) at 0,
// 480, 960 and 1440, voice 1's (where there are some) C4 (60) at the same times; a voice that
// loses every note is one whole rest (1,920 ticks) at 0, and voice 0 keeping its second quarter
// has a quarter rest in front of it and a half rest behind (1,440 ticks of rest), as where the
// second quarter is chosen without its one head, which then loses no head and stays. A dynamic
// under the third quarter stays; one removed before stays removed.
TEST(Clear, AWholeRunOfLoneNotesGoesInOnePassAsTheWalkOverItsNotesTakesIt) {
    struct Case {
        const char* what;
        bool voiceOne;       // voice 1 quarters beside voice 0's
        int voice;           // the insertion point's voice
        bool allVoices;      // the walk takes every voice from it on
        bool keepSecond;     // voice 0's second quarter of every bar not selected
        bool secondAlone;    // voice 0's second quarter of every bar chosen without its head
        bool staccato;       // voice 0's first quarter of every bar with a staccato
        int dynamic;         // a dynamic of voice 0 under the third quarter: 1 live, 2 removed
        int notesLeft[2];    // quarters of voice 0 and 1 a bar keeps
        int restTicks[2];    // ticks of rest of voice 0 and 1 a bar holds
    };
    const Case cases[] = {
        {"every quarter of voice 0", false, 0, false, false, false, false, 0, {0, 0}, {1920, 0}},
        {"voice 0 walked alone beside voice 1", true, 0, false, false, false, false, 0, {0, 4}, {1920, 0}},
        {"voice 1 walked alone beside voice 0", true, 1, false, false, false, false, 0, {4, 0}, {0, 1920}},
        {"every voice from voice 1", true, 1, true, false, false, false, 0, {4, 0}, {0, 1920}},
        {"every voice from voice 0", true, 0, true, false, false, false, 0, {0, 0}, {1920, 1920}},
        {"the second quarter of voice 0 not selected", false, 0, false, true, false, false, 0, {1, 0}, {1440, 0}},
        {"the second quarter of voice 0 without its head", false, 0, false, false, true, false, 0, {1, 0}, {1440, 0}},
        {"the first quarter of voice 0 with a staccato", false, 0, false, false, false, true, 0, {0, 0}, {1920, 0}},
        {"a dynamic under the third quarter", false, 0, false, false, false, false, 1, {0, 0}, {1920, 0}},
        {"a dynamic removed under the third quarter", false, 0, false, false, false, false, 2, {0, 0}, {1920, 0}},
    };
    for (const Case& c : cases)
        for (const int command : {int(CDeleteTask::kClear), int(CDeleteTask::kCut)}) {
            std::vector<std::vector<std::uint8_t>> runs[2];
            for (const int intoTask : {1, 0}) {
                SCOPED_TRACE(std::string(c.what) + (command == CDeleteTask::kCut ? ", cut" : ", cleared") +
                             (intoTask ? "" : ", every note walked"));
                EditScore s;
                for (int t = 0; t < 3; ++t)
                    for (int b = 1; b <= 4; ++b) {
                        for (int time = 0; time < 1920; time += 480) {
                            const bool second = time == 480 && (c.keepSecond || c.secondAlone);
                            CRawHead* note = s.AddNote(t, b, time, 3, {72}, 0, !second);
                            if (second && c.secondAlone) note->Select();
                            if (c.staccato && time == 0) note = s.AddMark(note, 1);
                            if (c.voiceOne) s.AddNote(t, b, time, 3, {60}, 1, true);
                        }
                    }
                for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
                if (c.dynamic)
                    for (int t = 0; t < 3; ++t)
                        for (int b = 1; b <= 4; ++b) {
                            const int column = s.Live(t, b)[2]->PositionField();
                            CTrkBar* tb = s.score->GetTrkBar(t, b);
                            tb->SetCurrent();
                            CBarItem* dynamic = tb->NewItem(CDynamic::kType, 960);
                            ASSERT_NE(dynamic, nullptr);
                            dynamic->SetPositionField(std::int16_t(column));
                            if (c.dynamic == 2) dynamic->MarkRemoved();
                        }
                s.doc->location.voice = std::uint16_t(c.voice);
                s.doc->location.allVoices = c.allVoices ? 1 : 0;
                s.doc->redrawIntoTask = std::uint8_t(intoTask);
                const auto before = s.AllRuns();
                s.SelectExtent(0, 2, 1, 4);
                s.doc->OnCommandRange(command);
                for (int t = 0; t < 3; ++t)
                    for (int b = 1; b <= 4; ++b) {
                        int notes[2] = {}, rests[2] = {}, dynamics = 0;
                        for (CBarItem* i : s.Live(t, b)) {
                            const int v = i->VoiceField();
                            ASSERT_LT(v, 2);
                            if (i->TypeCode() == CDynamic::kType) {
                                ++dynamics;
                            } else if (i->IsRest()) {
                                rests[v] += int(NoteDuration(*i));
                            } else {
                                ASSERT_TRUE(i->IsNote());
                                ++notes[v];
                                EXPECT_EQ(static_cast<CRawNote*>(i)->Head(0)->Pitch(), v == 0 ? 72 : 60);
                                if (c.notesLeft[v] == 1) {
                                    EXPECT_EQ(i->TimeField(), 480);
                                }
                            }
                        }
                        EXPECT_EQ(dynamics, c.dynamic == 1 ? 1 : 0) << "track " << t << ", bar " << b;
                        for (int v = 0; v < 2; ++v) {
                            EXPECT_EQ(notes[v], c.notesLeft[v]) << "track " << t << ", bar " << b << ", voice " << v;
                            EXPECT_EQ(rests[v], c.restTicks[v]) << "track " << t << ", bar " << b << ", voice " << v;
                        }
                    }
                runs[intoTask] = s.AllRuns();
                s.doc->Undo();
                EXPECT_TRUE(s.AllRuns() == before);
            }
            EXPECT_TRUE(runs[1] == runs[0]) << c.what;
        }
}

// A run of lone quarters taken in one pass gives its emptied voice its rests as walking each
// note does, also where the fill makes them otherwise than as one whole rest, or where the end
// step first takes one of the bar's own items. Tracks 0 to 2, bars 1 to 4 hold four selected
// quarters C5 (72) of voice 0; tracks 0 and 1 of bars 2 to 4 are cleared or cut. Bar 3 may be a
// pick-up of one quarter (each track's one quarter at 0, the short-bar mark set): its voice then
// keeps a quarter's rest (480 ticks), where a full bar keeps a whole rest's 1,920. Bar 3 may hold
// a tempo mark selected with the notes: it goes with them.
TEST(Clear, ARunTakenInOnePassIsRestedAsTheWalkOverItsNotesRestsIt) {
    struct Case {
        const char* what;
        bool pickup;     // bar 3 a pick-up of one quarter
        bool tempo;      // bar 3 holds a selected tempo mark
        int restTicks3;  // ticks of rest of voice 0 in bar 3 of tracks 0 and 1
    };
    const Case cases[] = {
        {"four quarters a bar", false, false, 1920},
        {"bar 3 a pick-up of one quarter", true, false, 480},
        {"bar 3 holding a selected tempo mark", false, true, 1920},
    };
    for (const Case& c : cases)
        for (const int command : {int(CDeleteTask::kClear), int(CDeleteTask::kCut)}) {
            std::vector<std::vector<std::uint8_t>> runs[2];
            for (const int intoTask : {1, 0}) {
                SCOPED_TRACE(std::string(c.what) + (command == CDeleteTask::kCut ? ", cut" : ", cleared") +
                             (intoTask ? "" : ", every note walked"));
                EditScore s;
                for (int t = 0; t < 3; ++t)
                    for (int b = 1; b <= 4; ++b)
                        for (int time = 0; time < (c.pickup && b == 3 ? 480 : 1920); time += 480) s.AddNote(t, b, time, 3, {72}, 0, true);
                CBar* three = s.score->GetBar(3);
                if (c.pickup) three->SetBarFlag(CBar::kShortBarBit, true);
                if (c.tempo) {
                    std::uint8_t bytes[CTempo::kSize] = {};
                    CBarItem* tempo = three->InsertItemSorted(MakeTempoItem(bytes, 6000));
                    ASSERT_NE(tempo, nullptr);
                    tempo->Select();
                }
                for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
                ASSERT_EQ(three->GetShortfall(), c.pickup ? 1440 : 0);
                s.doc->redrawIntoTask = std::uint8_t(intoTask);
                const auto before = s.AllRuns();
                s.SelectExtent(0, 2, 1, 4);
                s.doc->OnCommandRange(command);
                for (int t = 0; t < 2; ++t)
                    for (int b = 2; b <= 4; ++b) {
                        int notes = 0, rests = 0;
                        for (CBarItem* i : s.Live(t, b)) {
                            ASSERT_EQ(i->VoiceField(), 0);
                            if (i->IsRest()) rests += int(NoteDuration(*i));
                            else ++notes;
                        }
                        EXPECT_EQ(notes, 0) << "track " << t << ", bar " << b;
                        EXPECT_EQ(rests, b == 3 ? c.restTicks3 : 1920) << "track " << t << ", bar " << b;
                    }
                bool tempoLeft = false;
                CItemArray* own = three->GetItemArray();
                for (int i = 0; own && i < own->GetCount(); ++i) {
                    auto* item = static_cast<CBarItem*>(own->GetAt(i));
                    tempoLeft = tempoLeft || (item->IsTempo() && !item->IsRemoved());
                }
                EXPECT_FALSE(tempoLeft);
                runs[intoTask] = s.AllRuns();
                s.doc->Undo();
                EXPECT_TRUE(s.AllRuns() == before);
            }
            EXPECT_TRUE(runs[1] == runs[0]) << c.what;
        }
}
