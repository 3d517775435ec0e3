// A track set up from an instrument of the instrument library in one undoable step: range,
// transposition, staff kind, clefs, voices and their sound, a channel that does not clash, names,
// staff options, lines and size, and a percussion entry's drum map.
#include <algorithm>
#include <cstring>
#include <string>

#include "model/EditTask.h"
#include "libraries/InstLib.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/Devices.h"
#include "libraries/LibrariesGlobals.h"

namespace {

constexpr std::uint16_t kSixLines = CTrack::kSixLines;
// The staff size a tablature gets here. ChooseTrackInstrument comes to the same number for a
// tablature below a staff of size 100, as 100 * 5 / 4.
constexpr int kTablatureSize = 125;

}  // namespace

// Sets up the track alone: no undo step is made, and no staves or bars of a score are updated,
// which ChooseTrackInstrument does for itself. The optional second track only lends its line mask
// to a tablature. False comes back before the track is touched.
bool ApplyInstrumentTemplate(int index, CTrack* track, const CTrack* lines) {
    CInstLib* library = g_libraries.instLib;
    if (!track || !library || !library->GetInstrument(index)) return false;
    // The drum map is filled before the entry is copied, so the copy used below carries what the
    // fill put into the entry.
    if (library->GetInstrument(index)->staffKind == 1) library->FillDrumMap(std::int16_t(index));
    const InstrumentDef e = *library->GetInstrument(index);

    track->SetName(CInstLib::NameOf(e).c_str());
    // The abbreviation is copied as a whole field that need not end in a zero. The zeroed buffer
    // supplies the end, provided kNameLength is larger than the field.
    char abbreviation[CTrack::kNameLength] = {};
    std::memcpy(abbreviation, e.abbreviation, sizeof e.abbreviation);
    track->SetAbbreviation(abbreviation);
    // Bit 0 is set, bit 1 cleared and the others kept: 0x83 becomes 0x81.
    track->SetTrackFlags(std::uint8_t((track->GetTrackFlags() | 0x01) & ~0x02));
    // The call for voice -1 has to precede the one for voice 0, so that the instrument's sound is
    // the one that stands for voice 0.
    track->SetVoiceProgram(-1, -1, false);
    // A program of -1 marks a sound that a program number alone does not describe; the whole patch
    // word is set instead.
    if (e.patch.program == -1) track->SetVoicePatch(0, e.PatchWord(), false);
    else track->SetVoiceProgram(0, e.patch.program, false);
    track->SetVoiceChannel(-1, std::clamp<int>(e.channel, 0, 15));
    const int clef = e.clef;
    // The clef decides on tablature and takes precedence: an entry with the tablature clef is not
    // treated as percussion even if its staff kind is 1.
    const bool tablature = clef == CStaff::kTablatureClef;
    const bool percussion = !tablature && e.staffKind == 1;
    track->SetClef(clef);
    if (percussion) track->SetStaffKind(1);
    track->SetTransposition(e.transposition);
    track->SetHighRange(e.highKey);
    track->SetLowRange(e.lowKey);
    track->SetTransposedClef(e.transposedClef);
    track->SetVoiceCount(std::clamp<int>(e.voices, 1, 8));
    track->SetVoiceTranspose(-1, e.playbackTranspose);
    // Turns the low five switches on and 0x40 off: 0xC0 becomes 0x9F. From there a tablature gets
    // 0x93 and percussion 0xD7. The value is stored once, after the branches.
    std::uint8_t display = std::uint8_t((track->GetDisplaySwitches() | 0x1F) & ~0x40);
    if (tablature) {
        track->SetLineMask(lines ? lines->GetLineMask() : kSixLines);
        display = std::uint8_t((display & ~(0x04 | 0x08 | 0x20)) | 0x80);
        rec::Put<std::uint8_t>(track, CTrack::kStaffSize, std::uint8_t(kTablatureSize));
    } else if (percussion) {
        // The drum map lies in the track record as four parallel byte arrays, and entry i of each
        // describes the same drum.
        for (int i = 0; i < CTrack::kDrums; ++i) {
            const InstrumentDrumSlot& row = e.drums[i];
            rec::Put<std::uint8_t>(track, CTrack::kDrumPositions + i, std::uint8_t(row.position));
            rec::Put<std::uint8_t>(track, CTrack::kDrumHeads + i, row.noteHead);
            rec::Put<std::uint8_t>(track, CTrack::kDrumKeys + i, row.key);
            rec::Put<std::uint8_t>(track, CTrack::kDrumVoices + i, row.voice);
        }
        // Percussion takes the full key range, replacing the entry's own range set above, so this
        // has to come later.
        track->SetHighRange(127);
        track->SetLowRange(0);
        display = std::uint8_t((display & ~0x08) | 0x40);
    }
    track->SetDisplaySwitches(display);
    return true;
}

// Runs the instrument menu and applies the choice to the track and its staves. Until the undo task
// has saved the tracks and this track's bars nothing is changed, so a cancelled menu or a failed
// save returns false with the score as it was.
bool CScore::ChooseTrackInstrument(int x, int y, int trackIndex) {
    CTrack* track = GetTrack(trackIndex);
    if (!track || !document) return false;
    CInstLib* library = g_libraries.instLib;
    if (!library) return false;
    // The menu opens on the library item named like the track, the last one if several match.
    // Empty names are skipped, so a nameless track starts with -1. The same variable then carries
    // the chosen index back from the menu.
    std::int16_t current = -1;
    const std::string own = track->GetFullName();
    for (int i = 0; i < library->GetCount(); ++i) {
        const std::string name = library->GetItemName(i);
        if (!name.empty() && name == own) current = std::int16_t(i);
    }
    if (!library->RunInstrumentMenu(x, y, current) || !library->GetInstrument(current)) return false;

    CScoreTask* task = NewUndoTask(0, trackIndex, -1, trackIndex, -1);
    if (!task) return false;
    if (!task->SaveTracks() || !task->SaveTrackBars(trackIndex, trackIndex)) {
        // A task with only part of its data saved must not stay on the undo list, so it is
        // dropped.
        DocDropNewestUndo(document);
        return false;
    }
    const InstrumentDef e = *library->GetInstrument(current);
    // The old kind is needed after SetStaffKind has replaced it, to tell whether the switches have
    // to be reset and the drum map applied.
    const int oldKind = track->GetStaffKind();
    const int kind = e.staffKind;

    // Changing the transposition or a clef while the track is shown transposed would mix old
    // notation with new values. The track is therefore switched back while it still holds its old
    // values, and switched to transposed display again near the end with the new ones.
    const bool switchBack = transposedDisplay && (track->GetTransposition() != e.transposition ||
                                                  track->GetTransposedClef() != e.transposedClef ||
                                                  track->GetClef() != e.clef);
    if (switchBack) SetTrackTransposedDisplay(trackIndex, 0);

    track->SetInstrument(std::uint8_t(e.program));
    track->SetHighRange(e.highKey);
    track->SetLowRange(e.lowKey);
    track->SetTransposition(e.transposition);
    track->SetStaffKind(kind);
    if (kind == 1) {
        track->SetTransposition(0);
        track->SetTransposedClef(track->GetClef());
    }
    track->SetClef(e.clef);
    track->SetTransposedClef(e.transposedClef);
    track->SetVoiceCount(std::clamp<int>(e.voices, 1, 8));
    track->SetVoiceTranspose(-1, e.playbackTranspose);
    if (e.patch.program == -1) track->SetVoicePatch(-1, e.PatchWord(), false);
    else track->SetVoiceProgram(-1, e.patch.program, false);

    if (kind != 1) {
        const std::int32_t p = track->GetVoicePatch(0);
        const int port = e.port;
        // Tells whether this track may use a channel on the instrument's port. Channel 9, counted
        // from 0, is the General MIDI percussion channel and is refused. Another track's voice on
        // the same port and channel blocks it unless it has the same patch as our first voice or
        // none (-1): two equal sounds can share a channel.
        auto isFree = [&](int c) {
            if (c == 9 || !GetMidiOutPorts()->IsChannelInMask(port, c)) return false;
            for (int t = 0; t < trackCount; ++t) {
                if (t == trackIndex || GetTrack(t)->GetDevice() != port) continue;
                for (int v = 0; v < CTrack::kVoices; ++v) {
                    const std::int32_t other = GetTrack(t)->GetVoicePatch(v);
                    if (GetTrack(t)->GetVoiceChannel(v) == c && other != p && other != -1) return false;
                }
            }
            return true;
        };
        if (!isFree(e.channel))
            for (int c = 0; c < 16; ++c)
                if (isFree(c)) {
                    track->SetVoiceChannel(-1, c);
                    break;
                }
    }
    // Unlike the template, this keeps a name the track already has.
    if (!track->GetFullName()[0]) {
        track->SetName(CInstLib::NameOf(e).c_str());
        char abbreviation[33] = {};
        std::memcpy(abbreviation, e.abbreviation, sizeof e.abbreviation);
        track->SetAbbreviation(abbreviation);
    }
    std::uint8_t display = track->GetDisplaySwitches();
    // The switches return to the usual set only when the staff kind changes, so another instrument
    // of the same kind keeps the track's choices.
    if (kind != oldKind) display = std::uint8_t((display | 0x1F) & ~0x40);
    if (kind == 2) {
        // The mask has six bits set, one per tablature line; the mask for the other kinds, 0x07C0,
        // has five.
        track->SetLineMask(0x07E0);
        display = std::uint8_t((display & ~(0x08 | 0x04 | 0x20)) | 0x80);
        CTrack* above = trackIndex > 0 ? GetTrack(trackIndex - 1) : nullptr;
        // A tablature is made a quarter larger than the ordinary staff above it, in whole numbers:
        // 100 gives 125, 75 gives 93. The first track, or one below another tablature, gets 125.
        const int size = above && !above->IsTablatureStaff()
                             ? rec::Get<std::uint8_t>(above, CTrack::kStaffSize) * 5 / 4
                             : 125;
        rec::Put<std::uint8_t>(track, CTrack::kStaffSize, std::uint8_t(size));
    } else {
        track->SetLineMask(0x07C0);
        if (kind == 1) {
            display = std::uint8_t((display & ~0x08) | 0x40);
            track->SetHighRange(127);
            track->SetLowRange(0);
            for (int i = 0; i < CTrack::kDrums; ++i) {
                const InstrumentDrumSlot& row = e.drums[i];
                rec::Put<std::uint8_t>(track, CTrack::kDrumPositions + i, std::uint8_t(row.position));
                rec::Put<std::uint8_t>(track, CTrack::kDrumHeads + i, row.noteHead);
                rec::Put<std::uint8_t>(track, CTrack::kDrumKeys + i, row.key);
                rec::Put<std::uint8_t>(track, CTrack::kDrumVoices + i, row.voice);
            }
            track->CollectDrumMap(this);
            // A track that was percussion before skips this; only a change into percussion applies
            // the map.
            if (oldKind != 1) track->ApplyDrumMap(this);
        }
    }
    track->SetDisplaySwitches(display);
    // Staves of systems hold their own clef, so for a track that is not a standard staff each
    // system's staff is given the new one.
    if (!track->IsStandardStaff())
        for (int s = 0; s < lineCount; ++s)
            if (CStaff* staff = GetLine(s)->GetStaff(trackIndex)) staff->SetClef(track->GetClef());
    if (switchBack) SetTrackTransposedDisplay(trackIndex, 1);
    if (!transposedDisplay && lineCount > 0) {
        CLine* first = GetLine(0);
        CStaff* staff = first->GetStaff(trackIndex);
        if (staff && staff->GetClef() != track->GetShownClef()) {
            // The old clef has to be read before it is replaced, because the first bar's contents
            // are repositioned from it to the new one.
            const int old = staff->GetClef();
            staff->SetClef(track->GetShownClef());
            if (CTrkBar* tb = GetTrkBar(trackIndex, first->GetFirstBarIndex())) tb->RepositionForClef(0, old);
        }
    }
    // The bars are recalculated last, once clefs, transposition and staff sizes are settled.
    RecalcBars(false);
    return true;
}
