// The page an operation's item rectangles found listed whole, kept for the notes that follow.
#pragma once

class CPage;
class CScoreTask;
class CTrkBar;

// While a holder lives, a note without marks that the operation's AddItemRect passes over (its
// bar's rectangle and its own bounds add nothing: a walk over the selection listed its page
// whole) leaves the current track bar and page noted, and AddItemRect passes over the next such
// note at once while the same two stand current: the list only grows, so a page once listed
// whole stays so. Whoever makes a holder moves no bar to another page, changes no page and clears
// no redraw list while it lives. Flip Direction holds one for each bar, whose notes each listed
// their rectangles twice, before and after the stem turned, each time looking the bar's page up
// again; the note-value palette, Quantize and Modify one for each track bar's walk over its
// items. Holders may nest; each keeps what it noted for its own operation.
class HeldWholePage {
public:
    explicit HeldWholePage(const CScoreTask& task);
    ~HeldWholePage();
    HeldWholePage(const HeldWholePage&) = delete;
    HeldWholePage& operator=(const HeldWholePage&) = delete;

    // For AddItemRect: whether the innermost holder for the operation noted this track bar and
    // page, and the noting of them.
    static bool Noted(const CScoreTask& task, const CTrkBar* trkBar, const CPage* page);
    static void Note(const CScoreTask& task, CTrkBar* trkBar, CPage* page);

private:
    static HeldWholePage* Of(const CScoreTask& task);
    HeldWholePage* outer;
    const CScoreTask* task;
    const CTrkBar* trkBar = nullptr;
    const CPage* page = nullptr;
};
