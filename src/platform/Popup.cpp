/*
 * Shows a grid of cells in a small window, follows the mouse over it and hands back the cell
 * picked; the number, image, clef and quantise choosers are thin layers over that. A chooser calls
 * Init to fix the grid and create the window, then Track, which places it, draws it and polls the
 * pointer. Track and OnPaint each push their own device context, and DrawCell paints through
 * whatever port is current. Choosers vary by overriding the virtual methods for text, content and
 * enabling, while layout and tracking stay shared.
 */
#include "platform/Popup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/App.h"
#include "framework/DC.h"
#include "framework/Screen.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/MenuFilter.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"

namespace {

constexpr UINT kPopupTrackPollMs = 20;
// Colour numbers: text 0 on 7; the selected cell 141 on 142; disabled content 10.
constexpr int kItemText = 0, kPaper = 7, kSelText = 141, kSelPaper = 142, kGrey = 10;

RECT Offset(RECT r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

}  // namespace

CPopup::CPopup() = default;

CPopup::~CPopup() {
    // Init can refuse its arguments before a window exists, so there may be nothing to destroy.
    if (IsWindow()) DestroyWindow();
}

bool CPopup::Init(int perColumn, int n, int w, int h, int bitmap, int image) {
    if (n <= 0 || n > kMaxCells || perColumn < 1) return false;
    // Init clears these options, so a caller sets row order, tear-off or indent after Init and
    // before Track.
    tearOff = 0;
    rowOrder = 0;
    subclassFlag = 0;
    textIndent = 0;
    selection = -1;
    cellsPerColumn = std::int16_t(perColumn);
    count = std::int16_t(n);
    // Rounds up so that a part-filled last column still counts: 73 cells at 12 per column give (73
    // + 11) / 12 = 7 columns.
    columns = std::int16_t((n + perColumn - 1) / perColumn);
    cellWidth = std::int16_t(w);
    cellHeight = std::int16_t(h);
    bitmapId = bitmap;
    imageSize = std::int16_t(image);
    font = g_draw.standardFontRefs[0];
    selectionColor = 130;
    // The map has a place for every cell, however many (a fixed table would overrun).
    cellMap.assign(std::size_t(n), 0);
    // The map is read only when cells are drawn from a bitmap strip; text popups leave it at zero.
    if (bitmap) {
        for (int i = 0; i < n; ++i) cellMap[std::size_t(i)] = std::int16_t(i);
        FilterCellMap(cellMap.data(), n, bitmap);
    }
    return Create(kTemplate, nullptr) != FALSE;
}

// The same sum as in Place. For text cells it can grow once Place has widened them, so the final
// size is known only afterwards.
SIZE CPopup::WindowSize() const {
    return SIZE{columns * cellWidth + 2 * kInset, cellsPerColumn * cellHeight + 2 * kInset};
}

int CPopup::GetCellItem(int cell) {
    return cell >= 0 && cell < int(cellMap.size()) ? cellMap[std::size_t(cell)] : cell;
}

void CPopup::GetItemText(int, char* text, int size) {
    if (text && size > 0) text[0] = 0;
}

int CPopup::Choose(int) { return -1; }
bool CPopup::IsCellEnabled(int) { return true; }

// Cells run down each column by default: with 16 per column, cell 18 lies in column 1, row 2. In
// row order they run across instead, and with 7 columns cell 9 lies in row 1, column 2. The
// rectangle leaves out the frame inset.
void CPopup::GetCellRect(int cell, RECT* rect) {
    int column, row;
    if (!rowOrder) {
        column = cell / cellsPerColumn;
        row = cell % cellsPerColumn;
    } else {
        row = cell / std::max<int>(1, columns);
        column = cell % std::max<int>(1, columns);
    }
    rect->left = column * cellWidth;
    rect->top = row * cellHeight;
    rect->right = rect->left + cellWidth;
    rect->bottom = rect->top + cellHeight;
}

// Asks GetCellRect for each cell, so an override that moves cells moves their hit areas too. The
// caller must take kInset off client coordinates first.
int CPopup::HitTest(int x, int y) {
    for (int i = 0; i < count; ++i) {
        RECT r;
        GetCellRect(i, &r);
        if (PtInRect(r, x, y)) return i;
    }
    return -1;
}

void CPopup::Place(int x, int y) {
    // The cells grow to the widest text, then by the indent's column.
    if (!bitmapId) {
        if (CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr; main && main->IsWindow()) {
            CClientDC dc(main);
            // Text can be measured only through a current port, and the popup's own is not pushed
            // yet, so the main window lends one. Without a main window the width given to Init
            // stands.
            PushPort(&dc);
            CArtist* a = GetArtist();
            a->SetFontRef(font);
            int widest = 0;
            for (int i = 0; i < count; ++i) {
                char text[256] = {};
                GetItemText(i, text, sizeof text);
                // The 4 extra pixels cover the margin of 2 that DrawCellContent leaves on the left
                // and as much on the right.
                if (*text) widest = std::max(widest, a->TextWidth(text) + 4);
            }
            PopPort();
            cellWidth = std::int16_t(std::max<int>(cellWidth, widest));
        }
        // Widens the cell by 6 pixels per indent character. This adds to the stored width on every
        // call, so Place belongs once after each Init.
        cellWidth = std::int16_t(cellWidth + 6 * textIndent);
    }
    RECT r{x, y, x + columns * cellWidth + 2 * kInset, y + cellsPerColumn * cellHeight + 2 * kInset};
    int left, top, right, bottom;
    fw::GetWorkArea(&left, &top, &right, &bottom);
    left += 2;
    top += 2;
    right -= 2;
    bottom -= 2;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The window is shifted, never resized. With a right limit of 798, a popup 100 wide asked for
    // at x = 750 would end at 850, so it moves by -52 to 698. The right and bottom tests come last
    // and win when the popup is larger than the area.
    if (r.left < left) r = Offset(r, left - r.left, 0);
    if (r.top < top) r = Offset(r, 0, top - r.top);
    if (r.right > right) r = Offset(r, right - r.right, 0);
    if (r.bottom > bottom) r = Offset(r, 0, bottom - r.bottom);
    origin_ = POINT{r.left, r.top};
    SetWindowPos(nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
}

void CPopup::DrawCellContent(int cell, const RECT& rect) {
    CArtist* a = GetArtist();
    if (bitmapId) {
        // Centres the image in the cell: 16 pixels in a cell of 20 leave a margin of 2 on each
        // side.
        a->DrawStripImage(rect.left + (rect.right - rect.left - imageSize) / 2,
                          rect.top + (rect.bottom - rect.top - imageSize) / 2, bitmapId, GetCellItem(cell), 13);
        return;
    }
    char text[256] = {};
    GetItemText(cell, text, sizeof text);
    a->SetFontRef(font);
    const int baseline = rect.bottom - 4;
    int x = rect.left + 2;
    // The first textIndent characters form a column of their own, 6 pixels for each, and the rest
    // starts 2 pixels after it. Limiting the indent to the text's length keeps text + indent
    // inside the string.
    const int indent = std::min<int>(textIndent, int(std::strlen(text)));
    if (indent > 0) {
        std::string head(text, std::size_t(indent));
        a->DrawTextRight(x + 6 * textIndent, baseline, head.c_str());
        x += 6 * textIndent + 2;
    }
    a->DrawText(x, baseline, text + indent);
}

void CPopup::DrawCell(int cell) {
    // Track passes the former selection here even when it was -1, and relies on this test to
    // ignore it.
    if (cell < 0 || cell >= count) return;
    CArtist* a = GetArtist();
    CDC* dc = GetCurrentPort();
    if (!dc) return;
    RECT r;
    GetCellRect(cell, &r);
    const bool selected = cell == selection;
    const bool enabled = IsCellEnabled(cell);
    a->PushColor();
    // A plain popup marks the selected cell by swapping colours. Themed and tear-off popups keep
    // the normal fill and get a raised edge below, drawn last so that the content cannot cover it.
    if (themed) {
        a->FillRectBackground(r);
    } else if (!tearOff && selected) {
        a->FillRectColor(r, kSelPaper);
    } else {
        a->FillRectColor(r, kPaper);
    }
    a->SetColor(!enabled ? kGrey : (selected && !tearOff && !themed) ? kSelText : kItemText);
    DrawCellContent(cell, r);
    if (selected && (themed || tearOff)) {
        RECT e = r;
        if (tearOff) {
            e.left += 1;
            e.top += 1;
            e.right -= 1;
            e.bottom -= 1;
        }
        dc->DrawEdge(&e, EDGE_RAISED, BF_RECT);
    }
    a->PopColor();
}

void CPopup::DrawAll() {
    CDC* dc = GetCurrentPort();
    if (!dc) return;
    RECT client;
    GetClientRect(&client);
    // The frame around the cells, then the cells inside it (the origin stays moved in by the
    // inset for the cells drawn while tracking).
    if (themed)
        GetArtist()->FillRectBackground(client);
    else
        GetArtist()->FillRectColor(client, kPaper);
    RECT edge = client;
    dc->DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    const POINT org = dc->GetWindowOrg();
    // Moving the window origin by -kInset puts logical (0, 0) two pixels inside the client corner.
    // The shift is relative, so a second DrawAll on the same device context would move the cells
    // in again.
    dc->SetWindowOrg(org.x - kInset, org.y - kInset);
    for (int i = 0; i < count; ++i) DrawCell(i);
}

void CPopup::OnPaint() {
    CPaintDC dc(this);
    PushPort(&dc);
    DrawAll();
    PopPort();
}

void CPopup::InvertDragFrame(const RECT& screen) {
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (!main || !main->IsWindow()) return;
    RECT r = screen;
    main->ScreenToClient(&r);
    CClientDC dc(main);
    // Inverting the same frame twice restores the screen, which is how the frame is erased. The
    // side strips stop one pixel short of the top and bottom ones, because a corner inverted twice
    // in one pass would vanish.
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                           {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                           {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    for (const RECT& s : sides) dc.InvertRect(&s);
}

bool CPopup::Track(int x, int y, int* sel, bool themedCells) {
    themed = themedCells ? 1 : 0;
    selection = std::int16_t(sel ? *sel : -1);
    if (selection >= count) selection = -1;
    Place(x, y);
    CClientDC dc(this);
    PushPort(&dc);
    DrawAll();
    // With the capture held, mouse input still reaches the popup when the pointer is outside it.
    SetCapture();
    POINT start;
    fw::GetCursorPos(&start);
    bool moved = false, dragShown = false, done = false;
    RECT drag{};
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    auto follow = [&] {
        POINT screen;
        fw::GetCursorPos(&screen);
        // Until the pointer has left its starting point nothing is selected, so a click without
        // movement returns false and keeps the caller's value.
        if (screen.x != start.x || screen.y != start.y) moved = true;
        POINT pt = screen;
        ScreenToClient(&pt);
        const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < width && pt.y < height;
        if (!inside) {
            // Being outside is not enough: the pointer must also be more than kTearOff right of or
            // below the window's top-left corner. Slipping off the left edge near the top starts
            // no drag.
            if (tearOff && moved && (pt.x > kTearOff || pt.y > kTearOff)) {
                const RECT next{screen.x, screen.y, screen.x + width, screen.y + height};
                if (dragShown) InvertDragFrame(drag);
                drag = next;
                InvertDragFrame(drag);
                dragShown = true;
            }
            if (moved && selection >= 0) {
                const int old = selection;
                selection = -1;
                DrawCell(old);
            }
            return;
        }
        if (dragShown) {
            InvertDragFrame(drag);
            dragShown = false;
        }
        if (!moved) return;
        const int cell = HitTest(pt.x - kInset, pt.y - kInset);
        // Over the frame or a disabled cell the highlight stays on the last good cell. Leaving the
        // window clears it.
        if (cell < 0 || cell == selection || cell >= count || !IsCellEnabled(cell)) return;
        const int old = selection;
        // DrawCell compares with selection, so the new value must be stored before the old cell is
        // redrawn, or it would keep its highlight.
        selection = std::int16_t(cell);
        DrawCell(old);
        DrawCell(cell);
        const int chosen = Choose(cell);
        if (chosen != -1) {
            selection = std::int16_t(chosen);
            done = true;
        }
    };
    follow();
    while (!done && fw::MouseLoopStep(kPopupTrackPollMs)) follow();
    // Catches movement between the last poll and the end of the loop. It is skipped after Choose
    // has answered, so that the answer is not replaced.
    if (!done) follow();
    PopPort();
    ReleaseCapture();
    if (dragShown) {
        // The outline's top-left is the pointer position at its last move. The outline is inverted
        // once more to erase it, and *sel stays untouched.
        dropPoint = POINT{drag.left, drag.top};
        InvertDragFrame(drag);
        return false;
    }
    // Released over a cell that cannot be chosen: nothing is chosen (the highlight left on
    // the cell before is not what the user pointed at).
    POINT last;
    fw::GetCursorPos(&last);
    ScreenToClient(&last);
    const int under = HitTest(last.x - kInset, last.y - kInset);
    if (!done && under >= 0 && under < count && !IsCellEnabled(under)) return false;
    if (selection >= 0 && sel) *sel = selection;
    return moved && selection >= 0;
}

// --- the number chooser ---

void CNumMenu::GetItemText(int cell, char* text, int size) {
    if (!text || size <= 0) return;
    if (none && cell == 0)
        std::snprintf(text, std::size_t(size), "-");
    else
        std::snprintf(text, std::size_t(size), "%d", (none ? cell - 1 : cell) + minimum);
}

// The two special ranges get even grids: -64 to 63 is 128 numbers in 8 columns of 16. Other ranges
// use up to 20 per column, so 1 to 32 takes two columns.
int NumberPopupCellsPerColumn(int minimum, int maximum, bool allowNone) {
    if (minimum == -64 && maximum == 63) return 16;
    if (minimum == -36 && maximum == 36) return 12;
    const int n = maximum - minimum + 1 + (allowNone ? 1 : 0);
    return std::max(1, std::min(n, 20));
}

bool PickNumberPopup(int x, int y, int minimum, int maximum, int* value, bool allowNone) {
    if (!value || maximum < minimum) return false;
    const int n = maximum - minimum + 1 + (allowNone ? 1 : 0);
    CNumMenu menu;
    menu.none = allowNone ? 1 : 0;
    menu.minimum = std::int16_t(minimum);
    if (!menu.Init(NumberPopupCellsPerColumn(minimum, maximum, allowNone), n, 32, 16, 0, 16)) return false;
    // The "-" cell pushes the numbers down by one. With minimum 1 and allowNone, offset 3 becomes
    // cell 4, which shows 4; picking cell 0 gives back -1.
    int sel = *value + (allowNone ? 1 : 0);
    if (!menu.Track(x, y, &sel, false)) return false;
    *value = sel - (allowNone ? 1 : 0);
    return true;
}

bool PickImagePopup(int x, int y, int* selection) {
    POINT pt{x, y};
    // Track wants screen coordinates. Without a port that has a window, the point is taken as
    // already on the screen.
    if (CDC* dc = GetCurrentPort(); dc && dc->GetWindow()) dc->GetWindow()->ClientToScreen(&pt);
    CPopup popup;
    if (!popup.Init(7, 7, 32, 16, 121, 32)) return false;
    return popup.Track(pt.x, pt.y, selection, false);
}

// --- the clef and quantise pickers ---

bool CClefMenu::Setup(bool allowAllClefs) {
    if (!Init(2, kClefs, 44, 64, 0, 16)) return false;
    // Must follow Init, which sets the font to entry 0.
    font = g_draw.standardFontRefs[4];
    allowAll = allowAllClefs ? 1 : 0;
    return true;
}

bool CClefMenu::Run(int x, int y, int* clef, bool allowAllClefs) {
    return Setup(allowAllClefs) && Track(x, y, clef, false);
}

bool CClefMenu::IsCellEnabled(int cell) { return allowAll || cell < 11 || cell > 13; }

void CClefMenu::DrawCellContent(int cell, const RECT& rect) {
    CArtist* a = GetArtist();
    a->SetFontRef(font);
    const int y = (rect.top + rect.bottom) / 2;
    const int w = a->GlyphWidth(61);
    const int x = rect.left + (rect.right - rect.left - w) / 2;
    a->DrawStaffLines(x, y, x + w, 0x7C0, 6, 20);
    // Each step of the clef's position moves the glyph 3 pixels up from the middle of the cell, so
    // position 2 draws it 6 higher.
    a->DrawGlyph(x + 4, y - 3 * CTheory::GetClefSymbolPos(cell), CTheory::GetClefGlyph(cell));
}

bool CQuantizeMenu::Run(int x, int y, int* value) {
    if (!value) return false;
    if (!Init(1, 6, 20, 20, kNotesStrip, 16)) return false;
    // Cells count from 0 and values from 2, so value 5 opens on cell 3. A value of 8 or more lies
    // past the grid and opens with nothing selected.
    int cell = *value - 2;
    if (!Track(x, y, &cell, false)) return false;
    *value = cell + 2;
    return true;
}
