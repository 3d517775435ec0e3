// The commands that move system and page breaks around the insertion point, and the whole
// score's reflow:
// - Measure > Split System (34004) toggles a system break before the current bar; a new break
//   inside a system splits it there.
// - Measure > Tighten (34002) takes one more bar into the current system, Loosen (34003) gives
//   its last bar to the next one.
// - Score > Add a System (33004) pulls the next page's first system onto the current page; on
//   the last page it adds a page of empty bars after it. Score > Remove a System (33005) sends
//   the page's last system on to the next page.
// - Score > Page Layout (33002) sets the bars per system and systems per page of the shown page,
//   or of it and every page after it, through the page layout dialog, and rebuilds the systems
//   and pages from that page on to match.
// - Score > Hide/Show Staves (33006) chooses which tracks' staves a run of systems from the
//   current one shows, by hand or by hiding the empty ones, through its dialog.
// - Score > Respace Staves (33010) sets the spacings between staves, staff groups and groups of
//   the current page, or of it and every page after it, through the respacing dialog.
// - Score > Page Size (33003) sets the paper, margins, orientation and the size the music is
//   drawn at through the page size dialog, which shows every change at once; Cancel puts the
//   whole score and its page back.
// - Score > Recalculate Layout (33011) reflows the whole score into systems and pages.
// Each takes the snapshot that gives the layout back on undo; a command that finds nothing to
// do leaves no undo entry.
#pragma once

#include <vector>

#include "model/EditTask.h"
#include "model/PageSetup.h"

class CScore;

class CSplitSystemTask : public CCruise {
public:
    bool Perform() override;
};

class CWrapBarTask : public CCruise {
public:
    bool Perform() override;
};

class CWrapLineTask : public CCruise {
public:
    bool Perform() override;

private:
    // The page of empty bars after the current page (the score's end reached).
    void AddPageOfBars(int pageIndex);
};

class CPageLayoutTask : public CCruise {
public:
    static constexpr int kMaxSystems = 4096, kMaxPages = 1024;

    bool Prepare() override;
    bool Perform() override;

    // The dialog's answer: the pages after the shown one too; systems per page and bars per
    // system (0 where not applied).
    bool toRemainingPages = false;
    int systemsPerPage = 0, barsPerSystem = 0;

    // The plan: the shown bars each system holds (a multi-bar rest counts as one) and the bars
    // it spans; the systems of each page.
    std::vector<int> shownPlan, barPlan, pagePlan;

private:
    void Plan(int shownPage);
};

class COptimizeTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;

    // The dialog's answer: how many systems from the current one, automatic hiding, and the
    // shown byte of each track (from the current system's staves).
    std::int16_t count = 1;
    std::uint8_t autoHide = 0;
    std::uint8_t shown[64] = {};
};

namespace edit {
// Automatic hiding over `count` systems from `first` (never the score's first system): a staff
// is shown when its track holds a live item other than MIDI data and rests in the system's
// bars, the lower staff of a grand staff with its upper one and the other way round, staff 0
// when none is; every page is spaced again afterwards.
void HideEmptyStaves(CScore& score, int first, int count);
}  // namespace edit

class CRespaceTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;
};

class CPageSizeTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;
    // The page setup kept at score size 100 and the orientation go back with the snapshot.
    void SwapSnapshot() override;

private:
    CPageSetup keptUnscaled;
    std::uint8_t keptLandscape = 0;
};

class CRecalcLayoutTask : public CCruise {
public:
    bool Perform() override;
};
