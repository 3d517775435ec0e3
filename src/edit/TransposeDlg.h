// The transpose dialog (template 248): by scale steps (radio 3) or by a named interval (radio
// 4), up (5) or down (6), the steps or interval chosen in combo 7. It works on copies of the
// kept choices; OK writes them back, Cancel leaves them.
#pragma once
#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CTransposeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 248;
    enum : int { kDiatonic = 3, kChromatic = 4, kUp = 5, kDown = 6, kInterval = 7 };
    // The lists' strings: 8 scale steps from 3100, 18 intervals from 3110 (3111 is not one).
    static constexpr int kStepCount = 8, kIntervalCount = 18;
    static UINT StepString(int index) { return UINT(3100 + index); }
    static UINT IntervalString(int index) { return UINT(index == 0 ? 3110 : 3111 + index); }

    explicit CTransposeDlg(EditGlobals::TransposeChoices* kept) : kept(kept), working(*kept) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::TransposeChoices* kept;
    EditGlobals::TransposeChoices working;

private:
    // The index the shown list edits.
    std::int16_t& ShownIndex() { return working.diatonic ? working.diatonicIndex : working.chromaticIndex; }
};
