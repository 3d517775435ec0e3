#include "framework/DC.h"

#include <QCoreApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPrinter>
#include <QPrinterInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "framework/CodePage.h"
#include "framework/GdiImpl.h"
#include "framework/Globals.h"
#include "framework/DrawTest.h"
#include "framework/ForeignLeaks.h"
#include "framework/WindowImpl.h"

namespace {
// What drawing has asked the windows to show again (fw::drawtest).
std::size_t g_showRequests = 0;
RECT g_lastShowRequest{};

void AskToShow(QWidget& w, const QRect* r) {
    ++g_showRequests;
    if (r) {
        g_lastShowRequest = RECT{r->left(), r->top(), r->right() + 1, r->bottom() + 1};
        w.update(*r);
    } else {
        g_lastShowRequest = RECT{};
        w.update();
    }
}
}  // namespace

struct CDC::Impl {
    enum class Target { None, Info, Memory, Window, Printer };
    Target target = Target::None;

    // what it draws into
    std::shared_ptr<CGdiObject::Data> bitmapData;  // memory DC: the selected bitmap
    std::shared_ptr<QImage> windowImage;
    QPointer<QWidget> widget;
    QPointer<QWidget> shows;  // the window's client: the widget that shows its picture
    CWnd* wnd = nullptr;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> printerPainter;
    bool docStarted = false;
    bool firstPage = true;
    // A preview: the sheet side being drawn is a picture (the printer is null), paper in pixels.
    bool preview = false;
    QSize previewSize;
    QImage previewPage;
    int logPixels = 96;

    // attributes
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = 0;
    int rop = R2_COPYPEN;
    int stretch = BLACKONWHITE;
    POINT org;
    POINT pos;
    std::optional<QRegion> clip;  // device units

    // selected objects (the data is held so that a deleted object stays usable while selected)
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    CBitmap* bitmap = nullptr;
    std::shared_ptr<CGdiObject::Data> penData, brushData, fontData;
    CBitmap defaultBitmap;

    // path
    bool inPath = false;
    bool pathDone = false;
    QPainterPath path;

    // recording
    bool recording = false;
    std::vector<std::string> log;

    // What the printer's painter was last set up with. Its state is kept from call to call and
    // changed only where a call needs it otherwise, since a printed page gets every change of
    // state written into it (a save and restore per call wrote a block of settings each time,
    // most of them for nothing).
    bool printerSetUp = false;
    std::optional<QRegion> printerClip;
    // Music signs and strokes of a PDF page held back to be drawn together, all of one colour
    // (see fw::music::GlyphBatch): drawn before a call that paints in another colour, another
    // clip, origin or drawing mode, and before the page ends. The strokes of one pen are drawn
    // one after another under the pen set once, in place of a change of pen between a stem and a
    // ledger line; each stays a stroke of its own, as a reader fits a lone thin line to its
    // pixels and a path of many lines not.
    fw::music::GlyphBatch glyphs;
    // The strokes of one pen held back, each a line (two points) or a run of curves (a start and
    // three points for each curve): its points run from the end of the stroke before to its own.
    // Points rather than a path of its own for each stroke, which cost an allocation and a free
    // for every line of a page.
    struct HeldStrokes {
        QPen pen;
        std::vector<QPointF> points;
        std::vector<std::uint32_t> ends;
    };
    std::vector<HeldStrokes> strokes;
    QPainterPath heldPath;  // each held stroke is drawn through it, its memory kept

    // A memory picture's painter is kept from call to call (with the drawing short cuts on): a
    // painter begun and ended for each call cost a quarter of a page's drawing. It is set back to
    // what a fresh painter would be before each call, and ended before the picture is reached in
    // any other way (a blit, a pixel set, a scroll, another device context's painter, the
    // picture deselected or shared).
    std::unique_ptr<QPainter> keptPainter;
    QImage* keptImage = nullptr;
    const uchar* keptBits = nullptr;
    // Whether the kept painter is as setUpKept() left it for keptOrg and keptRop (and the clip
    // printerClip): each call changes its painter's pen, brush and the like, which every call sets
    // for itself, but only a call that tells it (leavesSetUp) is known to have left the clip,
    // drawing mode, hints, origin and brush origin alone. Set up again otherwise, and when the
    // origin, drawing mode or clip of the next call differ (most of a page's calls are lines and
    // signs of the same origin and clip, and the painter's state asked of it each time was a
    // twentieth of the page's drawing).
    bool keptUntouched = false;
    bool leavesSetUp = false;
    POINT keptOrg{};
    int keptRop = R2_COPYPEN;

    Impl() {
        pen = static_cast<CPen*>(CGdiObject::GetStockObject(BLACK_PEN));
        brush = static_cast<CBrush*>(CGdiObject::GetStockObject(WHITE_BRUSH));
        font = static_cast<CFont*>(CGdiObject::GetStockObject(SYSTEM_FONT));
        penData = pen->data();
        brushData = brush->data();
        fontData = font->data();
    }

    void rec(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!recording) return;
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        log.emplace_back(buf);
    }

    // The window's client shows its backing picture again where a call changed it: the device
    // rectangle within the clip, not the whole picture (megabytes for a score window). The
    // client is the window's widget, or an inner widget inside a frame the framework draws.
    void changed(const QRect& device) {
        if (target != Target::Window || !widget) return;
        if (!shows) {
            AskToShow(*widget, nullptr);
            return;
        }
        const QRect r = clip ? device & clip->boundingRect() : device;
        if (r.isEmpty()) return;
        if (holdShowing)
            heldShown |= r;
        else
            AskToShow(*shows, &r);
    }

    // A paint's calls are shown together when it ends (see HoldShowing): one rectangle
    // round all they changed, where a page's thousands of calls each asked the window system
    // again (a twentieth of a page's repaint). The window system shows the picture from its
    // event loop alone, after the paint.
    bool holdShowing = false;
    bool heldWhole = false;
    QRect heldShown;
    void showHeld() {
        const bool whole = heldWhole;
        const QRect r = heldShown;
        heldWhole = false;
        heldShown = QRect();
        if (target != Target::Window || !widget) return;
        if (whole || !shows)
            AskToShow(*widget, nullptr);
        else if (!r.isEmpty())
            AskToShow(*shows, &r);
    }

    QImage* image() const {
        if (target == Target::Memory) return bitmapData ? &bitmapData->image : nullptr;
        if (target == Target::Window) return windowImage.get();
        return nullptr;
    }

    bool canDraw() const {
        if (target == Target::Printer) return printerPainter && printerPainter->isActive();
        QImage* img = image();
        return img && !img->isNull();
    }

    COLORREF ropColor(COLORREF c) const {
        if (rop == R2_WHITE) return RGB(255, 255, 255);
        if (rop == R2_BLACK) return 0;
        return c;
    }

    bool exactMode() const { return rop != R2_COPYPEN; }

    // The transform is the move to the origin alone: each of its numbers that of
    // QTransform::fromTranslate(-org.x, -org.y), read in place rather than compared with one made.
    bool atOrigin(const QTransform& t) const {
        return t.m11() == 1 && t.m12() == 0 && t.m13() == 0 && t.m21() == 0 && t.m22() == 1 && t.m23() == 0 &&
               t.m31() == double(-org.x) && t.m32() == double(-org.y) && t.m33() == 1;
    }

    // The printer's painter as setUpPrinter() would leave it as it is.
    bool printerAsSetUp(const QPainter& p) const {
        return printerSetUp && printerClip == clip && rop == R2_COPYPEN &&
               p.compositionMode() == QPainter::CompositionMode_SourceOver &&
               atOrigin(p.worldTransform());
    }

    bool holding() const { return !glyphs.Empty() || !strokes.empty(); }

    // Draws what is held back.
    void flushHeld(QPainter& p) {
        for (const HeldStrokes& held : strokes) {
            p.setPen(held.pen);
            p.setBrush(Qt::NoBrush);
            std::uint32_t from = 0;
            for (const std::uint32_t end : held.ends) {
                heldPath.clear();
                heldPath.moveTo(held.points[from]);
                if (end - from == 2)
                    heldPath.lineTo(held.points[from + 1]);
                else
                    for (std::uint32_t i = from + 1; i + 2 < end; i += 3)
                        heldPath.cubicTo(held.points[i], held.points[i + 1], held.points[i + 2]);
                p.drawPath(heldPath);
                from = end;
            }
        }
        strokes.clear();
        glyphs.Flush(p);
    }

    void flushGlyphs() {
        if (!holding()) return;
        if (printerPainter && printerPainter->isActive()) {
            flushHeld(*printerPainter);
        } else {
            glyphs.Clear();
            strokes.clear();
        }
    }

    // Holds a stroke of a printed page back with the others of its pen, when it may be
    // (glyphBatch() says so): a line from its two points, or curves from a start and three points
    // for each. False when it is to be drawn now.
    template <typename Point>
    bool holdStroke(QPainter& p, const QPen& pen, const Point* points, int count) {
        // A dashed pen draws at once: its pattern would start again with each line of a path.
        if (pen.style() != Qt::SolidLine || !glyphBatch(p, true)) return false;
        if (holding() && glyphs.color != pen.color().rgb()) flushHeld(p);
        glyphs.color = pen.color().rgb();
        auto it = std::find_if(strokes.begin(), strokes.end(), [&](const HeldStrokes& s) { return s.pen == pen; });
        if (it == strokes.end()) {
            strokes.push_back(HeldStrokes{pen, {}, {}});
            it = strokes.end() - 1;
        }
        for (int i = 0; i < count; ++i) it->points.emplace_back(points[i].x, points[i].y);
        it->ends.push_back(std::uint32_t(it->points.size()));
        return true;
    }

    // The batch a printed page's music text joins: while the printer's painter is as set up,
    // draws into a PDF and the call paints in the text's colour alone, without a clip or a turn
    // of its own.
    fw::music::GlyphBatch* glyphBatch(QPainter& p, bool plain) {
        if (!plain || target != Target::Printer || preview || !p.paintEngine() ||
            p.paintEngine()->type() != QPaintEngine::Pdf || !printerAsSetUp(p))
            return nullptr;
        return &glyphs;
    }

    // Runs f with a painter set up in logical units: clip, drawing mode and origin. `only`: the
    // one colour the call paints in, opaque, when it is known; signs of a printed page held back
    // in that colour need not be drawn first. `device`: the device rectangle the call paints
    // within, when it is known; a window then shows its picture again there alone.
    template <typename F>
    void paint(F f, std::optional<QRgb> only = std::nullopt, std::optional<QRect> device = std::nullopt) {
        if (rop == R2_NOP || !canDraw()) return;
        auto setup = [&](QPainter& p) {
            if (clip) p.setClipRegion(*clip);
            switch (rop) {
            case R2_NOT: p.setCompositionMode(QPainter::RasterOp_NotDestination); break;
            case R2_XORPEN: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
            default: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
            }
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(-org.x, -org.y);
        };
        if (target == Target::Printer) {
            QPainter& p = *printerPainter;
            if (holding() && !(only && *only == glyphs.color && printerAsSetUp(p))) flushHeld(p);
            setUpPrinter(p);
            f(p);
            return;
        }
        // A page of a large score is thousands of calls: a painter begun and ended for each
        // (its state made and freed) cost a third of the page's drawing into a window.
        if (fw::drawtest::ShortCuts()) {
            if (QPainter* kept = keepPainter()) {
                QPainter& p = *kept;
                if (!keptUntouched || keptOrg.x != org.x || keptOrg.y != org.y || keptRop != rop || printerClip != clip) {
                    setUpKept(p);
                    keptOrg = org;
                    keptRop = rop;
                }
                leavesSetUp = false;
                f(p);
                keptUntouched = leavesSetUp;
                shown(device);
                return;
            }
        }
        QImage* img = image();
        if (img->paintingActive()) EndPaintersOn(img);
        QPainter p(img);
        setup(p);
        f(p);
        p.end();
        shown(device);
    }

    // A window shows its picture again where a call painted (the whole client when not known).
    void shown(const std::optional<QRect>& device) {
        if (target != Target::Window || !widget) return;
        if (device)
            changed(*device);
        else if (holdShowing)
            heldWhole = true;
        else
            AskToShow(*widget, nullptr);
    }

    // The kept painter of the picture drawn on (the selected bitmap, or the window's picture),
    // begun when there is none or the one there is paints a picture that is no longer this DC's
    // alone.
    QPainter* keepPainter() {
        QImage* img = image();
        if (keptPainter && (keptImage != img || !img->isDetached() || img->constBits() != keptBits)) endKeptPainter();
        if (keptPainter) return keptPainter.get();
        if (img->paintingActive()) EndPaintersOn(img);
        auto p = std::make_unique<QPainter>();
        if (!p->begin(img)) return nullptr;
        keptPainter = std::move(p);
        keptImage = img;
        keptBits = img->constBits();
        printerSetUp = false;
        keptUntouched = false;
        KeptPainters().push_back(this);
        return keptPainter.get();
    }

    void endKeptPainter() {
        if (!keptPainter) return;
        keptPainter->end();
        keptPainter.reset();
        keptImage = nullptr;
        keptBits = nullptr;
        keptUntouched = false;
        auto& all = KeptPainters();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    ~Impl() { endKeptPainter(); }

    // The device contexts of this thread that keep a painter.
    static std::vector<Impl*>& KeptPainters() {
        thread_local std::vector<Impl*> all;
        return all;
    }

    // Ends every kept painter of the picture, before it is reached in another way.
    static void EndPaintersOn(const QImage* img) {
        auto& all = KeptPainters();
        for (std::size_t i = all.size(); i-- > 0;)
            if (i < all.size() && all[i]->keptImage == img) all[i]->endKeptPainter();
    }

    // The kept painter as a fresh one would be after setup(): the printer's set-up, and the
    // brush origin a pattern fill moves. Every call sets the pen, brush and text hints it draws
    // with.
    void setUpKept(QPainter& p) {
        if (p.brushOrigin() != QPoint()) p.setBrushOrigin(QPoint());
        setUpPrinter(p);
    }

    // The printer's painter as setup() leaves a fresh painter, changing only what differs: the
    // clip (set in device units), the drawing mode, no antialiasing, the origin.
    void setUpPrinter(QPainter& p) {
        if (!printerSetUp || printerClip != clip) {
            if (!p.worldTransform().isIdentity()) p.resetTransform();
            if (clip)
                p.setClipRegion(*clip);
            else if (p.hasClipping())
                p.setClipping(false);
            printerClip = clip;
        }
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        if (rop == R2_NOT)
            mode = QPainter::RasterOp_NotDestination;
        else if (rop == R2_XORPEN)
            mode = QPainter::RasterOp_SourceXorDestination;
        if (p.compositionMode() != mode) p.setCompositionMode(mode);
        if (p.testRenderHint(QPainter::Antialiasing)) p.setRenderHint(QPainter::Antialiasing, false);
        if (!atOrigin(p.worldTransform())) p.setWorldTransform(QTransform::fromTranslate(-org.x, -org.y));
        printerSetUp = true;
    }

    // Whether p is the kept painter set up for this call in a drawing mode that draws over: a raster
    // picture, the origin moved by whole pixels, nothing turned or scaled (what a call changes of
    // it within the call, it changes itself).
    bool keptDrawsOver(const QPainter& p) const {
        return keptPainter && &p == keptPainter.get() && printerSetUp && rop != R2_NOT && rop != R2_XORPEN;
    }

    // Fills a rectangle (in logical units) of a picture's kept painter with an opaque colour
    // straight into the picture's pixels, within the clip and the picture: the pixels the raster
    // painter's fill gives (an opaque colour drawn over a picture of 32-bit pixels is that
    // colour), without its set-up, which cost ten times the few pixels of a stem or a staff line.
    // False when the painter is not as set up for such a picture, and the caller fills it.
    bool fillPixels(const QPainter& p, const QRect& logical, QRgb pixel) {
        if (target == Target::Printer || !keptPainter || &p != keptPainter.get() || qAlpha(pixel) != 255 ||
            !printerSetUp || printerClip != clip || rop != R2_COPYPEN)
            return false;
        // The kept painter paints keptImage alone (keepPainter() begins it there).
        QImage* img = image();
        if (!img || keptImage != img || !keptBits || img->devicePixelRatio() != 1.0) return false;
        const QImage::Format format = img->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
            format != QImage::Format_ARGB32)
            return false;
        // The rectangle in the picture's pixels (QRect's own intersection is a call into Qt).
        const int left = std::max(logical.left() - org.x, 0), top = std::max(logical.top() - org.y, 0);
        const int right = std::min(logical.right() - org.x, img->width() - 1);
        const int bottom = std::min(logical.bottom() - org.y, img->height() - 1);
        if (left > right || top > bottom) return true;
        const QRect area(QPoint(left, top), QPoint(right, bottom));
        // The kept painter's picture is this DC's alone (keepPainter() saw to it): its pixels are
        // written in place, where the painter writes them.
        auto* bits = const_cast<uchar*>(keptBits);
        const qsizetype line = img->bytesPerLine();
        const QRgb four[4] = {pixel, pixel, pixel, pixel};
        const auto fill = [&](const QRect& r) {
            uchar* at = bits + r.top() * line + r.left() * qsizetype(sizeof(QRgb));
            const int width = r.width();
            if (width == 1) {
                // A stem, a barline: one pixel a row.
                for (int y = r.top(); y <= r.bottom(); ++y, at += line) std::memcpy(at, &pixel, sizeof pixel);
                return;
            }
            // A staff line, a ledger line: four pixels at a time.
            for (int y = r.top(); y <= r.bottom(); ++y, at += line) {
                int x = 0;
                for (; x + 4 <= width; x += 4) std::memcpy(at + x * 4, four, sizeof four);
                for (; x < width; ++x) std::memcpy(at + x * 4, &pixel, sizeof pixel);
            }
        };
        if (!clip) {
            fill(area);
        } else {
            for (const QRect& r : *clip)
                if (const QRect part = r & area; !part.isEmpty()) fill(part);
        }
        return true;
    }

    const ResolvedFont& resolvedFont() const { return fontData->font; }

    // The pen of the selected pen's style, width and colour. The last one made is kept: a page's
    // lines draw with a few pens, one after another, and making a pen costs more than the line's
    // own set-up.
    QPen qpen() const {
        const auto& d = *penData;
        const COLORREF color = ropColor(d.color);
        if (madePen && d.penStyle == madePenStyle && d.penWidth == madePenWidth && color == madePenColor)
            return lastPen;
        lastPen = makePen(d.penStyle, d.penWidth, color);
        madePen = true;
        madePenStyle = d.penStyle;
        madePenWidth = d.penWidth;
        madePenColor = color;
        return lastPen;
    }
    mutable QPen lastPen;
    mutable bool madePen = false;
    mutable int madePenStyle = 0, madePenWidth = 0;
    mutable COLORREF madePenColor = 0;

    static QPen makePen(int style, int width, COLORREF color) {
        if (style == PS_NULL) return QPen(Qt::NoPen);
        QPen p(ToQColor(color));
        const int w = std::max(1, width);
        if (w <= 1) {
            p.setWidth(1);
            p.setCapStyle(Qt::FlatCap);
            p.setJoinStyle(Qt::MiterJoin);
            switch (style) {
            case PS_DASH: p.setDashPattern({18, 6}); break;
            case PS_DOT: p.setDashPattern({3, 3}); break;
            case PS_DASHDOT: p.setDashPattern({9, 6, 3, 6}); break;
            case PS_DASHDOTDOT: p.setDashPattern({9, 3, 3, 3, 3, 3}); break;
            default: break;
            }
        } else {
            p.setWidth(w);
            p.setCapStyle(Qt::RoundCap);
            p.setJoinStyle(Qt::RoundJoin);
        }
        return p;
    }

    QBrush qbrush() const {
        const auto& d = *brushData;
        if (d.hollow) return QBrush(Qt::NoBrush);
        if (d.pattern) return QBrush(d.patternImage);
        return QBrush(ToQColor(ropColor(d.color)));
    }

    int penWidth() const { return penData->penStyle == PS_NULL ? 0 : std::max(1, penData->penWidth); }

    // The one colour a call paints in with the pen alone, with the brush alone, or with both; none
    // for a pattern or two colours. A null pen or a hollow brush paints nothing.
    std::optional<QRgb> penColor() const {
        if (penData->penStyle == PS_NULL) return glyphs.color;
        return ToQRgb(ropColor(penData->color));
    }
    std::optional<QRgb> brushColor() const {
        const auto& b = *brushData;
        if (b.hollow) return glyphs.color;
        if (b.pattern) return std::nullopt;
        return ToQRgb(ropColor(b.color));
    }
    std::optional<QRgb> shapeColor() const {
        const std::optional<QRgb> pen = penColor(), fill = brushColor();
        if (penData->penStyle == PS_NULL) return fill;
        if (brushData->hollow) return pen;
        return pen == fill ? fill : std::nullopt;
    }
};

namespace {

QRect DeviceRect(const CDC::Impl& d, const RECT& r) {
    return QRect(r.left - d.org.x, r.top - d.org.y, r.right - r.left, r.bottom - r.top);
}

// The device rectangle a line from `a` to `b` can touch: both ends, grown by the pen's width on
// every side (its caps and joins).
QRect LineDeviceRect(const CDC::Impl& d, POINT a, POINT b) {
    const int w = std::max(d.penWidth(), 1) + 1;
    const RECT r{std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w + 1, std::max(a.y, b.y) + w + 1};
    return DeviceRect(d, r);
}

// The copy of the source (SRCCOPY): the operation a blit onto the window's picture through a
// bitmap takes for every pixel of the pane.
struct CopySource {
    QRgb operator()(QRgb s, QRgb) const { return s; }
};

// dest[i] = opaque source[i] for n pixels, eight at a time in two registers: the copy's pixels,
// what put() gives for them one by one. The two pictures never overlap (a blit within one picture
// reads a copy).
void CopyOpaque(QRgb* dest, const QRgb* source, int n) {
    using Four = std::uint32_t __attribute__((vector_size(16)));  // one register
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Four a, b;
        std::memcpy(&a, source + i, sizeof a);
        std::memcpy(&b, source + i + 4, sizeof b);
        a |= 0xFF000000u;
        b |= 0xFF000000u;
        std::memcpy(dest + i, &a, sizeof a);
        std::memcpy(dest + i + 4, &b, sizeof b);
    }
    for (; i < n; ++i) dest[i] = 0xFF000000u | source[i];
}

// Applies a raster operation pixel by pixel: dest = op(src, dest) over the device rectangle,
// inside the clip. The source is a 32-bit RGB picture read from srcTopLeft on, a pixel outside it
// black; without a source every source pixel is black.
template <typename Op>
void Blend(QImage& dest, const QRect& destRect, const QImage* src, QPoint srcTopLeft, const std::optional<QRegion>& clip,
           Op op) {
    QRegion area(destRect.intersected(dest.rect()));
    if (clip) area = area.intersected(*clip);
    const auto put = [&op](QRgb s, QRgb& d) { d = 0xFF000000 | (op(s, d) & 0xFFFFFF); };
    // The source's columns, shifted to the destination's: x + dx, inside [0, width).
    const int dx = src ? srcTopLeft.x() - destRect.left() : 0;
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(dest.scanLine(y));
            const int sy = srcTopLeft.y() + (y - destRect.top());
            const QRgb* from = src && sy >= 0 && sy < src->height() ? reinterpret_cast<const QRgb*>(src->constScanLine(sy)) : nullptr;
            int a = r.right() + 1, b = r.right() + 1;  // the columns [a, b) read the source
            if (from) {
                a = std::clamp(-dx, r.left(), r.right() + 1);
                b = std::clamp(src->width() - dx, a, r.right() + 1);
            }
            int x = r.left();
            for (; x < a; ++x) put(0xFF000000, line[x]);
            if constexpr (std::is_same_v<Op, CopySource>) {
                if (b > x) CopyOpaque(line + x, from + x + dx, b - x);
                x = std::max(x, b);
            } else {
                for (; x < b; ++x) put(0xFF000000 | from[x + dx], line[x]);
            }
            for (; x <= r.right(); ++x) put(0xFF000000, line[x]);
        }
    }
}

// Calls visit with the raster operation's function of (source, destination) pixels; false for an
// operation it does not know.
template <typename Visit>
bool VisitRop(DWORD rop, QRgb brush, Visit&& visit) {
    switch (rop) {
    case SRCCOPY: visit(CopySource{}); return true;
    case SRCINVERT: visit([](QRgb s, QRgb d) { return s ^ d; }); return true;
    case SRCAND: visit([](QRgb s, QRgb d) { return s & d; }); return true;
    case SRCPAINT: visit([](QRgb s, QRgb d) { return s | d; }); return true;
    case NOTSRCCOPY: visit([](QRgb s, QRgb) { return ~s; }); return true;
    case MERGEPAINT: visit([](QRgb s, QRgb d) { return ~s | d; }); return true;
    case MERGECOPY: visit([brush](QRgb s, QRgb) { return s & brush; }); return true;
    case PATCOPY: visit([brush](QRgb, QRgb) { return brush; }); return true;
    case DSTINVERT: visit([](QRgb, QRgb d) { return ~d; }); return true;
    case BLACKNESS: visit([](QRgb, QRgb) { return QRgb(0); }); return true;
    case WHITENESS: visit([](QRgb, QRgb) { return QRgb(0xFFFFFF); }); return true;
    default: return false;
    }
}

}  // namespace

void EndKeptPainters(const QImage* img) { CDC::Impl::EndPaintersOn(img); }

CDC::CDC() : impl_(std::make_unique<Impl>()) {}
CDC::~CDC() = default;

bool CDC::CreateCompatibleDC(CDC* dc) {
    fw::EnsureGraphics();
    DeleteDC();
    impl_->target = Impl::Target::Memory;
    impl_->defaultBitmap.CreateBitmap(1, 1);
    impl_->bitmap = &impl_->defaultBitmap;
    impl_->bitmapData = impl_->defaultBitmap.data();
    impl_->logPixels = 96;
    (void)dc;
    return true;
}

bool CDC::CreateIC() {
    fw::EnsureGraphics();
    DeleteDC();
    impl_->target = Impl::Target::Info;
    return true;
}

bool CDC::AttachWindow(CWnd* wnd) {
    if (!wnd || !wnd->impl()) return false;
    auto img = fw::WindowBacking(*wnd->impl());
    if (!img) return false;
    DeleteDC();
    impl_->target = Impl::Target::Window;
    impl_->windowImage = std::move(img);
    impl_->widget = wnd->impl()->widget;
    impl_->shows = wnd->impl()->surface();
    impl_->wnd = wnd;
    return true;
}

CWnd* CDC::GetWindow() const { return impl_->wnd; }

void HoldShowing(CDC& dc, bool hold) {
    CDC::Impl& d = *dc.impl();
    if (!hold) d.showHeld();
    d.holdShowing = hold;
}

void CDC::DeleteDC() {
    impl_->showHeld();
    impl_->holdShowing = false;
    impl_->endKeptPainter();
    impl_->flushGlyphs();
    if (impl_->printerPainter && impl_->printerPainter->isActive()) impl_->printerPainter->end();
    impl_->printerPainter.reset();
    impl_->printer.reset();
    impl_->preview = false;
    impl_->previewPage = QImage();
    impl_->target = Impl::Target::None;
    impl_->bitmapData.reset();
    impl_->bitmap = nullptr;
    impl_->windowImage.reset();
    impl_->widget = nullptr;
    impl_->shows = nullptr;
    impl_->wnd = nullptr;
    impl_->clip.reset();
}

bool CDC::HasDC() const { return impl_->target != Impl::Target::None; }
bool CDC::IsPrinting() const { return impl_->target == Impl::Target::Printer; }

COLORREF CDC::SetTextColor(COLORREF c) {
    std::swap(impl_->textColor, c);
    return c;
}
COLORREF CDC::GetTextColor() const { return impl_->textColor; }
COLORREF CDC::SetBkColor(COLORREF c) {
    std::swap(impl_->bkColor, c);
    return c;
}
COLORREF CDC::GetBkColor() const { return impl_->bkColor; }
int CDC::SetBkMode(int mode) {
    std::swap(impl_->bkMode, mode);
    return mode;
}
int CDC::GetBkMode() const { return impl_->bkMode; }
UINT CDC::SetTextAlign(UINT align) {
    std::swap(impl_->align, align);
    return align;
}
UINT CDC::GetTextAlign() const { return impl_->align; }
int CDC::SetROP2(int mode) {
    impl_->rec("SetROP2 %d", mode);
    std::swap(impl_->rop, mode);
    return mode;
}
int CDC::GetROP2() const { return impl_->rop; }
int CDC::SetStretchBltMode(int mode) {
    std::swap(impl_->stretch, mode);
    return mode;
}
POINT CDC::SetWindowOrg(int x, int y) {
    POINT old = impl_->org;
    impl_->org = POINT{x, y};
    return old;
}
POINT CDC::GetWindowOrg() const { return impl_->org; }

int CDC::GetDeviceCaps(int index) const {
    const Impl& d = *impl_;
    if (d.target == Impl::Target::Printer && d.preview) {
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES:
        case PHYSICALWIDTH: return d.previewSize.width();
        case VERTRES:
        case PHYSICALHEIGHT: return d.previewSize.height();
        case HORZSIZE: return int(std::lround(d.previewSize.width() * 25.4 / d.logPixels));
        case VERTSIZE: return int(std::lround(d.previewSize.height() * 25.4 / d.logPixels));
        case LOGPIXELSX:
        case LOGPIXELSY: return d.logPixels;
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        default: return 0;
        }
    }
    if (d.target == Impl::Target::Printer && d.printer) {
        QPageLayout layout = d.printer->pageLayout();
        int dpi = d.logPixels;
        QRect paint = layout.paintRectPixels(dpi);
        QRect full = layout.fullRectPixels(dpi);
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES: return paint.width();
        case VERTRES: return paint.height();
        case HORZSIZE: return int(std::lround(paint.width() * 25.4 / dpi));
        case VERTSIZE: return int(std::lround(paint.height() * 25.4 / dpi));
        case LOGPIXELSX:
        case LOGPIXELSY: return dpi;
        case PHYSICALWIDTH: return full.width();
        case PHYSICALHEIGHT: return full.height();
        case PHYSICALOFFSETX: return paint.left();
        case PHYSICALOFFSETY: return paint.top();
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        default: return 0;
        }
    }
    QImage* img = d.image();
    int w = img ? img->width() : 1024, h = img ? img->height() : 768;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    case HORZSIZE: return int(std::lround(w * 25.4 / 96));
    case VERTSIZE: return int(std::lround(h * 25.4 / 96));
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
    }
}

CPen* CDC::SelectObject(CPen* pen) {
    if (!pen || !pen->data()) return nullptr;
    CPen* old = impl_->pen;
    impl_->pen = pen;
    impl_->penData = pen->data();
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (!brush || !brush->data()) return nullptr;
    CBrush* old = impl_->brush;
    impl_->brush = brush;
    impl_->brushData = brush->data();
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font || !font->data()) return nullptr;
    CFont* old = impl_->font;
    impl_->font = font;
    impl_->fontData = font->data();
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!bitmap || !bitmap->data() || impl_->target != Impl::Target::Memory) return nullptr;
    impl_->endKeptPainter();
    CBitmap* old = impl_->bitmap;
    impl_->bitmap = bitmap;
    impl_->bitmapData = bitmap->data();
    return old;
}

CGdiObject* CDC::SelectStockObject(int index) {
    CGdiObject* obj = CGdiObject::GetStockObject(index);
    if (!obj) return nullptr;
    switch (obj->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(obj));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(obj));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(obj));
    default: return nullptr;
    }
}

CPen* CDC::GetCurrentPen() const { return impl_->pen; }
CBrush* CDC::GetCurrentBrush() const { return impl_->brush; }
CFont* CDC::GetCurrentFont() const { return impl_->font; }
CBitmap* CDC::GetCurrentBitmap() const { return impl_->bitmap; }

int CDC::SelectClipRgn(const CRgn* rgn) {
    if (!rgn || !rgn->data()) {
        impl_->rec("SelectClipRgn none");
        impl_->clip.reset();
        return SIMPLEREGION;
    }
    impl_->clip = rgn->data()->region;
    QRect b = impl_->clip->boundingRect();
    impl_->rec("SelectClipRgn %d %d %d %d", b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
    return impl_->clip->isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::GetClipBox(RECT* out) const {
    const Impl& d = *impl_;
    QRect b;
    if (d.clip) {
        b = d.clip->boundingRect();
    } else {
        b = QRect(0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES));
    }
    if (out) *out = RECT{b.left() + d.org.x, b.top() + d.org.y, b.left() + b.width() + d.org.x, b.top() + b.height() + d.org.y};
    if (d.clip && d.clip->isEmpty()) return NULLREGION;
    return SIMPLEREGION;
}

bool CDC::PtVisible(int x, int y) const {
    QPoint p(x - impl_->org.x, y - impl_->org.y);
    if (impl_->clip) return impl_->clip->contains(p);
    return p.x() >= 0 && p.y() >= 0 && p.x() < GetDeviceCaps(HORZRES) && p.y() < GetDeviceCaps(VERTRES);
}

// --- text ---

bool CDC::TextOut(int x, int y, const char* text, int length) { return ExtTextOut(x, y, 0, nullptr, text, length); }

bool CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, int length) {
    Impl& d = *impl_;
    if (!text) length = 0;
    if (length < 0) length = int(std::strlen(text));
    bool updateCp = (d.align & TA_UPDATECP) != 0;
    if (updateCp) {
        x = d.pos.x;
        y = d.pos.y;
    }
    const ResolvedFont& f = d.resolvedFont();
    if (d.recording)
        d.rec("TextOut %d %d \"%s\" align %u", x, y, std::string(text ? text : "", std::size_t(length)).c_str(), d.align);
    const UINT h = d.align & TA_CENTER, v = d.align & TA_BASELINE;
    const bool opaque = rect && (options & 2), clipped = rect && (options & 4);
    // The text's width and the font's metrics are measured only where the call uses them: a sign
    // placed by its left end on its baseline, in a see-through background (most of a page's
    // calls), needs neither.
    const bool opaqueText = d.bkMode == OPAQUE && length > 0;
    const bool needsWidth = h != TA_LEFT || opaqueText || (updateCp && h == TA_LEFT);
    const int width = needsWidth ? FontTextWidth(f, text, length) : 0;
    TEXTMETRIC tm{};
    if (v != TA_BASELINE || opaqueText) tm = FontTextMetrics(f);
    double dx = 0;
    if (h == TA_CENTER)
        dx = -width / 2;
    else if (h == TA_RIGHT)
        dx = -width;
    double baselineOffset = 0;
    if (v == TA_BASELINE)
        baselineOffset = 0;
    else if (v == TA_BOTTOM)
        baselineOffset = -tm.tmDescent;
    else
        baselineOffset = tm.tmAscent;
    COLORREF color = d.ropColor(d.textColor);
    // A call that draws nothing leaves the page as it is.
    if (length <= 0 && !opaque) return true;
    // Music signs alone, upright and unclipped, paint in their colour alone. Words draw after
    // the signs held back: a reader puts the letters of a file's text together in the order
    // they were written, and letters of two words written one after the other may run into one.
    const bool plain = f.music && !opaque && !clipped && !f.escapement && d.bkMode != OPAQUE;
    d.paint([&](QPainter& p) {
        if (opaque) p.fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), ToQColor(d.ropColor(d.bkColor)));
        if (clipped) {
            p.save();
            p.setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), Qt::IntersectClip);
        }
        // Upright text is placed by its coordinates; only turned text turns the painter.
        double ox = x, oy = y;
        if (f.escapement) {
            if (!clipped) p.save();
            p.translate(x, y);
            p.rotate(-f.escapement / 10.0);
            ox = oy = 0;
        }
        if (d.bkMode == OPAQUE && length > 0)
            p.fillRect(QRectF(ox + dx, oy + baselineOffset - tm.tmAscent, width, tm.tmHeight), ToQColor(d.ropColor(d.bkColor)));
        // The text's own clip and turn are undone below; the hints are the text's to tell.
        d.leavesSetUp = FontDrawText(p, f, ox + dx, oy + baselineOffset, text, length, ToQColor(color),
                                     !d.exactMode() && !IsPrinting(), d.glyphBatch(p, plain),
                                     !f.escapement && d.keptDrawsOver(p));
        if (clipped || f.escapement) p.restore();
    }, plain ? std::optional<QRgb>(ToQRgb(color)) : std::nullopt);
    if (updateCp && h == TA_LEFT) {
        if (f.escapement) {
            double a = f.escapement / 10.0 * M_PI / 180.0;
            d.pos.x += int(std::lround(width * std::cos(a)));
            d.pos.y -= int(std::lround(width * std::sin(a)));
        } else {
            d.pos.x += width;
        }
    }
    return true;
}

SIZE CDC::GetTextExtent(const char* text, int length) const {
    const ResolvedFont& f = impl_->resolvedFont();
    if (text && length < 0) length = int(std::strlen(text));
    SIZE s;
    s.cx = FontTextWidth(f, text, length);
    s.cy = FontTextMetrics(f).tmHeight;
    return s;
}

int CDC::GetCharWidth(UINT c) const { return FontCharWidth(impl_->resolvedFont(), c); }

bool CDC::GetTextMetrics(TEXTMETRIC* out) const {
    if (!out) return false;
    *out = FontTextMetrics(impl_->resolvedFont());
    return true;
}

bool CDC::GetOutlineTextMetrics(OUTLINETEXTMETRIC* out) const {
    if (!out) return false;
    const ResolvedFont& f = impl_->resolvedFont();
    out->otmTextMetrics = FontTextMetrics(f);
    if (f.music) {
        out->otmAscent = int(std::lround(f.em));
        out->otmDescent = -int(std::lround(f.em / 4));
    } else {
        fw::ForeignAllocations foreign;
        QFontMetricsF fm(f.qfont);
        out->otmAscent = int(std::lround(fm.ascent()));
        out->otmDescent = -int(std::lround(fm.descent()));
    }
    return true;
}

int CDC::GetTextCharset() const { return impl_->resolvedFont().charset; }
std::string CDC::GetTextFace() const { return impl_->resolvedFont().face; }

// --- lines and shapes ---

POINT CDC::MoveTo(int x, int y) {
    Impl& d = *impl_;
    POINT old = d.pos;
    d.pos = POINT{x, y};
    if (d.inPath) d.path.moveTo(x, y);
    if (d.recording) d.rec("MoveTo %d %d", x, y);
    return old;
}

bool CDC::LineTo(int x, int y) {
    Impl& d = *impl_;
    POINT from = d.pos;
    d.pos = POINT{x, y};
    if (d.recording) d.rec("LineTo %d %d", x, y);
    if (d.inPath) {
        d.path.lineTo(x, y);
        return true;
    }
    if (from.x == x && from.y == y) return true;
    d.paint([&](QPainter& p) {
        // A line sets the painter's pen alone.
        d.leavesSetUp = true;
        int ex = x, ey = y;
        const bool thin = d.penWidth() <= 1;
        if (thin) {
            // The end point is not drawn: shorten the line by one pixel along its major axis.
            // (A line along an axis keeps its other coordinate.)
            int ddx = x - from.x, ddy = y - from.y;
            if (std::abs(ddx) >= std::abs(ddy))
                ex -= (ddx > 0) - (ddx < 0), ey = from.y + (ddx && ddy ? int(std::lround(double(ddy) * (ex - from.x) / ddx)) : 0);
            else
                ey -= (ddy > 0) - (ddy < 0), ex = from.x + (ddy && ddx ? int(std::lround(double(ddx) * (ey - from.y) / ddy)) : 0);
        }
        // A solid line along an axis, drawn over a picture, is the run of pixels it covers:
        // filled as a rectangle, with the same pixels, far faster than stroked. Written straight
        // into the kept painter's picture, it needs no pen of the painter's (every call sets the
        // pen it draws with).
        const bool run = thin && (ex == from.x || ey == from.y) && fw::drawtest::ShortCuts() &&
                         d.penData->penStyle == PS_SOLID;
        const QRect runRect(QPoint(std::min(from.x, ex), std::min(from.y, ey)), QPoint(std::max(from.x, ex), std::max(from.y, ey)));
        if (run && d.fillPixels(p, runRect, ToQRgb(d.ropColor(d.penData->color)))) return;
        QPen pen = d.qpen();
        // A thin line is stroked with a pen of its own below: on a picture the line's pen is not
        // set first as well (a change of pen is a pen set up for the engine, twice a line of a
        // beam). A printed page's painter takes it all the same: a music sign printed after the
        // line takes the colour of the painter's pen.
        const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
        if (!thin || !raster) p.setPen(pen);
        if (thin) {
            if (run && pen.color().alpha() == 255 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
                !p.testRenderHint(QPainter::Antialiasing) && p.worldTransform().type() <= QTransform::TxTranslate) {
                p.fillRect(runRect, pen.color());
                return;
            }
            pen.setCapStyle(Qt::SquareCap);
            const POINT line[2] = {from, POINT{ex, ey}};
            if (d.holdStroke(p, pen, line, 2)) return;
            p.setPen(pen);
            p.drawLine(QPoint(from.x, from.y), QPoint(ex, ey));
        } else {
            const POINT line[2] = {from, POINT{x, y}};
            if (d.holdStroke(p, pen, line, 2)) return;
            p.drawLine(QPointF(from.x, from.y), QPointF(x, y));
        }
    }, d.penColor(), LineDeviceRect(d, from, POINT{x, y}));
    return true;
}

POINT CDC::GetCurrentPosition() const { return impl_->pos; }

bool CDC::Rectangle(int l, int t, int r, int b) {
    Impl& d = *impl_;
    d.rec("Rectangle %d %d %d %d", l, t, r, b);
    if (r <= l || b <= t) return false;
    d.paint([&](QPainter& p) {
        QBrush br = d.qbrush();
        if (br.style() != Qt::NoBrush) p.fillRect(QRect(l, t, r - l, b - t), br);
        int w = d.penWidth();
        if (w == 0) return;
        p.setBrush(Qt::NoBrush);
        QPen pen = d.qpen();
        p.setPen(pen);
        if (w <= 1) {
            // A solid frame one pixel wide is its four edges' runs of pixels (see LineTo): the
            // paper's frame of a page, stroked, cost as much as a bar of notes. (The stroke of a
            // frame of one pixel draws nothing.)
            if ((r - l > 1 || b - t > 1) && fw::drawtest::ShortCuts() && d.penData->penStyle == PS_SOLID && pen.color().alpha() == 255 &&
                p.compositionMode() == QPainter::CompositionMode_SourceOver && p.paintEngine() &&
                p.paintEngine()->type() == QPaintEngine::Raster && !p.testRenderHint(QPainter::Antialiasing) &&
                p.worldTransform().type() <= QTransform::TxTranslate) {
                const QColor c = pen.color();
                for (const QRect& edge : {QRect(l, t, r - l, 1), QRect(l, b - 1, r - l, 1), QRect(l, t, 1, b - t),
                                          QRect(r - 1, t, 1, b - t)})
                    if (!d.fillPixels(p, edge, c.rgba())) p.fillRect(edge, c);
                return;
            }
            p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
        } else
            p.drawRect(QRectF(l + w / 2.0, t + w / 2.0, r - l - w, b - t - w));
    }, d.shapeColor());
    return true;
}

bool CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
    Impl& d = *impl_;
    d.rec("RoundRect %d %d %d %d %d %d", l, t, r, b, w, h);
    d.paint([&](QPainter& p) {
        p.setPen(d.qpen());
        p.setBrush(d.qbrush());
        p.drawRoundedRect(QRectF(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
    });
    return true;
}

bool CDC::Ellipse(int l, int t, int r, int b) {
    Impl& d = *impl_;
    d.rec("Ellipse %d %d %d %d", l, t, r, b);
    d.paint([&](QPainter& p) {
        p.setPen(d.qpen());
        p.setBrush(d.qbrush());
        p.drawEllipse(QRectF(l, t, r - l - 1, b - t - 1));
    });
    return true;
}

bool CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    Impl& d = *impl_;
    d.rec("Arc %d %d %d %d %d %d %d %d", l, t, r, b, x1, y1, x2, y2);
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    double a1 = std::atan2(-(y1 - cy), x1 - cx) * 180 / M_PI;
    double a2 = std::atan2(-(y2 - cy), x2 - cx) * 180 / M_PI;
    double span = a2 - a1;
    if (span <= 0) span += 360;
    d.paint([&](QPainter& p) {
        p.setPen(d.qpen());
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(l, t, r - l - 1, b - t - 1), int(std::lround(a1 * 16)), int(std::lround(span * 16)));
    });
    return true;
}

bool CDC::Polygon(const POINT* pts, int count) {
    Impl& d = *impl_;
    if (!pts || count < 2) return false;
    std::string s = "Polygon";
    QPolygon poly;
    for (int i = 0; i < count; ++i) {
        poly << QPoint(pts[i].x, pts[i].y);
        if (d.recording) s += " " + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
    }
    d.rec("%s", s.c_str());
    d.paint([&](QPainter& p) {
        p.setPen(d.qpen());
        p.setBrush(d.qbrush());
        p.drawPolygon(poly, Qt::OddEvenFill);
    }, d.shapeColor());
    return true;
}

bool CDC::Polyline(const POINT* pts, int count) {
    if (!pts || count < 2) return false;
    MoveTo(pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i) LineTo(pts[i].x, pts[i].y);
    return true;
}

bool CDC::PolyBezier(const POINT* pts, int count) {
    Impl& d = *impl_;
    if (!pts || count < 4 || (count - 1) % 3 != 0) return false;
    if (d.recording) {
        std::string s = "PolyBezier";
        for (int i = 0; i < count; ++i) s += " " + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
        d.rec("%s", s.c_str());
    }
    const auto curves = [&] {
        QPainterPath path(QPointF(pts[0].x, pts[0].y));
        for (int i = 1; i + 2 < count; i += 3)
            path.cubicTo(QPointF(pts[i].x, pts[i].y), QPointF(pts[i + 1].x, pts[i + 1].y), QPointF(pts[i + 2].x, pts[i + 2].y));
        return path;
    };
    if (d.inPath) {
        d.path.moveTo(pts[0].x, pts[0].y);
        d.path.addPath(curves());
        return true;
    }
    d.paint([&](QPainter& p) {
        const QPen pen = d.qpen();
        if (pen.style() == Qt::NoPen || d.holdStroke(p, pen, pts, count)) return;
        const QPainterPath path = curves();
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }, d.penColor());
    return true;
}

bool CDC::BeginPath() {
    impl_->inPath = true;
    impl_->pathDone = false;
    impl_->path = QPainterPath();
    impl_->rec("BeginPath");
    return true;
}

bool CDC::EndPath() {
    impl_->inPath = false;
    impl_->pathDone = true;
    impl_->rec("EndPath");
    return true;
}

bool CDC::WidenPath() {
    impl_->rec("WidenPath");
    return impl_->pathDone;
}

bool CDC::StrokePath() {
    Impl& d = *impl_;
    d.rec("StrokePath");
    if (!d.pathDone) return false;
    QPainterPath path = d.path;
    d.pathDone = false;
    d.path = QPainterPath();
    d.paint([&](QPainter& p) {
        p.setPen(d.qpen());
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }, d.penColor());
    return true;
}

bool CDC::FillPath() {
    Impl& d = *impl_;
    if (!d.pathDone) return false;
    QPainterPath path = d.path;
    d.pathDone = false;
    d.path = QPainterPath();
    d.paint([&](QPainter& p) { p.fillPath(path, d.qbrush()); }, d.brushColor());
    return true;
}

// --- fills ---

void CDC::FillRect(const RECT* rect, CBrush* brush) {
    Impl& d = *impl_;
    if (!rect || !brush || !brush->data()) return;
    d.rec("FillRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
    if (rect->right <= rect->left || rect->bottom <= rect->top) return;
    auto data = brush->data();
    d.paint([&](QPainter& p) {
        QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        if (data->hollow) return;
        if (data->pattern) {
            p.setBrushOrigin(d.org.x, d.org.y);
            p.fillRect(r, QBrush(data->patternImage));
        } else {
            p.fillRect(r, ToQColor(d.ropColor(data->color)));
        }
    }, data->hollow ? std::optional<QRgb>(d.glyphs.color)
                    : data->pattern ? std::nullopt : std::optional<QRgb>(ToQColor(d.ropColor(data->color)).rgb()));
}

// As FillRect with a solid brush of the colour, without making one for the call.
void CDC::FillSolidRect(const RECT* rect, COLORREF c) {
    if (rect) FillSolidRects(rect, 1, c);
}

void CDC::FillSolidRects(const RECT* rects, int count, COLORREF c) {
    Impl& d = *impl_;
    if (!rects || count <= 0) return;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        d.rec("FillRect %d %d %d %d", r.left, r.top, r.right, r.bottom);
        any = any || (r.right > r.left && r.bottom > r.top);
    }
    if (!any) return;
    const QColor colour = ToQColor(d.ropColor(c & 0xFFFFFF));
    d.paint([&](QPainter& p) {
        for (int i = 0; i < count; ++i) {
            const RECT& r = rects[i];
            if (r.right > r.left && r.bottom > r.top) p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), colour);
        }
    }, colour.rgb());
}

bool CDC::FillRgn(const CRgn* rgn, CBrush* brush) {
    if (!rgn || !rgn->data() || !brush || !brush->data()) return false;
    for (const QRect& r : rgn->data()->region) {
        RECT rr{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        FillRect(&rr, brush);
    }
    return true;
}

void CDC::InvertRect(const RECT* rect) {
    Impl& d = *impl_;
    if (!rect) return;
    d.rec("InvertRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
    QImage* img = d.image();
    if (!img) return;
    Impl::EndPaintersOn(img);
    Blend(*img, DeviceRect(d, *rect), nullptr, QPoint(), d.clip, [](QRgb, QRgb dst) { return ~dst; });
    d.changed(DeviceRect(d, *rect));
}

bool CDC::DrawEdge(RECT* rect, UINT edge, UINT flags) {
    if (!rect) return false;
    Impl& d = *impl_;
    d.rec("DrawEdge %d %d %d %d %u %u", rect->left, rect->top, rect->right, rect->bottom, edge, flags);
    const QColor light(255, 255, 255), light2(227, 227, 227), dark(160, 160, 160), dark2(105, 105, 105);
    auto draw = [&](QColor topLeft, QColor bottomRight, RECT& r) {
        d.paint([&](QPainter& p) {
            if (flags & BF_TOP) p.fillRect(QRect(r.left, r.top, r.right - r.left, 1), topLeft);
            if (flags & BF_LEFT) p.fillRect(QRect(r.left, r.top, 1, r.bottom - r.top), topLeft);
            if (flags & BF_BOTTOM) p.fillRect(QRect(r.left, r.bottom - 1, r.right - r.left, 1), bottomRight);
            if (flags & BF_RIGHT) p.fillRect(QRect(r.right - 1, r.top, 1, r.bottom - r.top), bottomRight);
        });
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_BOTTOM) --r.bottom;
        if (flags & BF_RIGHT) --r.right;
    };
    if (edge & BDR_RAISEDOUTER) draw(light2, dark2, *rect);
    if (edge & BDR_SUNKENOUTER) draw(dark, light, *rect);
    if (edge & BDR_RAISEDINNER) draw(light, dark, *rect);
    if (edge & BDR_SUNKENINNER) draw(dark2, light2, *rect);
    return true;
}

COLORREF CDC::GetPixel(int x, int y) const {
    QImage* img = impl_->image();
    int dx = x - impl_->org.x, dy = y - impl_->org.y;
    if (!img || !img->valid(dx, dy)) return 0xFFFFFFFF;
    return FromQRgb(img->pixel(dx, dy));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    QImage* img = impl_->image();
    int dx = x - impl_->org.x, dy = y - impl_->org.y;
    if (!img || !img->valid(dx, dy)) return 0xFFFFFFFF;
    if (impl_->clip && !impl_->clip->contains(QPoint(dx, dy))) return 0xFFFFFFFF;
    Impl::EndPaintersOn(img);
    img->setPixel(dx, dy, ToQColor(c).rgb());
    return c;
}

// --- blits ---

bool CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return StretchBlt(x, y, w, h, src, sx, sy, w, h, rop);
}

bool CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    Impl& d = *impl_;
    d.rec("StretchBlt %d %d %d %d from %d %d %d %d rop %08X", x, y, w, h, sx, sy, sw, sh, unsigned(rop));
    if (w <= 0 || h <= 0) return false;
    QImage* img = d.image();
    QImage srcImg;
    const QImage* from = nullptr;
    QPoint fromTopLeft(0, 0);
    if (src) {
        QImage* si = src->impl_->image();
        if (!si) return false;
        QRect sr(sx - src->impl_->org.x, sy - src->impl_->org.y, sw, sh);
        if (img && d.target != Impl::Target::Printer && sw == w && sh == h && si->format() == QImage::Format_RGB32 &&
            si->constBits() != img->constBits() && fw::drawtest::ShortCuts()) {
            // Another picture in the blit's own format, unstretched: read where it is.
            from = si;
            fromTopLeft = sr.topLeft();
        } else {
            srcImg = si->copy(sr);  // a copy: source and target may be the same picture
            if (sw != w || sh != h)
                srcImg = srcImg.scaled(w, h, Qt::IgnoreAspectRatio,
                                       d.stretch == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
            srcImg = srcImg.convertToFormat(QImage::Format_RGB32);
            from = &srcImg;
        }
    }
    const QRgb brush = ToQColor(impl_->brushData->color).rgb();
    if (!VisitRop(rop, brush, [](auto) {})) return false;
    if (d.target == Impl::Target::Printer) {
        if (srcImg.isNull()) return false;
        d.paint([&](QPainter& p) { p.drawImage(QPoint(x, y), srcImg); });
        return true;
    }
    if (!img) return false;
    Impl::EndPaintersOn(img);
    const QRect destRect(x - d.org.x, y - d.org.y, w, h);
    VisitRop(rop, brush, [&](auto op) { Blend(*img, destRect, from, fromTopLeft, d.clip, op); });
    d.changed(destRect);
    return true;
}

bool CDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return StretchBlt(x, y, w, h, nullptr, 0, 0, w, h, rop); }

bool CDC::DrawBitmap(int x, int y, const CBitmap& bitmap) {
    Impl& d = *impl_;
    if (!bitmap.data()) return false;
    d.rec("DrawBitmap %d %d", x, y);
    QImage img = bitmap.data()->image;
    d.paint([&](QPainter& p) { p.drawImage(QPoint(x, y), img); });
    return true;
}

bool CDC::DrawBitmapTransparent(int x, int y, const CBitmap& bitmap, int sx, int sy, int w, int h, COLORREF mask) {
    Impl& d = *impl_;
    if (!bitmap.data()) return false;
    d.rec("DrawBitmapTransparent %d %d", x, y);
    QImage part = bitmap.data()->image.copy(sx, sy, w, h).convertToFormat(QImage::Format_ARGB32);
    QRgb m = ToQColor(mask).rgb() & 0xFFFFFF;
    for (int yy = 0; yy < part.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
        for (int xx = 0; xx < part.width(); ++xx)
            if ((line[xx] & 0xFFFFFF) == m) line[xx] = 0;
    }
    d.paint([&](QPainter& p) { p.drawImage(QPoint(x, y), part); });
    return true;
}

bool CDC::ScrollDC(int dx, int dy, const RECT* rect, const RECT* clip, RECT* update) {
    Impl& d = *impl_;
    QImage* img = d.image();
    if (!img || !rect) return false;
    QRect r = DeviceRect(d, *rect);
    if (clip) r = r.intersected(DeviceRect(d, *clip));
    Impl::EndPaintersOn(img);
    QImage moved = img->copy(r);
    QRect target = r.translated(dx, dy).intersected(r);
    QRect from = target.translated(-dx, -dy);
    {
        QPainter p(img);
        p.drawImage(target.topLeft(), moved.copy(from.translated(-r.topLeft())));
    }
    if (update) {
        QRegion left = QRegion(r).subtracted(QRegion(target));
        QRect b = left.boundingRect();
        *update = RECT{b.left() + d.org.x, b.top() + d.org.y, b.left() + b.width() + d.org.x, b.top() + b.height() + d.org.y};
    }
    if (d.target == Impl::Target::Window && d.widget) d.widget->update();
    return true;
}

void CDC::StartRecording() {
    impl_->recording = true;
    impl_->log.clear();
}

std::vector<std::string> CDC::TakeRecording() {
    std::vector<std::string> out = std::move(impl_->log);
    impl_->log.clear();
    impl_->recording = false;
    return out;
}

// --- printer ---

namespace {
// The PDF engine compresses each page it ends through two scratch buffers of 16 MB, taken when
// the page ends and given back after. Given back at the top of the heap they went back to the
// system each time, and every page faulted them in again (a third of a long print's time). While
// a document prints, freed memory stays with the program and later pages reuse it; at its end
// the program keeps what the C library's own limits would have kept after the first page, and
// gives back the rest.
int g_printingDocuments = 0;

void KeepFreedMemory(bool printing) {
#if defined(__GLIBC__)
    constexpr int kMb = 1024 * 1024;
    if (printing) {
        if (g_printingDocuments++ > 0) return;
        mallopt(M_MMAP_THRESHOLD, 32 * kMb);
        mallopt(M_TRIM_THRESHOLD, 256 * kMb);
        return;
    }
    if (g_printingDocuments <= 0 || --g_printingDocuments > 0) return;
    mallopt(M_TRIM_THRESHOLD, 32 * kMb);
    malloc_trim(0);
#else
    (void)printing;
#endif
}
}  // namespace

CPrinterDC::CPrinterDC() = default;
CPrinterDC::~CPrinterDC() {
    if (impl_->docStarted) EndDoc();
}

bool CPrinterDC::CreatePdf(const std::string& utf8Path, int dpi, int paperWidth, int paperHeight, int margin) {
    fw::EnsureGraphics();
    fw::SettlePrintersAhead();
    DeleteDC();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(utf8Path));
    printer->setResolution(dpi);
    QPageSize size = (paperWidth > 0 && paperHeight > 0)
                         ? QPageSize(QSizeF(paperWidth, paperHeight), QPageSize::Point, QString(), QPageSize::ExactMatch)
                         : QPageSize(QPageSize::A4);
    printer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
    printer->setFullPage(false);
    impl_->printer = std::move(printer);
    impl_->target = Impl::Target::Printer;
    impl_->logPixels = dpi;
    return true;
}

bool CPrinterDC::CreatePrinter(const std::string& printerName, int dpi) {
    fw::EnsureGraphics();
    fw::SettlePrintersAhead();
    QPrinterInfo info = printerName.empty() ? QPrinterInfo::defaultPrinter()
                                            : QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (info.isNull()) return false;
    DeleteDC();
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setResolution(dpi);
    printer->setFullPage(false);
    impl_->logPixels = printer->resolution();
    impl_->printer = std::move(printer);
    impl_->target = Impl::Target::Printer;
    return true;
}

void CPrinterDC::SetLandscape(bool landscape) {
    if (!impl_->printer || impl_->docStarted) return;
    impl_->printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void CPrinterDC::SetCopies(int copies) {
    if (!impl_->printer || impl_->docStarted) return;
    impl_->printer->setCopyCount(std::max(1, copies));
}

bool CPrinterDC::CreatePreview(int dpi, int paperWidth, int paperHeight) {
    fw::EnsureGraphics();
    DeleteDC();
    if (dpi <= 0 || paperWidth <= 0 || paperHeight <= 0) return false;
    impl_->target = Impl::Target::Printer;
    impl_->preview = true;
    impl_->logPixels = dpi;
    impl_->previewSize = QSize(std::max(1, paperWidth * dpi / 72), std::max(1, paperHeight * dpi / 72));
    return true;
}

bool CPrinterDC::DrawPreviewSide(CDC& target, const RECT& where) const {
    const Impl& d = *impl_;
    if (!d.preview || d.previewPage.isNull()) return false;
    QImage* img = target.impl()->image();
    if (!img) return false;
    Impl::EndPaintersOn(img);
    {
        QPainter p(img);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(where.left - target.impl()->org.x, where.top - target.impl()->org.y,
                          where.right - where.left, where.bottom - where.top),
                    d.previewPage);
    }
    if (target.impl()->target == Impl::Target::Window && target.impl()->widget) target.impl()->widget->update();
    return true;
}

bool CPrinterDC::StartDoc(const char* title) {
    if (impl_->preview) {
        if (impl_->docStarted) return false;
        impl_->docStarted = true;
        impl_->firstPage = true;
        return true;
    }
    if (!impl_->printer || impl_->docStarted) return false;
    impl_->printer->setDocName(QString::fromStdString(fw::ToUtf8(title ? title : "")));
    impl_->printerPainter = std::make_unique<QPainter>();
    if (!impl_->printerPainter->begin(impl_->printer.get())) {
        impl_->printerPainter.reset();
        return false;
    }
    impl_->docStarted = true;
    impl_->firstPage = true;
    KeepFreedMemory(true);
    fw::PrintCompression(true);
    return true;
}

bool CPrinterDC::StartPage() {
    if (!impl_->docStarted) return false;
    impl_->printerSetUp = false;
    if (impl_->preview) {
        // Each side starts on a fresh white sheet; the one before is let go of.
        if (impl_->printerPainter && impl_->printerPainter->isActive()) impl_->printerPainter->end();
        impl_->previewPage = QImage(impl_->previewSize, QImage::Format_RGB32);
        impl_->previewPage.fill(Qt::white);
        impl_->printerPainter = std::make_unique<QPainter>();
        return impl_->printerPainter->begin(&impl_->previewPage);
    }
    impl_->flushGlyphs();
    if (!impl_->firstPage) impl_->printer->newPage();
    impl_->firstPage = false;
    return true;
}

bool CPrinterDC::EndPage() { return impl_->docStarted; }

bool CPrinterDC::EndDoc() {
    if (!impl_->docStarted) return false;
    impl_->docStarted = false;
    if (impl_->preview) {
        if (impl_->printerPainter && impl_->printerPainter->isActive()) impl_->printerPainter->end();
        impl_->printerPainter.reset();
        return true;
    }
    impl_->flushGlyphs();
    bool ok = impl_->printerPainter->end();
    impl_->printerPainter.reset();
    if (ok && impl_->printer->outputFormat() == QPrinter::PdfFormat && !impl_->printer->outputFileName().isEmpty())
        fw::NameSubsetFonts(impl_->printer->outputFileName().toStdString());
    KeepFreedMemory(false);
    fw::PrintCompression(false);
    return ok;
}

void CPrinterDC::AbortDoc() {
    if (!impl_->docStarted) return;
    impl_->glyphs.Clear();
    impl_->printer->abort();
    impl_->docStarted = false;
    if (impl_->printerPainter && impl_->printerPainter->isActive()) impl_->printerPainter->end();
    impl_->printerPainter.reset();
    KeepFreedMemory(false);
    fw::PrintCompression(false);
}

namespace {

// The printers listed ahead (fw::ListPrintersAhead): the first listing of the process loads the
// system's printing support, tens of milliseconds that start-up spends on a thread of its own
// while it makes its windows. The next listing takes what it found; every other use of the
// printing support waits for it first, as the support is not loaded twice at once.
struct PrintersAhead {
    std::mutex mutex;
    std::future<std::vector<std::string>> listing;
};

PrintersAhead& printersAhead() {
    static PrintersAhead* ahead = new PrintersAhead;  // never destroyed: a listing may still run at exit
    return *ahead;
}

std::vector<std::string> listPrinters() {
    std::vector<std::string> out;
    QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty()) out.push_back(def.toStdString());
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        if (n != def) out.push_back(n.toStdString());
    return out;
}

}  // namespace

namespace fw {

void ListPrintersAhead() {
    EnsureGraphics();
    PrintersAhead& ahead = printersAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    if (ahead.listing.valid()) return;
    ReadyCodePages();
    try {
        ahead.listing = std::async(std::launch::async, listPrinters);
    } catch (const std::system_error&) {
        // No thread to be had: the first listing is made when it is asked for.
        return;
    }
    // The application's end waits for the listing, which works in the application's printing
    // support.
    qAddPostRoutine(SettlePrintersAhead);
}

void SettlePrintersAhead() {
    PrintersAhead& ahead = printersAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    if (ahead.listing.valid()) ahead.listing.wait();
}

std::vector<std::string> PrinterNames() {
    EnsureGraphics();
    PrintersAhead& ahead = printersAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    if (ahead.listing.valid()) {
        try {
            return ahead.listing.get();
        } catch (...) {
            // A listing that failed on its thread is made again here.
        }
    }
    return listPrinters();
}

}  // namespace fw

namespace fw::drawtest {
namespace {
std::atomic<bool> g_shortCuts{true};
[[maybe_unused]] const bool g_shortCutsReset = fw::RegisterGlobalsReset([] { g_shortCuts = true; });
}
void SetShortCuts(bool on) { g_shortCuts = on; }
bool ShortCuts() { return g_shortCuts; }
std::size_t ShowRequests() { return g_showRequests; }
RECT LastShowRequest() { return g_lastShowRequest; }
}  // namespace fw::drawtest
