// The drawing defaults of bar items: getting the staff ready, drawing inside the item's own
// system (clipped when it reaches into another), the placeholder of classes without a drawing
// of their own, a value stalk in the MIDI data display, and the glyphs at a span's two ends.
#include <algorithm>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Tempo.h"
#include "model/Data.h"
#include "model/ItemPlayAction.h"
#include "model/DataGraph.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLocation.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"

namespace {


// The staff an item draws on: its track's staff in the current system, or the system's first
// shown staff for items of the bar itself (as a walk holds them for its system and track bar).
// `behaviour` is the item's own, which tells whether the item is its track's.
CStaff* ItemStaff(const BarItemBehaviour& behaviour, CBarItem& item) {
    CLine* line = g_model.currentLine;
    if (!line) return nullptr;
    const ModelGlobals::HeldItemStaves& held = g_model.heldItemStaves;
    if (behaviour.IsTrackItem(item) && g_model.currentTrkBar) {
        if (held.line == line && held.trkBar == g_model.currentTrkBar) return held.trackStaff;
        return line->GetStaff(g_model.currentTrkBar->GetTrackIndex());
    }
    if (held.line == line) return held.firstShown;
    return line->GetStaff(CLine::kFirstShown);
}

}  // namespace

// Both are asked of the item's own behaviour (CBarItem::IsShownOnStaff, VerifyTrack): whether the
// item stands on its track's staff is asked of it here, without looking its class up again.
bool BarItemBehaviour::IsShownOnStaff(CBarItem& item) const {
    // Without a current system there is no staff to ask.
    if (CStaff* staff = ItemStaff(*this, item); staff && !staff->IsShown()) return false;
    const ScoreLocation* at = DocLocation(g_model.currentDoc);
    return !item.IsHidden() || (at && at->hiddenObjects);
}

void BarItemBehaviour::VerifyTrack(CBarItem& item) const {
    CStaff* staff = ItemStaff(*this, item);
    if (!staff) return;
    g_model.currentStaff = staff;
    if (CArtist* a = g_draw.artist) {
        const int size = staff->GetFontSize() ? staff->GetFontSize() : 24;
        a->SetMusicFont(item.Scale() ? MulDiv(size, item.Scale(), 100) : size);
    }
}

void BarItemBehaviour::Draw(CScoreItem& scoreItem) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    CBar* bar = g_model.currentBar;
    CLine* line = g_model.currentLine;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CArtist* a = g_draw.artist;
    if (!bar || !line || !score || !a) {
        item.DrawShape();
        return;
    }
    CBar* end = score->GetBar(std::min<int>(bar->GetIndex() + item.GetBarSpan(), score->GetBarCount() - 1));
    if (end && end->GetLine() == bar->GetLine() && line->GetFirstBarIndex() <= bar->GetIndex()) {
        item.DrawShape();
        return;
    }
    // The item reaches into another system: draw only what lies on the current one.
    a->PushClip();
    RECT clip;
    a->GetClipRect(&clip);
    const int allowance = g_model.dataDisplayKind <= 1 ? 2 * line->GetSpace() : 0;
    clip.left = std::max<int>(clip.left, line->GetFirstBarX() - allowance);
    if (CPage* page = g_model.currentPage) clip.left = std::max<int>(clip.left, page->GetPrintableRect().left);
    clip.right = std::min<int>(clip.right, line->GetRight());
    a->SetClipRect(clip);
    struct ClipGuard {
        CArtist* a;
        ~ClipGuard() { a->PopClip(); }
    } guard{a};
    item.DrawShape();
    if (g_draw.dragInProgress) {
        const POINT p = g_model.drawnPoint;
        item.ShowDragFeedback(p.x, p.y);
    }
}

void BarItemBehaviour::DrawShape(CBarItem& item) const {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff || g_draw.printingDC) return;
    const int x = bar->FractionToX(item.PositionField());
    const RECT r{x, staff->GetTopLine() + 2, x + staff->TwentiethsToView(360), staff->GetBottomLine() - 2};
    a->FrameRect(r);
    a->Line(r.left, r.top, r.right, r.bottom);
    a->Line(r.left, r.bottom, r.right, r.top);
}

namespace {

// The colour of an item's values: the page pass's second colour, the selection's on screen
// (not while dragging), else the voice's.
int ValueColor(const CBarItem& item) {
    if (g_model.secondColorDrawing) return 8;
    if (item.IsSelectedBit() && !g_draw.printingDC && !g_draw.dragInProgress) return 9;
    return item.VoiceField();
}

// The value stalk of an item at a tick of a bar, on a staff: a line from the base of the staff's
// value graph (its data-display baseline less 2, the bottom of its bars' graphs) up to the
// value, never drawn flat, and a small square at its top, which a press on the graph finds.
// Answers the top.
POINT DrawStalkAt(CBarItem& item, CBar* bar, CStaff* staff, int tick, int v, int fullScale, int element) {
    CArtist* a = g_draw.artist;
    const int y0 = staff->OffsetToY(staff->GetPlaceD()) - 2;
    const int x = bar->TickToLinearX(tick);
    const int h = MulDiv(v, staff->ScaleLength(g_model.dataView.bandHeight), fullScale);
    int y = y0 - h;
    if (y == y0) y = y0 - 1;
    if (!g_draw.feedbackDrawing) DataHandles().push_back({&item, g_model.currentTrkBar, x, y, v, element, bar, tick});
    a->PushColor();
    a->SetRoleColor(ValueColor(item));
    a->Line(x, y, x, y0);
    a->FrameRect(RECT{x - 2, y - 2, x + 2, y + 2});
    a->PopColor();
    return POINT{x, y};
}

}  // namespace

// A value stalk in the MIDI data display: a line from the band's base up to the value and a
// small square at its top; v counts in full-scale steps.
void DrawDataStalk(CBarItem& item, int v, int fullScale) {
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!g_draw.artist || !bar || !staff || fullScale <= 0) return;
    g_model.drawnPoint = DrawStalkAt(item, bar, staff, item.GetTimeWithOffset(), v, fullScale, DataHandleElement());
}

void DrawSpanPlayback(CBarItem& item) {
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CTrkBar* trkBar = g_model.currentTrkBar;
    ItemPlayAction action;
    if (!a || !bar || !score || item.GetPlayAction(&action) != 2) return;
    const MarkPlayback& setting = action.playback;
    const int kind = g_model.dataDisplayKind;
    const int track = trkBar ? trkBar->GetTrackIndex() : 0;
    // The start at the item's time in its bar, the end at its end position in the bar it
    // reaches (the score's last at most); each on its own bar's system.
    CBar* endBar = score->GetBar(std::min(bar->GetIndex() + std::max<int>(0, action.endBar), score->GetBarCount() - 1));
    struct End {
        CBar* bar;
        int tick;
    } const ends[2] = {{bar, item.GetTimeWithOffset()}, {endBar, endBar ? endBar->FractionToTick(action.endPosition) : 0}};
    POINT drawn[2]{};
    CLine* lines[2] = {};
    for (int i = 0; i < 2; ++i) {
        int v = -1;
        if (kind == 3 && setting.Controller(i) >= 0 && setting.Controller(i) == g_model.dataView.controller)
            v = setting.GetSetting(MarkPlayback::kControllerValueByte + i);
        else if (kind == 2)
            v = rec::Get<std::int16_t>(setting.bytes, MarkPlayback::kVelocityWord);
        CLine* line = ends[i].bar ? ends[i].bar->GetLine() : nullptr;
        CStaff* staff = line ? line->GetStaff(track) : nullptr;
        if (v < 0 || !staff) continue;
        drawn[i] = DrawStalkAt(item, ends[i].bar, staff, ends[i].tick, v, 128, i);
        lines[i] = line;
    }
    if (lines[0] && lines[0] == lines[1]) {
        a->PushColor();
        a->SetRoleColor(ValueColor(item));
        a->SetPenWidth(40);
        a->Line(drawn[0].x, drawn[0].y, drawn[1].x, drawn[1].y);
        a->SetPenWidth(20);
        a->PopColor();
    }
}

void BarItemBehaviour::DrawDataValue(CBarItem& item) const {
    const int full = item.TypeCode() == CTempo::kTypeCode ? 30000 : 128;
    item.VerifyTrack();
    DrawDataStalk(item, item.GetValue(), full);
}

void DataBehaviour::Draw(CScoreItem& scoreItem) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    int v = item.GetValue();
    // A pitch bend's 16,384 steps are drawn in 128.
    if (item.TypeCode() == CData::kPitchBend) v = (v + 8192) / 128;
    DrawDataStalk(item, v, 128);
}

void BarItemBehaviour::DrawEndGlyphs(CBarItem& item, int x1, int x2, int y, int size, bool alternate) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    const int s = item.ScaleToPage(size) * 5 / 2;
    a->SetMusicFont(s);
    if (!alternate) {
        const int yy = y - s / 8 - item.ScaleToPage(1);
        a->DrawGlyph(x1 - a->GlyphWidth(252), yy, 252);
        a->DrawGlyph(x2, yy, 253);
    } else {
        const int yy = y + item.ScaleToPage(2);
        a->DrawGlyph(x1 - a->GlyphWidth(254), yy, 254);
        a->DrawGlyph(x2, yy, 255);
    }
}
