// The marks a page pane keeps over its page without repainting it: the blinking caret and the
// note-entry preview, all drawn by inversion; and the grid.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/ZelDoc.h"
#include "framework/Clock.h"
#include "framework/Input.h"
#include "framework/Screen.h"
#include "model/DocumentStandIns.h"
#include "model/Meter.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackHooks.h"
#include "framework/Globals.h"
#include "platform/PortLayer.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ViewGlobals.h"
#include "model/Playback.h"
#include "view/ZelView.h"

namespace {
constexpr int kCaretReach = 4;  // the caret runs this far above and below the staff
constexpr int kGridColor = 138, kGridDarkColor = 139;
}  // namespace

// Inverts two neighbouring one-pixel columns, so the same call draws the caret and takes it away.
// It doesn't touch cursorDrawn: the callers keep that flag in step, or the next inversion leaves a
// caret behind.
void CPagePane::InvertCaret() {
    CClientDC dc(this);
    dc.SetROP2(R2_NOT);
    for (int x = int(caretRect.left); x <= int(caretRect.left) + 1; ++x) {
        dc.MoveTo(x, int(caretRect.top));
        dc.LineTo(x, int(caretRect.bottom));
    }
    dc.SetROP2(R2_COPYPEN);
}

// Flips the caret between shown and hidden. caretRect is computed only on the way to shown, so the
// hiding call inverts the same pixels even if the insertion point has moved in between.
void CPagePane::BlinkCaret() {
    if (!location || !score || !IsWindow()) return;
    CLine* system = location->system;
    CBar* bar = location->bar;
    CPage* page = score->GetPage(pageNumber);
    if (system && bar && page && location->systemIndex >= 0 && location->systemIndex < score->GetLineCount() &&
        system->GetPageIndex() == pageNumber) {
        const RECT paper = page->GetPaperRect();
        if (!location->cursorDrawn) {
            // FractionToX and the staff lines are in page pixels, and taking off the paper's
            // corner gives pane pixels. With staff lines at 100 and 132 and the paper's top at 20,
            // the caret runs from 76 to 116. Without a staff it shrinks to 8 pixels around the
            // system's top.
            const int x = bar->FractionToX(location->position) - int(paper.left);
            CStaff* staff = system->GetStaff(location->trackIndex);
            const int top = staff ? int(staff->GetTopLine()) : int(system->GetTop());
            const int bottom = staff ? int(staff->GetBottomLine()) : top;
            caretRect = {x, top - kCaretReach - int(paper.top), x, bottom + kCaretReach - int(paper.top)};
        }
        location->cursorDrawn = location->cursorDrawn ? 0 : 1;
        InvertCaret();
    }
    // Reached even when the insertion point lies on another page, so a preview goes away once the
    // pointer has left this pane.
    if (!IsUnderPointer()) DrawPreview(false);
}

// Takes all three marks off the screen by inverting them again, so it must run while the pixels
// under them are still as drawn. The preview keeps its stored place and ShowPreview can bring it
// back.
void CPagePane::HideCaret() {
    if (location && location->cursorDrawn && IsWindow()) InvertCaret();
    if (location) location->cursorDrawn = 0;
    HidePlaybackCursor();
    DrawPreview(true);
}

void CPagePane::CursorOff() { HideCaret(); }

// insertionPlaced is what OnTick tests before it blinks. Switching on draws nothing here; the
// caret appears with the next blink that is due.
void CPagePane::SetCaretEnabled(bool on) {
    if (!on && location && location->cursorDrawn) HideCaret();
    if (location) location->insertionPlaced = on ? 1 : 0;
}

// The counterpart of HideCaret for a page about to be painted: the caret and playback flags are
// cleared without inverting, since an inversion over fresh paper would draw the mark instead of
// removing it.
void CPagePane::ForgetMarks() {
    if (document && document->playbackShown) {
        // No beat counted from 0 equals -1, so FollowPlayback sees a change on its next call and
        // draws the cursor again.
        g_view.lastPlayBeat = -1;
        document->playbackShown = 0;
        InvalidateRect(&playbackRect, FALSE);
    }
    if (location && location->cursorDrawn) {
        location->cursorDrawn = 0;
        // caretRect has no width of its own, while InvertCaret covers the columns left and left +
        // 1; the extra 2 takes in both.
        RECT r{caretRect.left, caretRect.top, caretRect.right + 2, caretRect.bottom + 1};
        InvalidateRect(&r, FALSE);
    }
    DrawPreview(true);
}

void CPagePane::DrawGrid(CPage& page) {
    CArtist* a = GetArtist();
    if (!a || !document) return;
    const bool metric = g_preferences.Byte(Preferences::kMetric) != 0;
    const int units = metric ? 7200 : 72;
    const int per = metric ? 4 * 254 : 8;
    const int dark = metric ? 4 : 8;
    const int zoom = document->GetZoom(), size = std::max(1, int(document->GetScoreSize()));
    const RECT paper = page.GetPaperRect();
    auto at = [&](int i) { return MulDiv(MulDiv(i, units, per), zoom, size); };
    for (int i = 0;; ++i) {
        const int y = int(paper.top) + at(i);
        if (y >= paper.bottom) break;
        a->SetColor(i % dark == 0 ? kGridDarkColor : kGridColor);
        a->MoveTo(int(paper.left), y);
        a->LineTo(int(paper.right), y);
    }
    for (int i = 0;; ++i) {
        const int x = int(paper.left) + at(i);
        if (x >= paper.right) break;
        a->SetColor(i % dark == 0 ? kGridDarkColor : kGridColor);
        a->MoveTo(x, int(paper.top));
        a->LineTo(x, int(paper.bottom));
    }
    // Puts the colour back to 0 so the grid's colour doesn't carry over into later drawing.
    a->SetColor(0);
}

// Compares windows, not rectangles: where another window covers the pane, the pointer counts as
// outside.
bool CPagePane::IsUnderPointer() const {
    POINT p;
    fw::GetCursorPos(&p);
    return CWnd::WindowFromPoint(p) == this;
}

// Only ever erases: InvertPreview is called just when a picture exists, which sends it down its
// erasing branch. Clearing previewStaff makes InvertPreview refuse to draw until a new place is
// stored.
void CPagePane::DrawPreview(bool keep) {
    if (previewPicture) InvertPreview();
    if (!keep) {
        previewStaff = -1;
        previewX = -1;
    }
}

// The test makes repeated calls harmless; without it a second call would erase the preview.
void CPagePane::ShowPreview() {
    if (!previewPicture) InvertPreview();
}

namespace {
constexpr int kPreviewReach = 4;     // staff spaces of room around the preview's point
constexpr int kPreviewCursor = 516;
// One static buffer shared by the panes: the preview's note or rest is constructed in place here,
// is never deleted, and holds only until the next preview clears the bytes.
alignas(8) std::uint8_t previewRecord[64];  // the scratch note or rest
}  // namespace

// With a picture present it copies that picture in again and drops it. Otherwise it locates the
// stored point, builds the accidental, rest or note the palette stands for, draws it into a bitmap
// and inverts that onto the window. previewPicture is therefore the one record of whether a
// preview is on screen.
bool CPagePane::InvertPreview() {
    if (previewPicture) {
        if (IsWindow()) {
            CClientDC dc(this);
            const RECT& r = previewPicture->rect;
            dc.BitBlt(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top), &previewPicture->dc, 0, 0,
                      SRCINVERT);
        }
        previewPicture.reset();
        g_view.previewShown = 0;
        return true;
    }
    g_view.previewShown = 0;
    if (previewStaff < 0 || !score || !location || previewBar >= score->GetBarCount() || g_model.dataDisplayKind) {
        previewX = -1;
        previewStaff = -1;
        return false;
    }
    CPage* page = score->GetPage(pageNumber);
    CArtist* a = GetArtist();
    if (!page || !a || !IsWindow()) return false;
    const RECT paper = page->GetPaperRect();
    const int px = previewX + int(paper.left), py = previewY + int(paper.top);

    // Locating the point and making its bar current change these globals; scoping them covers the
    // early returns below as well.
    fw::ScopedGlobal<CPage*> keepPage(g_model.currentPage);
    fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine);
    fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
    fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff);
    fw::ScopedGlobal<CTrack*> keepTrack(g_model.currentTrack);
    fw::ScopedGlobal<CTrkBar*> keepTrkBar(g_model.currentTrkBar);

    // A copy is filled in, so hovering doesn't move the real insertion point.
    ScoreLocation at = *location;
    at.pageIndex = std::uint16_t(pageNumber);
    score->LocatePoint(px, py, &at);
    CStaff* staff = at.staff;
    CBar* bar = score->GetBar(at.barIndex);  // locating gives the bar's number
    at.bar = bar;
    CTrack* track = at.track;
    // A point may lie up to one line spacing left of the bar and still count as in it; further
    // left nothing is drawn.
    if (!staff || !bar || !at.trkBar || px < bar->GetLeft() - staff->GetLineSpacing()) return false;
    at.trkBar->SetCurrent();
    g_model.currentStaff = staff;

    const ToolState& t = g_toolState;
    const int space = staff->Space();
    int x = bar->FractionToX(at.position);
    const int y = staff->PositionToY(at.staffPosition);
    int glyph = 0;
    CBarItem* item = nullptr;
    std::fill(std::begin(previewRecord), std::end(previewRecord), std::uint8_t(0));
    if (t.subTool == ToolState::kAccidentalSub) {
        const int code = std::clamp<int>(t.button, 1, 5);
        // Buttons 1 to 5 give glyphs 33 to 37, or 38 to 42 for courtesy accidentals: button 3 is
        // 35 or 40.
        glyph = (t.courtesy ? 37 : 32) + code;
        x -= t.courtesy ? space : 2 * space;
    } else if (t.subTool == ToolState::kRestSub) {
        at.noteValueIndex = t.value;
        at.dots = t.dots;
        at.tupletCount = t.tupletNumber;
        at.tupletSpace = t.tupletSpace;
        at.placementFlag = 1;
        item = CRest::Construct(previewRecord);
        item->PlaceAt(at);
    } else {
        at.noteValue = std::int16_t(std::clamp<int>(t.value, 0, 8));
        at.dots = t.dots;
        at.tupletCount = t.tupletNumber ? t.tupletNumber : 0;
        at.tupletSpace = t.tupletNumber ? t.tupletSpace : 0;
        at.smallNote = t.grace;
        at.accidental = 0;
        if (track && track->IsPercussionStaff()) {
            // On a percussion staff the height selects a drum, not a pitch: the first drum placed
            // at this staff position gives its key. No accidental is taken from the palette here.
            for (int i = 0; i < CTrack::kDrums; ++i)
                if (track->GetDrumPosition(i) == at.staffPosition) {
                    at.pitch = std::int16_t(track->GetDrumKey(i));
                    // The one value written through to the pane's real location instead of the
                    // copy.
                    location->pitch = at.pitch;
                    break;
                }
        } else {
            at.accidental = t.accidental;
        }
        CNote* note = CNote::Construct(previewRecord);
        note->PlaceAt(at);
        if (t.courtesy && t.accidental) {
            NoteHead* head = note->Head(0);
            head->SetByte(NoteHead::kAccByte, std::uint8_t(head->Byte(NoteHead::kAccByte) | NoteHead::kAccParens));
        }
        item = note;
    }

    // The picture around the point, four spaces each way, the tuplet number's room included.
    const int reach = kPreviewReach * space;
    // With a staff space of 8 the reach is 32, and the area is 96 wide and 64 high.
    const RECT area{x - reach, y - reach, x + 2 * reach, y + reach};
    RECT target{area.left - paper.left, area.top - paper.top, area.right - paper.left, area.bottom - paper.top};
    RECT client;
    GetClientRect(&client);
    // Clipping to the client area keeps the bitmap to what can be seen; a point whose area lies
    // wholly outside gives no preview.
    target = {std::max(target.left, client.left), std::max(target.top, client.top), std::min(target.right, client.right),
              std::min(target.bottom, client.bottom)};
    if (target.left >= target.right || target.top >= target.bottom) return false;
    const int w = int(target.right - target.left), h = int(target.bottom - target.top);
    // Held locally until it is on the window, so a failure below leaves previewPicture empty and
    // nothing is later "erased" that was never drawn.
    auto picture = std::make_unique<PreviewPicture>();
    CClientDC windowDC(this);
    if (!picture->dc.CreateCompatibleDC(&windowDC) || !picture->bitmap.CreateBitmap(w, h)) return false;
    picture->old = picture->dc.SelectObject(&picture->bitmap);
    picture->rect = target;
    const RECT all{0, 0, w, h};
    picture->dc.FillSolidRect(&all, RGB(255, 255, 255));
    picture->dc.SetTextAlign(TA_BASELINE);
    picture->dc.SetBkMode(TRANSPARENT);
    PushPort(&picture->dc);
    a->SetZoom(document ? document->GetZoom() : 100);
    // Lets the item draw at its page coordinates while the area's corner lands on the bitmap's 0,
    // 0.
    a->SetWindowOrg(int(target.left + paper.left), int(target.top + paper.top));
    a->SetCopyMode();
    a->SetColor(0);
    a->PushFont();
    a->SetMusicFont(staff->GetFontSize());
    if (item) {
        item->Draw();
    } else {
        a->DrawGlyph(x, y, glyph);
    }
    if (t.tupletNumber > 0 && t.subTool != ToolState::kAccidentalSub) {
        char digits[4] = {};
        // The cap of 99 keeps the number to two digits; a single digit is ended by the array's
        // zeros.
        const int n = std::min<int>(t.tupletNumber, 99);
        if (n >= 10) std::snprintf(digits, sizeof digits, "%d", n);
        else digits[0] = char('0' + n);
        staff->DrawGlyphString(x + 2 * space, y + space, digits);
    }
    a->PopFont();
    a->SetWindowOrg(0, 0);
    PopPort();
    // Turns black ink on white into white ink on black. Combined by exclusive or, black leaves the
    // window's pixels alone and white inverts them, so only the ink shows, and the same copy made
    // twice restores the page.
    picture->dc.PatBlt(0, 0, w, h, DSTINVERT);
    windowDC.BitBlt(int(target.left), int(target.top), w, h, &picture->dc, 0, 0, SRCINVERT);
    previewPicture = std::move(picture);
    g_view.previewShown = 1;
    SetCursorById(kPreviewCursor);
    return true;
}

// --- the tick and the playback cursor ---------------------------------------------------------------

namespace {
constexpr int kTicksPerSecond = 60;
constexpr int kPastEndWait = 6;      // ticks past the end before playing stops
constexpr int kCountOffStop = 100;   // the count-off value a stop while recording sets
constexpr int kPlaybackColor = 2;

// Widened to 64 bits before multiplying: 100,000,000 ms times 60 is 6,000,000,000, past 32 bits,
// though the result of 6,000,000 ticks fits.
int NowTicks() { return int(std::int64_t(fw::GetTickCount()) * kTicksPerSecond / 1000); }
}  // namespace

void CPagePane::OnTick() {
    if (!location || !score || !document || !location->page || location->page->GetSystemCount() <= 0 ||
        score->GetTrackCount() <= 0)
        return;
    if (!PlaybackRunning()) {
        HoverAtRest(true);
        const int now = NowTicks();
        if (now > document->caretDeadline) {
            // The deadline belongs to the document, so its panes share one blink rhythm. A blink
            // time of 530 ms gives 31 ticks. It moves on even when the blink itself is held back
            // by a text entry.
            document->caretDeadline = now + int(fw::GetCaretBlinkTime()) * kTicksPerSecond / 1000;
            if (location->insertionPlaced && !textEditor && !document->textTask) BlinkCaret();
        }
        return;
    }
    // Whatever the hover found may be out of date after playing, so the first tick at rest runs it
    // again.
    hoverStale = true;
    g_playbackHooks.TransportPoll();
    if (GetPlayedScore() == score) FollowPlayback();
}

void CPagePane::HoverAtRest(bool pointerMoved) {
    if (PlaybackRunning() || !IsWindow()) return;
    const unsigned long serial = fw::InputSerial();
    if (!pointerMoved && !hoverStale && serial == hoverSerial) return;
    if (!IsUnderPointer()) {
        hoverSerial = serial;
        DrawPreview(false);
        return;
    }
    POINT p;
    fw::GetCursorPos(&p);
    ScreenToClient(&p);
    // The tick always gets past the first test, so this one spares a motionless pointer a new hit
    // test on each tick.
    if (!hoverStale && serial == hoverSerial && p.x == hoverPoint.x && p.y == hoverPoint.y) return;
    OnMouseMove(int(p.x), int(p.y));
}

// Inside the score it moves the cursor and the insertion point's time along. Outside it hides the
// cursor, then adds bars or counts down to a stop, depending on the transport state.
void CPagePane::FollowPlayback() {
    int bar = 0, beat = 0, tick = 0;
    GetPlayPosition(&bar, &beat, &tick);
    const int last = score->GetBarCount() - 1;
    if (bar >= 0 && bar <= last) {
        pastEndTicks = 0;
        CBar* b = score->GetBar(bar);
        if (!b) return;
        if (beat != g_view.lastPlayBeat || bar != g_view.lastPlayBar) {
            // The old cursor must go before lastPlayBar changes: TogglePlaybackCursor looks up
            // that bar's page and would do nothing if the new bar were on another one, leaving the
            // old mark drawn.
            SetPlaybackCursorEnabled(false);
            g_view.lastPlayBar = std::int16_t(bar);
            g_view.lastPlayBeat = std::int16_t(beat);
            location->position = 0;
            location->time = 0;
            CLine* line = b->GetLine();
            document->ShowInsertionPoint(bar, line && line->GetFirstBarIndex() == bar);
            // Showing the insertion point may have made another pane current, so the new cursor is
            // drawn in whichever pane the document now names.
            CPagePane* pane = dynamic_cast<CPagePane*>(document->currentPane);
            if (!pane) pane = this;
            pane->SetPlaybackCursorEnabled(true);
            pane->TogglePlaybackCursor();
        }
        const Meter* meter = b->GetMeter();
        const int perBeat = meter ? meter->GetTicksPerBeat() : 480;
        location->barIndex = std::int16_t(bar);
        // Updated on every call, not just on a new beat: beat 2 at 480 ticks with tick 120 gives
        // 1080.
        location->time = double(beat) * perBeat + tick;
        return;
    }
    SetPlaybackCursorEnabled(false);
    const int state = GetTransportState();
    if (state == 2) {
        // Adds bars until the played one exists: with 10 bars and position 11, two are appended. A
        // negative bar adds none. If a bar can't be added, the transport is stopped.
        while (score->GetBarCount() <= bar) {
            if (!score->AppendBar(false)) {
                g_playbackHooks.SetCountOff(kCountOffStop);
                g_playbackHooks.TransportCommand(CZelDoc::kTransportStop);
                return;
            }
            document->ShowInsertionPoint(score->GetBarCount() - 1, false);
            if (auto* v = dynamic_cast<CZelView*>(document->view)) v->InvalidatePanes();
        }
    } else if (state == 1) {
        // The position may come back before the wait is over; the wait never holds the
        // interface: it is counted in ticks.
        if (++pastEndTicks >= kPastEndWait) {
            pastEndTicks = 0;
            g_playbackHooks.TransportCommand(CZelDoc::kTransportStop);
        }
    }
}

// Draws or removes the cursor with an exclusive-or pen. Like the caret, its rectangle is computed
// only when it is about to show, so removal hits the same pixels.
void CPagePane::TogglePlaybackCursor() {
    if (!document || !document->playbackEnabled || !score || !IsWindow()) return;
    CBar* bar = score->GetBar(g_view.lastPlayBar);
    CLine* line = bar ? bar->GetLine() : nullptr;
    CPage* page = score->GetPage(pageNumber);
    if (!bar || !line || !page || line->GetPageIndex() != pageNumber) return;
    if (!document->playbackShown) {
        const Meter* meter = bar->GetMeter();
        const int perBeat = meter ? meter->GetTicksPerBeat() : 480;
        const int perBar = meter && meter->GetTicksPerBar() > 0 ? meter->GetTicksPerBar() : 1920;
        // The beat as a fraction of the bar in 1024ths: beat 1 of 480 ticks in a bar of 1920 is
        // 256. The lower bound covers the -1 that ForgetMarks stores.
        const int position = MulDiv(std::max<int>(0, g_view.lastPlayBeat) * perBeat, 1024, perBar);
        const RECT paper = page->GetPaperRect();
        const int x = bar->FractionToX(position) - int(paper.left);
        CStaff* staff = line->GetStaff(location ? location->trackIndex : 0);
        const int top = staff ? int(staff->GetTopLine()) : int(line->GetTop());
        const int bottom = staff ? int(staff->GetBottomLine()) : top;
        const int height = bottom - top;
        const int half = std::max(1, (staff ? int(staff->GetSpacing()) : 8) / 2);
        // Reaches one staff height above and below the staff: lines at 100 and 132 give 68 to 164,
        // before the paper's top is taken off. A spacing of 8 makes it 9 pixels wide, centred on
        // x.
        playbackRect = {x - half, top - height - int(paper.top), x + half + 1, bottom + height - int(paper.top) + 1};
    }
    document->playbackShown = document->playbackShown ? 0 : 1;
    CClientDC dc(this);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, ColorTable[kPlaybackColor]);
    CPen* old = dc.SelectObject(&pen);
    dc.SetROP2(R2_XORPEN);
    const int x = int(playbackRect.left + playbackRect.right - 1) / 2;
    const int top = int(playbackRect.top), bottom = int(playbackRect.bottom) - 1;
    dc.MoveTo(int(playbackRect.left), top);
    dc.LineTo(int(playbackRect.right), top);
    // The stem starts below the top bar and LineTo stops short of the bottom one; a pixel crossed
    // twice by the exclusive-or pen would cancel out.
    dc.MoveTo(x, top + 1);
    dc.LineTo(x, bottom);
    dc.MoveTo(int(playbackRect.left), bottom);
    dc.LineTo(int(playbackRect.right), bottom);
    dc.SetROP2(R2_COPYPEN);
    dc.SelectObject(old);
}

void CPagePane::SetPlaybackCursorEnabled(bool on) {
    if (!document) return;
    // Must come before the flag is cleared, because TogglePlaybackCursor does nothing while
    // playbackEnabled is 0.
    if (!on && document->playbackShown) TogglePlaybackCursor();
    document->playbackEnabled = on ? 1 : 0;
}

// Leaves playbackEnabled as it is, so the cursor can be toggled on again.
void CPagePane::HidePlaybackCursor() {
    if (document && document->playbackShown) TogglePlaybackCursor();
}

// --- one bar of one track ---------------------------------------------------------------------------

void CPagePane::DrawTrackBar(CTrkBar* trkBar, int voice, int mode) {
    (void)voice;  // the bar's items of every voice are drawn
    if (!trkBar || !score || !IsWindow()) return;
    // The marks go first: drawing over inverted pixels would make their later removal leave
    // traces.
    HideCaret();
    DrawPreview(true);
    // Sets the current bar that the next line reads, so the order matters.
    trkBar->SetCurrent();
    CBar* bar = g_model.currentBar;
    CPage* page = score->GetPage(pageNumber);
    CArtist* a = GetArtist();
    if (!bar || !page || !a || bar->GetPage() != page) return;
    const RECT paper = page->GetPaperRect();
    fw::ScopedGlobal<RECT> keepUpdate(g_model.updateRect);
    // The whole paper counts as the area to update for this drawing; the former rectangle comes
    // back on return.
    g_model.updateRect = paper;
    CClientDC dc(this);
    dc.SetTextAlign(TA_BASELINE);
    dc.SetBkMode(TRANSPARENT);
    PushPort(&dc);
    a->SetZoom(document ? document->GetZoom() : 100);
    a->SetWindowOrg(int(paper.left), int(paper.top));
    a->SetCopyMode();
    if (mode == 0) {
        bar->Draw();
    } else {
        a->SetMusicFont(g_model.currentStaff ? g_model.currentStaff->GetFontSize() : 24);
        trkbar::ForEachLiveItem(trkBar, [](CBarItem* item) { item->Draw(); });
    }
    a->SetWindowOrg(0, 0);
    PopPort();
}
