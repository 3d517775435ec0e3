// What lies under a page point: a bar's own parts (edge handles, beat-chart columns, texts,
// bar number, jumpers, repeat start) with what editing and dragging make of them, and the
// score's page order over bars, handles, page texts, titles and system parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "DrawTestSupport.h"
#include "support/CommandRecorder.h"
#include "RecordTestSupport.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/BeatChartDrag.h"
#include "model/DragTask.h"
#include "model/EndingDrag.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/NewScore.h"
#include "model/NoteHitHooks.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreHit.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"

using drawtest::ScoreDrawTest;

namespace {

// Items whose rectangle the test gives by their time (each test item has a time of its own).
class BoxBehaviour : public BarItemBehaviour {
public:
    // The map is keyed by the item's time and not its address, so a rectangle can be registered
    // before the item stands in its bar. An item whose time has no entry gets an all-zero
    // rectangle instead of an error.
    RECT* GetBounds(CScoreItem& item, RECT* rect) const override {
        const auto it = rects.find(static_cast<CBarItem&>(item).TimeField());
        *rect = it == rects.end() ? RECT{} : it->second;
        return rect;
    }
    // Opens nothing and just counts the call, so a test can compare the count before and after an
    // edit.
    void OpenProperties(CScoreItem& item, int x, int y) const override { ++edits; }
    // A test's own hit test in place of the bar item's, when given.
    bool HitTest(CScoreItem& item, int x, int y) const override {
        // While onHit is empty the call goes on to the bar item's own test, so tests that leave it
        // unset exercise the real hit code with the rectangles above.
        return onHit ? onHit(static_cast<CBarItem&>(item)) : BarItemBehaviour::HitTest(item, x, y);
    }
    // Mutable because OpenProperties is const in the interface it overrides.
    mutable int edits = 0;
    std::map<int, RECT> rects;
    std::function<bool(CBarItem&)> onHit;
};

// Binds type codes to the box behaviour while the object lives.
struct BoxClasses {
    // For each code the bound index is saved first, then a copy of the type's entry is added that
    // differs in its behaviour pointer alone, so the class name and record size stay as they were.
    // Each code must already name a known item type, since its entry is read. The entries point at
    // this object's box, so the object must stay at its address while the codes are bound.
    explicit BoxClasses(std::initializer_list<int> codes) {
        for (int code : codes) {
            saved.push_back({code, ItemClasses().IndexForCode(code)});
            const ItemTypeEntry* e = FindItemType(code);
            ItemClasses().BindCode(code, ItemClasses().Add({e->className, e->typeName, e->code, e->recordSize, &box}));
        }
    }
    // Puts the saved indexes back, so lookups by code no longer lead to the box once this object
    // is gone. Entries added by the constructor are not taken out.
    ~BoxClasses() {
        for (auto [code, index] : saved) ItemClasses().BindCode(code, index);
    }
    BoxBehaviour box;
    std::vector<std::pair<int, std::uint32_t>> saved;
};

// A record of a type for the bar's own items at a time, with a jumper kind.
std::vector<std::uint8_t> OwnRecord(int type, int time, int jumperKind = 0) {
    // The buffer's length and the size written at rec::kSize must agree, both 40 here. The fields
    // are written after ConstructClass, so nothing that it sets up can overwrite them.
    std::vector<std::uint8_t> bytes(40, 0);
    ConstructClass(type, bytes.data());
    rec::Put<std::int16_t>(bytes.data(), rec::kSize, 40);
    reinterpret_cast<CBarItem*>(bytes.data())->SetTimeField(std::int16_t(time));
    // Written for each type, not just jumpers; callers that give no kind store 0 here.
    rec::Put<std::uint8_t>(bytes.data(), CBar::kJumperKind, std::uint8_t(jumperKind));
    return bytes;
}

// Supplies a laid-out score and ways to put items with chosen rectangles into it. The tests then
// click at points worked out from those rectangles and read the answer from g_model, where the hit
// code leaves it.
class BarHitTest : public ScoreDrawTest {
protected:
    void SetUp() override {
        ScoreDrawTest::SetUp();
        // Two tracks and one system of three bars; the list holds the number of bars in each
        // system.
        Build(2, {3});
    }
    CBar* Bar(int b) { return s->Bar(b); }
    // Takes the next unused time, registers the rectangle under it and inserts a record with that
    // time. The local buffer ends with this call, so tests must work with the returned item and
    // not with the record it was made from.
    CBarItem* AddOwn(int b, int type, RECT r, int jumperKind = 0) {
        const int time = nextTime++;
        boxes.box.rects[time] = r;
        std::vector<std::uint8_t> bytes = OwnRecord(type, time, jumperKind);
        return Bar(b)->InsertItemSorted(reinterpret_cast<CBarItem*>(bytes.data()));
    }
    // An item of a track's bar at a position, its rectangle given.
    CBarItem* AddTrackItem(int track, int b, int type, int position, RECT r) {
        const int time = nextTime++;
        boxes.box.rects[time] = r;
        CBarItem* item = s->TrkBar(track, b)->NewItem(type, time);
        if (item) item->SetPositionField(std::int16_t(position));
        return item;
    }
    // As a fixture member this binds the codes before SetUp runs and gives them back after
    // TearDown. A type used with AddOwn or AddTrackItem has to be listed here, or its registered
    // rectangle is never consulted.
    BoxClasses boxes{12, 20, 23, 28, 29, 37, 48, 49, 50, 128, 144};
    // Grows by one with each added item, so no two items of a test share a rectangle entry.
    int nextTime = 1;
};

}  // namespace

TEST_F(BarHitTest, EachPartOfABarAnswersWithItsKind) {
    CBar* bar = Bar(1);
    CLine* line = s->Line(0);
    CStaff* st0 = line->GetStaff(0);
    CStaff* st1 = line->GetStaff(1);
    const int space = st0->Space();
    const int mid = bar->GetLeft() + bar->GetWidth() / 2;
    // The three rectangles stand side by side above the staff with gaps of 5 between them: mid-20
    // to mid-5, mid to mid+15, mid+20 to mid+35. A click 2 inside one of them therefore cannot
    // touch its neighbour.
    const RECT text{mid - 20, st0->GetTopLine() - 30, mid - 5, st0->GetTopLine() - 20};
    const RECT jumper{mid, st0->GetTopLine() - 30, mid + 15, st0->GetTopLine() - 20};
    const RECT ending{mid + 20, st0->GetTopLine() - 30, mid + 35, st0->GetTopLine() - 20};
    AddOwn(1, 29, text);
    AddOwn(1, 48, jumper, 3);
    AddOwn(1, 50, ending, 9);
    // Gives the bar the repeat-start barline at its left edge that the kind 8 case clicks.
    bar->SetOpeningKind(2);
    bar->SetBarFlag(CBar::kBeatChartShownBit, true);
    // A bar number shown at its own bar (every N bars from there), in a font of 12 points.
    std::vector<std::uint8_t> numberBytes(64, 0);
    auto* numberItem = CBarNumber::Construct(numberBytes.data());
    rec::Put<std::uint8_t>(numberItem, CBarNumber::kShowMode, CBarNumber::kEveryN);
    FontRef font{};
    font.size = 12;
    std::memcpy(numberItem->Bytes() + CBarNumber::kFont, &font, sizeof font);
    ASSERT_NE(bar->InsertItemSorted(numberItem), nullptr);
    // Fetched from the bar because the hit test reports the bar's item; the identity check near
    // the end of this test compares against this pointer, not against the local buffer.
    auto* placed = static_cast<CBarNumber*>(bar->GetBarNumberItem(true));
    ASSERT_NE(placed, nullptr);
    g_model.currentBar = bar;
    const RECT number = placed->Rect(bar);
    // The number is clicked 2 right of and 2 below its corner, so its rectangle must be larger
    // than that for the click to fall inside.
    ASSERT_GT(number.right, number.left + 2);
    ASSERT_GT(number.bottom, number.top + 2);
    CBarItem* chart = bar->GetBeatChart();
    ASSERT_NE(chart, nullptr);
    // Column 1 moved off the beat.
    beatchart::SetField(chart, 1, beatchart::kTime, 600);
    g_model.currentStaff = st0;
    const int chartY = bar->GetBeatChartY();
    // An off-beat column stands 6 units, scaled to the view, below the chart's y. With a scale of
    // 1 and a chart at y 50, column 1 would be clicked at 56 and column 2 at 50.
    const int offBeat = chartY + bar->ScaleToView(6);
    const int col1 = bar->FractionToX(beatchart::Field(chart, 1, beatchart::kPosition));
    const int col2 = bar->FractionToX(beatchart::Field(chart, 2, beatchart::kPosition));
    // Expected kinds are 0 edge handle, 1 beat-chart column, 2 jumper, 3 bar number, 4 ending, 5
    // text and 8 repeat start. The index is the staff for an edge handle, the column for the chart
    // and 0 for the others.
    struct Case {
        const char* why;
        int x, y;
        bool hit;
        int kind, index;
    } cases[] = {
        {"the edge handle on the upper staff", int(bar->GetRight()), int(st0->GetTopLine()), true, 0, 0},
        {"the edge handle on the lower staff", int(bar->GetRight()) + 1, int(st1->GetTopLine()) - 1, true, 0, 1},
        {"an on-beat column", col2, chartY, true, 1, 2},
        {"an off-beat column stands lower", col1, offBeat, true, 1, 1},
        {"not at the on-beat height", col1, chartY - 3, false, 0, 0},
        {"a text of the bar", int(text.left) + 2, int(text.top) + 2, true, 5, 0},
        {"the bar number", int(number.left) + 2, int(number.top) + 2, true, 3, 0},
        {"a jumper", int(jumper.left) + 2, int(jumper.top) + 2, true, 2, 0},
        {"an ending", int(ending.left) + 2, int(ending.top) + 2, true, 4, 0},
        {"the repeat-start barline", int(bar->GetLeft()), int(st0->GetTopLine()) + space, true, 8, 0},
        {"the middle of the bar", mid, int(st0->GetTopLine()) + 2 * space, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both are set to -1, which is no kind or index, so a value left by the case before cannot
        // pass for this one's answer. Zero would not do, as it is the edge handle's kind.
        g_model.hitKind = -1;
        g_model.hitIndex = -1;
        EXPECT_EQ(bar->HitTest(c.x, c.y), c.hit) << c.why;
        // For a miss only the return value is checked; what g_model holds then is left open.
        if (!c.hit) continue;
        EXPECT_EQ(g_model.hitKind, c.kind) << c.why;
        EXPECT_EQ(g_model.hitIndex, c.index) << c.why;
        // The upper track's bar is expected even for the handle on the lower staff; there the
        // staff is told by the index alone.
        EXPECT_EQ(g_model.hitTrkBar, s->TrkBar(0, 1)) << c.why;
    }
    // The hit item of a text is the text, of a barline the bar.
    ASSERT_TRUE(bar->HitTest(int(text.left) + 2, int(text.top) + 2));
    EXPECT_EQ(static_cast<CScoreItem*>(g_model.hitItem)->TypeCode(), 29);
    ASSERT_TRUE(bar->HitTest(int(bar->GetLeft()), int(st0->GetTopLine()) + space));
    EXPECT_EQ(g_model.hitItem, bar);

    // With the beat chart hidden a column falls through to what lies below it.
    bar->SetBarFlag(CBar::kBeatChartShownBit, false);
    // Nothing else of the bar lies at this point, so falling through ends in a plain miss.
    EXPECT_FALSE(bar->HitTest(col2, chartY));
    // A hidden staff has no edge handle.
    st1->SetShown(false);
    // The same handle answered in the table above while the staff was shown, so the miss comes
    // from the staff's state and not from the point.
    EXPECT_FALSE(bar->HitTest(int(bar->GetRight()), int(st1->GetTopLine())));
    st1->SetShown(true);

    // Under a multi-bar rest only the jumpers and the repeat start are hit.
    bar->SetBarFlag(CBar::kCoveredBit, true);
    EXPECT_FALSE(bar->HitTest(int(bar->GetRight()), int(st0->GetTopLine()))) << "edge";
    EXPECT_FALSE(bar->HitTest(int(text.left) + 2, int(text.top) + 2)) << "text";
    EXPECT_FALSE(bar->HitTest(int(number.left) + 2, int(number.top) + 2)) << "number";
    EXPECT_TRUE(bar->HitTest(int(jumper.left) + 2, int(jumper.top) + 2));
    EXPECT_EQ(g_model.hitKind, 2);
    EXPECT_TRUE(bar->HitTest(int(bar->GetLeft()), int(st0->GetTopLine()) + space));
    EXPECT_EQ(g_model.hitKind, 8);
    // Must be cleared before the next check: a covered bar does not answer for its number anyway,
    // and the hidden bit would then prove nothing.
    bar->SetBarFlag(CBar::kCoveredBit, false);

    // A hidden item of the bar's own is never hit.
    ASSERT_TRUE(bar->HitTest(int(number.left) + 2, int(number.top) + 2));
    EXPECT_EQ(g_model.hitItem, placed);
    placed->SetFlagsB(std::uint8_t(placed->FlagsB() | CBarItem::kHiddenBit));
    EXPECT_FALSE(bar->HitTest(int(number.left) + 2, int(number.top) + 2));
}

TEST_F(BarHitTest, JumpersOfTheLinkedBarAndTheRepeatCountMark) {
    CBar* bar = Bar(0);
    CBar* owner = Bar(2);
    CStaff* st0 = s->Line(0)->GetStaff(0);
    // The rectangle lies over bar 0 although the jumper is put into bar 2, so bar 0 can find it
    // only through its link.
    const RECT jumper{int(bar->GetLeft()) + 10, int(st0->GetTopLine()) - 30, int(bar->GetLeft()) + 25,
                      int(st0->GetTopLine()) - 20};
    AddOwn(2, 48, jumper, 4);
    // The link is the index of the owning bar, stored as 16 bits in the bar that shows the jumper.
    // Without it bar 0 would have no jumper to test.
    rec::Put<std::int16_t>(bar, CBar::kLinkedJumperBar, 2);
    ASSERT_TRUE(bar->HitTest(int(jumper.left) + 1, int(jumper.top) + 1));
    EXPECT_EQ(g_model.hitKind, 2);
    EXPECT_EQ(g_model.hitBar, owner) << "the bar that owns the jumper";
    // A repeat-count mark that misses its own rectangle is still found over the bar's right edge.
    AddOwn(1, 48, RECT{0, 0, 0, 0}, CBar::kRepeatCountKind);
    ASSERT_TRUE(Bar(1)->HitTest(int(Bar(1)->GetRight()), int(st0->GetTopLine()) - 2 * st0->Space()));
    EXPECT_EQ(g_model.hitKind, 2);
}

TEST_F(BarHitTest, DragsAndEditsFollowTheHitKind) {
    struct Case {
        int kind;
        const char* drag;  // "plain", "chart", "ending" or null
    } cases[] = {{0, "plain"}, {1, "chart"}, {2, "plain"}, {3, "plain"}, {4, "ending"}, {5, nullptr}, {8, nullptr}};
    // CreateDrag hands over ownership, hence the unique_ptr. Texts and the repeat start give null,
    // meaning that they cannot be dragged.
    for (const Case& c : cases) {
        std::unique_ptr<CDragTask> drag(Bar(0)->CreateDrag(c.kind));
        if (!c.drag) {
            EXPECT_EQ(drag, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(drag, nullptr) << c.kind;
        // Both casts are compared with the expected name, so a "plain" drag passes by being
        // neither the chart's nor the ending's class.
        EXPECT_EQ(dynamic_cast<CDragBeatChart*>(drag.get()) != nullptr, std::string(c.drag) == "chart") << c.kind;
        EXPECT_EQ(dynamic_cast<CDragEnding*>(drag.get()) != nullptr, std::string(c.drag) == "ending") << c.kind;
    }
    // Slot 40 asks for the last hit's drag.
    g_model.hitKind = 4;
    std::unique_ptr<CDragTask> slot(Bar(0)->CreateDragTask());
    EXPECT_NE(dynamic_cast<CDragEnding*>(slot.get()), nullptr);

    // Editing a jumper or an ending moves the insertion point to the hit bar and opens the item.
    CStaff* st0 = s->Line(0)->GetStaff(0);
    const RECT r{int(Bar(2)->GetLeft()) + 10, int(st0->GetTopLine()) - 30, int(Bar(2)->GetLeft()) + 25,
                 int(st0->GetTopLine()) - 20};
    AddOwn(2, 50, r, 10);
    // Kinds 2 and 4 move the insertion point from bar 0 to bar 2, while kind 5 opens its item and
    // leaves the insertion point at bar 0.
    for (int kind : {2, 4, 5}) {
        // Reset in each pass, or the move made for kind 2 would already satisfy the check for kind
        // 4 and spoil the one for kind 5.
        s->doc.location.barIndex = 0;
        s->doc.location.bar = Bar(0);
        g_model.hitKind = kind;
        g_model.hitBar = Bar(2);
        g_model.hitItem = Bar(2)->GetJumper(0);
        g_model.hitTrkBar = s->TrkBar(0, 2);
        const int before = boxes.box.edits;
        // Called on bar 1, which is neither the old location nor the hit bar, to show that the
        // target comes from g_model.hitBar and not from the bar that is asked.
        Bar(1)->Edit(r.left + 1, r.top + 1);
        EXPECT_EQ(boxes.box.edits, before + 1) << kind;
        EXPECT_EQ(s->doc.location.barIndex, kind == 5 ? 0 : 2) << kind;
        EXPECT_EQ(s->doc.location.bar, kind == 5 ? Bar(0) : Bar(2)) << kind;
        if (kind != 5) { EXPECT_EQ(s->doc.location.trkBar, s->TrkBar(0, 2)) << kind; }
    }
    // The repeat start runs its command; an edge handle opens nothing.
    commandtest::MadeTasks made;
    g_model.hitKind = 8;
    g_model.hitItem = Bar(1);
    Bar(1)->Edit(0, 0);
    EXPECT_EQ(made.classes, std::vector<std::string>({"CRepeatTask"}));
    g_model.hitKind = 0;
    // The ending is left as the hit item on purpose: if an edge handle did open something, the box
    // would count it.
    g_model.hitItem = Bar(2)->GetJumper(0);
    const int before = boxes.box.edits;
    Bar(1)->Edit(0, 0);
    EXPECT_EQ(boxes.box.edits, before);
}

// --- the score's page order -----------------------------------------------------------------------

namespace {

// Uses a score made by BuildNewScore with a document of its own, in place of the small score that
// Build makes for the other fixtures.
class PageHitTest : public ScoreDrawTest {
protected:
    void SetUp() override {
        ScoreDrawTest::SetUp();
        RegisterTrackClass();
        // The score keeps working with this document, so the document has to outlive it.
        score = std::make_unique<CScore>(&doc);
        NewScoreSettings settings;
        settings.arrangement = 1;  // the piano: two staves under a brace
        // A fatal failure here keeps the test body from running, so no test works on a half-built
        // score.
        ASSERT_TRUE(BuildNewScore(*score, settings, &doc));
        // Reindexing comes before the lines are laid out, so each Relayout works on a score whose
        // indexes are up to date.
        score->Reindex();
        for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
    }
    void TearDown() override {
        // The score is destroyed while the base fixture's setup still stands.
        score.reset();
        ScoreDrawTest::TearDown();
    }
    // A fresh location of a page, located and asked in the page's order.
    int Ask(int page, int x, int y, ScoreLocation* out = nullptr) {
        ScoreLocation at = doc.location;
        const int kind = HitPagePoint(*score, page, x, y, &at);
        if (out) *out = at;
        return kind;
    }
    // Declared before the score because members are destroyed in reverse order, which keeps the
    // document alive until the score is gone.
    CZelDoc doc;
    std::unique_ptr<CScore> score;
};

}  // namespace

TEST_F(PageHitTest, AMapOfThePianoScoreIsTheSameTwice) {
    const std::vector<std::uint8_t> first = MapPageHits(*score, 0, 4);
    const std::vector<std::uint8_t> second = MapPageHits(*score, 0, 4);
    // Two empty maps would compare equal, so the map must first be shown to hold something.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "no hit test leaves state that changes a later answer";
    // These are the page's result codes, not the kinds in g_model.hitKind: 2 is what HitBars
    // returns for a bar and 3 what HitSystemParts returns for a bracket or brace.
    std::map<int, int> counts;
    for (std::uint8_t k : first) ++counts[k];
    EXPECT_GT(counts[2], 0) << "bars";
    EXPECT_GT(counts[3], 0) << "the brace";
}

// --- the items of the bars' tracks ------------------------------------------------------------------

namespace {

// Three systems of two bars on one page; the click was located in bar 3 (system 1).
class ItemHitTest : public BarHitTest {
protected:
    void SetUp() override {
        // Calls the base setup directly and skips BarHitTest's, which would build the score with a
        // single system.
        ScoreDrawTest::SetUp();
        // Bars 0 and 1 stand on system 0, bars 2 and 3 on system 1, and bars 4 and 5 on system 2,
        // so the located system has a neighbour on either side.
        Build(2, {2, 2, 2});
        at.pageIndex = 0;
        at.page = s->Page();
        at.systemIndex = 1;
        at.barIndex = 3;
        at.bar = Bar(3);
    }
    // A rectangle of 10 points around (x, y).
    static RECT Around(int x, int y) { return RECT{x - 5, y - 5, x + 5, y + 5}; }
    // Tests pass a copy of this, because the hit functions write what they find into the location
    // they are given.
    ScoreLocation at;
};

}  // namespace

TEST_F(ItemHitTest, CandidatesFollowTheirKindAndWhereTheyStand) {
    struct Case {
        const char* why;
        int track, bar, type;
        std::function<void(CBarItem*)> setup;  // null: none
        bool farFromNote;                       // the item's rectangle lies beyond a bar's width of its x
        bool hit;
    };
    // Adds its bit to the flags already there, so hidden and selected can be combined on one item.
    const auto hidden = [](CBarItem* i) { i->SetFlagsB(std::uint8_t(i->FlagsB() | CBarItem::kHiddenBit)); };
    const auto selected = [](CBarItem* i) { i->SetFlagsB(std::uint8_t(i->FlagsB() | CBarItem::kSelectedBit)); };
    const Case cases[] = {
        {"a note near the point", 0, 2, 144, nullptr, false, true},
        {"a note of another bar, more than a bar's width away", 0, 2, 144, nullptr, true, false},
        {"a rest near the point", 1, 2, 128, nullptr, false, true},
        {"the first shown staff's note on the system above", 0, 0, 144, nullptr, true, true},
        {"another staff's note on the system above", 1, 0, 144, nullptr, true, false},
        {"the last shown staff's note on the system below", 1, 4, 144, nullptr, true, true},
        {"another staff's note on the system below", 0, 4, 144, nullptr, true, false},
        {"a hidden text", 0, 3, 29, hidden, false, false},
        {"a hidden text that is selected", 0, 3, 29, [&](CBarItem* i) { hidden(i); selected(i); }, false, true},
        {"a key signature that starts its system", 0, 3, 23,
         [](CBarItem* i) { rec::Put<std::uint8_t>(i, CKeySig::kFlags, CKeySig::kHiddenBit); }, false, false},
        {"a key signature within the system", 0, 3, 23, nullptr, false, true},
        {"a dynamic anywhere on the page", 0, 0, 20, nullptr, true, true},
        {"a beam-less text of a far system", 1, 4, 29, nullptr, true, true},
    };
    // The click is at the height of system 1's upper staff in each case, even for items of systems
    // 0 and 2. That works because the rectangle is given by the test and follows the click.
    CStaff* staff = s->Line(1)->GetStaff(0);
    for (const Case& c : cases) {
        CBar* bar = Bar(c.bar);
        const int position = 512;
        const int nx = bar->FractionToX(position);
        // For bars 100 wide and a note at x 50 the far point is 50 + 200 + 40 = 290, well over a
        // bar's width away. The item's rectangle is still around the click, so a miss comes from
        // the rules on candidates and not from the geometry.
        const int px = c.farFromNote ? nx + 2 * bar->GetWidth() + 40 : nx;
        const int py = staff->GetTopLine() + 10;
        CBarItem* item = AddTrackItem(c.track, c.bar, c.type, position, Around(px, py));
        ASSERT_NE(item, nullptr) << c.why;
        if (c.setup) c.setup(item);
        // A fresh copy for each case, so the track written by an earlier hit cannot satisfy the
        // checks below.
        ScoreLocation where = at;
        CBarItem* found = bar->HitItems(px, py, &where);
        EXPECT_EQ(found != nullptr, c.hit) << c.why;
        if (found) {
            EXPECT_EQ(found, item) << c.why;
            EXPECT_EQ(where.trackIndex, c.track) << c.why;
            EXPECT_EQ(where.trkBar, s->TrkBar(c.track, c.bar)) << c.why;
            EXPECT_EQ(g_model.hitItem, item) << c.why;
        }
        // Later cases in the same bar click the same point, so this item must no longer be a
        // candidate there.
        item->MarkRemoved();
    }
    // Hidden items show while the document shows them.
    s->doc.location.hiddenObjects = 1;
    CBarItem* text = AddTrackItem(0, 3, 29, 100, Around(400, staff->GetTopLine()));
    hidden(text);
    ScoreLocation where = at;
    EXPECT_EQ(Bar(3)->HitItems(400, staff->GetTopLine(), &where), text);
}

TEST_F(ItemHitTest, EachTrackBarIsHitTestedWithItselfAndItsBarCurrent) {
    // A text of each track in bar 3 (system 1) around the point. Each hit test notes what is
    // current as it runs; the first (track 0) finds nothing, and in the second case it makes
    // bar 0 of system 0 current as it tests, as a hit test might.
    CStaff* staff = s->Line(1)->GetStaff(0);
    const int px = Bar(3)->FractionToX(512), py = staff->GetTopLine() + 10;
    // A snapshot of the current pointers, taken inside the hit test because they may be changed
    // again before HitItems returns.
    struct Seen {
        CTrkBar* trkBar;
        CBar* bar;
        CLine* line;
        CStaff* staff;
        CTrack* track;
    };
    for (const bool moves : {false, true}) {
        const char* why = moves ? "a hit test made another bar current" : "no hit test moved a current pointer";
        // Both texts get the same position and rectangle, so the point cannot favour one of them
        // and the order of the tracks decides which is asked first.
        CBarItem* first = AddTrackItem(0, 3, 29, 512, Around(px, py));
        CBarItem* second = AddTrackItem(1, 3, 29, 512, Around(px, py));
        ASSERT_TRUE(first && second);
        std::vector<Seen> seen;
        boxes.box.onHit = [&](CBarItem& item) {
            // Recorded before the pointers are moved below, so the first item's entry shows what
            // HitItems had set up for it.
            seen.push_back({g_model.currentTrkBar, g_model.currentBar, g_model.currentLine, g_model.currentStaff,
                            g_model.currentTrack});
            if (&item == first) {
                // Leaves bar 0 of system 0 current when the search reaches track 1. The second
                // snapshot must show bar 3 and system 1 all the same, so the pointers have to be
                // set again for each track and not once before the loop.
                if (moves) Bar(0)->MakeCurrent();
                // A miss on track 0 is what sends the search on to track 1.
                return false;
            }
            return true;
        };
        ScoreLocation where = at;
        CBarItem* found = Bar(3)->HitItems(px, py, &where);
        // The lambda refers to locals of this pass, so it is removed before they go out of scope.
        boxes.box.onHit = nullptr;
        EXPECT_EQ(found, second) << why;
        // The loop below indexes both entries, so exactly two must have been recorded.
        ASSERT_EQ(seen.size(), 2u) << why;
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(seen[std::size_t(t)].trkBar, s->TrkBar(t, 3)) << why << ", track " << t;
            EXPECT_EQ(seen[std::size_t(t)].bar, Bar(3)) << why << ", track " << t;
            EXPECT_EQ(seen[std::size_t(t)].line, s->Line(1)) << why << ", track " << t;
            EXPECT_EQ(seen[std::size_t(t)].staff, s->Line(1)->GetStaff(t)) << why << ", track " << t;
            EXPECT_EQ(seen[std::size_t(t)].track, s->score->GetTrack(t)) << why << ", track " << t;
        }
        first->MarkRemoved();
        second->MarkRemoved();
    }
}

TEST_F(ItemHitTest, MarksOfNotesOnTheNeighbouringSystemsStandOverOrUnderTheirStaff) {
    // Static because the hook is a lambda without captures and cannot reach an ordinary local. It
    // outlives the test body, hence the clear that follows.
    static std::vector<int> sides;
    sides.clear();
    // The accessor gives the hook itself to assign to, so the old function is kept and put back at
    // the end for whoever uses the hook next.
    NoteMarksHitFn saved = NoteMarksHit();
    NoteMarksHit() = [](CBarItem*, int, int, int side) {
        sides.push_back(side);
        return true;
    };
    // On the system above, the lower track's note is asked for marks over its staff (side 1); on
    // the system below, the upper track's is asked for marks under it (side 2). In
    // CandidatesFollowTheirKindAndWhereTheyStand these same tracks' notes are no hit themselves,
    // so their marks are judged apart from the note.
    struct Case {
        int track, bar, side;
        const char* why;
    } cases[] = {
        {1, 0, 1, "the system above: only marks standing over the staff"},
        {0, 4, 2, "the system below: only marks under the staff"},
        {0, 2, 0, "the located system: every mark"},
    };
    for (const Case& c : cases) {
        sides.clear();
        CBar* bar = Bar(c.bar);
        // Three bar widths from the note's x, and the note's rectangle is empty, so the note can
        // be found through the hook alone.
        const int far = bar->FractionToX(0) + 3 * bar->GetWidth();
        CBarItem* note = AddTrackItem(c.track, c.bar, 144, 0, RECT{});
        ScoreLocation where = at;
        EXPECT_EQ(bar->HitItems(far, 10, &where), note) << c.why;
        ASSERT_EQ(sides.size(), 1u) << c.why;
        EXPECT_EQ(sides[0], c.side) << c.why;
        note->MarkRemoved();
    }
    NoteMarksHit() = saved;
}

TEST_F(ItemHitTest, AMultiBarRestBarOffersItsTempoTextsAndSignaturesOnly) {
    CBar* bar = Bar(2);
    // The rest spans two bars, 2 and 3: bar 2 carries it and bar 3 is marked as covered, which
    // makes the two states compared below.
    bar->SetMultiRestSpan(2);
    Bar(3)->SetBarFlag(CBar::kCoveredBit, true);
    CStaff* staff = s->Line(1)->GetStaff(1);
    const int y = staff->GetTopLine();
    CBarItem* tempo = AddOwn(2, 28, Around(bar->GetLeft() + 20, y - 30));
    CBarItem* note = AddTrackItem(1, 2, 144, 512, Around(bar->FractionToX(512), y));
    CBarItem* text = AddTrackItem(1, 2, 29, 100, Around(bar->FractionToX(100), y + 20));
    ASSERT_TRUE(tempo && note && text);
    ScoreLocation where = at;
    EXPECT_EQ(bar->HitItems(bar->GetLeft() + 20, y - 30, &where), tempo);
    // The tempo text belongs to the bar and not to a track, so the location has to be given one.
    EXPECT_EQ(where.trackIndex, s->Line(1)->GetFirstShownStaff()) << "the system's first shown staff";
    where = at;
    // The click is at the centre of the note's rectangle, so the miss is due to the item's type
    // and not to its place.
    EXPECT_EQ(bar->HitItems(bar->FractionToX(512), y, &where), nullptr) << "a note of the rest's bar";
    where = at;
    EXPECT_EQ(bar->HitItems(bar->FractionToX(100), y + 20, &where), text);
    EXPECT_EQ(where.trackIndex, 1);
    // A bar under the rest hits nothing.
    CBarItem* under = AddTrackItem(0, 3, 29, 100, Around(Bar(3)->FractionToX(100), y));
    ASSERT_NE(under, nullptr);
    where = at;
    EXPECT_EQ(Bar(3)->HitItems(Bar(3)->FractionToX(100), y, &where), nullptr);
}

// --- the score's own tests ----------------------------------------------------------------------------

TEST_F(ItemHitTest, PositionHandlesOfTheSwitchedOnDisplay) {
    CLine* line = s->Line(0);
    CStaff* staff = line->GetStaff(1);
    // Works out the click from the handle's own rectangle, so the cases do not depend on where the
    // layout puts the handles.
    const auto centre = [&](int kind) {
        RECT r;
        staff->GetHandleRect(&r, kind);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // Points into the document's location, so the switches set through it are the document's and
    // not those of the copies passed to the hit test.
    std::uint8_t* on = s->doc.location.overlays;  // chord, lyric, slash, dynamics, time code
    ScoreLocation where = at;
    where.systemIndex = 0;
    where.system = line;
    struct Case {
        const char* why;
        std::array<std::uint8_t, 5> switches;
        int lyricLines, handle;
        int result, kind;
    } cases[] = {
        {"lyric line 2 of three", {0, 1, 0, 0, 0}, 3, 7, 4, 7},
        {"lyric line 4 of three is not tested", {0, 1, 0, 0, 0}, 3, 8, 0, -1},
        {"chord and dynamics on: the chord handle", {1, 0, 0, 1, 0}, 1, 0, 4, 0},
        {"chord and dynamics on: no dynamics handle", {1, 0, 0, 1, 0}, 1, 2, 0, -1},
        {"dynamics alone", {0, 0, 0, 1, 0}, 1, 2, 4, 2},
        {"time codes", {0, 0, 0, 0, 1}, 1, 4, 4, 4},
        {"nothing switched on", {0, 0, 0, 0, 0}, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        std::copy(c.switches.begin(), c.switches.end(), on);
        s->doc.lyricLineCount = std::int16_t(c.lyricLines);
        // No handle has the kind 99, so finding -1 after a miss shows that the call itself reset
        // the field.
        g_model.hitHandleKind = 99;
        const POINT p = centre(c.handle);
        ScoreLocation w = where;
        EXPECT_EQ(s->score->HitPositionHandle(p.x, p.y, &w), c.result) << c.why;
        EXPECT_EQ(g_model.hitHandleKind, c.kind) << c.why;
        // A handle belongs to a staff of a system and not to a bar, so a hit places the location
        // at the start of the system's first bar, on the handle's track.
        if (c.result == 4) {
            EXPECT_EQ(w.trackIndex, 1) << c.why;
            EXPECT_EQ(w.barIndex, 0) << c.why;
            EXPECT_EQ(w.trkBar, s->TrkBar(1, 0)) << c.why;
            EXPECT_EQ(w.position, 0) << c.why;
        }
    }
    // A hidden staff's handle is never hit.
    std::fill(on, on + 5, 0);
    // The chord handle is switched on, so that hiding the staff is the one thing that can prevent
    // the hit.
    on[0] = 1;
    staff->SetShown(false);
    const POINT p = centre(0);
    EXPECT_EQ(s->score->HitPositionHandle(p.x, p.y, &where), 0);
    // The mode byte tests its own handle only.
    staff->SetShown(true);
    // Handle 3 answers now although the chord switch is still on and would otherwise call for
    // handle 0.
    g_model.highlightMode = 1;
    const POINT q = centre(3);
    EXPECT_EQ(s->score->HitPositionHandle(q.x, q.y, &where), 4);
    EXPECT_EQ(g_model.hitHandleKind, 3);
    // g_model is shared by the tests, so the mode is put back.
    g_model.highlightMode = 0;
}

TEST_F(ItemHitTest, PageTextsWinOverTitlesAndLaterPagesShowFewerTitles) {
    const RECT box{100, 20, 200, 40};
    // With all blocks emptied, the block filled in next is the only one that can lie under the
    // click.
    for (TitleBlock& t : s->doc.titles)
        for (int k = 0; k < 4; ++k) t.bounds[k] = 0;  // a packed record: no pointers into it
    TitleBlock& title = s->doc.titles[0];
    title.kind = TitleBlock::kTitle;
    title.bounds[0] = box.left, title.bounds[1] = box.top, title.bounds[2] = box.right, title.bounds[3] = box.bottom;
    ScoreLocation where = at;
    EXPECT_EQ(s->score->HitPageTextOrTitle(150, 30, &where), 7);
    EXPECT_EQ(g_model.hitTitle, 0);
    EXPECT_EQ(where.item, nullptr);
    // A page text over the title wins.
    std::vector<std::uint8_t> bytes = OwnRecord(12, 77);
    // Lies inside the title's box and covers the click at (150, 30), so both could answer and the
    // result shows which is asked first.
    boxes.box.rects[77] = RECT{140, 25, 160, 35};
    ASSERT_NE(s->score->GetPageTextArray()->Add(bytes.data()), nullptr);
    where = at;
    EXPECT_EQ(s->score->HitPageTextOrTitle(150, 30, &where), 1);
    ASSERT_NE(where.item, nullptr);
    EXPECT_EQ(static_cast<CScoreItem*>(where.item)->TypeCode(), 12);

    // On a later page: a multi-line block only when it is block 0 shown on every page.
    struct Case {
        int block, kind, allPages;
        int result;
        const char* why;
    } cases[] = {
        {2, TitleBlock::kAuthor, 0, 0, "a multi-line block"},
        {2, TitleBlock::kAuthor, 1, 0, "a multi-line block other than 0, even on every page"},
        {0, TitleBlock::kTitle, 0, 0, "the title block on the first page only"},
        {0, TitleBlock::kTitle, 1, 7, "the title block on every page"},
        {4, TitleBlock::kHeader, 0, 7, "a header"},
    };
    for (const Case& c : cases) {
        for (TitleBlock& t : s->doc.titles)
            for (int k = 0; k < 4; ++k) t.bounds[k] = 0;  // a packed record: no pointers into it
        TitleBlock& t = s->doc.titles[c.block];
        t.kind = std::uint8_t(c.kind);
        t.allPages = std::uint8_t(c.allPages);
        // Placed away from the page text added above, which ends at x 160, so that the text cannot
        // answer for the click at x 350.
        t.bounds[0] = 300, t.bounds[1] = 20, t.bounds[2] = 400, t.bounds[3] = 40;
        ScoreLocation later = at;
        // Page indexes start at 0, so this is the second page.
        later.pageIndex = 1;
        EXPECT_EQ(s->score->HitPageTextOrTitle(350, 30, &later), c.result) << c.why;
        if (c.result == 7) { EXPECT_EQ(g_model.hitTitle, c.block) << c.why; }
    }
}

TEST_F(ItemHitTest, BarsOfTheNeighbouringSystemsOnTheSamePage) {
    // The edge handle of bar 0 (system 0) while the point was located on system 1.
    CBar* bar = Bar(0);
    CStaff* staff = s->Line(0)->GetStaff(0);
    ScoreLocation where = at;
    // The point lies on system 0 while the location says system 1, so the hit has to come from
    // trying the neighbour; the location is then rewritten to bar 0 and its system.
    ASSERT_EQ(s->score->HitBars(bar->GetRight(), staff->GetTopLine(), &where), 2);
    EXPECT_EQ(where.bar, bar);
    EXPECT_EQ(where.barIndex, 0);
    EXPECT_EQ(where.system, s->Line(0));
    EXPECT_EQ(where.item, bar);
    EXPECT_EQ(where.trkBar, s->TrkBar(0, 0));
    // Two systems away is not tried.
    where = at;
    where.systemIndex = 2;
    // Seen from system 2 the neighbour above is system 1, so bar 0 is out of reach though it is on
    // the same page.
    EXPECT_EQ(s->score->HitBars(bar->GetRight(), staff->GetTopLine(), &where), 0);
    // A system of another page never is.
    s->Line(0)->SetPageIndex(1);
    where = at;
    EXPECT_EQ(s->score->HitBars(bar->GetRight(), staff->GetTopLine(), &where), 0);
    EXPECT_EQ(g_model.hitHandleKind, -1);
}

TEST_F(ItemHitTest, SystemPartsNearTheStaffEndsAndTheSignsOfItsStart) {
    CLine* line = s->Line(0);
    ASSERT_TRUE(line->SetBracket(3, 0, 1, false));
    CTrack* track = s->score->GetTrack(1);
    track->SetName("Bass");
    track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() | 0x01));
    // The bracket, the track's name and the layout are brought up to date before any rectangle is
    // read, because the click points below are taken from them.
    line->UpdateBrackets();
    Relayout();
    CStaff* st0 = line->GetStaff(0);
    CStaff* st1 = line->GetStaff(1);
    const RECT bracket = line->GetBracketRect(0, 0);
    ScoreLocation where = at;
    where.systemIndex = 0;
    where.system = line;
    // The staff in each case is the one the click was located on; the edges and the name are
    // tested against that staff.
    struct Case {
        const char* why;
        CStaff* located;
        int x, y;
        int result;
    } cases[] = {
        {"the staff's left edge", st0, int(st0->GetLeft()), st0->GetMiddleY(), 6},
        {"the staff's right edge", st1, int(st1->GetRight()), st1->GetMiddleY(), 6},
        {"the bracket", st0, int(bracket.left) + 1, int(bracket.top) + 2, 3},
        {"the name left of the lower staff", st1, line->GetNameX(st1) - 2, st1->GetMiddleY(), 5},
        {"the middle of a staff", st0, int(st0->GetLeft() + st0->GetRight()) / 2, st0->GetMiddleY(), 0},
    };
    for (const Case& c : cases) {
        ScoreLocation w = where;
        w.staff = c.located;
        EXPECT_EQ(s->score->HitSystemParts(c.x, c.y, &w), c.result) << c.why;
        // A bracket reports the first track it spans, 0 here, and a name reports its own track, 1.
        // In both the item is the track and the bar is the first of the system.
        if (c.result == 3 || c.result == 5) {
            EXPECT_EQ(w.trackIndex, c.result == 3 ? 0 : 1) << c.why;
            EXPECT_EQ(w.item, s->score->GetTrack(w.trackIndex)) << c.why;
            EXPECT_EQ(w.bar, Bar(0)) << c.why;
        }
    }
    // A bracket reached from the middle of a staff whose edges lie elsewhere is not tested.
    ScoreLocation w = where;
    w.staff = st0;
    const int saved = st0->GetLeft();
    // Moves the staff's left edge to 200 left of the bracket, while the click stays on the
    // bracket. The same point gave 3 in the table, so the bracket is tried only for clicks near an
    // end of the staff.
    rec::Put<std::int32_t>(st0, CStaff::kRect, bracket.left - 200);
    EXPECT_EQ(s->score->HitSystemParts(int(bracket.left) + 1, int(bracket.top) + 2, &w), 0);
    rec::Put<std::int32_t>(st0, CStaff::kRect, saved);

    // The clef area wins over a key area that covers it (no time signature at the start).
    st0->SetDisplay(std::uint8_t((st0->GetDisplay() | CStaff::kClefShownBit) & ~CStaff::kMeterShownBit));
    st0->SetKey(3);
    rec::Put<std::int16_t>(line, CLine::kClefWidth, 0);
    const int margin = st0->ScaleOffset(CurrentEngraverSettings().GetWord(EngraverSettings::kClefMargin));
    // One point past the scaled clef margin, at the middle of the staff's height.
    const int cx = st0->GetLeft() + margin + 1, cy = st0->GetMiddleY();
    // Makes sure that the key area really covers the point; otherwise the clef's answer below
    // would say nothing about which of the two wins.
    ASSERT_TRUE(Bar(0)->HitKeySigArea(cx, cy, st0));
    w = where;
    w.staff = st0;
    EXPECT_EQ(s->score->HitSystemParts(cx, cy, &w), 10);
    EXPECT_EQ(w.item, Bar(0));
    // With the clef gone the same point must go to the key area: 9 in place of 10.
    st0->SetDisplay(std::uint8_t(st0->GetDisplay() & ~CStaff::kClefShownBit));
    w = where;
    w.staff = st0;
    EXPECT_EQ(s->score->HitSystemParts(cx, cy, &w), 9);
}
