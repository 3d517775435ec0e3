// The quantise dialog (template 209) and the humanise dialog (template 350).
// Quantise: radios 3-7 the grid (a half note to a thirty-second), checks 8 triplets, 9 starts
// and 10 lengths (each click takes effect at once, also when the dialog is then cancelled);
// fields 11-14 the strength, swing, window and offset, read on OK.
// Humanise: checks 3-6 with their fields 7-10, the start, length, velocity and tempo ranges; OK
// writes each field's value, 0 for an unchecked box.
#pragma once
#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CQuantizeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 209;
    enum : int {
        kHalf = 3, kThirtySecond = 7, kTriplet = 8, kStart = 9, kDuration = 10,
        kStrength = 11, kSwing = 12, kWindow = 13, kOffset = 14,
    };

    explicit CQuantizeDlg(EditGlobals::QuantizeChoices* choices) : choices(choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::QuantizeChoices* choices;
};

class CHumanizeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 350;
    enum : int { kFirstCheck = 3, kFirstField = 7, kRanges = 4 };
    static constexpr int kMostRange = 30000;

    explicit CHumanizeDlg(EditGlobals::HumanizeChoices* choices) : choices(choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::HumanizeChoices* choices;

private:
    std::int32_t* Range(int i);
};
