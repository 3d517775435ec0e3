// The chord window (see ChordWnd.h): its panes, switches, preview, grid and keys, and the
// current chord it writes for the chord tool.
#include "chrome/ChordWnd.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chrome/MainToolBar.h"
#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "model/ChordLib.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/ItemFactory.h"
#include "model/Playback.h"
#include "model/ZelDoc.h"
#include "notation/ChordDraw.h"
#include "platform/Artist.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/StdMenu.h"
#include "platform/Theory.h"
#include "view/ToolState.h"

namespace {

constexpr UINT kTitle = 6050, kRootLabel = 6051, kBassLabel = 6052, kSuffixLabel = 6053, kTuningLabel = 6054;
// String ids of the suffix names start here: position n has id 9100 + n, so position 14 is string
// 9114. Where the text comes back empty, SuffixText spells the suffix from the chord library
// instead.
constexpr UINT kSuffixNames = 9100;
constexpr int kRootMenu = 325, kGermanRootMenu = 326, kTuningMenu = 327, kSuffixMenu = 328;
constexpr int kMenuColumn = 30;
// The root list's indexes of the note letters A to G.
constexpr int kLetterRoots[7] = {13, 16, 0, 3, 6, 7, 10};
// Root list indexes that German names spell differently. Index 16 is also what kLetterRoots gives
// for the letter B, so with German names the B key has to be turned to 15 and H takes over 16.
constexpr int kGermanB = 15, kGermanH = 16;
constexpr int kMaxWidth = 650, kMaxHeight = 400;
constexpr int kScrollBar = 16;

std::string Text(UINT id) {
    std::string s;
    fw::LoadStringResource(id, s);
    return s;
}

bool German() { return g_platform.noteNameStyle == CTheory::kGerman; }

// Brings v into 0..n-1 from either side. The remainder of a negative number is negative in C++,
// hence the second step: Wrap(-1, 30) goes -1, 29, 29. A list without entries (n of 0) gives 0
// instead of a division by zero.
int Wrap(int v, int n) { return n > 0 ? ((v % n) + n) % n : 0; }

// The root menu's item text: the spelled root, with German names B for the flat seventh and H
// for the natural one.
std::string RootText(int index) {
    if (German() && index == kGermanB) return "B";
    if (German() && index == kGermanH) return "H";
    return ChordRootName(index);
}

// The tool state's frame bytes seen as a guitar frame. This is a reference and not a copy, so each
// setter called on it changes what the tool state holds.
CGuitarFrame& Template() { return *reinterpret_cast<CGuitarFrame*>(g_toolState.chordFrame); }

// A tuning's stored name; "" without a library or such a tuning.
std::string TuningName(int index) {
    // The name is a fixed array that may be filled to its last byte without a terminator, so the
    // length is bounded by the array's size.
    const GuitarTuning* t = g_platform.guitarLib ? g_platform.guitarLib->Tunings().GetTuning(index) : nullptr;
    return t ? std::string(t->name, strnlen(t->name, sizeof t->name)) : std::string();
}

}  // namespace

// --- the value panes --------------------------------------------------------------------------

void CTonePane::SetValue(int v, bool redraw) {
    // The value is stored even without an owner; the text is not. Which list the text comes from
    // is told by comparing this pane's address with the owner's panes, so the owner must be set
    // before the first call that should show something.
    value = std::int16_t(v);
    std::string text;
    if (!owner) return;
    if (this == &owner->tuningPane) {
        text = TuningName(v);
    } else if (this == &owner->suffixPane) {
        text = CChordWnd::SuffixName(v);
    } else {
        text = RootText(v);
    }
    fw::CopyText(this->text, sizeof this->text, text.c_str());
    if (redraw && IsWindow()) Invalidate();
}

// A click opens the pane's menu through the owner, which also knows what the choice changes.
// Nothing drops while the pane is in state 2.
void CTonePane::TrackClick(int, int) {
    if (state == 2 || !owner) return;
    owner->DropPane(*this);
}

// --- the header ---------------------------------------------------------------------------------

void CChordHeader::Paint(const RECT& client) {
    CArtist* a = GetArtist();
    if (!a || !owner) return;
    // Painting first writes the panes and switches into the tool state, because the preview below
    // is drawn from there. ApplyChord invalidates nothing itself, so this does not start another
    // paint.
    owner->ApplyChord();
    a->EraseRect(client);
    a->SetColor(0);
    a->UseFontA();
    a->DrawTextRight(36, 12, Text(kRootLabel).c_str());
    a->DrawTextRight(36, 32, Text(kBassLabel).c_str());
    if (owner->guitarFrames) {
        a->DrawTextRight(136, 12, Text(kSuffixLabel).c_str());
        a->DrawTextRight(136, 32, Text(kTuningLabel).c_str());
    }
    a->Line(0, CChordWnd::kHeaderHeight - 1, client.right, CChordWnd::kHeaderHeight - 1);
    const RECT& p = owner->previewRect;
    a->EraseRect(p);
    const ToolState& t = g_toolState;
    const int cx = (p.left + p.right) / 2;
    // Without guitar frames the preview is a chord symbol, and the method ends inside this branch.
    if (!owner->guitarFrames) {
        int letter = 0, accidental = 0, semitone = 0, bassLetter = 0, bassAccidental = 0;
        DecodeChordRoot(t.chordRoot, &letter, &accidental, &semitone);
        // ApplyChord stores -1 as the bass when it equals the root, so such a chord gets no slash.
        const bool slash = t.chordBass >= 0 && DecodeChordRoot(t.chordBass, &bassLetter, &bassAccidental, &semitone);
        const bool below = t.chordBassBelow != 0;
        // The zoom is set before the width is measured, since the symbol is drawn at this zoom
        // too; the former one is put back afterwards.
        const int old = a->SetZoom(90);
        const int width = a->Scale(chorddraw::ChordSymbolWidth(chorddraw::ChordFont().size, accidental, bassAccidental,
                                                               slash, below, t.chordKey, 0));
        // Centres the symbol, with 12 more to the left when a bass stands beside it. In this mode
        // the preview spans 200 to 290, so cx is 245: a symbol 40 wide starts at 221, or at 209
        // with a slash bass.
        const int x = cx - 4 - (slash && !below ? 12 : 0) - width / 2;
        chorddraw::DrawChordSymbol(x, p.top + 30, std::max(letter, 0), accidental, bassLetter, bassAccidental, slash,
                                   below, t.chordKey);
        a->SetZoom(old);
        return;
    }
    // The tool state's frame is shown unless the selected cell stands for a library frame. The
    // matches list has no entry for a worked-out frame, so workedOut is tested before it is read.
    const CGuitarFrame* shown = &Template();
    CChordView* v = owner->view.get();
    if (v && !v->workedOut && v->selected >= 0 && v->selected < v->matchCount && g_platform.guitarLib)
        if (const CGuitarFrame* f = g_platform.guitarLib->GetFrame(v->matches[v->selected])) shown = f;
    // The bass switch is applied to a copy of the frame's bytes, because setting it on the frame
    // itself would change the library's or the tool state's own. The buffer is aligned so that it
    // can be used as a frame.
    alignas(8) std::uint8_t copy[CGuitarFrame::kSize];
    std::memcpy(copy, shown, sizeof copy);
    auto& frame = *reinterpret_cast<CGuitarFrame*>(copy);
    frame.SetBassBelow(t.chordBassBelow ? 1 : 0);
    // The diagram starts 44 below the preview's top, or 52 when a bass that differs from the root
    // goes below it.
    const int y = p.top + 28 + 16 + (t.chordBassBelow && frame.GetBass() != frame.GetRoot() ? 8 : 0);
    const int old = a->SetZoom(100);
    frame.DrawDiagram(cx, y, 100, 0, true);
    a->SetZoom(old);
}

// --- the grid ---------------------------------------------------------------------------------

int CChordView::EntryAt(int cell) const {
    // In the symbol grid the cell number is the library entry's number; -1 stands for a cell
    // without an entry and for a library that is not there.
    CChordLib* lib = g_platform.chordLib;
    return lib && cell >= 0 && cell < lib->GetCount() ? cell : -1;
}

// Works out what the grid holds and then how it is laid out. With symbols, a cell is a chord
// library entry; with frames, matches maps a cell to a guitar library index. Either way matchCount
// ends as the number of cells. It must run after any change of mode, chord or library, and before
// sizes are taken from cellWidth and cellHeight.
void CChordView::Relayout() {
    if (!owner) return;
    const bool frames = owner->guitarFrames != 0;
    cellWidth = frames ? 50 : 80;
    cellHeight = frames ? 50 : 30;
    workedOut = 0;
    int cells = 0;
    if (!frames) {
        cells = g_platform.chordLib ? g_platform.chordLib->GetCount() : 0;
    } else {
        matchCount = 0;
        CGuitarLib* lib = g_platform.guitarLib;
        // The search stops at kMaxMatches, the most the list takes; further fitting frames are not
        // shown.
        for (int i = 0; lib && i < lib->GetCount() && matchCount < kMaxMatches; ++i) {
            const CGuitarFrame* f = lib->GetFrame(i);
            // All four must agree. The suffix compared here is the library's key from FindKey, not
            // the position shown in the suffix pane.
            if (f && f->GetTuning() == tuning && f->GetRoot() == root && f->GetChordType() == suffix &&
                f->GetBass() == bass)
                matches[matchCount++] = std::int16_t(i);
        }
        if (matchCount == 0) {
            // No frame fits: one is worked out for the chosen chord and fills cell 0.
            std::memset(g_toolState.chordFrame, 0, sizeof g_toolState.chordFrame);
            // The frame is constructed in place in the tool state's cleared bytes, so the grid,
            // the preview and the chord tool's state share this one object.
            if (auto* f = static_cast<CGuitarFrame*>(ConstructClass(CGuitarFrame::kType, g_toolState.chordFrame))) {
                f->InitDefault();
                f->SetTuning(tuning);
                f->SetRoot(root);
                f->SetChordType(suffix);
                f->SetBass(bass);
                if (lib)
                    if (const GuitarTuning* t = lib->Tunings().GetTuning(tuning)) f->SetStrings(t->strings);
                // ChordName reads the panes, not the fields of this view, so a caller changing the
                // chord has to set the pane before it calls Relayout.
                f->SetName(owner->ChordName());
            }
            // One cell is shown but matches[0] is not filled. Code that turns a cell into a
            // library index has to check workedOut first.
            workedOut = 1;
            matchCount = 1;
        }
        cells = matchCount;
    }
    matchCount = cells;
    // A shorter list pulls the selection back to its last cell. An empty one leaves it at 0, which
    // is then no valid cell, so users still compare it with matchCount.
    if (selected >= cells) selected = cells > 0 ? cells - 1 : 0;
    if (!IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    if (client.right <= 0 || client.bottom <= 0) return;
    // A column that fits only in part counts as well: a client 130 wide with cells of 50 gives 3
    // columns, and the content is 150 wide and scrolls. Rows are rounded up too, so 7 cells in 3
    // columns take 3 rows.
    columns = std::max<int>(1, client.right / cellWidth + (client.right % cellWidth ? 1 : 0));
    rows = std::max(1, (cells + columns - 1) / columns);
    SetScrollRect(RECT{0, 0, columns * cellWidth, rows * cellHeight});
}

// The inside of a cell, clear of the grid lines. With 3 columns of 50 by 50, cell 4 is in column 1
// of row 1 and gives 51, 51, 98, 98, while the lines run at 99. Columns is taken as at least 1, so
// the division holds before a layout has set it.
RECT CChordView::CellRect(int i) const {
    const int left = (i % std::max(1, columns)) * cellWidth, top = (i / std::max(1, columns)) * cellHeight;
    return RECT{left + 1, top + 1, left + cellWidth - 2, top + cellHeight - 2};
}

void CChordView::DrawContent(const RECT& rect) {
    CArtist* a = GetArtist();
    if (!a || !owner) return;
    a->EraseRect(rect);
    a->SetColor(0);
    // Each line lies on the last pixel of its column or row, and those outside the part being
    // redrawn are skipped.
    for (int c = 1; c <= columns; ++c) {
        const int x = c * cellWidth - 1;
        if (x >= rect.left && x < rect.right) a->Line(x, rect.top, x, rect.bottom);
    }
    for (int r = 1; r <= rows; ++r) {
        const int y = r * cellHeight - 1;
        if (y >= rect.top && y < rect.bottom) a->Line(rect.left, y, rect.right, y);
    }
    const bool frames = owner->guitarFrames != 0;
    CChordLib* chords = g_platform.chordLib;
    CGuitarLib* guitars = g_platform.guitarLib;
    for (int i = 0; i < matchCount; ++i) {
        const RECT cell = CellRect(i);
        if (cell.right < rect.left || cell.left > rect.right || cell.bottom < rect.top || cell.top > rect.bottom)
            continue;
        if (!frames) {
            const CSuffix* entry = chords ? chords->GetEntry(EntryAt(i)) : nullptr;
            if (!entry) continue;
            const int old = a->SetZoom(chorddraw::ChordFont().size < 14 ? 125 : 100);
            chorddraw::DrawEntry(-1, *entry, cell);
            a->SetZoom(old);
        } else {
            // A worked-out frame lives in the tool state and not in the library, so it is taken
            // from there.
            const CGuitarFrame* f = workedOut ? &Template() : guitars ? guitars->GetFrame(matches[i]) : nullptr;
            if (!f) continue;
            const int fret = f->GetBaseFret();
            // The diagram moves left by 4 for base frets 1 to 8 and by 6 from 9 on; with base fret
            // 0 it stays centred.
            const int shift = fret >= 9 ? 6 : fret >= 1 ? 4 : 0;
            const int old = a->SetZoom(100);
            // Adding 2 undoes the inset of CellRect, so the diagram is placed 10 above the cell's
            // full lower edge: at 40 in the first row of cells 50 high.
            f->DrawDiagram((cell.left + cell.right) / 2 - shift, cell.bottom + 2 - 10, 100, 0, true);
            a->SetZoom(old);
        }
    }
    // The selection is inverted after the cells are drawn, so that it covers the finished picture.
    if (selected >= 0 && selected < matchCount) a->InvertRect(CellRect(selected));
}

// Moves the selection without telling the window; callers send kChordChanged themselves. A cell
// outside the list changes nothing.
void CChordView::Select(int cell) {
    if (cell < 0 || cell >= matchCount) return;
    if (IsWindow()) {
        // Both rectangles are taken before selected changes, as the old cell must be redrawn
        // without its inversion.
        RECT old = CellRect(selected), now = CellRect(cell);
        InvalidateContent(&old);
        InvalidateContent(&now);
    }
    selected = cell;
    if (!owner->guitarFrames && g_platform.chordLib)
        if (const CSuffix* entry = g_platform.chordLib->GetEntry(EntryAt(cell))) g_toolState.chordKey = entry->GetKey();
}

void CChordView::OnMouseDown(int x, int y, UINT) {
    if (!owner || x < 0 || y < 0) return;
    // A click right of the last column counts for that column. With 3 columns of 50 by 50, a click
    // at 120, 60 is row 1, column 2, so cell 5.
    const int cell = (y / cellHeight) * columns + std::min(x / cellWidth, columns - 1);
    if (cell < matchCount) Select(cell);
    // A click past the last cell keeps the selection but still picks the chord tool.
    owner->SelectChordTool(selected);
    owner->OnNotify(CChordWnd::kChordChanged);
}

// Scrolls by the least that brings the whole cell into view; the -1 and +2 undo the inset of
// CellRect. Example: a cell from 100 to 150 in a client 130 wide at scroll position 0 gives dx =
// 20. When a cell is larger than the client, its left or top edge is looked at first.
void CChordView::ScrollToCell(int cell) {
    if (!IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    POINT at;
    GetScrollPosition(&at);
    const RECT r = CellRect(cell);
    int dx = 0, dy = 0;
    if (r.left - 1 < at.x) dx = r.left - 1 - at.x;
    else if (r.right + 2 > at.x + client.right) dx = r.right + 2 - at.x - client.right;
    if (r.top - 1 < at.y) dy = r.top - 1 - at.y;
    else if (r.bottom + 2 > at.y + client.bottom) dy = r.bottom + 2 - at.y - client.bottom;
    if (dx || dy) OnScrollBy(SIZE{dx, dy}, TRUE);
}

// Codes 28 and 29 go one cell back and forward and wrap around the ends; 30 and 31 go a row up and
// down and stay put where no cell is. With 7 cells in 3 columns, 29 leads from 6 to 0, while 31 on
// 5 would reach 8 and stays. The key counts as handled even if nothing moved; other codes return
// false.
bool CChordView::ArrowKey(int ch) {
    if (matchCount <= 0) return false;
    int cell = selected;
    switch (ch) {
    case 28: cell = cell > 0 ? cell - 1 : matchCount - 1; break;
    case 29: cell = cell + 1 < matchCount ? cell + 1 : 0; break;
    case 30: cell = cell - columns >= 0 ? cell - columns : cell; break;
    case 31: cell = cell + columns < matchCount ? cell + columns : cell; break;
    default: return false;
    }
    Select(cell);
    ScrollToCell(cell);
    owner->OnNotify(CChordWnd::kChordChanged);
    return true;
}

// --- the window -------------------------------------------------------------------------------

CChordWnd::CChordWnd() = default;
CChordWnd::~CChordWnd() = default;

int CChordWnd::SuffixCount() { return g_platform.guitarLib ? g_platform.guitarLib->GetSuffixCount() : 0; }

int CChordWnd::TuningCount() { return g_platform.guitarLib ? g_platform.guitarLib->Tunings().GetCount() : 0; }

// The resource string goes first, then the library's elements joined together. The result may be
// empty, which the two callers treat differently: SuffixName puts the position's number in its
// place for panes and menus, ChordName adds nothing to the root.
std::string CChordWnd::SuffixText(int position) {
    std::string text = Text(kSuffixNames + UINT(position));
    if (!text.empty()) return text;
    // The chord library's own spelling of the entry at that place.
    if (CChordLib* lib = g_platform.chordLib)
        if (const CSuffix* entry = lib->GetEntry(position))
            for (int i = 0; i < entry->GetElementCount(); ++i)
                if (const SuffixElement* e = entry->GetElement(i)) text += lib->GetElementText(e->Code());
    return text;
}

std::string CChordWnd::SuffixName(int position) {
    const std::string text = SuffixText(position);
    return text.empty() ? std::to_string(position) : text;
}

std::string CChordWnd::ChordName() const {
    std::string name = RootText(rootPane.value) + SuffixText(suffixPane.value);
    // The bass is named only when it differs from the root, by the same test that ApplyChord uses
    // for the slash.
    if (rootPane.value != bassPane.value) name += "/" + RootText(bassPane.value);
    return name;
}

CTonePane* CChordWnd::Pane(int id) {
    switch (id) {
    case kRootPane: return &rootPane;
    case kBassPane: return &bassPane;
    case kSuffixPane: return &suffixPane;
    case kTuningPane: return &tuningPane;
    default: return nullptr;
    }
}

// Builds the parts in the order they depend on each other and gives up at the first that fails.
// The view must exist before SetMode lays it out, and the window is left hidden at the end.
bool CChordWnd::Create(CFrameWnd*) {
    guitarFrames = g_platform.guitarLib ? g_platform.guitarLib->mode : 0;
    if (!SetupDocking(kTitle, 0, RECT{30, 100, 30 + 400, 100 + 200}, false)) return false;
    header.owner = this;
    if (!header.Create(this, 0, RECT{0, 0, 1024, kHeaderHeight}, 0, 0)) return false;
    header.SetEnabled(false);
    struct PaneSpec {
        CTonePane* pane;
        int id;
        RECT rect;
        int menu;
    };
    const PaneSpec panes[] = {
        {&rootPane, kRootPane, {40, 0, 80, 18}, kRootMenu},
        {&bassPane, kBassPane, {40, 20, 80, 38}, kRootMenu},
        {&suffixPane, kSuffixPane, {140, 0, 240, 18}, kSuffixMenu},
        {&tuningPane, kTuningPane, {140, 20, 240, 38}, kTuningMenu},
    };
    for (const PaneSpec& p : panes) {
        // The owner comes first, because SetValue below needs it to find the pane's text.
        p.pane->owner = this;
        if (!p.pane->Create(this, p.rect, p.id, true)) return false;
        p.pane->menuIdOfPane = std::uint32_t(p.menu);
        p.pane->SetValue(0, false);
    }
    struct SwitchSpec {
        CSwitchBtn* button;
        int id;
        int left, right;
        const char* caption;
    };
    const SwitchSpec switches[] = {
        {&framesSwitch, kFramesSwitch, 4, 94, "Guitar Frames"},
        {&bassOnBottomSwitch, kBassOnBottomSwitch, 94, 194, "Bass on Bottom"},
        {&textOnlySwitch, kTextOnlySwitch, 194, 274, "Text Only"},
    };
    for (const SwitchSpec& s : switches) {
        if (!s.button->Create(this, RECT{s.left, 40, s.right, 54}, s.id)) return false;
        s.button->SetText(s.caption);
    }
    CreateContent();
    if (!view) return false;
    SetMode(guitarFrames != 0);
    view->Relayout();
    HideBar();
    return true;
}

void CChordWnd::CreateContent() {
    view = std::make_unique<CChordView>();
    view->owner = this;
    // A view that could not be created is dropped again; a null view is how Create learns of the
    // failure.
    if (!view->CreateView(this, 0, kHeaderHeight, 0, 0)) {
        view.reset();
        return;
    }
    view->SetPageSize(30, 30);
    // A plain pointer for the base class to use; the view stays owned by the unique_ptr.
    child = view.get();
}

CWnd* CChordWnd::GetChildWindow() { return view.get(); }

// Limits for the time before a view exists, reckoned with symbol cells of 80 by 30: 168 wide and
// 144 high.
void CChordWnd::InitSizes() {
    minTrackWidth = 2 * 80 + kScrollBar - 8;
    minTrackHeight = 56 + 2 * 30 + kScrollBar + 12;
    maxTrackWidth = kMaxWidth;
    maxTrackHeight = kMaxHeight;
}

// The least size leaves room for two columns and two rows of the present cells: 168 by 144 with
// symbols, 108 by 184 with frames of 50 by 50. It reads the view's cell size, so Relayout has to
// come first.
void CChordWnd::UpdateFloatRange() {
    if (view) {
        minTrackWidth = 2 * view->cellWidth + kScrollBar - 8;
        minTrackHeight = 56 + 2 * view->cellHeight + kScrollBar + 12;
    }
    maxTrackWidth = kMaxWidth;
    maxTrackHeight = kMaxHeight;
    if (IsWindow()) ApplySizeLimits();
}

void CChordWnd::ShowBar() {
    // The libraries may have changed while the window was hidden: the panes' values stay in
    // range.
    for (int id : {kSuffixPane, kTuningPane})
        if (CTonePane* p = Pane(id)) {
            const int n = id == kSuffixPane ? SuffixCount() : TuningCount();
            p->SetValue(n > 0 ? Wrap(p->value, n) : 0, false);
        }
    // The note name style may differ since the last showing, so the menus are chosen again and
    // both root panes get their text anew from unchanged values.
    rootPane.menuIdOfPane = bassPane.menuIdOfPane = German() ? kGermanRootMenu : kRootMenu;
    rootPane.SetValue(rootPane.value, false);
    bassPane.SetValue(bassPane.value, false);
    if (g_platform.guitarLib) g_platform.guitarLib->mode = guitarFrames;
    if (view) view->Relayout();
    UpdateFloatRange();
    CFloatWnd::ShowBar();
}

void CChordWnd::Toggle() {
    if (IsVisible()) Hide();
    else Show();
}

void CChordWnd::SetDocument(CZelDoc* doc) {
    document_ = doc;
    if (view) view->Relayout();
}

// The one key path that asks whether the window is visible; KeyChar and KeyDown pass their codes
// straight on.
bool CChordWnd::HandleKey(int ch, int) { return IsVisible() && OnChordKey(ch); }

bool CChordWnd::KeyChar(UINT ch, UINT, UINT) { return OnChordKey(int(ch)); }

bool CChordWnd::KeyDown(UINT key, UINT, UINT) { return OnChordKey(int(key)); }

// Switches between symbols and frames, and stores the mode in the guitar library, where Create
// reads it again.
void CChordWnd::SetMode(bool frames) {
    guitarFrames = frames ? 1 : 0;
    if (g_platform.guitarLib) g_platform.guitarLib->mode = guitarFrames;
    framesSwitch.checked = guitarFrames;
    // The preview sits at 270 to 360 with frames and moves to 200 to 290 with symbols, where the
    // suffix and tuning panes are hidden.
    const int shift = frames ? 0 : 70;
    previewRect = RECT{270 - shift, 0, 360 - shift, 54};
    for (CWnd* w :
         {static_cast<CWnd*>(&suffixPane), static_cast<CWnd*>(&tuningPane), static_cast<CWnd*>(&textOnlySwitch)})
        if (w->IsWindow()) w->ShowWindow(frames ? SW_SHOW : SW_HIDE);
    for (CWnd* w : {static_cast<CWnd*>(&rootPane), static_cast<CWnd*>(&bassPane), static_cast<CWnd*>(&suffixPane),
                    static_cast<CWnd*>(&tuningPane), static_cast<CWnd*>(&framesSwitch),
                    static_cast<CWnd*>(&bassOnBottomSwitch), static_cast<CWnd*>(&textOnlySwitch)})
        if (w->IsWindow()) w->Invalidate();
    if (view) {
        // A cell number means something else in each mode, so the selection starts again at the
        // first cell.
        view->selected = 0;
        view->Relayout();
        if (view->IsWindow()) view->RedrawAll();
    }
    UpdateFloatRange();
    if (header.IsWindow()) header.Invalidate();
}

// Menu choices and keys both change a pane through here. The value is wrapped first, so stepping
// past either end of a list comes round to the other, and then goes to the view's search fields
// and the pane before the grid is searched again.
void CChordWnd::SetPaneValue(int id, int v) {
    CTonePane* pane = Pane(id);
    if (!pane || !view) return;
    switch (id) {
    case kRootPane:
        v = Wrap(v, kRoots);
        // A new root takes the bass along, so a slash chord has its bass chosen after its root.
        view->root = view->bass = std::uint16_t(v);
        bassPane.SetValue(v, true);
        break;
    case kBassPane:
        v = Wrap(v, kRoots);
        view->bass = std::uint16_t(v);
        break;
    case kTuningPane:
        v = Wrap(v, TuningCount());
        view->tuning = std::uint16_t(v);
        break;
    case kSuffixPane:
        v = Wrap(v, SuffixCount());
        // The pane holds a position in the suffix list, while frames are searched by key; FindKey
        // turns one into the other.
        view->suffix = std::uint16_t(g_platform.guitarLib ? g_platform.guitarLib->FindKey(v) : v);
        break;
    default: return;
    }
    // The pane is set before Relayout and the notification, since ChordName and ApplyChord both
    // read the panes.
    pane->SetValue(v, true);
    // The frames that fit the new chord first, so that the chord written names one of them.
    if (guitarFrames) view->Relayout();
    OnNotify(kChordChanged);
    // The symbol grid does not depend on these panes, so it is not redrawn; the notification has
    // already invalidated the preview.
    if (guitarFrames && view->IsWindow()) view->RedrawAll();
}

// Carries the panes, switches and selection into the tool state and brings the view's search
// fields into line. It runs on each header paint as well as on changes, so it has to give the same
// result when repeated.
void CChordWnd::ApplyChord() {
    ToolState& t = g_toolState;
    t.chordRoot = rootPane.value;
    // -1 means no separate bass; the preview draws a slash only for values from 0 up.
    t.chordBass = rootPane.value == bassPane.value ? std::int16_t(-1) : bassPane.value;
    t.chordBassBelow = bassOnBottomSwitch.checked;
    t.chordTextOnly = textOnlySwitch.checked;
    if (!view) return;
    view->tuning = std::uint16_t(tuningPane.value);
    view->root = std::uint16_t(rootPane.value);
    view->bass = std::uint16_t(bassPane.value);
    CGuitarLib* guitars = g_platform.guitarLib;
    view->suffix = std::uint16_t(guitars ? guitars->FindKey(suffixPane.value) : suffixPane.value);
    if (CChordLib* lib = g_platform.chordLib)
        if (const CSuffix* entry = lib->GetEntry(view->EntryAt(view->selected))) t.chordKey = entry->GetKey();
    if (!guitarFrames) return;
    // Marks a chord whose frame was worked out and is not in the library. In that case chordIndex
    // is left as it was, since no library index belongs to the chord.
    t.chordFramePending = view->workedOut;
    if (!view->workedOut && view->selected >= 0 && view->selected < view->matchCount)
        t.chordIndex = view->matches[view->selected];
    // The tool state's frame gets the chord's tuning, root, suffix key, bass and name even when a
    // library frame is selected.
    CGuitarFrame& f = Template();
    f.SetTuning(view->tuning);
    f.SetRoot(view->root);
    f.SetChordType(view->suffix);
    f.SetBass(view->bass);
    f.SetName(ChordName());
}

void CChordWnd::OnNotify(UINT code) {
    switch (code) {
    case kFramesSwitch: SetMode(!guitarFrames); return;
    case kBassOnBottomSwitch:
    case kChordChanged:
        ApplyChord();
        // Only the preview shows these changes, so the rest of the header is not invalidated.
        if (header.IsWindow()) header.InvalidateRect(&previewRect, TRUE);
        return;
    case kTextOnlySwitch: ApplyChord(); return;
    case kRedrawHint:
    case kEditDoneHint:
        if (header.IsWindow()) header.Invalidate();
        if (view) {
            // The layout is renewed before the view is fitted and the size limits are set, as both
            // follow the new content.
            view->Relayout();
            if (view->IsWindow()) {
                view->FitToParent();
                view->RedrawAll();
            }
        }
        UpdateFloatRange();
        return;
    default: CFloatWnd::OnNotify(code); return;
    }
}

// Without a main toolbar the tool number is written directly. The button, which here is the
// selected cell, is stored after the tool in both cases.
void CChordWnd::SelectChordTool(int button) {
    if (CMainToolBar* bar = g_chrome.mainToolBar) bar->SelectTool(kChordTool, false);
    else g_toolState.tool = std::int16_t(kChordTool);
    g_toolState.button = std::int16_t(button);
}

// Fills a menu whose item ids are the pane's values, so that a choice can be handed to
// SetPaneValue unchanged. False for an unknown pane or an empty suffix or tuning list, and
// DropPane then opens nothing.
bool CChordWnd::BuildMenu(int id, CStdMenu& menu) const {
    if (!menu.Create()) return false;
    switch (id) {
    case kRootPane:
    case kBassPane:
        for (int i = 0; i < kRoots; ++i) menu.InsertItem(i, RootText(i).c_str());
        return true;
    case kSuffixPane:
        // Long suffix lists break into columns: items 30, 60 and so on start a new one, item 0
        // does not.
        for (int i = 0; i < SuffixCount(); ++i)
            menu.InsertItem(i, SuffixName(i).c_str(), -1, false, i > 0 && i % kMenuColumn == 0);
        return SuffixCount() > 0;
    case kTuningPane:
        for (int i = 0; i < TuningCount(); ++i) menu.InsertItem(i, TuningName(i).c_str());
        return TuningCount() > 0;
    default: return false;
    }
}

void CChordWnd::DropPane(CTonePane& pane) {
    CStdMenu menu;
    const int id = pane.GetDlgCtrlID();
    if (!BuildMenu(id, menu)) return;
    POINT corner{0, pane.height};
    pane.ClientToScreen(&corner);
    const int chosen = menu.TrackSelect(corner.x, corner.y, pane.value);
    // A negative result means that nothing was chosen; the chord and the current tool stay as they
    // are.
    if (chosen < 0) return;
    SetPaneValue(id, chosen);
    // The selection is read after SetPaneValue, because the new list may be shorter and have moved
    // it.
    SelectChordTool(view ? view->selected : 0);
}

// Turns typed keys into a chord, with memory between keys: letterTarget is the pane that sharps
// and flats change, keyTarget tells whether the last choice was a root or a suffix, and suffixKey
// which suffix key came before. True means the key was used. Nothing is taken while the transport
// state is not 0.
bool CChordWnd::OnChordKey(int ch) {
    if (GetTransportState() != 0 || !IsWindow() || !view) return false;
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    const bool alternate = g_toolState.alternateEntry != 0;
    // Root keys start again from suffix 0 in frames mode; with symbols, the suffix pane is left
    // alone.
    auto majorFirst = [&] {
        if (guitarFrames) suffixPane.SetValue(0, true);
    };
    auto step = [&](int id, int by) {
        if (CTonePane* p = Pane(id)) SetPaneValue(id, p->value + by);
    };
    auto setSuffix = [&](int v) { SetPaneValue(kSuffixPane, v); };
    int letter = -1;
    if (ch >= 'A' && ch <= 'G') letter = kLetterRoots[ch - 'A'];
    // German names: B is the flat seventh and H the natural one.
    if (German() && ch == 'B') letter = kGermanB;
    if (German() && ch == 'H') letter = kGermanH;
    // A letter sets the root, or the bass with alternate entry, and makes that pane the target of
    // later sharps and flats.
    if (letter >= 0) {
        majorFirst();
        keyTarget = kRootPane;
        if (!alternate) {
            suffixKey = 0;
            letterTarget = kRootPane;
            SetPaneValue(kRootPane, letter);
        } else {
            letterTarget = kBassPane;
            SetPaneValue(kBassPane, letter);
        }
    } else {
        switch (ch) {
        case '#':
            majorFirst();
            step(letterTarget, 1);
            break;
        case 'S':
            majorFirst();
            // Unlike the # key, which raises whichever pane was last the target, S picks the pane
            // anew from the entry mode.
            letterTarget = alternate ? kBassPane : kRootPane;
            step(letterTarget, 1);
            break;
        case 'W':
            majorFirst();
            step(letterTarget, -1);
            break;
        case '+':
        // Right after a letter these step the root or bass; once a suffix key such as M has made
        // the suffix the target, they step through the suffix list.
        case '-': step(keyTarget == kRootPane ? letterTarget : kSuffixPane, ch == '+' ? 1 : -1); break;
        case 'M':
            keyTarget = kSuffixPane;
            // Remembers which of the first two suffixes was set, as the digit keys choose by it: M
            // then 7 gives position 42, but 51 if M was typed with alternate entry.
            suffixKey = alternate ? 0 : 1;
            setSuffix(suffixKey);
            break;
        case '6':
            if (keyTarget == kRootPane) setSuffix(14);
            else if (suffixKey == 6) setSuffix(suffixPane.value + 1);
            else if (suffixKey == 0) setSuffix(14);
            else if (suffixKey == 1) setSuffix(40);
            suffixKey = 6;
            break;
        case '7':
            // After a letter, 7 gives position 16. The key then makes the suffix the target, so a
            // second 7 finds suffixKey at 7 and goes on to 17.
            if (keyTarget == kRootPane) setSuffix(16);
            else if (suffixKey == 7) setSuffix(suffixPane.value + 1);
            else if (suffixKey == 0) setSuffix(51);
            else if (suffixKey == 1) setSuffix(42);
            suffixKey = 7;
            keyTarget = kSuffixPane;
            break;
        case '9':
            if (keyTarget == kRootPane) setSuffix(26);
            else if (suffixKey == 9) setSuffix(suffixPane.value + 1);
            else if (suffixKey == 1) setSuffix(46);
            else setSuffix(57);
            suffixKey = 9;
            keyTarget = kSuffixPane;
            break;
        case '\t':
            if (guitarFrames) DropPane(suffixPane);
            break;
        default:
            // A key the grid does not know either is handed back unused, with the tool and lastKey
            // unchanged.
            if (!view->ArrowKey(ch)) return false;
            break;
        }
    }
    // Each key that was used also picks the chord tool, with the cell that is selected after any
    // new layout.
    SelectChordTool(view->selected);
    lastKey = std::int16_t(ch);
    return true;
}
