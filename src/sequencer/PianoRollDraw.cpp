// The piano roll's picture: the key lines, the score's bar and beat lines (the last bar's
// repeated to the right edge), the notes (voices not shown beneath in their own colour, the
// selected in theirs, percussion notes as diamonds) and the play cursor.
#include <algorithm>

#include "framework/DC.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollNotePainter.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/TimeRulerView.h"

namespace {
// Paints the roll in layers: the background on erase, then in OnDraw the key lines, a walk over
// the bars with their lines and notes, the dragged note and last the play cursor.
// PianoRollNotePainter::Paint gives each note its look. The cursor is an inversion that a second
// one undoes, so OnDraw and SetPlayCursor must agree, through cursorTime_ and origin_, on whether
// it is on the screen. SetDragImage only stores the image and invalidates; the next OnDraw shows
// it.
constexpr long kRollBarWithoutScore = 1920;
enum : int { kRollKeyLine = 136, kRollOctaveLine = 137, kRollBarLine = 137, kRollBeatLine = 136, kRollBackground = 134 };

// Holds a coordinate within 16 bits: a note edge at x = 40000 ends up at 32767.
int Clamp16(long v) { return int(std::clamp(v, -32768L, 32767L)); }
// A role outside 0 to 9 takes the colour of the nearer end, so role 12 is drawn like role 9.
COLORREF RoleColor(int role) { return ColorTable[g_draw.roleColors[std::clamp(role, 0, 9)]]; }
// x2 is exclusive, and an empty or reversed span draws nothing; VLine treats y2 the same way.
void HLine(CDC& dc, int x1, int x2, int y, COLORREF c) {
    if (x2 <= x1) return;
    const RECT r{x1, y, x2, y + 1};
    dc.FillSolidRect(&r, c);
}
void VLine(CDC& dc, int x, int y1, int y2, COLORREF c) {
    if (y2 <= y1) return;
    const RECT r{x, y1, x + 1, y2};
    dc.FillSolidRect(&r, c);
}
}  // namespace

// The mode decides first: a diamond ignores role and voice, and an outline ignores selection too.
// Among bars, one of a voice not shown is filled flat in role 8's colour, without frame or bevel,
// even when selected.
void PianoRollNotePainter::Paint(CDC& dc, const RECT& rect, int role, bool shownVoice, bool selected) const {
    const RECT r{Clamp16(rect.left), Clamp16(rect.top), Clamp16(rect.right), Clamp16(rect.bottom)};
    const COLORREF black = ColorTable[0];
    if (mode == kDiamond) {
        const COLORREF c = selected ? ColorTable[1] : black;
        CBrush brush(c);
        CPen pen(PS_SOLID, 1, c);
        CBrush* oldBrush = dc.SelectObject(&brush);
        CPen* oldPen = dc.SelectObject(&pen);
        // A rectangle from (10, 20) to (18, 28) has its centre at (14, 24), which gives the
        // corners (14, 20), (18, 24), (14, 28) and (10, 24).
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const POINT points[4] = {{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}};
        dc.Polygon(points, 4);
        // The old pen and brush go back before the local ones are destroyed, because GDI objects
        // must not be deleted while selected.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        return;
    }
    if (mode == kOutline) {
        dc.FillSolidRect(&r, black);
        return;
    }
    if (!shownVoice) {
        dc.FillSolidRect(&r, RoleColor(8));
        return;
    }
    dc.FillSolidRect(&r, selected ? RoleColor(9) : RoleColor(role));
    // The frame, then the bevel of a note tall enough for one.
    HLine(dc, r.left, r.right, r.top, black);
    HLine(dc, r.left, r.right, r.bottom - 1, black);
    VLine(dc, r.left, r.top, r.bottom, black);
    VLine(dc, r.right - 1, r.top, r.bottom, black);
    // At a height of 6 the frame takes rows 0 and 5 and the bevel rows 1 and 4, which leaves two
    // rows of the fill colour.
    if (r.bottom - r.top > 5) {
        HLine(dc, r.left + 1, r.right - 1, r.top + 1, ColorTable[132]);
        VLine(dc, r.right - 2, r.top + 2, r.bottom - 1, ColorTable[133]);
        HLine(dc, r.left + 1, r.right - 1, r.bottom - 2, ColorTable[133]);
    }
}

BOOL CPianoRollView::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    if (dc) dc->FillSolidRect(&client, ColorTable[kRollBackground]);
    // TRUE tells Windows that the background is done, so it does not erase again.
    return TRUE;
}

void CPianoRollView::OnDraw(CDC* dc) {
    if (!dc) return;
    const int kh = KeyHeight();
    // The key height is a divisor below, so zero must not get past here.
    if (kh <= 0) return;
    RECT clip, client;
    dc->GetClipBox(&clip);
    GetClientRect(&client);
    // The lowest pitch in view: with top note 84, a pane 300 high and keys of 10 it is 84 - 30 =
    // 54.
    const int lowest = std::max(0, topNote_ - client.bottom / kh);

    // The key lines: the line under every C (and under pitch 0) darker.
    const int r0 = std::max(1, int(clip.top) / kh);
    // The line at y lies under pitch p + 1. With top note 60 the first is p = 59, and 59 % 12 = 11
    // makes it the dark line under a C. In C++ -1 % 12 is -1, so the line under pitch 0 needs its
    // own test.
    for (int y = kh * r0, p = topNote_ - r0; y <= clip.bottom && p >= -1; y += kh, --p)
        HLine(*dc, clip.left, clip.right, y - 1, ColorTable[(p % 12 == 11 || p == -1) ? kRollOctaveLine : kRollKeyLine]);

    // Drawing starts kLookBack ticks before the left edge, so that a note begun out of view can
    // still reach into it.
    const long drawStart = std::max(0L, origin_ - CPianoRollView::kLookBack);
    const PianoRollNotePainter painter{percussion_ ? PianoRollNotePainter::kDiamond : PianoRollNotePainter::kBar};
    const CTimeRulerView* ruler = frame_ ? frame_->GetTimeRuler() : nullptr;
    // Beat lines while a pixel covers at most 60 ticks.
    const bool fine = ruler && ruler->GetZoom() * 60 >= CTimeRulerView::kQuarter;
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    const int count = score ? score->GetBarCount() : 0;
    const bool allVoices = doc && doc->location.allVoices;
    const COLORREF barColour = ColorTable[kRollBarLine], beatColour = ColorTable[kRollBeatLine];
    long barStart = 0;
    for (int b = 0; TimeToX(barStart) <= clip.right; ++b) {
        // With 4 bars, b = 6 still reads bar 3, whose length and beats carry the grid on. Without
        // bars the index is -1 and is not used.
        const int index = std::min(b, count - 1);
        CBar* bar = count > 0 ? score->GetBar(index) : nullptr;
        // At least 1 tick, because the loop ends only when barStart passes the right edge; a
        // length of 0 would keep it there forever.
        const long length = bar ? std::max(1, bar->GetLength()) : kRollBarWithoutScore;
        const long beat = bar ? bar->GetBeatLength() : 480;
        if (barStart >= drawStart) {
            VLine(*dc, TimeToX(barStart), clip.top, clip.bottom, barColour);
            if (fine && beat > 0)
                for (long t = barStart + beat; t < barStart + length; t += beat)
                    VLine(*dc, TimeToX(t), clip.top, clip.bottom, beatColour);
        }
        // Tests b, not the clamped index, so the repeated last bar brings no notes with it. A b
        // below count also means that score is not null.
        CTrkBar* tb = b < count && trackIndex_ >= 0 ? score->GetTrkBar(trackIndex_, b) : nullptr;
        if (tb && barStart >= drawStart) {
            // Pass 0 draws the voices not shown and pass 1 the shown ones over them; with all
            // voices shown, pass 0 would find nothing and is skipped.
            for (int pass = allVoices ? 1 : 0; pass < 2; ++pass) {
                for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
                    if (!it->IsNoteOrRawNote() || it->IsRemoved() || it->IsHidden()) continue;
                    const bool shown = allVoices || score->IsItemInShownVoice(it);
                    if (shown != (pass == 1)) continue;
                    auto* note = static_cast<CRawNote*>(it);
                    for (int h = 0; h < note->HeadCountField(); ++h) {
                        // The lifted head is left out here because the drag image is drawn in its
                        // place.
                        if (it == dragImage_.liftedItem && h == dragImage_.liftedHead) continue;
                        const NoteHead* head = note->Head(h);
                        if (head->Pitch() < lowest || head->Pitch() > topNote_) continue;
                        const long start = barStart + it->GetPlayStart(h);
                        if (start + sequencer::ShownLength(note->Head(h)->Duration(), percussion_) < drawStart) continue;
                        const int playVoice = sequencer::GetHeadPlayVoice(*head);
                        // A head's own play voice, when not negative, goes before the item's voice
                        // in choosing the colour.
                        const int role = playVoice >= 0 ? playVoice : it->VoiceField();
                        // Both marks are needed: in a selected chord only the heads that are
                        // selected themselves are coloured so.
                        const bool selected = it->IsSelectedBit() && head->IsSelected();
                        painter.Paint(*dc, GetNoteRect(it, h, barStart), role, shown, selected);
                    }
                }
            }
        }
        barStart += length;
    }
    if (dragImage_.on) painter.Paint(*dc, dragImage_.rect, doc ? doc->location.voice : 0, true, dragImage_.selected);
    // Last, since it inverts whatever is already painted. The range test matches the one in
    // SetPlayCursor, which relies on it to know whether there is a line to take away.
    if (cursorTime_ >= origin_ && cursorTime_ < origin_ + XToTicks(client.right)) InvertCursor(*dc);
}

void CPianoRollView::SetDragImage(const DragImage& image) {
    if (IsWindow()) {
        // Both rectangles are invalidated, the old one to wipe the image and the new one to show
        // it.
        for (const DragImage* d : {static_cast<const DragImage*>(&dragImage_), &image}) {
            if (!d->on && !d->liftedItem) continue;
            RECT r = d->rect;
            r.right += 1;
            r.bottom += 1;
            InvalidateRect(&r, TRUE);
        }
    }
    // When another head is lifted or put back, its note may lie outside both rectangles, so the
    // whole pane is repainted.
    if (dragImage_.liftedItem != image.liftedItem || dragImage_.liftedHead != image.liftedHead) Invalidate();
    dragImage_ = image;
}

void CPianoRollView::InvertCursor(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    const int x = TimeToX(cursorTime_);
    const RECT line{x, client.top, x + 1, client.bottom};
    dc.InvertRect(&line);
}

void CPianoRollView::SetPlayCursor(long time) {
    if (!IsWindow()) {
        cursorTime_ = time;
        return;
    }
    RECT client;
    GetClientRect(&client);
    const long end = origin_ + XToTicks(client.right);
    const bool oldShown = cursorTime_ >= origin_ && cursorTime_ < end;
    const bool newShown = time >= origin_ && time < end;
    CClientDC dc(this);
    // InvertCursor reads cursorTime_, so the old line must be inverted away before the new time is
    // stored; the other way round it would stay on the screen.
    if (oldShown) InvertCursor(dc);
    cursorTime_ = time;
    if (newShown) InvertCursor(dc);
}
