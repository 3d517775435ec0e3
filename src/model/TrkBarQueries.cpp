// The bar of a track: iterators over its live records, lookups from a note to its beam, tie or
// glissando (also across bars), the smaller bar operations and the fix-ups after loading.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarStandIns.h"
#include "model/TrkBarWalk.h"
#include "platform/ChunkStream.h"
#include "platform/Handles.h"

using trkbar::IsEndRecord;
using trkbar::ItemAt;
using trkbar::RecordSizeAt;

namespace {

// Fields of notes, rests and performance notes.
using entry::kContinuesBeamBit;
using entry::kGraceBit;
// AddPerformanceNote sets this bit in the flags byte of the notes it creates and leaves the byte's
// other bits as they were.
enum : std::uint8_t { kNewPerformanceBit = 0x40 };

// Fields of a head.
enum : int {
    // The names count the bytes of a head from one, the values are offsets from zero.
    kHeadByte9 = 8,
    kHeadByte10 = 9 };

// A rest's default vertical offset by its note-value code.
constexpr std::int8_t kRestDefaultOffset[9] = {0, 0, 0, 0, 1, -1, -1, -3, -4};

// Reads the low three bits as a two's complement number: 0 to 3 stay as they are and 4 to 7 become
// -4 to -1, so 6 gives 6 - 8 = -2. Higher bits are ignored.
int SignedBits3(std::uint8_t v) { return (v & 4) ? int(v & 7) - 8 : int(v & 7); }

// The stored count is limited to what the record's size has room for, so a loop up to this result
// stays inside the record even when the count byte claims more. A record too short for one head
// gives 0.
int HeadsInside(const CBarItem* note) {
    const int count = rec::Get<std::uint8_t>(note, entry::kHeadCount);
    // Only the heads that lie inside the record.
    const int room = (note->RecordSizeField() - entry::kHeads) / entry::kHeadSize;
    return std::max(0, std::min(count, room));
}

// Does no range check of its own; the index must be below HeadsInside of the same note.
const std::uint8_t* Head(const CBarItem* note, int i) { return note->Bytes() + entry::kHeads + entry::kHeadSize * i; }

int FirstHeadPlayOffset(const CBarItem* item) {
    return HeadsInside(item) ? rec::Get<std::int16_t>(Head(item, 0), entry::kHeadPlayOffset) : 0;
}

using SortKey = CTrkBar::SortedItems::Key;

// The start of a note, rest or raw note is its time plus the play offset of its first head; for
// other records it stays 0 and is not compared. A key signature at position 0 gets -32767, so that
// it sorts ahead of whatever else stands at position 0.
SortKey SortKeyOf(CBarItem* r) {
    const int position = r->GetPosition();
    const bool note = r->IsNoteRestOrRawNote();
    return {r->IsKeySig() && position == 0 ? -32767 : position, note, note ? r->TimeField() + FirstHeadPlayOffset(r) : 0};
}

// Position decides first. At the same position, records that are not notes or rests come before
// those that are, and two notes are ordered by their start. Two records of the other kind at one
// position compare equal, so the caller has to break that tie.
int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.position != b.position) return a.position < b.position ? -1 : 1;
    if (a.note && b.note) return a.start == b.start ? 0 : (a.start < b.start ? -1 : 1);
    if (a.note != b.note) return a.note ? 1 : -1;
    return 0;
}

// Voice -1 stands for every voice; removed records are left out in either case.
bool LiveOfVoice(const CBarItem* item, int voice) { return !item->IsRemoved() && (voice == -1 || item->VoiceField() == voice); }

// The offset of a record inside the run, or -1 when the pointer is not a record of it.
std::int64_t OffsetIn(const std::uint8_t* base, std::uint32_t length, const CBarItem* item) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(item);
    // This tests the address range alone, so the caller must pass a pointer to the start of a
    // record.
    if (!base || p < base || p >= base + length) return -1;
    return p - base;
}

// Steps a cursor through the run. A null cursor starts at the first record, any other goes on
// behind the record it points to. True means the cursor is on a match; false leaves it on the end
// record, or null if no end record can be reached. The cursor is a raw pointer into the block, so
// a caller that makes the run move between two calls has to set it again.
template <typename Match>
bool NextMatching(CTrkBar& bar, CBarItem** item, Match&& match) {
    std::uint8_t* base = bar.Block()->Address();
    const std::uint32_t length = bar.GetRunLength();
    std::uint32_t at = 0;
    if (*item) {
        const std::int64_t offset = OffsetIn(base, length, *item);
        // A pointer from outside the run gets size 0 and so ends the iteration like an unreadable
        // record, instead of being stepped from.
        const int size = offset < 0 ? 0 : RecordSizeAt(base, std::uint32_t(offset), length);
        if (!size) {
            *item = nullptr;
            return false;
        }
        if (IsEndRecord(base + offset)) return false;  // stays on the end record
        at = std::uint32_t(offset) + std::uint32_t(size);
    }
    for (;;) {
        const int size = RecordSizeAt(base, at, length);
        if (!size) {
            *item = nullptr;  // a run without a reachable end record
            return false;
        }
        // The cursor is set before the end test, which is how it comes to rest on the end record
        // when nothing more matches.
        CBarItem* r = ItemAt(base, at);
        *item = r;
        if (IsEndRecord(base + at)) return false;
        if (match(r)) return true;
        at += std::uint32_t(size);
    }
}

}  // namespace

// --- iterators --------------------------------------------------------------------------------

bool CTrkBar::NextItem(CBarItem** item, int voice) {
    // Start with a null item and call until it returns false; the item then points to the end
    // record, which can serve as an insertion point, or is null.
    return NextMatching(*this, item, [voice](CBarItem* r) { return LiveOfVoice(r, voice); });
}

bool CTrkBar::NextNote(CBarItem** item, int voice) {
    return NextMatching(*this, item, [voice](CBarItem* r) { return r->IsNote() && LiveOfVoice(r, voice); });
}

// Builds both keys at every call. GetSortedItems uses the same CompareKeys, so both agree on the
// order; a change of the order belongs there and not here.
int CTrkBar::CompareItems(CBarItem* a, CBarItem* b) { return CompareKeys(SortKeyOf(a), SortKeyOf(b)); }

// Returns the number of entries, or -1 when memory runs out. The entries point into the bar's
// block, so the list is good only as long as the run is neither moved nor changed.
int CTrkBar::GetSortedItems(SortedItems& list) {
    // Each record's key is read once, not at every comparison (through its class's position:
    // nearly half of the sort, which is two fifths of the re-timing).
    list.onHeap_.clear();
    // The list is put into a valid empty state first. If collecting fails, it still points at its
    // stack array with a count of 0.
    list.entries_ = list.onStack_;
    list.count_ = 0;
    std::uint32_t count = 0;
    try {
        trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* item) {
            // Returning true from the callback goes on with the walk, returning false ends it; the
            // other walks here rely on the same rule.
            if (item->IsRemoved() || item->IsData()) return true;
            const SortedItems::Entry entry{SortKeyOf(item), item};
            if (count < SortedItems::kOnStack) {
                list.onStack_[count] = entry;
            } else {
                // The stack array is full at this moment, so its entries are copied to the heap
                // once, and from then on entries go to the heap alone. Lists of up to kOnStack
                // entries need no allocation.
                if (count == SortedItems::kOnStack) list.onHeap_.assign(list.onStack_, list.onStack_ + count);
                list.onHeap_.push_back(entry);
            }
            ++count;
            return true;
        });
    } catch (const std::bad_alloc&) {
        list.onHeap_.clear();
        return -1;
    }
    SortedItems::Entry* entries = count > SortedItems::kOnStack ? list.onHeap_.data() : list.onStack_;
    // Records that compare equal keep their run order.
    std::sort(entries, entries + count, [](const SortedItems::Entry& a, const SortedItems::Entry& b) {
        // All items lie in one block, so the lower address is the earlier record. This tie-break
        // gives the unstable std::sort a fixed result.
        const int c = CompareKeys(a.key, b.key);
        return c != 0 ? c < 0 : a.item < b.item;
    });
    list.entries_ = entries;
    list.count_ = int(count);
    return int(count);
}

// --- small accessors --------------------------------------------------------------------------

bool CTrkBar::IsLastBar() {
    // Without a current score the answer is false.
    CScore* score = g_model.currentScore;
    return score && GetBarIndex() == score->GetBarCount() - 1;
}

// A bar without a line also reports 0, so the result alone does not tell it from a bar on page
// index 0.
int CTrkBar::GetPageIndex() {
    CLine* line = GetLine();
    return line ? line->GetPageIndex() : 0;
}

bool CTrkBar::IsFirstInLine() {
    CBar* bar = GetBar();
    return bar && bar->IsFirstInLine();
}

int CTrkBar::TickToFraction(int ticks) {
    CBar* bar = GetBar();
    return bar ? bar->TickToFraction(ticks, false) : 0;
}

// The buffer must hold at least 28 bytes. It is filled in both cases, with zeros when there is no
// bar; the returned pointer tells the two apart.
CBar* CTrkBar::GetBarMeter(void* meter) {
    CBar* bar = GetBar();
    // Seven 32-bit words from the bar's meter on: the 27-byte meter record and the byte after it.
    if (bar)
        std::memcpy(meter, bar->Bytes() + CBar::kMeter, 28);
    else
        std::memset(meter, 0, 28);
    return bar;
}

int CTrkBar::GetPickupOffset() {
    CBar* bar = GetBar();
    return bar ? bar->GetShortfall() : 0;
}

std::int32_t CTrkBar::GetBarStart() {
    CBar* bar = GetBar();
    return bar ? bar->GetStartTicks() : 0;
}

// The bar of the same track that lies step bars away, in the current score; step 0 looks up this
// bar itself. The index is checked here against the bar count but not against 0, so the callers
// that walk backwards stop at bar 0 themselves.
CTrkBar* CTrkBar::Neighbour(int step) {
    CScore* score = g_model.currentScore;
    if (!score) return nullptr;
    CTrkBar* bar = score->GetTrkBar(GetTrackIndex(), GetBarIndex() + step);
    return bar && bar->GetBarIndex() < score->GetBarCount() ? bar : nullptr;
}

// --- rests and performance notes --------------------------------------------------------------

void CTrkBar::PlaceRestVertically(CBarItem* rest) {
    // The voice averages are needed only to move voices 0 and 1 apart; further voices keep the
    // default for their note value.
    VoiceStats stats;
    const int voices = GetVoiceStats(&stats, false);
    // The note-value code is the upper four bits of the value byte. A record too short to have
    // that byte counts as code 0, and a code above 8 uses the table's first entry.
    const int code = (rest->RecordSizeField() > entry::kValue ? rec::Get<std::uint8_t>(rest, entry::kValue) : 0) >> 4;
    int offset = kRestDefaultOffset[code <= 8 ? code : 0];
    // With several voices the rest moves away from the default. A rest of code 7 in voice 0 starts
    // at -3; it goes to -7 if the average of voice 0 is below that of voice 1, and to -1 if it is
    // above.
    if (voices > 1) {
        const int voice = rest->VoiceField();
        if (voice == 0)
            offset += stats.voice[0].average <= stats.voice[1].average ? -4 : 2;
        else if (voice == 1)
            offset += stats.voice[1].average <= stats.voice[0].average ? -4 : 2;
    }
    rest->SetVerticalOffset(offset);
}

// Turns one played event into a note record with a single head. False means that no record could
// be made.
bool CTrkBar::AddPerformanceNote(const PerformanceEvent& event) {
    CBarItem* note = NewItem(112, event.time);
    if (!note) return false;
    note->InitNew(event.voice, event.time, TickToFraction(event.time));
    // A record without room for a head stays as InitNew left it and still counts as added; the
    // writes below need that room.
    if (note->RecordSizeField() < entry::kHeads + entry::kHeadSize) return true;
    rec::Put<std::uint8_t>(note, entry::kNoteFlags, std::uint8_t(rec::Get<std::uint8_t>(note, entry::kNoteFlags) | kNewPerformanceBit));
    // Replaces the code in the upper four bits with 3 and keeps the lower four, so 0x52 becomes
    // 0x32.
    rec::Put<std::uint8_t>(note, entry::kValue, std::uint8_t((rec::Get<std::uint8_t>(note, entry::kValue) & 0x0F) | (3 << 4)));
    rec::Put<std::uint8_t>(note, entry::kHeadCount, 1);
    std::uint8_t* head = note->Bytes() + entry::kHeads;
    int key = event.key;
    CScore* score = g_model.currentScore;
    // With a transposed display the stored key includes the track's transposition. The sum is
    // narrowed to one byte when it is written to the head.
    if (score && score->transposedDisplay) {
        if (const CTrack* track = GetTrack()) key += track->GetTransposition();
    }
    head[entry::kHeadPitch] = std::uint8_t(key);
    head[kHeadByte9] = event.byte9;
    head[kHeadByte10] = event.byte10;
    rec::Put<std::uint16_t>(head, entry::kHeadDuration, std::uint16_t(event.duration));
    // Clears the upper three bits, which the finders read as a signed staff offset, so the head
    // starts with offset 0; the lower five bits are kept.
    head[entry::kHeadCross] = std::uint8_t(head[entry::kHeadCross] & 0x1F);
    head[entry::kHeadAccOffset] = 0;
    head[entry::kHeadAcc] = std::uint8_t(head[entry::kHeadAcc] | 0x04);
    // Spelling and stem come last, when the head's pitch and count are in place.
    NoteSpellHead(this, *note, 0);
    NoteUpdateStem(*note, 3);
    return true;
}

// --- reading a bar from a block ---------------------------------------------------------------

void CTrkBar::ReadFromBlock(CFile& file) {
    BareScoreItemBehaviour().ReadRaw(*this, file);
    // What the stored record held in its run fields belongs to another time.
    Block()->Clear();
    // Zeroes the rest of the bar record from the side buffer on, so that no stored value there is
    // taken for live data.
    std::memset(Bytes() + kSideBuffer, 0, kSize - kSideBuffer);
    CChunkStream stream;
    stream.SetFile(&file);
    HGLOBAL h = 0;
    std::int32_t length = 0;
    try {
        // The handle is passed by reference, so the catch block can free what was allocated before
        // an exception.
        length = UnpackItemsFromBlock(stream, h, -1);
    } catch (...) {
        FreeHandle(h);
        Release(true);
        throw;
    }
    // From here on the bar owns the handle, which is why the failures below go through Release and
    // no longer through FreeHandle.
    LockHandle(h);
    rec::Put<std::uint32_t>(this, kRunHandle, h);
    SetRunLength(std::uint32_t(length));
    // Checks the type of each record before other code works with the run. One unknown type gives
    // up the whole bar with an archive exception.
    for (std::uint32_t at = 0;;) {
        const int size = trkbar::RecordSizeAt(Block()->Address(), at, GetRunLength());
        if (!size) break;
        if (!IsRunCode(Block()->Address()[at + rec::kType])) {
            Release(true);
            AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str(), "a bar's items");
        }
        at += std::uint32_t(size);
    }
    // A block whose end record was dropped still gives a run that ends; an end record is its
    // 16 bytes whatever size the block gave it, as a chunk's end record is read (what lay
    // beyond would otherwise be saved and come back without it).
    const std::int64_t end = trkbar::EndRecordOffset(Block()->Address(), GetRunLength());
    // Without an end record a new one is added behind the unpacked data. An end record of another
    // size is rebuilt where it stands: found at offset 200 with size 40, the run is cut to 216
    // bytes and the record constructed again at 200.
    if (end < 0 || rec::Get<std::int16_t>(Block()->Address() + end, rec::kSize) != kEndRecordSize) {
        const std::uint32_t at = end < 0 ? std::uint32_t(length) : std::uint32_t(end);
        if (!Block()->Resize(at + kEndRecordSize)) {
            Release(true);
            ThrowOutOfMemory();
        }
        // The block's address is fetched again, since resizing may have moved it.
        CBarItem::Construct(Block()->Address() + at);
    }
}

// --- moving performance notes to the next track --------------------------------------------------

bool CTrkBar::SplitToNextTrack(int track, int splitKey) {
    // Moves raw notes to the same bar of the next track, choosing them by key and by the notes
    // that sound with them. Having no such bar counts as success with nothing to do; false means
    // that a copy or an insertion failed.
    CScore* score = g_model.currentScore;
    CTrkBar* next = score ? score->GetTrkBar(track + 1, GetBarIndex()) : nullptr;
    if (!next) return true;
    // A note may last beyond this bar, so the following bar's notes are compared too, with their
    // times shifted by the bar length. In a bar of 1920 ticks, a note from 1800 to 2100 overlaps
    // one at time 100 in the following bar, which counts as 2020.
    CTrkBar* following = IsLastBar() ? nullptr : Neighbour(1);
    const int meterLength = GetMeterLength();

    struct Note {
        int time, end, key;
    };
    const auto noteOf = [](CBarItem* r, int shift) {
        const int len = HeadsInside(r) ? rec::Get<std::uint16_t>(Head(r, 0), entry::kHeadDuration) : 0;
        const int key = HeadsInside(r) ? Head(r, 0)[entry::kHeadPitch] : 0;
        return Note{r->TimeField() + shift, r->TimeField() + shift + len, key};
    };
    // Only these notes are moved or compared: not removed, raw, and with at least one head inside
    // the record.
    const auto liveRaw = [](CBarItem* r) { return !r->IsRemoved() && r->IsRawNote() && HeadsInside(r) > 0; };

    // Decide for every note against the bar as it is.
    std::vector<std::uint32_t> moving;
    std::uint8_t* base = Block()->Address();
    trkbar::ForEachRecord(base, GetRunLength(), [&](CBarItem* r) {
        if (!liveRaw(r)) return true;
        const Note n = noteOf(r, 0);
        int above = 0, below = 0;
        const auto compare = [&](CBarItem* o, int shift) {
            if (o == r || !liveRaw(o)) return true;
            const Note m = noteOf(o, shift);
            // Notes that merely touch, one ending on the tick where the other starts, do not count
            // as sounding together.
            if (m.time < n.end && n.time < m.end) {
                // The greatest key distance upwards and downwards to any note sounding at the same
                // time; each stays 0 if there is none on that side.
                above = std::max(above, m.key - n.key);
                below = std::max(below, n.key - m.key);
            }
            return true;
        };
        trkbar::ForEachRecord(base, GetRunLength(), [&](CBarItem* o) { return compare(o, 0); });
        if (n.end > meterLength && following)
            trkbar::ForEachRecord(following->Block()->Address(), following->GetRunLength(),
                                  [&](CBarItem* o) { return compare(o, meterLength); });
        // With a split key of 60, key 64 under a 78 has above 14 and below 0 and moves, while
        // alone it stays. Key 50 moves when alone, but stays over a 30 with nothing above it, as
        // below is then 20 and above 0.
        const bool moves = n.key >= splitKey ? (below <= above && (above > 13 || (above == 12 && below > 0)))
                                             : (below < 14 || below < above);
        // Offsets are kept instead of pointers, so the notes can be found again from the block's
        // current address.
        if (moves) moving.push_back(std::uint32_t(r->Bytes() - base));
        return true;
    });

    // Copy the moving notes aside, then into the next track's bar; a note leaves this bar once
    // its copy stands there.
    HandleBuffer copies;
    // Frees the copies on every way out, the early returns included.
    struct FreeOnExit {
        HandleBuffer& b;
        ~FreeOnExit() { b.Free(); }
    } freeOnExit{copies};
    // All copies are made before either bar is changed, so a failure here leaves both as they
    // were.
    for (std::uint32_t at : moving)
        if (!copies.AppendRecord(ItemAt(base, at))) return false;
    std::uint32_t offset = 0;
    for (std::uint32_t at : moving) {
        const auto* copy = static_cast<const std::uint8_t*>(copies.GetData()) + offset;
        const int size = rec::Get<std::int16_t>(copy, rec::kSize);
        offset += std::uint32_t(size);
        CBarItem* placed = next->InsertSpace(rec::Get<std::int16_t>(copy, CBarItem::kTime), size);
        if (!placed) return false;
        // The buffer's address is read again after the insertion. The offset already stands behind
        // this record, hence the subtraction of its size.
        std::memcpy(placed, static_cast<const std::uint8_t*>(copies.GetData()) + offset - size, std::size_t(size));
        CBarItem* original = ItemAt(Block()->Address(), at);
        // The original is marked removed and not cut out, so the offsets still waiting in moving
        // keep their meaning. If a later insertion fails, the notes moved so far stay in the next
        // track.
        original->SetFlagsB(std::uint8_t(original->FlagsB() | CBarItem::kRemovedBit));
        for (int h = 0; h < HeadsInside(placed); ++h) NoteSpellHead(next, *placed, h);
    }
    return true;
}

// --- items across bars --------------------------------------------------------------------------

bool CTrkBar::CollectSlursOverNote(HandleBuffer* list, CBarItem* note) {
    // Looks in this bar first and then in earlier ones, and stops after the first bar that adds a
    // slur. The result tells whether the list grew.
    const int here = GetBarIndex();
    const int position = note->PositionField();
    bool added = false;
    const auto add = [&](CBarItem* slur) {
        const auto* entries = static_cast<CBarItem* const*>(list->GetData());
        // A slur that is already in the list is neither added again nor counted, so the search
        // goes on to earlier bars.
        for (std::uint32_t i = 0; entries && i < list->GetSize() / sizeof(CBarItem*); ++i)
            if (entries[i] == slur) return;
        if (list->Append(&slur, sizeof slur)) added = true;
    };
    for (CTrkBar* bar = this; bar; bar = bar->Neighbour(-1)) {
        const int index = bar->GetBarIndex();
        trkbar::ForEachRecord(bar->Block()->Address(), bar->GetRunLength(), [&](CBarItem* r) {
            if (r->IsRemoved() || !r->IsSlur() || !CTieType::Of(r)->HoldsEnds()) return true;
            const int endBar = index + CTieType::Of(r)->EndBarOffset();
            const int endPosition = CTieType::Of(r)->EndPositionField();
            if (bar == this) {
                // In the note's own bar a slur must begin before the note, and end in a later bar
                // or at the note's position or behind it.
                if (r->PositionField() < position && (endBar > here || endPosition >= position)) add(r);
            } else if (endBar > here || (endBar == here && endPosition > position)) {
                add(r);
            }
            return true;
        });
        // The distance is tested after a bar has been searched: for a note in bar 20 the last bar
        // looked at is 3, the first index below 20 - 16 = 4.
        if (added || index == 0 || index < here - 16) break;
    }
    return added;
}

// Besides returning the beam, this leaves the bar that holds it in g_model.finderBar; if none is
// found, that is this bar. Records listed in skip are passed over, and skip may be null.
CBarItem* CTrkBar::FindBeamOfNote(CBarItem* note, const FinderSkip* skip) {
    g_model.finderBar = this;
    const std::uint8_t flags = rec::Get<std::uint8_t>(note, entry::kBaseFlags);
    const bool grace = (flags & kGraceBit) != 0;
    const int voice = note->VoiceField();
    const int position = note->PositionField();
    // A grace note matches only a grace beam and a normal note only a normal one. The size test
    // comes before the beam's flags are read.
    const auto isBeam = [&](CBarItem* r) {
        return !r->IsRemoved() && !(skip && skip->Has(r)) && r->IsBeam() && r->VoiceField() == voice &&
               r->RecordSizeField() >= entry::kBeamEnd + 2 &&
               ((rec::Get<std::uint8_t>(r, entry::kBeamFlags) & kGraceBit) != 0) == grace;
    };
    CBarItem* found = nullptr;
    if (!(flags & kContinuesBeamBit)) {
        trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* r) {
            if (!isBeam(r) || rec::Get<std::int16_t>(r, entry::kBeamStart) > position) return true;
            // The end position of a beam that spans bars refers to another bar, so it is not
            // compared with a position in this one; the start is enough.
            if (rec::Get<std::int16_t>(r, entry::kBeamEnd) >= position || rec::Get<std::uint8_t>(r, entry::kBeamBarSpan) > 0) {
                found = r;
                return false;
            }
            return true;
        });
        return found;
    }
    // The note continues a beam from an earlier bar, so the search runs backwards, down to bar 0
    // if need be. A beam in bar 5 with a span of 2 matches a note in bar 7 if its end position is
    // not before the note.
    const int here = GetBarIndex();
    for (CTrkBar* bar = GetBarIndex() > 0 ? Neighbour(-1) : nullptr; bar && !found;
         bar = bar->GetBarIndex() > 0 ? bar->Neighbour(-1) : nullptr) {
        trkbar::ForEachRecord(bar->Block()->Address(), bar->GetRunLength(), [&](CBarItem* r) {
            if (!isBeam(r)) return true;
            if (bar->GetBarIndex() + rec::Get<std::uint8_t>(r, entry::kBeamBarSpan) == here &&
                rec::Get<std::int16_t>(r, entry::kBeamEnd) >= position) {
                found = r;
                g_model.finderBar = bar;
                return false;
            }
            return true;
        });
    }
    return found;
}

// Finds the note at the tie's end, or at its start when backwards is set. The head index and
// g_model.finderBar are written only when a note is found, so callers must look at the result
// first.
CBarItem* CTrkBar::FindTieEndNote(CBarItem* tie, int* head, bool backwards) {
    const CTieType* ends = CTieType::Of(tie);
    if (!ends->HoldsEnds()) return nullptr;
    const int voice = tie->VoiceField();
    const bool isTie = tie->IsTie();
    const bool isGliss = tie->IsGlissando();
    const int position = backwards ? tie->PositionField() : ends->EndPositionField();
    const int staffPos = backwards ? ends->StartY() : ends->EndY();
    const int cross = backwards ? ends->StartStaffOffset() : ends->EndStaffOffset();
    // The link bit a head must carry, different for ties and glissandos and for start and end. It
    // tells the right head from another one at the same staff position.
    const std::uint8_t flag = isTie ? (backwards ? 0x08 : 0x04) : (backwards ? 0x02 : 0x01);

    const auto search = [&](CTrkBar* bar) -> CBarItem* {
        CBarItem* found = nullptr;
        trkbar::ForEachRecord(bar->Block()->Address(), bar->GetRunLength(), [&](CBarItem* r) {
            if (r->IsRemoved() || !r->IsNote() || r->VoiceField() != voice || r->PositionField() != position) return true;
            // For the other types the item itself decides whether it accepts the note; heads are
            // not compared and index 0 is reported.
            if (!isTie && !isGliss) {
                if (backwards ? tie->AcceptsStartNote(r, 0) : tie->AcceptsEndNote(r, 0)) {
                    *head = 0;
                    found = r;
                }
                return !found;
            }
            for (int i = 0; i < HeadsInside(r); ++i) {
                const std::uint8_t* h = Head(r, i);
                if (std::int8_t(h[entry::kHeadPos]) == staffPos && SignedBits3(std::uint8_t(h[entry::kHeadCross] >> 5)) == cross &&
                    (h[entry::kHeadLinks] & flag)) {
                    *head = i;
                    found = r;
                    return false;
                }
            }
            return true;
        });
        if (found) g_model.finderBar = bar;
        return found;
    };

    // The end bar follows from the stored offset, so one bar is searched. For the start, this bar
    // is tried and then the one before it.
    if (!backwards) {
        CTrkBar* end = Neighbour(ends->EndBarOffset());
        return end ? search(end) : nullptr;
    }
    if (CBarItem* r = search(this)) return r;
    CTrkBar* previous = GetBarIndex() > 0 ? Neighbour(-1) : nullptr;
    return previous ? search(previous) : nullptr;
}

// Finds the item of the given type that starts (mode 1) or ends (other modes) at one head of the
// note. It searches the bar that an earlier finder left in g_model.finderBar, so the order of the
// calls matters; a hit sets finderBar back to this bar, a miss leaves it alone.
CBarItem* CTrkBar::FindTwoEndedAtHead(CBarItem* note, int head, int type, int mode, bool flag) {
    CTrkBar* bar = g_model.finderBar ? g_model.finderBar : this;
    if (head < 0 || head >= HeadsInside(note)) return nullptr;
    const std::uint8_t* h = Head(note, head);
    const int voice = note->VoiceField();
    const int position = note->PositionField();
    const int staffPos = std::int8_t(h[entry::kHeadPos]);
    const int cross = SignedBits3(std::uint8_t(h[entry::kHeadCross] >> 5));
    const int pitch = h[entry::kHeadPitch];
    // For type 30 the first pass refuses items whose own pitch is set and differs from the head's;
    // the second ignores pitch. With a head of pitch 60, an item of pitch 62 is taken only if no
    // item of pitch 60 or 0 fits.
    const int passes = type == 30 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        CBarItem* found = nullptr;
        trkbar::ForEachRecord(bar->Block()->Address(), bar->GetRunLength(), [&](CBarItem* r) {
            const CTieType* item = CTieType::Of(r);
            if (r->IsRemoved() || r->TypeCode() != type || r->VoiceField() != voice || !item->HoldsEnds()) return true;
            bool match;
            if (mode == 1)
                match = r->PositionField() == position && item->StartY() == staffPos && item->StartStaffOffset() == cross;
            else
                match = item->EndPositionField() == position && item->EndY() == staffPos && item->EndStaffOffset() == cross &&
                        (item->EndBarOffset() == 0) == !flag;
            if (match && passes == 2 && pass == 0) {
                const int own = item->Pitch();
                if (own != 0 && own != pitch) match = false;
            }
            if (match) found = r;
            return !match;
        });
        if (found) {
            // The lookup also writes: the item takes over the head's pitch, so the next search for
            // this head finds it in the first pass.
            CTieType::Of(found)->SetPitch(pitch);
            g_model.finderBar = this;
            return found;
        }
    }
    return nullptr;
}

// Raises the item's vertical offset until its top reaches the bottom of each note, rest or beam
// that overlaps it horizontally. The height of the two is not compared first, so an item standing
// above a note is taken past it as well.
void CTrkBar::AvoidNotes(CBarItem* item, bool snap) {
    // Bounds may come with their sides swapped; the comparisons below need left and top to be the
    // smaller values.
    const auto normalized = [](RECT r) {
        return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
    };
    RECT mine;
    mine = normalized(*item->GetBounds(&mine));
    trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* other) {
        if (other == item || other->IsRemoved() || !(other->IsNoteOrRest() || other->IsBeam())) return true;
        RECT r;
        r = normalized(*other->GetBounds(&r));
        if (mine.right <= r.left || r.right <= mine.left) return true;
        // Only the first overlapping note in run order is used for snapping; the flag is then
        // cleared.
        if (snap && other->IsNote()) {
            item->SetHorizontalOffset(-60);
            item->SetPosition(other->PositionField());
            snap = false;
        }
        bool stepped = false;
        // Steps of 60, with the bounds read again after each. With a top of 100 and a bottom of
        // 230, a rectangle that follows its offset one to one goes to 160, 220 and 280.
        while (mine.top < r.bottom) {
            const LONG before = mine.top;
            item->SetVerticalOffset(item->GetVerticalOffset() + 60);
            mine = normalized(*item->GetBounds(&mine));
            stepped = true;
            // An item whose rectangle does not follow its offset cannot get clear.
            if (mine.top <= before) break;
        }
        // A dynamic gets 30 more as clearance, but only if this record made it move.
        if (stepped && item->IsDynamic()) {
            item->SetVerticalOffset(item->GetVerticalOffset() + 30);
            mine = normalized(*item->GetBounds(&mine));
        }
        return true;
    });
}

// --- after loading --------------------------------------------------------------------------------

namespace {

// A note or raw note without heads: the fix-up after a read marks it removed.
bool HeadlessNote(CBarItem* item, int itemSize) {
    // The size test comes first, so the head count is not read from behind a short record.
    return item->IsNoteOrRawNote() && (itemSize <= entry::kHeadCount || rec::Get<std::uint8_t>(item, entry::kHeadCount) == 0);
}

// An expression whose play value an older file stored in the other byte order.
bool SwappedExpressionValue(CBarItem* item, int itemSize, int version) {
    if (!item->IsExpression() || itemSize < CExpression::kPlayValue + 4) return false;
    const int kind = CExpression::Of(item)->GetKind();
    // Version 0x351 alone does not settle the matter; there the document's flag word decides, and
    // zero means an old file.
    const bool oldFile = version < 0x351 || (version == 0x351 && !trkbar::DocumentFlagWord());
    return (kind == 3 || kind == 5) && oldFile && !g_scoreFile.checkVoiceBanks;
}

// A syllable whose text its lyric line holds.
bool SyllableFromLine(CBarItem* item, int itemSize) {
    return item->IsLyric() && itemSize >= CLyric::kFixedSize && !static_cast<CLyric*>(item)->HoldsText() &&
           !item->IsRemoved();
}

}  // namespace

// Repairs the records one after another and returns whether anything was changed. Its conditions
// are repeated in RecordWantsLoadFixup, and the two must be kept in step.
bool CTrkBar::AfterLoadFixup(int version) {
    SetCurrent();
    bool changed = false;
    std::uint32_t at = 0;
    for (;;) {
        // Resizing a record or syncing a syllable may move the block, so the address is fetched
        // again for each record and the offset worked out anew after those calls.
        std::uint8_t* base = Block()->Address();
        const int size = RecordSizeAt(base, at, GetRunLength());
        if (!size || IsEndRecord(base + at)) return changed;
        CBarItem* item = ItemAt(base, at);
        const int wanted = item->GetWantedSize();
        if (wanted != size) {
            changed = true;
            // The third value is the difference, negative when the record has to shrink.
            item = ResizeItem(item, wanted - size);
            if (!item) return changed;
            at = std::uint32_t(item->Bytes() - Block()->Address());
        }
        const int itemSize = item->RecordSizeField();
        if (HeadlessNote(item, itemSize)) {
            // A note that was already marked removed does not count as a change.
            changed |= !item->IsRemoved();
            item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit));
        }
        if (SwappedExpressionValue(item, itemSize, version)) {
            // Reverses four bytes, so 01 02 03 04 becomes 04 03 02 01. Nothing in the record shows
            // that it was done, and a second run under the same conditions would swap the value
            // back.
            std::reverse(item->Bytes() + CExpression::kPlayValue, item->Bytes() + CExpression::kPlayValue + 4);
            changed = true;
        }
        if (SyllableFromLine(item, itemSize)) {
            CScore* score = g_model.currentScore;
            item = CLyric::SyncFromLine(static_cast<CLyric*>(item), this, score ? score->GetLyricArray() : nullptr);
            changed = true;
            if (!item) ThrowOutOfMemory();
            at = std::uint32_t(item->Bytes() - Block()->Address());
        }
        // The size is read from the item again, since the steps above may have changed it.
        at += std::uint32_t(item->RecordSizeField());
    }
}

// Tells without changing anything whether AfterLoadFixup would work on this record. The later
// tests use the present size, which is sound because a size that differs from the wanted one has
// already given true.
bool CTrkBar::RecordWantsLoadFixup(CBarItem* item, int version) {
    const int size = item->RecordSizeField();
    return item->GetWantedSize() != size || (HeadlessNote(item, size) && !item->IsRemoved()) ||
           SwappedExpressionValue(item, size, version) || SyllableFromLine(item, size);
}

// Works on a plain run of records, which need not belong to a bar yet, and stops at the first
// record that needs work.
bool CTrkBar::RunWantsLoadFixup(std::uint8_t* run, std::uint32_t length, int version) {
    bool wanted = false;
    trkbar::ForEachRecord(run, length, [&](CBarItem* item) {
        wanted = RecordWantsLoadFixup(item, version);
        return !wanted;
    });
    return wanted;
}

// --- point lists ----------------------------------------------------------------------------------

PointList::PointList() { buffer.Init(); }
PointList::~PointList() { buffer.Free(); }

// Appends one record of seven 32-bit values, 28 bytes, with x at index 3 and y at index 4. Count
// and FindNear depend on this layout. The result is that of the buffer's Append.
bool PointList::Add(std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t x, std::int32_t y, std::int32_t v5,
                    std::int32_t v6) {
    const std::int32_t record[7] = {v0, v1, v2, x, y, v5, v6};
    return buffer.Append(record, sizeof record);
}

int PointList::Count() const { return int(buffer.GetSize() / 28); }

// Returns the first record, in the order of adding, whose x and y each differ by at most 2, so x =
// 100 matches 98 to 102. The pointer leads into the buffer and should not be kept across a later
// Add.
std::int32_t* PointList::FindNear(int x, int y) {
    auto* records = static_cast<std::int32_t*>(buffer.GetData());
    for (int i = 0; records && i < Count(); ++i) {
        std::int32_t* r = records + 7 * i;
        if (std::abs(r[3] - x) <= 2 && std::abs(r[4] - y) <= 2) return r;
    }
    return nullptr;
}
