// Walking an item run by offsets, never past its length: what the bar of a track's operations
// share. A record is taken only when its 16-byte head lies inside the run and the record lies
// whole inside it; a walk ends at the first end record, or where a record cannot be taken.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/BarItem.h"
#include "model/ModelGlobals.h"
#include "model/TrkBar.h"

namespace trkbar {

// The record's size when the record at `at` can be taken, else 0.
inline int RecordSizeAt(const std::uint8_t* base, std::uint32_t at, std::uint32_t length) {
    if (!base || at >= length || length - at < std::uint32_t(CBarItem::kHeadEnd)) return 0;
    const int size = rec::Get<std::int16_t>(base + at, rec::kSize);
    if (size < kRecordHeadSize || std::uint32_t(size) > length - at) return 0;
    return size;
}

inline bool IsEndRecord(const std::uint8_t* record) { return record[rec::kType] == 255; }

inline CBarItem* ItemAt(std::uint8_t* base, std::uint32_t at) { return ItemCast<CBarItem>(base + at); }

// Calls f(item) for every record before the end record, in run order, until f returns false.
// f must not change the run's length.
template <typename F>
void ForEachRecord(std::uint8_t* base, std::uint32_t length, F&& f) {
    for (std::uint32_t at = 0;;) {
        const int size = RecordSizeAt(base, at, length);
        if (!size || IsEndRecord(base + at) || !f(ItemAt(base, at))) return;
        at += std::uint32_t(size);
    }
}

// The offset of the run's end record, or -1 when no end record can be reached.
inline std::int64_t EndRecordOffset(const std::uint8_t* base, std::uint32_t length) {
    for (std::uint32_t at = 0;;) {
        const int size = RecordSizeAt(base, at, length);
        if (!size) return -1;
        if (IsEndRecord(base + at)) return at;
        at += std::uint32_t(size);
    }
}

// Calls f(item) for every live record of a bar of a track, in run order (nothing without a run).
template <typename F>
void ForEachLiveItem(CTrkBar* tb, F&& f) {
    CBarItem* items = tb ? tb->GetItems() : nullptr;
    if (!items) return;
    ForEachRecord(reinterpret_cast<std::uint8_t*>(items), tb->GetRunLength(), [&](CBarItem* item) {
        if (!item->IsRemoved()) f(item);
        return true;
    });
}

// The one record of a bar of a track whose run holds a single record before its end record, a
// live one; null for any other run (none, more records, a removed one among them).
inline CBarItem* OnlyLiveRecord(CTrkBar* tb) {
    CBarItem* items = tb ? tb->GetItems() : nullptr;
    if (!items) return nullptr;
    auto* base = reinterpret_cast<std::uint8_t*>(items);
    const std::uint32_t length = tb->GetRunLength();
    const int size = RecordSizeAt(base, 0, length);
    if (!size || IsEndRecord(base)) return nullptr;
    const int next = RecordSizeAt(base, std::uint32_t(size), length);
    if (!next || !IsEndRecord(base + size) || items->IsRemoved()) return nullptr;
    return items;
}

}  // namespace trkbar

// The compaction (see CTrkBar::CompactVisiting), here so that `each` is compiled into its walk:
// handed over through a function pointer, every record's call kept the visitor's findings in
// memory. With each record's class behaviour asked once for a stretch of one class, that took
// 14 M of a track removal's 182 M instructions on 64 x 1,000.
template <class F>
bool CTrkBar::CompactVisiting(F&& each, bool* untouched) {
    using trkbar::IsEndRecord;
    using trkbar::ItemAt;
    using trkbar::RecordSizeAt;
    std::uint8_t* base = Block()->Address();
    const std::uint32_t length = GetRunLength();
    if (!base) return false;

    // 1. The first removed record; every record passed loses its scratch mark. The live records
    // in front of the first removed one or the first that asks for another size are fitted as
    // they stand: they are handed over here, and step 4 goes on behind them (a second walk over
    // every record of every run was a sixth of a track removal at 64 x 1,000). The removal in
    // step 2 leaves the records in front of the first removed one where they are.
    // Each record's size asked of its class's behaviour, found once for a stretch of records of
    // one class.
    std::uint32_t askedClass = 0;
    const ScoreItemBehaviour* asked = nullptr;
    const auto wantedSize = [&](CBarItem* item) {
        const std::uint32_t c = item->ClassIndex();
        if (!asked || c != askedClass) {
            askedClass = c;
            asked = &item->Behaviour();
        }
        return asked->GetWantedSize(*item);
    };
    if (untouched) *untouched = false;
    std::uint32_t at = 0;
    std::uint32_t fitted = 0;  // the records in front of it are fitted and handed over
    bool fitting = true;
    bool found = false;
    std::uint8_t scratch = 0;  // the scratch marks cleared
    for (;;) {
        const int size = RecordSizeAt(base, at, length);
        if (!size) return false;  // a run without a reachable end record is left alone
        CBarItem* item = ItemAt(base, at);
        const std::uint8_t flags = item->FlagsB();
        scratch |= std::uint8_t(flags & CBarItem::kScratchBit);
        item->SetFlagsB(std::uint8_t(flags & ~CBarItem::kScratchBit));
        if (IsEndRecord(base + at)) break;
        if (item->IsRemoved()) {
            found = true;
            break;
        }
        if (fitting) {
            if (wantedSize(item) == size) {
                each(item);
                fitted = at + std::uint32_t(size);
            } else {
                fitting = false;
            }
        }
        at += std::uint32_t(size);
    }

    if (found) {
        // 2. Copy each stretch of live records down over the removed ones.
        std::uint32_t dest = at;
        std::uint32_t scan = at;
        bool ended = false;
        while (!ended) {
            int size;
            while ((size = RecordSizeAt(base, scan, length)) && !IsEndRecord(base + scan) && ItemAt(base, scan)->IsRemoved())
                scan += std::uint32_t(size);
            if (!size || IsEndRecord(base + scan)) break;
            const std::uint32_t start = scan;
            while ((size = RecordSizeAt(base, scan, length)) && !IsEndRecord(base + scan) && !ItemAt(base, scan)->IsRemoved())
                scan += std::uint32_t(size);
            if (!size) ended = true;  // the walk lost the run: keep what is whole and end it here
            std::memmove(base + dest, base + start, scan - start);
            dest += scan - start;
        }
        // 3. A fresh end record behind the last live one; the block shrinks to fit (unless the
        // blocks keep their size, see ModelGlobals::runBlocksKept).
        CBarItem::Construct(base + dest);
        const std::uint32_t newLength = dest + kEndRecordSize;
        if (g_model.runBlocksKept > 0 || !Block()->Resize(newLength)) SetRunLength(newLength);
    }

    // Every record handed over as it stood, and no mark cleared: nothing was written.
    if (untouched && !found && fitting && !scratch) {
        *untouched = true;
        return true;
    }

    // 4. Every record behind those step 1 fitted takes the size it asks for; the first failure
    // stops the fitting. The block moves only when it shrank in step 2 or a record is resized:
    // its address is looked up again only then.
    at = fitted;
    if (found) base = Block()->Address();
    for (;;) {
        const int size = RecordSizeAt(base, at, GetRunLength());
        if (!size) return false;
        if (IsEndRecord(base + at)) return true;
        CBarItem* item = ItemAt(base, at);
        if (!item->IsRemoved()) {
            const int wanted = wantedSize(item);
            if (wanted != size) {
                item = ResizeItem(item, wanted - size);
                if (!item) return false;
                base = Block()->Address();
                at = std::uint32_t(item->Bytes() - base);
                at += std::uint32_t(item->RecordSizeField());
                each(item);
                continue;
            }
            each(item);
        }
        at += std::uint32_t(size);
    }
}
