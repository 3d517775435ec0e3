// The MIDI data box's settings and value mapping: the graph's rows to values and values to rows
// by data kind, the zoom steps, the kind toggle of Tab, the controller field's typed text, the
// playback percentage and the position and value texts of a place in the score.
#include <gtest/gtest.h>

#include <string>

#include "ViewFixture.h"
#include "model/Bar.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/ScoreLocation.h"

namespace {

// A graph 32 pixels high whose bottom is row 132.
constexpr RECT kGraph{10, 100, 610, 132};

// Tallies the notices the box sends out through its window callbacks. The tests compare exact
// counts, so a notice sent without a change fails just as a missing one does.
struct Counts {
    int redraws = 0, panes = 0, texts = 0;
};

// The callbacks keep a reference to the caller's counters, which must therefore live as long as
// the box may call them. Tests that start the box call this afterwards, so nothing from the start
// is counted.
void Watch(Counts& counts) {
    MidiDataBoxWindow& w = MidiDataBox().window;
    w.broadcastRedraw = [&counts] { ++counts.redraws; };
    w.kindChanged = [&counts] { ++counts.panes; };
    w.textsChanged = [&counts] { ++counts.texts; };
}

// The box and the model settings it writes to are global. Resetting them on both sides of a test
// keeps a kind, zoom or controller from reaching the next one.
class MidiDataBoxTest : public ::testing::Test {
protected:
    void SetUp() override { fw::ResetAllGlobals(); }
    void TearDown() override { fw::ResetAllGlobals(); }
};

TEST_F(MidiDataBoxTest, RowsReadAsValuesOfTheKindAndRowsOutsideTheGraphAreClamped) {
    struct Case {
        int kind, y, value;
        const char* why;
    };
    const Case cases[] = {
        {2, 131, 0, "the bottom row"},
        {2, 132, 0, "below the graph reads as its bottom row"},
        {2, 100, 127, "the top row"},
        {2, 40, 127, "above the graph: clamped to the kind's range"},
        {2, 116, 61, "MulDiv (15, 127, 31) rounds 61.45 down"},
        {3, 100, 127, "controllers as velocities"},
        {6, 131, -8192, "pitch bend at the bottom"},
        {6, 100, 63 * 128, "pitch bend at the top"},
        {6, 40, 63 * 128, "pitch bend above the graph"},
        {8, 131, 0, "tempo at the bottom"},
        {8, 100, 298, "tempo at the top: MulDiv (127, 300, 128) rounds 297.66 to the nearest"},
    };
    MidiDataBoxState& box = MidiDataBox();
    // The rectangle's bottom is exclusive: rows 100 to 131 belong to the graph, which leaves 31
    // steps between the lowest and highest value. Row 116 is 15 steps up, hence the 15 and 31 in
    // the velocity case.
    box.SetRange(kGraph);
    for (const Case& c : cases) {
        box.kind = c.kind;
        EXPECT_EQ(box.ValueFromY(c.y), c.value) << c.why;
    }
    // A graph less than 2 pixels high reads no values.
    box.kind = 2;
    // One pixel of height would leave 0 steps to divide by, so the answer has to be a plain 0. The
    // empty rectangle below must give the same.
    box.SetRange(RECT{10, 131, 610, 132});
    EXPECT_EQ(box.ValueFromY(100), 0);
    box.SetRange(RECT{10, 132, 610, 132});
    EXPECT_EQ(box.ValueFromY(131), 0);
}

TEST_F(MidiDataBoxTest, ValuesTakeRowsFromTheBaseAndOnlyPitchBendDrawsZeroHigh) {
    // Values here are in stored units, so tempo is in hundredths of a beat per minute, whereas
    // ValueFromY gives whole beats.
    struct Case {
        int kind, value, row;
        const char* why;
    };
    const Case cases[] = {
        {2, 0, 131, "a zero velocity is moved up one row"},
        {2, 127, 100, "MulDiv (127, 32, 128) rounds 31.75 up"},
        {2, 64, 116, "half way"},
        {4, 0, 131, "key aftertouch zero moved up too"},
        {6, 0, 116, "a zero bend on the middle row"},
        {6, 8191, 100, "the highest bend"},
        {6, -8192, 132, "the lowest bend at the bottom"},
        {8, 0, 131, "tempo zero moved up"},
        {8, 30000, 100, "300 beats per minute at the top"},
        {8, 12000, 119, "120 beats per minute"},
    };
    MidiDataBoxState& box = MidiDataBox();
    // Rows are counted up from the bottom edge, 132. Velocity 64 gives 64 * 32 / 128 = 16 rows, so
    // row 116; 120 beats per minute give 120 * 32 / 300 = 12.8, rounded to 13, so row 119.
    box.SetRange(kGraph);
    for (const Case& c : cases) {
        box.kind = c.kind;
        EXPECT_EQ(box.RowOfValue(c.value), c.row) << c.why;
        // Drawing returns the row it used, which has to agree with the plain conversion for every
        // kind.
        EXPECT_EQ(box.DrawValue(50, c.value, 2, 3), c.row) << c.why;
    }
    box.kind = 2;
    box.SetRange(RECT{10, 131, 610, 132});
    EXPECT_EQ(box.DrawValue(50, 127, 1, 0), 132) << "a graph 1 pixel high draws nothing";
}

TEST_F(MidiDataBoxTest, ZoomStepsBy25Between100And200AndIsSilentAtTheLimits) {
    Counts counts;
    MidiDataBoxState& box = MidiDataBox();
    box.Start();
    Watch(counts);
    EXPECT_EQ(box.graphHeight, 32);
    EXPECT_FALSE(box.Zoom(-1));
    EXPECT_EQ(counts.redraws, 0);
    // The height is 32 pixels scaled by the zoom: 125 percent gives 40, 150 gives 48, 175 gives 56
    // and 200 gives 64.
    const int heights[] = {40, 48, 56, 64};
    for (int h : heights) {
        EXPECT_TRUE(box.Zoom(+1));
        EXPECT_EQ(box.graphHeight, h);
        EXPECT_EQ(g_model.dataView.bandHeight, h);
    }
    EXPECT_EQ(box.zoom, 200);
    // One redraw for each step that changed the zoom. The refused step below must add none.
    EXPECT_EQ(counts.redraws, 4);
    EXPECT_FALSE(box.Zoom(+1));
    EXPECT_EQ(counts.redraws, 4);
    EXPECT_EQ(box.graphHeight, 64);
    EXPECT_TRUE(box.Zoom(-1));
    EXPECT_EQ(box.zoom, 175);
    // A zoom out of range is clamped when a box starts.
    box.zoom = 300;
    box.Start();
    EXPECT_EQ(box.zoom, 200);
    EXPECT_EQ(box.graphHeight, 64);
}

TEST_F(MidiDataBoxTest, KindsChangeOnlyWhenDifferentAndTabTogglesWithThePreviousKind) {
    Counts counts;
    MidiDataBoxState& box = MidiDataBox();
    box.Start();
    Watch(counts);
    box.Show(true);
    EXPECT_EQ(box.previousKind, 3) << "no kind chosen before";
    EXPECT_TRUE(box.SelectKind(2));
    EXPECT_EQ(g_model.dataDisplayKind, 2);
    EXPECT_EQ(g_model.dataView.kind, 2);
    EXPECT_EQ(box.previousKind, 3) << "kind 0 is never the previous kind";
    EXPECT_EQ(counts.redraws, 1);
    EXPECT_FALSE(box.SelectKind(2));
    EXPECT_EQ(counts.redraws, 1) << "the current kind again does nothing";
    // A kind out of range is refused and leaves the previous kind alone, so the next choice still
    // records 2.
    EXPECT_FALSE(box.SelectKind(9));
    EXPECT_TRUE(box.SelectKind(6));
    EXPECT_EQ(box.previousKind, 2);
    // From any chosen kind the toggle goes to 0, and from 0 it goes back to the previous kind.
    // Here that is 6, the kind just left, and not the earlier 2.
    box.ToggleKind();
    EXPECT_EQ(box.kind, 0);
    EXPECT_EQ(g_model.dataDisplayKind, 0);
    box.ToggleKind();
    EXPECT_EQ(box.kind, 6) << "Tab twice returns to the kind chosen before";
    // Hidden, the score shows nothing; shown again, the kind.
    box.Show(false);
    // Hiding clears only the kind the score displays. The box keeps its own, which is how showing
    // it again can bring 6 back.
    EXPECT_EQ(g_model.dataDisplayKind, 0);
    EXPECT_EQ(box.kind, 6);
    box.Show(true);
    EXPECT_EQ(g_model.dataDisplayKind, 6);
    // A new box starts at kind 0 with the last chosen kind as the previous one.
    box.Start();
    EXPECT_EQ(box.kind, 0);
    EXPECT_EQ(box.previousKind, 6);
}

TEST_F(MidiDataBoxTest, TypedControllerTextGivesANumberANameOrZero) {
    const auto names = [](int n) -> std::string { return n == 7 ? "Volume" : n == 10 ? "Pan" : ""; };
    struct Case {
        const char* text;
        int before, after;
    };
    // A name gives its number, and a number up to 127 is taken as it is, even after a space. A
    // larger number keeps the controller set before, while unknown or empty text gives 0. \"7x\"
    // counts as unknown text and is not read as 7.
    const Case cases[] = {
        {"Volume", 0, 7},    {"Pan", 0, 10},      {"11", 0, 11},   {" 64", 0, 64},
        {"200", 5, 5},       {"128", 5, 5},       {"Brightness", 5, 0}, {"", 5, 0},
        {"7x", 5, 0},
    };
    MidiDataBoxState& box = MidiDataBox();
    for (const Case& c : cases) {
        // Starting from 5 in the later cases tells a value that was kept from one that was set to
        // 0.
        box.SetController(c.before);
        EXPECT_EQ(box.ControllerFromText(c.text, names), c.after) << c.text;
        EXPECT_EQ(g_model.dataView.controller, c.after) << c.text;
        EXPECT_EQ(box.lastController, c.after) << c.text;
    }
}

TEST_F(MidiDataBoxTest, ThePercentageIsClampedAndPublishedForTheClock) {
    MidiDataBoxState& box = MidiDataBox();
    // Each pair is the value asked for and the value expected: 10 is raised to 25, the lower
    // limit, and 300 is cut to 200, the upper one.
    const int cases[][2] = {{50, 50}, {200, 200}, {10, 25}, {300, 200}, {100, 100}};
    for (const auto& c : cases) {
        box.SetPercentage(c[0]);
        EXPECT_EQ(box.percentage, c[1]);
        EXPECT_EQ(PlaybackPercentage().load(), c[1]);
    }
}

// Needs a real score, because a time outside its bar is shown in the bar before or after it.
class MidiDataBoxScoreTest : public ViewTest {};

TEST_F(MidiDataBoxScoreTest, ShowEventWritesBarBeatTickAndTheValueOnlyWhenTheyChange) {
    Open(1);
    CScore* score = doc->GetScore();
    while (score->GetBarCount() < 13) ASSERT_NE(score->AppendBar(false), nullptr);
    Counts counts;
    MidiDataBoxState& box = MidiDataBox();
    Watch(counts);
    box.kind = 2;
    ScoreLocation at;
    // Index 11 is shown as bar 12. With 13 bars in the score it has a neighbour on either side.
    at.bar = score->GetBar(11);
    const int beat = at.bar->GetBeatLength();
    ASSERT_EQ(beat, 480);
    // Two full beats and 240.7 ticks read as beat 3, tick 240: beats count from 1 and the fraction
    // is dropped.
    at.time = 2 * 480 + 240.7;
    box.ShowEvent(at, 0, 0, 100);
    EXPECT_EQ(box.positionText, "12:003:240");
    EXPECT_EQ(box.valueText, "100");
    EXPECT_EQ(counts.texts, 1);
    box.ShowEvent(at, 0, 0, 100);
    EXPECT_EQ(counts.texts, 1) << "unchanged texts are not repainted";
    // Before the bar: the previous bar; past its end: the next.
    at.time = -30;
    box.ShowEvent(at, 0, 0, 100);
    // Thirty ticks before the bar is tick 1920 - 30 = 1890 of the previous one, which is three
    // beats of 480 and 450 ticks, so beat 4.
    EXPECT_EQ(box.positionText, "11:004:450");
    at.time = at.bar->GetLength() + 10;
    box.ShowEvent(at, 0, 0, 100);
    EXPECT_EQ(box.positionText, "13:001:010");
    // The value of the location's row; tempo in hundredths with two decimals.
    box.SetRange(kGraph);
    at.time = 0;
    at.pointY = 100;
    // Without a fourth argument the value comes from the location's row. Row 100 is the top of the
    // graph, which reads as 127.
    box.ShowEvent(at, 0, 1);
    EXPECT_EQ(box.valueText, "127");
    box.kind = 8;
    // The same row now reads as 298 beats per minute. The kind alone has changed, and the text
    // follows without a new position.
    box.ShowEvent(at, 0, 1);
    EXPECT_EQ(box.valueText, "298.00");
    EXPECT_EQ(box.positionText, "12:001:000");
}

}  // namespace
