// The track setup in the running program: Score > 音轨设置 from the main frame's menu bar and a
// double click on a track's number in the track window (Window > 音轨窗口) each open the dialog
// on that track; OK with a new name, scale and the clef switched off saves the score that
// zelscript saves for the same answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "dialogs/TrackDlg.h"
#include "dialogs/TrackPropsDlg.h"
#include "edit/Transcriber.h"
#include "model/MidiChoosers.h"
#include "model/Track.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Record.h"
#include "model/ZelDoc.h"
#include "platform/RvqUtil.h"
#include "platform/VSTDeviceDefs.h"
#include "sequencer/TrackView.h"
#include "sequencer/TrackWnd.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TestData.h"
#include "view/MenuBox.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"
#include "dialogs/DialogsGlobals.h"

namespace {

namespace ui = fw::uitest;

class TrackSetupApp : public testsupport::AppTest {};

// The dialog's answer, as the user gives it and as zelscript's `answer` gives it.
constexpr const char* kAnswer = "answer ok 3=Cello 34=80 8=0\n";

void Answer(int* opened) {
    ui::OnNextModal([opened](CDialog& d) {
        auto& dlg = static_cast<CTrackDlg&>(d);
        *opened = dlg.TrackIndex();
        dlg.SetText(CTrackDlg::kFullName, "Cello");
        dlg.SetText(CTrackDlg::kScale, "80");
        ui::ClickControl(&d, CTrackDlg::kShowClef);
        ui::ClickControl(&d, IDOK);
    });
}

TEST_F(TrackSetupApp, TheMenuBarAndTheTrackWindowOpenTheSetupOfTheirTrack) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    struct Seen {
        fw::MenuBarEntryState entry;
        int opened[2] = {-1, -1};
        int undos[2] = {0, 0};
        std::string window;
        int track = 0;
        bool placed = false;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        if (!testsupport::ActiveScoreWindow()) return;
        seen.window = testsupport::ScriptWindowLine(*doc);
        ui::RunUntilIdle();
        // A click on the first track's staff places the insertion point there.
        CPagePane* pane = testsupport::ActiveScoreWindow()->GetView()->GetPane(0);
        testsupport::ClickAt(pane, testsupport::ScorePlace(*doc->GetScore(), 0, 0, 0, 20));
        seen.placed = doc->location.insertionPlaced != 0;
        seen.track = doc->location.trackIndex;
        // Score > 音轨设置.
        Answer(&seen.opened[0]);
        seen.entry = fw::ChooseFromMenuBar(frame, 33009);
        ui::RunUntilIdle();
        seen.undos[0] = doc->GetUndoCount();
        doc->OnSaveDocument((dir.path() + "/app0.zel").c_str());
        fw::ChooseFromMenuBar(frame, 57643);  // undo
        ui::RunUntilIdle();
        // A double click on the number of the last track in the track window.
        fw::ChooseFromMenuBar(frame, 37001);
        ui::RunUntilIdle();
        CTrackView& view = *g_app.trackWnd->GetView();
        const int last = doc->GetScore()->GetTrackCount() - 1;
        const RECT c = CTrackView::CellRect(last, trackcols::PositionOfKind(trackcols::kNumber));
        Answer(&seen.opened[1]);
        ui::Click(&view, int(c.left + c.right) / 2, int(c.top + c.bottom) / 2, ui::kLeft, ui::kNone, 2);
        ui::RunUntilIdle();
        seen.undos[1] = doc->GetUndoCount();
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.placed);
    EXPECT_TRUE(seen.entry.found);
    EXPECT_TRUE(seen.entry.enabled);
    EXPECT_EQ(seen.opened[0], seen.track) << "the menu opens the current track's setup";
    EXPECT_EQ(seen.undos[0], 1);
    EXPECT_GT(seen.opened[1], 0) << "the double click opens the last track's setup";
    EXPECT_EQ(seen.undos[1], 1) << "one undo entry after the undo of the first";
    EXPECT_EQ(testsupport::ScriptStepDifference(dir.path(), 0, file,
                                                seen.window + "at 0 track=" + std::to_string(seen.track) + "\n" +
                                                    kAnswer + "cmd 33009\n"),
              "");
}

// The GM list of Score > 音轨设置 (GM 对应音色) takes the first click on an entry, every time: the
// control's click opens it whether the list comes up before the click's release (a press and
// release in steps of their own) or after it (a quick click, press and release in one turn of
// the loop), and a quick click on an entry, whose release comes with its press as a loaded
// display delivers it, chooses the entry. The list shows "None", then "1: Acoustic Grand Piano"
// to "128: Gunshot": entry n + 1 is program n, so "41: Violin" stores program 40.
TEST_F(TrackSetupApp, TheGmListOfTheTrackSetupTakesTheFirstClickEveryTime) {
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    struct Try {
        bool quickOpen;
        int program;     // stored
        const char* entry;  // the text the list shows for it
    };
    const Try tries[] = {
        {false, 40, "41: Violin"},  {true, 41, "42: Viola"},        {false, 0, "1: Acoustic Grand Piano"},
        {true, 127, "128: Gunshot"}, {false, 73, "74: Flute"},        {true, 56, "57: Trumpet"},
        {true, 42, "43: Cello"},     {false, 127, "128: Gunshot"},
    };
    struct Seen {
        int program = -2;
        std::string text;
        bool boxOpen = false;
    };
    std::vector<Seen> seen;
    bool ran = false;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc || !testsupport::ActiveScoreWindow()) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ui::RunUntilIdle();
        // A click on the first track's staff places the insertion point there.
        CPagePane* pane = testsupport::ActiveScoreWindow()->GetView()->GetPane(0);
        testsupport::ClickAt(pane, testsupport::ScorePlace(*doc->GetScore(), 0, 0, 0, 20));
        ui::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CTrackDlg&>(d);
            CWnd* control = dlg.GetDlgItem(CTrackDlg::kGMProgram);
            if (!control) return;
            RECT c;
            control->GetClientRect(&c);
            const int cx = int(c.left + c.right) / 2, cy = int(c.top + c.bottom) / 2;
            for (const Try& t : tries) {
                Seen s;
                if (t.quickOpen)
                    ui::QuickClick(control, cx, cy);
                else
                    ui::Click(control, cx, cy);
                // The open list's entry, quick-clicked.
                ui::Call([&s, t] {
                    auto* box = dynamic_cast<CMenuBox*>(CWnd::GetCapture());
                    s.boxOpen = box != nullptr;
                    if (!box) return;
                    const int item = t.program + 1;  // after "None"
                    s.text = box->GetItemText(item);
                    RECT r;
                    box->GetItemRect(item, &r);
                    ui::QuickClick(box, int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
                });
                ui::RunUntilIdle();
                s.program = std::int8_t(rec::Get<std::uint8_t>(dlg.Track(), CTrack::kInstrument));
                seen.push_back(s);
            }
            ran = true;
            ui::ClickControl(&d, IDCANCEL);
        });
        fw::ChooseFromMenuBar(frame, 33009);
        ui::RunUntilIdle();
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(ran);
    ASSERT_EQ(seen.size(), std::size(tries));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].boxOpen) << "try " << i;
        EXPECT_EQ(seen[i].text, tries[i].entry) << "try " << i;
        EXPECT_EQ(seen[i].program, tries[i].program) << "try " << i;
    }
}

// In the running program: the page's right click on the first bar of the active score's last
// track and 音轨属性 from its menu; `inDialog` runs in the playback properties it opens. The
// track's index.
int RightClickLastTrack(CZelDoc& doc, std::function<void(CTrackPropertiesDlg&)> inDialog) {
    ui::RunUntilIdle();
    CScore& score = *doc.GetScore();
    const int track = score.GetTrackCount() - 1;
    CPagePane* pane = testsupport::ActiveScoreWindow()->GetView()->GetPane(0);
    const testsupport::Place place = testsupport::ScorePlace(score, track, 0, 0, 4);
    ui::OnNextModal([inDialog](CDialog& d) {
        auto* dlg = dynamic_cast<CTrackPropertiesDlg*>(&d);
        if (!dlg) return;
        inDialog(*dlg);
        ui::ClickControl(&d, IDOK);
    });
    ui::AnswerMenu(33461);
    ui::Move(pane, int(place.at.x), int(place.at.y));
    ui::Click(pane, int(place.at.x), int(place.at.y), ui::kRight);
    ui::RunUntilIdle();
    return track;
}

// The page's right click on a staff, 音轨属性 in its menu: the playback properties of that staff's
// track; a channel chosen for voice 1 reaches every voice on OK as one undo entry, which Edit >
// Undo takes back.
TEST_F(TrackSetupApp, ThePageRightClickOpensThePlaybackPropertiesOfItsTrack) {
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    struct Seen {
        int track = -1, opened = -1, undos = 0, template417 = 0;
        int channels[CTrack::kVoices] = {};
        int undone = -1, before = -1;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc || !testsupport::ActiveScoreWindow()) return;
        CScore& score = *doc->GetScore();
        seen.before = score.GetTrack(score.GetTrackCount() - 1)->GetVoiceChannel(0);
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        seen.track = RightClickLastTrack(*doc, [&seen](CTrackPropertiesDlg& dlg) {
            seen.opened = dlg.TrackIndex();
            // The channel chooser answers channel 15.
            const auto chooser = TheMidiChoosers().channel;
            TheMidiChoosers().channel = [](int, int, int, int* channel) {
                *channel = 14;
                return true;
            };
            dlg.ClickCell(0, 1, 0, 0);
            TheMidiChoosers().channel = chooser;
        });
        for (const UINT id : ui::ModalsRun()) seen.template417 += id == CTrackPropertiesDlg::kTemplateId;
        seen.undos = doc->GetUndoCount();
        for (int v = 0; v < CTrack::kVoices; ++v) seen.channels[v] = score.GetTrack(seen.track)->GetVoiceChannel(v);
        fw::ChooseFromMenuBar(frame, 57643);  // undo
        ui::RunUntilIdle();
        seen.undone = score.GetTrack(seen.track)->GetVoiceChannel(0);
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.template417, 1);
    EXPECT_GT(seen.track, 0);
    EXPECT_EQ(seen.opened, seen.track);
    EXPECT_EQ(seen.undos, 1);
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(seen.channels[v], 14) << v;
    EXPECT_NE(seen.before, 14);
    EXPECT_EQ(seen.undone, seen.before);
}

// The same right click with the definition file's settings chosen in the dialog and a sound of
// the port's device definition for voice 1: the track takes the sound's names, clefs and range
// as one undo entry, and Edit > Undo gives the score's bytes back.
TEST_F(TrackSetupApp, ASoundChosenInThePlaybackPropertiesGivesTheTrackItsStaff) {
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    VSTDeviceDefs defs;
    defs.ReadText(R"(<Device name="General MIDI"><Instruments>
<Instrument name="Horn" prgChg="61" title="Horn in F" abbr="Hn." clef="treble" transpose clef="bass" lownote="35" highnote="77" transpose="-7"/>
</Instruments></Device>)",
                  "", nullptr);
    struct Seen {
        int track = -1, undos = 0, clef = -1, transposedClef = -1, low = -1, high = -1, transposition = 0;
        std::string name, abbreviation;
        bool sameAfterUndo = false;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc || !testsupport::ActiveScoreWindow()) return;
        SetVSTDeviceDefs(&defs);
        CScore& score = *doc->GetScore();
        // The score as the dialog opens (the right click has selected what it hit).
        std::vector<std::uint8_t> before;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        seen.track = RightClickLastTrack(*doc, [&before, doc](CTrackPropertiesDlg& dlg) {
            before = testsupport::ScoreBytesWithoutWindow(*doc);
            if (!dlg.GetCheck(CTrackPropertiesDlg::kUseDefinition))
                ui::ClickControl(&dlg, CTrackPropertiesDlg::kUseDefinition);
            ui::AnswerMenu(1001);
            dlg.ClickCell(0, 2, 0, 0);
        });
        seen.undos = doc->GetUndoCount();
        const CTrack* t = score.GetTrack(seen.track);
        seen.name = t->GetFullName();
        seen.abbreviation = t->GetAbbreviation();
        seen.clef = t->GetClef();
        seen.transposedClef = rec::Get<std::uint8_t>(t, CTrack::kTransposedClef);
        seen.low = rec::Get<std::uint8_t>(t, CTrack::kLowKey);
        seen.high = rec::Get<std::uint8_t>(t, CTrack::kHighKey);
        seen.transposition = t->GetTransposition();
        fw::ChooseFromMenuBar(frame, 57643);  // undo
        ui::RunUntilIdle();
        seen.sameAfterUndo = testsupport::ScoreBytesWithoutWindow(*doc) == before;
        SetVSTDeviceDefs(nullptr);
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    g_dialogs.useSoundDefinition = 0;
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.undos, 1);
    EXPECT_EQ(seen.name, "Horn in F");
    EXPECT_EQ(seen.abbreviation, "Hn.");
    EXPECT_EQ(seen.clef, 0);
    EXPECT_EQ(seen.transposedClef, 1);
    EXPECT_EQ(seen.low, 35);
    EXPECT_EQ(seen.high, 77);
    EXPECT_EQ(seen.transposition, -7);
    EXPECT_TRUE(seen.sameAfterUndo);
}

}  // namespace
