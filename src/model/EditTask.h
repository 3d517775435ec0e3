// The edit-operation framework: every undoable change to a score is a CScoreTask. Before a part
// of the score changes, the operation saves it (copy on first write: whole arrays of fixed-size
// records are cloned, a bar's own items and a track's bar run are deep-copied one bar at a
// time; the systems' staves are kept aside in one block and copied per system only when found
// changed); undo and redo are one and the same exchange of the saved state with the live score.
// CCruise adds the walk over the selection's tracks, bars, voices and items with hooks that the
// edit commands override.
//
// The classes live in the model because the document (DoTask, the undo list, SaveBarForUndo)
// and the model's own operations run them; the commands built on them live in src/edit.
#pragma once
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Types.h"
#include "model/HeldCurrent.h"
#include "model/KeptBytes.h"
#include "model/ModelGlobals.h"
#include "model/PageSetup.h"
#include "model/ScoreLocation.h"

class CBar;
class CBarArray;
class CBarItem;
class CLine;
class CLineArray;
class CPage;
class CPageArray;
class CPageTextArray;
class CScore;
class CScoreItem;
class CSelect;
class CStaff;
class CStaffArray;
class CTrack;
class CTrackArray;
class CTrkBar;
class CTrkBarArray;
struct RunCopyPlace;
class CZelDoc;

// One element of a redraw list: a page and a rectangle on it.
struct PageDirtyRect {
    std::int16_t page = 0;
    RECT rect{};
};

// The selection's extent: lower and upper bounds of system, track, page, bar, time, position.
enum ExtentField : int { kExtentSystem, kExtentTrack, kExtentPage, kExtentBar, kExtentTime, kExtentPosition };

class CScoreTask {
public:
    static constexpr int kMaxSavedTracks = 64;
    // Codes the document's windows hear after a swap.
    enum : int { kHintBarCountChanged = 4319 };

    CScoreTask();
    // Clears the document's current-operation pointer when it names this operation and frees
    // every snapshot: deep copies only, the shared references are the live score's.
    virtual ~CScoreTask();
    CScoreTask(const CScoreTask&) = delete;
    CScoreTask& operator=(const CScoreTask&) = delete;

    // Binds the operation to its document with its command id: it becomes the document's current
    // operation, takes the score's counts, the zoom, the insertion point and a copy of the
    // selection; nothing is saved yet.
    void Attach(CZelDoc* doc, int nameId);

    // Shows the operation's dialog; false cancels the operation.
    virtual bool Prepare() { return true; }
    // Whether the operation is a walk over the selection (a CCruise): asked for every item an
    // edit redraws, where a type test cost as much as the rest of the item's redraw.
    virtual bool IsSelectionWalk() const { return false; }

    // --- snapshot steps: true when saved (or nothing to save); false when memory ran out,
    // which clears the snapshot-valid flag ---
    virtual bool SaveTrackBarRange(int track1, int bar1, int track2, int bar2);
    // SaveTrackBarRange with the deep copies of the runs of bars leftFrom-leftTo left to the
    // operation's steps left pending (CScore::LeaveBarsPending), each of which saves the bars it
    // writes before it writes them (StepSaver). Every bar's record is saved now. An operation
    // calls it when nothing it does at once writes those runs but its recalculation of the
    // bars, which writes into their key signatures only what the exchange's own recalculation
    // writes there again (the clef and key in force, the signature hidden or taken away by
    // them); the copies then give back what the whole snapshot gives back. The bars' own items
    // are copied only up to bar itemsTo: an operation that may change those of later bars saves
    // them itself before it does (SaveBars).
    bool SaveTrackBarRangeLeavingRuns(int track1, int bar1, int track2, int bar2, int leftFrom, int leftTo,
                                      int itemsTo = INT_MAX);
    // What a step left pending calls with the bars it is about to write (bar1-bar2, every track):
    // it copies their runs left by SaveTrackBarRangeLeavingRuns. It does nothing once the
    // operation is gone or its snapshot freed; a copy that fails for want of memory loses the
    // snapshot, as a save at once does.
    std::function<void(int bar1, int bar2)> StepSaver();
    // The pages, the systems, and the bar records of the score and of every track from track1 to
    // track2 (no bar's items): what an edit that only moves bars needs (see MoveSavedBars).
    bool SaveBarRecords(int track1, int track2);
    // The same with each track's record of bar `bar` alone (a window, see SaveTrackBarWindow):
    // what a bar insertion at `bar` needs, whose bars after the place only move. The windows
    // stay windows through the move the operation announces (TrackBarsMove).
    bool SaveBarRecordsAt(int track1, int track2, int bar);
    virtual bool SaveTrackBars(int track1, int track2);
    virtual bool SaveBars(int bar1, int bar2);
    // A bar, and a bar of a track, by its place in the live score: after the operation moved
    // bars (MoveSavedBars) the copy is filed under the place the bar had in the saved score,
    // and a bar the operation brought in needs none.
    virtual bool SaveBar(int bar);
    virtual bool SaveTrackBar(int track, int bar);
    virtual bool SaveAllTracksBars(int bar1, int bar2);
    virtual bool SaveRange(int track1, int bar1, int track2, int bar2);
    virtual bool SaveSystem(int line);
    virtual bool SaveTracks();
    virtual bool SavePages();
    // The systems' records, and their staves kept aside in one block: a system gets a copy of
    // its own staves only when the operation is settled (SettleSystems) and they are found
    // changed; the others share the live staves through the exchange.
    virtual bool SaveLines();
    // SaveLines for an operation that changes the staves of every system (the track commands):
    // each saved system takes a copy of its staves at once, before anything changes, which
    // settling it would make anyway; the block kept aside goes. Putting back an operation that
    // failed midway then exchanges the staves without memory. False when memory runs out.
    bool SaveLinesWithStaves();
    // Readies the document's block for the staves (CZelDoc::spareStaves) off any operation's
    // path, as an idle turn does: sized as the first save of the systems would size it, and its
    // memory faulted in at most `bytes` further a call. True when the call faulted memory in
    // (the call that faults in the last part too, so that an idle turn ends with it); false
    // once there is nothing left to do.
    static bool ReadySpareStaves(CZelDoc& doc, std::size_t bytes);
    // Readies the memory the copies of every run of the document's score go to when an
    // operation saves them all (as the track commands do), and those of the next such operation
    // behind them, off any operation's path, as an idle turn does (see fw::ReadyRunRoom): at most
    // `bytes` of it faulted in a call. Before it, the document's block the track commands keep
    // every run aside in (CZelDoc::spareRuns) is sized and faulted in at most `blockBytes` a
    // call. True when the call faulted memory in; false once there is nothing left to do.
    static bool ReadyRunCopies(CZelDoc& doc, std::size_t bytes, std::size_t blockBytes);
    // Readies, off any operation's path, the memory the copies of every run of the document's
    // score go to when the next operation saves them all (a selection command on every note), as
    // an idle turn does while operations are kept (see fw::ReadyRunRoom): that operation's alone,
    // where the copies would go at this moment, at most `bytes` of it faulted in a call. `*room`
    // is the copies' room, summed over the runs by the first call (0: not summed yet), so that the
    // calls after it need not walk every run again. True when the call faulted memory in; false
    // once there is nothing left to do.
    static bool ReadyNextRunCopies(CZelDoc& doc, std::size_t bytes, std::size_t* room);
    // Readies, off any operation's path, the memory an operation's save of every run of the
    // document's score lists the bars in before it copies their runs (kept from one such save to
    // the next): sized for every bar of the score's saved tracks, and faulted in, at most `bytes`
    // a call where it cannot be handed to the faulting thread. True when the call readied memory;
    // false once there is nothing left to do.
    static bool ReadyRunListing(CZelDoc& doc, std::size_t bytes);
    // That memory as it stands (tests): where it lies (null before the first such save or
    // readying), its bytes, and how many from its start are readied.
    struct RunListingMemory {
        const void* at = nullptr;
        std::size_t bytes = 0, readied = 0;
    };
    static RunListingMemory GetRunListingMemory();
    // Readies the memory the next operation's copies of the document's score's arrays go to
    // (every track's bar array, every system's staves, the bars, systems and pages: blocks of
    // 4 KB to 1 MB at 64 x 1,000), off any operation's path, as an idle turn does (see
    // fw::ReadyNextBlocks). True when the call readied memory; false once there is nothing left
    // to do.
    static bool ReadyArrayCopies(CZelDoc& doc);
    // Gives each saved system whose live staves no longer match those kept aside (or that is
    // gone) a copy of the staves it had, and lets the block go: called when the next operation
    // of the document starts and before an exchange. False when memory runs out (the snapshot
    // is then lost).
    // With `putBack` (an exchange about to follow), a system whose copy cannot be made while
    // its live staves kept their number takes the bytes back in place, which needs no memory;
    // the operation then has no redo.
    // With `keep` (an undo or redo about to follow, see PrepareExchange), a system whose copy
    // cannot be made leaves the staves kept aside and the snapshot as they are, for another try.
    bool SettleSystems(bool putBack = false, bool keep = false);
    bool HasSystemsToSettle() const { return !keptStaffList.empty(); }
    // A live system at `index` goes while the staves are kept aside: its staff array, given the
    // staves the saved system had, becomes the saved system's own (which needs no memory when
    // the number of staves stayed). False when it is not taken: the caller frees it.
    bool TakeGoneStaves(int index, CStaffArray* staves);
    virtual bool SaveBarArray();
    virtual bool SaveTrackBarArrays(int track1, int track2);
    // Makes every track's saved window of bars (see SaveTrackBarWindow) a whole array. False
    // when memory runs out (the snapshot is then lost).
    bool WholeTrackBarSnapshots();
    // Called before the score's bars of the tracks (at `bar`) or tracks themselves (-1) go in,
    // go or move: the windows stay when the bars go in at the place the operation announced
    // (MoveSavedBars) and every track's window holds that place (inside it or at either end),
    // or go there and every track's window holds them (see KeepWindowsThroughDeletion); else
    // they become whole arrays. False when memory runs out.
    bool TrackBarsMove(int bar);
    // Called by a deletion of `count` bars at `from` before its first bar goes, once every
    // track's window holds those bars: the windows stay windows through the deletion (see
    // MoveSavedBars) when every track's live array keeps its block down to the bars left, so
    // that the exchange that puts a failed deletion back makes the room for its bars without
    // memory; else they become whole arrays now. False when memory runs out.
    bool KeepWindowsThroughDeletion(int from, int count);
    bool HasTrackBarWindows() const { return windows != 0; }
    virtual bool SaveAll();
    virtual bool SavePageTexts();
    // Saves the whole layout (every bar, system and page), then respaces every bar, rejustifies
    // every system and lays out every page: an edit that may move anything. False when a pass
    // fails.
    bool SaveAndLayOutWholeScore();
    // Exchanges the saved state with the live score (undo and redo); nothing without a valid
    // snapshot.
    virtual void SwapSnapshot();
    // Takes, before an undo or redo of the operation, everything its exchange needs memory for
    // (the pending layout finished, the selection dropped, the systems' staves settled, the
    // window splices' arrays and room), so that the exchange that follows cannot fail midway.
    // False when memory runs out: nothing of the score is exchanged, the snapshot stays whole,
    // and the same undo or redo can be made once memory is back.
    bool PrepareExchange();
    // The operation moves the bars from bar `from` of the score as saved on by `by` places (back
    // when negative: the bars between go). The exchange then pairs each bar with the bar it
    // became, so a bar that only moved needs no copy of its items; the bars that went must be
    // saved, the bars that came in own their items already. Called again before each move of
    // the bars, with the whole move so far, so that a bar saved meanwhile (by its place in the
    // live score, see SaveBar) is filed under the place it had, and after a move that failed
    // with the move as far as it went, so that the failure is taken back that far.
    // Windows that would not hold the move announced (see TrackBarsMove) become whole arrays
    // first, while the bars stand as the move before left them.
    void MoveSavedBars(int from, int by);
    // The operation's passes after its move of bars (see MoveSavedBars) changed no record of a
    // bar before `bar` (its place in both states): the exchange renumbers and recalculates from
    // there, as the bar edit's passes did, instead of from bar 0 (0, as set at attach: the
    // whole score).
    void PassesReachFrom(int bar) { passesFrom = std::int16_t(std::max(bar, 0)); }
    // Keeps the runs of bars bar1-bar2 of every saved track that the walk of the passes after a
    // bar edit may write (CScore::BarEditWalkMayWriteRun), as they stand, aside in one block (no
    // copy of their own): a bar whose saved copy has its run already is left out. Whatever else
    // changes a run during the operation saves it through the document first (SaveTrackBar).
    // False when memory runs out.
    bool KeepRunsAside(int bar1, int bar2);
    // Keeps the own items of bars bar1-bar2 (the bars' item arrays), as they stand, aside in one
    // block instead of a copy for each bar: a bar whose saved copy has its items already is left
    // out. What changes such a bar's items during the operation saves the bar first (SaveBar),
    // which then copies the bytes kept. False when memory runs out.
    bool KeepBarItemsAside(int bar1, int bar2);
    // SaveRewrittenRuns for the bars' items kept aside: each bar whose items the operation has
    // changed since (compared where the bar moved to) gets a copy of the items it had.
    bool SaveRewrittenBarItems(bool done, bool putBack = false);
    // Gives each bar kept aside whose run the operation has changed since (compared where the
    // bar moved to) its saved copy of the bytes it had; with `done` the block kept aside goes.
    // With `putBack` (an operation that failed, about to be exchanged back) a run of the length
    // it had takes its bytes back in place, which needs no memory. False when memory runs out:
    // the bytes stay kept for the put-back (which, failing, leaves no snapshot).
    bool SaveRewrittenRuns(bool done, bool putBack = false);
    // For an operation that inserts or removes tracks (the track commands), in place of a copy
    // of every run: room made in one block (see KeepRunsAside) for the runs of every bar of
    // tracks 0 to tracks - 1, each track's whole array saved first (SaveTrackBarArrays), which
    // the change's walks keep aside as they stand before the change may write them
    // (KeepTrackRun, see CScore::RunKeeper); the other runs the bars they become hold as they
    // were. False when memory runs out.
    bool KeepTrackRunsAside(int tracks);
    // Keeps the run of bar b of track t (numbered as KeepTrackRunsAside found them) aside as it
    // stands, once, in the room made for it; KeepEveryTrackRun each one not kept yet.
    void KeepTrackRun(int track, int bar);
    void KeepEveryTrackRun();
    // Once the tracks moved: each saved track's bars pair with the bars of the live track that
    // has the array of bars it had (none when no track has it). Each run kept aside that the
    // bar it pairs with no longer holds as it was gets a copy of the bytes kept; the others
    // stay with the live bar, which the exchange pairs with the saved bar across the move. The
    // block goes back. False when memory runs out: the bytes stay kept, for the put-back.
    // With `putBack` (an operation that failed, midway or in that save, about to be exchanged
    // back), a live run whose block holds the bytes it had takes them back in place, which needs
    // no memory; the others get copies, and a copy that cannot be made leaves no snapshot.
    bool SaveRunsOfMovedTracks(bool putBack = false);
    // For an operation that changes no run and saves none (the bracket tool, which changes the
    // systems' staves alone), once its snapshot is taken: its exchange brings in no run, so its
    // walk takes the notes the last layout pass or exchange wrote of the score as the operation
    // found it (CScore::NotesOfTheLastPass), then each exchange's own, and reads only the runs
    // that hold a clef or key signature, as a track command's exchange does
    // (CScore::RecalcAfterTrackExchange, every track paired with itself). An exchange that finds
    // runs saved after all recalculates the whole score.
    void KeepsEveryRun();
    // For an operation that saves every run before it writes into it, the copy going into its
    // snapshot (the clef tool, whose walk saves each bar as it reaches it), once its snapshot is
    // taken: at each place it wrote, its exchange brings in a block of its own that no walk noted
    // there, and every other place keeps the run it holds, unchanged. Its walk then takes the
    // notes as KeepsEveryRun's does and reads only the runs it brings in and those with a clef
    // or key signature: what the walk finds in a run is a function of the run's bytes.
    void SavesEveryRunItWrites();
    // Invalidates what the operation changed: whole panes after a layout change, else the
    // redraw list.
    virtual void Redraw();
    // Changes the score.
    virtual bool Perform() { return true; }

    // Keeps the score's first option byte and the document's page setup for the swap.
    void SavePageSetup();
    // Deselects the saved copies' items and resets the saved selection, so that an undo never
    // brings a stale selection back.
    void ClearSnapshotMarks();
    // Frees every snapshot (the operation then has nothing to undo).
    void FreeSnapshots();
    // For an entry the undo list dropped: no pending step saves into it any more.
    void LeaveSteps() {
        if (stepLink) *stepLink = nullptr;
    }
    // Frees one held track's saved bars (the largest part of a snapshot, a copy of each run it
    // saved) of such an entry; false when none is left.
    bool FreeSomeTrackBars();

    // --- the redraw list: one entry per page ---
    void AddDirtyRect(const RECT& rect, int page);
    // The bar of a track's rectangle (its bar's extent on its staff) grown on every side by six
    // of the staff's line spacings (twelve while the score shows a MIDI data kind), on the page
    // of its system.
    void AddItemRect(CTrkBar* trkBar);
    // The same for the current bar of a track, the one an item being changed lies in, united
    // with the item's own bounds (its marks or curve may reach past the bar's rectangle). A note
    // without marks is not measured when the list holds that page whole already.
    void AddItemRect(CScoreItem* item);
    // Whether AddItemRect adds nothing for a note without marks (entry::IsPlainNote) of track bar `tb`
    // while `tb` stands current: a walk over the selection listed the bar's page whole, the
    // current page is that page, and the list holds its whole paper. The list only grows, so the
    // answer stays true until the list is cleared or scaled.
    bool PassesOverPlainNotesOf(CTrkBar* tb);
    // The page's whole paper on the redraw list. The redraw repaints every page on the list whole,
    // so inside a walk over the selection a note without marks that invalidates itself lists its
    // page so (`ScoreItemBehaviour::Invalidate`) instead of measuring its bounds.
    void AddDirtyPage(const CPage& page);
    // Whether the list holds the page's whole paper.
    bool ListsPageWhole(const CPage& page) const;
    // Whether AddDirtyPage listed the page of that index whole since the list was cleared. Inline:
    // a walk over the selection asks it for every note it invalidates.
    bool ListedWholeByWalk(int index) const {
        return index >= 0 && std::size_t(index) < pagesListedWhole.size() && pagesListedWhole[std::size_t(index)];
    }
    // The index of the page of a track bar's system, as CTrkBar::GetPageIndex gives it: the
    // redraw list asks it of the current track bar for every item an operation changes.
    virtual int TrkBarPageIndex(CTrkBar* tb);
    void InflateDirtyRects(int n);
    // Makes the bar of a track current, lets the item invalidate itself and selects it whole
    // through the document's selection, drawn at once.
    void SelectItem(CScoreItem* item, CTrkBar* trkBar);
    const std::vector<PageDirtyRect>& DirtyRects() const { return dirtyRects; }

    void SetLayoutChanged(bool on = true) { layoutChanged = on ? 1 : 0; }
    // The rectangles on the redraw list hold all that the operation changed: its redraw repaints
    // them alone instead of every listed page whole (a page of 64 staves is tens of millions of
    // instructions). Set by an operation that lists every change it makes.
    void SetRedrawsListedRects(bool on = true) { redrawsListedRects = on ? 1 : 0; }
    // The row of track `track`'s staff across system `line` on the redraw list: the staff and
    // the bounds of every live item of the track in the system's bars, two spaces around.
    void AddStaffRowRect(CLine* line, int track);
    bool LayoutChanged() const { return layoutChanged != 0; }
    void SetChanged(bool on) { changed = on ? 1 : 0; }
    // Marks the operation as begun (a drag once its feedback shows); answers the operation.
    CScoreTask* SetStarted(bool on) {
        started = on ? 1 : 0;
        return this;
    }
    bool IsStarted() const { return started != 0; }
    bool IsUndoable() const { return undoable != 0; }
    bool HasSnapshot() const { return hasSnapshot != 0; }

    // --- what tests and tools read ---
    bool HasSavedTrackBars(int track) const { return track >= 0 && track < kMaxSavedTracks && savedTrkBars[track]; }
    CTrkBarArray* SavedTrackBars(int track) const {
        return track >= 0 && track < kMaxSavedTracks ? savedTrkBars[track].get() : nullptr;
    }
    CBarArray* SavedBars() const { return savedBars.get(); }
    // The saved copy of bar `savedBar` (its place in the saved state) of track t, from the whole
    // array or the window; null when neither holds it.
    CTrkBar* SavedTrackBar(int t, int savedBar) const { return SavedTrkBarAt(t, savedBar); }
    CSelect* SavedSelection() const { return savedSelection.get(); }

    int name = 0;                       // the command or tool id
    CZelDoc* document = nullptr;
    CScore* score = nullptr;

    std::uint8_t savedOptionByte = 0;
    std::int16_t savedTrackCount = 0, savedPageCount = 0, savedLineCount = 0, savedBarCount = 0;
    std::int16_t savedZoom = 0;
    std::int16_t barCountAtAttach = 0;
    std::int16_t savedScoreSize = 0;
    // The document's word that every swap exchanges: the number of lyric lines the score uses.
    std::int16_t savedDocWord = 0;
    CPageSetup savedPageSetup;
    ScoreLocation location;

    std::uint8_t changed = 0;
    std::uint8_t started = 0;
    std::uint8_t wholeScore = 0;
    std::uint8_t layoutChanged = 0;
    std::uint8_t redrawsListedRects = 0;
    std::uint8_t undoable = 1;
    std::uint8_t hasSnapshot = 1;
    std::uint8_t pageSetupSaved = 0;
    std::uint8_t undone = 0;

    // The walk's cursor: filled from the insertion point at attach, moved by the walk.
    std::int16_t curBar = 0, curSystem = 0, curPage = 0, curTrack = 0, curVoice = 0;
    CBarItem* curItem = nullptr;
    CPage* page = nullptr;
    CLine* system = nullptr;
    CBar* bar = nullptr;
    CStaff* staff = nullptr;
    CTrack* track = nullptr;
    CTrkBar* trkBar = nullptr;

protected:
    std::vector<PageDirtyRect> dirtyRects;
    // Where each page's entry of dirtyRects was last (an index to check, not to trust: the list
    // may have been cleared since).
    std::vector<std::size_t> dirtyRectOfPage;
    // The pages AddDirtyPage listed whole since the list was last cleared: listing one again
    // changes nothing (its entry only grows).
    std::vector<bool> pagesListedWhole;
    // The pages ListsPageWhole found listed whole since the list was last cleared or scaled (1).
    mutable std::vector<std::uint8_t> pagesFoundWhole;
    std::unique_ptr<CTrackArray> savedTracks;
    std::unique_ptr<CPageArray> savedPages;
    std::unique_ptr<CLineArray> savedLines;
    std::unique_ptr<CBarArray> savedBars;
    std::unique_ptr<CPageTextArray> savedPageTexts;
    std::unique_ptr<CSelect> savedSelection;
    std::unique_ptr<CTrkBarArray> savedTrkBars[kMaxSavedTracks];

private:
    // A track's saved bars are either its whole array (cloned on the first save) or a window:
    // the records of bars windowFrom[t] to windowFrom[t] + count - 1 alone, which an edit of a
    // few bars of a large score saves instead of every bar. A window grows as the operation
    // saves bars outside it (on that side by at least its own size: the bars it takes in
    // unasked are saved as they stand, before the operation changes them), and becomes a whole
    // array before bars or tracks move, unless it holds the place of the move the operation
    // announced, or the bars it takes away (TrackBarsMove). The bars are named by their places
    // in the saved state.
    bool SaveTrackBarWindow(int track, int bar1, int bar2);
    bool WholeTrackBarArray(int track);
    // The records of saved bars from..to of track t, detached from the live runs: those the
    // window holds taken from it (with the runs they own), the others copied from the live
    // bars they became (LiveBarOf). Null when memory runs out or a bar has no live place.
    CTrkBarArray* SavedRecords(int t, int from, int to);
    // The bars whose runs SaveTrackBarRangeLeavingRuns left to the steps (none: leftRunsFrom >
    // leftRunsTo), and the link the steps reach the operation through, cleared when the
    // operation goes or frees its snapshot.
    std::int16_t leftRunsFrom = 0, leftRunsTo = -1;
    std::shared_ptr<CScoreTask*> stepLink;
    // Set when a step found no memory for its copy: the entry can no longer give the score
    // back, and an undo or redo of it is refused as short of memory.
    std::uint8_t leftRunsLost = 0;
    void SaveLeftRuns(int bar1, int bar2);
    // While the operation runs: the live place of saved bar s (-1 for a bar it deleted).
    int LiveBarOf(int savedBar) const;
    // Whether every track's window holds the place of an insertion of bars at `from` (inside
    // it or at either end), or the bars a deletion the windows were kept for
    // (KeepWindowsThroughDeletion) takes away.
    bool WindowsHoldTheMove(int from, int by) const;
    // The bars at that place the deletion may take away with its windows kept (0: none).
    std::int16_t keptForDeletionFrom = 0, keptForDeletion = 0;
    // Before an exchange, while nothing is exchanged yet: an array for each window whose state
    // has another number of bars than the live one, and room in the live array where the
    // window brings more bars. False (the room given back) when memory runs out.
    // With `putBackFailed` (the exchange that puts back an insertion that failed) a lack of
    // memory lets the bars it brought in go instead (dropBroughtIn); an undo or redo is refused.
    // The exchange that puts back a deletion that failed makes the room alone (which its
    // windows were kept for, see KeepWindowsThroughDeletion) and puts the windows back in place
    // (PutBackTrackBarWindow).
    // Once made, the arrays and room stand until the exchange uses them (splicesReady).
    bool PrepareWindowSplices(bool putBackFailed);
    // The exchange of such a window: the live records of the window's bars (as many more or
    // fewer as the bar counts differ) go out into the array made for them, and the window's go in.
    void SpliceTrackBarWindow(int track);
    // The put-back of such a window after a deletion that failed: the bars that only moved
    // take their live runs back, the live records of the window's bars go with what the
    // operation gave them, and the window's records come in; the operation keeps no window to
    // exchange again (nothing follows the put-back).
    void PutBackTrackBarWindow(int track);
    std::unique_ptr<CTrkBarArray> spliceOut[kMaxSavedTracks];
    std::uint8_t putBackInPlace[kMaxSavedTracks] = {};
    std::uint8_t windowsPutBack = 0;
    // Set by PrepareWindowSplices for the exchange that puts back an insertion that failed
    // when the memory for the splices ran out.
    std::uint8_t dropBroughtIn = 0;
    std::uint8_t splicesReady = 0;
    // The saved copy of bar b of track t (null when neither the whole array nor the window holds it).
    CTrkBar* SavedTrkBarAt(int t, int b) const;
    void SwapTrackBarWindow(int track);
    // The systems' exchange: a saved system without staves of its own takes the live system's
    // of the same place.
    void SwapLines();
    // SaveRange over a range of at least kRunsCopiedTogether track bars.
    bool SaveRunsTogether(int track1, int bar1, int track2, int bar2);
    // The track bars SaveRange saved since its wait cursor last looked at the clock.
    std::uint32_t barsSinceCursorLook = 0;
    std::int16_t windowFrom[kMaxSavedTracks] = {};
    std::uint8_t windowed[kMaxSavedTracks] = {};
    int windows = 0;  // how many tracks have a window

    bool Fail() {
        hasSnapshot = 0;
        return false;
    }
    void SwapBars();
    void SwapTrackBars();
    // See SaveRunsOfMovedTracks: the live track each saved track became (-1: none), when the
    // exchange pairs the bars across a move of tracks (tracksMoved).
    std::int8_t movedTrackTo[kMaxSavedTracks] = {};
    std::uint8_t tracksMoved = 0;
    // See KeepsEveryRun (kRunsKept) and SavesEveryRunItWrites (kRunsSavedBeforeWriting).
    enum : std::uint8_t { kRunsKept = 1, kRunsSavedBeforeWriting = 2 };
    std::uint8_t runsKept = 0;
    // The notes of the last layout pass or exchange walk, for the first exchange.
    void TakeNotesOfTheLastPass();
    // See KeepTrackRunsAside: each saved track's live array of bars, as the operation found it.
    const CTrkBarArray* keptTrackArrays[kMaxSavedTracks] = {};
    // See KeepTrackRun: a byte a bar of each track, rows of the tracks as the operation found
    // them (set once the run is kept), and how many tracks and bars (none while no track
    // command keeps its runs).
    std::vector<std::uint8_t> trackRunsKept;
    int trackRunTracks = 0, trackRunBars = 0;
    // The exchange of whole arrays across that move: every slot first, then each bar without a
    // run of its own takes the run of the bar it pairs with in the track it pairs with.
    void SwapMovedTrackBars();
    // For incoming track t of the exchange across that move, the track of the state going out
    // whose bars it takes (-1: none).
    void OutgoingTracks(int (&outgoing)[kMaxSavedTracks]) const;
    // The score's notes of the runs of the state the operation leaves live that its last walk
    // wrote (CScore::NotedRound, see CScore::RecalcAfterTrackExchange): the change's own layout
    // pass's at first, then each exchange's recalculation's. Round 0: none.
    std::uint32_t notedSerial = 0;
    std::uint8_t notedRound = 0;
    std::int8_t notedTracks = 0;
    // The index, in the state the exchange puts aside, of bar i of the state it brings in
    // (-1: a bar that state has not).
    int PairedBar(int i) const;
    // The other way: the index, in the saved state, of bar i of the live score (-1: a bar the
    // saved state has not).
    int SavedBarOf(int liveBar) const;

    // See MoveSavedBars and PassesReachFrom.
    std::int16_t movedFrom = 0, movedBy = 0, passesFrom = 0;
    // See KeepRunsAside: the bytes, and where each track's bar has its own.
    struct KeptRun {
        std::int16_t track, bar;
        std::size_t at;
        std::uint32_t length;
    };
    // The bytes' block is the document's (CZelDoc::spareRuns), lent to the operation while it
    // keeps runs aside.
    KeptBytes keptRuns;
    // In the order of track and bar.
    std::vector<KeptRun> keptRunList;
    static constexpr std::size_t kNotYetKept = SIZE_MAX;
    // The run of track t's bar `savedBar` (its index in the saved state) kept aside; null when
    // it is not.
    const KeptRun* KeptRunOf(int t, int savedBar) const;
    // Ends the keeping of runs: the block goes back to the document (see GiveBackKeptStaves).
    void GiveBackKeptRuns();
    // See KeepBarItemsAside: the bytes of the bars' item arrays, and where each bar's lie, in
    // the order of the bars (by their places in the saved state).
    struct KeptItems {
        std::int16_t bar, count;
        std::size_t at;
        std::uint32_t length;
        bool hasArray;
    };
    std::vector<std::uint8_t> keptItems;
    std::vector<KeptItems> keptItemList;
    const KeptItems* KeptItemsOf(int savedBar) const;
    // Gives saved bar `saved` an item array of the items kept (none when it had none). False
    // when memory runs out.
    bool GiveKeptItems(CBar* saved, const KeptItems& kept);
    // See SaveLines: the staves' bytes, and where each saved system's own lie in them. The
    // bytes' block is the document's (CZelDoc::spareStaves), lent to the operation from its
    // save of the systems until it is settled.
    struct KeptStaves {
        std::size_t at;
        std::uint32_t length;
    };
    std::vector<std::uint8_t> keptStaves;
    std::vector<KeptStaves> keptStaffList;
    // Ends the keeping: the block goes back to the document empty (or is freed when the
    // document holds a larger one).
    void GiveBackKeptStaves();
    std::uint8_t stavesPutBack = 0;
};

// The operation that walks the selection: for each track and bar of the extent, each voice
// from the insertion point's (all voices when the insertion point says so), each selected live
// item of that voice goes through DoItem.
class CCruise : public CScoreTask {
public:
    bool IsSelectionWalk() const final { return true; }
    // Attach, then the argument, the selection's extent and the walk's flags (redraw items,
    // deselect and compact on; recalculation of the bars off).
    void Attach(CZelDoc* doc, int nameId, int arg = 0);
    void SetCompact(bool on) { compact = on ? 1 : 0; }
    void SetRedrawItems(bool on) { redrawItems = on ? 1 : 0; }
    void SetDeselect(bool on) { deselect = on ? 1 : 0; }
    // Whether the items are selected again after the walk (attach sets it).
    void SetReselect(bool on) { reselect = on ? 1 : 0; }
    // Whether the item invalidating itself now would add nothing to the redraw list: a note
    // without marks, while this walk is the document's redraw task, lists its page whole
    // (ScoreItemBehaviour::Invalidate), and the current page is listed whole already. The walk
    // does not invalidate such a note.
    bool InvalidateListsNothing(const CBarItem* item) const;
    // Whether the current page is one this walk, the document's redraw task, listed whole
    // already: a track bar's rectangle there adds nothing the redraw uses (it repaints each
    // listed page whole). Defined in model/CruiseListedPage.h, inline where it is asked.
    inline bool CurrentPageListedWhole() const;
    // WalkedBarStands() && CurrentPageListedWhole() && PassesOverPlainNotesOf(trkBar), asked
    // together: standing, the walked track bar is the current one and the current page is the
    // one its making current found, so the page's index is read once and the track bar's page
    // index is the one the walk noted with it (each question asked alone looked the current
    // pointers and the page up again, some 150 instructions of every track bar a whole-run pass
    // takes). Defined in model/CruiseListedPage.h.
    inline bool WalkedBarPassesOverPlainNotes();

    // The snapshot of the extent, then the walk over it. A snapshot that cannot be taken asks
    // whether to go on without undo (string 10020); No abandons the operation (the user
    // exception with code 1).
    virtual void Walk();
    virtual void WalkTracks();
    virtual void WalkBars();
    virtual void DoTrackBar();
    // Staff-level walk: every selected staff of the insertion point's page.
    virtual void WalkSystem();
    bool Perform() override;
    // The hooks: each selected item of the walked voice, the end of a voice's run, the end of a
    // track bar (after a voice met removed records, with compact on).
    virtual void DoItem() { changed = 1; }
    virtual void EndVoice() {}
    virtual void EndTrackBar();

    // The walked track bar made current again inside a hook, after work on its notes (or the
    // notes of other track bars, made current on the way). Making a track bar current reads its
    // bar's system and page, the bar's own items, the score's tracks and the system's staves;
    // work on notes changes none of them, so while every current pointer still stands as the
    // walk's last making current of this track bar left it, that making current is not done
    // again (a command over every note of a large score made each bar current some five times a
    // note).
    // (Inline, as MakeCurrentInWalkedBar's answer for the walked track bar is: a command over
    // every note of a large score asks it some three times a track bar.)
    void ReturnToTrackBar() { MakeCurrentInWalkedBar(trkBar); }
    // A track bar of the walked bar made current inside a hook (the walked one or another
    // track's, as a note moved to another track): while the bar stands current as the walk's
    // last making current of its track bar left it, only the track bar's own part (its track and
    // staff) is set; any other track bar is made current whole.
    void MakeCurrentInWalkedBar(CTrkBar* tb) {
        const MadeCurrent& m = madeCurrent;
        if (tb && tb == m.trkBar && g_model.currentBar == m.bar && g_model.currentLine == m.line &&
            g_model.currentPage == m.page && g_model.currentScore == m.score && g_model.currentDoc == m.doc) {
            g_model.currentTrkBar = tb;
            g_model.currentStaff = m.staff;
            g_model.currentTrack = m.track;
            return;
        }
        MakeOtherCurrentInWalkedBar(tb);
    }
    // A track bar made current for work on a note (the collection of its attached items): while
    // a walk's hooks run on its track bar, as that walk's MakeCurrentInWalkedBar makes it current
    // (a command over every note of a large score made each bar current again for every note);
    // elsewhere, and while no making current of the walk's stands noted (a hook's end of a
    // track bar), SetCurrent.
    static void MakeCurrentForNote(CTrkBar* tb);
    // While the walk's last making current of its track bar stands (see MakeCurrentInWalkedBar),
    // that bar's page index is looked up once and kept with the note; otherwise as the base.
    int TrkBarPageIndex(CTrkBar* tb) override;
    // What the walk's last making current left is no longer noted: the next making current
    // inside the walk is done whole.
    void ForgetMadeCurrent() { madeCurrent.trkBar = nullptr; }
    // Whether every current pointer stands as the walk's last making current of its track bar
    // left it (a hook's track bar held current from there needs no making current first).
    bool WalkedBarStands() const { return StandsAsMadeCurrent(trkBar); }

    // Deselects every selected item of the extent and zeroes the selection's counters.
    void DeselectExtent();
    // Selects every head tied to a selected head, backwards and forwards across bars: each bar
    // of a track a chain reaches is saved first, and the walk's bars grow to hold it.
    void SelectTieChains();

    std::uint16_t redrawItems = 1;
    std::uint16_t deselect = 1;
    std::uint16_t compact = 1;
    std::uint16_t reselect = 1;
    std::uint8_t voiceFlags[8] = {};
    std::int16_t lower[6] = {};
    std::int16_t upper[6] = {};
    std::uint16_t recalcBars = 0;
    std::int32_t argument = 0;
    // The walk's wait cursor looks at the clock once every so many track bars it walks.
    static constexpr std::uint32_t kTrackBarsPerCursorLook = 32;

private:
    void CopyExtent();
    // Asks whether to go on without undo; No throws.
    void AskToGoOnWithoutUndo();
    // The walked track bar made current, and what that left current noted for ReturnToTrackBar.
    void MakeTrackBarCurrent();
    // MakeCurrentInWalkedBar for any track bar but the walked one standing as the walk made it.
    void MakeOtherCurrentInWalkedBar(CTrkBar* tb);
    // Whether every current pointer stands as the walk's last making current of tb left it.
    bool StandsAsMadeCurrent(const CTrkBar* tb) const;

    // What the walk's last making current of its track bar left current (trkBar null: nothing
    // noted, as before a hook's end of a track bar, which may change the bar's own items).
    struct MadeCurrent : HeldCurrentPointers {
        // The track bar's page index while the note stands (kPageIndexUnknown: not asked yet).
        int pageIndex = kPageIndexUnknown;
        // The last other track bar of the walked bar made current inside a hook while the note
        // stood (a moved note's destination), with the track and staff that set (null: none).
        CTrkBar* otherTrkBar = nullptr;
        CStaff* otherStaff = nullptr;
        CTrack* otherTrack = nullptr;
    } madeCurrent;
    static constexpr int kPageIndexUnknown = INT_MIN;

    // What making a bar current finds for the bars of one system (the system, its page, the
    // score and its document), found once for a run of bars of that system and kept with what
    // it was found from: the bars' system link, the score's systems' block and count, the
    // system's page link and the score's pages' block and count. With no layout or bars pending,
    // the look-ups give the same answers while all of those stand (the element of an index is
    // the block's address plus the index times the record size), so a bar whose link and those
    // still stand takes them as found, whatever track's walk reaches it; any other is looked up
    // again. (Each track bar's making current followed its bar to its system and the system to
    // its page, some 150 instructions of each of 64,000 track bars.)
    struct SystemLook {
        std::uint32_t barLink = 0;  // 0: nothing found
        std::uint32_t pageLink = 0;
        const void* lines = nullptr;
        const void* pages = nullptr;
        int lineCount = 0;
        int pageCount = 0;
        CLine* line = nullptr;
        CPage* page = nullptr;
        CScore* score = nullptr;
        // Whether what was found stands for a bar whose system link is `link`.
        bool Holds(std::uint32_t link) const;
        // Finds it for `bar`; false, nothing kept, where the bar has no system or page, or the
        // score has a layout or bars pending.
        bool Find(const CBar* bar);
        // Whether it holds for `bar`, found again first where it does not.
        bool HoldsFor(const CBar* bar);
    } systemLook;
    // The track bars walked since the wait cursor last looked at the clock.
    std::uint32_t trackBarsSinceCursorLook = 0;
};
