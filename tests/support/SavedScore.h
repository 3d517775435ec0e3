// Saved scores compared as scores: what belongs to the window that showed one is left out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "support/RunTool.h"

namespace testsupport {

// Saves the score, reads it into a fresh one (of the document) and saves that: "" when both
// images agree, else what differs.
inline std::string ScoreReadsBack(CZelDoc& doc, CScore& s) {
    ScoreFileDoc d;
    const std::vector<std::uint8_t> first = ScoreFile::WriteToBytes(s, d);
    CScore again(&doc);
    ScoreFileDoc d2;
    CMemFile file(first);
    try {
        if (!ScoreFile::Open(again, d2, file)) return "read failed";
    } catch (const CUserException&) {
        return "read raised";
    }
    if (again.GetBarCount() != s.GetBarCount() || again.GetLineCount() != s.GetLineCount() ||
        again.GetPageCount() != s.GetPageCount())
        return "counts differ";
    return ScoreFile::WriteToBytes(again, d2) == first ? "" : "bytes differ";
}

inline std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A saved score without what belongs to its window rather than to the score: the header's
// rulers option (byte 22) and the window's show state and placement (bytes 36-45).
inline std::vector<char> ScoreBytes(const std::string& path) {
    std::vector<char> bytes = FileBytes(path);
    for (std::size_t i : {22u, 36u, 37u, 38u, 39u, 40u, 41u, 42u, 43u, 44u, 45u})
        if (i < bytes.size()) bytes[i] = 0;
    return bytes;
}

// Where two saved scores differ as scores: "" when they are the same, else the size mismatch
// and the first differing offsets as " OFFSET:MINE/THEIRS".
inline std::string ScoreDifference(const std::string& mine, const std::string& theirs) {
    const std::vector<char> a = ScoreBytes(mine), b = ScoreBytes(theirs);
    std::string differ;
    if (a.empty()) return "no score at " + mine;
    if (a.size() != b.size()) differ = "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ";";
    for (std::size_t k = 0; k < a.size() && k < b.size() && differ.size() < 200; ++k)
        if (a[k] != b[k]) differ += " " + std::to_string(k) + ":" + std::to_string(int(a[k])) + "/" + std::to_string(int(b[k]));
    return differ;
}

// zelscript's run of step k of a running-program test that saved FOLDER/appK.zel: it opens
// `score`, runs `lines`, paints and saves FOLDER/scriptK.zel. "" when the two saves are the same
// score, else how they differ (or what the tool said when it failed).
inline std::string ScriptStepDifference(const std::string& folder, std::size_t k, const std::string& score,
                                        const std::string& lines) {
    const std::string mine = folder + "/app" + std::to_string(k) + ".zel";
    const std::string theirs = folder + "/script" + std::to_string(k) + ".zel";
    const std::string zs = folder + "/step" + std::to_string(k) + ".zs";
    std::ofstream(zs) << "open " << score << "\n" << lines << "paint\nsave " << theirs << "\n";
    std::string out;
    if (RunTool("zelscript", zs, &out) != 0) return "zelscript failed: " + out;
    return ScoreDifference(mine, theirs);
}

}  // namespace testsupport
