// What part of a bar lies under a page point: its edge handles, beat-chart columns, texts, bar
// number, jumpers and repeat-start barline (the hit globals keep the answer); the signs at a
// system's start; the items of the bar's tracks under a point; and what a double click and a
// drag do with the last hit.
#include <algorithm>
#include <cstdlib>

#include <new>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/BarNumber.h"
#include "model/BeatChartDrag.h"
#include "model/DragTask.h"
#include "model/EndingDrag.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/NoteHitHooks.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ScoreDocument.h"
#include "model/EngraverSettings.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/Theory.h"

namespace {

constexpr int kRepeatCountKind = CBar::kRepeatCountKind;
// The vertical-position field of a note's mark: above this the mark stands over the staff.
constexpr int kMarkMiddle = 1440;

// Decides between hit kinds 4 and 2 for a jumper. CreateDrag gives kind 4 a drag task of its own,
// so kinds 9 and 10 are dragged like endings.
bool IsEndingJumper(CBarItem* jumper) {
    if (jumper->IsEnding()) return true;
    const int kind = rec::Get<std::uint8_t>(jumper, CBar::kJumperKind);
    return kind == 9 || kind == 10;
}

// The result is a constant true, so HitTest can record its answer and return in one statement. The
// hit bar is not set here; it must already be right.
bool Hit(int kind, int index, CBaseItem* item) {
    g_model.hitKind = kind;
    g_model.hitIndex = std::int16_t(index);
    g_model.hitItem = item;
    return true;
}

// A rectangle one handle square wide around x over the system's first shown staff, reaching
// `above` spaces over its top line.
RECT BarlineRect(CLine* line, int x, int above) {
    CStaff* staff = line->GetStaff(CLine::kFirstShown);
    // Without an artist there is no scale to ask, and a plain 2 stands in for the half width.
    const int d = g_draw.artist ? g_draw.artist->Scale(2) : 2;
    if (!staff) return RECT{};
    // The right and bottom edges of a rectangle lie outside it, hence the added 1: with x = 100
    // and d = 3 the points 97 to 103 hit.
    return RECT{x - d, int(staff->GetTopLine()) - above * staff->Space(), x + d + 1, int(staff->GetBottomLine()) + 1};
}

}  // namespace

// --- the bar's own parts --------------------------------------------------------------------------

int CBar::GetBeatChartY() {
    // The current staff is the fallback when the bar names a staff its system does not have. The
    // row lies three spaces under the staff's bottom line; with no staff at all the result is 0.
    CStaff* staff = g_model.currentStaff;
    if (CLine* line = GetLine(); line && GetBeatChartStaff() < line->GetStaffCount())
        if (CStaff* named = line->GetStaff(GetBeatChartStaff())) staff = named;
    return staff ? staff->GetBottomLine() + 3 * staff->Space() : 0;
}

bool CBar::HitTest(int x, int y) {
    // Tests the parts in a fixed order, and the first that matches wins: edge handles, beat chart,
    // texts, bar number, jumpers, repeat start. On a miss this method leaves hitKind and hitIndex
    // as they were, so a caller must go by the result.
    g_model.hitBar = this;
    g_model.hitItem = this;
    CScore* score = GetScore();
    CLine* line = GetLine();
    if (!score || !line) return false;
    g_model.hitTrkBar = score->GetTrkBar(0, GetIndex());
    // A bar under a multi-bar rest shows none of these parts; only its jumpers and repeat start
    // are tested further down.
    if (!IsCovered()) {
        for (int i = 0; i < line->GetStaffCount(); ++i) {
            CStaff* staff = line->GetStaff(i);
            // The index recorded is that of the staff whose top line carries the handle.
            if (staff->IsShown() && HitHandleSquare(x, y, GetRight(), staff->GetTopLine())) return Hit(0, i, this);
        }
        if (HasBarFlag(kBeatChartShownBit) && GetMultiRestSpan() == 0)
            if (CBarItem* chart = GetBeatChart()) {
                const int y0 = GetBeatChartY();
                const int d = ScaleToView(6);
                const int beat = GetBeatLength();
                const int n = beatchart::UsableCount(chart);
                for (int c = 0; c < n; ++c) {
                    const int time = beatchart::Field(chart, c, beatchart::kTime);
                    // Columns on a beat sit in the upper row, the others d lower. With a beat of
                    // 480, times 0 and 480 stand at y0 and 240 at y0 + d. The test for a positive
                    // beat also guards the division.
                    const int cy = beat > 0 && time % beat == 0 ? y0 : y0 + d;
                    if (HitHandleSquare(x, y, FractionToX(beatchart::Field(chart, c, beatchart::kPosition)), cy))
                        return Hit(1, c, this);
                }
            }
        if (CItemArray* own = GetItemArray())
            for (int i = 0; i < own->GetCount(); ++i) {
                auto* item = static_cast<CBarItem*>(own->GetAt(i));
                if (!item || item->IsRemoved() || item->TypeCode() != 29) continue;
                // The flag byte lies just past the common head, so a record that ends there has
                // none to write.
                if (item->RecordSizeField() > CBarItem::kHeadEnd)
                    rec::Put<std::uint8_t>(item, CBarItem::kHeadEnd,
                                           std::uint8_t(rec::Get<std::uint8_t>(item, CBarItem::kHeadEnd) | 0x01));
                if (item->HitTest(x, y)) return Hit(5, 0, item);
            }
        // A bar may show a number governed by an item of another bar, so the item recorded need
        // not be in this bar's own array.
        if (g_model.dataDisplayKind == 0 && CBarNumber::HitTest(this, x, y))
            return Hit(3, 0, GetBarNumberItem(false));
    }
    // Jumpers of this bar, then once those of the bar its jumper link names.
    CBar* owner = this;
    // The second pass runs once at most, and only when the link names a valid bar other than this
    // one.
    for (int pass = 0; pass < 2 && owner; ++pass) {
        // The jumpers of the linked bar are tested with that bar current. After a miss this bar is
        // made current again at the end; after a hit the owner stays current.
        owner->MakeCurrent();
        for (int k = 0, n = owner->CountJumpers(); k < n; ++k) {
            CBarItem* jumper = owner->GetJumper(k);
            if (!jumper) break;
            bool hit = jumper->HitTest(x, y);
            // A jumper of this kind can also be hit on the barline at its bar's right edge, from
            // three spaces above the first shown staff down to its bottom line.
            if (!hit && rec::Get<std::uint8_t>(jumper, kJumperKind) == kRepeatCountKind)
                hit = PtInRect(BarlineRect(line, owner->GetRight(), 3), x, y);
            if (hit) {
                // The owner may be the linked bar, and Edit moves the document's location to the
                // bar recorded here.
                g_model.hitBar = owner;
                return Hit(IsEndingJumper(jumper) ? 4 : 2, 0, jumper);
            }
        }
        const int linked = GetLinkedJumperBar();
        owner = pass == 0 && linked >= 0 && linked != GetIndex() ? score->GetBar(linked) : nullptr;
    }
    g_model.hitBar = this;
    // Tested last, so a jumper standing over the barline takes the hit first.
    if (IsRepeatStart() && PtInRect(BarlineRect(line, GetLeft(), 0), x, y)) return Hit(8, 0, this);
    MakeCurrent();
    return false;
}

void CBar::Edit(int x, int y) {
    // Works on what the last hit test left in the globals, so HitTest must have run for the same
    // point before.
    const int kind = g_model.hitKind;
    CBar* hit = g_model.hitBar ? g_model.hitBar : this;
    CScore* score = GetScore();
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    // The location moves to the jumper's bar before its properties open, because that bar may be
    // the linked one and not the bar that was clicked.
    if ((kind == 2 || kind == 4) && doc) {
        ScoreLocation& at = *DocLocation(doc);
        at.bar = hit;
        at.system = hit->GetLine();
        at.page = hit->GetPage();
        at.trkBar = g_model.hitTrkBar;
        at.barIndex = hit->GetIndex();
    }
    CBaseItem* item = g_model.hitItem;
    // Edge handles have no properties. Beat-chart columns and the repeat start record the bar
    // itself as their item, so they open nothing here either.
    if (item && kind != 0 && item != this) static_cast<CScoreItem*>(item)->OpenProperties(x, y);
    if (kind == 8 && doc) DocCommand(doc, 4110);
}

// The caller owns the task. The result is null when memory runs out and for kinds that cannot be
// dragged, such as texts (5) and the repeat start (8).
CDragTask* CBar::CreateDrag(int kind) {
    switch (kind) {
        case 0:
        case 2:
        case 3: return new (std::nothrow) CDragTask;
        case 1: return new (std::nothrow) CDragBeatChart;
        case 4: return new (std::nothrow) CDragEnding;
        default: return nullptr;
    }
}

bool BarBehaviour::HitTest(CScoreItem& item, int x, int y) const { return static_cast<CBar&>(item).HitTest(x, y); }

void BarBehaviour::OpenProperties(CScoreItem& item, int x, int y) const { static_cast<CBar&>(item).Edit(x, y); }

CDragTask* BarBehaviour::CreateDragTask(CScoreItem& item) const {
    // The kind comes from the last hit test, so a drag has to follow a hit and not some other test
    // in between.
    return static_cast<CBar&>(item).CreateDrag(g_model.hitKind);
}

// --- the signs at a system's start ---------------------------------------------------------------

bool CBar::HitClefArea(int x, int y, CStaff* staff) {
    if (!staff || !(staff->GetDisplay() & CStaff::kClefShownBit)) return false;
    // The same margin serves as the distance from the staff's edge and as the width: a margin of
    // 20 on a staff starting at 100 gives the area from 120 to 140.
    const int margin = staff->ScaleOffset(CurrentEngraverSettings().GetWord(EngraverSettings::kClefMargin));
    const int left = staff->GetLeft() + margin;
    return PtInRect(RECT{left, int(staff->GetTopLine()), left + margin, int(staff->GetBottomLine()) + 1}, x, y);
}

bool CBar::HitKeySigArea(int x, int y, CStaff* staff) {
    CLine* line = GetLine();
    if (!staff || !line || !IsFirstInLine()) return false;
    const int key = staff->GetKey();
    if (key == 0) return false;
    const int count = CTheory::GetKeyAccidentalCount(key);
    if (count <= 0) return false;
    // Zero has been turned away above, so keys 1 to 7 are the flat ones and anything higher has
    // sharps.
    const bool flats = key <= 7;
    // The start values lie outside the range of staff positions, so the first accidental replaces
    // both.
    int high = -100, low = 100;
    for (int i = 0; i < count; ++i) {
        const int pos = flats ? CTheory::GetClefFlatPos(staff->GetClef(), i) : CTheory::GetClefSharpPos(staff->GetClef(), i);
        high = std::max(high, pos);
        low = std::min(low, pos);
    }
    const int left = line->GetLeft() + line->GetClefWidth();
    const int half = staff->Space();
    // The highest position has the smallest y and gives the top edge. Each accidental adds 120
    // units of width, so three of them make 360 before scaling to the staff.
    const RECT r{left, staff->PositionToY(high) - half, left + staff->ScaleOffset(120 * count),
                 staff->PositionToY(low) + half + 1};
    return PtInRect(r, x, y);
}

bool CBar::HitMeterArea(int x, int y, CStaff* staff) {
    CLine* line = GetLine();
    if (!staff || !line) return false;
    int left = 0, width = 0;
    // At a system's start the sign stands at the content's left edge, if the staff shows it.
    // Elsewhere it stands at the bar's own meter place, with the same 60 units for each digit that
    // DrawMeters reckons with.
    if (IsFirstInLine()) {
        if (!(staff->GetDisplay() & CStaff::kMeterShownBit)) return false;
        left = line->GetContentLeft();
        width = staff->ScaleOffset(CurrentEngraverSettings().GetWord(EngraverSettings::kTimeSigToOther));
    } else {
        if (!HasBarFlag(kShowsMeterBit)) return false;
        left = GetMeterX();
        width = staff->ScaleOffset(GetMeter()->GetDigitWidth() * 60);
    }
    return PtInRect(RECT{left, int(staff->GetTopLine()), left + width, int(staff->GetBottomLine()) + 1}, x, y);
}

// --- the items of the bar's tracks -----------------------------------------------------------------

namespace {

// One search by HitItems: the point, the bar being walked and where that bar lies relative to the
// location. Its tests sort out cheaply which items are worth a full HitTest. It owns nothing it
// points to and lives no longer than the call.
struct ItemSearch {
    CBar* bar;
    CScore* score;
    CLine* line;
    ScoreLocation* at;
    int x, y;
    bool onPage, earlierPage, ownBar, nearSystem;
    int system;
    bool showHidden;

    bool Takes(CBarItem* item) const {
        if (item->IsHidden() && !item->IsSelectedBit() && !showHidden) return false;
        return true;
    }

    // Whether a note, rest or raw note of track t is worth its own hit test.
    bool NoteCandidate(CBarItem* item, int t) const {
        if (!onPage) return false;
        // A note may be drawn away from its stored position, so one bar width is allowed on either
        // side: with a width of 200 and x = 500, positions from 300 to 700 qualify.
        const int width = bar->GetWidth();
        const int nx = bar->FractionToX(item->PositionField());
        if (nx >= x - width && nx <= x + width) return true;
        if (system == at->systemIndex - 1 && t == line->GetFirstShownStaff()) return true;
        if (system == at->systemIndex + 1 && t == line->GetLastShownStaff()) return true;
        return false;
    }

    bool OtherCandidate(CBarItem* item) const {
        // In the location's own bar every item is worth testing; the limits below apply to the
        // other bars.
        if (ownBar) return true;
        const int span = item->GetBarSpan();
        if (onPage) {
            const int type = item->TypeCode();
            // These types and any item spanning bars can lie far from their own bar, so they
            // qualify anywhere on the page.
            if (type == 29 || type == 20 || type == 26 || span != 0) return true;
            if (!nearSystem) return false;
            if (type == 16 || item->IsBend()) return true;
            RECT r{};
            item->GetBounds(&r);
            // The bounds may come with their edges swapped, as with a line drawn upward, so they
            // are put in order before the comparison.
            const RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                         std::max(r.top, r.bottom)};
            return x >= n.left && x <= n.right && y >= n.top && y <= n.bottom;
        }
        // An item from an earlier page counts only if it reaches the location: one in bar 10 with
        // a span of 3 qualifies for bars up to 13.
        return earlierPage && bar->GetIndex() + span >= at->barIndex;
    }

    // The marks of a note that is no candidate itself: all of them on the location's system,
    // those over the staff from the system above, those under it from the system below.
    bool MarksHit(CBarItem* note) const {
        // The test for marks is a hook that may not be set; without it no mark is ever hit.
        if (!onPage || !note->IsNoteOrRawNote() || !NoteMarksHit()) return false;
        if (system == at->systemIndex) return NoteMarksHit()(note, x, y, 0);
        if (system == at->systemIndex - 1) return NoteMarksHit()(note, x, y, 1);
        if (system == at->systemIndex + 1) return NoteMarksHit()(note, x, y, 2);
        return false;
    }

    // The bar's own tempo marks and expressions.
    CBarItem* OwnTempoHit() const {
        CItemArray* own = bar->GetItemArray();
        for (int i = 0; own && i < own->GetCount(); ++i) {
            auto* item = static_cast<CBarItem*>(own->GetAt(i));
            if (!item || item->IsRemoved() || !(item->IsTempo() || item->IsExpression()) || !Takes(item)) continue;
            if (item->HitTest(x, y)) return item;
        }
        return nullptr;
    }

    // In the MIDI data display: a point inside the bar of a track marks it as hit without an item.
    bool DataBandHit(CTrkBar* tb, int t) const {
        // Modes 0 and 1 have no bands to hit. Mode 8 has a single one, which belongs to the first
        // shown staff.
        const int mode = g_model.dataDisplayKind;
        if (mode <= 1) return false;
        if (mode == 8 && t != line->GetFirstShownStaff()) return false;
        RECT r{};
        tb->GetRect(&r);
        return PtInRect(r, x, y);
    }
};

}  // namespace

void CBar::MakeTrackBarCurrentAsMade(CTrkBar* tb, const HeldCurrentPointers& made) {
    CScore* score = GetScore();
    // The short way holds only while the bar's current pointers still stand and the track bar
    // belongs to this bar. In any other case the full SetCurrent is done, which is slower but
    // needs no such condition.
    if (!made.BarStands() || !score || score->GetBar(tb->GetBarIndex()) != this) {
        tb->SetCurrent();
        return;
    }
    if (CArtist* a = g_draw.artist; a && made.doc) a->SetZoom(DocZoom(made.doc));
    tb->SetCurrentInCurrentBar();
}

CBarItem* CBar::HitItems(int x, int y, ScoreLocation* location) {
    // The answer is reset first, so after a miss the kind is 0, the index -1 and the bar this one,
    // whatever an earlier test had left.
    g_model.hitKind = 0;
    g_model.hitIndex = -1;
    g_model.hitBar = this;
    MakeCurrent();
    if (CArtist* a = g_draw.artist) a->SetMusicFont(24);
    CScore* score = GetScore();
    CLine* line = GetLine();
    if (!score || !line || !location || IsCovered()) return nullptr;
    // The walk only tests points: the bar's x scale, which every note's place asks, is held
    // (a hover over 64 staves asked it some 8,000 times, each looking it up afresh).
    const HeldXScale heldXScale(*this);
    CZelDoc* doc = score->GetDocument();
    const int pageIndex = line->GetPageIndex();
    // The braces fill the members in the order they are declared. Several neighbours are plain
    // bools, so moving a member without moving its value here would go unnoticed by the compiler.
    ItemSearch s{this, score, line, location, x, y, pageIndex == location->pageIndex, pageIndex < location->pageIndex,
                 location->barIndex == GetIndex(), std::abs(line->GetIndex() - location->systemIndex) <= 1,
                 line->GetIndex(), doc && DocLocation(doc)->hiddenObjects};
    const bool dataShown = g_model.dataDisplayKind != 0;
    const int tracks = std::min<int>(score->GetTrackCount(), CScore::kMaxTracks);
    CBarItem* found = nullptr;
    CTrkBar* foundBar = nullptr;
    int foundTrack = -1;
    // Records the track without an item: the search still returns null, but the location and the
    // hit track bar name the band under the point.
    const auto markBand = [&](CTrkBar* tb, int t) {
        g_model.hitTrkBar = tb;
        location->trkBar = tb;
        location->trackIndex = t;
    };
    if (GetMultiRestSpan() == 0) {
        // Each track bar's making current makes this bar current whole, which the start above
        // did: while what that sets stands (the hit tests move no current pointer of a bar), a
        // track bar of it needs only its own part and the zoom (a hover over 64 staves made
        // the bar current whole for each of them, 384 times).
        const HeldCurrentPointers madeCurrent = HeldCurrentPointers::Now(nullptr);
        for (int t = 0; t < tracks && !found; ++t) {
            CTrkBar* tb = score->GetTrkBar(t, GetIndex());
            if (!tb) continue;
            MakeTrackBarCurrentAsMade(tb, madeCurrent);
            if (dataShown) {
                if (s.onPage && s.DataBandHit(tb, t)) markBand(tb, t);
                continue;
            }
            trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
                // The walk goes on while the callback returns true; returning true here means that
                // the record is passed over and the next one tried.
                if (item->IsRemoved() || item->TypeCode() >= 170 || !s.Takes(item)) return true;
                item->VerifyTrack();
                const bool note = item->IsNoteRestOrRawNote();
                const bool candidate = note ? s.NoteCandidate(item, t) : s.OtherCandidate(item);
                if (!candidate) {
                    // A note too far away to be tested itself can still be hit through its marks,
                    // which may stand well off its staff.
                    if (note && s.MarksHit(item)) found = item;
                    return found == nullptr;
                }
                if (!score->IsVoiceShown(item->VoiceField())) return true;
                if (item->IsKeySig() && (rec::Get<std::uint8_t>(item, CKeySig::kFlags) & CKeySig::kHiddenBit))
                    return true;
                // A bar on another page can contribute an item only if the item spans bars and so
                // may reach this page.
                if (!note && !s.onPage && item->GetBarSpan() == 0) return true;
                if (item->HitTest(x, y)) found = item;
                return found == nullptr;
            });
            if (found) {
                foundBar = tb;
                foundTrack = t;
            }
        }
        // Own tempo marks and expressions come after the items of all tracks, so a track item
        // under the same point wins. They belong to no track and are reported on the first shown
        // staff.
        if (!found && !dataShown)
            if ((found = s.OwnTempoHit())) {
                foundTrack = line->GetFirstShownStaff();
                foundBar = score->GetTrkBar(foundTrack, GetIndex());
            }
    } else {
        for (int t = 0; t < tracks && !found; ++t) {
            CTrkBar* tb = score->GetTrkBar(t, GetIndex());
            if (!tb) continue;
            tb->SetCurrent();
            if (dataShown) {
                if (s.DataBandHit(tb, t)) markBand(tb, t);
                continue;
            }
            // On a multi-bar rest the own marks are tried first, once, before the items of the
            // first track.
            if (t == 0 && (found = s.OwnTempoHit())) {
                foundTrack = line->GetFirstShownStaff();
                foundBar = score->GetTrkBar(foundTrack, GetIndex());
                break;
            }
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                // This walk cannot be stopped from the callback, so the first hit is kept by
                // turning every later item away.
                if (found || item->IsHidden() || item->IsData()) return;
                if (!(item->IsTempo() || item->IsText() || item->IsKeySigNotWarning() || item->IsMultiRest())) return;
                if (item->HitTest(x, y)) found = item;
            });
            if (found) {
                foundBar = tb;
                foundTrack = t;
            }
        }
    }
    if (!found || !foundBar) return nullptr;
    g_model.hitItem = found;
    g_model.hitTrkBar = foundBar;
    // The hit bar is taken from the track bar, with this bar as the fallback when the track bar
    // names none.
    g_model.hitBar = foundBar->GetBar() ? foundBar->GetBar() : this;
    // The location now points at the item's track, staff, bar and system. Its bar, system and page
    // indexes are left as the caller set them.
    location->trackIndex = foundTrack;
    location->track = score->GetTrack(foundTrack);
    location->staff = line->GetStaff(foundTrack);
    location->bar = this;
    location->trkBar = foundBar;
    location->system = line;
    return found;
}
