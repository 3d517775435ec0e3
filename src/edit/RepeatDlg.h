// The repeat dialog (template 214): whether a repeat bar line is winged (box 3) and, for an end
// repeat, how many times it plays (field 4, 1-99, with its labels 5 and 6; hidden for a start
// repeat). OK is enabled only while the count is 1-99. It works on copies of the choices; OK
// writes them back, Cancel leaves them.
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CRepeatDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 214;
    enum : int { kWinged = 3, kCount = 4, kCountLabel = 5, kTimesLabel = 6 };
    static constexpr int kMinCount = 1, kMaxCount = 99;

    // winged, count: the kept choices; endRepeat: an end repeat (with its count) or a start.
    CRepeatDlg(std::uint8_t* winged, std::int32_t* count, bool endRepeat)
        : winged(winged), count(count), endRepeat(endRepeat), workingWinged(*winged), workingCount(*count) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    std::uint8_t* winged;
    std::int32_t* count;
    bool endRepeat;
    std::uint8_t workingWinged;
    std::int32_t workingCount;
};
