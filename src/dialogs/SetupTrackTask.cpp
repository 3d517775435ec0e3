#include "dialogs/SetupTrackTask.h"

#include <cstring>
#include <vector>

#include "dialogs/TrackDlg.h"
#include "framework/App.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {

CTrack* SavedTrack(CTrackArray* saved, int i) {
    return saved && i >= 0 && i < saved->GetCount() ? static_cast<CTrack*>(saved->Element(i)) : nullptr;
}

int StaffScale(const CTrack* t) { return rec::Get<std::uint8_t>(t, CTrack::kStaffSize); }

bool Marked(const CTrack* t) { return (t->GetFlags() & CTrackDlg::kSetupMark) != 0; }

}  // namespace

void CSetupTrackTask::ClearSetupMarks(CScore& s) {
    for (int i = 0; i < s.GetTrackCount(); ++i)
        if (CTrack* t = s.GetTrack(i)) t->SetFlags(std::uint8_t(t->GetFlags() & ~CTrackDlg::kSetupMark));
}

bool CSetupTrackTask::RunDialog() {
    CTrackDlg dlg;
    dlg.SetDocument(document);
    return dlg.Run();
}

bool CSetupTrackTask::Prepare() {
    if (!score || !document) return false;
    ClearSetupMarks(*score);
    if (!SaveAll()) ThrowOutOfMemory();
    savedLabelFont = score->staffLabelFont;
    if (RunDialog()) return true;
    RestoreTracks();
    if (CWinApp* app = AfxGetApp()) app->ActivateDocument(document);
    return false;
}

void CSetupTrackTask::RestoreTracks() {
    CTrackArray* saved = savedTracks.get();
    for (int i = 0; i < score->GetTrackCount(); ++i) {
        CTrack* live = score->GetTrack(i);
        CTrack* before = SavedTrack(saved, i);
        if (live && before) std::memcpy(static_cast<void*>(live), before, CTrack::kSize);
    }
    score->Reindex();
    score->staffLabelFont = savedLabelFont;
}

bool CSetupTrackTask::Perform() {
    if (!score || !document) return true;
    // The systems measure their track names for the brackets' indent: over the main window's
    // client area (a screen context without one), whatever port the command came with.
    struct MeasuringPort {
        CClientDC dc{AfxGetMainWnd()};
        MeasuringPort() { PushPort(&dc); }
        ~MeasuringPort() { PopPort(); }
    } port;
    CTrackArray* saved = savedTracks.get();
    const int count = score->GetTrackCount();
    const int lastBar = score->GetBarCount() - 1;
    const bool transposedShown = score->transposedDisplay != 0;
    bool transpose = false;
    for (int i = 0; i < count; ++i) {
        const CTrack* now = score->GetTrack(i);
        const CTrack* before = SavedTrack(saved, i);
        if (!now || !before) continue;
        const bool clefChanged = now->GetClef() != before->GetClef();
        if (!transposedShown ? clefChanged
                             : (now->GetTransposition() != before->GetTransposition() ||
                                now->GetTransposedClef() != before->GetTransposedClef()))
            transpose = true;
    }
    // The bars of a track change only when its own settings or display do: its notes placed
    // for a new clef or staff kind, its drum voices, or the two switches of the transposed
    // display when they move its notes (a written transposition, or a transposed clef of its
    // own, before or after). Every other track's bars stay as they are, and their snapshot (a
    // copy of every run of the score) was a quarter of a clef change on 64 x 1,000.
    const auto barsChange = [&](int i) {
        const CTrack* now = score->GetTrack(i);
        const CTrack* before = SavedTrack(saved, i);
        if (!now || !before) return false;
        const auto switchMovesNotes = [](const CTrack* t) {
            return t->GetTransposition() != 0 || t->GetTransposedClef() != t->GetClef();
        };
        return (now->IsPercussionStaff() && Marked(now)) || now->GetStaffKind() != before->GetStaffKind() ||
               now->GetClef() != before->GetClef() || (transpose && (switchMovesNotes(before) || switchMovesNotes(now)));
    };
    bool savedAll = true;
    for (int i = 0; i < count && savedAll; ++i)
        if (barsChange(i)) savedAll = SaveTrackBarRange(i, 0, i, lastBar);
    if (!savedAll) {
        // Without the notes' snapshot nothing of the staves or notes may change: the tracks go
        // back to what the staves and notes still show.
        RestoreTracks();
        ThrowOutOfMemory();
    }
    if (transpose && saved) {
        // The notes leave the display of the old settings; the saved records keep their own
        // display flags for the undo.
        std::vector<std::uint8_t> flags;
        for (int i = 0; i < saved->GetCount(); ++i) flags.push_back(SavedTrack(saved, i)->GetTrackFlags());
        score->TrackArraySlot().swap(savedTracks);
        score->ToggleTransposedDisplay(false);
        score->TrackArraySlot().swap(savedTracks);
        for (int i = 0; i < saved->GetCount(); ++i) SavedTrack(saved, i)->SetTrackFlags(flags[std::size_t(i)]);
    }
    CLine* first = score->GetLine(0);
    for (int i = 0; i < count; ++i) {
        AnimateWaitCursor();
        CTrack* t = score->GetTrack(i);
        if (!t) continue;
        if (t->IsPercussionStaff() && Marked(t)) t->ApplyDrumVoices(score);
        if (CStaff* staff = first ? first->GetStaff(i) : nullptr) {
            const int clef = transposedShown ? t->GetShownClef() : t->GetClef();
            if (staff->GetClef() != clef) {
                const int old = staff->GetClef();
                staff->SetClef(std::uint8_t(clef));
                // A staff whose first system showed another clef than its track's, the track
                // unchanged, has its first bar saved here, before its notes move.
                const int bar = first->GetFirstBarIndex();
                if (!SaveTrackBarRange(i, bar, i, bar)) ThrowOutOfMemory();
                if (CTrkBar* tb = score->GetTrkBar(i, bar)) tb->RepositionForClef(0, old);
            }
        }
        if (!t->IsStandardStaff())
            for (int s = 0; s < score->GetLineCount(); ++s)
                if (CLine* line = score->GetLine(s))
                    if (CStaff* staff = line->GetStaff(i)) staff->SetClef(t->GetClef());
    }
    // The systems take their name indents and places; their bars are justified by the
    // recalculation below, which justifies every system from the first (justified here too,
    // before that recalculation's note of the bars without key signatures, each bar's courtesy
    // width walked every track's items of the bar: a fifth of a clef change on 64 x 1,000).
    // The whole passes justify them here as well.
    for (int s = 0; s < score->GetLineCount(); ++s)
        if (CLine* line = score->GetLine(s)) line->UpdateBrackets(score->wholeScorePasses);
    // The second toggle: the notes take the new transpositions and clefs. Both toggles leave out
    // their recalculations when their switches moved no note: the one below gives the same.
    if (transpose && saved) score->ToggleTransposedDisplay(false);
    const bool scaled = ApplyStaffDisplay();
    {
        // The recalculation notes the bars without key signatures; nothing after it adds or
        // removes an item, so the pages' layout justifies every system from that note instead
        // of walking every track's items of every bar for the courtesy widths.
        const CScore::KeylessBarsKept keepKeyless(*score);
        score->RecalcBars(false);
        if (scaled) document->SetZoom(document->GetZoom(), false);
        document->RecalcPageGeometry(true, false);
    }
    ClearSetupMarks(*score);
    SetLayoutChanged();
    document->NotifyWindows(1, CZelDoc::kHintTaskDone);
    return true;
}

bool CSetupTrackTask::ApplyStaffDisplay() {
    CTrackArray* saved = savedTracks.get();
    bool scaled = false;
    for (int i = 0; i < score->GetTrackCount(); ++i) {
        CTrack* t = score->GetTrack(i);
        const CTrack* before = SavedTrack(saved, i);
        if (!t) continue;
        if (t->IsTablatureStaff() && before && before->GetLineMask() != t->GetLineMask() &&
            t->GetLineMask() == CTrack::kSixLines)
            t->SetDefaultTuning();
    }
    for (int s = 0; s < score->GetLineCount(); ++s) {
        CLine* line = score->GetLine(s);
        if (!line) continue;
        for (int i = 0; i < score->GetTrackCount(); ++i) {
            CTrack* t = score->GetTrack(i);
            CStaff* staff = line->GetStaff(i);
            if (!t || !staff) continue;
            staff->SetLineMask(t->GetLineMask());
            const int scale = StaffScale(t);
            if (scale != staff->GetScalePercent()) {
                staff->SetScale(scale);
                scaled = true;
            }
        }
        line->PlaceStaves();
    }
    return scaled;
}

void CSetupTrackTask::SwapSnapshot() {
    CScoreTask::SwapSnapshot();
    if (!score || !document || !hasSnapshot) return;
    std::swap(score->staffLabelFont, savedLabelFont);
    document->NotifyWindows(1, CZelDoc::kHintTaskDone);
}
