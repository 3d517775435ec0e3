// The commands that shape the score: bars and pages in and out, time signatures over a run of
// bars, bar-line kinds and joins, multi-bar rests and their dialog. Each edit is undone to the
// bytes the score had.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "EditFixture.h"
#include "dialogs/BarNumDlg.h"
#include "edit/BarTasks.h"
#include "edit/BarlineTasks.h"
#include "edit/Commands.h"
#include "edit/MeterTask.h"
#include "edit/MultiBarDlg.h"
#include "edit/MultiBarTask.h"
#include "edit/HeadTask.h"
#include "edit/JustifyTask.h"
#include "dialogs/OttavaDlg.h"
#include "edit/OttavaTask.h"
#include "edit/PlaybackTask.h"
#include "edit/PropertyTasks.h"
#include "edit/TrackTask.h"
#include "model/Preferences.h"
#include "edit/Transcriber.h"
#include "framework/Dialog.h"
#include "framework/Arith.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/KeySig.h"
#include "model/BarNumber.h"
#include "model/ChordRecords.h"
#include "model/Clef.h"
#include "model/EngraverSettings.h"
#include "model/Meter.h"
#include "model/ModelGlobals.h"
#include "model/Ottava.h"
#include "model/Page.h"
#include "model/ViewInterface.h"
#include "model/PlaybackMarks.h"
#include "model/Symbol.h"
#include "model/Tempo.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/TrkBarWalk.h"
#include "model/Text.h"
#include "platform/Handles.h"
#include "platform/Theory.h"
#include "platform/PortLayer.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

constexpr int kSlur = 27;
constexpr int kBarEnd = 1023;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

// The bar task with its place and count given, as the dialog would give them.
struct GivenBarTask : CAddBarTask {
    GivenBarTask(bool ins, int pos, int n) : ins(ins), pos(pos), n(n) {}
    bool Prepare() override {
        insert = ins ? 1 : 0;
        position = std::int16_t(pos);
        count = std::int16_t(n);
        return true;
    }
    bool ins;
    int pos, n;
};

void RunTask(EditScore& s, CCruise* task, int id) {
    task->Attach(s.doc.get(), id, id);
    s.doc->DoTask(task);
}

void ExpectUndoneToBytes(EditScore& s, const std::vector<std::uint8_t>& before, const char* what) {
    s.doc->Undo();
    const auto after = Bytes(s);
    std::size_t at = 0;
    while (at < after.size() && at < before.size() && after[at] == before[at]) ++at;
    EXPECT_TRUE(after == before) << what << ": undo gives the score's bytes back; byte " << at << " of "
                                 << before.size() << " (now " << after.size() << ")";
}

TEST(BarTask, DeletionStopsAtTheEndAndKeepsTheScoresLastBar) {
    struct Case {
        const char* what;
        int position, count, barsLeft;
    };
    EditScore probe;
    const int bars = probe.score->GetBarCount();
    const Case cases[] = {
        {"3 bars where 2 remain", bars - 2, 3, bars - 2},
        {"more bars than the score holds", 0, bars + 5, 1},
    };
    for (const Case& c : cases) {
        EditScore s;
        const auto before = Bytes(s);
        RunTask(s, new GivenBarTask(false, c.position, c.count), CAddBarTask::kDeleteMenu);
        EXPECT_EQ(s.score->GetBarCount(), c.barsLeft) << c.what;
        ExpectUndoneToBytes(s, before, c.what);
    }
    // The only bar stays.
    EditScore s;
    RunTask(s, new GivenBarTask(false, 0, 100), CAddBarTask::kDeleteMenu);
    ASSERT_EQ(s.score->GetBarCount(), 1);
    s.doc->SetCurrentBar(0, false);
    s.doc->OnCommandRange(CAddBarTask::kDeleteHere);
    EXPECT_EQ(s.score->GetBarCount(), 1);
}

TEST(BarTask, TheKeyAfterDeletedBarsIsKept) {
    EditScore s;
    CTrkBar* tb = s.score->GetTrkBar(0, 3);
    tb->SetCurrent();
    CBarItem* key = tb->NewItem(CKeySig::kTypeCode, 0);
    rec::Put<std::uint8_t>(key, CKeySig::kKey, 2);
    s.score->RecalcBars(false);
    const auto before = Bytes(s);
    RunTask(s, new GivenBarTask(false, 3, 2), CAddBarTask::kDeleteMenu);
    int keys = 0;
    for (CBarItem* i : s.Live(0, 3))
        if (i->TypeCode() == CKeySig::kTypeCode) {
            ++keys;
            EXPECT_EQ(rec::Get<std::uint8_t>(i, CKeySig::kKey), 2);
            EXPECT_EQ(i->TimeField(), 0);
        }
    EXPECT_EQ(keys, 1) << "the bar after the deleted ones starts in the deleted key";
    for (CBarItem* i : s.Live(1, 3)) EXPECT_NE(i->TypeCode(), CKeySig::kTypeCode) << "the other tracks had none";
    ExpectUndoneToBytes(s, before, "key kept");
}

// Bar insertions keep the runs the walk after them may write (here track 1's, each with a key
// signature other than the one before) aside in the document's one block: each gives it back
// when it is done, the next takes the same block, and undo gives the score's bytes back.
TEST(BarTask, InsertionsOneAfterAnotherShareTheDocumentsBlockOfKeptRuns) {
    EditScore s;
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < s.score->GetTrackCount(); ++t) s.AddRest(t, b, 0, 0, false);
    for (int b = 0; b < s.score->GetBarCount(); ++b) {
        CTrkBar* tb = s.score->GetTrkBar(1, b);
        tb->SetCurrent();
        rec::Put<std::uint8_t>(tb->NewItem(CKeySig::kTypeCode, 0), CKeySig::kKey, std::uint8_t(2 + b % 2));
    }
    s.score->RecalcBars(false);
    const auto original = Bytes(s);
    RunTask(s, new GivenBarTask(true, 2, 2), CAddBarTask::kInsertMenu);
    ASSERT_EQ(s.score->GetBarCount(), 26);
    const auto inserted = Bytes(s);
    ASSERT_GT(s.doc->spareRuns.capacity(), 0u) << "the block is the document's again once the insertion is done";
    EXPECT_TRUE(s.doc->spareRuns.empty());
    const std::uint8_t* block = s.doc->spareRuns.data();
    ExpectUndoneToBytes(s, original, "the first insertion");
    // The same insertion again keeps as many bytes aside: into the same block.
    RunTask(s, new GivenBarTask(true, 2, 2), CAddBarTask::kInsertMenu);
    EXPECT_TRUE(Bytes(s) == inserted) << "the insertion made again";
    EXPECT_EQ(s.doc->spareRuns.data(), block) << "the same block, not one mapped anew";
    // A deletion after it takes the block in turn.
    RunTask(s, new GivenBarTask(false, 10, 3), CAddBarTask::kDeleteMenu);
    ASSERT_EQ(s.score->GetBarCount(), 23);
    EXPECT_GT(s.doc->spareRuns.capacity(), 0u);
    ExpectUndoneToBytes(s, inserted, "the deletion");
    ExpectUndoneToBytes(s, original, "the insertion made again");
}

// The pitch of the first live note of track t's bar b (0: the bar holds none).
int FirstPitch(EditScore& s, int t, int b) {
    for (CBarItem* i : s.Live(t, b))
        if (i->IsNote()) return static_cast<CRawNote*>(static_cast<CRawHead*>(i))->Head(0)->Byte(NoteHead::kPitch);
    return 0;
}

// The key signatures of track t's bar b, each as its key.
std::vector<int> Keys(EditScore& s, int t, int b) {
    std::vector<int> keys;
    for (CBarItem* i : s.Live(t, b))
        if (i->TypeCode() == CKeySig::kTypeCode) keys.push_back(rec::Get<std::uint8_t>(i, CKeySig::kKey));
    return keys;
}

// Track 0's bar b holds one quarter note of pitch 48 + b; track 1 holds key signatures at the
// start of the bars given (the walk after a bar edit writes into their records).
void NumberTheBars(EditScore& s, std::initializer_list<std::pair<int, int>> keysAt) {
    for (int b = 0; b < s.score->GetBarCount(); ++b) s.AddNote(0, b, 0, 3, {48 + b});
    for (const auto& [bar, key] : keysAt) {
        CTrkBar* tb = s.score->GetTrkBar(1, bar);
        tb->SetCurrent();
        CBarItem* item = tb->NewItem(CKeySig::kTypeCode, 0);
        rec::Put<std::uint8_t>(item, CKeySig::kKey, std::uint8_t(key));
    }
    s.score->RecalcBars(false);
}

// A bar insertion's or deletion's undo entry keeps, of each track, the records of the bars about
// its place alone (the bars after it only move; every track's whole array was most of the
// entry): the record of the bar at the place of an insertion, those of the bars a deletion takes.
// Track 1 holds a key signature at bar 16, whose record the walk after the edit writes, so its
// records reach from the place to that bar. Undo and redo give the score's bytes back, twice over.
TEST(BarTask, ABarEditsEntryKeepsTheRecordsAboutItsPlaceAlone) {
    struct Case {
        const char* what;
        bool insert;
        int position, count;
        int records, keyTrackRecords;  // of tracks 0 and 2, and of track 1 (-1: not looked at)
    } const cases[] = {
        {"a bar in at bar 12", true, 12, 1, 1, 5},       // bars 12-16 of track 1
        {"three bars in at bar 3", true, 3, 3, 1, 14},   // bars 3-16
        {"a bar in after the last", true, 24, 1, 1, -1}, // bar 23 of tracks 0 and 2
        {"two bars out at bar 12", false, 12, 2, 2, 5},   // bars 12-13; 12-16 of track 1
        {"three bars out at bar 3", false, 3, 3, 3, 14},  // bars 3-5; 3-16 of track 1
        {"the last two bars out", false, 22, 2, 2, -1},   // bars 22-23 of tracks 0 and 2
    };
    for (const Case& c : cases) {
        EditScore s;
        NumberTheBars(s, {{16, 2}});
        ASSERT_EQ(s.score->GetBarCount(), 24);
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        const auto before = Bytes(s);
        auto* task = new GivenBarTask(c.insert, c.position, c.count);
        RunTask(s, task, c.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        ASSERT_EQ(s.score->GetBarCount(), 24 + (c.insert ? c.count : -c.count)) << c.what;
        ASSERT_EQ(s.doc->GetLastDoneTask(), task) << c.what;
        EXPECT_TRUE(task->HasTrackBarWindows()) << c.what;
        for (const int t : {0, 2}) {
            ASSERT_TRUE(task->HasSavedTrackBars(t)) << c.what << ", track " << t;
            EXPECT_EQ(task->SavedTrackBars(t)->GetCount(), c.records) << c.what << ", track " << t;
        }
        if (c.keyTrackRecords >= 0) EXPECT_EQ(task->SavedTrackBars(1)->GetCount(), c.keyTrackRecords) << c.what;
        // The bars' own items: copies of those of the deleted bars alone (the passes rewrote
        // none of the others).
        int barsWithItems = 0;
        for (int b = 0; b < task->SavedBars()->GetCount(); ++b)
            barsWithItems += static_cast<CBar*>(task->SavedBars()->Element(b))->GetItemArray() ? 1 : 0;
        EXPECT_EQ(barsWithItems, c.insert ? 0 : c.count) << c.what;
        const auto after = Bytes(s);
        for (int round = 0; round < 2; ++round) {
            ExpectUndoneToBytes(s, before, c.what);
            EXPECT_EQ(FirstPitch(s, 0, 12), 60) << c.what << ": bar 12 holds its own note again";
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == after) << c.what << ": redo, round " << round;
        }
    }
}

// While the insertion of a bar at bar 3 runs, after the bars moved, a pass saves two bars of the
// tracks through the document by their new places and changes them (here at the insertion's
// notice of the new bar count): track 0's bar 11, which was bar 10, and track 1's bar 11, whose
// key signature the walk after the move has rewritten (its previous key was stale). The saved
// copies are those of bar 10 as the insertion found it, and undo gives every bar its own items:
// bar 10 its note of pitch 58 and its key, bar 11 its note of pitch 59 and nothing else.
TEST(BarTask, ARunSavedThroughTheDocumentAfterTheBarsMovedIsThatOfTheBarItWas) {
    EditScore s;
    NumberTheBars(s, {{10, 2}});
    CBarItem* key = s.Live(1, 10).front();
    ASSERT_EQ(key->TypeCode(), CKeySig::kTypeCode);
    ASSERT_EQ(rec::Get<std::uint8_t>(key, CKeySig::kPreviousKey), 0) << "C major before it";
    // The score as the recalculation leaves it, which the undo's own recalculation gives back.
    const auto before = Bytes(s);
    rec::Put<std::uint8_t>(key, CKeySig::kPreviousKey, 5);
    int saves = 0;
    AppOps().commandObserver = [&](int id) {
        if (id != CScoreTask::kHintBarCountChanged || saves++ > 0) return;
        ASSERT_EQ(FirstPitch(s, 0, 11), 58) << "the bars moved";
        ASSERT_EQ(rec::Get<std::uint8_t>(s.Live(1, 11).front(), CKeySig::kPreviousKey), 0) << "the walk wrote the key";
        for (const int t : {0, 1}) {
            ASSERT_TRUE(s.doc->SaveBarForUndo(t, 11));
            s.AddRest(t, 11, 480, 0, false);
        }
    };
    auto* task = new GivenBarTask(true, 3, 1);
    RunTask(s, task, CAddBarTask::kInsertMenu);
    AppOps().commandObserver = nullptr;
    ASSERT_EQ(saves, 1);
    ASSERT_EQ(s.score->GetBarCount(), 25);
    ASSERT_EQ(s.doc->GetLastDoneTask(), task);
    // The saved copies, by the bars' places before the insertion.
    const auto savedRun = [&](int t, int b) { return task->SavedTrackBar(t, b); };
    for (const int t : {0, 1}) {
        ASSERT_NE(savedRun(t, 10)->GetRunHandle(), HGLOBAL(0)) << "track " << t << ": bar 10 has a copy of its own";
        // The entry keeps no record of bar 11 or one without a run of its own.
        const CTrkBar* eleven = savedRun(t, 11);
        EXPECT_TRUE(!eleven || eleven->GetRunHandle() == HGLOBAL(0)) << "track " << t << ": bar 11 was saved by nothing";
    }
    const CBarItem* savedKey = savedRun(1, 10)->GetItems();
    ASSERT_EQ(savedKey->TypeCode(), CKeySig::kTypeCode);
    EXPECT_EQ(rec::Get<std::uint8_t>(savedKey, CKeySig::kPreviousKey), 5) << "the key as the insertion found it";
    const auto after = Bytes(s);
    ExpectUndoneToBytes(s, before, "the insertion");
    EXPECT_EQ(FirstPitch(s, 0, 10), 58);
    EXPECT_EQ(FirstPitch(s, 0, 11), 59);
    EXPECT_EQ(s.Live(0, 11).size(), 1u) << "bar 11 has no rest";
    EXPECT_EQ(Keys(s, 1, 10), (std::vector<int>{2}));
    EXPECT_TRUE(s.Live(1, 11).empty());
    s.doc->Redo();
    EXPECT_TRUE(Bytes(s) == after) << "redo gives the insertion back with the changed bars";
}

// Four bar edits in a row, each with its own undo entry, on numbered bars with key signatures
// (one of which a deletion leaves repeating the key in force, and the walk after it stops showing
// it): the bars' contents after each are what moving the original bars gives, undoing all four
// gives every bar back, byte for byte, and redoing them the score after the four.
TEST(BarTask, BarEditsAfterABarEditGiveEveryBarBack) {
    EditScore s;
    NumberTheBars(s, {{2, 2}, {7, 3}, {9, 2}, {15, 4}, {20, 1}});
    const int bars = s.score->GetBarCount();
    ASSERT_EQ(bars, 24);
    const auto original = Bytes(s);
    // Track 0's pitch in each bar (0: an inserted bar), moved by hand as the edits move the bars.
    std::vector<int> pitch;
    for (int b = 0; b < bars; ++b) pitch.push_back(48 + b);
    struct Edit {
        bool insert;
        int position, count;
    };
    // Two bars in at 3; bars 8-10 (6-8 as first numbered) out; a bar in at the start; bars
    // 20-21 (20 and 21 as first numbered) out.
    const Edit edits[] = {{true, 3, 2}, {false, 8, 3}, {true, 0, 1}, {false, 20, 2}};
    for (const Edit& e : edits) {
        RunTask(s, new GivenBarTask(e.insert, e.position, e.count), e.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        if (e.insert) pitch.insert(pitch.begin() + e.position, std::size_t(e.count), 0);
        else pitch.erase(pitch.begin() + e.position, pitch.begin() + e.position + e.count);
        ASSERT_EQ(s.score->GetBarCount(), int(pitch.size()));
        for (int b = 0; b < s.score->GetBarCount(); ++b)
            ASSERT_EQ(FirstPitch(s, 0, b), pitch[std::size_t(b)]) << "bar " << b << " after the edit at " << e.position;
    }
    // Bar 9 as first numbered (bar 9 again after +2 -3 +1) starts with its own key, two sharps:
    // the key of bar 7 went with bars 6-8, and the one in force before it is that of bar 2 (now
    // bar 3), two sharps too, so the key of bar 9 is no longer shown. The key of bar 15 moved
    // with its bar (+2 -3 +1); that of bar 20, deleted with bar 21, starts the bar after them
    // (first bar 22, now bar 20).
    EXPECT_EQ(Keys(s, 1, 3), (std::vector<int>{2}));
    EXPECT_TRUE(Keys(s, 1, 9).empty());
    EXPECT_EQ(Keys(s, 1, 15), (std::vector<int>{4}));
    EXPECT_EQ(Keys(s, 1, 20), (std::vector<int>{1}));
    const auto edited = Bytes(s);
    for (int k = 0; k < 4; ++k) s.doc->Undo();
    ASSERT_EQ(s.score->GetBarCount(), bars);
    for (int b = 0; b < bars; ++b) EXPECT_EQ(FirstPitch(s, 0, b), 48 + b) << "bar " << b;
    EXPECT_EQ(Keys(s, 1, 7), (std::vector<int>{3}));
    EXPECT_EQ(Keys(s, 1, 9), (std::vector<int>{2})) << "the key of bar 9 shown again";
    EXPECT_EQ(Keys(s, 1, 20), (std::vector<int>{1}));
    EXPECT_TRUE(Bytes(s) == original) << "every bar's bytes as they were";
    for (int k = 0; k < 4; ++k) s.doc->Redo();
    EXPECT_TRUE(Bytes(s) == edited) << "the four edits again";
}

// A slur and a hairpin from bar 2 into bar 5: deleting bars 4-5 takes the slur and ends the
// hairpin with bar 3; inserting two bars at bar 4 lengthens both over them.
TEST(BarTask, ItemsAcrossThePlaceAreCutOrLengthened) {
    for (const bool insert : {false, true}) {
        EditScore s;
        CTrkBar* tb = s.score->GetTrkBar(0, 2);
        tb->SetCurrent();
        CBarItem* slur = tb->NewItem(kSlur, 0);
        slur->SetEnd(3, 500);
        tb->SetCurrent();
        CBarItem* hairpin = tb->NewItem(CCresc::kType, 0);
        hairpin->SetEnd(3, 500);
        const auto before = Bytes(s);
        RunTask(s, new GivenBarTask(insert, 4, 2), insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        bool slurSeen = false, hairpinSeen = false;
        s.score->GetTrkBar(0, 2)->SetCurrent();
        for (CBarItem* i : s.Live(0, 2)) {
            if (i->TypeCode() == kSlur) {
                slurSeen = true;
                EXPECT_EQ(i->GetBarSpan(), 5);
                EXPECT_EQ(i->GetEndPosition(), 500);
            }
            if (i->TypeCode() == CCresc::kType) {
                hairpinSeen = true;
                EXPECT_EQ(i->GetBarSpan(), insert ? 5 : 1);
                EXPECT_EQ(i->GetEndPosition(), insert ? 500 : kBarEnd);
            }
        }
        EXPECT_EQ(slurSeen, insert) << "a slur into deleted bars goes; one over inserted bars stays";
        EXPECT_TRUE(hairpinSeen);
        ExpectUndoneToBytes(s, before, insert ? "insert" : "delete");
    }
}

// Insert Bars, after the current bar, on the last bar: a bar appended; the last bar keeps its
// contents.
TEST(BarTask, InsertingAfterTheLastBarAppends) {
    EditScore s;
    ui::Session session;
    const int last = s.score->GetBarCount() - 1;
    s.AddNote(0, last, 0, 1, {67});
    s.score->RecalcBars(false);
    const auto lastRun = s.Run(0, last);
    s.doc->SetCurrentBar(last, false);
    ui::OnNextModal([](CDialog& d) {
        ui::ClickControl(&d, 5);
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(CAddBarTask::kInsertMenu);
    ASSERT_EQ(s.score->GetBarCount(), last + 2);
    EXPECT_EQ(s.Run(0, last), lastRun);
    ASSERT_FALSE(ui::ModalsRun().empty());
    EXPECT_EQ(ui::ModalsRun().back(), 237u);
}

// Bar insertions from the bar pop-up, each kept as an undo entry, until memory runs out while
// the next one takes its entry (as the entries of a score of 64 tracks x 1,000 bars once filled
// the table of memory blocks): every insertion that fails says so in the out-of-memory box and
// leaves the score and the undo entries as they were, whichever allocation failed; with memory
// back the next insertion is made, and undoing every insertion gives the first bytes back.
TEST(BarTask, AnInsertionThatRunsOutOfMemorySaysSoAndKeepsTheScore) {
    EditScore s;
    fw::msgboxtest::Capture boxes;
    const auto first = Bytes(s);
    const int bars = s.score->GetBarCount();
    const auto insert = [&] {
        s.doc->SetCurrentBar(1, false);
        s.doc->OnCommandRange(CAddBarTask::kInsertBefore);
    };
    for (int k = 0; k < 4; ++k) insert();
    ASSERT_EQ(s.score->GetBarCount(), bars + 4);
    ASSERT_EQ(s.doc->GetUndoCount(), 4);
    ASSERT_TRUE(boxes.shown().empty());
    const auto four = Bytes(s);
    int failures = 0;
    for (int allowed = 0; s.score->GetBarCount() == bars + 4 && allowed < 2000; ++allowed) {
        fw::memtest::FailAfter(allowed);
        insert();
        fw::memtest::Reset();
        if (s.score->GetBarCount() == bars + 5) break;
        ++failures;
        ASSERT_EQ(boxes.shown().size(), std::size_t(failures)) << allowed << " allocations allowed";
        EXPECT_FALSE(boxes.shown().back().text.empty());
        EXPECT_EQ(boxes.shown().back().text, boxes.shown().front().text) << allowed;
        EXPECT_EQ(s.doc->GetUndoCount(), 4) << allowed;
        ASSERT_TRUE(Bytes(s) == four) << allowed << " allocations allowed";
    }
    EXPECT_GT(failures, 10);
    ASSERT_EQ(s.score->GetBarCount(), bars + 5);
    EXPECT_EQ(s.doc->GetUndoCount(), 5);
    for (int k = 0; k < 5; ++k) s.doc->Undo();
    EXPECT_TRUE(Bytes(s) == first);
}

// A score of several pages whose every bar of every track holds notes of its own, with key
// changes, tempo marks among the bars' own items and a slur over bars 2-6: a bar that comes back
// in another bar's place shows in the bytes.
void FillDistinctBars(EditScore& s, int bars) {
    while (s.score->GetBarCount() < bars) ASSERT_NE(s.score->AppendBar(false), nullptr);
    for (int b = 0; b < bars; ++b) {
        for (int t = 0; t < s.score->GetTrackCount(); ++t) {
            s.AddNote(t, b, (b * 37 + t * 11) % 960, 3, {60 + (b + t) % 12});
            s.AddNote(t, b, 960 + (b * 13) % 480, 3, {64 + (b * 5 + t) % 7, 71});
        }
        if (b % 7 == 3) {
            CTrkBar* tb = s.score->GetTrkBar(1, b);
            tb->SetCurrent();
            rec::Put<std::uint8_t>(tb->NewItem(CKeySig::kTypeCode, 0), CKeySig::kKey, std::uint8_t(b % 15));
        }
        if (b % 9 == 4) {
            std::uint8_t buffer[CTempo::kSize] = {};
            s.score->GetBar(b)->InsertItemSorted(MakeTempoItem(buffer, (60 + b) * 100));
        }
    }
    CTrkBar* tb = s.score->GetTrkBar(0, 2);
    tb->SetCurrent();
    tb->NewItem(kSlur, 0)->SetEnd(4, 500);
    s.score->Reindex();
    s.score->RecalcBars(false);
    s.score->RecalcLayout(0);
}

// Bars in and out at the start, in the middle (across the slur and over key changes and tempo
// marks) and at the end of a score of several pages: undo gives the bytes and every run back,
// redo the edited ones, and undo again the first ones.
TEST(BarTask, UndoAndRedoOfBarsInAndOutGiveEveryBarBack) {
    struct Case {
        const char* what;
        bool insert;
        int position, count;
    };
    const Case cases[] = {
        {"one bar inserted in the middle", true, 30, 1},
        {"three bars inserted at the start", true, 0, 3},
        {"two bars inserted inside the slur", true, 4, 2},
        {"two bars appended", true, 60, 2},
        {"one bar deleted in the middle", false, 30, 1},
        {"three bars deleted at the start", false, 0, 3},
        {"bars deleted over a key change and a tempo mark", false, 9, 6},
        {"bars deleted inside the slur", false, 4, 2},
        {"the last two bars deleted", false, 58, 2},
    };
    for (const Case& c : cases) {
        EditScore s;
        FillDistinctBars(s, 60);
        ASSERT_GT(s.score->GetPageCount(), 1) << "the edits reflow later pages";
        const auto before = Bytes(s);
        const auto beforeRuns = s.AllRuns();
        RunTask(s, new GivenBarTask(c.insert, c.position, c.count),
                c.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        ASSERT_EQ(s.score->GetBarCount(), 60 + (c.insert ? c.count : -c.count)) << c.what;
        const auto after = Bytes(s);
        const auto afterRuns = s.AllRuns();
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
        EXPECT_TRUE(s.AllRuns() == beforeRuns) << c.what << ": undone";
        s.doc->Redo();
        EXPECT_TRUE(Bytes(s) == after) << c.what << ": redone";
        EXPECT_TRUE(s.AllRuns() == afterRuns) << c.what << ": redone";
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone again";
        EXPECT_TRUE(s.AllRuns() == beforeRuns) << c.what << ": undone again";
    }
}

// Three bars in or out in the middle of the same score while memory runs out after each number
// of allocations in turn: whichever bar the failure meets, the score keeps every bar as it was.
TEST(BarTask, BarsInOrOutThatRunOutOfMemoryMidwayLeaveEveryBar) {
    for (const bool insert : {true, false}) {
        EditScore s;
        FillDistinctBars(s, 60);
        fw::msgboxtest::Capture boxes;
        const auto before = Bytes(s);
        const auto beforeRuns = s.AllRuns();
        int failures = 0;
        for (int allowed = 0; s.score->GetBarCount() == 60 && allowed < 20000; ++allowed) {
            fw::memtest::FailAfter(allowed);
            RunTask(s, new GivenBarTask(insert, 20, 3), insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
            fw::memtest::Reset();
            if (s.score->GetBarCount() != 60) break;
            ++failures;
            ASSERT_TRUE(Bytes(s) == before) << allowed << " allocations allowed";
            ASSERT_TRUE(s.AllRuns() == beforeRuns) << allowed << " allocations allowed";
        }
        EXPECT_GT(failures, 10) << insert;
        ASSERT_EQ(s.score->GetBarCount(), insert ? 63 : 57);
        // The edit that was made kept windows of records through its move, as those that failed
        // did: their put-back brought the bars back into the room the live arrays kept.
        ASSERT_NE(s.doc->GetLastDoneTask(), nullptr);
        EXPECT_TRUE(s.doc->GetLastDoneTask()->HasTrackBarWindows()) << insert;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << insert;
        EXPECT_TRUE(s.AllRuns() == beforeRuns) << insert;
    }
}

// Bars out of a score of several pages, and a window that runs out of memory when it hears of the
// new bar count, after every bar went (memory then stays short): the deletion says so in the
// out-of-memory box, leaves no entry, and the windows of records it kept through the deletion
// bring every bar back into the room the live arrays kept, with no memory to take.
TEST(BarTask, ADeletionThatFailsAfterItsBarsWentPutsThemBackWithoutMemory) {
    struct Case {
        const char* what;
        int position, count;
    } const cases[] = {
        {"three bars in the middle", 20, 3},
        {"the first two bars", 0, 2},
        {"the last three bars", 57, 3},
        {"bars over a key change and a tempo mark", 9, 6},
    };
    for (const Case& c : cases) {
        EditScore s;
        FillDistinctBars(s, 60);
        fw::msgboxtest::Capture boxes;
        const auto before = Bytes(s);
        const auto beforeRuns = s.AllRuns();
        int heard = 0;
        bool windowsKept = false;
        AppOps().commandObserver = [&](int id) {
            if (id != CScoreTask::kHintBarCountChanged) return;
            ++heard;
            EXPECT_EQ(s.score->GetBarCount(), 60 - c.count) << c.what;
            windowsKept = s.doc->currentTask && s.doc->currentTask->HasTrackBarWindows();
            fw::memtest::FailAfter(0);
            ThrowOutOfMemory();
        };
        RunTask(s, new GivenBarTask(false, c.position, c.count), CAddBarTask::kDeleteMenu);
        fw::memtest::Reset();
        AppOps().commandObserver = nullptr;
        ASSERT_EQ(heard, 1) << c.what;
        EXPECT_TRUE(windowsKept) << c.what << ": the windows stayed windows through the deletion";
        EXPECT_EQ(boxes.shown().size(), 1u) << c.what;
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
        ASSERT_EQ(s.score->GetBarCount(), 60) << c.what;
        EXPECT_TRUE(Bytes(s) == before) << c.what;
        EXPECT_TRUE(s.AllRuns() == beforeRuns) << c.what;
    }
}

// Two bars in or out at bar 20 of a score of several pages, and a window that moves bar 31's
// tempo mark (value 9100) when it hears of the new bar count, as a pass writes a bar's own items
// in place: the entry, which kept the items of the bars after the place aside rather than copying
// each, finds the change and keeps the mark as it was. Undo gives the bytes before the edit back,
// the mark where it was; redo the edit with the moved mark.
TEST(BarTask, ABarsOwnItemsRewrittenDuringABarEditComeBackOnUndo) {
    for (const bool insert : {true, false}) {
        EditScore s;
        FillDistinctBars(s, 60);
        const auto tempoOf = [&](int b) -> CTempo* {
            CItemArray* items = s.score->GetBar(b)->GetItemArray();
            for (int i = 0; items && i < items->GetCount(); ++i)
                if (auto* item = static_cast<CBarItem*>(items->GetAt(i)); item->TypeCode() == CTempo::kTypeCode)
                    return static_cast<CTempo*>(item);
            return nullptr;
        };
        ASSERT_NE(tempoOf(31), nullptr);
        ASSERT_EQ(tempoOf(31)->GetValue(), 9100);
        const int x = tempoOf(31)->GetX();
        const auto before = Bytes(s);
        const int now = insert ? 33 : 29;  // where bar 31 goes
        AppOps().commandObserver = [&](int id) {
            if (id != CScoreTask::kHintBarCountChanged) return;
            CTempo* mark = tempoOf(now);
            ASSERT_NE(mark, nullptr);
            ASSERT_EQ(mark->GetValue(), 9100);
            mark->SetX(x + 240);
        };
        RunTask(s, new GivenBarTask(insert, 20, 2), insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        AppOps().commandObserver = nullptr;
        ASSERT_EQ(s.score->GetBarCount(), insert ? 62 : 58);
        ASSERT_EQ(tempoOf(now)->GetX(), x + 240) << insert;
        const auto after = Bytes(s);
        s.doc->Undo();
        EXPECT_EQ(tempoOf(31)->GetX(), x) << insert << ": the mark where it was";
        EXPECT_TRUE(Bytes(s) == before) << insert << ": undone";
        s.doc->Redo();
        EXPECT_EQ(tempoOf(now)->GetX(), x + 240) << insert << ": redone";
        EXPECT_TRUE(Bytes(s) == after) << insert << ": redone";
    }
}

// The runs of the score that hold a clef or key signature record: the recalculation reads them
// whatever its notes say.
int RunsWithClefsOrKeys(EditScore& s) {
    int runs = 0;
    for (int t = 0; t < s.score->GetTrackCount(); ++t)
        for (int b = 0; b < s.score->GetBarCount(); ++b) {
            bool found = false;
            for (CBarItem* i : s.Live(t, b)) found = found || i->TypeCode() == CKeySig::kTypeCode || i->TypeCode() == CClef::kTypeCode;
            runs += found ? 1 : 0;
        }
    return runs;
}

// The undo and redo of bars in or out late in a score of several pages, whose every run the
// walks of a bar in and out at its start have noted: the exchange's passes start, as the bar
// edit's did, a page before the place (nothing before it differs between the two states), and
// the bars after the place keep their runs' notes as they move back or on, so the walk reads
// only the runs of the bars that come in and those with clefs or key signatures (three tracks of
// 60 bars are 180 runs; the walk from the place about a third of them). Undo gives the bytes
// before the edit back, redo those after it.
TEST(BarTask, AnUndoOrRedoOfBarsWalksFromThePlaceAndReadsTheRunsOfTheBarsThatComeIn) {
    struct Case {
        const char* what;
        bool insert;
        int position, count;
    } const cases[] = {
        {"two bars inserted late", true, 44, 2},
        // A key change among the deleted bars would go to the bar after them, and the whole
        // score be recalculated; a tempo mark goes with its bar.
        {"three bars deleted late, one with a tempo mark", false, 47, 3},  // bar 49's tempo
    };
    for (const Case& c : cases) {
        EditScore s;
        FillDistinctBars(s, 60);
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        ASSERT_NE(s.score->InsertBar(0), nullptr);
        s.score->DeleteBar(0);
        const auto before = Bytes(s);
        RunTask(s, new GivenBarTask(c.insert, c.position, c.count), c.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        ASSERT_EQ(s.score->GetBarCount(), 60 + (c.insert ? c.count : -c.count)) << c.what;
        const auto after = Bytes(s);
        ASSERT_GT(s.score->GetBar(c.position)->GetLine()->GetPageIndex(), 1) << c.what << ": two pages before the place";
        for (const bool undo : {true, false, true}) {
            const int partial = s.score->partialRecalcs;
            if (undo) s.doc->Undo();
            else s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == (undo ? before : after)) << c.what << (undo ? ": undone" : ": redone");
            EXPECT_GT(s.score->partialRecalcs, partial) << c.what << ": the walk starts after system 0";
            EXPECT_LE(s.score->runsRead, 3 * c.count + RunsWithClefsOrKeys(s)) << c.what << (undo ? ": undone" : ": redone");
        }
    }
}

// The undo and the redo of bars in or out of a score of several pages while memory runs out after
// each number of allocations in turn: an undo or redo that cannot have its memory says so in the
// out-of-memory box and changes nothing, neither the score nor the undo position; the next one,
// with memory back, is made whole, so undoing gives the bytes before the edit and redoing those
// after it. The entries of an insertion and of a deletion keep windows of records: their undo
// and redo need new arrays for the records going out, and room for those coming in.
TEST(BarTask, AnUndoOrRedoThatRunsOutOfMemorySaysSoAndKeepsItsEntry) {
    struct Case {
        const char* what;
        bool insert;
        int position, count;
        bool undoNeedsMemory, redoNeedsMemory;
    } const cases[] = {
        {"two bars inserted in the middle", true, 30, 2, true, true},
        {"three bars deleted over a key change", false, 9, 3, true, true},
    };
    for (const Case& c : cases) {
        EditScore s;
        FillDistinctBars(s, 60);
        fw::msgboxtest::Capture boxes;
        // The box the program shows when memory runs out.
        ReportErrorCode(kErrOutOfMemory);
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string noMemory = boxes.shown().back().text;
        const auto before = Bytes(s);
        RunTask(s, new GivenBarTask(c.insert, c.position, c.count), c.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
        ASSERT_EQ(s.score->GetBarCount(), 60 + (c.insert ? c.count : -c.count)) << c.what;
        ASSERT_EQ(s.doc->GetUndoPosition(), 1) << c.what;
        ASSERT_EQ(boxes.shown().size(), 1u) << c.what;
        const auto after = Bytes(s);
        for (const bool undo : {true, false}) {
            const char* step = undo ? "undo" : "redo";
            const int position = undo ? 1 : 0;
            const auto& stays = undo ? after : before;
            const std::size_t shown = boxes.shown().size();
            int refused = 0;
            for (int allowed = 0; s.doc->GetUndoPosition() == position && allowed < 5000; ++allowed) {
                fw::memtest::FailAfter(allowed);
                if (undo) s.doc->Undo();
                else s.doc->Redo();
                fw::memtest::Reset();
                if (s.doc->GetUndoPosition() != position) break;
                ++refused;
                ASSERT_EQ(boxes.shown().size(), shown + std::size_t(refused)) << c.what << ", " << step << ": " << allowed;
                EXPECT_EQ(boxes.shown().back().text, noMemory) << c.what << ", " << step;
                ASSERT_TRUE(Bytes(s) == stays) << c.what << ", " << step << ": the score as it was, " << allowed
                                               << " allocations allowed";
            }
            EXPECT_EQ(refused > 0, undo ? c.undoNeedsMemory : c.redoNeedsMemory)
                << c.what << ", " << step << ": memory is needed before anything is exchanged";
            ASSERT_EQ(s.doc->GetUndoPosition(), 1 - position) << c.what << ", " << step;
            EXPECT_TRUE(Bytes(s) == (undo ? before : after)) << c.what << ", " << step << " made with memory back";
        }
        EXPECT_EQ(s.score->GetBarCount(), 60 + (c.insert ? c.count : -c.count)) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone again";
    }
}

// Insert Pages: two after the current page; the insertion point goes to the first bar of the page
// after the current one.
TEST(PageTask, TwoPagesAfterTheCurrentMoveTheInsertionPointToTheNextPage) {
    EditScore s;
    ui::Session session;
    s.doc->SetCurrentBar(0, false);
    const int pages = s.score->GetPageCount();
    const auto before = Bytes(s);
    ui::OnNextModal([](CDialog& d) {
        d.SetDlgItemText(3, "2");
        ui::ClickControl(&d, 5);
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(33000);
    EXPECT_EQ(s.score->GetPageCount(), pages + 2);
    CPage* next = s.score->GetPage(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(s.doc->location.barIndex, s.score->GetLine(next->GetFirstSystem())->GetFirstBarIndex());
    EXPECT_GT(s.doc->location.barIndex, 0);
    ExpectUndoneToBytes(s, before, "pages inserted");
    // Deleting more pages than the score has keeps one.
    ui::OnNextModal([](CDialog& d) {
        d.SetDlgItemText(3, "99");
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(33001);
    EXPECT_EQ(s.score->GetPageCount(), 1);
}

// The time signature dialog's answer: 3/4 (and, when given, the run of bars); with `styled`,
// also the large signature drawn on track 1 only, another font and other words.
struct ThreeFourTask : CAddMeterTask {
    explicit ThreeFourTask(int first = -1, int last = -1, bool styled = false)
        : givenFirst(first), givenLast(last), styled(styled) {}
    // The dialog answered OK with what the operation gave it.
    bool RunDialog(std::int16_t*, int, const Meter&) override { return true; }
    bool Prepare() override {
        if (!CAddMeterTask::Prepare()) return false;
        preparedFirst = first;
        preparedLast = last;
        working.SetPreset(3, false);
        if (styled) {
            working.SetDisplayFlags(std::uint8_t(working.GetDisplayFlags() | 0x80));
            for (int t = 0; t < style.trackCount; ++t) style.trackShown[t] = t == 1;
            style.font = FontRef{3, 40, 1, 0};
            for (int i = 0; i < HollywoodStyle::kWordsSize; ++i) style.words[i] = std::uint8_t(i + 1);
        }
        working.Update();
        if (givenFirst >= 0) {
            first = std::int16_t(givenFirst);
            last = std::int16_t(givenLast);
        }
        return true;
    }
    int givenFirst, givenLast;
    bool styled;
    int preparedFirst = -1, preparedLast = -1;
};

void SetMeter(EditScore& s, int b, int preset) {
    Meter* m = s.score->GetBar(b)->GetMeter();
    m->SetPreset(preset, false);
    m->Update();
}

TEST(MeterTask, TheDefaultRunEndsBeforeAnotherMeterOrTheRunEndMark) {
    struct Case {
        const char* what;
        int otherMeterAt, endMarkAt, last;
    };
    const Case cases[] = {
        {"another meter at bar 6", 6, -1, 5},
        {"the run-end mark at bar 4", 6, 4, 3},
        {"neither", -1, -1, -2},
    };
    for (const Case& c : cases) {
        EditScore s;
        if (c.otherMeterAt >= 0) SetMeter(s, c.otherMeterAt, 4);
        if (c.endMarkAt >= 0) s.score->GetBar(c.endMarkAt)->SetBarFlag(CBar::kShowsMeterBit, true);
        s.doc->SetCurrentBar(2, false);
        auto* task = new ThreeFourTask;
        task->Attach(s.doc.get(), 34006, 0);
        ASSERT_TRUE(task->Prepare());
        EXPECT_EQ(task->preparedFirst, 2) << c.what;
        EXPECT_EQ(task->preparedLast, c.last == -2 ? s.score->GetBarCount() - 1 : c.last) << c.what;
        delete task;
    }
}

TEST(MeterTask, TheSameMeterOverARunClearsTheMarkOfTheBarAfterAndUndoGivesTheMetersBack) {
    EditScore s;
    SetMeter(s, 6, 3);
    s.score->GetBar(6)->SetBarFlag(CBar::kFlag0, true);
    s.score->RecalcBars(false);
    const auto before = Bytes(s);
    std::vector<Meter> meters;
    for (int b = 0; b < s.score->GetBarCount(); ++b) meters.push_back(*s.score->GetBar(b)->GetMeter());
    s.doc->SetCurrentBar(2, false);
    auto* task = new ThreeFourTask(2, 5);
    RunTask(s, task, 34006);
    for (int b = 2; b <= 5; ++b) {
        EXPECT_EQ(s.score->GetBar(b)->GetMeter()->GetNumerator(), 3) << b;
        EXPECT_EQ(s.score->GetBar(b)->GetMeter()->GetDenominator(), 4) << b;
    }
    EXPECT_TRUE(s.score->GetBar(2)->HasBarFlag(CBar::kFlag0));
    EXPECT_FALSE(s.score->GetBar(3)->HasBarFlag(CBar::kFlag0));
    EXPECT_FALSE(s.score->GetBar(6)->HasBarFlag(CBar::kFlag0)) << "bar 6 continues the run's meter";
    EXPECT_FALSE(s.score->GetBar(6)->GetMeter()->GetDisplayFlags() & Meter::kShown);
    EXPECT_EQ(s.score->GetBar(1)->GetMeter()->GetNumerator(), meters[1].GetNumerator());
    s.doc->Undo();
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        EXPECT_TRUE(s.score->GetBar(b)->GetMeter()->Matches(meters[std::size_t(b)])) << b;
    EXPECT_TRUE(Bytes(s) == before);
}

// The edit respaces every bar of its run and justifies each bar's system again, taking the
// courtesy widths from its recalculation's note of the bars without key signatures. A courtesy
// key signature (D major, shown in advance) on the first track at the second system's start
// widens the end of the first system; justified again walking every track's items, every
// system comes out as the edit left it.
TEST(MeterTask, TheSystemsItJustifiesAgainTakeTheCourtesyKeysTheItemsHold) {
    EditScore s;
    ASSERT_GE(s.score->GetLineCount(), 2);
    const int courtesyBar = s.score->GetLine(1)->GetFirstBarIndex();
    constexpr int kDMajor = 9;
    CTrkBar* tb = s.score->GetTrkBar(0, courtesyBar);
    tb->SetCurrent();
    ASSERT_TRUE(tb->InsertKeySig(0, courtesyBar, kDMajor, 0, false, 0, true, 0, 0));
    s.score->RecalcBars(false);
    ASSERT_GT(s.score->GetLine(0)->GetCautionaryWidth(), 0) << "the case needs a courtesy width";
    ASSERT_TRUE(s.score->GetBar(courtesyBar - 1)->HasBarFlag(CBar::kCourtesyBit));
    // The operation alone, before the document lays out the pages after it.
    ThreeFourTask task(0, s.score->GetBarCount() - 1);
    task.Attach(s.doc.get(), 34006, 34006);
    ASSERT_TRUE(task.Prepare());
    ASSERT_TRUE(task.Perform());
    ASSERT_EQ(s.score->GetBar(courtesyBar)->GetMeter()->GetNumerator(), 3);
    const auto widths = [&] {
        std::vector<int> w;
        for (int b = 0; b < s.score->GetBarCount(); ++b) w.push_back(s.score->GetBar(b)->GetWidth());
        return w;
    };
    const std::vector<int> edited = widths();
    const auto bytes = Bytes(s);
    for (int k = 0; k < s.score->GetLineCount(); ++k) s.score->GetLine(k)->Justify();
    EXPECT_EQ(widths(), edited);
    EXPECT_TRUE(Bytes(s) == bytes);
}

// Voice and piano with four quarters in every odd bar of every track and a half and a quarter
// in every even one (which a bar of three beats spaces narrower than a bar of four), a grace
// note before the quarter of the voice's bar 4, a bass clef in the middle of the right hand's
// bar 6, a second voice a step above the left hand's notes in bar 8, and a whole rest alone in
// the voice's bar 10; every bar spaced.
void FillForMeters(EditScore& s) {
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < 3; ++t) {
            if (t == 0 && b == 9) {
                static_cast<CRawHead*>(s.AddRest(t, b, 0, 0, false))->SetNoteValue(1);
                continue;
            }
            const int base = t == 2 ? 50 : 62;
            if (b % 2 == 1) {
                s.AddNote(t, b, 0, 2, {base + (b + t) % 7});
                s.AddNote(t, b, 960, 3, {base + (b + t + 3) % 7});
                continue;
            }
            for (int i = 0; i < 4; ++i) s.AddNote(t, b, i * 480, 3, {base + (i * 3 + b + t) % 7});
        }
    CRawNote* grace = s.AddNote(0, 3, 960, 4, {69});
    static_cast<CRawHead*>(grace)->SetFlagBit(CRawHead::kGraceBit, true);
    CTrkBar* sixth = s.score->GetTrkBar(1, 5);
    sixth->SetCurrent();
    CBarItem* clef = sixth->NewItem(CClef::kTypeCode, 960);
    ASSERT_NE(clef, nullptr);
    rec::Put<std::uint8_t>(clef, CClef::kCode, 1);
    for (int i = 0; i < 2; ++i) s.AddNote(2, 7, i * 480, 3, {51 + (i * 3 + 7 + 2) % 7}, 1);
    s.score->RecalcBars(false);
    for (int b = 0; b < s.score->GetBarCount(); ++b) s.score->GetBar(b)->Respace();
    for (int k = 0; k < s.score->GetLineCount(); ++k) s.score->GetLine(k)->Rejustify(false);
}

// A new meter over a run respaces each bar and justifies its system again, which changes the
// bar's width: only the track bars whose items are placed by the width (a grace note, a clef in
// the bar) or moved apart between voices, or that hold a whole rest, are placed again
// afterwards. The operation alone (before the document lays out the pages after it), and the
// saved score after the whole edit, its undo and its redo, are those the whole passes give,
// which place every track bar again.
TEST(MeterTask, ARunGivesWhatPlacingEveryTrackBarAgainGives) {
    std::vector<std::vector<std::uint8_t>> results[2];
    for (const bool whole : {false, true}) {
        std::vector<std::vector<std::uint8_t>>& saved = results[whole ? 1 : 0];
        {
            EditScore s;
            FillForMeters(s);
            s.score->wholeScorePasses = whole;
            ThreeFourTask task(1, 12);
            task.Attach(s.doc.get(), 34006, 34006);
            ASSERT_TRUE(task.Prepare());
            ASSERT_TRUE(task.Perform());
            ASSERT_EQ(s.score->GetBar(3)->GetMeter()->GetNumerator(), 3);
            saved.push_back(Bytes(s));
        }
        EditScore s;
        FillForMeters(s);
        s.score->wholeScorePasses = whole;
        s.doc->SetCurrentBar(1, false);
        RunTask(s, new ThreeFourTask(1, 12), 34006);
        saved.push_back(Bytes(s));
        s.doc->Undo();
        saved.push_back(Bytes(s));
        s.doc->Redo();
        saved.push_back(Bytes(s));
    }
    const char* steps[] = {"the operation alone", "the edit", "its undo", "its redo"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(results[0][i] == results[1][i]) << steps[i];
    EXPECT_FALSE(results[0][1] == results[0][2]) << "the edit changed the score";
}

// A new meter over a run from the third system on: with the style as it was, the recalculation
// starts at the system that holds the bar before the run; with the large signature shown on
// one track only in another font, every system's staves show or hide the signature and the
// whole score is walked. Either way the edit, its undo and its redo give the bytes the whole
// passes give (they walk from bar 0).
TEST(MeterTask, ARunFromALaterSystemGivesWhatTheWholeWalkGives) {
    for (const bool styled : {false, true}) {
        std::vector<std::vector<std::uint8_t>> results[2];
        for (const bool whole : {false, true}) {
            EditScore s;
            FillForMeters(s);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_GE(s.score->GetLineCount(), 4);
            s.score->wholeScorePasses = whole;
            const int first = s.score->GetLine(2)->GetFirstBarIndex() + 1;
            s.doc->SetCurrentBar(first, false);
            const int partialBefore = s.score->partialRecalcs;
            RunTask(s, new ThreeFourTask(first, first + 3, styled), 34006);
            ASSERT_EQ(s.score->GetBar(first)->GetMeter()->GetNumerator(), 3) << styled;
            if (!whole)
                EXPECT_EQ(s.score->partialRecalcs - partialBefore, styled ? 0 : 1)
                    << (styled ? "another style walks every system" : "the walk starts at the run's system");
            std::vector<std::vector<std::uint8_t>>& saved = results[whole ? 1 : 0];
            saved.push_back(Bytes(s));
            s.doc->Undo();
            saved.push_back(Bytes(s));
            s.doc->Redo();
            saved.push_back(Bytes(s));
        }
        const char* steps[] = {"the edit", "its undo", "its redo"};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(results[0][i] == results[1][i]) << steps[i] << (styled ? ", styled" : "");
        EXPECT_FALSE(results[0][0] == results[0][1]) << "the edit changed the score";
    }
}

// An undone meter over bars 2 to 13 keeps the runs it swapped out: three tracks of twelve bars
// (36 runs). A new edit of bar 2 alone drops that entry. In a document without a view it is freed
// at once; with a view its runs are freed in the idle turns after the edit, not in the edit.
// Either way the score comes out the same, and undo gives back the score the new edit found.
TEST(MeterTask, AnUndoneEntryANewEditDropsIsFreedInTheIdleTurnsOfAViewedDocument) {
    constexpr long kDroppedRuns = 3 * 12;
    std::vector<std::vector<std::uint8_t>> results[2];
    for (const bool viewed : {false, true}) {
        const char* where = viewed ? "with a view" : "without a view";
        EditScore s;
        FillForMeters(s);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        CZelViewBase view;
        if (viewed) s.doc->view = &view;
        s.doc->SetCurrentBar(1, false);
        RunTask(s, new ThreeFourTask(1, 12), 34006);
        s.doc->Undo();
        const auto found = Bytes(s);
        const long undone = long(fw::memtest::LiveBlocks());
        s.doc->SetCurrentBar(1, false);
        RunTask(s, new ThreeFourTask(1, 1), 34006);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << where;
        const long edited = long(fw::memtest::LiveBlocks());
        int turns = 0;
        while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000) << where;
        const long idle = long(fw::memtest::LiveBlocks());
        if (viewed) {
            EXPECT_LT(undone - edited, kDroppedRuns) << where << ": the edit frees none of the dropped runs";
            EXPECT_GE(edited - idle, kDroppedRuns) << where << ": the idle turns free them";
        } else {
            EXPECT_GE(undone - edited, kDroppedRuns - 6) << where << ": the edit frees them (its own saves take six)";
            EXPECT_EQ(idle, edited) << where;
        }
        results[viewed ? 1 : 0].push_back(Bytes(s));
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == found) << where << ": undone";
        results[viewed ? 1 : 0].push_back(Bytes(s));
        s.doc->view = nullptr;
    }
    EXPECT_TRUE(results[0] == results[1]);
}

// A new meter over a run that reaches past the pages the views show: the bars from two pages
// past the last shown one on are left for the idle turns, and each kind of reader finishes them
// first (idle turns a bar at a time, the file's writing, undo and redo, the last page, a bar's
// width, a track bar's items, a system, the next operation). Each time every run and the saved
// file are those of the same edit done at once, which the score without views gets; the values
// each reader reads are those too.
TEST(MeterTask, BarsLeftForIdleTurnsOrTheirFirstReaderMatchTheEditDoneAtOnce) {
    int shown = -1;
    edittest::ShownPageOp op(shown);
    // Each score filled alike over at least eight pages.
    const auto filled = [](EditScore& s) {
        for (int k = 0; k < 300 && s.score->GetPageCount() < 8; ++k) ASSERT_NE(s.score->AppendBar(false), nullptr);
        FillForMeters(s);
    };
    enum Reader {
        kIdle = edittest::kIdleTurnsReader,
        kSave = edittest::kFileWritingReader,
        kUndoRedo = edittest::kUndoRedoReader,
        kLastPage, kBarWidth, kTrackBarItems, kLastSystem, kNextEdit };
    const char* names[] = {"idle turns",       "the file's writing", "undo and redo",  "the last page",
                           "a late bar's width", "a late track bar", "the last system", "the next edit"};
    struct Run {
        int firstPage;  // the page of the run's first bar (its first system's first bar but one)
        int lastPage;   // the page of its last bar (-1: the score's last bar)
    };
    const Run runs[] = {{0, -1}, {3, -1}, {0, 3}};
    int left = 0;
    for (const Run& run : runs)
        for (int reader = kIdle; reader <= kNextEdit; ++reader) {
            const std::string where = std::string(names[reader]) + ", run from page " + std::to_string(run.firstPage) +
                                      " to page " + std::to_string(run.lastPage);
            EditScore quick, atOnce;
            filled(quick);
            filled(atOnce);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_GE(quick.score->GetPageCount(), 8) << where;
            const auto pageBar = [&](int page) {
                return quick.score->GetLine(quick.score->GetPage(page)->GetFirstSystem())->GetFirstBarIndex();
            };
            const int first = pageBar(run.firstPage) + 1;
            const int last = run.lastPage < 0 ? quick.score->GetBarCount() - 1 : pageBar(run.lastPage) + 1;
            // The shown page is the run's first (the insertion point's); the page after it is
            // done at once with it, the rest is left.
            for (EditScore* s : {&quick, &atOnce}) {
                shown = s == &quick ? run.firstPage : -1;
                s->doc->SetCurrentBar(first, false);
                RunTask(*s, new ThreeFourTask(first, last), 34006);
            }
            shown = run.firstPage;
            ASSERT_FALSE(atOnce.score->HasPendingBars()) << where;
            ASSERT_TRUE(quick.score->HasPendingBars()) << where;
            ++left;
            const int lastBar = quick.score->GetBarCount() - 1;
            switch (reader) {
                case kIdle:
                case kSave:
                case kUndoRedo: edittest::ReadPendingBars(reader, quick, atOnce, where, Bytes); break;
                case kLastPage: {
                    CPage* page = quick.score->GetPage(quick.score->GetPageCount() - 1);
                    ASSERT_NE(page, nullptr) << where;
                    break;
                }
                case kBarWidth:
                    EXPECT_EQ(quick.score->GetBar(lastBar)->GetWidth(), atOnce.score->GetBar(lastBar)->GetWidth()) << where;
                    EXPECT_EQ(quick.score->GetBar(last)->GetWidth(), atOnce.score->GetBar(last)->GetWidth()) << where;
                    break;
                case kTrackBarItems:
                    for (int t = 0; t < quick.score->GetTrackCount(); ++t)
                        EXPECT_TRUE(quick.Run(t, last) == atOnce.Run(t, last)) << where << ", track " << t;
                    break;
                case kLastSystem: {
                    // The system's place on its page, as a drawing of it reads it.
                    const int k = quick.score->GetLineCount() - 1;
                    ASSERT_NE(quick.score->GetLine(k), nullptr) << where;
                    break;
                }
                case kNextEdit:
                    for (EditScore* s : {&quick, &atOnce}) {
                        shown = s == &quick ? run.firstPage : -1;
                        RunTask(*s, new ThreeFourTask(first, first), 34006);
                    }
                    break;
            }
            EXPECT_FALSE(quick.score->HasPendingBars()) << where;
            EXPECT_TRUE(quick.AllRuns() == atOnce.AllRuns()) << where;
            EXPECT_TRUE(Bytes(quick) == Bytes(atOnce)) << where;
        }
    EXPECT_EQ(left, 3 * (kNextEdit + 1));
}

// A new meter over a run past the pages the views show, the bars from two pages past the shown
// one left: the undo entry copies the runs of those bars (but the first, which the bar before it
// may write into) as their steps reach them, before they are written, not at once. Before the
// steps its copy of a late bar has no run of its own; after them it holds the run as it stood
// before the edit. Undo, after idle turns or as the reader that finishes the bars left, gives
// back every byte the score had before the edit.
TEST(MeterTask, TheUndoEntryCopiesTheRunsOfTheBarsLeftAsTheirStepsReachThem) {
    int shown = -1;
    edittest::ShownPageOp op(shown);
    for (const bool idleTurnsFirst : {true, false}) {
        const std::string where = idleTurnsFirst ? "idle turns, then undo" : "undo";
        EditScore s;
        for (int k = 0; k < 300 && s.score->GetPageCount() < 8; ++k) ASSERT_NE(s.score->AppendBar(false), nullptr);
        FillForMeters(s);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_GE(s.score->GetPageCount(), 8);
        const int first = s.score->GetLine(s.score->GetPage(0)->GetFirstSystem())->GetFirstBarIndex() + 1;
        const int lateBar = s.score->GetLine(s.score->GetPage(2)->GetFirstSystem())->GetFirstBarIndex();
        // The runs of every bar left but the first, by bar and track.
        std::vector<std::vector<std::uint8_t>> lateRuns;
        const int tracks = s.score->GetTrackCount(), bars = s.score->GetBarCount();
        for (int b = lateBar + 1; b < bars; ++b)
            for (int t = 0; t < tracks; ++t) lateRuns.push_back(s.Run(t, b));
        const auto lateRun = [&](int t, int b) { return lateRuns[std::size_t(b - lateBar - 1) * std::size_t(tracks) + std::size_t(t)]; };
        const std::vector<std::uint8_t> before = Bytes(s);
        shown = 0;
        s.doc->SetCurrentBar(first, false);
        auto* task = new ThreeFourTask(first, s.score->GetBarCount() - 1);
        RunTask(s, task, 34006);
        ASSERT_TRUE(s.score->HasPendingBars()) << where;
        for (int b = lateBar + 1; b < bars; ++b)
            for (int t = 0; t < tracks; ++t) {
                ASSERT_NE(task->SavedTrackBar(t, b), nullptr) << where << ", bar " << b << ", track " << t;
                EXPECT_EQ(task->SavedTrackBar(t, b)->GetRunHandle(), 0u) << where << ", bar " << b << ", track " << t << ": no copy yet";
            }
        if (idleTurnsFirst) {
            while (s.score->ContinuePendingBars(1, 1e9)) {
            }
            int rewritten = 0;
            for (int b = lateBar + 1; b < bars; ++b)
                for (int t = 0; t < tracks; ++t) {
                    CTrkBar* copy = task->SavedTrackBar(t, b);
                    const auto* run = static_cast<const std::uint8_t*>(DerefHandle(copy->GetRunHandle()));
                    ASSERT_NE(run, nullptr) << where << ", bar " << b << ", track " << t;
                    EXPECT_TRUE(std::vector<std::uint8_t>(run, run + copy->GetRunLength()) == lateRun(t, b))
                        << where << ", bar " << b << ", track " << t << ": the run as it stood before the edit";
                    if (!(s.Run(t, b) == lateRun(t, b))) ++rewritten;
                }
            EXPECT_GT(rewritten, 0) << where << ": the bars of three beats wrote runs";
        }
        s.doc->Undo();
        EXPECT_FALSE(s.score->HasPendingBars()) << where;
        EXPECT_TRUE(Bytes(s) == before) << where << ": the score's bytes before the edit";
    }
}

// The dialog's large signature: the tracks that show it, the score's time-signature font and
// the words of the score and of the run's first bar; undo and redo exchange them, and every
// bar is recalculated then.
TEST(MeterTask, UndoAndRedoGiveTheScoresFontAndWordsAndTheTracksSwitchesBack) {
    for (const int lastBar : {2, 5}) {
        SCOPED_TRACE(lastBar);
        EditScore s;
        ASSERT_GE(s.score->GetTrackCount(), 2);
        const auto before = Bytes(s);
        const FontRef font = s.score->staffLabelFont;
        std::vector<std::uint8_t> words(s.score->largeMeterWords, s.score->largeMeterWords + 12);
        std::vector<std::uint8_t> switches;
        for (int t = 0; t < s.score->GetTrackCount(); ++t) switches.push_back(s.score->GetTrack(t)->GetDisplaySwitches());
        s.doc->SetCurrentBar(2, false);
        RunTask(s, new ThreeFourTask(2, lastBar, true), 34006);
        auto expectApplied = [&] {
            EXPECT_EQ(s.score->staffLabelFont.face, 3);
            EXPECT_EQ(s.score->staffLabelFont.size, 40);
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(s.score->largeMeterWords[i], i + 1);
                EXPECT_EQ(s.score->GetBar(2)->Bytes()[CBar::kMeterDisplayWord + i], i + 1);
            }
            for (int t = 0; t < s.score->GetTrackCount(); ++t)
                EXPECT_EQ((s.score->GetTrack(t)->GetDisplaySwitches() & 0x04) != 0, t == 1) << t;
            EXPECT_EQ(s.score->GetBar(2)->GetMeter()->GetNumerator(), 3);
        };
        expectApplied();
        s.doc->Undo();
        EXPECT_EQ(s.score->staffLabelFont.face, font.face);
        EXPECT_EQ(s.score->staffLabelFont.size, font.size);
        EXPECT_EQ(std::vector<std::uint8_t>(s.score->largeMeterWords, s.score->largeMeterWords + 12), words);
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            EXPECT_EQ(s.score->GetTrack(t)->GetDisplaySwitches(), switches[std::size_t(t)]) << t;
        EXPECT_TRUE(Bytes(s) == before);
        s.doc->Redo();
        expectApplied();
    }
}

// The bar-line palette and pop-up: the side by the insertion point's position, a repeat start
// always at the start and a final bar line always at the end.
TEST(BarlineTask, TheSideFollowsThePositionAndTheKind) {
    struct Case {
        const char* what;
        int command, position, opening, closing;
    };
    const Case cases[] = {
        {"double in the first half", CBarlineTask::kDouble, 100, 1, 0},
        {"double in the second half", CBarlineTask::kDouble, 700, 0, 1},
        {"dotted at 511 (still the start)", CBarlineTask::kDotted, 511, 5, 0},
        {"invisible at 512 (the end)", CBarlineTask::kInvisible, 512, 0, 6},
        {"repeat start in the second half", CBarlineTask::kRepeatStart, 900, 2, 0},
        {"final in the first half", CBarlineTask::kFinal, 10, 0, 4},
    };
    for (const Case& c : cases) {
        EditScore s;
        s.doc->SetCurrentBar(3, false);
        s.doc->location.position = std::int16_t(c.position);
        const auto before = Bytes(s);
        RunTask(s, new CBarlineTask, c.command);
        EXPECT_EQ(s.score->GetBar(3)->GetOpeningKind(), c.opening) << c.what;
        EXPECT_EQ(s.score->GetBar(3)->GetClosingKind(), c.closing) << c.what;
        ExpectUndoneToBytes(s, before, c.what);
    }
}

TEST(BarlineTask, FirstAndFinalBarLinesAreTheScoresOwn) {
    EditScore s;
    // One track: the plain bar line on bar 0 turns the opening bar line on and off.
    s.score->DeleteTrack(2);
    s.score->DeleteTrack(1);
    s.score->RecalcBars(false);
    ASSERT_EQ(s.score->GetTrackCount(), 1);
    s.doc->SetCurrentBar(0, false);
    s.doc->location.position = 0;
    const std::uint8_t single = s.score->singleTrack;
    const auto before = Bytes(s);
    RunTask(s, new CBarlineTask, CBarlineTask::kPlain);
    EXPECT_EQ(s.score->singleTrack, single ? 0 : 1);
    s.doc->location.position = 0;
    RunTask(s, new CBarlineTask, CBarlineTask::kPlain);
    EXPECT_EQ(s.score->singleTrack, single);
    s.doc->Undo();
    ExpectUndoneToBytes(s, before, "first bar line");
    // A final bar line on the last bar is the score's: the bar keeps a plain one.
    const int last = s.score->GetBarCount() - 1;
    s.score->noAutomaticFinalBarline = 1;
    s.doc->SetCurrentBar(last, false);
    RunTask(s, new CBarlineTask, CBarlineTask::kFinal);
    EXPECT_EQ(s.score->GetBar(last)->GetClosingKind(), 0);
    EXPECT_EQ(s.score->noAutomaticFinalBarline, 0);
    s.doc->location.position = 900;
    RunTask(s, new CBarlineTask, CBarlineTask::kPlain);
    EXPECT_EQ(s.score->noAutomaticFinalBarline, 1);
    s.doc->Undo();
    EXPECT_EQ(s.score->noAutomaticFinalBarline, 0);
}

TEST(BreakLineTask, TheTracksJoinsGoInEverySystem) {
    EditScore s;
    for (int l = 0; l < s.score->GetLineCount(); ++l)
        for (int t = 0; t < 2; ++t) {
            CStaff* st = s.score->GetLine(l)->GetStaff(t);
            st->SetStaffFlags(std::uint8_t(st->GetStaffFlags() | CStaff::kGroupContinuesBit));
        }
    const auto before = Bytes(s);
    s.doc->location.trackIndex = 1;
    RunTask(s, new CBreakLineTask, 4300);
    for (int l = 0; l < s.score->GetLineCount(); ++l) {
        EXPECT_FALSE(s.score->GetLine(l)->GetStaff(1)->GetStaffFlags() & CStaff::kGroupContinuesBit) << l;
        EXPECT_TRUE(s.score->GetLine(l)->GetStaff(0)->GetStaffFlags() & CStaff::kGroupContinuesBit) << l;
    }
    ExpectUndoneToBytes(s, before, "joins");
}

// Measure > Multi-bar Rest with the dialog's count typed.
void MultiRest(EditScore& s, int bar, const char* count) {
    s.doc->SetCurrentBar(bar, false);
    ui::OnNextModal([count](CDialog& d) {
        d.SetDlgItemText(CMultiBarDlg::kCount, count);
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(CMultiBarTask::kNew);
}

TEST(MultiBarTask, SpansStopAtAnotherRestAndTheEndAndOneBarTakesARestAway) {
    EditScore s;
    ui::Session session;
    const int last = s.score->GetBarCount() - 1;
    MultiRest(s, 6, "3");
    ASSERT_EQ(s.score->GetBar(6)->GetMultiRestSpan(), 3);
    EXPECT_TRUE(s.score->GetBar(7)->IsCovered());
    const auto withRest = Bytes(s);
    MultiRest(s, 3, "5");
    EXPECT_EQ(s.score->GetBar(3)->GetMultiRestSpan(), 3) << "stops before bar 6, which starts a rest";
    EXPECT_EQ(s.score->GetBar(6)->GetMultiRestSpan(), 3);
    ExpectUndoneToBytes(s, withRest, "span before a rest");
    MultiRest(s, last - 1, "5");
    EXPECT_EQ(s.score->GetBar(last - 1)->GetMultiRestSpan(), 2) << "stops at the last bar";
    ExpectUndoneToBytes(s, withRest, "span at the end");
    MultiRest(s, 6, "1");
    EXPECT_EQ(s.score->GetBar(6)->GetMultiRestSpan(), 0);
    EXPECT_FALSE(s.score->GetBar(7)->IsCovered());
    EXPECT_FALSE(s.score->GetBar(8)->IsCovered());
    ExpectUndoneToBytes(s, withRest, "rest taken away");
    EXPECT_EQ(s.score->GetBar(6)->GetMultiRestSpan(), 3);
}

// The preview's handles, dragged: the ends stop 5 short of the centre and set the length, the
// number moves 20 units of distance for each pixel away from the bar.
TEST(MultiBarDlg, ThePreviewsHandlesFollowTheMouse) {
    EditScore s;
    ui::Session session;
    CMultiBarDlg dlg;
    dlg.record[CMultiBarDlg::kFillByte] = 100;
    rec::Put<std::int16_t>(dlg.record, CMultiBarDlg::kNumberDistance, 240);
    dlg.count = 4;
    dlg.numberFont = FontRef{0, 12, 0, 0};
    dlg.rangeFont = FontRef{0, 10, 0, 0};
    RECT area{};
    int fillAfterLeft = -1, fillAfterRight = -1, distanceAfterNumber = -1;
    ui::OnNextModal([&](CDialog& d) {
        area = dlg.PreviewArea();
        const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        const int width = area.right - area.left;
        // The left end from the area's left edge (fill 100) to 60 in.
        ui::Drag(&d, {POINT{area.left, cy}, POINT{area.left + 30, cy}, POINT{area.left + 60, cy}});
        ui::Call([&] { fillAfterLeft = dlg.record[CMultiBarDlg::kFillByte]; });
        // The right end, now 60 in, past the centre: it stops 5 right of it.
        ui::Drag(&d, {POINT{area.right - 60, cy}, POINT{cx - 20, cy}});
        ui::Call([&] { fillAfterRight = dlg.record[CMultiBarDlg::kFillByte]; });
        // The number, above the staff at 240 / 20 + 21 over the centre, 3 pixels up.
        const int numberY = cy - (240 / 20 + 21);
        ui::Drag(&d, {POINT{cx, numberY}, POINT{cx, numberY - 3}});
        ui::Call([&] { distanceAfterNumber = rec::Get<std::int16_t>(dlg.record, CMultiBarDlg::kNumberDistance); });
        ui::ClickControl(&d, IDOK);
        (void)width;
    });
    ASSERT_TRUE(dlg.RunModal(CMultiBarDlg::kTemplateId));
    const int width = area.right - area.left;
    EXPECT_EQ(fillAfterLeft, 100 - 60 * 200 / width);
    EXPECT_EQ(fillAfterRight, std::max(10, 100 - (width / 2 - 5) * 200 / width)) << "the end stops 5 from the centre";
    EXPECT_EQ(distanceAfterNumber, 240 + 3 * 20);
    EXPECT_EQ(dlg.record[CMultiBarDlg::kFillByte], fillAfterRight);
}

// Octave lines: with no selected notes or rests the line covers the insertion point's bar on its
// track (the menu and palette commands run the operation only while something is selected).
TEST(OttavaTask, NoSelectedNotesCoversTheCurrentBar) {
    EditScore s;
    s.doc->SetCurrentBar(5, false);
    s.doc->location.trackIndex = 1;
    const auto before = Bytes(s);
    s.doc->OnCommandRange(CAddOttavaTask::kAdd);
    EXPECT_EQ(s.doc->GetUndoCount(), 0) << "the command waits for a selection";
    RunTask(s, new CAddOttavaTask, CAddOttavaTask::kAdd);
    std::vector<COttava*> pieces;
    for (CBarItem* i : s.Live(1, 5))
        if (i->TypeCode() == COttava::kTypeCode) pieces.push_back(static_cast<COttava*>(i));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0]->IsStart() && pieces[0]->IsEnd());
    EXPECT_EQ(pieces[0]->PositionField(), 0);
    EXPECT_EQ(pieces[0]->GetEndPosition(), kBarEnd);
    EXPECT_EQ(pieces[0]->GetKind(), 0);
    EXPECT_EQ(pieces[0]->GetYOffset(), -600);
    ExpectUndoneToBytes(s, before, "octave line added");
}

COttava* OttavaIn(EditScore& s, int t, int b);

// Over selected notes the line runs from the selection's first note to just past its last, and
// the selection's walk deselects them first; undo gives the score back with the notes
// deselected, as every walk that deselects leaves them.
TEST(OttavaTask, SelectedNotesAreWalkedAndCovered) {
    EditScore s;
    s.AddNote(0, 2, 480, 2, {60});
    s.AddNote(0, 3, 0, 2, {62});
    s.score->RecalcBars(false);
    const auto unselected = Bytes(s);
    CSelect* sel = s.doc->GetSelection();
    sel->SelectSpan(0, 2, 0, 0, 3, 1024, true);
    sel->Recount();
    ASSERT_GT(sel->GetNoteCount(), 0);
    const int from = sel->lower[kExtentPosition], to = sel->upper[kExtentPosition];
    RunTask(s, new CAddOttavaTask, CAddOttavaTask::kAdd);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    COttava* first = OttavaIn(s, 0, 2);
    COttava* last = OttavaIn(s, 0, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->PositionField(), from);
    EXPECT_GT(last->GetEndPosition(), to);
    EXPECT_EQ(sel->GetItemCount(), 0);
    for (int b : {2, 3})
        for (CBarItem* i : s.Live(0, b)) EXPECT_FALSE(i->IsSelectedBit()) << b;
    ExpectUndoneToBytes(s, unselected, "octave line over a selection");
}

// The octave line dialog's answer: an octave down, the line style off.
struct OctaveDownTask : CAddOttavaTask {
    // The dialog answered OK with what the operation gave it.
    bool RunDialog() override { return true; }
    bool Prepare() override {
        if (!CAddOttavaTask::Prepare()) return false;
        kind = 1;
        flags[1] = 0;
        return true;
    }
};

COttava* OttavaIn(EditScore& s, int t, int b) {
    for (CBarItem* i : s.Live(t, b))
        if (i->TypeCode() == COttava::kTypeCode) return static_cast<COttava*>(i);
    return nullptr;
}

// An edit rewrites every piece of a three-bar line and stops at the one marked last: a piece of
// the same identifier in the bar after belongs to no chain of it.
TEST(OttavaTask, AnEditRewritesTheLinesPiecesUpToTheLast) {
    EditScore s;
    ASSERT_TRUE(s.score->ApplyOttava(2, 0, 4, 900, 0, -600, 0, true, true, true, true, 0));
    ASSERT_TRUE(s.score->ApplyOttava(5, 0, 5, 900, 0, -600, 0, true, true, true, true, 0));
    const int identifier = OttavaIn(s, 0, 2)->GetIdentifier();
    rec::Put<std::uint8_t>(OttavaIn(s, 0, 5), COttava::kIdentifier, std::uint8_t(identifier));
    const auto before = Bytes(s);
    g_model.hitItem = OttavaIn(s, 0, 3);
    s.doc->location.item = nullptr;
    RunTask(s, new OctaveDownTask, CAddOttavaTask::kEdit);
    for (int b = 2; b <= 4; ++b) {
        COttava* p = OttavaIn(s, 0, b);
        ASSERT_NE(p, nullptr) << b;
        EXPECT_EQ(p->GetKind(), 1) << b;
        EXPECT_EQ(p->GetFlags() & 0x0F, 0x0F & ~0x01) << b << ": the second flag is bit 0";
        EXPECT_EQ(p->GetShift(), -12) << b;
    }
    EXPECT_EQ(OttavaIn(s, 0, 5)->GetKind(), 0) << "past the piece marked last";
    ExpectUndoneToBytes(s, before, "octave line edited");
}

// An octave line's edit through its dialog: two octaves up, the line hidden, the short texts
// off; OK gives every piece the kind and options (one undo step), Cancel changes no byte.
TEST(OttavaTask, TheDialogsKindAndOptionsReachEveryPieceAndCancelChangesNothing) {
    for (const int button : {IDOK, IDCANCEL}) {
        EditScore s;
        ui::Session session;
        ASSERT_TRUE(s.score->ApplyOttava(2, 0, 3, 900, 0, -600, 0, true, true, true, true, 0));
        const auto before = Bytes(s);
        g_model.hitItem = OttavaIn(s, 0, 2);
        s.doc->location.item = nullptr;
        bool styleEnabled = true;
        ui::OnNextModal([&](CDialog& d) {
            ui::ClickControl(&d, COttavaDlg::kFirstKind + 2);
            ui::ClickControl(&d, COttavaDlg::kShortTexts);
            ui::ClickControl(&d, COttavaDlg::kLineShown);
            ui::Call([&] { styleEnabled = d.GetDlgItem(COttavaDlg::kDashed)->IsWindowEnabled() != FALSE; });
            ui::ClickControl(&d, button);
        });
        s.doc->OnCommandRange(CAddOttavaTask::kEdit);
        ui::RunUntilIdle();
        EXPECT_FALSE(styleEnabled) << "the style waits for the line";
        if (button == IDCANCEL) {
            EXPECT_TRUE(Bytes(s) == before) << "cancelled";
            EXPECT_EQ(s.doc->GetUndoCount(), 0);
            continue;
        }
        for (int b = 2; b <= 3; ++b) {
            COttava* p = OttavaIn(s, 0, b);
            ASSERT_NE(p, nullptr) << b;
            EXPECT_EQ(p->GetKind(), 2) << b;
            EXPECT_EQ(p->GetShift(), 24) << b;
            // Bit 1 the short texts and bit 2 the line, both now off; the style and brackets kept.
            EXPECT_EQ(p->GetFlags() & 0x0F, 0x0F & ~0x06) << b;
        }
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        ExpectUndoneToBytes(s, before, "octave line edited in its dialog");
    }
}

// Justify with nothing selected takes the insertion point's bar only; with bars selected, those.
TEST(JustifyTask, TheSelectionsBarsOrTheInsertionBar) {
    EditScore s;
    s.doc->SetCurrentBar(4, false);
    auto* alone = new CJustifyTask;
    alone->Attach(s.doc.get(), 34013, 0);
    s.doc->DoTask(alone);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    EXPECT_EQ(alone->firstBar, 4);
    EXPECT_EQ(alone->lastBar, 4);
    EXPECT_FALSE(alone->layoutChanged);
    for (int t = 0; t < s.score->GetTrackCount(); ++t) EXPECT_TRUE(alone->HasSavedTrackBars(t)) << t;
    s.SelectExtent(1, 1, 2, 6);
    auto* range = new CJustifyTask;
    range->Attach(s.doc.get(), 34013, 0);
    s.doc->DoTask(range);
    EXPECT_EQ(range->firstBar, 2);
    EXPECT_EQ(range->lastBar, 6);
    EXPECT_TRUE(range->layoutChanged);
    for (int t = 0; t < s.score->GetTrackCount(); ++t) EXPECT_TRUE(range->HasSavedTrackBars(t)) << "every track, " << t;
}

// The property dialog's answer: a value written into the scratch record at an offset, the
// scope left as the operation gives it.
template <class Task>
struct AnsweredTask : Task {
    AnsweredTask(int at, int value) : at(at), value(value) {}
    bool RunDialog() override {
        this->scratch[std::size_t(at)] = std::uint8_t(value);
        return true;
    }
    int at, value;
};

CBarItem* AddItem(EditScore& s, int t, int b, int type, int time) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    return tb->NewItem(type, time);
}

CBarItem* FirstOfType(EditScore& s, int t, int b, int type) {
    for (CBarItem* i : s.Live(t, b))
        if (i->TypeCode() == type) return i;
    return nullptr;
}

// A dynamic's edit passes its velocity to the dynamics of the same mark in its track (scope 1)
// or every track (scope 2), never to another mark's.
TEST(EditDynamicTask, TheScopeReachesTheSameMarkInItsTrackOrEveryTrack) {
    struct Place {
        int t, b, mark;
    };
    const Place places[] = {{0, 1, 5}, {0, 3, 5}, {1, 2, 5}, {2, 4, 6}};
    struct Case {
        int scope;
        bool changed[4];
    };
    const Case cases[] = {{0, {true, false, false, false}}, {1, {true, true, false, false}}, {2, {true, true, true, false}}};
    for (const Case& c : cases) {
        EditScore s;
        for (const Place& p : places) {
            CBarItem* d = AddItem(s, p.t, p.b, CDynamic::kType, 0);
            CDynamic::Of(d)->SetMark(p.mark);
            CDynamic::Of(d)->SetValue(64);
        }
        const auto before = Bytes(s);
        g_model.hitItem = FirstOfType(s, 0, 1, CDynamic::kType);
        g_edit.dynamicScope = c.scope;
        RunTask(s, new AnsweredTask<CEditDynamicTask>(CDynamic::kValue, 99), 4103);
        for (int k = 0; k < 4; ++k) {
            const Place& p = places[k];
            EXPECT_EQ(CDynamic::Of(FirstOfType(s, p.t, p.b, CDynamic::kType))->GetValue(), c.changed[k] ? 99 : 64)
                << "scope " << c.scope << ", dynamic " << k;
        }
        ExpectUndoneToBytes(s, before, "dynamic");
    }
}

// A hairpin's scope: above 0 its track, above 1 every track; only hairpins of the same shape.
TEST(EditCrescTask, TheScopeReachesTheSameShape) {
    struct Place {
        int t, b, shape;
    };
    const Place places[] = {{0, 1, 0}, {0, 3, 0}, {2, 2, 0}, {1, 4, 1}};
    struct Case {
        int scope;
        bool changed[4];
    };
    const Case cases[] = {{0, {true, false, false, false}}, {1, {true, true, false, false}}, {3, {true, true, true, false}}};
    for (const Case& c : cases) {
        EditScore s;
        for (const Place& p : places) {
            CBarItem* h = AddItem(s, p.t, p.b, CCresc::kType, 0);
            CCresc::Of(h)->SetShape(p.shape);
            CCresc::Of(h)->SetCurveValue(3, 10);
        }
        const auto before = Bytes(s);
        g_model.hitItem = FirstOfType(s, 0, 1, CCresc::kType);
        g_edit.hairpinScope = c.scope;
        RunTask(s, new AnsweredTask<CEditCrescTask>(CCresc::kCurve + 3, 77), 4115);
        for (int k = 0; k < 4; ++k) {
            const Place& p = places[k];
            EXPECT_EQ(CCresc::Of(FirstOfType(s, p.t, p.b, CCresc::kType))->GetCurveValue(3), c.changed[k] ? 77 : 10)
                << "scope " << c.scope << ", hairpin " << k;
        }
        ExpectUndoneToBytes(s, before, "hairpin");
    }
}

// The bar number dialog's answer: the vertical offset, when given.
struct BarNumberAnswer : CBarNumTask {
    explicit BarNumberAnswer(int y = 0) : y(y) {}
    bool Prepare() override {
        if (!CBarNumTask::Prepare()) return false;
        if (y) rec::Put<std::int16_t>(record, CBarNumber::kYOffset, std::int16_t(y));
        return true;
    }
    int y;
};

// The bar-number dialog ends with OK as it opened.
void AnswerBarNumberDialog() {
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
}

// Bar 0 always stores its bar number; a later bar stores one only when it differs from the one it
// inherits.
TEST(BarNumTask, ABarNumberLikeTheInheritedOneIsNotStored) {
    EditScore s;
    ui::Session session;
    s.doc->SetCurrentBar(0, false);
    AnswerBarNumberDialog();
    RunTask(s, new BarNumberAnswer, CBarNumTask::kMenu);
    ASSERT_NE(s.score->GetBar(0)->GetBarNumberItem(true), nullptr);
    const auto before = Bytes(s);
    s.doc->SetCurrentBar(5, false);
    AnswerBarNumberDialog();
    RunTask(s, new BarNumberAnswer, CBarNumTask::kMenu);
    EXPECT_EQ(s.score->GetBar(5)->GetBarNumberItem(true), nullptr) << "the same as bar 0's";
    s.doc->SetCurrentBar(5, false);
    AnswerBarNumberDialog();
    RunTask(s, new BarNumberAnswer(-720), CBarNumTask::kMenu);
    CBarItem* own = s.score->GetBar(5)->GetBarNumberItem(true);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(rec::Get<std::int16_t>(own, CBarNumber::kYOffset), -720);
    s.doc->Undo();
    ExpectUndoneToBytes(s, before, "bar number");
}

// A new bar number takes the score's bar-number font, and the score takes the font the dialog
// gave; undo gives the score's font back.
TEST(BarNumTask, TheScoreTakesTheBarNumbersFont) {
    struct SizedAnswer : CBarNumTask {
        bool Prepare() override {
            if (!CBarNumTask::Prepare()) return false;
            preparedSize = rec::Get<std::int16_t>(record, CBarNumber::kFont + 2);
            rec::Put<std::int16_t>(record, CBarNumber::kFont + 2, 77);
            return true;
        }
        int preparedSize = 0;
    };
    EditScore s;
    ui::Session session;
    s.score->GetBar(0)->RemoveBarNumberItem();
    s.score->Reindex();
    ASSERT_EQ(s.score->GetBar(0)->GetBarNumberItem(false), nullptr);
    s.score->textFont1.size = 33;
    const auto before = Bytes(s);
    s.doc->SetCurrentBar(0, false);
    AnswerBarNumberDialog();
    auto* task = new SizedAnswer;
    RunTask(s, task, CBarNumTask::kMenu);
    EXPECT_EQ(task->preparedSize, 33);
    EXPECT_EQ(s.score->textFont1.size, 77);
    ExpectUndoneToBytes(s, before, "bar-number font");
    EXPECT_EQ(s.score->textFont1.size, 33);
    s.doc->Redo();
    EXPECT_EQ(s.score->textFont1.size, 77);
}

// A bar number's edit on a bar whose link is -1 or names no bar of the score finds no bar number:
// nothing is edited and no undo entry is made.
TEST(BarNumTask, ALinkOfMinusOneOrOutsideTheScoreIsNoLink) {
    for (const int link : {-1, 999, -5}) {
        EditScore s;
        CBar* bar = s.score->GetBar(3);
        rec::Put<std::int16_t>(bar, CBar::kBarNumberLink, std::int16_t(link));
        EXPECT_EQ(bar->GetBarNumberItem(false), nullptr) << link;
        const auto before = Bytes(s);
        g_model.hitBar = bar;
        RunTask(s, new CBarNumTask, CBarNumTask::kEdit);
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << link;
        EXPECT_TRUE(Bytes(s) == before) << link;
        g_model.hitBar = nullptr;
    }
}

// The bar-number dialog: the first number shown gives the number offset from the bar; letters
// switched off disable their fields and keep the first letter; the sample let go near the
// preview's right edge takes the right anchor and stands there again when the dialog opens
// anew.
TEST(BarNumDlg, TheFirstNumberLettersAndTheSamplesAnchor) {
    EditScore s;
    ui::Session session;
    alignas(8) std::uint8_t record[CBarNumTask::kRecordSize] = {};
    rec::Put<std::int16_t>(record, rec::kSize, std::int16_t(CBarNumTask::kRecordSize));
    ASSERT_NE(CBarNumber::Construct(record), nullptr);
    record[CBarNumber::kFlags] |= CBarNumber::kLettersBit;
    record[CBarNumber::kFirstLetter] = 'C';
    bool letterFieldOff = false;
    RECT dropped{};
    {
        CBarNumDlg dlg(record, 1, 1);
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CBarNumDlg::kFirstNumber, "5");
            ui::ClickControl(&d, CBarNumDlg::kLetters);
            ui::Call([&] { letterFieldOff = !d.GetDlgItem(CBarNumDlg::kFirstLetter)->IsWindowEnabled(); });
            RECT sample{}, preview{};
            dlg.GetControlRect(CBarNumDlg::kSample, &sample);
            dlg.GetControlRect(CBarNumDlg::kPreview, &preview);
            const POINT from{(sample.left + sample.right) / 2, (sample.top + sample.bottom) / 2};
            const POINT to{preview.right - 10, from.y + 3};
            ui::Drag(&d, {from, POINT{(from.x + to.x) / 2, from.y + 1}, to});
            ui::Call([&] { dlg.GetControlRect(CBarNumDlg::kSample, &dropped); });
            ui::ClickControl(&d, IDOK);
        });
        ASSERT_TRUE(dlg.RunModal(CBarNumDlg::kTemplateId));
    }
    EXPECT_EQ(rec::Get<std::int16_t>(record, CBarNumber::kNumberOffset), 3) << "5 shown from bar 1";
    EXPECT_TRUE(letterFieldOff);
    EXPECT_FALSE(record[CBarNumber::kFlags] & CBarNumber::kLettersBit);
    EXPECT_EQ(record[CBarNumber::kFirstLetter], 'C');
    EXPECT_EQ(record[CBarNumber::kStaff], 1) << "the current track";
    EXPECT_EQ((record[CBarNumber::kFlags] >> CBarNumber::kAnchorShift) & 3, 2) << "the right anchor";
    EXPECT_EQ(rec::Get<std::int16_t>(record, CBarNumber::kYOffset), -360 + 3 * 20);
    RECT reopened{};
    {
        CBarNumDlg dlg(record, 1, 1);
        ui::OnNextModal([&](CDialog& d) {
            dlg.GetControlRect(CBarNumDlg::kSample, &reopened);
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(dlg.RunModal(CBarNumDlg::kTemplateId));
    }
    EXPECT_EQ(reopened.left, dropped.left);
    EXPECT_EQ(reopened.top, dropped.top);
    EXPECT_GT(dropped.left, 0);
}

// A bar number's edit (a double click on it, command 4100) opens the dialog on the bar's item.
TEST(BarNumDlg, TheBarNumbersEditOpensIt) {
    EditScore s;
    ui::Session session;
    CBar* bar = s.score->GetBar(0);
    CBarItem* item = bar->GetBarNumberItem(true);
    ASSERT_NE(item, nullptr);
    bool opened = false;
    ui::OnNextModal([&](CDialog& d) {
        opened = dynamic_cast<CBarNumDlg*>(&d) != nullptr;
        d.SetDlgItemText(CBarNumDlg::kFirstNumber, "7");
        ui::ClickControl(&d, IDOK);
    });
    g_model.hitBar = bar;
    bar->MakeCurrent();
    item->OpenProperties(0, 0);
    ui::RunUntilIdle();
    g_model.hitBar = nullptr;
    EXPECT_TRUE(opened);
    CBarItem* now = s.score->GetBar(0)->GetBarNumberItem(true);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(rec::Get<std::int16_t>(now, CBarNumber::kNumberOffset), 6);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
}

// A head shape on a percussion staff: a head at the staff position of a drum of that shape
// plays the drum's key; a head no drum of that shape stands at keeps its key.
TEST(HeadTask, PercussionHeadsTakeTheDrumMapsKeyOrKeepTheirs) {
    EditScore s;
    CTrack* track = s.score->GetTrack(0);
    track->SetStaffKind(1);
    ASSERT_TRUE(track->IsPercussionStaff());
    rec::Put<std::uint8_t>(track, CTrack::kDrumHeads + 3, 5);
    rec::Put<std::uint8_t>(track, CTrack::kDrumPositions + 3, 2);
    rec::Put<std::uint8_t>(track, CTrack::kDrumKeys + 3, 40);
    s.AddNote(0, 1, 0, 2, {62}, 0, true);
    s.AddNote(0, 1, 960, 2, {64}, 0, true);
    s.SelectExtent(0, 0, 1, 1);
    auto* task = new CHeadTask;
    task->Attach(s.doc.get(), 4903, 5);
    s.doc->DoTask(task);
    std::vector<int> keys, shapes;
    for (CBarItem* i : s.Live(0, 1))
        if (i->IsNote()) {
            auto* note = static_cast<CRawNote*>(static_cast<CRawHead*>(i));
            keys.push_back(note->Head(0)->Byte(NoteHead::kPitch));
            shapes.push_back(note->Head(0)->Shape());
        }
    EXPECT_EQ(keys, (std::vector<int>{40, 64}));
    EXPECT_EQ(shapes, (std::vector<int>{5, 5}));
    // The walk deselects, and its undo gives the notes back unselected (no stale selection).
    s.doc->Undo();
    keys.clear();
    shapes.clear();
    for (CBarItem* i : s.Live(0, 1))
        if (i->IsNote()) {
            auto* note = static_cast<CRawNote*>(static_cast<CRawHead*>(i));
            keys.push_back(note->Head(0)->Byte(NoteHead::kPitch));
            shapes.push_back(note->Head(0)->Shape());
        }
    EXPECT_EQ(keys, (std::vector<int>{62, 64}));
    EXPECT_EQ(shapes, (std::vector<int>{0, 0}));
}

// The guitar frame's dialog answer: a capo fret.
struct CapoFiveFrame : CEditGuitarFrameTask {
    bool RunDialog() override {
        scratch[96] = 5;
        return true;
    }
};

// The guitar frame's edit writes the dialog's frame before the operation runs: its bar is saved
// first, so that undo gives the frame back.
TEST(EditGuitarFrameTask, TheFramesBarIsSavedBeforeTheFrameIsWritten) {
    EditScore s;
    CBarItem* frame = AddItem(s, 0, 2, 40, 0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->TypeCode(), 40);
    const auto before = Bytes(s);
    g_model.hitItem = FirstOfType(s, 0, 2, 40);
    RunTask(s, new CapoFiveFrame, 4114);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    EXPECT_EQ(rec::Get<std::uint8_t>(FirstOfType(s, 0, 2, 40), 96), 5);
    ExpectUndoneToBytes(s, before, "guitar frame");
}

// The playback dialog's answer: a legato percentage.
struct LegatoAnswer : CEditPlaybackTask {
    explicit LegatoAnswer(int percent) : percent(percent) {}
    bool RunDialog() override {
        playback.legato = percent;
        playback.applyLegato = true;
        return true;
    }
    int percent;
};

// The playback dialog's answer for a symbol: a setting whose first byte is 9, with a scope.
struct SymbolPlaybackAnswer : CEditPlaybackTask {
    explicit SymbolPlaybackAnswer(int scope) : scope(scope) {}
    bool RunDialog() override {
        playback.block[0] = 9;
        playback.scope = scope;
        return true;
    }
    int scope;
};

// A symbol's playback setting passes to the like symbols of the insertion point's track (scope
// 1) or of every track (2), never to another kind of item.
TEST(EditPlaybackTask, TheScopeReachesLikeItemsOfTheTrackOrEveryTrack) {
    struct Place {
        int t, b, type;
    };
    const Place places[] = {{0, 1, CSymbol::kTypeCode}, {0, 3, CSymbol::kTypeCode}, {2, 2, CSymbol::kTypeCode}, {0, 2, kSlur}};
    struct Case {
        int scope;
        bool changed[4];
    };
    const Case cases[] = {{0, {true, false, false, false}}, {1, {true, true, false, false}}, {2, {true, true, true, false}}};
    for (const Case& c : cases) {
        EditScore s;
        for (const Place& p : places) ASSERT_NE(AddItem(s, p.t, p.b, p.type, 0), nullptr);
        std::vector<int> was;
        for (const Place& p : places) {
            CBarItem* i = FirstOfType(s, p.t, p.b, p.type);
            ASSERT_GE(CEditPlaybackTask::PlaybackOffset(i), 0);
            ASSERT_NE(i->Bytes()[CEditPlaybackTask::PlaybackOffset(i)], 9);
            was.push_back(i->Bytes()[CEditPlaybackTask::PlaybackOffset(i)]);
        }
        const auto before = Bytes(s);
        s.doc->location.trackIndex = 0;
        g_model.hitItem = FirstOfType(s, 0, 1, CSymbol::kTypeCode);
        RunTask(s, new SymbolPlaybackAnswer(c.scope), 4111);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        for (int k = 0; k < 4; ++k) {
            const Place& p = places[k];
            CBarItem* i = FirstOfType(s, p.t, p.b, p.type);
            EXPECT_EQ(i->Bytes()[CEditPlaybackTask::PlaybackOffset(i)], c.changed[k] ? 9 : was[std::size_t(k)])
                << "scope " << c.scope << ", item " << k;
        }
        ExpectUndoneToBytes(s, before, "playback scope");
    }
}

// A slur's legato percentage gives the notes of its voice under it that share of their written
// length; 0 % leaves them alone; a note of another voice or past the slur's end keeps its own.
TEST(EditPlaybackTask, ASlursLegatoSetsThePlayedLengthsUnderIt) {
    for (const int percent : {0, 50}) {
        EditScore s;
        s.AddNote(0, 2, 0, 2, {60});        // under the slur
        s.AddNote(0, 2, 960, 2, {62});      // under the slur
        s.AddNote(0, 3, 0, 2, {64});        // under the slur, in its end bar
        s.AddNote(0, 3, 960, 2, {65});      // past its end
        s.AddNote(0, 2, 0, 2, {67}, 1);     // another voice
        CTrkBar* tb = s.score->GetTrkBar(0, 2);
        tb->SetCurrent();
        CBarItem* slur = tb->NewItem(kSlur, 0);
        slur->SetPositionField(0);
        slur->SetEnd(1, 100);
        s.score->RecalcBars(false);
        std::vector<int> written;
        for (int b : {2, 3})
            for (CBarItem* i : s.Live(0, b))
                if (i->IsNote()) written.push_back(int(static_cast<CRawNote*>(static_cast<CRawHead*>(i))->GetDuration()));
        const auto before = Bytes(s);
        g_model.hitItem = FirstOfType(s, 0, 2, kSlur);
        RunTask(s, new LegatoAnswer(percent), 4102);
        std::vector<int> played, expected;
        std::size_t k = 0;
        for (int b : {2, 3})
            for (CBarItem* i : s.Live(0, b))
                if (i->IsNote()) {
                    auto* note = static_cast<CRawNote*>(static_cast<CRawHead*>(i));
                    played.push_back(rec::Get<std::uint16_t>(note->Head(0), NoteHead::kDuration));
                    const bool under = note->GetVoice() == 0 && (b == 2 || i->PositionField() <= 100);
                    expected.push_back(percent && under ? written[k] * percent / 100 : written[k]);
                    ++k;
                }
        EXPECT_EQ(played, expected) << percent << " %";
        ExpectUndoneToBytes(s, before, "legato");
    }
}

// An expression whose span would pass the score's last bar ends there.
TEST(EditExprTask, AnExpressionPastTheLastBarEndsThere) {
    EditScore s;
    const int last = s.score->GetBarCount() - 1;
    CBarItem* e = AddItem(s, 1, last - 2, CExpression::kType, 0);
    ASSERT_NE(e, nullptr);
    rec::Put<std::int16_t>(e, CExpression::kEndBar, 5);
    const auto before = Bytes(s);
    g_model.hitItem = FirstOfType(s, 1, last - 2, CExpression::kType);
    ui::Session session;
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    RunTask(s, new CEditExprTask, 4105);
    ui::RunUntilIdle();
    CBarItem* edited = FirstOfType(s, 1, last - 2, CExpression::kType);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(rec::Get<std::int16_t>(edited, CExpression::kEndBar), 2) << "bars " << last - 2 << " to " << last;
    int live = 0;
    for (CBarItem* i : s.Live(1, last - 2)) live += i->TypeCode() == CExpression::kType;
    EXPECT_EQ(live, 1) << "the old record went";
    ExpectUndoneToBytes(s, before, "expression");
}

// The bar commands leave the score as the whole passes leave it: the bar edits' shorter passes
// stand for the whole recalculation unless items or keys outside the bars changed.
TEST(BarTask, TheShorterPassesGiveWhatTheWholePassesGive) {
    struct Case {
        const char* what;
        bool insert;
        int position, count;
        bool slur;
    };
    const Case cases[] = {
        {"two bars inserted", true, 5, 2, false},
        {"two bars deleted", false, 3, 2, false},
        {"a slur lengthened over inserted bars", true, 4, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> results[2];
        for (const bool whole : {false, true}) {
            EditScore s;
            s.score->wholeScorePasses = whole;
            s.AddNote(1, 2, 0, 2, {65});
            if (c.slur) {
                CTrkBar* tb = s.score->GetTrkBar(0, 2);
                tb->SetCurrent();
                tb->NewItem(kSlur, 0)->SetEnd(3, 500);
            }
            s.score->RecalcBars(false);
            RunTask(s, new GivenBarTask(c.insert, c.position, c.count), c.insert ? CAddBarTask::kInsertMenu : CAddBarTask::kDeleteMenu);
            results[whole ? 1 : 0] = Bytes(s);
        }
        EXPECT_TRUE(results[0] == results[1]) << c.what;
    }
}

// The capo dialog's answer: fret 3, chord names above the fingering.
struct CapoThree : CCapoTask {
    bool RunDialog() override {
        fret = 3;
        mode = 1;
        return true;
    }
};

// Note > Capo: the score keeps the capo and every selected guitar frame takes it; a frame that
// is not selected keeps its own.
// The enclosure dialog's answer: a frame of line width 60, enclosed; apply-to-all as given.
struct AnsweredEnclosure : CEditEnclosureTask {
    explicit AnsweredEnclosure(int all) : all(all) {}
    bool RunDialog() override {
        enclosure.frame[10] = 60;
        enclosure.enclosed = 1;
        applyToAll = all;
        return true;
    }
    int all;
};

// An item's enclosure: the texts of every track, or a bar number and the other bars' bar
// numbers; without apply-to-all only the item's, and never a text that is not of its type.
TEST(EditEnclosureTask, ApplyToAllReachesEveryLikeItem) {
    auto text = [](EditScore& s, int t, int b) {
        std::vector<std::uint8_t> buffer(256);
        CText* made = CText::MakePlain(buffer.data(), int(buffer.size()), CText::kTypeCode, CText::kBarText, "dolce",
                                       FontRef{0, 12, 0, 0}, false);
        CTrkBar* tb = s.score->GetTrkBar(t, b);
        tb->SetCurrent();
        return tb->InsertCopy(made);
    };
    auto barNumber = [](EditScore& s, int b) {
        alignas(8) std::uint8_t buffer[CBarNumber::kSize] = {};
        rec::Put<std::int16_t>(buffer, rec::kSize, std::int16_t(CBarNumber::kSize));
        CBarNumber::Construct(buffer);
        return s.score->GetBar(b)->AddItem(reinterpret_cast<CBarItem*>(buffer));
    };
    auto enclosed = [](CBarItem* i) {
        const auto e = CEditEnclosureTask::GetEnclosure(i);
        return e.enclosed == 1 && e.frame[10] == 60;
    };
    for (const int all : {0, 1}) {
        SCOPED_TRACE(all);
        {
            EditScore s;
            text(s, 0, 1);
            text(s, 2, 3);
            CBarItem* dynamic = AddItem(s, 1, 2, CDynamic::kType, 0);
            ASSERT_NE(dynamic, nullptr);
            const auto before = Bytes(s);
            g_model.hitItem = FirstOfType(s, 0, 1, CText::kTypeCode);
            RunTask(s, new AnsweredEnclosure(all), CEditEnclosureTask::kCommand);
            ASSERT_EQ(s.doc->GetUndoCount(), 1);
            EXPECT_TRUE(enclosed(FirstOfType(s, 0, 1, CText::kTypeCode)));
            EXPECT_EQ(enclosed(FirstOfType(s, 2, 3, CText::kTypeCode)), all == 1);
            ExpectUndoneToBytes(s, before, "texts");
        }
        {
            EditScore s;
            CBarItem* first = barNumber(s, 0);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(barNumber(s, 4), nullptr);
            s.score->Reindex();
            const auto before = Bytes(s);
            g_model.hitItem = s.score->GetBar(4)->GetBarNumberItem(false);
            RunTask(s, new AnsweredEnclosure(all), CEditEnclosureTask::kCommand);
            EXPECT_TRUE(enclosed(s.score->GetBar(4)->GetBarNumberItem(false)));
            EXPECT_EQ(enclosed(s.score->GetBar(0)->GetBarNumberItem(false)), all == 1);
            ExpectUndoneToBytes(s, before, "bar numbers");
        }
    }
}

TEST(CapoTask, TheCapoIsCopiedToEachSelectedFrame) {
    EditScore s;
    for (int b : {1, 2, 4}) AddItem(s, 0, b, 40, 0);
    for (int b : {1, 2}) FirstOfType(s, 0, b, 40)->Select();
    s.SelectExtent(0, 0, 1, 2);
    const auto before = Bytes(s);
    RunTask(s, new CapoThree, 35803);
    EXPECT_EQ(s.score->capoFret, 3);
    EXPECT_EQ(s.score->capoMode, 1);
    for (int b : {1, 2}) {
        auto* f = static_cast<CGuitarFrame*>(FirstOfType(s, 0, b, 40));
        EXPECT_EQ(f->GetCapo(), 3) << b;
        EXPECT_EQ(f->GetCapoMode(), 1) << b;
    }
    EXPECT_EQ(static_cast<CGuitarFrame*>(FirstOfType(s, 0, 4, 40))->GetCapo(), 0);
    // The saved file keeps the capo in option bytes 12 and 13 of its header (the options
    // start at byte 6 of the header chunk's body, after its 8-byte tag and length).
    const auto saved = Bytes(s);
    ASSERT_GT(saved.size(), 30u);
    EXPECT_EQ(saved[8 + 6 + 12], 3);
    EXPECT_EQ(saved[8 + 6 + 13], 1);
    // Undo gives the score's capo back (the frames come back deselected, as every walk that
    // deselects leaves them).
    s.doc->Undo();
    EXPECT_EQ(s.score->capoFret, 0);
    EXPECT_EQ(Bytes(s)[8 + 6 + 12], before[8 + 6 + 12]);
    EXPECT_EQ(Bytes(s)[8 + 6 + 13], before[8 + 6 + 13]);
    for (int b : {1, 2}) EXPECT_EQ(static_cast<CGuitarFrame*>(FirstOfType(s, 0, b, 40))->GetCapo(), 0) << b;
    s.doc->Redo();
    EXPECT_EQ(s.score->capoFret, 3);
    EXPECT_EQ(s.score->capoMode, 1);
}

}  // namespace

// Removing a track: a rest shown on the removed staff comes back to its own; one shown across
// the removed staff stays on the staff it was shown on, now one staff nearer; others keep theirs.
TEST(TrackRemoval, CrossStaffRestsComeHomeOrKeepTheirStaff) {
    struct Case {
        const char* what;
        int removed, track, offset;
        int trackAfter, offsetAfter;
    };
    const Case cases[] = {
        {"down onto the removed staff", 1, 0, 1, 0, 0},
        {"up onto the removed staff", 1, 2, -1, 1, 0},
        {"down across the removed staff", 1, 0, 2, 0, 1},
        {"up across the removed staff", 1, 2, -2, 1, -1},
        {"up short of the removed staff", 1, 3, -1, 2, -1},
        {"down short of the removed staff", 2, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
        ASSERT_EQ(s.score->GetTrackCount(), 4);
        CBarItem* rest = s.AddRest(c.track, 1, 0, 3, false);
        rest->SetStartStaffOffset(c.offset);
        ASSERT_EQ(rest->GetStartStaffOffset(), c.offset);
        ASSERT_TRUE(rest->ReachesOtherStaff());
        ASSERT_TRUE(s.score->DeleteTrack(c.removed));
        CBarItem* after = nullptr;
        for (CBarItem* i : s.Live(c.trackAfter, 1))
            if (i->TypeCode() == 128 && i->GetVoice() == 3) after = i;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetStartStaffOffset(), c.offsetAfter);
    }
}

namespace {

// Where the model's current records stand after a track edit: the current track bar's track and
// bar, and the indexes of the current bar, track, system and staff (-1 where none is current).
struct Current {
    int trkBarTrack = -1, trkBarBar = -1, bar = -1, track = -1, system = -1, staff = -1;
    bool operator==(const Current&) const = default;
};
Current ReadCurrent(EditScore& s) {
    Current now;
    if (auto* tb = const_cast<CTrkBar*>(static_cast<const CTrkBar*>(g_model.currentTrkBar))) {
        now.trkBarTrack = tb->GetTrackIndex();
        now.trkBarBar = tb->GetBarIndex();
    }
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        if (s.score->GetBar(b) == g_model.currentBar) now.bar = b;
    for (int t = 0; t < s.score->GetTrackCount(); ++t)
        if (s.score->GetTrack(t) == g_model.currentTrack) now.track = t;
    for (int l = 0; l < s.score->GetLineCount(); ++l)
        if (s.score->GetLine(l) == g_model.currentLine) now.system = l;
    if (g_model.currentLine)
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            if (g_model.currentLine->GetStaff(t) == g_model.currentStaff) now.staff = t;
    return now;
}

}  // namespace

// The removal mends the rests reaching across the removed staff wherever they stand in the
// tracks between the first and the last, whose runs the walk after the removal finds by the first
// walk's notes: five tracks of 24 bars, track 2 removed, rests of track 1 shown two staves down
// (across track 2, so one staff down afterwards) in bars 0, 1, 2 and 23, of track 3 two staves up
// (one up afterwards, as track 2) in bars 0, 5, 6 and 23, and of track 4 one staff up (onto track 3,
// which stays: still one up, as track 3) in bars 0 and 23.
TEST(TrackRemoval, RestsAcrossTheRemovedStaffAreMendedInEveryBarOfTheMiddleTracks) {
    struct Placed {
        int track, bar, offset;
        int trackAfter, offsetAfter;
    };
    const Placed rests[] = {
        {1, 0, 2, 1, 1},   {1, 1, 2, 1, 1},   {1, 2, 2, 1, 1},   {1, 23, 2, 1, 1},
        {3, 0, -2, 2, -1}, {3, 5, -2, 2, -1}, {3, 6, -2, 2, -1}, {3, 23, -2, 2, -1},
        {4, 0, -1, 3, -1}, {4, 23, -1, 3, -1},
    };
    EditScore s;
    ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
    ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
    ASSERT_EQ(s.score->GetTrackCount(), 5);
    ASSERT_EQ(s.score->GetBarCount(), 24);
    for (const Placed& p : rests) {
        CBarItem* rest = s.AddRest(p.track, p.bar, 0, 3, false);
        rest->SetStartStaffOffset(p.offset);
        ASSERT_TRUE(rest->ReachesOtherStaff());
    }
    ASSERT_TRUE(s.score->DeleteTrack(2));
    ASSERT_EQ(s.score->GetTrackCount(), 4);
    for (const Placed& p : rests) {
        SCOPED_TRACE("the rest of track " + std::to_string(p.track) + " in bar " + std::to_string(p.bar));
        CBarItem* after = nullptr;
        for (CBarItem* i : s.Live(p.trackAfter, p.bar))
            if (i->TypeCode() == 128 && i->GetVoice() == 3) after = i;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetStartStaffOffset(), p.offsetAfter);
    }
}

// Removing a track passes over the runs with nothing on another staff (their records only
// compacted), as against making every run current in turn (`wholeScorePasses`): the same
// bytes, with rests shown on other staves in some bars (the last bar of the last track holds
// none), a removed rest to compact away, and the same track bar, bar, track, system and staff
// current afterwards.
TEST(TrackRemoval, PassingOverRunsWithNothingOnOtherStavesGivesWhatMakingEachCurrentGives) {
    struct Placed {
        int track, bar, offset;
    };
    // Five tracks: rests shown a staff or two up or down, none in the last bar.
    const Placed shown[] = {{0, 0, 1}, {1, 3, 2}, {2, 3, -1}, {4, 7, -2}, {3, 12, 1}, {4, 22, -1}};
    const auto removeAndRead = [&](int removed, bool whole, std::vector<std::uint8_t>& bytes, Current& now) {
        EditScore s;
        for (int k = 0; k < 2; ++k) ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
        ASSERT_EQ(s.score->GetTrackCount(), 5);
        for (const Placed& p : shown) {
            CBarItem* rest = s.AddRest(p.track, p.bar, 0, 3, false);
            rest->SetStartStaffOffset(p.offset);
            ASSERT_TRUE(rest->ReachesOtherStaff());
        }
        s.AddRest(2, 5, 0, 2, false)->MarkRemoved();
        s.score->wholeScorePasses = whole;
        ASSERT_TRUE(s.score->DeleteTrack(removed));
        ASSERT_NE(g_model.currentTrkBar, nullptr);
        now = ReadCurrent(s);
        s.score->wholeScorePasses = false;
        bytes = Bytes(s);
    };
    for (int removed : {0, 1, 2, 4}) {
        SCOPED_TRACE("track " + std::to_string(removed) + " removed");
        std::vector<std::uint8_t> passed, walked;
        Current afterPassing, afterWalking;
        removeAndRead(removed, false, passed, afterPassing);
        removeAndRead(removed, true, walked, afterWalking);
        ASSERT_FALSE(walked.empty());
        EXPECT_TRUE(passed == walked) << passed.size() << " bytes against " << walked.size();
        // Four tracks of 24 bars are left: the last track bar walked is track 3's bar 23.
        EXPECT_EQ(afterWalking.trkBarTrack, 3);
        EXPECT_EQ(afterWalking.trkBarBar, 23);
        EXPECT_TRUE(afterPassing == afterWalking);
    }
}

// Inserting a track passes over the runs with nothing on another staff, as against making every
// run current in turn (`wholeScorePasses`): heads shown two staves down, one staff up and two up
// come home when the new track goes in between (a beamed one has the runs after it in its bar
// recalculated, though they hold nothing on another staff), the others keep their staves, and the
// files are the same byte for byte, with the same track bar, bar, track, system and staff current
// afterwards.
TEST(TrackInsertion, PassingOverRunsWithNothingOnOtherStavesGivesWhatMakingEachCurrentGives) {
    struct Shown {
        int track, bar, offset;
        bool beamed;
    };
    // Five tracks of 24 bars; the last bar of the last track holds no head on another staff.
    const Shown shown[] = {{0, 0, 2, true}, {1, 3, 1, false}, {4, 7, -2, true}, {3, 12, -1, false}, {2, 22, 2, false}};
    const auto insertAndRead = [&](int index, bool whole, std::vector<std::uint8_t>& bytes, Current& now,
                                   std::vector<int>& offsets) {
        EditScore s;
        for (int k = 0; k < 2; ++k) ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
        ASSERT_EQ(s.score->GetTrackCount(), 5);
        for (const Shown& h : shown) {
            CRawNote* note = s.AddNote(h.track, h.bar, 0, 3, {62});
            note->SetFlagBit(CRawHead::kBeamedBit, h.beamed);
            note->MoveHeadToStaff(0, h.offset);
            ASSERT_EQ(note->GetCrossStaffOffset(0), h.offset);
            ASSERT_TRUE(note->ReachesOtherStaff());
        }
        s.score->wholeScorePasses = whole;
        ASSERT_TRUE(s.score->InsertTrack(index, 0, 0));
        s.score->wholeScorePasses = false;
        // Each head's staff offset after the insertion, its track one further down from the index.
        for (const Shown& h : shown) {
            const int track = h.track < index ? h.track : h.track + 1;
            int offset = -9;
            for (CBarItem* i : s.Live(track, h.bar))
                if (i->IsNoteOrRawNote()) offset = static_cast<CRawNote*>(i)->GetCrossStaffOffset(0);
            offsets.push_back(offset);
        }
        ASSERT_NE(g_model.currentTrkBar, nullptr);
        now = ReadCurrent(s);
        bytes = Bytes(s);
    };
    struct Case {
        int index;
        std::vector<int> offsets;  // of each shown head, after the insertion
    };
    // A head comes home when the new staff goes in between its own and the one it was shown on.
    const Case cases[] = {
        {1, {0, 1, -2, -1, 2}},  // between track 0 and staff 2, where its head stood
        {2, {0, 0, -2, -1, 2}},  // before staff 2: track 0's head there and track 1's come home
        {4, {2, 1, 0, -1, 0}},   // before staff 4: track 2's head on it and track 4's on staff 2
        {5, {2, 1, -2, -1, 2}},  // after every track: none comes home
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("track inserted at " + std::to_string(c.index));
        std::vector<std::uint8_t> passed, walked;
        Current afterPassing, afterWalking;
        std::vector<int> offsetsPassing, offsetsWalking;
        insertAndRead(c.index, false, passed, afterPassing, offsetsPassing);
        insertAndRead(c.index, true, walked, afterWalking, offsetsWalking);
        EXPECT_EQ(offsetsWalking, c.offsets);
        EXPECT_EQ(offsetsPassing, c.offsets);
        ASSERT_FALSE(walked.empty());
        EXPECT_TRUE(passed == walked) << passed.size() << " bytes against " << walked.size();
        EXPECT_TRUE(afterPassing == afterWalking);
    }
}

namespace {

// How many runs of the score hold a clef or key signature record, removed or not (the runs a
// bar recalculation reads whatever it noted of them).
int RunsWithClefOrKey(EditScore& s) {
    int runs = 0;
    for (int t = 0; t < s.score->GetTrackCount(); ++t)
        for (int b = 0; b < s.score->GetBarCount(); ++b) {
            bool found = false;
            trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(s.score->GetTrkBar(t, b)->GetItems()),
                                  s.score->GetTrkBar(t, b)->GetRunLength(), [&](CBarItem* item) {
                                      found = found || item->TypeCode() == CClef::kTypeCode ||
                                              item->TypeCode() == CKeySig::kTypeCode;
                                      return true;
                                  });
            runs += found ? 1 : 0;
        }
    return runs;
}

// The track commands' score: a key signature of two flats at bar 5 of track 0, a note every
// third bar of each of the three tracks, a rest of track 2's bar 7 shown a staff up and a removed
// rest in bar 9 of track `removedRestTrack`. False when the key could not be made.
bool AddKeyNotesAndRests(EditScore& s, int removedRestTrack) {
    if (!s.AddKeyAndNotesEveryThirdBar()) return false;
    s.AddRest(2, 7, 0, 3, false)->SetStartStaffOffset(-1);
    s.AddRest(removedRestTrack, 9, 0, 2, false)->MarkRemoved();
    return true;
}

// The score of the track commands against the whole passes: AddKeyNotesAndRests with track 1 in
// the bass clef and the removed rest in track 1, its bars recalculated and each system's room for
// the names measured over a port (as the program lays a new score out), the undo list empty.
bool SetUpTrackCommandScore(EditScore& s) {
    s.score->GetTrack(1)->SetClef(1);
    if (!AddKeyNotesAndRests(s, 1)) return false;
    s.score->Reindex();
    s.score->RecalcBars(false);
    {
        MeasuringPortScope port;
        for (int k = 0; k < s.score->GetLineCount(); ++k) s.score->GetLine(k)->UpdateBrackets();
    }
    s.doc->ClearUndo();
    return true;
}

}  // namespace

// The track commands with the shorter passes leave the score as the whole passes leave it (the
// insertion's second bar walk taking the first walk's notes of the runs, the deletion noting the
// runs with items on other staves, the bars without key signatures and each run for the
// recalculation after it before anything changes),
// and undo gives the score back. The score: three tracks of 24 bars, track 1 in the bass clef, a
// key signature of two sharps at bar 5 of track 0 (which new tracks take), notes in every track,
// a rest of track 2 shown a staff up and a removed rest to compact away. After either command the
// last walk reads only the runs that hold a clef or key signature.
TEST(TrackTask, TheShorterPassesGiveWhatTheWholePassesGiveAndUndoGivesTheScoreBack) {
    struct Case {
        const char* what;
        int command, kind, track;
    };
    const Case cases[] = {
        {"a treble staff inserted at track 1", CTrackTask::kInsert, 0, 1},
        {"a staff inserted at the bass track takes its clef", CTrackTask::kInsert, 0, 2},
        {"a percussion staff inserted", CTrackTask::kInsert, 4, 0},
        {"a tablature staff inserted", CTrackTask::kInsert, 5, 2},
        {"a piano's two staves inserted", CTrackTask::kInsert, 6, 1},
        {"a voice and piano inserted", CTrackTask::kInsert, 7, 3},
        {"track 0 deleted", CTrackTask::kDelete, 0, 0},
        {"track 1 deleted", CTrackTask::kDelete, 0, 1},
        {"track 2 deleted", CTrackTask::kDelete, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> results[2];
        for (const bool whole : {false, true}) {
            EditScore s;
            fw::msgboxtest::Capture boxes;
            edit::RegisterOperations();
            ASSERT_EQ(s.score->GetTrackCount(), 3);
            ASSERT_EQ(s.score->GetBarCount(), 24);
            ASSERT_TRUE(SetUpTrackCommandScore(s));
            const auto before = Bytes(s);
            s.score->wholeScorePasses = whole;
            ChosenPaletteButton() = [&c] { return c.kind; };
            s.doc->location.trackIndex = std::int16_t(c.track);
            boxes.Answer(IDYES);
            s.doc->OnCommandRange(c.command);
            ChosenPaletteButton() = nullptr;
            const int staves = c.kind == 7 ? 3 : c.kind == 6 ? 2 : 1;
            ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 3 + staves);
            // The removal's walk notes every run it leaves but those it rewrites after (the rest
            // shown a staff up), which the recalculation after it reads and notes: after either
            // command the last walk reads only the runs holding a clef or key signature.
            if (!whole) EXPECT_EQ(s.score->runsRead, RunsWithClefOrKey(s));
            s.score->wholeScorePasses = false;
            results[whole ? 1 : 0] = Bytes(s);
            ExpectUndoneToBytes(s, before, c.what);
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == results[whole ? 1 : 0]) << "redo gives the command's score again";
        }
        EXPECT_TRUE(results[0] == results[1]);
    }
}

// The recalculation of the bars from bar 0 measures the header of every system it comes to, and
// the track commands leave the headers to it only where it comes to every one: the answer of
// CScore::RecalcMeasuresEverySystem is whether every system's header (each set to a width no
// measure gives) is measured again by the recalculation. The score: three tracks of 24 bars in
// several systems; the systems' bar counts changed so that the system before the last ends at
// the score's last bar (the walk stops there) or one bar before it.
TEST(TrackTask, TheHeadersAreLeftToTheRecalculationOnlyWhereItComesToEverySystem) {
    struct Case {
        const char* what;
        int barsBeforeLast;  // -1: as laid out
        bool every;
    };
    const Case cases[] = {
        {"the systems as laid out", -1, true},
        {"the systems before the last holding every bar", 24, false},
        {"the systems before the last holding all but the last bar", 23, true},
    };
    constexpr std::int16_t kUnmeasured = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        const int lines = s.score->GetLineCount();
        ASSERT_GE(lines, 2);
        ASSERT_EQ(s.score->GetBarCount(), 24);
        if (c.barsBeforeLast >= 0) {
            CLine* beforeLast = s.score->GetLine(lines - 2);
            const int earlier = beforeLast->GetFirstBarIndex();
            ASSERT_LT(earlier, c.barsBeforeLast);
            beforeLast->SetBarCount(c.barsBeforeLast - earlier);
            s.score->GetLine(lines - 1)->SetBarCount(24 - c.barsBeforeLast);
        }
        EXPECT_EQ(s.score->RecalcMeasuresEverySystem(), c.every);
        for (int k = 0; k < lines; ++k) rec::Put<std::int16_t>(s.score->GetLine(k), CLine::kHeaderWidth, kUnmeasured);
        s.score->RecalcBars(false);
        int measured = 0;
        for (int k = 0; k < lines; ++k) measured += s.score->GetLine(k)->GetHeaderWidth() != kUnmeasured;
        // The walk stops at the score's last bar: the last system alone is left.
        EXPECT_EQ(measured, c.every ? lines : lines - 1);
    }
}

// Delete Track of the staff whose key signature sets every system's header leaves each header
// measured for the staves left, and undo gives it back: the piano's upper staff (track 1) shows
// two accidentals in every system, so that each header is the clef, the key's 2 x 120 units and
// the gap after a key (and the first system's time signature), scaled to the system's space;
// after the removal no staff shows a key, and a system after the first is its clef and the gap
// from a clef to a note alone.
TEST(TrackTask, DeleteTrackMeasuresEachHeaderForTheStavesLeft) {
    EditScore s;
    edit::RegisterOperations();
    ASSERT_EQ(CTheory::GetKeyAccidentalCount(2), 2);
    const int lines = s.score->GetLineCount();
    ASSERT_GE(lines, 2);
    for (int k = 0; k < lines; ++k) {
        CStaff* staff = s.score->GetLine(k)->GetStaff(1);
        staff->SetDisplay(std::uint8_t((staff->GetDisplay() | CStaff::kKeyShownBit) & ~CStaff::kKeySuppressedBit));
    }
    s.score->GetLine(0)->GetStaff(1)->SetKey(2);
    s.score->GetTrack(1)->SetDisplaySwitches(std::uint8_t(s.score->GetTrack(1)->GetDisplaySwitches() | 0x08));
    s.score->RecalcBars(false);
    s.doc->ClearUndo();
    const EngraverSettings& e = CurrentEngraverSettings();
    const int keyGap = e.GetWord(EngraverSettings::kKeySigToOther);
    const int plainClef = e.GetWord(EngraverSettings::kClefMargin) +
                          (e.GetWord(EngraverSettings::kClefToNote) - e.GetWord(EngraverSettings::kNoteMargin));
    for (int k = 0; k < lines; ++k) {
        CLine* line = s.score->GetLine(k);
        ASSERT_EQ(line->GetKeyWidth(), MulDiv(2 * 120 + keyGap, line->GetSpace(), 120)) << "system " << k;
    }
    const auto before = Bytes(s);
    s.doc->location.trackIndex = 1;
    s.doc->OnCommandRange(CTrackTask::kDelete);
    ASSERT_EQ(s.score->GetTrackCount(), 2);
    for (int k = 0; k < lines; ++k) {
        SCOPED_TRACE("system " + std::to_string(k));
        CLine* line = s.score->GetLine(k);
        EXPECT_EQ(line->GetKeyWidth(), 0);
        EXPECT_EQ(line->GetHeaderWidth(), line->GetClefWidth() + line->GetTimeWidth());
        EXPECT_EQ(line->GetFirstBarX(), line->GetLeft() + line->GetHeaderWidth());
        if (k > 0) {
            EXPECT_EQ(line->GetTimeWidth(), 0);
            EXPECT_EQ(line->GetClefWidth(), MulDiv(plainClef, line->GetSpace(), 120));
        }
    }
    ExpectUndoneToBytes(s, before, "the deletion undone");
}

namespace {

// Each of the three tracks of 24 bars gets a note every third bar from bar 0 (track t's at pitch
// 60 + 2t).
void NoteEveryThirdBar(EditScore& s) {
    ASSERT_EQ(s.score->GetTrackCount(), 3);
    ASSERT_EQ(s.score->GetBarCount(), 24);
    for (int t = 0; t < 3; ++t)
        for (int b = 0; b < 24; b += 3) s.AddNote(t, b, 0, 3, {60 + t * 2});
}

// Score > Insert Track with the dialog answered: a single staff in the bass clef, as the dialog
// sets up its template when its staff list's second entry (bass) is chosen.
struct BassStaffInsert : CTrackTask {
    bool after = false;
    bool Prepare() override {
        name = kInsert;
        if (!CTrackTask::Prepare()) return false;
        name = kInsertMenu;
        dialogShown = 0;
        trackKind = 0;
        instrumentIndex = 1;
        Template().SetClef(1);
        Template().SetTransposedClef(1);
        if (after) insertIndex = std::int16_t(std::min<int>(insertIndex + 1, score->GetTrackCount()));
        return true;
    }
};

}  // namespace

// A new staff whose set-up changes its clef (Score > Insert Track, a bass staff chosen, the
// insertion having made it a treble staff) has its systems' staves and bars made again for that
// clef: with the shorter passes the insertion leaves the bars to the recalculation after the
// set-up, which the clef's change walks first; the score comes out as the whole passes leave it,
// the command's last walk reads only the runs holding a clef or key signature, and undo and redo
// give each score back. The score as above: three tracks of 24 bars, track 1 in the bass clef, a
// key signature at bar 5 of track 0, notes in every track, a rest shown a staff up and a removed
// rest.
TEST(TrackTask, ANewStaffWhoseSetUpChangesItsClefComesOutAsTheWholePassesLeaveIt) {
    struct Case {
        const char* what;
        int current;
        bool after;
        int index;     // where the new staff goes
        int keyRuns;   // the runs holding the key signature afterwards
    };
    // Track 0's key signature goes into the new staff's bar 5 unless the new staff is track 0.
    const Case cases[] = {
        {"before track 0", 0, false, 0, 1},
        {"before the bass track", 1, false, 1, 2},
        {"after the last track", 2, true, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> results[2];
        for (const bool whole : {false, true}) {
            EditScore s;
            fw::msgboxtest::Capture boxes;
            edit::RegisterOperations();
            ASSERT_TRUE(SetUpTrackCommandScore(s));
            const auto before = Bytes(s);
            s.score->wholeScorePasses = whole;
            s.doc->location.trackIndex = std::int16_t(c.current);
            auto* task = new BassStaffInsert;
            task->after = c.after;
            RunTask(s, task, CTrackTask::kInsertMenu);
            ASSERT_EQ(s.score->GetTrackCount(), 4);
            // The new staff is in the bass clef in every system; the other tracks keep theirs.
            EXPECT_EQ(s.score->GetTrack(c.index)->GetClef(), 1);
            for (int l = 0; l < s.score->GetLineCount(); ++l)
                EXPECT_EQ(s.score->GetLine(l)->GetStaff(c.index)->GetClef(), 1) << "system " << l;
            const int bassTrack = c.index <= 1 ? 2 : 1;
            EXPECT_EQ(s.score->GetTrack(bassTrack)->GetClef(), 1);
            EXPECT_EQ(s.score->GetTrack(c.index == 0 ? 1 : 0)->GetClef(), 0);
            EXPECT_EQ(RunsWithClefOrKey(s), c.keyRuns);
            if (!whole) EXPECT_EQ(s.score->runsRead, c.keyRuns);
            s.score->wholeScorePasses = false;
            results[whole ? 1 : 0] = Bytes(s);
            ExpectUndoneToBytes(s, before, c.what);
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == results[whole ? 1 : 0]) << "redo gives the command's score again";
        }
        EXPECT_TRUE(results[0] == results[1]);
    }
}

// Score > Delete Track leaves every system justified: its bars stand side by side from where its
// header ends, whatever they held before (the removal places the systems and the recalculation
// after it justifies them). The score: three tracks of 24 bars, a note every third bar of each
// track, every bar moved to x 0 with no width before the command.
TEST(TrackTask, ADeletionLeavesEverySystemsBarsSideBySideFromItsHeader) {
    for (int track : {0, 1, 2}) {
        SCOPED_TRACE("track " + std::to_string(track) + " deleted");
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        for (int b = 0; b < s.score->GetBarCount(); ++b) {
            s.score->GetBar(b)->SetLeft(0);
            s.score->GetBar(b)->SetWidth(0);
        }
        s.doc->location.trackIndex = std::int16_t(track);
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(CTrackTask::kDelete);
        ASSERT_EQ(s.score->GetTrackCount(), 2);
        ASSERT_GT(s.score->GetLineCount(), 1);
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CLine* line = s.score->GetLine(l);
            int x = line->GetFirstBarX();
            for (int b = line->GetFirstBarIndex(); b <= line->GetLastBar(); ++b) {
                CBar* bar = s.score->GetBar(b);
                EXPECT_EQ(bar->GetLeft(), x) << "system " << l << ", bar " << b;
                EXPECT_GT(bar->GetWidth(), 0) << "system " << l << ", bar " << b;
                x = bar->GetRight();
            }
        }
    }
}

// A track command lays the pages out at the page setup as it stands: each system is placed at the
// page's margins before the recalculation after the change justifies it, so that its bars fill
// the system's new width and laying the pages out again after the command changes nothing. The
// score: three tracks of 24 bars, a note every third bar of each track, laid out; the page
// setup's left and right margins then grow by 36 points each, with no layout, before the command.
TEST(TrackTask, ItJustifiesEverySystemAtThePageMarginsAsTheyStand) {
    struct Case {
        const char* what;
        int command, track;
    };
    const Case cases[] = {
        {"track 1 deleted", CTrackTask::kDelete, 1},
        {"a treble staff inserted at track 1", CTrackTask::kInsert, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->RecalcPageGeometry(true, false);
        s.doc->ClearUndo();
        ASSERT_GT(s.score->GetLineCount(), 1);
        // Each system's right edge and its page's printable right edge.
        std::vector<std::pair<int, int>> before;
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CLine* line = s.score->GetLine(l);
            before.emplace_back(line->GetRight(), line->GetPage()->GetPrintableRect().right);
        }
        const RECT margins = s.doc->pageSetup.GetMarginsTwips();
        s.doc->pageSetup.SetMarginsTwips(margins.left + 720, margins.top, margins.right + 720, margins.bottom);
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = std::int16_t(c.track);
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 4);
        ASSERT_EQ(s.score->GetLineCount(), int(before.size()));
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CLine* line = s.score->GetLine(l);
            const int pageRight = line->GetPage()->GetPrintableRect().right;
            // The page's edge came in; the system's came in as far, and its bars stand side by
            // side from where its header ends, the last ending where the system does.
            EXPECT_LT(pageRight, before[std::size_t(l)].second) << "system " << l;
            EXPECT_EQ(line->GetRight(), before[std::size_t(l)].first - (before[std::size_t(l)].second - pageRight)) << "system " << l;
            int x = line->GetFirstBarX();
            for (int b = line->GetFirstBarIndex(); b <= line->GetLastBar(); ++b) {
                CBar* bar = s.score->GetBar(b);
                EXPECT_EQ(bar->GetLeft(), x) << "system " << l << ", bar " << b;
                x = bar->GetRight();
            }
            EXPECT_EQ(x, line->GetRight()) << "system " << l;
        }
        const auto laidOut = Bytes(s);
        s.doc->RecalcPageGeometry(true, false);
        EXPECT_TRUE(Bytes(s) == laidOut) << "laid out again, the pages change nothing";
    }
}

// A staff inserted while a later system is shown first is hidden in the systems before it, and
// stands there where the staves were placed as it went in: below the staff above it, as in the
// systems that show it; the whole passes place every system as each staff goes in and give the
// same bytes. The score: three tracks of 24 bars, a note every third bar of each track, laid out;
// a treble staff inserted at track 1 with the second system shown first.
TEST(TrackTask, AStaffInsertedFromALaterSystemStandsWhereItWentInWhereItIsHidden) {
    std::vector<std::uint8_t> results[2];
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole passes" : "the command's passes");
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->RecalcPageGeometry(true, false);
        s.doc->ClearUndo();
        ASSERT_GT(s.score->GetLineCount(), 2);
        s.score->wholeScorePasses = whole;
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = 1;
        s.doc->location.systemIndex = 1;
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(CTrackTask::kInsert);
        ChosenPaletteButton() = nullptr;
        s.score->wholeScorePasses = false;
        ASSERT_EQ(s.score->GetTrackCount(), 4);
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CStaff* above = s.score->GetLine(l)->GetStaff(0);
            CStaff* made = s.score->GetLine(l)->GetStaff(1);
            EXPECT_EQ(made->IsShown(), l >= 1) << "system " << l;
            EXPECT_GT(made->GetTopLine(), above->GetBottomLine()) << "system " << l;
        }
        results[whole ? 1 : 0] = Bytes(s);
    }
    EXPECT_TRUE(results[0] == results[1]);
}

// The saved bars of an entry that hold a run of their own (the others share the live bar's).
int SavedBarsWithRuns(const CScoreTask& entry) {
    int owned = 0;
    for (int t = 0; t < CScoreTask::kMaxSavedTracks; ++t)
        if (CTrkBarArray* saved = entry.SavedTrackBars(t))
            for (int b = 0; b < saved->GetCount(); ++b) owned += static_cast<CTrkBar*>(saved->Element(b))->GetRunHandle() != 0;
    return owned;
}

// A track command's entry copies only the runs the command changed: the removed track's, a run
// it compacted and a run whose rest it brought back from the removed staff; every other run
// stays with the bar it became, a track lower after a removal or higher after an insertion.
// Undo gives each track its bars back and redo takes them again, twice over. The score: three
// tracks of 24 bars, a note every third bar of each track (pitches 60, 62, 64 by track), a
// removed rest in track 2's bar 9 and a rest of track 2's bar 7 shown a staff up (on track 1).
TEST(TrackTask, ItsEntryCopiesOnlyTheRunsTheCommandChanged) {
    struct Case {
        const char* what;
        int command, kind, track, copies;
    };
    const Case cases[] = {
        // Track 1's 24 runs, track 2's bar 9 compacted, its bar 7's rest back on its own staff.
        {"track 1 deleted", CTrackTask::kDelete, 0, 1, 24 + 1 + 1},
        // Track 0's 24 runs and track 2's bar 9; the rest still reaches track 1, a staff up.
        {"track 0 deleted", CTrackTask::kDelete, 0, 0, 24 + 1},
        // Nothing of the tracks there changes (an insertion compacts only track 0's runs, which
        // hold nothing removed, and brings back only notes' heads).
        {"a treble staff inserted at track 1", CTrackTask::kInsert, 0, 1, 0},
        {"a piano's two staves inserted at track 0", CTrackTask::kInsert, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.AddRest(2, 7, 0, 3, false)->SetStartStaffOffset(-1);
        s.AddRest(2, 9, 0, 2, false)->MarkRemoved();
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ChosenPaletteButton() = [&c] { return c.kind; };
        s.doc->location.trackIndex = std::int16_t(c.track);
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        const int staves = c.kind == 6 ? 2 : 1;
        ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 3 + staves);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        EXPECT_EQ(SavedBarsWithRuns(*s.doc->GetUndoEntry(0)), c.copies);
        const auto after = Bytes(s);
        for (int round = 0; round < 2; ++round) {
            ExpectUndoneToBytes(s, before, c.what);
            ASSERT_EQ(s.score->GetTrackCount(), 3);
            // Each track's notes are its own again.
            for (int t = 0; t < 3; ++t) {
                const auto live = s.Live(t, 3);
                ASSERT_EQ(live.size(), 1u) << "track " << t;
                EXPECT_EQ(static_cast<CRawNote*>(live[0])->Head(0)->Pitch(), 60 + t * 2) << "track " << t;
            }
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == after) << "redo gives the command's score again, round " << round;
        }
    }
}

// A track's removal takes a run its walk found as it was to be held as it was by the bar it
// became, without comparing it with the bytes kept; a run the walk's compaction rewrote in
// place, its length and block unchanged, is compared and copied. The score: three tracks of 24
// bars, a note every third bar of each track; track 2's note of bar 6 carries the scratch mark,
// which the compaction clears. Deleting track 1, the entry copies track 1's 24 runs and track
// 2's bar 6 (25), and the undo gives back the mark with every other byte.
TEST(TrackTask, ARemovalCopiesARunItsWalkRewroteInPlace) {
    EditScore s;
    fw::msgboxtest::Capture boxes;
    edit::RegisterOperations();
    NoteEveryThirdBar(s);
    s.score->Reindex();
    s.score->RecalcBars(false);
    s.doc->ClearUndo();
    const auto marked = s.Live(2, 6);
    ASSERT_EQ(marked.size(), 1u);
    const std::uint32_t lengthBefore = s.score->GetTrkBar(2, 6)->GetRunLength();
    marked[0]->SetFlagsB(std::uint8_t(marked[0]->FlagsB() | CBarItem::kScratchBit));
    const auto before = Bytes(s);
    ChosenPaletteButton() = [] { return 0; };
    s.doc->location.trackIndex = 1;
    boxes.Answer(IDYES);
    s.doc->OnCommandRange(CTrackTask::kDelete);
    ChosenPaletteButton() = nullptr;
    ASSERT_EQ(s.score->GetTrackCount(), 2);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    // Track 2 is track 1 now: its bar 6 kept its length, its mark cleared.
    const auto live = s.Live(1, 6);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->FlagsB() & CBarItem::kScratchBit, 0);
    EXPECT_EQ(s.score->GetTrkBar(1, 6)->GetRunLength(), lengthBefore);
    EXPECT_EQ(SavedBarsWithRuns(*s.doc->GetUndoEntry(0)), 24 + 1);
    ExpectUndoneToBytes(s, before, "track 1 deleted");
    const auto back = s.Live(2, 6);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0]->FlagsB() & CBarItem::kScratchBit, 0) << "the mark comes back with the run";
}

// A track command keeps aside, before it writes them, only the runs its walk names: a run its
// compaction rewrites (an insertion compacts track 0's runs) and a run with an item on another
// staff, also where the walk takes what it holds from what the walk before found in it (a
// second removal after the undo of the first finds every run printing as then). Each such run
// gets a copy of its own in the entry, and the undo gives every byte back. The score: three
// tracks of 24 bars, a note every third bar of each track (pitches 60, 62, 64 by track), with
// either a removed rest in track 0's bar 4 (a bar without a note) or a rest of track 2's bar 7
// shown a staff up (on track 1).
TEST(TrackTask, TheRunsItsWalkRewritesComeBackWithItsUndo) {
    struct Case {
        const char* what;
        int command, track;
        bool removedRest, removedTwice;
        int copies;
    };
    const Case cases[] = {
        // Track 0's bar 4 loses its removed rest; nothing else of the tracks there changes.
        {"a staff inserted at track 1", CTrackTask::kInsert, 1, true, false, 1},
        // Track 1's 24 runs, and track 2's bar 7, whose rest comes back to its own staff.
        {"track 1 deleted again after an undo", CTrackTask::kDelete, 1, false, true, 24 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        if (c.removedRest) s.AddRest(0, 4, 0, 3, false)->MarkRemoved();
        else s.AddRest(2, 7, 0, 3, false)->SetStartStaffOffset(-1);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = std::int16_t(c.track);
        boxes.Answer(IDYES);
        if (c.removedTwice) {
            s.doc->OnCommandRange(c.command);
            ASSERT_EQ(s.score->GetTrackCount(), 2);
            ExpectUndoneToBytes(s, before, "the first removal");
            s.doc->ClearUndo();
            s.doc->location.trackIndex = std::int16_t(c.track);
        }
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 4);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        EXPECT_EQ(SavedBarsWithRuns(*s.doc->GetUndoEntry(0)), c.copies);
        ExpectUndoneToBytes(s, before, c.what);
        // Each track's notes are its own again.
        for (int t = 0; t < 3; ++t) {
            const auto live = s.Live(t, 3);
            ASSERT_EQ(live.size(), 1u) << "track " << t;
            EXPECT_EQ(static_cast<CRawNote*>(live[0])->Head(0)->Pitch(), 60 + t * 2) << "track " << t;
        }
    }
}

// The undo and the redo of a track command read only the runs the exchange brings in of its own
// (those the command changed, or the tracks that come back or go in) and the runs holding a
// clef or key signature: every other run comes back as the bar it became held it, and the walk
// takes what the command's own walks, or the exchange before, found in it. Each bar keeps the
// longest span of its items. The score: three tracks of 24 bars, a key of two sharps at bar 5
// of track 0, a note every third bar of each track, a rest of track 2's bar 7 shown a staff up,
// a removed rest in track 2's bar 9, a slur over three bars from track 1's bar 12 and one over
// two bars from track 2's bar 15.
TEST(TrackTask, AnUndoOrRedoReadsOnlyTheRunsItBringsInAndKeepsEachBarsLongestSpan) {
    struct Case {
        const char* what;
        int command, track;
        int undoReads, redoReads;
        int span12After;  // bar 12's longest span after the command (3 before it)
    };
    const Case cases[] = {
        // Undo: track 1's 24 runs, track 2's bars 7 and 9 as they were, track 0's bar 5 (the
        // key). Redo: track 2's bars 7 and 9 as the command left them, and the key's run.
        // Bar 12's slur goes with track 1.
        {"track 1 deleted", CTrackTask::kDelete, 1, 24 + 2 + 1, 2 + 1, 0},
        // Undo: track 0's 24 runs (the key's among them), track 2's bar 9 as it was (its rest
        // still reaches track 1, a staff up). Redo: track 2's bar 9 compacted; no key is left.
        {"track 0 deleted", CTrackTask::kDelete, 0, 24 + 1, 1, 3},
        // Undo: the key's run alone (the insertion changes no run of the tracks there). Redo:
        // the new track's 24 runs (its copy of the key at bar 5 among them) and track 0's bar 5.
        {"a treble staff inserted at track 1", CTrackTask::kInsert, 1, 1, 24 + 1, 3},
    };
    const auto span = [](EditScore& s, int b) { return rec::Get<std::int16_t>(s.score->GetBar(b), CBar::kLongestItemSpan); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        ASSERT_EQ(s.score->GetBarCount(), 24);
        ASSERT_TRUE(AddKeyNotesAndRests(s, 2));
        for (const auto& [t, b, bars] : {std::tuple{1, 12, 3}, std::tuple{2, 15, 2}}) {
            CTrkBar* tb = s.score->GetTrkBar(t, b);
            tb->SetCurrent();
            tb->NewItem(kSlur, 0)->SetEnd(bars, 500);
        }
        s.score->Reindex();
        s.score->RecalcBars(false);
        ASSERT_EQ(span(s, 12), 3);
        ASSERT_EQ(span(s, 15), 2);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = std::int16_t(c.track);
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 4);
        EXPECT_EQ(span(s, 12), c.span12After);
        EXPECT_EQ(span(s, 15), 2);
        const auto after = Bytes(s);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ExpectUndoneToBytes(s, before, c.what);
            EXPECT_EQ(s.score->runsRead, c.undoReads) << "undone";
            EXPECT_EQ(span(s, 12), 3);
            EXPECT_EQ(span(s, 15), 2);
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == after) << "redo gives the command's score again";
            EXPECT_EQ(s.score->runsRead, c.redoReads) << "redone";
            EXPECT_EQ(span(s, 12), c.span12After);
            EXPECT_EQ(span(s, 15), 2);
        }
        // A bar inserted at bar 20 and undone in between: its walks wrote notes of their own
        // over some of those the command's entry keeps, which are then read again.
        RunTask(s, new GivenBarTask(true, 20, 1), CAddBarTask::kInsertMenu);
        ASSERT_EQ(s.score->GetBarCount(), 25);
        s.doc->Undo();
        ASSERT_TRUE(Bytes(s) == after);
        ExpectUndoneToBytes(s, before, c.what);
        EXPECT_EQ(span(s, 12), 3);
        EXPECT_EQ(span(s, 15), 2);
        s.doc->Redo();
        EXPECT_TRUE(Bytes(s) == after) << "redo after the bar's insertion and undo";
        EXPECT_EQ(span(s, 12), c.span12After);
    }
}

// A track deletion that runs out of memory leaves the score and the entries as they were,
// wherever memory ran out (the removed track's runs, which the deletion frees, are copied before
// it); with memory enough it is done and undone.
TEST(TrackTask, ADeletionThatRunsOutOfMemoryLeavesTheScore) {
    for (const int command : {int(CTrackTask::kDelete)}) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ChosenPaletteButton() = [] { return 0; };
        int failures = 0;
        for (int allowed = 0; allowed < 4000; ++allowed) {
            s.doc->location.trackIndex = 1;
            fw::memtest::FailAfter(allowed);
            s.doc->OnCommandRange(command);
            fw::memtest::Reset();
            if (s.score->GetTrackCount() != 3) break;
            ++failures;
            ASSERT_EQ(s.doc->GetUndoCount(), 0) << allowed << " allocations allowed";
            ASSERT_TRUE(Bytes(s) == before) << allowed << " allocations allowed";
        }
        ChosenPaletteButton() = nullptr;
        EXPECT_GT(failures, 0);
        ASSERT_EQ(s.score->GetTrackCount(), command == CTrackTask::kDelete ? 2 : 4);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        ExpectUndoneToBytes(s, before, "the command done with memory enough");
    }
}

// A track command that runs out of memory, wherever it does, either leaves the score as it was
// byte for byte with no entry, or is done with its entry, which undo takes back to the score as
// it was. The score: three tracks of 24 bars, a note every third bar of each track, a removed
// rest in track 0's bar 5 and in track 2's bar 9 (runs the command compacts) and a rest of track
// 2's bar 7 shown a staff up (a run whose rest a deletion of track 1 brings back to its own
// staff): the command rewrites runs that it keeps aside, and a failure after such a rewrite
// puts their bytes back.
TEST(TrackTask, ACommandThatRunsOutOfMemoryLeavesTheScoreOrIsDoneWithItsEntry) {
    struct Case {
        const char* what;
        int command, kind, track, tracksAfter;
    };
    const Case cases[] = {
        {"track 1 deleted", CTrackTask::kDelete, 0, 1, 2},
        {"track 0 deleted", CTrackTask::kDelete, 0, 0, 2},
        {"track 2 deleted", CTrackTask::kDelete, 0, 2, 2},
        {"a treble staff inserted at track 1", CTrackTask::kInsert, 0, 1, 4},
        {"a piano's two staves inserted at track 0", CTrackTask::kInsert, 6, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        NoteEveryThirdBar(s);
        s.AddRest(0, 5, 0, 2, false)->MarkRemoved();
        s.AddRest(2, 7, 0, 3, false)->SetStartStaffOffset(-1);
        s.AddRest(2, 9, 0, 2, false)->MarkRemoved();
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ChosenPaletteButton() = [&c] { return c.kind; };
        int failures = 0;
        for (int allowed = 0; allowed < 20000; ++allowed) {
            s.doc->location.trackIndex = std::int16_t(c.track);
            boxes.Answer(IDYES);
            fw::memtest::FailAfter(allowed);
            s.doc->OnCommandRange(c.command);
            fw::memtest::Reset();
            if (s.score->GetTrackCount() != 3) break;
            ++failures;
            ASSERT_EQ(s.doc->GetUndoCount(), 0) << allowed << " allocations allowed";
            ASSERT_TRUE(Bytes(s) == before) << allowed << " allocations allowed";
        }
        ChosenPaletteButton() = nullptr;
        EXPECT_GT(failures, 0);
        ASSERT_EQ(s.score->GetTrackCount(), c.tracksAfter);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        ExpectUndoneToBytes(s, before, "the command done with memory enough");
    }
}

// An insertion inside a layout pass that notes runs (the track command's) notes each run its walk
// passes over for its own recalculation, which then reads only the runs holding a clef or key
// signature (track 0's bar 5 and the new track's copy of that key) and the run its walk made
// current (track 2's bar 7, a rest shown a staff up); without the notes it read every run.
TEST(TrackInsertion, ItsRecalculationReadsOnlyTheRunsItsWalkLeftUnnoted) {
    EditScore s;
    ASSERT_TRUE(s.AddKeyAndNotesEveryThirdBar());
    s.AddRest(2, 7, 0, 3, false)->SetStartStaffOffset(-1);
    s.score->Reindex();
    s.score->RecalcBars(false);
    // From the last page no system runs over onto a page after it (a shift recalculates again).
    s.doc->location.pageIndex = std::int16_t(s.score->GetPageCount() - 1);
    {
        const CScore::LayoutRunNotes notes(*s.score);
        const int recalculations = s.score->recalculations;
        ASSERT_TRUE(s.score->InsertTrack(1, 0, 0));
        ASSERT_EQ(s.score->recalculations, recalculations + 1);
        ASSERT_EQ(s.score->GetTrackCount(), 4);
        EXPECT_EQ(RunsWithClefOrKey(s), 2);
        EXPECT_EQ(s.score->runsRead, 3);
    }
}

namespace {

// Fills the three tracks of 24 bars: eight beamed eighths in every bar of track 0, the fourth
// of bar 10 with its head a staff down (on track 1's staff), a quarter note in every bar of
// track 2; then lays the score out.
void AddBeamedEighthsWithAHeadDown(EditScore& s) {
    ASSERT_EQ(s.score->GetTrackCount(), 3);
    ASSERT_EQ(s.score->GetBarCount(), 24);
    for (int b = 0; b < 24; ++b) {
        for (int i = 0; i < 8; ++i) s.AddNote(0, b, i * 240, 4, {62 + i});
        s.AddNote(2, b, 0, 3, {55});
    }
    // Found once the run is whole (each note added may move the run's block).
    std::vector<CRawNote*> notes;
    for (CBarItem* i : s.Live(0, 10))
        if (i->IsNote()) notes.push_back(static_cast<CRawNote*>(static_cast<CRawHead*>(i)));
    ASSERT_EQ(notes.size(), 8u);
    notes[3]->SetCrossStaffOffset(0, 1);
    s.score->Reindex();
    for (int b = 0; b < 24; ++b) s.score->GetTrkBar(0, b)->Rebeam(0, 0);
    s.score->RecalcBars(false);
}

// The notes of track 0's bar 10 whose head stands on their own staff.
int HomeHeadsOfBar10(EditScore& s) {
    int home = 0;
    for (CBarItem* i : s.Live(0, 10))
        if (i->IsNote() && static_cast<CRawNote*>(static_cast<CRawHead*>(i))->GetCrossStaffOffset(0) == 0) ++home;
    return home;
}

// A track command at track 1 of the score AddBeamedEighthsWithAHeadDown builds, after what
// goes before it, under the shorter passes and the whole passes: every head of bar 10 comes home,
// both come out the same and undo gives the score back; under the shorter passes the
// recalculation after the command reads `runsRead` runs (-1: not asked).
struct HeadHomeCase {
    enum Before { kNothing, kRemovalUndone, kRunsCheckedAhead };
    const char* what;
    int command;
    Before before;
    int runsRead = -1;
};

void ExpectHeadsHomeAfterTrackCommand(const HeadHomeCase& c) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> results[2];
    for (const bool whole : {false, true}) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        ASSERT_NO_FATAL_FAILURE(AddBeamedEighthsWithAHeadDown(s));
        ASSERT_EQ(RunsWithClefOrKey(s), 0);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        s.score->wholeScorePasses = whole;
        ChosenPaletteButton() = [] { return 0; };
        boxes.Answer(IDYES);
        if (c.before == HeadHomeCase::kRunsCheckedAhead) {
            while (s.score->CheckRunsAhead(1000)) {
            }
        } else if (c.before == HeadHomeCase::kRemovalUndone) {
            s.doc->location.pageIndex = std::int16_t(s.score->GetPageCount() - 1);
            s.doc->location.trackIndex = 1;
            s.doc->OnCommandRange(CTrackTask::kDelete);
            ASSERT_EQ(s.score->GetTrackCount(), 2);
            ExpectUndoneToBytes(s, before, "the first removal");
            s.doc->ClearUndo();
        }
        // From the last page no system runs over onto a page after it.
        s.doc->location.pageIndex = std::int16_t(s.score->GetPageCount() - 1);
        s.doc->location.trackIndex = 1;
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), c.command == CTrackTask::kDelete ? 2 : 4);
        if (!whole && c.runsRead >= 0) EXPECT_EQ(s.score->runsRead, c.runsRead);
        EXPECT_EQ(HomeHeadsOfBar10(s), 8) << "every head of bar 10 stands on track 0's staff";
        s.score->wholeScorePasses = false;
        results[whole ? 1 : 0] = Bytes(s);
        ExpectUndoneToBytes(s, before, c.what);
    }
    EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace

// A beamed note of track 0 with a head on track 1's staff: either command brings the head home
// and lays its run out again, which may lay beams out into the track's other bars, so the
// recalculation after it reads every run of track 0 up to that bar (none of them stands noted
// alone or with its bar). The score: three tracks of 24 bars, eight beamed eighths in every bar
// of track 0, the fourth of bar 10 with its head a staff down, a quarter note in every bar of
// track 2, no clef or key record in any run (every run, an empty one too, has its block and end
// record). Removing track 1 the recalculation reads all 24 runs of track 0 (those of the track
// that was 2 are noted); with a staff inserted at track 1 the head's bar lays out every run after
// it in that bar again too, each leaving its track's earlier runs unnoted: bars 0 to 10 of all
// four tracks, 44 runs. Both as the whole passes leave the score; undo gives it back.
TEST(TrackTask, AHeadThatComesHomeHasItsTracksRunsReadUpToItsBar) {
    const HeadHomeCase cases[] = {
        {"track 1 deleted", CTrackTask::kDelete, HeadHomeCase::kNothing, 24},
        {"a treble staff inserted at track 1", CTrackTask::kInsert, HeadHomeCase::kNothing, 44},
    };
    for (const HeadHomeCase& c : cases) ExpectHeadsHomeAfterTrackCommand(c);
}

// A command whose walk takes what the walk before found in a run (the run prints as it did
// then) still sends home a head on another staff from it, and keeps every run aside for the
// head's coming home. The score: three tracks of 24 bars, eight beamed eighths in every bar of
// track 0, the fourth of bar 10 with its head a staff down (on track 1's staff), a quarter note in
// every bar of track 2. Track 1 is removed and the removal undone, so that every run of track 0
// prints as that removal's walk found it, or the idle turns' check goes through every run; then
// track 1 is removed (again), or a staff inserted at track 1. Every head of track 0's bar 10 then stands on track 0's staff (the fourth back from
// offset 1 to 0), the score is as the whole passes leave it, and undo gives it back.
TEST(TrackTask, AHeadOnAnotherStaffComesHomeWhereTheWalkTakesWhatTheWalkBeforeFound) {
    const HeadHomeCase cases[] = {
        {"track 1 deleted again", CTrackTask::kDelete, HeadHomeCase::kRemovalUndone},
        {"a treble staff inserted at track 1", CTrackTask::kInsert, HeadHomeCase::kRemovalUndone},
        {"track 1 deleted after the idle turns' check", CTrackTask::kDelete, HeadHomeCase::kRunsCheckedAhead},
        {"a treble staff inserted after the idle turns' check", CTrackTask::kInsert, HeadHomeCase::kRunsCheckedAhead},
    };
    for (const HeadHomeCase& c : cases) ExpectHeadsHomeAfterTrackCommand(c);
}

// An insertion after the idle turns' check of every run still compacts a run of track 0 changed
// since its check, and still writes a key signature of track 0 into the new staff, where it
// leaves track 0's other runs as the check found them. The score: three tracks of 24 bars, a key
// of two flats at bar 5 of track 0 and a quarter note every third bar of each track (so bar 5 of
// track 0 holds the key alone), a bass clef in the middle of track 0's bar 7, and a rest in track
// 0's bar 4 that is marked removed after the check. With a staff inserted at track 1, track 0's bar 4 holds nothing but its end (the rest is
// gone), the new track 1 has one key signature record in bar 5, and the recalculation after it
// reads just the runs holding a clef or key signature; the score is as the whole passes leave
// it, and undo gives it back.
TEST(TrackInsertion, TrackZerosRunsChangedSinceTheirCheckAreCompactedAndItsKeysCopied) {
    std::vector<std::uint8_t> results[2];
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole passes" : "the shorter passes");
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        ASSERT_TRUE(s.AddKeyAndNotesEveryThirdBar());
        s.AddRest(0, 4, 0, 0, false);
        s.PutClefInTheMiddle(0, 7, 1);
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->ClearUndo();
        while (s.score->CheckRunsAhead(1000)) {
        }
        const auto rests = s.Live(0, 4);
        ASSERT_EQ(rests.size(), 1u);
        rests[0]->MarkRemoved();
        const auto before = Bytes(s);
        s.score->wholeScorePasses = whole;
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = 1;
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(CTrackTask::kInsert);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), 4);
        // The last walk reads the runs holding a clef or key signature, the one the insertion
        // took from its check (track 0's bar 7) among them.
        if (!whole) EXPECT_EQ(s.score->runsRead, RunsWithClefOrKey(s));
        CTrkBar* emptied = s.score->GetTrkBar(0, 4);
        EXPECT_EQ(emptied->GetItems()->TypeCode(), 255) << "track 0's bar 4 holds its end alone";
        // The copy, as track 0's own record, stands marked removed once the recalculation took
        // the key into the staves.
        int keys = 0;
        for (CBarItem* i = s.score->GetTrkBar(1, 5)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            keys += i->TypeCode() == CKeySig::kTypeCode ? 1 : 0;
        EXPECT_EQ(keys, 1) << "the new staff takes track 0's key signature";
        s.score->wholeScorePasses = false;
        results[whole ? 1 : 0] = Bytes(s);
        ExpectUndoneToBytes(s, before, "the insertion");
    }
    EXPECT_TRUE(results[0] == results[1]);
}

// A track command given from the menu, where no port is current, leaves the first system its
// room for the names left of it. The score: three tracks, track 0 named "Violoncello" on the
// first system, a brace over tracks 0 and 1 in every system. Whichever track goes, or where one
// comes in, track 0's name and the brace's column stay, so the system's name indent stays what
// it was: at least half the name's width, the room the centred name takes right of its anchor.
TEST(TrackTask, TheFirstSystemKeepsRoomForTheNamesLeftOfIt) {
    struct Case {
        const char* what;
        int command, track, tracksAfter;
    };
    const Case cases[] = {
        {"track 2 deleted: the brace and the name stay as they were", CTrackTask::kDelete, 2, 2},
        {"track 1 deleted: the brace covers track 0 alone", CTrackTask::kDelete, 1, 2},
        {"a treble staff inserted at track 2", CTrackTask::kInsert, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        CTrack* named = s.score->GetTrack(0);
        named->SetName("Violoncello");
        named->SetTrackFlags(std::uint8_t(named->GetTrackFlags() | 0x01));
        int before = 0, halfName = 0;
        {
            // Laid out as a paint lays it out, over a port.
            CClientDC dc(nullptr);
            PushPort(&dc);
            for (int k = 0; k < s.score->GetLineCount(); ++k) ASSERT_TRUE(s.score->GetLine(k)->SetBracket(1, 0, 1, false));
            CLine* first = s.score->GetLine(0);
            first->UpdateBrackets();
            before = first->GetNameIndent();
            halfName = first->ViewToTwentieths(named->MeasureLabel("Violoncello", true)) / 2;
            PopPort();
        }
        ASSERT_GT(halfName, 0);
        ASSERT_GE(before, halfName);
        s.doc->ClearUndo();
        ASSERT_EQ(GetCurrentPort(), nullptr) << "a menu command comes without a port";
        ChosenPaletteButton() = [] { return 0; };
        s.doc->location.trackIndex = std::int16_t(c.track);
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(c.command);
        ChosenPaletteButton() = nullptr;
        ASSERT_EQ(s.score->GetTrackCount(), c.tracksAfter);
        EXPECT_EQ(s.score->GetLine(0)->GetNameIndent(), before);
        s.doc->Undo();
        EXPECT_EQ(s.score->GetLine(0)->GetNameIndent(), before) << "undone";
    }
}

// Score > Delete Track over several pages: spacing each page's staves again moves the beams with
// an end on the staff below or above, and the removal walks only the runs it noted as holding one
// (or an item on another staff) for them. Cross-staff beams of tracks 6 and 7 and one of track 3
// reaching across the removed track 4, track 7's staff set lower than the pages' spacing, come
// out as worked out below and as making every run current in turn (`wholeScorePasses`) gives
// them, byte for byte.
TEST(TrackTask, ARemovalOverSeveralPagesMovesTheCrossStaffBeamsAsTheWholePassesDo) {
    // A beam of one segment (46 bytes), its ends' heights in the segment.
    constexpr int kBeamType = 16, kOffsets = 17, kSegmentCount = 18, kFlags = 30, kY1 = 42, kY2 = 44;
    struct Beam {
        int track, bar;
        std::uint8_t offsets;  // start in bits 0-2, end in bits 3-5
        std::uint8_t flags;    // stems of its first and last notes (bits 2 and 3)
        // After the removal (tracks after 4 a number lower; four bars a system, a system a
        // page): track 7's staff comes 200 higher, which moves the end on the other staff's
        // side of a beam of tracks 6 and 7 by 200 (both ends up with both stems, the start
        // with the first stem alone) except on the last page, which the removal does not space.
        int track2;
        std::uint8_t offsets2;
        int y1, y2;  // from 10 and 20
    };
    const Beam beams[] = {
        {6, 0, 0x08, 0x00, 5, 0x08, -190, 20},  // end on the staff below, no stem: the end's row, y1
        {7, 9, 0x07, 0x04, 6, 0x07, -190, 20},  // start on the staff above, the first stem
        {6, 17, 0x01, 0x0C, 5, 0x01, 210, 20},  // start below, both stems
        {7, 23, 0x38, 0x08, 6, 0x38, 10, 20},   // on the last page
        {3, 12, 0x10, 0x00, 3, 0x08, 10, 20},   // two staves down, across the removed one: one now
    };
    std::vector<std::uint8_t> results[2];
    for (const bool whole : {false, true}) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        edit::RegisterOperations();
        g_preferences.SetByte(Preferences::kWrap, 1);
        while (s.score->GetTrackCount() < 10) ASSERT_TRUE(s.score->InsertTrack(s.score->GetTrackCount(), 0, 0));
        for (const Beam& b : beams) {
            CTrkBar* tb = s.score->GetTrkBar(b.track, b.bar);
            tb->SetCurrent();
            CBarItem* beam = tb->NewItem(kBeamType, 0);
            ASSERT_NE(beam, nullptr);
            ASSERT_EQ(beam->RecordSizeField(), kY2 + 2);
            rec::Put<std::uint8_t>(beam, kSegmentCount, 1);
            rec::Put<std::uint8_t>(beam, kOffsets, b.offsets);
            rec::Put<std::uint8_t>(beam, kFlags, b.flags);
            rec::Put<std::int16_t>(beam, kY1, 10);
            rec::Put<std::int16_t>(beam, kY2, 20);
        }
        s.score->Reindex();
        s.score->RecalcBars(false);
        s.doc->RecalcPageGeometry(true, false);
        ASSERT_GT(s.score->GetPageCount(), 2) << "the removal spaces the staves of the pages after the first";
        // Track 7's staff stands lower than the page's spacing puts it in every system: spaced
        // again after the removal (as track 6), its beams and those of the staff above move.
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CStaff* staff = s.score->GetLine(l)->GetStaff(7);
            staff->SetSpacing(std::int16_t(staff->GetSpacing() + 200));
        }
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        s.score->wholeScorePasses = whole;
        s.doc->location.trackIndex = 4;
        s.doc->location.pageIndex = 0;
        boxes.Answer(IDYES);
        s.doc->OnCommandRange(CTrackTask::kDelete);
        ASSERT_EQ(s.score->GetTrackCount(), 9);
        s.score->wholeScorePasses = false;
        for (const Beam& b : beams) {
            SCOPED_TRACE("the beam of track " + std::to_string(b.track) + "'s bar " + std::to_string(b.bar));
            int found = 0;
            for (CBarItem* i : s.Live(b.track2, b.bar)) {
                if (i->TypeCode() != kBeamType) continue;
                ++found;
                EXPECT_EQ(rec::Get<std::uint8_t>(i, kOffsets), b.offsets2);
                EXPECT_EQ(rec::Get<std::int16_t>(i, kY1), b.y1);
                EXPECT_EQ(rec::Get<std::int16_t>(i, kY2), b.y2);
            }
            EXPECT_EQ(found, 1);
        }
        results[whole ? 1 : 0] = Bytes(s);
        ExpectUndoneToBytes(s, before, "the removal");
    }
    ASSERT_FALSE(results[1].empty());
    EXPECT_TRUE(results[0] == results[1]) << results[0].size() << " bytes against " << results[1].size();
}
namespace {
// Makes the `count` bars from `from` 3/4 and gives Measure > Rebar from the first of them. Each test
// fills those bars with a quarter too many, so the run goes to the score's end and what is over
// fills one bar appended.
void RebarInThreeFour(EditScore& s, int from, int count) {
    const int bars = s.score->GetBarCount();
    for (int b = from; b < from + count; ++b) {
        Meter* m = s.score->GetBar(b)->GetMeter();
        m->SetNumerator(3);
        m->Update();
    }
    s.doc->SetCurrentBar(from, false);
    s.doc->OnCommandRange(34010);
    ASSERT_EQ(s.score->GetBarCount(), bars + 1);
}
}  // namespace

// The rebar notes which voices each bar it fills holds, the bars whose contents came whole as
// well. The score's last three bars, made 3/4, hold four quarters of voice 0 each: a quarter too
// many three times, so the run goes to the score's end and its three quarters over fill one bar
// appended (in 3/4 as the bar before it). Poured on, the twelve quarters lie three to a bar at 0,
// 480 and 960 in the three bars and the new one, whose voice 0 is noted as in use (a new bar
// starts with no voice noted).
TEST(RebarTask, TheRebuiltAndAppendedBarsNoteTheVoicesTheyHold) {
    EditScore s;
    const int n = s.score->GetBarCount();
    ASSERT_GE(n, 3);
    for (int b = n - 3; b < n; ++b) {
        for (int q = 0; q < 4; ++q) s.AddNote(0, b, q * 480, 3, {67}, 0);
        // As drawing the bar notes it.
        s.score->GetTrkBar(0, b)->GetVoiceStats(nullptr, false);
    }
    ASSERT_NO_FATAL_FAILURE(RebarInThreeFour(s, n - 3, 3));
    for (int b = n - 3; b <= n; ++b) {
        CTrkBar* tb = s.score->GetTrkBar(0, b);
        EXPECT_TRUE(tb->VoiceUsed(0)) << "bar " << b;
        for (int v = 1; v < 8; ++v) EXPECT_FALSE(tb->VoiceUsed(v)) << "bar " << b << " voice " << v;
        std::vector<int> times;
        for (CBarItem* item : s.Live(0, b))
            if (item->IsNoteOrRest()) times.push_back(item->TimeField());
        EXPECT_EQ(times, (std::vector<int>{0, 480, 960})) << "bar " << b;
    }
}

// The rebar takes each bar's records out at the times their re-timing gives them, where the times
// stored in the run do not stand as the re-timing leaves them (a file may hold stale ones). The
// score's last three bars, made 3/4, hold four quarters of voice 0 each, of pitches 60 to 71 in
// order; the middle bar's quarters all say time 0 (their order in the run is right). Re-timed,
// they lie at 0, 480, 960 and 1440 of their bar, and the twelve quarters pour on three to a bar:
// 60-62, 63-65, 66-68 and, in the bar appended, 69-71, each bar's at 0, 480 and 960.
TEST(RebarTask, ABarWhoseStoredTimesDoNotStandIsTakenOutAtTheTimesItsRetimingGives) {
    EditScore s;
    const int n = s.score->GetBarCount();
    ASSERT_GE(n, 3);
    for (int b = n - 3; b < n; ++b)
        for (int q = 0; q < 4; ++q) s.AddNote(0, b, q * 480, 3, {60 + (b - (n - 3)) * 4 + q}, 0);
    for (CBarItem* item : s.Live(0, n - 2)) item->SetTimeField(0);
    ASSERT_NO_FATAL_FAILURE(RebarInThreeFour(s, n - 3, 3));
    for (int b = n - 3; b <= n; ++b) {
        std::vector<int> times, pitches;
        for (CBarItem* item : s.Live(0, b))
            if (item->IsNote()) {
                times.push_back(item->TimeField());
                pitches.push_back(static_cast<CRawNote*>(item)->Head(0)->Pitch());
            }
        const int first = 60 + (b - (n - 3)) * 3;
        EXPECT_EQ(times, (std::vector<int>{0, 480, 960})) << "bar " << b;
        EXPECT_EQ(pitches, (std::vector<int>{first, first + 1, first + 2})) << "bar " << b;
    }
}

// The rebar re-times each bar it pours into before its accidentals, where the poured records do
// not stand as the re-timing leaves them: two notes of one time come out of the pour the other
// way round, and the re-timing's sort puts the one that plays first (its head's play offset
// earlier) first again. Track 1's bar before the last, made 3/4, holds quarters in two voices:
// G4s at 0, 480 and 960 in both, then F#4 in voice 0 and F4 in voice 1 at 1440, the F4 played 10
// ticks early. Both last quarters go to the next bar's start, where the F4 is worked out first:
// it keeps the key's F (no accidental shown), and the F#4 after it shows its sharp (poured the
// other way round and worked out so, the F4 would show a natural).
TEST(RebarTask, TheNotesPouredAtOneTimeGetTheirAccidentalsInTheOrderTheyPlay) {
    EditScore s;
    const int n = s.score->GetBarCount();
    ASSERT_GE(n, 2);
    // A quarter of the treble staff: G4 on its second line, F4 in the space below.
    const auto quarter = [&](int b, int time, int pitch, int position, int voice) {
        CRawNote* note = s.AddNote(1, b, time, 3, {pitch}, voice);
        note->Head(0)->SetPosition(position);
        return note;
    };
    for (int v = 0; v < 2; ++v)
        for (int q = 0; q < 3; ++q) quarter(n - 2, q * 480, 67, -2, v);
    quarter(n - 2, 1440, 66, -3, 0);
    quarter(n - 2, 1440, 65, -3, 1)->Head(0)->SetStartOffset(-10);
    // (The last bar's whole rest, poured on after them, runs over into a bar appended.)
    ASSERT_NO_FATAL_FAILURE(RebarInThreeFour(s, n - 2, 1));
    int found = 0;
    for (CBarItem* item : s.Live(1, n - 1)) {
        if (!item->IsNote()) continue;
        const NoteHead* head = static_cast<CRawNote*>(item)->Head(0);
        ++found;
        EXPECT_EQ(item->TimeField(), 0);
        if (head->Pitch() == 65) {
            EXPECT_EQ(head->Accidental(), 0);
            EXPECT_FALSE(head->IsAccidentalShown());
        } else {
            EXPECT_EQ(head->Pitch(), 66);
            EXPECT_EQ(head->Accidental(), 1) << "a sharp";
            EXPECT_TRUE(head->IsAccidentalShown());
        }
    }
    EXPECT_EQ(found, 2);
}

// A note the rebar cuts across a bar line takes a head drawn on the staff below into the next bar,
// where that staff's accidentals hear it, although the bar held no such head when the track above
// read it. Track 1's bar before the last, made 3/4, holds two quarter G4s and a half F4 at 960
// drawn on track 2's bass staff (at position 9, where the bass clef writes F4); track 2's holds
// three D3 quarters, a treble clef at 1440 and a D3 quarter there. Poured on, the half runs 480
// over the bar line and its second piece stands at the next bar's start, with the clef: under it
// the piece's F4 is written in the treble clef's bottom space, position -3. (Track 0's repair of
// that bar read track 1's before the piece came.)
TEST(RebarTask, AHeadCarriedOntoTheStaffBelowByACutIsWrittenForThatStaffsClefThere) {
    EditScore s;
    const int n = s.score->GetBarCount();
    ASSERT_GE(n, 2);
    ASSERT_EQ(s.score->GetTrackCount(), 3);
    for (int q = 0; q < 2; ++q) s.AddNote(1, n - 2, q * 480, 3, {67})->Head(0)->SetPosition(-2);
    CRawNote* half = s.AddNote(1, n - 2, 960, 2, {65});
    half->Head(0)->SetPosition(9);
    half->Head(0)->SetCrossStaffOffset(1);
    for (int q = 0; q < 4; ++q) s.AddNote(2, n - 2, q * 480, 3, {50})->Head(0)->SetPosition(0);
    CTrkBar* lower = s.score->GetTrkBar(2, n - 2);
    int column = 0;
    for (CBarItem* item : s.Live(2, n - 2))
        if (item->TimeField() == 1440) column = item->PositionField();
    lower->SetCurrent();
    CBarItem* clef = lower->NewItem(CClef::kTypeCode, 1440);
    ASSERT_NE(clef, nullptr);
    clef->InitNew(0, 1440, column);
    static_cast<CClef*>(clef)->SetCode(0);
    // (The last bar's whole rest, poured on after them, runs over into a bar appended.)
    ASSERT_NO_FATAL_FAILURE(RebarInThreeFour(s, n - 2, 1));
    int found = 0;
    for (CBarItem* item : s.Live(1, n - 1)) {
        if (!item->IsNote() || item->TimeField() != 0) continue;
        const NoteHead* head = static_cast<CRawNote*>(item)->Head(0);
        ++found;
        EXPECT_EQ(head->Pitch(), 65);
        EXPECT_TRUE(head->HasTieEnd());
        EXPECT_EQ(head->CrossStaffOffset(), 1);
        EXPECT_EQ(head->Position(), -3);
    }
    EXPECT_EQ(found, 1);
}
