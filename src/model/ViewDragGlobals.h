// The drags' globals, in one place apart from the drag task, whose items' drawing reads them too.
#pragma once
#include <cstdint>
#include <vector>

#include "model/ScoreLocation.h"

class CBarItem;
class CDragTask;
class CScoreItem;

// The drags' globals: what the items' drags and the rulers read while a drag runs.
struct ViewDragGlobals {
    bool allTracksFlag = false;   // a multi-bar rest's drag reaches every track
    bool fineStepFlag = false;    // vertical drag steps of one staff step
    bool modifierFlagA = false;   // keys held during a drag
    bool modifierFlagB = false;
    int draggedPart = 0;          // the part of a beam under the pointer: 0 start, 1 body, 2 end
    CDragTask* currentTask = nullptr;  // the drag that runs
    int tool = 0;                 // the tool the click that started the drag runs under
    int currentTool = 0;          // the tool state's tool at that click (the click may run under the select tool)
    int clefDx = 0;               // a clef drag's running horizontal offset, page units, that its drawing adds
    // The records of a dragged octave line, in bar order, with their bars; its track.
    struct ChainPiece {
        CBarItem* record;
        int bar;
    };
    std::vector<ChainPiece> chain;
    int chainTrack = 0;
    bool feedbackOn = false;      // the item was painted out at the first move; until the release
    std::uint8_t performanceEdit = 0;  // performance editing: the drag writes the pointer back
    std::uint8_t locateByAnchor = 0;   // moves locate with the anchor's x rather than the pointer's

    // The item being dragged and where its drag began (the drag task fills it as the mouse goes
    // down), its drawing offsets, and its end's for items with two ends.
    CScoreItem* dragItem = nullptr;
    ScoreLocation dragStart;
    std::int16_t dragOffsetX = 0;
    std::int16_t dragOffsetY = 0;
    std::int16_t dragEndOffsetX = 0;
    // The dragged item's own sideways move so far, in its offset units, kept apart from the
    // drag offsets that the drag itself sets at its press and clears at its release: every text
    // draws with it (one running offset for all texts); a mark only while it is dragItem.
    std::int16_t itemDragX = 0;
};
extern ViewDragGlobals g_viewDrag;
void ResetViewDragGlobals();
