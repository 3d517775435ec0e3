/*
 * Drives the rich-text control in which a text or lyric is typed on the page. Character formats
 * and FontRefs are converted both ways, and the typed text can be written out with a table of
 * style runs. Edits refit the window width, and edge drags are drawn as an inverted outline before
 * the window really moves. One hit zone, chosen by the cursor or the button press, decides which
 * sides a drag moves. Keys and changes reach the owner through three handlers, and a handler that
 * ends entry may delete the editor, so nothing of it is read afterwards.
 */
#include "model/TextEdit.h"

#include <algorithm>
#include <cstring>

#include "framework/CmdUI.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/StringTable.h"
#include "model/Text.h"
#include "platform/Artist.h"
#include "platform/FontMap.h"

namespace {

// Enumerated on the first call and kept, so a face number stays a valid index into the same list.
std::vector<fw::FontFaceInfo>& Faces() {
    static std::vector<fw::FontFaceInfo> faces = fw::EnumFontFamilies(nullptr);
    return faces;
}

// Faces by the program's installed-font list (the one FontRefs index), else the system's.
int FaceIndex(const std::string& name) {
    // When the program's list exists, a name it lacks gives kNoFace and the system's list is not
    // tried, because an index from one list means nothing in the other.
    if (const CFontList* list = GetFontList()) {
        FontRef ref;
        return list->FindFace(name.c_str(), &ref, false) ? ref.face : FontRef::kNoFace;
    }
    const auto& faces = Faces();
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].name == name) return int(i);
    return FontRef::kNoFace;
}

// An index outside the list falls back to the first face, so a font that cannot be resolved still
// gets a usable name. The program's list counts only if it has entries.
std::string FaceName(int face) {
    if (const CFontList* list = GetFontList(); list && list->GetCount() > 0) {
        const char* name = list->GetFaceName(face >= 0 && face < list->GetCount() ? face : 0);
        return name ? name : "";
    }
    const auto& faces = Faces();
    if (face >= 0 && std::size_t(face) < faces.size()) return faces[std::size_t(face)].name;
    return faces.empty() ? std::string() : faces.front().name;
}

}  // namespace

using textrecord::PutFont;
using textrecord::PutWord;

bool CTextEdit::Init(const RECT& rect, CWnd* parent, int margin, bool lyric) {
    lyricMode = lyric ? 1 : 0;
    edgeMargin = margin;
    const DWORD style = WS_CHILD | (lyric ? DWORD(ES_CENTER) : DWORD(ES_MULTILINE | ES_AUTOHSCROLL));
    if (!Create(style, rect, parent, 0)) return false;
    frameFlag = 1;
    resizable = 1;
    hitZone = kInside;
    SetFrame(true, ColorTable[kFrameColorIndex]);
    // No resize handler during set-up; CTextTask::Start installs one once the text is loaded and
    // the window is placed.
    SetRequestResize(nullptr);
    return true;
}

void CTextEdit::SetAllText(const char* text) {
    SetSel(0, -1);
    SetText(text);
}

void CTextEdit::SetAlignment(int a) {
    // Values outside 0 to 2 go to the nearer end, so 3 is taken as right-aligned.
    alignment = std::uint16_t(std::clamp(a, 0, 2));
    SetParagraphAlignment(alignment);
    int start = 0, end = 0;
    GetSel(start, end);
    SetSel(start, start);
}

FontRef CTextEdit::FontOf(const fw::CharFormat& f) const {
    FontRef font{};
    font.face = std::uint16_t(FaceIndex(f.face));
    font.size = std::uint16_t(TwipsToPixels(f.twips));
    font.style = std::uint8_t(f.effects & 7);
    // GetStyledText compares FontRefs byte by byte, so the padding must be zero or equal fonts
    // would open new runs.
    font.pad = 0;
    return font;
}

void CTextEdit::GetCaretFont(FontRef& font) const { font = FontOf(GetCaretFormat()); }

void CTextEdit::SetSelectionFont(const FontRef& font) {
    fw::CharFormat f;
    f.face = FaceName(font.face);
    f.twips = PixelsToTwips(font.size);
    f.effects = font.style & 7;
    int start = 0, end = 0;
    GetSel(start, end);
    SetSelectionFormat(f);
    // In an empty editor the selection starts at 0, so a font set before typing becomes the
    // default format as well.
    if (start == 0) SetDefaultFormat(f);
}

int CTextEdit::GetStyledText(std::vector<std::uint8_t>& out, int* align) {
    out.clear();
    const std::string text = GetText();
    PutWord(out, CText::EvenTextLength(int(text.size())));
    out.insert(out.end(), text.begin(), text.end());
    // Zero-fills the terminator and the padding: a 3-byte text takes 4 bytes, a 4-byte text takes
    // 6.
    out.resize(2 + std::size_t(CText::EvenTextLength(int(text.size()))), 0);
    const std::size_t countAt = out.size();
    // Placeholder: the number of runs is known only after the walk. Its place is kept as an index
    // because appending may move the vector's storage.
    PutWord(out, 0);
    int runs = 0;
    FontRef last{};
    // A size no ordinary font has, so the first caret position opens a run.
    last.size = 65535;
    const int length = GetTextLength();
    // Each character's font as the caret after it reports it, the caret itself not moved; the
    // walk ends at the caret past the last character, whose own font would else be lost.
    for (int i = 0; i <= length; ++i) {
        const FontRef f = FontOf(GetFormatAt(i));
        if (std::memcmp(&f, &last, sizeof f) != 0) {
            // Caret i reports the font of character i - 1. With four characters of which the last
            // two are bold, caret 0 opens a run at 0 and caret 3, the first to see bold, opens one
            // at 2.
            PutWord(out, std::max(0, i - 1));
            PutFont(out, f);
            ++runs;
            last = f;
        }
    }
    const auto n = std::int16_t(runs);
    std::memcpy(out.data() + countAt, &n, 2);
    if (align) *align = alignment;
    return int(out.size());
}

// Takes the rightmost caret position over the whole text, measured from the first character, plus
// 2 pixels. An empty text counts as one pixel wide, which gives a 3-pixel window.
void CTextEdit::FitWidth() {
    if (!IsWindow()) return;
    const int length = GetTextLength();
    const int x0 = PosFromChar(0).x;
    int widest = x0;
    for (int i = 0; i <= length; ++i) widest = std::max<int>(widest, PosFromChar(i).x);
    if (length == 0) widest += 1;
    const int needed = widest - x0 + 2;
    RECT r{};
    GetWindowRect(&r);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    const int width = int(r.right - r.left);
    if (needed != width) {
        if (lyricMode) {
            const int grow = needed - width;
            // Half the growth goes to the left: from 20 to 30 pixels, the left edge moves 5 out
            // and the right edge 5. A negative growth draws both sides in the same way.
            r.left -= grow / 2;
            r.right = r.left + needed;
        } else {
            r.right = r.left + needed;
        }
        MoveWindow(r, TRUE);
    }
    RECT client{};
    GetClientRect(&client);
    // The formatting rectangle is reset even when the width has not changed, so it matches the
    // client area after each call.
    SetRect(client);
}

void CTextEdit::OnEditCommand(int id) {
    switch (id) {
    case kCut: Cut(); break;
    case kCopy: Copy(); break;
    case kClear: Clear(); break;
    case kPaste: Paste(); break;
    case kUndo: Undo(); break;
    case kRedo: Redo(); break;
    case kPlain: SetSelectionEffects(fw::CharFormat::kBold | fw::CharFormat::kItalic | fw::CharFormat::kUnderline, false); break;
    case kBold:
    case kItalic:
    case kUnderline: {
        // Bold, italic and underline have consecutive ids, giving bits 1, 2 and 4. The state at
        // the caret decides the direction for the whole selection: if the caret is bold, all of it
        // loses bold.
        const unsigned bit = 1u << (id - kBold);
        SetSelectionEffects(bit, (GetCaretFormat().effects & bit) == 0);
        break;
    }
    case kBackground: background ^= 1; break;
    case kAlignLeft:
    case kAlignCentre:
    case kAlignRight: SetAlignment(id - kAlignLeft); break;
    default: break;  // 2704 changes nothing in the editor
    }
    if (id == kCut || id == kCopy || id == kClear || id == kPaste || id == kUndo || id == kRedo) FitWidth();
    // Called whatever the id was, so the owner's copy of the font, alignment and background
    // follows each command.
    if (onChange) onChange();
}

void CTextEdit::UpdateEditMenu(CCmdUI* entry) {
    if (!entry) return;
    switch (entry->m_nID) {
    case kPaste: entry->Enable(CanPaste()); break;
    case kCut:
    case kCopy:
    case kClear: entry->Enable(true); break;
    case kUndo: {
        entry->Enable(CanUndo());
        std::string text;
        if (fw::LoadStringResource(kUndoTextString, text)) entry->SetText(text.c_str());
        break;
    }
    case kRedo: entry->Enable(false); break;
    default: entry->Enable(true); break;
    }
}

int CTextEdit::HitZoneAt(POINT p) const {
    RECT r{};
    GetClientRect(&r);
    // The window's rectangle shrunk by one pixel; the edge band is the margin, and at least the
    // outermost pixels.
    const int band = std::max(1, int(edgeMargin));
    // With a client width of 100 and margin 0 the band is 1, so x of 0 or 1 is left and 98 or 99
    // is right. In a window so narrow that the bands overlap, left and top win.
    const bool left = p.x <= r.left + band, right = p.x >= r.right - 1 - band;
    const bool top = p.y <= r.top + band, bottom = p.y >= r.bottom - 1 - band;
    if (left) return top ? kTopLeft : bottom ? kBottomLeft : kLeftEdge;
    if (right) return top ? kTopRight : bottom ? kBottomRight : kRightEdge;
    if (top) return kTopEdge;
    if (bottom) return kBottomEdge;
    return kInside;
}

BOOL CTextEdit::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (!resizable) return CRichEditCtrl::OnSetCursor(wnd, hitTest, message);
    POINT p{};
    fw::GetCursorPos(&p);
    ScreenToClient(&p);
    // During a drag the zone from the button press is kept, since the pointer may leave the edge
    // it grabbed.
    if (!dragging) hitZone = HitZoneAt(p);
    UINT id = IDC_IBEAM;
    switch (hitZone) {
    case kLeftEdge:
    case kRightEdge: id = IDC_SIZEWE; break;
    case kTopEdge:
    case kBottomEdge: id = IDC_SIZENS; break;
    case kTopLeft:
    case kBottomRight: id = IDC_SIZENWSE; break;
    case kTopRight:
    case kBottomLeft: id = IDC_SIZENESW; break;
    default: break;
    }
    fw::SetCursor(id);
    return TRUE;
}

void CTextEdit::InvertDragFrame() {
    CWnd* parent = GetParent();
    if (!parent) return;
    // dragRect is in screen pixels, so a copy is converted for drawing on the parent.
    RECT r = dragRect;
    parent->ScreenToClient(&r);
    CClientDC dc(parent);
    const int old = dc.SetROP2(R2_NOT);
    // Right and bottom lie just outside the rectangle, hence the 1 taken off to draw on its last
    // pixels.
    const POINT frame[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                            {r.left, r.top}};
    dc.Polyline(frame, 5);
    dc.SetROP2(old);
}

void CTextEdit::OnLButtonDown(UINT flags, POINT pt) {
    if (resizable) hitZone = HitZoneAt(pt);
    if (!resizable || hitZone == kInside) {
        CRichEditCtrl::OnLButtonDown(flags, pt);
        return;
    }
    dragging = true;
    GetWindowRect(&dragRect);
    dragLast = pt;
    ClientToScreen(&dragLast);
    // Capture keeps the moves and the release coming here when the pointer leaves the window.
    SetCapture();
    InvertDragFrame();
}

void CTextEdit::OnMouseMove(UINT flags, POINT pt) {
    if (!dragging) {
        CRichEditCtrl::OnMouseMove(flags, pt);
        return;
    }
    POINT s = pt;
    ClientToScreen(&s);
    const int dx = int(s.x - dragLast.x), dy = int(s.y - dragLast.y);
    dragLast = s;
    const int z = hitZone;
    // The outline must be inverted at its old place before the rectangle changes; otherwise the
    // old lines would stay on the parent.
    InvertDragFrame();
    // A corner zone passes two of these tests, one for each axis, and so moves two sides.
    if (z == kLeftEdge || z == kTopLeft || z == kBottomLeft) dragRect.left += dx;
    if (z == kRightEdge || z == kTopRight || z == kBottomRight) dragRect.right += dx;
    if (z == kTopEdge || z == kTopLeft || z == kTopRight) dragRect.top += dy;
    if (z == kBottomEdge || z == kBottomLeft || z == kBottomRight) dragRect.bottom += dy;
    InvertDragFrame();
}

void CTextEdit::OnLButtonUp(UINT flags, POINT pt) {
    if (!dragging) {
        CRichEditCtrl::OnLButtonUp(flags, pt);
        return;
    }
    // Takes in the last pointer step; the inversion after it then removes the outline.
    OnMouseMove(flags, pt);
    InvertDragFrame();
    dragging = false;
    ReleaseCapture();
    RECT r = dragRect;
    // A side may have been dragged past its opposite, so the edges are put back in order before
    // the window moves.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    MoveWindow(r, TRUE);
    RECT client{};
    GetClientRect(&client);
    client.left += edgeMargin;
    client.top += edgeMargin;
    client.right -= edgeMargin;
    client.bottom -= edgeMargin;
    SetRect(client);
    hitZone = kInside;
}

void CTextEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // Bit 8 of the flags marks an extended key, which tells the keypad's Enter from the main one;
    // the main Enter goes on to the control.
    const bool extended = (flags & 0x0100) != 0;
    if (!lyricMode) {
        if (vk == VK_ESCAPE || (vk == VK_RETURN && extended)) {
            // The end of entry deletes this editor: nothing of it is touched afterwards.
            const std::function<void()> end = onEnd;
            if (end) end();
            return;
        }
        CRichEditCtrl::OnKeyDown(vk, repeat, flags);
        return;
    }
    if (vk == VK_ESCAPE) {
        // Esc ends lyric entry too (the syllable as typed is stored).
        const std::function<void()> end = onEnd;
        if (end) end();
        return;
    }
    // Zero means the key is not offered to the lyric handler. Backspace is offered only when the
    // editor is empty; otherwise it deletes as usual.
    int key = 0;
    if (vk == VK_UP) key = 30;
    else if (vk == VK_DOWN) key = 31;
    else if (vk == VK_LEFT) key = 28;
    else if (vk == VK_RIGHT) key = 29;
    else if (vk == VK_TAB) key = 9;
    else if (vk == VK_BACK && GetTextLength() == 0) key = 8;
    // The handler may end entry, deleting this editor: it runs from a copy.
    if (const std::function<bool(int)> handler = onLyricKey; key && handler && handler(key)) return;
    CRichEditCtrl::OnKeyDown(vk, repeat, flags);
}

void CTextEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Esc was dealt with in OnKeyDown, so its character is dropped.
    if (ch == 27) return;
    CRichEditCtrl::OnChar(ch, repeat, flags);
    // The control takes the character first, then the handler sees it. Backspace and Tab are left
    // out because OnKeyDown has its own rule for them. After a true answer the editor may be gone,
    // so the width is not refitted.
    if (const std::function<bool(int)> handler = onLyricKey; lyricMode && ch != 8 && ch != 9 && handler && handler(int(ch)))
        return;
    FitWidth();
    if (onChange) onChange();
}
