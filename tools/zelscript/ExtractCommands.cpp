// `extract` writes the open score's parts as the File menu's Extract Parts does after its
// dialog: the part list of the score (braced staves one part), the options given, and one file
// per part from the base path; each file written is printed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Script.h"
#include "formats/PartBuilder.h"
#include "formats/PartPlan.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ZelDoc.h"

namespace zelscript {
namespace {

// Turns the words before the last argument into a part list and a set of options, then hands both
// to `ExtractParts` with the last argument as base path. The list and options start from the
// document's current track, its stored rest bounds and the preferences, so a word on the command
// line only overrides what is kept there. Bad words or ranges throw before anything is extracted.
void RunExtract(Context& ctx, const Args& args) {
    static const char* usage =
        "extract [all] [voices N] [split] [multirests MIN MAX] [reduce N] [leftedge] BASE";
    NeedArgs(args, 1, 20, usage);
    tools::ToolScore& s = ctx.Score();
    CZelDoc& doc = *s.doc;
    parts::PartList list = parts::PartList::FromScore(*s.score, doc.location.trackIndex);
    parts::ExtractOptions options;
    options.reducePercent = parts::StoredReducePercent();
    options.leftEdgeBar = g_preferences.Byte(Preferences::kLeftEdgeBarline) != 0;
    // Rest bounds are loaded below in either case, but multi-bar rests stay off until `multirests`
    // is given.
    options.multiRests = false;
    const parts::RestBounds kept = parts::GetRestBounds(&doc);
    options.restMin = kept.min;
    options.restMax = kept.max;
    std::size_t i = 0;
    // The last argument is never read as an option, so `extract all` alone takes "all" as the base
    // path. Words with values also check that BASE remains after them: in `extract voices 2 out`,
    // 0 + 2 < 3 holds and 2 is read, while `extract voices 2` fails that test and ends in the
    // usage error.
    for (; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "all") {
            list.SetSelected(0, true, true);
        } else if (a == "voices" && i + 2 < args.size()) {
            list.SetVoicesPerPart(0, ArgIntIn(args, ++i, "voices", 0, 4), true);
        } else if (a == "split") {
            list.SetSplit(0, true, true);
        } else if (a == "multirests" && i + 3 < args.size()) {
            options.multiRests = true;
            options.restMin = ArgIntIn(args, ++i, "minimum", 1, 99);
            options.restMax = ArgIntIn(args, ++i, "maximum", 2, 999);
            // Equal bounds are refused too: 4 4 throws, 4 5 passes.
            if (options.restMin >= options.restMax) throw ScriptError("the minimum must be below the maximum");
        } else if (a == "reduce" && i + 2 < args.size()) {
            options.reducePercent = ArgIntIn(args, ++i, "reduce", 10, 100);
        } else if (a == "leftedge") {
            // This can only switch the barline on; without the word the stored preference decides.
            options.leftEdgeBar = true;
        } else {
            throw ScriptError(std::string("usage: ") + usage);
        }
    }
    if (i + 1 != args.size()) throw ScriptError(std::string("usage: ") + usage);
    std::vector<std::string> written;
    std::string failure;
    const bool ok = parts::ExtractParts(doc, list, options, args.back(), {}, &written, &failure);
    // Printed before the result is checked, so paths reported by an extraction that then failed
    // are still listed.
    for (const std::string& path : written) std::fprintf(ctx.out, "wrote %s\n", path.c_str());
    if (!ok) throw ScriptError(failure.empty() ? "the extraction stopped" : failure);
}

const CommandRegistrar extractCommands{
    {"extract", "[all] [voices N] [split] [multirests MIN MAX] [reduce N] [leftedge] BASE",
     "writes the score's parts (the current track's part, or every track's with all) to BASE-NAME.zel, voices N "
     "voices a part (split: chords split by play voice), multi-bar rests of MIN to MAX bars, score size N, the "
     "left-edge barline kept on one-track parts; prints each file written",
     RunExtract},
};

}  // namespace
}  // namespace zelscript
