// Printed PDF files as a reader sees them: each page drawn by poppler's pdftoppm at 400 dpi and
// reduced to 100, so that a sign a reader puts on whole pixels moves by a quarter pixel at most
// and what stays is where the sign is and what it looks like. The tests that print a score
// (zelrender --pdf, and File > Print to the PDF entry in the running program) compare these
// pictures with their references.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Gdi.h"

namespace testsupport {

// A shell command's exit status (-1 when it did not exit by itself), its output and errors
// appended to out.
inline int Shell(const std::string& command, std::string* out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) *out += buffer;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Installed(const char* tool) {
    std::string out;
    return Shell(std::string("command -v ") + tool, &out) == 0;
}

// The pictures pdftoppm draws of every page at 400 dpi, in page order.
inline std::vector<std::string> PagePictures(const std::string& pdf, const std::string& dir, const std::string& stem) {
    std::string out;
    EXPECT_EQ(Shell("pdftoppm -r 400 -png '" + pdf + "' '" + dir + "/" + stem + "'", &out), 0) << out;
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + "-", 0) == 0 && entry.path().extension() == ".png") pages.push_back(entry.path().string());
    }
    // pdftoppm numbers pages with as many digits as the last one has.
    std::sort(pages.begin(), pages.end());
    return pages;
}

// The picture at a quarter of its resolution, each pixel the mean of its 4 x 4 square.
inline void Reduce(const CBitmap& big, CBitmap& small) {
    constexpr int k = 4;
    const SIZE size = big.GetSize();
    ASSERT_TRUE(small.CreateBitmap(size.cx / k, size.cy / k));
    for (int y = 0; y < size.cy / k; ++y)
        for (int x = 0; x < size.cx / k; ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    const COLORREF c = big.GetPixel(x * k + i, y * k + j);
                    r += GetRValue(c);
                    g += GetGValue(c);
                    b += GetBValue(c);
                }
            small.SetPixel(x, y, RGB((r + 8) / 16, (g + 8) / 16, (b + 8) / 16));
        }
}

// The first page of a printed file as the reduced picture, false when it could not be drawn.
inline bool FirstPagePicture(const std::string& pdf, const std::string& dir, const std::string& stem, CBitmap& picture) {
    const std::vector<std::string> pages = PagePictures(pdf, dir, stem);
    if (pages.empty()) return false;
    CBitmap drawn;
    if (!drawn.LoadFile(pages.front())) return false;
    Reduce(drawn, picture);
    return true;
}

// The steps of a score of tuplets to print, each entered as the note tool enters it: a triplet
// of quarters with its number (bar 1), a triplet of eighths whose beam carries the number (bar 2)
// and a triplet of half notes (bar 3). Printed, every "3" stands at the size the screen draws it,
// about a staff space high, over its notes.
inline std::string PrintedTupletsSteps(const std::string& out) {
    return "new 1\n"
           "enter note 0 0 0 -2 3 tuplet=3:2\nenter note 0 0 320 -1 3 tuplet=3:2\nenter note 0 0 640 0 3 tuplet=3:2\n"
           "enter note 0 1 0 -2 4 tuplet=3:2\nenter note 0 1 160 -1 4 tuplet=3:2\nenter note 0 1 320 0 4 tuplet=3:2\n"
           "enter note 0 2 0 -3 2 tuplet=3:2\nenter note 0 2 640 -1 2 tuplet=3:2\nenter note 0 2 1280 1 2 tuplet=3:2\n"
           "paint\nsave " +
           out + "\n";
}

}  // namespace testsupport
