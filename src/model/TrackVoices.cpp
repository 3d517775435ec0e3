// The voice slots of a track: their values one voice or all eight (voice -1), what is sent to
// the MIDI layer when a setter is asked to send, mute and solo, the texts and names shown for
// them, the sound clipboard, and what a voice's sound gives the performer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "model/Articulation.h"
#include "model/MidiOut.h"
#include "model/ScoreDocument.h"
#include "platform/Devices.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreStructureStandIns.h"
#include "model/PlaybackHooks.h"
#include "model/Preferences.h"
#include "model/Track.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/PortLayer.h"
#include "platform/SoundSets.h"

namespace {

// The whole word is -1 when a voice has no patch, so tests compare all 32 bits and not just the
// program byte.
constexpr std::int32_t kNoPatch = -1;
constexpr std::uint8_t kNoVolume = 0xFF;
constexpr std::uint8_t kMuteBit = 0x01;
constexpr std::uint8_t kSoloBit = 0x02;
// A result, not a setting: CScore::UpdateMuteSolo works it out from the mute and solo bits of the
// track and its voices.
constexpr std::uint8_t kTrackAudibleBit = 0x10;
constexpr std::uint8_t kTrackMuteBit = 0x20;
constexpr std::uint8_t kTrackSoloBit = 0x40;
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
// Document commands after a mute or solo change: the track views and the score redraw.
constexpr int kMuteSoloCommand = 4321;
constexpr int kRedrawScoreCommand = 33012;
// Ports from here on are instruments of the audio engine.
constexpr int kEnginePortBase = 2000;
// Mark-playback entries the track keeps for the sound's own settings.
constexpr int kSoundEntry = 61;

// A negative voice reaches all eight slots, including those beyond the track's voice count, so a
// voice added later already has the value.
template <class F>
void ForVoices(CTrack& track, int voice, F f) {
    if (voice < 0) {
        for (int v = 0; v < CTrack::kVoices; ++v) f(track.Slot(v));
    } else {
        f(track.Slot(voice));
    }
}

// Lets the sound lookups further down take -1 for "all voices": they then read the first voice's
// sound name.
int Clamp7(int voice) { return std::clamp(voice, 0, 7); }

CScore* OwningScore(const CTrack& track) { return TrackOwningScore(track); }

// Tells the track's score that a patch is in use on a port and channel.
void NotePatch(const CTrack& track, int channel, std::int32_t word) {
    // Only the low 16 bits of the patch word are passed on, the program byte and the byte above
    // it. A track that is not in the current score is passed over.
    if (CScore* score = OwningScore(track)) score->NotePatchUsed(track.GetDevice(), channel, int(word & 0xFFFF));
}

void CopyName(char* out, std::size_t size, const char* text) {
    if (out && size) fw::CopyText(out, size, text);
}

// The sound clipboard: port, channel, patch word, display shift and the voice's sound name.
struct SoundClipboard {
    // The defaults mark an empty clipboard: no port, no channel and no patch.
    int port = -1;
    int channel = -1;
    std::int32_t patch = kNoPatch;
    int displayShift = 0;
    char name[CTrack::kVoiceDefNameSize] = {};
};

SoundClipboard& Clipboard() {
    static SoundClipboard clipboard;
    return clipboard;
}
// Emptied with the other globals, so that a copy made in one test is not there for the next.
[[maybe_unused]] const bool soundClipboardResetRegistered = fw::RegisterGlobalsReset([] { Clipboard() = SoundClipboard(); });

const std::uint8_t* EntryBytes(CTrack& track, int i) {
    return reinterpret_cast<const std::uint8_t*>(&track.MarkTable().Entry(i));
}

}  // namespace

// Finds the score through the current one, so a track of another score, or a copy held outside it,
// gives null. The address is compared because such a copy can carry the same index as a track in
// the score. Callers must be ready for null.
CScore* TrackOwningScore(const CTrack& track) {
    CScore* score = g_model.currentScore;
    if (!score) return nullptr;
    const int t = track.GetIndex();
    return t < score->GetTrackCount() && score->GetTrack(t) == &track ? score : nullptr;
}

// One table shared by the whole program. It holds the names of the track last asked through the
// copying form of GetVoiceDefName, and a later call for another track replaces them.
VoiceNameTable& CurrentTrackVoiceNames() {
    static VoiceNameTable table = {};
    return table;
}

// --- slots --------------------------------------------------------------------------------------

void CTrack::SetVoiceCount(int n) {
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    // The count lies in bits 1 to 4, and the other bits of the byte are kept: 3 voices are stored
    // as 0x06 and 8 as 0x10. The limits above keep the value inside those four bits.
    PutByte(kFlags87, std::uint8_t((Byte(kFlags87) & ~0x1E) | (n << 1)));
}

// Shows an alert when the voice is beyond the track's count, so this is for a user's action and
// not for a silent test. The value -1 for all voices passes.
bool CTrack::CheckVoice(int voice) const {
    if (voice < GetVoiceCount()) return true;
    ShowAlertById(kAlertStop, 10006);
    return false;
}

void CTrack::SetVoiceStem(int voice, int value) {
    if (voice < 0)
        for (int v = 0; v < kVoices; ++v) PutByte(kStems + v, std::uint8_t(value));
    else
        PutByte(kStems + ClampVoice(voice), std::uint8_t(value));
}

void CTrack::SetVoiceWord(int voice, int value) {
    // -1 means "none" to callers but is stored as 0, so it does not come back as -1 from the slot.
    const std::uint16_t stored = std::uint16_t(value == -1 ? 0 : value);
    ForVoices(*this, voice, [&](std::uint8_t* slot) { rec::Put(slot, kSlotVoiceWord, stored); });
}

// The port belongs to the track although each voice slot has a field for it: all eight are written
// together so that they agree. A port of -1 is stored as 0.
void CTrack::SetDevice(int port) {
    const std::uint16_t stored = std::uint16_t(port == -1 ? 0 : port);
    for (int v = 0; v < kVoices; ++v) rec::Put(Slot(v), kSlotPort, stored);
}

void CTrack::RefreshVoiceSetup() {
    // Writing the port back over itself brings all eight slots to the same value before the
    // performer's channel table is updated from it.
    SetDevice(GetDevice());
    UpdatePerformerChannels(GetIndex(), GetDevice(), GetVoiceChannel(0), -1);
}

bool CTrack::IsDeviceAvailable() const { return GetMidiOutPorts()->IsPortAvailable(GetDevice()); }

bool CTrack::IsSamplePlayerTrack() const { return GetMidiOutPorts()->IsSamplePlayerPort(GetDevice()); }

void CTrack::SetVoiceChannel(int voice, int channel) {
    ForVoices(*this, voice, [&](std::uint8_t* slot) { slot[kSlotChannel] = std::uint8_t(channel); });
}

void CTrack::SetVoiceTranspose(int voice, int semitones) {
    // Kept in one byte, so a negative shift is stored in two's complement: -2 becomes 0xFE.
    ForVoices(*this, voice, [&](std::uint8_t* slot) { slot[kSlotPitchOffset] = std::uint8_t(semitones); });
}

// --- patches, banks, volume and pan --------------------------------------------------------------

void CTrack::SetVoicePatch(int voice, std::int32_t word, bool send) {
    ForVoices(*this, voice, [&](std::uint8_t* slot) { rec::Put(slot, kSlotPatch, word); });
    // Removing a patch only changes the slots. There is nothing to send, and the score is not told
    // of a use.
    if (word == kNoPatch) return;
    // For all voices at once, one patch message goes out, on the first voice's channel; voices on
    // other channels get the word in their slots but no message from here.
    const int channel = GetVoiceChannel(voice < 0 ? 0 : voice);
    NotePatch(*this, channel, word);
    if (send) TheMidi().SendPatch(GetDevice(), channel, word, 1);
}

int CTrack::GetVoiceProgram(int voice) const {
    const std::int32_t word = GetVoicePatch(voice);
    return word == kNoPatch ? -1 : int(word & 0xFF);
}

void CTrack::SetVoiceProgram(int voice, int program, bool send) {
    // Read before the slots change, so that the test below can tell whether the word is new. With
    // voice -1 the first voice stands for all of them in that test and in what is sent.
    const std::int32_t old = GetVoicePatch(std::max(voice, 0));
    // The program's sign is carried into the upper bytes: -1 makes the whole word -1. A program
    // given to a voice without a patch stands in bank 0 (upper bytes 0), where the 128 programs of
    // a General MIDI port are; a voice with a patch keeps its bank bytes.
    ForVoices(*this, voice, [&](std::uint8_t* slot) {
        std::int32_t word = rec::Get<std::int32_t>(slot, kSlotPatch);
        if (program < 0)
            word = kNoPatch;
        else if (word == kNoPatch)
            word = std::int32_t(program & 0xFF);
        else
            word = std::int32_t((std::uint32_t(word) & 0xFFFFFF00u) | std::uint32_t(program & 0xFF));
        rec::Put(slot, kSlotPatch, word);
    });
    const int v = voice < 0 ? 0 : voice;
    const std::int32_t now = GetVoicePatch(v);
    // A program the voice already has is not sent again, even when send is true. To repeat the
    // patches as they stand, use SendVoicePatches.
    if (now == kNoPatch || now == old) return;
    NotePatch(*this, GetVoiceChannel(v), now);
    if (send) TheMidi().SendPatch(GetDevice(), GetVoiceChannel(v), now, 0);
}

// The bank is not stored by itself: the name manager reads it out of the patch word, for the
// device and channel in use.
int CTrack::GetVoiceBank(int voice) const {
    const int device = GetMidiOutPorts()->IndexOfId(GetDevice());
    return GetNameMgr()->GetBankNumber(device, GetVoiceChannel(voice), std::uint32_t(GetVoicePatch(voice)));
}

void CTrack::SetVoiceBank(int voice, int bank, bool send) {
    const int device = GetMidiOutPorts()->IndexOfId(GetDevice());
    // Done slot by slot, since the new word depends on the voice's own channel and old patch; two
    // voices given the same bank can end up with different words.
    const auto one = [&](int v) {
        std::uint8_t* slot = Slot(v);
        const std::int32_t old = rec::Get<std::int32_t>(slot, kSlotPatch);
        const auto word = std::int32_t(GetNameMgr()->MakeBankWord(device, slot[kSlotChannel], bank, std::uint32_t(old)));
        rec::Put(slot, kSlotPatch, word);
        // A voice that had no patch keeps the new word in its slot, but nothing is noted or sent
        // for it here.
        if (old == kNoPatch) return;
        NotePatch(*this, slot[kSlotChannel], word);
        if (send) TheMidi().SendPatch(GetDevice(), slot[kSlotChannel], word, 1);
    };
    if (voice == -1)
        for (int v = 0; v < kVoices; ++v) one(v);
    else
        one(ClampVoice(voice));
}

void CTrack::SetVoiceVolume(int voice, int volume, bool send) {
    // 0 and -1 both end up as 0xFF, the mark for "no volume", and neither is sent. A volume of 100
    // is stored as 100 and goes out as controller 7.
    const std::uint8_t stored = volume == 0 ? kNoVolume : std::uint8_t(volume);
    ForVoices(*this, voice, [&](std::uint8_t* slot) { slot[kSlotVolume] = stored; });
    if (volume == -1 || volume == 0 || !send) return;
    TheMidi().SendRecord(GetDevice(), 0xB0 + GetVoiceChannel(voice), kVolumeController, volume);
}

void CTrack::SetVoicePan(int voice, int pan, bool send) {
    ForVoices(*this, voice, [&](std::uint8_t* slot) { slot[kSlotPan] = std::uint8_t(pan); });
    if (pan == -1 || !send) return;
    // A pan is kept around 0 as the centre, while the MIDI controller has its centre at 64: a pan
    // of 0 is sent as 64 and one of -20 as 44.
    TheMidi().SendRecord(GetDevice(), 0xB0 + GetVoiceChannel(voice), kPanController, pan + 64);
}

// --- mute and solo -------------------------------------------------------------------------------

bool CTrack::IsMuted(int voice) const {
    if (voice == -1) return (GetTrackFlags() & kTrackMuteBit) != 0;
    // A voice beyond the track's count reads as not muted, whatever its slot still holds. IsSolo
    // follows the same rule.
    return voice >= 0 && voice < GetVoiceCount() && (Slot(voice)[kSlotMuteSolo] & kMuteBit) != 0;
}

bool CTrack::IsSolo(int voice) const {
    if (voice == -1) return (GetTrackFlags() & kTrackSoloBit) != 0;
    return voice >= 0 && voice < GetVoiceCount() && (Slot(voice)[kSlotMuteSolo] & kSoloBit) != 0;
}

namespace {

// Sets the track's bit (voice -1, clearing every voice's own bits) or toggles a voice's bit when
// it differs from on; then the other state of the same target is cleared and the document told.
void SetMuteSolo(CTrack& track, int voice, bool on, bool mute) {
    const std::uint8_t trackBit = mute ? kTrackMuteBit : kTrackSoloBit;
    const std::uint8_t voiceBit = mute ? kMuteBit : kSoloBit;
    if (voice == -1) {
        track.SetTrackFlags(std::uint8_t(on ? track.GetTrackFlags() | trackBit : track.GetTrackFlags() & ~trackBit));
        // Both bits of all eight voices are cleared, whether the track's bit is being set or
        // removed, so the voices start again from the track's state.
        for (int v = 0; v < CTrack::kVoices; ++v) track.Slot(v)[CTrack::kSlotMuteSolo] = 0;
    } else if (voice >= 0 && voice < track.GetVoiceCount()) {
        std::uint8_t& bits = track.Slot(voice)[CTrack::kSlotMuteSolo];
        if (((bits & voiceBit) != 0) != on) bits ^= voiceBit;
    }
    // Mute and solo exclude each other on the same target. The inner call passes on as false, so
    // it finds its own state off and goes no deeper. A voice's bits do not touch the track's:
    // soloing a voice leaves a muted track muted.
    const bool now = mute ? track.IsMuted(voice) : track.IsSolo(voice);
    if (now) {
        if (mute)
            SetMuteSolo(track, voice, false, false);
        else
            SetMuteSolo(track, voice, false, true);
    }
    if (CScore* score = OwningScore(track)) {
        // Audibility is worked out again before the views are told, so that they redraw from the
        // new flags. After an inner call this runs a second time, with both states final.
        score->UpdateMuteSolo();
        if (CZelDoc* doc = score->GetDocument()) {
            DocCommand(doc, kMuteSoloCommand);
            DocCommand(doc, kRedrawScoreCommand);
            DocSetModifiedFlag(doc, true);
        }
    }
}

}  // namespace

void CTrack::SetMuted(int voice, bool on) { SetMuteSolo(*this, voice, on, true); }

void CTrack::SetSolo(int voice, bool on) { SetMuteSolo(*this, voice, on, false); }

void CScore::UpdateMuteSolo() {
    // A first pass over the whole score is needed because one solo anywhere silences voices in the
    // other tracks, including those that come before it.
    bool solo = false;
    for (int t = 0; t < trackCount && !solo; ++t) {
        const CTrack* track = GetTrack(t);
        if (!track) continue;
        solo = track->IsSolo(-1);
        for (int v = 0; v < track->GetVoiceCount() && !solo; ++v) solo = track->IsSolo(v);
    }
    for (int t = 0; t < trackCount; ++t) {
        CTrack* track = GetTrack(t);
        if (!track) continue;
        const bool trackSolo = track->IsSolo(-1);
        // Starts from the track's solo, so a soloed track stays marked audible even if its voices
        // are all muted.
        bool audible = trackSolo;
        for (int v = 0; v < track->GetVoiceCount(); ++v) {
            const bool muted = track->IsMuted(-1) || track->IsMuted(v);
            // A mute on the track or the voice wins over any solo. Otherwise a voice sounds if
            // nothing is soloed, or if it or its track is. With only voice 2 of one track soloed,
            // that voice alone sounds, its track stays audible and the other tracks lose their
            // audible bit.
            const bool sounds = !muted && (!solo || track->IsSolo(v) || trackSolo);
            track->SetVoiceAudible(v, sounds);
            audible = audible || sounds;
        }
        const std::uint8_t flags = track->GetTrackFlags();
        track->SetTrackFlags(std::uint8_t(audible ? flags | kTrackAudibleBit : flags & ~kTrackAudibleBit));
    }
}

// --- texts and names -----------------------------------------------------------------------------

void CTrack::FormatVoiceVolume(int voice, char* text) const {
    // The caller's text must have room for 16 characters, as for the pan and transpose texts
    // below.
    const int volume = GetVoiceVolume(voice);
    if (volume == kNoVolume)
        std::strcpy(text, "-");
    else
        std::snprintf(text, 16, "%d", volume);
}

void CTrack::FormatVoicePan(int voice, char* text) const { std::snprintf(text, 16, "%d", GetVoicePan(voice)); }

void CTrack::FormatVoiceTranspose(int voice, char* text) const {
    std::snprintf(text, 16, "%d", GetVoiceTranspose(voice));
}

// Points into the track's own bytes, so the text changes with the next SetVoiceDefName for that
// voice. Copy it if it has to outlast such a change.
const char* CTrack::GetVoiceDefName(int voice) const {
    return reinterpret_cast<const char*>(Bytes() + kVoiceDefNames + kVoiceDefNameSize * ClampVoice(voice));
}

// Copies the full kVoiceDefNameSize bytes, so out must be that large. It also refreshes the shared
// name table with all eight voices of this track, not just the one asked for.
void CTrack::GetVoiceDefName(int voice, char* out) const {
    std::memcpy(out, GetVoiceDefName(voice), kVoiceDefNameSize);
    VoiceNameTable& table = CurrentTrackVoiceNames();
    for (int v = 0; v < kVoices; ++v) std::memcpy(table[v], GetVoiceDefName(v), kVoiceDefNameSize);
}

void CTrack::SetVoiceDefName(int voice, const char* name) {
    char* dest = reinterpret_cast<char*>(Bytes() + kVoiceDefNames + kVoiceDefNameSize * ClampVoice(voice));
    // The old name is cleared before the new one is copied, so name must not point into this same
    // slot. A null name leaves it empty.
    std::memset(dest, 0, kVoiceDefNameSize);
    if (name) fw::CopyText(dest, kVoiceDefNameSize, name);
}

void CTrack::GetDeviceName(char* out, std::size_t size) const {
    CopyName(out, size, "");
    const int port = GetDevice();
    if (port < kEnginePortBase) {
        const int device = GetMidiOutPorts()->IndexOfId(port);
        // An instrument name is used only while the port is available; otherwise the port's own
        // name is shown.
        if (IsDeviceAvailable() && GetNameMgr()->GetInstrumentName(device, GetVoiceChannel(0), out, size)) return;
        GetMidiOutPorts()->GetPortName(port, out, size);
        return;
    }
    // The score keeps the names of the engine's instruments; nothing without an open score.
    if (CScore* score = OwningScore(*this)) score->GetDeviceDisplayName(port, -1, out, size);
}

bool CTrack::GetVoiceBankName(int voice, char* out, std::size_t size) const {
    const int port = GetDevice();
    const int bank = GetVoiceBank(voice);
    if (port == -1 || bank == -1) {
        // False with "None" means there is no bank to name; false with an empty text means that
        // the bank exists but no name was found.
        CopyName(out, size, "None");
        return false;
    }
    CopyName(out, size, "");
    const int device = GetMidiOutPorts()->IndexOfId(port);
    char defined[256] = {};
    if (GetNameMgr()->GetBankName(device, GetVoiceChannel(voice), bank, defined, sizeof defined)) {
        CopyName(out, size, defined);
        return true;
    }
    if (port >= kEnginePortBase) {
        // An engine port without a named bank is searched patch by patch, up to 128. The search
        // ends at the first index the definitions do not have, or at the first patch whose low
        // byte equals the bank.
        for (int i = 0; i < 128; ++i) {
            std::uint32_t word = 0;
            if (!GetVSTDeviceDefs()->GetPatchByIndex(port, i, 0, &word)) break;
            if (int(word & 0xFF) == bank) return GetVSTDeviceDefs()->GetPatchName(port, 0, word, int(word & 0xFF), out, size);
        }
    }
    return false;
}

bool CTrack::GetVoicePatchName(int voice, char* out, std::size_t size) const {
    const int port = GetDevice();
    const std::int32_t word = GetVoicePatch(voice);
    if (port == -1 || word == kNoPatch) {
        CopyName(out, size, "None");
        return false;
    }
    CopyName(out, size, "");
    if (port >= kEnginePortBase) {
        if (GetVSTDeviceDefs()->GetPatchName(port, 0, std::uint32_t(word), int(word & 0xFF), out, size)) return true;
        char number[16];
        // When the definition has no name for the full word, the lookup is repeated with the
        // program byte alone, without the bank bytes.
        return GetPortPatchNameOrGM(port, GetVoiceChannel(voice), PatchWord(word & 0xFF), out, size, number,
                                    sizeof number);
    }
    if (IsSamplePlayerTrack()) {
        // The sample player's sound is the slot its channel chooses.
        std::string slot;
        SoundSets::GetSlotName(port, GetVoiceChannel(voice), slot, false);
        CopyName(out, size, slot.c_str());
        return !slot.empty();
    }
    CScore* score = OwningScore(*this);
    return score && score->GetPatchDisplayName(port, GetVoiceChannel(voice), word, out, size);
}

// --- sending and sounding ------------------------------------------------------------------------

void CTrack::SendVoicePatches() const {
    const int port = GetDevice();
    for (int v = 0; v < kVoices; ++v) {
        const std::int32_t word = GetVoicePatch(v);
        if (word == kNoPatch) continue;
        bool sentBefore = false;
        // Voices that share a channel and a patch word need one message: if voices 0 and 2 both
        // have channel 4 and the same word, only voice 0 sends it. Different words on one channel
        // are each sent, and the later voice's stays in force.
        for (int u = 0; u < v && !sentBefore; ++u)
            sentBefore = GetVoiceChannel(u) == GetVoiceChannel(v) && GetVoicePatch(u) == word;
        if (!sentBefore) TheMidi().SendPatch(port, GetVoiceChannel(v), word, 1);
        if (IsSamplePlayerTrack()) {
            // Sent for each voice with a patch, even when the patch itself was skipped as a
            // repeat, because the volume can differ. A voice without a volume of its own gets 80.
            const int volume = GetVoiceVolume(v) == kNoVolume ? 80 : GetVoiceVolume(v);
            TheMidi().SendMessage3(port, 0xB0 + GetVoiceChannel(v), VolumeControllerToSend(v), volume);
        }
    }
}

void CTrack::SoundNote(int key, int velocity, int voice, bool endAfterWait) const {
    // The key is shifted to what the voice really sounds: key 60 with no display shift and a
    // transposition of -12 plays 48.
    const int k = (key + GetDisplayShift() + GetVoiceTranspose(voice)) & 0xFF;
    const int status = 0x90 + GetVoiceChannel(voice);
    TheMidi().SendMessage3(GetDevice(), status, k, velocity);
    if (!endAfterWait) return;
    WaitTicks(4);
    // A note-on with velocity 0 ends the note in MIDI. The same k and status are used so that it
    // ends the note just started; without endAfterWait, ending it is up to the caller.
    TheMidi().SendMessage3(GetDevice(), status, k, 0);
}

// --- the sound clipboard -------------------------------------------------------------------------

bool CTrack::CopySound(int voice) const {
    SoundClipboard& c = Clipboard();
    // False says that the clipboard already holds this port, channel and patch, and nothing is
    // written.
    if (c.port == GetDevice() && c.channel == GetVoiceChannel(voice) && c.patch == GetVoicePatch(voice)) return false;
    c.port = GetDevice();
    c.channel = GetVoiceChannel(voice);
    c.patch = GetVoicePatch(voice);
    c.displayShift = GetDisplayShift();
    std::memcpy(c.name, GetVoiceDefName(voice), kVoiceDefNameSize);
    return true;
}

bool CTrack::PasteSound(int voice) {
    const SoundClipboard& c = Clipboard();
    if (c.port == GetDevice() && c.channel == GetVoiceChannel(voice) && c.patch == GetVoicePatch(voice)) return false;
    // The port changes for the whole track, while the channel and patch go only to the voice asked
    // for. The patch is stored without being sent, unlike with SetVoicePatch and send set.
    SetDevice(c.port);
    SetVoiceChannel(voice, c.channel);
    ForVoices(*this, voice, [&](std::uint8_t* slot) { rec::Put(slot, kSlotPatch, c.patch); });
    return true;
}

// --- what the voice's sound gives the performer --------------------------------------------------

bool CTrack::GetMarkPlayback(int voice, int index, std::uint8_t* out) {
    const char* name = GetVoiceDefName(Clamp7(voice));
    const auto own = [&](int i) { std::memcpy(out, EntryBytes(*this, i), MarkPlayback::kSize); };
    // These entries come from the track's own table, which the user's choices fill; other indexes
    // below 1000 are looked up in the definition of the voice's sound.
    if ((index >= 0 && index <= 31) || index == 61 || index == 62) {
        own(index);
        return true;
    }
    if (index < 1000) return GetVSTDeviceDefs()->GetArticulation(GetDevice(), name, index, out);
    // From 1000 on the definition fills out first, then three indexes are overwritten from the
    // track's table: 1002 from entry 62, 1003 from 63 and 1004 from 61. The result is true even if
    // the definition had nothing, so out may be left as the caller set it.
    GetVSTDeviceDefs()->GetArticulation(GetDevice(), name, index, out);
    if (index == 1002) own(62);
    if (index == 1003) own(63);
    if (index == 1004) own(61);
    return true;
}

int CTrack::GetVolumeController(int voice) const {
    return GetVSTDeviceDefs()->FindVolumeController(GetDevice(), GetVoiceDefName(Clamp7(voice)));
}

int CTrack::VolumeControllerToSend(int voice) const {
    const int controller = GetVolumeController(voice);
    // A controller outside 0 to 127 cannot be sent, so the one from the preferences takes its
    // place, cut to seven bits.
    return controller >= 0 && controller <= 127 ? controller : g_preferences.Byte(Preferences::kVolumeCtrl) & 0x7F;
}

int CTrack::GetVoiceDefValue(int voice, int which) {
    const std::uint8_t* entry = EntryBytes(*this, kSoundEntry);
    // Byte 4 is stored with 1 added, so that 0 can mean "not set": 1 gives the value 0 and 5 gives
    // 4. Bytes 6 and 7 count only while byte 4 is set; without it all three values come from the
    // sound's definition.
    if (entry[4] != 0) {
        if (which == 0) return entry[4] - 1;
        if (which == 1) return entry[6];
        if (which == 2) return entry[7];
    }
    return GetVSTDeviceDefs()->GetSoundValue(GetDevice(), GetVoiceDefName(Clamp7(voice)), which);
}

int CTrack::GetVoiceDefByte(int voice, int which) {
    const std::uint8_t* entry = EntryBytes(*this, kSoundEntry);
    // Byte 2 has the same added 1 as byte 4 above, and only the first value can be overridden by
    // the track.
    if (which == 0 && entry[2] != 0) return entry[2] - 1;
    return GetVSTDeviceDefs()->GetSoundByte(GetDevice(), GetVoiceDefName(Clamp7(voice)), which);
}

bool CTrack::VoiceSoundHasLegato(int voice) const {
    return GetVSTDeviceDefs()->HasLegato(GetDevice(), GetVoiceDefName(Clamp7(voice)));
}

// CTrack::PopupPatch relies on a result of 0 here to clear the patches of all voices, without
// sending, after a sound has been chosen.
int CTrack::GetSoundSetupValue(int voice) const {
    return GetVSTDeviceDefs()->GetSoundSetupValue(GetDevice(), GetVoiceDefName(Clamp7(voice)));
}

int CTrack::GetSoundNameValue(int voice) const {
    return GetVSTDeviceDefs()->GetSoundNameValue(GetDevice(), GetVoiceDefName(Clamp7(voice)));
}
