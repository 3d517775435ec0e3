/*
 * Edits a library of chord suffixes through a copy: LoadEntry brings one entry into buffer, where
 * the keyboard, the palette, the edit area, the keys and played notes change it, and Insert or
 * Replace puts it back. The record holds intervals and a root offset; lowestPitch places them on
 * real keys, and rootPitch follows from the two. Position 0 cannot be inserted at, replaced, moved
 * or deleted, and position EntryCount() is the empty slot for a new chord. Style changes and fonts
 * applied everywhere reach the library's entries directly.
 */
#include "dialogs/ChordDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/StringTable.h"
#include "model/ApplicationOps.h"
#include "model/ModelGlobals.h"
#include "notation/ChordDraw.h"
#include "platform/Artist.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"
#include "platform/StdMenu.h"
#include "platform/SymbolDlg.h"
#include "platform/Theory.h"
#include "libraries/LibrariesGlobals.h"

namespace {
// Colour table entries.
constexpr int kBlack = 0, kRed = 1, kWhite = 7, kGuideColor = 139;
constexpr int kAccidentalCellSize = 16, kGlyphCellSize = 12;
// The note-name pop-up: 6 rows of 2 cells.
constexpr int kPopRows = 6, kPopCellWidth = 24, kPopCellHeight = 16;
// Key offsets within an octave for pitch classes 0-11; the black keys' classes.
constexpr int kKeyOffsets[12] = {0, 7, 10, 19, 20, 30, 37, 40, 48, 50, 59, 60};
constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// White keys start every 10 pixels and share an edge with their neighbour. Black keys lie across
// the joins: class 1 covers 7 to 13, over the join at 10.
constexpr int kBlackKeyWidth = 7, kWhiteKeyWidth = 10;
constexpr int kOctaves = 4;
// The most steps Backspace raises a gap by to keep an element right of the origin.
constexpr int kMaxGapSteps = 100000;

std::string PitchName(int pitch) {
    std::string name;
    CTheory::FormatPitchName(((pitch % 12) + 12) % 12, name);
    return name;
}

// The second remainder brings negative pitches into range: -1 % 12 is -1, plus 12 is 11.
int PitchClass(int pitch) { return ((pitch % 12) + 12) % 12; }
}  // namespace

// --- the note-name pop-up -------------------------------------------------------------------------

void CNotePop::GetItemText(int cell, char* text, int size) {
    if (!text || size <= 0) return;
    std::snprintf(text, std::size_t(size), "%s", PitchName(cell).c_str());
}

bool CNotePop::Pick(int x, int y, int current, int* choice) {
    CNotePop pop;
    if (!pop.Init(kPopRows, 12, kPopCellWidth, kPopCellHeight, 0, 16)) return false;
    int sel = current;
    // The cell number is the pitch class itself. The caller's choice is left as it was when the
    // pop-up closes without a cell from 0 to 11.
    if (!pop.Track(x, y, &sel, false) || sel < 0 || sel >= 12) return false;
    *choice = sel;
    return true;
}

// --- running ----------------------------------------------------------------------------------------

bool CChordDlg::EditLibrary(CChordLib& lib) {
    CChordDlg dialog;
    return dialog.Run(lib, kTemplateId, g_platform.libraryFiles.chord);
}

void CChordDlg::InitControls() {
    // Missing faces are filled in before the text font is copied below, so that textFont starts
    // with a usable face.
    if (g_libraries.chordTextFont.face == FontRef::kNoFace) g_libraries.chordTextFont.face = CChordLib::TextFace();
    if (g_libraries.chordSymbolFont.face == FontRef::kNoFace) g_libraries.chordSymbolFont.face = CChordLib::TextFace();
    SetText(kTitle, title);
    textFont = g_libraries.chordTextFont;
    selectedCell = 0;
    selectedElement = -1;
    topRow = 0;
    // In a library that holds entry 0 alone, position 1 is already the new slot, and LoadEntry
    // then gives an empty chord.
    currentIndex = 1;
    LoadEntry(currentIndex);
    rootPitch = lowestPitch = kStartPitch;
    RECT r;
    GetControlRect(kEditArea, &r);
    // The template's sizes are overridden here and below, because the hit tests and drawing count
    // in fixed cell, row and key sizes.
    r.bottom = r.top + kEditHeight;
    MoveControl(kEditArea, r);
    // Taken from the resized edit area. Element boxes are relative to this point, so it must be
    // set before anything calls ElementBox.
    originX = r.left + 24;
    originY = (r.top + r.bottom) / 2 - 4;
    GetControlRect(kPalette, &r);
    r.right = r.left + kPaletteWidth + 2;
    r.bottom = r.top + kPaletteHeight + 2;
    MoveControl(kPalette, r);
    GetControlRect(kList, &r);
    r.bottom = r.top + kVisibleRows * kRowHeight;
    MoveControl(kList, r);
    RECT bar;
    GetControlRect(kScroll, &bar);
    // The rectangle r still holds the list's new place at this point; the scroll bar is set
    // against its right edge and keeps only its own width.
    MoveControl(kScroll, RECT{r.right, r.top, r.right + (bar.right - bar.left), r.bottom});
    GetControlRect(kKeyboard, &r);
    r.right = r.left + kOctaves * kOctaveWidth + 1;
    r.bottom = r.top + kKeyboardHeight;
    MoveControl(kKeyboard, r);
    for (int id : {int(kEditArea), int(kPalette), int(kList), int(kKeyboard), int(kTrash), int(kRoot)}) AddDrawnControl(id, 0);
    ResetScroll();
    SetCheck(kGuides, g_libraries.chordGuides != 0);
}

// Replaces whatever was being edited without asking. The new slot, a position out of range and a
// record too short for its head all give an empty chord.
void CChordDlg::LoadEntry(int position) {
    std::memset(buffer, 0, sizeof buffer);
    CSuffix& edited = Edited();
    const CSuffix* entry = position >= 0 && position < EntryCount() ? Library()->GetEntry(position) : nullptr;
    if (!entry || entry->RecordSizeField() < CSuffix::kHeadSize) {
        edited.InitEmpty();
        return;
    }
    if (entry->RecordSizeField() <= kBufferSize) {
        std::memcpy(buffer, entry, std::size_t(entry->RecordSizeField()));
        return;
    }
    // A record longer than the edit buffer keeps the elements that fit.
    std::memcpy(buffer, entry, CSuffix::kHeadSize);
    edited.ClearElements();
    for (int i = 0; i < std::min(entry->GetElementCount(), kMaxElements); ++i) edited.AppendElement(*entry->GetElement(i));
}

void CChordDlg::ResetScroll() {
    // Rows run from 0 to EntryCount(), new slot included, hence the + 1: at the greatest topRow
    // the last visible row is the new slot.
    SetScrollRange(kScroll, 0, std::max(0, EntryCount() - kVisibleRows + 1));
    // Calls the base class on purpose: this class's own SetScrollPos would set topRow again and
    // redraw the list.
    CLibDlg::SetScrollPos(kScroll, topRow);
}

void CChordDlg::ScrollIntoView(int position) {
    // Scrolls no further than needed: a position above the view becomes the first row, one below
    // it the last.
    if (position < topRow) topRow = position;
    else if (position >= topRow + kVisibleRows) topRow = position - (kVisibleRows - 1);
    ResetScroll();
}

std::int16_t CChordDlg::GetScrollPageStep(int id) {
    // One row less than a full page, so that a row of the old view stays visible.
    if (id == kScroll) return kVisibleRows - 1;
    return CLibDlg::GetScrollPageStep(id);
}

void CChordDlg::SetScrollPos(int id, int pos) {
    CLibDlg::SetScrollPos(id, pos);
    if (id != kScroll) return;
    topRow = std::max(0, pos);
    RedrawControl(kList);
}

void CChordDlg::AfterListChange() {
    ResetScroll();
    RedrawControl(kList);
    RedrawControl(kEditArea);
    RedrawControl(kKeyboard);
    RedrawControl(kRoot);
}

// --- the library's entries -----------------------------------------------------------------------

namespace {
bool AskExists() {
    std::string text;
    fw::LoadStringResource(CChordDlg::kExistsString, text);
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}
}  // namespace

void CChordDlg::Insert() {
    CChordLib* lib = Library();
    if (!lib || currentIndex < 1) return;
    // A chord whose key is already in the library goes in a second time only after a yes.
    if (lib->FindIndex(Edited().GetKey()) >= 0 && !AskExists()) return;
    if (!lib->InsertEntry(std::min(currentIndex, EntryCount()), Edited())) return;
    // The edit moves on to the entry that was pushed down: inserting at 3 puts the chord at 3, and
    // the old entry 3 is loaded as 4. After an insert at the new slot, the next new slot is
    // loaded, empty.
    currentIndex += 1;
    LoadEntry(currentIndex);
    if (currentIndex >= topRow + kVisibleRows) topRow = currentIndex - (kVisibleRows - 1);
    selectedElement = -1;
    AfterListChange();
}

void CChordDlg::Replace() {
    CChordLib* lib = Library();
    if (!lib || currentIndex < 1) return;
    const int found = lib->FindIndex(Edited().GetKey());
    // Finding the key at the current position is no duplicate, since that entry is the one being
    // replaced.
    if (found >= 0 && found != currentIndex && !AskExists()) return;
    lib->SetModified(1);
    if (currentIndex >= EntryCount()) {
        // The new slot: the chord goes in as a new entry (the question was asked).
        if (!lib->InsertEntry(EntryCount(), Edited())) return;
        currentIndex += 1;
        LoadEntry(currentIndex);
        if (currentIndex >= topRow + kVisibleRows) topRow = currentIndex - (kVisibleRows - 1);
        selectedElement = -1;
        AfterListChange();
        return;
    }
    lib->ReplaceEntry(currentIndex, Edited());
    selectedElement = -1;
    RedrawControl(kList);
    RedrawControl(kEditArea);
}

void CChordDlg::Clear() {
    CChordLib* lib = Library();
    if (!lib) return;
    std::memset(buffer, 0, sizeof buffer);
    Edited().InitEmpty();
    while (EntryCount() > 1) lib->RemoveEntry(EntryCount() - 1);
    // Entry 0 has been kept, so position 1 is now the new slot, which matches the empty chord in
    // the buffer.
    currentIndex = 1;
    selectedElement = -1;
    topRow = 0;
    lib->SetModified(1);
    AfterListChange();
}

void CChordDlg::SelectPosition(int position) {
    const int count = EntryCount();
    selectedElement = -1;
    // The upper limit is count and not count - 1, since the new slot can be selected too.
    currentIndex = std::clamp(position, 0, count);
    LoadEntry(currentIndex);
    // Set before rootPitch, which is counted from it: a root offset of 5 puts the root five
    // semitones above the start pitch.
    lowestPitch = kStartPitch;
    // The root shown on its button is the entry's own (an inverted entry's root lies above the
    // lowest note).
    rootPitch = lowestPitch + Edited().GetRootOffset();
    RedrawControl(kList);
    RedrawControl(kEditArea);
    RedrawControl(kKeyboard);
    RedrawControl(kRoot);
}

void CChordDlg::MoveEntry(int from, int to) {
    CChordLib* lib = Library();
    const int count = EntryCount();
    if (!lib || from < 1 || from >= count) return;
    // A drop on entry 0 or on the new slot counts as the nearest place an entry may take.
    to = std::clamp(to, 1, count - 1);
    if (to == from) return;
    const CSuffix* entry = lib->GetEntry(from);
    // The record's bytes are copied out first, because the entry pointer refers to the record that
    // RemoveEntry is about to take away.
    std::vector<std::uint8_t> copy(reinterpret_cast<const std::uint8_t*>(entry),
                                   reinterpret_cast<const std::uint8_t*>(entry) + entry->RecordSizeField());
    // As the entry is taken out first, the target is its final position in both directions: in A B
    // C D, moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
    lib->RemoveEntry(from);
    lib->InsertEntry(to, *static_cast<const CSuffix*>(static_cast<const CScoreItem*>(static_cast<const void*>(copy.data()))));
}

void CChordDlg::DeleteEntry(int position) {
    CChordLib* lib = Library();
    // The current position and the buffer are not adjusted here; OnListClick selects a position
    // straight afterwards.
    if (!lib || position < 1 || position >= EntryCount()) return;
    lib->RemoveEntry(position);
    ResetScroll();
}

// --- the edited chord -------------------------------------------------------------------------------

int CChordDlg::ChordPitches(int* pitches) {
    // The caller's array must have room for GetNoteCount() pitches; the callers here size theirs
    // by kMaxNotes.
    const int n = Edited().GetNoteCount();
    for (int i = 0; i < n; ++i) pitches[i] = lowestPitch + Edited().GetInterval(i);
    return n;
}

void CChordDlg::ToggleNote(int pitch) {
    int pitches[kMaxNotes + 1] = {};
    int n = ChordPitches(pitches);
    int* at = std::find(pitches, pitches + n, pitch);
    // A note already in the chord is taken out by closing the gap over it; a new one is added only
    // while there is room, and otherwise nothing changes or is redrawn.
    if (at != pitches + n) {
        std::copy(at + 1, pitches + n, at);
        --n;
    } else if (n < kMaxNotes) {
        pitches[n++] = pitch;
    } else {
        return;
    }
    std::sort(pitches, pitches + n);
    // Removing the lowest note moves the base: 60 64 67 without 60 is counted from 64. With no
    // notes left the old base stays, so rootPitch still has a value to show.
    if (n > 0) lowestPitch = pitches[0];
    // The chord becomes root position.
    rootPitch = lowestPitch;
    Edited().InitFromNotes(lowestPitch, n, pitches);
    RedrawControl(kKeyboard);
    RedrawControl(kEditArea);
    RedrawControl(kRoot);
}

void CChordDlg::TakePlayedChord(const int* played, int count) {
    CChordLib* lib = Library();
    if (!lib || count <= 0) return;
    // A single played key works like a click on the drawn keyboard, so a chord can also be built
    // note by note.
    if (count == 1) {
        ToggleNote(played[0]);
        return;
    }
    int pitches[kMaxNotes] = {};
    count = std::min(count, kMaxNotes);
    std::copy(played, played + count, pitches);
    std::sort(pitches, pitches + count);
    lowestPitch = pitches[0];
    int index = lib->FindByNotes(pitches, count);
    if (index >= 0) {
        LoadEntry(index);
    } else {
        // When the outer notes share a pitch class, the second note is taken as the root: 60 65 72
        // gives 65, while 60 64 67 gives 60.
        const int root = PitchClass(pitches[0]) == PitchClass(pitches[count - 1]) ? pitches[1] : pitches[0];
        Edited().InitFromNotes(root, count, pitches);
        index = EntryCount();
        // A chord not in the library moves the edit to the new slot, and elements from the former
        // position are dropped. When the slot is already current, this step leaves the elements
        // placed so far.
        if (index != currentIndex) Edited().ClearElements();
    }
    // Holds for both cases above, as the offset now comes either from the entry found or from the
    // root just chosen.
    rootPitch = lowestPitch + Edited().GetRootOffset();
    if (index != currentIndex) {
        currentIndex = index;
        selectedElement = -1;
        ScrollIntoView(index);
    }
    RedrawControl(kEditArea);
    RedrawControl(kKeyboard);
    RedrawControl(kList);
    RedrawControl(kRoot);
}

bool CChordDlg::AddElement(int cell) {
    CChordLib* lib = Library();
    if (!lib || cell < 0 || cell >= kCells) return false;
    // A cell without text in the library adds nothing; the symbol cell is exempt because its
    // character is asked for below.
    if (cell < kSymbolCell && lib->GetElementText(cell).empty()) return false;
    CSuffix& edited = Edited();
    const int n = edited.GetElementCount();
    if (n >= kMaxElements) return false;
    int code = cell, rise = 0;
    FontRef font = textFont;
    if (cell == kSymbolCell) {
        FontRef chosenFont = g_libraries.chordSymbolFont;
        std::uint16_t character = g_libraries.chordSymbol;
        // Working copies go to the symbol dialog, so a cancelled choice, or a character above 255,
        // leaves the remembered symbol and font alone.
        if (!CSymbolDlg::Run(&chosenFont, &character, false) || character > 255) return false;
        g_libraries.chordSymbol = character;
        g_libraries.chordSymbolFont = chosenFont;
        code = character;
        font = chosenFont;
    } else {
        rise = lib->GetElementRise(code);
        // Accidentals are tested first because they can count as glyphs as well, as DrawPalette's
        // nested test shows. Other glyphs take the music face but keep the text font's size.
        if (lib->IsAccidentalElement(code)) font = lib->AccidentalFont();
        else if (lib->IsGlyphElement(code)) font.face = CChordLib::MusicFace();
    }
    // Cleared before the append, so that a failed one leaves nothing selected.
    selectedElement = -1;
    SuffixElement element{};
    const SuffixElement* previous = n > 0 ? edited.GetElement(n - 1) : nullptr;
    // An element that follows a glyph gets one unit more of gap.
    element.SetDx(previous && lib->IsGlyphElement(previous->Code()) ? kUnit + 1 : kUnit);
    element.SetDy(rise);
    element.SetFont(font);
    element.SetCode(code);
    if (!edited.AppendElement(element)) return false;
    // The count before the append is the index of the element just added.
    selectedElement = n;
    RedrawControl(kEditArea);
    return true;
}

RECT CChordDlg::ElementBox(int element) {
    RECT r{};
    Edited().GetElementRect(&r, element);
    // The element's rectangle comes relative to the chord's origin; hit tests, dragging and
    // drawing need it in client coordinates.
    return RECT{r.left + originX, r.top + originY, r.right + originX, r.bottom + originY};
}

void CChordDlg::DeleteElement() {
    CSuffix& edited = Edited();
    const int n = edited.GetElementCount();
    if (selectedElement < 0 || selectedElement >= n) return;
    edited.RemoveElement(selectedElement);
    // Taking an element out can leave later ones to the left of the origin. Each is brought back
    // one unit of Dx at a time, its box being measured anew after every step; the step limit ends
    // the loop if the box does not respond.
    for (int i = selectedElement; i < n - 1; ++i)
        for (int step = 0; step < kMaxGapSteps && ElementBox(i).left < originX; ++step)
            edited.GetElement(i)->SetDx(edited.GetElement(i)->Dx() + 1);
    // The selection stays at the same index, now the next element, or falls back to the new last
    // one: deleting index 2 of three selects 1, and deleting the only element gives -1, nothing
    // selected.
    if (selectedElement >= n - 1) selectedElement = n - 2;
    RedrawControl(kEditArea);
}

void CChordDlg::NudgeElement(int dx, int dy, bool following) {
    CSuffix& edited = Edited();
    const int n = edited.GetElementCount();
    if (selectedElement < 0 || selectedElement >= n) return;
    // Without following, the upper bound takes in the selected element alone; with it, the same
    // shift is added to each element up to the end.
    for (int i = selectedElement; i < (following ? n : selectedElement + 1); ++i) {
        SuffixElement& e = *edited.GetElement(i);
        e.SetDx(e.Dx() + dx);
        e.SetDy(e.Dy() + dy);
    }
    RedrawControl(kEditArea);
}

void CChordDlg::ChooseStyle(int kind, int choice) {
    CChordLib* lib = Library();
    // Choosing the style already in force stops here, so the elements are not shifted again.
    if (!lib || kind < 0 || kind >= CChordLib::kStyleKinds || lib->GetStyleChoice(kind) == choice) return;
    const int change = lib->SetStyleChoice(kind, choice);
    // The edited chord is a copy outside the library, so the change that SetStyleChoice returns
    // has to be applied to it separately.
    Edited().ShiftElements(kind, change, CChordLib::TextFace());
    RedrawControl(kPalette);
    RedrawControl(kEditArea);
    RedrawControl(kList);
}

void CChordDlg::ApplyFont(const FontRef& font, bool everywhere) {
    CChordLib* lib = Library();
    SuffixElement* selected = selectedElement >= 0 ? Edited().GetElement(selectedElement) : nullptr;
    // With nothing selected, the font is meant for the elements added from now on.
    if (selected) selected->SetFont(font);
    else textFont = font;
    if (!everywhere || !lib) return;
    textFont = font;
    // With such a glyph selected, the other glyphs of code 4 and up take only the new size and
    // keep their face and style. In the other case the whole font goes to text elements and to
    // codes 0 to 3, even where those are glyphs.
    const bool glyphSize = selected && selected->Code() >= 4 && lib->IsGlyphElement(selected->Code());
    const auto apply = [&](CSuffix& suffix) {
        for (int i = 0; i < suffix.GetElementCount(); ++i) {
            SuffixElement& e = *suffix.GetElement(i);
            const int code = e.Code();
            const bool glyph = lib->IsGlyphElement(code);
            if (glyphSize) {
                if (code >= 4 && glyph) {
                    FontRef f = e.Font();
                    f.size = font.size;
                    e.SetFont(f);
                }
            } else if (code < 4 || !glyph) {
                e.SetFont(font);
            }
        }
    };
    // The buffer is a copy, so it needs the change as well as the library's entries.
    apply(Edited());
    for (int i = 0; i < EntryCount(); ++i)
        if (CSuffix* entry = lib->GetEntry(i)) apply(*entry);
}

bool CChordDlg::EditEnabled() {
    const CSuffix& edited = Edited();
    // An inverted chord may be stored without elements, since its bass note after the slash
    // already sets it apart.
    return (edited.GetElementCount() > 0 || edited.IsInverted()) && currentIndex != 0 && edited.GetKey() != 0;
}

// --- hit tests ----------------------------------------------------------------------------------------

RECT CChordDlg::PaletteCell(int cell) {
    RECT r;
    GetControlRect(kPalette, &r);
    // Cells fill row by row: the remainder gives the column, the quotient the row. The 1 keeps
    // them inside the palette's outer edge.
    const int left = r.left + 1 + cell % kPaletteColumns * kCellSize, top = r.top + 1 + cell / kPaletteColumns * kCellSize;
    return RECT{left, top, left + kCellSize, top + kCellSize};
}

int CChordDlg::PaletteHit(POINT at) {
    CChordLib* lib = Library();
    for (int cell = 0; cell < kCells; ++cell) {
        const RECT r = PaletteCell(cell);
        if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) continue;
        // An empty cell counts as a miss, so it can be neither selected nor dragged.
        if (cell < kSymbolCell && (!lib || lib->GetElementText(cell).empty())) return -1;
        return cell;
    }
    return -1;
}

int CChordDlg::KeyHit(POINT at) {
    RECT r;
    GetControlRect(kKeyboard, &r);
    const int x = at.x - r.left, y = at.y - r.top;
    if (x < 0 || y < 0 || y >= r.bottom - r.top || x >= kOctaves * kOctaveWidth) return -1;
    const int octave = x / kOctaveWidth, within = x % kOctaveWidth;
    // Black keys are tried first because they lie over the white ones. At 12 pixels into an
    // octave, a press in the upper part hits class 1, which covers 7 to 13; lower down it hits
    // class 2, which starts at 10.
    if (y < kBlackKeyHeight)
        for (int k = 0; k < 12; ++k)
            if (kBlackKey[k] && within >= kKeyOffsets[k] && within < kKeyOffsets[k] + kBlackKeyWidth)
                return kFirstKey + 12 * octave + k;
    // The right limit is inclusive, so a shared edge goes to the lower key: 10 hits class 0.
    for (int k = 0; k < 12; ++k)
        if (!kBlackKey[k] && within >= kKeyOffsets[k] && within <= kKeyOffsets[k] + kWhiteKeyWidth)
            return kFirstKey + 12 * octave + k;
    return -1;
}

int CChordDlg::ElementHit(POINT at) {
    const int n = Edited().GetElementCount();
    // Where boxes overlap, the earlier element wins. The handle's limits match the red square that
    // DrawEditArea fills, so the two must be changed together.
    for (int i = 0; i < n; ++i) {
        const RECT box = ElementBox(i);
        if (at.x >= box.left && at.x < box.right && at.y >= box.top && at.y < box.bottom) return i;
        // The selected element's handle at its bottom-left corner.
        if (i == selectedElement && at.x >= box.left - 4 && at.x < box.left + 2 && at.y >= box.bottom - 2 &&
            at.y < box.bottom + 4)
            return i;
    }
    return -1;
}

RECT CChordDlg::RowRect(int row) {
    RECT r;
    GetControlRect(kList, &r);
    return RECT{r.left, r.top + row * kRowHeight, r.right, r.top + (row + 1) * kRowHeight};
}

int CChordDlg::RowHit(POINT at) {
    if (!ControlHolds(kList, at)) return -1;
    RECT r;
    GetControlRect(kList, &r);
    // A press below the last entry counts as the new slot: with topRow 4 and five entries, the
    // third row would be 6 and gives 5.
    return std::min(topRow + (at.y - r.top) / kRowHeight, EntryCount());
}

// --- controls and the mouse -----------------------------------------------------------------------------

void CChordDlg::OnControl(int id) {
    POINT at{};
    GetPortMousePos(&at);
    switch (id) {
    case kTitleChanged: SetText(kTitle, title); break;
    // The text font chosen in the dialog becomes the shared default only here, while the guides
    // setting below changes at once.
    case IDOK: g_libraries.chordTextFont = textFont; break;
    case kInsert: Insert(); break;
    case kReplace: Replace(); break;
    case kClear: Clear(); break;
    case kGuides:
        g_libraries.chordGuides = g_libraries.chordGuides ? 0 : 1;
        SetCheck(kGuides, g_libraries.chordGuides != 0);
        RedrawControl(kEditArea);
        break;
    case kRoot: OnRootButton(); break;
    case kFont:
    case kRootFont:
    case kAccidentalFont: OnFontButton(id); break;
    case kPalette: OnPaletteClick(at); break;
    case kEditArea: OnEditAreaClick(at); break;
    case kList: OnListClick(at); break;
    case kKeyboard:
        if (const int pitch = KeyHit(at); pitch >= 0) ToggleNote(pitch);
        break;
    default: break;
    }
    CLibDlg::OnControl(id);
}

void CChordDlg::OnRootButton() {
    // With one note or none there is no other root to choose.
    if (Edited().GetNoteCount() <= 1) return;
    RECT r;
    GetControlRect(kRoot, &r);
    POINT below{r.left, r.bottom};
    ClientToScreen(&below);
    int choice = 0;
    if (CNotePop::Pick(below.x, below.y, PitchClass(rootPitch), &choice)) ChooseRoot(choice);
}

void CChordDlg::ChooseRoot(int pitchClass) {
    // The root becomes the first pitch of the chosen class at or above the lowest note. Adding
    // 144, a multiple of 12, keeps the remainder from going negative: class 0 over pitch 64 gives
    // 80 % 12 = 8, so the root is 72.
    rootPitch = lowestPitch + (pitchClass - lowestPitch + 144) % 12;
    Edited().SetRootOffset(rootPitch - lowestPitch);
    RedrawControl(kRoot);
    RedrawControl(kEditArea);
}

void CChordDlg::OnFontButton(int id) {
    CChordLib* lib = Library();
    if (!lib) return;
    ReadModifierKeys();
    // Read before the font dialog opens, so what counts is Ctrl at the press on the button. It
    // makes ApplyFont change the whole library.
    const bool ctrl = IsCtrlDown();
    if (id == kRootFont || id == kAccidentalFont) {
        FontRef f = id == kRootFont ? lib->RootFont() : lib->AccidentalFont();
        if (ChooseFontRef(&f)) {
            if (id == kRootFont) lib->SetRootFont(f);
            else lib->SetAccidentalFont(f);
        }
    } else {
        const SuffixElement* selected = selectedElement >= 0 ? Edited().GetElement(selectedElement) : nullptr;
        const FontRef before = selected ? selected->Font() : textFont;
        FontRef f = before;
        // Confirming the font unchanged does nothing; otherwise, with Ctrl, it would overwrite the
        // fonts of other elements.
        if (ChooseFontRef(&f) &&
            (f.face != before.face || f.size != before.size || f.style != before.style))
            ApplyFont(f, ctrl);
    }
    RedrawControl(kEditArea);
    RedrawControl(kList);
}

void CChordDlg::OnPaletteClick(POINT at) {
    const int cell = PaletteHit(at);
    if (cell < 0) return;
    if (cell != selectedCell) {
        selectedCell = cell;
        RedrawControl(kPalette);
    }
    ReadModifierKeys();
    if (g_platform.altDown) {
        // Only the first cells have alternative styles; their menus have consecutive ids, so the
        // cell number picks the menu.
        if (cell >= CChordLib::kStyleKinds) return;
        CStdMenu menu;
        if (!menu.Load(kFirstStyleMenu + UINT(cell))) return;
        POINT p = at;
        ClientToScreen(&p);
        const int choice = menu.TrackSelect(p.x, p.y, Library()->GetStyleChoice(cell));
        if (choice >= 0) ChooseStyle(cell, choice);
        return;
    }
    if (g_ui.clickCount == 2) {
        AddElement(cell);
        return;
    }
    // The drop only has to end within the edit area; the exact point is not used, as AddElement
    // appends after the last element.
    if (ControlHolds(kEditArea, DragOutline(PaletteCell(cell)))) AddElement(cell);
}

void CChordDlg::OnEditAreaClick(POINT at) {
    // Must come before the selection is cleared, because ElementHit recognises the handle of the
    // selected element only.
    const int hit = ElementHit(at);
    selectedElement = -1;
    RedrawControl(kEditArea);
    if (hit < 0) return;
    selectedElement = hit;
    RedrawControl(kEditArea);
    const POINT end = DragOutline(ElementBox(hit));
    if (ControlHolds(kTrash, end)) {
        DeleteElement();
    } else if (ControlHolds(kEditArea, end)) {
        SuffixElement& e = *Edited().GetElement(hit);
        // One pixel of dragging is kUnit units, so three pixels to the right add 3 * kUnit to the
        // gap. A release outside both the trash and the edit area moves nothing and just leaves
        // the element selected.
        e.SetDx(e.Dx() + kUnit * (end.x - at.x));
        e.SetDy(e.Dy() + kUnit * (end.y - at.y));
        const FontRef f = e.Font();
        CChordLib* lib = Library();
        // Moving a text element also takes up its font for the elements added next; glyphs are
        // left out, as their face is not a text face.
        if (lib && !lib->IsGlyphElement(e.Code()) && (f.face != textFont.face || f.size != textFont.size || f.style != textFont.style))
            textFont = f;
    }
    RedrawControl(kEditArea);
}

void CChordDlg::OnListClick(POINT at) {
    int position = RowHit(at);
    if (position < 0) return;
    const int count = EntryCount();
    // Entry 0 and the new slot can be selected but not dragged.
    if (position >= 1 && position < count) {
        const POINT end = DragOutline(RowRect(position - topRow));
        if (ControlHolds(kTrash, end)) {
            DeleteEntry(position);
        } else if (const int target = RowHit(end); target >= 0 && target != position) {
            MoveEntry(position, target);
            // Clamped as in MoveEntry, so that the selection follows the entry to where it really
            // went.
            position = std::clamp(target, 1, count - 1);
        }
    }
    // The count from before a deletion tells a press on the new slot from one on an entry. After
    // deleting entry 5 of six, five remain and the minimum selects 4, the new last one.
    SelectPosition(position >= count ? EntryCount() : std::min(position, EntryCount() - 1));
}

// --- keys and the MIDI input ------------------------------------------------------------------------------

bool CChordDlg::OnKey(UINT key, UINT flags) {
    ReadModifierKeys();
    const bool ctrl = IsCtrlDown();
    switch (key) {
    case 8: DeleteElement(); return true;
    // These four codes move the selected element left, right, up and down by kUnit, the amount a
    // drag uses for one pixel; Ctrl takes the later elements along.
    case 28: NudgeElement(-kUnit, 0, ctrl); return true;
    case 29: NudgeElement(kUnit, 0, ctrl); return true;
    case 30: NudgeElement(0, -kUnit, ctrl); return true;
    case 31: NudgeElement(0, kUnit, ctrl); return true;
    case 3:
        // Bound by the same condition as the Insert button, but the key is used up even when
        // nothing is inserted.
        if (EditEnabled()) Insert();
        return true;
    default: return CLibDlg::OnKey(key, flags);
    }
}

bool CChordDlg::OnTick() {
    CLibDlg::OnTick();
    std::uint8_t entries[kMaxNotes][4] = {};
    const int n = AppOps().collectChord ? AppOps().collectChord(entries) : 0;
    // The buttons are brought up to date on ticks without a played chord, which saves each editing
    // method from enabling them itself.
    if (n == 0) {
        EnableControl(kInsert, EditEnabled());
        EnableControl(kReplace, EditEnabled());
    } else {
        int pitches[kMaxNotes] = {};
        // The pitch is the second byte of each collected entry.
        for (int i = 0; i < std::min(n, kMaxNotes); ++i) pitches[i] = entries[i][1];
        TakePlayedChord(pitches, std::min(n, kMaxNotes));
    }
    // The new slot needs a row too, so scrolling is already needed when the entries alone just
    // fill the view.
    EnableControl(kScroll, EntryCount() >= kVisibleRows);
    return false;
}

// --- drawing ----------------------------------------------------------------------------------------------

void CChordDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    // The drawing methods below use GetArtist() without a test of their own and rely on this one.
    if (!a) {
        CLibDlg::DrawControl(id);
        return;
    }
    a->PushFont();
    a->PushColor();
    a->SetColor(kBlack);
    switch (id) {
    case kEditArea: DrawEditArea(); break;
    case kPalette: DrawPalette(); break;
    case kList: DrawList(); break;
    case kKeyboard: DrawKeyboard(); break;
    case kTrash: DrawTrash(kTrash); break;
    case kRoot: DrawRootButton(); break;
    default: CLibDlg::DrawControl(id); break;
    }
    a->PopColor();
    a->PopFont();
    a->UseFontB();
}

void CChordDlg::DrawEditArea() {
    CArtist* a = GetArtist();
    RECT r;
    GetControlRect(kEditArea, &r);
    a->FillRectColor(r, kWhite);
    a->DrawFieldFrame(r, false);
    if (g_libraries.chordGuides) {
        a->SetColor(kGuideColor);
        a->Line(originX, r.top + 1, originX, r.bottom - 2);
        a->Line(r.left + 1, originY, r.right - 2, originY);
        a->SetColor(kBlack);
    }
    const CSuffix& edited = Edited();
    SpelledNote root{};
    CTheory::SpellPitch(PitchClass(lowestPitch + edited.GetRootOffset()), 0, root);
    chorddraw::DrawRoot(r.left + 4, originY, root.step, root.accidental);
    // Draw returns the x at which the suffix ends, where the slash and the bass note of an
    // inverted chord continue.
    int x = edited.Draw(originX, originY);
    if (edited.IsInverted()) {
        SpelledNote bass{};
        CTheory::SpellPitch(PitchClass(lowestPitch), 0, bass);
        a->SetFontRef(chorddraw::ChordFont());
        a->DrawText(x, originY, "/");
        x += a->TextWidth("/");
        chorddraw::DrawRoot(x, originY, bass.step, bass.accidental);
    }
    // The index is checked against the present count, since loading another chord can leave fewer
    // elements than the selection assumed.
    if (selectedElement >= 0 && selectedElement < edited.GetElementCount()) {
        const RECT box = ElementBox(selectedElement);
        a->SetColor(kRed);
        a->FrameRect(RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1});
        a->FillRectColor(RECT{box.left - 4, box.bottom - 2, box.left + 2, box.bottom + 4}, kRed);
        a->SetColor(kBlack);
    }
}

void CChordDlg::DrawPalette() {
    CArtist* a = GetArtist();
    CChordLib* lib = Library();
    RECT r;
    GetControlRect(kPalette, &r);
    a->FillRectColor(r, kWhite);
    a->DrawFieldFrame(r, false);
    for (int cell = 0; cell < kCells; ++cell) {
        const RECT c = PaletteCell(cell);
        const int cx = (c.left + c.right) / 2, base = c.bottom - 8;
        // Without a library the text is empty, so the uses of lib below are reached only when
        // there is one.
        const std::string text = cell == kSymbolCell ? std::string("?") : lib ? lib->GetElementText(cell) : std::string();
        if (!text.empty()) {
            if (cell < kSymbolCell && lib->IsGlyphElement(cell)) {
                const int glyph = static_cast<unsigned char>(text[0]);
                a->SetFontRef(FontRef{CChordLib::MusicFace(),
                                      std::uint16_t(lib->IsAccidentalElement(cell) ? kAccidentalCellSize : kGlyphCellSize), 0, 0});
                a->DrawGlyph(cx - a->GlyphWidth(glyph) / 2, base, glyph);
            } else {
                a->UseFontB();
                a->DrawTextCentered(cx, base, text.c_str());
            }
        }
        a->SetColor(cell == selectedCell ? kRed : kBlack);
        a->FrameRect(c);
        a->SetColor(kBlack);
    }
    // The selected cell's frame drawn last, over its neighbours' shared edges.
    a->SetColor(kRed);
    a->FrameRect(PaletteCell(selectedCell));
}

void CChordDlg::DrawList() {
    CArtist* a = GetArtist();
    CChordLib* lib = Library();
    RECT r;
    GetControlRect(kList, &r);
    a->FillRectColor(r, kWhite);
    a->DrawFieldFrame(r, false);
    for (int row = 0; row < kVisibleRows; ++row) {
        const int position = topRow + row;
        const RECT box = RowRect(row);
        if (row > 0) a->Line(box.left + 1, box.top, box.right - 2, box.top);
        if (const CSuffix* entry = lib && position < EntryCount() ? lib->GetEntry(position) : nullptr)
            chorddraw::DrawEntry(kStartPitch, *entry, box);
        // Outside the test for an entry, so the frame also marks the new slot, whose row is
        // otherwise blank.
        if (position == currentIndex) {
            a->SetColor(kRed);
            a->FrameRect(RECT{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2});
            a->SetColor(kBlack);
        }
    }
}

void CChordDlg::DrawKeyboard() {
    CArtist* a = GetArtist();
    RECT r;
    GetControlRect(kKeyboard, &r);
    a->FillRectColor(r, kWhite);
    int pitches[kMaxNotes] = {};
    const int n = ChordPitches(pitches);
    bool marked[kLastKey - kFirstKey + 1] = {};
    for (int i = 0; i < n; ++i) {
        int p = pitches[i];
        // Notes beyond the drawn keys are moved by octaves onto them, so two notes of the same
        // class may share one mark. The index into marked relies on this to stay in range.
        if (p < kFirstKey) p = kFirstKey + PitchClass(p);
        while (p > kLastKey) p -= 12;
        marked[p - kFirstKey] = true;
    }
    // The first pass draws the white keys and the second the black ones, whose lower parts would
    // otherwise be crossed by the white keys' frames.
    for (int pass = 0; pass < 2; ++pass)
        for (int key = kFirstKey; key <= kLastKey; ++key) {
            const int k = (key - kFirstKey) % 12, octave = (key - kFirstKey) / 12;
            if (kBlackKey[k] != (pass == 1)) continue;
            const int left = r.left + octave * kOctaveWidth + kKeyOffsets[k];
            const RECT box = kBlackKey[k] ? RECT{left, r.top, left + kBlackKeyWidth, r.top + kBlackKeyHeight}
                                          : RECT{left, r.top, left + kWhiteKeyWidth + 1, r.bottom};
            if (kBlackKey[k]) a->FillRectColor(box, kBlack);
            a->FrameRect(box);
            if (marked[key - kFirstKey]) {
                const int cx = (box.left + box.right) / 2, cy = box.bottom - 8;
                a->FillRectColor(RECT{cx - 2, cy - 2, cx + 2, cy + 2}, kRed);
            }
        }
}

void CChordDlg::DrawRootButton() {
    CArtist* a = GetArtist();
    RECT r;
    GetControlRect(kRoot, &r);
    a->FillRectColor(r, kWhite);
    a->DrawFieldFrame(r, false);
    a->UseFontB();
    // The button shows rootPitch, while the edit area works the root out from the record's offset;
    // code that changes one must set the other, as ChooseRoot does.
    a->DrawTextCentered((r.left + r.right) / 2, r.bottom - 5, PitchName(rootPitch).c_str());
}
