// The slur command over the selection, and the span walk the line commands share.
#include "edit/SlurTask.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "model/Score.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {
// Keys compare by bar, then time, then position, so bar 3 at time 0 comes after bar 2 at time 480,
// and position only decides between notes at the same time.
bool SlurKeyBefore(const CAddSlurTask::NoteKey& a, const CAddSlurTask::NoteKey& b) {
    return std::tie(a.bar, a.time, a.position) < std::tie(b.bar, b.time, b.position);
}
}  // namespace

std::vector<CAddSlurTask::Span> CAddSlurTask::CollectSpans() const {
    // The ordered map gives the spans their track and voice order; the callers do no sorting of
    // their own.
    std::map<std::pair<int, int>, Span> found;
    if (!score) return {};
    // Both ends of the extent are clamped to the score, so a selection reaching past the last
    // track or bar simply stops there.
    const int lastTrack = std::min<int>(upper[kExtentTrack], score->GetTrackCount() - 1);
    const int lastBar = std::min<int>(upper[kExtentBar], score->GetBarCount() - 1);
    for (int t = std::max<int>(lower[kExtentTrack], 0); t <= lastTrack; ++t)
        for (int b = std::max<int>(lower[kExtentBar], 0); b <= lastBar; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved() || !item->IsNote() || !item->IsSelectedBit()) continue;
                const NoteKey key{b, item->TimeField(), item->PositionField()};
                Span& s = found[{t, item->VoiceField()}];
                // A count of 0 marks a span the map has just created: its first note sets the
                // track, the voice and both ends.
                if (s.notes == 0) {
                    s.track = t;
                    s.voice = item->VoiceField();
                    s.first = s.last = key;
                } else {
                    // Both ends are tested for each further note, so the result does not depend on
                    // the order in which the bar holds its items.
                    if (SlurKeyBefore(key, s.first)) s.first = key;
                    if (SlurKeyBefore(s.last, key)) s.last = key;
                }
                ++s.notes;
            }
        }
    std::vector<Span> out;
    for (auto& [where, span] : found) out.push_back(span);
    return out;
}

CBarItem* CAddSlurTask::FindNote(int trackIndex, const NoteKey& key, int voice) const {
    CTrkBar* tb = score ? score->GetTrkBar(trackIndex, key.bar) : nullptr;
    for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && item->VoiceField() == voice && item->TimeField() == key.time &&
            item->PositionField() == key.position)
            return item;
    return nullptr;
}

bool CAddSlurTask::Prepare() {
    spans = CollectSpans();
    // LeastNotes() is virtual, so a derived command can change the minimum and keep this filter.
    spans.erase(std::remove_if(spans.begin(), spans.end(), [this](const Span& s) { return s.notes < LeastNotes(); }),
                spans.end());
    return !spans.empty();
}

bool CAddSlurTask::Perform() {
    if (!score || spans.empty()) return true;
    int firstTrack = spans.front().track, lastTrack = firstTrack;
    int firstBar = spans.front().first.bar, lastBar = firstBar;
    for (const Span& s : spans) {
        firstTrack = std::min(firstTrack, s.track);
        lastTrack = std::max(lastTrack, s.track);
        firstBar = std::min(firstBar, s.first.bar);
        lastBar = std::max(lastBar, s.last.bar);
    }
    // One rectangle around all spans is saved before the first item goes in. Spans on track 1 in
    // bars 2-4 and on track 3 in bars 3-6 save tracks 1-3, bars 2-6.
    if (!SaveTrackBarRange(firstTrack, firstBar, lastTrack, lastBar)) ThrowOutOfMemory();
    for (const Span& s : spans)
        if (!MakeItem(s)) ThrowOutOfMemory();
    SetLayoutChanged(true);
    return true;
}

bool CAddSlurTask::AboveFrom(CTrkBar* home, CBarItem* start) {
    VoiceStats stats;
    const int voice = start->VoiceField();
    if (home->GetVoiceStats(&stats, true) > 1) return voice == 0 || voice == 4;
    return !static_cast<CRawNote*>(start)->IsStemUp();
}

// The end notes are looked up again from their keys, since a span holds no pointers. A note that
// is no longer found skips the span and still returns true, because Perform takes false as out of
// memory.
bool CAddSlurTask::MakeItem(const Span& span) {
    CTrkBar* home = score->GetTrkBar(span.track, span.first.bar);
    auto* start = static_cast<CRawNote*>(FindNote(span.track, span.first, span.voice));
    auto* end = static_cast<CRawNote*>(FindNote(span.track, span.last, span.voice));
    if (!home || !start || !end) return true;
    home->SetCurrent();
    const bool above = AboveFrom(home, start);
    alignas(8) std::uint8_t bytes[CSlur::kSize];
    // The end bar is passed as a distance from the home bar: a slur from bar 4 to bar 6 gets 2,
    // and one within a bar gets 0.
    CSlur* slur = CSlur::Init(bytes, span.voice, start->TimeField(), start->PositionField(), span.last.bar - span.first.bar,
                              end->PositionField(), start->Head(0)->CrossStaffOffset(), end->Head(0)->CrossStaffOffset(),
                              start->GetFirstHeadStaffPos(), end->GetFirstHeadStaffPos(), above, argument == 1);
    slur->SetPitch(start->Head(0)->Pitch());
    // The slur built in the local buffer is only a template; what follows works on the item that
    // InsertCopy placed in the bar.
    CBarItem* placed = home->InsertCopy(slur);
    if (!placed) return false;
    // Its notes know it, and its curve follows them.
    home->AttachLineEnds();
    home->SetCurrent();
    placed->Flip(1);
    changed = 1;
    return true;
}
