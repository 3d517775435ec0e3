// File > Extract Parts (template 266): the part list of the open score in a grid (drag a row's
// handle to regroup, Alt on a handle to join or split parts, click or drag over the check boxes
// to select, voices per part, split chords; Alt copies a change to every row below), the
// multi-bar rest, left-edge barline and score size options, and on OK the base name of the part
// files. Run then writes the parts under progress dialog 267.
#pragma once
#include <cstdint>
#include <string>

#include "formats/PartBuilder.h"
#include "formats/PartPlan.h"
#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CZelDoc;

class CExtracter : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 266;
    static constexpr UINT kProgressTemplateId = 267;
    enum : int {
        kLeftEdge = 5,
        kMultiRests = 6,
        kRestMin = 7,
        kRestMax = 8,
        kReduce = 9,
        kGrid = 3,
        kScroll = 4,
        kColumns = 5,
        kRowHeight = 16,
    };
    static constexpr std::int16_t kColumnWidths[kColumns] = {18, 36, 130, 32, 36};

    explicit CExtracter(CZelDoc& doc) : doc(doc) {}

    // The command: the dialog, then the parts; nothing on Cancel.
    static void Run(CZelDoc& doc);
    // Puts Run in as the document's Extract Parts command.
    static void Register();

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    void OnNumericValue(int value) override;
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;

    // A click on a cell (row and column of the grid), with Alt held or not.
    void ClickCell(int row, int column, bool alt);
    // Asks for the base name of the part files; false when the user cancels.
    bool ChooseBaseName();

    parts::PartList list;
    parts::ExtractOptions options;
    std::string basePath;   // UTF-8, chosen on OK
    CDlgGrid grid;

private:
    void UpdateFields();
    // The row's check box as its selected flag shows it, drawn at once.
    void DrawSelectionCheck(int row);
    void Redraw();

    CZelDoc& doc;
    int currentRow = 0;
    bool altForEntry = false;
};
