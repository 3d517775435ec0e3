// Edits with the mouse in the value graphs under the staves while the MIDI data box shows a kind:
// a head's velocity dragged one step a mouse move within 1-127, or set by a click's height; a
// stretch drawn across the graph that writes controller data by the box's density, replaces the
// data drawn over before and, with the erase tool, only removes; tempo written on the first
// track only; a click on nothing leaves no undo entry; the hover's pointers; the values of
// dynamics, slurs and graphics dragged at their stalks, a slur's and a graphic's at their start
// and end. Each edit is one undo entry that gives the saved score back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "ViewFixture.h"
#include "framework/Cursor.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/Graphic.h"
#include "model/ItemFactory.h"
#include "model/ItemArray.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "framework/DC.h"
#include "platform/PlatformGlobals.h"
#include "support/TestData.h"
#include "view/ToolState.h"

namespace ui = fw::uitest;

namespace {

constexpr int kHeadVelocity = 8;

std::vector<std::uint8_t> Saved(CZelDoc& doc) {
    char temp[] = "/tmp/mididata-XXXXXX";
    const int fd = mkstemp(temp);
    close(fd);
    std::vector<std::uint8_t> bytes;
    if (doc.WriteNative(temp)) {
        if (FILE* f = std::fopen(temp, "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) bytes.push_back(std::uint8_t(c));
            std::fclose(f);
        }
    }
    std::remove(temp);
    return bytes;
}

class MidiDataEditTest : public ViewTest {
protected:
    void OpenMixed(int kind) {
        OpenFile(testsupport::TestDataPath("edit/mixed.zel"), 0);
        pane = view->GetPane(0);
        ASSERT_NE(pane, nullptr);
        score = doc->GetScore();
        MidiDataBox().Start();
        MidiDataBox().Show(true);
        MidiDataBox().SelectKind(kind);
        g_toolState.tool = ToolState::kSelect;
        Paint();
        first = Saved(*doc);
    }
    void Paint() {
        pane->Invalidate();
        ui::RunUntilIdle();
    }
    RECT Graph(int track, int bar) {
        RECT r{};
        score->GetTrkBar(track, bar)->GetRect(&r);
        return r;
    }
    // Page to pane coordinates.
    POINT InPane(int x, int y) {
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{x - paper.left, y - paper.top};
    }
    void DragPage(POINT from, POINT to, int stepPixels, UINT mods = ui::kNone) { DragPageThrough({from, to}, stepPixels, mods); }
    // A drag through page points, in steps of about stepPixels between each two.
    void DragPageThrough(const std::vector<POINT>& points, int stepPixels, UINT mods = ui::kNone) {
        const POINT a = InPane(points.front().x, points.front().y);
        std::vector<POINT> way{a};
        for (std::size_t k = 1; k < points.size(); ++k) {
            const POINT p = InPane(points[k - 1].x, points[k - 1].y), q = InPane(points[k].x, points[k].y);
            const int steps = std::max(1L, std::max(std::labs(q.x - p.x), std::labs(q.y - p.y)) / stepPixels);
            for (int i = 1; i <= steps; ++i) way.push_back(POINT{p.x + (q.x - p.x) * i / steps, p.y + (q.y - p.y) * i / steps});
        }
        ui::Move(pane, int(a.x), int(a.y), mods);
        ui::Drag(pane, way, ui::kLeft, mods);
        ui::RunUntilIdle();
    }
    void ClickPage(POINT at) {
        const POINT a = InPane(at.x, at.y);
        ui::Move(pane, int(a.x), int(a.y));
        ui::Click(pane, int(a.x), int(a.y));
        ui::RunUntilIdle();
    }
    // The first head of track 0's first bar and its column's x.
    std::uint8_t* FirstHead(int* x) {
        std::uint8_t* head = nullptr;
        CBar* bar = score->GetBar(0);
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (head || !it->IsNoteOrRawNote()) return;
            head = entry::HeadAt(it, 0);
            *x = bar->TickToLinearX(it->TimeField() + rec::Get<std::int16_t>(head, entry::kHeadPlayOffset));
        });
        return head;
    }
    // The undo entry the edit made gives the first bytes back.
    void ExpectOneUndoBackToFirst(const char* what) {
        EXPECT_EQ(doc->GetUndoCount(), 1) << what;
        doc->Undo();
        Paint();
        EXPECT_TRUE(Saved(*doc) == first) << what << ": undo gives the score back";
        doc->ClearUndo();
    }
    std::vector<CData*> DataItems(int track, int bar, int code) {
        std::vector<CData*> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            if (it->TypeCode() == code) out.push_back(static_cast<CData*>(it));
        });
        return out;
    }

    // A record of the type and size at `time` of track 0's bar 3 (no notes there), filled by
    // `fill` and put into the bar's item run.
    void Put(int type, int size, int time, const std::function<void(CBarItem&)>& fill) {
        alignas(8) std::uint8_t bytes[128] = {};
        rec::Put<std::int16_t>(bytes, rec::kSize, std::int16_t(size));
        auto* made = static_cast<CBarItem*>(ConstructItem(type, bytes));
        CBar* bar = score->GetBar(3);
        made->InitNew(0, time, bar->TickToFraction(time, false));
        fill(*made);
        ASSERT_NE(score->GetTrkBar(0, 3)->InsertCopy(made), nullptr);
    }
    // The live item of the type in track 0's bar 3.
    CBarItem* Find(int type) {
        CBarItem* found = nullptr;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 3), [&](CBarItem* it) {
            if (!found && it->TypeCode() == type) found = it;
        });
        return found;
    }
    // The drawn value `element` of the item, as a press finds it; null when not drawn.
    const DataHandle* Handle(const CBarItem* item, int element) {
        for (const DataHandle& h : DataHandles())
            if (h.item == item && h.element == element) return &h;
        return nullptr;
    }

    CPagePane* pane = nullptr;
    CScore* score = nullptr;
    std::vector<std::uint8_t> first;
};

TEST_F(MidiDataEditTest, AHeadsVelocityMovesOneStepAMouseMoveWithinOneTo127) {
    OpenMixed(2);
    int x = 0;
    std::uint8_t* head = FirstHead(&x);
    ASSERT_NE(head, nullptr);
    const RECT g = Graph(0, 0);
    const int middle = (g.top + g.bottom) / 2;
    struct Case {
        int start, dy, expected;
        const char* why;
    };
    const Case cases[] = {
        {64, -12, 67, "three moves up"},
        {64, 12, 61, "three moves down"},
        {125, -20, 127, "held at 127"},
        {3, 20, 1, "held at 1"},
    };
    // (An undo gives the bar its saved item run back: the head is found again after each.)
    for (const Case& c : cases) {
        FirstHead(&x)[kHeadVelocity] = std::uint8_t(c.start);
        first = Saved(*doc);
        DragPage(POINT{x + 1, middle}, POINT{x + 1, middle + c.dy}, 4);
        EXPECT_EQ(FirstHead(&x)[kHeadVelocity], c.expected) << c.why;
        ExpectOneUndoBackToFirst(c.why);
    }
    // A click without a move takes the click's height.
    FirstHead(&x)[kHeadVelocity] = 64;
    first = Saved(*doc);
    ClickPage(POINT{x + 1, g.top});
    EXPECT_EQ(FirstHead(&x)[kHeadVelocity], 127);
    ExpectOneUndoBackToFirst("the top row");
    ClickPage(POINT{x + 1, g.bottom - 1});
    EXPECT_EQ(FirstHead(&x)[kHeadVelocity], 1) << "the bottom row reads 0, held at 1";
    ExpectOneUndoBackToFirst("the bottom row");
}

TEST_F(MidiDataEditTest, ADrawnStretchWritesControllersByDensityAndTheEraseToolOnlyRemoves) {
    OpenMixed(3);
    MidiDataBox().SetController(7);
    const RECT g = Graph(0, 1);
    CBar* bar = score->GetBar(1);
    const POINT from{bar->GetLeft() + 2, g.bottom - 2}, to{bar->GetRight() - 2, g.top + 1};
    struct Run {
        int density;
        std::vector<int> times, values;
    } runs[] = {{100, {}, {}}, {1, {}, {}}};
    for (Run& r : runs) {
        MidiDataBox().SetDensity(r.density);
        DragPage(from, to, 2);
        for (CData* d : DataItems(0, 1, CData::kController)) {
            EXPECT_EQ(d->GetDataByte1(), 7);
            r.times.push_back(d->TimeField());
            r.values.push_back(d->GetValue());
        }
        ExpectOneUndoBackToFirst("a drawn stretch");
    }
    ASSERT_FALSE(runs[0].times.empty());
    ASSERT_FALSE(runs[1].times.empty());
    // The stretch crosses the graph's 32 rows: density 100 writes nearly every value it crosses,
    // density 1 fewer, spread out.
    EXPECT_GE(runs[0].times.size(), 25u);
    EXPECT_LT(runs[1].times.size(), runs[0].times.size());
    for (std::size_t i = 1; i < runs[1].times.size(); ++i)
        EXPECT_GE(runs[1].times[i] - runs[1].times[i - 1], 80) << "density 1 spreads its items";
    for (const Run& r : runs) {
        EXPECT_TRUE(std::is_sorted(r.values.begin(), r.values.end())) << "a rising stretch writes rising values";
        EXPECT_TRUE(std::adjacent_find(r.values.begin(), r.values.end()) == r.values.end()) << "no value twice in a row";
    }

    // Drawn again lower, the stretch replaces what it drew over; the erase tool only removes.
    MidiDataBox().SetDensity(30);
    DragPage(from, to, 2);
    const std::size_t written = DataItems(0, 1, CData::kController).size();
    ASSERT_GT(written, 0u);
    doc->ClearUndo();
    first = Saved(*doc);
    DragPage(POINT{from.x, g.bottom - 1}, POINT{to.x, g.bottom - 1}, 2);
    const std::vector<CData*> flat = DataItems(0, 1, CData::kController);
    ASSERT_EQ(flat.size(), 1u) << "a flat stretch is one value";
    EXPECT_EQ(flat[0]->GetValue(), 0);
    ExpectOneUndoBackToFirst("a stretch drawn over");
    g_toolState.tool = ToolState::kErase;
    DragPage(from, to, 2);
    EXPECT_TRUE(DataItems(0, 1, CData::kController).empty());
    ExpectOneUndoBackToFirst("an erased stretch");
}

TEST_F(MidiDataEditTest, TheReleasePointOfAStretchIsTheDocumentsPlace) {
    OpenMixed(3);
    MidiDataBox().SetController(7);
    const RECT g = Graph(0, 1);
    CBar* bar = score->GetBar(1);
    const POINT from{bar->GetLeft() + 2, g.bottom - 2}, to{bar->GetRight() - 2, g.top + 1};
    ScoreLocation atPress = doc->location, atRelease = doc->location;
    score->LocatePoint(from.x, from.y, &atPress);
    score->LocatePoint(to.x, to.y, &atRelease);
    ASSERT_NE(atPress.staffPosition, atRelease.staffPosition) << "the two ends lie at other heights";
    DragPage(from, to, 2);
    EXPECT_EQ(doc->location.staffPosition, atRelease.staffPosition);
    EXPECT_EQ(doc->location.trackIndex, atRelease.trackIndex);
    EXPECT_EQ(doc->location.barIndex, atRelease.barIndex);
}

TEST_F(MidiDataEditTest, TempoIsWrittenOnTheFirstTrackOnlyOnHalfBeats) {
    OpenMixed(8);
    const auto tempos = [&](int b) {
        std::vector<int> times;
        if (CItemArray* own = score->GetBar(b)->GetItemArray())
            for (int i = 0; i < own->GetCount(); ++i) {
                auto* it = static_cast<CBarItem*>(own->GetAt(i));
                if (it && !it->IsRemoved() && it->IsTempo()) times.push_back(it->TimeField());
            }
        return times;
    };
    CBar* bar = score->GetBar(1);
    const std::vector<int> before = tempos(1);
    // The second track's graph takes no press in the tempo kind.
    const RECT second = Graph(1, 1);
    DragPage(POINT{bar->GetLeft() + 2, second.bottom - 2}, POINT{bar->GetRight() - 2, second.top + 1}, 2);
    EXPECT_EQ(tempos(1), before);
    EXPECT_EQ(doc->GetUndoCount(), 0);
    const RECT g = Graph(0, 1);
    DragPage(POINT{bar->GetLeft() + 2, g.bottom - 2}, POINT{bar->GetRight() - 2, g.top + 1}, 2);
    const std::vector<int> after = tempos(1);
    ASSERT_GT(after.size(), before.size());
    const int half = bar->GetBeatLength() / 2;
    for (int t : after) EXPECT_EQ(t % half, 0) << t;
    ExpectOneUndoBackToFirst("a tempo stretch");
}

TEST_F(MidiDataEditTest, ThePointerShowsTheGraphAndAClickOnNothingLeavesNoUndoEntry) {
    OpenMixed(2);
    const RECT g = Graph(0, 3);
    CBar* bar = score->GetBar(3);
    const POINT at = InPane(bar->GetLeft() + bar->GetWidth() / 2, (g.top + g.bottom) / 2);
    ui::Move(pane, int(at.x), int(at.y));
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), 502u);
    g_toolState.tool = ToolState::kErase;
    ui::Move(pane, int(at.x) + 1, int(at.y));
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), 503u);
    g_toolState.tool = ToolState::kSelect;
    // Bar 3 of the first track holds no notes: a click there changes nothing.
    ClickPage(POINT{bar->GetLeft() + bar->GetWidth() / 2, (g.top + g.bottom) / 2});
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_TRUE(Saved(*doc) == first);
}

TEST_F(MidiDataEditTest, ItemsTakeDraggedValuesAndSlursAndGraphicsShowTheirSettingsAtBothEnds) {
    OpenMixed(3);
    MidiDataBox().SetController(7);
    // A forte of velocity 90 at the bar's start; a slur from the first to the third quarter that
    // sends controller 7 at 30 and at 110 and sets the velocity 96; a rectangle from the second
    // quarter into bar 4 that sends controller 7 at 70 at its start and controller 10 at its end.
    Put(CDynamic::kType, CDynamic::kSize, 0, [](CBarItem& d) { CDynamic::Of(&d)->SetValue(90); });
    const auto setting = [](std::uint8_t* at, int startController, int endController, int start, int end) {
        at[MarkPlayback::kControllerByte] = std::uint8_t(startController + 1);
        at[MarkPlayback::kControllerByte + 1] = std::uint8_t(endController + 1);
        at[MarkPlayback::kControllerValueByte] = std::uint8_t(start);
        at[MarkPlayback::kControllerValueByte + 1] = std::uint8_t(end);
    };
    Put(CSlur::kType, CSlur::kSize, 480, [&](CBarItem& s) {
        s.SetEnd(0, 768);
        std::uint8_t* at = s.Bytes() + CSlur::kPlayback;
        setting(at, 7, 7, 30, 110);
        at[MarkPlayback::kVelocityKindByte] = 1;
        rec::Put<std::int16_t>(at, MarkPlayback::kVelocityWord, 96);
    });
    Put(CGraphic::kRectType, CGraphic::kSize, 960, [&](CBarItem& g) {
        CGraphic::Of(&g)->SetKind(CGraphic::kRect);
        g.SetEnd(1, 256);
        setting(g.Bytes() + CGraphic::kPlayback, 7, 10, 70, 20);
    });
    Paint();
    doc->ClearUndo();
    first = Saved(*doc);

    // Controller 7: the slur at both ends joined, the rectangle at its start only, the forte not.
    CBar* bar = score->GetBar(3);
    const DataHandle* slurStart = Handle(Find(CSlur::kType), 0);
    const DataHandle* slurEnd = Handle(Find(CSlur::kType), 1);
    ASSERT_NE(slurStart, nullptr);
    ASSERT_NE(slurEnd, nullptr);
    EXPECT_EQ(slurStart->x, bar->TickToLinearX(480));
    EXPECT_EQ(slurEnd->x, bar->TickToLinearX(bar->FractionToTick(768)));
    EXPECT_EQ(slurStart->value, 30);
    EXPECT_EQ(slurEnd->value, 110);
    const RECT g = Graph(0, 3);
    EXPECT_LT(slurEnd->y, slurStart->y) << "the higher value stands higher";
    EXPECT_GE(slurEnd->y, g.top);
    ASSERT_NE(Handle(Find(CGraphic::kRectType), 0), nullptr);
    EXPECT_EQ(Handle(Find(CGraphic::kRectType), 0)->value, 70);
    EXPECT_EQ(Handle(Find(CGraphic::kRectType), 1), nullptr) << "its end sends another controller";
    EXPECT_EQ(Handle(Find(CDynamic::kType), 0), nullptr);
    // The pointer on a drawn value: the value's pointer, and the box shows its place and value.
    const POINT over = InPane(slurEnd->x + 1, slurEnd->y - 1);
    ui::Move(pane, int(over.x), int(over.y));
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), 202u);
    EXPECT_EQ(MidiDataBox().valueText, "110");
    // The place is the end's own tick, not one read back from its column (a pixel holds several).
    const int endTick = bar->FractionToTick(768), beat = bar->GetBeatLength();
    char place[32];
    std::snprintf(place, sizeof place, "4:%03d:%03d", endTick / beat + 1, endTick % beat);
    EXPECT_EQ(MidiDataBox().positionText, place) << "the slur's end, in bar 4";
    // The rectangle's start, in the same way.
    const DataHandle* rectStart = Handle(Find(CGraphic::kRectType), 0);
    const POINT overRect = InPane(rectStart->x, rectStart->y + 1);
    ui::Move(pane, int(overRect.x), int(overRect.y));
    ui::RunUntilIdle();
    EXPECT_EQ(MidiDataBox().positionText, "4:003:000") << "the rectangle's start at tick 960";

    struct Case {
        int kind, type, element, dy;
        std::function<int(CBarItem*)> value;
        int expected;
        const char* why;
    };
    const auto slurByte = [](int at) { return [at](CBarItem* s) { return int(s->Bytes()[CSlur::kPlayback + at]); }; };
    const Case cases[] = {
        {3, CSlur::kType, 1, -12, slurByte(MarkPlayback::kControllerValueByte + 1), 113, "the slur's end up three"},
        {3, CSlur::kType, 0, 8, slurByte(MarkPlayback::kControllerValueByte), 28, "the slur's start down two"},
        {3, CGraphic::kRectType, 0, -8,
         [](CBarItem* r) { return int(r->Bytes()[CGraphic::kPlayback + int(MarkPlayback::kControllerValueByte)]); }, 72,
         "the rectangle's start up two"},
        {2, CDynamic::kType, 0, -12, [](CBarItem* d) { return CDynamic::Of(d)->GetValue(); }, 93, "the forte up three"},
        {2, CSlur::kType, 1, 12,
         [](CBarItem* s) { return int(rec::Get<std::int16_t>(s->Bytes() + CSlur::kPlayback, MarkPlayback::kVelocityWord)); },
         93, "the slur's velocity down three at its end"},
    };
    for (const Case& c : cases) {
        MidiDataBox().SelectKind(c.kind);
        Paint();
        const DataHandle* h = Handle(Find(c.type), c.element);
        ASSERT_NE(h, nullptr) << c.why;
        const POINT from{h->x, h->y};
        DragPage(from, POINT{from.x, from.y + c.dy}, 4);
        EXPECT_EQ(c.value(Find(c.type)), c.expected) << c.why;
        ExpectOneUndoBackToFirst(c.why);
    }
    // In the velocity view the slur shows the velocity it sets at both ends; the rectangle, which
    // sets none, is not drawn.
    MidiDataBox().SelectKind(2);
    Paint();
    ASSERT_NE(Handle(Find(CSlur::kType), 0), nullptr);
    EXPECT_EQ(Handle(Find(CSlur::kType), 0)->value, 96);
    EXPECT_EQ(Handle(Find(CGraphic::kRectType), 0), nullptr);
    // The erase tool leaves a slur's setting as it is.
    g_toolState.tool = ToolState::kErase;
    const DataHandle* h = Handle(Find(CSlur::kType), 0);
    ClickPage(POINT{h->x, h->y});
    EXPECT_TRUE(Saved(*doc) == first);
}

TEST_F(MidiDataEditTest, AStretchDrawnWithShiftIsAStraightLineFromThePressToTheRelease) {
    OpenMixed(3);
    MidiDataBox().SetController(7);
    MidiDataBox().SetDensity(100);
    const RECT g = Graph(0, 1);
    CBar* bar = score->GetBar(1);
    const int left = bar->GetLeft() + 2, right = bar->GetRight() - 2, third = (right - left) / 3;
    // The pointer wanders to the top and back to the bottom on its way; only the press and the
    // release count.
    const std::vector<POINT> way{{left, int(g.bottom) - 2}, {left + third, int(g.top) + 1},
                                 {left + 2 * third, int(g.bottom) - 2}, {right, int(g.top) + 1}};
    DragPageThrough(way, 2, ui::kShift);
    std::vector<int> values;
    for (CData* d : DataItems(0, 1, CData::kController)) values.push_back(d->GetValue());
    ASSERT_GE(values.size(), 25u) << "the line crosses the graph's rows";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "a rising line writes rising values";
    EXPECT_LE(values.front(), 8);
    EXPECT_GE(values.back(), 110);
    // What was written shows in the graph, each value a stalk a press finds.
    Paint();
    for (CData* d : DataItems(0, 1, CData::kController)) {
        const DataHandle* h = Handle(d, 0);
        ASSERT_NE(h, nullptr) << "the controller at " << d->TimeField() << " is drawn";
        EXPECT_EQ(h->value, d->GetValue());
        EXPECT_EQ(h->x, bar->TickToLinearX(d->TimeField()));
    }
    ExpectOneUndoBackToFirst("a straight stretch");
    // Drawn freehand along the same way, the values fall where the pointer went down.
    DragPageThrough(way, 2);
    values.clear();
    for (CData* d : DataItems(0, 1, CData::kController)) values.push_back(d->GetValue());
    EXPECT_FALSE(std::is_sorted(values.begin(), values.end()));
    ExpectOneUndoBackToFirst("a freehand stretch");

    // In the velocity view a straight line from a head's column sets every head of the voice
    // under it from the line, rising left to right, instead of dragging that one head.
    MidiDataBox().SelectKind(2);
    Paint();
    int x = 0;
    ASSERT_NE(FirstHead(&x), nullptr);
    CBar* first = score->GetBar(0);
    const RECT g0 = Graph(0, 0);
    DragPage(POINT{x, int(g0.bottom) - 2}, POINT{first->GetRight() - 2, int(g0.top) + 1}, 3, ui::kShift);
    std::vector<std::pair<int, int>> heads;  // (time, velocity) of the current voice's heads
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->IsNoteOrRawNote() && (doc->location.allVoices || it->VoiceField() == doc->location.voice))
            for (int k = 0; k < entry::HeadCount(it); ++k)
                heads.emplace_back(it->TimeField() + rec::Get<std::int16_t>(entry::HeadAt(it, k), entry::kHeadPlayOffset),
                                   entry::HeadAt(it, k)[kHeadVelocity]);
    });
    ASSERT_GE(heads.size(), 2u);
    std::sort(heads.begin(), heads.end());
    EXPECT_LE(heads.front().second, 8) << "the first head sits at the line's low end";
    EXPECT_GT(heads.back().second, heads.front().second);
    for (std::size_t i = 1; i < heads.size(); ++i) EXPECT_GE(heads[i].second, heads[i - 1].second);
    ExpectOneUndoBackToFirst("a straight line of velocities");
}

TEST_F(MidiDataEditTest, ThePointerIsHiddenWhileAValueIsDraggedAndPutBackAtThePress) {
    OpenMixed(2);
    Put(CDynamic::kType, CDynamic::kSize, 960, [](CBarItem& d) { CDynamic::Of(&d)->SetValue(90); });
    Paint();
    doc->ClearUndo();
    first = Saved(*doc);
    int x = 0;
    ASSERT_NE(FirstHead(&x), nullptr);
    const RECT g = Graph(0, 0);
    struct Drag {
        POINT press;  // page
        std::size_t warps;
        const char* why;
    };
    const DataHandle* forte = Handle(Find(CDynamic::kType), 0);
    ASSERT_NE(forte, nullptr);
    const Drag drags[] = {
        // A head: put back once, at the end.
        {{x + 1, (g.top + g.bottom) / 2}, 1, "a head's velocity"},
        // An item's value: put back at every step and at the end.
        {{forte->x, forte->y}, 4, "the forte's value"},
    };
    for (const Drag& d : drags) {
        const POINT a = InPane(d.press.x, d.press.y);
        int during = 0;
        ui::TakeWarps();
        ui::Move(pane, int(a.x), int(a.y));
        ui::Press(pane, int(a.x), int(a.y));
        for (int i = 1; i <= 3; ++i) ui::Move(pane, int(a.x), int(a.y) - 4 * i);
        ui::Call([&] { during = g_platform.cursorCounter; });
        ui::Release(pane, int(a.x), int(a.y) - 12);
        ui::RunUntilIdle();
        EXPECT_LT(during, 0) << d.why << ": hidden while the button is down";
        EXPECT_EQ(g_platform.cursorCounter, 0) << d.why << ": shown again";
        POINT screen = a;
        pane->ClientToScreen(&screen);
        const std::vector<POINT> warps = ui::TakeWarps();
        EXPECT_EQ(warps.size(), d.warps) << d.why;
        for (const POINT& w : warps) EXPECT_TRUE(w.x == screen.x && w.y == screen.y) << d.why << ": at the press";
        ExpectOneUndoBackToFirst(d.why);
    }
}

TEST_F(MidiDataEditTest, TheEraseToolMarksEachColumnItCrossesWithFiveTicksAStaffStepApart) {
    OpenMixed(3);
    g_toolState.tool = ToolState::kErase;
    CBar* bar = score->GetBar(3);
    const RECT g = Graph(0, 3);
    const int middle = (g.top + g.bottom) / 2;
    const int step = bar->GetLine()->GetStaff(0)->HalfSpacesToPixels(1);
    ASSERT_GE(step, 2);
    const POINT a = InPane(bar->GetLeft() + 20, middle), b = InPane(bar->GetLeft() + 32, middle);
    const int top = int(g.top - (score->GetPage(0)->GetPaperRect().top)), bottom = top + int(g.bottom - g.top);
    const auto pixel = [&](int px, int py) {
        CClientDC dc(pane);
        return dc.GetPixel(px, py) & 0xFFFFFF;
    };
    std::vector<int> column, between, past, tickEnd;
    ui::Move(pane, int(a.x), int(a.y));
    ui::Press(pane, int(a.x), int(a.y));
    // What lies under the graph is painted black first, so that the marks show.
    ui::Call([&] {
        CClientDC dc(pane);
        const RECT r{a.x - 10, top - 4, b.x + 10, bottom + 4};
        dc.FillSolidRect(&r, RGB(0, 0, 0));
    });
    ui::Move(pane, int(b.x), int(b.y));
    ui::Call([&] {
        for (int y = top; y < bottom; ++y) column.push_back(int(pixel(int(b.x) - 6, y)));
        for (int t = -2; t <= 2; ++t) {
            tickEnd.push_back(int(pixel(int(b.x) + 2, middle - int(score->GetPage(0)->GetPaperRect().top) + t * step)));
            past.push_back(int(pixel(int(b.x) + 3, middle - int(score->GetPage(0)->GetPaperRect().top) + t * step)));
        }
        for (int t = -2; t < 2; ++t)
            between.push_back(int(pixel(int(b.x) + 2, middle - int(score->GetPage(0)->GetPaperRect().top) + t * step + step / 2)));
    });
    ui::Release(pane, int(b.x), int(b.y));
    ui::RunUntilIdle();
    const int white = 0xFFFFFF;
    ASSERT_FALSE(column.empty());
    for (int c : column) EXPECT_EQ(c, white) << "a crossed column is cleared over the whole graph";
    for (int c : tickEnd) EXPECT_EQ(c, white) << "the ticks reach two pixels past the column";
    for (int c : past) EXPECT_EQ(c, 0) << "and no further";
    for (int c : between) EXPECT_EQ(c, 0) << "the ticks stand a staff step apart";
    EXPECT_EQ(doc->GetUndoCount(), 0) << "an erased stretch of nothing changes nothing";
}

TEST_F(MidiDataEditTest, ExpressionsSymbolsAndHairpinsTakeDraggedValuesAndTheEraseToolRemovesAnExpression) {
    OpenMixed(3);
    MidiDataBox().SetController(7);
    // In track 0's bar 3: an expression sending controller 7 at 40; a symbol sending controller 7
    // at 60 and setting the velocity 80; a hairpin whose curve sends controller 7 from 20 to 80;
    // a tempo expression from 120 to 150 beats a minute.
    Put(CExpression::kType, CExpression::kFixedSize, 240, [](CBarItem& e) {
        CExpression::Of(&e)->SetKind(CExpression::kPatchKind);
        CExpression::Of(&e)->SetPlayValue(0xFFFFFFFFu);
        CExpression::Of(&e)->SetPlayPair(7, 40);
    });
    Put(CSymbol::kTypeCode, CSymbol::kSize, 720, [](CBarItem& sym) {
        std::uint8_t* b = sym.Bytes();
        b[CSymbol::kCharacter] = 'A';
        b[CSymbol::kController] = 7 + 1;
        b[CSymbol::kControllerValue] = 60;
        b[CSymbol::kPlayback] |= CSymbol::kVelocityBit;
        b[CSymbol::kVelocitySwitch] = 1;
        rec::Put<std::int16_t>(b, CSymbol::kVelocity, 80);
    });
    Put(CCresc::kType, CCresc::kSize, 1200, [&](CBarItem& h) {
        auto* c = CCresc::Of(&h);
        c->SetPlayKind(1);
        c->SetController(7);
        c->SetEnd(0, score->GetBar(3)->TickToFraction(1800, false));
        for (int i = 0; i < CCresc::kCurvePoints; ++i) c->SetCurveValue(i, 20 + 10 * i);
    });
    Paint();
    doc->ClearUndo();
    first = Saved(*doc);

    const auto byte = [](int at) { return [at](CBarItem* it) { return int(it->Bytes()[at]); }; };
    struct Case {
        int kind, type, element, dy;
        std::function<int(CBarItem*)> value;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {3, CExpression::kType, 0, -12, [](CBarItem* e) { return CExpression::Of(e)->GetPlayByte(2); }, 43,
         "the expression's controller value up three"},
        {3, CSymbol::kTypeCode, 0, 8, byte(CSymbol::kControllerValue), 58, "the symbol's controller value down two"},
        {2, CSymbol::kTypeCode, 0, -8, [](CBarItem* sym) { return int(rec::Get<std::int16_t>(sym, CSymbol::kVelocity)); }, 82,
         "the symbol's velocity up two"},
        {3, CCresc::kType, 3, 8, [](CBarItem* h) { return CCresc::Of(h)->GetCurveValue(3); }, 48,
         "the hairpin's middle point down two"},
        {3, CCresc::kType, 6, -4, [](CBarItem* h) { return CCresc::Of(h)->GetCurveValue(6); }, 81,
         "the hairpin's last point up one"},
    };
    for (const Case& c : cases) {
        MidiDataBox().SelectKind(c.kind);
        Paint();
        const DataHandle* h = Handle(Find(c.type), c.element);
        ASSERT_NE(h, nullptr) << c.why;
        DragPage(POINT{h->x, h->y}, POINT{h->x, h->y + c.dy}, 4);
        EXPECT_EQ(c.value(Find(c.type)), c.expected) << c.why;
        ExpectOneUndoBackToFirst(c.why);
    }
    // The hairpin's curve plays as controller 10 now: in the view of controller 7 it shows no
    // points and a press there draws a stretch instead.
    MidiDataBox().SelectKind(3);
    CCresc::Of(Find(CCresc::kType))->SetController(10);
    Paint();
    EXPECT_EQ(Handle(Find(CCresc::kType), 3), nullptr);
    CCresc::Of(Find(CCresc::kType))->SetController(7);
    Paint();
    // The erase tool takes the expression away.
    g_toolState.tool = ToolState::kErase;
    const DataHandle* e = Handle(Find(CExpression::kType), 0);
    ASSERT_NE(e, nullptr);
    ClickPage(POINT{e->x, e->y});
    EXPECT_EQ(Find(CExpression::kType), nullptr);
    ExpectOneUndoBackToFirst("the expression erased");
}

}  // namespace
