// A walk's one pass over a whole run of plain notes, in place of its walk over the run's voices
// (Clear and Cut of a run of lone notes, the turn of stems that turn alone, the changes of
// Quantize, Modify and the note-value palette): what each asks before it takes the run, the voice
// state the walk over the voices would leave, and the pass of the changes.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "model/CruiseListedPage.h"
#include "model/EditTask.h"
#include "model/ItemClass.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLocation.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "notation/RawNote.h"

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
    if (!walk.WalkedBarPassesOverPlainNotes()) return false;
    const ScoreLocation* at = walk.document ? DocLocation(walk.document) : nullptr;
    voices.first = at ? (at->voice & 7) : 0;
    voices.all = at && at->allVoices;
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

// ChangeWholeRunOfPlainNotes (edit/PerformanceTasks.h) with the change `change(walk, note)` a
// callable its caller's compiler sees, so that a change of a few fields goes in line. A note of
// a class that deselects as DeselectWhole does is deselected so, without asking its class (a
// note of another class through its class). A change that goes over the note's heads itself may
// take a third argument, `change(walk, note, heads)`: where `heads` is true it clears the
// selected bit of each head it passes, after reading what it reads of it, and only the note's own
// selection marks are cleared after it (the note's deselection as DeselectWhole does it).
template <class Change>
bool ChangeEachNote(CCruise& walk, Change&& change, bool* nothingBeamed = nullptr) {
    Voices voices;
    if (!walk.deselect || !Takeable(walk, voices)) return false;
    CBarItem* const first = walk.trkBar->GetItems();
    unsigned held = 0;
    bool beamed = false;
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        const int voice = item->VoiceField();
        if (!item->IsNote() || item->IsRemoved() || !item->IsSelectedBit() || !entry::IsPlainNote(item) || !voices.Takes(voice))
            return false;
        held |= 1u << voice;
        beamed = beamed || entry::IsBeamed(item);
    }
    if (!held) return false;
    if (nothingBeamed) *nothingBeamed = !beamed;
    // The class of the first note, which every note of a run commonly shares.
    const std::uint32_t wholeClass = CRawNote::DeselectsWhole(first->ClassIn(ItemClasses())) ? first->ClassIndex() : 0;
    // The walk's first voice meets every record (its scratch bit cleared, its voice marked met);
    // each voice met from the first on is walked with every voice, the first alone without. The
    // voices met are the first and those of the run's records: the others, which the walk over the
    // voices passes over touching nothing, are stepped over, and the voice it ends on is set once.
    std::fill(std::begin(walk.voiceFlags), std::end(walk.voiceFlags), std::uint8_t(0));
    walk.voiceFlags[voices.first] = 1;
    const unsigned met = held | (1u << voices.first);
    for (int v = voices.first;;) {
        walk.curVoice = std::int16_t(v);
        // The first voice's making current again would set what stands (Takeable found the
        // walked track bar standing as the walk made it, and the look at the run moved nothing).
        if (v != voices.first) walk.ReturnToTrackBar();
        for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
            const int voice = item->VoiceField();
            if (v == voices.first) {
                item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
                walk.voiceFlags[voice] = 1;
            }
            if (voice != v) continue;
            walk.curItem = item;
            auto& note = *static_cast<CRawNote*>(item);
            if constexpr (std::is_invocable_v<Change&, CCruise&, CRawNote&, bool>) {
                const bool whole = wholeClass && item->ClassIndex() == wholeClass;
                change(walk, note, whole);
                if (whole) note.ClearSelectedMarks();
                else item->Deselect();
            } else {
                change(walk, note);
                if (wholeClass && item->ClassIndex() == wholeClass) note.DeselectWhole();
                else item->Deselect();
            }
        }
        walk.EndVoice();
        if (!voices.all) break;
        const unsigned later = met >> (v + 1);
        if (!later) {
            // Past the last voice; a last voice passed over returns to the walked track bar.
            walk.curVoice = 8;
            if (!(met & 0x80u)) walk.ReturnToTrackBar();
            break;
        }
        v += 1 + std::countr_zero(later);
    }
    walk.ForgetMadeCurrent();
    return true;
}

}  // namespace wholerun
