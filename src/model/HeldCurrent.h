// What a track bar's making current left current, as a hold of it keeps it (HeldCurrentTrkBar,
// model/TrkBar.h).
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
};
