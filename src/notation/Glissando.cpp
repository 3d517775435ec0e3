// The glissando: its points (ends, middle, text), its straight or wavy line with the text along
// it, its drags, its marks on the heads it joins and the silence of the notes it covers, its
// stored form with the repairs of older files and its font's mapping.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Arith.h"
#include "model/DragTask.h"
#include "model/ItemClass.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ScoreLocation.h"
#include "model/SystemStaff.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "model/TrkBarWalk.h"
#include "notation/NotationGlobals.h"
#include "notation/RawNote.h"
#include "notation/TieType.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"

namespace {

CGlissando& GlissOf(CScoreItem& item) { return static_cast<CGlissando&>(item); }
// Without a current staff a line spacing of 6 is assumed. GlissOffset below uses the same 6, so 60
// units become 60 * 6 / 120 = 3, and 10 units fall to 0 by integer division.
int GlissSpace() { return g_model.currentStaff ? g_model.currentStaff->Space() : 6; }
int GlissOffset(int units) { return g_model.currentStaff ? g_model.currentStaff->ScaleOffset(units) : units * 6 / 120; }
constexpr double kPi = 3.14159265358979323846;

// The first head's link byte of a note (0 for another item or a record without a head).
std::uint8_t HeadLinks(CBarItem* note) {
    if (!note || !note->IsNoteOrRawNote()) return 0;
    auto* n = static_cast<CRawNote*>(note);
    return n->HeadCountField() > 0 ? n->Head(0)->Byte(NoteHead::kLinkByte) : 0;
}

// A head index out of range falls back to the first head, and a note without heads is left alone.
// The link bit belongs to one head, but flag 8 bit 1 belongs to the whole note and follows `on`
// too; MarkRemoved clears that same flag to let notes sound again.
void SetHeadMark(CBarItem* note, int head, std::uint8_t bit, bool on) {
    if (!note || !note->IsNoteOrRawNote()) return;
    auto* n = static_cast<CRawNote*>(note);
    if (head < 0 || head >= n->HeadCountField()) head = 0;
    if (n->HeadCountField() == 0) return;
    n->Head(head)->SetBits(NoteHead::kLinkByte, bit, on);
    note->SetFlag8Bit1(on);
}

// The text font as drawn: a font of size 0 becomes the score's default text font at size 9.
FontRef DrawnFont(const CGlissando& g) {
    FontRef font = g.GetFont();
    if (font.size == 0) {
        CScore* score = g_model.currentScore;
        font = score ? score->textFont1 : FontRef{};
        font.size = CGlissando::kDefaultFontSize;
    }
    return font;
}

}  // namespace

// Built on the first call and shared from then on.
const GlissandoBehaviour& GlissandoBehaviour::Instance() {
    static const GlissandoBehaviour behaviour;
    return behaviour;
}

int GlissandoBehaviour::GetKind(CScoreItem& item) const { return GlissOf(item).PlayKind(); }

// Fills start, middle, end and, when the text shows, the text point, so `p` needs room for four.
// DragBy's part numbers follow this order.
int GlissandoBehaviour::GetPoints(CTieType& item, POINT* p) const {
    auto& g = static_cast<CGlissando&>(item);
    EndPoints(g, &p[0], &p[2]);
    p[1] = POINT{(p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2};
    if (!g.ShowsText()) return 3;
    // The text point lies a quarter of the way along the line and two spaces above it. From
    // (0,100) to (80,100) with a space of 6 and no offsets, the middle is x 40 and the text point
    // is (20,88). TextDy is subtracted, so a positive value moves the text up.
    p[3].x = (p[0].x + p[1].x) / 2 + GlissOffset(g.TextDx());
    p[3].y = Interpolate(p[0].x, p[0].y, p[2].x, p[2].y, p[3].x) - 2 * GlissSpace() - GlissOffset(g.TextDy());
    return 4;
}

void GlissandoBehaviour::DrawLine(CTieType& item, POINT* p, int n) const {
    auto& g = static_cast<CGlissando&>(item);
    CArtist* a = g_draw.artist;
    if (!a || n < 3) return;
    const POINT p0 = p[0], p2 = p[2];
    int length = 0;
    if (g.IsWavy()) {
        length = a->DrawGlyphRun(p0.x, p0.y, p2.x, p2.y, 162);
    } else if (g.WaveSize() >= 1) {
        const std::int32_t saved = g_draw.thinStaffLine;
        // The run takes its thickness from the shared thinStaffLine, so that value is replaced for
        // this one call and put back at once; otherwise later staff lines would change too. A wave
        // size of 2 gives 2 * 20 / 4 = 10.
        g_draw.thinStaffLine = MulDiv(g.WaveSize(), 20, 4);
        length = a->DrawGlyphRun(p0.x, p0.y, p2.x, p2.y, 0);
        g_draw.thinStaffLine = saved;
    } else {
        // No line is drawn for a wave size below 1, but the text still needs a length to be
        // centred on.
        length = int(std::lround(std::hypot(double(p2.x - p0.x), double(p2.y - p0.y))));
    }
    g_model.drawnPoint = p0;
    if (!g.ShowsText()) return;
    std::string text = g.GetText();
    if (text.empty()) text = CGlissando::kDefaultText;
    a->PushFont();
    g.UseFont(DrawnFont(g));
    // Screen y grows downward, so the y difference is taken start minus end: a line from (0,100)
    // to (100,0) rises and gives 45 degrees.
    const double angle = std::atan2(double(p0.y - p2.y), double(p2.x - p0.x));
    const int degrees = int(std::lround(angle * 180 / kPi));
    // The free length on each side of the text, with an odd remainder rounded up: length 100 and
    // text width 40 give 30. The width is measured after UseFont, since it depends on the font.
    // Text longer than the line gives a negative value and starts before the line does.
    const int w = (length - a->TextWidth(text.c_str()) + 1) / 2;
    const int s = GlissSpace();
    const int d = g.IsWavy() ? s : (s + 1) / 2;
    const double c = std::cos(angle), sn = std::sin(angle);
    // Moves from the start by w + d/2 along the line and by d at right angles above it. On a flat
    // line with w 30 and d 3 the text starts 32 to the right (31.5 rounded) and 3 up.
    const int x = p0.x + int(std::lround((w + d / 2.0) * c - d * sn)) + GlissOffset(g.TextDx());
    const int y = p0.y - int(std::lround((w + d / 2.0) * sn + d * c)) - GlissOffset(g.TextDy());
    a->DrawTextMapped(text.c_str(), x, y, degrees);
    a->PopFont();
}

void GlissandoBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& g = GlissOf(item);
    if (!drag) return;
    const int dx = drag->dx, dy = drag->dy;
    // The middle moves both ends by the same amount, which keeps the slope. For the text dy is
    // subtracted, because TextDy counts upward while the drag counts downward. Other part numbers
    // change nothing.
    switch (g_model.hitPart) {
        case 0:
            g.SetStartDx(g.StartDx() + dx);
            g.SetStartDy(g.StartDy() + dy);
            break;
        case 2:
            g.SetEndDx(g.EndDx() + dx);
            g.SetEndDy(g.EndDy() + dy);
            break;
        case 1:
            g.SetStartDx(g.StartDx() + dx);
            g.SetStartDy(g.StartDy() + dy);
            g.SetEndDx(g.EndDx() + dx);
            g.SetEndDy(g.EndDy() + dy);
            break;
        case 3: g.SetTextOffsets(g.TextDx() + dx, g.TextDy() - dy); break;
        default: break;
    }
}

// Uses the plain bar item's placement, then fills in the line's own fields. Both ends get the same
// staff position and the end lies 256 after the start, so a new glissando begins level.
void GlissandoBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    auto& g = GlissOf(item);
    BarItemBehaviour::Bare().PlaceAt(g, location);
    g.SetType(CGlissando::kType);
    g.SetStartY(location.staffPosition);
    g.SetEndY(location.staffPosition);
    g.SetEndPositionField(g.PositionField() + 256);
    g.SetWaveSize(CGlissando::kOldWaveSize);
    g.SetShowsText(true);
    g.SetText(CGlissando::kDefaultText);
    CScore* score = g_model.currentScore;
    FontRef font = score ? score->textFont1 : FontRef{};
    font.size = CGlissando::kDefaultFontSize;
    g.SetFont(font);
}

// Only the first head's links are looked at, and a null item or one that is not a note counts as
// unmarked.
bool GlissandoBehaviour::HasStartNoteMark(const CTieType&, CBarItem* note, int) const {
    return (HeadLinks(note) & NoteHead::kGlissStart) != 0;
}
bool GlissandoBehaviour::HasEndNoteMark(const CTieType&, CBarItem* note, int) const {
    return (HeadLinks(note) & NoteHead::kGlissEnd) != 0;
}
void GlissandoBehaviour::SetStartNoteMark(const CTieType&, CBarItem* note, bool on, int head) const {
    SetHeadMark(note, head, NoteHead::kGlissStart, on);
}
void GlissandoBehaviour::SetEndNoteMark(const CTieType&, CBarItem* note, bool on, int head) const {
    SetHeadMark(note, head, NoteHead::kGlissEnd, on);
}

void GlissandoBehaviour::MarkRemoved(CBarItem& item) const {
    auto& g = GlissOf(item);
    if (CTrkBar* home = g_model.currentTrkBar) {
        CBarItem* start = home->FindLineStartNote(&g);
        CTrkBar* endBar = nullptr;
        CBarItem* end = home->FindLineEndNote(&g, &endBar);
        // When no note is found at an end, the glissando's own stored position bounds the range
        // instead.
        const int startPosition = start ? start->PositionField() : g.PositionField();
        const int endPosition = end ? end->PositionField() : g.EndPositionField();
        if (start) SetStartNoteMark(g, start, false, 0);
        if (end) SetEndNoteMark(g, end, false, 0);
        // The notes between sound again.
        CScore* score = g_model.currentScore;
        const int track = home->GetTrackIndex(), first = home->GetBarIndex();
        // Without an end bar the stored bar offset is used, and a negative one counts as 0, so the
        // range holds at least the home bar.
        const int last = endBar ? endBar->GetBarIndex() : first + std::max(0, int(g.EndBarOffset()));
        const int voice = g.VoiceField();
        for (int b = first; b <= last; ++b) {
            // The home bar is used directly, and the others come from the score. A missing bar, or
            // no score, ends the walk.
            CTrkBar* bar = b == first ? home : score ? score->GetTrkBar(track, b) : nullptr;
            if (!bar) break;
            trkbar::ForEachLiveItem(bar, [&](CBarItem* r) {
                if (r == &item || r->VoiceField() != voice || !r->IsNoteOrRawNote()) return;
                const int p = r->PositionField();
                // The bounds apply only in the outer bars. With a start at 480 in bar 3 and an end
                // at 240 in bar 5, bar 3 counts from 480, bar 4 counts whole and bar 5 counts up
                // to 240. Within a single bar both tests apply.
                if ((b == first && p < startPosition) || (b == last && p > endPosition)) return;
                r->SetFlag8Bit1(false);
            });
        }
        // The home bar is made current again before the base class's removal step runs.
        home->SetCurrent();
    }
    BarItemBehaviour::MarkRemoved(g);
}

// --- stored form ----------------------------------------------------------------------------------

void GlissandoBehaviour::OwnFieldsFromFileOrder(CTieType& item) const {
    // Older records do not hold these fields yet; AfterLoad gives them their defaults.
    if (g_model.loadedFileVersion < 0x400) return;
    for (int at : {CGlissando::kTextDx, CGlissando::kTextDy}) item.CoordFromFileOrder(at);
    item.WordFromFileOrder(CGlissando::kFont);
    item.WordFromFileOrder(CGlissando::kFont + 2);
    // The text ends within its 32 bytes, whatever was read.
    item.PutByte(CGlissando::kText + CGlissando::kTextSize - 1, 0);
}

void GlissandoBehaviour::OwnFieldsToFileOrder(CTieType& item) const {
    // No version test is needed here, since writing uses the present form. The text is plain bytes
    // and has no order to turn.
    for (int at : {CGlissando::kTextDx, CGlissando::kTextDy}) item.CoordToFileOrder(at);
    item.WordToFileOrder(CGlissando::kFont);
    item.WordToFileOrder(CGlissando::kFont + 2);
}

void GlissandoBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    TieTypeBehaviour::ReadBody(item, stream);
    // Raised in the shared file state once a glissando has been read, because the record carries a
    // font that ResolveFonts has to handle.
    g_scoreFile.recordWithFonts = true;
}

void GlissandoBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    TieTypeBehaviour::WriteBody(item, stream);
}

void GlissandoBehaviour::AfterLoad(CScoreItem& item, int version) const {
    TieTypeBehaviour::AfterLoad(item, version);
    if (g_model.loadedFileVersion >= 0x400) return;
    auto& g = GlissOf(item);
    const int size = g.RecordSizeField();
    // Only records from the old size up to just below the present one are extended; others keep
    // what they hold, as does a record whose reader left no room.
    if (size < CGlissando::kOldSize || size >= CGlissando::kSize) return;
    if (RecordReadRoom(item) < CGlissando::kSize) return;
    // Zeroing must come before the setters, or it would wipe the defaults they write into the
    // added bytes.
    std::memset(g.Bytes() + size, 0, std::size_t(CGlissando::kSize - size));
    g.CBaseItem::SetSize(CGlissando::kSize);
    g.SetWaveSize(CGlissando::kOldWaveSize);
    CScore* score = g_model.currentScore;
    FontRef font = score ? score->textFont1 : FontRef{};
    font.size = CGlissando::kDefaultFontSize;
    g.SetFont(font);
    g.SetText(CGlissando::kDefaultText);
    g.SetWavy(false);
}

void GlissandoBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    auto& g = GlissOf(item);
    // A record that is not whole may end before its font field, so it is skipped.
    if (g.Whole()) ResolveFontAt(fonts, g.Bytes() + CGlissando::kFont);
}

void GlissandoBehaviour::AutoShape(CTieType& item, int mode) const {
    // Mode 0 flips the side on each call, so two calls restore it; other modes leave the item
    // alone.
    if (mode == 0) item.SetAboveBit(!item.AboveBit());
}

void GlissandoBehaviour::OpenProperties(CScoreItem&, int, int) const {
    // The edit is handed to the current document as a command, and without a document nothing
    // happens.
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(CBend::kEditGlissCommand);
}
