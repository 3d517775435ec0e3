// The note commands over the selection, run through the document's command handler as the Note
// menu and the palettes send them: Add Interval, marks per head, new pitches from the keyboard,
// showing notes on another staff and the drum pitch. Each is undone to the bytes it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "edit/IntervalTasks.h"
#include "edit/MarkTasks.h"
#include "edit/NoteChangeTasks.h"
#include "edit/Transcriber.h"
#include "edit/WholeRunPass.h"
#include "framework/Input.h"
#include "model/Clef.h"
#include "model/KeySig.h"
#include "model/EditTask.h"
#include "model/HeldWholePage.h"
#include "model/ItemFactory.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/System.h"
#include "model/Preferences.h"
#include "model/SystemStaff.h"
#include "edit/EditFixture.h"
#include "model/TaskMakers.h"
#include "model/TieType.h"
#include "model/TrkBarEntryFields.h"
#include "notation/Beam.h"
#include "notation/NotationGlobals.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "platform/Theory.h"

using edittest::EditScore;
using edittest::PagesListedWhole;

namespace {

std::vector<int> Pitches(const CBarItem* item) {
    const auto* note = static_cast<const CRawNote*>(item);
    std::vector<int> out;
    for (int i = 0; i < note->HeadCountField(); ++i) out.push_back(note->Head(i)->Pitch());
    return out;
}

// The first live note of track t's bar b.
CRawNote* FirstNote(EditScore& s, int t, int b) {
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNote()) return static_cast<CRawNote*>(item);
    return nullptr;
}

}  // namespace

// Every interval command: up from the highest head, down from the lowest, by its semitones,
// each new head standing where its pitch is written in the key; undo gives the bar back.
TEST(AddInterval, EachOfTheSixteenCommandsAddsItsIntervalSpelledForTheKey) {
    struct Case {
        int id, semitones;
    };
    const Case cases[] = {{35010, 14},  {35011, 12},  {35012, 11},  {35013, 9},  {35014, 7},  {35015, 5},
                          {35016, 4},   {35017, 2},   {35018, -2},  {35019, -4}, {35020, -5}, {35021, -7},
                          {35022, -9},  {35023, -11}, {35024, -12}, {35025, -14}};
    EditScore s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int bar = c.id - 35010;
        s.AddNote(0, bar, 0, 3, {64, 67}, 0, true);
        s.SelectExtent(0, 0, bar, bar);
        const auto before = s.Run(0, bar);
        s.doc->OnCommandRange(c.id);
        CRawNote* note = FirstNote(s, 0, bar);
        ASSERT_NE(note, nullptr);
        const std::vector<int> pitches = Pitches(note);
        ASSERT_EQ(pitches.size(), 3u);
        const int from = c.semitones > 0 ? 67 : 64;
        EXPECT_NE(std::find(pitches.begin(), pitches.end(), from + c.semitones), pitches.end());
        int clef = 0, key = 0;
        s.score->GetTrkBar(0, bar)->GetClefAndKeyAt(0, &clef, &key);
        for (int i = 0; i < note->HeadCountField(); ++i)
            if (note->Head(i)->Pitch() == from + c.semitones) {
                EXPECT_EQ(note->Head(i)->Position(), g_theory.PitchToStaffPos(from + c.semitones, clef, key));
            }
        s.doc->Undo();
        note = FirstNote(s, 0, bar);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(Pitches(note), (std::vector<int>{64, 67}));
    }
}

// The bar's recalculation still takes the beamed mark off a note no beam covers: track 0's bar 2
// holds C (60) alone, marked beamed with no beam in the bar; a major third up (35016) gives the
// chord C and E (60, 64) without the mark.
TEST(AddInterval, ANoteMarkedBeamedWhereNoBeamCoversItLosesTheMark) {
    EditScore s;
    CRawNote* note = s.AddNote(0, 2, 0, 3, {60}, 0, true);
    note->SetFlagBit(CRawHead::kBeamedBit, true);
    s.SelectExtent(0, 0, 2, 2);
    s.doc->OnCommandRange(35016);
    note = FirstNote(s, 0, 2);
    ASSERT_NE(note, nullptr);
    std::vector<int> pitches = Pitches(note);
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int>{60, 64}));
    EXPECT_FALSE(note->IsBeamed());
}

// A pitch that would leave the MIDI range adds no head; neither does a note that holds the 255
// heads its one-byte count allows.
TEST(AddInterval, APitchOutsideTheMidiRangeOrAFullNoteGetsNoHead) {
    EditScore s;
    s.AddNote(0, 0, 0, 3, {120}, 0, true);
    s.SelectExtent(0, 0, 0, 0);
    s.doc->OnCommandRange(35010);  // up a ninth: 134
    EXPECT_EQ(Pitches(FirstNote(s, 0, 0)), (std::vector<int>{120}));
    s.AddNote(0, 1, 0, 3, {5}, 0, true);
    s.SelectExtent(0, 0, 1, 1);
    s.doc->OnCommandRange(35025);  // down a ninth: -9
    EXPECT_EQ(Pitches(FirstNote(s, 0, 1)), (std::vector<int>{5}));
    std::vector<int> many(255, 60);
    s.AddNote(0, 2, 0, 3, many, 0, true);
    s.SelectExtent(0, 0, 2, 2);
    s.doc->OnCommandRange(35016);
    EXPECT_EQ(FirstNote(s, 0, 2)->HeadCountField(), 255);
}

// A third added over two bars of a system: each new head is spelled for the key in force at
// its note's place. E4 up a major third is pitch 68: G#4 in C major before a signature of three
// flats in the middle of the first bar, Ab4 past it and on into the next bar.
TEST(AddInterval, EachNewHeadIsSpelledForTheKeyInForceAtItsNotesPlace) {
    EditScore s;
    ASSERT_EQ(s.score->GetTrkBar(0, 0)->GetLine(), s.score->GetTrkBar(0, 1)->GetLine()) << "one system";
    CTrkBar* first = s.score->GetTrkBar(0, 0);
    first->SetCurrent();
    CBarItem* flats = first->NewItem(CKeySig::kTypeCode, 960);
    ASSERT_NE(flats, nullptr);
    flats->SetPositionField(558);
    static_cast<CKeySig*>(flats)->SetKey(3);
    const struct {
        int bar, time, x, key;
    } notes[] = {{0, 0, 0, 0}, {0, 1440, 837, 3}, {1, 0, 0, 3}};
    for (const auto& n : notes) s.AddNote(0, n.bar, n.time, 3, {64}, 0, true)->SetPositionField(std::int16_t(n.x));
    ASSERT_NE(g_theory.PitchToStaffPos(68, 0, 0), g_theory.PitchToStaffPos(68, 0, 3)) << "G# and Ab on two steps";
    s.SelectExtent(0, 0, 0, 1);
    s.doc->OnCommandRange(35016);
    for (const auto& n : notes) {
        SCOPED_TRACE(testing::Message() << "bar " << n.bar << " at " << n.time);
        CRawNote* note = nullptr;
        for (CBarItem* item : s.Live(0, n.bar))
            if (item->IsNote() && item->TimeField() == n.time) note = static_cast<CRawNote*>(item);
        ASSERT_NE(note, nullptr);
        const std::vector<int> pitches = Pitches(note);
        ASSERT_EQ(pitches.size(), 2u);
        const auto added = std::find(pitches.begin(), pitches.end(), 68);
        ASSERT_NE(added, pitches.end());
        EXPECT_EQ(note->Head(int(added - pitches.begin()))->Position(), g_theory.PitchToStaffPos(68, 0, n.key));
    }
}

// The chord a new head makes comes out laid out for the stem it ends with, in treble clef and C
// major (staff position 0 the middle line B4, one step a position: E4 -4, F#4 -3, A4 -1, B4 0,
// C5 1, C#5 1, D5 2). A stem up sorts the heads from the bottom up and puts the upper head of a
// second right of the stem; a stem down sorts them from the top down and puts the lower head of
// a second left of it; a one-voice chord's stem goes up when its bottom head lies further from
// the middle line than its top one (a lone head: below the middle line).
//   E4 (up) + a major second = E4 F#4: -4 lies further out than -3, the stem stays up; F#4 goes
//     right of the stem, and the dot of E4, on a line, moves down out of F#4's way.
//   A4 (up) + a major third = A4 C#5: -1 and 1 lie as far out, the stem turns down.
//   A4 (up) + a fourth = A4 D5: 1 lies nearer than 2, the stem turns down (no accidental, so
//     that nothing but the stem's turn lays the chord out again).
//   B4 (down) + a major second down = A4 B4: -1 lies further out than 0, the stem turns up; B4
//     goes right of the stem (no accidental either).
//   D5 (down) + a major second down = C5 D5: 1 lies nearer than 2, the stem stays down; C5 goes
//     left of the stem.
//   D5 (down) + a major second = D5 E5 (E5 3): the new head comes last in the record but a stem
//     down puts it first; read in that order 2 lies nearer than 3 and the stem stays down (read
//     in the record's order it would turn up); D5 goes left of the stem.
TEST(AddInterval, EachChordIsLaidOutForTheStemItEndsWith) {
    struct Case {
        int id, pitch, position;
        bool upBefore, upAfter;
        std::vector<int> pitches, columns;
        bool rightOfStem;
    };
    const Case cases[] = {
        {35017, 64, -4, true, true, {64, 66}, {0, 1}, true},
        {35016, 69, -1, true, false, {73, 69}, {0, 0}, false},
        {35015, 69, -1, true, false, {74, 69}, {0, 0}, false},
        {35018, 71, 0, false, true, {69, 71}, {0, 1}, true},
        {35018, 74, 2, false, false, {74, 72}, {0, -1}, false},
        {35017, 74, 2, false, false, {76, 74}, {0, -1}, false},
    };
    EditScore s;
    ASSERT_TRUE(s.score->GetTrack(0)->IsVoiceStemAuto(0));
    int clef = -1, key = -1;
    s.score->GetTrkBar(0, 0)->GetClefAndKeyAt(0, &clef, &key);
    ASSERT_EQ(clef, 0) << "treble";
    ASSERT_EQ(key, 0) << "C major";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int bar = int(i);
        SCOPED_TRACE(c.id);
        CRawNote* placed = s.AddNote(0, bar, 0, 3, {c.pitch}, 0, true);
        placed->Head(0)->SetPosition(c.position);
        placed->SetStemUpBit(c.upBefore);
        placed->LayoutChord();
        s.SelectExtent(0, 0, bar, bar);
        s.doc->OnCommandRange(c.id);
        CRawNote* note = FirstNote(s, 0, bar);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->IsStemUp(), c.upAfter);
        EXPECT_EQ(Pitches(note), c.pitches);
        std::vector<int> columns;
        for (int k = 0; k < note->HeadCountField(); ++k) columns.push_back(note->Head(k)->Column());
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(note->HasHeadRightOfStem(), c.rightOfStem);
        if (i == 0) {
            EXPECT_EQ(note->Head(0)->DotOffset(), -1) << "E4's dot below its line";
            EXPECT_EQ(note->Head(1)->DotOffset(), 0) << "F#4 in a space";
        }
        // Laying the chord out once more changes none of the bar's bytes.
        const auto run = s.Run(0, bar);
        note->LayoutChord();
        EXPECT_EQ(s.Run(0, bar), run);
    }
}

// A major third added to every note of two bars of one system, in treble clef and C major (B4
// the middle line at 0, one step a position: D4 -5, F4 and F#4 -3, A4 -1, C#5 1); the first bar's
// lone G4 is walked first, the second bar's four chords after it. Which heads show an accidental
// follows from the key and the bar's earlier heads (an accidental holds on its step to the
// bar's end):
//   D4 -> D4 F#4: F# is not in the key, its sharp shows.
//   A4 -> A4 C#5: C# neither, its sharp shows.
//   D4 -> D4 F#4: the sharp on F's step holds from the first chord, F#4 shows none.
//   F4 -> F4 A4: F4 stands on the step the sharp took earlier in the bar: it shows a natural.
// No head in the key shows one: G4, B4 (G4's third), D4, A4.
TEST(AddInterval, TheNewHeadsAndTheBarsEarlierOnesDecideWhichAccidentalsShow) {
    EditScore s;
    ASSERT_EQ(s.score->GetTrkBar(0, 0)->GetLine(), s.score->GetTrkBar(0, 1)->GetLine()) << "one system";
    s.AddNote(0, 0, 0, 3, {67}, 0, true)->Head(0)->SetPosition(-2);
    const struct {
        int pitch, position;
    } placed[] = {{62, -5}, {69, -1}, {62, -5}, {65, -3}};
    for (int k = 0; k < 4; ++k) s.AddNote(0, 1, 480 * k, 3, {placed[k].pitch}, 0, true)->Head(0)->SetPosition(placed[k].position);
    s.SelectExtent(0, 0, 0, 1);
    s.doc->OnCommandRange(35016);
    // Each chord's heads by pitch: {pitch, accidental (1 sharp, 3 natural), shown}.
    struct Shown {
        int pitch, accidental;
        bool shown;
        bool operator==(const Shown&) const = default;
    };
    const auto shownOf = [](CBarItem* item) {
        auto* note = static_cast<CRawNote*>(item);
        std::vector<Shown> out;
        for (int k = 0; k < note->HeadCountField(); ++k)
            out.push_back({note->Head(k)->Pitch(), note->Head(k)->Accidental(), note->Head(k)->IsAccidentalShown()});
        std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.pitch < b.pitch; });
        return out;
    };
    const std::vector<std::vector<Shown>> wanted = {
        {{62, 0, false}, {66, 1, true}},
        {{69, 0, false}, {73, 1, true}},
        {{62, 0, false}, {66, 1, false}},
        {{65, 3, true}, {69, 0, false}},
    };
    std::vector<std::vector<Shown>> got;
    for (CBarItem* item : s.Live(0, 1))
        if (item->IsNote()) got.push_back(shownOf(item));
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(got[k] == wanted[k]);
    }
    const std::vector<Shown> first = shownOf(FirstNote(s, 0, 0));
    EXPECT_TRUE(first == (std::vector<Shown>{{67, 0, false}, {71, 0, false}}));
}

// The bar's end still lays out a note that asks for it and that the walk did not lay out: with
// every voice edited, the five selected notes of voice 1 grow (a head each, 16 bytes) after the
// selected note of voice 0 standing past them, so that the place that note had before lies five
// growths, 80 bytes, back: at the first of two one-head notes (24 + 16 bytes each) before it.
// That first one, unselected, asks to be laid out with its head moved right of the stem and its
// dot off its line: laid out, its head stands on the stem's normal side (column 0) and the dot
// of E4, on the bottom line, goes up into the space (1).
TEST(AddInterval, AnUnselectedNoteThatAsksIsLaidOutAtTheBarsEnd) {
    EditScore s;
    constexpr int kBar = 3;
    ASSERT_EQ(s.doc->location.voice & 7, 0) << "voice 0 is walked first";
    for (int k = 0; k < 5; ++k) s.AddNote(0, kBar, 100 * k, 3, {72}, 1, true)->Head(0)->SetPosition(1);
    CRawNote* asks = s.AddNote(0, kBar, 500, 3, {64}, 0, false);
    asks->Head(0)->SetPosition(-4);
    asks->SetStemUpBit(true);
    asks->Head(0)->SetColumn(1);
    asks->Head(0)->SetDotOffset(0);
    asks->SetFlagsA(std::uint8_t(asks->FlagsA() | CBarItem::kRelayoutBit));
    s.AddNote(0, kBar, 600, 3, {67}, 0, false)->Head(0)->SetPosition(-2);
    s.AddNote(0, kBar, 700, 3, {69}, 0, true)->Head(0)->SetPosition(-1);
    std::vector<std::pair<int, int>> order;
    for (CBarItem* item : s.Live(0, kBar))
        if (item->IsNote()) order.push_back({item->VoiceField(), item->TimeField()});
    ASSERT_EQ(order, (std::vector<std::pair<int, int>>{{1, 0}, {1, 100}, {1, 200}, {1, 300}, {1, 400}, {0, 500}, {0, 600}, {0, 700}}));
    s.doc->location.allVoices = 1;
    s.SelectExtent(0, 0, kBar, kBar);
    s.doc->OnCommandRange(35017);
    int heads = 0;
    CRawNote* laid = nullptr;
    for (CBarItem* item : s.Live(0, kBar)) {
        if (!item->IsNote()) continue;
        heads += static_cast<CRawNote*>(item)->HeadCountField();
        if (item->TimeField() == 500) laid = static_cast<CRawNote*>(item);
    }
    EXPECT_EQ(heads, 2 * 6 + 2) << "the six selected notes grew, the two others did not";
    ASSERT_NE(laid, nullptr);
    EXPECT_EQ(laid->Head(0)->Column(), 0);
    EXPECT_EQ(laid->Head(0)->DotOffset(), 1);
}

// A note's collection of attached items finds nothing exactly where the note says so before it
// is asked (Add Interval and Notes to Raw Notes then do not collect): G4 quarters of voice 0 at
// 0 and 480 in bars 20-23 of track 0 (treble clef: G4 at -2), the first one asked, its bar held by a holder of its run's
// kinds but where said.
//   bar 20: nothing links the note, the run holds no lyric or dynamic: it says nothing, and the
//     collection finds nothing.
//   bar 20 with no holder of the bar: what the run holds is not known; it does not say so.
//   bar 21: the two notes tied (Tie, 35300): the tie from the first is found.
//   bar 22: a syllable of verse 0 under the first note: the lyric is found.
//   bar 23: the two notes eighths beamed by hand (35201): the beam is found.
TEST(AddInterval, ANoteSaysItsCollectionFindsNothingOnlyWhereItFindsNothing) {
    EditScore s;
    for (int b = 20; b <= 23; ++b)
        for (int time : {0, 480}) s.AddNote(0, b, time, b == 23 ? 4 : 3, {67}, 0, true)->Head(0)->SetPosition(-2);
    for (int b = 20; b <= 23; ++b) s.score->GetTrkBar(0, b)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 21, 21);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(35300);
    s.SelectExtent(0, 0, 23, 23);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(35201);
    constexpr int kLyricType = 24;
    {
        constexpr int kLyricFlags = 16, kLyricText = 36, kSize = 40;
        std::uint8_t r[kSize] = {};
        rec::Put<std::int16_t>(r, rec::kSize, std::int16_t(kSize));
        ConstructItem(kLyricType, r);
        rec::Put<std::int16_t>(r, rec::kSize, std::int16_t(kSize));
        auto* lyric = reinterpret_cast<CBarItem*>(r);
        lyric->SetTimeField(0);
        lyric->SetPositionField(FirstNote(s, 0, 22)->PositionField());
        rec::Put<std::uint8_t>(r, kLyricFlags, 0x08);
        std::memcpy(r + kLyricText, "la", 2);
        ASSERT_NE(s.score->GetTrkBar(0, 22)->InsertCopy(lyric), nullptr);
    }
    struct Case {
        int bar;
        bool held, saysNothing;
        int found;
        bool (CScoreItem::*kind)() const;  // the kind found (null: a lyric)
    };
    const Case cases[] = {
        {20, true, true, 0, nullptr},
        {20, false, false, 0, nullptr},
        {21, true, false, 1, &CScoreItem::IsTie},
        {22, true, false, 1, nullptr},
        {23, true, false, 1, &CScoreItem::IsBeam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bar " << c.bar << (c.held ? " held" : ""));
        CTrkBar* tb = s.score->GetTrkBar(0, c.bar);
        tb->SetCurrent();
        auto* note = static_cast<CNote*>(FirstNote(s, 0, c.bar));
        ASSERT_NE(note, nullptr);
        std::optional<HeldRunKinds> holder;
        if (c.held) holder.emplace(tb);
        EXPECT_EQ(note->CollectsNothingIn(tb), c.saysNothing);
        LentAttachedList lent;
        AttachedItemList& list = *lent;
        note->CollectAttached(tb, &list, CRawNote::kAllHeads);
        ASSERT_EQ(list.count, c.found);
        if (c.found == 1) {
            EXPECT_TRUE(c.kind ? (list.items[0]->*c.kind)() : list.items[0]->TypeCode() == kLyricType);
        }
    }
}

namespace {

// The second system's staves set to clef 2 on track 0 and clef 0 on track 1, no key on either.
void SetSecondSystemsStaves(CLine* second) {
    for (int t : {0, 1}) {
        CStaff* staff = second->GetStaff(t);
        ASSERT_NE(staff, nullptr);
        staff->SetClef(std::uint8_t(t == 0 ? 2 : 0));
        staff->SetKey(0);
    }
}

// The clef and key track t's bar b starts with, where bar 1 of track 0 takes clef 1 in its middle
// and bar 2 three flats, and the second system (from bar secondFirst) starts with the staves
// SetSecondSystemsStaves sets: track 1 keeps clef 0 and no key throughout.
std::pair<int, int> StartAfterClefOneAndThreeFlats(int t, int b, int secondFirst) {
    if (t == 1 || b <= 1) return {0, 0};
    if (b >= secondFirst) return {2, 0};
    return {1, b == 2 ? 0 : 3};
}

}  // namespace

// While a walk keeps the clef and key at each bar's start, every bar asked (in order, again,
// out of order, the tracks in turn) starts with the system staff's clef and key and every clef
// and counting key signature of the system's earlier bars: a clef 1 in the middle of bar 1 and
// three flats at the start of bar 2 of the voice's staff hold from bar 2 and bar 3 on to the
// system's end; the second system's staff is set to clef 2 and no key, which its bars start
// with; the piano's treble staff keeps clef 0 and no key throughout.
TEST(ClefKeyStarts, EachBarStartsWithItsSystemStaffAndTheSystemsEarlierClefsAndKeys) {
    EditScore s;
    CScore* score = s.score;
    ASSERT_GE(score->GetLineCount(), 2);
    CLine* second = score->GetLine(1);
    const int secondFirst = second->GetFirstBarIndex(), secondLast = second->GetLastBar();
    ASSERT_GE(secondFirst, 4) << "bars 0 to 3 in the first system";
    ASSERT_GT(secondLast, secondFirst) << "two bars at least in the second";
    ASSERT_NO_FATAL_FAILURE(s.PutClefOneInBarOneAndThreeFlatsInBarTwo());
    ASSERT_NO_FATAL_FAILURE(SetSecondSystemsStaves(second));
    ASSERT_EQ(score->GetLine(0)->GetStaff(0)->GetClef(), 0);
    ASSERT_EQ(score->GetLine(0)->GetStaff(0)->GetKey(), 0);
    const auto expected = [&](int t, int b) { return StartAfterClefOneAndThreeFlats(t, b, secondFirst); };
    std::vector<std::pair<int, int>> asks;  // track, bar
    for (int b = 0; b <= secondLast; ++b)
        for (int t : {0, 1}) asks.push_back({t, b});
    for (int b : {3, 3, 2, secondFirst + 1, secondFirst, secondFirst - 1, secondFirst, 0, 5})
        asks.push_back({0, b});
    CTrkBar::ClefKeyStarts kept;
    for (const auto& [t, b] : asks) {
        SCOPED_TRACE(testing::Message() << "track " << t << " bar " << b);
        CTrkBar* tb = score->GetTrkBar(t, b);
        tb->SetCurrent();
        int clefCode = -1, key = -1;
        tb->GetClefAndKeyAtStart(&clefCode, &key);
        EXPECT_EQ(clefCode, expected(t, b).first);
        EXPECT_EQ(key, expected(t, b).second);
    }
}

// A walk that keeps the bars' starts and works each bar's accidentals out in turn goes on from the
// bar before's end: bar 1's clef 1 (in its middle) holds from bar 2 on, bar 2's three flats from
// bar 3 on, to the first system's end; the second system's staff is set to clef 2 and no key,
// which its bars start with; the piano's treble staff keeps clef 0 and no key throughout (a bar
// noted as holding no clef or key is not read again for the next bar's start, one that holds
// one is).
TEST(ClefKeyStarts, TheAccidentalsOfEachBarInTurnStartFromTheBarBeforesEnd) {
    EditScore s;
    CScore* score = s.score;
    ASSERT_GE(score->GetLineCount(), 2);
    CLine* second = score->GetLine(1);
    const int secondFirst = second->GetFirstBarIndex(), secondLast = second->GetLastBar();
    ASSERT_GE(secondFirst, 4) << "bars 0 to 3 in the first system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefOneInBarOneAndThreeFlatsInBarTwo());
    ASSERT_NO_FATAL_FAILURE(SetSecondSystemsStaves(second));
    const auto expected = [&](int t, int b) { return StartAfterClefOneAndThreeFlats(t, b, secondFirst); };
    for (int t : {0, 1}) {
        CTrkBar::ClefKeyStarts kept;
        for (int b = 0; b <= secondLast; ++b) {
            SCOPED_TRACE(testing::Message() << "track " << t << " bar " << b);
            CTrkBar* tb = score->GetTrkBar(t, b);
            tb->RecalcAccidentals();
            int clefCode = -1, key = -1;
            tb->GetClefAndKeyAtStart(&clefCode, &key);
            EXPECT_EQ(clefCode, expected(t, b).first);
            EXPECT_EQ(key, expected(t, b).second);
        }
    }
}

// A bar asked after an earlier bar of its system, with bars between, goes on from that bar's kept
// start through the clefs and key signatures of the bars from it: bar 1's clef 1 (in its middle)
// and bar 2's three flats give bar 3 clef 1 and three flats, whether bar 1 was asked (its own clef
// read again) or bar 0, whose accidentals noted it as holding no clef or key (bars 1 and 2 read
// all the same); bar 2 asked after bar 0 has clef 1 and no key yet.
TEST(ClefKeyStarts, ALaterBarOfTheSystemGoesOnFromTheKeptBarThroughTheBarsBetween) {
    EditScore s;
    CScore* score = s.score;
    ASSERT_GE(score->GetLineCount(), 2);
    ASSERT_GE(score->GetLine(1)->GetFirstBarIndex(), 4) << "bars 0 to 3 in the first system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefOneInBarOneAndThreeFlatsInBarTwo());
    struct Case {
        int asked;               // the bar asked first
        bool throughAccidentals; // asked by its accidentals' walk, which notes what it holds
        int later, clef, key;
    };
    const Case cases[] = {
        {1, false, 3, 1, 3},
        {0, true, 3, 1, 3},
        {0, false, 2, 1, 0},
        {0, true, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bar " << c.asked << (c.throughAccidentals ? " by its accidentals" : "")
                                        << ", then bar " << c.later);
        CTrkBar::ClefKeyStarts kept;
        CTrkBar* first = score->GetTrkBar(0, c.asked);
        first->SetCurrent();
        int clefCode = -1, key = -1;
        if (c.throughAccidentals) first->RecalcAccidentals();
        else first->GetClefAndKeyAtStart(&clefCode, &key);
        CTrkBar* later = score->GetTrkBar(0, c.later);
        later->SetCurrent();
        later->GetClefAndKeyAtStart(&clefCode, &key);
        EXPECT_EQ(clefCode, c.clef);
        EXPECT_EQ(key, c.key);
    }
}

// Three pitches played while a one-head note is selected make it a chord of those pitches,
// spelled for the key in force.
TEST(NewPitch, AChordPlayedOnAOneHeadNoteGivesThreeHeadsSpelledForTheKey) {
    EditScore s;
    s.AddNote(0, 3, 0, 3, {60}, 0, true);
    s.SelectExtent(0, 0, 3, 3);
    const std::uint8_t entries[12] = {0x90, 61, 100, 0, 0x90, 65, 100, 0, 0x90, 68, 100, 0};
    auto* task = new CNewPitchTask;
    task->Attach(s.doc.get(), 0, 3);
    task->SetPitches(entries, 3);
    s.doc->DoTask(task);
    CRawNote* note = FirstNote(s, 0, 3);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Pitches(note), (std::vector<int>{61, 65, 68}));
    int clef = 0, key = 0;
    s.score->GetTrkBar(0, 3)->GetClefAndKeyAt(0, &clef, &key);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(note->Head(i)->Position(), g_theory.PitchToStaffPos(note->Head(i)->Pitch(), clef, key));
}

// Show on the staff below moves the selected heads one staff down; on the last track showing
// them below, and on the first showing them above, moves nothing.
TEST(NewStaff, HeadsMoveOneStaffWithinTheTracksAndTheOffsetLimit) {
    EditScore s;
    const int last = s.score->GetTrackCount() - 1;
    s.AddNote(0, 4, 0, 3, {72}, 0, true);
    s.SelectExtent(0, 0, 4, 4);
    s.doc->OnCommandRange(35601);
    EXPECT_EQ(FirstNote(s, 0, 4)->Head(0)->CrossStaffOffset(), 1);
    s.AddNote(last, 5, 0, 3, {48}, 0, true);
    s.SelectExtent(last, last, 5, 5);
    s.doc->OnCommandRange(35601);
    EXPECT_EQ(FirstNote(s, last, 5)->Head(0)->CrossStaffOffset(), 0);
    s.AddNote(0, 6, 0, 3, {60}, 0, true);
    s.SelectExtent(0, 0, 6, 6);
    s.doc->OnCommandRange(35600);
    EXPECT_EQ(FirstNote(s, 0, 6)->Head(0)->CrossStaffOffset(), 0) << "the first track has no staff above";
}

// A per-head mark (70-75) goes on each selected head of a chord, 60 units further per staff step
// between the heads; another mark goes on once.
TEST(AddMark, APerHeadMarkGoesOnEverySelectedHeadAnyOtherOnce) {
    EditScore s;
    int code = 70;
    ChosenPaletteButton() = [&code] { return code; };
    s.AddNote(0, 7, 0, 3, {60, 64, 67}, 0, true);
    s.SelectExtent(0, 0, 7, 7);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(4007);
    CRawNote* note = FirstNote(s, 0, 7);
    ASSERT_EQ(note->MarkCount(), 3);
    const int step1 = note->Head(0)->Position() - note->Head(1)->Position();
    const int sign = note->IsStemUp() ? -1 : 1;
    EXPECT_EQ(note->GetMark(1)->YOffset() - note->GetMark(0)->YOffset(), -60 * step1 * sign);
    s.doc->Undo();
    code = 2;
    note = FirstNote(s, 0, 7);
    note->Select();
    note->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 7, 7);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(4007);
    EXPECT_EQ(FirstNote(s, 0, 7)->MarkCount(), 1);
    ChosenPaletteButton() = nullptr;
}

// A mark from the palette on a selection of notes takes its side from the keys held as the
// command began, on every note: a staccato goes opposite the stem by itself (no flag), Alt puts
// it above (the flag on a stem-up note), Ctrl below (the flag on a stem-down note).
TEST(AddMark, EveryNoteOfTheSelectionFollowsTheKeysHeldAsTheCommandBegan) {
    struct Case {
        const char* keys;
        bool alt, ctrl;
        bool flaggedUp, flaggedDown;  // the mark's other-side flag on the stem-up and stem-down notes
    };
    const Case cases[] = {{"none", false, false, false, false}, {"Alt", true, false, true, false},
                          {"Ctrl", false, true, false, true}};
    constexpr int kStaccato = 24;
    ChosenPaletteButton() = [] { return kStaccato; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditScore s;
        // Three bars, each with a stem-up and a stem-down note.
        for (int b = 10; b <= 12; ++b) {
            static_cast<CNote*>(s.AddNote(0, b, 0, 3, {60}, 0, true))->SetStemUp(true);
            static_cast<CNote*>(s.AddNote(0, b, 960, 3, {79}, 0, true))->SetStemUp(false);
        }
        s.SelectExtent(0, 0, 10, 12);
        s.doc->GetSelection()->Recount();
        {
            fw::inputtest::Script keys;
            keys.SetDown(VK_MENU, c.alt);
            keys.SetDown(VK_CONTROL, c.ctrl);
            s.doc->OnCommandRange(4007);
        }
        for (int b = 10; b <= 12; ++b) {
            int seen = 0;
            for (CBarItem* item : s.Live(0, b)) {
                if (!item->IsNote()) continue;
                auto* note = static_cast<CRawNote*>(item);
                ASSERT_EQ(note->MarkCount(), 1) << "bar " << b;
                const bool flagged = (note->GetMark(0)->Flags() & 0x04) != 0;
                EXPECT_EQ(flagged, note->IsStemUp() ? c.flaggedUp : c.flaggedDown) << "bar " << b << " time " << note->TimeField();
                ++seen;
            }
            EXPECT_EQ(seen, 2);
        }
    }
    ChosenPaletteButton() = nullptr;
}

// A holder of the mark keys answers the keys as they were when it was made, and the keys as they
// are once it is gone.
TEST(AddMark, HeldMarkKeysAnswerTheKeysReadWhenMade) {
    fw::inputtest::Script keys;
    keys.SetDown(VK_MENU, true);
    bool alt = false, ctrl = true;
    {
        HeldMarkKeys held;
        keys.SetDown(VK_MENU, false);
        keys.SetDown(VK_CONTROL, true);
        HeldMarkKeys::Read(&alt, &ctrl);
        EXPECT_TRUE(alt);
        EXPECT_FALSE(ctrl);
    }
    HeldMarkKeys::Read(&alt, &ctrl);
    EXPECT_FALSE(alt);
    EXPECT_TRUE(ctrl);
}

// The drum pitch (51002) goes to the selected heads only.
TEST(DrumPitch, TheChosenPitchGoesToTheSelectedHeads) {
    EditScore s;
    CRawNote* note = s.AddNote(0, 8, 0, 3, {60, 64}, 0, false);
    note->Select();
    note->Head(1)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
    s.SelectExtent(0, 0, 8, 8);
    s.doc->location.drumEntry = 38;
    s.doc->OnCommandRange(51002);
    EXPECT_EQ(Pitches(FirstNote(s, 0, 8)), (std::vector<int>{60, 38}));
}

// Fill with Rests fills the gaps of the insertion point's bar in every shown voice that holds a
// note, and leaves a voice without notes alone; undo gives the bar back.
TEST(FillRests, TheInsertionBarsVoicesWithNotesGetRestsInTheirGaps) {
    EditScore s;
    s.AddNote(0, 9, 480, 3, {67}, 0, false);
    s.AddNote(0, 9, 960, 3, {60}, 1, false);
    const auto before = s.Run(0, 9);
    s.doc->location.trackIndex = 0;
    s.doc->location.barIndex = 9;
    s.doc->location.insertionPlaced = true;
    s.doc->OnCommandRange(34012);
    int restsInVoice0 = 0, restsInVoice1 = 0, restsElsewhere = 0;
    for (CBarItem* item : s.Live(0, 9)) {
        if (!item->IsRest()) continue;
        if (item->VoiceField() == 0) ++restsInVoice0;
        else if (item->VoiceField() == 1) ++restsInVoice1;
        else ++restsElsewhere;
    }
    EXPECT_GT(restsInVoice0, 0);
    EXPECT_EQ(restsElsewhere, 0);
    if (s.score->IsVoiceShown(1)) { EXPECT_GT(restsInVoice1, 0); }
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 9), before);
}

// A beam-group palette button (4122: groups of 3) sets the selected beam's group count and lays
// it out again; undo gives the bar back.
TEST(GroupBeam, TheSelectedBeamTakesTheGroupCount) {
    EditScore s;
    for (int k = 0; k < 4; ++k) s.AddNote(0, 10, 240 * k, 4, {60 + 2 * k}, 0, true);
    s.score->GetTrkBar(0, 10)->RecalcPositions(-1);
    s.SelectExtent(0, 0, 10, 10);
    s.doc->OnCommandRange(35201);
    CBarItem* beam = nullptr;
    for (CBarItem* item : s.Live(0, 10))
        if (item->IsBeam()) beam = item;
    ASSERT_NE(beam, nullptr) << "beamed by hand";
    beam->Select();
    s.SelectExtent(0, 0, 10, 10);
    s.doc->OnCommandRange(4122);
    beam = nullptr;
    for (CBarItem* item : s.Live(0, 10))
        if (item->IsBeam()) beam = item;
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(rec::Get<std::uint8_t>(beam, 19), 3);
    s.doc->Undo();
    beam = nullptr;
    for (CBarItem* item : s.Live(0, 10))
        if (item->IsBeam()) beam = item;
    ASSERT_NE(beam, nullptr);
    EXPECT_NE(rec::Get<std::uint8_t>(beam, 19), 3);
}

// The dotted tie (4006) ties two notes of one pitch with a dotted tie, Tie (35300) with a solid
// one; notes of another voice or pitch are never paired.
TEST(AddTie, DottedFromThePaletteSolidFromTheMenuAndOnlyLikeHeadsPair) {
    struct Case {
        int id;
        bool dotted;
    };
    for (const Case c : {Case{4006, true}, Case{35300, false}}) {
        SCOPED_TRACE(c.id);
        EditScore s;
        s.AddNote(0, 11, 0, 3, {67}, 0, true);
        s.AddNote(0, 11, 480, 3, {67}, 1, true);   // another voice
        s.AddNote(0, 11, 960, 3, {69}, 0, true);   // another pitch
        s.AddNote(0, 11, 1440, 3, {67}, 0, true);
        s.score->GetTrkBar(0, 11)->RecalcPositions(-1);
        s.doc->location.allVoices = true;
        s.SelectExtent(0, 0, 11, 11);
        s.doc->GetSelection()->Recount();
        s.doc->OnCommandRange(c.id);
        std::vector<CBarItem*> ties;
        for (CBarItem* item : s.Live(0, 11))
            if (item->IsTie()) ties.push_back(item);
        ASSERT_EQ(ties.size(), 1u) << "only the two voice-0 notes of pitch 67 pair";
        EXPECT_EQ(CTieType::Of(ties[0])->IsDotted(), c.dotted);
        EXPECT_EQ(ties[0]->TimeField(), 0);
        EXPECT_EQ(CTieType::Of(ties[0])->Pitch(), 67);
    }
}

// Respelling leaves a note with tablature heads alone.
TEST(Enharmonic, TablatureHeadsAreLeftAlone) {
    EditScore s;
    CRawNote* note = s.AddNote(0, 12, 0, 3, {61}, 0, true);
    note->Head(0)->SetAccidental(1);
    note->SetNoteFlags(std::uint8_t(note->NoteFlags() | CRawNote::kFretNumbers));
    s.SelectExtent(0, 0, 12, 12);
    const auto before = FirstNote(s, 0, 12)->Head(0)->Position();
    s.doc->OnCommandRange(35402);
    EXPECT_EQ(FirstNote(s, 0, 12)->Head(0)->Accidental(), 1);
    EXPECT_EQ(FirstNote(s, 0, 12)->Head(0)->Position(), before);
}

// Every head of track 0's bar 3 as (pitch, accidental byte).
static std::vector<std::pair<int, int>> Heads(EditScore& s) {
    std::vector<std::pair<int, int>> out;
    for (CBarItem* item : s.Live(0, 3))
        if (item->IsNote())
            for (int h = 0; h < static_cast<CRawNote*>(item)->HeadCountField(); ++h) {
                const NoteHead* head = static_cast<CRawNote*>(item)->Head(h);
                out.emplace_back(head->Pitch(), head->Byte(NoteHead::kAccByte));
            }
    return out;
}

// Carry-through: a sharp set while a mouse button is held goes on the voice's later notes of the
// bar at the same staff position too (not on another position or voice); without the option or
// without the button only the selected head takes it. Undo gives the bar back.
TEST(AddAccidental, CarryThroughReachesTheVoicesLaterNotesAtThatPositionWhileAButtonIsHeld) {
    struct Case {
        bool option, button;
        int laterSame;  // the pitch the voice's later note at that position ends with
    };
    for (const Case c : {Case{true, true, 61}, Case{true, false, 60}, Case{false, true, 60}}) {
        EditScore s;
        s.AddNote(0, 3, 0, 3, {60}, 0, true);
        s.AddNote(0, 3, 480, 3, {60}, 0);
        s.AddNote(0, 3, 960, 3, {62}, 0);
        s.AddNote(0, 3, 480, 3, {60}, 1);
        // Each head where its pitch is written, and the bar's accidentals worked out.
        CTrkBar* tb = s.score->GetTrkBar(0, 3);
        int clef = 0, key = 0;
        tb->GetClefAndKeyAt(0, &clef, &key);
        for (CBarItem* item : s.Live(0, 3)) {
            NoteHead* h = static_cast<CRawNote*>(item)->Head(0);
            h->SetPosition(g_theory.PitchToStaffPos(h->Pitch(), clef, key));
        }
        tb->RecalcAccidentals();
        const auto before = s.Live(0, 3).size();
        const auto start = Heads(s);
        s.SelectExtent(0, 0, 3, 3);
        g_edit.carryAccidentals = c.option ? 1 : 0;
        {
            fw::inputtest::Script keys;
            keys.SetDown(VK_LBUTTON, c.button);
            s.doc->OnCommandRange(1022);
        }
        g_edit.carryAccidentals = 0;
        const std::vector<CBarItem*> live = s.Live(0, 3);
        ASSERT_EQ(live.size(), before);
        auto pitchAt = [&](int time, int voice) {
            for (CBarItem* item : live)
                if (item->IsNote() && item->TimeField() == time && item->VoiceField() == voice)
                    return int(static_cast<CRawNote*>(item)->Head(0)->Pitch());
            return -1;
        };
        EXPECT_EQ(pitchAt(0, 0), 61);
        EXPECT_EQ(pitchAt(480, 0), c.laterSame) << "option " << c.option << ", button " << c.button;
        EXPECT_EQ(pitchAt(960, 0), 62) << "another position";
        EXPECT_EQ(pitchAt(480, 1), 60) << "another voice";
        s.doc->Undo();
        EXPECT_EQ(Heads(s), start) << "undo gives the bar back";
    }
}

// Flip Direction on the notes of a tuplet: a tuplet whose side is not kept turns to the other
// side with the stems; one whose kept flag is set stays where it is.
TEST(FlipStems, ATupletTurnsWithTheStemsUnlessItsSideIsKept) {
    for (const bool kept : {false, true}) {
        EditScore s;
        for (int time : {0, 160, 320}) s.AddNote(0, 5, time, 4, {67}, 0, true);
        s.score->GetBar(5)->Respace();
        // The records move as the run grows: the notes are found again.
        std::vector<CBarItem*> members;
        for (CBarItem* item : s.Live(0, 5))
            if (item->IsNote()) members.push_back(item);
        ASSERT_EQ(members.size(), 3u);
        TupletMake make;
        make.number = 3;
        make.secondNumber = 2;
        CTuplet::FitToNotes(members.data(), 3, make);
        alignas(8) std::uint8_t bytes[CTuplet::kSize];
        CTuplet* tuplet = CTuplet::Init(bytes, 0, 120, 3, 3, 2, make.voice, 0, members.front()->PositionField(),
                                        make.startY, make.startStaffOffset, members.back()->PositionField(), make.endY,
                                        make.endStaffOffset);
        if (kept) tuplet->SetShape(std::uint8_t(tuplet->Shape() | CTuplet::kKeptBit));
        CTrkBar* tb = s.score->GetTrkBar(0, 5);
        ASSERT_NE(tb->AddTuplet(*tuplet, 0), nullptr);
        auto hook = [&] {
            for (CBarItem* item : s.Live(0, 5))
                if (item->IsTuplet()) return int(static_cast<CTuplet*>(item)->Hook());
            return 0;
        };
        const int before = hook();
        ASSERT_NE(before, 0);
        s.SelectExtent(0, 0, 5, 5);
        s.doc->OnCommandRange(35400);
        const int after = hook();
        if (kept)
            EXPECT_EQ(after, before) << "a kept side stays";
        else
            EXPECT_EQ(after < 0, before > 0) << "the tuplet turns with the stems";
    }
}

// Flip Direction lays each chord out for its turned stem (positions as in Add Interval's
// layout test: C5 1, D5 2, E4 -4, F4 -3, G4 -2). A stem up sorts the heads from the bottom up,
// the upper head of a second right of the stem; down from the top down, the lower head of a
// second left of it, and a dot on a line of that head down out of the other's way. A slash
// note's stem stays as it is, but its chord is laid out all the same: heads given top first
// under a stem up come out bottom first.
TEST(FlipStems, EachChordIsLaidOutForItsStem) {
    struct Case {
        std::vector<int> pitches, positions;
        bool slash, upBefore, upAfter;
        std::vector<int> pitchesAfter, columns, dots;
    };
    const Case cases[] = {
        {{72, 74}, {1, 2}, false, false, true, {72, 74}, {0, 1}, {0, 1}},
        {{64, 65}, {-4, -3}, false, true, false, {65, 64}, {0, -1}, {0, -1}},
        {{67, 64}, {-2, -4}, true, true, true, {64, 67}, {0, 0}, {1, 1}},
    };
    EditScore s;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int bar = 8 + int(i);
        SCOPED_TRACE(bar);
        CRawNote* placed = s.AddNote(0, bar, 0, 3, c.pitches, 0, true);
        for (int k = 0; k < placed->HeadCountField(); ++k) placed->Head(k)->SetPosition(c.positions[std::size_t(k)]);
        placed->SetStemUpBit(c.upBefore);
        if (c.slash)
            placed->SetFlagBit(CRawHead::kSlashBit, true);
        else
            placed->LayoutChord();
        s.SelectExtent(0, 0, bar, bar);
        s.doc->OnCommandRange(35400);
        CRawNote* note = FirstNote(s, 0, bar);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->IsStemUp(), c.upAfter);
        EXPECT_EQ(Pitches(note), c.pitchesAfter);
        std::vector<int> columns, dots;
        for (int k = 0; k < note->HeadCountField(); ++k) {
            columns.push_back(note->Head(k)->Column());
            dots.push_back(note->Head(k)->DotOffset());
        }
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(dots, c.dots);
        EXPECT_EQ(note->HasHeadRightOfStem(), c.columns.back() == 1);
    }
}

// Inside a holder, a note without marks whose rectangles a walk passed over (its page listed
// whole) leaves its track bar and page noted, and the next such note there passes over at once;
// a note of a bar on another page is listed as ever: the bar's rectangle grown by six line
// spaces on every side, united with the note's own bounds.
TEST(FlipStems, AHeldWholePagePassesOverOnlyNotesOfTheTrackBarAndPageItNoted) {
    struct Walk : CCruise {
        bool Perform() override { return true; }
    };
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
    s.AddNote(0, 0, 0, 3, {60});
    s.AddNote(0, 0, 480, 3, {62});
    CRawNote* other = s.AddNote(0, b1, 0, 3, {64});
    Walk walk;
    walk.Attach(s.doc.get(), 1);
    walk.AddDirtyPage(*s.score->GetPage(0));
    const RECT paper = s.score->GetPage(0)->GetPaperRect();
    const auto rectOf = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
    const HeldWholePage held(walk);
    CTrkBar* tb0 = s.score->GetTrkBar(0, 0);
    tb0->SetCurrent();
    for (CBarItem* note : s.Live(0, 0)) walk.AddItemRect(note);
    ASSERT_EQ(walk.DirtyRects().size(), 1u);
    EXPECT_EQ(rectOf(walk.DirtyRects()[0].rect), rectOf(paper)) << "page 0's paper, as listed";

    CTrkBar* tb1 = s.score->GetTrkBar(0, b1);
    tb1->SetCurrent();
    RECT bar{}, bounds{};
    tb1->GetBounds(&bar);
    other->GetBounds(&bounds);
    ASSERT_LT(bounds.left, bounds.right);
    ASSERT_LT(bounds.top, bounds.bottom);
    const int grow = 6 * tb1->GetStaff()->Space();
    walk.AddItemRect(other);
    ASSERT_EQ(walk.DirtyRects().size(), 2u) << "the note on page 1 is listed";
    EXPECT_EQ(walk.DirtyRects()[1].page, 1);
    EXPECT_EQ(rectOf(walk.DirtyRects()[1].rect),
              (std::vector<LONG>{std::min(bar.left - grow, bounds.left), std::min(bar.top - grow, bounds.top),
                                 std::max(bar.right + grow, bounds.right), std::max(bar.bottom + grow, bounds.bottom)}));

    tb0->SetCurrent();
    walk.AddItemRect(s.Live(0, 0)[0]);
    EXPECT_EQ(walk.DirtyRects().size(), 2u);
    EXPECT_EQ(rectOf(walk.DirtyRects()[0].rect), rectOf(paper));
}

// Flip Direction on the first of two quarters (the second and a rest after them not selected):
// the first note's stem turns down, the second's stays up. A dynamic at the turned note's column
// is flagged to be laid out again, one at the other note's is left as it was; a note or rest
// marked beamed that no beam covers loses the mark, whichever it is (the bar is recalculated).
TEST(FlipStems, WhatHangsOnATurnedNoteIsLaidOutAgainAndAStrayBeamMarkGoes) {
    enum Stray { kNone, kOnTurned, kOnKept, kOnRest };
    struct Case {
        const char* what;
        int dynamicAt;  // the time of the note it is under, -1: none
        Stray stray;
        bool flagged;
    };
    const Case cases[] = {
        {"a dynamic under the turned note", 0, kNone, true},
        {"a dynamic under the note left alone", 480, kNone, false},
        {"a stray beam mark on the turned note", -1, kOnTurned, false},
        {"a stray beam mark on the note left alone", -1, kOnKept, false},
        {"a stray beam mark on the rest", -1, kOnRest, false},
    };
    constexpr int kBar = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        CTrkBar* tb = s.score->GetTrkBar(0, kBar);
        for (const int time : {0, 480}) {
            CRawNote* note = s.AddNote(0, kBar, time, 3, {67}, 0, time == 0);
            note->SetStemUpBit(true);
            note->LayoutChord();
        }
        s.AddRest(0, kBar, 960, 0, false);
        s.score->GetBar(kBar)->Respace();
        const auto find = [&](int type, int time) -> CBarItem* {
            for (CBarItem* item : s.Live(0, kBar))
                if (item->TypeCode() == type && item->TimeField() == time) return item;
            return nullptr;
        };
        if (c.dynamicAt >= 0) {
            tb->SetCurrent();
            CBarItem* dynamic = tb->NewItem(CDynamic::kType, c.dynamicAt);
            ASSERT_NE(dynamic, nullptr);
            dynamic->SetPositionField(find(entry::kNoteType, c.dynamicAt)->PositionField());
            ASSERT_EQ(dynamic->FlagsA() & CBarItem::kRelayoutBit, 0);
        }
        if (c.stray != kNone) {
            CBarItem* marked = c.stray == kOnRest ? find(entry::kRestType, 960) : find(entry::kNoteType, c.stray == kOnTurned ? 0 : 480);
            ASSERT_NE(marked, nullptr);
            entry::SetFlag(marked, entry::kBaseFlags, entry::kBeamedBit, true);
        }
        s.SelectExtent(0, 0, kBar, kBar);
        s.doc->OnCommandRange(35400);
        CBarItem* turned = find(entry::kNoteType, 0);
        CBarItem* kept = find(entry::kNoteType, 480);
        CBarItem* rest = find(entry::kRestType, 960);
        ASSERT_TRUE(turned && kept && rest);
        EXPECT_FALSE(static_cast<CRawNote*>(turned)->IsStemUp());
        EXPECT_TRUE(static_cast<CRawNote*>(kept)->IsStemUp());
        for (CBarItem* item : {turned, kept, rest}) EXPECT_FALSE(entry::IsBeamed(item)) << item->TimeField();
        if (c.dynamicAt >= 0) {
            CBarItem* dynamic = find(CDynamic::kType, c.dynamicAt);
            ASSERT_NE(dynamic, nullptr);
            EXPECT_EQ((dynamic->FlagsA() & CBarItem::kRelayoutBit) != 0, c.flagged);
        }
    }
}

// Flip Direction over quarters without marks in track 0's first bar and in the first bar of page
// 1 (track 0's bars in between hold none): its redraw list names pages 0 and 1, each covering its
// whole paper (a turned note without marks lists its page whole), and no other page.
TEST(FlipStems, EachPageWithATurnedStemIsListedWhole) {
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
    for (const int bar : {0, b1})
        for (const int time : {0, 480}) s.AddNote(0, bar, time, 3, {67 + time / 480}, 0, true)->SetStemUpBit(true);
    s.SelectExtent(0, 1, 0, b1);
    auto* task = new CFlipTask;
    task->Attach(s.doc.get(), CFlipTask::kFlip, CFlipTask::kFlip);
    s.doc->DoTask(task);
    for (const int bar : {0, b1})
        for (CBarItem* item : s.Live(0, bar))
            if (item->IsNote()) EXPECT_FALSE(static_cast<CRawNote*>(item)->IsStemUp()) << bar;
    EXPECT_EQ(PagesListedWhole(*task, *s.score), (std::vector<int>{0, 1}));
}

// A walk passes over the notes without marks of a track bar (lists nothing for them) only while
// that bar stands current on a page the walk listed whole; an operation that is not a walk over
// the selection never does.
TEST(FlipStems, PlainNotesArePassedOverOnlyOnAPageTheWalkListedWhole) {
    struct Walk : CCruise {
        bool Perform() override { return true; }
    };
    struct Plain : CScoreTask {};
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
    CTrkBar* tb0 = s.score->GetTrkBar(0, 0);
    CTrkBar* tb1 = s.score->GetTrkBar(0, b1);
    Walk walk;
    walk.Attach(s.doc.get(), 1);
    tb0->SetCurrent();
    EXPECT_FALSE(walk.PassesOverPlainNotesOf(tb0)) << "nothing listed yet";
    walk.AddDirtyPage(*s.score->GetPage(0));
    EXPECT_TRUE(walk.PassesOverPlainNotesOf(tb0));
    EXPECT_FALSE(walk.PassesOverPlainNotesOf(tb1)) << "a bar not current";
    tb1->SetCurrent();
    EXPECT_FALSE(walk.PassesOverPlainNotesOf(tb1)) << "page 1 is not listed";
    Plain plain;
    plain.Attach(s.doc.get(), 1);
    plain.AddDirtyPage(*s.score->GetPage(1));
    EXPECT_FALSE(plain.PassesOverPlainNotesOf(tb1)) << "not a walk";
}

// A whole-run pass takes a walked track bar only while the bar stands current as the walk made
// it, on a page the walk, the document's redraw task, listed whole. The hook of the walk over
// track 0's bars 0 to the second bar of page 1 asks before anything else, and lists bar 0's page
// (page 0) whole after asking, as the first note there lists it: bar 0 is not taken (nothing
// listed yet), every later bar of page 0 is, no bar of page 1 is (never listed). Track 1's bar
// of the walked bar, or a bar of page 1, made current before asking leaves the walked bar
// standing no more (none is taken); the walked bar made current again after either stands again
// (after the bar of page 1, its page looked up anew); with the redraw not going into the walk,
// its pages are never the redraw's.
TEST(SelectionWalk, AWholeRunIsTakenOnlyWhereTheWalkedBarStandsOnAPageTheWalkListedWhole) {
    enum Stray { kNone, kOtherTrack, kOtherPage };
    struct Case {
        const char* what;
        Stray stray;         // a track bar made current before asking
        bool back;           // then the walked track bar made current again
        bool redrawIntoIt;   // the redraw goes into the walk
        bool pageZeroTaken;  // the bars of page 0 after bar 0 taken
    };
    const Case cases[] = {
        {"as walked", kNone, false, true, true},
        {"track 1's bar made current", kOtherTrack, false, true, false},
        {"track 1's bar made current, then the walked one again", kOtherTrack, true, true, true},
        {"a bar of page 1 made current", kOtherPage, false, true, false},
        {"a bar of page 1 made current, then the walked one again", kOtherPage, true, true, true},
        {"the redraw not into the walk", kNone, false, false, false},
    };
    struct Walk : CCruise {
        const Case* c = nullptr;
        int pageOneBar = 0;
        std::vector<std::pair<int, bool>>* answers = nullptr;
        void DoTrackBar() override {
            if (c->stray != kNone) {
                const bool otherTrack = c->stray == kOtherTrack;
                score->GetTrkBar(otherTrack ? 1 : 0, otherTrack ? curBar : pageOneBar)->SetCurrent();
                if (c->back) ReturnToTrackBar();
            }
            wholerun::Voices voices;
            answers->emplace_back(curBar, wholerun::Takeable(*this, voices));
            if (curBar == 0) AddDirtyPage(*page);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        const int b1 = s.FirstBarOnPage(1);
        ASSERT_GT(b1, 1);
        ASSERT_EQ(s.score->GetBar(b1 + 1)->GetPage(), s.score->GetPage(1));
        ASSERT_GT(s.score->GetTrackCount(), 1);
        s.doc->redrawIntoTask = c.redrawIntoIt ? 1 : 0;
        s.SelectExtent(0, 0, 0, b1 + 1);
        std::vector<std::pair<int, bool>> answers;
        auto* walk = new Walk;
        walk->c = &c;
        walk->pageOneBar = b1 + 1;
        walk->answers = &answers;
        walk->Attach(s.doc.get(), 1);
        s.doc->DoTask(walk);
        ASSERT_EQ(answers.size(), std::size_t(b1 + 2));
        for (const auto& [bar, taken] : answers)
            EXPECT_EQ(taken, bar > 0 && bar < b1 && c.pageZeroTaken) << "bar " << bar;
    }
}

// Each track bar the walk makes current stands on its system's page as the score holds it when
// the walk reaches it, whatever the walk found for that system on an earlier track: the hook on
// track 0's last walked bar (the first of system 1) moves system 0 to page 1, so track 1's bars
// of system 0 stand on page 1 (those of track 0 stood on page 0), and its bar of system 1 on
// page 0, where system 1 stays.
TEST(SelectionWalk, AWalkedBarStandsOnThePageItsSystemHoldsWhenTheWalkReachesIt) {
    struct Walk : CCruise {
        int lastBar = 0;
        std::vector<std::tuple<int, int, CLine*, CPage*>>* made = nullptr;
        void DoTrackBar() override {
            made->emplace_back(curTrack, curBar, g_model.currentLine, g_model.currentPage);
            if (curTrack == 0 && curBar == lastBar) score->GetLine(0)->SetPage(score, 1);
        }
    };
    EditScore s;
    CLine* system0 = s.score->GetLine(0);
    CLine* system1 = s.score->GetLine(1);
    const int first1 = system1->GetFirstBarIndex();
    ASSERT_GT(first1, 1);
    ASSERT_EQ(system1->GetPage(), s.score->GetPage(0));
    ASSERT_EQ(system0->GetPage(), s.score->GetPage(0));
    s.SelectExtent(0, 1, 0, first1);
    std::vector<std::tuple<int, int, CLine*, CPage*>> made;
    auto* walk = new Walk;
    walk->lastBar = first1;
    walk->made = &made;
    walk->Attach(s.doc.get(), 1);
    s.doc->DoTask(walk);
    ASSERT_EQ(made.size(), std::size_t(2 * (first1 + 1)));
    for (const auto& [t, b, line, page] : made) {
        SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b));
        EXPECT_EQ(line, b < first1 ? system0 : system1);
        EXPECT_EQ(page, s.score->GetPage(t == 1 && b < first1 ? 1 : 0));
    }
}

// Mark As Grace on a whole note under both grace timings: 0, the grace plays before its time and
// the next note as before; set, the grace plays on its time and the voice's next note that much
// later. Undo gives the heads back either way.
TEST(MarkAsGrace, TheGraceTimingChoosesWhetherTheGraceOrTheNextNoteGivesWay) {
    for (const int timing : {0, 1}) {
        EditScore s;
        s.AddNote(0, 6, 0, 3, {67}, 0, true);
        s.AddNote(0, 6, 480, 3, {69}, 0);
        s.score->GetBar(6)->Respace();
        auto heads = [&] {
            // (pitch, start offset) of every head in run order.
            std::vector<std::pair<int, int>> out;
            for (CBarItem* item : s.Live(0, 6))
                if (item->IsNote())
                    for (int h = 0; h < static_cast<CRawNote*>(item)->HeadCountField(); ++h)
                        out.emplace_back(static_cast<CRawNote*>(item)->Head(h)->Pitch(),
                                         static_cast<CRawNote*>(item)->Head(h)->StartOffset());
            return out;
        };
        const auto before = heads();
        s.SelectExtent(0, 0, 6, 6);
        g_edit.graceTiming = std::uint8_t(timing);
        s.doc->OnCommandRange(35709);
        g_edit.graceTiming = 0;
        // An eighth grace is not shorter than half the quarter it came from: it takes the
        // quarter's 480 ticks.
        const std::vector<std::pair<int, int>> expected =
            timing == 0 ? std::vector<std::pair<int, int>>{{67, -480}, {69, 0}}
                        : std::vector<std::pair<int, int>>{{67, 0}, {69, 480}};
        EXPECT_EQ(heads(), expected) << "grace timing " << timing;
        s.doc->Undo();
        EXPECT_EQ(heads(), before);
    }
}

// Mark As Grace (grace timing 0) on notes of three tracks selected together, each track's notes in
// other columns of the bar: the quarter 67 of the first track, the eighths 61 and 63 of the
// second, the quarter 43 after the half of the third. Each becomes a grace eighth that takes no
// time of its voice, so the voice's later notes come earlier by the note's length; the grace
// stands in front of the note it now leads, with that note's time, and sounds the note's length
// earlier (a quarter or an eighth is not longer than twice the grace eighth). No track's result
// depends on the others being walked before or after it; the bar is left spaced for all of
// them. Undo gives every run back and redo the graced ones.
TEST(MarkAsGrace, NotesOfSeveralTracksBecomeGraceNotesEachInItsOwnVoice) {
    EditScore s;
    for (const auto& [time, pitch] : {std::pair{0, 72}, {480, 67}, {960, 74}, {1440, 64}})
        s.AddNote(0, 2, time, 3, {pitch}, 0, pitch == 67);
    for (int k = 0; k < 8; ++k) s.AddNote(1, 2, 240 * k, 4, {60 + k}, 0, k == 1 || k == 3);
    s.AddNote(2, 2, 0, 2, {48});
    s.AddNote(2, 2, 960, 3, {43}, 0, true);
    s.AddNote(2, 2, 1440, 3, {45});
    CBar* bar = s.score->GetBar(2);
    bar->Respace();
    // The runs as undo gives them back: the selection is not part of them.
    std::vector<std::vector<std::uint8_t>> before;
    {
        std::vector<std::pair<CRawNote*, bool>> selected;
        for (int t = 0; t < 3; ++t)
            for (CBarItem* item : s.Live(t, 2))
                if (item->IsNote()) selected.emplace_back(static_cast<CRawNote*>(item), item->IsSelectedBit());
        for (auto& [note, on] : selected) note->Deselect();
        before = s.AllRuns();
        for (auto& [note, on] : selected)
            if (on) note->SelectPart(CRawNote::kAllHeads);
    }
    s.SelectExtent(0, 2, 2, 2);
    s.doc->GetSelection()->Recount();
    g_edit.graceTiming = 0;
    s.doc->OnCommandRange(35709);
    struct Sound {
        bool grace;
        int pitch, time, offset, length;
        bool operator==(const Sound&) const = default;
    };
    const std::vector<Sound> expected[3] = {
        {{false, 72, 0, 0, 480}, {true, 67, 480, -480, 240}, {false, 74, 480, 0, 480}, {false, 64, 960, 0, 480}},
        {{false, 60, 0, 0, 240},
         {true, 61, 240, -240, 240},
         {false, 62, 240, 0, 240},
         {true, 63, 480, -240, 240},
         {false, 64, 480, 0, 240},
         {false, 65, 720, 0, 240},
         {false, 66, 960, 0, 240},
         {false, 67, 1200, 0, 240}},
        {{false, 48, 0, 0, 960}, {true, 43, 960, -480, 240}, {false, 45, 960, 0, 480}},
    };
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        std::vector<Sound> have;
        int lastPosition = -1;
        for (CBarItem* item : s.Live(t, 2)) {
            if (!item->IsNote()) continue;
            auto* note = static_cast<CRawNote*>(item);
            ASSERT_EQ(note->HeadCountField(), 1);
            have.push_back({note->IsGrace(), note->Head(0)->Pitch(), note->TimeField(), note->Head(0)->StartOffset(),
                            note->Head(0)->Duration()});
            // Each stands right of the one before it in the run: a grace note between the note
            // before and the note it leads.
            EXPECT_GT(note->PositionField(), lastPosition) << "pitch " << note->Head(0)->Pitch();
            lastPosition = note->PositionField();
        }
        EXPECT_EQ(have, expected[t]);
    }
    const auto graced = s.AllRuns();
    bar->Respace();
    EXPECT_EQ(s.AllRuns(), graced) << "the bar is spaced for every track's grace notes";
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
    s.doc->Redo();
    EXPECT_EQ(s.AllRuns(), graced);
}

// The drum palette's grace notes (2900, three of them) over two tracks whose notes stand in
// different columns of the bar (quarters on the beats; eighths off the beat between rests):
// every note of either track gets three grace eighths of its own pitch and time in front of it,
// sounding 90, 60 and 30 ticks early for 29 ticks each (a tick before the next sound of the
// key), whichever track the bar was spaced for first. A grace note takes no time of its voice
// and stands between the note or rest before it and the note it leads, so its time is that
// note's whatever the width of the bar: the same with the first system's names measured (as the
// program lays a new score out, the bars narrower for the names' room) as without. The bar is
// left spaced for every grace note: spaced again, nothing moves. Undo gives every run back and
// redo the graced ones.
TEST(DrumGraces, EveryNoteOfEveryTrackLeadsItsOwnGraceNotes) {
    for (const bool namesMeasured : {false, true}) {
        SCOPED_TRACE(namesMeasured ? "the names measured" : "no names measured");
        EditScore s;
        if (namesMeasured) {
            MeasuringPortScope port;
            for (int k = 0; k < s.score->GetLineCount(); ++k) s.score->GetLine(k)->UpdateBrackets();
        }
        const std::vector<std::pair<int, int>> notes[2] = {{{0, 72}, {480, 67}, {960, 74}, {1440, 64}},
                                                           {{240, 69}, {720, 64}, {1680, 71}}};
        for (int t = 0; t < 2; ++t)
            for (const auto& [time, pitch] : notes[t]) s.AddNote(t, 2, time, t == 0 ? 3 : 4, {pitch}, 0, true);
        // The second track's rests: eighths at 0 and 480, a quarter at 960, an eighth at 1440.
        for (const auto& [time, value] : {std::pair{0, 4}, {480, 4}, {960, 3}, {1440, 4}})
            static_cast<CRawHead*>(s.AddRest(1, 2, time, 0, false))->SetNoteValue(value);
        s.score->GetBar(2)->Respace();
        // The runs as undo gives them back: the selection is not part of them.
        auto selectAll = [&](bool on) {
            for (int t = 0; t < 2; ++t)
                for (CBarItem* item : s.Live(t, 2))
                    if (item->IsNote()) on ? static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads) : item->Deselect();
        };
        selectAll(false);
        const auto before = s.AllRuns();
        selectAll(true);
        s.SelectExtent(0, 1, 2, 2);
        GraceNoteCount() = [] { return 3; };
        s.doc->OnCommandRange(2900);
        GraceNoteCount() = nullptr;
        struct Sound {
            bool grace;
            int time, pitch, offset, length;
            bool operator==(const Sound&) const = default;
        };
        auto sounds = [&](int t) {
            std::vector<Sound> out;
            for (CBarItem* item : s.Live(t, 2)) {
                if (!item->IsNote()) continue;
                auto* note = static_cast<CRawNote*>(item);
                EXPECT_EQ(note->HeadCountField(), 1);
                out.push_back({note->IsGrace(), note->TimeField(), note->Head(0)->Pitch(), note->Head(0)->StartOffset(),
                               note->Head(0)->Duration()});
            }
            return out;
        };
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t);
            std::vector<Sound> expected;
            for (const auto& [time, pitch] : notes[t]) {
                for (const int early : {90, 60, 30}) expected.push_back({true, time, pitch, -early, 29});
                expected.push_back({false, time, pitch, 0, t == 0 ? 480 : 240});
            }
            EXPECT_EQ(sounds(t), expected);
        }
        const auto graced = s.AllRuns();
        s.doc->Undo();
        EXPECT_EQ(s.AllRuns(), before);
        s.doc->Redo();
        EXPECT_EQ(s.AllRuns(), graced);
        s.score->GetBar(2)->Respace();
        EXPECT_EQ(s.AllRuns(), graced) << "the bar is spaced for every track's grace notes";
    }
}

// The drum palette's grace note (2900, one) before each quarter of track 0 (pitches 72, 67, 74
// and 64 at 0, 480, 960 and 1440), beside track 1's half notes (60 at 0 and 960), which are not
// selected: the bar grows by the grace notes, its system is justified again, and the items of
// both tracks stand where a spacing of the bar at the widths it ends with puts them (spaced
// again, nothing moves): each grace note between the note before it and its own note, each
// note at its time's column as the half notes are. Each grace note sounds 30 ticks before its
// note for 29 ticks (a tick before the note's head sounds). Undo gives every run back and redo
// the graced ones.
TEST(DrumGraces, BothTracksStandWhereTheSpacingAtTheirBarsLastWidthsPutsThem) {
    EditScore s;
    const std::vector<std::pair<int, int>> quarters = {{0, 72}, {480, 67}, {960, 74}, {1440, 64}};
    for (const auto& [time, pitch] : quarters) s.AddNote(0, 2, time, 3, {pitch}, 0, true);
    for (const int time : {0, 960}) s.AddNote(1, 2, time, 2, {60});
    CBar* bar = s.score->GetBar(2);
    bar->Respace();
    for (CBarItem* item : s.Live(0, 2)) item->Deselect();
    const auto before = s.AllRuns();
    for (CBarItem* item : s.Live(0, 2)) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 2, 2);
    const int contentWidth = bar->GetContentWidth();
    s.doc->OnCommandRange(2900);
    EXPECT_NE(bar->GetContentWidth(), contentWidth) << "the bar is justified to other widths";
    struct Sound {
        bool grace;
        int time, pitch, offset, length;
        bool operator==(const Sound&) const = default;
    };
    std::vector<Sound> sounds, expected;
    int previous = 0;
    const std::vector<CBarItem*> live = s.Live(0, 2);
    for (std::size_t k = 0; k < live.size(); ++k) {
        auto* note = static_cast<CRawNote*>(live[k]);
        ASSERT_TRUE(note->IsNote());
        sounds.push_back({note->IsGrace(), note->TimeField(), note->Head(0)->Pitch(), note->Head(0)->StartOffset(),
                          note->Head(0)->Duration()});
        if (note->IsGrace()) {
            if (k > 0) EXPECT_GT(note->PositionField(), previous) << "grace note " << k;
            ASSERT_LT(k + 1, live.size());
            EXPECT_LT(note->PositionField(), live[k + 1]->PositionField()) << "grace note " << k;
        }
        previous = note->PositionField();
    }
    for (const auto& [time, pitch] : quarters) {
        expected.push_back({true, time, pitch, -30, 29});
        expected.push_back({false, time, pitch, 0, 480});
    }
    EXPECT_EQ(sounds, expected);
    for (CBarItem* half : s.Live(1, 2)) EXPECT_EQ(half->PositionField(), bar->TickToFraction(half->TimeField(), false));
    const auto graced = s.AllRuns();
    bar->Respace();
    EXPECT_EQ(s.AllRuns(), graced) << "nothing moves";
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
    s.doc->Redo();
    EXPECT_EQ(s.AllRuns(), graced);
}

// The drum palette's grace note (2900, one) with every voice walked, on a chord split over two
// voices: a quarter of voice 0 (pitch 72) and one of voice 1 (pitch 60) at 480, the voice-1
// quarter standing first in the run (it went in after the other at the same time), beside a
// quarter of voice 0 at 0 (pitch 67) and a quarter rest of voice 1 at 0; the notes selected.
// Every note leads a grace note of its own pitch and voice at its time, sounding 30 ticks early
// for 29 ticks, voice 1's too: the grace notes of the voice walked first go into the run in
// front of the other voice's quarter, which the walk has still to reach, and it keeps its
// selection for its own voice's walk.
TEST(DrumGraces, EachVoiceOfAChordSplitOverVoicesLeadsItsOwnGraceNote) {
    EditScore s;
    s.doc->location.allVoices = true;
    s.AddNote(0, 2, 0, 3, {67}, 0, true);
    static_cast<CRawHead*>(s.AddRest(0, 2, 0, 1, false))->SetNoteValue(3);
    s.AddNote(0, 2, 480, 3, {72}, 0, true);
    s.AddNote(0, 2, 480, 3, {60}, 1, true);
    s.score->GetBar(2)->Respace();
    std::vector<CBarItem*> live = s.Live(0, 2);
    ASSERT_EQ(live.size(), 4u);
    ASSERT_EQ(live[2]->VoiceField(), 1) << "the voice-1 quarter stands first at 480";
    s.SelectExtent(0, 0, 2, 2);
    s.doc->OnCommandRange(2900);
    struct Sound {
        bool grace;
        int voice, time, pitch, offset, length;
        bool operator==(const Sound&) const = default;
        bool operator<(const Sound& o) const {
            return std::tie(voice, time, grace, pitch) < std::tie(o.voice, o.time, o.grace, o.pitch);
        }
    };
    std::vector<Sound> sounds;
    for (CBarItem* item : s.Live(0, 2)) {
        if (!item->IsNote()) continue;
        auto* note = static_cast<CRawNote*>(item);
        sounds.push_back({note->IsGrace(), note->VoiceField(), note->TimeField(), note->Head(0)->Pitch(),
                          note->Head(0)->StartOffset(), note->Head(0)->Duration()});
    }
    std::sort(sounds.begin(), sounds.end());
    std::vector<Sound> expected = {
        {false, 0, 0, 67, 0, 480}, {true, 0, 0, 67, -30, 29},   {false, 0, 480, 72, 0, 480},
        {true, 0, 480, 72, -30, 29}, {false, 1, 480, 60, 0, 480}, {true, 1, 480, 60, -30, 29},
    };
    EXPECT_EQ(sounds, expected);
}

// The drum palette's grace note (2900, one) on the quarters of two tracks (pitch 72 at 0, 480,
// 960 and 1440), where track 1's quarter at 960 says it is beamed though no beam covers it: the
// bar's recalculation after the spacing takes the flag away from that quarter (and lays its
// chord out again), while track 0, with nothing to lay out, is left as the spacing placed it.
// Every quarter of both tracks leads its grace note and none says it is beamed.
TEST(DrumGraces, ANoteSayingItIsBeamedWithoutABeamLosesTheFlag) {
    EditScore s;
    for (int t = 0; t < 2; ++t)
        for (const int time : {0, 480, 960, 1440}) s.AddNote(t, 2, time, 3, {72}, 0, true);
    CBarItem* stale = s.Live(1, 2)[2];
    ASSERT_EQ(stale->TimeField(), 960);
    stale->Bytes()[entry::kBaseFlags] |= entry::kBeamedBit;
    s.SelectExtent(0, 1, 2, 2);
    s.doc->OnCommandRange(2900);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        int graces = 0, notes = 0;
        for (CBarItem* item : s.Live(t, 2)) {
            if (!item->IsNote()) continue;
            ++(static_cast<CRawNote*>(item)->IsGrace() ? graces : notes);
            EXPECT_FALSE(entry::IsBeamed(item)) << item->TimeField();
        }
        EXPECT_EQ(graces, 4);
        EXPECT_EQ(notes, 4);
    }
}

// The drum palette's grace note (2900, one) on quarters that carry a mark (pitch 72 at 0, 480,
// 960 and 1440 of track 0's bar 5): the walk measures each marked note and lists its rectangle,
// not its page whole, and the redraw list still covers the whole track bar as it stood before
// the bar grew by the grace notes (its system is justified again and listed, and the track bar
// listed after its spacing where its page is not listed whole already).
TEST(DrumGraces, TheTrackBarOfMarkedNotesIsListedForTheRedraw) {
    EditScore s;
    for (const int time : {0, 480, 960, 1440}) s.AddMark(s.AddNote(0, 5, time, 3, {72}, 0, true), 16);
    s.score->GetBar(5)->Respace();
    CTrkBar* tb = s.score->GetTrkBar(0, 5);
    tb->SetCurrent();
    RECT bar{};
    tb->GetBounds(&bar);
    const int page = tb->GetPageIndex();
    s.SelectExtent(0, 0, 5, 5);
    auto* task = new CDrumTask;
    task->Attach(s.doc.get(), CDrumTask::kGrace, CDrumTask::kGrace);
    s.doc->DoTask(task);
    int graces = 0;
    for (CBarItem* item : s.Live(0, 5)) graces += item->IsNote() && static_cast<CRawNote*>(item)->IsGrace();
    EXPECT_EQ(graces, 4);
    bool covered = false;
    for (const PageDirtyRect& d : task->DirtyRects())
        covered = covered || (d.page == page && d.rect.left <= bar.left && d.rect.top <= bar.top &&
                              d.rect.right >= bar.right && d.rect.bottom >= bar.bottom);
    EXPECT_TRUE(covered);
}

// Four beamed eighths (pitch 72 at 0, 240, 480 and 720, a half note after them), each given a
// drum grace note: the bar's recalculation after the spacing looks each note's beam up by the
// places, so the run is placed before it, at the bar's widths before the justification, and
// again at the widths the justification gives. Every eighth stays beamed under a beam, each
// grace note stands between the note before it and its own note, and spaced again nothing
// moves.
TEST(DrumGraces, BeamedNotesKeepTheirBeamsAndStandAtTheirBarsLastWidths) {
    EditScore s;
    for (const int time : {0, 240, 480, 720}) s.AddNote(0, 2, time, 4, {72});
    s.AddNote(0, 2, 960, 2, {72});
    CTrkBar* tb = s.score->GetTrkBar(0, 2);
    s.score->GetBar(2)->Respace();
    tb->Rebeam(0, 0);
    tb->Recalc(0);
    std::vector<CBarItem*> eighths;
    for (CBarItem* item : s.Live(0, 2))
        if (item->IsNote() && item->TimeField() < 960) eighths.push_back(item);
    ASSERT_EQ(eighths.size(), 4u);
    for (CBarItem* eighth : eighths) {
        ASSERT_TRUE(entry::IsBeamed(eighth));
        ASSERT_NE(tb->FindBeamOfNote(eighth), nullptr);
        static_cast<CRawNote*>(eighth)->SelectPart(CRawNote::kAllHeads);
    }
    s.SelectExtent(0, 0, 2, 2);
    CBar* bar = s.score->GetBar(2);
    const int contentWidth = bar->GetContentWidth();
    s.doc->OnCommandRange(2900);
    EXPECT_NE(bar->GetContentWidth(), contentWidth) << "the bar is justified to other widths";
    int graces = 0;
    const CBarItem* before = nullptr;
    const std::vector<CBarItem*> live = s.Live(0, 2);
    for (std::size_t k = 0; k < live.size(); ++k) {
        CBarItem* item = live[k];
        if (!item->IsNote() || item->TimeField() >= 960) continue;
        const CBarItem* noteBefore = before;
        before = item;
        if (static_cast<CRawNote*>(item)->IsGrace()) {
            ++graces;
            if (noteBefore) EXPECT_GT(item->PositionField(), noteBefore->PositionField()) << "grace note " << k;
            ASSERT_LT(k + 1, live.size());
            EXPECT_LT(item->PositionField(), live[k + 1]->PositionField()) << "grace note " << k;
            continue;
        }
        EXPECT_TRUE(entry::IsBeamed(item)) << item->TimeField();
        CBarItem* beam = tb->FindBeamOfNote(item);
        ASSERT_NE(beam, nullptr) << item->TimeField();
        EXPECT_FALSE(beam->IsRemoved());
    }
    EXPECT_EQ(graces, 4);
    const auto graced = s.AllRuns();
    bar->Respace();
    EXPECT_EQ(s.AllRuns(), graced) << "nothing moves";
}

// The mark palette's arpeggio (4007, mark 30) on the chords of two selected tracks: every chord
// carries it, and the bar is spaced for the arpeggios of both tracks (spacing it again after the
// command changes nothing); undo gives every run back.
TEST(AddMark, AnArpeggioOverSeveralTracksLeavesTheirBarSpacedForAllOfThem) {
    EditScore s;
    ChosenPaletteButton() = [] { return 30; };
    for (int t = 0; t < 2; ++t)
        for (int time = 0; time < 1920; time += 480) s.AddNote(t, 3, time, 3, {60 + t, 64 + t, 67 + t});
    CBar* bar = s.score->GetBar(3);
    bar->Respace();
    const auto before = s.AllRuns();
    for (int t = 0; t < 2; ++t)
        for (CBarItem* item : s.Live(t, 3)) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 1, 3, 3);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(4007);
    ChosenPaletteButton() = nullptr;
    for (int t = 0; t < 2; ++t)
        for (CBarItem* item : s.Live(t, 3))
            if (item->IsNote()) EXPECT_EQ(static_cast<CRawNote*>(item)->MarkCount(), 1) << "track " << t;
    auto chartBytes = [&] {
        const auto* chart = reinterpret_cast<const std::uint8_t*>(bar->GetBeatChart());
        return std::vector<std::uint8_t>(chart, chart + bar->GetBeatChart()->RecordSizeField());
    };
    const auto chart = chartBytes();
    const auto runs = s.AllRuns();
    bar->Respace();
    EXPECT_EQ(chartBytes(), chart);
    EXPECT_EQ(s.AllRuns(), runs);
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

// The arpeggio on the chords of track 0 spaces their bar again, and the spacing times again a
// track bar whose times do not stand: track 1's second quarter, stored at 700, goes back to 480
// (the quarters of a voice follow each other at 0, 480, 960 and 1,440), though no note of track
// 1 was selected; track 0's quarters, whose times stand, keep theirs.
TEST(AddMark, TheArpeggiosSpacingTimesAgainATrackBarWhoseTimesDoNotStand) {
    EditScore s;
    for (int t = 0; t < 2; ++t)
        for (int time = 0; time < 1920; time += 480) s.AddNote(t, 3, time, 3, {60 + t, 64 + t, 67 + t});
    s.score->GetBar(3)->Respace();
    s.Live(1, 3)[1]->SetTimeField(700);
    for (CBarItem* item : s.Live(0, 3)) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
    s.SelectExtent(0, 0, 3, 3);
    s.doc->GetSelection()->Recount();
    ChosenPaletteButton() = [] { return 30; };
    s.doc->OnCommandRange(4007);
    ChosenPaletteButton() = nullptr;
    const auto times = [&](int t) {
        std::vector<int> out;
        for (CBarItem* item : s.Live(t, 3))
            if (item->IsNote()) out.push_back(item->TimeField());
        return out;
    };
    const std::vector<int> quarters = {0, 480, 960, 1440};
    EXPECT_EQ(times(0), quarters);
    EXPECT_EQ(times(1), quarters);
    for (CBarItem* item : s.Live(0, 3)) EXPECT_EQ(static_cast<CRawNote*>(item)->MarkCount(), 1);
}

// The arpeggio's redraw on page 0 (track 0's bar 0): a chord that carried no mark takes the
// arpeggio as its one mark and lists its page whole (its measure would write nothing); a chord
// that carried a staccato (40) before is measured, so the list names its rectangle, inside the
// paper, and not the whole page.
TEST(AddMark, OnlyAChordWhoseOneMarkIsTheNewArpeggioListsItsPageWhole) {
    for (const bool staccatoBefore : {false, true}) {
        SCOPED_TRACE(staccatoBefore ? "a staccato before" : "no mark before");
        EditScore s;
        CRawNote* note = s.AddNote(0, 0, 0, 3, {60, 64, 67}, 0, true);
        if (staccatoBefore) {
            s.score->GetTrkBar(0, 0)->SetCurrent();
            note = static_cast<CRawNote*>(s.AddMark(note, 40));
            ASSERT_NE(note, nullptr);
        }
        s.score->GetBar(0)->Respace();
        s.SelectExtent(0, 0, 0, 0);
        s.doc->GetSelection()->Recount();
        auto* task = new CAddMarkTask;
        task->Attach(s.doc.get(), 4007, 30);
        s.doc->DoTask(task);
        const std::vector<CBarItem*> live = s.Live(0, 0);
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(static_cast<CRawNote*>(live[0])->MarkCount(), staccatoBefore ? 2 : 1);
        const RECT paper = s.score->GetPage(0)->GetPaperRect();
        int whole = 0, parts = 0;
        for (const PageDirtyRect& d : task->DirtyRects()) {
            EXPECT_EQ(d.page, 0);
            const bool coversPaper = d.rect.left <= paper.left && d.rect.top <= paper.top && d.rect.right >= paper.right &&
                                     d.rect.bottom >= paper.bottom;
            ++(coversPaper ? whole : parts);
        }
        EXPECT_EQ(whole, staccatoBefore ? 0 : 1);
        EXPECT_EQ(parts > 0, staccatoBefore);
    }
}

// A mark from a palette on a selection of whole bars, which holds the rests between the chords
// too: the arpeggio (30) goes on both chords and passes the rest by, a mark that rests take
// (40) goes on the chords and the rest alike. Undo gives every run back.
TEST(AddMark, ARestInTheSelectionTakesOnlyTheMarksRestsTake) {
    struct Case {
        int code;
        bool onRest;
    };
    for (const Case c : {Case{30, false}, Case{40, true}}) {
        SCOPED_TRACE(c.code);
        EditScore s;
        s.AddNote(0, 3, 0, 3, {60, 64, 67});
        s.AddRest(0, 3, 480, 0, false);
        static_cast<CRawHead*>(s.Live(0, 3).back())->SetNoteValue(3);
        s.AddNote(0, 3, 960, 2, {62, 65, 69});
        s.score->GetBar(3)->Respace();
        const auto before = s.AllRuns();
        for (CBarItem* item : s.Live(0, 3))
            if (item->IsNote()) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
            else item->Select();
        s.SelectExtent(0, 0, 3, 3);
        s.doc->GetSelection()->Recount();
        ChosenPaletteButton() = [code = c.code] { return code; };
        s.doc->OnCommandRange(4007);
        ChosenPaletteButton() = nullptr;
        std::vector<std::pair<bool, int>> marks;  // (rest, its marks' count) in run order
        for (CBarItem* item : s.Live(0, 3))
            if (item->IsNoteOrRest()) marks.emplace_back(item->IsRest(), static_cast<CRawHead*>(item)->MarkCount());
        const std::vector<std::pair<bool, int>> expected = {{false, 1}, {true, c.onRest ? 1 : 0}, {false, 1}};
        EXPECT_EQ(marks, expected);
        s.doc->Undo();
        EXPECT_EQ(s.AllRuns(), before);
    }
}

// The eighth of the note-value palette (1004) on four quarters of each of two tracks: a bar
// whose every track then holds four eighths holds 960 ticks; one whose other track keeps its
// quarters still holds 1,920, whichever track was timed last. The walk keeps the other tracks'
// shares of a bar's contents, so a share kept after its track changed would show here.
TEST(NoteValues, TheBarHoldsWhatItsTracksHoldAfterTheValuesChange) {
    struct Case {
        int firstTrack, lastTrack, contents;
    };
    for (const Case& c : {Case{0, 1, 960}, Case{0, 0, 1920}, Case{1, 1, 1920}}) {
        SCOPED_TRACE(c.firstTrack * 10 + c.lastTrack);
        EditScore s;
        for (int t = 0; t < 2; ++t)
            for (int time = 0; time < 1920; time += 480) s.AddNote(t, 4, time, 3, {60 + t}, 0, t >= c.firstTrack && t <= c.lastTrack);
        s.score->GetBar(4)->Respace();
        s.SelectExtent(c.firstTrack, c.lastTrack, 4, 4);
        s.doc->GetSelection()->Recount();
        s.doc->OnCommandRange(1004);
        EXPECT_EQ(s.score->GetBar(4)->GetContentLength(), c.contents);
        s.doc->Undo();
        EXPECT_EQ(s.score->GetBar(4)->GetContentLength(), 1920);
    }
}

// The eighth (1004) on the quarters of voice 0 of track 0's bar 4, which the timing of that track
// bar measures (track 1 holds nothing there). Beside them voice 1 holds three quarters: the
// track's longest voice, 1,440 ticks, is what the bar holds, not voice 0's four eighths (960).
// Or a whole-bar note (value 0) stands before one selected quarter: measured, the whole-bar note
// counts the meter's 1,920 ticks, so the bar held 1,920 + 480 = 2,400 ticks and then holds 1,920
// + 240 = 2,160 (timed, the note lasts as long as the bar stands, 2,400). Undo gives the bar's
// length back.
TEST(NoteValues, TheTimedTrackBarGivesItsBarWhatItsMeasureGives) {
    struct Case {
        const char* name;
        bool wholeBarNote;
        int before, after;
    };
    for (const Case& c : {Case{"a longer second voice", false, 1920, 1440}, Case{"a whole-bar note", true, 2400, 2160}}) {
        SCOPED_TRACE(c.name);
        EditScore s;
        if (c.wholeBarNote) {
            s.AddNote(0, 4, 0, 0, {60});
            s.AddNote(0, 4, 1920, 3, {62}, 0, true);
        } else {
            for (int time = 0; time < 1920; time += 480) s.AddNote(0, 4, time, 3, {60}, 0, true);
            for (int time = 0; time < 1440; time += 480) s.AddNote(0, 4, time, 3, {48}, 1);
        }
        s.score->GetBar(4)->Respace();
        ASSERT_EQ(s.score->GetBar(4)->GetContentLength(), c.before);
        s.SelectExtent(0, 0, 4, 4);
        s.doc->GetSelection()->Recount();
        s.doc->OnCommandRange(1004);
        int eighths = 0;
        for (CBarItem* item : s.Live(0, 4)) eighths += item->IsNote() && static_cast<CRawNote*>(item)->NoteValue() == 4;
        EXPECT_EQ(eighths, c.wholeBarNote ? 1 : 4);
        EXPECT_EQ(s.score->GetBar(4)->GetContentLength(), c.after);
        s.doc->Undo();
        EXPECT_EQ(s.score->GetBar(4)->GetContentLength(), c.before);
    }
}

// The eighth's redraw lists the page of each track bar whose values change. A note without marks
// lists its page whole: notes in bar 0 (page 0) and in the first bar of page 1 list both papers. A
// rest is measured: a rest alone in that bar of page 1 lists that page only, with the bar's
// rectangle grown by six line spaces on every side, short of the paper.
TEST(NoteValues, ThePageOfEachChangedTrackBarIsListed) {
    for (const bool notes : {true, false}) {
        SCOPED_TRACE(notes ? "notes" : "a rest");
        EditScore s;
        const int b1 = s.FirstBarOnPage(1);
        ASSERT_EQ(s.score->GetBar(b1)->GetPage(), s.score->GetPage(1));
        if (notes) {
            s.AddNote(0, 0, 0, 3, {60}, 0, true);
            s.AddNote(0, b1, 0, 3, {64}, 0, true);
        } else {
            s.AddRest(0, b1, 0, 0, true);
        }
        CTrkBar* tb1 = s.score->GetTrkBar(0, b1);
        tb1->SetCurrent();
        RECT bar{};
        tb1->GetBounds(&bar);
        const int grow = 6 * tb1->GetStaff()->Space();
        s.SelectExtent(0, 0, 0, b1);
        s.doc->GetSelection()->Recount();
        auto* task = new CDurationTask;
        task->Attach(s.doc.get(), 1004, 4);
        s.doc->DoTask(task);
        const auto covers = [](const RECT& r, const RECT& inner) {
            return r.left <= inner.left && r.top <= inner.top && r.right >= inner.right && r.bottom >= inner.bottom;
        };
        std::vector<int> pages;
        for (const PageDirtyRect& d : task->DirtyRects()) {
            pages.push_back(d.page);
            const RECT paper = s.score->GetPage(d.page)->GetPaperRect();
            EXPECT_EQ(covers(d.rect, paper), notes) << "page " << d.page;
            if (!notes)
                EXPECT_TRUE(covers(d.rect, RECT{bar.left - grow, bar.top - grow, bar.right + grow, bar.bottom + grow}));
        }
        EXPECT_EQ(pages, notes ? (std::vector<int>{0, 1}) : (std::vector<int>{1}));
    }
}

// The 32nd of the note-value palette (1006) on the quarters of two tracks' bars 0 and 1, where
// track 0's quarter in bar 1 continues a beam from its bar 0: the beam goes, and bar 0 is measured
// again without it. Track 0's bar 0 holds two tuplets (3 in the time of 2) that end before the
// beam, a triplet eighth (160 ticks) at the beam's start and a quarter after it. Timed first, that
// bar measures 160 + 60 = 220 ticks: the beam closes both tuplets before it. Without the beam they
// stand open at the eighth, which then counts as a triplet of the outer one too, 2/3 of 160: bar 0
// holds 106 2/3 + 60, 166 ticks, once track 1's quarter there becomes a 32nd (60) and is timed,
// after track 0's bar 1 took the beam away. A share of track 0's bar 0 kept from before the beam
// went gives 220. Undo gives the beam and the bar's 1,920 ticks back. (Beaming after entry is
// off: the walk takes no other beam away.)
TEST(NoteValues, ABeamTakenFromTheBarBeforeHasThatBarMeasuredAgain) {
    EditScore s;
    g_preferences.SetByte(Preferences::kBeam, 0);
    CTrkBar* first = s.score->GetTrkBar(0, 0);
    // Each record goes in front of those of its time: the eighth first, the tuplets last.
    CRawNote* eighth = s.AddNote(0, 0, 0, 4, {67});
    eighth->SetTupletCount(3);
    eighth->SetTupletSpace(2);
    eighth->SetPositionField(30);
    eighth->SetFlagBit(CRawHead::kBeamedBit, true);
    s.AddNote(0, 0, 160, 3, {69}, 0, true)->SetPositionField(50);
    first->SetCurrent();
    alignas(8) std::uint8_t beamBytes[CBeam::kSize] = {};
    rec::Put<std::int16_t>(beamBytes, rec::kSize, std::int16_t(CBeam::kSize));
    CBeam* beam = CBeam::Construct(beamBytes);
    beam->SetVoice(0);
    beam->SetSegmentCount(1);
    beam->SetPositionField(30);
    rec::Put(beam, CBeam::kStartPosition, std::int16_t(30));
    rec::Put(beam, CBeam::kEndPosition, std::int16_t(40));
    rec::Put(beam, CBeam::kBarSpan, std::uint8_t(1));
    ASSERT_NE(first->InsertCopy(beam), nullptr);
    for (int k = 0; k < 2; ++k) {
        alignas(8) std::uint8_t bytes[CTuplet::kSize];
        CTuplet* tuplet = CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 10, 0, 0, 20, 0, 0);
        ASSERT_NE(first->AddTuplet(*tuplet, 0), nullptr);
    }
    CRawNote* continuing = s.AddNote(0, 1, 0, 3, {67}, 0, true);
    continuing->SetPositionField(40);
    continuing->SetFlagBit(CRawHead::kBeamedBit, true);
    continuing->SetFlagBit(CRawHead::kContinuesBeamBit, true);
    s.AddNote(1, 0, 0, 3, {60}, 0, true)->SetPositionField(30);
    // Bar 0 of track 0 holds the two tuplets, the beam, the eighth and the quarter, in that order.
    std::vector<int> types;
    for (CBarItem* item : s.Live(0, 0)) types.push_back(item->TypeCode());
    ASSERT_EQ(types, (std::vector<int>{CTuplet::kType, CTuplet::kType, CBeam::kType, CNote::kType, CNote::kType}));
    s.SelectExtent(0, 1, 0, 1);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(1006);
    std::vector<int> left;
    for (CBarItem* item : s.Live(0, 0)) left.push_back(item->TypeCode());
    EXPECT_EQ(left, (std::vector<int>{CTuplet::kType, CTuplet::kType, CNote::kType, CNote::kType})) << "the beam went";
    EXPECT_EQ(s.score->GetBar(0)->GetContentLength(), 166);
    s.doc->Undo();
    left.clear();
    for (CBarItem* item : s.Live(0, 0)) left.push_back(item->TypeCode());
    EXPECT_EQ(left, types) << "the beam is back";
    EXPECT_EQ(s.score->GetBar(0)->GetContentLength(), 1920);
}

// Flip Direction, Stems Up and Stems Down over bars 1-4 of three tracks, each holding four
// quarters of voice 0 that are the second C5-D5 (staff positions 1 and 2), stems down: a run
// whose every record is a selected note without marks, of a voice the walk takes, whose stem
// turns alone, turns in one pass once the walk has listed its page whole (from the second track
// bar on), and comes to what the walk over its notes and the turn after it leave, which take every
// track bar where the document's redraw does not go into the operation (no page is listed whole).
// By hand: a chord turned up has C5 on the stem's side and D5 right of the stem (columns 0 and
// 1), one left down has D5 at the stem and C5 left of it (0 and -1); voice 1's lone C4 quarters,
// stems down, turn up where the walk takes voice 1; a slashed chord keeps its stem, laid out
// again as it stands. A note the walk takes is deselected; one it does not take keeps its
// selection.
TEST(FlipStems, AWholeRunTurnsInOnePassAsTheWalkOverItsNotesTurnsIt) {
    struct Case {
        const char* what;
        int command;
        bool voiceOne;     // voice 1 C4 quarters, stems down, beside voice 0's
        int voice;         // the insertion point's voice
        bool allVoices;    // the walk takes every voice from it on
        bool slash;        // voice 0's chords slashed: the stem stays
        bool keepSecond;   // voice 0's second chord of every bar not selected
        bool staccato;     // voice 0's first chord of every bar with a staccato
        bool upAfter[2];   // the stems of voice 0's taken chords and of voice 1's quarters after
    };
    const Case cases[] = {
        {"flipped", 35400, false, 0, false, false, false, false, {true, false}},
        {"flipped beside voice 1, voice 0 walked alone", 35400, true, 0, false, false, false, false, {true, false}},
        {"flipped, every voice walked", 35400, true, 0, true, false, false, false, {true, true}},
        {"flipped, every voice from voice 1 walked", 35400, true, 1, true, false, false, false, {false, true}},
        {"flipped, the chords slashed", 35400, false, 0, false, true, false, false, {false, false}},
        {"stems down", 35501, false, 0, false, false, false, false, {false, false}},
        {"stems up, the second chord not selected", 35500, false, 0, false, false, true, false, {true, false}},
        {"flipped, the first chord with a staccato", 35400, false, 0, false, false, false, true, {true, false}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2], undone[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (int time = 0; time < 1920; time += 480) {
                        CRawHead* placed = s.AddNote(t, b, time, 3, {72, 74}, 0, !(c.keepSecond && time == 480));
                        auto* chord = static_cast<CRawNote*>(placed);
                        chord->Head(0)->SetPosition(1);
                        chord->Head(1)->SetPosition(2);
                        chord->SetStemUpBit(false);
                        chord->LayoutChord();
                        if (c.slash) chord->SetFlagBit(CRawHead::kSlashBit, true);
                        if (c.staccato && time == 0) s.AddMark(chord, 1);
                        if (c.voiceOne) s.AddNote(t, b, time, 3, {60}, 1, true)->SetStemUpBit(false);
                    }
            for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
            s.doc->location.voice = std::uint16_t(c.voice);
            s.doc->location.allVoices = c.allVoices ? 1 : 0;
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->OnCommandRange(c.command);
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b) + ", time " +
                                     std::to_string(i->TimeField()));
                        ASSERT_TRUE(i->IsNote());
                        auto* note = static_cast<CRawNote*>(i);
                        const int v = i->VoiceField();
                        const bool walked = v == c.voice || (c.allVoices && v > c.voice);
                        const bool taken = walked && !(v == 0 && c.keepSecond && i->TimeField() == 480);
                        const bool up = taken ? c.upAfter[v] : false;
                        EXPECT_EQ(note->IsStemUp(), up);
                        EXPECT_EQ(i->IsSelectedBit(), !taken && !(v == 0 && c.keepSecond && i->TimeField() == 480));
                        if (v == 1) continue;
                        ASSERT_EQ(note->HeadCountField(), 2);
                        for (int k = 0; k < 2; ++k) {
                            const NoteHead* h = note->Head(k);
                            const int column = h->Pitch() == 72 ? (up ? 0 : -1) : 0;
                            const int other = h->Pitch() == 74 ? (up ? 1 : 0) : column;
                            EXPECT_EQ(h->Column(), h->Pitch() == 72 ? column : other) << "pitch " << h->Pitch();
                        }
                    }
            runs[intoTask] = s.AllRuns();
            // The undo gives every stem back, down; the snapshot lost the selection's marks.
            s.doc->Undo();
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) EXPECT_FALSE(static_cast<CRawNote*>(i)->IsStemUp());
            undone[intoTask] = s.AllRuns();
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
        EXPECT_TRUE(undone[1] == undone[0]) << c.what;
    }
}

// Flip Direction, Stems Up and Stems Down over lone heads in bars 1-4 of three tracks (four
// quarters a bar, every stem down or every stem up, each stem lengthened by 5 half steps), whose
// layout fields stand as no layout leaves them (column 1, dot
// offset -1, accidental offset 30, a head right of the stem, the note to be laid out again, the
// fret mark the other way from the shape's): a turned note is laid out as one head is, whatever
// the stem, the one pass over a run (from the second track bar on) as the walk over the notes
// (redraw not into the operation). By hand: column 0, no head right of the stem, nothing left to
// lay out; the dot beside a head on a line (even position) goes up a space (offset 1), none
// beside one in a space; the accidental's offset is 0, 12 with parentheses (their room), as it
// stood when the offsets are kept; the fret mark goes with shapes 32-57. A note whose stem does
// not turn keeps its fields; a stem's length stays; every note is deselected, head and all.
TEST(FlipStems, AWholeRunLaysEachTurnedLoneHeadOutAsOneHeadIsLaidOut) {
    struct Case {
        const char* what;
        int command;
        bool upBefore;
        int position, shape;
        bool parens, keep;
        bool turns;
        int dot, accOffset;  // after, where the stem turns
        bool fret;
    };
    const Case cases[] = {
        {"a space", 35400, false, 3, 0, false, false, true, 0, 0, false},
        {"a line", 35400, false, 4, 0, false, false, true, 1, 0, false},
        {"a space below", 35400, false, -3, 0, false, false, true, 0, 0, false},
        {"a line below, stems up before", 35400, true, -2, 0, false, false, true, 1, 0, false},
        {"parentheses", 35400, false, 1, 0, true, false, true, 0, 12, false},
        {"parentheses, offsets kept", 35400, false, 1, 0, true, true, true, 0, 30, false},
        {"fret shape 32", 35500, false, 0, 32, false, false, true, 1, 0, true},
        {"fret shape 57", 35400, false, 5, 57, false, false, true, 0, 0, true},
        {"shape 58", 35400, false, 5, 58, false, false, true, 0, 0, false},
        {"shape 31, stems down from up", 35501, true, 6, 31, false, false, true, 1, 0, false},
        {"stems down, none turns", 35501, false, 4, 40, true, false, false, 0, 0, false},
        {"stems up, none turns", 35500, true, -1, 0, false, false, false, 0, 0, false},
    };
    constexpr std::uint8_t kLengthened = 5 << 1;  // the stem byte's length adjustment, above its up bit
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> runs[2];
        for (const int intoTask : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (intoTask ? "" : ", every note walked"));
            EditScore s;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (int time = 0; time < 1920; time += 480) s.AddNote(t, b, time, 3, {72}, 0, true)->SetStemUpBit(c.upBefore);
            for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
            const bool staleFret = !CNote::IsFretShape(c.shape);
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        auto* note = static_cast<CRawNote*>(i);
                        NoteHead* h = note->Head(0);
                        h->SetPosition(c.position);
                        h->SetShape(c.shape);
                        h->SetColumn(1);
                        h->SetByte(NoteHead::kAccByte, std::uint8_t((c.parens ? NoteHead::kAccParens : 0) | 3));
                        h->SetAccidentalOffset(30);
                        note->SetFlagBit(CRawHead::kRightOfStemBit, true);
                        note->SetFlagsA(std::uint8_t(note->FlagsA() | CBarItem::kRelayoutBit));
                        note->SetNoteFlags(staleFret ? CRawNote::kFretNumbers : 0);
                        note->SetStemByte(std::uint8_t(kLengthened | (c.upBefore ? CRawNote::kStemUp : 0)));
                    }
            g_notation.keepAccidentalOffsets = c.keep;
            s.doc->redrawIntoTask = std::uint8_t(intoTask);
            s.SelectExtent(0, 2, 1, 4);
            s.doc->OnCommandRange(c.command);
            g_notation.keepAccidentalOffsets = false;
            for (int t = 0; t < 3; ++t)
                for (int b = 1; b <= 4; ++b)
                    for (CBarItem* i : s.Live(t, b)) {
                        SCOPED_TRACE("track " + std::to_string(t) + ", bar " + std::to_string(b) + ", time " +
                                     std::to_string(i->TimeField()));
                        auto* note = static_cast<CRawNote*>(i);
                        const NoteHead* h = note->Head(0);
                        const bool upAfter = c.turns ? !c.upBefore : c.upBefore;
                        EXPECT_EQ(int(note->StemByte()), kLengthened | (upAfter ? CRawNote::kStemUp : 0));
                        EXPECT_FALSE(i->IsSelectedBit());
                        EXPECT_FALSE(h->IsSelected());
                        EXPECT_EQ(h->Column(), c.turns ? 0 : 1);
                        EXPECT_EQ(h->DotOffset(), c.turns ? c.dot : -1);
                        EXPECT_EQ(int(h->AccidentalOffset()), c.turns ? c.accOffset : 30);
                        EXPECT_EQ(note->HasHeadRightOfStem(), !c.turns);
                        EXPECT_EQ((note->FlagsA() & CBarItem::kRelayoutBit) != 0, !c.turns);
                        EXPECT_EQ(note->HasFretNumbers(), c.turns ? c.fret : staleFret);
                        EXPECT_EQ(h->Shape(), c.shape);
                        EXPECT_EQ(h->Position(), c.position);
                    }
            runs[intoTask] = s.AllRuns();
        }
        EXPECT_TRUE(runs[1] == runs[0]) << c.what;
    }
}

// Flip Direction over bars 2-4 of three tracks of lone C5 quarters (four a bar, stems down),
// each track's C5 at the end of bar 1 tied to the one that opens bar 2: the tie lives in bar 1,
// and bar 2's run holds notes alone, the first a tie's end. A note at an end of a tie does not turn
// alone: its stem's update asks what hangs on it, and the tie, whose end turned, is to be laid out
// again. By hand: every selected stem up, bar 1's note still down, each tie flagged to be laid
// out again, bars 2-4 the same whether each run goes in one pass (from the second track bar on) or
// the walk takes every note (the redraw not into the operation).
TEST(FlipStems, ANoteAtATiesEndInAnotherBarDoesNotTurnAlone) {
    std::vector<std::vector<std::uint8_t>> runs[2];
    for (const int intoTask : {1, 0}) {
        SCOPED_TRACE(intoTask ? "runs in one pass" : "every note walked");
        EditScore s;
        for (int t = 0; t < 3; ++t)
            for (int b = 1; b <= 4; ++b)
                for (int time = 0; time < 1920; time += 480) s.AddNote(t, b, time, 3, {72}, 0, b > 1)->SetStemUpBit(false);
        for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
        for (int t = 0; t < 3; ++t) {
            auto* from = static_cast<CRawNote*>(s.Live(t, 1)[3]);
            auto* to = static_cast<CRawNote*>(s.Live(t, 2)[0]);
            from->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
            to->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
            alignas(8) std::uint8_t bytes[CTie::kSize] = {};
            CTie* made = CTie::Init(bytes, 0, 1440, from->PositionField(), to->PositionField(), 72 - 60, 0, true, true, false);
            made->SetPitch(72);
            ASSERT_NE(s.score->GetTrkBar(t, 1)->InsertCopy(made), nullptr);
        }
        s.doc->redrawIntoTask = std::uint8_t(intoTask);
        s.SelectExtent(0, 2, 2, 4);
        s.doc->OnCommandRange(35400);
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            int ties = 0;
            for (CBarItem* i : s.Live(t, 1)) {
                if (i->IsNote()) {
                    EXPECT_FALSE(static_cast<CRawNote*>(i)->IsStemUp());
                }
                if (!i->IsTie()) continue;
                ++ties;
                EXPECT_NE(i->FlagsA() & CBarItem::kRelayoutBit, 0) << "the tie is laid out again";
            }
            EXPECT_EQ(ties, 1);
            for (int b = 2; b <= 4; ++b)
                for (CBarItem* i : s.Live(t, b)) {
                    ASSERT_TRUE(i->IsNote());
                    EXPECT_TRUE(static_cast<CRawNote*>(i)->IsStemUp()) << "bar " << b << ", time " << i->TimeField();
                }
        }
        runs[intoTask] = s.AllRuns();
    }
    EXPECT_TRUE(runs[1] == runs[0]);
}

namespace {
// The notated note's behaviour that also counts the chords it lays out.
class CountedLayouts : public NoteBehaviour {
public:
    void LayoutChord(CBarItem& item) const override {
        ++count;
        NoteBehaviour::LayoutChord(item);
    }
    mutable int count = 0;
};
}  // namespace

// Flip Direction over bars 1-4 of three tracks of lone quarters (four a bar, stems down), track
// 1's notes of a class of their own whose behaviour is a note's that counts the chords it lays
// out, tracks 0 and 2's of the note's class: in one walk, each run turned in one pass is laid
// out as its own class says, track 1's 16 notes through their class (each counted once), the
// others' by the note's own layout (none counted). Every stem turns up, every note deselected.
TEST(FlipStems, RunsOfAnotherClassInOneWalkAreLaidOutThroughTheirClass) {
    static CountedLayouts counted;
    counted.count = 0;
    EditScore s;
    ItemClassInfo info = *ItemClasses().ByIndex(ItemClasses().IndexForCode(CNote::kType));
    info.behaviour = &counted;
    const std::uint32_t countedClass = ItemClasses().Add(info);
    for (int t = 0; t < 3; ++t)
        for (int b = 1; b <= 4; ++b)
            for (int time = 0; time < 1920; time += 480) {
                CRawNote* note = s.AddNote(t, b, time, 3, {72}, 0, true);
                note->SetStemUpBit(false);
                if (t == 1) note->SetClassIndex(countedClass);
            }
    for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
    s.SelectExtent(0, 2, 1, 4);
    s.doc->OnCommandRange(35400);
    EXPECT_EQ(counted.count, 16);
    for (int t = 0; t < 3; ++t)
        for (int b = 1; b <= 4; ++b)
            for (CBarItem* i : s.Live(t, b)) {
                EXPECT_EQ(i->ClassIndex() == countedClass, t == 1);
                EXPECT_TRUE(static_cast<CRawNote*>(i)->IsStemUp());
                EXPECT_FALSE(i->IsSelectedBit());
            }
}

// A run turned in one pass lays each turned chord out through its class, which a class whose
// behaviour is not the note's own changes: only the note's own layout is called directly.
TEST(FlipStems, AWholeRunLaysEachTurnedChordOutThroughItsClass) {
    struct Case {
        int command;
        int laidOut;  // three tracks of four bars of four quarters, every stem down before
        bool up;
    };
    const Case cases[] = {
        {35400, 48, true},   // every stem turns
        {35500, 48, true},   // every stem goes up
        {35501, 0, false},   // no stem turns: nothing is laid out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EditScore s;
        for (int t = 0; t < 3; ++t)
            for (int b = 1; b <= 4; ++b)
                for (int time = 0; time < 1920; time += 480) s.AddNote(t, b, time, 3, {72}, 0, true)->SetStemUpBit(false);
        for (int b = 1; b <= 4; ++b) ASSERT_TRUE(s.score->GetBar(b)->Respace());
        CountedLayouts counted;
        ASSERT_TRUE(ItemClasses().SetBehaviourForCode(CNote::kType, &counted));
        s.SelectExtent(0, 2, 1, 4);
        s.doc->OnCommandRange(c.command);
        ItemClasses().SetBehaviourForCode(CNote::kType, &NoteBehaviour::Instance());
        EXPECT_EQ(counted.count, c.laidOut);
        for (int t = 0; t < 3; ++t)
            for (int b = 1; b <= 4; ++b)
                for (CBarItem* i : s.Live(t, b)) {
                    EXPECT_EQ(static_cast<CRawNote*>(i)->IsStemUp(), c.up);
                    EXPECT_FALSE(i->IsSelectedBit());
                }
    }
}
