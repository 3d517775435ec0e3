// What the playback dialogs share: the dynamic markings' music characters and the preferences'
// velocities that go with them, the two scope checks, a typed number read whole (so a number
// out of range is refused rather than clamped) and the marking chooser under a picture.
#pragma once

class CStdDlg;

namespace playdlg {

// Markings 0-15: ppp .. fff, then the accents and forte-pianos.
constexpr int kMarkings = 16;
// The marking chooser: strip 1800's images, 20 x 20 pixel cells.
constexpr int kMarkingStrip = 1800, kMarkingCell = 20;

// The music-font character of a marking (0-15); 0 outside.
int MarkingGlyph(int marking);
// The preferences' velocity of a marking (0-15).
int MarkingVelocity(int marking);

// The scope after a click on the check that stands for `to` (1 the track, 2 the score): a
// second click on the same check gives 0.
constexpr int ToggleScope(int scope, int to) { return scope == to ? 0 : to; }
// Both scope checks show the scope.
void ShowScope(CStdDlg& dlg, int trackCheck, int scoreCheck, int scope);

// The number typed in field `id` when it is one within lo..hi; otherwise a beep, the focus
// and the selection on the field, and false. A field with decimals takes a point and at most
// that many digits after it, and answers in those units ("120.5" with 2 gives 12050).
bool ReadTypedField(CStdDlg& dlg, int id, int lo, int hi, int* value, int decimals = 0);

// The marking chooser at the bottom-left corner of control `id`: `count` markings,
// `perColumn` to a column (filled row by row with rowOrder), `current` (0-based, -1 none)
// preselected. The chosen marking, or -1 when it closed without a choice.
int ChooseMarkingUnder(CStdDlg& dlg, int id, int count, int perColumn, bool rowOrder, int current);

}  // namespace playdlg
