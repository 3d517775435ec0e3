// Move to the track above (35602) or below (35603): the selected notes, or only their selected
// heads, go to the neighbouring track at the same time with the same length; the voices they
// left and entered are filled with rests and beamed again, and a moved head that began a tie is
// tied again to the next note of its new voice with the same staff position and pitch.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/NoteToRawTask.h"
#include "model/TrkBarTimes.h"

class CBar;
class CBarItem;
class CLine;
class CRawNote;
class CTrkBar;

// The notes of one track bar as the choice of a voice for a note put into it reads them: the
// voice (0-6) and the ticks of each live note, with the bar's length, asked of the records once
// and kept up to date as notes go in (a move of every note of a bar asked every note of the
// destination its duration again for each note that went in). They stand while nothing but the
// notes added to them changes the bar; whoever changes it otherwise calls Forget. A note's
// duration also depends on the current bar's length (a whole-bar note lasts as long as it): they
// are read again when the current bar or its length is not what they were read with.
class NoteSpans {
public:
    struct Span {
        int voice, start, end;
    };
    // The bar's spans as they stand (read again when they were not read for it).
    const std::vector<Span>& Of(CTrkBar* tb);
    // The bar's length as read with its spans (Of first).
    int BarLength() const { return barLength_; }
    // A note put into the bar, lasting `ticks`: its span joins them, when they are the bar's.
    void Add(CTrkBar* tb, CBarItem* note, int ticks);
    // Add where the spans held are the bar's as they stand (Stand, or Of since).
    void AddStanding(CBarItem* note, int ticks);
    // The spans held, where they stand for the bar asked (Stand).
    const std::vector<Span>& Held() const { return spans_; }
    void Forget() { bar_ = nullptr; }
    // Whether the spans held are the bar's as they stand (Of reads nothing).
    bool Stand(const CTrkBar* tb) const;

private:
    CTrkBar* bar_ = nullptr;
    const CBar* current_ = nullptr;
    int currentLength_ = 0, barLength_ = 0;
    std::vector<Span> spans_;
};

class CMoveTrackTask : public CNoteToRawTask {
public:
    enum : int { kUp = 35602, kDown = 35603 };
    static constexpr int kMaxTracks = 64, kVoices = 8;
    // Voice-repair flags: the voice's gaps are filled with rests; the voice is beamed again.
    enum : std::uint8_t { kRefill = 0x01, kRebeam = 0x20 };

    // Refused while nothing is selected; no dialog.
    bool Prepare() override;
    void WalkTracks() override;
    // A track's bars, the clef and key at each bar's start (of the track and of the one below or
    // above) carried on from the bar before: moved notes change no clef, key signature or system.
    void WalkBars() override;
    void DoTrackBar() override;
    void DoItem() override;

    std::int16_t delta = 0;
    std::uint8_t repairs[kMaxTracks][kVoices] = {};
    std::uint8_t continuation[kMaxTracks][kVoices] = {};

private:
    // A moved head that began a tie: where it landed, found again after the move by its note's
    // time and voice and its staff position and pitch.
    struct Retie {
        int track, bar, time, voice, position, pitch;
    };
    std::vector<Retie> reties;
    // The clef and key in force where the walked bar begins, in its track and in the one the
    // notes go to: the move adds and removes notes only, so each note's place reads them from
    // there (and the bar's own records) instead of from its system's first bar.
    bool barStartsKnown = false;
    int sourceStartClef = 0, sourceStartKey = 0, destStartClef = 0, destStartKey = 0;
    // The bar of the walked track whose starts were found last (-1: none on this track yet, or
    // the bar before had no destination) and its system: the next bar of the same system begins
    // with them as that bar's own clefs and key signatures leave them.
    int startsBar = -1;
    const CLine* startsSystem = nullptr;
    // The starts above and whether the two bars hold no clef or key, for the walked bar and its
    // destination.
    void FindBarStarts(CTrkBar* destBar);
    // Whether the walked bar and its destination hold no clef or key signature (the move brings
    // and takes notes only): each note's clef and key are then the bar's start's, with no walk
    // over the bar's records for each note.
    bool sourceClefKeyFree = false, destClefKeyFree = false;
    // Whether each track bar of the walked tracks and their destinations, over the walked bars,
    // holds no clef or key signature, as asked first in this walk (by track from
    // clefKeyFirstTrack, then bar from clefKeyFirstBar; -1: not asked yet). The move adds and
    // takes notes and rests only, so the answer stands for the whole walk: a track bar walked
    // after it took the notes of the track above (or below) is not asked again.
    std::vector<std::int8_t> clefKeyFree;
    int clefKeyFirstTrack = 0, clefKeyFirstBar = 0, clefKeyTracks = 0, clefKeyBars = 0;
    bool HoldsNoClefOrKey(int track, CTrkBar* tb);
    // The walked bar's destination whose voice marks a count made after the last note that went
    // into it left standing (null: none). A note of a voice already marked changes no mark, so the
    // next note's stem decision there need not count the bar's notes again.
    CTrkBar* destVoicesCounted = nullptr;
    // Whether the note DoItem is handed was invalidated as it stands (no head of it was moved
    // back to its own staff since): it is not invalidated again.
    bool noteInvalidated = false;
    // The copy of a note moved in part (its memory kept from note to note).
    std::vector<std::uint8_t> moving;
    // The notes moved whole out of the walked bar that wait to go into its destination, in the
    // order they were taken (their records one behind another in waitingBytes, each with its
    // offset there): they go in together (PutWaitingNotes) where putting each in by its time, one
    // after another, would leave them, the records behind each place moved once. What reads the
    // destination's run puts them in first: the bar's end, a note moved in part, and the spans
    // read again.
    std::vector<std::uint8_t> waitingBytes;
    std::vector<std::uint32_t> waiting;
    CTrkBar* waitingDest = nullptr;
    // Each waiting note's offset in the destination's run, once put in.
    std::vector<std::uint32_t> placedAt;
    void PutWaitingNotes();
    // Whether the note DoItem was handed may have moved the current pointers off the walked track
    // bar (a head moved back to its own staff, a note moved in part, the waiting notes put in):
    // only then does the walk make it current again before the next item.
    bool movedCurrent = false;
    // The walked bar's destination track bar (null: none, or no bar walked), held for its notes.
    CTrkBar* walkedDest = nullptr;
    // The notes of the walked bar's destination, for the voice each moved note takes there.
    NoteSpans destSpans;
    // The runs of the track bars this walk mended as destinations and left as the look at their
    // times found them (standing, no note or rest that says it is beamed), by bar from
    // clefKeyFirstBar, for the track the walk of stoodBelowTrack fills (stoodBelow) and for the
    // track walked now (stood, stoodTrack; -1: none). Nothing writes such a run again until the
    // walk of its own track takes notes from it: where every voice a note left was left by whole
    // notes and keeps no note or rest, the run after the compaction is the one found with those
    // voices empty, and is not looked at again (a bar the move of the track above filled is
    // walked as the next track's source).
    struct StoodRun {
        bool known = false;
        trkbar::StandingRun run;
    };
    std::vector<StoodRun> stood, stoodBelow;
    int stoodTrack = -1, stoodBelowTrack = -1;
    // The walked track bar's voices a note left whole from and left without a record there
    // (moved), those that keep a live record (kept), and whether any note moved only some of its
    // heads or moved a head back to its own staff (partly).
    unsigned movedVoices = 0, keptVoices = 0;
    bool partlyMoved = false;
    // The walked track bar's run as the look at its times would find it after its compaction, told
    // from its run as found when the track above moved into it (see stood); false where it cannot
    // be told so.
    bool StandsAsItStood(trkbar::StandingRun& run) const;
    void Retie();
    // The track bar of the walked bar in track t mended: its voices' gaps filled and beamed
    // again as marked, its chords and times recalculated. voicesCounted: its voice marks stand as
    // a count of its notes and rests would leave them.
    void RepairBar(int t, bool voicesCounted);
};

// Places a copy of the note record in the track-bar at the record's time in the voice given, or
// for -1 in the lowest of voices 0-6 where no note sounds over `length` ticks from that time (in
// this bar and the ones after it; voice 7 when all are taken). The copy's voice bits are set; the
// inserted record, null when memory runs out. With `spans`, the notes of the track-bar are read
// from there in place of its records; the caller adds the placed note to them (NoteSpans::Add).
// trkBar: the track-bar itself, where the caller holds it (looked up otherwise).
CBarItem* InsertNoteSpan(CScore* score, int track, int bar, const CBarItem* note, int length, int voice,
                         CCruise* walk = nullptr, NoteSpans* spans = nullptr, CTrkBar* trkBar = nullptr);

// The length in ticks of the tie chain that begins at the head, from the note's time to the end
// of its last note; *lastBar gets the bar of that note.
int MeasureTieChain(CScore* score, int track, int bar, CRawNote* note, int head, int* lastBar);
