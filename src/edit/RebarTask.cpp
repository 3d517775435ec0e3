#include "edit/RebarTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/ModelGlobals.h"
#include "model/BarItem.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarTimes.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Beaming.h"
#include "notation/NoteBase.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {

constexpr int kRebarBarCountChanged = 4319;
constexpr int kRebarMaxBars = 32767;
// MIDI data records: copied back as they are.
constexpr int kLastItemCode = 169;
// A bar's cuts are bounded by what its run can hold: a loop past this means damage.
constexpr int kMaxCutsPerBar = 4096;

bool HasEnd(const CBarItem* item) { return item->IsBeam() || CTieType::IsTwoEndedCode(item->TypeCode()); }

// The first live note or rest that runs over the bar line at `meter` (a rest at the bar's start
// fills the bar, whatever its value).
// The bar is current: a whole-bar value lasts it.
CBarItem* FirstOverflowing(CTrkBar* tb, int meter) {
    CBarItem* found = nullptr;
    const int barLength = g_model.currentBar ? g_model.currentBar->GetLength() : 1920;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (found || !item->IsNoteOrRest()) return;
        if (item->IsRest() && item->TimeField() == 0) return;
        if (item->TimeField() + int(std::lround(NoteDuration(*static_cast<CRawHead*>(item), barLength))) > meter) found = item;
    });
    return found;
}


// What the end of a track bar's repair finds already done, when neither a cut nor a new beam
// changed the bar since its re-timing: `filled`, every voice the bar holds runs from the bar's
// start to its meter without a gap or an overlap, so the gap fill would find nothing (the gap
// fill's own walk and tolerance); `timed`, besides, re-timing the bar again would write what the
// re-timing before the accidentals wrote. The accidentals change only heads, and the re-timing
// reads of a head only its play start: in the order of notes at one time (which no two notes
// share here), of one column (where no voice has two notes or rests) and of the note a hairpin
// or a performance note follows (none here); and a bar without a pick-up's shift, a grace note's
// spread or a tuplet gives each voice its times from its own notes and rests alone.
struct Settled {
    bool filled = false;
    bool timed = false;
};

Settled SettledBar(CTrkBar* tb, const bool holds[8]) {
    constexpr double kGapTolerance = 0.0001;
    Settled found;
    CBar* bar = tb->GetBar();
    if (!bar) return found;
    const double start = tb->GetPickupOffset();
    double cursor[8];
    std::fill(std::begin(cursor), std::end(cursor), start);
    int lastPosition[8] = {};
    bool seen[8] = {};
    bool filled = true, plain = !bar->HasBarFlag(CBar::kShortBarBit);
    int lastNoteTime = 0;
    bool anyNote = false;
    NoteDurations durations;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!filled) return;
        if (item->IsTuplet() || item->IsCresc() || item->IsRawNote()) plain = false;
        if (!item->IsNoteOrRest()) return;
        const int v = item->VoiceField();
        if (v < 0 || v >= 8 || entry::IsGrace(item) || entry::TupletCount(item) != 0) {
            filled = false;
            return;
        }
        const int time = item->TimeField();
        if (seen[v] && item->PositionField() <= lastPosition[v]) plain = false;
        seen[v] = true;
        lastPosition[v] = item->PositionField();
        if (item->IsNote()) {
            if (anyNote && time == lastNoteTime) plain = false;
            anyNote = true;
            lastNoteTime = time;
        }
        if (!holds[v]) return;
        if (time < cursor[v] - kGapTolerance || time > int(std::floor(cursor[v] + kGapTolerance))) {
            filled = false;
            return;
        }
        cursor[v] = time + durations.Of(*item);
    });
    const int meter = tb->GetMeterLength();
    for (int v = 0; v < 8 && filled; ++v)
        if (holds[v] && cursor[v] < meter - kGapTolerance) filled = false;
    found.filled = filled;
    found.timed = filled && plain;
    return found;
}
}  // namespace

int CRebarTask::MeasuredLength(int b) {
    CBar* bar = score->GetBar(b);
    // A whole-bar rest lasts as long as the current bar: the measured bar is made current, never
    // measured against one that earlier work (or an undo since freed) left there.
    bar->MakeCurrent();
    const int kept = bar->GetContentLength();
    const int measured = bar->MeasureContents();
    bar->SetContentLength(kept);
    return measured;
}

int CRebarTask::EndTicks(int t, int b, CBarItem* item) {
    int bars = 0, position = 0;
    if (item->IsBeam()) {
        if (item->RecordSizeField() < CBeam::kSize) return item->TimeField();
        bars = static_cast<CBeam*>(item)->BarSpanField();
        position = static_cast<CBeam*>(item)->EndPositionField();
    } else {
        bars = CTieType::Of(item)->EndBarOffset();
        position = CTieType::Of(item)->EndPositionField();
    }
    const int endBar = std::clamp(b + std::max(bars, 0), 0, score->GetBarCount() - 1);
    int ticks = 0;
    for (int k = b; k < endBar; ++k) {
        const int inRun = k - firstBar;
        ticks += inRun >= 0 && inRun < int(oldLengths.size()) ? oldLengths[std::size_t(inRun)] : score->GetBar(k)->GetLength();
    }
    // The end lies on the note or rest of the item's voice at its end position, else where the
    // position falls in the bar.
    const int voice = item->VoiceField();
    int at = -1;
    trkbar::ForEachLiveItem(score->GetTrkBar(t, endBar), [&](CBarItem* r) {
        if (at < 0 && r->IsNoteOrRest() && r->VoiceField() == voice && r->PositionField() == position) at = r->TimeField();
    });
    if (at < 0) at = score->GetBar(endBar)->FractionToTick(position);
    return ticks + at;
}

void CRebarTask::TakeOut(std::vector<TrackTaken>* taken) {
    const int tracks = score->GetTrackCount();
    taken->assign(std::size_t(tracks), TrackTaken{});
    for (TrackTaken& track : *taken) track.barStarts.reserve(std::size_t(lastOld - firstBar + 2));
    // Each bar is made current once, for its first track: the re-timing and the reading of ends
    // below make no other bar current and change no bar's own items or tempo, which is all that
    // making it current again would write. A score with bars or pages still to lay out does
    // that layout when a bar is made current: there every track bar is made current as it comes.
    const bool settled = !score->HasPendingBars() && !score->HasPendingLayout();
    // Every record is read, its end included, before any bar is emptied: an end may lie in a
    // later bar of the run.
    for (int b = firstBar; b <= lastOld; ++b)
        for (int t = 0; t < tracks; ++t) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (settled && t > 0) tb->SetCurrentInCurrentBar();
            else tb->SetCurrent();
            // Timed again only where its times may not stand: a bar whose records stand as the
            // re-timing leaves them gives them as they are.
            trkbar::RecalcTimesUnlessStanding(tb);
            TrackTaken& out = (*taken)[std::size_t(t)];
            out.barStarts.push_back(out.records.size());
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                Taken r;
                r.offset = out.bytes.size();
                r.size = item->RecordSizeField();
                out.bytes.insert(out.bytes.end(), item->Bytes(), item->Bytes() + r.size);
                if (item->TypeCode() <= kLastItemCode && HasEnd(item)) r.endTicks = EndTicks(t, b, item);
                out.records.push_back(r);
            });
        }
    for (TrackTaken& track : *taken) track.barStarts.push_back(track.records.size());
    for (int b = firstBar; b <= lastOld; ++b) {
        if (!SaveBar(b)) ThrowOutOfMemory();
        for (int t = 0; t < tracks; ++t) {
            if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
            CTrkBar* tb = score->GetTrkBar(t, b);
            // Emptying a run asks nothing of the current bar, and the reading above made each of
            // these bars current last, leaving the last one current.
            if (!settled) tb->SetCurrent();
            trkbar::ForEachLiveItem(tb, [](CBarItem* item) { item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)); });
            tb->Compact();
        }
    }
}

bool CRebarTask::PutBack(Pour& pour, const CBarItem* source, const Taken& record, int at) {
    CBar* bar = score->GetBar(pour.bar);
    // The target moves on while the time lies past its bar line; past the score's last bar a bar
    // is appended. The records bound for the bar it leaves go in first: the run of every bar
    // before the target is whole when a bar is appended.
    if (at >= pour.start + bar->GetMeterLength() && !Flush(pour)) return false;
    while (at >= pour.start + bar->GetMeterLength()) {
        pour.start += bar->GetMeterLength();
        if (pour.bar == score->GetBarCount() - 1) {
            // The append finds the bar the pour made current last current, as it always did.
            MakeDeferredCurrent();
            if (score->GetBarCount() >= kRebarMaxBars || !score->AppendBar(false)) return false;
            score->Reindex();
            score->GetBar(pour.bar + 1)->SetContentLength(score->GetBar(pour.bar + 1)->GetMeterLength());
        }
        bar = score->GetBar(++pour.bar);
    }
    Poured p;
    p.source = source;
    p.size = record.size;
    p.time = at - pour.start;
    if (source->TypeCode() <= kLastItemCode) {
        if (HasEnd(source)) {
            // The end, from the record's own new bar (its old bar started at `at` less its old
            // time): a beam stops at the bar line (its bar is beamed again), another item counts
            // the bars it now spans.
            int end = record.endTicks + (at - source->TimeField()) - pour.start;
            int bars = 0;
            const int meter = bar->GetMeterLength();
            if (source->IsBeam() && end >= meter) {
                end = meter;
                auto& marks = rebeam[std::size_t(pour.track)];
                const std::size_t k = std::size_t(pour.bar - firstBar);
                if (k >= marks.size()) marks.resize(k + 1, 0);
                marks[k] = 1;
            } else {
                while (pour.bar + bars < score->GetBarCount() - 1 && end >= score->GetBar(pour.bar + bars)->GetMeterLength())
                    end -= score->GetBar(pour.bar + bars++)->GetMeterLength();
            }
            p.endBars = bars;
            p.endPosition = score->GetBar(pour.bar + bars)->TickToLinearFraction(end);
        }
        p.position = bar->TickToLinearFraction(p.time);
    }
    pour.pending.push_back(p);
    return true;
}

void CRebarTask::MakeDeferredCurrent() {
    CTrkBar* tb = deferredCurrent;
    deferredCurrent = nullptr;
    if (tb && (g_model.currentTrkBar != tb || g_model.currentBar != tb->GetBar())) tb->SetCurrent();
}

void CRebarTask::Finish(CBarItem* item, const Poured& p) {
    item->SetTimeField(std::int16_t(p.time));
    if (item->TypeCode() > kLastItemCode) return;
    if (HasEnd(item)) {
        item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kRelayoutBit));
        item->SetEnd(p.endBars, p.endPosition);
    }
    item->SetPositionField(p.position);
}

bool CRebarTask::Flush(Pour& pour) {
    if (pour.pending.empty()) return true;
    CTrkBar* tb = score->GetTrkBar(pour.track, pour.bar);
    CBar* bar = score->GetBar(pour.bar);
    ItemBlock* block = tb->Block();
    const std::uint8_t* base = block->Address();
    const std::uint32_t length = tb->GetRunLength();
    // The bar is empty (its run the end record alone, as the take-out and an append leave it)
    // and every record a whole head long: the run is laid out as putting them in one by one
    // leaves it, each in front of the first record before it of its time or later, and grown
    // once.
    std::uint64_t added = 0;
    bool whole = base && trkbar::RecordSizeAt(base, 0, length) && trkbar::IsEndRecord(base);
    for (const Poured& p : pour.pending) {
        whole = whole && p.size >= CBarItem::kHeadEnd && !p.source->IsRemoved();
        added += std::uint64_t(p.size);
    }
    whole = whole && added + length <= 0x7FFFFFFFu;
    if (!whole) {
        // The records of a bar go in one after another: the bar is made current for them, and
        // nothing in between makes another one current.
        deferredCurrent = nullptr;
        if (g_model.currentTrkBar != tb || g_model.currentBar != bar) tb->SetCurrent();
        for (const Poured& p : pour.pending) {
            CBarItem* item = tb->InsertSpace(p.time, p.size);
            if (!item) return false;
            std::memcpy(item, p.source, std::size_t(p.size));
            Finish(item, p);
        }
        pour.pending.clear();
        return true;
    }
    order.clear();
    for (std::size_t i = 0; i < pour.pending.size(); ++i) {
        const int time = pour.pending[i].time;
        auto in = std::find_if(order.begin(), order.end(),
                               [&](std::size_t k) { return std::int16_t(pour.pending[k].time) >= time; });
        order.insert(in, i);
    }
    // Laying the run out asks nothing of the current bar: the bar is only noted as the one the
    // pour made current last, and made current when something after it asks (an append), or
    // not at all (the repair makes every poured bar current again before reading it; making a
    // bar current writes nothing of it but what its own items give, and the pour changes none).
    deferredCurrent = tb;
    if (!block->Resize(length + std::uint32_t(added))) return false;
    std::uint8_t* run = block->Address();
    std::memmove(run + added, run, length);
    std::uint32_t offset = 0;
    for (std::size_t k : order) {
        const Poured& p = pour.pending[k];
        auto* item = ItemCast<CBarItem>(run + offset);
        std::memcpy(item, p.source, std::size_t(p.size));
        Finish(item, p);
        offset += std::uint32_t(p.size);
    }
    pour.pending.clear();
    return true;
}

void CRebarTask::Repair(int lastNew) {
    const int tracks = score->GetTrackCount();
    // Each track's bars are repaired in order, and the repair moves no clef or key signature:
    // each bar's clef and key at its start go on from the bar before's.
    CTrkBar::ClefKeyStarts carried;
    // And which bars of the tracks either side draw a head on another staff, found once a bar:
    // the repair writes no head onto another staff, but for the pieces of a note cut across a
    // bar line (or moved past it), which go into the same track's later bars, whose note is then
    // forgotten (see below).
    CTrkBar::CrossStaffHeadsKnown crossKnown;
    for (int t = 0; t < tracks; ++t)
        for (int b = firstBar; b <= lastNew && b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            tb->SetCurrent();
            tb->RecalcCurrent(0);
            // A voice whose poured items leave room before one of them (a voice that begins
            // after the bar's start, or ended early in an old bar) is rested there first:
            // re-timed from its items' order alone, its notes would move earlier. Grace notes
            // take no time: they neither open nor close such room. The same walk notes the voices
            // the bar holds: the repair below cuts and beams them but adds or takes away none.
            // A whole-bar value lasts the current bar, as everywhere.
            const int barLength = g_model.currentBar ? g_model.currentBar->GetLength() : 1920;
            bool spaced[8] = {};
            bool holds[8] = {};
            int reached[8] = {};
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (!item->IsNoteOrRest()) return;
                const int v = item->VoiceField() & 7;
                holds[v] = true;
                if (entry::IsGrace(item)) return;
                if (item->TimeField() > reached[v]) spaced[v] = true;
                reached[v] = std::max(reached[v], item->TimeField() + int(std::lround(NoteDuration(*static_cast<CRawHead*>(item), barLength))));
            });
            if (std::find(std::begin(spaced), std::end(spaced), true) != std::end(spaced)) {
                for (int v = 0; v < 8; ++v)
                    if (spaced[v] && !tb->FillGaps(v, false, false, false)) ThrowOutOfMemory();
                tb = score->GetTrkBar(t, b);
                tb->SetCurrent();
                // The rests take their places by time, as the poured items did: the bar's columns
                // are still those of its old contents, and the re-timing goes by place.
                CBar* bar = score->GetBar(b);
                trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                    if (item->IsNoteOrRest() && !entry::IsGrace(item) && spaced[item->VoiceField() & 7])
                        item->SetPositionField(bar->TickToLinearFraction(item->TimeField()));
                });
            }
            // The pour gave each record its time: where they stand as the re-timing leaves them,
            // it would only forget the track's share of the bar's contents.
            trkbar::RecalcTimesUnlessStanding(tb);
            const int meter = score->GetBar(b)->GetMeterLength();
            bool cut = false;
            for (int cuts = 0; cuts < kMaxCutsPerBar; ++cuts) {
                tb = score->GetTrkBar(t, b);
                // Made current again only when something since made another bar current: the
                // re-timing and the cuts change none of the bar's own items, which is all that
                // making it current again would write.
                if (g_model.currentTrkBar != tb || g_model.currentBar != score->GetBar(b)) tb->SetCurrent();
                CBarItem* over = FirstOverflowing(tb, meter);
                if (!over) break;
                if (!tb->InsertAcrossBars(over)) ThrowOutOfMemory();
                cut = true;
                // The pieces may carry a head drawn on another staff into this track's later bars.
                if (crossKnown.score == score) crossKnown.ForgetFrom(t, b + 1);
            }
            // The accidentals' walk makes its bar current itself.
            tb = score->GetTrkBar(t, b);
            tb->RecalcAccidentals();
            const std::size_t k = std::size_t(b - firstBar);
            const bool beamed = k < rebeam[std::size_t(t)].size() && rebeam[std::size_t(t)][k];
            if (beamed) {
                for (int v = 0; v < 8; ++v) {
                    tb = score->GetTrkBar(t, b);
                    g_beamContext.Init(tb, 1, 0);
                    g_beamContext.AutoBeam(t, v, 0, 32767);
                }
                tb = score->GetTrkBar(t, b);
                tb->SetCurrent();
            }
            // Every voice the bar holds adds up to the meter: what the pour left empty of it (a
            // bar whose old contents ran short, the end of the last poured bar) is rested. A bar
            // no cut or beam changed since its re-timing is left as it is when that is all already
            // so: the run is still in order, and of the gap fill only its note of the voices in
            // use remains to be written.
            const Settled settled = cut || beamed ? Settled{} : SettledBar(tb, holds);
            if (settled.filled) {
                if (g_model.currentTrkBar != tb || g_model.currentBar != score->GetBar(b)) tb->SetCurrent();
                tb->GetVoiceStats(nullptr, false);
            } else {
                for (int v = 0; v < 8; ++v)
                    if (holds[v] && !tb->FillGaps(v, false, false, false)) ThrowOutOfMemory();
            }
            if (!settled.timed) tb->RecalcTimes(nullptr, nullptr);
            // Every track's bar was timed at the end of its own pass, and nothing since changed it.
            if (t == tracks - 1) score->GetBar(b)->Respace(true);
        }
}

bool CRebarTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0) {
        undoable = 0;
        return true;
    }
    const int lastBar = score->GetBarCount() - 1;
    int b = std::clamp<int>(document->location.barIndex, 0, lastBar);
    // A short bar (a pick-up) keeps its length: the run starts after it.
    while (score->GetBar(b)->HasBarFlag(CBar::kShortBarBit) && b < lastBar) ++b;
    // The measure leaves the bar as it found it: the first bar's length is measured once.
    const int firstLength = MeasuredLength(b);
    if (firstLength == score->GetBar(b)->GetMeterLength()) {
        undoable = 0;
        return true;
    }
    // The run: from the bar on, until the excess over the meters is used up again, or the end.
    firstBar = b;
    oldLengths.clear();
    int excess = 0;
    for (int k = b;; ++k) {
        oldLengths.push_back(k == b ? firstLength : MeasuredLength(k));
        excess += oldLengths.back() - score->GetBar(k)->GetMeterLength();
        lastOld = k;
        if (excess == 0 || k == lastBar) break;
    }
    const int tracks = score->GetTrackCount();
    // The whole layout and every bar from the run on come back on undo, appended bars gone.
    if (!SaveAll() || !SaveTrackBarRange(0, firstBar, tracks - 1, lastBar)) ThrowOutOfMemory();
    StartWaitCursor(true);
    SetLayoutChanged(true);
    std::vector<TrackTaken> taken;
    TakeOut(&taken);
    int lastNew = lastOld;
    // Each append reindexes the pages it reflows; the whole score is reindexed once after the
    // last (a reindex per append walks every bar each time).
    while (excess > 0) {
        if (score->GetBarCount() >= kRebarMaxBars || !score->AppendBar(false)) {
            StartWaitCursor(false);
            ThrowOutOfMemory();
        }
        excess -= score->GetBar(score->GetBarCount() - 1)->GetMeterLength();
        ++lastNew;
    }
    if (lastNew > lastOld) score->Reindex();
    for (int k = firstBar; k <= lastNew; ++k) score->GetBar(k)->SetContentLength(score->GetBar(k)->GetMeterLength());
    rebeam.assign(std::size_t(tracks), std::vector<std::uint8_t>(std::size_t(score->GetBarCount() - firstBar + 1), 0));
    deferredCurrent = nullptr;
    for (int t = 0; t < tracks; ++t) {
        Pour pour{t, firstBar, 0};
        int source = 0;
        const TrackTaken& track = taken[std::size_t(t)];
        for (int k = firstBar; k <= lastOld; ++k) {
            const std::size_t bar = std::size_t(k - firstBar);
            for (std::size_t i = track.barStarts[bar]; i < track.barStarts[bar + 1]; ++i) {
                const Taken& r = track.records[i];
                const auto* record = reinterpret_cast<const CBarItem*>(track.bytes.data() + r.offset);
                const int at = source + record->TimeField();
                if (!PutBack(pour, record, r, at)) {
                    StartWaitCursor(false);
                    ThrowOutOfMemory();
                }
            }
            source += oldLengths[std::size_t(k - firstBar)];
        }
        if (!Flush(pour)) {
            StartWaitCursor(false);
            ThrowOutOfMemory();
        }
        lastNew = std::max(lastNew, pour.bar);
    }
    // The repair makes every bar current before it reads it.
    deferredCurrent = nullptr;
    Repair(lastNew);
    // No bar before the run changed: the recalculation starts at the system before it.
    score->RecalcBarsFromBar(firstBar);
    // The bars' new widths fill their systems again.
    const int firstLine = score->GetBar(firstBar)->GetLine() ? score->GetBar(firstBar)->GetLine()->GetIndex() : 0;
    for (int s = firstLine; s < score->GetLineCount(); ++s) score->GetLine(s)->Rejustify(true);
    StartWaitCursor(false);
    // Appending bars moved the insertion point to the end: it goes back to the run's start.
    document->SetCurrentBar(firstBar, false);
    document->OnCommandRange(kRebarBarCountChanged);
    return true;
}
