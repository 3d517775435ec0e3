// Private to the framework: what the drawing objects and device contexts hold of Qt.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <QList>

#include <memory>
#include <string>
#include <vector>

#include "framework/DC.h"
#include "framework/Gdi.h"

class QPainter;
class QPrinter;

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The opaque pixel of a colour: ToQColor(c).rgb(), without a call into Qt.
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// A font as the device context uses it: either a text face through Qt, or the music face.
struct ResolvedFont {
    bool music = false;
    QFont qfont;           // text faces
    double em = 12;        // character height in pixels
    double xscale = 1.0;   // horizontal stretch from the requested width
    int escapement = 0;    // tenths of a degree
    bool bold = false, italic = false, underline = false;
    std::string face;      // the requested face name (code page)
    int charset = 1;
};

struct CGdiObject::Data {
    Kind kind = Kind::None;
    // pen
    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF color = 0;  // pen and solid brush colour
    // brush
    bool hollow = false;
    bool pattern = false;
    QImage patternImage;
    // font
    LOGFONT logFont;
    ResolvedFont font;
    // bitmap
    QImage image;
    // region
    QRegion region;
};

// Ends the painters device contexts keep on a picture, before it is changed in another way.
void EndKeptPainters(const QImage* img);

// While held, a window's DC shows the window's picture again once, when the hold ends (or the DC
// goes), round everything its calls changed, not after each call: a paint (CPaintDC) holds it.
void HoldShowing(CDC& dc, bool hold);

// Resolves a LOGFONT for a device of the given resolution (pixels per inch).
ResolvedFont ResolveFont(const LOGFONT& lf);
// The text metrics of a resolved font, in device pixels.
TEXTMETRIC FontTextMetrics(const ResolvedFont& f);
// Advance width of one character (code page code) in pixels, rounded as the device reports it.
int FontCharWidth(const ResolvedFont& f, unsigned code);
// Width of a code page text in pixels.
int FontTextWidth(const ResolvedFont& f, const char* text, int length);
namespace fw::music {
struct GlyphBatch;
}
// Draws text with its reference point (x, baseline) at the painter's origin. Music signs printed
// into a document join the batch when there is one. `plainPicture`: the caller knows the painter
// draws over a raster picture by whole pixels (no raster operation, turn or scale, the origin
// moved by whole pixels), as a kept picture's painter set up for a call does; otherwise the
// painter is asked. True when the text left the painter's hints as they were (every sign was
// copied from its picture, or there was none).
bool FontDrawText(QPainter& p, const ResolvedFont& f, double x, double baseline, const char* text, int length,
                  const QColor& color, bool antialias, fw::music::GlyphBatch* batch = nullptr,
                  bool plainPicture = false);

namespace fw::music {
// Width of music code c at em pixels and horizontal stretch, in pixels (unrounded).
double Advance(int code, double em, double xscale);
// The outline of code c with its origin at (0, 0), in pixels.
QPainterPath Outline(int code, double em, double xscale);
// Whether the font file could be loaded.
bool Loaded();
// Draws codes as glyphs of the music font as text, for a painter that writes a document (a PDF
// embeds the font once and refers to its glyphs), each code's origin at its point; the pen
// gives the colour. False, drawing nothing, when the font cannot be had as text: then the
// outlines are drawn instead.
struct PlacedCode {
    int code;
    QPointF origin;
};
// Signs printed as text and held back, all of one colour, for one painter: drawn together, one
// text object for each face and size, in place of one text object (and its colour and state)
// for each sign. Shapes of that same colour may be drawn meanwhile, as opaque paint of one
// colour gives the same page in any order; anything else is drawn only after Flush().
struct GlyphBatch {
    struct Run {
        int font = 0;
        double pixels = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QRgb color = 0;
    std::vector<Run> runs;
    bool Empty() const { return runs.empty(); }
    void Flush(QPainter& p);
    void Clear() { runs.clear(); }
};
// With a batch, the upright signs join it (the caller has flushed it if its colour differs);
// turned, stretched or cut signs are drawn at once.
bool DrawAsText(QPainter& p, const PlacedCode* codes, int count, double em, double xscale, GlyphBatch* batch = nullptr);
// A glyph of the SMuFL font by code point, its origin at (0, 0), in pixels at em; with its
// advance. Empty when the font or the glyph is missing.
QPainterPath SmuflOutline(char32_t cp, double em, double* advance);
}  // namespace fw::music

namespace fw {
// Strip id of the strip table, rendered once and cached; false when the table has none.
bool CachedStrip(int id, QImage* out);
// The system font's face when the program asks for one by an older platform's name.
QString SubstituteFace(const std::string& utf8Name);
// Names each font subset of a written PDF file with its subset tag, as its descriptor names it
// (the file's cross-reference table moved along); false when the file could not be read as
// the PDF engine writes one or not written, and is left as it was.
bool NameSubsetFonts(const std::string& utf8Path);
// A document begins (true) or ends (false) printing on this thread: while one prints, the page
// streams the PDF engine compresses are compressed at a faster level than zlib's default.
void PrintCompression(bool printing);
// The music font's family that printing registers in the font database, which the installed
// faces do not show (false for a family that was installed before).
bool IsPrintOnlyFamily(const QString& family);
}  // namespace fw
