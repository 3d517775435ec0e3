// Column widths and positions of a bar of a track, on the program's own notes and rests: what
// the script cases (tests/data/model/spacing) cannot build, ties into the next bar, collision
// marks taken back, lyric syllables of a measured width, and bars larger than any fixed table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "EntryTestSupport.h"
#include "model/BarSpacing.h"
#include "model/Clef.h"
#include "model/ItemClass.h"
#include "model/SystemStaff.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarTimes.h"

namespace {

using entrytest::EntryTest;
class Spacing : public EntryTest {};

// A record of the voice from a position to a position `bars` bars on, with its end bar and end
// position words where its kind keeps them: a two-ended item at 22 and 24, a hairpin at 24 and 26.
CBarItem* AddSpanning(CTrkBar* tb, int type, int time, int start, int bars, int end) {
    CBarItem* item = tb->NewItem(type, time);
    if (!item) return nullptr;
    const std::size_t at = type == 19 ? 24 : 22;
    item->SetPositionField(std::int16_t(start));
    rec::Put<std::int16_t>(item, at, std::int16_t(bars));
    rec::Put<std::int16_t>(item, at + 2, std::int16_t(end));
    return item;
}

TEST_F(Spacing, TwoEndedItemsAndHairpinsFollowTheirNotesWithinTheBarOnly) {
    CTrkBar* tb = TrkBar(0);
    AddNote(tb, {.time = 480});
    AddNote(tb, {.time = 1440});
    // Old positions of their own, as an earlier spacing left them.
    NotesAndRests(tb)[0]->SetPositionField(300);
    NotesAndRests(tb)[1]->SetPositionField(900);
    CBar* bar = tb->GetBar();
    const int at480 = bar->TickToFraction(480, false), at1440 = bar->TickToFraction(1440, false);
    struct Case {
        int type, time, start, bars, end;
        int wantStart, wantEnd;
        const char* what;
    } cases[] = {
        {30, 1440, 900, 1, 55, at1440, 55, "a tie into the next bar: its end there is left alone"},
        {27, 480, 300, 0, 900, at480, at1440, "a slur inside the bar"},
        {31, 480, 300, 0, 900, at480, at1440, "a tuplet over the two notes"},
        {19, 480, 300, 0, 900, at480, at1440, "a hairpin inside the bar"},
        {19, 1440, 900, 2, 300, at1440, 300, "a hairpin into a later bar"},
        {27, 480, 301, 0, 899, 301, 899, "a slur whose ends stand at no note's old column stays"},
    };
    for (const Case& c : cases) ASSERT_NE(AddSpanning(tb, c.type, c.time, c.start, c.bars, c.end), nullptr) << c.what;
    tb->RecalcPositions(-1);
    std::vector<CBarItem*> spanning;
    for (CBarItem* r : Live(tb))
        if (!r->IsNoteOrRest()) spanning.push_back(r);
    ASSERT_EQ(spanning.size(), std::size(cases));
    for (const Case& c : cases) {
        const auto it = std::find_if(spanning.begin(), spanning.end(), [&](CBarItem* r) {
            const std::size_t at = c.type == 19 ? 24 : 22;
            return r->TypeCode() == c.type && r->TimeField() == c.time && rec::Get<std::int16_t>(r, at) == c.bars &&
                   (r->PositionField() == c.wantStart) && rec::Get<std::int16_t>(r, at + 2) == c.wantEnd;
        });
        EXPECT_NE(it, spanning.end()) << c.what;
    }
}

// A syllable whose bounds are as wide as its word at 22 says, in twentieths.
class MeasuredSyllable : public BarItemBehaviour {
public:
    RECT* GetPartBounds(CScoreItem& item, RECT* rect, int) const override {
        *rect = RECT{0, 0, rec::Get<std::int16_t>(&item, 22), 100};
        return rect;
    }
    int ViewToTwentieths(CScoreItem&, int v) const override { return v; }
};

TEST_F(Spacing, LyricSyllablesKeepApartAndInsideTheBar) {
    const MeasuredSyllable syllableClass;
    struct Binding {
        std::uint32_t old = ItemClasses().IndexForCode(24);
        ~Binding() { ItemClasses().BindCode(24, old); }
    } keep;
    ItemClasses().BindCode(24, ItemClasses().Add({"CLyric", "CLyric", 24, 36, &syllableClass}));
    struct Syl {
        int time, width, flags = 0, verse = 0;
    };
    struct Case {
        const char* what;
        std::vector<Syl> syllables;
        // Wanted: columns' widths after and the first column's room in front, -1 where the
        // quarters' own stays.
        std::vector<int> space;
        int preSpace;
    };
    // Four quarters: each column takes the quarter's width q; the syllables are centred on them
    // unless extended (bit 1), and a hyphen (bit 0) asks for 120 between two instead of 60.
    CTrkBar* tb = TrkBar(0);
    for (int t : {0, 480, 960, 1440}) AddNote(tb, {.time = t});
    std::vector<SpacingColumn> columns(4);
    const auto measure = [&] {
        for (int i = 0; i < 4; ++i) columns[std::size_t(i)] = SpacingColumn{std::int16_t(i), std::int16_t(480 * i)};
        tb->MeasureColumns(columns.data(), 4);
    };
    measure();
    const int q = columns[0].space, before = columns[0].preSpace;
    ASSERT_GT(q, 200);
    const Case cases[] = {
        {"narrow syllables leave the columns alone; the first, at the bar's start, takes its half in front",
         {{0, 100}, {480, 100}, {960, 100}, {1440, 100}}, {-1, -1, -1, -1}, 50},
        {"a wide first syllable pushes room in front and apart from the next",
         {{0, 2 * q}, {480, 2 * q}}, {q + 60 + q, -1, -1, q}, q},
        {"a hyphen keeps 120 free", {{0, q}, {480, q, 1}, {960, q}}, {q + 60, q + 120, -1, -1}, q / 2},
        {"an extended syllable shares what it lacks over the columns to the next",
         {{0, 3 * q, 2}, {1440, 0}}, {q + 20, q + 20, q + 20, -1}, -1},
        {"verses keep apart on their own", {{0, 100}, {480, 2 * q, 0, 1}, {960, 2 * q, 0, 1}}, {-1, 2 * q + 60, -1, -1}, 50},
    };
    for (const Case& c : cases) {
        for (CBarItem* r : Live(tb))
            if (r->TypeCode() == 24) r->MarkRemoved();
        tb->Compact();
        for (const Syl& s : c.syllables) {
            CBarItem* lyric = tb->NewItem(24, s.time);
            ASSERT_NE(lyric, nullptr) << c.what;
            lyric->SetPositionField(std::int16_t(tb->GetBar()->TickToFraction(s.time, false)));
            rec::Put<std::uint8_t>(lyric, 16, std::uint8_t(s.flags));
            rec::Put<std::int16_t>(lyric, 22, std::int16_t(s.width));
            rec::Put<std::int16_t>(lyric, 28, std::int16_t(s.verse));
        }
        measure();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(columns[std::size_t(i)].space, c.space[std::size_t(i)] < 0 ? q : c.space[std::size_t(i)])
                << c.what << ", column " << i;
        EXPECT_EQ(columns[0].preSpace, c.preSpace < 0 ? before : std::max(before, c.preSpace)) << c.what;
    }
}

// Four quarters measured against five columns, as when another track holds an eighth at 240:
// each quarter's width q (as it measures over four columns of its own) goes to the column of
// its time, the one at 480 two columns after the first, those at 960 and 1,440 each the next
// one, the last the bar's last. The first quarter's width spreads over the columns it sounds
// through, half to 0 and half to 240; each later one keeps q; none asks room in front.
TEST_F(Spacing, EachNoteFindsTheColumnOfItsTimePastColumnsOfOtherTracks) {
    CTrkBar* tb = TrkBar(0);
    for (int t : {0, 480, 960, 1440}) AddNote(tb, {.time = t});
    std::vector<SpacingColumn> own(4);
    for (int i = 0; i < 4; ++i) own[std::size_t(i)] = SpacingColumn{std::int16_t(i), std::int16_t(480 * i)};
    tb->MeasureColumns(own.data(), 4);
    const int q = own[0].space;
    ASSERT_GT(q, 200);
    const int times[] = {0, 240, 480, 960, 1440};
    std::vector<SpacingColumn> columns(5);
    for (int i = 0; i < 5; ++i) columns[std::size_t(i)] = SpacingColumn{std::int16_t(i), std::int16_t(times[i])};
    tb->MeasureColumns(columns.data(), 5);
    const int wanted[] = {240 * q / 480, 240 * q / 480, q, q, q};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(columns[std::size_t(i)].space, wanted[i]) << "column " << i;
        EXPECT_EQ(columns[std::size_t(i)].preSpace, 0) << "column " << i;
    }
}

TEST_F(Spacing, NotesMovedApartStandInTheirColumnAgainOnceTheyNoLongerMeet) {
    CTrkBar* tb = TrkBar(0);
    AddNote(tb, {.time = 0, .heads = {1}, .up = true});
    AddNote(tb, {.time = 0, .heads = {0}, .voice = 1});
    tb->RecalcPositions(-1);
    auto shifted = [&] {
        int n = 0;
        for (CBarItem* r : NotesAndRests(tb)) n += static_cast<CRawNote*>(r)->IsShiftedRight();
        return n;
    };
    EXPECT_EQ(shifted(), 1);
    tb->RecalcPositions(-1);
    EXPECT_EQ(shifted(), 1) << "a second pass leaves exactly one shifted";
    for (CBarItem* r : NotesAndRests(tb, 1)) static_cast<CRawNote*>(r)->Head(0)->SetPosition(-2);
    tb->RecalcPositions(-1);
    EXPECT_EQ(shifted(), 0) << "a third apart: both in their column";
}

// 300 onsets (the design's copies held 256) and 40 grace notes before one note (it held 32).
TEST_F(Spacing, LongBarsOutgrowTheFixedTables) {
    CTrkBar* tb = TrkBar(0);
    constexpr int kOnsets = 300;
    std::vector<SpacingColumn> columns(kOnsets);
    for (int i = 0; i < kOnsets; ++i) {
        CNote* n = AddNote(tb, {.time = 6 * i, .value = 7});
        ASSERT_NE(n, nullptr);
        columns[std::size_t(i)].index = std::int16_t(i);
        columns[std::size_t(i)].time = std::int16_t(6 * i);
    }
    tb->MeasureColumns(columns.data(), kOnsets);
    for (int i = 0; i < kOnsets; ++i) EXPECT_GT(columns[std::size_t(i)].space, 0) << "column " << i;

    // The last note's slur end is found in the map past its 256th entry.
    CBarItem* lastNote = NotesAndRests(tb).back();
    lastNote->SetPositionField(1000);
    ASSERT_NE(AddSpanning(tb, 27, 0, 0, 0, 1000), nullptr);
    tb->RecalcPositions(-1);
    const int lastAt = tb->GetBar()->TickToFraction(6 * (kOnsets - 1), false);
    for (CBarItem* r : Live(tb))
        if (r->TypeCode() == 27) {
            EXPECT_EQ(rec::Get<std::int16_t>(r, 24), lastAt);
        }

    CTrkBar* next = TrkBar(1);
    AddNote(next, {.time = 960});
    for (int g = 0; g < 40; ++g) ASSERT_NE(AddNote(next, {.time = 960, .value = 4, .up = true, .grace = true}), nullptr);
    next->SortItems();
    next->RecalcPositions(-1);
    std::vector<int> graces;
    int notePosition = 0;
    for (CBarItem* r : NotesAndRests(next))
        if (static_cast<CRawHead*>(r)->IsGrace())
            graces.push_back(r->PositionField());
        else
            notePosition = r->PositionField();
    ASSERT_EQ(graces.size(), 40u);
    for (std::size_t g = 1; g < graces.size(); ++g) EXPECT_LT(graces[g - 1], graces[g]) << "grace " << g;
    EXPECT_LT(graces.back(), notePosition);
}

// The lengths told for a run (as the look at its times finds them, in run order) stand for each
// record of every voice: a bar-long note of voice 0 and four quarters of voice 1 at 0, 480, 960
// and 1,440, measured against those four columns. The quarters each keep their own width q at
// their column; the bar-long note (1,920 ticks in 4/4) spreads its width w over the columns it
// sounds through but the last, 480 x w / 1,920 to each.
TEST_F(Spacing, TheToldLengthsOfARunStandForEachRecordOfEveryVoice) {
    CTrkBar* tb = TrkBar(0);
    tb->GetBar()->SetContentLength(1920);
    ASSERT_NE(AddNote(tb, {.time = 0, .value = 0}), nullptr);
    for (int t : {0, 480, 960, 1440}) ASSERT_NE(AddNote(tb, {.time = t, .voice = 1, .up = true}), nullptr);
    const int q = GetAllotSpace(3, 0, 0), w = GetAllotSpace(0, 0, 0);
    std::vector<double> lengths;
    ASSERT_TRUE(trkbar::TimesStand(tb, lengths));
    ASSERT_EQ(lengths.size(), 5u);
    std::vector<SpacingColumn> columns(4);
    for (int i = 0; i < 4; ++i) columns[std::size_t(i)] = SpacingColumn{std::int16_t(i), std::int16_t(480 * i)};
    tb->MeasureColumns(columns.data(), 4, lengths.data());
    const int spread = 480 * w / 1920;
    const int wanted[] = {std::max(q, spread), std::max(q, spread), std::max(q, spread), q};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(columns[std::size_t(i)].space, wanted[i]) << "column " << i;
}

// A bar whose contents grow while it is spaced: track 1 (its staff hidden, so that it widens no
// column) holds five quarters of 4/4 while the bar still says 1,920 ticks, and track 0 one
// bar-long note, whose times stand. The respacing times track 1 again, which makes the bar 2,400
// ticks long, and the bar-long note then lasts 2,400: its width w spreads over the columns at 0,
// 480, 960 and 1,440, 480 x w / 2,400 to each (not 480 x w / 1,920, as its length before).
// Every note stands at the position the beat chart gives its time's column.
TEST_F(Spacing, ABarLongNoteSpreadsOverTheBarAsLongAsTheRespacingLeavesIt) {
    CTrkBar* tb = TrkBar(0);
    CTrkBar* other = TrkBar(0, 1);
    CBar* bar = tb->GetBar();
    ASSERT_NE(AddNote(tb, {.time = 0, .value = 0}), nullptr);
    for (int t : {0, 480, 960, 1440, 1920}) ASSERT_NE(AddNote(other, {.time = t}), nullptr);
    bar->SetContentLength(1920);
    bar->GetLine()->GetStaff(1)->SetShown(false);
    const int w = GetAllotSpace(0, 0, 0);
    ASSERT_GT(w, 100);
    ASSERT_TRUE(bar->RespaceUnlessStanding());
    EXPECT_EQ(bar->GetContentLength(), 2400);
    const CBarItem* chart = bar->GetBeatChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(beatchart::UsableCount(chart), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(beatchart::Field(chart, i, beatchart::kTime), 480 * i) << "column " << i;
        EXPECT_EQ(beatchart::Field(chart, i, beatchart::kSpace), 480 * w / 2400) << "column " << i;
    }
    for (CTrkBar* each : {tb, other})
        for (CBarItem* r : NotesAndRests(each))
            EXPECT_EQ(r->PositionField(), beatchart::Field(chart, r->TimeField() / 480, beatchart::kPosition))
                << "the note at " << r->TimeField() << " of track " << each->GetTrackIndex();
}

// After the bar's spacing each note stands at its column's position in the chart just written,
// whatever order the voices' times come in: voice 0's halves at 0 and 960 pass the column at
// 480, voice 1's quarters start again at 0, and a third voice holds one quarter at 1,440 alone.
// A bar spaced without timing whose last column lies at its end (five quarters while the bar
// says 1,920 ticks) puts the note there at 1,023: the last column runs to 1,024 over the ticks
// left in the bar, and none are left.
TEST_F(Spacing, EachNoteStandsAtItsColumnsPositionInTheChartJustWritten) {
    CTrkBar* tb = TrkBar(0);
    CBar* bar = tb->GetBar();
    bar->SetContentLength(1920);
    for (int t : {0, 960}) ASSERT_NE(AddNote(tb, {.time = t, .value = 2}), nullptr);
    for (int t : {0, 480, 960, 1440}) ASSERT_NE(AddNote(tb, {.time = t, .voice = 1, .up = true}), nullptr);
    ASSERT_NE(AddNote(tb, {.time = 1440, .heads = {-6}, .voice = 2}), nullptr);
    ASSERT_TRUE(bar->RespaceUnlessStanding());
    const CBarItem* chart = bar->GetBeatChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(beatchart::UsableCount(chart), 4);
    for (CBarItem* r : NotesAndRests(tb)) {
        ASSERT_EQ(beatchart::Field(chart, r->TimeField() / 480, beatchart::kTime), r->TimeField());
        EXPECT_EQ(r->PositionField(), beatchart::Field(chart, r->TimeField() / 480, beatchart::kPosition))
            << "voice " << r->VoiceField() << " at " << r->TimeField();
    }

    CTrkBar* full = TrkBar(1);
    CBar* next = full->GetBar();
    for (int t : {0, 480, 960, 1440, 1920}) ASSERT_NE(AddNote(full, {.time = t}), nullptr);
    next->SetContentLength(1920);
    ASSERT_TRUE(next->Respace(true));
    const CBarItem* nextChart = next->GetBeatChart();
    ASSERT_EQ(beatchart::UsableCount(nextChart), 5);
    const std::vector<CBarItem*> notes = NotesAndRests(full);
    ASSERT_EQ(notes.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(notes[i]->PositionField(), beatchart::Field(nextChart, int(i), beatchart::kPosition)) << "note " << i;
    EXPECT_EQ(notes[4]->PositionField(), 1023);
}

// A grace note stands its width and the note's room left of its note at the width the bar has
// when it is placed, each placing at its own width: a bar placed again after its system gave it
// another width moves its grace notes. A quarter grace note drawn at full size claims 180
// twentieths; its note, no accidental, 0 + 15. On a staff of space 6 those are 180 x 6 / 120 = 9
// and 15 x 6 / 120 = 0.75, rounded to 1: 10 in all, the distance from the note's x. With no
// lead-in, content 1,024 wide stands one x a position: the grace note 10 positions left of its
// note; 2,048 wide, two x a position: 5 left; 5,120 wide, 2 left.
TEST_F(Spacing, GraceNotesStandAtTheWidthTheirBarHasWhenPlaced) {
    CTrkBar* tb = TrkBar(0);
    CBar* bar = tb->GetBar();
    ASSERT_EQ(tb->GetStaff()->Space(), 6);
    CNote* grace = AddNote(tb, {.time = 960, .grace = true});
    ASSERT_NE(grace, nullptr);
    grace->CBaseItem::SetScale(100);
    ASSERT_NE(AddNote(tb, {.time = 960}), nullptr);
    tb->SortItems();
    bar->SetLeadInWidth(0);
    for (const auto [width, distance] : {std::pair{1024, 10}, std::pair{2048, 5}, std::pair{5120, 2}, std::pair{1024, 10}}) {
        bar->SetContentWidth(width);
        tb->RecalcPositions(-1);
        int gracePosition = -1, notePosition = -1;
        for (CBarItem* r : NotesAndRests(tb))
            (static_cast<CRawHead*>(r)->IsGrace() ? gracePosition : notePosition) = r->PositionField();
        EXPECT_EQ(notePosition, bar->TickToFraction(960, false)) << "content " << width;
        EXPECT_EQ(gracePosition, notePosition - distance) << "content " << width;
    }
}

// Placed for new widths alone (its notes standing where the placing by the chart put them), a
// grace note moves as the full placing at that width moves it (see the test before: 10
// positions left of its note at a content width of 1,024, 5 at 2,048, 2 at 5,120), and the note
// stays in its column. A note that does not stand in its column has the run left to the full
// placing: nothing is written.
TEST_F(Spacing, PlacedForNewWidthsGraceNotesMoveAsTheFullPlacingMovesThem) {
    CTrkBar* tb = TrkBar(0);
    CBar* bar = tb->GetBar();
    CNote* grace = AddNote(tb, {.time = 960, .grace = true});
    ASSERT_NE(grace, nullptr);
    grace->CBaseItem::SetScale(100);
    ASSERT_NE(AddNote(tb, {.time = 960}), nullptr);
    tb->SortItems();
    bar->SetLeadInWidth(0);
    bar->SetContentWidth(1024);
    const CBarItem* chart = bar->GetBeatChart();
    ASSERT_NE(chart, nullptr);
    tb->RecalcPositions(-1, chart);
    const int column = bar->TickToFraction(960, false);
    const auto positions = [&] {
        std::pair<int, int> graceAndNote{-1, -1};
        for (CBarItem* r : NotesAndRests(tb))
            (static_cast<CRawHead*>(r)->IsGrace() ? graceAndNote.first : graceAndNote.second) = r->PositionField();
        return graceAndNote;
    };
    ASSERT_EQ(positions(), std::make_pair(column - 10, column));
    for (const auto [width, distance] : {std::pair{2048, 5}, std::pair{5120, 2}, std::pair{1024, 10}}) {
        bar->SetContentWidth(width);
        EXPECT_TRUE(tb->PlaceForNewWidths(chart)) << "content " << width;
        EXPECT_EQ(positions(), std::make_pair(column - distance, column)) << "content " << width;
    }
    for (CBarItem* r : NotesAndRests(tb))
        if (!static_cast<CRawHead*>(r)->IsGrace()) r->SetPositionField(std::int16_t(column + 1));
    bar->SetContentWidth(2048);
    EXPECT_FALSE(tb->PlaceForNewWidths(chart));
    EXPECT_EQ(positions(), std::make_pair(column - 10, column + 1)) << "nothing written";
}

// Runs whose notes and rests stand where the bar's spacing placed them, placed again for new
// widths: the placing for new widths writes the bytes the full placing writes, in runs that hold
// what the widths move (grace notes, clefs, a beam of grace notes) beside collisions of voices,
// items attached to notes and whole rests. Each case's grace notes move (their bytes change).
TEST_F(Spacing, APlacingForNewWidthsWritesWhatTheFullPlacingWrites) {
    struct Case {
        const char* what;
        std::function<void(CTrkBar*)> build;
        // The bar after holds a case of its own (in which nothing moves).
        std::function<void(CTrkBar*)> next;
    };
    const Case cases[] = {
        {"grace notes of two voices before notes a second apart, the other voice's grace note first in the run",
         [&](CTrkBar* tb) {
             // Each goes in front of those of its time: the run reads g1, g0, n0, n1.
             AddNote(tb, {.time = 480, .heads = {-1}, .voice = 1});
             AddNote(tb, {.time = 480, .heads = {0}, .up = true});
             AddNote(tb, {.time = 480, .heads = {2}, .up = true, .grace = true});
             AddNote(tb, {.time = 480, .heads = {-3}, .voice = 1, .grace = true});
             AddNote(tb, {.time = 1440, .heads = {0}, .voice = 1});
         },
         nullptr},
        {"a clef inside the bar before a note led by two grace notes",
         [&](CTrkBar* tb) {
             AddNote(tb, {.time = 0});
             AddNote(tb, {.time = 960});
             AddNote(tb, {.time = 960, .heads = {3}, .grace = true});
             AddNote(tb, {.time = 960, .heads = {1}, .grace = true});
             CBarItem* clef = tb->NewItem(CClef::kTypeCode, 960);
             ASSERT_NE(clef, nullptr);
             clef->SetPositionField(500);
         },
         nullptr},
        {"a beam of two grace notes, a tie from the note before to their note and a lyric",
         [&](CTrkBar* tb) {
             AddNote(tb, {.time = 0});
             AddNote(tb, {.time = 960});
             AddNote(tb, {.time = 960, .heads = {2}, .grace = true});
             AddNote(tb, {.time = 960, .heads = {4}, .grace = true});
             CBar* bar = tb->GetBar();
             std::vector<int> graces;
             for (CBarItem* r : NotesAndRests(tb))
                 if (static_cast<CRawHead*>(r)->IsGrace()) graces.push_back(r->PositionField());
             ASSERT_EQ(graces.size(), 2u);
             CBarItem* beam = tb->NewItem(entry::kBeamType, 960);
             ASSERT_NE(beam, nullptr);
             ASSERT_GE(beam->RecordSizeField(), entry::kBeamSegment0 + entry::kSegmentSize);
             rec::Put<std::uint8_t>(beam, entry::kBeamFlags, 0x02);
             rec::Put<std::uint8_t>(beam, entry::kBeamSegments, 1);
             rec::Put<std::int16_t>(beam, entry::kBeamSegment0 + entry::kSegStart, std::int16_t(graces[0]));
             rec::Put<std::int16_t>(beam, entry::kBeamSegment0 + entry::kSegEnd, std::int16_t(graces[1]));
             ASSERT_NE(AddSpanning(tb, 30, 0, bar->TickToFraction(0, false), 0, bar->TickToFraction(960, false)), nullptr);
             CBarItem* lyric = tb->NewItem(24, 960);
             ASSERT_NE(lyric, nullptr);
             lyric->SetPositionField(std::int16_t(bar->TickToFraction(960, false)));
         },
         nullptr},
        {"a whole rest of another voice at its column; after it, a lone whole rest beside a grace note led to no note",
         [&](CTrkBar* tb) {
             AddNote(tb, {.time = 960});
             AddNote(tb, {.time = 960, .grace = true});
             AddRest(tb, 0, 0, 2);
         },
         [&](CTrkBar* tb) {
             for (CBarItem* r : Live(tb)) r->MarkRemoved();
             tb->Compact();
             AddRest(tb, 0, 0, 0);
             AddNote(tb, {.time = 960, .voice = 1, .grace = true});
         }},
    };
    ASSERT_GE(score->GetBarCount(), 2 * int(std::size(cases)));
    int b = 0;
    for (const Case& c : cases) {
        const int count = c.next ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            CTrkBar* tb = TrkBar(b + k);
            (k == 0 ? c.build : c.next)(tb);
            CBar* bar = tb->GetBar();
            ASSERT_TRUE(bar->Respace(true)) << c.what;
            const CBarItem* chart = bar->GetBeatChart();
            bar->SetContentWidth(bar->GetContentWidth() * 3 + 41);
            bar->SetLeadInWidth(bar->GetLeadInWidth() * 2 + 7);
            tb = TrkBar(b + k);
            const auto bytes = [&] {
                const auto* run = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
                return std::vector<std::uint8_t>(run, run + tb->GetRunLength());
            };
            const std::vector<std::uint8_t> stood = bytes();
            tb->RecalcPositions(-1, chart);
            const std::vector<std::uint8_t> full = bytes();
            if (k == 0) EXPECT_NE(full, stood) << c.what << ": the widths move something";
            std::copy(stood.begin(), stood.end(), reinterpret_cast<std::uint8_t*>(tb->GetItems()));
            EXPECT_TRUE(tb->PlaceForNewWidths(chart)) << c.what << ", bar " << b + k;
            EXPECT_EQ(bytes(), full) << c.what << ", bar " << b + k;
        }
        b += 2;
    }
}

// A tie from the bar before ends in this bar at the column of the note it arrives at: placed at
// a new column, the note takes the tie's end along (the bar before changes), while a tie ending
// where no note stood, and one of another voice, stay. Placed again at the columns it stands at,
// no note moves and no end either.
TEST_F(Spacing, TiesFromTheBarBeforeFollowTheNoteTheyArriveAt) {
    CTrkBar* before = TrkBar(0);
    ASSERT_NE(AddNote(before, {.time = 1440}), nullptr);
    CTrkBar* tb = TrkBar(1);
    ASSERT_NE(AddNote(tb, {.time = 0}), nullptr);
    ASSERT_NE(AddNote(tb, {.time = 960, .voice = 1}), nullptr);
    CBarItem* note = NotesAndRests(tb, 0).at(0);
    const int column = tb->GetBar()->TickToFraction(0, false);
    constexpr int kOld = 300;
    ASSERT_NE(column, kOld);
    note->SetPositionField(kOld);
    // Each tie told apart by its start in the bar before.
    struct Case {
        int start, voice, end, wantEnd;
        const char* what;
    } cases[] = {
        {700, 0, kOld, column, "the tie into the note"},
        {701, 0, kOld + 1, kOld + 1, "a tie ending where no note stood"},
        {702, 1, kOld, kOld, "a tie of the other voice"},
    };
    for (const Case& c : cases) {
        CBarItem* tie = AddSpanning(before, 30, 1440, c.start, 1, c.end);
        ASSERT_NE(tie, nullptr) << c.what;
        tie->SetFlagsB(std::uint8_t((tie->FlagsB() & ~(7 << CBarItem::kVoiceShift)) | c.voice << CBarItem::kVoiceShift));
    }
    const auto endOf = [&](int start) {
        for (CBarItem* r : Live(before))
            if (r->TypeCode() == 30 && r->PositionField() == start) return int(rec::Get<std::int16_t>(r, 24));
        return -1;
    };
    tb->RecalcPositions(-1);
    EXPECT_EQ(NotesAndRests(tb, 0).at(0)->PositionField(), column);
    for (const Case& c : cases) EXPECT_EQ(endOf(c.start), c.wantEnd) << c.what;
    // Placed again at the columns it stands at: the tie now ending at the note's column stays
    // there, and so does one that ends at the note's old column.
    for (CBarItem* r : Live(before))
        if (r->TypeCode() == 30 && r->PositionField() == 701) rec::Put<std::int16_t>(r, 24, std::int16_t(kOld));
    tb = TrkBar(1);
    tb->RecalcPositions(-1);
    EXPECT_EQ(endOf(700), column);
    EXPECT_EQ(endOf(701), kOld);
    EXPECT_EQ(endOf(702), kOld);
}

}  // namespace
