// Gaps filled with rests: after an entry, deletion or import, the empty stretches of a voice in a
// bar of a track are found and each is filled with rests that follow the meter: on-beat rests
// that never cross the middle of a beat pair, a dotted rest where one dotted value fits exactly,
// and rests on the tuplet's grid where the gap lies inside a tuplet.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/Meter.h"
#include "model/ModelGlobals.h"
#include "model/NoteSize.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarTimes.h"
#include "model/TrkBarWalk.h"

using namespace entry;

namespace {

constexpr double kTolerance = 0.0001;
// Where the placing centres a whole rest that stands alone in its bar.
constexpr int kCentredWholeRest = 477;
using notesize::kValueTicks;

// The longest plain value (code 1-8) not longer than the ticks; 0 when none fits.
int LongestValueWithin(int ticks) {
    for (int code = 1; code <= 8; ++code)
        if (kValueTicks[code] <= ticks) return code;
    return 0;
}

struct PlannedRest {
    int time = 0;
    int value = 0;
    int dots = 0;
    int tupletCount = 0;
    int tupletSpan = 0;
    int length = 0;
};

// The rest of a gap over the whole bar: one whole rest, made at half the bar.
PlannedRest WholeBarRest(int meterLength) { return {meterLength / 2, 1, 0, 0, 0, meterLength}; }

// A planned rest written into its new record: the voice, time and column of its time (the
// position the caller worked out for that time in its bar), the new item's mark, value, dots and
// tuplet, the default staff position of its value moved by verticalOffset, and hidden with
// markHidden when it lies before the last entry's time.
void WriteRest(CBarItem* rest, int voice, const PlannedRest& r, int position, int verticalOffset, bool markHidden) {
    rest->InitNew(voice, r.time, position);
    rest->SetFlagsA(std::uint8_t(rest->FlagsA() | kNewItemBit));
    PutByte(rest, kValue, std::uint8_t((Byte(rest, kValue) & 0x0F) | (r.value << 4)));
    PutByte(rest, kTupletCount, std::uint8_t(r.tupletCount));
    PutByte(rest, kTupletSpan, std::uint8_t(r.tupletSpan));
    PutByte(rest, kBaseFlags, std::uint8_t((Byte(rest, kBaseFlags) & 0x3F) | (r.dots << 6)));
    PutByte(rest, kRestStaffPos, std::uint8_t(kRestDefaultStaffPos[r.value] + verticalOffset));
    if (markHidden && r.time < g_entry.lastEntryTime)
        rest->SetFlagsB(std::uint8_t(rest->FlagsB() | CBarItem::kHiddenBit));
}

// The voices of the run counted (their marks set as it holds them) and the staff offset of the
// voice's new rests: with two voices in use (the voice counting as one where it holds nothing),
// rests of voice 0 or 1 move 2 up where the voice's staff positions average higher than the
// other's, 4 down elsewhere.
int CountVoicesForRests(CTrkBar* tb, int voice) {
    VoiceStats stats;
    int inUse = tb->GetVoiceStats(&stats, false);
    if (inUse == 1 && stats.voice[voice & 7].count == 0) inUse = 2;
    if (inUse > 1 && (voice == 0 || voice == 1)) {
        const int other = 1 - voice;
        return stats.voice[voice].average > stats.voice[other].average ? 2 : -4;
    }
    return 0;
}

// What CountVoicesForRests gives for a run that holds no live note or rest, where the count clears
// every voice's mark: no voice counts, so voice 0 is taken as the one in use; any other voice,
// holding nothing, counts as a second, and voice 1's rests, the average of neither voice higher,
// move 4 down.
int RestOffsetOfEmptyRun(int voice) { return voice == 1 ? -4 : 0; }

// Whether the voice's gaps, its rests taken away first, are one gap over the whole bar that
// the run holds nothing live beside: every record in front of the end record is removed (a
// voice whose last notes went, and nothing else of the bar of the track left), and the voice
// starts at the bar's start. The fill then leaves the run holding the whole rest alone. The
// track bar's bar where it does (looked up only once the run is found emptied), else null.
CBar* EmptiedToOneWholeRest(CTrkBar* tb) {
    auto* base = reinterpret_cast<std::uint8_t*>(tb->GetItems());
    const std::uint32_t length = tb->GetRunLength();
    for (std::uint32_t at = 0;;) {
        const int size = trkbar::RecordSizeAt(base, at, length);
        if (!size) return nullptr;  // no end record to be reached
        if (trkbar::IsEndRecord(base + at)) break;
        if (!trkbar::ItemAt(base, at)->IsRemoved()) return nullptr;
        at += std::uint32_t(size);
    }
    return tb->BarTakingOneWholeRest();
}

// Whether the bar before holds nothing of the voice that ends in this bar of the track: no
// two-ended item of the voice reaching one bar on.
bool NothingOfTheVoiceEndsHere(CTrkBar* tb, int voice) {
    bool nothing = true;
    CScore* score = g_model.currentScore;
    const int barIndex = tb->GetBarIndex();
    if (CTrkBar* before = score && barIndex > 0 ? score->GetTrkBar(tb->GetTrackIndex(), barIndex - 1) : nullptr)
        trkbar::ForEachLiveItem(before, [&](CBarItem* item) {
            if (item->VoiceField() == voice && item->IsTwoEnded() && item->GetBarSpan() == 1) nothing = false;
        });
    return nothing;
}

// Whether placing the voice's items now would leave nothing behind that the bar's respacing,
// which places the items of every voice again from their times, does not put back the same. A
// placing moves the voice's notes and rests to the columns of their times (a lone whole rest to
// the centre) and takes back the marks an earlier placing gave notes of two voices that met; by
// the old-to-new map of their columns it carries the items attached to the notes along and the
// ends of what reaches in from the bar before. The respacing maps from the columns as it finds
// them, so the placing is left to it only where no map is read: the run holds notes and rests
// alone (nothing attached, no clef, nothing that takes its time from a column), the voice no
// grace note (placed by its note's width) and no note that such a mark moved, and the bar before
// holds nothing of the voice that ends in this bar. The re-timings in between take a voice's
// notes and rests in the order of their columns: the voice holds one, or each already stands at
// the column of its time, so that the order is the one the placing would give.
bool PlacingLeftToRespacing(CTrkBar* tb, int voice) {
    bool left = true;
    int placed = 0;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        const int type = item->TypeCode();
        if (type != kNoteType && type != kRestType) {
            left = false;
            return;
        }
        if (item->VoiceField() != voice) return;
        ++placed;
        if (type == kRestType) return;
        if (IsGrace(item) || (Byte(item, kNoteFlags) & kShiftedRightBit)) {
            left = false;
            return;
        }
        if (HeadCount(item) != 1) return;
        if ((HeadColumn(HeadAt(item, 0)) == 1 && !IsStemUp(item)) || (Byte(item, kBaseFlags) & kRightOfStemBit)) left = false;
    });
    if (!left) return false;
    CBar* bar = tb->GetBar();
    if (placed > 1 && bar) {
        const CBarItem* chart = bar->GetBeatChart();
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (left && item->VoiceField() == voice && item->PositionField() != bar->TickToFraction(chart, item->TimeField(), false))
                left = false;
        });
        if (!left) return false;
    }
    return NothingOfTheVoiceEndsHere(tb, voice);
}

}  // namespace

int CTrkBar::FindGaps(int voice, std::vector<RestGap>* gaps, bool removeRests) {
    gaps->clear();
    const int meterLength = GetMeterLength();
    double cursor = GetPickupOffset();
    bool overlap = false;
    CBarItem* pendingRest = nullptr;
    // The tuplet run the cursor is in: its start, one member's duration and the members so far.
    bool inRun = false;
    double runStart = 0, runDuration = 0;
    int runCount = 0, members = 0;
    GapInfo info;
    bool haveInfo = false;
    std::vector<std::size_t> openingGaps;  // gaps opened before the first item's info was known
    // A whole rest standing alone holds the whole bar, wherever it stands (gap filling puts it
    // at the bar's middle). Rests taken away first leave no such rest to look for.
    if (!removeRests) {
        int count = 0;
        CBarItem* only = nullptr;
        trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
            if (item->VoiceField() == voice && item->IsNoteOrRest() && !IsGrace(item)) {
                ++count;
                only = item;
            }
        });
        if (count == 1 && only->IsRest() && ValueCode(only) <= 1) return 0;
    }
    NoteDurations durations;
    trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
        if (item->VoiceField() != voice || !item->IsNoteOrRest() || IsGrace(item)) return;
        if (removeRests && item->IsRest()) {
            item->MarkRemoved();
            return;
        }
        const double time = item->TimeField();
        if (time < cursor - kTolerance) {
            overlap = true;
            if (pendingRest) {
                pendingRest->MarkRemoved();
                cursor = pendingRest->TimeField();
                pendingRest = nullptr;
            }
        }
        const int from = int(std::floor(cursor + kTolerance));
        if (time > from) {
            gaps->push_back({from, int(time), info});
            if (!haveInfo) openingGaps.push_back(gaps->size() - 1);
            if (inRun && runDuration > 0) members = int(std::lround((time - runStart) / runDuration));
        }
        const double duration = durations.Of(*item);
        if (TupletCount(item) != 0) {
            const bool continues = inRun && std::fabs(duration - runDuration) < kTolerance &&
                                   time < runStart + runCount * runDuration - kTolerance;
            if (continues) {
                ++members;
            } else {
                inRun = true;
                runStart = time;
                runDuration = duration;
                runCount = TupletCount(item);
                members = 1;
            }
            cursor = runStart + members * runDuration;
        } else {
            inRun = false;
            cursor = time + duration;
            if (item->IsRest() && !overlap) pendingRest = item;
        }
        info = {ValueCode(item), TupletCount(item), Byte(item, kTupletSpan), int(duration)};
        if (!haveInfo) {
            for (std::size_t g : openingGaps) (*gaps)[g].info = info;
            haveInfo = true;
        }
    });
    // A voice without notes or rests gets no gap, unless it is rested from scratch: a voice
    // whose last notes went is filled over the whole bar.
    if (cursor < meterLength - kTolerance && !(gaps->empty() && cursor < kTolerance && !removeRests)) {
        int from = int(std::floor(cursor + kTolerance));
        const int beatPart = from % 480;
        if (beatPart == 479 || beatPart == 239 || beatPart == 119) ++from;
        if (from < meterLength) gaps->push_back({from, meterLength, info});
    }
    return int(gaps->size());
}

bool CTrkBar::FillGap(int voice, int start, int end, int verticalOffset, bool markHidden, const GapInfo& info) {
    const int meterLength = GetMeterLength();
    // Each rest is made as it is planned (the planning reads nothing of the run).
    const auto make = [&](const PlannedRest& r) {
        CBarItem* rest = NewItem(kRestType, r.time);
        if (rest) WriteRest(rest, voice, r, TickToFraction(r.time), verticalOffset, markHidden);
        return rest != nullptr;
    };
    const bool inTuplet = info.tupletCount != 0 && info.duration > 0;
    // Member codes past the 128th last as long as a 128th.
    int unitValue = std::min(info.value, 8), unit = info.duration;
    if (inTuplet && start % unit != 0) {
        // Halve the member until one of its multiples lies within a tick of the start.
        while (unitValue < 6) {
            const int nearest = int(std::lround(double(start) / unit)) * unit;
            if (std::abs(nearest - start) <= 1) break;
            ++unitValue;
            unit /= 2;
            if (unit <= 0) return true;
        }
        start = int(std::lround(double(start) / unit)) * unit;
    }
    const int span = inTuplet ? std::max(1, info.duration * info.tupletCount) : 1;
    const Meter* meter = GetBar() ? GetBar()->GetMeter() : nullptr;
    int beat = std::max(1, GetBeatLength());
    if (meter) {
        const int num = meter->GetNumerator(), den = meter->GetDenominator();
        if ((num % 3 == 0 && den > 7) || den == 8) beat *= 3;
    }
    if (start == 0 && end == meterLength) {
        if (!make(WholeBarRest(meterLength))) return false;
    } else {
        for (int pos = start; pos < end;) {
            const int b = pos / beat;
            const int nextBeat = (b + 1) * beat;
            const int pairEnd = (b % 2 == 0) ? (b + 2) * beat : (b + 1) * beat;
            const bool onBeat = pos % beat == 0;
            int limit;
            // A tuplet of quarters or longer crosses beats: its rests may run to the beat after
            // next, on the beat or off it.
            if (onBeat && !inTuplet)
                limit = end >= pairEnd ? pairEnd : std::min(nextBeat, end);
            else if (inTuplet && unitValue <= 3)
                limit = std::min(end, nextBeat + beat);
            else
                limit = std::min(nextBeat, end);
            PlannedRest r;
            r.time = pos;
            r.value = LongestValueWithin(limit - pos);
            r.length = r.value ? kValueTicks[r.value] : 0;
            if (r.value && r.length != limit - pos && r.length * 3 / 2 == limit - pos) {
                r.dots = 1;
                r.length = limit - pos;
            } else if (inTuplet && r.length != limit - pos) {
                // Rests on the tuplet's grid: the member's value, halved until one fits; two
                // members from an even one take one rest of the next longer value, unless that
                // crosses a group of three.
                int code = unitValue, length = unit;
                while (length > limit - pos && code < 8) {
                    ++code;
                    length /= 2;
                }
                if (length > 0 && length <= limit - pos) {
                    // Members count from the start of the tuplet's span that holds the rest.
                    const int member = (pos % span) / length;
                    const bool acrossThree = info.tupletCount % 3 == 0 && member % 3 == 2;
                    r.value = code;
                    r.length = length;
                    r.tupletCount = info.tupletCount;
                    r.tupletSpan = info.tupletSpan;
                    if (member % 2 == 0 && !acrossThree && code > 1 && pos + 2 * length <= std::min(limit, end)) {
                        r.value = code - 1;
                        r.length = 2 * length;
                    } else if (code > 1) {
                        // What the grid cannot reach: k of the next longer value in the time of 4,
                        // when they end at the limit.
                        for (int k : {5, 7, 9, 11, 13})
                            if (std::abs(pos + 8.0 * kValueTicks[code] / k - limit) <= 1) {
                                r.value = code - 1;
                                r.length = limit - pos;
                                r.tupletCount = k;
                                r.tupletSpan = 4;
                                break;
                            }
                    }
                }
            }
            if (r.value == 0 || r.length <= 0) break;
            if (!make(r)) return false;
            pos += r.length;
        }
    }
    return true;
}

template <bool kTell>
[[gnu::always_inline]] inline bool CTrkBar::FillEmptiedWith(CBar* owner, int voice, bool markHidden, bool respaced,
                                                            std::uint8_t* left, bool lastFill) {
    if constexpr (kTell) *left = 0;
    for (int v = 0; v < kVoiceCount; ++v) SetVoiceUsed(v, 0);
    const PlannedRest whole = WholeBarRest(owner->GetMeterLength());
    // The run holds the voice's one rest and nothing else: of what leaves its placing to the
    // respacing (see PlacingLeftToRespacing) only the bar before is left to ask.
    const bool placingLeft = g_entry.autoSpacing && respaced && NothingOfTheVoiceEndsHere(this, voice);
    CBarItem* lone = NewOnlyItem(kRestType, whole.time);
    if (!lone) return false;
    // Where no other fill follows, the rest stays the run's one record until the respacing places
    // it: a whole rest alone, centred whatever its place, which nothing before reads (the
    // re-timing of a run of one rest, its measure and the chords' recalculation read no place of
    // it, and the placing takes the old place only for the ends arriving from the bar before,
    // which holds none of the voice). It is made there, not at the column of half the bar as
    // the bar's chart stands.
    const int position = lastFill && placingLeft ? kCentredWholeRest : owner->TickToFraction(whole.time, false);
    WriteRest(lone, voice, whole, position, RestOffsetOfEmptyRun(voice), markHidden);
    // The lone rest is timed without the re-timing's sort and walk where that comes to the same
    // (see trkbar::TimeLoneRest); the sort after it finds a run of one record in order.
    const bool timedAlone = trkbar::TimeLoneRest(this, owner, lone);
    if (!timedAlone) {
        RecalcTimes(nullptr, nullptr);
        SortItems();
    }
    if (g_entry.autoSpacing && !placingLeft) {
        // Made current by the caller, the track bar stays so (see HeldCurrentTrkBar).
        const HeldCurrentTrkBar held(this, true);
        RecalcPositions(voice);
    } else if constexpr (kTell) {
        // The run is the rest and its end record as they were written: a compaction would find
        // no removed record, no scratch mark and no record of another size.
        *left = timedAlone ? std::uint8_t(kFillTimed | kFillCompact) : std::uint8_t(kFillTimed);
    }
    return true;
}

template <bool kTell>
[[gnu::always_inline]] inline bool CTrkBar::FillGapsWith(int voice, bool removeRests, bool markHidden, bool finish, bool respaced,
                                                         std::uint8_t* left) {
    if constexpr (kTell) *left = 0;
    // A run left with nothing live gets its one whole rest in place of its removed records, in
    // one pass (see CTrkBar::NewOnlyItem): the general fill would put the rest behind them, at
    // half the bar, and the re-timing below sort it to the front once it is timed to 0, the
    // compaction after the fill taking the removed records out. Both leave the same run.
    // A run with nothing live holds no note or rest of any voice: it is asked first, and where
    // it holds nothing live the count is not walked (see RestOffsetOfEmptyRun). The bar is looked
    // up once for the whole of such a fill (its meter and pick-up, the rest's column, the
    // re-timing's check), where each step looked it up again: Delete of every note of a large
    // score fills every run so.
    if (removeRests && finish)
        if (CBar* const owner = EmptiedToOneWholeRest(this))
            return FillEmptiedWith<kTell>(owner, voice, markHidden, respaced, left, false);
    // Made current by the caller, the track bar stays so: the work on its run moves no bar and
    // changes none of the bar's own items, and the respacing of the voice's positions finds it
    // standing current (see HeldCurrentTrkBar).
    const HeldCurrentTrkBar held(this, true);
    // The voices are counted first (the order of the run does not change the counts).
    const int offset = CountVoicesForRests(this, voice);
    SortItems();
    std::vector<RestGap> gaps;
    FindGaps(voice, &gaps, removeRests);
    for (const RestGap& gap : gaps)
        if (!FillGap(voice, gap.start, gap.end, offset, markHidden, gap.info)) return false;
    if (!gaps.empty() && finish) {
        RecalcTimes(nullptr, nullptr);
        SortItems();
        if (g_entry.autoSpacing && !(respaced && PlacingLeftToRespacing(this, voice)))
            RecalcPositions(voice);
        else if constexpr (kTell)
            *left = kFillTimed;
    }
    return true;
}

CBar* CTrkBar::BarTakingOneWholeRest() {
    CBar* bar = GetBar();
    return bar && bar->GetMeterLength() > 0 && bar->GetShortfall() == 0 ? bar : nullptr;
}

bool CTrkBar::FillEmptiedRunCurrent(CBar* owner, int voice, bool markHidden, bool respaced, std::uint8_t& left,
                                     bool lastFill) {
    return FillEmptiedWith<true>(owner, voice, markHidden, respaced, &left, lastFill);
}

bool CTrkBar::FillVoiceOfStandingRun(int voice, bool markHidden, bool respaced, trkbar::StandingRun& run, bool& standing) {
    const int meterLength = GetMeterLength();
    const unsigned bit = 1u << (voice & 7);
    if (!standing || (run.heldVoices & bit) || run.removedRecord || !run.reachesMeter || meterLength / 2 < 1) {
        standing = false;
        return FillGapsCurrent(voice, true, markHidden, true, respaced);
    }
    // The general fill on such a run: the sort before it finds every pair in order; the voice
    // holds nothing to take away, and its one gap is the whole bar (the bar is no pickup: the
    // run would not stand), filled with one whole rest made at half the bar. The re-timing
    // gives the rest time 0 and every other record the time it has, and the bar's content
    // length stays (the other voice reaches it, the rest takes the meter at most); its sort
    // takes the rest back over each record of a later time, rests keeping their place among
    // the notes of its time: behind the records of time 0, where it is made here (before the
    // first live record of time 1 or later, no record being removed).
    const HeldCurrentTrkBar held(this, true);
    const int offset = CountVoicesForRests(this, voice);
    CBarItem* rest = NewItem(kRestType, 1);
    if (!rest) {
        standing = false;
        return false;
    }
    const PlannedRest whole = WholeBarRest(meterLength);
    WriteRest(rest, voice, whole, TickToFraction(whole.time), offset, markHidden);
    rest->SetTimeField(0);
    CBar::ForgetContentShare(this);
    if (g_entry.autoSpacing && !(respaced && PlacingLeftToRespacing(this, voice))) PlaceVoicesOnlyRest(rest);
    // The rest is its voice's one record, at time 0: a re-timing still finds the run standing.
    run.heldVoices |= bit;
    return true;
}

bool CTrkBar::FillGapsCurrent(int voice, bool removeRests, bool markHidden, bool finish, bool respaced) {
    return FillGapsWith<false>(voice, removeRests, markHidden, finish, respaced, nullptr);
}

bool CTrkBar::FillGapsCurrent(int voice, bool removeRests, bool markHidden, bool finish, bool respaced, std::uint8_t& left) {
    return FillGapsWith<true>(voice, removeRests, markHidden, finish, respaced, &left);
}
