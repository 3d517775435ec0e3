// Positions of a bar of a track's items from their times through the bar's beat chart: notes
// and rests at their time's column, grace notes packed to the left of the note they lead to,
// clefs half a space before their note (one at the bar's start too), a lone whole rest centred, and every item attached to
// notes (beams, ties, slurs, glissandi, tuplets, hairpins, syllables, dynamics) carried along by an old-to-new
// position map. Last, notes of two voices that meet in a unison or a second are moved apart.
#include <algorithm>
#include <vector>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/LentVector.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ScoreDocument.h"

using namespace entry;

namespace {

// The position of a whole rest that stands alone in its bar.
constexpr int kCentredRest = 477;

struct Placed {
    CBarItem* item;
    int oldPosition;
};

// One side of the collision pass: a note's side is its stem; a whole note has none, and takes
// the side away from the other note.
bool SideUp(CBarItem* note, CBarItem* other) {
    if (ValueCode(note) < 2) return other->GetFirstHeadStaffPos() <= note->GetFirstHeadStaffPos();
    return IsStemUp(note);
}

bool FirstHeadShowsAccidental(CBarItem* note) { return HeadCount(note) > 0 && HeadAccidentalShown(HeadAt(note, 0)); }

// The accidental of the note on the left side moves further left when the notes collide.
void MoveAccidentalLeft(CBarItem* note, CBarItem* other) {
    if (!FirstHeadShowsAccidental(note)) return;
    HeadAt(note, 0)[kHeadAccOffset] = FirstHeadShowsAccidental(other) ? 49 : 25;
}

// Moves a note's first head to the right of the stem (and its dot up a line when it sits on
// one), which draws a stem-down note one head width right; a stemless note whose stem bit says
// up is drawn right by its note flag.
void HeadToRight(CBarItem* note) {
    std::uint8_t* h = HeadAt(note, 0);
    h[kHeadLinks] = std::uint8_t((h[kHeadLinks] & 0xCF) | 0x10);
    if (HeadPos(h) % 2 == 0) h[kHeadAcc] = std::uint8_t(h[kHeadAcc] | 0x03);
    if (IsStemUp(note)) SetFlag(note, kNoteFlags, kShiftedRightBit, true);
}

// Takes back what an earlier collision pass gave a single-headed note, so that notes which no
// longer meet stand in their column again.
void ClearCollisionMarks(CBarItem* note) {
    SetFlag(note, kNoteFlags, kShiftedRightBit, false);
    if (HeadCount(note) != 1) return;
    std::uint8_t* h = HeadAt(note, 0);
    if (HeadColumn(h) == 1 && !IsStemUp(note)) {
        h[kHeadLinks] = std::uint8_t(h[kHeadLinks] & 0xCF);
        if ((h[kHeadAcc] & 0x03) == 0x03) h[kHeadAcc] = std::uint8_t((h[kHeadAcc] & 0xFC) | 0x01);
    }
    SetFlag(note, kBaseFlags, kRightOfStemBit, false);
}

// Two notes of different voices at one column whose first heads stand a second apart (or in a
// unison of a stemless and a stemmed value) are moved apart: exactly one of them is drawn one
// head width right.
void SeparatePair(CBarItem* a, CBarItem* b) {
    if (HeadCount(a) == 0 || HeadCount(b) == 0) return;
    if (a->PositionField() != b->PositionField()) return;
    if (HeadCross(HeadAt(a, 0)) != HeadCross(HeadAt(b, 0))) return;
    const bool mixed = (ValueCode(a) < 3 && ValueCode(b) > 2) || (ValueCode(b) < 3 && ValueCode(a) > 2);
    const bool upA = SideUp(a, b), upB = SideUp(b, a);
    const int pa = a->GetFirstHeadStaffPos(), pb = b->GetFirstHeadStaffPos();
    if (upA == upB || !(std::abs(pa - pb) == 1 || (pa == pb && mixed))) return;
    if (!upA) {
        MoveAccidentalLeft(a, b);
        SetFlag(b, kBaseFlags, kRightOfStemBit, true);
        HeadToRight(a);
        return;
    }
    MoveAccidentalLeft(b, a);
    if (Dots(a) == 0 || Dots(b) != 0) {
        SetFlag(a, kBaseFlags, kRightOfStemBit, true);
        HeadToRight(b);
    } else {
        SetFlag(a, kNoteFlags, kShiftedRightBit, true);
    }
}

// After a bar's positions are recalculated (the map from old positions to new, for the voices
// given): the two-ended items of the bar before that end in this bar (a tie over the bar line)
// take their ends to where their end notes now stand, as the finders match an end note by its
// column. The bar before is saved for undo first: the edit that respaces this bar changes it.
void CarryArrivingEnds(CTrkBar* bar, const PositionMap& map, const bool (&voices)[8]) {
    const int track = bar->GetTrackIndex(), barIndex = bar->GetBarIndex();
    CScore* score = g_model.currentScore;
    CTrkBar* before = score && barIndex > 0 ? score->GetTrkBar(track, barIndex - 1) : nullptr;
    if (!before || map.empty()) return;
    // A note or rest, most of a run, is never two-ended: it is passed over on its type.
    const auto arriving = [&](CBarItem* item) {
        return !item->IsNoteOrRest() && voices[item->VoiceField() & 7] && item->IsTwoEnded() && item->GetBarSpan() == 1 &&
               CTrkBar::MapPosition(map, item, item->GetEndPosition(), false) != item->GetEndPosition();
    };
    bool any = false;
    trkbar::ForEachLiveItem(before, [&](CBarItem* item) { any = any || arriving(item); });
    if (!any) return;
    if (CZelDoc* doc = g_model.currentDoc) DocSaveBarForUndo(doc, track, barIndex - 1);
    before = score->GetTrkBar(track, barIndex - 1);
    if (!before) return;
    trkbar::ForEachLiveItem(before, [&](CBarItem* item) {
        if (arriving(item)) item->SetEndPosition(CTrkBar::MapPosition(map, item, item->GetEndPosition(), false));
    });
    if (CTrkBar* self = score->GetTrkBar(track, barIndex)) self->SetCurrent();
}

// Whether the bar before holds a live two-ended item of the voice that ends in this bar at the
// position: the only kind CarryArrivingEnds moves when the map holds that voice's one entry
// from that position.
bool EndArrivesAt(CTrkBar* bar, int voice, int position) {
    const int barIndex = bar->GetBarIndex();
    CScore* score = g_model.currentScore;
    CTrkBar* before = score && barIndex > 0 ? score->GetTrkBar(bar->GetTrackIndex(), barIndex - 1) : nullptr;
    bool found = false;
    trkbar::ForEachLiveItem(before, [&](CBarItem* item) {
        found = found || (!item->IsNoteOrRest() && item->VoiceField() == voice && item->IsTwoEnded() &&
                          item->GetBarSpan() == 1 && item->GetEndPosition() == position);
    });
    return found;
}

// What a placing of a run reads of its staff and bar, each looked up when first asked: the staff's
// space (for a clef or a grace note alone: most runs hold neither) and the bar's x scale (at the
// first grace note placed: the placing changes only the items of the run, never the bar's chart
// or widths), through the bar's chart where the caller has just looked it up.
struct PlacingScales {
    CTrkBar* trkBar;
    CBar* bar;
    const CBarItem* chart = nullptr;
    int staffSpace = 0;
    BarXScale scale;
    bool scaleKnown = false;
    int Space() {
        if (!staffSpace) {
            CStaff* staff = trkBar->GetStaff();
            staffSpace = staff ? staff->Space() : 1;
        }
        return staffSpace;
    }
    const BarXScale& XScale() {
        if (!scaleKnown) scale = chart ? bar->GetXScale(chart) : bar->GetXScale(), scaleKnown = true;
        return scale;
    }
};

// The grace notes leading to a note (in run order) placed right to left in front of its column
// by the bar's x scale, each its width and its accidental's room apart, the map taking each one's
// old and new place; a bar not yet measured puts them at the note's column.
template <class XScale, class Scaled>
void PlaceGraceNotes(CBarItem* note, int position, CBarItem* const* graces, std::size_t count, bool canMeasure,
                     const XScale& xScale, const Scaled& scaled, PositionMap& map) {
    const int v = note->VoiceField();
    int x = CBar::FractionToX(xScale(), position) - scaled(HeadRoom(note) + 15);
    for (std::size_t k = count; k-- > 0;) {
        CBarItem* g = graces[k];
        x -= scaled(GraceWidth(g));
        const int at = canMeasure ? CBar::XToFraction(xScale(), x) : position;
        map.push_back({1, g->PositionField(), std::int16_t(at), std::int16_t(v)});
        g->SetPosition(at);
        x -= scaled(GraceAccidentalRoom(g));
    }
}

// The items attached to notes of the voices seen carried by the map from their notes' old places
// to the new ones (`snapped` gives a chord symbol's or guitar frame's position at its time): a
// beam's segment counts its bars from the beam's own bar, so offset 0 is this bar.
template <class Snapped>
void CarryAttachedItems(CTrkBar* bar, const PositionMap& map, const bool (&voiceSeen)[8], const Snapped& snapped) {
    const int thisBar = 0;
    trkbar::ForEachLiveItem(bar, [&](CBarItem* item) {
        if (!voiceSeen[item->VoiceField()]) return;
        const int size = item->RecordSizeField();
        switch (item->TypeCode()) {
        case kBeamType: {
            const bool grace = (Byte(item, kBeamFlags) & 0x02) != 0;
            const int segments = Byte(item, kBeamSegments);
            for (int s = 0; s < segments; ++s) {
                const int at = kBeamSegment0 + s * kSegmentSize;
                if (at + kSegmentSize > size) break;
                const int startBar = std::int8_t(Byte(item, at + kSegStartBar));
                const int endBar = startBar + std::int8_t(Byte(item, at + kSegEndBars));
                if (startBar == thisBar)
                    rec::Put<std::int16_t>(item, std::size_t(at + kSegStart),
                                           std::int16_t(CTrkBar::MapPosition(map, item, rec::Get<std::int16_t>(item, std::size_t(at + kSegStart)), grace)));
                if (endBar == thisBar)
                    rec::Put<std::int16_t>(item, std::size_t(at + kSegEnd),
                                           std::int16_t(CTrkBar::MapPosition(map, item, rec::Get<std::int16_t>(item, std::size_t(at + kSegEnd)), grace)));
            }
            if (segments > 0 && kBeamSegment0 + kSegmentSize <= size)
                item->SetPositionField(rec::Get<std::int16_t>(item, std::size_t(kBeamSegment0 + kSegStart)));
            break;
        }
        case kLyricType:
        case kDynamicType:
            item->SetPositionField(std::int16_t(CTrkBar::MapPosition(map, item, item->PositionField(), false)));
            break;
        case kChordType:
        case kGuitarFrameType:
            item->SetPosition(snapped(item->TimeField()));
            break;
        default:
            // Two-ended items (ties, slurs, glissandi, tuplets, the line items) and hairpins: the
            // start, and the end when it lies in this bar.
            if (item->IsTwoEnded()) {
                item->SetPositionField(std::int16_t(CTrkBar::MapPosition(map, item, item->PositionField(), false)));
                if (item->GetBarSpan() == 0) item->SetEndPosition(CTrkBar::MapPosition(map, item, item->GetEndPosition(), false));
            } else if (item->IsCresc() && size >= CCresc::kEndPosition + 2) {
                item->SetPositionField(std::int16_t(CTrkBar::MapPosition(map, item, item->PositionField(), false)));
                if (rec::Get<std::int16_t>(item, CCresc::kEndBar) == 0)
                    rec::Put<std::int16_t>(item, CCresc::kEndPosition,
                                           std::int16_t(CTrkBar::MapPosition(map, item, rec::Get<std::int16_t>(item, CCresc::kEndPosition), false)));
            }
            break;
        }
    });
}

// The placing of a run whose one record is a rest (a bar of a track emptied to its whole rest):
// the rest at the column of its time, or in the middle when it is a whole rest (or shorter code),
// the ends arriving from the bar before at its old place carried to the column. What the full
// placing does besides has nothing to work on in such a run: no clef, grace note or note, no
// attached item, no second record to sort.
void PlaceOnlyRest(CTrkBar* bar, CBar* owner, CBarItem* rest, int voice, const CBarItem* knownChart = nullptr) {
    const int v = rest->VoiceField();
    if (voice >= 0 && (voice & 7) != v) return;
    const int old = rest->PositionField();
    const int time = rest->TimeField();
    // The chart is looked up as the full placing looks it up for its first item placed by time
    // (the look-up notes the chart in the bar), the column's fraction only where it is read.
    const CBarItem* chart = knownChart ? knownChart : owner->GetBeatChart();
    const auto column = [&] { return owner->TickToFraction(chart, time, false); };
    rest->SetPosition(ValueCode(rest) <= 1 ? kCentredRest : column());
    if (!EndArrivesAt(bar, v, old)) return;
    LentVector<PositionMapEntry> mapList;
    mapList->push_back({0, std::int16_t(old), std::int16_t(column()), std::int16_t(v)});
    bool voices[8] = {};
    voices[v] = true;
    CarryArrivingEnds(bar, *mapList, voices);
}

}  // namespace

void CTrkBar::PlaceVoicesOnlyRest(CBarItem* rest) {
    // The general placing of the voice meets the rest alone: no clef, grace note or note of the
    // voice, nothing attached to carry but the ends arriving from the bar before, no collision
    // of the voice's notes, and a run its sort leaves as it is. Its one placed record being a
    // rest, it is placed as the rest of a run that holds nothing else.
    SetCurrent();
    CBar* bar = GetBar();
    if (!bar || !GetItems()) return;
    PlaceOnlyRest(this, bar, rest, rest->VoiceField());
}

bool CTrkBar::PositionsHoldAcrossWidths() {
    int noteVoice = -1;
    bool holds = true;
    trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
        const int type = item->TypeCode();
        if (type == CClef::kTypeCode || (type == kRestType && ValueCode(item) <= 1)) holds = false;
        if (type != kNoteType) return;
        if (IsGrace(item) || (noteVoice >= 0 && item->VoiceField() != noteVoice)) holds = false;
        noteVoice = item->VoiceField();
    });
    return holds;
}

int CTrkBar::MapPosition(const PositionMap& map, CBarItem* item, int oldPosition, bool grace) {
    const int voice = item->VoiceField();
    for (const PositionMapEntry& e : map)
        if (e.grace == grace && e.voice == voice && e.oldPosition == oldPosition) return e.newPosition;
    return oldPosition;
}

void CTrkBar::RecalcPositions(int voice) { RecalcPositions(voice, nullptr); }

void CTrkBar::RecalcPositions(int voice, const CBarItem* knownChart) {
    SetCurrent();
    CBar* bar = GetBar();
    if (!bar || !GetItems()) return;
    if (CBarItem* only = trkbar::OnlyLiveRecord(this); only && only->TypeCode() == kRestType) {
        PlaceOnlyRest(this, bar, only, voice, knownChart);
        return;
    }
    PlacingScales scales{this, bar, knownChart};
    const auto space = [&] { return scales.Space(); };
    const auto scaled = [&](int d) { return MulDiv(d, scales.Space(), 120); };
    const auto xScale = [&]() -> const BarXScale& { return scales.XScale(); };
    const int meterLength = GetMeterLength();
    const bool canMeasure = bar->GetContentWidth() > 0;

    // Every voice of the run for -1: voice 0 is walked first whatever the run holds, and its walk
    // notes the voices of every live record for the voices after it (and the carrying below).
    bool voiceSeen[8] = {};
    voiceSeen[voice < 0 ? 0 : voice & 7] = true;

    LentVector<PositionMapEntry> mapList;
    LentVector<CBarItem*> noteList, graceList;
    PositionMap& map = *mapList;
    std::vector<CBarItem*>& notes = *noteList;
    std::vector<CBarItem*>& graces = *graceList;
    // The bar's beat chart, looked up at the first item placed by time.
    const CBarItem* chart = nullptr;
    bool chartFound = false;
    // With the chart the bar's spacing has just written (its columns rise in time), a tick at a
    // column's time, as every note's and rest's is, stands at that column's position, as the
    // conversion finds it (but at the last column when the bar ends at or before its time). The
    // column is looked for first at the one found before and the one after it (a voice's times
    // rise); any other tick is converted.
    int columns = -1, barLength = 0, lastColumn = 0;
    const auto columnTime = [&](int at) { return beatchart::Field(chart, at, beatchart::kTime); };
    const auto columnAt = [&](int tick) -> int {
        if (columns < 0) {
            columns = beatchart::UsableCount(chart);
            barLength = bar->GetLength();
        }
        if (tick < 0) return -1;
        int at = lastColumn;
        if (!(at < columns && columnTime(at) == tick)) {
            if (at + 1 < columns && columnTime(at + 1) == tick) {
                ++at;
            } else {
                at = 0;
                while (at < columns && columnTime(at) < tick) ++at;
                if (at == columns || columnTime(at) != tick) return -1;
            }
        }
        if (at == columns - 1 && barLength - tick <= 0) return -1;
        lastColumn = at;
        return beatchart::Field(chart, at, beatchart::kPosition);
    };
    const auto tickToFraction = [&](int tick, bool snap) -> std::int16_t {
        if (!chartFound) {
            chart = knownChart ? knownChart : bar->GetBeatChart();
            chartFound = true;
        }
        if (knownChart && !snap)
            if (const int position = columnAt(tick); position >= 0) return std::int16_t(position);
        return bar->TickToFraction(chart, tick, snap);
    };
    CBarItem* onlyPlaced = nullptr;
    int placedCount = 0;
    for (int v = 0; v < 8; ++v) {
        if (!voiceSeen[v]) continue;
        graces.clear();
        const bool noting = voice < 0 && v == 0;
        trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
            if (noting) voiceSeen[item->VoiceField()] = true;
            const int type = item->TypeCode();
            if (type == CClef::kTypeCode) {
                // A clef at the bar's start too stands half a space before the first column, in the
                // room the bar's spacing made for it, clear of the signs at the bar's head.
                const int old = item->PositionField();
                int position = old;
                if (item->TimeField() >= meterLength)
                    position = 1024;
                else if (old < 1024)
                    position = std::max(0, tickToFraction(item->TimeField(), false) - bar->WidthToFraction(space() / 2));
                item->SetPosition(position);
                return;
            }
            if (item->VoiceField() != v || (type != kNoteType && type != kRestType)) return;
            if (type == kNoteType && IsGrace(item)) {
                graces.push_back(item);
                return;
            }
            const int old = item->PositionField();
            const int position = tickToFraction(item->TimeField(), false);
            if (type == kNoteType) {
                ClearCollisionMarks(item);
                if (!graces.empty()) {
                    PlaceGraceNotes(item, position, graces.data(), graces.size(), canMeasure, xScale, scaled, map);
                    graces.clear();
                }
                notes.push_back(item);
            }
            ++placedCount;
            onlyPlaced = item;
            map.push_back({0, std::int16_t(old), std::int16_t(position), std::int16_t(v)});
            item->SetPosition(position);
        });
    }

    // Items attached to the notes follow them.
    CarryAttachedItems(this, map, voiceSeen, [&](int tick) { return tickToFraction(tick, true); });

    if (placedCount == 1 && onlyPlaced->TypeCode() == kRestType && ValueCode(onlyPlaced) <= 1)
        onlyPlaced->SetPosition(kCentredRest);

    for (std::size_t i = 0; i < notes.size(); ++i)
        for (std::size_t j = i + 1; j < notes.size(); ++j)
            if (notes[i]->VoiceField() != notes[j]->VoiceField()) SeparatePair(notes[i], notes[j]);
    SortItems();
    CarryArrivingEnds(this, map, voiceSeen);
}

bool CTrkBar::PlaceForNewWidths(const CBarItem* chart) {
    SetCurrent();
    CBar* bar = GetBar();
    if (!bar || !GetItems() || !chart) return false;
    // A run of one rest has its own placing, as cheap as a look at it.
    if (CBarItem* only = trkbar::OnlyLiveRecord(this); only && only->TypeCode() == kRestType) return false;
    const int columns = beatchart::UsableCount(chart);
    const int barLength = bar->GetLength();
    int lastColumn = 0;
    // The position of a tick as the full placing finds it: a column's time at the column's
    // position, found first at the column found last and the one after it (a voice's times
    // rise); any other tick converted.
    const auto column = [&](int tick) -> int {
        const auto timeAt = [&](int i) { return beatchart::Field(chart, i, beatchart::kTime); };
        int at = lastColumn;
        if (tick >= 0 && !(at < columns && timeAt(at) == tick)) {
            if (at + 1 < columns && timeAt(at + 1) == tick) {
                ++at;
            } else {
                at = 0;
                while (at < columns && timeAt(at) < tick) ++at;
                if (at == columns || timeAt(at) != tick) at = -1;
            }
        }
        if (tick < 0 || at < 0 || (at == columns - 1 && barLength - tick <= 0)) return bar->TickToFraction(chart, tick, false);
        lastColumn = at;
        return beatchart::Field(chart, at, beatchart::kPosition);
    };
    // One walk only reads: every note and rest must stand where the full placing puts it (the
    // column of its time, a lone whole rest in the middle: whole rests are told after the walk),
    // and each note is noted with the grace notes of its voice that lead to it (in run order,
    // those of other voices waiting apart), and whether the run holds a clef, a whole rest or
    // anything attached to carry.
    struct Led {
        CBarItem* note;
        std::uint32_t firstGrace, graces;
    };
    LentVector<Led> ledList;
    LentVector<CBarItem*> graceList;
    std::vector<Led>& led = *ledList;
    std::vector<CBarItem*>& graces = *graceList;
    // Grace notes not yet led to their note: graces[waitingFrom..] (of any voice).
    std::size_t waitingFrom = 0;
    bool stands = true, attached = false, clefs = false, wholeRests = false;
    std::uint8_t voicesWithNotes = 0, voicesWaiting = 0;
    int placedCount = 0;
    CBarItem* onlyPlaced = nullptr;
    trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
        if (!stands) return;
        const int type = item->TypeCode();
        if (type != kNoteType && type != kRestType) {
            if (type == CClef::kTypeCode)
                clefs = true;
            else
                attached = true;
            return;
        }
        const int v = item->VoiceField();
        if (type == kNoteType && IsGrace(item)) {
            graces.push_back(item);
            voicesWaiting = std::uint8_t(voicesWaiting | 1u << v);
            return;
        }
        ++placedCount;
        onlyPlaced = item;
        if (type == kRestType && ValueCode(item) <= 1) {
            wholeRests = true;
        } else if (item->PositionField() != column(item->TimeField())) {
            stands = false;
            return;
        }
        if (type != kNoteType) return;
        voicesWithNotes = std::uint8_t(voicesWithNotes | 1u << v);
        if (!(voicesWaiting & 1u << v)) {
            led.push_back({item, 0, 0});
            return;
        }
        // The waiting grace notes of the note's voice go to it, in order, behind the others.
        if (voicesWaiting == 1u << v) {
            led.push_back({item, std::uint32_t(waitingFrom), std::uint32_t(graces.size() - waitingFrom)});
            waitingFrom = graces.size();
            voicesWaiting = 0;
            return;
        }
        std::size_t kept = waitingFrom;
        const std::size_t end = graces.size();
        for (std::size_t k = waitingFrom; k < end; ++k)
            if (graces[k]->VoiceField() != v) graces.push_back(graces[k]);
        for (std::size_t k = waitingFrom; k < end; ++k)
            if (graces[k]->VoiceField() == v) graces[kept++] = graces[k];
        led.push_back({item, std::uint32_t(waitingFrom), std::uint32_t(kept - waitingFrom)});
        std::copy(graces.begin() + std::ptrdiff_t(end), graces.end(), graces.begin() + std::ptrdiff_t(kept));
        graces.resize(kept + (graces.size() - end));
        waitingFrom = kept;
        voicesWaiting = std::uint8_t(voicesWaiting & ~(1u << v));
    });
    if (!stands) return false;
    if (wholeRests) {
        const bool centred = placedCount == 1 && onlyPlaced->TypeCode() == kRestType && ValueCode(onlyPlaced) <= 1;
        trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
            if (stands && item->TypeCode() == kRestType && ValueCode(item) <= 1)
                stands = item->PositionField() == (centred ? kCentredRest : column(item->TimeField()));
        });
        if (!stands) return false;
    }

    // The run stands as the full placing leaves it but for what the widths move: each note's
    // collision marks taken back and its grace notes placed in front of it, the clefs placed,
    // the voices' collisions, the items attached to grace notes carried, and the sort.
    PlacingScales scales{this, bar, chart};
    const auto space = [&] { return scales.Space(); };
    const auto scaled = [&](int d) { return MulDiv(d, scales.Space(), 120); };
    const auto xScale = [&]() -> const BarXScale& { return scales.XScale(); };
    const bool canMeasure = bar->GetContentWidth() > 0;
    LentVector<PositionMapEntry> mapList;
    PositionMap& map = *mapList;
    for (const Led& l : led) {
        ClearCollisionMarks(l.note);
        if (l.graces)
            PlaceGraceNotes(l.note, l.note->PositionField(), graces.data() + l.firstGrace, l.graces, canMeasure, xScale, scaled, map);
    }
    if (clefs) {
        const int meterLength = GetMeterLength();
        trkbar::ForEachLiveItem(this, [&](CBarItem* clef) {
            if (clef->TypeCode() != CClef::kTypeCode) return;
            const int old = clef->PositionField();
            int position = old;
            if (clef->TimeField() >= meterLength)
                position = 1024;
            else if (old < 1024)
                position = std::max(0, column(clef->TimeField()) - bar->WidthToFraction(space() / 2));
            clef->SetPosition(position);
        });
    }
    // Notes of two voices and more: in the full placing's order, voice by voice.
    if (voicesWithNotes & (voicesWithNotes - 1)) {
        LentVector<CBarItem*> noteList;
        std::vector<CBarItem*>& notes = *noteList;
        for (int v = 0; v < 8; ++v)
            for (const Led& l : led)
                if (l.note->VoiceField() == v) notes.push_back(l.note);
        for (std::size_t i = 0; i < notes.size(); ++i)
            for (std::size_t j = i + 1; j < notes.size(); ++j)
                if (notes[i]->VoiceField() != notes[j]->VoiceField()) SeparatePair(notes[i], notes[j]);
    }
    if (attached) {
        const bool every[8] = {true, true, true, true, true, true, true, true};
        CarryAttachedItems(this, map, every, [&](int tick) { return bar->TickToFraction(chart, tick, true); });
    }
    SortItems();
    return true;
}
