// Tracks in and out of a score: the kinds an insertion makes, the slots of the tracks' bars, the
// staves hidden before a system and the systems below moving, the key signature the new tracks
// take, removal with its brackets and shown staves, moving a track, and the small score
// services beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "framework/Memory.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/EditTask.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/Lyric.h"
#include "model/Page.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"

namespace {

struct Fixture {
    recordtest::CleanGlobals clean;
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    explicit Fixture(int bars = 8, int tracks = 3) {
        RegisterTrackClass();
        score = std::make_unique<CScore>(&doc);
        EXPECT_TRUE(score->BuildSkeleton(bars, tracks));
        score->Reindex();
    }
    CTrack* Track(int t) { return score->GetTrack(t); }
    CStaff* Staff(int s, int t) { return score->GetLine(s)->GetStaff(t); }
    // A marker record in bar 0 of track t: a note whose time tells the tracks apart.
    void Mark(int t, int time) { ASSERT_NE(score->GetTrkBar(t, 0)->NewItem(144, time), nullptr); }
    int MarkOf(int t) {
        int time = -1;
        trkbar::ForEachLiveItem(score->GetTrkBar(t, 0), [&](CBarItem* r) {
            if (r->TypeCode() == 144) time = r->GetTime();
        });
        return time;
    }
    // Every invariant the three places of a track keep.
    void ExpectInStep() {
        const int n = score->GetTrackCount();
        EXPECT_EQ(score->GetTrackArray()->GetCount(), n);
        for (int s = 0; s < score->GetLineCount(); ++s)
            EXPECT_EQ(score->GetLine(s)->GetStaffArray()->GetCount(), n) << "system " << s;
        for (int t = 0; t < CScore::kMaxTracks; ++t) {
            const int bars = score->GetTrkBarArray(t)->GetCount();
            EXPECT_EQ(bars, t < n ? score->GetBarCount() : 0) << "slot " << t;
            for (int b = 0; b < bars; ++b) EXPECT_EQ(score->GetTrkBar(t, b)->GetTrackByte(), t);
        }
    }
};

struct KindCase {
    int kind;
    std::vector<int> clefs;
    std::vector<int> kinds;
    std::vector<int> masks;
    int braceTop;  // the staff the brace starts at, -1 none
};

TEST(ScoreTracks, EachKindMakesItsTracksClefsLinesAndBrace) {
    const std::vector<KindCase> cases = {
        {0, {0}, {0}, {1984}, -1},
        {1, {1}, {0}, {1984}, -1},
        {2, {2}, {0}, {1984}, -1},
        {3, {3}, {0}, {1984}, -1},
        {4, {11}, {1}, {1984}, -1},
        {5, {13}, {2}, {2016}, -1},
        {6, {0, 1}, {0, 0}, {1984, 1984}, 1},
        {7, {0, 0, 1}, {0, 0, 0}, {1984, 1984, 1984}, 2},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        Fixture f(8, 2);  // treble over bass
        f.Track(1)->SetKey(9);  // the neighbour at the insertion index
        f.Mark(1, 7);
        ASSERT_TRUE(f.score->InsertTrack(1, c.kind, 0));
        const int n = int(c.clefs.size());
        ASSERT_EQ(f.score->GetTrackCount(), 2 + n);
        for (int k = 0; k < n; ++k) {
            CTrack* t = f.Track(1 + k);
            EXPECT_EQ(t->GetClef(), c.clefs[std::size_t(k)]) << k;
            EXPECT_EQ(t->GetStaffKind(), c.kinds[std::size_t(k)]) << k;
            EXPECT_EQ(t->GetLineMask(), c.masks[std::size_t(k)]) << k;
            EXPECT_EQ(f.Staff(0, 1 + k)->GetClef(), c.clefs[std::size_t(k)]) << k;
            EXPECT_EQ(f.Staff(0, 1 + k)->GetLineMask(), c.masks[std::size_t(k)]) << k;
            EXPECT_TRUE(f.Staff(0, 1 + k)->IsShown());
        }
        EXPECT_EQ(f.Track(1)->GetKey(), 9) << "the first new track takes the neighbour's key";
        EXPECT_EQ(f.Staff(0, 1)->GetKey(), 9);
        EXPECT_EQ(f.MarkOf(1 + n), 7) << "the old bass keeps its bars at its new index";
        EXPECT_EQ(f.Track(1 + n)->GetClef(), 1);
        for (int s = 0; s < f.score->GetLineCount(); ++s) {
            bool braced = false;
            for (int i = 0; i < f.score->GetTrackCount(); ++i)
                for (int slot = 0; slot < CStaff::kBracketSlots; ++slot)
                    if (f.Staff(s, i)->GetBracketKind(slot) == 1) {
                        EXPECT_EQ(i, c.braceTop) << "system " << s;
                        EXPECT_EQ(f.Staff(s, i)->GetBracketSpan(slot), 1);
                        braced = true;
                    }
            EXPECT_EQ(braced, c.braceTop >= 0) << "system " << s;
        }
        f.ExpectInStep();
    }
}

TEST(ScoreTracks, TablatureHasFourLinesUnderABassStaffAndTheNeighboursSize) {
    struct Case {
        int index;
        int aboveClef;
        std::uint16_t mask;
    };
    for (const Case& c : {Case{1, 1, 960}, Case{1, 0, 2016}, Case{0, 0, 2016}}) {
        SCOPED_TRACE("index " + std::to_string(c.index) + " clef above " + std::to_string(c.aboveClef));
        Fixture f(4, 1);
        f.Track(0)->SetClef(c.aboveClef);
        rec::Put<std::uint8_t>(f.Track(0), CTrack::kStaffSize, 90);
        ASSERT_TRUE(f.score->InsertTrack(c.index, 5, 0));
        CTrack* tab = f.Track(c.index);
        EXPECT_EQ(tab->GetLineMask(), c.mask);
        // In a score with systems the neighbour's size replaces the tablature size.
        EXPECT_EQ(rec::Get<std::uint8_t>(tab, CTrack::kStaffSize), 90);
        EXPECT_EQ(tab->GetDisplaySwitches() & 0xA0, 0x80);
    }
}

TEST(ScoreTracks, AppendingRotatesNoSlotsAndInsertingAtZeroMovesEveryUsedSlot) {
    Fixture f(4, 3);
    for (int t = 0; t < 3; ++t) f.Mark(t, 10 + t);
    CTrkBarArray* arrays[4] = {f.score->GetTrkBarArray(0), f.score->GetTrkBarArray(1), f.score->GetTrkBarArray(2),
                               f.score->GetTrkBarArray(3)};
    ASSERT_TRUE(f.score->InsertTrack(3, 0, 0));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(f.score->GetTrkBarArray(t), arrays[t]) << t;
    ASSERT_TRUE(f.score->InsertTrack(0, 6, 0));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(f.score->GetTrkBarArray(t + 2), arrays[t]) << t;
    EXPECT_EQ(f.MarkOf(2), 10);
    EXPECT_EQ(f.MarkOf(4), 12);
    EXPECT_EQ(f.MarkOf(0), -1);
    f.ExpectInStep();
}

TEST(ScoreTracks, NewStavesAreHiddenBeforeTheFirstShownSystemAndLowerSystemsMoveDown) {
    CZelDoc doc;
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    auto score = std::make_unique<CScore>(&doc);
    doc.engraver.SetWord(EngraverSettings::kBarsPerSystem, 1);
    doc.engraver.SetWord(EngraverSettings::kGroupsPerPage, 6);
    ASSERT_TRUE(score->BuildSkeleton(6, 2));
    score->Reindex();
    ASSERT_GE(score->GetLineCount(), 5);
    CPage* page = score->GetPage(0);
    std::vector<int> tops;
    for (int s = 0; s < score->GetLineCount(); ++s) tops.push_back(score->GetLine(s)->GetTopOffset());
    ASSERT_TRUE(score->InsertTrack(2, 0, 3));
    for (int s = 0; s < score->GetLineCount(); ++s) {
        EXPECT_EQ(score->GetLine(s)->GetStaff(2)->IsShown(), s >= 3) << "system " << s;
        if (score->GetLine(s)->GetPage() != page || s == page->GetFirstSystem()) continue;
        // Systems 1-3 follow systems without a shown new staff; after system 3 one shown staff
        // of S + 480 twentieths each.
        const int expected = tops[std::size_t(s)] + (s > 3 ? (720 + 480) * (s - 3) : 0);
        EXPECT_EQ(score->GetLine(s)->GetTopOffset(), expected) << "system " << s;
    }
}

TEST(ScoreTracks, NewTracksTakeTrackZerosFirstFullKeySignature) {
    Fixture f(4, 2);
    CBarItem* sig = f.score->GetTrkBar(0, 1)->NewItem(CKeySig::kTypeCode, 0);
    ASSERT_NE(sig, nullptr);
    rec::Put<std::uint8_t>(sig, CKeySig::kKey, 3);
    rec::Put<std::uint8_t>(sig, CKeySig::kPlaybackKey, 10);
    ASSERT_TRUE(f.score->InsertTrack(1, 6, 0));
    for (int t : {1, 2}) {
        int keys = 0, shown = -1;
        trkbar::ForEachLiveItem(f.score->GetTrkBar(t, 1), [&](CBarItem* r) {
            if (r->TypeCode() != CKeySig::kTypeCode) return;
            ++keys;
            shown = rec::Get<std::uint8_t>(r, CKeySig::kKey);
            EXPECT_EQ(r->FlagsB() & CBarItem::kScratchBit, 0);
        });
        EXPECT_EQ(keys, 1) << "track " << t;
        EXPECT_EQ(shown, 10) << "the copy shows the stored concert key";
    }
    // At index 0 the new track is track 0 itself: nothing to copy.
    Fixture g(4, 2);
    sig = g.score->GetTrkBar(0, 1)->NewItem(CKeySig::kTypeCode, 0);
    ASSERT_TRUE(g.score->InsertTrack(0, 0, 0));
    int keys = 0;
    trkbar::ForEachLiveItem(g.score->GetTrkBar(0, 1), [&](CBarItem* r) { keys += r->TypeCode() == CKeySig::kTypeCode; });
    EXPECT_EQ(keys, 0);
}

TEST(ScoreTracks, AFailedBarOfATrackFailsTheInsertion) {
    Fixture f(8, 2);
    fw::memtest::FailAfter(4);
    const bool inserted = f.score->InsertTrack(1, 0, 0);
    fw::memtest::Reset();
    EXPECT_FALSE(inserted) << "never success with a short array";
}

// Each bar of a track in slot `t`, as a track's bar is made: numbered by its place, of its
// track (with `ofSlot`: a failed insertion leaves the tracks it moved to the caller's snapshot
// with their old numbers), the last alone flagged last, with a run of the end record alone (16
// bytes).
void ExpectMadeBars(CScore& score, int t, int bars, bool ofSlot = true) {
    CTrkBarArray* a = score.GetTrkBarArray(t);
    ASSERT_EQ(a->GetCount(), bars) << "slot " << t;
    for (int b = 0; b < bars; ++b) {
        auto* tb = static_cast<CTrkBar*>(a->GetAt(b));
        EXPECT_EQ(tb->GetBarIndex(), b) << "slot " << t << " bar " << b;
        if (ofSlot) EXPECT_EQ(tb->GetTrackByte(), t) << "slot " << t << " bar " << b;
        EXPECT_EQ(tb->IsLast(), b == bars - 1) << "slot " << t << " bar " << b;
        EXPECT_NE(tb->GetItems(), nullptr) << "slot " << t << " bar " << b;
        EXPECT_EQ(tb->GetRunLength(), 16u) << "slot " << t << " bar " << b;
    }
}

// The new tracks' bars of each kind's insertion, at the start, in the middle and at the end of
// a score of two tracks of 8 bars: 8 made bars a new track, and the tracks after keep theirs.
TEST(ScoreTracks, EveryNewTrackHasEachBarMadeInItsPlace) {
    struct Case {
        int index, kind, tracks;  // the new tracks' first index, their kind and count
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {1, 6, 2}, {2, 7, 3}}) {
        SCOPED_TRACE("index " + std::to_string(c.index) + " kind " + std::to_string(c.kind));
        Fixture f(8, 2);
        f.Mark(0, 5);
        f.Mark(1, 7);
        ASSERT_TRUE(f.score->InsertTrack(c.index, c.kind, 0));
        ASSERT_EQ(f.score->GetTrackCount(), 2 + c.tracks);
        for (int t = c.index; t < c.index + c.tracks; ++t) ExpectMadeBars(*f.score, t, 8);
        EXPECT_EQ(f.MarkOf(c.index == 0 ? c.tracks : 0), 5);
        EXPECT_EQ(f.MarkOf(c.index <= 1 ? 1 + c.tracks : 1), 7);
        f.ExpectInStep();
    }
}

// An insertion that runs out of memory, at any allocation on its way, leaves every slot's bars
// made, the new track's those before the one that could not be made.
TEST(ScoreTracks, AnInsertionThatRunsOutOfMemoryLeavesNoBarUnmade) {
    for (int allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 200);
        Fixture f(8, 2);
        fw::memtest::FailAfter(allowed);
        const bool inserted = f.score->InsertTrack(1, 0, 0);
        fw::memtest::Reset();
        for (int t = 0; t < CScore::kMaxTracks; ++t) {
            CTrkBarArray* a = f.score->GetTrkBarArray(t);
            SCOPED_TRACE("after " + std::to_string(allowed) + " allocations");
            ExpectMadeBars(*f.score, t, a->GetCount(), inserted);
        }
        if (inserted) break;
    }
}

TEST(ScoreTracks, RemovalKeepsBracketsAndShownStavesSound) {
    // A brace over staves 0-2 (span 2).
    auto braced = [](Fixture& f) {
        for (int s = 0; s < f.score->GetLineCount(); ++s) f.score->GetLine(s)->SetBracket(1, 0, 2, false);
    };
    auto braceAt = [](Fixture& f, int staff) {
        CStaff* st = f.Staff(0, staff);
        for (int slot = 0; slot < CStaff::kBracketSlots; ++slot)
            if (st->GetBracketKind(slot) == 1) return int(st->GetBracketSpan(slot));
        return -1;
    };
    {
        Fixture f(4, 3);
        braced(f);
        ASSERT_EQ(braceAt(f, 0), 2);
        ASSERT_TRUE(f.score->DeleteTrack(1));
        EXPECT_EQ(braceAt(f, 0), 1) << "losing track 1 shortens the brace";
        f.ExpectInStep();
    }
    {
        Fixture f(4, 3);
        braced(f);
        f.Mark(1, 5);
        ASSERT_TRUE(f.score->DeleteTrack(0));
        EXPECT_EQ(braceAt(f, 0), 1) << "losing track 0 moves the brace to the new track 0";
        EXPECT_EQ(f.MarkOf(0), 5);
        f.ExpectInStep();
    }
    {
        Fixture f(4, 1);
        const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(f.Track(0)),
                                               reinterpret_cast<std::uint8_t*>(f.Track(0)) + CTrack::kSize);
        EXPECT_TRUE(f.score->DeleteTrack(0)) << "the only track: success, nothing changed";
        EXPECT_EQ(f.score->GetTrackCount(), 1);
    }
    for (int removed : {0, 2}) {
        SCOPED_TRACE("removing the only shown staff " + std::to_string(removed));
        Fixture f(4, 3);
        for (int i = 0; i < 3; ++i) f.Staff(0, i)->SetShown(i == removed);
        ASSERT_TRUE(f.score->DeleteTrack(removed));
        EXPECT_EQ(f.score->GetLine(0)->CountShownStaves(), 1);
        // The staff below it shows, or the one above when it was the last.
        EXPECT_TRUE(f.Staff(0, removed == 0 ? 0 : 1)->IsShown());
    }
}

// The idle turns check ahead which runs compact to themselves, for the removal's walk to take
// without compacting them: a run changed after its check (a record removed, a scratch mark
// set) or unclean when checked is still compacted by the removal, and the check writes nothing.
// Two notes in the changed run, the first one changed; or four, the last one changed, its flags
// among the run's last bytes, fewer than 64, after its whole stretches of 64.
TEST(ScoreTracks, RemovalCompactsRunsChangedSinceTheIdleCheck) {
    struct Case {
        const char* what;
        bool beforeCheck;
        std::uint8_t bit;
        int notes = 2;
    };
    const Case cases[] = {{"a record removed after the check", false, CBarItem::kRemovedBit},
                          {"a scratch mark set after the check", false, CBarItem::kScratchBit},
                          {"a record removed before the check", true, CBarItem::kRemovedBit},
                          {"a scratch mark set before the check", true, CBarItem::kScratchBit},
                          {"the last of four records removed after the check", false, CBarItem::kRemovedBit, 4},
                          {"a scratch mark set on the last of four records after the check", false, CBarItem::kScratchBit, 4}};
    const auto bytesOf = [](CTrkBar* tb) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
        return std::vector<std::uint8_t>(p, p + tb->GetRunLength());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(4, 3);
        // Quarter notes in bar 1 of tracks 1 and 2; one of track 2's is changed.
        for (int t : {1, 2})
            for (int k = 0; k < c.notes; ++k) ASSERT_NE(f.score->GetTrkBar(t, 1)->NewItem(144, 240 * k), nullptr);
        CTrkBar* changed = f.score->GetTrkBar(2, 1);
        // The changed note: the first record, or the last of four.
        const auto target = [&] {
            auto* record = reinterpret_cast<std::uint8_t*>(changed->GetItems());
            for (int k = 0; c.notes > 2 && k < c.notes - 1; ++k) record += reinterpret_cast<CBarItem*>(record)->RecordSizeField();
            return reinterpret_cast<CBarItem*>(record);
        };
        const auto change = [&] {
            CBarItem* item = target();
            item->SetFlagsB(std::uint8_t(item->FlagsB() | c.bit));
        };
        if (c.beforeCheck) change();
        const std::vector<std::uint8_t> kept = bytesOf(f.score->GetTrkBar(1, 1));
        const std::vector<std::uint8_t> checked = bytesOf(changed);
        while (f.score->CheckRunsAhead(1000)) {
        }
        EXPECT_EQ(bytesOf(changed), checked) << "the check writes nothing";
        if (!c.beforeCheck) change();
        ASSERT_EQ(target()->TypeCode(), 144);
        const int changedSize = target()->RecordSizeField();
        const std::uint32_t length = changed->GetRunLength();
        if (c.notes > 2) {
            const auto flagsAt = reinterpret_cast<std::uint8_t*>(target()) + CBarItem::kFlagsB -
                                 reinterpret_cast<std::uint8_t*>(changed->GetItems());
            ASSERT_GE(flagsAt, length / 64 * 64);
        }

        ASSERT_TRUE(f.score->DeleteTrack(0));
        // Track 2 is track 1 now: a removed note is gone (one note fewer, the run shorter by its
        // record), a scratch mark is cleared (every note left, the run as long).
        CTrkBar* now = f.score->GetTrkBar(1, 1);
        int notes = 0, removed = 0, marked = 0;
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(now->GetItems()), now->GetRunLength(), [&](CBarItem* r) {
            notes += r->TypeCode() == 144;
            removed += r->IsRemoved();
            marked += (r->FlagsB() & CBarItem::kScratchBit) != 0;
            return true;
        });
        const bool wasRemoved = c.bit == CBarItem::kRemovedBit;
        EXPECT_EQ(notes, wasRemoved ? c.notes - 1 : c.notes);
        EXPECT_EQ(removed, 0);
        EXPECT_EQ(marked, 0);
        EXPECT_EQ(now->GetRunLength(), wasRemoved ? length - std::uint32_t(changedSize) : length);
        // Track 1, untouched since its check, is track 0 now with the same bytes.
        EXPECT_EQ(bytesOf(f.score->GetTrkBar(0, 1)), kept);
        f.ExpectInStep();
    }
}

TEST(ScoreTracks, MovingKeepsTheOrderAndTheStaffPositionsOnThePage) {
    Fixture f(4, 4);
    for (int t = 0; t < 4; ++t) f.Mark(t, 20 + t);
    for (int t = 0; t < 4; ++t) f.Track(t)->SetName(("T" + std::to_string(t)).c_str());
    std::vector<int> middles;
    for (int t = 0; t < 4; ++t) middles.push_back(f.Staff(0, t)->GetMiddleY());
    f.score->MoveTrack(3, 0);
    const char* names[] = {"T3", "T0", "T1", "T2"};
    for (int t = 0; t < 4; ++t) {
        EXPECT_STREQ(f.Track(t)->GetFullName(), names[t]);
        EXPECT_EQ(f.MarkOf(t), 20 + (t + 3) % 4);
        EXPECT_EQ(f.Staff(0, t)->GetMiddleY(), middles[std::size_t(t)]) << t;
    }
    f.ExpectInStep();
}

TEST(ScoreTracks, BarsInTimeCountsWholeBarsAndEndsOnABarWithoutLength) {
    Fixture f(4, 1);
    const int length = f.score->GetBar(0)->GetLength();
    ASSERT_GT(length, 0);
    EXPECT_EQ(f.score->BarsInTime(0), 0);
    EXPECT_EQ(f.score->BarsInTime(length - 1), 0);
    EXPECT_EQ(f.score->BarsInTime(length), 1);
    EXPECT_EQ(f.score->BarsInTime(length * 6), 6) << "past the end the last bar's length repeats";
}

TEST(ScoreTracks, APickupStartIsTheFirstBarsShortBarFlagAlone) {
    Fixture f(4, 1);
    EXPECT_FALSE(f.score->IsPickupStart());
    f.score->GetBar(2)->SetBarFlag(CBar::kShortBarBit, true);
    EXPECT_FALSE(f.score->IsPickupStart()) << "a short bar later in the score is no pickup start";
    f.score->GetBar(0)->SetBarFlag(CBar::kShortBarBit, true);
    EXPECT_TRUE(f.score->IsPickupStart());
}

// The performer's position read as the score's: past the last bar (while recording runs on) it
// stays on the last bar; the beat and the tick in it are the performer's.
TEST(ScoreTracks, ThePlayBarBeatStaysInsideTheScore) {
    Fixture f(4, 1);
    struct Case {
        const char* name;
        int bar, beat, tick;
        int wantBar;
    } cases[] = {
        {"the first bar", 0, 0, 0, 0},
        {"inside the score", 2, 3, 479, 2},
        {"the last bar", 3, 1, 10, 3},
        {"a bar the performer counts past the end", 7, 2, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPlayPosition(c.bar, c.beat, c.tick);
        int bar = -9, beat = -9, tick = -9;
        f.score->GetPlayBarBeat(&bar, &beat, &tick);
        EXPECT_EQ(bar, c.wantBar);
        EXPECT_EQ(beat, c.beat);
        EXPECT_EQ(tick, c.tick);
    }
    SetPlayPosition(0, 0, 0);
}

TEST(ScoreTracks, LyricLinesCountFromTheHighestLineNumber) {
    Fixture f(2, 1);
    EXPECT_EQ(f.score->CheckLyricLines(), 1);
    EXPECT_EQ(f.doc.lyricLineCount, 1);
    for (int line : {0, 3}) {
        std::uint8_t record[CLyricLine::kFixedSize] = {};
        rec::Put<std::int16_t>(record, rec::kSize, CLyricLine::kFixedSize);
        record[rec::kType] = CLyricLine::kTypeCode;
        record[9] = std::uint8_t(line);
        ASSERT_NE(f.score->GetLyricArray()->Add(record), nullptr);
    }
    EXPECT_EQ(f.score->CheckLyricLines(), 4);
    EXPECT_EQ(f.doc.lyricLineCount, 4);
}

TEST(ScoreTracks, NewUndoTaskSnapshotsTheWholeScoreOrGivesNullWhenMemoryRunsOut) {
    Fixture f(4, 2);
    CScore* own = f.doc.score;  // the document's own score, put back before the fixture goes
    f.doc.score = f.score.get();
    CScoreTask* task = f.score->NewUndoTask(0, 0, -1, 0, -1);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->wholeScore);
    EXPECT_TRUE(task->layoutChanged);
    EXPECT_EQ(f.doc.GetUndoCount(), 1);
    fw::memtest::FailAfter(0);
    CScoreTask* none = f.score->NewUndoTask(0, 0, -1, 0, -1);
    fw::memtest::Reset();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(f.doc.GetUndoCount(), 1) << "nothing pushed";
    f.doc.ClearUndo();
    f.doc.score = own;
}

// Through the tools: a piano pair inserted at 1 in the piano score, saved and read back, gives
// four tracks, a brace over staves 1-2 and the old bass at 3; deleting it again leaves two.
TEST(ScoreTracks, ZelscriptInsertsAndDeletesTracksThatReadBack) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempDir dir;
    const std::string zel = dir.path() + "/p.zel", zs = dir.path() + "/t.zs";
    std::ofstream(zs) << "new 1\ninserttrack 1 6\nsave " << zel << "\n";
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    out.clear();
    ASSERT_EQ(testsupport::RunTool("zeldump", "--layout " + zel, &out), 0) << out;
    EXPECT_NE(out.find("score: 4 tracks"), std::string::npos) << out;
    EXPECT_NE(out.find("track 1: \"\" clef 0"), std::string::npos) << out;
    EXPECT_NE(out.find("track 2: \"\" clef 1"), std::string::npos) << out;
    EXPECT_NE(out.find("track 3: \"\" clef 1"), std::string::npos) << out;
    EXPECT_NE(out.find("bracket: staff 1 slot 0, kind 1, span 1"), std::string::npos) << out;
    EXPECT_NE(out.find("track 2 staff: kind 0, lines 0x07C0, size 100, port"), std::string::npos) << out;
    std::ofstream(zs) << "open " << zel << "\ndeletetrack 1\ndeletetrack 1\nsave " << zel << "\n";
    out.clear();
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    out.clear();
    ASSERT_EQ(testsupport::RunTool("zeldump", "--layout " + zel, &out), 0) << out;
    EXPECT_NE(out.find("score: 2 tracks"), std::string::npos) << out;
    EXPECT_NE(out.find("track 1: \"\" clef 1"), std::string::npos) << out;
}

}  // namespace
