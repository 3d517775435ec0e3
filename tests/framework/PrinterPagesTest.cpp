// Printer pages written into PDF files: what a page holds is what was drawn on it, however
// many pens, brushes and origins were chosen on the way; music signs are text of the music
// font, which the installed faces never show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/DC.h"
#include "framework/Fonts.h"
#include "framework/Gdi.h"
#include "framework/MusicFont.h"
#include "support/PrintedPages.h"
#include "support/TempHome.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How many fonts the file embeds whose name ends in family.
int EmbeddedFonts(const std::string& bytes, const std::string& family) {
    int n = 0;
    for (std::size_t at = bytes.find("/FontName /"); at != std::string::npos; at = bytes.find("/FontName /", at + 1)) {
        const std::size_t end = bytes.find_first_of("\r\n /", at + 11);
        const std::string name = bytes.substr(at + 11, end - at - 11);
        if (name.size() >= family.size() && name.compare(name.size() - family.size(), family.size(), family) == 0) ++n;
    }
    return n;
}

// The second byte of the header of a zlib stream begun at zlib's default level on this thread:
// the level's class is its two top bits (1: levels 2 to 5, 2: level 6, the default).
int DefaultStreamHeader() {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
    unsigned char in[] = "notes", out[64];
    z.next_in = in;
    z.avail_in = sizeof in;
    z.next_out = out;
    z.avail_out = sizeof out;
    const int code = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    return code == Z_STREAM_END ? out[1] : -1;
}

// The stored bytes of the stream of object n of a PDF file (empty when there is none).
std::string StreamOfObject(const std::string& bytes, long n) {
    const std::size_t at = bytes.find("\n" + std::to_string(n) + " 0 obj");
    if (at == std::string::npos) return {};
    const std::size_t start = bytes.find("stream\n", at);
    const std::size_t end = bytes.find("\nendstream", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return bytes.substr(start + 7, end - start - 7);
}

}  // namespace

// A page's drawing is compressed faster than at zlib's default level while the document prints,
// and only then: its content stream's header (0x78 0x5E) names the class of levels 2 to 5, where
// the default, level 6, writes 0x78 0x9C. A stream another thread begins meanwhile, and one this
// thread begins after the document, keep the default; the page still inflates to its drawing.
TEST(PrinterPages, PageStreamsAreCompressedFasterThanTheDefaultOnlyWhilePrinting) {
    fw::EnsureGraphics();
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/lines.pdf";
    EXPECT_EQ(DefaultStreamHeader(), 0x9C) << "before the document";
    int otherThread = -1;
    {
        CPrinterDC pdc;
        ASSERT_TRUE(pdc.CreatePdf(path, 600));
        ASSERT_TRUE(pdc.StartDoc("lines"));
        ASSERT_TRUE(pdc.StartPage());
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        pdc.SelectObject(&pen);
        for (int i = 0; i < 40; ++i) {
            pdc.MoveTo(100, 100 + 20 * i);
            pdc.LineTo(3000, 100 + 20 * i);
        }
        std::thread([&] { otherThread = DefaultStreamHeader(); }).join();
        ASSERT_TRUE(pdc.EndPage());
        ASSERT_TRUE(pdc.EndDoc());
    }
    EXPECT_EQ(otherThread, 0x9C) << "another thread, while the document printed";
    EXPECT_EQ(DefaultStreamHeader(), 0x9C) << "after the document";

    const std::string bytes = ReadAll(path);
    const std::size_t contents = bytes.find("/Contents ");
    ASSERT_NE(contents, std::string::npos);
    const std::string stream = StreamOfObject(bytes, std::strtol(bytes.c_str() + contents + 10, nullptr, 10));
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(std::uint8_t(stream[0]), 0x78);
    EXPECT_EQ(std::uint8_t(stream[1]), 0x5E);
    std::string page(64 * 1024, '\0');
    uLongf size = page.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(page.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         stream.size()),
              Z_OK);
    page.resize(size);
    // The first and the last of the 40 lines, each a stroke of its own.
    EXPECT_NE(page.find("100 100 m\n3000 100 l\nS\n"), std::string::npos) << page;
    EXPECT_NE(page.find("100 880 m\n3000 880 l\nS\n"), std::string::npos) << page;
}

// A page with a line and a word, once plainly and once after hundreds of pen, brush and origin
// selections and calls that draw nothing (a rectangle with neither pen nor brush, lines of no
// length, empty texts): both files are the same size, since nothing of the idle calls is written.
TEST(PrinterPages, SelectionsAndCallsThatDrawNothingWriteNothing) {
    fw::EnsureGraphics();
    testsupport::TempDir dir;
    const auto print = [&](const std::string& name, bool idle) {
        const std::string path = dir.path() + "/" + name;
        CPrinterDC pdc;
        EXPECT_TRUE(pdc.CreatePdf(path, 600));
        EXPECT_TRUE(pdc.StartDoc("page"));
        EXPECT_TRUE(pdc.StartPage());
        CPen thick(PS_SOLID, 8, RGB(0, 0, 0)), red(PS_SOLID, 3, RGB(200, 0, 0));
        CBrush blue(RGB(0, 0, 200));
        if (idle) {
            for (int i = 0; i < 300; ++i) {
                pdc.SelectObject(i % 2 ? &thick : &red);
                pdc.SelectObject(&blue);
                pdc.SelectStockObject(NULL_PEN);
                pdc.SelectStockObject(NULL_BRUSH);
                pdc.Rectangle(10, 10, 400, 400);
                pdc.SelectObject(&red);
                pdc.MoveTo(50, 50 + i);
                pdc.LineTo(50, 50 + i);
                pdc.TextOut(20, 20 + i, "", 0);
                pdc.SetWindowOrg(i, 2 * i);
                pdc.SetWindowOrg(0, 0);
            }
        }
        pdc.SelectObject(&thick);
        pdc.MoveTo(100, 100);
        pdc.LineTo(2000, 1000);
        pdc.TextOut(100, 300, "Page", 4);
        EXPECT_TRUE(pdc.EndPage());
        EXPECT_TRUE(pdc.EndDoc());
        return std::filesystem::file_size(path);
    };
    EXPECT_EQ(print("idle.pdf", true), print("plain.pdf", false));
}

// The printers listed ahead on a thread are the ones a listing finds, and the printing support
// serves a print started while that listing runs (it waits for the listing, never loads beside it).
TEST(PrinterPages, PrintersListedAheadAreTheOnesAListingFinds) {
    fw::EnsureGraphics();
    const std::vector<std::string> listed = fw::PrinterNames();
    testsupport::TempDir dir;
    for (int round = 0; round < 3; ++round) {
        fw::ListPrintersAhead();
        fw::ListPrintersAhead();  // one listing ahead at a time
        const std::string path = dir.path() + "/ahead" + std::to_string(round) + ".pdf";
        {
            CPrinterDC pdc;
            ASSERT_TRUE(pdc.CreatePdf(path, 300));
            ASSERT_TRUE(pdc.StartDoc("ahead"));
            ASSERT_TRUE(pdc.StartPage());
            pdc.TextOut(100, 100, "Page", 4);
            EXPECT_TRUE(pdc.EndPage());
            EXPECT_TRUE(pdc.EndDoc());
        }
        EXPECT_GT(std::filesystem::file_size(path), 0u);
        EXPECT_EQ(fw::PrinterNames(), listed) << "round " << round;  // what the listing ahead found
        EXPECT_EQ(fw::PrinterNames(), listed) << "round " << round;  // asked again
    }
}

// Music signs of many codes, at two sizes, stretched, turned and cut (the brace's halves), on
// two pages: the music font is embedded once, and the installed faces still do not show it.
TEST(PrinterPages, MusicSignsAreTextOfTheMusicFontEmbeddedOnce) {
    fw::EnsureGraphics();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/signs.pdf";
    {
        CPrinterDC pdc;
        ASSERT_TRUE(pdc.CreatePdf(path, 600));
        ASSERT_TRUE(pdc.StartDoc("signs"));
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(pdc.StartPage());
            for (int size = 0; size < 3; ++size) {
                LOGFONT lf{};
                lf.lfHeight = -(100 + 60 * size);
                lf.lfWidth = size == 2 ? 60 : 0;
                std::strcpy(lf.lfFaceName, fw::kMusicFaceName);
                CFont music;
                music.CreateFontIndirect(lf);
                pdc.SelectObject(&music);
                for (int code = 33; code < 256; ++code) {
                    const char c = char(code);
                    pdc.TextOut(100 + (code % 16) * 280, 200 + (code / 16) * 300 + size * 40, &c, 1);
                }
            }
            ASSERT_TRUE(pdc.EndPage());
        }
        ASSERT_TRUE(pdc.EndDoc());
    }
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(EmbeddedFonts(bytes, "Bravura"), 1);
    // Outlines of 1,300 signs made several hundred kB.
    EXPECT_LT(bytes.size(), 120000u);
    for (const fw::FontFaceInfo& face : fw::EnumFontFamilies(nullptr)) EXPECT_NE(face.name, "Bravura");
    EXPECT_TRUE(fw::EnumFontFamilies("Bravura").empty());
    EXPECT_EQ(fw::ResolvedFamily("Bravura"), "DejaVu Sans");
}

// Signs and lines of one colour may go into the page together, but never past paint of another
// colour: two black note heads and a thick black line, then a white rectangle over the first
// head and the line's left part, then a third head on the white. As pdftoppm draws the page at
// 100 dpi (18-point margins, the page in 600ths of an inch): the covered head and line part are
// white, the second head, the line's right part and the head drawn on the white are black.
TEST(PrinterPages, PaintOfAnotherColourCoversWhatWasDrawnBefore) {
    if (!testsupport::Installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    fw::EnsureGraphics();
    ASSERT_TRUE(fw::MusicFontAvailable());
    ASSERT_STREQ(fw::MusicGlyphName(0x74), "noteheadBlack");
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/order.pdf";
    {
        CPrinterDC pdc;
        ASSERT_TRUE(pdc.CreatePdf(path, 600));
        ASSERT_TRUE(pdc.StartDoc("order"));
        ASSERT_TRUE(pdc.StartPage());
        LOGFONT lf{};
        lf.lfHeight = -600;
        std::strcpy(lf.lfFaceName, fw::kMusicFaceName);
        CFont music;
        music.CreateFontIndirect(lf);
        pdc.SelectObject(&music);
        pdc.SetBkMode(TRANSPARENT);
        pdc.SetTextAlign(TA_BASELINE);
        const char head = char(0x74);
        pdc.TextOut(600, 1000, &head, 1);
        pdc.TextOut(1500, 1000, &head, 1);
        CPen thick(PS_SOLID, 60, RGB(0, 0, 0));
        pdc.SelectObject(&thick);
        pdc.MoveTo(600, 2000);
        pdc.LineTo(2400, 2000);
        const RECT cover{500, 800, 1000, 2100};
        pdc.FillSolidRect(&cover, RGB(255, 255, 255));
        pdc.TextOut(700, 1500, &head, 1);
        ASSERT_TRUE(pdc.EndPage());
        ASSERT_TRUE(pdc.EndDoc());
    }
    std::string out;
    ASSERT_EQ(testsupport::Shell("pdftoppm -r 100 -png '" + path + "' '" + dir.path() + "/order'", &out), 0) << out;
    CBitmap page;
    ASSERT_TRUE(page.LoadFile(dir.path() + "/order-1.png"));
    // A point of the page in 600ths of an inch, in the picture's pixels.
    const auto px = [](int v) { return int((18 + v * 72.0 / 600) * 100 / 72 + 0.5); };
    const auto grey = [&](int x, int y) { return int(GetGValue(page.GetPixel(px(x), px(y)))); };
    // A head's middle: a little right of its origin, on its baseline.
    EXPECT_GT(grey(660, 1000), 192) << "the first head, covered";
    EXPECT_LT(grey(1560, 1000), 64) << "the second head";
    EXPECT_GT(grey(800, 2000), 192) << "the line under the white";
    EXPECT_LT(grey(2000, 2000), 64) << "the line's right part";
    EXPECT_LT(grey(760, 1500), 64) << "the head drawn on the white";
}
