// The edit operation's snapshot: attaching to a document, the save steps (clone once, deep-copy
// a bar or a track's bar once), the exchange that undo and redo share, the redraw list and the
// release of what the operation kept.
#include "model/EditTask.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "framework/Globals.h"
#include "framework/LargePages.h"
#include "framework/Memory.h"
#include "model/Bar.h"
#include "model/DocLayoutPasses.h"
#include "model/HeldWholePage.h"
#include "model/ItemArray.h"
#include "model/DataGraph.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/TrkBarEntryFields.h"
#include "model/SystemStaff.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"

namespace {

// A bar array whose bars share the live bars' own items: the record bytes only, every item
// array reference forgotten, so the copy owns nothing but its own block.
CBarArray* CloneDetachedBars(CBarArray& live) {
    auto* copy = new CBarArray;
    if (!live.CStdArray::CopyTo(copy)) {
        // The failed copy holds no element to release.
        copy->SetCount(0);
        delete copy;
        return nullptr;
    }
    // The copy's block is looked up once: forgetting an element's items leaves the block in place.
    auto* base = static_cast<std::uint8_t*>(copy->GetData());
    const int size = copy->GetElementSize();
    for (int i = 0; base && i < copy->GetCount(); ++i) ItemCast<CBar>(base + std::ptrdiff_t(i) * size)->FreeItems(false);
    return copy;
}

// A track's bar array whose bars share the live runs: record bytes only, run and side buffer
// references forgotten (the run length stays as it was).
CTrkBarArray* CloneDetachedTrkBars(CTrkBarArray& live) {
    auto* copy = new CTrkBarArray;
    // The copy's block and fields as the array's copy takes them; its bars' bytes are copied
    // with their runs forgotten in one pass (the whole block copied, then each record's run
    // forgotten, was two passes over the 44 KB of each track's 1,000 bars).
    if (!copy->TakeShapeOf(live)) {
        copy->SetCount(0);
        delete copy;
        return nullptr;
    }
    auto* to = static_cast<std::uint8_t*>(copy->GetData());
    const auto* from = static_cast<const std::uint8_t*>(live.GetData());
    const std::uint32_t bytes = live.CStdArray::GetByteSize();
    if (to && from && bytes > 0) {
        const int size = copy->GetElementSize();
        const int records = size > 0 ? int(std::min<std::uint32_t>(std::uint32_t(std::max(copy->GetCount(), 0)), bytes / std::uint32_t(size))) : 0;
        CTrkBar::CopyForgettingRuns(to, from, records, size);
        // Bytes past the last record, if any, as they are.
        const std::size_t done = std::size_t(records) * std::size_t(std::max(size, 0));
        if (done < bytes) std::memcpy(to + done, from + done, bytes - done);
    }
    return copy;
}

// Lets a saved array of a track's bars go with the run and the side buffer each of its bars owns,
// as the array's own release would free them (each bar's run, then its side buffer, bar by bar),
// but a stretch of blocks at a time through one pass of the handle table: a whole-score snapshot
// on 64 x 1,000 holds 64,000 runs, and the table's mutex and the release's calls for each were
// a quarter of its release.
void FreeTrkBarArray(std::unique_ptr<CTrkBarArray>& slot) {
    if (!slot) return;
    CTrkBarArray& saved = *slot;
    auto* base = static_cast<std::uint8_t*>(saved.GetData());
    const int size = saved.GetElementSize();
    const int n = base && size > 0 ? saved.GetCount() : 0;
    constexpr std::size_t kStretch = 1024;
    HGLOBAL blocks[kStretch];
    std::size_t held = 0;
    for (int i = 0; i < n; ++i) {
        auto* tb = ItemCast<CTrkBar>(base + std::ptrdiff_t(i) * size);
        blocks[held++] = tb->GetRunHandle();
        blocks[held++] = tb->GetSideBufferHandle();
        if (held == kStretch) {
            fw::GlobalFreeSeries(blocks, held);
            held = 0;
        }
    }
    fw::GlobalFreeSeries(blocks, held);
    // Its bars own nothing now: the array goes without releasing them.
    saved.SetCount(0);
    slot.reset();
}

// A system array whose systems own no staves: the record bytes only, every staff array
// reference forgotten.
CLineArray* CloneDetachedLines(CLineArray& live) {
    auto* copy = new (std::nothrow) CLineArray;
    if (!copy) return nullptr;
    if (!live.CStdArray::CopyTo(copy)) {
        copy->SetCount(0);
        delete copy;
        return nullptr;
    }
    for (int i = 0; i < copy->GetCount(); ++i) static_cast<CLine*>(copy->Element(i))->SetStaffArray(nullptr);
    return copy;
}

// The bytes of a system's staves (none without a staff array).
std::uint32_t StaffBytes(CStaffArray* staves) {
    return staves ? std::uint32_t(staves->GetCount()) * std::uint32_t(staves->GetElementSize()) : 0;
}

// A staff array holding a copy of the given staves' bytes; null when memory ran out. The bytes
// are those of whole staves, built and numbered: the array's room takes them as they are, not
// zeroed, built and numbered first (for every system of 64 tracks, 2.3 M instructions of each
// track command's save on 64 x 1,000 that the copy wrote over).
CStaffArray* StaffArrayOf(const std::uint8_t* bytes, std::uint32_t length) {
    auto* staves = new (std::nothrow) CStaffArray;
    if (!staves) return nullptr;
    const int size = staves->GetElementSize();
    const std::uint32_t n = size > 0 ? length / std::uint32_t(size) : 0;
    if (!staves->GetHandle() || size <= 0 || n > std::uint32_t(CStdArray::kMaxCount) || !staves->CStdArray::SetSize(int(n))) {
        delete staves;
        return nullptr;
    }
    if (length > 0) std::memcpy(staves->GetData(), bytes, length);
    staves->SetCount(int(n));
    return staves;
}

// An operation's block of bytes kept aside is the document's, lent to it while it keeps them: its
// pages are in place from the operations before, so the copies write into memory already mapped
// instead of a block mapped anew and faulted in page by page on every edit of a large score.
template <class Block>
void BorrowBlock(CZelDoc* doc, Block CZelDoc::*spare, Block& block) {
    if (!doc || block.capacity() != 0) return;
    block.swap(doc->*spare);
    block.clear();
}

// The block goes back to the document emptied (or is freed when the document holds a larger one).
template <class Block>
void GiveBackBlock(CZelDoc* doc, Block CZelDoc::*spare, Block& block) {
    block.clear();
    if (doc && block.capacity() > (doc->*spare).capacity()) block.swap(doc->*spare);
    block = {};
}

// The room a block kept aside grows to for `total` bytes: an eighth more than asked. Bar
// insertions one after another each keep one bar's runs more aside, and a block grown to the
// byte was a new block, faulted in again, at every one.
std::size_t GrownRoom(std::size_t total) { return total + total / 8; }

// Makes room for `total` bytes in a block kept aside. A block that had to grow takes its pages
// in one call: the first edit of a large score filled megabytes of fresh memory a page fault at
// a time (the first bar insertion on 64 x 1,000 took 60 ms against 8 for the next ones).
template <class Block>
void ReserveFaultedIn(Block& block, std::size_t total) {
    if (total <= block.capacity()) return;
    block.reserve(GrownRoom(total));
    fw::PrefaultPages(block.data() + block.size(), block.capacity() - block.size());
}

// The bytes the staves of every system of the score take (what a save of the systems keeps aside).
std::size_t AllStaffBytes(CScore& score) {
    std::size_t total = 0;
    if (CLineArray* lines = score.GetLineArray())
        for (int i = 0; i < lines->GetCount(); ++i) total += StaffBytes(static_cast<CLine*>(lines->Element(i))->GetStaffArray());
    return total;
}

template <class T>
T* CloneOf(T* live) {
    return live ? static_cast<T*>(live->Clone()) : nullptr;
}

template <class T>
void SwapValue(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

// The bytes of a track's bar that name its run (length, handle, address) and its side buffer.
constexpr int kRunRefBytes = 12;
constexpr int kSideBufferBytes = CTrkBar::kSize - CTrkBar::kSideBuffer;

bool OwnsRun(CTrkBar* b) { return b->GetRunHandle() != 0; }

// A saved array's bars as a live track's row gives them: bar b is the record b records from the
// first (none past the array's count).
CScore::TrkBarRow RowOf(CTrkBarArray& array) {
    auto* const base = static_cast<std::uint8_t*>(array.GetData());
    return base ? CScore::TrkBarRow{base, array.GetCount(), array.GetElementSize()} : CScore::TrkBarRow{};
}

// CTrkBar::TakeRunCopy for a saved bar that owns no run (its run handle is 0), written out for
// the copies of a large range: the record's run is the copy (its length, its block, no address
// noted) and its side buffer is let go and forgotten.
void GiveRunCopy(CTrkBar* copy, HGLOBAL block, std::uint32_t length) {
    static_assert(int(CTrkBar::kRunHandle) == int(CTrkBar::kRun) + int(ItemBlock::kHandle) &&
                  int(CTrkBar::kRunAddress) == int(CTrkBar::kRun) + int(ItemBlock::kAddress));
    if (const HGLOBAL side = copy->GetSideBufferHandle()) FreeHandle(side);
    std::uint8_t* record = copy->Bytes();
    rec::Put<std::uint32_t>(record, CTrkBar::kRun, length);
    rec::Put<std::uint32_t>(record, CTrkBar::kRunHandle, block);
    rec::Put<std::uint32_t>(record, CTrkBar::kRunAddress, 0);
    std::memset(record + CTrkBar::kSideBuffer, 0, kSideBufferBytes);
}

// How many bars a save of bars copies between two looks of the wait cursor at the clock.
constexpr int kBarsPerCursorLook = 64;
// A range of at least so many track bars has its runs' copies made one behind another.
constexpr int kRunsCopiedTogether = 256;

// What SaveRunsTogether lists of each bar of its range before the copies are made: the saved
// record, the live run, its length, the numbers the copy takes.
struct PendingRunCopy {
    CTrkBar* copy;
    const std::uint8_t* run;
    std::uint32_t length;
    std::int32_t restoredIndex;  // the saved copy's own index, given back (-1: none)
    std::int16_t savedBar;
    std::uint16_t index;
    std::uint8_t trackByte;
};
// The listing's bytes for each bar: its entry, and the address, handle and size of its copy.
constexpr std::size_t kListingBytesPerBar = sizeof(PendingRunCopy) + sizeof(void*) + sizeof(HGLOBAL) + sizeof(std::uint32_t);
static_assert(alignof(PendingRunCopy) >= alignof(void*) && alignof(void*) >= alignof(HGLOBAL) &&
              alignof(HGLOBAL) >= alignof(std::uint32_t));

// The memory of that listing, kept from one save to the next (the largest asked for), from 1 MB
// on large pages (fw::TakeLargeArray). Taken from malloc for each save, the listing of every bar
// of 64 x 1,000 (3 MB) was fresh memory in the first edit that saved them all, 750 page faults
// (2.5 ms) on its path; kept, the idle turns ready it before that edit (ReadyRunListing). Only
// the main thread's operations save.
struct RunListing {
    void* memory = nullptr;
    std::size_t bytes = 0;
    std::size_t readied = 0;  // bytes from its start faulted in, or handed to be
};
RunListing runListing;
// A reset gives the listing's memory back, so that no test leaves it, or how far it was readied,
// to the next.
void ResetRunListing() {
    fw::GiveLargeArray(runListing.memory, runListing.bytes);
    runListing = {};
}
[[maybe_unused]] const bool runListingReset = fw::RegisterGlobalsReset(&ResetRunListing);

// The listing's memory for `bars` bars, grown when it holds fewer; null when memory runs out.
std::uint8_t* RunListingFor(std::size_t bars) {
    const std::size_t bytes = bars * kListingBytesPerBar;
    if (runListing.bytes < bytes) {
        void* grown = fw::TakeLargeArray(bytes);
        if (!grown) return nullptr;
        fw::GiveLargeArray(runListing.memory, runListing.bytes);
        runListing = {grown, bytes, 0};
    }
    return static_cast<std::uint8_t*>(runListing.memory);
}

void SwapRunReferences(CTrkBar* a, CTrkBar* b) {
    std::uint8_t t[kRunRefBytes];
    std::memcpy(t, a->Bytes() + CTrkBar::kRun, kRunRefBytes);
    std::memcpy(a->Bytes() + CTrkBar::kRun, b->Bytes() + CTrkBar::kRun, kRunRefBytes);
    std::memcpy(b->Bytes() + CTrkBar::kRun, t, kRunRefBytes);
    std::uint8_t s[kSideBufferBytes];
    std::memcpy(s, a->Bytes() + CTrkBar::kSideBuffer, kSideBufferBytes);
    std::memcpy(a->Bytes() + CTrkBar::kSideBuffer, b->Bytes() + CTrkBar::kSideBuffer, kSideBufferBytes);
    std::memcpy(b->Bytes() + CTrkBar::kSideBuffer, s, kSideBufferBytes);
}

}  // namespace

CScoreTask::CScoreTask() = default;

CScoreTask::~CScoreTask() {
    if (document && document->currentTask == this) document->currentTask = nullptr;
    FreeSnapshots();
}

void CScoreTask::FreeSnapshots() {
    // A saved bar or track bar owns what it was deep-copied with; the others are detached, so
    // the arrays' own release frees exactly the deep copies.
    savedSelection.reset();
    savedPageTexts.reset();
    savedTracks.reset();
    savedPages.reset();
    savedLines.reset();
    savedBars.reset();
    for (auto& slot : savedTrkBars) FreeTrkBarArray(slot);
    for (auto& slot : spliceOut) FreeTrkBarArray(slot);
    for (auto& flag : putBackInPlace) flag = 0;
    splicesReady = 0;
    keptForDeletionFrom = keptForDeletion = 0;
    if (stepLink) *stepLink = nullptr;
    stepLink.reset();
    leftRunsFrom = 0;
    leftRunsTo = -1;
    GiveBackKeptStaves();
    GiveBackKeptRuns();
    keptItemList = {};
    keptItems = {};
    for (int t = 0; t < kMaxSavedTracks; ++t) {
        windowed[t] = 0;
        windowFrom[t] = 0;
    }
    windows = 0;
    tracksMoved = 0;
    runsKept = 0;
    notedRound = 0;
    std::fill(std::begin(movedTrackTo), std::end(movedTrackTo), std::int8_t(-1));
    std::fill(std::begin(keptTrackArrays), std::end(keptTrackArrays), nullptr);
}

bool CScoreTask::FreeSomeTrackBars() {
    LeaveSteps();
    for (auto* slots : {savedTrkBars, spliceOut})
        for (int t = 0; t < kMaxSavedTracks; ++t)
            if (slots[t]) {
                FreeTrkBarArray(slots[t]);
                return true;
            }
    return false;
}

void CScoreTask::Attach(CZelDoc* doc, int nameId) {
    name = nameId;
    undoable = 1;
    hasSnapshot = 1;
    changed = started = wholeScore = layoutChanged = pageSetupSaved = undone = leftRunsLost = 0;
    movedFrom = movedBy = passesFrom = 0;
    document = doc;
    if (!doc) return;
    // The operations before this one are done: their systems are settled now, before this one
    // changes any.
    for (int i = 0; i < doc->GetUndoCount(); ++i)
        if (CScoreTask* done = doc->GetUndoEntry(i); done != this && done->HasSystemsToSettle()) done->SettleSystems();
    doc->currentTask = this;
    score = doc->GetScore();
    const ScoreLocation& at = doc->location;
    page = at.page;
    system = at.system;
    bar = at.bar;
    staff = at.staff;
    track = at.track;
    trkBar = at.trkBar;
    curPage = std::int16_t(at.pageIndex);
    curSystem = std::int16_t(at.systemIndex);
    curBar = at.barIndex;
    curTrack = std::int16_t(at.trackIndex);
    curVoice = std::int16_t(at.voice);
    curItem = nullptr;
    if (score) {
        savedTrackCount = score->GetTrackCount();
        savedPageCount = score->GetPageCount();
        savedLineCount = score->GetLineCount();
        savedBarCount = score->GetBarCount();
        barCountAtAttach = savedBarCount;
    }
    savedZoom = std::int16_t(doc->GetZoom());
    savedScoreSize = std::int16_t(doc->GetScoreSize());
    savedDocWord = doc->lyricLineCount;
    FreeSnapshots();
    if (CSelect* sel = doc->GetSelection()) savedSelection.reset(static_cast<CSelect*>(sel->Clone()));
    location = at;
    dirtyRects.clear();
    dirtyRectOfPage.clear();
    pagesListedWhole.clear();
    pagesFoundWhole.clear();
}

// --- save steps ---------------------------------------------------------------------------------

bool CScoreTask::SaveTrackBarRange(int track1, int bar1, int track2, int bar2) {
    hasSnapshot = 0;
    if (!SavePages() || !SaveLines() || !SaveBars(bar1, bar2) || !SaveRange(track1, bar1, track2, bar2)) return false;
    hasSnapshot = 1;
    return true;
}

bool CScoreTask::SaveTrackBarRangeLeavingRuns(int track1, int bar1, int track2, int bar2, int leftFrom, int leftTo,
                                              int itemsTo) {
    if (!score) return true;
    if (bar1 > bar2) std::swap(bar1, bar2);
    track1 = std::max(track1, 0);
    track2 = std::min({track2, kMaxSavedTracks - 1, score->GetTrackCount() - 1});
    leftFrom = std::max(leftFrom, bar1);
    leftTo = std::min(leftTo, bar2);
    if (leftFrom > leftTo || track1 > track2) return SaveTrackBarRange(track1, bar1, track2, bar2);
    hasSnapshot = 0;
    if (!SavePages() || !SaveLines() || !SaveBars(bar1, std::min(bar2, std::max(itemsTo, bar1)))) return false;
    // Every record first, in one window per track.
    for (int t = track1; t <= track2; ++t)
        if (!SaveTrackBarWindow(t, bar1, bar2)) return false;
    if (leftFrom > bar1 && !SaveRange(track1, bar1, track2, leftFrom - 1)) return false;
    if (leftTo < bar2 && !SaveRange(track1, leftTo + 1, track2, bar2)) return false;
    leftRunsFrom = std::int16_t(leftFrom);
    leftRunsTo = std::int16_t(leftTo);
    hasSnapshot = 1;
    return true;
}

std::function<void(int, int)> CScoreTask::StepSaver() {
    if (!stepLink) stepLink = std::make_shared<CScoreTask*>(this);
    return [link = stepLink](int bar1, int bar2) {
        if (CScoreTask* task = *link) task->SaveLeftRuns(bar1, bar2);
    };
}

void CScoreTask::SaveLeftRuns(int bar1, int bar2) {
    bar1 = std::max<int>(bar1, leftRunsFrom);
    bar2 = std::min<int>(bar2, leftRunsTo);
    if (!hasSnapshot || !score || bar1 > bar2) return;
    // The windows hold these bars: only the runs not copied yet are.
    if (!SaveRange(0, bar1, std::min<int>(score->GetTrackCount(), kMaxSavedTracks) - 1, bar2)) leftRunsLost = 1;
}

bool CScoreTask::SaveBarRecords(int track1, int track2) {
    hasSnapshot = 0;
    if (!SavePages() || !SaveLines() || !SaveBarArray() || !SaveTrackBarArrays(track1, track2)) return false;
    hasSnapshot = 1;
    return true;
}

bool CScoreTask::SaveBarRecordsAt(int track1, int track2, int bar) {
    hasSnapshot = 0;
    if (!SavePages() || !SaveLines() || !SaveBarArray()) return false;
    if (score) {
        track1 = std::max(track1, 0);
        track2 = std::min({track2, kMaxSavedTracks - 1, score->GetTrackCount() - 1});
        for (int t = track1; t <= track2; ++t)
            if (!SaveTrackBarWindow(t, bar, bar)) return false;
    }
    hasSnapshot = 1;
    return true;
}

bool CScoreTask::KeepRunsAside(int bar1, int bar2) {
    if (!score) return true;
    bar1 = std::max(bar1, 0);
    bar2 = std::min(bar2, score->GetBarCount() - 1);
    const int tracks = std::min<int>(score->GetTrackCount(), kMaxSavedTracks);
    // Only the runs the passes' walk may write need their bytes kept: the others it reads at
    // most, and what else changes a run saves it through the document first.
    BorrowBlock(document, &CZelDoc::spareRuns, keptRuns);
    try {
        // The runs to keep are listed first, their bytes' place still open, so that the runs'
        // own lengths size the block before it is filled without moving.
        const std::size_t first = keptRunList.size();
        std::size_t total = keptRuns.size();
        for (int t = 0; t < tracks; ++t) {
            if (!savedTrkBars[t]) continue;
            const CScore::TrkBarRow row = score->GetTrkBarRow(t);
            const int last = std::min(bar2, row.count - 1);
            for (int b = bar1; b <= last; ++b) {
                // The runs the walk reads are looked into, and they lie apart in memory: such
                // a run a few bars ahead is asked for while this one is looked at, so that the
                // reads overlap.
                if (CTrkBar* ahead = b + CTrkBar::kRunsAhead <= last ? row.At(b + CTrkBar::kRunsAhead) : nullptr)
                    if (score->BarEditWalkReadsRun(t, b + CTrkBar::kRunsAhead, *ahead)) ahead->PrefetchItems();
                CTrkBar* live = row.At(b);
                if (!live || !score->BarEditWalkMayWriteRun(t, b, *live)) continue;
                // A saved window takes the bar in (no bar has moved yet): the bars kept aside
                // are paired with the bars they become through the saved records.
                if (!SaveTrackBarWindow(t, b, b)) {
                    GiveBackKeptRuns();
                    return Fail();
                }
                CTrkBar* copy = SavedTrkBarAt(t, b);
                if (!copy || OwnsRun(copy)) continue;
                const std::uint32_t length = live->Block()->Address() ? live->GetRunLength() : 0;
                keptRunList.push_back({std::int16_t(t), std::int16_t(b), kNotYetKept, length});
                total += length;
            }
        }
        // Kept in the order of track and bar, which KeptRunOf looks them up by.
        const auto before = [](const KeptRun& a, const KeptRun& b) { return a.track != b.track ? a.track < b.track : a.bar < b.bar; };
        if (first > 0) std::stable_sort(keptRunList.begin(), keptRunList.end(), before);
        ReserveFaultedIn(keptRuns, total);
        for (std::size_t i = 0; i < keptRunList.size(); ++i) {
            KeptRun& k = keptRunList[i];
            if (k.at != kNotYetKept) continue;
            const std::uint8_t* run = score->GetTrkBarRow(k.track).At(k.bar)->Block()->Address();
            k.at = keptRuns.size();
            keptRuns.insert(keptRuns.end(), run, run + k.length);
        }
    } catch (const std::bad_alloc&) {
        GiveBackKeptRuns();
        return Fail();
    }
    return true;
}

bool CScoreTask::KeepTrackRunsAside(int tracks) {
    if (!score) return true;
    tracks = std::clamp(tracks, 0, std::min<int>(score->GetTrackCount(), kMaxSavedTracks));
    const int bars = std::max<int>(score->GetBarCount(), 0);
    BorrowBlock(document, &CZelDoc::spareRuns, keptRuns);
    try {
        // Room for every run's bytes and its entry before the change, so that keeping a run
        // during it takes no memory (a run whose block was given away keeps its length and has
        // nothing to keep).
        std::size_t total = keptRuns.size(), count = keptRunList.size();
        for (int t = 0; t < tracks; ++t) {
            const CScore::TrkBarRow row = score->GetTrkBarRow(t);
            for (int b = 0; b < row.count && b < bars; ++b) total += row.At(b)->GetRunLength();
            count += std::size_t(std::max(0, std::min(row.count, bars)));
        }
        keptRunList.reserve(count);
        ReserveFaultedIn(keptRuns, total);
        trackRunsKept.assign(std::size_t(tracks) * std::size_t(bars), 0);
    } catch (const std::bad_alloc&) {
        GiveBackKeptRuns();
        return Fail();
    }
    trackRunTracks = tracks;
    trackRunBars = bars;
    // Only a track whose saved array is whole keeps its runs: its bar b is element b.
    for (int t = 0; t < tracks; ++t)
        keptTrackArrays[t] = !windowed[t] && savedTrkBars[t] ? score->TrkBarArraySlot(t).get() : nullptr;
    return true;
}

void CScoreTask::KeepTrackRun(int t, int b) {
    if (t < 0 || t >= trackRunTracks || b < 0 || b >= trackRunBars) return;
    std::uint8_t& kept = trackRunsKept[std::size_t(t) * std::size_t(trackRunBars) + std::size_t(b)];
    if (kept) return;
    kept = 1;
    // The live bar is found in the array the track had, wherever the change moved it.
    CTrkBarArray* saved = savedTrkBars[t].get();
    CTrkBarArray* array = const_cast<CTrkBarArray*>(keptTrackArrays[t]);
    if (!saved || !array) return;
    const CScore::TrkBarRow row = RowOf(*array), held = RowOf(*saved);
    if (b >= row.count || b >= held.count || OwnsRun(held.At(b))) return;
    // As SaveRunsTogether reads the run: its address and the size of its block in one look-up,
    // no more than the block holds. The room was made before the change.
    CTrkBar* live = row.At(b);
    std::size_t owned = 0;
    const HGLOBAL handle = live->Block()->Handle();
    const auto* run = handle ? static_cast<const std::uint8_t*>(fw::GlobalOwnedAddress(handle, &owned)) : nullptr;
    const std::uint32_t length = run ? std::min(live->GetRunLength(), std::uint32_t(owned)) : 0;
    const std::size_t at = keptRuns.size();
    keptRunList.push_back({std::int16_t(t), std::int16_t(b), at, length});
    // Grown first, its new bytes left unwritten, then copied (an insertion of the bytes
    // constructed them one at a time).
    keptRuns.resize(at + length);
    if (length > 0) std::memcpy(keptRuns.data() + at, run, length);
}

void CScoreTask::KeepEveryTrackRun() {
    for (int t = 0; t < trackRunTracks; ++t)
        for (int b = 0; b < trackRunBars; ++b) KeepTrackRun(t, b);
}

bool CScoreTask::SaveRunsOfMovedTracks(bool putBack) {
    // The live track each saved track became: the one that has its array of bars (the tracks'
    // arrays move between the slots as wholes; a removed track's array, emptied, goes to a slot
    // past the tracks).
    int liveTrack[kMaxSavedTracks];
    for (int t = 0; t < kMaxSavedTracks; ++t) {
        liveTrack[t] = -1;
        for (int u = 0; keptTrackArrays[t] && u < kMaxSavedTracks; ++u)
            if (score->TrkBarArraySlot(u).get() == keptTrackArrays[t]) {
                liveTrack[t] = u;
                break;
            }
    }
    // The runs were kept as the change's walks came to them: in the order of track and bar now.
    std::sort(keptRunList.begin(), keptRunList.end(),
              [](const KeptRun& a, const KeptRun& b) { return a.track != b.track ? a.track < b.track : a.bar < b.bar; });
    bool copied = true;
    CScore::TrkBarRow row, held;
    int rowTrack = -1;
    for (const KeptRun& k : keptRunList) {
        // Kept in the order of track and bar, from whole arrays: each track's saved and live
        // bars are found from their arrays' first records once.
        if (k.track != rowTrack) {
            rowTrack = k.track;
            held = savedTrkBars[rowTrack] ? RowOf(*savedTrkBars[rowTrack]) : CScore::TrkBarRow{};
            row = liveTrack[rowTrack] >= 0 ? score->GetTrkBarRow(liveTrack[rowTrack]) : CScore::TrkBarRow{};
        }
        CTrkBar* copy = held.At(k.bar);
        if (!copy || OwnsRun(copy)) continue;
        // A run the bar it became holds as it was, whole in its block, stays with that bar; an
        // empty one is copied (the copy has no block).
        if (CTrkBar* live = k.length > 0 && k.bar < row.count ? row.At(k.bar) : nullptr) {
            std::size_t owned = 0;
            const HGLOBAL handle = live->Block()->Handle();
            auto* run = handle ? static_cast<std::uint8_t*>(fw::GlobalOwnedAddress(handle, &owned)) : nullptr;
            const std::uint8_t* bytes = keptRuns.data() + k.at;
            if (run && live->GetRunLength() == k.length && owned >= k.length && std::memcmp(run, bytes, k.length) == 0)
                continue;
            if (putBack && run && owned >= k.length) {
                // The exchange that follows pairs the live bar with the saved one: its run takes
                // the bytes it had back in its own block (which a compaction left its size, see
                // ModelGlobals::runBlocksKept), without memory.
                std::memcpy(run, bytes, k.length);
                rec::Put<std::uint32_t>(live, CTrkBar::kRun, k.length);
                continue;
            }
        }
        if (!CTrkBar::CopyRunInto(copy, keptRuns.data() + k.at, k.length)) {
            copied = false;
            break;
        }
    }
    // The bytes stay kept for the put-back that follows a failed save.
    if (!copied && !putBack) return false;
    GiveBackKeptRuns();
    std::fill(std::begin(keptTrackArrays), std::end(keptTrackArrays), nullptr);
    // Every slot counts, past the tracks too: an insertion that failed midway may have moved the
    // arrays before it took its tracks back out of the count, and a removed track's array, emptied
    // past the tracks, pairs with no bar.
    for (int t = 0; t < kMaxSavedTracks; ++t) movedTrackTo[t] = std::int8_t(liveTrack[t]);
    tracksMoved = 1;
    if (!copied) return Fail();
    // The change's own walks noted every run of the state it leaves (see CTrackTask::Perform):
    // the first exchange takes those notes for the runs it brings back unchanged.
    const CScore::NotedRound noted = putBack ? CScore::NotedRound{} : score->NotesOfTheLastPass();
    notedSerial = noted.serial;
    notedRound = noted.round;
    notedTracks = std::int8_t(noted.tracks);
    return true;
}

void CScoreTask::KeepsEveryRun() {
    if (!score) return;
    runsKept = kRunsKept;
    TakeNotesOfTheLastPass();
}

void CScoreTask::SavesEveryRunItWrites() {
    if (!score) return;
    runsKept = kRunsSavedBeforeWriting;
    TakeNotesOfTheLastPass();
}

void CScoreTask::TakeNotesOfTheLastPass() {
    const CScore::NotedRound noted = score->NotesOfTheLastPass();
    notedSerial = noted.serial;
    notedRound = noted.round;
    notedTracks = std::int8_t(noted.tracks);
}

bool CScoreTask::KeepBarItemsAside(int bar1, int bar2) {
    if (!SaveBarArray()) return false;
    if (!score || !savedBars) return true;
    bar1 = std::max(bar1, 0);
    bar2 = std::min({bar2, score->GetBarCount() - 1, savedBars->GetCount() - 1});
    // Kept before any bar moved: the saved and the live places are the same.
    if (movedBy != 0) return SaveBars(bar1, bar2);
    try {
        std::size_t total = keptItems.size();
        for (int b = bar1; b <= bar2; ++b)
            if (CItemArray* items = score->GetBar(b)->GetItemArray()) total += items->CStdArray::GetByteSize();
        keptItems.reserve(total);
        const int from = keptItemList.empty() ? bar1 : keptItemList.back().bar + 1;
        for (int b = std::max(bar1, from); b <= bar2; ++b) {
            if (static_cast<CBar*>(savedBars->Element(b))->GetItemArray()) continue;
            CItemArray* items = score->GetBar(b)->GetItemArray();
            const std::uint32_t length = items ? items->CStdArray::GetByteSize() : 0;
            keptItemList.push_back({std::int16_t(b), std::int16_t(items ? items->GetCount() : 0), keptItems.size(), length,
                                    items != nullptr});
            const auto* bytes = items ? static_cast<const std::uint8_t*>(items->GetData()) : nullptr;
            if (length > 0) keptItems.insert(keptItems.end(), bytes, bytes + length);
        }
    } catch (const std::bad_alloc&) {
        keptItemList = {};
        keptItems = {};
        return Fail();
    }
    return true;
}

const CScoreTask::KeptItems* CScoreTask::KeptItemsOf(int savedBar) const {
    const auto at = std::lower_bound(keptItemList.begin(), keptItemList.end(), savedBar,
                                     [](const KeptItems& k, int bar) { return k.bar < bar; });
    return at != keptItemList.end() && at->bar == savedBar ? &*at : nullptr;
}

bool CScoreTask::GiveKeptItems(CBar* saved, const KeptItems& kept) {
    if (!kept.hasArray) return true;
    std::unique_ptr<CItemArray> items(new (std::nothrow) CItemArray);
    if (!items || !items->GetHandle()) return false;
    // The records by their bytes: the array's size counted in bytes, then in records.
    items->SetElemSize(1);
    if (!items->SetSize(int(kept.length))) return false;
    if (kept.length > 0) std::memcpy(items->GetData(), keptItems.data() + kept.at, kept.length);
    items->SetCount(kept.count);
    saved->SetItemArray(items.release());
    saved->RefreshItemCache();
    return true;
}

bool CScoreTask::SaveRewrittenBarItems(bool done, bool putBack) {
    bool saved = true;
    for (const KeptItems& k : keptItemList) {
        auto* copy = savedBars && k.bar < savedBars->GetCount() ? static_cast<CBar*>(savedBars->Element(k.bar)) : nullptr;
        if (!copy || copy->GetItemArray()) continue;
        // While the operation runs, the pairing names the bar each saved bar became.
        const int now = PairedBar(k.bar);
        CBar* live = now >= 0 && now < score->GetBarCount() ? score->GetBar(now) : nullptr;
        if (live) {
            CItemArray* items = live->GetItemArray();
            const std::uint32_t length = items ? items->CStdArray::GetByteSize() : 0;
            if ((items != nullptr) == k.hasArray && length == k.length && (!items || items->GetCount() == k.count) &&
                (length == 0 || std::memcmp(items->GetData(), keptItems.data() + k.at, length) == 0))
                continue;
            if (putBack && items && k.hasArray && length == k.length) {
                // The exchange that follows pairs the live items with the saved bar: they take
                // their bytes back in place.
                if (length > 0) std::memcpy(items->GetData(), keptItems.data() + k.at, length);
                items->SetCount(k.count);
                live->RefreshItemCache();
                continue;
            }
        }
        if (!GiveKeptItems(copy, k)) {
            saved = false;
            break;
        }
    }
    if (!saved && putBack) Fail();
    if (done && (saved || putBack)) {
        keptItemList = {};
        keptItems = {};
    }
    return saved;
}

const CScoreTask::KeptRun* CScoreTask::KeptRunOf(int t, int savedBar) const {
    const auto at = std::lower_bound(keptRunList.begin(), keptRunList.end(), std::pair<int, int>(t, savedBar),
                                     [](const KeptRun& k, const std::pair<int, int>& key) {
                                         return k.track != key.first ? k.track < key.first : k.bar < key.second;
                                     });
    return at != keptRunList.end() && at->track == t && at->bar == savedBar ? &*at : nullptr;
}

int CScoreTask::SavedBarOf(int liveBar) const {
    if (movedBy == 0 || liveBar < movedFrom) return liveBar;
    // The inverse of PairedBar: a bar the operation brought in has none.
    const int saved = undone ? liveBar + movedBy : liveBar - movedBy;
    return saved >= movedFrom ? saved : -1;
}

bool CScoreTask::SaveRewrittenRuns(bool done, bool putBack) {
    bool saved = true;
    CScore::TrkBarRow row;
    int rowTrack = -1;
    for (std::size_t i = 0; i < keptRunList.size(); ++i) {
        const KeptRun& k = keptRunList[i];
        if (k.track != rowTrack) {
            rowTrack = k.track;
            row = score->GetTrkBarRow(rowTrack);
        }
        // The live run of a bar a few entries ahead is asked for while this one is compared.
        if (i + CTrkBar::kRunsAhead < keptRunList.size() && keptRunList[i + CTrkBar::kRunsAhead].track == rowTrack) {
            const int ahead = PairedBar(keptRunList[i + CTrkBar::kRunsAhead].bar);
            if (const CTrkBar* live = ahead >= 0 && ahead < score->GetBarCount() ? row.At(ahead) : nullptr)
                live->PrefetchItems();
        }
        CTrkBar* copy = SavedTrkBarAt(k.track, k.bar);
        if (!copy || OwnsRun(copy)) continue;
        // While the operation runs, the pairing names the bar each saved bar became.
        const int now = PairedBar(k.bar);
        CTrkBar* live = now >= 0 && now < score->GetBarCount() ? row.At(now) : nullptr;
        if (live) {
            std::uint8_t* run = live->Block()->Address();
            const std::uint32_t length = run ? live->GetRunLength() : 0;
            if (length == k.length && (length == 0 || std::memcmp(run, keptRuns.data() + k.at, length) == 0)) continue;
            if (putBack && length == k.length) {
                // The exchange that follows pairs the live run with the saved bar: it takes
                // its bytes back without a block of its own.
                std::memcpy(run, keptRuns.data() + k.at, length);
                continue;
            }
        }
        if (!CTrkBar::CopyRunInto(copy, keptRuns.data() + k.at, k.length)) {
            saved = false;
            break;
        }
    }
    // A failed copy leaves the bytes kept aside for the put-back that follows; only a put-back
    // that cannot be made leaves no snapshot.
    if (!saved && putBack) Fail();
    if (done && (saved || putBack)) GiveBackKeptRuns();
    return saved;
}

bool CScoreTask::SaveTrackBars(int track1, int track2) {
    return SaveRange(track1, 0, track2, score ? score->GetBarCount() - 1 : 0);
}

bool CScoreTask::SaveBars(int bar1, int bar2) {
    if (!SaveBarArray()) return false;
    if (!score) return true;
    if (bar1 > bar2) std::swap(bar1, bar2);
    const int last = score->GetBarCount() - 1;
    bar1 = std::max(bar1, 0);
    bar2 = std::min(bar2, last);
    for (int b = bar1; b <= bar2; ++b) {
        AnimateWaitCursor();
        if (!SaveBar(b)) return false;
    }
    return true;
}

bool CScoreTask::SaveBar(int b) {
    if (!SaveBarArray()) return false;
    if (!savedBars || b < 0 || b >= score->GetBarCount()) return true;
    // The bar is named by its place now: its copy is that of the place it had when saved.
    const int i = SavedBarOf(b);
    if (i < 0 || i >= savedBars->GetCount()) return true;
    auto* saved = static_cast<CBar*>(savedBars->Element(i));
    if (saved->GetItemArray()) return true;
    // Items kept aside may have been rewritten since: the saved bar takes the bytes kept, which
    // are those it had before the operation, and keeps the record saved before it.
    if (const KeptItems* kept = KeptItemsOf(i)) return GiveKeptItems(saved, *kept) ? true : Fail();
    if (!score->GetBar(b)->CopyTo(saved)) {
        // The copy may have given the saved record bytes of the live bar: never its items.
        if (saved->GetItemArray() == score->GetBar(b)->GetItemArray()) saved->FreeItems(false);
        return Fail();
    }
    return true;
}

bool CScoreTask::SaveTrackBar(int t, int b) {
    if (!score || t < 0 || t >= kMaxSavedTracks || t >= score->GetTrackCount() || b < 0 || b >= score->GetBarCount())
        return true;
    // While a track command's change runs, the run is kept aside as it stands (see
    // KeepTrackRunsAside), under the track that had the live track's bars: the tracks may have
    // moved.
    if (trackRunTracks > 0) {
        const CTrkBarArray* live = t < kMaxSavedTracks ? score->TrkBarArraySlot(t).get() : nullptr;
        for (int u = 0; live && u < trackRunTracks; ++u)
            if (keptTrackArrays[u] == live) KeepTrackRun(u, b);
        return true;
    }
    // As SaveBar: the copy of the place the bar had when saved (none for a bar the operation
    // brought in, which owns its run already).
    const int i = SavedBarOf(b);
    if (i < 0) return true;
    if (!SaveTrackBarWindow(t, i, i)) return false;
    CTrkBar* copy = SavedTrkBarAt(t, i);
    if (!copy || OwnsRun(copy)) return true;
    // A run kept aside may have been rewritten since by the passes' walk: its saved copy takes
    // the bytes kept, which are those it had before the operation.
    if (const KeptRun* kept = KeptRunOf(t, i)) return CTrkBar::CopyRunInto(copy, keptRuns.data() + kept->at, kept->length) ? true : Fail();
    CTrkBar* live = score->GetTrkBar(t, b);
    if (!live) return true;
    // The deep copy replaces the run only: the record's other bytes are those of the moment the
    // array was cloned, before this operation changed anything (its index too, which the copy
    // gives the live bar's).
    const std::uint16_t index = copy->GetBarIndex();
    if (!live->CopyTo(copy)) return Fail();
    if (i != b) copy->SetIndex(index);
    return true;
}

bool CScoreTask::SaveAllTracksBars(int bar1, int bar2) { return SaveRange(0, bar1, score->GetTrackCount() - 1, bar2); }

bool CScoreTask::SaveRange(int track1, int bar1, int track2, int bar2) {
    if (!score) return true;
    if (track1 > track2) std::swap(track1, track2);
    // Tracks beyond the last saved slot have nothing to save.
    track1 = std::max(track1, 0);
    track2 = std::min(track2, kMaxSavedTracks - 1);
    if (track1 > track2) return true;
    if (bar1 > bar2) std::swap(bar1, bar2);
    bar1 = std::max(bar1, 0);
    bar2 = std::min(bar2, score->GetBarCount() - 1);
    for (int t = track1; t <= track2; ++t)
        if (!SaveTrackBarWindow(t, bar1, bar2)) return false;
    const bool large = std::int64_t(track2 - track1 + 1) * (bar2 - bar1 + 1) >= kRunsCopiedTogether;
    if (large) return SaveRunsTogether(track1, bar1, track2, bar2);
    for (int t = track1; t <= track2; ++t)
        for (int b = bar1; b <= bar2; ++b) {
            // The wait cursor looks at the clock every so many bars the operation saves, not for
            // each bar: a save of half of 64 x 1,000 read the clock 32,000 times, and a paste
            // that saves each bar it reaches over every track, one bar at a time, read it for
            // every track bar (a thirteenth of the paste).
            if (barsSinceCursorLook++ % kBarsPerCursorLook == 0) AnimateWaitCursor();
            if (!SaveTrackBar(t, b)) return false;
        }
    return true;
}

bool CScoreTask::SaveRunsTogether(int track1, int bar1, int track2, int bar2) {
    // The copies of a large range lie one behind another in shared runs of memory sized for
    // them all: each taken from the allocator on its own (64,000 of them on 64 x 1,000) was a
    // third of the save and, the first time, a fault for every few of them. They are made in one
    // pass through the allocator (one for each took a fifth of a track command's save there):
    // the bars are first listed as SaveTrackBar goes through them, each live run's copy left for
    // that pass, then the copies are made and given to the saved bars. The saved records are
    // named by their addresses once their track is listed: a window may grow while its track's
    // bars are listed, nothing after that moves a saved array's block.
    // Room for every bar of the range, filled in place (a push for each was a third of the
    // listing); the sizes of the runs that have bytes apart, as the allocator takes them, and the
    // copies' handles and addresses it gives: all in the kept listing.
    const std::size_t most = std::size_t(track2 - track1 + 1) * std::size_t(bar2 - bar1 + 1);
    std::uint8_t* listing = RunListingFor(most);
    if (!listing) return Fail();
    using Pending = PendingRunCopy;
    auto* const pending = reinterpret_cast<Pending*>(listing);
    auto* const addresses = reinterpret_cast<void**>(listing + most * sizeof(Pending));
    auto* const handles = reinterpret_cast<HGLOBAL*>(listing + most * (sizeof(Pending) + sizeof(void*)));
    auto* const sizes = reinterpret_cast<std::uint32_t*>(listing + most * (sizeof(Pending) + sizeof(void*) + sizeof(HGLOBAL)));
    std::size_t listed = 0, copies = 0;
    std::uint64_t room = 0;
    const int tracks = score->GetTrackCount(), bars = score->GetBarCount();
    const bool anyKept = !keptRunList.empty();
    // A live bar's run as CTrkBar::CopyTo reads it (a bar whose block was given away keeps its
    // length but has nothing to copy): its address and the size of its block in one look-up, no
    // more than the block holds. Listed for the pass through the allocator.
    const auto list = [&](CTrkBar* copy, int savedBar, CTrkBar* live, std::int32_t restoredIndex) {
        std::size_t owned = 0;
        const HGLOBAL handle = live->Block()->Handle();
        const auto* run = handle ? static_cast<const std::uint8_t*>(fw::GlobalOwnedAddress(handle, &owned)) : nullptr;
        const std::uint32_t full = live->GetRunLength();
        const std::uint32_t length = run ? std::min(full, std::uint32_t(owned)) : 0;
        pending[listed++] = Pending{copy, run, length, restoredIndex, std::int16_t(savedBar), live->GetBarIndex(),
                                    std::uint8_t(live->GetTrackIndex())};
        if (length) sizes[copies++] = length;
        if (full) room += fw::GlobalSharedRoom(full);
    };
    for (int t = track1; t <= track2; ++t) {
        // The track's live bars found once (nothing here adds, removes or moves one), and its
        // saved array asked for a window only while it is not whole.
        const CScore::TrkBarRow row = t < tracks ? score->GetTrkBarRow(t) : CScore::TrkBarRow{};
        const int last = std::min(bar2, bars - 1);
        // No bar moved and no run kept aside: saved bar b is live bar b, and the saved array
        // (whole, or the window SaveRange made) holds every bar of the range the live row has,
        // one record behind another.
        CTrkBarArray* saved = t < kMaxSavedTracks ? savedTrkBars[t].get() : nullptr;
        const int from = saved && windowed[t] ? windowFrom[t] : 0;
        if (movedBy == 0 && !anyKept && t < tracks && saved && bar1 >= from && last < from + saved->GetCount() &&
            last < row.count && saved->GetElementSize() == row.size) {
            auto* records = static_cast<std::uint8_t*>(saved->GetData());
            for (int b = bar1; b <= last; ++b) {
                if (barsSinceCursorLook++ % kBarsPerCursorLook == 0) AnimateWaitCursor();
                auto* copy = ItemCast<CTrkBar>(records + std::ptrdiff_t(b - from) * row.size);
                if (OwnsRun(copy)) continue;
                list(copy, b, row.At(b), -1);
            }
            // The bars past the score's last have nothing to save.
            for (int b = std::max(bar1, last + 1); b <= bar2; ++b)
                if (barsSinceCursorLook++ % kBarsPerCursorLook == 0) AnimateWaitCursor();
            continue;
        }
        const std::size_t trackFirst = listed;
        for (int b = bar1; b <= bar2; ++b) {
            if (barsSinceCursorLook++ % kBarsPerCursorLook == 0) AnimateWaitCursor();
            // As SaveTrackBar.
            if (t >= tracks || b >= bars) continue;
            const int i = SavedBarOf(b);
            if (i < 0) continue;
            if ((!savedTrkBars[t] || windowed[t]) && !SaveTrackBarWindow(t, i, i)) return false;
            CTrkBar* copy = SavedTrkBarAt(t, i);
            if (!copy || OwnsRun(copy)) continue;
            if (const KeptRun* kept = anyKept ? KeptRunOf(t, i) : nullptr) {
                if (!CTrkBar::CopyRunInto(copy, keptRuns.data() + kept->at, kept->length)) return Fail();
                continue;
            }
            CTrkBar* live = row.At(b);
            if (!live) continue;
            list(nullptr, i, live, i != b ? copy->GetBarIndex() : -1);
        }
        // The track's window stands now: its records are named.
        for (std::size_t k = trackFirst; k < listed; ++k) pending[k].copy = SavedTrkBarAt(t, pending[k].savedBar);
    }
    if (copies > 0 && !fw::GlobalAllocSeries(0, copies, sizes, room, RunCopyPlace::kMostRoom, handles, addresses))
        return Fail();
    std::size_t k = 0;
    for (std::size_t i = 0; i < listed; ++i) {
        const Pending& p = pending[i];
        HGLOBAL block = 0;
        if (p.length) {
            std::memcpy(addresses[k], p.run, p.length);
            block = handles[k++];
        }
        GiveRunCopy(p.copy, block, p.length);
        // As SaveTrackBar: the copy takes the live bar's numbers, and its own index again when
        // the bar moved.
        p.copy->SetIndex(p.index);
        p.copy->SetTrackByte(p.trackByte);
        if (p.restoredIndex >= 0) p.copy->SetIndex(p.restoredIndex);
    }
    return true;
}

bool CScoreTask::SaveSystem(int lineIndex) {
    if (!SaveBarArray() || !SaveLines() || !SavePages()) return false;
    CLine* line = score->GetLine(lineIndex);
    if (!line) return true;
    const int first = line->GetFirstBarIndex();
    return SaveRange(0, first, score->GetTrackCount() - 1, first + line->GetBarCount() + 1);
}

bool CScoreTask::SaveTracks() {
    if (savedTracks || !score || !score->GetTrackArray()) return true;
    savedTracks.reset(CloneOf(score->GetTrackArray()));
    return savedTracks ? true : Fail();
}

bool CScoreTask::SavePages() {
    if (savedPages || !score || !score->GetPageArray()) return true;
    savedPages.reset(CloneOf(score->GetPageArray()));
    return savedPages ? true : Fail();
}

bool CScoreTask::SaveLines() {
    if (savedLines || !score || !score->GetLineArray()) return true;
    CLineArray& live = *score->GetLineArray();
    std::unique_ptr<CLineArray> records(CloneDetachedLines(live));
    if (!records) return Fail();
    // The staves of a large score are many (a system of 64 tracks holds 8 KB of them): they are
    // kept aside in one block, and only the systems found changed get staff arrays of their own.
    const int n = live.GetCount();
    BorrowBlock(document, &CZelDoc::spareStaves, keptStaves);
    try {
        ReserveFaultedIn(keptStaves, AllStaffBytes(*score));
        keptStaffList.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            CStaffArray* staves = static_cast<CLine*>(live.Element(i))->GetStaffArray();
            const std::uint32_t length = StaffBytes(staves);
            keptStaffList.push_back({keptStaves.size(), length});
            if (length == 0) continue;
            const auto* bytes = static_cast<const std::uint8_t*>(staves->GetData());
            keptStaves.insert(keptStaves.end(), bytes, bytes + length);
        }
    } catch (const std::bad_alloc&) {
        GiveBackKeptStaves();
        return Fail();
    }
    savedLines = std::move(records);
    return true;
}

bool CScoreTask::SaveLinesWithStaves() {
    if (!SaveLines()) return false;
    CLineArray* live = score ? score->GetLineArray() : nullptr;
    CLineArray* held = savedLines.get();
    const int n = held && live ? std::min({held->GetCount(), live->GetCount(), int(keptStaffList.size())}) : 0;
    for (int i = 0; i < n; ++i) {
        auto* saved = static_cast<CLine*>(held->Element(i));
        // A system without staves keeps sharing none.
        if (saved->GetStaffArray() || !static_cast<CLine*>(live->Element(i))->GetStaffArray()) continue;
        const KeptStaves& kept = keptStaffList[std::size_t(i)];
        CStaffArray* copy = StaffArrayOf(keptStaves.data() + kept.at, kept.length);
        if (!copy) {
            GiveBackKeptStaves();
            return Fail();
        }
        saved->SetStaffArray(copy);
    }
    GiveBackKeptStaves();
    return true;
}

bool CScoreTask::ReadySpareStaves(CZelDoc& doc, std::size_t bytes) {
    std::vector<std::uint8_t>& block = doc.spareStaves;
    CScore* score = doc.GetScore();
    if (!score) return false;
    const std::size_t total = AllStaffBytes(*score);
    if (total > block.capacity()) {
        // As SaveLines would grow it (ReserveFaultedIn), but faulted in a part at a time.
        try {
            block.clear();
            block.reserve(GrownRoom(total));
        } catch (const std::bad_alloc&) {
            return false;
        }
        doc.spareStavesFaulted = 0;
    }
    if (doc.spareStavesAt != block.data()) {
        doc.spareStavesAt = block.data();
        doc.spareStavesFaulted = 0;
    }
    const std::size_t end = std::min(block.capacity(), doc.spareStavesFaulted + bytes);
    if (end <= doc.spareStavesFaulted) return false;
    fw::PrefaultPages(block.data() + doc.spareStavesFaulted, end - doc.spareStavesFaulted);
    doc.spareStavesFaulted = end;
    return true;
}

bool CScoreTask::ReadyRunCopies(CZelDoc& doc, std::size_t bytes, std::size_t blockBytes) {
    CScore* score = doc.GetScore();
    if (!score) return false;
    // The room SaveRange takes for the copies of every run, as it sums it.
    const int tracks = std::min<int>(score->GetTrackCount(), kMaxSavedTracks);
    if (std::int64_t(tracks) * score->GetBarCount() < kRunsCopiedTogether) return false;
    // The track commands keep every run aside in the document's block (KeepTrackRunsAside)
    // instead: it is sized first, as they would grow it (ReserveFaultedIn), and faulted in a
    // part a call. Faulted in at once, it was thousands of page faults in one idle turn (12.7 MB
    // on 64 x 1,000 filled, 3,154 faults, 5-15 ms on a loaded virtual machine). A block sized by
    // an earlier call takes its next part without the walk of every run below (a walk a part
    // was more than the parts' faults); the call after its last part walks them again.
    KeptBytes& block = doc.spareRuns;
    const auto faultNextPart = [&] {
        if (doc.spareRunsAt != block.data() || doc.spareRunsFaulted >= block.capacity()) return false;
        const std::size_t end = std::min(block.capacity(), doc.spareRunsFaulted + blockBytes);
        fw::PrefaultPages(block.data() + doc.spareRunsFaulted, end - doc.spareRunsFaulted);
        doc.spareRunsFaulted = end;
        return true;
    };
    if (faultNextPart()) return true;
    std::uint64_t total = 0;
    std::size_t runBytes = 0;
    for (int t = 0; t < tracks; ++t) {
        const CScore::TrkBarRow row = score->GetTrkBarRow(t);
        for (int b = 0; b < row.count; ++b)
            if (const std::uint32_t length = row.At(b)->GetRunLength()) {
                total += fw::GlobalSharedRoom(length);
                runBytes += length;
            }
    }
    if (block.capacity() < runBytes) {
        try {
            KeptBytes grown;
            grown.reserve(GrownRoom(runBytes));
            block.swap(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
        doc.spareRunsAt = block.data();
        doc.spareRunsFaulted = 0;
    }
    if (faultNextPart()) return true;
    // Room for two such saves one behind the other: an operation's, and the next one's while
    // the first is kept (a track deleted, then one inserted). Its large pages are faulted in on
    // the faulting thread, all of them handed at once: faulted in here, a large page a turn, each
    // took 7-36 ms of one turn where the kernel compacted memory for it (30 such turns after the
    // filled 64 x 1,000 was made). Where that thread cannot run, a large page a turn here.
    const std::size_t room = std::size_t(std::min(total, RunCopyPlace::kMostRoom));
    if (fw::CanPrefaultAside()) return fw::ReadyRunRoomAside(room, 2);
    return fw::ReadyRunRoom(room, 2, bytes);
}

bool CScoreTask::ReadyRunListing(CZelDoc& doc, std::size_t bytes) {
    CScore* score = doc.GetScore();
    if (!score) return false;
    // The most bars a save lists: every bar of every saved track.
    const std::size_t bars = std::size_t(std::min<int>(score->GetTrackCount(), kMaxSavedTracks)) * std::size_t(score->GetBarCount());
    if (bars < std::size_t(kRunsCopiedTogether)) return false;
    const std::size_t wanted = bars * kListingBytesPerBar;
    if (runListing.bytes >= wanted && runListing.readied >= wanted) return false;
    auto* memory = RunListingFor(bars);
    if (!memory) return false;
    // From 1 MB on large pages (TakeLargeArray; the listing may be one a larger score made):
    // handed to the faulting thread where it runs. Below, from malloc, which may give it back to
    // the system once freed: faulted in here, a part a call.
    constexpr std::size_t kOnLargePages = std::size_t(1) << 20;
    if (runListing.bytes >= kOnLargePages && fw::PrefaultPagesAside(memory + runListing.readied, wanted - runListing.readied)) {
        runListing.readied = wanted;
        return true;
    }
    const std::size_t end = std::min(wanted, runListing.readied + bytes);
    fw::PrefaultPages(memory + runListing.readied, end - runListing.readied);
    runListing.readied = end;
    return true;
}

CScoreTask::RunListingMemory CScoreTask::GetRunListingMemory() { return {runListing.memory, runListing.bytes, runListing.readied}; }

bool CScoreTask::ReadyNextRunCopies(CZelDoc& doc, std::size_t bytes, std::size_t* room) {
    CScore* score = doc.GetScore();
    if (!score) return false;
    if (*room == 0) {
        // The room SaveRunsTogether takes for the copies of every run, as it sums it.
        const int tracks = std::min<int>(score->GetTrackCount(), kMaxSavedTracks);
        if (std::int64_t(tracks) * score->GetBarCount() < kRunsCopiedTogether) return false;
        std::uint64_t total = 0;
        for (int t = 0; t < tracks; ++t) {
            const CScore::TrkBarRow row = score->GetTrkBarRow(t);
            for (int b = 0; b < row.count; ++b)
                if (const std::uint32_t length = row.At(b)->GetRunLength()) total += fw::GlobalSharedRoom(length);
        }
        *room = std::size_t(std::min(total, RunCopyPlace::kMostRoom));
        if (*room == 0) return false;
    }
    if (fw::CanPrefaultAside()) return fw::ReadyRunRoomAside(*room, 1);
    return fw::ReadyRunRoom(*room, 1, bytes);
}

bool CScoreTask::ReadyArrayCopies(CZelDoc& doc) {
    CScore* score = doc.GetScore();
    if (!score) return false;
    // Each copy takes a room of its size and up to an eighth more (the rounding of the blocks'
    // rooms).
    std::size_t total = 0;
    const auto add = [&total](CStdArray* a) {
        if (!a) return;
        const std::size_t bytes = std::size_t(a->GetCount()) * std::size_t(a->GetElementSize());
        total += bytes + bytes / 8;
    };
    add(score->GetBarArray());
    add(score->GetLineArray());
    add(score->GetPageArray());
    for (int t = 0; t < std::min<int>(score->GetTrackCount(), kMaxSavedTracks); ++t) add(score->GetTrkBarArray(t));
    if (CLineArray* lines = score->GetLineArray())
        for (int i = 0; i < lines->GetCount(); ++i) add(static_cast<CLine*>(lines->Element(i))->GetStaffArray());
    return fw::ReadyNextBlocks(total);
}

bool CScoreTask::SettleSystems(bool putBack, bool keep) {
    if (keptStaffList.empty()) return true;
    CLineArray* live = score ? score->GetLineArray() : nullptr;
    CLineArray* held = savedLines.get();
    bool settled = true;
    const int n = held ? std::min<int>(held->GetCount(), int(keptStaffList.size())) : 0;
    for (int i = 0; i < n; ++i) {
        auto* saved = static_cast<CLine*>(held->Element(i));
        if (saved->GetStaffArray()) continue;
        const KeptStaves& kept = keptStaffList[std::size_t(i)];
        const std::uint8_t* bytes = keptStaves.data() + kept.at;
        CLine* now = live && i < live->GetCount() ? static_cast<CLine*>(live->Element(i)) : nullptr;
        CStaffArray* staves = now ? now->GetStaffArray() : nullptr;
        const bool sameCount = now && StaffBytes(staves) == kept.length;
        // Unchanged staves stay with the live system, which the exchange pairs with this one.
        if (sameCount && (kept.length == 0 || std::memcmp(staves->GetData(), bytes, kept.length) == 0)) continue;
        if (CStaffArray* copy = StaffArrayOf(bytes, kept.length)) {
            saved->SetStaffArray(copy);
            continue;
        }
        if (putBack && sameCount) {
            std::memcpy(staves->GetData(), bytes, kept.length);
            stavesPutBack = 1;
            continue;
        }
        settled = false;
        break;
    }
    // Kept for another try: the systems that took their copies keep them.
    if (!settled && keep) return false;
    GiveBackKeptStaves();
    return settled ? true : Fail();
}

void CScoreTask::GiveBackKeptStaves() {
    keptStaffList = {};
    GiveBackBlock(document, &CZelDoc::spareStaves, keptStaves);
}

void CScoreTask::GiveBackKeptRuns() {
    keptRunList = {};
    trackRunsKept = {};
    trackRunTracks = trackRunBars = 0;
    GiveBackBlock(document, &CZelDoc::spareRuns, keptRuns);
}

bool CScoreTask::TakeGoneStaves(int index, CStaffArray* staves) {
    if (!staves || !savedLines || index < 0 || index >= savedLines->GetCount() || index >= int(keptStaffList.size()))
        return false;
    auto* saved = static_cast<CLine*>(savedLines->Element(index));
    if (saved->GetStaffArray()) return false;
    const KeptStaves& kept = keptStaffList[std::size_t(index)];
    const int size = staves->GetElementSize();
    if (size <= 0 || kept.length % std::uint32_t(size) != 0) return false;
    const int count = int(kept.length / std::uint32_t(size));
    if (staves->GetCount() != count && !staves->SetSize(count)) return false;
    if (kept.length > 0) std::memcpy(staves->GetData(), keptStaves.data() + kept.at, kept.length);
    saved->SetStaffArray(staves);
    return true;
}

bool CScoreTask::SaveBarArray() {
    // An operation without a score has nothing to save.
    if (savedBars || !score || !score->GetBarArray()) return true;
    savedBars.reset(CloneDetachedBars(*score->GetBarArray()));
    return savedBars ? true : Fail();
}

bool CScoreTask::SaveTrackBarArrays(int track1, int track2) {
    if (!score) return true;
    track1 = std::max(track1, 0);
    track2 = std::min(track2, kMaxSavedTracks - 1);
    for (int t = track1; t <= track2; ++t) {
        if (savedTrkBars[t] && !windowed[t]) continue;
        if (!WholeTrackBarArray(t)) return false;
    }
    return true;
}

bool CScoreTask::SaveTrackBarWindow(int t, int bar1, int bar2) {
    CTrkBarArray* live = score ? score->GetTrkBarArray(t) : nullptr;
    if (!live || (savedTrkBars[t] && !windowed[t])) return true;
    // The saved state's bar count: the bars the operation moved are named by their saved places.
    const int count = live->GetCount() - movedBy;
    bar1 = std::max(bar1, 0);
    bar2 = std::min(bar2, count - 1);
    if (bar1 > bar2) return true;
    CTrkBarArray* held = savedTrkBars[t].get();
    int from = bar1, to = bar2;
    if (held) {
        const int heldTo = windowFrom[t] + held->GetCount() - 1;
        if (bar1 >= windowFrom[t] && bar2 <= heldTo) return true;
        // A window that must grow on a side grows there by at least its own size, so that an
        // operation walking a track bar by bar copies each record a few times, not once per bar.
        const int grow = held->GetCount();
        if (bar1 < windowFrom[t]) from = std::min(from, std::max(0, windowFrom[t] - grow));
        if (bar2 > heldTo) to = std::max(to, std::min(count - 1, heldTo + grow));
        from = std::min<int>(from, windowFrom[t]);
        to = std::max(to, heldTo);
    }
    if (from == 0 && to >= count - 1) return WholeTrackBarArray(t);
    std::unique_ptr<CTrkBarArray> window(SavedRecords(t, from, to));
    if (!window) return Fail();
    savedTrkBars[t] = std::move(window);
    if (!windowed[t]) ++windows;
    windowed[t] = 1;
    windowFrom[t] = std::int16_t(from);
    return true;
}

CTrkBarArray* CScoreTask::SavedRecords(int t, int from, int to) {
    CTrkBarArray* live = score ? score->GetTrkBarArray(t) : nullptr;
    CTrkBarArray* held = windowed[t] ? savedTrkBars[t].get() : nullptr;
    if (!live || from > to) return nullptr;
    const int heldFrom = held ? windowFrom[t] : 0, heldTo = held ? heldFrom + held->GetCount() - 1 : -1;
    const auto isHeld = [&](int s) { return s >= heldFrom && s <= heldTo; };
    // Every bar the window does not hold must have a live place: checked first, so that a
    // refusal leaves the window as it was.
    for (int s = from; s <= to; ++s)
        if (!isHeld(s) && (LiveBarOf(s) < 0 || LiveBarOf(s) >= live->GetCount())) return nullptr;
    std::unique_ptr<CTrkBarArray> window;
    try {
        window = std::make_unique<CTrkBarArray>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const int size = live->GetElementSize();
    if (!window->SetSize(to - from + 1) || window->GetElementSize() != size) return nullptr;
    auto* base = static_cast<std::uint8_t*>(window->GetData());
    // The bars the window does not hold are the live ones as they stand, detached from the live
    // runs, copied a stretch of neighbours at a time (a stretch ends at the window or the place
    // of the move).
    for (int s = from; s <= to;) {
        if (isHeld(s)) {
            s = heldTo + 1;
            continue;
        }
        int end = s;
        while (end < to && !isHeld(end + 1) && LiveBarOf(end + 1) == LiveBarOf(s) + (end + 1 - s)) ++end;
        std::uint8_t* at = base + std::ptrdiff_t(s - from) * size;
        std::memcpy(at, live->GetAt(LiveBarOf(s)), std::size_t(end - s + 1) * std::size_t(size));
        for (int i = 0; i <= end - s; ++i) ItemCast<CTrkBar>(at + std::ptrdiff_t(i) * size)->Release(false);
        s = end + 1;
    }
    // The records of a smaller window keep theirs (and the runs they own).
    if (held) {
        for (int i = 0; i < held->GetCount(); ++i) {
            auto* h = static_cast<CTrkBar*>(held->Element(i));
            std::memcpy(base + std::ptrdiff_t(heldFrom - from + i) * size, h, std::size_t(size));
            h->Release(false);
        }
    }
    return window.release();
}

int CScoreTask::LiveBarOf(int savedBar) const {
    if (movedBy == 0 || savedBar < movedFrom) return savedBar;
    if (movedBy < 0 && savedBar < movedFrom - movedBy) return -1;
    return savedBar + movedBy;
}

bool CScoreTask::WindowsHoldTheMove(int from, int by) const {
    // Bars going in, or going where the room to put them back is kept: the exchange that puts
    // a failed insertion or deletion back needs no memory (see PrepareWindowSplices).
    if (!score || by == 0 || undone) return false;
    if (by < 0 && (from != keptForDeletionFrom || -by > keptForDeletion)) return false;
    const int tracks = std::min<int>(score->GetTrackCount(), kMaxSavedTracks);
    for (int t = 0; t < tracks; ++t) {
        // A track without a saved array would keep the bars the move gave it through the exchange.
        if (!savedTrkBars[t]) return false;
        if (!windowed[t]) continue;
        const int first = windowFrom[t], end = windowFrom[t] + savedTrkBars[t]->GetCount();
        // An insertion's place inside the window or at either end; every bar a deletion takes.
        if (by > 0 ? first > from || from > end : first > from || from - by > end) return false;
    }
    return true;
}

bool CScoreTask::KeepWindowsThroughDeletion(int from, int count) {
    keptForDeletionFrom = keptForDeletion = 0;
    if (windows == 0 || !score || count <= 0 || movedBy != 0) return WholeTrackBarSnapshots();
    const int tracks = std::min<int>(score->GetTrackCount(), kMaxSavedTracks);
    bool keep = true;
    for (int t = 0; t < tracks && keep; ++t) {
        CTrkBarArray* live = score->GetTrkBarArray(t);
        keep = live && live->KeepsBlockDownTo(live->GetCount() - count);
    }
    if (keep) {
        keptForDeletionFrom = std::int16_t(from);
        keptForDeletion = std::int16_t(count);
        keep = WindowsHoldTheMove(from, -count);
    }
    if (keep) return true;
    keptForDeletionFrom = keptForDeletion = 0;
    return WholeTrackBarSnapshots();
}

void CScoreTask::MoveSavedBars(int from, int by) {
    if (windows > 0 && by != 0 && !WindowsHoldTheMove(from, by)) WholeTrackBarSnapshots();
    movedFrom = std::int16_t(from);
    movedBy = std::int16_t(by);
}

bool CScoreTask::TrackBarsMove(int bar) {
    if (windows == 0) return true;
    // The move announced: the windows hold it (else MoveSavedBars made them whole arrays), and
    // while it is made the tracks' bars stand part moved, part not.
    if (bar >= 0 && bar == movedFrom && WindowsHoldTheMove(movedFrom, movedBy)) return true;
    return WholeTrackBarSnapshots();
}

bool CScoreTask::WholeTrackBarArray(int t) {
    CTrkBarArray* live = score ? score->GetTrkBarArray(t) : nullptr;
    if (!live) return true;
    if (movedBy != 0) {
        // Bars have moved: the whole array is made record by record in the saved state's places.
        std::unique_ptr<CTrkBarArray> whole(SavedRecords(t, 0, live->GetCount() - movedBy - 1));
        if (!whole) return Fail();
        savedTrkBars[t] = std::move(whole);
        if (windowed[t]) --windows;
        windowed[t] = 0;
        windowFrom[t] = 0;
        return true;
    }
    std::unique_ptr<CTrkBarArray> whole(CloneDetachedTrkBars(*live));
    if (!whole) return Fail();
    if (windowed[t] && savedTrkBars[t]) {
        // The window's records, as first saved, with the runs they own, take their places.
        CTrkBarArray* held = savedTrkBars[t].get();
        const int size = whole->GetElementSize();
        for (int i = 0; i < held->GetCount() && windowFrom[t] + i < whole->GetCount(); ++i) {
            auto* h = static_cast<CTrkBar*>(held->Element(i));
            std::memcpy(whole->Element(windowFrom[t] + i), h, std::size_t(size));
            h->Release(false);
        }
    }
    savedTrkBars[t] = std::move(whole);
    if (windowed[t]) --windows;
    windowed[t] = 0;
    windowFrom[t] = 0;
    return true;
}

bool CScoreTask::WholeTrackBarSnapshots() {
    bool ok = true;
    for (int t = 0; t < kMaxSavedTracks && windows > 0; ++t)
        if (windowed[t] && !WholeTrackBarArray(t)) ok = false;
    return ok;
}

CTrkBar* CScoreTask::SavedTrkBarAt(int t, int b) const {
    CTrkBarArray* saved = t >= 0 && t < kMaxSavedTracks ? savedTrkBars[t].get() : nullptr;
    if (!saved) return nullptr;
    const int i = b - (windowed[t] ? windowFrom[t] : 0);
    return i >= 0 && i < saved->GetCount() ? static_cast<CTrkBar*>(saved->Element(i)) : nullptr;
}

bool CScoreTask::SaveAll() {
    wholeScore = 1;
    return SaveBarArray() && SavePages() && SaveLines() && SaveTracks();
}

bool CScoreTask::SavePageTexts() {
    if (savedPageTexts || !score || !score->GetPageTextArray()) return true;
    savedPageTexts.reset(CloneOf(score->GetPageTextArray()));
    return savedPageTexts ? true : Fail();
}

void CScoreTask::SavePageSetup() {
    if (!document) return;
    pageSetupSaved = 1;
    savedOptionByte = score ? score->tilePages : 0;
    savedPageSetup = document->pageSetup;
}

void CScoreTask::ClearSnapshotMarks() {
    if (savedBars) {
        for (int i = 0; i < savedBars->GetCount(); ++i) {
            CItemArray* items = static_cast<CBar*>(savedBars->Element(i))->GetItemArray();
            if (!items) continue;
            for (int k = 0; k < items->GetCount(); ++k) {
                auto* item = static_cast<CBarItem*>(items->GetAt(k));
                if (item && item->IsSelectedBit()) item->Deselect();
            }
        }
    }
    // Each saved track bar that owns its run: the records one after another in the array's
    // block, each run's records by their sizes, and a selected item deselected as Deselect does
    // it (no class has a Deselect of its own: it deselects the whole item's part), the class's
    // behaviour looked up once for a stretch of items of one class. A save of every item of
    // 64 x 1,000 selected (the selection's tracks whole) deselected 256,000 copies through each
    // item's own calls, which looked the class up twice an item.
    // The run's records are taken as trkbar::ForEachRecord takes them (a record whose head or
    // whole lies past the run's length ends the walk, as its end record does), written out over
    // the bytes left: the walk's checks through the offset were more than the deselection of a
    // note (a save of every note of 64 x 1,000 walked 320,000 records).
    std::uint32_t lastClass = UINT32_MAX;
    const ScoreItemBehaviour* behaviour = nullptr;
    for (auto& saved : savedTrkBars) {
        if (!saved) continue;
        auto* records = static_cast<std::uint8_t*>(saved->GetData());
        const int size = saved->GetElementSize();
        const int count = records && size > 0 ? saved->GetCount() : 0;
        for (int i = 0; i < count; ++i) {
            auto* tb = ItemCast<CTrkBar>(records + std::ptrdiff_t(i) * size);
            if (!OwnsRun(tb)) continue;
            tb->SetFlags(std::uint8_t(tb->GetFlags() & ~CTrkBar::kBoxedBit));
            std::uint8_t* at = tb->Block()->Address();
            if (!at) continue;
            for (std::uint32_t left = tb->GetRunLength(); left >= std::uint32_t(CBarItem::kHeadEnd);) {
                const int bytes = rec::Get<std::int16_t>(at, rec::kSize);
                if (bytes < kRecordHeadSize || std::uint32_t(bytes) > left || trkbar::IsEndRecord(at)) break;
                auto* item = ItemCast<CBarItem>(at);
                if (item->IsSelectedBit()) {
                    if (item->ClassIndex() != lastClass) {
                        lastClass = item->ClassIndex();
                        behaviour = &item->Behaviour();
                    }
                    behaviour->DeselectPart(*item, CSelect::kWhole);
                }
                at += bytes;
                left -= std::uint32_t(bytes);
            }
        }
    }
    if (savedSelection) savedSelection->Reset();
}

// --- the exchange -------------------------------------------------------------------------------

void CScoreTask::SwapBars() {
    if (!savedBars) return;
    std::unique_ptr<CBarArray>& slot = score->BarArraySlot();
    slot.swap(savedBars);
    CBarArray* live = slot.get();
    CBarArray* held = savedBars.get();
    for (int i = 0; i < live->GetCount(); ++i) {
        auto* b = static_cast<CBar*>(live->Element(i));
        const int j = PairedBar(i);
        if (j >= 0 && j < held->GetCount() && !b->GetItemArray()) {
            auto* h = static_cast<CBar*>(held->Element(j));
            CItemArray* items = h->GetItemArray();
            h->FreeItems(false);
            b->SetItemArray(items);
        }
        b->RefreshItemCache();
    }
}

void CScoreTask::OutgoingTracks(int (&outgoing)[kMaxSavedTracks]) const {
    // The state coming in is the one before the operation unless it was undone: its track t
    // pairs with the track it became, or the other way.
    std::fill(std::begin(outgoing), std::end(outgoing), -1);
    for (int t = 0; t < kMaxSavedTracks; ++t) {
        const int to = movedTrackTo[t];
        if (to < 0) continue;
        if (undone) outgoing[to] = t;
        else outgoing[t] = to;
    }
}

void CScoreTask::SwapMovedTrackBars() {
    for (int t = 0; t < kMaxSavedTracks; ++t)
        if (savedTrkBars[t]) score->TrkBarArraySlot(t).swap(savedTrkBars[t]);
    int partner[kMaxSavedTracks];
    OutgoingTracks(partner);
    for (int t = 0; t < score->GetTrackCount() && t < kMaxSavedTracks; ++t) {
        CTrkBarArray* live = partner[t] >= 0 ? score->GetTrkBarArray(t) : nullptr;
        CTrkBarArray* held = live ? savedTrkBars[partner[t]].get() : nullptr;
        if (!live || !held) continue;
        const int n = std::min({live->GetCount(), int(score->GetBarCount()), held->GetCount()});
        for (int i = 0; i < n; ++i) {
            auto* b = static_cast<CTrkBar*>(live->Element(i));
            if (!OwnsRun(b)) SwapRunReferences(b, static_cast<CTrkBar*>(held->Element(i)));
        }
    }
}

void CScoreTask::SwapTrackBars() {
    if (tracksMoved) SwapMovedTrackBars();
    for (int t = 0; t < kMaxSavedTracks && !tracksMoved; ++t) {
        if (!savedTrkBars[t]) continue;
        if (windowed[t]) {
            if (spliceOut[t]) {
                SpliceTrackBarWindow(t);
                continue;
            }
            if (putBackInPlace[t]) {
                PutBackTrackBarWindow(t);
                continue;
            }
            if (dropBroughtIn)
                if (CTrkBarArray* live = t < score->GetTrackCount() ? score->GetTrkBarArray(t) : nullptr)
                    for (int k = 0; k < movedBy && movedFrom < live->GetCount(); ++k) live->RemoveAt(movedFrom);
            SwapTrackBarWindow(t);
            continue;
        }
        std::unique_ptr<CTrkBarArray>& slot = score->TrkBarArraySlot(t);
        slot.swap(savedTrkBars[t]);
        if (t >= score->GetTrackCount() || !slot || !savedTrkBars[t]) continue;
        CTrkBarArray* live = slot.get();
        CTrkBarArray* held = savedTrkBars[t].get();
        // The records one after another in each array's block (nothing here moves a block).
        auto* in = static_cast<std::uint8_t*>(live->GetData());
        auto* out = static_cast<std::uint8_t*>(held->GetData());
        const int size = live->GetElementSize();
        if (!in || !out || size <= 0 || held->GetElementSize() != size) continue;
        const int n = std::min(live->GetCount(), int(score->GetBarCount())), heldCount = held->GetCount();
        for (int i = 0; i < n; ++i) {
            auto* b = ItemCast<CTrkBar>(in + std::ptrdiff_t(i) * size);
            if (OwnsRun(b)) continue;
            const int j = PairedBar(i);
            if (j >= 0 && j < heldCount) SwapRunReferences(b, ItemCast<CTrkBar>(out + std::ptrdiff_t(j) * size));
        }
    }
    dropBroughtIn = 0;
    splicesReady = 0;
    for (int t = 0; t < score->GetTrackCount() && t < kMaxSavedTracks; ++t) {
        CTrkBarArray* live = score->GetTrkBarArray(t);
        auto* records = live ? static_cast<std::uint8_t*>(live->GetData()) : nullptr;
        const int size = records ? live->GetElementSize() : 0;
        const int count = size > 0 ? live->GetCount() : 0;
        for (int i = 0; i < count; ++i) ItemCast<CTrkBar>(records + std::ptrdiff_t(i) * size)->SetTrackByte(std::uint8_t(t));
    }
}

void CScoreTask::SwapLines() {
    if (!savedLines) return;
    std::unique_ptr<CLineArray>& slot = score->LineArraySlot();
    slot.swap(savedLines);
    CLineArray* live = slot.get();
    CLineArray* held = savedLines.get();
    if (!live || !held) return;
    for (int i = 0; i < live->GetCount() && i < held->GetCount(); ++i) {
        auto* line = static_cast<CLine*>(live->Element(i));
        if (line->GetStaffArray()) continue;
        auto* other = static_cast<CLine*>(held->Element(i));
        CStaffArray* staves = other->GetStaffArray();
        other->SetStaffArray(nullptr);
        line->SetStaffArray(staves);
    }
}

void CScoreTask::SwapTrackBarWindow(int t) {
    // A window is never kept across a move of bars or tracks: its records exchange in place
    // with the live records of the same bars, the live runs staying live as in a whole swap.
    CTrkBarArray* live = t < score->GetTrackCount() ? score->GetTrkBarArray(t) : nullptr;
    CTrkBarArray* held = savedTrkBars[t].get();
    if (!live || !held) return;
    const int size = live->GetElementSize();
    if (size <= 0 || held->GetElementSize() != size) return;
    std::vector<std::uint8_t> spare(std::size_t(size), 0);
    for (int i = 0; i < held->GetCount() && windowFrom[t] + i < live->GetCount(); ++i) {
        auto* l = static_cast<CTrkBar*>(live->Element(windowFrom[t] + i));
        auto* h = static_cast<CTrkBar*>(held->Element(i));
        std::memcpy(spare.data(), l, std::size_t(size));
        std::memcpy(l, h, std::size_t(size));
        std::memcpy(h, spare.data(), std::size_t(size));
        if (!OwnsRun(l)) SwapRunReferences(l, h);
    }
}

bool CScoreTask::PrepareWindowSplices(bool putBackFailed) {
    if (splicesReady) return true;
    // The state coming in has savedBarCount bars; the live one the arrays' counts.
    const int coming = savedBarCount;
    // A deletion that failed comes back in place, in the room its live arrays kept.
    const bool inPlace = putBackFailed && !undone && movedBy < 0;
    int made[kMaxSavedTracks] = {};   // the room made in each live array
    int goingAt[kMaxSavedTracks] = {}; // behind the live records of how many bars
    bool ok = true;
    for (int t = 0; t < kMaxSavedTracks && ok; ++t) {
        CTrkBarArray* live = t < score->GetTrackCount() ? score->GetTrkBarArray(t) : nullptr;
        CTrkBarArray* held = windowed[t] ? savedTrkBars[t].get() : nullptr;
        if (!live || !held || live->GetCount() == coming) continue;
        const int going = held->GetCount() + live->GetCount() - coming;
        if (going < 0 || windowFrom[t] + going > live->GetCount()) {
            ok = false;
            break;
        }
        goingAt[t] = going;
        if (inPlace) {
            putBackInPlace[t] = 1;
        } else {
            try {
                spliceOut[t] = std::make_unique<CTrkBarArray>();
            } catch (const std::bad_alloc&) {
                ok = false;
                break;
            }
            ok = spliceOut[t]->SetSize(going);
        }
        // Room for the window's further bars, behind the live records it takes the place of.
        for (int k = going; ok && k < held->GetCount(); ++k) {
            ok = live->InsertEmpty(windowFrom[t] + going) != nullptr;
            if (ok) ++made[t];
        }
    }
    if (ok) {
        splicesReady = 1;
        return true;
    }
    // The room made goes again (it holds nothing), and the arrays made with it.
    for (int t = 0; t < kMaxSavedTracks; ++t) {
        CTrkBarArray* live = made[t] > 0 ? score->GetTrkBarArray(t) : nullptr;
        for (int k = 0; live && k < made[t]; ++k) live->RemoveAt(windowFrom[t] + goingAt[t]);
        spliceOut[t].reset();
        putBackInPlace[t] = 0;
    }
    // An insertion that failed is put back without memory: the bars it brought in go with what
    // they hold (nothing will bring them back), and the windows exchange in place.
    if (!putBackFailed || undone || movedBy <= 0) return false;
    dropBroughtIn = 1;
    return true;
}

void CScoreTask::SpliceTrackBarWindow(int t) {
    std::unique_ptr<CTrkBarArray> out = std::move(spliceOut[t]);
    CTrkBarArray* live = score->GetTrkBarArray(t);
    CTrkBarArray* held = savedTrkBars[t].get();
    const int from = windowFrom[t], coming = held->GetCount(), going = out->GetCount();
    const int size = live->GetElementSize();
    // The live records of the window's bars go out with their runs...
    auto* kept = static_cast<std::uint8_t*>(out->GetData());
    if (going > 0) std::memcpy(kept, live->GetAt(from), std::size_t(going) * std::size_t(size));
    // ...the places of those the coming state has not go (their runs went out with them; the
    // room made for a window with more bars was made before)...
    for (int k = coming; k < going; ++k) {
        static_cast<CTrkBar*>(live->GetAt(from + coming))->Release(false);
        live->RemoveAt(from + coming);
    }
    // ...and the window's records come in, each bar that only moved taking its live run back.
    if (coming > 0) std::memcpy(live->GetAt(from), held->GetData(), std::size_t(coming) * std::size_t(size));
    for (int i = 0; i < coming; ++i) {
        auto* in = static_cast<CTrkBar*>(live->GetAt(from + i));
        const int j = PairedBar(from + i) - from;
        if (j >= 0 && j < going && !OwnsRun(in)) SwapRunReferences(in, ItemCast<CTrkBar>(kept + std::ptrdiff_t(j) * size));
    }
    // The window's records live on in the live array: its own array goes without releasing them.
    held->SetCount(0);
    savedTrkBars[t] = std::move(out);
}

void CScoreTask::PutBackTrackBarWindow(int t) {
    putBackInPlace[t] = 0;
    windowsPutBack = 1;
    CTrkBarArray* live = score->GetTrkBarArray(t);
    std::unique_ptr<CTrkBarArray> held = std::move(savedTrkBars[t]);
    const int from = windowFrom[t], coming = held->GetCount(), size = live->GetElementSize();
    // The live records of the window's bars stand before the room made for the bars coming back.
    const int going = coming + movedBy;
    // Each bar that only moved takes its live run back...
    for (int i = 0; i < coming; ++i) {
        auto* in = static_cast<CTrkBar*>(held->Element(i));
        const int j = PairedBar(from + i) - from;
        if (j >= 0 && j < going && !OwnsRun(in)) SwapRunReferences(in, static_cast<CTrkBar*>(live->GetAt(from + j)));
    }
    // ...the runs the operation gave the live records go (the room holds none)...
    for (int j = 0; j < going; ++j) static_cast<CTrkBar*>(live->GetAt(from + j))->Release(true);
    // ...and the window's records come in: its own array goes without releasing them.
    if (coming > 0) std::memcpy(live->GetAt(from), held->GetData(), std::size_t(coming) * std::size_t(size));
    held->SetCount(0);
    --windows;
    windowed[t] = 0;
    windowFrom[t] = 0;
}

int CScoreTask::PairedBar(int i) const {
    if (i < movedFrom || movedBy == 0) return i;
    // The state before the operation comes in when it has not been undone (or failed midway).
    if (!undone) return movedBy < 0 && i < movedFrom - movedBy ? -1 : i + movedBy;
    return movedBy > 0 && i < movedFrom + movedBy ? -1 : i - movedBy;
}

bool CScoreTask::PrepareExchange() {
    if (leftRunsLost) return false;
    if (!hasSnapshot || !document || !score) return true;
    // In the order the exchange takes them: the staves are compared with the pages laid out,
    // and the room made in the live arrays shifts the bars the selection names.
    score->FinishPendingLayout();
    if (leftRunsLost) return false;
    if (!SettleSystems(false, true)) return false;
    document->DeselectAll();
    return PrepareWindowSplices(false);
}

void CScoreTask::SwapSnapshot() {
    if (!hasSnapshot || !document || !score) return;
    // The snapshot's pages and systems take the place of every page laid out.
    score->FinishPendingLayout();
    // The bars left pending save the runs they write as they go: one that found no memory
    // left no snapshot.
    if (!hasSnapshot) return;
    // The staves kept aside are compared with the live ones while both are in place.
    stavesPutBack = 0;
    windowsPutBack = 0;
    if (!SettleSystems(true)) return;
    CZelDoc& doc = *document;
    // The value graphs' handles point into the track bars being swapped out: the next paint
    // records them again.
    DataHandles().clear();
    doc.DeselectAll();
    // A window whose state has another number of bars takes its memory now, before anything is
    // exchanged: without it there is no exchange.
    if (!PrepareWindowSplices(true)) {
        Fail();
        return;
    }
    if (pageSetupSaved) {
        SwapValue(score->tilePages, savedOptionByte);
        SwapValue(doc.pageSetup, savedPageSetup);
    }
    const std::int16_t pagesBefore = score->GetPageCount();
    const std::int16_t barsBefore = score->GetBarCount();
    std::int16_t size = std::int16_t(doc.GetScoreSize());
    SwapValue(size, savedScoreSize);
    doc.scoreSize = size;
    SwapValue(doc.lyricLineCount, savedDocWord);
    SwapValue(score->trackCount, savedTrackCount);
    SwapValue(score->pageCount, savedPageCount);
    SwapValue(score->lineCount, savedLineCount);
    SwapValue(score->barCount, savedBarCount);
    if (savedPageTexts) score->PageTextArraySlot().swap(savedPageTexts);
    if (savedSelection) doc.SwapSelection(savedSelection);
    if (savedTracks) score->TrackArraySlot().swap(savedTracks);
    if (savedPages) score->PageArraySlot().swap(savedPages);
    SwapLines();
    SwapBars();
    SwapTrackBars();
    // The records that came back may hold boxed bars.
    if (CSelect* selection = doc.GetSelection()) selection->ForgetBoxed();
    // The recalculation notes the bars without key signatures; the exchange's page layout below
    // changes no item, so the systems' justifications take their courtesy widths from that note
    // instead of walking every track's items of every bar again.
    std::optional<CScore::KeylessBarsKept> keepKeyless(std::in_place, *score);
    // A bar edit's passes changed nothing before the bar it names: the exchange's passes start
    // there too, the bars after the place moving back or on with their runs' notes. The state
    // coming in is the one before the operation unless it was undone.
    if (movedBy != 0) {
        score->RecalcAfterBarExchange(passesFrom, movedFrom, undone ? movedBy : -movedBy);
    } else {
        score->Reindex();
        // An operation that kept every run brings none in: each track's bars keep theirs. One
        // that saved every run before writing into it brings in blocks of its own where it wrote,
        // which no note names there, and the others are the runs noted.
        bool runsSaved = !keptRunList.empty();
        for (int t = 0; t < kMaxSavedTracks && !runsSaved; ++t) runsSaved = savedTrkBars[t] != nullptr;
        if (tracksMoved || (runsKept == kRunsKept && !runsSaved) || runsKept == kRunsSavedBeforeWriting) {
            // The tracks moved as wholes, each bar keeping its place: the runs the exchange did
            // not bring in are those the operation's last walk found where their bars were.
            int outgoing[kMaxSavedTracks];
            if (tracksMoved) OutgoingTracks(outgoing);
            else std::iota(std::begin(outgoing), std::end(outgoing), 0);
            CScore::NotedRound noted{notedSerial, notedRound, notedTracks};
            score->RecalcAfterTrackExchange(noted, outgoing);
            notedSerial = noted.serial;
            notedRound = noted.round;
            notedTracks = std::int8_t(noted.tracks);
        } else {
            score->RecalcBars(false);
        }
    }

    // The insertion point comes back, but the arrangement and the current page stay.
    const std::int16_t arrangement = doc.location.arrangementMode;
    const std::uint16_t pageIndex = doc.location.pageIndex;
    SwapValue(doc.location, location);
    doc.location.arrangementMode = arrangement;
    doc.location.pageIndex = pageIndex;

    if (score->GetPageCount() != pagesBefore) doc.LayoutViewPanes();
    if (score->GetBarCount() != barsBefore) doc.NotifyWindows(1, kHintBarCountChanged);
    // The bars were recalculated from bar 0 above; a whole-score snapshot lays out every page.
    if (wholeScore) doc.LayoutAllPages(true);
    keepKeyless.reset();
    const int zoom = doc.GetZoom();
    if (zoom != savedZoom && savedZoom > 0) {
        // The rectangles were collected at the old zoom; 32 bits keep large pages whole.
        const double scale = double(zoom) / double(savedZoom);
        pagesListedWhole.clear();
        pagesFoundWhole.clear();
        for (PageDirtyRect& d : dirtyRects) {
            d.rect.left = LONG(d.rect.left * scale);
            d.rect.top = LONG(d.rect.top * scale);
            d.rect.right = LONG(d.rect.right * scale);
            d.rect.bottom = LONG(d.rect.bottom * scale);
        }
        doc.SetZoom(zoom, false);
        doc.FitFrameToPage();
        savedZoom = std::int16_t(zoom);
    }
    if (!pageSetupSaved) {
        if (!doc.ShowInsertionPoint(doc.location.barIndex, false)) Redraw();
    } else {
        doc.RecalcPageGeometry(true, true);
        doc.ShowInsertionPoint(doc.location.barIndex, false);
    }
    doc.NotifyWindows(1, CZelDoc::kHintTaskDone);
    // Staves put back in place left nothing to exchange again.
    if (stavesPutBack || windowsPutBack) hasSnapshot = 0;
}

// --- redrawing ----------------------------------------------------------------------------------

void CScoreTask::Redraw() {
    if (!document) return;
    if (layoutChanged) {
        const bool pagesChanged = document->location.arrangementMode != 0 && score && score->GetPageCount() != savedPageCount;
        if (pagesChanged && document->view) {
            document->view->Invalidate();
            return;
        }
        StartWaitCursor(true);
        document->InvalidatePanes();
        StartWaitCursor(false);
        return;
    }
    for (const PageDirtyRect& d : dirtyRects) {
        CPagePaneBase* pane = document->GetPagePane(d.page);
        if (!pane) continue;
        // A pixel more on every side of a listed rectangle (in the page's pixels already).
        if (redrawsListedRects)
            pane->InvalidatePageRect(RECT{d.rect.left - 1, d.rect.top - 1, d.rect.right + 1, d.rect.bottom + 1});
        else
            pane->Invalidate();
    }
}

void CScoreTask::AddStaffRowRect(CLine* line, int track) {
    CStaff* staff = line ? line->GetStaff(track) : nullptr;
    if (!staff || !score) return;
    RECT r{line->GetLeft(), staff->GetTopLine(), line->GetRight(), staff->GetBottomLine()};
    const auto take = [&r](const RECT& item) {
        r.left = std::min({r.left, item.left, item.right});
        r.right = std::max({r.right, item.left, item.right});
        r.top = std::min({r.top, item.top, item.bottom});
        r.bottom = std::max({r.bottom, item.top, item.bottom});
    };
    {
        // The items ask the current system, staff, bar and track bar where they stand, as the
        // staff's measure asks them (CLine::MeasureStaffExtent); every live item counts here,
        // those reaching another staff too, and all the walk sets is put back.
        fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff, staff);
        fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine, line);
        fw::ScopedGlobal<CTrkBar*> keepTrkBar(g_model.currentTrkBar);
        fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
        const HeldMusicMetrics heldMetrics;
        CBar* bar = line->GetFirstBar();
        for (int b = 0; bar && b < line->GetBarCount(); ++b) {
            const CBar::HeldXScale heldXScale(*bar);
            if (CTrkBar* tb = score->GetTrkBar(track, bar->GetIndex())) {
                g_model.currentTrkBar = tb;
                g_model.currentBar = bar;
                trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                    RECT bounds{};
                    take(*item->GetBounds(&bounds));
                });
            }
            bar = static_cast<CBar*>(bar->NextOrNull());
        }
    }
    const int margin = 2 * std::max(1, staff->Space());
    AddDirtyRect(RECT{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin}, line->GetPageIndex());
}

void CScoreTask::AddDirtyRect(const RECT& rect, int pageIndex) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    const auto unite = [&rect](PageDirtyRect& d) {
        d.rect.left = std::min(d.rect.left, rect.left);
        d.rect.top = std::min(d.rect.top, rect.top);
        d.rect.right = std::max(d.rect.right, rect.right);
        d.rect.bottom = std::max(d.rect.bottom, rect.bottom);
    };
    // The list holds one entry per page: the entry a page had last is looked at first. An
    // operation over every note of a large score adds a rectangle per note, and looking through
    // the list for each (one entry for each of 143 pages) was a twentieth of the operation.
    const bool indexed = pageIndex >= 0 && pageIndex <= INT16_MAX;
    if (indexed && std::size_t(pageIndex) < dirtyRectOfPage.size()) {
        const std::size_t at = dirtyRectOfPage[std::size_t(pageIndex)];
        if (at < dirtyRects.size() && dirtyRects[at].page == pageIndex) {
            unite(dirtyRects[at]);
            return;
        }
    }
    std::size_t at = 0;
    while (at < dirtyRects.size() && dirtyRects[at].page != pageIndex) ++at;
    if (at < dirtyRects.size()) unite(dirtyRects[at]);
    else dirtyRects.push_back({std::int16_t(pageIndex), rect});
    if (!indexed) return;
    if (std::size_t(pageIndex) >= dirtyRectOfPage.size()) dirtyRectOfPage.resize(std::size_t(pageIndex) + 1, SIZE_MAX);
    dirtyRectOfPage[std::size_t(pageIndex)] = at;
}

void CScoreTask::AddItemRect(CTrkBar* tb) {
    if (!tb) return;
    RECT r{};
    tb->GetBounds(&r);
    CStaff* st = tb->GetStaff();
    const int spacing = st ? st->Space() : 1;
    const int margin = spacing * (g_model.dataDisplayKind != 0 ? 12 : 6);
    r.left -= margin;
    r.top -= margin;
    r.right += margin;
    r.bottom += margin;
    AddDirtyRect(r, tb->GetPageIndex());
}

void CScoreTask::AddDirtyPage(const CPage& page) {
    const int index = page.GetIndex();
    const bool indexed = index >= 0 && index <= INT16_MAX;
    if (indexed && std::size_t(index) < pagesListedWhole.size() && pagesListedWhole[std::size_t(index)]) return;
    AddDirtyRect(page.GetPaperRect(), index);
    if (!indexed) return;
    if (std::size_t(index) >= pagesListedWhole.size()) pagesListedWhole.resize(std::size_t(index) + 1, false);
    pagesListedWhole[std::size_t(index)] = true;
}

int CScoreTask::TrkBarPageIndex(CTrkBar* tb) { return tb->GetPageIndex(); }

bool CScoreTask::ListsPageWhole(const CPage& page) const {
    const std::size_t index = page.GetIndex();
    // A page found listed whole stays so until the list is cleared or scaled: its entry only
    // grows. A delete of every note of 64 x 1,000 asked it for each note, each time reading the
    // paper again.
    if (index < pagesFoundWhole.size() && pagesFoundWhole[index]) return true;
    if (index >= dirtyRectOfPage.size()) return false;
    const std::size_t at = dirtyRectOfPage[index];
    if (at >= dirtyRects.size() || dirtyRects[at].page != int(index)) return false;
    const RECT& r = dirtyRects[at].rect;
    const RECT paper = page.GetPaperRect();
    if (!(r.left <= paper.left && r.top <= paper.top && r.right >= paper.right && r.bottom >= paper.bottom)) return false;
    if (index >= pagesFoundWhole.size()) pagesFoundWhole.resize(index + 1, 0);
    pagesFoundWhole[index] = 1;
    return true;
}

namespace {
thread_local HeldWholePage* t_heldWholePage = nullptr;
}  // namespace

HeldWholePage::HeldWholePage(const CScoreTask& owner) : outer(t_heldWholePage), task(&owner) { t_heldWholePage = this; }

HeldWholePage::~HeldWholePage() { t_heldWholePage = outer; }

HeldWholePage* HeldWholePage::Of(const CScoreTask& owner) {
    HeldWholePage* held = t_heldWholePage;
    while (held && held->task != &owner) held = held->outer;
    return held;
}

bool HeldWholePage::Noted(const CScoreTask& owner, const CTrkBar* tb, const CPage* page) {
    const HeldWholePage* held = t_heldWholePage ? Of(owner) : nullptr;
    return held && held->trkBar && held->trkBar == tb && held->page == page;
}

void HeldWholePage::Note(const CScoreTask& owner, CTrkBar* tb, CPage* page) {
    if (HeldWholePage* held = t_heldWholePage ? Of(owner) : nullptr) held->trkBar = tb, held->page = page;
}

bool CScoreTask::PassesOverPlainNotesOf(CTrkBar* tb) {
    // As AddItemRect decides for such a note: its bar's rectangle passed over, then the note.
    const CPage* current = g_model.currentPage;
    if (!tb || tb != g_model.currentTrkBar || !current || !IsSelectionWalk()) return false;
    const int index = TrkBarPageIndex(tb);
    if (!ListedWholeByWalk(index) || current->GetIndex() != index) return false;
    // A page found listed whole stays so (see ListsPageWhole), asked here before the call.
    return (std::size_t(index) < pagesFoundWhole.size() && pagesFoundWhole[std::size_t(index)]) || ListsPageWhole(*current);
}

void CScoreTask::AddItemRect(CScoreItem* item) {
    if (!item) return;
    // Two forms of one walk: with a holder alive (see HeldWholePage), and without, which asks
    // nothing of holders (every other operation's path, a delete of every note among them).
    const auto add = [this, item]<bool kHeld>() {
        const auto plainNote = [item] { return entry::IsPlainNote(static_cast<CBarItem*>(item)); };
        // Passed over at once where a holder noted the current track bar and page (see below).
        if constexpr (kHeld)
            if (plainNote() && HeldWholePage::Noted(*this, g_model.currentTrkBar, g_model.currentPage)) return;
        // The current track bar's page, looked up once for the two questions below (each look-up
        // follows the bar to its system and the system to its page).
        CTrkBar* pageOf = nullptr;
        int pageIndex = 0;
        const auto pageIndexOf = [&](CTrkBar* tb) {
            if (tb != pageOf) pageOf = tb, pageIndex = TrkBarPageIndex(tb);
            return pageIndex;
        };
        // The bar's rectangle adds nothing the redraw uses to a page a walk over the selection
        // listed whole already (the redraw repaints each listed page whole, and the entry covers
        // the paper); the item's own bounds are measured as ever below (a mark's measure places it).
        bool barPassed = false;
        if (CTrkBar* tb = g_model.currentTrkBar; !tb || !IsSelectionWalk() || !ListedWholeByWalk(pageIndexOf(tb)))
            AddItemRect(tb);
        else
            barPassed = true;
        // A note without marks on a page listed whole (see ScoreItemBehaviour::Invalidate) is not
        // measured again. Passed over whole, the note leaves its track bar and page noted with a
        // holder: the next such note there is passed over as this one was.
        if (CTrkBar* tb = g_model.currentTrkBar; tb && plainNote() && g_model.currentPage &&
                                                  g_model.currentPage->GetIndex() == pageIndexOf(tb) &&
                                                  ListsPageWhole(*g_model.currentPage)) {
            if constexpr (kHeld)
                if (barPassed) HeldWholePage::Note(*this, tb, g_model.currentPage);
            return;
        }
        // A mark, curve or text of the item may reach past its bar's rectangle: its own bounds too.
        RECT r{};
        item->GetBounds(&r);
        CTrkBar* tb = g_model.currentTrkBar;
        AddDirtyRect(r, tb ? TrkBarPageIndex(tb) : curPage);
    };
    if (t_heldWholePage)
        add.template operator()<true>();
    else
        add.template operator()<false>();
}

void CScoreTask::SelectItem(CScoreItem* item, CTrkBar* tb) {
    if (!item || !document) return;
    if (tb) tb->SetCurrent();
    item->Invalidate();
    if (CSelect* sel = document->GetSelection()) sel->SelectItem(static_cast<CBarItem*>(item), -32767, tb, true);
}

void CScoreTask::InflateDirtyRects(int n) {
    for (PageDirtyRect& d : dirtyRects) {
        d.rect.left -= n;
        d.rect.top -= n;
        d.rect.right += n;
        d.rect.bottom += n;
    }
}

bool CScoreTask::SaveAndLayOutWholeScore() {
    if (score) {
        SaveAll();
        SaveBars(0, score->GetBarCount() - 1);
        SaveAllTracksBars(0, score->GetBarCount() - 1);
    }
    DocLayoutPasses* passes = GetDocLayoutPasses();
    bool ok = passes->RespaceAllBars(document);
    ok = passes->RejustifyAllSystems(document) && ok;
    ok = passes->LayoutAllPages(document) && ok;
    SetLayoutChanged();
    return ok;
}
