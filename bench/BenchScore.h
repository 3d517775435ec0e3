// What several benchmarks share: the notation's start-up, the time since a start in ms, the
// median of runs, and a score filled with four quarter notes in every bar of every track.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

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
