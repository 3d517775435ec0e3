// The document's life cycle, title and modified flag, its share of the score's drawing state
// (overlays, dirty rectangles, the room for titles) and the enumeration of its views.
#include "model/ZelDoc.h"
#include "model/ScoreDocument.h"

#include "model/Bar.h"

#include "framework/CmdUI.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "framework/App.h"
#include "framework/CodePage.h"
#include "framework/LargePages.h"
#include "framework/StringTable.h"
#include "framework/Window.h"
#include "model/EditTask.h"
#include "model/TaskMakers.h"
#include "model/Select.h"
#include "model/ApplicationOps.h"
#include "model/ModelGlobals.h"
#include "model/NewScore.h"
#include "model/PlaybackHooks.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "model/ViewDragGlobals.h"

namespace {

constexpr UINT kUntitledString = 61440;
constexpr UINT kTitleStrings[] = {6615, 6616, 6617, 6618};
constexpr UINT kPageNumberString = 6619;
constexpr int kTitleSize = 24;
constexpr int kNoticeOffset = -360;  // the notice sits this far (twentieths of a point) up

std::vector<CZelDoc*>& documentList() {
    static std::vector<CZelDoc*> list;
    return list;
}
std::uint32_t g_nextSerial = 0;

void putTitleText(TitleBlock& block, UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    fw::CopyText(block.lines[0].text, TitleLine::kTextSize, text);
}

}  // namespace

const std::vector<CZelDoc*>& Documents() { return documentList(); }

// --- creation and destruction ---------------------------------------------------------------

CZelDoc::CZelDoc() {
    documentList().push_back(this);
    InstallCommands();
    serial = ++g_nextSerial;
    GetCurrentSpacing(spacing);
    location.allVoices = 1;
    location.words[0] = 4;
    location.words[1] = 80;
    location.words[2] = 64;
    scoreSize = 100 - kDefaultStaffReduction;
    score = new CScore(this);
    engraver = g_preferences.Engraver();
    SetModified(false);
    TakeNewPageSetup();
    RecalcPageGeometry(false, false);
    selection = std::make_unique<CSelect>();
    selection->document = this;
    selection->score = score;

    InitTitleBlocks(titles);
    for (int b = 0; b < 4; ++b) putTitleText(titles[b], kTitleStrings[b]);
    titles[0].lines[0].font.size = kTitleSize;
    titles[0].lines[0].font.style = FontRef::kBold;
    putTitleText(titles[6], kPageNumberString);
    titles[3].yOffset = kNoticeOffset;
    titles[4].alignment = 0;
    titles[5].alignment = 2;

    InitMarkPlaybackTable(markPlayback);
    fontMap = FontMap{};
    fontMap.Init();
    FileSpec::GetProgramFolder(file);
    SetScoreSize(scoreSize);
}

CZelDoc::~CZelDoc() {
    fw::ForgetUpdateHandlers(this);
    ClearUndo();
    if (g_model.currentDoc == this) g_model.currentDoc = nullptr;
    // The current context and the last hit that point into this score go with it: the next
    // score built or read must not measure against a bar of this one.
    // (The current bar may belong to a score freed before: it is compared, never read.)
    bool ownsContext = score && g_model.currentScore == score;
    if (score && !ownsContext && g_model.currentBar)
        for (int i = 0, n = score->GetBarCount(); i < n && !ownsContext; ++i)
            ownsContext = score->GetBar(i) == g_model.currentBar;
    if (ownsContext) {
        g_model.currentScore = nullptr;
        g_model.currentPage = nullptr;
        g_model.currentLine = nullptr;
        g_model.currentBar = nullptr;
        g_model.currentStaff = nullptr;
        g_model.currentTrack = nullptr;
        g_model.currentTrkBar = nullptr;
        g_model.finderBar = nullptr;
        g_viewDrag.dragItem = nullptr;
        g_model.hitBar = nullptr;
        g_model.hitItem = nullptr;
        g_model.hitTrkBar = nullptr;
    }
    // What MakeCurrent pointed into this document goes with it.
    if (g_model.engraverSettings == &engraver) g_model.engraverSettings = nullptr;
    if (g_draw.fontMap == &fontMap) g_draw.fontMap = nullptr;
    auto& list = documentList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete score;
    score = nullptr;
    selection.reset();
    printer = nullptr;
    ownPrinter.reset();
}

void CZelDoc::MakeCurrent() {
    g_model.currentDoc = this;
    g_model.currentScore = score;
    g_model.engraverSettings = &engraver;
    g_draw.fontMap = &fontMap;
}

void CZelDoc::ClearCurrent() {
    g_model.currentDoc = nullptr;
    g_model.currentScore = nullptr;
    g_model.currentPage = nullptr;
    g_model.engraverSettings = &g_preferences.Engraver();
}

void CZelDoc::OnCloseDocument() {
    MakeCurrent();
    if (textTask && currentPane) currentPane->CloseTextEditor();
    if (PlaybackRunning() && score && g_playbackHooks.PlayedScore() == score)
        g_playbackHooks.TransportCommand(kTransportStop);
    if (CWinApp* app = AfxGetApp()) app->ActivateDocument(nullptr);
    ClearCurrent();
    CDocument::OnCloseDocument();
}

bool CZelDoc::DoIdleWork() {
    if (!view) return false;
    if (g_model.repitch && RepitchFromInput()) return false;
    if (g_model.currentDoc != this) {
        MakeCurrent();
        if (location.page) location.page->MakeCurrent();
    }
    // The pages a file's read left, checked against the pagination a few at a time while the
    // score is as read (a page lays out in about a millisecond at 64 tracks); the pages an
    // edit's pagination left past the shown ones, placed and laid out a few at a time.
    constexpr int kPagesPerTurn = 4;
    // The bars an edit left pending come first (every reader below would finish them), a
    // few milliseconds of them a turn; the turn after the last goes on with the rest.
    constexpr double kPendingBarsPerTurnMs = 3.0;
    if (score && score->HasPendingBars()) {
        score->ContinuePendingBars(INT_MAX, kPendingBarsPerTurnMs);
        return true;
    }
    // The bars' starts in milliseconds after an edit that changed bar lengths (one pass over
    // the bars, not over their items).
    if (score) score->RenewStartTimes();
    // Pages: up to four a turn, fewer when placing them takes past a few milliseconds (on a
    // loaded machine four pages of 64 tracks took over 12 ms of processor time).
    constexpr double kPendingPagesPerTurnMs = 2.0;
    // The turn that lays out the last page leaves what the pagination measured to be copied for
    // the next one in the turns after it, 256 KB of fresh memory a turn: copied at once, it was
    // 2.9 MB of fresh memory faulted in within that turn at 64 x 1,000.
    constexpr std::size_t kSpareBytesPerTurn = 256 * 1024;
    if (score && score->HasPendingLayout())
        return score->ContinuePendingLayout(kPagesPerTurn, kPendingPagesPerTurnMs) || score->KeepingMeasures();
    if (score && score->GoOnKeepingMeasures(kSpareBytesPerTurn, kPendingPagesPerTurnMs)) return true;
    // The undo entries the last edits dropped, a few milliseconds of them a turn.
    if (!retiredUndo.empty()) {
        FreeRetiredUndo(kPendingBarsPerTurnMs);
        return true;
    }
    if (score && !IsModified() && undoList.empty() && score->CheckReadPages(kPagesPerTurn)) return true;
    // The runs the read noted, printed for the first layout after it, a few milliseconds a turn
    // (at 64 x 1,000 that layout walked every run after the edited system besides printing it).
    if (score && !currentTask && score->PrintNotedRunsAhead(kPendingPagesPerTurnMs)) return true;
    // The block the first edit's save of the systems keeps their staves in, readied before any
    // edit, a part a turn: faulted in by that save, it was a megabyte of fresh memory on the
    // edit's path (a few milliseconds at 64 x 1,000). While operations are kept, the last one
    // holds the block, faulted in.
    if (score && undoList.empty() && !currentTask && CScoreTask::ReadySpareStaves(*this, kSpareBytesPerTurn)) return true;
    // The memory a save of every run lists the bars in, readied once for the largest score: taken
    // fresh by the first selection command on every note of 64 x 1,000, its 3 MB were 750 page
    // faults on the command's path.
    if (score && CScoreTask::ReadyRunListing(*this, kSpareBytesPerTurn)) return true;
    // The memory the next operation's copies of the score's arrays are cut from, readied ahead:
    // taken fresh by the first track command on 64 x 1,000, the save of its bars' arrays zeroed
    // a large page of it on the command's path (20 ms of processor time against 12 for the next
    // commands, on a loaded virtual machine).
    if (score && !currentTask && CScoreTask::ReadyArrayCopies(*this)) return true;
    // The memory an operation's copies of every run of the score go to (the track commands'),
    // readied a large page a turn: faulted in by those copies, each large page of it was zeroed
    // on the operation's path (the first track deletion on 64 x 1,000 took 150 ms against 50 for
    // the next ones). Only while no operation is kept: the areas their copies leave when they go
    // are kept for the next copies, and an area readied beside them pushed one of those out.
    // Readied once for a score while no operation is kept: finding the room walks every run, and
    // an idle turn follows every event (a pointer moved over the page).
    if (score && undoList.empty()) {
        if (runCopiesReadyFor != score) {
            if (CScoreTask::ReadyRunCopies(*this, fw::kLargePage, kSpareBytesPerTurn)) return true;
            runCopiesReadyFor = score;
        }
    } else {
        runCopiesReadyFor = nullptr;
        // While operations are kept, the memory the next operation's copies of every run go to
        // (a selection command on every note saves them all), readied once after each edit, undo
        // and redo, where they would go then: taken fresh, each of the first such edits of 64 x
        // 1,000 zeroed its 12 MB of copies on its path, the first while the entry the edit was to
        // drop still held the memory the edit before it took (5 or 6 large pages, 8-14 ms of an
        // edit of 14). Freed entries leave their memory kept for it, so it is mapped anew only
        // where none is left.
        if (score && nextRunCopiesReadyAt != undoSteps) {
            if (CScoreTask::ReadyNextRunCopies(*this, fw::kLargePage, &nextRunCopiesRoom)) return true;
            nextRunCopiesReadyAt = undoSteps;
        }
    }
    // Which runs compact to themselves, and what they hold, checked ahead for the next track
    // command's walk, a few milliseconds a turn (its first one through every run of 64 x 1,000
    // took a third of the removal). The checks' memory is readied first, a part a turn: filled
    // at once, a megabyte of fresh memory faulted in within the first turn of the check (6-20 ms
    // on a loaded virtual machine, the slowest idle turn of the empty 64 x 1,000).
    if (score && !currentTask && score->ReadyRunChecks(kSpareBytesPerTurn)) return true;
    if (score && !currentTask && score->CheckRunsAhead(kPendingPagesPerTurnMs)) return true;
    // The staves' extents the next pagination of every page will measure, measured where it
    // will place them, a few milliseconds a turn (every record given back after each).
    return score && !currentTask && score->MeasureAhead(kPendingPagesPerTurnMs);
}

bool CZelDoc::RepitchFromInput() {
    const ApplicationOps& app = AppOps();
    if (!app.collectChord) return false;
    std::uint8_t entries[16][4] = {};
    const int n = app.collectChord(entries);
    if (n <= 0 || !selection || selection->GetItemCount() != 1 || selection->GetNoteCount() != 1) return false;
    CScoreTask* task = MakeTask("CNewPitchTask", *this);
    auto* walk = dynamic_cast<ChordPitchWalk*>(task);
    auto* cruise = dynamic_cast<CCruise*>(task);
    if (!walk || !cruise) {
        delete task;
        return false;
    }
    cruise->Attach(this, 0, n);
    walk->SetPitches(&entries[0][0], n);
    DoTask(task);
    // On to the next note, selected, for the next chord.
    for (CBaseItem* next = StepToItem(true, false, true); next; next = StepToItem(true, false, true))
        if (static_cast<CBarItem*>(next)->IsNote()) break;
    return true;
}

// --- title and modified flag ------------------------------------------------------------------

void CZelDoc::SetModified(bool modified) {
    if (modified == IsModified()) return;
    SetModifiedFlag(modified);
    SetTitle(GetPlainTitle().c_str());
}

void CZelDoc::SetTitle(const char* name) {
    if (!name) {
        std::string untitled;
        fw::LoadStringResource(kUntitledString, untitled);
        CDocument::SetTitle(untitled.c_str());
    } else {
        std::string title = name;
        if (!title.empty()) {
            const std::size_t dot = title.rfind('.');
            if (dot != std::string::npos) title.resize(dot);
        }
        CDocument::SetTitle(title.c_str());
    }
    if (view) view->TitleChanged();
}

std::string CZelDoc::GetPlainTitle() const {
    std::string title = GetTitle();
    if (!title.empty() && title.back() == '*') title.pop_back();
    return title;
}

// --- drawing state ------------------------------------------------------------------------------

void CZelDoc::AddDirtyRect(const RECT& rect, int page) {
    if (currentTask && redrawIntoTask)
        currentTask->AddDirtyRect(rect, page);
    else if (selection)
        selection->AddDirtyRect(rect, page);
}

bool CZelDoc::SaveBarForUndo(int track, int bar) {
    if (!currentTask) return true;
    return currentTask->SaveBar(bar) && currentTask->SaveTrackBar(track, bar);
}

void CZelDoc::DeselectAll() {
    if (selection) selection->ClearAll();
    NotifyWindows(1, kHintSelectionCleared);
}

void CZelDoc::SetDisplayFlag(int value, int kind) {
    // Kinds 0, 5, 1, 2, 4 address the overlays in their stored order.
    static const int kSlotOfKind[7] = {0, 2, 3, -1, 4, 1, -1};
    const auto v = std::uint8_t(value);
    if (kind == 6)
        std::fill(std::begin(location.overlays), std::end(location.overlays), v);
    else if (kind >= 0 && kind < 7 && kSlotOfKind[kind] >= 0)
        location.overlays[kSlotOfKind[kind]] = v;
    if (!view || !score) return;
    for (int p = 0; p < score->GetPageCount(); ++p)
        if (CPagePaneBase* pane = GetPagePane(p)) pane->Invalidate();
}

int CZelDoc::GetPageTopSpace(int page) const {
    constexpr int kTitleRoom = 2160, kPlainRoom = 1440;
    if (page == 0) return kTitleRoom;
    for (int b = 1; b < TitleBlock::kBlocks; ++b)
        if (titles[b].allPages != 0) return kTitleRoom;
    return kPlainRoom;
}

// --- services of the score ----------------------------------------------------------------------

bool CZelDoc::GetSelectedBarRange(int* first, int* last) const {
    if (!selection || selection->IsEmpty()) return false;
    *first = selection->lower[3];
    *last = selection->upper[3];
    return true;
}

void CZelDoc::RecalcAfterEdit() {
    CTrkBar* keep = g_model.currentTrkBar;
    if (score) score->RecalcBars(false);
    if (currentTask) currentTask->SetLayoutChanged();
    g_model.currentTrkBar = keep;
    if (keep) keep->SetCurrent();
}

bool CZelDoc::GetTrackName(int track, char* buffer) {
    CTrack* t = score ? score->GetTrack(track) : nullptr;
    if (!t) return false;
    t->GetName(buffer, false);
    return true;
}

bool CZelDoc::ApplyNewScoreSettings(const NewScoreSettings& settings) {
    // The score is built over the main window's client area (a screen context without one).
    // It is popped on every way out.
    struct ClientPort {
        CClientDC dc{AfxGetMainWnd()};
        ClientPort() { PushPort(&dc); }
        ~ClientPort() { PopPort(); }
    } port;
    SetTitle(nullptr);
    if (settings.jazzFont && g_draw.jazzFace != FontRef::kNoFace) fontMap.musicFace = g_draw.jazzFace;
    SetZoom(zoom, false);
    if (!score || !BuildNewScore(*score, settings, this)) return false;
    if (settings.jazzFont) ApplyJazzFont();
    SetCurrentBar(0, true);
    if (CWinApp* app = AfxGetApp()) app->ActivateDocument(this);
    return true;
}

// --- views ----------------------------------------------------------------------------------------

// Positions count through the base's views (1..n), the piano-roll panes (n+1..n+m), then the
// track view; the state lives in the position itself, so two enumerations never disturb each
// other.
POSITION CZelDoc::GetFirstViewPosition() const {
    if (!view) return 0;
    return views_.empty() && pianoRollPanes.empty() && !trackView ? 0 : 1;
}

CView* CZelDoc::GetNextView(POSITION& pos) const {
    const POSITION base = POSITION(views_.size());
    const POSITION panes = base + POSITION(pianoRollPanes.size());
    const POSITION all = panes + (trackView ? 1 : 0);
    if (pos <= 0 || pos > all) {
        pos = 0;
        return nullptr;
    }
    CView* v = pos <= base    ? views_[std::size_t(pos - 1)]
               : pos <= panes ? pianoRollPanes[std::size_t(pos - base - 1)]
                              : trackView;
    pos = pos < all ? pos + 1 : 0;
    return v;
}

// --- what the score's files ask of their document (model/ScoreDocument.h) ---

ScoreLocation* DocLocation(CZelDoc* doc) { return doc ? &doc->location : nullptr; }
const ScoreLocation* DocLocation(const CZelDoc* doc) { return doc ? &doc->location : nullptr; }
void DocSetCurrentBar(CZelDoc* doc, int bar, bool findStaff) { doc->SetCurrentBar(bar, findStaff); }
CSelect* DocSelection(const CZelDoc* doc) { return doc ? doc->GetSelection() : nullptr; }
ScoreFileDoc* DocFileShare(CZelDoc* doc) { return doc; }
const ScoreFileDoc* DocFileShare(const CZelDoc* doc) { return doc; }
int DocZoom(const CZelDoc* doc) { return doc->GetZoom(); }
RECT DocScaleRectToView(const CZelDoc* doc, const RECT& rect) { return doc->ScaleRectToView(rect); }
int DocArrangementMode(const CZelDoc* doc) { return doc->GetArrangementMode(); }
CScoreTask* DocCurrentTask(const CZelDoc* doc) { return doc ? doc->currentTask : nullptr; }
void DocCommand(CZelDoc* doc, int id) { doc->OnCommandRange(id); }
bool DocSaveBarForUndo(CZelDoc* doc, int track, int bar) { return doc->SaveBarForUndo(track, bar); }
void DocAddDirtyRect(CZelDoc* doc, const RECT& rect, int page) { doc->AddDirtyRect(rect, page); }
CScoreTask* DocRedrawTask(const CZelDoc* doc) { return doc->currentTask && doc->redrawIntoTask ? doc->currentTask : nullptr; }
void DocDropNewestUndo(CZelDoc* doc) { doc->DropNewestUndo(); }
void DocSetModified(CZelDoc* doc, bool modified) { doc->SetModified(modified); }
void DocSetModifiedFlag(CZelDoc* doc, bool modified) { doc->SetModifiedFlag(modified); }
bool DocLayoutAllPages(CZelDoc* doc, bool relayout) { return doc->LayoutAllPages(relayout); }
void DocLayoutPagesFrom(CZelDoc* doc, int first, int end) { doc->LayoutPagesFrom(first, end); }
CScore* DocScore(const CZelDoc* doc) { return doc->GetScore(); }
void DocCountPageSheets(CZelDoc* doc, int page) { doc->CountPageSheets(page); }
bool DocLayoutViewPanes(CZelDoc* doc) { return doc->LayoutViewPanes(); }
void DocMakeCurrent(CZelDoc* doc) { doc->MakeCurrent(); }
int DocBarsPerSystem(const CZelDoc* doc) { return doc->GetBarsPerSystem(); }
int DocSystemsPerPage(const CZelDoc* doc) { return doc->GetSystemsPerPage(); }
int DocSystemSpacing(const CZelDoc* doc) { return doc->GetSystemSpacing(); }
int DocPageTopSpace(const CZelDoc* doc, int page) { return doc->GetPageTopSpace(page); }
SpacingTable* DocSpacingTable(CZelDoc* doc) { return doc ? &doc->spacing : nullptr; }
const SpacingTable* DocSpacingTable(const CZelDoc* doc) { return doc ? &doc->spacing : nullptr; }
int DocLyricLineCount(const CZelDoc* doc) { return doc->lyricLineCount; }
void DocShowLyricLines(CZelDoc* doc, int lines) {
    if (doc->lyricLineCount < lines) doc->lyricLineCount = std::int16_t(lines);
}
