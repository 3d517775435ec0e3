// What every draw or measure of a note, rest or beam starts with: the music metrics of the
// current staff's font (head width, stem width, stem pen) and the x of the item's column.
#pragma once

#include <cstdint>

class CRawHead;
class CStaff;
struct NoteHead;
struct FontRef;

namespace notation {

// The width of the standard filled head, the stem's width in pixels and the stem's pen width
// (1/20 point), as the last SetNoteMetrics left them.
int HeadWidth();
int StemWidth();
int StemPen();

// Runs the artist's music metrics for the current staff's music-font size (a grace item: the
// size already selected) with the engraver settings' stem width.
void SetNoteMetrics(const CRawHead& item);
// The x of the item's column in the current bar, plus a head width for a note whose heads are
// shifted right; also kept as the note-x drawing global.
int SetNoteX(CRawHead& item);
// SetNoteMetrics, then SetNoteX.
int BeginNoteDrawing(CRawHead& item);

// A length scaled by the item's own scale percent (unchanged when it is 0).
int ScaledBy(const CRawHead& item, int v);
// The staff of the current system `offset` staves from the item's own; the current staff when
// the system has none there (an offset read from a file is never trusted).
CStaff* StaffOrCurrent(int offset);
// The staff that lies above the current one in the system, else the current one.
CStaff* StaffAboveOrCurrent();

// A rest's or beam's rectangle, asked by a staff's walk right after a note whose set-up stood
// (or after such a note and rests and beams only), changes nothing a note's set-up stands on
// but the current staff and the artist's font: where it leaves the font as that note found
// it, the note after it may take the set-up on (notation/NoteHit.cpp). Called at the end of
// the rectangle's measure with the walk's ask (model/HeldNoteShapes.h) it began under (0:
// none).
void FollowNoteSetUp(std::uint64_t ask);

// The current track's font for fret numbers; a track without one set (and a score without a
// default) takes the interface face at 10 points.
void TrackFontOrDefault(FontRef* font);

}  // namespace notation
