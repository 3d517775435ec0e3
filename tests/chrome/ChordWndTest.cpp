// The chord window in the running program (the real start-up in process, offscreen): its keys
// and panes against the current chord the chord tool reads, the frames grid with and without a
// fitting library frame, and its pictures in both modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "app/AppGlobals.h"
#include "chrome/ChordWnd.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/ChordLib.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/Playback.h"
#include "model/ZelDoc.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/RvqUtil.h"
#include "platform/Theory.h"
#include "support/AppScore.h"
#include "support/PictureCompare.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/ToolState.h"

namespace ui = fw::uitest;

namespace {

class ChordWndTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        testsupport::AppTest::SetUp();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
    // The program on a new score with the chord window shown in suffix mode at C.
    static void Run(const std::function<void(CZelDoc*, CChordWnd&)>& body) {
        testsupport::RunOnScoreFile(testsupport::TestDataPath("edit/mixed.zel"),
                                    [&](testsupport::RunningApp& app, CFrameWnd*, CZelDoc*) {
                                        CZelDoc* doc = nullptr;
                                        ASSERT_NE(testsupport::OpenNewScoreWindow(app, doc), nullptr);
                                        CChordWnd* w = g_app.chordWnd;
                                        ASSERT_NE(w, nullptr);
                                        ASSERT_NE(g_platform.guitarLib, nullptr);
                                        ASSERT_NE(g_platform.chordLib, nullptr);
                                        w->Show();
                                        w->SetMode(false);
                                        Reset(*w);
                                        body(doc, *w);
                                    });
    }
    static void Reset(CChordWnd& w) {
        w.SetPaneValue(CChordWnd::kRootPane, 0);
        w.SetPaneValue(CChordWnd::kSuffixPane, 0);
        w.keyTarget = w.letterTarget = CChordWnd::kRootPane;
        w.suffixKey = 0;
        g_toolState.alternateEntry = 0;
    }
};

}  // namespace

// Typed chords: note letters, sharps and flats on the root (wrapping both ways), the suffix
// keys after a root and after "m", and keys the window does not take.
TEST_F(ChordWndTest, TypedKeysSetRootBassAndSuffix) {
    Run([](CZelDoc*, CChordWnd& w) {
        struct Row {
            const char* keys;
            int alternate;  // 1: the other way round; 2: German note names
            int root, bass, suffix;  // bass as the chord tool reads it: -1 when it is the root
            bool used;               // the last key was taken
        } rows[] = {
            {"c", false, 0, -1, 0, true},    {"d", false, 3, -1, 0, true},   {"b", false, 16, -1, 0, true},
            {"b+", false, 17, -1, 0, true},  {"b++", false, 0, -1, 0, true},  // Cb + wraps to C
            {"c-", false, 17, -1, 0, true},                                      // and back
            {"c#", false, 1, -1, 0, true},   {"cs", false, 1, -1, 0, true},  {"dw", false, 2, -1, 0, true},
            {"cm", false, 0, -1, 1, true},   {"cm7", false, 0, -1, 42, true}, {"cm9", false, 0, -1, 46, true},
            {"cm6", false, 0, -1, 40, true}, {"c7", false, 0, -1, 16, true},  {"c6", false, 0, -1, 14, true},
            {"c9", false, 0, -1, 26, true},  {"c77", false, 0, -1, 17, true}, {"c79", false, 0, -1, 57, true},
            {"cm+", false, 0, -1, 2, true},  {"c7-", false, 0, -1, 15, true},
            // The other way round a letter names the bass.
            {"ce", true, 0, 6, 0, true},     {"cm", true, 0, -1, 0, true},
            {"cx", false, 0, -1, 0, false},  {"c[", false, 0, -1, 0, false},
            // German names: H is the natural seventh, B the flat one; H is no key without them.
            {"h", 2, 16, -1, 0, true},       {"b", 2, 15, -1, 0, true},      {"h", false, 0, -1, 0, false},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.keys);
            Reset(w);
            g_toolState.alternateEntry = r.alternate == 1 ? 1 : 0;
            const int style = g_platform.noteNameStyle;
            if (r.alternate == 2) g_platform.noteNameStyle = CTheory::kGerman;
            g_toolState.tool = ToolState::kSelect;
            bool used = false;
            for (const char* k = r.keys; *k; ++k) used = w.OnChordKey(*k);
            g_platform.noteNameStyle = style;
            EXPECT_EQ(used, r.used);
            EXPECT_EQ(g_toolState.chordRoot, r.root);
            EXPECT_EQ(g_toolState.chordBass, r.bass);
            EXPECT_EQ(w.suffixPane.value, r.suffix);
            EXPECT_EQ(g_toolState.tool, r.used || r.keys[1] ? CChordWnd::kChordTool : ToolState::kSelect);
        }
        g_toolState.alternateEntry = 0;
    });
}

// A root resets the bass to itself; a bass equal to the root is no slash chord; the chord's
// name follows the panes.
TEST_F(ChordWndTest, ARootResetsTheBassAndAnEqualBassClearsTheSlash) {
    Run([](CZelDoc*, CChordWnd& w) {
        w.SetPaneValue(CChordWnd::kBassPane, 7);
        EXPECT_EQ(g_toolState.chordBass, 7);
        EXPECT_EQ(w.ChordName().substr(0, 1), "C");
        EXPECT_NE(w.ChordName().find("/F"), std::string::npos) << w.ChordName();
        w.SetPaneValue(CChordWnd::kRootPane, 3);
        EXPECT_EQ(w.bassPane.value, 3);
        EXPECT_EQ(g_toolState.chordRoot, 3);
        EXPECT_EQ(g_toolState.chordBass, -1);
        EXPECT_EQ(w.ChordName().find('/'), std::string::npos);
        w.SetPaneValue(CChordWnd::kBassPane, 21);  // wraps to 3, the root
        EXPECT_EQ(w.bassPane.value, 3);
        EXPECT_EQ(g_toolState.chordBass, -1);
        w.SetPaneValue(CChordWnd::kBassPane, -1);  // wraps to Cb
        EXPECT_EQ(g_toolState.chordBass, 17);
    });
}

// A click on a value pane drops its menu with the current value marked; the chosen item is the
// pane's value, the root's choice the bass's too.
TEST_F(ChordWndTest, APaneClickChoosesFromItsMenu) {
    Run([](CZelDoc*, CChordWnd& w) {
        w.SetMode(true);
        g_toolState.tool = ToolState::kSelect;
        const struct {
            CTonePane* pane;
            int item;      // the menu position chosen
            int expected;  // the pane's value after it
        } clicks[] = {{&w.rootPane, 13, 13}, {&w.bassPane, 16, 16}, {&w.suffixPane, 42, 42}, {&w.tuningPane, 2, 2}};
        for (const auto& c : clicks) {
            SCOPED_TRACE(c.pane->GetDlgCtrlID());
            const std::size_t shown = ui::Menus().size();
            ui::AnswerMenu(UINT(c.item + 1));  // items are numbered from 1
            ui::Click(c.pane, 5, 5);
            ui::RunUntilIdle();
            ASSERT_EQ(ui::Menus().size(), shown + 1);
            EXPECT_EQ(c.pane->value, c.expected);
        }
        EXPECT_EQ(g_toolState.tool, ToolState::kChord) << "a chosen value makes the chord tool current";
        EXPECT_EQ(g_toolState.chordRoot, 13);
        EXPECT_EQ(g_toolState.chordBass, 16);
        EXPECT_EQ(w.ChordName().substr(0, 1), "A");
        // The root's choice sets the bass as well.
        ui::AnswerMenu(4);
        ui::Click(&w.rootPane, 5, 5);
        ui::RunUntilIdle();
        EXPECT_EQ(w.bassPane.value, 3);
        EXPECT_EQ(g_toolState.chordBass, -1);
        w.SetMode(false);
    });
}

// While the transport plays or records every key is left to the document.
TEST_F(ChordWndTest, KeysAreIgnoredWhileTheTransportRuns) {
    Run([](CZelDoc*, CChordWnd& w) {
        g_toolState.tool = ToolState::kSelect;
        for (int state : {1, 2}) {
            SetTransportState(state);
            for (int ch : {int('d'), int('7'), int('m'), 29}) EXPECT_FALSE(w.OnChordKey(ch)) << state << " " << ch;
            SetTransportState(0);
        }
        EXPECT_EQ(w.rootPane.value, 0);
        EXPECT_EQ(w.suffixPane.value, 0);
        EXPECT_EQ(g_toolState.tool, ToolState::kSelect);
    });
}

// Frames mode lists the library's fitting frames; with none, cell 0 holds a worked-out frame
// of the chosen chord, which the chord tool then places.
TEST_F(ChordWndTest, FramesModeListsFittingFramesOrOneWorkedOutFrame) {
    Run([](CZelDoc*, CChordWnd& w) {
        CGuitarLib& lib = *g_platform.guitarLib;
        // Two frames of D (root 3) in tuning 0 with the library's code of suffix position 0.
        const int code = lib.FindKey(0);
        alignas(8) std::uint8_t frame[CGuitarFrame::kSize] = {};
        const CGuitarFrame* first = lib.GetFrame(0);
        ASSERT_NE(first, nullptr);
        std::memcpy(frame, first, sizeof frame);
        auto& f = *reinterpret_cast<CGuitarFrame*>(frame);
        f.SetRoot(3);
        f.SetBass(3);
        f.SetTuning(0);
        f.SetChordType(code);
        const int count = lib.GetCount();
        for (int base : {2, 5}) {
            f.SetBaseFret(base);
            ASSERT_TRUE(lib.AddEntry(frame));
        }
        w.SetMode(true);
        EXPECT_EQ(lib.mode, 1) << "the chord tool places frames";
        EXPECT_TRUE(w.suffixPane.IsWindowVisible());
        w.SetPaneValue(CChordWnd::kRootPane, 3);
        ASSERT_EQ(w.view->matchCount, 2);
        EXPECT_EQ(w.view->workedOut, 0);
        EXPECT_EQ(w.view->matches[0], count);
        EXPECT_EQ(w.view->matches[1], count + 1);
        w.view->Select(1);
        w.ApplyChord();
        EXPECT_EQ(g_toolState.chordIndex, count + 1);
        EXPECT_EQ(g_toolState.chordFramePending, 0);

        // E has no frame: one is worked out for it.
        w.SetPaneValue(CChordWnd::kRootPane, 6);
        ASSERT_EQ(w.view->matchCount, 1);
        EXPECT_EQ(w.view->workedOut, 1);
        EXPECT_EQ(g_toolState.chordFramePending, 1);
        const auto& made = *reinterpret_cast<const CGuitarFrame*>(g_toolState.chordFrame);
        EXPECT_EQ(made.GetRoot(), 6);
        EXPECT_EQ(made.GetBass(), 6);
        EXPECT_EQ(made.GetChordType(), code);
        EXPECT_GT(made.GetStrings(), 0);
        EXPECT_EQ(std::string(made.GetName()).substr(0, 1), "E");

        w.SetMode(false);
        EXPECT_EQ(lib.mode, 0);
        EXPECT_FALSE(w.suffixPane.IsWindowVisible());
    });
}

// The arrows move the selection: left and right wrap, up and down stop at the edges.
TEST_F(ChordWndTest, ArrowsMoveTheSelection) {
    Run([](CZelDoc*, CChordWnd& w) {
        // Seven entries: more than one row of the grid.
        CChordLib& lib = *g_platform.chordLib;
        for (int key : {0x089, 0x491, 0x489, 0x0A1, 0x093, 0x111})
            if (lib.GetCount() < 7) {
                alignas(8) std::uint8_t buffer[64] = {};
                CSuffix* entry = CChordLib::InitEntry(buffer);
                entry->SetKey(key);
                ASSERT_TRUE(lib.AddEntry(*entry));
            }
        w.OnNotify(CChordWnd::kEditDoneHint);
        CChordView& v = *w.view;
        ASSERT_GE(v.matchCount, 7);
        ASSERT_LT(v.columns, v.matchCount);
        v.Select(0);
        EXPECT_TRUE(w.OnChordKey(28));
        EXPECT_EQ(v.selected, v.matchCount - 1);
        EXPECT_TRUE(w.OnChordKey(29));
        EXPECT_EQ(v.selected, 0);
        EXPECT_TRUE(w.OnChordKey(30));
        EXPECT_EQ(v.selected, 0);
        EXPECT_TRUE(w.OnChordKey(31));
        EXPECT_EQ(v.selected, v.columns);
        EXPECT_TRUE(w.OnChordKey(31));
        EXPECT_EQ(v.selected, v.columns + v.columns < v.matchCount ? 2 * v.columns : v.columns);
        EXPECT_EQ(g_toolState.button, v.selected);
        EXPECT_EQ(g_toolState.chordKey, g_platform.chordLib->GetEntry(v.selected)->GetKey());
    });
}

// dlgshot draws the window over libraries a script wrote (six chord entries, two frames of C),
// in suffix mode (the grid of suffixes, the preview "C") and in frames mode (the suffix and tuning
// panes, the frames, the preview frame); both match their references, and a picture whose
// preview is blanked does not.
TEST(ChordWndPictureTest, BothModesMatchTheirReferencesAndNeedThePreview) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    fw::EnsureGraphics();
    InitDrawing();
    testsupport::TempDir dir;
    std::ofstream(dir.path() + "/libs.zs") << "chorddef 137 1\n"
                                              "chorddef 1169 16:0:-60:9\n"
                                              "chorddef 1161 23 16:0:-60:9\n"
                                              "chorddef 161 4 13\n"
                                              "chorddef 147 6 30:20:-60:12 17:0:-60:9\n"
                                              "libsave chord chords.lib\n"
                                              "chordframe C root=0 play=o1o23x fingers=0,1,0,2,3,0\n"
                                              "chordframe C root=0 base=3 play=13331x barres=1,1,1,1,1,0\n"
                                              "libsave guitar frames.lib\n";
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", "libs.zs", &out, dir.path()), 0) << out;
    const std::string libs = dir.path() + "/chords.lib," + dir.path() + "/frames.lib";
    const struct {
        const char* window;
        const char* reference;
        RECT preview;
    } shots[] = {{"chord", "chrome/chord-suffixes.png", {200, 0, 290, 54}},
                 {"chord:frames", "chrome/chord-frames.png", {270, 0, 360, 54}}};
    for (const auto& s : shots) {
        SCOPED_TRACE(s.window);
        const std::string png = dir.path() + "/shot.png";
        out.clear();
        const std::string args = std::string("--window ") + s.window + " " + png + " " + libs;
        ASSERT_EQ(testsupport::RunTool("dlgshot", args, &out), 0) << out;
        CBitmap picture;
        ASSERT_TRUE(picture.LoadFile(png));
        testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath(s.reference));
        // The same picture without the preview's chord.
        CBitmap reference;
        ASSERT_TRUE(reference.LoadFile(testsupport::TestDataPath(s.reference)));
        const COLORREF paper = picture.GetPixel(s.preview.left + 1, s.preview.top + 1);
        for (int y = int(s.preview.top); y < int(s.preview.bottom); ++y)
            for (int x = int(s.preview.left); x < int(s.preview.right); ++x) picture.SetPixel(x, y, paper);
        EXPECT_FALSE(testsupport::ComparePictures(picture, reference).Within({}));
    }
}
