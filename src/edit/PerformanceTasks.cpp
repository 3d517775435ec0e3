#include "edit/PerformanceTasks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "edit/PerformanceDlgs.h"
#include "edit/WholeRunPass.h"
#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/BeamingHooks.h"
#include "model/HeldWholePage.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "notation/RawNote.h"

namespace {

// Heads that start this close after a head are passed over when its length is limited.
constexpr int kSameStart = 15;
constexpr int kMinVelocity = 1, kMaxVelocity = 127;

int Draw() { return g_model.randomSource ? g_model.randomSource() : std::rand(); }
// One draw's remainder by a range; 0 for a range of 0 or below.
int DrawWithin(int range) { return range > 0 ? Draw() % range : 0; }

// The playing starts of the voice's notes and rests in a track's bar, shifted by `base` ticks.
void CollectStarts(CTrkBar* tb, int voice, int base, std::vector<int>& starts) {
    if (!tb) return;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || item->VoiceField() != voice || !item->IsNoteRestOrRawNote()) continue;
        if (item->IsRest()) {
            starts.push_back(base + item->TimeField());
            continue;
        }
        auto* note = static_cast<CRawNote*>(item);
        for (int i = 0; i < note->HeadCountField(); ++i) starts.push_back(base + note->TimeField() + note->Head(i)->StartOffset());
    }
}

}  // namespace

bool ChangeWholeRunOfPlainNotes(CCruise& walk, void (*change)(CCruise& walk, CRawNote& note), bool* nothingBeamed) {
    wholerun::Voices voices;
    if (!walk.deselect || !wholerun::Takeable(walk, voices)) return false;
    CBarItem* const first = walk.trkBar->GetItems();
    unsigned held = 0;
    bool beamed = false;
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        const int voice = item->VoiceField();
        if (!item->IsNote() || item->IsRemoved() || !item->IsSelectedBit() || !entry::IsPlainNote(item) || !voices.Takes(voice))
            return false;
        held |= 1u << voice;
        beamed = beamed || entry::IsBeamed(item);
    }
    if (!held) return false;
    if (nothingBeamed) *nothingBeamed = !beamed;
    // The walk's first voice meets every record (its scratch bit cleared, its voice marked met);
    // each voice met from the first on is walked with every voice, the first alone without.
    std::fill(std::begin(walk.voiceFlags), std::end(walk.voiceFlags), std::uint8_t(0));
    walk.voiceFlags[voices.first] = 1;
    bool passedOver = false;
    int v = voices.first;
    for (; v < 8; ++v) {
        walk.curVoice = std::int16_t(v);
        passedOver = !walk.voiceFlags[v];
        if (!passedOver) {
            walk.ReturnToTrackBar();
            for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
                const int voice = item->VoiceField();
                if (v == voices.first) {
                    item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
                    walk.voiceFlags[voice] = 1;
                }
                if (voice != v) continue;
                walk.curItem = item;
                change(walk, *static_cast<CRawNote*>(item));
                item->Deselect();
            }
            walk.EndVoice();
        }
        if (!voices.all) break;
    }
    walk.curVoice = std::int16_t(v);
    if (passedOver) walk.ReturnToTrackBar();
    walk.ForgetMadeCurrent();
    return true;
}

void RecalcAtVoiceEnd(CCruise& walk, bool readiesOnly) {
    walk.ReturnToTrackBar();
    if (readiesOnly) beaming::Init(walk.trkBar, 1, 0);
    else walk.trkBar->RecalcCurrent(1);
}

int FindNextNote(CScore* score, int track, int bar, CRawNote* note, int head) {
    constexpr int kFarthest = 32767;
    const int start = note->TimeField() + note->Head(head)->StartOffset();
    int base = 0;
    for (int b = bar; b < score->GetBarCount() && base <= start + kFarthest; ++b) {
        CTrkBar* tb = score->GetTrkBar(track, b);
        if (!tb) break;
        std::vector<int> starts;
        CollectStarts(tb, note->VoiceField(), base, starts);
        int nearest = INT_MAX;
        for (int s : starts)
            if (s > start + kSameStart) nearest = std::min(nearest, s);
        if (nearest != INT_MAX) return nearest - start;
        base += tb->GetLength();
    }
    return -1;
}

// --- quantise ----------------------------------------------------------------------------------

int CQuantizeTask::GridOf(const EditGlobals::QuantizeChoices& c) {
    int g = 960 >> std::clamp<int>(c.resolution, 0, 4);
    return c.triplet ? g * 2 / 3 : g;
}

int CQuantizeTask::Quantize(int x, bool length, int grid, const EditGlobals::QuantizeChoices& c) {
    return Quantize(x, length, grid, WindowOf(grid, c), c);
}

int CQuantizeTask::WindowOf(int grid, const EditGlobals::QuantizeChoices& c) { return MulDiv(grid, c.window, 100); }

int CQuantizeTask::Quantize(int x, bool length, int grid, int w, const EditGlobals::QuantizeChoices& c) {
    return Quantizer(grid, w, c)(x, length);
}

CQuantizeTask::Quantizer::Quantizer(int grid, int window, const EditGlobals::QuantizeChoices& c)
    : grid_(grid), window_(window), swingMove_(MulDiv(2 * grid, c.swing, 100) - grid), strength_(c.strength),
      offset_(c.offset), reach_(-1) {
    // A point within the window is at most the window from the start or length, and the swing
    // moves an odd point on by its move.
    const long long reach = (long long)window + std::abs((long long)swingMove_);
    if (window < 0 || reach > kShared) return;
    reach_ = int(reach);
    shares_.resize(std::size_t(2 * reach_ + 1));
    for (int d = -reach_; d <= reach_; ++d) shares_[std::size_t(d + reach_)] = MulDiv(d, strength_, 100);
}

int CQuantizeTask::Quantizer::operator()(int x, bool length) const {
    int r = x - 1 + grid_ / 2;
    r -= r % grid_;
    if (length && r < grid_) r = grid_;
    if (x > r + window_ || x < r - window_) return x;
    if ((r / grid_) % 2 != 0) r = r + swingMove_;
    const int move = r - x;
    return x + (reach_ >= 0 ? shares_[std::size_t(move + reach_)] : MulDiv(move, strength_, 100)) + offset_;
}

bool CQuantizeTask::Prepare() { return CSelectionTask::Prepare() && RunDialog(); }

bool CQuantizeTask::RunDialog() {
    CQuantizeDlg dlg(&g_edit.quantize);
    return dlg.RunModal();
}

bool CQuantizeTask::Perform() {
    grid = GridOf(g_edit.quantize);
    window = WindowOf(grid, g_edit.quantize);
    quantizer = Quantizer(grid, window, g_edit.quantize);
    return CCruise::Perform();
}

void CQuantizeTask::DoTrackBar() {
    const HeldWholePage heldPage(*this);
    readiesOnly = false;
    const bool whole = ChangeWholeRunOfPlainNotes(
        *this,
        [](CCruise& walk, CRawNote& note) {
            auto& task = static_cast<CQuantizeTask&>(walk);
            task.QuantizeHeads(note);
            task.changed = 1;
        },
        &readiesOnly);
    readiesOnly = false;
    if (!whole) CCruise::DoTrackBar();
}

void CQuantizeTask::DoItem() {
    if (!curItem->IsNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    QuantizeHeads(*note);
    AddItemRect(note);
    changed = 1;
}

void CQuantizeTask::QuantizeHeads(CRawNote& chord) {
    const auto& c = g_edit.quantize;
    CRawNote* note = &chord;
    const int n = note->TimeField();
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        int s = h->StartOffset();
        int length = h->Duration();
        const int t = n + s;
        const int q = quantizer(t, false);
        if (c.changeStart) s = std::clamp(q - n, -32768, 32767);
        if (c.changeDuration) {
            if (c.swing == 50 || (q / grid) % 2 == 0) length = q + quantizer(length, true) - (n + s) - 1;
            else length -= q - t;
        }
        h->SetStartOffset(std::int16_t(s));
        h->SetDuration(std::uint16_t(std::clamp(length, 1, 65535)));
    }
}

void CQuantizeTask::EndVoice() { RecalcAtVoiceEnd(*this, readiesOnly); }

// --- humanise ----------------------------------------------------------------------------------

bool CHumanizeTask::Prepare() {
    if (!CSelectionTask::Prepare() || !RunDialog()) return false;
    ranges = g_edit.humanize;
    return true;
}

bool CHumanizeTask::RunDialog() {
    CHumanizeDlg dlg(&g_edit.humanize);
    return dlg.RunModal();
}

void CHumanizeTask::DoTrackBar() {
    CCruise::DoTrackBar();
    if (ranges.tempo <= 0 || curTrack != lower[kExtentTrack] || !bar) return;
    CItemArray* items = bar->GetItemArray();
    if (!items) return;
    if (!SaveBar(curBar)) return;
    items = bar->GetItemArray();
    for (int i = 0, count = items ? items->GetCount() : 0; i < count; ++i) {
        auto* item = static_cast<CBarItem*>(items->GetAt(i));
        if (!item || item->IsRemoved() || item->TypeCode() != CTempo::kTypeCode) continue;
        auto* mark = static_cast<CTempo*>(item);
        int v = mark->GetValue();
        const int d = DrawWithin(ranges.tempo);
        if (Draw() % 2 == 0) v = std::min(v + d, int(CTempo::kMaxTempo));
        else v = std::max(v - d, int(CTempo::kMinTempo));
        mark->SetValue(v);
        changed = 1;
        // Every later bar's tempo in force follows the changed mark.
        recalcBars = 1;
    }
}

void CHumanizeTask::DoItem() {
    if (!curItem->IsNoteOrRawNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    const bool later = Draw() % 2 != 0;
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        if (ranges.start > 0) {
            const int d = DrawWithin(ranges.start);
            h->SetStartOffset(std::int16_t(std::clamp(h->StartOffset() + (later ? d : -d), -32768, 32767)));
        }
        if (ranges.end > 0) {
            const int d = DrawWithin(ranges.end);
            h->SetDuration(std::uint16_t(std::clamp(h->Duration() + (later ? d : -d), 1, 65535)));
        }
        if (ranges.velocity > 0) {
            const bool louder = Draw() % 2 != 0;
            const int d = DrawWithin(ranges.velocity);
            const int v = h->Byte(NoteHead::kVelocity) + (louder ? d : -d);
            h->SetByte(NoteHead::kVelocity, std::uint8_t(std::clamp(v, kMinVelocity, kMaxVelocity)));
        }
    }
    changed = 1;
}

void CHumanizeTask::EndVoice() {
    trkBar->SetCurrent();
    CTrkBar* next = score->GetTrkBar(curTrack, curBar + 1);
    const int length = trkBar->GetLength();
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNoteOrRawNote()) continue;
        auto* note = static_cast<CRawNote*>(item);
        std::vector<int> starts;
        CollectStarts(trkBar, note->VoiceField(), 0, starts);
        CollectStarts(next, note->VoiceField(), length, starts);
        for (int i = 0; i < note->HeadCountField(); ++i) {
            NoteHead* h = note->Head(i);
            const int start = note->TimeField() + h->StartOffset();
            int nearest = INT_MAX;
            for (int s : starts)
                if (s > start + kSameStart) nearest = std::min(nearest, s);
            if (nearest == INT_MAX) continue;
            const int limit = nearest - start;
            if (h->Duration() >= std::uint16_t(limit - 1)) h->SetDuration(std::uint16_t(std::max(limit - 1, 1)));
        }
    }
}
