/*
 * Keeps the tables through which the model creates edit operations by class name and reaches
 * functions installed from elsewhere. Makers sit in one map, filled with the model's own entries
 * the first time it is found empty, and MakeTask looks names up there unless an override is set.
 * The remaining hooks are function-local statics handed out by reference, so installing one is an
 * assignment through its accessor.
 */
#include "model/TaskMakers.h"

#include <algorithm>
#include <map>

#include "framework/Globals.h"
#include "model/AllotmentTask.h"
#include "model/EngraverTask.h"
#include "model/ZelDoc.h"

namespace {
// Built on first call, so makers may be registered during static initialisation of another source
// file, whatever the order.
std::map<std::string, TaskMaker>& makers() {
    static std::map<std::string, TaskMaker> table;
    return table;
}
// The operations the model itself defines.
void registerModelMakers() {
    makers()["CAllotmentTask"] = [](CZelDoc& doc) -> CScoreTask* { return new CAllotmentTask(doc.spacing); };
    makers()["CEngraverTask"] = [](CZelDoc& doc) -> CScoreTask* { return new CEngraverTask(doc.engraver); };
}
}  // namespace

void RegisterTaskMaker(const std::string& className, TaskMaker make) {
    // The model's makers must go in first: once the map holds one entry the empty test fails, and
    // they would not be added later. This order also lets a caller replace a built-in maker.
    if (makers().empty()) registerModelMakers();
    makers()[className] = std::move(make);
}

CScoreTask* MakeTask(const std::string& className, CZelDoc& doc) {
    // An override decides alone: even its null result is final, with no fall back to the map.
    // HasTaskMaker does not consult it.
    if (TaskMakerOverride()) return TaskMakerOverride()(className, doc);
    if (makers().empty()) registerModelMakers();
    auto it = makers().find(className);
    return it == makers().end() ? nullptr : it->second(doc);
}

bool HasTaskMaker(const std::string& className) {
    if (makers().empty()) registerModelMakers();
    return makers().count(className) != 0;
}

const std::vector<std::string>& OperationsNotYetBuilt() {
    // Named in the README's Limitations; each leaves the list when its operation is built.
    static const std::vector<std::string> kNotYetBuilt = {
    };
    return kNotYetBuilt;
}

bool OperationNotYetBuilt(const std::string& className) {
    const std::vector<std::string>& list = OperationsNotYetBuilt();
    return std::find(list.begin(), list.end(), className) != list.end();
}

void ClearTaskMakers() {
    makers().clear();
    registerModelMakers();
}

TaskMakerTable SaveTaskMakers() {
    if (makers().empty()) registerModelMakers();
    // Copies, so later registrations leave the saved table unchanged. The override is not part of
    // it.
    return TaskMakerTable{makers(), CopySelectionOperation()};
}

void RestoreTaskMakers(const TaskMakerTable& table) {
    makers() = table.makers;
    // A table saved empty still yields the model's makers.
    if (makers().empty()) registerModelMakers();
    CopySelectionOperation() = table.copySelection;
}

AnyTaskMaker& TaskMakerOverride() {
    static AnyTaskMaker make;
    return make;
}

std::function<bool(CZelDoc&)>& CopySelectionOperation() {
    static std::function<bool(CZelDoc&)> copy;
    return copy;
}

std::function<bool(TupletChoice&)>& TupletDialogOperation() {
    static std::function<bool(TupletChoice&)> dialog;
    return dialog;
}

std::function<int()>& ChosenPaletteButton() {
    static std::function<int()> button;
    return button;
}

std::function<int()>& CurrentToolId() {
    static std::function<int()> tool;
    return tool;
}

std::function<int()>& ChosenSubTool() {
    static std::function<int()> subTool;
    return subTool;
}

std::function<int()>& GraceNoteCount() {
    static std::function<int()> count;
    return count;
}

std::function<bool()>& ChosenReminderAccidental() {
    static std::function<bool()> reminder;
    return reminder;
}

StyleBarOperations& StyleBarOps() {
    static StyleBarOperations ops;
    return ops;
}

namespace {
int RefuseEveryEnding(const std::string&, CZelDoc&, CFile&) { return CZelDoc::kReadWrongMagic; }
}  // namespace

ScoreImporterFn& ScoreImporter() {
    // Starts with a refusing function rather than an empty one, since calling an empty
    // std::function throws.
    static ScoreImporterFn importer = RefuseEveryEnding;
    return importer;
}

MidiFileExporterFn& MidiFileExporter() {
    static MidiFileExporterFn exporter;
    return exporter;
}

PartExtractorFn& PartExtractor() {
    static PartExtractorFn extractor;
    return extractor;
}

void ExportMidiFile(CZelDoc& doc) {
    // Without an exporter this does nothing and reports nothing.
    if (MidiFileExporter()) MidiFileExporter()(doc);
}

namespace {
void ResetFileHooks() {
    ScoreImporter() = RefuseEveryEnding;
    MidiFileExporter() = nullptr;
    PartExtractor() = nullptr;
}
// The comma expression exists to run the registration during static initialisation; the value true
// is incidental.
const bool fileHooksReset = (fw::RegisterGlobalsReset(&ResetFileHooks), true);
}  // namespace
