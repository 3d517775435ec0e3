// The selection of a document: marking items widens the extent and counts them by kind, the
// clone keeps the whole object, deselecting everything unboxes every bar and leaves no mark in
// the score (an undo included), recounting renews what deselecting one part leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "edit/Commands.h"
#include "edit/DeleteTask.h"
#include "edit/EditFixture.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/ViewInterface.h"
#include "platform/PlatformGlobals.h"
#include "platform/StdDlgGlobals.h"
#include "support/TestData.h"

namespace {

using edittest::EditScore;

// Passed as the head argument of MarkItem and DeselectItem to address an item as a whole; a head
// index such as 1 addresses that one head of a chord.
constexpr int kWhole = CSelect::kWhole;

CTrkBar* TB(EditScore& s, int t, int b) { return s.score->GetTrkBar(t, b); }

// Bit 0 of a track bar's flags is its box. The tests set it by or-ing 1 into the present flags,
// because the same byte holds other flags, such as the one behind IsLast.
bool Boxed(EditScore& s, int t, int b) { return (TB(s, t, b)->GetFlags() & 1) != 0; }

// Every selected record and head of the score: (track, bar, item index, head or -1).
std::vector<std::vector<int>> Marks(CScore& score) {
    // The order is fixed by the walk (track, bar, position in the run, an item before its heads),
    // so two results can be compared with == to tell whether a selection came back exactly.
    std::vector<std::vector<int>> out;
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            // The index counts the records passed, marked or not, so it names the place in the
            // run. An item inserted or removed in front of a marked one therefore changes the
            // result too.
            int k = 0;
            // The run ends at a null pointer or at a record of type code 255; that end record is
            // not looked at for marks.
            for (CBarItem* i = score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem(), ++k) {
                if (i->IsSelectedBit()) out.push_back({t, b, k, -1});
                if (i->IsNoteOrRawNote())
                    for (int h = 0; h < static_cast<CRawNote*>(i)->HeadCountField(); ++h)
                        if (static_cast<CRawNote*>(i)->Head(h)->IsSelected()) out.push_back({t, b, k, h});
            }
            // Items that belong to the bar and not to a track are entered with track -1. They are
            // met again in each track's pass, so one such mark appears once per track, which
            // alters neither a comparison of two results nor a test for emptiness.
            CItemArray* own = score.GetBar(b)->GetItemArray();
            for (int i = 0; own && i < own->GetCount(); ++i)
                if (static_cast<CBarItem*>(own->GetAt(i))->IsSelectedBit()) out.push_back({-1, b, i, -1});
        }
    return out;
}

// The counters get values that differ from one another, so a count copied into the wrong field
// shows up as well as one not copied. The redraw list is checked separately, because the clone
// must own it and not share it with the original.
TEST(Selection, TheCloneCopiesTheWholeObject) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    sel->itemCount = 7, sel->noteCount = 3, sel->rawNoteCount = 2, sel->specialNoteCount = 1;
    sel->beamCount = 4, sel->chordCount = 5, sel->boxedCount = 6;
    sel->anchorTrack = 2, sel->anchorBar = 9, sel->anchorTime = 480, sel->anchorPosition = 256;
    sel->rectMode = 1;
    sel->invalidRect = RECT{1, 2, 3, 4};
    // The six bounds become 10 to 15 below and 20 to 25 above, so a swap of the two arrays or a
    // shift by one index would be seen.
    for (int i = 0; i < 6; ++i) sel->lower[i] = std::int16_t(10 + i), sel->upper[i] = std::int16_t(20 + i);
    sel->AddDirtyRect(RECT{0, 0, 10, 10}, 0);
    sel->AddDirtyRect(RECT{5, 5, 30, 12}, 0);  // one entry per page, unioned
    sel->AddDirtyRect(RECT{1, 1, 2, 2}, 3);
    sel->AddDirtyRect(RECT{4, 4, 4, 9}, 3);    // empty: ignored

    // Clone hands out an object that the caller owns; the unique_ptr frees it at the end of the
    // test.
    std::unique_ptr<CSelect> copy(static_cast<CSelect*>(sel->Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->itemCount, 7);
    EXPECT_EQ(copy->noteCount, 3);
    EXPECT_EQ(copy->rawNoteCount, 2);
    EXPECT_EQ(copy->specialNoteCount, 1);
    EXPECT_EQ(copy->beamCount, 4);
    EXPECT_EQ(copy->chordCount, 5);
    EXPECT_EQ(copy->boxedCount, 6);
    EXPECT_EQ(copy->anchorTrack, 2);
    EXPECT_EQ(copy->anchorBar, 9);
    EXPECT_EQ(copy->anchorTime, 480);
    EXPECT_EQ(copy->anchorPosition, 256);
    EXPECT_EQ(copy->rectMode, 1);
    // The document and the score are referred to and not duplicated: the clone points at the same
    // two objects as the original.
    EXPECT_EQ(copy->document, s.doc.get());
    EXPECT_EQ(copy->score, s.score);
    EXPECT_EQ(copy->invalidRect.right, 3);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(copy->lower[i], 10 + i);
        EXPECT_EQ(copy->upper[i], 20 + i);
    }
    // Four rectangles were added but two entries stand: the first two share page 0, and the last
    // one for page 3 has left equal to right and so no width.
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->RedrawEntry(0)->page, 0);
    // The union of (0, 0, 10, 10) and (5, 5, 30, 12) reaches to 30 on the right and 12 at the
    // bottom; the second rectangle alone gives both values.
    EXPECT_EQ(copy->RedrawEntry(0)->rect.right, 30);
    EXPECT_EQ(copy->RedrawEntry(0)->rect.bottom, 12);
    EXPECT_EQ(copy->RedrawEntry(1)->page, 3);
    EXPECT_NE(copy->GetData(), sel->GetData()) << "the clone holds its own redraw list";
    sel->Reset();
    EXPECT_EQ(copy->GetCount(), 2) << "resetting the original leaves the clone";
    EXPECT_EQ(sel->GetCount(), 0);
    EXPECT_EQ(sel->rectMode, 0);
    // An empty extent is turned inside out, 32767 below and -1 above, so the first bar marked is
    // smaller than the one and larger than the other and replaces both.
    EXPECT_EQ(sel->lower[kExtentBar], 32767);
    EXPECT_EQ(sel->upper[kExtentBar], -1);
}

// The time and position bounds belong to the end bars and are not the smallest and largest over
// the selection: the lower ones come from the items of the lowest bar, the upper ones from those
// of the highest bar.
TEST(Selection, MarkingItemsWidensTheExtent) {
    struct Mark {
        int track, bar, time;
    };
    struct Case {
        const char* why;
        std::vector<Mark> marks;
        int lowerBar, lowerTime, upperBar, upperTime, lowerTrack, upperTrack;
    };
    // In the second case bar 3 first gives the lower time 0; bar 1 then becomes the lower bar, and
    // its 960 must replace that 0 although it is larger. The third case mirrors this above: bar 6
    // with 480 replaces the 1440 of bar 4. In the fourth, bar 3 lies between bars 1 and 5, so its
    // time 0 changes nothing.
    const Case cases[] = {
        {"one bar in any order", {{0, 2, 960}, {0, 2, 0}, {0, 2, 1440}, {0, 2, 480}}, 2, 0, 2, 1440, 0, 0},
        {"an earlier bar resets the lower time first", {{0, 3, 0}, {0, 3, 480}, {1, 1, 960}}, 1, 960, 3, 480, 0, 1},
        {"a later bar resets the upper time first", {{2, 4, 1440}, {0, 6, 480}}, 4, 1440, 6, 480, 0, 2},
        {"items between the end bars leave the times", {{0, 1, 960}, {0, 5, 480}, {1, 3, 0}}, 1, 960, 5, 480, 0, 1},
    };
    for (const Case& c : cases) {
        EditScore s;
        CSelect* sel = s.doc->GetSelection();
        sel->Reset();
        for (const Mark& m : c.marks) {
            CBarItem* rest = s.AddRest(m.track, m.bar, m.time, 0, false);
            // Positions are set to half the time, so the position bounds can be derived from the
            // expected times: a time of 1440 stands at position 720.
            rest->SetPositionField(std::int16_t(m.time / 2));
            sel->MarkItem(rest, kWhole, TB(s, m.track, m.bar));
            EXPECT_TRUE(rest->IsSelectedBit()) << c.why;
        }
        EXPECT_EQ(sel->itemCount, int(c.marks.size())) << c.why;
        EXPECT_EQ(sel->lower[kExtentBar], c.lowerBar) << c.why;
        EXPECT_EQ(sel->upper[kExtentBar], c.upperBar) << c.why;
        EXPECT_EQ(sel->lower[kExtentTime], c.lowerTime) << c.why;
        EXPECT_EQ(sel->upper[kExtentTime], c.upperTime) << c.why;
        EXPECT_EQ(sel->lower[kExtentPosition], c.lowerTime / 2) << c.why;
        EXPECT_EQ(sel->upper[kExtentPosition], c.upperTime / 2) << c.why;
        EXPECT_EQ(sel->lower[kExtentTrack], c.lowerTrack) << c.why;
        EXPECT_EQ(sel->upper[kExtentTrack], c.upperTrack) << c.why;
        EXPECT_EQ(sel->lower[kExtentPage], 0) << c.why;
        // The system bounds are compared with the systems in which the end bars stand, whichever
        // tracks the marked items were in.
        EXPECT_EQ(sel->lower[kExtentSystem], TB(s, 0, c.lowerBar)->GetLine()->GetIndex()) << c.why;
        EXPECT_EQ(sel->upper[kExtentSystem], TB(s, 0, c.upperBar)->GetLine()->GetIndex()) << c.why;
    }
}

// Each kind is marked in a new score and must raise its own counter by one and leave the other
// four at 0, while itemCount rises in any case. A slur and a controller raise itemCount alone.
TEST(Selection, MarkingCountsByKind) {
    // The order must match that of the arrays got and again below, since a Counter is used as an
    // index into them. kNone is 5, which the loops from 0 to 4 do not reach, so such a case
    // expects 0 in all five.
    enum Counter { kNotes, kSpecial, kRaw, kChords, kBeams, kNone };
    struct Case {
        const char* why;
        int type;
        bool special;
        Counter counter;
    };
    // A rest counts as a note, and a chord symbol and a guitar frame share one counter. A note
    // with special heads moves to the special counter and is not counted among the notes as well.
    const Case cases[] = {
        {"a note", 144, false, kNotes},
        {"a note with special heads", 144, true, kSpecial},
        {"a rest", 128, false, kNotes},
        {"a performance note", 112, false, kRaw},
        {"a chord symbol", 17, false, kChords},
        {"a guitar frame", 40, false, kChords},
        {"a beam", 16, false, kBeams},
        {"a slur", 27, false, kNone},
        {"a controller", 171, false, kNone},
    };
    for (const Case& c : cases) {
        EditScore s;
        CSelect* sel = s.doc->GetSelection();
        // A note needs heads, so it is built by AddNote with two of them; the other kinds are made
        // as bare records of their type code.
        CBarItem* item = c.type == 144 ? s.AddNote(0, 1, 0, 3, {60, 64}) : TB(s, 0, 1)->NewItem(c.type, 0);
        ASSERT_NE(item, nullptr) << c.why;
        // Setting byte 21 of the note's record to 0x80 is the one difference between this case and
        // the plain note before it, and it moves the count from noteCount to specialNoteCount.
        if (c.special) rec::Put<std::uint8_t>(item, 21, 0x80);
        sel->MarkItem(item, kWhole, TB(s, 0, 1));
        const int got[] = {sel->noteCount, sel->specialNoteCount, sel->rawNoteCount, sel->chordCount, sel->beamCount};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], k == c.counter ? 1 : 0) << c.why << ": counter " << k;
        EXPECT_EQ(sel->itemCount, 1) << c.why;
        // Recount finds the same from the score.
        sel->itemCount = sel->noteCount = sel->specialNoteCount = sel->rawNoteCount = sel->chordCount = sel->beamCount = 9;
        // The counters were all set to 9 just before, so a Recount that added to them instead of
        // starting from 0 would end at 9 or 10. It returns the selected item, here the one just
        // marked.
        EXPECT_EQ(sel->Recount(), item) << c.why;
        const int again[] = {sel->noteCount, sel->specialNoteCount, sel->rawNoteCount, sel->chordCount, sel->beamCount};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(again[k], k == c.counter ? 1 : 0) << c.why << ": recounted " << k;
        EXPECT_EQ(sel->itemCount, 1) << c.why;
    }
}

// Marking a graphic has side effects outside the selection: its line width, style and two options
// are copied to the pen in g_model, and its colour to the document.
TEST(Selection, AGraphicGivesTheToolItsPenAndTheColourFollowsOneItem) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    CBarItem* graphic = TB(s, 1, 2)->NewItem(66, 480);
    ASSERT_NE(graphic, nullptr);
    rec::Put<std::int16_t>(graphic, 20, 35);
    rec::Put<std::int16_t>(graphic, 18, 2);
    // 0x05 is binary 101: bit 0 gives option1 = 1, and bits 1 and 2, read as one number, give
    // option2 = 2.
    rec::Put<std::uint8_t>(graphic, 17, 0x05);  // option bit 1, two-bit option 2
    rec::Put<std::uint8_t>(graphic, CBarItem::kColor, 4);
    sel->MarkItem(graphic, kWhole, TB(s, 1, 2));
    EXPECT_EQ(g_model.graphicPen.lineWidth, 35);
    EXPECT_EQ(g_model.graphicPen.penStyle, 2);
    EXPECT_EQ(g_model.graphicPen.option1, 1);
    EXPECT_EQ(g_model.graphicPen.option2, 2);
    EXPECT_EQ(s.doc->selectedColor, 3) << "the colour byte minus 1";
    // The rest becomes the second item of the selection, which is what takes the document's
    // selected colour back to -1. It is also the one that accounts for the noteCount of 1 below.
    CBarItem* rest = s.AddRest(1, 2, 0, 0, false);
    sel->MarkItem(rest, kWhole, TB(s, 1, 2));
    EXPECT_EQ(s.doc->selectedColor, -1) << "more than one item";
    EXPECT_EQ(sel->itemCount, 2);
    EXPECT_EQ(sel->noteCount, 1) << "a graphic adds to no kind's count";
}

// Boxed bars and page texts can be marked while the item count is 0, so ClearAll must not take a
// count of 0 as a sign that there is nothing to do.
TEST(Selection, ClearAllOnAnEmptySelectionUnboxesEveryBarAndDeselectsPageTexts) {
    EditScore s;
    // A score may have no page text array yet, so one is put into its slot before the record is
    // added.
    if (!s.score->GetPageTextArray()) s.score->PageTextArraySlot() = std::make_unique<CPageTextArray>();
    std::uint8_t bytes[CBarItem::kSize] = {};
    CBarItem* record = CBarItem::Construct(bytes);
    rec::Put<std::uint8_t>(record, rec::kType, 12);
    record->Select();
    ASSERT_NE(s.score->GetPageTextArray()->Add(record), nullptr);
    // The three bars lie in different tracks and include bar 0 and bar 23, the last one, so that a
    // walk that stopped a bar or a track short would leave a box behind.
    for (auto [t, b] : {std::pair{0, 0}, {2, 23}, {1, 7}}) TB(s, t, b)->SetFlags(std::uint8_t(TB(s, t, b)->GetFlags() | 1));
    CSelect* sel = s.doc->GetSelection();
    sel->Reset();
    ASSERT_EQ(sel->itemCount, 0);
    sel->ClearAll();
    for (int t = 0; t < 3; ++t)
        for (int b = 0; b < s.score->GetBarCount(); ++b) EXPECT_FALSE(Boxed(s, t, b)) << t << " " << b;
    // The mark is read from the array's entry and not from the local record that was handed to
    // Add.
    EXPECT_FALSE(static_cast<CBarItem*>(s.score->GetPageTextArray()->GetAt(0))->IsSelectedBit());
    EXPECT_TRUE(TB(s, 2, 23)->IsLast()) << "unboxing keeps the other flags";
}

// DeselectItem takes marks away but touches neither counts nor bounds, so the counts are too high
// until Recount has run. The bounds stay wide even then, and ClearAll depends on that to reach
// marks that Recount does not count.
TEST(Selection, ClearAllDeselectsTheExtentAndDeselectingAPartLeavesTheCountsToRecount) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    sel->Reset();
    CRawNote* chord = s.AddNote(0, 2, 0, 3, {60, 64, 67});
    sel->MarkItem(chord, kWhole, TB(s, 0, 2));
    CBarItem* rest = s.AddRest(1, 4, 960, 0, false);
    sel->MarkItem(rest, kWhole, TB(s, 1, 4));
    // The chord is fetched again from the live items after the markings, and once more after the
    // deselection below, instead of relying on a pointer obtained before the bars changed.
    chord = static_cast<CRawNote*>(s.Live(0, 2)[0]);
    // Type 171 is a controller; it raises itemCount without raising a counter of its kind, so it
    // can be told from the chord and the rest after the recount.
    CBarItem* data = TB(s, 2, 3)->NewItem(171, 0);
    sel->MarkItem(data, kWhole, TB(s, 2, 3));
    ASSERT_EQ(sel->itemCount, 3);

    // Deselecting one head (the note's own deselection takes its mark too) leaves counts and
    // bounds; Recount renews the counts.
    sel->DeselectItem(chord, 1, TB(s, 0, 2), false);
    chord = static_cast<CRawNote*>(s.Live(0, 2)[0]);
    EXPECT_FALSE(chord->Head(1)->IsSelected());
    EXPECT_TRUE(chord->Head(0)->IsSelected());
    EXPECT_EQ(sel->itemCount, 3);
    EXPECT_EQ(sel->lower[kExtentBar], 2);
    sel->DeselectItem(rest, kWhole, TB(s, 1, 4), false);
    EXPECT_EQ(sel->itemCount, 3);
    EXPECT_EQ(sel->upper[kExtentBar], 4);
    // Three items were marked, then the chord lost its own mark and the rest was deselected, so
    // the controller in bar 3 is the one item that Recount finds and returns.
    EXPECT_EQ(sel->Recount(), data);
    EXPECT_EQ(sel->itemCount, 1) << "the controller alone";
    // Head 0 of the chord is still marked, yet the chord is not counted: a recount goes by the
    // item's own mark, not by those of its heads.
    EXPECT_EQ(sel->noteCount, 0);
    EXPECT_EQ(sel->lower[kExtentBar], 2) << "recounting keeps the bounds";
    EXPECT_EQ(sel->upper[kExtentBar], 4) << "recounting keeps the bounds";

    sel->ClearAll();
    // Head 0 in bar 2 is still marked at this point, although the controller in bar 3 is the one
    // item counted. Had Recount narrowed the bounds to bar 3, the walk through the extent would
    // have missed that head.
    EXPECT_TRUE(Marks(*s.score).empty());
    EXPECT_EQ(sel->itemCount, 0);
    EXPECT_TRUE(sel->IsEmpty());
}

// The range is read from the bars' box flags, with no item selected: it runs from the lowest to
// the highest boxed bar over the tracks together, and the return value tells whether there was
// one.
TEST(Selection, TheSelectedBarRangeIsThatOfTheBoxedBars) {
    struct Case {
        const char* why;
        std::vector<std::pair<int, int>> boxed;
        bool any;
        int first, last;
    };
    // With bars 9, 3 and 12 boxed in tracks 2, 0 and 1 the range is 3 to 12, whatever the order of
    // the tracks. With none boxed the function returns false and first is 32767, as in an empty
    // extent.
    const Case cases[] = {
        {"none boxed", {}, false, 32767, -1},
        {"one", {{1, 5}}, true, 5, 5},
        {"over tracks", {{2, 9}, {0, 3}, {1, 12}}, true, 3, 12},
        {"the last bar", {{0, 23}}, true, 23, 23},
    };
    for (const Case& c : cases) {
        EditScore s;
        for (auto [t, b] : c.boxed) TB(s, t, b)->SetFlags(std::uint8_t(TB(s, t, b)->GetFlags() | 1));
        int first = 0, last = 0;
        EXPECT_EQ(s.doc->GetSelection()->GetSelectedBarRange(&first, &last), c.any) << c.why;
        EXPECT_EQ(first, c.first) << c.why;
        if (c.any) { EXPECT_EQ(last, c.last) << c.why; }
    }
}

// A run damaged in memory: the second of three notes holds a size of 0, so nothing behind it can
// be reached. A span over the bar selects the note in front of it and the walk ends there (taken
// on by the size, it stood on that record for ever).
TEST(Selection, ASpanOverARunWithARecordOfSizeZeroEndsAtThatRecord) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    s.AddNote(0, 2, 0, 3, {60});
    s.AddNote(0, 2, 480, 3, {62})->SetPositionField(256);
    s.AddNote(0, 2, 960, 3, {64})->SetPositionField(512);
    // The three pointers are taken while the run is whole. Once the size is 0 the third note
    // cannot be reached by walking, and its address is needed to work out the size again at the
    // end.
    const std::vector<CBarItem*> notes = s.Live(0, 2);
    ASSERT_EQ(notes.size(), 3u);
    rec::Put<std::int16_t>(notes[1], rec::kSize, 0);
    // The arguments are track, bar and position of the start, the same of the end, then whether to
    // deselect what lies outside. Position 1024 is beyond the third note's 512, so in an undamaged
    // bar the span would take all three notes.
    sel->SelectSpan(0, 2, 0, 0, 2, 1024, true);
    EXPECT_TRUE(notes[0]->IsSelectedBit());
    EXPECT_EQ(sel->GetItemCount(), 1) << "only the note in front of the damaged record is reached";
    // Mended, so the fixture's score can be freed as it was built.
    rec::Put<std::int16_t>(notes[1], rec::kSize, std::int16_t(notes[2]->Bytes() - notes[1]->Bytes()));
}

// An undo must remove the marks made after the operation before it brings the operation's own
// selection back; otherwise marks of both would stand in the score and be written to the file.
TEST(Selection, AnUndoDeselectsEveryItemBeforeItsExchange) {
    EditScore s;
    testsupport::TempDir dir;
    fw::msgboxtest::Capture boxes;
    CSelect* sel = s.doc->GetSelection();
    s.AddNote(0, 1, 0, 3, {60, 64});
    s.AddNote(0, 1, 480, 3, {62})->SetPositionField(256);
    s.AddNote(1, 6, 0, 3, {48});
    // Clear what stands at the start of bar 1 (its undo brings that selection back with the
    // cleared items), then select bar 6 of the other track and undo.
    sel->SelectSpan(0, 1, 0, 0, 1, 10, true);
    ASSERT_TRUE(s.Live(0, 1)[0]->IsSelectedBit());
    ASSERT_FALSE(s.Live(0, 1).back()->IsSelectedBit());
    // What stands marked here is the chord at the start of bar 1 with its heads: the span ends at
    // position 10, and the second note stands at 256.
    const auto before = Marks(*s.score);
    s.doc->OnCommandRange(CDeleteTask::kClear);
    sel->SelectSpan(1, 6, 0, 1, 6, 1024, true);
    ASSERT_TRUE(s.Live(1, 6)[0]->IsSelectedBit());
    s.doc->Undo();
    EXPECT_EQ(Marks(*s.score), before) << "the selection after the clear is gone, the one before it is back";
    EXPECT_EQ(static_cast<CRawNote*>(s.Live(0, 1)[0])->HeadCountField(), 2) << "the undo gave the cleared chord back";

    const std::string path = dir.path() + "/undone.zel";
    ASSERT_TRUE(s.doc->WriteNative(path));
    CZelDoc reread;
    // Reading the file into a second document shows which marks were written, independently of
    // what the first document's selection holds in memory.
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    EXPECT_EQ(Marks(*reread.GetScore()), before) << "no mark of the later selection was saved";
    s.doc->MakeCurrent();
}

// Deselecting everything repaints each track's boxed bars of a system as one rectangle, from the
// first one's left to the last one's right, on its page: a page no pane shows gets none (nothing
// would repaint it). Track 1's bars 1 and 2 (page 0) and its first two bars of page 1 are boxed,
// and only page 1 has a pane: that pane alone is asked to repaint, once, the band over page 1's
// two bars.
TEST(Selection, ClearAllRepaintsTheBoxedBarsOfAShownPageAndMeasuresNoneOfAPageNotShown) {
    // Stands for a shown page: it draws nothing and notes each rectangle it is asked to repaint,
    // so their number and their bounds can be checked.
    struct Pane : CPagePaneBase {
        std::vector<RECT> asked;
        void InvalidatePageRect(const RECT& rect) override { asked.push_back(rect); }
    };
    struct View : CZelViewBase {
        Pane* pane = nullptr;
        int page = -1;
        // A null pointer means that the page has no pane. Page 1 is the one page for which this
        // view returns one.
        CPagePaneBase* GetPagePane(int p) override { return p == page ? pane : nullptr; }
    };
    EditScore s;
    const int b1 = s.FirstBarOnPage(1);
    // The first bar of page 1 must be at least 3, so that bars 1 and 2 lie on page 0 and the two
    // boxed pairs do not overlap.
    ASSERT_GE(b1, 3);
    ASSERT_EQ(s.score->GetBar(b1 + 1)->GetLine(), s.score->GetBar(b1)->GetLine()) << "page 1's first two bars in one system";
    ASSERT_EQ(s.score->GetBar(2)->GetLine(), s.score->GetBar(1)->GetLine());
    for (int b : {1, 2, b1, b1 + 1}) TB(s, 1, b)->SetFlags(std::uint8_t(TB(s, 1, b)->GetFlags() | 1));
    Pane pane;
    View view;
    view.pane = &pane;
    view.page = 1;
    s.doc->view = &view;
    CSelect* sel = s.doc->GetSelection();
    // No item is selected, so what is repainted comes from the boxed bars alone.
    sel->Reset();
    sel->ClearAll();
    // The view and the pane are destroyed before the score, as they were declared after it, so the
    // document must let go of the pointer while they still exist.
    s.doc->view = nullptr;
    for (int b : {1, 2, b1, b1 + 1}) EXPECT_FALSE(Boxed(s, 1, b)) << b;
    ASSERT_EQ(pane.asked.size(), 1u) << "page 1's run alone, once";
    // The band runs from bar b1's left to bar b1 + 1's right, grown by the document's margin of
    // 30 on every side.
    const int grow = s.doc->ScaleToView(30);
    CBar* first = s.score->GetBar(b1);
    CBar* second = s.score->GetBar(b1 + 1);
    EXPECT_EQ(pane.asked[0].left, first->GetLeft() - grow);
    EXPECT_EQ(pane.asked[0].right, second->GetLeft() + second->GetWidth() + grow);
    // The horizontal bounds come from the bars, the vertical ones from the rectangle of track 1's
    // own bar, so the band is as high as that one track and not the whole system.
    RECT band{};
    TB(s, 1, b1)->GetRect(&band);
    EXPECT_EQ(pane.asked[0].top, band.top - grow);
    EXPECT_EQ(pane.asked[0].bottom, band.bottom + grow);
}

// Deselecting everything makes each track bar that holds a selected item current in turn, bar by
// bar through the extent: afterwards the current track bar, track and staff are those of the last
// such track bar (its staff that of its own system), and the current bar is the extent's last.
// One case ends on a bar whose only note was deselected alone (the extent keeps it), the holder
// before it standing in the system before.
TEST(Selection, ClearAllLeavesTheLastTrackBarThatHeldASelectedItemCurrent) {
    struct Place {
        int track, bar;
    };
    struct Case {
        const char* what;
        std::vector<Place> marked;
        bool lastDeselectedAlone;
        Place current;
    };
    EditScore s;
    // Its number depends on the fixture's layout, so the third case is built from it: second - 1
    // is the last bar of the first system, second the first bar of the next. The checks below make
    // sure that bar second - 1 is at least 1 and that the bars used exist.
    const int second = s.score->GetLine(1)->GetFirstBarIndex();  // the second system's first bar
    ASSERT_GE(second, 2);
    ASSERT_GT(s.score->GetBarCount(), std::max(second, 4));
    // Within a bar the tracks are taken in rising order, so of the two holders in bar 3 track 1 is
    // the last. In the third case the note in bar second has lost its mark, so the holder in bar
    // second - 1 stays current although a later bar is still in the extent.
    const Case cases[] = {
        {"the last bar's holder", {{0, 2}, {1, 2}, {0, 4}}, false, {0, 4}},
        {"two holders of the last bar", {{1, 1}, {0, 3}, {1, 3}}, false, {1, 3}},
        {"a holder in the system before", {{1, second - 1}, {0, second}}, true, {1, second - 1}},
    };
    for (const Case& c : cases) {
        CSelect* sel = s.doc->GetSelection();
        sel->Reset();
        CRawNote* last = nullptr;
        for (const Place& p : c.marked) {
            last = s.AddNote(p.track, p.bar, 0, 3, {60});
            sel->MarkItem(last, kWhole, TB(s, p.track, p.bar));
        }
        const Place end = c.marked.back();
        // This removes the mark but leaves the upper bound at that bar, so ClearAll still goes
        // through the bar and finds nothing selected there.
        if (c.lastDeselectedAlone) sel->DeselectItem(last, kWhole, TB(s, end.track, end.bar), false);
        // These three are set to null so that the values checked below can come from ClearAll
        // alone, not from the adding and marking or from the case before.
        g_model.currentTrkBar = nullptr;
        g_model.currentTrack = nullptr;
        g_model.currentStaff = nullptr;
        sel->ClearAll();
        EXPECT_TRUE(Marks(*s.score).empty()) << c.what;
        EXPECT_EQ(g_model.currentTrkBar, TB(s, c.current.track, c.current.bar)) << c.what;
        EXPECT_EQ(g_model.currentTrack, s.score->GetTrack(c.current.track)) << c.what;
        // The system is that of the last holder's bar. In the third case this is the first system,
        // while the extent ends in the second.
        CLine* system = s.score->GetBar(c.current.bar)->GetLine();
        EXPECT_EQ(g_model.currentStaff, system->GetStaff(c.current.track)) << c.what;
        // The current bar follows the end of the extent and not the last holder: in the third case
        // it is bar second, although the current track bar stands in second - 1.
        EXPECT_EQ(g_model.currentBar, s.score->GetBar(end.bar)) << c.what;
        // The notes go again for the next case.
        for (const Place& p : c.marked) {
            // The cases share one score. Marking a record as removed does not yet take it out of
            // the run; the Compact below does that for the whole bar.
            for (CBarItem* i : s.Live(p.track, p.bar))
                if (i->IsNoteOrRawNote()) i->MarkRemoved();
            TB(s, p.track, p.bar)->Compact();
        }
    }
}

// Clear of two whole tracks (every item selected, every bar boxed): its undo brings back the items
// with the selection the clear found, marks and boxed bars; its redo clears them again and leaves
// nothing selected or boxed; undone again, the items come back without a mark or a boxed bar, the
// selection the redo found having been empty.
TEST(Selection, TheUndoOfAClearOfWholeTracksReselectsAndItsRedoDeselects) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    s.AddNote(0, 1, 0, 3, {60, 64});
    s.AddNote(1, 3, 480, 3, {48});
    sel->Reset();
    sel->SelectTracks(0, 1, false);
    const auto marked = Marks(*s.score);
    const int items = sel->itemCount;
    ASSERT_GT(items, 0);
    const int bars = s.score->GetBarCount();
    // Counts over all tracks, so a result of 2 * bars after selecting tracks 0 and 1 also shows
    // that no bar of another track is boxed.
    const auto boxedBars = [&] {
        int n = 0;
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < bars; ++b) n += Boxed(s, t, b) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(boxedBars(), 2 * bars) << "every bar of tracks 0 and 1";
    // Gives the head count of the first note in bar 1 of track 0, or 0 if no note is left there,
    // so one number tells a cleared chord from one brought back with both heads.
    const auto chordHeads = [&] {
        for (CBarItem* i : s.Live(0, 1))
            if (i->IsNoteOrRawNote()) return static_cast<CRawNote*>(i)->HeadCountField();
        return 0;
    };

    s.doc->OnCommandRange(CDeleteTask::kClear);
    ASSERT_EQ(chordHeads(), 0) << "the chord is cleared";

    s.doc->Undo();
    // The selection is asked for again after each undo and redo, so the checks apply to whichever
    // object the document holds by then.
    sel = s.doc->GetSelection();
    EXPECT_EQ(chordHeads(), 2);
    EXPECT_EQ(Marks(*s.score), marked) << "the selection the clear found";
    EXPECT_EQ(sel->itemCount, items);
    EXPECT_EQ(boxedBars(), 2 * bars);

    s.doc->Redo();
    sel = s.doc->GetSelection();
    EXPECT_EQ(chordHeads(), 0);
    EXPECT_TRUE(Marks(*s.score).empty());
    EXPECT_EQ(sel->itemCount, 0);
    EXPECT_EQ(boxedBars(), 0);

    s.doc->Undo();
    sel = s.doc->GetSelection();
    EXPECT_EQ(chordHeads(), 2);
    EXPECT_TRUE(Marks(*s.score).empty()) << "the redo found nothing selected once it had deselected";
    EXPECT_EQ(sel->itemCount, 0);
    EXPECT_EQ(boxedBars(), 0);
}

// --- gestures -------------------------------------------------------------------------------

// The modifier keys and click count of a gesture, put back afterwards.
struct Gesture {
    // The values go into globals that the selection code reads during the call, so the object must
    // live until that call has returned. A click count of 1 is a single click, 2 a double click.
    Gesture(int clicks, bool shift, bool ctrl) {
        g_ui.clickCount = std::int16_t(clicks);
        g_platform.shiftDown = shift;
        g_platform.ctrlDown = ctrl;
    }
    ~Gesture() {
        // The globals are set to zero and not to the values found before, so one Gesture inside
        // the lifetime of another would end the outer one's keys as well.
        g_ui.clickCount = 0;
        g_platform.shiftDown = g_platform.ctrlDown = 0;
    }
};

// A rest of track t's bar b at a time and position.
CBarItem* Rest(EditScore& s, int t, int b, int time, int position) {
    CBarItem* r = s.AddRest(t, b, time, 0, false);
    r->SetPositionField(std::int16_t(position));
    return r;
}

// The selected live items by (track, bar, time).
std::vector<std::vector<int>> Selected(EditScore& s) {
    // Entries come in the order of track, bar and place in the bar, and the expected lists must be
    // written in that order. Marks on single heads are not listed, nor are items that belong to a
    // bar itself.
    std::vector<std::vector<int>> out;
    for (int t = 0; t < s.score->GetTrackCount(); ++t)
        for (int b = 0; b < s.score->GetBarCount(); ++b)
            for (CBarItem* i : s.Live(t, b))
                if (i->IsSelectedBit()) out.push_back({t, b, i->TimeField()});
    return out;
}

// Bars 2-4 of tracks 0 and 1 hold only rests at 0, 480, 960 and 1440 (positions time / 2).
void FillBars(EditScore& s) {
    for (int t = 0; t < 2; ++t)
        for (int b = 2; b <= 4; ++b) {
            // What the fixture placed in these bars is removed first, so that the four rests at
            // positions 0, 240, 480 and 720 are all that a walk can meet.
            for (CBarItem* i : s.Live(t, b)) i->MarkRemoved();
            TB(s, t, b)->Compact();
            for (int time = 0; time < 1920; time += 480) Rest(s, t, b, time, time / 2);
        }
}

// Sets the place a click would have found; a null item stands for an empty spot. pointX is left as
// it is, so tests that depend on the track-name margin must set it themselves.
void PlaceInsertion(EditScore& s, int t, int b, int time, int position, CBaseItem* item = nullptr) {
    ScoreLocation& L = s.doc->location;
    L.trackIndex = t;
    L.barIndex = std::int16_t(b);
    L.time = time;
    L.position = std::int16_t(position);
    L.systemIndex = TB(s, t, b)->GetLine()->GetIndex();
    L.item = item;
}

// Each case marks some items, sets the anchor and the insertion point, then makes one click and
// compares the items, the counts and the boxed bars.
TEST(Selection, AClickAtTheInsertionPoint) {
    using V = std::vector<std::vector<int>>;
    struct Case {
        const char* why;
        int clicks;
        bool shift, ctrl;
        int track, bar, time, position;
        int anchorTrack, anchorBar, anchorTime;
        V before;  // selected first, with the extent they give
        V want;
        std::vector<std::pair<int, int>> boxed;
    };
    const V all3 = {{0, 3, 0}, {0, 3, 480}, {0, 3, 960}, {0, 3, 1440}};
    // In the two plain Shift cases that differ by position, the rest at time 480 stands at
    // position 240. It is inside with the click at 300 and outside with the click at 240, since
    // its position must be below the click's. In the Shift double click the extent starts at time
    // 960 of bar 2: bar 2 is boxed as a whole, but its rests at 0 and 480 stay out, while bar 4 is
    // taken to its end although the click is at time 0.
    const Case cases[] = {
        {"a click on an empty spot takes the bar on the track", 1, false, false, 0, 3, 700, 350, 0, 0, 0, {{1, 2, 0}}, all3, {}},
        {"a double click also boxes the bar", 2, false, false, 0, 3, 700, 350, 0, 0, 0, {}, all3, {{0, 3}}},
        {"with Ctrl the items outside stay", 1, false, true, 0, 3, 700, 350, 0, 0, 0, {{1, 2, 0}},
         {{0, 3, 0}, {0, 3, 480}, {0, 3, 960}, {0, 3, 1440}, {1, 2, 0}}, {}},
        {"Shift extends from the anchor; at the end time a position below the click's counts", 1, true, false, 1, 3, 480, 300,
         0, 2, 960, {}, {{0, 2, 960}, {0, 2, 1440}, {0, 3, 0}, {0, 3, 480}, {1, 2, 960}, {1, 2, 1440}, {1, 3, 0}, {1, 3, 480}}, {}},
        {"Shift: at the end time a position at the click's is outside", 1, true, false, 1, 3, 480, 240, 0, 2, 960, {},
         {{0, 2, 960}, {0, 2, 1440}, {0, 3, 0}, {1, 2, 960}, {1, 2, 1440}, {1, 3, 0}}, {}},
        {"Shift backwards from the anchor", 1, true, false, 0, 2, 1440, 720, 0, 3, 480, {},
         {{0, 2, 1440}, {0, 3, 0}, {0, 3, 480}}, {}},
        {"a Shift double click takes whole bars from the extent to the click", 2, true, false, 0, 4, 0, 0, 0, 0, 0,
         {{0, 2, 960}}, {{0, 2, 960}, {0, 2, 1440}, {0, 3, 0}, {0, 3, 480}, {0, 3, 960}, {0, 3, 1440},
                         {0, 4, 0}, {0, 4, 480}, {0, 4, 960}, {0, 4, 1440}}, {{0, 2}, {0, 3}, {0, 4}}},
    };
    for (const Case& c : cases) {
        EditScore s;
        FillBars(s);
        CSelect* sel = s.doc->GetSelection();
        sel->Reset();
        for (const auto& w : c.before)
            for (CBarItem* i : s.Live(w[0], w[1]))
                if (i->TimeField() == w[2]) sel->MarkItem(i, kWhole, TB(s, w[0], w[1]));
        sel->anchorTrack = c.anchorTrack, sel->anchorBar = c.anchorBar, sel->anchorTime = c.anchorTime;
        PlaceInsertion(s, c.track, c.bar, c.time, c.position);
        {
            Gesture g(c.clicks, c.shift, c.ctrl);
            sel->SelectAtInsertionPoint();
        }
        EXPECT_EQ(Selected(s), c.want) << c.why;
        EXPECT_EQ(sel->itemCount, int(c.want.size())) << c.why;
        // The selected items are all rests, and rests are counted as notes, so both counts must
        // agree.
        EXPECT_EQ(sel->noteCount, int(c.want.size())) << c.why;
        std::vector<std::pair<int, int>> boxed;
        for (int t = 0; t < 3; ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b)
                if (Boxed(s, t, b)) boxed.push_back({t, b});
        EXPECT_EQ(boxed, c.boxed) << c.why;
        EXPECT_EQ(s.doc->redrawIntoTask, 1) << c.why;
    }
}

// The insertion point's item decides between the two ways: a bar item is selected alone, while for
// anything else the whole bar on that track is taken, as for a click on an empty spot.
TEST(Selection, ASingleClickOnAnItemSelectsItAloneAndOneThatTakesNoClickWalksTheBar) {
    EditScore s;
    FillBars(s);
    CSelect* sel = s.doc->GetSelection();
    Gesture g(1, false, false);
    // The third rest of the bar, at time 960 and position 480, which is where the insertion point
    // is placed.
    CBarItem* hit = s.Live(1, 4)[2];
    PlaceInsertion(s, 1, 4, 960, 480, hit);
    sel->SelectAtInsertionPoint();
    EXPECT_EQ(Selected(s), (std::vector<std::vector<int>>{{1, 4, 960}}));
    EXPECT_EQ(sel->itemCount, 1);
    EXPECT_EQ(sel->GetCount(), 1) << "its rectangle waits to be redrawn";
    // A track record under the click is no bar item: the bar of the insertion point is walked.
    sel->ClearAll();
    PlaceInsertion(s, 1, 4, 960, 480, s.score->GetTrack(1));
    sel->SelectAtInsertionPoint();
    EXPECT_EQ(Selected(s), (std::vector<std::vector<int>>{{1, 4, 0}, {1, 4, 480}, {1, 4, 960}, {1, 4, 1440}}));
}

// ExtendToPoint depends on three things besides the item it is given: the horizontal point, which
// tells the track-name margin from the music, the click count, and whether something is selected
// already.
TEST(Selection, TheSelectToolsClickWithTheAnchor) {
    EditScore s;
    FillBars(s);
    CSelect* sel = s.doc->GetSelection();
    // A double click in the track-name margin takes the whole track.
    {
        Gesture g(2, false, false);
        PlaceInsertion(s, 1, 3, 0, 0);
        // Ten units to the left of the system's edge lies in the margin with the track names, so
        // the click means the track and not the bar at the insertion point.
        s.doc->location.pointX = TB(s, 1, 3)->GetLine()->GetLeft() - 10;
        sel->ExtendToPoint(nullptr);
    }
    for (int b = 0; b < s.score->GetBarCount(); ++b) {
        EXPECT_TRUE(Boxed(s, 1, b)) << b;
        EXPECT_FALSE(Boxed(s, 0, b)) << b;
    }
    EXPECT_EQ(sel->lower[kExtentTrack], 1);
    EXPECT_EQ(sel->upper[kExtentTrack], 1);
    EXPECT_EQ(sel->upper[kExtentBar], s.score->GetBarCount() - 1);
    const auto track = Selected(s);
    EXPECT_FALSE(track.empty());
    // all_of holds for an empty list as well, which is why the list is first checked not to be
    // empty.
    EXPECT_TRUE(std::all_of(track.begin(), track.end(), [](const auto& v) { return v[0] == 1; })) << "the track alone";
    sel->ClearAll();

    // Nothing selected: a click selects the item.
    Gesture g(1, true, false);
    // Far to the right of the margin, so the clicks that follow are taken as clicks in the music.
    s.doc->location.pointX = 100000;
    PlaceInsertion(s, 0, 2, 480, 240);
    s.doc->location.pointX = 100000;
    sel->ExtendToPoint(s.Live(0, 2)[1]);
    EXPECT_EQ(Selected(s), (std::vector<std::vector<int>>{{0, 2, 480}}));
    // Then a Shift click extends from the anchor to the click over the span of positions.
    sel->SetAnchor(s.doc->location);
    PlaceInsertion(s, 1, 3, 960, 480);
    s.doc->location.pointX = 100000;
    sel->ExtendToPoint(s.Live(1, 3)[2]);
    EXPECT_EQ(Selected(s), (std::vector<std::vector<int>>{{0, 2, 480}, {0, 2, 960}, {0, 2, 1440}, {0, 3, 0}, {0, 3, 480},
                                                          {0, 3, 960}, {1, 2, 480}, {1, 2, 960}, {1, 2, 1440}, {1, 3, 0},
                                                          {1, 3, 480}, {1, 3, 960}}));
    // Three rests from bar 2 (480, 960, 1440) and three from bar 3 (0, 480, 960) in each of two
    // tracks make 12.
    EXPECT_EQ(sel->itemCount, 12);
    // Back to before the anchor: the span runs from the click to the anchor, what lay beyond goes.
    PlaceInsertion(s, 0, 2, 0, 0);
    s.doc->location.pointX = 100000;
    sel->ExtendToPoint(s.Live(0, 2)[0]);
    // The anchor's own rest at 480 stays in when the span turns round, and track 1 drops out
    // because the click is now in track 0, like the anchor.
    EXPECT_EQ(Selected(s), (std::vector<std::vector<int>>{{0, 2, 0}, {0, 2, 480}}));
    EXPECT_EQ(sel->itemCount, 2);
}

// Track numbers outside the score are cut to it: 2 to 40 becomes 2 to 2, and -5 to 0 becomes 0 to
// 0. The bar bounds run from the first to the last bar in each case.
TEST(Selection, WholeTracksAreClampedToTheScore) {
    struct Case {
        const char* why;
        int t1, t2;
        bool extend;
        int firstTrack, lastTrack;
    };
    const Case cases[] = {
        {"the last track with a large t2", 2, 40, false, 2, 2},
        {"a negative t1", -5, 0, false, 0, 0},
        {"extending keeps the tracks already in", 2, 2, true, 1, 2},
    };
    for (const Case& c : cases) {
        EditScore s;
        CSelect* sel = s.doc->GetSelection();
        // Gives the selection a track range of 1 to 1 without marking anything. The extending case
        // widens it to 1 to 2, while the other two must replace it.
        sel->lower[kExtentTrack] = sel->upper[kExtentTrack] = 1;
        for (int t = 0; t < 3; ++t) s.AddRest(t, 4 + t, 960, 0, false);
        ASSERT_NE(TB(s, 2, 5)->NewItem(171, 0), nullptr);
        sel->SelectTracks(c.t1, c.t2, c.extend);
        EXPECT_EQ(sel->lower[kExtentTrack], c.firstTrack) << c.why;
        EXPECT_EQ(sel->upper[kExtentTrack], c.lastTrack) << c.why;
        EXPECT_EQ(sel->lower[kExtentBar], 0) << c.why;
        EXPECT_EQ(sel->upper[kExtentBar], s.score->GetBarCount() - 1) << c.why;
        int items = 0;
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b) {
                // The marks and boxes follow the tracks asked for, cut to 0 and 2. In the
                // extending case the extent holds track 1 too, but nothing in that track is boxed
                // or marked by the call.
                const bool in = t >= std::max(c.t1, 0) && t <= std::min(c.t2, 2);
                EXPECT_EQ(Boxed(s, t, b), in) << c.why << " " << t << " " << b;
                for (CBarItem* i : s.Live(t, b)) {
                    EXPECT_EQ(i->IsSelectedBit(), in) << c.why;
                    // Here a data item such as the controller in track 2 is marked but not
                    // counted, whereas MarkItem does count one in itemCount.
                    if (in && !i->IsData()) ++items;
                }
            }
        EXPECT_EQ(sel->itemCount, items) << c.why << ": MIDI data gets its bit but no count";
        EXPECT_GT(items, 0) << c.why;
    }
}

// Every way a bar of a track gets boxed, each after a clearing that found no bar boxed (which
// the selection remembers, so that a click's clearings need not look at every bar of a large
// score again): the next clearing unboxes every bar it boxed.
TEST(Selection, EveryWayABarGetsBoxedIsClearedAfterAClearingThatFoundNone) {
    // The function boxes bars in its own way and leaves them boxed; the loop below does the
    // clearing before and after and the checks.
    struct Case {
        const char* why;
        std::function<void(EditScore&, CSelect*)> box;
    };
    const Case cases[] = {
        {"a double click at the insertion point boxes its bar",
         [](EditScore& s, CSelect* sel) {
             Gesture g(2, false, false);
             PlaceInsertion(s, 0, 3, 700, 350);
             sel->SelectAtInsertionPoint();
         }},
        {"a Shift double click boxes the bars from the extent to the click",
         [](EditScore& s, CSelect* sel) {
             sel->MarkItem(s.Live(1, 2)[2], kWhole, TB(s, 1, 2));
             Gesture g(2, true, false);
             PlaceInsertion(s, 1, 4, 0, 0);
             sel->SelectAtInsertionPoint();
         }},
        {"a double click in the track-name margin boxes the whole track",
         [](EditScore& s, CSelect* sel) {
             Gesture g(2, false, false);
             PlaceInsertion(s, 2, 3, 0, 0);
             s.doc->location.pointX = TB(s, 2, 3)->GetLine()->GetLeft() - 10;
             sel->ExtendToPoint(nullptr);
         }},
        {"a double click with the select tool on an empty spot boxes the bar under it",
         [](EditScore& s, CSelect* sel) {
             CPagePaneBase pane;
             CLine* line = TB(s, 0, 3)->GetLine();
             pane.pageIndex = line->GetPageIndex();
             CPagePaneBase* before = s.doc->currentPane;
             s.doc->currentPane = &pane;
             PlaceInsertion(s, 0, 3, 700, 350);
             {
                 Gesture g(2, false, false);
                 const RECT paper = s.score->GetPage(pane.pageIndex)->GetPaperRect();
                 sel->TrackRubberBand(line->GetLeft() - paper.left + 50, 40);
             }
             s.doc->currentPane = before;
         }},
        {"whole tracks chosen",
         [](EditScore&, CSelect* sel) { sel->SelectTracks(0, 1, false); }},
        {"an undo brings back the bars boxed when its operation began",
         [](EditScore& s, CSelect* sel) {
             sel->SelectTracks(1, 1, false);
             s.doc->OnCommandRange(CDeleteTask::kClear);
             sel->ClearAll();
             s.doc->Undo();
         }},
    };
    for (const Case& c : cases) {
        EditScore s;
        fw::msgboxtest::Capture boxes;
        FillBars(s);
        CSelect* sel = s.doc->GetSelection();
        // This is the clearing that finds no bar boxed. It has to come before the boxing, or the
        // case would not show that the remembered state is given up again.
        sel->ClearAll();
        c.box(s, sel);
        sel = s.doc->GetSelection();
        int boxed = 0;
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b) boxed += Boxed(s, t, b);
        // Without this check a case that boxed nothing would pass, since the last loop looks for
        // boxes that are left.
        ASSERT_GT(boxed, 0) << c.why << ": nothing was boxed";
        sel->ClearAll();
        for (int t = 0; t < s.score->GetTrackCount(); ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b) EXPECT_FALSE(Boxed(s, t, b)) << c.why << ": " << t << " " << b;
    }
}

// Heads are chosen singly by the time at which they sound, the note's time plus the head's own
// offset, while data items go by their time. The limits are times in the score, so the bar's start
// is added to them.
TEST(Selection, ByTimeMarksHeadsByTheirPlayStart) {
    EditScore s;
    CSelect* sel = s.doc->GetSelection();
    const int bar2 = TB(s, 0, 2)->GetBarStart();
    CRawNote* chord = s.AddNote(0, 2, 480, 3, {60, 64, 67});
    chord->Head(1)->SetStartOffset(-40);
    chord->Head(2)->SetStartOffset(30);
    CBarItem* data = TB(s, 1, 2)->NewItem(171, 500);
    ASSERT_NE(data, nullptr);
    TB(s, 1, 2)->NewItem(171, 600);
    // Both limits are inside the range: the head that starts at 440 and the data item at 500 are
    // taken, the head at 510 and the data item at 600 are not.
    sel->SelectByTime(0, 1, bar2 + 440, bar2 + 500);
    chord = static_cast<CRawNote*>(s.Live(0, 2).back());
    for (CBarItem* i : s.Live(0, 2))
        if (i->IsNote()) chord = static_cast<CRawNote*>(i);
    EXPECT_TRUE(chord->IsSelectedBit());
    EXPECT_TRUE(chord->Head(0)->IsSelected()) << "play start 480";
    EXPECT_TRUE(chord->Head(1)->IsSelected()) << "play start 440";
    EXPECT_FALSE(chord->Head(2)->IsSelected()) << "play start 510";
    std::vector<int> dataTimes;
    for (CBarItem* i : s.Live(1, 2))
        if (i->IsData() && i->IsSelectedBit()) dataTimes.push_back(i->TimeField());
    EXPECT_EQ(dataTimes, std::vector<int>{500});
    EXPECT_EQ(sel->lower[kExtentTrack], 0);
    EXPECT_EQ(sel->upper[kExtentTrack], 1);
}

// The span runs through track 0 from position 240 of bar 2 to position 240 of bar 3, that is from
// time 480 to time 480. Both ends are included, unlike the Shift click, which leaves out an item
// at the click's own position.
TEST(Selection, ASpanWithAndWithoutDeselectingOutside) {
    for (bool outside : {true, false}) {
        EditScore s;
        FillBars(s);
        CSelect* sel = s.doc->GetSelection();
        // A rest outside the span in both track and bar; it shows whether the last argument of
        // SelectSpan deselects what lies outside or leaves it, and whether the count follows.
        sel->MarkItem(s.Live(1, 4)[3], kWhole, TB(s, 1, 4));
        sel->SelectSpan(0, 2, 240, 0, 3, 240, outside);
        std::vector<std::vector<int>> want = {{0, 2, 480}, {0, 2, 960}, {0, 2, 1440}, {0, 3, 0}, {0, 3, 480}};
        if (!outside) want.push_back({1, 4, 1440});
        EXPECT_EQ(Selected(s), want) << outside;
        EXPECT_EQ(sel->itemCount, int(want.size())) << outside;
        EXPECT_GT(sel->boxedCount, 0) << outside;
    }
}

}  // namespace
