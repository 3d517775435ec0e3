// The edit operation's snapshot and its exchange: what undo and redo give back, what a failed
// save leaves, the redraw list, and the selection walk's voices, compaction and marks.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EditFixture.h"
#include "framework/CodePage.h"
#include "framework/Clock.h"
#include "framework/Exceptions.h"
#include "framework/LargePages.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/ItemArray.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/ScoreArrays.h"
#include "model/ScoreDocument.h"
#include "model/ModelGlobals.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/ViewInterface.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "support/FreshProcess.h"
#include "support/ResidentPages.h"

namespace {

using edittest::EditScore;

// An operation whose perform runs a function.
struct FnTask : CCruise {
    std::function<void(FnTask&)> perform;
    bool Perform() override {
        if (perform) perform(*this);
        return true;
    }
};

TEST(Snapshot, UndoAndRedoExchangeOnlyTheDeepCopiedTrackBars) {
    struct Case {
        const char* what;
        int saves;               // how often track 2's bar 3 is saved (each followed by an edit)
    };
    const Case cases[] = {
        {"one save, one edit", 1},
        {"a second save keeps the first copy", 2},
    };
    for (const Case& c : cases) {
        EditScore s;
        const auto before = s.AllRuns();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            for (int k = 0; k < c.saves; ++k) {
                ASSERT_TRUE(t.SaveTrackBar(2, 3));
                s.AddRest(2, 3, 240 * (k + 1), 1, false);
            }
            // A bar the operation never saved keeps whatever it holds.
            s.AddRest(1, 4, 0, 1, false);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        const auto edited = s.AllRuns();
        const auto unsavedEdit = s.Run(1, 4);

        s.doc->Undo();
        auto after = s.AllRuns();
        const int bars = s.score->GetBarCount();
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < bars; ++b) {
                const std::size_t i = std::size_t(t * bars + b);
                if (t == 1 && b == 4)
                    EXPECT_EQ(after[i], unsavedEdit) << c.what << ": an unsaved bar is left alone";
                else
                    EXPECT_EQ(after[i], before[i]) << c.what << ": track " << t << " bar " << b;
            }
        s.doc->Redo();
        EXPECT_EQ(s.AllRuns(), edited) << c.what << ": redo gives the edit back byte for byte";
        s.doc->Undo();
        EXPECT_EQ(s.Run(2, 3), before[std::size_t(2 * bars + 3)]) << c.what << ": a second undo";
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            EXPECT_EQ(s.score->GetTrkBar(t, 3)->GetTrackIndex(), t) << "track numbers are renewed";
    }
}

TEST(Snapshot, AWindowOfSavedBarsGivesBackWhatAWholeCopyGave) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> saves;  // (track, bar) saved, each followed by a rest added there
        int records;                             // the records track 2's saved copy holds (-1: every bar)
        bool append;                             // a bar is appended after the saves
    };
    constexpr int kLast = -1;  // the score's last bar
    const Case cases[] = {
        {"one bar", {{2, 3}}, 1, false},
        // 10; 3 below: at least one more below, 3-10; 12 above: at least eight more above, 3-18.
        {"bars below and above widen the window", {{2, 10}, {2, 3}, {2, 12}}, 16, false},
        // 4; 4-5; 4-7; 8 above: four more, 4-11, holding bar 10 before it is asked for.
        {"a walk bar by bar doubles the window, and a bar taken in unasked is saved when asked",
         {{2, 4}, {2, 5}, {2, 6}, {2, 8}, {2, 10}}, 8, false},
        {"a second track has a window of its own", {{2, 5}, {0, 20}}, 1, false},
        {"bar 0 and the last bar make it the whole track", {{2, 0}, {2, kLast}}, -1, false},
        {"a bar appended makes the window the whole track first", {{2, 3}, {2, 4}}, -1, true},
    };
    for (const Case& c : cases) {
        EditScore s;
        const int bars = s.score->GetBarCount();
        const auto before = s.AllRuns();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            for (auto [track, bar] : c.saves) {
                if (bar == kLast) bar = bars - 1;
                ASSERT_TRUE(t.SaveTrackBar(track, bar));
                s.AddRest(track, bar, 240, 1, false);
            }
            if (c.append) {
                ASSERT_TRUE(s.score->AppendBar(false));
            }
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        ASSERT_TRUE(task->HasSavedTrackBars(2)) << c.what;
        EXPECT_EQ(task->SavedTrackBars(2)->GetCount(), c.records < 0 ? bars : c.records) << c.what;
        EXPECT_EQ(task->HasTrackBarWindows(), c.records > 0) << c.what;
        EXPECT_FALSE(task->HasSavedTrackBars(1)) << c.what << ": a track with no saved bar has no copy";
        const auto edited = s.AllRuns();

        s.doc->Undo();
        ASSERT_EQ(s.score->GetBarCount(), bars) << c.what;
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < bars; ++b)
                EXPECT_EQ(s.Run(t, b), before[std::size_t(t * bars + b)]) << c.what << ": track " << t << " bar " << b;
        s.doc->Redo();
        EXPECT_EQ(s.AllRuns(), edited) << c.what << ": redo gives the edit back byte for byte";
        s.doc->Undo();
        for (int b = 0; b < bars; ++b)
            EXPECT_EQ(s.Run(2, b), before[std::size_t(2 * bars + b)]) << c.what << ": a second undo, bar " << b;
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < bars; ++b)
                EXPECT_EQ(s.score->GetTrkBar(t, b)->GetTrackIndex(), t) << c.what << ": track " << t << " bar " << b;
    }
}

// A system's first bar, its number of bars and the bytes of its staves.
struct SystemState {
    int first = 0, bars = 0;
    std::vector<std::uint8_t> staves;
    bool operator==(const SystemState&) const = default;
};

std::vector<SystemState> Systems(EditScore& s) {
    std::vector<SystemState> all;
    for (int k = 0; k < s.score->GetLineCount(); ++k) {
        CLine* line = s.score->GetLine(k);
        SystemState state{line->GetFirstBarIndex(), line->GetBarCount(), {}};
        if (CStaffArray* staves = line->GetStaffArray()) {
            const auto* bytes = static_cast<const std::uint8_t*>(staves->GetData());
            state.staves.assign(bytes, bytes + std::size_t(staves->GetCount()) * std::size_t(staves->GetElementSize()));
        }
        all.push_back(std::move(state));
    }
    return all;
}

// A system break put on the last bar of the first system sends that bar on to the next system,
// and the break taken off again brings it back, the score laid out anew from its first system
// each time: undo gives every system its bars and its staves back (a system that went among
// them), redo the reflowed ones.
TEST(Snapshot, AnEditThatReflowsSystemsIsUndoneSystemBySystem) {
    struct Case {
        const char* what;
        bool breakBefore;  // the bar has the break before the edit, which takes it off
    };
    const Case cases[] = {
        {"the bar with a break goes on to the next system", false},
        {"the bar without its break comes back to the first system", true},
    };
    for (const Case& c : cases) {
        EditScore s;
        ASSERT_GE(s.score->GetLineCount(), 3) << c.what;
        // The last bar of the first system, as the new score lays it out.
        const int last = s.score->GetLine(0)->GetLastBar();
        ASSERT_GE(last, 1) << c.what << ": the first system holds more than one bar";
        const int tracks = s.score->GetTrackCount();
        if (c.breakBefore) {
            s.score->GetBar(last)->SetBarFlag(CBar::kSystemBreakBit, true);
            ASSERT_TRUE(s.score->RecalcLayout(0)) << c.what;
            ASSERT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), last) << c.what;
        }
        const auto before = Systems(s);
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBarRange(0, last, tracks - 1, last));
            s.score->GetBar(last)->SetBarFlag(CBar::kSystemBreakBit, !c.breakBefore);
            ASSERT_TRUE(s.score->RecalcLayout(0));
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        if (c.breakBefore) {
            // Bars 0 to `last` fitted the first system's width before the break: they fit it again.
            EXPECT_GE(s.score->GetLine(0)->GetLastBar(), last) << c.what << ": the first system holds the bar again";
        } else {
            EXPECT_EQ(s.score->GetLine(0)->GetLastBar(), last - 1) << c.what << ": the bars before stay";
            EXPECT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), last) << c.what << ": the bar starts the second";
        }
        const auto edited = Systems(s);
        ASSERT_FALSE(edited == before) << c.what;

        s.doc->Undo();
        EXPECT_TRUE(Systems(s) == before) << c.what << ": undone";
        s.doc->Redo();
        EXPECT_TRUE(Systems(s) == edited) << c.what << ": redone";
        s.doc->Undo();
        EXPECT_TRUE(Systems(s) == before) << c.what << ": undone again";
        // An operation after the undo that changes no system leaves the systems as they are,
        // done and undone.
        auto* next = new FnTask;
        next->Attach(s.doc.get(), 1);
        next->perform = [&](FnTask& t) { ASSERT_TRUE(t.SaveTrackBarRange(0, 0, 0, 0)); };
        s.doc->DoTask(next);
        EXPECT_TRUE(Systems(s) == before) << c.what << ": the next operation";
        s.doc->Undo();
        EXPECT_TRUE(Systems(s) == before) << c.what << ": the next operation undone";
    }
}

// The staves of a system as the edits below change them: one staff's line spacing.
// The fixture's document made anew around a new score of `bars` bars and `tracks` tracks,
// numbered and current.
void MakeDocumentWithScore(EditScore& s, int bars, int tracks) {
    s.doc = std::make_unique<CZelDoc>();
    s.score = s.doc->score;
    ASSERT_TRUE(s.score->BuildSkeleton(bars, tracks));
    s.score->Reindex();
    s.doc->MakeCurrent();
}

// The bytes of every system's staves.
std::size_t StaffBytesOfEverySystem(CScore* score) {
    std::size_t staves = 0;
    for (int k = 0; k < score->GetLineCount(); ++k) {
        CStaffArray* a = score->GetLine(k)->GetStaffArray();
        staves += std::size_t(a->GetCount()) * std::size_t(a->GetElementSize());
    }
    return staves;
}

void WidenStaff(EditScore& s, int system, int staff) {
    CStaff* st = s.score->GetLine(system)->GetStaff(staff);
    st->SetLineSpacing(std::uint8_t(st->Space() + 1 + system));
}

// Operations one after another, each changing the staves of other systems, lend the document's
// one block of kept staves to each other: every undo gives each system its staves back byte for
// byte, every redo the edited ones, and the document holds the same block again once the last
// operation is settled.
TEST(Snapshot, EditsOneAfterAnotherShareTheDocumentsKeptStavesAndUndoEverySystem) {
    EditScore s;
    ASSERT_GE(s.score->GetLineCount(), 3);
    const int tracks = s.score->GetTrackCount();
    // Which systems each operation changes.
    const std::vector<std::vector<int>> changes = {{0}, {1, 2}, {0, 2}, {}};
    std::vector<std::vector<SystemState>> states{Systems(s)};
    for (std::size_t k = 0; k < changes.size(); ++k) {
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBarRange(0, 0, tracks - 1, 0));
            EXPECT_EQ(s.doc->spareStaves.capacity(), 0u) << "operation " << k << " holds the block";
            for (int system : changes[k]) WidenStaff(s, system, int(k) % tracks);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), int(k) + 1);
        states.push_back(Systems(s));
        if (!changes[k].empty()) {
            ASSERT_FALSE(states.back() == states[k]) << "operation " << k;
        }
    }
    for (std::size_t k = changes.size(); k > 0; --k) {
        s.doc->Undo();
        EXPECT_TRUE(Systems(s) == states[k - 1]) << "undo of operation " << k - 1;
    }
    ASSERT_GT(s.doc->spareStaves.capacity(), 0u) << "settled, the block is the document's again";
    EXPECT_TRUE(s.doc->spareStaves.empty());
    const std::uint8_t* block = s.doc->spareStaves.data();
    for (std::size_t k = 1; k <= changes.size(); ++k) {
        s.doc->Redo();
        EXPECT_TRUE(Systems(s) == states[k]) << "redo of operation " << k - 1;
    }
    // A new operation after the undos takes the block and gives it back when it is undone.
    auto* next = new FnTask;
    next->Attach(s.doc.get(), 1);
    next->perform = [&](FnTask& t) {
        ASSERT_TRUE(t.SaveTrackBarRange(0, 0, 0, 0));
        WidenStaff(s, 1, 0);
    };
    s.doc->DoTask(next);
    s.doc->Undo();
    EXPECT_TRUE(Systems(s) == states.back());
    EXPECT_EQ(s.doc->spareStaves.data(), block) << "the same block, not one mapped anew";
}

// A viewed document's idle turns before its first edit ready the block its first save of the
// systems keeps their staves in: as large as every system's staves, its memory faulted in, and
// that save takes it as it is (no other block). While the operation holds it the idle turns make
// no second one.
TEST(Snapshot, TheIdleTurnsBeforeTheFirstEditReadyTheBlockOfKeptStaves) {
    EditScore s;
    // A larger score in the fixture's document: 32 tracks, 24 systems.
    ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 96, 32));
    const std::size_t staves = StaffBytesOfEverySystem(s.score);
    ASSERT_GT(staves, std::size_t(20 * 4096)) << "several pages of staves";
    ASSERT_EQ(s.doc->spareStaves.capacity(), 0u);
    CZelViewBase view;
    s.doc->view = &view;
    int turns = 0;
    while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
    ASSERT_GE(s.doc->spareStaves.capacity(), staves);
    EXPECT_TRUE(s.doc->spareStaves.empty());
#ifdef MADV_POPULATE_WRITE
    const testsupport::Residency resident = testsupport::ResidencyOf(s.doc->spareStaves.data(), s.doc->spareStaves.capacity());
    EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
#endif
    const std::uint8_t* block = s.doc->spareStaves.data();
    const int tracks = s.score->GetTrackCount();
    for (int k = 0; k < 2; ++k) {
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBarRange(0, 0, tracks - 1, 0));
            EXPECT_EQ(s.doc->spareStaves.capacity(), 0u) << "operation " << k << " holds the block";
            WidenStaff(s, k, 0);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), k + 1);
        turns = 0;
        while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
        EXPECT_EQ(s.doc->spareStaves.capacity(), 0u) << "no second block while operation " << k << " holds it";
    }
    s.doc->Undo();
    EXPECT_EQ(s.doc->spareStaves.data(), block) << "the block readied before the first edit";
    s.doc->view = nullptr;
}

// A block of kept staves larger than an idle turn readies (256 KB) is readied over several
// turns, each taking the part behind the last: every page of it is faulted in, those the seams
// between two parts fall in as well (the block comes from malloc, so no seam falls on a page's
// edge). The score: 64 tracks x 400 bars, about 100 systems of 8 KB of staves.
TEST(Snapshot, TheIdleTurnsReadyEveryPageOfABlockOfKeptStavesLargerThanOneTurnReadies) {
    EditScore s;
    ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 400, 64));
    const std::size_t staves = StaffBytesOfEverySystem(s.score);
    ASSERT_GT(staves, std::size_t(3 * 256 * 1024)) << "at least four turns' parts";
    CZelViewBase view;
    s.doc->view = &view;
    int turns = 0;
    while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
    ASSERT_GE(s.doc->spareStaves.capacity(), staves);
#ifdef MADV_POPULATE_WRITE
    const testsupport::Residency resident = testsupport::ResidencyOf(s.doc->spareStaves.data(), s.doc->spareStaves.capacity());
    EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
#endif
    s.doc->view = nullptr;
}

// A viewed document's idle turns fault in the memory the checks of every run take before the
// turn that fills them: a part of 256 KB a turn, then the checks in a turn of their own, in that
// memory (no other). The score: 64 tracks x 400 bars, a check of 16 bytes for each of 64 track
// slots by bar, 409,600 bytes: 262,144 readied in the first turn, the 147,456 left in the second.
TEST(Snapshot, TheIdleTurnsFaultInTheMemoryOfTheRunChecksInTurnsBeforeTheTurnThatFillsIt) {
    EditScore s;
    ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 400, 64));
    constexpr std::size_t kRoom = 64 * 400 * 16;
    ASSERT_FALSE(s.score->GetRunChecksMemory().filled);
    CZelViewBase view;
    s.doc->view = &view;
    std::vector<std::size_t> readied;  // the bytes readied after each turn that readied a part
    const void* at = nullptr;
    bool filled = false;
    for (int turns = 0; !filled; ++turns) {
        ASSERT_LT(turns, 1000);
        // The turn that fills the checks may also end the turns (a fill within its time).
        const bool more = s.doc->DoIdleWork();
        const CScore::RunChecksMemory m = s.score->GetRunChecksMemory();
        if (!m.filled) ASSERT_TRUE(more) << "the turns ended before the checks were filled";
        if (m.filled) {
            filled = true;
            EXPECT_EQ(m.at, at) << "the checks fill the memory readied";
        } else if (m.room > 0) {
            if (!readied.empty()) EXPECT_EQ(m.at, at) << "one block through every turn";
            at = m.at;
            readied.push_back(m.readied);
#ifdef MADV_POPULATE_WRITE
            const testsupport::Residency resident = testsupport::ResidencyOf(m.at, m.readied - m.readied % 4096);
            EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages after turn " << turns;
#endif
        }
    }
    EXPECT_EQ(readied, (std::vector<std::size_t>{262144, kRoom}));
    EXPECT_GE(s.score->GetRunChecksMemory().room, kRoom);
    s.doc->view = nullptr;
}

// A viewed document's idle turns size the block the track commands keep every run aside in and
// fault it in a part of 256 KB a turn, and each turn readies one thing: the turn that faults in
// the last part of the staves' block does not also size the runs' block, nor the turn that
// faults in the runs' block's last part go on to the memory of the run checks. The score: 64 tracks x
// 400 bars whose runs hold the end record alone, 25,600 x 16 = 409,600 bytes of runs; the block
// grows an eighth more than that, to 460,800 bytes: 262,144 faulted in the first turn, the
// 198,656 left in the second.
TEST(Snapshot, TheIdleTurnsFaultInTheBlockOfKeptRunsAPartATurnEachTurnReadyingOneThing) {
    EditScore s;
    ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 400, 64));
    for (int t = 0; t < 64; ++t)
        for (int b = 0; b < 400; ++b) ASSERT_EQ(s.score->GetTrkBar(t, b)->GetRunLength(), 16u);
    ASSERT_EQ(s.doc->spareRuns.capacity(), 0u);
    CZelViewBase view;
    s.doc->view = &view;
    std::vector<std::size_t> runsReadied;  // the bytes of the runs' block readied after each turn that readied a part
    for (int turns = 0;; ++turns) {
        ASSERT_LT(turns, 1000);
        const std::size_t stavesBefore = s.doc->spareStavesFaulted, runsBefore = s.doc->spareRunsFaulted;
        const std::size_t runsRoomBefore = s.doc->spareRuns.capacity();
        const std::size_t checksBefore = s.score->GetRunChecksMemory().readied;
        const bool more = s.doc->DoIdleWork();
        const bool staves = s.doc->spareStavesFaulted != stavesBefore;
        const bool runs = s.doc->spareRunsFaulted != runsBefore || s.doc->spareRuns.capacity() != runsRoomBefore;
        const bool checks = s.score->GetRunChecksMemory().readied != checksBefore;
        EXPECT_LE(int(staves) + int(runs) + int(checks), 1) << "turn " << turns << " readied " << staves << runs << checks;
        if (s.doc->spareRunsFaulted != runsBefore) {
            EXPECT_EQ(s.doc->spareRunsAt, s.doc->spareRuns.data()) << "turn " << turns;
            runsReadied.push_back(s.doc->spareRunsFaulted);
#ifdef MADV_POPULATE_WRITE
            const testsupport::Residency resident =
                testsupport::ResidencyOf(s.doc->spareRuns.data(), s.doc->spareRunsFaulted - s.doc->spareRunsFaulted % 4096);
            EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages after turn " << turns;
#endif
        }
        if (!more) break;
    }
    EXPECT_EQ(runsReadied, (std::vector<std::size_t>{262144, 460800}));
    EXPECT_EQ(s.doc->spareRuns.capacity(), 460800u);
    EXPECT_TRUE(s.doc->spareRuns.empty());
    s.doc->view = nullptr;
}

// A viewed document's idle turns ready the memory an operation's copies of every run go to, for
// two such operations one behind the other: before the first edit that memory is faulted in,
// and each operation's copies start where it was readied for them. The score: 32 tracks of 96
// bars whose runs hold the end record alone (16 bytes each, no rounding): 3,072 x 16 = 49,152
// bytes of copies an operation. In a fresh process, where no memory for such copies was ever
// mapped.
TEST(Snapshot, TheIdleTurnsReadyTheMemoryTheCopiesOfEveryRunGoTo) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the copies come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        EditScore s;
        ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 96, 32));
        constexpr std::size_t kCopies = 3072 * 16;
        for (int t = 0; t < 32; ++t)
            for (int b = 0; b < 96; ++b) ASSERT_EQ(s.score->GetTrkBar(t, b)->GetRunLength(), 16u);
        ASSERT_EQ(fw::memtest::NextRunRoom(kCopies), nullptr) << "no memory for the copies yet";
        CZelViewBase view;
        s.doc->view = &view;
        int turns = 0;
        while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
        // (Faulted in on the faulting thread, where it runs.)
        fw::WaitForPagesAside();
        const auto* readied = static_cast<const std::uint8_t*>(fw::memtest::NextRunRoom(kCopies));
        ASSERT_NE(readied, nullptr);
        const testsupport::Residency resident = testsupport::ResidencyOf(readied, 2 * kCopies);
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
        // Two operations, each saving every run (each copy of the second behind the first's).
        for (int k = 0; k < 2; ++k) {
            auto* task = new FnTask;
            task->Attach(s.doc.get(), 1);
            task->perform = [&](FnTask& t) { ASSERT_TRUE(t.SaveTrackBars(0, 31)); };
            s.doc->DoTask(task);
        }
        ASSERT_EQ(s.doc->GetUndoCount(), 2);
        // Undone, the live runs are the copies: the second operation's first, then the first's.
        for (int k = 1; k >= 0; --k) {
            s.doc->Undo();
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(s.score->GetTrkBar(0, 0)->GetItems()), readied + k * kCopies)
                << "operation " << k;
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(s.score->GetTrkBar(31, 95)->GetItems()),
                      readied + k * kCopies + kCopies - 16)
                << "operation " << k;
        }
        s.doc->view = nullptr;
    });
#endif
}

// A viewed document's idle turns ready the memory the first save of every run lists the bars in:
// sized for every bar, faulted in, and that save lists them there (no other memory). The score:
// 64 tracks x 400 bars, 25,600 bars of 48 bytes each in the listing (the saved record's and the
// run's addresses, the run's length, the bar's numbers and the copy's address, handle and size),
// 1,228,800 bytes. In a fresh process, where no save listed bars before.
TEST(Snapshot, TheIdleTurnsReadyTheMemoryTheFirstSaveOfEveryRunListsTheBarsIn) {
#if !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        EditScore s;
        ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 400, 64));
        constexpr std::size_t kListing = 25600 * 48;
        ASSERT_EQ(CScoreTask::GetRunListingMemory().at, nullptr) << "no listing yet";
        CZelViewBase view;
        s.doc->view = &view;
        int turns = 0;
        while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
        // (Faulted in on the faulting thread, where it runs.)
        fw::WaitForPagesAside();
        const CScoreTask::RunListingMemory readied = CScoreTask::GetRunListingMemory();
        ASSERT_NE(readied.at, nullptr);
        EXPECT_EQ(readied.bytes, kListing);
        EXPECT_EQ(readied.readied, kListing);
        const testsupport::Residency resident = testsupport::ResidencyOf(readied.at, kListing);
        EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages";
        const auto before = s.AllRuns();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBars(0, 63));
            s.AddRest(63, 399, 0, 1, false);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        EXPECT_EQ(CScoreTask::GetRunListingMemory().at, readied.at) << "the save listed the bars in the memory readied";
        s.doc->Undo();
        EXPECT_TRUE(s.AllRuns() == before) << "the undo gives every run back";
        s.doc->view = nullptr;
    });
#endif
}

// Saves of every run of ranges of different sizes, one after another, list their bars in the
// one listing kept, which grows for a range of more bars than it holds: each undo gives every run
// back byte for byte and each redo the edited ones (a rest added to the first and the last bar
// of the range). The score: 32 tracks x 96 bars; ranges of 8 tracks (768 bars), of every track
// (3,072: the listing grows), then of 4 (384: the listing as it is), each of 256 bars at least.
TEST(Snapshot, SavesOfRangesOfDifferentSizesListTheirBarsInTheListingKeptAndUndoEveryRun) {
    EditScore s;
    ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 96, 32));
    struct Case {
        int lastTrack;
        int bars;  // of the range, by hand: (lastTrack + 1) x 96
    };
    const Case cases[] = {{7, 768}, {31, 3072}, {3, 384}};
    std::size_t largest = 0;
    for (const Case& c : cases) {
        const auto before = s.AllRuns();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBars(0, c.lastTrack));
            s.AddRest(0, 0, 0, 1, false);
            s.AddRest(c.lastTrack, 95, 480, 1, false);
        };
        s.doc->DoTask(task);
        largest = std::max(largest, std::size_t(c.bars) * 48);
        EXPECT_GE(CScoreTask::GetRunListingMemory().bytes, largest) << c.bars << " bars";
        const auto edited = s.AllRuns();
        ASSERT_FALSE(edited == before);
        s.doc->Undo();
        EXPECT_TRUE(s.AllRuns() == before) << "undo of the save of " << c.bars << " bars";
        s.doc->Redo();
        EXPECT_TRUE(s.AllRuns() == edited) << "redo of the save of " << c.bars << " bars";
    }
}

// While operations are kept, a viewed document's idle turns ready the memory the next operation's
// copies of every run go to, after each edit and each undo: where those copies would go then,
// faulted in, and the next operation's copies start there. The score: 64 tracks x 400 bars, each
// run the end record and four rests (16 + 4 x 22 = 104 bytes, 112 in a shared run): 25,600 x 112
// = 2,867,200 bytes of copies an operation. The turns after the open ready two operations' copies
// in an area of 6 MB (5,734,400 bytes rounded up to large pages), which the first two operations
// fill; the third one's copies go to memory nobody had mapped before those operations. In a fresh
// process.
TEST(Snapshot, WhileOperationsAreKeptTheIdleTurnsReadyTheMemoryTheNextOperationsCopiesOfEveryRunGoTo) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the copies come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        EditScore s;
        ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 400, 64));
        for (int t = 0; t < 64; ++t)
            for (int b = 0; b < 400; ++b) {
                for (int k = 0; k < 4; ++k) s.AddRest(t, b, 240 * k, 1, false);
                ASSERT_EQ(s.score->GetTrkBar(t, b)->GetRunLength(), 104u);
            }
        constexpr std::size_t kCopies = 25600 * 112;
        CZelViewBase view;
        s.doc->view = &view;
        const auto idle = [&] {
            int turns = 0;
            while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
            // (Faulted in on the faulting thread, where it runs.)
            fw::WaitForPagesAside();
        };
        // An operation saving every run.
        const auto saveAll = [&] {
            auto* task = new FnTask;
            task->Attach(s.doc.get(), 1);
            task->perform = [&](FnTask& t) { ASSERT_TRUE(t.SaveTrackBars(0, 63)); };
            s.doc->DoTask(task);
        };
        // The live runs are the copies of the operation just undone: its copies began at `at`.
        const auto copiesAt = [&](const std::uint8_t* at, const char* which) {
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(s.score->GetTrkBar(0, 0)->GetItems()), at) << which;
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(s.score->GetTrkBar(63, 399)->GetItems()), at + kCopies - 112) << which;
        };
        // The room readied for the next operation's copies, every page of it faulted in.
        const auto readied = [&](const char* when) {
            const auto* at = static_cast<const std::uint8_t*>(fw::memtest::NextRunRoom(kCopies));
            EXPECT_NE(at, nullptr) << "no memory mapped for the copies " << when;
            if (!at) return at;
            const testsupport::Residency resident = testsupport::ResidencyOf(at, kCopies);
            EXPECT_TRUE(resident.All()) << resident.resident << " of " << resident.pages << " pages " << when;
            return at;
        };
        idle();
        saveAll();
        idle();
        saveAll();
        idle();
        ASSERT_EQ(s.doc->GetUndoCount(), 2);
        const std::uint8_t* third = readied("after two operations");
        saveAll();
        idle();
        // After an undo, the next operation drops the one undone once it is done: its copies go
        // where the turns after the undo readied them.
        s.doc->Undo();
        copiesAt(third, "the third operation's");
        idle();
        const std::uint8_t* fourth = readied("after an undo");
        saveAll();
        ASSERT_EQ(s.doc->GetUndoCount(), 3);
        s.doc->Undo();
        copiesAt(fourth, "the fourth operation's");
        idle();
        s.doc->view = nullptr;
    });
#endif
}

// A viewed document's idle turns ready the memory the next operation's copies of the score's
// arrays are cut from (blocks of 4 KB to 1 MB): with the next such blocks moved first onto memory
// nobody has touched, that memory is faulted in once the turns end, as far as the copies of the
// tracks' bar arrays alone take, and a save of every track's bars then cuts its copies from it.
// The score: 32 tracks of 96 bars, a bar array of 96 x 44 = 4,224 bytes a track, 135,168
// bytes of them. In a fresh process.
TEST(Snapshot, TheIdleTurnsReadyTheMemoryTheCopiesOfTheScoresArraysAreCutFrom) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the copies come from malloc, or the system cannot fault memory in ahead";
#else
    ZEL_IN_FRESH_PROCESS({
        EditScore s;
        ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 96, 32));
        constexpr std::size_t kArrays = 32 * 96 * 44;
        for (int t = 0; t < 32; ++t) {
            ASSERT_EQ(s.score->GetTrkBarArray(t)->GetCount(), 96);
            ASSERT_EQ(s.score->GetTrkBarArray(t)->GetElementSize(), 44);
        }
        std::vector<HGLOBAL> taken;
        ASSERT_TRUE(testsupport::MoveNextBlocksToUntouchedMemory(kArrays, taken));
        CZelViewBase view;
        s.doc->view = &view;
        int turns = 0;
        while (s.doc->DoIdleWork()) ASSERT_LT(++turns, 1000);
        // (Faulted in on the faulting thread, where it runs.)
        fw::WaitForPagesAside();
        const testsupport::Residency readied = testsupport::NextBlocksResidency(kArrays);
        EXPECT_TRUE(readied.All()) << readied.resident << " of " << readied.pages << " pages";
        const fw::memtest::NextBlockRoom before = fw::memtest::NextMiddleRoom();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) { ASSERT_TRUE(t.SaveTrackBarRange(0, 0, 31, 95)); };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        const fw::memtest::NextBlockRoom after = fw::memtest::NextMiddleRoom();
        EXPECT_EQ(after.end, before.end) << "the copies were cut from the mapping readied";
        EXPECT_GE(static_cast<const std::uint8_t*>(after.next) - static_cast<const std::uint8_t*>(before.next),
                  std::ptrdiff_t(kArrays))
            << "every track's bar array copied into it";
        s.doc->view = nullptr;
        for (HGLOBAL h : taken) EXPECT_EQ(GlobalFree(h), 0u);
    });
#endif
}

// An operation that fails after it changed systems' staves is exchanged back: every system has
// its staves as before, no entry is left, and the block goes back to the document for the next.
TEST(Snapshot, AnOperationThatThrowsAfterChangingStavesGivesEverySystemBack) {
    for (const bool afterAnother : {false, true}) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        ASSERT_GE(s.score->GetLineCount(), 3);
        const auto original = Systems(s);
        if (afterAnother) {
            // An operation before it still holds the block when the failing one attaches.
            auto* first = new FnTask;
            first->Attach(s.doc.get(), 1);
            first->perform = [&](FnTask& t) {
                ASSERT_TRUE(t.SaveTrackBarRange(0, 0, 0, 0));
                WidenStaff(s, 0, 1);
            };
            s.doc->DoTask(first);
        }
        const int entries = s.doc->GetUndoCount();
        const auto before = Systems(s);
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBarRange(0, 0, 0, 0));
            WidenStaff(s, 0, 0);
            WidenStaff(s, 2, 1);
            g_platform.errorCode = 1;  // a failure the user was told about
            throw CUserException();
        };
        s.doc->DoTask(task);
        g_platform.errorCode = 0;
        EXPECT_EQ(s.doc->GetUndoCount(), entries) << afterAnother;
        EXPECT_TRUE(Systems(s) == before) << afterAnother << ": every system's staves as before";
        EXPECT_TRUE(boxes.shown().empty()) << afterAnother;
        EXPECT_GT(s.doc->spareStaves.capacity(), 0u) << afterAnother << ": the block is the document's again";
        if (afterAnother) {
            s.doc->Undo();
            EXPECT_TRUE(Systems(s) == original) << "the operation before is undone as it was";
        }
    }
}

// An entry that saved every run, let go as done, undone or redone, frees every block it held
// (a copy of each run, or the runs the exchange gave it) and no block of the live score, whose
// runs read as they did: on the fixture's score each copy is a block of its own, on 32 tracks x
// 96 bars the copies lie one behind another in shared runs. The edit adds a rest to a run that
// stays one block, so the score holds as many blocks as before it.
TEST(Snapshot, AnEntryLetGoFreesEveryBlockItsSavedBarsHeldAndNoneOfTheScore) {
    struct Case {
        const char* what;
        int bars, tracks;  // 0: the fixture's score
        bool undo, redo;
    };
    const Case cases[] = {
        {"done, copies of their own", 0, 0, false, false},
        {"undone, copies of their own", 0, 0, true, false},
        {"redone, copies of their own", 0, 0, true, true},
        {"done, copies one behind another", 96, 32, false, false},
        {"undone, copies one behind another", 96, 32, true, false},
        {"redone, copies one behind another", 96, 32, true, true},
    };
    for (const Case& c : cases) {
        EditScore s;
        if (c.bars) ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, c.bars, c.tracks));
        const int tracks = s.score->GetTrackCount(), bars = s.score->GetBarCount();
        const auto original = s.AllRuns();
        const std::size_t blocks = fw::memtest::LiveBlocks();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            ASSERT_TRUE(t.SaveTrackBars(0, tracks - 1));
            s.AddRest(1, 2, 0, 1, false);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        const auto edited = s.AllRuns();
        ASSERT_FALSE(edited == original) << c.what;
        if (c.undo) s.doc->Undo();
        if (c.redo) s.doc->Redo();
        EXPECT_GE(fw::memtest::LiveBlocks(), blocks + std::size_t(tracks * bars)) << c.what << ": the entry holds a block a run";
        s.doc->ClearUndo();
        EXPECT_EQ(fw::memtest::LiveBlocks(), blocks) << c.what;
        EXPECT_TRUE(s.AllRuns() == (c.undo && !c.redo ? original : edited)) << c.what;
    }
}

// A range of 256 track bars or more saved at once has its copies made one behind another: each
// bar of the range gets the copy of its own run back, from a whole track or from a window that
// begins past bar 0, and a bar saved alone and changed before keeps the copy it had then. Every
// bar of the two tracks holds a rest of its own first (at tick 3 x bar + track), so a copy given
// to another bar shows.
TEST(Snapshot, ALargeRangeSavedAtOnceGivesEveryBarItsOwnRunBack) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> first;  // (track, bar) saved alone, then a rest added there
        int bar1, bar2;                          // the bars of both tracks saved at once then
        int records[2];                          // the records each track's copy then holds
    };
    const Case cases[] = {
        {"every bar of both tracks", {}, 0, 299, {300, 300}},
        {"windows of bars 20-280, track 1's holding bar 150 saved and changed before", {{1, 150}}, 20, 280, {261, 261}},
        {"windows of bars 40-299, track 0's grown around bars 100 and 101 saved before",
         {{0, 100}, {0, 101}}, 40, 299, {260, 260}},
        // Bar 10 alone, then grown up to the range's end: bars 10-280.
        {"track 0's window begins before the range, at bar 10 saved before", {{0, 10}}, 20, 280, {271, 261}},
    };
    for (const Case& c : cases) {
        EditScore s;
        ASSERT_NO_FATAL_FAILURE(MakeDocumentWithScore(s, 300, 2));
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 300; ++b) s.AddRest(t, b, 3 * b + t, 0, false);
        const auto before = s.AllRuns();
        auto* task = new FnTask;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            for (auto [track, bar] : c.first) {
                ASSERT_TRUE(t.SaveTrackBar(track, bar));
                s.AddRest(track, bar, 1000, 1, false);
            }
            ASSERT_TRUE(t.SaveRange(0, c.bar1, 1, c.bar2));
            for (int track = 0; track < 2; ++track)
                for (int bar = c.bar1; bar <= c.bar2; ++bar) s.AddRest(track, bar, 1001, 2, false);
        };
        s.doc->DoTask(task);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        for (int t = 0; t < 2; ++t) {
            ASSERT_TRUE(task->HasSavedTrackBars(t)) << c.what;
            EXPECT_EQ(task->SavedTrackBars(t)->GetCount(), c.records[t]) << c.what << ": track " << t;
        }
        const auto edited = s.AllRuns();
        ASSERT_FALSE(edited == before) << c.what;

        s.doc->Undo();
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 300; ++b)
                EXPECT_EQ(s.Run(t, b), before[std::size_t(t * 300 + b)]) << c.what << ": track " << t << " bar " << b;
        s.doc->Redo();
        EXPECT_TRUE(s.AllRuns() == edited) << c.what << ": redo gives the edit back byte for byte";
        s.doc->Undo();
        EXPECT_TRUE(s.AllRuns() == before) << c.what << ": a second undo";
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 300; b += 50) {
                EXPECT_EQ(s.score->GetTrkBar(t, b)->GetTrackIndex(), t) << c.what;
                EXPECT_EQ(s.score->GetTrkBar(t, b)->GetBarIndex(), b) << c.what;
            }
    }
}

TEST(Snapshot, SavesOutsideTheScoreSucceedWithoutSaving) {
    EditScore s;
    FnTask task;
    task.Attach(s.doc.get(), 1);
    EXPECT_TRUE(task.SaveTrackBar(64, 0));
    EXPECT_TRUE(task.SaveTrackBar(200, 0));
    EXPECT_TRUE(task.SaveTrackBar(0, 24)) << "a bar past the last";
    EXPECT_TRUE(task.SaveTrackBar(-1, 0));
    EXPECT_TRUE(task.SaveRange(64, 0, 300, 2)) << "tracks above 63";
    EXPECT_TRUE(task.SaveRange(-5, 0, 300, 0)) << "clamped to 0-63";
    EXPECT_TRUE(task.HasSnapshot());
    EXPECT_FALSE(task.HasSavedTrackBars(64));
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(task.HasSavedTrackBars(t)) << t;
}

TEST(Snapshot, FailedSavesLeaveTheEditUnpushedOrTheScoreUnchanged) {
    struct Case {
        const char* what;
        bool walk;              // the failure comes in the selection walk's snapshot
        int answer;             // the answer to "go on without undo?"
        bool performed;         // the edit is made
    };
    const Case cases[] = {
        {"a failed clone in a plain save", false, 0, true},
        {"the walk's snapshot fails, the user goes on", true, IDYES, true},
        {"the walk's snapshot fails, the user stops", true, IDNO, false},
    };
    for (const Case& c : cases) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        if (c.answer) boxes.Answer(c.answer);
        s.AddRest(0, 2, 0, 0, true);
        s.SelectExtent(0, 0, 2, 2);
        const auto before = s.AllRuns();
        struct Clear : FnTask {
            int items = 0;
            void DoItem() override {
                ++items;
                curItem->MarkRemoved();
            }
        };
        auto* task = new Clear;
        task->Attach(s.doc.get(), 1);
        task->perform = [&](FnTask& t) {
            fw::memtest::FailAfter(0);
            if (c.walk) {
                t.Walk();
            } else {
                t.SaveTrackBar(0, 2);
                fw::memtest::Reset();
                s.score->GetTrkBar(0, 2)->GetItems()->MarkRemoved();
            }
            fw::memtest::Reset();
        };
        s.doc->DoTask(task);
        fw::memtest::Reset();
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
        EXPECT_EQ(s.AllRuns() == before, !c.performed) << c.what;
        if (c.walk) {
            ASSERT_GE(boxes.shown().size(), 1u) << c.what;
            EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), "没有足够内存拉取消操作，确认继续？") << c.what;
            EXPECT_EQ(boxes.shown().size(), 1u) << c.what << ": stopping is not reported as an error";
        }
    }
}

TEST(Snapshot, PrepareFalseLeavesNoEntry) {
    EditScore s;
    struct Cancelled : FnTask {
        bool Prepare() override { return false; }
    };
    auto* task = new Cancelled;
    task->Attach(s.doc.get(), 1);
    bool performed = false;
    task->perform = [&](FnTask&) { performed = true; };
    s.doc->DoTask(task);
    EXPECT_FALSE(performed);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    EXPECT_EQ(s.doc->currentTask, nullptr);
}

TEST(Snapshot, TheRedrawListKeepsOneEntryPerPageAndFollowsTheZoom) {
    EditScore s;
    auto* task = new FnTask;
    task->Attach(s.doc.get(), 1);
    task->perform = [](FnTask& t) {
        t.SaveTrackBar(0, 0);
        t.AddDirtyRect({10, 20, 110, 220}, 0);
        t.AddDirtyRect({5, 30, 50, 40}, 0);
        t.AddDirtyRect({0, 0, 0, 10}, 1);              // empty: ignored
        t.AddDirtyRect({40000, 1, 40100, 2}, 1);       // far out: needs more than 16 bits at 200
    };
    s.doc->DoTask(task);
    ASSERT_EQ(task->DirtyRects().size(), 2u);
    EXPECT_EQ(task->DirtyRects()[0].rect.left, 5);
    EXPECT_EQ(task->DirtyRects()[0].rect.bottom, 220);
    s.doc->SetZoom(200, false);
    s.doc->Undo();
    const RECT& r0 = task->DirtyRects()[0].rect;
    EXPECT_EQ((std::vector<LONG>{r0.left, r0.top, r0.right, r0.bottom}), (std::vector<LONG>{10, 40, 220, 440}));
    EXPECT_EQ(task->DirtyRects()[1].rect.right, 80200);
    EXPECT_EQ(task->savedZoom, 200);
}

TEST(Snapshot, ASavedBarArrayAloneChangesTheBarRecordsBackAndLeavesTheirItems) {
    EditScore s;
    const int kind = s.score->GetBar(4)->GetOpeningKind();
    auto* task = new FnTask;
    task->Attach(s.doc.get(), 1);
    task->perform = [&](FnTask& t) {
        ASSERT_TRUE(t.SaveBarArray());
        s.score->GetBar(4)->SetOpeningKind(kind + 1);
        std::uint8_t bytes[CTempo::kSize] = {};
        ASSERT_NE(s.score->GetBar(4)->InsertItemSorted(MakeTempoItem(bytes, 9000)), nullptr);
    };
    s.doc->DoTask(task);
    const int items = s.score->GetBar(4)->GetItemCount();
    s.doc->Undo();
    EXPECT_EQ(s.score->GetBar(4)->GetOpeningKind(), kind) << "the record changes back";
    EXPECT_EQ(s.score->GetBar(4)->GetItemCount(), items) << "the bar keeps the items it holds now";
    s.doc->Redo();
    EXPECT_EQ(s.score->GetBar(4)->GetOpeningKind(), kind + 1);
    EXPECT_EQ(s.score->GetBar(4)->GetItemCount(), items);
}

// A view that counts how often its panes are placed.
struct CountingView : CZelViewBase {
    int placed = 0;
    void PositionPanes() override { ++placed; }
};

TEST(Snapshot, UndoAndRedoGiveSelectionCountsAndInsertionPointBackButNotThePageOrArrangement) {
    EditScore s;
    // Two bars of the second page.
    const int b1 = s.FirstBarOnPage(1);
    const int b2 = b1 + 1;
    ASSERT_EQ(s.score->GetBar(b2)->GetPage(), s.score->GetPage(1));
    s.AddRest(1, b1, 0, 0, true);
    s.SelectExtent(1, 1, b1, b1);
    CSelect* sel = s.doc->GetSelection();
    sel->lower[kExtentTime] = 120;
    s.doc->location.barIndex = std::int16_t(b1);
    s.doc->location.trackIndex = 1;
    s.doc->location.voice = 2;
    s.doc->lyricLineCount = 2;
    const std::int16_t lowerTime = sel->lower[kExtentTime];
    auto* task = new FnTask;
    task->Attach(s.doc.get(), 1);
    task->perform = [&](FnTask& t) {
        ASSERT_TRUE(t.SaveTrackBar(1, b1));
        s.AddRest(1, b1, 480, 0, false);
        CSelect* now = s.doc->GetSelection();
        now->lower[kExtentTime] = 700;
        s.doc->location.barIndex = std::int16_t(b2);
        s.doc->location.voice = 0;
        s.doc->lyricLineCount = 3;
    };
    s.doc->DoTask(task);
    // The page shown and the arrangement change after the edit; neither comes back.
    s.doc->location.pageIndex = 1;
    s.doc->location.arrangementMode = 1;
    CountingView view;
    s.doc->view = &view;
    s.doc->SetZoom(150, false);
    const int placedBefore = view.placed;
    s.doc->Undo();
    EXPECT_EQ(s.doc->GetSelection()->lower[kExtentTime], lowerTime) << "the selection object comes back";
    EXPECT_EQ(s.doc->GetSelection()->lower[kExtentBar], b1);
    EXPECT_EQ(s.doc->location.barIndex, b1);
    EXPECT_EQ(s.doc->location.voice, 2);
    EXPECT_EQ(s.doc->lyricLineCount, 2) << "the document word is exchanged";
    EXPECT_EQ(s.doc->location.pageIndex, 1);
    EXPECT_EQ(s.doc->location.arrangementMode, 1);
    EXPECT_GT(view.placed, placedBefore) << "a zoom change before undo fits the window to the pages";
    EXPECT_EQ(s.score->GetBarCount(), 24);
    s.doc->Redo();
    // The selection the edit left was cleared before the exchange: redo brings no stale one.
    EXPECT_TRUE(s.doc->GetSelection()->IsEmpty());
    EXPECT_EQ(s.doc->GetSelection()->GetItemCount(), 0);
    EXPECT_EQ(s.doc->location.barIndex, b2);
    EXPECT_EQ(s.doc->lyricLineCount, 3);
    EXPECT_EQ(s.doc->location.pageIndex, 1);
    EXPECT_EQ(s.doc->location.arrangementMode, 1);
    const int placedAfterRedo = view.placed;
    s.doc->Undo();
    EXPECT_EQ(view.placed, placedAfterRedo) << "no zoom change, no fitting";
    s.doc->view = nullptr;
}

TEST(Snapshot, UndoingATrackMoveRenumbersEveryTrackBar) {
    EditScore s;
    s.AddRest(0, 2, 0, 0, false);
    // A move of track 0 below track 2, as the track-swapping operations make it: the arrays
    // change places and the swap exchanges them again before the base's exchange.
    struct Move : FnTask {
        void SwapSnapshot() override {
            score->TrkBarArraySlot(0).swap(score->TrkBarArraySlot(2));
            CScoreTask::SwapSnapshot();
        }
    };
    auto* task = new Move;
    task->Attach(s.doc.get(), 1);
    task->perform = [&](FnTask& t) {
        ASSERT_TRUE(t.SaveTracks());
        s.score->TrkBarArraySlot(0).swap(s.score->TrkBarArraySlot(2));
    };
    s.doc->DoTask(task);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    EXPECT_EQ(s.Live(2, 2).size(), 1u) << "the moved track's rest";
    for (int round = 0; round < 2; ++round) {
        if (round == 0) s.doc->Undo();
        else s.doc->Redo();
        EXPECT_EQ(s.Live(round == 0 ? 0 : 2, 2).size(), 1u) << round;
        for (int t = 0; t < 3; ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b)
                ASSERT_EQ(s.score->GetTrkBar(t, b)->GetTrackIndex(), t) << "round " << round << " track " << t << " bar " << b;
    }
}

TEST(Snapshot, TheRedrawListHoldsOneRectangleAPageInTheOrderThePagesCameEvenAfterAnAttachClearedIt) {
    // Rectangles added page after page, back to pages seen before, to negative pages and across
    // a new attach (which empties the list): each page's entry is the union of its rectangles,
    // the entries in the order their pages first came since the attach.
    struct Add {
        int page;
        RECT rect;
    };
    struct Case {
        const char* what;
        std::vector<Add> before;  // added before a second attach (none: no second attach)
        std::vector<Add> adds;
        std::vector<PageDirtyRect> expected;
    };
    const Case cases[] = {
        {"pages in turn, then back to the first",
         {},
         {{2, {0, 0, 10, 10}}, {5, {100, 100, 110, 120}}, {2, {-5, 3, 4, 30}}, {5, {90, 110, 105, 115}}, {0, {1, 1, 2, 2}}},
         {{2, {-5, 0, 10, 30}}, {5, {90, 100, 110, 120}}, {0, {1, 1, 2, 2}}}},
        {"an empty rectangle makes no entry",
         {},
         {{3, {5, 5, 5, 9}}, {4, {0, 0, 1, 1}}, {3, {0, 0, 2, 1}}},
         {{4, {0, 0, 1, 1}}, {3, {0, 0, 2, 1}}}},
        {"a page below 0 keeps its own entry",
         {},
         {{-1, {0, 0, 4, 4}}, {1, {0, 0, 3, 3}}, {-1, {2, 2, 8, 6}}},
         {{-1, {0, 0, 8, 6}}, {1, {0, 0, 3, 3}}}},
        {"after an attach the pages come again in a new order",
         {{0, {0, 0, 5, 5}}, {1, {0, 0, 6, 6}}, {2, {0, 0, 7, 7}}},
         {{2, {10, 10, 20, 20}}, {1, {30, 30, 40, 40}}, {2, {5, 15, 12, 25}}, {0, {1, 2, 3, 4}}},
         {{2, {5, 10, 20, 25}}, {1, {30, 30, 40, 40}}, {0, {1, 2, 3, 4}}}},
    };
    for (const Case& c : cases) {
        EditScore s;
        FnTask task;
        task.Attach(s.doc.get(), 1);
        if (!c.before.empty()) {
            for (const Add& a : c.before) task.AddDirtyRect(a.rect, a.page);
            task.Attach(s.doc.get(), 1);
        }
        for (const Add& a : c.adds) task.AddDirtyRect(a.rect, a.page);
        ASSERT_EQ(task.DirtyRects().size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const PageDirtyRect& got = task.DirtyRects()[i];
            const PageDirtyRect& want = c.expected[i];
            EXPECT_EQ(got.page, want.page) << c.what << ", entry " << i;
            EXPECT_EQ((std::vector<LONG>{got.rect.left, got.rect.top, got.rect.right, got.rect.bottom}),
                      (std::vector<LONG>{want.rect.left, want.rect.top, want.rect.right, want.rect.bottom}))
                << c.what << ", entry " << i;
        }
    }
}

TEST(Snapshot, AWalkLeavesUninvalidatedOnlyAPlainNoteWhosePageItListsWholeAlready) {
    // A note without marks that invalidates itself inside the walk lists its page's paper whole,
    // so on a page listed whole already it adds nothing; a note with a mark is measured (the
    // measure places the mark), a rest too, and a walk that is not the document's redraw task
    // lists nothing of its own.
    struct Case {
        const char* what;
        const char* item;     // "plain" note, "marked" note or "rest"
        int listedPage;       // the page listed whole beforehand (-1: none)
        bool redrawTask;      // the walk is the document's current task
        bool redrawIntoTask;  // and the document redraws into it
        bool expected;
    };
    const Case cases[] = {
        {"a plain note on its page listed whole", "plain", 0, true, true, true},
        {"nothing listed yet", "plain", -1, true, true, false},
        {"another page listed whole", "plain", 1, true, true, false},
        {"a note with a mark", "marked", 0, true, true, false},
        {"a rest", "rest", 0, true, true, false},
        {"the walk is not the current task", "plain", 0, false, true, false},
        {"the document does not redraw into its task", "plain", 0, true, false, false},
    };
    for (const Case& c : cases) {
        EditScore s;
        ASSERT_GT(s.score->GetPageCount(), 1);
        ASSERT_EQ(s.score->GetBar(0)->GetPage(), s.score->GetPage(0));
        CBarItem* item = nullptr;
        if (std::string(c.item) == "rest") item = s.AddRest(0, 0, 0, 0, false);
        else {
            CRawHead* note = s.AddNote(0, 0, 0, 3, {60});
            if (std::string(c.item) == "marked") note = s.AddMark(note, 16);
            ASSERT_EQ(static_cast<CRawNote*>(note)->MarkCount(), std::string(c.item) == "marked" ? 1 : 0) << c.what;
            item = note;
        }
        FnTask task;
        task.Attach(s.doc.get(), 1);
        if (c.listedPage >= 0) task.AddDirtyPage(*s.score->GetPage(c.listedPage));
        s.doc->currentTask = c.redrawTask ? &task : nullptr;
        s.doc->redrawIntoTask = c.redrawIntoTask ? 1 : 0;
        s.score->GetTrkBar(0, 0)->SetCurrent();
        ASSERT_EQ(g_model.currentPage, s.score->GetPage(0)) << c.what;
        EXPECT_EQ(task.InvalidateListsNothing(item), c.expected) << c.what;
        s.doc->currentTask = nullptr;
        s.doc->redrawIntoTask = 1;
    }
}

TEST(Snapshot, AWalkOverPlainNotesListsTheirPageWholeOnceAndAMarkedNoteOnAnotherPageByItsBounds) {
    // Three plain notes of bar 0 (page 0) and a note with a mark in the first bar of page 1, all
    // selected, walked with the walk as the document's task: page 0's entry is its paper (the
    // first note lists it, the others add nothing), page 1's holds the marked note's bounds and
    // is shorter than the paper.
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
    for (int k = 0; k < 3; ++k) s.AddNote(0, 0, 480 * k, 3, {60 + k}, 0, true);
    CRawHead* marked = s.AddMark(s.AddNote(0, b1, 0, 3, {64}, 0, true), 16);
    s.SelectExtent(0, 0, 0, b1);
    FnTask task;
    task.Attach(s.doc.get(), 1);
    task.perform = [](FnTask& t) { t.Walk(); };
    s.doc->currentTask = &task;
    ASSERT_TRUE(task.Perform());
    s.doc->currentTask = nullptr;
    ASSERT_EQ(task.DirtyRects().size(), 2u);
    const RECT paper = s.score->GetPage(0)->GetPaperRect();
    const PageDirtyRect& first = task.DirtyRects()[0];
    EXPECT_EQ(first.page, 0);
    EXPECT_EQ((std::vector<LONG>{first.rect.left, first.rect.top, first.rect.right, first.rect.bottom}),
              (std::vector<LONG>{paper.left, paper.top, paper.right, paper.bottom}));
    // Page 1's entry holds the marked note, measured: its bounds and what the walk's end adds for
    // the track bar, a part of the page, not the paper.
    s.score->GetTrkBar(0, b1)->SetCurrent();
    CBarItem* note = s.Live(0, b1)[0];
    ASSERT_EQ(note, static_cast<CBarItem*>(marked));
    RECT bounds{};
    bounds = *note->GetBounds(&bounds);
    const PageDirtyRect& second = task.DirtyRects()[1];
    const RECT paper1 = s.score->GetPage(1)->GetPaperRect();
    EXPECT_EQ(second.page, 1);
    EXPECT_LE(second.rect.left, std::min(bounds.left, bounds.right));
    EXPECT_GE(second.rect.right, std::max(bounds.left, bounds.right));
    EXPECT_LE(second.rect.top, std::min(bounds.top, bounds.bottom));
    EXPECT_GE(second.rect.bottom, std::max(bounds.top, bounds.bottom));
    EXPECT_LT(second.rect.bottom - second.rect.top, paper1.bottom - paper1.top);
}

// A page is listed whole while its entry covers its paper: not an entry a unit short on one side,
// but one that grew past the paper since; asked again the answer stays, another page's is its own,
// and a task attached again starts from an empty list.
TEST(Snapshot, APageIsListedWholeWhileItsEntryCoversItsPaper) {
    EditScore s;
    ASSERT_GT(s.score->GetPageCount(), 1);
    CPage& page = *s.score->GetPage(0);
    const RECT paper = page.GetPaperRect();
    ASSERT_LT(paper.left + 20, paper.right);
    ASSERT_LT(paper.top + 20, paper.bottom);
    FnTask task;
    task.Attach(s.doc.get(), 1);
    EXPECT_FALSE(task.ListsPageWhole(page)) << "nothing listed";
    task.AddDirtyRect(RECT{paper.left, paper.top, paper.right - 1, paper.bottom}, 0);
    EXPECT_FALSE(task.ListsPageWhole(page)) << "a unit short on the right";
    task.AddDirtyRect(RECT{paper.left + 10, paper.top + 10, paper.right, paper.bottom + 5}, 0);
    EXPECT_TRUE(task.ListsPageWhole(page)) << "the two together reach the paper's corners";
    EXPECT_TRUE(task.ListsPageWhole(page)) << "asked again";
    EXPECT_FALSE(task.ListsPageWhole(*s.score->GetPage(1))) << "page 1 is not listed";
    task.Attach(s.doc.get(), 1);
    EXPECT_TRUE(task.DirtyRects().empty());
    EXPECT_FALSE(task.ListsPageWhole(page)) << "the list was cleared";
    task.AddDirtyRect(RECT{paper.left, paper.top + 1, paper.right, paper.bottom}, 0);
    EXPECT_FALSE(task.ListsPageWhole(page)) << "a unit short at the top, in the new list";
    task.AddDirtyPage(page);
    EXPECT_TRUE(task.ListsPageWhole(page)) << "the page listed whole";
    s.doc->currentTask = nullptr;
}

TEST(Snapshot, AnItemRectIsItsTrackBarGrownBySixLineSpacesOrTwelveWhileDataShows) {
    for (int kind : {0, 2}) {
        EditScore s;
        g_model.dataDisplayKind = std::uint8_t(kind);
        FnTask task;
        task.Attach(s.doc.get(), 1);
        CTrkBar* tb = s.score->GetTrkBar(1, 2);
        tb->SetCurrent();
        RECT bounds{};
        tb->GetBounds(&bounds);
        const int space = tb->GetStaff()->Space();
        task.AddItemRect(tb);
        ASSERT_EQ(task.DirtyRects().size(), 1u);
        const int grow = space * (kind ? 12 : 6);
        const RECT& r = task.DirtyRects()[0].rect;
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow}))
            << "data kind " << kind;
        EXPECT_EQ(task.DirtyRects()[0].page, tb->GetPageIndex());
        g_model.dataDisplayKind = 0;
    }
}

// The redraw repaints each page of an operation's list whole, so an item changed inside one
// lists its page's whole paper (and the item rectangles that follow on that page add nothing);
// outside an operation the selection's list keeps the item's own rectangle, which the panes
// repaint alone.
TEST(Snapshot, AnItemInvalidatedInsideAnOperationListsItsWholePageAndOutsideOneItsOwnRectangle) {
    for (const bool inside : {true, false}) {
        EditScore s;
        CRawNote* note = s.AddNote(1, 2, 480, 3, {67});
        CTrkBar* tb = s.score->GetTrkBar(1, 2);
        tb->SetCurrent();
        CPage* page = tb->GetPage();
        ASSERT_NE(page, nullptr);
        const RECT paper = page->GetPaperRect();
        RECT bounds{};
        note->GetBounds(&bounds);
        ASSERT_LT(bounds.left, bounds.right);
        // The note lies well inside the paper, so its own rectangle is not the paper's.
        ASSERT_GT(bounds.left, paper.left);
        ASSERT_LT(bounds.right, paper.right);
        std::vector<PageDirtyRect> listed;
        if (inside) {
            auto* task = new FnTask;
            task->Attach(s.doc.get(), 1);
            task->perform = [&](FnTask& t) {
                tb->SetCurrent();
                note->Invalidate();
                t.AddItemRect(note);
            };
            s.doc->DoTask(task);
            listed = task->DirtyRects();
        } else {
            CSelect* sel = s.doc->GetSelection();
            while (sel->GetCount() > 0) sel->RemoveAll();
            note->Invalidate();
            for (int i = 0; i < sel->GetCount(); ++i) listed.push_back(*sel->RedrawEntry(i));
        }
        ASSERT_EQ(listed.size(), 1u) << (inside ? "inside" : "outside");
        EXPECT_EQ(listed[0].page, page->GetIndex());
        const RECT& r = listed[0].rect;
        if (inside) {
            EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                      (std::vector<LONG>{paper.left, paper.top, paper.right, paper.bottom}));
        } else {
            // The note's bounds grown by six view pixels on every side.
            const int grow = page->ViewToTwentieths(6);
            EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                      (std::vector<LONG>{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow}));
        }
    }
}

TEST(Snapshot, TheStartedFlagAndSelectItem) {
    EditScore s;
    FnTask task;
    task.started = 1;
    task.Attach(s.doc.get(), 1);
    EXPECT_FALSE(task.IsStarted()) << "attach clears it";
    EXPECT_EQ(task.SetStarted(true), &task);
    EXPECT_TRUE(task.IsStarted());
    CBarItem* rest = s.AddRest(1, 2, 0, 0, false);
    task.SelectItem(rest, s.score->GetTrkBar(1, 2));
    EXPECT_TRUE(s.Live(1, 2)[0]->IsSelectedBit());
    EXPECT_EQ(s.doc->GetSelection()->GetItemCount(), 1);
}

// The walk over voices: which voices' selected items reach DoItem.
TEST(Walk, VisitsTheInsertionVoiceAndAboveOnlyWithAllVoices) {
    struct Case {
        const char* what;
        int voice;
        bool allVoices;
        std::set<int> visited;
    };
    const Case cases[] = {
        {"voice 2 without all voices", 2, false, {2}},
        {"voice 2 with all voices: voices below are not walked", 2, true, {2, 3}},
        {"voice 0 with all voices", 0, true, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        EditScore s;
        for (int v : {0, 2, 3}) s.AddRest(1, 5, 0, v, true);
        s.AddRest(1, 5, 240, 2, false);
        s.SelectExtent(1, 1, 5, 5);
        s.doc->location.voice = std::uint16_t(c.voice);
        s.doc->location.allVoices = c.allVoices;
        struct Visit : CCruise {
            std::set<int> voices;
            void DoItem() override { voices.insert(curItem->VoiceField()); }
        } task;
        task.Attach(s.doc.get(), 1);
        task.Walk();
        EXPECT_EQ(task.voices, c.visited) << c.what;
    }
}

TEST(Walk, RemovedRecordsAreCompactedOnceAndUndoBringsNoSelectionBack) {
    EditScore s;
    for (int k = 0; k < 3; ++k) s.AddRest(0, 1, 240 * k, 0, true);
    s.AddRest(0, 1, 960, 0, false);
    s.SelectExtent(0, 0, 1, 1);
    const int before = s.score->GetTrkBar(0, 1)->GetRunLength();
    struct Remove : CCruise {
        int ends = 0;
        void DoItem() override {
            CCruise::DoItem();
            curItem->MarkRemoved();
        }
        void EndTrackBar() override {
            ++ends;
            CCruise::EndTrackBar();
        }
    };
    auto* task = new Remove;
    task->Attach(s.doc.get(), 1);
    s.doc->DoTask(task);
    EXPECT_EQ(task->ends, 1);
    int live = 0, removed = 0;
    CTrkBar* tb = s.score->GetTrkBar(0, 1);
    for (CBarItem* it = tb->GetItems(); it->TypeCode() != 255; it = it->NextItem()) ++(it->IsRemoved() ? removed : live);
    EXPECT_EQ(removed, 0) << "compacted";
    EXPECT_LT(int(tb->GetRunLength()), before);

    s.doc->Undo();
    int selected = 0, restored = 0;
    tb = s.score->GetTrkBar(0, 1);
    for (CBarItem* it = tb->GetItems(); it->TypeCode() != 255; it = it->NextItem()) {
        ++restored;
        if (it->IsSelectedBit()) ++selected;
    }
    EXPECT_EQ(restored, live + 3);
    EXPECT_EQ(selected, 0) << "the snapshot holds no selection marks";
    EXPECT_GT(s.doc->GetSelection()->lower[1], s.doc->GetSelection()->upper[1]) << "the saved selection was reset";
}

// The copies a walk saved lose every selection mark whatever the class of the item: a run of a
// selected forte, a selected chord and a selected single note (each class's own deselection, met
// one class after another: the forte's clears no head) with an unselected note among them, in a
// boxed bar. Undo and redo then
// give back the run as it was built with nothing selected and the bar unboxed.
TEST(Walk, TheSnapshotLosesTheSelectionMarksOfItemsOfEveryClassInARun) {
    const auto build = [](EditScore& s, bool selected) {
        CTrkBar* tb = s.score->GetTrkBar(0, 1);
        tb->SetCurrent();
        auto* forte = CDynamic::Of(tb->NewItem(CDynamic::kType, 0));
        forte->SetMark(5);
        forte->SetValue(64);
        if (selected) forte->Select();
        s.AddNote(0, 1, 480, 3, {60, 64}, 0, selected);
        s.AddNote(0, 1, 960, 3, {67}, 0, false);
        s.AddNote(0, 1, 1440, 3, {65}, 0, selected);
        if (selected) tb->SetFlags(std::uint8_t(tb->GetFlags() | CTrkBar::kBoxedBit));
    };
    std::vector<std::uint8_t> unselected;
    {
        EditScore plain;
        build(plain, false);
        unselected = plain.Run(0, 1);
    }
    EditScore s;
    build(s, true);
    ASSERT_NE(s.Run(0, 1), unselected) << "the marks are in the run";
    s.SelectExtent(0, 0, 1, 1);
    auto* task = new CCruise;
    task->Attach(s.doc.get(), 1);
    s.doc->DoTask(task);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 1), unselected) << "the saved copy lost every item's and every head's mark";
    EXPECT_EQ(s.score->GetTrkBar(0, 1)->GetFlags() & CTrkBar::kBoxedBit, 0) << "and the bar its box";
    s.doc->Redo();
    EXPECT_EQ(s.Run(0, 1), unselected);
}

// A hook that works on a note of its walked track bar collects the items attached to it in that
// bar, whatever another track's bar or a partly set context left current before, and leaves its
// own bar current.
TEST(Walk, AHookCollectsItsNotesAttachedItemsInItsOwnBarWhateverWasMadeCurrentBefore) {
    EditScore s;
    // Track 0's bar 1: a selected note with a lyric at its column; track 1's bar 1: a note with
    // a dynamic at the same column.
    for (int t : {0, 1}) {
        CRawNote* note = s.AddNote(t, 1, 0, 4, {64}, 0, t == 0);
        const int column = note->PositionField();
        CBarItem* beside = s.score->GetTrkBar(t, 1)->NewItem(t == 0 ? 24 : 20, 0);
        ASSERT_NE(beside, nullptr);
        beside->SetPositionField(std::int16_t(column));
    }
    s.SelectExtent(0, 0, 1, 1);
    struct Collect : CCruise {
        std::vector<std::vector<int>> types;  // what each collection found, by type
        std::vector<bool> ownBarCurrent;      // the track bar, its track and staff current after it
        void Take() {
            LentAttachedList list;
            static_cast<CRawNote*>(curItem)->CollectAttached(trkBar, list.get(), CRawNote::kAllHeads);
            std::vector<int> found;
            for (int k = 0; k < list->count; ++k) found.push_back(list->items[k]->TypeCode());
            types.push_back(found);
            ownBarCurrent.push_back(g_model.currentTrkBar == trkBar && g_model.currentTrack == score->GetTrack(curTrack) &&
                                    g_model.currentStaff && g_model.currentStaff == system->GetStaff(curTrack));
        }
        void DoItem() override {
            if (!curItem->IsNote()) return;
            Take();                                    // as the walk left it
            score->GetTrkBar(1, curBar)->SetCurrent();  // another track's bar of the same bar
            Take();
            g_model.currentStaff = nullptr;  // the context partly set
            Take();
            score->GetTrkBar(0, curBar + 1)->SetCurrent();  // a bar of another system or place
            Take();
        }
    } task;
    task.Attach(s.doc.get(), 1);
    task.Walk();
    const std::vector<int> lyric{24};
    EXPECT_EQ(task.types, (std::vector<std::vector<int>>{lyric, lyric, lyric, lyric}));
    EXPECT_EQ(task.ownBarCurrent, (std::vector<bool>{true, true, true, true}));
}

// What the walk gives each track bar's hooks of where the bar stands: its system and that
// system's index, its page and that page's index.
struct WhereWalked {
    int track, bar;
    CLine* system;
    int systemIndex;
    CPage* page;
    int pageIndex;
    bool operator==(const WhereWalked&) const = default;
};

// Two tracks walked over the last bar of page 0 and the first of page 1: each track bar is given
// its own bar's system and page, the last system of page 0 and the first of page 1, in both
// tracks.
TEST(Walk, EachTrackBarIsGivenItsOwnBarsSystemAndPage) {
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_GT(b1, 0);
    CPage* page0 = s.score->GetPage(0);
    CPage* page1 = s.score->GetPage(1);
    const int last0 = page0->GetFirstSystem() + page0->GetSystemCount() - 1;
    const int first1 = page1->GetFirstSystem();
    ASSERT_EQ(first1, last0 + 1);
    s.SelectExtent(0, 1, b1 - 1, b1);
    struct Record : CCruise {
        std::vector<WhereWalked> seen;
        void DoTrackBar() override { seen.push_back({curTrack, curBar, system, curSystem, page, curPage}); }
    } task;
    task.Attach(s.doc.get(), 1);
    task.Walk();
    CLine* l0 = s.score->GetLine(last0);
    CLine* l1 = s.score->GetLine(first1);
    EXPECT_EQ(task.seen, (std::vector<WhereWalked>{{0, b1 - 1, l0, last0, page0, 0},
                                                   {0, b1, l1, first1, page1, 1},
                                                   {1, b1 - 1, l0, last0, page0, 0},
                                                   {1, b1, l1, first1, page1, 1}}));
}

// A hook of track 0's bar 1 that starts a system at bar 1 and lays the systems out again moves bar 1
// from system 0 (whose first four bars it was) to system 1: track 1's walk of bar 1 is given
// system 1 and its page, not system 0 that track 0's walk of bar 1 was given.
TEST(Walk, ATrackBarWalkedAfterItsBarMovedToAnotherSystemIsGivenTheNewOne) {
    EditScore s;
    ASSERT_EQ(s.score->GetLine(0)->GetFirstBarIndex(), 0);
    ASSERT_EQ(s.score->GetLine(0)->GetLastBar(), 3);
    s.SelectExtent(0, 1, 0, 1);
    struct Break : CCruise {
        std::vector<WhereWalked> seen;
        void DoTrackBar() override {
            seen.push_back({curTrack, curBar, system, curSystem, page, curPage});
            if (curTrack == 0 && curBar == 1) {
                score->GetBar(1)->SetBarFlag(CBar::kSystemBreakBit, true);
                ASSERT_TRUE(score->RecalcLayout(0));
            }
        }
    } task;
    task.Attach(s.doc.get(), 1);
    task.Walk();
    ASSERT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), 1) << "bar 1 starts system 1";
    ASSERT_EQ(task.seen.size(), 4u);
    // (track, bar, system index) as walked, then the track 1 walk of bar 1 whole.
    std::vector<std::array<int, 3>> systems;
    for (const WhereWalked& w : task.seen) systems.push_back({w.track, w.bar, w.systemIndex});
    EXPECT_EQ(systems, (std::vector<std::array<int, 3>>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(task.seen[3], (WhereWalked{1, 1, s.score->GetLine(1), 1, s.score->GetPage(0), 0}));
}

// What the walk makes current for each track bar stands as the score stands then, after a hook of
// another track changed what the walk found for the bar's system. Bars 1 and 2 stand in system 0
// (bars 0 to 3) on page 0. Track 0's walk of bar 2 moves system 0 to page 1 (its page link), or
// the block of the score's systems or of its pages to another address; track 1's walk of bars 1
// and 2 then finds current system 0 as it now lies, that system's page (page 1 where it was moved
// there) and track 1's staff of it.
TEST(Walk, ATrackBarIsMadeCurrentInItsSystemAsItStandsAfterAnotherTracksHookMovedItsPageOrBlocks) {
    struct Case {
        const char* what;
        std::function<void(CScore*)> change;
        int page;  // the page system 0 stands on after the change
    };
    const auto moveBlock = [](CStdArray* a) {
        const void* before = a->GetData();
        ASSERT_TRUE(a->SetByteSize(std::uint32_t(a->GetCount() + 4000) * std::uint32_t(a->GetElementSize())));
        ASSERT_NE(a->GetData(), before) << "the block moved";
    };
    const Case cases[] = {
        {"system 0 moved to page 1", [](CScore* score) { score->GetLine(0)->SetPage(score, 1); }, 1},
        {"the systems' block moved", [&](CScore* score) { moveBlock(score->GetLineArray()); }, 0},
        {"the pages' block moved", [&](CScore* score) { moveBlock(score->GetPageArray()); }, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ASSERT_EQ(s.score->GetLine(0)->GetFirstBarIndex(), 0);
        ASSERT_EQ(s.score->GetLine(0)->GetLastBar(), 3);
        ASSERT_GE(s.score->GetPageCount(), 2);
        s.SelectExtent(0, 1, 1, 2);
        struct Seen {
            int track, bar;
            CLine* line;
            CPage* page;
            CStaff* staff;
            CPage* walkPage;
        };
        struct Change : CCruise {
            const Case* c = nullptr;
            std::vector<Seen> seen;
            void DoTrackBar() override {
                seen.push_back({curTrack, curBar, g_model.currentLine, g_model.currentPage, g_model.currentStaff, page});
                if (curTrack == 0 && curBar == 2) c->change(score);
            }
        } task;
        task.c = &c;
        task.Attach(s.doc.get(), 1);
        task.Walk();
        ASSERT_EQ(task.seen.size(), 4u) << c.what;
        CLine* line = s.score->GetLine(0);
        CPage* page = s.score->GetPage(c.page);
        CStaff* staff = line->GetStaff(1);
        for (int k = 2; k < 4; ++k) {
            const Seen& w = task.seen[std::size_t(k)];
            EXPECT_EQ((std::array<int, 2>{w.track, w.bar}), (std::array<int, 2>{1, k - 1})) << c.what;
            EXPECT_EQ(w.line, line) << c.what << ", bar " << w.bar;
            EXPECT_EQ(w.page, page) << c.what << ", bar " << w.bar;
            EXPECT_EQ(w.walkPage, page) << c.what << ", bar " << w.bar;
            EXPECT_EQ(w.staff, staff) << c.what << ", bar " << w.bar;
        }
    }
}

// The wait cursor of a long walk turns: it looks at the clock at the first track bar walked and
// every 32nd after it, counted across the tracks. Three tracks of 24 bars with a second passing
// in each track bar's work: the look at the first track bar finds no time gone, the looks at the
// 33rd and the 65th (track 1's bar 8 and track 2's bar 16) find 32 seconds gone, past the eight
// ticks the cursor waits, and turn it; no other track bar sees it turn.
TEST(Walk, TheWaitCursorOfALongWalkTurnsAtEvery32ndTrackBarItLooksAt) {
    EditScore s;
    ASSERT_EQ(s.score->GetTrackCount(), 3);
    ASSERT_EQ(s.score->GetBarCount(), 24);
    s.SelectExtent(0, 2, 0, 23);
    fw::clocktest::SetManual(1000);
    struct Tick : CCruise {
        bool phase = false;
        std::vector<std::array<int, 2>> turns;  // the track bars that found the cursor turned
        void DoTrackBar() override {
            if (g_platform.waitCursorPhase != phase) turns.push_back({curTrack, curBar});
            phase = g_platform.waitCursorPhase;
            fw::clocktest::Advance(1000);
        }
    } task;
    task.Attach(s.doc.get(), 1);
    task.Walk();
    fw::clocktest::Reset();
    EXPECT_EQ(task.turns, (std::vector<std::array<int, 2>>{{1, 8}, {2, 16}}));
}

// The bars of a walked track lose their own selected mark; one on a page the walk listed whole
// lists nothing more, one on another page lists its rectangle there. The walk lists page 0 whole
// at the last bar of page 0 and nothing at the first bar of page 1: the redraw list holds page 1
// too, from the bar's rectangle, and no page else.
TEST(Walk, ABarOnAPageTheWalkDidNotListWholeListsItsRectangleThere) {
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_GT(b1, 1);
    s.SelectExtent(0, 0, b1 - 2, b1);
    for (int b = b1 - 2; b <= b1; ++b) {
        CTrkBar* tb = s.score->GetTrkBar(0, b);
        tb->SetFlags(std::uint8_t(tb->GetFlags() | 0x01));
    }
    ASSERT_EQ(s.score->GetBar(b1 - 2)->GetPage(), s.score->GetPage(0));
    struct ListPage0 : CCruise {
        void DoTrackBar() override {
            if (curPage == 0) AddDirtyPage(*page);
        }
    };
    auto* task = new ListPage0;
    task->Attach(s.doc.get(), 1);
    s.doc->DoTask(task);
    std::vector<int> pages;
    for (const PageDirtyRect& d : task->DirtyRects()) pages.push_back(d.page);
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{0, 1}));
    for (int b = b1 - 2; b <= b1; ++b) EXPECT_EQ(s.score->GetTrkBar(0, b)->GetFlags() & 0x01, 0) << b;
}

// A walk left by an exception from a hook no longer stands for its track bar: a later collection
// makes the bar current whole (the artist's zoom among what that sets).
TEST(Walk, AWalkLeftByAnExceptionMakesNoLaterCollectionSkipMakingItsBarCurrent) {
    EditScore s;
    CRawNote* note = s.AddNote(0, 1, 0, 4, {64}, 0, true);
    ASSERT_NE(note, nullptr);
    s.SelectExtent(0, 0, 1, 1);
    struct Throw : CCruise {
        void DoItem() override {
            LentAttachedList list;
            static_cast<CRawNote*>(curItem)->CollectAttached(trkBar, list.get(), CRawNote::kAllHeads);
            throw CUserException();
        }
    } task;
    task.Attach(s.doc.get(), 1);
    EXPECT_THROW(task.Walk(), CUserException);
    ASSERT_NE(g_draw.artist, nullptr);
    const int zoom = DocZoom(s.doc.get());
    g_draw.artist->SetZoom(zoom + 50);
    CTrkBar* tb = s.score->GetTrkBar(0, 1);
    note = static_cast<CRawNote*>(s.Live(0, 1)[0]);
    ASSERT_TRUE(note->IsNote());
    LentAttachedList list;
    note->CollectAttached(tb, list.get(), CRawNote::kAllHeads);
    EXPECT_EQ(g_draw.artist->GetZoom(), zoom) << "the bar was made current whole";
    EXPECT_EQ(g_model.currentTrkBar, tb);
}

}  // namespace
