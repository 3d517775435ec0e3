/*
 * Shows a pop-up menu of text items in one or more columns and returns the one picked with the
 * mouse. Popup runs it in order: Layout chooses columns, rows and paging from the widths Measure
 * finds, Run places the window and follows the pointer, and TrackMove turns a pointer position
 * into a choice, a scroll step or a preview note. Drawing and hit testing share the grid Layout
 * leaves behind (rows, columns, cell size, firstRow), so it has to run first. Items are filled in
 * before Popup; the font box does that itself.
 */
#include "view/MenuBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Fonts.h"
#include "framework/Screen.h"
#include "model/MidiOut.h"
#include "platform/Devices.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "platform/Port.h"
#include "platform/StdDlgGlobals.h"

namespace {

// Colour numbers: text 0 on 7, the highlighted item 141 on 142.
constexpr int kMenuText = 0, kPaper = 7, kHiText = 141, kHiPaper = 142;
// One row scrolls every 5/60 second while the pointer rests on an arrow row.
constexpr UINT kScrollMs = 5000 / 60;
constexpr int kMenuVelocity = 64;

// Rounds up: 20 items in 3 columns need 7 rows. The columns must not be 0.
int RowsFor(int n, int columns) { return n / columns + (n % columns ? 1 : 0); }

}  // namespace

CMenuBox::CMenuBox() { font = g_draw.standardFontRefs[0]; }

CMenuBox::~CMenuBox() {
    // Otherwise a note still sounding would have nothing left to end it.
    StopNote();
    if (IsWindow()) DestroyWindow();
}

bool CMenuBox::SetItemCount(int n) {
    if (n < 0 || n > kMaxItems) return false;
    try {
        // The new list is built aside and swapped in, so when memory runs out the old items and
        // count stay. On success the earlier texts are gone.
        std::vector<Item> fresh(static_cast<std::size_t>(n));
        items.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    count = std::int16_t(n);
    return true;
}

void CMenuBox::SetItemText(int i, const char* text) {
    if (i < 0 || i >= count) return;
    fw::CopyText(items[std::size_t(i)].text, sizeof(Item::text), text ? text : "");
}

// The pointer leads into items and holds until the next SetItemCount.
const char* CMenuBox::GetItemText(int i) {
    if (i < 0 || i >= count || items.empty()) return "";
    return items[std::size_t(i)].text;
}

// An index out of range counts as enabled, so a caller has to check the index itself, as TrackMove
// does.
bool CMenuBox::IsEnabled(int i) {
    if (items.empty() || i < 0 || i >= count) return true;
    return items[std::size_t(i)].enabled != 0;
}

int CMenuBox::TextWidth(const char* text) {
    CWnd* on = IsWindow() ? static_cast<CWnd*>(this) : nullptr;
    // Before the window exists there is nothing to measure on, so 6 pixels a byte stand in: 5
    // bytes give 30. Popup creates the window before Layout and so gets real widths.
    if (!on) return int(std::strlen(text)) * 6;
    CClientDC dc(on);
    PushPort(&dc);
    CArtist* a = GetArtist();
    if (font.face != FontRef::kNoFace)
        a->SetFontRef(font);
    else
        a->UseFontA();
    const int w = a->TextWidth(text);
    PopPort();
    return w;
}

void CMenuBox::NumberText(char* text, int size, int number, int limit) {
    if (!text || size <= 0) return;
    // A copy, because text is both the input and the place the result goes.
    std::string body = text;
    // With a limit of 40, a text of 35 bytes or more is cut to what FitBytes allows for 24 and
    // gets three dots.
    if (int(body.size()) > limit - 6) {
        body = body.substr(0, fw::FitBytes(body, 24));
        body += "...";
    }
    char prefix[16];
    // The number is padded to three places, so 7 and 120 both give a prefix of five characters.
    std::snprintf(prefix, sizeof prefix, "%3d. ", number);
    fw::CopyText(text, std::size_t(size), std::string(prefix) + body);
}

// Needs columns, rows and rowHeight already set, so Layout calls it after them.
void CMenuBox::Measure() {
    numberWidth = 0;
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        const char* t = GetItemText(i);
        if (numberPrefix > 0) {
            // The first numberPrefix bytes of an item are its number; the widest one sets the
            // column in which DrawItem right-aligns them.
            std::string head(t, std::min<std::size_t>(std::strlen(t), std::size_t(numberPrefix)));
            numberWidth = std::int16_t(std::max<int>(numberWidth, TextWidth(head.c_str())));
        }
        widest = std::max(widest, TextWidth(t));
    }
    // Several columns get a wider gap: a widest text of 80 gives 90 a column, and three columns
    // give 270, or 280 with numbers.
    columnWidth = std::int16_t(widest + ((columns == 1 || widest == 0) ? 4 : 10));
    totalWidth = std::int16_t(columns * columnWidth + (numberPrefix > 0 ? 10 : 0));
    totalHeight = std::int16_t(rows * rowHeight);
}

void CMenuBox::Layout() {
    const int n = count;
    int c;
    // Worked cases: 16 items take 1 column, 40 take 2 and 72 take 4; 96 divides by 16 and takes 6,
    // while 100 does not and takes 100 / 24 = 4; 200 reach the cap of 6.
    if (n < 17)
        c = 1;
    else if (n < 73)
        c = std::max(2, n / 16);
    else if (n < 128)
        c = std::clamp(n % 16 == 0 ? n / 16 : n / 24, 2, 8);
    else
        c = std::min(6, n / 32);
    columns = std::int16_t(std::max(1, c));
    rows = std::int16_t(RowsFor(n, columns));
    const int size = font.size ? font.size : g_ui.interfaceTextSize;
    rowHeight = std::int16_t(size + 6);
    Measure();

    int left, top, right, bottom;
    fw::GetWorkArea(&left, &top, &right, &bottom);
    screen = RECT{left, top + rowHeight, right, bottom - rowHeight};
    const int screenWidth = screen.right - screen.left, screenHeight = screen.bottom - screen.top;
    scrolling_ = false;
    int height = totalHeight;
    // Too wide: fewer columns, and scrolling. At least one column stays.
    while (totalWidth > screenWidth - 200 && columns > 1) {
        --columns;
        rows = std::int16_t(RowsFor(n, columns));
        totalWidth = std::int16_t(columns * columnWidth + (numberPrefix > 0 ? 10 : 0));
        // One row short on purpose: visibleRows comes out below rows, which is what makes the down
        // arrow appear.
        height = rows * rowHeight - rowHeight;
        scrolling_ = true;
    }
    // Too tall but room for another column: one more.
    if (!scrolling_ && height >= screenHeight && totalWidth + columnWidth <= screenWidth - 200) {
        ++columns;
        rows = std::int16_t(RowsFor(n, columns));
        totalWidth = std::int16_t(columns * columnWidth + (numberPrefix > 0 ? 10 : 0));
        height = rows * rowHeight;
    }
    // Drops whole rows until the box fits: with rows of 18 and a screen of 700, 720 shrinks to 702
    // and then 684, which shows 38 rows.
    while (height >= screenHeight && height > rowHeight) {
        height -= rowHeight;
        scrolling_ = true;
    }
    totalHeight = std::int16_t(height);
    visibleRows = std::int16_t(std::max(1, height / std::max<int>(1, rowHeight)));
    firstRow = 0;
    scrollUp = 0;
    scrollDown = scrolling_ && rows > visibleRows ? 1 : 0;
    openedPaged_ = false;
    if (scrolling_ && current >= 0 && current < count) {
        const int row = rowOrder ? current / columns : current % rows;
        const int lastPage = std::max(0, rows - visibleRows);
        // Pages on until the current row lies above the last visible one, which the down arrow
        // covers. With 50 rows, 20 visible and the item in row 30, one step of 19 is enough and
        // firstRow becomes 19.
        while (row >= firstRow + visibleRows - 1 && firstRow < lastPage) {
            firstRow = std::int16_t(std::min(lastPage, firstRow + std::max(1, visibleRows - 1)));
            scrollUp = 1;
            openedPaged_ = true;
        }
        if (firstRow >= lastPage) scrollDown = 0;
    }
}

// Gives window coordinates after scrolling. By columns with 10 rows and firstRow 2, item 23 lies
// in column 2 at row 3 - 2 = 1. An item scrolled off the top gets a negative top, which Highlight
// tests for.
void CMenuBox::GetItemRect(int i, RECT* rect) {
    int column, row;
    if (!rowOrder) {
        column = i / std::max<int>(1, rows);
        row = i % std::max<int>(1, rows) - firstRow;
    } else {
        row = i / columns - firstRow;
        column = i % columns;
    }
    rect->left = column * columnWidth;
    rect->top = row * rowHeight;
    rect->right = rect->left + columnWidth;
    rect->bottom = rect->top + rowHeight;
}

int CMenuBox::ItemAt(int x, int y) {
    // Negative values are refused before dividing, since -3 / columnWidth would round to column 0.
    if (x < 0 || y < 0 || columnWidth <= 0 || rowHeight <= 0) return -1;
    const int column = x / columnWidth, row = firstRow + y / rowHeight;
    if (column >= columns || row >= rows) return -1;
    const int i = rowOrder ? row * columns + column : column * rows + row;
    // The last column may be partly empty: 20 items in 3 columns of 7 put the bottom right cell at
    // 20, which is no item.
    return i < count ? i : -1;
}

// Sets neither text colour nor background; DrawRow and Highlight do that before calling it.
void CMenuBox::DrawItem(int i) {
    if (i < 0 || i >= count) return;
    CArtist* a = GetArtist();
    RECT r;
    GetItemRect(i, &r);
    if (font.face != FontRef::kNoFace)
        a->SetFontRef(font);
    else
        a->UseFontA();
    const char* text = GetItemText(i);
    const int baseline = r.top + 11;
    int x = r.left + 2;
    std::string rest = text;
    if (numberPrefix > 0) {
        const std::size_t n = std::min<std::size_t>(rest.size(), std::size_t(numberPrefix));
        a->DrawTextRight(r.left + numberWidth, baseline, rest.substr(0, n).c_str());
        x = r.left + numberWidth + 1;
        rest = rest.substr(n);
    }
    if (preview && (rest.find('#') != std::string::npos || rest.find('b') != std::string::npos)) {
        // A note name: the accidental in the music font.
        for (char ch : rest) {
            const char one[2] = {ch, 0};
            if (ch == '#' || ch == 'b') {
                x += 4;
                a->PushColor();
                a->SetMusicFont(12);
                // The sharp comes out on the baseline and the flat 2 below it.
                a->DrawGlyph(x, baseline + (ch == '#' ? 8 : 10) - 8, ch == '#' ? 33 : 34);
                x += a->GlyphWidth(ch == '#' ? 33 : 34);
                a->PopColor();
                // The music font is still set, so the menu's own font must return before the next
                // letter is drawn or measured.
                if (font.face != FontRef::kNoFace)
                    a->SetFontRef(font);
                else
                    a->UseFontA();
            } else {
                a->DrawText(x, baseline, one);
                x += a->TextWidth(one);
            }
        }
        return;
    }
    a->DrawText(x, baseline, rest.c_str());
}

void CMenuBox::Highlight(int i, bool on) {
    if (i < 0 || i >= count) return;
    CArtist* a = GetArtist();
    RECT r;
    GetItemRect(i, &r);
    // A row scrolled out of view is not painted, and highlighted_ stays as it was.
    if (r.top < 0 || r.top >= visibleRows * rowHeight) return;
    a->PushColor();
    a->FillRectColor(r, on ? kHiPaper : kPaper);
    a->SetColor(on ? kHiText : kMenuText);
    DrawItem(i);
    a->PopColor();
    // Switching off an item other than the highlighted one changes nothing here: off for 4 while 7
    // is lit leaves 7.
    highlighted_ = on ? i : (highlighted_ == i ? -1 : highlighted_);
}

void CMenuBox::DrawRow(int row) {
    CArtist* a = GetArtist();
    const int y = (row - firstRow) * rowHeight;
    RECT band{0, y, columns * columnWidth + 5, y + rowHeight};
    a->FillRectColor(band, kPaper);
    const int middle = (columns * columnWidth) / 2 - 8;
    // The arrow takes the place of the row's items, which is why TrackMove tests the arrow rows
    // before it looks for an item.
    if (row == firstRow && scrollUp) {
        a->DrawStripImage(middle, y + 2, kArrows, 1, 13);
        return;
    }
    if (row == firstRow + visibleRows - 1 && scrollDown) {
        a->DrawStripImage(middle, y + 4, kArrows, 0, 13);
        return;
    }
    a->PushColor();
    a->SetColor(kMenuText);
    for (int c = 0; c < columns; ++c) {
        const int i = rowOrder ? row * columns + c : c * rows + row;
        if (i < count) DrawItem(i);
    }
    a->PopColor();
}

void CMenuBox::DrawAll() {
    RECT client;
    GetClientRect(&client);
    GetArtist()->FillRectColor(client, kPaper);
    for (int r = firstRow; r < firstRow + visibleRows && r < rows; ++r) DrawRow(r);
    if (current >= 0) Highlight(current, true);
}

void CMenuBox::OnPaint() {
    CPaintDC dc(this);
    PushPort(&dc);
    DrawAll();
    PopPort();
}

void CMenuBox::StopNote() {
    // sounding is -1 when no note is on, so a second call sends nothing.
    if (sounding < 0 || previewPort < 0) return;
    // 0x80 is the MIDI note-off status; the mask keeps the channel within its four bits.
    TheMidi().SendMessage3(previewPort, 0x80 | (previewChannel & 15), sounding, kMenuVelocity);
    sounding = -1;
}

void CMenuBox::ScrollBy(int step) {
    const int lastPage = std::max(0, rows - visibleRows);
    const int next = std::clamp(firstRow + step, 0, lastPage);
    if (next == firstRow) return;
    // The highlight has to go before firstRow changes, because the item's rectangle is worked out
    // from firstRow.
    if (highlighted_ >= 0) Highlight(highlighted_, false);
    firstRow = std::int16_t(next);
    scrollUp = firstRow > 0 ? 1 : 0;
    scrollDown = firstRow < lastPage ? 1 : 0;
    DrawAll();
}

void CMenuBox::TrackMove(int x, int y, int* choice) {
    const bool onUpRow = scrollUp && y < rowHeight;
    const bool onDownRow = scrollDown && y >= (visibleRows - 1) * rowHeight;
    if (!onUpRow) leftUpRow_ = true;
    if (onUpRow || onDownRow) {
        // A box opened already paged down, with the pointer on its up arrow, would scroll away
        // from the current item at once; it waits until the pointer has left that row.
        if (onUpRow && openedPaged_ && !leftUpRow_) return;
        ScrollBy(onUpRow ? -1 : 1);
        return;
    }
    if (!noted_) {
        // The first call: the current item is the choice until the pointer moves.
        noted_ = true;
        lastX = x;
        lastY = y;
        if (current >= 0) {
            *choice = current;
            // Cleared so that a redraw by ScrollBy does not light the old item again.
            current = -1;
        }
        return;
    }
    if (!free_) {
        // A shift of one pixel is not yet a move, so a shaky hand does not lose the current item.
        if (std::abs(x - lastX) < 2 && std::abs(y - lastY) < 2) return;
        free_ = true;  // from now on every move counts
    }
    const int under = ItemAt(x, y);
    // Still on the same item: no repaint, and the preview note is not struck again.
    if (under >= 0 && under == highlighted_) {
        *choice = under;
        return;
    }
    if (highlighted_ >= 0) Highlight(highlighted_, false);
    if (under >= 0 && IsEnabled(under)) {
        Highlight(under, true);
        *choice = under;
    } else {
        *choice = -1;
    }
    if (preview && previewPort >= 0) {
        StopNote();
        if (*choice >= 0) {
            // The item's index is the MIDI note number itself, so item 60 plays note 60. The note
            // before it has been stopped just above.
            TheMidi().SendMessage3(previewPort, 0x90 | (previewChannel & 15), *choice, kMenuVelocity);
            sounding = std::int16_t(*choice);
        }
    }
}

int CMenuBox::Run(int x, int y) {
    int w = 5 + columns * columnWidth, h = 5 + visibleRows * rowHeight;
    int left, top, right, bottom;
    fw::GetWorkArea(&left, &top, &right, &bottom);
    left += 2;
    top += 2;
    right -= 2;
    bottom -= 2;
    // The right and bottom edges are tested last and win: with the right limit at 1918, a box 300
    // wide asked for at 1700 moves to 1618.
    if (x < left) x = left;
    if (y < top) y = top;
    if (x + w > right) x = right - w;
    if (y + h > bottom) y = bottom - h;
    SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
    CClientDC dc(this);
    PushPort(&dc);
    DrawAll();
    // From here on, leaving takes both ReleaseCapture and PopPort, as the early return below also
    // does.
    SetCapture();
    int choice = -1;
    beenInside_ = false;
    leftUpRow_ = false;
    noted_ = false;
    free_ = false;
    POINT pressedAt;
    fw::GetCursorPos(&pressedAt);
    // Opened without a button held (by a click, or right after another box): the next press
    // chooses, where it falls; the box waits for it.
    const auto waitForPress = [&] {
        if (!fw::WaitMousePress()) return false;
        // Skips the start-up steps in TrackMove, so the item under this press counts without a
        // movement first.
        noted_ = true;
        free_ = true;
        return true;
    };
    const bool held = fw::MouseButtonsDown();
    if (!held && !waitForPress()) {
        ReleaseCapture();
        PopPort();
        ShowWindow(SW_HIDE);
        return -1;
    }
    auto follow = [&] {
        POINT pt;
        fw::GetCursorPos(&pt);
        ScreenToClient(&pt);
        RECT client;
        GetClientRect(&client);
        if (pt.x >= 0 && pt.y >= 0 && pt.x < client.right && pt.y < client.bottom) {
            beenInside_ = true;
            TrackMove(pt.x, pt.y, &choice);
        } else {
            leftUpRow_ = true;
            // Until the pointer has been inside, the current item stays lit, though letting go
            // outside chooses nothing.
            if (highlighted_ >= 0 && beenInside_ && IsEnabled(highlighted_)) Highlight(highlighted_, false);
            choice = -1;
        }
    };
    // Looked at once before the loop, so a button released at once is still followed. In the loop
    // the timeout brings further calls with the pointer at rest, which keeps an arrow row
    // scrolling.
    follow();
    while (fw::MouseLoopStep(kScrollMs)) follow();
    // Opened by a press whose release came where it was, the box never entered: a click that
    // opened the box (whether the box came before its release or after it), so the box waits
    // for the press that chooses.
    POINT releasedAt;
    fw::GetCursorPos(&releasedAt);
    bool pressCame = true;
    if (held && !beenInside_ && std::abs(releasedAt.x - pressedAt.x) <= 2 && std::abs(releasedAt.y - pressedAt.y) <= 2) {
        pressCame = waitForPress();
        if (pressCame) {
            follow();
            while (fw::MouseLoopStep(kScrollMs)) follow();
        }
    }
    // A last look at where the button was released settles the choice.
    if (pressCame) follow();
    else choice = -1;
    ReleaseCapture();
    PopPort();
    // The note being previewed stops when the box closes.
    StopNote();
    return choice;
}

bool CMenuBox::Popup(int x, int y, int* cur) {
    lastX = x;
    lastY = y;
    if (preview == 1) sounding = -1;
    // A null, negative or too large *cur opens the box with no current item.
    current = std::int16_t(cur && *cur >= 0 && *cur < count ? *cur : -1);
    // The window is made at the first use and afterwards just hidden, so later calls reuse it.
    if (!IsWindow() && !Create(kTemplate, nullptr)) return false;
    Layout();
    const int chosen = Run(x, y);
    ShowWindow(SW_HIDE);
    // *cur changes only when an item was chosen; a cancelled box leaves the caller's value.
    if (chosen >= 0 && cur) *cur = chosen;
    return chosen >= 0;
}

bool CMenuFontBox::Popup(int x, int y, int* cur) {
    // The program's installed-font list, in its order: an item's index is the face a font
    // reference stores.
    const CFontList* faces = GetFontList();
    // The list is rebuilt at each opening. Without a font list, or with more faces than kMaxItems,
    // the box does not open and *cur stays as it was.
    if (!faces || !SetItemCount(faces->GetCount())) return false;
    for (int i = 0; i < faces->GetCount(); ++i) SetItemText(i, faces->GetFaceName(i));
    return CMenuBox::Popup(x, y, cur);
}
