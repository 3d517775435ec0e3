// The enclosure dialog (template 420): the horizontal (field 3) and vertical (4) gaps between an
// item and its enclosure and the enclosure's pen width (5), each 1-16 shown as the stored value
// (twentieths of a point) divided by 5; whether the enclosure shows (box 6) and whether every
// like item of the score takes it (box 7). It works on copies; OK writes them back, Cancel leaves
// them. A field outside 1-16 is refused on OK with a beep and the focus on it.
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CEnclosureDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 420;
    enum : int { kGapX = 3, kGapY = 4, kPen = 5, kShown = 6, kApplyToAll = 7 };
    // The frame's 12 bytes: the gaps and the pen as 16-bit words at these offsets.
    enum : int { kGapXOffset = 6, kGapYOffset = 8, kPenOffset = 10, kFrameSize = 12 };
    static constexpr int kScale = 5, kMin = 1, kMax = 16;

    // frame: the enclosure's 12 bytes; shown: the enclosed byte; applyToAll: the scope choice.
    CEnclosureDlg(std::uint8_t* frame, std::uint8_t* shown, int* applyToAll);
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    std::uint8_t working[kFrameSize] = {};
    std::uint8_t workingShown = 0;
    int workingApplyToAll = 0;

private:
    std::uint8_t* frame;
    std::uint8_t* shown;
    int* applyToAll;
};
