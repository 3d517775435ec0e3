// The harp pedal dialog (template 223): a marking's seven pedals on a diagram (3: D C B | E F G
// A; a press above the line sets a pedal flat, on it natural, below it sharp), how the marking
// shows (radios 4-7: the diagram, the letters, the letters in two groups, only the changes) and
// which letters the changes show (checks 8-14, D C B E F G A). It edits its own copy of the
// marking; OK writes the copy back, Cancel leaves the marking. Only the changes with no letter
// chosen is refused.
#pragma once
#include <cstdint>

#include "model/Graphic.h"
#include "platform/StdDlg.h"

class CHarpDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 223;
    enum : int { kDiagram = 3, kFirstKind = 4, kKinds = 4, kFirstLetter = 8 };
    enum : int { kChangesOnly = 3 };
    // The diagram: pedals this far apart, one more gap after the third, this far in from the
    // left; a press within this distance of a pedal picks it, and this far from the middle
    // line sets it flat or sharp.
    static constexpr int kPedalGap = 12, kFirstPedalX = 12, kPickDistance = 6, kStateDistance = 6, kPedalWidth = 4;

    explicit CHarpDlg(CHarpPed* harp);
    // False on Cancel, which leaves the marking.
    bool RunModal();

    // The pedal a press at x (the diagram's own coordinates) picks, -1 none; the state a press
    // at y gives, for a diagram whose middle line is at `middle`.
    static int PedalAt(int x);
    static int StateAt(int y, int middle);
    static int PedalX(int pedal) { return kFirstPedalX + kPedalGap * pedal + (pedal >= 3 ? kPedalGap : 0); }

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    alignas(8) std::uint8_t working[CHarpPed::kSize] = {};

private:
    CHarpPed& Working() { return *reinterpret_cast<CHarpPed*>(working); }
    void ShowKind();
    void DrawDiagram();

    CHarpPed* harp;
};
