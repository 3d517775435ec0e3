// The controller lane under the piano roll, over the first track of a small score: its value
// and row mapping, its scroll tables and kinds, its picture (stems, the zero bend's square, the
// value scale of each kind against references made by this program), and its tools driven by
// the mouse, each edit undone back to the first bytes; bad input (rows past the value area, a bar
// that cannot be appended, a lane too low for values, a track without data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GraphicWindowFixture.h"
#include "edit/Commands.h"
#include "framework/Cursor.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/Splitter.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/EditTask.h"
#include "model/ItemFactory.h"
#include "model/Select.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "platform/Artist.h"
#include "platform/PortLayer.h"
#include "platform/DrawGlobals.h"
#include "sequencer/ControllerView.h"
#include "sequencer/StemLayer.h"
#include "sequencer/ValueTools.h"
#include "support/PictureCompare.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

constexpr int kLaneHeight = 130;

class ControllerLaneTest : public GraphicWindowTest {
protected:
    void SetUp() override {
        GraphicWindowTest::SetUp();
        edit::RegisterOperations();
        frame->MoveWindow(0, 0, 900, 700);
        frame->Splitter().SetRowInfo(2, kLaneHeight, 0);
        frame->Splitter().RecalcLayout();
        ui::RunUntilIdle();
        lane = frame->GetControllerView();
        label = frame->GetControllerLabel();
        ASSERT_NE(lane, nullptr);
        ASSERT_NE(label, nullptr);
        RECT client;
        lane->GetClientRect(&client);
        laneHeight = int(client.bottom);
        ASSERT_GE(laneHeight, kLaneHeight) << "every velocity in view";
        score->doc->location.allVoices = 0;
        score->doc->location.voice = 0;
        score->doc->location.trackIndex = 0;
        ruler->SetZoom(48);  // ten ticks a pixel
        lane->Refresh();
        ui::RunUntilIdle();
    }
    CScore* Score() { return score->score; }
    // A one-head performance note of track 0 at a time of a bar, velocity 100.
    CRawNote* Note(int bar, int time, int pitch = 60) {
        CTrkBar* tb = Score()->GetTrkBar(0, bar);
        tb->SetCurrent();
        PerformanceEvent e;
        e.time = time;
        e.duration = 240;
        e.key = std::uint8_t(pitch);
        e.byte9 = 100;
        EXPECT_TRUE(tb->AddPerformanceNote(e));
        return nullptr;
    }
    // A MIDI data item of track 0.
    void Data(int bar, int time, int code, int value, int byte1 = 0) {
        CTrkBar* tb = Score()->GetTrkBar(0, bar);
        alignas(8) std::uint8_t buffer[CBarItem::kSize] = {};
        CData* d = CData::Construct(buffer);
        ConstructClass(code, d);
        d->SetTimeField(std::int16_t(time));
        if (code == CData::kController) d->SetDataByte1(byte1);
        d->SetValue(value);
        ASSERT_NE(tb->InsertCopy(d), nullptr);
    }
    // The channel-pressure lane scrolled to the end of the score; the end's time.
    long ShowPressureAtTheEnd() {
        Type(lane::kChannelPressure);
        long end = 0;
        for (int b = 0; b < Score()->GetBarCount(); ++b) end += Score()->GetBar(b)->GetLength();
        frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, UINT(end / 480), true);
        ui::RunUntilIdle();
        return end;
    }
    void Type(int type) {
        lane->ChooseType(type);
        ui::RunUntilIdle();
    }
    // The velocities of track 0's live heads in time order, with their absolute times.
    std::vector<std::pair<long, int>> Velocities() {
        std::vector<std::pair<long, int>> out;
        long start = 0;
        for (int b = 0; b < Score()->GetBarCount(); ++b) {
            for (CBarItem* it : score->Live(0, b))
                if (it->IsNoteOrRawNote())
                    for (int h = 0; h < static_cast<CRawNote*>(it)->HeadCountField(); ++h)
                        out.push_back({start + it->GetPlayStart(h),
                                       static_cast<CRawNote*>(it)->Head(h)->Byte(NoteHead::kVelocity)});
            start += Score()->GetBar(b)->GetLength();
        }
        return out;
    }
    // The live data items of track 0: absolute time, type code, value.
    struct Item {
        long time;
        int code, value;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> Items() {
        std::vector<Item> out;
        long start = 0;
        for (int b = 0; b < Score()->GetBarCount(); ++b) {
            for (CBarItem* it : score->Live(0, b))
                if (it->IsData()) out.push_back({start + it->TimeField(), it->TypeCode(), it->GetValue()});
            start += Score()->GetBar(b)->GetLength();
        }
        return out;
    }
    // The live tempo marks of the bars' own items: absolute time and tempo.
    std::vector<std::pair<long, int>> Tempi() {
        std::vector<std::pair<long, int>> out;
        long start = 0;
        for (int b = 0; b < Score()->GetBarCount(); ++b) {
            CBar* bar = Score()->GetBar(b);
            CBarItem* it = bar->GetFirstItem();
            for (int i = 0; it && i < bar->GetItemCount(); ++i, it = it->NextItem())
                if (it->IsTempo() && !it->IsRemoved()) out.push_back({start + it->TimeField(), static_cast<CTempo*>(it)->GetValue()});
            start += bar->GetLength();
        }
        return out;
    }
    // The whole score's bytes: every track's runs and every bar's own items.
    std::vector<std::vector<std::uint8_t>> Bytes() {
        std::vector<std::vector<std::uint8_t>> all = score->AllRuns();
        for (int b = 0; b < Score()->GetBarCount(); ++b) {
            CBar* bar = Score()->GetBar(b);
            std::vector<std::uint8_t> own;
            CBarItem* it = bar->GetFirstItem();
            for (int i = 0; it && i < bar->GetItemCount(); ++i, it = it->NextItem()) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(it);
                own.insert(own.end(), p, p + it->RecordSizeField());
            }
            all.push_back(own);
        }
        return all;
    }
    void Drag(const std::vector<POINT>& way, UINT mods = ui::kNone) {
        ui::Move(lane, int(way.front().x), int(way.front().y), mods);
        ui::Drag(lane, way, ui::kLeft, mods);
        ui::RunUntilIdle();
    }
    COLORREF Pixel(int x, int y) {
        lane->UpdateWindow();
        CClientDC dc(lane);
        return dc.GetPixel(x, y) & 0xFFFFFF;
    }
    // The name of the newest undo step.
    int UndoName() {
        const int n = score->doc->GetUndoPosition();
        return n > 0 ? int(score->doc->GetUndoEntry(n - 1)->name) : -1;
    }
    static COLORREF RoleColour(int role) { return ColorTable[g_draw.roleColors[role]] & 0xFFFFFF; }

    CControllerView* lane = nullptr;
    CControllerLabelView* label = nullptr;
    int laneHeight = 0;
};

}  // namespace

// --- tables -------------------------------------------------------------------------------------

TEST(ControllerLaneTables, ValuesRowsAndScalesPerKind) {
    const struct {
        int type, max, scale, step;
    } kinds[] = {{lane::kVelocity, 127, 1, 32},       {lane::kPitchBend, 16383, 128, 4096},
                 {lane::kChannelPressure, 127, 1, 32}, {lane::kControlChange, 127, 1, 32},
                 {lane::kTempo, 300, 1, 30},          {lane::kProgramChange, 127, 1, 32}};
    for (const auto& k : kinds) {
        EXPECT_EQ(lane::MaxValue(k.type), k.max) << k.type;
        EXPECT_EQ(lane::ValueScale(k.type), k.scale) << k.type;
        EXPECT_EQ(lane::GuideStep(k.type), k.step) << k.type;
    }
    // ValueAtRow: top - y x scale, held to 0..max.
    const struct {
        int top, scale, max, y, value;
    } rows[] = {{127, 1, 127, 0, 127}, {127, 1, 127, 27, 100}, {127, 1, 127, 200, 0},  {100, 1, 127, -50, 127},
                {16383, 128, 16383, 63, 8319}, {16383, 128, 16383, 128, 0}, {300, 1, 300, 180, 120}};
    for (const auto& r : rows) EXPECT_EQ(lane::ValueAtRow(r.top, r.scale, r.max, r.y), r.value) << r.y;
    // The pitch-bend centre row at the top of the range, and rows by C division.
    EXPECT_EQ(lane::RowOfValue(16383, 128, lane::kBendCentre), 63);
    EXPECT_EQ(lane::RowOfValue(127, 1, 0), 127);
    EXPECT_EQ(lane::RowOfValue(300, 1, 120), 180);
    // InterpolateRow.
    EXPECT_EQ(lane::InterpolateRow(5, 0, 10, 0, 100), 50);
    EXPECT_EQ(lane::InterpolateRow(3, 0, 10, 10, 0), 7);
    EXPECT_EQ(lane::InterpolateRow(3, 4, 4, 9, 1), 9) << "one column: the press row";
    EXPECT_EQ(lane::InterpolateRow(3, 0, 10, 9, 9), 9);
}

TEST(ControllerLaneTables, VerticalScrollSteps) {
    // A lane 60 pixels high.
    const struct {
        int type, top, code, pos, expected;
    } cases[] = {
        {lane::kVelocity, 100, SB_LINEUP, 0, 101},     {lane::kVelocity, 127, SB_LINEUP, 0, 127},
        {lane::kVelocity, 100, SB_LINEDOWN, 0, 99},    {lane::kVelocity, 61, SB_LINEDOWN, 0, 61},
        {lane::kVelocity, 100, SB_PAGEUP, 0, 127},     {lane::kVelocity, 127, SB_PAGEDOWN, 0, 67},
        {lane::kVelocity, 100, SB_PAGEDOWN, 0, 61},    {lane::kVelocity, 127, SB_THUMBPOSITION, 20, 107},
        {lane::kVelocity, 80, SB_TOP, 0, 127},         {lane::kVelocity, 127, SB_BOTTOM, 0, 61},
        {lane::kTempo, 200, SB_LINEUP, 0, 210},        {lane::kTempo, 295, SB_LINEUP, 0, 300},
        {lane::kTempo, 200, SB_LINEDOWN, 0, 190},      {lane::kTempo, 65, SB_LINEDOWN, 0, 61},
        {lane::kPitchBend, 16383, SB_PAGEDOWN, 0, 16383 - 60 * 128},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lane::ScrollTop(c.type, c.top, c.code, c.pos, 60), c.expected) << c.type << " " << c.top << " " << c.code;
    // A lane taller than its range stays at the top.
    EXPECT_EQ(lane::ScrollTop(lane::kVelocity, 127, SB_PAGEDOWN, 0, 300), 127);
}

// --- kinds, lists and scale -------------------------------------------------------------------------

TEST_F(ControllerLaneTest, ATypeChangeResetsTheControllerAndScrollsToTheTopOrCentresTheTempo) {
    Type(lane::kControlChange);
    lane->ApplyControllerText("7");
    EXPECT_EQ(lane->GetController(), 7);
    EXPECT_EQ(frame->Combo(CPianoRollViewFrame::kControllerCombo).GetWindowText(), lane->ControllerText(7));
    lane->ApplyControllerText("200");
    EXPECT_EQ(lane->GetController(), 7) << "above 127 the controller stays";
    lane->ApplyControllerText("nothing");
    EXPECT_EQ(lane->GetController(), 0) << "a text that is no name nor number is controller 0";
    lane->ApplyControllerText("11");
    Type(lane::kPitchBend);
    EXPECT_EQ(lane->GetController(), 0);
    EXPECT_EQ(lane->GetTop(), 16383);
    EXPECT_EQ(label->GetTop(), 16383);
    EXPECT_FALSE(frame->Combo(CPianoRollViewFrame::kControllerCombo).IsWindowEnabled());
    // Tempo: the first bar's tempo (120) in the middle of the lane.
    const int tempo = Score()->GetBar(0)->GetTempo() / 100;
    Type(lane::kTempo);
    RECT client;
    lane->GetClientRect(&client);
    // The lane cannot scroll below its lowest top (its height + 1).
    EXPECT_EQ(lane->GetTop(), std::max(tempo + int(client.bottom) / 2, std::min(int(client.bottom) + 1, 300)));
    EXPECT_EQ(label->GetTop(), lane->GetTop());
    EXPECT_EQ(frame->Combo(CPianoRollViewFrame::kTypeCombo).GetCurSel(), lane::kTempo);
}

TEST_F(ControllerLaneTest, TheListsHoldTheKindsTracksAndGridSizes) {
    CComboBox& types = frame->Combo(CPianoRollViewFrame::kTypeCombo);
    ASSERT_EQ(types.GetCount(), 6);
    CString text;
    char expected[64] = {};
    types.GetLBText(0, text);
    EXPECT_STREQ(text.c_str(), LoadResString(6025, expected)) << "velocity";
    types.GetLBText(4, text);
    EXPECT_STREQ(text.c_str(), LoadResString(6029, expected)) << "tempo";
    EXPECT_EQ(frame->Combo(CPianoRollViewFrame::kTrackCombo).GetCount(), Score()->GetTrackCount());
    CComboBox& grid = frame->Combo(CPianoRollViewFrame::kGridCombo);
    ASSERT_EQ(grid.GetCount(), 11);
    EXPECT_EQ(grid.GetCurSel(), 7) << "the ruler's 120 ticks: sixteenths";
    grid.SetCurSel(3);
    Command(CPianoRollViewFrame::kGridCombo, CBN_SELCHANGE);
    EXPECT_EQ(ruler->GetGrid().size, 480);
    Type(lane::kControlChange);
    EXPECT_EQ(frame->Combo(CPianoRollViewFrame::kControllerCombo).GetCount(), 128);
    // The track list makes its row the current track.
    frame->Combo(CPianoRollViewFrame::kTrackCombo).SetCurSel(1);
    Command(CPianoRollViewFrame::kTrackCombo, CBN_SELCHANGE);
    EXPECT_EQ(score->doc->location.trackIndex, 1);
}

TEST_F(ControllerLaneTest, TheLabelScaleOfEachKind) {
    const struct {
        int type;
        std::vector<std::string> texts;
    } kinds[] = {
        {lane::kVelocity, {"32 ", "64 ", "96 ", "127 ", "0 "}},
        {lane::kPitchBend, {"-4096 ", "0 ", "4096 ", "8191 ", "-8192 "}},
        {lane::kTempo, {"30 ", "60 ", "90 ", "120 ", "150 ", "180 ", "210 ", "240 ", "270 ", "300 ", "0 "}},
    };
    for (const auto& k : kinds) {
        Type(k.type);
        CClientDC dc(label);
        dc.StartRecording();
        label->OnDraw(&dc);
        std::vector<std::string> texts;
        for (const std::string& line : dc.TakeRecording())
            if (line.rfind("TextOut", 0) == 0) texts.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
        EXPECT_EQ(texts, k.texts) << k.type;
    }
}

// --- pictures ----------------------------------------------------------------------------------------

TEST_F(ControllerLaneTest, EachKindsLaneAndScaleMatchTheirPictures) {
    Note(0, 0, 60);
    Note(0, 480, 64);
    Note(1, 240, 67);
    Data(0, 240, CData::kPitchBend, 0);
    Data(0, 720, CData::kPitchBend, 4000);
    Data(1, 0, CData::kPitchBend, -6000);
    Data(0, 120, CData::kChannelPressure, 90);
    Data(0, 360, CData::kController, 64, 7);
    Data(0, 600, CData::kController, 100, 10);
    Data(1, 480, CData::kProgramChange, 12);
    Score()->GetBar(0)->GetFirstItem();
    testsupport::TempHome dir;
    const char* names[] = {"velocity", "pitchbend", "pressure", "controller", "tempo", "program"};
    for (int type = 0; type < lane::kTypeCount; ++type) {
        Type(type);
        if (type == lane::kControlChange) lane->ApplyControllerText("7");
        lane->Invalidate();
        label->Invalidate();
        ui::RunUntilIdle();
        for (CWnd* w : {static_cast<CWnd*>(lane), static_cast<CWnd*>(label)}) {
            const std::string name = std::string(names[type]) + (w == lane ? "-lane.png" : "-scale.png");
            const std::string png = dir.root() + "/" + name;
            ASSERT_TRUE(w->SaveImage(png));
            CBitmap picture;
            ASSERT_TRUE(picture.LoadFile(png));
            testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("sequencer/lane/" + name));
        }
    }
}

TEST_F(ControllerLaneTest, AZeroBendIsASquareOnTheCentreRowAndBendsRiseAndFallFromIt) {
    Data(0, 400, CData::kPitchBend, 0);
    Data(0, 800, CData::kPitchBend, 4096);
    Data(0, 1200, CData::kPitchBend, -4096);
    Type(lane::kPitchBend);
    const int centre = lane->RowOfValue(lane::kBendCentre);
    ASSERT_EQ(centre, 63);
    const COLORREF voice = RoleColour(0), back = ColorTable[134] & 0xFFFFFF;
    const int x = lane->TimeToX(400);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) EXPECT_EQ(Pixel(x + dx, centre + dy), voice) << dx << " " << dy;
    EXPECT_NE(Pixel(x, centre - 3), voice);
    EXPECT_NE(Pixel(x + 3, centre), voice);
    // 4096 rises 32 rows above the centre, -4096 falls 32 below.
    const int up = lane->TimeToX(800), down = lane->TimeToX(1200);
    EXPECT_EQ(Pixel(up, centre - 30), voice);
    EXPECT_EQ(Pixel(up, centre + 3), back);
    EXPECT_EQ(Pixel(down, centre + 30), voice);
    EXPECT_EQ(Pixel(down, centre - 3), back);
}

// Stems that stand closer than their width: where they meet, the one drawn later shows, over
// the part of an earlier one that it covers and under what of the earlier one reaches past it.
// At ten ticks a pixel a stem at tick t stands in columns t / 10 and t / 10 + 1; the velocity
// lane's base row is 127 (value v at row 127 - v), a value on the base row is a 3 x 3 square
// around it; the bend lane's centre row is 63, a bend b reaching row (16383 - 8192 - b + 64) /
// 128 - 1. Guide lines lie on rows 31, 63, 95 and 127 of both.
TEST_F(ControllerLaneTest, StemsInOneColumnShowTheLaterOneOverTheEarlierWhereTheyMeet) {
    const COLORREF voice = RoleColour(0), chosen = RoleColour(9), back = ColorTable[134] & 0xFFFFFF,
                   guide = ColorTable[136] & 0xFFFFFF;
    ASSERT_NE(voice, chosen);
    ASSERT_NE(voice, back);
    ASSERT_NE(chosen, back);
    ASSERT_NE(guide, back);
    struct Dot {
        int x, y;
        COLORREF colour;
    };
    const auto expect = [&](const std::vector<Dot>& dots, const char* lane) {
        for (const Dot& d : dots) EXPECT_EQ(Pixel(d.x, d.y), d.colour) << lane << " at " << d.x << ", " << d.y;
    };
    // Velocities, in time order: 100 at tick 100 (rows 27-127 of columns 10-11), 40 selected at
    // 103 (rows 87-127 of the same columns), 70 at 110 (rows 57-127 of columns 11-12); 0 at 200
    // (the square of columns 19-21, rows 126-128), 10 selected at 210 (rows 117-127 of 21-22).
    const struct {
        int time, velocity;
        bool selected;
    } notes[] = {{100, 100, false}, {103, 40, true}, {110, 70, false}, {200, 0, false}, {210, 10, true}};
    for (const auto& n : notes) Note(0, n.time);
    for (CBarItem* it : score->Live(0, 0))
        for (const auto& n : notes)
            if (it->IsNoteOrRawNote() && it->GetPlayStart(0) == n.time) {
                static_cast<CRawNote*>(it)->Head(0)->SetByte(NoteHead::kVelocity, std::uint8_t(n.velocity));
                if (n.selected) it->SelectPart(CRawNote::kAllHeads);
            }
    lane->Invalidate();
    expect({{10, 26, back}, {10, 27, voice}, {10, 86, voice}, {10, 87, chosen}, {10, 127, chosen}, {10, 128, back},
            {11, 26, back}, {11, 27, voice}, {11, 56, voice}, {11, 57, voice}, {11, 87, voice}, {11, 127, voice},
            {12, 56, back}, {12, 57, voice}, {12, 127, voice}, {12, 128, back},
            {9, 100, back}, {9, 127, guide}, {13, 100, back}, {13, 127, guide},
            {18, 127, guide}, {19, 125, back}, {19, 126, voice}, {19, 127, voice}, {19, 128, voice},
            {20, 126, voice}, {20, 128, voice}, {21, 116, back}, {21, 117, chosen}, {21, 126, chosen},
            {21, 127, chosen}, {21, 128, voice}, {22, 117, chosen}, {22, 127, chosen}, {22, 128, back},
            {23, 127, guide}},
           "velocity");

    // Bends: -4096 at tick 400 (rows 63-95 of columns 40-41), then 0 selected at 403 (the square
    // of columns 39-41, rows 62-64): the fall shows below the square. 4096 at 500 (rows 31-63 of
    // 50-51), then -2048 selected at 502 (rows 63-79): the fall takes the centre row.
    Data(0, 400, CData::kPitchBend, -4096);
    Data(0, 403, CData::kPitchBend, 0);
    Data(0, 500, CData::kPitchBend, 4096);
    Data(0, 502, CData::kPitchBend, -2048);
    for (CBarItem* it : score->Live(0, 0))
        if (it->IsData() && (it->TimeField() == 403 || it->TimeField() == 502)) it->Select();
    Type(lane::kPitchBend);
    ASSERT_EQ(lane->RowOfValue(lane::kBendCentre), 63);
    expect({{38, 63, guide}, {39, 61, back}, {39, 62, chosen}, {39, 64, chosen}, {39, 65, back},
            {40, 61, back}, {40, 62, chosen}, {40, 64, chosen}, {40, 65, voice}, {40, 95, voice}, {40, 96, back},
            {41, 62, chosen}, {41, 65, voice}, {41, 95, voice}, {42, 95, guide},
            {50, 30, back}, {50, 31, voice}, {50, 62, voice}, {50, 63, chosen}, {50, 79, chosen}, {50, 80, back},
            {51, 31, voice}, {51, 63, chosen}, {51, 80, back}, {52, 63, guide}},
           "bend");
}

// The lane's layer of stems gives the picture its rectangles filled one after another give, and
// fills each pixel once: random stems, squares and bar lines around an anchor row (inside,
// above and below the clip box), with rectangle and two-rectangle clips, against the same
// rectangles filled in turn; a rectangle that misses the anchor row is filled in its turn too.
TEST(ControllerLaneStems, TheLayerFillsWhatTheRectanglesInTurnFillEachPixelOnce) {
    fw::EnsureGraphics();
    constexpr int kW = 48, kH = 36;
    const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 220), RGB(90, 90, 90)};
    std::mt19937 random(20261215);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 400; ++round) {
        CBitmap layered, plain;
        layered.CreateBitmap(kW, kH);
        plain.CreateBitmap(kW, kH);
        CDC a, b;
        a.CreateCompatibleDC(nullptr);
        b.CreateCompatibleDC(nullptr);
        a.SelectObject(&layered);
        b.SelectObject(&plain);
        const RECT all{0, 0, kW, kH};
        a.FillSolidRect(&all, RGB(255, 255, 255));
        b.FillSolidRect(&all, RGB(255, 255, 255));
        CRgn clip, second, both;
        const int cl = pick(0, 10), ct = pick(0, 10), cr = pick(cl + 1, kW), cb = pick(ct + 1, kH);
        clip.CreateRectRgn(cl, ct, cr, cb);
        if (round % 3 == 0) {
            second.CreateRectRgn(pick(0, kW - 1), pick(0, kH - 1), kW, kH);
            both.CreateRectRgn(0, 0, 0, 0);
            both.CombineRgn(&clip, &second, RGN_OR);
            a.SelectClipRgn(&both);
            b.SelectClipRgn(&both);
        } else {
            a.SelectClipRgn(&clip);
            b.SelectClipRgn(&clip);
        }
        RECT box;
        a.GetClipBox(&box);
        const int anchor = round % 5 == 0 ? pick(-4, 2) : round % 5 == 1 ? pick(kH - 2, kH + 4) : pick(4, kH - 5);
        const bool missing = round % 7 == 0;  // rounds with rectangles that miss the anchor row
        std::vector<RECT> rects;
        std::vector<COLORREF> fills;
        for (int i = pick(1, 60); i-- > 0;) {
            const int x = pick(-3, kW + 1), kind = pick(0, missing ? 4 : 3);
            const int y = pick(-6, kH + 6);
            RECT r;
            if (kind == 0)  // a bar line over the clip box's rows
                r = RECT{x, box.top, x + 1, box.bottom};
            else if (kind == 1)  // a square on the anchor row
                r = RECT{x - 1, anchor - 1, x + 2, anchor + 2};
            else if (kind == 2 || kind == 3)  // a stem from its row to the anchor row, either way
                r = y < anchor ? RECT{x, y, x + 2, anchor + 1} : RECT{x, anchor, x + 2, y + 1};
            else  // a line away from the anchor row
                r = RECT{x, anchor + 2 + (y & 7), x + pick(1, 20), anchor + 3 + (y & 7)};
            rects.push_back(r);
            fills.push_back(colours[pick(0, 3)]);
        }
        a.StartRecording();
        {
            lane::StemLayer layer(a, box, anchor);
            for (std::size_t i = 0; i < rects.size(); ++i)
                layer.Fill(int(rects[i].left), int(rects[i].top), int(rects[i].right), int(rects[i].bottom), fills[i]);
        }
        const std::vector<std::string> calls = a.TakeRecording();
        for (std::size_t i = 0; i < rects.size(); ++i) b.FillSolidRect(&rects[i], fills[i]);
        ASSERT_EQ(layered.CountDifferences(plain, 0), 0) << "round " << round;
        if (missing) continue;
        // The pixels of the clip box some rectangle covers, and the pixels the layer filled.
        long covered = 0;
        for (int py = int(box.top); py < int(box.bottom); ++py)
            for (int px = int(box.left); px < int(box.right); ++px)
                covered += std::any_of(rects.begin(), rects.end(), [&](const RECT& r) {
                    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
                });
        long filled = 0;
        for (const std::string& call : calls) {
            int l, t, r, bt;
            ASSERT_EQ(std::sscanf(call.c_str(), "FillRect %d %d %d %d", &l, &t, &r, &bt), 4) << call;
            filled += long(r - l) * (bt - t);
        }
        EXPECT_EQ(filled, covered) << "round " << round;
    }
}

TEST_F(ControllerLaneTest, ALaneTooLowForValuesAndATrackWithoutDataDrawOnlyTheGrid) {
    // Without data: no stem of any voice colour.
    Type(lane::kChannelPressure);
    const COLORREF voice = RoleColour(0);
    for (int x = 0; x < 200; x += 3) EXPECT_NE(Pixel(x, 100), voice) << x;
    // One pixel high: nothing read or drawn, and a stroke writes nothing.
    Data(0, 0, CData::kChannelPressure, 100);
    RECT r;
    lane->GetWindowRect(&r);
    lane->GetParent()->ScreenToClient(&r);
    lane->MoveWindow(int(r.left), int(r.top), int(r.right - r.left), 1);
    EXPECT_FALSE(lane->HasValueArea());
    const auto before = Bytes();
    lane->SetDrawTool();
    ui::Press(lane, 10, 0);
    ui::Move(lane, 40, 0);
    ui::Release(lane, 40, 0);
    EXPECT_EQ(Bytes(), before);
    CControllerView::ValueHit hit;
    EXPECT_FALSE(lane->HitTestValue(POINT{0, 0}, &hit));
}

// --- tools ---------------------------------------------------------------------------------------------

TEST_F(ControllerLaneTest, AFreehandVelocityStrokeSetsEveryHeadBetweenItsEndsWithoutGaps) {
    Note(0, 0);
    Note(0, 480);
    Note(0, 960);
    Note(0, 1440);
    const auto first = Bytes();
    lane->SetDrawTool();
    // From before the first note to past the third, the mouse skipping columns: rows 30 and 70.
    const int x0 = lane->TimeToX(0), x2 = lane->TimeToX(960) + 5;
    Drag({{x0, 30}, {x0 + 30, 50}, {x2, 70}});
    const auto v = Velocities();
    ASSERT_EQ(v.size(), 4U);
    // The first head's column holds row 30; the gap up to the second holds it too; the third
    // lies in the last move's columns.
    EXPECT_EQ(v[0].second, 127 - 30);
    EXPECT_EQ(v[1].second, 127 - 50);
    EXPECT_EQ(v[2].second, 127 - 50) << "in the columns the last move skipped: the row before them";
    EXPECT_EQ(v[3].second, 100) << "past the stroke";
    EXPECT_EQ(UndoName(), lane::kChangeValuesName);
    score->doc->Undo();
    EXPECT_EQ(Bytes(), first);
}

// The piano roll draws no velocity: a velocity edit, by line or freehand, leaves its picture as
// it was and does not repaint it (on a long view that repaint was most of the edit's time); the
// lane itself is repainted.
TEST_F(ControllerLaneTest, AVelocityEditLeavesThePianoRollsPictureAndDoesNotRepaintIt) {
    Note(0, 0, 60);
    Note(0, 480, 64);
    Note(0, 960, 67);
    roll->SetTopNote(72);
    roll->Invalidate();
    ui::RunUntilIdle();
    testsupport::TempHome dir;
    CBitmap before;
    ASSERT_TRUE(roll->SaveImage(dir.root() + "/before.png"));
    ASSERT_TRUE(before.LoadFile(dir.root() + "/before.png"));
    const auto roll_picture_is_unchanged = [&](const char* edit) {
        CBitmap after;
        roll->Invalidate();
        roll->UpdateWindow();
        ASSERT_TRUE(roll->SaveImage(dir.root() + "/after.png"));
        ASSERT_TRUE(after.LoadFile(dir.root() + "/after.png"));
        EXPECT_EQ(testsupport::ComparePictures(before, after, {0, 0, 8, 0}).total, 0) << edit;
    };
    RECT pending;
    // A line from row 20 over the first note to row 90 past the third: velocities 107 falling.
    lane->WriteLine(POINT{lane->TimeToX(0), 20}, POINT{lane->TimeToX(960) + 1, 90});
    ASSERT_EQ(Velocities().size(), 3U);
    EXPECT_EQ(Velocities()[0].second, 127 - 20);
    EXPECT_FALSE(roll->GetUpdateRect(&pending)) << "the line left the roll alone";
    EXPECT_TRUE(lane->GetUpdateRect(&pending)) << "the lane shows the line";
    roll_picture_is_unchanged("the line");
    ui::RunUntilIdle();
    // Freehand: every column from the first note to the third at row 60 (velocity 67).
    const int x0 = lane->TimeToX(0), x2 = lane->TimeToX(960);
    std::vector<int> columns(std::size_t(x2 + 1), 0);
    for (int x = x0; x <= x2; ++x) columns[std::size_t(x)] = 60 + 1;
    lane->WriteVelocities(x0, x2, columns.data(), int(columns.size()));
    for (const auto& [time, velocity] : Velocities()) EXPECT_EQ(velocity, 127 - 60) << "the head at " << time;
    EXPECT_FALSE(roll->GetUpdateRect(&pending)) << "the stroke left the roll alone";
    EXPECT_TRUE(lane->GetUpdateRect(&pending)) << "the lane shows the stroke";
    roll_picture_is_unchanged("the stroke");
}

TEST_F(ControllerLaneTest, AFreehandControllerStrokeWritesOneItemPerVisitedColumnWhoseRowChanged) {
    Type(lane::kControlChange);
    lane->ApplyControllerText("7");
    const auto first = Bytes();
    lane->SetDrawTool();
    Drag({{10, 27}, {20, 27}, {30, 47}, {40, 67}});
    EXPECT_EQ(Items(), (std::vector<Item>{{100, CData::kController, 100}, {300, CData::kController, 80},
                                          {400, CData::kController, 60}}))
        << "column 20 repeats row 27; the columns between are empty";
    for (CBarItem* it : score->Live(0, 0))
        if (it->IsData()) { EXPECT_EQ(static_cast<CData*>(it)->GetDataByte1(), 7); }
    EXPECT_EQ(UndoName(), lane::kEraseValuesName);
    score->doc->Undo();
    EXPECT_EQ(Bytes(), first);
}

TEST_F(ControllerLaneTest, ATempoRampWithTheLineToolWritesOnlyWhereTheRowMovesMoreThanFourPixels) {
    Type(lane::kTempo);
    lane->SetLineTool();
    const auto first = Bytes();
    const int top = lane->GetTop();
    // A ramp of 20 columns falling 12 rows: a new tempo every fifth row.
    Drag({{0, 50}, {10, 56}, {20, 62}});
    std::vector<std::pair<long, int>> expected;
    int last = INT_MIN;
    for (int x = 0; x <= 20; ++x) {
        const int y = lane::InterpolateRow(x, 0, 20, 50, 62);
        if (y == last || (last != INT_MIN && std::abs(y - last) <= 4)) continue;
        last = y;
        expected.push_back({long(x) * 10, (top - y) * 100});
    }
    ASSERT_EQ(expected.size(), 3U);
    auto tempi = Tempi();
    // The score's own opening tempo mark, if any, lies before the ramp's.
    tempi.erase(std::remove_if(tempi.begin(), tempi.end(), [&](const auto& t) {
                    return std::find(expected.begin(), expected.end(), t) == expected.end() && t.first == 0 &&
                           t.second != expected[0].second;
                }),
                tempi.end());
    EXPECT_EQ(tempi, expected);
    score->doc->Undo();
    EXPECT_EQ(Bytes(), first);
}

TEST_F(ControllerLaneTest, DrawingPastTheLastBarAppendsBarsAndUndoTakesThemAway) {
    const int bars = Score()->GetBarCount();
    const long end = ShowPressureAtTheEnd();
    ASSERT_EQ(lane->GetLeftTime(), end);
    const auto first = Bytes();
    lane->SetDrawTool();
    const long length = Score()->GetBar(bars - 1)->GetLength();
    const int x = lane->TimeToX(end + length + 480);
    Drag({{x, 27}, {x + 1, 27}});
    EXPECT_EQ(Score()->GetBarCount(), bars + 2);
    ASSERT_EQ(Items().size(), 1U);
    EXPECT_EQ(Items()[0].time, end + length + 480);
    score->doc->Undo();
    EXPECT_EQ(Score()->GetBarCount(), bars);
    EXPECT_EQ(Bytes(), first);
}

TEST_F(ControllerLaneTest, ABarThatCannotBeAppendedStopsTheStrokeWithTheOutOfMemoryMessage) {
    const int bars = Score()->GetBarCount();
    ShowPressureAtTheEnd();
    const auto first = Bytes();
    const int undo = score->doc->GetUndoPosition();
    fw::msgboxtest::Capture boxes;
    // Memory runs out after more and more allocations, until the undo step is made and the
    // append is what fails.
    for (int k = 0; k < 2000 && boxes.shown().empty(); ++k) {
        fw::memtest::FailAfter(k);
        lane->WriteValues(POINT{10, 27}, 60, 27, false, nullptr, 0);
        fw::memtest::Reset();
        ASSERT_EQ(Score()->GetBarCount(), bars) << k << ": no bar appended, no value written";
        ASSERT_EQ(score->doc->GetUndoPosition(), undo) << k << ": the stroke is taken back whole";
    }
    ASSERT_FALSE(boxes.shown().empty());
    char text[256] = {};
    EXPECT_EQ(boxes.shown().front().text, LoadResString(61709, text));
    EXPECT_EQ(Bytes(), first);
}

TEST_F(ControllerLaneTest, AVelocityFromARowBelowTheValueAreaIsHeldToZero) {
    Note(0, 0);
    Note(0, 480);
    // A line whose press lies far below the value area: the rows give negative velocities.
    lane->WriteLine(POINT{lane->TimeToX(0), 400}, POINT{lane->TimeToX(480) + 1, 300});
    const auto v = Velocities();
    ASSERT_EQ(v.size(), 2U);
    EXPECT_EQ(v[0].second, 0);
    EXPECT_EQ(v[1].second, 0);
    // And one far above it, 127.
    lane->WriteLine(POINT{lane->TimeToX(0), -400}, POINT{lane->TimeToX(480) + 1, -300});
    EXPECT_EQ(Velocities()[0].second, 127);
}

TEST_F(ControllerLaneTest, TheEraseToolRemovesItsRangeAndInTheVelocityLaneNeverCaptures) {
    Note(0, 0);
    lane->SetEraseTool();
    const auto notes = Bytes();
    ui::Move(lane, 5, 50);
    ui::Press(lane, 5, 50);
    ui::RunUntilIdle();
    EXPECT_NE(CWnd::GetCapture(), lane) << "velocities cannot be erased";
    ui::Move(lane, 8, 50);
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), CValueToolErase::kNoEraseCursor);
    ui::Release(lane, 8, 50);
    ui::RunUntilIdle();
    EXPECT_EQ(Bytes(), notes);
    Type(lane::kProgramChange);
    Data(0, 100, CData::kProgramChange, 5);
    Data(0, 300, CData::kProgramChange, 6);
    Data(0, 600, CData::kProgramChange, 7);
    const auto first = Bytes();
    Drag({{5, 50}, {20, 50}, {40, 50}});
    EXPECT_EQ(Items(), (std::vector<Item>{{600, CData::kProgramChange, 7}}));
    EXPECT_EQ(UndoName(), lane::kEraseValuesName);
    score->doc->Undo();
    EXPECT_EQ(Bytes(), first);
}

TEST_F(ControllerLaneTest, ABandDraggedUpAndLeftSelectsWhatOneDraggedDownAndRightSelects) {
    Type(lane::kChannelPressure);
    Data(0, 100, CData::kChannelPressure, 100);
    Data(0, 200, CData::kChannelPressure, 20);
    Data(0, 300, CData::kChannelPressure, 90);
    Data(0, 600, CData::kChannelPressure, 90);
    lane->SetSelectTool();
    const auto selected = [&] {
        std::vector<long> out;
        for (CBarItem* it : score->Live(0, 0))
            if (it->IsData() && it->IsSelectedBit()) out.push_back(it->TimeField());
        return out;
    };
    // Values 80-110 between ticks 50 and 350.
    Drag({{5, 17}, {20, 30}, {35, 47}});
    EXPECT_EQ(selected(), (std::vector<long>{100, 300}));
    score->doc->GetSelection()->ClearAll();
    Drag({{35, 47}, {20, 30}, {5, 17}});
    EXPECT_EQ(selected(), (std::vector<long>{100, 300}));
    // A click on a stem selects it alone; Ctrl toggles.
    const int x = lane->TimeToX(600);
    ui::Click(lane, x, lane->RowOfValue(90) + 5);
    ui::RunUntilIdle();
    EXPECT_EQ(selected(), (std::vector<long>{600}));
    ui::Click(lane, lane->TimeToX(200), lane->RowOfValue(20) + 2, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    EXPECT_EQ(selected(), (std::vector<long>{200, 600}));
}

TEST_F(ControllerLaneTest, ABandLetGoWhileHeldPastTheEdgeLeavesNoTraceOnThePane) {
    Type(lane::kChannelPressure);
    Data(0, 100, CData::kChannelPressure, 100);
    lane->SetSelectTool();
    RECT client;
    lane->GetClientRect(&client);
    // Past the right edge the lane scrolls a line and waits for the button; the script ends
    // there, so the button comes up during that wait.
    ui::Press(lane, 5, 17);
    ui::Move(lane, int(client.right) + 5, 47);
    ui::RunUntilIdle();
    EXPECT_EQ(lane->GetLeftTime(), 480);
    EXPECT_NE(CWnd::GetCapture(), lane);
    testsupport::TempHome dir;
    auto shot = [&](const char* name, CBitmap& picture) {
        const std::string png = dir.root() + "/" + name;
        ASSERT_TRUE(lane->SaveImage(png));
        ASSERT_TRUE(picture.LoadFile(png));
    };
    CBitmap left, repainted;
    shot("left.png", left);
    lane->Invalidate();
    lane->UpdateWindow();
    shot("repainted.png", repainted);
    const testsupport::PictureDifference d = testsupport::ComparePictures(left, repainted, {0, 0, 8, 0});
    EXPECT_EQ(d.total, 0) << "no band left inverted on the pane, first at " << d.x << "," << d.y;
}

TEST_F(ControllerLaneTest, EscapeCancelsADragWithNoChange) {
    Type(lane::kChannelPressure);
    const auto first = Bytes();
    const std::function<void()> tools[] = {[this] { lane->SetDrawTool(); }, [this] { lane->SetLineTool(); },
                                            [this] { lane->SetEraseTool(); }, [this] { lane->SetSelectTool(); }};
    for (const auto& choose : tools) {
        choose();
        ui::Move(lane, 10, 30);
        ui::Press(lane, 10, 30);
        ui::RunUntilIdle();
        ui::Move(lane, 40, 60);
        ui::RunUntilIdle();
        ASSERT_EQ(CWnd::GetCapture(), lane);
        ui::Key(lane, VK_ESCAPE);
        ui::RunUntilIdle();
        EXPECT_NE(CWnd::GetCapture(), lane);
        ui::Release(lane, 40, 60);
        ui::RunUntilIdle();
        EXPECT_EQ(Bytes(), first);
        EXPECT_EQ(score->doc->GetUndoPosition(), 0);
    }
}
