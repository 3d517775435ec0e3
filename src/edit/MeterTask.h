// Measure > Time Signature (34006, Ctrl+M): the time signature of a run of bars through the time
// signature dialog. Without selected bars the run is the insertion point's bar up to the bar
// before the next one with another time signature (or one marked to end the run). Undo and redo
// recalculate every bar and lay out every page again.
#pragma once

#include "dialogs/MeterDlg.h"
#include "model/EditTask.h"
#include "model/Meter.h"
#include "platform/FontRef.h"

class CAddMeterTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;
    // Undo and redo also exchange the score's time-signature font and large-signature words.
    void SwapSnapshot() override;

    // The bar's short-bar (pickup) flag the dialog shows as its check box.
    std::uint16_t option = 0;
    // The time signature the bars take.
    Meter working{};
    // The run of bars, from 0.
    std::int16_t first = 0, last = 0;
    // The dialog's tracks, font and words; the score's font and words before it ran (after
    // Perform and after every redo, undo gives them back).
    HollywoodStyle style;
    FontRef keptFont{};
    std::uint8_t keptWords[HollywoodStyle::kWordsSize] = {};

protected:
    // The time signature dialog on the working signature, the short-bar flag, the run (first
    // and last bar from 1, handed back on OK) and the style; false on Cancel.
    virtual bool RunDialog(std::int16_t* range, int barCount, const Meter& previous);

private:
    // Every bar of the run takes the time signature; the bars from `leftFrom` on are left for
    // later (their runs are saved by the steps that write them).
    void ApplyToRange(int leftFrom);
    // The insertion point's bar alone.
    void ApplyToBar(int b);
    // The score's font and words, and the tracks' switches, from the dialog.
    void ApplyStyle();
};
