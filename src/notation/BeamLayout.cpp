// The shape of a beam: the common stem direction of its notes, the heights of its two ends and
// their slope, and the segments of each level with their partial beams, breaks and numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/TieType.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/Beaming.h"
#include "notation/NotationGlobals.h"
#include "notation/Note.h"
#include "notation/RawNote.h"

namespace {

// Gives a beam its stem direction, end heights and slope, and then its segments level by level.
// SetStemsAndSlope judges the heads, with CrossStaffEnds helping when they lie on several staves,
// and stores the two ends in the beam. Layout takes those stored ends as given, turns each stem
// towards the line between them, and has FindSegmentEnd, SetPartialFlags and SetStubDirection
// shape each segment. They all work on the context's list of work items and bars, which must be
// filled first, in playing order. Notes whose stems or heads change are only marked on the way;
// the end of Layout lays them out again.
constexpr std::uint8_t kSecondLevelBreaks = 0x20;
constexpr std::uint8_t kThirdLevelBreaks = 0x40;
// Byte 21 bits 3-5: how many beam levels a reversed stem reaches past.
constexpr std::uint8_t kReachMask = 0x38;
constexpr int kReachShift = 3;

CRawHead* Head(CBarItem* item) { return static_cast<CRawHead*>(item); }
// An unchecked cast: test the item with IsNoteItem first, as rests stand in the same work list.
CRawNote* Note(CBarItem* item) { return static_cast<CRawNote*>(item); }
bool IsNoteItem(CBarItem* item) { return item->IsNote() || item->TypeCode() == CRawNote::kType; }
// The item's size in percent; 0 means not scaled.
int ScaleByte(CBarItem* item) { return rec::Get<std::uint8_t>(item, 7); }
// Note values above 8 use entry 8, which keeps the index inside the table.
int ValueTicks(CBarItem* item) { return CRawHead::kValueTicks[std::min(Head(item)->NoteValue(), 8)]; }

// Rounds to the nearest whole number, halves away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. A
// zero divisor gives 0.
int RoundDiv(long long num, long long den) {
    if (den == 0) return 0;
    const double v = double(num) / double(den);
    return int(std::lround(v));
}

// Staff steps between the staff `offset` places from the track's and the one `base` places from it
// (positive when the other staff lies higher).
int StaffShift(int base, int offset) {
    if (base == offset) return 0;
    CStaff* a = StaffAtOffset(base);
    CStaff* b = StaffAtOffset(offset);
    if (!a || !b) return 0;
    // A step is half a line spacing, hence the factor 2. With the base staff's middle at y 180,
    // the other's at 100 and a spacing of 10, the shift is 80 * 2 / 10 = 16 steps up.
    return (a->GetMiddleY() - b->GetMiddleY()) * 2 / a->Space();
}

// Brings a head's position onto the base staff, so that heads on different staves can be compared.
int HeadPos(CRawNote* note, int k, int base) {
    const NoteHead* h = note->Head(k);
    return h->Position() + StaffShift(base, h->CrossStaffOffset());
}

int StemLength(CRawNote* note) {
    int l = note->GetStemLength();
    // Lengths are halved before they are added to staff positions, so these 2 units move the beam
    // of a small note out by one step.
    if (ScaleByte(note) && ScaleByte(note) < 100 && !note->IsGrace()) l += 2;
    return l;
}

}  // namespace

// --- stems and end heights -----------------------------------------------------------------------------

void BeamContext::CrossStaffEnds(CBeam* beam, CRawNote* first, CRawNote* last, int* startOut, int* endOut,
                                 bool up) {
    // Takes the staff of the head nearest the beam: the last head for stems up, head 0 for stems
    // down.
    const auto endOffset = [&](CRawNote* n) {
        const int c = std::max(1, n->HeadCountField());
        return n->GetCrossStaffOffset(up ? c - 1 : 0);
    };
    const int so = endOffset(first), eo = endOffset(last);
    beam->SetStartStaffOffset(so);
    beam->SetEndStaffOffset(eo);
    // All heights here, and both results, are counted on the staff of the first note's head 0.
    const int base = first->GetCrossStaffOffset(0);
    // Starting at the far extreme lets the first head examined replace the value.
    int start = up ? -32767 : 32767, end = start;
    int innerLo = 32767, innerHi = -32767, innerLoAt = 0, innerHiAt = 0;
    CRawNote* innerLoNote = nullptr;
    CRawNote* innerHiNote = nullptr;
    int notes = 0;
    for (int i = 0; i < workCount; ++i) {
        Head(workItems[i])->SetBeamed(1);
        if (!IsNoteItem(workItems[i])) continue;
        ++notes;
        CRawNote* n = Note(workItems[i]);
        for (int k = 0; k < n->HeadCountField(); ++k) {
            const int p = HeadPos(n, k, base);
            // Each end lies 7 steps beyond the outermost head of its note: with stems up and heads
            // at 1 and 3, the end is at 10.
            if (n == first) start = up ? std::max(start, p + 7) : std::min(start, p - 7);
            if (n == last) end = up ? std::max(end, p + 7) : std::min(end, p - 7);
            if (n != first && n != last) {
                if (p < innerLo) innerLo = p, innerLoNote = n, innerLoAt = WorkPosition(i);
                if (p > innerHi) innerHi = p, innerHiNote = n, innerHiAt = WorkPosition(i);
            }
        }
    }
    if (first->GetCrossStaffOffset(0) == last->GetCrossStaffOffset(0)) {
        if (!(notes > 2 && start == end)) {
            const int p1 = beam->StartPositionField();
            // Positions run on over the bars, 1024 to each, so the line can be interpolated across
            // bar lines.
            const int p2 = beam->EndPositionField() + 1024 * beam->BarSpanField();
            const auto lineAt = [&](int at) { return p2 == p1 ? start : start + RoundDiv((long long)(end - start) * (at - p1), p2 - p1); };
            // Moves both ends together, which keeps the slope, until the line clears the extreme
            // inner note; the count ends the loop after 64 steps at the latest. With stems up, an
            // inner head at 12, a stem adjustment of 6 and note value 3, the line must reach 12 +
            // 3 + 3 = 18 there.
            for (int guard = 0; guard < 64; ++guard) {
                if (!up && innerLoNote) {
                    const int target = innerLo - (innerLoNote->StemAdjust() / 2 + innerLoNote->NoteValue());
                    if (lineAt(innerLoAt) <= target) break;
                    --start, --end;
                } else if (up && innerHiNote) {
                    const int target = innerHi + (innerHiNote->StemAdjust() / 2 + innerHiNote->NoteValue());
                    if (lineAt(innerHiAt) >= target) break;
                    ++start, ++end;
                } else {
                    break;
                }
            }
        }
        const int fs = up ? HeadPos(first, first->HeadCountField() - 1, base) : HeadPos(first, 0, base);
        const int ls = up ? HeadPos(last, last->HeadCountField() - 1, base) : HeadPos(last, 0, base);
        // End notes with equal outer heads get a level beam.
        if (fs == ls) end = start;
    } else {
        const int s0 = first->GetCrossStaffOffset(0), e0 = last->GetCrossStaffOffset(0);
        // Only neighbouring staves are treated here, offset 0 with 1 or -1 with 0, the greater
        // offset being the lower staff. Other pairs keep the ends found from the heads.
        const bool lowerPair = (s0 == 1 && e0 == 0) || (s0 == 0 && e0 == 1);
        const bool upperPair = (s0 == 0 && e0 == -1) || (s0 == -1 && e0 == 0);
        if (lowerPair || upperPair) {
            CStaff* top = StaffAtOffset(lowerPair ? 0 : -1);
            CStaff* bottom = StaffAtOffset(lowerPair ? 1 : 0);
            CStaff* own = StaffAtOffset(base);
            if (top && bottom && own) {
                const int mid = (top->GetTopLine() + bottom->GetTopLine()) / 2;
                const int m = own->YToPosition(mid);
                const bool descending = (s0 == 1 && e0 == 0) || (s0 == -1 && e0 == 0);
                // The line passes midway between the staves and runs from the first note's staff
                // towards the last one's. With the middle at -9 and the first note on the lower
                // staff, it goes from -11 up to -7.
                start = descending ? m - 2 : m + 2;
                end = descending ? m + 2 : m - 2;
            }
        }
    }
    *startOut = start;
    *endOut = end;
}

void BeamContext::SetStemsAndSlope(CBeam* beam, CRawNote* first, CRawNote* last, bool autoAllowed) {
    // Without both end notes nothing is changed.
    if (!first || !last) return;
    const int fc = std::max(1, first->HeadCountField()), lc = std::max(1, last->HeadCountField());
    beam->SetStartStaffOffset(first->GetCrossStaffOffset(first->IsStemUp() ? fc - 1 : 0));
    beam->SetEndStaffOffset(last->GetCrossStaffOffset(last->IsStemUp() ? lc - 1 : 0));
    const int voice = first->VoiceField();
    CTrack* trk = trkBar ? trkBar->GetTrack() : nullptr;
    VoiceStats stats;
    const int voices = trkBar ? trkBar->GetVoiceStats(&stats, false) : 1;
    // Stems are chosen freely only when the bar has fewer than two voices, the caller allows it
    // and the track leaves this voice automatic; a missing track does not forbid it.
    autoStem = std::uint8_t(voices < 2 && autoAllowed && (!trk || trk->IsVoiceStemAuto(voice)));
    const int base = first->GetCrossStaffOffset(0);
    bool cross = false;
    for (int i = 0; i < workCount && !cross; ++i) {
        if (!IsNoteItem(workItems[i])) continue;
        CRawNote* n = Note(workItems[i]);
        for (int k = 0; k < n->HeadCountField(); ++k)
            if (n->GetCrossStaffOffset(k) != base) cross = true;
    }
    // Extremes over every head, and over the inner notes.
    int hi = -32767, lo = 32767, innerHi = -32767, innerLo = 32767, innerHiAt = 0, innerLoAt = 0;
    // The overall extremes start at the first note and so are never null, while the inner ones
    // stay null in a beam without inner notes.
    CRawNote *hiNote = first, *loNote = first, *innerHiNote = nullptr, *innerLoNote = nullptr;
    int hiHead0 = -32767, loHead0 = 32767;
    int notes = 0, upVotes = 0, downVotes = 0;
    std::vector<int> p0;
    std::vector<CRawNote*> noteList;
    p0.reserve(std::size_t(workCount));
    noteList.reserve(std::size_t(workCount));
    for (int i = 0; i < workCount; ++i) {
        if (!IsNoteItem(workItems[i])) continue;
        CRawNote* n = Note(workItems[i]);
        ++notes;
        noteList.push_back(n);
        // One entry for each note, rests left out; the contour tests below index this list by
        // note, not by work item.
        p0.push_back(n->GetFirstHeadStaffPos());
        hiHead0 = std::max(hiHead0, int(n->GetFirstHeadStaffPos()));
        loHead0 = std::min(loHead0, int(n->GetFirstHeadStaffPos()));
        const bool inner = n != first && n != last;
        for (int k = 0; k < n->HeadCountField(); ++k) {
            const int p = HeadPos(n, k, base);
            if (p > hi) hi = p, hiNote = n;
            if (p < lo) lo = p, loNote = n;
            if (inner && p > innerHi) innerHi = p, innerHiNote = n, innerHiAt = WorkPosition(i);
            if (inner && p < innerLo) innerLo = p, innerLoNote = n, innerLoAt = WorkPosition(i);
        }
        // A note reaching above position 0 counts towards stems down, one reaching below towards
        // stems up. A chord on both sides counts for both.
        if (n->GetTopHeadPos() > 0) ++upVotes;
        if (n->GetBottomHeadPos() < 0) ++downVotes;
    }
    const bool twoStaves = first->GetCrossStaffOffset(0) != last->GetCrossStaffOffset(0);
    bool up = first->IsStemUp();
    // Slashes and tracks with horizontal beams keep the first note's direction and get one height
    // for both ends.
    const bool fixedLevel = first->IsSlash() || (trk && trk->HasHorizontalBeams());
    if (!fixedLevel) {
        if (!autoStem) {
            // With the direction fixed, a beam between two staves goes by voice, voice 0 up and
            // the others down; elsewhere every note follows the first.
            up = twoStaves ? voice == 0 : first->IsStemUp();
        } else if (notes < 3) {
            if (hi == lo) up = hi < 0;
            else if (twoStaves)
                up = last->GetCrossStaffOffset(0) >= first->GetCrossStaffOffset(0) ? false : first->GetFirstHeadStaffPos() < 0;
            else up = std::abs(hi) < std::abs(lo);
        } else {
            // With three or more notes the majority decides, and a tie goes by the extreme farther
            // from position 0: heads from -5 to 2 give stems up, since 2 is less than 5.
            if (hi == lo) up = hi < 0;
            else if (upVotes > downVotes) up = false;
            else if (downVotes > upVotes) up = true;
            else up = std::abs(hi) < std::abs(lo);
        }
    }
    // Gives the whole beam one direction. Layout later finds the mark and lays the changed notes
    // out again.
    for (CRawNote* n : noteList) {
        if (n->IsStemUp() != up) {
            n->SetStemUpBit(up);
            n->SetFlagsA(std::uint8_t(n->FlagsA() | CBarItem::kRelayoutBit));
        }
    }
    int crossStart = 0, crossEnd = 0;
    // Needed even when its heights go unused, as with a chord spread over staves while both end
    // notes start on the same one: it also stores the staff offsets of the beam's ends.
    if (cross) CrossStaffEnds(beam, first, last, &crossStart, &crossEnd, up);

    int a = 0, b = 0, startFine = 0, endFine = 0;
    const int l1 = StemLength(first), l2 = StemLength(last);
    if (fixedLevel) {
        // The farthest first head sets the height. With length 14, stems up and the highest at 4
        // give 4 + 7 = 11; stems down and the lowest at -2 give -2 - 7 + 1 = -8.
        a = b = up ? hiHead0 + l1 / 2 : loHead0 - l1 / 2 + 1;
    } else if (twoStaves) {
        // Ends on two staves: centred between them, the end counted on its own staff.
        a = crossStart;
        // CrossStaffEnds counts on the first note's staff, but the record holds the end's height
        // on its own staff. Layout adds the shift between the end staves again before it compares
        // heights.
        b = crossEnd - StaffShift(first->GetCrossStaffOffset(0), last->GetCrossStaffOffset(0));
    } else {
        // Stem length counts from the head farthest from the beam: for stems up, a bottom head at
        // 1 and length 14 put the end at 8.
        const int firstSide = up ? first->GetBottomHeadPos() : first->GetTopHeadPos();
        const int lastSide = up ? last->GetBottomHeadPos() : last->GetTopHeadPos();
        a = up ? firstSide + l1 / 2 : firstSide - l1 / 2 + 1;
        b = up ? lastSide + l2 / 2 : lastSide - l2 / 2 + 1;
        bool level = firstSide == lastSide;
        // In a short beam, an inner note that reaches farther towards the beam than both end notes
        // makes it level.
        if (!level && notes < 5) {
            if (!up && lo < std::min(first->GetBottomHeadPos(), last->GetBottomHeadPos())) level = true;
            if (up && hi > std::max(first->GetTopHeadPos(), last->GetTopHeadPos())) level = true;
        }
        const int pa = first->GetFirstHeadStaffPos(), pb = last->GetFirstHeadStaffPos();
        // The contour rules need at least four notes and different end heights; each one that
        // applies makes the beam level.
        if (!level && notes >= 4 && spanLength != 0 && pa != pb) {
            const int n = notes;
            const auto allSame = [&](int from, int to) {
                for (int k = from + 1; k <= to; ++k)
                    if (p0[std::size_t(k)] != p0[std::size_t(from)]) return false;
                return true;
            };
            bool innerAbove = true, innerBelow = true, innerAtOrBelowA = true, innerAtOrAboveB = true,
                 innerAtOrAboveA = true, innerAtOrBelowB = true, innerHitsEnd = false;
            // Compares the inner notes with the two end heights; the first and last notes are left
            // out.
            for (int k = 1; k + 1 < n; ++k) {
                const int p = p0[std::size_t(k)];
                if (!(p >= pa && p >= pb)) innerAbove = false;
                if (!(p <= pa && p <= pb)) innerBelow = false;
                if (p > pa) innerAtOrBelowA = false;
                if (p < pb) innerAtOrAboveB = false;
                if (p < pa) innerAtOrAboveA = false;
                if (p > pb) innerAtOrBelowB = false;
                if (p == pa || p == pb) innerHitsEnd = true;
            }
            // The notes reach both above and below the two ends, as in 0, 5, -3, 2.
            if (hi > pa && hi > pb && lo < pa && lo < pb) level = true;
            // The last two notes repeat the first two, as in 0, 4, 0, 4.
            if (p0[std::size_t(n - 2)] == pa && p0[std::size_t(n - 1)] == p0[1]) level = true;
            if (!up && lo != pa && lo != pb && (lo < pa || lo < pb) && innerHitsEnd) level = true;
            if (up && hi != pa && hi != pb && (hi > pa || hi > pb) && innerHitsEnd) level = true;
            // Only the first or the last note differs from the rest, as in 0, 0, 0, 3.
            if (allSame(0, n - 2) || allSame(1, n - 1)) level = true;
            if (innerAbove || innerBelow) level = true;
            // The ends rise, but the inner notes either stay at or below the first or at or above
            // the last: 0, -1, 0, 3 gives a level beam. The next line does the same for falling
            // ends.
            if (pa < pb && (innerAtOrBelowA || innerAtOrAboveB)) level = true;
            if (pa > pb && (innerAtOrAboveA || innerAtOrBelowB)) level = true;
        }
        if (level) {
            // The note nearest the beam sets a level height, with an odd stem length rounded up:
            // length 13 above a bottom head at 5 gives 5 + 7 = 12.
            const int l = up ? StemLength(hiNote) : StemLength(loNote);
            a = b = up ? hiNote->GetBottomHeadPos() + (l + 1) / 2 : loNote->GetTopHeadPos() - (l + 1) / 2 + 1;
        } else if (a == b) {
            if (!up) {
                // The end heights agree although the heads do not, so a slight slope comes from
                // the fine offsets alone. Positive values lower an end; for rising notes the start
                // goes down with stems down, and the end goes up with stems up.
                if (pa < pb) startFine += 45;
                else if (pa > pb) endFine += 45;
            } else {
                if (pa < pb) endFine -= 30;
                else if (pa > pb) startFine -= 30;
            }
        }
        // Slope limit: the end on the stem side follows the other.
        if (notes == 1) {
            if (up) a = b; else b = a;
        } else {
            // Ends differ by at most 2 steps, or 1 in a grace beam. With stems down, -3 and 2
            // become -3 and -1; with stems up, 12 and 8 become 10 and 8.
            const int most = beam->IsGraceBeam() ? 1 : 2;
            if (std::abs(a - b) > most) {
                if (!up) b = a + (b > a ? most : -most);
                else a = b + (a > b ? most : -most);
            }
        }
        // Inner notes keep their stems clear of the beam.
        if (notes >= 3) {
            const int p1 = beam->StartPositionField();
            const int p2 = beam->EndPositionField() + 1024 * beam->BarSpanField();
            const auto lineAt = [&](int at) { return p2 == p1 ? a : a + RoundDiv((long long)(b - a) * (at - p1), p2 - p1); };
            CRawNote* inner = up ? innerHiNote : innerLoNote;
            if (inner) {
                // Only this part shrinks with a small beam. A stem adjustment of 6 gives 7, so
                // with an inner head at 4 and note value 3 the line must reach 4 + 3 + 3 = 10; at
                // 80 percent the 7 becomes 5 and the target 8.
                int c = inner->StemAdjust() / 2 + 4;
                const int scale = ScaleByte(beam);
                if (scale && scale < 100) c = c * scale / 100;
                const int target = up ? innerHi + (c - 4 + inner->NoteValue()) : innerLo - (c - 4 + inner->NoteValue());
                // Shifts both ends by equal steps, so the slope limit set above still holds; it
                // gives up after 64 steps.
                for (int guard = 0; guard < 64; ++guard) {
                    const int at = lineAt(up ? innerHiAt : innerLoAt);
                    if (up ? at >= target : at <= target) break;
                    const int step = up ? 1 : -1;
                    a += step;
                    b += step;
                }
            }
        }
        // Ends on lines and spaces.
        const int ref = first->GetFirstHeadStaffPos();
        if (!beam->IsGraceBeam()) {
            const int scale = ScaleByte(beam);
            // Nudges an end according to whether its position is odd or even and whether it lies
            // above the first note's head. Unscaled with the head at 0, an end at -6 goes up by
            // 30, one at 7 goes down by 30, and one at 6 stays.
            const auto place = [&](int h, int* fine) {
                if (!scale) {
                    if (h <= ref && h % 2 == 0) *fine += -30;
                    else if (h > ref && h % 2 != 0) *fine += 30;
                    return;
                }
                const int step = scale < 100 ? 15 : 30;
                if (h <= ref) {
                    if (h % 2 == 0) *fine -= step;
                    else if (scale < 100) *fine += step;
                } else {
                    *fine += h % 2 == 0 ? -step : step;
                }
            };
            place(a, &startFine);
            place(b, &endFine);
        } else if (std::abs(a - b) > 1) {
            b = a + (b > a ? 1 : -1);
            startFine += a < b ? -15 : 15;
        } else if (a != b) {
            // Moves the start towards the end's height, which softens a grace beam's slope of one
            // step.
            startFine += a < b ? -15 : 15;
        }
    }
    // Raises both ends by the same amount to make room for the strokes, so the slope is kept:
    // three strokes give 60 * 3 + 120 = 300.
    if (tremoloStrokes > 0 && first->NoteValue() < 2) {
        startFine -= 60 * tremoloStrokes + 120;
        endFine -= 60 * tremoloStrokes + 120;
    }
    // With all heads on one staff any head gives the offset; otherwise CrossStaffEnds has already
    // chosen by the new stem direction and its values must stay.
    if (!cross) {
        beam->SetStartStaffOffset(first->GetCrossStaffOffset(fc - 1));
        beam->SetEndStaffOffset(last->GetCrossStaffOffset(lc - 1));
    }
    BeamSegment main = beam->Segment(0);
    main.SetFlags(std::uint8_t((main.Flags() & ~(BeamSegment::kFirstUp | BeamSegment::kLastUp)) |
                               (first->IsStemUp() ? BeamSegment::kFirstUp : 0) | (last->IsStemUp() ? BeamSegment::kLastUp : 0)));
    main.SetWord(BeamSegment::kStartFine, std::int16_t(startFine));
    main.SetWord(BeamSegment::kEndFine, std::int16_t(endFine));
    // The record keeps each height in one signed byte, so values are clamped instead of wrapping
    // to the other side of the staff.
    rec::Put(beam, CBeam::kStartStaffPos, std::int8_t(std::clamp(a, -128, 127)));
    rec::Put(beam, CBeam::kEndStaffPos, std::int8_t(std::clamp(b, -128, 127)));
}

// --- segments -----------------------------------------------------------------------------------------

bool BeamContext::FindSegmentEnd(int* index, BeamSegment& segment, int segmentIndex, int level, double* accumulated,
                                 int barNumber, CBeam* beam) {
    // Leaves index on the first item after the segment and adds the durations of all items passed
    // to accumulated. The result is true only when the tuplet grouping ended the segment; Layout
    // uses it to place the number.
    const int start = *index;
    const std::uint8_t display = bar ? bar->GetMeter()->GetDisplayFlags() : 0;
    const int groups = rec::Get<std::uint8_t>(beam, CBeam::kGroups);
    const bool later = segmentIndex > 0;
    const int beamBar = trkBar ? trkBar->GetBarIndex() : 0;
    // Index where the current run of tuplet members began, or -1 before any.
    int runStart = Head(workItems[start])->IsTupletMember() ? start : -1;
    int i = start + 1;
    bool boundary = false;
    for (;; ++i) {
        *accumulated += Head(workItems[i - 1])->GetDuration();
        // Tested after the duration is added, so that the last item of the beam counts too.
        if (i >= workCount) break;
        CBarItem* item = workItems[i];
        CRawHead* head = Head(item);
        // Provisional, since this item may turn out to lie past the segment; Layout writes the
        // final value.
        segment.Bytes()[BeamSegment::kEndBar] = std::uint8_t(std::max(0, WorkBarNumber(i) - barNumber));
        if (WorkBarNumber(i) > beamBar) head->SetFlagBit(CRawHead::kContinuesBeamBit, true);
        const bool note = IsNoteItem(item);
        const int levels = LevelsOf(i);
        if (note && levels < level) break;
        if (level > 1 && WorkBarNumber(i) != WorkBarNumber(start) && (display & (kSecondLevelBreaks | kThirdLevelBreaks))) break;
        // A rest is bridged only while a later note still reaches this level, so a segment does
        // not trail over closing rests. The first segment is exempt outside beat mode.
        if (item->IsRest() && (later || beatMode)) {
            bool noteFollows = false;
            for (int k = i + 1; k < workCount && !noteFollows; ++k)
                if (IsNoteItem(workItems[k]) && LevelsOf(k) >= level) noteFollows = true;
            if (!noteFollows) break;
        }
        if (level > 1 && item->IsRest() && head->GetFlagCount() < level) break;
        // An undotted or dotted note that starts on a multiple of its own duration opens a new
        // segment together with the dotted note after it, if the values fit: value 4 before value
        // 3 with one dot, as 4 = 3 + 1.
        if (level > 1 && note && !head->IsTupletMember() && i != workCount - 1) {
            const int d = int(head->GetDuration());
            CRawHead* next = Head(workItems[i + 1]);
            if (d > 0 && item->TimeField() % d == 0 && next->DotCount() > 0 && levels <= level &&
                head->NoteValue() == next->NoteValue() + next->DotCount())
                break;
        }
        // The first segment ends only by the tests above; tuplets, groups and level breaks divide
        // the later ones alone.
        if (!later) continue;
        CRawHead* prev = Head(workItems[i - 1]);
        if (head->IsTupletMember() && !prev->IsTupletMember()) runStart = i;
        // Neighbouring tuplets with different counts are separated, unless one of the two notes
        // goes on to a deeper level.
        if (head->TupletCount() != prev->TupletCount() && LevelsOf(i - 1) <= level && levels <= level) {
            boundary = true;
            break;
        }
        if (head->IsTupletMember()) {
            if (head->NoteValue() != prev->NoteValue() && LevelsOf(i - 1) <= level && levels <= level) {
                boundary = true;
                break;
            }
            const int count = head->TupletCount();
            // A complete run of equal notes closes the segment: with count 3 and a run begun at
            // item 4, the break falls before item 7.
            if (runStart >= 0 && count > 0 && count % 3 == 0 && i - runStart == count) {
                bool equal = true;
                for (int k = runStart; k < i; ++k)
                    if (Head(workItems[k])->NoteValue() != head->NoteValue()) equal = false;
                if (equal) {
                    boundary = true;
                    break;
                }
            }
            if ((display & kSecondLevelBreaks) && level2Interval > 0 && std::fmod(*accumulated, level2Interval) < 1e-3)
                break;
            if (subGroupLength > 0 && groups > 1 && item->TimeField() % subGroupLength == 0 && (count % 2 == 0 || count % 3 == 0)) {
                boundary = true;
                break;
            }
            // Inside a tuplet the break falls on multiples of twice the note's ticks times the
            // tuplet space. With 32 ticks and space 2 that is every 128, but not on the run's
            // first item.
            const int span = 2 * ValueTicks(item) * std::max<int>(1, head->TupletSpace());
            if (span > 0 && item->TimeField() % span == 0 && runStart >= 0 && runStart < i) break;
        } else {
            // Counted from the beam's first item, not the segment's: groups of 4 break before
            // items 4, 8 and 12.
            if (groups > 1 && i % groups == 0) break;
            // These ends belong to the windows that Layout sets and advances, so they must be up
            // to date before the call.
            if ((display & kSecondLevelBreaks) && item->TimeField() >= level2End) break;
            if (level > 2 && (display & kThirdLevelBreaks) && item->TimeField() >= level3End) break;
        }
    }
    *index = i;
    return boundary;
}

// Marks a one-item segment as a stub and picks its side. The first item points right and the last
// left, since a stub must stay inside the beam; the items between go by their place in the beat.
void BeamContext::SetStubDirection(int start, int end, BeamSegment& segment, CBeam* beam, int item) {
    std::uint8_t flags = std::uint8_t(segment.Flags() | BeamSegment::kPartial);
    bool left = item != 0;
    if (item > 0 && item < workCount - 1) {
        CBarItem* it = workItems[item];
        CRawHead* head = Head(it);
        if (!head->IsTupletMember()) {
            // A note on a multiple of twice its value points right to its partner, any other
            // points back. With 64 ticks, time 128 gives right and time 192 gives left.
            left = it->TimeField() % (2 * ValueTicks(it)) != 0;
        } else {
            CRawHead* prev = Head(workItems[item - 1]);
            if (prev->TupletCount() == head->TupletCount() || prev->NoteValue() == head->NoteValue()) left = true;
            // The start of a sub-group points right, so the stub does not reach into the group
            // before it.
            if (subGroupLength > 0 && it->TimeField() % subGroupLength == 0) left = false;
        }
    }
    flags = left ? std::uint8_t(flags | BeamSegment::kStubLeft) : std::uint8_t(flags & ~BeamSegment::kStubLeft);
    segment.SetFlags(flags);
}

void BeamContext::SetPartialFlags(int start, int end, int segmentIndex, CBeam* beam, bool firstStemUp) {
    // The segment's start and end must be stored already, because the overlap tests read them from
    // the record.
    BeamSegment seg = beam->Segment(segmentIndex);
    int level = seg.Level();
    int others = 0;
    for (int i = start; i <= end; ++i) {
        if (!IsNoteItem(workItems[i])) continue;
        CRawNote* n = Note(workItems[i]);
        if (n->IsStemUp() != firstStemUp) {
            ++others;
            // Notes whose stems go against the first one reach past level - 1 levels, kept in
            // three bits.
            n->SetNoteFlags(std::uint8_t((n->NoteFlags() & ~kReachMask) | (((level - 1) & 7) << kReachShift)));
        }
    }
    const auto stemOf = [&](int i) {
        CBarItem* it = workItems[i];
        // A rest has no stem and counts as lying on the first note's side.
        return IsNoteItem(it) ? Note(it)->IsStemUp() : firstStemUp;
    };
    // Both bounds are positions from the beam's bar, 1024 to a bar; the end's bar is stored
    // relative to the segment's start bar.
    const int segStart = seg.StartPosition() + 1024 * seg.StartBarOffset();
    const int segEnd = seg.EndPosition() + 1024 * (seg.StartBarOffset() + seg.EndBarOffset());
    const auto overlaps = [&](int k) {
        BeamSegment o = beam->Segment(k);
        const int s = o.StartPosition() + 1024 * o.StartBarOffset();
        const int e = o.EndPosition() + 1024 * (o.StartBarOffset() + o.EndBarOffset());
        return s <= segEnd && e >= segStart;
    };
    const bool endsReversed = stemOf(0) != firstStemUp || stemOf(workCount - 1) != firstStemUp;
    const int beamStart = beam->StartPositionField();
    // The segment goes to the other side of the main beam when it is a pair with one opposed stem,
    // or starts later than the beam and holds several, and in both cases only if the beam's first
    // or last stem is opposed.
    if (((others == 1 && end - start + 1 == 2) || (segStart != beamStart && others > 1)) && endsReversed) {
        // Level 1 is the main beam, so the reversed side starts at 2 and goes one past each
        // overlapping reversed segment: over one at level 2, this becomes 3.
        level = 2;
        for (int k = 1; k < segmentIndex; ++k)
            if ((beam->Segment(k).Flags() & BeamSegment::kReversed) && overlaps(k))
                level = std::max(level, beam->Segment(k).Level() + 1);
        seg.SetFlags(std::uint8_t((seg.Flags() & 0x1F) | BeamSegment::kReversed | ((level & 7) << BeamSegment::kLevelShift)));
        // Stems must still cross the levels left on the normal side; the deepest overlapping one
        // counts, and a note already reaching farther keeps its value.
        int reach = 0;
        for (int k = 0; k < segmentIndex; ++k)
            if (!(beam->Segment(k).Flags() & BeamSegment::kReversed) && overlaps(k)) reach = std::max(reach, beam->Segment(k).Level() - 1);
        for (int i = start; i <= end; ++i) {
            if (!IsNoteItem(workItems[i])) continue;
            CRawNote* n = Note(workItems[i]);
            const int now = (n->NoteFlags() & kReachMask) >> kReachShift;
            n->SetNoteFlags(std::uint8_t((n->NoteFlags() & ~kReachMask) | ((std::max(now, reach) & 7) << kReachShift)));
        }
        return;
    }
    // A segment on the normal side also takes a level beyond the reversed ones it overlaps. The
    // stems on the first note's side are written afterwards because they need this final level.
    for (int k = 1; k < segmentIndex; ++k)
        if ((beam->Segment(k).Flags() & BeamSegment::kReversed) && overlaps(k))
            level = std::max(level, beam->Segment(k).Level() + 1);
    seg.SetFlags(std::uint8_t((seg.Flags() & 0x1F) | ((level & 7) << BeamSegment::kLevelShift)));
    for (int i = start; i <= end; ++i) {
        if (!IsNoteItem(workItems[i])) continue;
        CRawNote* n = Note(workItems[i]);
        if (n->IsStemUp() == firstStemUp)
            n->SetNoteFlags(std::uint8_t((n->NoteFlags() & ~kReachMask) | (((level - 1) & 7) << kReachShift)));
    }
}

// Returns the number of segments, -1 for a beam without notes, or kTooManySegments when they do
// not fit. The end heights are only read, so they must be set beforehand.
int BeamContext::Layout(CBeam* beam) {
    const int p1 = beam->StartPositionField();
    const int p2 = beam->EndPositionField() + 1024 * beam->BarSpanField();
    const int h1 = rec::Get<std::int8_t>(beam, CBeam::kStartStaffPos);
    const int startOffset = beam->GetStartStaffOffset(), endOffset = beam->GetEndStaffOffset();
    // Heights are compared on the start end's staff.
    const int h2 = rec::Get<std::int8_t>(beam, CBeam::kEndStaffPos) + StaffShift(startOffset, endOffset);
    // The beam's height at a position, rounded to whole steps: from 6 at 100 to 8 at 300, position
    // 200 gives 7.
    const auto lineAt = [&](int at) { return p2 == p1 ? h1 : h1 + RoundDiv((long long)(h2 - h1) * (at - p1), p2 - p1); };

    // Nothing changes when the beam would need more segments than its count holds: the items are
    // kept as they were and put back on refusal.
    // The items' bytes one after another in one block: item i's from savedAt[i] to savedAt[i + 1].
    std::array<std::size_t, kMaxItems + 1> savedAt{};
    // Running sums of the record sizes: records of 40 and 52 bytes give offsets 0, 40 and 92.
    for (int i = 0; i < workCount; ++i)
        savedAt[std::size_t(i) + 1] = savedAt[std::size_t(i)] + std::size_t(std::max(0, int(workItems[i]->RecordSizeField())));
    std::vector<std::uint8_t> saved(savedAt[std::size_t(workCount)]);
    for (int i = 0; i < workCount; ++i)
        std::memcpy(saved.data() + savedAt[std::size_t(i)], workItems[i]->Bytes(), savedAt[std::size_t(i) + 1] - savedAt[std::size_t(i)]);
    const auto restore = [&]() {
        for (int i = 0; i < workCount; ++i)
            std::memcpy(workItems[i]->Bytes(), saved.data() + savedAt[std::size_t(i)], savedAt[std::size_t(i) + 1] - savedAt[std::size_t(i)]);
    };

    CRawNote* first = nullptr;
    CRawNote* last = nullptr;
    int notes = 0;
    const bool tremolo = tremoloStrokes > 0;
    const int base = std::min(startOffset, endOffset);
    (void)base;
    for (int i = 0; i < workCount; ++i) {
        CBarItem* it = workItems[i];
        CRawHead* head = Head(it);
        head->SetBeamed(1);
        // Written for both cases, so a beam that is no longer a tremolo loses the flag.
        head->SetHalfFlag(tremolo);
        if (!IsNoteItem(it)) continue;
        CRawNote* n = Note(it);
        ++notes;
        if (!first) first = n;
        last = n;
        const int line = lineAt(WorkPosition(i));
        // The head farthest from the beam in the present direction is compared with the line. With
        // the line at 8 a bottom head at 2 keeps its stem up; after the beam moves to -6 the stem
        // turns down.
        const int headPos = n->IsStemUp() ? n->GetBottomHeadPos() : n->GetTopHeadPos();
        const int staffShift = StaffShift(startOffset, n->GetCrossStaffOffset(0));
        const bool up = line > headPos + staffShift;
        // Old reach values must go first, since SetPartialFlags keeps the larger of the old and
        // the new for reversed segments.
        n->SetNoteFlags(std::uint8_t(n->NoteFlags() & ~kReachMask));
        // A mark set by SetStemsAndSlope is kept even if nothing changes here.
        bool changed = (n->FlagsA() & CBarItem::kRelayoutBit) != 0;
        if (n->IsStemUp() != up) {
            n->SetStemUpBit(up);
            changed = true;
        }
        if (!n->IsSlash()) {
            for (int k = 0; k < n->HeadCountField(); ++k) {
                NoteHead* h = n->Head(k);
                const int p = h->Position() + staffShift;
                // Marks heads on the far side of the line from the stem's own note body; only a
                // change of the mark calls for a new layout of the chord.
                const bool beyond = up ? p > line : line > p;
                if (((h->Byte(NoteHead::kLinkByte) & NoteHead::kBeyondBeam) != 0) != beyond) {
                    h->SetBits(NoteHead::kLinkByte, NoteHead::kBeyondBeam, beyond);
                    changed = true;
                }
            }
        }
        if (changed) n->SetFlagsA(std::uint8_t(n->FlagsA() | CBarItem::kRelayoutBit));
    }
    (void)endOffset;
    if (notes == 0) {
        // A beam that covers no notes is marked as removed and gets no segments.
        beam->SetFlagsB(std::uint8_t(beam->FlagsB() | CBarItem::kRemovedBit));
        return -1;
    }
    if (!tremolo) ChooseSubGroups(beam);

    const int own = trkBar ? trkBar->GetBarIndex() : 0;
    const bool firstUp = first->IsStemUp();
    int count = 0;
    const auto stemOf = [&](int i) { return IsNoteItem(workItems[i]) ? Note(workItems[i])->IsStemUp() : firstUp; };
    // One pass for each level, ending at the first that no item reaches. The segment count runs on
    // over the passes, so segment 0 is the first of level 1, the main beam.
    for (int level = 1;; ++level) {
        double acc = 0;
        int i = 0;
        while (i < workCount && LevelsOf(i) < level) acc += Head(workItems[i++])->GetDuration();
        if (i >= workCount) break;
        SetWindows(workItems[i]->TimeField());
        // Only the place inside the interval matters: with an interval of 96, a time of 240
        // already passed counts as 48.
        if (level2Interval > 0) acc = std::fmod(acc, double(level2Interval));
        CTrkBar* windowBar = workBars[i];
        while (i < workCount) {
            CBarItem* it = workItems[i];
            // The windows belong to one bar and are set again whenever the items move on to
            // another.
            if (workBars[i] != windowBar) {
                windowBar = workBars[i];
                SetWindows(it->TimeField());
            }
            AdvanceSubWindows(it);
            const bool rest = it->IsRest();
            // Only the very first segment may begin on a rest, and not in beat mode; the rest's
            // time is still added.
            if (rest && (count > 0 || beatMode)) {
                acc += Head(it)->GetDuration();
                ++i;
                continue;
            }
            if (LevelsOf(i) < level && !(rest && !beatMode)) {
                acc += Head(it)->GetDuration();
                ++i;
                continue;
            }
            if (count >= kMaxSegments) {
                // Undoes the stem, head and flag changes made to the items above before refusing.
                restore();
                return kTooManySegments;
            }
            BeamSegment seg = beam->Segment(count);
            // Segment 0 keeps its insets and fine offsets, which hold the shape of the beam's
            // ends, and a tremolo keeps them for all its segments.
            if (!tremolo && count != 0) std::memset(seg.Bytes() + BeamSegment::kStartInset, 0, 8);
            // Writes the whole byte, so partial, stub and reversed marks of an earlier layout do
            // not survive.
            seg.SetFlags(std::uint8_t(((level & 7) << BeamSegment::kLevelShift) | (stemOf(i) ? BeamSegment::kFirstUp : 0)));
            seg.Bytes()[BeamSegment::kStartBar] = std::uint8_t(std::max(0, WorkBarNumber(i) - own));
            seg.SetStartPosition(it->PositionField());
            seg.Bytes()[BeamSegment::kNumber] = 0;
            CRawHead* startHead = Head(it);
            // A member with count 0 is no real tuplet; the bit goes before FindSegmentEnd tests
            // for tuplets.
            if (startHead->IsTupletMember() && startHead->TupletCount() == 0) startHead->SetFlagBit(CRawHead::kTupletBit, false);
            const int start = i;
            const bool boundary = FindSegmentEnd(&i, seg, count, level, &acc, WorkBarNumber(start), beam);
            int end = i - 1;
            seg.SetEndPosition(workItems[end]->PositionField());
            seg.Bytes()[BeamSegment::kEndBar] = std::uint8_t(std::max(0, WorkBarNumber(end) - WorkBarNumber(start)));
            if (seg.Bytes()[BeamSegment::kEndBar] > 0) Head(workItems[end])->SetFlagBit(CRawHead::kContinuesBeamBit, true);
            // Comes after the end position and bar are stored, as it compares this segment with
            // the earlier ones.
            if (count >= 1) SetPartialFlags(start, end, count, beam, firstUp);
            if (start == end) {
                SetStubDirection(start, end, seg, beam, start);
                const bool up = stemOf(start);
                seg.SetFlags(std::uint8_t((seg.Flags() & ~(BeamSegment::kFirstUp | BeamSegment::kLastUp)) |
                                          (up ? BeamSegment::kFirstUp | BeamSegment::kLastUp : 0)));
            } else {
                const bool up = workItems[end]->IsRest() || stemOf(end);
                seg.SetFlags(std::uint8_t((seg.Flags() & ~BeamSegment::kLastUp) | (up ? BeamSegment::kLastUp : 0)));
            }
            // Draws the end back to the last note. The walk does not step back, so the rests cut
            // off are not taken up again, and if only the start is left the segment becomes a
            // stub.
            if (workItems[end]->IsRest() && (beatMode || (end != workCount - 1 && end - start + 1 > 2))) {
                int j = end;
                while (j > start && !IsNoteItem(workItems[j])) --j;
                end = j;
                seg.SetEndPosition(workItems[end]->PositionField());
                seg.Bytes()[BeamSegment::kEndBar] = std::uint8_t(std::max(0, WorkBarNumber(end) - WorkBarNumber(start)));
                if (end == start) SetStubDirection(start, end, seg, beam, start);
            }
            // The number the segment carries.
            CRawHead* sh = Head(workItems[start]);
            CRawHead* eh = Head(workItems[end]);
            const int t = sh->IsTupletMember() ? sh->TupletCount() : 0;
            const int mainNumber = rec::Get<std::uint8_t>(beam, int(CBeam::kSegments) + int(BeamSegment::kNumber));
            if (eh->IsTupletMember() && eh->TupletCount() != 0) {
                if (level == 2 && t != 0) {
                    // A tuplet bracket of the same voice that covers the whole segment already
                    // shows the number, so the segment then carries none.
                    bool bracket = false;
                    const int voice = workItems[start]->VoiceField();
                    CTrkBar* tb = workBars[start];
                    for (CBarItem* x = tb ? tb->GetItems() : nullptr; x && x->TypeCode() != 255; x = x->NextItem()) {
                        if (x->RecordSizeField() < CBarItem::kHeadEnd) break;
                        if (!x->IsRemoved() && x->TypeCode() == CTieType::kTupletType && x->VoiceField() == voice &&
                            x->TimeField() <= workItems[start]->TimeField() && x->GetEndPosition() >= workItems[end]->PositionField())
                            bracket = true;
                    }
                    if (!bracket) seg.Bytes()[BeamSegment::kNumber] = std::uint8_t(t);
                }
            } else if (t > 0 && t <= eh->TupletCount()) {
                const int groups = rec::Get<std::uint8_t>(beam, CBeam::kGroups);
                if (level == 2 && i < workCount && boundary) {
                    // Decides whether the main beam or this segment shows the count. Groups of 3
                    // put it on the main beam; groups of 2 matching a tuplet space of 2 put it on
                    // the segment and clear the main beam's.
                    if (groups % 3 == 0 || groups != eh->TupletSpace()) {
                        rec::Put(beam, int(CBeam::kSegments) + int(BeamSegment::kNumber), std::uint8_t(t));
                    } else {
                        rec::Put(beam, int(CBeam::kSegments) + int(BeamSegment::kNumber), std::uint8_t(0));
                        seg.Bytes()[BeamSegment::kNumber] = std::uint8_t(t);
                    }
                } else if ((LevelsOf(end) == level && t != mainNumber) || count == 0) {
                    seg.Bytes()[BeamSegment::kNumber] = std::uint8_t(t);
                }
            }
            ++count;
        }
    }
    std::uint8_t flags = beam->BeamFlags();
    flags = std::uint8_t((flags & ~(CBeam::kBeatBeam | CBeam::kTremolo)) | (beatMode ? CBeam::kBeatBeam : 0) |
                         (tremolo ? CBeam::kTremolo : 0));
    beam->SetBeamFlags(flags);
    beam->SetSegmentCount(count);
    // The record shrinks or grows to the segments in use, but keeps room for segment 0, which
    // holds the shape of the ends.
    beam->SetSize(std::int16_t(CBeam::kSegments + BeamSegment::kSize * std::max(count, 1)));
    BeamSegment main = beam->Segment(0);
    // Repeated here because the first pass may have turned stems, and Measure places the beam's
    // ends by these bits.
    main.SetFlags(std::uint8_t((main.Flags() & ~(BeamSegment::kFirstUp | BeamSegment::kLastUp)) |
                               (first->IsStemUp() ? BeamSegment::kFirstUp : 0) | (last->IsStemUp() ? BeamSegment::kLastUp : 0)));
    // Notes whose stems or heads changed are laid out again, each with its own bar current.
    const bool wasRunning = g_beamLayoutRunning;
    const bool wasKeep = g_notation.keepAccidentalOffsets;
    g_beamLayoutRunning = true;
    // Both globals hold only during this loop and get their former values back, so a layout
    // started inside another does not end the outer one's state.
    g_notation.keepAccidentalOffsets = true;
    CTrkBar* current = g_model.currentTrkBar;
    for (int i = 0; i < workCount; ++i) {
        CBarItem* it = workItems[i];
        if (!IsNoteItem(it) || !(it->FlagsA() & CBarItem::kRelayoutBit)) continue;
        if (workBars[i] && workBars[i] != g_model.currentTrkBar) workBars[i]->SetCurrent();
        // Cleared before the chord is laid out, so a mark set during that layout is not lost.
        it->SetFlagsA(std::uint8_t(it->FlagsA() & ~CBarItem::kRelayoutBit));
        it->LayoutChord();
    }
    g_notation.keepAccidentalOffsets = wasKeep;
    g_beamLayoutRunning = wasRunning;
    // The caller's track bar is made current again, as the loop may have ended in a later bar.
    if (current && current != g_model.currentTrkBar) current->SetCurrent();
    return count;
}
