// The drawing of the chord records in the current artist: a chord definition's suffix, the
// chord symbol as the chord library draws it (root, accidental, suffix or "?", bass after a slash
// or under a line), and the guitar frame's diagram with its name (strings, frets, nut or first
// fret number, dots, open and muted marks, barres, finger labels, capo names).
#include "notation/ChordDraw.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "framework/Arith.h"
#include "framework/StringTable.h"
#include "model/ChordRecords.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "model/ChordLib.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"
#include "model/GuitarLib.h"

namespace {

// Music glyphs: sharp, flat, natural, the minus sign, the diminished circle, the half-diminished
// circle, the major triangle; the muted-string mark.
enum : int { kSharpGlyph = 33, kFlatGlyph = 34, kNaturalGlyph = 35, kMinusGlyph = 200, kCircleGlyph = 237,
             kSlashedCircleGlyph = 238, kTriangleGlyph = 239, kMutedGlyph = 78 };

bool German() { return g_platform.noteNameStyle == CTheory::kGerman; }

// Sizes come from scaled arithmetic and can round down to 0, so the copy is held at 1 or more; the
// caller's font is left untouched.
FontRef FontAt(const FontRef& f, int size) {
    FontRef r = f;
    r.size = std::uint16_t(std::max(1, size));
    return r;
}

void Select(CArtist* a, const FontRef& f) { a->SetFontRef(f); }

// Reads the metrics of whichever font is current, so the caller must select its font first;
// Descent works the same way.
int Ascent(CArtist* a) {
    FontMetrics16 m{};
    a->GetFontMetrics(&m);
    return m.ascent;
}

int Descent(CArtist* a) {
    FontMetrics16 m{};
    a->GetFontMetrics(&m);
    return m.descent;
}

// A music glyph at a size in the current font's place.
int GlyphWidthAt(CArtist* a, int c, int size) {
    // The push and pop keep the caller's text font current, so a glyph can be measured in the
    // middle of a run of text.
    a->PushFont();
    a->SetMusicFont(std::max(1, size));
    const int w = a->GlyphWidth(c);
    a->PopFont();
    return w;
}

void GlyphAt(CArtist* a, int x, int y, int c, int size) {
    a->PushFont();
    a->SetMusicFont(std::max(1, size));
    a->DrawGlyph(x, y, c);
    a->PopFont();
}

}  // namespace

// --- fonts ------------------------------------------------------------------------------------------

FontRef chorddraw::FrameFont() {
    const FontRef& lib = GuitarLibFontRef();
    // The library's font counts only when it has both a face and a size; otherwise the default
    // below is built from a copy, leaving the shared standard font as it was.
    if (lib.face != FontRef::kNoFace && lib.size) return lib;
    FontRef f = g_draw.standardFontRefs[0];
    f.size = 16;
    f.style = FontRef::kBold;
    return f;
}

// The key is cut to its low 16 bits before the lookup, so keys that differ only above them find
// the same entry. Null means either no library or no entry, and callers treat both alike.
const CSuffix* chorddraw::FindDefinition(int key) {
    CChordLib* lib = g_platform.chordLib;
    return lib ? lib->FindEntry(std::uint16_t(key)) : nullptr;
}

// --- the suffix ----------------------------------------------------------------------------------------


namespace {

// The width of an element's text or glyph in its font at the artist's zoom (scaled) or not.
int ElementWidth(CArtist* a, const SuffixElement& e, const std::string& text, bool scaled, bool asText = false) {
    // With asText set, a glyph element is measured as ordinary text; GetElementRect does this for
    // the elements ahead of the one it wants. Empty text has no width, whatever its font.
    if (text.empty()) return 0;
    a->PushFont();
    if (scaled) a->SetFontRefScaled(e.Font());
    else a->SetFontRef(e.Font());
    const int w = CSuffix::IsGlyphText(text) && !asText ? a->GlyphWidth(static_cast<unsigned char>(text[0]))
                                                        : a->TextWidth(text.c_str());
    a->PopFont();
    return w;
}

}  // namespace

// Lays the elements out in unscaled units and converts each position to the zoom only when
// drawing. With Dx values of 20 and 40 and a first element 7 wide, the first sits at 1, the run
// goes on to 8, and the second sits at 10.
int CSuffix::Draw(int x, int y) const {
    CArtist* a = g_draw.artist;
    // An empty suffix, or a missing artist, still gives an edge one unit past x.
    int right = x + 1;
    if (!a) return right;
    const int n = GetElementCount();
    for (int i = 0, run = 0; i < n; ++i) {
        const SuffixElement& e = *GetElement(i);
        // Measured unscaled, placed at the zoom.
        run += e.Dx() / 20;
        const int relX = run;
        // Dy is not accumulated as Dx is: each element is offset from the common baseline y on its
        // own.
        const int relY = e.Dy() / 20;
        const std::string text = ElementText(e.Code());
        run += ElementWidth(a, e, text, false);
        // The run has already taken this element's Dx, so an element without text still works as a
        // spacer for those after it.
        if (text.empty()) continue;
        // The running sum is scaled as a whole, so rounding at the zoom does not build up from
        // element to element.
        const int ex = x + a->Scale(relX), ey = y + a->Scale(relY);
        a->PushFont();
        a->SetFontRefScaled(e.Font());
        int w;
        if (IsGlyphText(text)) {
            const int c = static_cast<unsigned char>(text[0]);
            a->DrawGlyph(ex, ey, c);
            w = a->GlyphWidth(c);
        } else {
            a->DrawText(ex, ey, text.c_str());
            w = a->TextWidth(text.c_str());
        }
        a->PopFont();
        // A negative Dx can pull a later element back to the left, so the edge is the furthest one
        // reached, not the last.
        right = std::max(right, ex + w);
    }
    return right;
}

// Unlike Draw, this scales each offset and width before adding, so at some zooms the result can
// differ from the drawn extent by rounding. The widest point of the run is kept because a negative
// Dx can shorten it again.
int CSuffix::GetWidth() const {
    CArtist* a = g_draw.artist;
    if (!a) return 0;
    int run = 0, widest = 0;
    for (int i = 0; i < GetElementCount(); ++i) {
        const SuffixElement& e = *GetElement(i);
        run += a->Scale(e.Dx()) / 20;
        run += ElementWidth(a, e, ElementText(e.Code()), true);
        widest = std::max(widest, run);
    }
    return widest;
}

// Gives the rectangle relative to the suffix's own origin, with y 0 on the baseline. A bad index
// or a missing artist leaves it empty; a null out does nothing.
void CSuffix::GetElementRect(RECT* out, int n) const {
    if (!out) return;
    *out = RECT{};
    CArtist* a = g_draw.artist;
    if (!a || n < 0 || n >= GetElementCount()) return;
    int left = 0;
    for (int i = 0; i < n; ++i) {
        const SuffixElement& e = *GetElement(i);
        left += a->Scale(e.Dx()) / 20 + ElementWidth(a, e, ElementText(e.Code()), true, true);
    }
    const SuffixElement& e = *GetElement(n);
    // The wanted element's own Dx is added after the loop, because it shifts this element as well
    // as those that follow.
    left += a->Scale(e.Dx()) / 20;
    const int size = a->Scale(e.Font().size);
    const int code = e.Code();
    int bottom = a->Scale(e.Dy()) / 20;
    // These three codes sit half a size lower. The top is taken from bottom, so the whole box
    // moves: at size 12 it shifts down by 6 and stays 12 high.
    if (code >= 29 && code <= 31) bottom += size / 2;
    const std::string text = ElementText(code);
    *out = RECT{left, bottom - size, left + ElementWidth(a, e, text, true), bottom};
}

// --- the chord symbol -----------------------------------------------------------------------------------

namespace {

// The root font made current at the artist's zoom.
void UseRootFont(CArtist* a) { a->SetFontRefScaled(chorddraw::ChordFont()); }

// The letter a root or bass shows: German naming calls B "H", and B flat plain "B" (its flat is
// dropped).
std::string RootText(int letter, int* accidental) {
    // The clamp keeps the index inside the seven-letter fallback below, where 0 is C and 6 is B.
    letter = std::clamp(letter, 0, 6);
    std::string text;
    // A string that fails to load and one that loads empty are treated alike, so the result always
    // holds at least a letter.
    if (!fw::LoadStringResource(CTheory::kLetterStringBase + unsigned(letter), text) || text.empty())
        text = std::string(1, "CDEFGAB"[letter]);
    // The flat is cleared through the caller's variable, so the caller must look at the accidental
    // after this call, not before. B sharp becomes "H" and keeps its sharp.
    if (letter == 6 && German()) {
        if (*accidental == CChord::kFlat) *accidental = CChord::kNoAccidental;
        else text = "H";
    }
    return text;
}

// Whatever is neither flat nor sharp gives the natural, so callers must rule out "no accidental"
// themselves first.
int AccidentalGlyph(int accidental) {
    return accidental == CChord::kFlat ? kFlatGlyph : accidental == CChord::kSharp ? kSharpGlyph : kNaturalGlyph;
}

// The accidental glyph's width in the accidental font at the zoom; 0 for none.
int AccidentalWidth(CArtist* a, int accidental) {
    if (!accidental) return 0;
    a->PushFont();
    a->SetFontRefScaled(chorddraw::AccidentalFont());
    const int w = a->GlyphWidth(AccidentalGlyph(accidental));
    a->PopFont();
    return w;
}

// The width DrawRoot takes for a spelled note, in the root font: its text and glyph, without
// the glyph's two units.
int NameWidth(CArtist* a, int letter, int accidental) {
    // This has to come before AccidentalWidth: for a German B flat it clears the local accidental,
    // and the width is then that of "B" alone.
    const std::string text = RootText(letter, &accidental);
    a->PushFont();
    UseRootFont(a);
    const int w = a->TextWidth(text.c_str());
    a->PopFont();
    return w + AccidentalWidth(a, accidental);
}

}  // namespace

FontRef chorddraw::ChordFont() {
    if (const CChordLib* lib = g_platform.chordLib) return lib->RootFont();
    FontRef f = g_draw.standardFontRefs[1];
    f.size = 14;
    f.style = 0;
    return f;
}

FontRef chorddraw::AccidentalFont() {
    FontRef f = g_platform.chordLib ? g_platform.chordLib->AccidentalFont() : FontRef{0, 16, 0, 0};
    f.face = g_draw.standardFontRefs[4].face;
    return f;
}

// Leaves the root font or the accidental font current, depending on the note. Callers wrap it in
// PushFont and PopFont, and select the root font again before drawing more text.
int chorddraw::DrawRoot(int x, int y, int letter, int accidental) {
    CArtist* a = g_draw.artist;
    if (!a) return x;
    UseRootFont(a);
    // The metrics are read while the root font is current, because the accidental's rise below is
    // measured against the letter and not against the glyph's own font.
    FontMetrics16 m{};
    a->GetFontMetrics(&m);
    const std::string text = RootText(letter, &accidental);
    a->DrawText(x, y, text.c_str());
    x += a->TextWidth(text.c_str());
    if (accidental) {
        x += 1;
        a->SetFontRefScaled(AccidentalFont());
        const int glyph = AccidentalGlyph(accidental);
        // A flat rises half as far as a sharp or natural. With ascent 12 and descent 4, the flat
        // goes up 2 and the others 4.
        const int rise = accidental == CChord::kFlat ? (m.ascent - m.descent) / 4 : (m.ascent - m.descent) / 2;
        a->DrawGlyph(x, y - rise, glyph);
        x += a->GlyphWidth(glyph) + 1;
    }
    return x;
}

int chorddraw::DrawChordSymbol(int x, int y, int rootLetter, int rootAccidental, int bassLetter, int bassAccidental,
                               bool hasBass, bool bassBelow, int key) {
    CArtist* a = g_draw.artist;
    if (!a) return x;
    a->PushFont();
    int right = DrawRoot(x, y, rootLetter, rootAccidental);
    const CSuffix* suffix = FindDefinition(key);
    // Without a definition the bass is skipped too, and the returned edge is the root's, before
    // the "?".
    if (!suffix) {
        UseRootFont(a);
        a->DrawText(right, y, "?");
        a->PopFont();
        return right;
    }
    right = suffix->Draw(right, y);
    if (hasBass) {
        // DrawRoot may have left the accidental font current, so the root font is selected again
        // before the slash or the bass letter is measured.
        UseRootFont(a);
        if (!bassBelow) {
            int bx = right + a->Scale(1);
            a->DrawText(bx, y, "/");
            bx += a->TextWidth("/") + a->Scale(1);
            right = std::max(right, DrawRoot(bx, y, bassLetter, bassAccidental));
        } else {
            const int lineY = y + a->Scale(3);
            a->MoveTo(x, lineY);
            a->LineTo(right, lineY);
            // RootText may clear the accidental it is given, so it gets a copy and bassAccidental
            // stays intact for DrawRoot.
            int shown = bassAccidental;
            const std::string letter = RootText(bassLetter, &shown);
            int w = a->TextWidth(letter.substr(0, 1).c_str());
            if (bassAccidental >= CChord::kSharp && bassAccidental <= CChord::kNatural)
                w += AccidentalWidth(a, bassAccidental);
            // From x 100 to right 140, a bass 12 wide starts at 114. One 50 wide starts at 95,
            // left of the chord, and may also end beyond it, hence the max on the right edge
            // below.
            const int bx = x + (right - x - w) / 2;
            const int by = lineY + a->Scale(ChordFont().size - 1);
            right = std::max(right, DrawRoot(bx, by, bassLetter, bassAccidental));
        }
    }
    a->PopFont();
    return right;
}

// Measures all parts first to find the starting x, then draws them in the order root, suffix,
// slash, bass, each starting at the edge the previous one returned.
int chorddraw::DrawEntry(int lowestPitch, const CSuffix& entry, const RECT& box) {
    CArtist* a = g_draw.artist;
    if (!a) return box.left;
    a->PushFont();
    int w = entry.GetWidth();
    UseRootFont(a);
    SpelledNote root{}, bass{};
    const bool named = lowestPitch != -1;
    const bool slash = named && entry.IsInverted();
    if (named) {
        // The root is found from the lowest note: with lowest pitch 64 and a root offset of 8, 72
        // % 12 gives 0, a C, while the bass below is 64 % 12, or 4, an E.
        CTheory::SpellPitch((lowestPitch + entry.GetRootOffset()) % 12, 0, root);
        w += NameWidth(a, root.step, root.accidental);
        if (slash) {
            CTheory::SpellPitch(lowestPitch % 12, 0, bass);
            UseRootFont(a);
            w += a->TextWidth("/") + NameWidth(a, bass.step, bass.accidental);
        }
    }
    // An entry wider than the box keeps its left edge just inside and runs over on the right, so
    // its root stays readable.
    int x = std::max(int((box.left + box.right) / 2) - w / 2, int(box.left) + 1);
    const int y = int((box.top + box.bottom) / 2) + 4;
    if (named) x = DrawRoot(x, y, root.step, root.accidental);
    x = entry.Draw(x, y);
    if (slash) {
        UseRootFont(a);
        a->DrawText(x, y, "/");
        x += a->TextWidth("/");
        x = DrawRoot(x, y, bass.step, bass.accidental);
    }
    a->PopFont();
    return x;
}

// The size must already be scaled, since the font is set without the zoom, but the suffix measures
// itself at the artist's zoom. ChordBehaviour::GetBounds therefore sets the item's zoom before
// calling this.
int chorddraw::ChordSymbolWidth(int size, int rootAccidental, int bassAccidental, bool hasBass, bool bassBelow,
                                int key, int slashSpace) {
    CArtist* a = g_draw.artist;
    if (!a) return 0;
    a->PushFont();
    Select(a, FontAt(ChordFont(), size));
    int w = a->TextWidth("C");
    if (rootAccidental) w += a->TextWidth("#");
    if (const CSuffix* suffix = FindDefinition(key)) w += suffix->GetWidth();
    else w += a->TextWidth("?");
    // A bass below the line adds no width here; only one after a slash does.
    if (hasBass && !bassBelow) {
        w += a->TextWidth("/") + a->TextWidth("C") + slashSpace;
        if (bassAccidental) w += a->TextWidth("#");
    }
    a->PopFont();
    return w;
}

// --- the guitar frame ---------------------------------------------------------------------------------

namespace {

// Sizes of the frame's parts: S between strings, F between frets, L the line thickness, D the
// dots, N the name's font, M the muted mark and B the fret number's font.
struct Measures {
    int S, F, L, D, N, M, B;
};

// Both 0 and 100 percent give the base sizes. Otherwise S, F and L scale by p and the rest by p -
// 1: at 201, S is 10, L is 2, D is 8 and M is 36. L never drops below 1, so lines stay visible.
Measures MeasuresAt(int p) {
    Measures m{5, 5, 1, 4, chorddraw::FrameFont().size, 18, 8};
    if (p != 0 && p != 100) {
        m.S = MulDiv(5, p, 100);
        m.F = MulDiv(5, p, 100);
        m.L = std::max(1, MulDiv(1, p, 100));
        m.D = MulDiv(m.D, p - 1, 100);
        m.N = MulDiv(m.N, p - 1, 100);
        m.M = MulDiv(m.M, p - 1, 100);
        m.B = MulDiv(m.B, p - 1, 100);
    }
    return m;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The frame font at a size, its style kept or plain.
void FrameFontAt(CArtist* a, int size, bool plain = false) {
    FontRef f = FontAt(chorddraw::FrameFont(), size);
    if (plain) f.style = 0;
    a->SetFontRef(f);
}

}  // namespace

// Draws character by character, centred on cx by an estimated width. It returns that full
// estimate, not the distance actually drawn; callers halve it to place brackets.
int CGuitarFrame::DrawName(int cx, int y, int lineWidth, int size, const std::string& text) {
    CArtist* a = g_draw.artist;
    if (!a) return 0;
    a->PushFont();
    FrameFontAt(a, size);
    // Measure: brackets and letters other than b, o and ^ whole; everything else two thirds.
    int width = 0;
    for (char ch : text) {
        const char s[2] = {ch, 0};
        const int w = a->TextWidth(s);
        const bool letter = std::isalpha(static_cast<unsigned char>(ch)) && ch != 'b' && ch != 'o';
        width += ch == '[' || ch == ']' || letter ? w : w * 2 / 3;
    }
    int x = cx - (width + 1) / 2;
    bool small = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        // The byte 198 stands for the same triangle as '^'. It must be replaced before the
        // double-byte test below, which would otherwise take it for a lead byte and swallow the
        // next character.
        if (static_cast<unsigned char>(ch) == 198) ch = '^';
        // A digit switches to small raised text until the next slash. In "C7sus4/G" everything
        // from the 7 to the 4 is small, and the slash and the G are full size again.
        if (ch == '/') small = false;
        // A double-byte character is drawn whole.
        if (static_cast<unsigned char>(ch) >= 0x81 && i + 1 < text.size()) {
            const char s[3] = {ch, text[i + 1], 0};
            // The character before may have left the smaller font current, so the full size is set
            // again.
            FrameFontAt(a, size);
            a->DrawText(x, y, s);
            x += a->TextWidth(s);
            ++i;
            continue;
        }
        if (ch == 'b' || ch == '#' || ch == '^') {
            const int glyph = ch == 'b' ? kFlatGlyph : ch == '#' ? kSharpGlyph : kTriangleGlyph;
            // Accidentals and the triangle are drawn larger than the text and raised: at size 16
            // the glyph is 20 and goes up 6.
            const int gs = size * 5 / 4;
            GlyphAt(a, x, y - (size / 8 + size / 4), glyph, gs);
            x += GlyphWidthAt(a, glyph, gs) + 1;
            continue;
        }
        if (IsDigit(ch)) small = true;
        const bool bracket = ch == '(' || ch == ')' || ch == '[' || ch == ']';
        const char s[2] = {ch, 0};
        if (small || bracket) {
            FrameFontAt(a, size * 7 / 8);
            a->DrawText(x, y - size / 8, s);
        } else {
            FrameFontAt(a, size);
            a->DrawText(x, y, s);
        }
        // Measured in the font just used for drawing, so small and full-size characters each
        // advance by their own width.
        x += a->TextWidth(s);
    }
    a->PopFont();
    (void)lineWidth;
    return width;
}

// Puts the bass on y and the main name one line height above it, with the rule between. It returns
// half of the wider part, whereas DrawName returns a full width.
int CGuitarFrame::DrawStackedName(int cx, int y, int lineWidth, int size, const std::string& main, const std::string& bass) {
    CArtist* a = g_draw.artist;
    if (!a) return 0;
    a->PushFont();
    FrameFontAt(a, size);
    const int ascent = Ascent(a), descent = Descent(a);
    const int wb = DrawName(cx, y, lineWidth, size, bass);
    const int mainY = y - ascent - descent;
    const int wm = DrawName(cx, mainY, lineWidth, size, main);
    const int w = std::max(wb, wm);
    // On screen the rule sits one unit lower than in print.
    const int lineY = mainY + descent + (g_draw.printingDC ? 0 : 1);
    a->FillRectRgnAt(cx - w / 2, lineY, cx + w / 2, lineY, lineWidth * 10);
    a->PopFont();
    return w / 2;
}

// Builds the name as shown: moved up by the capo first, then put into German naming. "Bbm7/F" with
// capo 2 becomes "Cm7/G"; an A with capo 2 becomes B and then, in German, "H".
std::string CGuitarFrame::GetDisplayName(bool german) const {
    std::string name(GetName());
    const int capo = GetCapo();
    if (capo > 0 && !name.empty()) {
        // The root's semitone moved by the capo, spelled in C major: sharps.
        static const char* const kCMajor[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        int letter = 0, accidental = 0, semitone = 0;
        std::string out;
        if (DecodeChordRoot(GetRoot(), &letter, &accidental, &semitone)) out = kCMajor[(semitone + capo) % 12];
        else out = name.substr(0, 1);
        // Finds where the suffix begins, past the letter and one accidental: in "Bbm7/F" it starts
        // at 2 and the slash is at 4, which leaves "m7".
        std::size_t rest = 1;
        if (rest < name.size() && (name[rest] == '#' || name[rest] == 'b')) ++rest;
        const std::size_t slash = name.find('/');
        out += name.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
        if (slash != std::string::npos) {
            out += "/";
            // The bass is moved from the record's own value, not from the text; the text after the
            // slash is copied unchanged only when that value cannot be decoded.
            if (DecodeChordRoot(GetBass(), &letter, &accidental, &semitone)) out += kCMajor[(semitone + capo) % 12];
            else out += name.substr(slash + 1);
        }
        name = out;
    }
    if (german && !name.empty() && name[0] == 'B') {
        if (name.size() > 1 && name[1] == 'b') name.erase(1, 1);
        else name[0] = 'H';
    }
    return name;
}

// Returns the centre x of the frame, which GuitarFrameBehaviour::Draw stores as the drawn point.
// The sizes from MeasuresAt are already scaled, so fonts are set without the artist's zoom.
int CGuitarFrame::DrawDiagram(int x, int y, int percent, int lineSpacing, bool showName) const {
    CArtist* a = g_draw.artist;
    if (!a) return x;
    const Measures m = MeasuresAt(percent);
    a->PushFont();
    FrameFontAt(a, m.N);
    const int strings = GetStrings();
    const int frets = GetFrets();
    const bool nameOnly = IsNameOnly();
    const int gridHeight = nameOnly ? m.F : frets * m.F;
    // For a name alone, top0 goes below y so that the shared name formula further down lands on
    // the line: at 100 percent y + 7 - 1 - 5 - 1 is y.
    const int top0 = nameOnly ? y + m.F + 2 * m.L : y - 4 * m.F;
    const int W = std::max(0, strings - 1) * m.S;
    a->SetPenWidth(m.L * 10);
    const int cx = x + (lineSpacing + 1) / 2;
    const int left = cx - (W + 1) / 2;
    // top moves down past the nut, while top0 stays put: the open and muted marks, the barres and
    // the name are all placed from top0.
    int top = top0;
    int labelRow = 0;
    if (!nameOnly) {
        if (GetBaseFret() == 0) {
            a->FillRectRgnAt(left, top, left + W, top + m.L, m.L * 10);
            top += m.L;
        } else {
            a->PushFont();
            FrameFontAt(a, m.B, true);
            // The base fret counts from 0 and the capo is added: base fret 4 shows "5fr", and with
            // capo 2 "7fr".
            const std::string number = std::to_string(GetBaseFret() + 1 + GetCapo()) + "fr";
            a->DrawText(left + W + (m.S + 1) / 2, top + m.S, number.c_str());
            a->PopFont();
        }
        a->PushFont();
        FrameFontAt(a, m.N * 3 / 4);
        const int A = Ascent(a);
        for (int k = 0; k < strings; ++k) {
            const int xk = left + k * m.S;
            a->FillRectRgnAt(xk, top, xk, top + gridHeight, m.L * 10);
            // Fingers are indexed from the left string, but string frets and barre frets from the
            // right: of six strings, the leftmost reads finger 0 and string fret 5.
            const int finger = GetFinger(k);
            // 5 is the thumb, 1 to 4 are numbers, and other values draw nothing. labelRow stays 0
            // unless some label is drawn, and later pushes a name below the grid clear of the
            // labels.
            if (finger == 5) a->DrawTextCentered(xk, top + gridHeight + A, "T"), labelRow = A;
            else if (finger >= 1 && finger <= 4) a->DrawNumberCentered(xk, top + gridHeight + A, finger), labelRow = A;
        }
        a->PopFont();
        for (int f = 0; f <= frets; ++f) a->FillRectRgnAt(left, top + f * m.F, left + W, top + f * m.F, m.L * 10);
        for (int k = 0; k < strings; ++k) {
            const int xk = left + k * m.S;
            const int v = GetStringFret(strings - k - 1);
            // 0 is an open string, -1 a muted one, and 1 or more a dot in that row of the grid;
            // row 1 starts right at top.
            if (v == 0) {
                a->FillOval(xk, (top0 - m.L) - m.D, m.D, m.D, false);
            } else if (v == -1) {
                GlyphAt(a, xk - (m.D + 1) / 2, (top0 - m.L) - 3 * m.L / 2, kMutedGlyph, m.M);
            } else if (v >= 1) {
                a->FillOval(xk, top + (v - 1) * m.F, m.D, m.F, true);
            }
        }
        // Barres: from a string to the last following one of the same barre fret, ending before a
        // string fretted lower.
        bool covered[kMaxStrings][kMaxStrings + 1] = {};
        for (int k = 0; k < strings; ++k) {
            const int f = GetBarreFret(strings - k - 1);
            // The range check comes before covered is read, as f is its second index. A string
            // already under a barre of this fret does not start a shorter curve of its own.
            if (f <= 0 || f > kMaxStrings || covered[k][f]) continue;
            int end = k;
            for (int j = k + 1; j < strings; ++j) {
                // Open and muted strings hold 0 and -1, so they end the barre as well. Strings
                // fretted higher may lie between: barre fret 1 on the outer two of six strings
                // gives one curve across all of them.
                if (GetStringFret(strings - j - 1) < f) break;
                if (GetBarreFret(strings - j - 1) == f) end = j;
            }
            if (end == k) continue;
            for (int j = k; j <= end; ++j) covered[j][f] = true;
            const int xk = left + k * m.S, xe = left + end * m.S;
            const int yb = (top0 - m.L) + (f - 1) * m.F;
            // The curve peaks one fret height up, or slightly less when it spans just two
            // neighbouring strings.
            const POINT pts[3] = {{xk, yb}, {(xk + xe) / 2, yb - m.F + (end == k + 1 ? m.L : 0)}, {xe, yb}};
            a->DrawCurve(pts, m.L * 20, 0);
        }
    }
    if (showName) {
        int yName = (top0 - m.L) - m.S - 1;
        const std::string stored(GetName());
        const std::string shown = GetDisplayName(German());
        std::string mainPart, bassPart;
        const bool stacked = IsBassBelow() && SplitSlashName(shown, &mainPart, &bassPart);
        // The capo mode counts only with a capo set, and its lowest bit wins when both bits are
        // on.
        const int capoMode = GetCapo() > 0 ? GetCapoMode() : 0;
        int half = 0;
        if (!stacked) {
            if (capoMode & 1) {
                // Mode 1 puts the moved name in the usual place with the stored one in brackets
                // above it. Mode 2 keeps the stored name above the grid and puts the moved one
                // underneath.
                half = DrawName(cx, yName, m.L, m.N, shown) / 2;
                DrawName(cx, yName - m.N, m.L, m.N, "[" + stored + "]");
            } else if (capoMode & 2) {
                DrawName(cx, top0 + gridHeight + m.N + labelRow, m.L, m.N, shown);
                half = DrawName(cx, yName, m.L, m.N, stored) / 2;
            } else {
                half = DrawName(cx, yName, m.L, m.N, shown) / 2;
            }
            yName += m.L;
        } else {
            // The bass part still begins with its slash, which the rule replaces, so the first
            // character is dropped. The result is already a half width and is not halved again.
            half = DrawStackedName(cx, yName, m.L, m.N, mainPart, bassPart.substr(1)) + m.L;
            std::string sm, sb;
            if ((capoMode & 3) && SplitSlashName(stored, &sm, &sb)) {
                const int at = (capoMode & 1) ? yName - 2 * m.N : top0 + gridHeight + 2 * m.N + labelRow;
                DrawStackedName(cx, at, m.L, m.N, "[" + sm + "]", "[" + sb.substr(1) + "]");
            }
            // From here on yName serves only the brackets, which for a stacked name must start
            // from the upper part.
            yName -= m.N + m.L;
        }
        if (IsParenthesised()) {
            // The bar item's bracket pair around the name's extent, tall round a stacked name.
            a->PushFont();
            const int right = cx + half + (stacked ? 0 : m.L);
            const_cast<CGuitarFrame*>(this)->DrawEndGlyphs(cx - half, right, yName, chorddraw::FrameFont().size, stacked);
            a->PopFont();
        }
    }
    // The pen goes back to 20, the same width ChordBehaviour::Draw leaves behind.
    a->SetPenWidth(20);
    a->PopFont();
    return cx;
}
