// The application's life under the offscreen platform with a temporary settings home: start-up
// in its order with the debug log's steps, failing steps that leave the settings alone, the
// language's text sizes, the MIDI warnings, the start-up score, idle work on the virtual clock
// and shutdown in reverse.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/MetroDlg.h"
#include "app/MidiPortsDlg.h"
#include "app/RecordDlg.h"
#include "app/RedirectDlg.h"
#include "app/StatBar.h"
#include "app/TapeDeck.h"
#include "app/Transport.h"
#include "chrome/DebugWnd.h"
#include "platform/StdView.h"
#include "app/ZelApp.h"
#include "edit/AddTrackDlg.h"
#include "edit/PasteTask.h"
#include "chrome/MainToolBar.h"
#include "chrome/StyleBar.h"
#include "view/MenuBox.h"
#include "view/ToolState.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "midi/MidiImport.h"
#include "midi/MidiLayer.h"
#include "notation/Note.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/Midi.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "libraries/InstLib.h"
#include "model/ModelGlobals.h"
#include "model/Playback.h"
#include "model/NewScore.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Record.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/Devices.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/RvqUtil.h"
#include "platform/StdDlgGlobals.h"
#include "support/FakeEngine.h"
#include "support/MenuBoxScript.h"
#include "support/CommandRecorder.h"
#include "support/PictureCompare.h"
#include "support/RunTool.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "framework/View.h"
#include "framework/Menu.h"
#include "framework/PropertySheet.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "model/TitlePage.h"
#include "framework/Clipboard.h"
#include "model/Page.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "view/ZelWnd.h"
#include "model/Bar.h"
#include "model/Lyric.h"
#include "framework/SystemClipboard.h"
#include "model/Text.h"
#include "model/TextTask.h"
#include "framework/Input.h"
#include "framework/Screen.h"
#include "model/SystemStaff.h"
#include "model/TrkBarEntryFields.h"
#include "chrome/MainToolBar.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "libraries/LibrariesGlobals.h"

namespace fs = std::filesystem;

namespace {

// The application with its failing steps and its outside effects observable.
class TestApp : public CZelApp {
public:
    // The hook runs with the program fully started but before its message loop, which is why the
    // hooks pump messages and call OnIdle themselves. The signal raised afterwards ends the loop.
    // After a failed start the hook is not run, so tests check started, or what the hook recorded,
    // before they trust their other results.
    bool InitInstance() override {
        started = CZelApp::InitInstance();
        if (started) {
            if (whileRunning) whileRunning(*this);
            ::raise(SIGTERM);  // the loop ends as on a stop signal
        }
        return started;
    }
    // Notes the command before the base class handles it, so routed lists the ids in the order
    // they came while their normal effect still takes place.
    void OnCommandRange(unsigned id) override {
        routed.push_back(id);
        CZelApp::OnCommandRange(id);
    }

    std::function<void(TestApp&)> whileRunning;
    // A flag that is set makes its step below report failure without running the real one. With
    // the flag clear, the base class decides.
    bool failFont = false, failFrame = false, failMidi = false, failBars = false;
    bool started = false;
    int autosaves = 0;
    std::vector<unsigned> routed;

protected:
    bool MusicFontInstalled() override { return !failFont && CZelApp::MusicFontInstalled(); }
    bool CreateMainFrame() override { return !failFrame && CZelApp::CreateMainFrame(); }
    bool CreateMidiLayer() override { return !failMidi && CZelApp::CreateMidiLayer(); }
    bool CreateToolBars() override { return !failBars && CZelApp::CreateToolBars(); }
    // Counts the calls and writes no file, so the idle test sees when an autosave falls due
    // without its effects.
    void AutosaveDocument(CZelDoc&) override { ++autosaves; }
};

int RunApp(TestApp& app, std::vector<std::string> args = {}) {
    std::vector<std::string> words{"zelmarin"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers go into the strings of words, which is already filled: adding to it later could
    // move the strings and leave the pointers dangling. The closing null follows the convention of
    // main and is not in the count passed on, so one argument gives a count of 2.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return AfxWinMain(app, int(words.size()), argv.data());
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Keyed by path, so comparing two snapshots shows a file added, removed or changed. Folders
    // are not recorded, so an empty one makes no difference.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

std::vector<std::string> Lines(const std::string& path) {
    // A file that is not there gives an empty list, which then fails the comparison with the
    // expected lines.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The ASSERT leaves this helper only. The calling test goes on, with the failure recorded.
void PutUserValue(const char* key, const char* name, DWORD value) { ASSERT_TRUE(SaveRegDword(key, name, value)); }

// Tests that start the program several times share one home between the starts. Where a start must
// not see what the one before it saved, the test clears the settings itself, and where it must, as
// with the remembered MIDI answer, the settings are left in place.
class AppLifeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override {
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    testsupport::TempHome home;
};

TEST_F(AppLifeTest, StartUpLogsItsStepsInOrderAndShutdownFreesInReverse) {
    // Set before the start so that the very first step is already logged. The log file is read
    // after the run, when the program has ended.
    g_platform.debugLog = 1;
    TestApp app;
    std::string title;
    std::vector<std::string> newScoreTexts;
    // The title and the texts are copied out while the program runs, because its main window is
    // gone once RunApp returns.
    app.whileRunning = [&](TestApp& a) {
        title = a.m_pMainWnd->GetWindowText();
        for (const char* t : {g_model.newScore.title, g_model.newScore.remark, g_model.newScore.text3, g_model.newScore.text4})
            newScoreTexts.push_back(fw::ToUtf8(t));
    };
    EXPECT_EQ(RunApp(app), 0);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(title, "Zelmarin");
    // A new score's four texts come from the string table at start-up.
    EXPECT_EQ(newScoreTexts, (std::vector<std::string>{"标题", "注解", "作者", "版权所有"}));
    EXPECT_EQ(Lines(home.state() + "/Harrowick/Zelmarin.log"),
              (std::vector<std::string>{"Opening Application", "Creating MIDI Objects", "Creating Libraries",
                                        "Opening MIDI ports", "Creating Toolbars", "Creating Support Windows",
                                        "Loading Libraries"}));
    // Journal entries begin with a sign, '+' for something made and '-' for something freed. Only
    // the freed ones are kept here, with the sign cut off.
    std::vector<std::string> freed;
    for (const std::string& j : app.Journal())
        if (j[0] == '-') freed.push_back(j.substr(1));
    // The order is compared as a whole: the MIDI objects go first, then the libraries, then the
    // windows and bars, and the frame last of all. A new object that the program frees needs its
    // place in this list.
    EXPECT_EQ(freed, (std::vector<std::string>{"CMidi", "marker", "CDevices", "CMidiInPorts", "CMidiOutPorts",
                                               "CAllotLib", "CChordLib", "CDrumLib", "CExprLib", "CInstLib", "CFontLib",
                                               "CGuitarLib", "CGraphicWndHolder", "CNoteSize", "CStepWnd", "CVSTWnd",
                                               "CChordWnd", "CLyricWnd", "CTrackWnd", "CDebugWnd", "CTransport",
                                               "CMainToolBar", "CStdToolBar", "CZelDesktop"}));
    // Both pointers to the frame are cleared on shutdown, so code that runs later finds null and
    // not a destroyed window.
    EXPECT_EQ(g_app.mainFrame, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // The preferences and the frame's placement were saved.
    EXPECT_TRUE(fs::exists(home.config() + "/Harrowick/Zelmarin/4.0/Preferences/Auto Flags/values.reg"));
}

TEST_F(AppLifeTest, AFailingStepEndsStartUpAndLeavesTheSettingsAlone) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*arrange)(TestApp&);
        bool fontMessage;
    } cases[] = {
        {"music font missing", [](TestApp& a) { a.failFont = true; }, true},
        {"main frame not made", [](TestApp& a) { a.failFrame = true; }, false},
        {"MIDI layer not made", [](TestApp& a) { a.failMidi = true; }, false},
        {"tool bar not made", [](TestApp& a) { a.failBars = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::ResetAllGlobals();
        // Taken before the start and compared after it. An ordinary shutdown saves the preferences
        // and the placement, and a start that failed half way must not do so, or it would replace
        // the user's settings with values it had not finished loading.
        const auto before = Snapshot(home.config());
        fw::msgboxtest::Capture boxes;
        TestApp app;
        c.arrange(app);
        // A failed start still ends with exit code 0, so the code cannot tell the two apart. The
        // test looks at started instead.
        EXPECT_EQ(RunApp(app), 0);
        EXPECT_FALSE(app.started);
        EXPECT_EQ(Snapshot(home.config()), before);
        // Asserted, not just expected, because the next check reads the first box and would reach
        // past the end of an empty list.
        ASSERT_EQ(boxes.shown().size(), c.fontMessage ? 1u : 0u);
        if (c.fontMessage) { EXPECT_EQ(boxes.shown()[0].text, fw::FromUtf8("没有发现音乐字体!")); }
        EXPECT_EQ(g_app.mainFrame, nullptr);
        // The tool bar comes after the other three steps, so its entry must be missing in these
        // cases and also when the tool bar step itself fails.
        for (const std::string& j : app.Journal()) EXPECT_NE(j, "+CStdToolBar") << "nothing after the failing step";
    }
}

TEST_F(AppLifeTest, JapaneseInterfaceMakesTheDefaultTextSizesTwoPointsLarger) {
    struct Case {
        const char* language;  // null: no value stored
        int interfaceSize;
        int barTextSize;
    } cases[] = {{nullptr, 9, 12}, {"japanese", 11, 14}, {"JAPANESE", 11, 14}, {"German", 9, 12}, {"Klingon", 9, 12}};
    // Japanese raises both sizes by two, 9 to 11 and 12 to 14, and the spelling's case does not
    // matter. No stored language, German and the unknown Klingon all keep the ordinary sizes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "none");
        fw::ResetAllGlobals();
        // The language is read from the machine's settings, not the user's, so the file is written
        // there by hand. Its line is name, type and value with tabs between, and a case without a
        // language gets an empty file.
        const std::string folder = home.machine() + "/Harrowick/Zelmarin/4.0";
        fs::create_directories(folder);
        std::ofstream(folder + "/values.reg", std::ios::trunc) << (c.language ? std::string("Language\tsz\t") + c.language + "\n" : "");
        TestApp app;
        int shownSize = 0, barText = 0;
        app.whileRunning = [&](TestApp&) {
            shownSize = g_ui.interfaceTextSize;
            barText = DefaultFontTable()[0].size;
        };
        RunApp(app);
        EXPECT_EQ(shownSize, c.interfaceSize);
        EXPECT_EQ(barText, c.barTextSize);
        // The run has saved its preferences on the way out. Without clearing them, the sizes of
        // one language could be loaded by the next start and hide what its own language does.
        fs::remove_all(home.config());
        fs::create_directories(home.config());
    }
}

// Remembers port choices under the program's key, as the ports dialog saves them (the key's
// preferences made too, so these are this version's choices).
void RememberPorts(const testsupport::TempHome& home, const char* subkey, const char* countName,
                   const std::vector<std::string>& names) {
    fs::create_directories(home.config() + "/Harrowick/Zelmarin/4.0/Preferences");
    // The names are stored under "0", "1" and so on, in the order in which the ports are to open.
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(SaveRegString(subkey, std::to_string(i).c_str(), names[i].c_str()));
    // With no names the count is left out altogether, so the program sees that nothing was ever
    // chosen, which is not the same as a stored count of 0.
    if (!names.empty()) PutUserValue(subkey, countName, DWORD(names.size()));
}

TEST_F(AppLifeTest, MidiWarningsComeOnlyWhenNoPortOfAKindCouldOpen) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs, outputs, chosenIn, chosenOut, refusing;
        std::vector<std::string> openIn, openOut;
        // Warning 280 belongs to the inputs and 279 to the outputs. When neither opens both are
        // listed, the input's first, so the order in which start-up opens the two kinds is tested
        // too.
        std::vector<UINT> warnings;
    } cases[] = {
        {"no devices", {}, {}, {}, {}, {}, {}, {}, {}},
        {"no devices, ports stored", {}, {}, {"In A"}, {"Out A"}, {}, {}, {}, {}},
        {"nothing stored: the first of each opens", {"In A", "In B"}, {"Out A", "Out B"}, {}, {}, {},
         {"In A"}, {"Out A"}, {}},
        {"stored ports open", {"In A", "In B"}, {"Out A", "Out B"}, {"In B"}, {"Out B", "Out A"}, {},
         {"In B"}, {"Out B", "Out A"}, {}},
        {"a stored port that has gone gives way to the first", {"In A"}, {"Out A"}, {"In X"}, {"Out X"}, {},
         {"In A"}, {"Out A"}, {}},
        {"the only input cannot open", {"In A"}, {"Out A"}, {}, {}, {"In A"}, {}, {"Out A"}, {280}},
        {"the only output cannot open", {}, {"Out A"}, {}, {}, {"Out A"}, {}, {}, {279}},
        {"neither can open", {"In A"}, {"Out A"}, {}, {}, {"In A", "Out A"}, {}, {}, {280, 279}},
    };
    // A warning needs a port that exists and refuses to open. With no devices at all nothing is
    // asked, even if ports are stored. A stored name that has gone falls back to the first port
    // present, and stored outputs open in their stored order: "Out B" before "Out A", though the
    // system lists them the other way round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::ResetAllGlobals();
        fs::remove_all(home.config());
        fs::create_directories(home.config());
        for (const std::string& name : c.inputs) fw::midi::loopback::AddInput(name);
        for (const std::string& name : c.outputs) fw::midi::loopback::AddOutput(name);
        for (const std::string& name : c.refusing) fw::midi::loopback::RefuseOpen(name);
        RememberPorts(home, "MIDI Input Devices", "MaxInPort", c.chosenIn);
        RememberPorts(home, "MIDI Output Devices", "MaxOutPort", c.chosenOut);
        fw::uitest::Session session;
        TestApp app;
        std::vector<std::string> openIn, openOut;
        // The open ports are read while the program runs, as shutdown frees both lists.
        app.whileRunning = [&](TestApp&) {
            for (int i = 0; i < g_app.inPorts->GetCount(); ++i) openIn.push_back(g_app.inPorts->GetAt(i).name);
            for (int i = 0; i < g_app.outPorts->GetCount(); ++i) openOut.push_back(g_app.outPorts->GetAt(i).name);
        };
        RunApp(app);
        std::vector<UINT> warnings;
        // The session also notes dialogs that have nothing to do with MIDI, so the list is cut
        // down to the two warnings before it is compared.
        for (UINT id : fw::uitest::ModalsRun())
            if (id == 279 || id == 280) warnings.push_back(id);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(openIn, c.openIn);
        EXPECT_EQ(openOut, c.openOut);
    }
}

// The built-in synthesizer is always there: a fresh start with no stored choice opens it, makes it
// the default and thru device, asks nothing, and the running program's lists answer for it.
TEST_F(AppLifeTest, AFreshStartOpensTheBuiltInSynthesizerAndAsksNothing) {
    // The MIDI configuration belongs to the process and not to this test, so it is kept here and
    // put back after the run, before the checks.
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = true;
    config.synthWav = home.root() + "/synth.wav";  // no sound device in tests
    fw::midi::Configure(config);
    fw::uitest::Session session;
    TestApp app;
    // Values that no good run can leave, so a hook that did not run cannot pass as a success.
    int count = -1, defaultDevice = -1, thruDevice = -1;
    bool available = false, open = false;
    std::string first, listed;
    app.whileRunning = [&](TestApp&) {
        count = g_app.outPorts->GetCount();
        // With an empty list there is no first port to ask for. The count check after the run then
        // reports it.
        if (count > 0) {
            first = g_app.outPorts->GetAt(0).name;
            open = fw::midi::IsOpen(g_app.outPorts->GetAt(0).handle);
        }
        defaultDevice = g_preferences.Word(Preferences::kDefaultDevice);
        thruDevice = g_preferences.Word(Preferences::kThruDevice);
        // Asked through GetMidiOutPorts, the lookup that scores use, and not through the program's
        // own list, to show that start-up has connected the two.
        available = GetMidiOutPorts()->IsPortAvailable(0);
        char name[128] = {};
        GetMidiOutPorts()->GetPortName(0, name, sizeof name);
        listed = name;
    };
    RunApp(app);
    fw::midi::Configure(saved);
    for (UINT id : fw::uitest::ModalsRun()) EXPECT_TRUE(id != 279 && id != 280) << id;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, fw::midi::kSynthName);
    EXPECT_TRUE(open);
    EXPECT_EQ(defaultDevice, 0);
    EXPECT_EQ(thruDevice, 0);
    EXPECT_TRUE(available);
    EXPECT_EQ(listed, fw::midi::kSynthName);
    // Shutdown hands the lookups back.
    EXPECT_FALSE(GetMidiOutPorts()->IsPortAvailable(0));
}

TEST_F(AppLifeTest, ContinuingWithoutInputsKeepsTheWarningAwayOnLaterStarts) {
    // Both starts use the same home and the same refusing input. The globals are reset in between,
    // so the answer given to the first warning can reach the second start only through the stored
    // settings.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        fw::ResetAllGlobals();
        fw::midi::loopback::AddInput("In A");
        fw::midi::loopback::RefuseOpen("In A");
        fw::uitest::Session session;
        // The answer is laid down before the dialog exists: the call that opens a modal dialog
        // returns only when the dialog has closed, so the script has to be waiting for it. IDOK
        // here means going on without inputs.
        if (start == 0) fw::uitest::OnNextModal([](CDialog& d) { d.EndDialog(IDOK); });
        TestApp app;
        RunApp(app);
        int warnings = 0;
        // The comparison counts as 1 or 0, so the sum is the number of times warning 280 was
        // shown.
        for (UINT id : fw::uitest::ModalsRun()) warnings += id == 280;
        EXPECT_EQ(warnings, start == 0 ? 1 : 0);
    }
}

// A small score file of the new-score kind, as bytes.
std::vector<std::uint8_t> ScoreBytes(int arrangement) {
    RegisterTrackClass();
    RegisterNotationClasses();
    InitDrawing();
    CZelDoc doc;
    NewScoreSettings settings;
    settings.arrangement = arrangement;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_TRUE(BuildNewScore(*doc.GetScore(), settings, &doc));
    return ScoreFile::WriteToBytes(*doc.GetScore(), doc);
}

class WorkingFolder {
public:
    // The current folder belongs to the whole process, so the destructor puts the old one back.
    // The test declares this object after its TempDir, which means it is destroyed first and the
    // temporary folder is no longer the current one when it is removed.
    explicit WorkingFolder(const std::string& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~WorkingFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST_F(AppLifeTest, StartUpScoreIsTheDefaultFileUntitledElseANewScore) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    testsupport::TempDir folder;
    WorkingFolder cd(folder.path());
    // Written once and used as the default file's content. Arrangement 1 is also what makes it a
    // score with at least one track to find.
    const std::vector<std::uint8_t> piano = ScoreBytes(1);
    struct Case {
        const char* name;
        bool defaultFile;
        std::vector<std::string> args;
        int messages;
    } cases[] = {
        {"no default file: a new score", false, {}, 0},
        {"the default file, untitled", true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed at the start of each case, so a default file left by an earlier round cannot
        // stand in for the new score. Removing a file that is not there is no error.
        fs::remove(folder.path() + "/DefaultFile.zel");
        if (c.defaultFile)
            std::ofstream(folder.path() + "/DefaultFile.zel", std::ios::binary)
                .write(reinterpret_cast<const char*>(piano.data()), std::streamsize(piano.size()));
        fw::msgboxtest::Capture boxes;
        TestApp app;
        // After the run only its being non-null is tested. Whatever is needed from the document is
        // copied inside the hook, while it still exists.
        CZelDoc* doc = nullptr;
        // The question mark tells a path that was never read from the empty path of an untitled
        // document, which is what both cases expect.
        std::string path = "?";
        int tracks = 0;
        bool shown = false;
        app.whileRunning = [&](TestApp& a) {
            doc = a.GetActiveDocument();
            if (!doc) return;
            path = doc->GetPathName();
            tracks = doc->GetScore()->GetTrackCount();
            // The score shows in its window, whose view the document knows.
            shown = doc->view && doc->GetPagePane(0);
        };
        RunApp(app, c.args);
        EXPECT_TRUE(app.started);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(path, "");
        EXPECT_GT(tracks, 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(int(boxes.shown().size()), c.messages);
        // Opening the default file must not look like opening a file of that name: it gets no
        // path, so a later save cannot overwrite it unasked, and it is not listed among the recent
        // files.
        if (c.defaultFile) { EXPECT_TRUE(app.RecentFiles().empty()) << "an untitled document is not a recent file"; }
    }
}

// Start-up uses the audio engine as the stored preferences say.
TEST_F(AppLifeTest, TheAudioEngineStartsOnlyWhenThePreferencesSaySo) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    // The stored value doubles as the expected number of start calls: 0 leaves the engine alone,
    // and 1 starts it exactly once.
    for (const DWORD useEngine : {0u, 1u}) {
        SCOPED_TRACE(useEngine);
        PutUserValue("Preferences\\Audio", "Use Engine", useEngine);
        testsupport::FakeEngine engine(false);
        bool open = false;
        TestApp app;
        // Read in the hook, because the state after the run would be that of a program which has
        // shut down.
        app.whileRunning = [&](TestApp&) { open = open || EngineHost::IsOpen(); };
        RunApp(app);
        EXPECT_TRUE(app.started);
        EXPECT_EQ(engine.CallsOf(fw::audio::kOpStart).size(), std::size_t(useEngine));
        EXPECT_EQ(open, useEngine != 0);
    }
}

// The chosen output ports are one list, which the scores ask: a new score's first track takes
// the preferences' default output port when that port is among them.
TEST_F(AppLifeTest, ANewScoreTakesTheDefaultOutputPortOfTheChosenPorts) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    for (const char* name : {"Synth A", "Synth B", "Synth C"}) fw::midi::loopback::AddOutput(name);
    // "Synth A" is left out and the other two are stored against the system's order, so the test
    // can tell the chosen list from the system's list.
    RememberPorts(home, "MIDI Output Devices", "MaxOutPort", {"Synth C", "Synth B"});
    // A port's id is its place among the system's output ports.
    std::vector<std::string> outputs;
    for (const fw::midi::PortInfo& port : fw::midi::ListPorts())
        if (port.kind == fw::midi::Kind::Output) outputs.push_back(port.name);
    // A name that is not found gives the size of the list, one past the last id.
    auto idOf = [&outputs](const char* name) {
        return int(std::find(outputs.begin(), outputs.end(), name) - outputs.begin());
    };
    const int a = idOf("Synth A"), b = idOf("Synth B"), c = idOf("Synth C");
    ASSERT_LT(c, int(outputs.size()));
    const struct {
        int defaultDevice;
        int want;
    } rows[] = {{b, b}, {c, c}, {a, c}};  // "Synth A" is not chosen: the first chosen port becomes the default
    // The default device is written before each start and the program is started anew for each
    // row. Default b or c is taken as it stands. Default a names a port that was not chosen, so
    // the track gets c, the first of the chosen list.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.defaultDevice);
        PutUserValue("Preferences\\Playback", "Default Device", DWORD(r.defaultDevice));
        TestApp app;
        int device = -1;
        std::vector<int> chosen;
        app.whileRunning = [&](TestApp& t) {
            // Ports are asked for by id and not by their place in the list. Both of the chosen
            // ones have to be available, in the stored order c, b.
            for (int i = 0; g_app.outPorts && i < g_app.outPorts->GetCount(); ++i)
                if (GetMidiOutPorts()->IsPortAvailable(g_app.outPorts->GetIdAt(i))) chosen.push_back(g_app.outPorts->GetIdAt(i));
            // Set in the hook because start-up has by now filled the new score's settings; the
            // score made on the next line uses this arrangement.
            g_model.newScore.arrangement = 2;  // voice and piano
            if (CZelDoc* doc = t.NewDocument()) device = doc->GetScore()->GetTrack(0)->GetDevice();
        };
        RunApp(app);
        EXPECT_EQ(chosen, (std::vector<int>{c, b}));
        EXPECT_EQ(device, r.want);
    }
}

TEST_F(AppLifeTest, IdleWorkAutosavesOnTheMinuteAndFollowsTheThruTrack) {
    // Set before the start, so that the minute is counted from a known time: start-up runs at 1000
    // and no time passes until the first Advance.
    fw::clocktest::SetManual(1000);
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    PutUserValue("Preferences\\Auto Flags", "Save", 1);
    PutUserValue("Preferences\\Auto Flags", "Save Minutes", 1);
    TestApp app;
    struct Step {
        DWORD advanceMs;
        bool playing;
        int autosaves;  // in all, after the idle pass
    } steps[] = {
        {0, false, 0},      {59000, false, 0}, {1000, false, 1},   // a minute after start
        {30000, false, 1},  {30000, true, 1},                      // due while playing: the time moves on
        {59000, false, 1},  {1000, false, 2},                      // a minute after that check
    };
    // What happens in the hook is collected here and compared after the run, so one wrong step
    // does not stop the others from being tried.
    std::vector<int> saves;
    std::vector<unsigned> routedAfterFirst, routedAfterSecond;
    std::vector<RedirectEntry> redirects;
    int deviceOfTrack0 = -2;
    app.whileRunning = [&](TestApp& a) {
        ASSERT_NE(a.GetActiveDocument(), nullptr);
        // Seconds since the last check run 0, 59, 60, and a save follows. Then come 30 and 60 with
        // playback on: nothing is saved, but the minute starts again. So 59 seconds later there is
        // still one save, and the second comes at 60. If a check during playback did not move the
        // time on, the step of 59 seconds would already save.
        for (const Step& s : steps) {
            fw::clocktest::Advance(s.advanceMs);
            // PlaybackRunning returns a reference, so the state is set here directly without
            // starting the transport.
            PlaybackRunning() = s.playing;
            a.OnIdle(0);
            saves.push_back(a.autosaves);
            // Kept from the first pass alone. The full list is compared again later and must not
            // have grown, because the thru command is routed when the track changes and not on
            // each idle turn.
            if (routedAfterFirst.empty()) routedAfterFirst = a.routed;
        }
        routedAfterSecond = a.routed;
        // A track whose accepted input plays on another port joins the redirect table; one
        // with only a redirect output does not.
        CTrack* track = a.GetActiveDocument()->GetScore()->GetTrack(0);
        deviceOfTrack0 = track->GetDevice();
        // Track 0 is given a redirect output but no input, the half that must not make an entry.
        rec::Put<std::int16_t>(track, CTrack::kInputPort, -1);
        rec::Put<std::int16_t>(track, CTrack::kRedirectPort, 3);
        a.OnIdle(0);
        // An entry found at this point adds a blank one to the result, so the final comparison
        // fails although the real entry follows.
        if (!g_app.redirects.empty()) redirects.push_back({});
        rec::Put<std::int16_t>(track, CTrack::kInputPort, 5);
        a.OnIdle(0);
        // With input 5 also set, the next idle pass has to build the one entry: the track's own
        // device, the input 5 and the redirect output 3.
        redirects.insert(redirects.end(), g_app.redirects.begin(), g_app.redirects.end());
        PlaybackRunning() = false;
    };
    RunApp(app);
    for (std::size_t i = 0; i < saves.size(); ++i) EXPECT_EQ(saves[i], steps[i].autosaves) << "step " << i;
    EXPECT_EQ(routedAfterFirst, std::vector<unsigned>{4336u});
    EXPECT_EQ(routedAfterSecond, std::vector<unsigned>{4336u}) << "the same track routes once";
    EXPECT_EQ(redirects, (std::vector<RedirectEntry>{{std::int16_t(deviceOfTrack0), 5, 3}}));
}

}  // namespace

TEST_F(AppLifeTest, ScoreWindowsMakeTheirScoresActiveAndClosingOneDropsItsDocument) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    // Answers are laid in before the closes ask for them. One of them stays unused if a score
    // closes without asking.
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);  // changed scores close without saving
    TestApp app;
    struct Seen {
        std::size_t documents;
        bool activeIsTheWindows;
        bool noneCurrentOnClose;  // between the close and the next idle pass
    };
    std::vector<Seen> seen;
    // An address that is neither null nor a document, so the test can tell that the hook really
    // stored the null it expects at the end.
    CZelDoc* afterLast = reinterpret_cast<CZelDoc*>(1);
    bool newWindowMaximised = true;
    LONG newWindowWidth = 0, defaultWidth = -1;
    app.whileRunning = [&](TestApp& a) {
        // Two more scores beside the one from start-up, which makes three windows and three
        // documents.
        a.NewDocument();
        a.NewDocument();
        CWnd& area = g_app.mainFrame->Client();
        // A new score's window fills the area (it has no title bar to move or size it by) and keeps
        // the default size its document gave it as its normal rectangle.
        if (auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&area))) {
            RECT normal{}, client{};
            wnd->GetPlacement(newWindowMaximised, normal);
            area.GetClientRect(&client);
            newWindowWidth = normal.right - normal.left;
            // The document's default size may be wider than the area, and then the area's width is
            // the limit.
            defaultWidth = std::min<LONG>(wnd->document->windowRect[2] - wnd->document->windowRect[0], client.right);
        }
        // Records the number of documents and whether the active window, the application and the
        // model agree on the active score. It returns the window, or null when none is left, and
        // that null ends the loop below. The third member starts as true, because the last record
        // has no close after it.
        auto look = [&] {
            auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&area));
            seen.push_back({a.Documents().size(),
                            wnd && wnd->document == a.GetActiveDocument() &&
                                g_model.currentDoc == a.GetActiveDocument(),
                            true});
            return wnd;
        };
        // The newest window is active; each close leaves the next window's score active.
        while (CZelWnd* wnd = look()) {
            wnd->SendMessage(WM_CLOSE);
            // SendMessage returns when the window has been closed, so this looks at the gap before
            // the next idle pass. The document has gone and the next window has not been taken up
            // yet, so the application and the model must hold null and not the freed document.
            seen.back().noneCurrentOnClose = a.GetActiveDocument() == nullptr && g_model.currentDoc == nullptr &&
                                             g_model.currentScore == nullptr;
            // This idle pass makes the score of the window now in front the active one, which the
            // next call of look checks.
            a.OnIdle(0);
        }
        afterLast = a.GetActiveDocument();
    };
    RunApp(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(newWindowMaximised);
    EXPECT_EQ(newWindowWidth, defaultWidth);
    // One record for each of the three windows and one for the empty area: 3, 2, 1 and then 0
    // documents.
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].documents, 3 - i) << i;
        EXPECT_TRUE(seen[i].activeIsTheWindows) << i;
        EXPECT_TRUE(seen[i].noneCurrentOnClose) << i;
    }
    EXPECT_EQ(seen[3].documents, 0u);
    EXPECT_EQ(afterLast, nullptr) << "no window, no active score";
}

// The menu bar reaches the score: Edit's entries are greyed and named by the selection and the
// undo list, run the document's commands and undo byte for byte; the frame's keys reach Cut
// and Undo; the erases the page panes send to the main frame reach the document.
TEST_F(AppLifeTest, TheMenuBarsEditEntriesChangeTheScoreAndUndoByteForByte) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        fw::MenuBarEntryState clearWithNothing, clear, undo, undoAfterUndo, redo, copy;
        std::vector<std::uint8_t> start, selected, beforeCut, cleared, undone, redone, cut, keyUndone;
        bool clipboardFilled = false;
        std::vector<std::string> erases;
        int undoCountAfterCtrlX = -1;
        fw::MenuBarEntryState engraver, engraverUndo;
        std::vector<std::uint8_t> beforeEngraver, engraved, engraverUndone;
        int barsPerSystem = 0, barsPerSystemUndone = 0;
    } seen;
    // The hook returns early if something it needs is missing. The ASSERT on start after the run
    // catches that.
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // The whole score in its file form, so a comparison covers everything that would be saved
        // and not just the items the test knows about.
        auto bytes = [doc] { return ScoreFile::WriteToBytes(*doc->GetScore(), *doc); };
        // Chooses the entry and lets the messages it caused run out, so the bytes taken next are
        // those of the finished command. The state returned tells how the entry stood when it was
        // chosen.
        auto choose = [&](UINT id) {
            auto state = fw::ChooseFromMenuBar(frame, id);
            fw::uitest::RunUntilIdle();
            return state;
        };
        seen.start = bytes();
        doc->GetSelection()->ClearAll();
        // The last argument false reads how the entry stands without carrying it out. The same
        // form is used below to look at Undo and Redo texts.
        seen.clearWithNothing = fw::ChooseFromMenuBar(frame, 57632, false);
        doc->GetSelection()->SelectTracks(1, 1, false);
        // The items' selected marks are stored too, and so are the marks' places, which the
        // next paint works out.
        fw::uitest::RunUntilIdle();
        // This, and not start, is what Undo has to give back: the selection is stored with the
        // score, so the bytes before Clear already differ from those of the file as opened.
        seen.selected = bytes();
        seen.clear = choose(57632);
        seen.cleared = bytes();
        seen.undo = choose(57643);
        seen.undone = bytes();
        // With the one step undone there must be nothing further to undo, so the entry is greyed.
        seen.undoAfterUndo = fw::ChooseFromMenuBar(frame, 57643, false);
        seen.redo = choose(57644);
        seen.redone = bytes();
        // Takes the redone Clear back, so the copy and the cut below work on a complete track. The
        // track is selected again for them.
        choose(57643);
        doc->GetSelection()->SelectTracks(1, 1, false);
        seen.copy = choose(57634);
        seen.clipboardFilled = fw::TheClipboard().GetData() != 0;
        seen.beforeCut = bytes();
        // Ctrl+X and Ctrl+Z typed into the score window.
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        CView* view = wnd ? wnd->GetActiveView() : nullptr;
        if (!view) return;
        fw::uitest::Key(view, 'X', fw::uitest::kCtrl);
        fw::uitest::RunUntilIdle();
        seen.cut = bytes();
        // The undone Clear had left the position at 0, and the cut becomes the first step in its
        // place.
        seen.undoCountAfterCtrlX = doc->GetUndoPosition();
        fw::uitest::Key(view, 'Z', fw::uitest::kCtrl);
        fw::uitest::RunUntilIdle();
        seen.keyUndone = bytes();
        {
            commandtest::MadeTasks made;
            // The ids are sent as the page panes would send them. 4201 and 4203 both make a
            // CEraseBarTask, which is why that class is expected twice.
            for (UINT id : {4201u, 4202u, 4203u, 4205u, 4207u}) frame->SendMessage(WM_COMMAND, id, 0);
            seen.erases = made.classes;
        }
        // Score > Engraver Settings, its dialog confirmed with 6 bars a system, then undone.
        seen.beforeEngraver = bytes();
        // Control 11 is the dialog's field for the bars of a system. The text is put in before the
        // click on OK, since OK is what reads it.
        fw::uitest::OnNextModal([](CDialog& d) {
            d.SetDlgItemText(11, "6");
            fw::uitest::ClickControl(&d, IDOK);
        });
        seen.engraver = choose(33015);
        seen.barsPerSystem = doc->GetBarsPerSystem();
        seen.engraved = bytes();
        // Its text names the operation that would be undone, so it has to be read before the undo
        // on the next line.
        seen.engraverUndo = fw::ChooseFromMenuBar(frame, 57643, false);
        choose(57643);
        seen.engraverUndone = bytes();
        seen.barsPerSystemUndone = doc->GetBarsPerSystem();
    };
    fw::uitest::Session session;
    // The path on the command line makes the program open this score at start-up in place of a new
    // one.
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    ASSERT_FALSE(seen.start.empty());
    EXPECT_TRUE(seen.clearWithNothing.found);
    EXPECT_FALSE(seen.clearWithNothing.enabled) << "Clear with nothing selected is greyed";
    EXPECT_TRUE(seen.clear.enabled);
    EXPECT_NE(seen.cleared, seen.start);
    EXPECT_EQ(fw::ToUtf8(seen.undo.text), "撤消(&U) 清除\tCtrl+Z");
    // The form of mismatch used next takes no end for its second range, so the sizes have to be
    // known to be equal first. Its result gives the offset of the first differing byte for the
    // message.
    ASSERT_EQ(seen.undone.size(), seen.selected.size());
    const auto differ = std::mismatch(seen.undone.begin(), seen.undone.end(), seen.selected.begin());
    EXPECT_TRUE(differ.first == seen.undone.end())
        << "Undo gives the score back byte for byte; offset " << (differ.first - seen.undone.begin()) << " differs";
    EXPECT_FALSE(seen.undoAfterUndo.enabled);
    EXPECT_EQ(fw::ToUtf8(seen.redo.text), "重做(&R) 清除\tCtrl+Y");
    EXPECT_EQ(seen.redone, seen.cleared);
    EXPECT_TRUE(seen.copy.enabled);
    EXPECT_TRUE(seen.clipboardFilled);
    EXPECT_NE(seen.cut, seen.beforeCut);
    EXPECT_EQ(seen.undoCountAfterCtrlX, 1);
    EXPECT_EQ(seen.keyUndone, seen.beforeCut);
    EXPECT_EQ(seen.erases, (std::vector<std::string>{"CEraseBarTask", "CEraseBracketTask", "CEraseBarTask",
                                                     "CErasePageTextTask", "CEraseTask"}));
    EXPECT_TRUE(seen.engraver.enabled);
    EXPECT_EQ(seen.barsPerSystem, 6);
    EXPECT_NE(seen.engraved, seen.beforeEngraver);
    EXPECT_EQ(fw::ToUtf8(seen.engraverUndo.text), "撤消(&U) 排版设置\tCtrl+Z");
    EXPECT_EQ(seen.engraverUndone, seen.beforeEngraver);
    // Undo has to give back the old number of bars too, which is held by the document as well as
    // seen in the bytes.
    EXPECT_NE(seen.barsPerSystemUndone, 6);
}

// Score > Title Properties opens the title sheet at the title's page; a new title confirmed
// is drawn on the page and is one undo step; Cancel leaves the blocks as they were; a notice
// set to y offset 0 over a centred 12-point footer moves up by 360.
TEST_F(AppLifeTest, TheTitleSheetEditsTheTitlesAsOneUndoStep) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        fw::MenuBarEntryState entry, undoEntry;
        int shownPage = -1, pageCount = 0;
        std::string title, titleUndone, titleRedone, cancelledTitle, secondHeader;
        std::int32_t widthBefore = 0, widthAfter = 0;
        int undoBefore = 0, undoAfter = 0, undoAfterCancel = 0;
        bool modified = false, cancelLeftBlocks = false;
        int noticeOffset = 1;
        int doubleClickPage = -1, doubleClickBlock = -1;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // Runs a command and then lets the window repaint, because the paint is what works out the
        // bounds of the title blocks that the test measures.
        auto choose = [&](UINT id) {
            auto state = fw::ChooseFromMenuBar(frame, id);
            fw::uitest::RunUntilIdle();
            return state;
        };
        // A title of one letter is put straight into the document, past the undo list, so that the
        // longer one set in the dialog must come out wider.
        std::strcpy(doc->titles[0].lines[0].text, "A");
        doc->InvalidatePanes();
        fw::uitest::RunUntilIdle();
        seen.widthBefore = doc->titles[0].bounds[2] - doc->titles[0].bounds[0];
        // Cleared so that a modified document afterwards can only be the dialog's doing.
        doc->SetModifiedFlag(false);
        seen.undoBefore = doc->GetUndoPosition();
        fw::uitest::OnNextModal([&seen](CDialog& d) {
            auto* sheet = dynamic_cast<CPropertySheet*>(&d);
            if (!sheet) return;
            // Read before anything is clicked, so this is the page on which the command opened the
            // sheet.
            seen.shownPage = sheet->GetActiveIndex();
            seen.pageCount = sheet->GetPageCount();
            sheet->GetActivePage()->SetDlgItemText(3, "A much longer title");
            fw::uitest::ClickControl(&d, IDOK);
        });
        seen.entry = choose(33017);
        seen.title = doc->titles[0].lines[0].text;
        seen.widthAfter = doc->titles[0].bounds[2] - doc->titles[0].bounds[0];
        seen.undoAfter = doc->GetUndoPosition();
        seen.modified = doc->IsModified();
        // The entry's text is read first; then Undo and Redo run in turn and leave the long title
        // in place. The cancelled dialog that follows starts from that title.
        seen.undoEntry = fw::ChooseFromMenuBar(frame, 57643, false);
        choose(57643);
        seen.titleUndone = doc->titles[0].lines[0].text;
        choose(57644);
        seen.titleRedone = doc->titles[0].lines[0].text;

        // Cancel after edits on two pages: nothing changes, no undo step.
        TitleBlock before[TitleBlock::kBlocks];
        std::copy(std::begin(doc->titles), std::end(doc->titles), std::begin(before));
        const int undoAtCancel = doc->GetUndoPosition();
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* sheet = dynamic_cast<CPropertySheet*>(&d);
            if (!sheet) return;
            sheet->GetActivePage()->SetDlgItemText(3, "Gone");
            fw::uitest::ClickControl(&d, CPropertySheet::kFirstTab + 4);
            // Queued behind the click on the tab, so GetActivePage gives the page the click has
            // brought up. Called directly it would still give the first page, since the click has
            // not been delivered yet.
            fw::uitest::Call([sheet] {
                sheet->GetActivePage()->SetDlgItemText(3, "Gone too");
                static_cast<CButton*>(sheet->GetActivePage()->GetDlgItem(CTitlePage::kFlip))->Click();
            });
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        choose(33017);
        seen.cancelledTitle = doc->titles[0].lines[0].text;
        // A plain comparison of the memory is tried first. If it fails, the blocks may still
        // differ in their bounds, which the paint works out again, so the members before the
        // bounds and the text lines are compared by themselves.
        seen.cancelLeftBlocks = std::memcmp(before, doc->titles, sizeof before) == 0 ||
                                std::equal(std::begin(before), std::end(before), std::begin(doc->titles),
                                           [](const TitleBlock& x, const TitleBlock& y) {
                                               return std::memcmp(&x, &y, offsetof(TitleBlock, bounds)) == 0 &&
                                                      std::memcmp(&x.lines, &y.lines, sizeof x.lines) == 0;
                                           });
        // A difference and not a count: 0 says that Cancel has added no step, whatever the steps
        // before it left.
        seen.undoAfterCancel = doc->GetUndoPosition() - undoAtCancel;

        // The notice over a centred 12-point footer; the second header through its button.
        TitleBlock& footer = doc->titles[6];
        std::strcpy(footer.lines[0].text, "- #P -");
        footer.lines[0].font.size = 12;
        footer.alignment = 1;
        footer.yOffset = 0;
        std::strcpy(doc->titles[3].lines[0].text, "Notice");
        doc->titles[3].alignment = 1;
        // The notice starts away from 0, so typing 0 is a real change. The 0 does not stay: with
        // the centred footer beneath, the notice is stored at -360.
        doc->titles[3].yOffset = -100;
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* sheet = dynamic_cast<CPropertySheet*>(&d);
            if (!sheet) return;
            fw::uitest::ClickControl(&d, CPropertySheet::kFirstTab + 3);
            fw::uitest::Call([sheet] { sheet->GetActivePage()->SetDlgItemText(CTitlePage::kYOffset, "0"); });
            fw::uitest::ClickControl(&d, CPropertySheet::kFirstTab + 4);
            // Three things in one turn, in this order: the tab click before it has shown the
            // header page, the button switches that page to its second block, and the text then
            // goes into that block, which is titles[5].
            fw::uitest::Call([sheet] {
                static_cast<CButton*>(sheet->GetActivePage()->GetDlgItem(CTitlePage::kSecondBlock))->Click();
                sheet->GetActivePage()->SetDlgItemText(CTitlePage::kText, "Second header");
            });
            fw::uitest::ClickControl(&d, IDOK);
        });
        choose(33017);
        seen.noticeOffset = doc->titles[3].yOffset;
        seen.secondHeader = doc->titles[5].lines[0].text;

        // A double click of the select tool on the second header opens its page showing it.
        fw::uitest::RunUntilIdle();
        auto* pane = dynamic_cast<CPagePane*>(doc->GetPagePane(0));
        CPage* page = doc->GetScore()->GetPage(0);
        // Without a pane or a page the double click is left out, and the two results keep their -1
        // and fail.
        if (!pane || !page) return;
        g_toolState.tool = ToolState::kSelect;
        // The bounds are in the page's coordinates, while clicks are given in the pane's. Taking
        // off the paper's left and top corner turns one into the other, and the middle of the
        // block is then a point well inside it.
        const RECT paper = page->GetPaperRect();
        const TitleBlock& header = doc->titles[5];
        const int x = (header.bounds[0] + header.bounds[2]) / 2 - int(paper.left);
        const int y = (header.bounds[1] + header.bounds[3]) / 2 - int(paper.top);
        // Notes which page and which of its blocks the sheet opened with, then cancels, so the
        // double click changes nothing.
        fw::uitest::OnNextModal([&seen](CDialog& d) {
            if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) {
                seen.doubleClickPage = sheet->GetActiveIndex();
                if (auto* shown = dynamic_cast<CTitlePage*>(sheet->GetActivePage())) seen.doubleClickBlock = shown->shownIndex;
            }
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        fw::uitest::Move(pane, x, y);
        fw::uitest::Click(pane, x, y);
        // A double click reaches a window as a single click followed by one with the count 2, so
        // both are sent.
        fw::uitest::Click(pane, x, y, fw::uitest::kLeft, fw::uitest::kNone, 2);
        fw::uitest::RunUntilIdle();
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.entry.enabled);
    EXPECT_EQ(seen.pageCount, 6);
    EXPECT_EQ(seen.shownPage, 0) << "the Score menu opens the title's page";
    EXPECT_EQ(seen.title, "A much longer title");
    EXPECT_GT(seen.widthAfter, seen.widthBefore) << "the page draws the new title";
    EXPECT_EQ(seen.undoAfter, seen.undoBefore + 1);
    EXPECT_TRUE(seen.modified);
    EXPECT_EQ(fw::ToUtf8(seen.undoEntry.text), "撤消(&U) 标题属性页\tCtrl+Z");
    EXPECT_EQ(seen.titleUndone, "A");
    EXPECT_EQ(seen.titleRedone, "A much longer title");
    EXPECT_EQ(seen.cancelledTitle, "A much longer title");
    EXPECT_TRUE(seen.cancelLeftBlocks);
    // Taken with the comparison of the blocks, this shows that the edits stayed in the sheet until
    // OK and were dropped by Cancel.
    EXPECT_EQ(seen.undoAfterCancel, 0);
    EXPECT_EQ(seen.noticeOffset, -360);
    EXPECT_EQ(seen.secondHeader, "Second header");
    EXPECT_EQ(seen.doubleClickPage, 4) << "the header page";
    EXPECT_EQ(seen.doubleClickBlock, 1) << "showing the second header";
}

// The Score menu's debug window entry shows the window over the active score; the entry under
// the pointer puts its prompt into the status bar's message field, and "Ready" comes back when
// the menu closes.
TEST_F(AppLifeTest, TheMenuBarShowsTheDebugWindowAndPromptsInTheMessageField) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        bool hiddenAtStart = false, shown = false, shownAgain = false, itsDocument = false;
        std::size_t lines = 0;
        SIZE scrollArea{};
        int scrolledTo = 0;
        bool hovered = false;
        std::string prompt, afterClose;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        // All three objects are needed below. If one is missing, the hook ends and the first
        // expectations fail on their starting values.
        if (!doc || !g_app.debugWnd || !g_app.mainFrame) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        seen.hiddenAtStart = !g_app.debugWnd->IsShown();
        fw::ChooseFromMenuBar(frame, 4400);
        fw::uitest::RunUntilIdle();
        seen.shown = g_app.debugWnd->IsShown();
        // The window has to have taken the active score when it was shown, and the list of the bar
        // at the insertion point comes from that score.
        seen.itsDocument = g_app.debugWnd->GetDocument() == doc;
        seen.lines = g_app.debugWnd->CurrentLines().size();
        if (CStdView* list = g_app.debugWnd->GetListView()) {
            seen.scrollArea = list->GetTotalSize();
            // A position inside the area of 600 x 1000, so it can be reached and is read back as
            // 200. Had the list no area to scroll over, the position could not hold.
            list->ScrollToPosition(POINT{0, 200});
            seen.scrolledTo = list->GetScrollPosition().y;
        }
        // The second choice comes while the window is shown. It must end visible; an entry that
        // merely switched the window on and off would leave it hidden.
        fw::ChooseFromMenuBar(frame, 4400);
        fw::uitest::RunUntilIdle();
        seen.shownAgain = g_app.debugWnd->IsShown();
        // The pointer rests on the entry and does not choose it, so the score is left alone. The
        // prompt comes through a message, so it can be read only after the queue has run.
        seen.hovered = fw::HoverMenuBarEntry(frame, 57632);
        fw::uitest::RunUntilIdle();
        CStatBar* bar = g_app.mainFrame->GetStatusBar();
        if (bar) seen.prompt = fw::ToUtf8(bar->GetMessageText());
        fw::CloseMenuBar(frame);
        fw::uitest::RunUntilIdle();
        // Kept in the program's own code page. Like the other texts it is turned into UTF-8 before
        // it is compared.
        if (bar) seen.afterClose = bar->GetMessageText();
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.hiddenAtStart);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.itsDocument);
    EXPECT_GT(seen.lines, 0u) << "the bar at the insertion point has items";
    EXPECT_EQ(seen.scrollArea.cx, 600);
    EXPECT_EQ(seen.scrollArea.cy, 1000) << "the list scrolls over 600 x 1000 once it shows a score";
    EXPECT_EQ(seen.scrolledTo, 200);
    EXPECT_TRUE(seen.shownAgain) << "chosen while shown: hidden first and shown again";
    EXPECT_TRUE(seen.hovered);
    EXPECT_EQ(seen.prompt, "清除");
    EXPECT_EQ(fw::ToUtf8(seen.afterClose), "就绪");
}

// The text tool chosen on the main tool bar shows the main frame's text style bar, with the
// preferences' text size of the chosen text button; its lyrics button (command 4320 after the
// choice) turns on the bar's verse field; another tool hides the bar again.
TEST_F(AppLifeTest, TheTextToolShowsTheStyleBarAndAnotherToolHidesIt) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        bool made = false, hiddenAtStart = false, textTool = false, shownByText = false, lyricVerse = false;
        bool plainVerse = true, hiddenBySelect = false, shownByCommand = false, hiddenByCommand = false;
        // The sizes found and the sizes wanted start from different values, -1 and -2. If the hook
        // ends early the pairs are unequal, so two unset numbers cannot pass for a match.
        int sizeEntry = -1, lyricSizeEntry = -1, button = -1, wantedSize = -2, wantedLyricSize = -2;
    } seen;
    // Turns a size into its place in the size field. A size that is not among the eleven of the
    // bar gives 11, the place after the last.
    auto sizeEntryOf = [](int size) {
        int entry = 11;
        for (int i = 0; i < 11; ++i)
            if (CStyleBar::kSizes[i] == size) entry = i;
        return entry;
    };
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc || !g_app.mainToolBar || !g_app.mainFrame) return;
        CStyleBar& bar = StyleBarObject();
        // The bar must be the shared object and also the one the frame knows under 59442, or the
        // frame would show and hide a different bar.
        seen.made = bar.IsWindow() && g_app.mainFrame->GetControlBar(59442) == &bar;
        seen.hiddenAtStart = !bar.IsShown();
        // A click on the page makes its pane current.
        doc->currentPane = doc->GetPagePane(0);
        // Found by tool number, 913 for text and 800 for select. These are the values that
        // g_toolState.tool holds once a button is chosen.
        CToolBtn* text = g_app.mainToolBar->FindButton(913);
        CToolBtn* select = g_app.mainToolBar->FindButton(800);
        if (!text || !select) return;
        fw::uitest::Click(text, 12, 12);
        fw::uitest::RunUntilIdle();
        seen.textTool = g_toolState.tool == 913;
        // Which of the text buttons comes with the tool is not fixed here. The test reads it and
        // works out from it the font size to expect, and whether the verse field should be on.
        seen.button = g_toolState.button;
        seen.shownByText = bar.IsShown();
        seen.plainVerse = bar.verseMode != 0;
        seen.sizeEntry = bar.sizeField.current;
        // The preferences' fonts are numbered like the text buttons. A button outside 0 to 4 has
        // no such font, and the ASSERTs after the run reject it.
        if (seen.button >= 0 && seen.button <= 4) seen.wantedSize = sizeEntryOf(g_preferences.Font(seen.button).size);
        fw::uitest::Click(select, 12, 12);
        fw::uitest::RunUntilIdle();
        seen.hiddenBySelect = !bar.IsShown();
        // The text palette's lyrics button, then the tool-changed command to the main frame.
        g_toolState.tool = 913;
        // The palette is not clicked. Its effect is set in the tool state by hand, and the command
        // 4320 then tells the frame that the tool has changed. Setting the state alone would leave
        // the bar as it was.
        g_toolState.button = 4;
        g_app.mainFrame->SendMessage(WM_COMMAND, 4320, 0);
        fw::uitest::RunUntilIdle();
        seen.shownByCommand = bar.IsShown();
        seen.lyricVerse = bar.verseMode == 1;
        seen.lyricSizeEntry = bar.sizeField.current;
        seen.wantedLyricSize = sizeEntryOf(g_preferences.Font(4).size);
        g_toolState.tool = 800;
        g_app.mainFrame->SendMessage(WM_COMMAND, 4320, 0);
        fw::uitest::RunUntilIdle();
        seen.hiddenByCommand = !bar.IsShown();
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.made) << "start-up makes the style bar as bar 59442";
    EXPECT_TRUE(seen.hiddenAtStart);
    EXPECT_TRUE(seen.textTool);
    EXPECT_TRUE(seen.shownByText);
    ASSERT_GE(seen.button, 0);
    ASSERT_LE(seen.button, 4);
    // Holds for both outcomes: the verse field is on if the tool came up with the lyrics button
    // and off with another one.
    EXPECT_EQ(seen.plainVerse, seen.button == 4);
    EXPECT_EQ(seen.sizeEntry, seen.wantedSize);
    EXPECT_TRUE(seen.hiddenBySelect);
    EXPECT_TRUE(seen.shownByCommand);
    EXPECT_TRUE(seen.lyricVerse);
    EXPECT_EQ(seen.lyricSizeEntry, seen.wantedLyricSize);
    EXPECT_TRUE(seen.hiddenByCommand);
}

// The graphics gallery opened in the program: the score's first page draws as the gallery's
// reference picture, and the Edit of a graphic and of a harp pedal marking sends the document
// the graphic's (4117) and the harp's (4106) commands, which make their operations.
TEST_F(AppLifeTest, TheGraphicsGalleryDrawsAndItsItemsEditThroughTheDocument) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    // A difference that was never filled in might look like a perfect match, so a separate flag
    // records that the comparison took place.
    bool compared = false;
    testsupport::PictureDifference difference;
    std::vector<std::string> made;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        CScore* score = doc ? doc->GetScore() : nullptr;
        if (!score || !score->GetPage(0)) return;
        CBitmap picture, reference;
        // The page is drawn into a picture of its own and not copied from the screen, so the
        // window's size and zoom have no part in the result.
        if (!DrawPageToPicture(score->GetPage(0), picture)) return;
        if (!reference.LoadFile(testsupport::TestDataPath("notation/graphics/gallery100.png"))) return;
        difference = testsupport::ComparePictures(picture, reference);
        compared = true;
        // Made after the drawing, and it collects the classes of the operations created while it
        // exists.
        commandtest::MadeTasks tasks;
        // Bar index and type code of the two items: type 65 in bar 4, which makes the
        // CEditPlaybackTask, and type 38 in bar 12, which makes the CHarpTask. The expected list
        // is in the same order.
        for (auto [bar, type] : {std::pair{4, 65}, std::pair{12, 38}}) {
            CTrkBar* tb = score->GetTrkBar(0, bar);
            if (!tb) continue;
            // The bar is made current before its items are walked, and the item found is used
            // while it still is.
            tb->SetCurrent();
            CBarItem* found = nullptr;
            // The walk cannot be stopped, so later items of the type are passed over once the
            // first is found.
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (!found && item->TypeCode() == type) found = item;
            });
            if (found) found->OpenProperties(0, 0);
        }
        // An item that was not found makes no operation, and the list then comes out too short.
        made = tasks.classes;
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("notation/graphics/gallery.zel")});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(compared) << "the page was drawn and compared";
    EXPECT_TRUE(difference.Within({})) << difference.total << " pixels changed, " << difference.mostInSquare
                                       << " in the square at " << difference.x << "," << difference.y;
    EXPECT_EQ(made, (std::vector<std::string>{"CEditPlaybackTask", "CHarpTask"}));
}

// Score > Insert Track asks in its dialog for the kind, the place and the set-up: Cancel
// changes nothing and makes no undo step; percussion after the current track plays on MIDI
// channel 10; a piano brings two braced staves before it; an instrument of the library (the 65
// built-in ones, which start-up gives it when no library file has entries) names and sets up a
// single staff. Each insertion undoes byte for byte.
TEST_F(AppLifeTest, TheInsertTrackDialogSetsTheNewTrackUp) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        std::vector<std::uint8_t> start, cancelled, percussionUndone, pianoUndone, clarinetUndone;
        int tracks = 0, undos = 0, cancelledTracks = 0, cancelledUndos = 0;
        int staffEntries = 0, libraryCount = 0;
        std::string firstEntry, lastEntry;
        int percussionTracks = 0, percussionKind = -1, percussionAt2Name = 0;
        std::vector<int> percussionChannels;
        std::string oldTrack2Name, percussionNeighbour;
        int pianoTracks = 0, pianoClefs[2] = {-1, -1};
        bool pianoBraced = false;
        std::string pianoMovedDown;
        std::string clarinetName, clarinetShort;
        int clarinetTransposition = 0, clarinetProgram = -2, clarinetChannel = -1, clarinetVoices = 0;
        std::vector<UINT> modals;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc) return;
        CScore* score = doc->GetScore();
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // Taken at each stage of the test, because the undo of an insertion is held to giving back
        // exactly these bytes.
        auto bytes = [doc] { return ScoreFile::WriteToBytes(*doc->GetScore(), *doc); };
        auto choose = [&](UINT id) {
            fw::ChooseFromMenuBar(frame, id);
            fw::uitest::RunUntilIdle();
        };
        // Returns a copy of the name, because inserting and undoing tracks may free or move the
        // track it belongs to.
        auto name = [score](int t) { return std::string(score->GetTrack(t)->GetFullName()); };
        // Makes the second track, index 1, the current one. The places asked for in the dialog,
        // before and after, are counted from it. The run to idle comes before the first bytes are
        // taken, so that they are those of the painted score.
        doc->location.insertionPlaced = 1;
        doc->location.trackIndex = 1;
        fw::uitest::RunUntilIdle();
        seen.start = bytes();
        seen.tracks = score->GetTrackCount();
        seen.undos = doc->GetUndoCount();
        seen.oldTrack2Name = score->GetTrackCount() > 2 ? name(2) : "";

        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CAddTrackDlg&>(d);
            // The first two entries are the plain treble and bass staves. The library's
            // instruments start at index 2, so with 65 of them there are 67 entries and the last
            // has index 66.
            seen.staffEntries = dlg.GetComboCount(CAddTrackDlg::kStaffCombo);
            char text[64] = {};
            dlg.GetComboText(CAddTrackDlg::kStaffCombo, 2, text, sizeof text);
            seen.firstEntry = text;
            dlg.GetComboText(CAddTrackDlg::kStaffCombo, seen.staffEntries - 1, text, sizeof text);
            seen.lastEntry = text;
            seen.libraryCount = g_libraries.instLib ? g_libraries.instLib->GetCount() : 0;
            // A choice is made before the Cancel, so the test also shows that a dialog already
            // filled in has no effect when it is cancelled.
            fw::uitest::ClickControl(&d, CAddTrackDlg::kPiano);
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        choose(33007);
        seen.cancelled = bytes();
        seen.cancelledTracks = score->GetTrackCount();
        // Kept beside the bytes, because an empty undo step would change nothing in the score and
        // still cost the user one Undo.
        seen.cancelledUndos = doc->GetUndoCount();

        // Percussion after the current track.
        const std::string current = name(1);
        fw::uitest::OnNextModal([](CDialog& d) {
            fw::uitest::ClickControl(&d, CAddTrackDlg::kPercussion);
            fw::uitest::ClickControl(&d, CAddTrackDlg::kAfter);
            fw::uitest::ClickControl(&d, IDOK);
        });
        choose(33007);
        seen.percussionTracks = score->GetTrackCount();
        // "After" must leave the current track at index 1 and put the new one at index 2. Had the
        // place been ignored, the new track would stand at index 1.
        seen.percussionNeighbour = name(1) == current ? "kept" : "moved";
        if (CTrack* t = score->GetTrack(2)) {
            seen.percussionKind = t->GetStaffKind();
            // Channels are counted from 0 here, so the 9 expected of the eight voices is MIDI
            // channel 10, the percussion channel.
            for (int v = 0; v < CTrack::kVoices; ++v) seen.percussionChannels.push_back(t->GetVoiceChannel(v));
        }
        choose(57643);
        seen.percussionUndone = bytes();

        // A piano before the current track.
        fw::uitest::OnNextModal([](CDialog& d) {
            fw::uitest::ClickControl(&d, CAddTrackDlg::kPiano);
            fw::uitest::ClickControl(&d, IDOK);
        });
        choose(33007);
        seen.pianoTracks = score->GetTrackCount();
        // The score has to have grown far enough for index 3 to exist before its name is read.
        if (score->GetTrackCount() > 3) {
            // "Before" is the dialog's default, so the new staves are tracks 1 and 2, treble (0)
            // above bass (1), and the old track 1 has moved down to 3.
            seen.pianoClefs[0] = score->GetTrack(1)->GetClef();
            seen.pianoClefs[1] = score->GetTrack(2)->GetClef();
            seen.pianoBraced = score->GetTrack(1)->IsGrandStaffTop();
            seen.pianoMovedDown = name(3);
        }
        choose(57643);
        seen.pianoUndone = bytes();

        // The library's clarinet in B flat (row 19) as a single staff.
        fw::uitest::OnNextModal([](CDialog& d) {
            // The two plain staves come first and the library's rows count from 1 in the comment
            // above, so row 19 is entry 2 + 18 = 20.
            static_cast<CAddTrackDlg&>(d).SetComboSel(CAddTrackDlg::kStaffCombo, 2 + 18);
            fw::uitest::ClickControl(&d, IDOK);
        });
        choose(33007);
        if (CTrack* t = score->GetTrack(1)) {
            seen.clarinetName = t->GetFullName();
            seen.clarinetShort = t->GetAbbreviation();
            seen.clarinetTransposition = t->GetTransposition();
            // Programs are counted from 0, so the 71 expected here is number 72 in the General
            // MIDI list, the clarinet.
            seen.clarinetProgram = t->GetVoiceProgram(0);
            seen.clarinetChannel = t->GetVoiceChannel(0);
            seen.clarinetVoices = t->GetVoiceCount();
        }
        choose(57643);
        seen.clarinetUndone = bytes();
        seen.modals = fw::uitest::ModalsRun();
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    ASSERT_FALSE(seen.start.empty());
    // The hook works with track index 1, so a score with fewer than two tracks would make the
    // results below meaningless.
    ASSERT_GE(seen.tracks, 2);
    EXPECT_EQ(seen.libraryCount, 65) << "the built-in instruments";
    EXPECT_EQ(seen.staffEntries, 2 + 65) << "treble, bass, then the library's instruments";
    EXPECT_EQ(seen.firstEntry, "Alto");
    EXPECT_EQ(seen.lastEntry, "Xylophone");
    EXPECT_EQ(seen.cancelledTracks, seen.tracks);
    EXPECT_EQ(seen.cancelledUndos, seen.undos) << "Cancel makes no undo step";
    EXPECT_EQ(seen.cancelled, seen.start);

    EXPECT_EQ(seen.percussionTracks, seen.tracks + 1);
    EXPECT_EQ(seen.percussionNeighbour, "kept") << "after the current track";
    EXPECT_EQ(seen.percussionKind, 1);
    EXPECT_EQ(seen.percussionChannels, std::vector<int>(8, 9)) << "every voice on MIDI channel 10";
    EXPECT_EQ(seen.percussionUndone, seen.start);

    EXPECT_EQ(seen.pianoTracks, seen.tracks + 2);
    EXPECT_EQ(seen.pianoClefs[0], 0);
    EXPECT_EQ(seen.pianoClefs[1], 1);
    EXPECT_TRUE(seen.pianoBraced);
    EXPECT_EQ(seen.pianoUndone, seen.start);

    EXPECT_EQ(seen.clarinetName, "Clarinet in Bb");
    EXPECT_EQ(seen.clarinetShort, "Bb Cl.");
    EXPECT_EQ(seen.clarinetTransposition, 2) << "written a tone above its sound";
    EXPECT_EQ(seen.clarinetProgram, 71);
    EXPECT_EQ(seen.clarinetChannel, 0) << "the instrument's channel";
    EXPECT_EQ(seen.clarinetVoices, 1);
    EXPECT_EQ(seen.clarinetUndone, seen.start);
    // One dialog for each choice of the command: the cancelled one, the percussion, the piano and
    // the clarinet. Dialogs of other kinds are not counted.
    EXPECT_EQ(std::count(seen.modals.begin(), seen.modals.end(), CAddTrackDlg::kTemplateId), 4);
}

// Score > Insert Track and Delete Track through the menu bar: a treble staff goes in at the
// current track, a track comes out, and each undoes byte for byte; the only track cannot go.
TEST_F(AppLifeTest, TheScoreMenuInsertsAndDeletesTracksAndUndoesThem) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        std::vector<std::uint8_t> start, inserted, undone, redone, deleted, deleteUndone, deleteRedone;
        int tracksAtStart = 0, tracksInserted = 0, tracksDeleted = 0, clefInserted = -1;
        fw::MenuBarEntryState insert, remove, removeOnlyTrack;
        int tracksOnlyOne = 0;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        auto bytes = [doc] { return ScoreFile::WriteToBytes(*doc->GetScore(), *doc); };
        // The answer of the dialog, where a command has one, must be laid in before this is
        // called, because the command returns after its dialog has closed.
        auto choose = [&](UINT id) {
            auto state = fw::ChooseFromMenuBar(frame, id);
            fw::uitest::RunUntilIdle();
            return state;
        };
        doc->location.insertionPlaced = 1;
        doc->location.trackIndex = 1;
        // The marks' places are stored too, and the window's first paint works them out: the
        // score the operation finds is the painted one.
        fw::uitest::RunUntilIdle();
        seen.start = bytes();
        seen.tracksAtStart = doc->GetScore()->GetTrackCount();
        // The dialog's defaults: a treble staff before the current track.
        fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
        // Opens the dialog, which the answer given above closes with OK and nothing changed in it.
        seen.insert = choose(33007);
        seen.tracksInserted = doc->GetScore()->GetTrackCount();
        // Index 1 is where the current track was, so with the default place the new staff has
        // taken that index.
        if (CTrack* t = doc->GetScore()->GetTrack(1)) seen.clefInserted = t->GetClef();
        seen.inserted = bytes();
        // Undo, redo and undo again: the second undo brings the score back to its start, so the
        // deletion that follows is measured against the same bytes as the insertion.
        choose(57643);
        seen.undone = bytes();
        choose(57644);
        seen.redone = bytes();
        choose(57643);
        // The first track is deleted and not the one the insertion used, so the command has to
        // follow the current track.
        doc->location.trackIndex = 0;
        seen.remove = choose(33008);
        seen.tracksDeleted = doc->GetScore()->GetTrackCount();
        seen.deleted = bytes();
        choose(57643);
        seen.deleteUndone = bytes();
        choose(57644);
        seen.deleteRedone = bytes();
        choose(57643);
        while (doc->GetScore()->GetTrackCount() > 1) doc->GetScore()->DeleteTrack(0);
        // The other tracks have just been removed from the score directly, outside the undo list,
        // which is why this comes last. The index is set to the one track that is left before the
        // entry is looked at.
        doc->location.trackIndex = 0;
        seen.removeOnlyTrack = fw::ChooseFromMenuBar(frame, 33008, false);
        seen.tracksOnlyOne = doc->GetScore()->GetTrackCount();
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    ASSERT_FALSE(seen.start.empty());
    ASSERT_GE(seen.tracksAtStart, 2);
    EXPECT_TRUE(seen.insert.enabled);
    EXPECT_EQ(seen.tracksInserted, seen.tracksAtStart + 1);
    EXPECT_EQ(seen.clefInserted, 0) << "a treble staff at the current track";
    // Undo gives the file back and redo the edit, byte for byte.
    EXPECT_NE(seen.inserted, seen.start);
    EXPECT_EQ(seen.undone, seen.start);
    EXPECT_EQ(seen.redone, seen.inserted);
    EXPECT_TRUE(seen.remove.enabled);
    EXPECT_EQ(seen.tracksDeleted, seen.tracksAtStart - 1);
    EXPECT_NE(seen.deleted, seen.start);
    EXPECT_EQ(seen.deleteUndone, seen.start);
    EXPECT_EQ(seen.deleteRedone, seen.deleted);
    EXPECT_FALSE(seen.removeOnlyTrack.enabled) << "the only track cannot be deleted";
    EXPECT_EQ(seen.tracksOnlyOne, 1);
}

namespace {

TEST_F(AppLifeTest, PlayAndStopOfTheTransportPlayTheActiveScoreThroughTheChosenOutput) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    // The saved configuration is copied and only the synthesizer is changed, so the other settings
    // of the process stay as they are.
    fw::midi::Config config = saved;
    config.synth = false;  // the loopback output is the first, so start-up opens it
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::uitest::Session session;
    TestApp app;
    int stateWhilePlaying = -1, stateAfterStop = -1;
    std::vector<fw::midi::loopback::Captured> log;
    app.whileRunning = [&](TestApp& a) {
        if (!a.GetActiveDocument()) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // Freezes the clock at its present reading. From here on time moves only by Advance, and
        // it does not jump for anything that start-up timed by the running clock.
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::midi::loopback::ClearLog();
        frame->SendMessage(WM_COMMAND, 2502, 0);  // play
        stateWhilePlaying = GetTransportState();
        fw::clocktest::Advance(4000);
        frame->SendMessage(WM_COMMAND, 2501, 0);  // stop
        stateAfterStop = GetTransportState();
        // Copied before the ports are cleared after the run.
        log = fw::midi::loopback::Log();
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(stateWhilePlaying, 1);
    EXPECT_EQ(stateAfterStop, 0);
    // Every note struck got its note-off (a note-off or a note-on of velocity 0).
    std::map<int, int> down;
    int struck = 0;
    for (const fw::midi::loopback::Captured& c : log) {
        // One number for channel and key together, so the same key on two channels is counted
        // apart: key 60 on the second channel gives 1 * 128 + 60 = 188.
        const int kind = c.bytes[0] & 0xF0, key = (c.bytes[0] & 15) * 128 + c.bytes[1];
        if (kind == 0x90 && c.bytes[2] != 0) {
            ++down[key];
            ++struck;
        } else if (kind == 0x80 || kind == 0x90) {
            --down[key];
        }
    }
    EXPECT_GE(struck, 4);
    // Notes still sounding after the stop would leave a count above 0. A count below 0 is
    // accepted, since ending a silent key does no harm.
    for (const auto& [key, n] : down) EXPECT_LE(n, 0) << key;
}

// Home, then Space, plays from the score's first beat also after a stop left the insertion
// point inside a later bar. The mixed score's first beat sounds track 0's C major chord (60, 64,
// 67) and track 1's whole C3-G3 (48, 55) under voice 1's D (62); its next notes come a quarter
// (480 ticks, 625 ms at the score's 96 to the quarter) later. So the note-ons of the first 5 ms
// are those six keys.
TEST_F(AppLifeTest, HomeThenSpacePlaysFromTheFirstBeatOfTheScore) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        int stoppedBar = -1, stoppedTick = -1, homeBar = -1, homeTick = -1, state = -1;
        std::vector<int> firstKeys, rewindKeys;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        CView* view = wnd ? wnd->GetActiveView() : nullptr;
        if (!doc || !view) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // The later times of this test are exact to the tick, which they can be only on a clock
        // that stands still between the steps.
        fw::clocktest::SetManual(fw::GetTickCount());
        // The note-ons of the first 5 ms after a start.
        const auto startKeys = [] {
            // Long enough for the notes due at the start to go out and far short of the next ones,
            // which come after 625 ms.
            fw::clocktest::Advance(5);
            std::vector<int> keys;
            for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
                if ((c.bytes[0] & 0xF0) == 0x90 && c.bytes[2] != 0) keys.push_back(c.bytes[1]);
            // The notes of one moment may go out in whatever order, so they are sorted before they
            // are compared with the chord.
            std::sort(keys.begin(), keys.end());
            return keys;
        };
        const auto stop = [view] {
            // The same key starts and stops, so this must be called only while the score plays.
            fw::uitest::Key(view, VK_SPACE);  // Space while playing stops
            fw::uitest::RunUntilIdle();
        };
        // Played for 3.5 s: bar 1 lasts 2.5 s at 96 to the quarter, and bar 2 is at 90, so the stop
        // comes a second into bar 2, at tick 1000 x 90 x 480 / 60000 = 720, and leaves the
        // insertion point there.
        fw::uitest::Key(view, VK_SPACE);
        fw::uitest::RunUntilIdle();
        fw::clocktest::Advance(3500);
        stop();
        // Read after the stop: the bar is an index, so the second bar is 1, and the time is the
        // tick within it.
        seen.stoppedBar = doc->location.barIndex;
        seen.stoppedTick = int(doc->location.time);
        fw::uitest::Key(view, VK_HOME);
        fw::uitest::RunUntilIdle();
        seen.homeBar = doc->location.barIndex;
        seen.homeTick = int(doc->location.time);
        // Cleared just before the start, so that the notes of the first playback and the note-offs
        // of its stop are not taken for the new start.
        fw::midi::loopback::ClearLog();
        fw::uitest::Key(view, VK_SPACE);
        fw::uitest::RunUntilIdle();
        seen.state = GetTransportState();
        seen.firstKeys = startKeys();
        stop();
        // Rewind, then Play, gives the same start.
        frame->SendMessage(WM_COMMAND, CTransport::kRewind, 0);
        // The Rewind button has to move the start as Home does. The log is emptied again, so the
        // two lists of keys are gathered in the same way.
        fw::midi::loopback::ClearLog();
        frame->SendMessage(WM_COMMAND, 2502, 0);
        seen.rewindKeys = startKeys();
        frame->SendMessage(WM_COMMAND, 2501, 0);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.stoppedBar, 1) << "a stop leaves the insertion point where playback stopped";
    EXPECT_EQ(seen.stoppedTick, 720);
    EXPECT_EQ(seen.homeBar, 0);
    EXPECT_EQ(seen.homeTick, 0);
    EXPECT_EQ(seen.state, 1) << "Space plays";
    const std::vector<int> chord{48, 55, 60, 62, 64, 67};
    EXPECT_EQ(seen.firstKeys, chord);
    EXPECT_EQ(seen.rewindKeys, chord);
}

// The redirect dialog of a track: it lists "None" and the chosen ports and shows the track's
// device; OK stores the two ports, a redirect with only one of them set is kept but makes no
// entry of the redirect table, both set make one; Cancel and Clear.
TEST_F(AppLifeTest, ARedirectWithOnePortSetIsStoredButDoesNothing) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop A");
    fw::midi::loopback::AddInput("Loop In");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        // The ports start at -2 because -1 is a proper value here, meaning that no port is set.
        int outputOnly = -2, inputOnly = -2, tableOnly = -1, tableBoth = -1, afterCancel = -2, afterClear = -2;
        int outputId = -1, inputId = -1, bothOutput = -2, bothInput = -2;
        std::vector<std::string> outputs, inputs;
        std::string device;
        bool ok = false, cancelled = true;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc || !doc->GetScore() || !g_app.outPorts || !g_app.inPorts) return;
        CTrack* track = doc->GetScore()->GetTrack(0);
        if (!track) return;
        seen.outputId = g_app.outPorts->GetCount() > 0 ? g_app.outPorts->GetIdAt(0) : -1;
        seen.inputId = g_app.inPorts->GetCount() > 0 ? g_app.inPorts->GetIdAt(0) : -1;
        // Reads the texts while the dialog is open, because its controls are gone when the call
        // that runs it returns. The first entry is "None", so the first port is entry 1.
        auto entries = [](CDialog& d, int id) {
            std::vector<std::string> out;
            auto* combo = static_cast<CComboBox*>(d.GetDlgItem(id));
            for (int i = 0; i < combo->GetCount(); ++i) {
                CString text;
                combo->GetLBText(i, text);
                out.emplace_back(text.c_str());
            }
            return out;
        };
        // The redirect output alone.
        fw::uitest::OnNextModal([&](CDialog& d) {
            seen.outputs = entries(d, CRedirectDlg::kOutput);
            seen.inputs = entries(d, CRedirectDlg::kInput);
            char text[160] = {};
            d.GetDlgItemText(CRedirectDlg::kDevice, text, sizeof text);
            seen.device = text;
            static_cast<CComboBox*>(d.GetDlgItem(CRedirectDlg::kOutput))->SetCurSel(1);
            fw::uitest::ClickControl(&d, IDOK);
        });
        seen.ok = RunRedirectDialog(*track);
        // Both fields are read from the track itself. The output now holds a port id, while the
        // input, which was left at "None", must be -1.
        seen.outputOnly = rec::Get<std::int16_t>(track, CTrack::kRedirectPort);
        seen.inputOnly = rec::Get<std::int16_t>(track, CTrack::kInputPort);
        // The redirect table is built on the idle pass, so without this call it would still show
        // the state before the dialog.
        a.OnIdle(0);
        seen.tableOnly = int(g_app.redirects.size());
        // Both: one entry.
        fw::uitest::OnNextModal([&](CDialog& d) {
            static_cast<CComboBox*>(d.GetDlgItem(CRedirectDlg::kInput))->SetCurSel(1);
            fw::uitest::ClickControl(&d, IDOK);
        });
        RunRedirectDialog(*track);
        // The second dialog touches the input alone, so the output found here is the one the first
        // dialog stored and this one has shown again.
        seen.bothOutput = rec::Get<std::int16_t>(track, CTrack::kRedirectPort);
        seen.bothInput = rec::Get<std::int16_t>(track, CTrack::kInputPort);
        a.OnIdle(0);
        seen.tableBoth = int(g_app.redirects.size());
        // Clear, then Cancel: nothing changes.
        fw::uitest::OnNextModal([&](CDialog& d) {
            fw::uitest::ClickControl(&d, CRedirectDlg::kClear);
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        // The dialog reports false when it is cancelled. Clear was clicked before that, so an
        // unchanged output shows that Clear works on the dialog's controls and not on the track.
        seen.cancelled = !RunRedirectDialog(*track);
        seen.afterCancel = rec::Get<std::int16_t>(track, CTrack::kRedirectPort);
        // Clear and OK: none.
        fw::uitest::OnNextModal([&](CDialog& d) {
            fw::uitest::ClickControl(&d, CRedirectDlg::kClear);
            fw::uitest::ClickControl(&d, IDOK);
        });
        RunRedirectDialog(*track);
        // The two values are joined with a bitwise and: -1 has all its bits set, so the result is
        // -1 only if both fields are -1.
        seen.afterClear = rec::Get<std::int16_t>(track, CTrack::kRedirectPort) & rec::Get<std::int16_t>(track, CTrack::kInputPort);
        a.OnIdle(0);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    ASSERT_GE(seen.outputId, 0);
    ASSERT_GE(seen.inputId, 0);
    EXPECT_EQ(seen.outputs, (std::vector<std::string>{"None", "Loop A"}));
    EXPECT_EQ(seen.inputs, (std::vector<std::string>{"None", "Loop In"}));
    EXPECT_FALSE(seen.device.empty());
    EXPECT_TRUE(seen.ok);
    EXPECT_EQ(seen.outputOnly, seen.outputId);
    EXPECT_EQ(seen.inputOnly, -1);
    EXPECT_EQ(seen.tableOnly, 0) << "one port set makes no redirect";
    EXPECT_EQ(seen.bothOutput, seen.outputId);
    EXPECT_EQ(seen.bothInput, seen.inputId);
    EXPECT_EQ(seen.tableBoth, 1);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_EQ(seen.afterCancel, seen.outputId);
    EXPECT_EQ(seen.afterClear, -1);
}

// The MIDI ports dialog of the running program: Cancel after changing the selection leaves
// exactly the ports open before; OK with one output opens it alone and moves the metronome's
// and thru's devices to it; OK with no output asks with dialog 279 and, continuing without,
// keeps no output.
TEST_F(AppLifeTest, ThePortsDialogOpensTheChosenPortsAndCancelKeepsThoseOpenBefore) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop A");
    fw::midi::loopback::AddOutput("Loop B");
    // An output that leads into the input named with it, so notes sent to "Keyboard" arrive as if
    // they had been played on "Loop In".
    fw::midi::loopback::AddOutput("Keyboard", "Loop In");
    fw::midi::loopback::AddInput("Loop In");
    fw::uitest::Session session;
    TestApp app;
    // Takes a null list as an empty one. The names are copied, so they can be compared after ports
    // have been closed and opened again.
    auto names = [](const CDevices* list) {
        std::vector<std::string> out;
        for (int i = 0; list && i < list->GetCount(); ++i) out.emplace_back(list->GetAt(i).name);
        return out;
    };
    struct Seen {
        std::vector<std::string> before, afterCancel, afterOne, afterNone;
        bool okOne = false, okNone = false;
        int thruDevice = -2, accented = -2, unaccented = -2, oneId = -1;
        std::vector<UINT> modals;
        std::vector<std::array<int, 3>> testNotes;
        int litRow = -2, litAfter = -2;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        if (!a.GetActiveDocument() || !g_app.outPorts) return;
        seen.before = names(g_app.outPorts);
        // Select the rows of the output list named, the others not.
        auto choose = [](CDialog& d, std::vector<std::string> wanted) {
            // The list allows several rows at once, so a row that is not wanted has to be switched
            // off as well, or the earlier choice would stay beside the new one.
            auto* list = static_cast<CListBox*>(d.GetDlgItem(CMidiPortsDlg::kOutputs));
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                list->SetSel(i, std::find(wanted.begin(), wanted.end(), text.c_str()) != wanted.end());
            }
        };
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::uitest::OnNextModal([&](CDialog& d) {
            // The test notes on the open output, their waits on the dialog's timer.
            auto& ports = static_cast<CMidiPortsDlg&>(d);
            fw::midi::loopback::ClearLog();
            ports.StartTest(g_app.outPorts->GetIdAt(0));
            // The timer is fired by hand, since no time passes by itself on the manual clock. The
            // limit of 200 rounds lets the test fail and not hang if the notes never end.
            for (int i = 0; i < 200 && ports.TestRunning(); ++i) {
                // 1000 / 60 is 16 in whole numbers, slightly less than a sixtieth of a second. The
                // extra millisecond makes a step of 17, so at least one sixtieth passes in every
                // round.
                fw::clocktest::Advance(1000 / 60 + 1);
                fw::uitest::FireTimer(&d, 2);
            }
            for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
                seen.testNotes.push_back({c.bytes[0], c.bytes[1], c.bytes[2]});
            // A key played on the input lights its row for 5/60 s.
            const fw::midi::PortId keyboard = fw::midi::OpenOutput("Keyboard");
            // The row lights when the timer next looks at the input, not when the note arrives, so
            // the timer is fired before the row is read.
            fw::midi::SendShort(keyboard, 0x90, 60, 100);
            fw::uitest::FireTimer(&d, 2);
            seen.litRow = ports.LitRow();
            // 6 * 1000 / 60 + 1 is 101 ms, safely past the 83 ms for which the row stays lit.
            fw::clocktest::Advance(6 * 1000 / 60 + 1);
            fw::uitest::FireTimer(&d, 2);
            seen.litAfter = ports.LitRow();
            // The key is released before the port is closed, so no note is left held on the input.
            fw::midi::SendShort(keyboard, 0x80, 60, 64);
            fw::midi::Close(keyboard);
            // The test notes and the lit row come first in the same dialog; this changed selection
            // is what the Cancel after it has to throw away.
            choose(d, {"Loop B"});
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        static_cast<CFrameWnd*>(a.m_pMainWnd)->SendMessage(WM_COMMAND, 36401, 0);  // the ports command
        seen.afterCancel = names(g_app.outPorts);
        fw::uitest::OnNextModal([&](CDialog& d) {
            choose(d, {"Loop B"});
            fw::uitest::ClickControl(&d, IDOK);
        });
        // Runs the dialog directly, so that its result can be read. Sent as a command, as above,
        // it would give none.
        seen.okOne = RunPortsDialog();
        seen.afterOne = names(g_app.outPorts);
        // The id of the one port open now. The thru device and both click devices must have moved
        // to it, as they would otherwise name a port that is no longer open.
        seen.oneId = g_app.outPorts->GetCount() == 1 ? g_app.outPorts->GetIdAt(0) : -1;
        seen.thruDevice = g_preferences.Word(Preferences::kThruDevice);
        // The device is the word 6 bytes into the click's record, for the accented and the
        // unaccented click alike.
        seen.accented = g_preferences.Word(Preferences::kAccentedClick + 6);
        seen.unaccented = g_preferences.Word(Preferences::kUnaccentedClick + 6);
        fw::uitest::OnNextModal([&](CDialog& d) {
            choose(d, {});
            // The answer for the question is given from inside the first dialog, just before its
            // OK, because OK is what opens it. Set any earlier, it would have been used up by the
            // ports dialog itself.
            fw::uitest::OnNextModal([](CDialog& ask) { ask.EndDialog(IDOK); });  // continue without
            fw::uitest::ClickControl(&d, IDOK);
        });
        seen.okNone = RunPortsDialog();
        seen.afterNone = names(g_app.outPorts);
        seen.modals = fw::uitest::ModalsRun();
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    ASSERT_FALSE(seen.before.empty());
    EXPECT_EQ(seen.afterCancel, seen.before);
    EXPECT_TRUE(seen.okOne);
    EXPECT_EQ(seen.afterOne, std::vector<std::string>{"Loop B"});
    EXPECT_EQ(seen.thruDevice, seen.oneId);
    EXPECT_EQ(seen.accented, seen.oneId);
    EXPECT_EQ(seen.unaccented, seen.oneId);
    EXPECT_TRUE(seen.okNone);
    EXPECT_TRUE(seen.afterNone.empty());
    // 278 is the ports dialog, and 279 the question that comes when it is closed without an
    // output.
    EXPECT_NE(std::find(seen.modals.begin(), seen.modals.end(), 278u), seen.modals.end());
    EXPECT_NE(std::find(seen.modals.begin(), seen.modals.end(), 279u), seen.modals.end());
    // Three short notes of key 67 and one of key 63 on the first channel.
    const std::vector<std::array<int, 3>> notes = {{0x90, 67, 64}, {0x80, 67, 0}, {0x90, 67, 64}, {0x80, 67, 0},
                                                   {0x90, 67, 64}, {0x80, 67, 0}, {0x90, 63, 64}, {0x80, 63, 0}};
    EXPECT_EQ(seen.testNotes, notes);
    EXPECT_EQ(seen.litRow, 0) << "the input's row lit";
    EXPECT_EQ(seen.litAfter, -1) << "and dark again";
}

// The metronome dialog of the running program (command 36204): its test plays one accented and
// three unaccented clicks, each followed by its pause; a chord played on the input sets the
// focused note field; Cancel leaves the preferences as they were.
TEST_F(AppLifeTest, TheMetronomeDialogsTestPlaysFourClicksAndAChordSetsTheFocusedNote) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::midi::loopback::AddOutput("Keyboard", "Loop In");
    fw::midi::loopback::AddInput("Loop In");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        std::vector<std::array<int, 3>> clicks;
        std::vector<int> at;
        int noteAfterChord = -1, velocityAfterChord = -1;
        bool restored = false;
        bool ran = false;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        if (!a.GetActiveDocument()) return;
        fw::clocktest::SetManual(fw::GetTickCount());
        // A copy of all the preference bytes. The dialog may work on them while it is open, and
        // Cancel has to give back every one.
        const std::vector<std::uint8_t> before(g_preferences.bytes, g_preferences.bytes + Preferences::kSize);
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& metro = static_cast<CMetroDlg&>(d);
            seen.ran = true;
            // Emptied in the dialog and before the click on the test button, so that the first
            // message in the log is the first click's note-on.
            fw::midi::loopback::ClearLog();
            fw::uitest::ClickControl(&d, CMetroDlg::kTest);
            // After the click is delivered: the clicks' waits run on the dialog's timer.
            fw::uitest::Call([&] {
                // When each message went out, in 1/60 s.
                std::size_t sent = fw::midi::loopback::Log().size();
                // The first note-on goes out as soon as the button is clicked, before this runs,
                // so what is already in the log gets the present time.
                seen.at.assign(sent, GetTicks());
                for (int i = 0; i < 600 && metro.TestRunning(); ++i) {
                    fw::clocktest::Advance(1000 / 60 + 1);
                    fw::uitest::FireTimer(&d, 2);
                    // A message is given the time of the step in which it was found, which may be
                    // one step after it fell due. The check of the pauses allows one sixtieth more
                    // for this.
                    for (; sent < fw::midi::loopback::Log().size(); ++sent) seen.at.push_back(GetTicks());
                }
                for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
                    seen.clicks.push_back({c.bytes[0], c.bytes[1], c.bytes[2]});
                // A chord of one key while the accented note field has the focus.
                metro.GotoControl(CMetroDlg::kAccented.note);
                // This chord is put straight into the input queue, without a port, and the next
                // comes through the loopback port, so both ways in are tried. The chord counts as
                // finished when its key is released, which is why a note-off follows.
                TheInputQueue().Put(0, 0x90, 60, 100);
                TheInputQueue().Put(0, 0x80, 60, 64);
                fw::uitest::FireTimer(&d, 2);
                seen.noteAfterChord = metro.GetComboSel(CMetroDlg::kAccented.note);
                // A chord played on the loopback keyboard while the unaccented velocity field
                // has the focus.
                metro.GotoControl(CMetroDlg::kUnaccented.velocity);
                // Here the focus is on a velocity field, so of key 62 and velocity 77 the dialog
                // has to take the 77.
                const fw::midi::PortId keyboard = fw::midi::OpenOutput("Keyboard");
                fw::midi::SendShort(keyboard, 0x90, 62, 77);
                fw::midi::SendShort(keyboard, 0x80, 62, 64);
                fw::midi::Close(keyboard);
                fw::uitest::FireTimer(&d, 2);
                seen.velocityAfterChord = metro.GetNumericField(CMetroDlg::kUnaccented.velocity);
            });
            // Queued after the call above, so the dialog is cancelled only when the clicks and
            // both chords are done.
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        static_cast<CFrameWnd*>(a.m_pMainWnd)->SendMessage(WM_COMMAND, 36204, 0);
        // The chords changed fields of the dialog, so this also shows that such changes are
        // dropped on Cancel.
        seen.restored = std::equal(before.begin(), before.end(), g_preferences.bytes);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.ran);
    // The preferences' sounds: the accented key 76 at 120, the unaccented at 80, channel 10.
    const std::vector<std::array<int, 3>> clicks = {{0x99, 76, 120}, {0x89, 76, 0}, {0x99, 76, 80}, {0x89, 76, 0},
                                                    {0x99, 76, 80},  {0x89, 76, 0}, {0x99, 76, 80}, {0x89, 76, 0}};
    EXPECT_EQ(seen.clicks, clicks);
    // Each click lasts its duration in 1/60 s (50 ticks: 3, 40 ticks: 2), then a pause of 16.
    const int waits[] = {3, 16, 2, 16, 2, 16, 2};
    // Eight messages for four clicks, a note-on and a note-off each. The loop below reads up to
    // index 7, so the number must be right before it starts.
    ASSERT_EQ(seen.at.size(), 8u);
    for (int i = 0; i < 7; ++i) {
        // Traced from the first message: 3 sixtieths to the end of the accented click, 16 of
        // silence, 2 for the next click, 16 again, and so on for seven gaps.
        EXPECT_GE(seen.at[i + 1] - seen.at[i], waits[i]) << i;
        EXPECT_LE(seen.at[i + 1] - seen.at[i], waits[i] + 1) << i;
    }
    EXPECT_EQ(seen.noteAfterChord, 60);
    EXPECT_EQ(seen.velocityAfterChord, 77);
    EXPECT_TRUE(seen.restored);
}

// The metronome dialog's device lists are the combined output list (the engine's instruments
// first, numbered); a click device the list does not hold selects no entry and is kept when the
// controls are read, on a channel change and on OK.
TEST_F(AppLifeTest, TheMetronomesDevicesAreTheCombinedListAndAnUnlistedDeviceIsKept) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    testsupport::FakeEngine engine;
    // Gives the fake engine an instrument whose device id is 2000. It has to come first in the
    // list, before the MIDI output.
    engine.AddSlot(2000, "Strings");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        std::vector<std::string> devices;
        int accentedSel = -2, unaccentedSel = -2, accented = 0, unaccented = 0, unaccentedChannel = -1;
        bool ran = false;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        // The second condition keeps the hook from running the dialog again once it has done so.
        if (!a.GetActiveDocument() || seen.ran) return;
        const int accented = Preferences::kAccentedClick, unaccented = Preferences::kUnaccentedClick;
        // The two clicks get one device that is in the list and one that is not, so a single run
        // of the dialog shows both ways of treating them.
        g_preferences.SetWord(accented + 6, 2000);
        g_preferences.SetWord(unaccented + 6, 77);  // no port of the list
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& metro = static_cast<CMetroDlg&>(d);
            seen.ran = true;
            auto* devices = static_cast<CComboBox*>(d.GetDlgItem(CMetroDlg::kAccented.device));
            for (int i = 0; i < devices->GetCount(); ++i) {
                CString text;
                devices->GetLBText(i, text);
                seen.devices.emplace_back(text.c_str());
            }
            seen.accentedSel = metro.GetComboSel(CMetroDlg::kAccented.device);
            // -1 is an empty selection. Reading the controls must not turn it into a device, or
            // opening the dialog and closing it with OK would change a setting the user never
            // touched.
            seen.unaccentedSel = metro.GetComboSel(CMetroDlg::kUnaccented.device);
            metro.SetComboSel(CMetroDlg::kUnaccented.channel, 4);
            // The selection was made by the program and not by a click, so the dialog is told of
            // it by hand and then reads its controls. The unlisted device has to come through that
            // reading as well as the one on OK.
            metro.OnControl(CMetroDlg::kUnaccented.channel);
            fw::uitest::ClickControl(&d, IDOK);
        });
        static_cast<CFrameWnd*>(a.m_pMainWnd)->SendMessage(WM_COMMAND, 36204, 0);
        seen.accented = g_preferences.Word(accented + 6);
        seen.unaccented = g_preferences.Word(unaccented + 6);
        // The channel is the word after the device, 8 bytes into the click's record. Its change to
        // 4 shows that the controls really were read while the device stayed 77.
        seen.unaccentedChannel = g_preferences.Word(unaccented + 8);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.devices, (std::vector<std::string>{"1 - Strings 1", "2 - Loop Out"}));
    EXPECT_EQ(seen.accentedSel, 0);
    EXPECT_EQ(seen.unaccentedSel, -1);
    EXPECT_EQ(seen.accented, 2000);
    EXPECT_EQ(seen.unaccented, 77);
    EXPECT_EQ(seen.unaccentedChannel, 4);
}

// The recording options dialog of the running program (command 36400): "One Voice" switches
// the transcription on; with "Type" all the kind boxes are greyed; a chord played on the input
// sets the split key; OK keeps what was set, Cancel gives the preferences back.
TEST_F(AppLifeTest, TheRecordingOptionsDialogsOneVoiceTranscribesAndAChordSetsTheSplitKey) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::midi::loopback::AddOutput("Keyboard", "Loop In");
    fw::midi::loopback::AddInput("Loop In");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        bool transcribeOnByOneVoice = false, kindsGreyedForAll = false, kindsOnForOnly = false;
        int splitKey = -1;
        bool kept = false, restored = false;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        if (!a.GetActiveDocument()) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        // The three settings start switched off, so the values 1 found after OK must come from the
        // clicks in the dialog.
        g_preferences.SetByte(Preferences::kTranscribe, 0);
        g_preferences.SetByte(Preferences::kOneVoice, 0);
        g_preferences.SetByte(Preferences::kFilterType, 0);
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CRecordDlg&>(d);
            // Read before the first click: with the type filter at 0 the boxes for the kinds have
            // nothing to choose and must be disabled.
            seen.kindsGreyedForAll = !d.GetDlgItem(CRecordDlg::kFirstKind)->IsWindowEnabled();
            fw::uitest::ClickControl(&d, CRecordDlg::kOneVoice);
            fw::uitest::ClickControl(&d, CRecordDlg::kOnly);
            // Placed in the queue behind the two clicks, so the check boxes are looked at after
            // both have taken effect.
            fw::uitest::Call([&] {
                seen.transcribeOnByOneVoice = dlg.GetCheck(CRecordDlg::kTranscribe);
                seen.kindsOnForOnly = d.GetDlgItem(CRecordDlg::kLastKind)->IsWindowEnabled();
                const fw::midi::PortId keyboard = fw::midi::OpenOutput("Keyboard");
                fw::midi::SendShort(keyboard, 0x90, 48, 100);
                fw::midi::SendShort(keyboard, 0x80, 48, 64);
                fw::midi::Close(keyboard);
                // The dialog looks at the input on its timer. Firing it once hands the finished
                // chord, key 48, to the split field.
                fw::uitest::FireTimer(&d, 2);
            });
            fw::uitest::ClickControl(&d, IDOK);
        });
        frame->SendMessage(WM_COMMAND, 36400, 0);
        seen.splitKey = g_preferences.Byte(Preferences::kSplitPitch);
        seen.kept = g_preferences.Byte(Preferences::kTranscribe) == 1 && g_preferences.Byte(Preferences::kOneVoice) == 1 &&
                    g_preferences.Byte(Preferences::kFilterType) == 1;
        // Taken after the first dialog, so the preferences to be given back are those that its OK
        // has just stored and not the ones from the start.
        const std::vector<std::uint8_t> before(g_preferences.bytes, g_preferences.bytes + Preferences::kSize);
        fw::uitest::OnNextModal([&](CDialog& d) {
            // Two changes are made before the Cancel, so an unchanged preference block means that
            // they were undone and not that nothing happened.
            fw::uitest::ClickControl(&d, CRecordDlg::kExcept);
            fw::uitest::ClickControl(&d, CRecordDlg::kSplit);
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        frame->SendMessage(WM_COMMAND, 36400, 0);
        seen.restored = std::equal(before.begin(), before.end(), g_preferences.bytes);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.kindsGreyedForAll);
    EXPECT_TRUE(seen.transcribeOnByOneVoice);
    EXPECT_TRUE(seen.kindsOnForOnly);
    EXPECT_EQ(seen.splitKey, 48);
    EXPECT_TRUE(seen.kept);
    EXPECT_TRUE(seen.restored);
}

// At rest (nothing playing, the pointer off the page) the score window's tick slows to half the
// caret's blink, so the program sleeps; the transport's play quickens it to 60 a second at once,
// and it slows again after the stop.
TEST_F(AppLifeTest, AtRestTheScoreWindowsTickSlowsAndPlayQuickensIt) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::uitest::Session session;
    TestApp app;
    UINT atRest = 0, playing = 0, stopped = 0;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        CTransport* bar = g_app.transport;
        auto* view = doc ? dynamic_cast<CZelView*>(doc->view) : nullptr;
        if (!view || !bar) return;
        // With the clock held still, nothing that is timed can fall due while the speed of the
        // tick is read.
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::uitest::RunUntilIdle();
        // The window works out its next interval on a tick. Calling it by hand gives the resting
        // value without waiting for the timer.
        view->OnTick();
        atRest = view->tickMs;
        fw::uitest::Click(&bar->buttons[3], 12, 12);  // play
        fw::uitest::RunUntilIdle();
        // Read without a call of OnTick, so the quicker tick must come from the play command
        // itself. If it waited for the next slow tick, playback would start with a visible delay.
        playing = view->tickMs;
        fw::clocktest::Advance(500);
        fw::uitest::Click(&bar->buttons[2], 12, 12);  // stop
        fw::uitest::RunUntilIdle();
        // The return to the slow tick may take one tick, so here OnTick is called before the value
        // is read.
        view->OnTick();
        stopped = view->tickMs;
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    // Worked out from the system's blink time, as this may differ between machines: a blink of 530
    // ms gives 265. It is not allowed to fall below a sixtieth of a second, 16 ms.
    const UINT slow = std::max<UINT>(1000 / 60, UINT(fw::GetCaretBlinkTime()) / 2);
    EXPECT_EQ(atRest, slow);
    // With a very short blink time the slow tick would equal the quick one and the comparison
    // above would prove nothing. This line excludes that.
    EXPECT_GT(atRest, 1000u / 60);
    EXPECT_EQ(playing, 1000u / 60);
    EXPECT_EQ(stopped, slow);
}

// The pointer resting over a page keeps the tick slow: nothing is polled. A tool key typed there
// (E, the erase tool) is hovered again at the idle turn after it, so the pointer takes the
// erase tool's shape at once; the idle turns after it, with no input, hover nothing again.
TEST_F(AppLifeTest, APointerRestingOverAPageSleepsAndATypedToolKeyHoversAtOnce) {
    fw::uitest::Session session;
    TestApp app;
    UINT resting = 0, afterKey = 0, afterQuietTurn = 0;
    bool overPage = false;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* view = doc ? dynamic_cast<CZelView*>(doc->view) : nullptr;
        auto* pane = doc ? dynamic_cast<CPagePane*>(doc->currentPane) : nullptr;
        if (!view || !pane) return;
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::uitest::RunUntilIdle();
        RECT place;
        pane->GetWindowRect(&place);
        // The middle of the pane in screen coordinates. The pointer is placed there without a
        // mouse message, so it rests over the page and has not moved.
        fw::SetCursorPos(int(place.left + place.right) / 2, int(place.top + place.bottom) / 2);
        overPage = pane->IsUnderPointer();
        view->OnTick();
        resting = view->tickMs;
        fw::uitest::Key(view, 'E');
        fw::uitest::RunUntilIdle();
        // The key changes the tool, and the idle pass after it is what looks again at the thing
        // under the pointer. No mouse move is sent, so the new shape can come only from there.
        a.OnIdle(0);
        afterKey = fw::CurrentCursor();
        // The pointer's shape is cleared, so a second hover would show by setting it again. It has
        // to stay 0 through a quiet idle pass and a tick.
        fw::SetCursor(0);
        a.OnIdle(0);
        view->OnTick();
        afterQuietTurn = fw::CurrentCursor();
        fw::uitest::Key(view, 'E');  // the tool as it was
        fw::uitest::RunUntilIdle();
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    // Without the pointer over the page the slow tick would be the ordinary one, and the test
    // would show nothing about resting on a page.
    ASSERT_TRUE(overPage);
    EXPECT_EQ(resting, std::max<UINT>(1000 / 60, UINT(fw::GetCaretBlinkTime()) / 2));
    EXPECT_EQ(afterKey, 503u) << "the erase tool's pointer";
    EXPECT_EQ(afterQuietTurn, 0u) << "no input came: nothing was hovered again";
}

// The transport bar of the running frame: start-up docks it along the top at 132 x 33 with the
// five buttons alone; floating it is 316 x 75 with every control; its play button plays the
// active score and its stop button stops it; record while playing stops; the punch-in field
// takes the insertion point, the end of a bar as the next bar's start; docked again it hides
// the fields.
TEST_F(AppLifeTest, TheTransportBarsButtonsPlayAndStopAndDockingHidesItsFields) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        bool floating = false, docked = false, dockedAgain = false, hiddenByCommand = false, shownByCommand = false;
        SIZE floatSize{}, dockSize{};
        bool fieldsShownFloating = false, fieldsHiddenDocked = false, fieldsHiddenAgain = false;
        int afterPlay = -1, afterRecordWhilePlaying = -1, afterStop = -1;
        bool playPressed = false, playReleased = false;
        int punchBar = -1, punchTick = -1;
        bool punchOn = false, punchOff = false;
        int punchedState = -1, punchFromBar = -1, punchToBar = -1;
        int notesSent = 0;
        int thruPort = -1, thruDevice = -2, thruChannel = -1, thruPatch = -1;
        int followedItem = -2, offeredItem = -3;
        bool patchSent = false;
        int patchResentOnNotice = 0;
        std::string floatingPicture, dockedPicture;
    } seen;
    // Declared outside the hook because the pictures are loaded and compared after the run.
    testsupport::TempDir pictures;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        CTransport* bar = g_app.transport;
        if (!doc || !bar) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::uitest::RunUntilIdle();
        // Tells whether six of the fields are all shown, or all hidden, as asked. One field that
        // differs gives false. The first and the last of the five buttons must be visible in both
        // cases.
        auto visible = [bar](bool all) {
            const bool fields[] = {bar->countOff.IsWindowVisible(), bar->punchIn.barPane.IsWindowVisible(),
                                   bar->punchOut.tickPane.IsWindowVisible(), bar->punchButton.IsWindowVisible(),
                                   bar->thruDevice.IsWindowVisible(), bar->thruPatch.IsWindowVisible()};
            for (bool f : fields)
                if (f != all) return false;
            return bar->buttons[0].IsWindowVisible() && bar->buttons[4].IsWindowVisible();
        };
        RECT r;
        seen.docked = !bar->IsFloating();
        bar->GetWindowRect(&r);
        seen.dockSize = SIZE{r.right - r.left, r.bottom - r.top};
        seen.fieldsHiddenDocked = visible(false);
        seen.dockedPicture = pictures.path() + "/docked.png";
        // A picture that could not be saved leaves an empty path, and the ASSERT at the end
        // reports it under the name of its reference.
        if (!bar->SaveImage(seen.dockedPicture)) seen.dockedPicture.clear();

        frame->FloatControlBar(bar, POINT{560, 60});
        fw::uitest::RunUntilIdle();
        seen.floating = bar->IsFloating();
        // Measured inside the window's frame, while the docked size above is that of the whole
        // window.
        bar->GetClientRect(&r);
        seen.floatSize = SIZE{r.right - r.left, r.bottom - r.top};
        seen.fieldsShownFloating = visible(true);
        seen.floatingPicture = pictures.path() + "/floating.png";
        if (!bar->SaveImage(seen.floatingPicture)) seen.floatingPicture.clear();

        // The thru buttons: the device and channel, then the patch, which is sent at once.
        const int port = g_app.outPorts->GetIdAt(0);
        // From here to the next clearing the log holds what the thru choices send, which is
        // searched below for the program change.
        fw::midi::loopback::ClearLog();
        // The output box runs while the button is held; the channel box then waits for a
        // click.
        fw::uitest::Press(&bar->thruDevice, 20, 8);
        // The answers for two boxes in a row, counted from 0: item 0 is the first output and item
        // 2 the third channel, stored as 2.
        testsupport::ChooseInMenuBoxes({0, 2});  // the first output, the third channel
        fw::uitest::RunUntilIdle();
        seen.thruDevice = g_preferences.Word(Preferences::kThruDevice);
        seen.thruChannel = g_preferences.Word(Preferences::kThruChannel);
        // "Follow" is on: the box offers the current track's voice's patch.
        {
            CTrack* track = doc->GetScore()->GetTrack(doc->location.trackIndex);
            const std::int32_t patch = track->GetVoicePatch(std::max(0, int(doc->location.voice)));
            // "None" is the first item of the box, so a program stands one further on: program 5
            // is item 6. A voice with no patch, stored as -1 or with 0xFF in its low byte, is
            // offered as "None", item 0. The thru's own patch is then set to a different program,
            // 99 or 100, so the two cannot be mistaken for each other.
            seen.followedItem = patch == -1 || (patch & 0xFF) == 0xFF ? 0 : int(patch & 0xFF) + 1;
            // A thru patch of its own, which the followed track's replaces in what is offered.
            g_preferences.SetDword(Preferences::kThruPatch, seen.followedItem == 101 ? 99 : 100);
        }
        fw::uitest::Press(&bar->thruPatch, 20, 8);
        // Looks at the box while it is open, between the press and the choice. The open box holds
        // the mouse capture, which is how it is found.
        fw::uitest::Call([&seen] {
            if (auto* box = dynamic_cast<CMenuBox*>(CWnd::GetCapture())) seen.offeredItem = box->current;
        });
        testsupport::ChooseInMenuBoxes({6});  // program 5 ("None" is the first item)
        fw::uitest::RunUntilIdle();
        seen.thruPatch = g_preferences.Dword(Preferences::kThruPatch) & 0xFF;
        // 0xC2 is a program change on the third channel, which is the channel chosen above. The
        // log must show it without anything having been played.
        for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
            if (c.bytes[0] == 0xC2 && c.bytes[1] == 5) seen.patchSent = true;
        // The document's notice of a changed thru reaches the transport bar, which sends the
        // thru's patch again.
        fw::midi::loopback::ClearLog();
        doc->NotifyWindows(5, 4336);
        fw::uitest::RunUntilIdle();
        // Counted and not just looked for, as the notice must send the patch once and not twice.
        for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
            if (c.bytes[0] == 0xC2 && c.bytes[1] == 5) ++seen.patchResentOnNotice;
        seen.thruPort = port;

        // The punch-in field takes the insertion point; the end of bar 0 is bar 1's start.
        doc->location.barIndex = 0;
        doc->location.time = 1920;
        fw::uitest::Click(&bar->punchIn.button, 4, 4);
        fw::uitest::RunUntilIdle();
        // The insertion point was put at tick 1920 of bar 0, the end of that bar, and must be read
        // back as bar 1, tick 0.
        bar->punchIn.GetPosition(&seen.punchBar, &seen.punchTick);
        doc->location.time = 0;

        // With the punch on and the punch-out before the punch-in, recording runs to the end.
        bar->punchOut.SetPosition(0, 480);
        // Turns the punch on. The button works as a switch, and the same click below turns it off
        // again.
        fw::uitest::Click(&bar->punchButton, 4, 4);
        fw::uitest::RunUntilIdle();
        seen.punchOn = bar->punch;
        fw::uitest::Click(&bar->buttons[4], 12, 12);  // record
        fw::uitest::RunUntilIdle();
        seen.punchedState = GetTransportState();
        // The range is asked from the tape deck, as that is what records. It starts at the
        // punch-in's bar 1, and 32767 stands as the open end, because the punch-out in bar 0 lies
        // before it.
        seen.punchFromBar = g_app.tapeDeck->GetPlayRange().fromBar;
        seen.punchToBar = g_app.tapeDeck->GetPlayRange().toBar;
        fw::uitest::Click(&bar->buttons[2], 12, 12);  // stop
        fw::uitest::RunUntilIdle();
        fw::uitest::Click(&bar->punchButton, 4, 4);
        fw::uitest::RunUntilIdle();
        seen.punchOff = !bar->punch;
        // Recording has moved the insertion point, so it goes back to the start before the
        // playback whose notes are counted.
        doc->location.barIndex = 0;
        doc->location.time = 0;

        fw::midi::loopback::ClearLog();
        fw::uitest::Click(&bar->buttons[3], 12, 12);  // play
        fw::uitest::RunUntilIdle();
        seen.afterPlay = GetTransportState();
        seen.playPressed = bar->buttons[3].GetState() == 1;
        fw::clocktest::Advance(3000);
        // A second use of the record button: while the score plays it has to stop it and must not
        // go over to recording, so the state is 0 and neither button stays down.
        fw::uitest::Click(&bar->buttons[4], 12, 12);  // record while playing: a stop
        fw::uitest::RunUntilIdle();
        seen.afterRecordWhilePlaying = GetTransportState();
        seen.playReleased = bar->buttons[3].GetState() == 0 && bar->buttons[4].GetState() == 0;
        for (const fw::midi::loopback::Captured& c : fw::midi::loopback::Log())
            if ((c.bytes[0] & 0xF0) == 0x90 && c.bytes[2] != 0) ++seen.notesSent;
        // Playback was last ended by the record button, so it is started once more to see the stop
        // button end it too.
        fw::uitest::Click(&bar->buttons[3], 12, 12);  // play again, then the stop button
        fw::uitest::RunUntilIdle();
        fw::uitest::Click(&bar->buttons[2], 12, 12);
        fw::uitest::RunUntilIdle();
        seen.afterStop = GetTransportState();

        frame->DockControlBar(bar);
        fw::uitest::RunUntilIdle();
        seen.dockedAgain = !bar->IsFloating();
        seen.fieldsHiddenAgain = visible(false);
        frame->SendMessage(WM_COMMAND, 37000, 0);  // hide the bar, then show it
        // The command works as a switch: sent once it hides the bar, sent again it shows it.
        seen.hiddenByCommand = !bar->IsVisible();
        frame->SendMessage(WM_COMMAND, 37000, 0);
        seen.shownByCommand = bar->IsVisible();
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.docked);
    EXPECT_EQ(seen.dockSize.cx, 132);
    EXPECT_EQ(seen.dockSize.cy, 33);
    EXPECT_TRUE(seen.fieldsHiddenDocked);
    EXPECT_TRUE(seen.floating);
    EXPECT_EQ(seen.floatSize.cx, 316);
    EXPECT_EQ(seen.floatSize.cy, 75);
    EXPECT_TRUE(seen.fieldsShownFloating);
    EXPECT_EQ(seen.punchBar, 1);
    EXPECT_EQ(seen.punchTick, 0);
    EXPECT_TRUE(seen.punchOn);
    EXPECT_EQ(seen.punchedState, 2);
    EXPECT_EQ(seen.punchFromBar, 1);
    EXPECT_EQ(seen.punchToBar, 32767) << "a punch-out before the punch-in records to the end";
    EXPECT_TRUE(seen.punchOff);
    EXPECT_EQ(seen.thruDevice, seen.thruPort);
    EXPECT_EQ(seen.thruChannel, 2);
    EXPECT_EQ(seen.thruPatch, 5);
    EXPECT_EQ(seen.offeredItem, seen.followedItem) << "the followed track's patch is offered";
    EXPECT_TRUE(seen.patchSent);
    EXPECT_EQ(seen.patchResentOnNotice, 1);
    EXPECT_EQ(seen.afterPlay, 1);
    EXPECT_TRUE(seen.playPressed);
    EXPECT_EQ(seen.afterRecordWhilePlaying, 0);
    EXPECT_TRUE(seen.playReleased);
    EXPECT_GE(seen.notesSent, 2);
    EXPECT_EQ(seen.afterStop, 0);
    EXPECT_TRUE(seen.dockedAgain);
    EXPECT_TRUE(seen.fieldsHiddenAgain);
    EXPECT_TRUE(seen.hiddenByCommand);
    EXPECT_TRUE(seen.shownByCommand);
    // The bar's pictures: floating with every control, docked with the five buttons.
    for (const auto& [shot, reference] : {std::pair{seen.floatingPicture, "app/transport-floating.png"},
                                          std::pair{seen.dockedPicture, "app/transport-docked.png"}}) {
        CBitmap picture;
        // The path is tested first, so an empty one is not handed to LoadFile.
        ASSERT_TRUE(!shot.empty() && picture.LoadFile(shot)) << reference;
        testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath(reference));
    }
}

}  // namespace

// In the running program the notes button of the main tool bar makes the note tool current, a
// click on the start-up score's page enters a note, and the Edit menu's Undo takes it back.
TEST_F(AppLifeTest, ANoteToolClickOnThePageEntersANoteThatUndoTakesBack) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    int notesAfterClick = -1, notesAfterUndo = -1, pitch = -1;
    bool toolChosen = false;
    // The program is started without a file, so the click lands in the empty first bar of a new
    // score and the count of notes begins at none.
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        if (!doc || !wnd) return;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        CBar* bar = score->GetBar(0);
        CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        // The place of tick 480, the second quarter, across the page. The click is given in the
        // pane's coordinates, so the paper's edge is taken off.
        const int x = bar->FractionToX(bar->TickToFraction(480, false)) - paper.left;
        const int y = staff->PositionToY(1) - paper.top;
        // The main tool bar's notes button makes the note tool current (the quarter note).
        CToolBtn* notes = g_app.mainToolBar ? g_app.mainToolBar->FindButton(ToolState::kNote) : nullptr;
        if (!notes) return;
        fw::uitest::Click(notes, 12, 12);
        fw::uitest::RunUntilIdle();
        // The button must bring both the tool and its note value, of which 3 is the quarter.
        toolChosen = g_toolState.tool == ToolState::kNote && g_toolState.value == 3;
        // The pointer is moved to the place first, as a user's would be, so the tool has seen it
        // there before the button goes down.
        fw::uitest::Move(pane, x, y);
        fw::uitest::Click(pane, x, y);
        fw::uitest::RunUntilIdle();
        // Counts the notes of the first bar and, on the way, keeps the pitch of the last one. On
        // the second call there is no note, so the pitch found after the click is still there for
        // the check.
        auto count = [&] {
            int n = 0;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
                if (!it->IsNote()) return;
                ++n;
                pitch = entry::HeadAt(it, 0)[entry::kHeadPitch];
            });
            return n;
        };
        notesAfterClick = count();
        // The undo is chosen from the menu and not called on the document, so the way through the
        // menu is tested as well.
        fw::ChooseFromMenuBar(static_cast<CFrameWnd*>(a.m_pMainWnd), 57643);
        fw::uitest::RunUntilIdle();
        notesAfterUndo = count();
    };
    fw::uitest::Session session;
    RunApp(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(toolChosen);
    EXPECT_EQ(notesAfterClick, 1);
    EXPECT_EQ(pitch, 72);  // treble clef, one step above the middle line: C5
    EXPECT_EQ(notesAfterUndo, 0);
}

namespace {

// The notes of track t: bar, time, pitch and value (played length) of every head.
std::vector<std::array<int, 4>> NotesOfTrack(CScore& s, int t) {
    std::vector<std::array<int, 4>> out;
    for (int b = 0; b < s.GetBarCount(); ++b) {
        CTrkBar* tb = s.GetTrkBar(t, b);
        // A bar's items lie in a run that ends with a record of type 255, so the walk stops at
        // that record as well as at null.
        for (CBarItem* i = tb ? tb->GetItems() : nullptr; i && i->TypeCode() != 255; i = i->NextItem()) {
            // Types 144 and 112 are the two that hold note heads. Removed items are still in the
            // run and are passed over.
            if (i->IsRemoved() || (i->TypeCode() != 144 && i->TypeCode() != 112)) continue;
            auto* n = static_cast<CRawNote*>(i);
            // One entry for each head, so a chord of three gives three. The time is that of the
            // item plus the head's own offset, which makes heads comparable however they are
            // grouped into items.
            for (int k = 0; k < n->HeadCountField(); ++k)
                out.push_back({b, i->TimeField() + n->Head(k)->StartOffset(), n->Head(k)->Pitch(), n->Head(k)->Duration()});
        }
    }
    return out;
}

// File > Export of the running frame writes the score's notes: the file imported again holds
// the same pitches in the same bars, at the same places, with the same values.
TEST_F(AppLifeTest, FileExportOfTheRunningFrameWritesNotesThatImportReadsBack) {
    fw::uitest::Session session;
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/plain.mid";
    TestApp app;
    std::vector<std::array<int, 4>> before, after;
    bool written = false;
    fw::MenuBarEntryState exportEntry;
    app.whileRunning = [&](TestApp& a) {
        auto* doc = dynamic_cast<CZelDoc*>(a.GetActiveDocument());
        if (!doc) return;
        before = NotesOfTrack(*doc->GetScore(), 0);
        // The answer for the file dialog is laid in before the command that opens it, and it
        // counts only as long as this object lives.
        fw::filedialogtest::Script dialogs;
        dialogs.Answer(path);
        exportEntry = fw::ChooseFromMenuBar(static_cast<CFrameWnd*>(a.m_pMainWnd), 32802);  // File > Export
        fw::uitest::RunUntilIdle();
        // Looked for on the disk, as the command itself returns no result. If the file is missing,
        // the import is left out and the ASSERT after the run gives the cause.
        written = fs::exists(path);
        if (!written) return;
        auto saved = g_midiImport.optionsDialog;
        g_midiImport.optionsDialog = nullptr;  // the proposal as it stands
        // A second document beside the running one, so what is read back comes from the file and
        // not from the score in memory.
        CZelDoc again;
        if (again.OnOpenDocument(path.c_str())) after = NotesOfTrack(*again.GetScore(), 0);
        // The options dialog is put back, because the pointer is a global that outlives this hook.
        g_midiImport.optionsDialog = saved;
    };
    RunApp(app, {testsupport::TestDataPath("midi/export/plain.zel")});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(exportEntry.found && exportEntry.enabled);
    ASSERT_TRUE(written);
    // The number of notes is fixed first. Two empty lists would be equal too, and would say
    // nothing about the export.
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(after, before);
}


// The standard tool bar's Open button on MIDI files: a file the reader refuses is named in the
// message with the reason after it, and a file whose last event lies thousands of bars past
// its notes opens as long as its music.
TEST_F(AppLifeTest, FileOpenOfAMidiFileSaysWhyItIsRefusedOrOpensAsLongAsItsMusic) {
    fw::uitest::Session session;
    fw::msgboxtest::Capture boxes;
    TestApp app;
    bool openEnabled = false;
    std::string refusal;
    int bars = -1;
    const std::string refused = testsupport::TestDataPath("midi/hostile/tick-wrap-notes.mid");
    const std::string far = testsupport::TestDataPath("midi/hostile/far-note-off.mid");
    app.whileRunning = [&](TestApp& a) {
        CStdToolBtn* open = g_app.stdToolBar ? g_app.stdToolBar->FindButton(57601) : nullptr;
        if (!open) return;
        openEnabled = open->btnEnabled;
        const auto saved = g_midiImport.optionsDialog;
        g_midiImport.optionsDialog = nullptr;  // the proposal as it stands
        fw::filedialogtest::Script dialogs;
        dialogs.Answer(refused);
        fw::uitest::Click(open, 12, 12);
        fw::uitest::RunUntilIdle();
        // The message is found by the name of the file, so an unrelated box cannot be taken for
        // the refusal. This already shows that the message names the file.
        for (const fw::msgboxtest::Shown& shown : boxes.shown())
            if (shown.text.find("tick-wrap-notes.mid") != std::string::npos) refusal = fw::ToUtf8(shown.text);
        dialogs.Answer(far);
        fw::uitest::Click(open, 12, 12);
        fw::uitest::RunUntilIdle();
        // The bars are counted only if the second file really is the active document. Otherwise
        // the value stays -1 and the count is not taken from the score that was open before.
        if (auto* doc = dynamic_cast<CZelDoc*>(a.GetActiveDocument()); doc && doc->GetPathName() == far)
            bars = doc->GetScore()->GetBarCount();
        g_midiImport.optionsDialog = saved;
    };
    RunApp(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(openEnabled);
    const std::size_t name = refusal.find("tick-wrap-notes.mid"), reason = refusal.find("时间超出了乐谱所能容纳的长度");
    EXPECT_NE(reason, std::string::npos) << refusal;
    // The name must come before the reason. A name that is missing gives npos, the largest value,
    // so it fails this check too.
    EXPECT_LT(name, reason) << refusal;
    EXPECT_EQ(bars, 1);
}

// Recording in the running program: the transport bar's record button records what is played
// on the loopback keyboard into the current track (replacing its notes in the bars recorded),
// the stop button ends it, and the Edit menu's Undo takes the whole recording back.
TEST_F(AppLifeTest, TheRecordButtonRecordsTheLoopbackKeyboardAsOneUndoableEdit) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    fw::midi::loopback::AddOutput("Keyboard", "Keys");
    fw::midi::loopback::AddInput("Keys");
    fw::uitest::Session session;
    TestApp app;
    struct Seen {
        std::vector<std::array<int, 4>> before, recorded, undone;
        int state = -1, inputs = 0;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        CTransport* bar = g_app.transport;
        if (!doc || !bar) return;
        // Filter, transcription, clicks and split are switched off, so the one key played is
        // recorded as it is, on one staff, and nothing else is added to it.
        g_preferences.SetByte(Preferences::kFilterType, 0);
        g_preferences.SetByte(Preferences::kTranscribe, 0);
        g_preferences.SetByte(Preferences::kClickInRecord, 0);
        g_preferences.SetByte(Preferences::kClickInCountoff, 0);
        g_preferences.SetByte(Preferences::kSplitEnabled, 0);
        // The keyboard's input chosen in the ports dialog.
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* inputs = static_cast<CListBox*>(d.GetDlgItem(CMidiPortsDlg::kInputs));
            for (int i = 0; i < inputs->GetCount(); ++i) {
                CString text;
                inputs->GetText(i, text);
                // Each row is set one way or the other, so "Keys" ends as the only input selected,
                // whatever start-up had opened.
                inputs->SetSel(i, std::string(text.c_str()) == "Keys");
            }
            fw::uitest::ClickControl(&d, IDOK);
        });
        static_cast<CFrameWnd*>(a.m_pMainWnd)->SendMessage(WM_COMMAND, 36401, 0);
        seen.inputs = g_app.inPorts->GetCount();
        const fw::midi::PortId keyboard = fw::midi::OpenOutput("Keyboard");
        // The hook cannot go on without the keyboard, and the state then keeps its -1, which the
        // test reports.
        if (!keyboard) return;
        CScore* score = doc->GetScore();
        doc->location.barIndex = 0;
        doc->location.time = 0;
        doc->location.trackIndex = 0;
        // The notes and not the file's bytes are compared in this test, before the recording and
        // after its undo.
        seen.before = NotesOfTrack(*score, 0);
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::uitest::Click(&bar->buttons[4], 12, 12);  // record
        fw::uitest::RunUntilIdle();
        seen.state = GetTransportState();
        // The key goes down after 250 ms and up 500 ms later. At 96 to the quarter a quarter lasts
        // 625 ms, so the note is about 500 * 480 / 625 = 384 ticks long. The limits of 240 and 720
        // leave room for rounding to a note value.
        fw::clocktest::Advance(250);
        fw::midi::SendShort(keyboard, 0x90, 60, 100);
        fw::clocktest::Advance(500);
        fw::midi::SendShort(keyboard, 0x80, 60, 64);
        fw::clocktest::Advance(250);
        fw::uitest::Click(&bar->buttons[2], 12, 12);  // stop
        fw::uitest::RunUntilIdle();
        seen.recorded = NotesOfTrack(*score, 0);
        // One undo for the whole take. If the recording were stored as several steps, part of it
        // would still be there in undone.
        fw::ChooseFromMenuBar(static_cast<CFrameWnd*>(a.m_pMainWnd), 57643);
        fw::uitest::RunUntilIdle();
        seen.undone = NotesOfTrack(*score, 0);
        fw::midi::Close(keyboard);
    };
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.inputs, 1);
    EXPECT_EQ(seen.state, 2);
    // One played note, in bar 0, about a quarter note long; the track's other notes of the bars
    // recorded are replaced.
    std::vector<std::array<int, 4>> inBarZero;
    for (const auto& n : seen.recorded)
        if (n[0] == 0) inBarZero.push_back(n);
    // Asserted because the next lines read the first entry. A second note in the bar would mean
    // that the old notes were not replaced.
    ASSERT_EQ(inBarZero.size(), 1u);
    EXPECT_EQ(inBarZero[0][2], 60);
    EXPECT_GT(inBarZero[0][3], 240);
    EXPECT_LT(inBarZero[0][3], 720);
    EXPECT_EQ(seen.undone, seen.before);
}

}  // namespace

// Text typed onto the page in the running program: the main tool bar's text tool, a click on
// the score window's page pane, typing, the style bar's bold, Copy and Paste from the main
// frame's Edit menu (they reach the editor) and Esc; the text is one bold bar text of the first
// track, and the saved score holds it.
TEST_F(AppLifeTest, TheTextToolTypesABoldTextOntoThePageThroughTheStyleBarAndTheEditMenu) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        bool toolChosen = false, editorOpened = false, styleBarTargets = false, closed = false;
        fw::MenuBarEntryState copy, paste;
        std::string typed, pasted;
        int undo = -1;
    } seen;
    // Written under the temporary home, next to the script's files, so the tool can run in that
    // folder with plain file names.
    const std::string saved = home.root() + "/typed.zel";
    // Put together in the hook, step by step beside the actions it mirrors, because it needs the
    // arrangement and the zoom of the running window.
    std::string script;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        if (!doc || !wnd || !g_app.mainToolBar) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        CBar* bar = score->GetBar(0);
        CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        // A little way into the first bar and, at staff position 12, well above the staff, so the
        // click finds free paper and not a note.
        const int x = bar->FractionToX(100) - paper.left;
        const int y = staff->PositionToY(12) - paper.top;
        // The script starts from the same score in the same window arrangement.
        if (!doc->WriteNative((home.root() + "/start.zel").c_str())) return;
        // The same mode, zoom, tool and click as in the window, with the place given as bar
        // fraction 100 and position 12. With a different zoom the tool's text could land elsewhere
        // and the two files would differ.
        script = "open start.zel\nwindow mode " + std::to_string(doc->location.arrangementMode) + " zoom " +
                 std::to_string(doc->GetZoom()) + "\ntool 913 button 0\nclick 0:0:100:12\n";
        CToolBtn* text = g_app.mainToolBar->FindButton(ToolState::kText);
        if (!text) return;
        fw::uitest::Click(text, 12, 12);
        fw::uitest::RunUntilIdle();
        g_toolState.button = 0;  // the palette's plain text
        seen.toolChosen = g_toolState.tool == ToolState::kText;
        // Two moves to different places, so the pointer has really travelled to the spot before
        // the click.
        fw::uitest::Move(pane, x + 5, y + 5);
        fw::uitest::Move(pane, x, y);
        fw::uitest::Click(pane, x, y);
        fw::uitest::RunUntilIdle();
        // The editor exists only while a text is being entered, so without it there is nothing to
        // type into and the hook ends.
        CTextEdit* editor = doc->textTask ? doc->textTask->Editor() : nullptr;
        seen.editorOpened = editor != nullptr;
        if (!editor) return;
        CStyleBar& styleBar = StyleBarObject();
        // The bar has to act on this very text task. Otherwise the click on bold would go nowhere.
        seen.styleBarTargets = styleBar.GetTarget() == doc->textTask;
        fw::uitest::Type(editor, "Allegro");
        fw::uitest::RunUntilIdle();
        seen.typed = editor->Text();
        // Selects the whole text, from the start to -1 for the end, so the bold covers it and the
        // copy after it takes it with its style.
        editor->SetSel(0, -1);
        fw::uitest::Click(&styleBar.buttons[0], 12, 12);  // bold, 2701
        fw::uitest::RunUntilIdle();
        seen.copy = fw::ChooseFromMenuBar(frame, 57634);
        fw::uitest::RunUntilIdle();
        // Places the caret behind the seven letters of "Allegro" with nothing selected, so the
        // paste adds to the text and does not replace it.
        editor->SetSel(7, 7);
        seen.paste = fw::ChooseFromMenuBar(frame, 57637);
        fw::uitest::RunUntilIdle();
        seen.pasted = editor->Text();
        fw::uitest::Key(editor, VK_ESCAPE);
        fw::uitest::RunUntilIdle();
        // Both ends of the connection are checked: the document has dropped the task, and the
        // style bar no longer points to it.
        seen.closed = doc->textTask == nullptr && styleBar.GetTarget() == nullptr;
        // Typing, bold and paste together are one step of the undo list, the text that was put on
        // the page.
        seen.undo = doc->GetUndoCount();
        doc->WriteNative(saved);
        // The script selects with shift+Home and moves with End where the test sets the selection
        // directly. Both give the same selected text and the same place for the paste.
        script += "type Allegro\npress shift+Home\ncmd 2701\ncmd 57634\npress End\ncmd 57637\npress Esc\nsave z.zel\n";
    };
    fw::uitest::Session session;
    RunApp(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.toolChosen);
    ASSERT_TRUE(seen.editorOpened) << "the click opens the editor on the page";
    EXPECT_TRUE(seen.styleBarTargets);
    EXPECT_EQ(seen.typed, "Allegro");
    EXPECT_TRUE(seen.copy.enabled);
    EXPECT_TRUE(seen.paste.enabled) << "the clipboard holds the copy";
    EXPECT_EQ(seen.pasted, "AllegroAllegro");
    EXPECT_TRUE(seen.closed) << "Esc ends entry";
    EXPECT_EQ(seen.undo, 1);

    CZelDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(saved.c_str()));
    std::vector<std::string> texts;
    std::vector<int> styles;
    trkbar::ForEachLiveItem(reread.GetScore()->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->TypeCode() != CText::kTypeCode) return;
        auto* t = reinterpret_cast<CText*>(it);
        texts.push_back(t->GetText());
        // -1 marks a text of more than one font. The pasted part must have come in bold too, or
        // the text would not have a single font.
        styles.push_back(t->IsSingleFont() ? t->GetSingleFont().style : -1);
    });
    EXPECT_EQ(texts, std::vector<std::string>{"AllegroAllegro"});
    EXPECT_EQ(styles, std::vector<int>{FontRef::kBold}) << "bold all through: one font";

    // The whole saved score is the one zelscript's run of the same steps saves.
    ASSERT_FALSE(script.empty());
    std::ofstream(home.root() + "/typed.zs") << script;
    std::string log;
    // The tool is run in the home folder, where it finds the script and start.zel and leaves
    // z.zel. Its output is kept for the messages.
    ASSERT_EQ(testsupport::RunTool("zelscript", "typed.zs", &log, home.root()), 0) << log;
    // Compares the two saved files, so whatever the typed way and the scripted way do differently
    // shows up, even outside the text itself.
    const std::string differ = testsupport::ScoreDifference(saved, home.root() + "/z.zel");
    EXPECT_TRUE(differ.empty()) << "bytes differ at" << differ << "\n" << log;
}

// The style bar's font chooser lists the program's installed-font list, the list a font
// reference indexes: the face chosen there by its name is the face the text keeps, the field
// shows that name, and the saved score names that face.
TEST_F(AppLifeTest, TheStyleBarsFontChooserStoresTheFaceItNames) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        bool editorOpened = false;
        std::vector<std::string> listed;
        std::string field;
    } seen;
    const std::string saved = home.root() + "/face.zel";
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        if (!doc || !wnd || !g_app.mainToolBar || !GetFontList()) return;
        FontRef serif;
        // The chooser is answered by the face's number, which differs from machine to machine, so
        // it is looked up by name first. Without this face the hook ends and the ASSERT on the
        // editor fails.
        if (!GetFontList()->FindFace("DejaVu Serif", &serif, false)) return;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const int x = score->GetBar(0)->FractionToX(100) - paper.left;
        const int y = score->GetTrkBar(0, 0)->GetStaff()->PositionToY(12) - paper.top;
        CToolBtn* text = g_app.mainToolBar->FindButton(ToolState::kText);
        if (!text) return;
        fw::uitest::Click(text, 12, 12);
        fw::uitest::RunUntilIdle();
        g_toolState.button = 0;  // the palette's plain text
        fw::uitest::Move(pane, x + 5, y + 5);
        fw::uitest::Move(pane, x, y);
        fw::uitest::Click(pane, x, y);
        fw::uitest::RunUntilIdle();
        CTextEdit* editor = doc->textTask ? doc->textTask->Editor() : nullptr;
        seen.editorOpened = editor != nullptr;
        if (!editor) return;
        fw::uitest::Type(editor, "Lento");
        fw::uitest::RunUntilIdle();
        // The font goes to the selected text, so the whole word is selected before the chooser
        // opens.
        editor->SetSel(0, -1);
        CStyleBar& styleBar = StyleBarObject();
        // The field opens the chooser on its release; the chooser then waits for the press.
        fw::uitest::Click(&styleBar.fontField, 6, 6);
        fw::uitest::Call([&seen, serif] {
            auto* box = dynamic_cast<CMenuBox*>(CWnd::GetCapture());
            if (!box) return;
            // The list is read while the chooser is open and before the choice closes it. The
            // choice is queued right after, by the number the font list gave.
            for (int i = 0; i < box->count; ++i) seen.listed.push_back(box->GetItemText(i));
            testsupport::ChooseInMenuBoxes({int(serif.face)});
        });
        fw::uitest::RunUntilIdle();
        seen.field = styleBar.fontField.text;
        // Ends the entry, so that the text with its new font is in the score when it is saved.
        fw::uitest::Key(editor, VK_ESCAPE);
        fw::uitest::RunUntilIdle();
        doc->WriteNative(saved);
    };
    fw::uitest::Session session;
    RunApp(app);
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.editorOpened);
    const CFontList* faces = GetFontList();
    ASSERT_NE(faces, nullptr);
    // The sizes must agree before the loop uses one list's indices on the other.
    ASSERT_EQ(int(seen.listed.size()), faces->GetCount()) << "the chooser lists the program's faces";
    for (int i = 0; i < faces->GetCount(); ++i) EXPECT_EQ(seen.listed[std::size_t(i)], faces->GetFaceName(i)) << i;
    EXPECT_EQ(seen.field, "DejaVu Serif");

    CZelDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(saved.c_str()));
    std::vector<std::string> named;
    trkbar::ForEachLiveItem(reread.GetScore()->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->TypeCode() != CText::kTypeCode) return;
        auto* t = reinterpret_cast<CText*>(it);
        // The saved reference is turned back into a name through the font list, so the check holds
        // for the face itself and not just for its number.
        if (t->IsSingleFont()) named.push_back(GetFontList()->GetFaceName(t->GetSingleFont().face));
    });
    EXPECT_EQ(named, std::vector<std::string>{"DejaVu Serif"});
}

namespace {

// The runs of every track's bars, end records included.
std::vector<std::vector<std::uint8_t>> AllRuns(CScore& s) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int t = 0; t < s.GetTrackCount(); ++t)
        for (int b = 0; b < s.GetBarCount(); ++b) {
            // Copies the bytes, so the result stays as it was when the bars are changed later. Any
            // difference in a run, even in an item marked as removed, makes the comparison fail.
            CTrkBar* tb = s.GetTrkBar(t, b);
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            out.emplace_back(p, p + tb->GetRunLength());
        }
    return out;
}

int NotesIn(CScore& s, int t, int b) {
    int n = 0;
    // Counts what a reader would see: removed items are still in the run and are left out, and the
    // end record 255 stops the walk.
    for (CBarItem* i = s.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
        if (!i->IsRemoved() && i->IsNote()) ++n;
    return n;
}

}  // namespace

// In the running program a bar copied with the Edit menu goes into another bar through Edit >
// Paste and through Edit > Paste Special (its dialog answered OK with notes on), and Undo of the
// same menu gives every run back byte for byte.
TEST_F(AppLifeTest, TheEditMenusPasteAndPasteSpecialPutACopiedBarIntoAnotherAndUndoTakesItBack) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    std::vector<int> pasted;
    std::vector<bool> undone;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(a.m_pMainWnd);
        CScore& score = *doc->GetScore();
        CTrkBar* tb = score.GetTrkBar(0, 0);
        // Made the current bar before notes are put into it.
        tb->SetCurrent();
        std::vector<CBarItem*> placed;
        for (int k = 0; k < 2; ++k) {
            // Room for a note with one head. The score takes a copy of it, so the buffer may go at
            // the end of the round. The two notes are quarters at ticks 0 and 480 with the pitches
            // 72 and 74.
            std::vector<std::uint8_t> bytes(CRawNote::kHeads + int(NoteHead::kSize), 0);
            CRawNote* note = CNote::Construct(bytes.data());
            note->SetHeadCountField(1);
            note->CBaseItem::SetSize(std::int16_t(bytes.size()));
            note->SetNoteValue(3);
            note->SetTimeField(std::int16_t(480 * k));
            note->Head(0)->SetPitch(72 + 2 * k);
            note->Head(0)->SetPosition(1 + k);
            note->Head(0)->SetDuration(480);
            // Ends the hook if the note did not go in. The two result lists then stay empty and
            // the comparison fails.
            ASSERT_NE(tb->InsertCopy(note), nullptr);
        }
        // Selected once both are in (an insertion may move the run).
        CSelect* sel = doc->GetSelection();
        for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (i->IsNote()) placed.push_back(i);
        for (CBarItem* item : placed) sel->SelectItem(item, -32767, tb, false);
        // The limits of the selection are set by hand to fit the two notes just marked, with the
        // widest range, 0 to 32767, in the last two places.
        sel->lower[1] = sel->upper[1] = 0;
        sel->lower[3] = sel->upper[3] = 0;
        sel->lower[4] = sel->lower[5] = 0;
        sel->upper[4] = sel->upper[5] = 32767;
        fw::ChooseFromMenuBar(frame, 57634);
        fw::uitest::RunUntilIdle();
        // The marks are taken off again before the bytes are kept. They are part of the items, so
        // otherwise the comparison after Undo would depend on the selection.
        for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) i->Deselect();
        sel->Reset();
        const auto before = AllRuns(score);
        // 57637 is Paste and 57639 Paste Special. Both start from the same score, because the
        // first paste is undone before the second begins.
        for (int id : {57637, 57639}) {
            // Bar index 2 is a different bar from the one copied, and the insertion point goes to
            // the start of its first track and voice.
            doc->SetCurrentBar(2, false);
            doc->location.trackIndex = 0;
            doc->location.time = 0;
            doc->location.voice = 0;
            doc->location.allVoices = 0;
            doc->location.insertionPlaced = 1;
            PasteOptions()[kPasteNotes] = 1;
            // Paste Special is the one of the two that asks. An answer laid in for the plain Paste
            // would wait unused and catch a later dialog.
            if (id == 57639) fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
            fw::ChooseFromMenuBar(frame, UINT(id));
            fw::uitest::RunUntilIdle();
            // Both copied notes have to be there. The number is taken before the undo on the next
            // line.
            pasted.push_back(NotesIn(score, 0, 2));
            fw::ChooseFromMenuBar(frame, 57643);
            fw::uitest::RunUntilIdle();
            undone.push_back(AllRuns(score) == before);
        }
    };
    fw::uitest::Session session;
    RunApp(app);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(pasted, (std::vector<int>{2, 2}));
    EXPECT_EQ(undone, (std::vector<bool>{true, true}));
}

// Lyrics in the running program: the text palette's lyric button, a click under a note of the
// score window, syllables typed, and copy (2662) from the style bar's lyric menu: the system
// clipboard then holds the verse as plain text.
TEST_F(AppLifeTest, TheLyricButtonTypesSyllablesTheLyricMenuCopiesTheVerseAndTheLyricWindowFlowsAText) {
    PutUserValue("Preferences\\Auto Flags", "New Dialog", 0);
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    TestApp app;
    struct Seen {
        bool notes = false, editorOpened = false, lyricMode = false, verseField = false, closed = false;
        bool windowShown = false, applyEnabled = false, fieldsFollow = false;
        std::vector<std::string> syllables, flowed;
        std::string clipboard, loaded;
        int track = -1, bar = -1;
    } seen;
    app.whileRunning = [&](TestApp& a) {
        CZelDoc* doc = a.GetActiveDocument();
        auto* wnd = dynamic_cast<CZelWnd*>(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()));
        if (!doc || !wnd || !g_app.mainToolBar) return;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        // A bar of the first page with two notes of voice 1 on the first track.
        std::vector<CBarItem*> notes;
        int barIndex = -1;
        // The search stops at the first bar that fits, so notes still holds the items of that bar
        // when the loop ends. The second note is needed for the second syllable.
        for (int b = 0; b < score->GetBarCount() && barIndex < 0; ++b) {
            notes.clear();
            trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
                if (it->IsNote() && it->VoiceField() == 0) notes.push_back(it);
            });
            // The click goes to the pane of the first page, so a bar on a later page would not do.
            if (notes.size() >= 2 && score->GetBar(b)->GetPage() == score->GetPage(0)) barIndex = b;
        }
        seen.notes = barIndex >= 0;
        if (!seen.notes) return;
        CBar* bar = score->GetBar(barIndex);
        CStaff* staff = score->GetTrkBar(0, barIndex)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        // Straight under the first note, and at staff position -8, which lies below the staff,
        // where lyrics stand.
        const int x = bar->FractionToX(notes[0]->PositionField()) - paper.left;
        const int y = staff->PositionToY(-8) - paper.top;
        CToolBtn* text = g_app.mainToolBar->FindButton(ToolState::kText);
        if (!text) return;
        fw::uitest::Click(text, 12, 12);
        fw::uitest::RunUntilIdle();
        // As on the palette, the button is set first and the command 4320 then tells the frame,
        // which switches the style bar to verses.
        g_toolState.button = 4;  // the palette's lyrics
        g_app.mainFrame->SendMessage(WM_COMMAND, 4320, 0);
        fw::uitest::RunUntilIdle();
        fw::uitest::Move(pane, x + 5, y + 5);
        fw::uitest::Move(pane, x, y);
        fw::uitest::Click(pane, x, y);
        fw::uitest::RunUntilIdle();
        seen.editorOpened = doc->textTask && doc->textTask->Editor();
        if (!seen.editorOpened) return;
        seen.lyricMode = doc->textTask->Editor()->lyricMode != 0;
        CStyleBar& styleBar = StyleBarObject();
        seen.verseField = styleBar.verseMode != 0;
        // Typed one letter at a time, with the editor fetched again for each: the hyphen and the
        // space end a syllable, and the entry then moves on to the next note.
        for (const char c : std::string("Hap-py ")) {
            if (!doc->textTask || !doc->textTask->Editor()) break;
            fw::uitest::Type(doc->textTask->Editor(), std::string(1, c).c_str());
            fw::uitest::RunUntilIdle();
        }
        // Copy ends the entry as well, so the syllables are in the score when they are collected
        // below.
        styleBar.HandleCommand(2662);
        fw::uitest::RunUntilIdle();
        seen.closed = doc->textTask == nullptr;
        seen.track = doc->location.trackIndex;
        seen.bar = doc->location.barIndex;
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b)
                trkbar::ForEachLiveItem(score->GetTrkBar(t, b), [&](CBarItem* it) {
                    if (it->IsLyric()) seen.syllables.push_back(static_cast<CLyric*>(it)->GetText());
                });
        // Read before the lyric window is used, so the text must be what copy has put there.
        seen.clipboard = fw::GetClipboardText();
        // The Window menu's lyric window: it shows the verse at the insertion point, and its
        // Apply flows a text onto the notes.
        fw::ChooseFromMenuBar(g_app.mainFrame, 37004);
        fw::uitest::RunUntilIdle();
        CLyricWnd* lyrics = g_app.lyricWnd;
        seen.windowShown = lyrics && lyrics->IsVisible() && lyrics->Editor();
        // The rest needs the window's editor. Without it the hook ends here and the ASSERT on
        // windowShown says so.
        if (!seen.windowShown) return;
        // It opens on the insertion point's track, bar and voice; here the typed bar is loaded.
        seen.fieldsFollow = lyrics->GetInt(CLyricWnd::kTrackField) == doc->location.trackIndex + 1 &&
                            lyrics->GetInt(CLyricWnd::kBarField) == doc->location.barIndex + 1 &&
                            lyrics->GetInt(CLyricWnd::kVoiceField) == doc->location.voice + 1;
        // The place of the typed verse is looked up in the score and not taken from the insertion
        // point, which has moved on while typing.
        int typedTrack = 0, typedBar = 0;
        // Walks backwards and overwrites what it found, so the values left at the end are those of
        // the first track and bar that hold a lyric.
        for (int t = score->GetTrackCount() - 1; t >= 0; --t)
            for (int b = score->GetBarCount() - 1; b >= 0; --b)
                trkbar::ForEachLiveItem(score->GetTrkBar(t, b), [&](CBarItem* it) {
                    if (it->IsLyric()) typedTrack = t, typedBar = b;
                });
        // The window's fields count from 1, so both indices are raised by one. The voice is kept
        // as the window has it.
        lyrics->SetPlace(typedTrack + 1, typedBar + 1, lyrics->GetInt(CLyricWnd::kVoiceField), 1);
        if (CWnd* load = lyrics->GetDlgItem(CLyricWnd::kLoad)) fw::uitest::Click(load, 5, 5);
        fw::uitest::RunUntilIdle();
        seen.loaded = lyrics->Editor()->GetText();
        CWnd* apply = lyrics->GetDlgItem(CLyricWnd::kApply);
        seen.applyEnabled = apply && apply->IsWindowEnabled();
        // Replaces the loaded verse by two words. Apply has to put these on the notes in place of
        // the old syllables and not beside them.
        lyrics->Editor()->SetAllText("One two");
        if (apply) fw::uitest::Click(apply, 5, 5);
        fw::uitest::RunUntilIdle();
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b)
                trkbar::ForEachLiveItem(score->GetTrkBar(t, b), [&](CBarItem* it) {
                    if (it->IsLyric()) seen.flowed.push_back(static_cast<CLyric*>(it)->GetText());
                });
    };
    fw::uitest::Session session;
    RunApp(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.notes);
    ASSERT_TRUE(seen.editorOpened) << "the lyric click opens the editor under the note";
    EXPECT_TRUE(seen.lyricMode);
    EXPECT_TRUE(seen.verseField) << "the style bar shows its verse field";
    EXPECT_TRUE(seen.closed) << "copy ends entry";
    // The hyphen is not part of a syllable: "Hap" and "py" are stored, and the copied verse has
    // the hyphen between them again.
    EXPECT_EQ(seen.syllables, (std::vector<std::string>{"Hap", "py"})) << "track " << seen.track << " bar " << seen.bar;
    EXPECT_EQ(seen.clipboard, "Hap-py ");
    ASSERT_TRUE(seen.windowShown) << "37004 from the menu bar shows the lyric window";
    EXPECT_TRUE(seen.fieldsFollow) << "the window opens at the insertion point";
    // Only the first six characters are compared, as the window may load more of the verse after
    // them.
    EXPECT_EQ(seen.loaded.substr(0, 6), "Hap-py") << "Load reads the verse from the bar on";
    EXPECT_TRUE(seen.applyEnabled);
    EXPECT_EQ(seen.flowed, (std::vector<std::string>{"One", "two"}));
}
