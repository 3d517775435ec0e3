#include "edit/ModifyTasks.h"

#include <algorithm>

#include "edit/ModifyDlgs.h"
#include "edit/PerformanceTasks.h"
#include "edit/WholeRunPass.h"
#include "framework/Arith.h"
#include "model/Data.h"
#include "model/HeldWholePage.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"

namespace {

constexpr int kLeastDuration = 1, kMostDuration = 32767;
constexpr int kLeastVelocity = 1, kMostVelocity = 127;
constexpr int kLeastValue = 0, kMostValue = 127;

// CModifyTask::Apply, in line in each head's change.
[[gnu::always_inline]] inline int Applied(int operation, int old, int value) {
    int r = old;
    switch (operation) {
    case CModifyDlg::kSet: r = value; break;
    case CModifyDlg::kScale:
    case CModifyDlg::kLegato: r = old * value / 100; break;
    case CModifyDlg::kAdd: r = old + value; break;
    case CModifyDlg::kAtMost: r = std::min(old, value); break;
    case CModifyDlg::kAtLeast: r = std::max(old, value); break;
    default: break;
    }
    return std::clamp(r, -32768, 32767);
}

// The operation applied to the selected heads of a note, with the task's operation, target and
// value read once for many notes: in line in each walk's change. With `deselect` each selected
// head is deselected once changed (a head not selected has nothing to clear).
[[gnu::always_inline]] inline void ModifyEachHead(CModifyTask& task, CRawNote& chord, int op, int of, int by, bool deselect = false) {
    CRawNote* note = &chord;
    // The head count read once: writing a head's bytes does not change it.
    for (int i = 0, n = note->HeadCountField(); i < n; ++i) {
        NoteHead* h = note->Head(i);
        if (!h->IsSelected()) continue;
        if (deselect) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        if (of == CModifyDlg::kDuration) {
            if (op == CModifyDlg::kLegato) {
                const int d = FindNextNote(task.score, task.curTrack, task.curBar, note, i);
                if (d < 0) continue;
                h->SetDuration(std::uint16_t(std::clamp(Applied(op, d - 1, by), kLeastDuration, kMostDuration)));
            } else {
                h->SetDuration(std::uint16_t(std::clamp(Applied(op, h->Duration(), by), kLeastDuration, kMostDuration)));
            }
        } else {
            const int byte = of == CModifyDlg::kVelocity ? NoteHead::kVelocity : NoteHead::kRelease;
            h->SetByte(byte, std::uint8_t(std::clamp(Applied(op, h->Byte(byte), by), kLeastVelocity, kMostVelocity)));
        }
    }
}

}  // namespace

// --- modify ------------------------------------------------------------------------------------

int CModifyTask::Apply(int operation, int old, int value) { return Applied(operation, old, value); }

bool CModifyTask::Prepare() {
    if (!CSelectionTask::Prepare()) return false;
    SetRedrawItems(false);
    return RunDialog();
}

bool CModifyTask::RunDialog() {
    CModifyDlg dlg(&g_edit.modify);
    if (!dlg.RunModal()) return false;
    operation = dlg.operation;
    target = dlg.target;
    value = dlg.value;
    return true;
}

void CModifyTask::DoTrackBar() {
    const HeldWholePage heldPage(*this);
    readiesOnly = false;
    // The choices read once for the track bar's notes, kept in the change.
    const bool whole = wholerun::ChangeEachNote(
        *this,
        [op = operation, of = target, by = value](CCruise& walk, CRawNote& note, bool deselectHeads) {
            ModifyEachHead(static_cast<CModifyTask&>(walk), note, op, of, by, deselectHeads);
            walk.changed = 1;
        },
        &readiesOnly);
    readiesOnly = false;
    if (!whole) CCruise::DoTrackBar();
}

void CModifyTask::DoItem() {
    if (!curItem->IsNoteOrRawNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    ModifyHeads(*note);
    AddItemRect(note);
    changed = 1;
}

void CModifyTask::ModifyHeads(CRawNote& note) { ModifyEachHead(*this, note, operation, target, value); }

void CModifyTask::EndVoice() {
    // A performance note draws its length: the bar's notes are placed again.
    if (target != CModifyDlg::kDuration) return;
    RecalcAtVoiceEnd(*this, readiesOnly, unreadyBeaming);
}

void CModifyTask::WalkTracks() { WalkTracksReadyingLast(*this, unreadyBeaming); }

// --- modify controllers ------------------------------------------------------------------------

bool CModifyCtrlTask::Prepare() {
    if (!CSelectionTask::Prepare() || !RunDialog()) return false;
    choices = g_edit.modifyCtrl;
    return true;
}

bool CModifyCtrlTask::RunDialog() {
    CModifyCtrlDlg dlg(&g_edit.modifyCtrl);
    return dlg.RunModal();
}

bool CModifyCtrlTask::Perform() {
    SetRedrawItems(true);
    return CCruise::Perform();
}

void CModifyCtrlTask::DoItem() {
    if (curItem->TypeCode() != CData::kController) return;
    auto* data = static_cast<CData*>(curItem);
    if (choices.renumber && data->GetDataByte1() == choices.from) data->SetDataByte1(choices.to);
    if (choices.changeValue) {
        const int v = choices.mode == 0 ? choices.setValue : MulDiv(choices.percent, data->GetDataByte2(), 100);
        data->SetDataByte2(std::clamp(v, kLeastValue, kMostValue));
    }
    AddItemRect(data);
    changed = 1;
}
