// The chord library: a new library's single entry and header, chord codes, naming played notes,
// element rises and style changes, the file's header and entries saved and read to the same
// bytes, the entries refused whole, and a chord sent to the library's editor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChordLibSample.h"
#include "RecordTestSupport.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "model/ChordLib.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "support/Bytes.h"
#include "support/TempHome.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Image gives the bytes a library would save, Load sends bytes back through a real file, and
// EntryAt finds an entry in them. Comparing two images is how these tests show that nothing in a
// library has changed.
class ChordLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new library takes its root face from standard font 1 and its accidental face from 4,
        // so both must be set before a CChordLib is made. They differ so that an element's face
        // tells text from glyph.
        g_draw.standardFontRefs[1].face = 3;
        g_draw.standardFontRefs[4].face = 9;
    }
    Bytes Image(CChordLib& lib) {
        Bytes b;
        EXPECT_TRUE(lib.MakeImage(b));
        return b;
    }
    bool Load(CChordLib& lib, const Bytes& bytes) {
        const std::string path = dir.path() + "/chords.lib";
        WriteBytes(path, bytes);
        FileSpec record;
        fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
        return lib.Load(record);
    }
    // The offset of entry n in a saved image (after the header and the block's head).
    static std::size_t EntryAt(const Bytes& b, int n) {
        // The first entry stands at 6 + 26 + 12 = 44, and each step adds an entry's own size,
        // stored low byte first: the bare triad takes 48, so entry 1 is at 92. With n equal to the
        // entry count, the result is the end of the block. The sizes before entry n must be right,
        // since the walk relies on them.
        std::size_t at = 6 + CChordLib::kHeaderBytes + 12;
        for (int i = 0; i < n; ++i) at += std::size_t(b[at + 4] | b[at + 5] << 8);
        return at;
    }
    recordtest::CleanGlobals clean;
    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(ChordLibTest, ANewLibraryHoldsTheMajorTriadAloneAndItsDefaultHeader) {
    CChordLib lib;
    EXPECT_EQ(lib.GetTag(), CLibrary::Tag("ZCSL"));
    EXPECT_EQ(lib.GetVersion(), 16);
    ASSERT_EQ(lib.GetCount(), 1);
    const CSuffix* triad = lib.GetEntry(0);
    EXPECT_EQ(triad->GetKey(), 0x091);
    EXPECT_EQ(triad->GetRootOffset(), 0);
    EXPECT_EQ(triad->GetElementCount(), 0);
    EXPECT_EQ(triad->RecordSizeField(), 48);
    ASSERT_EQ(triad->GetNoteCount(), 3);
    EXPECT_EQ(triad->GetInterval(1), 4);
    EXPECT_EQ(triad->GetInterval(2), 7);
    const CChordLib::Header& h = lib.GetHeader();
    EXPECT_EQ(h.rootFont.face, 3);
    EXPECT_EQ(h.rootFont.size, 14);
    EXPECT_EQ(h.accidentalFont.face, 9);
    EXPECT_EQ(h.accidentalFont.size, 16);
    EXPECT_EQ(h.option1, 0);
    EXPECT_EQ(h.option2, 16);
    EXPECT_NE(lib.GetFontTable(), nullptr);
    EXPECT_EQ(lib.FindEntry(0x091), lib.GetEntry(0));
    // Bit 12 belongs to the key, so a triad with its bottom note doubled on top is another chord.
    // A miss is -1 from FindIndex and null from FindEntry.
    EXPECT_EQ(lib.FindIndex(0x1091), -1);
    EXPECT_EQ(lib.FindEntry(0x1091), nullptr);
}

// Bit n stands for the pitch class n semitones above the reference, and bit 12 is set when the top
// note repeats the pitch class of the bottom one. From E (64), C is (60 - 64) mod 12 = 8, E is 0
// and G is 3, giving 0x100 + 0x001 + 0x008 = 0x109.
TEST_F(ChordLibTest, AChordCodeIsThePitchClassesAboveTheReferenceAndTheDoubledBottom) {
    const std::vector<int> thirteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1};
    const struct {
        int reference;
        std::vector<int> notes;
        int code;
        const char* why;
    } cases[] = {
        {0, {0, 4, 7}, 0x091, "C E G"},
        {0, {0, 4, 7, 12}, 0x1091, "the top note doubles the bottom"},
        {60, {60, 64, 67}, 0x091, "pitches, not intervals"},
        {48, {60, 64, 67}, 0x091, "the reference counts by its pitch class"},
        {64, {60, 64, 67}, 0x109, "E as the reference: C is 8 above it, G 3"},
        {0, thirteen, 0xFFF, "a thirteenth note is not counted (it would double the bottom)"},
        {0, {5}, 0x1020, "one note is its own top"},
        {0, {}, 0, "no notes"},
    };
    // An empty vector's data() may be null, so a count of 0 has to give code 0 without a note
    // being read.
    for (const auto& c : cases)
        EXPECT_EQ(CChordLib::MakeChordCode(c.reference, c.notes.data(), int(c.notes.size())), c.code) << c.why;
}

// Root and bass come back as pitch classes. For E G C the code from E is 0x109, which no entry
// has, but from C it is 0x091, the triad. The bass stays the lowest played note even when the
// match left that note out: D C E G gives root 0 and bass 2.
TEST_F(ChordLibTest, PlayedNotesAreNamedAsTheyStandThenByEachNoteThenWithoutTheLowest) {
    CChordLib lib;
    ASSERT_TRUE(chordtest::AddSample(lib, 60, {60, 64, 67, 70}, {16}));  // 1: C7
    // The key counts from the lowest note, not the root: 0, 4, 7 and 9 give 0x291. C E G A
    // therefore matches as it stands, and the root offset is added to the bottom's pitch class: 0
    // + 9 = 9, an A.
    ASSERT_TRUE(chordtest::AddSample(lib, 69, {60, 64, 67, 69}, {1, 16}));  // 2: Am7 over C, its root 9 above
    const struct {
        std::vector<int> notes;
        int index, root, bass;
        const char* why;
    } cases[] = {
        {{60, 64, 67}, 0, 0, 0, "C E G as it stands"},
        {{64, 67, 72}, 0, 0, 4, "E G C: C major found with C as the reference, over E"},
        {{55, 60, 64, 70}, 1, 0, 7, "G C E Bb: C7 over G"},
        {{60, 64, 67, 69}, 2, 9, 0, "the inverted entry as the notes stand: its root offset counts"},
        {{64, 67, 69, 72}, -1, 0, 0, "the inverted entry is not taken with another note as the reference"},
        {{50, 60, 64, 67}, 0, 0, 2, "D C E G: C major once the lowest note is left out"},
        {{61, 62}, -1, 0, 0, "nothing names C# D"},
    };
    for (const auto& c : cases) {
        // No pitch class or code is -1, so a result left unwritten on a hit fails below. After a
        // miss only the index is checked.
        int root = -1, bass = -1, code = -1;
        EXPECT_EQ(lib.IdentifyChord(c.notes.data(), int(c.notes.size()), &root, &bass, &code), c.index) << c.why;
        if (c.index < 0) continue;
        EXPECT_EQ(root, c.root) << c.why;
        EXPECT_EQ(bass, c.bass) << c.why;
        EXPECT_EQ(code, lib.GetEntry(c.index)->GetKey()) << c.why;
    }
    // Counted from G these notes are 0, 5 and 9, or 0x221; from C they are 7, 0 and 4, or 0x091.
    // FindByNotes does not go on to try the other notes as references, as IdentifyChord does.
    const int cMajor[] = {67, 72, 76};
    EXPECT_EQ(lib.FindByNotes(cMajor, 3), -1) << "G C E from G is not C major";
    EXPECT_EQ(lib.FindByRootAndNotes(72, cMajor, 3), 0);
}

// The root size of 14 points makes 280 units at 20 to the point: half is 140, a third is 93 with
// the fraction dropped, and a quarter is 70. Negative is up. At 21 points the root is 420 units,
// so a quarter becomes 105 and a third 140.
TEST_F(ChordLibTest, ElementsTakeTheirTextsGlyphsAndRisesFromTheRootSize) {
    CChordLib lib;
    const struct {
        int code;
        std::string text;
        bool glyph, accidental;
        int rise;
        const char* why;
    } cases[] = {
        {29, std::string(1, char(33)), true, true, -140, "a sharp: half the root size"},
        {30, std::string(1, char(34)), true, true, -140, "a flat"},
        {23, std::string(1, char(200)), true, false, -140, "the minus glyph"},
        {20, std::string(1, char(239)), true, false, -93, "the triangle: a third"},
        {10, "+", false, false, -93, "a plus: a third"},
        {16, "7", false, false, -70, "a number: a quarter"},
        {4, "sus", false, false, -70, "a word"},
        {25, "(", false, false, -70, "a parenthesis"},
        {24, "/", false, false, 0, "a slash stays on the base line"},
        {0, "MAJ", false, false, 0, "the spelled-out major part"},
        {65, "A", false, false, 0, "a character"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lib.GetElementText(c.code), c.text) << c.why;
        EXPECT_EQ(lib.IsGlyphElement(c.code), c.glyph) << c.why;
        EXPECT_EQ(lib.IsAccidentalElement(c.code), c.accidental) << c.why;
        EXPECT_EQ(lib.GetElementRise(c.code), c.rise) << c.why;
    }
    FontRef big = lib.RootFont();
    big.size = 21;
    lib.SetRootFont(big);
    EXPECT_EQ(lib.GetElementRise(16), -105);
    EXPECT_EQ(lib.GetElementRise(10), -140);
}

// SetStyleChoice returns how far the part's elements moved, the new rise less the old. The major
// part starts on the base line, so going to "^" gives -93 and going back gives 0 - (-93) = 93. A
// call that changes nothing returns 0.
TEST_F(ChordLibTest, AStyleChoiceRespellsEveryPartOfItsKind) {
    CChordLib lib;
    ASSERT_TRUE(chordtest::AddSample(lib, 60, {60, 64, 67, 71}, {0, 16}));
    ASSERT_TRUE(chordtest::AddSample(lib, 60, {60, 63, 67}, {1}));
    const Bytes before = Image(lib);
    EXPECT_EQ(lib.SetStyleChoice(0, 0), 0) << "the choice already stored";
    EXPECT_EQ(lib.SetStyleChoice(4, 1), 0) << "not a style part";
    EXPECT_EQ(Image(lib), before);

    // "^" for major: into the music face, raised by a third of the root size.
    EXPECT_EQ(lib.SetStyleChoice(0, 6), -93);
    EXPECT_EQ(lib.GetStyleChoice(0), 6);
    // This pointer is read again after the next style change, so the test relies on the element
    // being altered in place.
    const SuffixElement* major = lib.GetEntry(1)->GetElement(0);
    EXPECT_EQ(major->Dy(), -93);
    EXPECT_EQ(major->Font().face, 9);
    EXPECT_EQ(lib.GetEntry(1)->GetElement(1)->Dy(), -70) << "the 7 stays";
    EXPECT_EQ(lib.GetEntry(1)->GetElement(1)->Font().face, 3);
    // Back to a spelled-out choice: out of the music face, down again.
    EXPECT_EQ(lib.SetStyleChoice(0, 2), 93);
    EXPECT_EQ(major->Dy(), 0);
    EXPECT_EQ(major->Font().face, 3);
    // "-" for minor is the minus glyph, raised by half the root size.
    EXPECT_EQ(lib.SetStyleChoice(1, 3), -140);
    EXPECT_EQ(lib.GetEntry(2)->GetElement(0)->Font().face, 9);
}

TEST_F(ChordLibTest, ALibraryOfSeveralElementsSavesAndReadsToTheSameBytes) {
    std::unique_ptr<CChordLib> lib = chordtest::SampleChordLib();
    CChordLib::Header h = lib->GetHeader();
    lib->SetStyleChoice(2, 1);
    const Bytes saved = Image(*lib);
    ASSERT_GT(saved.size(), 6u + 26u + 12u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "ZCSL");
    // The header after the version: root font (face through the font table, 14 points), the
    // accidental font, the two options and the four style choices.
    EXPECT_EQ(saved[8] | saved[9] << 8, h.rootFont.size);
    EXPECT_EQ(saved[14] | saved[15] << 8, 16);
    EXPECT_EQ(saved[18], 0);
    EXPECT_EQ(saved[19], 16);
    EXPECT_EQ(saved[22], 1) << "the diminished choice";
    EXPECT_EQ(std::string(saved.begin() + 32, saved.begin() + 36), "ARRY");
    EXPECT_EQ(saved[38], 5) << "five entries";
    // The entries before it take 48, 62 and 76 bytes, so this one starts at 44 + 186 = 230. Its
    // six elements of 14 bytes bring it to 132.
    const std::size_t third = EntryAt(saved, 3);
    EXPECT_EQ(saved[third + 4] | saved[third + 5] << 8, 48 + 6 * 14);
    EXPECT_EQ(saved[third + 6], 14);
    EXPECT_EQ(saved[third + CSuffix::kElementCount], 6);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(std::vector<int>(saved.begin() + long(EntryAt(saved, n)), saved.begin() + long(EntryAt(saved, n)) + 4),
                  std::vector<int>(4, 0))
            << "entry " << n << "'s head is written as zeros";
    const std::size_t end = EntryAt(saved, 5);
    EXPECT_EQ(std::string(saved.begin() + long(end), saved.begin() + long(end) + 4), "FNTS");

    CChordLib back;
    ASSERT_TRUE(Load(back, saved));
    EXPECT_EQ(back.GetCount(), 5);
    EXPECT_EQ(back.GetStyleChoice(2), 1);
    EXPECT_EQ(back.GetEntry(3)->GetElementCount(), 6);
    EXPECT_EQ(back.GetEntry(4)->GetRootOffset(), 4);
    EXPECT_EQ(back.GetEntry(3)->GetElement(3)->Font().face, 9) << "a glyph element in the music face";
    EXPECT_EQ(Image(back), saved);

    // Whatever the file holds in an entry's head is not read, and is written as zeros again.
    Bytes holed = saved;
    for (int i = 0; i < 4; ++i) holed[EntryAt(saved, 2) + std::size_t(i)] = 0xA5;
    CChordLib again;
    ASSERT_TRUE(Load(again, holed));
    EXPECT_EQ(Image(again), saved);
}

TEST_F(ChordLibTest, DamagedEntriesAreRefusedWithTheLibraryAsItWas) {
    const Bytes good = Image(*chordtest::SampleChordLib());
    const std::size_t second = EntryAt(good, 1);
    // The block's head starts at 6 + 26 = 32; its entry count is 6 bytes in, at 38, and its byte
    // count 8 bytes in, at 40. A 1 in the third byte of the byte count adds 65536.
    const std::size_t countAt = 6 + 26 + 6, bytesAt = 6 + 26 + 8;
    const struct {
        const char* why;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"an entry's size disagrees with its element count", [&](Bytes& b) { b[second + CSuffix::kElementCount] = 2; }},
        {"an entry of another type", [&](Bytes& b) { b[second + 6] = 13; }},
        {"an entry shorter than its head", [&](Bytes& b) { b[second + 4] = 20, b[second + 5] = 0; }},
        {"an entry running past the block",
         [&](Bytes& b) {
             // Size and element count are raised together, to 608 and 40, so the entry agrees with
             // itself and has to be refused for running past the block.
             const std::size_t last = EntryAt(b, 4);
             b[last + CSuffix::kElementCount] = 40;
             b[last + 4] = std::uint8_t(48 + 40 * 14), b[last + 5] = std::uint8_t((48 + 40 * 14) >> 8);
         }},
        {"more entries counted than the block holds", [&](Bytes& b) { b[countAt] = 6; }},
        {"fewer entries counted than the block holds", [&](Bytes& b) { b[countAt] = 4; }},
        {"a byte count past the file's end", [&](Bytes& b) { b[bytesAt + 2] = 1; }},
        {"a cut inside the header", [&](Bytes& b) { b.resize(20); }},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        CChordLib lib;
        // With 2 entries and a 20 point root against the file's 5 and 14, anything taken from the
        // file shows. Where the damage lies in the entries, the header before it is whole, so Load
        // must not take that header over until the entries have passed.
        ASSERT_TRUE(chordtest::AddSample(lib, 60, {60, 64, 67, 70}, {16}));
        lib.SetRootFont(FontRef{3, 20, 0, 0});
        const Bytes before = Image(lib);
        EXPECT_FALSE(Load(lib, bytes)) << c.why;
        EXPECT_EQ(Image(lib), before) << c.why;
        EXPECT_EQ(lib.RootFont().size, 20) << c.why;
    }
}

// A queue and a router that keep what they were given.
class FakePort : public CChordLib::RequestPort {
public:
    void Queue(std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity) override {
        queued.push_back({status, pitch, velocity});
    }
    void Command(unsigned id) override { commands.push_back(id); }
    std::vector<std::vector<int>> queued;
    std::vector<unsigned> commands;
};

TEST_F(ChordLibTest, ARequestedChordIsQueuedNoteByNoteAndOpensTheEditor) {
    CChordLib lib;
    FakePort port;
    CChordLib::SetRequestPort(&port);
    const int pitches[] = {55, 60, 64};
    // Each note goes out as a MIDI note-on (0x90) and note-off (0x80) before the next begins, so
    // three notes make six messages, with a single command for the whole chord.
    lib.RequestChord(3, pitches, false);
    const std::vector<std::vector<int>> pairs = {{0x90, 55, 64}, {0x80, 55, 64}, {0x90, 60, 64},
                                                 {0x80, 60, 64}, {0x90, 64, 64}, {0x80, 64, 64}};
    EXPECT_EQ(port.queued, pairs);
    EXPECT_EQ(port.commands, std::vector<unsigned>{32811});

    // Asked first: No sends nothing, Yes sends the chord.
    for (const auto& [answer, sent] : {std::pair{IDNO, false}, std::pair{IDYES, true}}) {
        port.queued.clear();
        port.commands.clear();
        // The answer must be set before RequestChord, which asks during the call. Only the first
        // pitch is passed, so Yes gives one on and off pair, 2 messages.
        fw::msgboxtest::Capture boxes;
        boxes.Answer(answer);
        lib.RequestChord(1, pitches, true);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), "找不到和弦!\n希望打开和弦库吗？");
        EXPECT_EQ(boxes.shown()[0].type & MB_YESNO, UINT(MB_YESNO));
        EXPECT_EQ(port.queued.size(), sent ? 2u : 0u);
        EXPECT_EQ(port.commands.size(), sent ? 1u : 0u);
    }
    // The port setting is static while the port is local to this test, so it is cleared before the
    // port goes away.
    CChordLib::SetRequestPort(nullptr);
}

}  // namespace
