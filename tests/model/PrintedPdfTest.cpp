// Printed PDF files as a reader sees them: each page of the glyph sheet (every music-font code
// and the drawing shapes through the printing artist) and of a printed score, drawn by pdftoppm,
// against reference pictures; the score's title, texts and lyrics found again in the file's
// text; the music font embedded once. The pictures need poppler's pdftoppm and pdftotext (the
// set-up installs them); without them those tests report themselves skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Gdi.h"
#include "support/PictureCompare.h"
#include "support/PrintedPages.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "support/TestData.h"

using testsupport::Installed;
using testsupport::PagePictures;
using testsupport::Reduce;
using testsupport::RunTool;
using testsupport::Shell;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The printed files of the test: the glyph sheet and the score of tests/data/model/print.
struct Printed {
    testsupport::TempDir dir;
    std::string sheet, score;

    bool Make() {
        std::string out;
        const int glyphs = RunTool("glyphsheet", dir.path() + "/sheet", &out);
        EXPECT_EQ(glyphs, 0) << out;
        sheet = dir.path() + "/sheet/sheet.pdf";
        const std::string zel = dir.path() + "/words.zel";
        out.clear();
        const int script = RunTool("zelscript", testsupport::TestDataPath("model/print/words.zs") + " -o " + zel, &out);
        EXPECT_EQ(script, 0) << out;
        score = dir.path() + "/words.pdf";
        out.clear();
        const int render = RunTool("zelrender", zel + " --pdf " + score, &out);
        EXPECT_EQ(render, 0) << out;
        EXPECT_NE(out.find(": 2 pages"), std::string::npos) << out;
        return glyphs == 0 && script == 0 && render == 0;
    }
};

}  // namespace

// Each page as pdftoppm draws it, at 100 dpi from a drawing at 400: a music sign drawn as text
// of the embedded font shows as its outline did, in its place and size (turned, stretched and
// cut glyphs too).
TEST(PrintedPdf, EveryPageShowsWhatItsPictureShows) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    if (!Installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    fw::EnsureGraphics();
    Printed printed;
    ASSERT_TRUE(printed.Make());
    const struct {
        std::string pdf;
        const char* stem;
        std::size_t pages;
    } files[] = {{printed.sheet, "sheet", 3}, {printed.score, "words", 2}};
    for (const auto& f : files) {
        const std::vector<std::string> pages = PagePictures(f.pdf, printed.dir.path(), f.stem);
        ASSERT_EQ(pages.size(), f.pages) << f.stem;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            CBitmap drawn, picture;
            ASSERT_TRUE(drawn.LoadFile(pages[i])) << pages[i];
            Reduce(drawn, picture);
            const std::string name = std::string(f.stem) + "-" + std::to_string(i + 1) + ".png";
            SCOPED_TRACE(name);
            testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("model/print/" + name));
        }
    }
}

// A printed triplet's "3" is as large as the screen's, about a staff space high, over its notes:
// the first page of a score of three triplets (quarters, beamed eighths, halves) printed by
// zelrender --pdf against the picture of that page (a "3" drawn at the printer's size twice over
// covers the staff and fails it).
TEST(PrintedPdf, TupletNumbersPrintAtTheirSize) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    if (!Installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    fw::EnsureGraphics();
    testsupport::TempDir dir;
    const std::string zel = dir.path() + "/tuplets.zel", pdf = dir.path() + "/tuplets.pdf";
    {
        std::ofstream f(dir.path() + "/tuplets.zs");
        f << testsupport::PrintedTupletsSteps(zel);
    }
    std::string out;
    ASSERT_EQ(RunTool("zelscript", dir.path() + "/tuplets.zs", &out), 0) << out;
    ASSERT_EQ(RunTool("zelrender", zel + " --pdf " + pdf, &out), 0) << out;
    CBitmap picture;
    ASSERT_TRUE(testsupport::FirstPagePicture(pdf, dir.path(), "tuplets", picture));
    testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("model/print/tuplets-1.png"));
}

// The words of a printed score stay text a reader finds: the title, the footer, staff texts in
// Latin letters and in Chinese, and the lyric syllables.
TEST(PrintedPdf, TitlesTextsAndLyricsAreFoundInTheFilesText) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    if (!Installed("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Printed printed;
    ASSERT_TRUE(printed.Make());
    std::string text;
    ASSERT_EQ(Shell("pdftotext -enc UTF-8 '" + printed.score + "' -", &text), 0) << text;
    for (const char* word : {"Ode to Joy", "Page 1", "dolce", "欢乐颂", "Freu", "schoe", "Goet", "ken"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
}

// The music font is embedded once however many signs, sizes and pages use it, and every sign is
// a reference to one of its glyphs: the sheet of every code stays small.
TEST(PrintedPdf, TheMusicFontIsEmbeddedOnce) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    Printed printed;
    ASSERT_TRUE(printed.Make());
    for (const std::string& pdf : {printed.sheet, printed.score}) {
        const std::string bytes = ReadAll(pdf);
        // Each embedded font has one descriptor, named by a subset tag and the family.
        int music = 0;
        for (std::size_t at = bytes.find("/FontName /"); at != std::string::npos; at = bytes.find("/FontName /", at + 1)) {
            const std::size_t end = bytes.find_first_of("\r\n /", at + 11);
            const std::string name = bytes.substr(at + 11, end - at - 11);
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "Bravura") == 0) ++music;
        }
        EXPECT_EQ(music, 1) << pdf;
    }
    // Every code over two pages, turned, stretched and cut, and the shapes: as outlines, 277 kB.
    EXPECT_LT(std::filesystem::file_size(printed.sheet), 150000u);
}

// Each font embedded in a printed score is a subset, named as one ("ABCDEF+Family"), as
// pdffonts lists it: the music font and the text faces of the title, the words and the Chinese
// staff text; and every object the file's cross-reference table names stands where it says.
TEST(PrintedPdf, FontsAreEmbeddedAsNamedSubsets) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    if (!Installed("pdffonts")) GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    Printed printed;
    ASSERT_TRUE(printed.Make());
    for (const std::string& pdf : {printed.sheet, printed.score}) {
        SCOPED_TRACE(pdf);
        std::string listing;
        ASSERT_EQ(Shell("pdffonts '" + pdf + "'", &listing), 0) << listing;
        // name type... encoding emb sub uni object ID, after two heading lines.
        std::istringstream lines(listing);
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        int fonts = 0, music = 0;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
            ASSERT_GE(w.size(), 7u) << line;
            const std::string& name = w[0];
            ++fonts;
            EXPECT_TRUE(name.size() > 7 && name[6] == '+' &&
                        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
                << line;
            if (name.size() > 7 && name.substr(7) == "Bravura") ++music;
            // emb, sub and uni are the three columns before the object number and generation.
            EXPECT_EQ(w[w.size() - 5], "yes") << "embedded: " << line;
            EXPECT_EQ(w[w.size() - 4], "yes") << "subset: " << line;
        }
        EXPECT_EQ(music, 1) << listing;
        if (pdf == printed.score) EXPECT_GE(fonts, 3) << listing;  // music, Latin words, Chinese text
        // The cross-reference table after the names grew: each entry in use at "N 0 obj".
        const std::string bytes = ReadAll(pdf);
        const std::size_t sx = bytes.rfind("startxref");
        ASSERT_NE(sx, std::string::npos);
        const std::size_t xref = std::stoul(bytes.substr(sx + 9, 24));
        ASSERT_EQ(bytes.compare(xref, 4, "xref"), 0);
        std::istringstream table(bytes.substr(xref + 5, sx - xref - 5));
        std::size_t first = 0, count = 0;
        table >> first >> count;
        ASSERT_EQ(first, 0u);
        for (std::size_t n = 0; n < count; ++n) {
            std::string offset, generation, use;
            table >> offset >> generation >> use;
            if (use != "n") continue;
            const std::string head = std::to_string(n) + " 0 obj";
            EXPECT_EQ(bytes.compare(std::stoul(offset), head.size(), head), 0) << head;
        }
    }
}
