// The controller lane's edits: values drawn freehand or as a ramp, velocities set, values
// erased, a band's values selected. Each edit is one undo step.
#include <algorithm>
#include <cstdint>

#include "framework/Cursor.h"
#include "framework/Memory.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/EditTask.h"
#include "model/ItemFactory.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/TimeRulerView.h"
#include "sequencer/ValueTools.h"

namespace {
// The wait cursor while a stroke is written.
struct WaitCursor {
    // Tied to a scope, so that WriteValues gives the normal cursor back on each way out, a failed
    // bar insert included.
    WaitCursor() { StartWaitCursor(true); }
    ~WaitCursor() { StartWaitCursor(false); }
};

// A velocity byte: the value held to 0-127.
std::uint8_t Velocity(int v) { return std::uint8_t(std::clamp(v, 0, 127)); }

// Indexed by lane type. The velocity and tempo entries are not read: WriteValues returns at once
// for velocity and builds CTempo items for tempo.
constexpr int kDataCodes[lane::kTypeCount] = {0, CData::kPitchBend, CData::kChannelPressure, CData::kController, 0,
                                              CData::kProgramChange};
}  // namespace

// Opens the undo step and saves what the edit is about to change, so it must run before the first
// write. Null means that nothing may be edited, and the callers then return.
CScoreTask* CControllerView::NewLaneTask(int nameId, int b1, int b2, bool whole) {
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (!score || track < 0) return nullptr;
    const int last = score->GetBarCount() - 1;
    // Callers may pass bars past the end, as WriteValues does with b2 + 1. The score must hold at
    // least one bar, or the clamp's upper limit would be -1; each caller checks this first.
    b1 = std::clamp(b1, 0, last);
    b2 = std::clamp(b2, 0, last);
    if (!whole && type_ != lane::kTempo) return score->NewUndoTask(nameId, track, b1, track, b2);
    // Tempo marks lie in the bars' own items, and appended bars change the bar count: the step
    // keeps the whole score's arrays, and the bars and track bars the edit writes into.
    CScoreTask* task = score->NewUndoTask(nameId, -1, -1, -1, -1);
    // If either save fails, the step is swapped back and dropped, so no step with incomplete data
    // stays in the undo list.
    if (task && !(task->SaveTrackBarRange(track, b1, track, b2) && (type_ != lane::kTempo || task->SaveBars(b1, b2)))) {
        task->SwapSnapshot();
        if (CZelDoc* doc = GetZelDocument()) doc->DropNewestUndo();
        return nullptr;
    }
    return task;
}

// A null task is allowed: WriteValues passes it after taking its own step back, and the lane still
// has to be repainted.
void CControllerView::EndEdit(CScoreTask* task) {
    if (task) task->Redraw();
    if (IsWindow()) Invalidate();
    // The piano roll draws no velocity: a velocity edit leaves its picture as it was, and on a
    // long view its repaint (every note in it) cost more than the edit and the lane together.
    if (frame_ && type_ != lane::kVelocity) frame_->InvalidateOtherPanes(this);
}

void CControllerView::SelectionChanged() {
    CZelDoc* doc = GetZelDocument();
    if (!doc) return;
    doc->SetSelectionView(this);
    doc->OnCommandRange(CSelect::kSelectionChangedCommand);
    if (frame_) frame_->InvalidateOtherPanes(this);
}

// Writes a freehand stroke into the velocities of the heads under it. An entry in columns is 0
// where the stroke did not pass, otherwise the row plus 1.
void CControllerView::WriteVelocities(int minColumn, int maxColumn, const int* columns, int columnCount) {
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (!score || track < 0 || !columns || minColumn > maxColumn || !HasValueArea()) return;
    const long t1 = leftTime_ + XToTicks(minColumn), t2 = leftTime_ + XToTicks(maxColumn);
    const int count = score->GetBarCount();
    // The search starts one bar early, so that a head whose play start falls past the end of its
    // own bar is still found.
    const int first = std::max(BarAtTime(t1) - 1, 0), last = std::min(BarAtTime(t2), count - 1);
    if (first >= count) return;
    CScoreTask* task = NewLaneTask(lane::kChangeValuesName, first, last, false);
    if (!task) return;
    // TimeToX with the ruler found once (each look-up goes through the frame's splitter).
    const CTimeRulerView* ruler = Ruler();
    const auto xOf = [&](long time) { return ruler ? ruler->Pixels(time - leftTime_) : 0; };
    long barStart = BarStartTime(first);
    for (int b = first; b < count && barStart <= t2 + 480; ++b) {
        CTrkBar* tb = score->GetTrkBar(track, b);
        for (CBarItem* it = tb ? tb->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem()) {
            if (it->IsRemoved() || !it->IsNoteOrRawNote()) continue;
            auto* note = static_cast<CRawNote*>(it);
            for (int h = 0; h < note->HeadCountField(); ++h) {
                const long time = barStart + it->GetPlayStart(h);
                if (time < t1 || time > t2) continue;
                // The way from columns to ticks and back can land outside the array, so the index
                // is held inside it.
                const int x = std::clamp(xOf(time), 0, columnCount - 1);
                if (columns[x] <= 0) continue;
                // With top_ 127 and valueScale_ 1, an entry of 28 is row 27 and gives velocity
                // 100.
                note->Head(h)->SetByte(NoteHead::kVelocity, Velocity(top_ - (columns[x] - 1) * valueScale_));
            }
        }
        // The same minimum of 1 is used in OnDraw, so both count the same bar starts.
        barStart += std::max(1, score->GetBar(b)->GetLength());
    }
    EndEdit(task);
}

// Sets velocities along the straight line from press to end; the other lane types are handed to
// WriteValues as a ramp.
void CControllerView::WriteLine(POINT press, POINT end) {
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (!score || track < 0 || !HasValueArea()) return;
    if (type_ != lane::kVelocity) {
        WriteValues(press, int(end.x), int(end.y), false, nullptr, 0);
        return;
    }
    const long ta = leftTime_ + XToTicks(int(press.x)), tb = leftTime_ + XToTicks(int(end.x));
    // The times are sorted because the drag may run leftwards. The interpolation below keeps press
    // and end as they came, so the slope is right either way.
    const long t1 = std::min(ta, tb), t2 = std::max(ta, tb);
    const int count = score->GetBarCount();
    const int b1 = BarAtTime(t1), b2 = std::min(BarAtTime(t2), count - 1);
    // A line starting past the last bar does nothing. Unlike WriteValues, no bars are appended, as
    // there would be no notes in them to change.
    if (b1 < 0 || b1 >= count) return;
    CScoreTask* task = NewLaneTask(lane::kChangeValuesName, b1, b2, false);
    if (!task) return;
    long barStart = BarStartTime(b1);
    for (int b = b1; b < count && barStart <= t2; ++b) {
        CTrkBar* bar = score->GetTrkBar(track, b);
        for (CBarItem* it = bar ? bar->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem()) {
            if (it->IsRemoved() || !it->IsNoteOrRawNote()) continue;
            auto* note = static_cast<CRawNote*>(it);
            for (int h = 0; h < note->HeadCountField(); ++h) {
                const long time = barStart + it->GetPlayStart(h);
                if (time < t1 || time > t2) continue;
                // From press (100, 20) to end (200, 60), a head at x 150 gets row 40, which is
                // velocity 87 with top_ 127 and valueScale_ 1.
                const int row = lane::InterpolateRow(TimeToX(time), int(press.x), int(end.x), int(press.y), int(end.y));
                // A press below the value area gives a row past it: the velocity stays in range.
                note->Head(h)->SetByte(NoteHead::kVelocity, Velocity(top_ - row * valueScale_));
            }
        }
        barStart += std::max(1, score->GetBar(b)->GetLength());
    }
    EndEdit(task);
}

// Replaces the values between press and x by new items, one for each change of row. Freehand takes
// the rows from columns, coded as in WriteVelocities; otherwise they lie on the line from press to
// (x, y).
void CControllerView::WriteValues(POINT press, int x, int y, bool freehand, const int* columns, int columnCount) {
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (!doc || !score || track < 0 || type_ == lane::kVelocity || type_ < 0 || type_ >= lane::kTypeCount ||
        !HasValueArea() || score->GetBarCount() <= 0)
        return;
    if (freehand && !columns) return;
    const WaitCursor wait;
    // A stroke dragged off the left edge begins at column 0.
    const int x1 = std::max(0, std::min(int(press.x), x)), x2 = std::max(int(press.x), x);
    const long t1 = leftTime_ + XToTicks(x1), t2 = leftTime_ + XToTicks(x2);
    const int b1 = BarAtTime(t1), b2 = BarAtTime(t2);
    // A stroke past the last bar adds bars, and for that the undo step must keep the whole score's
    // arrays.
    const bool append = b2 >= score->GetBarCount();
    CScoreTask* task = NewLaneTask(lane::kEraseValuesName, std::max(b1 - 1, 0), b2 + 1, append);
    if (!task) return;
    // Bars are added at the end, one by one, until the stroke's last bar exists.
    while (b2 >= score->GetBarCount()) {
        if (!score->InsertBar(score->GetBarCount())) {
            // No bar to write into: the stroke is taken back whole.
            task->SwapSnapshot();
            // The task is not used after this call, which is why EndEdit gets null.
            doc->DropNewestUndo();
            ReportErrorCode(kErrOutOfMemory);
            EndEdit(nullptr);
            return;
        }
    }
    // After the snapshot, so that undo brings the old values back, and before the loop, as it
    // would otherwise remove the new items as well.
    DeleteValues(t1, t2);
    bool tempoWritten = false;
    int lastY = CValueTool::kUnset;
    for (int column = x1; column <= x2; ++column) {
        int row = 0;
        if (freehand) {
            const int entry = column < columnCount ? columns[column] : 0;
            // Untouched columns and those beyond the array are skipped. So is a row equal to the
            // last one written, since a second item would only repeat its value.
            if (entry == 0 || entry - 1 == lastY) continue;
            row = entry - 1;
        } else {
            row = lane::InterpolateRow(column, int(press.x), x, int(press.y), y);
            if (row == lastY) continue;
            // A tempo ramp is thinned out: after a mark at row 40 the next one comes at row 45 or
            // beyond, or at 35 or less.
            if (type_ == lane::kTempo && lastY != CValueTool::kUnset && std::abs(row - lastY) <= 4) continue;
        }
        lastY = row;
        const long t = leftTime_ + XToTicks(column);
        const int b = BarAtTime(t);
        if (b < 0 || b >= score->GetBarCount()) break;
        // Items hold their time relative to their bar's start.
        const int tick = int(t - BarStartTime(b));
        const int value = std::max(0, top_ - row * valueScale_);
        if (type_ == lane::kTempo) {
            CBar* bar = score->GetBar(b);
            alignas(8) std::uint8_t buffer[256] = {};
            CTempo* tempo = MakeTempoItem(buffer, value * 100);
            // Stored in hundredths, the unit OnDraw divides by: 120 becomes 12000.
            tempo->SetValue(value * 100);
            tempo->SetTimeField(std::int16_t(tick));
            // The mark carries its place twice, as a tick and as the bar's fraction for that tick,
            // so both are set together.
            tempo->SetPositionField(bar->TickToFraction(tick, false));
            // Adds the hidden bit and keeps the other flags.
            tempo->SetFlagsB(std::uint8_t(tempo->FlagsB() | CBarItem::kHiddenBit));
            if (!bar->InsertItemSorted(tempo)) break;
            tempoWritten = true;
            // Tempo marks go into the bar's own list, so the track data below is passed over.
            continue;
        }
        alignas(8) std::uint8_t buffer[CBarItem::kSize] = {};
        CData* data = CData::Construct(buffer);
        ConstructClass(kDataCodes[type_], data);
        data->SetVoice(doc->location.voice);
        data->SetTimeField(std::int16_t(tick));
        // Pitch bend has its own row formula: with top_ 16383, row 1 gives 16384, which is held to
        // 16383. The centre is then taken off, as bends are stored signed.
        if (type_ == lane::kPitchBend)
            data->SetValue(std::clamp(top_ - (row - 1) * valueScale_ + 1, 0, 16383) - lane::kBendCentre);
        else
            data->SetValue(std::min(value, 127));
        // Only controller items need to say which controller they belong to.
        if (type_ == lane::kControlChange) data->SetDataByte1(controller_);
        CTrkBar* tb = score->GetTrkBar(track, b);
        if (!tb || !tb->InsertCopy(data)) break;
    }
    // DeleteValues recalculated the bars before the new marks were in, so a tempo lane needs it
    // once more.
    if (tempoWritten || type_ == lane::kTempo) score->RecalcBars(false);
    EndEdit(task);
}

// Removes the shown type's values from t1 to t2, both ends included. It opens no undo step and
// repaints nothing: WriteValues and EraseValues do both around it. Velocities belong to notes and
// are left alone.
void CControllerView::DeleteValues(long t1, long t2) {
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (!score || track < 0 || type_ == lane::kVelocity) return;
    const int count = score->GetBarCount();
    int b = std::max(0, BarAtTime(t1));
    long barStart = BarStartTime(b);
    for (; b < count && barStart <= t2; ++b) {
        CBar* bar = score->GetBar(b);
        if (type_ == lane::kTempo) {
            CBarItem* it = bar->GetFirstItem();
            for (int i = 0, n = bar->GetItemCount(); it && i < n; ++i, it = it->NextItem()) {
                const long time = barStart + it->TimeField();
                // Items are marked rather than unlinked, so the walk can go on from them; the
                // other loops skip marked items.
                if (!it->IsRemoved() && it->IsTempo() && time >= t1 && time <= t2) it->MarkRemoved();
            }
        } else if (CTrkBar* tb = score->GetTrkBar(track, b)) {
            for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
                const long time = barStart + it->TimeField();
                if (!it->IsRemoved() && ItemMatchesType(it) && time >= t1 && time <= t2) it->MarkRemoved();
            }
        }
        barStart += std::max(1, bar->GetLength());
    }
    if (type_ == lane::kTempo) score->RecalcBars(false);
}

// Erasing as an undo step of its own. A start past the last bar does nothing, while a t2 past it
// is fine, as NewLaneTask clamps the bar.
void CControllerView::EraseValues(long t1, long t2) {
    CScore* score = GetScore();
    if (!score || type_ == lane::kVelocity) return;
    const int b1 = BarAtTime(t1);
    if (b1 < 0 || b1 >= score->GetBarCount()) return;
    CScoreTask* task = NewLaneTask(lane::kEraseValuesName, b1, BarAtTime(t2), false);
    if (!task) return;
    DeleteValues(t1, t2);
    EndEdit(task);
}

// Plain selects the band's values afresh, shift adds to the selection, and ctrl flips each value
// in the band. The band must have left <= right and top <= bottom, or no value matches.
void CControllerView::SelectBand(const RECT& band, bool shift, bool ctrl) {
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    CSelect* select = doc ? doc->GetSelection() : nullptr;
    const int track = GetTrackIndex();
    if (!select || !score || track < 0) return;
    if (!shift && !ctrl) {
        select->ClearAll();
        Invalidate();
    }
    const long t1 = leftTime_ + XToTicks(int(band.left)), t2 = leftTime_ + XToTicks(int(band.right));
    // Rows count downwards, so the band's bottom gives the lower value: with top_ 127 and
    // valueScale_ 1, rows 20 to 60 cover the values 67 to 107.
    const auto valueAt = [this](int y) { return std::clamp(top_ - y * valueScale_, 0, top_); };
    const int shift8192 = type_ == lane::kPitchBend ? lane::kBendCentre : 0;
    const int v1 = valueAt(int(band.bottom)) - shift8192, v2 = valueAt(int(band.top)) - shift8192;
    const int startBar = std::max(0, BarAtTime(t1));
    // Moves the document's location to the band's left edge, with the time counted from the bar's
    // start. Past the last bar it stays where it was.
    if (startBar < score->GetBarCount()) {
        doc->location.barIndex = std::int16_t(startBar);
        doc->location.time = double(t1 - BarStartTime(startBar));
    }
    // Tempo marks are not selected here, yet the clearing above and the notice below still happen.
    if (type_ != lane::kTempo) {
        long barStart = 0;
        // Starts at bar 0 rather than startBar, so a head that plays later than its own bar is
        // found as well.
        for (int b = 0; b < score->GetBarCount() && barStart <= t2; ++b) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            for (CBarItem* it = tb ? tb->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem()) {
                if (it->IsRemoved() || !ItemMatchesType(it)) continue;
                // In a velocity lane each head is tested and selected by itself; other items are
                // taken whole.
                const int elements = type_ == lane::kVelocity ? static_cast<CRawNote*>(it)->HeadCountField() : 1;
                for (int e = 0; e < elements; ++e) {
                    int v = 0;
                    GetItemValue(it, e, &v);
                    const long time = barStart + (type_ == lane::kVelocity ? it->GetPlayStart(e) : it->TimeField());
                    if (time < t1 || time > t2 || v < v1 || v > v2) continue;
                    const int part = type_ == lane::kVelocity ? e : CSelect::kWhole;
                    bool selected = it->IsSelectedBit();
                    // The same rule as in OnDraw: a head is selected only if its note and the head
                    // itself both are.
                    if (selected && type_ == lane::kVelocity) selected = static_cast<CRawNote*>(it)->Head(e)->IsSelected();
                    if (!selected) {
                        select->SelectItem(it, part, tb, false);
                        InvalidateItem(it, e, barStart);
                    } else if (ctrl) {
                        // Reached only for values already selected, so shift alone leaves them
                        // selected.
                        select->DeselectItem(it, part, tb, false);
                        InvalidateItem(it, e, barStart);
                    }
                }
            }
            barStart += std::max(1, score->GetBar(b)->GetLength());
        }
    }
    // Sent even if the band held nothing, since ClearAll may have changed the selection.
    SelectionChanged();
}
