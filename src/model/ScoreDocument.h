// What the score's files ask of the document that owns a score: its insertion point and
// selection, its zoom, its running operation and undo list, a command carried out, a changed
// rectangle, its share of the score file, its layout of pages and panes, its spacing table.
// The document defines these (model/ZelDoc.cpp), so a file of the score reaches its document
// through this short list and not through the document's whole class. Each takes the document
// as the caller holds it (g_model.currentDoc or CScore::GetDocument()); those that answer a
// pointer answer null for no document, the others need one.
#pragma once
#include "framework/Types.h"

class CZelDoc;
class CScore;
class CScoreTask;
class CSelect;
struct ScoreFileDoc;
struct ScoreLocation;
struct SpacingTable;

// The insertion point: the current track, bar, voice, the overlays and the shown hidden items.
ScoreLocation* DocLocation(CZelDoc* doc);
const ScoreLocation* DocLocation(const CZelDoc* doc);
// Moves the insertion point to a bar (with findStaff, to the staff of its track there).
void DocSetCurrentBar(CZelDoc* doc, int bar, bool findStaff);
// The selection.
CSelect* DocSelection(const CZelDoc* doc);
// The document's share of the score file: zoom, score size, page setup, titles, engraver
// settings, font map.
ScoreFileDoc* DocFileShare(CZelDoc* doc);
const ScoreFileDoc* DocFileShare(const CZelDoc* doc);
// The zoom in percent.
int DocZoom(const CZelDoc* doc);
// A rectangle of twentieths of a point in view pixels at the zoom.
RECT DocScaleRectToView(const CZelDoc* doc, const RECT& rect);
// The page arrangement (0 single page, 1 side by side, 2 stacked).
int DocArrangementMode(const CZelDoc* doc);
// The edit operation that runs now; null when none does.
CScoreTask* DocCurrentTask(const CZelDoc* doc);
// The score the document's page layouts lay out.
CScore* DocScore(const CZelDoc* doc);
// Carries out a command as the menu would (CZelDoc::OnCommandRange).
void DocCommand(CZelDoc* doc, int id);
// Asks the running operation to save a bar and its track bar; true when none runs.
bool DocSaveBarForUndo(CZelDoc* doc, int track, int bar);
// A changed rectangle of a page, for the running operation's or the selection's redraw list.
void DocAddDirtyRect(CZelDoc* doc, const RECT& rect, int page);
// The operation whose redraw list takes the changed rectangles now; null when the selection's does.
CScoreTask* DocRedrawTask(const CZelDoc* doc);
// Drops the newest entry of the undo list.
void DocDropNewestUndo(CZelDoc* doc);
// Sets the modified flag (the title follows).
void DocSetModified(CZelDoc* doc, bool modified);
// Sets the modified flag alone (the title stays).
void DocSetModifiedFlag(CZelDoc* doc, bool modified);
// Lays every page out again (with relayout, the view's page panes too); false when the panes
// could not be placed.
bool DocLayoutAllPages(CZelDoc* doc, bool relayout);
// Lays the pages from `first` on, before `end`, out again.
void DocLayoutPagesFrom(CZelDoc* doc, int first, int end = 0x7fff);
// Counts the sheets the page spans across and down as laying it out does (its systems left).
void DocCountPageSheets(CZelDoc* doc, int page);
// Makes the document current (its score, engraving settings and font map).
void DocMakeCurrent(CZelDoc* doc);
// Places the view's page panes again; false when they could not be placed.
bool DocLayoutViewPanes(CZelDoc* doc);
// The bars per system, systems per page and space between systems (twentieths of a point) a
// new or re-planned layout takes; the room kept at the top of a page for the titles.
int DocBarsPerSystem(const CZelDoc* doc);
int DocSystemsPerPage(const CZelDoc* doc);
int DocSystemSpacing(const CZelDoc* doc);
int DocPageTopSpace(const CZelDoc* doc, int page);
// The document's spacing table.
SpacingTable* DocSpacingTable(CZelDoc* doc);
const SpacingTable* DocSpacingTable(const CZelDoc* doc);
// The lyric lines the document shows (at least 1); raised to `lines` when fewer.
int DocLyricLineCount(const CZelDoc* doc);
void DocShowLyricLines(CZelDoc* doc, int lines);
