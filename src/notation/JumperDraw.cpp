// The drawing, hits and drags of the bar's text jumpers and endings: a text jumper's text with
// its segno and coda glyphs above the first shown staff (right-aligned for the jump kinds), and
// an ending's bracket over its span of bars, drawn per bar on each bar's own system.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/ZelDoc.h"
#include "notation/PlaybackMarks.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "model/ViewDragGlobals.h"

namespace {

constexpr int kSegnoGlyph = 0xB0;
constexpr int kCodaGlyph = 0xB1;
constexpr int kEditRepeatCommand = 4110;
constexpr int kEditJumperCommand = 4107;
constexpr int kEditEndingCommand = 4104;
// The hit test leaves one of these in g_model.hitPart, and DragBy reads it back to pick the pair
// of words to move.
enum : int { kTextPart = 4, kSegnoPart = 5, kCodaPart = 6 };
// The order carries meaning: HitTest takes parts up to kLeftCorner as belonging to the first bar
// and parts from kRightCorner on as belonging to the last, so a new part can't be slotted in
// freely.
enum : int { kLeftHookEnd = 0, kLeftCorner = 1, kRightCorner = 2, kRightHookEnd = 3, kEndingText = 4 };

bool Printing() { return g_draw.printingDC; }
// While this holds, the selection highlight and the ending's handles are left out.
bool Feedback() { return g_draw.feedbackDrawing || g_draw.dragInProgress; }
bool JumperHighlighted(const CBarItem& item) { return item.IsSelectedBit() && !Printing() && !Feedback(); }

// Null for a null bar or a bar without a system, so callers check the result before they scale
// with it.
CStaff* FirstStaff(CBar* bar) {
    CLine* line = bar ? bar->GetLine() : nullptr;
    return line ? line->GetStaff(CLine::kFirstShown) : nullptr;
}

// The text font's ascent and descent; a font that reports none takes its size above the
// baseline and a quarter of it below.
void TextExtent(CArtist* a, CBarItem& item, const FontRef& font, int* ascent, int* descent) {
    FontMetrics16 m;
    // The metrics are those of the font selected on the artist, so the caller selects `font`
    // first; the parameter itself serves the fallback. A fallback size of 12 gives ascent 12 and
    // descent 3.
    a->GetFontMetrics(&m);
    const int size = std::max(1, item.ScaleToView(font.size));
    *ascent = m.ascent > 0 ? m.ascent : size;
    *descent = m.ascent > 0 ? m.descent : size / 4;
}

// Both edges count, so a half of 2 covers five units each way.
bool InSquare(int px, int py, int x, int y, int half) { return x >= px - half && x <= px + half && y >= py - half && y <= py + half; }

// The text jumper's walk: plain runs, and "#1" / "#2" replaced by the segno and coda glyphs.
struct Token {
    int part;
    // Empty for a glyph token, whose part alone tells which glyph to draw.
    std::string text;
};

// Splits the text in reading order: "D.S. #1 al #2" gives the run "D.S. ", the segno, the run " al
// " and the coda. An empty text gives no tokens.
std::vector<Token> Tokens(std::string_view text) {
    std::vector<Token> out;
    std::string run;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '#' at the end of the text or before another character stays in the run as plain text.
        if (text[i] == '#' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            if (!run.empty()) out.push_back(Token{kTextPart, run});
            run.clear();
            out.push_back(Token{text[i + 1] == '1' ? kSegnoPart : kCodaPart, {}});
            // Steps over the digit, which would otherwise start the next run.
            ++i;
            continue;
        }
        run += text[i];
    }
    if (!run.empty()) out.push_back(Token{kTextPart, run});
    return out;
}

// The pieces laid out, with the text font left selected on the artist (in the caller's scope).
std::vector<MarkPiece> LayOut(CBarItem& item, int* originX, int* originY) {
    std::vector<MarkPiece> pieces;
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = FirstStaff(bar);
    auto* j = CJumper::Of(&item);
    // On this early return the origin pointers stay unwritten and the font unchanged; a record
    // shorter than a text jumper can't be read for the words below.
    if (!a || !bar || !staff || item.RecordSizeField() < CTextJumper::kSize) return pieces;
    const FontRef textFont = j->Font(CTextJumper::kTextFont);
    const FontRef glyphFont = j->Font(CTextJumper::kGlyphFont);
    const int glyphSize = item.ScaleToView(glyphFont.size);
    const std::vector<Token> tokens = Tokens(j->GetText());
    // Widths first: the jump kinds end at their point.
    std::vector<int> widths;
    // Selected ahead of the metrics, because the width loop may leave the music font selected.
    item.UseFont(textFont);
    int ascent = 0, descent = 0;
    TextExtent(a, item, textFont, &ascent, &descent);
    int total = 0;
    for (const Token& t : tokens) {
        if (t.part == kTextPart) {
            // Each token selects its own font again, since the one before it may have left the
            // other kind and widths follow the selected font.
            item.UseFont(textFont);
            widths.push_back(a->TextWidth(t.text.c_str()));
        } else {
            a->SetMusicFont(glyphSize);
            widths.push_back(a->GlyphWidth(t.part == kSegnoPart ? kSegnoGlyph : kCodaGlyph));
        }
        total += widths.back();
    }
    const int textX = j->Word(CTextJumper::kTextX);
    // With the bar's right edge at 500, no offset and a total width of 80, a jump kind starts at
    // 420 and ends at 500, so longer text grows to the left. The other kinds start from the bar's
    // left edge and grow to the right.
    int x = CJumper::IsJumpKind(j->GetKind()) ? bar->GetRight() + staff->ScaleOffset(textX) - total
                                              : bar->GetLeft() + staff->ScaleOffset(textX);
    // The text's baseline; a positive height lifts it above the staff's top line.
    const int y = staff->GetTopLine() - staff->ScaleOffset(j->Word(CTextJumper::kTextHeight));
    if (originX) *originX = x;
    if (originY) *originY = y;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        MarkPiece p{t.part, {}, t.text};
        if (t.part == kTextPart) {
            p.box = RECT{x, y - ascent, x + widths[i], y + descent};
        } else {
            const bool segno = t.part == kSegnoPart;
            const int dx = j->Word(segno ? CTextJumper::kSegnoX : CTextJumper::kCodaX);
            // Positive values move the glyph down from the baseline. The segno's extra drop
            // divides before it multiplies, so a font size of 20 adds 3 * 20 = 60 and not 66.
            const int dy = j->Word(segno ? CTextJumper::kSegnoY : CTextJumper::kCodaY) + 90 +
                           (segno ? glyphFont.size / 6 * 20 : 0);
            const int gx = x + staff->ScaleOffset(dx), gy = y + staff->ScaleOffset(dy);
            // The box stands on the glyph's own baseline and is as high as the larger of its size
            // and width, at least 1, so a small glyph can still be hit.
            p.box = RECT{gx, gy - std::max({glyphSize, widths[i], 1}), gx + widths[i], gy};
        }
        pieces.push_back(p);
        // The advance is the plain width, without the glyph's own offsets: moving a segno or coda
        // never shifts the text after it.
        x += widths[i];
    }
    item.UseFont(textFont);
    return pieces;
}

// The ending's drag deltas: the start's (the shared one) while it is dragged.
int StartDelta(const CBarItem& item) { return g_viewDrag.dragItem == &item ? g_viewDrag.itemDragX : 0; }

}  // namespace

// --- text jumpers ------------------------------------------------------------------------------

std::vector<MarkPiece> marks::TextJumperPieces(CBarItem& item) {
    CArtist* a = g_draw.artist;
    if (!a) return {};
    // LayOut switches fonts while it measures, so hit tests and bounds taken through here leave
    // the artist's font as it was.
    a->PushFont();
    std::vector<MarkPiece> pieces = LayOut(item, nullptr, nullptr);
    a->PopFont();
    return pieces;
}

void JumperBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    const int kind = CJumper::Of(&static_cast<CBarItem&>(item))->GetKind();
    // The repeat count has its own edit command; the other jumper kinds share one. Without a
    // current document nothing opens.
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(kind == CJumper::kRepeatCount ? kEditRepeatCommand : kEditJumperCommand);
}

void TextJumperBehaviour::Draw(CScoreItem& scoreItem) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    CArtist* a = g_draw.artist;
    if (!a) return;
    auto* j = CJumper::Of(&item);
    const FontRef glyphFont = j->Font(CTextJumper::kGlyphFont);
    a->PushColor();
    a->PushFont();
    item.SetDrawColor(JumperHighlighted(item));
    // Zeroed because LayOut leaves them unwritten when it has nothing to lay out; the drawn point
    // is then (0, 0).
    int x = 0, y = 0;
    const std::vector<MarkPiece> pieces = LayOut(item, &x, &y);
    g_model.drawnPoint = POINT{x, y};
    const FontRef textFont = j->Font(CTextJumper::kTextFont);
    for (const MarkPiece& p : pieces) {
        if (p.part == kTextPart) {
            item.UseFont(textFont);
            // Text is drawn at the shared baseline y, as its box reaches below that by the
            // descent. A glyph's box ends at its baseline, so the glyph is drawn from the bottom.
            a->DrawText(p.box.left, y, p.text.c_str());
        } else {
            a->SetMusicFont(item.ScaleToView(glyphFont.size));
            a->DrawGlyph(p.box.left, p.box.bottom, p.part == kSegnoPart ? kSegnoGlyph : kCodaGlyph);
        }
    }
    a->PopFont();
    a->PopColor();
}

bool TextJumperBehaviour::HitTest(CScoreItem& item, int x, int y) const {
    // The pieces come from the layout Draw uses, so hits match the picture. Where a moved glyph
    // overlaps text, the earlier piece in the text wins; a miss leaves hitPart alone.
    for (const MarkPiece& p : marks::TextJumperPieces(static_cast<CBarItem&>(item)))
        if (PtInRect(p.box, x, y)) {
            g_model.hitPart = std::int16_t(p.part);
            return true;
        }
    return false;
}

RECT* TextJumperBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    const std::vector<MarkPiece> pieces = marks::TextJumperPieces(static_cast<CBarItem&>(item));
    *rect = RECT{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RECT& b = pieces[i].box;
        // The first box replaces the empty rectangle instead of being joined to it, since a union
        // with the zeros would stretch the bounds to the origin. With no pieces the result stays
        // empty.
        if (i == 0) {
            *rect = b;
            continue;
        }
        rect->left = std::min(rect->left, b.left);
        rect->top = std::min(rect->top, b.top);
        rect->right = std::max(rect->right, b.right);
        rect->bottom = std::max(rect->bottom, b.bottom);
    }
    return rect;
}

void TextJumperBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto* j = CJumper::Of(&static_cast<CBarItem&>(item));
    CStaff* staff = FirstStaff(g_model.currentBar);
    // The drag comes in view units and the record holds staff units. Each call adds its delta to
    // the stored words, so the delta counts as a step and not as the distance from the start.
    const int dx = staff ? staff->UnscaleOffset(drag->dx) : drag->dx;
    const int dy = staff ? staff->UnscaleOffset(drag->dy) : drag->dy;
    const auto add = [&](int at, int d) { j->PutWord(at, j->Word(at) + d); };
    switch (g_model.hitPart) {
        case kSegnoPart:
            add(CTextJumper::kSegnoX, dx);
            add(CTextJumper::kSegnoY, dy);
            break;
        case kCodaPart:
            add(CTextJumper::kCodaX, dx);
            add(CTextJumper::kCodaY, dy);
            break;
        default:
            add(CTextJumper::kTextX, dx);
            // The height counts upwards while y grows downwards: a dy of -10 staff units raises
            // the height by 10.
            add(CTextJumper::kTextHeight, -dy);
            break;
    }
}

// The inverse of LayOut's placing: it stores the offsets that bring the text back to the start
// point. The end point plays no part, and null means the item was left unchanged.
CBarItem* TextJumperBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation&) const {
    CBar* bar = start.bar ? start.bar : g_model.currentBar;
    CStaff* staff = FirstStaff(bar);
    if (!bar || !staff) return nullptr;
    auto* j = CJumper::Of(&item);
    // Must be the edge LayOut measures from. For a jump kind the point becomes the right end of
    // the text, so a point at 480 with the bar's right edge at 500 stores the unscaled value of
    // -20.
    const int edge = CJumper::IsJumpKind(j->GetKind()) ? bar->GetRight() : bar->GetLeft();
    j->PutWord(CTextJumper::kTextX, staff->UnscaleOffset(start.pointX - edge));
    j->PutWord(CTextJumper::kTextHeight, staff->UnscaleOffset(staff->GetTopLine() - start.pointY));
    return &item;
}

// --- endings -----------------------------------------------------------------------------------

bool marks::EndingSegmentOf(CBarItem& item, CBar* ownBar, int k, EndingSegment* out) {
    CScore* score = ownBar ? ownBar->GetScore() : nullptr;
    if (!score || item.RecordSizeField() < CEnding::kSize) return false;
    auto* e = CJumper::Of(&item);
    // The target is the number of bars covered, counting the own bar; zero or less is taken as
    // one.
    const int span = std::max(1, int(e->GetTarget()));
    if (k < 0 || k >= span) return false;
    CBar* b = score->GetBar(ownBar->GetIndex() + k);
    // A failure leaves *out unwritten, and the callers end their walk over the span there.
    CLine* line = b ? b->GetLine() : nullptr;
    CStaff* staff = FirstStaff(b);
    if (!b || !line || !staff) return false;
    const auto S = [&](int v) { return staff->ScaleOffset(v); };
    EndingSegment s;
    s.first = k == 0;
    // The score's last bar also closes the bracket, so an ending whose span runs past the score
    // still gets its end offset and right hook.
    s.last = k == span - 1 || b->IsLast();
    s.y = line->GetTop() - S(e->Word(CEnding::kHeight));
    s.left = b->GetLeft();
    if (s.first) {
        // The live drag shift is added here, so drawing, hits and bounds all follow the pointer
        // before EndDrag stores it.
        s.left += S(e->Word(CEnding::kStartX) + StartDelta(item));
        // With a start offset of 0 the bracket begins 20 staff units left of the bar's left edge,
        // or twice that to the right of it for kEndingAfter.
        s.left += e->GetKind() == CJumper::kEndingAfter ? 2 * S(20) : -S(20);
    }
    s.right = b->GetRight();
    if (s.last) s.right += S(e->Word(CEnding::kEndX));
    // Hooks hang down from the line; a length of 0 puts the hook's end on the corner itself.
    s.leftHookEnd = s.y + S(e->Word(CEnding::kLeftHook));
    s.rightHookEnd = s.y + S(e->Word(CEnding::kRightHook));
    *out = s;
    return true;
}

namespace {

// The ending's text box in its first bar (the text font selected in the caller's scope).
RECT EndingTextBox(CBarItem& item, CBar* ownBar) {
    CArtist* a = g_draw.artist;
    CStaff* staff = FirstStaff(ownBar);
    CLine* line = ownBar ? ownBar->GetLine() : nullptr;
    auto* e = CJumper::Of(&item);
    if (!a || !staff || !line || e->GetText().empty()) return RECT{};
    // The font stays selected after the return: Draw relies on it for its DrawText, while HitTest
    // and GetBounds wrap the call in a font push and pop.
    item.UseFont(e->Font(CEnding::kTextFont));
    int ascent = 0, descent = 0;
    TextExtent(a, item, e->Font(CEnding::kTextFont), &ascent, &descent);
    const std::string text(e->GetText());
    const int x = ownBar->GetLeft() + staff->ScaleOffset(e->Word(CEnding::kTextX) + StartDelta(item));
    const int y = line->GetTop() - staff->ScaleOffset(e->Word(CEnding::kTextHeight));
    return RECT{x, y - ascent, x + a->TextWidth(text.c_str()), y + descent};
}

// The same floor of one bar as in EndingSegmentOf, so the loops and the segments agree on the
// span.
int SpanOf(CBarItem& item) { return std::max(1, int(CJumper::Of(&item)->GetTarget())); }

}  // namespace

void EndingBehaviour::OpenProperties(CScoreItem&, int, int) const {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(kEditEndingCommand);
}

void EndingBehaviour::Draw(CScoreItem& scoreItem) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    CArtist* a = g_draw.artist;
    CBar* own = g_model.currentBar;
    if (!a || !own) return;
    auto* e = CJumper::Of(&item);
    CPage* page = own->GetPage();
    a->PushColor();
    a->PushFont();
    item.SetDrawColor(JumperHighlighted(item));
    const bool handles = g_model.showHandles && !Feedback();
    CLine* const continued = g_model.continuedSystem;
    for (int k = 0, n = SpanOf(item); k < n; ++k) {
        marks::EndingSegment s;
        if (!marks::EndingSegmentOf(item, own, k, &s)) break;
        CBar* b = own->GetScore()->GetBar(own->GetIndex() + k);
        // Only the bars on the page being drawn; drawn for a later page's system, the pieces on
        // that system.
        if (continued ? b->GetLine() != continued : b->GetPage() != page) {
            // The wanted system may come later in the span, so the walk goes on. When a page is
            // drawn, the first bar off that page ends it.
            if (continued) continue;
            break;
        }
        // Set for each bar, since bars of the span may stand on systems whose staves scale
        // differently.
        if (CStaff* staff = FirstStaff(b)) staff->SetScaledPenWidth(15);
        a->Line(s.left, s.y, s.right, s.y);
        if (s.first && e->Word(CEnding::kLeftHook) > 0) a->Line(s.left, s.y, s.left, s.leftHookEnd);
        if (s.last && e->Word(CEnding::kRightHook) > 0) a->Line(s.right, s.y, s.right, s.rightHookEnd);
        if (handles) {
            if (s.first) {
                // The handles show even where a hook isn't drawn; with a hook of 0 both stand on
                // the corner.
                a->DrawHandle(s.left, s.y, false);
                a->DrawHandle(s.left, s.leftHookEnd, false);
            }
            if (s.last) {
                a->DrawHandle(s.right, s.y, false);
                a->DrawHandle(s.right, s.rightHookEnd, false);
            }
        }
    }
    a->SetPenWidth(20);
    // Called for its side effect too: it selects the text font that the DrawText below uses.
    const RECT text = EndingTextBox(item, own);
    // The text belongs to the ending's own bar, so it isn't repeated on a continued system.
    if (!continued && !e->GetText().empty()) {
        const std::string t(e->GetText());
        CLine* line = own->GetLine();
        CStaff* staff = FirstStaff(own);
        // The baseline is worked out again because the box's top lies an ascent above it.
        a->DrawText(text.left, line->GetTop() - staff->ScaleOffset(e->Word(CEnding::kTextHeight)), t.c_str());
    }
    a->PopFont();
    a->PopColor();
}

// During a drag Feedback() drops the highlight and handles, and the segments already carry the
// drag's shift, so the normal drawing serves.
void EndingBehaviour::DrawDragFeedback(CScoreItem& item) const { Draw(item); }

bool EndingBehaviour::HitTest(CScoreItem& scoreItem, int x, int y) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    CBar* own = g_model.currentBar;
    CArtist* a = g_draw.artist;
    if (!own || !a) return false;
    a->PushFont();
    const RECT text = EndingTextBox(item, own);
    a->PopFont();
    // The text is tested before the handles and wins where they overlap.
    if (!CJumper::Of(&item)->GetText().empty() && PtInRect(text, x, y)) {
        g_model.hitPart = kEndingText;
        return true;
    }
    CStaff* staff = FirstStaff(own);
    // Half a staff space each way, so the targets grow with the zoom, but never less than 2 units.
    const int half = std::max(2, staff ? staff->Space() / 2 : 2);
    for (int k = 0, n = SpanOf(item); k < n; ++k) {
        marks::EndingSegment s;
        if (!marks::EndingSegmentOf(item, own, k, &s)) break;
        // Corners come before hook ends: with a right hook of 0 the two points coincide and the
        // hit goes to the corner.
        const std::pair<int, POINT> handles[] = {{kLeftCorner, {s.left, s.y}},
                                                 {kLeftHookEnd, {s.left, s.leftHookEnd}},
                                                 {kRightCorner, {s.right, s.y}},
                                                 {kRightHookEnd, {s.right, s.rightHookEnd}}};
        for (const auto& [part, p] : handles) {
            // Bars inside the span have no handles; a span of one bar is both first and last and
            // offers all four.
            if ((part <= kLeftCorner && !s.first) || (part >= kRightCorner && !s.last)) continue;
            if (InSquare(p.x, p.y, x, y, half)) {
                g_model.hitPart = std::int16_t(part);
                return true;
            }
        }
    }
    return false;
}

RECT* EndingBehaviour::GetBounds(CScoreItem& scoreItem, RECT* rect) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    CBar* own = g_model.currentBar;
    *rect = RECT{};
    bool any = false;
    const auto add = [&](const RECT& r) {
        // As in the text jumper's bounds, the first rectangle replaces the zeros instead of being
        // joined to them.
        if (!any) {
            *rect = r;
            any = true;
            return;
        }
        rect->left = std::min(rect->left, r.left);
        rect->top = std::min(rect->top, r.top);
        rect->right = std::max(rect->right, r.right);
        rect->bottom = std::max(rect->bottom, r.bottom);
    };
    for (int k = 0, n = SpanOf(item); k < n; ++k) {
        marks::EndingSegment s;
        if (!marks::EndingSegmentOf(item, own, k, &s)) break;
        // The bottom is the lowest hook end this bar draws from, and at least one unit below the
        // line, so a bar without hooks still has some height.
        add(RECT{s.left, s.y, s.right, std::max({s.y + 1, s.first ? s.leftHookEnd : s.y, s.last ? s.rightHookEnd : s.y})});
    }
    if (CArtist* a = g_draw.artist; a && !CJumper::Of(&item)->GetText().empty()) {
        a->PushFont();
        add(EndingTextBox(item, own));
        a->PopFont();
    }
    return rect;
}

void EndingBehaviour::DragBy(CScoreItem& scoreItem, CDragTask* drag) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    if (!drag) return;
    // Marks this ending as the one StartDelta shifts, until EndDrag clears it.
    g_viewDrag.dragItem = &item;
    auto* e = CJumper::Of(&item);
    CBar* own = g_model.currentBar;
    CStaff* staff = FirstStaff(own);
    const int dx = staff ? staff->UnscaleOffset(drag->dx) : drag->dx;
    const int dy = staff ? staff->UnscaleOffset(drag->dy) : drag->dy;
    const auto add = [&](int at, int d) { e->PutWord(at, e->Word(at) + d); };
    switch (g_model.hitPart) {
        case kLeftHookEnd: {
            // The sideways movement gathers in the shared delta and not in kStartX; EndDrag adds
            // it to the record once. Writing it here as well would count it twice.
            g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
            const int hook = std::max<int>(CEnding::kMinLeftHook, e->Word(CEnding::kLeftHook) + dy);
            e->PutWord(CEnding::kLeftHook, hook);
            // The right hook takes the left one's length, but a right hook of 0 stays 0, which
            // keeps an open ending open.
            if (e->Word(CEnding::kRightHook) != 0) e->PutWord(CEnding::kRightHook, hook);
            break;
        }
        case kLeftCorner:
            g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
            add(CEnding::kHeight, -dy);
            // Text and line rise by the same amount, so the distance between them holds.
            add(CEnding::kTextHeight, -dy);
            break;
        case kRightCorner: {
            // The span reaches the bar under the pointer; the end offset runs from the pointer
            // to that bar's right edge.
            marks::EndingSegment s;
            CScore* score = own ? own->GetScore() : nullptr;
            if (score && marks::EndingSegmentOf(item, own, SpanOf(item) - 1, &s)) {
                // The corner's new place, from the segment as it stands before this step. The
                // heights change after the search for that reason: raising them first would count
                // dy twice in py.
                const int px = s.right + drag->dx, py = s.y + drag->dy;
                // Starting at the own bar keeps the span at one or more; the bracket can't be
                // dragged to end before it begins.
                for (int i = own->GetIndex(); i < score->GetBarCount(); ++i) {
                    CBar* b = score->GetBar(i);
                    CLine* line = b ? b->GetLine() : nullptr;
                    if (!line || line->GetPage() != own->GetLine()->GetPage()) continue;
                    // A system answers from eight staff spaces above its top down to its bottom,
                    // which takes in the room where the bracket stands. If no bar matches, span
                    // and end offset stay as they were.
                    const bool rowMatch = py >= line->GetTop() - 8 * line->GetSpace() && py <= line->GetBottom();
                    if (!rowMatch || px < b->GetLeft() || px > b->GetRight()) continue;
                    // With the own bar at index 4 and the pointer over index 6, the span becomes
                    // 3.
                    e->SetTarget(i - own->GetIndex() + 1);
                    CStaff* bs = FirstStaff(b);
                    // The pointer lies within the bar, so the offset is zero or negative: a right
                    // edge of 500 and a pointer at 470 give -30 before unscaling.
                    e->PutWord(CEnding::kEndX, bs ? bs->UnscaleOffset(px - b->GetRight()) : px - b->GetRight());
                    break;
                }
            }
            add(CEnding::kHeight, -dy);
            add(CEnding::kTextHeight, -dy);
            break;
        }
        case kRightHookEnd: add(CEnding::kRightHook, dy); break;
        default:
            add(CEnding::kTextX, dx);
            add(CEnding::kTextHeight, -dy);
            break;
    }
}

void EndingBehaviour::EndDrag(CScoreItem& scoreItem, CDragTask* drag) const {
    auto* e = CJumper::Of(&static_cast<CBarItem&>(scoreItem));
    // These two parts gather their sideways movement in itemDragX; the others wrote their words
    // straight away in DragBy.
    if (g_model.hitPart == kLeftHookEnd || g_model.hitPart == kLeftCorner) {
        e->PutWord(CEnding::kStartX, e->Word(CEnding::kStartX) + g_viewDrag.itemDragX);
    }
    // Cleared after the value is stored. Left standing, the shift would be drawn on top of the new
    // kStartX and carried into the next drag.
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragItem = nullptr;
    (void)drag;
}
