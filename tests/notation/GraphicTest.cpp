// Graphics, harp pedal markings and pictures: the stored form and older files, the anchored
// points and bounds, the hit parts, drags, placement by two page points, each shape's own hits,
// the playback getters, the harp's pitch classes and bounds, the picture's drag and extent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NotationTestSupport.h"
#include "ScoreDrawSupport.h"
#include "model/Articulation.h"
#include "model/DragTask.h"
#include "model/Graphic.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "notation/Graphic.h"
#include "notation/NotationGlobals.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "model/ViewDragGlobals.h"

using namespace notetest;

namespace {

// Builds the graphic over buf's own bytes, so the returned pointer is good only while buf lives.
// The size goes in before ConstructItem so that the record already has the length of its kind, and
// the type must match the kind for the static_cast to hold.
CGraphic* MakeGraphic(RecordBuf& buf, int kind) {
    const int type = CGraphic::TypeOfKind(kind);
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(CGraphic::SizeOfKind(kind)));
    auto* g = static_cast<CGraphic*>(ConstructItem(type, buf.data()));
    g->SetKind(kind);
    return g;
}

class GraphicRecordTest : public NotationTest {};

// A fresh drag step of the given moves (the drag task is its own drag state).
void Step(CDragTask& d, int dx, int dy, int positionStep = 0) {
    // Puts the whole DragState part back to its defaults first, so a task used twice carries
    // nothing over from its earlier step.
    static_cast<DragState&>(d) = DragState{};
    d.dx = dx;
    d.dy = dy;
    d.positionStep = positionStep;
    d.moved = 1;
}

}  // namespace

// Takes each kind through two paths: the stream writer and reader, then the in-place conversion to
// file order and back. Both must give the same bytes, so a change to the layout has to be made in
// both.
TEST_F(GraphicRecordTest, TheStoredFormKeepsTheWidthInFifthsAndInvertsExactly) {
    for (int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        RecordBuf buf;
        CGraphic* g = MakeGraphic(buf, kind);
        const int size = g->RecordSizeField();
        // Gives neighbouring bytes different values (16 gets 112, 17 gets 119), so a byte lost,
        // swapped or moved on the way shows in the comparisons.
        for (int at = 16; at < size; ++at) g->Bytes()[at] = std::uint8_t(at * 7);
        // The fill has just overwritten the kind, which is the first byte of the body at 16, so it
        // must be set again before the shape is used.
        g->SetKind(kind);
        g->SetFlags(0x15);
        // A width that divides without remainder: 40 x 4 / 20 is 8, and 8 x 20 / 4 is 40 again. A
        // width that left a remainder could not come back exactly.
        g->SetLineWidth(40);
        for (int at : {int(CGraphic::kStartDx), int(CGraphic::kStartDy), int(CGraphic::kEndDx), int(CGraphic::kEndDy)})
            g->PutWord(at, -at * 5);
        // Only the curve sets control points; for the other kinds the bytes from the fill stand.
        if (kind == CGraphic::kCurve) {
            g->SetControl(0, 256, 300);
            g->SetControl(1, 768, -300);
        }
        const Bytes all = Stored(g);
        // Skips the 12 bytes that Stored puts ahead of the body. Index 0 here is byte 16 of the
        // record, hence the "- 16" in the offsets below.
        const Bytes body(all.begin() + 12, all.end());
        EXPECT_EQ(body[CGraphic::kLineWidth - 16], 0);
        EXPECT_EQ(body[CGraphic::kLineWidth - 15], 8) << "the width 40 stored as 40 x 4 / 20";
        EXPECT_EQ(body[0], kind);
        RecordBuf back;
        auto* read = CGraphic::Of(ReadStored(all, back));
        EXPECT_EQ(Body(read), Body(g)) << "reads back as it was";
        // The raw path writes what the writer writes, and reads back the same.
        RecordBuf copy;
        std::memcpy(copy.data(), g, std::size_t(size));
        auto* converted = reinterpret_cast<CGraphic*>(copy.data());
        converted->ToFileOrder();
        EXPECT_EQ(Bytes(copy.data() + 16, copy.data() + size), body);
        // The size is written afresh before the way back, so the result does not hang on what
        // ToFileOrder left in that word. The comparisons begin at byte 16 and do not cover it.
        rec::Put<std::int16_t>(copy.data(), rec::kSize, std::int16_t(size));
        converted->FromFileOrder();
        EXPECT_EQ(Bytes(copy.data() + 16, copy.data() + size), Bytes(g->Bytes() + 16, g->Bytes() + size));
    }
}

TEST_F(GraphicRecordTest, AnOlderGraphicGainsAnEmptySettingAndDoesNotPlay) {
    RecordBuf buf;
    CGraphic* g = MakeGraphic(buf, CGraphic::kRoundRect);
    g->SetRadius(15);
    g->SetEndPosition(700);
    const Bytes stored = Stored(g);
    // The form of a file before 0x400: no setting between the reserved bytes and the radius.
    Bytes old(stored.begin(), stored.begin() + 12 + (CGraphic::kPlayback - 16));
    // Joins the part before the playback setting straight to the shape data, leaving out the bytes
    // from kPlayback up to kShapeData.
    old.insert(old.end(), stored.begin() + 12 + (CGraphic::kShapeData - 16), stored.end());
    // The block is shorter now, so its leading length is worked out again, high byte first, as
    // four more than the bytes held here.
    old[0] = std::uint8_t((old.size() + 4) >> 8);
    old[1] = std::uint8_t(old.size() + 4);
    // The version is a global that the reader goes by. It is set back right after the read and
    // ahead of the ASSERT, which would leave the test early and pass the old version on to later
    // tests.
    SetLoadedFileVersion(0x3FF, 0);
    RecordBuf back(256);
    auto* read = CGraphic::Of(ReadStored(WithoutColourBytes(old), back));
    SetLoadedFileVersion(0x410, 25);
    // The record must have grown to today's full size, with the radius moved up behind the
    // inserted setting. Were it not moved, Radius() would read the wrong bytes.
    ASSERT_EQ(read->RecordSizeField(), CGraphic::kRoundRectSize);
    EXPECT_EQ(read->Radius(), 15);
    EXPECT_EQ(read->EndPosition(), 700);
    for (int at = CGraphic::kPlayback; at < CGraphic::kShapeData; ++at) EXPECT_EQ(read->Bytes()[at], 0) << at;
    EXPECT_TRUE(read->GetFlag8Bit1()) << "the do-not-play flag";
}

TEST_F(GraphicRecordTest, PlaybackGettersAnswerByTheSettingsMode) {
    RecordBuf buf;
    CGraphic* g = MakeGraphic(buf, CGraphic::kRect);
    // With nothing set, both getters answer -1, which means "none" and cannot be mistaken for
    // controller 0 or a value of 0.
    EXPECT_EQ(g->GetPlaybackController(0), -1);
    EXPECT_EQ(g->GetPlaybackValue(), -1);
    // The setting as the playback dialog stores it: the voice byte is no controller.
    g->PutByte(CGraphic::kPlayback + 1, 3);
    EXPECT_EQ(g->GetPlaybackController(0), -1);
    // Controllers are stored one higher than their number, which leaves 0 free for "none": the
    // bytes 8 and 12 come back as 7 and 11.
    g->PutByte(CGraphic::kPlayback + int(MarkPlayback::kControllerByte), 8);
    g->PutByte(CGraphic::kPlayback + int(MarkPlayback::kControllerByte) + 1, 12);
    EXPECT_EQ(g->GetPlaybackController(0), 7);
    EXPECT_EQ(g->GetPlaybackController(1), 11);
    EXPECT_EQ(g->GetPlaybackController(2), -1);
    g->PutWord(CGraphic::kPlayback + int(MarkPlayback::kVelocityWord), 90);
    EXPECT_EQ(g->GetPlaybackValue(), -1) << "velocity kind 0 adds";
    // The velocity word alone is not enough: the same 90 is given out as a value only once the
    // kind byte is 1.
    g->PutByte(CGraphic::kPlayback + int(MarkPlayback::kVelocityKindByte), 1);
    EXPECT_EQ(g->GetPlaybackValue(), 90);
    // The qualified name calls the function of CBarItem itself, so the answer 11 shows that the
    // base reaches the graphic's own setting.
    EXPECT_EQ(g->CBarItem::GetPlaybackController(1), 11) << "through the slot";
    EXPECT_EQ(g->CBarItem::GetPlaybackValue(0), 90);
    std::uint8_t out[CGraphic::kPlaybackSize];
    EXPECT_EQ(g->GetPlayback(out), 2);
}

TEST_F(GraphicRecordTest, TheHarpsPitchClassesAndStoredRun) {
    RecordBuf buf;
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(CHarpPed::kSize));
    auto* h = static_cast<CHarpPed*>(ConstructItem(CHarpPed::kType, buf.data()));
    // The pedals run in the harp's order D C B E F G A, not up the scale, so the index is a pedal
    // and not a step from C.
    const int naturals[] = {2, 0, 11, 4, 5, 7, 9};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(h->GetPitchClass(i), naturals[i]);
    h->SetPedal(2, -1);
    EXPECT_EQ(h->GetPitchClass(2), 10) << "B flat";
    // Wraps below zero: C is 0, one semitone down is -1, and the pitch class is 11. B sharp below
    // wraps the other way, from 12 to 0.
    h->SetPedal(1, -1);
    EXPECT_EQ(h->GetPitchClass(1), 11) << "C flat";
    h->SetPedal(2, 1);
    EXPECT_EQ(h->GetPitchClass(2), 0) << "B sharp";
    // The offsets are multiples of 5, so the division in the file loses nothing: -25 / 5 is -5,
    // stored as FF FB, and 400 / 5 is 80, stored as 00 50.
    h->SetXOffset(-25);
    h->SetYOffset(400);
    h->SetStyle(2);
    h->SetShown(0x41);
    // Byte 29 is the last of the run from 22 to 29. A value there shows that the run is carried to
    // its very end.
    rec::Put<std::uint8_t>(h, 29, 0x77);
    const Bytes all = Stored(h);
    const Bytes body(all.begin() + 12, all.end());
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), (Bytes{0xFF, 0xFB, 0x00, 0x50})) << "the offsets / 5, big-endian";
    EXPECT_EQ(Bytes(body.begin() + 6, body.end()), Bytes(h->Bytes() + 22, h->Bytes() + 30)) << "the eight-byte run raw";
    RecordBuf back;
    EXPECT_EQ(Body(ReadStored(all, back)), Body(h));
}

// --- on the page ------------------------------------------------------------------------------------

namespace {

class GraphicPageTest : public notedraw::ScoreDrawTest {
protected:
    // Modifier keys, drag offsets and the view's drag state are globals that outlive a test. They
    // are cleared here so that a test that stops early cannot change how the next one measures or
    // drags.
    ~GraphicPageTest() override {
        g_platform.altDown = g_platform.ctrlDown = g_platform.shiftDown = 0;
        g_notation.graphicStartDragX = g_notation.graphicEndDragX = 0;
        g_viewDrag = ViewDragGlobals{};
    }
    // Fills a graphic in a local buffer and puts a copy of it into bar b of track t. The caller
    // gets the copy in the bar, since the buffer is gone on return. The bar is made current again
    // before the caller asks for points or bounds.
    CGraphic* Put(int b, int kind, int start, int endPosition, int startDy, int endDy, int t = 0) {
        RecordBuf buf;
        CGraphic* g = MakeGraphic(buf, kind);
        g->SetPositionField(std::int16_t(start));
        g->SetEndPosition(endPosition);
        g->SetStartDy(startDy);
        g->SetEndDy(endDy);
        g->SetLineWidth(20);
        CTrkBar* tb = Current(t, b);
        auto* placed = CGraphic::Of(tb->InsertCopy(g));
        tb->SetCurrent();
        return placed;
    }
    static RECT Bounds(CBarItem* item) {
        RECT r;
        item->GetBounds(&r);
        return r;
    }
};

}  // namespace

TEST_F(GraphicPageTest, AnEndPastTheLastBarIsClippedAndANegativeDistanceIsZero) {
    const int last = score->GetBarCount() - 1;
    CGraphic* g = Put(last - 1, CGraphic::kRect, 100, 500, 0, 240);
    g->SetEndBars(5);
    POINT s{}, e{};
    // GetEndPoints corrects the record as well as measuring it. The graphic stands one bar before
    // the last, so of its 5 bars only 1 is left, and the end position goes from 500 to 1023 in
    // that last bar.
    g->GetEndPoints(&s, &e);
    EXPECT_EQ(g->EndBars(), 1);
    EXPECT_EQ(g->EndPosition(), 1023);
    // A distance below zero would put the end in a bar before the start; it is raised to 0, which
    // keeps both ends in the same bar.
    g->SetEndBars(-3);
    g->GetEndPoints(&s, &e);
    EXPECT_EQ(g->EndBars(), 0);
    // An end staff past the system's staves draws on its last one.
    g->SetEndStaff(40);
    g->GetEndPoints(&s, &e);
    EXPECT_NE(e.y, 0);
}

TEST_F(GraphicPageTest, BoundsTakeLineStyleTwoOnOddAndEvenEdges) {
    CGraphic* g = Put(0, CGraphic::kRect, 100, 500, 0, 240);
    POINT s{}, e{};
    g->GetEndPoints(&s, &e);
    RECT r = Bounds(g);
    EXPECT_EQ(r.left, s.x);
    EXPECT_EQ(r.right, e.x);
    g->SetLineStyle(2);
    r = Bounds(g);
    // Tested as "not 0" rather than "equal to 1", because in C++ a negative odd number leaves -1.
    // The edges may shift by one unit at most to reach their parity.
    EXPECT_EQ(r.left % 2 != 0, true) << "the left edge odd";
    EXPECT_EQ(r.right % 2 == 0, true) << "the right edge even";
    EXPECT_LE(std::abs(r.left - s.x), 1);
    EXPECT_LE(std::abs(r.right - e.x), 1);
}

TEST_F(GraphicPageTest, HitPartsComeInTheirOrder) {
    CGraphic* g = Put(0, CGraphic::kRect, 100, 700, -240, 240);
    const RECT r = Bounds(g);
    // Twice the tolerance inward still has to count as the edge. The edge probes sit at the middle
    // of their side, away from the corners, which are numbered apart.
    const int t = GraphicBehaviour::Tolerance(*g) * 2;
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    struct Case {
        const char* what;
        int x, y;
        bool hit;
        int part;
    };
    // Corners are 0 to 3, counted bottom-left, top-left, top-right, bottom-right; edges are 5 to
    // 8, counted left, right, top, bottom.
    const Case cases[] = {
        {"top-left", int(r.left), int(r.top), true, 1},      {"bottom-right", int(r.right), int(r.bottom), true, 3},
        {"bottom-left", int(r.left), int(r.bottom), true, 0}, {"top-right", int(r.right), int(r.top), true, 2},
        {"the left edge", int(r.left) + t, my, true, 5},      {"the right edge", int(r.right) - t, my, true, 6},
        {"the top edge", mx, int(r.top) + t, true, 7},        {"the bottom edge", mx, int(r.bottom) - t, true, 8},
        {"inside", mx, my, true, GraphicBehaviour::kWholeItem}, {"outside", int(r.right) + 20, my, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The part is a global that keeps the last hit, so it is cleared to stop one case from
        // passing on the answer of the case before.
        g_model.hitPart = 0;
        EXPECT_EQ(g->HitTestShape(c.x, c.y), c.hit);
        if (c.hit) { EXPECT_EQ(g_model.hitPart, c.part); }
    }
}

TEST_F(GraphicPageTest, DragsMoveThePartHitAndShiftGrowsBothWays) {
    CGraphic* g = Put(0, CGraphic::kRect, 100, 700, -240, 240);
    struct Case {
        int part;
        int startDrag, endDrag, startDx, startDy, endDy;
    };
    // The rows add up, because one graphic is dragged through all of them; changing their order
    // changes the expected numbers. The whole item takes both ends to 5, then the top-left corner
    // takes only the start on to 10. The left edge (5) is the odd one: it moves the record's
    // StartDx and leaves the start drag global at 15.
    const Case cases[] = {
        {GraphicBehaviour::kWholeItem, 5, 5, 0, -235, 245},
        {1, 10, 5, 0, -230, 245},
        {0, 15, 5, 0, -230, 250},
        {2, 15, 10, 0, -225, 250},
        {3, 15, 15, 0, -225, 255},
        {5, 15, 15, 5, -225, 255},
        {6, 15, 20, 5, -225, 255},
        {7, 15, 20, 5, -220, 255},
        {8, 15, 20, 5, -220, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part));
        g_model.hitPart = std::int16_t(c.part);
        CDragTask d;
        Step(d, 5, 5);
        g->MoveDrag(&d);
        // The table counts page steps of 5; the record counts them in the staff's offset units.
        const int u = Staff()->UnscaleOffset(5);
        // The division comes first and gives the number of steps, which are then counted in u: 15
        // / 5 is 3 steps, so 3 * u. Each drag is converted and rounded on its own, so converting
        // the sum 15 at once could give another number.
        EXPECT_EQ(g_notation.graphicStartDragX, c.startDrag / 5 * u);
        EXPECT_EQ(g_notation.graphicEndDragX, c.endDrag / 5 * u);
        EXPECT_EQ(g->StartDx(), c.startDx / 5 * u);
        // The same count from the starting value: -225 + 240 is 15, so 3 steps, and the offset is
        // -240 + 3 * u.
        EXPECT_EQ(g->StartDy(), -240 + (c.startDy + 240) / 5 * u);
        EXPECT_EQ(g->EndDy(), 240 + (c.endDy - 240) / 5 * u);
    }
    // The bottom-right corner with Shift moves along the diagonal: the rectangle grows equally.
    g_notation.graphicEndDragX = 0;
    g_platform.shiftDown = 1;
    g_model.hitPart = 3;
    CDragTask d;
    // The mouse moves only sideways (6, 0), so any change of the end's y can come only from Shift,
    // which gives it the same distance as x.
    Step(d, 6, 0);
    const int endDy = g->EndDy();
    g->MoveDrag(&d);
    EXPECT_EQ(g_notation.graphicEndDragX, Staff()->UnscaleOffset(6));
    EXPECT_EQ(g->EndDy(), endDy + Staff()->UnscaleOffset(6));
}

// A handle's drag starts with the drag's anchor one unit inside the end the handle moves, and
// the moved flag cleared when the end's x moves; the whole item and Alt or Ctrl leave it alone.
TEST_F(GraphicPageTest, AHandleDragAnchorsOneUnitInsideTheEndItMoves) {
    CGraphic* g = Put(0, CGraphic::kRect, 100, 700, -240, 240);
    POINT s{}, e{};
    g->GetEndPoints(&s, &e);
    // A point that no handle would work out, so a coordinate that was left alone can be told from
    // one that was set.
    const POINT kept{7, 9};
    struct Case {
        int part;
        bool alt;
        POINT anchor;
        int moved;
    };
    // Parts 2, 3 and 6 move the end's x and set anchor x and the flag; parts 0, 3 and 8 move its y
    // and set only anchor y. Parts 1, 5 and 7 touch the start alone and change nothing here.
    const Case cases[] = {
        {1, false, kept, 1},
        {0, false, POINT{kept.x, e.y - 1}, 1},
        {2, false, POINT{e.x - 1, kept.y}, 0},
        {3, false, POINT{e.x - 1, e.y - 1}, 0},
        {5, false, kept, 1},
        {6, false, POINT{e.x - 1, kept.y}, 0},
        {7, false, kept, 1},
        {8, false, POINT{kept.x, e.y - 1}, 1},
        {GraphicBehaviour::kWholeItem, false, kept, 1},
        {3, true, kept, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part) + (c.alt ? " with Alt" : ""));
        CDragTask d;
        d.item = g;
        d.anchor = kept;
        d.moved = 1;
        // BeginDrag is given no task and works on the view's current one. The pointer is taken
        // back at the end of the round, before d goes out of scope.
        g_viewDrag.currentTask = &d;
        g_platform.altDown = c.alt ? 1 : 0;
        g_model.hitPart = std::int16_t(c.part);
        g->BeginDrag();
        EXPECT_EQ(d.anchor.x, c.anchor.x);
        EXPECT_EQ(d.anchor.y, c.anchor.y);
        EXPECT_EQ(d.moved, c.moved);
        EXPECT_TRUE(g->IsRemoved()) << "then the bar item's start: taken out while it moves";
        // Clears only the removed bit, so the next case again starts from an item that is in its
        // bar.
        g->SetFlagsB(std::uint8_t(g->FlagsB() & ~CBarItem::kRemovedBit));
        g_viewDrag.currentTask = nullptr;
    }
}

TEST_F(GraphicPageTest, PlacementOrdersThePointsByTheShape) {
    CTrkBar* tb = Current(0, 1);
    CStaff* staff = Staff();
    const int x1 = Bar()->PositionToItemX(200, 0), x2 = Bar()->PositionToItemX(700, 0);
    const int y1 = staff->OffsetToY(-240), y2 = staff->OffsetToY(120);
    struct Case {
        const char* what;
        int kind;
        std::uint8_t flags;
        bool leftward;
        std::uint8_t wantFlags;
    };
    // Each row is pressed at the right and released at the left, so the points must be exchanged.
    // What that means differs by shape: the wedge notes the turn in a flag, the line's arrow
    // changes its end, and the rectangle has no direction to keep.
    const Case cases[] = {
        {"a wedge released left of its press turns", CGraphic::kWedge, 0, true, CGraphic::kReversed},
        {"a line placed right to left exchanges its arrows", CGraphic::kLine, CGraphic::kArrowEnd, true, CGraphic::kArrowStart},
        {"a rectangle is ordered top-left to bottom-right", CGraphic::kRect, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tb->SetCurrent();
        RecordBuf buf;
        CGraphic* g = MakeGraphic(buf, c.kind);
        g->SetFlags(c.flags);
        g->SetLineWidth(20);
        ScoreLocation start, end;
        start.pointX = c.leftward ? x2 : x1;
        start.pointY = c.leftward ? y2 : y1;
        end.pointX = c.leftward ? x1 : x2;
        end.pointY = c.leftward ? y1 : y2;
        CBarItem* placed = g->PlaceAtPoint(start, end);
        ASSERT_NE(placed, nullptr);
        auto* p = CGraphic::Of(placed);
        EXPECT_EQ(p->Flags(), c.wantFlags);
        EXPECT_EQ(p->EndBars(), 0) << "without the free end the end is anchored in the bar";
        // Both ends hang on the same position, so the width found by GetEndPoints below does not
        // come from the positions.
        EXPECT_EQ(p->EndPosition(), p->PositionField());
        POINT s{}, e{};
        Current(0, 1);
        p = CGraphic::Of(placed);
        p->GetEndPoints(&s, &e);
        EXPECT_LT(s.x, e.x) << "stored left to right";
        if (c.kind == CGraphic::kRect) { EXPECT_LT(s.y, e.y) << "top to bottom"; }
        // Takes the shape out again so that the next case is placed without it.
        p->MarkRemoved();
    }
}

TEST_F(GraphicPageTest, LinesAndCurvesAreHitOnTheirOwnShape) {
    // Both ends have position 300, which makes the line upright. The ASSERT below guards this, as
    // the probes step sideways from s.x alone.
    CGraphic* v = Put(0, CGraphic::kLine, 300, 300, -240, 240);
    POINT s{}, e{};
    v->GetEndPoints(&s, &e);
    ASSERT_EQ(s.x, e.x);
    const int t = GraphicBehaviour::Tolerance(*v);
    const int my = (s.y + e.y) / 2;
    EXPECT_TRUE(v->HitTestShape(s.x + t, my)) << "within t to its right";
    EXPECT_FALSE(v->HitTestShape(s.x - t, my)) << "not to its left";
    EXPECT_TRUE(v->HitTestShape(s.x, s.y));
    EXPECT_EQ(g_model.hitPart, 1);

    CGraphic* c = Put(1, CGraphic::kCurve, 100, 800, 0, 0);
    // A control's first number is a fraction of the way from start to end, in 1024ths, and the
    // second a height offset. Here both controls stand straight above the ends.
    c->SetControl(0, 0, -240);
    c->SetControl(1, 1024, -240);
    POINT p[4];
    GrCurveBehaviour::Instance().GetPoints(*c, p);
    EXPECT_EQ(p[1].x, p[0].x) << "fraction 0 over the start";
    EXPECT_EQ(p[2].x, p[3].x) << "fraction 1024 over the end";
    EXPECT_LT(p[1].y, p[0].y);
    // With both controls at height 0, a quarter and three quarters along, the curve lies flat
    // between its ends. Its middle is therefore at p[0].y, and the probes 1 and 5 below it measure
    // the distance to the curve itself.
    c->SetControl(0, 256, 0);
    c->SetControl(1, 768, 0);
    GrCurveBehaviour::Instance().GetPoints(*c, p);
    const int mx = (p[0].x + p[3].x) / 2;
    EXPECT_TRUE(c->HitTestShape(mx, p[0].y + 1));
    EXPECT_EQ(g_model.hitPart, 4) << "the curve's body within 1";
    EXPECT_FALSE(c->HitTestShape(mx, p[0].y + 5));
    // For the width 20 that Put gives, the arrow is 20 / 10 + 5 = 7 before scaling to the view.
    EXPECT_EQ(GrLineBehaviour::ArrowSize(*v), Staff()->ScaleToView(20 / 10 + 5));
}

TEST_F(GraphicPageTest, AHarpsStyleThreeWithoutBitsKeepsItsPointAndScaleHalvesIt) {
    CTrkBar* tb = Current(0, 2);
    RecordBuf buf;
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(CHarpPed::kSize));
    auto* h = static_cast<CHarpPed*>(ConstructItem(CHarpPed::kType, buf.data()));
    h->SetPositionField(200);
    auto* placed = static_cast<CHarpPed*>(tb->InsertCopy(h));
    tb->SetCurrent();
    RECT full = Bounds(placed);
    const int s = Staff()->Space();
    EXPECT_EQ(full.right - full.left, 8 * s + s / 2 / 2);
    placed->CBaseItem::SetScale(50);
    RECT half = Bounds(placed);
    // The space is halved before it is multiplied, and the order counts in whole numbers: with a
    // space of 5 the eight columns take 8 * 2 = 16, not 40 / 2 = 20.
    EXPECT_EQ(half.right - half.left, 8 * (s / 2) + (s / 2) / 2 / 2);
    placed->CBaseItem::SetScale(0);
    placed->SetStyle(3);
    placed->SetShown(0);
    // Style 3 with no bits shown has no width, but the height must stay.
    RECT none = Bounds(placed);
    EXPECT_EQ(none.left, none.right) << "no letters: from x to x";
    EXPECT_LT(none.top, none.bottom);
}

TEST_F(GraphicPageTest, APictureHasAnExtentAndItsDragMovesOnlyItsPlace) {
    CTrkBar* tb = Current(0, 1);
    RecordBuf buf;
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(CPict::kSize));
    auto* p = static_cast<CPict*>(ConstructItem(CPict::kType, buf.data()));
    p->SetPositionField(300);
    auto* placed = static_cast<CPict*>(tb->InsertCopy(p));
    tb->SetCurrent();
    const RECT r = Bounds(placed);
    EXPECT_EQ(r.right - r.left, 2 * Staff()->Space());
    EXPECT_EQ(r.bottom - r.top, 2 * Staff()->Space());
    const Bytes before = Body(placed);
    CDragTask d;
    // The position follows the drag's positionStep, 300 + 40 = 340, and not the sideways move of
    // 7; only the y move goes into the offset.
    Step(d, 7, 12, 40);
    placed->MoveDrag(&d);
    EXPECT_EQ(placed->PositionField(), 340);
    EXPECT_EQ(placed->YOffset(), Staff()->UnscaleOffset(12)) << "in the staff's offset units";
    Bytes after = Body(placed);
    // Body begins at byte 4 of the record, hence the "- 4". The two words that the drag may change
    // are put back from the earlier copy, so the comparison covers every other byte.
    for (int at : {12 - 4, 13 - 4, 16 - 4, 17 - 4}) after[std::size_t(at)] = before[std::size_t(at)];
    EXPECT_EQ(after, before) << "nothing else changed";
}

TEST_F(GraphicPageTest, APlaybackDescriptionSpansTheBars) {
    CGraphic* g = Put(0, CGraphic::kRect, 0, 512, 0, 0);
    g->SetEndBars(2);
    g->PutByte(CGraphic::kPlayback, 1);
    SpanPlayback out;
    EXPECT_EQ(DescribeGraphicPlayback(*g, out), 2);
    EXPECT_EQ(out.startBar, 0);
    EXPECT_EQ(out.endBar, 2);
    EXPECT_EQ(out.endTimeInBar, score->GetBar(2)->FractionToTick(512));
    // The end time counts from the start of bar 0: the full lengths of bars 0 and 1, plus the
    // ticks up to position 512 in bar 2.
    EXPECT_EQ(out.endTime, out.endTimeInBar + score->GetBar(0)->GetLength() + score->GetBar(1)->GetLength());
    EXPECT_EQ(out.setting[0], 1);
}

// A selected picture frames its extent on screen, not while printing; a rounded rectangle of
// radius 0 fills as a rectangle would.
TEST_F(GraphicPageTest, ASelectedPictureIsFramedOnScreenOnly) {
    CTrkBar* tb = Current(0, 1);
    RecordBuf buf;
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(CPict::kSize));
    auto* p = static_cast<CPict*>(ConstructItem(CPict::kType, buf.data()));
    p->SetPositionField(300);
    p->SetFlagsB(CBarItem::kSelectedBit);
    auto* placed = static_cast<CPict*>(tb->InsertCopy(p));
    tb->SetCurrent();
    const RECT r = Bounds(placed);
    // The frame's op names its left and top (the port's rectangle takes its far edges one on).
    const std::string frame = "Rectangle " + std::to_string(r.left) + " " + std::to_string(r.top) + " ";
    // Draws the page afresh on each call, so every check sees the flags as they are at that
    // moment. rfind with position 0 tests only the start of an op.
    const auto framed = [&] {
        CBitmap picture;
        std::vector<std::string> ops;
        EXPECT_TRUE(DrawPageToPicture(score->GetPage(0), picture, &ops));
        for (const std::string& op : ops)
            if (op.rfind(frame, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(framed()) << frame;
    g_draw.printingDC = true;
    EXPECT_FALSE(framed());
    // The printing flag is a global and must be put back, or the last check would find no frame
    // for the wrong reason.
    g_draw.printingDC = false;
    Current(0, 1);
    placed->SetFlagsB(0);
    EXPECT_FALSE(framed()) << "not selected";
}

TEST_F(GraphicPageTest, ARoundedRectangleOfRadiusZeroFillsAsARectangle) {
    CGraphic* round = Put(2, CGraphic::kRoundRect, 100, 500, -240, 120);
    round->SetFlags(CGraphic::kFilled);
    round->SetLineWidth(0);
    round->SetRadius(0);
    CBitmap withRound, withRect;
    ASSERT_TRUE(DrawPageToPicture(score->GetPage(0), withRound));
    Current(0, 2);
    // The first shape must be gone before the second picture is drawn. Otherwise it would be in
    // both pictures and could hide a difference in the rectangle.
    round->MarkRemoved();
    CGraphic* rect = Put(2, CGraphic::kRect, 100, 500, -240, 120);
    rect->SetFlags(CGraphic::kFilled);
    rect->SetLineWidth(0);
    ASSERT_TRUE(DrawPageToPicture(score->GetPage(0), withRect));
    EXPECT_EQ(withRound.CountDifferences(withRect, 0), 0);
}

// Records shorter than their layout (a damaged or hand-made file) are drawn, bounded, hit and
// dragged without reading or writing past their end.
TEST_F(GraphicPageTest, ShortRecordsAreHandledWithinTheirBytes) {
    for (int type : {64, 65, 66, 68, 69, 70, int(CHarpPed::kType), int(CPict::kType)}) {
        SCOPED_TRACE("type " + std::to_string(type));
        CTrkBar* tb = Current(0, 3);
        RecordBuf buf;
        // Fills the buffer with 0xEE and then clears just the 18 bytes of the record, so a read
        // past its end meets large odd values instead of harmless zeros.
        std::memset(buf.data(), 0xEE, buf.bytes.size());
        std::memset(buf.data(), 0, 18);
        rec::Put<std::int16_t>(buf.data(), rec::kSize, 18);
        auto* item = static_cast<CBarItem*>(ConstructItem(type, buf.data()));
        // Sets the size once more after construction, so the copy is made from an 18-byte record
        // whatever ConstructItem did to that field.
        item->CBaseItem::SetSize(18);
        auto* placed = tb->InsertCopy(item);
        ASSERT_NE(placed, nullptr);
        tb->SetCurrent();
        RECT r;
        // No result is compared from here on: a record this short has no meaningful shape, and the
        // point is that each call stays within it and returns.
        placed->GetBounds(&r);
        placed->HitTestShape(r.left, r.top);
        CDragTask d;
        Step(d, 3, 3, 3);
        // Part 3 makes a graphic's drag go for its end offsets, which gives the write side of the
        // drag something to do as well as the read side.
        g_model.hitPart = 3;
        placed->MoveDrag(&d);
        CBitmap picture;
        EXPECT_TRUE(DrawPageToPicture(score->GetPage(0), picture));
        Current(0, 3);
        placed->MarkRemoved();
    }
}
