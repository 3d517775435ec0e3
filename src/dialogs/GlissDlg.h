// The glissando dialog (template 400, "滑音"): the line straight or wavy (radios 3, 4), its
// thickness in quarter points (6, 0-16, enabled only for a straight line), its text shown (5),
// the text (7, at most 31 characters) and its font (8), how it plays (radios 9-12: diatonic,
// chromatic, white keys, by the harp pedals in force) and whether it plays at all (13, the
// inverse of the item's do-not-play bit). It edits the record it is given (the operation's
// copy).
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CGlissando;

class CGlissDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 400;
    enum : int { kStraight = 3, kWavy = 4, kShowText = 5, kThickness = 6, kText = 7, kFont = 8, kFirstPlay = 9, kPlayKinds = 4, kPlays = 13 };
    static constexpr int kMaxThickness = 16;
    // The item's do-not-play bit (its first flag byte).
    static constexpr std::uint8_t kNoPlayBit = 0x02;

    explicit CGlissDlg(CGlissando* gliss) : gliss(gliss) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

private:
    void ShowChoices();

    CGlissando* gliss;
};
