// Pedal lines and groups over the selected notes of each track.
#include "edit/LineTasks.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "model/ItemFactory.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/TieType.h"
#include "model/ScoreLocation.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "notation/TieType.h"

namespace {
// Positions inside a bar run from 0 to 1023, so a distance across bars counts 1024 for each bar
// crossed plus the difference of the two positions.
constexpr int kBarPositions = 1024, kLastPosition = 1023;
// Half a staff step in label units: a centre between two positions.
constexpr int kHalfStep = 30;

// Orders by bar first, then time, then position; equal keys are not before each other, so a tie in
// Prepare keeps the span already held.
bool Before(const CAddSlurTask::NoteKey& a, const CAddSlurTask::NoteKey& b) {
    return std::tie(a.bar, a.time, a.position) < std::tie(b.bar, b.time, b.position);
}
}  // namespace

// Folds the spans from CollectSpans into one for each track. Only the last merged span is compared
// with the next one, so a single item per track depends on a track's spans arriving in a row. With
// no spans it returns false.
bool CAddTrackLineTask::Prepare() {
    std::vector<Span> merged;
    for (const Span& s : CollectSpans()) {
        if (merged.empty() || merged.back().track != s.track) {
            merged.push_back(s);
            continue;
        }
        Span& m = merged.back();
        // The voice moves together with the first note, because NewLine places the item by that
        // voice, time and position. The last note may belong to another voice.
        if (Before(s.first, m.first)) {
            m.first = s.first;
            m.voice = s.voice;
        }
        if (Before(m.last, s.last)) m.last = s.last;
        m.notes += s.notes;
    }
    spans = std::move(merged);
    return !spans.empty();
}

// Takes the selected notes of all voices, unlike the bend's walk below, which keeps to one. The
// next item is read after fn returns, so fn must leave the bar's items in place.
template <typename Fn>
void CAddTrackLineTask::ForEachSpanNote(const Span& span, Fn fn) const {
    for (int b = span.first.bar; b <= span.last.bar; ++b) {
        CTrkBar* tb = score->GetTrkBar(span.track, b);
        for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->IsNote() && item->IsSelectedBit()) fn(static_cast<CRawNote*>(item), b);
    }
}

// Heads moved to another staff are passed over, as their positions count on that staff. The flag
// lets the first head set both ends, so a range wholly above or below 0 does not get stretched to
// it; with no head found both stay 0.
void CAddTrackLineTask::HeadRange(const Span& span, int* top, int* bottom) const {
    bool any = false;
    *top = *bottom = 0;
    ForEachSpanNote(span, [&](CRawNote* note, int) {
        for (int h = 0; h < note->HeadCountField(); ++h) {
            const NoteHead* head = note->Head(h);
            if (head->CrossStaffOffset() != 0) continue;
            const int p = head->Position();
            *top = any ? std::max(*top, p) : p;
            *bottom = any ? std::min(*bottom, p) : p;
            any = true;
        }
    });
}

// The record lies in the caller's buffer and must not be used after it. The whole buffer is
// zeroed, but the size written is the fixed part only, so room for points beyond it is not counted
// yet. Callers then override the end or kind set here.
CBend* CAddTrackLineTask::NewLine(void* buffer, int size, int type, const Span& span) const {
    std::memset(buffer, 0, std::size_t(size));
    rec::Put<std::int16_t>(buffer, rec::kSize, std::int16_t(CBend::kSize));
    auto* line = static_cast<CBend*>(ConstructItem(type, buffer));
    line->InitNew(span.voice, span.first.time, span.first.position);
    line->SetEndBarOffset(span.last.bar - span.first.bar);
    line->SetEndPositionField(span.last.position);
    return line;
}

// --- pedal lines --------------------------------------------------------------------------------

bool CAddPedalTask::MakeItem(const Span& span) {
    CTrkBar* home = score->GetTrkBar(span.track, span.first.bar);
    CTrkBar* endBar = score->GetTrkBar(span.track, span.last.bar);
    // A track without these bars is passed over and still counts as success; false is kept for an
    // insertion that failed.
    if (!home || !endBar) return true;
    // The pedal comes up where the next note or rest after the last selected one begins: the
    // last note sounds its whole length.
    int end = kLastPosition;
    // Finds the nearest later start in the last bar, whatever its voice. With the last selected
    // note at 512 and others at 640 and 768 the end is 640; with nothing after it the end stays
    // 1023.
    for (CBarItem* item = endBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNoteOrRest() && item->PositionField() > span.last.position)
            end = std::min<int>(end, item->PositionField());
    int top = 0, bottom = 0;
    HeadRange(span, &top, &bottom);
    // A lowest head at -2 would give -6, so the line stays at -9; one at -8 gives -12.
    const int y = std::min<int>(kHighestLine, bottom - kBelowLowestHead);
    // A change notch at each later note of the run (its position from the line's start).
    std::set<int> notches;
    // The set sorts the notches and drops doubles where voices have notes at the same position. If
    // there are too many, the latest go first.
    if (argument == kHalf)
        ForEachSpanNote(span, [&](CRawNote* note, int bar) {
            // From a start at position 256, a note at 128 in the next bar lies at 1024 + 128 - 256
            // = 896. The first note itself gives 0 and gets no notch.
            const int at = (bar - span.first.bar) * kBarPositions + note->PositionField() - span.first.position;
            if (at > 0) notches.insert(at);
        });
    while (int(notches.size()) > kMostNotches) notches.erase(std::prev(notches.end()));

    // Room for the fixed part and the most notches, which is why the set is cut down before any
    // point is appended.
    alignas(8) std::uint8_t bytes[CBend::kSize + CBend::kPointSize * kMostNotches];
    CBend* line = NewLine(bytes, int(sizeof bytes), CPedal::kType, span);
    line->SetKind(argument == kHalf ? CPedal::kNotched : CPedal::kBracket);
    line->SetAboveBit(true);
    // Replaces the end NewLine took from the last selected note.
    line->SetEndPositionField(end);
    line->SetStartY(y);
    line->SetEndY(y);
    for (int at : notches) line->AppendPoint(at, 0);
    // The sustain controller (64) down over the span; the performer lifts it at the end.
    std::uint8_t setting[CBend::kPlaybackSize] = {};
    setting[4] = 64 + 1;
    setting[6] = 127;
    line->SetPlayback(setting);
    if (!home->InsertCopy(line)) return false;
    home->AttachLineEnds();
    changed = 1;
    return true;
}

// --- groups -------------------------------------------------------------------------------------

bool CAddGroupTask::MakeItem(const Span& span) {
    CTrkBar* home = score->GetTrkBar(span.track, span.first.bar);
    if (!home) return true;
    int top = 0, bottom = 0;
    HeadRange(span, &top, &bottom);
    alignas(8) std::uint8_t bytes[CGroup::kSize];
    auto* group = static_cast<CGroup*>(NewLine(bytes, int(sizeof bytes), CGroup::kType, span));
    group->SetAboveBit(false);
    if (argument == kBracket) {
        // A bracket before the first chord, from above its top head to below its bottom one,
        // the hooks towards the notes.
        group->SetKind(CGroup::kVerticalBracket);
        // The bracket stands at one place, so the end NewLine set at the last note is brought back
        // to the first.
        group->SetEndBarOffset(0);
        group->SetEndPositionField(span.first.position);
        group->SetStartDx(kBeforeChordDx);
        group->SetEndDx(kBeforeChordDx);
        group->SetStartY(top + 1);
        group->SetEndY(bottom - 1);
        group->SetGroupSize(0);
    } else {
        // Glyphs centred on the heads, grown with the distance between the outer ones.
        const int sum = top + bottom;
        // An odd sum has its centre between two positions: heads at 5 and 2 give 7, so position 3
        // and an offset of -30, half a step up. Division and remainder both round towards zero, so
        // -7 gives -3 and +30, half a step down, which is again the true centre.
        group->SetStartY(sum / 2);
        group->SetEndY(sum / 2);
        group->SetStartDy(-kHalfStep * (sum % 2));
        group->SetEndDy(-kHalfStep * (sum % 2));
        // A single head gives the tool's own size; each staff step between the outer heads adds 3,
        // until the largest size is reached.
        group->SetGroupSize(std::clamp<int>(CGroup::kToolSize + 3 * (top - bottom), CGroup::kToolSize, CGroup::kMaxSize));
        if (argument == kBrace) {
            group->SetKind(CGroup::kSingleGlyph);
            group->SetStartDx(kBeforeChordDx);
        } else {
            group->SetKind(CGroup::kGlyphPair);
            group->SetStartDx(kOpenDx);
            group->SetEndDx(kCloseDx);
        }
    }
    if (!home->InsertCopy(group)) return false;
    home->AttachLineEnds();
    changed = 1;
    return true;
}

// --- bends --------------------------------------------------------------------------------------

namespace {
// The highest head of a note on its own staff.
int TopHead(CRawNote* note) {
    // Head 0 is read without a check, so the note must have at least one head.
    int top = note->Head(0)->Position();
    for (int h = 0; h < note->HeadCountField(); ++h)
        if (note->Head(h)->CrossStaffOffset() == 0) top = std::max<int>(top, note->Head(h)->Position());
    return top;
}
}  // namespace

// Makes one bend at the top head of the given note. A span of 0 keeps the length the kind was
// placed with; a longer one sets the end and stretches the inner points. False means the item
// could not be made or inserted.
bool CAddBendTask::PlaceBend(CTrkBar* home, CBarItem* from, int span, int endBarOffset, int endPosition) {
    ScoreLocation at;
    at.voice = std::uint16_t(from->VoiceField());
    at.time = from->TimeField();
    at.position = from->PositionField();
    at.staffPosition = TopHead(static_cast<CRawNote*>(from));
    alignas(8) std::uint8_t bytes[CBend::kSize + 2 * CBend::kPointSize] = {};
    rec::Put<std::int16_t>(bytes, rec::kSize, std::int16_t(CBend::kSize));
    auto* bend = static_cast<CBend*>(ConstructItem(CBend::kType, bytes));
    if (!bend) return false;
    BendBehaviour::PlaceKind(*bend, at, std::clamp(argument, 0, int(kLastKind)));
    if (span > 0) {
        // The kind's inner points keep their share of the longer span.
        const int own = std::max(1, bend->Span());
        bend->SetEndBarOffset(endBarOffset);
        bend->SetEndPositionField(endPosition);
        for (int i = 0; i < bend->PointCount(); ++i) bend->SetPointValue(i, bend->GetPointValue(i) * span / own);
    }
    if (!home->InsertCopy(bend)) return false;
    home->AttachLineEnds();
    changed = 1;
    return true;
}

bool CAddBendTask::MakeItem(const Span& span) {
    CTrkBar* home = score->GetTrkBar(span.track, span.first.bar);
    CBarItem* start = FindNote(span.track, span.first, span.voice);
    if (!home || !start) return true;
    home->SetCurrent();
    if (argument != kPreBend && argument != kBendUp) {
        // From position 900 to position 100 of the next bar this is 1024 + 100 - 900 = 224. A
        // single note gives 0, which leaves PlaceBend with the kind's own length.
        const int length = (span.last.bar - span.first.bar) * kBarPositions + span.last.position - span.first.position;
        return PlaceBend(home, start, length, span.last.bar - span.first.bar, span.last.position);
    }
    // Each selected note of the voice its own mark, in its own bar.
    std::vector<std::pair<int, NoteKey>> notes;
    // The notes are gathered as keys before the first bend goes in, so no bar is walked while
    // items are being added to it. Each note is then looked up again by its key, and one that is
    // not found is skipped.
    for (int b = span.first.bar; b <= span.last.bar; ++b) {
        CTrkBar* tb = score->GetTrkBar(span.track, b);
        for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->IsNote() && item->IsSelectedBit() && item->VoiceField() == span.voice &&
                int(notes.size()) < kMostNoteBends)
                notes.push_back({b, NoteKey{b, item->TimeField(), item->PositionField()}});
    }
    for (const auto& [b, key] : notes) {
        CTrkBar* tb = score->GetTrkBar(span.track, b);
        CBarItem* note = FindNote(span.track, key, span.voice);
        if (!tb || !note) continue;
        tb->SetCurrent();
        if (!PlaceBend(tb, note, 0, 0, 0)) return false;
    }
    return true;
}
