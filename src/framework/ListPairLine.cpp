// The pair line between two list boxes.
#include "framework/ListPairLine.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "framework/Controls.h"
#include "framework/DC.h"
#include "framework/WindowImpl.h"
#include "framework/Window.h"

namespace {

// The list's place in the dialog's client coordinates.
RECT PlaceIn(CWnd* dialog, CListBox* list) {
    // GetWindowRect answers in screen coordinates, so the rectangle goes through the screen to
    // reach the dialog's own.
    RECT r{};
    list->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    return r;
}

}  // namespace

CListBoxPairLine::CListBoxPairLine(int penStyle, int width, COLORREF colour, COLORREF background)
    : style_(penStyle), width_(width), colour_(colour), background_(background) {}

bool CListBoxPairLine::Attach(CWnd* dialog, CListBox* left, CListBox* right) {
    if (!dialog || !left || !right) return false;
    dialog_ = dialog;
    const RECT l = PlaceIn(dialog, left), r = PlaceIn(dialog, right);
    // Lists at {10, 20, 200, 150} and {240, 30, 400, 160} give {200, 20, 240, 160}. The area is
    // measured here only, so a list moved later needs another Attach.
    area_ = RECT{l.right, std::min(l.top, r.top), r.left, std::max(l.bottom, r.bottom)};
    // Both lists die with the dialog, before it: the connections hold no more than they.
    const RECT area = area_;
    for (CListBox* list : {left, right}) {
        auto* view = list->impl() ? qobject_cast<QAbstractItemView*>(list->impl()->widget.data()) : nullptr;
        // A list without an item view gets no repaint on scroll, yet Attach still succeeds.
        if (!view) continue;
        QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view,
                         [dialog, area] { dialog->InvalidateRect(&area, TRUE); });
    }
    return true;
}

// On false, y and visible are left unwritten, so callers must test the result first.
bool CListBoxPairLine::GetSelectionY(CListBox* list, int* y, bool* visible) const {
    if (!dialog_ || !list) return false;
    RECT client{};
    list->GetClientRect(&client);
    std::vector<int> chosen;
    if (list->GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        const int count = list->GetSelCount();
        if (count > 0) {
            chosen.resize(std::size_t(count));
            // Trimmed to the number of items really filled in; a negative result counts as none.
            chosen.resize(std::size_t(std::max(0, list->GetSelItems(count, chosen.data()))));
        }
    } else if (list->GetCurSel() >= 0) {
        chosen.push_back(list->GetCurSel());
    }
    if (chosen.empty()) return false;
    RECT item{};
    // Stands when no selected item has its top in view.
    list->GetItemRect(chosen.front(), &item);
    for (int i : chosen) {
        RECT r{};
        list->GetItemRect(i, &r);
        if (r.top >= client.top && r.top < client.bottom) {
            item = r;
            break;
        }
    }
    POINT mid{0, (item.top + item.bottom) / 2};
    // The middle decides here, not the top: in a client area of 0 to 100, an item from 95 to 115
    // is chosen by its top, but its middle, 105, gives visible false and y 100.
    const bool inside = mid.y >= client.top && mid.y < client.bottom;
    // Clamped before the conversion, while both values are still in the list's client coordinates.
    mid.y = std::clamp(mid.y, int(client.top), int(client.bottom));
    list->ClientToScreen(&mid);
    dialog_->ScreenToClient(&mid);
    *y = mid.y;
    *visible = inside;
    return true;
}

void CListBoxPairLine::Draw(CDC* dc, CListBox* left, CListBox* right) const {
    int yl = 0, yr = 0;
    bool leftShown = false, rightShown = false;
    if (!dc || !GetSelectionY(left, &yl, &leftShown) || !GetSelectionY(right, &yr, &rightShown)) return;
    if (!leftShown && !rightShown) return;
    CPen pen(style_, width_, colour_);
    CPen* old = dc->SelectObject(&pen);
    const COLORREF oldBk = dc->SetBkColor(background_);
    const int mid = (area_.left + area_.right) / 2;
    // With the left item out of view the pen starts at the middle, so the next LineTo covers no
    // distance and only the upright and right parts remain.
    dc->MoveTo(leftShown ? int(area_.left) : mid, yl);
    dc->LineTo(mid, yl);
    dc->LineTo(mid, yr);
    if (rightShown) dc->LineTo(area_.right, yr);
    dc->SetBkColor(oldBk);
    // The old pen must be back in the DC before the local one is destroyed on return.
    dc->SelectObject(old);
}
