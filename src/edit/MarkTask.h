// How a note's marks sound. A mark's edit (the mark tool's double-click on a mark of a note)
// runs the trill dialog for a trill (codes 0, 1), the mordent dialog for a mordent or turn
// (3-6) and the articulation dialog on the mark's own entry for any other mark, on a copy of
// the note; OK writes the copy back and, with the scope, carries the settings to the like
// marks of the insertion point's track or of every track (and, for an articulation, to the
// tracks' entries of the mark). Score > Articulations (33014) edits the insertion point's
// track's whole table; choosing another track in the dialog writes the table shown at once, so
// the operation keeps the tracks as they were and puts them back on Cancel.
#pragma once
#include <cstdint>
#include <vector>

#include "dialogs/OrnamentDlgs.h"
#include "model/EditTask.h"

class CBarItem;
class CRawNote;
class NoteMark;

class CEditMarkTask : public CCruise {
public:
    enum : int { kMenu = 906 };
    // The trill's fields in its mark: the note length, the rate (high nibble) with the
    // acceleration (low nibble), the start on the upper note and the interval.
    enum : int { kTrillClocks = 48, kTrillRate = 49, kTrillUpperFirst = 51, kTrillInterval = 53 };
    // The mordent's bits in the mark's flags: the pattern (bits 6-7), the lower note (bit 4)
    // and not played (bit 5).
    enum : std::uint8_t { kPatternShift = 6, kLowerBit = 0x10, kSilentBit = 0x20 };

    bool Prepare() override;
    bool Perform() override;

    CRawNote* note = nullptr;
    int noteTrack = 0, noteBar = 0;
    int markIndex = 0;
    int markAt = 0;                     // the mark's offset in the note's record
    std::vector<std::uint8_t> copy;     // the note's record, its own size
    std::uint8_t trill = 0, mordent = 0;
    TrillSettings trillSettings{};
    MordentSettings mordentSettings{};
    std::uint16_t scope = 0;

protected:
    // The dialogs; false on Cancel.
    virtual bool RunTrill(TrillSettings& settings);
    virtual bool RunMordent(MordentSettings& settings);
    virtual bool RunArticulation(MarkPlayback& entry, int code);

private:
    NoteMark* CopiedMark();
    void FillTrill(const NoteMark& mark);
    void StoreTrill(NoteMark& mark) const;
    void FillMordent(const NoteMark& mark);
    void StoreMordent(NoteMark& mark) const;
    // The note's invisible heads go; its first head then plays until the latest of their ends.
    void RemoveInvisibleHeads(CRawNote* n, int track, int bar);
    // The same on the note and then on each note it is tied on to.
    void RemoveInvisibleHeadsAlongTies(CRawNote* n, int track, int bar);
    // The settings into a like mark of another note.
    void CopyToLikeMark(NoteMark& mark) const;
};

class CArticulationsTask : public CCruise {
public:
    enum : int { kMenu = 33014 };
    bool Prepare() override;
    bool Perform() override { return true; }

protected:
    // The articulation dialog on the track's table; false on Cancel.
    virtual bool RunDialog(int track);
};
