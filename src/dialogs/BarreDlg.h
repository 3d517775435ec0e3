// The barre dialog (template 222): the barre's letter before the fret (radios 3-5: none, B, C),
// its end hook (6), its line style (radios 7-9: solid, dashed, dotted), how much of the strings
// it holds (radios 10-15: all, 1/6, 1/3, 1/2, 2/3, 5/6) and its fret (16, 1-31; OK is enabled
// only while the field holds one). It edits its own copy of the barre; OK writes it back.
#pragma once
#include <cstdint>

#include "model/TieType.h"
#include "platform/StdDlg.h"

class CBarreDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 222;
    enum : int { kFirstPrefix = 3, kPrefixes = 3, kHook = 6, kFirstStyle = 7, kStyles = 3, kFirstAmount = 10, kAmounts = 6, kFret = 16 };

    explicit CBarreDlg(CBarre* barre);
    // False on Cancel, which leaves the barre.
    bool RunModal();

    void InitControls() override;
    void OnControl(int id) override;

    alignas(8) std::uint8_t working[CBarre::kSize] = {};

private:
    CBarre& Working() { return *reinterpret_cast<CBarre*>(working); }
    void ShowChoices();
    // The fret typed, -1 when the field holds none.
    int TypedFret();

    CBarre* barre;
};
