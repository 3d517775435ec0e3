// How a bar draws itself on its system: time codes, time signatures, the opening and closing
// barlines, the items of every track (current voice on top, whole rests in empty bars), its own
// items, and the items drawn on top of everything in the page's second pass; and the redraw of
// its items alone after they changed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Offscreen.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {

constexpr int kWholeRestGlyph = 97;
constexpr int kMultiRestFlags = 16;     // a multi-bar rest's first flag byte: bit 1 numbered
constexpr int kMaxSpanEntries = 1024;

// The track display switches (the track record's display byte).
enum : std::uint8_t { kShowsTime = 0x04, kShowsKey = 0x08, kFillsWithRests = 0x20 };

// A missing score or track reads as the switch being off, so callers can pass a staff index
// straight in without checking it first.
bool TrackShows(CScore* score, int t, std::uint8_t bit) {
    CTrack* track = score ? score->GetTrack(t) : nullptr;
    return track && (track->GetDisplaySwitches() & bit) != 0;
}

// The cap matters to DrawTracks, whose per-track content array has kMaxTracks entries and is
// indexed by every track counted here.
int TrackCount(CScore* score) { return score ? std::min<int>(score->GetTrackCount(), CScore::kMaxTracks) : 0; }

// A system that is missing or has no staff array counts zero staves, so the staff loops of the
// callers simply do not run.
int StaffCountOf(CLine* line) { return line && line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0; }

// A symbol record whole enough to read its fields.
bool IsSymbolRecord(const CBarItem* item) {
    // The type code alone does not show that the record is long enough. A record shorter than
    // CSymbol::kSize counts as no symbol, which keeps the casts to CSymbol in this file from
    // reading past its end.
    return item->TypeCode() == CSymbol::kTypeCode && item->RecordSizeField() >= CSymbol::kSize;
}
// A music-font symbol: it stands for content of its staff (a repeat sign, a rest-like glyph).
bool IsMusicSymbol(CBarItem* item) { return IsSymbolRecord(item) && static_cast<CSymbol*>(item)->IsMusicFont(); }

// DrawTracks does not draw these kinds in place: it queues them in the document's deferred list
// together with their track bar.
bool IsDeferredKind(const CBarItem* item) { return item->IsText() || item->IsPict() || item->IsGraphic(); }

}  // namespace

// The cast is unchecked, so this behaviour may be attached to CBar items alone.
void BarBehaviour::Draw(CScoreItem& item) const { static_cast<CBar&>(item).Draw(); }

// --- time codes -------------------------------------------------------------------------------------

void CBar::FormatTimeCode(int mode, std::int32_t offset, std::int32_t time, char* text) {
    // The sum is made in 64 bits because the offset and the time may each be near the 32-bit
    // limit.
    const std::int64_t t = std::int64_t(offset) + time;
    const int ms = int(t % 1000);
    int frames;
    switch (mode) {
        // The milliseconds left over after whole seconds become frames at the rate of the mode:
        // 500 ms are 12 frames here, and 15 frames at the 30 per second of the default case.
        case 0: frames = MulDiv(ms, 24, 1000); break;
        case 1: frames = MulDiv(ms, 25, 1000); break;
        case 2:
            if (offset % 60000 == 0 && offset % 600000 != 0)
                frames = MulDiv(ms, 28, 1000) + 2;
            else
                frames = MulDiv(ms, 30, 1000);
            break;
        default: frames = MulDiv(ms, 30, 1000); break;
    }
    // For t = 3725500 in the default mode this gives 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5
    // seconds and 15 frames, so "01:02:05:15". The limit of 32 is the size of the buffer the
    // caller must supply.
    std::snprintf(text, 32, "%02lld:%02d:%02d:%02d", static_cast<long long>(t / 3600000), int(t / 60000 % 60),
                  int(t / 1000 % 60), frames);
}

// --- barlines ------------------------------------------------------------------------------------------

void CBar::DrawBarline(int x, int kind) {
    // Draws one vertical barline for each group of joined staves at page x. The kind chooses the
    // shape; kinds 2, 3, 9 and 10 also get repeat dots on each shown staff of the group.
    CArtist* a = g_draw.artist;
    CLine* line = GetLine();
    CScore* score = GetScore();
    if (!a || !line || !score) return;
    const int n = StaffCountOf(line);
    // The side tells the drawing which way it may spread: 0 at or before the system's left edge, 2
    // at or past its right edge, 1 in between.
    const int side = x <= line->GetLeft() ? 0 : x >= line->GetRight() ? 2 : 1;
    const RECT& clip = g_model.updateRect;
    // Kind 6 is an invisible barline. It leaves a trace only on screen and only while hidden
    // objects are displayed, so a printout shows nothing there.
    const bool showHidden = score->GetDocument() && score->GetDocument()->location.hiddenObjects && !g_draw.printingDC;
    int i = 0;
    // With staves 0, 2 and 3 shown, staff 1 hidden and the group flag set on staff 0 alone, the
    // first group runs from 0 to 2 and staff 3 forms a second one.
    while (i < n) {
        // A group: shown staves joined to the next shown staff by their group flag.
        while (i < n && !line->GetStaff(i)->IsShown()) ++i;
        if (i >= n) break;
        const int first = i;
        int last = i;
        while (true) {
            CStaff* st = line->GetStaff(last);
            // Only shown staves are asked for the flag. A hidden staff inside a group is stepped
            // over and cannot break it.
            if (!(st->GetStaffFlags() & CStaff::kGroupContinuesBit)) break;
            int next = last + 1;
            while (next < n && !line->GetStaff(next)->IsShown()) ++next;
            // A flag with no shown staff below it joins nothing, so the group ends at the current
            // staff.
            if (next >= n) break;
            last = next;
        }
        // The index moves on before the clip test below, whose continue would otherwise meet the
        // same group again without end.
        i = last + 1;
        CStaff* top = line->GetStaff(first);
        CStaff* bottom = line->GetStaff(last);
        const int yTop = top->GetTopLine(), yBottom = bottom->GetBottomLine();
        // Only the vertical extent is tested here; a group wholly above or below the update
        // rectangle is left out.
        if (yBottom < clip.top || yTop > clip.bottom) continue;
        int dotsX = x;
        switch (kind) {
            case 5: a->ThickLine(x, yTop, x, yBottom, 2); break;
            case 6:
                if (showHidden) {
                    const int w = a->GetPenWidth();
                    // At either edge of the system the line moves inward by half the pen width, so
                    // that its thickness does not stick out past the staff lines.
                    const int dx = side == 0 ? w / 2 : side == 2 ? -w / 2 : 0;
                    a->Line(x + dx, yTop, x + dx, yBottom);
                }
                break;
            case 255:
                a->DrawBarline(x, yTop, yBottom, 8, side);
                a->DrawGlyph(x, yTop, 59);
                a->DrawGlyph(x, yBottom, 60);
                break;
            default: a->DrawBarline(x, yTop, yBottom, kind, side); break;
        }
        // The dots stand right of the barline for these kinds and left of it for the next group.
        // With x = 100, a glyph 189 six wide and a dot eight wide, they start at 110 within the
        // system, and at 114 at its left edge, where the whole dot width is added instead of half.
        if (kind == 2 || kind == 7 || kind == 9) {
            const int dot = a->GlyphWidth(188);
            dotsX = x + a->GlyphWidth(189) + (side == 0 ? dot : dot / 2);
        } else if (kind == 3 || kind == 4 || kind == 10) {
            const int dot = a->GlyphWidth(188);
            dotsX = x - a->GlyphWidth(190) - (side == 2 ? dot : dot / 2) - a->GlyphWidth(191);
        }
        // The line runs through the whole group, but the dots belong to single staves: each shown
        // staff gets its own pair two spaces below its top line.
        if (kind == 2 || kind == 9 || kind == 3 || kind == 10)
            for (int k = first; k <= last; ++k) {
                CStaff* st = line->GetStaff(k);
                if (st->IsShown()) a->DrawGlyph(dotsX, st->GetTopLine() + 2 * st->Space(), 191);
            }
    }
    // The handle is drawn once for the barline, just above the system, not once for each group.
    // Its last argument reflects the spacing lock of the bar this method was called on.
    if (g_model.showHandles && kind != 2 && kind != 9)
        a->DrawHandle(x, line->GetTop() - 1, HasBarFlag(kSpacingLockedBit));
}

// --- the bar --------------------------------------------------------------------------------------------

void CBar::Draw() {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    CLine* line = GetLine();
    if (!a || !score || !line) return;
    // The bar has to be current before anything is measured or drawn, since the drawing below
    // works through the current pointers in g_model.
    MakeCurrent();
    a->SetCopyMode();
    // The data display replaces the notation: time codes and own items are left out, and the
    // barlines are drawn in role colour 8.
    const bool data = g_model.dataDisplayKind != 0;
    if (!data) {
        // Time codes: at every bar (mode 1) or at each system's first bar (mode 2).
        const int mode = score->timecode[0];
        // The time codes read the starts after every bar length the last edit changed.
        if (mode != 0 || (IsLast() && score->timecode[1])) score->RenewStartTimes();
        // The last condition lets the score suppress the time code of its very first bar, while
        // the later bars keep theirs.
        if ((mode == 1 || (mode == 2 && IsFirstInLine())) && !(GetIndex() == 0 && score->timecode[3])) {
            CStaff* st = line->GetStaff(CLine::kFirstShown);
            char text[32];
            FormatTimeCode(score->timecodeFrameStyle, std::int32_t(score->timecodeOffset), GetStartTime(), text);
            a->SetFontRef(score->timecodeFont);
            a->DrawTextCentered(GetLeft(), st->OffsetToY(st->GetPlaceE()), text);
        }
        // The closing time does not depend on the mode, so it can appear with the other time codes
        // off. It is set flush right with the last bar, five spaces below the lowest shown staff.
        if (IsLast() && score->timecode[1]) {
            CStaff* st = line->GetStaff(CLine::kLastShown);
            char text[32];
            FormatTimeCode(score->timecodeFrameStyle, std::int32_t(score->timecodeOffset),
                           std::int32_t(score->scoreDuration), text);
            a->SetFontRef(score->timecodeFont);
            a->DrawTextRight(GetRight(), st->GetBottomLine() + 5 * st->Space(), text);
        }
    }
    // The time signatures come before the barlines and items because DrawMeters may erase the
    // ground under a sign; whatever was drawn there earlier would be lost.
    if (HasBarFlag(kShowsMeterBit)) DrawMeters();
    // The time codes may have left a text font selected, and the barlines use glyphs of the music
    // font.
    a->SetMusicFont(24);
    if (data) {
        // This push is matched by the PopColor after the closing barline; both hang on the same
        // data flag and must stay paired.
        a->PushColor();
        a->SetRoleColor(8);
    }
    // Opening barline, past the leading gap and the bar's key and meter parts.
    const int opening = GetOpeningKind();
    CBar* previous = GetIndex() > 0 ? score->GetBar(GetIndex() - 1) : nullptr;
    if (opening != 0) {
        // A plain opening line (kind 1) inside a system gives way when the previous bar closes
        // with a special barline, which already marks that boundary. The first bar of a system has
        // no such neighbour beside it, so it keeps its line.
        const bool leftOut = opening == 1 && !IsFirstInLine() && previous && previous->GetClosingKind() != 0 &&
                             previous->GetClosingKind() != 1;
        if (!leftOut) {
            int x = GetLeft();
            // The leading gap counts only when a key or meter part exists. With a gap of 10, a key
            // part of 30 and a meter part of 20 the line stands 60 past the left edge; with both
            // parts zero it stands on the edge itself.
            if (GetKeySigPart() != 0 || GetMeterPart() != 0) x += GetLeadingGap() + GetKeySigPart() + GetMeterPart();
            DrawBarline(x, opening);
        }
    }
    // Closing barline: this bar's, or the last bar's of the multi-bar rest that starts here.
    if (!IsCovered()) {
        CBar* closer = this;
        // A rest of 4 bars starting at index 5 closes with bar 5 + 4 - 1 = 8. If that bar cannot
        // be found, this bar closes for itself.
        if (GetMultiRestSpan() > 0)
            if (CBar* last = score->GetBar(GetIndex() + GetMultiRestSpan() - 1)) closer = last;
        // A span that runs on past its system closes on this system: at the right of its last
        // bar here.
        int closerRight = closer->GetRight();
        // Suppose the rest covers bars 5 to 8 and the system ends after bar 6: the walk stops at
        // bar 7 and the line goes to the right edge of bar 6, though its kind still comes from bar
        // 8.
        if (closer != this && closer->GetLine() != line) {
            CBar* here = this;
            for (int i = GetIndex() + 1; i < closer->GetIndex(); ++i) {
                CBar* b = score->GetBar(i);
                if (!b || b->GetLine() != line) break;
                here = b;
            }
            closerRight = here->GetRight();
        }
        const int closing = closer->GetClosingKind();
        // The last bar of the score with no closing kind set gets the final barline, kind 4,
        // unless the score switches that off. A kind that was set is respected.
        if (closer->IsLast() && closing == 0 && !score->noAutomaticFinalBarline) {
            DrawBarline(closerRight, 4);
        } else {
            CBar* next = closer->IsLast() ? nullptr : score->GetBar(closer->GetIndex() + 1);
            // Two neighbours share one boundary, and this test is the counterpart of leftOut
            // above. With closing kind 1 and an opening kind 1 in the next bar, the next bar draws
            // the line; with closing kind 3 this bar draws it and the next one leaves its own out.
            // When a repeat start is pushed past a key or meter part, the boundary would be bare,
            // so this bar draws there too.
            const bool draws = closer->IsLastInLine() || (closing != 0 && closing != 1) || !next ||
                               next->GetOpeningKind() == 0 ||
                               ((next->GetKeySigPart() != 0 || next->GetMeterPart() != 0) && next->IsRepeatStart());
            if (draws) DrawBarline(closerRight, closing);
        }
    }
    if (data) a->PopColor();
    DrawContents();
    if (HasBarFlag(kCourtesyBit)) DrawCourtesySigns();
}

// The order is fixed: DrawTracks sets the bar's longest item span back to zero and DrawOwnItems
// then raises it. Swapped, the spans of the own items would be lost.
void CBar::DrawContents() {
    g_model.barNumberOverlapped = false;
    DrawTracks();
    if (g_model.dataDisplayKind == 0) DrawOwnItems();
}

void CBar::RedrawContents() {
    // Repaints the tracks and own items inside the bar's bounds, going through an offscreen buffer
    // when one can be had, and then draws the shown staves of the system again. It does not call
    // Draw, so no barline or time code is drawn afresh.
    CArtist* a = g_draw.artist;
    CLine* line = GetLine();
    if (!a || !line || !GetScore()) return;
    MakeCurrent();
    RECT r;
    GetBounds(&r);
    // The margin of 60 on each side takes in items that stick out of the bar's bounds.
    r = RECT{r.left - 60, r.top - 60, r.right + 60, r.bottom + 60};
    // This is a paint of the rectangle: the items drawn are those inside it, on every shown
    // staff (the bar's system lies whole inside it).
    fw::ScopedGlobal<RECT> keepUpdate(g_model.updateRect);
    // DrawTracks takes its clip from this global, so it must be set before DrawContents runs.
    g_model.updateRect = r;
    const int n = StaffCountOf(line);
    // Being selected means here that a staff takes part in the paint: DrawTracks passes over track
    // items of unselected staves. Hidden staves are cleared in the same step, so no mark from an
    // earlier paint remains on them.
    for (int i = 0; i < n; ++i) line->GetStaff(i)->SetSelected(line->GetStaff(i)->IsShown());
    {
        // The inner block settles the order of cleanup. The buffer is declared after the guard and
        // so is destroyed before it; the port is popped next, and only then are the staves drawn.
        struct PortGuard {
            PortGuard() { SavePortState(); }
            ~PortGuard() { PopPort(); }
        } port;
        COffscreen buffer;
        // Without a buffer the rectangle is erased and drawn directly, which gives the same
        // content but may flicker.
        if (buffer.Begin(r, false)) {
            DrawContents();
            buffer.End(0);
        } else {
            a->EraseRect(r);
            DrawContents();
        }
    }
    // The staves come after the block, so they are drawn on the restored port and not into the
    // buffer.
    for (int i = 0; i < n; ++i)
        if (CStaff* st = line->GetStaff(i); st->IsShown()) st->Draw();
}

void CBar::DrawMeters() {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    CLine* line = GetLine();
    if (!a || !score || !line) return;
    // Overlapped when an earlier bar's own items reach into this one.
    bool overlapped = false;
    // If bar 3 has a longest span of 2, then 3 + 2 reaches bar 5 and the sign of bar 5 is
    // overlapped. The spans are those recorded when the earlier bars were last drawn, by
    // DrawTracks and DrawOwnItems.
    for (int p = GetIndex() - 1; p > 0; --p) {
        CBar* earlier = score->GetBar(p);
        if (!earlier) break;
        if (p + rec::Get<std::int16_t>(earlier, kLongestItemSpan) >= GetIndex()) {
            overlapped = true;
            break;
        }
    }
    const int x = GetMeterX();
    const int n = StaffCountOf(line);
    for (int i = 0; i < n; ++i) {
        CStaff* st = line->GetStaff(i);
        // Staves and tracks share one index, so staff i asks track i whether it shows time
        // signatures.
        if (!st->IsShown() || !TrackShows(score, i, kShowsTime)) continue;
        int dx = x;
        if (overlapped) {
            // The area starts 30 units before the sign and reaches 60 for each digit plus 30 after
            // it, scaled to the staff: a digit width of 2 gives 150 units to the right of x. The
            // extra 1 at the bottom takes in the lowest staff line.
            const RECT area{x - st->ScaleLength(30), st->GetTopLine(),
                            x + st->ScaleLength(GetMeter()->GetDigitWidth() * 60 + 30), st->GetBottomLine() + 1};
            if (g_draw.printingDC) {
                a->EraseRect(area);
            } else {
                a->EraseRect(area);
            }
            // Erasing removed the staff lines as well. They are drawn again under a clip, so that
            // the rest of the staff is not painted a second time.
            a->PushClip();
            a->SetClipRect(area);
            st->DrawLines();
            a->PopClip();
        }
        // On a reduced staff the sign is moved by half of what scaling takes off the offset. An
        // offset of 40 at 75 percent gives (40 - 30) / 2 = 5 before view scaling; at 100 percent
        // the difference is zero and the sign stays put.
        const int offset = rec::Get<std::int16_t>(this, kMeterOffset);
        const int half = ScaleToView((offset - offset * st->GetScalePercent() / 100) / 2);
        if (half != 0) dx += half + st->Space() / 3;
        // The sign's drawn middle goes to a copy: drawing leaves the stored bar as it was.
        std::uint8_t words[12];
        std::memcpy(words, Bytes() + kMeterDisplayWord, sizeof words);
        st->DrawTimeSignature(dx, GetMeter(), words);
    }
    if (BarAsksMeterRules(this)) line->DrawMeterRules(this);
}

// --- the items of the tracks ------------------------------------------------------------------------------

void CBar::DrawTracks() {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    CLine* line = GetLine();
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    if (!a || !score || !line) return;
    MakeCurrent();
    // Drawing the items changes neither the bar's widths nor its beat chart.
    const HeldXScale heldXScale(*this);
    if (g_model.dataDisplayKind != 0) {
        DrawDataView();
        return;
    }
    // During a page draw the list gathers the items of many bars and must not be emptied here. A
    // bar drawn alone starts with an empty list.
    if (doc && !doc->drawingPage) doc->deferred.clear();
    const bool printing = g_draw.printingDC;
    const bool showHidden = doc && doc->location.hiddenObjects && !printing;
    // A covered bar and the first bar of a multi-bar rest are not normal: their tracks draw few
    // items or none, and they are not filled with whole rests.
    const bool spanStart = GetMultiRestSpan() != 0;
    const bool normal = !IsCovered() && !spanStart;
    const bool fill = score->fillWithWholeRests && normal;
    a->SetMusicFont(24);
    a->SetPenStyle(0);
    std::uint8_t content[CScore::kMaxTracks] = {};
    // The span starts at zero and is raised item by item; DrawMeters of later bars reads it to see
    // whether something reaches into them.
    rec::Put<std::int16_t>(this, kLongestItemSpan, 0);
    const int currentVoice = doc ? doc->location.voice : 0;
    const bool alike = !doc || doc->location.allVoices;
    const int tracks = TrackCount(score);
    const RECT clip = g_model.updateRect;
    // Each track bar's making current makes this bar current whole, which the start above did:
    // while what that sets stands (an item's drawing may make another bar current), a track bar
    // of it needs only its own part and the zoom (a repaint of a bar of 64 staves made the bar
    // current whole for each of them).
    const HeldCurrentPointers madeCurrent = HeldCurrentPointers::Now(nullptr);
    for (int t = 0; t < tracks; ++t) {
        CTrkBar* tb = score->GetTrkBar(t, GetIndex());
        if (!tb) continue;
        MakeTrackBarCurrentAsMade(tb, madeCurrent);
        // A track bar with this flag gets a frame around it. The colour and pen width are then set
        // back by hand for the items that follow.
        if (tb->GetFlags() & 0x01) {
            RECT r;
            tb->GetRect(&r);
            a->PushColor();
            a->SetRoleColor(9);
            a->SetPenWidth(60);
            a->FrameRect(r);
            a->PopColor();
            a->SetColor(0);
            a->SetPenWidth(20);
        }
        // The voice marks are rebuilt at every draw, so a voice whose notes have gone does not
        // stay marked as used.
        for (int v = 0; v < 8; ++v) rec::Put<std::uint8_t>(tb, std::size_t(CTrkBar::kVoiceUsed + v), 0);
        CStaff* staff = g_model.currentStaff;
        // Pass 1 draws the other voices and pass 2 the current one, which therefore ends on top.
        // When all voices count alike, pass 2 runs alone and takes every item.
        for (int pass = alike ? 2 : 1; pass <= 2; ++pass) {
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (item->IsData()) return;
                const bool mine = item->VoiceField() == currentVoice;
                // With current voice 2, an item of voice 0 is let through in pass 1 and turned
                // away in pass 2; an item of voice 2 goes the other way.
                if (!alike && (pass == 1) == mine) return;
                const int span = item->GetBarSpan();
                // The span is taken before the tests for hidden and visible, so an item that is
                // not drawn this time still counts.
                if (span > rec::Get<std::int16_t>(this, kLongestItemSpan))
                    rec::Put<std::int16_t>(this, kLongestItemSpan, std::int16_t(span));
                if (fill) {
                    if (item->IsNoteOrRawNote()) {
                        content[t] = 1;
                        // A note in track 3 with a head crossed by -1 marks both track 3 and track
                        // 2, and neither gets a whole rest. Raw notes have no heads to ask and
                        // mark their own track alone.
                        const int heads = item->IsNote() ? entry::HeadCount(item) : 0;
                        for (int h = 0; h < heads; ++h) {
                            // A cross-staff head marks its own staff, never one outside the tracks.
                            const int target = t + entry::HeadCross(entry::HeadAt(item, h));
                            if (target >= 0 && target < CScore::kMaxTracks) content[target] = 1;
                        }
                    } else if (item->IsRest() || IsMusicSymbol(item)) {
                        content[t] = 1;
                    }
                }
                if (item->IsMultiRest() && (rec::Get<std::uint8_t>(item, kMultiRestFlags) & 0x02))
                    g_model.multiRestSeen = true;
                const bool selected = item->IsSelectedBit();
                // This comes after the content marks on purpose: a hidden note still keeps the
                // whole rest out of its track. A selected item is drawn even when hidden.
                if (item->IsHidden() && !showHidden && !selected) return;
                if (!normal && !(spanStart && (item->IsTempo() || item->IsText() || item->IsKeySig() ||
                                               item->IsMultiRest())))
                    return;
                item->VerifyTrack();
                staff = g_model.currentStaff;
                // A track item on a staff outside the paint starts as not visible; the branches
                // below may still rescue it if it reaches into a staff that is being painted.
                bool visible = !(staff && !staff->IsSelected() && item->IsTrackItem());
                if (item->IsNoteOrRest()) {
                    // The voice is marked before the position is tested, so notes outside the
                    // update rectangle count as well.
                    rec::Put<std::uint8_t>(tb, std::size_t(CTrkBar::kVoiceUsed + (item->VoiceField() & 7)), 1);
                    const int x = FractionToX(item->PositionField());
                    if (!staff || !staff->IsShown() || x < clip.left || x > clip.right) {
                        visible = false;
                    } else if (item->IsNote() && !visible) {
                        // A note whose own staff is outside the paint must still be drawn when one
                        // of its heads sits on a staff inside it.
                        const int heads = entry::HeadCount(item);
                        for (int h = 0; h < heads && !visible; ++h) {
                            const int offset = entry::HeadCross(entry::HeadAt(item, h));
                            if (offset == 0) continue;
                            CStaff* other = line->GetStaff(t + offset);
                            if (t + offset >= 0 && t + offset < StaffCountOf(line) && other->IsSelected()) visible = true;
                        }
                    }
                } else if (!visible && staff && staff->IsShown()) {
                    if ((item->IsBeam() || item->IsTwoEnded()) && item->ReachesOtherStaff()) {
                        const int byte = item->IsBeam() ? rec::Get<std::uint8_t>(item, 17)
                                                        : rec::Get<std::uint8_t>(item, 16) >> 2;
                        // The byte holds two signed 3-bit staff offsets, one for each end. The
                        // value 57 (binary 111001) gives 1 for the first and 7 - 8 = -1 for the
                        // second, so the item reaches one staff down and one staff up.
                        for (int k = 0; k < 2 && !visible; ++k) {
                            const int field = (byte >> (3 * k)) & 7;
                            const int offset = field >= 4 ? field - 8 : field;
                            const int s = t + offset;
                            if (s >= 0 && s < StaffCountOf(line) && line->GetStaff(s)->IsSelected()) visible = true;
                        }
                    } else {
                        RECT r;
                        visible = RectsIntersect(*item->GetBounds(&r), clip);
                    }
                }
                // Symbols that mark a barline pass even when their own staff is not being painted.
                const bool forced = IsSymbolRecord(item) && static_cast<CSymbol*>(item)->IsBarLineMark();
                if (!visible && !forced) return;
                const int scale = item->Scale();
                if (scale != 0 && staff) {
                    // A scale below 25 percent is raised to 25 and written back to the item, so
                    // this draw does change the record. With a staff font of 24, a scale of 50
                    // gives size 12 and a scale of 10 ends as size 6.
                    int pct = scale;
                    if (pct < 25) {
                        pct = 25;
                        item->CBaseItem::SetScale(25);
                        IgnoreValue("Minimum Limit");
                    }
                    a->SetMusicFont(MulDiv(staff->GetFontSize(), pct, 100));
                }
                bool grey = false;
                // On screen, grey is used for note-family items of a voice that is not shown and
                // for hidden items that are not selected. The flag and the colour are both put
                // back right after the item, since the next one may need neither.
                if (!printing && ((!score->IsVoiceShown(item->VoiceField()) && item->IsNoteFamily()) ||
                                  (item->IsHidden() && !selected))) {
                    grey = true;
                    g_model.secondColorDrawing = true;
                    a->SetRoleColor(8);
                }
                RECT r;
                if (IsDeferredKind(item)) {
                    // The track bar is queued with the item, so that the later pass knows where
                    // the item belongs.
                    if (doc && RectsIntersect(*item->GetBounds(&r), clip)) doc->deferred.push_back(CZelDoc::DeferredItem{item, tb});
                } else if (!g_model.clipTest || RectsIntersect(*item->GetBounds(&r), clip)) {
                    item->Draw();
                }
                if (grey) {
                    g_model.secondColorDrawing = false;
                    a->SetColor(0);
                }
                // The item's own scale changed the font size; the next item expects that of the
                // staff.
                if (scale != 0 && staff) a->SetMusicFont(staff->GetFontSize());
            });
        }
    }
    // Whole rests in the tracks that hold nothing this bar.
    for (int t = 0; fill && t < tracks; ++t) {
        if (content[t]) continue;
        // A two-bar repeat sign in the previous bar covers this one too, so its track counts as
        // filled.
        if (GetIndex() > 0)
            trkbar::ForEachLiveItem(score->GetTrkBar(t, GetIndex() - 1), [&](CBarItem* item) {
                if (IsMusicSymbol(item) && static_cast<CSymbol*>(item)->GetCharacter() == CSymbol::kTwoBarRepeatGlyph)
                    content[t] = 1;
            });
        CStaff* st = line->GetStaff(t);
        // The score may have more tracks than the system has staves, so the count has to be tested
        // before st is used.
        if (content[t] || !TrackShows(score, t, kFillsWithRests) || t >= StaffCountOf(line) || !st->IsShown() ||
            !st->IsSelected())
            continue;
        CTrkBar* tb = score->GetTrkBar(t, GetIndex());
        const bool selected = tb && (tb->GetFlags() & 0x01);
        if (selected) a->SetColor(1);
        a->SetMusicFont(st->GetFontSize());
        // The staff's reference line (its middle), which the rest glyph hangs its place from.
        int y = st->GetMiddleY();
        CTrack* track = score->GetTrack(t);
        if (track && track->IsPercussionStaff() && st->GetLineMask() == 0x0100) y += st->Space();
        a->DrawGlyphCentered(GetCenterX(), y, kWholeRestGlyph);
        if (selected) a->SetColor(0);
    }
    if (IsFirstInLine() && GetIndex() != 0) DrawContinuations();
    if (!printing) a->SetColor(0);
    // A bar drawn outside a page draw sees to the page's titles itself.
    if (doc && !doc->drawingPage)
        if (CPage* page = line->GetPage()) page->DrawTitles();
}

void CBar::DrawOwnItems() {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    CLine* line = GetLine();
    if (!a || !score || !line) return;
    CZelDoc* doc = score->GetDocument();
    // Own items belong to no track, so the first shown staff and its track bar are made current as
    // the frame they are drawn in.
    g_model.currentStaff = line->GetStaff(CLine::kFirstShown);
    const int firstShown = line->GetFirstShownStaff();
    if (CTrkBar* tb = score->GetTrkBar(firstShown, GetIndex())) g_model.currentTrkBar = tb;
    const bool showHidden = doc && doc->location.hiddenObjects && !g_draw.printingDC;
    CItemArray* items = GetItemArray();
    int longest = 0;
    for (int i = 0; items && i < items->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(items->GetAt(i));
        // Removed items stay in the array until it is tidied, so each walk has to pass over them.
        if (!item || item->IsRemoved()) continue;
        if (IsCovered()) {
            // A bar under a multi-bar rest draws only its jumpers that are not endings.
            if (!(item->TypeCode() == kJumperType || item->TypeCode() == 49)) continue;
        } else if (item->IsBeatChart()) {
            // The beat chart is an editing aid: it appears on screen alone, when the bar asks for
            // it, and not on a multi-bar rest.
            if (!HasBarFlag(kBeatChartShownBit) || g_draw.printingDC || GetMultiRestSpan() != 0) continue;
        } else if (item->IsBarNumber()) {
            // The bar-number drawing decides for itself whether it shows.
        } else if (item->IsHidden() && !showHidden) {
            continue;
        }
        DrawItemGreyed(*item, item->IsHidden() && !g_draw.printingDC);
        longest = std::max(longest, item->GetBarSpan());
    }
    // A bar without a bar-number item of its own shows the number its governing item asks for.
    if (!IsCovered() && !GetBarNumberItem(true))
        if (CBarItem* governing = GetBarNumberItem(false); governing && !governing->IsRemoved()) governing->Draw();
    // The larger of the two values is kept, because DrawTracks has already stored the longest span
    // of the track items.
    rec::Put<std::int16_t>(this, kLongestItemSpan,
                           std::int16_t(std::max<int>(longest, rec::Get<std::int16_t>(this, kLongestItemSpan))));
}

void CBar::DrawOverlays(const RECT& rect) {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    if (!a || !score) return;
    CZelDoc* doc = score->GetDocument();
    // The rectangle grows by 6 units scaled to the view, so that items standing just outside its
    // edge are drawn too.
    const int grow = ScaleToView(6);
    const RECT area{rect.left - grow, rect.top - grow, rect.right + grow, rect.bottom + grow};
    a->SetMusicFont(24);
    const bool spanStart = GetMultiRestSpan() != 0;
    const bool showHidden = doc && doc->location.hiddenObjects && !g_draw.printingDC;
    for (int t = 0; t < TrackCount(score); ++t) {
        CTrkBar* tb = score->GetTrkBar(t, GetIndex());
        if (!tb || IsCovered()) continue;
        tb->SetCurrent();
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            // Within a multi-bar rest the notation of the first bar is not shown, so its other
            // items stay out of this pass as well.
            if (spanStart && !(item->IsTempo() || item->IsText())) return;
            RECT r;
            bool draws = false;
            if (item->IsSymbol())
                draws = (item->FlagsA() & 0x04) || RectsIntersect(*item->GetBounds(&r), area);
            else if (item->IsText() || item->IsBarre())
                draws = RectsIntersect(*item->GetBounds(&r), area);
            if (!draws || (item->IsHidden() && !showHidden && !item->IsSelectedBit())) return;
            item->VerifyTrack();
            // The previous item may have left another size selected, so the size is checked before
            // each draw.
            if (a->CurrentSize() != 24) a->SetMusicFont(24);
            item->Draw();
        });
    }
    // Leaves the font at the size of the current staff, not at the fixed 24 this pass worked with.
    if (g_model.currentStaff) a->SetMusicFont(g_model.currentStaff->GetFontSize());
}
