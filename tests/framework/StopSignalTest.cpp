// A stop signal (SIGTERM, SIGINT) ends the program cleanly however far its start-up has come:
// also when start-up's own event processing has taken the signal before the program's loop runs.
// A wake from another thread (MIDI input) turns the waiting loop once, without ending it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <thread>

#include "framework/App.h"
#include "framework/Input.h"
#include "framework/Window.h"

namespace {

// Start-up that is stopped midway, then runs the events waiting (as a dialog's loop does) before
// it completes; whether its loop ran and what the exit code was.
class StoppedDuringStartUp : public CWinApp {
public:
    StoppedDuringStartUp() : CWinApp("Zelmarin") {}
    bool InitInstance() override {
        ::raise(stopSignal);
        fw::PumpMessages();
        stoppedMidway = fw::StopRequested();
        return true;
    }
    int ExitInstance() override {
        exited = true;
        return CWinApp::ExitInstance();
    }
    int stopSignal = SIGTERM;
    bool stoppedMidway = false, exited = false;
};

TEST(StopSignalTest, ASignalThatStartUpsOwnEventsTookEndsTheLoopAsItStarts) {
    for (int stopSignal : {SIGTERM, SIGINT}) {
        StoppedDuringStartUp app;
        app.stopSignal = stopSignal;
        char arg0[] = "zelmarin";
        char* argv[] = {arg0, nullptr};
        // Were the stop lost, the loop would wait for ever: the alarm ends the test instead.
        ::alarm(60);
        EXPECT_EQ(AfxWinMain(app, 1, argv), 0) << stopSignal;
        ::alarm(0);
        EXPECT_TRUE(app.stoppedMidway) << stopSignal;
        EXPECT_TRUE(app.exited) << stopSignal;
        EXPECT_FALSE(fw::StopRequested()) << "the next program object starts afresh";
    }
}

// A program with nothing to do: its first idle call has another thread wake the loop, and the
// idle call that follows ends it, with the input serial then.
class WokenFromAnotherThread : public CWinApp {
public:
    WokenFromAnotherThread() : CWinApp("Zelmarin") {}
    bool OnIdle(long count) override {
        CWinApp::OnIdle(count);
        ++idleCalls;
        if (idleCalls == 1) {
            serialBefore = fw::InputSerial();
            std::thread waker([] { fw::WakeEventLoop(); });
            waker.join();
        } else {
            serialAfter = fw::InputSerial();
            Quit(7);
        }
        return false;
    }
    int idleCalls = 0;
    unsigned long serialBefore = 0, serialAfter = 0;
};

TEST(StopSignalTest, AWakeFromAnotherThreadTurnsTheWaitingLoopOnce) {
    WokenFromAnotherThread app;
    char arg0[] = "zelmarin";
    char* argv[] = {arg0, nullptr};
    // Were the wake lost, the loop would wait for ever: the alarm ends the test instead.
    ::alarm(60);
    EXPECT_EQ(AfxWinMain(app, 1, argv), 7) << "the loop went on after the wake, to the second idle call";
    ::alarm(0);
    EXPECT_NE(app.serialAfter, app.serialBefore) << "the wake counts as input";
    EXPECT_FALSE(fw::StopRequested()) << "a wake is no stop";
}

}  // namespace
