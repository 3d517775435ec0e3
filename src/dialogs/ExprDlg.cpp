/*
 * Edits a copy of an expression definition: its text, font, line and what it does on playback.
 * InitControls spreads the copy over the controls, OnControl stores most choices as they are made,
 * and StoreTyped collects the typed numbers, the text and the playback bytes on OK. The kind of
 * playback in the copy decides how its action bytes are read and written, and touching a control
 * that belongs to one kind can switch to that kind. The loading flag silences OnControl while
 * lists and fields are being filled by the code itself. RunExpressionDialog hands the copy back
 * only when the dialog ends with OK.
 */
#include "dialogs/ExprDlg.h"

#include <algorithm>
#include <cstring>

#include "InstrMgr/NameMgr.h"
#include "dialogs/PlaybackDlgUtil.h"
#include "model/Record.h"
#include "model/Track.h"
#include "platform/Devices.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"

namespace {

constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
// The list texts: eight line types, four line ends, four font styles.
constexpr UINT kLineTypeStrings = 6210, kLineEndStrings = 6218, kStyleStrings = 6222;
constexpr int kLineTypes = 8, kLineEnds = 4, kStyles = 4;
// The definition's action, from byte 48.
constexpr int kActionBytes = ExpressionDef::kPlaybackBytes;

// The position of each string becomes its combo index, and for the line lists that index is the
// number stored in the flags, so the strings must stay in order.
void FillFromStrings(CStdDlg& dlg, int id, UINT first, int count) {
    dlg.ClearCombo(id);
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        LoadResString(first + UINT(i), text);
        dlg.AddComboString(id, text);
    }
}

}  // namespace

CExprDlg::CExprDlg(const ExpressionDef& def, int port, int voice, std::uint32_t patchWord, bool hasLine, CTrack* track)
    : working(def), port(port), voice(voice), patchWord(patchWord), hasLine(hasLine), track(track) {
    definition = track ? track->GetVoiceDefName(voice) : "";
}

// Fills the bank combo and bankEntries side by side, with item 0 as none. Entries without a name
// are left out, so a combo index is not a bank entry: with entries 0 and 2 named and 1 not,
// bankEntries is {-1, 0, 2} and item 2 means entry 2. Without a name manager or a known port only
// the none item is there.
void CExprDlg::FillBanks() {
    ClearCombo(kBank);
    bankEntries.assign(1, -1);
    AddComboString(kBank, g_ui.noneText.c_str());
    CDevices* ports = GetMidiOutPorts();
    CNameMgr* names = GetNameMgr();
    const int device = ports ? ports->IndexOfId(port) : -1;
    if (!names || device < 0) return;
    const int entries = int(names->GetPatchTable(device, 0).size());
    // The entry is kept in a signed byte with -1 for none, so 127 is the highest one that fits.
    for (int i = 0; i < entries && i < 128; ++i) {
        int bank = -1;
        std::string name;
        if (!names->GetBankEntry(device, 0, i, bank, name) || name.empty()) continue;
        AddComboString(kBank, name.c_str());
        bankEntries.push_back(i);
    }
}

// Lists the programs of the chosen bank, or those of the voice's own patch word when no bank is
// chosen. It reads bankChoice and programChoice, not the combos, so both must be set before the
// call.
void CExprDlg::FillPrograms() {
    std::uint32_t word = patchWord;
    const int entry = bankChoice > 0 && bankChoice < int(bankEntries.size()) ? bankEntries[std::size_t(bankChoice)] : -1;
    if (entry >= 0)
        if (CDevices* ports = GetMidiOutPorts())
            if (CNameMgr* names = GetNameMgr()) word = names->GetBankWordByIndex(ports->IndexOfId(port), 0, entry, 0);
    FillPatchCombo(kProgram, port, word, definition.c_str(), true);
    SelectPatchValue(kProgram, programChoice);
}

void CExprDlg::FillKeySwitches() {
    // The key switches of the definition of the chosen voice (at least the first); the value is
    // the key itself, as the placed expression keeps it.
    const int chosen = std::max(1, GetComboSel(kVoice));
    // Item 3 of the voice combo asks for voice index 2; item 0 and no selection both ask for index
    // 0.
    const char* keys = track ? track->GetVoiceDefName(chosen - 1) : "";
    FillKeyCombo(kKeySwitch, port, keys, false);
    SelectKeyValue(kKeySwitch, working.keySwitchValue);
}

// The four mode checks are set from the kind alone, which makes them act as one radio group.
void CExprDlg::ShowMode() {
    const int mode = working.kind;
    SetCheck(kModeNone, mode == ExpressionDef::kNone);
    SetCheck(kModeTempo, mode == ExpressionDef::kTempo);
    SetCheck(kModePatch, mode == ExpressionDef::kPatch);
    SetCheck(kModeVoice, mode == ExpressionDef::kPlaybackVoice);
}

void CExprDlg::InitControls() {
    // OnControl returns at once while this is set. Otherwise a notification from a field being
    // filled, such as the start tempo, could change the kind of the expression just by opening it.
    loading = true;
    std::uint8_t* action = working.playback;
    // The line.
    if (hasLine) {
        FillFromStrings(*this, kLineType, kLineTypeStrings, kLineTypes);
        FillFromStrings(*this, kLineEnd, kLineEndStrings, kLineEnds);
        // Flags 0x2D, for example, hold line type 3 in bits 2-4, line end 1 in bits 5-7 and the
        // all-tracks bit.
        SetComboSel(kLineType, (working.flags >> 2) & 7);
        // Three bits can hold up to 7 but the list has four ends, so a larger number shows the
        // last one.
        SetComboSel(kLineEnd, std::min(working.flags >> 5, kLineEnds - 1));
    } else {
        for (int id : {int(kLineTypeLabel), int(kLineEndLabel), int(kLineType), int(kLineEnd), int(kPrinted)}) HideControl(id);
    }
    SetCheck(kPrinted, working.flags & kPrintedBit);
    SetCheck(kAllTracks, working.flags & kAllTracksBit);
    // The font.
    if (working.font.size == 0) working.font.size = kDefaultSize;
    FillFontCombo(kFace);
    SelectFontInCombo(kFace, working.font.face);
    ClearCombo(kSizeCombo);
    for (int s : kSizes) AddComboString(kSizeCombo, std::to_string(s).c_str());
    SelectSizeInCombo(kSizeCombo, working.font.size);
    FillFromStrings(*this, kStyle, kStyleStrings, kStyles);
    SelectStyleInCombo(kStyle, working.font.style & 3);
    working.text[ExpressionDef::kTextBytes - 1] = 0;
    SetText(kText, working.text);
    // The tempo change.
    const bool tempo = working.kind == ExpressionDef::kTempo;
    const int start = tempo ? rec::Get<std::uint16_t>(action, 0) : kDefaultTempo;
    const int end = tempo ? rec::Get<std::uint16_t>(action, 2) : kDefaultTempo;
    SetupNumericField(kStartTempo, kFormatHundredths, std::clamp(start, kMinTempo, kMaxTempo), kMinTempo, kMaxTempo, false);
    SetupNumericField(kEndTempo, kFormatHundredths, std::clamp(end, kMinTempo, kMaxTempo), kMinTempo, kMaxTempo, false);
    // The definition keeps one less than the number of bars shown: a stored 0 is shown as 1 bar.
    SetupNumericField(kBars, kFormatInteger, std::clamp(working.gradualBars + 1, 1, kMaxBars), 1, kMaxBars, false);
    // The patch change: each choice + 1, so that 0 is none.
    FillBanks();
    const bool patch = working.kind == ExpressionDef::kPatch;
    bankChoice = 0;
    if (patch) {
        // Read as signed, so that a byte of 255 is -1, no bank. An entry that is no longer in the
        // list also leaves the choice at none.
        const int bank = std::int8_t(action[kBankByte]);
        for (std::size_t i = 1; i < bankEntries.size(); ++i)
            if (bankEntries[i] == bank) bankChoice = int(i);
    }
    // A stored 255 becomes choice 0, none, and program 0 becomes choice 1. StoreTyped takes the 1
    // off again.
    programChoice = patch ? std::int8_t(action[kProgramByte]) + 1 : 0;
    controller = patch ? std::int8_t(action[kControllerByte]) + 1 : 0;
    const int value = patch ? std::min<int>(action[kValueByte], 127) : 0;
    FillPrograms();
    // The playback voice and the key switch.
    FillVoiceCombo(kVoice, track != nullptr, true);
    const int shownVoice = working.kind == ExpressionDef::kPlaybackVoice ? action[kVoiceByte] : 0;
    // A voice byte above 8 shows the first item instead.
    SetComboSel(kVoice, shownVoice <= 8 ? shownVoice : 0);
    FillKeySwitches();
    SetCheck(kSendKeySwitch, working.keySwitchOn != 0);
    FillControllerCombo(kController, port, definition.c_str(), true);
    SelectControllerValue(kController, controller);
    ShowMode();
    SetCheck(kShows, working.shows != 0);
    SetupNumericField(kControllerValue, kFormatInteger, value, 0, 127, false);
    SetupNumericField(kSize, kFormatInteger, std::clamp<int>(working.font.size, kMinSize, kMaxSize), kMinSize, kMaxSize, false);
    SetComboSel(kBank, bankChoice);
    GotoControl(kText);
    SelectAllText(kText);
    loading = false;
}

// Works in two stages: first it reads all the number fields, then it writes the definition. A
// refused field therefore returns before anything in the copy has changed.
bool CExprDlg::StoreTyped() {
    struct Field {
        int id, low, high, decimals;
    };
    // A size below 4 is taken as 4.
    const Field fields[] = {{kSize, 0, kMaxSize, 0},
                            {kStartTempo, kMinTempo, kMaxTempo, 2},
                            {kEndTempo, kMinTempo, kMaxTempo, 2},
                            {kBars, 1, kMaxBars, 0},
                            {kControllerValue, 0, 127, 0}};
    int values[std::size(fields)] = {};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        // The fields are checked whatever the kind is, so a bad tempo holds back OK even for an
        // expression without playback.
        if (!playdlg::ReadTypedField(*this, f.id, f.low, f.high, &values[i], f.decimals)) {
            CStdDlg::OnControl(f.id);
            return false;
        }
    }
    std::uint8_t* action = working.playback;
    working.keySwitchOn = GetCheck(kSendKeySwitch) ? 1 : 0;
    working.keySwitchValue = std::uint8_t(GetKeyComboValue(kKeySwitch));
    // Byte 2 is the controller's value for a patch change but the voice for a playback voice, so
    // only the case of the current kind may write it.
    switch (working.kind) {
    case ExpressionDef::kNone: std::memset(action, 0, kActionBytes); break;
    case ExpressionDef::kTempo:
        rec::Put<std::uint16_t>(action, 0, std::uint16_t(values[1]));
        rec::Put<std::uint16_t>(action, 2, std::uint16_t(values[2]));
        break;
    case ExpressionDef::kPatch: {
        const int sel = std::max(0, GetComboSel(kBank));
        // The combo index is turned back into the bank entry; the first item gives -1, stored as
        // 255.
        action[kBankByte] = std::uint8_t(std::int8_t(sel < int(bankEntries.size()) ? bankEntries[std::size_t(sel)] : -1));
        action[kControllerByte] = std::uint8_t(std::int8_t(GetControllerComboValue(kController) - 1));
        action[kValueByte] = std::uint8_t(values[4]);
        action[kProgramByte] = std::uint8_t(std::int8_t(GetPatchComboValue(kProgram) - 1));
        break;
    }
    case ExpressionDef::kPlaybackVoice: action[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(kVoice))); break;
    default: break;
    }
    char text[64] = {};
    GetText(kText, text);
    // Clearing first removes the tail of a longer earlier text, and the copy is cut to 30
    // characters.
    std::memset(working.text, 0, sizeof working.text);
    std::memcpy(working.text, text, std::min<std::size_t>(std::strlen(text), kMaxText));
    working.font.size = std::uint16_t(std::max(kMinSize, values[0]));
    working.gradualBars = std::int16_t(std::max(0, values[3] - 1));
    return true;
}

// Stores a choice as soon as it is made. The mode controls, and several controls belonging to a
// mode, also set the kind; the checks are then brought into line after the switch. The typed
// numbers and the text wait for StoreTyped.
void CExprDlg::OnControl(int id) {
    if (loading) return;
    const int modeBefore = working.kind;
    auto setFlag = [&](std::uint8_t bit, bool on) {
        working.flags = std::uint8_t(on ? (working.flags | bit) : (working.flags & ~bit));
    };
    switch (id) {
    case IDOK:
        if (!StoreTyped()) return;
        break;
    case kFace:
        if (GetComboSel(kFace) >= 0) working.font.face = std::uint16_t(GetFontComboFace(kFace));
        break;
    case kSizeCombo:
        if (GetComboSel(kSizeCombo) >= 0) {
            working.font.size = std::uint16_t(std::max(kMinSize, GetSizeComboValue(kSizeCombo)));
            loading = true;
            // The size field must follow the combo, because StoreTyped takes the size from the
            // field and would otherwise put the old number back on OK.
            SetInt(kSize, working.font.size);
            loading = false;
        }
        break;
    case kStyle:
        // Only the low two bits are the style chosen here; the higher ones are kept.
        working.font.style = std::uint8_t((working.font.style & ~3) | GetStyleComboValue(kStyle));
        break;
    case kAllTracks: setFlag(kAllTracksBit, !(working.flags & kAllTracksBit)); break;
    case kPrinted: setFlag(kPrintedBit, !(working.flags & kPrintedBit)); break;
    case kShows: working.shows = working.shows ? 0 : 1; break;
    case kLineType:
        // Clears bits 2-4 and puts the index there: line type 3 adds 0x0C. The line end does the
        // same in bits 5-7.
        working.flags = std::uint8_t((working.flags & ~0x1C) | (std::max(0, GetComboSel(kLineType)) & 7) << 2);
        break;
    case kLineEnd:
        working.flags = std::uint8_t((working.flags & ~0xE0) | (std::max(0, GetComboSel(kLineEnd)) & 7) << 5);
        break;
    case kModeNone: working.kind = ExpressionDef::kNone; break;
    case kModeTempo:
    case kStartTempo: working.kind = ExpressionDef::kTempo; break;
    case kModePatch:
    case kControllerValue: working.kind = ExpressionDef::kPatch; break;
    case kModeVoice: working.kind = ExpressionDef::kPlaybackVoice; break;
    case kBank:
        working.kind = ExpressionDef::kPatch;
        bankChoice = std::max(0, GetComboSel(kBank));
        loading = true;
        // The programs depend on the bank, so they are listed anew, with the earlier program
        // choice selected again where the list allows it.
        FillPrograms();
        loading = false;
        break;
    case kController:
        working.kind = ExpressionDef::kPatch;
        controller = GetControllerComboValue(kController);
        break;
    case kProgram:
        working.kind = ExpressionDef::kPatch;
        programChoice = GetPatchComboValue(kProgram);
        break;
    case kVoice:
        working.kind = ExpressionDef::kPlaybackVoice;
        loading = true;
        // The key switches belong to the chosen voice, whereas the controllers stay those of the
        // definition taken in the constructor.
        FillKeySwitches();
        FillControllerCombo(kController, port, definition.c_str(), true);
        SelectControllerValue(kController, controller);
        loading = false;
        break;
    case kSendKeySwitch: working.keySwitchOn = working.keySwitchOn ? 0 : 1; break;
    case kKeySwitch:
        // Picking a key switch also turns its sending on, so the choice takes effect without a
        // second click.
        working.keySwitchOn = 1;
        SetCheck(kSendKeySwitch, true);
        break;
    default: break;
    }
    // Done only on a change of kind. The focus goes to the start tempo unless that field caused
    // the change, since the user is already in it.
    if (id != IDOK && working.kind != modeBefore) {
        ShowMode();
        if (working.kind == ExpressionDef::kTempo && id != kStartTempo) GotoControl(kStartTempo);
    }
    CStdDlg::OnControl(id);
}

// False for a null definition and on Cancel; in both cases nothing is written back.
bool RunExpressionDialog(ExpressionDef* def, int port, int voice, std::uint32_t patchWord, bool hasLine, CTrack* track) {
    if (!def) return false;
    CExprDlg dlg(*def, port, voice, patchWord, hasLine, track);
    if (!dlg.RunModal(CExprDlg::kTemplateId)) return false;
    *def = dlg.working;
    return true;
}
