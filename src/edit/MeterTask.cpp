#include "edit/MeterTask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/MeterDlg.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"

namespace {
// The time signature's display bit that only a run's first bar keeps.
constexpr std::uint8_t kMeterDisplayBit4 = 0x10;
// The display bit of the large signature drawn across the staves, and a track's switch that
// shows the time signature.
constexpr std::uint8_t kLargeSignature = 0x80, kTrackShowsMeter = 0x04;

void PutWords(CBar* bar, const std::uint8_t* words) {
    std::memcpy(bar->Bytes() + CBar::kMeterDisplayWord, words, HollywoodStyle::kWordsSize);
}

void ClearMeterDisplay(CBar* bar, std::uint8_t bits) {
    Meter* m = bar->GetMeter();
    m->SetDisplayFlags(std::uint8_t(m->GetDisplayFlags() & ~bits));
}
}  // namespace

bool CAddMeterTask::Prepare() {
    if (!score || !document || score->GetBarCount() <= 0) return false;
    const int count = score->GetBarCount();
    const int at = std::clamp<int>(document->location.barIndex, 0, count - 1);
    CBar* bar = score->GetBar(at);
    option = bar->HasBarFlag(CBar::kShortBarBit) ? 1 : 0;
    working = *bar->GetMeter();
    first = std::int16_t(at);
    int b = at + 1;
    for (; b < count; ++b) {
        CBar* next = score->GetBar(b);
        if (next->HasBarFlag(CBar::kShowsMeterBit) || !next->GetMeter()->Matches(working)) break;
    }
    last = std::int16_t(b - 1);
    int selFirst = 0, selLast = 0;
    if (document->GetSelectedBarRange(&selFirst, &selLast) && selFirst >= 0 && selFirst < count) {
        first = std::int16_t(selFirst);
        last = std::int16_t(std::clamp(selLast, selFirst, count - 1));
    }
    std::int16_t range[2] = {std::int16_t(first + 1), std::int16_t(last + 1)};
    // The dialog's tracks, the score's font and the bar's words; the score's own words kept.
    style = HollywoodStyle{};
    style.trackCount = score->GetTrackCount();
    style.score = score;
    for (int t = 0; t < std::min<int>(style.trackCount, HollywoodStyle::kTracks); ++t)
        style.trackShown[t] = (score->GetTrack(t)->GetDisplaySwitches() & kTrackShowsMeter) ? 1 : 0;
    style.font = score->staffLabelFont;
    std::memcpy(style.words, bar->Bytes() + CBar::kMeterDisplayWord, sizeof style.words);
    keptFont = score->staffLabelFont;
    std::memcpy(keptWords, score->largeMeterWords, sizeof keptWords);
    const Meter previous = first > 0 ? *score->GetBar(first - 1)->GetMeter() : Meter{};
    if (!RunDialog(range, count, previous)) return false;
    first = std::int16_t(std::clamp(range[0] - 1, 0, count - 1));
    last = std::int16_t(std::clamp(range[1] - 1, int(first), count - 1));
    return true;
}

bool CAddMeterTask::RunDialog(std::int16_t* range, int barCount, const Meter& previous) {
    CMeterDlg dlg(&working, &option, range, barCount, &previous, &style);
    return dlg.RunModal();
}

void CAddMeterTask::ApplyToRange(int leftFrom) {
    // Every track of the run is re-timed afterwards: all of them are saved. The runs of the bars
    // after the first left for later are written only by their steps, which save them first
    // (copying every run of half of 64 x 1,000 at once was over a quarter of the edit); the
    // first is saved now, as the bar before it, done now, may write into it.
    const int saveLast = std::min(last + 1, score->GetBarCount() - 1);
    if (!SaveTrackBarRangeLeavingRuns(0, first, score->GetTrackCount() - 1, saveLast, leftFrom + 1, saveLast))
        ThrowOutOfMemory();
    score->GetBar(first)->SetBarFlag(CBar::kShortBarBit, option != 0);
    PutWords(score->GetBar(first), style.words);
    // Each bar's contents are measured across every track: while one bar is measured the
    // processor is asked for the next bar's runs, each a block of its own (read one after
    // another, every run's first bytes were a wait on memory, two thirds of the measure over
    // half of 64 x 1,000).
    const int tracks = score->GetTrackCount();
    std::vector<CScore::TrkBarRow> rows(static_cast<std::size_t>(std::max(tracks, 0)));
    for (int t = 0; t < tracks; ++t) rows[std::size_t(t)] = score->GetTrkBarRow(t);
    for (int b = first; b <= last; ++b) {
        if (b < last)
            for (const CScore::TrkBarRow& row : rows)
                if (const CTrkBar* next = row.At(b + 1)) next->PrefetchItems();
        CBar* bar = score->GetBar(b);
        *bar->GetMeter() = working;
        bar->MeasureContents();
        bar->SetBarFlag(CBar::kFlag0, b == first);
        if (b != first) ClearMeterDisplay(bar, kMeterDisplayBit4);
    }
    if (CBar* after = score->GetBar(last + 1); after && after->GetMeter()->Matches(working)) {
        ClearMeterDisplay(after, Meter::kShown);
        after->SetBarFlag(CBar::kFlag0, false);
    }
}

void CAddMeterTask::ApplyToBar(int b) {
    // Every track of the bar is re-timed afterwards: all of them are saved.
    if (!SaveTrackBarRange(0, b, score->GetTrackCount() - 1, std::min(b + 1, score->GetBarCount() - 1)))
        ThrowOutOfMemory();
    CBar* bar = score->GetBar(b);
    bar->SetBarFlag(CBar::kShortBarBit, option != 0);
    bar->SetBarFlag(CBar::kFlag0, false);
    PutWords(bar, style.words);
    if (b > 0 && score->GetBar(b - 1)->GetMeter()->Matches(working))
        bar->SetBarFlag(CBar::kFlag0, (working.GetDisplayFlags() & Meter::kShown) != 0);
    *bar->GetMeter() = working;
    if (!bar->IsLast())
        if (CBar* after = score->GetBar(b + 1); after && after->GetMeter()->Matches(working)) {
            ClearMeterDisplay(after, Meter::kShown | kMeterDisplayBit4);
            after->SetBarFlag(CBar::kFlag0, false);
        }
}

void CAddMeterTask::ApplyStyle() {
    score->staffLabelFont = style.font;
    std::memcpy(score->largeMeterWords, style.words, sizeof style.words);
    if (!(working.GetDisplayFlags() & kLargeSignature)) return;
    for (int t = 0; t < std::min<int>(score->GetTrackCount(), HollywoodStyle::kTracks); ++t) {
        CTrack* track = score->GetTrack(t);
        const std::uint8_t was = track->GetDisplaySwitches();
        track->SetDisplaySwitches(style.trackShown[t] ? std::uint8_t(was | kTrackShowsMeter)
                                                      : std::uint8_t(was & ~kTrackShowsMeter));
    }
}

void CAddMeterTask::SwapSnapshot() {
    if (score) {
        std::swap(score->staffLabelFont, keptFont);
        std::uint8_t words[HollywoodStyle::kWordsSize];
        std::memcpy(words, score->largeMeterWords, sizeof words);
        std::memcpy(score->largeMeterWords, keptWords, sizeof words);
        std::memcpy(keptWords, words, sizeof words);
    }
    CCruise::SwapSnapshot();
}

bool CAddMeterTask::Perform() {
    if (!score || !document) return true;
    wholeScore = 1;
    curBar = first;
    if (!SaveTracks()) ThrowOutOfMemory();
    // What every system's recalculation reads of the style: the font (a large signature's width
    // in every bar that shows one) and the tracks' switches (every staff's display bits).
    const FontRef fontBefore = score->staffLabelFont;
    std::uint8_t switchesBefore[HollywoodStyle::kTracks] = {};
    const int styledTracks = std::min<int>(score->GetTrackCount(), HollywoodStyle::kTracks);
    for (int t = 0; t < styledTracks; ++t) switchesBefore[t] = score->GetTrack(t)->GetDisplaySwitches();
    ApplyStyle();
    bool styleKept = std::memcmp(&fontBefore, &score->staffLabelFont, sizeof fontBefore) == 0;
    for (int t = 0; t < styledTracks && styleKept; ++t) styleKept = switchesBefore[t] == score->GetTrack(t)->GetDisplaySwitches();
    // The run's first bar (the insertion point's unless bars are selected).
    const int at = first;
    const Meter old = *score->GetBar(at)->GetMeter();
    working.Update();
    const bool changedMeter = working.GetNumerator() != old.GetNumerator() ||
                              working.GetDenominator() != old.GetDenominator() ||
                              working.GetGroupCount() != old.GetGroupCount() ||
                              option != (score->GetBar(at)->HasBarFlag(CBar::kShortBarBit) ? 1 : 0);
    // The bars from two pages past the last shown one on are left for the idle turns, or the
    // first reader that reaches them (see CScore::FirstBarLeftPending): over half of a large
    // score the respacing is nearly all of the edit. Nothing before the respacing moves a bar to
    // another page.
    const int end = std::min<int>(last + 1, score->GetBarCount());
    const int leftFrom = std::min(score->FirstBarLeftPending(first), end);
    if (last > first) ApplyToRange(leftFrom);
    else ApplyToBar(at);
    // What the recalculation carries from bar to bar changed from the run's first bar on: with
    // the style as it was, nothing before the bar changed, and the walk starts at the system
    // that holds the bar before it (which may take a courtesy signature); another font or other
    // switches change every system, and the whole score is walked (over half of 64 x 1,000
    // the walk of the bars before was a fifth of the edit). Its note of the bars without key
    // signatures is kept while the bars are respaced below, which adds or removes none: each
    // system justified again then takes its courtesy widths from the note instead of walking
    // every track's items of its bars (once for each bar respaced).
    const CScore::KeylessBarsKept keepKeyless(*score);
    score->Reindex();
    if (styleKept) score->RecalcBarsFromBar(first);
    else score->RecalcBars(false);
    // Each bar of the run respaced (when the meter changed) and its track bars re-timed, in
    // order; the bars left keep the note of the bars without key signatures that the
    // recalculation left, as the bars done now do, and save the bar and the next, which a step
    // may reach, before they write them.
    CScore* const walked = score;
    const auto respace = [walked, changedMeter](int b) {
        CBar* bar = walked->GetBar(b);
        if (!bar) return;
        if (changedMeter && bar->Respace()) {
            if (CLine* line = bar->GetLine()) line->Rejustify(true);
            // The justification changed the bar's width alone: only the track bars whose
            // positions depend on it are placed again (placing all of them again was a fifth
            // of the edit over half of 64 x 1,000).
            for (int t = 0; t < walked->GetTrackCount(); ++t) {
                CTrkBar* tb = walked->GetTrkBar(t, b);
                if (tb && (walked->wholeScorePasses || !tb->PositionsHoldAcrossWidths())) tb->RecalcPositions(-1);
            }
        }
        for (int t = 0; t < walked->GetTrackCount(); ++t) {
            CTrkBar* tb = walked->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            tb->RecalcTimes(nullptr, nullptr);
        }
    };
    for (int b = first; b < leftFrom; ++b) respace(b);
    if (leftFrom < end)
        score->LeaveBarsPending(leftFrom, end, [walked, respace, keyless = score->keylessBars, save = StepSaver()](int b) {
            save(b, b + 1);
            const CScore::KeylessBarsKept keep(*walked);
            walked->keylessBars = keyless;
            respace(b);
        });
    SetLayoutChanged(true);
    return true;
}
