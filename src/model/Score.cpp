/*
 * Owns the arrays that hold a score's tracks, pages, systems, bars and track bars, and keeps the
 * tempo map as packed entries in time order. The constructor creates the arrays and default fonts;
 * the destructor first clears global pointers into them, then frees them. Reads by index go
 * through accessors that check the range, and those for bars, systems, pages and track bars first
 * finish work left pending from the asked index on. Track bars are added and removed through a
 * pair of methods that warn the document's current task before records move. The rest walks these
 * records to drop a bracket level, offer a track menu or resolve fonts.
 */
#include "model/Score.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/Globals.h"
#include "model/EditTask.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/ScoreArrays.h"
#include "model/GuitarLib.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"
#include "platform/StdMenu.h"
#include "platform/StdArray.h"

// --- tempo map ------------------------------------------------------------------------------

namespace {

// Writes the packed form that Get reads back: a 16-bit bar at byte 0, then 32-bit time, tempo and
// marked tempo at 2, 6 and 10. Add and SetTempos use the same offsets directly, so a change of
// layout has to be made in all of them.
void PutEntry(std::uint8_t* p, const TempoMap::Entry& e) {
    rec::Put(p, 0, e.bar);
    rec::Put(p, 2, e.time);
    rec::Put(p, 6, e.tempo);
    rec::Put(p, 10, e.marked);
}

// Creates an array, turning an allocation failure into the memory exception.
template <class T>
std::unique_ptr<T> NewArray() {
    // Two failures are told apart here: the nothrow new gives null when the object itself finds no
    // memory, and a null handle means the object exists but its storage does not.
    std::unique_ptr<T> a(new (std::nothrow) T);
    if (!a || !a->GetHandle()) ThrowOutOfMemory();
    return a;
}

// The bracket entries of a staff record: four of 10 bytes from 44 (kind, span, four 16-bit
// coordinates, the last the horizontal offset from the staff).
constexpr std::size_t kBrackets = 44;
constexpr std::size_t kBracketSize = 10;
constexpr std::size_t kBracketKind = 0;
constexpr std::size_t kBracketSpan = 1;
constexpr std::size_t kBracketOffset = 8;
constexpr int kBracketLevels = 4;
// The upper bound for a bracket's offset. Offsets are negative, so a value above -120, such as
// -100, is pulled out to -120.
constexpr std::int16_t kNearestBracket = -120;

}  // namespace

// An index outside the map gives a default entry, so a caller that must tell the two apart checks
// Count first.
TempoMap::Entry TempoMap::Get(int i) const {
    Entry e;
    if (i < 0 || i >= Count()) return e;
    const std::uint8_t* p = data + std::size_t(i) * kEntrySize;
    e.bar = rec::Get<std::int16_t>(p, 0);
    e.time = rec::Get<std::int32_t>(p, 2);
    e.tempo = rec::Get<std::int32_t>(p, 6);
    e.marked = rec::Get<std::int32_t>(p, 10);
    return e;
}

// Keeps times ascending and unique. An entry whose time is already there replaces that entry's two
// tempos but leaves its bar as it was: adding time 960 to times 0, 960, 1920 changes the second
// entry and the count stays 3. False means that memory ran out.
bool TempoMap::Add(const Entry& entry) {
    const int n = Count();
    std::uint8_t* base = data;
    // The map is built in ascending time: an entry after the last one goes straight to the
    // end, as the search from the start would put it.
    if (n > 0 && rec::Get<std::int32_t>(base + std::size_t(n - 1) * kEntrySize, 2) < entry.time) {
        std::uint8_t bytes[kEntrySize];
        PutEntry(bytes, entry);
        return AppendEntry(bytes);
    }
    for (int i = 0; i < n; ++i) {
        std::uint8_t* p = base + std::size_t(i) * kEntrySize;
        const std::int32_t time = rec::Get<std::int32_t>(p, 2);
        if (time == entry.time) {
            rec::Put(p, 6, entry.tempo);
            rec::Put(p, 10, entry.marked);
            return true;
        }
        // The first later entry marks the place: time 500 goes before 960 in 0, 960. The insertion
        // may move or resize the block, so data and room are read again whether or not it
        // succeeded.
        if (time > entry.time) {
            std::uint8_t bytes[kEntrySize];
            PutEntry(bytes, entry);
            const bool inserted = buffer.InsertBytes(p, bytes, kEntrySize) != nullptr;
            data = static_cast<std::uint8_t*>(buffer.GetData());
            room = buffer.handle ? GetHandleSize(buffer.handle) : 0;
            return inserted;
        }
    }
    // Only an empty map gets here. With entries present, either the new time lies after the last
    // one and was appended above, or the loop returned at the last entry at the latest.
    std::uint8_t bytes[kEntrySize];
    PutEntry(bytes, entry);
    return AppendEntry(bytes);
}

// Takes an entry already packed and puts it at the end without looking at its time; Add has to
// have made sure that it belongs there.
bool TempoMap::AppendEntry(const std::uint8_t* bytes) {
    // The block keeps what it has held across rebuilds and grows by half again when full, so
    // that a map rebuilt on every recalculation does not resize its block per entry.
    const std::uint32_t need = buffer.size + kEntrySize;
    if (!buffer.handle || room < need) {
        const std::uint32_t used = buffer.size;
        // A need of 140 bytes asks for 210. If that much is not to be had, the exact need is tried
        // before giving up.
        const std::uint32_t roomy = need + need / 2;
        void* block = buffer.Resize(roomy, false);
        room = roomy;
        if (!block) {
            block = buffer.Resize(need, false);
            room = need;
        }
        if (!block) {
            data = static_cast<std::uint8_t*>(buffer.GetData());
            room = buffer.handle ? GetHandleSize(buffer.handle) : 0;
            return false;
        }
        data = static_cast<std::uint8_t*>(block);
        // The size counts the bytes in use and not the room, since the next entry is written at
        // data plus size.
        buffer.size = used;
    }
    std::memcpy(data + buffer.size, bytes, kEntrySize);
    buffer.size = need;
    buffer.count += 1;
    return true;
}

// Bar and time are left alone, so the order of the map cannot change. An index out of range does
// nothing.
void TempoMap::SetTempos(int i, std::int32_t tempo, std::int32_t marked) {
    if (i < 0 || i >= Count()) return;
    std::uint8_t* p = data + std::size_t(i) * kEntrySize;
    rec::Put(p, 6, tempo);
    rec::Put(p, 10, marked);
}

// The block, data and room stay as they are, so the entries of the next build go into memory
// already held.
void TempoMap::Reset() {
    buffer.count = 0;
    buffer.size = 0;
}

// Keeps the first n entries and the block. A count at or above the present one changes nothing, so
// this never lengthens the map.
void TempoMap::Truncate(int n) {
    if (n < 0 || n >= Count()) return;
    buffer.count = std::uint32_t(n);
    buffer.size = std::uint32_t(n) * kEntrySize;
}

// --- construction and destruction -----------------------------------------------------------

CScore::CScore(CZelDoc* doc) : document(doc) {
    rackText.Init();
    tracks = NewArray<CTrackArray>();
    pages = NewArray<CPageArray>();
    lines = NewArray<CLineArray>();
    bars = NewArray<CBarArray>();
    pageTexts = NewArray<CPageTextArray>();
    lyrics = NewArray<CLyricArray>();
    fonts = NewArray<CFontArray>();
    // Every track slot gets an array, used or not, so a track added later finds its array ready.
    for (auto& a : trkBars) {
        a = NewArray<CTrkBarArray>();
        a->SetElemSize(kTrkBarElementSize);
    }
    devices = NewArray<CDeviceArray>();
    devices->SetElemSize(kDeviceElementSize);
    patches = NewArray<CPatchArray>();
    patches->SetElemSize(kPatchElementSize);

    const FontRef* table = DefaultFontTable();
    textFont1 = table[5];
    textFont2 = table[6];
    textFont3 = table[7];
    chordFrameFont = GuitarLibFontRef();
    textFont5 = table[12];
    multiBarRestDefault = 80;
    staffLabelFont = table[11];
    // This takes a copy of the shared font, so the style set next stays with this score. The
    // shared fonts have to be set up before a score is made.
    timecodeFont = g_draw.standardFontRefs[0];
    timecodeFont.style = 1;
}

namespace {

// Whether a record lies in an array's storage.
bool Holds(CStdArray* array, const void* record) {
    // The range is half open: three records of 100 bytes from address 1000 hold 1299 but not 1300.
    // A pointer into the middle of a record counts as held, and an empty array holds nothing.
    if (!array || !record) return false;
    const auto* first = static_cast<const std::uint8_t*>(array->GetData());
    const auto* at = static_cast<const std::uint8_t*>(record);
    return first && at >= first && at < first + std::size_t(array->GetCount()) * std::size_t(array->GetElementSize());
}

template <class T>
void ForgetIfHeld(T*& current, CStdArray* array) {
    if (Holds(array, current)) current = nullptr;
}

}  // namespace

// The order matters. Pending bars go first, so that GetLine below does not start finishing them.
// The global pointers are cleared while the arrays still stand, because the test compares
// addresses with their storage. Only then are the track bars released and the arrays freed.
CScore::~CScore() {
    // Bars left pending go with the score, undone.
    pendingBars.reset();
    // Nothing current may point into the records this score frees, whichever score is current.
    ForgetIfHeld(g_model.currentPage, pages.get());
    ForgetIfHeld(g_model.currentLine, lines.get());
    ForgetIfHeld(g_model.currentBar, bars.get());
    ForgetIfHeld(g_model.currentTrack, tracks.get());
    // Staves lie in an array of their own for each system, so every system is asked, and this has
    // to come before the systems are freed.
    if (lines && g_model.currentStaff)
        for (int k = 0; k < lineCount && k < lines->GetCount(); ++k)
            if (CLine* line = GetLine(k)) ForgetIfHeld(g_model.currentStaff, line->GetStaffArray());
    if (g_model.currentTrkBar)
        for (int t = 0; t < kMaxTracks; ++t)
            if (trkBars[t])
                for (int b = 0; b < trkBars[t]->GetCount(); ++b)
                    if (trkBars[t]->GetAt(b) == g_model.currentTrkBar) g_model.currentTrkBar = nullptr;
    for (int t = 0; t < kMaxTracks; ++t) {
        if (!trkBars[t]) continue;
        // Only the tracks in use have their bars released one by one, while the records can still
        // be read; the arrays of the other slots are just freed.
        if (t < trackCount) {
            CTrkBarArray& a = *trkBars[t];
            for (int b = 0; b < a.GetCount(); ++b) ItemCast<CScoreItem>(a.GetAt(b))->Release();
        }
        trkBars[t].reset();
    }
    tracks.reset();
    pages.reset();
    lines.reset();
    bars.reset();
    pageTexts.reset();
    lyrics.reset();
    fonts.reset();
    devices.reset();
    patches.reset();
    rackText.Free();
    tempoMap.Free();
    if (g_model.currentScore == this) g_model.currentScore = nullptr;
}

// Counts each track bar's record together with its item run. The sum is kept in 64 bits and
// rounded down at the end, so 2047 bytes give 1. The track bars are read straight from their
// arrays, so asking for the size does not finish pending bars.
std::int32_t CScore::GetSizeInKilobytes() {
    std::int64_t total = sizeof(CScore);
    total += tracks->GetByteSize();
    total += pages->GetByteSize();
    total += lines->GetByteSize();
    total += bars->GetByteSize();
    total += pageTexts->GetByteSize();
    total += lyrics->GetByteSize();
    for (int t = 0; t < trackCount && t < kMaxTracks; ++t) {
        CTrkBarArray& a = *trkBars[t];
        for (int b = 0; b < barCount && b < a.GetCount(); ++b) {
            auto* tb = static_cast<CTrkBar*>(a.GetAt(b));
            total += tb->RecordSizeField() + tb->GetRunLength();
        }
    }
    return std::int32_t(total / 1024);
}

// --- elements ---------------------------------------------------------------------------------

namespace {

// The one range check behind the accessors: a missing array or an index outside it gives null, so
// callers may probe past either end.
template <class T, class A>
T* ElementOf(A* array, int index) {
    if (!array || index < 0 || index >= array->GetCount()) return nullptr;
    return static_cast<T*>(array->GetAt(index));
}

}  // namespace

// A bar, track bar, system or page that pending bars may still write is finished first (see
// FirstBarLeftPending).
CBar* CScore::GetBar(int index) {
    // With a gate at bar 40, asking for bar 39 leaves the pending work alone and asking for 40
    // finishes it before the record is looked up.
    if (pendingBars && index >= pendingBars->gateBar) FinishPendingBars();
    return ElementOf<CBar>(bars.get(), index);
}
CLine* CScore::GetLine(int index) {
    if (pendingBars && index >= pendingBars->gateSystem) FinishPendingBars();
    return ElementOf<CLine>(lines.get(), index);
}
CPage* CScore::GetPage(int index) {
    if (pendingBars && index >= pendingBars->gatePage) FinishPendingBars();
    // A page not yet laid out is laid out, with those before it, before anyone reads it (the
    // layout's own code reads the pages it places as they stand).
    if (pending && pendingBypass == 0 && index >= pending->laidTo) LayOutPendingPagesThrough(index);
    return ElementOf<CPage>(pages.get(), index);
}
CTrack* CScore::GetTrack(int index) { return ElementOf<CTrack>(tracks.get(), index); }
CPageText* CScore::GetPageText(int index) { return ElementOf<CPageText>(pageTexts.get(), index); }

// The caller may go on to any bar of the array, so pending bars are finished whatever the track,
// with no gate to compare against.
CTrkBarArray* CScore::GetTrkBarArray(int track) {
    if (pendingBars) FinishPendingBars();
    return (track >= 0 && track < kMaxTracks) ? trkBars[track].get() : nullptr;
}

CTrkBar* CScore::GetTrkBar(int track, int bar) {
    if (pendingBars && bar >= pendingBars->gateBar) FinishPendingBars();
    return ElementOf<CTrkBar>((track >= 0 && track < kMaxTracks) ? trkBars[track].get() : nullptr, bar);
}

// The caller provides room for as many pointers as tracks asked for. A track without that bar, or
// past the last slot, gets null.
void CScore::GetTrkBarsOfBar(int bar, int tracks, CTrkBar** out) {
    for (int t = 0; t < tracks; ++t) {
        if (pendingBars && bar >= pendingBars->gateBar) FinishPendingBars();
        out[t] = ElementOf<CTrkBar>(t < kMaxTracks ? trkBars[t].get() : nullptr, bar);
    }
}

// Lets a walk step from bar to bar by the record size without a call for each. The row points into
// the array's storage, so it must be fetched again after bars are added or removed, as ReindexFrom
// does. A missing or empty array gives the default row.
CScore::TrkBarRow CScore::GetTrkBarRow(int track) {
    TrkBarRow row;
    CTrkBarArray* a = GetTrkBarArray(track);
    auto* base = a ? static_cast<std::uint8_t*>(a->GetData()) : nullptr;
    if (!base || a->GetCount() <= 0) return row;
    row.base = base;
    row.count = a->GetCount();
    row.size = a->ElemSize(base);
    return row;
}

// Has to run before the array changes, while the task's windows onto track bars still match the
// records.
void CScore::BeforeTrkBarsMove(int bar) {
    CScoreTask* task = document ? DocCurrentTask(document) : nullptr;
    if (task && task->HasTrackBarWindows()) task->TrackBarsMove(bar);
}

bool CScore::InsertTrkBar(int track, int bar) {
    CTrkBarArray* a = GetTrkBarArray(track);
    if (!a) return false;
    BeforeTrkBarsMove(bar);
    auto* tb = static_cast<CTrkBar*>(a->InsertEmpty(bar));
    if (!tb) return false;
    // A bar that cannot be set up is taken out again, so a failure leaves the array at its former
    // length. ReindexFrom relies on the false result to end its filling loop.
    if (!tb->Init(track, bar)) {
        a->RemoveAt(bar);
        return false;
    }
    return true;
}

bool CScore::RemoveTrkBar(int track, int bar) {
    BeforeTrkBarsMove(bar);
    if (CTrkBarArray* a = GetTrkBarArray(track)) a->RemoveAt(bar);
    return true;
}

// --- voices -----------------------------------------------------------------------------------

bool CScore::IsVoiceShown(int voice) const {
    if (!document || DocLocation(document)->allVoices) return true;
    return voice == DocLocation(document)->voice;
}

// The voice sits in the top three bits of the flags byte: 010 there gives voice 2. A removed item
// is hidden even when all voices are shown.
bool CScore::IsItemInShownVoice(const CScoreItem* item) const {
    const std::uint8_t flags = rec::Get<std::uint8_t>(item, rec::kFlagsB);
    if (flags & rec::kRemovedBit) return false;
    return IsVoiceShown(flags >> 5);
}

// --- brackets and the track menu --------------------------------------------------------------

void CScore::RemoveBracketLevel(int level, int staff) {
    // In every system, takes one bracket level off the staves that the bracket covers and moves
    // the levels above it down by one. The span is read from the given staff, so that has to be
    // the bracket's first.
    if (level < 0 || level >= kBracketLevels) return;
    for (int s = 0; s < lineCount && s < lines->GetCount(); ++s) {
        CLine* line = GetLine(s);
        CStaff* first = line->GetStaff(staff);
        if (!first) continue;
        std::uint8_t* entry = first->Bytes() + kBrackets + std::size_t(level) * kBracketSize;
        int last = staff + rec::Get<std::uint8_t>(entry, kBracketSpan);
        // A span can reach past the last track: staff 2 with span 5 in a score of 6 tracks ends at
        // staff 5, and the span becomes 3. The end is fixed before the loop, whose shift
        // overwrites this entry.
        if (last > trackCount - 1) last = trackCount - 1;
        rec::Put<std::uint8_t>(entry, kBracketSpan, std::uint8_t(last - staff));
        for (int i = staff; i <= last; ++i) {
            CStaff* st = line->GetStaff(i);
            if (!st) continue;
            std::uint8_t* brackets = st->Bytes() + kBrackets;
            // The removed bracket's own offset, read before the shift overwrites it. The levels
            // above move closer by that much: with -200 removed, -450 becomes -250, while -300
            // would become -100 and is held at -120.
            const std::int16_t w = rec::Get<std::int16_t>(brackets + std::size_t(level) * kBracketSize, kBracketOffset);
            for (int l = level; l < kBracketLevels - 1; ++l) {
                std::uint8_t* to = brackets + std::size_t(l) * kBracketSize;
                std::memcpy(to, to + kBracketSize, kBracketSize);
                std::int16_t offset = std::int16_t(rec::Get<std::int16_t>(to, kBracketOffset) - w);
                if (offset > kNearestBracket) offset = kNearestBracket;
                rec::Put(to, kBracketOffset, offset);
            }
            // After the shift the last level still holds what was copied down from it, so its kind
            // is cleared to keep that bracket from standing twice.
            rec::Put<std::uint8_t>(brackets + 3 * kBracketSize, kBracketKind, 0);
        }
        line->UpdateBrackets();
    }
}

namespace {
constexpr UINT kTrackMenu = 330;
}

bool CScore::ChooseTrackFromMenu(int x, int y, int* track) {
    // Menu 330's one placeholder item gives way to the track names, in track order.
    CStdMenu menu;
    if (!menu.Load(kTrackMenu)) return false;
    // With the placeholder gone, each name's position equals its track index, so the chosen
    // position can be handed back as the track.
    menu.DeleteItem(0);
    for (int t = 0; t < GetTrackCount(); ++t) {
        char name[CTrack::kNameLength + 32];
        menu.InsertItem(t, GetTrack(t)->GetName(name, false));
    }
    const int chosen = menu.TrackSelect(x, y, document ? DocLocation(document)->trackIndex : -1);
    // Nothing chosen leaves the caller's track untouched.
    if (chosen < 0) return false;
    *track = chosen;
    return true;
}

// --- fonts ------------------------------------------------------------------------------------------

void CScore::RemapFonts(const std::vector<std::uint8_t>* runsWithFonts) {
    // The optional table has one byte for each track bar, track after track, and a zero lets that
    // bar's run be skipped. No table, or a place beyond its end, means that the run is resolved.
    CFontArray* table = fonts.get();
    if (!table) return;
    for (CScoreArray* a : std::initializer_list<CScoreArray*>{bars.get(), lines.get(), pages.get(), tracks.get()})
        if (a) a->ResolveFonts(table);
    fw::ScopedGlobal<CTrack*> keepTrack(g_model.currentTrack);
    for (int t = 0; t < GetTrackCount(); ++t) {
        g_model.currentTrack = GetTrack(t);
        CTrkBarArray* a = GetTrkBarArray(t);
        if (!a) continue;
        // The runs lie apart in memory: the walk asks for a run a few bars ahead while it
        // walks this one, so that reading the runs overlaps.
        const int n = a->GetCount();
        // With 100 bars, bar 5 of track 2 is entry 205. This needs every track to have the same
        // number of bars, which ReindexFrom sees to.
        const std::size_t first = std::size_t(t) * std::size_t(n);
        const auto holds = [&](int b) {
            return !runsWithFonts || first + std::size_t(b) >= runsWithFonts->size() || (*runsWithFonts)[first + std::size_t(b)];
        };
        for (int b = 0; b < n; ++b) {
            // The bar ahead is tested too, so no run is fetched that the walk will skip.
            if (b + CTrkBar::kRunsAhead < n && holds(b + CTrkBar::kRunsAhead)) ElementOf<CTrkBar>(a, b + CTrkBar::kRunsAhead)->PrefetchItems();
            if (holds(b)) ElementOf<CTrkBar>(a, b)->ResolveFonts(table);
        }
    }
    if (pageTexts) pageTexts->ForEachNotify(table);
    if (lyrics) lyrics->ForEachNotify(table);
    // These are the font fields that the constructor fills; they lie outside the arrays, so no
    // walk above reaches them.
    for (FontRef* f : {&textFont1, &textFont2, &textFont3, &chordFrameFont, &textFont5, &staffLabelFont, &timecodeFont})
        table->ResolveLive(f);
}
