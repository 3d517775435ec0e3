// The main frame's keys, placement and bar state, the splash on the virtual clock, the transport
// position panes against a score, and the one-instance rule between real program runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "app/TransportPosition.h"
#include "app/ZelApp.h"
#include "framework/Clock.h"
#include "framework/ControlBar.h"
#include "platform/RvqUtil.h"
#include "platform/SizingBar.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/Input.h"
#include "framework/Screen.h"
#include "framework/SingleInstance.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/NewScore.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/FileNames.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/Theme.h"
#include "framework/DC.h"
#include "platform/RvqUtil.h"
#include "support/ProcessWait.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Keeps the codes in the order they arrive. A code is recorded before the base handler runs, so
// nothing the frame does in answer to it can change what the test sees.
class KeyFrame : public CZelDesktop {
public:
    std::vector<UINT> chars;

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override {
        chars.push_back(ch);
        CZelDesktop::OnChar(ch, repeat, flags);
    }
};

// The tests of one process share the globals, so these are reset on both sides of a test: what one
// leaves behind would otherwise decide the next one's result. The home member is built before
// SetUp and destroyed after TearDown.
class AppFrameTest : public ::testing::Test {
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

TEST_F(AppFrameTest, NavigationKeysReachTheProgramAsItsCharacterCodes) {
    KeyFrame frame;
    ASSERT_TRUE(frame.Create());
    fw::uitest::Session session;
    const struct {
        int key;
        UINT code;
    } keys[] = {{VK_PRIOR, 11}, {VK_NEXT, 12}, {VK_END, 4}, {VK_HOME, 1},  {VK_LEFT, 28},
                {VK_UP, 30},    {VK_RIGHT, 29}, {VK_DOWN, 31}, {VK_DELETE, 8}};
    std::vector<UINT> want;
    for (const auto& k : keys) {
        fw::uitest::Key(&frame, k.key);
        want.push_back(k.code);
    }
    // The whole list is compared in order, so a key that gave a second code, or one that came out
    // of turn, would fail as well. VK_LEFT, for example, is 37 as a key and must arrive as 28.
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(frame.chars, want);
    // The qualified call goes straight to the framework class and passes over what CZelDesktop
    // does on closing. The placement test closes its first frame with the plain call instead,
    // because the next frame there has to find a stored placement.
    frame.CFrameWnd::DestroyWindow();
}

WINDOWPLACEMENT Placement(UINT show, RECT normal) {
    WINDOWPLACEMENT p;
    p.showCmd = show;
    p.rcNormalPosition = normal;
    return p;
}

TEST_F(AppFrameTest, StoredPlacementIsPulledOntoTheScreenAndOddRecordsAreIgnored) {
    // Clamping on a 1024 x 768 screen.
    const struct {
        const char* name;
        WINDOWPLACEMENT stored;
        UINT show;
        RECT normal;
    } cases[] = {
        {"on the screen", Placement(SW_SHOWNORMAL, {10, 20, 410, 320}), SW_SHOWNORMAL, {10, 20, 410, 320}},
        {"from a larger screen", Placement(SW_SHOWNORMAL, {1500, 1000, 1900, 1300}), SW_SHOWNORMAL, {992, 736, 1392, 1036}},
        {"minimised", Placement(SW_SHOWMINIMIZED, {10, 20, 410, 320}), SW_RESTORE, {10, 20, 410, 320}},
    };
    // Traced for the second row: a left edge of 1500 becomes 1024 - 32 = 992 and a top of 1000
    // becomes 768 - 32 = 736, while the size of 400 x 300 is kept, which gives 1392 and 1036. The
    // minimised record keeps its rectangle but comes back as SW_RESTORE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WINDOWPLACEMENT p;
        ASSERT_TRUE(CZelDesktop::UnpackPlacement(CZelDesktop::PackPlacement(c.stored), &p));
        CZelDesktop::ClampPlacement(&p, 1024, 768);
        EXPECT_EQ(p.showCmd, c.show);
        EXPECT_EQ(p.rcNormalPosition.left, c.normal.left);
        EXPECT_EQ(p.rcNormalPosition.top, c.normal.top);
        EXPECT_EQ(p.rcNormalPosition.right, c.normal.right);
        EXPECT_EQ(p.rcNormalPosition.bottom, c.normal.bottom);
    }
    // Records of another size or length field are not placements.
    std::string bytes = CZelDesktop::PackPlacement(Placement(SW_SHOWNORMAL, {10, 20, 410, 320}));
    WINDOWPLACEMENT p;
    EXPECT_FALSE(CZelDesktop::UnpackPlacement(bytes.substr(0, 40), &p));
    EXPECT_FALSE(CZelDesktop::UnpackPlacement(bytes + "xxxx", &p));
    // The record keeps its full size here and only the low byte of its leading length field
    // changes, so this tests the field apart from the two size checks above.
    bytes[0] = 40;
    EXPECT_FALSE(CZelDesktop::UnpackPlacement(bytes, &p));

    // Through the settings store: the frame comes back where it was closed; a record of
    // another length leaves it maximised.
    {
        CZelDesktop frame;
        ASSERT_TRUE(frame.Create());
        // Restored before the move, so that the move sets the frame's normal rectangle, which is
        // what gets stored. The 500 looked for below is the width passed to MoveWindow.
        frame.ShowWindow(SW_RESTORE);
        frame.MoveWindow(40, 50, 500, 400);
        frame.DestroyWindow();
    }
    {
        CZelDesktop frame;
        ASSERT_TRUE(frame.Create());
        WINDOWPLACEMENT now;
        // Read straight after Create with no ShowWindow in between, so the stored placement must
        // have been applied by Create.
        frame.GetWindowPlacement(&now);
        EXPECT_EQ(now.showCmd, UINT(SW_SHOWNORMAL));
        EXPECT_EQ(now.rcNormalPosition.right - now.rcNormalPosition.left, 500);
        frame.CFrameWnd::DestroyWindow();
    }
    RegKeyRecord key;
    ASSERT_TRUE(OpenRegKey(key, "Software\\Harrowick\\Zelmarin\\4.0", nullptr, KEY_READ | KEY_WRITE, HKEY_CURRENT_USER));
    ASSERT_TRUE(SetRegBinary(key, "WindowPlacement", "0123456789", 10));
    CZelDesktop frame;
    ASSERT_TRUE(frame.Create());
    EXPECT_FALSE(frame.RestoreWindowPlacement());
    frame.CFrameWnd::DestroyWindow();
}

TEST_F(AppFrameTest, BarStateNamingAMissingBarIsIgnoredWhole) {
    {
        CZelDesktop frame;
        ASSERT_TRUE(frame.Create());
        CStdToolBar standard;
        CMainToolBar tools;
        ASSERT_TRUE(standard.Create(&frame));
        ASSERT_TRUE(tools.Create(&frame, nullptr));
        frame.DockControlBar(&standard);
        frame.DockControlBar(&tools);
        // Hidden so that the stored state differs from that of freshly docked bars: the second
        // frame can get its hidden tool bar only from the store.
        frame.ShowControlBar(&tools, FALSE);
        frame.SaveBarState();
        frame.CFrameWnd::DestroyWindow();
    }
    // Every bar there: the stored state applies.
    {
        CZelDesktop frame;
        ASSERT_TRUE(frame.Create());
        CStdToolBar standard;
        CMainToolBar tools;
        ASSERT_TRUE(standard.Create(&frame));
        ASSERT_TRUE(tools.Create(&frame, nullptr));
        frame.DockControlBar(&standard);
        frame.DockControlBar(&tools);
        EXPECT_TRUE(frame.LoadBarState());
        EXPECT_TRUE(standard.IsVisible());
        EXPECT_FALSE(tools.IsVisible());
        frame.CFrameWnd::DestroyWindow();
    }
    // The main tool bar is gone from the program: nothing of the state applies.
    CZelDesktop frame;
    ASSERT_TRUE(frame.Create());
    CStdToolBar standard;
    ASSERT_TRUE(standard.Create(&frame));
    frame.DockControlBar(&standard);
    // The stored state has this bar visible. Hiding it first exposes a partial load: had the known
    // bar been restored before the missing one was noticed, it would be showing at the end.
    frame.ShowControlBar(&standard, FALSE);
    EXPECT_FALSE(frame.LoadBarState());
    EXPECT_FALSE(standard.IsVisible());
    frame.CFrameWnd::DestroyWindow();
}

TEST_F(AppFrameTest, BarStateKeepsTheSizesOfTheSizingBars) {
    {
        CZelDesktop frame;
        ASSERT_TRUE(frame.Create());
        CSizingControlBarG bar;
        ASSERT_TRUE(bar.Create("sized", &frame, SIZE{220, 90}, 0x7101));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame.DockControlBar(&bar);
        // Changed after Create, so 140 x 333 can reach the second bar only through the store,
        // since that bar is created with 220 x 90 again. The bar's number 0x7101 is 28929 in
        // decimal, the number in the name of its settings key.
        bar.sizeVert = SIZE{140, 333};
        frame.SaveBarState();
        frame.CFrameWnd::DestroyWindow();
    }
    EXPECT_EQ(LoadRegDword("Toolbars\\Toolbar-SCBar-28929", "sizeVertCY", 0), DWORD(333));
    CZelDesktop frame;
    ASSERT_TRUE(frame.Create());
    CSizingControlBarG bar;
    ASSERT_TRUE(bar.Create("sized", &frame, SIZE{220, 90}, 0x7101));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame.DockControlBar(&bar);
    EXPECT_TRUE(frame.LoadBarState());
    EXPECT_EQ(bar.sizeVert.cx, 140);
    EXPECT_EQ(bar.sizeVert.cy, 333);
    EXPECT_EQ(bar.sizeFloat.cx, 220);
    frame.CFrameWnd::DestroyWindow();
}

// A 24-bit picture of w x h pixels, as the bytes of its file.
std::string BmpBytes(int w, int h) {
    // Rows of the format are padded to a multiple of four bytes: 41 pixels take 123 bytes, and
    // (123 + 3) & ~3 gives 124. The splash test's 40 x 30 needs no padding and makes 54 + 120 * 30
    // = 3654 bytes.
    const int row = (w * 3 + 3) & ~3;
    const int size = 54 + row * h;
    std::string b(std::size_t(size), '\0');
    // Stores the n low bytes of v with the lowest first, as the format keeps its numbers: put(28,
    // 24, 2) leaves the bytes 24 and 0.
    auto put = [&b](int at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[std::size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, std::uint32_t(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(w), 4);
    put(22, std::uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, std::uint32_t(row * h), 4);
    for (int i = 54; i < size; ++i) b[std::size_t(i)] = char(0x80);
    return b;
}

TEST_F(AppFrameTest, SplashWaitsOutItsMinimumTimeOnlyWhenNotClosedAtOnce) {
    testsupport::TempDir data;
    // Copied into a string, because the setenv that follows may make the pointer from getenv
    // invalid.
    const std::string savedDataDir = std::getenv("ZEL_DATA_DIR") ? std::getenv("ZEL_DATA_DIR") : "";
    ::setenv("ZEL_DATA_DIR", data.path().c_str(), 1);
    SetUpProgramFolder();
    struct Case {
        const char* name;
        bool picture;
        DWORD shownFor;   // ms between showing and closing
        bool immediately;
        bool shown;
        DWORD waited;     // ms the close waited
    } cases[] = {
        {"closed a second after a 3,000 ms show", true, 1000, false, true, 2000},
        {"closed after its minimum", true, 3500, false, true, 0},
        {"closed at once", true, 1000, true, true, 0},
        {"no picture", false, 1000, false, false, 0},
    };
    // The close waits for what is left of the minimum time: 3000 - 1000 = 2000 ms in the first
    // case, nothing after 3,500 ms. Closing at once skips the wait, and without a picture there is
    // no splash to wait for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = data.path() + "/zlsplash.bmp";
        fs::remove(picture);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before Show looks for it.
        if (c.picture) std::ofstream(picture, std::ios::binary) << BmpBytes(40, 30);
        fw::clocktest::SetManual(10000);
        EXPECT_EQ(CSplashWnd::Show(3000), c.shown);
        EXPECT_EQ(CSplashWnd::Current() != nullptr, c.shown);
        if (CSplashWnd* splash = CSplashWnd::Current()) {
            RECT r;
            splash->GetWindowRect(&r);
            EXPECT_EQ(r.right - r.left, 40);
            EXPECT_EQ(r.bottom - r.top, 30);
        }
        fw::clocktest::Advance(c.shownFor);
        const DWORD before = fw::GetTickCount();
        CSplashWnd::Close(c.immediately);
        // On the manual clock the wait itself has to move the time on. The difference is therefore
        // the time Close waited, and the test spends no real time on it.
        EXPECT_EQ(fw::GetTickCount() - before, c.waited);
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
    }
    ::setenv("ZEL_DATA_DIR", savedDataDir.c_str(), 1);
    SetUpProgramFolder();
}

TEST_F(AppFrameTest, TransportPositionReadsAndCarriesBarsBeatsAndTicks) {
    RegisterTrackClass();
    RegisterNotationClasses();
    InitDrawing();
    CZelDoc doc;
    NewScoreSettings settings;
    settings.arrangement = 1;
    ASSERT_TRUE(BuildNewScore(*doc.GetScore(), settings, &doc));
    CScore* score = doc.GetScore();
    ASSERT_GT(score->GetBarCount(), 0);
    const int lastBar = score->GetBarCount() - 1;
    // A bar whose meter gives no beats counts as 4 of 480 instead of carrying for ever.
    CBar* first = score->GetBar(0);
    const int beatLength = first->GetBeatLength();
    // The score's own count of beats, so that the row using beats + 1 steps just past the bar
    // whatever meter the new score has.
    const int beats = first->GetMeterLength() / beatLength;

    struct Case {
        const char* name;
        bool withScore;
        // Bars and beats are typed counting from 1, but a position is read as a bar index and a
        // tick within the bar. Bar 3, beat 2, tick 100 without a score reads as index 2 and (2 -
        // 1) * 480 + 100 = 580.
        int bar, beat, tick;  // the panes as typed
        int field;            // -1: read the position, else normalise this field
        int wantBar, wantBeat, wantTick;  // the panes after, or the bar index and tick read
        bool zeroBeats = false;
    } cases[] = {
        {"read without a score", false, 3, 2, 100, -1, 2, 0, 580},
        {"beat 0 in the first bar", false, 1, 0, 200, 1, 1, 1, 0},
        {"beat 0 in a later bar", false, 3, 0, 200, 1, 2, 4, 0},
        {"beat 6 in bar 2", false, 2, 6, 0, 1, 3, 2, 0},
        {"ticks past the beat", false, 1, 4, 1000, 2, 2, 2, 40},
        {"a bar past the score reads the last", true, 999, 1, 0, -1, lastBar, 0, 0},
        {"beats of the score's bars", true, 1, beats + 1, 0, 1, 2, 1, 0},
        {"a bar of no beats", true, 1, 6, 0, 1, 2, 2, 0, true},
    };
    // Without a score a bar counts as 4 beats of 480. Beat 6 of bar 2 carries to bar 3, beat 6 - 4
    // = 2. Beat 4 with 1000 ticks is two beats and 40 ticks more, so beat 6, which is bar 2, beat
    // 2, tick 40. Beat 0 borrows from the bar before, but stops at beat 1 in the first bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int16_t savedBeat = 0;
        if (c.zeroBeats) {
            // The bar belongs to the score that the cases share, so its value is saved here and
            // put back at the end of the round.
            savedBeat = rec::Get<std::int16_t>(first->GetMeter()->bytes, Meter::kTicksPerBeat);
            rec::Put<std::int16_t>(first->GetMeter()->bytes, Meter::kTicksPerBeat, 0);
        }
        TransportPosition position;
        position.SetScore(c.withScore ? score : nullptr);
        EXPECT_EQ(position.enabled, c.withScore ? 1 : 0);
        position.SetPaneValues(c.bar, c.beat, c.tick);
        if (c.field < 0) {
            int bar = -1, tick = -1;
            position.GetPosition(&bar, &tick);
            EXPECT_EQ(bar, c.wantBar);
            EXPECT_EQ(tick, c.wantTick);
        } else {
            position.Normalize(c.field);
            EXPECT_EQ(position.BarValue(), c.wantBar);
            EXPECT_EQ(position.BeatValue(), c.wantBeat);
            EXPECT_EQ(position.TickValue(), c.wantTick);
        }
        if (c.zeroBeats) rec::Put<std::int16_t>(first->GetMeter()->bytes, Meter::kTicksPerBeat, savedBeat);
    }
    // Set and read back: a position is the bar index and the tick in the bar.
    TransportPosition position;
    // Bar index 4 shows as bar 5, and 1000 = 2 * 480 + 40 shows as beat 3, tick 40.
    position.SetPosition(4, 1000);
    EXPECT_EQ(position.BarValue(), 5);
    EXPECT_EQ(position.BeatValue(), 3);
    EXPECT_EQ(position.TickValue(), 40);
    int bar = 0, tick = 0;
    position.GetPosition(&bar, &tick);
    EXPECT_EQ(bar, 4);
    EXPECT_EQ(tick, 1000);
}

// The group paints its frame in the theme's cell text colour and its background in the cell body
// colour, inside its own rectangle only.
TEST_F(AppFrameTest, TransportPositionPaintsItsFrameAndBackgroundInTheThemesColours) {
    InitDrawing();
    const std::int16_t body = g_theme.cellBody, text = g_theme.cellText;
    g_theme.cellBody = 4;
    g_theme.cellText = 1;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap picture;
    picture.CreateBitmap(140, 30);
    dc.SelectObject(&picture);
    const RECT all{0, 0, 140, 30};
    dc.FillSolidRect(&all, RGB(1, 2, 3));
    PushPort(&dc);
    TransportPosition position;
    // The right and bottom edges lie outside the rectangle, so the last painted column is 120 and
    // the last row 19. The points tested below sit on both sides of these limits, and (7, 5) and
    // (119, 18) show that the frame is one pixel thick.
    position.rect = RECT{6, 4, 121, 20};
    position.Draw();
    PopPort();
    g_theme.cellBody = body;
    g_theme.cellText = text;
    const COLORREF frame = ColorTable[1], fill = ColorTable[4];
    // If the two table entries were the same colour, the pixel checks could not tell the frame
    // from the background.
    ASSERT_NE(frame, fill);
    for (const POINT p : {POINT{6, 4}, POINT{120, 4}, POINT{6, 19}, POINT{120, 19}, POINT{60, 4}, POINT{60, 19}})
        EXPECT_EQ(dc.GetPixel(p.x, p.y), frame) << p.x << "," << p.y;
    for (const POINT p : {POINT{7, 5}, POINT{60, 12}, POINT{119, 18}}) EXPECT_EQ(dc.GetPixel(p.x, p.y), fill) << p.x << "," << p.y;
    for (const POINT p : {POINT{5, 12}, POINT{121, 12}, POINT{60, 3}, POINT{60, 20}})
        EXPECT_EQ(dc.GetPixel(p.x, p.y), RGB(1, 2, 3)) << "outside " << p.x << "," << p.y;
}

// --- one instance, between real program runs ----------------------------------------------------

pid_t Start(const std::string& exe) {
    // The platform setting is made in the child, so the test process keeps its own. If exec fails,
    // _exit ends the child with 127 without running the exit handlers it shares with the test.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(exe.c_str(), exe.c_str(), "-nologo", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

class RaiseCountingApp : public CZelApp {
public:
    bool InitInstance() override {
        // The second run happens while this one is up but not yet in its message loop. The waitpid
        // returns before ServeRaiseRequests is called, so the second run has to end without an
        // answer to its request, which stays pending until it is served here.
        if (!CZelApp::InitInstance()) return false;
        // A second program run while this one runs: it ends at once with 0 and raises us.
        const pid_t second = Start(std::string(std::getenv("ZEL_BUILD_DIR")) + "/zelmarin");
        int status = -1;
        ::waitpid(second, &status, 0);
        secondStatus = status;
        ServeRaiseRequests();
        raised = RaiseCount();
        ::raise(SIGTERM);
        return true;
    }
    // A wait status of -1 does not count as a normal exit, so a start that never reached the
    // second run fails the test's WIFEXITED check.
    int secondStatus = -1;
    int raised = 0;
};

TEST_F(AppFrameTest, ASecondStartRaisesTheFirstAndACrashedOneBlocksNothing) {
    const std::string exe = std::string(std::getenv("ZEL_BUILD_DIR")) + "/zelmarin";
    const std::string socket = fw::RuntimeFolder() + "/zelmarin.sock";
    {
        RaiseCountingApp app;
        char arg0[] = "zelmarin";
        char arg1[] = "-nologo";
        char* argv[] = {arg0, arg1, nullptr};
        EXPECT_EQ(AfxWinMain(app, 2, argv), 0);
        ASSERT_TRUE(WIFEXITED(app.secondStatus));
        EXPECT_EQ(WEXITSTATUS(app.secondStatus), 0);
        EXPECT_EQ(app.raised, 1);
    }
    // The first instance killed outright: the next start runs all the same.
    int status = 0;
    const pid_t first = Start(exe);
    ASSERT_EQ(testsupport::WaitUntilAnswering(first, socket, &status), testsupport::ChildState::Answering);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // Its socket file is left behind and answers no more; the next start takes over.
    ASSERT_TRUE(fs::exists(socket));
    ASSERT_FALSE(testsupport::SocketAnswers(socket));
    // A start that took the leftover file alone as proof of a running instance would end here.
    // This one has to find that nobody answers on the socket and serve it itself.
    const pid_t next = Start(exe);
    EXPECT_EQ(testsupport::WaitUntilAnswering(next, socket, &status), testsupport::ChildState::Answering)
        << "the start after the crash ended, status " << status;
    ::kill(next, SIGTERM);
    ::waitpid(next, &status, 0);
    // SIGTERM has to lead to an orderly end: WIFEXITED is false for a process that the signal
    // killed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
