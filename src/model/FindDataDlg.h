// The find dialog (template 354, "查找"; "Include" for the data filter): which notes (pitch 4-6,
// play duration 7-9, velocity 10-12, note value 13 with its picker 14, marks 15 with the eight
// switches 16-23 under their pictures 24, the group 3) and which other items (controllers 25-30,
// program changes 31-33, pitch bends 34-37, tempo marks 38-41, hairpins 42-45, dynamics 46-49,
// expressions 50-52) Edit > Find and the data filter take. A click on a group's control turns the
// group on. It edits a copy of the criteria: OK reads every control back (a field out of its
// range keeps the dialog open on it), Cancel leaves the caller's record as it was.
#pragma once
#include "model/Select.h"
#include "platform/StdDlg.h"

class CFindDataDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 354;
    enum : int {
        kNotes = 3, kPitchOn = 4, kPitchMin = 5, kPitchMax = 6, kDurationOn = 7, kDurationMin = 8, kDurationMax = 9,
        kVelocityOn = 10, kVelocityMin = 11, kVelocityMax = 12, kValueOn = 13, kValue = 14,
        kMarksOn = 15, kFirstMark = 16, kMarkPictures = 24,
        kController = 25, kControllerNumberOn = 26, kControllerNumber = 27, kControllerValueOn = 28,
        kControllerMin = 29, kControllerMax = 30,
        kPatch = 31, kPatchNumberOn = 32, kPatchNumber = 33,
        kPitchBend = 34, kPitchBendValueOn = 35, kPitchBendMin = 36, kPitchBendMax = 37,
        kTempo = 38, kTempoValueOn = 39, kTempoMin = 40, kTempoMax = 41,
        kHairpin = 42, kHairpinValueOn = 43, kHairpinMin = 44, kHairpinMax = 45,
        kDynamic = 46, kDynamicValueOn = 47, kDynamicMin = 48, kDynamicMax = 49,
        kExpression = 50, kExpressionKindOn = 51, kExpressionKind = 52,
    };
    static constexpr int kMarkCount = 8, kExpressionKinds = 5;
    // The labels of the expression kinds (tempo, patch, controller, channel, none).
    static constexpr UINT kExpressionKindString = 3160;
    // Where a mark's picture stands over its switch: this far right of the switch's left edge,
    // its baseline this far above the switch's bottom (the tall marks a little higher).
    static constexpr int kMarkDx = 6, kMarkRise = 18, kTallMarkRise = 20, kPictureSize = 20;

    // Runs the dialog on a copy of the criteria with the mode byte set; true on OK, which wrote
    // the copy back.
    static bool Run(FindCriteria& criteria, int mode);

    explicit CFindDataDlg(FindCriteria* criteria) : criteria(criteria) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    FindCriteria working;

private:
    FindCriteria* criteria;
    // False (the dialog stays open on the field) when a field is out of its range.
    bool ReadBack();
};
