// The tie: its three points (start, apex, end), its curve, its drag steps, its side by its
// height, its flip and its marks on the heads it joins.
#include <algorithm>

#include "framework/Arith.h"
#include "model/DragTask.h"
#include "model/EngraverSettings.h"
#include "model/ModelGlobals.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "notation/TieType.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"

namespace {

// Shapes a tie as a curve through three points and lets the user drag, flip and remove it.
// GetPoints builds the start, apex and end from the shared EndPoints, and DrawLine strokes them.
// The sign of the stored height decides the side, positive being above the ends. DragBy and Flip
// change only stored offsets and height, so the next GetPoints shows the result. The tie's two
// notes carry link bits on their heads, which MarkRemoved clears before the tie is flagged as
// removed.
CTie& TieOf(CScoreItem& item) { return static_cast<CTie&>(item); }

// The head's link byte of a note (null for a rest, another record or a head it lacks).
NoteHead* HeadOf(CBarItem* note, int head) {
    if (!note || !note->IsNoteOrRawNote()) return nullptr;
    auto* n = static_cast<CRawNote*>(note);
    return head >= 0 && head < n->HeadCountField() ? n->Head(head) : nullptr;
}

}  // namespace

const TieBehaviour& TieBehaviour::Instance() {
    static const TieBehaviour behaviour;
    return behaviour;
}

int TieBehaviour::GetPoints(CTieType& item, POINT* p) const {
    auto& tie = static_cast<CTie&>(item);
    POINT a{}, b{};
    EndPoints(tie, &a, &b);
    CStaff* staff = g_model.currentStaff;
    const int s = staff ? staff->Space() : 6;
    const int length = b.x - a.x;
    // Ties longer than ten staff spaces bulge more. With a space of 6 and a length of 96, extra is
    // 96 * 30 / 48 = 60, added away from zero so that the side stays the same.
    const int extra = length > 10 * s ? MulDiv(length, 30, 8 * s) : 0;
    const int height = tie.Height() < 0 ? tie.Height() - extra : tie.Height() + extra;
    if (tie.HasFixedPosition()) {
        // With a space of 6, a tie below moves both ends inward by 3; one above starts 6 further
        // right and rises by 3 at both ends.
        if (tie.Height() <= 0) {
            a.x += s / 2;
            b.x -= s / 2;
        } else {
            a.x += s;
            a.y -= s / 2;
            b.y -= s / 2;
        }
    }
    if (staff) a.x += staff->GetHeadWidth();
    // Keeps the ends at least 4 apart, in order, even when the notes nearly touch or the head
    // width pushed the start past the end: 10 and 9 become 7 and 12.
    while (b.x - a.x < 4) {
        --a.x;
        ++b.x;
    }
    p[0] = a;
    p[2] = b;
    p[1] = POINT{a.x + (b.x - a.x) / 2, b.y - (staff ? staff->ScaleOffset(height) : height)};
    return 3;
}

void TieBehaviour::DrawLine(CTieType& item, POINT* points, int n) const {
    CArtist* a = g_draw.artist;
    if (!a || n < 3) return;
    // A width setting of 0 means the default of 20. The 10 is added in either case, so the default
    // is scaled from 30.
    int thickness = CurrentEngraverSettings().GetWord(EngraverSettings::kTieWidth);
    if (thickness == 0) thickness = 20;
    a->DrawCurve(points, item.ScaleToView(thickness + 10), item.IsDotted() ? 2 : 0);
}

bool TieBehaviour::IsAbove(const CTieType& item) const { return static_cast<const CTie&>(item).IsAbove(); }

void TieBehaviour::SetAbove(CTieType& item, bool above) const { static_cast<CTie&>(item).SetAbove(above); }

void TieBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& tie = TieOf(item);
    if (!drag) return;
    // Alt moves the whole tie whichever handle was hit. Otherwise part 0 is the start, 1 the apex,
    // and other values the end.
    if (g_platform.altDown) {
        tie.SetStartDx(tie.StartDx() + drag->dx);
        tie.SetStartDy(tie.StartDy() + drag->dy);
        tie.SetEndDx(tie.EndDx() + drag->dx);
    } else if (g_model.hitPart == 0) {
        tie.SetStartDx(tie.StartDx() + drag->dx);
        tie.SetStartDy(tie.StartDy() + drag->dy);
    } else if (g_model.hitPart == 1) {
        tie.SetHeight(tie.Height() - drag->dy);
    } else {
        tie.SetEndDx(tie.EndDx() + drag->dx);
        // The end handle's vertical move goes into the start offset, because the last line copies
        // that to the end to keep the tie level.
        tie.SetStartDy(tie.StartDy() + drag->dy);
    }
    tie.SetEndDy(tie.StartDy());
}

void TieBehaviour::Flip(CBarItem& item, int mode) const {
    auto& tie = TieOf(item);
    if (mode != 0 || !tie.Holds(CTie::kHeight, 2)) return;
    // A height of 30 becomes -30 with both ends at 15, and back again gives 30 with both ends at
    // -45.
    tie.SetHeight(-tie.Height());
    const int dy = tie.Height() <= 0 ? 15 : -45;
    tie.SetStartDy(dy);
    tie.SetEndDy(dy);
}

void TieBehaviour::MarkRemoved(CBarItem& item) const {
    auto& tie = TieOf(item);
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (trkBar) {
        int head = 0;
        if (CBarItem* end = trkBar->FindTieEndNote(&tie, &head, false)) {
            SetEndNoteMark(tie, end, false, head);
            // A tie into a later bar touches that bar's track too. It is recalculated after the
            // mark is cleared, and becomes current, so trkBar must be made current again before
            // the start is searched.
            if (tie.EndBarOffset() != 0)
                if (CTrkBar* later = g_model.finderBar) {
                    later->RecalcAccidentals();
                    later->MeasureItems();
                    later->SetCurrent();
                }
        }
        trkBar->SetCurrent();
        if (CBarItem* start = trkBar->FindTieEndNote(&tie, &head, true)) SetStartNoteMark(tie, start, false, head);
        trkBar->SetCurrent();
        trkBar->RecalcAccidentals();
        trkBar->MeasureItems();
    }
    // Comes last, so the note searches above still work on a tie that is not yet flagged.
    BarItemBehaviour::MarkRemoved(tie);
}

bool TieBehaviour::HasStartNoteMark(const CTieType&, CBarItem* note, int head) const {
    const NoteHead* h = HeadOf(note, head);
    return h && h->HasTieStart();
}

bool TieBehaviour::HasEndNoteMark(const CTieType&, CBarItem* note, int head) const {
    const NoteHead* h = HeadOf(note, head);
    return h && h->HasTieEnd();
}

// Marks are written only to items that pass IsNote, while the queries above also read raw notes.
void TieBehaviour::SetStartNoteMark(const CTieType&, CBarItem* note, bool on, int head) const {
    if (NoteHead* h = note && note->IsNote() ? HeadOf(note, head) : nullptr) h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, on);
}

void TieBehaviour::SetEndNoteMark(const CTieType&, CBarItem* note, bool on, int head) const {
    if (NoteHead* h = note && note->IsNote() ? HeadOf(note, head) : nullptr) h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, on);
}

void TieBehaviour::OwnFieldsFromFileOrder(CTieType& item) const { item.CoordFromFileOrder(CTie::kHeight); }
void TieBehaviour::OwnFieldsToFileOrder(CTieType& item) const { item.CoordToFileOrder(CTie::kHeight); }
