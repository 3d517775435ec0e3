// What the score's files ask of the document that owns a score: its insertion point, its zoom,
// its running operation and undo list, a command carried out, a changed rectangle, its layout
// counts and spacing table. The document defines these (model/ZelDoc.cpp), so a file of the
// score reaches its document through this short list and not the document's whole class.
// Each takes the document as the caller holds it (g_model.currentDoc or CScore::GetDocument());
// those that answer a pointer answer null for no document, the others need one.
#pragma once
#include "framework/Types.h"

class CZelDoc;
class CScoreTask;
struct ScoreLocation;
struct SpacingTable;

// The insertion point: the current track, bar, voice, the overlays and the shown hidden items.
ScoreLocation* DocLocation(CZelDoc* doc);
const ScoreLocation* DocLocation(const CZelDoc* doc);
// The zoom in percent.
int DocZoom(const CZelDoc* doc);
// The edit operation that runs now; null when none does.
CScoreTask* DocCurrentTask(const CZelDoc* doc);
// Carries out a command as the menu would (CZelDoc::OnCommandRange).
void DocCommand(CZelDoc* doc, int id);
// Asks the running operation to save a bar and its track bar; true when none runs.
bool DocSaveBarForUndo(CZelDoc* doc, int track, int bar);
// A changed rectangle of a page, for the running operation's or the selection's redraw list.
void DocAddDirtyRect(CZelDoc* doc, const RECT& rect, int page);
// Drops the newest entry of the undo list.
void DocDropNewestUndo(CZelDoc* doc);
// Sets the modified flag (the title follows).
void DocSetModified(CZelDoc* doc, bool modified);
// Lays every page out again (with relayout, the view's page panes too); false when the panes
// could not be placed.
bool DocLayoutAllPages(CZelDoc* doc, bool relayout);
// The bars per system and systems per page a new or re-planned layout takes.
int DocBarsPerSystem(const CZelDoc* doc);
int DocSystemsPerPage(const CZelDoc* doc);
// The document's spacing table.
SpacingTable* DocSpacingTable(CZelDoc* doc);
const SpacingTable* DocSpacingTable(const CZelDoc* doc);
// The lyric lines the document shows (at least 1); raised to `lines` when fewer.
int DocLyricLineCount(const CZelDoc* doc);
void DocShowLyricLines(CZelDoc* doc, int lines);
