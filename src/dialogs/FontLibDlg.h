// The symbol-map dialog (template 212, "音乐符号映射"): a strip of the music font's characters
// 32-255, each cell's upper half showing what the map draws in its place and its lower half the
// character itself; a double click on a cell picks the substitute in the symbol chooser, a press
// on a lower half shows the plain character in the preview while the button is held, and a drag
// in the preview moves the substitute's offsets (fields 10 and 11, which take typed values when
// they lose the focus or on OK). The selected character and the strip's position live in the
// model's globals and survive the dialog.
#pragma once
#include <cstdint>

#include "dialogs/LibDlg.h"

class CFontLib;
struct FontMap;
struct FontMapSlot;

class CFontLibDlg : public CLibDlg {
public:
    static constexpr UINT kTemplateId = 212;
    enum : int {
        kLoad = 5, kClear = 6, kStrip = 7, kScroll = 8, kDefaultFace = 9, kOffsetX = 10, kOffsetY = 11,
        kPreview = 12, kDefaultFaceLabel = 99,
    };
    static constexpr int kCellWidth = 54;
    static constexpr int kFirstCode = 32;
    static constexpr int kCodeCount = 224;  // the strip shows characters 32-255
    static constexpr int kOffsetLimit = 288;
    static constexpr int kStripSize = 24, kPreviewSize = 72, kChooserSize = 36;

    // Edits the map (null: an empty one at the music font) in the library: the library takes
    // the map's face, size and slots, the dialog runs, and OK copies them back into the map.
    // True on OK.
    static bool EditMap(CFontLib& library, FontMap* map);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    // Backspace and Delete unmap the selected slot (with none selected, slot 31, which the
    // strip never shows), unless a field holds the focus: there they edit the field.
    bool OnKey(UINT key, UINT flags) override;
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;
    // A typed offset takes effect when its field loses the focus, never while it is typed.
    void OnEditChange(int) override {}
    void OnEditKillFocus(int id) override;

    // Draws one half of the cell of character 32 + index (nothing when the cell is not shown).
    void DrawCell(int index, bool upper);
    // The half of the cell of character 32 + index, in the dialog's client coordinates.
    RECT CellHalf(int index, bool upper);

    int visibleCells = 1;

private:
    FontMapSlot* Slot(int index);
    FontMapSlot* SelectedSlot();
    void OnStripClick(POINT at);
    void OnPreviewDrag();
    // Shows the selected slot's offsets in fields 10 and 11 (0 for an unmapped slot or none),
    // then redraws the preview. Only the dialog's own redraws set the fields: a paint the window
    // system asks for leaves a value being typed alone.
    void RedrawPreview();
    void DrawStrip();
    // The preview; plainOnly draws only the character itself (while a lower half is held).
    void DrawPreview(bool plainOnly);
    bool FieldHasFocus();

    bool plainPreview = false;
    bool closing = false;  // the focus leaving a field as the dialog goes is no edit

protected:
    void OnDestroy() override;
};
