// The selection walk: the snapshot of the selection's extent, then tracks, bars, voices and the
// selected items of each, with the hooks the edit commands override.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/CruiseListedPage.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/PageLinks.h"
#include "model/Record.h"
#include "model/Page.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarFinders.h"
#include "model/ScoreDocument.h"
#include "model/Select.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {
constexpr UINT kNoMemoryForUndoString = 10020;
constexpr int kSilentErrorCode = 1;   // the user chose to stop: nothing more to report
constexpr int kFirstMidiDataType = 170;

// The score's bar b as CScore::GetBar gives it, read from the bars' array at once while no bars
// are pending (the look-up's only other work is to finish them).
[[gnu::always_inline]] inline CBar* BarOf(CScore* score, int b) {
    if (score->HasPendingBars()) return score->GetBar(b);
    CBarArray* a = score->GetBarArray();
    return (a && b >= 0 && b < a->GetCount()) ? static_cast<CBar*>(a->GetAt(b)) : nullptr;
}

// A system's page index as CLine::GetPageIndex gives it, read in line: the stored index, the
// pending system laid out first only where the score its page link names has a layout pending.
[[gnu::always_inline]] inline int PageIndexOf(const CLine* line) {
    CScore* s = reclink::LinkedScore(rec::Get<std::uint32_t>(line, CLine::kPageLink));
    return (s && s->HasPendingLayout()) ? line->GetPageIndex() : line->StoredPageIndex();
}
}  // namespace

void CCruise::MakeCurrentForNote(CTrkBar* tb) {
    CCruise* walk = g_model.walkingCruise;
    if (walk && walk->madeCurrent.trkBar) walk->MakeCurrentInWalkedBar(tb);
    else if (tb) tb->SetCurrent();
}

void CCruise::Attach(CZelDoc* doc, int nameId, int arg) {
    CScoreTask::Attach(doc, nameId);
    argument = arg;
    CopyExtent();
    redrawItems = deselect = compact = 1;
    recalcBars = 0;
}

void CCruise::CopyExtent() {
    CSelect* sel = document ? DocSelection(document) : nullptr;
    for (int i = 0; i < 6; ++i) {
        lower[i] = sel ? sel->lower[i] : 32767;
        upper[i] = sel ? sel->upper[i] : -1;
    }
}

bool CCruise::Perform() {
    Walk();
    return true;
}

void CCruise::AskToGoOnWithoutUndo() {
    FreeSnapshots();
    std::string text;
    fw::LoadStringResource(kNoMemoryForUndoString, text);
    if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        g_platform.errorCode = kSilentErrorCode;
        throw CUserException();
    }
}

void CCruise::Walk() {
    if (!score) return;
    CopyExtent();
    upper[kExtentBar] = std::int16_t(std::min<int>(upper[kExtentBar], score->GetBarCount() - 1));
    upper[kExtentTrack] = std::int16_t(std::min<int>(upper[kExtentTrack], score->GetTrackCount() - 1));
    if (!SaveTrackBarRange(lower[kExtentTrack], lower[kExtentBar], upper[kExtentTrack], upper[kExtentBar]))
        AskToGoOnWithoutUndo();
    StartWaitCursor(true);
    WalkTracks();
    CSelect* sel = document ? DocSelection(document) : nullptr;
    if (deselect && sel) {
        sel->Reset();
        sel->ClearAll();
    }
    StartWaitCursor(false);
    if (!hasSnapshot)
        FreeSnapshots();
    else if (deselect)
        ClearSnapshotMarks();
}

void CCruise::WalkTracks() {
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t) {
        curTrack = std::int16_t(t);
        WalkBars();
    }
    if (recalcBars) score->RecalcBars(false);
}

void CCruise::WalkBars() {
    track = score->GetTrack(curTrack);
    if (!track) return;
    for (int b = std::max<int>(lower[kExtentBar], 0); b <= upper[kExtentBar]; ++b) {
        // The wait cursor looks at the clock every so many track bars, counted across the
        // tracks (a look for each track bar was a twentieth of the process's time in a command
        // over every note of 64 x 1,000, in the system's clock).
        if (trackBarsSinceCursorLook++ % kTrackBarsPerCursorLook == 0) AnimateWaitCursor();
        trkBar = score->GetTrkBar(curTrack, b);
        bar = BarOf(score, b);
        if (!trkBar || !bar) break;
        curBar = std::int16_t(b);
        // The track bar's system and page are those its making current just found for the bar:
        // with no layout pending, finding a system's page moves no bar, so nothing between that
        // look-up and this one changes them (each track bar looking them up again, each following
        // the bar to its system, was a twentieth of Flip Direction over every note of 64 x 1,000).
        // A layout left pending (a reflow by an earlier track bar's work) may move bars as a page
        // is found, and a making current that did not reach the walked bar leaves other pointers:
        // there the track bar's own look-ups give them.
        const bool settled = !score->HasPendingLayout() && !score->HasPendingBars();
        MakeTrackBarCurrent();
        if (settled && g_model.currentTrkBar == trkBar && madeCurrent.bar == bar && madeCurrent.score == score) {
            system = madeCurrent.line;
            curSystem = system ? std::int16_t(system->GetIndex()) : 0;
            page = madeCurrent.page;
        } else {
            system = trkBar->GetLine();
            curSystem = system ? std::int16_t(system->GetIndex()) : 0;
            page = system ? system->GetPage() : nullptr;
        }
        madeCurrent.pageIndex = system ? PageIndexOf(system) : 0;
        curPage = std::int16_t(madeCurrent.pageIndex);
        {
            // The walk is put back as it was when the track bar is done, an exception too.
            const fw::ScopedGlobal<CCruise*> walking(g_model.walkingCruise, this);
            DoTrackBar();
        }
        madeCurrent.trkBar = nullptr;
    }
    // The track's bars lose their own selected mark. A bar on a page the walk listed whole
    // already is not made current and measured for the redraw: its rectangle adds nothing the
    // redraw uses (see AddItemRect).
    // A bar of the system of the bar before takes that bar's page index: with no layout pending
    // the system's page is found without moving a bar, and the loop moves none (each bar's look-up
    // of its system and page was a fiftieth of Flip Direction over every note of 64 x 1,000).
    const bool listsIntoThis = document && DocRedrawTask(document) == this;
    std::uint32_t lastLineLink = 0;
    int lastPageIndex = 0;
    const auto pageIndexOf = [&](CTrkBar* tb) {
        const bool settled = g_model.currentScore == score && !score->HasPendingLayout() && !score->HasPendingBars();
        const CBar* of = settled ? BarOf(score, tb->GetBarIndex()) : nullptr;
        const std::uint32_t link = of ? of->GetLineLink() : 0;
        if (link && link == lastLineLink) return lastPageIndex;
        lastPageIndex = tb->GetPageIndex();
        lastLineLink = link;
        return lastPageIndex;
    };
    // While no bars are pending, the track's bars are read along its row (neither the look nor
    // the work on a bar found marked inserts or removes a bar of the track), as GetTrkBar gives
    // them; from bars left pending on, each is looked up (which finishes them first).
    CScore::TrkBarRow row = score->HasPendingBars() ? CScore::TrkBarRow{} : score->GetTrkBarRow(curTrack);
    for (int b = 0; b < score->GetBarCount(); ++b) {
        if (row.base && score->HasPendingBars()) row = {};
        CTrkBar* tb = row.base ? row.At(b) : score->GetTrkBar(curTrack, b);
        if (!tb || !(tb->GetFlags() & 0x01)) continue;
        if (!listsIntoThis || !ListedWholeByWalk(pageIndexOf(tb))) {
            tb->SetCurrent();
            tb->Invalidate();
        }
        tb->SetFlags(std::uint8_t(tb->GetFlags() & ~0x01));
    }
}

void CCruise::DoTrackBar() {
    std::fill(std::begin(voiceFlags), std::end(voiceFlags), std::uint8_t(0));
    const int firstVoice = document ? (DocLocation(document)->voice & 7) : 0;
    const bool allVoices = document && DocLocation(document)->allVoices;
    voiceFlags[firstVoice] = 1;
    bool sawRemoved = false;
    // The track bar is made current for each voice walked; a voice passed over does nothing else,
    // so the walk makes it current once more at the end only when the last voice was passed over.
    // Each making current is done again only where something moved the current pointers since
    // the walk's last one (the walk over the bars made the track bar current just before).
    bool passedOver = false;
    for (curVoice = std::int16_t(firstVoice); curVoice < 8; ++curVoice) {
        passedOver = !voiceFlags[curVoice];
        if (!passedOver) {
            ReturnToTrackBar();
            for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved()) {
                    sawRemoved = true;
                    continue;
                }
                item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
                const int voice = item->VoiceField();
                voiceFlags[voice] = 1;
                if (!item->IsSelectedBit() || voice != curVoice) continue;
                if ((redrawItems || deselect) && item->TypeCode() < kFirstMidiDataType && !InvalidateListsNothing(item))
                    item->Invalidate();
                curItem = item;
                DoItem();
                // The hook may have replaced the item (a record that grew or shrank moves).
                item = curItem;
                if (!item) break;
                if (deselect && !item->IsRemoved()) item->Deselect();
                if (item->IsRemoved()) sawRemoved = true;
            }
            EndVoice();
        }
        if (!allVoices) break;
    }
    if (passedOver) ReturnToTrackBar();
    madeCurrent.trkBar = nullptr;
    if (sawRemoved && compact) EndTrackBar();
}

bool CCruise::InvalidateListsNothing(const CBarItem* item) const { return entry::IsPlainNote(item) && CurrentPageListedWhole(); }

inline bool CCruise::SystemLook::Holds(std::uint32_t link) const {
    if (!barLink || link != barLink || score->HasPendingLayout() || score->HasPendingBars()) return false;
    CLineArray* lineArray = score->GetLineArray();
    CPageArray* pageArray = score->GetPageArray();
    return lineArray && lineArray->GetData() == lines && lineArray->GetCount() == lineCount &&
           rec::Get<std::uint32_t>(line, CLine::kPageLink) == pageLink && pageArray && pageArray->GetData() == pages &&
           pageArray->GetCount() == pageCount;
}

bool CCruise::SystemLook::Find(const CBar* bar) {
    *this = {};
    // A bar, system or page that pending work may still write is found whole each time.
    CScore* s = bar->GetScore();
    if (!s || s->HasPendingLayout() || s->HasPendingBars()) return false;
    CLine* l = bar->GetLine();
    if (!l) return false;
    const std::uint32_t pl = rec::Get<std::uint32_t>(l, CLine::kPageLink);
    if (reclink::LinkedScore(pl) != s) return false;
    CPage* p = l->GetPage();
    CLineArray* lineArray = s->GetLineArray();
    CPageArray* pageArray = s->GetPageArray();
    if (!p || !lineArray || !pageArray) return false;
    barLink = bar->GetLineLink();
    pageLink = pl;
    lines = lineArray->GetData();
    lineCount = lineArray->GetCount();
    pages = pageArray->GetData();
    pageCount = pageArray->GetCount();
    line = l;
    page = p;
    score = s;
    return barLink != 0;
}

inline bool CCruise::SystemLook::HoldsFor(const CBar* bar) { return Holds(bar->GetLineLink()) || Find(bar); }

void CCruise::MakeTrackBarCurrent() {
    // As CTrkBar::SetCurrent makes it current, with the bar's system, page and score taken from
    // the walk's look at the system (see SystemLook).
    // A track bar the model holds current is made current by its own rule.
    CScore* s = g_model.currentScore;
    CBar* of = (s && g_model.heldCurrent.trkBar != trkBar) ? BarOf(s, trkBar->GetBarIndex()) : nullptr;
    if (of && systemLook.HoldsFor(of)) {
        g_model.currentTrkBar = trkBar;
        of->MakeCurrentIn(systemLook.line, systemLook.page, systemLook.score);
        const int t = trkBar->GetTrackIndex();
        g_model.currentTrack = systemLook.score->GetTrack(t);
        g_model.currentStaff = systemLook.line->GetStaff(t);
    } else {
        trkBar->SetCurrent();
    }
    madeCurrent = {HeldCurrentPointers::Now(trkBar), kPageIndexUnknown, nullptr, nullptr, nullptr};
}

bool CCruise::StandsAsMadeCurrent(const CTrkBar* tb) const { return madeCurrent.Stand(tb); }

int CCruise::TrkBarPageIndex(CTrkBar* tb) {
    if (!StandsAsMadeCurrent(tb)) return tb->GetPageIndex();
    if (madeCurrent.pageIndex == kPageIndexUnknown) madeCurrent.pageIndex = tb->GetPageIndex();
    return madeCurrent.pageIndex;
}

void CCruise::MakeOtherCurrentInWalkedBar(CTrkBar* tb) {
    if (!tb) return;
    MadeCurrent& m = madeCurrent;
    if (m.trkBar && tb->GetBarIndex() == m.trkBar->GetBarIndex() && g_model.currentBar == m.bar && g_model.currentLine == m.line &&
        g_model.currentPage == m.page && g_model.currentScore == m.score && g_model.currentDoc == m.doc) {
        // The bar stands current as the walk made it: what making it current again would set
        // (its system, page, score and document, its own items' note) is set already. A track
        // bar of it made current before, the walked one or the other last made so, takes the
        // track and staff that set again: the walk's work on notes changes neither the score's
        // tracks nor the system's staves (a note moved to another track went back and forth
        // between the two track bars some four times).
        const auto setOwnPart = [tb](CStaff* staff, CTrack* track) {
            g_model.currentTrkBar = tb;
            g_model.currentStaff = staff;
            g_model.currentTrack = track;
        };
        if (tb == m.trkBar) return setOwnPart(m.staff, m.track);
        if (m.score && tb == m.otherTrkBar) return setOwnPart(m.otherStaff, m.otherTrack);
        tb->SetCurrentInCurrentBar();
        if (m.score) m.otherTrkBar = tb, m.otherStaff = g_model.currentStaff, m.otherTrack = g_model.currentTrack;
        return;
    }
    if (tb == trkBar) MakeTrackBarCurrent();
    else tb->SetCurrent();
}

void CCruise::EndTrackBar() {
    if (trkBar) trkBar->Compact();
}

void CCruise::DeselectExtent() {
    if (!score) return;
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t)
        for (int b = lower[kExtentBar]; b <= upper[kExtentBar]; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
                if (!item->IsRemoved() && item->IsSelectedBit()) item->Deselect();
        }
    if (CSelect* sel = document ? DocSelection(document) : nullptr)
        sel->itemCount = sel->noteCount = sel->rawNoteCount = sel->specialNoteCount = sel->beamCount = sel->chordCount = 0;
}

void CCruise::SelectTieChains() {
    CSelect* sel = document ? DocSelection(document) : nullptr;
    if (!score || !sel) return;
    struct Start {
        int track;
        CTrkBar* bar;
        CBarItem* note;
        int head;
    };
    std::vector<Start> starts;
    const auto headSelected = [](const CBarItem* note, int h) {
        return (finders::HeadByte(note, h, 0) & entry::kHeadSelectedBit) != 0;
    };
    for (int t = std::max<int>(lower[kExtentTrack], 0); t <= upper[kExtentTrack]; ++t)
        for (int b = std::max<int>(lower[kExtentBar], 0); b <= upper[kExtentBar]; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            finders::ForEachLive(tb, [&](CBarItem* r) {
                if (!r->IsSelectedBit() || !r->IsNoteOrRawNote()) return true;
                for (int h = 0; h < finders::HeadCount(r); ++h)
                    if (headSelected(r, h) && (finders::HasTieEnd(r, h) || finders::HasTieStart(r, h)))
                        starts.push_back({t, tb, r, h});
                return true;
            });
        }
    // A chain that comes back on itself (damaged ties) ends after as many steps as a score can
    // hold notes of one voice in a row.
    constexpr int kMostSteps = 65536;
    for (const Start& s : starts)
        for (bool backwards : {true, false}) {
            CTrkBar* at = s.bar;
            CBarItem* note = s.note;
            int h = s.head;
            for (int step = 0; step < kMostSteps; ++step) {
                if (!(backwards ? finders::HasTieEnd(note, h) : finders::HasTieStart(note, h))) break;
                at->SetCurrent();
                int next = h;
                CTrkBar* found = nullptr;
                CBarItem* n = backwards ? at->FindTiedFromNote(note, &next, &found) : at->FindTiedNote(note, &next, &found);
                if (!n || !n->IsNoteOrRawNote()) break;
                if (!found) found = at;
                const int b = found->GetBarIndex();
                if (!headSelected(n, next)) {
                    if (!SaveTrackBar(s.track, b)) AskToGoOnWithoutUndo();
                    found->SetCurrent();
                    sel->MarkItem(n, next, found);
                }
                lower[kExtentBar] = std::int16_t(std::min<int>(lower[kExtentBar], b));
                upper[kExtentBar] = std::int16_t(std::max<int>(upper[kExtentBar], b));
                at = found;
                note = n;
                h = next;
            }
        }
}

void CCruise::WalkSystem() {
    if (!SaveAll()) AskToGoOnWithoutUndo();
    CPage* p = score->GetPage(document ? DocLocation(document)->pageIndex : 0);
    if (p) {
        const int first = p->GetFirstSystem();
        for (int k = 0; k < p->GetSystemCount(); ++k) {
            CLine* line = score->GetLine(first + k);
            if (!line) break;
            system = line;
            for (int s = 0; s < line->GetStaffCount(); ++s) {
                CStaff* st = line->GetStaff(s);
                if (!st || !(st->GetStaffFlags() & CStaff::kSelectedBit)) continue;
                st->SetStaffFlags(std::uint8_t(st->GetStaffFlags() & ~CStaff::kSelectedBit));
                // The hook works on the cursor's staff.
                staff = st;
                curItem = nullptr;
                DoItem();
            }
        }
    }
    if (!hasSnapshot) FreeSnapshots();
}
