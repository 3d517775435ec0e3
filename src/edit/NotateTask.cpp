// Notate: notes to performance notes, then the transcription of each selected track and voice.
#include "edit/NotateTask.h"

#include <algorithm>
#include <vector>

#include "edit/Transcriber.h"
#include "framework/Exceptions.h"
#include "model/NoteSize.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace {
// The user stopped the command: nothing more to report.
constexpr int kSilentErrorCode = 1;
}  // namespace

bool CNotateTask::Prepare() {
    if (!CNoteToRawTask::Prepare() || !score) return false;
    const CSelect* sel = document->GetSelection();
    for (int t = std::max<int>(sel->lower[kExtentTrack], 0);
         t <= sel->upper[kExtentTrack] && t < score->GetTrackCount(); ++t) {
        const CTrack* tr = score->GetTrack(t);
        if (!tr || tr->IsTablatureStaff()) continue;
        for (int b = std::max<int>(sel->lower[kExtentBar], 0); b <= sel->upper[kExtentBar] && b < score->GetBarCount();
             ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
                if (!item->IsRemoved() && item->IsSelectedBit() && item->IsNoteOrRawNote()) return true;
        }
    }
    return false;
}

void CNotateTask::DoItem() {
    CNoteToRawTask::DoItem();
    CBarItem* item = curItem;
    if (item && item->IsRawNote() && !(track && track->IsTablatureStaff())) {
        voices[item->VoiceField() & 7] = 1;
        changed = 1;
    }
}

void CNotateTask::WalkTracks() {
    CNoteToRawTask::WalkTracks();
    Transcriber& engine = g_edit.transcriber;
    const int grid = notesize::GetValueTicks(g_preferences.Word(Preferences::kQuantizeIndex) & 7);
    engine.Setup(score, grid, false, true, false);
    // Every track is notated on the spacing its bars had before the command; each bar is
    // respaced once after the last track, and then the tracks' ties are placed.
    engine.respaceLater = true;
    const int firstBar = std::max<int>(lower[kExtentBar], 0);
    const int lastBar = upper[kExtentBar];
    const auto notated = [&](int t) {
        const CTrack* tr = score->GetTrack(t);
        return tr && !tr->IsTablatureStaff();
    };
    // Per track, the last bar its runs wrote into (-1: no run).
    std::vector<int> written(std::size_t(std::max(upper[kExtentTrack] - lower[kExtentTrack] + 1, 0)), -1);
    int lastWritten = -1;
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t) {
        if (!notated(t)) continue;
        for (int v = 0; v < 8; ++v) {
            if (!voices[v]) continue;
            // A failed run leaves half a score: the command stops and the snapshot puts the
            // score back.
            switch (engine.Run(t, firstBar, lastBar, v)) {
            case Transcriber::kOutOfMemory: ThrowOutOfMemory();
            case Transcriber::kCancelled:
                g_platform.errorCode = kSilentErrorCode;
                throw CUserException();
            default: break;
            }
            int& end = written[std::size_t(t - lower[kExtentTrack])];
            end = std::max(end, engine.LastBarWritten());
            lastWritten = std::max(lastWritten, end);
        }
    }
    for (int b = firstBar; b <= lastWritten; ++b)
        if (CBar* spaced = score->GetBar(b)) spaced->Respace();
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t) {
        if (!notated(t)) continue;
        const int end = written[std::size_t(t - lower[kExtentTrack])];
        if (end >= firstBar) engine.PlaceTies(t, firstBar, end);
        for (int b = firstBar; b <= lastBar && b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            tb->Recalc(0);
            AddItemRect(tb);
        }
    }
    if (CSelect* sel = document ? document->GetSelection() : nullptr) sel->rawNoteCount = 0;
}
