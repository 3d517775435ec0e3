// What the import tests share: a fresh program state with the notation's classes, the drawing
// and the score formats registered, a temporary home and folder, and captured message boxes.
#pragma once

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/MusicXmlImport.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "model/Preferences.h"
#include "model/Track.h"
#include "notation/NotationClasses.h"
#include "platform/Port.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

namespace formatstest {

inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    fw::ReadWholeFile(path, bytes);
    return bytes;
}

// The `zeldump --items` dump of an imported file: every claim (a pattern a line must match) holds,
// and the dump is the committed golden one (ZEL_UPDATE_REFERENCES writes it). Returns the dump.
inline std::string ExpectDump(const std::string& file, const std::string& golden, const std::vector<const char*>& claims) {
    std::string dump;
    const int status = testsupport::RunTool("zeldump", "--items '" + file + "'", &dump);
    EXPECT_EQ(status, 0) << file << ": " << dump;
    for (const char* claim : claims)
        EXPECT_TRUE(std::regex_search(dump, std::regex(claim, std::regex::multiline))) << file << ": no line matches " << claim;
    if (std::getenv("ZEL_UPDATE_REFERENCES")) fw::WriteFileAtomic(golden, dump);
    EXPECT_EQ(dump, ReadFile(golden)) << file << ": the dump differs from " << golden;
    return dump;
}

struct ImportEnv {
    testsupport::TempHome home;
    testsupport::TempDir dir;
    fw::msgboxtest::Capture boxes;
    ImportEnv() {
        fw::ResetAllGlobals();
        RegisterTrackClass();
        RegisterNotationClasses();
        InitDrawing();
        g_preferences.SetDefaultFonts(0);
        g_preferences.MakeFontsCurrent();
        formats::RegisterScoreFormats();
    }
    ~ImportEnv() { fw::ResetAllGlobals(); }
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
};

}  // namespace formatstest
