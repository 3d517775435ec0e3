// The percussion map of one instrument of the instrument library (template 270): the
// instrument's name over a grid of its 16 drum slots. A row is dragged to a new place by its
// handle; its key is typed as a pitch or as a sound name over the row; its note head, staff
// position and voice come from small pickers. The dialog works on a copy: OK copies it back.
#pragma once
#include <cstdint>

#include "libraries/InstLib.h"
#include "dialogs/LibDlg.h"

class CPercDlg : public CGridLibDlg {
public:
    static constexpr UINT kTemplateId = 270;
    enum : int { kName = 3, kGrid = 4, kScroll = 5 };
    enum Column : int { kHandle = 0, kPitch, kSound, kNoteHead, kPosition, kVoice, kColumns };
    static constexpr int kRows = InstrumentDef::kDrumSlots;

    CPercDlg() : CGridLibDlg(kScroll) {}

    // Runs the dialog on a copy of the instrument; true on OK with the copy's slots written back.
    static bool Run(InstrumentDef& def);

    void InitControls() override;
    // The grid's presses; OK and Cancel end the dialog (there is no file to save).
    void OnControl(int id) override;
    // No Save button to keep up.
    bool OnTick() override { return false; }
    void DrawGridCell(int row, int column) override;
    // While a pitch or name is typed: Tab to the next row (Shift: the one before), wrapping, Enter
    // ends it, every other key is typed into it.
    bool OnKey(UINT key, UINT flags) override;

    // A press in a cell: the handle drags the row, the pitch and name open the text box, the
    // other columns their pickers.
    void OnCellClick(int row, int column);
    // Moves a slot to another place, the slots between one place towards the gap.
    void MoveRow(int from, int to);
    // The sound name of a key on the instrument's port, channel and patch (empty for key 0).
    std::string SoundName(int key);

    InstrumentDef instrument{};
    std::int16_t currentRow = 0;
    std::int16_t currentColumn = kPitch;

protected:
    // A typed pitch (a note name or a number; an empty box empties the slot, text that reads as
    // no key changes nothing) or a sound name (the key of that name; an unknown name changes
    // nothing) becomes the current slot's key.
    void StoreEditText() override;

private:
    void StartTextEdit(int row, int column);
};
