// The bar of a track: operations on its item run (insertion, resizing, duplication, compaction,
// sorting) and the counts over it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarStandIns.h"
#include "model/TrkBarWalk.h"

using trkbar::IsEndRecord;
using trkbar::ItemAt;
using trkbar::RecordSizeAt;

namespace {

// Note and performance-note fields the run operations touch.
enum : int {
    kNoteMarkByte = 19,       // bits 1-3: the number of marks behind the heads
};

// The one scratch record of the sort, shared by every bar.
std::uint8_t g_sortScratch[CTrkBar::kScratchSize];

// The largest run a bar keeps: its length is a signed 32-bit byte count.
constexpr std::uint32_t kMaxRunLength = 0x7FFFFFFFu;

bool IsClefKeyOrOttava(const CBarItem* item) { return item->IsClef() || item->IsKeySig() || item->IsOttava(); }

// The play start offset of a note's first head (0 for a note without a whole head).
int FirstHeadStart(const CBarItem* note) {
    if (note->RecordSizeField() < entry::kHeads + entry::kHeadSize || rec::Get<std::uint8_t>(note, entry::kHeadCount) == 0) return 0;
    return rec::Get<std::int16_t>(note, entry::kHeads + entry::kHeadPlayOffset);
}

}  // namespace

CBarItem* CTrkBar::GetEndRecord() {
    std::uint8_t* base = Block()->Address();
    const std::int64_t at = trkbar::EndRecordOffset(base, GetRunLength());
    return at < 0 ? nullptr : ItemAt(base, std::uint32_t(at));
}

// --- insertion --------------------------------------------------------------------------------

CBarItem* CTrkBar::InsertSpace(int time, int size) {
    if (size < 0) return nullptr;
    ItemBlock* block = Block();
    std::uint8_t* base = block->Address();
    if (!base) {
        // A bar without a block: the room becomes the whole run, whatever length it kept.
        if (size == 0 || !block->Resize(std::uint32_t(size))) return nullptr;
        base = block->Address();
        std::memset(base, 0, std::size_t(size));
        if (size >= CBarItem::kTime + 2) rec::Put<std::int16_t>(base, CBarItem::kTime, std::int16_t(time));
        return ItemAt(base, 0);
    }
    if (std::uint32_t(size) > kMaxRunLength - GetRunLength()) return nullptr;
    std::uint8_t* gap = block->InsertGapAtTime(time, size);
    return gap ? ItemCast<CBarItem>(gap) : nullptr;
}

namespace {
// A new record of the type's class and size at the time, in zeroed room.
CBarItem* MakeItem(CBarItem* item, int type, int size, int time) {
    ConstructItem(type, item);
    item->CBaseItem::SetType(std::uint8_t(type));
    item->CBaseItem::SetSize(std::int16_t(size));
    item->SetTimeField(std::int16_t(time));
    return item;
}
}  // namespace

CBarItem* CTrkBar::NewItem(int type, int time) {
    const int size = GetItemRecordSizeForCode(type);
    if (size <= 0) return nullptr;
    CBarItem* item = InsertSpace(time, size);
    return item ? MakeItem(item, type, size, time) : nullptr;
}

CBarItem* CTrkBar::NewOnlyItem(int type, int time) {
    const int size = GetItemRecordSizeForCode(type);
    ItemBlock* block = Block();
    if (size <= 0 || !block->Address()) return nullptr;
    // The record and a fresh end record written over the run's first bytes, as the compaction
    // writes its end record behind the live records it keeps; the block grows first when they
    // need more than it holds, and shrinks after as the compaction shrinks it.
    const std::uint32_t length = GetRunLength(), made = std::uint32_t(size) + kEndRecordSize;
    if (made > length && !block->Resize(made)) return nullptr;
    std::uint8_t* base = block->Address();
    std::memset(base, 0, std::size_t(size));
    MakeItem(ItemAt(base, 0), type, size, time);
    CBarItem::Construct(base + size);
    if (made < length && (g_model.runBlocksKept > 0 || !block->Resize(made))) SetRunLength(made);
    return ItemAt(block->Address(), 0);
}

CBarItem* CTrkBar::InsertCopy(const CBarItem* record) {
    if (!record) return nullptr;
    const int size = record->RecordSizeField();
    if (size < CBarItem::kHeadEnd) return nullptr;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
    ItemBlock* block = Block();
    std::uint8_t* base = block->Address();
    if (!base) {
        // A bar without a block: the copy becomes the whole run.
        CBarItem* at = InsertSpace(record->TimeField(), size);
        if (at) std::memcpy(at, bytes, std::size_t(size));
        return at;
    }
    // A record of this very run may move with the block: copy it aside first. A record from
    // anywhere else stays where it is while this block grows.
    std::vector<std::uint8_t> copy;
    if (bytes >= base && bytes < base + block->Length()) {
        copy.assign(bytes, bytes + size);
        bytes = copy.data();
    }
    if (std::uint32_t(size) > kMaxRunLength - GetRunLength()) return nullptr;
    // The run's address is looked up once here and once with its growth.
    std::uint8_t* at = block->InsertCopyAtTime(base, record->TimeField(), bytes, size);
    return at ? ItemCast<CBarItem>(at) : nullptr;
}

CBarItem* CTrkBar::InsertBuffer(int time, const HandleBuffer& buffer) {
    const std::uint32_t bytes = buffer.GetSize();
    const auto* content = static_cast<const std::uint8_t*>(buffer.GetData());
    if (!content || bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    CBarItem* at = InsertSpace(time, int(bytes));
    if (!at) return nullptr;
    // The buffer's block may have moved no more than ours did not: take its address again.
    std::memcpy(at, buffer.GetData(), bytes);
    return at;
}

bool CTrkBar::InsertCopiesAtTimes(const std::uint8_t* content, const ItemBlock::TimedCopy* copies, int count) {
    return Block()->InsertCopiesAtTimes(content, copies, count);
}

// --- resizing ---------------------------------------------------------------------------------

CBarItem* CTrkBar::ResizeItem(CBarItem* record, int delta) {
    CScoreItem* r = Block()->ResizeRecord(record, delta);
    return r ? static_cast<CBarItem*>(r) : nullptr;
}

CBarItem* CTrkBar::DuplicateItem(CBarItem* record) {
    CScoreItem* r = Block()->DuplicateRecord(record);
    return r ? static_cast<CBarItem*>(r) : nullptr;
}

CBarItem* CTrkBar::ResizeNote(CBarItem* note, const void* heads, int delta) {
    if (!note) return nullptr;
    const int size = note->RecordSizeField();
    const int count = rec::Get<std::uint8_t>(note, entry::kHeadCount);
    const int headsEnd = entry::kHeads + entry::kHeadSize * count;
    const bool marks = ((rec::Get<std::uint8_t>(note, kNoteMarkByte) >> 1) & 7) != 0;
    // A note whose heads do not lie inside it, or a count that would leave the byte, is refused.
    if (headsEnd > size || count + delta < 0 || count + delta > 255) return nullptr;
    const int bytes = entry::kHeadSize * delta;
    if (delta >= 0) {
        // Heads that go where the record ends (no marks behind them) are written into its growth
        // as it opens, not zeroed first.
        if (heads && !marks && headsEnd == size) {
            CScoreItem* r = Block()->ResizeRecord(note, bytes, heads);
            if (!r) return nullptr;
            auto* n = static_cast<CBarItem*>(r);
            rec::Put<std::uint8_t>(n, entry::kHeadCount, std::uint8_t(count + delta));
            return n;
        }
        CBarItem* n = ResizeItem(note, bytes);
        if (!n) return nullptr;
        std::uint8_t* p = n->Bytes();
        if (marks && bytes) std::memmove(p + headsEnd + bytes, p + headsEnd, std::size_t(size - headsEnd));
        if (bytes) {
            if (heads)
                std::memcpy(p + headsEnd, heads, std::size_t(bytes));
            else
                std::memset(p + headsEnd, 0, std::size_t(bytes));
        }
        rec::Put<std::uint8_t>(n, entry::kHeadCount, std::uint8_t(count + delta));
        return n;
    }
    // Shrinking: the marks move down over the last heads before the record's end is cut.
    std::uint8_t* p = note->Bytes();
    std::vector<std::uint8_t> saved;
    if (marks) {
        saved.assign(p + headsEnd + bytes, p + headsEnd);
        std::memmove(p + headsEnd + bytes, p + headsEnd, std::size_t(size - headsEnd));
    }
    CBarItem* n = ResizeItem(note, bytes);
    if (!n) {
        if (marks) {
            std::memmove(p + headsEnd, p + headsEnd + bytes, std::size_t(size - headsEnd));
            std::memcpy(p + headsEnd + bytes, saved.data(), saved.size());
        }
        return nullptr;
    }
    rec::Put<std::uint8_t>(n, entry::kHeadCount, std::uint8_t(count + delta));
    return n;
}

// --- compaction -------------------------------------------------------------------------------

bool CTrkBar::CompactRun(void (*each)(void* context, CBarItem* item), void* context) {
    if (!each) return CompactVisiting([](CBarItem*) {});
    return CompactVisiting([each, context](CBarItem* item) { each(context, item); });
}

// --- sorting ----------------------------------------------------------------------------------

bool CTrkBar::ItemGoesAfter(CBarItem* a, CBarItem* b) {
    // Removed records go first.
    if (!a->IsRemoved() && b->IsRemoved()) return true;
    if (a->IsRemoved() && !b->IsRemoved()) return false;
    // Other items come before the notes and rests of their time; notes by their first head's
    // play start; rests keep their place among notes.
    if (a->IsNoteRestOrRawNote()) {
        if (!b->IsNoteRestOrRawNote()) return true;
        if (a->IsRest() || b->IsRest()) return false;
        return FirstHeadStart(a) > FirstHeadStart(b);
    }
    // Clefs, key signatures and ottavas come first.
    if (IsClefKeyOrOttava(b)) return !IsClefKeyOrOttava(a);
    // The longer tuplet first.
    if (a->IsTuplet()) {
        if (!b->IsTuplet()) return false;
        return a->GetEndPosition() < b->GetEndPosition();
    }
    // A dynamic before a hairpin.
    if (a->IsCresc()) return b->IsDynamic();
    return false;
}

void CTrkBar::SortItems() {
    // An exchange sort that swaps the first pair out of order in the run, again and again: it
    // needs no memory but the one scratch record, and each swap puts one pair in order for good,
    // so it ends. The pairs before a swap were found in order and the swap leaves them, so the
    // next pair out of order can only be the one just in front of it: the walk steps back one
    // record (from the starts it noted) instead of starting again from the run's first record,
    // which made a bar in reverse order cost the cube of its records. The order at one time is
    // not transitive (rests keep their place among notes), so which pairs are swapped, and in
    // what order, is what decides the result: stepping back swaps the same pairs in the same
    // order as starting again did. Past the starts it can note it steps back to the last one
    // noted (every pair in front of a swap is in order, so any record before it will do).
    std::uint8_t* base = Block()->Address();
    const std::uint32_t length = GetRunLength();
    if (!base) return;
    constexpr int kNoted = 512;
    std::uint32_t starts[kNoted];
    int noted = 0;
    // The second record of a pair in order is the first of the next: its size, read and found
    // whole and not the end record, is carried over.
    std::uint32_t at = 0;
    int sa = RecordSizeAt(base, at, length);
    for (;;) {
        if (!sa || IsEndRecord(base + at)) return;
        const std::uint32_t bAt = at + std::uint32_t(sa);
        const int sb = RecordSizeAt(base, bAt, length);
        if (!sb || IsEndRecord(base + bAt)) return;
        CBarItem* a = ItemAt(base, at);
        CBarItem* b = ItemAt(base, bAt);
        const int ta = a->TimeField(), tb = b->TimeField();
        if (ta > tb || (ta == tb && ItemGoesAfter(a, b))) {
            std::memcpy(g_sortScratch, base + at, std::size_t(sa));
            std::memmove(base + at, base + bAt, std::size_t(sb));
            std::memcpy(base + at + sb, g_sortScratch, std::size_t(sa));
            at = noted > 0 ? starts[--noted] : 0;
            sa = RecordSizeAt(base, at, length);
            continue;
        }
        if (noted < kNoted) starts[noted++] = at;
        at = bAt;
        sa = sb;
    }
}

// --- counts -----------------------------------------------------------------------------------

bool CTrkBar::HasOtherVoice(int voice) const {
    // The eight voices' bytes read as one word, the voice's own byte masked out: every chord's
    // stem update asks.
    static_assert(kVoiceCount == 8);
    std::uint64_t used = rec::Get<std::uint64_t>(this, kVoiceUsed);
    if (voice >= 0 && voice < kVoiceCount) {
        std::uint8_t own[kVoiceCount] = {};
        own[voice] = 0xFF;
        std::uint64_t mask = 0;
        std::memcpy(&mask, own, sizeof mask);
        used &= ~mask;
    }
    return used != 0;
}

int CTrkBar::GetVoiceStats(VoiceStats* stats, bool notesOnly) {
    VoiceStats local;
    VoiceStats& s = stats ? *stats : local;
    s = VoiceStats{};
    for (int v = 0; v < kVoiceCount; ++v) SetVoiceUsed(v, 0);
    // The voices' staff positions only for a caller that reads them (each is a question to the
    // record's class); the walk takes one form for each kind of caller.
    const auto walk = [&](auto averages) {
        trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* item) {
            if (item->IsRemoved() || !(item->IsNote() || (!notesOnly && item->IsRest()))) return true;
            const int v = item->VoiceField();
            SetVoiceUsed(v, 1);
            s.voice[v].count = std::uint16_t(s.voice[v].count + 1);
            if constexpr (decltype(averages)::value)
                s.voice[v].average = std::int16_t(s.voice[v].average + item->GetStaffPos(0));
            return true;
        });
    };
    if (stats)
        walk(std::true_type{});
    else
        walk(std::false_type{});
    for (auto& voice : s.voice) {
        if (!voice.count) continue;
        s.voicesInUse = std::uint16_t(s.voicesInUse + 1);
        const auto count = std::int16_t(voice.count);
        const auto sum = std::int16_t(voice.average + count / 2 - 1);
        voice.average = count > 0 ? std::int16_t(sum / count) : std::int16_t(0);
    }
    if (s.voicesInUse == 0) {
        s.voice[0].count = 1;
        s.voicesInUse = 1;
    }
    return s.voicesInUse;
}

bool CTrkBar::IsSpanFree(int voice, int time, int length) {
    const int end = time + length;
    bool answer = true;
    trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* item) {
        if (item->IsRemoved() || !item->IsNote() || item->VoiceField() != voice) return true;
        const int start = item->TimeField();
        if (start <= time) {
            const int noteEnd = int(NoteEndTime(*item));
            if (start == time) {
                answer = noteEnd == end;
                return false;
            }
            if (noteEnd > time) {
                answer = false;
                return false;
            }
        } else if (start < end) {
            answer = false;
            return false;
        }
        return true;
    });
    return answer;
}
