// The artist's lines, shapes, fills, regions, clipping and interface drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Strips.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Offscreen.h"
#include "platform/Port.h"
#include "platform/Theme.h"

namespace {
// Sizes of window edges and the vertical scroll bar, in pixels.
constexpr int kEdgeX = 2, kEdgeY = 2, kScrollBarX = 17;
}  // namespace

void CArtist::MoveTo(int x, int y) {
    if (CDC* p = Port()) p->MoveTo(x, y);
}

void CArtist::LineTo(int x, int y) {
    if (CDC* p = Port()) p->LineTo(x, y);
}

POINT CArtist::GetPenPos() {
    CDC* p = Port();
    return p ? p->GetCurrentPosition() : POINT{};
}

// The pen's style picks the path: a solid pen draws one segment, any other style number goes to
// ThickLine, which builds the dashes itself.
void CArtist::Line(int x1, int y1, int x2, int y2) {
    LOGPEN lp;
    GetCurrentLogPen(&lp);
    if (lp.lopnStyle == PS_SOLID) {
        CArtist::MoveTo(x1, y1);
        CArtist::LineTo(x2, y2);
    } else {
        CArtist::ThickLine(x1, y1, x2, y2, int(lp.lopnStyle));
    }
}

void CArtist::LineAlt(int x1, int y1, int x2, int y2) { Line(x1, y1, x2, y2); }
void CArtist::ThickLineAlt(int x1, int y1, int x2, int y2, int style) { ThickLine(x1, y1, x2, y2, style); }

// The pen is left at width 20, whatever it was before; LineKeepWidth is for callers whose own
// width has to survive.
void CArtist::LineWidth(int x1, int y1, int x2, int y2, int w) {
    SetPenWidth(w);
    Line(x1, y1, x2, y2);
    SetPenWidth(20);
}

void CArtist::LineKeepWidth(int x1, int y1, int x2, int y2, int w) {
    LOGPEN before;
    bool had = GetCurrentLogPen(&before);
    SetPenWidth(w);
    Line(x1, y1, x2, y2);
    if (had) {
        LOGPEN now;
        GetCurrentLogPen(&now);
        // The pen is read again instead of being restored whole from before, so only its width is
        // put back and other fields keep their present values.
        if (now.lopnWidth.x != before.lopnWidth.x) {
            now.lopnWidth.x = before.lopnWidth.x;
            ApplyLogPen(now);
        }
    }
}

void CArtist::LineInColor(int x1, int y1, int x2, int y2) {
    PushColor();
    SetColor(16);
    Line(x1, y1, x2, y2);
    PopColor();
}

// Style 0 is a plain segment, style 1 gives long dashes and other values short ones, with dash and
// gap scaled by the pen width. Horizontal and vertical lines step along one axis; slanted ones
// measure distance along the line.
void CArtist::ThickLine(int x1, int y1, int x2, int y2, int style) {
    // Dashes are drawn with the solid pen already selected, so they keep its width.
    int w = std::max(1, CArtist::GetPenWidth());
    if (style == 0) {
        CArtist::MoveTo(x1, y1);
        CArtist::LineTo(x2, y2);
        return;
    }
    if (y1 == y2) {
        int dash = (style == 1 ? 7 : 2) * w, gap = (style == 1 ? 5 : 4) * w;
        if (x1 > x2) std::swap(x1, x2);
        int x = x2;
        // Dashes run from the larger x down, so swapping the end points gives the same picture.
        // For 0 to 30 with style 1 and w = 1 they are 30 to 23, 18 to 11 and 6 to 0, the last cut
        // short by the max. A line of zero length still gets one pass.
        do {
            CArtist::MoveTo(x, y1);
            CArtist::LineTo(std::max(x - dash, x1), y1);
            x -= dash + gap;
        } while (x > x1);
        return;
    }
    if (x1 == x2) {
        int dash = (style == 1 ? 7 : 2) * w, gap = (style == 1 ? 5 : 4) * w;
        if (y1 > y2) std::swap(y1, y2);
        int y = y2;
        do {
            CArtist::MoveTo(x1, y);
            CArtist::LineTo(x1, std::max(y - dash, y1));
            y -= dash + gap;
        } while (y > y1);
        return;
    }
    int dx = x2 - x1, dy = y2 - y1;
    int len = int(std::sqrt(double(dx) * dx + double(dy) * dy));
    int dash = (style == 1 ? 8 : 2) * w, gap = (style == 1 ? 6 : 4) * w;
    int period = dash + gap;
    if (period <= 0) return;
    // The pattern is tied to multiples of the period in x, not to the start of the line. With
    // style 1 and w = 1 the period is 14 and the dash 8: from x1 = 5 only the last 3 units of the
    // first dash are drawn, while x1 = 10 falls in a gap, so t0 moves on to 14.
    int t0 = x1 - (x1 % period);
    int tEnd = x1 + len;
    if (tEnd % period != 0) tEnd += period - (tEnd % period);
    if (x1 >= t0 + dash) t0 += period;
    for (int t = t0; t < tEnd; t += period) {
        int a = std::max(t, x1) - x1;
        int b = std::min(t + dash, x1 + len) - x1;
        if (len == 0) {
            CArtist::MoveTo(x1, y1);
            CArtist::LineTo(x1, y1);
            continue;
        }
        // Multiplying before dividing keeps the fraction from being cut to zero. With dx = 30, dy
        // = 40 and len = 50, a = 9 gives offsets of 270 / 50 = 5 and 360 / 50 = 7.
        CArtist::MoveTo(x1 + a * dx / len, y1 + a * dy / len);
        CArtist::LineTo(x1 + b * dx / len, y1 + b * dy / len);
    }
}

void CArtist::SetWindowOrg(int x, int y) {
    if (CDC* p = Port()) p->SetWindowOrg(x, y);
}

void CArtist::Arc(const RECT& r, int x1, int y1, int x2, int y2) {
    if (CDC* p = Port()) p->Arc(r.left, r.top, r.right, r.bottom, x1, y1, x2, y2);
}

// --- rectangles and ovals ---

void CArtist::FrameRectangle(const RECT& r) {
    CDC* p = Port();
    if (!p) return;
    // A hollow brush leaves the inside untouched, so only the current pen shows. The cast on the
    // way back picks the brush form of SelectObject for the object that was replaced.
    CGdiObject* old = p->SelectStockObject(HOLLOW_BRUSH);
    p->Rectangle(r.left, r.top, r.right, r.bottom);
    if (old) p->SelectObject(static_cast<CBrush*>(old));
}

// Rectangle stops short of the right and bottom coordinates, so a copy grown by one is framed to
// put the outline on those edges.
void CArtist::FrameRect(const RECT& rect) {
    RECT r = rect;
    r.right += 1;
    r.bottom += 1;
    FrameRectangle(r);
}

void CArtist::FrameRectInColor(const RECT& rect) {
    PushColor();
    SetColor(10);
    FrameRect(rect);
    PopColor();
}

void CArtist::FrameRoundRect(const RECT& r, int w, int h) {
    CDC* p = Port();
    if (!p) return;
    CGdiObject* old = p->SelectStockObject(HOLLOW_BRUSH);
    p->RoundRect(r.left, r.top, r.right, r.bottom, w, h);
    if (old) p->SelectObject(static_cast<CBrush*>(old));
}

void CArtist::FrameOval(const RECT& r) {
    CDC* p = Port();
    if (!p) return;
    CGdiObject* old = p->SelectStockObject(HOLLOW_BRUSH);
    p->Ellipse(r.left, r.top, r.right, r.bottom);
    if (old) p->SelectObject(static_cast<CBrush*>(old));
}

void CArtist::FrameOvalAlt(const RECT& r) { FrameOval(r); }

void CArtist::PaintOval(const RECT& r) {
    CDC* p = Port();
    if (!p) return;
    CGdiObject* old = p->SelectStockObject(NULL_PEN);
    p->Ellipse(r.left, r.top, r.right, r.bottom);
    if (old) p->SelectObject(static_cast<CPen*>(old));
}

void CArtist::PaintRoundRect(const RECT& r, int w, int h) {
    CDC* p = Port();
    if (!p) return;
    CGdiObject* old = p->SelectStockObject(NULL_PEN);
    p->RoundRect(r.left, r.top, r.right, r.bottom, w, h);
    if (old) p->SelectObject(static_cast<CPen*>(old));
}

void CArtist::FillOvalBW(const RECT& r, bool black) {
    CDC* p = Port();
    if (!p) return;
    CGdiObject* oldPen = p->SelectStockObject(black ? BLACK_PEN : WHITE_PEN);
    CGdiObject* oldBrush = p->SelectStockObject(black ? BLACK_BRUSH : WHITE_BRUSH);
    p->Ellipse(r.left, r.top, r.right, r.bottom);
    if (oldPen) p->SelectObject(static_cast<CPen*>(oldPen));
    if (oldBrush) p->SelectObject(static_cast<CBrush*>(oldBrush));
}

// The result is a circle of diameter w: x is its horizontal middle, and h serves only to find the
// vertical one. With x = 100, y = 50, w = 10 and h = 20 the box is 95, 55, 105, 65.
void CArtist::FillOval(int x, int y, int w, int h, bool filled) {
    RECT r;
    r.left = x - (w + 1) / 2;
    r.top = y + h / 2 - (w + 1) / 2;
    r.right = r.left + w;
    r.bottom = r.top + w;
    CDC* p = Port();
    if (!p) return;
    if (filled) {
        CBrush b(p->GetTextColor());
        CBrush* old = p->SelectObject(&b);
        p->Ellipse(r.left, r.top, r.right, r.bottom);
        // The brush is local, so it must be deselected before the end of the block destroys it.
        if (old) p->SelectObject(old);
    } else {
        FrameOval(r);
    }
}

// --- fills ---

void CArtist::EraseRect(const RECT& r) {
    if (CDC* p = Port()) p->FillSolidRect(&r, p->GetBkColor());
}

void CArtist::FillRectColor(const RECT& r, int n) {
    CDC* p = Port();
    // Colour numbers run from 0 to 143; any other number draws nothing, not even the quirk's line
    // below.
    if (!p || n < 0 || n >= 144) return;
    p->FillSolidRect(&r, ColorTable[n]);
    // The extra line is one unit long, at the top left corner. It moves the pen position and
    // leaves the pen width at 20.
    if (g_draw.laserJetQuirk) {
        SetPenWidth(1);
        CArtist::MoveTo(r.left, r.top);
        CArtist::LineTo(r.left, r.top + 1);
        SetPenWidth(20);
    }
}

void CArtist::FillRectRGB(const RECT& r, COLORREF c) {
    if (CDC* p = Port()) p->FillSolidRect(&r, c);
}

void CArtist::FillRectSysColor(const RECT& r) {
    if (CDC* p = Port()) p->FillSolidRect(&r, fw::GetSysColor(fw::COLOR_HIGHLIGHT));
}

void CArtist::FillHighlight(const RECT& r) {
    PushBackColor();
    if (CDC* p = Port()) p->SetBkColor(fw::GetSysColor(fw::COLOR_HIGHLIGHT));
    EraseRect(r);
    PopBackColor();
}

void CArtist::InvertRect(const RECT& r) {
    if (CDC* p = Port()) p->InvertRect(&r);
}

void CArtist::InvertHighlight(const RECT& r) {
    PushBackColor();
    if (CDC* p = Port()) p->SetBkColor(fw::GetSysColor(fw::COLOR_HIGHLIGHT));
    if (CDC* p = Port()) p->InvertRect(&r);
    PopBackColor();
}

// The fill takes the colour of the current pen, not that of the selected brush.
void CArtist::FillRectRgn(const RECT& r) {
    CDC* p = Port();
    if (!p) return;
    LOGPEN lp;
    GetCurrentLogPen(&lp);
    CRgn rgn;
    rgn.CreateRectRgnIndirect(r);
    CBrush b(lp.lopnColor);
    p->FillRgn(&rgn, &b);
}

void CArtist::FillRectRgnAt(int x1, int y1, int x2, int y2, int w) {
    // Half the width, with w counted in twentieths of a unit, is added round the two points, which
    // are expected top left first. For (10, 10) to (50, 10), w = 80 gives h = 2 and the box 8, 8,
    // 52, 12; w = 20 gives h = 0 and the box 9, 9, 50, 10.
    int h = (w / 20) / 2;
    RECT r;
    if (h == 0)
        r = RECT{x1 - 1, y1 - 1, x2, y2};
    else
        r = RECT{x1 - h, y1 - h, x2 + h, y2 + h};
    FillRectRgn(r);
}

void CArtist::FillRectPattern(const RECT& r, const CBitmap& bitmap) {
    CDC* p = Port();
    if (!p) return;
    CBrush b;
    if (!b.CreatePatternBrush(bitmap)) return;
    p->FillRect(&r, &b);
}

void CArtist::FillRectBitmapRes(const RECT& r, int id) {
    CBitmap bmp;
    if (bmp.LoadBitmap(UINT(id))) FillRectPattern(r, bmp);
}

void CArtist::FillRectBackground(const RECT& r) {
    // The theme's panel picture; before any theme is taken, the default picture (loaded once).
    if (!g_theme.panelBitmap.IsValid()) g_theme.panelBitmap.LoadBitmap(Theme::kDefaultBitmap);
    FillRectPattern(r, g_theme.panelBitmap);
}

void CArtist::DrawImageRect(const RECT&, int, int) {}

// --- clipping ---

void CArtist::GetClipRect(RECT* r) {
    // Without a port *r is left untouched, so the caller should set it beforehand.
    if (CDC* p = Port(); p && r) p->GetClipBox(r);
}

void CArtist::SetClipRect(const RECT& rect) {
    CDC* p = Port();
    if (!p) return;
    // A clip region is in device coordinates, unlike the rectangle passed in, so the window origin
    // is taken off: a left of 100 with an origin x of 40 becomes 60.
    POINT org = p->GetWindowOrg();
    CRgn rgn;
    rgn.CreateRectRgn(rect.left - org.x, rect.top - org.y, rect.right - org.x, rect.bottom - org.y);
    p->SelectClipRgn(&rgn);
}

void CArtist::PushClip() {
    RECT r{};
    if (CDC* p = Port()) p->GetClipBox(&r);
    clipStack.push_back(r);
}

void CArtist::PopClip() {
    if (!clipStack.empty()) clipStack.pop_back();
    if (CDC* p = Port()) p->SelectClipRgn(nullptr);
}

void CArtist::DrawClipped(const RECT& r) {
    PushClip();
    SetClipRect(r);
    DrawBackgroundPattern(Port(), r, -1);
    PopClip();
}

void CArtist::ScrollRect(const RECT& r, int dx, int dy, RECT* update) {
    CDC* p = Port();
    if (!p) return;
    RECT u{};
    // r is both the area moved and the clip, so the scroll changes nothing outside it. u receives
    // the part laid bare: moving a fully visible area 100 high by dy = -10 bares its bottom ten
    // rows.
    p->ScrollDC(dx, dy, &r, &r, &u);
    if (update) *update = u;
    EraseRect(u);
}

// --- interface drawing ---

void CArtist::DrawButtonEdge(const RECT& rect, bool pressed) {
    RECT r = rect;
    if (CDC* p = Port()) p->DrawEdge(&r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CArtist::DrawFieldFrame(const RECT& rect, bool scroll) {
    // The frame lies outside the field. With a scroll bar, 10, 10, 110, 30 becomes 9, 9, 129, 32,
    // the right side gaining 2 + 17.
    RECT r{rect.left - 1, rect.top - 1, rect.right + kEdgeX + (scroll ? kScrollBarX : 0), rect.bottom + kEdgeY};
    if (CDC* p = Port()) p->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
}

void CArtist::DrawTabEdge(const RECT& rect) {
    RECT r = rect;
    if (CDC* p = Port()) p->DrawEdge(&r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_BOTTOM);
    Line(rect.left, rect.top, rect.right, rect.top);
    Line(rect.left, rect.top, rect.left, rect.bottom);
}

void CArtist::DrawTickMark(int x, int y) {
    Line(x - 1, y - 5, x + 1, y - 5);
    Line(x - 1, y - 4, x + 1, y - 4);
}

void CArtist::DrawStripImage(int x, int y, int id, int index, int mode) {
    CDC* p = Port();
    CBitmap bmp;
    if (!p || !bmp.LoadBitmap(UINT(id))) return;
    SIZE s = bmp.GetSize();
    // A strip of the table knows its cell width; a picture file has 16-pixel cells.
    const fw::StripDef* strip = fw::FindStrip(id);
    const int cell = strip ? strip->cellWidth : 16;
    // Cells count from 0 and must lie wholly inside the picture: a strip 64 pixels wide with
    // 16-pixel cells accepts 0 to 3.
    if (index < 0 || (index + 1) * cell > s.cx) return;
    // Mode 13 lets what is already there show through the transparent grey; other modes lay a
    // button-face background under the cell first.
    if (mode != 13) {
        RECT r{x, y, x + cell, y + s.cy};
        p->FillSolidRect(&r, fw::GetSysColor(fw::COLOR_BTNFACE));
    }
    p->DrawBitmapTransparent(x, y, bmp, index * cell, 0, cell, s.cy, RGB(192, 192, 192));
}

void CArtist::DrawPaletteIcon(int x, int y) { DrawStripImage(x - 7, y - 7, 107, 17, 13); }

void CArtist::DrawBitmapRes(int x, int y, int id) {
    CBitmap bmp;
    if (CDC* p = Port(); p && bmp.LoadBitmap(UINT(id))) p->DrawBitmap(x, y, bmp);
}

void CArtist::DrawColorSwatch(const RECT& rect, int kind, bool arrow) {
    CDC* p = Port();
    if (!p) return;
    int a = g_draw.themeColorA, b = g_draw.themeColorB;
    int fill;
    COLORREF mark;
    if (kind == 0) {
        fill = a;
        mark = GetColorValue(b);
    } else if (kind == 1) {
        fill = b;
        mark = GetColorValue(a);
    } else {
        fill = 10;
        mark = ColorTable[16];
    }
    FillRectColor(rect, fill);
    RECT e = rect;
    p->DrawEdge(&e, EDGE_SUNKEN, BF_RECT);
    if (arrow && kind != 1) {
        DrawStripImage(rect.right - 18, rect.top + 1, 107, 14, 13);
        // Pure green pixels in the 17 columns from right - 18 to right - 2 are turned into the
        // mark colour, so this has to follow the drawing of the strip image.
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.right - 18; x <= rect.right - 2; ++x)
                if (p->GetPixel(x, y) == RGB(0, 255, 0)) p->SetPixel(x, y, mark);
    }
}

void CArtist::DrawSwatchLabel(const RECT& rect, const char* text, int kind, int style, bool centred) {
    PushColor();
    // The colours are crossed with those of DrawColorSwatch: kind 0 is filled with colour A there,
    // so its label is written in colour B.
    SetColor(kind == 0 ? g_draw.themeColorB : kind == 1 ? g_draw.themeColorA : 16);
    UseFontA();
    char buf[260] = {};
    fw::CopyText(buf, 256, text ? text : "");
    FitTextToWidth(buf, rect.right - rect.left, false);
    SetFontStyle(style);
    int cy = (rect.top + rect.bottom) / 2 + 3;
    if (centred)
        DrawTextCentered((rect.left + rect.right) / 2, cy, buf);
    else
        DrawText(rect.left + 4, cy, buf);
    // Style 0 is set outright; a style chosen before the call is not brought back.
    SetFontStyle(0);
    PopColor();
}
