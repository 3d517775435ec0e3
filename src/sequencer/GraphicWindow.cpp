// The graphic window's holder.
#include "sequencer/GraphicWindow.h"

#include <algorithm>
#include <string>

#include "platform/PortLayer.h"
#include "model/Playback.h"
#include "model/ZelDoc.h"
#include "model/ViewInterface.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/ControllerView.h"

// Owns the graphic window's frame and passes requests on to it. Create comes first, since the
// other calls do little or nothing without a frame; SetTitle then gives the frame its document.
// From there OnDocumentHint turns some notices into repaints, and OnIdle compares the document's
// track and play position with the last ones it saw and sends hints on a change.
GraphicWindow::GraphicWindow() = default;

GraphicWindow::~GraphicWindow() = default;

bool GraphicWindow::Create(CWnd* area) {
    // A second call makes nothing and only tells whether the frame's window exists.
    if (frame_) return frame_->IsWindow();
    frame_ = std::make_unique<CPianoRollViewFrame>(this);
    if (!frame_->Create(area, RECT{30, 100, 708, 500})) return false;
    frame_->ShowWindow(SW_HIDE);
    frame_->SetVerticalZoom(kInitialDivisor);
    frame_->SetWindowContextHelpId(kHelpId);
    return true;
}

bool GraphicWindow::HasWindow() const { return frame_ && frame_->IsWindow(); }

void GraphicWindow::SetTitle(CZelDoc* doc) {
    if (!HasWindow()) return;
    char title[256];
    LoadResString(kTitleId, title);
    std::string text = title;
    if (doc) {
        std::string path = doc->GetPathName();
        if (!path.empty() && path.back() == '*') path.pop_back();
        text += path;
    }
    frame_->SetWindowText(text.c_str());
    frame_->SetDocument(doc);
}

void GraphicWindow::OnDocumentHint(int code) {
    if (!HasWindow()) return;
    if (std::find(std::begin(kRefreshCodes), std::end(kRefreshCodes), code) != std::end(kRefreshCodes))
        RefreshPanes();
}

void GraphicWindow::OnIdle() {
    if (!HasWindow()) return;
    CPianoRollView* roll = frame_->GetPianoRoll();
    CZelDoc* doc = roll ? roll->GetZelDocument() : nullptr;
    if (!doc) return;
    // The score view is left out: it follows the track and the play position itself.
    CView* scoreView = dynamic_cast<CView*>(doc->view);
    const auto track = std::uint32_t(doc->location.trackIndex);
    // The new value is stored before the hint goes out, so an idle step reached from within a
    // view's update would find nothing new. The position below is handled the same way.
    if (track != lastTrack_) {
        lastTrack_ = track;
        doc->UpdateAllViews(scoreView, kTrackHint, reinterpret_cast<void*>(std::uintptr_t(track)));
    }
    // The position is followed only while the score being played is this document's; playing
    // another one sends no position hints here.
    if (doc->GetScore() && GetPlayedScore() == doc->GetScore()) {
        int bar = 1, beat = 1, tick = 0;
        GetPlayPosition(&bar, &beat, &tick);
        const auto position = std::uint32_t(doc->TimeFromBarBeat(bar, beat, tick));
        if (position != lastPosition_) {
            lastPosition_ = position;
            doc->UpdateAllViews(scoreView, kPositionHint, reinterpret_cast<void*>(std::uintptr_t(position)));
        }
    }
}

void GraphicWindow::Show() {
    if (!HasWindow()) return;
    shown_ = true;
    frame_->ShowWindow(SW_SHOW);
    frame_->MDIActivate();
}

void GraphicWindow::Hide() {
    // Cleared before the window test, so IsShown is false afterwards even when there is no window.
    shown_ = false;
    if (!HasWindow()) return;
    frame_->ShowWindow(SW_HIDE);
    CMDIChildWnd::MDINext(frame_->GetParent());
}

void GraphicWindow::RefreshPanes(CWnd* except) {
    if (HasWindow()) frame_->InvalidateOtherPanes(except);
}

void GraphicWindow::ShowDataKind(int code, int controller) {
    if (!frame_) return;
    if (CControllerView* lane = frame_->GetControllerView()) lane->ShowDataKind(code, controller);
    // 4332 is among kRefreshCodes, so this call ends in RefreshPanes.
    OnDocumentHint(4332);
}

CSplitterView* GraphicWindow::GetPane(int row, int column) const {
    return frame_ ? frame_->GetPane(row, column) : nullptr;
}
