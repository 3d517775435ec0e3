/*
 * Moves an item's playback values between the dialog's controls and a private copy of its setting.
 * InitControls fills the lists and then calls SelectSet, the one routine that loads a message set
 * into the controls and, when asked, first stores the set shown. OnControl changes the copy at
 * once for checks, radios, the voice and the velocity, while the other values are gathered when
 * SelectSet stores. The loading flag is up while code writes the controls, so OnControl ignores
 * what that triggers. shownSet picks the byte of each start/end pair, so it may change only
 * between storing and loading.
 */
#include "dialogs/ItemPlaybackDlg.h"

#include <algorithm>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/Window.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"

namespace {

std::int16_t WordAt(const std::uint8_t* block, int at) { return rec::Get<std::int16_t>(block, std::size_t(at)); }

struct PlaybackRange {
    int id, low, high;
};

}  // namespace

// The playback is copied into working, but score and doc are kept as references and have to
// outlive the dialog.
CPlaybackDlg::CPlaybackDlg(const Playback& playback, CScore& score, const CZelDoc& doc)
    : working(playback), score(score), doc(doc) {}

void CPlaybackDlg::VelocityRange(int kind, int* low, int* high) {
    *low = kind == 0 ? -127 : kind == 1 ? 1 : 10;
    *high = kind == 2 ? 100 : 127;
}

// Sets or clears the given bit and leaves the rest of the options byte as it was.
void CPlaybackDlg::Option(std::uint8_t bit, bool on) {
    std::uint8_t& options = working.block[kOptions];
    options = std::uint8_t(on ? (options | bit) : (options & ~bit));
}

void CPlaybackDlg::FillSendCombos() {
    // The lists of the definition of the entry's voice (voice byte - 1, at least the first) on
    // the insertion point's track.
    CTrack* track = score.GetTrack(doc.location.trackIndex);
    // Bytes 0 and 1 both give index 0; byte 3 gives index 2.
    const int voice = std::max(0, working.block[kVoiceByte] - 1);
    const char* definition = track ? track->GetVoiceDefName(voice) : "";
    const std::uint32_t patch = track ? std::uint32_t(track->GetVoicePatch(voice)) : 0;
    FillControllerCombo(kController, port, definition, true);
    FillKeyCombo(kKeySwitch, port, definition, true);
    FillPatchCombo(kProgram, port, patch, definition, true);
    // The end set's byte directly follows the start set's: with shownSet 1 the key switch comes
    // from byte 3, the program from 14 and the controller from 5.
    SelectKeyValue(kKeySwitch, working.block[kKeySwitchByte + shownSet]);
    SelectPatchValue(kProgram, working.block[kProgramByte + shownSet]);
    SelectControllerValue(kController, working.block[kControllerByte + shownSet]);
}

// The number is fitted to the kind's range for display: a stored 120 under percent shows as 100,
// while the word keeps 120 until the field is stored.
void CPlaybackDlg::ShowVelocityKind() {
    const int kind = std::clamp<int>(working.block[kVelocityKindByte], 0, 2);
    for (int k = 0; k < 3; ++k) SetCheck(kFirstVelocityKind + k, k == kind);
    SetCheck(kVelocity, working.block[kOptions] & kVelocityBit);
    int low, high;
    VelocityRange(kind, &low, &high);
    SetupNumericField(kVelocityValue, kFormatInteger, std::clamp<int>(WordAt(working.block, kVelocityWord), low, high), low,
                      high, false);
}

// The checks are rewritten from working, so the copy decides what is ticked. After a refused
// change of set this also puts the set buttons back.
void CPlaybackDlg::ShowChecks() {
    SetCheck(kPlays, working.plays);
    SetCheck(kHold, working.block[kOptions] & kHoldBit);
    SetCheck(kVelocity, working.block[kOptions] & kVelocityBit);
    SetCheck(kGhostNotes, working.slurByte != 0);
    SetCheck(kApplyDuration, working.applyLegato);
    SetCheck(kStartSet, shownSet == 0);
    SetCheck(kEndSet, shownSet == 1);
    playdlg::ShowScope(*this, kTrackScope, kScoreScope, working.scope);
}

// Nothing in the entry changes here, so SelectSet can give up before it has stored a single value.
// The limits follow the velocity kind, the shown set and the item: an offset of 200 passes for a
// slur's end and is refused for its start.
bool CPlaybackDlg::CheckTyped() {
    int low, high;
    VelocityRange(std::clamp<int>(working.block[kVelocityKindByte], 0, 2), &low, &high);
    const int offsetLimit = shownSet == 1 && working.slur ? kEndOffsetLimit : kStartOffsetLimit;
    const PlaybackRange ranges[] = {{kValue, 0, 127}, {kOffset, -offsetLimit, offsetLimit}, {kHoldTime, 0, 255},
                            {kVelocityValue, low, high}, {kDuration, kMinDuration, kMaxDuration}};
    for (const PlaybackRange& r : ranges) {
        // A field the item does not show is not read.
        if (r.id == kDuration && !working.slur) continue;
        if (r.id == kHoldTime && working.slur) continue;
        if (r.id == kOffset && shownSet == 1 && !working.slur) continue;
        int value = 0;
        // The number read is dropped; SelectSet fetches it again with GetInt when it stores.
        if (!playdlg::ReadTypedField(*this, r.id, r.low, r.high, &value)) {
            // The dialog stays, on the field.
            CStdDlg::OnControl(r.id);
            return false;
        }
    }
    return true;
}

// The typed fields are checked, then stored while shownSet still names the old set, then shownSet
// changes and the controls are loaded. In another order one set's values would land in the other's
// bytes.
bool CPlaybackDlg::SelectSet(int set, bool store) {
    std::uint8_t* e = working.block;
    if (store) {
        if (!CheckTyped()) return false;
        // The velocity word, like the hold and voice bytes, is shared by both sets and so takes no
        // shownSet offset.
        rec::Put<std::int16_t>(e, kVelocityWord, std::int16_t(GetInt(kVelocityValue)));
        e[kKeySwitchByte + shownSet] = std::uint8_t(GetKeyComboValue(kKeySwitch));
        e[kControllerByte + shownSet] = std::uint8_t(GetControllerComboValue(kController));
        e[kValueByte + shownSet] = std::uint8_t(GetInt(kValue));
        // A slur's hold field is hidden, so its hold byte is left alone.
        if (!working.slur) e[kHoldByte] = std::uint8_t(GetInt(kHoldTime));
        e[kProgramByte + shownSet] = std::uint8_t(GetPatchComboValue(kProgram));
        e[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(kVoice)));
        if (shownSet == 0) working.startOffset = GetInt(kOffset);
        else if (working.slur) working.slurWords[0] = std::int16_t(GetInt(kOffset));
    }
    shownSet = set;
    loading = true;
    ShowVelocityKind();
    // A voice byte above 8 is shown as the combo's first entry.
    SetComboSel(kVoice, e[kVoiceByte] <= 8 ? e[kVoiceByte] : 0);
    FillSendCombos();
    SetupNumericField(kValue, kFormatInteger, std::min<int>(e[kValueByte + set], 127), 0, 127, false);
    SetupNumericField(kHoldTime, kFormatInteger, e[kHoldByte], 0, 255, false);
    // A graphic keeps no end offset: its end set shows none.
    const bool endOfSlur = set == 1 && working.slur;
    const int limit = endOfSlur ? kEndOffsetLimit : kStartOffsetLimit;
    const int offset = set == 0 ? working.startOffset : endOfSlur ? working.slurWords[0] : 0;
    SetupNumericField(kOffset, kFormatInteger, std::clamp(offset, -limit, limit), -limit, limit, false);
    EnableControl(kOffset, set == 0 || working.slur);
    if (working.slur) EnableControl(kGhostNotes, set == 0);
    ShowChecks();
    loading = false;
    return true;
}

void CPlaybackDlg::InitControls() {
    loading = true;
    working.scope = 0;
    shownSet = 0;
    if (working.slur) {
        char caption[64] = {};
        GetText(kSlurCaption, caption);
        SetWindowText(caption);
        RECT from, to;
        // The duration controls move by the distance between the two checks, into the place of the
        // hold controls that are hidden below.
        GetControlRect(kApplyDuration, &from);
        GetControlRect(kHold, &to);
        for (int id : {int(kApplyDuration), int(kDuration), int(kPercentLabel)}) OffsetControl(id, to.left - from.left, to.top - from.top);
        for (int id : {int(kHold), int(kHoldTime), int(kHoldLabel), int(kSlurCaption)}) HideControl(id);
    } else {
        for (int id : {int(kGhostNotes), int(kApplyDuration), int(kDuration), int(kSlurCaption), int(kPercentLabel)}) HideControl(id);
        if (working.sets < 2) {
            HideControl(kStartSet);
            HideControl(kEndSet);
        }
    }
    CTrack* track = score.GetTrack(doc.location.trackIndex);
    // The device has to be known before SelectSet, which fills the send lists from it.
    port = track ? track->GetDevice() : 0;
    // The duration belongs to the whole slur, so it is set up once here and a change of set does
    // not reload it.
    SetupNumericField(kDuration, kFormatInteger, std::clamp(working.legato, int(kMinDuration), int(kMaxDuration)),
                      kMinDuration, kMaxDuration, false);
    FillVoiceCombo(kVoice, true, true);
    // Nothing is stored, as the controls hold no set yet. The call also clears loading.
    SelectSet(0, false);
}

void CPlaybackDlg::OnControl(int id) {
    if (loading) return;
    bool edit = true;
    switch (id) {
    case IDOK:
        // On a bad value the base is not told of IDOK, so the dialog stays open.
        if (!SelectSet(shownSet, true)) return;
        if (working.slur) working.legato = GetInt(kDuration);
        edit = false;
        break;
    case IDCANCEL: edit = false; break;
    // This must not count as an edit, or the item could not be switched off: the test after the
    // switch would set plays again.
    case kPlays:
        working.plays = !working.plays;
        edit = false;
        break;
    case kHold: Option(kHoldBit, !(working.block[kOptions] & kHoldBit)); break;
    case kStartSet:
    case kEndSet:
        // Looking at the other set is no edit.
        edit = false;
        if ((id == kEndSet) != (shownSet == 1)) SelectSet(id == kEndSet ? 1 : 0, true);
        break;
    case kVelocity: Option(kVelocityBit, !(working.block[kOptions] & kVelocityBit)); break;
    case kVelocityValue: {
        Option(kVelocityBit, true);
        rec::Put<std::int16_t>(working.block, kVelocityWord, std::int16_t(GetInt(kVelocityValue)));
        break;
    }
    case kVoice:
        // The send lists depend on the voice, so they are rebuilt from the new byte at once.
        working.block[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(kVoice)));
        loading = true;
        FillSendCombos();
        loading = false;
        break;
    case kTrackScope:
        working.scope = playdlg::ToggleScope(working.scope, 1);
        edit = false;
        break;
    case kScoreScope:
        working.scope = playdlg::ToggleScope(working.scope, 2);
        edit = false;
        break;
    case kGhostNotes: working.slurByte = working.slurByte ? 0 : 1; break;
    case kApplyDuration: working.applyLegato = !working.applyLegato; break;
    default:
        // Other fields end up here too and simply count as an edit.
        if (id >= kFirstVelocityKind && id < kFirstVelocityKind + 3) {
            // The number is saved before the kind changes, so that ShowVelocityKind can fit it to
            // the new range: -40 under add is shown as 1 under set.
            rec::Put<std::int16_t>(working.block, kVelocityWord, std::int16_t(GetInt(kVelocityValue)));
            working.block[kVelocityKindByte] = std::uint8_t(id - kFirstVelocityKind);
            Option(kVelocityBit, true);
            loading = true;
            ShowVelocityKind();
            loading = false;
        }
        break;
    }
    // An edit of a playback field makes the item play.
    if (edit) working.plays = true;
    if (id != IDOK && id != IDCANCEL) {
        loading = true;
        ShowChecks();
        loading = false;
    }
    CStdDlg::OnControl(id);
}
