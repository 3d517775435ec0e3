// The chord library dialog (template 275, "和弦库"): the user builds a chord's notes on a
// keyboard of four octaves or plays them on the MIDI input, chooses its root, assembles its
// suffix from a palette of 33 parts that are dragged, nudged and given fonts, and inserts,
// replaces, reorders and deletes the library's entries. Every change goes into the library at
// once; Cancel puts the library back through the base's copy. Entry 0 is never moved, replaced,
// inserted before or removed.
#pragma once
#include <cstdint>

#include "model/ChordLib.h"
#include "dialogs/LibDlg.h"
#include "platform/Popup.h"

// The pop-up grid of the twelve note names (6 x 2 cells) that chooses the chord's root.
class CNotePop : public CPopup {
public:
    // Pitch class k's name in the settings' naming style.
    void GetItemText(int cell, char* text, int size) override;
    // Tracks the pop-up at (x, y) on the screen with pitch class `current` marked; true when a
    // class was chosen (into *choice).
    static bool Pick(int x, int y, int current, int* choice);
};

class CChordDlg : public CLibDlg {
public:
    static constexpr UINT kTemplateId = 275;
    enum : int {
        kEditArea = 5, kPalette = 6, kList = 7, kScroll = 8, kGuides = 9, kInsert = 10, kReplace = 11, kClear = 12,
        kTitle = 15, kRoot = 16, kFont = 17, kKeyboard = 18, kRootFont = 19, kTrash = 20, kAccidentalFont = 21,
    };
    enum : UINT { kExistsString = 10001, kFirstStyleMenu = 139 };
    static constexpr int kCells = 33, kSymbolCell = 32, kCellSize = 26, kPaletteColumns = 11;
    static constexpr int kEditHeight = 78, kPaletteWidth = 286, kPaletteHeight = 78;
    static constexpr int kVisibleRows = 6, kRowHeight = 66;
    static constexpr int kMaxNotes = 16, kStartPitch = 60;
    static constexpr int kFirstKey = 36, kLastKey = 83, kOctaveWidth = 70, kBlackKeyHeight = 40, kKeyboardHeight = 60;
    // The edited record's room: its head and as many elements as the rest holds.
    static constexpr int kBufferSize = 1024;
    static constexpr int kMaxElements = (kBufferSize - CSuffix::kHeadSize) / SuffixElement::kSize;
    // One pixel of a drag or a nudge step, in the element offsets' twentieths of a point.
    static constexpr int kUnit = 20;

    // Edits the library (File > Edit Library). True on OK.
    static bool EditLibrary(CChordLib& library);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    // Backspace deletes the selected element; the arrows move it (with Ctrl, the elements after
    // it too); Enter inserts while Insert is enabled.
    bool OnKey(UINT key, UINT flags) override;
    // Takes a chord played on the MIDI input; Insert and Replace enabled as they apply.
    bool OnTick() override;
    bool WantsArrowKeys() override { return true; }
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;

    // --- operations (each as the control or key does it) ---
    void Insert();
    void Replace();
    void Clear();
    // Adds or removes a pitch in the edited chord, which becomes root position.
    void ToggleNote(int pitch);
    // The chord played (pitches lowest first) taken into the edited chord.
    void TakePlayedChord(const int* pitches, int count);
    // Adds the palette cell's part after the last element; false when nothing was added (no
    // such part, the record full, or the symbol chooser cancelled).
    bool AddElement(int cell);
    // The list position becomes the current one and its entry (an empty record for the new
    // slot) the edited chord.
    void SelectPosition(int position);
    // Moves an entry (never entry 0) to another position (at least 1, at most the last).
    void MoveEntry(int from, int to);
    void DeleteEntry(int position);
    // The selected element deleted; the elements from its place on kept right of the origin.
    void DeleteElement();
    // The selected element's gap and rise changed (with `following`, those of every element
    // after it too).
    void NudgeElement(int dx, int dy, bool following);
    // Pitch class k (0-11) becomes the root: the chord's note of that class at or above its
    // lowest note.
    void ChooseRoot(int pitchClass);
    // A style part's spelling (0 major, 1 minor, 2 diminished, 3 augmented) in the library and
    // the edited chord.
    void ChooseStyle(int kind, int choice);
    // The font of the selected element (or of new text elements) changed to `font`; with
    // `everywhere`, the same change in the edited chord and every entry.
    void ApplyFont(const FontRef& font, bool everywhere);

    // --- hit tests (dialog coordinates) ---
    // The palette cell under a point, -1 for none or an empty cell.
    int PaletteHit(POINT at);
    RECT PaletteCell(int cell);
    // The key (MIDI pitch) under a point, -1 for none.
    int KeyHit(POINT at);
    // The element under a point, -1 for none.
    int ElementHit(POINT at);
    // The list position under a point (the new slot below the last entry), -1 outside.
    int RowHit(POINT at);
    RECT RowRect(int row);
    // The element's rectangle in the edit area.
    RECT ElementBox(int element);

    // The edited chord's pitches (at most 16); their number.
    int ChordPitches(int* pitches);
    CSuffix& Edited() { return *static_cast<CSuffix*>(static_cast<CScoreItem*>(static_cast<void*>(buffer))); }
    CChordLib* Library() { return static_cast<CChordLib*>(library); }
    int EntryCount() { return library ? library->GetCount() : 0; }

    int selectedCell = 0;
    int currentIndex = 1;
    int selectedElement = -1;
    int lowestPitch = kStartPitch;
    int rootPitch = kStartPitch;
    int originX = 0, originY = 0;
    int topRow = 0;
    FontRef textFont{};
    alignas(8) std::uint8_t buffer[kBufferSize] = {};

private:
    void LoadEntry(int position);
    void ResetScroll();
    void ScrollIntoView(int position);
    void AfterListChange();
    void OnPaletteClick(POINT at);
    void OnEditAreaClick(POINT at);
    void OnListClick(POINT at);
    void OnRootButton();
    void OnFontButton(int id);
    bool EditEnabled();
    void DrawEditArea();
    void DrawPalette();
    void DrawList();
    void DrawKeyboard();
    void DrawRootButton();
};
