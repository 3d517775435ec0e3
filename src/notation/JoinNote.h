// Joining a note with what follows it in its voice: a rest (what a drum part's MIDI import
// does), or a note tied from it (Notate As).
#pragma once

class CBarItem;
class CTrkBar;

// Joins the second item (a rest, or a note every head of the first ties into) into the first
// note when their written lengths add up to the longer one's dotted value at a time that suits
// it (on a multiple of the sum or of the bar's beat, or ending on a quarter, at most a quarter
// long or ending on a half), or to a plain value from a whole to a 32nd starting on a multiple of
// half of it: the first takes the value and dots of the sum (a triplet pair the value above its
// own; a quarter loses its beamed bit), the second goes. A second note gives its heads' play
// durations to the first's heads of the same pitch and staff position, and a note tied into the
// first that makes one plain value with it takes the first in the same way. 1 when joined, else
// 0; a grace note never joins.
int JoinNoteWithNext(CTrkBar* trkBar, CBarItem* first, CBarItem* second);
