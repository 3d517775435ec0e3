// The tuplet command over the selection.
#include "edit/TupletTask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "edit/SlurTask.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/NoteSize.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "platform/Handles.h"

namespace {
// The command that asks the dialog.
constexpr int kWithDialog = 1;
// The hook a new tuplet takes, its sign the side.
constexpr int kHookLength = 120;

// A note's heads play count notes in the time of space: each head's played length scaled by
// space / count, rounded, at least one tick.
void ScalePlayedLengths(CBarItem* member, int count, int space) {
    if (!member->IsNote() || count <= 0 || space <= 0) return;
    for (int i = 0; i < entry::HeadCount(member); ++i) {
        std::uint8_t* head = entry::HeadAt(member, i);
        const int played = rec::Get<std::uint16_t>(head, entry::kHeadDuration);
        const int scaled = std::max(1, (played * space + count / 2) / count);
        rec::Put<std::uint16_t>(head, entry::kHeadDuration, std::uint16_t(std::min(scaled, 65535)));
    }
}
}  // namespace

bool CAddTupletTask::CollectRuns() {
    runs.clear();
    std::map<std::pair<int, int>, Run> found;
    const int lastTrack = std::min<int>(upper[kExtentTrack], score->GetTrackCount() - 1);
    const int lastBar = std::min<int>(upper[kExtentBar], score->GetBarCount() - 1);
    for (int t = std::max<int>(lower[kExtentTrack], 0); t <= lastTrack; ++t)
        for (int b = std::max<int>(lower[kExtentBar], 0); b <= lastBar; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved() || !item->IsNoteOrRest() || !item->IsSelectedBit() || entry::IsGrace(item)) continue;
                auto [at, fresh] = found.try_emplace({t, item->VoiceField()});
                Run& r = at->second;
                if (fresh) {
                    r = Run{t, b, item->VoiceField(), item->TimeField(), item->TimeField()};
                    continue;
                }
                // A tuplet stays inside its bar.
                if (r.bar != b) return false;
                r.firstTime = std::min<int>(r.firstTime, item->TimeField());
                r.lastTime = std::max<int>(r.lastTime, item->TimeField());
            }
        }
    for (auto& [where, run] : found) runs.push_back(run);
    return true;
}

std::vector<CBarItem*> CAddTupletTask::Members(CTrkBar* tb, const Run& run) const {
    std::vector<CBarItem*> members;
    for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNoteOrRest() && item->VoiceField() == run.voice && !entry::IsGrace(item) &&
            item->TimeField() >= run.firstTime && item->TimeField() <= run.lastTime)
            members.push_back(item);
    return members;
}

bool CAddTupletTask::Fits(const std::vector<CBarItem*>& members, int count) {
    if (members.empty() || count < 1) return false;
    double total = 0;
    for (CBarItem* m : members) {
        if (entry::Byte(m, entry::kBaseFlags) & entry::kTupletBit) return false;
        total += NoteDuration(*m);
    }
    const double unit = total / count;
    return std::any_of(std::begin(notesize::kValueTicks), std::end(notesize::kValueTicks),
                       [unit](int ticks) { return std::abs(unit - ticks) < 0.5; });
}

void CAddTupletTask::ToStemSide(CTrkBar* tb, CBarItem* tuplet) {
    CBarItem* first = nullptr;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255 && !first; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && item->VoiceField() == tuplet->VoiceField() &&
            item->TimeField() == tuplet->TimeField())
            first = item;
    tb->SetCurrent();
    const bool above = static_cast<CTuplet*>(tuplet)->Hook() > 0;
    const bool stemsUp = first ? entry::IsStemUp(first) : above;
    tuplet->Flip(above == stemsUp ? -1 : 0);
}

bool CAddTupletTask::Prepare() {
    if (!score || !document) return false;
    if (argument == kWithDialog) {
        if (TupletDialogOperation() && !TupletDialogOperation()(choice)) return false;
    } else {
        choice = TupletChoice{};
    }
    choice.count = std::clamp(choice.count, 1, 99);
    choice.space = std::clamp(choice.space, 1, 99);
    choice.kind = std::clamp(choice.kind, 0, 4);
    bool fits = CollectRuns() && !runs.empty();
    for (const Run& r : runs)
        if (fits) fits = Fits(Members(score->GetTrkBar(r.track, r.bar), r), choice.count);
    if (!fits) {
        std::string text;
        fw::LoadStringResource(kDoesNotFitText, text);
        AfxMessageBox(text.c_str());
    }
    return fits;
}

bool CAddTupletTask::Perform() {
    if (!score || runs.empty()) return true;
    int firstTrack = runs.front().track, lastTrack = firstTrack, firstBar = runs.front().bar, lastBar = firstBar;
    for (const Run& r : runs) {
        firstTrack = std::min(firstTrack, r.track);
        lastTrack = std::max(lastTrack, r.track);
        firstBar = std::min(firstBar, r.bar);
        lastBar = std::max(lastBar, r.bar);
    }
    if (!SaveTrackBarRange(firstTrack, firstBar, lastTrack, lastBar)) ThrowOutOfMemory();
    for (const Run& r : runs) MakeTuplet(r);
    SetLayoutChanged(true);
    return true;
}

void CAddTupletTask::MakeTuplet(const Run& run) {
    CTrkBar* tb = score->GetTrkBar(run.track, run.bar);
    if (!tb) return;
    tb->SetCurrent();
    std::vector<CBarItem*> members = Members(tb, run);
    if (members.empty()) return;
    TupletMake make;
    make.number = choice.count;
    make.secondNumber = choice.space;
    CTuplet::FitToNotes(members.data(), int(members.size()), make);
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    // On the stems' side, where the fit measured the notes.
    const int hook = make.side ? kHookLength : -kHookLength;
    CTuplet* tuplet = CTuplet::Init(bytes, choice.ratio ? 1 : 0, hook, choice.kind, make.number, make.secondNumber,
                                    run.voice, members.front()->TimeField(), members.front()->PositionField(), make.startY,
                                    make.startStaffOffset, members.back()->PositionField(), make.endY,
                                    make.endStaffOffset);
    const int time = members.front()->TimeField();
    const int firstPosition = members.front()->PositionField(), lastPosition = members.back()->PositionField();
    // Each member sounds for its share of the tuplet's time, as a note the note tool enters into
    // a tuplet does: three eighths of a triplet play 160 ticks each where they played 240 (unless
    // the dialog's "change the playback duration" is off).
    if (choice.changeDuration)
        for (CBarItem* member : members) ScalePlayedLengths(member, make.number, make.secondNumber);
    if (!tb->AddTuplet(*tuplet, time)) ThrowOutOfMemory();
    // The members take the tuplet's time, and the beams follow the new times.
    tb->RecalcTimes(nullptr, nullptr);
    // What the tuplet leaves of its voice before the bar's end is rested as entry rests it.
    const CBar* bar = tb->GetBar();
    const CTrack* track = tb->GetTrack();
    if (g_entry.autoRests && !(bar && bar->HasBarFlag(CBar::kShortBarBit)) && !(track && track->IsTablatureStaff()))
        if (!tb->FillGaps(run.voice, false, false, true)) ThrowOutOfMemory();
    if (g_preferences.Byte(Preferences::kBeam)) tb->Rebeam(run.voice, 0);
    tb->Recalc(0);
    tb->RecalcTimes(nullptr, nullptr);
    tb->SetCurrent();
    // The number goes to the stems' side as the beams left them.
    CBarItem* made = nullptr;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255 && !made; item = item->NextItem())
        if (!item->IsRemoved() && item->VoiceField() == run.voice && item->TimeField() == time && item->IsTuplet())
            made = item;
    if (made) ToStemSide(tb, made);
    // A slur that starts on a member takes the side its note's stem now asks for.
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || item->TypeCode() != CSlur::kType || item->VoiceField() != run.voice) continue;
        if (item->PositionField() < firstPosition || item->PositionField() > lastPosition) continue;
        CBarItem* note = tb->FindNoteOrRestAtX(run.voice, item->PositionField(), 0);
        if (!note || !note->IsNote()) continue;
        const bool above = CAddSlurTask::AboveFrom(tb, note);
        tb->SetCurrent();
        item->Flip(CTieType::Of(item)->AboveBit() == above ? 1 : 0);
    }
    tb->Invalidate();
    changed = 1;
}
