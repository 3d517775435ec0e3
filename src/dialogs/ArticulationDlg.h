// The articulation playback dialog (template 3, "演奏记号"): how marks on notes sound. In table
// mode it edits a track's 64 entries (the first 32 shown as a grid of marks on two pages,
// "常规" and "爵士", with a track chooser); in single mode the one entry kept in a mark, with the
// scope checks. For the shown entry: the attack change (4; 5, 6), the duration (7; 8 percent),
// the velocity (9; 10 by kind 11-13: add, set, percent), the hold (14; 15 tenths of a second),
// the tremolo (16 standard count 0-5, 17 custom repeats 1-128, stored negated), and the sends
// at the note's start (22) or end (23): offset (20), voice (25), key switch (27), program (29),
// controller (31) and its value (33). A value typed out of range is refused on OK with the
// focus on it.
#pragma once
#include <cstdint>

#include "model/Articulation.h"
#include "platform/StdDlg.h"

class CScore;
class CZelDoc;

class CEditMarkDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 3;
    enum : int {
        kGrid = 3, kAttack = 4, kAttackFrom = 5, kAttackTo = 6, kDuration = 7, kDurationValue = 8, kVelocity = 9,
        kVelocityValue = 10, kFirstVelocityKind = 11, kHold = 14, kHoldTime = 15, kStandardTremolo = 16,
        kCustomTremolo = 17, kTremoloCount = 18, kOffset = 20, kStart = 22, kEnd = 23, kVoice = 25, kKeySwitch = 27,
        kProgram = 29, kController = 31, kControllerValue = 33, kTrackScope = 35, kScoreScope = 36, kTrack = 37,
        kStandardPage = 38, kJazzPage = 39
    };
    // Option bits of an entry's byte 0.
    enum : std::uint8_t { kAttackBit = 1, kDurationBit = 2, kVelocityBit = 4, kHoldBit = 32 };
    // The entry's bytes and words.
    enum : int {
        kOptions = 0, kVoiceByte = 1, kKeySwitchByte = 2, kControllerByte = 4, kValueByte = 6, kHoldByte = 8,
        kVelocityKindByte = 9, kTremoloByte = 10, kOffsetByte = 11, kProgramByte = 13, kAttackFromWord = 24,
        kAttackToWord = 26, kDurationWord = 28, kVelocityWord = 30
    };
    static constexpr int kEntries = MarkPlaybackTable::kEntries, kShownEntries = 32, kJazzOffset = 20;
    static constexpr int kCells = 20, kCellsPerRow = 10, kCellSize = 26, kGridWidth = 260, kGridHeight = 52;
    static constexpr int kStandardCells = 20, kJazzCells = 12;
    static constexpr int kShorterInTable = 34;

    // Table mode (code -1): the 64 entries of the insertion point's track; single mode: the one
    // entry of a mark of the code.
    CEditMarkDlg(CScore& score, CZelDoc& doc, MarkPlayback* entries, int code);

    // The velocity field's range for a kind: add -127..127, set 1..127, percent 10..200.
    static void VelocityRange(int kind, int* low, int* high);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    bool OnKey(UINT key, UINT flags) override;

    // The cell of the grid under a point of the grid's own coordinates, -1 none.
    static int CellAt(int x, int y);
    // Shows a cell of the page with a message set (0 start, 1 end), storing the shown one first.
    void SelectEntry(int cell, int messageSet);
    // Stores the controls into the shown entry (numbers clamped to their ranges).
    void StoreShown();

    bool TableMode() const { return code < 0; }
    MarkPlayback& Shown() { return working[TableMode() ? pageOffset + (shownCell < 0 ? 0 : shownCell) : 0]; }

    MarkPlayback working[kEntries] = {};
    int scope = 0;
    int pageOffset = 0;
    int shownCell = -1;
    int messageSet = 0;
    int shownTrack = 0;

private:
    // Set while the controls show an entry: the fields' own change handling waits.
    bool loading = false;
    void LoadTrack(int track);
    void FillSendCombos();
    void ShowVelocityKind();
    void ShowEntry();
    int CellsOnPage() const { return pageOffset == 0 ? kStandardCells : kJazzCells; }
    // The typed numbers into the shown entry; false (with the focus on the field) when one is
    // out of range.
    bool CheckTyped();

    CScore& score;
    CZelDoc& doc;
    MarkPlayback* entries;
    int code;
    int port = 0;
    int voice = 0;
};

// The dialog on the entries: true on OK, which copies them back (table mode: into the track
// shown at that moment) and stores the scope when asked for.
bool RunEditMarkDialog(CScore& score, CZelDoc& doc, MarkPlayback* entries, int code, std::uint16_t* scope);
