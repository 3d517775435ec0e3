// What several benchmarks share: the notation's start-up, the time since a start in ms, the
// median of runs, the median and worst of timed runs, and a score filled with four quarter notes
// in every bar of every track.
#pragma once
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZEL_BENCH_CALLGRIND_RUNS 1
#endif

#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"

namespace bench {

// The notation's classes and drawing with the fonts the program starts with, as the tools have
// them.
inline void StartNotation() {
    RegisterNotationClasses();
    RegisterTrackClass();
    InitDrawing();
    g_preferences.SetDefaultFonts(0);
    g_preferences.MakeFontsCurrent();
}

inline double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The times of a series of runs, each in wall-clock time and in the calling thread's processor
// time (which the other work of a loaded machine does not lengthen), in ms: the goal of an edit
// is its worst run, and the worst processor time tells the edit's own worst from a run the
// machine held up. Under `valgrind --tool=callgrind --collect-atstart=no` with
// ZEL_BENCH_CALLGRIND=K, each run of the process's K-th series (from 1, in the order they are
// made; "all" for every series) is collected alone and dumped as "series K run R", so that one
// run gives each timed run's instructions (callgrind_annotate, or the dumps' "totals:" lines).
// Each run's page faults in the calling thread (the minor faults of getrusage, which the load
// of the machine does not change) are counted too: fresh memory a run touches is most of what
// makes a light run slow.
class Timings {
public:
    Timings() : series_(++SeriesCount()) {}
    // Runs f once, timed; its wall-clock time in ms.
    template <typename F>
    double Run(F&& f) {
        const bool collect = Collected();
        const long faults0 = ThreadFaults();
#ifdef ZEL_BENCH_CALLGRIND_RUNS
        if (collect) CALLGRIND_TOGGLE_COLLECT;
#endif
        const double cpu0 = ThreadCpuMs();
        const auto a = std::chrono::steady_clock::now();
        f();
        const double ms = Since(a);
#ifdef ZEL_BENCH_CALLGRIND_RUNS
        if (collect) {
            CALLGRIND_TOGGLE_COLLECT;
            const std::string name = "series " + std::to_string(series_) + " run " + std::to_string(wall_.size() + 1);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
#endif
        wall_.push_back(ms);
        cpu_.push_back(ThreadCpuMs() - cpu0);
        faults_.push_back(ThreadFaults() - faults0);
        return ms;
    }
    std::size_t Count() const { return wall_.size(); }
    double MedianMs() const { return Median(wall_); }
    double WorstMs() const { return wall_.empty() ? 0 : *std::max_element(wall_.begin(), wall_.end()); }
    double MedianCpuMs() const { return Median(cpu_); }
    double WorstCpuMs() const { return cpu_.empty() ? 0 : *std::max_element(cpu_.begin(), cpu_.end()); }
    // The run that took longest in processor time (0 with none).
    std::size_t WorstCpuRun() const {
        return cpu_.empty() ? 0 : std::size_t(std::max_element(cpu_.begin(), cpu_.end()) - cpu_.begin());
    }
    // The run that faulted in the most pages (0 with none), and its page faults.
    std::size_t MostFaultsRun() const {
        return faults_.empty() ? 0 : std::size_t(std::max_element(faults_.begin(), faults_.end()) - faults_.begin());
    }
    long Faults(std::size_t run) const { return run < faults_.size() ? faults_[run] : 0; }
    double CpuMs(std::size_t run) const { return run < cpu_.size() ? cpu_[run] : 0; }
    // "the slowest in processor time: run R, w ms, F page faults; the most page faults: run S,
    // G (s ms)", runs from 1.
    std::string WorstRunSummary() const {
        const std::size_t slow = WorstCpuRun(), faulting = MostFaultsRun();
        char text[200];
        std::snprintf(text, sizeof text,
                      "the slowest in processor time: %zu, %.2f ms, %ld page faults; the most page faults: %zu, %ld (%.2f ms)",
                      slow + 1, CpuMs(slow), Faults(slow), faulting + 1, Faults(faulting), CpuMs(faulting));
        return text;
    }
    // "median M ms, worst W ms (processor time: median m ms, worst w ms)".
    std::string Summary() const {
        char text[160];
        std::snprintf(text, sizeof text, "median %.2f ms, worst %.2f ms (processor time: median %.2f ms, worst %.2f ms)",
                      MedianMs(), WorstMs(), MedianCpuMs(), WorstCpuMs());
        return text;
    }

private:
    static int& SeriesCount() {
        static int count = 0;
        return count;
    }
    bool Collected() const {
        const char* which = std::getenv("ZEL_BENCH_CALLGRIND");
        return which && (std::strcmp(which, "all") == 0 || std::atoi(which) == series_);
    }
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    static long ThreadFaults() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_minflt + u.ru_majflt;
    }
    int series_;
    std::vector<double> wall_, cpu_;
    std::vector<long> faults_;
};

// Four quarter notes in every bar of every track, from the staff's second line up, sounding
// from the given pitch up by semitones.
inline void FillQuarterNotes(CScore& score, int lowestPitch = 64) {
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            tb->SetCurrent();
            for (int q = 0; q < 4; ++q) {
                auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, q * 480));
                if (!note) continue;
                note->SetHeadCountField(1);
                note->SetNoteValue(3);
                note->SetPositionField(std::int16_t(q * 256));
                note->Head(0)->SetPosition(q - 2);
                note->Head(0)->SetPitch(lowestPitch + q);
                note->Head(0)->SetDuration(480);
            }
        }
}

}  // namespace bench
