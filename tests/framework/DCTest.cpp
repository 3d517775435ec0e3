#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cstring>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Fonts.h"
#include "framework/MusicFont.h"
#include "framework/DrawTest.h"

namespace {

struct MemoryDC {
    MemoryDC(int w, int h) {
        fw::EnsureGraphics();
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h);
        dc.SelectObject(&bmp);
    }
    CDC dc;
    CBitmap bmp;
};

// A small memory port with the music face selected at 24 pixels.
struct MusicDC : MemoryDC {
    MusicDC() : MemoryDC(10, 10) {
        lf.lfHeight = -24;
        std::strcpy(lf.lfFaceName, fw::kMusicFaceName);
        music.CreateFontIndirect(lf);
        dc.SelectObject(&music);
    }
    LOGFONT lf;
    CFont music;
};

// A new bitmap of w x h holding the port's pixels from its origin on.
void CopyInto(CDC& from, int w, int h, CBitmap& out) {
    out.CreateBitmap(w, h);
    CDC m;
    m.CreateCompatibleDC(nullptr);
    m.SelectObject(&out);
    m.BitBlt(0, 0, w, h, &from, 0, 0, SRCCOPY);
}

long DiffersFrom(CDC& from, int w, int h, const CBitmap& other) {
    CBitmap b;
    CopyInto(from, w, h, b);
    return b.CountDifferences(other, 0);
}

}  // namespace

TEST(DeviceContext, LinesAndRectanglesCoverThePixelsTheyShould) {
    MemoryDC m(40, 40);
    m.dc.MoveTo(2, 5);
    m.dc.LineTo(10, 5);
    EXPECT_EQ(m.dc.GetPixel(2, 5), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(9, 5), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(10, 5), RGB(255, 255, 255));  // the end point is left out
    m.dc.SelectStockObject(NULL_BRUSH);
    m.dc.Rectangle(20, 20, 30, 30);
    EXPECT_EQ(m.dc.GetPixel(20, 20), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(29, 29), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(30, 25), RGB(255, 255, 255));
    EXPECT_EQ(m.dc.GetPixel(25, 25), RGB(255, 255, 255));
    RECT r{0, 30, 10, 40};
    CBrush red(RGB(255, 0, 0));
    m.dc.FillRect(&r, &red);
    EXPECT_EQ(m.dc.GetPixel(9, 39), RGB(255, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(10, 39), RGB(255, 255, 255));
    // The window origin moves logical coordinates.
    m.dc.SetWindowOrg(100, 100);
    m.dc.SetPixel(101, 101, RGB(0, 0, 255));
    m.dc.SetWindowOrg(0, 0);
    EXPECT_EQ(m.dc.GetPixel(1, 1), RGB(0, 0, 255));
}

TEST(DeviceContext, InvertingModesAndBlitsRestoreWhenRepeated) {
    MemoryDC m(60, 40);
    RECT all{0, 0, 60, 40};
    m.dc.FillSolidRect(&all, RGB(30, 140, 200));
    m.dc.TextOut(2, 2, "Ab", 2);
    CBitmap before;
    before.CreateBitmap(60, 40);
    {
        CDC copy;
        copy.CreateCompatibleDC(nullptr);
        copy.SelectObject(&before);
        copy.BitBlt(0, 0, 60, 40, &m.dc, 0, 0, SRCCOPY);
    }
    m.dc.SetROP2(R2_NOT);
    CPen wide(PS_SOLID, 3, RGB(255, 0, 0));
    m.dc.SelectObject(&wide);
    for (int i = 0; i < 2; ++i) {
        m.dc.MoveTo(0, 0);
        m.dc.LineTo(50, 30);
        m.dc.Ellipse(10, 10, 40, 30);
        RECT r{5, 5, 25, 25};
        m.dc.InvertRect(&r);
    }
    m.dc.SetROP2(R2_COPYPEN);
    EXPECT_EQ(DiffersFrom(m.dc, 60, 40, before), 0);

    MemoryDC src(20, 20);
    RECT s{0, 0, 10, 20};
    src.dc.FillSolidRect(&s, RGB(0, 0, 0));
    for (int i = 0; i < 2; ++i) m.dc.BitBlt(10, 10, 20, 20, &src.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(DiffersFrom(m.dc, 60, 40, before), 0);
    m.dc.BitBlt(10, 10, 20, 20, &src.dc, 0, 0, MERGEPAINT);  // black source paints white
    EXPECT_EQ(m.dc.GetPixel(12, 12), RGB(255, 255, 255));
    EXPECT_EQ(m.dc.GetPixel(25, 12), RGB(30, 140, 200));
    m.dc.BitBlt(10, 10, 20, 20, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(m.dc.GetPixel(12, 12), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(25, 12), RGB(255, 255, 255));
}

TEST(DeviceContext, ClippingLimitsDrawingAndRecordingLogsCalls) {
    MemoryDC m(40, 40);
    CRgn rgn;
    rgn.CreateRectRgn(10, 10, 20, 20);
    m.dc.SelectClipRgn(&rgn);
    RECT box;
    m.dc.GetClipBox(&box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 20);
    RECT all{0, 0, 40, 40};
    m.dc.StartRecording();
    m.dc.FillSolidRect(&all, RGB(0, 0, 0));
    m.dc.MoveTo(1, 2);
    m.dc.LineTo(3, 4);
    auto log = m.dc.TakeRecording();
    EXPECT_EQ(log, (std::vector<std::string>{"FillRect 0 0 40 40", "MoveTo 1 2", "LineTo 3 4"}));
    EXPECT_EQ(m.dc.GetPixel(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(5, 5), RGB(255, 255, 255));
    m.dc.SelectClipRgn(nullptr);
    m.dc.GetClipBox(&box);
    EXPECT_EQ(box.right, 40);
}

TEST(Fonts, FacesResolveThroughTheSubstitutionTable) {
    fw::EnsureGraphics();
    EXPECT_EQ(fw::ResolvedFamily("MS Sans Serif"), "DejaVu Sans");
    EXPECT_EQ(fw::ResolvedFamily("Times New Roman"), "DejaVu Serif");
    EXPECT_EQ(fw::ResolvedFamily("Courier New"), "DejaVu Sans Mono");
    EXPECT_EQ(fw::ResolvedFamily(fw::FromUtf8("宋体").c_str()), "WenQuanYi Micro Hei");
    EXPECT_EQ(fw::ResolvedFamily("Vorlind New"), "Bravura");
    EXPECT_EQ(fw::EnumFontFamilies("MS Sans Serif").size(), 1u);
    EXPECT_EQ(fw::EnumFontFamilies("Vorlind New").size(), 1u);
    EXPECT_TRUE(fw::EnumFontFamilies("No Such Face Anywhere").empty());
    EXPECT_GT(fw::EnumFontFamilies(nullptr).size(), 2u);
}

TEST(Fonts, MusicFaceCodesDrawWhatTheProgramMeansByThem) {
    // Head shapes 2-7 are drawn with codes 80, 81, 78, 79, 94 and 95; the rhythmic slash, the
    // open rhythm and the two slash shapes (2, 5, 6, 7) are slashes, the percussion and the
    // closed rhythm heads (3, 4) are not.
    const struct {
        int shape, code;
        bool slash;
    } heads[] = {{2, 80, true}, {3, 81, false}, {4, 78, false}, {5, 79, true}, {6, 94, true}, {7, 95, true}};
    for (const auto& h : heads)
        EXPECT_EQ(std::string(fw::MusicGlyphName(h.code)).find("Slash") != std::string::npos, h.slash) << h.shape;
    const struct {
        int code;
        const char* name;
    } named[] = {
        {141, "repeat1Bar"},                     // the one-bar repeat
        {142, "repeat2Bars"},                    // the two-bar repeat
        {165, "ornamentTremblement"},            // the long mordent
        {173, "ornamentTremblement with ornamentMiddleVerticalStroke"},  // and its lower form
        {250, "brace (grouping sign)"},          // a grouping sign's single glyph
        {251, "csymBracketLeftTall (grouping sign)"},
    };
    for (const auto& n : named) EXPECT_STREQ(fw::MusicGlyphName(n.code), n.name) << n.code;

    MusicDC m;
    ASSERT_TRUE(fw::MusicFontAvailable());
    EXPECT_LT(m.dc.GetCharWidth(141), m.dc.GetCharWidth(142));
    EXPECT_EQ(m.dc.GetCharWidth(173), m.dc.GetCharWidth(165));
}

TEST(Fonts, MusicFaceMeasuresFromItsTable) {
    MusicDC m;
    ASSERT_TRUE(fw::MusicFontAvailable());
    struct {
        UINT code;
        int width;
    } cases[] = {{116, 7}, {188, 3}, {199, 2}, {33, 6}, {32, 7}, {62, 7}};
    for (auto c : cases) EXPECT_EQ(m.dc.GetCharWidth(c.code), c.width) << c.code;
    TEXTMETRIC tm;
    m.dc.GetTextMetrics(&tm);
    EXPECT_EQ(tm.tmAscent, 24);
    EXPECT_EQ(tm.tmDescent, 6);
    EXPECT_EQ(m.dc.GetTextCharset(), SYMBOL_CHARSET);
    // A width request stretches the glyphs.
    LOGFONT lf = m.lf;
    lf.lfWidth = 14;
    CFont wide;
    wide.CreateFontIndirect(lf);
    m.dc.SelectObject(&wide);
    EXPECT_EQ(m.dc.GetCharWidth(62), 14);
    EXPECT_STREQ(fw::MusicGlyphName(116), "noteheadBlack");
    EXPECT_STREQ(fw::MusicGlyphName(188), "barlineHeavy");
    EXPECT_STREQ(fw::MusicGlyphName(33), "accidentalSharp");
    EXPECT_STREQ(fw::MusicGlyphName(34), "accidentalFlat");
    EXPECT_STREQ(fw::MusicGlyphName(35), "accidentalNatural");
}

// The drawing short cuts give the pixels of what they stand for: music signs copied from their
// pictures equal their outlines filled in place (antialiased edges within two steps of a channel,
// a black sign to the pixel), at whole and half pixels, over white and over a line, under a
// moved origin; solid lines along an axis equal their strokes, inside a clip too.
TEST(DeviceContext, DrawingShortCutsGiveThePixelsOfWhatTheyStandFor) {
    struct Sign {
        unsigned char code;
        UINT align;
        COLORREF color;
        bool overLine;
        int tolerance;
    } signs[] = {
        {116, TA_BASELINE | TA_LEFT, RGB(0, 0, 0), false, 0},    {116, TA_BASELINE | TA_CENTER, RGB(0, 0, 0), true, 0},
        {62, TA_BASELINE | TA_CENTER, RGB(0, 0, 0), true, 0},     {33, TA_BASELINE | TA_LEFT, RGB(200, 30, 60), true, 2},
        {188, TA_BASELINE | TA_CENTER, RGB(0, 0, 255), false, 2},
    };
    const auto drawSigns = [&](const Sign& s, bool shortCuts, CBitmap& copy) {
        fw::drawtest::SetShortCuts(shortCuts);
        MusicDC m;
        CBitmap big;
        big.CreateBitmap(60, 60);
        m.dc.SelectObject(&big);
        RECT all{0, 0, 60, 60};
        CBrush white(RGB(255, 255, 255));
        m.dc.FillRect(&all, &white);
        if (s.overLine) {
            m.dc.MoveTo(0, 30);
            m.dc.LineTo(60, 30);
        }
        m.dc.SetWindowOrg(-3, -2);
        m.dc.SetTextAlign(s.align);
        m.dc.SetTextColor(s.color);
        m.dc.SetBkMode(TRANSPARENT);
        const char text[2] = {char(s.code), 0};
        // The same sign twice: the second from its kept picture.
        m.dc.TextOut(17, 30, text, 1);
        m.dc.TextOut(38, 41, text, 1);
        m.dc.SetWindowOrg(0, 0);
        CopyInto(m.dc, 60, 60, copy);
    };
    for (const Sign& s : signs) {
        SCOPED_TRACE(int(s.code));
        CBitmap outline, copied, blank;
        drawSigns(s, false, outline);
        drawSigns(s, true, copied);
        drawSigns({32, s.align, s.color, s.overLine, 0}, true, blank);
        EXPECT_EQ(copied.CountDifferences(outline, s.tolerance), 0);
        EXPECT_GT(copied.CountDifferences(blank, 0), 20) << "a sign is drawn";
    }
    struct Line {
        int x0, y0, x1, y1;
        bool clipped;
    } lines[] = {{2, 5, 30, 5, false}, {30, 9, 2, 9, false}, {7, 2, 7, 35, false}, {9, 35, 9, 3, true},
                 {0, 20, 39, 20, true}, {4, 4, 5, 4, false}};
    const auto drawLines = [&](bool shortCuts, CBitmap& copy) {
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(40, 40);
        m.dc.SetWindowOrg(1, -1);
        for (const Line& l : lines) {
            CRgn clip;
            if (l.clipped) {
                clip.CreateRectRgn(5, 5, 25, 25);
                m.dc.SelectClipRgn(&clip);
            }
            m.dc.MoveTo(l.x0, l.y0);
            m.dc.LineTo(l.x1, l.y1);
            m.dc.SelectClipRgn(nullptr);
        }
        m.dc.SetWindowOrg(0, 0);
        CopyInto(m.dc, 40, 40, copy);
    };
    CBitmap stroked, filled;
    drawLines(false, stroked);
    drawLines(true, filled);
    EXPECT_EQ(filled.CountDifferences(stroked, 0), 0);
    fw::drawtest::SetShortCuts(true);
}

// A solid line along an axis lands in the picture's pixels only inside a clip of two parts and
// inside the picture, whichever way it is drawn: a row and a column running past every edge, and a
// column between the two parts of the clip.
TEST(DeviceContext, ALineAlongAnAxisKeepsToAClipOfTwoPartsAndToThePicture) {
    for (const bool shortCuts : {true, false}) {
        SCOPED_TRACE(shortCuts ? "short cuts" : "strokes");
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(40, 40);
        RECT all{0, 0, 40, 40};
        CBrush white(RGB(255, 255, 255));
        m.dc.FillRect(&all, &white);
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        m.dc.SelectObject(&red);
        // The clip (device units): columns 0..9 and 20..29.
        CRgn clip, right;
        clip.CreateRectRgn(0, 0, 10, 40);
        right.CreateRectRgn(20, 0, 30, 40);
        clip.CombineRgn(&clip, &right, RGN_OR);
        m.dc.SelectClipRgn(&clip);
        // Logical (x, y) is pixel (x - 1, y + 1); a line's end point is left out.
        m.dc.SetWindowOrg(1, -1);
        m.dc.MoveTo(-10, 5);  // row 6, pixels -11..58
        m.dc.LineTo(60, 5);
        m.dc.MoveTo(25, -5);  // column 24, pixels -4..50
        m.dc.LineTo(25, 50);
        m.dc.MoveTo(13, 0);  // column 12, between the clip's parts
        m.dc.LineTo(13, 39);
        m.dc.SetWindowOrg(0, 0);
        m.dc.SelectClipRgn(nullptr);
        m.dc.SelectStockObject(BLACK_PEN);
        long reds = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) reds += m.dc.GetPixel(x, y) == RGB(255, 0, 0);
        // Row 6: columns 0..9 and 20..29 (20); column 24: rows 0..39 (40), one of them on row 6.
        EXPECT_EQ(reds, 59);
        for (const int x : {0, 9, 20, 29}) EXPECT_EQ(m.dc.GetPixel(x, 6), RGB(255, 0, 0)) << x;
        for (const int x : {10, 19, 30, 39}) EXPECT_EQ(m.dc.GetPixel(x, 6), RGB(255, 255, 255)) << x;
        EXPECT_EQ(m.dc.GetPixel(24, 0), RGB(255, 0, 0));
        EXPECT_EQ(m.dc.GetPixel(24, 39), RGB(255, 0, 0));
        EXPECT_EQ(m.dc.GetPixel(12, 20), RGB(255, 255, 255));
    }
    fw::drawtest::SetShortCuts(true);
}

// A solid frame one pixel wide is the outline its stroke draws: the rectangle's outermost rows
// and columns, one pixel wide or high too, coloured, filled by a brush inside, clipped, under a
// moved origin, as with the short cuts off, where it is stroked (a frame of a single pixel too).
TEST(DeviceContext, AOnePixelFrameIsItsRectanglesOutline) {
    struct Frame {
        RECT r;
        COLORREF pen;
        bool filled, clipped;
        long outline;  // its pixels: 2 * width + 2 * height - 4, all of a strip or a single pixel
    } frames[] = {
        {{3, 4, 13, 10}, RGB(0, 0, 0), false, false, 28},     // 10 x 6
        {{20, 2, 21, 30}, RGB(200, 30, 60), false, false, 28},  // one column of 28
        {{2, 30, 33, 31}, RGB(0, 0, 255), false, false, 31},    // one row of 31
        {{36, 36, 37, 37}, RGB(0, 0, 0), false, false, 0},      // a single pixel, as its stroke has it
        {{24, 12, 26, 14}, RGB(0, 0, 0), false, false, 4},      // 2 x 2: every pixel its edge
        {{5, 12, 18, 24}, RGB(0, 120, 0), true, false, 0},     // a brush inside
        {{22, 18, 39, 27}, RGB(0, 0, 0), false, true, 0},     // cut by the clip 5..25
    };
    const auto draw = [&](bool shortCuts, const Frame* only, CBitmap& copy) {
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(40, 40);
        m.dc.SetWindowOrg(1, -1);
        CBrush blue(RGB(0, 0, 220));
        for (const Frame& f : frames) {
            if (only && &f != only) continue;
            CPen pen(PS_SOLID, 1, f.pen);
            m.dc.SelectObject(&pen);
            if (f.filled)
                m.dc.SelectObject(&blue);
            else
                m.dc.SelectStockObject(NULL_BRUSH);
            CRgn clip;
            if (f.clipped) {
                clip.CreateRectRgn(5, 5, 25, 25);
                m.dc.SelectClipRgn(&clip);
            }
            // Logical (x, y) is pixel (x - 1, y + 1).
            m.dc.Rectangle(f.r.left + 1, f.r.top - 1, f.r.right + 1, f.r.bottom - 1);
            m.dc.SelectClipRgn(nullptr);
            m.dc.SelectStockObject(BLACK_PEN);
            m.dc.SelectStockObject(WHITE_BRUSH);
        }
        m.dc.SetWindowOrg(0, 0);
        CopyInto(m.dc, 40, 40, copy);
    };
    CBitmap stroked, filled;
    draw(false, nullptr, stroked);
    draw(true, nullptr, filled);
    EXPECT_EQ(filled.CountDifferences(stroked, 0), 0);
    for (const Frame& f : frames) {
        if (f.outline == 0) continue;
        SCOPED_TRACE(testing::Message() << f.r.left << "," << f.r.top);
        CBitmap one;
        draw(true, &f, one);
        // Only the outline's pixels take the pen's colour.
        long coloured = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool edge = x >= f.r.left && x < f.r.right && y >= f.r.top && y < f.r.bottom &&
                                  (x == f.r.left || x == f.r.right - 1 || y == f.r.top || y == f.r.bottom - 1);
                EXPECT_EQ(one.GetPixel(x, y), edge ? f.pen : RGB(255, 255, 255)) << x << "," << y;
                coloured += edge;
            }
        EXPECT_EQ(coloured, f.outline);
    }
    fw::drawtest::SetShortCuts(true);
}

// A copying blit of long rows (the pane's picture through its bitmap) gives each source pixel,
// opaque, at its place: across the clip's two bands, with the source starting left of its picture
// (black there) and ending past it (black again).
TEST(DeviceContext, ACopyingBlitOfLongRowsGivesEachSourcePixel) {
    const auto colour = [](int x, int y) { return RGB((x * 7 + y) & 255, (x * 3 + y * 5) & 255, (x + y * 9) & 255); };
    MemoryDC src(50, 4), dst(64, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 50; ++x) src.dc.SetPixel(x, y, colour(x, y));
    RECT all{0, 0, 64, 6};
    dst.dc.FillSolidRect(&all, RGB(1, 2, 3));
    CRgn clip;
    clip.CreateRectRgn(0, 0, 20, 6);
    CRgn right;
    right.CreateRectRgn(23, 0, 64, 6);
    clip.CombineRgn(&clip, &right, RGN_OR);
    dst.dc.SelectClipRgn(&clip);
    // Target pixels 2..61 of rows 1..4 from source columns -3..56 of rows 0..3.
    ASSERT_TRUE(dst.dc.BitBlt(2, 1, 60, 4, &src.dc, -3, 0, SRCCOPY));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 64; ++x) {
            const int sx = x - 5, sy = y - 1;
            COLORREF want = RGB(1, 2, 3);
            if (x >= 2 && x < 62 && y >= 1 && y < 5 && (x < 20 || x >= 23))
                want = sx >= 0 && sx < 50 ? colour(sx, sy) : RGB(0, 0, 0);
            ASSERT_EQ(dst.bmp.GetPixel(x, y), want) << x << "," << y;
        }
}

// Every raster operation of a blit gives op(source, destination) on each pixel of the target
// rectangle inside the clip, a source pixel outside its picture black, whether the source is read
// in place (the short cuts) or from a copy of its rectangle; a picture blitted onto itself
// overlapping reads the pixels as they were before.
TEST(DeviceContext, BlitsGiveEachRasterOperationsPixels) {
    const auto pattern = [](CDC& dc, int w, int h, int seed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dc.SetPixel(x, y, RGB((x * 37 + y * 11 + seed) & 255, (x * 5 + y * 71 + seed * 3) & 255, (x * y + seed) & 255));
    };
    struct Op {
        DWORD rop;
        COLORREF (*f)(COLORREF s, COLORREF d, COLORREF b);
    } ops[] = {
        {SRCCOPY, [](COLORREF s, COLORREF, COLORREF) { return s; }},
        {SRCINVERT, [](COLORREF s, COLORREF d, COLORREF) { return s ^ d; }},
        {SRCAND, [](COLORREF s, COLORREF d, COLORREF) { return s & d; }},
        {SRCPAINT, [](COLORREF s, COLORREF d, COLORREF) { return s | d; }},
        {NOTSRCCOPY, [](COLORREF s, COLORREF, COLORREF) { return ~s; }},
        {MERGEPAINT, [](COLORREF s, COLORREF d, COLORREF) { return ~s | d; }},
        {MERGECOPY, [](COLORREF s, COLORREF, COLORREF b) { return s & b; }},
        {PATCOPY, [](COLORREF, COLORREF, COLORREF b) { return b; }},
        {DSTINVERT, [](COLORREF, COLORREF d, COLORREF) { return ~d; }},
        {BLACKNESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF(0); }},
        {WHITENESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF(0xFFFFFF); }},
    };
    const COLORREF brushColor = RGB(0x5A, 0xC3, 0x0F);
    CBrush brush(brushColor);
    for (const bool shortCuts : {true, false}) {
        fw::drawtest::SetShortCuts(shortCuts);
        for (const Op& op : ops) {
            SCOPED_TRACE(testing::Message() << std::hex << op.rop << " short cuts " << shortCuts);
            MemoryDC src(8, 6), dst(14, 12);
            pattern(src.dc, 8, 6, 3);
            pattern(dst.dc, 14, 12, 90);
            dst.dc.SelectObject(&brush);
            src.dc.SetWindowOrg(1, 0);
            dst.dc.SetWindowOrg(-1, 2);
            CRgn clip;
            clip.CreateRectRgn(2, 0, 12, 9);
            dst.dc.SelectClipRgn(&clip);
            COLORREF before[12][14];
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 14; ++x) before[y][x] = dst.bmp.GetPixel(x, y);
            // Logical (0, 3) of the target is pixel (1, 1); source logical (-2, -1) is pixel (-3, -1).
            ASSERT_TRUE(dst.dc.BitBlt(0, 3, 11, 9, &src.dc, -2, -1, op.rop));
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < 14; ++x) {
                    const bool inside = x >= 2 && x < 12 && y >= 1 && y < 9;
                    const int sx = x - 1 - 3, sy = y - 1 - 1;
                    const COLORREF s = sx >= 0 && sx < 8 && sy >= 0 && sy < 6 ? src.bmp.GetPixel(sx, sy) : 0;
                    const COLORREF want = inside ? op.f(s, before[y][x], brushColor) & 0xFFFFFF : before[y][x];
                    ASSERT_EQ(dst.bmp.GetPixel(x, y), want) << x << "," << y;
                }
            }
        }
        // Onto itself, overlapping: the source as it was before the blit.
        MemoryDC self(10, 10);
        pattern(self.dc, 10, 10, 7);
        COLORREF before[10][10];
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) before[y][x] = self.bmp.GetPixel(x, y);
        self.dc.BitBlt(2, 1, 8, 9, &self.dc, 0, 0, SRCCOPY);
        for (int y = 1; y < 10; ++y)
            for (int x = 2; x < 10; ++x) ASSERT_EQ(self.bmp.GetPixel(x, y), before[y - 1][x - 2]) << x << "," << y;
    }
    fw::drawtest::SetShortCuts(true);
}

// A memory picture's kept painter draws what a painter made for each call draws: the same calls,
// with pens, pattern brushes under moved origins, clips, raster modes, text (clipped, turned, in
// the music face) and pixels set, blits and a second port on the same picture in between, give
// the same pixels with the short cuts on as off.
TEST(DeviceContext, AKeptPainterDrawsAsAPainterPerCall) {
    const auto draw = [](bool shortCuts, CBitmap& out) {
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(120, 70);
        CBitmap tile;
        tile.CreateBitmap(4, 4);
        for (int i = 0; i < 4; ++i) tile.SetPixel(i, i, RGB(200, 0, 0));
        CBrush hatch;
        hatch.CreatePatternBrush(tile);
        CBrush blue(RGB(0, 0, 220));
        CPen wide(PS_SOLID, 3, RGB(0, 120, 0)), dashed(PS_DASH, 1, RGB(90, 90, 90));
        m.dc.SetWindowOrg(-3, -1);
        RECT band{0, 0, 40, 20};
        m.dc.FillRect(&band, &hatch);  // moves the painter's brush origin
        m.dc.SetWindowOrg(0, 0);
        m.dc.SelectObject(&hatch);
        m.dc.Ellipse(40, 2, 70, 30);  // a pattern from the origin of a fresh painter
        m.dc.SelectObject(&wide);
        m.dc.MoveTo(2, 60);
        m.dc.LineTo(80, 35);
        m.dc.SelectObject(&dashed);
        m.dc.Rectangle(5, 25, 45, 50);
        LOGFONT lf{};
        lf.lfHeight = -13;
        std::strcpy(lf.lfFaceName, "Arial");
        CFont text;
        text.CreateFontIndirect(lf);
        m.dc.SelectObject(&text);
        m.dc.SetBkMode(TRANSPARENT);
        m.dc.TextOut(8, 30, "Zel", 3);
        RECT cut{50, 30, 70, 42};
        m.dc.ExtTextOut(48, 31, 4, &cut, "Cut off", 7);
        lf.lfEscapement = 900;
        CFont turned;
        turned.CreateFontIndirect(lf);
        m.dc.SelectObject(&turned);
        m.dc.TextOut(80, 65, "Up", 2);
        LOGFONT mf{};
        mf.lfHeight = -20;
        std::strcpy(mf.lfFaceName, fw::kMusicFaceName);
        CFont music;
        music.CreateFontIndirect(mf);
        m.dc.SelectObject(&music);
        m.dc.SetTextAlign(TA_BASELINE);
        m.dc.TextOut(98, 30, "\x74\x3e", 2);
        CRgn clip;
        clip.CreateRectRgn(10, 10, 30, 40);
        m.dc.SelectClipRgn(&clip);
        m.dc.SelectObject(&blue);
        m.dc.Polygon(std::vector<POINT>{{0, 0}, {35, 15}, {5, 45}}.data(), 3);
        m.dc.SelectClipRgn(nullptr);
        m.dc.SetPixel(1, 1, RGB(1, 2, 3));
        m.bmp.SetPixel(2, 1, RGB(4, 5, 6));
        m.dc.SetROP2(R2_XORPEN);
        m.dc.MoveTo(0, 5);
        m.dc.LineTo(89, 5);
        m.dc.SetROP2(R2_COPYPEN);
        RECT inv{60, 40, 80, 60};
        m.dc.InvertRect(&inv);
        // A second port on the same picture, drawing between the first's calls.
        CDC other;
        other.CreateCompatibleDC(nullptr);
        other.SelectObject(&m.bmp);
        other.FillSolidRect(&inv, RGB(250, 200, 0));
        m.dc.SelectObject(&wide);
        m.dc.MoveTo(60, 40);
        m.dc.LineTo(85, 68);
        other.MoveTo(85, 40);
        other.LineTo(60, 68);
        m.dc.BitBlt(0, 50, 20, 20, &m.dc, 40, 0, SRCINVERT);
        m.dc.Arc(20, 20, 60, 60, 60, 40, 20, 40);
        CopyInto(m.dc, 120, 70, out);
    };
    CBitmap perCall, kept;
    draw(false, perCall);
    draw(true, kept);
    EXPECT_EQ(kept.CountDifferences(perCall, 0), 0);
    fw::drawtest::SetShortCuts(true);
}

// A kept painter set up for one call serves the calls after it only while none of them changed
// its set-up. A diagonal line and a music sign follow each call that changes it: a word (which
// turns antialiasing on: the line after it would show grey edges), a moved origin, the inverting
// mode, a clip, text turned about its start, a pattern filled from a moved origin; each gives the
// pixels of a painter made for each call.
TEST(DeviceContext, AKeptPainterIsSetUpAgainAfterACallThatChangedIt) {
    const auto draw = [](bool shortCuts, CBitmap& out) {
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(120, 80);
        RECT all{0, 0, 120, 80};
        m.dc.FillSolidRect(&all, RGB(255, 255, 255));
        LOGFONT mf{};
        mf.lfHeight = -20;
        std::strcpy(mf.lfFaceName, fw::kMusicFaceName);
        CFont music;
        music.CreateFontIndirect(mf);
        LOGFONT lf{};
        lf.lfHeight = -13;
        std::strcpy(lf.lfFaceName, "Arial");
        CFont words;
        words.CreateFontIndirect(lf);
        lf.lfEscapement = 900;
        CFont turned;
        turned.CreateFontIndirect(lf);
        m.dc.SetBkMode(TRANSPARENT);
        m.dc.SetTextAlign(TA_BASELINE);
        // A diagonal line from (x, y) and a sign beside it.
        const auto lineAndSign = [&](int x, int y) {
            m.dc.MoveTo(x, y);
            m.dc.LineTo(x + 9, y + 5);
            m.dc.SelectObject(&music);
            m.dc.TextOut(x + 10, y + 8, "\x74", 1);
        };
        lineAndSign(2, 2);
        lineAndSign(20, 2);
        m.dc.SelectObject(&words);
        m.dc.TextOut(40, 12, "Zel", 3);
        lineAndSign(62, 2);
        m.dc.SetWindowOrg(-3, -20);
        lineAndSign(2, 2);
        m.dc.SetWindowOrg(0, 0);
        lineAndSign(2, 42);
        m.dc.SetROP2(R2_XORPEN);
        lineAndSign(20, 22);
        m.dc.SetROP2(R2_COPYPEN);
        lineAndSign(40, 22);
        CRgn clip;
        clip.CreateRectRgn(60, 20, 70, 40);
        m.dc.SelectClipRgn(&clip);
        lineAndSign(58, 22);
        m.dc.SelectClipRgn(nullptr);
        lineAndSign(80, 22);
        m.dc.SelectObject(&turned);
        m.dc.TextOut(100, 40, "Up", 2);
        lineAndSign(20, 60);
        CBitmap tile;
        tile.CreateBitmap(4, 4);
        for (int i = 0; i < 4; ++i) tile.SetPixel(i, 3 - i, RGB(0, 0, 200));
        CBrush hatch;
        hatch.CreatePatternBrush(tile);
        m.dc.SetWindowOrg(-1, -2);
        RECT band{40, 50, 60, 58};
        m.dc.FillRect(&band, &hatch);  // moves the painter's brush origin
        m.dc.SetWindowOrg(0, 0);
        lineAndSign(62, 52);
        m.dc.SelectObject(&hatch);
        m.dc.Rectangle(84, 52, 116, 78);  // a pattern from the origin of a fresh painter
        CopyInto(m.dc, 120, 80, out);
    };
    CBitmap perCall, kept;
    draw(false, perCall);
    draw(true, kept);
    EXPECT_EQ(kept.CountDifferences(perCall, 0), 0);
    fw::drawtest::SetShortCuts(true);
}

// A sign drawn again and again, each time in another colour, size or width than the time before
// and then as before, is each time the outline it stands for: the picture copied for one drawing
// is never taken for another.
TEST(DeviceContext, ASignDrawnAgainInAnotherColourOrSizeIsItsOwnOutline) {
    struct Face {
        int height, width;
    } faces[] = {{-24, 0}, {-20, 0}, {-24, 16}};
    const COLORREF black = RGB(0, 0, 0), red = RGB(220, 0, 0), blue = RGB(0, 0, 230);
    struct Sign {
        int face;
        COLORREF color;
        int x, y;
    } run[] = {{0, black, 12, 30}, {0, red, 36, 30}, {1, black, 60, 30}, {2, black, 84, 30},
               {0, black, 12, 64}, {0, red, 36, 64}, {1, blue, 60, 64},  {0, black, 84, 64}};
    const auto draw = [&](bool shortCuts, std::size_t signs, CBitmap& out) {
        fw::drawtest::SetShortCuts(shortCuts);
        MemoryDC m(110, 80);
        RECT all{0, 0, 110, 80};
        m.dc.FillSolidRect(&all, RGB(255, 255, 255));
        std::vector<std::unique_ptr<CFont>> fonts;
        for (const Face& f : faces) {
            LOGFONT lf{};
            lf.lfHeight = f.height;
            lf.lfWidth = f.width;
            std::strcpy(lf.lfFaceName, fw::kMusicFaceName);
            fonts.push_back(std::make_unique<CFont>());
            fonts.back()->CreateFontIndirect(lf);
        }
        m.dc.SetBkMode(TRANSPARENT);
        m.dc.SetTextAlign(TA_BASELINE);
        for (std::size_t i = 0; i < signs; ++i) {
            const Sign& s = run[i];
            m.dc.SelectObject(fonts[std::size_t(s.face)].get());
            m.dc.SetTextColor(s.color);
            m.dc.TextOut(s.x, s.y, "\x74", 1);
        }
        CopyInto(m.dc, 110, 80, out);
    };
    CBitmap outlines, copies, blank;
    draw(false, std::size(run), outlines);
    draw(true, std::size(run), copies);
    draw(true, 0, blank);
    EXPECT_EQ(copies.CountDifferences(outlines, 2), 0);
    // Each of the eight signs inks more than 20 pixels.
    EXPECT_GT(copies.CountDifferences(blank, 0), 8 * 20);
    fw::drawtest::SetShortCuts(true);
}

// Text stands where its alignment puts it, measured only as far as the alignment asks. The music
// face at 24 pixels: a space is 7 pixels wide, the ascent 24, the descent 6, so a space written
// on an opaque background at (10, 40) by its left end and baseline fills x 10-16, y 16-45. Each
// other alignment, given the point that alignment names for the same box, fills the same pixels;
// two spaces written from the current position fill x 10-23 and leave the position at 24.
TEST(DeviceContext, TextStandsWhereItsAlignmentPutsIt) {
    struct Case {
        const char* what;
        UINT align;
        int x, y;
        const char* text;
        int right;  // the box's right edge, exclusive
    } cases[] = {
        {"left end on the baseline", TA_LEFT | TA_BASELINE, 10, 40, " ", 17},
        {"right end: 10 + 7", TA_RIGHT | TA_BASELINE, 17, 40, " ", 17},
        {"centre: 10 + 7 / 2", TA_CENTER | TA_BASELINE, 13, 40, " ", 17},
        {"top: 40 - 24", TA_LEFT | TA_TOP, 10, 16, " ", 17},
        {"bottom: 40 + 6", TA_LEFT | TA_BOTTOM, 10, 46, " ", 17},
        {"from the current position", TA_UPDATECP | TA_BASELINE, 0, 0, "  ", 24},
    };
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicDC m;
        CBitmap big;
        big.CreateBitmap(60, 60);
        m.dc.SelectObject(&big);
        RECT all{0, 0, 60, 60};
        m.dc.FillSolidRect(&all, white);
        m.dc.SetBkMode(OPAQUE);
        m.dc.SetBkColor(red);
        m.dc.SetTextAlign(c.align);
        m.dc.MoveTo(10, 40);
        m.dc.TextOut(c.x, c.y, c.text, int(std::strlen(c.text)));
        EXPECT_EQ(m.dc.GetPixel(10, 16), red);
        EXPECT_EQ(m.dc.GetPixel(c.right - 1, 45), red);
        EXPECT_EQ(m.dc.GetPixel(9, 30), white);
        EXPECT_EQ(m.dc.GetPixel(c.right, 30), white);
        EXPECT_EQ(m.dc.GetPixel(12, 15), white);
        EXPECT_EQ(m.dc.GetPixel(12, 46), white);
        if (c.align & TA_UPDATECP) {
            EXPECT_EQ(m.dc.GetCurrentPosition().x, 24);
            EXPECT_EQ(m.dc.GetCurrentPosition().y, 40);
        }
    }
}

// Each line takes the pen selected for it and the drawing mode it is drawn in, however many lines
// before it were drawn with another: a red line, a blue one, red again from a second pen of the
// same colour, then the red pen in the black and the white modes, and a solid line after a dashed
// one of the same colour (a one-pixel dash runs 18 pixels, then leaves 6 out: x 20 is left out).
TEST(DeviceContext, EachLineTakesThePenSelectedForIt) {
    MemoryDC m(40, 40);
    RECT all{0, 0, 40, 40};
    m.dc.FillSolidRect(&all, RGB(0, 255, 0));
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), grey = RGB(90, 90, 90);
    CPen redPen(PS_SOLID, 1, red), bluePen(PS_SOLID, 1, blue), redAgain(PS_SOLID, 1, red);
    CPen dashed(PS_DASH, 1, grey), solid(PS_SOLID, 1, grey), wide(PS_SOLID, 3, blue);
    const auto line = [&](int y) {
        m.dc.MoveTo(0, y);
        m.dc.LineTo(30, y);
    };
    m.dc.SelectObject(&redPen);
    line(2);
    m.dc.SelectObject(&bluePen);
    line(4);
    m.dc.SelectObject(&redAgain);
    line(6);
    m.dc.SetROP2(R2_BLACK);
    line(8);
    m.dc.SetROP2(R2_WHITE);
    line(10);
    m.dc.SetROP2(R2_COPYPEN);
    line(12);
    m.dc.SelectObject(&dashed);
    line(14);
    m.dc.SelectObject(&solid);
    line(16);
    m.dc.SelectObject(&wide);
    line(20);  // three pixels thick: rows 19 to 21
    EXPECT_EQ(m.dc.GetPixel(20, 2), red);
    EXPECT_EQ(m.dc.GetPixel(20, 4), blue);
    EXPECT_EQ(m.dc.GetPixel(20, 6), red);
    EXPECT_EQ(m.dc.GetPixel(20, 8), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(20, 10), RGB(255, 255, 255));
    EXPECT_EQ(m.dc.GetPixel(20, 12), red);
    EXPECT_EQ(m.dc.GetPixel(5, 14), grey);
    EXPECT_EQ(m.dc.GetPixel(20, 14), RGB(0, 255, 0));
    EXPECT_EQ(m.dc.GetPixel(20, 16), grey);
    EXPECT_EQ(m.dc.GetPixel(20, 19), blue);
    EXPECT_EQ(m.dc.GetPixel(20, 21), blue);
    EXPECT_EQ(m.dc.GetPixel(20, 18), RGB(0, 255, 0));
    EXPECT_EQ(m.dc.GetPixel(20, 22), RGB(0, 255, 0));
}

// Each call draws at the window origin set for it, also after text turned about its start point
// and after a music sign: a line from (0, 0) to (10, 0) under the origin (-5, -3) covers device
// x 5-14 on row 3; from (0, 6) under (0, 0), x 0-9 on row 6; from (2, 12) under (2, 2), x 0-9 on
// row 10; and after the turned text and the sign, from (2, 22) under (2, 2), x 0-9 on row 20.
TEST(DeviceContext, EachCallDrawsAtTheOriginSetForIt) {
    MemoryDC m(60, 60);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    const auto line = [&](int x, int y) {
        m.dc.MoveTo(x, y);
        m.dc.LineTo(x + 10, y);
    };
    m.dc.SetWindowOrg(-5, -3);
    line(0, 0);
    m.dc.SetWindowOrg(0, 0);
    line(0, 6);
    m.dc.SetWindowOrg(2, 2);
    line(2, 12);
    LOGFONT lf{};
    lf.lfHeight = -13;
    lf.lfEscapement = 900;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont turned;
    turned.CreateFontIndirect(lf);
    m.dc.SelectObject(&turned);
    m.dc.SetBkMode(TRANSPARENT);
    m.dc.TextOut(40, 50, "Up", 2);
    LOGFONT mf{};
    mf.lfHeight = -20;
    std::strcpy(mf.lfFaceName, fw::kMusicFaceName);
    CFont music;
    music.CreateFontIndirect(mf);
    m.dc.SelectObject(&music);
    m.dc.SetTextAlign(TA_BASELINE);
    m.dc.TextOut(45, 40, "\x74", 1);
    line(2, 22);
    m.dc.SetWindowOrg(0, 0);  // the pixels read in device coordinates
    for (int x : {5, 14}) EXPECT_EQ(m.dc.GetPixel(x, 3), black) << x;
    EXPECT_EQ(m.dc.GetPixel(4, 3), white);
    EXPECT_EQ(m.dc.GetPixel(15, 3), white);
    for (int y : {6, 10, 20}) {
        EXPECT_EQ(m.dc.GetPixel(0, y), black) << y;
        EXPECT_EQ(m.dc.GetPixel(9, y), black) << y;
        EXPECT_EQ(m.dc.GetPixel(10, y), white) << y;
    }
    EXPECT_EQ(m.dc.GetPixel(5, 12), white);
    EXPECT_EQ(m.dc.GetPixel(5, 22), white);
}
