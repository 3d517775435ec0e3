/*
 * Runs two modal dialogs that edit a `working` copy of the caller's `choices` and hand it back
 * only on OK. In the first, an operation and a target together select one stored number and its
 * sign; changing either one stores the typed number under the old pair before the fields are set
 * up for the new pair. Its OK also reduces the current pair to one signed `value`. The second
 * keeps its ticks and its mode in `working` as they are clicked, but reads its four numbers only
 * on OK. In both, a number out of range beeps, selects the field and keeps the dialog open.
 */
#include "edit/ModifyDlgs.h"

#include <algorithm>
#include <string>

#include "framework/StringTable.h"
#include "platform/PortLayer.h"

namespace {

// A typed number outside low-high: a beep, the field chosen with its text, and true.
bool RefuseTyped(CStdDlg& dlg, int id, int low, int high) {
    const int typed = dlg.GetInt(id);
    if (typed >= low && typed <= high) return false;
    WarningBeep();
    dlg.GotoControl(id);
    dlg.SelectAllText(id);
    return true;
}

// The strings must be numbered consecutively from `first`, in the order of the operations or
// targets, because the callers use a combo's selection index directly as the stored value.
void AddLabels(CStdDlg& dlg, int combo, UINT first, int count) {
    dlg.ClearCombo(combo);
    for (int i = 0; i < count; ++i) {
        std::string text;
        fw::LoadStringResource(first + UINT(i), text);
        dlg.AddComboString(combo, text.c_str());
    }
}

}  // namespace

// --- modify ------------------------------------------------------------------------------------

void CModifyDlg::FillDefaults(Choices& c) {
    // A duration scale of 0 marks choices that have not been filled yet; with any other number
    // there, everything is left as it stands.
    if (c.value[kDuration][kScale] != 0) return;
    c.value[kDuration][kScale] = 100;
    c.value[kDuration][kLegato] = 100;
    for (int op : {kSet, kAdd, kAtMost, kAtLeast}) {
        c.value[kDuration][op] = 0;
        c.ticks[op] = 240;
    }
    for (int t : {kVelocity, kRelease}) {
        c.value[t][kSet] = 64;
        c.value[t][kScale] = 100;
        c.value[t][kAdd] = 64;
        c.value[t][kAtMost] = 127;
        c.value[t][kAtLeast] = 40;
    }
}

void CModifyDlg::InitControls() {
    FillDefaults(*choices);
    working = *choices;
    // Both numbers index the arrays in `working`, so stored choices outside the lists are brought
    // into range before anything is looked up.
    working.operation = std::int16_t(std::clamp<int>(working.operation, kSet, kLegato));
    working.target = std::int16_t(std::clamp<int>(working.target, kDuration, kRelease));
    if (working.operation == kLegato) working.target = kDuration;
    AddLabels(*this, kOperation, kOperationString, Choices::kOperations);
    SetComboSel(kOperation, working.operation);
    FillTargets();
    ShowChoice();
}

void CModifyDlg::FillTargets() {
    // Legato applies to durations alone, so its target list is cut to the first label;
    // `working.target` must already be `kDuration` when this runs.
    AddLabels(*this, kTarget, kTargetString, working.operation == kLegato ? 1 : Choices::kTargets);
    SetComboSel(kTarget, working.target);
}

void CModifyDlg::ValueRange(int* low, int* high) const {
    if (working.target == kDuration) {
        *low = 0;
        *high = kMostPercent;
    } else {
        *low = 1;
        *high = working.operation == kScale ? kMostPercent : kMostVelocity;
    }
}

// Shows either the beats and ticks pair or the single value field, filled from what `working`
// holds for the current pair. Stored numbers are clamped to the field's limits first.
void CModifyDlg::ShowChoice() {
    const int t = working.target, op = working.operation;
    const bool beats = TakesBeats(t, op);
    for (int id : {int(kBeats), int(kColon), int(kTicks)}) beats ? ShowControl(id) : HideControl(id);
    beats ? HideControl(kValue) : ShowControl(kValue);
    (!beats && (op == kScale || op == kLegato)) ? ShowControl(kPercent) : HideControl(kPercent);
    if (beats) {
        SetupNumericField(kBeats, kFormatInteger, std::clamp<int>(working.value[t][op], 0, kMostBeats), 0, kMostBeats, false);
        SetupNumericField(kTicks, kFormatInteger, std::clamp<int>(working.ticks[op], 0, kMostTicks), 0, kMostTicks, false);
        GotoControl(kBeats);
        SelectAllText(kBeats);
    } else {
        int low = 0, high = 0;
        ValueRange(&low, &high);
        SetupNumericField(kValue, kFormatInteger, std::clamp<int>(working.value[t][op], low, high), low, high, false);
        GotoControl(kValue);
        SelectAllText(kValue);
    }
    SetText(kSign, working.negative[t][op] ? "-" : "+");
}

// Stores under the operation and target still in `working`, so it has to run before either
// changes. Beats and ticks are both checked before either is written, so a refusal leaves
// `working` as it was.
bool CModifyDlg::ReadFields() {
    const int t = working.target, op = working.operation;
    if (TakesBeats(t, op)) {
        if (RefuseTyped(*this, kBeats, 0, kMostBeats) || RefuseTyped(*this, kTicks, 0, kMostTicks)) return false;
        working.value[t][op] = std::int16_t(GetInt(kBeats));
        working.ticks[op] = std::int16_t(GetInt(kTicks));
        return true;
    }
    int low = 0, high = 0;
    ValueRange(&low, &high);
    if (RefuseTyped(*this, kValue, low, high)) return false;
    working.value[t][op] = std::int16_t(GetInt(kValue));
    return true;
}

void CModifyDlg::OnControl(int id) {
    switch (id) {
    case kOperation:
    case kTarget: {
        const int sel = GetComboSel(id);
        if (sel < 0) break;
        // What was typed stays with the choice it was typed for (unless it is out of range).
        if (!ReadFields()) {
            // The combo already shows the new selection, so both are set back to match `working`,
            // whose pair has not changed.
            SetComboSel(kOperation, working.operation);
            SetComboSel(kTarget, working.target);
            break;
        }
        if (id == kOperation) {
            working.operation = std::int16_t(sel);
            // The target is forced before the list is rebuilt, as `FillTargets` reads both the
            // operation and the target.
            if (sel == kLegato) working.target = kDuration;
            FillTargets();
        } else {
            working.target = std::int16_t(sel);
        }
        ShowChoice();
        break;
    }
    case kSign: {
        std::uint8_t& sign = working.negative[working.target][working.operation];
        sign = sign ? 0 : 1;
        SetText(kSign, sign ? "-" : "+");
        break;
    }
    case IDOK: {
        if (!ReadFields()) {
            // The dialog stays open on the field.
            CStdDlg::OnControl(kValue);
            return;
        }
        const int t = working.target, op = working.operation;
        *choices = working;
        operation = op;
        target = t;
        // The sign is stored apart from the number and applied last, to the whole sum: 0 beats and
        // 240 ticks with the minus sign give -240.
        value = TakesBeats(t, op) ? working.value[t][op] * kTicksPerBeat + working.ticks[op] : working.value[t][op];
        if (working.negative[t][op]) value = -value;
        break;
    }
    default: break;
    }
    CStdDlg::OnControl(id);
}

// --- modify controllers ------------------------------------------------------------------------

void CModifyCtrlDlg::InitControls() {
    working = *choices;
    SetCheck(kRenumber, working.renumber != 0);
    SetupNumericField(kFrom, kFormatInteger, std::clamp<int>(working.from, 0, kMostController), 0, kMostController, false);
    SetupNumericField(kTo, kFormatInteger, std::clamp<int>(working.to, 0, kMostController), 0, kMostController, false);
    SetCheck(kChangeValue, working.changeValue != 0);
    SetCheck(kSetTo, working.mode == 0);
    SetCheck(kScaleTo, working.mode != 0);
    SetupNumericField(kSetValue, kFormatInteger, std::clamp<int>(working.setValue, 0, kMostValue), 0, kMostValue, false);
    SetupNumericField(kPercent, kFormatInteger, std::clamp<int>(working.percent, kLeastPercent, kMostPercent),
                      kLeastPercent, kMostPercent, false);
    EnableOk();
}

// At least one of the two changes must be ticked for OK to be available.
void CModifyCtrlDlg::EnableOk() { EnableControl(IDOK, working.renumber || working.changeValue); }

void CModifyCtrlDlg::OnControl(int id) {
    switch (id) {
    case kRenumber:
        working.renumber = working.renumber ? 0 : 1;
        SetCheck(kRenumber, working.renumber != 0);
        break;
    case kChangeValue:
        working.changeValue = working.changeValue ? 0 : 1;
        SetCheck(kChangeValue, working.changeValue != 0);
        break;
    case kSetTo:
    case kScaleTo:
        working.mode = id == kSetTo ? 0 : 1;
        // Choosing how the value changes also ticks the value change itself, which makes OK
        // available through `EnableOk` below.
        working.changeValue = 1;
        SetCheck(kSetTo, working.mode == 0);
        SetCheck(kScaleTo, working.mode != 0);
        SetCheck(kChangeValue, true);
        break;
    case IDOK: {
        // With nothing ticked, the base class is given `kRenumber` in place of `IDOK`, and
        // `choices` stays untouched.
        if (!working.renumber && !working.changeValue) {
            CStdDlg::OnControl(kRenumber);
            return;
        }
        const struct {
            int id, low, high;
        } fields[] = {{kFrom, 0, kMostController}, {kTo, 0, kMostController}, {kSetValue, 0, kMostValue},
                      {kPercent, kLeastPercent, kMostPercent}};
        // All four fields are checked, even those whose tick is off, before any is stored; the
        // first one refused ends the pass with `working` and `choices` unchanged.
        for (const auto& f : fields)
            if (RefuseTyped(*this, f.id, f.low, f.high)) {
                CStdDlg::OnControl(f.id);
                return;
            }
        working.from = std::int16_t(GetInt(kFrom));
        working.to = std::int16_t(GetInt(kTo));
        working.setValue = std::int16_t(GetInt(kSetValue));
        working.percent = std::int16_t(GetInt(kPercent));
        *choices = working;
        break;
    }
    default: break;
    }
    EnableOk();
    CStdDlg::OnControl(id);
}
