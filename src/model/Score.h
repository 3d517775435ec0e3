// The score root: one open score. It owns every array of the score's records (tracks, pages,
// systems, bars, page texts, lyric lines, fonts, devices, patches) and, for each of 64
// possible tracks, the array of that track's bars. The document creates it with new and
// deletes it; it has no virtual operations.
//
// Invariants kept by the score-wide edits: the track count equals the records of the track
// array, and for every track t below it the bars-of-a-track array t holds bar-count records,
// record b being the bar of track t at bar index b; bar, system and page counts equal their
// arrays' records; every element carries its index and the last-element flag.
#pragma once
#include <climits>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/LargePages.h"
#include "model/StaffExtents.h"
#include "platform/FontRef.h"
#include "platform/Handles.h"

namespace layout {
struct LayoutSnapshot;
}
class CBar;
class CBarArray;
class CBarItem;
class CDeviceArray;
class CFontArray;
class CLine;
class CLineArray;
class CPage;
class CPageArray;
class CPageText;
class CPageTextArray;
class CLyricArray;
class CPatchArray;
class CScoreItem;
class CScoreTask;
class CTrack;
class CTrackArray;
class CTrkBar;
class CTrkBarArray;
class CZelDoc;
struct ScoreLocation;

// The score's tempo changes in ascending order of time: 14-byte entries of a 16-bit bar index,
// a signed 32-bit time in ticks from the score's start, the tempo in quarter notes per minute
// (x100) and the tempo as marked (x100).
class TempoMap {
public:
    struct Entry {
        std::int16_t bar = 0;
        std::int32_t time = 0;
        std::int32_t tempo = 0;
        std::int32_t marked = 0;
    };
    static constexpr std::uint32_t kEntrySize = 14;

    TempoMap() { buffer.Init(); }
    ~TempoMap() { buffer.Free(); }
    TempoMap(const TempoMap&) = delete;
    TempoMap& operator=(const TempoMap&) = delete;

    int Count() const { return int(buffer.GetSize() / kEntrySize); }
    Entry Get(int i) const;
    // An entry at a time already in the map replaces that entry's two tempo values; otherwise
    // the entry goes before the first with a later time, or at the end. False when memory ran
    // out.
    bool Add(const Entry& entry);
    // Replaces entry i's two tempo values, as adding an entry at its time does (no two entries
    // share a time).
    void SetTempos(int i, std::int32_t tempo, std::int32_t marked);
    // Empties the map.
    void Reset();
    // Keeps the first n entries only.
    void Truncate(int n);
    void Free() {
        buffer.Free();
        buffer.Init();
        data = nullptr;
        room = 0;
    }

private:
    bool AppendEntry(const std::uint8_t* bytes);
    HandleBuffer buffer;
    // The block's address (the buffer keeps it locked) and size, noted at every resize.
    std::uint8_t* data = nullptr;
    std::uint32_t room = 0;
};

class CScore {
public:
    static constexpr int kMaxTracks = 64;
    static constexpr int kTrkBarElementSize = 44;
    static constexpr int kDeviceElementSize = 138;
    static constexpr int kPatchElementSize = 140;

    // Builds an empty score. Out of memory raises the memory exception and leaves nothing.
    explicit CScore(CZelDoc* document);
    ~CScore();
    CScore(const CScore&) = delete;
    CScore& operator=(const CScore&) = delete;

    // --- counts ---
    std::int16_t GetTrackCount() const { return trackCount; }
    std::int16_t GetPageCount() const { return pageCount; }
    std::int16_t GetLineCount() const { return lineCount; }
    std::int16_t GetBarCount() const { return barCount; }
    // The memory the score takes, in kilobytes.
    std::int32_t GetSizeInKilobytes();

    // --- elements: null for an index outside the array's elements ---
    CBar* GetBar(int index);
    CLine* GetLine(int index);
    CPage* GetPage(int index);
    CTrack* GetTrack(int index);
    CPageText* GetPageText(int index);
    // The bar `bar` of track `track` (one of the 64 track-bar arrays).
    CTrkBar* GetTrkBar(int track, int bar);
    // A track's bars one after another, for a walk that neither inserts nor removes bars of the
    // track while it holds the row: each bar without a look-up of the track's array.
    struct TrkBarRow {
        std::uint8_t* base = nullptr;
        int count = 0;
        int size = 0;
        CTrkBar* At(int bar) const {
            return bar >= 0 && bar < count ? static_cast<CTrkBar*>(static_cast<void*>(base + std::ptrdiff_t(bar) * size))
                                           : nullptr;
        }
    };
    TrkBarRow GetTrkBarRow(int track);
    // The bar `bar` of each of the first `tracks` tracks into out[0..tracks-1], as GetTrkBar
    // gives them one at a time.
    void GetTrkBarsOfBar(int bar, int tracks, CTrkBar** out);

    // Opens the bar of a track at `bar` in the track's array and sets it up (track number,
    // index, empty item run); false, with nothing changed, when there is no room.
    bool InsertTrkBar(int track, int bar);
    bool RemoveTrkBar(int track, int bar);
    // Before bars of the tracks (at `bar`) or tracks themselves (-1) go in, go or move: the
    // running operation's saved windows of bars become whole arrays unless they hold the place
    // of the move it announced (see CScoreTask::TrackBarsMove).
    void BeforeTrkBarsMove(int bar = -1);

    // --- voices the document shows ---
    bool IsVoiceShown(int voice) const;
    // False for a removed item; else whether its voice (bits 5-7 of byte 9) is shown.
    bool IsItemInShownVoice(const CScoreItem* item) const;

    // Removes bracket nesting level `level` (0-3) from a staff and the staves that bracket
    // spans, in every system.
    void RemoveBracketLevel(int level, int staff);
    // Shows a pop-up menu of the tracks at a screen point; true with the chosen index in
    // *track, false (and *track untouched) when the menu is dismissed.
    bool ChooseTrackFromMenu(int x, int y, int* track);

    // --- tracks in and out ---
    // Adds the tracks of a kind at index (0 to the track count): 0-3 a treble, bass, alto or
    // tenor staff, 4 percussion, 5 tablature, 6 a braced treble and bass pair, 7 a treble
    // above a braced treble and bass pair. Their staves are hidden in the systems before
    // `firstShownSystem`; the systems below move down by the height gained. False when a record,
    // a bar of a track, a staff or a key signature copy cannot be made (the caller's undo
    // snapshot gives the score back) or the score would pass 64 tracks. Without `recalculate`
    // the bars are not recalculated after the change: the caller sets the new tracks up and
    // recalculates them itself (the track command, whose recalculation after its set-up would
    // walk every bar a second time).
    bool InsertTrack(int index, int kind, int firstShownSystem, bool recalculate = true);
    // Removes one track with its staves and bars; the only track stays (true, nothing changed).
    bool DeleteTrack(int index);
    // Whether a recalculation of the bars from bar 0 (RecalcBars) comes to every system and
    // measures its header: no bars are left for later and every system but the last begins
    // before the score's last bar. A layout step before such a recalculation may leave the
    // headers as they stand.
    bool RecalcMeasuresEverySystem();
    // Moves a track to another index; every staff slot keeps its place on the page.
    void MoveTrack(int from, int to);
    // Switches one track between concert and transposed display (bit 0 of `on`) and rewrites its
    // clefs, key signatures and written notes in every bar.
    void SetTrackTransposedDisplay(int track, int on);
    // Whether SetTrackTransposedDisplay moves any of the track's notes: it has a written
    // transposition, or a transposed clef other than its clef while its first staff does not
    // already show the clef switched to.
    bool TransposedSwitchMovesNotes(int track, int on);
    // Flips the score's transposed display for every track, then recalculates the score. With
    // `always` false (the caller recalculates the whole score itself afterwards) the
    // recalculation is left out when no track's notes moved; with `wholeScorePasses` it runs.
    void ToggleTransposedDisplay(bool always = true);
    // Whole bars from the score's start within a time in ticks (the last bar's length repeats
    // past the end; a bar without length ends the count).
    int BarsInTime(std::int32_t ticks);
    // Whether the first bar is a pickup (its short-bar flag).
    bool IsPickupStart();
    // The play position: the bar (at most the last bar), the beat in it by the bar's own beat
    // length and the tick in that beat.
    void GetPlayBarBeat(int* bar, int* beat, int* tick);
    // Sets the document's lyric-line count from the lyric lines (1 + the highest line number,
    // at least 1) and returns it.
    int CheckLyricLines();
    // An undo step for an edit made outside the edit operations: the whole score when `bar1`
    // is -1, else the track and bar range; null when the snapshot fails (nothing pushed).
    CScoreTask* NewUndoTask(int nameId, int track1, int bar1, int track2, int bar2);
    // A track's playback properties (the page's right click on it): the dialog on the track,
    // run as the track setup's operation, one undo entry on OK. The two further values are the
    // page's and are not used.
    void RunTrackProperties(int track, int, int);

    // Pops up the instrument library at a screen point, the last entry named like the track
    // current, and sets the track up from the chosen entry in one undoable step. False when
    // nothing is chosen or the undo step cannot be made (nothing changed then).
    bool ChooseTrackInstrument(int x, int y, int track);

    // --- devices, patches and channels ---
    // The device and patch lists rebuilt from what the tracks and their patch changes use (before
    // a save); an entry that cannot be added is left out.
    void CollectDevicesForSave();
    // After a load: the stored devices found again by name under this machine's ids (tracks and
    // the preferences' ports follow), patches by their stored names, the old sample player's
    // ports moved to the engine's.
    void RemapDevicesAfterLoad();
    // Tracks whose port is missing move to the default or first port (as the preferences say);
    // a recorded device that is not open is told once (message 10027).
    void CheckTrackDevices();
    // Marks or adds the device list entry of a port; false when it cannot be added.
    bool NoteDeviceUsed(int port);
    // Marks or adds the patch list entry of a patch the instrument definitions name on a port
    // and channel; false when it cannot be added.
    bool NotePatchUsed(int port, int channel, int patch);
    // A port's name (with the channel from 1 unless it is -1): the stored name of a recorded
    // port that is not available (true), else the live list's (whether the port is available).
    bool GetDeviceDisplayName(int port, int channel, char* out, std::size_t size);
    // A patch's name: the instrument definitions' (true), else the patch list's (false).
    bool GetPatchDisplayName(int port, int channel, std::int32_t patch, char* out, std::size_t size);
    // The stored data of the first patch list entry of the patch that has any (at most the
    // entry's 64 bytes); false when none.
    bool GetStoredPatchData(int patch, std::vector<std::uint8_t>* out);
    // One flag per channel, true where no other track on the port uses it (never channel 9);
    // the lowest free channel, or -1.
    int FindFreeChannel(int track, int port, bool* flags);

    // --- sound ---
    // Works out which voices sound from the tracks' and voices' mute and solo states.
    void UpdateMuteSolo();

    // --- structure: bars, systems and pages in and out ---
    CBar* InsertBar(int index);
    CBar* AppendBar(bool redraw);
    CBar* InsertBarRecords(int index);
    void DeleteBar(int index);
    CLine* AddSystem(int pageIndex, bool fitCheck);
    CLine* InsertLine(int index);
    CPage* InsertPage(int index);
    CPage* NewPageRecord(int index);
    void DeletePage(int index);
    void DeleteSystem(int index);
    bool InsertPageLike(int index, bool after);
    void RecalcStartTimes();
    // The bars' starts in milliseconds, the tempo map and the score's duration after bar lengths
    // changed without a recalculation (`RecalcStartTimes` notes it): the time codes, the saved
    // file and an undo snapshot read them. Nothing when nothing changed.
    void RenewStartTimes();
    bool UpdateAllShownStaves();
    void ApplyEngraverSpacing();
    // Renews every element's index, last flag and links (bars, systems, pages, tracks).
    void Reindex();

    // --- marks that reach across bars ---
    // Gives every jump mark of the bars' own items the bar it leads to, limits each ending to
    // the score's end and counts the endings that follow a first ending. Nothing without bars.
    void LinkJumpers();
    // Clears the playback pass byte of every live jump mark (playback stopped).
    void ResetJumpState();
    // Gathers the runs of empty bars among `count` bars from `first` into multi-bar rests of
    // `minRun` to `maxRun` bars (a copy of `rest`, or a default rest, in the run's first bar of
    // every track); rests already in the range are rebuilt. The systems are laid out again.
    // False when a rest could not be inserted (that run stays separate bars).
    bool BuildMultiRests(int first, int count, int minRun, int maxRun, const CBarItem* rest);
    // One multi-bar rest over the bars from `first` up to, not including, `end` (nothing when
    // the run is shorter than `minRun`); false, with nothing changed, when a track's copy of the
    // rest cannot be inserted.
    bool MakeMultiRest(int first, int end, int minRun, int maxRun, const CBarItem* rest);
    // An octave line on a track from `startPosition` in bar `firstBar` to `endPosition` in bar
    // `lastBar`, one piece per bar sharing an identifier no other line starting in the first bar
    // has: the vertical and continuation offsets, the kind (0 an octave up, 1 down, 2 and 3 two
    // up) and the four option bits (0 line style, 1 glyph set, 2 line drawn, 3 parenthesis).
    // False when a piece cannot be inserted (those made stay) or every identifier is taken in
    // the first bar (nothing made).
    bool ApplyOttava(int firstBar, int startPosition, int lastBar, int endPosition, int track, int verticalOffset,
                     int kind, bool option1, bool option2, bool option0, bool option3, int continuationOffset);
    // Moves the syllables of the insertion point's verse and voice one note on (mode 1: from the
    // insertion point up to the first note without one, which takes the last) or one note back
    // (mode 0: closing the free note at the insertion point), saving every bar of a track it
    // changes in the running task. A note tied into is passed over; the walk reaches at most
    // one bar past the slot it last reached. True with *out at that last slot. False when memory
    // runs out or a syllable carried on would find no free note: the task's changes are taken
    // back and it leaves nothing to undo.
    bool ShiftLyrics(int mode, CScoreTask* task, ScoreLocation* out);
    // Renews what each bar and staff inherits from the bars before it, the tempo map and
    // the bars' start times in milliseconds.
    void RecalcBars(bool flag);
    // The same recalculation (flag clear) for an edit that changed nothing before system
    // `firstSystem`: the systems before it keep what the last recalculation gave them, and
    // the walk starts there with the running values that recalculation carried into it. The
    // tempo map and the timing pass resume where that recalculation noted them at the system's
    // first bar; where it could not note them (an entry after went among those before, the
    // pass had already passed over the bar) or an entry of this walk goes among them, the bars'
    // own tempo marks, the tempo map and the timing are renewed from bar 0. Without running
    // values for that system (no recalculation since, another layout of the systems before it,
    // a change to an earlier bar's own items or length, `wholeScorePasses`), the whole score is
    // recalculated.
    void RecalcBarsFromSystem(int firstSystem);
    // RecalcBars(false) for an edit that changed the records of no bar before `bar`: the walk
    // starts at the system that holds the bar before it (a bar's key signature writes its
    // courtesy widths into the bar before it, and that bar's system is justified after them) as
    // RecalcBarsFromSystem does. What the walk's first bar writes into the bar before it is
    // what the last recalculation wrote there, so the bars and systems before come out as the
    // whole walk leaves them. The whole walk when the running values there do not hold, from
    // bar 0 or 1, or with `wholeScorePasses`.
    void RecalcBarsFromBar(int bar);
    // The index of the system that holds bar `bar` (the first system for a bar before it, the
    // last for one past the end), by the systems' first bars.
    int SystemHoldingBar(int bar);
    // The renumbering and recalculation after the undo or redo exchange of a bar edit: the bars
    // from `index` on moved by `delta` places (their runs' notes move with them, see
    // MoveRunNotes), and no record of a bar before `firstBar` differs between the two states.
    // As after the bar edit itself, the reindex starts at the page and the recalculation at the
    // system that hold the bar before `firstBar`, from the running values the last ones left
    // there, and the walk takes the notes of the runs that only moved. The whole passes when
    // `firstBar` is 0 or with `wholeScorePasses`.
    void RecalcAfterBarExchange(int firstBar, int index, int delta);
    // Which walk's notes of the runs an operation keeps across its exchanges (see runNotes): the
    // round they were written in, how many times the rounds had come round then, and the tracks
    // a bar of the state they were taken of. Round 0: none.
    struct NotedRound {
        std::uint32_t serial = 0;
        std::uint8_t round = 0;
        int tracks = 0;
    };
    // The notes the layout pass that ended last wrote of every run (see LayoutRunNotes), or the
    // walk after an undo or redo exchange that noted every run (RecalcAfterTrackExchange), while
    // no other round began since; none when the notes are not of this score's tracks and bars.
    NotedRound NotesOfTheLastPass() const;
    // The recalculation after the undo or redo exchange of an operation that moved tracks as
    // wholes between the slots, the bars keeping their places: `noted` names the notes the
    // operation's last walk wrote of the state going out, and incoming track t took the bars of
    // outgoing track `outgoingTrack[t]` (-1: none), each bar the run it had unless the
    // exchange brought it one of its own. A run that came back as the block and length noted
    // for its bar's place in the state going out holds the bytes it held there (the two states
    // differ in blocks of their own), so the walk takes its note instead of reading it unless it
    // holds a clef or key signature, and reads the runs that came in. `noted` then names what
    // this walk found of the state brought in, and so does NotesOfTheLastPass until another
    // round begins. Notes of a round that may have come round again, written over or of other
    // tracks are not taken: the walk reads every run, and notes it. The whole recalculation
    // with `wholeScorePasses`.
    void RecalcAfterTrackExchange(NotedRound& noted, const int* outgoingTrack);
    // RecalcBars(false) noting each run it reads as a bar edit's walk notes them (`runNotes`):
    // the read's recalculation, which reads every run anyway, so that the first bar edit after
    // the open takes its notes rather than reading every run after the edited bar.
    void RecalcBarsNotingRuns();
    // The idle turns after a read print the runs its recalculation noted (`runNotes`), a few
    // milliseconds a turn, so that the first layout after the open takes each one's note by its
    // print instead of walking it (a layout's first walk prints every run it reads anyway). A
    // note is printed only when its run is still the block and length noted, holds no clef or
    // key signature and gives the span noted now: the print then stands for bytes whose span the
    // note holds, whatever changed before. Notes and prints are memory only. False when no
    // runs are left to print.
    bool PrintNotedRunsAhead(double milliseconds);
    // Checks, for about `milliseconds`, the next runs of the score for the track commands'
    // walks (see RunCheck), without writing any; true while runs are left to check.
    bool CheckRunsAhead(double milliseconds);
    // Faults in `bytes` more of the memory the checks of every run will take (a megabyte at
    // 64 x 1,000) before CheckRunsAhead fills it in a turn of its own: filled at once, each of
    // its pages was faulted in within one idle turn. Writes no check; true when it faulted a
    // part in, false once every byte is (or the checks are in place, or not checked ahead).
    bool ReadyRunChecks(std::size_t bytes);
    // The memory of the checks (for tests): where it starts, its bytes, how many of them
    // ReadyRunChecks faulted in there, and whether the checks fill it.
    struct RunChecksMemory {
        const void* at = nullptr;
        std::size_t room = 0, readied = 0;
        bool filled = false;
    };
    RunChecksMemory GetRunChecksMemory() const;
    // Whether a bar edit's recalculation walk reads `run`, track t's bar b: every run but
    // one whose note of this round still stands (the same block and length) and says it holds
    // no clef or key signature record. The walk skips exactly these.
    bool BarEditWalkReadsRun(int track, int bar, const CTrkBar& run) const { return !RunNotedWithoutClefOrKey(track, bar, run); }
    // Whether `run`, track t's bar b, is still the block and length its note of this round
    // was taken from, and the note says it holds no clef or key signature record, removed or
    // not: a key signature comes into a run as a record of its own, which lengthens it.
    bool RunNotedWithoutClefOrKey(int track, int bar, const CTrkBar& run) const;
    // Bar `bar` of each of the first `tracks` tracks into runs[t] (as GetTrkBarsOfBar) and
    // into noted[t] whether RunNotedWithoutClefOrKey holds for it or the same holds of its
    // note of the last pass's round while NotesOfTheLastPass names it (a change of the systems
    // alone after the pass, such as a bracket, takes those), the notes' row found once.
    void GetNotedRunsOfBar(int bar, int tracks, CTrkBar** runs, bool* noted);
    // Whether any recalculation walk may write into that run: it writes only into the key
    // signatures it passes (their clef, previous key and display bits), so a run it reads that
    // holds a live one. Clefs and every other item it only reads, and a run whose note says it
    // holds neither clef nor key has none to write, whether the walk reads it or not. An edit
    // of bars keeps aside, before its passes, the runs for which this holds.
    bool BarEditWalkMayWriteRun(int track, int bar, CTrkBar& run) const;
    // Forgets the running values the last recalculation and reindex left, so that the next
    // ones walk the whole score: for an edit of bars or staves early in the score that did not
    // recalculate.
    void ForgetRecalcStarts() {
        recalcStarts.clear();
        reindexStarts.clear();
        keylessNotes.clear();
    }
    // A clef written into track `track`'s staves of the systems after bar `barIndex` without a
    // recalculation (the clef tool's click): the clef the last recalculation carried into each of
    // those systems for the track is taken again from the system's staff, so that a later walk
    // starting at one of them starts from the clef the click wrote, as one from bar 0 would.
    void KeepStaffClefsAfter(int track, int barIndex);
    // The same for the values carried past bar `barIndex` (that bar's own items or its length
    // changed); the next pass drops them.
    void ForgetPassStartsAfter(int barIndex);
    // A bar's contents measured to another length: the same for the reindex, while the next
    // recalculation keeps the clefs, keys and key display values carried past the bar and
    // renews only the tempo walk and the timing from bar 0.
    void ForgetTimingAfter(int barIndex);

    // --- layout passes ---
    bool RecalcLayout(int startSystem);
    bool ReflowFromPage(int pageIndex);
    // Respaces bar `barIndex` and justifies its system again; with automatic wrapping an overfull
    // system sends its bars on. The whole system goes on the redraw list. With `editedTrack` set
    // (the caller lists that track's row of the system itself), the system goes on the list only
    // when the respacing or the justification changed anything else there: a bar's record or its
    // own items, or another track's run of the bar; a reflow marks the running task's layout
    // changed, since the systems after this one move too. `beforeReflow`, when given, runs just
    // before such a reflow (false: the layout fails), for a caller that saves what the reflow may
    // rewrite only when it comes.
    bool UpdateBarLayout(int barIndex, int editedTrack = -1, const std::function<bool()>& beforeReflow = {});
    void FitPagesToHeight(bool alert);
    bool MoveOverflowSystems(int pageIndex);
    bool ShiftSystemAcrossPages(int pageIndex, bool pull);
    // Stacks the systems down the pages and lays the pages out. With what the last one left
    // noted (`paginationNote`), it starts at the page of the first system that changed since
    // and stops at the first page after it that starts where it started with nothing changed
    // from the system before it on; with `wholeScorePasses` or without the note it takes every
    // page.
    bool Repaginate();
    // Makes the next pagination take every page (memory only).
    void ForgetPagination() {
        FinishPendingLayout();
        paginationNote.valid = false;
    }
    // A file's read takes its pages from the file and runs no pagination, so the first one
    // after it would take every page. The check lays out the pages as they stand, `pages` at
    // a time from the first (idle work), and keeps each page that comes out byte for byte as it
    // stood; when every page has, the pagination's note holds them all, as after a pagination.
    // A page that comes out otherwise gets back what it held and the check ends (the next
    // pagination takes every page, as the file's pages are not the pagination's). Nothing the
    // user sees changes. False when no pages are left to check; any pagination ends the check.
    void StartReadPagesCheck() { readPagesChecked = 0; }
    bool CheckReadPages(int pages);
    // While the next pagination will lay out every page from the first (no pagination since a
    // file whose pages are not ours was read, or it was forgotten) and nothing is pending, the
    // idle work places the pages as that pagination will, a page at a time for about
    // `milliseconds` a turn, measuring the staves' extents where it places them, and gives every
    // record back after each turn (the next turn goes on from the systems' records as the placing
    // left them). The pagination takes the measures over for each system that prints as it did
    // (StaffExtents). Nothing the user sees or saves changes. False when there is nothing (more) to
    // place; any pagination ends it.
    bool MeasureAhead(double milliseconds);
    // A pagination after an edit places and lays out the pages up to the one after the last
    // that the document's views show (`ApplicationOps::lastShownPage`), and leaves the rest
    // pending: the idle work goes on with them a few pages at a time
    // (ContinuePendingLayout), exactly as the pagination would have gone on, and
    // FinishPendingLayout lays them all out at once. While pages are pending the page count is
    // the count as the pages stand so far, and asking for a page from the first pending one on
    // (GetPage, a system's GetPage or GetPageIndex) lays them out through it first; every task,
    // undo and redo, the file's writing, bar insertion and deletion and a new layout finish
    // them all. Closing drops them with the score.
    bool HasPendingLayout() const { return pending != nullptr; }
    // The first page not yet laid out (the page count when none is pending).
    int FirstPendingPage() const;
    void FinishPendingLayout();
    // Places and lays out about `pages` more of the pending pages, fewer when placing them takes
    // past `milliseconds` (at least one); false when none are left (the views whose page count
    // changed then place their panes again). Where the pages stop is no part of the result: they
    // come out as one pagination of every page lays them out.
    static constexpr double kNoTimeLimit = 1e300;
    bool ContinuePendingLayout(int pages, double milliseconds = kNoTimeLimit);
    // Once the pages are laid out, what the pagination measured is copied over what is carried
    // to the next one (StaffExtents::KeepForNext) a few systems at a time: up to `freshBytes` of
    // memory the carried measures did not have yet, or `milliseconds`, at least one system. True
    // when it copied any (the next pagination, or any other use of the measures, copies what is
    // left first).
    bool GoOnKeepingMeasures(std::size_t freshBytes, double milliseconds) {
        return staffExtentRoom.GoOnKeeping(freshBytes, milliseconds);
    }
    bool KeepingMeasures() const { return staffExtentRoom.Keeping(); }
    // Lays the pending pages out up to page `page` (every one when it is the last page or past
    // it, as the page count may change).
    void LayOutPendingPagesThrough(int page);
    // The same for the page of system `system` (every page when the placing has not reached it).
    void LayOutPendingSystem(int system);
    // Whether system `system` stands on page `page`. A page already laid out tells without
    // laying out the pending ones: its systems stand where the placing put them, and a system
    // the placing has not reached goes on a later page (a hit test on a shown page asks it of
    // the system after the page's last).
    bool SystemStandsOnPage(int system, int page);
    // An edit that works through many bars after its recalculation, bar after bar (a time
    // signature's respacing of its run, a key signature's second pass over its accidentals),
    // does the bars at once only up to the end of the page after the last one the views show
    // (`ApplicationOps::lastShownPage`; the insertion point's page counts too), and leaves the
    // rest pending (memory only): the idle work goes on with them a few at a time
    // (ContinuePendingBars), in the order the edit would have taken them, and FinishPendingBars
    // does them all at once. Anyone who reaches those bars first finishes them: a bar, a track's
    // bar or a system from the last done one on, a page from the page after the shown one on, a
    // track's bars as a row or array, whatever finishes the pending pages (every task, undo and
    // redo, the file's writing, a layout), a recalculation, a reindex and the bars' start times
    // counted or renewed. (The bar and system arrays themselves are reached only by the file's
    // reading and writing and by the undo snapshots' bookkeeping, which reads addresses alone.)
    // Without the operation, or with `wholeScorePasses`, FirstBarLeftPending gives no bar and
    // every bar is done at once. Closing drops them with the score.
    // The first bar an edit that works from bar `from` leaves pending (the bar count when it
    // leaves none): the first of a system two pages or more past the last shown.
    int FirstBarLeftPending(int from);
    // Leaves bars [from, end) pending, `step` to be run for each of them in turn (the score's
    // document current meanwhile); `step` holds no pointer into the score's records.
    void LeaveBarsPending(int from, int end, std::function<void(int bar)> step);
    bool HasPendingBars() const { return pendingBars != nullptr; }
    void FinishPendingBars();
    // Runs the pending bars' step for up to `bars` bars, stopping after the bar that takes the
    // turn past `milliseconds`; false when none are left.
    bool ContinuePendingBars(int bars, double milliseconds);
    void FitStaffScale();
    void LocatePoint(int x, int y, ScoreLocation* location);

    // --- what lies under the mouse (after LocatePoint filled the location) ---
    // The bars of the located system and of its neighbours on the page: 2 when one is hit.
    int HitBars(int x, int y, ScoreLocation* location);
    // The position handle of a shown staff of the page whose display is on: 4, else 0.
    int HitPositionHandle(int x, int y, ScoreLocation* location);
    // A page text (1, the location's item) or a title block (7, the hit title index); else 0.
    int HitPageTextOrTitle(int x, int y, ScoreLocation* location);
    // The parts of the located system outside the bars: the staff's edge (6), a bracket (3), a
    // track name (5), a time signature (8), the clef (10), time (11) and key (9) areas; else 0.
    int HitSystemParts(int x, int y, ScoreLocation* location);

    // --- new scores ---
    bool BuildSkeleton(int bars, int tracks);
    bool BuildMinimalScore();

    // --- arrays ---
    CTrackArray* GetTrackArray() { return tracks.get(); }
    CPageArray* GetPageArray() { return pages.get(); }
    CLineArray* GetLineArray() { return lines.get(); }
    CBarArray* GetBarArray() { return bars.get(); }
    CPageTextArray* GetPageTextArray() { return pageTexts.get(); }
    CLyricArray* GetLyricArray() { return lyrics.get(); }
    CFontArray* GetFontArray() { return fonts.get(); }
    // Maps every stored font reference of the score through its font table, in the table's
    // direction (recorded for a save, mapped back after a load): the bars', systems', pages' and
    // tracks' records, every bar of every track (with that track current), the page texts, the
    // lyric lines and the score's own fonts. `runsWithFonts`, when given, holds a byte for
    // each bar of each track (track after track), zero for a run that holds no font reference:
    // those runs are passed over, as mapping them would change nothing.
    void RemapFonts(const std::vector<std::uint8_t>* runsWithFonts = nullptr);
    CDeviceArray* GetDeviceArray() { return devices.get(); }
    CPatchArray* GetPatchArray() { return patches.get(); }
    CTrkBarArray* GetTrkBarArray(int track);
    CZelDoc* GetDocument() const { return document; }
    // The array slots themselves, for the edit operations' snapshot exchange.
    std::unique_ptr<CTrackArray>& TrackArraySlot() { return tracks; }
    std::unique_ptr<CPageArray>& PageArraySlot() { return pages; }
    std::unique_ptr<CLineArray>& LineArraySlot() { return lines; }
    std::unique_ptr<CBarArray>& BarArraySlot() { return bars; }
    std::unique_ptr<CPageTextArray>& PageTextArraySlot() { return pageTexts; }
    std::unique_ptr<CTrkBarArray>& TrkBarArraySlot(int track) { return trkBars[track]; }

    // --- options ---
    // The page is printed over as many sheets of the printer's paper as it spans (the document
    // keeps the largest count of pages across and down then).
    std::uint8_t tilePages = 0;
    std::uint8_t showPageMargins = 0;
    std::uint8_t singleTrack = 0;           // option 2: 1 for a one-track score; staff placement clears it
                                            // when there are several tracks
    std::uint8_t transposedDisplay = 0;
    std::uint8_t playRepeats = 1;
    std::uint8_t playbackStyle = 0;         // 0 as recorded, 1 swing, 2 as written
    std::uint8_t staffGroupSeparators = 0;
    std::uint8_t fillWithWholeRests = 1;
    std::uint8_t showRulers = 0;
    std::uint8_t showColors = 1;            // option 9
    std::uint8_t multiBarRestOption = 0;
    std::uint8_t multiBarRestDefault = 80;
    // The guitar capo (Note > Capo): the fret (0-24) and how frames name their chords (0-2).
    std::uint8_t capoFret = 0;              // option 12
    std::uint8_t capoMode = 0;              // option 13
    std::uint8_t trackNamesRightAligned = 0;
    std::uint8_t entryOffset = 0;           // page units
    // The last bar closing with a plain barline gets no automatic final barline (kept in
    // memory only: the stored options have no byte for it).
    std::uint8_t noAutomaticFinalBarline = 0;
    // The large time signature's words last set through the time signature dialog, as a
    // bar keeps them (memory only: the stored options have no bytes for them).
    std::uint8_t largeMeterWords[12] = {};

    std::int16_t trackCount = 0;
    std::int16_t pageCount = 0;
    std::int16_t lineCount = 0;
    std::int16_t barCount = 0;

    FontRef textFont1, textFont2, textFont3;
    FontRef chordFrameFont;
    FontRef textFont5;
    FontRef staffLabelFont;
    std::int16_t layoutWords[5] = {12, 0, 0, 0, 0};
    // Timecode block: mode (0 none, 1 every bar, 2 first bar of each system), at the end,
    // byte 3, no timecode on the first bar, then bytes 5-16.
    std::uint8_t timecode[16] = {};
    std::int16_t timecodeFrameStyle = 3;    // 0: 24 frames, 1: 25, 2: 30 drop-frame, 3: 30
    std::uint32_t timecodeOffset = 0;       // milliseconds
    FontRef timecodeFont;
    std::uint32_t scoreDuration = 0;        // milliseconds
    TempoMap tempoMap;
    HandleBuffer rackText;                  // the audio rack's text as the score file keeps it
    // The rack text names a plug-in that is not installed: the rack took what it could, and a
    // save writes the rack as it is then with those plug-ins' elements as they were read.
    bool rackTextKept = false;
    // While a bar recalculation runs, non-zero for each bar index whose bars of every track it
    // has walked and found without a key signature record: their courtesy width needs no walk
    // of the items. Empty otherwise (memory only), but kept while a `KeylessBarsKept` lives:
    // through the page layouts that follow a recalculation and change no item (a bar edit's
    // reflow, the open of a file).
    std::vector<std::uint8_t> keylessBars;
    bool keepKeylessBars = false;
    // The last recalculation's note of those bars, which a recalculation from a later system
    // takes for the bars before it (the running values it starts from hold only while no key
    // signature came or went there without a recalculation), so that justifying those systems
    // again walks no items either (memory only).
    std::vector<std::uint8_t> keylessNotes;
    // Keeps the note of bars without key signatures that the recalculations make while it
    // lives; forgets it when it goes, unless an outer one still keeps it.
    class KeylessBarsKept {
    public:
        explicit KeylessBarsKept(CScore& score) : score_(score), outer_(score.keepKeylessBars) { score_.keepKeylessBars = true; }
        ~KeylessBarsKept() {
            score_.keepKeylessBars = outer_;
            if (!outer_) score_.keylessBars.clear();
        }
        KeylessBarsKept(const KeylessBarsKept&) = delete;
        KeylessBarsKept& operator=(const KeylessBarsKept&) = delete;

    private:
        CScore& score_;
        bool outer_;
    };
    // Lets the bar recalculations of one layout pass, which adds and removes no item and changes
    // no item's bar span, clef or key signature, share what they read of each run (`passNotes`): a round of notes of its own while it
    // lives, a new round when it goes, so that no later walk takes them by their runs' blocks
    // (the next pass's first walk takes those whose runs print as they did). Does nothing inside
    // another pass or with `wholeScorePasses`.
    class LayoutRunNotes {
    public:
        // `printing`: the pass's first walk prints the runs it reads and takes the notes of runs
        // that print as noted (the layout from a system; a track insertion's walk reads a score
        // of other tracks, whose notes are all gone).
        explicit LayoutRunNotes(CScore& score, bool printing = false)
            : score_(score), on_(score.passNotes == PassNotes::kNone && !score.wholeScorePasses) {
            if (!on_) return;
            score_.NewRunNoteRound();
            score_.passNotes = PassNotes::kNoting;
            score_.printingRuns = printing;
        }
        ~LayoutRunNotes() {
            if (!on_) return;
            score_.passNotes = PassNotes::kNone;
            score_.printingRuns = false;
            const NotedRound ended{score_.roundWraps, score_.runNoteRound, score_.runNoteTracks};
            score_.NewRunNoteRound();
            score_.NotedWalkEnded(ended);
        }
        LayoutRunNotes(const LayoutRunNotes&) = delete;
        LayoutRunNotes& operator=(const LayoutRunNotes&) = delete;

    private:
        CScore& score_;
        bool on_;
    };
    // Set, bar and system edits run their passes whole: every system the reflow places is
    // also justified there, and the whole score is recalculated (the reference the shorter
    // passes are held to; memory only). A track's removal then makes every other run current
    // in turn, not only those with items on other staves.
    bool wholeScorePasses = false;
    // A bar's length changed and with it the starts in ticks of the bars after it, but no
    // recalculation has timed them since (memory only).
    bool startTimesStale = false;
    // The system where the last reflow's recalculation began, and how many recalculations
    // have started after system 0 (memory only).
    int reflowRecalcFrom = 0;
    int partialRecalcs = 0;
    // How many bar recalculations have run, from any system (memory only).
    int recalculations = 0;
    // The item runs the last bar recalculation read (the rest it took from its notes).
    int runsRead = 0;
    // The item runs the first walk of the last layout pass read (memory only).
    int passRunsRead = 0;
    // The pages the last pagination laid out (memory only).
    int pagesLaidOut = 0;
    // The pages whose placing the last pagination took over from the placing ahead of it
    // (memory only).
    int pagesTakenOver = 0;
    // The pages whose layout the last pagination took over from the placing ahead of it (memory
    // only).
    int layoutsTakenOver = 0;
    // While a pagination that may stop early places the systems, each cross-staff beam end a
    // staff's spacing moves is noted here before it moves (`CLine::SetStaffSpacing`), so that
    // the systems past the page where it stops get back what they held (memory only).
    struct BeamWrite {
        std::uint8_t* ends;  // the beam's two end heights, 4 bytes
        int system;
        std::uint8_t held[4];
    };
    std::vector<BeamWrite>* beamWrites = nullptr;
    // What placing the systems on a page may change in a system besides its beams: its record
    // and its staves' records, as they were before the pagination first placed it.
    struct PlacedSystem {
        int system;
        std::vector<std::uint8_t> bytes;
    };
    // A check of pages left as a file's read left them: the systems the placing changed, the
    // beam ends it moved, and the page past the last one checked, where the placing must stop.
    struct PagesCheck {
        std::vector<PlacedSystem> placed;
        std::vector<BeamWrite> beams;
        int endPage = 0;
    };
    // Where a pagination's placing stands: the first system of the page to place next, that
    // page, the systems before `takenTo` taken (their records as they were before, in
    // `placed`), the beam ends moved; what the pagination started from (the note's stops with
    // `fromNote`).
    // After an edit the run also holds each system's print as it stood before the pagination
    // (`prints`, taken when first asked for or before the placing first writes the system;
    // `systemStates` says whether it is taken and is the noted one), which pages print as noted
    // (`unchangedPages`), both empty for a check, and the page ranges [first, end) it passed
    // over as they stood (`keptPages`, in order).
    enum : std::uint8_t { kNotPrinted, kUnchanged, kChanged };
    struct PlaceRun {
        bool fromNote = false;
        // Placing ahead of a pagination (MeasureAhead): the placing adds and removes no page (it
        // ends at the last page or the last system).
        bool ahead = false;
        int firstPage = 0, lastChangedSystem = 0, lastChangedPage = 0;
        int s = 0, p = 0, takenTo = 0;
        std::vector<PlacedSystem> placed;
        std::vector<BeamWrite> beams;
        std::vector<std::uint64_t> prints;
        std::vector<std::uint8_t> systemStates;
        std::vector<bool> unchangedPages;
        std::vector<std::pair<int, int>> keptPages;
        // The pages this placing took over from the placing ahead of it, by page (a pagination
        // of every page only).
        std::vector<bool> takenOver;
    };
    // A pagination left pending: its placing (with the systems' prints, taken again for the
    // systems before `printedTo` as their pages were laid out), the pages laid out so far
    // ([firstPage, laidTo)) and the page count the views last placed their panes for. Once
    // every page is placed and laid out (`laidOut`, the placing having stopped at `endPage`),
    // what is left is the note: the prints of the systems laid out from `printedTo` to
    // `printEnd`, taken a few at a time before it is written.
    struct PendingPages {
        PlaceRun run;
        int laidTo = 0;
        int printedTo = 0;
        int viewPageCount = 0;
        bool laidOut = false;
        int endPage = 0;
        int printEnd = 0;
    };
    // While a pagination places and lays out the pages, the staves' extents it measured, which
    // the avoidance of collisions and the stretch of each page read (memory only).
    StaffExtents* staffExtents = nullptr;
    StaffExtents staffExtentRoom;
    // While a track's removal spaces its pages' staves again, the runs that may hold a beam with
    // an end on another staff, as the removal's walk over every run noted them before the track
    // went: CLine::SetStaffSpacing walks only those for the beams it moves (memory only).
    struct CrossBeamRuns {
        const std::vector<std::uint8_t>* marks = nullptr;  // by track numbered before, then bar: 1 or 0
        int bars = 0;
        int removed = -1;  // the removed track, numbered before
        // Whether the run of track `track` (numbered after the removal) in bar `bar` may hold one.
        bool MayHold(int track, int bar) const {
            const int before = track < removed ? track : track + 1;
            if (!marks || bar < 0 || bar >= bars || before < 0) return true;
            const std::size_t at = std::size_t(before) * std::size_t(bars) + std::size_t(bar);
            return at >= marks->size() || (*marks)[at] != 0;
        }
        // Whether the run of track `track` (numbered after the removal) may hold one in any of
        // the `count` bars from `first` on: false only where MayHold is false for each.
        bool MayHoldAny(int track, int first, int count) const {
            if (count <= 0) return false;
            const int before = track < removed ? track : track + 1;
            if (!marks || first < 0 || first + count > bars || before < 0) return true;
            const std::size_t at = std::size_t(before) * std::size_t(bars) + std::size_t(first);
            if (at + std::size_t(count) > marks->size()) return true;
            // A mark is 0 or 1.
            return std::memchr(marks->data() + at, 1, std::size_t(count)) != nullptr;
        }
    };
    const CrossBeamRuns* crossBeamRuns = nullptr;
    // While a track command changes the score, what keeps its runs aside as it found them
    // (CScoreTask::KeepTrackRunsAside), told before anything writes a run which runs the command
    // may write: the insertion's and the removal's walks over every run name each run they
    // compact or rewrite themselves, each run holding a clef or key signature (the
    // recalculation writes key signatures) and each with an item reaching another staff (the
    // walk brings it back, the staves' spacing moves cross-staff beams); once a run holds a note
    // reaching another staff, whose coming home lays out its track's other bars again, or where
    // a walk cannot tell (no notes taken, bars left for later, the whole passes), every run. The
    // other runs nothing writes, and the bars they become hold them for the undo. Tracks are
    // numbered as the command found them.
    class RunKeeper {
    public:
        virtual void Keep(int track, int bar) = 0;
        virtual void KeepAll() = 0;

    protected:
        ~RunKeeper() = default;
    };
    RunKeeper* runKeeper = nullptr;
    // What the idle work measured ahead of the next pagination (memory only).
    StaffExtents aheadExtents;

private:
    // The bytes of what a bar's respacing and its system's justification may change outside
    // one track's bar `barIndex`: every bar record of the system with its own items, and the
    // runs of the other tracks in that bar (UpdateBarLayout compares them before and after).
    void SystemOutsideTrack(CLine& line, int barIndex, int track, std::vector<std::uint8_t>& bytes);
    // The walk of RecalcBars and RecalcBarsFromSystem; the system it started at (0 when it
    // walked the whole score). With `flag` set and a later system it starts there as a
    // recalculation with the flag clear would, the systems before it untouched.
    int RecalcBarsFrom(bool flag, int firstSystem);
    // Each bar's start in ticks from its length into `recalcTicks`, from bar `fromBar` on (the
    // starts before it as they are there).
    void CountStartTicks(int fromBar);
    struct RecalcStart;
    // The timing pass over the tempo map, from bar 0 or from where `resume` noted it: each bar's
    // tempo and its start in milliseconds, and the score's duration. The systems from `noteFrom`
    // on that `noteTiming` names note how the pass stands at their first bar.
    void TimeBars(const RecalcStart* resume, std::size_t noteFrom, const std::vector<bool>& noteTiming);
    // Reindex, but the tracks, the staves and the bars of the tracks are renewed only from
    // system `firstSystem` on: the systems before it hold the bars they held at the last
    // reindex.
    void ReindexFrom(int firstSystem);
    // Set while a bar insertion or deletion reflows: the systems before the reflowed ones keep
    // their bars.
    bool barEditReflow = false;
    // Set while RecalcBarsNotingRuns walks.
    bool notingRuns = false;
    // While a reflow recalculates: the first system of the first page its page layout lays out
    // after the recalculation. The walk does not justify that system or any after it, since the
    // page layout justifies each of them again (INT_MAX: it justifies every system it walks).
    int justifiedByPagesFrom = INT_MAX;
    // The next bar whose runs' notes the idle turns print (PrintNotedRunsAhead); -1 for none.
    int printAheadBar = -1;

    // What a bar recalculation carried into each system it walked: the system's bars and,
    // per staff, the clef, key and key display value in force at its start (memory only).
    struct RecalcStart {
        int firstBar = 0;
        int barCount = 0;
        std::vector<std::uint8_t> staves;    // clef, key, display value per track
        // The tempo walk at the system's first bar: the tempo map's entries before it, how many
        // entries had been added, the tempo in force.
        int entries = 0;
        int adds = 0;
        int tempo = 0;
        int unit = 3;
        bool dotted = false;
        // The timing pass before it reached those entries' successor, when nothing added after
        // went among them and the pass had not yet passed over the system's first bar.
        bool timed = false;
        double elapsed = 0;
        int quarter = 0;
        int marked = 0;
        std::int32_t lastTime = 0;
        int cursor = 0;
        bool cursorStamped = false;
    };
    std::vector<RecalcStart> recalcStarts;
    // Each bar's start in ticks as the last recalculation counted it (and the end of the last
    // bar); a recalculation from a later system keeps those before it (memory only).
    std::vector<std::int32_t> recalcTicks;
    // What a reindex carried into each page it walked: the page's first system and bar, and
    // the bar walk's running values there (memory only).
    struct ReindexStart {
        int system = 0;
        int bar = 0;
        std::int32_t start = 0;
        int multiEndRaw = -1;
        int endingStart = -1;
        int endingEnd = 0;
        int numberBar = -1;
        int counted = 0;
    };
    std::vector<ReindexStart> reindexStarts;
    // While a layout from a system runs (`RecalcLayout`), which adds, removes and moves no bar
    // or track: from which bar its first reindex numbered every track's bars (each track bar's
    // track, index and last mark, a function of its track, its bar and the bar count alone), at
    // which bar and track counts. The later reindexes of the same layout (the reflow's, each
    // page layout's) leave the numbers of those bars as they are: each renumbered every track
    // bar of the score again (a tenth of a click that runs a system over on 64 x 1,000).
    struct NumberedTrackBars {
        bool holding = false;
        int fromBar = INT_MAX;
        int bars = 0;
        int tracks = 0;
    };
    NumberedTrackBars numberedTrackBars;
    class TrackBarNumbersHeld {
    public:
        explicit TrackBarNumbersHeld(CScore& score) : score_(score), outer_(score.numberedTrackBars) {
            if (!outer_.holding) score_.numberedTrackBars = NumberedTrackBars{true, INT_MAX, 0, 0};
        }
        ~TrackBarNumbersHeld() { score_.numberedTrackBars = outer_; }
        TrackBarNumbersHeld(const TrackBarNumbersHeld&) = delete;
        TrackBarNumbersHeld& operator=(const TrackBarNumbersHeld&) = delete;

    private:
        CScore& score_;
        NumberedTrackBars outer_;
    };
    // What the last pagination left (memory only): each page's first system and a print of its
    // record (which holds its system count); a print of each system's record, its staves, its bars with
    // their own items and every track's item run; a print of what every page reads besides
    // (zoom, page texts, titles, engraving settings). A system whose print is the noted one
    // holds what the last pagination gave it, and laid out again it comes out the same.
    struct PaginationNote {
        bool valid = false;
        std::uint64_t shared = 0;
        std::vector<int> pageFirst;
        std::vector<std::uint64_t> pagePrints, systemPrints;
    };
    PaginationNote paginationNote;
    // The placing of Repaginate from `firstPage` (the note's stops with `fromNote`): the page
    // where it stopped (the page count when it went on to the last system), -1 when it was
    // cancelled or a page could not be added; with `check`, -2 when the pages did not come out
    // as they stood (a page more or fewer, or no stop at `check->endPage`).
    // With `pauseAt` >= 0 the placing stops before placing that page (kPlacingPaused), the run
    // holding where to go on from.
    static constexpr int kPlacingPaused = -3;
    int PlacePages(PlaceRun& run, int pauseAt, PagesCheck* check);
    // The pending pages: set while a pagination has pages left; `pendingBypass` while the
    // layout's own code reads them (no finishing).
    std::unique_ptr<PendingPages> pending;
    int pendingBypass = 0;
    // The bars an edit left pending: the next one and the end, and where a reader finishes them
    // (a bar or track bar from `gateBar`, a system from `gateSystem`, a page from `gatePage`).
    struct PendingBars {
        int next = 0, end = 0;
        int gateBar = 0, gateSystem = 0, gatePage = 0;
        std::function<void(int bar)> step;
    };
    std::unique_ptr<PendingBars> pendingBars;
    // Runs the pending bars up to `until` (exclusive) or past `milliseconds`, as the document.
    bool RunPendingBars(int until, double milliseconds);
    // Runs `work` with the score's document current, what was current before current again
    // afterwards.
    void AsTheDocument(const std::function<void()>& work);
    // Set while the pages placed so far are laid out before the placing goes on: the reindex
    // then leaves the pages past them as they stand.
    bool placingPaused = false;
    // The last page to lay out at once after an edit: the last one the views show, -1 for every
    // page (no views asked).
    int LastPageToLayOutNow();
    // The placing (already past its last page or not) and layout of the pending pages until
    // page `until` is placed (INT_MAX: to the end), or, with `milliseconds`, until the placing
    // has taken that long (at least one page); the note at the end.
    bool GoOnWithPendingPages(int until, bool viewPanes, double milliseconds = kNoTimeLimit);
    // The note of a pagination that laid out the pages from `firstPage` and stopped at
    // `endPage`, with the systems' prints taken at its start.
    void NotePagination(const PlaceRun& run, int endPage, std::vector<std::uint64_t> prints, int printedTo);
    // The systems whose prints the note of a pagination that stopped at `endPage` takes as the
    // pagination leaves them: [first, end).
    std::pair<int, int> SystemsToNote(const PlaceRun& run, int endPage);
    // Takes the prints of the pending note's systems for about `milliseconds` (all of them with
    // kNoTimeLimit), then writes the note; false once it is written.
    bool GoOnNotingPagination(double milliseconds);
    // Whether system `k` lies inside pages the run kept as they stood, off their first and last
    // system (which the pages laid out either side of them may reach into).
    bool InsideKeptPages(const PlaceRun& run, int k) const;
    // The end of the pages from `p` (which starts at system `s`) that come out as they stood:
    // each page's record prints as noted, and so does every system from the one before `s`
    // through the first of the page after the last of them; `p` when there is none.
    int EndOfUnchangedPages(PlaceRun& run, int p, int s);
    // Whether system `k` prints as the note has it, its print taken now if it is not yet.
    bool SystemUnchanged(PlaceRun& run, int k);
    // GoOnWithPendingPages as the idle work or a reader runs it: the document current meanwhile,
    // what was current before current again afterwards, the views told of another page count.
    bool GoOnAsTheDocument(int until, double milliseconds = kNoTimeLimit);
    // The pages placed, laid out, avoided and stretched (with `checking`, the view's panes and
    // the current page left alone; without `viewPanes` the panes); false when cancelled.
    // The pages in `kept` ranges are left as they stand. A page the placing took over
    // (`takenOver`) whose layout the placing ahead kept, and the page after it taken over too,
    // takes that layout over (`TakeOverLaidPage`), but for the last page laid out.
    bool LayOutPlacedPages(int firstPage, int endPage, bool checking, bool viewPanes = true,
                           const std::vector<std::pair<int, int>>* kept = nullptr,
                           const std::vector<bool>* takenOver = nullptr);
    // The pages checked against the pagination since the read (-1: no check runs).
    int readPagesChecked = -1;
    // A page the placing ahead placed, kept for the pagination to take over when the page and
    // everything its placing reads stand as they stood: the page, its first system, the first
    // of the next page, the end of the systems tried at its foot; the page's record and the
    // records of those systems with their staves before and after the placing; each system's
    // print (AheadPrint) as the placing left it; which tracks of its own systems hold
    // cross-staff beams (their runs print as they did, so they hold the same). Only a page whose
    // placing moved no beam end and stopped before the last system is kept.
    struct PlacedAhead {
        int p = 0, s = 0, next = 0, triedEnd = 0;
        std::vector<std::uint8_t> pageBefore, pageAfter;
        std::vector<PlacedSystem> before, after;
        std::vector<std::uint64_t> prints;
        // Whether the page's own systems hold beams with an end on another staff, by track, as
        // StaffExtents keeps it (1 none, 2 some), system after system.
        std::vector<std::uint8_t> beams;
        // The page laid out as a pagination lays it out once the page after it is placed (its
        // systems laid out, their collisions avoided, stretched to the bottom, laid out again),
        // when its own systems hold no cross-staff beam: the records of the bars of its own
        // systems, [firstBar, endBar), before and after, and the page's record and its own
        // systems' records after (before, they are pageAfter and the first of `after`).
        bool laid = false;
        int firstBar = 0, endBar = 0;
        std::vector<std::uint8_t> barsBefore, barsLaid, pageLaid;
        std::vector<PlacedSystem> systemsLaid;
    };
    // Where the placing ahead of the next pagination stands (MeasureAhead): the page and system
    // to place next, the systems from `s` the placing tried at the foot of the page before with
    // their records as it left them, the prints of the records as they stand and the beam ends
    // moved there, `done` once it went as far as it goes.
    struct AheadRun {
        int s = 0, p = 0;
        std::vector<PlacedSystem> carried;
        std::vector<std::uint64_t> carriedPrints;
        // The beam ends the placing moved in those systems: where in a track bar's run, and as
        // it left them.
        struct CarriedBeam {
            int track, bar;
            std::size_t offset;
            int system;
            std::uint8_t ends[4];
        };
        std::vector<CarriedBeam> beams;
        bool done = false;
        // The pages placed so far, in order, each as PlacedAhead keeps it.
        std::vector<PlacedAhead> placedPages;
    };
    std::unique_ptr<AheadRun> aheadRun;
    // What the pagination under way took of them (a pagination of every page only; memory
    // only).
    std::vector<PlacedAhead> placedAhead;
    // The prints of the runs taken while pages are taken over one after another, since the
    // last page placed anew (taking a page over writes no run): each system's (AheadRunsPrint)
    // and, by bar, each bar's runs (BarRunsPrint), so that a bar read as a system's own and as
    // the bar either side of the system before or after it is read once.
    struct TakenRunsPrints {
        std::vector<std::pair<int, std::uint64_t>> systems, bars;
    };
    // Places page `p`, whose first system is `s`, as the placing ahead placed it, when it
    // stands as it stood then: writes the records as that placing left them and hands the
    // systems' prints to the staff extents. False, with nothing written, otherwise. `runs`
    // holds the runs prints taken since the last page placed anew.
    bool TakeOverPlacedPage(int p, int s, TakenRunsPrints& runs);
    // Lays out the page `k` keeps as a pagination would lay it out, with the page after it
    // placed and standing, and keeps the records it leaves (`laid`), giving every record back.
    // `standing`: the page stands as that placing left it; otherwise (given back at the end of
    // the turn that placed it) it is written so first. Nothing is kept when a system of it
    // holds a cross-staff beam or prints otherwise than the placing kept it.
    void LayOutPlacedAheadPage(PlacedAhead& k, bool standing);
    // Writes page `p`'s layout as the placing ahead kept it, when the pagination took the page
    // over and its records and bars stand as they stood before that layout; false, with
    // nothing written, otherwise.
    bool TakeOverLaidPage(int p);
    // What every page reads (SharedLayoutPrint) as the placing ahead or the pagination taking its
    // measures over found it.
    std::uint64_t aheadSharedPrint = 0;
    // A print of what a staff's extent in system `system` reads: the system (`plain`, its print
    // as SystemPrint gives it without the runs and the last-on-page mark) with its item runs, the
    // bars before and after it with theirs, its page's record and what every page reads.
    std::uint64_t AheadPrint(int system, std::uint64_t plain) { return AheadPrint(system, plain, AheadRunsPrint(system)); }
    // The same with the print of the system's runs and the bars either side of it given.
    std::uint64_t AheadPrint(int system, std::uint64_t plain, std::uint64_t runs);
    // The part of AheadPrint that a placing moving no beam end leaves as it is: the system's
    // item runs, the bars before and after it with their own items and every track's run of them.
    // With `bars`, the prints of bars' runs taken since nothing wrote a run (bar, BarRunsPrint),
    // in order: a bar held there is not read again, and the bars this system reads are added.
    std::uint64_t AheadRunsPrint(int system, std::vector<std::pair<int, std::uint64_t>>* bars = nullptr);
    // The item runs of bar `bar` on the first `tracks` tracks (`rows`), each with its length.
    std::uint64_t BarRunsPrint(int bar, const TrkBarRow* rows, int tracks);
    friend class StaffExtents;
    // `runs`: with every track bar's item run. Without `pageEnd`, the system's mark of being the
    // last on its page is left out (no item's bounds read it).
    std::uint64_t SystemPrint(int system, bool runs = true, bool pageEnd = true);
    std::uint64_t PagePrint(int page);
    std::uint64_t SharedLayoutPrint();
    // What the walks of bar edits and of a layout pass found in each bar of each track, by bar
    // and then track (memory only): the run read (its block and length), the longest bar span
    // of its live items, whether it holds a clef or key signature record (removed or not), and
    // the note's round. The walk of a bar insertion or deletion, which changes no run, takes the
    // note of a run that is still the one noted and holds neither, without reading it, as do the
    // walks of a layout pass after its first (`LayoutRunNotes`); any other walk starts a new
    // round, which leaves every note behind. A layout pass's first walk also prints each run it
    // reads, and takes, in any round, the note of a run that still prints so.
    struct RunNote {
        HGLOBAL handle = 0;
        std::uint32_t length = 0;
        std::int16_t span = 0;
        bool clefOrKey = true;
        std::uint8_t round = 0;
        // Whether a layout pass's first walk read the run and printed its bytes (`print`, the
        // print of a run's bytes, runprint::Of, as the track commands' walks take it).
        bool printed = false;
        std::uint64_t print = 0;
        // Whether the walk of round `now` may take this note for the run of `block` and
        // `runLength` without reading it (see BarEditWalkReadsRun).
        bool Stands(HGLOBAL block, std::uint32_t runLength, std::uint8_t now) const {
            return block && handle == block && length == runLength && round == now && !clefOrKey;
        }
        // Whether a layout pass's first walk may take this note for a run of `runLength` bytes
        // that print as `bytes`, in any round: the run holds the bytes the note was taken from.
        bool PrintsAs(std::uint32_t runLength, std::uint64_t bytes) const {
            return printed && length == runLength && print == bytes && !clefOrKey;
        }
    };
    // On large pages (1.7 MB at 64 x 1,000): from malloc every read took it as fresh memory, a
    // fault per 4 KB.
    std::vector<RunNote, fw::LargeArrayAllocator<RunNote>> runNotes;
    // Per bar, what a layout pass's first walk found of all the bar's runs together, when it
    // noted every one of them without a clef or key signature record: the round and the longest
    // bar span among them. The pass's later walks take it for the whole bar, as they would take
    // each run's note (nothing in the pass writes a run's block or length), without looking at
    // the runs one by one (memory only; a note of no round when it does not hold).
    struct BarRunsNote {
        std::uint8_t round = 0;
        std::int16_t span = 0;
    };
    std::vector<BarRunsNote> barRunsNotes;
    int runNoteTracks = 0;
    std::uint8_t runNoteRound = 1;  // never 0, the round of a note not written
    // The round a walk last wrote notes in: while it is not the running round, no note of the
    // running round may have been written since the rounds last came round (a quick answer for
    // the asks that take only the running round's notes; 0 none).
    std::uint8_t runNoteRoundWritten = 0;
    // How many times the rounds came round (every note cleared): within one turn a round's
    // number is never taken again.
    std::uint32_t roundWraps = 0;
    // The round of the layout pass that ended last (or of the walk after an exchange that noted
    // every run), and the round that ran once it ended: its notes are what the walks found of the
    // runs as they stand while that round runs.
    NotedRound passRoundEnded;
    std::uint8_t roundAfterPass = 0;
    std::uint32_t wrapsAfterPass = 0;
    // Called once such a walk ended and the round after it began.
    void NotedWalkEnded(const NotedRound& ended) {
        passRoundEnded = ended;
        roundAfterPass = runNoteRound;
        wrapsAfterPass = roundWraps;
    }
    // What a track command's walk found in each run that compacted to itself (nothing removed,
    // no scratch mark, every record of the size it asks for), by track and then bar (memory
    // only): the print of its bytes and its length, the longest bar span of its items and what
    // they hold. A later walk that finds the run printing so takes this in place of compacting
    // and reading it, which would write nothing and find the same (every answer it reads is
    // the items' own bytes and their classes').
    struct RunCheck {
        // kNoteReaches: a live note or raw note among the items reaching another staff (its
        // coming home may lay its track's bars out again).
        enum : std::uint8_t { kReaches = 1, kKey = 2, kBeam = 4, kClefOrKey = 8, kNoteReaches = 16 };
        // The print the run's `length` bytes gave (runprint::Of); taken and compared in one
        // process only.
        std::uint64_t print = 0;
        std::uint32_t length = 0;  // 0: nothing kept
        std::int16_t span = 0;
        std::uint8_t found = 0;
        // What a walk found in a run of `length` bytes that prints `print`.
        static RunCheck Found(std::uint64_t print, std::uint32_t length, int span, bool reaches, bool key, bool beam,
                              bool clefOrKey, bool noteReaches);
        // Whether this stands for a run of `length` bytes that prints `print`.
        bool Holds(std::uint64_t runPrint, std::uint32_t runLength) const {
            return runLength != 0 && length == runLength && print == runPrint;
        }
        bool Has(std::uint8_t bit) const { return (found & bit) != 0; }
    };
    std::vector<RunCheck, fw::LargeArrayAllocator<RunCheck>> runChecks;
    int runCheckBars = 0;
    // How many bytes of the checks' memory at `runChecksReadiedAt` ReadyRunChecks faulted in.
    std::size_t runChecksReadied = 0;
    const void* runChecksReadiedAt = nullptr;
    // The checks of every track slot for `bars` bars (kMaxTracks rows of `bars`), kept from the
    // last walk while the score had as many bars, else none; null when there is no room.
    RunCheck* RunChecksFor(int bars);
    // The run the idle turns check next (CheckRunsAhead), and for how many runs (tracks times
    // bars) they went through them: once for each size of the score, as the track commands'
    // walks keep the checks of the runs they find after that.
    int checkAheadRun = 0, checkAheadFor = -1;
    // Starts a new round of notes: no note written before it is taken again.
    void NewRunNoteRound();
    // How the recalculations of the running layout pass (`LayoutRunNotes`) use the notes: the
    // pass's first walk notes every run it reads in the pass's own round; the walks after it
    // take the note of every run noted in that round that holds no clef or key signature, and
    // note what they read. Outside a pass, none.
    enum class PassNotes : std::uint8_t { kNone, kNoting, kTaking };
    PassNotes passNotes = PassNotes::kNone;
    // Whether the running pass's first walk prints the runs it reads (`LayoutRunNotes`).
    bool printingRuns = false;
    // The bars from `index` on moved `delta` places later (or earlier, when negative): so do
    // their notes (the rows of bars that come in are notes of no round).
    void MoveRunNotes(int index, int delta);
    // InsertBar with the layout to put back if the insertion fails.
    CBar* InsertBarKeeping(int index, const layout::LayoutSnapshot& snap);
    // The bar after which the kept starts no longer hold, until the next pass drops them.
    int forgetStartsAfter = INT_MAX;
    int forgetTimingAfter = INT_MAX;
    void DropForgottenStarts();

    CZelDoc* document = nullptr;
    std::unique_ptr<CTrackArray> tracks;
    std::unique_ptr<CPageArray> pages;
    std::unique_ptr<CLineArray> lines;
    std::unique_ptr<CBarArray> bars;
    std::unique_ptr<CPageTextArray> pageTexts;
    std::unique_ptr<CLyricArray> lyrics;
    std::unique_ptr<CFontArray> fonts;
    std::unique_ptr<CDeviceArray> devices;
    std::unique_ptr<CPatchArray> patches;
    std::unique_ptr<CTrkBarArray> trkBars[kMaxTracks];
};
