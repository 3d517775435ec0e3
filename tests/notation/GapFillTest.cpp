// Gaps filled with rests, on the program's own rests: the whole-bar gap in any meter, and bars
// with more gaps than the design's fixed tables held.
#include <gtest/gtest.h>

#include <vector>

#include "EntryTestSupport.h"
#include "model/Meter.h"
#include "model/TieType.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarTimes.h"
#include "model/TrkBarWalk.h"

namespace {

using entrytest::EntryTest;
class GapFill : public EntryTest {
protected:
    void SetMeter(int b, int num, int den) {
        Meter* meter = score->GetBar(b)->GetMeter();
        meter->SetNumerator(std::uint8_t(num));
        meter->SetDenominator(std::uint8_t(den));
        meter->SetGroupCount(0);
        meter->SetDefaultBeamGroups();
        ASSERT_TRUE(meter->Update());
    }
};

// A gap over the whole bar is one whole rest, placed at half the meter, whatever the meter.
TEST_F(GapFill, AWholeBarGapIsOneWholeRestAtHalfTheMeter) {
    struct Case {
        int num, den, middle;
    } cases[] = {{4, 4, 960}, {3, 4, 720}, {6, 8, 720}, {2, 2, 960}};
    int b = 0;
    for (const Case& c : cases) {
        SetMeter(b, c.num, c.den);
        CTrkBar* tb = TrkBar(b);
        ASSERT_TRUE(tb->FillGap(0, 0, tb->GetMeterLength(), 0, false, GapInfo{3, 0, 0, 480}));
        const std::vector<CBarItem*> rests = NotesAndRests(tb);
        ASSERT_EQ(rests.size(), 1u) << c.num << "/" << c.den;
        EXPECT_EQ(rests[0]->TimeField(), c.middle) << c.num << "/" << c.den;
        EXPECT_EQ(static_cast<CRest*>(rests[0])->NoteValue(), 1);
        // Filling again finds the voice whole.
        std::vector<RestGap> gaps;
        EXPECT_EQ(tb->FindGaps(0, &gaps, false), 0) << c.num << "/" << c.den;
        ++b;
    }
}

// 8/4 with a 128th every 30 ticks: 128 gaps (the design held 64), each filled with a 128th rest;
// the voice then fills its bar exactly.
TEST_F(GapFill, ManyGapsAreAllFilled) {
    SetMeter(0, 8, 4);
    CTrkBar* tb = TrkBar(0);
    const int length = tb->GetMeterLength();
    ASSERT_EQ(length, 3840);
    for (int t = 0; t < length; t += 30) ASSERT_NE(AddNote(tb, {.time = t, .value = 8}), nullptr);
    std::vector<RestGap> gaps;
    EXPECT_EQ(tb->FindGaps(0, &gaps, false), 128);
    ASSERT_TRUE(tb->FillGaps(0, false, false, true));
    int rests = 0;
    double total = 0;
    for (CBarItem* r : NotesAndRests(tb, 0)) {
        rests += r->IsRest();
        total += NoteDuration(*r);
    }
    EXPECT_EQ(rests, 128);
    EXPECT_EQ(total, length);
}

// The remove flag rebuilds the rests from scratch; the hidden flag hides only what lies before
// the last entry's time.
TEST_F(GapFill, RestsRebuiltAndHidden) {
    CTrkBar* tb = TrkBar(0);
    AddRest(tb, 0, 5);
    AddRest(tb, 120, 5);
    AddNote(tb, {.time = 960, .value = 2});
    g_entry.lastEntryTime = 480;
    ASSERT_TRUE(tb->FillGaps(0, true, true, false));
    std::vector<std::pair<int, bool>> rests;
    for (CBarItem* r : NotesAndRests(tb, 0))
        if (r->IsRest()) rests.push_back({r->TimeField(), r->IsHidden()});
    const std::vector<std::pair<int, bool>> expected = {{0, true}};
    EXPECT_EQ(rests, expected) << "one half rest, before the last entry time";
}

// A member value code past the 128th (the stored nibble holds 9-15; a damaged or foreign file
// may carry one) fills a gap exactly as a 128th member does: rests at the same times lasting
// the same, and nothing read past the duration table.
TEST_F(GapFill, AMemberValuePastThe128thFillsAsA128th) {
    const auto fill = [&](int b, int value, int start) {
        CTrkBar* tb = TrkBar(b);
        EXPECT_TRUE(tb->FillGap(0, start, tb->GetMeterLength(), 0, false, GapInfo{value, 3, 2, 10}));
        std::vector<std::pair<int, double>> rests;
        for (CBarItem* r : NotesAndRests(tb, 0)) rests.push_back({r->TimeField(), NoteDuration(*r)});
        return rests;
    };
    int b = 0;
    for (int value : {9, 12, 15})
        for (int start : {10, 30, 50, 1890}) {
            const auto want = fill(b, 8, start), got = fill(b + 1, value, start);
            EXPECT_EQ(got, want) << "value " << value << " from " << start;
            EXPECT_FALSE(want.empty());
            b += 2;
        }
}

// Without finishing, each new rest stands in the run before the first live record at or after
// its time, of any voice, and behind a removed one. 4/4, voice 0: quarters at 480 and 1440;
// voice 1: a half at 0; a removed eighth of voice 2 at 960. The gaps 0-480 and 960-1440 take a
// quarter rest each: the one at 0 before voice 1's half, the one at 960 behind the removed
// eighth and before the quarter at 1440.
TEST_F(GapFill, NewRestsStandBeforeTheFirstLiveRecordAtOrAfterTheirTime) {
    CTrkBar* tb = TrkBar(0);
    ASSERT_NE(AddNote(tb, {.time = 0, .value = 2, .voice = 1}), nullptr);
    ASSERT_NE(AddNote(tb, {.time = 480}), nullptr);
    CNote* removed = AddNote(tb, {.time = 960, .value = 4, .voice = 2});
    ASSERT_NE(removed, nullptr);
    removed->MarkRemoved();
    ASSERT_NE(AddNote(tb, {.time = 1440}), nullptr);
    ASSERT_TRUE(tb->FillGaps(0, false, false, false));
    struct Record {
        bool rest, removed;
        int voice, time;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> run;
    for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem())
        if (r->IsNoteOrRest()) run.push_back({r->IsRest(), r->IsRemoved(), r->VoiceField(), r->TimeField()});
    const std::vector<Record> expected = {{true, false, 0, 0},    {false, false, 1, 0},  {false, false, 0, 480},
                                          {false, true, 2, 960},  {true, false, 0, 960}, {false, false, 0, 1440}};
    ASSERT_EQ(run.size(), expected.size());
    for (std::size_t i = 0; i < run.size(); ++i)
        EXPECT_TRUE(run[i] == expected[i]) << "record " << i << ": rest " << run[i].rest << " voice " << run[i].voice
                                           << " time " << run[i].time;
    for (CBarItem* r : NotesAndRests(tb, 0))
        if (r->IsRest()) EXPECT_EQ(static_cast<CRest*>(r)->NoteValue(), 3);
}

}  // namespace

// Beside another voice, a rebuilt voice's new rests stand above or below it by the two voices'
// average staff positions as they stood before the old rests went. 4/4: voice 0 a half rest at 0
// on position 10 and a half note at 960 on 0; voice 1 a half note at 0 on 0. Voice 0 averages
// (10 + 0 + 2/2 - 1) / 2 = 5, voice 1 (0 + 1/2 - 1) / 1 = -1: 5 lies above, so the half rest
// that fills 0-960 stands 2 above a half rest's own position 0, on 2. Without the old rest
// voice 0 would average -1, not above, and the rest would stand 4 below, on -4.
TEST_F(GapFill, RebuiltRestsStandBesideTheOtherVoiceByTheVoicesAsTheyStood) {
    CTrkBar* tb = TrkBar(0);
    CRest* old = AddRest(tb, 0, 2);
    ASSERT_NE(old, nullptr);
    old->SetStaffPos(10);
    ASSERT_NE(AddNote(tb, {.time = 960, .value = 2}), nullptr);
    ASSERT_NE(AddNote(tb, {.time = 0, .value = 2, .voice = 1}), nullptr);
    ASSERT_TRUE(tb->FillGaps(0, true, false, false));
    std::vector<std::pair<int, int>> rests;  // time, staff position
    for (CBarItem* r : NotesAndRests(tb, 0))
        if (r->IsRest()) rests.push_back({r->TimeField(), static_cast<CRest*>(r)->StaffPosField()});
    const std::vector<std::pair<int, int>> expected = {{0, 2}};
    EXPECT_EQ(rests, expected);
}

// The voices in use are written into the bar whether or not a gap is found: a voice whose last
// note went before is no longer in use after a fill that finds its own voice whole (4/4, four
// quarters in voice 0; voice 3's eighth removed after the bar counted it).
TEST_F(GapFill, AWholeVoiceStillRecountsTheVoicesInUse) {
    CTrkBar* tb = TrkBar(0);
    for (int t = 0; t < 1920; t += 480) ASSERT_NE(AddNote(tb, {.time = t}), nullptr);
    CNote* gone = AddNote(tb, {.time = 0, .value = 4, .voice = 3});
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(tb->GetVoiceStats(nullptr, false), 2);
    tb->SetCurrent();
    gone->MarkRemoved();
    ASSERT_EQ(tb->VoiceUsed(3), 1);
    ASSERT_TRUE(tb->FillGaps(0, false, false, true));
    EXPECT_EQ(tb->VoiceUsed(0), 1);
    EXPECT_EQ(tb->VoiceUsed(3), 0) << "voice 3 holds nothing live";
    int rests = 0;
    for (CBarItem* r : NotesAndRests(tb, 0)) rests += r->IsRest();
    EXPECT_EQ(rests, 0) << "the four quarters fill the bar";
}

// A voice whose last notes went from a bar that holds nothing else live is one whole rest, and
// the run holds nothing but it and the end record: the rest at time 0, centred (477), a whole
// rest (value 1) on a whole rest's own staff position 0, or 4 below it for voice 1 (its rests
// stand below the first voice's: the bar counts voice 0 in use when it holds nothing), marked
// new; no voice counts as in use, as they were counted before the rest was made. The fill writes
// the same bytes as the fill's general steps (the gaps found and filled, then re-timed, sorted
// and placed, the removed records compacted away) leave in a twin bar, whether the run held the
// removed notes (its block then shrinks) or nothing but its end record (its block grows).
TEST_F(GapFill, AnEmptiedVoiceIsOneWholeRestAsTheGeneralFillMakesIt) {
    struct Case {
        const char* what;
        int num, den;
        int voice;
        bool removedQuarters;  // the run holds the voice's removed quarter notes over the bar
        int staffPos;
    };
    const Case cases[] = {
        {"4/4, voice 0's four quarters removed", 4, 4, 0, true, 0},
        {"3/4, voice 0's three quarters removed", 3, 4, 0, true, 0},
        {"4/4, voice 1's four quarters removed", 4, 4, 1, true, -4},
        {"4/4, voice 2's four quarters removed", 4, 4, 2, true, 0},
        {"6/8, a run of nothing but its end record, voice 0", 6, 8, 0, false, 0},
    };
    int b = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> runs[2];
        std::uint8_t used[2][8] = {};
        for (const bool general : {false, true}) {
            SetMeter(b, c.num, c.den);
            CTrkBar* tb = TrkBar(b);
            const int length = tb->GetMeterLength();
            if (c.removedQuarters)
                for (int t = 0; t < length; t += 480) {
                    CNote* note = AddNote(tb, {.time = t, .voice = c.voice});
                    ASSERT_NE(note, nullptr);
                    note->MarkRemoved();
                }
            tb->SetCurrent();
            if (general) {
                // Not finished, the fill takes its general steps: the finish then done as it does.
                ASSERT_TRUE(tb->FillGaps(c.voice, true, false, false));
                tb->RecalcTimes(nullptr, nullptr);
                tb->SortItems();
                tb->RecalcPositions(c.voice);
            } else {
                ASSERT_TRUE(tb->FillGaps(c.voice, true, false, true));
            }
            tb->Compact();
            for (int v = 0; v < 8; ++v) used[general][v] = tb->VoiceUsed(v);
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            runs[general].assign(p, p + tb->GetRunLength());
            ++b;
            if (general) continue;
            const std::vector<CBarItem*> live = Live(tb);
            ASSERT_EQ(live.size(), 1u);
            auto* rest = static_cast<CRest*>(live[0]);
            ASSERT_TRUE(rest->IsRest());
            EXPECT_EQ(rest->VoiceField(), c.voice);
            EXPECT_EQ(rest->TimeField(), 0);
            EXPECT_EQ(rest->PositionField(), 477);
            EXPECT_EQ(rest->NoteValue(), 1);
            EXPECT_EQ(rest->StaffPosField(), c.staffPos);
            EXPECT_TRUE(rest->FlagsA() & entry::kNewItemBit);
            EXPECT_FALSE(rest->IsHidden());
            EXPECT_EQ(tb->GetRunLength(), std::uint32_t(rest->RecordSizeField() + 16)) << "the rest and the end record";
            for (int v = 0; v < 8; ++v) EXPECT_EQ(tb->VoiceUsed(v), 0) << "voice " << v;
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(std::vector<std::uint8_t>(used[0], used[0] + 8), std::vector<std::uint8_t>(used[1], used[1] + 8));
    }
}

// The whole rest of an emptied voice is timed by the fill as the re-timing times it: at 0, and
// the bar measured again where the rest does not carry its voice to the bar's content length as
// it stood (the notes that went had made the bar longer than the rest makes it). The whole rest
// lasts 1920 ticks: 4/4 with its four quarters gone stays 1920 long; 4/4 overfilled by a fifth
// quarter (2400) and 5/4 with its five quarters (2400) are measured again to the rest's 1920
// (the bar's other track holds nothing longer). The voice marks, counted with the quarters, are
// counted again before the rest is made: no voice is in use. The run and the bar's content
// length are those the fill's general steps leave in a twin bar.
TEST_F(GapFill, TheWholeRestOfAnEmptiedVoiceIsTimedAsTheRetimingTimesIt) {
    struct Case {
        const char* what;
        int num, den;
        int quarters;
        int contentBefore, contentAfter;
    };
    const Case cases[] = {
        {"4/4, its four quarters gone", 4, 4, 4, 1920, 1920},
        {"4/4 overfilled by a fifth quarter, all five gone", 4, 4, 5, 2400, 1920},
        {"5/4, its five quarters gone", 5, 4, 5, 2400, 1920},
    };
    int b = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> runs[2];
        int contents[2] = {};
        for (const bool general : {false, true}) {
            SetMeter(b, c.num, c.den);
            CTrkBar* tb = TrkBar(b);
            CBar* bar = tb->GetBar();
            for (int k = 0; k < c.quarters; ++k) ASSERT_NE(AddNote(tb, {.time = 480 * k}), nullptr);
            tb->SetCurrent();
            ASSERT_EQ(bar->MeasureContents(), c.contentBefore);
            ASSERT_EQ(tb->GetVoiceStats(nullptr, false), 1);
            ASSERT_EQ(tb->VoiceUsed(0), 1);
            for (CBarItem* note : NotesAndRests(tb)) note->MarkRemoved();
            tb->SetCurrent();
            if (general) {
                ASSERT_TRUE(tb->FillGaps(0, true, false, false));
                tb->RecalcTimes(nullptr, nullptr);
                tb->SortItems();
                tb->RecalcPositions(0);
            } else {
                ASSERT_TRUE(tb->FillGaps(0, true, false, true));
            }
            tb->Compact();
            const std::vector<CBarItem*> live = Live(tb);
            ASSERT_EQ(live.size(), 1u);
            EXPECT_TRUE(live[0]->IsRest());
            EXPECT_EQ(live[0]->TimeField(), 0);
            // The voices were counted before the rest was made: none holds anything.
            for (int v = 0; v < 8; ++v) EXPECT_EQ(tb->VoiceUsed(v), 0) << "voice " << v;
            contents[general] = bar->GetContentLength();
            EXPECT_EQ(contents[general], c.contentAfter) << (general ? "general steps" : "fill");
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            runs[general].assign(p, p + tb->GetRunLength());
            ++b;
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(contents[0], contents[1]);
    }
}

// The lone rest's timing without the re-timing answers only where the re-timing would do no
// more than give the rest time 0 and forget the track's kept share of the bar. A 4/4 bar whose
// content length is the whole rest's 1920: timed so. A pickup bar of 5/4 measured 1920 long: the
// re-timing moves its voices to end at the bar's end, the rest to 2400 - 1920 = 480, so the
// timing without it answers false and leaves the rest at 960, where it was put.
TEST_F(GapFill, ALoneRestIsTimedWithoutTheRetimingOnlyWhereItWouldComeToTheSame) {
    struct Case {
        const char* what;
        int num, den;
        bool pickup;
        bool timed;
        int retimed;  // the rest's time after the re-timing, where it is needed
    };
    const Case cases[] = {
        {"4/4 measured 1920", 4, 4, false, true, 0},
        {"a 5/4 pickup measured 1920", 5, 4, true, false, 480},
    };
    int b = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMeter(b, c.num, c.den);
        CTrkBar* tb = TrkBar(b);
        CBar* bar = tb->GetBar();
        CRest* rest = AddRest(tb, 960, 1);
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(Live(tb).size(), 1u);
        bar->SetBarFlag(CBar::kShortBarBit, c.pickup);
        bar->SetContentLength(1920);
        tb->SetCurrent();
        const bool timed = trkbar::TimeLoneRest(tb, bar, rest);
        EXPECT_EQ(timed, c.timed);
        if (timed) {
            EXPECT_EQ(rest->TimeField(), 0);
        } else {
            EXPECT_EQ(rest->TimeField(), 960);
            tb->RecalcTimes(nullptr, nullptr);
            EXPECT_EQ(Live(tb)[0]->TimeField(), c.retimed);
        }
        EXPECT_EQ(bar->GetContentLength(), 1920);
        ++b;
    }
}

// What the fill tells its caller it left the run as. A 4/4 bar whose voice 0 lost its four
// quarter notes, filled with the respacing to follow: the run is the one whole rest (at time 0)
// and its end record, re-timed and compact (a compaction walks it and writes nothing), so the
// caller neither re-times nor compacts it. Without the respacing to follow the fill places the
// rest itself and tells nothing. Where the voice keeps its first quarter (three gone), the
// general fill puts a quarter rest at 480 and a half rest at 960 (the second beat pair) and
// leaves the three removed records in the run: it tells the run re-timed, never compact, and
// the compaction takes them out. Where a tie of the voice from the bar before ends in the bar,
// the fill places the rest itself (the tie's end is carried to the rest's column) and tells
// nothing.
TEST_F(GapFill, TheFillTellsARunItLeftAsItsWholeRestCompactAndNoOtherRun) {
    struct Case {
        const char* what;
        int kept;  // the voice's quarter notes kept, from the bar's start
        bool respaced;
        bool tieInto;  // a tie of the voice from the bar before ends in the bar
        std::uint8_t left;
        bool untouched;  // the compaction after the fill writes nothing
        std::size_t live;
    };
    const Case cases[] = {
        {"every quarter gone, respaced after", 0, true, false, CTrkBar::kFillTimed | CTrkBar::kFillCompact, true, 1},
        {"every quarter gone, placed by the fill", 0, false, false, 0, true, 1},
        {"every quarter gone, a tie from the bar before ending here", 0, true, true, 0, true, 1},
        {"the first quarter kept, respaced after", 1, true, false, CTrkBar::kFillTimed, false, 3},
    };
    int b = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMeter(b, 4, 4);
        CTrkBar* tb = TrkBar(b);
        for (int k = 0; k < 4; ++k) {
            CNote* note = AddNote(tb, {.time = 480 * k});
            ASSERT_NE(note, nullptr);
            if (k >= c.kept) note->MarkRemoved();
        }
        if (c.tieInto) {
            alignas(8) std::uint8_t bytes[CTie::kSize] = {};
            CTie* made = CTie::Init(bytes, 0, 1440, 768, 600, 12, 0, true, true, false);
            ASSERT_NE(score->GetTrkBar(0, b - 1)->InsertCopy(made), nullptr);
        }
        tb->SetCurrent();
        std::uint8_t left = 0xFF;
        ASSERT_TRUE(tb->FillGapsCurrent(0, true, false, true, c.respaced, left));
        EXPECT_EQ(left, c.left);
        if (c.kept == 0) {
            const std::vector<CBarItem*> live = Live(tb);
            ASSERT_EQ(live.size(), 1u);
            EXPECT_TRUE(live[0]->IsRest());
            EXPECT_EQ(live[0]->TimeField(), 0);
            EXPECT_EQ(tb->GetRunLength(), std::uint32_t(live[0]->RecordSizeField() + 16)) << "the rest and the end record";
        }
        bool untouched = false;
        ASSERT_TRUE(tb->CompactVisiting([](CBarItem*) {}, &untouched));
        EXPECT_EQ(untouched, c.untouched);
        // The kept quarter, then the rests at 480 (a quarter) and 960 (a half).
        EXPECT_EQ(Live(tb).size(), c.live);
        ++b;
    }
}
