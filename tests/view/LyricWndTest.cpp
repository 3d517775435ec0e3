// The lyric window: a verse written as running text and flowed onto the notes of a voice, one
// syllable per note, in one undo step; loaded back with a space for every note without one;
// deleted; the Japanese rule of faces marked Japanese; Chinese syllables through a file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/Lyric.h"
#include "model/LyricFlow.h"
#include "view/LyricWnd.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "platform/FontMap.h"
#include "view/ToolState.h"

namespace ui = fw::uitest;

// Drives the lyric window over a score of five quarter notes, four in bar 0 and one in bar 1, and
// checks what its buttons do to the lyric records. A test chooses track, bar, voice and verse,
// puts text in the editor and presses a button. It then reads the result back as the syllables
// under the notes or as raw record bytes, and the undo position shows how many steps the press
// added. SetUp has to enter the notes before it clears the undo list and creates the window, so
// those positions count the window's work alone. The scanner test at the end uses neither window
// nor score.
class LyricWindow : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Open(1, 0);
        score = doc->GetScore();
        pane = view->GetPane(0);
        g_preferences.SetDefaultFonts();
        // Quarters on beats 1-4 of bar 0 and beat 1 of bar 1.
        g_toolState.tool = ToolState::kNote;
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        // Each pair is a bar index and a tick. At 480 ticks a quarter, 0, 480, 960 and 1440 are
        // the four beats of bar 0. The tool state above has to be set before the first click,
        // because the click takes its tool and note value from there.
        for (const auto& n : std::vector<std::array<int, 2>>{{0, 0}, {0, 480}, {0, 960}, {0, 1440}, {1, 0}})
            ClickAt(At(n[0], n[1], 0));
        g_toolState = ToolState{};
        // The expected lists below hold one entry for each of these five notes, so a click that
        // missed would make later failures hard to read. Stopping here names the cause.
        ASSERT_EQ(Notes(0).size(), 4u);
        ASSERT_EQ(Notes(1).size(), 1u);
        // Drops the steps of the note entry, so that an undo in a test can take back only what the
        // window did.
        doc->ClearUndo();
        window = std::make_unique<CLyricWnd>();
        ASSERT_TRUE(window->Create(nullptr));
        window->SetDocument(doc.get());
        // Indexes in the document's location start at 0, while SetPlace counts from 1. They are
        // set before Show, and the tests that never call SetPlace expect their text to start at
        // the first note of bar 0, in verse 1.
        doc->location.trackIndex = 0;
        doc->location.barIndex = 0;
        doc->location.voice = 0;
        window->Show();
        ASSERT_TRUE(window->IsVisible());
        ui::RunUntilIdle();

    }
    void TearDown() override {
        // The window was handed a plain pointer to the document, so it is destroyed before the
        // base fixture takes its own parts down.
        window.reset();
        ViewTest::TearDown();
    }
    // Turns a bar, a tick and a staff position into a point for the pane. The tick becomes a
    // fraction of the bar and then an x, the staff position becomes a y, and the paper's left and
    // top are subtracted so that the point counts from the paper's corner.
    POINT At(int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = b->GetLine()->GetStaff(0);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                     LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    // Moves to a point a little off the target first, so that the pane sees the pointer arrive
    // before the click. Running until idle lets the click take full effect before the caller looks
    // at the score.
    void ClickAt(POINT p) {
        ui::Move(pane, int(p.x) + 7, int(p.y) + 5);
        ui::Move(pane, int(p.x), int(p.y));
        ui::Click(pane, int(p.x), int(p.y));
        ui::RunUntilIdle();
    }
    // The pointers lead into the bar's run of records, which an edit can move or replace. Call
    // this again after each change instead of keeping the result.
    std::vector<CBarItem*> Notes(int bar) {
        std::vector<CBarItem*> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, bar), [&](CBarItem* it) {
            if (it->IsNote()) out.push_back(it);
        });
        return out;
    }
    // Every note of bars 0 and 1 with its verse-1 syllable as text with "-" or "_" for its
    // flags ("" none, "()" an empty syllable without flags).
    std::vector<std::string> UnderNotes(int verse = 0) {
        std::vector<std::string> out;
        // Bar 0 gives four entries and bar 1 one, in note order, which is why the expected lists
        // have five strings.
        for (int b = 0; b < 2; ++b)
            for (CBarItem* n : Notes(b)) {
                std::string shown;
                trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
                    // A syllable belongs to a note when both records hold the same position. The
                    // lyric test comes first because the verse can be read only after the cast to
                    // CLyric.
                    if (!it->IsLyric() || it->PositionField() != n->PositionField()) return;
                    auto* l = static_cast<CLyric*>(it);
                    if (l->GetVerse() != verse) return;
                    // Appends instead of assigning, so two live syllables of one verse under the
                    // same note show up joined and fail the comparison. An empty syllable without
                    // flags adds nothing and reads the same as no syllable.
                    shown += std::string(l->GetText()) + (l->HasHyphen() ? "-" : "") + (l->HasExtender() ? "_" : "");
                });
                out.push_back(shown);
            }
        return out;
    }
    // Copies the whole run, including records that are only marked removed. Being a copy, it stays
    // valid as a reference while the score changes.
    std::vector<std::uint8_t> RunBytes(int bar) {
        CTrkBar* tb = score->GetTrkBar(0, bar);
        const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
        return std::vector<std::uint8_t>(p, p + tb->GetRunLength());
    }
    // Joins the runs of both bars, so a comparison after undo also covers the removed records.
    // Where a second flow leaves such records behind, LiveBytes is the one to compare.
    std::vector<std::uint8_t> Bytes() {
        std::vector<std::uint8_t> all = RunBytes(0), second = RunBytes(1);
        all.insert(all.end(), second.begin(), second.end());
        return all;
    }
    // The live records of bars 0 and 1 (a flow marks the syllables it replaces removed).
    std::vector<std::uint8_t> LiveBytes() {
        std::vector<std::uint8_t> all;
        for (int b = 0; b < 2; ++b)
            trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
                // Records differ in length with their text, so the length of each is taken from
                // its own size field.
                all.insert(all.end(), it->Bytes(), it->Bytes() + it->RecordSizeField());
            });
        return all;
    }
    // The Apply button pressed with the text in the editor.
    void ApplyText(const std::string& text) {
        window->Editor()->SetAllText(text.c_str());
        Press(CLyricWnd::kApply);
    }
    // Checks that the button is enabled before clicking, since a click on a disabled button would
    // do nothing and could pass for a correct result. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    void Press(int id) {
        CWnd* button = window->GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsWindowEnabled()) << "button " << id;
        ui::Click(button, 5, 5);
        ui::RunUntilIdle();
    }

    // Borrowed from the document. A test that opens another file has to fetch it again.
    CScore* score = nullptr;
    CPagePane* pane = nullptr;
    std::unique_ptr<CLyricWnd> window;
};

// Every case starts from the same score, because each one ends by undoing its own flow. The undo
// is checked byte by byte and the redo by the syllables it brings back.
TEST_F(LyricWindow, ApplyFlowsTheTextOneSyllablePerNoteInOneUndoStep) {
    struct Case {
        const char* text;
        std::vector<std::string> under;
    };
    const Case cases[] = {
        {"Hap-py birth-day", {"Hap-", "py", "birth-", "day", ""}},
        // The extender runs over the next two notes: an empty syllable with the extender on the
        // second, nothing on the third.
        {"love_ _ me", {"love_", "_", "", "me", ""}},
        {"a  b", {"a", "", "b", "", ""}},
        {"a\rb", {"a", "b", "", "", ""}},
        // Past the last note the syllables are dropped without a message.
        {"one two three four five six seven", {"one", "two", "three", "four", "five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so the list of boxes holds only what this text caused.
        fw::msgboxtest::Capture boxes;
        const std::vector<std::uint8_t> before = Bytes();
        const int undo = doc->GetUndoPosition();
        ApplyText(c.text);
        EXPECT_EQ(UnderNotes(), c.under);
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_EQ(doc->GetUndoPosition(), undo + 1) << "one undo step";
        const std::vector<std::uint8_t> after = Bytes();
        doc->Undo();
        EXPECT_EQ(Bytes(), before) << "undone to identical bytes";
        doc->Redo();
        EXPECT_EQ(UnderNotes(), c.under);
        // Takes the redone flow back, leaving the score and the undo position as the next case
        // expects them.
        doc->Undo();
    }
    // The syllables' fields: the note's time and position, the verse, holds-text, the first
    // one's verse number when asked, the run's font.
    window->SetCheck(CLyricWnd::kVerseNumberCheck, true);
    window->verseNumber = 1;
    // The arguments are track, bar, voice and verse, all counted from 1. Verse 2 is therefore
    // stored as 1, which is the number UnderNotes gets below.
    window->SetPlace(1, 1, 1, 2);
    ApplyText("Hap-py");
    EXPECT_EQ(UnderNotes(1), (std::vector<std::string>{"Hap-", "py", "", "", ""}));
    std::vector<CLyric*> verse2;
    // Collects the lyrics of bar 0 whatever their verse, so a count of two also shows that the
    // cases above left no live syllable.
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->IsLyric()) verse2.push_back(static_cast<CLyric*>(it));
    });
    ASSERT_EQ(verse2.size(), 2u);
    // Only the first syllable carries the verse number, and only \"Hap\" was followed by a hyphen.
    // Comparing the whole flag value rules out stray bits as well.
    EXPECT_EQ(verse2[0]->LyricFlags(), CLyric::kHyphenBit | CLyric::kHoldsTextBit | CLyric::kVerseNumberBit);
    EXPECT_EQ(verse2[1]->LyricFlags(), CLyric::kHoldsTextBit);
    EXPECT_EQ(verse2[1]->TimeField(), Notes(0)[1]->TimeField());
    EXPECT_EQ(verse2[1]->PositionField(), Notes(0)[1]->PositionField());
    EXPECT_EQ(verse2[0]->GetFont().size, g_preferences.Font(4).size);
    // The size is that of three letters: the hyphen of \"Hap-\" is kept as a flag and takes no
    // room in the text.
    EXPECT_EQ(verse2[0]->RecordSizeField(), CLyric::SizeFor(3));
}

TEST_F(LyricWindow, LoadShowsGapsAsSpacesAndApplyPutsTheTextBackUnchanged) {
    // The first space ends \"a\" and the second passes over a note, so \"b-\" lands on the third
    // note, \"c\" on the fourth and \"d\" in bar 1.
    ApplyText("a  b-c d");
    ASSERT_EQ(UnderNotes(), (std::vector<std::string>{"a", "", "b-", "c", "d"}));
    const std::vector<std::uint8_t> before = LiveBytes();
    // Emptied first, so that the text found after Load can only have come from the score.
    window->Editor()->SetAllText("");
    Press(CLyricWnd::kLoad);
    EXPECT_EQ(window->Editor()->GetText(), "a  b-c d");
    const int undo = doc->GetUndoPosition();
    Press(CLyricWnd::kApply);
    EXPECT_EQ(LiveBytes(), before) << "load then apply changes nothing";
    // Applying the same text again still counts as one step, although the live records come out
    // equal.
    EXPECT_EQ(doc->GetUndoPosition(), undo + 1);
    // The extender over two notes reads back as it was flowed.
    ApplyText("love_ _ me");
    Press(CLyricWnd::kLoad);
    // Serves only as the message of a failure. What is checked is that the loaded text flows to
    // the same records, not how it is spelled.
    const std::string loaded = window->Editor()->GetText();
    const std::vector<std::uint8_t> flowed = LiveBytes();
    Press(CLyricWnd::kApply);
    EXPECT_EQ(LiveBytes(), flowed) << loaded;
    // A verse without any syllable loads as an empty text.
    window->SetPlace(1, 1, 1, 3);
    Press(CLyricWnd::kLoad);
    // The editor still held the previous verse's text before this Load, so an empty text shows
    // that it was replaced.
    EXPECT_EQ(window->Editor()->GetText(), "");
}

TEST_F(LyricWindow, ApplyIsDisabledOutsideTheTracksBarsVoicesAndVerses) {
    struct Case {
        int track, bar, voice, verse;
        bool enabled;
    };
    // Voices and verses run from 1 to 8, tracks and bars from 1 to the score's own counts. The row
    // with 8 and 8 is the upper edge, and the rows with 9, 0 or a count plus one lie just outside.
    const Case cases[] = {{1, 1, 1, 1, true}, {1, 1, 9, 1, false}, {1, 1, 1, 0, false}, {1, 1, 8, 8, true},
                          {1, 1, 1, 9, false}, {0, 1, 1, 1, false}, {1, 0, 1, 1, false},
                          {1, score->GetBarCount() + 1, 1, 1, false}, {score->GetTrackCount() + 1, 1, 1, 1, false}};
    for (const Case& c : cases) {
        window->SetPlace(c.track, c.bar, c.voice, c.verse);
        EXPECT_EQ(window->GetDlgItem(CLyricWnd::kApply)->IsWindowEnabled() != 0, c.enabled)
            << c.track << " " << c.bar << " " << c.voice << " " << c.verse;
    }
    // Typed into the field, the voice is read at once.
    window->SetPlace(1, 1, 1, 1);
    // SetPlace has just made the place valid again. The last case left the button disabled, and
    // without that step the check below would hold whatever was typed.
    window->SetText(CLyricWnd::kVoiceField, "9");
    ui::RunUntilIdle();
    EXPECT_FALSE(window->GetDlgItem(CLyricWnd::kApply)->IsWindowEnabled());
}

TEST_F(LyricWindow, DeleteRemovesTheVerseUndoably) {
    window->SetPlace(1, 1, 1, 2);
    ApplyText("one two");
    window->SetPlace(1, 1, 1, 1);
    // Five syllables reach into bar 1, so the delete has to work across the bar line while the two
    // syllables of verse 2 stay.
    ApplyText("a b c d e");
    const std::vector<std::uint8_t> before = Bytes();
    const int undo = doc->GetUndoPosition();
    Press(CLyricWnd::kDelete);
    EXPECT_EQ(UnderNotes(), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_EQ(UnderNotes(1), (std::vector<std::string>{"one", "two", "", "", ""})) << "other verses stay";
    EXPECT_EQ(doc->GetUndoPosition(), undo + 1);
    doc->Undo();
    EXPECT_EQ(Bytes(), before);
    // Nothing to delete leaves no undo step.
    window->SetPlace(1, 1, 1, 5);
    Press(CLyricWnd::kDelete);
    // The undo above brought the position back to its old value, so a press that finds nothing has
    // to leave it exactly there.
    EXPECT_EQ(doc->GetUndoPosition(), undo) << "nothing to delete: no undo step";
    EXPECT_EQ(Bytes(), before);
}

TEST_F(LyricWindow, AJapaneseFaceMakesEveryCharacterASyllableAndTheJoinerJoinsTwo) {
    CFontList* list = GetFontList();
    ASSERT_NE(list, nullptr);
    // The face of the default lyric font, which the text set below is expected to use. Changing
    // this face's character set changes how that text is split.
    const int face = g_preferences.Font(4).face;
    // Under the pinned fonts no face writes Japanese alone: the default face is marked so.
    ASSERT_EQ(list->GetCharSet(face), CFontList::kChineseCharSet);
    const std::string sakura = fw::FromUtf8("さくら"), joined = fw::FromUtf8("さ^くら");
    ApplyText(sakura);
    EXPECT_EQ(UnderNotes(), (std::vector<std::string>{sakura, "", "", "", ""})) << "a Chinese face: one word";
    // Both texts are flowed under the changed setting and their results kept. The old character
    // set goes back before the two results are compared.
    list->SetCharSet(face, CFontList::kJapaneseCharSet);
    ApplyText(sakura);
    const std::vector<std::string> three = UnderNotes();
    ApplyText(joined);
    const std::vector<std::string> two = UnderNotes();
    list->SetCharSet(face, CFontList::kChineseCharSet);
    EXPECT_EQ(three, (std::vector<std::string>{fw::FromUtf8("さ"), fw::FromUtf8("く"), fw::FromUtf8("ら"), "", ""}));
    // The caret joins its two neighbours into one syllable and is not stored itself, so three
    // characters fill two notes.
    EXPECT_EQ(two, (std::vector<std::string>{fw::FromUtf8("さく"), fw::FromUtf8("ら"), "", "", ""}));
}

TEST_F(LyricWindow, AVerseOfMoreThanSixtyFourFontRunsIsRefusedAndTheScoreKept) {
    std::string text;
    for (int i = 0; i < 65; ++i) text += "a ";
    window->Editor()->SetAllText(text.c_str());
    for (int i = 0; i < 65; ++i) {
        FontRef f = g_preferences.Font(4);
        // The sizes alternate between 10 and 14, so no two neighbouring pairs of letter and space
        // share a font and the 65 pairs stay 65 runs.
        f.size = std::uint16_t(10 + i % 2 * 4);
        window->Editor()->SetSel(2 * i, 2 * i + 2);
        window->Editor()->SetSelectionFont(f);
    }
    const std::vector<std::uint8_t> before = Bytes();
    const int undo = doc->GetUndoPosition();
    fw::msgboxtest::Capture boxes;
    Press(CLyricWnd::kApply);
    EXPECT_EQ(boxes.shown().size(), 1u) << "refused with a message";
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetUndoPosition(), undo);
    // 64 runs flow.
    window->Editor()->SetSel(128, -1);
    FontRef f = g_preferences.Font(4);
    f.size = 14;
    window->Editor()->SetSelectionFont(f);
    Press(CLyricWnd::kApply);
    EXPECT_EQ(doc->GetUndoPosition(), undo + 1);
    EXPECT_EQ(UnderNotes()[0], "a");
}

// A line record holds its size in 15 bits: 50 bytes of its own, the text with its zero rounded up
// to even, two bytes of run count, 8 a run and 6 a syllable. Words of 99 letters, a space after
// each but the last: n words are 100n - 1 characters (100n with the zero, even), one run and n
// syllables: 60 + 106n bytes, which holds 308 words (32,708) but not 309 (32,814).
TEST_F(LyricWindow, AVerseTooLongForOneLineRecordIsRefusedWithAMessageAndTheTextKept) {
    // Builds n words of 99 equal letters. The letter changes from word to word, so the words under
    // the first notes can be told apart.
    const auto words = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += (i ? " " : "") + std::string(99, char('a' + i % 26));
        return text;
    };
    const std::vector<std::uint8_t> before = Bytes();
    const int undo = doc->GetUndoPosition();
    {
        fw::msgboxtest::Capture boxes;
        ApplyText(words(309));
        EXPECT_EQ(boxes.shown().size(), 1u) << "refused with a message";
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(doc->GetUndoPosition(), undo);
        // Compares the complete text, so a refusal that cut or cleared the editor would fail.
        EXPECT_EQ(window->Editor()->GetText(), words(309)) << "the text stays for the user to shorten";
    }
    fw::msgboxtest::Capture boxes;
    // The limit counts all the words, including those that find no note: 308 are accepted although
    // only five of them are placed.
    ApplyText(words(308));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(doc->GetUndoPosition(), undo + 1);
    EXPECT_EQ(UnderNotes(), (std::vector<std::string>{std::string(99, 'a'), std::string(99, 'b'), std::string(99, 'c'),
                                                      std::string(99, 'd'), std::string(99, 'e')}));
}

TEST_F(LyricWindow, ChineseSyllablesSurviveSaveAndLoadByteForByte) {
    // The wide space between the second and third words separates syllables just as the plain one
    // does.
    const std::string text = fw::FromUtf8("你好 世界　朋友-们");
    ApplyText(text);
    const std::vector<std::string> under = UnderNotes();
    ASSERT_EQ(under, (std::vector<std::string>{fw::FromUtf8("你好"), fw::FromUtf8("世界"), fw::FromUtf8("朋友-"),
                                               fw::FromUtf8("们"), ""}));
    const std::string path = home.root() + "/chinese.zel";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    // Keeps copies of the bytes, since opening the file replaces the document these records belong
    // to. Bar 0 is enough, as all four syllables lie there.
    std::vector<std::vector<std::uint8_t>> records;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->IsLyric())
            records.emplace_back(it->Bytes(), it->Bytes() + it->RecordSizeField());
    });
    // The window lets go of the document before OpenFile replaces it, and the score pointer is
    // fetched again afterwards.
    window->SetDocument(nullptr);
    OpenFile(path, 0);
    score = doc->GetScore();
    std::vector<std::vector<std::uint8_t>> read;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->IsLyric()) read.emplace_back(it->Bytes(), it->Bytes() + it->RecordSizeField());
    });
    // Without this count, two empty lists would compare equal and the test would pass with every
    // syllable lost.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read, records);
}

TEST(LyricScanner, TokensOfTheMarkersSpacesAndLineBreaks) {
    const std::vector<LyricRun> runs{LyricRun{0, FontRef{0, 12, 0, 0}}};
    // Writes the tokens as one string: a syllable as its text, with a bar after it when it ends a
    // word, and the hyphen, extender and gap tokens in angle brackets.
    const auto kinds = [&](const std::string& text) {
        std::string out;
        for (const LyricToken& t : lyricflow::Scan(text, runs, nullptr)) {
            out += t.kind == LyricToken::kSyllable ? t.text + (t.wordEnd ? "|" : "") : t.kind == LyricToken::kHyphen ? "<->"
                   : t.kind == LyricToken::kExtender                                ? "<_>"
                                                                                    : "< >";
        }
        return out;
    };
    // A word end comes from the separator that follows. \"py\" has one because of the space, while
    // \"day\" at the end of the text has none.
    EXPECT_EQ(kinds("Hap-py birth-day"), "Hap<->py|birth<->day");
    // The spaces after the extenders give no tokens of their own, so the text has two extenders
    // and no gap.
    EXPECT_EQ(kinds("love_ _ me"), "love<_><_>me");
    EXPECT_EQ(kinds("a  b"), "a|< >b");
    // There is no syllable before this space for it to end, so it counts as a gap and passes over
    // a note.
    EXPECT_EQ(kinds(" a"), "< >a");
    EXPECT_EQ(kinds("a_. b"), "a<_>b");
    // Carriage return and line feed together make one break. Counted separately, the second would
    // appear as a gap.
    EXPECT_EQ(kinds("a\r\nb"), "a|b");
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows, and \"b\" is one.
    EXPECT_EQ(kinds("a\xFF" "b c"), "a\xFF" "b|c") << "a no-break space joins";
    EXPECT_EQ(kinds(fw::FromUtf8("你好　世界")), fw::FromUtf8("你好") + "|" + fw::FromUtf8("世界"));
    // Tokens count characters, a double-byte character as one.
    const std::vector<LyricToken> t = lyricflow::Scan(fw::FromUtf8("你好 a"), runs, nullptr);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].first, 3);
    // Two characters of two bytes each and one space come before the \"a\": three characters, but
    // five bytes.
    EXPECT_EQ(t[1].byteOffset, 5);
}
