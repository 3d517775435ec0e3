// The page layout dialog (template 239): systems per page (field 4, 1-64) and bars per system
// (field 6, 1-16), each applied when its box (3, 5) is on, and whether the pages after the shown
// one take them too (box 7). The fields keep their counts within their ranges. It works on a
// copy of the choices; OK writes them back, Cancel leaves them as they were.
#pragma once
#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CPageLayoutDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 239;
    enum : int { kApplySystems = 3, kSystems = 4, kApplyBars = 5, kBars = 6, kToRemaining = 7 };
    static constexpr int kMaxSystems = 64, kMaxBars = 16;

    // choices: the kept choices (written on OK); defaultSystems, defaultBars: the document's,
    // which a first run starts from.
    CPageLayoutDlg(EditGlobals::PageLayoutChoices* choices, int defaultSystems, int defaultBars)
        : choices(choices), working(*choices), defaultSystems(defaultSystems), defaultBars(defaultBars) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::PageLayoutChoices* choices;
    EditGlobals::PageLayoutChoices working;
    int defaultSystems, defaultBars;
};
