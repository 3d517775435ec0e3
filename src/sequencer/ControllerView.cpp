// The controller lane: its scales, kinds, lists, scrolling, mouse input and the corner text.
#include "sequencer/ControllerView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "framework/Controls.h"
#include "framework/MessageBox.h"
#include "framework/Messages.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "InstrMgr/NameMgr.h"
#include "platform/Devices.h"
#include "platform/PortLayer.h"
#include "platform/VSTDeviceDefs.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SequencerGlobals.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/TimeRulerView.h"
#include "sequencer/ValueTools.h"

namespace lane {
int MaxValue(int type) { return type == kPitchBend ? 16383 : type == kTempo ? 300 : 127; }
int ValueScale(int type) { return type == kPitchBend ? 128 : 1; }
// Integer division drops the remainder: pitch bend gives 16384 / 4 = 4096, tempo 301 / 10 = 30,
// the other kinds 128 / 4 = 32.
int GuideStep(int type) { return (MaxValue(type) + 1) / (type == kTempo ? 10 : 4); }

// A row above the lane (negative y) would give more than top, hence the cap at max; a row below
// the value 0 gives 0. For pitch bend with top 16383 and scale 128, row 10 is 16383 - 1280 =
// 15103.
int ValueAtRow(int top, int scale, int max, int y) {
    const int v = std::min(top - y * scale, max);
    return v < 0 ? 0 : v;
}

// Works on the value shown at row 0, so scrolling down lowers top. A velocity lane 100 pixels high
// has span 100 and keeps top within 101..127. A code that matches no case still passes the final
// clamp, which corrects a top left too low after the lane has grown.
int ScrollTop(int type, int top, int code, int pos, int height) {
    const int max = MaxValue(type), span = std::max(0, height) * ValueScale(type);
    // Held to max so that lowest <= max, which std::clamp at the end requires.
    const int lowest = std::min(span + 1, max);
    const int line = type == kTempo ? 10 : 1;
    switch (code) {
    case SB_LINEUP:
        if (top < max) top = std::min(top + line, max);
        break;
    case SB_LINEDOWN:
        if (top > lowest) top = std::max(top - line, lowest);
        break;
    case SB_PAGEUP: top = std::min(top + span, max); break;
    case SB_PAGEDOWN: top = std::max(top - span, lowest); break;
    case SB_THUMBPOSITION:
    // The bar counts downward from the largest value, the inverse of the position UpdateVScrollBar
    // sets: position 20 in a 0..127 range means top 107.
    case SB_THUMBTRACK: top = max - pos; break;
    case SB_TOP: top = max; break;
    case SB_BOTTOM: top = lowest; break;
    default: break;
    }
    // A lane taller than its range keeps the largest value at its top.
    return std::clamp(top, lowest, max);
}

int InterpolateRow(int x, int xa, int xb, int ya, int yb) {
    // The equal-x test also prevents a division by zero. The quotient is cut toward zero, so from
    // (0, 20) to (10, 5) column 3 gives 20 + (-45 / 10) = 16.
    if (xa == xb || ya == yb) return ya;
    return ya + (yb - ya) * (x - xa) / (xb - xa);
}
}  // namespace lane

namespace {
// A hint that makes OnUpdate rebuild the track and controller lists before it redraws.
constexpr int kTrackChangedHint = 32002;

std::string LoadText(int id) {
    // Zeroed first, so that a load which writes nothing leaves an empty string.
    char text[256] = {};
    LoadResString(id, text);
    return text;
}
}  // namespace

// --- the label pane -----------------------------------------------------------------------------

void CControllerLabelView::ConnectPanes() {
    // The window tree is frame, splitter, pane, so the frame is the grandparent. With any other
    // parent lane_ stays null and the scale keeps its own top. Either pane may connect first: this
    // one reads the lane's top here, and the lane pushes its top from SetType.
    CWnd* splitter = GetParent();
    auto* frame = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr;
    lane_ = frame ? frame->GetControllerView() : nullptr;
    if (lane_) top_ = lane_->GetTop();
}

void CControllerLabelView::SetTop(int top) {
    // An unchanged top costs no repaint, so the lane and OnScroll can both pass the same value.
    if (top == top_) return;
    top_ = top;
    if (IsWindow()) Invalidate();
}

BOOL CControllerLabelView::OnScroll(UINT, UINT, BOOL) {
    // The lane moves the scale with it.
    if (lane_) SetTop(lane_->GetTop());
    // FALSE because the pane has no scroll position of its own; it has just copied the lane's.
    return FALSE;
}

// --- the lane -------------------------------------------------------------------------------------

CControllerView::CControllerView() {
    using Frame = CPianoRollViewFrame;
    // The handlers look up frame_ when they run, since it is still null during construction and is
    // set in ConnectPanes.
    AddNotify(Frame::kTypeCombo, CBN_SELCHANGE, [this] {
        if (frame_) ChooseType(frame_->Combo(Frame::kTypeCombo).GetCurSel());
    });
    AddNotify(Frame::kTypeCombo, CBN_CLOSEUP, [this] { SetFocus(); });
    // A chosen row goes into the field and applies; closing the list, Enter and Escape apply
    // what the field holds.
    AddNotify(Frame::kControllerCombo, CBN_SELCHANGE, [this] {
        if (!frame_) return;
        CComboBox& combo = frame_->Combo(Frame::kControllerCombo);
        CString row;
        if (combo.GetCurSel() >= 0) combo.GetLBText(combo.GetCurSel(), row);
        // On CBN_SELCHANGE the edit field still holds the old text, so the chosen row is read from
        // the list and written into the field. The CBN_CLOSEUP handler then reads that same text
        // back.
        combo.SetWindowText(row.c_str());
        ApplyControllerText(row.c_str());
    });
    const auto applyField = [this] {
        if (!frame_) return;
        ApplyControllerText(frame_->Combo(Frame::kControllerCombo).GetWindowText());
        SetFocus();
    };
    AddNotify(Frame::kControllerCombo, CBN_CLOSEUP, applyField);
    AddCommand(IDOK, applyField);
    AddCommand(IDCANCEL, applyField);
    AddNotify(Frame::kTrackCombo, CBN_SELCHANGE, [this] {
        CZelDoc* doc = GetZelDocument();
        const int row = frame_ ? frame_->Combo(Frame::kTrackCombo).GetCurSel() : -1;
        if (!doc || row < 0) return;
        doc->SetCurrentTrack(row);
        // Controller names depend on the track's device and channel, so the list is rebuilt for
        // the new track.
        FillControllers();
    });
    AddNotify(Frame::kGridCombo, CBN_SELCHANGE, [this] {
        const int row = frame_ ? frame_->Combo(Frame::kGridCombo).GetCurSel() : -1;
        CTimeRulerView* ruler = Ruler();
        // FillGridSizes adds its rows in the order of kGridSizes, so the row is the index: row 3
        // sets 480 ticks.
        if (ruler && row >= 0 && row < int(std::size(lane::kGridSizes))) ruler->GetGrid().size = lane::kGridSizes[row];
    });
}
CControllerView::~CControllerView() = default;

void CControllerView::ConnectPanes() {
    CWnd* splitter = GetParent();
    frame_ = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr;
    label_ = frame_ ? frame_->GetControllerLabel() : nullptr;
    cursorTime_ = 0;
    leftTime_ = 0;
    // A tool chosen earlier survives a second connection.
    if (!tool_) SetDrawTool();
    // Comes after label_ is set, because SetType passes the new top to the label pane.
    SetType(lane::kVelocity);
}

void CControllerView::SetDocument(CZelDoc* doc) {
    CSplitterView::SetDocument(doc);
    // Setting the same document again keeps the scroll position and the cursor; another document
    // starts at time 0. Kind, controller and tool are kept in both cases.
    if (doc == shownDocument_) return;
    shownDocument_ = doc;
    leftTime_ = 0;
    cursorTime_ = 0;
}

// Changes the state, the label's top and the scroll bar, but neither the lists nor the lane's
// picture; ChooseType and ShowDataKind do those afterwards. A caller that wants a certain
// controller must set it after this call, which resets it to 0.
void CControllerView::SetType(int type) {
    type_ = type;
    controller_ = 0;
    if (type < 0 || type >= lane::kTypeCount) return;
    valueScale_ = lane::ValueScale(type);
    top_ = lane::MaxValue(type);
    if (label_) label_->SetTop(top_);
    // Reads type_, valueScale_ and top_, so all three must be set by now.
    UpdateVScrollBar();
}

CTimeRulerView* CControllerView::Ruler() const { return frame_ ? frame_->GetTimeRuler() : nullptr; }

// Relative to the left edge: a time before leftTime_ gives a negative x.
int CControllerView::TimeToX(long time) const {
    const CTimeRulerView* ruler = Ruler();
    return ruler ? ruler->Pixels(time - leftTime_) : 0;
}

// Converts a width, not a position; callers add leftTime_ to get the time under a column.
long CControllerView::XToTicks(int x) const {
    const CTimeRulerView* ruler = Ruler();
    return ruler ? ruler->Ticks(x) : 0;
}

int CControllerView::ValueAreaBottom() const {
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    // Velocity gives 127 / 1 and pitch bend 16383 / 128, both row 127, while tempo reaches row
    // 300. A lane that is less high ends at its client height, and one without a window gives 0.
    return std::min(GetMaxValue() / std::max(1, valueScale_), int(client.bottom));
}

bool CControllerView::HasValueArea() const {
    if (!IsWindow()) return false;
    RECT client;
    GetClientRect(&client);
    return client.bottom - client.top >= 2;
}

CScore* CControllerView::GetScore() const {
    CZelDoc* doc = GetZelDocument();
    return doc ? doc->GetScore() : nullptr;
}

// Checks the document's track index against the score, so callers may use any result of 0 or more
// to index its tracks.
int CControllerView::GetTrackIndex() const {
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    if (!doc || !score || doc->location.trackIndex < 0 || doc->location.trackIndex >= score->GetTrackCount()) return -1;
    return doc->location.trackIndex;
}

// Walks the bars, adding up their lengths; a negative time falls in bar 0. With two bars of 1920
// ticks and a meter of 1920, time 6000 is 2160 past the end, so the result is 2 + 2160 / 1920 = 3.
int CControllerView::BarAtTime(long time) const {
    CScore* score = GetScore();
    const int count = score ? score->GetBarCount() : 0;
    if (count <= 0) return -1;
    long start = 0;
    for (int b = 0; b < count; ++b) {
        // At least one tick, so that each bar advances the sum; the meter below is held to 1 for
        // the division.
        const long length = std::max(1, score->GetBar(b)->GetLength());
        if (time < start + length) return b;
        start += length;
    }
    // Past the end: bars of the last bar's meter.
    const long meter = std::max(1, score->GetBar(count - 1)->GetMeterLength());
    return count + int((time - start) / meter);
}

// The counterpart of BarAtTime. Both must use the same lengths, or the start of a bar found for a
// time could lie after that time. In the example there, bar 3 starts at 5760. Without any bars
// each one counts 1920 ticks.
long CControllerView::BarStartTime(int bar) const {
    CScore* score = GetScore();
    const int count = score ? score->GetBarCount() : 0;
    long start = 0;
    for (int b = 0; b < bar; ++b)
        start += b < count ? std::max(1, score->GetBar(b)->GetLength())
                           : (count > 0 ? std::max(1, score->GetBar(count - 1)->GetMeterLength()) : 1920);
    return start;
}

bool CControllerView::ItemMatchesType(CBarItem* item) const {
    if (!item) return false;
    switch (type_) {
    case lane::kVelocity: return item->IsNoteOrRawNote();
    case lane::kPitchBend: return item->TypeCode() == CData::kPitchBend;
    case lane::kChannelPressure: return item->TypeCode() == CData::kChannelPressure;
    case lane::kControlChange:
        // The cast relies on the type code tested just before it.
        return item->TypeCode() == CData::kController && static_cast<CData*>(item)->GetDataByte1() == controller_;
    case lane::kTempo: return item->IsTempo();
    case lane::kProgramChange: return item->TypeCode() == CData::kProgramChange;
    default: return false;
    }
}

// The result tells whether the kind matches, not whether the element exists: a head index out of
// range gives true with value 0. A null item gives false, and value may be null when just the
// match matters.
bool CControllerView::GetItemValue(CBarItem* item, int index, int* value) const {
    int v = 0;
    const bool match = ItemMatchesType(item);
    if (match) {
        if (type_ == lane::kVelocity) {
            auto* note = static_cast<CRawNote*>(item);
            v = index >= 0 && index < note->HeadCountField() ? note->Head(index)->Byte(NoteHead::kVelocity) : 0;
        } else if (type_ == lane::kTempo) {
            // The mark holds hundredths, and the fraction is dropped: 12050 gives 120.
            v = static_cast<CTempo*>(item)->GetValue() / 100;
        } else {
            v = item->GetValue();
        }
    }
    if (value) *value = v;
    return match;
}

RECT CControllerView::GetItemRect(CBarItem* item, int index, long barStart) const {
    // A velocity stem stands where its head is played, which can differ from the item's written
    // time.
    const long time = barStart + (type_ == lane::kVelocity ? item->GetPlayStart(index) : item->TimeField());
    RECT r{};
    r.left = TimeToX(time);
    r.right = r.left + 2;
    int v = 0;
    GetItemValue(item, index, &v);
    if (type_ == lane::kPitchBend) {
        // Bend stems grow up or down from the centre. With top 16383 the centre is row 8191 / 128
        // = 63; a bend of 2000 is row 6191 / 128 = 48, so the stem covers rows 48 to 63. The + 1
        // keeps a stem of no bend one row high, since bottom is exclusive.
        const int a = RowOfValue(lane::kBendCentre), b = RowOfValue(v + lane::kBendCentre);
        r.top = std::min(a, b);
        r.bottom = std::max(a, b) + 1;
    } else {
        r.top = RowOfValue(v);
        r.bottom = RowOfValue(0) + 1;
    }
    return r;
}

void CControllerView::InvalidateItem(CBarItem* item, int index, long barStart) {
    if (!IsWindow() || !item) return;
    RECT r = GetItemRect(item, index, barStart);
    // The 3 x 3 square of a stem of no length reaches one pixel round it.
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    InvalidateRect(&r, TRUE);
}

// On a miss the hit still carries a time: barStart is then the time under the pointer, not the
// start of a bar, with bar -1 and no item. Tempo lanes do not search and report a miss.
bool CControllerView::HitTestValue(POINT pt, ValueHit* hit) const {
    ValueHit found;
    found.barStart = leftTime_ + XToTicks(pt.x);
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    bool any = false;
    if (score && track >= 0 && type_ != lane::kTempo && HasValueArea()) {
        RECT client;
        GetClientRect(&client);
        // The search reaches past both edges, since a head's played start can move a stem away
        // from its item's time.
        const long from = std::max(0L, leftTime_ - 480), to = leftTime_ + XToTicks(client.right + 480);
        const int count = score->GetBarCount();
        long barStart = 0;
        for (int b = 0; b < count && !any && barStart <= to; ++b) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            const long length = std::max(1, score->GetBar(b)->GetLength());
            if (tb && barStart + length >= from) {
                // Type code 255 marks the end of a bar's items.
                for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255 && !any; it = it->NextItem()) {
                    if (it->IsRemoved() || !ItemMatchesType(it)) continue;
                    // Leaving the bar here relies on its items being in time order.
                    if (barStart + it->TimeField() > to) break;
                    const int elements = type_ == lane::kVelocity ? static_cast<CRawNote*>(it)->HeadCountField() : 1;
                    for (int e = 0; e < elements; ++e) {
                        const RECT r = GetItemRect(it, e, barStart);
                        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
                            // The first stem that contains the point wins where stems overlap; any
                            // then ends the item and bar loops.
                            found = ValueHit{b, barStart, tb, it, e};
                            any = true;
                            break;
                        }
                    }
                }
            }
            barStart += length;
        }
    }
    if (hit) *hit = found;
    return any;
}

// --- the corner text ----------------------------------------------------------------------------

void CControllerView::ShowPositionText(long time, int value) {
    if (time < 0) time = 0;
    if (type_ == lane::kPitchBend) value -= 8191;
    // The last shown pair is kept in g_sequencer, so it outlives a single lane. It holds the value
    // after the pitch bend shift above, so the comparison has to follow that shift.
    if (time == g_sequencer.laneShownTime && value == g_sequencer.laneShownValue) return;
    g_sequencer.laneShownTime = time;
    g_sequencer.laneShownValue = value;
    const std::string text = sequencer::BarBeatTickText(GetScore(), time) + "\n" + std::to_string(value);
    if (frame_) frame_->SetEmptyPaneText(text.c_str());
}

// --- the lists ------------------------------------------------------------------------------------

void CControllerView::FillEventTypes() {
    if (!frame_) return;
    CComboBox& combo = frame_->Combo(CPianoRollViewFrame::kTypeCombo);
    if (!combo.IsWindow()) return;
    combo.ResetContent();
    for (int i = 0; i < lane::kTypeCount; ++i) combo.AddString(LoadText(lane::kFirstTypeName + i).c_str());
    // The rows follow LaneType, so the kind is its own row number. Setting a selection from code
    // sends no CBN_SELCHANGE, so the handlers do not run again.
    combo.SetCurSel(type_);
}

// Looks the name up by the track's output port and the channel of its voice 0. Without a track or
// a name it returns the plain number, which ApplyControllerText recognises as not being a name.
std::string CControllerView::ControllerText(int controller) const {
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    if (score && track >= 0) {
        CTrack* t = score->GetTrack(track);
        char name[128] = {};
        if (GetNameMgr()->GetControllerName(GetMidiOutPorts()->IndexOfId(t->GetDevice()), t->GetVoiceChannel(0), controller,
                                            name, sizeof name) &&
            name[0])
            return name;
    }
    return std::to_string(controller);
}

void CControllerView::FillControllers() {
    if (!frame_) return;
    CComboBox& combo = frame_->Combo(CPianoRollViewFrame::kControllerCombo);
    if (!combo.IsWindow()) return;
    combo.ResetContent();
    if (type_ != lane::kControlChange) {
        combo.SetWindowText("");
        combo.EnableWindow(FALSE);
        // The other kinds have no controller, so the list stays empty and disabled.
        return;
    }
    combo.EnableWindow(TRUE);
    CScore* score = GetScore();
    const int track = GetTrackIndex();
    CTrack* t = score && track >= 0 ? score->GetTrack(track) : nullptr;
    const int port = t ? t->GetDevice() : -1, channel = t ? t->GetVoiceChannel(0) : 0;
    std::vector<VSTControllerName> device(128);
    // The port test comes first, so the device definitions are asked just for ports from
    // kFirstEnginePortId up. If they give no names, the output ports supply them.
    const bool fromDevice =
        port >= kFirstEnginePortId && GetVSTDeviceDefs()->GetControllerNames(port, nullptr, device.data(), true, true);
    // Each number gets a row, named or not, so that row and controller number stay equal for
    // SetCurSel.
    for (int n = 0; n < 128; ++n) {
        std::string row;
        if (fromDevice) {
            const VSTControllerName& d = device[std::size_t(n)];
            // The number in front lets ApplyControllerText read the controller back when the whole
            // row does not match a name: "7. Volume" gives 7. strnlen bounds a name that fills its
            // array without a terminator.
            row = std::to_string(n) + ". " + std::string(d.name, strnlen(d.name, sizeof d.name));
        } else {
            char name[128] = {};
            GetMidiOutPorts()->GetControllerName(port, channel, n, name, sizeof name);
            row = name[0] ? name : std::to_string(n);
        }
        combo.AddString(row.c_str());
    }
    combo.SetCurSel(controller_);
}

void CControllerView::FillTracks() {
    if (!frame_) return;
    CComboBox& combo = frame_->Combo(CPianoRollViewFrame::kTrackCombo);
    if (!combo.IsWindow()) return;
    combo.ResetContent();
    CScore* score = GetScore();
    if (!score) return;
    // One row per track in score order, because the list's handler takes the row as the track
    // index.
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        char name[256] = {};
        score->GetTrack(t)->GetName(name, false);
        combo.AddString(name);
    }
    combo.SetCurSel(GetTrackIndex());
}

void CControllerView::FillGridSizes() {
    if (!frame_) return;
    CComboBox& combo = frame_->Combo(CPianoRollViewFrame::kGridCombo);
    if (!combo.IsWindow()) return;
    combo.ResetContent();
    for (int i = 0; i < int(std::size(lane::kGridSizes)); ++i) combo.AddString(LoadText(lane::kFirstGridName + i).c_str());
    const CTimeRulerView* ruler = Ruler();
    const int size = ruler ? const_cast<CTimeRulerView*>(ruler)->GetGrid().size : -1;
    const auto* at = std::find(std::begin(lane::kGridSizes), std::end(lane::kGridSizes), size);
    // A grid size that is not in the table shows no selection; 480 shows row 3.
    combo.SetCurSel(at == std::end(lane::kGridSizes) ? -1 : int(at - std::begin(lane::kGridSizes)));
}

void CControllerView::Refresh() {
    FillEventTypes();
    FillControllers();
    FillTracks();
    FillGridSizes();
    if (label_ && label_->IsWindow()) label_->Invalidate();
    if (IsWindow()) Invalidate();
}

void CControllerView::ChooseType(int index) {
    // Choosing the shown kind again does nothing, so its controller and scroll position are kept.
    if (index == type_ || index < 0 || index >= lane::kTypeCount) return;
    SetType(index);
    FillControllers();
    if (frame_) frame_->Combo(CPianoRollViewFrame::kTypeCombo).SetCurSel(type_);
    if (label_ && label_->IsWindow()) label_->Invalidate();
    if (IsWindow()) Invalidate();
    if (type_ == lane::kTempo) {
        // The tempo at the left edge in the middle of the lane.
        int tempo = 96;
        if (CScore* score = GetScore(); score && score->GetBarCount() > 0) {
            const int count = score->GetBarCount();
            int b = 0;
            for (long start = 0; b < count - 1 && start < leftTime_; ++b) start += std::max(1, score->GetBar(b)->GetLength());
            tempo = score->GetBar(std::min(b, count - 1))->GetTempo() / 100;
        }
        RECT client{};
        if (IsWindow()) GetClientRect(&client);
        // SetType has just put top_ at 300. For tempo 120 in a lane 200 pixels high the position
        // is 300 - 120 - 100 = 80; ScrollTop turns that into top 220, which places 120 at row 100.
        const int position = top_ - tempo - int(client.bottom) / 2;
        if (CSplitterWndEx* splitter = GetSplitter())
            splitter->ScrollPanes(this, -1, SB_THUMBPOSITION, UINT(std::max(0, position)), true);
    }
    if (IsWindow()) UpdateWindow();
}

void CControllerView::ApplyControllerText(const std::string& text) {
    int chosen = -1;
    // Names are tried before numbers, and the lowest controller wins when two share a name. A
    // controller without a name is skipped here and found by its number below.
    for (int n = 0; n < 128 && chosen < 0; ++n) {
        const std::string name = ControllerText(n);
        if (name != std::to_string(n) && name == text) chosen = n;
    }
    if (chosen < 0) {
        const int n = std::atoi(text.c_str());
        if (n >= 0 && n <= GetMaxValue()) chosen = n;
    }
    if (chosen >= 0 && chosen <= 127 && chosen != controller_) {
        controller_ = chosen;
        if (label_ && label_->IsWindow()) label_->Invalidate();
        if (IsWindow()) Invalidate();
    }
    // Runs even when nothing was chosen, so a refused entry such as 900 is replaced by the text of
    // the controller still in use.
    if (frame_ && type_ == lane::kControlChange) {
        CComboBox& combo = frame_->Combo(CPianoRollViewFrame::kControllerCombo);
        combo.SetCurSel(controller_);
        // After SetCurSel, which puts the list row's own text into the field.
        combo.SetWindowText(ControllerText(controller_).c_str());
    }
}

void CControllerView::ShowDataKind(int code, int controller) {
    int type = -1;
    switch (code) {
    case 28: type = lane::kTempo; break;
    case CData::kController: type = lane::kControlChange; break;
    case CData::kProgramChange: type = lane::kProgramChange; break;
    case CData::kPitchBend: type = lane::kPitchBend; break;
    default: return;
    }
    SetType(type);
    // Must follow SetType, which sets the controller to 0, and come before FillControllers, which
    // selects it in the list.
    if (code == CData::kController) controller_ = std::clamp(controller, 0, 127);
    if (frame_) frame_->Combo(CPianoRollViewFrame::kTypeCombo).SetCurSel(type_);
    FillControllers();
    if (label_ && label_->IsWindow()) label_->Invalidate();
    if (IsWindow()) Invalidate();
}

// --- tools ---------------------------------------------------------------------------------------

void CControllerView::SetTool(std::unique_ptr<CTool> tool) {
    // Destroys the old tool before the new one is stored, so GetTool returns null while the old
    // tool's destructor runs.
    tool_.reset();
    tool_ = std::move(tool);
}
void CControllerView::SetSelectTool() { SetTool(std::make_unique<CValueToolSelect>()); }
void CControllerView::SetDrawTool() { SetTool(std::make_unique<CValueToolDraw>()); }
void CControllerView::SetLineTool() { SetTool(std::make_unique<CValueToolLine>()); }
void CControllerView::SetEraseTool() { SetTool(std::make_unique<CValueToolErase>()); }
void CControllerView::SetScrubTool() { SetTool(std::make_unique<CValueToolScrub>()); }

void CControllerView::FocusFrame() {
    if (frame_ && frame_->IsWindow()) frame_->SetFocus();
}

void CControllerView::OnLButtonDown(UINT flags, POINT pt) {
    if (tool_) tool_->OnButtonDown(this, flags, int(pt.x), int(pt.y));
}

void CControllerView::OnLButtonDblClk(UINT flags, POINT pt) {
    if (tool_) tool_->OnDoubleClick(this, flags, int(pt.x), int(pt.y));
}

void CControllerView::OnMouseMove(UINT flags, POINT pt) {
    if (tool_) tool_->OnMouseMove(this, flags, int(pt.x), int(pt.y));
}

void CControllerView::OnLButtonUp(UINT flags, POINT pt) {
    if (!tool_) return;
    tool_->OnButtonUp(this, flags, int(pt.x), int(pt.y));
    // The tool ends its drag first; then the keyboard focus goes back to the frame.
    FocusFrame();
}

void CControllerView::OnCancelMode() {
    if (!tool_) return;
    tool_->OnCancel(this);
    FocusFrame();
}

void CControllerView::OnTimer(UINT_PTR id) {
    if (tool_) tool_->OnTimer(this, id);
}

void CControllerView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // Escape cancels a drag while the lane holds the mouse capture; otherwise it is handled like
    // any other key.
    if (vk == VK_ESCAPE && CWnd::GetCapture() == this) {
        OnCancelMode();
        return;
    }
    CSplitterView::OnKeyDown(vk, repeat, flags);
}

void CControllerView::OnSize(UINT type, int cx, int cy) {
    CSplitterView::OnSize(type, cx, cy);
    // The bar's page size depends on the lane's height.
    UpdateVScrollBar();
}

// --- scrolling and hints ------------------------------------------------------------------------

void CControllerView::UpdateVScrollBar() {
    CScrollBar* bar = GetScrollBarCtrl(SB_VERT);
    if (!bar || !IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = GetMaxValue();
    // The page is in values, not pixels: 100 rows of pitch bend are 12800.
    info.nPage = UINT(std::max(0L, long(client.bottom)) * valueScale_);
    info.nPos = GetMaxValue() - top_;
    bar->SetScrollInfo(&info, TRUE);
}

// The low byte of code is the horizontal scroll code, the high byte the vertical one, and both
// share pos. With doScroll FALSE it just tells whether the lane would move. The new positions are
// worked out before any state changes.
BOOL CControllerView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    const CTimeRulerView* ruler = Ruler();
    const long width = ruler ? ruler->Ticks(client.right - client.left) : 0;
    CZelDoc* doc = GetZelDocument();
    const long left = sequencer::ScrollOrigin(leftTime_, int(code & 0xFF), pos, width, doc ? doc->GetScoreLength() : 0);
    const int top = lane::ScrollTop(type_, top_, int((code >> 8) & 0xFF), int(pos), int(client.bottom));
    const bool horizontal = left != leftTime_, vertical = top != top_;
    if (!horizontal && !vertical) return FALSE;
    if (!doScroll) return TRUE;
    leftTime_ = left;
    top_ = top;
    if (label_) label_->SetTop(top_);
    if (IsWindow()) {
        Invalidate();
        UpdateWindow();
    }
    if (vertical) UpdateVScrollBar();
    return TRUE;
}

void CControllerView::OnUpdate(CView*, LPARAM hint, void* hintObject) {
    if (hint == CTimeRulerView::kPlayPositionHint) {
        // The pointer argument carries the time itself, not an address. Returning here moves the
        // cursor line without repainting the lane on each step of playback.
        SetPlayCursor(long(reinterpret_cast<std::intptr_t>(hintObject)));
        return;
    }
    if (hint == kTrackChangedHint) {
        FillTracks();
        FillControllers();
    }
    if (IsWindow()) Invalidate();
}

// Inverting the same column twice restores the picture, so this one call both draws and removes
// the line. It needs a window and uses the current cursorTime_ and leftTime_.
void CControllerView::InvertCursor(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    const int x = TimeToX(cursorTime_);
    const RECT line{x, client.top, x + 1, client.bottom};
    dc.InvertRect(&line);
}

void CControllerView::SetPlayCursor(long time) {
    if (!IsWindow()) {
        cursorTime_ = time;
        return;
    }
    RECT client;
    GetClientRect(&client);
    const long end = leftTime_ + XToTicks(client.right);
    const bool oldShown = cursorTime_ >= leftTime_ && cursorTime_ < end;
    const bool newShown = time >= leftTime_ && time < end;
    // A move within one pixel column needs no drawing, which avoids flicker.
    if (oldShown && newShown && TimeToX(time) == TimeToX(cursorTime_)) {
        cursorTime_ = time;
        return;
    }
    CClientDC dc(this);
    // The old line must go before cursorTime_ changes, since InvertCursor finds its column from
    // it; otherwise the old line would stay on the screen.
    if (oldShown) InvertCursor(dc);
    cursorTime_ = time;
    if (newShown) InvertCursor(dc);
}
