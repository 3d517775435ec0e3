// Time and position within a bar: ticks, positions in 1/1024 of the bar's content width and
// page x, converted through the bar's beat chart.
#include <algorithm>
#include <cstdlib>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"

namespace {

// The longest walk of the offset searches: a scaling that never reaches x stops here.
constexpr int kSearchLimit = 1 << 16;

int Pos(const void* chart, int i) { return beatchart::Field(chart, i, beatchart::kPosition); }
int Time(const void* chart, int i) { return beatchart::Field(chart, i, beatchart::kTime); }

// The item offset of the current staff scaled to the page (the bar's own scaling without one).
int ScaleOffset(CBar* bar, int offset) {
    if (offset == 0) return 0;
    if (CStaff* staff = g_model.currentStaff) return staff->TwentiethsToView(offset);
    return bar->TwentiethsToView(offset);
}

}  // namespace

namespace beatchart {

// The stored count is clamped to the whole columns that fit in the record's size, so a damaged or
// negative count cannot lead a loop past the record. A record too short for its fixed part gives
// 0.
int UsableCount(const void* chart) {
    const int size = rec::Get<std::int16_t>(chart, rec::kSize);
    const int room = size >= kColumns ? (size - kColumns) / kColumnSize : 0;
    return std::clamp(Count(chart), 0, room);
}

// Maps a position to a tick that suits note entry rather than an exact one. At or before the first
// column it gives that column's time, within 64 positions of a column that column's time, and
// elsewhere the interpolated time rounded to a grid.
int PositionToTick(const void* chart, int p, int barLength) {
    const int n = UsableCount(chart);
    if (n == 0) return 0;
    if (p <= Pos(chart, 0)) return Time(chart, 0);
    for (int i = 0; i < n; ++i)
        if (std::abs(p - Pos(chart, i)) < 65) return Time(chart, i);
    for (int i = 0; i < n; ++i) {
        const int pos = Pos(chart, i);
        const int next = i + 1 < n ? Pos(chart, i + 1) : 1024;
        if (p < pos || p > next) continue;
        const int t1 = i + 1 < n ? Time(chart, i + 1) : barLength;
        int span = t1 - Time(chart, i);
        // A segment of no width maps to its own start.
        int t = next > pos ? Time(chart, i) + MulDiv(p - pos, span, next - pos) : Time(chart, i);
        // The grid is the segment's duration, at most 480 ticks. With columns at 0 and 512, times
        // 0 and 480 and a bar of 960, position 300 interpolates to 281, becomes 520 after the half
        // step and drops to 480. A tick exactly halfway, such as 240, goes down.
        span = std::min(span, 480);
        if (span <= 0) return t;
        t = t - 1 + span / 2;
        t -= t % span;
        // Keeps the last grid step inside the bar: in the same chart position 900 rounds to 960,
        // the bar's end, and is held at 480.
        return std::min(t, barLength - span);
    }
    // Reached when no segment holds the position, as with one beyond 1024.
    return Time(chart, n - 1);
}

void BuildUniform(void* chart, int durationClass, int ticksPerBeat) {
    const int n = UsableCount(chart);
    if (n < 1) return;
    const int space = GetAllotSpace(durationClass, 0, 0);
    const int step = 1024 / n;
    for (int i = 0; i < n; ++i) {
        SetField(chart, i, kPosition, i * step);
        SetField(chart, i, kSpan, step);
        SetField(chart, i, kTime, i * ticksPerBeat);
        SetField(chart, i, kSpace, space);
    }
    // The last column takes what the division left over, so the spans add up to 1024: three
    // columns get 341, 341 and 342.
    SetField(chart, n - 1, kSpan, 1024 - (n - 1) * step);
}

}  // namespace beatchart

std::int16_t CBar::TickToFraction(int tick, bool snap) { return TickToFraction(GetBeatChart(), tick, snap); }

std::int16_t CBar::TickToFraction(const CBarItem* chart, int tick, bool snap) {
    const int n = chart ? beatchart::UsableCount(chart) : 0;
    const int length = GetLength();
    // Without columns the bar is one straight scale. A negative tick uses the same scale, shifted
    // by the first column's position, so it lands before that column.
    if (tick < 0 || n == 0) return std::int16_t(MulDiv(tick, 1024, length) + (n ? Pos(chart, 0) : 0));
    // The plain mapping: linear between the columns, the last one running to 1024.
    const auto plain = [&](int t) {
        // Starting at 1 gives every tick a column before it; a tick earlier than the first
        // column's time is extrapolated from the first segment.
        int i = 1;
        while (i < n && Time(chart, i) <= t) ++i;
        int span, duration;
        if (i >= n) {
            span = 1024 - Pos(chart, n - 1);
            duration = length - Time(chart, n - 1);
            // A last column at or past the bar's end leaves nothing to divide by, so the tick gets
            // the last position still inside the bar.
            if (duration <= 0) return 1023;
        } else {
            span = Pos(chart, i) - Pos(chart, i - 1);
            duration = Time(chart, i) - Time(chart, i - 1);
            // Columns must rise in time; one that does not is a segment of no duration.
            if (duration <= 0) return Pos(chart, i - 1);
        }
        return Pos(chart, i - 1) + MulDiv(t - Time(chart, i - 1), span, duration);
    };
    if (!snap) return std::int16_t(plain(tick));
    // Snapping measures against the meter's length, while the plain mapping uses the bar's own
    // length; the two can differ.
    const int meterLength = GetMeterLength();
    const int numerator = GetMeter()->GetNumerator();
    const int beat = numerator ? meterLength / numerator : 0;
    if (n == 1) {
        int t = tick;
        if (beat > 0) {
            // Rounds to the nearest beat. With a meter length of 1920 and a numerator of 4 the
            // beat is 480, so tick 700 becomes 939, then 480, which is position 256. The result
            // never falls before the only column.
            t = tick - 1 + beat / 2;
            t -= t % beat;
        }
        return std::int16_t(std::max(MulDiv(t, 1024, meterLength), Pos(chart, 0)));
    }
    // A tick less than 16 from a column takes its position exactly; the first such column wins.
    for (int i = 0; i < n; ++i)
        if (std::abs(tick - Time(chart, i)) < 16) return std::int16_t(Pos(chart, i));
    for (int i = 0; i < n; ++i) {
        const int t0 = Time(chart, i);
        const int t1 = i + 1 < n ? Time(chart, i + 1) : meterLength;
        if (tick < t0 || tick > t1) continue;
        const int p0 = Pos(chart, i);
        const int p1 = i + 1 < n ? Pos(chart, i + 1) : 1024;
        if (t1 <= t0) return std::int16_t(p0);
        return std::int16_t(p0 + MulDiv(tick - t0, p1 - p0, t1 - t0));
    }
    return std::int16_t(Pos(chart, 0));
}

// With a chart the answer is rounded to columns and grid, so this does not exactly undo an
// unsnapped TickToFraction. Without one it is plain proportion.
std::int16_t CBar::FractionToTick(int position) {
    CBarItem* chart = GetBeatChart();
    if (!chart || beatchart::UsableCount(chart) == 0) return std::int16_t(MulDiv(position, GetLength(), 1024));
    return std::int16_t(beatchart::PositionToTick(chart, position, GetLength()));
}

std::int16_t CBar::XToFraction(int x) { return XToFraction(GetXScale(), x); }

// Two straight pieces meet at the first column: positions 0 to c0 cover the lead-in, the rest
// cover the remaining width. With c0 64, lead-in 40, width 1000 and x0 500, x 520 gives 32 and x
// 1020 gives 544.
std::int16_t CBar::XToFraction(const BarXScale& scale, int x) {
    const int c0 = scale.firstColumn, leadIn = scale.leadIn, w = scale.width, x0 = scale.x0;
    if (c0 == 0 || leadIn == 0) return std::int16_t(MulDiv(x - x0, 1024, w));
    if (x < x0 + leadIn) return std::int16_t(MulDiv(x - x0, c0, leadIn));
    return std::int16_t(c0 + MulDiv(x - (x0 + leadIn), 1024 - c0, w - leadIn));
}

// Compares x with each column's own x first, since rounding in the two conversions could otherwise
// return a position slightly off the column.
std::int16_t CBar::XToColumnFraction(int x) {
    CBarItem* chart = GetBeatChart();
    const int n = chart ? beatchart::UsableCount(chart) : 0;
    for (int i = 0; i < n; ++i)
        if (FractionToX(Pos(chart, i)) == x) return std::int16_t(Pos(chart, i));
    return XToFraction(x);
}

BarXScale CBar::GetXScale() { return GetXScale(GetBeatChart()); }

BarXScale CBar::GetXScale(const CBarItem* chart) {
    BarXScale scale;
    scale.bar = this;
    scale.measured = true;
    scale.firstColumn = (chart && beatchart::UsableCount(chart)) ? Pos(chart, 0) : 0;
    scale.leadIn = GetLeadInWidth();
    scale.width = GetContentWidth();
    scale.x0 = GetLeft() + GetLeadingWidth();
    return scale;
}

// The inverse of XToFraction over the same two pieces: in its example position 544 gives 500 + 40
// + 480 = 1020. Zero for c0 or the lead-in selects the single scale, which also keeps c0 from
// being a zero divisor.
std::int32_t CBar::FractionToX(const BarXScale& scale, int position) {
    const int c0 = scale.firstColumn, leadIn = scale.leadIn, w = scale.width, x0 = scale.x0;
    if (c0 == 0 || leadIn == 0) return x0 + MulDiv(position, w, 1024);
    if (position < c0) return x0 + MulDiv(position, leadIn, c0);
    return x0 + leadIn + MulDiv(position - c0, w - leadIn, 1024 - c0);
}

std::int32_t CBar::FractionToX(int position) {
    BarXScale& held = g_model.heldXScale;
    if (held.bar != this) return FractionToX(GetXScale(), position);
    // Looked up at the first ask, as an ask without the hold looks it up.
    if (!held.measured) held = GetXScale();
    return FractionToX(held, position);
}

// Holds nest: the previous one is saved here and put back by the destructor, so they must end in
// reverse order. Once measured, the scale is reused by FractionToX, so the bar's left, widths and
// chart must not change under it.
CBar::HeldXScale::HeldXScale(CBar& bar) : saved_(g_model.heldXScale) { g_model.heldXScale = BarXScale{&bar}; }

CBar::HeldXScale::HeldXScale(CBar& bar, const BarXScale& known) : saved_(g_model.heldXScale) {
    // A scale of another bar, or one not yet measured, is ignored and the bar is measured at the
    // first ask instead.
    g_model.heldXScale = known.bar == &bar && known.measured ? known : BarXScale{&bar};
}

CBar::HeldXScale::~HeldXScale() { g_model.heldXScale = saved_; }

// The offset is scaled by g_model.currentStaff, so the item's staff must be current before the
// call.
std::int32_t CBar::PositionToItemX(int position, int offset) { return FractionToX(position) + ScaleOffset(this, offset); }

int CBar::XToItemOffset(int x, int position, CScoreItem* context) {
    CScoreItem* scaler = context;
    if (!scaler) scaler = GetPage();
    if (!scaler) scaler = this;
    const int x0 = FractionToX(position);
    int offset = scaler->ViewToTwentieths(x - x0);
    // The first estimate may be off through rounding. It steps down while past x, then up while
    // short of it, ending on x or on the first offset beyond it.
    for (int i = 0; i < kSearchLimit && x0 + scaler->TwentiethsToView(offset) > x; ++i) --offset;
    for (int i = 0; i < kSearchLimit && x0 + scaler->TwentiethsToView(offset) < x; ++i) ++offset;
    return offset;
}

std::int16_t CBar::WidthToFraction(int d) const { return std::int16_t(MulDiv(d, 1024, GetContentWidth())); }

std::int16_t CBar::FractionToMeterTick(int position) const {
    return std::int16_t(MulDiv(position, GetMeterLength(), 1024));
}

std::int16_t CBar::TickToLinearFraction(int tick) const { return std::int16_t(MulDiv(tick, 1024, GetLength())); }

// Ignores the chart and the lead-in: the position is a plain share of the bar's whole width from
// its left edge.
std::int32_t CBar::FractionToLinearX(int position) const { return GetLeft() + MulDiv(position, GetWidth(), 1024); }

std::int16_t CBar::LinearXToFraction(int x) const { return std::int16_t(MulDiv(x - GetLeft(), 1024, GetWidth())); }

std::int32_t CBar::SpanPositionToX(int n, int position, int offset, bool acrossSystems) {
    CBar* bar = this;
    for (int i = 0; i < n && !bar->IsLast(); ++i) bar = static_cast<CBar*>(bar->NextRecord());
    int shift = 0;
    // Positions of 1024 and more run on into the following bars: 2100 becomes 52 two bars further
    // on. In the last bar the excess stays.
    while (position >= 1024 && !bar->IsLast()) {
        position -= 1024;
        bar = static_cast<CBar*>(bar->NextRecord());
        shift = bar->FractionToX(0) - bar->GetLeft() + bar->GetLeadingWidth();
    }
    int x = bar->FractionToX(position) - shift + ScaleOffset(this, offset);
    // A position in the bar itself lies on its own system: the systems are looked up only for
    // a bar further on (a beam or a tie measured each of its two ends so).
    if (!acrossSystems || bar == this) return x;
    CLine* mine = GetLine();
    CLine* theirs = bar->GetLine();
    if (mine && theirs && theirs != mine) {
        CBar* theirFirst = theirs->GetFirstBar();
        // Lays the systems end to end in this bar's coordinates. If this system ends at 1000 and
        // the other's first bar starts at 100, x 250 becomes 1150; a system between them running
        // from 100 to 1000 adds 900 more.
        x = x - (theirFirst ? theirFirst->GetLeft() : 0) + mine->GetRight();
        if (CScore* score = GetScore()) {
            for (int s = mine->GetIndex() + 1; s < theirs->GetIndex(); ++s) {
                CLine* between = score->GetLine(s);
                CBar* first = between ? between->GetFirstBar() : nullptr;
                if (between) x += between->GetRight() - (first ? first->GetLeft() : 0);
            }
        }
    }
    return x;
}

std::int16_t CBar::StepX(int position, int step) {
    // A zero step would keep the walk below on one position forever.
    if (step == 0) return std::int16_t(position);
    const int x0 = FractionToX(position);
    // Positions run from 0 to 1024: a bar without width never gives another x, so the walk
    // ends at the bar's edge and the position moves by one step.
    for (int p = position + step; p >= 0 && p <= 1024; p += step)
        if (FractionToX(p) != x0) return std::int16_t(p);
    return std::int16_t(position + step);
}

// Gives the onset, not the end, of the voice's last note or rest placed before the limit, or 0
// when there is none.
int CBar::GetVoiceTimeBefore(int track, int voice, int limit) {
    CScore* score = GetScore();
    CTrkBar* tb = score ? score->GetTrkBar(track, GetIndex()) : nullptr;
    if (!tb || !tb->GetItems()) return 0;
    int time = 0;
    trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
        if (item->IsRemoved() || item->VoiceField() != voice || !item->IsNoteOrRest()) return true;
        if (rec::Get<std::uint8_t>(item, 18) & 0x02) return true;  // a grace item
        // Returning false ends the walk at the voice's first item at or past the limit, which
        // relies on a voice's items being stored in rising position.
        if (item->PositionField() >= limit) return false;
        time = int(NoteOnsetTime(*item));
        return true;
    });
    return time;
}
