// What a track bar's making current left current, as a hold of it (HeldCurrentTrkBar,
// model/TrkBar.h) and a walk over the bars (CCruise) keep it.
#pragma once

class CBar;
class CLine;
class CPage;
class CScore;
class CStaff;
class CTrack;
class CTrkBar;
class CZelDoc;

// trkBar null: none held.
struct HeldCurrentPointers {
    CTrkBar* trkBar = nullptr;
    CBar* bar = nullptr;
    CLine* line = nullptr;
    CPage* page = nullptr;
    CStaff* staff = nullptr;
    CTrack* track = nullptr;
    CScore* score = nullptr;
    CZelDoc* doc = nullptr;

    // The current pointers as they stand, noted for tb (both defined in model/ModelGlobals.h).
    static HeldCurrentPointers Now(CTrkBar* tb);
    // Whether tb is the noted track bar and every current pointer stands as noted.
    bool Stand(const CTrkBar* tb) const;
    // Whether a bar was noted and what its making current sets (the bar, its system, page,
    // score and document) stands as noted, whatever track bar of it is current.
    bool BarStands() const;
};
