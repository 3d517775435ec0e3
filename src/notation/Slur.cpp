// The slur: its four points (the ends and two control points), its Bezier curve, its hit on
// the curve, its drag steps, its automatic shape from the notes it spans, its marks in the
// notes' slur flags, and the play durations it gives back to its notes when it goes.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "framework/Arith.h"
#include "model/DragTask.h"
#include "model/EngraverSettings.h"
#include "model/ItemPlayAction.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "notation/Beam.h"
#include "notation/NotationGlobals.h"
#include "notation/RawNote.h"
#include "notation/TieType.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {

CSlur& SlurOf(CScoreItem& item) { return static_cast<CSlur&>(item); }

// Gives null for rests too, so a slur that ends on a rest is not shaped automatically.
CRawNote* NoteOf(CBarItem* r) { return r && r->IsNote() ? static_cast<CRawNote*>(r) : nullptr; }

// Whether the note is the first (or the last) note of its beam.
bool BeamEnd(CTrkBar* trkBar, CRawNote* note, bool first) {
    CBarItem* found = trkBar ? trkBar->FindBeamOfNote(note) : nullptr;
    if (!found || !found->IsBeam()) return false;
    const auto* beam = static_cast<CBeam*>(found);
    // The match is by position, not by identity.
    return (first ? beam->StartPositionField() : beam->EndPositionField()) == note->PositionField();
}

// The notes (type 144) of the slur's voice from its start to its end, bar after bar.
std::vector<std::pair<CTrkBar*, CRawNote*>> NotesUnder(CSlur& slur, CTrkBar* home) {
    // Each note is kept with its bar, because measuring it later needs that bar.
    std::vector<std::pair<CTrkBar*, CRawNote*>> notes;
    CScore* score = g_model.currentScore;
    const int voice = slur.VoiceField(), bars = std::max<int>(0, slur.EndBarOffset());
    for (int b = 0; b <= bars; ++b) {
        // Bars after the first come from the score; a bar that is not found ends the walk with the
        // notes gathered so far.
        CTrkBar* bar = b == 0 ? home : score ? score->GetTrkBar(home->GetTrackIndex(), home->GetBarIndex() + b) : nullptr;
        if (!bar) break;
        trkbar::ForEachLiveItem(bar, [&](CBarItem* r) {
            if (!r->IsNote() || r->VoiceField() != voice) return;
            // The start bounds only the first bar and the end only the last. With an end offset of
            // 2, the middle bar gives all its notes of the voice; with 0, both bounds apply to the
            // one bar.
            if (b == 0 && r->PositionField() < slur.PositionField()) return;
            if (b == bars && r->PositionField() > slur.EndPositionField()) return;
            notes.emplace_back(bar, static_cast<CRawNote*>(r));
        });
    }
    return notes;
}

}  // namespace

const SlurBehaviour& SlurBehaviour::Instance() {
    static const SlurBehaviour behaviour;
    return behaviour;
}

// Fills four points, so p must have room for them. Both control points are measured from the
// start: x in 1024ths of the way to the end, y as a staff offset. With ends at x 100 and 300, a
// control x of 256 gives 100 + 200 * 256 / 1024 = 150.
int SlurBehaviour::GetPoints(CTieType& item, POINT* p) const {
    auto& slur = static_cast<CSlur&>(item);
    EndPoints(slur, &p[0], &p[3]);
    CStaff* staff = g_model.currentStaff;
    for (int i = 1; i <= 2; ++i) {
        const int cx = slur.Word(i == 1 ? CSlur::kControl1X : CSlur::kControl2X);
        const int cy = slur.Word(i == 1 ? CSlur::kControl1Y : CSlur::kControl2Y);
        p[i].x = p[0].x + MulDiv(p[3].x - p[0].x, cx, 1024);
        p[i].y = p[0].y + (staff ? staff->ScaleOffset(cy) : cy);
    }
    return 4;
}

void SlurBehaviour::DrawLine(CTieType& item, POINT* points, int n) const {
    CArtist* a = g_draw.artist;
    if (!a || n < 4) return;
    int thickness = CurrentEngraverSettings().GetWord(EngraverSettings::kSlurWidth);
    // A width setting of 0 counts as 20, and 10 is added to any width before scaling, so 0 draws
    // as 30.
    if (thickness == 0) thickness = 20;
    // While the end is dragged, the end becomes the reported point and anchor; otherwise it is the
    // start.
    const bool atEnd = g_draw.dragInProgress && g_model.hitPart == 3;
    g_model.drawnPoint = atEnd ? points[3] : points[0];
    g_notation.anchorAtStart = !atEnd;
    a->DrawBezier(points, item.ScaleToView(thickness + 10), 0, item.IsDotted() ? 2 : 0);
}

bool SlurBehaviour::HitTestShape(CBarItem& bar, int x, int y) const {
    auto& slur = SlurOf(bar);
    // The base test goes first, so part 4, the curve itself, is reported only where the base finds
    // nothing.
    if (TieTypeBehaviour::HitTestShape(slur, x, y)) return true;
    POINT p[kMaxPoints];
    GetPoints(slur, p);
    POINT line[11];
    const int n = FlattenBezier(p, line, 10);
    for (int i = 0; i + 1 < n; ++i) {
        const int left = std::min(line[i].x, line[i + 1].x), right = std::max(line[i].x, line[i + 1].x);
        // One unit of slack on the left, none on the right; the height may then miss the chord by
        // up to 2.
        if (x < left - 1 || x > right) continue;
        const int at = Interpolate(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y, x);
        if (std::abs(y - at) <= 2) {
            g_model.hitPart = 4;
            return true;
        }
    }
    return false;
}

// The part set by the hit test chooses what moves. The control points hang from the start, so a
// change to the start also has to be weighed against their stored heights.
void SlurBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& slur = SlurOf(item);
    if (!drag) return;
    const int dx = drag->dx, dy = drag->dy, step = drag->positionStep;
    const auto add = [&](int at, int d) { slur.PutWord(at, slur.Word(at) + d); };
    // Moving both ends is enough to move the whole slur, as the control points are stored relative
    // to them.
    if (g_platform.altDown || g_platform.ctrlDown) {
        slur.SetStartDx(slur.StartDx() + dx);
        slur.SetEndDx(slur.EndDx() + dx);
        slur.SetStartDy(slur.StartDy() + dy);
        slur.SetEndDy(slur.EndDy() + dy);
        return;
    }
    switch (g_model.hitPart) {
        case 0:
            slur.SetStartDx(slur.StartDx() + dx);
            slur.SetStartDy(slur.StartDy() + dy);
            // Taking dy off both control heights cancels the start's own move, so the middle of
            // the curve keeps its height while the start shifts.
            add(CSlur::kControl1Y, -dy);
            add(CSlur::kControl2Y, -dy);
            break;
        case 1:
            // A single control point takes half the step. The division drops the fraction, so a
            // step of 1 or -1 leaves x alone.
            add(CSlur::kControl1X, step / 2);
            add(CSlur::kControl1Y, dy);
            break;
        case 2:
            add(CSlur::kControl2X, step / 2);
            add(CSlur::kControl2Y, dy);
            break;
        case 3:
            // The control heights need no correction here because they are measured from the
            // start; their x stretches with the new width.
            slur.SetEndDx(slur.EndDx() + dx);
            slur.SetEndDy(slur.EndDy() + dy);
            break;
        case 4:
            add(CSlur::kControl1X, step);
            add(CSlur::kControl2X, step);
            add(CSlur::kControl1Y, dy);
            add(CSlur::kControl2Y, dy);
            break;
        default: break;
    }
}

// Mode 0 turns the slur to the other side, 2 keeps the horizontal end offsets, and other modes
// reshape it with the default offsets.
void SlurBehaviour::Flip(CBarItem& item, int mode) const { AutoShape(SlurOf(item), mode); }

void SlurBehaviour::DrawShape(CBarItem& item) const {
    if (g_model.dataDisplayKind != 0)
        item.DrawDataValue();
    else
        TieTypeBehaviour::DrawShape(item);
}

void SlurBehaviour::DrawDataValue(CBarItem& item) const { DrawSpanPlayback(item); }

int SlurBehaviour::GetPlaybackController(CBarItem& item, int end) const {
    ItemPlayAction action;
    // The result 2 means a playback setting was read; anything else gives -1.
    return GetPlayAction(item, &action) == 2 ? action.playback.Controller(end) : -1;
}

int SlurBehaviour::GetPlaybackValue(CBarItem& item, int) const {
    ItemPlayAction action;
    return GetPlayAction(item, &action) == 2 ? action.playback.SetVelocity() : -1;
}

// The action is cleared before the size check, so a short record leaves an empty action and not
// the caller's old values.
int SlurBehaviour::GetPlayAction(CBarItem& item, ItemPlayAction* action) const {
    *action = ItemPlayAction{};
    if (item.RecordSizeField() < CSlur::kSize) return 0;  // an older record holds no setting
    const CSlur& slur = static_cast<const CSlur&>(static_cast<CScoreItem&>(item));
    std::memcpy(action->playback.bytes, slur.Bytes() + CSlur::kPlayback, CSlur::kPlaybackSize);
    action->voice = action->slot = std::int16_t(item.VoiceField() & 7);
    action->startPosition = item.TimeField();
    action->endBar = std::max<int>(0, slur.EndBarOffset());
    action->endPosition = slur.EndPositionField();
    return 2;
}

// Works in staff positions, higher being larger. It finds the end notes, decides for each end how
// it attaches, then bends the curve far enough to pass the outermost note between them. The
// control points' x values are left alone.
void SlurBehaviour::AutoShape(CTieType& item, int m) const {
    auto& slur = static_cast<CSlur&>(item);
    CTrkBar* home = g_model.currentTrkBar;
    if (!home) return;
    CTrkBar* endBar = nullptr;
    CRawNote* s = NoteOf(home->FindLineStartNote(&slur));
    // Each search is followed by making the home bar current again, since the end may lie in a
    // later bar.
    home->SetCurrent();
    CRawNote* e = NoteOf(home->FindLineEndNote(&slur, &endBar));
    home->SetCurrent();
    // This comes before the flip, so a slur without both end notes keeps its side and shape.
    if (!s || !e) return;
    if (!endBar) endBar = home;
    if (m == 0) {
        slur.SetAboveBit(!slur.AboveBit());
        // Negating the vertical offsets turns a gap above the notes into the same gap below.
        slur.SetStartDy(-slur.StartDy());
        slur.SetEndDy(-slur.EndDy());
    }
    const bool above = slur.AboveBit();
    int y0 = s->GetAttachPos(home, above, false);
    int y1 = e->GetAttachPos(endBar, above, false);
    // A following end takes its height from GetAttachY; otherwise the GetAttachPos value stays the
    // base. The two tests differ: an unbeamed end note always follows, while an unbeamed start
    // note on the stem side follows only when its value is below 4.
    const bool startFollows = above != s->IsStemUp() || s->NoteValue() < 4 || (s->IsBeamed() && BeamEnd(home, s, true));
    const bool endFollows = above != e->IsStemUp() || !e->IsBeamed() || BeamEnd(endBar, e, false);
    // The extreme start values drop out of the later min and max when no note lies between the
    // ends. The count includes both ends, so 2 means nothing between.
    int count = 0, innerHigh = INT_MIN, innerLow = INT_MAX;
    for (auto& [bar, note] : NotesUnder(slur, home)) {
        ++count;
        if (note == s || note == e) continue;
        innerHigh = std::max(innerHigh, note->GetAttachPos(bar, true, false));
        innerLow = std::min(innerLow, note->GetAttachPos(bar, false, false));
    }
    home->SetCurrent();
    const bool keepX = m == 2;
    int startDx = slur.StartDx(), endDx = slur.EndDx();
    if (!keepX) startDx = 60, endDx = 30;
    const bool sGrace = (s->Flags() & CRawHead::kGraceBit) != 0, eGrace = (e->Flags() & CRawHead::kGraceBit) != 0;
    int k;
    if (!above) {
        if (startFollows) {
            y0 = s->GetAttachY(false, false);
            if (!s->IsStemUp() && !sGrace) y0 -= 2;
            else if (s->IsStemUp() && sGrace) y0 += 1;
        } else if (!keepX) {
            startDx = 0;
        }
        if (endFollows) {
            y1 = e->GetAttachY(false, false);
            if (!e->IsStemUp()) {
                if (!keepX) endDx = -30;
                if (!eGrace) y1 -= 1;
            }
        } else if (!keepX) {
            endDx = 0;
        }
        const int low = std::min({innerLow, y0, y1});
        // The control height grows downward, so a slur below gets a positive k. With y0 -4, y1 -3
        // and innerLow -7, k is -4 + 7 + 4 = 7.
        k = sGrace && !eGrace ? y0 - low + 3 : y0 - low + 4;
        // A bar counts as 1024, so from 768 to 256 in the next bar the span is 512, and the short
        // slur is made 2 flatter.
        const int span = slur.EndPositionField() - slur.PositionField() + 1024 * slur.EndBarOffset();
        if (span < 1024) k -= 2;
    } else {
        const auto shapeEnd = [&](CRawNote* note, bool follows, int& y, int& dx, int increase) {
            if (follows) {
                y = note->GetAttachY(true, false);
                if (note->IsStemUp()) {
                    if (count > 2) {
                        y += 3;
                        // Even positions are lines, so an even result goes up into the space: 4
                        // becomes 7, while 5 becomes 8 and then 9.
                        if (y % 2 == 0) ++y;
                    }
                    if (!keepX) dx += increase;
                }
            } else {
                if (note->IsStemUp() && !keepX) dx = 120;
                if (!(note->Flags() & CRawHead::kGraceBit)) y += 1;
            }
        };
        // Both ends must be settled before high is taken, as it reads the changed y0 and y1.
        shapeEnd(s, startFollows, y0, startDx, 120);
        shapeEnd(e, endFollows, y1, endDx, 60);
        const int high = std::max({innerHigh, y0 + 1, y1 + 1});
        // Above the notes k is negative. With y0 and y1 at 5 and innerHigh 9, it is 5 - 9 - 2 =
        // -6, stored as -360.
        k = count == 2 ? y0 - high - 1 : y0 - high - 2;
    }
    slur.SetStartDx(startDx);
    slur.SetEndDx(endDx);
    slur.SetStartY(y0);
    slur.SetEndY(y1);
    slur.PutWord(CSlur::kControl1Y, k * 60);
    slur.PutWord(CSlur::kControl2Y, k * 60);
}

void SlurBehaviour::MarkRemoved(CBarItem& item) const {
    auto& slur = SlurOf(item);
    if (CTrkBar* home = g_model.currentTrkBar) {
        auto notes = NotesUnder(slur, home);
        // The last note is left out, and the i + 1 form keeps an empty list from wrapping the
        // unsigned size. A duration of 480 at 80 percent gives 384, written to every head.
        for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
            CRawNote* note = notes[i].second;
            const auto duration = std::uint16_t(NoteDuration(*note) * g_notation.defaultPlayPercent / 100);
            for (int h = 0; h < note->HeadCountField(); ++h) note->Head(h)->SetDuration(duration);
        }
        home->SetCurrent();
    }
    // The base comes last, because finding the notes reads the slur's own position, voice and end.
    TieTypeBehaviour::MarkRemoved(slur);
}

bool SlurBehaviour::HasStartNoteMark(const CTieType&, CBarItem* note, int) const {
    // The mark lives in the note's or rest's own flags; null and other items count as unmarked.
    return note && note->IsNoteOrRest() && static_cast<CRawHead*>(note)->HasSlurStart();
}

bool SlurBehaviour::HasEndNoteMark(const CTieType&, CBarItem* note, int) const {
    return note && note->IsNoteOrRest() && static_cast<CRawHead*>(note)->HasSlurEnd();
}

void SlurBehaviour::SetStartNoteMark(const CTieType&, CBarItem* note, bool on, int) const {
    if (note && note->IsNoteOrRest()) static_cast<CRawHead*>(note)->SetSlurStart(on);
}

void SlurBehaviour::SetEndNoteMark(const CTieType&, CBarItem* note, bool on, int) const {
    if (note && note->IsNoteOrRest()) static_cast<CRawHead*>(note)->SetSlurEnd(on);
}

void SlurBehaviour::OwnFieldsFromFileOrder(CTieType& item) const {
    for (int at : {CSlur::kControl1X, CSlur::kControl2X, CSlur::kEndTimeAdjust, CSlur::kPercent}) item.WordFromFileOrder(at);
    for (int at : {CSlur::kControl1Y, CSlur::kControl2Y}) item.CoordFromFileOrder(at);
    // The first 24 playback bytes are left as they are; only the rest is turned, as words.
    for (int at = CSlur::kPlayback + 24; at < CSlur::kPlayback + CSlur::kPlaybackSize; at += 2) item.WordFromFileOrder(at);
    // This must follow the conversion above to compare the real value. 50 or less, 0 included,
    // becomes 100, while 51 stays; records too short to hold the field are skipped.
    if (item.Holds(CSlur::kPercent, 2) && item.Word(CSlur::kPercent) < 51) item.PutWord(CSlur::kPercent, 100);
}

// The fields and their kinds must match the loading side exactly, or a saved slur would not read
// back the same.
void SlurBehaviour::OwnFieldsToFileOrder(CTieType& item) const {
    for (int at : {CSlur::kControl1X, CSlur::kControl2X, CSlur::kEndTimeAdjust, CSlur::kPercent}) item.WordToFileOrder(at);
    for (int at : {CSlur::kControl1Y, CSlur::kControl2Y}) item.CoordToFileOrder(at);
    for (int at = CSlur::kPlayback + 24; at < CSlur::kPlayback + CSlur::kPlaybackSize; at += 2) item.WordToFileOrder(at);
}
