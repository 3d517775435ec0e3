// Tracks in and out of the score: a track is its record, a staff in every system and the array
// of its bars in one of the 64 slots, and insertion, removal and moving keep the three in step,
// with the page layout, the brackets and the notes whose heads stand on other staves.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <new>
#include <optional>
#include <vector>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/BarSpans.h"
#include "model/Clef.h"
#include "model/CrossStaffHooks.h"
#include "model/EditTask.h"
#include "model/EngraverSettings.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/LayoutPrint.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "model/RunPrint.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructure.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"

namespace runprint {
#if defined(__x86_64__)
namespace {
// The print of 16 bytes or more on a processor with 256-bit integer words (see below).
__attribute__((target("avx2"))) std::uint64_t Wide(const std::uint8_t* p, std::uint32_t length);
// Whether the processor has them, asked once at start-up (the guard of a static asked at the
// first print was asked again at each of the 63,000 prints of a track command at 64 x 1,000).
const bool kWidePrints = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
}  // namespace
#endif
}  // namespace runprint

namespace {

// The print of a run (runprint::Of) for the walks over every run: the wide print called
// straight from the walk, not through the calls that choose it.
__attribute__((always_inline)) inline std::uint64_t PrintOfRun(const void* bytes, std::uint32_t length) {
#if defined(__x86_64__)
    if (length >= 16 && runprint::kWidePrints) return runprint::Wide(static_cast<const std::uint8_t*>(bytes), length);
#endif
    return runprint::Of(bytes, length);
}

constexpr std::uint16_t kFiveLines = 1984;  // lines 6-10
constexpr std::uint16_t kTabSixLines = CTrack::kSixLines;
constexpr std::uint16_t kFourLines = CTrack::kFourLines;
constexpr int kTrackTablatureSize = 125;
constexpr int kTrackGroupRun = 127;
constexpr int kTrackBrace = 1;

int TracksOfKind(int kind) { return kind == 7 ? 3 : kind == 6 ? 2 : 1; }

std::uint8_t StaffSizeOf(const CTrack* track) { return rec::Get<std::uint8_t>(track, CTrack::kStaffSize); }
void SetStaffSizeOf(CTrack* track, int size) { rec::Put<std::uint8_t>(track, CTrack::kStaffSize, std::uint8_t(size)); }

void SetLongestSpan(CBar* bar, int span) { rec::Put<std::int16_t>(bar, CBar::kLongestItemSpan, std::int16_t(span)); }
int LongestSpan(const CBar* bar) { return rec::Get<std::int16_t>(bar, CBar::kLongestItemSpan); }

bool IsFirstOnPage(CScore& score, int system) {
    CLine* line = score.GetLine(system);
    CPage* page = line ? line->GetPage() : nullptr;
    return !page || page->GetFirstSystem() == system || system == 0;
}

// Every head of a live note of the bar of track t that reaches another staff and whose range of
// tracks includes `index` goes back to its own staff; the bar of a track is recalculated when a
// beamed note moved, and each bar of a track after it in this bar once `recalcFrom` is set.
void HeadsHomeInTrackBar(CTrkBar* tb, int t, int index, bool* recalcFrom) {
    if (!tb) return;
    tb->SetCurrent();
    bool beamedMoved = false;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!item->IsNoteOrRawNote() || !item->ReachesOtherStaff()) return;
        if (NoteHeadsHome() && NoteHeadsHome()(item, t, index) && entry::IsBeamed(item)) beamedMoved = true;
    });
    if (beamedMoved) *recalcFrom = true;
    if (*recalcFrom) tb->Recalc(1);
}

// Whether a live item of the run has an end or a head on another staff (read from the items'
// own bytes).
bool AnyLiveItemReachesOtherStaff(CTrkBar* tb) {
    bool reaches = false;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) { reaches = reaches || item->ReachesOtherStaff(); });
    return reaches;
}

// The same through each class's behaviour found once, up to the first item that reaches.
bool AnyLiveItemReachesOtherStaff(CTrkBar* tb, const BarSpans& behaviours) {
    if (!tb || !tb->GetItems()) return false;
    bool reaches = false;
    trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
        reaches = !item->IsRemoved() && behaviours.ReachesOtherStaff(*item);
        return !reaches;
    });
    return reaches;
}

// What the removal's walk notes of a live item of a run (see DeleteTrack): whether it reaches
// another staff (and whether it is a note or raw note that does), is a key signature, a clef or
// key signature, a beam across staves, and (with `spans`) the longest bar span. Each item's class
// behaviour is looked up once for both questions; a class without bar item behaviour spans no
// bars.
__attribute__((always_inline)) inline void NoteLiveItem(CBarItem* item, const BarItemBehaviour* const* byClass,
                                                        std::uint32_t classCount, bool spans, bool& reaches, bool& key,
                                                        bool& beam, bool& clefOrKey, int& span, bool& noteReaches) {
    const std::uint32_t c = item->ClassIndex();
    const BarItemBehaviour* behaviour = c < classCount ? byClass[c] : nullptr;
    if ((behaviour ? *behaviour : BarItemBehaviour::Bare()).ReachesOtherStaff(*item)) {
        reaches = true;
        noteReaches = noteReaches || item->IsNoteOrRawNote();
    }
    const int type = item->TypeCode();
    key = key || type == CKeySig::kTypeCode;
    clefOrKey = clefOrKey || type == CKeySig::kTypeCode || type == CClef::kTypeCode;
    // Only a beam can be one: the other records are not handed to the call.
    beam = beam || (type == entry::kBeamType && CLine::IsCrossStaffBeam(item));
    if (spans && behaviour) span = std::max(span, behaviour->GetBarSpan(*item));
}

}  // namespace

// --- insertion ----------------------------------------------------------------------------------

bool CScore::InsertTrack(int index, int kind, int firstShownSystem, bool recalculate) {
    BeforeTrkBarsMove();
    if (index < 0 || index > trackCount || trackCount + TracksOfKind(kind) > kMaxTracks) return false;
    // The walk below names to the track command's keeper each run it may write or that the
    // change after it may write (see RunKeeper); where it cannot tell, every run is kept as it
    // stands, before the bars left for later are done.
    RunKeeper* keeper = runKeeper;
    if (keeper && (pendingBars || wholeScorePasses || passNotes != PassNotes::kNoting)) {
        keeper->KeepAll();
        keeper = nullptr;
    }
    // Bars an edit left for later are done before anything changes (the walks below find each
    // track's bars once, where a look-up of a bar of a track would have done them).
    if (pendingBars) FinishPendingBars();
    // The neighbour's values, before anything changes.
    std::uint8_t neighbourKey = 0;
    bool neighbourFullName = false;
    int neighbourSize = -1;
    if (lineCount > 0 && trackCount > 0) {
        CTrack* n = GetTrack(index < trackCount ? index : index - 1);
        neighbourKey = n->GetKey();
        neighbourFullName = (n->GetTrackFlags() & 0x01) != 0;
        neighbourSize = StaffSizeOf(n);
    }
    const int oldCount = trackCount;
    int n = 1;

    auto* first = static_cast<CTrack*>(tracks->InsertEmpty(index));
    if (!first) return false;
    auto setFullName = [&](CTrack* t) {
        t->SetTrackFlags(std::uint8_t((t->GetTrackFlags() & ~0x01) | (neighbourFullName ? 1 : 0)));
    };
    setFullName(first);
    auto takeNeighbour = [&](CTrack* t) {
        t->SetKey(neighbourKey);
        if (neighbourSize >= 0) SetStaffSizeOf(t, neighbourSize);
    };
    switch (kind) {
    case 0: case 1: case 2: case 3: first->Init(0, kind, kFiveLines); break;
    case 4: first->Init(1, 11, kFiveLines); break;
    case 5: {
        CTrack* above = index > 0 ? GetTrack(index - 1) : nullptr;
        const std::uint16_t mask =
            above && above->IsStandardStaff() && above->GetClef() == 1 ? kFourLines : kTabSixLines;
        first->Init(2, CStaff::kTablatureClef, mask);
        SetStaffSizeOf(first, above && !above->IsTablatureStaff() ? StaffSizeOf(above) * 5 / 4 : kTrackTablatureSize);
        first->SetDisplaySwitches(std::uint8_t((first->GetDisplaySwitches() & ~0x20) | 0x80));
        break;
    }
    case 6:
    case 7: {
        first->Init(0, 0, kFiveLines);
        n = TracksOfKind(kind);
        for (int i = 1; i < n; ++i) {
            auto* t = static_cast<CTrack*>(tracks->InsertEmpty(index + i));
            if (!t) return false;
            t->Init(0, i == n - 1 ? 1 : 0, kFiveLines);
            takeNeighbour(t);
        }
        break;
    }
    default: break;
    }
    trackCount = std::int16_t(trackCount + n);

    // The empty arrays of the top slots move to the index; the used ones above it move up.
    if (index < oldCount)
        for (int k = 0; k < n; ++k)
            std::rotate(&trkBars[index], &trkBars[kMaxTracks - 1], &trkBars[kMaxTracks]);
    // Every new track gets a bar of a track per bar. A bar that cannot be made fails the
    // insertion rather than leaving a track with fewer bars than the score. The new track's
    // array, empty, is sized to the bars at once and each bar set up in its place, as each went
    // in at the end of the array one at a time (which grew the array 1,000 times at 64 x 1,000);
    // a bar that cannot be made leaves the bars before it, as it did.
    for (int t = index; t < index + n; ++t) {
        CTrkBarArray* a = GetTrkBarArray(t);
        if (a && a->GetCount() == 0 && barCount > 0) {
            if (!a->SetSize(barCount)) return false;
            for (int b = 0; b < barCount; ++b) {
                auto* tb = static_cast<CTrkBar*>(a->GetAt(b));
                if (tb->Init(t, b)) continue;
                // From the last: a removal takes no memory, where sizing the array down may
                // ask for some.
                for (int k = a->GetCount() - 1; k >= b; --k) a->RemoveAt(k);
                return false;
            }
            continue;
        }
        for (int b = 0; b < barCount; ++b)
            if (!InsertTrkBar(t, b)) return false;
    }
    for (int t = 0; t < trackCount; ++t) {
        const TrkBarRow row = GetTrkBarRow(t);
        for (int b = 0; b < row.count && b < barCount; ++b) row.At(b)->SetTrackByte(t);
    }

    // The reindex below numbers every track's bars; nothing after it up to the last reindex here
    // adds, removes or moves one, so that one leaves their numbers as they stand (it renumbered
    // the 64,000 track bars of 64 x 1,000 again).
    std::optional<TrackBarNumbersHeld> numbersHeld;
    if (lineCount == 0) {
        if (!AddSystem(0, true)) {
            trackCount = std::int16_t(trackCount - n);
            tracks->RemoveAt(index);
            return false;
        }
    } else {
        // Each system's staves are placed below once the new staff is set up (shown from
        // firstShownSystem on), and that placing writes all that placing them as the staff goes
        // in writes, but for the places of staves it leaves hidden (the new one before
        // firstShownSystem) and the system's font size where no shown staff sets the system's
        // space (no staff but tablature shown); nothing in between reads the places. Only such
        // systems are placed as a single new staff goes in (each system was placed twice). The
        // brackets of a group of new staves are laid out with the system in between, from the
        // places the staves took as they went in.
        std::vector<std::uint8_t> placeAsInserted;
        try {
            placeAsInserted.assign(std::size_t(std::max<int>(lineCount, 0)), 1);
        } catch (const std::bad_alloc&) {
            placeAsInserted.clear();
        }
        if (!placeAsInserted.empty() && !wholeScorePasses && n == 1) {
            bool newSetsSpace = false;
            for (int k = 0; k < n; ++k) newSetsSpace = newSetsSpace || GetTrack(index + k)->GetShownClef() != CStaff::kTablatureClef;
            for (int s = std::max(firstShownSystem, 0); s < lineCount; ++s) {
                CLine* line = GetLine(s);
                CStaffArray* const staves = line ? line->GetStaffArray() : nullptr;
                bool setsSpace = newSetsSpace;
                for (int i = 0; staves && !setsSpace && i < staves->GetCount(); ++i)
                    setsSpace = static_cast<CStaff*>(staves->GetAt(i))->SetsSystemSpace();
                placeAsInserted[std::size_t(s)] = setsSpace ? 0 : 1;
            }
        }
        for (int k = 0; k < n; ++k)
            if (!lines->InsertStaff(index, placeAsInserted.data(), placeAsInserted.size())) {
                trackCount = std::int16_t(trackCount - n);
                return false;
            }
        numbersHeld.emplace(*this);
        Reindex();
        takeNeighbour(GetTrack(index));
        const EngraverSettings& engraver = CurrentEngraverSettings();
        const int S = engraver.GetWord(EngraverSettings::kStaffSpacing);
        const int G = engraver.GetWord(EngraverSettings::kGroupSpacing);
        int h = 0;
        for (int s = 0; s < lineCount; ++s) {
            CLine* line = GetLine(s);
            if (IsFirstOnPage(*this, s)) h = 0;
            else line->SetTopOffset(line->GetTopOffset() + h);
            const bool shown = s >= firstShownSystem;
            for (int k = 0; k < n; ++k) {
                const int i = index + k;
                CStaff* staff = line->GetStaff(i);
                CTrack* track = GetTrack(i);
                if (s == 0) staff->SetKey(neighbourKey);
                staff->SetClef(track->GetShownClef());
                staff->SetLineMask(track->GetLineMask());
                const std::uint8_t d = track->GetDisplaySwitches();
                std::uint8_t display = std::uint8_t(staff->GetDisplay() & ~(CStaff::kMeterShownBit | CStaff::kKeyShownBit));
                if (d & 0x04) display |= CStaff::kMeterShownBit;
                if (d & 0x08) display |= CStaff::kKeyShownBit;
                staff->SetDisplay(display);
                staff->SetSize(StaffSizeOf(track));
                staff->SetShown(shown);
                if (k == 0) {
                    std::memset(staff->Bracket(0), 0, CStaff::kBracketSize * CStaff::kBracketSlots);
                    if (kind == 6 || kind == 7) {
                        const int top = kind == 6 ? i : i + 1;
                        line->SetBracket(kTrackGroupRun, top, top + 1, true);
                        line->SetBracket(kTrackBrace, top, top + 1, true);
                    }
                }
                if (shown) h += S + 480;
            }
            if (n > 1) {
                CStaff* upper = line->GetStaff(index + n - 2);
                upper->SetSpacing(std::int16_t(index + n - 2 == 0 ? 0 : G + 480));
                h += G - S;
            }
            if (index + n < trackCount) {
                line->GetStaff(index + n)->SetSpacing(std::int16_t(G + 480));
                h += G - S;
            }
            line->PlaceStaves();
        }
    }
    if (transposedDisplay)
        for (int t = index; t < index + n; ++t) SetTrackTransposedDisplay(t, 1);

    // Within a layout pass whose walks note the runs they read (the track command's), the walk
    // below notes each run it passes over for the recalculation after it, as that walk would note
    // it (see DeleteTrack), read as it stands after the bar's compaction and key signatures; the
    // runs it makes current (and, once one was laid out again, its track's earlier ones) are left
    // unnoted, for the recalculation to read.
    const BarSpans behaviours;
    const BarItemBehaviour* const* const byClass = behaviours.Data();
    const std::uint32_t classCount = behaviours.Count();
    bool notingRuns = passNotes == PassNotes::kNoting && !wholeScorePasses;
    if (notingRuns) {
        try {
            runNotes.assign(std::size_t(std::max<int>(barCount, 0)) * std::size_t(trackCount), RunNote{});
            runNoteTracks = trackCount;
            runNoteRoundWritten = runNoteRound;
        } catch (const std::bad_alloc&) {
            runNotes.clear();
            notingRuns = false;
        }
    }
    if (keeper && !notingRuns) {
        keeper->KeepAll();
        keeper = nullptr;
    }
    // And each bar whose runs are all noted without a clef or key signature (or hold nothing),
    // with the longest span among them (see DeleteTrack).
    bool notingBars = false;
    if (notingRuns) {
        try {
            barRunsNotes.assign(std::size_t(std::max<int>(barCount, 0)), BarRunsNote{});
            notingBars = true;
        } catch (const std::bad_alloc&) {
            barRunsNotes.clear();
        }
    }
    // What a track command's walk kept of the runs that compacted to themselves (see
    // DeleteTrack).
    const RunCheck* const checks = notingRuns && !wholeScorePasses ? RunChecksFor(barCount) : nullptr;
    // Each track's bars found once (nothing below adds, removes or moves one).
    std::array<TrkBarRow, kMaxTracks> rows{};
    for (int t = 0; t < trackCount && t < kMaxTracks; ++t) rows[std::size_t(t)] = GetTrkBarRow(t);
    for (int b = 0; b < barCount; ++b) {
        SetLongestSpan(GetBar(b), 0);
        CTrkBar* top = rows[0].At(b);
        // Track 0's runs are compacted, and its key signatures written; a new track 0 is the
        // command's own. A run that prints as a track command's walk found it compacting to
        // itself, without a key signature, is neither kept nor compacted nor looked through for
        // one (the compaction would write nothing, and there is none to write), and the walk
        // below takes that walk's findings for it without printing it again.
        const RunCheck* const topCheck = checks ? checks + std::size_t(b) : nullptr;
        const std::uint32_t topLength = topCheck ? top->GetRunLength() : 0;
        CBarItem* const topItems = topLength ? top->GetItems() : nullptr;
        const bool topLeft = topItems && topCheck->length == topLength &&
                             topCheck->Holds(PrintOfRun(topItems, topLength), topLength) && !topCheck->Has(RunCheck::kKey);
        CBarItem* key = nullptr;
        if (!topLeft) {
            if (keeper && index > 0) keeper->Keep(0, b);
            top->Compact();
            trkbar::ForEachLiveItem(top, [&](CBarItem* item) {
                if (!key && item->IsKeySigNotWarning()) key = item;
            });
        }
        if (key) {
            rec::Put<std::uint8_t>(key, CKeySig::kKey, rec::Get<std::uint8_t>(key, CKeySig::kPlaybackKey));
            std::uint8_t copy[CKeySig::kSize];
            std::memcpy(copy, key, sizeof copy);
            for (int t = index; t < index + n; ++t) {
                if (t == 0) continue;  // the new track is track 0 itself
                CBarItem* placed = rows[std::size_t(t)].At(b)->InsertCopy(reinterpret_cast<CBarItem*>(copy));
                if (!placed) return false;
                placed->SetFlagsB(std::uint8_t(placed->FlagsB() & ~CBarItem::kScratchBit));
            }
        }
        // Only the runs with a live item that has a head on another staff change (and, once a
        // beamed head moved, every run after it in the bar): the others are not made current
        // one by one (at 64 x 1,000 that was a fifth of the insertion). Making a bar current
        // refreshes what its record caches of its own items, the same for each of its tracks, so
        // each bar is made current once.
        bool recalc = false, madeCurrent = false;
        bool barNoted = notingBars;
        std::int16_t barSpan = 0;
        for (int t = 0; t < trackCount; ++t) {
            CTrkBar* tb = rows[std::size_t(t)].At(b);
            // Whether the run may have heads to send home: where the walk found what its items
            // hold, only when a note or raw note of it reaches another staff.
            bool heads = true;
            if (!recalc && !wholeScorePasses) {
                // The run's first record, asked of its block once.
                CBarItem* items = nullptr;
                if (!notingRuns) {
                    if (!AnyLiveItemReachesOtherStaff(tb, behaviours)) continue;
                } else if (tb && (items = tb->GetItems())) {
                    // Every record, as the recalculation's walk reads it: a removed clef or key
                    // signature counts.
                    // A run a track command's walk found compacting to itself, printing as it
                    // did then, holds no removed record: what that walk found is what this one
                    // would (see DeleteTrack). What the run holds is kept as the check's bits and
                    // span, taken straight from a check that stands.
                    const std::uint32_t length = tb->GetRunLength();
                    const CScore::RunCheck* const check = checks ? checks + std::size_t(t) * std::size_t(barCount) + std::size_t(b) : nullptr;
                    const bool taken = (t == 0 && topLeft) ||
                                       (check && check->length == length && check->Holds(PrintOfRun(items, length), length));
                    std::uint8_t found = 0;
                    int runSpan = 0;
                    if (taken) {
                        found = check->found;
                        runSpan = check->span;
                    } else {
                        bool reaches = false, clefOrKey = false, noteReaches = false;
                        int span = 0;
                        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), tb->GetRunLength(), [&](CBarItem* item) {
                            const int type = item->TypeCode();
                            clefOrKey = clefOrKey || type == CClef::kTypeCode || type == CKeySig::kTypeCode;
                            if (item->IsRemoved()) return true;
                            // The item's class behaviour looked up once for both questions; a
                            // class without one spans no bars.
                            const std::uint32_t c = item->ClassIndex();
                            const BarItemBehaviour* behaviour = c < classCount ? byClass[c] : nullptr;
                            if (behaviour) span = std::max(span, behaviour->GetBarSpan(*item));
                            if ((behaviour ? *behaviour : BarItemBehaviour::Bare()).ReachesOtherStaff(*item)) {
                                reaches = true;
                                noteReaches = noteReaches || item->IsNoteOrRawNote();
                            }
                            return true;
                        });
                        found = std::uint8_t((reaches ? RunCheck::kReaches : 0) | (clefOrKey ? RunCheck::kClefOrKey : 0) |
                                             (noteReaches ? RunCheck::kNoteReaches : 0));
                        runSpan = span;
                    }
                    const bool reaches = (found & RunCheck::kReaches) != 0;
                    const bool clefOrKey = (found & RunCheck::kClefOrKey) != 0;
                    const bool noteReaches = (found & RunCheck::kNoteReaches) != 0;
                    // A track the command found, numbered as it found it: its run is kept where
                    // the recalculation may write a key signature into it or the walk brings an
                    // item back, and every run once one holds a note reaching another staff.
                    if (keeper && (t < index || t >= index + n) && (reaches || clefOrKey)) {
                        if (noteReaches) {
                            keeper->KeepAll();
                            keeper = nullptr;
                        } else {
                            keeper->Keep(t < index ? t : t - n, b);
                        }
                    }
                    if (!reaches) {
                        const std::int16_t noteSpan = std::int16_t(std::clamp(runSpan, -32768, 32767));
                        runNotes[std::size_t(b) * std::size_t(trackCount) + std::size_t(t)] =
                            RunNote{tb->Block()->Handle(), tb->GetRunLength(), noteSpan, clefOrKey, runNoteRound};
                        barNoted = barNoted && !clefOrKey;
                        barSpan = std::max(barSpan, noteSpan);
                        continue;
                    }
                    heads = noteReaches;
                } else {
                    continue;  // no run: nothing reaches another staff
                }
            }
            barNoted = false;
            // Of a run without such a note, the walk for them would only make the track bar
            // current (the bar is made current below once no run of it was).
            if (!heads) continue;
            HeadsHomeInTrackBar(tb, t, index, &recalc);
            madeCurrent = madeCurrent || tb;
            if (recalc && notingRuns)
                for (int earlier = 0; earlier < b; ++earlier) {
                    runNotes[std::size_t(earlier) * std::size_t(trackCount) + std::size_t(t)] = RunNote{};
                    if (notingBars) barRunsNotes[std::size_t(earlier)] = BarRunsNote{};
                }
        }
        if (barNoted) barRunsNotes[std::size_t(b)] = BarRunsNote{runNoteRound, barSpan};
        if (!madeCurrent) GetBar(b)->MakeCurrent();
    }
    // The last track bar is left current, as making every one current in turn left it.
    if (barCount > 0)
        if (CTrkBar* last = GetTrkBar(trackCount - 1, barCount - 1)) last->SetCurrent();
    // The reindex after the staves came in numbered every bar, system and page as they stand,
    // and the walk above changes runs alone (no bar, no bar's own item or length, no system):
    // it is not made again (it walked every track's bars a second time), except where none ran
    // (the first system made here), the transposed display rewrote the new tracks, or the
    // passes run whole.
    if (!numbersHeld || transposedDisplay || wholeScorePasses) Reindex();
    numbersHeld.reset();
    // The recalculation (here or the caller's) takes the notes.
    if (notingRuns) passNotes = PassNotes::kTaking;
    if (recalculate) RecalcBars(false);
    // A system that now runs past its page's foot moves on: what that reads (the staves placed
    // above and their spacing) the recalculation does not write.
    MoveOverflowSystems(std::clamp<int>(document ? document->location.pageIndex : 0, 0, std::max(0, pageCount - 1)));
    return true;
}

// --- removal ------------------------------------------------------------------------------------

bool CScore::DeleteTrack(int index) {
    BeforeTrkBarsMove();
    if (trackCount <= 1) return true;
    if (index < 0 || index >= trackCount) return false;
    // Before anything changes, one walk over every run: each run of the tracks that stay is
    // compacted (which reads nothing of the systems, staves and slots the removal changes) and
    // noted when a live item of it reaches another staff, and each bar is noted when no run of
    // it, the removed track's too, holds a live key signature. The systems' justification below
    // then takes its courtesy widths from that note instead of walking every track's items of
    // every bar (as the recalculation's own note gives them), and the walk after the removal
    // makes current only the runs noted (each of the three walks was over a tenth of the
    // removal at 64 x 1,000). Without room for the notes, the walks go as they went.
    const int tracksBefore = trackCount;
    // With each run noted as reaching another staff, whether a note or raw note of it does: only
    // such a run has heads to send home.
    std::vector<std::uint8_t> reaching, noteReaching, beamRuns, keyless;
    try {
        reaching.assign(std::size_t(tracksBefore) * std::size_t(std::max<int>(barCount, 0)), 0);
        noteReaching.assign(reaching.size(), 0);
        beamRuns.assign(reaching.size(), 0);
        keyless.assign(std::size_t(std::max<int>(barCount, 0)), 1);
    } catch (const std::bad_alloc&) {
        reaching.clear();
        noteReaching.clear();
        beamRuns.clear();
        keyless.clear();
    }
    const bool noted = !reaching.empty() && !wholeScorePasses;
    // Within a layout pass whose walks note the runs they read (the track command's), the walk
    // notes each run of the tracks that stay for the recalculation after the removal, as that
    // recalculation's own walk would have noted it (see RunNote): the run's block and length
    // after its compaction, the longest bar span of its live items and whether it holds a clef or
    // key signature. A run that something after this walk rewrites is left unnoted, so that the
    // recalculation reads it. The notes are rows of the tracks as numbered after the removal.
    bool notingRuns = noted && passNotes == PassNotes::kNoting;
    if (notingRuns) {
        try {
            runNotes.assign(std::size_t(std::max<int>(barCount, 0)) * std::size_t(tracksBefore - 1), RunNote{});
            runNoteTracks = tracksBefore - 1;
            runNoteRoundWritten = runNoteRound;
        } catch (const std::bad_alloc&) {
            runNotes.clear();
            notingRuns = false;
        }
    }
    // And each bar whose runs of the tracks that stay are all noted without a clef or key
    // signature, with the longest span among them, as a layout pass's first walk notes it: the
    // recalculation takes the bar whole instead of each of its runs' notes one by one (63,000
    // notes asked at 64 x 1,000). A bar with a run left unnoted is not noted.
    bool notingBars = false;
    if (notingRuns) {
        try {
            barRunsNotes.assign(std::size_t(std::max<int>(barCount, 0)), BarRunsNote{runNoteRound, 0});
            notingBars = true;
        } catch (const std::bad_alloc&) {
            barRunsNotes.clear();
        }
    }
    // The walk names to the track command's keeper each run it may write or that the change
    // after it may write (see RunKeeper), before it compacts any; without its notes, or where
    // bars left for later are done first, every run is kept as it stands.
    RunKeeper* keeper = runKeeper;
    if (keeper && (!notingRuns || pendingBars)) {
        keeper->KeepAll();
        keeper = nullptr;
    }
    if (noted) {
        const BarSpans behaviours;
        bool reaches = false, key = false, beam = false, clefOrKey = false, noteReaches = false;
        int span = 0;
        const BarItemBehaviour* const* const byClass = behaviours.Data();
        const std::uint32_t classCount = behaviours.Count();
        // Compiled into the compaction's walk, so that what it finds stays at hand from record
        // to record; each item's class behaviour is looked up once for both questions.
        const auto note = [&](CBarItem* item) __attribute__((always_inline)) {
            NoteLiveItem(item, byClass, classCount, notingRuns, reaches, key, beam, clefOrKey, span, noteReaches);
        };
        // Bars an edit left for later are done first, as the first look-up of a bar of a track
        // past their gate would do them; then each track's bars are found once (nothing here
        // adds, removes or moves one), not looked up bar by bar.
        if (pendingBars) FinishPendingBars();
        // A run that compacted to itself when a walk last went through it and prints as it did
        // then is taken as that walk found it, neither compacted nor read (the walk through every
        // record of 64 x 1,000 was a third of the removal); the runs that compact to themselves
        // now are kept for the next walk.
        RunCheck* const checks = RunChecksFor(barCount);
        for (int t = 0; t < tracksBefore; ++t) {
            const TrkBarRow row = GetTrkBarRow(t);
            RunCheck* const trackChecks = checks ? checks + std::size_t(t) * std::size_t(barCount) : nullptr;
            // The track's rows of the walk's notes, and its number after the removal.
            std::uint8_t* const reachingRow = reaching.data() + std::size_t(t) * std::size_t(barCount);
            std::uint8_t* const noteReachingRow = noteReaching.data() + std::size_t(t) * std::size_t(barCount);
            std::uint8_t* const beamRow = beamRuns.data() + std::size_t(t) * std::size_t(barCount);
            const int numbered = t < index ? t : t - 1;
            for (int b = 0; b < barCount; ++b) {
                CTrkBar* tb = row.At(b);
                if (!tb) continue;
                // What the run holds (RunCheck's bits) and its longest span: taken from its check,
                // or from the items the walks below hand over (those of a run whose check stands
                // are never read: its findings stay at hand rather than in what the walks write).
                std::uint8_t found = 0;
                int runSpan = 0;
                const auto foundInItems = [&] {
                    found = std::uint8_t((reaches ? RunCheck::kReaches : 0) | (key ? RunCheck::kKey : 0) |
                                         (beam ? RunCheck::kBeam : 0) | (clefOrKey ? RunCheck::kClefOrKey : 0) |
                                         (noteReaches ? RunCheck::kNoteReaches : 0));
                    runSpan = span;
                };
                // The compaction hands over each live item as it fits it; where it stopped short
                // the items are walked again (and the run, which may keep removed records, is
                // not noted).
                bool compacted = false;
                if (t != index) {
                    RunCheck* const check = trackChecks ? trackChecks + b : nullptr;
                    const std::uint32_t length = tb->GetRunLength();
                    const std::uint8_t* bytes = check && length ? tb->Block()->Address() : nullptr;
                    const std::uint64_t print = bytes ? PrintOfRun(bytes, length) : 0;
                    if (bytes && check->Holds(print, length)) {
                        found = check->found;
                        runSpan = check->span;
                        compacted = true;
                        if (keeper && (found & (RunCheck::kReaches | RunCheck::kBeam | RunCheck::kClefOrKey))) keeper->Keep(t, b);
                    } else {
                        // Kept before the compaction, which may rewrite it.
                        if (keeper) keeper->Keep(t, b);
                        bool untouched = false;
                        reaches = key = beam = clefOrKey = noteReaches = false;
                        span = 0;
                        compacted = tb->CompactVisiting(note, &untouched);
                        // Only a walk that notes the runs finds their spans.
                        if (check && bytes && untouched && notingRuns) {
                            *check = RunCheck::Found(print, length, span, reaches, key, beam, clefOrKey, noteReaches);
                        } else if (check) {
                            check->length = 0;
                        }
                        foundInItems();
                    }
                }
                if (!compacted) {
                    reaches = key = beam = clefOrKey = noteReaches = false;
                    span = 0;
                    trkbar::ForEachLiveItem(tb, note);
                    foundInItems();
                }
                const bool runNoteReaches = (found & RunCheck::kNoteReaches) != 0;
                // Every run is kept once one holds a note reaching another staff.
                if (t != index && keeper && runNoteReaches) {
                    keeper->KeepAll();
                    keeper = nullptr;
                }
                reachingRow[b] = (found & RunCheck::kReaches) ? 1 : 0;
                noteReachingRow[b] = runNoteReaches ? 1 : 0;
                // The walk below rewrites only runs with an item reaching another staff (their
                // beams among them): only those and the runs holding such a beam now can hold
                // one when the staves are spaced again.
                const bool beamRun = (found & (RunCheck::kReaches | RunCheck::kBeam)) != 0;
                beamRow[b] = beamRun ? 1 : 0;
                if (found & RunCheck::kKey) keyless[std::size_t(b)] = 0;
                // A run the compaction went through whole has a block (it read its end record
                // there), so the run is not asked for its address again.
                if (notingRuns && compacted && !beamRun) {
                    const bool runClefOrKey = (found & RunCheck::kClefOrKey) != 0;
                    const std::int16_t noteSpan = std::int16_t(std::clamp(runSpan, -32768, 32767));
                    runNotes[std::size_t(b) * std::size_t(tracksBefore - 1) + std::size_t(numbered)] =
                        RunNote{tb->Block()->Handle(), tb->GetRunLength(), noteSpan, runClefOrKey, runNoteRound};
                    if (notingBars) {
                        BarRunsNote& barNote = barRunsNotes[std::size_t(b)];
                        if (runClefOrKey) barNote.round = 0;
                        else barNote.span = std::max(barNote.span, noteSpan);
                    }
                } else if (notingBars && t != index) {
                    barRunsNotes[std::size_t(b)].round = 0;
                }
            }
        }
    }
    // The recalculations after the removal take the notes (a failure before leaves them to the
    // pass's end, which starts a new round).
    if (notingRuns) passNotes = PassNotes::kTaking;
    std::optional<KeylessBarsKept> keepKeyless;
    if (noted && !keepKeylessBars) {
        keepKeyless.emplace(*this);
        keylessBars.swap(keyless);
    }
    const bool headersLeftToRecalc = notingRuns && RecalcMeasuresEverySystem();
    int h = 0;
    for (int s = 0; s < lineCount; ++s) {
        CLine* line = GetLine(s);
        if (IsFirstOnPage(*this, s)) h = 0;
        const int staves = trackCount;
        // The system's staves taken from its array as CLine::GetStaff takes them, the array
        // found once for the system and not again for every staff (64 staves of 200 systems
        // at 64 x 1,000).
        CStaffArray* const staffArray = line->GetStaffArray();
        const int arrayCount = staffArray ? staffArray->GetCount() : 0;
        const auto staffAt = [staffArray, arrayCount](int i) {
            return arrayCount > 0 ? static_cast<CStaff*>(staffArray->GetAt(std::clamp(i, 0, arrayCount - 1))) : nullptr;
        };
        for (int t = 0; t < staves; ++t) {
            CStaff* staff = staffAt(t);
            for (int slot = 0; slot < CStaff::kBracketSlots; ++slot) {
                const int kind = staff->GetBracketKind(slot);
                const int span = staff->GetBracketSpan(slot);
                if (kind == 0 || kind == 7 || t > index || index > t + span) continue;
                if (span == 0) {
                    std::memset(staff->Bracket(slot), 0, CStaff::kBracketSize);
                    continue;
                }
                staff->SetBracketSpan(slot, std::uint8_t(span - 1));
                if (t == index && t + 1 < staves)
                    std::memcpy(staffAt(t + 1)->Bracket(slot), staff->Bracket(slot), CStaff::kBracketSize);
            }
        }
        line->SetTopOffset(line->GetTopOffset() - h);
        CStaff* removed = staffAt(index);
        if (removed->IsShown()) {
            int next = index + 1;
            while (next < staves && !staffAt(next)->IsShown()) ++next;
            CStaff* after = staffAt(next < staves ? next : staves - 1);
            if (after->IsShown()) h += after->GetSpacing();
            if (line->CountShownStaves() == 1) {
                if (index + 1 < staves) staffAt(index + 1)->SetShown(true);
                else if (index > 0) staffAt(index - 1)->SetShown(true);
            }
        }
        // Within the track command's layout pass (the runs noted for its recalculation), its
        // edges taken but neither its staves placed nor its bars justified: the staff's removal
        // below places the staves (placed here as well, with the removed staff still among them,
        // and nothing reading them in between), and the recalculation measures every system's
        // header and justifies it again (justified here as well, each system of the command was
        // justified three times). Nor is its header measured where that recalculation comes to
        // every system: nothing reads a header before it (measured here with the removed staff
        // still among the staves, and again as the pages are laid out, each system's header was
        // measured three times).
        line->UpdateBrackets(!notingRuns, !notingRuns, !headersLeftToRecalc);
    }
    keepKeyless.reset();
    lines->RemoveStaff(index);
    tracks->RemoveAt(index);
    trackCount = std::int16_t(trackCount - 1);
    // The last track's removal leaves the slots in order; any other is reindexed below, once its
    // track's bar array moved out of the slots the tracks now take (reindexed here as well, it
    // numbered the removed track's bars and left the last track's to that second reindex).
    if (index == trackCount) Reindex();
    // The removed track's bars go, each releasing its run in the order of the bars, then the
    // array at once: taken one at a time from the front, every removal moved and renumbered the
    // bars behind it (a sixth of the removal at 64 x 1,000).
    if (CTrkBarArray* gone = GetTrkBarArray(index)) {
        for (int b = 0; b < gone->GetCount(); ++b) static_cast<CScoreItem*>(gone->GetAt(b))->Release();
        gone->RemoveAll();
    }
    if (index != trackCount) {
        std::rotate(&trkBars[index], &trkBars[index + 1], &trkBars[kMaxTracks]);
        trkBars[kMaxTracks - 1]->RemoveAll();
        Reindex();
    }
    // Beyond its compaction, a run changes only where a live item reaches another staff: the
    // others are not made current one by one (at 64 x 1,000 that was half of the deletion).
    // Making a bar current refreshes what its record caches of its own items, the same for each
    // of its tracks, so each bar is made current once; and the last track bar is left current,
    // as making every one current in turn left it.
    // Each track's bars and the score's bars are found once, not looked up for every bar of
    // every track (nothing below adds, removes or moves one); without room for the list of
    // bars, each is looked up as it comes.
    CTrkBar* lastWalked = nullptr;
    bool lastMadeCurrent = false;
    std::vector<CBar*> barRecords;
    try {
        barRecords.reserve(std::size_t(std::max<int>(barCount, 0)));
        for (int b = 0; b < barCount; ++b) barRecords.push_back(GetBar(b));
    } catch (const std::bad_alloc&) {
        barRecords.clear();
    }
    for (int t = 0; t < trackCount; ++t) {
        const TrkBarRow row = GetTrkBarRow(t);
        // The track's number before the removal, under which the walk above noted its runs.
        const int numbered = t < index ? t : t + 1;
        const std::uint8_t* const reachingRow =
            noted ? reaching.data() + std::size_t(numbered) * std::size_t(barCount) : nullptr;
        // With the walk's notes, a track between the first and the last has only its runs noted
        // as reaching another staff walked: of any other, this walk would only zero its bar's
        // longest span, which the walk of the last track zeroes again after it, and which nothing
        // reads in between but the walk of a run of that bar, which zeroes it first (each of the
        // 63,000 runs of 64 x 1,000 was walked for the 1,550 runs with a head on another staff).
        const bool onlyReaching = reachingRow && !wholeScorePasses && t > 0 && t < trackCount - 1;
        for (int b = 0; b < barCount; ++b) {
            if (onlyReaching) {
                const void* next = std::memchr(reachingRow + b, 1, std::size_t(barCount - b));
                if (!next) break;
                b = int(static_cast<const std::uint8_t*>(next) - reachingRow);
            }
            CTrkBar* tb = row.At(b);
            CBar* bar = std::size_t(b) < barRecords.size() ? barRecords[std::size_t(b)] : GetBar(b);
            if (!noted) tb->Compact();
            SetLongestSpan(bar, 0);
            lastWalked = tb;
            lastMadeCurrent = wholeScorePasses ? true
                              : noted          ? reaching[std::size_t(numbered) * std::size_t(barCount) + std::size_t(b)] != 0
                                               : AnyLiveItemReachesOtherStaff(tb);
            if (!lastMadeCurrent) {
                if (t == 0) bar->MakeCurrent();
                continue;
            }
            tb->SetCurrent();
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (!item->ReachesOtherStaff()) return;
                item->Deselect();
                item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
                SetLongestSpan(bar, std::max(LongestSpan(bar), item->GetBarSpan()));
                // An end that reached the removed staff comes back to the item's own; one that
                // reached across it keeps its staff, now a staff nearer.
                const int own = t < index ? t : t + 1;
                const auto mended = [&](int o) {
                    const int target = own + o;
                    if (o == 0 || target == index) return 0;
                    if (own < index && target > index) return o - 1;
                    if (own > index && target < index) return o + 1;
                    return o;
                };
                const int start = item->GetStartStaffOffset(), end = item->GetEndStaffOffset();
                if (mended(start) != start) item->SetStartStaffOffset(mended(start));
                if (mended(end) != end) item->SetEndStaffOffset(mended(end));
            });
            // Heads go home only from a run the first walk found a note or raw note of reaching
            // another staff (the mending above sends none off): of any other, the walk for them
            // would only make the track bar current again.
            if (noted && !wholeScorePasses && !noteReaching[std::size_t(numbered) * std::size_t(barCount) + std::size_t(b)])
                continue;
            bool recalc = false;
            HeadsHomeInTrackBar(tb, t, index, &recalc);
            // A run laid out again may lay out beams into its track's other bars: no run of the
            // track keeps its note.
            if (recalc && notingRuns) {
                for (int other = 0; other < barCount; ++other)
                    runNotes[std::size_t(other) * std::size_t(trackCount) + std::size_t(t)] = RunNote{};
                // Nor does any bar stand noted whole.
                if (notingBars) std::fill(barRunsNotes.begin(), barRunsNotes.end(), BarRunsNote{});
            }
        }
    }
    if (lastWalked && !lastMadeCurrent) lastWalked->SetCurrent();
    if (g_preferences.Byte(Preferences::kWrap)) {
        // Spacing a staff again moves the cross-staff beams of its bars and the bars of the
        // staff above: only the runs noted as holding one are walked for them (every staff of
        // every page walked its bars and the bars above, a sixth of the removal at 64 x 1,000).
        const CrossBeamRuns beams{&beamRuns, barCount, index};
        struct Noting {
            CScore& score;
            ~Noting() { score.crossBeamRuns = nullptr; }
        } noting{*this};
        if (noted) crossBeamRuns = &beams;
        const int from = std::clamp<int>(document ? document->location.pageIndex : 0, 0, std::max(0, pageCount - 1));
        for (int p = from; p < pageCount - 1; ++p) {
            GetPage(p)->SpaceStaves(false);
            // Pulling a system up can remove the page below, which moves the page records: the
            // page is looked up again after every shift.
            for (CPage* page = GetPage(p); p < pageCount - 1 && page->GetFirstSystem() + page->GetSystemCount() < lineCount;
                 page = GetPage(p)) {
                CLine* next = GetLine(page->GetFirstSystem() + page->GetSystemCount());
                const int height = next->GetBottom() - next->GetTop();
                if (page->GetContentBottom() + height < layout::PageBottomLimit(page) - page->TwentiethsToView(1440)) {
                    if (!ShiftSystemAcrossPages(p, true)) break;
                } else {
                    break;
                }
            }
        }
    }
    return true;
}

bool CScore::RecalcMeasuresEverySystem() {
    if (pendingBars || barCount <= 0 || lineCount <= 0 || !GetBar(0)) return false;
    // The recalculation's walk comes to a system while the systems before it hold fewer bars
    // than the score, and measures each system it comes to.
    int bars = 0;
    for (int s = 0; s < lineCount; ++s) {
        CLine* line = GetLine(s);
        if (!line || bars >= barCount) return false;
        bars += std::max(0, int(line->GetBarCount()));
    }
    return true;
}

// --- moving -------------------------------------------------------------------------------------

void CScore::MoveTrack(int from, int to) {
    BeforeTrkBarsMove();
    if (from < 0 || to < 0 || from >= trackCount || to >= trackCount || from == to) return;
    const int step = to > from ? 1 : -1;
    std::uint8_t a[CTrack::kSize], b[CStaff::kSize];
    for (int i = from; i != to; i += step) {
        const int j = i + step;
        for (int s = 0; s < lineCount; ++s) {
            CLine* line = GetLine(s);
            CStaff* x = line->GetStaff(i);
            CStaff* y = line->GetStaff(j);
            // The content moves; each slot keeps its place on the page.
            const std::int16_t xm = x->GetMiddleY(), ym = y->GetMiddleY();
            std::uint8_t xr[16], yr[16];
            std::memcpy(xr, x->Bytes() + CStaff::kRect, 16);
            std::memcpy(yr, y->Bytes() + CStaff::kRect, 16);
            std::memcpy(b, x, CStaff::kSize);
            std::memcpy(x, y, CStaff::kSize);
            std::memcpy(y, b, CStaff::kSize);
            rec::Put<std::int16_t>(x, CStaff::kMiddleY, xm);
            rec::Put<std::int16_t>(y, CStaff::kMiddleY, ym);
            std::memcpy(x->Bytes() + CStaff::kRect, xr, 16);
            std::memcpy(y->Bytes() + CStaff::kRect, yr, 16);
        }
        CTrack* x = GetTrack(i);
        CTrack* y = GetTrack(j);
        std::memcpy(a, x, CTrack::kSize);
        std::memcpy(x, y, CTrack::kSize);
        std::memcpy(y, a, CTrack::kSize);
        std::swap(trkBars[i], trkBars[j]);
    }
    for (int s = 0; s < lineCount; ++s) GetLine(s)->RenumberStaves();
    tracks->Renumber();
    Reindex();
    if (document) document->RecalcPageGeometry(true, false);
    RecalcBars(false);
}

// --- small services -----------------------------------------------------------------------------

bool CScore::CheckRunsAhead(double milliseconds) {
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);
    if (wholeScorePasses || pendingBars || tracksN == 0 || barCount <= 0) return false;
    const int total = tracksN * barCount;
    if (checkAheadFor != total) {
        checkAheadFor = total;
        checkAheadRun = 0;
    }
    if (checkAheadRun >= total) return false;
    RunCheck* const checks = RunChecksFor(barCount);
    if (!checks) return false;
    const BarSpans behaviours;
    const BarItemBehaviour* const* const byClass = behaviours.Data();
    const std::uint32_t classCount = behaviours.Count();
    const auto start = std::chrono::steady_clock::now();
    for (; checkAheadRun < total; ++checkAheadRun) {
        const int t = checkAheadRun / barCount, b = checkAheadRun % barCount;
        CTrkBar* tb = GetTrkBarRow(t).At(b);
        RunCheck& check = checks[std::size_t(t) * std::size_t(barCount) + std::size_t(b)];
        const std::uint32_t length = tb ? tb->GetRunLength() : 0;
        std::uint8_t* bytes = length ? tb->Block()->Address() : nullptr;
        if (bytes) {
            const std::uint64_t print = PrintOfRun(bytes, length);
            if (!check.Holds(print, length)) {
                check.length = 0;
                // Read only: the run compacts to itself when every record before its end
                // record is live, unmarked and of the size it asks for (as the compaction
                // finds it, see CTrkBar::CompactVisiting).
                bool reaches = false, key = false, beam = false, clefOrKey = false, clean = true, ended = false;
                bool noteReaches = false;
                int span = 0;
                for (std::uint32_t at = 0;;) {
                    const int size = trkbar::RecordSizeAt(bytes, at, length);
                    if (!size) break;
                    CBarItem* item = trkbar::ItemAt(bytes, at);
                    if (item->FlagsB() & CBarItem::kScratchBit) clean = false;
                    if (trkbar::IsEndRecord(bytes + at)) {
                        ended = true;
                        break;
                    }
                    if (!clean || item->IsRemoved() || item->Behaviour().GetWantedSize(*item) != size) {
                        clean = false;
                        break;
                    }
                    NoteLiveItem(item, byClass, classCount, true, reaches, key, beam, clefOrKey, span, noteReaches);
                    at += std::uint32_t(size);
                }
                if (clean && ended) check = RunCheck::Found(print, length, span, reaches, key, beam, clefOrKey, noteReaches);
            }
        }
        if ((checkAheadRun & 255) == 255 &&
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= milliseconds) {
            ++checkAheadRun;
            return checkAheadRun < total;
        }
    }
    return false;
}

bool CScore::ReadyRunChecks(std::size_t bytes) {
    const int tracksN = std::clamp<int>(trackCount, 0, kMaxTracks);
    if (wholeScorePasses || pendingBars || tracksN == 0 || barCount <= 0) return false;
    const std::size_t size = std::size_t(kMaxTracks) * std::size_t(barCount);
    // Checks in place for this many bars: RunChecksFor takes them as they are.
    if (barCount == runCheckBars && runChecks.size() == size) return false;
    if (runChecks.capacity() < size) {
        // RunChecksFor would fill them anew; its fill then stays within this memory.
        try {
            runChecks.clear();
            runChecks.reserve(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (runChecksReadiedAt != runChecks.data()) {
        runChecksReadiedAt = runChecks.data();
        runChecksReadied = 0;
    }
    const std::size_t room = size * sizeof(RunCheck);
    const std::size_t end = std::min(room, runChecksReadied + bytes);
    if (end <= runChecksReadied) return false;
    const std::uint8_t* const part = reinterpret_cast<const std::uint8_t*>(runChecks.data()) + runChecksReadied;
    fw::PrefaultPages(part, end - runChecksReadied);
    // Read too: faulted in alone, the fill of the checks still took 2 ms in the turn that
    // filled them on a virtual machine (the first access of each page).
    fw::ReadEveryPage(part, end - runChecksReadied);
    runChecksReadied = end;
    return true;
}

CScore::RunChecksMemory CScore::GetRunChecksMemory() const {
    RunChecksMemory m;
    m.at = runChecks.data();
    m.room = runChecks.capacity() * sizeof(RunCheck);
    m.readied = runChecksReadiedAt == runChecks.data() ? runChecksReadied : 0;
    m.filled = !runChecks.empty();
    return m;
}

// --- the print of a run (see RunPrint.h) ----------------------------------------------------------

namespace runprint {

#if defined(__x86_64__)
namespace {

constexpr std::uint64_t kFirst = 0x9E3779B97F4A7C15ull, kSecond = 0xC2B2AE3D27D4EB4Full;

// 64 bytes, as two words of 32 bytes, taken into two lanes of four 64-bit words each: every word
// xor a key that changes from step to step (so that runs whose pieces swap places print apart),
// the product of its two halves, and the word itself with its halves swapped, are added into its
// lane.
__attribute__((target("avx2"), always_inline)) inline void Step(__m256i d0, __m256i d1, __m256i& a, __m256i& b,
                                                                 __m256i& key) {
    const __m256i x0 = _mm256_xor_si256(d0, key);
    const __m256i x1 = _mm256_xor_si256(d1, key);
    a = _mm256_add_epi64(a, _mm256_mul_epu32(x0, _mm256_srli_epi64(x0, 32)));
    b = _mm256_add_epi64(b, _mm256_mul_epu32(x1, _mm256_srli_epi64(x1, 32)));
    a = _mm256_add_epi64(a, _mm256_shuffle_epi32(d0, 0x4E));
    b = _mm256_add_epi64(b, _mm256_shuffle_epi32(d1, 0x4E));
    key = _mm256_add_epi64(key, _mm256_set1_epi64x(static_cast<long long>(kFirst)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((always_inline)) inline std::uint64_t Mix(std::uint64_t x, std::uint64_t y) {
    const unsigned __int128 m = static_cast<unsigned __int128>(x ^ kFirst) * (y ^ kSecond);
    return std::uint64_t(m) ^ std::uint64_t(m >> 64);
}

// The lanes folded with the run's length: each word of the first lane with the word of the second
// lane in its place, its halves swapped (the lanes take the two halves of each step, so that
// halves that swap places print apart), and the four words that gives in two 64 x 64-bit products,
// each of a pair of words (so that words that swap places print apart).
__attribute__((target("avx2"), always_inline)) inline std::uint64_t Fold(__m256i a, __m256i b, std::uint32_t length) {
    const __m256i c = _mm256_xor_si256(a, _mm256_shuffle_epi32(b, 0x4E));
    const __m128i low = _mm256_castsi256_si128(c), high = _mm256_extracti128_si256(c, 1);
    std::uint64_t h = std::uint64_t(length) * kSecond;
    h = Mix(h ^ std::uint64_t(_mm_cvtsi128_si64(low)), std::uint64_t(_mm_extract_epi64(low, 1)));
    h = Mix(h ^ std::uint64_t(_mm_cvtsi128_si64(high)), std::uint64_t(_mm_extract_epi64(high, 1)));
    h *= kFirst;
    h ^= h >> 29;
    h *= kSecond;
    return h ^ (h >> 32);
}

// The lanes of a wide print as each begins.
struct Lanes {
    __m256i a, b, key;
};

__attribute__((target("avx2"), always_inline)) inline Lanes StartLanes() {
    return {_mm256_set_epi64x(0x243F6A8885A308D3ll, 0x13198A2E03707344ll, 0x0A4093822299F31Dll, 0x082EFA98EC4E6C89ll),
            _mm256_set_epi64x(0x452821E638D01377ll, 0x3E5466CF34E90C6Cll, 0x40AC29B7C97C50DDll, 0x3F84D5B5B5470917ll),
            _mm256_set_epi64x(0x7A5E3D9C1B0F2E4Dll, 0x6C8B4A2918F7E5D3ll, 0x5B3C1E0F9D8A7B6Cll, 0x4D2E1F0A3B5C7E9Fll)};
}

// A run's bytes into the lanes. A run of 64 bytes or more goes 64 bytes a step, its last bytes
// (fewer than 64) the run's last 64 bytes taken as one more step; a shorter one is a single step of
// windows that overlap: its first and last 32 bytes (32 to 63 bytes), or its first and last 16
// bytes as the first word and nothing as the second (16 to 31 bytes); with kShort, a run of 1 to
// 15 bytes one step of its bytes and zeros and a run of none nothing (without it, the run holds 16
// bytes or more).
template <bool kShort>
__attribute__((target("avx2"), always_inline)) inline void TakeRun(const std::uint8_t* p, std::uint32_t length, Lanes& l) {
    const std::uint8_t* const end = p + length;
    if (length >= 64) {
        for (; end - p >= 64; p += 64) Step(Load(p), Load(p + 32), l.a, l.b, l.key);
        if (p != end) Step(Load(end - 64), Load(end - 32), l.a, l.b, l.key);
    } else if (length >= 32) {
        Step(Load(p), Load(end - 32), l.a, l.b, l.key);
    } else if (!kShort || length >= 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        Step(_mm256_set_m128i(last, first), _mm256_setzero_si256(), l.a, l.b, l.key);
    } else if (length > 0) {
        std::uint8_t bytes[32] = {};
        std::memcpy(bytes, p, length);
        Step(Load(bytes), _mm256_setzero_si256(), l.a, l.b, l.key);
    }
}

// The print of a run of 16 bytes or more.
__attribute__((target("avx2"))) std::uint64_t Wide(const std::uint8_t* p, std::uint32_t length) {
    Lanes l = StartLanes();
    TakeRun<false>(p, length, l);
    return Fold(l.a, l.b, length);
}

// Runs one after another into one print: each run's bytes as Wide takes them (a run shorter than
// 16 bytes as one step of its bytes and zeros), then the runs' lengths and tags, eight runs a
// step, and one fold.
__attribute__((target("avx2"))) std::uint64_t WideRuns(const Piece* pieces, std::size_t count) {
    Lanes l = StartLanes();
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(pieces[i].bytes);
        const std::uint32_t length = p ? pieces[i].length : 0;
        total += length;
        TakeRun<true>(p, length, l);
    }
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t words[8] = {};
        for (std::size_t j = 0; j < 8 && i + j < count; ++j) {
            const Piece& piece = pieces[i + j];
            words[j] = std::uint64_t(piece.bytes ? piece.length : 0) << 32 | piece.tag;
        }
        Step(Load(reinterpret_cast<const std::uint8_t*>(words)), Load(reinterpret_cast<const std::uint8_t*>(words + 4)), l.a, l.b,
             l.key);
    }
    return Fold(l.a, l.b, total);
}

}  // namespace
#endif

std::uint64_t Of(const void* bytes, std::uint32_t length) {
#if defined(__x86_64__)
    if (length >= 16 && kWidePrints) return Wide(static_cast<const std::uint8_t*>(bytes), length);
#endif
    layout::Print p;
    p.Add(bytes, length);
    return p.Value();
}

std::uint64_t OfRuns(const Piece* pieces, std::size_t count) {
#if defined(__x86_64__)
    if (kWidePrints) return WideRuns(pieces, count);
#endif
    layout::Print p;
    for (std::size_t i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        p.Add(std::uint64_t(piece.bytes ? piece.length : 0) << 32 | piece.tag);
        if (piece.bytes) p.Add(piece.bytes, piece.length);
    }
    return p.Value();
}

}  // namespace runprint

CScore::RunCheck CScore::RunCheck::Found(std::uint64_t print, std::uint32_t length, int span, bool reaches, bool key,
                                         bool beam, bool clefOrKey, bool noteReaches) {
    const std::uint8_t found = std::uint8_t((reaches ? kReaches : 0) | (key ? kKey : 0) | (beam ? kBeam : 0) |
                                            (clefOrKey ? kClefOrKey : 0) | (noteReaches ? kNoteReaches : 0));
    return RunCheck{print, length, std::int16_t(std::clamp(span, -32768, 32767)), found};
}

CScore::RunCheck* CScore::RunChecksFor(int bars) {
    if (bars <= 0) return nullptr;
    const std::size_t size = std::size_t(kMaxTracks) * std::size_t(bars);
    if (bars != runCheckBars || runChecks.size() != size) {
        try {
            runChecks.assign(size, RunCheck{});
        } catch (const std::bad_alloc&) {
            runChecks.clear();
            runCheckBars = 0;
            return nullptr;
        }
        runCheckBars = bars;
    }
    return runChecks.data();
}

int CScore::BarsInTime(std::int32_t ticks) {
    int count = 0;
    int b = 0;
    while (barCount > 0) {
        const int length = GetBar(b)->GetLength();
        // A bar without length would never use the time up.
        if (length <= 0 || ticks < length) break;
        ticks -= length;
        ++count;
        if (b < barCount - 1) ++b;
    }
    return count;
}

bool CScore::IsPickupStart() {
    CBar* first = barCount > 0 ? GetBar(0) : nullptr;
    return first && first->HasBarFlag(CBar::kShortBarBit);
}

void CScore::GetPlayBarBeat(int* bar, int* beat, int* tick) {
    int b = 0, beatInBar = 0, tickInBeat = 0;
    GetPlayPosition(&b, &beatInBar, &tickInBeat);
    // The performer counts on past the last bar while it records; the score has no bar there.
    if (barCount > 0 && b > barCount - 1) b = barCount - 1;
    if (bar) *bar = b;
    if (beat) *beat = beatInBar;
    if (tick) *tick = tickInBeat;
}

int CScore::CheckLyricLines() {
    int count = 1;
    CLyricArray* a = lyrics.get();
    const int n = a ? a->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        const int line = std::int8_t(rec::Get<std::uint8_t>(a->GetAt(i), 9));
        if (line >= count) count = line + 1;
    }
    if (document) document->lyricLineCount = std::int16_t(count);
    return count;
}

CScoreTask* CScore::NewUndoTask(int nameId, int track1, int bar1, int track2, int bar2) {
    if (!document) return nullptr;
    // The snapshot is taken of every page laid out and every bar timed.
    FinishPendingLayout();
    RenewStartTimes();
    auto* task = new (std::nothrow) CScoreTask;
    if (!task) return nullptr;
    task->Attach(document, nameId);
    const bool saved = bar1 == -1 ? task->SaveAll() : task->SaveTrackBarRange(track1, bar1, track2, bar2);
    if (!saved) {
        delete task;
        return nullptr;
    }
    task->SetLayoutChanged(true);
    document->PushUndo(task);
    return task;
}

void CScore::RunTrackProperties(int track, int, int) {
    constexpr int kSetupTrackCommand = 33009;
    if (!document || !GetTrack(track)) return;
    auto* task = dynamic_cast<CCruise*>(MakeTask("CTrackProperties", *document));
    if (!task) return;
    // The operation clears the setup marks and snapshots the whole score before its dialog.
    task->Attach(document, kSetupTrackCommand, track);
    document->DoTask(task);
}
