// The bar of a track: construction, copy and release, and its operations on the class slots.
#include "model/TrkBar.h"

#include <algorithm>
#include <cstring>

#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreDocument.h"
#include "model/Bar.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBarStandIns.h"
#include "model/TrkBarWalk.h"
#include "framework/Memory.h"
#include "framework/Window.h"
#include "model/TieType.h"
#include "model/TrkBarEntryFields.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/Port.h"

namespace {

// Tuplet members: the in-tuplet bit of byte 18 and the copy of the tuplet's numbers.
// The tuplet record's fields behind the item head's size, type and scale.
constexpr int kTupletBody = 8;

}  // namespace

CTrkBar* CTrkBar::Construct(void* record) {
    auto* bar = ItemCast<CTrkBar>(record);
    ConstructClass(kTypeCode, bar);
    std::memset(bar->Bytes() + kSideBuffer, 0, kSize - kSideBuffer);
    return bar;
}

bool CTrkBar::Init(int track, int bar) {
    InitForRead(track, bar);
    std::uint8_t end[kEndRecordSize];
    return InsertCopy(CBarItem::Construct(end)) != nullptr;
}

void CTrkBar::InitForRead(int track, int bar) {
    SetTrackByte(track);
    SetIndex(bar);
    Block()->Clear();
    std::memset(Bytes() + kSideBuffer, 0, kSize - kSideBuffer);
}

bool CTrkBar::CopyTo(CTrkBar* target, RunCopyPlace* place) {
    if (!target || target == this) return true;
    // A bar whose block was given away keeps its length but has nothing to copy.
    const std::uint8_t* run = Block()->Address();
    std::uint32_t length = run ? GetRunLength() : 0;
    if (run) length = std::min(length, GetHandleSize(GetRunHandle()));
    if (!CopyRunInto(target, run, length, place)) return false;
    target->SetIndex(GetBarIndex());
    target->SetTrackByte(GetTrackIndex());
    return true;
}

bool CTrkBar::CopyRunInto(CTrkBar* target, const std::uint8_t* run, std::uint32_t length, RunCopyPlace* place) {
    HGLOBAL copy = 0;
    if (length >= 1) {
        void* data = nullptr;
        if (place) {
            // A new shared run (at most 16 MB) has room for the rest of the series; the copy
            // comes locked, as the one made alone is locked below.
            const std::uint64_t room = std::max<std::uint64_t>(place->left, length);
            copy = AllocHandleAfter(place->last, length, std::uint32_t(std::min(room, RunCopyPlace::kMostRoom)), &data);
        } else {
            copy = AllocHandle(length);
            if (copy) data = LockHandle(copy);
        }
        if (!copy) return false;
        std::memcpy(data, run, length);
        if (place) {
            place->last = copy;
            place->left -= std::min<std::uint64_t>(place->left, fw::GlobalSharedRoom(length));
        }
    }
    TakeRunCopy(target, copy, length);
    return true;
}

void CTrkBar::TakeRunCopy(CTrkBar* target, HGLOBAL copy, std::uint32_t length) {
    target->Release(true);
    target->Block()->Clear();
    rec::Put<std::uint32_t>(target, kRunHandle, copy);
    target->SetRunLength(length);
}

void CTrkBar::Release(bool freeBlock) {
    if (freeBlock) {
        FreeHandle(GetRunHandle());
        FreeHandle(GetSideBufferHandle());
    }
    ForgetRuns(Bytes(), 1, kSize);
}

void CTrkBar::ForgetRuns(std::uint8_t* first, int count, int size) {
    static_assert(kRun + ItemBlock::kHandle == kRunHandle && kRun + ItemBlock::kAddress == kRunAddress);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* record = first + std::ptrdiff_t(i) * size;
        // The run's block forgotten (its handle and address slot; the run's length stays), then
        // the side buffer: called one record at a time through Release, the copy of a track's
        // 1,000 bars spent more on the calls than on the writes.
        std::memset(record + kRun + ItemBlock::kHandle, 0, ItemBlock::kSize - ItemBlock::kHandle);
        std::memset(record + kSideBuffer, 0, kSize - kSideBuffer);
    }
}

void CTrkBar::CopyForgettingRuns(std::uint8_t* to, const std::uint8_t* from, int count, int size) {
    // A record of the size the bars of a track have is copied as a fixed size (each copy of a
    // track's array of 1,000 bars was a copy of the whole block, then a second pass over it).
    if (size == kSize) {
        for (int i = 0; i < count; ++i, to += kSize, from += kSize) {
            std::memcpy(to, from, kSize);
            std::memset(to + kRun + ItemBlock::kHandle, 0, ItemBlock::kSize - ItemBlock::kHandle);
            std::memset(to + kSideBuffer, 0, kSize - kSideBuffer);
        }
        return;
    }
    std::memcpy(to, from, std::size_t(count) * std::size_t(size));
    ForgetRuns(to, count, size);
}

// --- context and accessors ---------------------------------------------------------------------

void CTrkBar::SetCurrent() {
    if (g_model.heldCurrent.trkBar == this && g_model.heldCurrent.Stand(this)) {
        // What the bar's making current would set besides stands as it was; the zoom, which
        // drawing sets on its own, is set again as that making current sets it.
        if (g_draw.artist) g_draw.artist->SetZoom(DocZoom(g_model.currentDoc));
        return;
    }
    g_model.currentTrkBar = this;
    CScore* score = g_model.currentScore;
    if (!score) return;
    if (CBar* bar = score->GetBar(GetBarIndex())) bar->MakeCurrent();
    // The track bar's own part, as SetCurrentInCurrentBar sets it (the bar's making current set
    // the score and system).
    score = g_model.currentScore;
    if (!score) return;
    g_model.currentTrack = score->GetTrack(GetTrackIndex());
    CLine* line = g_model.currentLine;
    g_model.currentStaff = line ? line->GetStaff(GetTrackIndex()) : nullptr;
}

void CTrkBar::SetCurrentInCurrentBar() {
    g_model.currentTrkBar = this;
    CScore* score = g_model.currentScore;
    if (!score) return;
    g_model.currentTrack = score->GetTrack(GetTrackIndex());
    CLine* line = g_model.currentLine;
    g_model.currentStaff = line ? line->GetStaff(GetTrackIndex()) : nullptr;
}

void CTrkBar::SetCurrentInCurrentBar(CTrack* track, CStaff* staff) {
    g_model.currentTrkBar = this;
    if (!g_model.currentScore) return;
    g_model.currentTrack = track;
    g_model.currentStaff = staff;
}

HeldCurrentTrkBar::HeldCurrentTrkBar(CTrkBar* tb, bool madeCurrent) : previous_(g_model.heldCurrent) {
    if (!tb) return;
    if (!madeCurrent) tb->SetCurrent();
    // A track bar whose bar, or score, could not be made current is not held: each making current
    // of it is done whole.
    if (g_model.currentTrkBar != tb || !g_model.currentBar || !g_model.currentScore || !g_model.currentDoc) {
        g_model.heldCurrent = {};
        return;
    }
    g_model.heldCurrent = HeldCurrentPointers::Now(tb);
}

HeldCurrentTrkBar::~HeldCurrentTrkBar() { g_model.heldCurrent = previous_; }

CBar* CTrkBar::GetBar() {
    CScore* score = g_model.currentScore;
    if (!score) return nullptr;
    // With no bars pending the bar is read from the bars' array at once, as GetBar reads it.
    if (score->HasPendingBars()) return score->GetBar(GetBarIndex());
    CBarArray* bars = score->GetBarArray();
    const int index = GetBarIndex();
    return (bars && index < bars->GetCount()) ? static_cast<CBar*>(bars->GetAt(index)) : nullptr;
}

CLine* CTrkBar::GetLine() {
    CBar* bar = GetBar();
    return bar ? bar->GetLine() : nullptr;
}

CPage* CTrkBar::GetPage() {
    CLine* line = GetLine();
    return line ? line->GetPage() : nullptr;
}

CStaff* CTrkBar::GetStaff() {
    CLine* line = GetLine();
    return line ? line->GetStaff(GetTrackIndex()) : nullptr;
}

CTrack* CTrkBar::GetTrack() {
    CScore* score = g_model.currentScore;
    return score ? score->GetTrack(GetTrackIndex()) : nullptr;
}

int CTrkBar::GetMeterLength() {
    CBar* bar = GetBar();
    return bar ? bar->GetMeterLength() : 0;
}

int CTrkBar::GetBeatLength() {
    CBar* bar = GetBar();
    return bar ? bar->GetBeatLength() : 0;
}

int CTrkBar::GetLength() {
    CBar* bar = GetBar();
    return bar ? bar->GetLength() : 0;
}

RECT* CTrkBar::GetBounds(RECT* rect) {
    *rect = RECT{};
    if (CBar* bar = GetBar()) {
        rect->left = bar->GetLeft();
        rect->right = bar->GetRight();
    }
    if (CStaff* staff = GetStaff()) {
        rect->top = staff->GetTopLine();
        rect->bottom = staff->GetBottomLine();
    }
    return rect;
}

void CTrkBar::ForEachItem(CFontArray* fonts) {
    trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* item) {
        if (!item->IsRemoved()) item->ResolveFonts(fonts);
        return true;
    });
}

RECT* CTrkBar::GetRect(RECT* rect) {
    *rect = RECT{};
    if (CBar* bar = GetBar()) {
        rect->left = bar->GetLeft();
        rect->right = rect->left + bar->GetWidth();
    }
    CStaff* staff = GetStaff();
    int height = g_model.dataView.bandHeight;
    if (staff) {
        rect->bottom = staff->OffsetToY(staff->GetPlaceD()) - 2;
        height = staff->ScaleToView(height);
    }
    rect->top = rect->bottom - height;
    return rect;
}

void CTrkBar::MeasureItems() {
    CTrkBar* previous = g_model.currentTrkBar;
    // Measuring draws nothing: a device context without a window serves as the port.
    CClientDC dc(nullptr);
    PushPort(&dc);
    SetCurrent();
    if (CArtist* artist = GetArtist()) artist->SetMusicFont(24);
    trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [](CBarItem* item) {
        if (!item->IsRemoved()) item->Invalidate();
        return true;
    });
    PopPort();
    if (previous) previous->SetCurrent();
}

CBarItem* CTrkBar::AddTuplet(const CBarItem& tupletTemplate, int time) {
    CBarItem* tuplet = NewItem(CTuplet::kType, time);
    if (!tuplet) return nullptr;
    // The template is copied by value behind the record's head: voice, time, position, both
    // ends, bracket and numbers.
    const int size = std::min(tuplet->RecordSizeField(), tupletTemplate.RecordSizeField());
    if (size > kTupletBody) std::memcpy(tuplet->Bytes() + kTupletBody, tupletTemplate.Bytes() + kTupletBody, std::size_t(size - kTupletBody));
    const auto& fitted = static_cast<const CTuplet&>(tupletTemplate);
    const auto number = std::uint8_t(fitted.Number()), second = std::uint8_t(fitted.SecondNumber());
    const int voice = tuplet->VoiceField();
    const int start = tuplet->PositionField();
    const int end = tuplet->GetEndPosition();
    trkbar::ForEachRecord(Block()->Address(), GetRunLength(), [&](CBarItem* item) {
        if (item->IsRemoved() || !item->IsNoteOrRest() || item->VoiceField() != voice) return true;
        if (item->RecordSizeField() <= entry::kBaseFlags) return true;
        const int position = item->PositionField();
        if (position < start || position > end) return true;
        rec::Put<std::uint8_t>(item, entry::kBaseFlags, std::uint8_t(rec::Get<std::uint8_t>(item, entry::kBaseFlags) | entry::kTupletBit));
        rec::Put<std::uint8_t>(item, entry::kTupletCount, number);
        rec::Put<std::uint8_t>(item, entry::kTupletSpan, second);
        return true;
    });
    return tuplet;
}

// --- the class slots --------------------------------------------------------------------------

const TrkBarBehaviour& TrkBarBehaviour::Instance() {
    static const TrkBarBehaviour behaviour;
    return behaviour;
}

void TrkBarBehaviour::Release(CScoreItem& item) const { static_cast<CTrkBar&>(item).Release(true); }

bool TrkBarBehaviour::CopyTo(CScoreItem& item, CScoreItem* target) const {
    if (!target || target->TypeCode() != CTrkBar::kTypeCode) return false;
    return static_cast<CTrkBar&>(item).CopyTo(static_cast<CTrkBar*>(target));
}

CScoreItem* TrkBarBehaviour::Clone(CScoreItem& item) const {
    void* p = AllocBlock(CTrkBar::kSize);
    if (!p) return nullptr;
    // The copy starts with the bar's fields but owns nothing until CopyTo gives it its block.
    std::memcpy(p, &item, CTrkBar::kSize);
    auto* copy = ItemCast<CTrkBar>(p);
    copy->Block()->Clear();
    std::memset(copy->Bytes() + CTrkBar::kSideBuffer, 0, CTrkBar::kSize - CTrkBar::kSideBuffer);
    if (!static_cast<CTrkBar&>(item).CopyTo(copy)) {
        FreeBlock(p);
        return nullptr;
    }
    return copy;
}

RECT* TrkBarBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    return static_cast<CTrkBar&>(item).GetBounds(rect);
}

std::int32_t TrkBarBehaviour::GetRecordSize(CScoreItem& item) const {
    return std::int32_t(static_cast<CTrkBar&>(item).GetRunLength());
}

void TrkBarBehaviour::ReadRaw(CScoreItem& item, CFile& file) const { static_cast<CTrkBar&>(item).ReadFromBlock(file); }

void TrkBarBehaviour::Read(CScoreItem& item, CChunkStream& stream) const { static_cast<CTrkBar&>(item).Read(stream); }

void TrkBarBehaviour::Write(CScoreItem& item, CChunkStream& stream) const { static_cast<CTrkBar&>(item).Write(stream); }

void TrkBarBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    static_cast<CTrkBar&>(item).ForEachItem(fonts);
}
