// Drawing the score's words and single signs: tempo marks, texts and page texts' layouts, lyric
// syllables with their hyphens and extenders, and symbols. Each draws against the current bar,
// staff and artist and keeps no drawing state of its own.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "framework/CodePage.h"
#include "model/Bar.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "model/ViewDragGlobals.h"

namespace {

// The staff's y of a vertical offset (1/120 of a line space a unit), as every item places them.
int StaffY(CStaff* staff, int offset) { return staff->OffsetToY(offset); }

// The x of an item's bar position with its offset.
int ItemX(CBar* bar, CStaff* staff, const CBarItem& item, int offset) {
    return bar->FractionToX(item.PositionField()) + staff->ScaleOffset(offset);
}

bool Printing() { return g_draw.printingDC; }

// Without a current document this is false, and printing overrides the document's setting, so
// marks shown only for editing stay off the printed page.
bool ShowsHidden() {
    const CZelDoc* doc = g_model.currentDoc;
    return doc && DocLocation(doc)->hiddenObjects && !Printing();
}

// The selected bit alone is not enough: during a drag or while printing a selected item is
// coloured like the others. Code that cares about the selection itself tests IsSelectedBit
// directly.
bool HighlightOf(const CBarItem& item) { return item.IsSelectedBit() && !g_draw.dragInProgress && !Printing(); }

// A fixed text field read raw: at most `size` bytes, ended within the field.
std::string FixedText(const CBarItem& item, int at, int size) {
    const char* p = reinterpret_cast<const char*>(item.Bytes() + at);
    // The last byte of the field is never read, so a 32-byte field with no terminator yields 31
    // characters instead of running on into the next field.
    return std::string(p, strnlen(p, std::size_t(size - 1)));
}

// Saves the artist's font for the length of a block. The destructor restores it on every way out,
// so the drawing code may change fonts freely and return early.
struct FontScope {
    CArtist* a;
    explicit FontScope(CArtist* a) : a(a) { a->PushFont(); }
    ~FontScope() { a->PopFont(); }
};

FontRef FontAt(const CBarItem& item, int at) {
    FontRef f;
    // The bytes are copied because a record offset need not be aligned for a FontRef. The result
    // is a copy, so changing it leaves the item as it was.
    std::memcpy(&f, item.Bytes() + at, sizeof f);
    return f;
}

// The current map's music face wins over the default one. Symbols compare their own face with this
// to decide between drawing a glyph and drawing an ordinary character.
std::uint16_t WordMusicFace() { return g_draw.fontMap ? g_draw.fontMap->musicFace : g_draw.defaultMusicFontRef.face; }

}  // namespace

// --- tempo marks ----------------------------------------------------------------------------------

std::string FormatTempo(int tempo) {
    char text[32];
    // The tempo is held in hundredths. 12000 gives "120", 12050 gives "120.50" and 9605 gives
    // "96.05", where %02d keeps the zero that would otherwise be lost.
    if (tempo % 100 == 0) {
        std::snprintf(text, sizeof text, "%d", tempo / 100);
        return text;
    }
    const lconv* lc = std::localeconv();
    // A locale with no decimal point, or an empty one, falls back to a full stop, so the whole
    // part and the hundredths cannot run together.
    const char* separator = lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point : ".";
    std::snprintf(text, sizeof text, "%d%s%02d", tempo / 100, separator, tempo % 100);
    return text;
}

void TempoBehaviour::DrawShape(CBarItem& item) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    // The size test has to come before the cast and the raw reads below, which take fields at
    // fixed offsets up to the end of a CTempo record.
    if (!a || !bar || !staff || item.RecordSizeField() < CTempo::kSize) return;
    auto& t = static_cast<CTempo&>(item);
    FontScope font(a);
    const std::uint8_t flags = item.Bytes()[CTempo::kUnit];
    const std::uint8_t eq = item.Bytes()[CTempo::kEquation];
    const std::string text = FixedText(item, CTempo::kText, CTempo::kTextSize);
    // Drawing changes the record here: an empty text loses its shown bit. The local flags still
    // hold the old value, which is why the next line tests the text again.
    if (text.empty()) item.Bytes()[CTempo::kUnit] = std::uint8_t(flags & ~CTempo::kTextShownBit);
    const bool textShown = (flags & CTempo::kTextShownBit) && !text.empty();
    const bool metronome = (flags & CTempo::kMetronomeShownBit) != 0;
    const bool swing = (eq & CTempo::kSwingBit) != 0;
    const bool selected = HighlightOf(item);
    const bool showHidden = ShowsHidden();
    const bool nothing = !textShown && !metronome && !swing;
    const bool grey = nothing || item.IsHidden();
    // A mark with nothing to show, or a hidden one, is drawn only while hidden marks show or
    // it is selected.
    if (grey && !showHidden && !item.IsSelectedBit()) return;
    item.SetDrawColor(selected);
    // The selection colour takes precedence over the grey. While a hidden mark is being dragged,
    // selected is false, so it is drawn grey.
    if (grey && !selected) a->SetRoleColor(8);
    int x = ItemX(bar, staff, item, t.GetX());
    int y = StaffY(staff, t.GetY());
    // Taken before x and y move along the mark, so it records the item's own anchor and not the
    // end of what was drawn.
    g_model.drawnPoint = POINT{x, y};
    const int space = staff->Space();
    if (textShown) {
        item.UseFont(FontAt(item, CTempo::kTextFont));
        a->DrawText(x, y, text.c_str());
        // The stored metronome offsets count only after a shown text. Without one, the metronome
        // starts at the item's own point.
        x += a->TextWidth(text.c_str()) + space / 2 + staff->ScaleOffset(rec::Get<std::int16_t>(&item, CTempo::kMetronomeX));
        y += staff->ScaleOffset(rec::Get<std::int16_t>(&item, CTempo::kMetronomeY));
    }
    const bool parens = (flags & CTempo::kParenthesesBit) != 0;
    int parenX = x;
    int h = 0;
    int glyphLine = y;
    const int glyphSize = item.ScaleToView(item.Bytes()[CTempo::kGlyphSize]);
    // The metronome is also drawn when its bit is off, if hidden marks show or if a selected mark
    // has nothing else to show. Otherwise such a mark would leave nothing on the screen to see or
    // pick.
    if (metronome || showHidden || (selected && nothing)) {
        a->SetMusicFont(glyphSize);
        // Room for the opening parenthesis is made here only when no swing follows. With a swing,
        // that branch sets parenX itself, so if both parts are drawn the parentheses enclose the
        // swing alone.
        if (parens && !swing) {
            parenX = x;
            x += space;
        }
        const int w = a->GlyphWidth(32);
        h = w / 2;
        // Note glyphs sit half the width of glyph 32 above the text baseline. The same half width,
        // h, is the gap around the dot and the equals sign.
        glyphLine = y - h;
        const int unit = 64 + t.GetBeatUnit();
        a->DrawGlyph(x, glyphLine, unit);
        x += a->GlyphWidth(unit);
        if (t.IsDotted()) {
            // The dot takes h before it and h / 2 after it. GetPartBounds allows 3 * h / 2 for the
            // same step, so the two must change together.
            x += h;
            a->DrawGlyph(x, glyphLine, 199);
            x += h / 2;
        }
        item.UseFont(FontAt(item, CTempo::kNumberFont));
        x += h;
        a->DrawCharEx(x, y, '=');
        x += a->CharWidth('=') + h;
        // The kind chooses what stands right of the equals sign: 1 a second note, 2 the stored
        // text, 3 the tempo with its hundredths dropped, anything else the full tempo. A value of
        // 12050 gives "120" for kind 3 and "120.50" for the default.
        const int kind = item.Bytes()[CTempo::kNumberKind];
        if (kind == 1) {
            a->SetMusicFont(glyphSize);
            // The upper four bits of the equation byte pick the second note's glyph, so 0x30 gives
            // 64 + 3 = 67.
            const int second = 64 + (eq >> 4);
            a->DrawGlyph(x, glyphLine, second);
            x += a->GlyphWidth(second);
            if (eq & CTempo::kSecondDottedBit) {
                x += h;
                a->DrawGlyph(x, glyphLine, 199);
                x += h / 2;
            }
            item.UseFont(FontAt(item, CTempo::kNumberFont));
        } else {
            std::string number;
            if (kind == 2) number = FixedText(item, CTempo::kNumberText, CTempo::kTextSize);
            else if (kind == 3) number = std::to_string(t.GetValue() / 100);
            else number = FormatTempo(t.GetValue());
            if (!number.empty()) {
                a->DrawText(x, y, number.c_str());
                x += a->TextWidth(number.c_str());
            }
        }
    }
    if (swing) {
        a->SetMusicFont(glyphSize);
        const int w = a->GlyphWidth(32);
        // h is worked out again, rounded up this time, since the metronome branch may have been
        // skipped. In that case glyphLine is still the plain baseline y.
        h = (w + 1) / 2;
        if (parens) {
            parenX = x + h;
            x = parenX + h;
        }
        // The whole figure is laid out in multiples of w from x: two heads at 1 and 3, the equals
        // sign near 5, two more heads at 7 and 9. Changing one multiple means moving the lines and
        // the bracket that hang on it.
        const int k = a->GlyphWidth(107);
        const int stemX = a->GlyphWidth(116) - 1;
        // Stems rise three and a half widths above the glyph line; with w = 8 that is 28.
        const int top = glyphLine - 7 * w / 2;
        // Draws a head at hx and a stem upward from its right edge. The stem is one unit inside
        // the glyph's width so that it touches the head.
        const auto head = [&](int hx) {
            a->DrawGlyph(hx, glyphLine, 116);
            a->Line(hx + stemX, glyphLine, hx + stemX, top);
        };
        head(x + w);
        head(x + 3 * w);
        // A thick line joins the tops of the first two stems. The pair on the other side of the
        // equals sign is left unjoined.
        a->LineWidth(x + w + stemX, top, x + 3 * w + stemX, top, item.ScaleToView(45));
        item.UseFont(FontAt(item, CTempo::kNumberFont));
        a->DrawCharEx(x + 5 * w - k, y, '=');
        a->SetMusicFont(glyphSize);
        head(x + 7 * w);
        head(x + 9 * w);
        a->DrawGlyph(x + 9 * w + stemX, top, 73);
        a->SetPenWidth(20);
        // The bracket over the second pair lies h above the stem tops. It is drawn in two halves
        // with a short downward tick at each outer end, leaving a gap for the 3.
        const int b = top - h;
        a->Line(x + 7 * w + k, b, x + 8 * w + h + k, b);
        a->Line(x + 7 * w + k, b, x + 7 * w + k, b + h);
        const FontRef number = FontAt(item, CTempo::kNumberFont);
        // The 3 is set at half the number font's size, with its baseline a fifth of that size
        // below the bracket line. For a scaled size of 20 that means a size of 10, placed 4 lower.
        a->SetFont(number.face, item.ScaleToView(number.size) / 2, 3);
        const int digitX = x + 8 * w + h + 2 * k;
        a->DrawCharEx(digitX, b + item.ScaleToView(number.size) / 5, '3');
        a->SetMusicFont(glyphSize);
        const int p = digitX + a->GlyphWidth(243) + k;
        a->Line(p, b, p + w + h - k, b);
        a->Line(p + w + h - k, b, p + w + h - k, b + h);
        // Ends k past the bracket's right tick, so that a closing parenthesis clears it.
        x = p + w + h;
        item.UseFont(FontAt(item, CTempo::kNumberFont));
    }
    if (parens && (metronome || swing || selected)) {
        const FontRef number = FontAt(item, CTempo::kNumberFont);
        // Parentheses use the number's face at one and a half times its size, so a scaled 20
        // becomes 30. They are raised by h to stand around the notes.
        a->SetFont(number.face, item.ScaleToView(number.size) * 3 / 2, 0);
        a->DrawText(parenX, y - h, "(");
        a->DrawText(x, y - h, ")");
    }
    item.ResetDrawColor();
}

// Part 0 asks for the text, part 1 for the metronome together with the swing, and any other value
// for both joined. A part that is not shown gives an empty rectangle, as does a lack of artist,
// bar or staff.
RECT* TempoBehaviour::GetPartBounds(CScoreItem& scoreItem, RECT* rect, int part) const {
    *rect = RECT{};
    auto& item = static_cast<CBarItem&>(scoreItem);
    item.VerifyTrack();
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || item.RecordSizeField() < CTempo::kSize) return rect;
    auto& t = static_cast<CTempo&>(item);
    FontScope font(a);
    const std::uint8_t flags = item.Bytes()[CTempo::kUnit];
    const std::uint8_t eq = item.Bytes()[CTempo::kEquation];
    const std::string text = FixedText(item, CTempo::kText, CTempo::kTextSize);
    const int x = ItemX(bar, staff, item, t.GetX());
    const int y = StaffY(staff, t.GetY());
    // Starts with no width. Further down, right > left is the test for whether the text is shown
    // at all.
    RECT textPart{x, y, x, y};
    if ((flags & CTempo::kTextShownBit) && !text.empty()) {
        item.UseFont(FontAt(item, CTempo::kTextFont));
        // The height above the baseline comes from the 16-bit value two bytes into the stored font
        // reference, scaled to the view, and not from measured font metrics.
        textPart = RECT{x, y - item.ScaleToView(rec::Get<std::int16_t>(&item, CTempo::kTextFont + 2)), x + a->TextWidth(text.c_str()), y};
    }
    // Returns before the growth for parentheses at the end, so a request for the text alone is
    // never widened by them.
    if (part == 0) {
        if (textPart.right > textPart.left) *rect = textPart;
        return rect;
    }
    const bool swing = (eq & CTempo::kSwingBit) != 0;
    int left = textPart.right > textPart.left ? textPart.right + staff->ScaleOffset(rec::Get<std::int16_t>(&item, CTempo::kMetronomeX)) : x;
    RECT metro{left, y, left, y};
    int h = 0;
    const int glyphSize = item.ScaleToView(item.Bytes()[CTempo::kGlyphSize]);
    if ((flags & CTempo::kMetronomeShownBit) || ShowsHidden()) {
        a->SetMusicFont(glyphSize);
        h = a->GlyphWidth(32) / 2;
        // y grows downwards, so the smaller value is the higher edge. The metronome's box reaches
        // at least as high as the text's box beside it.
        metro.top = std::min<LONG>(textPart.top, y - glyphSize);
        const int unit = 64 + t.GetBeatUnit();
        int width = a->GlyphWidth(unit) + h + (t.IsDotted() ? 3 * h / 2 : 0);
        item.UseFont(FontAt(item, CTempo::kNumberFont));
        width += a->CharWidth('=') + a->TextWidth(FormatTempo(t.GetValue()).c_str());
        metro.right = left + width;
    }
    if (swing) {
        // The swing's size is reckoned in staff spaces and not glyph by glyph: at least two above
        // the baseline and eight across, so 80 wide for a space of 10.
        metro.top = std::min<LONG>(metro.top, y - 2 * staff->Space());
        metro.right += 8 * staff->Space();
    }
    const bool metroShown = metro.right > metro.left;
    const bool textShown = textPart.right > textPart.left;
    if (part == 1) *rect = metroShown ? metro : RECT{};
    else if (metroShown && textShown)
        *rect = RECT{std::min(textPart.left, metro.left), std::min(textPart.top, metro.top), std::max(textPart.right, metro.right), y};
    else
        *rect = metroShown ? metro : textShown ? textPart : RECT{};
    if ((flags & CTempo::kParenthesesBit) && ((flags & CTempo::kMetronomeShownBit) || swing || item.IsSelectedBit()) &&
        rect->right > rect->left) {
        // The box grows by h when the metronome was measured. With h still 0 it grows by a whole
        // staff space, so the parentheses are always given some room.
        const int grow = h ? h : staff->Space();
        *rect = RECT{rect->left - grow, rect->top - grow, rect->right + grow, rect->bottom + grow};
    }
    return rect;
}

// -32767 is neither part 0 nor part 1, so it selects both parts joined.
RECT* TempoBehaviour::GetBounds(CScoreItem& item, RECT* rect) const { return GetPartBounds(item, rect, -32767); }

// --- texts ----------------------------------------------------------------------------------------

namespace {

// The rectangle of a bar or staff text, measuring (and storing) its size while it has none.
RECT TextBounds(CText& t, CBar* bar, CStaff* staff, CArtist* a) {
    // Measuring changes the artist's font, so the scope covers the whole function and callers get
    // their font back.
    FontScope font(a);
    RECT r{};
    r.top = StaffY(staff, t.GetY());
    r.left = ItemX(bar, staff, t, t.GetX() + g_viewDrag.itemDragX);
    const int height = std::abs(t.GetHeight());
    const int width = std::abs(t.GetWidth());
    // A height of 0 means not measured yet. The y is then taken as a baseline: with a baseline of
    // 100, ascent 12, descent 3 and leading 1 the box runs from 88 to 104. A styled text is
    // measured in the font of its first run.
    if (height == 0) {
        r.left += staff->Space() / 2;
        if (t.IsSingleFont()) t.UseFont(t.GetSingleFont());
        else if (t.GetRunCount() > 0) t.UseFont(t.GetRunFont(0));
        r.right = r.left + a->TextWidth(t.GetText());
        FontMetrics16 m;
        a->GetFontMetrics(&m);
        const int baseline = r.top;
        r.top = baseline - m.ascent;
        r.bottom = baseline + m.descent + m.leading;
        // Sizes are stored unscaled, so later calls can scale them to whatever view is current.
        // Asking for the bounds can therefore write to the item.
        rec::Put<std::int32_t>(&t, CText::kWidth, staff->UnscaleOffset(r.right - r.left));
        rec::Put<std::int32_t>(&t, CText::kHeight, staff->UnscaleOffset(r.bottom - r.top));
    } else {
        r.bottom = r.top + staff->ScaleOffset(height);
        r.right = r.left + staff->ScaleOffset(width);
    }
    return r;
}

// Lays a text out in its rectangle and draws it; the drawn text's top-left, right end and last
// baseline come back in `drawn`.
void LayOut(CText& t, RECT r, const std::function<int(int)>& scale, CArtist* a, RECT* drawn) {
    FontScope font(a);
    r.left += 1;
    // An opaque text wipes what lies under it before its letters are drawn. This is left out
    // during a drag.
    if (t.IsOpaque() && !g_draw.dragInProgress) a->EraseRect(r);
    const char* text = t.GetText();
    // The length stops at the stored count or at the first zero byte, whichever comes sooner. A
    // negative count is treated as 0 and lays out as an empty text.
    const int length = int(strnlen(text, std::size_t(std::max<int>(t.GetTextLength(), 0))));
    if (t.IsSingleFont()) {
        t.UseFont(t.GetSingleFont());
        FontMetrics16 m;
        a->GetFontMetrics(&m);
        const int baseline = r.top + m.ascent;
        // A carriage return breaks a plain text's line; the characters before it are drawn.
        const std::string line(text, std::size_t(length));
        const int w = a->TextWidth(line.c_str());
        int x = r.left;
        // Alignment 2 ends the line at the right edge and 1 centres it, rounding to the left:
        // edges 0 and 100 with a width of 31 give 50 - 16 = 34.
        if (t.GetAlignment() == 2) x = r.right - w;
        else if (t.GetAlignment() == 1) x = (r.left + r.right) / 2 - (w + 1) / 2;
        a->DrawText(x, baseline, line.c_str());
        *drawn = RECT{r.left, r.top, x + w, baseline};
        return;
    }
    // Styled: the walk steps over whole characters; line breaks and font changes come from the
    // tables, carriage returns and line feeds are not drawn.
    const int runs = t.GetRunCount();
    const int lines = t.GetLineCount();
    int run = 0, lineEntry = 0;
    // 32767 stands for no further entry, so a text without line or run tables never reaches that
    // branch.
    int nextBreak = lines > 0 ? t.GetLineWord(0, 0) : 32767;
    int nextChange = runs > 0 ? t.GetRunOffset(0) : 32767;
    int lineTop = r.top, penX = r.left, baseline = r.top;
    int reportedTop = 32767, reportedRight = 0;
    std::string segment;
    // Draws the characters gathered so far in the current font. It has to run before a font or
    // baseline changes, or they would take on the new one. Only left-aligned text moves penX on;
    // the other alignments are placed from the rectangle's edges.
    const auto flush = [&] {
        if (segment.empty()) return;
        switch (t.GetAlignment()) {
            case 1: a->DrawTextCentered((r.left + r.right) / 2, baseline, segment.c_str()); break;
            case 2: a->DrawTextRight(r.right, baseline, segment.c_str()); break;
            default:
                a->DrawText(penX, baseline, segment.c_str());
                penX += a->TextWidth(segment.c_str());
        }
        // The right end reported for a styled text is the rectangle's own edge and not the
        // measured end of the letters. It stays 0 if nothing was drawn.
        reportedRight = std::max<int>(reportedRight, r.right);
        segment.clear();
    };
    // Run and line starts count characters (a double-byte character is one).
    for (int at = 0, ch = 0; at < length; ++ch) {
        // Breaks are handled before font changes, so a run that starts together with a line takes
        // its metrics against the new line's baseline.
        if (ch >= nextBreak) {
            flush();
            if (t.GetAlignment() == 0) penX = r.left;
            // In a line entry, word 0 is the starting character, word 2 the line's height and word
            // 3 the baseline's distance from the line's top. At a scale of one, a top of 100,
            // height 20 and distance 16 put the baseline at 116 and the next line's top at 120.
            baseline = lineTop + scale(t.GetLineWord(lineEntry, 3));
            lineTop += scale(t.GetLineWord(lineEntry, 2));
            ++lineEntry;
            // A start that is not beyond the current character is pushed to the next one. Repeated
            // or backward entries are thus used up one per character and never applied twice to
            // the same one.
            nextBreak = lineEntry < lines ? std::max(t.GetLineWord(lineEntry, 0), ch + 1) : 32767;
        }
        if (ch >= nextChange) {
            flush();
            t.UseFont(t.GetRunFont(run));
            FontMetrics16 m;
            a->GetFontMetrics(&m);
            // Only fonts met up to the end of the first line can raise the reported top, and the
            // tallest of them wins. lineEntry is already 1 while a first line that starts at
            // character 0 is being walked.
            if (lineEntry <= 1 && baseline - m.ascent < reportedTop) reportedTop = baseline - m.ascent;
            ++run;
            nextChange = run < runs ? std::max(t.GetRunOffset(run), ch + 1) : 32767;
        }
        // At least one byte, so the loop always advances, and no more than remain, so a
        // double-byte character cut off at the end is not read past the text.
        const int n = std::max<int>(1, std::min<int>(int(fw::CharBytes(text + at)), length - at));
        if (text[at] != '\r' && text[at] != '\n') segment.append(text + at, std::size_t(n));
        at += n;
        if (ch + 1 >= nextBreak || at >= length) flush();
    }
    flush();
    *drawn = RECT{r.left, reportedTop == 32767 ? r.top : reportedTop, reportedRight, baseline};
}

void DrawTextFrame(CText& t, const RECT& d) {
    if (!t.IsFramed()) return;
    // The frame goes round the drawn text and not the layout rectangle: one scaled unit out on the
    // left, right and below the last baseline, with its top edge two units down.
    t.DrawFrame(d.left - t.ScaleToView(1), d.top + t.ScaleToView(2), d.right + t.ScaleToView(1),
                d.bottom + t.ScaleToView(1), t.Bytes() + CText::kFrame);
}

}  // namespace

void TextBehaviour::DrawShape(CBarItem& item) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    auto& t = static_cast<CText&>(item);
    // CheckLayout must succeed before anything reads the text or its run and line tables.
    if (!a || !bar || !staff || !t.CheckLayout()) return;
    const bool selected = HighlightOf(item);
    item.SetDrawColor(selected);
    const RECT r = TextBounds(t, bar, staff, a);
    RECT drawn{};
    LayOut(t, r, [staff](int v) { return staff->ScaleOffset(v); }, a, &drawn);
    // Uses the left edge and the last baseline, which for a text of several lines lies well below
    // the item's own y.
    g_model.drawnPoint = POINT{drawn.left, drawn.bottom};
    if (!item.IsSelectedBit()) DrawTextFrame(t, drawn);
    if (selected) a->FrameRectangle(r);
    item.ResetDrawColor();
}

RECT* TextBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    auto& t = static_cast<CText&>(item);
    t.VerifyTrack();
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || !t.CheckLayout()) {
        *rect = RECT{};
        return rect;
    }
    *rect = TextBounds(t, bar, staff, a);
    return rect;
}

// --- page texts -----------------------------------------------------------------------------------

namespace {

// A page text's rectangle against the page's margin rectangle, scaled through the page; a text
// not yet measured is measured in its font as a bar text is.
RECT PageTextBounds(CText& t, CPage* page, CArtist* a) {
    // Page texts scale through the page, since they hang on no bar or staff. The stored sizes go
    // back through ScaleFromView for the same reason.
    const auto scale = [page](int v) { return page->ScaleToView(v); };
    const RECT margin = page->GetPrintableRect();
    if (t.GetHeight() == 0) {
        FontScope font(a);
        if (t.IsSingleFont()) t.UseFont(t.GetSingleFont());
        else if (t.GetRunCount() > 0) t.UseFont(t.GetRunFont(0));
        FontMetrics16 m;
        a->GetFontMetrics(&m);
        rec::Put<std::int32_t>(&t, CText::kWidth, page->ScaleFromView(a->TextWidth(t.GetText())));
        rec::Put<std::int32_t>(&t, CText::kHeight, page->ScaleFromView(m.ascent + m.descent + m.leading));
    }
    const int w = scale(std::abs(t.GetWidth()));
    RECT r{};
    switch (t.GetPageAnchor()) {
        case 2: r.left = margin.right - w; break;
        // Centres the text between the margins: with margins at 100 and 700 and a width of 200,
        // left is 100 + 400 / 2 = 300.
        case 1: r.left = margin.left + (margin.right - margin.left - w) / 2; break;
        default: r.left = margin.left;
    }
    // The offset is added after anchoring, so on a right-anchored text a negative x moves it
    // inward from the margin.
    r.left += scale(t.GetX() + g_viewDrag.itemDragX);
    r.right = r.left + w;
    // A marking text counts its y from the bottom margin and the other kinds from the top one, so
    // a negative y lifts a marking text above that margin.
    r.top = (t.GetKind() == CText::kMarkingText ? margin.bottom : margin.top) + scale(t.GetY());
    r.bottom = r.top + scale(std::abs(t.GetHeight()));
    return r;
}

}  // namespace

void PageTextBehaviour::Draw(CScoreItem& item) const {
    CArtist* a = g_draw.artist;
    CPage* page = g_model.currentPage;
    auto& t = static_cast<CText&>(item);
    if (!a || !page || !t.CheckLayout()) return;
    // Page texts are drawn unhighlighted, selected or not.
    item.SetDrawColor(false);
    const RECT r = PageTextBounds(t, page, a);
    RECT drawn{};
    LayOut(t, r, [page](int v) { return page->ScaleToView(v); }, a, &drawn);
    DrawTextFrame(t, drawn);
    item.ResetDrawColor();
}

RECT* PageTextBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    CArtist* a = g_draw.artist;
    CPage* page = g_model.currentPage;
    auto& t = static_cast<CText&>(item);
    *rect = a && page && t.CheckLayout() ? PageTextBounds(t, page, a) : RECT{};
    return rect;
}

// --- symbols --------------------------------------------------------------------------------------

void SymbolBehaviour::DrawShape(CBarItem& item) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || item.RecordSizeField() < CSymbol::kSize) return;
    // While data values are displayed, the item's value replaces the sign altogether and
    // drawnPoint is left untouched.
    if (g_model.dataDisplayKind != 0) {
        item.DrawDataValue();
        return;
    }
    auto& s = static_cast<CSymbol&>(item);
    int x = ItemX(bar, staff, item, s.GetX());
    const int y = StaffY(staff, s.GetY());
    g_model.drawnPoint = POINT{x, y};
    if (s.IsBarLineMark()) {
        CLine* line = g_model.currentLine;
        // The mark spans the system, from the top line of its first shown staff to the bottom line
        // of its last. If the system or either staff is lacking, the symbol's own staff stands in.
        // It returns before a colour or font is set, so there is nothing to undo.
        CStaff* first = line ? line->GetStaff(CLine::kFirstShown) : staff;
        CStaff* last = line ? line->GetStaff(CLine::kLastShown) : staff;
        a->DrawBarline(x, first ? first->GetTopLine() : staff->GetTopLine(), last ? last->GetBottomLine() : staff->GetBottomLine(), 5, 0);
        return;
    }
    item.SetDrawColor(HighlightOf(item));
    FontScope font(a);
    const FontRef f = s.GetFont();
    item.UseFont(f);
    // A sign counts as music if it is flagged so or if its face is the current music face. Only
    // such glyphs honour centring; other characters start at x. GetBounds repeats this test and
    // must agree with it.
    if (!s.IsMusicFont() && f.face != WordMusicFace()) {
        a->DrawCharEx(x, y, s.GetCharacter());
    } else {
        if (s.IsCentred()) x -= a->GlyphWidth(s.GetCharacter()) / 2;
        a->DrawGlyph(x, y, s.GetCharacter());
    }
    item.ResetDrawColor();
}

RECT* SymbolBehaviour::GetBounds(CScoreItem& scoreItem, RECT* rect) const {
    *rect = RECT{};
    auto& item = static_cast<CBarItem&>(scoreItem);
    item.VerifyTrack();
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || item.RecordSizeField() < CSymbol::kSize) return rect;
    auto& s = static_cast<CSymbol&>(item);
    FontScope font(a);
    int left = ItemX(bar, staff, item, s.GetX());
    if (s.IsBarLineMark()) {
        const int h = staff->Space() / 2;
        CLine* line = g_model.currentLine;
        // Widens the thin line so that it can be hit. With a space of 10 and x at 200, h is 5 and
        // the box runs from 195 to 206.
        left -= h;
        *rect = RECT{left, (line ? line->GetTop() : staff->GetTopLine()) - h, left + 1 + 2 * h,
                     line ? line->GetBottom() : staff->GetBottomLine()};
        return rect;
    }
    if (s.IsMusicFont()) {
        // A symbol flagged as music has the current music face written into its stored font here.
        // This must precede UseFont below, so that the glyph is measured in that face.
        FontRef f = s.GetFont();
        f.face = WordMusicFace();
        s.SetFont(f);
    }
    const int baseline = StaffY(staff, s.GetY());
    item.UseFont(s.GetFont());
    const int c = s.GetCharacter();
    int ascent = 0, descent = 0, width = 0;
    if (!s.IsMusicFont() && s.GetFont().face != WordMusicFace()) {
        FontMetrics16 m;
        a->GetFontMetrics(&m);
        ascent = m.ascent, descent = m.descent, width = a->CharWidth(c);
    } else {
        FontMetrics16 m;
        // Glyph metrics belong to the one character, whereas the branch above takes its height
        // from the whole font.
        a->GetGlyphMetrics(&m, c);
        ascent = m.ascent, descent = m.descent, width = a->GlyphWidth(c);
        if (s.IsCentred()) left -= width / 2;
    }
    *rect = RECT{left, baseline - ascent, left + width, baseline + descent};
    return rect;
}

// --- lyrics ---------------------------------------------------------------------------------------

namespace {

// A syllable's verses: 1 to 8.
constexpr int kMaxVerses = 8;

// The left edge of a syllable's box: its x, or for a centred syllable (neither extender nor
// left-aligned) its text centred half a staff space right of it, measured in its own font.
int SyllableLeft(CLyric& l, CBar* bar, CStaff* staff) {
    const int x = ItemX(bar, staff, l, l.GetX());
    CArtist* a = g_draw.artist;
    // Falls back to the plain x whenever the text is not centred or cannot be measured.
    if (l.HasExtender() || l.IsLeftAligned() || !a || !l.HoldsText() || !l.CheckText()) return x;
    FontScope font(a);
    FontRef f = l.GetFont();
    if (f.size == 0) f.size = 12;
    l.UseFont(f);
    // With x at 100, a space of 10 and a width of 30, the left edge is 100 + 5 - 15 = 90.
    return x + staff->Space() / 2 - a->TextWidth(l.GetText()) / 2;
}

// A marker and not a position, so callers compare against it before doing arithmetic with the
// result.
constexpr int kNoTarget = -32767;

// Where the syllable's hyphen or extender heads among the items from `first` on, which lie in
// `bar` on `staff`: in syllable mode the left edge of the first syllable of its verse (one under
// the first note, wherever the run keeps it among the items of the note's time), else the x of
// the first note of its voice; kNoTarget when there is none. In the syllable's own bar only the
// items after its position count.
int TargetIn(CLyric& l, CBarItem* first, CBar* bar, CStaff* staff, bool syllableMode, bool ownBar) {
    // The record's size is checked before the cast, because the verse is read from the lyric's
    // fixed part.
    const auto syllable = [&](CBarItem* item) {
        return item->IsLyric() && item->RecordSizeField() >= CLyric::kFixedSize &&
               static_cast<CLyric*>(item)->GetVerse() == l.GetVerse();
    };
    CBarItem* note = nullptr;
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        // Once a note is found in syllable mode, the walk goes on only through items of the same
        // time. This finds a syllable stored after its note without straying to a later one.
        if (note && item->TimeField() != note->TimeField()) break;
        if (item->IsRemoved() || item->VoiceField() != l.VoiceField()) continue;
        // Items at the syllable's own position are skipped too, so the note it stands under is not
        // taken for the next one.
        if (ownBar && item->PositionField() <= l.PositionField()) continue;
        if (syllableMode && syllable(item)) return SyllableLeft(*static_cast<CLyric*>(item), bar, staff);
        if (item->IsNote() && !note) {
            if (!syllableMode) return bar->FractionToX(item->PositionField());
            note = item;
        }
    }
    // Reached with a note when that note has no syllable of this verse, so the note's x serves
    // instead.
    return note ? bar->FractionToX(note->PositionField()) : kNoTarget;
}

int NextTarget(CLyric& l, CBar* bar, CStaff* staff, bool syllableMode) {
    return TargetIn(l, l.NextItem(), bar, staff, syllableMode, true);
}

// The same search in the bar after the syllable's, in its track, from that bar's first item (on
// the next system when the syllable's bar ends its system); a bar that a bar rest covers answers
// its right edge at once.
int TargetInNextBar(CLyric& l, CBar* bar, bool syllableMode) {
    CScore* score = bar->GetScore();
    CTrkBar* own = g_model.currentTrkBar;
    // The next bar is found through the current track bar, so that one must belong to the same bar
    // as the syllable. The score's last bar has no successor and gives kNoTarget.
    if (!score || !own || own->GetBarIndex() != bar->GetIndex() || bar->GetIndex() + 1 >= score->GetBarCount())
        return kNoTarget;
    CBar* next = score->GetBar(bar->GetIndex() + 1);
    CTrkBar* tb = score->GetTrkBar(own->GetTrackIndex(), bar->GetIndex() + 1);
    CStaff* staff = next ? next->GetStaff(own->GetTrackIndex()) : nullptr;
    if (!next || !tb || !staff) return kNoTarget;
    if (next->IsCovered()) return next->GetRight();
    return TargetIn(l, tb->FirstItem(), next, staff, syllableMode, false);
}

// The x the syllable's hyphen is drawn centred on: halfway from the syllable's text end to the
// next target (a left-aligned syllable's stands half a space past a note target), in its bar or
// else in the next bar of its system; the bar's end when the syllable ends its system or nothing
// follows; moved by the hyphen offset. x is the syllable's item x, width its text's width.
int HyphenX(CLyric& l, CBar* bar, CStaff* staff, int x, int width) {
    const int h = staff->Space() / 2;
    const bool centred = !l.HasExtender() && !l.IsLeftAligned();
    // A centred text's middle lies half a space right of x. With x at 100, a space of 10 and a
    // width of 30, the text ends at 120, and a target at 160 puts the hyphen at 140.
    const int end = centred ? x + (staff->Space() + 1) / 2 + width / 2 : x + width;
    int target = NextTarget(l, bar, staff, centred);
    // At the end of a system the next bar is not searched: its x belongs to another line and would
    // pull the hyphen away.
    if (target == kNoTarget && !bar->IsLastInLine()) target = TargetInNextBar(l, bar, centred);
    const int hx = target == kNoTarget ? bar->GetRight() - h : centred ? end + (target - end + 1) / 2 : target + h;
    return hx + staff->ScaleOffset(l.GetHyphenOffset());
}

// Where the syllable's extender ends: one staff space past the next note of its voice, in its
// bar or the next; at the bar's end when it runs on past the end of its system (the next system
// draws the rest); one staff space past x when no note follows. Marks the syllable as running
// on into the next bar when its note lies there.
int ExtenderEnd(CLyric& l, CBar* bar, CStaff* staff, int x) {
    int target = NextTarget(l, bar, staff, false);
    bool runsOn = false;
    if (target == kNoTarget) {
        // Searched even when the bar ends its system, because the runs-on mark depends on the
        // answer.
        target = TargetInNextBar(l, bar, false);
        runsOn = target != kNoTarget;
    }
    // The bit is set or cleared on each call, so it follows edits to the notes. Both drawing and
    // asking for bounds pass through here.
    l.SetLyricFlags(std::uint8_t(runsOn ? l.LyricFlags() | CLyric::kRunsOnBit : l.LyricFlags() & ~CLyric::kRunsOnBit));
    if (runsOn && bar->IsLastInLine()) return bar->GetRight();
    return (target == kNoTarget ? x : target) + staff->Space();
}

}  // namespace

void LyricBehaviour::DrawShape(CBarItem& item) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || item.RecordSizeField() < CLyric::kFixedSize) return;
    auto& l = static_cast<CLyric&>(item);
    if (!l.CheckText()) return;
    const bool selected = HighlightOf(item);
    item.SetDrawColor(selected);
    const int h = staff->Space() / 2;
    FontScope font(a);
    FontRef f = l.GetFont();
    // A font without a size is read as 12 points. SyllableLeft and GetBounds do the same, and all
    // three must agree or the hyphens and boxes would miss the text.
    if (f.size == 0) f.size = 12;
    item.UseFont(f);
    int x = ItemX(bar, staff, item, l.GetX());
    const int y = StaffY(staff, staff->GetLyricOffset(l.GetVerse()) + l.GetY());
    g_model.drawnPoint = POINT{x, y};
    const char* text = l.GetText();
    if (l.LyricFlags() & CLyric::kVerseNumberBit) {
        // Verses are stored from 0, so verse 0 prints "1.". The number ends half a space left of
        // the bar.
        const std::string number = std::to_string(l.GetVerse() + 1) + ".";
        a->DrawTextRight(bar->GetLeft() - h, y, number.c_str());
    }
    const int width = a->TextWidth(text);
    const bool centred = !l.HasExtender() && !l.IsLeftAligned();
    if (centred) {
        // From here on x is the middle of a centred text, and its left edge otherwise.
        x += (staff->Space() + 1) / 2;
        a->DrawTextCentered(x, y, text);
    } else if (text[0]) {
        a->DrawText(x, y, text);
    }
    // Cleared first because only ExtenderEnd sets it again; a syllable that has lost its extender
    // would otherwise keep the old mark.
    l.SetLyricFlags(std::uint8_t(l.LyricFlags() & ~CLyric::kRunsOnBit));
    // The item's x is worked out afresh, since x may have been moved to the text's middle and
    // HyphenX does its own centring.
    if (l.HasHyphen()) a->DrawTextCentered(HyphenX(l, bar, staff, ItemX(bar, staff, item, l.GetX()), width), y, "-");
    // The last extender of the syllable's verse, which an empty syllable after it in its bar
    // carries on; none for a verse past the eighth.
    const int verse = l.GetVerse();
    ModelGlobals::ExtenderMark* mark =
        verse >= 0 && verse < int(std::size(g_model.lastExtender)) ? &g_model.lastExtender[verse] : nullptr;
    const int track = g_model.currentTrkBar ? g_model.currentTrkBar->GetTrackIndex() : -1;
    int extenderStart = 0;
    bool drewExtender = false;
    if (l.HasExtender()) {
        // A syllable with an extender is not centred, so x is its left edge. With x at 100, h at 5
        // and a width of 30 the line starts at 132.
        int start = x + h / 2 + width;
        int end = ExtenderEnd(l, bar, staff, x);
        // If the text reaches past the next note, the extender still gets a short line, from 132
        // to 142 in the same example.
        if (end < start) end = start + 2 * h;
        // An empty syllable joins its line to the previous extender only in the same track and bar
        // and from an earlier position. This relies on a bar's syllables being drawn in order of
        // position.
        if (!text[0] && mark && mark->track == track && mark->bar == bar->GetIndex() &&
            mark->position < l.PositionField())
            start = mark->end;
        // Repeated after start may have moved to the earlier extender's end, so the line is never
        // shorter than h.
        end = std::max(end, start + h);
        if (mark) *mark = ModelGlobals::ExtenderMark{std::int16_t(track), std::int16_t(bar->GetIndex()),
                                                     l.PositionField(), end};
        a->LineWidth(start, y, end, y, ExtenderWidth(l));
        extenderStart = start;
        drewExtender = true;
    } else if (mark) {
        *mark = ModelGlobals::ExtenderMark{};
    }
    if (selected) {
        // x is the middle of a centred text, so half the width goes to either side; otherwise the
        // box runs the full width to the right.
        const RECT r{x - (centred ? width / 2 : 0), y - h * 2, x + (centred ? width / 2 : width), y + h};
        a->FrameRect(r);
    } else if (drewExtender && g_draw.dragInProgress && !g_viewDrag.dragStart.continuation) {
        // A drag's feedback starts from the extender.
        g_model.drawnPoint.x = extenderStart;
    }
    // The document counts the verses its syllables show: at least this one's.
    if (CZelDoc* doc = g_model.currentDoc) {
        // Verse index 3 reports four verses. The clamp keeps an odd stored verse within 1 to 8.
        const int verses = std::clamp(l.GetVerse() + 1, 1, kMaxVerses);
        DocShowLyricLines(doc, verses);
    }
    item.ResetDrawColor();
}

int LyricBehaviour::ExtenderWidth(CLyric& l) {
    // Only a style of exactly kBold gets the thicker line, 20 against 15 before scaling.
    return l.ScaleToView(l.GetFont().style == FontRef::kBold ? 20 : 15);
}

RECT* LyricBehaviour::GetBounds(CScoreItem& scoreItem, RECT* rect) const {
    *rect = RECT{};
    auto& item = static_cast<CBarItem&>(scoreItem);
    item.VerifyTrack();
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || item.RecordSizeField() < CLyric::kFixedSize) return rect;
    auto& l = static_cast<CLyric&>(item);
    if (!l.HoldsText() || !l.CheckText()) return rect;
    const int h = staff->Space() / 2;
    FontScope font(a);
    FontRef f = l.GetFont();
    if (f.size == 0) f.size = 12;
    item.UseFont(f);
    const char* text = l.GetText();
    const int width = a->TextWidth(text);
    FontMetrics16 m;
    a->GetFontMetrics(&m);
    int left = ItemX(bar, staff, item, l.GetX());
    // Kept apart from left, which moves for a centred text, because HyphenX and ExtenderEnd expect
    // the item's plain x.
    const int x = left;
    const int baseline = StaffY(staff, staff->GetLyricOffset(l.GetVerse()) + l.GetY());
    const bool centred = !l.HasExtender() && !l.IsLeftAligned();
    if (centred) left += h - width / 2;
    RECT r{left, baseline - m.ascent, left + width, baseline + m.descent + m.leading};
    l.SetLyricFlags(std::uint8_t(l.LyricFlags() & ~CLyric::kRunsOnBit));
    // The hyphen is centred on its x, so the box reaches a further h / 2 to take in its right
    // half.
    if (l.HasHyphen()) r.right = std::max<LONG>(r.right, HyphenX(l, bar, staff, x, width) + h / 2);
    if (l.HasExtender()) {
        const int start = x + h / 2 + width;
        // Follows the same steps as DrawShape so that the box covers the drawn line. ExtenderEnd
        // also updates the runs-on bit, but lastExtender is neither read nor changed here.
        int end = ExtenderEnd(l, bar, staff, x);
        if (end < start) end = start + 2 * h;
        r.right = std::max<LONG>(r.right, std::max(end, start + h));
    }
    *rect = r;
    return rect;
}
