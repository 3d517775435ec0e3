// An expression at the insertion point that names one key switch (51000) or controller (51001)
// of the track's instrument definition: the entry index comes from the page's pop-up. The key
// switch plays its key; the controller sends its number and value; a named entry prints its name.
#pragma once
#include <cstdint>

#include "model/EditTask.h"

class CExpression;
class CTrack;

class CAddDrumExprTask : public CCruise {
public:
    enum : int { kKeySwitch = 51000, kController = 51001 };
    static constexpr int kEntries = 128;
    static constexpr int kNameSize = 64;  // a definition's name is read within this many bytes
    static constexpr int kBufferSize = 1024;
    // Refused for an entry index outside the tables and without a track-bar to hold it.
    bool Prepare() override;
    bool Perform() override;

    // Fills the expression in a cleared record of at least kBufferSize bytes from the track's
    // definition tables for the voice; false when the command is neither base.
    static bool Build(CExpression& expression, int command, int index, CTrack& track, int voice);
};
