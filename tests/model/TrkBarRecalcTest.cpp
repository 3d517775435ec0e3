// A bar of a track recalculated after an edit: what the script cases cannot show. Random raw
// edits keep every voice in step; the tables of tuplets, chord symbols and slurs are bounded or
// grow without writing past them; fixed voice stems; the re-timing's sort of a few records and of many.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "HostileFileSupport.h"
#include "RecordTestSupport.h"
#include "TrkBarTestSupport.h"
#include "framework/Memory.h"
#include "model/Bar.h"
#include "model/BeamingHooks.h"
#include "model/Meter.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarTimes.h"
#include "model/ZelDoc.h"

namespace {

using trkbartest::ScopedClass;

// Notes of one head and rests whose duration in ticks stands in bytes 36-37 of a note (the
// head's play duration; byte 20 holds the stem bit, as a real note's) and bytes 20-21 of a rest. The stem modes asked for are kept per
// voice.
int DurationField(const CBarItem& item) { return item.IsRest() ? 20 : 36; }
struct StemLog {
    std::map<int, int> modeByVoice;
};
StemLog* g_stems = nullptr;

class TestNoteBehaviour : public BarItemBehaviour, public NoteRecordBehaviour {
public:
    double NoteOnset(const CBarItem& item) const override { return item.TimeField(); }
    double NoteLength(const CBarItem& item) const override { return rec::Get<std::int16_t>(&item, DurationField(item)); }
    double NoteEnd(const CBarItem& item) const override { return NoteOnset(item) + NoteLength(item); }
    void NoteUpdateStem(CBarItem& item, int mode, bool) const override {
        if (g_stems) g_stems->modeByVoice[item.VoiceField()] = mode;
        if (mode == 1 || mode == 2) rec::Put<std::uint8_t>(&item, 20, std::uint8_t(mode == 1 ? 1 : 0));
    }
    void NoteSpellHead(CTrkBar*, CBarItem&, int) const override {}
    void NoteMoveHead(CBarItem&, int, int) const override {}
    void NoteSetLink(CBarItem&, int, bool) const override {}
};

// Tuplets and slurs with their end bar offset at 22 and end position at 24.
class TestTwoEndedBehaviour : public BarItemBehaviour {
public:
    bool IsTwoEnded(CScoreItem&) const override { return true; }
    int GetBarSpan(CBarItem& item) const override { return rec::Get<std::int16_t>(&item, 22); }
    int GetEndPosition(CBarItem& item) const override { return rec::Get<std::int16_t>(&item, 24); }
    void SetEndPosition(CBarItem& item, int position) const override { rec::Put<std::int16_t>(&item, 24, std::int16_t(position)); }
};

struct Recalc : ::testing::Test {
    recordtest::CleanGlobals clean;
    TestNoteBehaviour noteClass;
    TestTwoEndedBehaviour twoEndedClass;
    ScopedClass notes{144, "CNote", 40, &noteClass};
    ScopedClass rests{128, "CRest", 22, &noteClass};
    ScopedClass tuplets{31, "CTuplet", 44, &twoEndedClass};
    ScopedClass slurs{27, "CSlur", 82, &twoEndedClass};
    CZelDoc doc;
    std::unique_ptr<CScore> score = std::make_unique<CScore>(&doc);

    void SetUp() override {
        RegisterTrackClass();
        ASSERT_TRUE(score->BuildSkeleton(4, 2));
        score->Reindex();
        g_model.currentScore = score.get();
        ASSERT_EQ(score->GetBar(0)->GetMeterLength(), 1920);
    }

    static CBarItem* Add(CTrkBar* tb, int type, int time, int position, int voice, int duration) {
        CBarItem* r = tb->NewItem(type, time);
        if (!r) return nullptr;
        r->SetPositionField(std::int16_t(position));
        r->SetFlagsB(std::uint8_t((r->FlagsB() & 0x1F) | (voice << CBarItem::kVoiceShift)));
        rec::Put<std::int16_t>(r, DurationField(*r), std::int16_t(duration));
        if (r->IsNote()) r->Bytes()[23] = 1;  // one head (a note without heads does not load)
        return r;
    }
    static CBarItem* AddChord(CTrkBar* tb, int time, int position) {
        CBarItem* c = tb->NewItem(17, time);
        c->SetPositionField(std::int16_t(position));
        return c;
    }
    static CBarItem* AddTuplet(CTrkBar* tb, int position, int end, int first, int second) {
        CBarItem* t = tb->NewItem(31, 0);
        t->SetPositionField(std::int16_t(position));
        rec::Put<std::int16_t>(t, 24, std::int16_t(end));
        rec::Put<std::uint8_t>(t, 38, std::uint8_t(first));
        rec::Put<std::uint8_t>(t, 39, std::uint8_t(second));
        return t;
    }
    static std::vector<CBarItem*> Live(CTrkBar* tb, bool (CScoreItem::*is)() const) {
        std::vector<CBarItem*> out;
        for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem())
            if (!r->IsRemoved() && (r->*is)()) out.push_back(r);
        return out;
    }
    // One random raw edit of the run in the voice: a note (the first `noteDraws` of ten draws;
    // one in twenty of them a grace note where `graceNotes`), a rest (up to the seventh draw), or
    // a live note or rest marked removed (the run compacted after or not); then, three times in
    // four, the re-timing.
    template <class Pick>
    static void RandomRawEdit(CTrkBar* tb, int voice, int noteDraws, bool graceNotes, Pick& pick) {
        const std::vector<CBarItem*> live = Live(tb, &CScoreItem::IsNoteOrRest);
        const int action = live.size() >= 10 ? 9 : pick(10);
        if (action < noteDraws) {
            static constexpr int kNotes[] = {60, 120, 240, 480, 720, 960};
            CBarItem* n = Add(tb, 144, pick(32) * 60, pick(1024), voice, kNotes[pick(6)]);
            if (graceNotes && n && pick(20) == 0) n->Bytes()[18] |= 0x02;
        } else if (action < 7) {
            static constexpr int kRests[] = {240, 480, 1920, 2400};
            Add(tb, 128, pick(32) * 60, pick(1024), voice, kRests[pick(4)]);
        } else if (!live.empty()) {
            CBarItem* gone = live[std::size_t(pick(int(live.size())))];
            gone->SetFlagsB(std::uint8_t(gone->FlagsB() | CBarItem::kRemovedBit));
            if (pick(2)) tb->Compact();
        }
        if (pick(4) != 0) tb->RecalcTimes(nullptr, nullptr);
    }
    // A record of a table's case: a note or rest of a voice at its time and column, lasting
    // `length` ticks, saying it is beamed or marked removed where asked.
    struct TableRecord {
        bool rest;
        int time, position, voice, length;
        bool beamed = false;
        bool removed = false;
    };
    // The track bar emptied and given the case's records, each at its time; the bar's content
    // length set.
    static void Refill(CTrkBar* tb, CBar* bar, int content, const std::vector<TableRecord>& records) {
        for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem())
            r->SetFlagsB(std::uint8_t(r->FlagsB() | CBarItem::kRemovedBit));
        tb->Compact();
        bar->SetContentLength(content);
        for (const TableRecord& rec : records) {
            CBarItem* r = Add(tb, rec.rest ? 128 : 144, rec.time, rec.position, rec.voice, rec.length);
            ASSERT_NE(r, nullptr);
            if (rec.beamed) r->Bytes()[18] |= 0x08;
            if (rec.removed) r->SetFlagsB(std::uint8_t(r->FlagsB() | CBarItem::kRemovedBit));
        }
    }
    // `steps` random raw edits (see RandomRawEdit) of a bar of track 0 or 1, each in one of
    // voices `firstVoice` to `firstVoice + voices - 1`; after each, `look(tb, bar, step, pick)`.
    template <class Look>
    void RandomBarEdits(unsigned seed, int steps, int firstVoice, int voices, Look&& look) {
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        for (int step = 0; step < steps; ++step) {
            const int t = pick(2), b = pick(4);
            CTrkBar* tb = score->GetTrkBar(t, b);
            RandomRawEdit(tb, firstVoice + pick(voices), 6, false, pick);
            look(tb, b, step, pick);
        }
    }
};

bool IsGrace(const CBarItem* r) { return r->Bytes()[18] & 0x02; }

// After every raw insertion or removal, and Recalc and RecalcTimes, each voice of the bar runs
// in step: in run order the times never fall, the first note or rest starts the bar, each one
// that takes time starts where the one before ends (a rest as long as the bar or longer taking
// the bar, a tuplet member its own share), and a grace note stands where one of them begins or
// ends. The score saved, read and saved again gives the same bytes.
TEST_F(Recalc, RandomRawEditsKeepEveryVoiceInStepAndTheFileRoundTripsTheSame) {
    std::mt19937 rng(2112);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    constexpr int kMeter = 1920;
    for (int step = 0; step < 600; ++step) {
        const int t = pick(2), b = pick(4);
        CTrkBar* tb = score->GetTrkBar(t, b);
        std::vector<CBarItem*> live = Live(tb, &CScoreItem::IsNoteOrRest);
        const int voice = pick(3);
        const int action = live.size() >= 12 ? 9 : pick(10);
        if (action < 4) {
            static constexpr int kNotes[] = {60, 120, 240, 480, 960};
            CBarItem* n = Add(tb, 144, pick(32) * 60, pick(1024), voice, kNotes[pick(5)]);
            if (n && pick(8) == 0) n->Bytes()[18] |= 0x02;
        } else if (action < 6) {
            static constexpr int kRests[] = {240, 480, 1920, 2400};
            Add(tb, 128, pick(32) * 60, pick(1024), voice, kRests[pick(4)]);
        } else if (action == 6) {
            // Three triplet eighths under a tuplet flagged for layout.
            const int p = pick(1000);
            CBarItem* tuplet = AddTuplet(tb, p, p + 2, 3, 2);
            tuplet->SetFlagsB(std::uint8_t((tuplet->FlagsB() & 0x1F) | (voice << CBarItem::kVoiceShift)));
            tuplet->SetFlagsA(std::uint8_t(tuplet->FlagsA() | CBarItem::kRelayoutBit));
            for (int k = 0; k < 3; ++k) Add(tb, 144, 0, p + k, voice, 160);
        } else if (!live.empty()) {
            CBarItem* gone = live[std::size_t(pick(int(live.size())))];
            gone->SetFlagsB(std::uint8_t(gone->FlagsB() | CBarItem::kRemovedBit));
            if (pick(2)) tb->Compact();
        }
        tb->Recalc(0);
        int track = -1, overVoice = -1;
        tb->RecalcTimes(&track, &overVoice);

        for (int v = 0; v < 8; ++v) {
            std::vector<CBarItem*> items;
            for (CBarItem* r : Live(tb, &CScoreItem::IsNoteOrRest))
                if (r->VoiceField() == v) items.push_back(r);
            std::vector<int> bounds = {0};
            int previous = -1, expected = 0;
            for (CBarItem* r : items) {
                ASSERT_GE(r->TimeField(), previous) << "step " << step << " voice " << v;
                previous = r->TimeField();
                if (IsGrace(r)) continue;
                ASSERT_EQ(r->TimeField(), expected) << "step " << step << " track " << t << " bar " << b << " voice " << v;
                const int d = rec::Get<std::int16_t>(r, DurationField(*r));
                expected += r->IsRest() && d >= kMeter ? kMeter : d;
                bounds.push_back(expected);
            }
            for (CBarItem* r : items)
                if (IsGrace(r)) {
                    EXPECT_NE(std::find(bounds.begin(), bounds.end(), r->TimeField()), bounds.end())
                        << "step " << step << " grace note at " << r->TimeField();
                }
        }
    }
    ScoreFileDoc fileDoc;
    const std::vector<std::uint8_t> saved = ScoreFile::WriteToBytes(*score, fileDoc);
    hostile::Loaded loaded;
    ASSERT_TRUE(loaded.Open(saved)) << loaded.error;
    EXPECT_EQ(loaded.Save(), saved);
}

// 300 tuplets in one voice, each over two notes and stored with its end in the next bar: every
// one is refitted (taken back into its bar, ending on its second note), not only the first 256.
TEST_F(Recalc, RefitTupletsRefitsEveryTupletOfTheVoiceHoweverMany) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    for (int k = 0; k < 300; ++k) {
        CBarItem* t = AddTuplet(tb, 2 * k + 1, 2 * k + 2 - 1024, 2, 2);
        rec::Put<std::int16_t>(t, 22, 1);
    }
    for (int i = 0; i < 600; ++i) Add(tb, 144, 3 * i, i + 1, 0, 3);
    tb->RefitTuplets(0);
    const std::vector<CBarItem*> tuplets = Live(tb, &CScoreItem::IsTuplet);
    ASSERT_EQ(tuplets.size(), 300u);
    for (CBarItem* t : tuplets) {
        EXPECT_EQ(rec::Get<std::int16_t>(t, 22), 0);
        EXPECT_EQ(rec::Get<std::int16_t>(t, 24), t->PositionField() + 1) << "tuplet at " << t->PositionField();
    }
    for (CBarItem* n : Live(tb, &CScoreItem::IsNote)) {
        EXPECT_EQ(n->Bytes()[18] & 0x10, 0x10);
        EXPECT_EQ(n->Bytes()[16], 2);
    }
}

// 300 chord symbols in 4/4 are all shared out over the bar in run order; a meter whose beat is
// no tick long (numerator 0, or more beats than ticks) leaves them as they are.
TEST_F(Recalc, SpaceChordSymbolsSpacesEveryChordSymbolAndNeverDividesByANoTickBeat) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    for (int k = 0; k < 300; ++k) AddChord(tb, 0, k * 3);
    tb->SpaceChordSymbols();
    std::vector<int> times;
    for (CBarItem* c : Live(tb, &CScoreItem::IsChord)) times.push_back(c->TimeField());
    ASSERT_EQ(times.size(), 300u);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], int(i) * (1920 / 300)) << i;

    for (int numerator : {0, 255}) {
        CBar* bar = score->GetBar(1);
        bar->GetMeter()->SetNumerator(std::uint8_t(numerator));
        rec::Put<std::int16_t>(bar->GetMeter()->bytes, Meter::kTicksPerBar, std::int16_t(numerator ? 100 : 1920));
        CTrkBar* other = score->GetTrkBar(0, 1);
        AddChord(other, 700, 400);
        other->SpaceChordSymbols();
        EXPECT_EQ(Live(other, &CScoreItem::IsChord).back()->TimeField(), 700) << "numerator " << numerator;
    }
}

// Of 300 slurs flagged for layout, the first 256 met are laid out (their flag cleared); the
// others keep the flag for the next pass.
TEST_F(Recalc, RecalcLaysOutAtMost256SlursAndLeavesTheRestFlagged) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    for (int k = 0; k < 300; ++k) {
        CBarItem* s = tb->NewItem(27, 0);
        s->SetPositionField(std::int16_t(k));
        s->SetFlagsA(std::uint8_t(s->FlagsA() | CBarItem::kRelayoutBit));
    }
    tb->Recalc(1);
    int cleared = 0, flagged = 0, index = 0;
    for (CBarItem* s : Live(tb, &CScoreItem::IsSlur)) {
        const bool flag = s->FlagsA() & CBarItem::kRelayoutBit;
        (flag ? flagged : cleared)++;
        if (index++ < 256) { EXPECT_FALSE(flag) << "slur " << index - 1; }
    }
    EXPECT_EQ(cleared, 256);
    EXPECT_EQ(flagged, 44);
}

// Fixed voice stems: voices 0, 3 and 5 up, 1, 4 and 7 down, and voices 2 and 6 the automatic
// setting (0) rather than whatever happened to be there.
TEST_F(Recalc, FixedVoiceStemsGiveVoicesTwoAndSixTheAutomaticSetting) {
    StemLog log;
    g_stems = &log;
    CTrkBar* tb = score->GetTrkBar(0, 0);
    for (int v = 0; v < 8; ++v) Add(tb, 144, 0, 0, v, 480);
    tb->ApplyVoiceStems(true);
    g_stems = nullptr;
    const std::map<int, int> expected = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 2}, {5, 1}, {6, 0}, {7, 2}};
    EXPECT_EQ(log.modeByVoice, expected);
}

// The beaming that the recalculation reaches through its hooks, recorded.
struct BeamLog {
    std::vector<int> modes;
    std::vector<int> calls;   // init's beat mode and strokes, autobeam's track, voice, from, to
    int failAt = -1;          // the layout that answers null (1-based)
};
BeamLog* g_beams = nullptr;

struct HookedBeaming {
    BeamingHooks saved = g_beamingHooks;
    BeamLog log;
    HookedBeaming() {
        g_beams = &log;
        g_beamingHooks.init = [](CTrkBar*, int beat, int strokes) { g_beams->calls.insert(g_beams->calls.end(), {beat, strokes}); };
        g_beamingHooks.autoBeam = [](int track, int voice, int from, int to) {
            g_beams->calls.insert(g_beams->calls.end(), {track, voice, from, to});
        };
        g_beamingHooks.makeBeam = [](CBarItem* beam, int mode) -> CBarItem* {
            g_beams->modes.push_back(mode);
            return int(g_beams->modes.size()) == g_beams->failAt ? nullptr : beam;
        };
    }
    ~HookedBeaming() {
        g_beamingHooks = saved;
        g_beams = nullptr;
    }
};

// Beams flagged for layout are laid out in the bar's mode: one that asks for its heights afresh
// (bit 5 of byte 16, then cleared) in that mode with bit 0 set, one whose ends lie on different
// staves in mode 0; an unflagged beam is left alone. A layout that fails ends the recalculation
// at once: the tuplet flagged after it is not refitted.
TEST_F(Recalc, RecalcLaysOutFlaggedBeamsInTheirModeAndStopsWhenALayoutFails) {
    HookedBeaming beaming;
    CTrkBar* tb = score->GetTrkBar(0, 0);
    const auto beam = [&](int time, std::uint8_t flags16, std::uint8_t staves, bool flagged) {
        CBarItem* b = tb->NewItem(16, time);
        b->Bytes()[16] = flags16;
        b->Bytes()[17] = staves;
        if (flagged) b->SetFlagsA(std::uint8_t(b->FlagsA() | CBarItem::kRelayoutBit));
    };
    beam(0, 0, 0, true);
    beam(480, 0x20, 0, true);
    beam(960, 0, 0x01 | (0x07 << 3), true);
    beam(1440, 0, 0, false);
    tb->Recalc(2);
    EXPECT_EQ(beaming.log.modes, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(beaming.log.calls, (std::vector<int>{1, 0})) << "the context is prepared for the bar in beat mode";
    for (CBarItem* b : Live(tb, &CScoreItem::IsBeam)) {
        EXPECT_EQ(b->FlagsA() & CBarItem::kRelayoutBit, 0);
        EXPECT_EQ(b->Bytes()[16] & 0x20, 0);
    }

    beaming.log.modes.clear();
    beaming.log.failAt = 1;
    for (CBarItem* b : Live(tb, &CScoreItem::IsBeam)) b->SetFlagsA(std::uint8_t(b->FlagsA() | CBarItem::kRelayoutBit));
    CBarItem* tuplet = tb->NewItem(31, 1800);  // behind the beams in the run
    tuplet->SetPositionField(1000);
    tuplet->SetFlagsA(std::uint8_t(tuplet->FlagsA() | CBarItem::kRelayoutBit));
    tb->Recalc(0);
    EXPECT_EQ(beaming.log.modes.size(), 1u);
    EXPECT_FALSE(Live(tb, &CScoreItem::IsTuplet).front()->IsRemoved()) << "a tuplet over nothing, never refitted";
    EXPECT_NE(Live(tb, &CScoreItem::IsTuplet).front()->FlagsA() & CBarItem::kRelayoutBit, 0);
}

// Re-beaming a voice prepares the context for the bar and beams from the time to the bar's end.
TEST_F(Recalc, RebeamBeamsTheVoiceFromTheTimeToTheEnd) {
    HookedBeaming beaming;
    score->GetTrkBar(1, 2)->Rebeam(3, 720);
    EXPECT_EQ(beaming.log.calls, (std::vector<int>{1, 0, 1, 3, 720, 32767}));
}

// The re-timing of a bar of a few records sorts them in place: with the memory manager refusing
// every block it still times two quarter notes (from 700 and 900 to 0 and 480) and reports the
// voice two quarters short.
TEST_F(Recalc, RecalcTimesOfAFewRecordsNeedsNoBlockFromTheMemoryManager) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    Add(tb, 144, 700, 10, 0, 480);
    Add(tb, 144, 900, 20, 0, 480);
    int track = -1, voice = -1;
    fw::memtest::FailAfter(0);
    const int over = tb->RecalcTimes(&track, &voice);
    fw::memtest::Reset();
    EXPECT_EQ(over, 480 + 480 - 1920);
    EXPECT_EQ(track, 0);
    EXPECT_EQ(voice, 0);
    const std::vector<CBarItem*> notes = Live(tb, &CScoreItem::IsNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->PositionField(), 10);
    EXPECT_EQ(notes[0]->TimeField(), 0);
    EXPECT_EQ(notes[1]->PositionField(), 20);
    EXPECT_EQ(notes[1]->TimeField(), 480);
}

// More records than the sorted list holds in place: 80 notes of 24 ticks each, stored
// with their times falling as their places rise, are timed in the order of their places, the
// note at place p at (p - 1) x 24, and fill the bar of 1920 ticks exactly.
TEST_F(Recalc, RecalcTimesOfMoreRecordsThanTheListHoldsInPlaceTimesThemByTheirPlaces) {
    CTrkBar* tb = score->GetTrkBar(1, 0);
    constexpr int kNotes = 80;
    for (int p = 1; p <= kNotes; ++p) ASSERT_NE(Add(tb, 144, (kNotes - p) * 24, p, 0, 24), nullptr);
    int track = -1, voice = -1;
    EXPECT_EQ(tb->RecalcTimes(&track, &voice), 0);
    EXPECT_EQ(voice, -1) << "the voice fills the bar";
    const std::vector<CBarItem*> notes = Live(tb, &CScoreItem::IsNote);
    ASSERT_EQ(notes.size(), std::size_t(kNotes));
    for (CBarItem* n : notes) EXPECT_EQ(n->TimeField(), (n->PositionField() - 1) * 24) << "note at place " << n->PositionField();
}

// The run's bytes up to its end record, as the re-timing may rewrite them.
std::vector<std::uint8_t> RunBytes(CTrkBar* tb) {
    const std::uint8_t* base = tb->Block()->Address();
    return base ? std::vector<std::uint8_t>(base, base + tb->GetRunLength()) : std::vector<std::uint8_t>{};
}

// A live note or rest that says it is beamed where no beam covers it loses the mark, whatever
// stands before it in the run (a chord symbol, a removed record that says so too, which keeps it)
// and whether or not anything in the run is laid out; a run in which nothing says so is left byte
// for byte.
TEST_F(Recalc, ANoteOrRestMarkedBeamedWhereNoBeamCoversItLosesTheMark) {
    struct Case {
        const char* what;
        std::vector<TableRecord> records;
        bool chordFirst, slurFlagged;
    };
    const Case cases[] = {
        {"a beamed quarter after a plain one", {{false, 0, 0, 0, 480}, {false, 480, 256, 0, 480, true}}, false, false},
        {"a beamed rest alone", {{true, 0, 0, 1, 480, true}}, false, false},
        {"behind a chord symbol", {{false, 0, 0, 0, 480}, {false, 960, 512, 0, 480, true}}, true, false},
        {"behind a removed note that says it is beamed",
         {{false, 0, 0, 0, 480, true, true}, {false, 480, 256, 2, 480, true}}, false, false},
        {"with a slur laid out again", {{false, 0, 0, 0, 480, true}, {false, 480, 256, 0, 480}}, false, true},
        {"nothing beamed", {{false, 0, 0, 0, 480}, {true, 480, 256, 0, 480}}, true, false},
    };
    CTrkBar* tb = score->GetTrkBar(0, 1);
    CBar* bar = score->GetBar(1);
    for (const Case& c : cases) {
        Refill(tb, bar, 1920, c.records);
        if (c.chordFirst) AddChord(tb, 0, 0);
        if (c.slurFlagged) {
            CBarItem* slur = tb->NewItem(27, 1800);
            slur->SetPositionField(900);
            rec::Put<std::int16_t>(slur, 24, std::int16_t(1000));
            slur->SetFlagsA(std::uint8_t(slur->FlagsA() | CBarItem::kRelayoutBit));
        }
        bool anyBeamed = false;
        for (const TableRecord& r : c.records) anyBeamed = anyBeamed || r.beamed;
        const std::vector<std::uint8_t> before = RunBytes(tb);
        tb->Recalc(0);
        if (!anyBeamed) {
            EXPECT_EQ(RunBytes(tb), before) << c.what;
            continue;
        }
        int removedStillBeamed = 0;
        for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem()) {
            if (!r->IsNoteOrRest()) continue;
            if (r->IsRemoved()) removedStillBeamed += (r->Bytes()[18] & 0x08) != 0;
            else EXPECT_EQ(r->Bytes()[18] & 0x08, 0) << c.what;
        }
        const bool removedOne = std::any_of(c.records.begin(), c.records.end(), [](const TableRecord& r) { return r.removed; });
        EXPECT_EQ(removedStillBeamed, removedOne ? 1 : 0) << c.what;
    }
}

// Bars of 4/4 (1,920 ticks, a quarter 480) whose times stand as the re-timing would leave them,
// and bars where they do not or where the walk cannot tell. Each record goes in at its time
// (NewItem puts it before the first live record at that time or later); `stored` then writes
// another time into it, which leaves it where it went in. Where the times stand, the re-timing
// changes no byte of the run and leaves the bar's content length.
TEST_F(Recalc, TimesStandWhereEveryVoiceAddsUpInTheOrderTheRetimingTakes) {
    enum Kind { kNote, kRest, kGrace, kTupletMember, kChordSymbol, kRemovedNote };
    struct Record {
        Kind kind;
        int time, position, voice, length;
        int stored = -1;
    };
    struct Case {
        const char* what;
        std::vector<Record> records;
        bool pickup;
        bool stands;
    };
    const Case cases[] = {
        // 0, 0 + 480, 480 + 480, 960 + 480; the voice ends at 1,920, the bar's content length.
        {"four quarters on their beats", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 480}, {kNote, 960, 500, 0, 480}, {kNote, 1440, 700, 0, 480}}, false, true},
        // The quarters before the third add up to 960, not 961.
        {"the third quarter a tick late", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 480}, {kNote, 961, 500, 0, 480}, {kNote, 1440, 700, 0, 480}}, false, false},
        // 0, 960, 960 + 480; ends at 1,920.
        {"a half and two quarters", {{kNote, 0, 100, 0, 960}, {kNote, 960, 500, 0, 480}, {kNote, 1440, 700, 0, 480}}, false, true},
        // The rest takes its voice's bar, the quarters of the other voice add up to 1,920; notes
        // at one time keep their order in the run.
        {"a whole rest in one voice, four quarters in another", {{kRest, 0, 512, 0, 1920}, {kNote, 0, 100, 1, 480}, {kNote, 480, 300, 1, 480}, {kNote, 960, 500, 1, 480}, {kNote, 1440, 700, 1, 480}}, false, true},
        {"quarters of two voices at the same times", {{kNote, 0, 100, 0, 480}, {kNote, 0, 100, 1, 480}, {kNote, 480, 300, 0, 480}, {kNote, 480, 300, 1, 480}, {kNote, 960, 500, 0, 960}, {kNote, 960, 500, 1, 960}}, false, true},
        // A rest of 2,400 ticks, longer than the bar, takes the bar's 1,920.
        {"a rest longer than the bar", {{kRest, 0, 512, 0, 2400}}, false, true},
        // Three quarters end at 1,440: the re-timing measures the bar's contents again.
        {"a voice that ends short of the bar's contents", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 480}, {kNote, 960, 500, 0, 480}}, false, false},
        // The re-timing takes the voice by its columns: the note at column 100 would start the bar.
        {"two quarters whose columns run against their times", {{kNote, 0, 300, 0, 480}, {kNote, 480, 100, 0, 480}, {kNote, 960, 500, 0, 960}}, false, false},
        // The whole note of voice 1 went in behind the half at 480 and says 0: the sort moves it.
        {"a record behind a later one in the run", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 1440}, {kNote, 960, 100, 1, 1920, 0}}, false, false},
        // A removed note goes first at its time and counts for nothing.
        {"a removed note ahead of the live ones", {{kRemovedNote, 0, 100, 0, 480}, {kNote, 0, 100, 0, 960}, {kNote, 960, 500, 0, 960}}, false, true},
        // A grace note takes the time of the note it leads to and adds none: 0, 480, 480 + 1,440.
        {"a grace note in front of the note it leads to", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 1440}, {kGrace, 480, 200, 0, 120}}, false, true},
        // The note went in at 0 in front of the grace note: the columns run against the order.
        {"a grace note behind its note in the run", {{kGrace, 0, 50, 0, 120}, {kNote, 0, 100, 0, 1920}}, false, false},
        // Its voice reaches 480 there, not 400.
        {"a grace note at an earlier time than its voice's", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 1440}, {kGrace, 480, 200, 0, 120, 400}}, false, false},
        // Both sound at 480: the re-timing spreads the sounds of two grace notes in a row.
        {"two grace notes in a row", {{kNote, 0, 100, 0, 480}, {kNote, 480, 300, 0, 1440}, {kGrace, 480, 250, 0, 120}, {kGrace, 480, 200, 0, 120}}, false, false},
        {"a tuplet member", {{kTupletMember, 0, 100, 0, 480}, {kNote, 480, 300, 0, 1440}}, false, false},
        {"a chord symbol", {{kChordSymbol, 0, 100, 0, 0}, {kNote, 0, 100, 0, 1920}}, false, false},
        // A pickup's contents are moved to end at the bar line.
        {"a pickup", {{kNote, 0, 100, 0, 960}, {kNote, 960, 500, 0, 960}}, true, false},
    };
    CTrkBar* tb = score->GetTrkBar(0, 1);
    CBar* bar = score->GetBar(1);
    for (const Case& c : cases) {
        for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem())
            r->SetFlagsB(std::uint8_t(r->FlagsB() | CBarItem::kRemovedBit));
        tb->Compact();
        bar->SetContentLength(1920);
        bar->SetBarFlag(CBar::kShortBarBit, c.pickup);
        for (const Record& rec : c.records) {
            CBarItem* r = rec.kind == kChordSymbol ? AddChord(tb, rec.time, rec.position)
                                                   : Add(tb, rec.kind == kRest ? 128 : 144, rec.time, rec.position, rec.voice, rec.length);
            ASSERT_NE(r, nullptr) << c.what;
            if (rec.kind == kGrace) r->Bytes()[18] |= 0x02;
            if (rec.kind == kTupletMember) r->Bytes()[16] = 3;
            if (rec.kind == kRemovedNote) r->SetFlagsB(std::uint8_t(r->FlagsB() | CBarItem::kRemovedBit));
            if (rec.stored >= 0) r->SetTimeField(std::int16_t(rec.stored));
        }
        EXPECT_EQ(trkbar::TimesStand(tb), c.stands) << c.what;
        // Told beside where the times stand: each live record's length (a grace note's 0), in
        // run order, behind what the list held; where they do not, the list is left as it was.
        std::vector<double> lengths{-1}, wanted{-1};
        if (c.stands)
            for (CBarItem* r : Live(tb, &CScoreItem::IsNoteOrRest))
                wanted.push_back(IsGrace(r) ? 0 : rec::Get<std::int16_t>(r, DurationField(*r)));
        EXPECT_EQ(trkbar::TimesStand(tb, lengths), c.stands) << c.what;
        EXPECT_EQ(lengths, wanted) << c.what;
        if (!c.stands) continue;
        const std::vector<std::uint8_t> before = RunBytes(tb);
        tb->RecalcTimes(nullptr, nullptr);
        EXPECT_EQ(RunBytes(tb), before) << c.what;
        EXPECT_EQ(bar->GetContentLength(), 1920) << c.what;
    }
    bar->SetBarFlag(CBar::kShortBarBit, false);
}

// Whatever the run holds, a bar whose times stand is one the re-timing leaves byte for byte,
// with its bar's content length: random raw edits, most of them re-timed and some of those then
// nudged (a time, a column or a length), are asked before a re-timing.
TEST_F(Recalc, ABarWhoseTimesStandIsOneTheRetimingLeavesAsItIs) {
    std::mt19937 rng(4711);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    int stood = 0;
    for (int step = 0; step < 3000; ++step) {
        const int t = pick(2), b = pick(4);
        CTrkBar* tb = score->GetTrkBar(t, b);
        RandomRawEdit(tb, pick(3), 5, true, pick);
        const std::vector<CBarItem*> live = Live(tb, &CScoreItem::IsNoteOrRest);
        if (!live.empty() && pick(4) == 0) {
            CBarItem* r = live[std::size_t(pick(int(live.size())))];
            switch (pick(3)) {
                case 0: r->SetTimeField(std::int16_t(r->TimeField() + 60 * (pick(2) ? 1 : -1))); break;
                case 1: r->SetPositionField(std::int16_t(pick(1024))); break;
                default: rec::Put<std::int16_t>(r, DurationField(*r), std::int16_t(120 * (1 + pick(8)))); break;
            }
        }
        if (!trkbar::TimesStand(tb)) continue;
        ++stood;
        const std::vector<std::uint8_t> before = RunBytes(tb);
        const int content = score->GetBar(b)->GetContentLength();
        tb->RecalcTimes(nullptr, nullptr);
        ASSERT_EQ(RunBytes(tb), before) << "step " << step << " track " << t << " bar " << b;
        ASSERT_EQ(score->GetBar(b)->GetContentLength(), content) << "step " << step;
    }
    // The claim was put to the test often enough to mean something.
    EXPECT_GT(stood, 300);
}

// Beside whether the times stand, the walk tells the voices that the gap fill, the voice's rests
// taken away first, would change (a rest to take away, a gap, no note at all) and whether a note
// says it is beamed. Bars of 4/4 (1,920 ticks, a quarter 480) whose times stand; each voice's
// bit worked out from its notes and rests: a voice of notes from 0 to 1,920 is left, every
// other voice (an empty one too) is changed.
TEST_F(Recalc, TheTimesWalkTellsTheVoicesTheGapFillWouldChange) {
    using Record = TableRecord;
    const struct {
        const char* what;
        std::vector<Record> records;
        std::vector<int> changed;
        bool beamedNote;
        bool beamedRest = false;
    } cases[] = {
        {"four quarters in voice 0", {{false, 0, 100, 0, 480}, {false, 480, 300, 0, 480}, {false, 960, 500, 0, 480}, {false, 1440, 700, 0, 480}}, {1, 2, 3, 4, 5, 6, 7}, false},
        // Voice 0's rest is taken away (and the whole bar rested again).
        {"a whole rest in voice 0, four quarters in voice 1", {{true, 0, 512, 0, 1920}, {false, 0, 100, 1, 480}, {false, 480, 300, 1, 480}, {false, 960, 500, 1, 480}, {false, 1440, 700, 1, 480}}, {0, 2, 3, 4, 5, 6, 7}, false},
        // Voice 1 ends at 960: rests after it.
        {"a half in voice 1 beside four quarters in voice 0", {{false, 0, 100, 0, 480}, {false, 0, 100, 1, 960}, {false, 480, 300, 0, 480}, {false, 960, 500, 0, 480}, {false, 1440, 700, 0, 480}}, {1, 2, 3, 4, 5, 6, 7}, false},
        {"two halves in voice 1 beside four quarters in voice 0", {{false, 0, 100, 0, 480}, {false, 0, 100, 1, 960}, {false, 480, 300, 0, 480}, {false, 960, 500, 0, 480}, {false, 960, 500, 1, 960}, {false, 1440, 700, 0, 480}}, {2, 3, 4, 5, 6, 7}, false},
        // The half rest ends the voice at the bar's end, but it is taken away.
        {"a half note and a half rest in voice 0", {{false, 0, 100, 0, 960}, {true, 960, 500, 0, 960}}, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        {"four quarters, the second saying it is beamed", {{false, 0, 100, 0, 480}, {false, 480, 300, 0, 480, true}, {false, 960, 500, 0, 480}, {false, 1440, 700, 0, 480}}, {1, 2, 3, 4, 5, 6, 7}, true},
        {"a half note and a half rest saying it is beamed", {{false, 0, 100, 0, 960}, {true, 960, 500, 0, 960, true}}, {0, 1, 2, 3, 4, 5, 6, 7}, false, true},
    };
    CTrkBar* tb = score->GetTrkBar(0, 1);
    CBar* bar = score->GetBar(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Refill(tb, bar, 1920, c.records);
        trkbar::StandingRun run;
        ASSERT_TRUE(trkbar::TimesStand(tb, run));
        unsigned changed = 0;
        for (const int v : c.changed) changed |= 1u << v;
        EXPECT_EQ(run.changedByFill, changed);
        EXPECT_EQ(run.beamedNote, c.beamedNote);
        EXPECT_EQ(run.beamedRest, c.beamedRest);
    }
}

// Whatever the run holds, where its times stand and none of its notes and rests says it is
// beamed, the chords' recalculation changes no byte of it: random raw edits, most of them
// re-timed, some records then saying they are beamed.
TEST_F(Recalc, TheChordsOfAStandingRunWithNothingBeamedAreLeftAsTheyAre) {
    int left = 0;
    RandomBarEdits(1618, 6000, 0, 3, [&](CTrkBar* tb, int, int step, auto& pick) {
        const std::vector<CBarItem*> live = Live(tb, &CScoreItem::IsNoteOrRest);
        if (!live.empty() && pick(8) == 0) live[std::size_t(pick(int(live.size())))]->Bytes()[18] |= 0x08;
        trkbar::StandingRun run;
        if (!trkbar::TimesStand(tb, run) || run.beamedNote || run.beamedRest) return;
        ++left;
        const std::vector<std::uint8_t> before = RunBytes(tb);
        tb->Recalc(0);
        ASSERT_EQ(RunBytes(tb), before) << "step " << step;
    });
    // The claim was put to the test often enough to mean something.
    EXPECT_GT(left, 200);
}

// Whatever the run holds, where the times stand, a voice the walk leaves out of those the gap
// fill would change is one the fill (its rests taken away first, the bar finished) leaves byte
// for byte: random raw edits, most of them re-timed, are asked before each voice's fill. The
// walk's plain form agrees on whether the times stand.
TEST_F(Recalc, AVoiceTheGapFillWouldNotChangeIsOneItLeavesAsItIs) {
    std::mt19937 rng(1729);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    int left = 0;
    for (int step = 0; step < 6000; ++step) {
        const int t = pick(2), b = pick(4);
        CTrkBar* tb = score->GetTrkBar(t, b);
        RandomRawEdit(tb, pick(2), 6, false, pick);
        trkbar::StandingRun run;
        const bool stands = trkbar::TimesStand(tb, run);
        ASSERT_EQ(stands, trkbar::TimesStand(tb)) << "step " << step;
        if (!stands) continue;
        for (int v = 0; v < 8; ++v) {
            if (run.changedByFill & (1u << v)) continue;
            ++left;
            const std::vector<std::uint8_t> before = RunBytes(tb);
            ASSERT_TRUE(tb->FillGaps(v, true, false, true));
            ASSERT_EQ(RunBytes(tb), before) << "step " << step << " voice " << v;
        }
    }
    // The claim was put to the test often enough to mean something.
    EXPECT_GT(left, 300);
}

// The run's records put back as the bytes hold them (every record of the run taken out first),
// each copied in behind the last.
void RestoreRun(CTrkBar* tb, const std::vector<std::uint8_t>& bytes) {
    for (CBarItem* r = tb->GetItems(); r && r->Type() != 255; r = r->NextItem())
        r->SetFlagsB(std::uint8_t(r->FlagsB() | CBarItem::kRemovedBit));
    tb->Compact();
    std::vector<trkbartest::Bytes> records;
    for (std::size_t at = 0; at + CBarItem::kHeadEnd <= bytes.size();) {
        const auto* r = ItemCast<CBarItem>(const_cast<std::uint8_t*>(bytes.data() + at));
        if (r->Type() == 255 || r->RecordSizeField() <= 0) break;
        records.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + std::size_t(r->RecordSizeField())));
        at += std::size_t(r->RecordSizeField());
    }
    trkbartest::Append(tb, records);
}

// A voice emptied of its notes in a bar of 4/4 (1,920 ticks, a quarter 480) whose times stand:
// where nothing of the voice is left, no record is removed and another voice fills the bar, its
// whole rest goes in at time 0 behind the records of that time (rests keep their place among
// the notes of their time), stands alone in its voice in the middle of the bar (column 477), and
// the run still stands. The voice marks are counted before the rest goes in. Anywhere else the
// general fill is taken and the run is not said to stand.
TEST_F(Recalc, AVoiceLeftEmptyBesideAFullOneGetsItsWholeRestAtItsPlace) {
    using Record = TableRecord;
    const struct {
        const char* what;
        std::vector<Record> records;
        int content;
        bool atItsPlace;
    } cases[] = {
        {"four quarters in voice 1", {{false, 0, 100, 1, 480}, {false, 480, 300, 1, 480}, {false, 960, 500, 1, 480}, {false, 1440, 700, 1, 480}}, 1920, true},
        {"a half and a half in voice 1", {{false, 0, 100, 1, 960}, {false, 960, 500, 1, 960}}, 1920, true},
        // The general fill takes the rest away and rests the bar again.
        {"a whole rest left in voice 0", {{true, 0, 477, 0, 1920}, {false, 0, 100, 1, 480}, {false, 480, 300, 1, 480}, {false, 960, 500, 1, 960}}, 1920, false},
        // Voice 1 ends at 1,440: the whole rest may lengthen the bar's contents.
        {"three quarters in voice 1", {{false, 0, 100, 1, 480}, {false, 480, 300, 1, 480}, {false, 960, 500, 1, 480}}, 1440, false},
        {"a removed note of voice 0 still in the run", {{false, 0, 100, 0, 480, false, true}, {false, 0, 100, 1, 960}, {false, 960, 500, 1, 960}}, 1920, false},
    };
    CTrkBar* tb = score->GetTrkBar(0, 1);
    CBar* bar = score->GetBar(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Refill(tb, bar, c.content, c.records);
        trkbar::StandingRun run;
        bool standing = trkbar::TimesStand(tb, run);
        ASSERT_TRUE(standing);
        tb->SetCurrent();
        ASSERT_TRUE(tb->FillVoiceOfStandingRun(0, false, false, run, standing));
        EXPECT_EQ(standing, c.atItsPlace);
        const std::vector<CBarItem*> rests = Live(tb, &CScoreItem::IsRest);
        ASSERT_EQ(rests.size(), std::size_t(1)) << "voice 0 holds its whole rest alone";
        EXPECT_EQ(rests[0]->VoiceField(), 0);
        EXPECT_EQ(rests[0]->TimeField(), 0);
        EXPECT_EQ(rests[0]->PositionField(), 477);
        // The voice marks as the fill counted them, before the rest went in (voice 0 marked
        // where it held its old rest).
        EXPECT_EQ(tb->VoiceUsed(0), c.records[0].rest ? 1 : 0);
        EXPECT_EQ(tb->VoiceUsed(1), 1);
        if (!c.atItsPlace) continue;
        // Voice 1's first note, then the rest, then voice 1's later notes.
        const std::vector<CBarItem*> live = Live(tb, &CScoreItem::IsNoteOrRest);
        ASSERT_EQ(live.size(), c.records.size() + 1);
        EXPECT_TRUE(live[0]->IsNote());
        EXPECT_EQ(live[1], rests[0]);
        EXPECT_EQ(run.heldVoices, 0x03u);
        EXPECT_TRUE(trkbar::TimesStand(tb));
        EXPECT_EQ(bar->GetContentLength(), 1920);
    }
}

// Whatever the run holds, where its times stand, the voice's fill at its place leaves the run,
// the voice marks and the bar's content length as the general fill (its rests taken away first,
// the bar finished) leaves them from the same run: random raw edits, most of them re-timed, are
// asked with a voice the edits left empty.
TEST_F(Recalc, TheFillOfAnEmptiedVoiceAtItsPlaceLeavesWhatTheGeneralFillLeaves) {
    int compared = 0;
    RandomBarEdits(2718, 6000, 1, 2, [&](CTrkBar* tb, int b, int step, auto& pick) {
        const int voice = pick(4) == 0 ? 3 : 0;
        trkbar::StandingRun run;
        bool standing = trkbar::TimesStand(tb, run);
        if (!standing) return;
        const std::vector<std::uint8_t> before = RunBytes(tb);
        const int content = score->GetBar(b)->GetContentLength();
        tb->SetCurrent();
        ASSERT_TRUE(tb->FillVoiceOfStandingRun(voice, false, false, run, standing));
        if (!standing) return;
        ++compared;
        const std::vector<std::uint8_t> atItsPlace = RunBytes(tb);
        std::uint8_t marks[8];
        for (int v = 0; v < 8; ++v) marks[v] = tb->VoiceUsed(v);
        ASSERT_EQ(score->GetBar(b)->GetContentLength(), content) << "step " << step;
        ASSERT_TRUE(trkbar::TimesStand(tb)) << "step " << step;
        RestoreRun(tb, before);
        ASSERT_EQ(RunBytes(tb), before) << "step " << step;
        ASSERT_TRUE(tb->FillGaps(voice, true, false, true));
        ASSERT_EQ(RunBytes(tb), atItsPlace) << "step " << step << " voice " << voice;
        for (int v = 0; v < 8; ++v) ASSERT_EQ(tb->VoiceUsed(v), marks[v]) << "step " << step << " voice " << v;
        ASSERT_EQ(score->GetBar(b)->GetContentLength(), content) << "step " << step;
    });
    // The claim was put to the test often enough to mean something.
    EXPECT_GT(compared, 100);
}

}  // namespace
