/*
 * Edits one track of the score at a time through a dialog. Control events arrive in OnControl,
 * which writes the change into the record that Track() gives for trackIndex. FillControls carries
 * values the other way, and ShowStaffKindControls wraps it to pick the controls that suit the
 * staff kind. The two names are the exception: they stay in their text fields until StoreNames
 * runs, so a step that refills the fields or changes trackIndex has to call it first. Drawing
 * reads the record afresh, so a change shows after an invalidate.
 */
#include "dialogs/TrackDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "framework/StringTable.h"
#include "model/ApplicationOps.h"
#include "libraries/DrumLib.h"
#include "libraries/InstLib.h"
#include "model/MidiChoosers.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/Theory.h"
#include "libraries/LibrariesGlobals.h"

namespace {

// The track's display switches each check box shows (control 8 on).
constexpr std::uint8_t kSwitchOfCheck[] = {0x02, 0x10, 0x01, 0x08, 0x04, 0x20, 0x40};
// Bits of the display switches byte. All but the last mean "shown" or "on" when set;
// kClefOnlyAtStart is the reverse of its check box, which asks for a clef on every system.
constexpr std::uint8_t kLedgers = 0x01, kClefSwitch = 0x02, kTimeSwitch = 0x04, kKeySwitch = 0x08,
                       kBarlineSwitch = 0x10, kRestsSwitch = 0x20, kFlatBeamsSwitch = 0x40, kClefOnlyAtStart = 0x80;
// Bits of the track flags, a different byte from the display switches. kTransposedDisplayBit has
// no check box here; FillControls clears it for a moment to read the written range.
constexpr std::uint8_t kShowFullNameBit = 0x01, kShowAbbreviationBit = 0x02, kTransposedDisplayBit = 0x08;
// Held in the byte at CTrack::kFlags87, again with the opposite sense to its check box.
constexpr std::uint8_t kKeyOnlyAtStartBit = 0x01;
constexpr int kTablatureScale = 125;
constexpr int kPercussionChannel = 9;
constexpr int kMostTransposition = 36;
constexpr int kClefGlyphSize = 24;
constexpr int kGridTopBelowInstrument = 80, kGridHeight = 160;
constexpr int kNoProgramString = 3830;  // "无"
// Boxes 4 pixels high at a pitch of 6 leave a gap of 2 between neighbours, and a point in a gap
// hits no box.
constexpr int kBoxPitch = 6, kBoxHeight = 4;

std::string TrackTableString(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// Raw access to a one-byte field of the track record by its offset. The byte comes back unsigned,
// so a caller reading a signed field casts it: a stored 0xFE is 254 here and -2 after the cast to
// int8_t.
std::uint8_t Byte(const CTrack* t, int at) { return rec::Get<std::uint8_t>(t, at); }
void PutByte(CTrack* t, int at, std::uint8_t v) { rec::Put<std::uint8_t>(t, at, v); }

// Changes one display switch and leaves the other bits of the byte as they were.
void SetSwitch(CTrack* t, std::uint8_t bit, bool on) {
    const std::uint8_t d = t->GetDisplaySwitches();
    t->SetDisplaySwitches(on ? std::uint8_t(d | bit) : std::uint8_t(d & ~bit));
}

}  // namespace

// The match is case-sensitive and tied to the first letter: "Bass Drum 1" gives 2, but "Acoustic
// Bass Drum" gives 1 because it begins with "A". A null or empty name gives 1.
int DrumStemSetting(const char* name) {
    if (!name) return 1;
    const std::string n = name;
    const bool bass = n.find("Bass") != std::string::npos && n[0] == 'B';
    const bool kick = n.find("Kick") != std::string::npos && n[0] == 'K';
    return bass || kick ? 2 : 1;
}

// Call this before the dialog runs, since InitControls picks the track from the document. With a
// null document the score is null too, Track() answers null and the handlers that need a track do
// nothing.
void CTrackDlg::SetDocument(CZelDoc* doc) {
    document = doc;
    score = doc ? doc->GetScore() : nullptr;
}

CTrack* CTrackDlg::Track() const { return score ? score->GetTrack(trackIndex) : nullptr; }

// Starts on the track at the document's current location, lays out the drum grid from the
// instrument button's place, registers the controls drawn by hand and then fills everything for
// that track's staff kind.
void CTrackDlg::InitControls() {
    trackIndex = 0;
    // The location's index is clamped to the tracks present. The inner max keeps the upper bound
    // at 0 for a score without tracks, as clamp needs a bound not below its lower one.
    if (document && score)
        trackIndex = std::clamp<int>(document->location.trackIndex, 0, std::max(0, score->GetTrackCount() - 1));
    drumRow = 0;
    // The drum grid lies under the instrument button, centred in the dialog.
    RECT instrument, client;
    GetControlRect(kInstrument, &instrument);
    GetClientRect(&client);
    // The columns add up to 28 + 100 + 32 + 24 + 32 = 216 pixels; with a scroll bar 17 wide the
    // grid takes 216 + 17 + 1 = 234.
    int gridWidth = fw::GetWindowMetric(SM_CXVSCROLL) + 1;
    for (const std::int16_t w : kDrumColumnWidths) gridWidth += w;
    RECT place;
    place.top = instrument.top + kGridTopBelowInstrument;
    place.bottom = place.top + kGridHeight;
    place.left = (client.right - client.left - gridWidth) / 2;
    place.right = place.left + gridWidth;
    MoveControl(kDrumGrid, place);
    grid.Init(this, kDrumGrid, kDrumScroll, kDrumColumns, kDrumRows, 32, kDrumRowHeight, 1, 0);
    for (int c = 0; c < kDrumColumns; ++c) grid.separatorKinds[c] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kDrumColumnWidths);
    AttachGrid(&grid, kDrumRows);
    AddDrawnControl(kInstrument, 0);
    AddDrawnControl(kGMProgram, 0);
    AddDrawnControl(kClef, 0);
    AddDrawnControl(kTransposedClef, 0);
    AddDrawnControl(kStaffLines, 1);
    if (CTrack* t = Track()) ShowStaffKindControls(t->GetStaffKind(), false);
}

// Brings the dialog in line with a staff kind (0 standard, 1 percussion, 2 tablature) and also
// writes that kind to the track. Pass redraw as false while the dialog is being set up; otherwise
// the hand-drawn controls are invalidated and the window is updated at once.
void CTrackDlg::ShowStaffKindControls(int kind, bool redraw) {
    CTrack* t = Track();
    if (!t) return;
    // The column title controls stay hidden for all kinds: DrawControl takes their text and draws
    // it above the grid columns itself.
    for (int id = kFirstColumnTitle; id <= kLastColumnTitle; ++id) HideControl(id);
    // The range, transposition and clef controls share the dialog's space with the drum grid, so a
    // percussion staff hides them and the other kinds bring them back.
    for (int id = kHighKey; id <= kLastRangeControl; ++id) {
        if (kind == 1) HideControl(id);
        else ShowControl(id);
    }
    // The mark is set for percussion and tablature but not cleared on a return to standard. OK
    // therefore tests the staff again before it gives a marked track a clef.
    if (kind != 0) t->SetFlags(std::uint8_t(t->GetFlags() | kSetupMark));
    t->SetStaffKind(kind);
    FillControls();
    if (kind == 1) {
        ShowControl(kDrumGrid);
        ShowControl(kDrumScroll);
    } else {
        HideControl(kDrumGrid);
        HideControl(kDrumScroll);
    }
    HideControl(kTablatureFont);
    if (!redraw) return;
    RedrawControl(kStaffLines);
    RedrawControl(kInstrument);
    RedrawControl(kGMProgram);
    if (kind == 1) {
        InvalidateGrid();
    } else {
        RedrawControl(kClef);
        RedrawControl(kTransposedClef);
    }
    if (IsWindow()) UpdateWindow();
}

// Loads the controls from the current track. Text typed in the name fields and not yet stored is
// overwritten, so callers that change the track run StoreNames beforehand.
void CTrackDlg::FillControls() {
    CTrack* t = Track();
    if (!t) return;
    // Filling the fields is not the user's change: no field acts on it.
    const std::uint8_t wasInitialising = initialising;
    initialising = 1;
    SetText(kFullName, t->GetFullName());
    SetText(kAbbreviation, t->GetAbbreviation());
    SetupNumericField(kScale, kFormatInteger, Byte(t, CTrack::kStaffSize), kLeastScale, kMostScale, false);
    // The stored keys, not the transposed ones.
    const std::uint8_t flags = t->GetTrackFlags();
    t->SetTrackFlags(std::uint8_t(flags & ~kTransposedDisplayBit));
    SetupNumericField(kHighKey, kFormatNoteName, t->GetHighRange(), 0, 127, false);
    SetupNumericField(kLowKey, kFormatNoteName, t->GetLowRange(), 0, 127, false);
    // Puts back the flags saved before the two range fields were read. Nothing between the two
    // calls may return early, or the track would lose its transposed display.
    t->SetTrackFlags(flags);
    SetupNumericField(kTransposition, kFormatInteger, std::int8_t(Byte(t, CTrack::kTransposition)), -kMostTransposition,
                      kMostTransposition, false);
    // Voice 0 supplies the number shown, while an edit of this field is sent with voice index -1.
    SetupNumericField(kPlaybackTranspose, kFormatInteger, t->GetVoiceTranspose(0), -kMostTransposition,
                      kMostTransposition, false);
    SetCheck(kShowFullName, (flags & kShowFullNameBit) != 0);
    SetCheck(kShowAbbreviation, (flags & kShowAbbreviationBit) != 0);
    const std::uint8_t d = t->GetDisplaySwitches();
    for (int id = kShowClef; id <= kFlatBeams; ++id) SetCheck(id, (d & kSwitchOfCheck[id - kShowClef]) != 0);
    // These two boxes say "every system" but the record holds "only at the start", hence the
    // negation.
    SetCheck(kClefEverySystem, !(d & kClefOnlyAtStart));
    SetCheck(kKeyEverySystem, !t->IsKeyOnlyAtStart());
    SetCheck(kEnharmonicSix, t->GetEnharmonicFlag(0));
    SetCheck(kEnharmonicSeven, t->GetEnharmonicFlag(1));
    EnableControl(kPrevious, trackIndex > 0);
    EnableControl(kNext, !t->IsLast());
    // The earlier value is restored rather than zero, so a call made while the dialog is still
    // initialising does not end that state too soon.
    initialising = wasInitialising;
    GotoControl(kFullName);
    SelectAllText(kFullName);
}

// Sets one check box's bit to a given state in the current track. It does not toggle: OnControl
// works out the new state once, which lets the same state be given to several tracks.
void CTrackDlg::SetFlagBit(int id, bool on) {
    CTrack* t = Track();
    if (!t) return;
    switch (id) {
    case kShowFullName:
    case kShowAbbreviation: {
        const std::uint8_t bit = id == kShowFullName ? kShowFullNameBit : kShowAbbreviationBit;
        t->SetTrackFlags(on ? std::uint8_t(t->GetTrackFlags() | bit) : std::uint8_t(t->GetTrackFlags() & ~bit));
        break;
    }
    // Checking "every system" clears the bit, and unchecking it sets the bit; the key's case below
    // works the same way on its own byte.
    case kClefEverySystem: SetSwitch(t, kClefOnlyAtStart, !on); break;
    case kKeyEverySystem: {
        const std::uint8_t b = Byte(t, CTrack::kFlags87);
        PutByte(t, CTrack::kFlags87, on ? std::uint8_t(b & ~kKeyOnlyAtStartBit) : std::uint8_t(b | kKeyOnlyAtStartBit));
        break;
    }
    case kEnharmonicSix: t->SetEnharmonicFlag(0, on); break;
    case kEnharmonicSeven: t->SetEnharmonicFlag(1, on); break;
    default:
        if (id >= kShowClef && id <= kFlatBeams) SetSwitch(t, kSwitchOfCheck[id - kShowClef], on);
        break;
    }
}

// A control id without a window is passed over. The background is not erased, as the drawing code
// covers it.
void CTrackDlg::RedrawControl(int id) {
    if (CWnd* c = GetDlgItem(id)) c->Invalidate(FALSE);
}

// Takes in two pixels beyond the grid on all sides and erases the background, so the area is also
// cleaned when the grid has just been hidden.
void CTrackDlg::InvalidateGrid() {
    if (!IsWindow()) return;
    RECT r;
    GetControlRect(kDrumGrid, &r);
    r.left -= 2;
    r.top -= 2;
    r.right += 2;
    r.bottom += 2;
    InvalidateRect(&r, TRUE);
}

// Copies both name fields into the current track. Run it while trackIndex still points at the
// track the text was typed for.
void CTrackDlg::StoreNames() {
    CTrack* t = Track();
    if (!t) return;
    char text[CTrack::kNameLength] = {};
    GetText(kFullName, text);
    t->SetName(text);
    GetText(kAbbreviation, text);
    t->SetAbbreviation(text);
}

// Carries out a control's action on the current track, then hands the id to the base class. The
// one path that skips the base class is a refused OK.
void CTrackDlg::OnControl(int id) {
    CTrack* t = Track();
    const bool all = g_platform.altDown != 0;
    switch (id) {
    case IDOK: {
        // A range whose low end lies above its high end is refused.
        if (t && t->GetStaffKind() != 1 && GetNumericField(kLowKey) > GetNumericField(kHighKey)) {
            GotoControl(kLowKey);
            SelectAllText(kLowKey);
            // The dialog stays open: the click ends nothing.
            exitCode = 0;
            return;
        }
        StoreNames();
        // All tracks are visited, not just the one showing, because the user may have stepped
        // through several. Marked tablature staves get clef 13 and marked percussion staves clef
        // 11; unmarked tracks keep their clefs.
        if (score)
            for (int i = 0; i < score->GetTrackCount(); ++i) {
                CTrack* each = score->GetTrack(i);
                if (!each || !(each->GetFlags() & kSetupMark)) continue;
                if (each->IsTablatureStaff()) each->SetClef(13);
                else if (each->IsPercussionStaff()) each->SetClef(11);
            }
        break;
    }
    case kShowFullName:
    case kShowAbbreviation:
    case kShowClef:
    case kBarlines:
    case kLedgerLines:
    case kShowKey:
    case kShowTime:
    case kFillRests:
    case kFlatBeams:
    case kClefEverySystem:
    case kKeyEverySystem:
    case kEnharmonicSix:
    case kEnharmonicSeven: {
        if (!t) break;
        // The new state: the opposite of what the track holds.
        bool on;
        switch (id) {
        case kShowFullName: on = !(t->GetTrackFlags() & kShowFullNameBit); break;
        case kShowAbbreviation: on = !(t->GetTrackFlags() & kShowAbbreviationBit); break;
        case kClefEverySystem: on = (t->GetDisplaySwitches() & kClefOnlyAtStart) != 0; break;
        case kKeyEverySystem: on = t->IsKeyOnlyAtStart(); break;
        case kEnharmonicSix: on = !t->GetEnharmonicFlag(0); break;
        case kEnharmonicSeven: on = !t->GetEnharmonicFlag(1); break;
        default: on = !(t->GetDisplaySwitches() & kSwitchOfCheck[id - kShowClef]); break;
        }
        // With Alt held, the state worked out from the current track goes to all tracks. If this
        // track shows its clef and another does not, both end up without one rather than swapping.
        if (all && score) {
            // SetFlagBit writes to the track at trackIndex, so the index is moved along the score
            // and put back afterwards for the track on show.
            const int keep = trackIndex;
            for (int i = 0; i < score->GetTrackCount(); ++i) {
                trackIndex = i;
                SetFlagBit(id, on);
            }
            trackIndex = keep;
        } else {
            SetFlagBit(id, on);
        }
        SetCheck(id, on);
        break;
    }
    case kNameFont:
        // The names and the abbreviations share the score's label font.
        if (score) ChooseFontRef(&score->staffLabelFont);
        break;
    case kStaffLines: TrackStaffLines(); break;
    case kInstrument: ChooseInstrument(); break;
    case kGMProgram: ChooseGMProgram(); break;
    case kClef:
    case kTransposedClef: ChooseClef(id); break;
    // A pointer outside the cells leaves the row or column at -1 or otherwise out of range, which
    // EditDrumCell turns away.
    case kDrumGrid: {
        int row = -1, column = -1;
        POINT screen;
        grid.CellUnderPointer(&row, &column, &screen);
        EditDrumCell(row, column, screen.x, screen.y);
        break;
    }
    case kHighKey:
        if (t) t->SetHighRange(GetNumericField(kHighKey));
        break;
    case kLowKey:
        if (t) t->SetLowRange(GetNumericField(kLowKey));
        break;
    case kTransposition:
        if (t) t->SetTransposition(GetNumericField(kTransposition));
        break;
    case kPlaybackTranspose:
        if (t) t->SetVoiceTranspose(-1, GetNumericField(kPlaybackTranspose));
        break;
    // The scale is stored only when it lies between 25 and 250. The text "10" disables OK and
    // leaves the record alone; "100" enables OK and is stored. An empty field reads as 0 and so
    // also disables OK.
    case kScale: {
        char text[16] = {};
        GetText(kScale, text);
        const int value = std::atoi(text);
        const bool inside = value >= kLeastScale && value <= kMostScale;
        EnableControl(IDOK, inside);
        if (!inside || !t) break;
        if (all && score) {
            for (int i = 0; i < score->GetTrackCount(); ++i)
                if (CTrack* each = score->GetTrack(i)) PutByte(each, CTrack::kStaffSize, std::uint8_t(value));
        } else {
            PutByte(t, CTrack::kStaffSize, std::uint8_t(value));
        }
        break;
    }
    case kPrevious:
    case kNext: StepTrack(id == kPrevious ? -1 : 1); break;
    default: break;
    }
    CStdDlg::OnControl(id);
}

// Does nothing at either end of the score. The names are stored before trackIndex moves, since
// afterwards Track() answers the new track and the old text would land there.
void CTrackDlg::StepTrack(int direction) {
    CTrack* t = Track();
    if (!t || !score) return;
    const int to = trackIndex + direction;
    if (to < 0 || to >= score->GetTrackCount()) return;
    StoreNames();
    const int oldKind = t->GetStaffKind();
    trackIndex = to;
    drumRow = 0;
    CTrack* now = Track();
    // The drum grid appears or goes away when the kind changes, so its area has to be erased as
    // well.
    if (now->GetStaffKind() != oldKind) InvalidateGrid();
    ShowStaffKindControls(now->GetStaffKind(), true);
    GotoControl(kFullName);
    SelectAllText(kFullName);
}

// The caller makes sure there is a track. The mask 0x07E0 sets bits 5 to 10, one line below the
// five of 0x07C0 (bits 6 to 10). The clef and staff kind are left to the callers.
void CTrackDlg::MakeTablature() {
    CTrack* t = Track();
    t->SetLineMask(kSixLines);
    std::uint8_t d = t->GetDisplaySwitches();
    d = std::uint8_t((d & ~(kKeySwitch | kTimeSwitch | kRestsSwitch)) | kClefOnlyAtStart);
    t->SetDisplaySwitches(d);
    PutByte(t, CTrack::kStaffSize, std::uint8_t(kTablatureScale));
}

// Opens the library's menu under the button with the entry marked whose name equals the track's
// stored full name. With several equal names the last one wins, and -1 means none matches. A
// dismissed menu changes nothing.
void CTrackDlg::ChooseInstrument() {
    CInstLib* library = g_libraries.instLib;
    if (!library || !Track()) return;
    std::int16_t chosen = -1;
    for (int i = 0; i < library->GetCount(); ++i)
        if (library->GetItemName(i) == Track()->GetFullName()) chosen = std::int16_t(i);
    RECT r;
    GetControlRect(kInstrument, &r);
    POINT at{r.left, r.bottom};
    ClientToScreen(&at);
    if (!library->RunInstrumentMenu(at.x, at.y, chosen)) return;
    ApplyInstrument(chosen);
}

// Overwrites the track's playing and staff settings with those of a library entry, then refills
// the controls from the result. An index without an entry is ignored.
void CTrackDlg::ApplyInstrument(int index) {
    CInstLib* library = g_libraries.instLib;
    CTrack* t = Track();
    if (!library || !t || !library->GetInstrument(index)) return;
    // The drum map must be filled before the entry is copied on the next line, because the rows
    // stored further down come from that copy.
    if (library->GetInstrument(index)->staffKind == 1) library->FillDrumMap(std::int16_t(index));
    const InstrumentDef e = *library->GetInstrument(index);
    // Stores the typed names first, so the Shift test below sees what is in the field now and a
    // kept name survives the refill.
    StoreNames();
    const int oldKind = t->GetStaffKind();
    // Clef 13 makes a tablature staff whatever kind the entry states; otherwise its kind is held
    // to 0 to 2.
    const int kind = e.clef == 13 ? 2 : std::clamp<int>(e.staffKind, 0, 2);
    PutByte(t, CTrack::kInstrument, std::uint8_t(std::int8_t(std::clamp<int>(e.program, -1, 127))));
    t->SetLowRange(e.lowKey);
    t->SetHighRange(e.highKey);
    t->SetTransposition(e.transposition);
    t->SetStaffKind(kind);
    PutByte(t, CTrack::kClefByte, std::uint8_t(e.clef));
    PutByte(t, CTrack::kTransposedClef, std::uint8_t(e.transposedClef));
    t->SetVoiceCount(std::clamp<int>(e.voices, 1, 8));
    t->SetVoiceTranspose(-1, e.playbackTranspose);
    // Holding Shift keeps the track's own name and abbreviation, but only if the full name is not
    // empty.
    if (!(t->GetFullName()[0] != 0 && g_platform.shiftDown)) {
        t->SetName(CInstLib::NameOf(e).c_str());
        char abbreviation[CTrack::kNameLength] = {};
        std::memcpy(abbreviation, e.abbreviation, sizeof e.abbreviation);
        // The last copied byte is set to zero so that the text ends even when the abbreviation
        // fills its whole field.
        abbreviation[sizeof e.abbreviation - 1] = 0;
        t->SetAbbreviation(abbreviation);
    }
    // The staff elements go back to their usual set only when the kind changes; another instrument
    // of the same kind keeps the user's choices here. The tablature and percussion steps below
    // then adjust that set, so they have to come after it.
    if (kind != oldKind) {
        std::uint8_t d = t->GetDisplaySwitches();
        d = std::uint8_t((d | kKeySwitch | kTimeSwitch | kClefSwitch | kLedgers | kBarlineSwitch) & ~kFlatBeamsSwitch);
        t->SetDisplaySwitches(d);
        if (kind != 1) InvalidateGrid();
    }
    if (kind == 2) {
        MakeTablature();
    } else {
        t->SetLineMask(kFiveLines);
        if (kind == 1) {
            t->SetVoiceChannel(-1, kPercussionChannel);
            SetSwitch(t, kKeySwitch, false);
            SetSwitch(t, kFlatBeamsSwitch, true);
            // Low 127 and high 0 make a range that holds no key. OK does not compare the range
            // fields on a percussion staff, so this does not stop the dialog from closing.
            t->SetLowRange(127);
            t->SetHighRange(0);
            for (int i = 0; i < CTrack::kDrums; ++i) {
                const InstrumentDrumSlot& row = e.drums[i];
                PutByte(t, CTrack::kDrumPositions + i, std::uint8_t(row.position));
                PutByte(t, CTrack::kDrumHeads + i, row.noteHead);
                PutByte(t, CTrack::kDrumKeys + i, row.key);
                PutByte(t, CTrack::kDrumVoices + i, row.voice);
            }
            if (score) t->CollectDrumMap(score);
        }
    }
    if (kind != oldKind || kind == 1) InvalidateGrid();
    ShowStaffKindControls(kind, true);
    GotoControl(kFullName);
}

// Lets the user pick the General MIDI program under the button. The byte is signed: -1, stored as
// 0xFF, stands for no program, and programs run from 0 to 127.
void CTrackDlg::ChooseGMProgram() {
    CTrack* t = Track();
    if (!t || !TheMidiChoosers().gmProgram) return;
    RECT r;
    GetControlRect(kGMProgram, &r);
    POINT at{r.left, r.bottom};
    ClientToScreen(&at);
    int program = std::int8_t(Byte(t, CTrack::kInstrument));
    if (!TheMidiChoosers().gmProgram(at.x, at.y, &program, true)) return;
    PutByte(t, CTrack::kInstrument, std::uint8_t(std::int8_t(std::clamp(program, -1, 127))));
    RedrawControl(kGMProgram);
}

void CTrackDlg::ChooseClef(int control) {
    CTrack* t = Track();
    if (!t) return;
    RECT r;
    GetControlRect(control, &r);
    POINT at{r.left, r.bottom + 2};
    ClientToScreen(&at);
    int clef = control == kClef ? t->GetClef() : t->GetTransposedClef();
    CClefMenu menu;
    if (!menu.Run(at.x, at.y, &clef, control == kClef)) return;
    ApplyClef(control, clef);
}

// Ignores a clef outside the menu's range. The transposed clef is simply stored, while the main
// clef can also change the staff's kind, its display switches and the transposed clef.
void CTrackDlg::ApplyClef(int control, int clef) {
    CTrack* t = Track();
    if (!t || clef < 0 || clef >= CClefMenu::kClefs) return;
    // The names typed so far stay: the controls are filled again from the track.
    StoreNames();
    if (control == kTransposedClef) {
        t->SetTransposedClef(clef);
        RedrawControl(kTransposedClef);
        return;
    }
    t->SetClef(clef);
    // Clef 13 brings the whole tablature setup with it; clefs 11 and 12 just turn the key
    // signature off.
    if (clef == 13) {
        MakeTablature();
    } else if (clef == 11 || clef == 12) {
        SetSwitch(t, kKeySwitch, false);
    }
    // Clefs 11 to 13 are copied to the transposed part as well, so both versions of the staff use
    // the same one.
    if (clef >= 11 && clef <= 13) PutByte(t, CTrack::kTransposedClef, std::uint8_t(clef));
    if (t->IsPercussionStaff()) InvalidateGrid();
    // The kind is read back from the track after SetClef instead of being worked out from the clef
    // here.
    ShowStaffKindControls(t->GetStaffKind(), true);
}

// Lays the 16 boxes out upwards, box 0 at the bottom, matching bit 0 of the line mask. For a
// control from y 0 to 100 the column's bottom is 50 + 48 = 98, so box 0 spans 94 to 98 and box 15
// spans 4 to 8.
void CTrackDlg::PlaceLineBoxes() {
    RECT r;
    GetControlRect(kStaffLines, &r);
    const int left = r.left + 12, right = r.right - 6;
    const int bottom = (r.top + r.bottom) / 2 + kLineBoxes * kBoxPitch / 2;
    for (int i = 0; i < kLineBoxes; ++i) {
        const int top = bottom - kBoxHeight - i * kBoxPitch;
        lineBoxes[i] = RECT{left, top, right, top + kBoxHeight};
    }
}

int CTrackDlg::ToggleLineBox(POINT pt, int drawn) {
    CTrack* t = Track();
    if (!t) return drawn;
    PlaceLineBoxes();
    for (int i = 0; i < kLineBoxes; ++i) {
        if (!PtInRect(lineBoxes[i], pt)) continue;
        const std::uint16_t bit = std::uint16_t(1u << i);
        const int state = (t->GetLineMask() & bit) ? 1 : 0;
        // During a drag only boxes in the same state as the first one was are flipped. A drag
        // begun on a filled box empties filled boxes and passes over empty ones, and a box just
        // flipped is not flipped back when the pointer returns.
        if (drawn >= 0 && state != drawn) continue;
        t->SetLineMask(std::uint16_t(t->GetLineMask() ^ bit));
        RedrawControl(kStaffLines);
        // This is the state the box had before the flip, which the caller passes back as `drawn`
        // for the rest of the drag.
        return state;
    }
    return drawn;
}

// Toggles the box under the press, then follows the pointer until the mouse loop ends. If the
// press hit no box, `drawn` stays -1 and the first box reached decides the drag's direction.
void CTrackDlg::TrackStaffLines() {
    POINT pt;
    GetPortMousePos(&pt);
    int drawn = ToggleLineBox(pt, -1);
    POINT last = pt;
    while (fw::MouseLoopStep(50)) {
        GetPortMousePos(&pt);
        if (pt.x == last.x && pt.y == last.y) continue;
        last = pt;
        drawn = ToggleLineBox(pt, drawn);
    }
}

// Writes one row of the drum map without any checks; the caller has tested the track and the row.
// The position is signed and kept as a signed byte.
void CTrackDlg::SetDrumCells(int row, int head, int key, int position, int voice) {
    CTrack* t = Track();
    PutByte(t, CTrack::kDrumHeads + row, std::uint8_t(head));
    PutByte(t, CTrack::kDrumKeys + row, std::uint8_t(key));
    PutByte(t, CTrack::kDrumPositions + row, std::uint8_t(std::int8_t(position)));
    PutByte(t, CTrack::kDrumVoices + row, std::uint8_t(voice));
}

// Voices count from 0 here and are clamped to the track's range. The stem setting belongs to the
// voice, not the row, so the row assigned last decides it for all rows sharing that voice.
void CTrackDlg::SetDrumVoice(int row, int voice) {
    CTrack* t = Track();
    if (!t || row < 0 || row >= kDrumRows) return;
    voice = std::clamp(voice, 0, CTrack::kVoices - 1);
    PutByte(t, CTrack::kDrumVoices + row, std::uint8_t(voice));
    const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(t->GetDrumKey(row)));
    t->SetVoiceStem(voice, DrumStemSetting(entry ? entry->name : nullptr));
}

// Runs the chooser that fits the column. The choosers work on local copies, which reach the track
// only when something was chosen; a row or column out of range does nothing.
void CTrackDlg::EditDrumCell(int row, int column, int x, int y) {
    CTrack* t = Track();
    if (!t || row < 0 || row >= kDrumRows || column < 0 || column >= kDrumColumns) return;
    drumRow = row;
    int head = t->GetDrumHead(row), key = t->GetDrumKey(row), position = t->GetDrumPosition(row),
        voice = t->GetDrumVoice(row);
    bool chosen = false;
    switch (column) {
    // The key and the drum's name are two views of the same sound, so both columns open one menu,
    // which can change all four values of the row.
    case 0:
    case 1:
        chosen = DrumLib().RunDrumSoundMenu(x, y, t->GetDevice(), t->GetVoiceChannel(0), t->GetVoicePatch(0), &head,
                                            &key, &position, &voice);
        break;
    case 2: {
        std::int16_t chosenHead = std::int16_t(head);
        chosen = CDrumLib::RunNoteHeadPopup(x, y, chosenHead);
        head = chosenHead;
        break;
    }
    case 3: {
        // The picker follows the pointer over the cell, in the grid's own coordinates.
        RECT cell;
        // GetCellRect answers the cell's horizontal middle and fills in its rectangle.
        const int mid = grid.GetCellRect(row, column, &cell);
        std::int16_t shown = std::int16_t(position);
        chosen = CDrumLib::TrackStaffPosition(mid, (cell.top + cell.bottom) / 2, shown);
        position = shown;
        break;
    }
    case 4: {
        int cell = voice;
        if (PickNumberPopup(x, y, 1, CTrack::kVoices, &cell, false) && cell >= 0) {
            SetDrumVoice(row, cell);
            if (IsWindow()) InvalidateGrid();
        }
        // Returns here because SetDrumVoice has already stored the voice; SetDrumCells below would
        // write the old one back over it.
        return;
    }
    default: break;
    }
    if (!chosen) return;
    SetDrumCells(row, head, key, position, voice);
    if (IsWindow()) InvalidateGrid();
}

bool CTrackDlg::OnTick() {
    // A note played while the drum grid shows becomes the selected row's key; otherwise the
    // input queue is left to its other readers.
    CTrack* t = Track();
    if (!t || !t->IsPercussionStaff() || !AppOps().collectChord) return true;
    std::uint8_t entries[16][4] = {};
    if (AppOps().collectChord(entries) <= 0) return true;
    // Only the first collected entry is used, and its second byte is the key. The row's head,
    // position and voice stay as they are.
    PutByte(t, CTrack::kDrumKeys + drumRow, entries[0][1]);
    InvalidateGrid();
    return true;
}

// For the drum grid a page is 15 rows, enough to go from the first of the 16 rows to the last.
std::int16_t CTrackDlg::GetScrollPageStep(int id) {
    return id == kDrumScroll ? std::int16_t(kDrumRows - 1) : CStdDlg::GetScrollPageStep(id);
}

// The grid scrolls along with its bar, but only when the position differs from the row now at the
// top.
void CTrackDlg::SetScrollPos(int id, int pos) {
    if (id == kDrumScroll && pos != grid.topRow) {
        CStdDlg::SetScrollPos(id, pos);
        grid.ScrollTo(pos);
        return;
    }
    CStdDlg::SetScrollPos(id, pos);
}

// Paints one hand-drawn control from the track's record. The font pushed here is popped at the
// end, so a case must leave through break, not return.
void CTrackDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    CTrack* t = Track();
    if (!a || !t) return;
    RECT r;
    GetControlRect(id, &r);
    a->PushFont();
    const FontRef& ui = g_draw.standardFontRefs[0];
    a->SetFont(ui.face, ui.size, 0);
    switch (id) {
    case kDrumGrid: {
        a->FillRectColor(r, 7);
        // The column titles above their columns.
        for (int c = 0; c < kDrumColumns; ++c) {
            char title[64] = {};
            GetText(kFirstColumnTitle + c, title);
            RECT cell;
            // The top visible row serves merely to find the column's horizontal centre, on which
            // the title is placed.
            const int centre = grid.GetCellRect(grid.topRow, c, &cell);
            a->DrawText(centre - a->TextWidth(title) / 2, r.top - 3, title);
        }
        grid.Draw(1);
        break;
    }
    // The button shows the track's name if a library entry has that name, and a default text
    // otherwise, so a renamed track shows the default.
    case kInstrument: {
        std::string text = TrackTableString(kDefaultInstrumentString);
        if (CInstLib* library = g_libraries.instLib)
            for (int i = 0; i < library->GetCount(); ++i)
                if (library->GetItemName(i) == t->GetFullName()) text = t->GetFullName();
        DrawTextField(id, 0, text.c_str());
        break;
    }
    case kGMProgram: {
        const int program = std::int8_t(Byte(t, CTrack::kInstrument));
        char name[128] = {};
        if (program < 0 || !GetGMPatchName(program, name, sizeof name))
            std::snprintf(name, sizeof name, "%s", TrackTableString(kNoProgramString).c_str());
        DrawTextField(id, 0, name);
        break;
    }
    case kClef:
    case kTransposedClef: {
        a->FillRectRGB(r, RGB(255, 255, 255));
        a->FrameRect(r);
        const int clef = id == kClef ? t->GetClef() : t->GetTransposedClef();
        a->SetMusicFont(kClefGlyphSize);
        const int y = (r.top + r.bottom) / 2;
        const int x = r.left + 4;
        a->DrawStaffLines(x, y, r.right - 4, kFiveLines, 6, 20);
        // The glyph moves up 3 pixels for each step of the clef's position: position 2 puts it 6
        // pixels above the centre.
        if (clef >= 0 && clef < CClefMenu::kClefs)
            a->DrawGlyph(x + 2, y - 3 * CTheory::GetClefSymbolPos(clef), CTheory::GetClefGlyph(clef));
        break;
    }
    case kStaffLines: {
        PlaceLineBoxes();
        const int mid = (lineBoxes[0].left + lineBoxes[0].right) / 2;
        a->MoveTo(r.left + 6, r.top + 2);
        a->LineTo(r.left + 6, r.bottom - 2);
        // Boxes run from the bottom up, so `first` ends as the lowest drawn line and `last` as the
        // highest.
        int first = -1, last = -1;
        const std::uint16_t mask = t->GetLineMask();
        for (int i = 0; i < kLineBoxes; ++i) {
            const RECT& box = lineBoxes[i];
            a->FrameRect(box);
            if (!(mask & (1u << i))) continue;
            a->FillRectRGB(box, RGB(0, 0, 0));
            const int y = (box.top + box.bottom) / 2;
            a->MoveTo(r.left + 2, y);
            a->LineTo(r.right - 2, y);
            if (first < 0) first = i;
            last = i;
        }
        int top, bottom;
        // With two or more lines the vertical stroke joins the outermost ones. With one line or
        // none it is 24 pixels long, centred in the control.
        if (first >= 0 && last > first) {
            top = (lineBoxes[last].top + lineBoxes[last].bottom) / 2;
            bottom = (lineBoxes[first].top + lineBoxes[first].bottom) / 2;
        } else {
            const int y = (r.top + r.bottom) / 2;
            top = y - 12;
            bottom = y + 12;
        }
        a->MoveTo(mid, top);
        a->LineTo(mid, bottom);
        break;
    }
    default: CStdDlg::DrawControl(id); break;
    }
    a->PopFont();
}

// Draws one cell's text, or the whole row when the column is negative, by calling itself for each
// column.
void CTrackDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    CTrack* t = Track();
    if (!a || !t || row < 0 || row >= kDrumRows) return;
    if (column < 0) {
        for (int c = 0; c < kDrumColumns; ++c) DrawGridCell(row, c);
        return;
    }
    const int key = t->GetDrumKey(row);
    std::string text;
    switch (column) {
    case 0: CTheory::AppendOctave(key, 0, g_platform.noteNameStyle, text); break;
    case 1: {
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(key));
        // The drum library's name comes first, and the MIDI output device is asked if that is
        // missing or empty. The length is bounded because the name may fill its array without a
        // closing zero.
        if (entry && entry->name[0]) {
            text.assign(entry->name, strnlen(entry->name, sizeof entry->name));
        } else if (CDevices* ports = GetMidiOutPorts()) {
            char name[128] = {};
            ports->GetNoteName(t->GetDevice(), t->GetVoiceChannel(0), std::uint32_t(t->GetVoicePatch(0)), key, name,
                               sizeof name);
            text = name;
        }
        break;
    }
    case 2: text = std::to_string(t->GetDrumHead(row)); break;
    case 3: text = std::to_string(t->GetDrumPosition(row)); break;
    // Voices are stored from 0 and shown from 1.
    case 4: text = std::to_string(t->GetDrumVoice(row) + 1); break;
    default: break;
    }
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    a->PushFont();
    const FontRef& ui = g_draw.standardFontRefs[0];
    a->SetFont(ui.face, ui.size, 0);
    a->DrawText(cell.left + 2, cell.bottom - 4, text.c_str());
    a->PopFont();
}
