// Re-timing a bar of a track: every item's time derived again from the durations of the notes
// and rests of its voice (tuplets by their ratio, grace notes taking no time), the run sorted,
// the bar's content length renewed, and the voice that overflows or falls short reported; and
// the walk that tells a bar whose times stand as the re-timing would leave them.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/ChordRecords.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarTimes.h"
#include "model/TrkBarWalk.h"

namespace {

// Fields of notes and rests, and of their 16-byte heads.
using entry::kGraceBit;
// A tempo mark that keeps its own time carries this bit in its second flag byte.
constexpr std::uint8_t kOwnTimeBit = 0x10;
constexpr int kMaxOpenTuplets = 4;

bool IsGraceRecord(const CBarItem* r) { return r->RecordSizeField() > entry::kBaseFlags && (rec::Get<std::uint8_t>(r, entry::kBaseFlags) & kGraceBit); }

int TimedHeadCount(const CBarItem* note) {
    if (note->RecordSizeField() <= entry::kHeadCount) return 0;
    const int count = rec::Get<std::uint8_t>(note, entry::kHeadCount);
    return std::max(0, std::min(count, (note->RecordSizeField() - entry::kHeads) / entry::kHeadSize));
}
int PlayOffset(CBarItem* note, int i) { return rec::Get<std::int16_t>(entry::HeadAt(note, i), entry::kHeadPlayOffset); }
int PlayDuration(CBarItem* note, int i) { return rec::Get<std::uint16_t>(entry::HeadAt(note, i), entry::kHeadDuration); }
void SetPlayOffsets(CBarItem* note, int offset) {
    for (int i = 0; i < TimedHeadCount(note); ++i) rec::Put<std::int16_t>(entry::HeadAt(note, i), entry::kHeadPlayOffset, std::int16_t(offset));
}

struct VoiceState {
    int notes = 0;
    int rests = 0;
    int graceRun = 0;
    int graceStart = 0;
    double time = 0;
    CBarItem* open[kMaxOpenTuplets] = {};
    int depth = 0;
};

// How far a note or rest of written length d carries its voice on: a rest of a whole bar or
// more takes the bar.
double VoiceStep(const CBarItem* r, double d, int meter) { return r->IsRest() && d >= meter ? meter : d; }

// Closes the open tuplets that end at or before a position.
void CloseEnded(VoiceState& s, int position) {
    int kept = 0;
    for (int k = 0; k < s.depth; ++k)
        if (s.open[k]->GetEndPosition() > position) s.open[kept++] = s.open[k];
    s.depth = kept;
}

}  // namespace

void CTrkBar::SpreadGraceNotes(CBarItem** notes, int count, int mainOffset) {
    if (count <= 0) return;
    int total = TimedHeadCount(notes[count - 1]) ? PlayDuration(notes[count - 1], 0) : 0;
    bool crowded = false;
    for (int i = 0; i < count; ++i) {
        if (i < count - 1 && TimedHeadCount(notes[i])) total += PlayDuration(notes[i], 0);
        if (i > 0) {
            const int start = notes[i]->TimeField() + (TimedHeadCount(notes[i]) ? PlayOffset(notes[i], 0) : 0);
            const int before = notes[i - 1]->TimeField() + (TimedHeadCount(notes[i - 1]) ? PlayOffset(notes[i - 1], 0) : 0);
            if (start <= before) crowded = true;
        }
    }
    if (!crowded) return;
    const int step = total / count;
    for (int i = 0; i < count; ++i) {
        SetPlayOffsets(notes[i], mainOffset - total);
        total -= step;
    }
}

int CTrkBar::RecalcTimes(int* track, int* voice) {
    SortedItems list;
    const int count = GetItems() ? GetSortedItems(list) : -1;
    if (count < 0) return 0;
    CBar::ForgetContentShare(this);
    CBar* bar = GetBar();
    const int meter = GetMeterLength();
    const bool hold = g_model.holdTiming;

    VoiceState state[kVoiceCount];
    double longest = 0;
    int barEnd = meter;
    CBarItem* lastNoteOrRest = nullptr;
    std::vector<CBarItem*> graces;
    NoteDurations durations;

    // The live grace notes of a voice listed from `from` up to (not including) `to`.
    const auto collectGraces = [&](int v, int from, int to) {
        graces.clear();
        for (int k = from; k < to; ++k)
            if (list[k]->IsNote() && list[k]->VoiceField() == v && IsGraceRecord(list[k])) graces.push_back(list[k]);
    };

    for (int i = 0; i < count; ++i) {
        CBarItem* r = list[i];
        VoiceState& s = state[r->VoiceField()];
        if (r->IsNoteOrRest()) {
            const int time = int(s.time);
            if (r->IsNote() && hold)
                for (int h = 0; h < TimedHeadCount(r); ++h)
                    rec::Put<std::int16_t>(entry::HeadAt(r, h), entry::kHeadPlayOffset,
                                           std::int16_t(PlayOffset(r, h) - (time - r->TimeField())));
            r->SetTimeField(std::int16_t(time));
            const bool grace = IsGraceRecord(r);
            if (r->IsNote() && !grace) {
                ++s.notes;
                if (s.graceRun > 1) {
                    collectGraces(r->VoiceField(), s.graceStart, i);
                    if (!hold && !graces.empty())
                        SpreadGraceNotes(graces.data(), int(graces.size()), TimedHeadCount(r) ? PlayOffset(r, 0) : 0);
                }
                s.graceRun = 0;
            } else if (r->IsNote()) {
                if (s.graceRun == 0) s.graceStart = i;
                ++s.graceRun;
            } else {
                ++s.rests;
            }
            if (!grace) {
                double d = durations.Of(*r);
                if (r->RecordSizeField() > entry::kTupletCount && rec::Get<std::uint8_t>(r, entry::kTupletCount) != 0) {
                    if (s.depth > 1) {
                        const auto* outer = static_cast<const CTuplet*>(s.open[s.depth - 2]);
                        const int first = outer->Number();
                        const int second = outer->SecondNumber();
                        if (first) d = d * second / first;
                    }
                    d += 0.0001;
                }
                if (s.depth > 0 && s.open[s.depth - 1]->GetEndPosition() <= r->PositionField()) --s.depth;
                s.time += VoiceStep(r, d, meter);
                if (s.time > longest) {
                    longest = s.time;
                    barEnd = int(longest);
                }
            }
            lastNoteOrRest = r;
        } else if (r->TypeCode() != entry::kRawNoteType && !(r->IsTempo() && (r->FlagsB() & kOwnTimeBit))) {
            if (r->IsTuplet()) {
                if (s.depth < kMaxOpenTuplets && static_cast<CTuplet*>(r)->Holds(CTuplet::kSecondNumber, 1)) s.open[s.depth++] = r;
            } else {
                CloseEnded(s, r->PositionField());
            }
            if (r->TypeCode() != entry::kChordType && r->TypeCode() != entry::kGuitarFrameType) r->SetTimeField(std::int16_t(int(s.time)));
            if (r->TypeCode() == CCresc::kType && i > 0 && lastNoteOrRest)
                r->SetTimeField(std::int16_t(lastNoteOrRest->GetPlayStart(-32767) + 1));
        } else if (r->IsNoteFamily() && lastNoteOrRest && r->PositionField() == lastNoteOrRest->PositionField()) {
            r->SetTimeField(lastNoteOrRest->TimeField());
        }
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        if (state[v].graceRun <= 1) continue;
        collectGraces(v, state[v].graceStart, count);
        if (!hold && !graces.empty()) SpreadGraceNotes(graces.data(), int(graces.size()), 0);
    }
    // The bar is measured again where this track makes it end elsewhere (see below). The track
    // bar's share of the contents is told to the measure where it is what a measure of the
    // retimed items gives: there each voice's first note or rest stands at 0 and its written
    // lengths add up to the voice's time. A tuplet's member, whose length the two walks scale each
    // by its own rule, and a whole-bar value, which lasts as long as the current bar (counted at
    // the meter length while the bar is measured), have the track bar measured. Looked at in the
    // list, before the sort moves the records.
    const bool measured = bar && barEnd != bar->GetContentLength();
    CBar::TrackShare told{nullptr, false, 0};
    if (measured) {
        bool known = true, timedAny = false;
        for (int i = 0; i < count && known; ++i) {
            const CBarItem* r = list[i];
            if (!r->IsNoteOrRest() || IsGraceRecord(r)) continue;
            timedAny = true;
            known = r->RecordSizeField() > entry::kValue && entry::TupletCount(r) == 0 && entry::ValueCode(r) != 0;
        }
        int end = 0;
        for (const VoiceState& v : state)
            if (int(v.time) > 0) end = std::max(end, int(v.time));
        if (known) told = {this, end != 0, end - (timedAny ? 0 : meter)};
    }
    SortItems();

    // The bars' start times follow only when the bar's length really changed: a track whose
    // voices end early leaves the bar as long as the other tracks make it.
    if (measured) {
        const int before = bar->GetLength();
        bar->MeasureContents(told);
        if (bar->GetLength() != before)
            if (CScore* score = g_model.currentScore) score->RecalcStartTimes();
    }
    const bool pickup = bar && bar->HasBarFlag(CBar::kShortBarBit);
    if (pickup && barEnd < meter) {
        const int shift = meter - barEnd;
        trkbar::ForEachLiveItem(this, [&](CBarItem* r) {
            if (r->IsData() || r->TypeCode() == entry::kRawNoteType) return;
            r->SetTimeField(std::int16_t(r->TimeField() + shift));
            // Holding the timing, the heads keep where they sound as their note moves on.
            if (r->IsNote() && hold)
                for (int h = 0; h < TimedHeadCount(r); ++h)
                    rec::Put<std::int16_t>(entry::HeadAt(r, h), entry::kHeadPlayOffset, std::int16_t(PlayOffset(r, h) - shift));
        });
        CBar::ForgetContentShare(this);
    }

    if (!track && !voice) return 0;
    for (int v = 0; v < kVoiceCount; ++v) {
        const VoiceState& s = state[v];
        const int time = int(s.time);
        const bool off = pickup ? time > meter
                                : s.time != 0 && time != meter && (s.notes >= 1 || s.rests > 1);
        if (!off) continue;
        if (track) *track = GetTrackIndex();
        if (voice) *voice = v;
        return time - meter;
    }
    return 0;
}

namespace {

// The walk of TimesStand; with kFill, what a StandingRun tells is told too; with `lengths`, the
// lengths of the live records are added to it in run order where the times stand (a grace note's
// 0; it is left as it was where they do not).
template <bool kFill>
bool TimesStandWith(CTrkBar* tb, trkbar::StandingRun* run, std::vector<double>* lengths = nullptr) {
    CBar* bar = tb->GetBar();
    std::uint8_t* base = tb->GetItems() ? tb->Block()->Address() : nullptr;
    if (!bar || !base || bar->HasBarFlag(CBar::kShortBarBit)) return false;
    const int meter = tb->GetMeterLength();
    double time[kVoiceCount] = {};
    int column[kVoiceCount];
    std::fill(std::begin(column), std::end(column), INT_MIN);
    double longest = 0;
    int barEnd = meter;
    // The grace notes of each voice since its last note that is no grace note.
    int graces[kVoiceCount] = {};
    NoteDurations durations;
    CBarItem* before = nullptr;
    bool stands = true;
    // The fill's cursor in each voice, from the pickup's shortfall on (what FindGaps reads: a
    // note's stored time and its length), and the voices it would change.
    constexpr double kGapTolerance = 0.0001;
    double cursor[kVoiceCount];
    unsigned changed = 0, held = 0;
    bool beamed = false, beamedRest = false, removed = false;
    const double shortfall = kFill ? double(bar->GetShortfall()) : 0;
    if constexpr (kFill) std::fill(std::begin(cursor), std::end(cursor), shortfall);
    const std::size_t lengthsBefore = lengths ? lengths->size() : 0;
    trkbar::ForEachRecord(base, tb->GetRunLength(), [&](CBarItem* r) {
        // The sort goes over every record, the removed ones too, and swaps a pair out of order.
        const int type = r->TypeCode();
        stands = (type == entry::kNoteType || type == entry::kRestType) &&
                 !(before && (before->TimeField() > r->TimeField() ||
                              (before->TimeField() == r->TimeField() && CTrkBar::ItemGoesAfter(before, r))));
        before = r;
        const bool gone = r->IsRemoved();
        if constexpr (kFill) removed = removed || gone;
        if (!stands || gone) return stands;
        const bool tuplet = r->RecordSizeField() > entry::kTupletCount && rec::Get<std::uint8_t>(r, entry::kTupletCount) != 0;
        const int v = r->VoiceField();
        // The re-timing takes a voice's records by their columns: in rising columns that is the
        // run's order, and each gets the time the records before it add up to.
        stands = !tuplet && r->PositionField() > column[v] && r->TimeField() == int(time[v]);
        if (!stands) return false;
        column[v] = r->PositionField();
        if (IsGraceRecord(r)) {
            // A grace note takes its voice's time and adds none. The re-timing spreads the sounds
            // of two or more grace notes of a voice that no other note parts (rests do not), so
            // only a lone one stands; a grace rest, and any grace note where the gap fill is
            // told, are left to the re-timing.
            stands = !kFill && type == entry::kNoteType && ++graces[v] == 1;
            if (stands && lengths) lengths->push_back(0);
            return stands;
        }
        if (type == entry::kNoteType) graces[v] = 0;
        const double d = durations.Of(*r);
        if (lengths) lengths->push_back(d);
        if constexpr (kFill) {
            // A rest is taken away; a note after the cursor's tick leaves a gap before it (the
            // tick is the floor the fill takes, a truncation where it is not negative).
            const double tick = cursor[v] + kGapTolerance;
            if (r->IsRest() || r->RecordSizeField() <= entry::kBaseFlags ||
                r->TimeField() > (tick >= 0 ? int(tick) : int(std::floor(tick))))
                changed |= 1u << v;
            cursor[v] = r->TimeField() + d;
            held |= 1u << v;
            beamed = beamed || (r->IsNote() && (rec::Get<std::uint8_t>(r, entry::kBaseFlags) & entry::kBeamedBit));
            beamedRest = beamedRest || (r->IsRest() && r->RecordSizeField() > entry::kBaseFlags &&
                                        (rec::Get<std::uint8_t>(r, entry::kBaseFlags) & entry::kBeamedBit));
        }
        time[v] += VoiceStep(r, d, meter);
        if (time[v] > longest) {
            longest = time[v];
            barEnd = int(longest);
        }
        return true;
    });
    if (!stands || barEnd != bar->GetContentLength()) {
        if (lengths) lengths->resize(lengthsBefore);
        return false;
    }
    if constexpr (kFill) {
        // A voice that ends short of the meter (or holds nothing) gets rests after its notes. A
        // voice that holds nothing keeps its cursor at the pickup's shortfall.
        const double end = meter - kGapTolerance;
        if (shortfall < end) changed |= ~held & ((1u << kVoiceCount) - 1);
        unsigned longestVoices = 0;
        for (unsigned rest = held; rest; rest &= rest - 1) {
            const int v = std::countr_zero(rest);
            if (cursor[v] < end) changed |= 1u << v;
            if (time[v] == longest) longestVoices |= 1u << v;
        }
        run->changedByFill = changed;
        run->beamedNote = beamed;
        run->beamedRest = beamedRest;
        run->heldVoices = held;
        run->removedRecord = removed;
        run->reachesMeter = longest >= meter;
        run->longestVoices = longestVoices;
    }
    return true;
}

}  // namespace

bool trkbar::TimesStand(CTrkBar* tb) { return TimesStandWith<false>(tb, nullptr); }

bool trkbar::TimesStand(CTrkBar* tb, StandingRun& run) { return TimesStandWith<true>(tb, &run); }

bool trkbar::TimesStand(CTrkBar* tb, std::vector<double>& lengths) { return TimesStandWith<false>(tb, nullptr, &lengths); }

bool trkbar::TimeLoneRest(CTrkBar* tb, CBar* bar, CBarItem* rest) {
    if (!bar || bar->HasBarFlag(CBar::kShortBarBit) || !rest->IsRest() || IsGraceRecord(rest)) return false;
    if (rest->RecordSizeField() > entry::kTupletCount && rec::Get<std::uint8_t>(rest, entry::kTupletCount) != 0) return false;
    // The re-timing's one step of the voice, and the bar's end it gives (the meter, where the
    // step takes no time).
    const int meter = bar->GetMeterLength();
    NoteDurations durations;
    const double step = VoiceStep(rest, durations.Of(*rest), meter);
    const int barEnd = step > 0 ? int(step) : meter;
    if (barEnd != bar->GetContentLength()) return false;
    CBar::ForgetContentShare(tb);
    rest->SetTimeField(0);
    return true;
}

void trkbar::RecalcTimesUnlessStanding(CTrkBar* tb) {
    if (TimesStand(tb)) CBar::ForgetContentShare(tb);
    else tb->RecalcTimes(nullptr, nullptr);
}
