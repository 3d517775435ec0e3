// A walk's one pass over a whole run of plain notes, in place of its walk over the run's voices
// (Clear and Cut of a run of lone notes, the turn of stems that turn alone): what both ask before
// they take the run, and the voice state the walk over the voices would leave.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "model/CruiseListedPage.h"
#include "model/EditTask.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLocation.h"

namespace wholerun {

// The voices the walk takes: the insertion point's, and with every voice walked each from it on.
struct Voices {
    int first = 0;
    bool all = false;
    bool Takes(int voice) const { return voice >= first && (all || voice == first); }
};

// Whether the walked track bar may go in one pass: it stands current as the walk made it, on a
// page the walk listed whole (each note's invalidation and rectangles add nothing there), and
// every note of it is one the walk passes over as plain. `voices` gets the voices walked.
inline bool Takeable(CCruise& walk, Voices& voices) {
    if (!walk.WalkedBarStands() || !walk.CurrentPageListedWhole() || !walk.PassesOverPlainNotesOf(walk.trkBar)) return false;
    voices.first = walk.document ? (DocLocation(walk.document)->voice & 7) : 0;
    voices.all = walk.document && DocLocation(walk.document)->allVoices;
    return true;
}

// The walk's voice state as its walk over the voices leaves it once it took every note of the
// run (the pass then marks the voice of each note it takes): the voices met from the first, the
// voice it ended on; the walked track bar made current again for the pass.
inline void BeginVoices(CCruise& walk, const Voices& voices) {
    std::fill(std::begin(walk.voiceFlags), std::end(walk.voiceFlags), std::uint8_t(0));
    walk.voiceFlags[voices.first] = 1;
    walk.curVoice = std::int16_t(voices.all ? 8 : voices.first);
    walk.ReturnToTrackBar();
}

}  // namespace wholerun
