// The tablature dialog (template 258): the open-string pitch of each string (fields 3-10 with
// their numbers 22-29, note names; the rows past the track's string count are hidden and the
// tuning group 30 and the dialog shortened by them), a floating (11) or fixed (12) hand
// position with the fixed fret (13, from 1), the finger span (14, 3-31), the capo (15, 0-15),
// whether ties, glissandi and slurs are copied (33) and whether the tablature notes show stems
// and flags (34). OK writes everything back.
#pragma once
#include <cstdint>

#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CTabDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 258;
    enum : int {
        kFirstTuning = 3, kFloating = 11, kFixed = 12, kPosition = 13, kSpan = 14, kCapo = 15,
        kFirstNumber = 22, kTuningGroup = 30, kCopyLines = 33, kShowStems = 34,
    };
    static constexpr int kMostStrings = 8, kLeastSpan = 3, kMostSpan = 31, kMostCapo = 15;

    // What the conversion asks of this run: the strings' open pitches (the highest first) and
    // their count, the hand position (0-based) and how high it may go, the capo, floating.
    struct Values {
        std::uint8_t tuning[kMostStrings] = {};
        std::int16_t stringCount = 6;
        std::int16_t position = 0;
        std::int16_t maxPosition = 0;
        std::int16_t capo = 0;
        std::int16_t floating = 1;
    };

    CTabDlg(Values* values, EditGlobals::TablatureChoices* settings) : values(values), settings(settings) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    Values* values;
    EditGlobals::TablatureChoices* settings;
};
