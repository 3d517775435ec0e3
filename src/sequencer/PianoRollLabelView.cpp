// The keyboard strip: its keyboard or key names, its keys sounded by the mouse, and the pitch
// range a drag selects.
#include "sequencer/PianoRollLabelView.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "InstrMgr/NameMgr.h"
#include "model/Select.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Devices.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "platform/Theory.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SequencerGlobals.h"
#include "sequencer/SplitterWndEx.h"

namespace {
// A variable-pitch face of the Swiss family.
constexpr std::uint8_t kVariableSwiss = 0x02 | 0x20;

// A head counts as selected just when the item's bit and the head's own flag are both set, so a
// flag left on a head of an unselected item does not count.
bool HeadSelected(CBarItem* item, int head) {
    return item->IsSelectedBit() && static_cast<CRawNote*>(item)->Head(head)->IsSelected();
}
}  // namespace

// The splitter's parent has to be the graphic window's frame. With another parent the cast gives
// null, grid_ stays null, and drawing and mouse handling do nothing. The top note is copied from
// the piano roll so that the rows of both panes start in line.
void CPianoRollLabelView::ConnectPanes() {
    CWnd* splitter = GetParent();
    frame_ = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr;
    grid_ = frame_ ? frame_->GetPianoRoll() : nullptr;
    if (grid_) topNote_ = grid_->GetTopNote();
}

// Moves this strip alone. Whoever scrolls the piano roll has to pass the same note here, or the
// keys no longer line up with the rows.
void CPianoRollLabelView::SetTopNote(int note) {
    note = std::clamp(note, 0, 127);
    if (note == topNote_) return;
    topNote_ = note;
    if (IsWindow()) Invalidate();
}

int CPianoRollLabelView::KeyHeight() const { return grid_ ? grid_->KeyHeight() : 0; }

// Row 0 shows topNote_ and each row below it is one pitch lower. With topNote_ 72 and rows of 10
// pixels, y 25 is in row 2 and gives pitch 70. Without a row height the top note is the answer.
int CPianoRollLabelView::PitchAt(int y) const {
    const int h = KeyHeight();
    return std::clamp(h > 0 ? topNote_ - y / h : topNote_, 0, 127);
}

// The drag's state is in g_sequencer and not in the view. Both values are -1 between drags, and
// OnLButtonDown refuses to start while a key sounds.
int CPianoRollLabelView::GetSoundingKey() const { return g_sequencer.stripSounding; }
int CPianoRollLabelView::GetAnchorKey() const { return g_sequencer.stripAnchor; }

void CPianoRollLabelView::OnUpdate(CView*, LPARAM hint, void*) {
    if (hint == 32000) {
        // Only a change of the document's current track matters here. RefreshTrack then
        // invalidates both the piano roll and this strip, so nothing more is redrawn from here.
        CZelDoc* doc = GetZelDocument();
        if (grid_ && doc && doc->location.trackIndex != grid_->GetTrackIndex()) grid_->RefreshTrack();
    } else if (hint == kRedrawHint && IsWindow()) {
        Invalidate();
    }
}

BOOL CPianoRollLabelView::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    // No note-name source answers for the track: the keyboard's own colour.
    if (dc) dc->FillSolidRect(&client, kKeyColour);
    // TRUE tells Windows the background is done. DrawKeyboard relies on this fill, since it paints
    // no white keys itself: they are the background between its lines.
    return TRUE;
}

void CPianoRollLabelView::OnDraw(CDC* dc) {
    CZelDoc* doc = GetZelDocument();
    const int kh = KeyHeight();
    if (!dc || !doc || !grid_ || kh <= 0) return;
    RECT clip;
    dc->GetClipBox(&clip);
    // Rows are counted from the window's top. One row past the clip's bottom is included, so a
    // clip from 25 to 60 with rows of 10 pixels draws rows 2 to 7.
    const int first = clip.top / kh, last = clip.bottom / kh + 1;
    CTrack* track = grid_->GetShownTrack();
    if (NamesKeys(track))
        DrawKeyNames(*dc, clip, first, last);
    else
        DrawKeyboard(*dc, clip, first, last);
}

bool CPianoRollLabelView::NamesKeys(CTrack* track) {
    if (!track || !track->IsPercussionStaff()) return false;
    // Voice 0's channel and patch stand for the whole track, the same pair DrawKeyNames uses to
    // ask for the names.
    CDevices* ports = GetMidiOutPorts();
    return GetNameMgr()->PatchListHasEntries(ports->IndexOfId(track->GetDevice()), track->GetVoiceChannel(0),
                                             std::uint32_t(track->GetVoicePatch(0)));
}

void CPianoRollLabelView::DrawKeyNames(CDC& dc, const RECT& clip, int first, int last) {
    const int kh = KeyHeight();
    CTrack* track = grid_->GetShownTrack();
    LOGFONT lf{};
    // The font is as high as a row, so the names shrink with the vertical zoom. If it cannot be
    // made, the shared graphic font serves instead.
    lf.lfHeight = kh;
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = kVariableSwiss;
    CFont font;
    CFont* used = font.CreateFontIndirect(lf) ? &font : sequencer::GraphicFont(sequencer::kFontA);
    CFont* old = used ? dc.SelectObject(used) : nullptr;
    dc.FillSolidRect(&clip, GetSysColor(COLOR_BTNFACE));
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    const int textHeight = dc.GetTextExtent("Xg", 2).cy;
    for (int r = std::max(0, first); r <= last && topNote_ - r >= 0; ++r) {
        const int pitch = topNote_ - r;
        char name[128] = {};
        if (CDevices* ports = GetMidiOutPorts(); ports && track)
            ports->GetNoteName(track->GetDevice(), track->GetVoiceChannel(0), std::uint32_t(track->GetVoicePatch(0)), pitch,
                               name, sizeof name);
        // A key without a name shows its pitch number, so that no row stays blank.
        if (!name[0]) std::snprintf(name, sizeof name, "%d", pitch);
        dc.TextOut(0, kh * r + kh / 2 - textHeight / 2, name, int(std::strlen(name)));
    }
    // The local font must leave the DC before it is destroyed at the end of the method, since GDI
    // objects must not be deleted while selected.
    if (old) dc.SelectObject(old);
}

void CPianoRollLabelView::DrawKeyboard(CDC& dc, const RECT& clip, int first, int last) {
    const int kh = KeyHeight();
    RECT client;
    GetClientRect(&client);
    CFont* font = sequencer::GraphicFont(sequencer::kFontA);
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetTextColor(kNameColour);
    dc.SetBkColor(kKeyColour);
    const int textHeight = dc.GetTextExtent("C", 1).cy;
    // Black keys take two thirds of the width: 40 pixels of a strip 60 wide. The rest of their row
    // belongs to the white keys around them.
    const int blackWidth = client.right * 2 / 3;
    const bool keys = frame_ && frame_->GetVerticalZoom() < kKeysBelowDivisor;
    const COLORREF black = RGB(0, 0, 0);
    const auto line = [&](int x1, int x2, int y) {
        const RECT r{x1, y, x2, y + 1};
        dc.FillSolidRect(&r, black);
    };
    CBrush brush(black);
    CPen pen(PS_SOLID, 1, black);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    // The walk starts one row above the clip because a C's name is centred on the lower edge of
    // its row and reaches into the next. With topNote_ 71, row -1 is pitch 72: its line falls
    // outside the window, but its name is pushed down to y 0 and shows.
    for (int r = first - 1; r <= last && topNote_ - r >= 0; ++r) {
        const int pitch = topNote_ - r;
        // Row -1 lies above the highest pitch when topNote_ is 127.
        if (pitch > 127) continue;
        switch (pitch % 12) {
        // C has no black key below it, so its lower edge gets a full line. This line and the
        // octave name are drawn at every zoom and keep the strip readable when the rows are too
        // low for keys.
        case 0: {
            const int y = kh * (r + 1) - 1;
            line(0, client.right, y);
            std::string name;
            CTheory::AppendOctave(pitch, 0, g_platform.noteNameStyle, name);
            dc.TextOut(0, std::max(0, y - textHeight / 2), name.c_str(), int(name.size()));
            break;
        }
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            if (!keys) break;
            // The two white keys beside a black one meet at the middle of its row, so their border
            // is drawn there, from the black key's end to the right edge.
            line(blackWidth, client.right, kh * r - 1 + kh / 2);
            dc.RoundRect(-2, kh * r, blackWidth, kh * (r + 1) - 1, 2, 2);
            break;
        // Between F and E there is no black key either, so the border needs a full line of its
        // own.
        case 5:
            if (keys) line(0, client.right, kh * (r + 1) - 1);
            break;
        default: break;
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    if (old) dc.SelectObject(old);
    (void)clip;
}

// Draws straight on the windows by inverting, outside of painting. A second call removes the marks
// only with the same range, top note and row height, and with no repaint in between. With topNote_
// 72 and rows of 10 pixels, the range 68 to 70 has its lines around y 20 and y 50.
void CPianoRollLabelView::HighlightKeys(int from, int to) {
    const int kh = KeyHeight();
    if (kh <= 0) return;
    const int y1 = kh * (topNote_ - std::max(from, to));
    const int y2 = kh * (topNote_ - std::min(from, to)) + kh;
    for (CWnd* pane : {static_cast<CWnd*>(this), static_cast<CWnd*>(grid_)}) {
        if (!pane || !pane->IsWindow()) continue;
        RECT client;
        pane->GetClientRect(&client);
        CClientDC dc(pane);
        for (int y : {y1, y2}) {
            const RECT band{client.left, y - 1, client.right, y + 1};
            dc.InvertRect(&band);
        }
        // Only the strip gets the thin bar at its left edge that joins the two lines.
        if (pane == this) {
            const RECT side{0, y1 + 1, 2, y2 - 1};
            if (side.bottom > side.top) dc.InvertRect(&side);
        }
    }
}

void CPianoRollLabelView::OnLButtonDown(UINT, POINT pt) {
    // A key that still sounds means a drag is running, so a second press is ignored and cannot
    // leave the first note on.
    if (!grid_ || !GetZelDocument() || g_sequencer.stripSounding >= 0) return;
    SetCapture();
    const int pitch = PitchAt(pt.y);
    CZelDoc* doc = GetZelDocument();
    grid_->SoundNote(pitch, grid_->GetNewNoteVelocity(), doc->location.voice & 7);
    g_sequencer.stripSounding = pitch;
    g_sequencer.stripAnchor = pitch;
    HighlightKeys(pitch, pitch);
}

void CPianoRollLabelView::OnMouseMove(UINT, POINT pt) {
    if (CWnd::GetCapture() != this || g_sequencer.stripSounding < 0 || !grid_) return;
    RECT client;
    GetClientRect(&client);
    const int anchor = g_sequencer.stripAnchor, old = g_sequencer.stripSounding;
    const bool scrolling = pt.y < 0 || pt.y >= client.bottom;
    if (scrolling) {
        // Beyond the strip the rows scroll a line, the marks with them.
        HighlightKeys(anchor, old);
        if (CSplitterWndEx* splitter = GetSplitter())
            splitter->ScrollPanes(this, -1, pt.y < 0 ? SB_LINEUP : SB_LINEDOWN, 0, true);
        // Both panes finish painting before the marks return. A later repaint would wipe them, and
        // the next inversion would then draw marks where it should remove them.
        UpdateWindow();
        if (grid_->IsWindow()) grid_->UpdateWindow();
        HighlightKeys(anchor, old);
    }
    // Beyond the strip the pointer counts as on its first or last pixel row, so the range grows
    // with each line scrolled.
    const int pitch = PitchAt(std::clamp(pt.y, 0, std::max(0, int(client.bottom) - 1)));
    if (pitch != old) {
        CZelDoc* doc = GetZelDocument();
        const int voice = doc ? doc->location.voice & 7 : 0;
        // The old key is stopped with velocity 0 before the new one starts, so one key sounds at a
        // time.
        grid_->SoundNote(old, 0, voice);
        grid_->SoundNote(pitch, grid_->GetNewNoteVelocity(), voice);
        // The old range is inverted away before the new one is drawn. The anchor stays, so
        // dragging back makes the range smaller.
        HighlightKeys(anchor, old);
        g_sequencer.stripSounding = pitch;
        HighlightKeys(anchor, pitch);
    }
    // Held still above or below the strip, the rows go on scrolling.
    if (scrolling) DetectMouseHold(this, nullptr, kHoldMs);
}

void CPianoRollLabelView::OnLButtonUp(UINT flags, POINT) {
    if (CWnd::GetCapture() == this) SelectKeyRange(flags);
}

void CPianoRollLabelView::OnCancelMode() {
    // A cancelled drag ends like a release without Shift or Ctrl: the sound stops and the marks
    // go.
    if (CWnd::GetCapture() == this) SelectKeyRange(0);
}

void CPianoRollLabelView::SelectKeyRange(UINT flags) {
    ReleaseCapture();
    // Both keys are read before they are reset to -1. The reset comes ahead of every return, so
    // the next press is accepted whatever happens below.
    const int anchor = g_sequencer.stripAnchor, pitch = g_sequencer.stripSounding;
    g_sequencer.stripSounding = g_sequencer.stripAnchor = -1;
    CZelDoc* doc = GetZelDocument();
    if (!grid_ || pitch < 0) return;
    grid_->SoundNote(pitch, 0, doc ? doc->location.voice & 7 : 0);
    // The second inversion of the same range takes the marks away.
    HighlightKeys(anchor, pitch);
    CSelect* select = doc ? doc->GetSelection() : nullptr;
    if (!select) return;
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    bool changed = false;
    if (!ctrl && !shift) {
        // The old notes are invalidated first, because they are found by the selection flags that
        // ClearAll removes.
        grid_->InvalidateSelectedNotes();
        select->ClearAll();
        changed = true;
    }
    const int low = std::min(anchor, pitch), high = std::max(anchor, pitch);
    // The walk covers every bar of the track, also those scrolled out of view, but only notes in
    // shown voices.
    grid_->ForEachHead(0, INT_MAX, [&](const CPianoRollView::HeadPlace& p) {
        if (p.pitch < low || p.pitch > high) return true;
        const bool selected = HeadSelected(p.note, p.head);
        // Ctrl is tested first and so wins over Shift. Without Ctrl, a head already selected is
        // left as it is and needs no redraw.
        if (ctrl && selected)
            select->DeselectItem(p.note, p.head, p.trkBar, true);
        else if (!selected)
            select->SelectItem(p.note, p.head, p.trkBar, true);
        else
            return true;
        grid_->InvalidateNote(p.note, p.head, p.barStart);
        changed = true;
        return true;
    });
    if (changed) grid_->SelectionChanged();
}

BOOL CPianoRollLabelView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    const int kh = KeyHeight();
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    const int rows = kh > 0 ? (client.bottom - client.top) / kh : 0;
    // The high byte holds the vertical scroll code; the strip ignores the horizontal one.
    const UINT vertical = (code >> 8) & 0xFF;
    const int top = sequencer::ScrollTopPitch(topNote_, int(vertical), int(pos), rows);
    const bool thumb = vertical == SB_THUMBPOSITION || vertical == SB_THUMBTRACK;
    // FALSE reports that nothing can move. Thumb codes go on even with the same top note, so the
    // scroll bar's position is still set below.
    if (top == topNote_ && !thumb) return FALSE;
    // Without doScroll the caller only asks whether a scroll would be possible, so nothing
    // changes.
    if (!doScroll) return TRUE;
    SetTopNote(top);
    if (IsWindow()) UpdateWindow();
    UpdateVScrollBar();
    return TRUE;
}

void CPianoRollLabelView::UpdateVScrollBar() {
    const int kh = KeyHeight();
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    // The same rule as in the piano roll, with the rows counted from this strip's own height.
    sequencer::SetKeyScrollBar(GetScrollBarCtrl(SB_VERT), kh > 0 ? (client.bottom - client.top) / kh : 0, topNote_);
}
