/*
 * Turns score files held in memory into the document's score and plugs the importers into the
 * document's chain. The installed hook picks an importer by file ending, loads the file whole,
 * runs the importer and reports a notice or a refusal. A compressed file is first unpacked to its
 * root file, which then takes the same path as a plain one. Outcome code 0 means success
 * throughout.
 */
#include "formats/MusicXmlImport.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "formats/EtfImport.h"
#include "formats/FormatsGlobals.h"
#include "formats/ImportRun.h"
#include "formats/ScowEvents.h"
#include "formats/MusicXmlReader.h"
#include "formats/MxlContainer.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/TaskMakers.h"
#include "model/ZelDoc.h"
#include "platform/DebugLog.h"
#include "platform/Handles.h"

namespace formats {
namespace {

// Files larger than this are not read (no score file comes near it).
constexpr std::uint64_t kMaxFileSize = 64u * 1024 * 1024;

// Octave lines made by an import take their identifiers from a fixed sequence, so the same file
// always imports to the same bytes.
int NextOttavaDraw() { return (g_formats.ottavaDraws++ * 37 + 11) & 0xFF; }

}  // namespace

ImportOutcome ImportMusicXml(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc) {
    // Starting again from zero gives every import the same draws, 11, 48, 85 and so on, however
    // many ran before it.
    g_formats.ottavaDraws = 0;
    fw::ScopedGlobal<int (*)()> draws(g_model.randomSource, &NextOttavaDraw);
    return RunImport(doc, [&] {
        MusicXmlReader reader(doc);
        return reader.Run(bytes, size);
    });
}

ImportOutcome ImportMxl(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc) {
    std::vector<std::uint8_t> root;
    try {
        const ImportOutcome opened = ReadMxlRootFile(bytes, size, root);
        if (opened.code != 0) return opened;
    } catch (const std::bad_alloc&) {
        return Refusal(ImportProblem::OutOfMemory, 0);
    }
    // The reader gets only a pointer and a size, so root has to stay alive until this call
    // returns.
    return ImportMusicXml(root.data(), root.size(), doc);
}

void RegisterScoreFormats() {
    // Without this check a second call would capture the hook itself as the previous importer and
    // wrap it once more.
    if (g_formats.registered) return;
    g_formats.registered = true;
    ScoreImporterFn previous = ScoreImporter();
    ScoreImporter() = [previous](const std::string& ending, CZelDoc& doc, CFile& f) -> int {
        ImportOutcome (*import)(const std::uint8_t*, std::size_t, CZelDoc&) = nullptr;
        const char* kind = nullptr;
        if (ending == ".xml" || ending == ".musicxml") {
            import = &ImportMusicXml;
            kind = "MusicXML";
        } else if (ending == ".mxl") {
            import = &ImportMxl;
            kind = "MusicXML";
        } else if (ending == ".etf") {
            import = &ImportEtf;
            kind = "Transportable";
        } else if (ending == ".enc" || ending == ".mus") {
            import = &ImportScowFile;
            kind = "SCOW/MTIW";
        } else {
            // Endings are compared exactly, dot and lower case included; any other goes to the
            // earlier importer, or gives 101 when there was none.
            return previous ? previous(ending, doc, f) : 101;
        }
        const std::uint64_t length = f.GetLength();
        ImportOutcome outcome;
        // Tested before the buffer is allocated, which also keeps the length within UINT for the
        // read; a file of exactly 64 MiB still passes. The refusal's offset is the limit itself.
        if (length > kMaxFileSize) {
            outcome = Refusal(ImportProblem::FileTooLarge, kMaxFileSize);
        } else {
            std::vector<std::uint8_t> image(static_cast<std::size_t>(length));
            f.SeekToBegin();
            // An empty file skips the read and reaches the importer with size 0.
            if (!image.empty() && f.Read(image.data(), UINT(image.size())) != UINT(image.size()))
                outcome = Refusal(ImportProblem::FileNotReadWhole, 0);
            else
                outcome = import(image.data(), image.size(), doc);
        }
        if (outcome.code == 0 && !outcome.notice.empty()) {
            LogText((std::string(kind) + " import notice: ").c_str(), false);
            LogText(outcome.notice.c_str(), true);
            AfxMessageBox(outcome.notice.c_str(), MB_OK | MB_ICONINFORMATION);
        }
        if (outcome.code != 0) {
            // The log and the tools in English with the byte, the user in the program's language.
            LogText((std::string(kind) + " file refused: " + outcome.reason + " at byte ").c_str(), false);
            // The log takes an int, so a larger offset is capped here, while lastReadDetail keeps
            // it in full.
            LogTextInt("", int(std::min<std::uint64_t>(outcome.offset, 0x7FFFFFFF)), true);
            doc.lastReadDetail = outcome.reason + " at byte " + std::to_string(outcome.offset);
            doc.lastReadReason = ShownReason(outcome);
        }
        return outcome.code;
    };
}

}  // namespace formats
