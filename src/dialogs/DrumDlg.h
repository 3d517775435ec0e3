// The drum map library's dialog (template 218): one grid row per MIDI key, 127 at the top, with
// whether the key is a drum sound in use (at most 16 are), its name typed over the row, its note
// head, staff position and voice from small pickers. The grid's top row is kept for the run.
#pragma once
#include <cstdint>

#include "dialogs/LibDlg.h"

struct DrumKey;

class CDrumDlg : public CGridLibDlg {
public:
    static constexpr UINT kTemplateId = 218;
    enum : int { kGrid = 5, kScroll = 6, kTitle = 7 };
    enum Column : int { kPitch = 0, kName, kNoteHead, kPosition, kVoice, kColumns };
    static constexpr int kRows = 128;
    // The most characters a name keeps.
    static constexpr int kNameKept = 31;

    CDrumDlg() : CGridLibDlg(kScroll) {}

    void InitControls() override;
    // The grid's clicks and the title; the top row is remembered for the next opening.
    void OnControl(int id) override;
    void DrawGridCell(int row, int column) override;
    // While a name is typed: Tab to the next lower key (Shift: the next higher), wrapping, Enter
    // ends it, every other key is typed into it.
    bool OnKey(UINT key, UINT flags) override;
    // Save keeps the template's state.
    bool OnTick() override { return false; }

    // A click in a cell (row r is key 127 - r).
    void OnCellClick(int row, int column);
    // Switches a key in use off, or on while fewer than 16 are.
    void ToggleUsed(int key);
    DrumKey* Key(int key);
    // The grid's top row kept for the run (85, key 42, at start-up and after a reset of the
    // globals).
    static std::int16_t& RememberedTopRow();
    static constexpr std::int16_t kFirstTopRow = 85;

    std::int16_t currentKey = 0;
    std::int16_t currentColumn = 0;

protected:
    // The typed name, cut to 31 bytes, becomes the current key's name.
    void StoreEditText() override;

private:
    void StartNameEdit(int row, int clickX);
};
