/*
 * Lets the user edit one track's playback set-up on a copy, then carries the result into the
 * score. RunDialog drives it: the dialog's handlers work on the copy, TakeSettings moves the
 * accepted copy into the track, and AlignItems then brings the items already in the bars into line
 * with the track. AlignItems has to come last because it compares those items with the track
 * itself, not with the copy. The lists of banks and free channels describe the copy's current
 * device, so a change of device refills both.
 */
#include "dialogs/TrackPropsDlg.h"

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/BankCombo.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Articulation.h"
#include "model/MidiChoosers.h"
#include "model/NoteMark.h"
#include "model/PlaybackMarks.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/NoteBase.h"
#include "platform/Handles.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/VSTDeviceDefs.h"
#include "dialogs/DialogsGlobals.h"

namespace {

constexpr UINT kAlignItemsString = 10038;
// The track flag by which each voice keeps its own channel.
constexpr std::uint8_t kOwnChannels = 0x04;
constexpr int kBanksOfDevice = 128;

// A slur in a voice whose sound plays legato on a controller: it switches that controller on at
// its start and off at its end. With `apply` it takes them; answers whether it differed.
bool AlignSlur(CTrack& track, CBarItem* item, bool apply) {
    const int voice = item->VoiceField();
    // The size test comes before the playback bytes are touched: a shorter record does not hold
    // them, and comparing would read past its end.
    if (item->Size() < CSlur::kSize || !track.VoiceSoundHasLegato(voice)) return false;
    const int controller = track.GetVoiceDefValue(voice, 0);
    if (controller < 0 || controller > 127) return false;
    // The controller is stored one higher than its number, in both of the first two bytes,
    // followed by the on value and the off value. Controller 68 gives 69, 69; the highest allowed,
    // 127, gives 128, which still fits a byte.
    const std::uint8_t wanted[4] = {std::uint8_t(controller + 1), std::uint8_t(controller + 1),
                                    std::uint8_t(track.GetVoiceDefValue(voice, 1)),
                                    std::uint8_t(track.GetVoiceDefValue(voice, 2))};
    std::uint8_t* fields = reinterpret_cast<std::uint8_t*>(item) + CSlur::kPlayback + MarkPlayback::kControllerByte;
    if (std::memcmp(fields, wanted, sizeof wanted) == 0) return false;
    if (apply) std::memcpy(fields, wanted, sizeof wanted);
    return true;
}

// An expression naming an articulation takes the kind, key switch and value its voice's sound
// plays it with, as when it was placed. Without `apply` it is left as it was; answers whether it
// differed.
bool AlignExpression(CTrack& track, CBarItem* item, bool apply) {
    if (item->Size() < CExpression::kFixedSize) return false;
    std::uint8_t* fields = reinterpret_cast<std::uint8_t*>(item) + CExpression::kFlags1;
    constexpr std::size_t kFields = CExpression::kFont - CExpression::kFlags1;
    // AttachToTrack writes straight into the item, so even a mere comparison changes it for a
    // moment. The bytes from the flags up to the font are kept here first and put back below when
    // `apply` is false.
    std::uint8_t before[kFields];
    std::memcpy(before, fields, kFields);
    CExpression::Of(item)->AttachToTrack(&track);
    const bool differs = std::memcmp(before, fields, kFields) != 0;
    if (!apply) std::memcpy(fields, before, kFields);
    return differs;
}

}  // namespace

CTrackPropertiesDlg::CTrackPropertiesDlg(CScore& score, int trackIndex) : score(score), trackIndex(trackIndex) {
    // The copy lives in the dialog's own byte buffer and `copy` points into it, so the dialog must
    // stay where it was built. If the index names no track, the copy keeps its freshly constructed
    // state.
    copy = CTrack::Construct(bytes.data());
    if (const CTrack* track = score.GetTrack(trackIndex)) copy->CopySettings(*track);
}

void CTrackPropertiesDlg::InitControls() {
    SetCheck(kUseDefinition, g_dialogs.useSoundDefinition != 0);
    for (int id = kFirstTitle; id <= kLastTitle; ++id) HideControl(id);

    ClearCombo(kDevice);
    ports.clear();
    // Stays -1, which selects nothing, when no entry has the track's port. The loop does not stop
    // at a match, so of several entries with the same port the last is selected. `ports` gets one
    // id per combo entry, in the same order, so that a selection can index it.
    int chosen = -1;
    for (int i = 0; i < GetOutputEntryCount(); ++i) {
        char text[200] = {};
        const int port = GetOutputEntryName(i, text, sizeof text, true);
        AddComboString(kDevice, text);
        ports.push_back(port);
        if (port == copy->GetDevice()) chosen = i;
    }
    SetComboSel(kDevice, chosen);
    FillBanks();
    FillFreeChannels();

    grid.Init(this, kGrid, 0, kColumns, kRows, 40, kRowHeight, 1, 0);
    for (int c = 0; c < kColumns; ++c) grid.separatorKinds[c] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kColumnWidths);
    AttachGrid(&grid, 16);
}

void CTrackPropertiesDlg::FillBanks() { FillBankCombo(*this, kBank, *copy, 0, kBanksOfDevice, banks, true); }

void CTrackPropertiesDlg::FillFreeChannels() {
    // The call fills the whole array, so the drum channel has to be struck out after it, not
    // before.
    score.FindFreeChannel(trackIndex, copy->GetDevice(), freeChannels);
    freeChannels[kDrumChannel] = false;
}

void CTrackPropertiesDlg::GiveFreeChannel() {
    const int channel = score.FindFreeChannel(trackIndex, copy->GetDevice(), nullptr);
    // Voice -1 stands for all voices. With no free channel the voices keep the channels they have.
    if (channel >= 0) copy->SetVoiceChannel(-1, channel);
}

void CTrackPropertiesDlg::ChangeDevice() {
    const int i = GetComboSel(kDevice);
    if (i < 0 || i >= int(ports.size())) return;
    const int port = ports[std::size_t(i)];
    if (port == copy->GetDevice()) return;
    // The bank number must be read before FillBanks rebuilds `banks` for the new device, or the
    // old selection would index the wrong list. SetDevice must in turn precede the refills and
    // GiveFreeChannel, which all ask the copy for its device. The sound names are emptied because
    // they were chosen for the old device.
    const int b = GetComboSel(kBank);
    const int bank = b >= 0 && b < int(banks.size()) ? banks[std::size_t(b)] : -1;
    copy->SetDevice(port);
    copy->SetVoiceBank(-1, bank, false);
    for (int v = 0; v < CTrack::kVoices; ++v) copy->SetVoiceDefName(v, "");
    FillBanks();
    FillFreeChannels();
    GiveFreeChannel();
    Redraw();
}

void CTrackPropertiesDlg::ChangeBank() {
    const int i = GetComboSel(kBank);
    if (i < 0 || i >= int(banks.size())) return;
    const int bank = banks[std::size_t(i)];
    // Voice 1's bank stands for the whole track here, since a bank chosen in the combo is given to
    // all voices at once.
    if (bank == copy->GetVoiceBank(0)) return;
    copy->SetVoiceBank(-1, bank, false);
    GiveFreeChannel();
    Redraw();
}

void CTrackPropertiesDlg::Redraw() {
    if (IsWindow()) InvalidateRect(nullptr, false);
}

void CTrackPropertiesDlg::ClickCell(int row, int column, int x, int y) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    if (column == 1) {
        // The own-channel flag is set only while the menu is open, so that the choice concerns
        // this voice. The track's real flags come back whether or not a channel was chosen.
        const std::uint8_t flags = copy->GetTrackFlags();
        copy->SetTrackFlags(std::uint8_t(flags | kOwnChannels));
        const bool chosen = copy->PopupChannel(x, y, row);
        copy->SetTrackFlags(flags);
        // The voices below take the new channel whatever they had before: a choice in row 2 (the
        // third voice) overwrites rows 3 to 7 and leaves rows 0 and 1 alone.
        if (chosen)
            for (int v = row + 1; v < kRows; ++v) copy->SetVoiceChannel(v, copy->GetVoiceChannel(row));
        Redraw();
        return;
    }
    // The sound: a voice without a sound of its own is lent the first free channel for it.
    const int oldChannel = copy->GetVoiceChannel(row);
    // Remains -1 when the voice already has a sound or no channel is free; the later steps use
    // that to tell whether there is a loan to undo or to share. The loan is made before the menu
    // opens, so PopupPatch already sees the voice on its new channel.
    int lent = -1;
    if (copy->GetVoiceDefName(row)[0] == 0) {
        for (int c = 0; c < 16 && lent < 0; ++c)
            if (freeChannels[c]) lent = c;
        if (lent >= 0) {
            freeChannels[lent] = false;
            copy->SetVoiceChannel(row, lent);
        }
    }
    VSTSound sound;
    // Cancelling undoes the loan completely: the voice gets its old channel back and the lent one
    // is free again for the next click.
    if (!copy->PopupPatch(x, y, row, nullptr, &sound)) {
        copy->SetVoiceChannel(row, oldChannel);
        if (lent >= 0) freeChannels[lent] = true;
        Redraw();
        return;
    }
    // A sound of the device definition (not a program by number) brings its staff and range.
    const bool defined = sound.name[0] != 0;
    if (defined && row == 0) copy->ApplySoundDefinition(sound);
    // Rows 4 to 7 are voices 5 to 8, so a sound for one of them raises the voice count to the full
    // number.
    if (row > 3) copy->SetVoiceCount(CTrack::kVoices);
    // Voices below without a sound share the lent channel, while those with a sound keep theirs.
    // If voice 1 is lent channel index 2 and only voice 3 has a sound, voices 2 and 4 to 8 move to
    // 2.
    if (lent >= 0)
        for (int v = row + 1; v < kRows; ++v)
            if (copy->GetVoiceDefName(v)[0] == 0) copy->SetVoiceChannel(v, lent);
    if (defined) {
        // The range belongs to the track as a whole, so the sound chosen last sets it, whichever
        // row it was for. The transposition goes to the clicked voice alone.
        copy->SetLowRange(sound.lowKey);
        copy->SetHighRange(sound.highKey);
        copy->SetVoiceTranspose(row, sound.pitchOffset);
    }
    Redraw();
}

void CTrackPropertiesDlg::OnControl(int id) {
    switch (id) {
    case kDevice: ChangeDevice(); return;
    case kBank: ChangeBank(); return;
    case kGrid: {
        int row = -1, column = -1;
        POINT screen;
        // Row and column start at -1, which ClickCell rejects, so a click outside the cells has no
        // effect.
        grid.CellUnderPointer(&row, &column, &screen);
        ClickCell(row, column, screen.x, screen.y);
        return;
    }
    case kUseDefinition:
        // The choice goes into the shared dialog settings at once, not on OK, so it holds for the
        // next opening however this one is closed. RunDialog reads it from there after the dialog
        // ends.
        g_dialogs.useSoundDefinition = g_dialogs.useSoundDefinition ? 0 : 1;
        SetCheck(kUseDefinition, g_dialogs.useSoundDefinition != 0);
        return;
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CTrackPropertiesDlg::DrawControl(int id) {
    if (id != kGrid) {
        CStdDlg::DrawControl(id);
        return;
    }
    CArtist* a = GetArtist();
    if (a) {
        // The hidden column titles, centred above their columns.
        a->PushFont();
        const FontRef& ui = g_draw.standardFontRefs[0];
        a->SetFont(ui.face, ui.size, 0);
        for (int c = 0; c < kColumns; ++c) {
            char title[64] = {};
            GetText(kFirstTitle + c, title, sizeof title);
            RECT cell;
            // GetCellRect's return value serves as the column's middle. With a middle of 65 and a
            // title 30 wide, drawing starts at 65 - 15 = 50.
            const int mid = grid.GetCellRect(0, c, &cell);
            a->DrawText(mid - a->TextWidth(title) / 2, int(grid.rect.top) - 3, title);
        }
        a->PopFont();
    }
    grid.Draw(1);
}

void CTrackPropertiesDlg::DrawGridCell(int row, int column) {
    // A negative column asks for the whole row, drawn by one recursive call per column.
    if (column < 0) {
        for (int c = 0; c < kColumns; ++c) DrawGridCell(row, c);
        return;
    }
    // Channels are kept from 0 and shown from 1, so 9 appears as "10". The name's length is capped
    // at its field size, since a name filling the field need not end in a zero.
    std::string text;
    if (column == 0)
        text = std::to_string(row + 1);
    else if (column == 1)
        text = std::to_string(copy->GetVoiceChannel(row) + 1);
    else
        text.assign(copy->GetVoiceDefName(row), strnlen(copy->GetVoiceDefName(row), CTrack::kVoiceDefNameSize));
    grid.DrawCellText(row, column, text.c_str());
}

// --- the operation ------------------------------------------------------------------------------

void CTrackProperties::TakeSettings(CScore& score, int trackIndex, const CTrack& copy, bool whole) {
    CTrack* track = score.GetTrack(trackIndex);
    if (!track) return;
    if (whole) {
        track->CopySettings(copy);
    } else {
        track->SetDevice(copy.GetDevice());
        // The mark table is copied as raw bytes at the same offset in both records. AlignItems
        // later compares the notes' marks with this table.
        std::memcpy(reinterpret_cast<std::uint8_t*>(track) + CTrack::kMarkTable,
                    reinterpret_cast<const std::uint8_t*>(&copy) + CTrack::kMarkTable, MarkPlaybackTable::kSize);
        for (int v = 0; v < CTrack::kVoices; ++v) {
            track->SetVoiceDefName(v, copy.GetVoiceDefName(v));
            track->SetVoiceChannel(v, copy.GetVoiceChannel(v));
            track->SetVoicePatch(v, copy.GetVoicePatch(v), false);
        }
        // A voice given a sound above the track's voice limit stays reachable.
        if (copy.GetVoiceCount() > track->GetVoiceCount()) track->SetVoiceCount(copy.GetVoiceCount());
        const int high = rec::Get<std::uint8_t>(&copy, CTrack::kHighKey);
        const int low = rec::Get<std::uint8_t>(&copy, CTrack::kLowKey);
        track->SetHighRange(high);
        track->SetLowRange(low);
        // The lower staff is the next track and takes only the range; its device and voices stay
        // as they are.
        if (track->IsGrandStaffTop())
            if (CTrack* lower = score.GetTrack(trackIndex + 1)) {
                lower->SetHighRange(high);
                lower->SetLowRange(low);
            }
    }
    // A port served by a device definition plays only the definition's sounds.
    VSTDeviceDefs* defs = GetVSTDeviceDefs();
    const int port = track->GetDevice();
    // Checked after both ways of copying, once device and names are in place. Voice 1's name alone
    // decides, but the program is cleared for all voices.
    if (defs && defs->FindForPort(port) && !defs->FindInstrument(port, track->GetVoiceDefName(0)))
        track->SetVoiceProgram(-1, -1, false);
}

bool CTrackProperties::RunDialog() {
    // Without the dialog the operation succeeds at once, before the score or the track is looked
    // at.
    if (!showDialog) return true;
    if (!score || !score->GetTrack(argument)) return false;
    CTrackPropertiesDlg dlg(*score, argument);
    if (!dlg.RunModal(CTrackPropertiesDlg::kTemplateId)) return false;
    TakeSettings(*score, argument, dlg.Copy(), g_dialogs.useSoundDefinition != 0);
    AlignItems();
    return true;
}

void CTrackProperties::AlignItems() {
    CTrack* track = score->GetTrack(argument);
    if (!track) return;
    // Each mark with a playback entry of its own whose record differs from the track's, and each
    // dynamic and hairpin played on another controller than its voice's sound names; with
    // `apply` they take the track's. Answers whether any differed.
    const auto walkBar = [&](int b, bool apply) {
        bool differs = false;
        CTrkBar* tb = score->GetTrkBar(argument, b);
        // A bar without a record for this track yields no items, and type code 255 marks the end
        // of the list.
        for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved()) continue;
            if (item->IsDynamic() || item->IsCresc()) {
                // A sound that names a volume controller: dynamics and hairpins played on a
                // controller use it.
                const int controller = track->GetVolumeController(item->VoiceField());
                if (controller < 0 || controller > 127) continue;
                const bool dynamic = item->IsDynamic();
                const int kind = dynamic ? CDynamic::Of(item)->GetPlayKind() : static_cast<CCresc*>(item)->GetPlayKind();
                const int now = dynamic ? CDynamic::Of(item)->GetController() : static_cast<CCresc*>(item)->GetController();
                // Only a mismatch on a controller-played item counts: one on controller 7 whose
                // voice's sound names 11 differs, while one played in another way is left alone.
                if (kind != CDynamic::kControllerKind || now == controller) continue;
                differs = true;
                if (!apply) continue;
                if (dynamic)
                    CDynamic::Of(item)->SetController(controller);
                else
                    static_cast<CCresc*>(item)->SetController(controller);
                continue;
            }
            if (item->TypeCode() == CSlur::kType) {
                // The compound assignment calls the helper even when `differs` is already true. A
                // short-circuiting `||` would leave later slurs in the bar unchanged during the
                // applying pass.
                differs |= AlignSlur(*track, item, apply);
                continue;
            }
            if (item->TypeCode() == CExpression::kType) {
                differs |= AlignExpression(*track, item, apply);
                continue;
            }
            if (!item->IsNoteOrRawNote()) continue;
            auto* note = static_cast<CRawHead*>(item);
            for (int i = 0; i < note->MarkCount(); ++i) {
                NoteMark* mark = note->GetMark(i);
                const int entry = mark ? MarkCodeToPlaybackIndex(mark->Code()) : -1;
                if (entry < 0 || mark->Size() < NoteMark::kClassFields) continue;
                const MarkPlayback& wanted = track->MarkTable().Entry(entry);
                if (std::memcmp(&mark->Playback(), &wanted, MarkPlayback::kSize) == 0) continue;
                differs = true;
                if (apply) std::memcpy(&mark->Playback(), &wanted, MarkPlayback::kSize);
            }
        }
        return differs;
    };
    // The first pass changes nothing and only collects the bars that differ, so the user is asked
    // only when there is something to do and only those bars are saved.
    std::vector<int> bars;
    for (int b = 0; b < score->GetBarCount(); ++b)
        if (walkBar(b, false)) bars.push_back(b);
    if (bars.empty()) return;
    std::string text;
    fw::LoadStringResource(kAlignItemsString, text);
    // Any answer but Yes leaves the items alone, while the settings already given to the track
    // stay.
    if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Every bar is saved before any changes: without the snapshot, nothing of the track changes.
    for (const int b : bars)
        if (!SaveTrackBar(argument, b)) {
            RestoreTracks();
            ThrowOutOfMemory();
        }
    for (const int b : bars) walkBar(b, true);
}
