// The track window in the running program (the real start-up in process, offscreen, a score
// with notes): Window > Track Window shows it with a row per track of the active score and
// hides it again; a click on a track's name cell opens the instrument chooser, whose entry sets
// the track up in one undo step, while Escape changes nothing; a track dragged by its number
// moves in one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "framework/App.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "libraries/InstLib.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/RvqUtil.h"
#include "sequencer/SequencerGlobals.h"
#include "sequencer/TrackView.h"
#include "sequencer/TrackWnd.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "libraries/LibrariesGlobals.h"

namespace ui = fw::uitest;

namespace {

class TrackWndAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
    void TearDown() override { fw::ResetAllGlobals(); }
    static void Run(const std::function<void(CFrameWnd*, CZelDoc*)>& body) { testsupport::RunOnScore(body); }
    // Window > Track Window.
    static void ToggleTrackWindow(CFrameWnd* frame) {
        fw::ChooseFromMenuBar(frame, 37001);
        ui::RunUntilIdle();
    }
    // Clicks the cell of row r in the column of a kind.
    static void ClickCell(CTrackView& view, int r, int kind, int clicks = 1) {
        const RECT c = CTrackView::CellRect(r, trackcols::PositionOfKind(kind));
        ui::Click(&view, int(c.left + c.right) / 2, int(c.top + c.bottom) / 2, ui::kLeft, ui::kNone, clicks);
        ui::RunUntilIdle();
    }
    testsupport::TempHome home;
};

}  // namespace

TEST_F(TrackWndAppTest, TheWindowMenuShowsTheTrackListOfTheActiveScore) {
    Run([](CFrameWnd* frame, CZelDoc* doc) {
        CTrackWnd* wnd = g_app.trackWnd;
        ASSERT_NE(wnd, nullptr);
        EXPECT_FALSE(wnd->IsVisible()) << "made hidden at start-up";
        ToggleTrackWindow(frame);
        EXPECT_TRUE(wnd->IsVisible());
        EXPECT_EQ(wnd->GetDocument(), doc);
        EXPECT_EQ(fw::ToUtf8(wnd->GetWindowText()), "音轨窗口 : " + fw::ToUtf8(doc->GetPlainTitle()));
        CTrackView& view = *wnd->GetView();
        const int tracks = doc->GetScore()->GetTrackCount();
        ASSERT_GT(tracks, 0);
        EXPECT_EQ(view.RowCount(), tracks);
        EXPECT_EQ(view.GetTotalSize().cy, tracks * 16);
        // The view sits under the 18-pixel header.
        RECT r;
        view.GetWindowRect(&r);
        wnd->ScreenToClient(&r);
        EXPECT_EQ(r.top, 18);
        ToggleTrackWindow(frame);
        EXPECT_FALSE(wnd->IsVisible());
    });
}

// The program's way to set a track up from an instrument: the name cell's chooser lists the
// library's instruments (the 65 built-in ones start-up gives it). A chosen entry is one undo
// step; Escape leaves the score byte for byte and makes no undo step.
TEST_F(TrackWndAppTest, ANameCellClickSetsTheTrackUpFromTheChosenInstrument) {
    Run([&](CFrameWnd* frame, CZelDoc* doc) {
        ASSERT_NE(g_libraries.instLib, nullptr);
        ASSERT_EQ(g_libraries.instLib->GetCount(), 65);
        ASSERT_EQ(g_libraries.instLib->GetItemName(18), "Clarinet in Bb");
        ToggleTrackWindow(frame);
        CTrackView& view = *g_app.trackWnd->GetView();
        CScore* score = doc->GetScore();
        auto bytes = [&] { return ScoreFile::WriteToBytes(*doc->GetScore(), *doc); };
        const auto start = bytes();
        const int undos = doc->GetUndoCount();
        const std::size_t menus = ui::Menus().size();
        CTrack* track = score->GetTrack(0);
        const std::string name = track->GetFullName();

        ui::AnswerMenu(0);  // Escape
        ClickCell(view, 0, trackcols::kName);
        ASSERT_EQ(ui::Menus().size(), menus + 1) << "the instrument chooser opened";
        ASSERT_EQ(ui::Menus().back().items.size(), 65u);
        EXPECT_EQ(ui::Menus().back().items[0].text, "Alto");
        EXPECT_EQ(ui::Menus().back().items[18].text, "Clarinet in Bb");
        EXPECT_EQ(bytes(), start) << "Escape changes nothing";
        EXPECT_EQ(doc->GetUndoCount(), undos) << "and makes no undo step";

        ui::AnswerMenu(19);  // Clarinet in Bb
        ClickCell(view, 0, trackcols::kName);
        EXPECT_EQ(doc->GetUndoCount(), undos + 1) << "one undo step";
        EXPECT_EQ(track->GetVoiceProgram(0), 71);
        EXPECT_EQ(track->GetTransposition(), 2) << "written a tone above the sound";
        EXPECT_EQ(track->GetVoiceCount(), 1);
        if (!name.empty()) { EXPECT_EQ(std::string(track->GetFullName()), name) << "a named track keeps its name"; }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(view.RowCount(), score->GetTrackCount());

        // Undo gives the score back byte for byte.
        fw::ChooseFromMenuBar(frame, 57643);  // Edit > Undo
        ui::RunUntilIdle();
        EXPECT_EQ(bytes(), start) << "undo restores the track";

        // A voice row's name cell opens nothing (undo put new track records in).
        track = doc->GetScore()->GetTrack(0);
        track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() | CTrackView::kExpandedBit));
        view.RebuildRows();
        const std::size_t shown = ui::Menus().size();
        ClickCell(view, 1, trackcols::kName);
        EXPECT_EQ(ui::Menus().size(), shown);
    });
}

// Dragging a track's number to the last row moves the track there in one undo step.
TEST_F(TrackWndAppTest, DraggingATracksNumberMovesTheTrack) {
    Run([](CFrameWnd* frame, CZelDoc* doc) {
        ToggleTrackWindow(frame);
        CTrackView& view = *g_app.trackWnd->GetView();
        CScore* score = doc->GetScore();
        const int tracks = score->GetTrackCount();
        ASSERT_GE(tracks, 2);
        score->GetTrack(0)->SetName("First");
        const int undos = doc->GetUndoCount();
        const RECT a = CTrackView::CellRect(0, trackcols::PositionOfKind(trackcols::kNumber));
        const int x = int(a.left + a.right) / 2;
        ui::Drag(&view, {POINT{x, 8}, POINT{x, 20}, POINT{x, (tracks - 1) * 16 + 8}});
        ui::RunUntilIdle();
        EXPECT_STREQ(score->GetTrack(tracks - 1)->GetFullName(), "First");
        EXPECT_EQ(doc->GetUndoCount(), undos + 1);
        EXPECT_EQ(view.RowCount(), tracks);
    });
}

// A new piano score's tracks stand on program 0 of bank 0, so the sound cell's chooser offers the
// 128 programs of that bank. Program 40 chosen there for the first staff and "41" (the cell counts
// from 1) typed into the second staff's cell: the saved score's playback sends the program change
// C0 28 (40 on channel 1, which both staves share) before anything else on the channel, and no
// program 0.
TEST_F(TrackWndAppTest, ANewScoresTrackTakesAGeneralMidiSoundFromItsSoundCell) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempDir dir;
    const std::string saved = dir.path() + "/sound.zel";
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    struct Seen {
        int tracks = 0, patch = -2, bank = -2, programItems = 0, chosen = -2, typed = -2, bankAfter = -2;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        ui::Session session;
        CZelDoc* doc = nullptr;
        ASSERT_NE(testsupport::OpenNewScoreWindow(app, doc), nullptr);
        CScore* score = doc->GetScore();
        seen.tracks = score->GetTrackCount();
        if (seen.tracks != 2) return;
        seen.patch = score->GetTrack(0)->GetVoicePatch(0);
        seen.bank = score->GetTrack(0)->GetVoiceBank(0);
        ToggleTrackWindow(static_cast<CFrameWnd*>(app.m_pMainWnd));
        CTrackView& view = *g_app.trackWnd->GetView();
        const RECT cell = CTrackView::CellRect(0, trackcols::PositionOfKind(trackcols::kPatch));
        const POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        // Held for 10 ticks of the clock (a virtual one here): the chooser; program 40 is item
        // 10040.
        const std::size_t menus = ui::Menus().size();
        ui::AnswerMenu(10040);
        fw::clocktest::SetManual(1000);
        ui::Press(&view, int(centre.x), int(centre.y));
        ui::Call([] { fw::clocktest::Advance(200); });
        ui::Tick();
        ui::Release(&view, int(centre.x), int(centre.y));
        ui::RunUntilIdle();
        fw::clocktest::Reset();
        if (ui::Menus().size() == menus + 1) {
            std::function<void(const std::vector<ui::MenuItem>&)> count = [&](const std::vector<ui::MenuItem>& items) {
                for (const ui::MenuItem& item : items) {
                    if (item.id >= 10000) ++seen.programItems;
                    count(item.popup);
                }
            };
            count(ui::Menus().back().items);
        }
        seen.chosen = score->GetTrack(0)->GetVoiceProgram(0);
        seen.bankAfter = score->GetTrack(0)->GetVoiceBank(0);
        // A quick click: the number field, typed into.
        ClickCell(view, 1, trackcols::kPatch);
        ui::Type(&view, "41");
        ui::Key(&view, VK_RETURN);
        ui::RunUntilIdle();
        seen.typed = score->GetTrack(1)->GetVoiceProgram(0);
        doc->OnSaveDocument(saved.c_str());
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_EQ(seen.tracks, 2) << "the new score is the piano's two staves";
    EXPECT_EQ(seen.patch, 0) << "program 0, no bank bytes";
    EXPECT_EQ(seen.bank, 0);
    EXPECT_EQ(seen.programItems, 128) << "the chooser lists the bank's 128 programs";
    EXPECT_EQ(seen.chosen, 40);
    EXPECT_EQ(seen.bankAfter, 0);
    EXPECT_EQ(seen.typed, 40) << "the cell shows program + 1";

    const std::string zs = dir.path() + "/play.zs";
    {
        std::ofstream f(zs);
        f << "open " << saved << "\nplay log to 1\n";
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    // The channel messages' bytes (the log's fourth field), in the order they go out.
    std::vector<std::string> sent;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() == 4) sent.push_back(fields[3]);
    }
    ASSERT_FALSE(sent.empty()) << out;
    EXPECT_EQ(sent.front(), "C0 28") << out;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("C0 00")), 0) << out;
}

// The floating track window's sound cell takes a number typed as the platform hands the keys:
// a click on the cell opens its number field, the click leaves the keyboard with the floating
// window (its widgets take no focus), and the window's keys reach the field. "57" and Enter on
// the second staff give it program 56 (the cell counts from 1: 57 is the Trumpet), "74" the
// first staff program 73 (the Flute), and "128", the last, the second staff program 127.
TEST_F(TrackWndAppTest, ANumberTypedToTheFloatingWindowReachesTheSoundCell) {
    Run([](CFrameWnd* frame, CZelDoc* doc) {
        ui::Session session;
        CScore* score = doc->GetScore();
        ASSERT_GE(score->GetTrackCount(), 2);
        ToggleTrackWindow(frame);
        CTrackView& view = *g_app.trackWnd->GetView();
        ASSERT_TRUE(g_app.trackWnd->IsFloating()) << "the window floats, as it opens";
        const struct {
            int row;
            const char* typed;
            int program;
        } cases[] = {{1, "57\r", 56}, {0, "74\r", 73}, {1, "128\r", 127}};
        for (const auto& c : cases) {
            ClickCell(view, c.row, trackcols::kPatch);
            ui::TypeToWindow(&view, c.typed);
            ui::RunUntilIdle();
            EXPECT_EQ(score->GetTrack(c.row)->GetVoiceProgram(0), c.program) << c.typed;
        }
    });
}
