// The step-time entry window (see StepWnd.h): its keys, its controls and the insertion of what
// was entered at the document's insertion point.
#include "chrome/StepWnd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "chrome/ChordWnd.h"
#include "framework/Menu.h"
#include "framework/StringTable.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/ChordLib.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/ItemFactory.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "edit/TieTask.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "framework/DC.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "platform/PlatformGlobals.h"
#include "platform/Popup.h"
#include "platform/StdMenu.h"
#include "platform/Theory.h"
#include "view/ToolState.h"

namespace {

constexpr int kEntryName = 6098;   // the undo step of an entry
constexpr int kClearName = 57632;  // the undo step of a step back
constexpr int kTieName = 35300;    // the undo step of tying the last two notes
constexpr int kEndEditing = 4307, kEditDone = 4332;
// Added to the rest's value number 1 to 7, giving indexes 12 to 18 for NewItem's rest to be placed
// with.
constexpr int kRestValueBase = 11;
constexpr int kBeat = 480;  // the beat of tuplet grouping: a quarter
std::string LoadText(UINT id) {
    std::string s;
    fw::LoadStringResource(id, s);
    return s;
}

// Semitones above C for each letter, indexed by the letter's distance from 'a'.
constexpr int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // a to g

}  // namespace

// --- the position and pitch display ------------------------------------------------------------

void CNoteTimePane::Paint(const RECT& client) {
    // Three centred numbers stand at x 14, 39 and 64 with a period after the first two, and the
    // note name follows at 82. The pane computes nothing about the score: CStepWnd stores the
    // values in its fields and invalidates it.
    CArtist* a = GetArtist();
    CDC* dc = GetCurrentPort();
    if (!a || !dc) return;
    RECT r = client;
    dc->FillSolidRect(&r, fw::GetSysColor(COLOR_BTNFACE));
    dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    a->SetTextAndPenColor(RGB(0, 0, 0));
    a->UseFontA();
    const int values[3] = {bar, beat, tick};
    const int xs[3] = {14, 39, 64};
    for (int i = 0; i < 3; ++i) {
        a->DrawTextCentered(xs[i], 14, std::to_string(values[i]).c_str());
        if (i < 2) {
            a->UseFontB();
            a->DrawText(xs[i] + 10, 10 + 4, ".");
            a->UseFontA();
        }
    }
    std::string name;
    CTheory::AppendOctave(pitch, key, g_platform.noteNameStyle, name);
    a->DrawText(82, 14, name.c_str());
}

// --- the window --------------------------------------------------------------------------------

CStepWnd::CStepWnd() {
    stepEntry = 1;
    top = 30;
}

CStepWnd::~CStepWnd() = default;

bool CStepWnd::Create(CFrameWnd*) { return CreateBar(); }

bool CStepWnd::CreateControls() {
    if (!CNoteSize::CreateControls()) return false;
    if (!optionsButton.Create(this, RECT{4, 5, 56, 23}, kOptionsButton, false)) return false;
    optionsButton.SetText(LoadText(6099).c_str());
    if (!timePane.Create(this, RECT{60, 4, 168, 24}, 0, 0, 0, 0)) return false;
    if (!entryKindButton.Create(this, RECT{172, 2, 196, 26}, kEntryKindButton, kEntryKindStrip, 16, 16)) return false;
    entryKindButton.SetFlag(1);
    // Without tracking, the button sends its command on the press, so the pop-up of entry kinds
    // opens while the mouse button is still held.
    entryKindButton.SetTracking(false);
    entryKindButton.LoadImages(3);
    SetTimeDisplay(0, 0, 0);
    SetPitchDisplay(60, 0);
    return true;
}

// The input queue is emptied through an optional hook, so notes waiting from before are not
// entered at the first idle call. The kMoved command then reads the clef and key at the insertion
// point.
void CStepWnd::Show() {
    ShowBar();
    if (AppOps().clearInputQueue) AppOps().clearInputQueue();
    g_model.repitch = 0;
    OnCommandId(kMoved);
}

void CStepWnd::Hide() {
    if (!IsVisible()) return;
    if (AppOps().clearInputQueue) AppOps().clearInputQueue();
    HideBar();
}

void CStepWnd::Toggle() {
    if (IsVisible()) Hide();
    else Show();
}

// The score pointer is cached beside the document, so both must be set together here. A null
// document clears both, which Location and Blocked test for.
void CStepWnd::SetDocument(CZelDoc* doc) {
    document_ = doc;
    score_ = doc ? doc->GetScore() : nullptr;
}

ScoreLocation* CStepWnd::Location() const { return document_ ? &document_->location : nullptr; }

// What stepping back and clearing count as an entry depends on the kind: chords and guitar frames
// in the chord-symbol kind, notes and rests otherwise. Entering chord symbols therefore leaves the
// notes under them alone, and the other way round.
bool CStepWnd::IsEntry(const CBarItem* item) const {
    return entryKind == kChordSymbols ? item->IsChord() || item->IsGuitarFrame() : item->IsNoteOrRest();
}

bool CStepWnd::Blocked() const { return GetTransportState() != 0 || !document_ || !score_; }

bool CStepWnd::HandleKey(int ch, int) { return IsVisible() && OnKey(ch); }

// In the chord-symbol kind a visible chord window gets the key first; only a key it does not take
// is handled as a step-entry key.
bool CStepWnd::OnKey(int ch) {
    if (entryKind == kChordSymbols && chordWindow && chordWindow->IsVisible() && chordWindow->OnChordKey(ch))
        return true;
    return OnChar(ch);
}

// With no bar at the insertion point, the last known clef and key stay in use for spelling.
void CStepWnd::RefreshClefAndKey() {
    ScoreLocation* at = Location();
    if (!at || !at->trkBar) return;
    int clef = 0, key = 0;
    at->trkBar->GetClefAndKeyAt(0, &clef, &key);
    clefAtCursor = std::int16_t(clef);
    keyAtCursor = std::int16_t(key);
}

// Turns one key into an edit, a move or a change of settings, and returns true if it was consumed.
// A consumed key also writes the pitch back to the document's location and refreshes the display;
// an entry that fails still counts as consumed.
bool CStepWnd::OnChar(int ch) {
    if (!IsVisible() || Blocked()) return false;
    ScoreLocation& at = document_->location;
    document_->OnCommandRange(kEndEditing);
    auto enter = [&](bool advance) {
        // For a typed chord symbol the count is 0, which tells InsertChordSymbol to use the chosen
        // chord and not to name one from played keys. The row has the layout of a played note:
        // status 0x90 (MIDI note on), key, velocity and release velocity.
        chordCount = entryKind == kChordSymbols ? 0 : 1;
        chord[0][0] = 0x90;
        chord[0][1] = std::uint8_t(currentPitch);
        chord[0][2] = chord[0][3] = std::uint8_t(velocity);
        Insert(advance);
    };
    bool handled = true;
    if (ch >= 'a' && ch <= 'g') {
        // The letter replaces the pitch class within the current octave: at 62, 'g' gives 62 - 2 +
        // 7 = 67. It only chooses the pitch; nothing is entered until a key such as Enter.
        currentPitch = std::int16_t(currentPitch - currentPitch % 12 + kPitchClass[ch - 'a']);
        RefreshClefAndKey();
    } else {
        switch (ch) {
        case 13:
            enter(true);
            // Set after the entry, because the insertion tests the previous key. Key 3 and then
            // Enter puts both pitches into one chord: key 3 leaves the insertion point in place,
            // and Enter finds lastKey still 3, adds its head and moves on.
            lastKey = 13;
            break;
        case 3:
            enter(false);
            lastKey = 3;
            break;
        case 8:
            // Moving away ends chord building, so the next entry does not join a note left by key
            // 3.
            lastKey = 0;
            StepBack(true);
            break;
        case 28:
            lastKey = 0;
            StepBack(false);
            break;
        case 29:
            lastKey = 0;
            StepForward();
            break;
        case 30:
        case '#':
        case '+':
            currentPitch = std::int16_t(std::min(127, currentPitch + 1));
            entryKind = kNotes;
            break;
        case 31:
        case '-':
        case '@':
            currentPitch = std::int16_t(std::max(0, currentPitch - 1));
            entryKind = kNotes;
            break;
        case ' ': {
            lastKey = 0;
            if (entryKind == kChordSymbols) {
                StepForward();
                document_->SetModified(true);
                break;
            }
            const int kind = entryKind;
            // The kind is switched to rests only for this insertion, so that a space enters one
            // rest and the window then returns to what it was entering.
            entryKind = kRests;
            chordCount = 0;
            Insert(true);
            entryKind = kind;
            break;
        }
        case ';': OnCommandId(kOptionsBase + 6); break;
        // Value indexes 0 to 6 are plain and 7 to 13 the same values dotted, so the period
        // switches between them: 2 becomes 9, and 9 % 7 gives 2 again.
        case '.': SetValue(valueIndex < 7 ? valueIndex + 7 : valueIndex % 7); break;
        case '=':
        case 'R':
        case 'r': entryKind = entryKind == kRests ? kNotes : kRests; break;
        case 'O':
            // An octave step that would leave the MIDI range is undone by the loop: 5 goes to -7
            // and back to 5. The upward step works the same way at 127.
            currentPitch = std::int16_t(currentPitch - 12);
            while (currentPitch < 0) currentPitch = std::int16_t(currentPitch + 12);
            entryKind = kNotes;
            break;
        case 'o':
            currentPitch = std::int16_t(currentPitch + 12);
            while (currentPitch > 127) currentPitch = std::int16_t(currentPitch - 12);
            entryKind = kNotes;
            break;
        default:
            handled = CNoteSize::OnChar(ch);
            // Once the base class accepts a key, such as a note value, a window set to rests goes
            // back to notes.
            if (handled && entryKind == kRests) entryKind = kNotes;
            break;
        }
    }
    if (!handled) return false;
    at.pitch = currentPitch;
    SetPitchDisplay(currentPitch, keyAtCursor);
    return true;
}

// An option's command is kOptionsBase plus its position in the options menu, so the order of the
// menu resource and these cases must stay in step: position 6 ties the last two notes. Stem and
// accidental options come in pairs sharing one field; choosing the active one again returns it to
// 0.
void CStepWnd::OnCommandId(int id) {
    switch (id) {
    case kMoved:
        if (!document_) return;
        RefreshClefAndKey();
        // The bar window and the other views show the new place's thru setting at idle time.
        g_model.thruChangePending = true;
        return;
    case kOptionsButton: ShowOptionsMenu(); return;
    case kOptionsBase + 0: stemDirection = stemDirection == 1 ? 0 : 1; return;
    case kOptionsBase + 1: stemDirection = stemDirection == -1 ? 0 : -1; return;
    case kOptionsBase + 3: accidentalPreference = accidentalPreference == 1 ? 0 : 1; return;
    case kOptionsBase + 4: accidentalPreference = accidentalPreference == 2 ? 0 : 2; return;
    case kOptionsBase + 6: TieLastTwo(); return;
    case kOptionsBase + 7: CopyPrevious(false); return;
    case kOptionsBase + 8: CopyPrevious(true); return;
    case kOptionsBase + 10: transposeInput = transposeInput ? 0 : 1; return;
    case kEntryKindButton: ChooseEntryKind(); return;
    default: CNoteSize::OnCommandId(id); return;
    }
}

void CStepWnd::ShowOptionsMenu() {
    CStdMenu menu;
    if (!menu.Load(kOptionsMenu)) return;
    menu.SetCheck(0, stemDirection == 1);
    menu.SetCheck(1, stemDirection == -1);
    menu.SetCheck(3, accidentalPreference == 1);
    menu.SetCheck(4, accidentalPreference == 2);
    // The check is inverted: this item is ticked while played input is not transposed.
    menu.SetCheck(10, transposeInput == 0);
    // Copying the previous bar is for slashes only.
    if (entryKind != kSlashes)
        for (int p : {7, 8}) menu.DisableItem(p);
    POINT corner{0, optionsButton.height};
    optionsButton.ClientToScreen(&corner);
    const int p = menu.TrackSelect(corner.x, corner.y, -1);
    if (p >= 0) OnCommandId(kOptionsBase + p);
}

void CStepWnd::ChooseEntryKind() {
    CPopup popup;
    if (!popup.Init(5, 5, 23, 23, kEntryKindStrip, 16)) return;
    popup.selection = std::int16_t(entryKind);
    POINT corner{0, entryKindButton.height};
    entryKindButton.ClientToScreen(&corner);
    int chosen = -1;
    // The pop-up's cell number serves directly as the entry kind and as the image index in the
    // strip, so the three orders must agree. A cancelled pop-up, or a cell beyond the last kind,
    // changes nothing.
    if (!popup.Track(corner.x, corner.y, &chosen, false) || chosen < 0 || chosen > kChordSymbols) return;
    entryKind = chosen;
    entryKindButton.LoadImages(entryKind);
    entryKindButton.Invalidate();
}

void CStepWnd::SetTimeDisplay(int bar, int beat, int tick) {
    // IdleUpdate calls this over and over; comparing with the values last shown keeps the pane
    // from being repainted when nothing moved.
    if (bar == shownBar && beat == shownBeat && tick == shownTick) return;
    shownBar = bar;
    shownBeat = beat;
    shownTick = tick;
    timePane.bar = std::int16_t(bar);
    timePane.beat = std::int16_t(beat);
    timePane.tick = std::int16_t(tick);
    if (timePane.IsWindow()) timePane.Invalidate();
}

void CStepWnd::SetPitchDisplay(int pitch, int key) {
    if (pitch == shownPitch && key == shownKey && timePane.pitch == pitch) return;
    shownPitch = pitch;
    shownKey = key;
    timePane.pitch = std::int16_t(pitch);
    timePane.key = std::int16_t(key);
    if (timePane.IsWindow()) timePane.Invalidate();
}

// Polls for played chords while the transport is stopped and enters each one with an advance. It
// then brings the display into line with the insertion point and with settings changed from the
// keyboard.
void CStepWnd::IdleUpdate() {
    if (GetTransportState() == 0 && AppOps().collectChord) {
        chordCount = std::int16_t(AppOps().collectChord(chord));
        if (entryKind == kChordSymbols && chordCount == 1) {
            // A single played key stands for the major triad on it: 60 becomes 60, 64, 67. The
            // added keys are held at 127 at most.
            for (int i = 1; i < 3; ++i) {
                std::copy(chord[0], chord[0] + 4, chord[i]);
                chord[i][1] = std::uint8_t(std::min(127, chord[0][1] + (i == 1 ? 4 : 7)));
            }
            chordCount = 3;
        }
        if (chordCount > 0 && !Blocked()) Insert(true);
    }
    if (ScoreLocation* at = Location(); at && at->bar) {
        // The floor of 1 guards the two divisions below. With a beat of 480, time 1000 shows as
        // beat 1000 / 480 + 1 = 3, tick 40.
        const int beatLength = std::max(1, at->bar->GetBeatLength());
        const int t = int(at->time);
        SetTimeDisplay(at->barIndex + 1, t / beatLength + 1, t % beatLength);
    }
    // Keys change entryKind without touching the button, so its image is brought up to date here.
    if (entryKindButton.IsWindow() && entryKindButton.imageIndex != entryKind) {
        entryKindButton.LoadImages(entryKind);
        entryKindButton.Invalidate();
    }
    SetPitchDisplay(currentPitch, keyAtCursor);
}

// --- entering ----------------------------------------------------------------------------------

double CStepWnd::GetStepTicks() {
    ScoreLocation* at = Location();
    if (wholeBar && at && at->bar) return at->bar->GetLength();
    double t = nominalTicks;
    if (tupletOn && tupletCount > 0) t = t * tupletBase / tupletCount;
    return t;
}

// Wraps an entry made from a key or from played notes. PrepareInsert does the undo step and the
// change itself; only when it succeeds is the insertion point carried over the bar line, the
// document marked modified and the windows told.
bool CStepWnd::Insert(bool advance) {
    ScoreLocation* at = Location();
    if (!at || !at->bar || !at->trkBar) return false;
    document_->OnCommandRange(kEndEditing);
    at->position = at->bar->TickToFraction(int(at->time), false);
    at->trkBar->SetCurrent();
    // The entry respaces its bars, whose syllables measure through the current port: a typed
    // key or a played note comes without one.
    MeasuringPortScope port;
    const bool ok = PrepareInsert(advance);
    at->pitch = currentPitch;
    if (ok) {
        SyncInsertionPoint(false);
        document_->SetModified(true);
        document_->NotifyWindows(1, kEditDone);
    }
    return ok;
}

// The bar an entry of `length` ticks at the insertion point reaches, counted past the last bar
// when it needs bars appended.
static int LastBarReached(CScore& score, int bar, double time, double length) {
    const int count = score.GetBarCount();
    double t = time;
    int b = bar;
    // Bars past the end do not exist yet and are counted as 1920 ticks, four quarters of 480.
    auto lengthOf = [&](int i) { return i < count ? std::max(1, score.GetBar(i)->GetLength()) : 1920; };
    if (int(t) >= lengthOf(b)) {
        t = 0;
        ++b;
    }
    t += length;
    // From time 1440 in a 1920-tick bar, a length of 960 gives 2400, so the next bar is reached at
    // 480. Landing exactly on the end, 1440 + 480, also counts the next bar, because the insertion
    // point goes there. The limit of 64 bars past the end bounds the loop.
    while (int(t) >= lengthOf(b) && b < count + 64) {
        t -= lengthOf(b);
        ++b;
    }
    return b;
}

// Runs one entry as a single undo step. The order matters: a played chord is named first, then the
// bars are saved, and only then is the score touched. From that point every failure goes through
// `fail`, which puts the saved state back.
bool CStepWnd::PrepareInsert(bool advance) {
    ScoreLocation& at = document_->location;
    CScore& score = *score_;
    const int kind = entryKind;
    // Played notes in the chord-symbol kind are named first: an unknown chord enters nothing.
    if (kind == kChordSymbols && chordCount > 0) {
        // Lowest key first (the buffer's rows moved whole).
        const int n = std::min<int>(chordCount, kMaxChord);
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && chord[j][1] < chord[j - 1][1]; --j)
                for (int b = 0; b < 4; ++b) std::swap(chord[j][b], chord[j - 1][b]);
        int root = 0, bass = 0, code = 0;
        // The names found here are thrown away; the call only decides whether to go on, before an
        // undo step exists. InsertChordSymbol names the chord again for its own use.
        if (!NameChord(&root, &bass, &code)) return false;
    }
    const double step = GetStepTicks();
    const int lastBar = score.GetBarCount() - 1;
    const int reached = LastBarReached(score, at.barIndex, at.time, advance ? step : 0);
    // The bars the entry reaches on every track of the score; appended bars change the bar
    // count, so the step then keeps the score's structure as well.
    CScoreTask* task = score.NewUndoTask(kEntryName, 0, at.barIndex, score.GetTrackCount() - 1, std::min(reached, lastBar));
    if (task && reached > lastBar && !task->SaveAll()) {
        document_->DropNewestUndo();
        task = nullptr;
    }
    if (!task) {
        ReportErrorCode(kErrOutOfMemory);
        return false;
    }
    // Only appended bars change the layout that the undo must lay out again.
    task->SetLayoutChanged(reached > lastBar);
    auto fail = [&] {
        // The snapshot has to be swapped back before the step is dropped, since it holds the only
        // copy of the old bars. The task is not used after this.
        task->SwapSnapshot();
        document_->DropNewestUndo();
        ReportErrorCode(kErrOutOfMemory);
        return false;
    };
    CBar* bar = at.bar;
    // An insertion point resting at the end of its bar means the start of the next one, so the
    // entry moves there first, appending a bar when it was in the last.
    if (int(at.time) >= bar->GetLength()) {
        at.time = 0;
        at.position = 0;
        if (at.barIndex >= lastBar && !score.AppendBar(false)) return fail();
        document_->SetCurrentBar(at.barIndex + 1, false);
    }
    // Fetched only after the possible move to the next bar, so that the entry does not go into the
    // bar just left.
    CTrkBar* tb = at.trkBar;
    if (!tb) return fail();
    // An advancing entry replaces what starts in its span. After key 3 nothing is cleared, because
    // the note at this place is the one the new heads must join.
    if (advance && lastKey != 3 && int(at.time) < at.bar->GetLength()) ClearSpan(tb, int(at.time), int(step));
    tb->SetCurrent();
    if (!(kind == kChordSymbols ? InsertChordSymbol(advance) : InsertNotes(advance, kind))) return fail();
    task->Redraw();
    return true;
}

// Tries the library first; if the chord is unknown, asks for it with RequestChord and looks again.
// False means it still has no name, and the caller then enters nothing.
bool CStepWnd::NameChord(int* root, int* bass, int* code) {
    CChordLib* lib = g_platform.chordLib;
    const int n = std::min<int>(chordCount, kMaxChord);
    if (!lib || n <= 0) return false;
    int keys[kMaxChord];
    for (int i = 0; i < n; ++i) keys[i] = chord[i][1];
    if (lib->IdentifyChord(keys, n, root, bass, code) >= 0) return true;
    lib->RequestChord(n, keys, true);
    return lib->IdentifyChord(keys, n, root, bass, code) >= 0;
}

// Builds a chord symbol, or a guitar frame when frames are in use, in the scratch buffer and has
// the bar take a copy. Played keys replace the chord choice in g_toolState; with none, the choice
// already there is used.
bool CStepWnd::InsertChordSymbol(bool advance) {
    ScoreLocation& at = document_->location;
    CTrkBar* tb = at.trkBar;
    if (chordWindow) chordWindow->ApplyChord();
    ToolState& current = g_toolState;
    const int n = std::min<int>(chordCount, kMaxChord);
    RefreshClefAndKey();
    // A pitch class spelled in the key at the cursor, as a spelled root index.
    auto spelled = [this](int pitch, int* accidental) {
        SpelledNote note;
        CTheory::SpellPitch(pitch % 12, keyAtCursor, note);
        *accidental = note.accidental == 3 ? 0 : note.accidental;
        return EncodeChordRoot(note.step, *accidental);
    };
    // A played chord sounds as played; a typed one at the palette's velocity.
    const int velocityOf = velocityMode == 0 || n == 0 ? velocity : chord[0][2];
    // The item is built over this zeroed member buffer, which the next entry reuses. The bar gets
    // its own copy from InsertCopy, so no pointer to the scratch item may be kept.
    std::memset(scratch, 0, sizeof scratch);
    CGuitarLib* lib = g_platform.guitarLib;
    const bool frames = chordWindow ? chordWindow->guitarFrames != 0 : lib && lib->mode != 0;
    CBarItem* item = nullptr;
    if (!frames) {
        if (n > 0) {
            int root = 0, bass = 0, code = 0, accidental = 0, bassAccidental = 0;
            if (!NameChord(&root, &bass, &code)) return false;
            current.chordKey = std::uint16_t(code);
            current.chordRoot = std::int16_t(spelled(root, &accidental));
            // A bass equal to the root is stored as -1, which `hasBass` below reads as no separate
            // bass.
            current.chordBass = bass == root ? std::int16_t(-1) : std::int16_t(spelled(bass, &bassAccidental));
        }
        auto* c = static_cast<CChord*>(ConstructClass(CChord::kType, scratch));
        if (!c) return false;
        int letter = 0, accidental = 0, semitone = 0, bassLetter = 0, bassAccidental = 0;
        DecodeChordRoot(current.chordRoot, &letter, &accidental, &semitone);
        const bool hasBass =
            current.chordBass >= 0 && DecodeChordRoot(current.chordBass, &bassLetter, &bassAccidental, &semitone);
        c->InitNew(current.chordKey, std::max(letter, 0), accidental, std::max(bassLetter, 0), bassAccidental, hasBass,
                   current.chordBassBelow != 0);
        c->SetDuration(playedDuration);
        c->SetVelocity(velocityOf);
        item = c;
    } else {
        auto* f = static_cast<CGuitarFrame*>(ConstructClass(CGuitarFrame::kType, scratch));
        if (!f) return false;
        // The new frame's own offsets are kept here and put back after the library frame's bytes
        // are copied in.
        const int x = f->GetXOffset(), y = f->GetYOffset();
        const CGuitarFrame* source = nullptr;
        int rootAccidental = 0;
        if (n > 0) {
            int keys[kMaxChord];
            for (int i = 0; i < n; ++i) keys[i] = chord[i][1];
            current.chordRoot = std::int16_t(spelled(keys[0], &rootAccidental));
            int index = lib ? lib->FindChordFromNotes(keys, n) : -1;
            // Played keys that match no frame fall back on the frame chosen in the palette, with
            // its index held to the last one in the library.
            if (index < 0 && lib && lib->GetCount() > 0 && current.chordIndex >= 0)
                index = std::min<int>(current.chordIndex, lib->GetCount() - 1);
            if (lib && index >= 0) source = lib->GetFrame(index);
        } else if (current.chordFramePending) {
            source = reinterpret_cast<const CGuitarFrame*>(current.chordFrame);
        } else if (lib && current.chordIndex >= 0) {
            source = lib->GetFrame(current.chordIndex);
        }
        if (source) {
            // Only the bytes from kScale on come from the source, so the leading fields set up by
            // ConstructClass stay those of the new item. The selection flag is cleared next, as
            // the source may have been selected.
            std::memcpy(scratch + rec::kScale, reinterpret_cast<const std::uint8_t*>(source) + rec::kScale,
                        CGuitarFrame::kSize - rec::kScale);
            f->SetFlagsB(std::uint8_t(f->FlagsB() & ~CBarItem::kSelectedBit));
            if (rootAccidental == CTheory::kFlat) f->Respell(g_platform.noteNameStyle == CTheory::kGerman);
        } else {
            // With no source the frame is an empty grid of six strings and four frets.
            f->SetStrings(6);
            f->SetFrets(4);
        }
        f->SetCapo(score_->capoFret);
        f->SetTabMode(score_->capoMode);
        f->SetNameOnly(current.chordTextOnly ? 1 : 0);
        f->SetBassBelow(current.chordBassBelow ? 1 : 0);
        f->SetXOffset(x);
        f->SetYOffset(y);
        f->SetDuration(playedDuration);
        f->SetVelocity(velocityOf);
        f->SetFlagsA(std::uint8_t(f->FlagsA() | CBarItem::kFlag8Bit1));
        item = f;
    }
    const int t = int(at.time);
    item->SetVoice(at.voice);
    item->SetPositionField(tb->TickToFraction(t));
    item->SetTimeField(std::int16_t(t));
    CBarItem* placed = tb->InsertCopy(item);
    if (!placed) return false;
    tb->MeasureItems();
    if (advance) StepForward();
    return true;
}

// Removes the voice's entries that start in the half-open span: time 480 and length 480 take those
// at 480 to 959 and leave one at 960. A longer note that began earlier is not touched. Items are
// gathered first and marked afterwards, so the walk is not disturbed.
void CStepWnd::ClearSpan(CTrkBar* tb, int time, int length) {
    const int voice = document_->location.voice;
    std::vector<CBarItem*> gone;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        const int t0 = item->TimeField();
        if (IsEntry(item) && item->VoiceField() == voice && t0 >= time && t0 < time + length) gone.push_back(item);
    });
    if (entryKind == kChordSymbols) {
        // Chord symbols are only marked; the attachment and recalculation work of RemoveEntries is
        // for notes and rests.
        for (CBarItem* item : gone) item->MarkRemoved();
        return;
    }
    RemoveEntries(tb, gone);
}

void CStepWnd::RemoveEntries(CTrkBar* tb, const std::vector<CBarItem*>& gone) {
    if (gone.empty()) return;
    for (CBarItem* item : gone) {
        if (item->IsNote()) {
            CBarItem* attached[64];
            // Attached items of these three kinds go with their note, up to 64 of each.
            for (int kind : {0, 1, 5}) {
                const int n = tb->GetAttachedItems(item, attached, 64, kind);
                for (int i = 0; i < n; ++i) attached[i]->MarkRemoved();
            }
        }
        item->MarkRemoved();
    }
    // A second pass, run once everything is marked, so that attachments are updated against the
    // final set of removals. The marked items must still be readable here.
    for (CBarItem* item : gone) tb->UpdateAttachedItems(item);
    tb->Recalc(0);
}

// Tuplet entries of the voice up to the time, grouped by beat (an entry on a beat starts a new
// group): when the entry's group holds two or more of its tuplet and one of them is a quarter or
// longer, the group gets one tuplet bracket in place of any it had. False when it cannot be added.
static bool BracketBeatGroup(CTrkBar* tb, int voice, int time, int count, int base) {
    constexpr std::size_t kMaxGroup = 17;
    std::vector<CBarItem*> group;
    bool long_ = false;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!item->IsNoteOrRest() || item->VoiceField() != voice || item->TimeField() > time) return;
        // Quarter triplets at 0, 320 and 640 form one group, since neither 320 nor 640 is a
        // multiple of 480. The entry at 320 brings the first bracket, and the one at 640 replaces
        // it with a bracket over all three.
        if (item->TimeField() % kBeat == 0) {
            group.clear();
            long_ = false;
        }
        if (entry::TupletCount(item) != count || group.size() >= kMaxGroup) return;
        group.push_back(item);
        const int value = static_cast<CRawNote*>(item)->NoteValue();
        long_ |= value >= 1 && value <= 3;
    });
    // A single entry, or a group made up of shorter values, needs no bracket here; that is
    // success, not failure.
    if (group.size() < 2 || !long_) return true;
    // The group's old bracket goes; the new one is fitted over the whole group.
    std::vector<CBarItem*> old;
    // Several members can share one bracket, so each bracket is listed once before it is removed.
    for (CBarItem* item : group)
        if (CBarItem* tuplet = tb->FindTupletOfNote(item, false);
            tuplet && std::find(old.begin(), old.end(), tuplet) == old.end())
            old.push_back(tuplet);
    for (CBarItem* tuplet : old) tuplet->MarkRemoved();
    if (!AddEntryTupletOver(tb, group.data(), int(group.size()), count, base)) return false;
    tb->RecalcTimes(nullptr, nullptr);
    return true;
}

// A head's staff position and accidental from its pitch in the key, a black key spelled with
// a sharp (preference 1) or a flat (2) whatever the key would write.
static void SpellHeadPreferring(NoteHead& head, int clef, int key, int preference) {
    // The key's spelling is applied first and stays for white keys or when there is no preference.
    // In the table -1 marks the black keys and the other numbers are steps counted from C.
    CRawNote::SpellHead(head, clef, key);
    constexpr int kStepOfWhite[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    const int pitch = head.Pitch();
    if ((preference != 1 && preference != 2) || kStepOfWhite[pitch % 12] >= 0) return;
    // Pitch 61 with preference 1 is written from 60 as C sharp, and with preference 2 from 62 as D
    // flat.
    const int natural = preference == 1 ? pitch - 1 : pitch + 1;
    if (natural < 0 || natural > 127) return;
    const int wanted = preference == 1 ? CTheory::kSharp : CTheory::kFlat;
    const int step = kStepOfWhite[natural % 12];
    head.SetPosition(g_theory.PitchToStaffPos(natural, clef, 0));
    // No accidental is written when the key signature already gives that step the wanted one.
    head.SetAccidental(CTheory::GetStepAccidental(step, key) == wanted ? 0 : wanted);
}

bool CStepWnd::InsertNotes(bool advance, int kind) {
    // `at` is a copy filled in as the description that PlaceAt reads, while `live` is the
    // document's own location. The document's time and pitch change only near the end, once the
    // entry has succeeded.
    ScoreLocation at = document_->location;
    ScoreLocation& live = document_->location;
    CTrkBar* tb = live.trkBar;
    CTrack* track = live.track;
    const int t = int(live.time);
    const int voice = live.voice;
    const int dotted = valueIndex > 6 ? 1 : 0;
    // Brings the index to a value number from 1 to 7, the dot being kept apart: index 2 gives 3,
    // and index 9 gives 10 - 7 = 3 with one dot. A whole-bar entry takes value 1.
    int value = wholeBar ? 1 : valueIndex + 1;
    if (value > 7) value -= 7;
    at.time = t;
    at.position = tb->TickToFraction(t);
    at.noteValue = std::int16_t(value);
    at.dots = std::int16_t(dotted);
    at.tupletCount = std::int16_t(tupletOn ? tupletCount : 0);
    at.tupletSpace = std::int16_t(tupletOn ? tupletBase : 0);
    at.playDuration = std::uint16_t(std::clamp<int>(playedDuration, 0, 65535));
    at.slashRequest = kind == kSlashes ? 1 : 0;
    at.rhythmRequest = kind == kRhythmSlashes ? 1 : 0;
    at.track = track;
    at.smallNote = 0;
    at.accidental = 0;
    const double step = GetStepTicks();
    RefreshClefAndKey();
    CBarItem* entered = nullptr;

    if (kind == kRests) {
        at.noteValueIndex = std::int16_t(kRestValueBase + value);
        at.staffPosition = 0;
        at.placementFlag = 0;
        entered = tb->NewItem(CRest::kType, t);
        if (!entered) return false;
        entered->PlaceAt(at);
    } else {
        // Stem 2 serves the down setting and also slashes on automatic; only ordinary notes on
        // automatic ask the track for the voice's stem.
        int stem = 2;
        if (stemDirection == 0 && kind == kNotes) stem = track ? track->GetVoiceStem(voice) : 0;
        else if (stemDirection == 1) stem = 1;
        // The keys as written: raised by the track's transposition when the score shows it.
        std::vector<std::array<std::uint8_t, 4>> keys;
        for (int i = 0; i < std::min<int>(chordCount, kMaxChord); ++i) {
            std::array<std::uint8_t, 4> k{chord[i][0], chord[i][1], chord[i][2], chord[i][3]};
            if (transposeInput && track && track->IsTransposedDisplay())
                k[1] = std::uint8_t(std::clamp(k[1] + track->GetTransposition(), 0, 127));
            keys.push_back(k);
        }
        CBarItem* note = nullptr;
        // When the insertion point stays put, or did so last time, the new keys join the voice's
        // note at this time. Keys it already holds are dropped, so no pitch appears twice; if none
        // remain, nothing is added but the insertion point still moves as asked.
        if (!advance || lastKey == 3) {
            note = tb->FindItemOfKindAt(voice, t, CNote::kType, -1);
            if (note) {
                auto* raw = static_cast<CRawNote*>(note);
                keys.erase(std::remove_if(keys.begin(), keys.end(),
                                          [raw](const std::array<std::uint8_t, 4>& k) {
                                              for (int h = 0; h < raw->HeadCountField(); ++h)
                                                  if (raw->Head(h)->Pitch() == k[1]) return true;
                                              return false;
                                          }),
                           keys.end());
            }
        }
        auto velocities = [&](const std::array<std::uint8_t, 4>& k, ScoreLocation& l) {
            // In velocity mode 0 the window's velocity and a release of 64 are used; otherwise
            // each key keeps the velocities it was played with.
            l.velocity = velocityMode == 0 ? std::uint8_t(velocity) : k[2];
            l.release = velocityMode == 0 ? std::uint8_t(64) : k[3];
        };
        if (!keys.empty()) {
            std::size_t first = 0;
            // The first key creates the note when there is none to join; the remaining keys are
            // added below as further heads.
            if (!note) {
                at.pitch = keys[0][1];
                at.stemDirection = stem;
                velocities(keys[0], at);
                note = tb->NewItem(CNote::kType, t);
                if (!note) return false;
                note->PlaceAt(at);
                note->SetPositionField(tb->TickToFraction(t));
                SpellHeadPreferring(*static_cast<CRawNote*>(note)->Head(0), clefAtCursor, keyAtCursor,
                                    accidentalPreference);
                first = 1;
            }
            const int add = int(keys.size() - first);
            if (add > 0) {
                const int had = static_cast<CRawNote*>(note)->HeadCountField();
                // The note may come back at another address, so the old pointer must be dropped
                // and raw pointers taken anew. The old head count is read before the call, because
                // the new heads start at that index.
                note = tb->ResizeNote(note, nullptr, add);
                if (!note) return false;
                auto* raw = static_cast<CRawNote*>(note);
                for (int i = 0; i < add; ++i) {
                    const auto& k = keys[first + std::size_t(i)];
                    NoteHead* h = raw->Head(had + i);
                    // New heads start as copies of head 0 to share its look, and then get their
                    // own pitch, velocities and spelling. The selection bit is cleared so that the
                    // copy does not inherit it.
                    std::memcpy(static_cast<void*>(h), raw->Head(0), NoteHead::kSize);
                    h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
                    h->SetPitch(k[1]);
                    h->SetDuration(at.playDuration);
                    ScoreLocation l;
                    velocities(k, l);
                    h->SetByte(NoteHead::kVelocity, l.velocity);
                    h->SetByte(NoteHead::kRelease, l.release);
                    SpellHeadPreferring(*h, clefAtCursor, keyAtCursor, accidentalPreference);
                }
            }
            auto* raw = static_cast<CRawNote*>(note);
            // The chord is laid out only after its last head is in, and the stem is updated on the
            // finished layout.
            raw->LayoutChord();
            raw->UpdateStem(stem, false);
            entered = note;
        }
    }

    // A note or rest that runs over the bar line goes on, tied, in the following bars.
    std::vector<CTrkBar*> touched{tb};
    // At time 1440 a step of 960 in a 1920-tick bar ends at 2400 and has to be split; one that
    // ends exactly at 1920 does not. The missing bars are appended first, so that the continuation
    // has somewhere to go.
    if (entered && advance && t + step > tb->GetMeterLength()) {
        const int needed = LastBarReached(*score_, live.barIndex, t, step);
        while (score_->GetBarCount() <= needed)
            if (!score_->AppendBar(false)) return false;
        if (!tb->InsertAcrossBars(entered)) return false;
        for (int b = live.barIndex + 1; b <= needed && b < score_->GetBarCount(); ++b)
            touched.push_back(score_->GetTrkBar(live.trackIndex, b));
    }
    for (CTrkBar* bar : touched) {
        // Each bar the entry ran into is finished in the same order: gaps or times, then
        // accidentals, then beams.
        if (!bar) continue;
        bar->SetCurrent();
        // The voice's gaps take rests (not while a rest is entered); the times follow.
        if (g_entry.autoRests && kind != kRests) {
            if (!bar->FillGaps(voice, false, false, true)) return false;
        } else {
            bar->RecalcTimes(nullptr, nullptr);
        }
        bar->RecalcAccidentals();
        // Beaming starts at the entry's time in its own bar and from 0 in the bars it continues
        // into.
        if (g_entry.autoBeam) bar->Rebeam(voice, bar == tb ? t : 0);
        else bar->Recalc(0);
    }
    tb->SetCurrent();
    // An entry on a beat starts a new group and stands alone in it, so the bracket check is
    // skipped there.
    if (entered && at.tupletCount > 0 && t % kBeat != 0 && !BracketBeatGroup(tb, voice, t, at.tupletCount, at.tupletSpace))
        return false;
    // Time may now equal or pass the bar's length; SyncInsertionPoint, called by Insert, carries
    // it into the next bar.
    live.time = advance ? t + step : t;
    live.pitch = currentPitch;
    if (g_entry.autoSpacing) score_->UpdateBarLayout(live.barIndex);
    return true;
}

void CStepWnd::StepForward() {
    ScoreLocation* at = Location();
    if (!at) return;
    at->time += GetStepTicks();
    SyncInsertionPoint(false);
}

// Brings the insertion point back inside a bar after its time has grown: time 2400 in a 1920-tick
// bar becomes 480 in the next. A bar is appended when the last one is passed. Afterwards the
// position, clef and key are read again, since they may differ in the new bar.
void CStepWnd::SyncInsertionPoint(bool moved) {
    ScoreLocation* at = Location();
    if (!at || !score_ || !at->bar) return;
    int b = at->barIndex;
    while (int(at->time) >= score_->GetBar(b)->GetLength()) {
        at->time -= score_->GetBar(b)->GetLength();
        if (b + 1 >= score_->GetBarCount() && !score_->AppendBar(true)) break;
        ++b;
        moved = true;
    }
    if (moved) {
        document_->SetCurrentBar(b, false);
        document_->ShowInsertionPoint(b, false);
    }
    if (at->bar) at->position = at->bar->TickToFraction(int(at->time), false);
    RefreshClefAndKey();
}

// Moves to the voice's latest entry before the insertion point and, if asked, clears from there.
// With no earlier entry in the bar searched, the target is that bar's start. At the very start of
// the score nothing happens.
void CStepWnd::StepBack(bool remove) {
    ScoreLocation* at = Location();
    if (!at || !at->trkBar) return;
    const int t = int(at->time);
    if (t == 0 && at->barIndex == 0) return;
    const int searched = t == 0 ? at->barIndex - 1 : at->barIndex;
    // From the start of a bar the whole previous bar is searched, so the limit is set above its
    // entry times.
    const int limit = t == 0 ? 32767 : t;
    CTrkBar* tb = score_->GetTrkBar(at->trackIndex, searched);
    if (!tb) return;
    int target = 0;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (IsEntry(item) && item->VoiceField() == at->voice && item->TimeField() < limit)
            target = std::max<int>(target, item->TimeField());
    });
    CScoreTask* task = score_->NewUndoTask(kClearName, at->trackIndex, searched, at->trackIndex, at->barIndex);
    if (!task) return;
    task->SetLayoutChanged(false);
    const bool back = searched != at->barIndex;
    // The bar is changed before the time is set, so that the target time belongs to the bar
    // searched.
    if (back) document_->SetCurrentBar(searched, false);
    at->time = target;
    SyncInsertionPoint(back);
    if (remove) {
        // The respacing measures the bar's syllables: a key comes without a port.
        MeasuringPortScope port;
        // The span cleared has the length of the current step, not of the entry found: with a
        // short entry under a longer step, entries following it within the step go too.
        ClearSpan(at->trkBar, target, int(GetStepTicks()));
        if (g_entry.autoSpacing) score_->UpdateBarLayout(at->barIndex);
        document_->SetModified(true);
        document_->NotifyWindows(1, kEditDone);
    }
    task->Redraw();
}

// The live note of the voice at the time and column.
static CRawNote* NoteAt(CTrkBar* tb, int voice, int time, int x) {
    CRawNote* found = nullptr;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!found && item->IsNote() && item->VoiceField() == voice && item->TimeField() == time &&
            item->PositionField() == x)
            found = static_cast<CRawNote*>(item);
    });
    return found;
}

// Finds the last two notes of the voice before the insertion point and ties them as one undo step.
// The search covers the current bar and the two before it; with fewer than two notes it does
// nothing.
void CStepWnd::TieLastTwo() {
    ScoreLocation* at = Location();
    if (!at || !at->trkBar || !score_) return;
    struct Found {
        int bar, time, x;
    };
    std::vector<Found> found;
    const int track = at->trackIndex, voice = at->voice, time = int(at->time);
    for (int b = std::max(0, at->barIndex - 2); b <= at->barIndex; ++b) {
        CTrkBar* tb = score_->GetTrkBar(track, b);
        if (!tb) continue;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            // Earlier bars count in full, the current bar only up to the insertion point. Bar,
            // time and column are kept instead of a pointer, so NoteAt can find the note again
            // after the save.
            if (item->IsNote() && item->VoiceField() == voice && (b < at->barIndex || item->TimeField() < time))
                found.push_back({b, item->TimeField(), item->PositionField()});
        });
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.bar != b.bar ? a.bar < b.bar : a.time < b.time; });
    if (found.size() < 2) return;
    const Found first = found[found.size() - 2], second = found.back();
    auto* task = new (std::nothrow) CAddTieTask;
    if (!task) return;
    task->Attach(document_, kTieName, 0);
    // The task belongs to this function until PushUndo takes it, so each early way out from here
    // deletes it.
    if (!task->SaveTrackBarRange(track, first.bar, track, second.bar)) {
        delete task;
        return;
    }
    // The save may have given the bars runs of their own: the notes are found again.
    CTrkBar* firstBar = score_->GetTrkBar(track, first.bar);
    CTrkBar* secondBar = score_->GetTrkBar(track, second.bar);
    CRawNote* a = NoteAt(firstBar, voice, first.time, first.x);
    CRawNote* b = NoteAt(secondBar, voice, second.time, second.x);
    if (!a || !b || task->TieNotes(track, firstBar, a, secondBar, b) == 0) {
        delete task;  // nothing was tied: the score is as it was
        return;
    }
    document_->PushUndo(task);
    task->AddItemRect(firstBar);
    task->AddItemRect(secondBar);
    task->Redraw();
    // The insertion point's bar is made current again, as the tie may have worked in other bars.
    at->trkBar->SetCurrent();
}

// Replaces the voice's notes, rests and beams with those of the bar before, in the current bar or
// in every bar to the end of the score. The same source serves each target: from bar 4 to the end,
// each bar gets what bar 3 holds. In the first bar there is nothing to copy.
void CStepWnd::CopyPrevious(bool toEnd) {
    ScoreLocation* at = Location();
    if (!at || !score_ || at->barIndex <= 0) return;
    const int track = at->trackIndex, voice = at->voice, from = at->barIndex;
    const int to = toEnd ? score_->GetBarCount() - 1 : from;
    CTrkBar* source = score_->GetTrkBar(track, from - 1);
    if (!source) return;
    CScoreTask* task = score_->NewUndoTask(0, track, from, track, to);
    if (!task) {
        ReportErrorCode(kErrOutOfMemory);
        return;
    }
    auto ofVoice = [voice](CBarItem* item) {
        // Beams are copied as items of their own, so they have to be matched here and removed from
        // the target as well.
        return (item->IsNoteOrRest() || item->IsBeam()) && item->VoiceField() == voice;
    };
    // The copies' bars respace, measuring their syllables: the options menu gives no port.
    MeasuringPortScope port;
    // The source's records, copied out: inserting into another bar may move any run.
    std::vector<std::vector<std::uint8_t>> copies;
    trkbar::ForEachLiveItem(source, [&](CBarItem* item) {
        if (!ofVoice(item)) return;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
        copies.emplace_back(bytes, bytes + item->RecordSizeField());
    });
    for (int b = from; b <= to; ++b) {
        CTrkBar* tb = score_->GetTrkBar(track, b);
        if (!tb) continue;
        tb->SetCurrent();
        std::vector<CBarItem*> gone, beams;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (ofVoice(item)) (item->IsBeam() ? beams : gone).push_back(item);
        });
        // Beams are marked before the notes go, because the recalculation inside RemoveEntries
        // should no longer meet them.
        for (CBarItem* beam : beams) beam->MarkRemoved();
        RemoveEntries(tb, gone);
        for (const auto& bytes : copies) {
            CBarItem* placed = tb->InsertCopy(reinterpret_cast<const CBarItem*>(bytes.data()));
            if (!placed) {
                ReportErrorCode(kErrOutOfMemory);
                break;
            }
            placed->Deselect();
            // The copies' ties stay in the source bar: their heads no longer claim one.
            if (placed->IsNote()) {
                auto* note = static_cast<CRawNote*>(placed);
                for (int h = 0; h < note->HeadCountField(); ++h)
                    note->Head(h)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart | NoteHead::kTieEnd, false);
            }
        }
        // Times are worked out first, as the recalculation, measuring and spacing that follow
        // build on the new items' places.
        tb->RecalcTimes(nullptr, nullptr);
        tb->Recalc(0);
        tb->MeasureItems();
        if (g_entry.autoSpacing) score_->UpdateBarLayout(b);
    }
    source->SetCurrent();
    document_->SetModified(true);
    task->Redraw();
    if (at->trkBar) at->trkBar->SetCurrent();
}
