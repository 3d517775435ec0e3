// Texts typed straight onto the page: the text tool's click opens the rich-text editor over the
// page pane, the keys and the Edit and style commands reach it, and ending entry stores a bar,
// system or page text with its style runs and line table (or one font) as one undo step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "framework/CmdUI.h"
#include "framework/CodePage.h"
#include "framework/Cursor.h"
#include "framework/Input.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Text.h"
#include "model/TextTask.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "view/ToolState.h"

namespace {

// Tests write their Chinese literals in UTF-8, while the editor and the stored records hold code
// page bytes, so both input and expected text go through here. Each Chinese character used below
// takes two bytes after conversion.
std::string Cp(const char* utf8) { return fw::FromUtf8(utf8); }

// mkstemp creates the file as well as choosing its name. The descriptor is closed at once because
// only the path is wanted, and the test that asks for it removes the file.
std::string SavedPath() {
    char temp[] = "/tmp/textentry-XXXXXX";
    const int fd = mkstemp(temp);
    close(fd);
    return temp;
}

// The text items of a track's bar.
std::vector<CText*> TrackTexts(CScore* score, int track, int bar) {
    // The pointers lead to the score's own items and are not copies, so tests fetch the list again
    // after an undo, a redo or a new edit. The type code is checked before the cast, since a bar
    // holds other kinds of item too.
    std::vector<CText*> out;
    trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
        if (it->TypeCode() == CText::kTypeCode) out.push_back(reinterpret_cast<CText*>(it));
    });
    return out;
}

std::string TextOf(const CText* t) { return std::string(t->GetText()); }

}  // namespace

// Fixture for typing on the page: a one-page score, its first pane, the text tool chosen and the
// default fonts set. Tests click through ClickAt or Open, type into Editor(), end entry with Key
// and read the result from the score.
class TextEntry : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Each test's clicks lie far in time from the last test's, so none pairs with one of
        // them into a double click.
        static DWORD start = 1000;
        // The static value outlives each fixture object, so the first test starts at 101000 ms,
        // the second at 201000 ms and so on.
        start += 100000;
        fw::clocktest::SetManual(start);
        Open(1, 0);
        score = doc->GetScore();
        pane = view->GetPane(0);
        // The tool state and the preferences are globals shared by the tests, so they are set
        // again here. Button 0 is the palette item for a bar text.
        g_toolState.tool = ToolState::kText;
        g_toolState.button = 0;
        g_preferences.SetDefaultFonts();
    }
    // The pane point over bar `bar` at a staff position of the first track.
    POINT At(int bar, int fraction, int staffPosition) {
        // The bar fraction gives x and the staff position gives y, and subtracting the paper's
        // corner turns both into pane coordinates. The paper is always that of page 0, so the bar
        // must lie on that page.
        CBar* b = score->GetBar(bar);
        CStaff* staff = b->GetLine()->GetStaff(0);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(fraction) - paper.left), LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    void ClickAt(POINT p) {
        // The pointer comes from elsewhere, so the hover runs at the point.
        fw::uitest::Move(pane, int(p.x) + 7, int(p.y) + 5);
        fw::uitest::Move(pane, int(p.x), int(p.y));
        fw::uitest::Click(pane, int(p.x), int(p.y));
        // The posted input has to be handled before a test looks at the editor or the score.
        fw::uitest::RunUntilIdle();
    }
    // Null before the click and again once entry has ended, because it is looked up through the
    // document's task each time. A pointer kept from an earlier call must not be used after entry
    // ends.
    CTextEdit* Editor() { return doc->textTask ? doc->textTask->Editor() : nullptr; }
    // A click above bar 0, then the text typed.
    void Open(const char* text, POINT p = POINT{-1, -1}) {
        // A negative x stands for no point given. The default lies in bar 0 at staff position 12,
        // above the staff.
        if (p.x < 0) p = At(0, 100, 12);
        ClickAt(p);
        // A fatal assertion in a helper leaves only the helper, so the test itself carries on
        // after a failure here.
        ASSERT_NE(Editor(), nullptr) << "the click opens the editor";
        // An empty string opens the editor and types nothing, for tests that fill it by other
        // means.
        if (*text) fw::uitest::Type(Editor(), text);
        fw::uitest::RunUntilIdle();
    }
    // Both Enter keys send VK_RETURN, and only the keypad flag tells them apart. The key goes to
    // the editor, so entry must be open.
    void Key(int vk, bool keypad = false) {
        ASSERT_NE(Editor(), nullptr);
        fw::uitest::Key(Editor(), vk, fw::uitest::kNone, keypad);
        fw::uitest::RunUntilIdle();
    }
    using ViewTest::Open;

    // Belongs to the document; set in SetUp once the document is open.
    CScore* score = nullptr;
    CPagePane* pane = nullptr;
};

TEST_F(TextEntry, ATypedLineInOneFontIsOneSingleFontTextAndOneUndoStep) {
    Open("Allegro");
    EXPECT_EQ(Editor()->Text(), "Allegro");
    EXPECT_EQ(doc->GetUndoCount(), 1) << "the task is on the undo list from the click";
    Key(VK_ESCAPE);
    EXPECT_EQ(doc->textTask, nullptr) << "Esc ends entry";
    EXPECT_EQ(pane->textEditor, nullptr);
    const std::vector<CText*> texts = TrackTexts(score, 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    const CText* t = texts[0];
    EXPECT_EQ(TextOf(t), "Allegro");
    EXPECT_TRUE(t->IsSingleFont());
    EXPECT_EQ(t->GetKind(), CText::kBarText);
    // Seven letters and the zero make 8 bytes, which is even already, so no padding is added.
    EXPECT_EQ(t->GetTextLength(), 8) << "bytes with the zero, even";
    // After the fixed part come the 8 text bytes and then 6 bytes for the single FontRef, which
    // takes the place of the run and line tables.
    EXPECT_EQ(t->RecordSizeField(), CText::kFixedSize + 8 + 6);
    EXPECT_EQ(t->GetSingleFont().size, g_preferences.Font(0).size) << "the palette's font, in score units";
    EXPECT_GT(t->GetWidth(), 0);
    EXPECT_GT(t->GetHeight(), 0);
    EXPECT_LT(t->GetY(), 0) << "above the staff's middle";
    EXPECT_TRUE(t->CheckLayout());
    EXPECT_EQ(doc->GetUndoCount(), 1);
    // The whole entry is one step: one undo takes the text out of the bar's live items and one
    // redo brings it back.
    doc->Undo();
    EXPECT_TRUE(TrackTexts(score, 0, 0).empty());
    doc->Redo();
    EXPECT_EQ(TrackTexts(score, 0, 0).size(), 1u);
}

TEST_F(TextEntry, KeypadEnterEndsEntryAndTheMainEnterBreaksTheLine) {
    Open("ab");
    Key(VK_RETURN);
    ASSERT_NE(Editor(), nullptr) << "the main Enter keeps entry open";
    fw::uitest::Type(Editor(), "cde");
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(Editor()->GetLineCount(), 2);
    Key(VK_RETURN, true);
    EXPECT_EQ(doc->textTask, nullptr) << "keypad Enter ends entry";
    const std::vector<CText*> texts = TrackTexts(score, 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    CText* t = texts[0];
    EXPECT_EQ(TextOf(t), "ab\rcde") << "a line break is stored as a carriage return, no line feed";
    EXPECT_FALSE(t->IsSingleFont()) << "a second line gives the tables";
    ASSERT_TRUE(t->CheckLayout());
    EXPECT_EQ(t->GetRunCount(), 1);
    ASSERT_EQ(t->GetLineCount(), 2);
    // Word 0 of a line entry is the index of its first character, word 2 its height and word 3 its
    // ascent. Here a and b are characters 0 and 1 and the break is 2, so the second line starts at
    // 3.
    EXPECT_EQ(t->GetLineWord(0, 0), 0);
    EXPECT_EQ(t->GetLineWord(1, 0), 3) << "the second line starts past the break";
    EXPECT_GT(t->GetLineWord(0, 2), 0) << "height";
    EXPECT_GT(t->GetLineWord(0, 3), 0) << "ascent";
    EXPECT_LE(t->GetLineWord(0, 3), t->GetLineWord(0, 2));
}

TEST_F(TextEntry, BoldFromTheStyleCommandGivesASecondRunCountedInCharacters) {
    Open("");
    fw::uitest::Type(Editor(), Cp("快板ab").c_str());
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(Editor()->GetTextLength(), 4) << "a double-byte character is one";
    // Positions count characters, not bytes: 2 to 4 covers "ab", although those letters start at
    // byte 4.
    Editor()->SetSel(2, 4);
    doc->OnCommandRange(CTextEdit::kBold);
    EXPECT_EQ(doc->textTask->lastCommand, CTextEdit::kBold);
    // The style bar's state follows the caret.
    Editor()->SetSel(3, 3);
    doc->OnCommandRange(CTextEdit::kAlignCentre);
    EXPECT_EQ(doc->textTask->alignment, 1);
    EXPECT_EQ(doc->textTask->styleBits, FontRef::kBold);
    std::vector<std::uint8_t> styled;
    int alignment = -1;
    Editor()->GetStyledText(styled, &alignment);
    EXPECT_EQ(alignment, 1);
    const std::string text = Cp("快板ab");
    // The smallest buffer that makes sense: a 2-byte length, 6 bytes of text and a 2-byte run
    // count.
    ASSERT_GE(styled.size(), 2 + 6u + 2);
    std::int16_t length = 0, runs = 0;
    // The buffer holds a 16-bit text length, the text with its zero, a 16-bit run count and then
    // the runs. A run is the 16-bit index of its first character followed by a FontRef, 8 bytes
    // together. The fields are copied out with memcpy because their places in the byte vector are
    // not those of typed objects.
    std::memcpy(&length, styled.data(), 2);
    // The two Chinese characters take 4 bytes, "ab" takes 2 and the zero makes 7, so one padding
    // byte brings the length to 8.
    EXPECT_EQ(length, 8) << "6 bytes and the zero, even";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(styled.data() + 2)), text);
    std::memcpy(&runs, styled.data() + 2 + length, 2);
    ASSERT_EQ(runs, 2);
    std::int16_t second = 0;
    // Skips the length word, the text, the run count and the first 8-byte run to reach the second
    // run's start index.
    std::memcpy(&second, styled.data() + 2 + length + 2 + 8, 2);
    EXPECT_EQ(second, 2) << "the bold run starts at the third character";
    FontRef bold{};
    std::memcpy(&bold, styled.data() + 2 + length + 2 + 8 + 2, sizeof bold);
    EXPECT_EQ(bold.style, FontRef::kBold);

    Key(VK_ESCAPE);
    const std::vector<CText*> texts = TrackTexts(score, 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    CText* t = texts[0];
    EXPECT_EQ(TextOf(t), text);
    ASSERT_FALSE(t->IsSingleFont());
    ASSERT_EQ(t->GetRunCount(), 2);
    EXPECT_EQ(t->GetRunOffset(0), 0);
    // The stored record keeps the offset in characters as well: 2 here, not byte 4.
    EXPECT_EQ(t->GetRunOffset(1), 2);
    EXPECT_EQ(t->GetRunFont(1).style, FontRef::kBold);
    EXPECT_EQ(t->GetAlignment(), 1);
    EXPECT_EQ(t->GetLineCount(), 1);
    // Drawn without trouble.
    pane->InvalidateAll();
    fw::uitest::RunUntilIdle();
}

TEST_F(TextEntry, EachCharactersFontIsWhatTheCaretBeforeItReports) {
    // Three paragraphs, the second empty, runs of three fonts, bold across the first break: the
    // run table reads each character's font without moving the caret, and every place's font is
    // the one the caret put there reports.
    Open("ab");
    // The caret is at the end of "ab", so the replacement is added there. The characters are then
    // a 0, b 1, the breaks 2 and 3, c 4, d 5, e 6 and f 7.
    Editor()->ReplaceSel("\r\rcdef");
    ASSERT_EQ(Editor()->GetTextLength(), 8) << "ab, two breaks, cdef";
    // The end is not included: 1 to 5 takes b, both breaks and c, and leaves d as typed.
    Editor()->SetSel(1, 5);
    Editor()->SetSelectionFont(FontRef{0, 20, FontRef::kBold, 0});
    Editor()->SetSel(6, 7);
    Editor()->SetSelectionFont(FontRef{0, 14, FontRef::kItalic, 0});
    // A selection that is not empty is left in place, so that a table reader which moved the caret
    // and failed to put the selection back would be noticed below.
    Editor()->SetSel(2, 3);
    std::vector<std::uint8_t> styled;
    Editor()->GetStyledText(styled, nullptr);
    int start = -1, end = -1;
    Editor()->GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3) << "the selection stays";
    // a b | | c d e f: b, both breaks and c bold at 20, e italic at 14, the rest as typed. A run
    // found at caret i starts at character i - 1 (the caret reports the character before it), so
    // the walk goes to the caret past the last character, which finds f's run.
    std::int16_t length = 0, runs = 0;
    std::memcpy(&length, styled.data(), 2);
    std::memcpy(&runs, styled.data() + 2 + length, 2);
    ASSERT_EQ(runs, 5);
    const int firsts[5] = {0, 1, 5, 6, 7};
    const int styles[5] = {0, FontRef::kBold, 0, FontRef::kItalic, 0};
    FontRef fonts[5]{};
    for (int r = 0; r < runs; ++r) {
        // Run r lies r times 8 bytes past the run count, as each run is a 2-byte index and a
        // FontRef.
        const std::uint8_t* run = styled.data() + 2 + length + 2 + r * (2 + sizeof(FontRef));
        std::int16_t first = 0;
        std::memcpy(&first, run, 2);
        std::memcpy(&fonts[r], run + 2, sizeof(FontRef));
        EXPECT_EQ(first, firsts[r]) << "run " << r;
        EXPECT_EQ(fonts[r].style, styles[r]) << "run " << r;
    }
    EXPECT_EQ(fonts[1].size, 20);
    EXPECT_EQ(fonts[3].size, 14);
    EXPECT_EQ(std::memcmp(&fonts[2], &fonts[0], sizeof(FontRef)), 0) << "d as typed";
    EXPECT_EQ(std::memcmp(&fonts[4], &fonts[0], sizeof(FontRef)), 0) << "f as typed";
    // Eight characters have nine caret places, so the loop includes 8, the place past the last
    // character.
    for (int i = 0; i <= 8; ++i) {
        Editor()->SetSel(i, i);
        EXPECT_EQ(Editor()->GetFormatAt(i), Editor()->GetCaretFormat()) << "place " << i;
    }
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, ChineseTextSurvivesSaveAndLoadByteForByte) {
    Open(Cp("Allegro 快板").c_str());
    Key(VK_ESCAPE);
    ASSERT_EQ(TrackTexts(score, 0, 0).size(), 1u);
    const std::string path = SavedPath();
    ASSERT_TRUE(doc->WriteNative(path.c_str()));
    // A second document reads the file from scratch, so nothing held in memory by the first one
    // can hide a loss.
    CZelDoc again;
    ASSERT_TRUE(again.OnOpenDocument(path.c_str()));
    const std::vector<CText*> texts = TrackTexts(again.GetScore(), 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(TextOf(texts[0]), Cp("Allegro 快板"));
    // "Allegro " is 8 bytes, the two Chinese characters are 4 and the zero makes 13, which is
    // padded to 14.
    EXPECT_EQ(texts[0]->GetTextLength(), 14);
    std::remove(path.c_str());
}

TEST_F(TextEntry, ANewTextLeftEmptyLeavesNoRecordAndNoUndoEntry) {
    Open("x");
    Key(VK_BACK);
    EXPECT_EQ(Editor()->GetTextLength(), 0);
    Key(VK_ESCAPE);
    EXPECT_TRUE(TrackTexts(score, 0, 0).empty());
    // The click had put the task on the undo list, so ending an empty new text has to take that
    // entry off again.
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(doc->textTask, nullptr);
}

TEST_F(TextEntry, AClickOnTheTextReopensItAndErasingItAllRemovesItUndoably) {
    Open("ab");
    Key(VK_RETURN);
    fw::uitest::Type(Editor(), "cd");
    doc->OnCommandRange(CTextEdit::kAlignRight);
    doc->OnCommandRange(CTextEdit::kBackground);
    Key(VK_ESCAPE);
    ASSERT_EQ(TrackTexts(score, 0, 0).size(), 1u);
    CText* t = TrackTexts(score, 0, 0)[0];
    EXPECT_TRUE(t->IsOpaque());
    EXPECT_EQ(t->GetAlignment(), 2);
    // The text's own place: its top-left inside.
    CStaff* staff = score->GetBar(0)->GetLine()->GetStaff(0);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    // A point on the second line.
    const POINT inside{LONG(score->GetBar(0)->FractionToX(t->PositionField()) + staff->ScaleOffset(t->GetX()) + 3 - paper.left),
                       LONG(staff->OffsetToY(t->GetY()) + staff->ScaleOffset(t->GetLineWord(0, 2)) + 4 - paper.top)};
    ClickAt(inside);
    ASSERT_NE(Editor(), nullptr) << "a click on the text reopens it";
    EXPECT_EQ(Editor()->Text(), "ab\rcd");
    int caret = -1, end = -1;
    Editor()->GetSel(caret, end);
    // In "ab" break "cd" the second line starts at character 3, so any smaller place would be on
    // the first line.
    EXPECT_GE(caret, 3) << "the caret lands on the clicked line";
    EXPECT_EQ(Editor()->GetAlignment(), 2);
    EXPECT_EQ(Editor()->background, 1);
    // One step for creating the text and one for the edit now open.
    EXPECT_EQ(doc->GetUndoCount(), 2);
    // An end of -1 reaches to the end of the text, so this selects everything.
    Editor()->SetSel(0, -1);
    doc->OnCommandRange(CTextEdit::kClear);
    Key(VK_ESCAPE);
    EXPECT_TRUE(TrackTexts(score, 0, 0).empty()) << "an emptied text goes";
    // Erasing an existing text counts as a change and keeps its step, unlike a new text that was
    // left empty.
    EXPECT_EQ(doc->GetUndoCount(), 2);
    doc->Undo();
    ASSERT_EQ(TrackTexts(score, 0, 0).size(), 1u);
    EXPECT_EQ(TextOf(TrackTexts(score, 0, 0)[0]), "ab\rcd");
}

TEST_F(TextEntry, AnExistingTextEditedPastTheLimitKeepsItsRecord) {
    Open("keep");
    Key(VK_ESCAPE);
    CText* t = TrackTexts(score, 0, 0)[0];
    // A copy of the whole record, so the comparison at the end covers the header and fonts as well
    // as the characters.
    const std::vector<std::uint8_t> before(t->Bytes(), t->Bytes() + t->RecordSizeField());
    // Reopened through the double click's entry, then filled past 2,048 characters.
    doc->currentPane = pane;
    ASSERT_TRUE(StartTextEntry(*t));
    ASSERT_NE(Editor(), nullptr);
    Editor()->SetAllText(std::string(2049, 'x').c_str());
    // The capture has to be in place before the editor closes, because closing is what brings up
    // the message box.
    fw::msgboxtest::Capture boxes;
    pane->CloseTextEditor();
    ASSERT_EQ(boxes.shown().size(), 1u) << "the user is told";
    EXPECT_NE(boxes.shown()[0].text.find("2048"), std::string::npos);
    const std::vector<CText*> texts = TrackTexts(score, 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(texts[0]->Bytes(), texts[0]->Bytes() + texts[0]->RecordSizeField()), before);
    EXPECT_EQ(doc->GetUndoCount(), 1) << "the refused edit leaves no undo step";
}

TEST_F(TextEntry, ATextOfMoreThan1024LinesIsRefused) {
    Open("");
    std::string text;
    for (int i = 0; i < 1025; ++i) text += "a\r";
    Editor()->SetAllText(text.c_str());
    EXPECT_GT(Editor()->GetLineCount(), 1024);
    Key(VK_ESCAPE);
    EXPECT_TRUE(TrackTexts(score, 0, 0).empty());
    // A refused new text leaves neither a record nor its undo entry, whereas a refused edit of an
    // existing text leaves the earlier record standing.
    EXPECT_EQ(doc->GetUndoCount(), 0);
}

// The text palette's items: 0 a bar text of the clicked track, 1 and 2 system texts in the bar's
// own items (2 framed), 3 a page text.
TEST_F(TextEntry, ThePaletteItemPlacesTheTextByKind) {
    // The loop value serves both as the palette button and as the kind expected in the stored
    // text.
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        g_toolState.button = std::int16_t(kind);
        const int pageTexts = score->GetPageTextArray()->GetCount();
        // Each text goes to its own height, at staff positions 14, 18, 22 and 26, because a click
        // that lands on an existing text would reopen it.
        Open("Tx", At(0, 200, 14 + kind * 4));
        Key(VK_ESCAPE);
        std::vector<CText*> found;
        if (kind == 0) found = TrackTexts(score, 0, 0);
        if (kind == 1 || kind == 2) {
            CItemArray* items = score->GetBar(0)->GetItemArray();
            for (int i = 0; items && i < items->GetCount(); ++i) {
                auto* it = static_cast<CBarItem*>(items->GetAt(i));
                // The kind is compared as well as the type code: in the third round the system
                // text of the second round is still in the same array.
                if (it->TypeCode() == CText::kTypeCode && !it->IsRemoved() && reinterpret_cast<CText*>(it)->GetKind() == kind)
                    found.push_back(reinterpret_cast<CText*>(it));
            }
        }
        if (kind == 3) {
            ASSERT_EQ(score->GetPageTextArray()->GetCount(), pageTexts + 1);
            // The page text is expected at the end of the array, so its index is the count taken
            // before the click.
            found.push_back(reinterpret_cast<CText*>(score->GetPageTextArray()->GetAt(pageTexts)));
            EXPECT_EQ(found.back()->TypeCode(), CText::kPageTypeCode);
            EXPECT_EQ(found.back()->GetPageNumber(), 0);
            EXPECT_GT(found.back()->GetY(), 0) << "below the printable top";
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->GetKind(), kind);
        EXPECT_EQ(found[0]->IsSystemText(), kind == 1 || kind == 2);
        EXPECT_EQ(found[0]->IsFramed(), kind == 2);
        EXPECT_TRUE(found[0]->CheckLayout());
    }
    EXPECT_EQ(doc->GetUndoCount(), 4);
    for (int i = 0; i < 4; ++i) doc->Undo();
    EXPECT_TRUE(TrackTexts(score, 0, 0).empty());
}

TEST_F(TextEntry, TheEditMenuReachesTheEditor) {
    Open("abc");
    Editor()->SetSel(0, 3);
    doc->OnCommandRange(CTextEdit::kCopy);
    // Puts the caret after the copied letters and drops the selection, so the paste adds to the
    // text and does not replace it.
    Editor()->SetSel(3, 3);
    CCmdUI paste(CTextEdit::kPaste);
    // Asks only whether the command is available; nothing is pasted until the command itself is
    // sent below.
    doc->textTask->OnUpdateCommand(&paste);
    EXPECT_TRUE(paste.enabled) << "the clipboard holds the copy";
    doc->OnCommandRange(CTextEdit::kPaste);
    EXPECT_EQ(Editor()->Text(), "abcabc");
    CCmdUI undo(CTextEdit::kUndo);
    doc->textTask->OnUpdateCommand(&undo);
    EXPECT_TRUE(undo.enabled);
    // While entry is open the undo command goes to the editor and takes back the paste, not the
    // text's creation.
    doc->OnCommandRange(CTextEdit::kUndo);
    EXPECT_EQ(Editor()->Text(), "abc") << "the editor's own undo";
    EXPECT_EQ(doc->GetUndoCount(), 1) << "the score's undo list is untouched";
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, TypingGrowsTheRightEdgeOnly) {
    Open("a");
    RECT before{};
    Editor()->GetWindowRect(&before);
    fw::uitest::Type(Editor(), "bcdefgh");
    fw::uitest::RunUntilIdle();
    RECT after{};
    Editor()->GetWindowRect(&after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_GT(after.right, before.right + 20);
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, EdgeZonesGiveTheirCursorsAndTheTopLeftCornerDragsTwoEdges) {
    Open("abcdef");
    CTextEdit* e = Editor();
    RECT c{};
    e->GetClientRect(&c);
    const int w = int(c.right), h = int(c.bottom);
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    struct Zone {
        POINT at;
        int zone;
    } zones[] = {
        {{0, h / 2}, CTextEdit::kLeftEdge},    {{w - 1, h / 2}, CTextEdit::kRightEdge},
        {{w / 2, 0}, CTextEdit::kTopEdge},     {{w / 2, h - 1}, CTextEdit::kBottomEdge},
        {{0, 0}, CTextEdit::kTopLeft},         {{w - 1, 0}, CTextEdit::kTopRight},
        {{0, h - 1}, CTextEdit::kBottomLeft},  {{w - 1, h - 1}, CTextEdit::kBottomRight},
        {{w / 2, h / 2}, CTextEdit::kInside},
    };
    for (const Zone& z : zones) EXPECT_EQ(e->HitZoneAt(z.at), z.zone) << z.at.x << "," << z.at.y;
    RECT before{};
    e->GetWindowRect(&before);
    // The page under the frame's bottom line, before, while and after the drag.
    RECT inPane = before;
    pane->ScreenToClient(&inPane);
    // A strip one pixel high on the frame's bottom line, 20 pixels longer at each end. The
    // top-left drag shifts the frame's left end by at most 12 pixels, so the strip still covers
    // it.
    const RECT bottomLine{inPane.left - 20, inPane.bottom - 1, inPane.right + 20, inPane.bottom};
    const std::vector<COLORREF> page = Pixels(pane, bottomLine);
    std::vector<COLORREF> whileDragging;
    fw::uitest::Press(e, 0, 0);
    fw::uitest::Move(e, -5, -3);
    // The pixels are read between two moves, after the press and before the release, so the drag
    // is still going on.
    fw::uitest::Call([&] { whileDragging = Pixels(pane, bottomLine); });
    fw::uitest::Move(e, -12, -9);
    fw::uitest::Release(e, -12, -9);
    fw::uitest::RunUntilIdle();
    EXPECT_GT(Differ(whileDragging, page), 10) << "the frame is drawn inverted while the button is down";
    EXPECT_EQ(Differ(Pixels(pane, bottomLine), page), 0) << "and taken away again";
    ASSERT_EQ(Editor(), e);
    RECT after{};
    e->GetWindowRect(&after);
    // The edges follow the pointer's distance from the press, 12 and 9 pixels, and the earlier
    // move of 5 and 3 is not added to it.
    EXPECT_EQ(after.left, before.left - 12);
    EXPECT_EQ(after.top, before.top - 9);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // The caret still works inside.
    fw::uitest::Type(e, "g");
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(e->Text().size(), 7u);
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, SelectionFontAndCaretFontRoundTripEverySize) {
    Open("ab");
    // Neighbouring sizes such as 9 to 14 are in the list so that a conversion which rounds to the
    // next size shows up.
    for (int size : {1, 6, 7, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36, 48, 72, 96, 127}) {
        FontRef f{0, std::uint16_t(size), FontRef::kItalic, 0};
        Editor()->SetSel(0, -1);
        Editor()->SetSelectionFont(f);
        // A caret between the two letters reports the font of the a before it, which the call
        // above has just set.
        Editor()->SetSel(1, 1);
        FontRef back{};
        Editor()->GetCaretFont(back);
        EXPECT_EQ(back.size, size);
        EXPECT_EQ(back.face, 0);
        EXPECT_EQ(back.style, FontRef::kItalic);
    }
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, ALyricEditorGrowsOnBothSides) {
    // This editor is made directly on the pane and does not belong to the document's text task, so
    // Editor() does not return it.
    CTextEdit e;
    ASSERT_TRUE(e.Init(RECT{200, 100, 210, 120}, pane, 0, true));
    e.ShowWindow(SW_SHOW);
    e.SetSelectionFont(FontRef{0, 16, 0, 0});
    e.SetAllText("syllable");
    e.FitWidth();
    RECT r{};
    e.GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, and the starting rectangle was given in the pane's,
    // so they are converted before comparing.
    pane->ScreenToClient(&r);
    EXPECT_LT(r.left, 190);
    EXPECT_GT(r.right, 220);
    // The starting rectangle runs from 200 to 210, so its middle is 205. The tolerance of 1 allows
    // for an odd growth in width.
    EXPECT_NEAR((r.left + r.right) / 2.0, 205.0, 1.0) << "the middle stays";
}

TEST_F(TextEntry, ASecondLineAsksForARectangleOfTwoLines) {
    Open("ab");
    RECT one{};
    Editor()->GetWindowRect(&one);
    Key(VK_RETURN);
    fw::uitest::Type(Editor(), "cd");
    fw::uitest::RunUntilIdle();
    RECT two{};
    Editor()->GetWindowRect(&two);
    EXPECT_EQ(two.top, one.top);
    EXPECT_GE(two.bottom - two.top, 2 * (one.bottom - one.top) - 2) << "the request to resize gave it room";
    Key(VK_ESCAPE);
}

TEST_F(TextEntry, TheStyleBarsFontAndSizeGoToTheSelection) {
    Open("Lento");
    CTextTask* task = doc->textTask;
    Editor()->SetSel(0, -1);
    // The size is set in the task's own font field and then applied, which sends it to the
    // selected text.
    task->font.size = 24;
    task->ApplyFont();
    EXPECT_EQ(task->font.size, 24) << "the caret's font read back in score units";
    Key(VK_ESCAPE);
    const std::vector<CText*> texts = TrackTexts(score, 0, 0);
    ASSERT_EQ(texts.size(), 1u);
    // The new size covers the whole text, so there is still only one run on one line and the
    // record keeps the single-font form.
    ASSERT_TRUE(texts[0]->IsSingleFont());
    EXPECT_EQ(texts[0]->GetSingleFont().size, 24);
    EXPECT_EQ(CWnd::GetFocus(), static_cast<CWnd*>(view)) << "the keys go to the score window again";
}
