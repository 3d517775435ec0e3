/*
 * Keeps a working pick in chosen between decoding the caller's byte at start-up and encoding it
 * again on OK. A click in the grid goes through ColorAt, changes chosen and repaints both drawn
 * controls. Hit testing and drawing share the same row-by-row cell arithmetic, so they must change
 * together.
 */
#include "dialogs/ColorDlg.h"

#include <algorithm>

#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/Port.h"

// Point (30, 13) is row 1, column 2, so 1 * 16 + 2 = 18. The grid has 128 cells, so the last six
// give -1.
int CColorDlg::ColorAt(int x, int y) {
    if (x < 0 || y < 0 || x >= kColumns * kCell || y >= kRows * kCell) return -1;
    const int n = (y / kCell) * kColumns + x / kCell;
    return n < kColors ? n : -1;
}

RECT CColorDlg::PaletteRect() {
    RECT r;
    GetControlRect(kPalette, &r);
    return r;
}

void CColorDlg::InitControls() {
    const int stored = *color;
    // A stored 0 in plus-one form becomes -1 here, and the clamp turns it into colour 0.
    chosen = std::clamp(plusOne ? stored - 1 : stored, 0, kColors - 1);
    RECT palette = PaletteRect();
    // Fits the control to the grid exactly, 192 by 96 pixels.
    palette.right = palette.left + kColumns * kCell;
    palette.bottom = palette.top + kRows * kCell;
    MoveControl(kPalette, palette);
    RECT sample;
    GetControlRect(kSample, &sample);
    sample.right = palette.right;
    MoveControl(kSample, sample);
    if (plusOne) SetCheck(kDefault, stored == 0);
    else HideControl(kDefault);
    AddDrawnControl(kSample, 0);
    AddDrawnControl(kPalette, 0);
}

void CColorDlg::Redraw() {
    for (int id : {int(kSample), int(kPalette)})
        if (CWnd* w = GetDlgItem(id)) w->Invalidate();
}

void CColorDlg::OnControl(int id) {
    if (id == kPalette) {
        POINT p;
        GetPortMousePos(&p);
        const RECT r = PaletteRect();
        if (const int n = ColorAt(p.x - r.left, p.y - r.top); n >= 0) {
            chosen = n;
            Redraw();
        }
        return;
    }
    if (id == IDOK) {
        if (plusOne) *color = GetCheck(kDefault) ? 0 : std::uint8_t(chosen + 1);
        else *color = std::uint8_t(chosen);
    }
    CStdDlg::OnControl(id);
}

void CColorDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    if (id == kSample) {
        a->FillRectColor(r, chosen);
        a->SetColor(kCellFrame);
        a->FrameRect(r);
        return;
    }
    if (id != kPalette) {
        CStdDlg::DrawControl(id);
        return;
    }
    a->EraseRect(r);
    for (int n = 0; n < kColors; ++n) {
        const int x = r.left + (n % kColumns) * kCell, y = r.top + (n / kColumns) * kCell;
        const RECT cell{x, y, x + kCell, y + kCell};
        a->FillRectColor(cell, n);
        a->SetColor(kCellFrame);
        a->FrameRect(cell);
        if (n == chosen) {
            a->SetColor(kChosenFrame);
            // Inset by one pixel so that the cell's outer frame stays visible.
            a->FrameRect(RECT{x + 1, y + 1, x + kCell - 1, y + kCell - 1});
        }
    }
    a->SetColor(0);
}
