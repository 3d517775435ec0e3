// Selection walks that change the selected notes in place: their spelling (35401 enharmonic,
// 35402 sharps to flats, 35403 flats to sharps), their stems and the side of their marks (35400
// flip, 35404 marks, 35500 stems up, 35501 stems down), the drum pitch of their heads (51002),
// and rests filling the insertion point's bar (34012).
#pragma once
#include <cstdint>
#include <vector>

#include "model/EditTask.h"
#include "model/ItemArray.h"

class CRawNote;

class CEnharmonicTask : public CCruise {
public:
    enum : int { kEnharmonic = 35401, kSharpsToFlats = 35402, kFlatsToSharps = 35403 };
    void DoTrackBar() override;
    void DoItem() override;

    bool oneVoice = false;
};

class CFlipTask : public CCruise {
public:
    enum : int { kFlip = 35400, kMarks = 35404, kStemsUp = 35500, kStemsDown = 35501 };
    void DoTrackBar() override;
    void DoItem() override;
    // The walk; then the beaming readied for the last bar changed when its recalculation was
    // passed over (see DoTrackBar), as that recalculation leaves it.
    void WalkTracks() override;
    // While the walk's hooks run on its track bar, that bar's page index is the one the walk
    // over the bars found for it: turning stems moves no bar to another page.
    int TrkBarPageIndex(CTrkBar* tb) override;

    // The notes of the walked track bar whose stems turn.
    struct Place {
        int voice, time, position;
    };
    std::vector<Place> marked;

private:
    // Flip Direction, Stems Up and Stems Down of a run whose every record is a live, selected note
    // without marks, of a voice the walk takes, whose stem turns alone (see DoTrackBar), while the
    // walked track bar stands current on a page the walk listed whole: the walk over its notes and
    // the turn of their stems, in one pass. Each note's invalidation and rectangles add nothing to
    // the redraw there, and the walk's deselection of a note touches only its selection marks,
    // which the turn of its stem and the layout of its chord do not read: each note is deselected
    // and turned in turn. False, with nothing done, for any other run: the walk takes it.
    bool TurnWholeRun();
    // The walked track bar invalidated, unless this walk listed the current page whole already:
    // the bar's rectangle then adds nothing the redraw uses, which repaints each listed page whole
    // (as CCruise::WalkBars passes over its bars there).
    void InvalidateTrackBar();
    // The last bar changed, when its stems turned alone and its recalculation was passed over.
    CTrkBar* unreadyBeaming = nullptr;
    // What the one pass over a whole run reads of the command and the notation, once for the
    // walk (see WalkTracks; nothing the walk does changes them): the stem byte's bits a turned
    // note keeps and then turns over (Flip Direction: the up bit turned; Stems Up: set; Stems
    // Down: cleared), and whether accidentals keep their offsets.
    std::uint8_t keptStemBits = 0xFF, turnedStemBits = 0;
    bool offsetsKept = false;
    // The class of the first note of the last run the pass took, and that class where its
    // behaviour is the note's own (0 where not): the runs of a walk commonly share one class, and
    // nothing in the walk gives a class another behaviour. Both 0 as the walk begins.
    std::uint32_t askedClass = 0, ownClass = 0;
};

// The argument is the MIDI pitch the selected heads take.
class CChangeDrumPitchTask : public CCruise {
public:
    void DoItem() override;
};

class CFillRestTask : public CCruise {
public:
    bool Perform() override;
};

// The note-value palette (1000-1008: the argument is the value code 0-8) and Notes to Tuplet
// (4909: argument -1, three in the time of two, values kept) and Notes to Rest (4908: argument
// -2): a palette value gives the selected notes and rests the value (no dots, no tuplet) and
// their selected heads its length in ticks.
class CDurationTask : public CCruise {
public:
    enum : int { kToTuplet = -1, kToRest = -2 };
    void DoItem() override;
    void DoTrackBar() override;
    // A palette value changes nothing but the walked track bar (and a beam it loses in the bar
    // before), which is timed again: each bar keeps its other tracks' shares of its contents
    // over the walk instead of measuring every track at each track bar's timing.
    void WalkTracks() override;

    // A palette value or Notes to Tuplet given to a note (its selected heads the value's length,
    // its chord laid out), and its beam gone.
    void ChangeNote(CRawNote& note);

private:
    // 4908: the selected note becomes a rest of its value and dots; its ties, glissandi and
    // bends go, its tuplet and beam are laid out again.
    void NoteToRest();
};

// The drum palette (2900-2907; the argument is the id): 2900 grace notes in front of each
// selected note (InsertGraceNotes), 2902 a circle and 2903 a plus on the side away from the stem,
// 2904 and 2905 the letters L and R on the stem side, 2906 and 2907 the up and down arrows.
// 2901 changes nothing here.
class CDrumTask : public CCruise {
public:
    enum : int { kGrace = 2900, kCircle = 2902, kPlus = 2903, kLeft = 2904, kRight = 2905, kUp = 2906, kDown = 2907 };
    // The spacing of the grace notes (ticks apart, the last this far before the note), how early
    // each plays per step of distance, how long each plays at most and its size in per cent.
    static constexpr int kGraceStep = 10, kGraceLead = 30, kGracePlay = 60, kGraceScale = 70;
    // The most grace notes one click puts in front of a note.
    static constexpr int kMostGraceNotes = 8;
    void DoItem() override;
    // The track bar's walk, then the grace notes of its notes put into its run, all in one growth.
    void DoTrackBar() override;
    // The grace notes put into the run before the compaction, as the walk would have left them.
    void EndTrackBar() override;
    // The walk, then each bar given grace notes spaced once with every track's grace notes in it
    // (spacing it after each track bar would measure the whole bar once per track), and its
    // changed track bars laid out again on that spacing; last, each system of those bars
    // justified again once and every track's items of those bars placed at its new widths.
    void WalkTracks() override;
    // The drum grace choice's count (1-8) of grace eighths of the clicked head (the model's hit
    // part; the first head when it names none of the note's) for the current note, beamed when
    // more than one; the walk goes on behind the note. They go into the run once the track bar's
    // walk is done, in one growth of it, each note's where they would have gone at once: in
    // front of the first live record at or after kGraceStep before the note's time, the grace
    // notes of the track bar's earlier notes counted. The k-th from the note is inserted
    // kGraceStep x k ticks before it, but the bar's retiming gives every grace note the time of
    // the note it leads to (grace notes take no time of their voice), so each is given that time
    // at once; its start offset, -kGraceLead x k, makes it sound before the note. Each sounds at
    // most kGracePlay ticks and ends a tick before the next sound of its pitch (the next grace
    // note, or the note's head), so that no grace note's end cuts a sound of the same key short.
    void InsertGraceNotes();

    // By bar index: the bar was given grace notes and kept whole for undo (over every run of
    // the operation, as the bars saved stay saved).
    std::vector<bool> savedBars;
    struct Graced {
        int bar, track;
    };
    std::vector<Graced> gracedTrackBars;  // in the walk's order, spaced after it

private:
    // Puts the walked track bar's pending grace notes into its run.
    void InsertPendingGraces();
    // The beam of the note at hand's grace notes, built here: one buffer for the walk.
    std::vector<std::uint8_t> beamBytes;
    // The grace notes of the walked track bar's notes (and their beams), built here before they
    // go into the run, each note's one copy of the bytes, in the walk's order.
    std::vector<std::uint8_t> pendingBytes;
    std::vector<ItemBlock::TimedCopy> pendingGraces;
};

// 35304 (argument 0) and 35305 (argument 1, wavy): a glissando from the first selected note to
// the last, across a bar line when they lie in different bars; nothing with fewer than two.
class CGlissTask : public CCruise {
public:
    bool Perform() override;
    void DoItem() override;

    struct Place {
        int bar = -1, voice = 0, time = 0, position = 0;
    };
    Place start, end;
    int startTrack = -1, endTrack = -1;
};

// 1020 and 35709: the selected heads of each selected note become a grace note in front of it
// (an eighth at the grace scale, last selected head first); a note whose heads all go becomes
// the grace note alone. The grace note plays ahead of the note by its length, or by the note's
// when it is not shorter than half of it.
class CGraceTask : public CCruise {
public:
    void DoItem() override;
    void DoTrackBar() override;

    struct Pending {
        std::vector<std::uint8_t> record;
        bool allMoved = false;
    };
    std::vector<Pending> pending;
};
