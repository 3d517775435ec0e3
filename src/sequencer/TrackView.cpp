/*
 * Shows the score as a grid of track and voice rows and edits the values in its cells. RebuildRows
 * flattens the score into the row array that drawing, hit testing and clicks index, so it has to
 * run again when tracks, voice counts or expansion change. The columns come from the shared table
 * in g_sequencer, which the header strip reorders and resizes. A click is resolved to a row and a
 * column kind, and its handler changes the track, marks the document modified and redraws the
 * cells. Values are typed in one inline field, held in g_sequencer.currentField, which applies its
 * value and deletes itself when it ends.
 */
#include "sequencer/TrackView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "framework/Cursor.h"
#include "framework/ImageList.h"
#include "framework/Input.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/DrawGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"

namespace {

constexpr int kTrackImages = 116, kInterfaceImages = 107;
// The stem image is the first of a run: the voice's stem value is added to it, so the values 0 to
// 2 that a click cycles through give images 2 to 4, just below the mute and solo images.
constexpr int kCollapsedImage = 0, kExpandedImage = 1, kMutedImage = 5, kSoloImage = 6, kStemImage = 2;
constexpr int kDeviceImage = 16, kHeaderImage = 10;
// Both are bases: the column's label number is added to the label string's id, and the voice
// prefix is followed by the voice's number counted from 1.
constexpr int kVoicePrefixString = 6014, kFirstLabelString = 6000;
constexpr int kGridOtherTrack = 139, kGridSameTrack = 138, kHeaderColour = 133;
constexpr int kHoldTicks = 10;
constexpr int kMuteSoloHint = 4321, kRedrawScoreCommand = 33012;
// As a patch field's value this means no program, just as 0 and below do.
constexpr int kNoneValue = 32767;
constexpr int kNoVolume = 0xFF;  // a voice's volume that is not set
constexpr int kResizeCursor = 513;

std::array<TrackColumn, SequencerGlobals::kColumns>& Columns() { return g_sequencer.columns; }

std::string LoadString(int id) {
    char text[256];
    LoadResString(UINT(id), text);
    return text;
}

// The text cut at a character boundary and followed by "..." so that it fits width.
std::string Fit(CArtist& a, const std::string& text, int width) {
    // Text that already fits comes back unchanged, without the dots.
    if (a.TextWidth(text.c_str()) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        // Removes one whole UTF-8 character per pass. Continuation bytes have the form 10xxxxxx,
        // so the index steps back over them to the lead byte: for a final C3 A9 it moves from A9
        // to C3 and both bytes go. Cutting between them would leave invalid text.
        std::size_t end = cut.size() - 1;
        while (end > 0 && (std::uint8_t(cut[end]) & 0xC0) == 0x80) --end;
        cut.erase(end);
        if (a.TextWidth((cut + "...").c_str()) <= width) break;
    }
    // When not even one character fits beside the dots, cut is empty and the result is the dots
    // alone, even if they are wider than the width.
    return cut + "...";
}

// Draws into the current port, so the caller must have pushed one; without a port, or if the strip
// cannot be loaded, nothing is drawn. The strip is loaded anew for each call, and the height plays
// no part.
void DrawImage(int strip, int width, int height, int i, int x, int y) {
    CImageList images;
    if (CDC* dc = GetCurrentPort(); dc && images.Create(UINT(strip), width, 0, RGB(192, 192, 192)))
        images.Draw(dc, i, x, y);
    (void)height;
}

}  // namespace

// --- the column table -------------------------------------------------------------------------

namespace trackcols {

// Sums the widths of the columns before i, in content coordinates. With widths 20, 16 and 100,
// column 2 starts at 36. Passing the column count gives the total width, and larger values give
// the same.
int Left(int i) {
    int x = 0;
    for (int k = 0; k < i && k < SequencerGlobals::kColumns; ++k) x += Columns()[std::size_t(k)].width;
    return x;
}

int TotalWidth() { return Left(SequencerGlobals::kColumns); }

// Columns can be moved, so a kind is not an index and its place has to be looked up. The result is
// -1 when the table has no such kind.
int PositionOfKind(int kind) {
    for (int i = 0; i < SequencerGlobals::kColumns; ++i)
        if (Columns()[std::size_t(i)].kind == kind) return i;
    return -1;
}

// Each column owns its left edge but not its right one, so neighbours never both match and a
// column of zero width is never hit. Left of the first column or past the last one the result is
// -1.
int ColumnAt(int x) {
    if (x < 0) return -1;
    int left = 0;
    for (int i = 0; i < SequencerGlobals::kColumns; ++i) {
        const int right = left + Columns()[std::size_t(i)].width;
        if (x >= left && x < right) return i;
        left = right;
    }
    return -1;
}

// Moves a column to the place of the one under x and shifts those in between by one; returns its
// new index. Moving column 3 to an x inside column 5 puts the old 4 and 5 at 3 and 4 and the moved
// one at 5. The first two columns are fixed, so a request to move them returns from unchanged.
int MoveColumn(int from, int x) {
    if (from < 2 || from >= SequencerGlobals::kColumns) return from;
    // The last place is the default, which covers an x past the right edge; that is why the search
    // below can stop before the last column.
    int to = SequencerGlobals::kColumns - 1;
    if (x <= 0) {
        to = 2;
    } else {
        int left = 0;
        for (int i = 0; i < SequencerGlobals::kColumns - 1; ++i) {
            const int right = left + Columns()[std::size_t(i)].width;
            if (x >= left && x < right) {
                to = i;
                break;
            }
            left = right;
        }
    }
    // A drop on one of the two fixed columns lands just after them.
    to = std::max(to, 2);
    auto& cols = Columns();
    // The entry is saved first because the shift overwrites its slot.
    const TrackColumn moved = cols[std::size_t(from)];
    // The ranges overlap, so the direction matters: entries moving down are copied from the front
    // and entries moving up from the back, otherwise some would be overwritten before they were
    // read.
    if (to > from)
        std::copy(cols.begin() + from + 1, cols.begin() + to + 1, cols.begin() + from);
    else if (to < from)
        std::copy_backward(cols.begin() + to, cols.begin() + from, cols.begin() + from + 1);
    cols[std::size_t(to)] = moved;
    return to;
}

// The width never goes below the minimum, and the two fixed columns keep theirs.
void ResizeColumn(int i, int width, int minimum) {
    if (i < 2 || i >= SequencerGlobals::kColumns) return;
    Columns()[std::size_t(i)].width = std::int16_t(std::max(width, minimum));
}

}  // namespace trackcols

// --- the inline fields ---------------------------------------------------------------------------

CTVNumeric::~CTVNumeric() {
    // Clears the global pointers that still refer to this field, so that no later key or click
    // reaches a deleted object.
    if (g_sequencer.currentField == this) g_sequencer.currentField = nullptr;
    if (g_ui.currentNumeric == this) g_ui.currentNumeric = nullptr;
}

// Draws outside a paint message, so it makes its own device context. OnPrepareDC applies the
// view's scroll position, which the field's rectangle needs because it is in content coordinates.
void CTVNumeric::Draw() {
    if (!view || !view->IsWindow()) return;
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    PushPort(&dc);
    CNumeric::Draw();
    PopPort();
}

bool CTVNumeric::TypeKey(UINT key, UINT flags) {
    // Kept so that a key which leaves the number as it was, such as a cursor movement, does not
    // write to the track.
    const int before = value;
    const bool used = CNumeric::TypeKey(key, flags);
    // The base class's handling may have led to the end of this field. Only the pointer is
    // compared here, and no member is read until it is known to be the current field still.
    if (g_sequencer.currentField != this) return used;
    if (!active) {
        // The entry ended (Return, Tab, Escape, Space): the field applies and goes.
        EndEdit();
        // The field has been deleted by now, so only the local result may be used.
        return used;
    }
    if (value != before) Apply();
    return used;
}

// Ends the entry, writes the value and deletes the field. The object must come from new, and
// callers must not touch it afterwards. A call for a field that is no longer the current one does
// nothing.
void CTVNumeric::EndEdit() {
    if (g_sequencer.currentField != this) return;
    // Cleared before the steps below, so that an EndField reached from them finds no field and
    // cannot delete this one a second time.
    g_sequencer.currentField = nullptr;
    CNumeric::EndEdit();
    Apply();
    delete this;
}

// Finds the track again by its index on each call and does nothing if the view has no score or the
// track is gone. A voice index of -1, from a track's own row, is handed on to the setters as it
// is.
void CTVNumeric::Apply() {
    CTrackView* v = view;
    if (!v || !v->score) return;
    CTrack* track = v->score->GetTrack(trackIndex);
    if (!track) return;
    const int n = GetClampedValue();
    switch (columnKind) {
    case trackcols::kVolume: track->SetVoiceVolume(voiceIndex, n, true); break;
    case trackcols::kPan: track->SetVoicePan(voiceIndex, n, true); break;
    case trackcols::kTranspose: track->SetVoiceTranspose(voiceIndex, n); break;
    // Channels are shown from 1 and stored from 0: an entry of 10 is stored as 9.
    case trackcols::kChannel: track->SetVoiceChannel(voiceIndex, n - 1); break;
    // Programs are also shown from 1: entry 1 stores 0 and entry 128 stores 127. An entry of 0 or
    // below, or the none value, stores -1 for no program.
    case trackcols::kPatch: track->SetVoiceProgram(voiceIndex, n == kNoneValue || n <= 0 ? -1 : n - 1, true); break;
    case trackcols::kVoices:
        track->SetVoiceCount(n);
        // An expanded track has one row per voice, so a new count changes the row list.
        v->RebuildRows();
        break;
    default: return;
    }
    if (v->document) v->document->SetModified(true);
    v->RedrawCells(trackIndex, {columnKind});
}

// Shows the name of the program being entered in place of its number, falling back to the plain
// number when there is no track or the name manager gives no name.
void CPatchNumeric::Format(char* text, std::size_t size) {
    CTrack* track = view && view->score ? view->score->GetTrack(trackIndex) : nullptr;
    if (!track || size == 0) return CTVNumeric::Format(text, size);
    // The field of a track's own row carries voice -1; its name is looked up with the first
    // voice's patch and channel.
    const int voice = std::max(voiceIndex, 0);
    if (value <= 0 || value == kNoneValue) {
        std::snprintf(text, size, "%s", "None");
        return;
    }
    // Keeps the upper three bytes of the voice's patch and puts the entered program, counted from
    // 0, in the low byte. A patch of 0x00010203 with an entry of 5 becomes 0x00010204, so the name
    // is looked up among the programs that go with those upper bytes.
    const std::uint32_t word = (std::uint32_t(track->GetVoicePatch(voice)) & 0xFFFFFF00u) | std::uint32_t((value - 1) & 0x7F);
    char name[128] = {};
    GetNameMgr()->GetPatchName(PortIndexOf(track->GetDevice()), track->GetVoiceChannel(voice), word, name, sizeof name);
    if (!name[0]) std::snprintf(name, sizeof name, "%d", int(value));
    std::snprintf(text, size, "%s", name);
}

// --- the header --------------------------------------------------------------------------------

int CTVLabels::ResizeZoneAt(int x) {
    // The grip of a column is the three pixels starting at its right edge: for an edge at 100
    // these are 100, 101 and 102. ColumnAt counts them to the next column, so a press has to test
    // for a grip first. The two fixed columns have none.
    int right = 0;
    for (int i = 0; i < SequencerGlobals::kColumns; ++i) {
        right += Columns()[std::size_t(i)].width;
        if (i >= 2 && x >= right && x <= right + 2) return i;
    }
    return -1;
}

// The narrowest width is that of the label plus 4 pixels, measured in the font OnPaint uses, so a
// resize cannot cut the label off. A column without a label may shrink to 4.
int CTVLabels::MinimumWidth(int i) {
    const TrackColumn& col = Columns()[std::size_t(i)];
    if (col.label < 0) return 4;
    CClientDC dc(this);
    PushPort(&dc);
    int w = 0;
    if (CArtist* a = GetArtist()) {
        const FontRef font = g_draw.standardFontRefs[0];
        a->SetFont(font.face, 11, 1);
        w = a->TextWidth(LoadString(kFirstLabelString + col.label).c_str());
    }
    PopPort();
    return w + 4;
}

void CTVLabels::OnPaint() {
    CPaintDC dc(this);
    PushPort(&dc);
    CArtist* a = GetArtist();
    RECT client;
    GetClientRect(&client);
    const int scroll = view ? int(view->CScrollView::GetScrollPosition().x) : 0;
    // Moves the origin by the view's horizontal scroll, so that the labels can be drawn in content
    // coordinates and stay above their columns. The background rectangle below starts at the
    // scroll position for the same reason.
    dc.SetWindowOrg(scroll, 0);
    const RECT back{scroll, 0, scroll + client.right, client.bottom};
    dc.FillSolidRect(&back, GetSysColor(COLOR_BTNFACE));
    if (a) {
        const FontRef font = g_draw.standardFontRefs[0];
        a->SetFont(font.face, 11, 1);
        a->SetColor(kHeaderColour);
        a->SetBkMode(13);
        DrawImage(kInterfaceImages, 16, 15, kHeaderImage, 4, 1);
        int x = 2;
        for (int i = 0; i < SequencerGlobals::kColumns; ++i) {
            const TrackColumn& col = Columns()[std::size_t(i)];
            // The two fixed columns get neither separator nor label; the image drawn above stands
            // over them.
            if (i >= 2) {
                const RECT light{x + 1, 0, x + 2, client.bottom}, dark{x, 0, x + 1, client.bottom};
                dc.FillSolidRect(&light, RGB(255, 255, 255));
                dc.FillSolidRect(&dark, RGB(128, 128, 128));
                if (col.label >= 0)
                    a->DrawTextCentered(x + col.width / 2, client.bottom - 4,
                                        LoadString(kFirstLabelString + col.label).c_str());
            }
            x += col.width;
        }
    }
    PopPort();
}

void CTVLabels::OnLButtonDown(UINT, POINT pt) {
    const int scroll = view ? int(view->CScrollView::GetScrollPosition().x) : 0;
    Press(int(pt.x) + scroll);
}

void CTVLabels::OnMouseMove(UINT, POINT pt) {
    const int scroll = view ? int(view->CScrollView::GetScrollPosition().x) : 0;
    if (ResizeZoneAt(int(pt.x) + scroll) >= 0)
        SetCursorById(kResizeCursor);
    else
        SetArrowCursor();
}

// Handles a press at x, in content coordinates, until the mouse is released: on a grip it resizes
// that column, elsewhere it moves the column under x.
void CTVLabels::Press(int x) {
    // An open field keeps the rectangle of the cell it was opened on, which would no longer match
    // once the columns change.
    CTrackView::EndField();
    const int scroll = view ? int(view->CScrollView::GetScrollPosition().x) : 0;
    auto mouseX = [&] {
        POINT p;
        fw::GetCursorPos(&p);
        ScreenToClient(&p);
        return int(p.x) + scroll;
    };
    RECT client;
    GetClientRect(&client);
    // RebuildRows is needed although no track changed: it also sets the scroll range from the new
    // total width.
    auto redraw = [&] {
        Invalidate();
        UpdateWindow();
        if (view) {
            view->RebuildRows();
            view->RedrawAll();
        }
    };
    if (const int i = ResizeZoneAt(x); i >= 0) {
        const int minimum = MinimumWidth(i);
        const int start = Columns()[std::size_t(i)].width;
        int lastX = x;
        while (fw::MouseLoopStep()) {
            lastX = mouseX();
            // The width is worked out from the starting width and the whole distance from the
            // press, so rounding or clamping does not add up over the steps. From a width of 60
            // pressed at 100, the mouse at 115 gives 75.
            trackcols::ResizeColumn(i, start + (lastX - x), minimum);
        }
        // Applied once more for a press without any mouse step; a column narrower than its minimum
        // then grows to it.
        trackcols::ResizeColumn(i, start + (lastX - x), minimum);
        redraw();
        return;
    }
    const int c = trackcols::ColumnAt(x);
    if (c < 2) return;
    int lastX = x;
    SetCursorById(IDC_SIZEALL);
    while (fw::MouseLoopStep()) lastX = mouseX();
    SetArrowCursor();
    // The place of the release decides. A click without movement drops the column on itself and
    // leaves the order alone.
    trackcols::MoveColumn(c, lastX);
    redraw();
}

// --- the track view ----------------------------------------------------------------------------

CTrackView::CTrackView() = default;

CTrackView::~CTrackView() {
    // The field points back to this view, so it must not outlive it. It is deleted without being
    // applied, and the global pointers are cleared first.
    if (g_sequencer.currentField && g_sequencer.currentField->view == this) {
        CTVNumeric* field = g_sequencer.currentField;
        g_sequencer.currentField = nullptr;
        if (g_ui.currentNumeric == field) g_ui.currentNumeric = nullptr;
        delete field;
    }
    // The document may have been given another track view meanwhile, and that one's pointer has to
    // stay.
    if (document && document->trackView == this) document->trackView = nullptr;
}

bool CTrackView::Initialize(CWnd* parentWnd) {
    document = nullptr;
    score = nullptr;
    // Until SetDocument sets this, RebuildRows produces no rows and clicks are ignored.
    attached = 0;
    if (!CreateView(parentWnd, 0, kHeaderHeight, 0, 0)) return false;
    SetPageSize(16, 16);
    RebuildRows();
    // The header is a child of the parent window and not of this view, so scrolling the view does
    // not move it; ScrollWindowBy repaints it after horizontal scrolling.
    header = std::make_unique<CTVLabels>(this);
    return header->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10000, kHeaderHeight}, parentWnd, 2);
}

void CTrackView::SetDocument(CZelDoc* doc) {
    // Has to come before the score changes, because ending the field writes its value through this
    // view's current score. Done later, the value would go to a track of the new document.
    EndField();
    if (document && document->trackView == this) document->trackView = nullptr;
    document = doc;
    score = doc ? doc->GetScore() : nullptr;
    attached = 1;
    if (doc) doc->trackView = this;
    RebuildRows();
}

// Builds one row per track, followed by one per voice if the track is expanded. A collapsed track
// followed by an expanded one with two voices gives four rows: both track rows, then voices 0 and
// 1. Tracks or voices beyond kMaxRows get no row.
void CTrackView::RebuildRows() {
    rowCount = 0;
    if (document) score = document->GetScore();
    if (attached && document && score) {
        for (int t = 0; t < score->GetTrackCount() && rowCount < kMaxRows; ++t) {
            CTrack* track = score->GetTrack(t);
            if (!track) continue;
            Row& own = rows[rowCount++];
            // A track's own row also carries voice 0, so the kFirstRow mark, and not the voice,
            // tells it from the row of the first voice.
            own = Row{0, std::uint8_t(t), kFirstRow, 0};
            if (!(track->GetTrackFlags() & kExpandedBit)) continue;
            own.marks |= kExpandedRow;
            for (int v = 0; v < track->GetVoiceCount() && rowCount < kMaxRows; ++v)
                rows[rowCount++] = Row{std::int8_t(v), std::uint8_t(t), 0, 0};
        }
    }
    // Before the window exists only the content rectangle can be set. Either way the height is at
    // least one row, even for an empty list.
    if (IsWindow()) {
        SetScrollRect(RECT{0, 0, trackcols::TotalWidth(), std::max(rowCount * kRowHeight, kRowHeight)});
        RedrawAll();
    } else {
        contentRect = RECT{0, 0, trackcols::TotalWidth(), std::max(rowCount * kRowHeight, kRowHeight)};
    }
}

CTrack* CTrackView::TrackOfRow(int r) {
    if (!score || r < 0 || r >= rowCount) return nullptr;
    return score->GetTrack(rows[r].track);
}

// Gives -1 for a track's own row, the index with which the track's methods are called for the
// track as a whole. Code that reads a single voice's value has to raise it to 0 first.
int CTrackView::EditVoice(int r) const {
    if (r < 0 || r >= rowCount) return -1;
    const Row& row = rows[r];
    if (row.marks & kFirstRow) return -1;
    return row.voice;
}

// The cell in content coordinates, grid lines included; drawing and the inline field shrink it by
// one pixel on each side.
RECT CTrackView::CellRect(int r, int c) {
    const int left = trackcols::Left(c);
    return RECT{left, r * kRowHeight, left + g_sequencer.columns[std::size_t(c)].width, (r + 1) * kRowHeight};
}

POINT CTrackView::ToScreen(int x, int y) {
    const POINT pos = CScrollView::GetScrollPosition();
    POINT p{x - pos.x, y - pos.y};
    ClientToScreen(&p);
    return p;
}

// The reverse of ToScreen. The scroll position is read on each call, so the result stays right if
// the view scrolls during a drag.
POINT CTrackView::MouseInContent() {
    POINT p;
    fw::GetCursorPos(&p);
    ScreenToClient(&p);
    const POINT pos = CScrollView::GetScrollPosition();
    return POINT{p.x + pos.x, p.y + pos.y};
}

// The current field is global, so this also ends a field that belongs to another track view. The
// value is applied and the field deleted.
void CTrackView::EndField() {
    if (CTVNumeric* field = g_sequencer.currentField) field->EndEdit();
}

void CTrackView::ScrollWindowBy(int dx, int dy) {
    CStdView::ScrollWindowBy(dx, dy);
    // Vertical scrolling leaves the header as it is, since it shows columns only. It is repainted
    // at once so that the labels do not lag behind the cells.
    if (dx && header && header->IsWindow()) {
        header->Invalidate();
        header->UpdateWindow();
    }
}

// Every change of the document reaches the rows; the sequencer panes' own hints (the play
// position, the current track, their strips: 32000-32003) change no row.
void CTrackView::OnUpdate(CView*, LPARAM hint, void*) {
    if (hint >= 32000 && hint <= 32003) return;
    RebuildRows();
}

// Draws the grid lines first and then the cells that touch the area. The port must have been set
// up by the caller, and the area is in content coordinates.
void CTrackView::DrawArea(const RECT& area) {
    CArtist* a = GetArtist();
    if (!a) return;
    const int lastBottom = rowCount * kRowHeight;
    const int expandRight = trackcols::Left(2);
    for (int r = 0; r < rowCount; ++r) {
        const int y = (r + 1) * kRowHeight - 1;
        const bool sameTrack = r + 1 < rowCount && rows[r + 1].track == rows[r].track;
        a->SetColor(sameTrack ? kGridSameTrack : kGridOtherTrack);
        // Between two rows of the same track the line starts after the fixed columns, so that the
        // rows of an expanded track read as one block there.
        a->Line(sameTrack ? expandRight : 0, y, 2000, y);
    }
    if (area.top < lastBottom) {
        a->SetColor(kGridOtherTrack);
        for (int c = 1; c < SequencerGlobals::kColumns - 1; ++c) {
            const int x = trackcols::Left(c + 1) - 1;
            a->Line(x, int(area.top), x, lastBottom);
        }
    }
    // One row more is drawn on either side of the area. An area that covers exactly row 4 ends at
    // the top of row 5, so rows 3 to 6 are drawn, within the limits of the list.
    const int first = std::max(int(area.top) / kRowHeight - 1, 0);
    const int last = std::min(rowCount - 1, int(area.bottom) / kRowHeight + 1);
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < SequencerGlobals::kColumns; ++c) {
            const RECT cell = CellRect(r, c);
            if (cell.right <= area.left || cell.left >= area.right) continue;
            DrawCell(r, c);
        }
    a->SetColor(0);
}

// Draws one cell into the current port, erasing it first, so it serves both painting and the
// direct redraw after an edit.
void CTrackView::DrawCell(int r, int c) {
    CArtist* a = GetArtist();
    CTrack* track = TrackOfRow(r);
    if (!a || !track) return;
    const Row& row = rows[r];
    const bool trackRow = (row.marks & kFirstRow) != 0;
    // True for a voice's row and for the row of a collapsed track. The own row of an expanded
    // track leaves its value cells empty, since the voice rows below show them.
    const bool valueRow = !(row.marks & kExpandedRow);
    // A collapsed track stands for its first voice, so its value cells show voice 0.
    const int voice = trackRow ? 0 : row.voice;
    RECT cell = CellRect(r, c);
    // Shrinks the cell by the grid lines, so that erasing it does not wipe them out.
    cell.left += 1;
    cell.top += 1;
    cell.right -= 1;
    cell.bottom -= 1;
    a->EraseRect(cell);
    FontRef font = g_draw.standardFontRefs[0];
    a->SetFontRef(font);
    a->SetColor(0);
    a->SetBkMode(13);
    if (c >= 2) {
        a->SetColor(kGridOtherTrack);
        a->Line(int(cell.left) - 1, int(cell.top), int(cell.left) - 1, int(cell.bottom));
        a->SetColor(0);
    }
    const int baseline = int(cell.bottom) - 2;
    const int centre = (int(cell.left) + int(cell.right)) / 2;
    const int width = int(cell.right - cell.left);
    auto italic = [&](bool on) {
        FontRef f = font;
        if (on) f.style = std::uint8_t(f.style | FontRef::kItalic);
        a->SetFontRef(f);
    };
    char text[CTrack::kPatchNameSize] = {};
    switch (g_sequencer.columns[std::size_t(c)].kind) {
    case trackcols::kNumber:
        if (trackRow) a->DrawTextRight(int(cell.right) - 1, baseline, std::to_string(row.track + 1).c_str());
        break;
    case trackcols::kExpand:
        if (trackRow)
            DrawImage(kTrackImages, 16, 16, row.marks & kExpandedRow ? kExpandedImage : kCollapsedImage,
                      int(cell.left) - 1, int(cell.top) - 1);
        break;
    case trackcols::kName: {
        std::string name;
        int x = int(cell.left) + 2;
        if (trackRow) {
            // An empty name shows the track word and the track's number.
            char full[CTrack::kPatchNameSize] = {};
            name = track->GetName(full, false);
        } else {
            name = LoadString(kVoicePrefixString) + std::to_string(row.voice + 1);
            x += 8;
        }
        a->DrawText(x, baseline, Fit(*a, name, int(cell.right) - x).c_str());
        break;
    }
    case trackcols::kMute:
    case trackcols::kSolo: {
        const bool mute = g_sequencer.columns[std::size_t(c)].kind == trackcols::kMute;
        // With -1 the question is about the track itself and not one of its voices.
        const int v = trackRow ? -1 : row.voice;
        if (mute ? track->IsMuted(v) : track->IsSolo(v))
            DrawImage(kTrackImages, 16, 16, mute ? kMutedImage : kSoloImage, int(cell.left) - 1, int(cell.top) - 1);
        break;
    }
    case trackcols::kVolume:
    case trackcols::kPan:
    case trackcols::kTranspose: {
        if (!valueRow) break;
        const int kind = g_sequencer.columns[std::size_t(c)].kind;
        if (kind == trackcols::kVolume) track->FormatVoiceVolume(voice, text);
        else if (kind == trackcols::kPan) track->FormatVoicePan(voice, text);
        else track->FormatVoiceTranspose(voice, text);
        a->DrawTextCentered(centre, baseline, text);
        break;
    }
    case trackcols::kDevice:
        if (trackRow) {
            DrawImage(kInterfaceImages, 16, 15, kDeviceImage, int(cell.left) - 2, int(cell.top) - 1);
            track->GetDeviceName(text, sizeof text);
            CDevices* ports = GetMidiOutPorts();
            // The device name is in italics when there are no output ports or the track's device
            // is not among them.
            italic(!ports || ports->IndexOfId(track->GetDevice()) < 0);
            a->DrawText(int(cell.left) + 14, baseline, Fit(*a, text, width - 14).c_str());
        } else {
            const char* def = track->GetVoiceDefName(row.voice);
            // The length is bounded by the size of the name's storage, so a name that fills it
            // without a terminating zero is not read past its end.
            const std::string name(def, strnlen(def, CTrack::kVoiceDefNameSize));
            a->DrawText(int(cell.left) + 10, baseline, Fit(*a, name, width - 10).c_str());
        }
        break;
    case trackcols::kChannel:
        if (valueRow) a->DrawTextCentered(centre, baseline, std::to_string(track->GetVoiceChannel(voice) + 1).c_str());
        break;
    case trackcols::kBank:
    case trackcols::kPatch: {
        if (!valueRow) break;
        // In italics when the port's lists do not name the value (or none is set).
        const bool bank = g_sequencer.columns[std::size_t(c)].kind == trackcols::kBank;
        const bool listed = bank ? track->GetVoiceBankName(voice, text, sizeof text)
                                 : track->GetVoicePatchName(voice, text, sizeof text);
        italic(!listed);
        a->DrawText(int(cell.left) + 2, baseline, Fit(*a, text, width - 3).c_str());
        break;
    }
    case trackcols::kVoices:
        if (trackRow) a->DrawTextCentered(centre, baseline, std::to_string(track->GetVoiceCount()).c_str());
        break;
    case trackcols::kStem:
        if (valueRow)
            DrawImage(kTrackImages, 16, 16, track->GetVoiceStem(voice) + kStemImage, centre - 8, int(cell.top) - 1);
        break;
    default: break;
    }
    // A cell in italics must not pass its font on to whatever is drawn next.
    a->SetFontRef(font);
}

// Draws the given kinds in all rows of the track, voice rows included, at once and without a paint
// message. Kinds that the column table lacks are skipped.
void CTrackView::RedrawCells(int track, std::initializer_list<int> kinds) {
    if (!document || !IsWindow()) return;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    PushPort(&dc);
    for (int r = 0; r < rowCount; ++r) {
        if (rows[r].track != track) continue;
        for (int kind : kinds)
            if (const int c = trackcols::PositionOfKind(kind); c >= 0) DrawCell(r, c);
    }
    PopPort();
}

// The hint tells which cells have changed: mute and solo for its own value, and for any other
// value the device, channel, bank and patch.
void CTrackView::RedrawRow(int track, int hint) {
    if (!document) return;
    if (hint == kMuteSoloHint)
        RedrawCells(track, {trackcols::kMute, trackcols::kSolo});
    else
        RedrawCells(track, {trackcols::kDevice, trackcols::kChannel, trackcols::kBank, trackcols::kPatch});
    UpdateWindow();
}

void CTrackView::Modified() {
    if (document) document->SetModified(true);
}

// Takes a click in content coordinates. Only a few cells act on a given kind of row, so the
// handlers test the row's marks themselves.
void CTrackView::Click(int x, int y) {
    if (!attached || !document || !score) return;
    const int c = trackcols::ColumnAt(x);
    const int r = y / kRowHeight;
    // The test of y is needed beside that of the row, because division rounds towards zero: a y of
    // -1 would give row 0.
    if (c < 0 || y < 0 || r >= rowCount) return;
    const Row row = rows[r];
    // The rows of the second and later voices do not react in the two fixed columns.
    if (row.voice >= 1 && c < 2) return;
    EndField();
    clickedTrack = row.track;
    clickedVoice = row.voice;
    clickedColumn = std::int16_t(c);
    CTrack* track = TrackOfRow(r);
    if (!track) return;
    const bool trackRow = (row.marks & kFirstRow) != 0;
    const int kind = g_sequencer.columns[std::size_t(c)].kind;
    const POINT screen = ToScreen(x, y);
    switch (kind) {
    case trackcols::kNumber: ClickNumber(r, x, y); return;
    case trackcols::kExpand:
        if (!trackRow) return;
        // Flips the expanded bit in the track's own flags, from which RebuildRows then decides
        // whether to list the voices.
        track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() ^ kExpandedBit));
        RebuildRows();
        InvalidateContent(nullptr);
        return;
    case trackcols::kName:
        // The track is set up from an instrument of the library.
        if (!trackRow) return;
        if (score->ChooseTrackInstrument(int(screen.x), int(screen.y), row.track)) {
            RebuildRows();
            Modified();
            document->UpdateAllViews(nullptr);
            document->InvalidatePanes();
        }
        return;
    case trackcols::kMute:
    case trackcols::kSolo: ClickMuteSolo(r, kind == trackcols::kMute); return;
    case trackcols::kVolume:
    case trackcols::kPan:
    case trackcols::kTranspose:
    case trackcols::kChannel:
    case trackcols::kPatch:
    case trackcols::kVoices: ClickValue(r, kind, x, y); return;
    case trackcols::kDevice: ClickDevice(r, c, x, y); return;
    case trackcols::kBank: ClickBank(r, x, y); return;
    case trackcols::kStem: {
        if (row.marks & kExpandedRow) return;
        const int voice = EditVoice(r);
        // Each click steps through 0, 1, 2 and back to 0. On a collapsed track the step starts
        // from the first voice's stem, while the setter is given -1.
        const int stem = (track->GetVoiceStem(std::max(voice, 0)) + 1) % 3;
        track->SetVoiceStem(voice, stem);
        Modified();
        RedrawCells(row.track, {trackcols::kStem});
        return;
    }
    default: return;
    }
}

void CTrackView::ClickNumber(int r, int x, int y) {
    const int track = rows[r].track;
    if (g_ui.clickCount == 2) {
        // The track's own properties run with it as the current track.
        const int previous = document->location.trackIndex;
        document->SetCurrentTrack(track);
        const POINT screen = ToScreen(x, y);
        if (CTrack* t = score->GetTrack(track)) t->OpenProperties(int(screen.x), int(screen.y));
        // The number of tracks may have changed while the properties were open, so the earlier
        // current track is restored only if its index still exists.
        if (previous >= 0 && previous < score->GetTrackCount()) document->SetCurrentTrack(previous);
        RebuildRows();
        return;
    }
    // The row follows the mouse as an inverted frame; the release picks the destination.
    CClientDC dc(this);
    OnPrepareDC(&dc);
    RECT frame{0, r * kRowHeight, trackcols::TotalWidth(), (r + 1) * kRowHeight};
    // Inverting the same lines twice restores them. Each step therefore inverts the old frame
    // before the new one, and a last call after the loop removes it.
    auto invert = [&](const RECT& f) {
        const RECT top{f.left, f.top, f.right, f.top + 1}, bottom{f.left, f.bottom - 1, f.right, f.bottom};
        dc.InvertRect(&top);
        dc.InvertRect(&bottom);
    };
    invert(frame);
    POINT at{x, y};
    while (fw::MouseLoopStep()) {
        at = MouseInContent();
        invert(frame);
        frame.top = at.y - kRowHeight / 2;
        frame.bottom = frame.top + kRowHeight;
        invert(frame);
    }
    invert(frame);
    // A release below the list counts as the last row. A release on a voice's row gives that
    // voice's track, because rows are turned into track numbers here.
    const int row = std::clamp(int(at.y) / kRowHeight, 0, std::max(rowCount - 1, 0));
    int to = rowCount > 0 ? rows[row].track : track;
    // A release above the list means the first track, whatever the clamped row says.
    if (at.y < 0) to = 0;
    to = std::clamp(to, 0, score->GetTrackCount() - 1);
    if (to == track) return;
    if (document->MoveTrack(track, to)) {
        score = document->GetScore();
        RebuildRows();
        RedrawAll();
        Modified();
    }
}

void CTrackView::ClickMuteSolo(int r, bool mute) {
    const Row row = rows[r];
    CTrack* track = TrackOfRow(r);
    const int previous = document->location.trackIndex;
    // Makes the track current for the change and then restores the earlier one, if there is a
    // valid one. The cells are redrawn at once so that a drag shows its progress.
    auto change = [&](CTrack* t, int trackIndex, int voice, bool on) {
        document->SetCurrentTrack(trackIndex);
        if (mute) t->SetMuted(voice, on);
        else t->SetSolo(voice, on);
        if (previous >= 0 && previous < score->GetTrackCount()) document->SetCurrentTrack(previous);
        RedrawCells(trackIndex, {trackcols::kMute, trackcols::kSolo});
        UpdateWindow();
    };
    // A voice's row toggles that voice alone and starts no drag.
    if (!(row.marks & kFirstRow)) {
        change(track, row.track, row.voice, !(mute ? track->IsMuted(row.voice) : track->IsSolo(row.voice)));
        return;
    }
    // The clicked track's state is painted over every track the mouse passes that still has it.
    const bool state = mute ? track->IsMuted(-1) : track->IsSolo(-1);
    auto paint = [&](int y) {
        if (y < 0) return;
        const int at = y / kRowHeight;
        if (at >= rowCount) return;
        const int t = rows[at].track;
        CTrack* other = score->GetTrack(t);
        // Skips tracks that are already in the new state, so passing over one twice does not flip
        // it back. Starting on muted track 2 and dragging over muted 3 and unmuted 4 unmutes 2 and
        // 3 and leaves 4 alone.
        if (!other || (mute ? other->IsMuted(-1) : other->IsSolo(-1)) != state) return;
        change(other, t, -1, !state);
    };
    // The clicked track itself changes at once, even if the mouse is released without moving.
    paint(r * kRowHeight);
    while (fw::MouseLoopStep()) paint(int(MouseInContent().y));
}

// Opens the popup for a value and returns whether it was changed. Marking the document, copying to
// other tracks and redrawing are left to ClickValue.
bool CTrackView::OpenChooser(int r, int kind, int x, int y) {
    CTrack* track = TrackOfRow(r);
    const int voice = EditVoice(r);
    const int v = std::max(voice, 0);
    const POINT p = ToScreen(x, y);
    switch (kind) {
    case trackcols::kVolume: return track->PopupVolume(int(p.x), int(p.y), voice);
    case trackcols::kPan: return track->PopupPan(int(p.x), int(p.y), voice);
    case trackcols::kChannel: return track->PopupChannel(int(p.x), int(p.y), voice);
    case trackcols::kPatch: return track->PopupPatch(int(p.x), int(p.y), voice, nullptr);
    case trackcols::kTranspose: {
        // The popup's value counts from the low end of its range, so -36 is 0 and a transposition
        // of -12 goes in as 24 and comes back out as 24 - 36.
        int value = track->GetVoiceTranspose(v) + 36;
        if (!PickNumberPopup(int(p.x), int(p.y), -36, 36, &value, false)) return false;
        track->SetVoiceTranspose(voice, value - 36);
        return true;
    }
    case trackcols::kVoices: {
        // Counted from the low end here too: with a range from 1 to 8, three voices go in as 2,
        // and 1 is added to the result.
        int value = track->GetVoiceCount() - 1;
        if (!PickNumberPopup(int(p.x), int(p.y), 1, 8, &value, false)) return false;
        track->SetVoiceCount(value + 1);
        RebuildRows();
        return true;
    }
    default: return false;
    }
}

void CTrackView::ClickValue(int r, int kind, int x, int y) {
    const Row row = rows[r];
    // The voice count is the track row's; the other values are the value rows' (not the own row of
    // an expanded track).
    if (kind == trackcols::kVoices ? !(row.marks & kFirstRow) : (row.marks & kExpandedRow) != 0) return;
    CTrack* track = TrackOfRow(r);
    const int voice = EditVoice(r);
    const int v = std::max(voice, 0);
    int programs = 128;
    if (kind == trackcols::kPatch) {
        // The number of programs depends on the device, the channel and the voice's present patch.
        // If the name manager reports none, 128 is assumed.
        const int count = GetNameMgr()->GetPatchCount(PortIndexOf(track->GetDevice()), track->GetVoiceChannel(v), std::uint32_t(track->GetVoicePatch(v)));
        if (count > 0) programs = count;
    }
    UpdateWindow();
    // Held for 10 ticks: the chooser; released before: the inline field.
    bool held = false;
    const std::int32_t start = GetTicks();
    // The wait passed to each step is 10 * 1000 / 60 = 166 milliseconds, the hold time converted
    // from ticks of a sixtieth of a second.
    while (fw::MouseLoopStep(kHoldTicks * 1000 / 60)) {
        if (GetTicks() - start >= kHoldTicks) {
            held = true;
            break;
        }
    }
    // With fewer than two programs there is nothing to choose by number, so a short click on the
    // patch opens the chooser as well.
    if (held || (kind == trackcols::kPatch && programs < 2)) {
        if (OpenChooser(r, kind, x, y)) {
            if (kind == trackcols::kVolume || kind == trackcols::kPan || kind == trackcols::kPatch) {
                // Copying comes first, as it may change the voices on this channel; sharing then
                // brings the remaining ones on the same channel into line.
                CopyToFollowingTracks(row.track, voice, kind);
                ShareChannelSettings(row.track, v);
            }
            Modified();
            RedrawCells(row.track, {kind});
            // A new voice count may add or remove rows and move everything below, so redrawing a
            // single cell is not enough.
            if (kind == trackcols::kVoices) RedrawAll();
        }
        return;
    }
    OpenField(r, trackcols::PositionOfKind(kind), kind);
}

// Opens the inline field over a cell, showing the value as the user counts it. Any earlier field
// must have been ended before, as Click does, because the global pointer is simply replaced here.
void CTrackView::OpenField(int r, int c, int kind) {
    CTrack* track = TrackOfRow(r);
    if (!track || c < 0) return;
    const int voice = EditVoice(r);
    const int v = std::max(voice, 0);
    int value = 0, lo = 0, hi = 0;
    switch (kind) {
    // A volume that is not set is stored as 0xFF, outside the range 0 to 127, and is edited as -1.
    case trackcols::kVolume: value = track->GetVoiceVolume(v) == kNoVolume ? -1 : track->GetVoiceVolume(v), lo = -1, hi = 127; break;
    case trackcols::kPan: value = track->GetVoicePan(v), lo = -64, hi = 63; break;
    case trackcols::kTranspose: value = track->GetVoiceTranspose(v), lo = -36, hi = 36; break;
    case trackcols::kChannel: value = track->GetVoiceChannel(v) + 1, lo = 1, hi = 16; break;
    case trackcols::kPatch: {
        const int count = GetNameMgr()->GetPatchCount(PortIndexOf(track->GetDevice()), track->GetVoiceChannel(v), std::uint32_t(track->GetVoicePatch(v)));
        // Programs are edited from 1, so a stored -1 for no program becomes 0, the lowest entry.
        value = track->GetVoiceProgram(v) + 1, lo = 0, hi = count > 0 ? count : 128;
        break;
    }
    case trackcols::kVoices: value = track->GetVoiceCount(), lo = 1, hi = 8; break;
    default: return;
    }
    RECT cell = CellRect(r, c);
    cell.left += 1;
    cell.top += 1;
    cell.right -= 1;
    cell.bottom -= 1;
    CTVNumeric* field = kind == trackcols::kPatch ? new CPatchNumeric(this, rows[r].track, voice, kind)
                                                  : new CTVNumeric(this, rows[r].track, voice, kind);
    // The clamp keeps a stored value outside the range from reaching the field, for instance a
    // program beyond the number the device lists.
    field->Init(std::clamp(value, lo, hi), lo, hi, cell, nullptr);
    field->SetFont(g_draw.standardFontRefs[0]);
    field->shownValue = field->value;
    field->active = 1;
    // From here on the field is owned by this global pointer, until EndEdit or the view's
    // destructor deletes it.
    g_sequencer.currentField = field;
    g_ui.currentNumeric = field;
    field->Draw();
}

void CTrackView::ClickDevice(int r, int c, int x, int y) {
    const Row row = rows[r];
    CTrack* track = TrackOfRow(r);
    const POINT p = ToScreen(x, y);
    if (row.marks & kFirstRow) {
        // On a track's row the first 12 pixels, where the image is drawn, open the redirect dialog
        // if one is installed; the rest of the cell opens the device popup.
        if (x - trackcols::Left(c) < 12) {
            if (g_sequencer.redirectDialog && g_sequencer.redirectDialog(*track)) Modified();
        } else if (track->PopupDevice(int(p.x), int(p.y))) {
            CopyToFollowingTracks(row.track, -1, trackcols::kDevice);
            Modified();
        }
        RedrawCells(row.track, {trackcols::kDevice, trackcols::kChannel, trackcols::kBank, trackcols::kPatch});
        return;
    }
    // A voice's row shows the voice's sound definition in this column, so a click there chooses a
    // sound and not a device.
    if (track->PopupSound(int(p.x), int(p.y), row.voice)) {
        Modified();
        document->OnCommandRange(kRedrawScoreCommand);
        RedrawCells(row.track, {trackcols::kDevice, trackcols::kBank, trackcols::kPatch});
    }
}

void CTrackView::ClickBank(int r, int x, int y) {
    const Row row = rows[r];
    if (row.marks & kExpandedRow) return;
    CTrack* track = TrackOfRow(r);
    if (track->IsSamplePlayerTrack()) return;
    const POINT p = ToScreen(x, y);
    if (!track->PopupBank(int(p.x), int(p.y), EditVoice(r))) return;
    const bool copied = CopyToFollowingTracks(row.track, EditVoice(r), trackcols::kBank);
    ShareChannelSettings(row.track, std::max(EditVoice(r), 0));
    Modified();
    // If the bank was copied to other tracks their cells have changed too, so the whole list is
    // redrawn.
    if (copied) RedrawAll();
    else RedrawCells(row.track, {trackcols::kBank, trackcols::kPatch});
}

// Carries an edited value on to other voices and tracks if the preference is on. Returns false,
// with nothing copied, when it is off, the track is missing or the kind cannot be copied.
bool CTrackView::CopyToFollowingTracks(int trackIndex, int voice, int kind) {
    CTrack* edited = score ? score->GetTrack(trackIndex) : nullptr;
    if (!edited || !g_preferences.Byte(Preferences::kCopyToFollowingTracks)) return false;
    const int from = std::max(voice, 0);
    // Starts at the edited track itself, because its other voices take the value too.
    for (int t = trackIndex; t < score->GetTrackCount(); ++t) {
        CTrack* other = score->GetTrack(t);
        if (!other) continue;
        if (kind == trackcols::kDevice) {
            // The device belongs to the track and not to a voice, so the edited track already has
            // it.
            if (t == trackIndex) continue;
            other->SetDevice(edited->GetDevice());
            score->NoteDeviceUsed(edited->GetDevice());
            RedrawCells(t, {trackcols::kDevice, trackcols::kChannel, trackcols::kBank, trackcols::kPatch});
            continue;
        }
        const bool expanded = voice >= 0 && (other->GetTrackFlags() & kExpandedBit) != 0;
        // If a single voice was edited, an expanded track takes the value from that voice upwards;
        // a collapsed one takes it in all its voices. After an edit of voice 2, an expanded track
        // keeps its voices 0 and 1.
        for (int v = expanded ? from : 0; v < CTrack::kVoices; ++v) {
            if (t == trackIndex && v == from) continue;
            switch (kind) {
            case trackcols::kVolume: other->SetVoiceVolume(v, edited->GetVoiceVolume(from), true); break;
            case trackcols::kPan: other->SetVoicePan(v, edited->GetVoicePan(from), true); break;
            case trackcols::kPatch: other->SetVoicePatch(v, edited->GetVoicePatch(from), true); break;
            case trackcols::kBank: other->SetVoiceBank(v, edited->GetVoiceBank(from), true); break;
            default: return false;
            }
        }
        RedrawCells(t, {kind});
    }
    return true;
}

// A MIDI channel has one program, volume and pan at a time, so voices playing on the same channel
// are given the edited voice's values. Otherwise the list would show settings that the channel
// does not have.
void CTrackView::ShareChannelSettings(int trackIndex, int voice) {
    CTrack* edited = score ? score->GetTrack(trackIndex) : nullptr;
    if (!edited) return;
    const int channel = edited->GetVoiceChannel(voice);
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        CTrack* other = score->GetTrack(t);
        if (!other) continue;
        bool changed = false;
        for (int v = 0; v < CTrack::kVoices; ++v) {
            if ((t == trackIndex && v == voice) || other->GetVoiceChannel(v) != channel) continue;
            // Each value passes where both are set and they differ.
            const std::int32_t patch = edited->GetVoicePatch(voice), otherPatch = other->GetVoicePatch(v);
            // A patch of -1 means none is set: an unset patch is neither spread to other voices
            // nor filled in by this.
            if (patch != -1 && otherPatch != -1 && patch != otherPatch) {
                other->SetVoicePatch(v, patch, false);
                changed = true;
            }
            const int volume = edited->GetVoiceVolume(voice), otherVolume = other->GetVoiceVolume(v);
            if (volume != kNoVolume && otherVolume != kNoVolume && volume != otherVolume) {
                other->SetVoiceVolume(v, volume, false);
                changed = true;
            }
            // Pan is compared without such a test, so any difference is carried over.
            if (other->GetVoicePan(v) != edited->GetVoicePan(voice)) {
                other->SetVoicePan(v, edited->GetVoicePan(voice), false);
                changed = true;
            }
        }
        // The edited track's own cells are left to the caller.
        if (changed && t != trackIndex) RedrawCells(t, {trackcols::kVolume, trackcols::kPan, trackcols::kBank, trackcols::kPatch});
    }
}

bool CTrackView::KeyChar(UINT key, UINT flags) {
    if (!document) return false;
    // Space ends the field here, before the field sees the key, and is used up by that.
    if (key == ' ' && g_sequencer.currentField) {
        EndField();
        return true;
    }
    if (CTVNumeric* field = g_sequencer.currentField) {
        // The key may end and delete the field, so the pointer is not used after this call. The
        // key counts as used whatever the field answers, which keeps it from the document's own
        // key handling while a value is typed.
        field->TypeKey(key, flags);
        return true;
    }
    // The key's flags carry its scan code in their low byte.
    return document->OnKeyChar(int(key), int(flags & 0xFF));
}
