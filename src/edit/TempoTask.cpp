#include "edit/TempoTask.h"

#include <algorithm>
#include <cstring>

#include "dialogs/TempoDlg.h"
#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Record.h"
#include "model/ZelDoc.h"
#include "dialogs/DialogsGlobals.h"

namespace {
bool IsWholeMark(const CBaseItem* base) {
    const auto* item = static_cast<const CScoreItem*>(base);
    return item && !rec::IsRemoved(item) && item->TypeCode() == CTempo::kTypeCode && item->RecordSizeField() >= CTempo::kSize;
}

// A mark copied into a buffer of the mark's own size.
void CopyMark(std::uint8_t* to, const CTempo* from) {
    std::memcpy(to, static_cast<const void*>(from), CTempo::kSize);
    rec::Put<std::int16_t>(to, rec::kSize, std::int16_t(CTempo::kSize));
}
}  // namespace

CTempo* CAddTempoTask::MarkAt(CBar* bar, int time, int* index) {
    CTempo* found = nullptr;
    CItemArray* items = bar ? bar->GetItemArray() : nullptr;
    for (int i = 0; items && i < items->GetCount(); ++i) {
        CScoreItem* item = items->GetItem(i);
        if (!IsWholeMark(item) || (time >= 0 && static_cast<CBarItem*>(item)->TimeField() != time)) continue;
        // The latest at any time; the first at the time asked.
        if (found && time >= 0) break;
        if (found && static_cast<CBarItem*>(item)->TimeField() < found->TimeField()) continue;
        found = static_cast<CTempo*>(item);
        if (index) *index = i;
    }
    return found;
}

bool CAddTempoTask::Prepare() {
    if (!score || !document || score->GetBarCount() <= 0) return false;
    const int count = score->GetBarCount();
    bar = std::clamp<int>(document->location.barIndex, 0, count - 1);
    time = std::max(0, int(document->location.time));
    CBar* here = score->GetBar(bar);
    editedIndex = -1;
    CTempo* edited = nullptr;
    // The mark double-clicked, when it stands in the insertion point's bar; else the one at the
    // insertion point.
    if (CItemArray* items = here->GetItemArray())
        for (int i = 0; i < items->GetCount(); ++i)
            if (static_cast<CBaseItem*>(items->GetItem(i)) == g_model.hitItem && IsWholeMark(g_model.hitItem)) {
                edited = static_cast<CTempo*>(g_model.hitItem);
                editedIndex = i;
            }
    if (!edited) edited = MarkAt(here, time, &editedIndex);
    if (edited) {
        CopyMark(mark, edited);
        time = edited->TimeField();
    } else {
        CTempo* made = MakeTempoItem(mark, here->GetTempo() ? here->GetTempo() : CTempo::kMinTempo);
        if (!made) return false;
        made->SetValue(made->GetValue());
        std::uint8_t& flags = mark[CTempo::kUnit];
        flags = std::uint8_t(flags & ~(CTempo::kTextShownBit | CTempo::kMetronomeShownBit));
        if (g_dialogs.tempoTextShown) flags |= CTempo::kTextShownBit;
        if (g_dialogs.tempoMarkShown) flags |= CTempo::kMetronomeShownBit;
        made->SetTimeField(std::int16_t(time));
        made->SetPositionField(here->TickToFraction(time, false));
    }
    // The run: up to the bar before the next one with a tempo mark.
    first = std::int16_t(bar);
    int b = bar + 1;
    while (b < count && !MarkAt(score->GetBar(b), -1, nullptr)) ++b;
    last = std::int16_t(b - 1);
    std::int16_t range[2] = {std::int16_t(first + 1), std::int16_t(last + 1)};
    if (!RunDialog(range, count)) return false;
    first = std::int16_t(std::clamp(range[0] - 1, 0, count - 1));
    last = std::int16_t(std::clamp(range[1] - 1, int(first), count - 1));
    return true;
}

bool CAddTempoTask::RunDialog(std::int16_t* range, int barCount) {
    CTempoDlg dlg(reinterpret_cast<CTempo*>(mark), range, barCount);
    return dlg.RunModal();
}

bool CAddTempoTask::Perform() {
    if (!score) return true;
    const int count = score->GetBarCount();
    if (first < 0 || last < first || last >= count) return true;
    // The tempo in force after the run, before the run changes: the latest mark up to the start
    // of the bar after it.
    int runEnd = first + 1;
    while (runEnd < count && !MarkAt(score->GetBar(runEnd), -1, nullptr)) ++runEnd;
    const int next = last + 1;
    const bool restore = next < runEnd && !MarkAt(score->GetBar(next), 0, nullptr);
    if (restore) {
        const CTempo* before = nullptr;
        for (int b = next - 1; b >= 0 && !before; --b) before = MarkAt(score->GetBar(b), -1, nullptr);
        if (before) CopyMark(after, before);
        else if (!MakeTempoItem(after, score->GetBar(next)->GetTempo())) return true;
        auto* again = reinterpret_cast<CTempo*>(after);
        again->SetTimeField(0);
        again->SetPositionField(0);
        again->SetTimeOffsetField(0);
        if (!SaveBar(next)) ThrowOutOfMemory();
        if (!score->GetBar(next)->InsertItemSorted(again)) ThrowOutOfMemory();
    }
    if (!SaveBar(first)) ThrowOutOfMemory();
    CBar* target = score->GetBar(first);
    auto* written = reinterpret_cast<CTempo*>(mark);
    int index = first == bar ? editedIndex : -1;
    if (first != bar) {
        // A run moved to another bar: the mark stands at its start.
        written->SetTimeField(0);
        written->SetPositionField(0);
        MarkAt(target, 0, &index);
    }
    CItemArray* items = target->GetItemArray();
    CScoreItem* old = index >= 0 && items && index < items->GetCount() ? items->GetItem(index) : nullptr;
    if (IsWholeMark(old)) {
        // The mark's own fields; the record keeps its head (size, time, place).
        std::memcpy(reinterpret_cast<std::uint8_t*>(old) + CTempo::kUnit, mark + CTempo::kUnit, CTempo::kSize - CTempo::kUnit);
    } else if (!target->InsertItemSorted(written)) {
        ThrowOutOfMemory();
    }
    // The tempo map and every bar's tempo follow the marks.
    score->RecalcBars(false);
    curBar = first;
    SetLayoutChanged(true);
    return true;
}
