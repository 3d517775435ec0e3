// The note filter (template 300): which notes Edit > Select > Note Filter keeps, by pitch (3,
// note names 4-5), play duration (6, ticks 7-8), velocity (9, 10-11), note value (12, the
// picker 13), place in the bar (14, slider 15) and its repeat (16, slider 17) and marks (19,
// the eight switches 20-27 beside their pictures 18 and 28). It edits a copy of the criteria:
// OK writes them back, Cancel leaves them; a field out of its range keeps the dialog open on it.
#pragma once
#include "model/Select.h"
#include "platform/StdDlg.h"

class CNoteFilterDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 300;
    enum : int {
        kPitchOn = 3, kPitchMin = 4, kPitchMax = 5,
        kDurationOn = 6, kDurationMin = 7, kDurationMax = 8,
        kVelocityOn = 9, kVelocityMin = 10, kVelocityMax = 11,
        kValueOn = 12, kValue = 13,
        kPositionOn = 14, kPosition = 15, kEveryOn = 16, kEvery = 17,
        kMarkPicturesA = 18, kMarksOn = 19, kFirstMark = 20, kMarkPicturesB = 28,
    };
    static constexpr int kMarkCount = 8, kMarksPerPicture = 4;
    // The note values the picker offers (strip 118: whole to 64th, then the same dotted), in
    // two rows of cells of this size, this far right of the button.
    static constexpr int kValueCount = 14, kValueRows = 2, kValueCell = 20, kPickerOffset = 24;
    static constexpr int kValueStrip = 118;
    // The slider's steps (DurationFromIndex's indices).
    static constexpr int kSliderMax = 15;
    // The music glyph of each mark switch.
    static constexpr int kMarkGlyphs[kMarkCount] = {199, 192, 200, 194, 204, 205, 203, 178};

    // The note value picker below-right of a dialog's button: the value chosen into *value (the
    // button redrawn); false when none was chosen.
    static bool PickNoteValue(CStdDlg& dlg, int id, std::int16_t* value);
    // The button with the picture of its note value.
    static void DrawNoteValue(CStdDlg& dlg, int id, int value);

    explicit CNoteFilterDlg(NoteFilterCriteria* criteria) : criteria(criteria) {}
    // Runs the dialog on the criteria; true on OK, which wrote them back.
    static bool Run(NoteFilterCriteria& criteria);
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;
    void OnControlTrack(int id) override;
    void DrawControl(int id) override;

    NoteFilterCriteria working;

private:
    // False (the dialog stays open on the field) when a field is out of its range.
    bool ReadBack();
    void Refuse(int id);

    NoteFilterCriteria* criteria;
};
