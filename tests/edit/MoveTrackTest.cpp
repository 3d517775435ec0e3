// Move to the track above (35602) and below (35603) through the document's command handler:
// whole notes and single heads, the voice they land in, the rests left behind, ties rebuilt, the
// edge tracks and the items that are not notes. Each move is undone to the bytes it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "edit/EditFixture.h"
#include "edit/MoveTrackTask.h"
#include "model/Clef.h"
#include "model/EditTask.h"
#include "model/NoteMark.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "notation/RawNote.h"
#include "platform/Theory.h"

using edittest::EditScore;

namespace {

std::vector<CRawNote*> Notes(EditScore& s, int t, int b) {
    std::vector<CRawNote*> out;
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNote()) out.push_back(static_cast<CRawNote*>(item));
    return out;
}

// A note whose heads stand where their pitches are written in the bar's clef and key.
CRawNote* Spelled(EditScore& s, int t, int b, int time, std::vector<int> pitches, bool selected = false) {
    CRawNote* note = s.AddNote(t, b, time, 3, pitches, 0, selected);
    int clef = 0, key = 0;
    s.score->GetTrkBar(t, b)->GetClefAndKeyAt(0, &clef, &key);
    for (int i = 0; i < note->HeadCountField(); ++i) {
        note->Head(i)->SetPosition(CTheory::PitchToStaffPos(note->Head(i)->Pitch(), clef, key));
        note->Head(i)->SetAccidental(0);
    }
    return note;
}

int Count(EditScore& s, int t, int b, bool (CBarItem::*kind)() const) {
    int n = 0;
    for (CBarItem* item : s.Live(t, b))
        if ((item->*kind)()) ++n;
    return n;
}

// The selection's extent over tracks t1-t2 of bar b, its count from the selected bits.
void Extent(EditScore& s, int t1, int t2, int b) {
    s.doc->location.allVoices = true;
    s.SelectExtent(t1, t2, b, b);
    s.doc->GetSelection()->Recount();
}

// Runs the command; the runs before (nothing selected) come back on undo.
void RunAndUndo(EditScore& s, int command, const std::vector<std::vector<std::uint8_t>>& before,
                const std::function<void()>& check) {
    const int undos = s.doc->GetUndoPosition();
    s.doc->OnCommandRange(command);
    check();
    EXPECT_EQ(s.doc->GetUndoPosition(), undos + 1);
    s.doc->Undo();
    EXPECT_EQ(s.AllRuns(), before);
}

}  // namespace

// A one-head untied note goes whole, with its mark and its place in time, into the lowest voice
// free over its length; the voice it left holds rests only.
TEST(MoveTrack, AnUntiedNoteMovesWholeIntoTheLowestFreeVoice) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "voice 0 below is taken" : "the track below is empty");
        EditScore s;
        CRawHead* note = s.AddNote(0, 2, 480, 3, {67});
        note = s.AddMark(note, 1);
        if (taken) s.AddNote(1, 2, 0, 2, {48});
        const auto before = s.AllRuns();
        static_cast<CRawNote*>(note)->SelectPart(CRawNote::kAllHeads);
        Extent(s, 0, 0, 2);
        RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
            EXPECT_TRUE(Notes(s, 0, 2).empty());
            EXPECT_GT(Count(s, 0, 2, &CBarItem::IsRest), 0);
            std::vector<CRawNote*> moved;
            for (CRawNote* n : Notes(s, 1, 2))
                if (n->Head(0)->Pitch() == 67) moved.push_back(n);
            ASSERT_EQ(moved.size(), 1u);
            EXPECT_EQ(moved[0]->TimeField(), 480);
            EXPECT_EQ(moved[0]->VoiceField(), taken ? 1 : 0);
            EXPECT_EQ(moved[0]->MarkCount(), 1);
            EXPECT_FALSE(moved[0]->IsSelectedBit());
        });
    }
}

// The notes of one bar moved together each take the lowest voice free over their length in the
// track below, counting the notes that stood there and the ones moved before them: a moved half
// note holds voice 0 against the quarter under its second beat, and a note that stood there holds
// voice 0 against the last quarter. A note that ends where another begins leaves the voice free.
TEST(MoveTrack, NotesMovedTogetherFillTheVoicesBelowInTurn) {
    EditScore s;
    s.AddNote(1, 2, 1440, 3, {48});  // stands below, voice 0, over the fourth beat
    const struct {
        int time, value, voice, pitch, landsIn;
        const char* why;
    } rows[] = {
        {0, 2, 0, 60, 0, "a half note over beats 1-2: nothing below sounds there"},
        {480, 3, 1, 62, 1, "beat 2: the half note moved before it holds voice 0"},
        {960, 3, 1, 64, 0, "beat 3: the half note ended where it begins"},
        {1440, 3, 0, 65, 1, "beat 4: the note that stood below holds voice 0"},
    };
    for (const auto& r : rows) s.AddNote(0, 2, r.time, r.value, {r.pitch}, r.voice);
    // Each note in the column of its time, as entry leaves it.
    for (const int t : {0, 1}) s.score->GetTrkBar(t, 2)->RecalcPositions(-1);
    const auto before = s.AllRuns();
    for (CRawNote* n : Notes(s, 0, 2)) n->SelectPart(CRawNote::kAllHeads);
    Extent(s, 0, 0, 2);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        EXPECT_TRUE(Notes(s, 0, 2).empty());
        const auto below = Notes(s, 1, 2);
        ASSERT_EQ(below.size(), std::size(rows) + 1);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.why);
            int found = 0;
            for (CRawNote* n : below)
                if (n->Head(0)->Pitch() == r.pitch) {
                    ++found;
                    EXPECT_EQ(n->TimeField(), r.time);
                    EXPECT_EQ(n->VoiceField(), r.landsIn);
                }
            EXPECT_EQ(found, 1);
        }
    });
}

// Where the moved notes of a bar land in the run below: each in front of the first record there
// of its time or later, counting the notes that went in before it, so notes of one time come in
// the reverse of the order they left in. Bar 2 of track 0 holds A (pitch 72, voice 0) and B (74,
// voice 1) at 0, B put in front of A, and C (76) at 480: they leave as B, A, C. Bar 2 of track 1
// holds D (48) at 0 and E (50) at 480 in voice 0. B takes voice 1 (D holds 0) in front of D; A
// voice 2 (D and B hold 0 and 1) in front of B; C voice 1 (E holds 0, B ends at 480) in front of
// E: A, B, D, C, E. Their times and the voices' order hold through the mending (rests go in
// behind the notes of their time).
TEST(MoveTrack, NotesOfOneTimeGoInFrontOfTheRecordsOfTheirTimeTheLastOneFirst) {
    EditScore s;
    s.AddNote(0, 2, 0, 3, {72}, 0);
    s.AddNote(0, 2, 0, 3, {74}, 1);
    s.AddNote(0, 2, 480, 3, {76}, 0);
    s.AddNote(1, 2, 0, 3, {48}, 0);
    s.AddNote(1, 2, 480, 3, {50}, 0);
    for (const int t : {0, 1}) s.score->GetTrkBar(t, 2)->RecalcPositions(-1);
    const auto before = s.AllRuns();
    std::vector<int> leaving;
    for (CRawNote* n : Notes(s, 0, 2)) {
        leaving.push_back(n->Head(0)->Pitch());
        n->SelectPart(CRawNote::kAllHeads);
    }
    ASSERT_EQ(leaving, (std::vector<int>{74, 72, 76}));
    Extent(s, 0, 0, 2);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        struct Landed {
            int pitch, time, voice;
            bool operator==(const Landed&) const = default;
        };
        std::vector<Landed> below;
        for (CRawNote* n : Notes(s, 1, 2)) below.push_back({n->Head(0)->Pitch(), n->TimeField(), n->VoiceField()});
        EXPECT_EQ(below, (std::vector<Landed>{{72, 0, 2}, {74, 0, 1}, {48, 0, 0}, {76, 480, 1}, {50, 480, 0}}));
    });
}

// Each moved note's stem is decided as entry decides it, counting the voices of the notes below
// and of the notes that went in before it, not after it. Into the empty bar 2 of track 1: a half
// note at 0 (pitch 79, staff position 19) into voice 0 alone, whose stem the automatic rule turns
// down for a head above the middle line; then a quarter at 480 (pitch 64, position 4) into voice
// 1, the half note holding voice 0 there, whose stem goes down as voice 1's beside another.
TEST(MoveTrack, EachMovedNotesStemCountsTheVoicesOfTheNotesInBeforeItAlone) {
    EditScore s;
    s.AddNote(0, 2, 0, 2, {79}, 0);
    s.AddNote(0, 2, 480, 3, {64}, 1);
    s.score->GetTrkBar(0, 2)->RecalcPositions(-1);
    const auto before = s.AllRuns();
    for (CRawNote* n : Notes(s, 0, 2)) n->SelectPart(CRawNote::kAllHeads);
    Extent(s, 0, 0, 2);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        const auto below = Notes(s, 1, 2);
        ASSERT_EQ(below.size(), 2u);
        for (CRawNote* n : below) {
            SCOPED_TRACE(n->Head(0)->Pitch());
            EXPECT_EQ(n->VoiceField(), n->Head(0)->Pitch() == 79 ? 0 : 1);
            EXPECT_FALSE(n->IsStemUp());
        }
    });
}

// A note of which some heads move goes below after the whole notes that left before it: in bar 2
// of track 0 a quarter (pitch 72, voice 0) at 0 leaves first, then the selected head (74) of a
// chord (74, 77) at 0 in voice 1. Below, the quarter goes into voice 0 and the head's note, in
// voice 1 (the quarter holds 0), in front of it; the chord keeps its head 77.
TEST(MoveTrack, ANoteMovedInPartGoesInAfterTheWholeNotesThatLeftBeforeIt) {
    EditScore s;
    s.AddNote(0, 2, 0, 3, {74, 77}, 1);
    s.AddNote(0, 2, 0, 3, {72}, 0);
    s.score->GetTrkBar(0, 2)->RecalcPositions(-1);
    const auto before = s.AllRuns();
    const auto above = Notes(s, 0, 2);
    ASSERT_EQ(above.size(), 2u);
    ASSERT_EQ(above[0]->Head(0)->Pitch(), 72);
    above[0]->SelectPart(CRawNote::kAllHeads);
    above[1]->SelectPart(0);
    Extent(s, 0, 0, 2);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        const auto left = Notes(s, 0, 2);
        ASSERT_EQ(left.size(), 1u);
        ASSERT_EQ(left[0]->HeadCountField(), 1);
        EXPECT_EQ(left[0]->Head(0)->Pitch(), 77);
        const auto below = Notes(s, 1, 2);
        ASSERT_EQ(below.size(), 2u);
        EXPECT_EQ(below[0]->Head(0)->Pitch(), 74);
        EXPECT_EQ(below[0]->VoiceField(), 1);
        EXPECT_EQ(below[1]->Head(0)->Pitch(), 72);
        EXPECT_EQ(below[1]->VoiceField(), 0);
    });
}

// The rests of the voices that took notes in the destination, and the marks of the voices in use
// there. In 4/4 (a quarter 480 ticks) quarters moved into voice 0 or 1 of bar 2 below:
// - four quarters into the voice free beside four quarters: the voice is full, no rest is made;
// - four quarters into a voice that held a whole rest: the rest goes, none is made;
// - the same with voice 1's stems fixed down (the entry's stem rule counts no voices there);
// - two quarters (0 and 480) beside four quarters: voice 1 is empty from 960 to the bar's end,
//   the second beat pair, which one half rest (value 2) fills.
// Either way the marks say which voices hold notes or rests: voices 0 and 1 beside four
// quarters, voice 0 alone where the whole rest stood.
TEST(MoveTrack, TheVoicesThatTookNotesAreFilledWithRestsWhereTheyAreNotFull) {
    struct Rest {
        int voice, time, value;
        bool operator==(const Rest&) const = default;
    };
    const struct {
        const char* what;
        bool quartersBelow, wholeRestBelow, stemsFixed;
        std::vector<int> movedTimes;
        std::vector<Rest> rests;
        std::vector<int> voicesUsed;
    } cases[] = {
        {"a full voice beside four quarters", true, false, false, {0, 480, 960, 1440}, {}, {0, 1}},
        {"a full voice in place of a whole rest", false, true, false, {0, 480, 960, 1440}, {}, {0}},
        {"a full voice whose stems are fixed", true, false, true, {0, 480, 960, 1440}, {}, {0, 1}},
        {"half a bar beside four quarters", true, false, false, {0, 480}, {{1, 960, 2}}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        if (c.stemsFixed) s.score->GetTrack(1)->SetVoiceStem(1, 2);
        for (const int time : c.movedTimes) s.AddNote(0, 2, time, 3, {67});
        if (c.quartersBelow)
            for (const int time : {0, 480, 960, 1440}) s.AddNote(1, 2, time, 3, {48});
        if (c.wholeRestBelow) s.AddRest(1, 2, 0, 0, false);
        // Each note and rest in the column of its time, as entry leaves it.
        for (const int t : {0, 1}) s.score->GetTrkBar(t, 2)->RecalcPositions(-1);
        const auto before = s.AllRuns();
        for (CRawNote* n : Notes(s, 0, 2)) n->SelectPart(CRawNote::kAllHeads);
        Extent(s, 0, 0, 2);
        RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
            int moved = 0;
            for (CRawNote* n : Notes(s, 1, 2)) moved += n->Head(0)->Pitch() == 67;
            EXPECT_EQ(moved, int(c.movedTimes.size()));
            std::vector<Rest> rests;
            for (CBarItem* item : s.Live(1, 2))
                if (item->IsRest()) rests.push_back({item->VoiceField(), item->TimeField(), int(static_cast<CRawHead*>(item)->NoteValue())});
            EXPECT_EQ(rests, c.rests);
            CTrkBar* tb = s.score->GetTrkBar(1, 2);
            for (int v = 0; v < 8; ++v)
                EXPECT_EQ(tb->VoiceUsed(v), std::count(c.voicesUsed.begin(), c.voicesUsed.end(), v) ? 1 : 0) << "voice " << v;
        });
    }
}

// Two tracks moved down together: track 1's bar 2 first takes track 0's selected notes (pitch
// 72) into the voice free below them, and then gives its own selected notes (pitch 48) to
// track 2. In 4/4 (a quarter 480 ticks), each a row below:
// - four quarters above go into voice 1 beside four quarters in voice 0, all four selected:
//   voice 0 keeps nothing and holds one whole rest at 0; track 2 takes the quarters into its
//   voice 0, full, with no rest;
// - the same with only the first two below selected (0 and 480): voice 0 keeps its quarters at
//   960 and 1440 behind one half rest (value 2) at 0; track 2 takes the two quarters and a half
//   rest at 960 after them;
// - a whole note above goes into voice 1 beside a quarter rest (0), a quarter (480) and a half
//   note (960) in voice 0, all selected: the rest is no note and stays for the mending, which
//   takes it away with the voice's other rests and fills the emptied voice with one whole rest;
//   track 2 takes the quarter and the half note behind a quarter rest (value 3) at 0.
// Track 0's bar is left with one whole rest in voice 0 each time, and bar 2 stays 1,920 long.
TEST(MoveTrack, ABarThatTookTheNotesAboveIsMendedForTheNotesThatLeaveIt) {
    struct Item {
        int voice, time;
        bool rest;
        int what;  // the first head's pitch of a note; a rest's value, -1 for a whole rest (0 or 1)
        bool operator<(const Item& o) const { return std::tie(voice, time, rest, what) < std::tie(o.voice, o.time, o.rest, o.what); }
        bool operator==(const Item&) const = default;
    };
    const auto items = [](EditScore& s, int t) {
        std::vector<Item> out;
        for (CBarItem* item : s.Live(t, 2)) {
            if (!item->IsNoteOrRest()) continue;
            const int value = int(static_cast<CRawHead*>(item)->NoteValue());
            out.push_back({item->VoiceField(), item->TimeField(), item->IsRest(),
                           item->IsRest() ? (value <= 1 ? -1 : value) : static_cast<CRawNote*>(item)->Head(0)->Pitch()});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Placed {
        int time, value;
        bool rest, selected;
    };
    const std::vector<Placed> quarters = {{0, 3, false, true}, {480, 3, false, true}, {960, 3, false, true}, {1440, 3, false, true}};
    const struct {
        const char* what;
        std::vector<Placed> above, below;
        std::vector<Item> track1, track2;
    } cases[] = {
        {"every quarter of voice 0 leaves",
         quarters,
         quarters,
         {{0, 0, true, -1}, {1, 0, false, 72}, {1, 480, false, 72}, {1, 960, false, 72}, {1, 1440, false, 72}},
         {{0, 0, false, 48}, {0, 480, false, 48}, {0, 960, false, 48}, {0, 1440, false, 48}}},
        {"the first two quarters of voice 0 leave",
         quarters,
         {{0, 3, false, true}, {480, 3, false, true}, {960, 3, false, false}, {1440, 3, false, false}},
         {{0, 0, true, 2}, {0, 960, false, 48}, {0, 1440, false, 48},
          {1, 0, false, 72}, {1, 480, false, 72}, {1, 960, false, 72}, {1, 1440, false, 72}},
         {{0, 0, false, 48}, {0, 480, false, 48}, {0, 960, true, 2}}},
        {"a selected rest stays as the notes of its voice leave",
         {{0, 1, false, true}},
         {{0, 3, true, true}, {480, 3, false, true}, {960, 2, false, true}},
         {{0, 0, true, -1}, {1, 0, false, 72}},
         {{0, 0, true, 3}, {0, 480, false, 48}, {0, 960, false, 48}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        const auto place = [&](int t, const std::vector<Placed>& records, int pitch) {
            for (const Placed& p : records) {
                if (p.rest) static_cast<CRawHead*>(s.AddRest(t, 2, p.time, 0, false))->SetNoteValue(p.value);
                else s.AddNote(t, 2, p.time, p.value, {pitch});
            }
        };
        place(0, c.above, 72);
        place(1, c.below, 48);
        // Each note and rest in the column of its time, as entry leaves it.
        for (const int t : {0, 1, 2}) s.score->GetTrkBar(t, 2)->RecalcPositions(-1);
        const auto before = s.AllRuns();
        for (const auto& [t, records] : {std::pair{0, &c.above}, std::pair{1, &c.below}})
            for (CBarItem* item : s.Live(t, 2))
                for (const Placed& p : *records)
                    if (p.selected && p.time == item->TimeField() && p.rest == item->IsRest()) {
                        if (item->IsNote()) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
                        else item->Select();
                    }
        s.doc->location.allVoices = true;
        s.SelectExtent(0, 1, 2, 2);
        s.doc->GetSelection()->Recount();
        RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
            EXPECT_EQ(items(s, 0), (std::vector<Item>{{0, 0, true, -1}}));
            std::vector<Item> track1 = c.track1;
            std::sort(track1.begin(), track1.end());
            EXPECT_EQ(items(s, 1), track1);
            EXPECT_EQ(items(s, 2), c.track2);
            EXPECT_EQ(s.score->GetBar(2)->GetLength(), 1920);
        });
    }
}

// Two of a chord's three heads move as a note of their own; the source keeps the third and its
// record is 32 bytes shorter.
TEST(MoveTrack, SelectedHeadsOfAChordMoveAsANoteOfTheirOwn) {
    EditScore s;
    s.AddNote(0, 1, 0, 3, {60, 64, 67});
    const auto before = s.AllRuns();
    const int size = Notes(s, 0, 1)[0]->RecordSizeField();
    CRawNote* chord = Notes(s, 0, 1)[0];
    chord->SelectPart(0);
    chord->SelectPart(2);
    Extent(s, 0, 0, 1);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        ASSERT_EQ(Notes(s, 0, 1).size(), 1u);
        CRawNote* left = Notes(s, 0, 1)[0];
        EXPECT_EQ(left->HeadCountField(), 1);
        EXPECT_EQ(left->Head(0)->Pitch(), 64);
        EXPECT_EQ(left->RecordSizeField(), size - 32);
        ASSERT_EQ(Notes(s, 1, 1).size(), 1u);
        CRawNote* moved = Notes(s, 1, 1)[0];
        ASSERT_EQ(moved->HeadCountField(), 2);
        EXPECT_EQ(moved->Head(0)->Pitch(), 60);
        EXPECT_EQ(moved->Head(1)->Pitch(), 67);
        EXPECT_EQ(moved->TimeField(), 0);
    });
}

// Two tied notes moved together are tied again in their new voice; a tie that ended at a moved
// head whose note stays is removed.
TEST(MoveTrack, TiesAreRebuiltInTheNewTrack) {
    EditScore s;
    Spelled(s, 0, 3, 0, {67}, true);
    Spelled(s, 0, 3, 480, {67}, true);
    s.score->GetTrkBar(0, 3)->RecalcPositions(-1);
    Extent(s, 0, 0, 3);
    s.doc->OnCommandRange(35300);
    ASSERT_EQ(Count(s, 0, 3, &CBarItem::IsTie), 1);
    s.doc->GetSelection()->ClearAll();
    const auto before = s.AllRuns();

    for (CRawNote* n : Notes(s, 0, 3)) n->SelectPart(CRawNote::kAllHeads);
    Extent(s, 0, 0, 3);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        EXPECT_TRUE(Notes(s, 0, 3).empty());
        EXPECT_EQ(Count(s, 0, 3, &CBarItem::IsTie), 0);
        const auto moved = Notes(s, 1, 3);
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[0]->VoiceField(), moved[1]->VoiceField());
        EXPECT_TRUE(moved[0]->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart);
        EXPECT_TRUE(moved[1]->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kTieEnd);
        EXPECT_EQ(Count(s, 1, 3, &CBarItem::IsTie), 1);
    });

    // Only the second note: the tie into it goes and the first note loses its tie start.
    Notes(s, 0, 3)[1]->SelectPart(CRawNote::kAllHeads);
    Extent(s, 0, 0, 3);
    RunAndUndo(s, CMoveTrackTask::kDown, before, [&] {
        ASSERT_EQ(Notes(s, 0, 3).size(), 1u);
        EXPECT_EQ(Count(s, 0, 3, &CBarItem::IsTie), 0);
        EXPECT_FALSE(Notes(s, 0, 3)[0]->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart);
        ASSERT_EQ(Notes(s, 1, 3).size(), 1u);
        EXPECT_FALSE(Notes(s, 1, 3)[0]->Head(0)->Byte(NoteHead::kLinkByte) & NoteHead::kTieEnd);
    });
}

// The first track moving up and the last moving down have nowhere to go: their notes are
// deselected and stay. A selected rest is deselected and stays too. Nothing selected leaves no
// undo entry.
TEST(MoveTrack, NotesWithoutADestinationAndOtherItemsStay) {
    EditScore s;
    const int last = s.score->GetTrackCount() - 1;
    s.AddNote(0, 0, 0, 3, {67});
    s.AddNote(last, 0, 0, 3, {48});
    s.AddRest(1, 0, 0, 0, false);
    const auto before = s.AllRuns();
    const struct {
        int track, command;
        bool (CBarItem::*kind)() const;
    } cases[] = {{0, CMoveTrackTask::kUp, &CBarItem::IsNote}, {last, CMoveTrackTask::kDown, &CBarItem::IsNote},
                 {1, CMoveTrackTask::kDown, &CBarItem::IsRest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        for (CBarItem* item : s.Live(c.track, 0))
            if ((item->*c.kind)()) item->SelectPart(CRawNote::kAllHeads), item->Select();
        Extent(s, c.track, c.track, 0);
        s.doc->OnCommandRange(c.command);
        for (CBarItem* item : s.Live(c.track, 0)) EXPECT_FALSE(item->IsSelectedBit());
        s.doc->GetSelection()->ClearAll();
        EXPECT_EQ(s.AllRuns(), before);
    }
    const int undos = s.doc->GetUndoCount();
    s.doc->GetSelection()->Reset();
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    EXPECT_EQ(s.doc->GetUndoCount(), undos);
}

// A note moved to a staff of another clef is written where its pitch stands in that clef.
TEST(MoveTrack, HeadsAreWrittenForTheDestinationsClef) {
    EditScore s;
    CRawNote* note = Spelled(s, 1, 0, 0, {64}, true);
    const int treble = note->Head(0)->Position();
    Extent(s, 1, 1, 0);
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    ASSERT_EQ(Notes(s, 2, 0).size(), 1u);
    int clef = 0, key = 0;
    s.score->GetTrkBar(2, 0)->GetClefAndKeyAt(0, &clef, &key);
    EXPECT_EQ(Notes(s, 2, 0)[0]->Head(0)->Position(), CTheory::PitchToStaffPos(64, clef, key));
    EXPECT_NE(Notes(s, 2, 0)[0]->Head(0)->Position(), treble);
}

// The clef in force at each moved note's place of the destination: a bass clef from an earlier
// bar of the system, and a treble clef inside the note's own bar for the notes past it.
TEST(MoveTrack, EachNoteIsWrittenForTheClefInForceAtItsPlaceOfTheDestination) {
    EditScore s;
    ASSERT_EQ(s.score->GetTrkBar(1, 0)->GetLine(), s.score->GetTrkBar(1, 1)->GetLine()) << "one system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(1, 0, 1));  // bass from the middle of bar 0
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(1, 1, 0));  // treble again from the middle of bar 1
    CRawNote* before = Spelled(s, 0, 1, 0, {64}, true);
    before->SetPositionField(0);
    CRawNote* after = Spelled(s, 0, 1, 1440, {64}, true);
    after->SetPositionField(837);
    const int treble = after->Head(0)->Position();
    ASSERT_EQ(treble, CTheory::PitchToStaffPos(64, 0, 0));
    Extent(s, 0, 0, 1);
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    const auto moved = Notes(s, 1, 1);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]->TimeField(), 0);
    EXPECT_EQ(moved[0]->Head(0)->Position(), CTheory::PitchToStaffPos(64, 1, 0)) << "under the bass clef";
    EXPECT_NE(moved[0]->Head(0)->Position(), treble);
    EXPECT_EQ(moved[1]->TimeField(), 1440);
    EXPECT_EQ(moved[1]->Head(0)->Position(), treble) << "past the treble clef";
    EXPECT_EQ(moved[1]->Head(0)->Pitch(), 64);
}

// A note past a clef in the middle of its own bar was written in that clef: moved to a staff of
// the clef the bar began with, it is written again for that staff; the note before the clef
// keeps its place.
TEST(MoveTrack, ANotePastAClefInItsOwnBarIsWrittenAgainFromThatClef) {
    EditScore s;
    int startClef = -1, destClef = -1, key = 0;
    s.score->GetTrkBar(0, 3)->GetClefAndKeyAt(0, &startClef, &key);
    s.score->GetTrkBar(1, 3)->GetClefAndKeyAt(0, &destClef, &key);
    ASSERT_EQ(startClef, 0) << "the voice's staff begins in the treble clef";
    ASSERT_EQ(destClef, 0) << "so does the piano's upper staff";
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(0, 3, 1));  // bass from the middle of bar 3
    CRawNote* before = Spelled(s, 0, 3, 0, {64}, true);
    before->SetPositionField(0);
    CRawNote* after = s.AddNote(0, 3, 1440, 3, {64}, 0, true);
    after->SetPositionField(837);
    after->Head(0)->SetPosition(CTheory::PitchToStaffPos(64, 1, 0));
    const int treble = CTheory::PitchToStaffPos(64, 0, 0);
    ASSERT_NE(after->Head(0)->Position(), treble);
    Extent(s, 0, 0, 3);
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    const auto moved = Notes(s, 1, 3);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]->TimeField(), 0);
    EXPECT_EQ(moved[0]->Head(0)->Position(), treble);
    EXPECT_EQ(moved[1]->TimeField(), 1440);
    EXPECT_EQ(moved[1]->Head(0)->Position(), treble) << "written again from the bass clef";
    EXPECT_EQ(moved[1]->Head(0)->Pitch(), 64);
}

// A track bar the notes of the track above went into is walked next as the bar its own notes
// leave, with the clef in the middle of it still read: tracks 0 and 1 move down together in bar
// 3, whose upper piano staff (track 1) turns to the bass clef in the middle and whose lower one
// (track 2) to the treble clef. E4 past the bass clef stands on the second ledger line above the
// bass staff; moved under the treble clef it goes to the treble staff's bottom line. E4 at the
// voice's bar start, under the treble clef, lands before the bass clef of track 1 and stays.
TEST(MoveTrack, ABarThatTookNotesReadsItsOwnClefAsTheNotesItLeavesGo) {
    EditScore s;
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(1, 3, 1));  // bass from the middle of track 1's bar 3
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(2, 3, 0));  // treble from the middle of track 2's bar 3
    const int treble = CTheory::PitchToStaffPos(64, 0, 0), bass = CTheory::PitchToStaffPos(64, 1, 0);
    ASSERT_NE(treble, bass);
    CRawNote* voice = Spelled(s, 0, 3, 0, {64}, true);
    voice->SetPositionField(0);
    CRawNote* piano = s.AddNote(1, 3, 1440, 3, {64}, 0, true);
    piano->SetPositionField(837);
    piano->Head(0)->SetPosition(bass);
    s.doc->location.allVoices = true;
    s.SelectExtent(0, 1, 3, 3);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    const auto intoOne = Notes(s, 1, 3);
    ASSERT_EQ(intoOne.size(), 1u);
    EXPECT_EQ(intoOne[0]->TimeField(), 0);
    EXPECT_EQ(intoOne[0]->Head(0)->Position(), treble) << "before the bass clef";
    const auto intoTwo = Notes(s, 2, 3);
    ASSERT_EQ(intoTwo.size(), 1u);
    EXPECT_EQ(intoTwo[0]->TimeField(), 1440);
    EXPECT_EQ(intoTwo[0]->Head(0)->Pitch(), 64);
    EXPECT_EQ(intoTwo[0]->Head(0)->Position(), treble) << "written again from the bass clef for the treble clef";
}

// A move over several bars of one system reads each bar's starting clef from the bars before
// it: a bass clef from the middle of the upper track's bar 0 holds over its bars 1 and 2, and one
// from the middle of the lower track's bar 1 holds over its bar 2 only. E4 stands twelve steps
// higher on a bass staff than on a treble staff (the treble staff's bottom line; the second
// ledger line above the bass staff, whose bottom line is G2), so a note written under the bass clef that lands under
// the treble clef goes twelve steps down, and one that lands under the bass clef stays.
TEST(MoveTrack, ClefsOfTheBarsWalkedBeforeHoldInTheLaterBarsOfBothTracks) {
    EditScore s;
    for (int b = 1; b <= 2; ++b)
        ASSERT_EQ(s.score->GetTrkBar(0, b)->GetLine(), s.score->GetTrkBar(0, 0)->GetLine()) << "bars 0-2 on one system";
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(0, 0, 1));  // the upper track: bass from the middle of bar 0
    ASSERT_NO_FATAL_FAILURE(s.PutClefInTheMiddle(1, 1, 1));  // the lower track: bass from the middle of bar 1
    const struct {
        int bar, steps;
        const char* why;
    } rows[] = {
        {1, -12, "bar 1: bass above, the treble clef still below (its clef comes later in the bar)"},
        {2, 0, "bar 2: bass in both tracks"},
    };
    int written[3] = {};
    for (const auto& r : rows) {
        CRawNote* note = Spelled(s, 0, r.bar, 0, {64}, true);
        note->SetPositionField(0);
        written[r.bar] = note->Head(0)->Position();
    }
    ASSERT_EQ(written[2], written[1]) << "both written under the bass clef";
    s.doc->location.allVoices = true;
    s.SelectExtent(0, 0, 0, 2);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const auto moved = Notes(s, 1, r.bar);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0]->Head(0)->Pitch(), 64);
        EXPECT_EQ(moved[0]->Head(0)->Position(), written[r.bar] + r.steps);
    }
}

// The first bar of a system begins with its staves' clefs, whatever the bar before it left: the
// lower track's staff is in the bass clef from the second system on, with no clef record in any
// bar. E4 written under the treble clef stays on the last bar of the first system and goes
// twelve steps up on the first bar of the second (see above).
TEST(MoveTrack, TheFirstBarOfASystemBeginsWithItsStavesClefs) {
    EditScore s;
    int later = -1;
    for (int b = 1; b < s.score->GetBarCount() && later < 0; ++b)
        if (s.score->GetBar(b)->GetLine() != s.score->GetBar(0)->GetLine()) later = b;
    ASSERT_GT(later, 0) << "a bar on the second system";
    CLine* first = s.score->GetBar(0)->GetLine();
    CLine* second = s.score->GetBar(later)->GetLine();
    for (CStaff* staff : {first->GetStaff(0), first->GetStaff(1), second->GetStaff(0)})
        ASSERT_EQ(staff->GetClef(), 0) << "treble";
    second->GetStaff(1)->SetClef(1);
    const struct {
        int bar, steps;
        const char* why;
    } rows[] = {
        {later - 1, 0, "the last bar of the first system: treble in both tracks"},
        {later, 12, "the first bar of the second system: the lower staff's bass clef"},
    };
    std::vector<int> written;
    for (const auto& r : rows) {
        CRawNote* note = Spelled(s, 0, r.bar, 0, {64}, true);
        note->SetPositionField(0);
        written.push_back(note->Head(0)->Position());
    }
    ASSERT_EQ(written[0], written[1]) << "both written under the treble clef";
    s.doc->location.allVoices = true;
    s.SelectExtent(0, 0, 0, later);
    s.doc->GetSelection()->Recount();
    s.doc->OnCommandRange(CMoveTrackTask::kDown);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].why);
        const auto moved = Notes(s, 1, rows[i].bar);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0]->Head(0)->Pitch(), 64);
        EXPECT_EQ(moved[0]->Head(0)->Position(), written[i] + rows[i].steps);
    }
}

// The bars a move left and entered are mended (rests filled, beamed and laid out again) with
// each track bar made current through the walk: only its track and staff are set while the bar
// stands current as the walk made it, and the whole making current is done again where a note's
// work left another bar current. Either way the walked track bar stands current at the end of
// its bar, in the system the bar lies on, with the track and staff of its own track; the note
// lands in the track below and the track it left keeps only rests.
TEST(MoveTrack, TheMendedBarsStandCurrentInTheWalkedBarsOwnSystem) {
    struct Watched : CMoveTrackTask {
        int watchBar = -1, strayBar = -1;
        CTrkBar *trkBarAfter = nullptr;
        CBar* barAfter = nullptr;
        CLine* lineAfter = nullptr;
        CTrack* trackAfter = nullptr;
        CStaff* staffAfter = nullptr;
        void DoItem() override {
            CMoveTrackTask::DoItem();
            // A note's work that reads a bar of another system leaves that bar current.
            if (strayBar >= 0) score->GetTrkBar(curTrack, strayBar)->SetCurrent();
        }
        void DoTrackBar() override {
            CMoveTrackTask::DoTrackBar();
            if (curBar != watchBar) return;
            trkBarAfter = g_model.currentTrkBar, barAfter = g_model.currentBar, lineAfter = g_model.currentLine;
            trackAfter = g_model.currentTrack, staffAfter = g_model.currentStaff;
        }
    };
    for (const bool stray : {false, true}) {
        SCOPED_TRACE(stray ? "each note's work left a bar of another system current" : "nothing else made current");
        EditScore s;
        int later = -1;
        for (int b = 1; b < s.score->GetBarCount() && later < 0; ++b)
            if (s.score->GetBar(b)->GetLine() != s.score->GetBar(0)->GetLine()) later = b;
        ASSERT_GT(later, 0) << "a bar on the second system";
        CLine* system = s.score->GetBar(later)->GetLine();
        s.AddNote(0, later, 480, 3, {67}, 0, true);
        Extent(s, 0, 0, later);
        auto* task = new Watched;
        task->watchBar = later;
        task->strayBar = stray ? 0 : -1;
        task->Attach(s.doc.get(), CMoveTrackTask::kDown, 1);
        task->SetReselect(false);
        s.doc->DoTask(task);
        EXPECT_EQ(task->trkBarAfter, s.score->GetTrkBar(0, later));
        EXPECT_EQ(task->barAfter, s.score->GetBar(later));
        EXPECT_EQ(task->lineAfter, system);
        EXPECT_EQ(task->trackAfter, s.score->GetTrack(0));
        EXPECT_EQ(task->staffAfter, system->GetStaff(0));
        EXPECT_TRUE(Notes(s, 0, later).empty());
        EXPECT_GT(Count(s, 0, later, &CBarItem::IsRest), 0);
        ASSERT_EQ(Notes(s, 1, later).size(), 1u);
        EXPECT_EQ(Notes(s, 1, later)[0]->TimeField(), 480);
        EXPECT_EQ(Notes(s, 1, later)[0]->Head(0)->Pitch(), 67);
    }
}

// Inside a note's work the walk makes track bars of the walked bar current in turn (the note's
// destination, the walked one, a third track's): each stands current with its own track and the
// staff of its track on the bar's system, whether the bar stood current as the walk made it or a
// bar of another system was made current in between.
TEST(MoveTrack, TrackBarsOfTheWalkedBarMadeCurrentInTurnStandWithTheirOwnTrackAndStaff) {
    struct Step {
        int track;
        bool strayFirst;  // a bar of another system made current before this step
    };
    const Step steps[] = {{1, false}, {0, false}, {1, false}, {2, false}, {1, false}, {0, false},
                          {1, true},  {0, false}, {0, false}, {2, false}, {0, true},  {1, false}};
    struct Seen {
        CTrkBar* trkBar;
        CBar* bar;
        CLine* line;
        CTrack* track;
        CStaff* staff;
    };
    struct Watched : CMoveTrackTask {
        const Step* steps = nullptr;
        int stepCount = 0, strayBar = -1;
        std::vector<Seen> seen;
        void DoItem() override {
            CMoveTrackTask::DoItem();
            for (int i = 0; i < stepCount; ++i) {
                if (steps[i].strayFirst) score->GetTrkBar(curTrack, strayBar)->SetCurrent();
                MakeCurrentInWalkedBar(score->GetTrkBar(steps[i].track, curBar));
                seen.push_back({g_model.currentTrkBar, g_model.currentBar, g_model.currentLine, g_model.currentTrack,
                                g_model.currentStaff});
            }
        }
    };
    EditScore s;
    ASSERT_GE(s.score->GetTrackCount(), 3);
    int later = -1;
    for (int b = 1; b < s.score->GetBarCount() && later < 0; ++b)
        if (s.score->GetBar(b)->GetLine() != s.score->GetBar(0)->GetLine()) later = b;
    ASSERT_GT(later, 0) << "a bar on the second system";
    CLine* system = s.score->GetBar(later)->GetLine();
    s.AddNote(0, later, 0, 3, {67}, 0, true);
    Extent(s, 0, 0, later);
    auto* task = new Watched;
    task->steps = steps;
    task->stepCount = int(std::size(steps));
    task->strayBar = 0;
    task->Attach(s.doc.get(), CMoveTrackTask::kDown, 1);
    task->SetReselect(false);
    s.doc->DoTask(task);
    ASSERT_EQ(task->seen.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + ", track " + std::to_string(steps[i].track));
        const Seen& seen = task->seen[i];
        EXPECT_EQ(seen.trkBar, s.score->GetTrkBar(steps[i].track, later));
        EXPECT_EQ(seen.bar, s.score->GetBar(later));
        EXPECT_EQ(seen.line, system);
        EXPECT_EQ(seen.track, s.score->GetTrack(steps[i].track));
        EXPECT_EQ(seen.staff, system->GetStaff(steps[i].track));
    }
}

// Each note the walk hands over finds the walked track bar current with its own track and staff,
// whether the note before it only joined the notes waiting for the destination or was moved in
// part (the notes waiting put in first, where there are any, the destination left current).
TEST(MoveTrack, EachNoteHandedOverFindsTheWalkedTrackBarCurrent) {
    struct Seen {
        CTrkBar* trkBar;
        CTrack* track;
        CStaff* staff;
    };
    struct Watched : CMoveTrackTask {
        std::vector<Seen> seen;
        void DoItem() override {
            seen.push_back({g_model.currentTrkBar, g_model.currentTrack, g_model.currentStaff});
            CMoveTrackTask::DoItem();
        }
    };
    // Quarters at 0, 480, 960 and 1440 in bar 1 of track 0, each a G, or a C-E chord of which the
    // C alone is selected (moved in part).
    const struct {
        std::vector<bool> chord;
        const char* why;
    } cases[] = {{{false, true, false, false}, "a note moved in part after a note that waits"},
                 {{true, false, false, false}, "a note moved in part first, none waiting"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EditScore s;
        std::vector<std::pair<int, int>> below;
        for (int i = 0; i < 4; ++i) {
            if (c.chord[std::size_t(i)]) {
                s.AddNote(0, 1, 480 * i, 3, {60, 64})->SelectPart(0);
                below.emplace_back(480 * i, 60);
            } else {
                s.AddNote(0, 1, 480 * i, 3, {67}, 0, true);
                below.emplace_back(480 * i, 67);
            }
        }
        Extent(s, 0, 0, 1);
        auto* task = new Watched;
        task->Attach(s.doc.get(), CMoveTrackTask::kDown, 1);
        task->SetReselect(false);
        s.doc->DoTask(task);
        CLine* system = s.score->GetBar(1)->GetLine();
        ASSERT_EQ(task->seen.size(), 4u);
        for (std::size_t i = 0; i < task->seen.size(); ++i) {
            SCOPED_TRACE("note " + std::to_string(i));
            EXPECT_EQ(task->seen[i].trkBar, s.score->GetTrkBar(0, 1));
            EXPECT_EQ(task->seen[i].track, s.score->GetTrack(0));
            EXPECT_EQ(task->seen[i].staff, system->GetStaff(0));
        }
        // Every G and the chord's C went below at their times; the chord's E stayed.
        ASSERT_EQ(Notes(s, 0, 1).size(), 1u);
        EXPECT_EQ(Notes(s, 0, 1)[0]->Head(0)->Pitch(), 64);
        std::vector<std::pair<int, int>> moved;
        for (CRawNote* n : Notes(s, 1, 1)) moved.emplace_back(n->TimeField(), n->Head(0)->Pitch());
        EXPECT_EQ(moved, below);
    }
}

// The undo keeps the bars from one before the walked bars to one after the last bar a selected
// note sounds into (the score's last bar at most): a quarter on the fourth beat of bar 2 ends
// with it, a half note there sounds 480 ticks into bar 3, one in the score's last bar but one into
// its last bar; walked bars that take the last bar already keep it. The track's bars saved are
// those whose copies hold a run.
TEST(MoveTrack, TheUndoKeepsTheBarsTheSelectedNotesSoundInto) {
    const int lastBar = EditScore().score->GetBarCount() - 1;
    const struct {
        int bar, value, firstWalked, lastWalked, firstKept, lastKept;
        const char* why;
    } rows[] = {
        {2, 3, 2, 2, 1, 3, "a quarter ending with bar 2"},
        {2, 2, 2, 2, 1, 4, "a half note sounding into bar 3"},
        {lastBar - 1, 2, lastBar - 1, lastBar - 1, lastBar - 2, lastBar, "a half note sounding into the last bar"},
        {2, 3, 2, lastBar, 1, lastBar, "walked bars reaching the last bar"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EditScore s;
        s.AddNote(0, r.bar, 1440, r.value, {67}, 0, true);
        s.doc->location.allVoices = true;
        s.SelectExtent(0, 0, r.firstWalked, r.lastWalked);
        s.doc->GetSelection()->Recount();
        s.doc->OnCommandRange(CMoveTrackTask::kDown);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        EXPECT_EQ(Notes(s, 1, r.bar).size(), 1u);
        const CScoreTask* task = s.doc->GetUndoEntry(0);
        std::vector<int> kept;
        for (int b = 0; b <= lastBar; ++b)
            if (const CTrkBar* copy = task->SavedTrackBar(0, b); copy && copy->GetRunHandle()) kept.push_back(b);
        std::vector<int> expected;
        for (int b = r.firstKept; b <= r.lastKept; ++b) expected.push_back(b);
        EXPECT_EQ(kept, expected);
    }
}
