// Start-up: the program started in process as a user starts it (a fresh home, offscreen, the
// MIDI ports as configured by default, so the built-in synthesizer with its General MIDI sound
// font), on a score. Times count from the process's start (the program starts itself again, so
// that loading its libraries counts too): main reached, the main frame, its tool bars and palettes
// made and the score open, the first idle call (everything shown has been painted and the
// controls brought up to date), and the built-in synthesizer taking a note (its sound font read).
// Run it twice for a warm start. Goal: the frame shown under 0.5 s, on one core
// (`taskset -c 2`), with and without a JACK server (JACK_DEFAULT_SERVER names one).
//
//   build/bench_startup [SCORE]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ZelApp.h"
#include "framework/App.h"
#include "framework/Midi.h"
#include "midi/PortLists.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_start;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The steady clock's time in nanoseconds, handed to the process started again.
long long SteadyNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }
constexpr const char* kStartVariable = "ZEL_BENCH_STARTED_NS";

class TimedApp : public CZelApp {
public:
    bool InitInstance() override {
        const bool started = CZelApp::InitInstance();
        std::printf("frame, tool bars, palettes and the score: %.1f ms (%s)\n", Ms(g_start, Clock::now()),
                    started ? "started" : "did not start");
        std::fflush(stdout);
        return started;
    }
    // The first idle call comes once the queue has run empty: the windows shown have been painted
    // and their controls brought up to date. Then a note to the built-in synthesizer's port, when
    // one of the chosen outputs is it, which waits for its sound font.
    bool OnIdle(long count) override {
        const Clock::time_point idle = Clock::now();
        const bool more = CZelApp::OnIdle(count);
        if (shown_) return more;
        shown_ = true;
        const Clock::time_point shown = Clock::now();
        std::printf("frame shown (first idle call, painted): %.1f ms (its idle work %.1f ms)\n", Ms(g_start, shown),
                    Ms(idle, shown));
        double noteMs = -1;
        if (g_app.outPorts)
            for (int i = 0; i < g_app.outPorts->GetCount(); ++i) {
                const DeviceRecord r = g_app.outPorts->GetAt(i);
                if (std::string(r.name) != fw::midi::kSynthName || !r.handle) continue;
                fw::midi::SendShort(r.handle, 0x90, 60, 1);
                fw::midi::SendShort(r.handle, 0x80, 60, 0);
                noteMs = Ms(g_start, Clock::now());
            }
        if (noteMs >= 0) std::printf("first note taken by the built-in synthesizer: %.1f ms\n", noteMs);
        else std::printf("no built-in synthesizer port open\n");
        std::fflush(stdout);
        ::raise(SIGTERM);
        return more;
    }

private:
    bool shown_ = false;
};

std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    // Started again with the time of the first start, so that the times count the process's
    // start and the loading of its libraries.
    const char* started = std::getenv(kStartVariable);
    if (!started) {
        const std::string now = std::to_string(SteadyNs());
        ::setenv(kStartVariable, now.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        return 1;
    }
    g_start = Clock::time_point(std::chrono::nanoseconds(std::atoll(started)));
    ::unsetenv(kStartVariable);
    std::printf("main reached: %.1f ms\n", Ms(g_start, Clock::now()));
    char pattern[] = "/tmp/zel-bench-startup-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (!home) return 1;
    const std::string h = home;
    ::setenv("HOME", h.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (h + "/state").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string score = argc > 1 ? argv[1] : std::string(ZEL_SOURCE_DIR) + "/tests/data/midi/export/plain.zel";
    std::vector<char*> args{argv[0], const_cast<char*>("-nologo"), score.data(), nullptr};
    std::printf("start-up (load %s)\n", LoadAverage().c_str());
    TimedApp app;
    const int code = AfxWinMain(app, 3, args.data());
    std::error_code error;
    std::filesystem::remove_all(h, error);
    return code;
}
