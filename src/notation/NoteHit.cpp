// A notated note's rectangles (the whole note, one head, the stem-end handle), its hit test
// with the part hit, the drag a hit starts, and the double-click hook.
#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "framework/Arith.h"
#include "model/EditTask.h"
#include "model/HeldNoteShapes.h"
#include "model/ModelGlobals.h"
#include "model/TaskMakers.h"
#include "model/ZelDoc.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "notation/NotationGlobals.h"
#include "notation/Note.h"
#include "notation/NoteMetrics.h"
#include "notation/NoteDrags.h"
#include "notation/NoteStandIns.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"

using namespace notation;

namespace {

constexpr int kNoteTool = 903, kMarkTool = 906, kAccidentalTool = 921;
constexpr int kStemPart = -2;

void Join(RECT* into, const RECT& r, bool* any) {
    if (!*any) {
        *into = r;
        *any = true;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// The square of the stem-end handle, from the metrics and the note x the note's drawing set-up
// (BeginNoteDrawing) left.
RECT StemEndSquare(CNote& note) {
    int x, yEnd;
    note.GetStemLine(&x, nullptr, &yEnd);
    const CStaff* staff = g_model.currentStaff;
    const int half = (staff ? staff->GetPenWidth() : 1) + 1;
    return RECT{x - half, yEnd - half, x + half, yEnd + half};
}

// The width of a head's glyph at `size`, the artist's font size as it was after. The screen
// artist given the size it has selects nothing and only clears its font width (a pending
// selection or feedback drawing selects afresh), so it is measured where it stands; any other
// artist, or another size, is set to the size and back. Each head set its size twice.
int HeadGlyphWidthAt(CArtist& a, int size, int glyph) {
    const int current = a.CurrentSize();
    if (size == current && !a.fontDirty && !g_draw.feedbackDrawing && typeid(a) == typeid(CArtist)) {
        a.fontWidth = 0;
        return a.GlyphWidth(glyph);
    }
    a.SetFontSize(size);
    const int width = a.GlyphWidth(glyph);
    a.SetFontSize(current);
    return width;
}

// A head's glyph width, each head's rectangle (with its accidental for the whole note), and for
// the whole note its marks, dots, flag room and stem end, on the metrics and note x the note's
// drawing set-up left; part is a head index or CRawNote::kAllHeads.
void MeasureParts(CNote& note, int x0, int part, RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    const int n = note.HeadCountField();
    const bool whole = part == CRawNote::kAllHeads;
    const bool up = note.IsStemUp();
    CArtist* a = g_draw.artist;
    bool any = false;
    int lastSpacing = 6;
    for (int k = whole ? 0 : std::max(part, 0); k < n; ++k) {
        const NoteHead& h = *note.Head(k);
        CStaff* saved = g_model.currentStaff;
        CStaff* staff = StaffOrCurrent(h.CrossStaffOffset());
        g_model.currentStaff = staff;
        int s = staff ? staff->GetLineSpacing() : 6;
        int half = s / 2;
        int gw = HeadWidth();
        int left;
        if (h.Shape() < 32) {
            if (a) {
                const int staffSize = staff ? staff->GetFontSize() : a->CurrentSize();
                gw = HeadGlyphWidthAt(*a, h.HeadScale() ? MulDiv(staffSize, h.HeadScale(), 100) : staffSize,
                                      note.GetHeadGlyph(h));
            }
            if (h.HeadScale() && !note.Scale()) {
                half = MulDiv(half, h.HeadScale(), 100);
                s = MulDiv(s, h.HeadScale(), 100);
            }
            left = up ? x0 + HeadWidth() : x0;
            if (note.NoteValue() <= 1) left += (gw - HeadWidth()) / 2;
            const bool leftOfStem = up ? h.Column() == 0 : h.Column() < 0;
            if (leftOfStem) left -= gw - StemWidth();
        } else {
            if (a) {
                a->PushFont();
                FontRef font;
                notation::TrackFontOrDefault(&font);
                int size = staff ? MulDiv(font.size, staff->GetScalePercent(), 100) : font.size;
                if (h.HeadScale()) size = MulDiv(size, h.HeadScale(), 100);
                a->SetFont(font.face == FontRef::kNoFace ? 0 : font.face, std::max(size, 1), font.style);
                gw = a->TextWidth("0");
                a->PopFont();
            }
            const int fs = StaffAboveOrCurrent() ? StaffAboveOrCurrent()->GetLineSpacing() : s;
            left = x0 + fs / 2 - gw / 2;
            if (h.Column() != 0) left += h.Column() > 0 ? gw : -gw;
        }
        const int y = staff ? staff->PositionToY(note.GetEntryStaffPos(h)) : 0;
        RECT r{left, y - half + 1, left + gw, y - half + s};
        if (whole && h.Accidental() != 0 && h.IsAccidentalShown())
            r.left -= staff ? staff->ScaleOffset(h.AccidentalOffset() * 5 + 120) : 0;
        if (r.right == r.left) {
            --r.left;
            ++r.right;
        }
        if (r.bottom == r.top) {
            --r.top;
            ++r.bottom;
        }
        Join(rect, r, &any);
        lastSpacing = staff ? staff->GetLineSpacing() : 6;
        g_model.currentStaff = saved;
        if (!whole || note.IsSlash()) break;
    }
    if (whole) {
        const int s = g_model.currentStaff ? g_model.currentStaff->GetLineSpacing() : lastSpacing;
        for (int i = 0, m = note.WholeMarks(false); i < m; ++i) {
            RECT r{};
            note.GetMarkRect(&r, i);
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.top > r.bottom) std::swap(r.top, r.bottom);
            r.top -= s;
            Join(rect, r, &any);
        }
        rect->right += s * note.DotCount();
        if (!note.IsBeamed() && note.NoteValue() > 3 && up) rect->right += s;
        if (note.HasOwnStem()) {
            Join(rect, StemEndSquare(note), &any);
        }
    }
}

// --- the shapes kept while a layout holds them (model/HeldNoteShapes.h) ---------------------------

// What a whole note's rectangle, less its x and its staff's middle line, is measured from: the
// staff's pen width, space height, font size and exact space height; the artist's font size;
// the head and stem widths of the metrics; the note's scale, head count, flags, value, stem
// and note flags; and the first seven bytes of each head (shape, links, staff, accidental,
// accidental offset, position, scale), past the last head zero. Only notes on the current
// staff with up to four heads, none on another staff, none a fret number or a slash, and
// without marks are kept (Keepable): the rest ask more than their own bytes and the staff. A
// note with a key of a kept shape is one of those, since the key holds what Keepable reads.
constexpr int kMaxKeptHeads = 4;
constexpr int kHeadWords = 4;

struct ShapeKey {
    std::uint64_t words[kHeadWords + kMaxKeptHeads] = {};
    bool operator==(const ShapeKey& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
};

struct KeptShape {
    ShapeKey key;
    std::uint32_t generation = 0;  // kept under g_shapeGeneration; 0: nothing kept
    RECT shape{};
    std::int32_t halfPixelHint = 0;
};

// What every kept shape was measured under besides its key: the holder's life, the artist, its
// port, the font map, the artist's face, style and angle, and feedback drawing (which selects
// every font afresh). When any of it differs, nothing kept is taken.
struct ShapeContext {
    std::uint32_t serial = 0;
    const CArtist* artist = nullptr;
    const CDC* port = nullptr;
    const FontMap* fontMap = nullptr;
    std::uint16_t face = 0;
    std::uint8_t style = 0;
    bool feedback = false;
    std::int32_t angle = 0;
    bool operator==(const ShapeContext&) const = default;
};

constexpr int kKeptShapes = 256;
KeptShape g_keptShapes[kKeptShapes];
ShapeContext g_shapeContext;
std::uint32_t g_shapeGeneration = 0;

// The slot the key's shape is kept in: by the staff's and note's words and the first two heads.
KeptShape& KeptShapeFor(const ShapeKey& key) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    const std::uint64_t h = (key.words[0] ^ key.words[2] ^ (key.words[3] + key.words[kHeadWords]) * k1 ^
                             key.words[kHeadWords + 1]) * k2;
    return g_keptShapes[h >> 56];
}

// The key of the note's whole rectangle, false where no shape is kept: under a screen artist
// with its font selected, on a current staff, for a note of one to four heads. A note asked
// under another context than the shapes kept were measured under forgets them first.
// (`followed`: the note takes on the set-up of the note before it, whose key was made under
// the same context, with the artist as it stands: the context is the one kept.)
bool ShapeKeyOf(CNote& note, ShapeKey* key, bool followed) {
    CArtist* a = g_draw.artist;
    const CStaff* staff = g_model.currentStaff;
    const int n = note.HeadCountField();
    if (!a || !staff || n < 1 || n > kMaxKeptHeads || a->fontDirty || a->fontWidth != 0) return false;
    if (!followed) {
        const ShapeContext context{HeldNoteShapes::Serial(), a, g_draw.currentPort, g_draw.fontMap,
                                   a->currentFont.face, a->currentFont.style, g_draw.feedbackDrawing, a->fontAngle};
        if (!(context == g_shapeContext)) {
            g_shapeContext = context;
            if (++g_shapeGeneration == 0) {
                // After 2^32 contexts the numbers come round: every slot is emptied first.
                for (KeptShape& kept : g_keptShapes) kept.generation = 0;
                g_shapeGeneration = 1;
            }
        }
        // The measure for another artist or under feedback drawing sets fonts and selects them.
        if (context.feedback || typeid(*a) != typeid(CArtist)) return false;
    }
    key->words[0] = std::uint64_t(staff->GetPenWidth()) | std::uint64_t(staff->GetLineSpacing()) << 8 |
                    std::uint64_t(std::uint16_t(staff->GetFontSize())) << 16 |
                    std::uint64_t(std::uint16_t(a->CurrentSize())) << 32 | std::uint64_t(note.Scale()) << 48 |
                    std::uint64_t(n) << 56;
    const double exact = staff->GetExactSpace();
    std::memcpy(&key->words[1], &exact, sizeof exact);
    key->words[2] = std::uint64_t(std::uint32_t(HeadWidth())) | std::uint64_t(std::uint32_t(StemWidth())) << 32;
    key->words[3] = rec::Get<std::uint32_t>(&note, CRawHead::kFlags);
    for (int k = 0; k < n; ++k)
        key->words[kHeadWords + k] = rec::Get<std::uint64_t>(note.Head(k), 0) & 0x00FFFFFFFFFFFFFFull;
    return true;
}

// Whether a note keyed so is one whose shape is kept (see ShapeKey).
bool Keepable(CNote& note) {
    if (note.IsSlash() || note.MarkCount() != 0 || note.HasFretNumbers()) return false;
    for (int k = 0, n = note.HeadCountField(); k < n; ++k)
        if (note.Head(k)->Shape() >= 32 || note.Head(k)->CrossStaffOffset() != 0) return false;
    return true;
}

// --- the set-up a staff walk's notes share while a layout holds the shapes -----------------------

// What the last whole set-up of a note's measure under the holder left (VerifyTrack, which makes
// the note's staff current and sets its music font, then SetNoteMetrics, which takes the music
// metrics from the measure a walk keeps), with all it was found from. A note after it on the
// same staff, of the same scale and grace, whose artist, font, kept metrics and metrics stand as
// that set-up left them, would set the font it has (a screen artist's SetFont then leaves
// everything as it is) and write the metrics that stand: only its staff is made current. A
// staff's walk for its extent set every note up whole, each finding its staff and setting the
// same font again.
struct NoteSetUp {
    std::uint32_t serial = 0;  // the holder's life (HeldNoteShapes::Serial); 0: none
    const CArtist* artist = nullptr;
    CStaff* staff = nullptr;
    std::int16_t staffFontSize = 0;
    std::uint8_t scale = 0;
    bool grace = false;
    std::uint16_t musicFace = FontRef::kNoFace;  // g_draw.standardFontRefs[4].face
    FontRef font{};
    std::int32_t angle = 0;
    const CDC* port = nullptr;
    const FontMap* fontMap = nullptr;
    const EngraverSettings* engraver = nullptr;
    std::int32_t value = 0;  // the stem width of the engraver settings
    std::int32_t metricsSize = 0;  // the size SetNoteMetrics asks the metrics at
};
NoteSetUp g_noteSetUp;

// The staff VerifyTrack makes current for the note when the walk holds it (ItemStaff's held
// answer for a track item), else null.
CStaff* HeldTrackStaff(const NoteBehaviour& behaviour, CNote& note) {
    const ModelGlobals::HeldItemStaves& held = g_model.heldItemStaves;
    if (!held.line || held.line != g_model.currentLine || !g_model.currentTrkBar || held.trkBar != g_model.currentTrkBar ||
        !behaviour.IsTrackItem(note))
        return nullptr;
    return held.trackStaff;
}

// The note's staff when the last set-up stands for it (see NoteSetUp), else null.
CStaff* SetUpStands(const NoteBehaviour& behaviour, CNote& note) {
    const NoteSetUp& u = g_noteSetUp;
    if (u.serial == 0 || !HeldNoteShapes::Held() || u.serial != HeldNoteShapes::Serial()) return nullptr;
    CArtist* a = g_draw.artist;
    if (!a || a != u.artist) return nullptr;
    CStaff* staff = HeldTrackStaff(behaviour, note);
    if (!staff || staff != u.staff || staff->GetFontSize() != u.staffFontSize || note.Scale() != u.scale ||
        note.IsGrace() != u.grace)
        return nullptr;
    // VerifyTrack's music font is the one selected, with nothing pending.
    if (g_draw.feedbackDrawing || a->fontDirty || a->fontWidth != 0 || a->currentFont.face != u.font.face ||
        a->currentFont.size != u.font.size || a->currentFont.style != u.font.style ||
        g_draw.standardFontRefs[4].face != u.musicFace)
        return nullptr;
    // SetNoteMetrics takes the measure kept then, and writes the metrics that stand.
    const DrawGlobals::KeptMusicMetrics& k = g_draw.keptMusicMetrics;
    if (a->fontAngle != u.angle || g_draw.currentPort != u.port || g_draw.fontMap != u.fontMap ||
        g_model.engraverSettings != u.engraver || (u.engraver && u.engraver->GetWord(EngraverSettings::kStemWidth) != u.value))
        return nullptr;
    if (k.holds <= 0 || !k.known || k.artist != a || k.port != u.port || k.fontMap != u.fontMap || k.font.face != u.font.face ||
        k.font.size != u.font.size || k.font.style != u.font.style || k.angle != u.angle || k.value != u.value ||
        k.size != u.metricsSize)
        return nullptr;
    if (g_draw.stemThickness != k.thickness || g_draw.musicCharWidth != k.charWidth || g_draw.musicLineWidth != k.lineWidth ||
        a->musicCharWidth != k.artistCharWidth || a->musicLineWidth != k.artistLineWidth)
        return nullptr;
    return staff;
}

// After a whole set-up of the note: what it left, when a later note may take it (see NoteSetUp).
void KeepSetUp(const NoteBehaviour& behaviour, CNote& note) {
    NoteSetUp& u = g_noteSetUp;
    u.serial = 0;
    // The held staff first: a note measured outside a staff walk (a reflow holds the shapes, not
    // the staves) is turned away by it at once.
    CStaff* staff = HeldTrackStaff(behaviour, note);
    if (!staff || staff != g_model.currentStaff) return;
    CArtist* a = g_draw.artist;
    if (!HeldNoteShapes::Held() || !a || typeid(*a) != typeid(CArtist)) return;
    // The font VerifyTrack asks for again would be the one selected (SetFont would change nothing).
    const int size = staff->GetFontSize() ? staff->GetFontSize() : 24;
    const int wanted = note.Scale() ? MulDiv(size, note.Scale(), 100) : size;
    const std::uint16_t musicFace = g_draw.standardFontRefs[4].face;
    if (g_draw.feedbackDrawing || a->fontDirty || a->fontWidth != 0 || musicFace == FontRef::kNoFace ||
        a->currentFont.face != musicFace || a->CurrentSize() != wanted || a->currentFont.style != 0)
        return;
    // And SetNoteMetrics's measure is the one kept, found from all it stands on now.
    const DrawGlobals::KeptMusicMetrics& k = g_draw.keptMusicMetrics;
    const int value = CurrentEngraverSettings().GetWord(EngraverSettings::kStemWidth);
    const int metricsSize = note.IsGrace() ? 0 : staff->GetFontSize();
    if (k.holds <= 0 || !k.known || k.artist != a || k.port != g_draw.currentPort || k.fontMap != g_draw.fontMap ||
        k.font.face != a->currentFont.face || k.font.size != a->currentFont.size || k.font.style != a->currentFont.style ||
        k.angle != a->fontAngle || k.value != value || k.size != metricsSize)
        return;
    u.artist = a;
    u.staff = staff;
    u.staffFontSize = staff->GetFontSize();
    u.scale = note.Scale();
    u.grace = note.IsGrace();
    u.musicFace = musicFace;
    u.font = a->currentFont;
    u.angle = a->fontAngle;
    u.port = g_draw.currentPort;
    u.fontMap = g_draw.fontMap;
    u.engraver = g_model.engraverSettings;
    u.value = value;
    u.metricsSize = metricsSize;
    u.serial = HeldNoteShapes::Serial();
}

// --- the set-up taken on from note to note along a staff's walk ---------------------------------

// A note the walk asks right after a note whose set-up stood (SetUpStands) and whose kept shape
// it took (model/HeldNoteShapes.h) finds everything that set-up stands on as the note before
// left it: nothing but the walk's own steps ran between, and they change only the bar and track
// bar walked, whose staff the note finds again. The set-up stands for it when its own staff,
// staff font size, scale and grace are the set-up's, as SetUpStands would find; and its shape's
// key is made under the context the note before had. A rest's or beam's measure between changes
// only the current staff and the artist's font (neither writes the music metrics): it carries
// the ask on where it leaves the font as the note whose set-up stood found it (FollowNoteSetUp).
// What that note left: the ask, and the artist's font, its selection state, angle and width.
struct SetUpFollow {
    std::uint64_t ask = 0;  // 0: none
    FontRef font{};
    std::uint8_t fontDirty = 0;
    std::int32_t fontAngle = 0, fontWidth = 0;
};
SetUpFollow g_setUpFollow;

// The note's staff when it takes the set-up on from the note before (see SetUpFollow), else null.
CStaff* SetUpFollows(const NoteBehaviour& behaviour, CNote& note, std::uint64_t ask) {
    const SetUpFollow& f = g_setUpFollow;
    if (ask == 0 || f.ask == 0 || f.ask + 1 != ask) return nullptr;
    const NoteSetUp& u = g_noteSetUp;
    CStaff* staff = HeldTrackStaff(behaviour, note);
    if (!staff || staff != u.staff || staff->GetFontSize() != u.staffFontSize || note.Scale() != u.scale ||
        note.IsGrace() != u.grace)
        return nullptr;
    return staff;
}

// After a note's measure under the walk's ask `ask` (0: none): what the next note may take on.
// `stood`: its set-up stood (SetUpStands), `followed`: it was taken on (SetUpFollows); `kept`:
// its kept shape was taken, nothing measured afresh.
void NoteMeasured(std::uint64_t ask, bool stood, bool followed, bool kept) {
    SetUpFollow& f = g_setUpFollow;
    if (ask == 0 || !(stood || followed) || !kept || HeldNoteShapes::Asking() != ask) {
        f.ask = 0;
        return;
    }
    f.ask = ask;
    // (Taken on, the font is as the note it was taken from found it.)
    if (followed) return;
    const CArtist* a = g_draw.artist;
    f.font = a->currentFont;
    f.fontDirty = a->fontDirty;
    f.fontAngle = a->fontAngle;
    f.fontWidth = a->fontWidth;
}

}  // namespace

void notation::FollowNoteSetUp(std::uint64_t ask) {
    SetUpFollow& f = g_setUpFollow;
    if (ask == 0 || f.ask == 0 || f.ask + 1 != ask || HeldNoteShapes::Asking() != ask) return;
    const CArtist* a = g_draw.artist;
    if (a && a->currentFont.face == f.font.face && a->currentFont.size == f.font.size &&
        a->currentFont.style == f.font.style && a->fontDirty == f.fontDirty && a->fontAngle == f.fontAngle &&
        a->fontWidth == f.fontWidth)
        f.ask = ask;
    else
        f.ask = 0;
}

RECT* CNote::GetStemRect(RECT* rect) {
    if (!rect) return rect;
    BeginNoteDrawing(*this);
    *rect = StemEndSquare(*this);
    return rect;
}

// The whole note's rectangle, asked of the note's own behaviour: its part bounds without looking
// the note's class up again.
RECT* NoteBehaviour::GetBounds(CScoreItem& item, RECT* rect) const { return GetPartBounds(item, rect, CRawNote::kAllHeads); }

RECT* NoteBehaviour::GetPartBounds(CScoreItem& item, RECT* rect, int part) const {
    if (!rect) return rect;
    if (g_notation.performanceDisplay != 0) return RawNoteBehaviour::GetPartBounds(item, rect, part);
    auto& note = static_cast<CNote&>(item);
    // Asked by a staff's walk, right after a note whose set-up stood (SetUpFollow).
    const std::uint64_t ask = part == CRawNote::kAllHeads ? HeldNoteShapes::Asking() : 0;
    // The set-up is the same for the heads, the marks and the stem (their measures change
    // neither the metrics nor the note x): made once, and not again for a note after one
    // whose set-up stands for it.
    CStaff* stands = SetUpFollows(*this, note, ask);
    const bool followed = stands != nullptr;
    if (!stands) stands = SetUpStands(*this, note);
    if (stands) {
        g_model.currentStaff = stands;
    } else {
        note.VerifyTrack();
        SetNoteMetrics(note);
        KeepSetUp(*this, note);
    }
    const int x0 = SetNoteX(note);
    if (part == kStemPart) {
        *rect = StemEndSquare(note);
        return rect;
    }
    bool keptTaken = false;
    ShapeKey key;
    if (part == CRawNote::kAllHeads && HeldNoteShapes::Held() && ShapeKeyOf(note, &key, followed)) {
        // A note alike measured under the holder gives its shape, moved to this note's x and
        // its staff's middle line.
        const int middle = g_model.currentStaff->GetMiddleY();
        KeptShape& kept = KeptShapeFor(key);
        if (kept.generation == g_shapeGeneration && kept.key == key) {
            *rect = RECT{x0 + kept.shape.left, middle + kept.shape.top, x0 + kept.shape.right, middle + kept.shape.bottom};
            g_draw.artist->halfPixelHint = kept.halfPixelHint;
            keptTaken = true;
        } else {
            MeasureParts(note, x0, part, rect);
            if (Keepable(note)) {
                kept.key = key;
                kept.generation = g_shapeGeneration;
                kept.shape = RECT{rect->left - x0, rect->top - middle, rect->right - x0, rect->bottom - middle};
                kept.halfPixelHint = g_draw.artist->halfPixelHint;
            }
        }
    } else {
        MeasureParts(note, x0, part, rect);
    }
    if (note.IsSelectedBit()) {
        const int d = note.ScaleToView(2);
        rect->left -= d;
        rect->top -= d;
        rect->right += d;
        rect->bottom += d;
    }
    NoteMeasured(ask, stands && !followed, followed, keptTaken);
    return rect;
}

bool NoteBehaviour::HitTest(CScoreItem& item, int x, int y) const {
    auto& note = static_cast<CNote&>(item);
    const CScore* score = g_model.currentScore;
    const bool shown = note.IsShownOnStaff() && !note.IsRemoved() &&
                       (!score || score->IsVoiceShown(note.VoiceField()));
    if (!shown && !note.IsSelectedBit()) return false;
    if (note.HitTestHeads(x, y)) return true;
    if (note.HitTestMarks(x, y)) return true;
    if (!note.IsBeamed() || note.NoteValue() == 2 || note.NoteValue() == 3) {
        RECT r;
        note.GetStemRect(&r);
        if (PtInRect(r, x, y)) {
            g_model.hitPart = kStemPart;
            g_model.hitTool = kNoteTool;
            return true;
        }
    }
    return false;
}

CDragTask* NoteBehaviour::CreateDragTask(CScoreItem&) const {
    if (g_model.hitTool == kMarkTool) return new (std::nothrow) CDragMark;
    if (g_model.hitTool == kAccidentalTool) return new (std::nothrow) CDragAcc;
    if (g_model.hitPart == kStemPart) return new (std::nothrow) CDragStem;
    return new (std::nothrow) CDragNote;
}

void NoteBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    // The mark tool's double-click on one of the note's marks edits how that mark sounds
    // (the mark index is the hit part).
    CZelDoc* doc = g_model.currentDoc;
    if (g_model.hitTool != kMarkTool || !doc) return;
    g_model.hitItem = &item;
    CScoreTask* task = MakeTask("CEditMarkTask", *doc);
    if (!task) return;
    if (auto* cruise = dynamic_cast<CCruise*>(task)) cruise->Attach(doc, kMarkTool, ChosenPaletteButton() ? ChosenPaletteButton()() : 0);
    else task->Attach(doc, kMarkTool);
    doc->DoTask(task);
}

void NoteBehaviour::InvalidateAttached(CScoreItem& item) const {
    auto& note = static_cast<CNote&>(item);
    LentAttachedList lent;
    AttachedItemList& list = *lent;
    note.CollectAttached(g_model.currentTrkBar, &list, CRawNote::kAllHeads);
    for (int i = 0; i < list.count; ++i)
        if (list.items[i]) list.items[i]->Invalidate();
}

void NoteBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    auto& note = static_cast<CNote&>(item);
    for (int i = 0, n = note.WholeMarks(false); i < n; ++i) {
        NoteMark* m = note.GetMark(i);
        const int code = m->Code();
        if ((m->Flags() & 0x01) || !(code == 250 || (code >= 100 && code <= 115))) continue;
        if (m->Size() < NoteMark::kFont + 6) continue;
        FontRef font = m->Font();
        if (fonts) fonts->ResolveFont(&font);
        if (code >= 100 && code <= 107) {
            FontRef track;
            if (g_model.currentTrack) {
                g_model.currentTrack->GetTrackFont(&track);
                font.face = track.face;
            }
            font.size = 12;
            font.style = 0;
            font.pad = 0;
        }
        const FontRef was = m->Font();
        if (std::memcmp(&was, &font, sizeof font) == 0) continue;
        if (fonts) fonts->KeepLive(reinterpret_cast<std::uint8_t*>(m) + NoteMark::kFont);
        m->SetFont(font);
    }
}
