#include "edit/ModifyTasks.h"

#include <algorithm>

#include "edit/ModifyDlgs.h"
#include "edit/PerformanceTasks.h"
#include "framework/Arith.h"
#include "model/Data.h"
#include "model/HeldWholePage.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"

namespace {

constexpr int kLeastDuration = 1, kMostDuration = 32767;
constexpr int kLeastVelocity = 1, kMostVelocity = 127;
constexpr int kLeastValue = 0, kMostValue = 127;

}  // namespace

// --- modify ------------------------------------------------------------------------------------

int CModifyTask::Apply(int operation, int old, int value) {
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
    const bool whole = ChangeWholeRunOfPlainNotes(
        *this,
        [](CCruise& walk, CRawNote& note) {
            auto& task = static_cast<CModifyTask&>(walk);
            task.ModifyHeads(note);
            task.changed = 1;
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

void CModifyTask::ModifyHeads(CRawNote& chord) {
    CRawNote* note = &chord;
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        if (!h->IsSelected()) continue;
        if (target == CModifyDlg::kDuration) {
            if (operation == CModifyDlg::kLegato) {
                const int d = FindNextNote(score, curTrack, curBar, note, i);
                if (d < 0) continue;
                h->SetDuration(std::uint16_t(std::clamp(Apply(operation, d - 1, value), kLeastDuration, kMostDuration)));
            } else {
                h->SetDuration(std::uint16_t(std::clamp(Apply(operation, h->Duration(), value), kLeastDuration, kMostDuration)));
            }
        } else {
            const int byte = target == CModifyDlg::kVelocity ? NoteHead::kVelocity : NoteHead::kRelease;
            h->SetByte(byte, std::uint8_t(std::clamp(Apply(operation, h->Byte(byte), value), kLeastVelocity, kMostVelocity)));
        }
    }
}

void CModifyTask::EndVoice() {
    // A performance note draws its length: the bar's notes are placed again.
    if (target != CModifyDlg::kDuration) return;
    RecalcAtVoiceEnd(*this, readiesOnly);
}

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
