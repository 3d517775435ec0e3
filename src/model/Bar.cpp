/*
 * Keeps a bar as a fixed-size record (meter, tempo, widths, bar lines) plus a separate array of
 * its own items, such as tempo marks, jumpers and the beat chart. The record names the array by a
 * 32-bit id and caches three items as byte offsets into it, so a change to the array must be
 * followed by RefreshItemCache. Chunked files come in through ReadMeasure and ReadConductor, older
 * raw ones through ReadLegacy, and AfterRead then settles what depends on the file version and the
 * score.
 */
#include "model/Bar.h"
#include "model/RecordFields.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "model/BarItem.h"
#include "model/BarNumber.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PageLinks.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/ScoreDocument.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TrkBarReadRoom.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DebugLog.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {

constexpr std::int32_t kConductorScratch = 8196;
constexpr int kMinTempo = 1000;
constexpr int kMaxTempo = 30000;

bool IsLive(const CScoreItem* item) { return !rec::IsRemoved(item); }

// Where ReadConductor reads a bar's own items, zero past `dirty`.
struct ConductorRoom {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(kConductorScratch));
    std::size_t dirty = 0;
};

ConductorRoom& TheConductorRoom() {
    thread_local ConductorRoom room;
    return room;
}

int KindOf(const CBarItem* item) { return rec::Get<std::uint8_t>(item, CBar::kJumperKind); }

// A range test: it also takes in any type code between the two constants.
bool IsJumperRecord(const CBarItem* item) {
    const int t = item->TypeCode();
    return t >= CBar::kJumperType && t <= CBar::kEndingType;
}

// The type is tested first because the kind byte means a jumper's kind only in a jumper record.
bool IsEndingRecord(const CBarItem* item) {
    if (!IsJumperRecord(item)) return false;
    const int kind = KindOf(item);
    return kind == 9 || kind == 10;
}

// GetTime is not a const method, so the const is cast away here to let const callers compare
// times.
int TimeOf(const CScoreItem* item) { return const_cast<CScoreItem*>(item)->GetTime(); }

// A tempo of an older file, stored in whole beats per minute, in hundredths, kept inside the
// range of tempo marks (a stored 700 would not fit the 16-bit word as 70000).
std::uint16_t OldTempoToHundredths(int bpm) {
    // 120 becomes 12000, while 5 becomes 500 and is raised to 1000. The product is worked out as
    // an int and clamped before it is narrowed to 16 bits.
    return std::uint16_t(std::clamp(bpm * 100, kMinTempo, kMaxTempo));
}

}  // namespace

// A stored 0 becomes 1000 and 65535 becomes 30000.
std::uint16_t TempoInRange(int hundredths) { return std::uint16_t(std::clamp(hundredths, kMinTempo, kMaxTempo)); }

namespace {

// An array whose handle could not be made counts as a failure too, so callers need only test for
// null.
CItemArray* NewItemArray() {
    auto* a = new (std::nothrow) CItemArray;
    if (a && !a->GetHandle()) {
        delete a;
        a = nullptr;
    }
    return a;
}

void DeleteItemArray(CItemArray* a) {
    if (!a) return;
    // The id must be forgotten before the object is freed, or a record still holding it could lead
    // to freed memory.
    reclink::ForgetObject(a);
    delete a;
}

// Where a bar's repeat structure changed and the score's layout wants a reflow. The score keeps
// no mark for it: an edit operation that makes such a change asks its task for a new layout
// (CScoreTask::SetLayoutChanged), as the bar erase does.
void MarkLayoutDirty(CScore* score) {}

}  // namespace

// --- construction -------------------------------------------------------------------------------

CBar* CBar::Construct(void* record) {
    auto* bar = static_cast<CBar*>(ConstructClass(8, record));
    // Zero means no array and no cached item. The fields must be cleared before SetDefaults, which
    // asks GetItemArray whether the bar already owns an array and would otherwise follow whatever
    // bytes the record held.
    rec::Put<std::uint32_t>(bar, kItemArray, 0);
    rec::Put<std::uint32_t>(bar, kCachedEnding, 0);
    rec::Put<std::uint32_t>(bar, kCachedBeatChart, 0);
    rec::Put<std::uint32_t>(bar, kCachedBarNumber, 0);
    return bar;
}

// Sets up an empty 4/4 bar of 1920 ticks at tempo 9600 with a beat chart of 4 columns. It returns
// false when no item array could be made, and the record is then only partly set.
bool CBar::SetDefaults() {
    SetTypeAndSize(8);
    // A bar that already owns an array starts it again empty rather than letting it go astray.
    CItemArray* items = GetItemArray();
    if (items) {
        items->RemoveAll();
    } else {
        items = NewItemArray();
        if (!items) return false;
        SetItemArray(items);
    }
    // Clears the meter and the one byte after it.
    std::memset(Bytes() + kMeter, 0, Meter::kSize + 1);
    Meter* m = GetMeter();
    rec::Put<std::int16_t>(m->bytes, Meter::kTicksPerBeat, 480);
    rec::Put<std::int16_t>(m->bytes, Meter::kTicksPerBar, 1920);
    m->SetNumerator(4);
    m->SetDenominator(4);
    m->bytes[Meter::kDigitWidth] = 3;
    m->SetGroupCount(4);
    m->SetBeamGroup(0, 4);
    m->SetBeamUnit(4);
    m->SetKindFlags(std::uint8_t(m->GetKindFlags() | Meter::kCommonTime));
    std::uint8_t display = std::uint8_t(m->GetDisplayFlags() & ~0x20);
    // Only the first bar shows its meter by default. The index is read as signed, so 0xFFFF counts
    // as -1 and shows it as well.
    display = std::int16_t(GetIndex()) <= 0 ? std::uint8_t(display | Meter::kShown) : std::uint8_t(display & ~Meter::kShown);
    m->SetDisplayFlags(display);
    rec::Put<std::int16_t>(m->bytes, Meter::kBarLength, 1920);
    rec::Put<std::int16_t>(m->bytes, Meter::kTicksPerGroup, 480);
    SetTempo(9600);
    SetContentLength(m->GetTicksPerBar());
    SetNaturalWidth(1440);
    SetNaturalSpace(1440);
    SetStartTime(0);
    SetStartTicks(0);
    rec::Put<std::uint32_t>(this, kCachedBeatChart, 0);
    rec::Put<std::uint32_t>(this, kCachedEnding, 0);
    rec::Put<std::uint32_t>(this, kCachedBarNumber, 0);
    rec::Put<std::uint8_t>(this, kBeatChartStaff, 0);
    SetContentWidth(0);
    // Needs the item array and the meter set above, because the chart is inserted into the array
    // and spaced by the beat length. The cached chart offset was cleared first, so no old chart is
    // looked for.
    ResetBeatChart(4, true);
    SetBarNumberLink(-1);
    rec::Put<std::int16_t>(this, kLinkedJumperBar, -1);
    rec::Put<std::uint8_t>(this, kBarlines, 0);
    rec::Put<std::uint16_t>(this, kMeterDisplayWord, 0);
    const std::uint16_t words[5] = {12, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) rec::Put(this, kMeterDisplayWords + 2 * i, words[i]);
    return true;
}

// With false the array is not deleted, only the links are cleared. ReadLegacy needs this after a
// raw read, when the field holds a value from the file that names no object of this program.
void CBar::FreeItems(bool deleteArray) {
    if (deleteArray) DeleteItemArray(GetItemArray());
    rec::Put<std::uint32_t>(this, kItemArray, 0);
    rec::Put<std::uint32_t>(this, kCachedEnding, 0);
    rec::Put<std::uint32_t>(this, kCachedBeatChart, 0);
    rec::Put<std::uint32_t>(this, kCachedBarNumber, 0);
}

// Both bar lines share one byte, the opening kind in the low four bits and the closing kind in the
// high four. Setting opening kind 2 in 0x31 gives 0x32, so the closing kind 3 is kept.
void CBar::SetOpeningKind(int kind) {
    const std::uint8_t b = rec::Get<std::uint8_t>(this, kBarlines);
    rec::Put<std::uint8_t>(this, kBarlines, std::uint8_t((b & 0xF0) | (kind & 0x0F)));
}

void CBar::SetClosingKind(int kind) {
    const std::uint8_t b = rec::Get<std::uint8_t>(this, kBarlines);
    rec::Put<std::uint8_t>(this, kBarlines, std::uint8_t((b & 0x0F) | ((kind & 0x0F) << 4)));
}

// Content that runs past the meter makes the bar longer, but shorter content never makes it
// shorter than the meter.
int CBar::GetLength() const { return std::max<int>(GetMeterLength(), GetContentLength()); }

// A bar marked short with 960 ticks of content in a 1920-tick meter falls short by 960. Without
// the mark the result is 0, however little the bar holds.
int CBar::GetShortfall() const {
    if (HasBarFlag(kShortBarBit) && GetContentLength() < GetMeterLength()) return GetMeterLength() - GetContentLength();
    return 0;
}

// --- own items --------------------------------------------------------------------------------

CItemArray* CBar::GetItemArray() const {
    return static_cast<CItemArray*>(reclink::ObjectAt(rec::Get<std::uint32_t>(this, kItemArray)));
}

void CBar::SetItemArray(CItemArray* items) { rec::Put<std::uint32_t>(this, kItemArray, reclink::ObjectId(items)); }

CBarItem* CBar::GetFirstItem() const {
    CItemArray* a = GetItemArray();
    return (a && a->GetCount() > 0) ? static_cast<CBarItem*>(a->GetData()) : nullptr;
}

int CBar::GetItemCount() const {
    CItemArray* a = GetItemArray();
    return a ? a->GetCount() : 0;
}

// The field holds the item's byte offset plus 1, so that 0 can mean none: an item at offset 40 is
// kept as 41. An offset survives the array's data moving, where a pointer would not. One at or
// past the array's end gives null, but after an insertion or removal a smaller one may point into
// the wrong record until the cache is refreshed.
CBarItem* CBar::CachedItem(int field) const {
    const std::uint32_t at = rec::Get<std::uint32_t>(this, field);
    CItemArray* a = GetItemArray();
    if (!at || !a || at - 1 >= a->GetByteSize()) return nullptr;
    return reinterpret_cast<CBarItem*>(static_cast<std::uint8_t*>(a->GetData()) + (at - 1));
}

// The item must lie in this bar's own array, since only its distance from the array's start is
// kept. A null item stores 0.
void CBar::SetCachedItem(int field, const CBarItem* item) {
    CItemArray* a = GetItemArray();
    std::uint32_t at = 0;
    if (item && a) at = std::uint32_t(reinterpret_cast<const std::uint8_t*>(item) - static_cast<std::uint8_t*>(a->GetData())) + 1;
    rec::Put<std::uint32_t>(this, field, at);
}

namespace {
// The bar's own items (tempo marks, endings, bar numbers) feed what the score's passes carry on
// to the bars after it: a change forgets what was carried past the bar.
void OwnItemsChanged(const CBar* bar) {
    if (CScore* score = bar->GetScore()) score->ForgetPassStartsAfter(bar->GetIndex());
}
}  // namespace

void CBar::SetContentLength(int v) {
    // Compared as the 16-bit value that will be stored, so that setting the same length again does
    // not throw away what was carried to later bars.
    if (GetContentLength() != std::int16_t(v)) OwnItemsChanged(this);
    rec::Put(this, kContentLength, std::int16_t(v));
}

void CBar::SetMultiRestSpan(int v) {
    if (GetMultiRestSpan() != std::int16_t(v)) OwnItemsChanged(this);
    rec::Put(this, kMultiRestSpan, std::int16_t(v));
}

// The insertion for edits and chunked reads. InsertOwnItem does the same work without forgetting
// what the score has carried past this bar.
CBarItem* CBar::InsertItemSorted(const CBarItem* item) {
    OwnItemsChanged(this);
    return InsertOwnItem(item);
}

// Inserts before the first live item with a later time, so items of equal time keep the order they
// came in: 480 put among 0, 480, 480, 960 goes to index 3. Removed records are not compared but
// still count in the index.
CBarItem* CBar::InsertOwnItem(const CBarItem* item) {
    CItemArray* a = GetItemArray();
    if (!a || !item) return nullptr;
    const int time = TimeOf(item);
    const int n = a->GetCount();
    int index = n;
    auto* p = static_cast<CBarItem*>(a->GetData());
    for (int i = 0; i < n; ++i, p = p->NextItem()) {
        if (IsLive(p) && TimeOf(p) > time) {
            index = i;
            break;
        }
    }
    auto* inserted = static_cast<CBarItem*>(a->InsertAt(index, item));
    // Items behind the new one have moved by its size, so their cached offsets are out of date.
    RefreshItemCache();
    return inserted;
}

// Scans the items instead of relying on the cache, and stores what it finds there. The last live
// chart wins, as in RefreshItemCache.
CBarItem* CBar::GetBeatChart() {
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* p = n ? static_cast<CBarItem*>(a->GetData()) : nullptr;
    CBarItem* found = nullptr;
    for (int i = 0; i < n; ++i, p = p->NextItem())
        if (IsLive(p) && p->TypeCode() == kBeatChartType) found = p;
    if (found) SetCachedItem(kCachedBeatChart, found);
    return CachedItem(kCachedBeatChart);
}

void CBar::RefreshItemCache() {
    // The last live item of each kind, by its offset + 1 as SetCachedItem keeps it, worked out
    // from the array's start looked up once: this runs each time a bar is made current (some
    // five times for every note a command over a large selection changes).
    std::uint32_t ending = 0, chart = 0, number = 0;
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* base = n ? static_cast<std::uint8_t*>(a->GetData()) : nullptr;
    auto* p = reinterpret_cast<CBarItem*>(base);
    for (int i = 0; i < n; ++i, p = p->NextItem()) {
        if (!IsLive(p)) continue;
        const int type = p->TypeCode();
        const auto at = std::uint32_t(p->Bytes() - base) + 1;
        if (type == kBeatChartType) chart = at;
        if (IsEndingRecord(p)) ending = at;
        if (type == kBarNumberType) number = at;
        // A tempo mark at time 0 is also the bar's own tempo, so refreshing the cache can change
        // the record itself. With several such marks the last one in the run wins.
        if (type == kTempoType && p->TimeField() == 0) SetTempo(static_cast<CTempo*>(p)->GetValue());
    }
    rec::Put<std::uint32_t>(this, kCachedEnding, ending);
    rec::Put<std::uint32_t>(this, kCachedBeatChart, chart);
    rec::Put<std::uint32_t>(this, kCachedBarNumber, number);
}

int CBar::CountJumpers() const {
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* p = n ? static_cast<CBarItem*>(a->GetData()) : nullptr;
    int count = 0;
    for (int i = 0; i < n; ++i, p = p->NextItem())
        if (IsLive(p) && IsJumperRecord(p)) ++count;
    return count;
}

// Counts k from 0 over live jumper records only, so k is not an index into the array. Null when
// there are no more than k of them.
CBarItem* CBar::GetJumper(int k) const {
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* p = n ? static_cast<CBarItem*>(a->GetData()) : nullptr;
    for (int i = 0; i < n; ++i, p = p->NextItem())
        if (IsLive(p) && IsJumperRecord(p) && k-- == 0) return p;
    return nullptr;
}

CBarItem* CBar::GetEnding() const {
    for (int i = 0, n = CountJumpers(); i < n; ++i)
        if (CBarItem* j = GetJumper(i); IsEndingRecord(j)) return j;
    return nullptr;
}

// An ending and the repeat it belongs to go together: removing the ending also removes the repeat
// count from the bar where the ending closes. That second removal is of a jumper that is no
// ending, so the calls go no deeper. The item pointer is of no use afterwards.
void CBar::RemoveItem(CBarItem* item) {
    CItemArray* a = GetItemArray();
    if (!a || !item) return;
    OwnItemsChanged(this);
    if (!IsEndingRecord(item)) {
        // The closing bar line shows the repeat, so it goes back to plain with the count. The kind
        // is read before Remove takes the record away.
        if (item->TypeCode() == kJumperType && KindOf(item) == kRepeatCountKind) SetClosingKind(0);
        a->Remove(item);
    } else {
        // The target counts bars from this one, with this bar as 1: an ending in bar 10 with
        // target 2 closes in bar 11. It must be read before the record is removed.
        const int closes = GetIndex() - 1 + rec::Get<std::int16_t>(item, kJumperTarget);
        a->Remove(item);
        CScore* score = GetScore();
        if (CBar* bar = score ? score->GetBar(closes) : nullptr) bar->RemoveJumper(kRepeatCountKind);
    }
    RefreshItemCache();
}

// Resets the closing bar line even when no jumper of the kind is found, so callers that want
// another closing line set it afterwards.
void CBar::RemoveJumper(int kind) {
    SetClosingKind(0);
    for (int i = 0, n = CountJumpers(); i < n; ++i) {
        CBarItem* j = GetJumper(i);
        if (KindOf(j) == kind) {
            // The removal shifts the records, so the loop ends here and at most one jumper goes
            // per call.
            RemoveItem(j);
            break;
        }
    }
    MarkLayoutDirty(GetScore());
}

bool CBar::SetRepeatEnd() {
    // Takes away an earlier count first, so that setting the repeat end twice does not leave two.
    RemoveJumper(kRepeatCountKind);
    alignas(8) std::uint8_t scratch[256] = {};
    auto* jumper = static_cast<CBarItem*>(ConstructClass(kJumperType, scratch));
    if (!jumper) return false;
    CJumper::Of(jumper)->SetKind(kRepeatCountKind);
    if (!AddItem(jumper)) return false;
    SortItems();
    CBar* closing = this;
    // In a multi-bar rest the jumper stays in the first bar, but the bar line belongs to the last:
    // index 10 with a span of 4 closes at bar 13. If that bar does not exist, this bar gets the
    // line.
    if (GetMultiRestSpan() > 1)
        if (CScore* score = GetScore())
            if (CBar* last = score->GetBar(GetIndex() + GetMultiRestSpan() - 1)) closing = last;
    closing->SetClosingKind(3);
    MarkLayoutDirty(GetScore());
    return true;
}

void CBar::RemoveRepeat(bool opening, int closingKind) {
    if (opening && IsRepeatStart()) SetOpeningKind(0);
    RemoveJumper(kRepeatCountKind);
    // Must come after RemoveJumper, which sets the closing kind to 0.
    SetClosingKind(closingKind);
}

// A bubble sort in place, because the records differ in size and can only be reached by stepping
// from one to the next. The strict comparison leaves items of equal time in their order, and
// passes repeat until one makes no swap.
void CBar::SortItems() {
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    std::vector<std::uint8_t> buffer;
    for (bool swapped = n > 1; swapped;) {
        swapped = false;
        auto* p = static_cast<CBarItem*>(a->GetData());
        for (int i = 0; i + 1 < n; ++i) {
            CBarItem* q = p->NextItem();
            if (TimeOf(q) < TimeOf(p)) {
                const std::size_t sp = std::size_t(p->RecordSizeField());
                const std::size_t sq = std::size_t(q->RecordSizeField());
                buffer.assign(p->Bytes(), p->Bytes() + sp);
                // Swaps two neighbours of different size: with 24 bytes in p and 40 in q, q's 40
                // move to the front and p's saved 24 follow at offset 40. The source and target
                // overlap when q is the larger, hence memmove.
                std::memmove(p->Bytes(), q->Bytes(), sq);
                std::memcpy(p->Bytes() + sq, buffer.data(), sp);
                swapped = true;
                // The boundary between the two has moved from sp to sq, so the old q may point
                // into the middle of a record.
                q = p->NextItem();
            }
            p = q;
        }
    }
    RefreshItemCache();
}

bool CBar::ResetBeatChart(int n, bool even) {
    if (!GetItemArray() || n < 1) return false;
    OwnItemsChanged(this);
    return RenewBeatChart(n, even);
}

// Replaces the chart without telling the score; ResetBeatChart is the form that also forgets what
// was carried to later bars. False when the bar has no array or n is below 1, and the old chart is
// then untouched.
bool CBar::RenewBeatChart(int n, bool even) {
    CItemArray* a = GetItemArray();
    if (!a || n < 1) return false;
    if (CBarItem* old = CachedItem(kCachedBeatChart)) {
        a->Remove(old);
        rec::Put<std::uint32_t>(this, kCachedBeatChart, 0);
    }
    // The chart's own size: its head and count, and 8 bytes for each column.
    std::vector<std::uint8_t> scratch(std::size_t(beatchart::kColumns + beatchart::kColumnSize * n), 0);
    auto* chart = static_cast<CBarItem*>(ConstructClass(kBeatChartType, scratch.data()));
    // The constructed record already counts one column, so only the other n - 1 are added.
    chart->CBaseItem::SetSize(std::int16_t(chart->RecordSizeField() + beatchart::kColumnSize * (n - 1)));
    rec::Put<std::int16_t>(chart, beatchart::kCount, std::int16_t(n));
    if (even) {
        const int beat = GetBeatLength();
        // The second argument is 4 for a beat of 480 and 5 for one of 240. The test keeps a beat
        // length of 0 from being divided by.
        beatchart::BuildUniform(chart, beat > 0 ? 480 / beat + 3 : 3, beat);
    }
    return InsertOwnItem(chart) != nullptr;
}

// Looks in this bar first and then, unless noLink is set, in the bar its link names. A link that
// leads past the score or to a bar without a bar number item is reset to -1, so this getter can
// change the record.
CBarItem* CBar::GetBarNumberItem(bool noLink) {
    if (CBarItem* own = CachedItem(kCachedBarNumber)) return own;
    if (noLink) return nullptr;
    const int link = GetBarNumberLink();
    CScore* score = GetScore();
    if (link < 0 || !score) return nullptr;
    if (link >= score->GetBarCount()) {
        IgnoreValue("Beyond Score");
        SetBarNumberLink(-1);
        return nullptr;
    }
    CBar* linked = score->GetBar(link);
    if (CBarItem* item = linked ? linked->CachedItem(kCachedBarNumber) : nullptr) return item;
    SetBarNumberLink(-1);
    return nullptr;
}

void CBar::RemoveBarNumberItem() {
    OwnItemsChanged(this);
    if (CBarItem* own = CachedItem(kCachedBarNumber)) GetItemArray()->Remove(own);
    RefreshItemCache();
}

// The new item must not lie in this bar's array, since the old one is removed before it is copied
// in. Null removes the item and returns false.
bool CBar::ReplaceBarNumberItem(const CBarItem* item) {
    RemoveBarNumberItem();
    return item && InsertItemSorted(item) != nullptr;
}

// A bar marked short, such as a pickup, is left out of the count unless it has a repeat end or the
// given bar number item has a show mode other than kEveryN.
bool CBar::CountsForNumber(const CBarItem* item) const {
    if (!HasBarFlag(kShortBarBit) || HasRepeatEnd()) return true;
    return item && item->IsBarNumber() && static_cast<const CBarNumber*>(item)->GetShowMode() != CBarNumber::kEveryN;
}

// Uses the bar's own item only, never a linked one: index 11 with offset -4 gives 7, and with no
// item the index itself.
int CBar::GetDisplayNumber() {
    const CBarItem* item = GetBarNumberItem(true);
    return GetIndex() + (item ? static_cast<const CBarNumber*>(item)->GetNumberOffset() : 0);
}

// --- context ----------------------------------------------------------------------------------

CLine* CBar::GetLine() const { return reclink::LinkedLine(rec::Get<std::uint32_t>(this, kSystemLink)); }

// Stores a link made from the score and the line's index, from which both GetLine and GetScore are
// later resolved.
void CBar::SetLine(CScore* score, int lineIndex) {
    rec::Put<std::uint32_t>(this, kSystemLink, reclink::ScoreLink(score, lineIndex));
}

CScore* CBar::GetScore() const { return reclink::LinkedScore(rec::Get<std::uint32_t>(this, kSystemLink)); }

CPage* CBar::GetPage() const {
    CLine* line = GetLine();
    return line ? line->GetPage() : nullptr;
}

CStaff* CBar::GetStaff(int i) const {
    CLine* line = GetLine();
    return line ? line->GetStaff(i) : nullptr;
}

CTrack* CBar::GetTrack(int i) const {
    CScore* score = GetScore();
    return score ? score->GetTrack(i) : nullptr;
}

bool CBar::IsFirstInLine() const {
    CLine* line = GetLine();
    return line && GetIndex() == line->GetFirstBarIndex();
}

bool CBar::IsLastInLine() const {
    CLine* line = GetLine();
    // A system that starts at bar 8 and holds 4 bars ends with bar 11.
    return line && GetIndex() == line->GetFirstBarIndex() + line->GetBarCount() - 1;
}

int CBar::SystemSpace() const {
    CLine* line = GetLine();
    // Falls back to 6 when the bar has no system yet or the system's space is not positive, so
    // callers get a usable distance.
    return (line && line->GetSpace() > 0) ? line->GetSpace() : 6;
}

// With left 100, leading width 40 and content width 200 the centre is 240. A key signature or
// meter part moves it one space to the left, to 234 at a space of 6.
int CBar::GetCenterX() const {
    int x = GetLeft() + GetLeadingWidth() + GetContentWidth() / 2;
    if (GetKeySigPart() != 0 || GetMeterPart() != 0) x -= SystemSpace();
    return x;
}

// Sets the shared current objects by walking up from the bar; where a link is missing, those above
// it become null. The zoom changes only when there is both an artist and a document. As it ends
// with RefreshItemCache, it can also change the bar's tempo.
void CBar::MakeCurrent() {
    g_model.currentBar = this;
    g_model.currentLine = GetLine();
    g_model.currentPage = g_model.currentLine ? g_model.currentLine->GetPage() : nullptr;
    g_model.currentScore = GetScore();
    g_model.currentDoc = g_model.currentScore ? g_model.currentScore->GetDocument() : nullptr;
    if (g_draw.artist && g_model.currentDoc) g_draw.artist->SetZoom(DocZoom(g_model.currentDoc));
    RefreshItemCache();
}

// Does the same with the line, page and score the caller already has, which saves looking up the
// links. They must be the bar's own, since nothing here compares them.
void CBar::MakeCurrentIn(CLine* line, CPage* page, CScore* score) {
    g_model.currentBar = this;
    g_model.currentLine = line;
    g_model.currentPage = page;
    g_model.currentScore = score;
    g_model.currentDoc = score ? score->GetDocument() : nullptr;
    if (g_draw.artist && g_model.currentDoc) g_draw.artist->SetZoom(DocZoom(g_model.currentDoc));
    RefreshItemCache();
}

// --- stored forms -----------------------------------------------------------------------------

void CBar::WriteMeasure(CChunkStream& s) {
    s.BeginChunk(MakeChunkTag("MEAS"), -1);
    const std::uint8_t flags = GetBarFlags();
    // One byte per flag, with bit 7 stored before bit 6. ReadMeasure uses the same list, and the
    // two must stay alike.
    for (int bit : {0, 1, 2, 3, 4, 5, 7, 6}) s.WriteByte((flags >> bit) & 1);
    s.WriteByte(std::uint8_t(GetOpeningKind()));
    s.WriteByte(std::uint8_t(GetClosingKind()));
    s.WriteWord(GetTempo());
    s.WriteWord(GetContentLength());
    s.WriteCoord(GetNaturalWidth());
    s.WriteCoord(GetNaturalSpace());
    s.WriteWord(GetBarNumberLink());
    s.WriteCoord(rec::Get<std::int16_t>(this, kCoordA));
    s.WriteCoord(rec::Get<std::int16_t>(this, kCoordB));
    s.WriteWord(rec::Get<std::uint16_t>(this, kWordC));
    s.WriteWord(GetMultiRestSpan());
    s.WriteWord(rec::Get<std::uint16_t>(this, kMeterDisplayWord));
    s.WriteWord(rec::Get<std::int16_t>(this, kMeterOffset));
    for (int i = 0; i < 5; ++i) s.WriteWord(rec::Get<std::uint16_t>(this, kMeterDisplayWords + 2 * i));
    s.WriteWord(GetLeadInSpace());
    s.EndChunk(-1);
}

// Starts from the defaults so that a chunk which ends early, or is empty, leaves the remaining
// fields usable. The fields must be read in the order WriteMeasure stores them.
void CBar::ReadMeasure(CChunkStream& s) {
    if (!SetDefaults()) ThrowOutOfMemory();
    const std::uint32_t length = s.BeginReadChunk(MakeChunkTag("MEAS"));
    if (length == 0) {
        s.EndReadChunk();
        return;
    }
    std::uint8_t flags = GetBarFlags();
    for (int bit : {0, 1, 2, 3, 4, 5, 7, 6})
        if (s.Unread() > 0 && s.ReadByte() != 0) flags = std::uint8_t(flags | (1u << bit));
    SetBarFlags(flags);
    if (s.Unread() > 0) SetOpeningKind(s.ReadByte());
    if (s.Unread() > 0) SetClosingKind(s.ReadByte());
    if (s.Unread() >= 2) {
        const std::uint16_t tempo = s.ReadWord();
        // Kept inside the range of tempo marks, so timing never divides by a zero tempo.
        SetTempo(g_model.loadedFileVersion < 0x400 ? OldTempoToHundredths(tempo) : TempoInRange(tempo));
    }
    rec::ReadWordField(s, this, kContentLength);
    // A negative length would upset later timing, so the load is stopped with the file's path.
    if (GetContentLength() < 0) {
        CFile* f = s.GetFile();
        AfxThrowArchiveException(CArchiveException::badIndex, f ? f->GetFilePath().c_str() : nullptr,
                                 "a bar's length");
    }
    rec::ReadCoordField(s, this, kNaturalWidth);
    rec::ReadCoordField(s, this, kNaturalSpace);
    rec::ReadWordField(s, this, kBarNumberLink);
    rec::ReadCoordField(s, this, kCoordA);
    rec::ReadCoordField(s, this, kCoordB);
    rec::ReadWordField(s, this, kWordC);
    rec::ReadWordField(s, this, kMultiRestSpan);
    // Files up to 0x40F do not hold these seven words. Reading them there would take the lead-in
    // space that follows for the first of them.
    if (g_model.loadedFileVersion > 0x40F) {
        rec::ReadWordField(s, this, kMeterDisplayWord);
        rec::ReadWordField(s, this, kMeterOffset);
        for (int i = 0; i < 5; ++i) rec::ReadWordField(s, this, kMeterDisplayWords + 2 * i);
    }
    rec::ReadWordField(s, this, kLeadInSpace);
    s.EndReadChunk();
}

// Stores the meter and then the live items. Their number is known only after the loop, because
// removed records are skipped, so it is handed over when the chunk is closed; the reader takes it
// as the chunk's first word.
void CBar::WriteConductor(CChunkStream& s) {
    s.BeginChunk(MakeChunkTag("COND"), 0);
    GetMeter()->Write(s);
    int written = 0;
    CItemArray* a = GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* p = n ? static_cast<CBarItem*>(a->GetData()) : nullptr;
    for (int i = 0; i < n; ++i, p = p->NextItem()) {
        if (!IsLive(p)) continue;
        p->Write(s);
        ++written;
    }
    s.EndChunk(written);
}

// Lists the item types allowed in a bar's own run, for both the chunked and the older reader. A
// new type stored there must be added here, or files holding it will fail to load.
bool CBar::IsConductorCode(int code) {
    switch (code) {
        case 9:   // beat chart
        case 10:  // bar number
        case 12:  // page-level text
        case 22:  // bar-line symbol
        case 28:  // tempo mark
        case 29:  // system text
        case 37:  // expression
        case 48:  // jumper
        case 49:  // text jumper
        case 50:  // ending
            return true;
        default:
            return false;
    }
}

void CBar::ReadConductor(CChunkStream& s) {
    const std::uint32_t length = s.BeginReadChunk(MakeChunkTag("COND"));
    if (length == 0) {
        s.EndReadChunk();
        return;
    }
    const std::uint16_t count = s.ReadWord();
    GetMeter()->Read(s);
    CItemArray* a = GetItemArray();
    if (!a) {
        a = NewItemArray();
        if (!a) ThrowOutOfMemory();
        SetItemArray(a);
    }
    // Drops the beat chart that SetDefaults made, since the chunk brings the bar's items. The
    // cache is refreshed at once so that no offset into the old items remains.
    a->RemoveAll();
    RefreshItemCache();
    // Each item is read into a zeroed room: one room for every bar read on this thread, which
    // keeps zeros past what the items read into it may have written (the whole 8 KB were made
    // and cleared for each bar and cleared again for each item).
    ConductorRoom& scratch = TheConductorRoom();
    for (int i = 0; i < count; ++i) {
        // The count is the writer's word: the items must be there.
        if (s.Unread() < std::uint32_t(kStoredHeadSize)) ThrowDamagedRecord(s);
        LogText(".", false);
        std::memset(scratch.bytes.data(), 0, readroom::ClearsWholeRoom() ? scratch.bytes.size() : scratch.dirty);
        // Until this read says how far it wrote, the whole room counts as written.
        scratch.dirty = scratch.bytes.size();
        CBarItem* item = CBarItem::Construct(scratch.bytes.data());
        const std::uint32_t unreadBefore = s.Unread();
        {
            fw::ScopedGlobal<std::int32_t> room(g_model.recordRoom, kConductorScratch);
            item->Read(s);
        }
        // What the read may have written: up to what it took from the chunk (behind the class
        // slot) or the record's size after it, whichever is larger.
        const std::size_t took = std::size_t(rec::kSlotBytes) + (unreadBefore - std::min(unreadBefore, s.Unread()));
        const std::size_t size = std::size_t(std::max<int>(item->RecordSizeField(), 0));
        // At least the base record's size is counted, because Construct writes to the room even
        // when the read takes almost nothing. The upper limit keeps the next memset inside the
        // room.
        scratch.dirty = std::min(scratch.bytes.size(), std::max({took, size, std::size_t(CBarItem::kSize)}));
        // Only what lives in a bar's own run may come from here; a score record or another
        // item could neither be used nor saved back.
        if (!IsConductorCode(item->TypeCode())) {
            CFile* f = s.GetFile();
            AfxThrowArchiveException(CArchiveException::badIndex, f ? f->GetFilePath().c_str() : nullptr,
                                     "a bar's conductor items");
        }
        // A text read among the bar's own items is a system text.
        if (item->IsText() && item->RecordSizeField() >= CText::kFixedSize)
            rec::Put<std::uint8_t>(item, CText::kPlacement,
                                   std::uint8_t(rec::Get<std::uint8_t>(item, CText::kPlacement) | CText::kSystemTextBit));
        // The room is used again for the next item, so each item must go into the array before the
        // loop goes round.
        if (!InsertItemSorted(item)) ThrowOutOfMemory();
    }
    LogText("", true);
    s.EndReadChunk();
}

// Completes a bar once it is read and linked. MakeCurrent comes first because it sets the shared
// current objects, and FitSizes is followed by a refresh because changed record sizes shift the
// cached offsets.
void CBar::AfterRead() {
    MakeCurrent();
    MeasureContents();
    if (CItemArray* a = GetItemArray()) {
        a->FitSizes();
        RefreshItemCache();
    }
    // An older file's tempo below the range is in beats per minute; one above it is kept in
    // the range, as the chunked form reads it.
    if (g_model.loadedFileVersion < 0x400)
        SetTempo(GetTempo() < kMinTempo ? OldTempoToHundredths(GetTempo()) : TempoInRange(GetTempo()));
    // Follows the bar-number link so that a link beyond the score is let go.
    GetBarNumberItem(false);
}

namespace {

// An older file keeps a bar's own items in the order it stored them; the chunked reader places
// each item by its time. A run out of time order (only a damaged file has one) is placed again
// the chunked reader's way, so that what is saved reads back in the same order.
void PlaceItemsByTime(CBar& bar) {
    // First looks for a live item earlier than the one before it, and changes nothing if there is
    // none: 0, 480, 480 is in order, 0, 480, 240 is not.
    CItemArray* a = bar.GetItemArray();
    const int n = a ? a->GetCount() : 0;
    auto* p = n ? static_cast<CBarItem*>(a->GetData()) : nullptr;
    bool ordered = true;
    bool seen = false;
    int last = 0;
    for (int i = 0; i < n && ordered; ++i, p = p->NextItem()) {
        if (!IsLive(p)) continue;
        const int time = TimeOf(p);
        ordered = !seen || time >= last;
        seen = true;
        last = time;
    }
    if (ordered) return;
    // The records are copied out whole, as RemoveAll takes their storage away. Inserting them in
    // their old sequence keeps items of equal time in that sequence.
    std::vector<std::vector<std::uint8_t>> records;
    p = static_cast<CBarItem*>(a->GetData());
    for (int i = 0; i < n; ++i, p = p->NextItem()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        records.emplace_back(bytes, bytes + a->ElemSize(p));
    }
    a->RemoveAll();
    bar.RefreshItemCache();
    for (auto& record : records)
        if (!bar.InsertItemSorted(reinterpret_cast<CBarItem*>(record.data()))) ThrowOutOfMemory();
}

}  // namespace

// The raw read overwrites the record, including its array field, so the array made by SetDefaults
// is freed beforehand or nothing would own it any more. After the read the fields are moved to
// their present places, checked, and the items loaded from the bytes that follow.
void CBar::ReadLegacy(CFile& file) {
    if (!SetDefaults()) ThrowOutOfMemory();
    FreeItems(true);
    AnimateWaitCursor();
    // Names the base version outright: the virtual ReadRaw of a bar calls this method and would
    // never end.
    BarBehaviour::Instance().ArrayItemBehaviour::ReadRaw(*this, file);
    // The older record has the meter two bytes shorter: everything from its last byte on moves
    // up by two, and the preset byte and the spare byte start at 0.
    const int preset = int(kMeter) + int(Meter::kPreset);
    // The ranges overlap, so memmove is needed, and it must run before the two bytes below are
    // zeroed, as the preset position still holds older data.
    std::memmove(Bytes() + preset + 2, Bytes() + preset, 120);
    rec::Put<std::uint8_t>(this, std::size_t(preset), 0);
    rec::Put<std::uint8_t>(this, kSpare, 0);
    SetBarFlag(kSystemBreakBit, false);
    if (!GetMeter()->HasValidLengths() || GetContentLength() < 0)
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str(), "a bar's length");
    // A beat is a note value: a time signature over 0 counts none.
    if (GetMeter()->GetDenominator() == 0)
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str(), "a time signature");
    // The stored value is good only for telling that an item run follows in the file, so it is
    // tested before the field is cleared.
    const bool hadItems = rec::Get<std::uint32_t>(this, kItemArray) != 0;
    // The older record's pointers mean nothing here.
    FreeItems(false);
    rec::Put<std::uint32_t>(this, kSystemLink, 0);
    if (hadItems) {
        CItemArray* a = NewItemArray();
        if (!a) ThrowOutOfMemory();
        // Until SetItemArray the bar does not own the array, so a failed load or a refused item
        // must delete it here before the exception goes on.
        try {
            a->LoadRaw(file);
            // The run holds what lives in a bar's own run, or records already set aside.
            for (int i = 0; i < a->GetCount(); ++i) {
                const void* item = a->GetAt(i);
                if (!rec::IsRemoved(item) && !IsConductorCode(rec::Get<std::uint8_t>(item, rec::kType)))
                    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str(),
                                             "a bar's conductor items");
            }
        } catch (...) {
            delete a;
            throw;
        }
        SetItemArray(a);
    }
    RefreshItemCache();
    PlaceItemsByTime(*this);
}

// --- behaviour ----------------------------------------------------------------------------------

const BarBehaviour& BarBehaviour::Instance() {
    static const BarBehaviour behaviour;
    return behaviour;
}

void BarBehaviour::Release(CScoreItem& item) const { static_cast<CBar&>(item).FreeItems(true); }

// Copies the record and then the items, leaving each bar with an array of its own. The target's
// index and last flag are kept by the base copy.
bool BarBehaviour::CopyTo(CScoreItem& item, CScoreItem* target) const {
    if (!target || target == &item) return true;
    auto& from = static_cast<CBar&>(item);
    auto* to = static_cast<CBar*>(target);
    CItemArray* kept = to->GetItemArray();
    const bool copied = ArrayItemBehaviour::CopyTo(item, target);
    // The base copy has just put the source's array id into the target. Restoring the target's own
    // at once, even before the result is tested, keeps two bars from sharing and later freeing one
    // array.
    to->SetItemArray(kept);
    if (!copied) return false;
    CItemArray* source = from.GetItemArray();
    if (source) {
        CItemArray* dest = kept ? kept : NewItemArray();
        if (!dest) return false;
        if (!source->CopyTo(dest)) {
            // Only an array made here is deleted; the target's own stays with it.
            if (dest != kept) delete dest;
            return false;
        }
        to->SetItemArray(dest);
    }
    to->RefreshItemCache();
    return true;
}

// Top and bottom come from the system and the sides from the bar. Without a system, top and bottom
// are 0.
RECT* BarBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& bar = static_cast<CBar&>(item);
    CLine* line = bar.GetLine();
    *rect = line ? line->GetRect() : RECT{};
    rect->left = bar.GetLeft();
    rect->right = bar.GetRight();
    return rect;
}

// Counts the items' bytes as well as the record, so the result is larger than the record's size
// field when the bar has items.
std::int32_t BarBehaviour::GetRecordSize(CScoreItem& item) const {
    CItemArray* a = static_cast<CBar&>(item).GetItemArray();
    return item.RecordSizeField() + (a ? std::int32_t(a->GetByteSize()) : 0);
}

void BarBehaviour::ReadRaw(CScoreItem& item, CFile& file) const { static_cast<CBar&>(item).ReadLegacy(file); }

void BarBehaviour::Read(CScoreItem& item, CChunkStream& stream) const { static_cast<CBar&>(item).ReadMeasure(stream); }

void BarBehaviour::Write(CScoreItem& item, CChunkStream& stream) const { static_cast<CBar&>(item).WriteMeasure(stream); }

void BarBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    // The bar passes the font array on to its items; a bar without an array has nothing to do.
    if (CItemArray* a = static_cast<CBar&>(item).GetItemArray()) a->ForEachNotify(fonts);
}
