// The octave line dialog (template 252): the line's kind (an octave up, an octave down, two
// octaves up) and its four options: the glyph in brackets at a system's start, the short
// texts, the line drawn and its style (dashed or dot-dashed, chosen only while it is drawn).
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class COttavaDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 252;
    enum : int { kFirstKind = 3, kKinds = 3, kCourtesy = 6, kShortTexts = 7, kLineShown = 8, kDashed = 9, kDotDashed = 10 };
    // The options in the order the operation keeps them.
    enum : int { kShortTextsFlag = 0, kDashedFlag = 1, kCourtesyFlag = 2, kLineShownFlag = 3, kFlags = 4 };

    // kind: 0-3; flags: the four options, 0 or 1. Both are written back on OK only.
    COttavaDlg(std::int16_t* kind, std::int16_t* flags) : kind(kind), flags(flags) {}
    // False on Cancel.
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    std::int16_t* kind;
    std::int16_t* flags;

private:
    void ShowStyle();

    std::int16_t shownKind = 0;
    std::int16_t shown[kFlags] = {};
};
