// Bar spacing: the onset table that a bar's respacing builds and that each bar of a track
// widens for its items, and the operations of the bars of a track that respacing calls.
#pragma once
#include <cstdint>

class CBarItem;
class CTrkBar;
class NoteRecordBehaviour;

// A note's or rest's duration (NoteDuration) for a walk over the records of a run: the class's
// note behaviour is looked up again only when a record's class differs from the record before's.
class NoteDurations {
public:
    double Of(const CBarItem& item);

private:
    bool known_ = false;
    std::uint32_t classIndex_ = 0;
    const NoteRecordBehaviour* behaviour_ = nullptr;
};

// One entry per onset time, in increasing time (12 bytes, as the bars of a track receive it).
struct SpacingColumn {
    std::int16_t index = 0;     // the entry's place in the table
    std::int16_t time = 0;      // onset time in ticks
    std::int16_t space = 0;     // width after the onset (engraver units)
    std::int16_t preSpace = 0;  // width needed before the onset's notes
    std::int16_t duration = 0;  // longest note or rest starting here (ticks), over which its width spreads
    std::int16_t endSpace = 0;  // room of a clef at the bar's end: the first entry's counts in the total
};
static_assert(sizeof(SpacingColumn) == 12);

// The most onset times one bar can be spaced with.
inline constexpr int kMaxSpacingColumns = 1024;

// While one lives, each bar keeps its tracks' shares of its contents from one measure to the
// next, as a respacing keeps them: timing a track bar again forgets its own share, so a walk that
// times track after track of a bar measures each track once, not every track at each timing. Only
// a walk that changes nothing but the track bar it walks, and times it again before the bar is
// measured, keeps one; it adds or removes no bar or track, so each bar's track bars are read once.
class ContentShareWalk {
public:
    ContentShareWalk();
    ~ContentShareWalk();
    ContentShareWalk(const ContentShareWalk&) = delete;
    ContentShareWalk& operator=(const ContentShareWalk&) = delete;

private:
    bool owns = false;  // the outermost keeps the shares
};
