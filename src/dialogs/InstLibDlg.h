// The instrument library's dialog (template 216): one grid row per instrument, every field edited
// in place: names typed over the row, program, clefs, port and patch from choosers, the numbers in
// value fields. Rows are inserted, deleted, cleared and dragged to new places. The list mechanics
// (selection, insert and delete, dragging, text editing, value fields, Tab between rows) also
// serve the expression library's dialog, which replaces the five virtual operations below.
#pragma once
#include <cstdint>

#include "dialogs/LibDlg.h"

struct InstrumentDef;

class CInstLibDlg : public CGridLibDlg {
public:
    static constexpr UINT kTemplateId = 216;
    enum : int { kTitle = 5, kGrid = 6, kScroll = 7, kInsert = 8, kDelete = 9, kClear = 10 };
    enum Column : int {
        kHandle = 0, kNames, kProgram, kClef, kPercussion, kMap, kOutput, kTranspose, kLowKey, kHighKey, kVoices,
        kTransposedClef, kStep, kColumns
    };
    // What a typed name and abbreviation keep.
    static constexpr int kNameKept = 23, kAbbreviationKept = 7;
    // The most characters read from the edit box.
    static constexpr int kTextRead = 31;
    // A click below the cell's top + 14 is on its lower line.
    static constexpr int kLowerLine = 14;

    CInstLibDlg() : CGridLibDlg(kScroll) {}

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    // While a name is typed: Tab to the next row (Shift: the previous one), wrapping, Enter ends
    // it, every other key is typed into it.
    bool OnKey(UINT key, UINT flags) override;
    // Save as the base; Insert while a row is selected or the library is empty, Delete while a
    // row is selected.
    bool OnTick() override;
    void OnNumericValue(int value) override;

    // A click in a cell of an entry's row (others are ignored).
    virtual void OnCellClick(int row, int column);
    // Draws one cell of an entry's row.
    virtual void DrawCell(int row, int column);
    // The grid's columns and rows.
    virtual void SetupGrid();
    // Puts the edit box's text into the field it edits.
    void StoreEditText() override;
    // Inserts a row at the index (an empty instrument into an empty library, else a copy of the
    // row there without its names) or deletes the row there.
    virtual void InsertOrDelete(int index, bool insert);

    // A clef chosen in column 3 or 11 of a row.
    void ApplyClef(int row, int column, int clef);
    // A port chosen for a row; with `following` every later row on the row's old port and
    // channel gets the port and channel too.
    void ApplyPort(int row, int port, bool following);
    // The instrument of a row, null outside the entries.
    InstrumentDef* Instrument(int row);

    std::uint8_t nameHalf = 1;  // 1 the name (upper line), 0 the abbreviation
    std::int32_t currentRow = 0;
    std::int32_t currentColumn = 0;
    std::int32_t selectedRow = -1;
    std::int32_t lastPatch = 0;
    std::int16_t count = 0;

protected:
    // Refreshes the count, the scroll range and the grid after the entries changed in number.
    void AfterListChange();
    // Moves a row to another place, which becomes the selected row.
    void MoveRow(int from, int to);
    // The cell's upper-left point on the screen.
    POINT CellScreenPoint(const RECT& cell, int dy = 0);
    // Opens a value field over a cell.
    void OpenNumeric(int row, int column, int value, int minimum, int maximum, bool noteName);
    // The mouse point in the dialog's client area.
    POINT MousePoint();
};
