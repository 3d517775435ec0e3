// The script galleries end to end: each gallery script makes its items through their creation
// paths (ties, slurs and tuplets; bends, groups, barres, pedal lines and glissandi; graphic
// shapes and harp pedal markings; clef and key changes, octave lines and bar numbers; chord
// symbols and guitar frames placed with the chord tool, and their names under German naming; the
// heads' velocities and a slur's and a graphic's playback values in the MIDI data view),
// zelrender draws page 1 at zoom 100 and 200 and prints it to PDF, and the pictures match their
// references (ZEL_UPDATE_REFERENCES=1 writes them anew, each looked at before it is committed; a
// missing one fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Gdi.h"
#include "support/PictureCompare.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "support/TestData.h"

using testsupport::RunTool;

namespace {

struct Gallery {
    const char* folder;   // under tests/data/notation, holding gallery.zs and the references
    const char* picture;  // the references' name before the zoom
    const char* report;   // a line zelrender must report, or empty
    const char* options = "";  // zelrender's further options
};

void PrintTo(const Gallery& g, std::ostream* os) { *os << g.folder; }

class ScriptGalleryPictureTest : public ::testing::TestWithParam<Gallery> {};

TEST_P(ScriptGalleryPictureTest, MatchesItsPicturesAndPrints) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const Gallery& g = GetParam();
    const std::string folder = std::string("notation/") + g.folder + "/";
    fw::EnsureGraphics();
    testsupport::TempDir dir;
    const std::string zel = dir.path() + "/gallery.zel";
    std::string out;
    ASSERT_EQ(RunTool("zelscript", testsupport::TestDataPath(folder + "gallery.zs") + " -o " + zel, &out), 0) << out;
    for (const int zoom : {100, 200}) {
        const std::string name = g.picture + std::to_string(zoom) + ".png";
        const std::string png = dir.path() + "/" + name;
        out.clear();
        // The chord library's definitions come from the script (the program's user library).
        const std::string defs = " --chorddefs " + testsupport::TestDataPath(folder + "gallery.zs");
        ASSERT_EQ(RunTool("zelrender", zel + " --page 1 " + png + " --zoom " + std::to_string(zoom) + defs + g.options, &out), 0)
            << out;
        if (*g.report) { EXPECT_NE(out.find(g.report), std::string::npos) << out; }
        CBitmap picture;
        ASSERT_TRUE(picture.LoadFile(png));
        testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath(folder + name));
    }
    out.clear();
    ASSERT_EQ(RunTool("zelrender", zel + " --pdf " + dir.path() + "/g.pdf", &out), 0) << out;
    EXPECT_GT(std::filesystem::file_size(dir.path() + "/g.pdf"), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Galleries, ScriptGalleryPictureTest,
                         ::testing::Values(Gallery{"twoended", "gallery", ""}, Gallery{"lines", "gallery", ""},
                                           Gallery{"graphics", "gallery", ""},
                                           Gallery{"signs", "signs", "page 1: 4 systems"},
                                           Gallery{"chords", "gallery", ""},
                                           Gallery{"chordnames", "gallery", "", " --notenames german"},
                                           Gallery{"spandata", "velocity", "", " --data 2"},
                                           Gallery{"spandata", "controller", "", " --data 3 --controller 7"}),
                         [](const ::testing::TestParamInfo<Gallery>& info) {
                             const std::string folder = info.param.folder;
                             return folder == "spandata" ? folder + "_" + info.param.picture : folder;
                         });

// The libraries drawn whole: a chord library of eight entries (each in its list box from C: the
// plain triad as C alone, minor, sevenths, a "-" glyph, a half-diminished seventh with a flat
// glyph, sus4, add flat nine) and a guitar-frame library of three frames, written by the script and
// drawn by zelrender --lib, match their references.
TEST(LibraryPictureTest, EveryChordEntryAndGuitarFrameDrawsInItsBox) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    fw::EnsureGraphics();
    testsupport::TempDir dir;
    std::ofstream(dir.path() + "/lib.zs") << "chorddef 145 styles=2,2,1,1\n"
                                             "chorddef 137 1\n"
                                             "chorddef 1169 16:0:-60:9\n"
                                             "chorddef 2193 0 16:0:-60:9\n"
                                             "chorddef 1161 23 16:0:-60:9\n"
                                             "chorddef 1097 1 16:0:-60:9 30:20:-60:12 14:0:-60:9\n"
                                             "chorddef 161 4 13\n"
                                             "chorddef 147 6 30:20:-60:12 17:0:-60:9\n"
                                             "libsave chord chords.lib\n"
                                             "chordframe C root=0 play=o1o23x fingers=0,1,0,2,3,0\n"
                                             "chordframe Bm root=16 base=1 play=12331x barres=1,1,1,1,1,0\n"
                                             "chordframe D root=4 play=232oxx\n"
                                             "libsave guitar frames.lib\n";
    std::string out;
    ASSERT_EQ(RunTool("zelscript", "lib.zs", &out, dir.path()), 0) << out;
    EXPECT_NE(out.find("libsave chord: 8 entries"), std::string::npos) << out;
    const struct {
        const char* lib;
        const char* report;
    } kinds[] = {{"chords", "8 chord entries"}, {"frames", "3 guitar frames"}};
    for (const auto& k : kinds) {
        const std::string png = dir.path() + "/" + k.lib + ".png";
        out.clear();
        ASSERT_EQ(RunTool("zelrender", "--lib " + dir.path() + "/" + k.lib + ".lib " + png, &out), 0) << out;
        EXPECT_NE(out.find(k.report), std::string::npos) << out;
        CBitmap picture;
        ASSERT_TRUE(picture.LoadFile(png));
        testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath(std::string("notation/chordlib/") + k.lib + ".png"));
    }
    // Not a library of either kind.
    std::ofstream(dir.path() + "/other.lib") << "ZDML";
    out.clear();
    EXPECT_EQ(RunTool("zelrender", "--lib " + dir.path() + "/other.lib " + dir.path() + "/o.png", &out), 1) << out;
}

// A filled rectangle beside a hollow one on a staff, and a picture, drawn on screen and printed
// in the run that made them (a saved score drops pictures): zelscript's paint writes the calls
// of the page and of the PDF's pages. With the filled rectangle and the picture selected, the
// screen gains the picture's frame (two line spacings square, its far edges one on: 13 at zoom
// 100) and the rectangle's four handles (each erased, then framed 5 square); the print gains
// nothing. In print the filled rectangle is erased (a plain fill of its box, not the screen's
// clipped fill) and then outlined, the hollow one only outlined; the fill is the erase to the
// page's background, white (the call log names no colour).
TEST(GraphicsPrintTest, AFilledRectangleIsErasedInPrintAndSelectionsShowOnlyOnScreen) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempDir dir;
    const auto lines = [](const std::string& path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const auto run = [&](const std::string& name, const char* sel) {
        const std::string zs = dir.path() + "/" + name + ".zs";
        std::ofstream(zs) << "new 1\n"
                          << "put 0 0 graphic 0 shape=0 place=100,245,140,270\n"
                          << "put 0 0 graphic 0 shape=0 place=150,245,190,270 filled" << sel << "\n"
                          << "put 0 0 picture 0 place=250,250,250,250" << sel << "\n"
                          << "paint ops " << dir.path() << "/" << name << "-screen.log\n"
                          << "paint pdf " << dir.path() << "/" << name << ".pdf ops " << dir.path() << "/" << name
                          << "-print.log\n";
        std::string out;
        EXPECT_EQ(RunTool("zelscript", zs, &out), 0) << out;
        EXPECT_GT(std::filesystem::file_size(dir.path() + "/" + name + ".pdf"), 1000u);
    };
    run("plain", "");
    run("selected", " selected");
    // The calls the selection adds on screen: rectangles by their sides, and the handles' erases.
    std::map<std::string, int> plain;
    for (const std::string& line : lines(dir.path() + "/plain-screen.log")) ++plain[line];
    std::vector<int> sides;
    int erases = 0;
    for (const std::string& line : lines(dir.path() + "/selected-screen.log")) {
        if (plain[line]-- > 0) continue;
        int l, t, r, b;
        if (std::sscanf(line.c_str(), "Rectangle %d %d %d %d", &l, &t, &r, &b) == 4) {
            EXPECT_EQ(r - l, b - t) << line;
            sides.push_back(r - l);
        } else if (std::sscanf(line.c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b) == 4) {
            ++erases;
        } else {
            ADD_FAILURE() << "added on screen: " << line;
        }
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<int>{5, 5, 5, 5, 13}));
    EXPECT_EQ(erases, 4);
    const std::vector<std::string> printed = lines(dir.path() + "/plain-print.log");
    EXPECT_EQ(lines(dir.path() + "/selected-print.log"), printed) << "the selection prints nothing";
    // In print: the filled rectangle's box filled and then outlined; the hollow one, as high and
    // as wide (within the 600 dpi scaling's rounding), outlined alone.
    int filled = 0, hollow = 0;
    RECT box{};
    for (std::size_t i = 0; i + 1 < printed.size(); ++i) {
        int l, t, r, b;
        if (std::sscanf(printed[i].c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b) == 4 &&
            printed[i + 1] == "Rectangle" + printed[i].substr(8)) {
            ++filled;
            box = RECT{l, t, r, b};
            EXPECT_TRUE(i == 0 || printed[i - 1].rfind("SelectClipRgn", 0) != 0) << "an erase, not a clipped fill";
        }
    }
    EXPECT_EQ(filled, 1);
    for (std::size_t i = 1; i < printed.size(); ++i) {
        int l, t, r, b;
        if (std::sscanf(printed[i].c_str(), "Rectangle %d %d %d %d", &l, &t, &r, &b) == 4 && t == box.top &&
            b == box.bottom && std::abs((r - l) - (box.right - box.left)) <= 1 && l < box.left) {
            ++hollow;
            EXPECT_EQ(printed[i - 1].rfind("FillRect", 0), std::string::npos) << "the hollow one is not filled";
        }
    }
    EXPECT_EQ(hollow, 1);
}

}  // namespace
