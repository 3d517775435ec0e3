// The command line at the end of start-up: every file it names opens (a score, or an import by
// its name's ending, as File > Open opens it); a file that cannot be opened is told and ends
// start-up without saving the settings. A later start hands its files to the running program,
// which opens them as soon as nothing is in the way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ZelApp.h"
#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // The map is keyed by full path and holds whole contents, so comparing two snapshots shows a
    // file that was added, removed or altered by a single byte.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

// The working folder belongs to the whole process, so the old one comes back in the destructor,
// also when a failed ASSERT leaves the test early. As a local of the test it ends before the
// fixture's dir does, so the process has left the temporary folder by then.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~WorkingFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// What a test sees of one open document.
struct Opened {
    std::string path, title, firstTrack;
    int tracks = 0;
};
// The strings are copied out of the documents so that a test can check them after the program has
// ended. Each open document must have at least one track, since track 0 is read without a check.
std::vector<Opened> OpenDocuments(const CZelApp& app) {
    std::vector<Opened> seen;
    for (CZelDoc* doc : app.Documents())
        seen.push_back({fw::ToUtf8(doc->GetPathName()), fw::ToUtf8(doc->GetTitle()),
                        fw::ToUtf8(doc->GetScore()->GetTrack(0)->GetFullName()), doc->GetScore()->GetTrackCount()});
    return seen;
}

class CommandLineAppTest : public ::testing::Test {
protected:
    // The globals are reset before and after each test, so no test starts with state left by
    // another. The fixture's members are already constructed here, so dir and score can be used.
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
        // A score in a folder with a Chinese name: the command line's UTF-8 reaches the program's
        // own code page.
        fs::create_directories(dir.path() + "/乐谱");
        // copy_file makes no folders, so the folder has to be created first.
        fs::copy_file(testsupport::TestDataPath("edit/mixed.zel"), score);
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    testsupport::TempHome home;
    testsupport::TempDir dir;
    // Built from dir, which therefore has to stay declared above it: members are initialised in
    // the order of their declaration.
    const std::string score = dir.path() + "/乐谱/第一首.zel";
    // A MusicXML file of four parts, the first a flute.
    const std::string musicXml = testsupport::TestDataPath("formats/musicxml/groups.xml");
};

TEST_F(CommandLineAppTest, TheFilesOfACommandLineAreItsWordsThatAreNotOptionsMadeAbsolute) {
    WorkingFolder cd(dir.path());
    // Read back from the system instead of taken from dir, because a symbolic link in the
    // temporary path would make the two spellings differ.
    const std::string here = fs::current_path().string();
    struct Case {
        std::vector<std::string> words, want;
    } cases[] = {
        {{}, {}},
        {{"-nologo"}, {}},
        {{"-nologo", "a.zel", "--nologo"}, {here + "/a.zel"}},
        {{"乐谱/第一首.zel", "/abs/b.mid"}, {here + "/乐谱/第一首.zel", "/abs/b.mid"}},
        {{"../up/./c.xml", "sub//d.zel"}, {fs::path(here).parent_path().string() + "/up/c.xml", here + "/sub/d.zel"}},
        // After "--" every word is a file, one that begins with "-" too.
        {{"--", "-odd.zel", "--"}, {here + "/-odd.zel", here + "/--"}},
        {{"", "e.zel"}, {here + "/e.zel"}},
    };
    // The names are tidied as well as made absolute: from /tmp/x, "../up/./c.xml" becomes
    // /tmp/up/c.xml and "sub//d.zel" becomes /tmp/x/sub/d.zel. Neither file is created here, so
    // the result cannot depend on their existence. An empty word is dropped.
    for (const Case& c : cases) EXPECT_EQ(CZelApp::CommandLineFiles(c.words), c.want) << testing::PrintToString(c.words);
}

TEST_F(CommandLineAppTest, EveryFileNamedOpensAScoreOrAnImportByItsEnding) {
    WorkingFolder cd(dir.path());
    fw::msgboxtest::Capture boxes;
    testsupport::RunningApp app;
    std::vector<Opened> opened;
    std::vector<std::string> recent;
    CZelDoc* active = nullptr;
    // The state is gathered while the program runs and checked after RunProgram has returned. By
    // then active is only compared with null and never followed.
    app.whileRunning = [&] {
        opened = OpenDocuments(app);
        recent = app.RecentFiles();
        active = app.GetActiveDocument();
    };
    fw::uitest::Session session;
    testsupport::RunProgram(app, {"-nologo", "乐谱/第一首.zel", musicXml});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(opened.size(), 2u) << "no start-up score besides the named files";
    EXPECT_EQ(opened[0].path, score) << "a relative name is opened from the working folder";
    EXPECT_EQ(opened[0].title, "第一首");
    EXPECT_EQ(opened[1].title, "groups") << "the import is titled by its file";
    EXPECT_EQ(opened[1].tracks, 4);
    EXPECT_EQ(opened[1].firstTrack, "Flute");
    EXPECT_NE(active, nullptr);
    EXPECT_EQ(recent.size(), 2u);
}

TEST_F(CommandLineAppTest, AFileThatCannotBeOpenedIsToldAndEndsStartUpLeavingTheSettingsAlone) {
    // Taken before the program object is made, so anything start-up writes to the settings shows
    // as a difference.
    const auto before = Snapshot(home.config());
    fw::msgboxtest::Capture boxes;
    testsupport::RunningApp app;
    bool ran = false;
    app.whileRunning = [&] { ran = true; };
    fw::uitest::Session session;
    // The first file is good and the second is missing: one failure among several files is enough
    // to end start-up, and the exit value is still 0.
    EXPECT_EQ(testsupport::RunProgram(app, {score, dir.path() + "/missing.zel"}), 0);
    EXPECT_FALSE(app.started);
    EXPECT_FALSE(ran);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(fw::ToUtf8(boxes.shown()[0].text).find("missing.zel"), std::string::npos) << fw::ToUtf8(boxes.shown()[0].text);
    EXPECT_EQ(Snapshot(home.config()), before) << "neither the preferences nor the recent files were saved";
    EXPECT_EQ(g_app.mainFrame, nullptr);
}

// A second program run while this one runs, with files to open: it hands them over and ends.
class FirstInstance : public testsupport::RunningApp {
public:
    // Starts up as usual, then runs the real executable as a child, waits for its end and serves
    // what it left behind. All of this happens before the first program's message loop.
    bool InitInstance() override {
        started = CZelApp::InitInstance();
        if (!started) return false;
        // The test needs ZEL_BUILD_DIR set to the folder that holds the built program.
        const std::string exe = std::string(std::getenv("ZEL_BUILD_DIR")) + "/zelmarin";
        const pid_t second = ::fork();
        // The child leaves by _exit, so it runs none of the exit handlers inherited from the test.
        // The values 126 and 127 tell a failed chdir and a failed execl from the program's own
        // status.
        if (second == 0) {
            if (::chdir(secondFolder.c_str()) != 0) ::_exit(126);
            ::execl(exe.c_str(), exe.c_str(), "-nologo", secondFiles[0].c_str(), secondFiles[1].c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::waitpid(second, &secondStatus, 0);
        // The wait above blocks until the second program has ended, so it must finish without an
        // answer from this one. The count is taken before serving, to tell the handed files from
        // the start-up documents.
        before = OpenDocuments(*this).size();
        served = ServeRaiseRequests();
        after = OpenDocuments(*this);
        ::raise(SIGTERM);
        // RunProgram is still expected to return 0, so the SIGTERM raised above has to end the
        // program in an orderly way and not kill the process.
        return true;
    }
    std::string secondFolder;
    // InitInstance passes entries 0 and 1 to the child, so exactly two names have to be set before
    // the program runs.
    std::vector<std::string> secondFiles;
    int secondStatus = -1, served = 0;
    std::size_t before = 0;
    std::vector<Opened> after;
};

TEST_F(CommandLineAppTest, ASecondStartHandsItsFilesToTheFirstWhichOpensThem) {
    fw::msgboxtest::Capture boxes;
    FirstInstance app;
    app.secondFolder = dir.path() + "/乐谱";
    app.secondFiles = {"第一首.zel", musicXml};
    fw::uitest::Session session;
    EXPECT_EQ(testsupport::RunProgram(app, {"-nologo"}), 0);
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(WIFEXITED(app.secondStatus));
    EXPECT_EQ(WEXITSTATUS(app.secondStatus), 0) << "the second start ends at once";
    // Both files travel in one request: one is served, yet two documents open.
    EXPECT_EQ(app.served, 1);
    EXPECT_EQ(app.RaiseCount(), 1);
    ASSERT_EQ(app.after.size(), app.before + 2);
    EXPECT_EQ(app.after[app.before].path, score) << "named relative to the second start's working folder";
    EXPECT_EQ(app.after[app.before + 1].title, "groups");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(CommandLineAppTest, HandedFilesWaitForStartUpAndPlaybackThenOpenAndOneThatCannotBeOpenedIsTold) {
    fw::msgboxtest::Capture boxes;
    testsupport::RunningApp app;
    // The two values expected to end at 0 start at 9, so the test fails if the callback never
    // runs.
    std::size_t before = 0, waitingDuringStartUp = 0, waitingDuringPlayback = 0, openedMeanwhile = 9, waitingAfter = 9;
    std::vector<Opened> after;
    app.whileRunning = [&] {
        before = app.Documents().size();
        g_app.startupInProgress = 1;
        // The missing file is put first, so the score opens only if a failure does not stop the
        // rest of the queue.
        app.TakeHandedFiles({dir.path() + "/missing.zel", score});
        waitingDuringStartUp = app.HandedFilesWaiting();
        g_app.startupInProgress = 0;
        // With start-up over, playback alone holds the queue back. OnIdle is what tries it again,
        // so it is called once during playback and once after.
        PlaybackRunning() = true;
        app.OnIdle(0);
        waitingDuringPlayback = app.HandedFilesWaiting();
        openedMeanwhile = app.Documents().size() - before;
        PlaybackRunning() = false;
        app.OnIdle(0);
        waitingAfter = app.HandedFilesWaiting();
        after = OpenDocuments(app);
    };
    fw::uitest::Session session;
    testsupport::RunProgram(app, {"-nologo"});
    ASSERT_TRUE(app.started);
    EXPECT_EQ(waitingDuringStartUp, 2u);
    EXPECT_EQ(waitingDuringPlayback, 2u);
    EXPECT_EQ(openedMeanwhile, 0u);
    EXPECT_EQ(waitingAfter, 0u);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().path, score);
    ASSERT_EQ(boxes.shown().size(), 1u) << "the missing file is told; the program goes on";
    EXPECT_NE(fw::ToUtf8(boxes.shown()[0].text).find("missing.zel"), std::string::npos);
}

}  // namespace
