// The modify dialog (template 250) and the modify controllers dialog (template 413).
// Modify: combo 3 the operation (set, scale, add, the smaller, the larger, legato), combo 4 the
// target (duration, key velocity, release velocity; legato lists the duration alone); a
// duration set, added or compared shows beats (field 5, 0-99) and ticks (field 6, 0-479), every
// other choice one field (7) of percent or velocity; button 8 toggles the sign. The values live
// per target and operation in the edit globals; OK refuses a field outside its range and stays
// open on it, else writes them back and hands the task its operation, target and value.
// Modify controllers: check 3 renumbers controller field 4 to field 5 (0-127 each); check 6
// changes the value, by radio 7 to field 8 (0-127) or by radio 9 to the percent of field 10
// (10-900). OK is enabled only while one of the checks is on.
#pragma once
#include <cstdint>

#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CModifyDlg : public CStdDlg {
public:
    using Choices = EditGlobals::ModifyChoices;
    static constexpr UINT kTemplateId = 250;
    enum : int { kOperation = 3, kTarget = 4, kBeats = 5, kTicks = 6, kValue = 7, kSign = 8, kColon = 9, kPercent = 10 };
    enum : int { kSet = 0, kScale = 1, kAdd = 2, kAtMost = 3, kAtLeast = 4, kLegato = 5 };
    enum : int { kDuration = 0, kVelocity = 1, kRelease = 2 };
    static constexpr int kTicksPerBeat = 480, kMostBeats = 99, kMostTicks = 479, kMostPercent = 999, kMostVelocity = 127;
    // The string of the first operation's and the first target's label.
    static constexpr UINT kOperationString = 3140, kTargetString = 3150;

    // The first-use values, put in while the duration's scale entry is still 0.
    static void FillDefaults(Choices& c);
    // Whether a duration with the operation is typed as beats and ticks.
    static bool TakesBeats(int target, int operation) {
        return target == kDuration && operation != kScale && operation != kLegato;
    }

    explicit CModifyDlg(Choices* choices) : choices(choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    Choices* choices;
    // What OK hands the task.
    int operation = 0, target = 0, value = 0;

private:
    Choices working;
    void FillTargets();
    void ShowChoice();
    // The fields into the working choices for the shown target and operation; false (with the
    // field chosen) when one lies outside its range.
    bool ReadFields();
    void ValueRange(int* low, int* high) const;
};

class CModifyCtrlDlg : public CStdDlg {
public:
    using Choices = EditGlobals::ModifyCtrlChoices;
    static constexpr UINT kTemplateId = 413;
    enum : int { kRenumber = 3, kFrom = 4, kTo = 5, kChangeValue = 6, kSetTo = 7, kSetValue = 8, kScaleTo = 9, kPercent = 10 };
    static constexpr int kMostController = 127, kMostValue = 127, kLeastPercent = 10, kMostPercent = 900;

    explicit CModifyCtrlDlg(Choices* choices) : choices(choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    Choices* choices;

private:
    Choices working;
    void EnableOk();
};
