// Tuplets over the selection: Note > Group > Tuplet (35303) asks the tuplet dialog for the numbers
// and the bracket, the typed triplet (1106) makes three in the time of two with the number alone.
// The selected notes and rests of each voice (with what lies between them) become one tuplet in
// their bar; their written lengths must split into the tuplet's count of one note value, else
// nothing changes and the user hears why. The members sound in the tuplet's time (their played
// lengths scaled with it), and what the tuplet leaves of the bar is rested as entry rests it.
#pragma once
#include <vector>

#include "model/EditTask.h"
#include "model/TaskMakers.h"

class CBarItem;
class CTrkBar;

class CAddTupletTask : public CCruise {
public:
    // The string the refusal shows.
    static constexpr unsigned kDoesNotFitText = 10043;

    // One voice's run in one bar: the times of its first and last member.
    struct Run {
        int track = 0, bar = 0, voice = 0;
        int firstTime = 0, lastTime = 0;
    };

    bool Prepare() override;
    bool Perform() override;

    // The members of a run as they lie now: the live notes and rests (not grace notes) of its
    // voice from its first time to its last.
    std::vector<CBarItem*> Members(CTrkBar* tb, const Run& run) const;
    // Whether the members' written lengths split into `count` of one note value, none of them
    // already in a tuplet.
    static bool Fits(const std::vector<CBarItem*>& members, int count);
    // The tuplet's number and bracket go to the stems' side of its first note as the stems stand
    // (its own side kept when it starts on a rest), fitted to the notes there.
    static void ToStemSide(CTrkBar* tb, CBarItem* tuplet);

    TupletChoice choice;
    std::vector<Run> runs;

private:
    // The selection's runs; false when one voice's selection reaches over a bar line.
    bool CollectRuns();
    void MakeTuplet(const Run& run);
};
