// The playback time dialog (template 402) and the scale dialog (template 265).
// Playback time: check 3 with field 4 the offset in clocks (-127..127); check 5 plays the items
// (unticked mutes them); for chord symbols and guitar frames check 6 with fields 7 and 8 the
// sounding length in quarters (0-99) and clocks (0-479), check 9 with fields 10 and 11 the roll
// from and to (-127..127 each), check 12 with field 13 the velocity (1-127). OK writes them all
// back: a length under one clock counts as one, a velocity under 1 as 1.
// Scale: field 3 the percentage; OK refuses a value outside 25-250 and keeps the dialog open.
#pragma once
#include <cstdint>

#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class COffsetDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 402;
    enum : int {
        kApplyOffset = 3, kOffset = 4, kPlay = 5, kApplyDuration = 6, kQuarters = 7, kClocks = 8,
        kApplyRoll = 9, kRollStart = 10, kRollEnd = 11, kApplyVelocity = 12, kVelocity = 13,
    };
    static constexpr int kMostOffset = 127, kMostQuarters = 99, kTicksPerQuarter = 480, kShownVelocity = 80;

    explicit COffsetDlg(EditGlobals::PlaybackTimeChoices* choices) : choices(choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::PlaybackTimeChoices* choices;
};

class CPctDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 265;
    enum : int { kPercent = 3 };
    static constexpr int kLeast = 25, kMost = 250;

    explicit CPctDlg(std::int16_t* percent) : percent(percent) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }
    void InitControls() override;
    void OnControl(int id) override;

    std::int16_t* percent;
};
