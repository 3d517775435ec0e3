// The transcription engine: the quantiser, the splitting of played lengths into written pieces
// (tables per meter), and whole runs over bars built in code (notes, rests, chords, voices,
// ties, tuplets), with invariants over a bounded random corpus of performances.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EditFixture.h"
#include "TranscribeScore.h"
#include "edit/Transcriber.h"
#include "framework/Clock.h"
#include "framework/Memory.h"
#include "framework/Resources.h"
#include "framework/UiTest.h"
#include "platform/StdDlg.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/Meter.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "platform/Theory.h"
#include "notation/Note.h"
#include "support/MarkKeys.h"

namespace {

using transcribe::BarTerms;
using transcribe::DurationPiece;
using transcribe::SplitSettings;

// --- the quantiser --------------------------------------------------------------------------------

TEST(TranscriberQuantize, RoundsToTheGridByTruncatingDivision) {
    struct Case {
        int in, out;
    } cases[] = {{61, 0}, {62, 120}, {181, 120}, {182, 240}, {-60, 0}, {0, 0}, {120, 120}, {1919, 1920}};
    for (const Case& c : cases) EXPECT_EQ(transcribe::Quantize(c.in, 120, 120 / 2 - 1), c.out) << c.in;
    // The engine's own setup computes the half grid the same way.
    Transcriber t;
    t.Setup(nullptr, 120, true, false, false);
    EXPECT_EQ(t.halfGrid, 59);
    EXPECT_EQ(t.Quantize(62), 120);
}

// --- the splitting --------------------------------------------------------------------------------

BarTerms MeterTerms(int num, int den, bool last = false) {
    BarTerms t;
    t.numerator = num;
    t.denominator = den;
    t.beat = 1920 / den;
    t.length = num * t.beat;
    t.last = last;
    return t;
}

std::string Describe(const std::vector<DurationPiece>& pieces) {
    std::string s;
    for (const DurationPiece& p : pieces) {
        if (!s.empty()) s += " ";
        s += std::to_string(p.bar) + ":" + std::to_string(p.start) + "+" + std::to_string(p.length);
        if (p.tieOut) s += "~";
        if (p.staccato) s += ".";
        if (p.tenuto) s += "_";
    }
    return s;
}

std::string Split(int num, int den, int p, int limit, int ps, int pe, int lastBar = 99, SplitSettings s = {}) {
    std::vector<DurationPiece> pieces;
    auto terms = [&](int bar) { return MeterTerms(num, den, bar >= lastBar); };
    transcribe::SplitDuration(s, terms, 0, p, limit, ps, pe, &pieces);
    return Describe(pieces);
}

TEST(TranscriberSplit, WritesPlayedLengthsAsPiecesAndTies) {
    struct Case {
        int num, den, p, limit, ps, pe;
        const char* pieces;
    } cases[] = {
        // 4/4: a quarter, a whole, a dotted half, an off-beat long note cut at the beat grid.
        {4, 4, 0, 1920, 0, 480, "0:0+480"},
        {4, 4, 0, 1920, 0, 1920, "0:0+1920"},
        {4, 4, 0, 1920, 0, 1440, "0:0+1440"},
        {4, 4, 240, 1920, 240, 1200, "0:240+720~ 0:960+240"},
        // A note over the bar line continues in the next bar, tied.
        {4, 4, 1440, 3840, 1440, 2400, "0:1440+480~ 1:0+480"},
        // The limit (the next note) ends the note.
        {4, 4, 0, 480, 0, 900, "0:0+480"},
        // 3/4: a dotted half fills the bar.
        {3, 4, 0, 1440, 0, 1440, "0:0+1440"},
        // 2/2: a whole note.
        {2, 2, 0, 1920, 0, 1920, "0:0+1920"},
        // 6/8: compound groups of three eighths: a dotted quarter, then a dotted half.
        {6, 8, 0, 1440, 0, 720, "0:0+720"},
        {6, 8, 0, 1440, 0, 1440, "0:0+1440"},
        // 12/8: a bar-long note: only a longer piece is cut to 2,880; one of 2,880 is cut to a
        // whole note, and the rest follows the compound groups.
        {12, 8, 0, 2880, 0, 2880, "0:0+1920~ 0:1920+240~ 0:2160+720"},
        // 4/2: a piece longer than 2,880 ticks is cut to 2,880.
        {4, 2, 0, 3840, 0, 3840, "0:0+2880~ 0:2880+960"},
        // 5/4: a bar-long note is cut to a whole note and a quarter.
        {5, 4, 0, 2400, 0, 2400, "0:0+1920~ 0:1920+480"},
        // 8/8 beats in quarters.
        {8, 8, 0, 1920, 0, 960, "0:0+960"},
        // 5/8 and 9/8.
        {5, 8, 0, 1200, 0, 480, "0:0+480"},
        // 9/8, odd: a piece on the group grid passes no more than two groups.
        {9, 8, 0, 2160, 0, 2160, "0:0+1440~ 0:1440+720"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.num, c.den, c.p, c.limit, c.ps, c.pe), c.pieces)
            << c.num << "/" << c.den << " p " << c.p << " played " << c.ps << "-" << c.pe;
}

TEST(TranscriberSplit, TheLastBarEndsANote) {
    // Bar 0 is the score's last: the note ends at its bar line, untied.
    EXPECT_EQ(Split(4, 4, 1440, 3840, 1440, 2400, 0), "0:1440+480");
}

TEST(TranscriberSplit, NoPieceLiesBetweenAWholeAndADottedWholeOrBeyond) {
    const int meters[][2] = {{4, 4}, {3, 4}, {2, 2}, {6, 8}, {8, 8}, {5, 8}, {9, 8}, {12, 8}, {5, 4}, {3, 2}, {7, 4}};
    std::mt19937 random(7);
    for (const auto& m : meters) {
        for (int n = 0; n < 300; ++n) {
            const int bar = m[0] * (1920 / m[1]);
            const int p = int(random() % unsigned(bar / 120)) * 120;
            const int pe = p + 1 + int(random() % 6000u);
            std::vector<DurationPiece> pieces;
            auto terms = [&](int) { return MeterTerms(m[0], m[1]); };
            ASSERT_GT(transcribe::SplitDuration({}, terms, 0, p, 32767, p, pe, &pieces), 0);
            for (const DurationPiece& piece : pieces) {
                EXPECT_GT(piece.length, 0);
                EXPECT_TRUE(piece.length <= 1920 || piece.length == 2880)
                    << m[0] << "/" << m[1] << " " << Describe(pieces);
                EXPECT_LE(piece.start + piece.length, bar) << Describe(pieces);
            }
            for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                EXPECT_TRUE(pieces[k].tieOut);
                EXPECT_TRUE(pieces[k + 1].tieIn);
            }
            EXPECT_FALSE(pieces.back().tieOut);
        }
    }
}

TEST(TranscriberSplit, StaccatoAndTenutoOnlyWithTheirFlags) {
    struct Case {
        int flags, ps, pe;
        const char* pieces;
    } cases[] = {
        {0, 100, 230, "0:0+240"},   // the defaults mark nothing
        {1, 100, 230, "0:0+240."},  // played half the piece or less: staccato
        {2, 100, 230, "0:0+240"},
        {2, 0, 235, "0:0+240_"},    // played nine tenths or more: tenuto
        {0, 0, 235, "0:0+240"},
        // Played past the grid point (an overhang): the piece doubles, and the played length,
        // half of it, makes it staccato.
        {1, 50, 290, "0:0+480."},
        {2, 50, 290, "0:0+480"},
        {3, 0, 120, "0:0+120"},     // a piece of 120 ticks or less takes neither
    };
    for (const Case& c : cases) {
        SplitSettings s;
        s.flags = c.flags;
        EXPECT_EQ(Split(4, 4, 0, 1920, c.ps, c.pe, 99, s), c.pieces) << c.flags << " " << c.ps << "-" << c.pe;
    }
}

// --- whole runs -----------------------------------------------------------------------------------

class TranscriberRun : public ::testing::Test, public edittest::TranscribeScore {};

TEST_F(TranscriberRun, FourSlightlyUnevenQuartersBecomeFourQuarters) {
    Play(0, 7, 470, 60);
    Play(0, 470, 480, 62);
    Play(0, 975, 460, 64);
    Play(0, 1430, 500, 65);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(Dump(0), "N0:3/60 N480:3/62 N960:3/64 N1440:3/65");
}

// A note played from 50 to 290 ticks, past the eighth's grid point, is written as a quarter held
// for half its length: a staccato, when the settings ask for it. The C4's stem goes up, so the
// staccato's natural side is below; no key held while the notes are written turns it (Alt would
// force it above, flag 0x04), nor does Ctrl, which forces the side it already has.
TEST(TranscriberMarks, AStaccatoTakesNoSideFromKeysHeldWhileTheNotesAreWritten) {
    for (const marktest::HeldKeys& keys : marktest::kNoneAltCtrl) {
        SCOPED_TRACE(keys.name);
        edittest::TranscribeScore s;
        s.Play(0, 50, 240, 60);
        Transcriber& t = g_edit.transcriber;
        t.Setup(s.score, 120, true, false, false);
        t.split.flags = 1;
        const marktest::KeysDown down(keys);
        ASSERT_EQ(t.Run(0, 0, 0, 0), Transcriber::kDone);
        EXPECT_EQ(s.Dump(0), "N0:3/60 R480:3 R960:2");
        int marked = 0;
        for (CBarItem* i : s.Live(0, 0)) {
            if (!i->IsNote()) continue;
            auto* note = static_cast<CRawHead*>(i);
            ASSERT_EQ(note->MarkCount(), 1);
            EXPECT_EQ(note->GetMark(0)->Code(), 24);
            EXPECT_EQ(note->GetMark(0)->Flags() & 0x04, 0);
            ++marked;
        }
        EXPECT_EQ(marked, 1);
    }
}

TEST_F(TranscriberRun, StartsWithinTheHalfGridBecomeOneChordInOneVoiceMode) {
    Play(0, 0, 480, 60);
    Play(0, 10, 480, 64);
    Play(0, 20, 470, 67);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    // C4-E4-G4 lies below the middle line: the chord is stemmed up, its heads listed from the
    // lowest.
    EXPECT_EQ(Dump(0), "N0:3/60,64,67 R480:3 R960:2");
}

// The new notes' stems follow where their heads stand on the treble staff: D4, G4 and A4 below
// the middle line (B4) stem up, D5 above it stems down, whatever the performance notes had.
TEST_F(TranscriberRun, StemsFollowWhereTheHeadsStand) {
    Play(0, 0, 470, 62);
    Play(0, 480, 470, 67);
    Play(0, 960, 470, 69);
    Play(0, 1440, 470, 74);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    ASSERT_EQ(Dump(0), "N0:3/62 N480:3/67 N960:3/69 N1440:3/74");
    std::string stems;
    for (CBarItem* i : Live(0, 0))
        if (i->IsNote()) stems += static_cast<CRawNote*>(i)->IsStemUp() ? 'u' : 'd';
    EXPECT_EQ(stems, "uuud");
}

TEST_F(TranscriberRun, UnequalLengthsGoToTwoVoicesInVoicesMode) {
    Play(0, 0, 1920, 60);
    Play(0, 0, 480, 72);
    Play(0, 480, 480, 74);
    Play(0, 960, 960, 76);
    ASSERT_EQ(Transcribe(0, 0, true), Transcriber::kDone);
    const std::string dump = Dump(0);
    // One voice holds the whole note, the other the upper line.
    EXPECT_NE(dump.find("/60"), std::string::npos) << dump;
    auto ticks = VoiceTicks(0);
    EXPECT_EQ(ticks.size(), 2u) << dump;
    for (auto& [v, t] : ticks) EXPECT_EQ(t, 1920) << "voice " << v << ": " << dump;
}

TEST_F(TranscriberRun, EqualLengthsStayOneChordInVoicesMode) {
    Play(0, 0, 480, 60);
    Play(0, 0, 470, 64);
    ASSERT_EQ(Transcribe(0, 0, true), Transcriber::kDone);
    EXPECT_EQ(Dump(0).substr(0, 12), "N0:3/60,64 R") << "one chord, stemmed up below the middle line";
}

TEST_F(TranscriberRun, ANoteOverTheBarLineIsTiedIntoTheNextBar) {
    Play(0, 1440, 960, 67);
    ASSERT_EQ(Transcribe(0, 1), Transcriber::kDone);
    EXPECT_EQ(Dump(0), "R0:2 R960:3 T1440 N1440:3/67>");
    EXPECT_EQ(Dump(1).substr(0, 8), "N0:3/67<") << Dump(1);
}

// A quarter G4 played from beat 4 on into bar 1 is tied to what sounds of it there, which is
// written either plainly (a quarter) or as the first of three triplet eighths. A G# at bar 1's
// start in track 1, spaced before the run, puts the bar's first column right of its left edge.
// The tie from bar 0 ends where its note stands (a tie's end is matched by column: one left at
// the edge would not follow its note when the bar is spaced again).
TEST_F(TranscriberRun, ATieOverTheBarLineEndsAtItsNotesColumn) {
    struct Case {
        const char* name;
        int held;  // ticks G4 sounds from 1440
        std::vector<std::pair<int, int>> thenPlayed;  // start and length in bar 1 of A4, B4, C5
        const char* bar1;
    };
    const Case cases[] = {
        {"a quarter at bar 1's start", 960, {{480, 470}}, "N0:3/67< N480:3/69 R960:2"},
        {"a triplet's first eighth", 640, {{160, 150}, {320, 150}, {480, 470}},
         "N0:4/67<[3:2] N160:4/69[3:2] N320:4/71[3:2] N480:3/72 R960:2"},
    };
    for (const Case& c : cases) {
        edittest::TranscribeScore s;
        s.AddNote(1, 1, 0, 3, {68});
        s.score->GetTrkBar(1, 1)->SetCurrent();
        s.score->GetTrkBar(1, 1)->RecalcAccidentals();
        s.score->GetBar(1)->Respace();
        s.Play(0, 1440, c.held, 67);
        const int pitches[] = {69, 71, 72};
        for (std::size_t k = 0; k < c.thenPlayed.size(); ++k) s.Play(1, c.thenPlayed[k].first, c.thenPlayed[k].second, pitches[k]);
        ASSERT_EQ(s.Transcribe(0, 1), Transcriber::kDone) << c.name;
        EXPECT_EQ(s.Dump(0), "R0:2 R960:3 T1440 N1440:3/67>") << c.name;
        EXPECT_EQ(s.Dump(1), c.bar1) << c.name;
        CBarItem* tie = nullptr;
        for (CBarItem* i : s.Live(0, 0))
            if (i->TypeCode() == CTie::kType) tie = i;
        CBarItem* end = s.Live(0, 1).front();
        ASSERT_TRUE(tie && end->IsNote()) << c.name;
        EXPECT_GT(end->PositionField(), 0) << c.name << ": the first column stands after the G#'s room";
        EXPECT_EQ(CTieType::Of(tie)->EndBarOffset(), 1) << c.name;
        EXPECT_EQ(CTieType::Of(tie)->EndY(), static_cast<CRawNote*>(end)->Head(0)->Position()) << c.name;
        EXPECT_EQ(CTieType::Of(tie)->EndPositionField(), end->PositionField()) << c.name;
    }
}

// A G4 held over a clef change is written on the staff position its pitch takes under each clef:
// -2 under the treble clef, 10 under the bass clef, 4 under the alto clef. The tie between its
// pieces starts at the first piece's head and ends at the second's, so the second is found from
// the first. Held over the bar line into a bar that opens with the bass clef: played from beat 4
// for a half, a quarter in each bar. Held over an alto clef at beat 3: played from the second
// half of beat 2 for three and a half beats, an eighth tied to a half, then tied on over the bar line
// to a quarter in bar 1, which the alto clef still holds.
TEST_F(TranscriberRun, ATieOverAClefChangeJoinsItsNotes) {
    struct Case {
        const char* name;
        int clefBar, clefTime, clef;
        int start, held;
        std::vector<std::pair<int, int>> pieces;  // bar and time of each piece
        std::vector<int> positions;               // each piece's head
    };
    const Case cases[] = {
        {"bass clef at bar 1", 1, 0, 1, 1440, 960, {{0, 1440}, {1, 0}}, {-2, 10}},
        {"alto clef at beat 3", 0, 960, 2, 720, 1680, {{0, 720}, {0, 960}, {1, 0}}, {-2, 4, 4}},
    };
    for (const Case& c : cases) {
        edittest::TranscribeScore s;
        CTrkBar* clefBar = s.score->GetTrkBar(0, c.clefBar);
        clefBar->SetCurrent();
        CBarItem* clef = clefBar->NewItem(CClef::kTypeCode, c.clefTime);
        ASSERT_NE(clef, nullptr) << c.name;
        clef->SetPositionField(clefBar->TickToFraction(c.clefTime));
        static_cast<CClef*>(clef)->SetCode(c.clef);
        s.Play(0, c.start, c.held, 67);
        ASSERT_EQ(s.Transcribe(0, 1), Transcriber::kDone) << c.name;
        std::vector<CBarItem*> notes;
        std::vector<CTrkBar*> bars;
        for (const auto& [bar, time] : c.pieces)
            for (CBarItem* i : s.Live(0, bar))
                if (i->IsNote() && i->TimeField() == time) {
                    notes.push_back(i);
                    bars.push_back(s.score->GetTrkBar(0, bar));
                }
        ASSERT_EQ(notes.size(), c.pieces.size()) << c.name << ": " << s.Dump(0) << " | " << s.Dump(1);
        for (std::size_t k = 0; k < notes.size(); ++k) {
            const NoteHead* h = static_cast<CRawNote*>(notes[k])->Head(0);
            EXPECT_EQ(h->Pitch(), 67) << c.name << " piece " << k;
            EXPECT_EQ(h->Position(), c.positions[k]) << c.name << " piece " << k;
            if (k + 1 == notes.size()) break;
            bars[k]->SetCurrent();
            CBarItem* tie = bars[k]->FindTieFrom(notes[k], 0);
            ASSERT_NE(tie, nullptr) << c.name << " piece " << k;
            EXPECT_EQ(CTieType::Of(tie)->StartY(), c.positions[k]) << c.name << " piece " << k;
            EXPECT_EQ(CTieType::Of(tie)->EndY(), c.positions[k + 1]) << c.name << " piece " << k;
            int head = 0;
            EXPECT_EQ(bars[k]->FindTiedNote(notes[k], &head), notes[k + 1]) << c.name << " piece " << k;
        }
    }
}

TEST_F(TranscriberRun, AStartQuantisedToTheBarsEndMovesToTheNextBar) {
    Play(0, 1900, 470, 60);
    ASSERT_EQ(Transcribe(0, 1), Transcriber::kDone);
    EXPECT_EQ(Dump(0), "R0:1");
    EXPECT_EQ(Dump(1).substr(0, 7), "N0:3/60");
}

TEST_F(TranscriberRun, AnEndlessHeadIsCutToTheBar) {
    Play(0, 0, 40000, 60);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    // Cut to the bar's length - 1, written as the whole bar.
    EXPECT_EQ(Dump(0), "N0:1/60");
}

TEST_F(TranscriberRun, TripletEighthsGetCountsWithoutATupletItem) {
    Play(0, 0, 150, 60);
    Play(0, 160, 150, 62);
    Play(0, 320, 150, 64);
    Play(0, 480, 480, 65);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    const std::string dump = Dump(0);
    EXPECT_EQ(dump.substr(0, 46), "N0:4/60[3:2] N160:4/62[3:2] N320:4/64[3:2] N48") << dump;
    EXPECT_EQ(dump.find("U"), std::string::npos) << dump;
}

TEST_F(TranscriberRun, TripletQuartersGetATupletItem) {
    Play(0, 0, 310, 60);
    Play(0, 320, 310, 62);
    Play(0, 640, 310, 64);
    Play(0, 960, 960, 65);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    const std::string dump = Dump(0);
    EXPECT_NE(dump.find("U0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("N320:3/62[3:2]"), std::string::npos) << dump;
}

TEST_F(TranscriberRun, OneNoteOnTheSecondThirdOfAWindowIsATripletWithRests) {
    Play(0, 0, 240, 55);
    Play(0, 240, 240, 57);
    Play(0, 640, 160, 60);
    Play(0, 960, 960, 62);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    const std::string dump = Dump(0);
    EXPECT_NE(dump.find("N640:4/60[3:2]"), std::string::npos) << dump;
}

// Two beats each played as a triplet's first and last eighth, the middle one silent: C4 and D4
// on beat 1 (0 and 320), E4 and F4 on beat 2 (480 and 800), then quarters G4 and A4. Each beat
// is a triplet of an eighth, an eighth rest and an eighth. Writing the first triplet puts its
// rest into the bar's run ahead of beat 2's notes, which the finder must then look up anew.
TEST_F(TranscriberRun, TwoTripletsWithRestsInARowAreBothWritten) {
    Play(0, 0, 150, 60);
    Play(0, 320, 150, 62);
    Play(0, 480, 150, 64);
    Play(0, 800, 150, 65);
    Play(0, 960, 470, 67);
    Play(0, 1440, 470, 69);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(Dump(0), "N0:4/60[3:2] R160:4[3:2] N320:4/62[3:2] N480:4/64[3:2] R640:4[3:2] N800:4/65[3:2] N960:3/67 N1440:3/69");
}

TEST_F(TranscriberRun, OneNoteOnTheFirstThirdIsNoTriplet) {
    Play(0, 480, 160, 60);
    Play(0, 960, 960, 62);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(Dump(0).find("[3:2]"), std::string::npos) << Dump(0);
}

TEST_F(TranscriberRun, SixEighthBarsNeverTakeTriplets) {
    SetMeter(0, 6, 8);
    Play(0, 0, 150, 60);
    Play(0, 160, 150, 62);
    Play(0, 320, 150, 64);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(Dump(0).find("[3:"), std::string::npos) << Dump(0);
}

TEST_F(TranscriberRun, SixteenthDenominatorsNeverTakeTuplets) {
    SetMeter(0, 8, 16);
    Play(0, 0, 150, 60);
    Play(0, 160, 150, 62);
    Play(0, 320, 150, 64);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(Dump(0).find("["), std::string::npos) << Dump(0);
}

TEST_F(TranscriberRun, ANinthSimultaneousPartGoesToVoiceSeven) {
    for (int k = 0; k < 9; ++k) Play(0, 0, 200 * (k + 1), 50 + k);
    ASSERT_EQ(Transcribe(0, 0, true), Transcriber::kDone);
    std::vector<int> voiceOf(128, -1);
    for (CBarItem* i : Live(0, 0)) {
        if (i->TypeCode() != 144) continue;
        auto* n = static_cast<CRawNote*>(i);
        for (int k = 0; k < n->HeadCountField(); ++k) voiceOf[n->Head(k)->Pitch()] = i->VoiceField();
    }
    // The higher pitch comes first at one time: pitches 58 down to 51 take voices 0-7, the
    // ninth (50) voice 7 as well (where 51 then follows it).
    for (int k = 0; k < 8; ++k) EXPECT_EQ(voiceOf[std::size_t(58 - k)], k) << Dump(0);
    EXPECT_EQ(voiceOf[50], 7) << Dump(0);
}

TEST_F(TranscriberRun, ALowerVoiceZeroIsExchangedAndItsTieCarriesTheExchange) {
    Play(0, 0, 3840, 48);   // voice 0, held into bar 1
    Play(0, 480, 480, 72);  // voice 1: above voice 0
    ASSERT_EQ(Transcribe(0, 1, true), Transcriber::kDone);
    const std::string bar0 = Dump(0), bar1 = Dump(1);
    EXPECT_NE(bar0.find("N0:1/48>v1"), std::string::npos) << bar0;
    EXPECT_NE(bar0.find("N480:3/72 "), std::string::npos) << bar0;
    // The held note's continuation follows it into voice 1.
    EXPECT_EQ(bar1.substr(0, 11), "N0:1/48<v1") << bar1;
}

TEST_F(TranscriberRun, FiveNotesInAQuarterAreAQuintupletOnlyInSmallWindows) {
    // On a grid of 60 ticks (on the usual 120, two of the five starts would share a grid point
    // and be one chord before tuplets are looked for).
    for (int k = 0; k < 5; ++k) Play(0, 96 * k, 90, 60 + 2 * k);
    Play(0, 480, 1440, 72);
    ASSERT_EQ(Transcribe(0, 0, false, 60), Transcriber::kDone);
    EXPECT_EQ(Dump(0), "N0:5/60[5:4] N96:5/62[5:4] N192:5/64[5:4] N288:5/66[5:4] N384:5/68[5:4] N480:2.1/72");
    // The same five notes spread over the whole bar form no tuplet.
    edittest::TranscribeScore other;
    for (int k = 0; k < 5; ++k) other.Play(0, 384 * k, 380, 60 + 2 * k);
    ASSERT_EQ(other.Transcribe(0, 0, false, 60), Transcriber::kDone);
    EXPECT_EQ(other.Dump(0).find("["), std::string::npos) << other.Dump(0);
}

TEST_F(TranscriberRun, AHeldTripletsLastNoteIsExtendedByATiedNote) {
    Play(0, 0, 150, 60);
    Play(0, 160, 150, 62);
    Play(0, 320, 330, 64);  // held to 650, past its written end at 480
    Play(0, 720, 240, 65);
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    const std::string dump = Dump(0);
    EXPECT_NE(dump.find("N320:4/64>[3:2]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("N480:4/64<"), std::string::npos) << dump;
}

// The heads of the bar's first note: pitch, accidental code and staff position.
namespace {
struct HeadSpelling {
    int pitch, accidental, position;
};
}  // namespace

TEST_F(TranscriberRun, MergedHeadsOnOneStaffPositionOrWithSharpsAndFlatsAreRespelled) {
    struct Case {
        const char* what;
        int key;  // when transcribed (played in C major): 0 C major, 1-7 flats, 8-14 sharps
        std::vector<int> pitches;
    };
    const Case cases[] = {
        {"C and C sharp share a position", 0, {60, 61}},
        {"F sharp and B flat in C major", 0, {66, 70}},
        {"C sharp and E flat in C major", 0, {61, 63}},
        {"C sharp and B flat in a flat key", 3, {61, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edittest::TranscribeScore t;
        // Starts within half a grid of each other: one chord in one-voice mode.
        for (std::size_t k = 0; k < c.pitches.size(); ++k) t.Play(0, int(k) * 10, 480, c.pitches[k]);
        t.score->GetTrkBar(0, 0)->GetStaff()->SetKey(std::uint8_t(c.key));
        t.score->GetTrack(0)->SetKey(c.key);
        std::vector<HeadSpelling> played;
        for (CBarItem* i : t.Live(0, 0))
            if (i->TypeCode() == 112) {
                const NoteHead* h = static_cast<CRawNote*>(i)->Head(0);
                played.push_back({h->Pitch(), h->Accidental(), h->Position()});
            }
        ASSERT_EQ(t.Transcribe(0, 0), Transcriber::kDone);
        CRawNote* chord = nullptr;
        for (CBarItem* i : t.Live(0, 0))
            if (i->TypeCode() == 144 && !chord) chord = static_cast<CRawNote*>(i);
        ASSERT_NE(chord, nullptr) << t.Dump(0);
        ASSERT_EQ(chord->HeadCountField(), int(c.pitches.size())) << t.Dump(0);
        bool sharps = false, flats = false;
        for (int k = 0; k < chord->HeadCountField(); ++k) {
            const NoteHead* h = chord->Head(k);
            sharps = sharps || h->Accidental() == CTheory::kSharp;
            flats = flats || h->Accidental() == CTheory::kFlat;
            // Every head keeps its pitch; no two share a staff position.
            EXPECT_NE(std::find(c.pitches.begin(), c.pitches.end(), h->Pitch()), c.pitches.end());
            for (int j = k + 1; j < chord->HeadCountField(); ++j)
                EXPECT_NE(chord->Head(j)->Position(), h->Position()) << h->Pitch() << " and " << chord->Head(j)->Pitch();
        }
        EXPECT_FALSE(sharps && flats);
        // Sharps give way in a flat key, flats elsewhere.
        const bool flatKey = c.key >= 1 && c.key <= 7;
        for (const HeadSpelling& p : played) {
            if (p.accidental != (flatKey ? CTheory::kSharp : CTheory::kFlat)) continue;
            for (int k = 0; k < chord->HeadCountField(); ++k)
                if (chord->Head(k)->Pitch() == p.pitch) {
                    EXPECT_NE(chord->Head(k)->Position(), p.position) << p.pitch;
                }
        }
    }
    // Played apart, the same pitches keep their own spellings.
    edittest::TranscribeScore apart;
    apart.Play(0, 0, 480, 60);
    apart.Play(0, 480, 480, 61);
    ASSERT_EQ(apart.Transcribe(0, 0), Transcriber::kDone);
    for (CBarItem* i : apart.Live(0, 0))
        if (i->TypeCode() == 144 && static_cast<CRawNote*>(i)->Head(0)->Pitch() == 61) {
            EXPECT_EQ(static_cast<CRawNote*>(i)->Head(0)->Accidental(), CTheory::kSharp);
        }
}

TEST_F(TranscriberRun, DrumsTakeTheirHeadShapesFromTheDrumMap) {
    CTrack* drums = score->GetTrack(0);
    drums->SetStaffKind(1);
    for (int i = 0; i < CTrack::kDrums; ++i) rec::Put<std::uint8_t>(drums, CTrack::kDrumKeys + i, 0);
    // The snare (38) with head 5 and the hi-hat (42) with head 3, both in voice 0.
    const int keys[] = {38, 42}, positions[] = {1, 9}, heads[] = {5, 3};
    for (int i = 0; i < 2; ++i) {
        rec::Put<std::uint8_t>(drums, CTrack::kDrumKeys + i, std::uint8_t(keys[i]));
        rec::Put<std::uint8_t>(drums, CTrack::kDrumVoices + i, 0);
        rec::Put<std::int8_t>(drums, CTrack::kDrumPositions + i, std::int8_t(positions[i]));
        rec::Put<std::uint8_t>(drums, CTrack::kDrumHeads + i, std::uint8_t(heads[i]));
    }
    Play(0, 0, 470, 38);
    Play(0, 480, 470, 42);
    Play(0, 960, 470, 50);  // no drum: the plain head
    ASSERT_EQ(Transcribe(0, 0), Transcriber::kDone);
    std::map<int, int> shapeOf;
    for (CBarItem* i : Live(0, 0))
        if (i->TypeCode() == 144) shapeOf[static_cast<CRawNote*>(i)->Head(0)->Pitch()] = static_cast<CRawNote*>(i)->Head(0)->Shape();
    EXPECT_EQ(shapeOf[38], 5) << Dump(0);
    EXPECT_EQ(shapeOf[42], 3) << Dump(0);
    EXPECT_EQ(shapeOf[50], 0) << Dump(0);
}

TEST_F(TranscriberRun, TheTrackBarCountsTheVoicesItsTranscriptionUsed) {
    // Bits 0-2 of the flags byte stay.
    CTrkBar* tb = score->GetTrkBar(0, 0);
    tb->SetFlags(std::uint8_t(tb->GetFlags() | 0x03));
    const int low = tb->GetFlags() & 0x07;
    Play(0, 0, 1920, 48);
    Play(0, 0, 480, 72);
    Play(0, 480, 480, 74);
    ASSERT_EQ(Transcribe(0, 0, true), Transcriber::kDone);
    EXPECT_EQ(score->GetTrkBar(0, 0)->GetTranscribedVoices(), 2) << Dump(0);
    EXPECT_EQ(score->GetTrkBar(0, 0)->GetFlags() & 0x07, low);
    edittest::TranscribeScore one;
    one.Play(0, 0, 480, 60);
    ASSERT_EQ(one.Transcribe(0, 0), Transcriber::kDone);
    EXPECT_EQ(one.score->GetTrkBar(0, 0)->GetTranscribedVoices(), 1);
}

TEST_F(TranscriberRun, CancelInTheProgressDialogStopsBeforeTheNextBar) {
    Play(0, 0, 480, 60);
    Play(1, 0, 480, 60);
    int result = -1;
    ASSERT_TRUE(edittest::WithCancelHeld([&] { result = Transcribe(0, 1); }));
    EXPECT_EQ(result, Transcriber::kCancelled);
    // Nothing was notated: the performance notes stand as they were quantised.
    EXPECT_EQ(Dump(0), "P0:3/60");
}

TEST_F(TranscriberRun, AnAllocationFailureEndsWith100AndKeepsFinishedBars) {
    Play(0, 0, 1920, 60);
    Play(1, 0, 480, 62);
    Play(1, 480, 480, 64);
    Play(1, 960, 480, 65);
    int result = Transcriber::kDone;
    // Fail ever later allocations until the first bar is finished and the run still fails.
    for (int n = 1; n < 400; ++n) {
        fw::memtest::FailAfter(n);
        result = Transcribe(0, 1);
        fw::memtest::FailAfter(-1);
        if (result == Transcriber::kOutOfMemory && Dump(0) == "N0:1/60") break;
        if (result == Transcriber::kDone) break;
    }
    EXPECT_EQ(result, Transcriber::kOutOfMemory);
    EXPECT_EQ(Dump(0), "N0:1/60");
}

// --- invariants over random performances ---------------------------------------------------------

TEST_F(TranscriberRun, RandomPerformancesFillEveryVoiceAndTieOnlyEqualPitches) {
    std::mt19937 random(2026);
    const int meters[][2] = {{4, 4}, {3, 4}, {6, 8}, {2, 2}, {5, 8}};
    for (int round = 0; round < 10; ++round) {
        const auto& m = meters[round % 5];
        SetMeter(0, m[0], m[1]);
        const int bars = 4;
        const int barLength = m[0] * (1920 / m[1]);
        // Clear the bars.
        for (int b = 0; b < bars + 1; ++b)
            for (CBarItem* i : Live(0, b)) i->SetFlagsB(std::uint8_t(i->FlagsB() | CBarItem::kRemovedBit));
        for (int b = 0; b < bars + 1; ++b) score->GetTrkBar(0, b)->Compact();
        const bool voices = round % 2 == 1;
        for (int b = 0; b < bars; ++b) {
            int t = int(random() % 60u);
            while (t < barLength - 60) {
                const int len = 60 + int(random() % 1500u);
                Play(b, t, len, 48 + int(random() % 30u));
                if (voices && random() % 3 == 0) Play(b, t, 60 + int(random() % 900u), 48 + int(random() % 30u));
                t += voices ? 60 + int(random() % 700u) : len + int(random() % 120u);
            }
        }
        ASSERT_EQ(Transcribe(0, bars - 1, voices), Transcriber::kDone) << round;
        for (int b = 0; b < bars; ++b) {
            for (auto& [v, ticks] : VoiceTicks(b))
                EXPECT_NEAR(ticks, barLength, 1.0) << "round " << round << " bar " << b << " voice " << v << ": " << Dump(b);
            for (CBarItem* i : Live(0, b)) {
                if (i->TypeCode() != 144) continue;
                const double len = NoteDuration(*i);
                EXPECT_FALSE(len > 1920 && len != 2880) << Dump(b);
            }
            // Every tie begins on a head flagged so and an equal pitch ends it.
            for (CBarItem* i : Live(0, b)) {
                if (i->TypeCode() != 144) continue;
                auto* n = static_cast<CRawNote*>(i);
                for (int k = 0; k < n->HeadCountField(); ++k) {
                    if (!n->Head(k)->HasTieStart()) continue;
                    const int pitch = n->Head(k)->Pitch();
                    const double end = NoteEndTime(*i);
                    const int nb = end >= barLength ? b + 1 : b;
                    const double at = end >= barLength ? end - barLength : end;
                    bool found = false;
                    for (CBarItem* j : Live(0, nb)) {
                        if ((j->TypeCode() != 144 && j->TypeCode() != 112) || j->VoiceField() != i->VoiceField()) continue;
                        if (j->TimeField() != int(at)) continue;
                        auto* m2 = static_cast<CRawNote*>(j);
                        for (int q = 0; q < m2->HeadCountField(); ++q) found = found || m2->Head(q)->Pitch() == pitch;
                    }
                    EXPECT_TRUE(found) << "round " << round << " bar " << b << ": " << Dump(b) << " | " << Dump(nb);
                }
            }
        }
    }
}

}  // namespace
