/*
 * Lets the user browse, edit and store guitar frames, with one frame record, working, as the
 * buffer under edit. The key fields and name mirror that record: StoreControls carries the
 * controls into both, and ShowFrame carries the record back to the controls. BuildMatches lists
 * the library indexes of the frames with the current keys, and selection is a position in that
 * list, not a library index. The list goes stale when a key changes or a library item is added,
 * moved or removed, so those paths rebuild it. Drawing and mouse hits share FretboardOrigin and
 * MatchPoint, which keeps them aligned.
 */
#include "dialogs/GuitarFrameDlg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "framework/StringTable.h"
#include "model/GuitarLib.h"
#include "model/ModelGlobals.h"
#include "notation/ChordDraw.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdMenu.h"
#include "libraries/LibrariesGlobals.h"

namespace {
// Colour table entries.
constexpr int kFrameBlack = 0, kFrameRed = 1, kFrameWhite = 7;
constexpr int kDiagramScale = 400, kStripScale = 120;
// The spelling combos, by the library's option index, with their texts' first ids and counts.
struct Spelling {
    int control;
    UINT first;
    int count;
};
// The order is that of the library's option index and must agree with SpellingGroup's results and
// with kFirst in BuildChordName. Diminished therefore comes before augmented, although its text
// ids are the higher ones.
constexpr Spelling kSpellings[4] = {{CGuitarFrameDlg::kMajor, 9200, 6}, {CGuitarFrameDlg::kMinor, 9210, 4},
                                    {CGuitarFrameDlg::kDiminished, 9230, 3}, {CGuitarFrameDlg::kAugmented, 9220, 3}};
// The clip buffer holds the frame record first and the name buffer right behind it, at this
// offset.
constexpr int kClipName = CGuitarFrame::kSize;

std::string LoadText(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// The suffix list's name of a position: its string, or its number while the string table
// has none.
std::string SuffixText(int position) {
    std::string text = LoadText(9100 + position);
    return text.empty() ? std::to_string(position) : text;
}
}  // namespace

// The cast is unchecked: it holds because EditFrame and EditLibrary both run the dialog on a
// CGuitarLib.
CGuitarLib* CGuitarFrameDlg::Library() { return static_cast<CGuitarLib*>(library); }

bool CGuitarFrameDlg::EditFrame(CGuitarFrame* frame) {
    // Declared before the dialog so that a temporary library, made when the program has none
    // loaded, is destroyed after the dialog that uses it.
    std::unique_ptr<CGuitarLib> own;
    CGuitarLib* lib = g_platform.guitarLib;
    if (!lib) lib = (own = std::make_unique<CGuitarLib>()).get();
    CGuitarFrameDlg dialog;
    dialog.scoreFrame = frame;
    return dialog.Run(*lib, kTemplateId, g_platform.libraryFiles.guitar);
}

bool CGuitarFrameDlg::EditLibrary(CGuitarLib& lib) {
    CGuitarFrameDlg dialog;
    return dialog.Run(lib, kTemplateId, g_platform.libraryFiles.guitar);
}

void CGuitarFrameDlg::InitControls() {
    SetText(kTitle, title);
    AddDrawnControl(kStrip, 0);
    AddDrawnControl(kFretboard, 0);
    CGuitarLib* lib = Library();
    matchCount = 0;
    selection = 0;
    const int suffixes = lib ? lib->GetSuffixCount() : 0;
    // The list is filled by position, while frames store a suffix code. FillKeyCombos and
    // StoreControls translate between the two.
    for (int i = 0; i < suffixes; ++i) AddComboString(kSuffix, SuffixText(i).c_str());
    for (int i = 0; i < kRoots; ++i) {
        AddComboString(kRoot, ChordRootName(i));
        AddComboString(kBass, ChordRootName(i));
    }
    if (lib)
        for (int i = 0; i < lib->Tunings().GetCount(); ++i)
            if (const GuitarTuning* t = lib->Tunings().GetTuning(i))
                AddComboString(kTuning, std::string(t->name, strnlen(t->name, sizeof t->name)).c_str());
    for (int i = 0; i < kBaseFrets; ++i) AddComboString(kBaseFret, std::to_string(i).c_str());
    for (int i = 0; i < 4; ++i) {
        spellings[i] = lib ? lib->GetOption(i) : 0;
        for (int k = 0; k < kSpellings[i].count; ++k) AddComboString(kSpellings[i].control, LoadText(kSpellings[i].first + UINT(k)).c_str());
        SetComboSel(kSpellings[i].control, spellings[i]);
    }
    AddDrawnControl(kTrash, 0);
    if (!scoreFrame) {
        root = suffix = bass = tuning = baseFret = 0;
        flagByte = 0;
        // Library editing starts on the first frame. An empty library borrows the first frame of a
        // newly made one, and if that has none either, the working record stays all zeros.
        if (lib && lib->GetFrame(0)) {
            std::memcpy(working, lib->GetFrame(0), CGuitarFrame::kSize);
        } else if (CGuitarLib fresh; fresh.GetFrame(0)) {
            std::memcpy(working, fresh.GetFrame(0), CGuitarFrame::kSize);
        }
        root = Working().GetRoot();
        suffix = Working().GetChordType();
        bass = Working().GetBass();
        tuning = Working().GetTuning();
        baseFret = Working().GetBaseFret();
    } else {
        std::memcpy(working, scoreFrame, CGuitarFrame::kSize);
        root = Working().GetRoot();
        suffix = Working().GetChordType();
        bass = Working().GetBass();
        tuning = Working().GetTuning();
        baseFret = Working().GetBaseFret();
        flagByte = Working().IsNameOnly() ? 1 : 0;
        // A frame of the score is written back on OK, so the controls that change or save the
        // library, and those for its title and font, are hidden.
        for (int id : {int(kInsert), int(kReplace), int(kTitle), int(kFont), int(kTrash), int(kSaveAs), int(kSave), int(kNameLabel)})
            HideControl(id);
    }
    const std::string_view n = Working().GetName();
    // The name is a view that need not end in a zero, so the buffer is cleared first and the copy
    // stops one byte short of its end.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, n.data(), std::min<std::size_t>(n.size(), sizeof name - 1));
    // Needs the root, suffix, bass and tuning set above, as it compares each library frame with
    // them.
    BuildMatches(false);
    // Only a frame equal to the working one in every byte counts as selected. Among identical
    // frames the last one wins, and with none the selection stays -1.
    selection = -1;
    for (int i = 0; i < matchCount; ++i)
        if (lib && std::memcmp(lib->GetFrame(matches[i]), working, CGuitarFrame::kSize) == 0) selection = i;
    ShowFrame(-1);
    // The clip is loaded at opening, so a paste made before any copy brings back the frame the
    // dialog started with.
    std::memcpy(g_libraries.guitarFrameClip, working, CGuitarFrame::kSize);
    std::memcpy(g_libraries.guitarFrameClip + kClipName, name, sizeof name);
    EnableControl(kInsert, matchCount < kMaxMatches);
}

bool CGuitarFrameDlg::OnKey(UINT key, UINT flags) {
    switch (key) {
    // Control characters: 3 is Ctrl+C and 22 is Ctrl+V. The copy takes the working frame as it
    // stands, without reading the controls first.
    case 3:
        std::memcpy(g_libraries.guitarFrameClip, working, CGuitarFrame::kSize);
        std::memcpy(g_libraries.guitarFrameClip + kClipName, name, sizeof name);
        return true;
    case 22:
        // The type code is checked before the buffer is used as a frame. The key combos are not
        // changed by a paste, so the next StoreControls gives the pasted frame the root, suffix,
        // bass and tuning they show.
        if (reinterpret_cast<const CGuitarFrame*>(g_libraries.guitarFrameClip)->TypeCode() == CGuitarFrame::kType) {
            std::memcpy(working, g_libraries.guitarFrameClip, CGuitarFrame::kSize);
            std::memcpy(name, g_libraries.guitarFrameClip + kClipName, sizeof name);
            name[sizeof name - 1] = 0;
            Working().SetName(name);
            baseFret = Working().GetBaseFret();
            SetComboSel(kBaseFret, baseFret);
            SetText(kName, name);
            RedrawControl(kFretboard);
        }
        return true;
    case 28:
    case 29:
        if (matchCount > 0) {
            // Adding matchCount before taking 1 away keeps the remainder from going negative: with
            // 5 matches and selection 0, (0 + 5 - 1) % 5 gives 4. With nothing selected, a step
            // forward goes from -1 to the first match.
            selection = key == 29 ? (selection + 1) % matchCount : (selection + matchCount - 1) % matchCount;
            ShowFrame(selection);
            RedrawControl(kStrip);
        }
        return true;
    default: return CLibDlg::OnKey(key, flags);
    }
}

void CGuitarFrameDlg::ApplySpellings(int option) {
    CGuitarLib* lib = Library();
    if (!lib) return;
    // The options go into the library first because BuildChordName reads the spellings from there.
    for (int i = 0; i < 4; ++i) lib->SetOption(i, std::uint8_t(spellings[i]));
    // Only the frames of the changed group are renamed: the others keep their names as written.
    for (int i = 0; i < lib->GetCount(); ++i)
        if (CGuitarFrame* f = lib->GetFrame(i); f && SpellingGroup(lib, f->GetChordType()) == option) {
            // A copy is needed: the view points at the frame's own name, which SetName is about to
            // overwrite.
            const std::string old(f->GetName());
            f->SetName(BuildChordName(lib, f->GetRoot(), f->GetBass(), f->GetChordType(), old.c_str()));
        }
    StoreControls();
    // Tested after StoreControls, which has just refreshed the suffix from its combo. A working
    // frame outside the changed group keeps its name.
    if (SpellingGroup(lib, suffix) != option) return;
    const std::string renamed = BuildChordName(lib, root, bass, suffix, name);
    Working().SetName(renamed);
    std::memset(name, 0, sizeof name);
    std::memcpy(name, renamed.data(), std::min(renamed.size(), sizeof name - 1));
    SetText(kName, name);
    RedrawControl(kStrip);
}

void CGuitarFrameDlg::FillKeyCombos() {
    CGuitarLib* lib = Library();
    SetComboSel(kRoot, root);
    // The frame's suffix code is turned into its list position here; StoreControls goes the other
    // way with FindKey.
    SetComboSel(kSuffix, lib ? lib->Tunings().GetKey(suffix) : suffix);
    SetComboSel(kBass, bass);
    SetComboSel(kTuning, tuning);
    SetComboSel(kBaseFret, baseFret);
    SetText(kName, name);
}

// An index outside the matches loads nothing, so ShowFrame(-1) just brings the key fields, name
// and controls in line with whatever the working frame holds now.
void CGuitarFrameDlg::ShowFrame(int selected) {
    CGuitarLib* lib = Library();
    if (selected >= 0 && selected < matchCount && lib)
        if (const CGuitarFrame* f = lib->GetFrame(matches[selected])) std::memcpy(working, f, CGuitarFrame::kSize);
    root = Working().GetRoot();
    suffix = Working().GetChordType();
    bass = Working().GetBass();
    tuning = Working().GetTuning();
    baseFret = Working().GetBaseFret();
    const std::string_view n = Working().GetName();
    std::memset(name, 0, sizeof name);
    std::memcpy(name, n.data(), std::min<std::size_t>(n.size(), sizeof name - 1));
    FillKeyCombos();
    RedrawControl(kFretboard);
}

void CGuitarFrameDlg::UpdateFretsShown() {
    CGuitarFrame& w = Working();
    // At least four frets are shown, more when a string is stopped higher: frets up to 3 give 4, a
    // highest fret of 6 gives 6. Negative string values never raise the count.
    int frets = 4;
    for (int i = 0; i < w.GetStrings(); ++i) frets = std::max(frets, w.GetStringFret(i));
    w.SetFrets(frets);
}

void CGuitarFrameDlg::StoreControls() {
    CGuitarLib* lib = Library();
    char text[CGuitarFrame::kNameSize] = {};
    GetText(kName, text, sizeof text);
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, strnlen(text, sizeof name - 1));
    // A combo with no selection reports a negative index, which is taken as the first entry.
    root = std::max(0, GetComboSel(kRoot));
    const int position = std::max(0, GetComboSel(kSuffix));
    suffix = lib ? lib->FindKey(position) : position;
    bass = std::max(0, GetComboSel(kBass));
    tuning = std::max(0, GetComboSel(kTuning));
    baseFret = std::max(0, GetComboSel(kBaseFret));
    CGuitarFrame& w = Working();
    w.SetRoot(root);
    w.SetChordType(suffix);
    w.SetBass(bass);
    w.SetTuning(tuning);
    w.SetBaseFret(baseFret);
    w.SetName(name);
    UpdateFretsShown();
    if (lib) lib->UpdateSignature(w);
}

void CGuitarFrameDlg::BuildMatches(bool redraw) {
    matchCount = 0;
    if (CGuitarLib* lib = Library())
        for (int i = 0; i < lib->GetCount() && matchCount < kMaxMatches; ++i) {
            const CGuitarFrame* f = lib->GetFrame(i);
            if (f && f->GetTuning() == tuning && f->GetRoot() == root && f->GetChordType() == suffix && f->GetBass() == bass)
                matches[matchCount++] = std::int16_t(i);
        }
    // Pulls the selection back to the last match after the list has shrunk, or to -1 when the list
    // is empty.
    if (selection >= matchCount) selection = matchCount - 1;
    if (redraw) RedrawControl(kStrip);
}

void CGuitarFrameDlg::MakeDefaultFrame() {
    CGuitarFrame& w = Working();
    // Runs before the setters so that the keys chosen in the combos are written over the defaults.
    w.InitDefault();
    w.SetNameOnly(flagByte);
    w.SetRoot(root);
    w.SetChordType(suffix);
    w.SetBass(bass);
    w.SetTuning(tuning);
    w.SetBaseFret(0);
}

// Changing a key replaces the working frame. The first match is loaded if there is one; otherwise
// a default frame is made with the new keys and a name built from the suffix's own text, and
// nothing is selected.
void CGuitarFrameDlg::OnKeyCombo(int id) {
    StoreControls();
    selection = 0;
    BuildMatches(false);
    if (matchCount == 0) {
        selection = -1;
        MakeDefaultFrame();
        CGuitarLib* lib = Library();
        Working().SetName(BuildChordName(lib, root, bass, suffix, nullptr));
        if (id == kTuning && lib)
            if (const GuitarTuning* t = lib->Tunings().GetTuning(tuning)) Working().SetStrings(t->strings);
        ShowFrame(-1);
    } else {
        ShowFrame(0);
    }
    RedrawControl(kStrip);
}

void CGuitarFrameDlg::InsertOrReplace(bool replace) {
    StoreControls();
    CGuitarLib* lib = Library();
    if (!lib) return;
    if (replace) {
        // The index goes through matches because selection counts only the listed frames.
        if (selection >= 0 && selection < matchCount) lib->ReplaceItem(matches[selection], working);
    } else if (selection >= 0 && selection < matchCount) {
        // A new frame goes right behind the selected one in the library and becomes the selection.
        // As it carries the same keys, the rebuilt list shows it one place further on.
        lib->InsertItem(matches[selection] + 1, working);
        ++selection;
    } else if (lib->AddItem(working)) {
        // With nothing selected the frame is added to the library and taken to be the new last
        // match, at the position equal to the old count.
        selection = matchCount;
    }
    BuildMatches(true);
}

POINT CGuitarFrameDlg::FretboardOrigin() {
    RECT r;
    GetControlRect(kFretboard, &r);
    // The origin lies 40 below the control's centre, and 20 further left when a base fret is set.
    // Setting the base fret therefore moves the clickable areas along with the drawing.
    POINT o{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 40};
    if (Working().GetBaseFret() != 0) o.x -= 20;
    return o;
}

int CGuitarFrameDlg::FingerBoxHit(POINT at) {
    const POINT o = FretboardOrigin();
    const int count = Working().GetStrings();
    // The strings are centred on the origin: six strings span 5 * 20 = 100, so the first stands 50
    // to its left.
    const int left = o.x - std::max(0, count - 1) * kStep / 2;
    if (at.y < o.y + kFingerBoxTop || at.y >= o.y + kFingerBoxBottom) return -1;
    for (int k = 0; k < count; ++k) {
        const int x = left + k * kStep;
        // Each box is 16 wide, from x - 8 up to but not including x + 8, and a click in the 4-wide
        // gap between boxes hits none. DrawFretboard draws the boxes with the same bounds.
        if (at.x >= x - kStep / 2 + 2 && at.x < x + kStep / 2 - 2) return k;
    }
    return -1;
}

void CGuitarFrameDlg::OnFretboardClick(POINT at, bool shift) {
    CGuitarFrame& w = Working();
    if (const int box = FingerBoxHit(at); box >= 0) {
        CStdMenu menu;
        if (!menu.Load(kFingerMenu)) return;
        POINT p = at;
        ClientToScreen(&p);
        const int finger = menu.TrackSelect(p.x, p.y, w.GetFinger(box));
        // A negative result means no item was chosen, and the finger stays as it was.
        if (finger >= 0) {
            w.SetFinger(box, finger);
            RedrawControl(kFretboard);
        }
        return;
    }
    const POINT o = FretboardOrigin();
    const int count = w.GetStrings();
    // Starting half a step left of the first string gives each string a 20-wide column around it.
    // With six strings and the origin at 200, left is 140 and a click at 165 falls in column 1.
    const int left = o.x - std::max(0, count - 1) * kStep / 2 - kStep / 2;
    // The test for left comes first because integer division rounds toward zero: a click 5 to the
    // left would give -5 / 20 = 0 and count as the first string.
    const int s = at.x >= left ? (at.x - left) / kStep : -1;
    if (s >= 0 && s < count) {
        // Frets are stored with strings counted from the right, so in a six-string frame the
        // leftmost column is string 5. Finger numbers are indexed from the left, as the boxes are.
        const int string = count - 1 - s;
        const int top = o.y - kRowsTop;
        if (at.y >= top && at.y < top + kRows * kStep) {
            // Rows count down from 100 above the origin: a click 55 above it is 45 below the top,
            // row 2, and sets fret 2.
            const int row = (at.y - top) / kStep;
            int fret = row;
            if (row == 0) {
                const int old = w.GetStringFret(string);
                // The top row cycles a string through 0, -1 and -2 and back to 0. A string stopped
                // at a fret goes to 0 first.
                fret = old == 0 ? -1 : old == -1 ? -2 : 0;
            }
            w.SetStringFret(string, fret);
            // A click without Shift, or one in the top row, clears any barre the string had.
            w.SetBarreFret(string, shift && fret >= 1 ? fret : 0);
            UpdateFretsShown();
            RedrawControl(kFretboard);
        }
    }
    if (CGuitarLib* lib = Library()) lib->UpdateSignature(w);
}

POINT CGuitarFrameDlg::MatchPoint(int position) {
    RECT r;
    GetControlRect(kStrip, &r);
    // Matches fill rows of five: position 7 is column 2 of row 1, so its point is 30 + 120 = 150
    // right of and 50 + 58 = 108 below the control's corner.
    return POINT{r.left + kStripLeft + position % kStripColumns * kStripDx, r.top + kStripTop + position / kStripColumns * kStripDy};
}

int CGuitarFrameDlg::MatchHit(POINT at) {
    for (int i = 0; i < matchCount; ++i) {
        const POINT p = MatchPoint(i);
        // The point is the middle of the cell's lower edge: the cell reaches 18 to either side and
        // 30 upward.
        if (at.x >= p.x - kCellHalfWidth && at.x < p.x + kCellHalfWidth && at.y >= p.y - kCellHeight && at.y < p.y) return i;
    }
    return -1;
}

void CGuitarFrameDlg::OnStripClick(POINT at) {
    const int hit = MatchHit(at);
    if (hit < 0) {
        RedrawControl(kStrip);
        return;
    }
    selection = hit;
    RedrawControl(kStrip);
    // With a frame of the score open, a click only loads the match; dragging, which changes the
    // library, is left out.
    if (scoreFrame) {
        ShowFrame(hit);
        return;
    }
    const POINT p = MatchPoint(hit);
    const POINT end = DragOutline(RECT{p.x - kCellHalfWidth, p.y - kCellHeight, p.x + kCellHalfWidth, p.y}, kTrash);
    const int target = MatchHit(end);
    // The trash is tested first. A drop on the starting cell counts as a plain click and loads the
    // frame, and a drop anywhere else leaves the library as it is.
    if (ControlHolds(kTrash, end)) DeleteMatch(hit);
    else if (target >= 0 && target != hit) MoveMatch(hit, target);
    else if (target == hit) ShowFrame(hit);
    RedrawControl(kStrip);
}

void CGuitarFrameDlg::DeleteMatch(int match) {
    CGuitarLib* lib = Library();
    if (!lib || match < 0 || match >= matchCount) return;
    lib->RemoveItem(matches[match]);
    // Removing the last match moves the selection to the one before it, or to -1 if it was the
    // only one. Otherwise the selection's number is kept.
    if (match == matchCount - 1) selection = match - 1;
    BuildMatches(true);
}

void CGuitarFrameDlg::MoveMatch(int from, int to) {
    CGuitarLib* lib = Library();
    if (!lib || from < 0 || from >= matchCount || to < 0 || to >= matchCount) return;
    const CGuitarFrame* f = lib->GetFrame(matches[from]);
    if (!f) return;
    // The frame is copied out before the removal, since f points at the library's own item.
    std::memcpy(working, f, CGuitarFrame::kSize);
    // The target's library index as it was before the removal.
    const int place = matches[to];
    // The old index suits both directions. Moving item 2 onto item 5 first shifts the target down
    // to 4, and inserting at 5 puts the frame behind it; moving 5 onto 2 leaves the target at 2,
    // and the frame goes in before it.
    lib->RemoveItem(matches[from]);
    lib->InsertItem(place, working);
    selection = to;
    BuildMatches(true);
    ShowFrame(selection);
}

void CGuitarFrameDlg::OnControl(int id) {
    switch (id) {
    case kTitleChanged: SetText(kTitle, title); break;
    case IDOK:
        if (scoreFrame) {
            // Picks up a name still being typed, and the combos' state, before the record is
            // copied over the score's frame.
            StoreControls();
            std::memcpy(scoreFrame, working, CGuitarFrame::kSize);
        }
        break;
    case kRoot:
        // A new root brings the bass along, so the chord starts without a slash; a different bass
        // is chosen afterwards.
        SetComboSel(kBass, GetComboSel(kRoot));
        OnKeyCombo(kRoot);
        break;
    case kSuffix:
    case kBass:
    case kTuning: OnKeyCombo(id); break;
    case kStrip: {
        POINT at;
        GetPortMousePos(&at);
        OnStripClick(at);
        break;
    }
    case kInsert:
    case kReplace:
        if (matchCount < kMaxMatches) InsertOrReplace(id == kReplace);
        break;
    case kFretboard: {
        // Stores a typed name and the keys in the working frame before the click edits it.
        StoreControls();
        POINT at;
        GetPortMousePos(&at);
        ReadModifierKeys();
        OnFretboardClick(at, IsShiftDown());
        break;
    }
    case kMajor:
    case kMinor:
    case kAugmented:
    case kDiminished:
        for (int i = 0; i < 4; ++i)
            if (kSpellings[i].control == id) {
                // Must be set before ApplySpellings, which writes the spellings array into the
                // library.
                spellings[i] = std::max(0, GetComboSel(id));
                ApplySpellings(i);
            }
        break;
    case kFont:
        if (CGuitarLib* lib = Library()) {
            // The library's frame font, or the one frames draw with while it has none.
            FontRef font = lib->FrameFont().face != FontRef::kNoFace && lib->FrameFont().size ? lib->FrameFont() : chorddraw::FrameFont();
            if (ChooseFontRef(&font)) {
                lib->SetFrameFont(font);
                RedrawControl(kFretboard);
                RedrawControl(kStrip);
            }
        }
        break;
    case kBaseFret:
        baseFret = std::max(0, GetComboSel(kBaseFret));
        Working().SetBaseFret(baseFret);
        RedrawControl(kFretboard);
        break;
    default: break;
    }
    // Checked again after each control, since the action may have changed the number of matches.
    EnableControl(kInsert, matchCount < kMaxMatches);
    CLibDlg::OnControl(id);
}

void CGuitarFrameDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (a && id == kTrash) {
        DrawTrash(kTrash);
        return;
    }
    if (!a || (id != kStrip && id != kFretboard)) {
        CLibDlg::DrawControl(id);
        return;
    }
    RECT r;
    GetControlRect(id, &r);
    a->FillRectColor(r, kFrameWhite);
    a->DrawFieldFrame(r, false);
    if (id == kStrip)
        DrawStrip();
    else
        DrawFretboard();
    a->UseFontB();
}

void CGuitarFrameDlg::DrawStrip() {
    CArtist* a = GetArtist();
    CGuitarLib* lib = Library();
    if (!lib) return;
    a->PushColor();
    for (int i = 0; i < matchCount; ++i)
        if (const CGuitarFrame* f = lib->GetFrame(matches[i])) {
            const POINT p = MatchPoint(i);
            a->SetColor(i == selection ? kFrameRed : kFrameBlack);
            f->DrawDiagram(p.x, p.y, kStripScale, 0, true);
        }
    a->PopColor();
    a->SetColor(kFrameBlack);
}

void CGuitarFrameDlg::DrawFretboard() {
    CArtist* a = GetArtist();
    // The diagram without its finger numbers: they stand in the boxes under the strings.
    alignas(8) std::uint8_t copy[CGuitarFrame::kSize];
    std::memcpy(copy, working, sizeof copy);
    auto& shown = *reinterpret_cast<CGuitarFrame*>(copy);
    const int count = shown.GetStrings();
    // Only the copy loses its fingers; the boxes below read theirs from the working frame.
    for (int k = 0; k < count; ++k) shown.SetFinger(k, 0);
    const POINT o = FretboardOrigin();
    a->PushColor();
    a->SetColor(kFrameBlack);
    shown.DrawDiagram(o.x, o.y, kDiagramScale, 0, true);
    const int left = o.x - std::max(0, count - 1) * kStep / 2;
    a->UseFontB();
    for (int k = 0; k < count; ++k) {
        const int x = left + k * kStep;
        const RECT box{x - kStep / 2 + 2, o.y + kFingerBoxTop, x + kStep / 2 - 2, o.y + kFingerBoxBottom};
        a->DrawFieldFrame(box, false);
        const int finger = Working().GetFinger(k);
        // 5 is the thumb and is drawn as T, 1 to 4 as digits. Any other value, such as 0, leaves
        // the box empty.
        if (finger == 5)
            a->DrawTextCentered(x, box.bottom - 4, "T");
        else if (finger >= 1 && finger <= 4)
            a->DrawNumberCentered(x, box.bottom - 4, finger);
    }
    a->PopColor();
}

int SpellingGroup(CGuitarLib* lib, int suffix) {
    // The ranges below are positions in the suffix list, so the stored code is translated first.
    // Position 40 falls in the minor group, while 51 lies between two ranges and belongs to none.
    const int index = lib ? lib->Tunings().GetKey(suffix) : suffix;
    if (index == 0 || (index >= 52 && index <= 66)) return 0;
    if (index == 1 || (index >= 37 && index <= 50)) return 1;
    if (index == 2 || (index >= 67 && index <= 70)) return 3;
    if (index == 3 || index == 4) return 2;
    return -1;
}

std::string BuildChordName(CGuitarLib* lib, int root, int bass, int suffix, const char* name) {
    std::string text;
    if (name) {
        const char* p = name;
        // Skips the root letter and one accidental, then keeps the text up to the slash without
        // spaces: "Bb m7/D" leaves "m7". Root and bass are written anew at the end, so old ones in
        // the name don't matter.
        if (*p) ++p;
        if (*p == '#' || *p == 'b') ++p;
        for (; *p && *p != '/'; ++p)
            if (*p != ' ') text += *p;
    } else {
        for (char c : LoadText(9100 + suffix))
            if (c != ' ') text += c;
    }
    const int index = lib ? lib->Tunings().GetKey(suffix) : suffix;
    auto spelling = [&](int first, int option) { return LoadText(UINT(first + (lib ? lib->GetOption(option) : 0))); };
    const int group = SpellingGroup(lib, suffix);
    static constexpr int kFirst[4] = {9200, 9210, 9230, 9220};
    // The leading run of letters, '-' and '+' is replaced by the group's chosen spelling and the
    // rest is kept: with the spelling "M", "maj7" becomes "M7". A suffix in no group keeps its
    // text.
    if (group >= 0) {
        std::size_t rest = 0;
        while (rest < text.size() && (std::isalpha(static_cast<unsigned char>(text[rest])) || text[rest] == '-' || text[rest] == '+'))
            ++rest;
        text = spelling(kFirst[group], group) + text.substr(rest);
    }
    // These two suffixes can also hold a major sign in parentheses, which follows the major
    // option: with the spelling "maj", "m(M7)" becomes "m(maj7)". The leading part has already
    // been respelled by its own group.
    if (index == 39 || index == 48) {
        const std::size_t open = text.find('(');
        if (open != std::string::npos && open + 1 < text.size() && text[open + 1] == 'M') {
            std::size_t end = open + 1;
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
            text = text.substr(0, open + 1) + spelling(9200, 0) + text.substr(end);
        }
    }
    std::string result = ChordRootName(root) + text;
    if (bass != root) result += std::string("/") + ChordRootName(bass);
    return result;
}
