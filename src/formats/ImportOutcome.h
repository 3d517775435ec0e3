// How an import of another score format ended, and why a refused file was refused: one table of
// problems, each with its text for the debug log and the tools (English, a record's number put in)
// and its string for the user (the program's language, the byte where reading stopped after it).
#pragma once
#include <cstdint>
#include <string>

namespace formats {

enum class ImportProblem : std::uint8_t {
    None,
    // Every importer.
    ScoreNotEmpty,       // the document's score already holds bars
    FileTooLarge,        // larger than the importers read
    FileNotReadWhole,
    OutOfMemory,
    ImportStopped,       // a framework exception ended the building
    // MusicXML.
    XmlNoRoot,
    XmlEndsInsideRoot,
    XmlNoPart,
    XmlNotWellFormed,    // the parser's reason follows the text
    // Compressed MusicXML (.mxl); the record is the container's member, numbered from 1.
    MxlNotZip,
    MxlDirectory,
    MxlMember,
    MxlEncrypted,
    MxlMethod,
    MxlTooLarge,
    MxlUnsafeName,
    MxlNoRootNamed,
    MxlRootMissing,
    // Transportable files.
    EtfNoHeaderLine,
    EtfNoInstrument,
    // .enc and .mus files.
    ScowMagic,
    ScowMtiwHeaderLength,
    ScowMtiwHeader166,   // 105
    ScowVersionTooOld,   // 105
    ScowHeaderCut,
    ScowNegativeCount,
    ScowTooManyTracks,
    ScowNoTrack,
    ScowTrackRecord,     // the record numbered, cut by the file's end
    ScowTrackStaves,     // the track numbered has more than four staves
    ScowTooManyStaves,
    ScowPageRecord,
    ScowSystemRecord,
    ScowBarHead,
    ScowBarEvents,
    ScowTrailingBlock,
    ScowNoFontBlock,
    ScowTextEntry,
};

// Code 0, or the read result (100 out of memory, 101 a file the importer cannot read, 105 a
// version the .enc/.mus importer does not take); for a refused file its problem, the record it
// names (numbered from 1; 0 none), the byte of the file where reading stopped, and the problem's
// English text.
struct ImportOutcome {
    int code = 0;
    ImportProblem problem = ImportProblem::None;
    int record = 0;
    std::uint64_t offset = 0;
    std::string reason;
    // For a file that opened: what the import left out or merged, one line each, in the code page
    // and the program's language; the user reads it in one message after the import.
    std::string notice;
};

// The outcome of a refusal: its code (105 for the two versions not taken, 100 for memory, else
// 101) and its English text with the record's number.
ImportOutcome Refusal(ImportProblem problem, std::uint64_t offset, int record = 0);

// What the user reads after the file's name: the problem's string with the record's number and,
// where the problem has a place, the byte where reading stopped; in the code page.
std::string ShownReason(const ImportOutcome& outcome);

}  // namespace formats
