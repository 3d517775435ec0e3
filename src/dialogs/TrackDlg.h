// The track setup dialog (template 253): track by track, the full and abbreviated names and
// whether each is shown, the staff kind through the clef or an instrument of the instrument
// library, the clef and the clef of the transposed part, written and playback transposition,
// the playable range, the staff scale, the staff lines drawn (a picker of 16 boxes), the staff
// elements shown, the General MIDI equivalent, the enharmonic key choices and, on a percussion
// staff, the 16-row drum map. Every change goes straight into the score's live track records,
// so the score can be redrawn behind it; the track setup operation keeps the records from
// before and puts them back on Cancel. While Alt is held, a switch, the scale or an enharmonic
// choice applies to every track.
#pragma once
#include <cstdint>

#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CScore;
class CTrack;
class CZelDoc;

class CTrackDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 253;
    enum : int {
        kFullName = 3, kAbbreviation = 4, kShowFullName = 5, kShowAbbreviation = 6, kNameFont = 7,
        kShowClef = 8, kBarlines = 9, kLedgerLines = 10, kShowKey = 11, kShowTime = 12, kFillRests = 13,
        kFlatBeams = 14, kClefEverySystem = 15, kKeyEverySystem = 16, kStaffLines = 17, kInstrument = 18,
        kGMProgram = 19, kHighKey = 20, kLowKey = 21, kTransposition = 22, kPlaybackTranspose = 23,
        kClef = 24, kTransposedClef = 25, kLastRangeControl = 29, kDrumGrid = 30, kDrumScroll = 31,
        kPrevious = 32, kNext = 33, kScale = 34, kFirstColumnTitle = 36, kLastColumnTitle = 40,
        kEnharmonicSix = 41, kEnharmonicSeven = 42, kTablatureFont = 48,
    };
    // The picker's boxes and the drum grid.
    static constexpr int kLineBoxes = 16, kDrumRows = 16, kDrumColumns = 5, kDrumRowHeight = 20;
    static constexpr std::int16_t kDrumColumnWidths[kDrumColumns] = {28, 100, 32, 24, 32};
    static constexpr int kLeastScale = 25, kMostScale = 250;
    static constexpr std::uint16_t kFiveLines = 0x07C0, kSixLines = 0x07E0;
    // The setup mark of a track record (its array-item flag byte): the dialog gave the track a
    // staff kind other than standard.
    static constexpr std::uint8_t kSetupMark = 0x02;
    static constexpr UINT kDefaultInstrumentString = 3300;

    void SetDocument(CZelDoc* doc);
    bool Run() { return RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    bool OnTick() override;
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;

    // --- the steps the controls take, also for tests ---
    void ShowStaffKindControls(int kind, bool redraw);
    void FillControls();
    // Applies instrument `index` of the library (what its menu gives).
    void ApplyInstrument(int index);
    // Applies a clef chosen for control 24 (the clef) or 25 (the transposed clef).
    void ApplyClef(int control, int clef);
    // Toggles the staff-line box under the point unless its state differs from `drawn`, the
    // state the drag set (-1 before its first toggle); answers the state set, or `drawn`.
    int ToggleLineBox(POINT pt, int drawn);
    // A drum-grid cell chosen: row and column, and the screen point of the chooser.
    void EditDrumCell(int row, int column, int x, int y);
    // The drum map's voice column: the row's voice, and its stem setting by the drum's name.
    void SetDrumVoice(int row, int voice);
    // Steps to the previous (-1) or next (+1) track.
    void StepTrack(int direction);

    CTrack* Track() const;
    int TrackIndex() const { return trackIndex; }
    int SelectedDrumRow() const { return drumRow; }
    const RECT& LineBox(int i) const { return lineBoxes[i]; }

    CDlgGrid grid;

private:
    void SetFlagBit(int id, bool on);
    void RedrawControl(int id);
    void InvalidateGrid();
    void StoreNames();
    void ChooseInstrument();
    void ChooseGMProgram();
    void ChooseClef(int control);
    void TrackStaffLines();
    void SetDrumCells(int row, int head, int key, int position, int voice);
    // Makes the track a tablature staff: six lines, no key or time signature, 125 %, no rests,
    // the clef on the first system only.
    void MakeTablature();
    void PlaceLineBoxes();

    CZelDoc* document = nullptr;
    CScore* score = nullptr;
    int trackIndex = 0;
    int drumRow = 0;
    RECT lineBoxes[kLineBoxes] = {};
};

// The drum map's stem rule: stem setting 2 for a drum whose name begins with "B" and holds
// "Bass" or begins with "K" and holds "Kick", 1 for any other.
int DrumStemSetting(const char* name);
