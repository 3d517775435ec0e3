#include "edit/MoveTrackTask.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "model/CruiseListedPage.h"
#include "model/Bar.h"
#include "model/BeamingHooks.h"
#include "model/Data.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarTimes.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "platform/Handles.h"

namespace {

constexpr int kShellSize = CRawNote::kHeads;
constexpr int kVoiceShift = 5;
constexpr int kLastFreeVoice = 6, kFallbackVoice = 7;

void SetVoiceBits(CBarItem* item, int voice) {
    item->SetFlagsB(std::uint8_t((item->FlagsB() & 0x1F) | ((voice & 7) << kVoiceShift)));
}

// The record and its heads unselected.
void Unselect(CRawNote* note) {
    note->SetFlagsB(std::uint8_t(note->FlagsB() & ~CBarItem::kSelectedBit));
    for (int i = 0; i < note->HeadCountField(); ++i) note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
}

// The ticks a note sounds for the choice of a voice: its duration, at least one.
int NoteTicks(CBarItem* note) { return std::max(1, int(static_cast<CRawNote*>(note)->GetDuration())); }

// The current bar's length, as a note's duration reads it.
int CurrentBarLength() { return g_model.currentBar ? g_model.currentBar->GetLength() : 1920; }

// The lowest of voices 0-6 in which no note sounds anywhere in [time, time + length) of track t
// from bar b on; voice 7 when all are taken. The bars are walked once for all the voices; bar b's
// notes and length come from `spans` when given.
// spansStand: the caller found the spans standing for bar b (`first`), as nothing since changed.
int LowestFreeVoice(CScore* score, int t, int b, int time, int length, NoteSpans* spans, CTrkBar* first,
                    bool spansStand = false) {
    const int end = time + std::max(length, 1);
    unsigned taken = 0;
    for (int base = 0; b < score->GetBarCount() && base < end; ++b) {
        CTrkBar* tb = base == 0 && first ? first : score->GetTrkBar(t, b);
        if (!tb) break;
        if (spans && base == 0) {
            for (const NoteSpans::Span& span : spansStand && tb == first ? spans->Held() : spans->Of(tb))
                if (span.start < end && span.end > time) taken |= 1u << span.voice;
            base += spans->BarLength();
            continue;
        }
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsNoteOrRawNote()) continue;
            const int voice = item->VoiceField();
            if (voice > kLastFreeVoice || (taken & (1u << voice))) continue;
            const int s = base + item->TimeField();
            const int e = s + NoteTicks(item);
            if (s < end && e > time) taken |= 1u << voice;
        }
        base += tb->GetLength();
    }
    for (int c = 0; c <= kLastFreeVoice; ++c)
        if (!(taken & (1u << c))) return c;
    return kFallbackVoice;
}

constexpr std::uint32_t kMaxRunLength = 0x7FFFFFFFu;

// A voice-mark flag in each of the eight bytes of a word of a track's marks.
constexpr std::uint64_t EachVoiceByte(std::uint8_t flag) { return 0x0101010101010101ull * flag; }

// The memory of PutCopiesInOrder, kept from bar to bar.
struct CopiesWalk {
    std::vector<std::uint32_t> starts;  // where each record of the run begins
    std::vector<int> stops;             // the time from which each stops a copy's search (see below)
    std::vector<int> times, sizes;      // each copy's time and size
    // The copies put in so far, in the run's order: the run's record each goes in front of (its
    // gap), and the copy.
    struct Placed {
        int gap, copy;
    };
    std::vector<Placed> placed;
};

// Puts the records at `copies`' offsets in `bytes` (not in the run) into the track bar's run
// where putting each in by CTrkBar::InsertCopy, in their order, would leave it: in front of the
// first live record of at least a record head's size whose time is at or after its own, the
// copies put in before it counted (so copies of one time come in reversed), else in front of the
// end record. The run grows as it grows for each copy in turn, and the records behind each place
// move once. `at` gets each copy's offset in the run; `voices` a bit for the voice of each live
// note or rest of the run before, as CTrkBar::GetVoiceStats counts them. False where InsertCopy
// would have failed for one of them (memory runs out, or a copy's search finds no end record),
// with none of them in the run (in a bar that had no block, the first).
bool PutCopiesInOrder(CTrkBar* tb, const std::uint8_t* bytes, const std::vector<std::uint32_t>& copies,
                      std::vector<std::uint32_t>& at, unsigned& voices, CopiesWalk& walk) {
    const std::size_t count = copies.size();
    at.assign(count, 0);
    voices = 0;
    walk.times.resize(count);
    walk.sizes.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto* copy = reinterpret_cast<const CBarItem*>(bytes + copies[k]);
        walk.times[k] = copy->TimeField();
        walk.sizes[k] = copy->RecordSizeField();
    }
    ItemBlock* block = tb->Block();
    std::size_t first = 0;
    bool counting = true;
    if (!block->Address()) {
        // A bar without a block: the first copy becomes the whole run, as InsertCopy makes it; the
        // run before held nothing.
        if (!tb->InsertCopy(reinterpret_cast<const CBarItem*>(bytes + copies[0]))) return false;
        first = 1;
        counting = false;
        if (count == 1) return true;
    }
    std::uint8_t* base = block->Address();
    const std::uint32_t length = block->Length();
    // The records as the insertion's walk reads them, up to the end record or the first it cannot
    // read. A record stops a copy's search when its time is at or after the copy's: the end
    // record always, a removed record or one shorter than a record head never.
    std::size_t records = 0;
    for (std::uint32_t pos = 0;;) {
        if (pos + std::uint32_t(kRecordHeadSize) > length) break;
        const int size = rec::Get<std::int16_t>(base + pos, rec::kSize);
        if (size < kRecordHeadSize || std::uint32_t(size) > length - pos) break;
        const bool end = base[pos + rec::kType] == 255;
        CBarItem* item = trkbar::ItemAt(base, pos);
        if (counting) {
            if (end || !trkbar::RecordSizeAt(base, pos, length)) counting = false;
            else if (!item->IsRemoved() && (item->IsNote() || item->IsRest())) voices |= 1u << item->VoiceField();
        }
        if (records == walk.starts.size()) {
            walk.starts.resize(2 * records + 16);
            walk.stops.resize(2 * records + 16);
        }
        walk.starts[records] = pos;
        walk.stops[records] = end ? INT_MAX : size >= CBarItem::kHeadEnd && !item->IsRemoved() ? item->TimeField() : INT_MIN;
        ++records;
        if (end) break;
        pos += std::uint32_t(size);
    }
    // Each copy's place. Its search passes every record in front of the first that stops it
    // (stopper) and stops at the first copy put in before it, in front of that record, whose time
    // is at or after its own; else it goes last in front of that record.
    walk.placed.clear();
    for (std::size_t k = first; k < count; ++k) {
        const int time = walk.times[k];
        if (walk.sizes[k] < CBarItem::kHeadEnd) return false;
        std::size_t stopper = 0;
        while (stopper < records && walk.stops[stopper] < time) ++stopper;
        std::size_t q = 0;
        while (q < walk.placed.size() && std::size_t(walk.placed[q].gap) <= stopper &&
               walk.times[std::size_t(walk.placed[q].copy)] < time)
            ++q;
        const bool atCopy = q < walk.placed.size() && std::size_t(walk.placed[q].gap) <= stopper;
        if (!atCopy && stopper == records) return false;
        walk.placed.insert(walk.placed.begin() + std::ptrdiff_t(q),
                           CopiesWalk::Placed{atCopy ? walk.placed[q].gap : int(stopper), int(k)});
    }
    // The run grows by each copy in turn, as putting them in one by one grows it.
    std::uint32_t grown = length;
    for (std::size_t k = first; k < count; ++k) {
        const auto size = std::uint32_t(walk.sizes[k]);
        if (size > kMaxRunLength - grown || !block->Resize(grown + size)) {
            if (grown != length) block->Resize(length);
            return false;
        }
        grown += size;
    }
    base = block->Address();
    // From the run's end back: each stretch of the run's records moves up by the copies in front
    // of it, and the copies in front of it go in below it.
    std::uint32_t w = grown, stretchEnd = length;
    for (std::size_t p = walk.placed.size(); p > 0;) {
        const int gap = walk.placed[p - 1].gap;
        const std::uint32_t from = walk.starts[std::size_t(gap)];
        w -= stretchEnd - from;
        if (w != from) std::memmove(base + w, base + from, stretchEnd - from);
        // The copy a bar without a block made its run of is the run's first record.
        if (gap == 0 && first == 1) at[0] = w;
        stretchEnd = from;
        for (; p > 0 && walk.placed[p - 1].gap == gap; --p) {
            const auto k = std::size_t(walk.placed[p - 1].copy);
            w -= std::uint32_t(walk.sizes[k]);
            std::memcpy(base + w, bytes + copies[k], std::size_t(walk.sizes[k]));
            at[k] = w;
        }
    }
    return true;
}

}  // namespace

bool NoteSpans::Stand(const CTrkBar* tb) const {
    return bar_ == tb && current_ == g_model.currentBar && currentLength_ == CurrentBarLength();
}

const std::vector<NoteSpans::Span>& NoteSpans::Of(CTrkBar* tb) {
    if (Stand(tb)) return spans_;
    spans_.clear();
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNoteOrRawNote() || item->VoiceField() > kLastFreeVoice) continue;
        spans_.push_back({item->VoiceField(), item->TimeField(), item->TimeField() + NoteTicks(item)});
    }
    bar_ = tb;
    current_ = g_model.currentBar;
    currentLength_ = CurrentBarLength();
    barLength_ = tb->GetLength();
    return spans_;
}

void NoteSpans::Add(CTrkBar* tb, CBarItem* note, int ticks) {
    if (Stand(tb)) AddStanding(note, ticks);
}

void NoteSpans::AddStanding(CBarItem* note, int ticks) {
    if (note->IsRemoved() || !note->IsNoteOrRawNote() || note->VoiceField() > kLastFreeVoice) return;
    spans_.push_back({note->VoiceField(), note->TimeField(), note->TimeField() + std::max(1, ticks)});
}

CBarItem* InsertNoteSpan(CScore* score, int track, int bar, const CBarItem* note, int length, int voice, CCruise* walk,
                         NoteSpans* spans, CTrkBar* trkBar) {
    CTrkBar* tb = trkBar ? trkBar : score->GetTrkBar(track, bar);
    if (!tb) return nullptr;
    const int v = voice < 0 ? LowestFreeVoice(score, track, bar, note->TimeField(), length, spans, tb) : voice;
    if (walk) walk->MakeCurrentInWalkedBar(tb);
    else tb->SetCurrent();
    // The record goes in by its time alone: its voice is set where it landed.
    CBarItem* placed = tb->InsertCopy(note);
    if (placed) SetVoiceBits(placed, v);
    return placed;
}

int MeasureTieChain(CScore* score, int track, int bar, CRawNote* note, int head, int* lastBar) {
    const int start = note->TimeField();
    int end = start + int(note->GetDuration());
    int offset = 0, b = bar, h = head;
    CRawNote* cur = note;
    *lastBar = bar;
    for (int steps = 0; steps < score->GetBarCount() * 64; ++steps) {
        if (!(cur->Head(h)->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart)) break;
        CTrkBar* tb = score->GetTrkBar(track, b);
        if (!tb) break;
        tb->SetCurrent();
        CTrkBar* found = nullptr;
        CBarItem* next = tb->FindTiedNote(cur, &h, &found);
        if (!next || !next->IsNoteOrRawNote() || h < 0) break;
        if (found && found != tb) {
            offset += tb->GetLength();
            ++b;
        }
        cur = static_cast<CRawNote*>(next);
        if (h >= cur->HeadCountField()) break;
        *lastBar = b;
        end = offset + cur->TimeField() + int(cur->GetDuration());
    }
    return end - start;
}

bool CMoveTrackTask::Prepare() { return CSelectionTask::Prepare(); }

void CMoveTrackTask::WalkTracks() {
    delta = std::int16_t(argument);
    if (CSelect* sel = document ? document->GetSelection() : nullptr) sel->noteCount = sel->itemCount = sel->rawNoteCount = 0;
    std::memset(continuation, 0, sizeof continuation);
    reties.clear();
    // The walked tracks and their destinations, over the walked bars.
    clefKeyFirstTrack = std::min<int>(lower[kExtentTrack], lower[kExtentTrack] + delta);
    clefKeyFirstBar = std::max<int>(lower[kExtentBar], 0);
    clefKeyTracks = std::max(0, std::max<int>(upper[kExtentTrack], upper[kExtentTrack] + delta) - clefKeyFirstTrack + 1);
    clefKeyBars = std::max(0, int(upper[kExtentBar]) - clefKeyFirstBar + 1);
    clefKeyFree.assign(std::size_t(clefKeyTracks) * std::size_t(clefKeyBars), -1);
    stoodTrack = stoodBelowTrack = -1;
    waiting.clear();
    waitingBytes.clear();
    CCruise::WalkTracks();
    std::vector<std::int8_t>().swap(clefKeyFree);
    std::vector<StoodRun>().swap(stood);
    std::vector<StoodRun>().swap(stoodBelow);
    Retie();
}

void CMoveTrackTask::WalkBars() {
    CTrkBar::ClefKeyStarts carried;
    startsBar = -1;
    // The runs the walk of the track before left standing in this track; this track's walk notes
    // those it leaves in its destination.
    stoodTrack = stoodBelowTrack == curTrack ? curTrack : -1;
    if (stoodTrack >= 0) stood.swap(stoodBelow);
    stoodBelow.assign(std::size_t(clefKeyBars), StoodRun{});
    stoodBelowTrack = curTrack + delta;
    CCruise::WalkBars();
}

bool CMoveTrackTask::StandsAsItStood(trkbar::StandingRun& run) const {
    const int column = curBar - clefKeyFirstBar;
    if (stoodTrack != curTrack || column < 0 || column >= int(stood.size()) || !stood[std::size_t(column)].known) return false;
    if (partlyMoved || (movedVoices & keptVoices)) return false;
    const trkbar::StandingRun& found = stood[std::size_t(column)].run;
    // The voices that kept their records keep their times, columns and order, and one of them
    // still ends where the longest did (the bar's content length). A voice emptied is one more
    // that holds nothing: the fill changes it as it changes those (each or none).
    const unsigned empty = ~found.heldVoices & 0xFFu;
    if (!empty || !(found.longestVoices & ~movedVoices)) return false;
    run = found;
    run.changedByFill = (found.changedByFill & ~movedVoices) | ((found.changedByFill & empty) ? movedVoices : 0u);
    run.heldVoices = found.heldVoices & ~movedVoices;
    run.longestVoices = found.longestVoices & ~movedVoices;
    run.removedRecord = false;
    return true;
}

bool CMoveTrackTask::HoldsNoClefOrKey(int t, CTrkBar* tb) {
    const int row = t - clefKeyFirstTrack, column = curBar - clefKeyFirstBar;
    if (row < 0 || row >= clefKeyTracks || column < 0 || column >= clefKeyBars) return tb->HoldsNoClefOrKey();
    std::int8_t& known = clefKeyFree[std::size_t(row) * std::size_t(clefKeyBars) + std::size_t(column)];
    if (known < 0) known = tb->HoldsNoClefOrKey() ? 1 : 0;
    return known != 0;
}

void CMoveTrackTask::FindBarStarts(CTrkBar* destBar) {
    // Where the bar walked just before found its starts on the same system, this bar's are those
    // carried through that bar's own clefs and key signatures, as the fold from the system's
    // first bar gives them (a bar holding none passes them on as they are; the move adds and
    // takes notes only). Elsewhere they are looked up.
    CTrkBar* before = nullptr;
    CTrkBar* destBefore = nullptr;
    if (startsBar >= 0 && startsBar == curBar - 1 && system && startsSystem == system && system->GetFirstBarIndex() <= startsBar) {
        before = score->GetTrkBar(curTrack, startsBar);
        destBefore = score->GetTrkBar(curTrack + delta, startsBar);
    }
    if (before && destBefore) {
        if (!sourceClefKeyFree)
            before->GetClefAndKeyAtFrom(INT_MAX, sourceStartClef, sourceStartKey, &sourceStartClef, &sourceStartKey);
        if (!destClefKeyFree) destBefore->GetClefAndKeyAtFrom(INT_MAX, destStartClef, destStartKey, &destStartClef, &destStartKey);
    } else {
        trkBar->GetClefAndKeyAtStart(&sourceStartClef, &sourceStartKey);
        destBar->GetClefAndKeyAtStart(&destStartClef, &destStartKey);
    }
    sourceClefKeyFree = HoldsNoClefOrKey(curTrack, trkBar);
    destClefKeyFree = HoldsNoClefOrKey(curTrack + delta, destBar);
    barStartsKnown = true;
    startsBar = curBar;
    startsSystem = system;
}

void CMoveTrackTask::DoTrackBar() {
    const int dest = curTrack + delta;
    const bool hasDest = dest >= 0 && dest < score->GetTrackCount() && dest < kMaxTracks;
    // The bar's marks: its walk and mending mark and read the rows of its track and destination.
    for (const int t : {int(curTrack), dest})
        if (t >= 0 && t < kMaxTracks) std::memset(repairs[t], 0, sizeof repairs[t]);
    movedVoices = keptVoices = 0;
    partlyMoved = false;
    destVoicesCounted = nullptr;
    destSpans.Forget();
    if (hasDest) SaveTrackBar(dest, curBar);
    ReturnToTrackBar();
    barStartsKnown = false;
    CTrkBar* destBar = hasDest ? score->GetTrkBar(dest, curBar) : nullptr;
    walkedDest = destBar;
    if (destBar) FindBarStarts(destBar);
    else startsBar = -1;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || item->TypeCode() >= CData::kKeyAftertouch) continue;
        item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
        const unsigned voiceBit = 1u << item->VoiceField();
        if (!item->IsSelectedBit()) {
            keptVoices |= voiceBit;
            continue;
        }
        if (!InvalidateListsNothing(item)) item->Invalidate();
        if (!item->IsNoteOrRawNote() || !hasDest) {
            item->Deselect();
            keptVoices |= voiceBit;
            continue;
        }
        auto* note = static_cast<CRawNote*>(item);
        noteInvalidated = true;
        movedCurrent = false;
        for (int i = 0; i < note->HeadCountField(); ++i)
            if (note->Head(i)->IsSelected() && note->GetCrossStaffOffset(i) != 0) {
                note->MoveHeadToStaff(i, -note->GetCrossStaffOffset(i));
                noteInvalidated = false;
                partlyMoved = true;
                movedCurrent = true;
            }
        curItem = note;
        DoItem();
        // A note that went only among the waiting notes left the walked track bar current.
        if (movedCurrent) ReturnToTrackBar();
        item = curItem;
        if (!item) break;
        if (item->IsRemoved()) movedVoices |= voiceBit;
        else keptVoices |= voiceBit;
    }
    PutWaitingNotes();
    barStartsKnown = false;
    walkedDest = nullptr;
    // The destination's voice marks as the last note that went in counted them (the source's
    // mending below changes no record of the destination's run).
    const bool destCounted = destBar && destVoicesCounted == destBar;
    destVoicesCounted = nullptr;
    destSpans.Forget();
    if (!hasDest) return;
    RepairBar(curTrack, false);
    RepairBar(dest, destCounted);
    ReturnToTrackBar();
}

void CMoveTrackTask::RepairBar(int t, bool voicesCounted) {
    if (t < 0 || t >= kMaxTracks) return;
    CTrkBar* tb = score->GetTrkBar(t, curBar);
    if (!tb) return;
    // The track's eight voice marks read as one word: a byte for each voice, voice 0 lowest.
    static_assert(kVoices == 8 && sizeof repairs[0] == sizeof(std::uint64_t));
    std::uint64_t marks = 0;
    std::memcpy(&marks, repairs[t], sizeof marks);
    if (!marks) return;
    // The work on the track bar's run changes neither the bar's own items nor its system or
    // page: each making current of the track bar is the walk's (see MakeCurrentInWalkedBar),
    // done whole only where something moved the current pointers since.
    MakeCurrentInWalkedBar(tb);
    tb->Compact();
    // The destination whose notes came in whole at their times mostly stands as it is: its
    // times as a re-timing leaves them, and every voice that took notes full from the bar's
    // start to its end, without a rest. The gap fill of such a voice finds the run sorted, no
    // rest to take away and no gap, and leaves all but the voice marks it counts. The chords'
    // recalculation below then meets notes and rests alone, and where none of them says it is
    // beamed it changes none of them: the bar still stands after it, and is not walked again.
    bool standing = false, stillStanding = false;
    unsigned filled = 0;
    for (std::uint64_t refill = marks & EachVoiceByte(kRefill); refill; refill &= refill - 1)
        filled |= 1u << (std::countr_zero(refill) / 8);
    const bool rebeamed = (marks & EachVoiceByte(kRebeam)) != 0;
    trkbar::StandingRun run;
    if (t == curTrack + delta) {
        standing = !rebeamed && trkbar::TimesStand(tb, run) && !(run.changedByFill & filled);
        stillStanding = standing && !run.beamedNote;
        // The marks as the fill counts them, unless the last note that went in left them so.
        if (standing && filled && !voicesCounted) tb->GetVoiceStats(nullptr, false);
        // Nothing below writes the run of a bar that still stands with no rest that says it is
        // beamed: the walk of its track reads it from here.
        const int column = curBar - clefKeyFirstBar;
        if (stillStanding && !run.beamedRest && t == stoodBelowTrack && column >= 0 && column < int(stoodBelow.size()))
            stoodBelow[std::size_t(column)] = {true, run};
    }
    // The source whose times stand with no note beamed: each voice its notes left whole gets its
    // whole rest at its place (see CTrkBar::FillVoiceOfStandingRun), and the run still stands
    // after the chords' recalculation below (notes and rests alone, none of the notes beamed:
    // it changes no time, column or order), so it is not walked again.
    bool sourceStanding =
        t == curTrack && !rebeamed && (StandsAsItStood(run) || trkbar::TimesStand(tb, run)) && !run.beamedNote;
    // The marked voices alone, from the lowest (the fill of one voice leaves the marks as they are).
    for (std::uint64_t left = standing ? 0 : marks; left;) {
        const int v = std::countr_zero(left) / 8;
        left &= ~(std::uint64_t(0xFF) << (8 * v));
        if (repairs[t][v] & kRefill) {
            MakeCurrentInWalkedBar(tb);
            if (t == curTrack) tb->FillVoiceOfStandingRun(v, false, false, run, sourceStanding);
            else tb->FillGapsCurrent(v, true, false, true);
        }
        if (repairs[t][v] & kRebeam) tb->Rebeam(v, 0);
    }
    stillStanding = stillStanding || sourceStanding;
    // The track bar's rectangle adds nothing the redraw uses to a page the walk listed whole.
    if (!CurrentPageListedWhole()) tb->Invalidate();
    if (tb->GetItems()) {
        MakeCurrentInWalkedBar(tb);
        // In a standing run of notes and rests none of which says it is beamed, the chords'
        // recalculation finds no beam, slur, tuplet or bracket to lay out and no flag to take
        // away: it only readies the beaming for the bar.
        if (stillStanding && !run.beamedRest) beaming::Init(tb, 1, 0);
        else tb->RecalcCurrent(0);
    }
    // The gap fill re-timed a bar it filled, and a bar whose moved notes came in whole, each at
    // its own time, mostly stands as a re-timing would leave it: the re-timing's sort and walk
    // are spent only where the times may not stand.
    if (stillStanding) CBar::ForgetContentShare(tb);
    else trkbar::RecalcTimesUnlessStanding(tb);
}

void CMoveTrackTask::DoItem() {
    CBarItem* item = curItem;
    const bool invalidated = noteInvalidated;
    noteInvalidated = false;
    if (!item->IsNoteOrRawNote()) {
        item->Deselect();
        return;
    }
    auto* note = static_cast<CRawNote*>(item);
    // Invalidated by the walk just before, unless a head went back to its own staff since.
    if (!invalidated) note->Invalidate();
    const int dest = curTrack + delta;
    if (dest < 0 || dest >= score->GetTrackCount() || dest >= kMaxTracks) {
        note->Deselect();
        return;
    }
    const int sourceVoice = note->VoiceField();
    repairs[curTrack][sourceVoice] |= kRefill;
    const NoteHead* first = note->Head(0);
    const bool whole = note->HeadCountField() < 2 &&
                       !(first->Byte(NoteHead::kLinkByte) & (NoteHead::kTieStart | NoteHead::kTieEnd));
    // A note moved in part reads the destination's run: the notes waiting for it go in first.
    if (!whole) PutWaitingNotes();
    // The copy is as long as the record (a note of many heads and marks has no fixed limit); a
    // whole note's waits behind the others for the destination.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(note);
    std::vector<std::uint8_t>& buffer = whole ? waitingBytes : moving;
    const std::size_t copyAt = whole ? waitingBytes.size() : 0;
    if (whole) buffer.insert(buffer.end(), bytes, bytes + note->RecordSizeField());
    else buffer.assign(bytes, bytes + note->RecordSizeField());
    if (note->IsBeamed())
        if (CBarItem* beam = trkBar->FindBeamOfNote(note)) {
            beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
            beam->Invalidate();
        }
    int length = int(note->GetDuration());
    std::vector<std::pair<int, int>> retied;  // staff position and pitch of moved heads that began a tie
    if (whole) {
        Unselect(reinterpret_cast<CRawNote*>(buffer.data() + copyAt));
        if (!note->IsNote() || !static_cast<CNote*>(note)->MarkRemovedAlone()) note->MarkRemoved();
    } else {
        partlyMoved = true;
        movedCurrent = true;
        // The bars the heads' ties reach are saved before anything in them changes.
        int lastBar = curBar;
        bool tieInto = false;
        for (int i = 0; i < note->HeadCountField(); ++i) {
            const NoteHead* h = note->Head(i);
            if (!h->IsSelected()) continue;
            if (h->Byte(NoteHead::kLinkByte) & NoteHead::kTieEnd) tieInto = true;
            if (h->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart) {
                int chainEnd = curBar;
                length = std::max(length, MeasureTieChain(score, curTrack, curBar, note, i, &chainEnd));
                lastBar = std::max(lastBar, chainEnd);
            }
        }
        trkBar->SetCurrent();
        if (tieInto && curBar > 0) SaveTrackBar(curTrack, curBar - 1);
        for (int b = curBar; b <= lastBar; ++b) SaveTrackBar(curTrack, b);
        trkBar->SetCurrent();
        // The shell: the note's fields without heads or marks, in voice 0, unselected.
        buffer.resize(kShellSize);
        auto* shell = reinterpret_cast<CRawNote*>(buffer.data());
        shell->CBaseItem::SetSize(std::int16_t(kShellSize));
        shell->SetMarkCount(0);
        SetVoiceBits(shell, 0);
        shell->SetHeadCountField(0);
        Unselect(shell);
        int taken = 0;
        for (int i = note->HeadCountField() - 1; i >= 0; --i) {
            NoteHead* h = note->Head(i);
            if (!h->IsSelected()) continue;
            const bool began = (h->Byte(NoteHead::kLinkByte) & NoteHead::kTieStart) != 0;
            if (note->IsNote() && (h->Byte(NoteHead::kLinkByte) & NoteHead::kTieEnd))
                static_cast<CNote*>(note)->RemoveTieInto(i);
            h = note->Head(i);
            std::uint8_t head[NoteHead::kSize];
            std::memcpy(head, h->Bytes(), sizeof head);
            auto* moved = reinterpret_cast<NoteHead*>(head);
            moved->SetCrossStaffOffset(0);
            moved->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart | NoteHead::kTieEnd, false);
            moved->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
            if (began) retied.emplace_back(std::int8_t(moved->Byte(NoteHead::kPosition)), moved->Pitch());
            buffer.insert(buffer.end(), head, head + sizeof head);
            shell = reinterpret_cast<CRawNote*>(buffer.data());
            shell->SetHeadCountField(shell->HeadCountField() + 1);
            shell->CBaseItem::SetSize(std::int16_t(buffer.size()));
            trkBar->SetCurrent();
            note->RemoveHead(i);
            ++taken;
        }
        // The heads were taken from the last: the shell holds them in their order again.
        auto* shellNote = reinterpret_cast<CRawNote*>(buffer.data());
        std::reverse(reinterpret_cast<std::uint8_t(*)[NoteHead::kSize]>(shellNote->Head(0)),
                     reinterpret_cast<std::uint8_t(*)[NoteHead::kSize]>(shellNote->Head(0)) + shellNote->HeadCountField());
        if (!note->IsRemoved() && taken > 0) curItem = trkBar->ResizeItem(note, -NoteHead::kSize * taken);
    }
    auto* copy = reinterpret_cast<CRawNote*>(buffer.data() + copyAt);
    if (copy->HeadCountField() < 1) return;
    // The clef and key the heads were written in: where the destination's differ, the heads are
    // written again for them, so they still show the pitch they play.
    int clef = 0, key = 0;
    // A whole note's way into the waiting notes reads no track bar's own part.
    if (!whole) ReturnToTrackBar();
    if (barStartsKnown && sourceClefKeyFree) clef = sourceStartClef, key = sourceStartKey;
    else if (barStartsKnown) trkBar->GetClefAndKeyAtFrom(copy->PositionField(), sourceStartClef, sourceStartKey, &clef, &key);
    else trkBar->GetClefAndKeyAt(copy->PositionField(), &clef, &key);
    const int use = continuation[dest][sourceVoice] - 1;
    Unselect(copy);
    CTrkBar* destBar = walkedDest ? walkedDest : score->GetTrkBar(dest, curBar);
    if (whole) {
        if (!destBar) ThrowOutOfMemory();
        // Its voice as InsertNoteSpan chooses it, the notes waiting counted among the
        // destination's (the spans, read from the run, hold them only while they stand).
        // The spans asked once whether they stand: the voice's choice reads them, read again where
        // they do not, and leaves them standing for the note's own span.
        const bool spansStood = use < 0 && destSpans.Stand(destBar);
        if (use < 0 && !waiting.empty() && !spansStood) PutWaitingNotes();
        const int voice =
            use < 0 ? LowestFreeVoice(score, dest, curBar, copy->TimeField(), length, &destSpans, destBar, spansStood) : use;
        SetVoiceBits(copy, voice);
        int destClef = 0, destKey = 0;
        if (barStartsKnown && destClefKeyFree) destClef = destStartClef, destKey = destStartKey;
        else if (barStartsKnown)
            destBar->GetClefAndKeyAtFrom(copy->PositionField(), destStartClef, destStartKey, &destClef, &destKey);
        else destBar->GetClefAndKeyAt(copy->PositionField(), &destClef, &destKey);
        if (destClef != clef || destKey != key)
            for (int i = 0; i < copy->HeadCountField(); ++i) CRawNote::SpellHead(*copy->Head(i), destClef, destKey);
        repairs[dest][voice] |= kRefill;
        if (copy->IsBeamed()) repairs[dest][voice] |= kRebeam;
        // It lasts as long as it did: the copy differs in its voice, selection, stem and head
        // places only.
        if (use < 0) destSpans.AddStanding(copy, length);
        else destSpans.Add(destBar, copy, length);
        continuation[dest][sourceVoice] = 0;
        waiting.push_back(std::uint32_t(copyAt));
        waitingDest = destBar;
        return;
    }
    CBarItem* placed = InsertNoteSpan(score, dest, curBar, copy, length, use, this, &destSpans, destBar);
    if (!placed) ThrowOutOfMemory();
    auto* inserted = static_cast<CRawNote*>(placed);
    Unselect(inserted);
    int destClef = 0, destKey = 0;
    if (barStartsKnown && destClefKeyFree) destClef = destStartClef, destKey = destStartKey;
    else if (barStartsKnown)
        destBar->GetClefAndKeyAtFrom(inserted->PositionField(), destStartClef, destStartKey, &destClef, &destKey);
    else destBar->GetClefAndKeyAt(inserted->PositionField(), &destClef, &destKey);
    const bool respelled = destClef != clef || destKey != key;
    if (respelled)
        for (int i = 0; i < inserted->HeadCountField(); ++i) CRawNote::SpellHead(*inserted->Head(i), destClef, destKey);
    // Its stem as entry gives one on the new staff (the old direction belonged to the old one);
    // a beam it joins decides again when the bar is beamed.
    MakeCurrentInWalkedBar(destBar);
    const bool marksStand = destVoicesCounted == destBar && destBar->VoiceUsed(inserted->VoiceField());
    destVoicesCounted = inserted->DecideStemAsEntered(false, marksStand) ? destBar : nullptr;
    // The destination stays current: what follows reads the bar (the same in either track) and
    // no track bar's own part, and the walk returns to its track bar as the note is done.
    const int voice = inserted->VoiceField();
    repairs[dest][voice] |= kRefill;
    if (copy->IsBeamed() || inserted->IsBeamed()) repairs[dest][voice] |= kRebeam;
    const int ticks = int(inserted->GetDuration());
    destSpans.Add(destBar, inserted, ticks);
    continuation[dest][sourceVoice] = ticks == length ? 0 : std::uint8_t(voice + 1);
    // Each moved head that began a tie, by its pitch and (unless written again) its staff position.
    for (const auto& [position, pitch] : retied)
        for (int i = 0; i < inserted->HeadCountField(); ++i) {
            const int at = std::int8_t(inserted->Head(i)->Byte(NoteHead::kPosition));
            if (inserted->Head(i)->Pitch() != pitch || (!respelled && at != position)) continue;
            reties.push_back({dest, curBar, inserted->TimeField(), voice, at, pitch});
            break;
        }
}

void CMoveTrackTask::PutWaitingNotes() {
    if (waiting.empty()) {
        waitingBytes.clear();
        return;
    }
    movedCurrent = true;
    CTrkBar* destBar = waitingDest;
    const int dest = curTrack + delta;
    static thread_local CopiesWalk walk;
    unsigned voices = 0;
    if (!destBar || !PutCopiesInOrder(destBar, waitingBytes.data(), waiting, placedAt, voices, walk)) ThrowOutOfMemory();
    waiting.clear();
    waitingBytes.clear();
    // Each note's stem as entry gives one on the new staff (the old direction belonged to the old
    // one), decided in the order the notes went in; a beam it joins decides again when the bar is
    // beamed. The decision counts the bar's voices where the last note's count does not stand:
    // the run's voices before and those of the notes in so far, which is what a count with the
    // later notes not yet in finds. The destination stays current: what follows reads the bar
    // (the same in either track) and no track bar's own part.
    MakeCurrentInWalkedBar(destBar);
    std::uint8_t* base = destBar->Block()->Address();
    for (const std::uint32_t offset : placedAt) {
        auto* inserted = ItemCast<CRawNote>(base + offset);
        const int voice = inserted->VoiceField();
        if (inserted->IsNote()) voices |= 1u << voice;
        if (destVoicesCounted != destBar || !destBar->VoiceUsed(voice)) destBar->SetVoicesUsed(voices);
        const bool beamed = inserted->IsBeamed();
        destVoicesCounted = inserted->DecideStemAsEntered(false, true) ? destBar : nullptr;
        if (beamed || inserted->IsBeamed()) repairs[dest][voice] |= kRebeam;
    }
}

void CMoveTrackTask::Retie() {
    for (const struct Retie& r : reties) {
        CTrkBar* tb = score->GetTrkBar(r.track, r.bar);
        if (!tb) continue;
        tb->SetCurrent();
        tb->Compact();
        CRawNote* note = nullptr;
        int head = -1;
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255 && !note; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsNote() || item->VoiceField() != r.voice || item->TimeField() != r.time) continue;
            auto* n = static_cast<CRawNote*>(item);
            for (int i = 0; i < n->HeadCountField(); ++i)
                if (std::int8_t(n->Head(i)->Byte(NoteHead::kPosition)) == r.position && n->Head(i)->Pitch() == r.pitch) {
                    note = n;
                    head = i;
                    break;
                }
        }
        if (!note || tb->FindTieFrom(note, head)) continue;
        note->Head(head)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
        int nextBar = r.bar;
        CBarItem* found = tb->FindNextItemOfKind(note, &nextBar);
        tb->SetCurrent();
        if (!found || !(nextBar == r.bar || (nextBar == r.bar + 1 && found->TimeField() == 0))) continue;
        auto* next = static_cast<CRawNote*>(found);
        int partner = -1;
        for (int j = 0; j < next->HeadCountField() && partner < 0; ++j)
            if (next->Head(j)->Byte(NoteHead::kPosition) == note->Head(head)->Byte(NoteHead::kPosition) &&
                next->Head(j)->Pitch() == r.pitch)
                partner = j;
        if (partner < 0) continue;
        if (nextBar != r.bar) {
            // The next bar's note changes: saved first (it may lie outside the walked bars). The
            // saving leaves the records where they are.
            SaveTrackBar(r.track, nextBar);
            tb->SetCurrent();
        }
        Unselect(note);
        note->SelectPart(head);
        note->Head(head)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
        next->Head(partner)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
        HandleBuffer ties;
        const int voices = tb->HasOtherVoice(r.voice) ? 2 : 1;
        if (!CTie::BuildForNote(note, nextBar == r.bar ? next->TimeField() : 0, next->PositionField(), voices, &ties, true))
            ThrowOutOfMemory();
        Unselect(note);
        if (ties.GetSize() > 0 && !tb->InsertBuffer(r.time, ties)) ThrowOutOfMemory();
        tb->SetCurrent();
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsNote() || item->VoiceField() != r.voice || item->TimeField() != r.time) continue;
            auto* n = static_cast<CNote*>(item);
            if (n->HasTie(true, -1)) n->RelinkTies();
            n->PlaceTies(r.track);
        }
        tb->RecalcTimes(nullptr, nullptr);
    }
}
