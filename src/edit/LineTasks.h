// Pedal lines (4310 a bracket, 4311 a line with a change notch at each later note) and groups
// (4322 parentheses, 4323 a brace, 4324 a bracket) over the selected notes: one item for each
// track, whatever voices the selection holds there, on the slur's span walk. Bend lines over the
// selected notes of each voice (the guitar palette's bend kinds with Ctrl held).
#pragma once
#include <cstdint>

#include "edit/SlurTask.h"

class CBend;
class CRawNote;

// The selected notes of one track taken together, voices merged.
class CAddTrackLineTask : public CAddSlurTask {
public:
    bool Prepare() override;

protected:
    int LeastNotes() const override { return 1; }
    // Each selected live note of the span's track from its first bar to its last, with its bar.
    template <typename Fn>
    void ForEachSpanNote(const Span& span, Fn fn) const;
    // The highest and lowest head staff positions of the span's notes (on their own staff).
    void HeadRange(const Span& span, int* top, int* bottom) const;
    // A new record of the type in `buffer` (zeroed, `size` bytes) at the span's first note.
    CBend* NewLine(void* buffer, int size, int type, const Span& span) const;
};

class CAddPedalTask : public CAddTrackLineTask {
public:
    enum : int { kFull = 0, kHalf = 1 };
    // The line's staff position: this far below the lowest head, and never above this.
    static constexpr int kBelowLowestHead = 4, kHighestLine = -9;
    // Notches past these are left out: a change at every note of a long run is one line each.
    static constexpr int kMostNotches = 64;

protected:
    bool MakeItem(const Span& span) override;
};

class CAddGroupTask : public CAddTrackLineTask {
public:
    enum : int { kParentheses = 0, kBrace = 1, kBracket = 2 };
    // The horizontal offsets (label units) of the signs from their notes.
    static constexpr int kOpenDx = -150, kCloseDx = 180, kBeforeChordDx = -180;

protected:
    bool MakeItem(const Span& span) override;
};

// Bend lines of one kind (the argument: the guitar palette's bend kind, 0-13) over the selected
// notes of each voice. A pre-bend (0) and a bend up (1) mark one note: each selected note gets
// its own. The other kinds run from the voice's first selected note to its last, their inner
// points spread over that span as the kind places them; over a single note they keep the
// kind's own length. Each starts at the top head of its first note.
class CAddBendTask : public CAddSlurTask {
public:
    enum : int { kPreBend = 0, kBendUp = 1, kLastKind = 13 };
    // The most bends the one-note kinds make for one voice.
    static constexpr int kMostNoteBends = 256;

protected:
    int LeastNotes() const override { return 1; }
    bool MakeItem(const Span& span) override;

private:
    // One bend from the note `from` to the note `to` (the same note: the kind's own length).
    bool PlaceBend(CTrkBar* home, CBarItem* from, int span, int endBarOffset, int endPosition);
};
