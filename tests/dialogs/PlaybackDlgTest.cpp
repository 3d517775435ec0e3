// The playback dialogs of marks and items: the dynamic's (from its pop-up's Edit, 4103) and the
// trill's and mordent's settings. What OK hands back, that Cancel hands back nothing, and that a
// value typed out of range keeps the dialog open on its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "edit/EditFixture.h"
#include "dialogs/CrescDlg.h"
#include "dialogs/DynaDlg.h"
#include "dialogs/OrnamentDlgs.h"
#include "dialogs/PlaybackDlgUtil.h"
#include "edit/PropertyTasks.h"
#include "edit/Transcriber.h"
#include "framework/Dialog.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/BarItem.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/ScoreFile.h"
#include "model/TrkBar.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

CDynamic* AddDynamic(EditScore& s, int t, int b, int mark, int value) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    auto* d = CDynamic::Of(tb->NewItem(CDynamic::kType, 0));
    d->SetMark(mark);
    d->SetValue(value);
    d->SetController(7);
    return d;
}

CDynamic* FirstDynamic(EditScore& s, int t, int b) {
    for (CBarItem* i : s.Live(t, b))
        if (i->TypeCode() == CDynamic::kType) return CDynamic::Of(i);
    return nullptr;
}

int FocusId() {
    CWnd* f = CWnd::GetFocus();
    return f ? f->GetDlgCtrlID() : 0;
}

std::string FieldText(CDialog& d, int id) {
    char text[32] = {};
    d.GetDlgItemText(id, text, sizeof text);
    return text;
}

// A dynamic's Edit: a marking chosen in the pop-up overwrites a value typed before it, a value
// typed after it stays; the play kind, the play check, the voice and the scope reach the
// dynamic and its like dynamics as one undo step, and undo gives every byte back.
TEST(DynaDlg, TheChoicesReachTheDynamicAndItsLikeDynamicsAsOneUndoStep) {
    struct Case {
        const char* what;
        const char* typedBefore;  // nullptr: nothing typed
        int marking;              // chosen in the pop-up, -1 none
        const char* typedAfter;
        std::vector<int> clicks;
        int voice;                // the voice combo's choice, -1 left
        int value, mark, kind;
        bool plays;
        int scope;                // what the scope checks gave
    };
    // The preferences' velocities: marking 9 plays 120, marking 3 plays 60.
    const Case cases[] = {
        {"a marking after a typed value", "55", 9, nullptr, {}, -1, 120, 9, 0, true, 0},
        {"a value typed after a marking", nullptr, 3, "55", {}, -1, 55, 3, 0, true, 0},
        {"controller, not played, voice 2", "90", -1, nullptr, {CDynaDlg::kControllerKind, CDynaDlg::kPlays}, 2, 90, 5, 1,
         false, 0},
        {"the track's like dynamics", "70", -1, nullptr, {CDynaDlg::kScoreScope, CDynaDlg::kTrackScope}, -1, 70, 5, 0,
         true, 1},
        {"every track's like dynamics", "70", -1, nullptr, {CDynaDlg::kTrackScope, CDynaDlg::kScoreScope}, -1, 70, 5, 0,
         true, 2},
        {"a scope check clicked twice", "70", -1, nullptr, {CDynaDlg::kTrackScope, CDynaDlg::kTrackScope}, -1, 70, 5, 0,
         true, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        CDynamic* edited = AddDynamic(s, 0, 1, 5, 64);
        AddDynamic(s, 0, 3, 5, 64);   // a like dynamic of the track
        AddDynamic(s, 1, 2, 5, 64);   // a like dynamic of another track
        AddDynamic(s, 0, 4, 6, 64);   // another marking
        g_model.hitItem = edited;
        // The scope the last run left is not where the dialog starts.
        g_edit.dynamicScope = 2;
        const auto before = Bytes(s);
        bool scopeClear = false;
        ui::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CDynaDlg&>(d);
            ui::Call([&] {
                scopeClear = !dlg.GetCheck(CDynaDlg::kTrackScope) && !dlg.GetCheck(CDynaDlg::kScoreScope);
                if (c.typedBefore) dlg.SetText(CDynaDlg::kValue, c.typedBefore);
                if (c.marking >= 0) dlg.TakeMarking(c.marking);
                if (c.typedAfter) dlg.SetText(CDynaDlg::kValue, c.typedAfter);
                if (c.voice >= 0) dlg.SetComboSel(CDynaDlg::kVoice, c.voice);
            });
            for (int id : c.clicks) ui::ClickControl(&d, id);
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(4103);
        ui::RunUntilIdle();
        EXPECT_TRUE(scopeClear) << c.what;
        CDynamic* d = FirstDynamic(s, 0, 1);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->GetValue(), c.value) << c.what;
        EXPECT_EQ(d->GetMark(), c.mark) << c.what;
        EXPECT_EQ(d->GetPlayKind(), c.kind) << c.what;
        EXPECT_EQ(!(d->FlagsA() & CBarItem::kFlag8Bit1), c.plays) << c.what;
        if (c.voice >= 0) { EXPECT_EQ(d->GetChannelVoice(), c.voice) << c.what; }
        EXPECT_EQ(g_edit.dynamicScope, c.scope) << c.what;
        EXPECT_EQ(FirstDynamic(s, 0, 3)->GetValue(), c.scope >= 1 ? c.value : 64) << c.what;
        EXPECT_EQ(FirstDynamic(s, 1, 2)->GetValue(), c.scope == 2 ? c.value : 64) << c.what;
        EXPECT_EQ(FirstDynamic(s, 0, 4)->GetValue(), 64) << c.what << ": another marking";
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

// A dynamic whose controller is unset opens with controller 7 chosen and stores 7; a value
// outside 1-127 (or none) keeps the dialog open on the value, and Cancel then leaves every byte
// and no undo entry.
TEST(DynaDlg, AnUnsetControllerShowsAs7AndAValueOutOfRangeIsRefused) {
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"127", true}, {"1", true}, {"0", false}, {"128", false}, {"", false}, {"12x", false}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        CDynamic* edited = AddDynamic(s, 0, 1, 5, 64);
        edited->Bytes()[CDynamic::kController] = 0xFF;
        g_model.hitItem = edited;
        const auto before = Bytes(s);
        int shownController = -1, focus = 0;
        bool openAfterOk = false;
        ui::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CDynaDlg&>(d);
            ui::Call([&] {
                shownController = dlg.GetControllerComboValue(CDynaDlg::kController);
                dlg.SetText(CDynaDlg::kValue, c.typed);
            });
            ui::ClickControl(&d, IDOK);
            if (c.accepted) return;
            ui::Call([&] {
                openAfterOk = d.IsWindowVisible() != FALSE;
                focus = FocusId();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(4103);
        ui::RunUntilIdle();
        EXPECT_EQ(shownController, 7) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(FirstDynamic(s, 0, 1)->GetValue(), std::atoi(c.typed)) << c.typed;
            EXPECT_EQ(FirstDynamic(s, 0, 1)->GetController(), 7) << c.typed;
            EXPECT_EQ(s.doc->GetUndoCount(), 1) << c.typed;
            continue;
        }
        EXPECT_TRUE(openAfterOk) << c.typed;
        EXPECT_EQ(focus, CDynaDlg::kValue) << c.typed;
        EXPECT_TRUE(Bytes(s) == before) << c.typed;
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.typed;
    }
}

// The trill's rate radios put the length of one trill note in the field (no trill puts 0,
// which reads back as 15); the choices and the sends reach the settings with the scope; Cancel
// leaves all 46 bytes.
TEST(TrillDlg, TheRateSetsTheNoteLengthAndCancelLeavesEveryByte) {
    struct Case {
        const char* what;
        int rate;                 // the rate radio's offset
        std::string shown;        // the field after it
        int clocks;               // what OK stores
        std::vector<int> clicks;
        bool cancel;
    };
    const Case cases[] = {
        {"thirty-seconds", 3, "30", 30, {CTrillDlg::kFirstInterval + 2, CTrillDlg::kUpperFirst}, false},
        {"eighths, faster", 1, "120", 120, {CTrillDlg::kFirstAcceleration + 3, CTrillDlg::kTrackScope}, false},
        {"no trill", 0, "0", 15, {CTrillDlg::kScoreScope}, false},
        {"Cancel after choices", 4, "15", 0, {CTrillDlg::kFirstInterval, CTrillDlg::kTrackScope}, true},
    };
    for (const Case& c : cases) {
        ui::Session session;
        TrillSettings settings{7, 1, 2, 0, 60, 1, 0, {}};
        settings.playback.bytes[6] = 40;
        const TrillSettings before = settings;
        std::string shown;
        ui::OnNextModal([&](CDialog& d) {
            ui::ClickControl(&d, CTrillDlg::kFirstRate + c.rate);
            ui::Call([&] {
                shown = FieldText(d, CTrillDlg::kClocks);
                d.SetDlgItemText(CTrillDlg::kValue, "99");
                static_cast<CStdDlg&>(d).SetComboSel(CTrillDlg::kVoice, 3);
            });
            for (int id : c.clicks) ui::ClickControl(&d, id);
            ui::ClickControl(&d, c.cancel ? IDCANCEL : IDOK);
        });
        const bool ok = RunTrillDialog(&settings, 0, "");
        ui::RunUntilIdle();
        EXPECT_EQ(shown, c.shown) << c.what;
        if (c.cancel) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0) << c.what;
            continue;
        }
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(settings.rate, c.rate) << c.what;
        EXPECT_EQ(settings.clocks, c.clocks) << c.what;
        EXPECT_EQ(settings.playback.bytes[6], 99) << c.what;
        EXPECT_EQ(settings.playback.bytes[1], 3) << c.what;
        EXPECT_EQ(settings.scope, c.clicks.back() == CTrillDlg::kTrackScope ? 1 : c.clicks.back() == CTrillDlg::kScoreScope ? 2 : 0)
            << c.what;
        if (c.clicks.front() == CTrillDlg::kFirstInterval + 2) {
            EXPECT_EQ(settings.interval, 2) << c.what;
            EXPECT_EQ(settings.upperFirst, 1) << c.what;
        }
        if (c.clicks.front() == CTrillDlg::kFirstAcceleration + 3) { EXPECT_EQ(settings.acceleration, 3) << c.what; }
    }
}

// A trill note's length or a send value typed out of range keeps the dialog open on that field.
TEST(TrillDlg, ALengthOrValueOutOfRangeIsRefused) {
    const struct {
        int field;
        const char* typed;
    } cases[] = {{CTrillDlg::kClocks, "14"}, {CTrillDlg::kClocks, "241"}, {CTrillDlg::kValue, "128"}};
    for (const auto& c : cases) {
        ui::Session session;
        TrillSettings settings{0, 0, 2, 0, 60, 0, 0, {}};
        const TrillSettings before = settings;
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { d.SetDlgItemText(c.field, c.typed); });
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                focus = FocusId();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(RunTrillDialog(&settings, 0, ""));
        ui::RunUntilIdle();
        EXPECT_TRUE(open) << c.typed;
        EXPECT_EQ(focus, c.field) << c.typed;
        EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0) << c.typed;
    }
}

// A turn offers four patterns, a mordent two (one opened with pattern 3 shows pattern 1); the
// pattern, the lower flag and the play check reach the settings and pick the mark's glyph.
TEST(MordentDlg, AMordentOffersTwoPatternsATurnFourAndTheChoicesReachTheSettings) {
    struct Case {
        const char* what;
        int mordent, pattern;
        int shownPatterns, openedPattern;
        std::vector<int> clicks;
        int pattern2, lower, silent, glyph;
    };
    const Case cases[] = {
        {"a mordent opened on pattern 3", 1, 3, 2, 1, {CMordentDlg::kFirstPattern, CMordentDlg::kLower}, 0, 1, 0, 164},
        {"a mordent's pattern 1, not played", 1, 0, 2, 0, {CMordentDlg::kFirstPattern + 1, CMordentDlg::kPlays}, 1, 0, 1,
         165},
        {"a mordent ignores a hidden picture", 1, 0, 2, 0, {CMordentDlg::kFirstPattern + 3}, 0, 0, 0, 163},
        {"a turn's fourth pattern, lower", 0, 1, 4, 1, {CMordentDlg::kFirstPattern + 3, CMordentDlg::kLower}, 3, 1, 0, 167},
    };
    for (const Case& c : cases) {
        ui::Session session;
        MordentSettings settings{0, std::int16_t(c.pattern), std::int16_t(c.mordent), 0, 0, 0, 0, {}};
        int shown = 0, opened = -1;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                for (int i = 0; i < CMordentDlg::kPatterns; ++i)
                    if (d.GetDlgItem(CMordentDlg::kFirstPattern + i)->IsWindowVisible()) ++shown;
                opened = static_cast<CMordentDlg&>(d).working.pattern;
            });
            for (int id : c.clicks) ui::ClickControl(&d, id);
            ui::ClickControl(&d, IDOK);
        });
        ASSERT_TRUE(RunMordentDialog(&settings, 0, "")) << c.what;
        ui::RunUntilIdle();
        EXPECT_EQ(shown, c.shownPatterns) << c.what;
        EXPECT_EQ(opened, c.openedPattern) << c.what;
        EXPECT_EQ(settings.pattern, c.pattern2) << c.what;
        EXPECT_EQ(settings.lower, c.lower) << c.what;
        EXPECT_EQ(settings.silent, c.silent) << c.what;
        EXPECT_EQ(CMordentDlg::MarkGlyph(settings), c.glyph) << c.what;
    }
}

// Each pattern's picture shows the notes the pattern plays, read back from its pixels: a bar at
// the upper, main or lower note's height (rows 13, 24, 35), in order from the left and each as
// wide as its share of the note (48 pixels for the whole note, a gap of 2 before the next). The
// shares are those a mordent and a turn are played with: a mordent main, upper, main (1, 1, 6
// eighths) or twice upper (1, 1, 1, 1, 4); a turn upper, main, lower, main (even quarters),
// after a held main note (4 of 8 or 3 of 6), or before it (1, 1, 1, 5 of 8). The mark's own
// ground is a staff with a whole note under the glyph.
TEST(MordentDlg, EachPatternsPictureShowsTheNotesItPlays) {
    enum { kMain = 0, kUpper = 1, kLower = 2 };
    struct Note {
        int pitch, share;
    };
    struct Case {
        bool mordent;
        int pattern;
        std::vector<Note> notes;
        int divisor;
    };
    const Case cases[] = {
        {true, 0, {{kMain, 1}, {kUpper, 1}, {kMain, 6}}, 8},
        {true, 1, {{kMain, 1}, {kUpper, 1}, {kMain, 1}, {kUpper, 1}, {kMain, 4}}, 8},
        {false, 0, {{kUpper, 1}, {kMain, 1}, {kLower, 1}, {kMain, 1}}, 4},
        {false, 1, {{kMain, 4}, {kUpper, 1}, {kMain, 1}, {kLower, 1}, {kMain, 1}}, 8},
        {false, 2, {{kMain, 3}, {kUpper, 1}, {kMain, 1}, {kLower, 1}}, 6},
        {false, 3, {{kUpper, 1}, {kMain, 1}, {kLower, 1}, {kMain, 5}}, 8},
    };
    constexpr int kRows[] = {24, 13, 35};
    constexpr int kLeft = 8, kSpan = 48;
    const auto dark = [](const CBitmap& b, int x, int y) { return (b.GetPixel(x, y) & 0xFF) < 64; };
    for (const Case& c : cases) {
        const int id = CMordentDlg::PatternPicture(c.mordent, c.pattern);
        SCOPED_TRACE(id);
        CBitmap picture;
        ASSERT_TRUE(picture.LoadBitmap(UINT(id))) << "the program has the picture";
        ASSERT_EQ(picture.GetSize().cx, CMordentDlg::kPatternWidth);
        ASSERT_EQ(picture.GetSize().cy, CMordentDlg::kPatternHeight);
        // The bars as the picture shows them: (left, right, pitch), by their left ends.
        std::vector<std::vector<int>> bars;
        for (int pitch : {kMain, kUpper, kLower})
            for (int x = 0; x < CMordentDlg::kPatternWidth; ++x) {
                if (!dark(picture, x, kRows[pitch]) || (x > 0 && dark(picture, x - 1, kRows[pitch]))) continue;
                int right = x;
                while (right + 1 < CMordentDlg::kPatternWidth && dark(picture, right + 1, kRows[pitch])) ++right;
                bars.push_back({x, right, pitch});
            }
        std::sort(bars.begin(), bars.end());
        std::vector<std::vector<int>> want;
        int at = 0;
        for (const Note& n : c.notes) {
            const int left = kLeft + at * kSpan / c.divisor;
            at += n.share;
            want.push_back({left, kLeft + at * kSpan / c.divisor - 2, n.pitch});
        }
        EXPECT_EQ(bars, want);
    }
    // The turn's pictures follow on from the mordent's, one per pattern.
    EXPECT_EQ(CMordentDlg::PatternPicture(true, 3), CMordentDlg::kFirstMordentPicture + 1);
    EXPECT_EQ(CMordentDlg::PatternPicture(false, 3), CMordentDlg::kFirstTurnPicture + 3);
    CBitmap ground;
    ASSERT_TRUE(ground.LoadBitmap(UINT(CMordentDlg::kMarkPicture)));
    EXPECT_EQ(ground.GetSize().cx, CMordentDlg::kMarkSide);
    EXPECT_EQ(ground.GetSize().cy, CMordentDlg::kMarkSide);
    int lines = 0;
    for (int y = 0; y < CMordentDlg::kMarkSide; ++y) lines += dark(ground, 6, y) ? 1 : 0;
    EXPECT_EQ(lines, 5) << "a staff's five lines";
}

// --- the hairpin ---------------------------------------------------------------------------------

CCresc* AddHairpin(EditScore& s, int t, int b, const std::vector<int>& curve) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    auto* h = CCresc::Of(tb->NewItem(CCresc::kType, 0));
    for (int i = 0; i < CCresc::kCurvePoints; ++i) h->SetCurveValue(i, curve[std::size_t(i)]);
    h->SetController(7);
    return h;
}

std::vector<int> CurveOf(CCresc* h) {
    std::vector<int> v;
    for (int i = 0; i < CCresc::kCurvePoints; ++i) v.push_back(h->GetCurveValue(i));
    return v;
}

// The curve control's own coordinates of a point's column and of a value.
int PointColumnX(int point) { return CCrescDlg::kPlotLeft + CCrescDlg::kFirstColumn + CCrescDlg::kColumnStep * point; }
int ValueY(int value) { return CCrescDlg::kCurveHeight - CCrescDlg::kPlotBottomAbove - value - 1; }

// The markings spread the curve: a start of velocity 80 and an end of 120 give 80, 86, ... 120;
// a start marking above 10 (velocity 110) towards 50 steps from a third of it and keeps 110 at
// the start; a pop-up closed without a choice takes the marking away and leaves the curve.
// The mouse on the curve: a handle dragged above or below the plot gives 127 or 0; a freehand
// stroke sets the points whose columns it crossed and leaves the others; a line drawn with
// Shift interpolates. OK stores the curve as one undo step.
TEST(CrescDlg, MarkingsAndTheMouseShapeTheCurve) {
    struct Case {
        const char* what;
        std::function<void(CCrescDlg&)> steps;         // inside the dialog
        std::function<void(CDialog&)> mouse;           // the pointer on the curve
        std::vector<int> curve;
        int startMark;
    };
    const std::vector<int> flat{64, 64, 64, 64, 64, 64, 64};
    const Case cases[] = {
        {"start 80, end 120", [](CCrescDlg& d) { d.TakeMarking(CCrescDlg::kStartMarking, 6); d.TakeMarking(CCrescDlg::kEndMarking, 10); },
         nullptr, {80, 86, 92, 98, 104, 110, 120}, 6},
        {"a start above 10 towards 50",
         [](CCrescDlg& d) { d.TakeMarking(CCrescDlg::kEndMarking, 3); d.TakeMarking(CCrescDlg::kStartMarking, 12); },
         nullptr, {110, 38, 40, 42, 44, 46, 50}, 12},
        {"a pop-up closed without a choice",
         [](CCrescDlg& d) { d.TakeMarking(CCrescDlg::kStartMarking, 6); d.SetText(CCrescDlg::kFirstValue + 2, "5"); d.TakeMarking(CCrescDlg::kStartMarking, 0); },
         nullptr, {80, 78, 5, 74, 72, 70, 64}, 0},
        {"a handle dragged above the plot", nullptr,
         [](CDialog& d) {
             CWnd* curve = d.GetDlgItem(CCrescDlg::kCurve);
             ui::Press(curve, PointColumnX(2), ValueY(64));
             ui::Move(curve, PointColumnX(2), ValueY(100));
             ui::Move(curve, PointColumnX(2) + 3, -40);
             ui::Release(curve, PointColumnX(2) + 3, -40);
             ui::Press(curve, PointColumnX(4), ValueY(64));
             ui::Move(curve, PointColumnX(4), CCrescDlg::kCurveHeight + 30);
             ui::Release(curve, PointColumnX(4), CCrescDlg::kCurveHeight + 30);
         },
         {64, 64, 127, 64, 0, 64, 64}, 0},
        {"a freehand stroke over the first two points", nullptr,
         [](CDialog& d) {
             CWnd* curve = d.GetDlgItem(CCrescDlg::kCurve);
             ui::Press(curve, PointColumnX(0) - 5, ValueY(30));
             ui::Move(curve, PointColumnX(1) - 20, ValueY(30));
             ui::Move(curve, PointColumnX(1) + 4, ValueY(90));
             ui::Release(curve, PointColumnX(2) - 10, ValueY(90));
         },
         {30, 30, 64, 64, 64, 64, 64}, 0},
        {"a Shift line from 20 to 80", nullptr,
         [](CDialog& d) {
             CWnd* curve = d.GetDlgItem(CCrescDlg::kCurve);
             ui::Press(curve, PointColumnX(0), ValueY(20), ui::kLeft, ui::kShift);
             ui::Move(curve, PointColumnX(3), ValueY(100), ui::kShift);
             ui::Release(curve, PointColumnX(6), ValueY(80), ui::kLeft, ui::kShift);
         },
         // The program's interpolation rounds each column by half a step less one: the rising
         // line's exact tens come out one lower after its start.
         {20, 29, 39, 49, 59, 69, 79}, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        CCresc* edited = AddHairpin(s, 0, 1, flat);
        g_model.hitItem = edited;
        const auto before = Bytes(s);
        std::string firstField;
        ui::OnNextModal([&](CDialog& d) {
            if (c.steps) ui::Call([&] { c.steps(static_cast<CCrescDlg&>(d)); });
            if (c.mouse) c.mouse(d);
            ui::Call([&] { firstField = FieldText(d, CCrescDlg::kFirstValue + 2); });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(4115);
        ui::RunUntilIdle();
        CCresc* h = nullptr;
        for (CBarItem* i : s.Live(0, 1))
            if (i->TypeCode() == CCresc::kType) h = CCresc::Of(i);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_EQ(CurveOf(h), c.curve) << c.what;
        EXPECT_EQ(firstField, std::to_string(c.curve[2])) << c.what << ": the field shows the point";
        EXPECT_EQ(h->Byte(CCresc::kStartMark), c.startMark) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

}  // namespace
