// A clef change made by zelscript stands where the clef tool puts it: each clef's glyph is drawn
// on its own line of the staff (the treble clef's curl on the second line, the bass clef's dots
// around the fourth, each C clef centred on the line it names). The score is built by the
// script, drawn by zelrender with its calls recorded, and each clef's glyph line is read from
// the calls against the staff's five lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/Theory.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

using testsupport::RunTool;

namespace {

struct ClefCase {
    const char* name;
    int code;
    int line;  // the staff line the glyph stands on, 1 the bottom line, 5 the top one
};

// The staff lines of the first system (the y of each long horizontal line, top first) and the
// y of the glyph's nth drawing.
struct Drawn {
    std::vector<int> lines;
    int glyphY = -1;
};

Drawn ReadCalls(const std::string& ops, int glyph, int nth) {
    std::ifstream in(ops);
    Drawn d;
    std::string line;
    int mx = 0, my = 0, glyphs = 0;
    std::set<int> ys;
    while (std::getline(in, line)) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "MoveTo %d %d", &x, &y) == 2) {
            mx = x, my = y;
        } else if (std::sscanf(line.c_str(), "LineTo %d %d", &x, &y) == 2) {
            // A staff line runs across the whole system.
            if (y == my && x - mx > 300 && ys.size() < 5) ys.insert(y);
        } else if (std::sscanf(line.c_str(), "TextOut %d %d", &x, &y) == 2) {
            const std::size_t q = line.find('"');
            if (q != std::string::npos && q + 1 < line.size() && std::uint8_t(line[q + 1]) == glyph &&
                line[q + 2] == '"' && ++glyphs == nth)
                d.glyphY = y;
        }
    }
    d.lines.assign(ys.begin(), ys.end());
    return d;
}

TEST(ClefLine, EachClefMadeByTheScriptStandsOnItsOwnLine) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const ClefCase cases[] = {
        {"treble: G on the second line", 0, 2},
        {"bass: F on the fourth line", 1, 4},
        {"alto: C on the middle line", 2, 3},
        {"tenor: C on the fourth line", 3, 4},
        {"soprano: C on the bottom line", 4, 1},
        {"mezzo-soprano: C on the second line", 5, 2},
        {"baritone: C on the top line", 6, 5},
        {"treble an octave higher: the second line", 7, 2},
        {"bass an octave higher: the fourth line", 8, 4},
        {"treble an octave lower: the second line", 9, 2},
        {"bass an octave lower: the fourth line", 10, 4},
        {"percussion: the middle line", 11, 3},
        {"percussion, the other sign: the middle line", 12, 3},
        {"tablature: the middle line", 13, 3},
    };
    testsupport::TempDir dir;
    for (const ClefCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.path() + "/clef" + std::to_string(c.code);
        {
            // One staff; the clef goes in half way through bar 1 (bar 0 opens with the treble
            // clef, so the glyph's second drawing is the change's).
            std::ofstream zs(base + ".zs");
            zs << "new 0\nclefchange 0 1 500 " << c.code << "\n";
        }
        std::string out;
        ASSERT_EQ(RunTool("zelscript", base + ".zs -o " + base + ".zel", &out), 0) << out;
        ASSERT_EQ(RunTool("zelrender", base + ".zel --page 1 " + base + ".png --ops " + base + ".ops", &out), 0) << out;
        // The treble clef's glyph is drawn first at the system's opening; every other clef's
        // first drawing is the change's.
        const int glyph = CTheory::GetClefGlyph(c.code);
        const Drawn d = ReadCalls(base + ".ops", glyph, glyph == CTheory::GetClefGlyph(0) ? 2 : 1);
        ASSERT_EQ(d.lines.size(), 5u) << "the staff's five lines";
        ASSERT_GE(d.glyphY, 0) << "the clef's glyph is drawn";
        const int top = d.lines.front(), space = (d.lines.back() - d.lines.front()) / 4;
        EXPECT_EQ(d.glyphY, top + (5 - c.line) * space);
    }
}

}  // namespace
