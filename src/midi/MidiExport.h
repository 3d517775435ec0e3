// MIDI file export: the score as a format-1 Standard MIDI File. The conductor track takes the
// title, the time signatures and the tempi of the bars and their tempo marks; every playing
// track (the solo and mute settings decide) is played through the performer into a capturing
// device layer (CMidiRedirect), so what is heard is what is written. The playing tracks play in
// one performance, the others silent, and each message goes into the chunk of the track it
// belongs to: what a performance of each track alone writes, for the work of one.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiFile.h"
#include "midi/MidiLayer.h"

class CScore;
class Performer;
class CZelDoc;

// The device layer that export puts in the live one's place while the performer plays the
// tracks: every message lands at the current tick in the file track of the score track it belongs
// to (Performer::SourceTrack); the port is ignored. Clock, song position, real-time bytes,
// channel resets and tempo (the conductor track holds it) write nothing.
class CMidiRedirect : public CMidi {
public:
    explicit CMidiRedirect(int trackCount) : files_(std::size_t(std::max(trackCount, 0))) {}
    // The performer whose source track and lyric slots the messages take.
    void SetPerformer(const Performer* performer) { performer_ = performer; }
    // The score whose patch table gives the messages of a patch the definitions make none of.
    void SetScore(CScore* score) { score_ = score; }
    // Starts the file track of a score track: messages of that track are written from now on.
    CMidiFile& OpenTrack(int track);
    // The file track of a score track, or null when it was not opened.
    CMidiFile* TrackFile(int track);
    // The tick messages land at (never before a file track's last message).
    void SetTick(std::int32_t tick) { tick_ = tick; }
    bool SendEvent(int port, const ChannelMessage& record) override;
    bool SendPatch(int port, int channel, std::int32_t word, int force) override;
    bool SendRecord(int port, int status, int data1, int data2) override;
    bool SendMessage3(int port, int status, int data1, int data2) override;
    bool ResetChannel(int, int) override { return true; }
    bool SendClock(int) override { return true; }
    bool SendSongPosition(int, int) override { return true; }
    bool SendRealtime(int, std::uint8_t) override { return true; }
    bool SetTempo(int, int, int) override { return true; }
    // The lyric meta event of the performer's slot: the syllable, a space after it unless a
    // hyphen follows it, and an empty one for an extender.
    bool SendLyric(std::int32_t slot, bool hyphen, bool extender) override;
    // The key-signature meta event, major.
    bool SendKeySignature(int unused, int keyCode) override;

private:
    bool SendStoredList(int port, int channel, const std::vector<std::uint8_t>& list);
    // The file track the message being sent goes to, at the current tick; null for a message of
    // no written track.
    CMidiFile* Target();
    std::vector<std::unique_ptr<CMidiFile>> files_;
    std::int32_t tick_ = 0;
    const Performer* performer_ = nullptr;
    CScore* score_ = nullptr;
};

// The progress dialog of an export (the track being written, its bars, Cancel).
constexpr unsigned kExportProgressTemplate = 268;
// The file's bytes for the score: 0, or 1 when cancelled in the progress dialog.
int ExportMidiBytes(CZelDoc& doc, std::vector<std::uint8_t>* out);
// Writes the file through a temporary one, so a failed or cancelled export leaves an existing
// file as it was: 0, 1 cancelled, 100 out of memory, or the system's error number.
int ExportMidiFileTo(CZelDoc& doc, const std::string& path);
// Puts the export into the document's File > Export command.
void RegisterMidiExport();
