// Improv: the beat map of the reference track, then every other track's items re-timed through it.
#include "edit/ImprovTask.h"

#include <algorithm>
#include <cstring>

#include "framework/Arith.h"
#include "framework/Exceptions.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Select.h"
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

void CImprovTask::WalkTracks() {
    if (!SaveTrackBarRange(0, 0, score->GetTrackCount() - 1, score->GetBarCount() - 1)) ThrowOutOfMemory();
    CSelect* sel = document->GetSelection();
    sel->SelectTracks(0, score->GetTrackCount() - 1, false);
    BuildBeatMap();
    for (int i = 0; i < 6; ++i) {
        lower[i] = sel->lower[i];
        upper[i] = sel->upper[i];
    }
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
            if (item->IsSelectedBit()) item->Deselect();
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
    map.push_back({barStart, 0, 480, 0});
    int bar = 0;
    std::int32_t written = 0;
    for (Beat& beat : map) {
        CBar* b = score->GetBar(std::min(bar, score->GetBarCount() - 1));
        beat.bar = std::int16_t(bar);
        beat.written = written;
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
    for (std::size_t i = 0; i < last; ++i)
        if (map[i + 1].played > played) return map[i];
    return map[last];
}

int CImprovTask::RetimeItem(CBarItem* item, std::int32_t played) {
    const Beat& e = FindBeat(played);
    const Beat& next = map.size() >= 2 ? *(&e + 1) : e;
    const std::int32_t d = std::max<std::int32_t>(next.played - e.played, 1);
    std::int32_t time = e.written + MulDiv(played - e.played, e.length, d);
    // What lies before the first beat starts the score; a time past its bar goes on into the
    // bars after it, the last bar keeping what lies beyond.
    int bar = e.bar;
    time = std::max<std::int32_t>(time, 0);
    const int lastBar = score->GetBarCount() - 1;
    while (bar < lastBar && time >= score->GetBar(bar)->GetLength()) time -= score->GetBar(bar++)->GetLength();
    if (bar > lastBar) {
        bar = lastBar;
        time = score->GetBar(bar)->GetLength();
    }
    time = std::min<std::int32_t>(time, 32767);
    if (item->IsNoteOrRawNote()) {
        auto* note = static_cast<CRawNote*>(item);
        for (int h = 0; h < note->HeadCountField(); ++h) {
            NoteHead* head = note->Head(h);
            head->SetDuration(std::uint16_t(std::clamp<std::int32_t>(MulDiv(head->Duration(), e.length, d), 1, 65535)));
            head->SetStartOffset(std::int16_t(std::clamp<std::int32_t>(MulDiv(head->StartOffset(), e.length, d), -32768, 32767)));
        }
    }
    item->SetTimeField(std::int16_t(time));
    CTrkBar* tb = score->GetTrkBar(curTrack, bar);
    item->SetPositionField(std::int16_t(tb ? tb->TickToFraction(time) : 0));
    return bar;
}

void CImprovTask::Retime() {
    const int ref = ReferenceTrack();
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
                item->Deselect();
                taken.emplace_back(item->Bytes(), item->Bytes() + item->RecordSizeField());
                item->MarkRemoved();
            }
            tb->Compact();
            for (auto& bytes : taken) {
                auto* item = reinterpret_cast<CBarItem*>(bytes.data());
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
        for (int b = 0; b < score->GetBarCount(); ++b)
            if (CTrkBar* tb = score->GetTrkBar(t, b)) {
                tb->SetCurrent();
                tb->SortItems();
            }
    }
    score->Reindex();
    if (CSelect* sel = document->GetSelection()) {
        sel->itemCount = 0;
        sel->noteCount = 0;
        sel->rawNoteCount = 0;
    }
}
