// The drawing, rectangles, hits, drags and placing of chord symbols and guitar frames, against
// the recorded calls of a memory port on a laid-out piano score: a symbol's root, accidental,
// suffix or "?", its slash bass; the chord library's root (German naming), its "?" edge, a bass
// after a slash or stacked, an entry in its box; a definition's element texts and glyphs; a
// frame's nut or first fret number, dots, open and muted marks, barres, finger labels and capo
// names.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "NoteDrawSupport.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/DragTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/ChordDraw.h"
#include "model/ChordLib.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"
#include "model/ViewDragGlobals.h"

using notetest::NoteDrawTest;
using notetest::RecordBuf;

namespace {

// Runs the symbol and frame tests with the fixture's own library installed in the global platform
// state, because the drawing code looks definitions up there and is not handed a library. A test
// builds an item in a buffer of its own, may add definitions to that library, records a draw, and
// compares the parsed texts with positions worked out from the staff, the bar and the fonts.
class ChordDraw : public NoteDrawTest {
protected:
    void SetUp() override {
        NoteDrawTest::SetUp();
        // The global points at a member of this fixture, so it has to be set again for each test
        // and must not outlive the fixture.
        g_platform.chordLib = &lib;
    }
    // These globals outlast the test. Google Test also calls this after a failed ASSERT has left a
    // test early, so a German naming style or a drag item pointing into a test's local buffer does
    // not reach the next test.
    void TearDown() override {
        g_platform.chordLib = nullptr;
        g_platform.noteNameStyle = 0;
        g_viewDrag.dragItem = nullptr;
        g_viewDrag.itemDragX = 0;
        NoteDrawTest::TearDown();
    }
    // Builds the chord inside the caller's buffer, so the buffer has to live as long as the
    // pointer is used. Letters count from C = 0, so 2 is E and 6 is B. The item sits at position
    // 256 of its bar, which is why the tests compute its x from 256. The key selects the library
    // entry for the suffix, and a test that wants a bass sets it afterwards.
    CChord* MakeChord(RecordBuf& buf, int letter, int accidental, int key) {
        auto* c = static_cast<CChord*>(static_cast<CBarItem*>(ConstructClass(CChord::kType, buf.data())));
        c->CBarItem::InitNew(0, 0, 256);
        c->SetRootLetter(letter);
        c->SetRootAccidental(accidental);
        c->SetKey(key);
        return c;
    }
    // Builds a frame of six strings and four frets in the caller's buffer, which must outlive it.
    // The root and bass numbers are not derived from the name here, so tests that transpose or use
    // a capo set them separately.
    CGuitarFrame* MakeFrame(RecordBuf& buf, const char* name, const char* play) {
        auto* f = static_cast<CGuitarFrame*>(static_cast<CBarItem*>(ConstructClass(CGuitarFrame::kType, buf.data())));
        f->CBarItem::InitNew(0, 0, 256);
        f->SetStrings(6);
        f->SetFrets(4);
        f->SetName(name);
        // The play string runs from the highest string down, one character a string, so a fret
        // above 9 cannot be written. "o1o23x" stores 0, 1, 0, 2, 3, -1: 0 is open and -1 muted. An
        // empty string sets no string at all.
        for (int k = 0; play[k]; ++k) f->SetStringFret(k, play[k] == 'x' ? -1 : play[k] == 'o' ? 0 : play[k] - '0');
        return f;
    }
    // A definition with elements of these codes, in the text face at 12 points (glyphs in the
    // music face).
    void Define(int key, std::initializer_list<int> codes) {
        // The record has room for the head and eight elements, so a test may list at most eight
        // codes.
        alignas(8) std::uint8_t record[CSuffix::kHeadSize + 8 * SuffixElement::kSize] = {};
        CSuffix* d = CChordLib::InitEntry(record);
        d->SetKey(key);
        for (int code : codes) {
            SuffixElement e{};
            // The font follows from the element's text, not its code, and that text depends on the
            // library's style choices at this moment. The reference is copied into a local first,
            // so setting the size to 12 leaves the shared standard fonts as they were.
            FontRef f = g_draw.standardFontRefs[CSuffix::IsGlyphText(CSuffix::ElementText(code)) ? 4 : 0];
            f.size = 12;
            e.SetFont(f);
            e.SetCode(code);
            d->AppendElement(e);
        }
        Put(lib, *d);
    }
    // The entry takes the place of the library's one with its code, else goes last.
    static void Put(CChordLib& into, const CSuffix& entry) {
        // A negative index means the library has no entry with this key. Replacing in place keeps
        // one entry for a key, so a lookup cannot find an older definition first. The ASSERT below
        // needs a void function, and its failure leaves this helper but not the test that called
        // it.
        const int at = into.FindIndex(entry.GetKey());
        if (at >= 0) into.ReplaceItem(at, &entry);
        else ASSERT_TRUE(into.AddEntry(entry));
    }
    struct Text {
        int x, y;
        std::string s;
    };
    // Keeps just the TextOut calls of a recorded log, in drawing order. The tests depend on that
    // order when they index a root, a suffix element or the last bracket.
    static std::vector<Text> Texts(const std::vector<std::string>& log) {
        std::vector<Text> out;
        for (const auto& line : log) {
            int x = 0, y = 0;
            const auto q = line.find('"');
            // A line counts when both coordinates parse and it has a quote. The text is cut from
            // the first quote to the last one, so a quote character inside the drawn text
            // survives.
            if (std::sscanf(line.c_str(), "TextOut %d %d", &x, &y) == 2 && q != std::string::npos)
                out.push_back(Text{x, y, line.substr(q + 1, line.rfind('"') - q - 1)});
        }
        return out;
    }
    // Joins the pieces so that a whole symbol can be compared without regard to how many calls
    // drew it. The fonts and positions are lost, so glyphs appear as plain characters.
    static std::string Joined(const std::vector<Text>& texts) {
        std::string s;
        for (const Text& t : texts) s += t.s;
        return s;
    }
    // Gives the page y of a symbol whose offset from the chord line is in staff units. Page y
    // grows downwards, so a symbol that has moved up has a smaller value.
    int ChordY(int offset) { return staff->OffsetToY(staff->GetChordLine() + offset); }
    // A new library already holds the plain major triad. Tests that need a missing entry therefore
    // use a key such as 999.
    CChordLib lib;
};

}  // namespace

// --- definitions ----------------------------------------------------------------------------------

TEST_F(ChordDraw, ElementCodesGiveTheirTextsAndGlyphs) {
    // A code is not the character it draws: 16 gives "7", while 65 gives "A". Different codes may
    // share a glyph, as 126 and 248 do. Glyph numbers above 127 go through char so that they
    // compare equal to the bytes of the text whether char is signed or not.
    struct Case {
        int code;
        std::string text;
        const char* why;
    } cases[] = {
        {0, "MAJ", "the major word in style 0"},
        {1, "min", "the minor word in style 0"},
        {2, "Dim", "diminished"},
        {3, "Aug", "augmented"},
        {4, "sus", "string text"},
        {16, "7", "a number"},
        {19, "13", "a number"},
        {21, "", "code 21 draws nothing"},
        {23, std::string(1, char(200)), "the \"-\" element is the minus glyph"},
        {29, std::string(1, char(33)), "sharp glyph"},
        {30, std::string(1, char(34)), "flat glyph"},
        {31, std::string(1, char(35)), "natural glyph"},
        {20, std::string(1, char(239)), "the triangle"},
        {126, std::string(1, char(238)), "a tilde is the slashed circle"},
        {176, std::string(1, char(237)), "a degree sign is the circle"},
        {248, std::string(1, char(238)), "character 248 is the slashed circle"},
        {65, "A", "a plain character"},
    };
    for (const Case& c : cases) EXPECT_EQ(CSuffix::ElementText(c.code), c.text) << c.why;
    // ElementText is static and takes no library, yet a style set on the installed one changes its
    // result: code 1 gave "min" above and gives glyph 200 now. Texts must therefore be asked for
    // after the styles are set.
    lib.SetStyleChoice(1, 3);
    EXPECT_EQ(CSuffix::ElementText(1), std::string(1, char(200))) << "the \"-\" minor style is the glyph";
    lib.SetStyleChoice(0, 6);
    EXPECT_EQ(CSuffix::ElementText(0), std::string(1, char(239)));
    // IsGlyphText judges the text and not the code, so callers pass it the result of ElementText.
    // It decides between the music face and the text face.
    EXPECT_TRUE(CSuffix::IsGlyphText(CSuffix::ElementText(29)));
    EXPECT_FALSE(CSuffix::IsGlyphText(CSuffix::ElementText(16)));
}

TEST_F(ChordDraw, ADefinitionWithoutElementsDrawsNothingAndEndsOneRight) {
    Define(145, {});
    const CSuffix* d = chorddraw::FindDefinition(145);
    ASSERT_NE(d, nullptr);
    int right = 0;
    const auto log = Record([&] { right = d->Draw(100, 200); });
    // An empty suffix still ends one unit right of its start although its width is 0, so here the
    // returned edge is not the start plus GetWidth. The plain triad test relies on the same unit.
    EXPECT_EQ(right, 101);
    EXPECT_TRUE(Texts(log).empty());
    EXPECT_EQ(d->GetWidth(), 0);
    // The lookup wants the exact key: with 145 stored, 146 finds nothing and the result is null,
    // not a neighbouring entry.
    EXPECT_EQ(chorddraw::FindDefinition(146), nullptr);
}

TEST_F(ChordDraw, ASuffixDrawsItsElementsInOrderAndMeasuresThem) {
    // The five codes give four texts, because code 21 draws nothing: "min", "7", the flat glyph
    // and "5". Code 21 stands last, so the check of the returned edge also shows that it adds no
    // width.
    Define(1097, {1, 16, 30, 14, 21});
    const CSuffix* d = chorddraw::FindDefinition(1097);
    ASSERT_NE(d, nullptr);
    int right = 0;
    const auto log = Record([&] { right = d->Draw(100, 200); });
    const auto texts = Texts(log);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].s, "min");
    EXPECT_EQ(texts[1].s, "7");
    EXPECT_EQ(texts[3].s, "5");
    EXPECT_EQ(texts[0].x, 100);
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_GT(texts[i].x, texts[i - 1].x);
    EXPECT_EQ(right - 100, d->GetWidth()) << "at zoom 100 the drawn and measured widths agree";
    // Element rectangles are relative to the suffix's own start and baseline, hence the 100 taken
    // off the drawn x. Index 2 is the flat. At size 12 its rectangle runs from -6 to 6, which is
    // half the size lower than -12 to 0.
    RECT r;
    d->GetElementRect(&r, 2);
    EXPECT_EQ(r.left, texts[2].x - 100);
    EXPECT_EQ(r.bottom, 6) << "an accidental element's rectangle lies half its size lower";
    EXPECT_EQ(r.top, -6);
}

// --- chord symbols --------------------------------------------------------------------------------

TEST_F(ChordDraw, AKeyWithoutAnEntryDrawsRootAccidentalAndAQuestionMarkWithoutBass) {
    RecordBuf buf;
    CChord* c = MakeChord(buf, 2, CChord::kFlat, 999);
    c->SetHasBass(true);
    c->SetBassLetter(1);
    const auto texts = Texts(Record([&] { c->Draw(); }));
    // The expected x comes from the bar, for the item's position 256 and no extra offset, so the
    // test holds wherever the layout puts the bar.
    const int x = score->GetBar(0)->PositionToItemX(256, 0);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].s, "E");
    EXPECT_EQ(texts[0].x, x);
    EXPECT_EQ(texts[0].y, ChordY(0));
    EXPECT_EQ(texts[1].s, std::string(1, char(34))) << "a raised flat glyph";
    EXPECT_LT(texts[1].y, texts[0].y);
    EXPECT_EQ(texts[2].s, "?");
    RECT r;
    c->GetBounds(&r);
    // The rectangle's width is measured with fixed letters, "C" for the root and the bass and "#"
    // for the accidental, although the symbol here is E flat with a bass of D. The sum needs the
    // chord font selected, and the push and pop keep that choice from leaking into later drawing.
    a->PushFont();
    FontRef f = chorddraw::ChordFont();
    a->SetFontRef(f);
    // The bass after a slash widens it though it is not drawn.
    const int want = a->TextWidth("C") + a->TextWidth("#") + a->TextWidth("?") + a->TextWidth("/") + a->TextWidth("C") + 5;
    a->PopFont();
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.right - r.left, want);
    EXPECT_EQ(r.bottom, ChordY(0));
    // The top lies two thirds of the font size above the chord line, multiplied before dividing: a
    // size of 14 gives 28 / 3 = 9.
    EXPECT_EQ(r.top, ChordY(0) - f.size * 2 / 3);
    // The default hit test takes the rectangle.
    EXPECT_TRUE(c->HitTest((r.left + r.right) / 2, r.bottom - 1));
    EXPECT_FALSE(c->HitTest(r.right + 2, r.bottom - 1));
}

TEST_F(ChordDraw, ASymbolDrawsItsSuffixAndASlashBassOrABassBelowALine) {
    Define(1169, {16});
    RecordBuf buf;
    CChord* c = MakeChord(buf, 2, CChord::kNatural, 1169);
    c->SetHasBass(true);
    c->SetBassLetter(6);
    c->SetBassAccidental(CChord::kFlat);
    auto texts = Texts(Record([&] { c->Draw(); }));
    // The suffix stands between the root's accidental and the slash, and the bass carries an
    // accidental of its own. Letter 6 with a flat reads as B and the flat glyph in the default
    // naming.
    EXPECT_EQ(Joined(texts), std::string("E") + char(35) + "7/B" + char(34)) << "a natural draws";
    g_platform.noteNameStyle = CTheory::kGerman;
    texts = Texts(Record([&] { c->Draw(); }));
    EXPECT_EQ(Joined(texts), std::string("E") + char(35) + "7/B") << "German: B flat is plain B";
    c->SetBassAccidental(CChord::kNoAccidental);
    // Without its flat the same letter 6 is H in German naming, so the plain letter B in a German
    // symbol means B flat.
    EXPECT_EQ(Joined(Texts(Record([&] { c->Draw(); }))), std::string("E") + char(35) + "7/H");
    // The naming goes back to the default before the next draw. Otherwise the bass, now without an
    // accidental, would read H and not the B expected below.
    g_platform.noteNameStyle = 0;
    c->SetBassBelow(true);
    texts = Texts(Record([&] { c->Draw(); }));
    // The four texts are the root, its natural, the suffix and the bass. A bass below has no slash
    // text.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3].s, "B");
    EXPECT_GT(texts[3].y, texts[0].y) << "the bass stands a line lower";
    RECT below, beside;
    c->GetBounds(&below);
    c->SetBassBelow(false);
    c->GetBounds(&beside);
    EXPECT_GT(beside.right, below.right) << "a bass below does not widen the rectangle";
    EXPECT_EQ(beside.bottom, below.bottom);
}

// --- the chord library's drawing -------------------------------------------------------------------

namespace {
// The root font's text width and the accidental font's glyph width at the test's zoom.
int RootWidth(CArtist* a, const char* text) {
    // The push and pop leave the artist's font as it was, so a test can measure between two
    // recorded draws without changing them. The scaled font is the one the drawn positions are
    // compared with.
    a->PushFont();
    a->SetFontRefScaled(chorddraw::ChordFont());
    const int w = a->TextWidth(text);
    a->PopFont();
    return w;
}
// Measures by glyph number in the accidental font. Its width differs from that of the same
// character in the root font, so the two helpers cannot replace each other.
int AccidentalWidth(CArtist* a, int glyph) {
    a->PushFont();
    a->SetFontRefScaled(chorddraw::AccidentalFont());
    const int w = a->GlyphWidth(glyph);
    a->PopFont();
    return w;
}
}  // namespace

TEST_F(ChordDraw, ARootIsItsLetterInTheRootFontAndItsAccidentalRaisedOneUnitOn) {
    a->PushFont();
    a->SetFontRefScaled(chorddraw::ChordFont());
    FontMetrics16 m{};
    a->GetFontMetrics(&m);
    a->PopFont();
    // Each rise is cut to a whole unit separately. With a metric difference of 15 the half is 7
    // and the quarter 3.
    const int halfRise = (m.ascent - m.descent) / 2, quarterRise = (m.ascent - m.descent) / 4;
    // A glyph of 0 means that no accidental is drawn, and the rise is then not looked at. The
    // German B flat row has accidental 2 and glyph 0, since the letter alone already says it is
    // flat.
    struct Case {
        int letter, accidental;
        bool german;
        const char* text;
        int glyph, rise;
        const char* why;
    } cases[] = {
        {0, 0, false, "C", 0, 0, "a plain letter"},
        {3, 1, false, "F", 33, halfRise, "a sharp rises by half the root font's height"},
        {6, 2, false, "B", 34, quarterRise, "a flat by a quarter"},
        {2, 3, false, "E", 35, halfRise, "a natural by half"},
        {6, 1, true, "H", 33, halfRise, "German naming: B sharp is H with the sharp"},
        {6, 2, true, "B", 0, 0, "German naming: B flat is B alone"},
        {6, 0, true, "H", 0, 0, "German naming: B is H"},
    };
    for (const Case& c : cases) {
        // The style is set again for each row, so a German row cannot affect the one after it. The
        // last row leaves German naming on, and TearDown clears it.
        g_platform.noteNameStyle = c.german ? CTheory::kGerman : 0;
        int right = 0;
        const auto texts = Texts(Record([&] { right = chorddraw::DrawRoot(100, 200, c.letter, c.accidental); }));
        ASSERT_EQ(texts.size(), c.glyph ? 2u : 1u) << c.why;
        EXPECT_EQ(texts[0].s, c.text) << c.why;
        EXPECT_EQ(texts[0].x, 100) << c.why;
        EXPECT_EQ(texts[0].y, 200) << c.why;
        // The accidental has one unit of space on both sides, and a root without one gets neither.
        // With a letter 10 wide and a glyph 6 wide, the glyph starts at 111 and the returned edge
        // is 118; the letter alone would end at 110.
        int want = 100 + RootWidth(a, c.text);
        if (c.glyph) {
            EXPECT_EQ(texts[1].s, std::string(1, char(c.glyph))) << c.why;
            EXPECT_EQ(texts[1].x, want + 1) << c.why;
            EXPECT_EQ(texts[1].y, 200 - c.rise) << c.why;
            want += 1 + AccidentalWidth(a, c.glyph) + 1;
        }
        EXPECT_EQ(right, want) << c.why;
    }
}

TEST_F(ChordDraw, ACodeWithoutAnEntryDrawsAQuestionMarkAndEndsAtTheRoot) {
    int rootEdge = 0, right = 0;
    // This draw is made just for the edge it returns, and its log is dropped. The edge is the x at
    // which the symbol's next part must start.
    Record([&] { rootEdge = chorddraw::DrawRoot(100, 200, 1, CChord::kFlat); });
    const auto texts = Texts(Record([&] {
        right = chorddraw::DrawChordSymbol(100, 200, 1, CChord::kFlat, 4, 0, true, false, 999);
    }));
    EXPECT_EQ(Joined(texts), std::string("D") + char(34) + "?") << "no bass without an entry";
    // The "?" starts directly at the root's edge. The returned edge stays there too, so a caller
    // placing something after the symbol must not expect the mark to be allowed for.
    EXPECT_EQ(texts.back().x, rootEdge);
    EXPECT_EQ(right, rootEdge) << "the \"?\" is not counted";
}

TEST_F(ChordDraw, APlainTriadIsItsRootAloneAndABassFollowsASlashOrStandsUnderARule) {
    // The new library's entry 0: C E G, no elements.
    ASSERT_NE(chorddraw::FindDefinition(CChordLib::kMajorTriad), nullptr);
    int rootEdge = 0, right = 0;
    Record([&] { rootEdge = chorddraw::DrawRoot(100, 200, 0, 0); });
    auto texts = Texts(Record([&] {
        right = chorddraw::DrawChordSymbol(100, 200, 0, 0, 2, 0, false, false, CChordLib::kMajorTriad);
    }));
    EXPECT_EQ(Joined(texts), "C");
    EXPECT_EQ(right, rootEdge + 1) << "an empty suffix ends one unit on";

    // A slash one unit after the suffix, the bass one unit after the slash.
    texts = Texts(Record([&] {
        right = chorddraw::DrawChordSymbol(100, 200, 0, 0, 2, 0, true, false, CChordLib::kMajorTriad);
    }));
    ASSERT_EQ(Joined(texts), "C/E");
    // If the root ends at 110, the empty suffix ends at 111 and the slash starts at 112. With a
    // slash 4 wide the bass starts at 117. The returned edge is the end of the bass letter, with
    // no further unit.
    EXPECT_EQ(texts[1].x, rootEdge + 1 + 1);
    EXPECT_EQ(texts[2].x, texts[1].x + RootWidth(a, "/") + 1);
    EXPECT_EQ(right, texts[2].x + RootWidth(a, "E"));

    // Stacked under a wider chord: centred under the rule three units below, one root-font line
    // (its size less one) lower; the edge stays the chord's.
    Define(1169, {16, 17, 18, 19});
    // The edge of the same chord without a bass is taken first, because both the centring and the
    // length of the rule are measured against it. The four elements make the chord wider than the
    // bass letter.
    int chordEdge = 0;
    Record([&] { chordEdge = chorddraw::DrawChordSymbol(100, 200, 0, 0, 2, 0, false, false, 1169); });
    std::vector<std::string> log;
    log = Record([&] { right = chorddraw::DrawChordSymbol(100, 200, 0, 0, 2, 0, true, true, 1169); });
    texts = Texts(log);
    ASSERT_EQ(texts.back().s, "E");
    EXPECT_EQ(right, chordEdge);
    // For a chord from 100 to 160 and a bass 10 wide, the bass starts at 100 + (60 - 10) / 2 =
    // 125. With a root font of size 14 its baseline is 200 + 3 + 14 - 1 = 216.
    EXPECT_EQ(texts.back().x, 100 + (chordEdge - 100 - RootWidth(a, "E")) / 2);
    EXPECT_EQ(texts.back().y, 200 + 3 + chorddraw::ChordFont().size - 1);
    const auto rule = Only(log, {"MoveTo", "LineTo"});
    ASSERT_EQ(rule.size(), 2u);
    EXPECT_EQ(rule[0], "MoveTo 100 203");
    EXPECT_EQ(rule[1], "LineTo " + std::to_string(chordEdge) + " 203");

    // Stacked under a narrower chord: the bass with its sharp is wider, and its edge is returned.
    texts = Texts(Record([&] {
        right = chorddraw::DrawChordSymbol(100, 200, 0, 0, 3, CChord::kSharp, true, true, CChordLib::kMajorTriad);
    }));
    // The centring uses the bare widths of the letter and the sharp, without the unit of space
    // before and after the accidental. Those two units come back in the returned edge.
    const int bassWidth = RootWidth(a, "F") + AccidentalWidth(a, 33);
    ASSERT_GE(texts.size(), 3u);
    // The difference is negative when the bass is wider, so the bass starts left of the chord. For
    // a chord 11 wide and a bass 20 wide, -9 / 2 is cut to -4: the bass starts at 96 and ends at
    // 96 + 20 + 2 = 118, past the chord's edge at 111.
    const int bx = 100 + (rootEdge + 1 - 100 - bassWidth) / 2;
    EXPECT_EQ(texts[texts.size() - 2].x, bx);
    EXPECT_EQ(right, bx + bassWidth + 2) << "the bass's edge, past the chord's";
}

TEST_F(ChordDraw, AnEntryIsCentredInItsBoxAsTheScoreDrawsItsSymbol) {
    Define(1169, {16});
    const CSuffix* seventh = chorddraw::FindDefinition(1169);
    ASSERT_NE(seventh, nullptr);
    // From lowest note G: the root G, the suffix, as the score's G7 draws them.
    const RECT box{0, 0, 300, 66};
    int right = 0;
    const auto entry = Texts(Record([&] { right = chorddraw::DrawEntry(67, *seventh, box); }));
    // The entry's width is the suffix plus the root letter. An odd width is halved downwards, so
    // 21 in this box of 300 starts at 150 - 10 = 140. The baseline lies 4 units below the middle
    // of the box's height of 66.
    const int w = seventh->GetWidth() + RootWidth(a, "G");
    ASSERT_EQ(Joined(entry), "G7");
    EXPECT_EQ(entry[0].x, 150 - w / 2);
    EXPECT_EQ(entry[0].y, 33 + 4);
    int symbolRight = 0;
    // The same symbol is drawn through the score's routine from the point the entry chose. Equal
    // positions and an equal edge show that both routes use the same spacing. Letter 4 is G, the
    // pitch class of note 67.
    const auto symbol = Texts(Record([&] {
        symbolRight = chorddraw::DrawChordSymbol(entry[0].x, entry[0].y, 4, 0, 0, 0, false, false, 1169);
    }));
    ASSERT_EQ(symbol.size(), entry.size());
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        EXPECT_EQ(symbol[i].x, entry[i].x) << i;
        EXPECT_EQ(symbol[i].y, entry[i].y) << i;
    }
    EXPECT_EQ(right, symbolRight);
    // The suffix alone (no lowest note).
    EXPECT_EQ(Joined(Texts(Record([&] { chorddraw::DrawEntry(-1, *seventh, box); }))), "7");
    // A box narrower than the entry: it starts one unit inside.
    const RECT narrow{40, 0, 44, 66};
    // Centring would put the start left of this box, which is 4 units wide. The start is held at
    // the left edge plus one, 40 + 1, and the entry runs out at the right.
    EXPECT_EQ(Texts(Record([&] { chorddraw::DrawEntry(67, *seventh, narrow); }))[0].x, 41);
    // An inverted entry (C E G from E: root offset 8) draws its root C, a slash and the bass E.
    alignas(8) std::uint8_t record[CSuffix::kHeadSize] = {};
    // A record of head size is enough, because this entry has notes but no elements.
    CSuffix* inverted = CChordLib::InitEntry(record);
    const int notes[] = {64, 67, 72};
    // The first argument is the root, 72, which is not the lowest note, 64, and that makes the
    // entry inverted. Its root offset is 72 - 64 = 8, so drawing from 64 finds the root C eight
    // semitones up and takes E as the bass.
    inverted->InitFromNotes(72, 3, notes);
    ASSERT_TRUE(inverted->IsInverted());
    EXPECT_EQ(Joined(Texts(Record([&] { chorddraw::DrawEntry(64, *inverted, box); }))), "C/E");
}

TEST_F(ChordDraw, ADragMovesItsOwnOffsetAndTheHeightAndADropKeepsTheX) {
    RecordBuf buf;
    CChord* c = MakeChord(buf, 0, 0, 999);
    c->SetYOffset(0);
    CDragTask drag;
    drag.dx = 9;
    drag.dy = -40;
    // The symbol is named as the dragged item before the drag begins, and the global is cleared
    // after the drop because the symbol lives in this test's buffer.
    g_viewDrag.dragItem = c;
    c->BeginDrag();
    // The drag's own press offset is not the symbol's move.
    g_viewDrag.dragOffsetX = -5;
    c->DragBy(&drag);
    // The pointer moves in page units while offsets are kept in staff units, so the expected move
    // goes through the same conversion as the code's.
    const int moved = staff->UnscaleOffset(9);
    EXPECT_EQ(g_viewDrag.itemDragX, moved) << "the page units' move in the staff's units";
    // The two directions are kept differently during a drag. The height goes straight into the
    // symbol's offset, while the horizontal move waits in itemDragX and is added when the bounds
    // are computed.
    EXPECT_EQ(c->GetYOffset(), staff->UnscaleOffset(-40)) << "the page units' move in the staff's units";
    EXPECT_EQ(ChordY(c->GetYOffset()), ChordY(0) - 40) << "the symbol follows the pointer";
    RECT r;
    c->GetBounds(&r);
    EXPECT_EQ(r.left, score->GetBar(0)->PositionToItemX(256, moved));
    // The drag clears its own offsets at the release, before the drop.
    g_viewDrag.dragOffsetX = 0;
    // The drop moves the waiting itemDragX into the symbol's x offset and then clears it. If it
    // were left set, the same move could be counted twice, once from the stored offset and once
    // from the drag.
    c->EndDrag(nullptr);
    g_viewDrag.dragItem = nullptr;
    EXPECT_EQ(c->GetXOffset(), moved);
    EXPECT_EQ(g_viewDrag.itemDragX, 0);
}

TEST_F(ChordDraw, ANudgeMovesByOneVisibleStep) {
    RecordBuf buf;
    CChord* c = MakeChord(buf, 0, 0, 999);
    const int y = ChordY(0);
    // A positive second argument moves the symbol up. The result is checked on the page, because
    // the stored offset is in staff units and one of those need not equal one page unit.
    c->Nudge(0, 1);
    EXPECT_LT(ChordY(c->GetYOffset()), y) << "up";
    EXPECT_EQ(ChordY(c->GetYOffset()), y - 1);
    c->Nudge(0, -1);
    EXPECT_EQ(ChordY(c->GetYOffset()), y);
}

TEST_F(ChordDraw, AParenthesisedSymbolStandsBetweenTheBarItemsBracketGlyphs) {
    Define(1169, {16});
    RecordBuf buf;
    CChord* c = MakeChord(buf, 0, 0, 1169);
    // The plain symbol is recorded first, as the reference for where the brackets must meet it.
    // The brackets are drawn after the symbol, so they are the last two texts.
    const auto plain = Texts(Record([&] { c->Draw(); }));
    c->SetParenthesised(true);
    auto texts = Texts(Record([&] { c->Draw(); }));
    ASSERT_EQ(texts.size(), plain.size() + 2);
    const Text& open = texts[texts.size() - 2];
    const Text& close = texts.back();
    EXPECT_EQ(open.s, std::string(1, char(252)));
    EXPECT_EQ(close.s, std::string(1, char(253)));
    // The music font at 5/2 of the chord font's size: the pair ends at the symbol's left and
    // starts at its right, raised by an eighth of that size and one unit.
    const int size = chorddraw::ChordFont().size * 5 / 2;
    // A chord font of size 14 gives a music font of 14 * 5 / 2 = 35, and the raise is 35 / 8 + 1 =
    // 5 units. The opening glyph's width must be measured at that size for its right end to meet
    // the root.
    a->PushFont();
    a->SetMusicFont(size);
    EXPECT_EQ(open.x + a->GlyphWidth(252), plain[0].x);
    a->PopFont();
    EXPECT_GT(close.x, plain.back().x);
    EXPECT_EQ(open.y, ChordY(0) - size / 8 - 1);
    EXPECT_EQ(close.y, open.y);
    // A bass drawn below takes the tall pair, lowered by two units.
    c->SetHasBass(true);
    // The tall pair needs both the bass and its place below. Moving the bass back beside the chord
    // is enough to return to the normal pair.
    c->SetBassBelow(true);
    texts = Texts(Record([&] { c->Draw(); }));
    EXPECT_EQ(texts[texts.size() - 2].s, std::string(1, char(254)));
    EXPECT_EQ(texts.back().s, std::string(1, char(255)));
    EXPECT_EQ(texts.back().y, ChordY(0) + 2);
    // A bass beside keeps the normal pair.
    c->SetBassBelow(false);
    texts = Texts(Record([&] { c->Draw(); }));
    EXPECT_EQ(texts.back().s, std::string(1, char(253)));
}

namespace {

// A chord library whose editor, when it opens, defines the chord of the notes it was given (as a
// user who stores the played chord would).
class DefiningLib : public CChordLib {
public:
    // The notes are noted down before the test of define, so they can be checked whether or not
    // the editor stores anything. The entry gets the key made from the given notes, which is what
    // the chord looks for once the editor returns.
    void RequestChord(int n, const int* pitches, bool ask) override {
        editNotes.assign(pitches, pitches + n);
        opened = true;
        if (!define) return;
        alignas(8) std::uint8_t record[CSuffix::kHeadSize] = {};
        CSuffix* d = InitEntry(record);
        d->InitFromNotes(pitches[0], n, pitches);
        d->SetKey(MakeChordCode(root, pitches, n));
        AddEntry(*d);
    }
    std::vector<int> editNotes;
    // With define off, the editor opens and closes without storing a chord.
    bool define = false, opened = false;
    // The root the key is counted from, 60 for C. It cannot be read from the notes, because a bass
    // comes before the root in them, and it has to match the root of the chord being edited.
    int root = 60;
};

}  // namespace

TEST_F(ChordDraw, EditFeedsTheNotesBassFirstAndAdoptsAKeyTheLibraryNowHas) {
    DefiningLib editing;
    // The local library replaces the fixture's for this test. The last line puts the fixture's
    // back before the local one is destroyed.
    g_platform.chordLib = &editing;
    RecordBuf buf;
    // C and G over G with a key the library does not have: G, then the key's notes above C.
    CChord* c = MakeChord(buf, 0, CChord::kNatural, 0x0081);
    c->SetHasBass(true);
    c->SetBassLetter(4);
    c->OpenProperties(0, 0);
    EXPECT_TRUE(editing.opened);
    // Key 0x0081 has bits 0 and 7 set, which give 60 and 67 above the root C. The bass G, 67, is
    // put in front even though it repeats a chord note.
    EXPECT_EQ(editing.editNotes, (std::vector<int>{67, 60, 67})) << "a natural edits as none";
    EXPECT_EQ(c->GetKey(), 0x0081) << "the library still has no chord of those notes";
    // The editor stores the chord: G first and last, so its key has bit 12.
    editing.define = true;
    c->OpenProperties(0, 0);
    // After the editor closes, the chord works out the key of the notes it passed and adopts it if
    // the library now has it. The bass adds bit 12, 0x1000, to 0x0081.
    EXPECT_EQ(c->GetKey(), 0x1081);
    // Now the key has an entry: its intervals above the root follow the bass, and the key stays.
    const int major[] = {0, 4, 7};
    RecordBuf sbuf;
    auto* s = CSuffix::Of(ConstructClass(CSuffix::kType, sbuf.data()));
    s->InitEmpty();
    s->InitFromNotes(0, 3, major);
    // The key has bit 10 set besides 0, 4 and 7, but the entry stores just three notes. An edit
    // that passed 73 as well would show that the notes were read from the key and not from the
    // entry.
    s->SetKey(0x0491);
    editing.AddEntry(*s);
    c->SetKey(0x0491);
    c->SetRootLetter(2);
    c->SetRootAccidental(CChord::kFlat);
    c->SetHasBass(false);
    editing.define = false;
    c->OpenProperties(0, 0);
    // E flat is 63, and the entry's intervals 0, 4 and 7 give 63, 67 and 70.
    EXPECT_EQ(editing.editNotes, (std::vector<int>{63, 67, 70})) << "E flat major from the entry";
    EXPECT_EQ(c->GetKey(), 0x0491);
    c->SetHasBass(true);
    c->SetBassLetter(4);
    c->SetBassAccidental(CChord::kFlat);
    c->OpenProperties(0, 0);
    // G flat is 66. It goes first although 63 is lower, so the first note given to the editor is
    // the bass and need not be the lowest.
    EXPECT_EQ(editing.editNotes, (std::vector<int>{66, 63, 67, 70})) << "the bass first";
    g_platform.chordLib = &lib;
}

TEST_F(ChordDraw, AFramesEditIsTheDocumentsGuitarFrameCommand) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "C", "o1o23x");
    std::vector<int> ran;
    // The observer holds a reference to the local list, so it must be cleared before the list goes
    // out of scope.
    AppOps().commandObserver = [&ran](int id) { ran.push_back(id); };
    CZelDoc* was = g_model.currentDoc;
    // The edit is carried out as a command of the current document, so one has to be installed for
    // the call. The former document goes back straight afterwards.
    g_model.currentDoc = &doc;
    f->OpenProperties(0, 0);
    g_model.currentDoc = was;
    AppOps().commandObserver = nullptr;
    EXPECT_EQ(ran, (std::vector<int>{4114}));
}

TEST_F(ChordDraw, AKeyChangeMovesSymbolsAndFramesOnlyWhenApplied) {
    RecordBuf buf, fbuf;
    CChord* c = MakeChord(buf, 0, 0, 0x91);
    c->SetHasBass(true);
    c->SetBassLetter(2);
    // The last argument decides: at 0 the new key signature leaves the symbol's letters alone.
    c->TransposeAll(0, 8, 0, 0);
    EXPECT_EQ(c->GetRootLetter(), 0) << "not applied: kept";
    c->TransposeAll(0, 8, 0, 7);
    EXPECT_EQ(c->GetRootLetter(), 4) << "C major to G major: C/E becomes G/B";
    EXPECT_EQ(c->GetBassLetter(), 6);
    CGuitarFrame* f = MakeFrame(fbuf, "C7", "o1o23x");
    // Frames number their roots differently from chords: G is letter 4 in a chord but 10 in a
    // frame. With no frame to take over, the suffix "7" is kept and just the root of the name
    // changes.
    f->SetRoot(0);
    f->SetBass(0);
    f->TransposeAll(0, 8, 0, 0);
    EXPECT_EQ(std::string(f->GetName()), "C7");
    f->TransposeAll(0, 8, 0, -5);
    EXPECT_EQ(std::string(f->GetName()), "G7") << "no library frame: the name rebuilt";
    EXPECT_EQ(f->GetRoot(), 10);
}

TEST_F(ChordDraw, ANewKeySignatureRespellsTheSymbolsAfterIt) {
    CTrkBar* tb = score->GetTrkBar(0, 0);
    tb->SetCurrent();
    RecordBuf buf;
    CChord* c = MakeChord(buf, 0, 0, 0x91);  // C/E at position 256
    c->SetHasBass(true);
    c->SetBassLetter(2);
    ASSERT_NE(tb->InsertCopy(c), nullptr);
    // The symbol wherever the key signatures put it in the run.
    const auto symbol = [&] {
        // The bar holds the inserted copy, so the checks must look there and not at c. The search
        // is repeated after each signature, since an insertion may move items and an older pointer
        // could then be stale.
        CChord* found = nullptr;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->TypeCode() == CChord::kType) found = CChord::Of(it);
        });
        return found;
    };
    ASSERT_NE(symbol(), nullptr);
    // A signature that keeps the spelling moves nothing.
    ASSERT_TRUE(tb->InsertKeySig(0, 0, 8, 0, false, 0, false, 0, 0));
    // This G major signature leaves the symbol alone, and it is the one the next insertion
    // replaces, so it supplies the key that the change starts from.
    ASSERT_NE(symbol(), nullptr);
    EXPECT_EQ(symbol()->GetRootLetter(), 0);
    // Applied, from G major (the signature replaced) to D major: the fourth and sixth degrees,
    // C/E, become G/B.
    ASSERT_TRUE(tb->InsertKeySig(0, 0, 9, 1, false, 0, false, 0, 0));
    EXPECT_EQ(symbol()->GetRootLetter(), 4);
    EXPECT_EQ(symbol()->GetBassLetter(), 6);
    EXPECT_EQ(symbol()->GetBassAccidental(), CChord::kNoAccidental);
}

// --- guitar frames ----------------------------------------------------------------------------------

TEST_F(ChordDraw, AFrameDrawsItsNutDotsOpenAndMutedStringsAndFingers) {
    RecordBuf buf;
    // C major from the highest string: open, 1, open, 2, 3, muted.
    CGuitarFrame* f = MakeFrame(buf, "C", "o1o23x");
    // The first argument is the string, counted from the highest as 0, and the second the finger.
    // A value of 5 is shown as T for the thumb.
    f->SetFinger(1, 3);
    f->SetFinger(4, 5);
    const auto log = Record([&] { f->Draw(); });
    const auto texts = Texts(log);
    std::string all = Joined(texts);
    EXPECT_NE(all.find('C'), std::string::npos) << "the name";
    EXPECT_NE(all.find('3'), std::string::npos) << "finger 3";
    EXPECT_NE(all.find('T'), std::string::npos) << "the thumb";
    // The muted mark is a glyph, compared here by its character number. The name must not contain
    // that character, or the search would succeed without a mark.
    EXPECT_NE(all.find(char(78)), std::string::npos) << "the muted mark";
    EXPECT_EQ(all.find("fr"), std::string::npos) << "a nut, no fret number";
    int ellipses = 0;
    // A match at position 0 means that the line starts with the call's name, and the comparison
    // adds 1 or 0. The fretted strings 1, 2 and 3 and the two open ones make five; the muted
    // string is drawn as text.
    for (const auto& line : log) ellipses += line.rfind("Ellipse", 0) == 0;
    EXPECT_EQ(ellipses, 5) << "three dots and two open circles";
}

TEST_F(ChordDraw, ABaseFretWithACapoShowsItsNumberAndNoNut) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "D", "1111xx");
    f->SetBaseFret(2);
    f->SetCapo(1);
    const std::string all = Joined(Texts(Record([&] { f->Draw(); })));
    // A base fret of 2 means that the grid starts at the third fret, and the capo of 1 moves it up
    // one more: 2 + 1 + 1 = 4.
    EXPECT_NE(all.find("4fr"), std::string::npos) << all;
}

TEST_F(ChordDraw, AFrameWithNothingStoredDrawsAnEmptyGrid) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "", "");
    // The bytes are written directly because a stored 0 is not an open string. SetStringFret with
    // 0 would draw a circle, while zeroed bytes draw no mark.
    for (int i = 0; i < 16; ++i) rec::Put<std::uint8_t>(f, std::size_t(CGuitarFrame::kStringFrets + i), 0);
    const auto log = Record([&] { f->Draw(); });
    EXPECT_TRUE(Texts(log).empty());
    for (const auto& line : log) EXPECT_NE(line.rfind("Ellipse", 0), 0u) << line;
}

TEST_F(ChordDraw, BarresEndBeforeALowerFretAndNeverOnTheirOwnString) {
    struct Case {
        const char* play;
        int barres[6];
        int curves;
        const char* why;
    } cases[] = {
        {"111111", {1, 1, 1, 1, 1, 1}, 1, "across all six strings"},
        {"111111", {1, 0, 0, 0, 0, 0}, 0, "a barre on the highest string alone"},
        {"11o111", {1, 1, 0, 1, 1, 1}, 2, "an open string splits the barre in two"},
    };
    for (const Case& c : cases) {
        RecordBuf buf;
        CGuitarFrame* f = MakeFrame(buf, "", c.play);
        // The barre is stored string by string, so its extent comes from neighbouring strings with
        // the same fret. In the last row strings 0 and 1 form one barre and 3 to 5 another; a
        // single string draws none.
        for (int i = 0; i < 6; ++i) f->SetBarreFret(i, c.barres[i]);
        const auto log = Record([&] { f->Draw(); });
        int curves = 0;
        // A curve is drawn as Bezier outlines sharing their two ends: count the ends.
        std::set<std::string> ends;
        for (const auto& line : log) {
            if (line.rfind("PolyBezier", 0) != 0) continue;
            const auto first = line.find(' ');
            // The key joins the first point and the last point of the line. For points "1,2 3,4
            // 5,6 7,8" it is " 1,2 7,8", so the outlines of one curve fall together in the set and
            // two barres stay apart.
            ends.insert(line.substr(first, line.find(' ', first + 1) - first) + line.substr(line.rfind(' ')));
        }
        curves = int(ends.size());
        EXPECT_EQ(curves, c.curves) << c.why;
    }
}

TEST_F(ChordDraw, TheShownNameMovesByTheCapoAndFollowsGermanNames) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "Gm7/Bb", "");
    f->SetRoot(10);
    f->SetBass(15);
    EXPECT_EQ(f->GetDisplayName(false), "Gm7/Bb");
    f->SetCapo(2);
    // A capo on fret 2 raises the root and the bass by two semitones: G becomes A and B flat
    // becomes C. The stored name stays the shape's, so the next capo counts from G again and not
    // from A.
    EXPECT_EQ(f->GetDisplayName(false), "Am7/C");
    f->SetCapo(1);
    EXPECT_EQ(f->GetDisplayName(false), "G#m7/B");
    // Back at capo 0, the shown name follows the stored text, although the root and bass numbers
    // are still those of the earlier name. This leaves the German spelling as the one change being
    // tested.
    f->SetCapo(0);
    f->SetName("Bb7");
    EXPECT_EQ(f->GetDisplayName(true), "B7");
    f->SetName("B7");
    EXPECT_EQ(f->GetDisplayName(true), "H7");
}

TEST_F(ChordDraw, CapoNamesShowTheShapeInBracketsAboveOrTheSoundingNameBelow) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "G", "3oo023");
    f->SetRoot(10);
    f->SetCapo(2);
    f->SetTabMode(1);
    auto texts = Texts(Record([&] { f->Draw(); }));
    std::string all = Joined(texts);
    // The frame is fingered as G, and two semitones of capo make it sound as A. The brackets are
    // drawn as separate texts, which is why the loop below can find "G" by itself.
    EXPECT_NE(all.find("[G]"), std::string::npos) << all;
    EXPECT_NE(all.find('A'), std::string::npos);
    int aY = 0, gY = 0;
    for (const Text& t : texts) {
        if (t.s == "A") aY = t.y;
        if (t.s == "G") gY = t.y;
    }
    EXPECT_LT(gY, aY) << "the shape's name above";
    f->SetTabMode(2);
    texts = Texts(Record([&] { f->Draw(); }));
    for (const Text& t : texts) {
        if (t.s == "A") aY = t.y;
        if (t.s == "G") gY = t.y;
    }
    EXPECT_GT(aY, gY) << "the sounding name under the diagram";
}

TEST_F(ChordDraw, NamesDrawDigitsSmallerAndRaisedAndFlatsAsGlyphs) {
    // The name is cut into three texts: the letter, the flat as a glyph and the digit. At size 16
    // the flat is raised by 2 + 4 = 6 units to 194, and the digit by 2 to 198.
    const auto log = Record([&] { CGuitarFrame::DrawName(300, 200, 1, 16, "Bb7"); });
    const auto texts = Texts(log);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].s, "B");
    EXPECT_EQ(texts[0].y, 200);
    EXPECT_EQ(texts[1].s, std::string(1, char(34)));
    EXPECT_EQ(texts[1].y, 200 - (16 / 8 + 16 / 4));
    EXPECT_EQ(texts[2].s, "7");
    EXPECT_EQ(texts[2].y, 200 - 2);
}

TEST_F(ChordDraw, AFrameBoundsHoldItsGridAndNameAndTakeHits) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "C", "o1o23x");
    RECT r;
    f->GetBounds(&r);
    const int bottom = ChordY(0);
    EXPECT_EQ(r.bottom, bottom + 1);
    // The height above the chord line is 25 units for the diagram, then the name's font size at
    // the view's scale, then one unit. The width is at least five string gaps of 5 units.
    EXPECT_EQ(r.top, bottom - 5 * 5 - f->ScaleToView(chorddraw::FrameFont().size) - 1);
    EXPECT_GE(r.right - r.left, 25);
    EXPECT_TRUE(f->HitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    f->SetNameOnly(1);
    f->SetName("");
    f->GetBounds(&r);
    // With the diagram hidden and the name empty the frame still has a width, so it does not
    // shrink to nothing. Each margin is 5 / 2, cut to 2, so 4 units are added to the line spacing.
    EXPECT_EQ(r.right - r.left, staff->GetLineSpacing() + 2 * (5 / 2));
}

TEST_F(ChordDraw, AParenthesisedFrameNameStandsBetweenTheBracketGlyphs) {
    RecordBuf buf;
    CGuitarFrame* f = MakeFrame(buf, "C", "o1o23x");
    f->SetParenthesised(true);
    auto texts = Texts(Record([&] { f->Draw(); }));
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2].s, std::string(1, char(252)));
    EXPECT_EQ(texts.back().s, std::string(1, char(253)));
    // The tall pair needs a name with a slash as well as the bass placed below, so the name
    // changes from "C" first.
    f->SetName("G/B");
    f->SetBassBelow(1);
    texts = Texts(Record([&] { f->Draw(); }));
    EXPECT_EQ(texts[texts.size() - 2].s, std::string(1, char(254))) << "a stacked name takes the tall pair";
    EXPECT_EQ(texts.back().s, std::string(1, char(255)));
}

// --- frame transposition through the library ---------------------------------------------------------

TEST_F(ChordDraw, ATransposedFrameTakesTheLibrarysShapeOrKeepsItsGridWithoutFingering) {
    // The library list holds pointers, so each of its frames needs a buffer of its own that lives
    // until the last case has run.
    RecordBuf own, c1, c2, d1;
    // The library (a frame without a slash has its root as its bass): two shapes of C (open and from the third fret) and one of D.
    CGuitarFrame* open = MakeFrame(c1, "C", "o1o23x");
    open->SetRoot(0);
    open->SetBass(0);
    CGuitarFrame* high = MakeFrame(c2, "C", "1233x");
    high->SetRoot(0);
    high->SetBass(0);
    high->SetBaseFret(2);
    CGuitarFrame* dShape = MakeFrame(d1, "D", "232oxx");
    dShape->SetRoot(3);
    dShape->SetBass(3);
    // The order matters, since shapes of the same chord are told apart by their place among them:
    // the open C is the first C and the one from the third fret the second.
    const std::vector<const CGuitarFrame*> library{open, high, dShape};
    // Mode 2 counts semitones and mode 1 steps of the key. In the second row the frame's base fret
    // is 3, and the two C shapes lie at 0 and 2, so the nearer one, 2, is taken.
    struct Case {
        int from, amount, mode, base;
        const char* wantName;
        int wantRoot, wantBase;
        const char* why;
    } cases[] = {
        {3, -2, 2, 0, "C", 0, 0, "D down two semitones: C's first shape (the same ordinal as D's own)"},
        {3, -2, 2, 3, "C", 0, 2, "from the fourth fret: the nearest base fret within 3"},
        {0, 2, 2, 0, "D", 3, 0, "C up two semitones: the only D"},
        {0, 4, 2, 0, "Em7", 6, 0, "no E in the library: the name rebuilt, the fingering cleared"},
        {16, 1, 2, 0, "C", 0, 0, "B up one semitone spells C"},
        {3, 1, 1, 0, "Em7", 6, 0, "one diatonic step in C major: D to E"},
    };
    for (const Case& c : cases) {
        RecordBuf buf;
        // The third case starts as "Cm7" and ends as "D": when a shape is found, the library's
        // name replaces the whole name, suffix included. Where none is found, just the root is
        // rewritten, so "Cm7" becomes "Em7".
        CGuitarFrame* f = MakeFrame(buf, c.from == 3 ? "D" : c.from == 16 ? "B" : "Cm7", "232oxx");
        if (c.wantName == std::string("Em7")) f->SetName(c.from == 3 ? "Dm7" : "Cm7");
        f->SetRoot(c.from);
        f->SetBass(c.from);
        f->SetBaseFret(c.base);
        // A finger is stored beforehand, so that the cases without a library shape can show it was
        // cleared.
        f->SetFinger(2, 3);
        f->Transpose(c.amount, c.mode, 0, library);
        EXPECT_EQ(std::string(f->GetName()), c.wantName) << c.why;
        EXPECT_EQ(f->GetRoot(), c.wantRoot) << c.why;
        EXPECT_EQ(f->GetBaseFret(), c.wantBase) << c.why;
        if (c.wantName == std::string("Em7")) {
            EXPECT_EQ(f->GetStrings(), 6) << "the grid kept";
            EXPECT_EQ(f->GetFinger(2), 0) << c.why;
            // A string with nothing marked reads -4, which differs from muted at -1 and open at 0.
            // The old fingering would give the wrong notes for the new name, so it is removed and
            // the grid size stays.
            EXPECT_EQ(f->GetStringFret(0), -4) << "nothing marked";
        }
    }
}
