// Extract Parts: one part score built from the open score by a part plan and written as its
// own score file. The source document is read, never changed, but for the multi-bar rest
// bounds kept for it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/PartPlan.h"

class CZelDoc;

namespace parts {

// The options of one run.
struct ExtractOptions {
    int reducePercent = 100;   // score size of the part scores, 10-100
    bool leftEdgeBar = false;  // a one-track part keeps its barline at the left edge of systems
    bool multiRests = true;    // runs of empty bars become multi-bar rests
    int restMin = 2;
    int restMax = 8;
};

// The score size the preferences keep for part scores (the Extract Parts dialog's reduce
// field): 10-100, and 100 for a record that holds none yet (0), as start-up reads it.
int StoredReducePercent();

// Result codes of one part.
enum : int { kPartSaved = 0, kPartStopped = 1, kPartNoMemory = 100, kPartSaveFailed = -1 };

// The multi-bar rest bounds kept for a document between runs (2 and 8 until a run stores
// others).
struct RestBounds {
    int min = 2;
    int max = 8;
};
RestBounds GetRestBounds(const CZelDoc* doc);
void SetRestBounds(const CZelDoc* doc, RestBounds bounds);

// "A file already exists, replace?" with Yes and No: true for Yes.
inline constexpr unsigned kReplaceFileString = 10017;
bool AskReplaceFile();

// What a run asks of its caller: whether to go on (false: the user stopped it), and whether
// an existing file may be replaced (asked at most once a run).
struct ExtractHooks {
    std::function<bool()> step = [] { return true; };
    std::function<bool()> askOverwrite = AskReplaceFile;
    // Told the name of each part before it is built.
    std::function<void(const std::string&)> starting;
};

class PartBuilder {
public:
    PartBuilder(CZelDoc& source, const ExtractOptions& options, std::string basePath, ExtractHooks hooks = {});
    ~PartBuilder();
    PartBuilder(const PartBuilder&) = delete;
    PartBuilder& operator=(const PartBuilder&) = delete;

    // Builds and saves one part; true when its file was written.
    bool Build(const PartPlan& plan);
    // The files written so far, in order.
    const std::vector<std::string>& Written() const { return written; }
    // The result code of the last part and, for a failed save, why.
    int Result() const { return result; }
    const std::string& Failure() const { return failure; }

private:
    bool BuildInto(CZelDoc& part, const PartPlan& plan);
    bool Save(CZelDoc& part, const std::string& path);

    CZelDoc& source;
    ExtractOptions options;
    std::string basePath;
    ExtractHooks hooks;
    std::vector<std::uint8_t> sourceBytes;
    bool askOverwrite = true;
    bool overwriteAll = false;
    int result = kPartSaved;
    std::string failure;
    std::vector<std::string> written;
};

// Runs the whole walk of the list through one builder; false when a part failed (the files
// written before it stay).
bool ExtractParts(CZelDoc& source, const PartList& list, const ExtractOptions& options, const std::string& basePath,
                  ExtractHooks hooks, std::vector<std::string>* written, std::string* failure);

}  // namespace parts
