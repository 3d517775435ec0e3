// Signs that do not collide, on the page of a score open in the running program: a lyric hyphen
// stands in the middle of the gap between its syllable and the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ZelApp.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"

namespace {

// A drawn text: where the page's drawing put it.
struct Drawn {
    int x = 0, y = 0;
    std::string text;
};

std::vector<Drawn> Texts(const std::vector<std::string>& ops) {
    std::vector<Drawn> out;
    for (const std::string& op : ops) {
        if (op.rfind("TextOut ", 0) != 0) continue;
        std::istringstream in(op.substr(8));
        Drawn d;
        in >> d.x >> d.y;
        const auto open = op.find('"'), close = op.rfind('"');
        if (open != std::string::npos && close > open) d.text = op.substr(open + 1, close - open - 1);
        out.push_back(d);
    }
    return out;
}

// Whether column x holds ink between rows y0 and y1, leaving out the rows that are ink across
// the whole stretch [from, to) (staff lines).
struct Ink {
    const CBitmap& picture;
    int from, to, y0, y1;
    bool Dark(int x, int y) const {
        const COLORREF c = picture.GetPixel(x, y);
        return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 160;
    }
    bool LineRow(int y) const {
        int dark = 0;
        for (int x = from; x < to; ++x) dark += Dark(x, y);
        return dark * 10 >= (to - from) * 9;
    }
    bool Column(int x) const {
        for (int y = y0; y <= y1; ++y)
            if (!LineRow(y) && Dark(x, y)) return true;
        return false;
    }
};

// The score's first page as the open document draws it, with its drawing calls.
void DrawFirstPage(CZelDoc* doc, CBitmap& picture, std::vector<std::string>& ops) {
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(DrawPageToPicture(doc->GetScore()->GetPage(0), picture, &ops));
}

}  // namespace

class SignSpacingApp : public testsupport::AppTest {
protected:
    // Runs the script in the temporary folder and opens its saved score in the running program;
    // then draws its first page.
    void OpenAndDraw(const std::string& script, CBitmap& picture, std::vector<std::string>& ops) {
        {
            std::ofstream out(dir.path() + "/signs.zs");
            out << script << "save signs.zel\n";
        }
        std::string log;
        ASSERT_EQ(testsupport::RunTool("zelscript", "signs.zs", &log, dir.path()), 0) << log;
        testsupport::RunningApp app;
        app.whileRunning = [&] {
            fw::uitest::Session session;
            CZelDoc* doc = app.OpenDocumentFile((dir.path() + "/signs.zel").c_str());
            ASSERT_NE(doc, nullptr);
            app.SetActiveDocument(doc);
            fw::uitest::RunUntilIdle();
            DrawFirstPage(doc, picture, ops);
        };
        testsupport::RunProgram(app);
        ASSERT_TRUE(app.started);
    }
};

// Two half notes under "Hal-" and a long "lelujahmm": the hyphen's ink has as much white on its
// left, to the first syllable's last stroke, as on its right, to the second one's first stroke.
// Aimed at the second note instead, it would stand in the long syllable's text.
TEST_F(SignSpacingApp, ALyricHyphenStandsInTheMiddleOfTheGapBetweenSyllables) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    CBitmap picture;
    std::vector<std::string> ops;
    OpenAndDraw("new 0\n"
                "enter note 0 0 0 0 2\n"
                "enter note 0 0 960 2 2\n"
                "lyricline \"Hal lelujahmm\"\n"
                "lyric 0 0 0 0 0 hyphen\n"
                "lyric 0 0 960 0 1\n",
                picture, ops);
    ASSERT_FALSE(HasFatalFailure());
    Drawn first, hyphen, second;
    for (const Drawn& d : Texts(ops)) {
        if (d.text == "Hal") first = d;
        if (d.text == "-") hyphen = d;
        if (d.text == "lelujahmm") second = d;
    }
    ASSERT_FALSE(first.text.empty());
    ASSERT_FALSE(hyphen.text.empty());
    ASSERT_FALSE(second.text.empty());
    ASSERT_EQ(hyphen.y, first.y);
    ASSERT_LT(first.x, hyphen.x);
    ASSERT_LT(hyphen.x, second.x);
    const Ink ink{picture, first.x, second.x, first.y - 20, first.y + 2};
    ASSERT_TRUE(ink.Column(hyphen.x)) << "the hyphen is drawn at its x";
    int left = hyphen.x, right = hyphen.x;
    while (left > first.x && ink.Column(left - 1)) --left;
    while (right < second.x && ink.Column(right + 1)) ++right;
    int textEnd = left - 1, nextStart = right + 1;
    while (textEnd > first.x && !ink.Column(textEnd)) --textEnd;
    while (nextStart < second.x && !ink.Column(nextStart)) ++nextStart;
    ASSERT_LT(nextStart, second.x) << "the second syllable begins left of its centre";
    const int before = left - textEnd - 1, after = nextStart - right - 1;
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
    EXPECT_LE(std::abs(before - after), 3) << "white before the hyphen " << before << ", after it " << after;
}
