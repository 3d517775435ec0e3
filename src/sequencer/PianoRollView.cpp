// The piano roll's tools and note rows.
#include "sequencer/PianoRollView.h"

#include <algorithm>
#include <cstdint>

#include "framework/CmdUI.h"
#include "framework/Controls.h"
#include "framework/Input.h"
#include "framework/MessageBox.h"
#include "model/ApplicationOps.h"
#include "model/ZelDoc.h"
#include "platform/PortLayer.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/TimeRulerView.h"

namespace {
// The cast of a null tool gives null, so with no tool the command shows unchecked.
// CPianoRollToolLine holds a draw tool as a member and does not derive from it, so Draw stays
// unchecked while Line is current.
template <class Tool>
void UpdateTool(CCmdUI* ui, const CTool* tool) {
    if (!ui) return;
    ui->Enable(true);
    ui->SetCheck(dynamic_cast<const Tool*>(tool) ? 1 : 0);
}
}  // namespace

CPianoRollView::CPianoRollView() = default;
CPianoRollView::~CPianoRollView() = default;

// frame_ stays null when the pane's grandparent is not the piano roll frame, so its users test it
// first. A second call finds the frame again but keeps the current tool.
void CPianoRollView::ConnectPanes() {
    CWnd* splitter = GetParent();
    frame_ = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr;
    // The pane starts with the Draw tool.
    if (!tool_) SetDrawTool();
}

void CPianoRollView::SetTopNote(int note) { topNote_ = std::clamp(note, 0, 127); }

// Counts whole rows only: 95 pixels at 10 a row give 9. The row test keeps a zero unit from being
// divided by.
int CPianoRollView::NotesInHeight(int pixels) const {
    const int row = sequencer::RowUnit(1, frame_ ? frame_->GetVerticalZoom() : CPianoRollViewFrame::kInitialDivisor);
    return row > 0 ? pixels / row : 0;
}

void CPianoRollView::SetTool(std::unique_ptr<CTool> tool) {
    // The old tool goes first, while tool_ is already null, so its destructor can bring back the
    // arrow before the new tool takes over.
    tool_.reset();
    tool_ = std::move(tool);
}

void CPianoRollView::SetSelectTool() { SetTool(std::make_unique<CPianoRollToolSelect>()); }
void CPianoRollView::SetDrawTool() { SetTool(std::make_unique<CPianoRollToolDraw>()); }
void CPianoRollView::SetLineTool() { SetTool(std::make_unique<CPianoRollToolLine>()); }
void CPianoRollView::SetEraseTool() { SetTool(std::make_unique<CPianoRollToolErase>()); }
void CPianoRollView::SetScrubTool() { SetTool(std::make_unique<CPianoRollToolScrub>()); }
void CPianoRollView::UpdateSelectTool(CCmdUI* ui) const { UpdateTool<CPianoRollToolSelect>(ui, tool_.get()); }
void CPianoRollView::UpdateDrawTool(CCmdUI* ui) const { UpdateTool<CPianoRollToolDraw>(ui, tool_.get()); }
void CPianoRollView::UpdateLineTool(CCmdUI* ui) const { UpdateTool<CPianoRollToolLine>(ui, tool_.get()); }
void CPianoRollView::UpdateEraseTool(CCmdUI* ui) const { UpdateTool<CPianoRollToolErase>(ui, tool_.get()); }
void CPianoRollView::UpdateScrubTool(CCmdUI* ui) const { UpdateTool<CPianoRollToolScrub>(ui, tool_.get()); }

void CPianoRollView::OnUpdate(CView*, LPARAM hint, void* hintObject) {
    if (hint == 32002) {
        RefreshTrack();
    } else if (hint == CTimeRulerView::kPlayPositionHint) {
        // The track is read again before the cursor moves, so a track change that arrives with a
        // play position shows at once.
        if (CZelDoc* doc = GetZelDocument(); doc && doc->location.trackIndex != trackIndex_) RefreshTrack();
        // The pointer's own value is the tick; it addresses nothing and must not be dereferenced.
        SetPlayCursor(long(reinterpret_cast<std::intptr_t>(hintObject)));
    } else if (IsWindow()) {
        Invalidate();
    }
}

// --- the mouse and the keys -------------------------------------------------------------------

// Each hook reads the modifier keys first, so a tool sees Shift, Ctrl and Alt as they are now.
void CPianoRollView::OnLButtonDown(UINT flags, POINT pt) {
    if (!tool_) return;
    // Set before the tool is called, so IsButtonDown() already answers true inside its press hook;
    // the release clears it before its hook in the same way.
    buttonDown_ = 1;
    ReadModifierKeys();
    tool_->OnButtonDown(this, flags, pt.x, pt.y);
}

void CPianoRollView::OnLButtonDblClk(UINT flags, POINT pt) {
    if (!tool_) return;
    ReadModifierKeys();
    tool_->OnDoubleClick(this, flags, pt.x, pt.y);
}

void CPianoRollView::OnMouseMove(UINT flags, POINT pt) {
    if (!tool_) return;
    ReadModifierKeys();
    tool_->OnMouseMove(this, flags, pt.x, pt.y);
}

void CPianoRollView::OnLButtonUp(UINT flags, POINT pt) {
    if (!tool_) return;
    buttonDown_ = 0;
    ReadModifierKeys();
    tool_->OnButtonUp(this, flags, pt.x, pt.y);
}

void CPianoRollView::OnCancelMode() {
    if (tool_) tool_->OnCancel(this);
}

void CPianoRollView::OnTimer(UINT_PTR id) {
    if (!tool_) return;
    ReadModifierKeys();
    tool_->OnTimer(this, id);
}

void CPianoRollView::OnContextMenu(CWnd*, POINT screenPt) {
    POINT pt = screenPt;
    ScreenToClient(&pt);
    // Only whether a note lies under the point matters here, so no hit record is asked for.
    if (!HitTestNote(pt, nullptr)) MessageBeep(0xFFFFFFFF);
}

void CPianoRollView::OnKeyDown(UINT vk, UINT, UINT flags) {
    const bool captured = CWnd::GetCapture() == this;
    // -1 marks a key that does not scroll. SB_LINEUP is 0, so the test below must be >= 0.
    int code = -1;
    switch (vk) {
    case VK_ESCAPE:
        // Escape ends here even when no drag is on; the document does not get it.
        if (captured) OnCancelMode();
        return;
    case VK_DELETE:
        // During a drag it drops the drag; else it is the document's Delete, as in the score.
        if (captured) {
            // 0xFFFF is CPianoRollTool::kDropped in place of key flags. Going through the release
            // handler also clears buttonDown_; the point is a dummy.
            OnLButtonUp(0xFFFF, POINT{0, 0});
            return;
        }
        vk = 8;
        break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    case VK_CONTROL:
        // Windows repeats key-down messages while Ctrl is held, so a tool can hear 1 several times
        // before the 0.
        if (tool_) tool_->OnModifierChange(this, 1);
        return;
    default: break;
    }
    if (code >= 0) {
        if (CSplitterWndEx* splitter = GetSplitter()) splitter->ScrollPanes(this, -1, code, 0, true);
        return;
    }
    // The low byte of the flags is the scan code; the bits above it, such as the extended-key and
    // previous-state bits, are cut off.
    const int scanCode = int(flags & 0xFF);
    if (CZelDoc* doc = GetZelDocument())
        doc->OnKeyChar(int(vk), scanCode);
    else if (AppOps().handleKey)
        AppOps().handleKey(int(vk), scanCode);
}

void CPianoRollView::OnKeyUp(UINT vk, UINT, UINT) {
    if (vk == VK_CONTROL && tool_) tool_->OnModifierChange(this, 0);
}

// --- scrolling --------------------------------------------------------------------------------

long sequencer::ScrollOrigin(long origin, int code, UINT pos, long width, long songLength) {
    constexpr long kQuarter = CTimeRulerView::kQuarter;
    switch (code) {
    case SB_LINELEFT: return origin == 0 ? 0 : std::max(0L, origin - kQuarter);
    case SB_LINERIGHT: return origin + kQuarter;
    case SB_PAGELEFT:
        // With 1000 ticks in view, an origin of 2500 goes to 1500, while 600 goes to 0 and not
        // below.
        if (origin >= width) return origin - width;
        return origin > 0 ? 0 : origin;
    // Line and page steps to the right are not held to the song's length, so the view can move
    // past the last bar.
    case SB_PAGERIGHT: return origin + width;
    case SB_THUMBPOSITION:
    // A thumb's position counts quarter notes, the unit in which OnScroll sets the bar.
    case SB_THUMBTRACK: return long(pos) * kQuarter;
    case SB_LEFT: return 0;
    case SB_RIGHT: return songLength;
    default: return origin;
    }
}

BOOL CPianoRollView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    constexpr long kQuarter = CTimeRulerView::kQuarter;
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    const CTimeRulerView* ruler = frame_ ? frame_->GetTimeRuler() : nullptr;
    // Without a ruler the width is 0, so page steps leave the origin where it is.
    const long width = ruler ? ruler->Ticks(client.right - client.left) : 0;
    const int notes = NotesInHeight(client.bottom - client.top);
    // The time scale moves as the ruler's does, so the column's panes stay in line.
    const long origin = sequencer::ScrollOrigin(origin_, int(code & 0xFF), pos, width,
                                                GetZelDocument() ? GetZelDocument()->GetScoreLength() : 0);
    // One call carries both directions and one pos. Code 0 is a line step in the low byte, so a
    // direction meant to rest needs a code that ScrollOrigin or ScrollTopPitch leaves alone, as
    // 0xFF is for the origin.
    const int top = sequencer::ScrollTopPitch(topNote_, int((code >> 8) & 0xFF), int(pos), notes);
    const bool horizontal = origin != origin_, vertical = top != topNote_;
    // FALSE tells the caller that nothing would move, for example a line step left at time 0.
    if (!horizontal && !vertical) return FALSE;
    if (doScroll) {
        origin_ = origin;
        topNote_ = std::clamp(top, 0, 127);
        if (frame_)
            if (CPianoRollLabelView* strip = frame_->GetLabelView()) strip->SetTopNote(topNote_);
    }
    if (IsWindow()) {
        Invalidate();
        // Paints now instead of waiting for the queue, so the picture keeps up with a dragged
        // thumb.
        UpdateWindow();
    }
    // The bar holds whole quarters, so an origin between two of them shows as the earlier one.
    if (horizontal)
        if (CScrollBar* bar = GetScrollBarCtrl(SB_HORZ)) bar->SetScrollPos(int(origin_ / kQuarter));
    if (vertical) UpdateVScrollBar();
    return TRUE;
}
