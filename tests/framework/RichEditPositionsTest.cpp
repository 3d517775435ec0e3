// The rich-text control's points of many characters at once (what the lyric window measures its
// syllables with) against the cursor's point for each one: paragraphs longer than the view in
// three sizes and two weights, the text's end and indices past both ends, with the text scrolled
// down and across and not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/RichEdit.h"
#include "framework/UiTest.h"
#include "framework/Window.h"

namespace {

// Every index from one before the text to one past its end.
std::vector<int> EveryIndex(const CRichEditCtrl& edit) {
    std::vector<int> all;
    for (int i = -1; i <= edit.GetTextLength() + 1; ++i) all.push_back(i);
    return all;
}

void ExpectEachPointTheCursors(const CRichEditCtrl& edit, const char* how) {
    const std::vector<int> indices = EveryIndex(edit);
    const std::vector<POINT> points = edit.PosFromChars(indices);
    ASSERT_EQ(points.size(), indices.size()) << how;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const POINT one = edit.PosFromChar(indices[k]);
        EXPECT_EQ(points[k].x, one.x) << how << ", character " << indices[k];
        EXPECT_EQ(points[k].y, one.y) << how << ", character " << indices[k];
    }
}

}  // namespace

TEST(RichEditPositionsTest, ManyCharactersAtOnceLieWhereTheCursorFindsEachOne) {
    fw::uitest::Session session;
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 140}, nullptr, 0));
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, RECT{6, 4, 206, 84}, &top, 10));
    std::string verse;
    for (int i = 0; i < 6; ++i) verse += i % 2 ? "Hap-py birth-day " : "sing a song ";
    std::string text = verse;
    for (int line = 1; line < 8; ++line) text += "\r" + verse;
    edit.SetText(text.c_str());
    // Words of the first and second lines larger and bold, a few of the first smaller.
    fw::CharFormat large = edit.GetFormatAt(0);
    large.twips = 360;
    large.effects = fw::CharFormat::kBold;
    edit.SetSel(30, 70);
    edit.SetSelectionFormat(large);
    fw::CharFormat small = edit.GetFormatAt(0);
    small.twips = 160;
    edit.SetSel(4, 12);
    edit.SetSelectionFormat(small);
    edit.SetSel(0, 0);
    fw::uitest::RunUntilIdle();
    const POINT end = edit.PosFromChar(edit.GetTextLength()), first = edit.PosFromChar(0);
    ASSERT_GT(end.y, first.y + 80) << "the lines run past the view's foot";
    ASSERT_GT(end.x, first.x + 200) << "and past its right edge";
    ExpectEachPointTheCursors(edit, "at the top");

    // The caret at the end scrolls the text up and to the left.
    edit.SetSel(edit.GetTextLength(), edit.GetTextLength());
    fw::uitest::RunUntilIdle();
    ASSERT_LT(edit.PosFromChar(0).y, first.y) << "scrolled down";
    ASSERT_LT(edit.PosFromChar(0).x, first.x) << "scrolled across";
    ExpectEachPointTheCursors(edit, "scrolled to the end");

    EXPECT_TRUE(edit.PosFromChars({}).empty());
}
