// Bar recalculation: what each bar and staff inherits from the bars before it (clef, key and
// its display value, time signature, tempo), the widths that key and time signature changes
// take, the staves' display bits, the tempo map and the bars' start times in milliseconds.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/Globals.h"
#include "framework/LargePages.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/BarSpans.h"
#include "model/Clef.h"
#include "model/KeySig.h"
#include "model/Page.h"
#include "model/RunPrint.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"

namespace {

// What one staff carries from bar to bar.
struct RunningStaff {
    std::uint8_t clef = 0;
    std::uint8_t key = 0;
    std::uint8_t keyDisplay = 0;
};

// Bits of the staff's display byte that the recalculation derives.
constexpr std::uint8_t kStaffKeySuppressed = 0x02;
constexpr std::uint8_t kStaffBit2 = 0x04;
constexpr std::uint8_t kStaffHidesMeter = 0x08;
constexpr std::uint8_t kStaffClefShown = 0x20;
constexpr std::uint8_t kStaffMeterShown = 0x40;

// Track display switches read here.
constexpr std::uint8_t kTrackShowsClef = 0x02;
constexpr std::uint8_t kTrackShowsMeter = 0x04;
constexpr std::uint8_t kTrackShowsKey = 0x08;
constexpr std::uint8_t kTrackClefOnlyAtStart = 0x80;

// Meter display flags read here: shown, additive groups shown, courtesy at a system's end.
constexpr std::uint8_t kMeterShownBits = 0x03;
constexpr std::uint8_t kMeterCourtesyBit = 0x10;

constexpr int kAccidentalWidth = 120;
constexpr int kNaturalWidth = 90;

// The tempo map as the bars build it, one after another: each bar's start (an entry that
// inherits the tempo in force), then its own tempo marks. Every entry added is counted; one
// that lands among the entries already there (a time not after the last) is noted with where
// it landed.
struct TempoWalk {
    struct Landing {
        int add;
        int index;
    };
    TempoMap& map;
    const std::vector<std::int32_t>& startTicks;
    int tempo = 0;
    int unit = 3;
    bool dotted = false;
    int adds = 0;
    bool addFailed = false;
    std::vector<Landing> landings;

    void Add(const TempoMap::Entry& entry) {
        const int n = map.Count();
        if (n > 0 && map.Get(n - 1).time >= entry.time) {
            int at = n - 1;
            while (at > 0 && map.Get(at - 1).time >= entry.time) --at;
            landings.push_back({adds, at});
        }
        ++adds;
        if (!map.Add(entry)) addFailed = true;
    }
    // From bar 0: the map holds the first bar's tempo only.
    void Restart(int firstBarTempo) {
        map.Reset();
        landings.clear();
        tempo = firstBarTempo;
        unit = 3;
        dotted = false;
        Add({0, 0, TempoToQuarterTempo(tempo, unit, dotted), tempo});
    }
    // What a bar takes from the tempo in force, and its start's entry.
    void BarStart(int barIndex, CBar* bar) {
        const std::int32_t barStart = startTicks[std::size_t(barIndex)];
        // A bar's start enters the map as an entry that inherits the tempo in force; where
        // an entry already stands at that time (a bar of no length, a mark at the bar line)
        // it keeps its own tempo instead of being overwritten with none.
        if (barIndex > 0 && !(map.Count() > 0 && map.Get(map.Count() - 1).time == barStart))
            Add({std::int16_t(barIndex), barStart, 0, 0});
        rec::Put<std::int32_t>(bar, CBar::kStepNoteValue, unit);
        rec::Put<std::int32_t>(bar, CBar::kStepDotted, dotted ? 1 : 0);
    }
    // The bar's own tempo marks.
    void Marks(int barIndex, CBar* bar) {
        const std::int32_t barStart = startTicks[std::size_t(barIndex)];
        if (CItemArray* items = bar->GetItemArray())
            for (int i = 0, count = items->GetCount(); i < count; ++i) {
                auto* item = static_cast<CBarItem*>(items->GetAt(i));
                if (!item || item->IsRemoved() || item->TypeCode() != CTempo::kTypeCode) continue;
                const auto* mark = static_cast<CTempo*>(item);
                unit = mark->GetBeatUnit();
                dotted = mark->IsDotted();
                tempo = TempoInRange(mark->GetValue());
                const int time = item->TimeField();
                Add({std::int16_t(barIndex), barStart + time, TempoToQuarterTempo(tempo, unit, dotted), tempo});
                if (time == 0) {
                    rec::Put<std::int32_t>(bar, CBar::kStepNoteValue, unit);
                    rec::Put<std::int32_t>(bar, CBar::kStepDotted, dotted ? 1 : 0);
                    bar->SetTempo(std::uint16_t(tempo));
                }
            }
    }
};

CStaff* StaffOf(CLine* line, int t) {
    CStaffArray* staves = line ? line->GetStaffArray() : nullptr;
    return staves && t >= 0 && t < staves->GetCount() ? static_cast<CStaff*>(staves->GetAt(t)) : nullptr;
}

void SetStaffBit(CStaff* staff, std::uint8_t bit, bool on) {
    staff->SetDisplay(on ? std::uint8_t(staff->GetDisplay() | bit) : std::uint8_t(staff->GetDisplay() & ~bit));
}

void MarkItemRemoved(CBarItem* item) { item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)); }

// The display bits of a staff at the start of a system, from its track's switches.
void DeriveStaffBits(CStaff* staff, CTrack* track, bool firstSystem) {
    const std::uint8_t d = track->GetDisplaySwitches();
    SetStaffBit(staff, kStaffHidesMeter, !(d & kTrackShowsMeter));
    if (!firstSystem && (d & kTrackClefOnlyAtStart))
        SetStaffBit(staff, kStaffClefShown, false);
    else
        SetStaffBit(staff, kStaffClefShown, (d & kTrackShowsClef) && !(staff->GetDisplay() & kStaffBit2));
    if (firstSystem)
        SetStaffBit(staff, kStaffKeySuppressed, !(d & kTrackShowsKey));
    else
        SetStaffBit(staff, kStaffKeySuppressed, !((d & kTrackShowsKey) && !track->IsKeyOnlyAtStart()));
    SetStaffBit(staff, kStaffMeterShown, firstSystem && !(staff->GetDisplay() & kStaffHidesMeter));
}

std::int16_t Word16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

// A key signature met on the walk, with the clef and key in force on its staff before it: its
// clef and previous key, whether it shows, the widths it takes in its bar (or the bar before),
// and the key it leaves in force. Kept out of the item walk, which meets few of them.
[[gnu::noinline]] void WalkKeySignature(CKeySig* key, RunningStaff& r, CStaff* staff, CBar* bar, CBar* before, bool systemStart,
                                        bool firstSystem) {
    key->SetClef(r.clef);
    key->SetPreviousKey(r.key);
    const int places = key->CountPlaces();
    if (key->IsKeyFlagged()) {
        bar->SetBarFlag(CBar::kCourtesyBit, true);
        bar->SetTrailingExtra(Word16(kAccidentalWidth * places));
        return;
    }
    key->SetFlag(CKeySig::kHiddenBit, false);
    if (key->TimeField() == 0 && key->GetKey() == r.key) {
        MarkItemRemoved(key);
        if (staff) staff->SetKeyColor(std::uint8_t(key->GetColor()));
    } else if (systemStart) {
        key->SetFlag(CKeySig::kHiddenBit, true);
        if (staff) {
            staff->SetKey(key->GetKey());
            staff->SetKeyColor(std::uint8_t(key->GetColor()));
        }
        if (firstSystem)
            MarkItemRemoved(key);
        else if ((key->GetFlags() & CKeySig::kCautionaryBit) && before)
            before->SetBarFlag(CBar::kCourtesyBit, true);
    } else {
        const bool naturalsBefore = (key->GetFlags() & CKeySig::kNoNaturalsBit) != 0;
        const int naturals = naturalsBefore ? key->CountNaturals() : 0;
        bar->SetKeySigWidth(std::max<int>(bar->GetKeySigWidth(), Word16(kAccidentalWidth * (places - naturals))));
        if (naturalsBefore && before) {
            before->SetTrailingExtra(std::max<int>(before->GetTrailingExtra(), Word16(kNaturalWidth * naturals)));
            before->SetBarFlag(CBar::kCourtesyBit, true);
        }
    }
    r.key = key->GetKey();
    r.keyDisplay = std::uint8_t(key->GetColor());
}

// What a bar's walk needs of it for each run besides the run's staff.
struct WalkContext {
    const BarItemBehaviour* const* spanningOf;  // each class's bar item behaviour, by class index
    std::uint32_t classCount;
    CBar* bar;
    CBar* before;
    bool systemStart;
    bool firstSystem;
};

// What the walk of one run found: the longest bar span of its live items, whether it holds a
// clef or key signature record (removed or not), and whether a live key signature.
struct RunFound {
    int span = 0;
    bool clefOrKey = false;
    bool keySeen = false;
};

// Walks a bar's run of a track: the bar spans of its items, and its clefs and key signatures
// with the staff's running values. A function of its own, so that its loop keeps what it needs
// at hand.
[[gnu::noinline]] RunFound WalkRun(const WalkContext& c, std::uint8_t* items, std::uint32_t length, RunningStaff& r, CStaff* staff) {
    int span = 0;
    bool clefOrKey = false, keySeen = false;
    trkbar::ForEachRecord(items, length, [&](CBarItem* item) {
        const int type = item->TypeCode();
        if (item->IsRemoved()) {
            clefOrKey = clefOrKey || type == CClef::kTypeCode || type == CKeySig::kTypeCode;
            return true;
        }
        // A class without bar item behaviour spans no bars.
        const std::uint32_t classIndex = item->ClassIndex();
        if (const BarItemBehaviour* behaviour = classIndex < c.classCount ? c.spanningOf[classIndex] : nullptr)
            span = std::max(span, behaviour->GetBarSpan(*item));
        if (type == CClef::kTypeCode) {
            clefOrKey = true;
            r.clef = static_cast<CClef*>(item)->GetCode();
            return true;
        }
        if (type != CKeySig::kTypeCode) return true;
        clefOrKey = keySeen = true;
        WalkKeySignature(static_cast<CKeySig*>(item), r, staff, c.bar, c.before, c.systemStart, c.firstSystem);
        return true;
    });
    return {span, clefOrKey, keySeen};
}

}  // namespace

void CScore::MoveRunNotes(int index, int delta) {
    const std::size_t tracksN = std::size_t(std::max(runNoteTracks, 0));
    const int barsBefore = barCount - delta;
    if (tracksN == 0 || index < 0 || index > barsBefore || runNotes.size() != std::size_t(barsBefore) * tracksN) {
        runNotes.clear();
        return;
    }
    const auto at = runNotes.begin() + std::ptrdiff_t(std::size_t(index) * tracksN);
    try {
        if (delta > 0) runNotes.insert(at, std::size_t(delta) * tracksN, RunNote{});
        else if (delta < 0) runNotes.erase(at, at + std::ptrdiff_t(std::size_t(std::min(-delta, barsBefore - index)) * tracksN));
    } catch (const std::bad_alloc&) {
        // Without room the notes go: the next walk reads every run.
        runNotes.clear();
    }
}

bool CScore::RunNotedWithoutClefOrKey(int track, int bar, const CTrkBar& run) const {
    const std::size_t tracksN = std::size_t(std::max(runNoteTracks, 0));
    if (tracksN != std::size_t(std::clamp<int>(trackCount, 0, kMaxTracks)) || track < 0 || std::size_t(track) >= tracksN ||
        bar < 0 || bar >= barCount || runNotes.size() != std::size_t(barCount) * tracksN)
        return false;
    return runNotes[std::size_t(bar) * tracksN + std::size_t(track)].Stands(run.Block()->Handle(), run.GetRunLength(),
                                                                            runNoteRound);
}

void CScore::GetNotedRunsOfBar(int bar, int tracks, CTrkBar** runs, bool* noted) {
    GetTrkBarsOfBar(bar, tracks, runs);
    const std::size_t tracksN = std::size_t(std::max(runNoteTracks, 0));
    const bool rowHolds = tracksN == std::size_t(std::clamp<int>(trackCount, 0, kMaxTracks)) && bar >= 0 && bar < barCount &&
                          runNotes.size() == std::size_t(barCount) * tracksN;
    // No note of the running round written since the rounds came round: none of it stands.
    const std::uint8_t running = runNoteRoundWritten == runNoteRound ? runNoteRound : 0;
    // The notes the last layout pass (or exchange walk) wrote of every run stand too while the
    // round that began as it ended runs: a walk since either noted the runs it read in that
    // round or began another, and a run a change wrote since holds its noted bytes only as
    // the same block and length (a key signature lengthens it).
    const std::uint8_t passed = rowHolds && runNoteRound == roundAfterPass ? NotesOfTheLastPass().round : 0;
    const RunNote* row = rowHolds && (running != 0 || passed != 0) ? runNotes.data() + std::size_t(bar) * tracksN : nullptr;
    if (!row) {
        std::fill_n(noted, std::max(tracks, 0), false);
        return;
    }
    // A note of another round, or of a clef or key, is answered before the run is looked at.
    for (int t = 0; t < tracks; ++t) {
        const std::uint8_t round = std::size_t(t) < tracksN ? row[t].round : 0;
        noted[t] = runs[t] && round != 0 && (round == running || round == passed) && !row[t].clefOrKey &&
                   row[t].Stands(runs[t]->Block()->Handle(), runs[t]->GetRunLength(), round);
    }
}

bool CScore::BarEditWalkMayWriteRun(int track, int bar, CTrkBar& run) const {
    if (!BarEditWalkReadsRun(track, bar, run)) return false;
    bool key = false;
    trkbar::ForEachLiveItem(&run, [&](CBarItem* item) { key = key || item->TypeCode() == CKeySig::kTypeCode; });
    return key;
}

void CScore::NewRunNoteRound() {
    if (++runNoteRound == 0) {
        // The rounds came round: no note of an earlier one may pass for the new one.
        runNoteRound = 1;
        ++roundWraps;
        std::fill(runNotes.begin(), runNotes.end(), RunNote{});
        std::fill(barRunsNotes.begin(), barRunsNotes.end(), BarRunsNote{});
    }
}

CScore::NotedRound CScore::NotesOfTheLastPass() const {
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);
    const NotedRound& ended = passRoundEnded;
    // Only while the round that began as the pass ended runs.
    if (ended.round == 0 || runNoteRound != roundAfterPass || roundWraps != wrapsAfterPass || wholeScorePasses || tracksN == 0 || ended.tracks != tracksN || runNoteTracks != tracksN ||
        runNotes.size() != std::size_t(std::max<int>(barCount, 0)) * std::size_t(tracksN))
        return {};
    return ended;
}

void CScore::RecalcAfterTrackExchange(NotedRound& noted, const int* outgoingTrack) {
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);
    const std::size_t bars = std::size_t(std::max<int>(barCount, 0));
    if (wholeScorePasses || passNotes != PassNotes::kNone || tracksN == 0) {
        noted = {};
        RecalcBars(false);
        return;
    }
    if (pendingBars) FinishPendingBars();
    const std::size_t from = std::size_t(std::clamp(noted.tracks, 0, kMaxTracks)), to = std::size_t(tracksN);
    // The notes of the operation's last walk stand while the rounds have not come round since
    // and no walk since wrote the notes of another number of tracks.
    const bool standing = noted.round != 0 && from > 0 && runNoteTracks == int(from) && runNotes.size() == bars * from &&
                          roundWraps == noted.serial;
    const std::uint8_t running = runNoteRound;
    std::uint8_t round = noted.round;
    std::uint32_t serial = noted.serial;
    try {
        if (!standing) {
            // A round of its own, of no note yet: the walk reads and notes every run.
            NewRunNoteRound();
            round = runNoteRound;
            serial = roundWraps;
            runNotes.resize(bars * to);
        } else {
            // Each incoming run's place takes the note of the place its bars came from, in place:
            // rows that grow from the last bar back, rows that shrink from the first on, each
            // row's stretches of tracks that came from a stretch together copied at once. The
            // walk takes the notes of their round, as the notes of the running one.
            struct Stretch {
                std::size_t to, from, count;
            };
            std::array<Stretch, kMaxTracks> stretches;
            std::array<std::size_t, kMaxTracks> unpaired;
            std::size_t nStretches = 0, nUnpaired = 0;
            for (std::size_t t = 0; t < to; ++t) {
                const int o = outgoingTrack[t];
                if (o < 0 || std::size_t(o) >= from) {
                    unpaired[nUnpaired++] = t;
                } else if (nStretches > 0 && stretches[nStretches - 1].to + stretches[nStretches - 1].count == t &&
                           stretches[nStretches - 1].from + stretches[nStretches - 1].count == std::size_t(o)) {
                    ++stretches[nStretches - 1].count;
                } else {
                    stretches[nStretches++] = {t, std::size_t(o), 1};
                }
            }
            static_assert(std::is_trivially_copyable_v<RunNote>);
            if (to > from) runNotes.resize(bars * to);
            RunNote* const data = runNotes.data();
            const auto remap = [&](std::size_t b) {
                alignas(RunNote) std::uint8_t row[kMaxTracks * sizeof(RunNote)];
                std::memcpy(row, data + b * from, from * sizeof(RunNote));
                RunNote* out = data + b * to;
                for (std::size_t k = 0; k < nStretches; ++k)
                    std::memcpy(out + stretches[k].to, row + stretches[k].from * sizeof(RunNote), stretches[k].count * sizeof(RunNote));
                for (std::size_t k = 0; k < nUnpaired; ++k) out[unpaired[k]] = RunNote{};
            };
            // Every track paired with itself (an operation that kept every run): each row stays.
            const bool samePlaces = from == to && nUnpaired == 0 && nStretches == 1 && stretches[0].from == 0 && stretches[0].to == 0;
            if (!samePlaces && to >= from)
                for (std::size_t b = bars; b-- > 0;) remap(b);
            else if (!samePlaces)
                for (std::size_t b = 0; b < bars; ++b) remap(b);
            if (to < from) runNotes.resize(bars * to);
            runNoteRound = round;
            runNoteRoundWritten = round;
        }
    } catch (const std::bad_alloc&) {
        // No room for the notes of the state coming in (nothing was moved): the whole walk.
        runNotes.clear();
        noted = {};
        RecalcBars(false);
        return;
    }
    runNoteTracks = tracksN;
    {
        // The walk takes the notes that stand, as the read's recalculation takes them, and notes
        // what it reads.
        const fw::ScopedGlobal<bool> noting(notingRuns, true);
        RecalcBars(false);
    }
    noted = {serial, round, tracksN};
    // The round ends: no other walk takes the notes by their runs' blocks, but the next
    // operation takes them as the last pass's while no other round began (every run of the
    // state brought in was noted or its note taken).
    if (standing) runNoteRound = running;
    NewRunNoteRound();
    NotedWalkEnded(noted);
}

void CScore::RecalcBars(bool flag) {
    // An edit recalculates the whole score when it changed what the passes carry from bar to
    // bar (a time signature, a clef or key, a tempo mark): the next bar edit's reindex starts
    // from bar 0 again.
    reindexStarts.clear();
    RecalcBarsFrom(flag, 0);
}

void CScore::RecalcBarsFromSystem(int firstSystem) { RecalcBarsFrom(false, firstSystem); }

int CScore::SystemHoldingBar(int bar) {
    int system = 0;
    while (system + 1 < lineCount && GetLine(system + 1) && GetLine(system + 1)->GetFirstBarIndex() <= bar) ++system;
    return system;
}

void CScore::RecalcBarsFromBar(int bar) {
    const int system = SystemHoldingBar(std::max(bar - 1, 0));
    // As RecalcBars: the next bar edit's reindex starts from bar 0 again.
    reindexStarts.clear();
    RecalcBarsFrom(false, wholeScorePasses ? 0 : system);
}

void CScore::RecalcBarsNotingRuns() {
    const fw::ScopedGlobal<bool> noting(notingRuns, true);
    RecalcBars(false);
    // Its notes carry no print: the idle turns after the open print them.
    printAheadBar = 0;
}

bool CScore::PrintNotedRunsAhead(double milliseconds) {
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);
    if (printAheadBar < 0 || printAheadBar >= barCount || wholeScorePasses || pendingBars || tracksN == 0 ||
        runNoteTracks != tracksN || runNotes.size() != std::size_t(barCount) * std::size_t(tracksN)) {
        printAheadBar = -1;
        return false;
    }
    const BarSpans spanning;
    std::vector<TrkBarRow> rows(static_cast<std::size_t>(tracksN));
    for (int t = 0; t < tracksN; ++t) rows[std::size_t(t)] = GetTrkBarRow(t);
    const auto start = std::chrono::steady_clock::now();
    for (int b = printAheadBar; b < barCount; ++b) {
        RunNote* const barNotes = runNotes.data() + std::size_t(b) * std::size_t(tracksN);
        for (int t = 0; t < tracksN; ++t) {
            RunNote& note = barNotes[t];
            if (note.printed || note.clefOrKey || !note.handle) continue;
            CTrkBar* tb = rows[std::size_t(t)].At(b);
            if (!tb || tb->Block()->Handle() != note.handle || tb->GetRunLength() != note.length) continue;
            CBarItem* items = tb->GetItems();
            if (!items) continue;
            // The span and the clefs and key signatures as the layout's walk would find them
            // in the bytes printed.
            int span = 0;
            bool clefOrKey = false;
            trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), note.length, [&](CBarItem* item) {
                const int type = item->TypeCode();
                clefOrKey = type == CClef::kTypeCode || type == CKeySig::kTypeCode;
                if (!clefOrKey && !item->IsRemoved()) span = std::max(span, spanning.Of(*item));
                return !clefOrKey;
            });
            if (clefOrKey || Word16(span) != note.span) continue;
            note.printed = true;
            note.print = runprint::Of(items, note.length);
        }
        if ((b & 7) == 7 &&
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= milliseconds) {
            printAheadBar = b + 1 < barCount ? b + 1 : -1;
            return printAheadBar >= 0;
        }
    }
    printAheadBar = -1;
    return false;
}

void CScore::KeepStaffClefsAfter(int track, int barIndex) {
    if (track < 0 || track >= std::clamp<int>(trackCount, 0, kMaxTracks)) return;
    const std::size_t slot = std::size_t(track) * 3;
    for (std::size_t s = 1; s < recalcStarts.size() && int(s) < lineCount; ++s) {
        RecalcStart& kept = recalcStarts[s];
        if (kept.firstBar <= barIndex || kept.staves.size() <= slot) continue;
        CLine* line = GetLine(int(s));
        if (!line || line->GetFirstBarIndex() != kept.firstBar) continue;
        if (CStaff* staff = StaffOf(line, track)) kept.staves[slot] = staff->GetClef();
    }
}

int CScore::RecalcBarsFrom(bool flag, int firstSystem) {
    if (pendingBars) FinishPendingBars();
    DropForgottenStarts();
    CBar* bar0 = GetBar(0);
    CLine* line0 = GetLine(0);
    if (!bar0 || !line0) return 0;
    ++recalculations;
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);

    // A walk from a later system needs what the last recalculation carried into it, with the
    // systems before it holding the bars they held then.
    const auto canStartAt = [&](int from) {
        if (wholeScorePasses || from <= 0 || from >= lineCount || from >= int(recalcStarts.size())) return false;
        // The systems' records one after another, without a look-up each.
        auto* systems = static_cast<std::uint8_t*>(lines->GetData());
        if (!systems || lines->GetCount() < lineCount) return false;
        for (int s = 0; s <= from; ++s) {
            const RecalcStart& r = recalcStarts[std::size_t(s)];
            const CLine* line = ItemCast<CLine>(systems + std::size_t(s) * CLineArray::kElementSize);
            if (line->GetFirstBarIndex() != r.firstBar || r.staves.size() != std::size_t(tracksN) * 3) return false;
            if (s < from && line->GetBarCount() != r.barCount) return false;
        }
        return recalcStarts[std::size_t(from)].firstBar < barCount;
    };
    const int from = canStartAt(firstSystem) ? firstSystem : 0;
    const int fromBar = from > 0 ? recalcStarts[std::size_t(from)].firstBar : 0;
    if (from > 0) ++partialRecalcs;

    // Running values from bar 0 and the staves of system 0, or from the start of `from`.
    std::vector<RunningStaff> running(static_cast<std::size_t>(tracksN));
    if (from > 0) {
        const std::vector<std::uint8_t>& kept = recalcStarts[std::size_t(from)].staves;
        for (int t = 0; t < tracksN; ++t)
            running[std::size_t(t)] = {kept[std::size_t(t) * 3], kept[std::size_t(t) * 3 + 1], kept[std::size_t(t) * 3 + 2]};
    } else {
        for (int t = 0; t < tracksN; ++t)
            if (CStaff* staff = StaffOf(line0, t)) running[std::size_t(t)] = {staff->GetClef(), staff->GetKey(), staff->GetKeyColor()};
    }
    Meter meter = *bar0->GetMeter();

    // The tempo walk and the timing resume at `from` where the last recalculation noted how
    // they stood at its first bar: the bars before are as it left them. Not where a bar's
    // length changed since without a recalculation: the starts it kept are not the bars' now.
    RecalcStart resume;
    const bool resumed = from > 0 && recalcStarts[std::size_t(from)].timed && recalcTicks.size() > std::size_t(fromBar) &&
                         !startTimesStale;
    if (resumed) resume = recalcStarts[std::size_t(from)];

    std::vector<std::int32_t>& startTicks = recalcTicks;
    CountStartTicks(resumed ? fromBar : 0);

    TempoWalk tempos{tempoMap, startTicks};
    if (resumed) {
        tempoMap.Truncate(resume.entries);
        tempos.adds = resume.adds;
        tempos.tempo = resume.tempo;
        tempos.unit = resume.unit;
        tempos.dotted = resume.dotted;
    } else {
        tempos.Restart(bar0->GetTempo());
    }
    // Without a resumed walk, the bars before `from` renew only what comes from the tempo in
    // force and their own tempo marks; the rest is as the last recalculation left it.
    for (int b = 0; b < fromBar && !resumed; ++b) {
        CBar* bar = GetBar(b);
        tempos.BarStart(b, bar);
        tempos.Marks(b, bar);
    }
    if (fromBar > 0) meter = *GetBar(fromBar - 1)->GetMeter();

    // The walk below notes the bars without key signatures, which the systems' justification
    // asks about; the note holds only while this recalculation runs.
    keylessBars.assign(std::size_t(std::max<int>(barCount, 0)), 0);
    if (fromBar > 0 && keylessNotes.size() == keylessBars.size())
        std::copy(keylessNotes.begin(), keylessNotes.begin() + fromBar, keylessBars.begin());
    struct ForgetKeyless {
        std::vector<std::uint8_t>& bars;
        bool keep;
        ~ForgetKeyless() {
            if (!keep) bars.clear();
        }
    } forget{keylessBars, keepKeylessBars};
    // A recalculation that treats system starts as inside a system notes no running values;
    // one from a later system keeps those of the systems before it.
    recalcStarts.resize(std::size_t(from));

    // Each track's bars and the walked system's staves, found once (the walk adds and removes
    // no bars or staves).
    std::vector<TrkBarRow> rows(static_cast<std::size_t>(tracksN));
    for (int t = 0; t < tracksN; ++t) rows[std::size_t(t)] = GetTrkBarRow(t);
    std::vector<CStaff*> staves(static_cast<std::size_t>(tracksN), nullptr);
    std::vector<CTrack*> trackRecords(static_cast<std::size_t>(tracksN), nullptr);
    for (int t = 0; t < tracksN; ++t) trackRecords[std::size_t(t)] = GetTrack(t);
    // Each class's bar item behaviour by class index, found once: the walk asks it of every item.
    const BarSpans spanning;
    const BarItemBehaviour* const* const spanningOf = spanning.Data();
    const std::uint32_t classCount = spanning.Count();

    // The runs' notes, one row of tracks per bar. A bar edit's walk takes the note of a run
    // that is still the one noted in this round and holds no clef or key signature, and notes
    // every run it reads; so do the walks of a layout pass, in the pass's own round (its first
    // walk, which reads every run as a whole walk does, takes none and hands the walks after it
    // to taking them). Any other walk starts a new round instead of noting: writing a note for
    // every run of the score made such walks slower, and the bar edits after them note what
    // they read.
    const bool passWalk = passNotes != PassNotes::kNone && !wholeScorePasses;
    const bool noting = passWalk && passNotes == PassNotes::kNoting;
    if (passWalk) passNotes = PassNotes::kTaking;
    const bool takeNotes = passWalk || ((barEditReflow || notingRuns) && !wholeScorePasses && !flag);
    const bool printing = noting && printingRuns;
    RunNote* notes = nullptr;
    if (takeNotes) {
        if (runNoteTracks != tracksN) runNotes.clear();
        runNoteTracks = tracksN;
        const std::size_t wanted = std::size_t(std::max<int>(barCount, 0)) * std::size_t(tracksN);
        if (runNotes.capacity() < wanted) {
            // Room for an eighth more bars, its pages faulted in with one call: the bar
            // insertions that follow move the notes up a row each, and grown at the first one
            // the notes were copied into fresh memory a fault per 4 KB (a fifth of the first
            // insertion after an open at 64 x 1,000).
            runNotes.reserve(wanted + wanted / 8 + std::size_t(tracksN));
            fw::PrefaultPages(runNotes.data(), runNotes.capacity() * sizeof(RunNote));
        }
        runNotes.resize(wanted);
        notes = runNotes.data();
        runNoteRoundWritten = runNoteRound;
    } else {
        NewRunNoteRound();
    }
    const std::uint8_t round = runNoteRound;
    runsRead = 0;
    // The notes of whole bars, in a layout pass only: its first walk writes them, the later
    // ones take them.
    BarRunsNote* barsNoted = nullptr;
    if (passWalk && notes) {
        barRunsNotes.resize(std::size_t(std::max<int>(barCount, 0)));
        barsNoted = barRunsNotes.data();
    }

    CLine* previous = nullptr;
    int previousIndex = -1;
    int barIndex = fromBar;
    for (int s = from; s < lineCount && barIndex < barCount; ++s) {
        CLine* line = GetLine(s);
        if (!line) break;
        {
            CStaffArray* lineStaves = line->GetStaffArray();
            const int n = lineStaves ? lineStaves->GetCount() : 0;
            for (int t = 0; t < tracksN; ++t) staves[std::size_t(t)] = t < n ? static_cast<CStaff*>(lineStaves->GetAt(t)) : nullptr;
        }
        const bool firstSystem = s == 0;
        if (!flag) {
            RecalcStart kept;
            kept.firstBar = barIndex;
            kept.barCount = line->GetBarCount();
            kept.entries = tempoMap.Count();
            kept.adds = tempos.adds;
            kept.tempo = tempos.tempo;
            kept.unit = tempos.unit;
            kept.dotted = tempos.dotted;
            // Three bytes a staff, written in one sized array.
            kept.staves.resize(running.size() * 3);
            std::uint8_t* into = kept.staves.data();
            for (const RunningStaff& r : running) {
                into[0] = r.clef;
                into[1] = r.key;
                into[2] = r.keyDisplay;
                into += 3;
            }
            recalcStarts.push_back(std::move(kept));
        }
        // Staves: the running clef, key and display value; display bits; the system's space,
        // from its widest shown staff as the page layout takes it.
        int space = 0;
        int fontSize = 0;
        for (int t = 0; t < tracksN; ++t) {
            CStaff* staff = staves[std::size_t(t)];
            if (!staff) continue;
            const RunningStaff& r = running[std::size_t(t)];
            staff->SetClef(r.clef);
            staff->SetKey(r.key);
            staff->SetKeyColor(r.keyDisplay);
            if (CTrack* track = trackRecords[std::size_t(t)]) DeriveStaffBits(staff, track, firstSystem);
            if (staff->SetsSystemSpace() && staff->GetLineSpacing() > space) {
                space = staff->GetLineSpacing();
                fontSize = staff->GetFontSize();
            }
        }
        if (space == 0)
            if (CStaff* staff = StaffOf(line, 0)) {
                space = staff->GetLineSpacing();
                fontSize = staff->GetFontSize();
            }
        line->SetSpace(space);
        line->SetFontSize(fontSize);
        line->SetFirstBarIndex(barIndex);
        line->SetFirstBar(this, barIndex);

        const int first = barIndex;
        for (int j = 0; j < line->GetBarCount() && barIndex < barCount; ++j, ++barIndex) {
            CBar* bar = GetBar(barIndex);
            CBar* before = barIndex > 0 ? GetBar(barIndex - 1) : nullptr;
            const bool systemStart = barIndex == first && !flag;
            tempos.BarStart(barIndex, bar);
            bar->SetKeySigWidth(0);
            bar->SetTrailingExtra(0);
            bar->SetBarFlag(CBar::kCourtesyBit, false);
            bar->SetBarFlag(CBar::kShowsMeterBit, false);
            int itemMaximum = 0;

            // Tempo marks among the bar's own items.
            tempos.Marks(barIndex, bar);

            // Clefs and key signatures of every track.
            bool keySeen = false;
            const WalkContext context{spanningOf, classCount, bar, before, systemStart, firstSystem};
            RunNote* const barNotes = notes ? notes + std::size_t(barIndex) * std::size_t(tracksN) : nullptr;
            // A later walk of the pass takes the note of a bar whose runs the first walk noted
            // without a clef or key signature, as it would take each run's.
            const bool barTaken = barsNoted && !noting && barsNoted[barIndex].round == round;
            if (barTaken) itemMaximum = barsNoted[barIndex].span;
            // Whether every run of the bar is noted without a clef or key signature.
            bool wholeBarNoted = true;
            // A walk that reads every run asks for the next bar's runs while it reads this
            // bar's: each run is a block of its own, and read one after another every run's
            // first bytes were a wait on memory.
            if ((!notes || noting) && barIndex + 1 < barCount)
                for (int t = 0; t < tracksN; ++t)
                    if (const CTrkBar* next = rows[std::size_t(t)].At(barIndex + 1)) next->PrefetchItems();
            for (int t = 0; t < tracksN && !barTaken; ++t) {
                CTrkBar* tb = rows[std::size_t(t)].At(barIndex);
                if (!tb) continue;
                const HGLOBAL handle = tb->Block()->Handle();
                const std::uint32_t length = tb->GetRunLength();
                if (barNotes && !noting) {
                    const RunNote& note = barNotes[t];
                    if (note.Stands(handle, length, round)) {
                        itemMaximum = std::max<int>(itemMaximum, note.span);
                        continue;
                    }
                }
                CBarItem* items = tb->GetItems();
                if (!items) {
                    if (barNotes) barNotes[t] = RunNote{};
                    continue;
                }
                // A layout pass's first walk takes the note of a run whose bytes print as when a
                // noting walk read them and hold no clef or key signature, from any round: what
                // the walk finds in such a run is a function of its bytes alone. A print, not the
                // run's block and length, since an edit may change an item in place.
                std::uint64_t print = 0;
                if (printing) {
                    print = runprint::Of(items, length);
                    const RunNote& note = barNotes[t];
                    if (note.PrintsAs(length, print)) {
                        itemMaximum = std::max<int>(itemMaximum, note.span);
                        barNotes[t] = RunNote{handle, length, note.span, false, round, true, print};
                        continue;
                    }
                }
                ++runsRead;
                const RunFound found = WalkRun(context, reinterpret_cast<std::uint8_t*>(items), length, running[std::size_t(t)],
                                               staves[std::size_t(t)]);
                itemMaximum = std::max(itemMaximum, found.span);
                keySeen = keySeen || found.keySeen;
                wholeBarNoted = wholeBarNoted && !found.clefOrKey;
                if (barNotes) barNotes[t] = RunNote{handle, length, Word16(found.span), found.clefOrKey, round, printing, print};
            }
            rec::Put<std::int16_t>(bar, CBar::kLongestItemSpan, Word16(itemMaximum));
            keylessBars[std::size_t(barIndex)] = keySeen ? 0 : 1;
            if (barsNoted && noting)
                barsNoted[barIndex] = wholeBarNoted ? BarRunsNote{round, Word16(itemMaximum)} : BarRunsNote{};

            // Time signature.
            const Meter* own = bar->GetMeter();
            if (bar->HasBarFlag(CBar::kFlag0) || ((own->GetDisplayFlags() & kMeterShownBits) && !own->Matches(meter))) {
                if (systemStart) {
                    for (int t = 0; t < tracksN; ++t)
                        if (CStaff* staff = staves[std::size_t(t)])
                            if (CTrack* track = trackRecords[std::size_t(t)])
                                SetStaffBit(staff, kStaffMeterShown,
                                            (track->GetDisplaySwitches() & kTrackShowsMeter) && !(staff->GetDisplay() & kStaffHidesMeter));
                    if ((own->GetDisplayFlags() & kMeterCourtesyBit) && before) before->SetBarFlag(CBar::kCourtesyBit, true);
                } else {
                    bar->SetBarFlag(CBar::kShowsMeterBit, true);
                }
            }
            bar->CalcLeadingWidths();
            meter = *bar->GetMeter();
        }
        // A walk that treats system starts as inside a system measures the bars for a layout's
        // plan alone: the recalculation after the plan measures every system from before the
        // first it walked and justifies it, and nothing in between reads a header or a
        // justification it would write (RecalcLayout).
        if (previous && !flag) {
            previous->MeasureHeader();
            if (s - 1 < justifiedByPagesFrom) previous->Justify();
        }
        previous = line;
        previousIndex = s;
    }
    if (previous && !flag) {
        previous->MeasureHeader();
        if (previousIndex < justifiedByPagesFrom) previous->Justify();
    }
    if (noting) passRunsRead = runsRead;
    keylessNotes = keylessBars;
    if (!keepKeylessBars) keylessBars.clear();

    // An entry of the walk from `from` that went among the entries kept from before: the map is
    // built again from bar 0 (the bars' own writes come out the same).
    bool fromStart = !resumed;
    for (const TempoWalk::Landing& l : tempos.landings)
        if (resumed && l.index < resume.entries) fromStart = true;
    if (resumed && fromStart) {
        tempos.Restart(bar0->GetTempo());
        for (int k = 0; k < barCount; ++k) {
            CBar* bar = GetBar(k);
            tempos.BarStart(k, bar);
            tempos.Marks(k, bar);
        }
        // What the systems before noted no longer matches this walk's count of entries.
        for (RecalcStart& r : recalcStarts) r.timed = false;
    }
    // The systems whose entries this timing pass walks (every system when it walks the whole
    // map) note how it stands at their first bar, unless an entry added after them went among
    // the entries before it.
    const std::size_t noteFrom = resumed ? std::size_t(from) : 0;
    std::vector<bool> noteTiming(recalcStarts.size(), false);
    if (!tempos.addFailed && (!resumed || !fromStart)) {
        int lowest = INT_MAX;
        std::size_t l = tempos.landings.size();
        for (std::size_t k = recalcStarts.size(); k-- > noteFrom;) {
            RecalcStart& r = recalcStarts[k];
            while (l > 0 && tempos.landings[l - 1].add >= r.adds) lowest = std::min(lowest, tempos.landings[--l].index);
            noteTiming[k] = lowest >= r.entries;
        }
    }
    TimeBars(fromStart ? nullptr : &resume, noteFrom, noteTiming);
    // Timed from bar 0, every bar's start follows its length again.
    if (fromStart) startTimesStale = false;
    return from;
}

void CScore::CountStartTicks(int fromBar) {
    std::vector<std::int32_t>& startTicks = recalcTicks;
    startTicks.resize(std::size_t(std::max<int>(barCount, 0)) + 1, 0);
    if (fromBar == 0) startTicks[0] = 0;
    for (int b = fromBar; b < barCount; ++b) {
        CBar* bar = GetBar(b);
        startTicks[std::size_t(b) + 1] = startTicks[std::size_t(b)] + (bar ? bar->GetLength() : 0);
    }
}

void CScore::TimeBars(const RecalcStart* resume, std::size_t noteFrom, const std::vector<bool>& noteTiming) {
    const std::vector<std::int32_t>& startTicks = recalcTicks;
    for (std::size_t k = noteFrom; k < recalcStarts.size(); ++k) recalcStarts[k].timed = false;

    // Timing: walk the tempo map from bar 0 (or from where the resumed walk stood), filling
    // bar marks from the entry before them.
    double elapsed = 0;
    int quarter = 0;
    // Bars of no length before the first entry's time take the tempo the walk starts with.
    int marked = tempoMap.Count() > 0 ? tempoMap.Get(0).marked : 0;
    std::int32_t lastTime = 0;
    int b = 0;
    int firstEntry = 0;
    bool cursorStamped = false;
    if (resume) {
        elapsed = resume->elapsed;
        quarter = resume->quarter;
        marked = resume->marked;
        lastTime = resume->lastTime;
        b = resume->cursor;
        cursorStamped = resume->cursorStamped;
        firstEntry = resume->entries;
    }
    // Bars whose start an entry gave its tempo; a bar passed over without one (its entry could
    // not be added) takes the tempo in force, so it never keeps a stale one. Only bars from
    // where the walk starts are looked at.
    const int firstStamped = b;
    std::vector<bool> stamped(std::size_t(std::max<int>(barCount - firstStamped, 0)), false);
    if (cursorStamped && !stamped.empty()) stamped[0] = true;
    std::size_t nextStart = noteFrom;
    for (int e = firstEntry; e < tempoMap.Count(); ++e) {
        // The systems whose first entries start here note how the pass stands, if it has not
        // passed over their first bar.
        for (; nextStart < recalcStarts.size() && recalcStarts[nextStart].entries <= e; ++nextStart) {
            RecalcStart& r = recalcStarts[nextStart];
            if (r.entries != e || !noteTiming[nextStart] || b >= r.firstBar) continue;
            r.timed = true;
            r.elapsed = elapsed;
            r.quarter = quarter;
            r.marked = marked;
            r.lastTime = lastTime;
            r.cursor = b;
            r.cursorStamped = stamped[std::size_t(b - firstStamped)];
        }
        TempoMap::Entry entry = tempoMap.Get(e);
        while (b < barCount - 1 && startTicks[std::size_t(b) + 1] <= entry.time) {
            if (!stamped[std::size_t(b - firstStamped)]) GetBar(b)->SetTempo(std::uint16_t(marked));
            ++b;
        }
        if (e > 0 && entry.tempo == 0) {
            entry.tempo = quarter;
            entry.marked = marked;
        }
        if (e > 0 && quarter > 0) elapsed += double(entry.time - lastTime) * 12500.0 / double(quarter);
        lastTime = entry.time;
        quarter = entry.tempo;
        marked = entry.marked;
        tempoMap.SetTempos(e, entry.tempo, entry.marked);
        if (b < barCount && startTicks[std::size_t(b)] == entry.time) {
            CBar* bar = GetBar(b);
            bar->SetStartTime(std::int32_t(elapsed));
            bar->SetTempo(std::uint16_t(marked));
            stamped[std::size_t(b - firstStamped)] = true;
        }
    }
    if (barCount > 0 && quarter > 0) elapsed += double(startTicks[std::size_t(barCount)] - lastTime) * 12500.0 / double(quarter);
    scoreDuration = std::uint32_t(elapsed);
}

void CScore::RenewStartTimes() {
    // Bars left pending may change their lengths, and with them the score's duration.
    if (pendingBars) FinishPendingBars();
    if (!startTimesStale) return;
    startTimesStale = false;
    CBar* bar0 = GetBar(0);
    if (!bar0) return;
    // The tempo map and the timing from bar 0, as a recalculation builds them, without its walk
    // of the items: a bar's length moves the ticks of every entry after it.
    CountStartTicks(0);
    TempoWalk tempos{tempoMap, recalcTicks};
    tempos.Restart(bar0->GetTempo());
    for (int b = 0; b < barCount; ++b) {
        CBar* bar = GetBar(b);
        tempos.BarStart(b, bar);
        tempos.Marks(b, bar);
    }
    // The next recalculation from a later system renews the timing from bar 0 too: what the
    // systems noted of this pass stood on the old starts.
    TimeBars(nullptr, 0, std::vector<bool>(recalcStarts.size(), false));
}
