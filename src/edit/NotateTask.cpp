// Notate: notes to performance notes, then the transcription of each selected track and voice.
#include "edit/NotateTask.h"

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
    const int firstBar = std::max<int>(lower[kExtentBar], 0);
    const int lastBar = upper[kExtentBar];
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t) {
        const CTrack* tr = score->GetTrack(t);
        if (!tr || tr->IsTablatureStaff()) continue;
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
        }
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
