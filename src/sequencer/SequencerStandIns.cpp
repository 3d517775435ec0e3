// The least forms of the graphic window's panes.
#include "sequencer/SequencerStandIns.h"

#include <algorithm>

#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"

void CEmptyFacePane::OnDraw(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    sequencer::DrawRaisedEdge(*dc, client);
}

void CPianoRollView::ConnectPanes() {
    CWnd* splitter = GetParent();
    frame_ = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr;
}

void CPianoRollView::SetTopNote(int note) { topNote_ = std::clamp(note, 0, 127); }

int CPianoRollView::NotesInHeight(int pixels) const {
    const int row = sequencer::RowUnit(1, frame_ ? frame_->GetVerticalZoom() : CPianoRollViewFrame::kInitialDivisor);
    return row > 0 ? pixels / row : 0;
}
