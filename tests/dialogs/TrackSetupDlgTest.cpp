// The track setup dialog, run as the user runs it: the clef and the instrument set the staff
// kind with its lines, scale and elements; the staff-line picker's drag only hides or only
// shows; the track steps stop at the ends; the drum map's voice column sets the voice's stems.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "edit/DialogSteps.h"
#include "edit/EditFixture.h"
#include "dialogs/TrackDlg.h"
#include "framework/UiTest.h"
#include "model/ApplicationOps.h"
#include "libraries/DrumLib.h"
#include "libraries/InstLib.h"
#include "model/ModelGlobals.h"
#include "platform/PlatformGlobals.h"
#include "libraries/LibrariesGlobals.h"

namespace {

namespace ui = fw::uitest;
using edittest::EditScore;

constexpr std::uint8_t kKeySwitch = 0x08, kTimeSwitch = 0x04;

// The built-in instruments: Bass 6, Bass Clarinet 7, Percussion 39, Tablature 47.
struct Instruments {
    CInstLib library;
    Instruments() {
        library.BuildDefaults();
        g_libraries.instLib = &library;
    }
    ~Instruments() { g_libraries.instLib = nullptr; }
};

// Runs the dialog on track `track` of the score: `step` once it is shown (what it does at once
// and the input it scripts), then the button.
bool RunDialog(EditScore& s, int track, std::function<void(CTrackDlg&)> step, int button = IDOK) {
    s.doc->location.trackIndex = std::int16_t(track);
    CTrackDlg dlg;
    dlg.SetDocument(s.doc.get());
    ui::OnNextModal([step, button](CDialog& d) {
        step(static_cast<CTrackDlg&>(d));
        ui::ClickControl(&d, button);
    });
    return dlg.Run();
}

bool Visible(CTrackDlg& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowVisible(); }

}  // namespace

// Each clef the clef button gives: the staff kind it makes, and what a tablature or percussion
// staff switches off or shows.
TEST(TrackSetupDlg, TheClefSetsTheStaffKind) {
    struct Case {
        const char* what;
        int clef;
        int kind;
    } const cases[] = {
        {"bass clef: a standard staff", 1, 0},
        {"percussion clef 11", 11, 1},
        {"percussion clef 12", 12, 1},
        {"tablature clef", 13, 2},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        bool rangeShown = true, gridShown = false;
        ASSERT_TRUE(RunDialog(s, 0, [&](CTrackDlg& d) {
            d.ApplyClef(CTrackDlg::kClef, c.clef);
            rangeShown = Visible(d, CTrackDlg::kHighKey) && Visible(d, CTrackDlg::kTransposition);
            gridShown = Visible(d, CTrackDlg::kDrumGrid);
        })) << c.what;
        CTrack* t = s.score->GetTrack(0);
        EXPECT_EQ(t->GetStaffKind(), c.kind) << c.what;
        EXPECT_EQ(t->GetClef(), c.kind == 2 ? 13 : c.kind == 1 ? 11 : c.clef) << c.what << ": OK keeps 11 for percussion";
        EXPECT_EQ(rangeShown, c.kind != 1) << c.what;
        EXPECT_EQ(gridShown, c.kind == 1) << c.what;
        EXPECT_EQ((t->GetFlags() & CTrackDlg::kSetupMark) != 0, c.kind != 0) << c.what;
        if (c.kind == 2) {
            EXPECT_EQ(t->GetLineMask(), 0x07E0) << c.what;
            EXPECT_EQ(rec::Get<std::uint8_t>(t, CTrack::kStaffSize), 125) << c.what;
            EXPECT_EQ(t->GetDisplaySwitches() & (kKeySwitch | kTimeSwitch), 0) << c.what;
            EXPECT_EQ(t->GetDisplaySwitches() & 0x80, 0x80) << c.what << ": the clef on the first system only";
        }
        if (c.kind == 1) { EXPECT_EQ(t->GetDisplaySwitches() & kKeySwitch, 0) << c.what; }
    }
}

// An instrument replaces the names of an unnamed track; with Shift a named track keeps its own,
// an unnamed one still takes the instrument's.
TEST(TrackSetupDlg, ShiftKeepsANamedTracksNames) {
    struct Case {
        const char* name;
        bool shift;
        const char* expected;
    } const cases[] = {
        {"Flute", false, "Bass Clarinet"},
        {"Flute", true, "Flute"},
        {"", true, "Bass Clarinet"},
    };
    for (const Case& c : cases) {
        EditScore s;
        Instruments instruments;
        ui::Session session;
        s.score->GetTrack(0)->SetName(c.name);
        ASSERT_TRUE(RunDialog(s, 0, [&](CTrackDlg& d) {
            d.SetText(CTrackDlg::kFullName, c.name);
            g_platform.shiftDown = c.shift ? 1 : 0;
            d.ApplyInstrument(7);
            g_platform.shiftDown = 0;
        }));
        CTrack* t = s.score->GetTrack(0);
        EXPECT_STREQ(t->GetFullName(), c.expected) << c.name << (c.shift ? " with Shift" : "");
        EXPECT_EQ(t->GetTransposition(), 14) << "the instrument's written transposition";
    }
}

// The instrument menu, as the user picks from it: the tablature instrument makes a tablature
// staff of six lines; the percussion instrument a percussion staff on channel 10 with the grid.
TEST(TrackSetupDlg, AnInstrumentFromTheMenuSetsTheStaff) {
    EditScore s;
    Instruments instruments;
    ui::Session session;
    ui::AnswerMenu(47 + 1);
    ASSERT_TRUE(RunDialog(s, 0, [](CTrackDlg& d) { d.PerformControl(CTrackDlg::kInstrument); }));
    CTrack* t = s.score->GetTrack(0);
    EXPECT_TRUE(t->IsTablatureStaff());
    EXPECT_EQ(t->GetLineMask(), 0x07E0);
    EXPECT_STREQ(t->GetFullName(), "Tablature");

    ui::AnswerMenu(39 + 1);
    bool grid = false;
    ASSERT_TRUE(RunDialog(s, 1, [&](CTrackDlg& d) {
        d.PerformControl(CTrackDlg::kInstrument);
        grid = Visible(d, CTrackDlg::kDrumGrid);
    }));
    CTrack* p = s.score->GetTrack(1);
    EXPECT_TRUE(p->IsPercussionStaff());
    EXPECT_TRUE(grid);
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(p->GetVoiceChannel(v), 9) << "voice " << v;
    EXPECT_EQ(p->GetLowRange(), 127);
    EXPECT_EQ(p->GetHighRange(), 0);
}

// A drag across the picker from a drawn line hides the drawn lines it passes and never draws a
// hidden one; a drag from a hidden line only draws.
TEST(TrackSetupDlg, AStaffLineDragOnlyHidesOrOnlyShows) {
    struct Case {
        const char* what;
        std::uint16_t before;
        std::vector<int> boxes;  // the boxes the drag passes, in order
        std::uint16_t after;
    } const cases[] = {
        // Five lines (6-10); from line 10 down over the hidden 5 and 4: lines 10-6 hidden.
        {"from a drawn line", 0x07C0, {10, 9, 8, 7, 6, 5, 4}, 0x0000},
        // From hidden line 5 down to 3: 5, 4, 3 drawn, then up over the drawn 6: kept.
        {"from a hidden line", 0x07C0, {5, 4, 3, 6}, 0x07F8},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        s.score->GetTrack(0)->SetLineMask(c.before);
        ASSERT_TRUE(RunDialog(s, 0, [&](CTrackDlg& d) {
            d.ToggleLineBox(POINT{-1, -1}, -1);  // places the boxes
            std::vector<POINT> points;
            for (int b : c.boxes) {
                const RECT& r = d.LineBox(b);
                points.push_back(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            }
            ui::Drag(&d, points);
        }));
        EXPECT_EQ(s.score->GetTrack(0)->GetLineMask(), c.after) << c.what;
    }
}

// Previous is grey on the first track and next on the last; the steps keep the names typed.
TEST(TrackSetupDlg, TheTrackStepsStopAtTheEnds) {
    EditScore s;
    ui::Session session;
    bool firstPrevious = true, firstNext = false, lastPrevious = false, lastNext = true;
    ASSERT_TRUE(RunDialog(s, 0, [&](CTrackDlg& d) {
        firstPrevious = d.GetDlgItem(CTrackDlg::kPrevious)->IsWindowEnabled();
        firstNext = d.GetDlgItem(CTrackDlg::kNext)->IsWindowEnabled();
        d.SetText(CTrackDlg::kFullName, "Solo");
        d.PerformControl(CTrackDlg::kNext);
        d.PerformControl(CTrackDlg::kNext);
        lastPrevious = d.GetDlgItem(CTrackDlg::kPrevious)->IsWindowEnabled();
        lastNext = d.GetDlgItem(CTrackDlg::kNext)->IsWindowEnabled();
        EXPECT_EQ(d.TrackIndex(), 2);
    }));
    EXPECT_FALSE(firstPrevious);
    EXPECT_TRUE(firstNext);
    EXPECT_TRUE(lastPrevious);
    EXPECT_FALSE(lastNext);
    EXPECT_STREQ(s.score->GetTrack(0)->GetFullName(), "Solo");
}

// The stem rule of the drum map's voice column, by the drum's name.
TEST(TrackSetupDlg, TheBassAndKickStemRule) {
    struct Case {
        const char* name;
        int stem;
    } const cases[] = {
        {"Bass Drum 1", 2},
        {"Acoustic Bass Drum", 1},  // holds "Bass" but begins with A
        {"Kick", 2},
        {"Big Kick", 1},
        {"Bongo", 1},
        {"Snare", 1},
        {"", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(DrumStemSetting(c.name), c.stem) << c.name;

    // Through the grid: the row's key names the drum, the voice chosen takes the stem.
    EditScore s;
    ui::Session session;
    DrumLib().SetDefaultNames();
    CTrack* t = s.score->GetTrack(0);
    rec::Put<std::uint8_t>(t, CTrack::kDrumKeys + 3, 36);  // "Bass Drum 1"
    ASSERT_TRUE(RunDialog(s, 0, [](CTrackDlg& d) { d.SetDrumVoice(3, 4); }));
    EXPECT_EQ(t->GetDrumVoice(3), 4);
    EXPECT_EQ(t->GetVoiceStem(4), 2);
}

// The scale field: a value outside 25-250 greys OK and leaves the scale, a valid one takes it
// back. A low end of the range above its high end is refused: OK does not end the dialog.
TEST(TrackSetupDlg, BadScaleAndRangeAreRefused) {
    EditScore s;
    ui::Session session;
    bool okOff = false, okOn = false;
    ASSERT_TRUE(RunDialog(s, 1, [&](CTrackDlg& d) {
        edittest::Type(d, CTrackDlg::kScale, "300");
        ui::Call([&] { okOff = !d.GetDlgItem(IDOK)->IsWindowEnabled(); });
        edittest::Type(d, CTrackDlg::kScale, "80");
        ui::Call([&] { okOn = d.GetDlgItem(IDOK)->IsWindowEnabled(); });
    }));
    EXPECT_TRUE(okOff);
    EXPECT_TRUE(okOn);
    EXPECT_EQ(rec::Get<std::uint8_t>(s.score->GetTrack(1), CTrack::kStaffSize), 80);
    EXPECT_EQ(rec::Get<std::uint8_t>(s.score->GetTrack(0), CTrack::kStaffSize), 100) << "Alt was not held";

    bool stillOpen = false;
    int focus = 0;
    EXPECT_FALSE(RunDialog(s, 0, [&](CTrackDlg& d) {
        edittest::Type(d, CTrackDlg::kLowKey, "C5");
        edittest::Type(d, CTrackDlg::kHighKey, "C4");
        ui::ClickControl(&d, IDOK);
        ui::Call([&] {
            stillOpen = d.IsWindowVisible() != 0;
            CWnd* f = CWnd::GetFocus();
            focus = f ? f->GetDlgCtrlID() : 0;
        });
    }, IDCANCEL));
    EXPECT_TRUE(stillOpen) << "OK with the range upside down does not end the dialog";
    EXPECT_EQ(focus, CTrackDlg::kLowKey);
}

// A note played while the drum grid shows becomes the selected row's key; on a standard staff
// the dialog leaves the input queue to its other readers.
TEST(TrackSetupDlg, APlayedNoteSetsTheSelectedDrumRowsKey) {
    struct Case {
        const char* what;
        int clef;
        bool taken;
    } const cases[] = {{"percussion", 11, true}, {"treble", 0, false}};
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        int asked = 0;
        AppOps().collectChord = [&asked](std::uint8_t (*entries)[4]) {
            ++asked;
            entries[0][0] = 0x90;
            entries[0][1] = 38;
            return 1;
        };
        s.score->GetTrack(0)->SetClef(c.clef);
        ASSERT_TRUE(RunDialog(s, 0, [](CTrackDlg& d) {
            d.EditDrumCell(2, 4, 0, 0);  // row 2 selected (the voice chooser dismissed)
            d.OnTick();
        }));
        AppOps().collectChord = nullptr;
        EXPECT_EQ(asked > 0, c.taken) << c.what;
        EXPECT_EQ(s.score->GetTrack(0)->GetDrumKey(2) == 38, c.taken) << c.what;
    }
}
