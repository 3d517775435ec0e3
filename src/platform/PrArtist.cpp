/*
 * Draws a page for a printer by converting score units, 72 to the inch, into device dots and
 * handing them to the CArtist base. Coordinates and sizes pass through MapX and MapY on the way
 * in, and measurements pass through UnmapX and UnmapY on the way out. Base methods are called by
 * qualified name, so a value is not mapped a second time by an override. Glyphs, stems, beams and
 * staff lines are placed directly in dots, using the glyph widths that SetMusicMetrics stores, so
 * that call has to come before the drawing that depends on them. The resolution must be set before
 * any of this.
 */
#include "platform/PrArtist.h"

#include <algorithm>

#include "framework/Arith.h"
#include "framework/DC.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "platform/PortLayer.h"

// Returns a reference, so the drawing function is installed by assigning to the result. It is
// shared by all artists and null until then.
PageImageDrawFn& PageImageDrawer() {
    static PageImageDrawFn drawer = nullptr;
    return drawer;
}

namespace {
// Gives y at x on the line through the two points. The values go through 16 bits, so device
// coordinates passed here must fit that range.
int LineHeight(int x, int x1, int y1, int x2, int y2) {
    return InterpolateShort(std::int16_t(x1), std::int16_t(y1), std::int16_t(x2), std::int16_t(y2), std::int16_t(x));
}
}  // namespace

CPrArtist::CPrArtist() = default;

// Only stores the dots per inch. A font or pen set earlier keeps the device size worked out from
// the old resolution and has to be set again.
void CPrArtist::SetPrinterResolution(int rx, int ry) {
    resX = rx;
    resY = ry;
}

// At 600 dots per inch 36 units become 300 dots.
int CPrArtist::MapX(int v) { return MulDiv(v, resX, 72); }
int CPrArtist::MapY(int v) { return MulDiv(v, resY, 72); }
// Coarser than MapX: at 600 dots per inch a single dot is 0.12 unit and comes back as 0, which is
// why some callers hold the result at 1 or more. The resolution is the divisor and must not be 0.
int CPrArtist::UnmapX(int v) const { return MulDiv(v, 72, resX); }
int CPrArtist::UnmapY(int v) const { return MulDiv(v, 72, resY); }

// Maps the four edges, not the width and height, so two rectangles with a common edge still meet
// after rounding.
void CPrArtist::MapRect(RECT& r) {
    r.left = MapX(r.left);
    r.right = MapX(r.right);
    r.top = MapY(r.top);
    r.bottom = MapY(r.bottom);
}

void CPrArtist::UnmapRect(RECT& r) const {
    r.left = UnmapX(r.left);
    r.right = UnmapX(r.right);
    r.top = UnmapY(r.top);
    r.bottom = UnmapY(r.bottom);
}

void CPrArtist::MapPoint(POINT& p) {
    p.x = MapX(p.x);
    p.y = MapY(p.y);
}

void CPrArtist::UnmapPoint(POINT& p) const {
    p.x = UnmapX(p.x);
    p.y = UnmapY(p.y);
}

// --- points in ---

void CPrArtist::DrawChar(int x, int y, int c) { CArtist::DrawChar(MapX(x), MapY(y), c); }
void CPrArtist::DrawCharEx(int x, int y, int c) { CArtist::DrawCharEx(MapX(x), MapY(y), c); }
void CPrArtist::DrawText(int x, int y, const char* s) { CArtist::DrawText(MapX(x), MapY(y), s); }
void CPrArtist::DrawTextCentered(int x, int y, const char* s) { CArtist::DrawTextCentered(MapX(x), MapY(y), s); }
void CPrArtist::DrawTextRight(int x, int y, const char* s) { CArtist::DrawTextRight(MapX(x), MapY(y), s); }
void CPrArtist::MoveTo(int x, int y) { CArtist::MoveTo(MapX(x), MapY(y)); }
void CPrArtist::LineTo(int x, int y) { CArtist::LineTo(MapX(x), MapY(y)); }
void CPrArtist::SetWindowOrg(int x, int y) { CArtist::SetWindowOrg(MapX(x), MapY(y)); }

// --- lines in ---

void CPrArtist::Line(int x1, int y1, int x2, int y2) { CArtist::Line(MapX(x1), MapY(y1), MapX(x2), MapY(y2)); }

void CPrArtist::ThickLine(int x1, int y1, int x2, int y2, int style) {
    // Line maps for itself, so style 0 must pass the coordinates on unmapped.
    if (style == 0) {
        Line(x1, y1, x2, y2);
        return;
    }
    CArtist::ThickLine(MapX(x1), MapY(y1), MapX(x2), MapY(y2), style);
}

void CPrArtist::FillRectRgnAt(int x1, int y1, int x2, int y2, int w) {
    CArtist::FillRectRgnAt(MapX(x1), MapY(y1), MapX(x2), MapY(y2), MapX(w));
}

// Expects device dots, unlike Line. The base MoveTo and LineTo are named because this class's own
// versions would scale the points again.
void CPrArtist::LineNoWidth(int x1, int y1, int x2, int y2) {
    CArtist::MoveTo(x1, y1);
    CArtist::LineTo(x2, y2);
}

// --- rectangles in (a mapped copy) ---

void CPrArtist::FrameRect(const RECT& rect) {
    RECT r = rect;
    // Grown by one score unit before the mapping, about 8 dots at 600 per inch; added afterwards
    // it would be a single dot.
    r.right += 1;
    r.bottom += 1;
    MapRect(r);
    CArtist::FrameRectangle(r);
}

// Defines an override that maps a copy, leaving the caller's rectangle as it was, and calls the
// base method of the same name. It fits only methods whose sole parameter is the rectangle.
#define MAPPED_RECT_CALL(name)                 \
    void CPrArtist::name(const RECT& rect) {   \
        RECT r = rect;                         \
        MapRect(r);                            \
        CArtist::name(r);                      \
    }
MAPPED_RECT_CALL(FrameOval)
MAPPED_RECT_CALL(EraseRect)
MAPPED_RECT_CALL(FillRectRgn)
MAPPED_RECT_CALL(FrameRectangle)
MAPPED_RECT_CALL(FrameOvalAlt)
MAPPED_RECT_CALL(SetClipRect)
#undef MAPPED_RECT_CALL

void CPrArtist::FillOvalBW(const RECT& rect, bool black) {
    RECT r = rect;
    MapRect(r);
    CArtist::FillOvalBW(r, black);
}

void CPrArtist::FillRectColor(const RECT& rect, int n) {
    RECT r = rect;
    MapRect(r);
    CArtist::FillRectColor(r, n);
}

void CPrArtist::FrameRoundRect(const RECT& rect, int w, int h) {
    RECT r = rect;
    MapRect(r);
    CArtist::FrameRoundRect(r, MapX(w), MapY(h));
}

void CPrArtist::Arc(const RECT& rect, int x1, int y1, int x2, int y2) {
    RECT r = rect;
    MapRect(r);
    CArtist::Arc(r, MapX(x1), MapY(y1), MapX(x2), MapY(y2));
}

void CPrArtist::DrawImageRect(const RECT& rect, int a, int b) {
    RECT r = rect;
    MapRect(r);
    // The installed function receives the rectangle in dots and a and b unchanged; with none
    // installed nothing is drawn.
    if (PageImageDrawFn draw = PageImageDrawer()) draw(r, a, b);
}

// --- measurements out ---

int CPrArtist::CharWidth(int c) { return UnmapX(CArtist::CharWidth(c)); }
int CPrArtist::TextWidth(const char* s) { return UnmapX(CArtist::TextWidth(s)); }
// A 4-dot pen at 600 dots per inch is less than half a unit and would read as 0, so 1 is the least
// reported. Code here that needs the real width in dots asks CArtist::GetPenWidth.
int CPrArtist::GetPenWidth() { return std::max(UnmapX(CArtist::GetPenWidth()), 1); }

POINT CPrArtist::GetPenPos() {
    POINT p = CArtist::GetPenPos();
    UnmapPoint(p);
    return p;
}

void CPrArtist::GetClipRect(RECT* rect) {
    CArtist::GetClipRect(rect);
    if (rect) UnmapRect(*rect);
}

void CPrArtist::GetFontRef(FontRef* out) {
    CArtist::GetFontRef(out);
    // The stored size is unsigned but may hold a negative one, so it is read as signed before
    // scaling: 0xFF9C is -100, which at 600 dots per inch becomes -12 and not a large positive
    // number.
    if (out) out->size = std::uint16_t(UnmapY(std::int16_t(out->size)));
}

void CPrArtist::GetFontMetrics(FontMetrics16* out) {
    CArtist::GetFontMetrics(out);
    if (!out) return;
    // Heights use the vertical resolution and maxWidth the horizontal one, which matters on
    // printers where the two differ.
    out->ascent = std::int16_t(UnmapY(out->ascent));
    out->descent = std::int16_t(UnmapY(out->descent));
    out->leading = std::int16_t(UnmapY(out->leading));
    out->internalLeading = std::int16_t(UnmapY(out->internalLeading));
    out->maxWidth = std::int16_t(UnmapX(out->maxWidth));
}

void CPrArtist::GetGlyphMetrics(FontMetrics16* out, int c) {
    // The base measures through the virtual slots, which already give score units.
    CArtist::GetGlyphMetrics(out, c);
}

// --- sizes in ---

void CPrArtist::SetFont(int face, int size, int style) { CArtist::SetFont(face, MapY(size), style); }

void CPrArtist::SetFontFull(int face, int size, int style, int angle, int width) {
    CArtist::SetFontFull(face, MapY(size), style, angle, MapX(width));
}

void CPrArtist::SetFontFace(int face) {
    // The current size and width go to the base as they are; this class's SetFontFull would map
    // them once more and enlarge the font at every change of face.
    CArtist::SetFontFull(face, CurrentSize(), currentFont.style, fontAngle, fontWidth);
}

void CPrArtist::SetFontStyle(int style) {
    CArtist::SetFontFull(CurrentFace(), CurrentSize(), style, fontAngle, fontWidth);
}

void CPrArtist::SetPenWidth(int w) {
    // Keeps the width as the caller gave it, beside the device width held by the base.
    nominalPenWidth = w;
    CArtist::SetPenWidth(MapX(w));
}

// --- music glyphs ---

void CPrArtist::DrawGlyphDevice(int x, int y, int c) { DrawGlyphMapped(x, y, c & 0xFF, true); }

// Result in dots. The code is cut to a byte, so a negative char such as -57 finds glyph 199.
int CPrArtist::GlyphWidthDevice(int c) { return MappedGlyphWidth(c & 0xFF, true); }

void CPrArtist::DrawGlyph(int x, int y, int c) { DrawGlyphDevice(MapX(x), MapY(y), c); }

void CPrArtist::DrawGlyphCentered(int x, int y, int c) {
    // Half the width is taken off after mapping, so centring is exact to a dot rather than to a
    // score unit. NudgeY is added after mapping too, as a device amount.
    DrawGlyphDevice(MapX(x) - GlyphWidthDevice(c) / 2, MapY(y) + NudgeY(), c);
}

// Measures glyphs 116 and 107 and keeps their widths in dots for later placement, while the out
// parameters get score units. A size of 0 measures the current font; another size is selected for
// the measurement and the previous size is put back. Widths are held at 1 or more.
int CPrArtist::SetMusicMetrics(int* widthOut, int* lineOut, int value, int size) {
    int previous = CArtist::CurrentSize();
    int deviceSize = size ? MapY(size) : 0;
    // Compared in device units, as previous is one; the font is switched only when the size really
    // differs.
    bool temporary = size != 0 && deviceSize != previous;
    if (temporary) CArtist::SetFontFull(CurrentFace(), deviceSize, currentFont.style, fontAngle, 0);
    musicCharWidth = std::max(GlyphWidthDevice(116), 1);
    musicLineWidth = std::max(GlyphWidthDevice(107), 1);
    if (widthOut) *widthOut = std::max(UnmapX(musicCharWidth), 1);
    if (lineOut) *lineOut = std::max(UnmapX(musicLineWidth), 1);
    // Scales value by the score size over 24: a value of 10 gives 20 at size 48 and 5 at size 12.
    int t = MulDiv(value, size ? size : UnmapY(previous), 24);
    if (temporary) CArtist::SetFontFull(CurrentFace(), previous, currentFont.style, fontAngle, 0);
    return t;
}

void CPrArtist::DrawGlyphAdjusted(int x, int y, int c) {
    // The whole width is taken off, so the glyph ends at x instead of starting there.
    DrawGlyphDevice(MapX(x) - GlyphWidthDevice(c), MapY(y) + NudgeY(), c);
}

void CPrArtist::DrawGlyphBold(int x, int y) { DrawGlyphDevice(MapX(x), MapY(y) + NudgeY(), 199); }

void CPrArtist::DrawGlyphPair(int x, int y, int c, bool shifted) {
    int dx = MapX(x), dy = MapY(y);
    // musicCharWidth belongs to the font measured last, GlyphWidthDevice to the font selected now.
    // With 40 dots stored and 30 now the glyph moves 10 to the right; with the same font it does
    // not move.
    if (shifted) dx += musicCharWidth - GlyphWidthDevice(116);
    DrawGlyphDevice(dx, dy, c);
}

void CPrArtist::DrawPlacedGlyph(int x, int y, int c, int mode) {
    int dx = MapX(x), dy = MapY(y) + NudgeY();
    // Mode 0 ends the glyph at x plus the line width, and mode 2 at x plus the character width.
    // Mode 3 starts it at the difference of the two, whatever its own width. Other modes start it
    // at x.
    if (mode == 0)
        dx += musicLineWidth - GlyphWidthDevice(c);
    else if (mode == 2)
        dx += musicCharWidth - GlyphWidthDevice(c);
    else if (mode == 3)
        dx += musicCharWidth - musicLineWidth;
    DrawGlyphDevice(dx, dy, c);
}

void CPrArtist::DrawBarline(int x, int yTop, int yBottom, int kind, int align) {
    int dx = MapX(x), top = MapY(yTop), bottom = MapY(yBottom);
    int w = CArtist::CharWidth(188);
    // Kinds 9 and 10 draw a glyph at the top and one at the bottom, then go on as kinds 2 and 3
    // for the base to finish.
    if (kind == 9) {
        int gx = align == 1 ? dx - w / 2 : dx;
        DrawGlyphDevice(gx, top, 59);
        DrawGlyphDevice(gx, bottom, 60);
        kind = 2;
    } else if (kind == 10) {
        // With align 1, kind 9 moves left by w / 2 and kind 10 right by the remainder, so an odd
        // width loses no dot: 7 splits into 3 and 4.
        int gx = align == 1 ? dx + (w - w / 2) : dx;
        // The half turn also exchanges the two glyphs: 60 is now at the top and 59 at the bottom.
        // The angle must be back at 0 before the base draws the rest.
        SetFontAngle(180);
        DrawGlyphDevice(gx, top, 60);
        DrawGlyphDevice(gx, bottom, 59);
        SetFontAngle(0);
        kind = 3;
    }
    CArtist::DrawBarline(dx, top, bottom, kind, align);
}

void CPrArtist::DrawStaffLines(int x1, int yTop, int x2, int mask, int spacing, int width) {
    int a = MapX(x1), b = MapX(x2);
    SetPenWidth(width);
    // Half the pen width, rounded up, is taken off both ends, so the thickness of the pen does not
    // reach past x1 and x2.
    int h = (CArtist::GetPenWidth() + 1) / 2;
    a += h;
    b -= h;
    for (int i = 0; i < 16; ++i)
        if (mask & (1 << i)) {
            // Bit 8 is the line at yTop, and lower bits lie below it: with spacing 8, bit 4 is 32
            // units down. Each y is mapped from score units by itself, so rounding errors do not
            // add up from line to line.
            int y = MapY(yTop + 8 * spacing - i * spacing);
            LineNoWidth(a, y, b, y);
        }
    // The pen is left at 20, not at the width it had before the call.
    SetPenWidth(20);
}

void CPrArtist::DrawLedgerLines(int x, int y, int position, int spacing, int width) {
    SetPenWidth(g_draw.ledgerLineWidth);
    int dx = MapX(x), w = MapX(width);
    // The lines reach about a third of the width past each side: 10 dots for a width of 30.
    int ext = (w + 1) / 3;
    int from = dx - ext, to = dx + w + ext - musicLineWidth / 2;
    // One line for every two positions from 6 outwards, the first three spacings from y: position
    // 6 gives one line, 8 and 9 give two. Negative positions mirror this downwards, and -5 to 5
    // need none.
    if (position >= 6) {
        for (int yy = y - 3 * spacing; position >= 6; position -= 2, yy -= spacing) LineNoWidth(from, MapY(yy), to, MapY(yy));
    } else if (position <= -6) {
        for (int yy = y + 3 * spacing; position <= -6; position += 2, yy += spacing) LineNoWidth(from, MapY(yy), to, MapY(yy));
    }
    SetPenWidth(20);
}

void CPrArtist::DrawBezier(const POINT* points, int thickness, int mode, int style) {
    if (!points) return;
    // Four points are read, and a copy is mapped so the caller's curve keeps its score units.
    POINT pts[4] = {points[0], points[1], points[2], points[3]};
    for (auto& p : pts) MapPoint(p);
    CArtist::DrawBezier(pts, MapY(thickness), mode, style);
}

void CPrArtist::DrawStem(int x, int yFrom, int yTo, bool up) {
    // Takes the offset between the two widths out in score units; the printer's own glyph width
    // goes in below, in dots. Mapping the rounded score offset instead could leave the stem beside
    // the glyph's edge.
    if (up) x -= g_draw.musicCharWidth - g_draw.musicLineWidth;
    int dx = MapX(x), from = MapY(yFrom) + NudgeY(), to = MapY(yTo);
    SetPenWidth(g_draw.stemThickness);
    int w = (CArtist::GetPenWidth() + 1) / 2;
    if (up) {
        dx += musicCharWidth - w;
        // Pulls the end back for the thickness of the pen: with 5 dots w is 3, so an upward stem
        // ends 3 dots lower and a downward one 5 dots higher.
        to += w;
    } else {
        to -= w + 2;
    }
    LineNoWidth(dx, from, dx, to);
    SetPenWidth(20);
}

// Draws the beam as a stack of parallel lines in dots, one below the other, with the pen already
// selected. Each end is first moved onto its stem, then the slope is evaluated at the clip
// positions.
void CPrArtist::DrawBeam(int x1, int ya, int x2, int yb, int clipLeft, int y1, int clipRight, int y2, int thickness,
                         bool leftEnd, bool rightEnd, int level, int spacing, bool upperShift, bool lowerShift) {
    int w0 = CArtist::GetPenWidth();
    int d = g_draw.musicCharWidth - g_draw.musicLineWidth;
    int t = MapX(g_draw.stemThickness) / 20;
    // Only an end that is not clipped short sits on a stem. Its score-unit offset is removed here
    // and replaced by the printer's width after mapping, as in DrawStem.
    if (leftEnd && clipLeft == x1) {
        x1 -= d;
        clipLeft -= d;
    }
    if (rightEnd && clipRight == x2) {
        x2 -= d;
        clipRight -= d;
    }
    x1 = MapX(x1);
    ya = MapY(ya);
    x2 = MapX(x2);
    yb = MapY(yb);
    int cl = MapX(clipLeft), cr = MapX(clipRight);
    y1 = MapY(y1);
    y2 = MapY(y2);
    // Mapped before the division by 20, so small values survive: 15 at 600 dots per inch is 125
    // and then 6, while 15 / 20 would be 0.
    thickness = MapY(thickness) / 20;
    spacing = MapY(spacing);
    if (level != 0) {
        // Each level moves the beam by three quarters of the spacing. With s = 30 and no shift
        // both ends move 30; upperShift alone moves the right end 40 and the left none, lowerShift
        // alone the reverse, and both together move each end 10.
        int s = MulDiv(3, spacing, 4) * level;
        if (upperShift)
            y2 += s / 3;
        else
            y1 += s;
        if (lowerShift)
            y1 += s / 3;
        else
            y2 += s;
    }
    if (leftEnd) {
        if (cl == x1) {
            x1 += musicCharWidth - t;
            cl += musicCharWidth - t;
        } else {
            y1 += w0 - 1;
        }
    }
    if (rightEnd) {
        if (cr == x2) {
            x2 += musicCharWidth - t;
            cr += musicCharWidth - t;
        } else {
            y2 += w0 - 1;
        }
    }
    int h = (w0 + 1) / 2;
    // Evaluated before cl and cr are drawn in by the pen's half width below, and after the ends
    // have moved to their stems, so both the slope and the heights belong to the final line.
    int ly = LineHeight(cl, x1, y1, x2, y2), ry = LineHeight(cr, x1, y1, x2, y2);
    if (leftEnd) ly += h - 1;
    if (rightEnd) ry += h - 1;
    cl += h - 1;
    cr -= h - 1;
    // A pen of w0 dots already covers w0 rows and each further pass adds one: thickness 6 with a
    // 3-dot pen needs 4 passes. At least one line is drawn.
    int n = std::max(thickness - (w0 - 1), 1);
    for (int i = 0; i < n; ++i) {
        LineNoWidth(cl, ly, cr, ry);
        ++ly;
        ++ry;
    }
    (void)ya;
    (void)yb;
}

// Uses the same steps as DrawBeam without levels. count is the height of the bar in score units,
// and the current pen draws it line by line.
void CPrArtist::DrawMultiRestBar(int x1, int ya, int x2, int yb, int clipLeft, int y1, int clipRight, int y2,
                                 int count, bool shift, bool rightEnd) {
    int d = g_draw.musicCharWidth - g_draw.musicLineWidth;
    int t = MapX(g_draw.stemThickness) / 20;
    if (shift && clipLeft == x1) {
        x1 -= d;
        clipLeft -= d;
    }
    if (rightEnd && clipRight == x2) {
        x2 -= d;
        clipRight -= d;
    }
    x1 = MapX(x1);
    x2 = MapX(x2);
    int cl = MapX(clipLeft), cr = MapX(clipRight);
    y1 = MapY(y1);
    y2 = MapY(y2);
    count = MapY(count);
    // Both values were moved and mapped alike, so an end that was not clipped still compares equal
    // here.
    if (shift && cl == x1) {
        x1 += musicCharWidth - t;
        cl += musicCharWidth - t;
    }
    if (rightEnd && cr == x2) {
        x2 += musicCharWidth - t;
        cr += musicCharWidth - t;
    }
    int pw = CArtist::GetPenWidth();
    int h = (pw + 1) / 2;
    int ly = LineHeight(cl, x1, y1, x2, y2), ry = LineHeight(cr, x1, y1, x2, y2);
    cl += h;
    ly += h - 1;
    ry += h - 1;
    // A count of 10 dots with a 3-dot pen gives 9 passes. A pen at least two dots wider than count
    // leaves no pass, and nothing is drawn.
    int n = count - (pw - 2);
    for (int i = 0; i < n; ++i) {
        LineNoWidth(cl, ly, cr, ry);
        ++ly;
        ++ry;
    }
    (void)ya;
    (void)yb;
}

void CPrArtist::FillRotatedShape(int x1, int y1, int x2, int y2, int size, bool notched, bool filled) {
    // The size belongs to neither axis; the horizontal resolution is used for it, as for pen
    // widths.
    CArtist::FillRotatedShape(MapX(x1), MapY(y1), MapX(x2), MapY(y2), MapX(size), notched, filled);
}

void CPrArtist::DrawArcShape(int x1, int y1, int x2, int y2, bool straight, int size) {
    CArtist::DrawArcShape(MapX(x1), MapY(y1), MapX(x2), MapY(y2), straight, MapX(size));
}

void CPrArtist::DrawTextAngled(const char* s, int x, int y, int degrees) {
    CArtist::DrawTextAngled(s, MapX(x), MapY(y), degrees);
}

void CPrArtist::DrawGraphicShape(const RECT& rect, int kind, int penWidth, int style, int param) {
    RECT r = rect;
    MapRect(r);
    CArtist::DrawGraphicShape(r, kind, MapX(penWidth), style, MapX(param));
}

void CPrArtist::FillOval(int x, int y, int w, int h, bool filled) {
    if (!filled) {
        CArtist::FillOval(x, y, w, h, false);  // frames through the mapping FrameOval
        return;
    }
    RECT r;
    // x is the centre, and the shape is w by w; h only finds the vertical middle. With x = 100, y
    // = 50, w = 9 and h = 20 the square runs from 95 to 104 across and from 55 to 64 down.
    r.left = x - (w + 1) / 2;
    r.top = y + h / 2 - (w + 1) / 2;
    r.right = r.left + w;
    r.bottom = r.top + w;
    MapRect(r);
    CDC* p = Port();
    if (!p) return;
    // Filled in the port's text colour, so the oval matches the text and glyphs around it.
    CBrush b(p->GetTextColor());
    CBrush* old = p->SelectObject(&b);
    p->Ellipse(r.left, r.top, r.right, r.bottom);
    // The old brush goes back before b is destroyed at the end of the method; a brush must not be
    // deleted while it is selected.
    if (old) p->SelectObject(old);
}
