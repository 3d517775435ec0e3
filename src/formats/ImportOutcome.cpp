/*
 * Turns an import problem into an outcome with English text, and that outcome into the message a
 * user reads. Both ways go through one table keyed by the problem. Refusal fills in the code and
 * the text; ShownReason later finds the same row again and formats its string from the outcome's
 * record and offset, so those fields must be kept unchanged between the two calls. The two differ
 * for a problem without a row: Refusal still gives code 101 and a general text, ShownReason an
 * empty string.
 */
#include "formats/ImportOutcome.h"

#include <algorithm>
#include <cstdio>

#include "framework/StringTable.h"

namespace formats {
namespace {

// One row per problem: the read result, the string the user reads (%d the record), whether the
// byte where reading stopped is told after it, and the English text (%d the record).
struct ImportProblemRow {
    ImportProblem problem;
    int code;
    unsigned stringId;
    bool placed;
    // Used as a printf format with one int argument, so it may hold at most one %d, and a literal
    // percent sign must be doubled.
    const char* text;
};

// The version message of the document (only the two programs' later versions are converted).
constexpr unsigned kUnconvertibleVersionString = 10023;
// Also a format, which receives the byte position as one unsigned value.
constexpr unsigned kImportBytePlaceString = 3999;

// Rows are found by their problem, so their order is free. Each enumerator except None has a row;
// a new one needs its own, or its refusal falls back to code 101 and the general text.
constexpr ImportProblemRow kImportProblemRows[] = {
    {ImportProblem::ScoreNotEmpty, 100, 3960, false, "the score is not empty"},
    {ImportProblem::FileTooLarge, 101, 3961, false, "the file is too large"},
    {ImportProblem::FileNotReadWhole, 101, 3962, false, "the file could not be read whole"},
    {ImportProblem::OutOfMemory, 100, 3963, false, "out of memory"},
    {ImportProblem::ImportStopped, 100, 3964, false, "the import was stopped"},
    {ImportProblem::XmlNoRoot, 101, 3965, true, "no score-partwise root element"},
    {ImportProblem::XmlEndsInsideRoot, 101, 3966, true, "the file ends inside the score-partwise element"},
    {ImportProblem::XmlNoPart, 101, 3967, true, "the part list names no score-part"},
    {ImportProblem::XmlNotWellFormed, 101, 3986, true, "the file is not well-formed XML"},
    {ImportProblem::MxlNotZip, 101, 3950, false, "the file is not a zip container"},
    {ImportProblem::MxlDirectory, 101, 3951, true, "the container's directory is damaged or cut"},
    {ImportProblem::MxlMember, 101, 3952, true, "member %d of the container is damaged or cut"},
    {ImportProblem::MxlEncrypted, 101, 3953, true, "member %d of the container is encrypted"},
    {ImportProblem::MxlMethod, 101, 3954, true, "member %d of the container is packed in a way that is not read"},
    {ImportProblem::MxlTooLarge, 101, 3955, true, "member %d of the container unpacks to more than 64 MB"},
    {ImportProblem::MxlUnsafeName, 101, 3956, true, "member %d of the container is named outside it"},
    {ImportProblem::MxlNoRootNamed, 101, 3957, false, "the container has no META-INF/container.xml naming a root file"},
    {ImportProblem::MxlRootMissing, 101, 3958, false, "the root file META-INF/container.xml names is not in the container"},
    {ImportProblem::EtfNoHeaderLine, 101, 3968, false, "the first line does not name a transportable file"},
    {ImportProblem::EtfNoInstrument, 101, 3969, false, "the file names no instrument"},
    {ImportProblem::ScowMagic, 101, 3970, false, "neither SCOW nor MTIW"},
    {ImportProblem::ScowMtiwHeaderLength, 101, 3971, false, "an MTIW header length other than 194 or 196"},
    {ImportProblem::ScowMtiwHeader166, 105, kUnconvertibleVersionString, false, "an MTIW header of 166 bytes"},
    {ImportProblem::ScowVersionTooOld, 105, kUnconvertibleVersionString, false, "a version before 0x300"},
    {ImportProblem::ScowHeaderCut, 101, 3972, true, "the file ends inside its header"},
    {ImportProblem::ScowNegativeCount, 101, 3973, false, "a negative count in the header"},
    {ImportProblem::ScowTooManyTracks, 101, 3974, false, "more than 64 tracks"},
    {ImportProblem::ScowNoTrack, 101, 3975, false, "the file holds no track"},
    {ImportProblem::ScowTrackRecord, 101, 3976, true, "track record %d runs past the file's end"},
    {ImportProblem::ScowTrackStaves, 101, 3977, true, "track %d has more than four staves"},
    {ImportProblem::ScowTooManyStaves, 101, 3978, true, "more staves than a score holds"},
    {ImportProblem::ScowPageRecord, 101, 3979, true, "page record %d is damaged or cut"},
    {ImportProblem::ScowSystemRecord, 101, 3980, true, "system record %d is damaged or cut"},
    {ImportProblem::ScowBarHead, 101, 3981, true, "the header of bar %d runs past the file's end"},
    {ImportProblem::ScowBarEvents, 101, 3982, true, "the events of bar %d are damaged or cut"},
    {ImportProblem::ScowTrailingBlock, 101, 3983, true, "trailing block %d runs past the file's end"},
    {ImportProblem::ScowNoFontBlock, 101, 3984, true, "the file ends before its FONT block"},
    {ImportProblem::ScowTextEntry, 101, 3985, true, "text entry %d of the TEXT block is damaged or cut"},
};

// Returns the first matching row, or null for None, so callers must test the result.
const ImportProblemRow* ImportProblemRowOf(ImportProblem problem) {
    for (const ImportProblemRow& row : kImportProblemRows)
        if (row.problem == problem) return &row;
    return nullptr;
}

// A format without %d is fine, since snprintf ignores the surplus argument. With record 3, "member
// %d of the container is encrypted" becomes "member 3 of the container is encrypted". The result
// is cut at 319 characters, one less than the buffer, which leaves room for the closing null.
std::string ImportTextWithRecord(const char* format, int record) {
    char text[320] = {};
    std::snprintf(text, sizeof text, format, record);
    return text;
}

}  // namespace

ImportOutcome Refusal(ImportProblem problem, std::uint64_t offset, int record) {
    ImportOutcome outcome;
    const ImportProblemRow* row = ImportProblemRowOf(problem);
    // 101 stands in where the table has no row, so a refusal never carries the success code 0.
    outcome.code = row ? row->code : 101;
    outcome.problem = problem;
    outcome.record = record;
    outcome.offset = offset;
    outcome.reason = row ? ImportTextWithRecord(row->text, record) : "the file cannot be read";
    return outcome;
}

// Empty when the outcome has no problem or the string cannot be loaded, so a caller must expect an
// empty text.
std::string ShownReason(const ImportOutcome& outcome) {
    const ImportProblemRow* row = ImportProblemRowOf(outcome.problem);
    if (!row) return {};
    std::string format;
    if (!fw::LoadStringResource(row->stringId, format)) return {};
    std::string shown = ImportTextWithRecord(format.c_str(), outcome.record);
    std::string place;
    // The place is an addition: if its string does not load, the problem's text is still returned
    // alone.
    if (row->placed && fw::LoadStringResource(kImportBytePlaceString, place)) {
        char where[160] = {};
        // The offset has 64 bits but the format takes an unsigned, so it is capped rather than
        // wrapped: 0x100000005 shows as 4294967295, where a plain conversion to 32 bits would show
        // 5.
        std::snprintf(where, sizeof where, place.c_str(), unsigned(std::min<std::uint64_t>(outcome.offset, 0xFFFFFFFFu)));
        shown += where;
    }
    return shown;
}

}  // namespace formats
