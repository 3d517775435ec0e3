// The spacing dialog (template 201): a spacing table in staff spaces, a grid of the seven
// duration classes by plain, dotted and triplet notes, for the spacing library (File > Edit
// Library, with the library's name and save buttons) or for a document (without them).
#pragma once
#include <cstdint>

#include "dialogs/LibDlg.h"
#include "libraries/SpacingTable.h"
#include "platform/GridList.h"

class CAllotDlg : public CLibDlg {
public:
    static constexpr UINT kTemplateId = 201;
    enum : int { kGrid = 5, kName = 6, kNameLabel = 7 };
    static constexpr int kClasses = 7;  // columns: duration classes 1-7
    static constexpr int kKinds = 3;    // rows: plain, dotted, triplet
    // Shown values are hundredths of a staff space.
    static constexpr int kMinimum = 25;
    static constexpr int kMaximum = 1600;

    // The table edited (not owned); library mode shows the name and the save buttons.
    CAllotDlg(SpacingTable* table, bool libraryMode);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    bool OnKey(UINT key, UINT flags) override;
    bool WantsArrowKeys() override { return true; }
    // A typed value (hundredths of a space) for the current cell: the smallest twentieth of a
    // space that shows at least the value; a changed cell marks the library modified.
    void OnNumericValue(int value) override;
    // Opens the value popup on a cell (row: kind 0-2, column: class - 1).
    void EditCell(int row, int column);

    // What a cell shows of a stored value (hundredths) and what a typed value stores.
    static int Shown(int stored) { return stored * 100 / 20; }
    static std::int16_t Stored(int shown);

    std::int16_t row = 0;
    std::int16_t column = -1;
    CDlgGrid grid;
    std::uint8_t libraryMode = 0;
    SpacingTable* table = nullptr;
};
