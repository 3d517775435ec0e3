// Improv: the beat map of the reference track, then every other track's items re-timed through it.
#include "edit/ImprovTask.h"

#include <algorithm>
#include <cstring>

#include "framework/Arith.h"
#include "framework/Exceptions.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Symbol.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

int CImprovTask::ReferenceTrack() const { return document ? document->location.trackIndex : 0; }

bool CImprovTask::Prepare() {
    SetDeselect(false);
    if (!score || !document) return false;
    const int ref = ReferenceTrack();
    if (ref < 0 || ref >= score->GetTrackCount()) return false;
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CTrkBar* tb = score->GetTrkBar(ref, b);
        for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->IsNoteOrRawNote()) return true;
    }
    return false;
}

// The order matters: the score is saved before anything changes, the beat map is read while the
// reference notes still have their played times, and Retime comes last because it moves what the
// base walk leaves selected.
void CImprovTask::WalkTracks() {
    if (!SaveTrackBarRange(0, 0, score->GetTrackCount() - 1, score->GetBarCount() - 1)) ThrowOutOfMemory();
    CSelect* sel = document->GetSelection();
    sel->SelectTracks(0, score->GetTrackCount() - 1, false);
    BuildBeatMap();
    for (int i = 0; i < 6; ++i) {
        lower[i] = sel->lower[i];
        upper[i] = sel->upper[i];
    }
    // The walk's extent is widened to all tracks and bars, whatever the selection's own extents
    // say.
    lower[kExtentTrack] = 0;
    upper[kExtentTrack] = std::int16_t(score->GetTrackCount() - 1);
    lower[kExtentBar] = 0;
    upper[kExtentBar] = std::int16_t(score->GetBarCount() - 1);
    CNoteToRawTask::WalkTracks();
    Retime();
}

void CImprovTask::BuildBeatMap() {
    map.clear();
    const int ref = ReferenceTrack();
    std::int32_t barStart = 0;
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CTrkBar* tb = score->GetTrkBar(ref, b);
        CBar* bar = score->GetBar(b);
        if (!tb || !bar) break;
        tb->SetCurrent();
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved()) continue;
            // Reference items lose their selected bit here.
            if (item->IsSelectedBit()) item->Deselect();
            // Only the played time is known yet; the written place is filled in once the list is
            // sorted and trimmed.
            if (item->IsNoteOrRawNote()) map.push_back({barStart + item->GetPlayStart(0), 0, 480, 0});
        }
        barStart += bar->GetLength();
    }
    // In played order; two notes struck together mark one beat (a beat of no length has no pace),
    // and nothing is played after the score's end.
    std::stable_sort(map.begin(), map.end(), [](const Beat& a, const Beat& b) { return a.played < b.played; });
    map.erase(std::unique(map.begin(), map.end(), [](const Beat& a, const Beat& b) { return a.played == b.played; }),
              map.end());
    map.erase(std::remove_if(map.begin(), map.end(), [barStart](const Beat& a) { return a.played >= barStart; }),
              map.end());
    // The closing entry gives the last note's beat a played length. Notes at or past the end were
    // dropped above, so it is strictly the latest entry.
    map.push_back({barStart, 0, 480, 0});
    int bar = 0;
    std::int32_t written = 0;
    // Beats are laid end to end until the bar's meter is full. With a beat of 480 and a meter
    // length of 1920, the first four entries get 0, 480, 960 and 1440 in bar 0, and the fifth gets
    // 0 in bar 1. Entries beyond the score's last bar keep counting bars with that bar's meter;
    // Place brings them back.
    for (Beat& beat : map) {
        CBar* b = score->GetBar(std::min(bar, score->GetBarCount() - 1));
        beat.bar = std::int16_t(bar);
        beat.written = written;
        // At least one tick, so that written grows with each beat.
        beat.length = std::max(b->GetBeatLength(), 1);
        written += beat.length;
        if (written >= b->GetMeterLength()) {
            ++bar;
            written = 0;
        }
    }
}

const CImprovTask::Beat& CImprovTask::FindBeat(std::int32_t played) const {
    // The closing entry starts no stretch of its own.
    const std::size_t last = map.size() >= 2 ? map.size() - 2 : 0;
    // The map is sorted, so the first entry whose successor starts later holds the time. With
    // beats at 0, 500 and 900 and the end at 1400, time 600 gives the beat at 500.
    for (std::size_t i = 0; i < last; ++i)
        if (map[i + 1].played > played) return map[i];
    return map[last];
}

// A beat written as 480 ticks but played in 600 turns a value of 240 into 192.
std::int32_t CImprovTask::Placed::Scale(std::int32_t value) const { return MulDiv(value, written, played); }

// Interpolates inside the beat. For a beat played from 1000 to 1600 and written at 480 with length
// 480, time 1300 becomes 480 + 300 * 480 / 600 = 720.
CImprovTask::Placed CImprovTask::Place(std::int32_t played) const {
    const Beat& e = FindBeat(played);
    // FindBeat never returns the closing entry of a map with two or more entries, so the element
    // after e exists.
    const Beat& next = map.size() >= 2 ? *(&e + 1) : e;
    Placed at;
    at.written = e.length;
    at.played = std::max<std::int32_t>(next.played - e.played, 1);
    std::int32_t time = e.written + MulDiv(played - e.played, e.length, at.played);
    // What lies before the first beat starts the score; a time past its bar goes on into the
    // bars after it, the last bar keeping what lies beyond.
    int bar = e.bar;
    time = std::max<std::int32_t>(time, 0);
    const int lastBar = score->GetBarCount() - 1;
    while (bar < lastBar && time >= score->GetBar(bar)->GetLength()) time -= score->GetBar(bar++)->GetLength();
    // With more reference notes than the score has beats, a beat can lie past the last bar; what
    // it holds goes to the end of that bar.
    if (bar > lastBar) {
        bar = lastBar;
        time = score->GetBar(bar)->GetLength();
    }
    at.bar = bar;
    // The items' time field has 16 bits.
    at.time = std::min<std::int32_t>(time, 32767);
    return at;
}

// Expects a copy outside the run, and curTrack set to the track being re-timed. Durations and
// start offsets use the pace of the beat the item starts in, even if the note sounds on into the
// next one; the clamps keep them within their fields, a duration at one tick or more.
int CImprovTask::RetimeItem(CBarItem* item, std::int32_t played) {
    const Placed at = Place(played);
    if (item->IsNoteOrRawNote()) {
        auto* note = static_cast<CRawNote*>(item);
        for (int h = 0; h < note->HeadCountField(); ++h) {
            NoteHead* head = note->Head(h);
            head->SetDuration(std::uint16_t(std::clamp<std::int32_t>(at.Scale(head->Duration()), 1, 65535)));
            head->SetStartOffset(std::int16_t(std::clamp<std::int32_t>(at.Scale(head->StartOffset()), -32768, 32767)));
        }
    }
    item->SetTimeField(std::int16_t(at.time));
    CTrkBar* tb = score->GetTrkBar(curTrack, at.bar);
    item->SetPositionField(std::int16_t(tb ? tb->TickToFraction(at.time) : 0));
    return at.bar;
}

namespace {

// The bar's own items that belong to the bar itself, not to a moment of its music: the beat
// chart, the bar number, jumpers and endings, and marks on its bar lines.
bool StaysWithBar(const CBarItem* item) {
    const int type = item->TypeCode();
    if (type == CBar::kBeatChartType || type == CBar::kBarNumberType) return true;
    if (type >= CBar::kJumperType && type <= CBar::kEndingType) return true;
    return type == CSymbol::kTypeCode && static_cast<const CSymbol*>(item)->IsBarLineMark();
}

}  // namespace

void CImprovTask::RetimeBars() {
    // Taken out of every bar first, so that nothing moved on is met again.
    struct Moved {
        int bar;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Moved> moved;
    std::int32_t barStart = 0;
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CBar* bar = score->GetBar(b);
        // The tempo the bar starts with keeps the played pace of the beat it starts in.
        bar->SetTempo(TempoInRange(Place(barStart).Scale(bar->GetTempo())));
        CItemArray* own = bar->GetItemArray();
        // Going backwards keeps the indices still to be visited valid as items are removed.
        for (int i = own ? own->GetCount() - 1 : -1; i >= 0; --i) {
            auto* item = static_cast<CBarItem*>(own->GetAt(i));
            if (!item || item->IsRemoved() || StaysWithBar(item)) continue;
            // The record and its played time are taken before RemoveItem, after which item must
            // not be used.
            std::vector<std::uint8_t> bytes(item->Bytes(), item->Bytes() + item->RecordSizeField());
            const std::int32_t played = barStart + item->TimeField();
            bar->RemoveItem(item);
            auto* copy = reinterpret_cast<CBarItem*>(bytes.data());
            const Placed at = Place(played);
            if (copy->TypeCode() == CTempo::kTypeCode) {
                auto* mark = static_cast<CTempo*>(copy);
                // A mark of 120 in a beat played in 600 ticks and written in 480 becomes 96, so
                // the beat lasts as long as before.
                mark->SetValue(at.Scale(mark->GetValue()));
            }
            copy->SetTimeField(std::int16_t(at.time));
            moved.push_back({at.bar, std::move(bytes)});
        }
        barStart += bar->GetLength();
    }
    for (Moved& m : moved) {
        CBar* bar = score->GetBar(m.bar);
        auto* item = reinterpret_cast<CBarItem*>(m.bytes.data());
        // The position depends on the bar the item lands in, so it is worked out from the new time
        // just before insertion.
        item->SetPositionField(bar->TickToFraction(item->TimeField(), false));
        if (!bar->InsertItemSorted(item)) ThrowOutOfMemory();
    }
}

void CImprovTask::Retime() {
    const int ref = ReferenceTrack();
    RetimeBars();
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        if (t == ref) continue;
        curTrack = std::int16_t(t);
        std::int32_t barStart = 0;
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            CBar* bar = score->GetBar(b);
            if (!tb || !bar) break;
            tb->SetCurrent();
            // The bar's selected items set aside (copies, unselected), the originals gone.
            std::vector<std::vector<std::uint8_t>> taken;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved() || !item->IsSelectedBit()) continue;
                // Deselected before it is copied, so a copy that lands in a later bar is not
                // picked up and re-timed again when the loop gets there.
                item->Deselect();
                taken.emplace_back(item->Bytes(), item->Bytes() + item->RecordSizeField());
                item->MarkRemoved();
            }
            tb->Compact();
            for (auto& bytes : taken) {
                auto* item = reinterpret_cast<CBarItem*>(bytes.data());
                // The time field still counts from the old bar's start, so adding barStart gives
                // the played time on the map's scale; RetimeItem then overwrites it.
                const int into = RetimeItem(item, barStart + item->TimeField());
                CTrkBar* target = score->GetTrkBar(t, into);
                if (!target) continue;
                target->SetCurrent();
                if (!target->InsertCopy(item)) ThrowOutOfMemory();
                AddItemRect(target);
            }
            AddItemRect(tb);
            barStart += bar->GetLength();
        }
        // Sorting waits until the whole track is done, because a bar can receive items from bars
        // before or after it.
        for (int b = 0; b < score->GetBarCount(); ++b)
            if (CTrkBar* tb = score->GetTrkBar(t, b)) {
                tb->SetCurrent();
                tb->SortItems();
            }
    }
    score->Reindex();
    if (CSelect* sel = document->GetSelection()) {
        // Nothing counted is still selected: BuildBeatMap deselected the reference track's items
        // and the loop above those of the other tracks.
        sel->itemCount = 0;
        sel->noteCount = 0;
        sel->rawNoteCount = 0;
    }
}
