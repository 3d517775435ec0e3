// The copy side of the clipboard: the clip block's header, bar stream and track stream.
#include "edit/ClipboardWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "model/Bar.h"
#include "model/Clef.h"
#include "model/EditTask.h"
#include "model/ItemArray.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kOutOfMemory = 100;
constexpr int kFirstMidiDataType = 170;
// The bits a copied tempo mark carries in its second flag byte.
constexpr std::uint8_t kCopiedTempoBits = 0x05;

// The largest block a handle holds.
constexpr std::size_t kMostBlockBytes = 0x7FFFFFFFu;

// A note's or rest's length rounded to whole ticks, as lround(NoteDuration) gives it. Without a
// tuplet or a half flag the length is whole ticks already (the bar's length, or the value's ticks,
// the first dot adding half of them and each further dot half what the one before it added, in
// whole ticks) and is counted here in integers; a tuplet or a half flag divides it and it is
// rounded from the fraction (through the fraction the lengths took 13.8 M of the 57 M
// instructions of an edit's copy of every note of 64 x 1,000).
inline int RoundedLength(const CRawHead& item, int barLength) {
    if (item.TupletCount() != 0 || item.HasHalfFlag()) return int(std::lround(NoteDuration(item, barLength)));
    const int code = item.NoteValue();
    if (code == 0) return barLength;
    int ticks = CRawHead::kValueTicks[std::min(code, 8)];
    int half = ticks / 2;
    for (int i = item.DotCount(); i > 0; --i) {
        ticks += half;
        half /= 2;
    }
    return ticks;
}
}  // namespace

// The clip block as it is written: a handle's bytes, locked meanwhile, each byte written once
// where it stays. Its room is made once for the most the copy can take and the block is cut to
// what the copy took when it is done: a copy of a whole large score neither grows the block step
// by step nor copies it from one buffer to another.
class ClipboardWriter::Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (!handle) return;
        if (data) UnlockHandle(handle);
        FreeHandle(handle);
    }

    // The header's block, as the copy's first allocation; false when memory runs out.
    bool Open() {
        handle = AllocHandle(ClipHeader::kSize);
        if (!handle) return false;
        data = static_cast<std::uint8_t*>(LockHandle(handle));
        room = ClipHeader::kSize;
        return data != nullptr;
    }
    // Room for n bytes in all; throws std::bad_alloc when memory runs out.
    void Reserve(std::size_t n) {
        if (n <= room) return;
        if (n > kMostBlockBytes) throw std::bad_alloc();
        UnlockHandle(handle);
        data = nullptr;
        const int failed = ResizeHandle(&handle, std::uint32_t(n));
        data = static_cast<std::uint8_t*>(LockHandle(handle));
        if (failed || !data) throw std::bad_alloc();
        room = n;
    }
    std::size_t Size() const { return size; }
    std::uint8_t* At(std::size_t offset) { return data + offset; }
    void Append(const void* p, std::size_t n) {
        // Beyond the room made at the start only when a run holds more than its length says.
        if (size + n > room) Reserve(std::max(size + n, std::min(2 * room, kMostBlockBytes)));
        std::memcpy(data + size, p, n);
        size += n;
    }
    template <typename T>
    void AppendValue(T v) {
        Append(&v, sizeof v);
    }
    // The block cut to the bytes written and handed over (the caller owns it); 0 when memory
    // runs out.
    HGLOBAL Finish() {
        UnlockHandle(handle);
        data = nullptr;
        if (ResizeHandle(&handle, std::uint32_t(size)) != 0) return 0;
        const HGLOBAL done = handle;
        handle = 0;
        return done;
    }

private:
    HGLOBAL handle = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0, room = 0;
};

template <typename T>
void ClipboardWriter::Put(int offset, T v) {
    std::memcpy(header + offset, &v, sizeof v);
}
template <typename T>
T ClipboardWriter::Get(int offset) const {
    T v;
    std::memcpy(&v, header + offset, sizeof v);
    return v;
}

bool ClipboardWriter::InRange(int bar, int position) const {
    return (bar > lower[kExtentBar] || position >= lower[kExtentPosition]) &&
           (bar < upper[kExtentBar] || position <= upper[kExtentPosition]);
}

bool ClipboardWriter::Copy(CZelDoc& document) {
    // The clipboard's block stays until the new one exists: a copy that fails keeps it.
    Block block;
    if (!block.Open()) return false;
    score = document.GetScore();
    if (CSelect* sel = document.GetSelection())
        for (int i = 0; i < 6; ++i) {
            lower[i] = sel->lower[i];
            upper[i] = sel->upper[i];
        }
    std::memset(header, 0, sizeof header);
    Put<std::uint16_t>(ClipHeader::kHeaderSize, ClipHeader::kSize);
    Put<std::uint16_t>(ClipHeader::kSourceVersion, document.version);
    Put<std::uint16_t>(ClipHeader::kNeededVersion, ClipHeader::kRequiredVersion);
    Put<std::int16_t>(ClipHeader::kFirstTrack, 32767);
    Put<std::int16_t>(ClipHeader::kFirstBar, lower[kExtentBar]);
    Put<std::int16_t>(ClipHeader::kFirstTime, 32767);
    Put<std::int16_t>(ClipHeader::kFirstVoice, 32767);
    Put<std::int16_t>(ClipHeader::kLastTrack, -32767);
    Put<std::int16_t>(ClipHeader::kLastBar, -32767);
    Put<std::int16_t>(ClipHeader::kLastVoice, -32767);
    Put<std::int32_t>(ClipHeader::kStart, 32767);

    std::size_t barBytes = 0;
    bool built = false;
    try {
        built = score && Build(block, &barBytes);
    } catch (const std::bad_alloc&) {
        built = false;
    }
    HGLOBAL output = 0;
    if (built) {
        const std::size_t trackBytes = block.Size() - ClipHeader::kSize - barBytes;
        Put<std::uint32_t>(ClipHeader::kBarStreamLength, std::uint32_t(barBytes));
        Put<std::uint32_t>(ClipHeader::kTrackStreamLength, std::uint32_t(trackBytes));
        std::memcpy(block.At(0), header, ClipHeader::kSize);
        output = block.Finish();
    }
    if (!output) {
        g_platform.errorCode = kOutOfMemory;
        ReportErrorCode(kOutOfMemory);
        return false;
    }
    fw::TheClipboard().Adopt(kTag, output);
    return true;
}

std::size_t ClipboardWriter::MostStreamBytes() const {
    const int trackCount = std::min<int>(score->GetTrackCount(), ClipHeader::kTracks);
    const int firstBar = std::max<int>(lower[kExtentBar], 0);
    const int lastBar = std::min<int>(upper[kExtentBar], score->GetBarCount() - 1);
    const int firstTrack = std::max<int>(lower[kExtentTrack], 0);
    const int lastTrack = std::min<int>(upper[kExtentTrack], trackCount - 1);
    std::size_t most = 0;
    for (int b = firstBar; b <= lastBar; ++b) {
        CBar* bar = score->GetBar(b);
        CItemArray* own = bar->GetItemArray();
        const int count = own ? own->GetCount() : 0;
        most += std::size_t(bar->RecordSizeField()) + sizeof(std::uint16_t) + sizeof(std::uint32_t);
        if (count)
            most += std::size_t(static_cast<const std::uint8_t*>(own->GetAt(count)) - static_cast<const std::uint8_t*>(own->GetAt(0)));
    }
    for (int t = firstTrack; t <= lastTrack; ++t)
        for (int b = firstBar; b <= lastBar; ++b)
            if (CTrkBar* tb = score->GetTrkBar(t, b))
                most += std::size_t(tb->RecordSizeField()) + tb->GetRunLength() + CBarItem::kSize;
    return most;
}

bool ClipboardWriter::Build(Block& out, std::size_t* barBytes) {
    out.Reserve(std::min(ClipHeader::kSize + MostStreamBytes(), kMostBlockBytes));
    out.Append(header, ClipHeader::kSize);   // its room: the header is written last
    const int trackCount = std::min<int>(score->GetTrackCount(), ClipHeader::kTracks);
    const int firstBar = std::max<int>(lower[kExtentBar], 0);
    const int lastBar = std::min<int>(upper[kExtentBar], score->GetBarCount() - 1);
    // The clef, key and transposition in force at the start of the first bar, per track.
    for (int t = 0; t < trackCount; ++t) {
        int clef = 0, key = 0;
        if (CTrkBar* tb = score->GetTrkBar(t, firstBar)) {
            tb->SetCurrent();
            tb->GetClefAndKeyAt(0, &clef, &key);
        }
        header[ClipHeader::kClef + t] = std::uint8_t(clef);
        header[ClipHeader::kKey + t] = std::uint8_t(key);
        CTrack* track = score->GetTrack(t);
        header[ClipHeader::kTransposition + t] =
            track && track->IsTransposedDisplay() ? std::uint8_t(track->GetTransposition()) : 0;
    }
    for (int b = firstBar; b <= lastBar; ++b) WriteBar(b, out);
    *barBytes = out.Size() - ClipHeader::kSize;
    // Each bar's meter and length, read once for every track: the copy changes no bar (each
    // track bar looked its bar up twice, 4 M of the 69 M instructions of the copy of every note
    // of 64 x 1,000).
    const std::size_t barCount = lastBar >= firstBar ? std::size_t(lastBar - firstBar + 1) : 0;
    std::vector<int> meterLengths(barCount), barLengths(barCount);
    for (std::size_t i = 0; i < barCount; ++i) {
        CBar* bar = score->GetBar(firstBar + int(i));
        meterLengths[i] = bar->GetMeterLength();
        barLengths[i] = bar->GetLength();
    }

    const int firstTrack = std::max<int>(lower[kExtentTrack], 0);
    const int lastTrack = std::min<int>(upper[kExtentTrack], trackCount - 1);
    CTrkBar* lastCopied = nullptr;
    // Each track bar's copy ends with the same end record: made once.
    static_assert(sizeof endRecord == CBarItem::kSize);
    std::memset(endRecord, 0, sizeof endRecord);
    CBarItem::Construct(endRecord);
    for (int t = firstTrack; t <= lastTrack; ++t) {
        Put<std::int16_t>(ClipHeader::kLastVoice, -32767);
        trackNoteSeen = false;
        previousVoice = -1;
        std::int32_t barStart = 0;
        for (int b = firstBar; b <= lastBar; ++b) {
            const std::size_t i = std::size_t(b - firstBar);
            if (CTrkBar* tb = CopyTrackBar(t, b, barStart, barLengths[i], out)) lastCopied = tb;
            barStart += meterLengths[i];
        }
    }
    // The track bars are copied without being made current (a note's length reads its bar's
    // length alone, given to it): the last one copied is made current, as the copy leaves it.
    if (lastCopied) lastCopied->SetCurrent();
    if (latestNoteEnd != -2147483647)
        Put<std::int32_t>(ClipHeader::kNoteSpan, latestNoteEnd - Get<std::int32_t>(ClipHeader::kStart));
    if (latestItemEnd != -2147483647)
        Put<std::int32_t>(ClipHeader::kTotalSpan, latestItemEnd - Get<std::int16_t>(ClipHeader::kFirstTime));
    return true;
}

void ClipboardWriter::WriteBar(int b, Block& out) {
    CBar* bar = score->GetBar(b);
    out.Append(bar, std::size_t(bar->RecordSizeField()));
    CItemArray* own = bar->GetItemArray();
    const int count = own ? own->GetCount() : 0;
    const std::uint8_t* first = count ? static_cast<const std::uint8_t*>(own->GetAt(0)) : nullptr;
    const std::uint8_t* end = count ? static_cast<const std::uint8_t*>(own->GetAt(count)) : nullptr;
    const std::uint32_t bytes = first && end ? std::uint32_t(end - first) : 0;
    out.AppendValue<std::uint16_t>(std::uint16_t(count));
    out.AppendValue<std::uint32_t>(bytes);
    if (bytes) out.Append(first, bytes);
    for (int i = 0; i < count; ++i) {
        auto* item = static_cast<CBarItem*>(own->GetAt(i));
        if (!item || item->IsRemoved() || !item->IsSelectedBit()) continue;
        if (item->IsTempo() || item->IsText()) {
            header[ClipHeader::kHasItems] = 1;
            Put<std::int16_t>(ClipHeader::kLastBar, std::max<std::int16_t>(Get<std::int16_t>(ClipHeader::kLastBar), std::int16_t(b)));
        }
    }
}

// Written into the walk of each track bar's records. The track bar's track and bar go into the
// header's first and last track and bar with its first item alone: its other items give the
// same (a call for each item, each giving them again, was 8 M of the 69 M instructions of the
// copy of every note of 64 x 1,000).
[[gnu::always_inline]] inline void ClipboardWriter::Note(int t, int b, std::int32_t barStart, int barLength, CBarItem* item,
                                                         bool firstOfTrackBar) {
    const int time = item->TimeField();
    const int voice = item->VoiceField();
    header[ClipHeader::kHasItems] = 1;
    if (firstOfTrackBar && b < Get<std::int16_t>(ClipHeader::kFirstBar)) Put<std::int16_t>(ClipHeader::kFirstBar, std::int16_t(b));
    if (!noteSeen && b == Get<std::int16_t>(ClipHeader::kFirstBar) && time < Get<std::int16_t>(ClipHeader::kFirstTime))
        Put<std::int16_t>(ClipHeader::kFirstTime, std::int16_t(time));
    Put<std::int16_t>(ClipHeader::kFirstVoice, std::min<std::int16_t>(Get<std::int16_t>(ClipHeader::kFirstVoice), std::int16_t(voice)));
    if (firstOfTrackBar) {
        Put<std::int16_t>(ClipHeader::kFirstTrack, std::min<std::int16_t>(Get<std::int16_t>(ClipHeader::kFirstTrack), std::int16_t(t)));
        Put<std::int16_t>(ClipHeader::kLastBar, std::max<std::int16_t>(Get<std::int16_t>(ClipHeader::kLastBar), std::int16_t(b)));
        Put<std::int16_t>(ClipHeader::kLastTrack, std::max<std::int16_t>(Get<std::int16_t>(ClipHeader::kLastTrack), std::int16_t(t)));
    }
    Put<std::int16_t>(ClipHeader::kLastVoice, std::max<std::int16_t>(Get<std::int16_t>(ClipHeader::kLastVoice), std::int16_t(voice)));

    const bool midiData = item->TypeCode() >= kFirstMidiDataType;
    const bool noteOrRest = item->IsNoteRestOrRawNote();
    int end = time;
    if (noteOrRest) end = time + RoundedLength(*static_cast<const CRawHead*>(item), barLength) - 1;
    if (!midiData && noteOrRest) {
        if (!noteSeen) {
            Put<std::int16_t>(ClipHeader::kFirstTime, std::int16_t(time));
            Put<std::int32_t>(ClipHeader::kStart, barStart + time);
            noteSeen = true;
        } else if (trackNoteSeen && voice != previousVoice) {
            header[ClipHeader::kSeveralVoices + t] = 1;
        }
        trackNoteSeen = true;
        previousVoice = voice;
        if (!item->IsRawNote()) header[ClipHeader::kHasNotes] = 1;
        latestNoteEnd = std::max(latestNoteEnd, barStart + end);
    } else if (midiData && !noteSeen && Get<std::int32_t>(ClipHeader::kStart) == 32767) {
        Put<std::int32_t>(ClipHeader::kStart, barStart + time);
    }
    if (noteOrRest || !noteSeen) {
        Put<std::int16_t>(ClipHeader::kLongestEnd, std::max<std::int16_t>(Get<std::int16_t>(ClipHeader::kLongestEnd), std::int16_t(end)));
        latestItemEnd = std::max(latestItemEnd, barStart + end);
    }
}

CTrkBar* ClipboardWriter::CopyTrackBar(int t, int b, std::int32_t barStart, int barLength, Block& out) {
    CTrkBar* tb = score->GetTrkBar(t, b);
    if (!tb) return nullptr;
    const std::size_t recordAt = out.Size();
    out.Append(tb, std::size_t(tb->RecordSizeField()));
    const std::size_t runAt = out.Size();
    CBarItem* item = tb->GetItems();
    bool noted = false;
    for (; item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved()) continue;
        const bool selected = item->IsSelectedBit();
        if (item->IsClef() || item->IsKeySig()) {
            if (!InRange(b, item->PositionField())) continue;
            if (!trackNoteSeen) {
                if (item->IsClef()) header[ClipHeader::kClef + t] = static_cast<CClef*>(item)->GetCode();
                else header[ClipHeader::kKey + t] = static_cast<CKeySig*>(item)->GetKey();
            }
            out.Append(item, std::size_t(item->RecordSizeField()));
        } else if (!selected) {
            continue;
        } else if (item->IsTempo()) {
            const std::size_t at = out.Size();
            out.Append(item, std::size_t(item->RecordSizeField()));
            *out.At(at + CBarItem::kFlagsB) |= kCopiedTempoBits;
            continue;
        } else if (item->IsNoteOrRawNote() && static_cast<CRawNote*>(item)->HeadCountField() >= 2) {
            // A chord gives only its selected heads, with every mark.
            auto* note = static_cast<CRawNote*>(item);
            const std::size_t at = out.Size();
            out.Append(note, CRawNote::kHeads);
            int kept = 0;
            for (int k = 0; k < note->HeadCountField(); ++k)
                if (note->Head(k)->IsSelected()) {
                    out.Append(note->Head(k), NoteHead::kSize);
                    ++kept;
                }
            // The marks follow the heads, each led by its size; none reaches past the record.
            const auto* marks = reinterpret_cast<const std::uint8_t*>(note->Head(note->HeadCountField()));
            const auto* recordEnd = reinterpret_cast<const std::uint8_t*>(note) + note->RecordSizeField();
            std::size_t markBytes = 0;
            for (int m = 0; m < note->MarkCount(); ++m) {
                std::uint16_t size = 0;
                if (marks + markBytes + sizeof size > recordEnd) break;
                std::memcpy(&size, marks + markBytes, sizeof size);
                if (size == 0 || marks + markBytes + size > recordEnd) break;
                markBytes += size;
            }
            out.Append(marks, markBytes);
            *out.At(at + CRawNote::kHeadCount) = std::uint8_t(kept);
            const std::int16_t size = std::int16_t(out.Size() - at);
            std::memcpy(out.At(at + rec::kSize), &size, sizeof size);
        } else {
            out.Append(item, std::size_t(item->RecordSizeField()));
        }
        Note(t, b, barStart, barLength, item, !noted);
        noted = true;
    }
    out.Append(endRecord, sizeof endRecord);
    // The copy's run is the bytes that follow it: its length, and no block of its own.
    const std::uint32_t runLength = std::uint32_t(out.Size() - runAt);
    std::memcpy(out.At(recordAt + CTrkBar::kRun), &runLength, sizeof runLength);
    const std::uint32_t none = 0;
    std::memcpy(out.At(recordAt + CTrkBar::kRunHandle), &none, sizeof none);
    std::memcpy(out.At(recordAt + CTrkBar::kRunAddress), &none, sizeof none);
    std::memcpy(out.At(recordAt + CTrkBar::kSideBuffer), &none, sizeof none);
    return tb;
}
