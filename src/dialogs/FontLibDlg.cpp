/*
 * Edits a font map, which gives characters of the default music font a substitute: a face, a
 * character and an offset. A strip shows the characters in its lower half and their substitutes
 * above, a preview lays the selected pair over each other, and clicks, drags, keys and the two
 * offset fields change the selected slot. The slots belong to the library being edited, while the
 * selection and strip position are globals that outlast the dialog. Drawing reads this shared
 * state directly, so a change has to be stored before the cell or preview is redrawn. EditMap
 * carries a caller's map into the library and back.
 */
#include "dialogs/FontLibDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/Window.h"
#include "model/ModelGlobals.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "libraries/FontLib.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"
#include "platform/SymbolDlg.h"
#include "libraries/LibrariesGlobals.h"

namespace {
// Colour table entries.
constexpr int kBlack = 0, kWhite = 7, kLightGrey = 10, kGrey = 16, kHighlightText = 141, kHighlight = 142;
// Where a cell's character and number stand in its drawing rectangle.
constexpr int kBaselineAboveBottom = 40, kNumberBaseline = 10, kNumberRight = 2;

int SymbolFace() { return g_draw.defaultMusicFontRef.face; }

// Three quarters of an offset, toward zero: how far a substitute moves in the preview.
int ThreeQuarters(int offset) { return offset * 3 / 4; }
}  // namespace

// Loads the map into the library, runs the dialog on it and copies the result back on success.
// Without a map it starts from empty slots and the default music font, and the result stays in the
// library. On a false return the map is untouched, though the library has already been
// overwritten.
bool CFontLibDlg::EditMap(CFontLib& library, FontMap* map) {
    FontMapSlot* slots = library.Slots();
    if (!slots) return false;
    if (map) {
        library.defaultFace = map->musicFace;
        library.defaultSize = map->musicSize;
        std::copy(std::begin(map->slots), std::end(map->slots), slots);
    } else {
        library.defaultFace = g_draw.defaultMusicFontRef.face;
        library.defaultSize = g_draw.defaultMusicFontRef.size;
        std::fill(slots, slots + CFontLib::kSlots, FontMapSlot{});
    }
    CFontLibDlg dialog;
    if (!dialog.Run(library, kTemplateId, g_platform.libraryFiles.font)) return false;
    // Asked for again, not reused, because the dialog can load another library while it runs.
    slots = library.Slots();
    if (map && slots) {
        map->musicFace = library.defaultFace;
        map->musicSize = library.defaultSize;
        std::copy(slots, slots + CFontLib::kSlots, map->slots);
    }
    return true;
}

// An index counts strip cells from 0, while the slot table is addressed by character code, so
// index 5 is the slot at kFirstCode + 5. Null when there are no slots or the code falls outside
// the table; callers must check.
FontMapSlot* CFontLibDlg::Slot(int index) {
    auto* lib = static_cast<CFontLib*>(library);
    FontMapSlot* slots = lib ? lib->Slots() : nullptr;
    const int code = kFirstCode + index;
    return slots && code >= 0 && code < CFontLib::kSlots ? slots + code : nullptr;
}

// A negative selection means that no cell is chosen.
FontMapSlot* CFontLibDlg::SelectedSlot() { return g_libraries.fontMapSelection >= 0 ? Slot(g_libraries.fontMapSelection) : nullptr; }

void CFontLibDlg::InitControls() {
    RECT strip;
    GetControlRect(kStrip, &strip);
    // Only whole cells are shown, and the strip is narrowed to fit them: were a cell 30 wide, a
    // strip of 310 would hold 10 cells and shrink to 300.
    visibleCells = std::clamp(int(strip.right - strip.left) / kCellWidth, 1, kCodeCount);
    strip.right = strip.left + visibleCells * kCellWidth;
    MoveControl(kStrip, strip);
    AddDrawnControl(kStrip, 0);
    AddDrawnControl(kPreview, 0);
    const int last = kCodeCount - visibleCells;
    // The position is left from an earlier opening, so it is brought into the range that keeps the
    // strip full of cells.
    g_libraries.fontMapStripPos = std::int16_t(std::clamp<int>(g_libraries.fontMapStripPos, 0, last));
    SetScrollRange(kScroll, 0, last);
    CStdDlg::SetScrollPos(kScroll, g_libraries.fontMapStripPos);
    SetupNumericField(kOffsetX, kFormatInteger, 0, -kOffsetLimit, kOffsetLimit, false);
    SetupNumericField(kOffsetY, kFormatInteger, 0, -kOffsetLimit, kOffsetLimit, false);
    HideControl(kDefaultFace);
    HideControl(kDefaultFaceLabel);
    RedrawPreview();
}

void CFontLibDlg::OnControl(int id) {
    auto* lib = static_cast<CFontLib*>(library);
    switch (id) {
    case IDOK:
        // Both offsets are read once more, so that a number typed just before OK is taken too.
        if (FontMapSlot* slot = SelectedSlot()) {
            slot->dx = std::int16_t(GetNumericField(kOffsetX));
            slot->dy = std::int16_t(GetNumericField(kOffsetY));
        }
        break;
    case kLoad:
        if (BrowseLibrary()) {
            // The face of the space's slot stands for the whole map, so it becomes the default
            // face after loading.
            if (const FontMapSlot* space = Slot(0); space && lib) lib->defaultFace = space->face;
            RedrawPreview();
            RedrawControl(kStrip);
        }
        break;
    case kClear:
        if (lib) {
            lib->defaultFace = std::uint16_t(SymbolFace());
            // Empties the whole table, including codes the strip does not show.
            if (FontMapSlot* slots = lib->Slots()) std::fill(slots, slots + CFontLib::kSlots, FontMapSlot{});
        }
        RedrawControl(kStrip);
        RedrawPreview();
        break;
    case kStrip: {
        POINT at;
        GetPortMousePos(&at);
        OnStripClick(at);
        break;
    }
    case kOffsetX:
    case kOffsetY:
        if (FontMapSlot* slot = SelectedSlot()) {
            const auto value = std::int16_t(GetNumericField(id));
            (id == kOffsetX ? slot->dx : slot->dy) = value;
            RedrawPreview();
        }
        break;
    case kPreview: OnPreviewDrag(); break;
    default: break;
    }
    CLibDlg::OnControl(id);
}

// The rectangle of one half of a cell, upper for the substitute and lower for the plain character.
// It follows the scroll position: with the strip at 10, index 12 starts two cell widths from the
// left edge. An index scrolled out of view gives a rectangle outside the strip.
RECT CFontLibDlg::CellHalf(int index, bool upper) {
    RECT strip;
    GetControlRect(kStrip, &strip);
    const int left = strip.left + (index - g_libraries.fontMapStripPos) * kCellWidth;
    const int centre = (strip.top + strip.bottom) / 2;
    return upper ? RECT{left, strip.top, left + kCellWidth, centre} : RECT{left, centre, left + kCellWidth, strip.bottom};
}

// Selects the cell under the pointer, then does one of three things: a double click opens the
// character chooser, a press in the lower half previews the plain character, and a press in the
// upper half just shows the pair.
void CFontLibDlg::OnStripClick(POINT at) {
    RECT strip;
    GetControlRect(kStrip, &strip);
    // Tested before the division, which rounds toward zero and would take a point slightly left of
    // the strip for cell 0.
    if (at.x < strip.left) return;
    const int cell = (at.x - strip.left) / kCellWidth;
    if (cell >= visibleCells) return;
    const int index = cell + g_libraries.fontMapStripPos;
    const int previous = g_libraries.fontMapSelection;
    if (index != previous) {
        // Stored before the old cell is drawn, so that DrawCell finds it no longer selected and
        // removes its highlight.
        g_libraries.fontMapSelection = std::int16_t(index);
        DrawCell(previous, true);
    }
    FontMapSlot* slot = Slot(index);
    auto* lib = static_cast<CFontLib*>(library);
    if (g_ui.clickCount == 2 && slot && lib) {
        // The chooser opens on the present substitute, or on the cell's own character if there is
        // none; in that case Ctrl offers the default music face in place of the last one used.
        std::uint16_t character = slot->on ? slot->character : std::uint16_t(kFirstCode + index);
        int face = lib->defaultFace;
        if (slot->on)
            face = slot->face;
        else if (IsCtrlDown())
            face = SymbolFace();
        FontRef font{std::uint16_t(face), kChooserSize, 0, 0};
        if (CSymbolDlg::Run(&font, &character, false)) {
            // A character below the first code of the strip is not taken, and the slot stays as it
            // was.
            if (character >= kFirstCode) {
                slot->face = font.face;
                slot->character = character;
                slot->on = 1;
                lib->defaultFace = font.face;
                // The space's substitute names the face of the whole map.
                if (index == 0)
                    for (int i = 0; i < kCodeCount; ++i) Slot(i)->face = font.face;
                if (index == 0) RedrawControl(kStrip);
            }
        } else if (previous != index) {
            // Cancelling the chooser also undoes the selection made by the click; the final
            // DrawCell then highlights the earlier cell again.
            g_libraries.fontMapSelection = std::int16_t(previous);
            DrawCell(index, true);
        }
        RedrawPreview();
    } else if (at.y >= (strip.top + strip.bottom) / 2) {
        // The plain character while the button is held.
        DrawCell(g_libraries.fontMapSelection, true);
        plainPreview = true;
        RedrawPreview();
        while (fw::MouseLoopStep()) {
        }
        plainPreview = false;
        RedrawPreview();
    } else {
        RedrawPreview();
    }
    DrawCell(g_libraries.fontMapSelection, true);
}

void CFontLibDlg::OnPreviewDrag() {
    FontMapSlot* slot = SelectedSlot();
    if (!slot) return;
    // Kept for placing the pointer at the end: raising dx by 8 during the drag puts it 6 to the
    // right of where it started, because the preview draws three quarters of an offset.
    const int startX = slot->dx, startY = slot->dy;
    POINT start;
    fw::GetCursorPos(&start);
    POINT last = start;
    ForceHideCursor();
    while (fw::MouseLoopStep()) {
        POINT now;
        fw::GetCursorPos(&now);
        if (now.x == last.x && now.y == last.y) continue;
        // One unit per move, whatever the distance; up is positive.
        if (now.x != last.x) {
            slot->dx = std::int16_t(slot->dx + (now.x > last.x ? 1 : -1));
            SetInt(kOffsetX, slot->dx);
            // Paints the new number at once, while the drag loop is still running.
            if (CWnd* field = GetDlgItem(kOffsetX)) field->UpdateWindow();
        }
        if (now.y != last.y) {
            slot->dy = std::int16_t(slot->dy + (now.y < last.y ? 1 : -1));
            SetInt(kOffsetY, slot->dy);
            if (CWnd* field = GetDlgItem(kOffsetY)) field->UpdateWindow();
        }
        last = now;
        RedrawPreview();
    }
    ForceShowCursor();
    // The pointer goes where the substitute moved in the preview.
    fw::SetCursorPos(start.x + ThreeQuarters(slot->dx - startX), start.y - ThreeQuarters(slot->dy - startY));
}

// Leaving an offset field is handled as a use of that control, which stores its number in the
// slot. This is skipped before the dialog is ready and while it closes.
void CFontLibDlg::OnEditKillFocus(int id) {
    if (ready && !closing) DispatchControl(id);
}

void CFontLibDlg::OnDestroy() {
    // Set before the base class takes the window down, so that a field losing the focus on the way
    // no longer reaches OnControl.
    closing = true;
    CLibDlg::OnDestroy();
}

bool CFontLibDlg::FieldHasFocus() {
    CWnd* focus = CWnd::GetFocus();
    return focus && (focus == GetDlgItem(kOffsetX) || focus == GetDlgItem(kOffsetY));
}

bool CFontLibDlg::OnKey(UINT key, UINT flags) {
    // Backspace and Delete (codes 8 and 127) remove the substitute, except in an offset field,
    // where they must edit the number.
    if ((key == 8 || key == 127) && !FieldHasFocus()) {
        if (FontMapSlot* slot = Slot(g_libraries.fontMapSelection)) {
            slot->on = 0;
            slot->character = 0;
        }
        DrawCell(g_libraries.fontMapSelection, true);
        RedrawPreview();
        return true;
    }
    return CLibDlg::OnKey(key, flags);
}

std::int16_t CFontLibDlg::GetScrollPageStep(int id) {
    // A page keeps one cell of the previous view: with 10 visible it moves by 9, and it moves by
    // at least 1.
    return id == kScroll ? std::int16_t(std::max(1, visibleCells - 1)) : CLibDlg::GetScrollPageStep(id);
}

void CFontLibDlg::SetScrollPos(int id, int pos) {
    CLibDlg::SetScrollPos(id, pos);
    if (id == kScroll && pos != g_libraries.fontMapStripPos) {
        // DrawStrip takes its first cell from this global, so it is set before the redraw.
        g_libraries.fontMapStripPos = std::int16_t(pos);
        RedrawControl(kStrip);
    }
}

void CFontLibDlg::DrawControl(int id) {
    if (id == kStrip) {
        DrawStrip();
    } else if (id == kPreview) {
        DrawPreview(plainPreview);
    } else {
        CLibDlg::DrawControl(id);
    }
}

void CFontLibDlg::DrawStrip() {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT strip;
    GetControlRect(kStrip, &strip);
    a->DrawFieldFrame(strip, false);
    a->PushColor();
    a->SetColor(kBlack);
    const int centre = (strip.top + strip.bottom) / 2;
    a->Line(strip.left, centre, strip.right, centre);
    const int first = g_libraries.fontMapStripPos;
    for (int i = first; i < first + visibleCells; ++i) {
        const int right = strip.left + (i - first + 1) * kCellWidth;
        a->Line(right - 1, strip.top, right - 1, strip.bottom);
        DrawCell(i, true);
        DrawCell(i, false);
    }
    a->PopColor();
}

// Draws one half of a cell. An index outside the visible range is ignored, so callers can pass a
// selection that has scrolled away, or -1 for none.
void CFontLibDlg::DrawCell(int index, bool upper) {
    CArtist* a = GetArtist();
    const FontMapSlot* slot = Slot(index);
    if (!a || !slot || index < g_libraries.fontMapStripPos || index >= g_libraries.fontMapStripPos + visibleCells) return;
    const RECT half = CellHalf(index, upper);
    const RECT r{half.left + 2, half.top + 2, half.right - 1, half.bottom - 1};
    int character = kFirstCode + index;
    int face = SymbolFace();
    if (upper) {
        character = slot->character;
        // A character of 0 means no substitute: the cell is only filled, with neither glyph nor
        // number.
        if (character > 0) face = slot->face;
    }
    const bool selected = upper && index == g_libraries.fontMapSelection;
    a->PushClip();
    a->SetClipRect(r);
    a->PushColor();
    a->PushFont();
    a->FillRectColor(r, selected ? kHighlight : kWhite);
    a->SetColor(selected ? kHighlightText : kBlack);
    if (character > 0) {
        // Set before CharWidth, since the glyph is centred by its width in this font.
        a->SetFont(face, kStripSize, 0);
        const int centre = (half.left + half.right) / 2;
        a->DrawCharEx(centre - a->CharWidth(character) / 2, r.bottom - kBaselineAboveBottom, character);
    }
    if (character >= kFirstCode) {
        a->UseFontA();
        a->DrawTextRight(r.right - kNumberRight, r.top + kNumberBaseline, std::to_string(character).c_str());
    }
    a->PopFont();
    a->PopColor();
    a->SetColor(kBlack);
    a->PopClip();
}

// Draws the selected character in grey as a reference with its substitute in black over it, or the
// plain character alone in black when plainOnly is set.
void CFontLibDlg::DrawPreview(bool plainOnly) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kPreview, &r);
    a->DrawFieldFrame(r, false);
    const RECT inside{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    a->EraseRect(inside);
    a->PushColor();
    a->PushFont();
    // The origin of both glyphs, a third from the left and two fifths up: in a box 90 wide and 100
    // high it lies 30 from the left and 40 above the bottom.
    const int ox = r.left + (r.right - r.left) / 3;
    const int oy = r.bottom - 2 * (r.bottom - r.top) / 5;
    a->SetColor(kGrey);
    a->Line(ox, r.top, ox, r.bottom);
    a->Line(r.left, oy, r.right, oy);
    const FontMapSlot* slot = SelectedSlot();
    if (slot) {
        a->PushClip();
        a->SetClipRect(inside);
        const int plain = kFirstCode + g_libraries.fontMapSelection;
        a->SetColor(plainOnly ? kBlack : kLightGrey);
        a->SetFont(SymbolFace(), kPreviewSize, 0);
        a->DrawCharEx(ox, oy, plain);
        if (!plainOnly && slot->on) {
            a->SetColor(kBlack);
            a->SetFont(slot->face, kPreviewSize, 0);
            // A positive dy means up, so it is subtracted from the downward y coordinate.
            a->DrawCharEx(ox + ThreeQuarters(slot->dx), oy - ThreeQuarters(slot->dy), slot->character);
        }
        a->PopClip();
    }
    a->PopFont();
    a->PopColor();
}

void CFontLibDlg::RedrawPreview() {
    // While the plain character is held in view the offset fields keep their numbers. Otherwise
    // they follow the slot, showing 0 when nothing is selected or the slot is off.
    if (!plainPreview) {
        const FontMapSlot* slot = SelectedSlot();
        const bool shown = slot && slot->on;
        SetInt(kOffsetX, shown ? slot->dx : 0);
        SetInt(kOffsetY, shown ? slot->dy : 0);
    }
    RedrawControl(kPreview);
}
