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

// The new start and length of heads `first` on of a note by the rule.
[[gnu::noinline]] void QuantizeHeadsFrom(CRawNote& note, const CQuantizeTask::HeadRule& rule, int first) {
    const int n = note.TimeField();
    for (int i = first, heads = note.HeadCountField(); i < heads; ++i) {
        NoteHead* h = note.Head(i);
        int s = h->StartOffset();
        int length = h->Duration();
        const int t = n + s;
        const int q = rule.quantize(t, false);
        if (rule.starts) s = std::clamp(q - n, -32768, 32767);
        if (rule.lengths) {
            if (rule.straight || (q / rule.grid) % 2 == 0) length = q + rule.quantize(length, true) - (n + s) - 1;
            else length -= q - t;
        }
        h->SetStartOffset(std::int16_t(s));
        h->SetDuration(std::uint16_t(std::clamp(length, 1, 65535)));
    }
}

// The new start and length of each head of a note by the rule; with kDeselect every head deselected.
template <bool kDeselect>
void QuantizeEachHead(CRawNote& note, const CQuantizeTask::HeadRule& rule) {
    QuantizeHeadsFrom(note, rule, 0);
    if (kDeselect) note.DeselectEveryHead();
}

// The same for every head of a note, by the rule's table of moves where each head's start and
// length reach it (as Rule::operator() takes them), from a head where one does not by the rule
// (out of line: the table's numbers then stay in registers, where in line in the walk, or beside
// a call, they did not); one for each choice of what moves and whether it is swung, so that the
// choices are no registers of its own. With kDeselect every head deselected too.
template <bool kStarts, bool kLengths, bool kStraight, bool kDeselect>
[[gnu::noinline]] void QuantizeHeadsByTable(CRawNote& note, const CQuantizeTask::HeadRule& rule) {
    constexpr int kQuick = CQuantizeTask::Quantizer::kQuick;
    const int* const moves = rule.quantize.moves;
    // Read once: a head's bytes written might otherwise be the rule's.
    const int half = rule.quantize.half, grid = rule.quantize.grid, pair = 2 * grid;
    const std::uint64_t reciprocal = rule.quantize.reciprocal;
    const int n = note.TimeField();
    for (int i = 0, heads = note.HeadCountField(); i < heads; ++i) {
        NoteHead* h = note.Head(i);
        int s = h->StartOffset();
        int length = h->Duration();
        const int t = n + s;
        const int from = t - 1 + half, lengthFrom = length - 1 + half;
        if (unsigned(from) >= unsigned(kQuick) || unsigned(lengthFrom - grid) >= unsigned(kQuick - grid)) {
            QuantizeHeadsFrom(note, rule, i);
            if (kDeselect) note.DeselectEveryHead();
            return;
        }
        const int q = t + moves[from - int((std::uint64_t(from) * reciprocal) >> 40) * pair];
        if (kStarts) s = std::clamp(q - n, -32768, 32767);
        if (kLengths) {
            if (kStraight || (q / grid) % 2 == 0)
                length = q + length + moves[lengthFrom - int((std::uint64_t(lengthFrom) * reciprocal) >> 40) * pair] - (n + s) - 1;
            else
                length -= q - t;
        }
        h->SetStartOffset(std::int16_t(s));
        h->SetDuration(std::uint16_t(std::clamp(length, 1, 65535)));
        if (kDeselect) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    }
}

}  // namespace

bool ChangeWholeRunOfPlainNotes(CCruise& walk, void (*change)(CCruise& walk, CRawNote& note), bool* nothingBeamed) {
    return wholerun::ChangeEachNote(walk, change, nothingBeamed);
}

void RecalcAtVoiceEnd(CCruise& walk, bool readiesOnly, CTrkBar*& unreadyBeaming) {
    walk.ReturnToTrackBar();
    if (readiesOnly) {
        unreadyBeaming = walk.trkBar;
        return;
    }
    unreadyBeaming = nullptr;
    walk.trkBar->RecalcCurrent(1);
}

void WalkTracksReadyingLast(CCruise& walk, CTrkBar*& unreadyBeaming) {
    unreadyBeaming = nullptr;
    walk.CCruise::WalkTracks();
    if (unreadyBeaming) beaming::Init(unreadyBeaming, 1, 0);
    unreadyBeaming = nullptr;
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
      offset_(c.offset) {
    if (grid <= 0 || grid > kTableGrid) return;
    // The reciprocal is (2^40 + e) / 2g with 0 < e <= 2g, so n * reciprocal_ / 2^40 is n / 2g plus
    // less than n / 2^40: below kQuick less than 2^-20, nearer than one over 2g, which is as near as
    // n / 2g comes to the next whole number.
    reciprocal_ = (std::uint64_t(1) << 40) / std::uint64_t(2 * grid) + 1;
    // Each place's move as the rule works it out for a start at that place two grid steps on
    // (where a length, past its first grid point, moves as a start does).
    const Rule rule = GetRule();
    moves_.resize(std::size_t(2 * grid));
    for (int place = 0; place < 2 * grid; ++place) {
        const int x = place + 2 * grid + 1 - grid / 2;
        moves_[std::size_t(place)] = rule.Worked(x, false) - x;
    }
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
    headRule = GetHeadRule();
    return CCruise::Perform();
}

void CQuantizeTask::DoTrackBar() {
    const HeldWholePage heldPage(*this);
    readiesOnly = false;
    // The rule and choices read once for the walk's notes.
    const bool whole = wholerun::ChangeEachNote(
        *this,
        [&rule = headRule](CCruise& walk, CRawNote& note, bool deselectHeads) {
            (deselectHeads ? rule.eachDeselecting : rule.each)(note, rule);
            walk.changed = 1;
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

void CQuantizeTask::QuantizeHeads(CRawNote& note) {
    const HeadRule rule = GetHeadRule();
    rule.each(note, rule);
}

CQuantizeTask::HeadRule CQuantizeTask::GetHeadRule() const {
    const auto& c = g_edit.quantize;
    HeadRule rule{quantizer.GetRule(), grid, c.changeStart != 0, c.changeDuration != 0, c.swing == 50, nullptr, nullptr};
    using Each = void (*)(CRawNote&, const HeadRule&);
    // By what moves, whether it is swung, and whether the heads are deselected.
    static constexpr Each kByTable[2][2][2][2] = {
        {{{QuantizeHeadsByTable<false, false, false, false>, QuantizeHeadsByTable<false, false, false, true>},
          {QuantizeHeadsByTable<false, false, true, false>, QuantizeHeadsByTable<false, false, true, true>}},
         {{QuantizeHeadsByTable<false, true, false, false>, QuantizeHeadsByTable<false, true, false, true>},
          {QuantizeHeadsByTable<false, true, true, false>, QuantizeHeadsByTable<false, true, true, true>}}},
        {{{QuantizeHeadsByTable<true, false, false, false>, QuantizeHeadsByTable<true, false, false, true>},
          {QuantizeHeadsByTable<true, false, true, false>, QuantizeHeadsByTable<true, false, true, true>}},
         {{QuantizeHeadsByTable<true, true, false, false>, QuantizeHeadsByTable<true, true, false, true>},
          {QuantizeHeadsByTable<true, true, true, false>, QuantizeHeadsByTable<true, true, true, true>}}},
    };
    const auto& byChoices = kByTable[rule.starts][rule.lengths][rule.straight];
    rule.each = rule.quantize.moves ? byChoices[0] : QuantizeEachHead<false>;
    rule.eachDeselecting = rule.quantize.moves ? byChoices[1] : QuantizeEachHead<true>;
    return rule;
}

void CQuantizeTask::EndVoice() { RecalcAtVoiceEnd(*this, readiesOnly, unreadyBeaming); }

void CQuantizeTask::WalkTracks() { WalkTracksReadyingLast(*this, unreadyBeaming); }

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
