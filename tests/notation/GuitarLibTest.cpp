// The guitar-frame library: a new library, its file saved and read to the same bytes, an older
// file's frames and tables, the files it refuses with the library kept, and the lookups by keys,
// by signature and by played notes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NotationTestSupport.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "model/GuitarLib.h"
#include "model/ItemFactory.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "notation/ChordDraw.h"
#include "model/Score.h"
#include "support/Bytes.h"
#include "support/TempHome.h"

using namespace notetest;

namespace {

using testsupport::WriteBytes;

// Exercises the guitar-frame library by building it in memory, turning it into file bytes and
// reading those bytes back through a real file. Frame makes one record, Fill puts a list of them
// in place of the default frame, Image gives the bytes a save would hold, and Load writes bytes to
// the temporary folder and reads them. The position of a record in Fill's list is the frame index
// the tests expect later. Comparing two images is how the tests tell that two libraries, or one
// library before and after a load, hold the same content.
class GuitarLibTest : public NotationTest {
protected:
    Bytes Image(CGuitarLib& lib) {
        Bytes b;
        EXPECT_TRUE(lib.MakeImage(b));
        return b;
    }
    bool Load(CGuitarLib& lib, const Bytes& bytes) {
        const std::string path = dir.path() + "/frames.lib";
        WriteBytes(path, bytes);
        FileSpec record;
        // The path goes into a fixed-size field in the program's own code page, so the UTF-8 path
        // is converted before it is copied.
        fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
        return lib.Load(record);
    }
    // A frame of the standard guitar tuning with string frets from the highest string (-1 muted).
    static Bytes Frame(int root, int suffix, int bass, std::vector<int> frets, int base = 0, int tuning = 0) {
        Bytes b(CGuitarFrame::kSize, 0);
        // The frame object is built inside the vector's own storage, so the setters below write
        // straight into the bytes that are returned.
        auto* f = CGuitarFrame::Of(static_cast<CBarItem*>(ConstructClass(CGuitarFrame::kType, b.data())));
        CGuitarLib::InitFrame(f);
        f->SetRoot(root);
        f->SetChordType(suffix);
        f->SetBass(bass);
        f->SetTuning(tuning);
        f->SetBaseFret(base);
        // Only the strings listed are set; a shorter list leaves the remaining ones as InitFrame
        // made them.
        for (std::size_t i = 0; i < frets.size(); ++i) f->SetStringFret(int(i), frets[i]);
        return b;
    }
    // A library of these frames in place of the default one.
    static void Fill(CGuitarLib& lib, const std::vector<Bytes>& frames) {
        // The default frame has to go first, or each index would be one higher than its place in
        // the list.
        lib.RemoveAllItems();
        // A failed assertion here returns from Fill alone; the calling test goes on with a library
        // that is short of frames.
        for (const Bytes& f : frames) ASSERT_TRUE(lib.AddEntry(f.data()));
        // The signature is a mask of the pitch classes a frame sounds, bit 0 for C up to bit 11
        // for B. It is worked out once the frets are in place, since the searches by signature and
        // by notes depend on it.
        for (int i = 0; i < lib.GetCount(); ++i) lib.UpdateSignature(*lib.GetFrame(i));
    }
    static std::uint16_t Word(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
    testsupport::TempHome home;
    testsupport::TempDir dir;
};

// Root indices: C 0, D 3, E 6, G 10, A 13.
const std::vector<int> kC = {0, 1, 0, 2, 3, -1}, kC7 = {3, 1, 3, 2, 3, -1}, kG = {3, 0, 0, 0, 2, 3},
                       kAm = {0, 1, 2, 2, 0, -1}, kE = {0, 0, 1, 2, 2, 0};

}  // namespace

TEST_F(GuitarLibTest, ANewLibraryHoldsOneDefaultFrameAndTheBuiltInTunings) {
    // Set before the library is constructed, because the constructor takes the frame font's face
    // from here; a later change would not reach the check for face 3 below.
    g_draw.standardFontRefs[1].face = 3;
    CGuitarLib lib;
    EXPECT_EQ(lib.GetTag(), CLibrary::Tag("ZLGU"));
    EXPECT_EQ(lib.GetVersion(), 512);
    ASSERT_EQ(lib.GetCount(), 1);
    EXPECT_EQ(lib.GetFrame(0)->GetStrings(), 6);
    EXPECT_EQ(lib.GetFrame(0)->GetFrets(), 4);
    // -1 is the wildcard for a key, so four of them count the whole library.
    EXPECT_EQ(lib.CountMatches(-1, -1, -1, -1), 1);
    EXPECT_EQ(lib.Tunings().GetCount(), 13);
    EXPECT_STREQ(lib.Tunings().GetTuning(12)->name, "Mandolin");
    EXPECT_EQ(lib.FrameFont().face, 3);
    EXPECT_EQ(lib.FrameFont().size, 10);
    EXPECT_EQ(lib.FindKey(37), 37) << "the identity key table";
    EXPECT_NE(lib.GetFontTable(), nullptr);
}

// The program's library gives a new score its chord-frame font and the frames their names' font;
// without a library the score keeps no font and the frames draw in the program's bold text.
TEST_F(GuitarLibTest, ANewScoreAndTheFramesTakeTheLibrarysFrameFont) {
    CGuitarLib lib;
    lib.SetFrameFont(FontRef{4, 12, 1, 0});
    // The global points at a local object, so it must be cleared before this test ends. The checks
    // up to that point are EXPECTs, which do not leave the function early and skip the reset.
    g_platform.guitarLib = &lib;
    {
        CScore score(nullptr);
        EXPECT_EQ(score.chordFrameFont.face, 4);
        EXPECT_EQ(score.chordFrameFont.size, 12);
        EXPECT_EQ(chorddraw::FrameFont().size, 12);
        EXPECT_EQ(chorddraw::FrameFont().style, 1);
    }
    g_platform.guitarLib = nullptr;
    // A second score is needed because the first took its font while the library was set.
    CScore score(nullptr);
    EXPECT_EQ(score.chordFrameFont.face, FontRef::kNoFace);
    EXPECT_EQ(chorddraw::FrameFont().size, 16);
}

TEST_F(GuitarLibTest, ALibrarySavesItsHeaderTuningsFramesAndFontsAndReadsBackToTheSameBytes) {
    CGuitarLib lib;
    Fill(lib, {Frame(0, 0, 0, kC), Frame(0, 5, 0, kC7), Frame(10, 0, 0, kG, 2), Frame(13, 1, 0, kAm)});
    lib.GetFrame(1)->SetName("C7");
    lib.GetFrame(2)->SetFinger(0, 5);
    lib.SetOption(1, 2);
    lib.SetOption(3, 1);
    // Options run from 0 to 3. Index 4 must change nothing, which the four option bytes 0, 2, 0, 1
    // checked at offset 14 confirm.
    lib.SetOption(4, 9);  // no such option
    const Bytes saved = Image(lib);
    ASSERT_GT(saved.size(), 300u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "ZLGU");
    EXPECT_EQ(Word(saved, 4), 512) << "the version, big-endian";
    EXPECT_EQ(Word(saved, 8), 10) << "the frame font's size";
    EXPECT_EQ(Word(saved, 12), 512) << "the frame limit";
    EXPECT_EQ(Bytes(saved.begin() + 14, saved.begin() + 18), (Bytes{0, 2, 0, 1}));
    EXPECT_EQ(saved[18], 0);
    EXPECT_EQ(saved[19], 70) << "the suffix count";
    ASSERT_EQ(Word(saved, 20), 13);
    EXPECT_EQ(saved[22], 6) << "the first tuning's string count, little-endian";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[22 + 18])), "Guitar");
    // The header takes 22 bytes and each of the 13 tunings 50, so the 128-byte key table starts at
    // 672 and the frame chunk at 800.
    const std::size_t keys = 22 + 50 * 13, arry = keys + 128;
    EXPECT_EQ(saved[keys + 100], 100);
    EXPECT_EQ(std::string(saved.begin() + long(arry), saved.begin() + long(arry) + 4), "ARRY");
    // The chunk length is big-endian and counts what follows the 8 bytes of tag and length, so the
    // next chunk starts at arry + 8 + length.
    const std::uint32_t length = std::uint32_t(saved[arry + 4] << 24 | saved[arry + 5] << 16 | saved[arry + 6] << 8 | saved[arry + 7]);
    EXPECT_EQ(Word(saved, arry + 12), 4) << "four frames";
    const std::size_t fonts = arry + 8 + length;
    // Stops the test here if the length points past the end, since the next line reads four bytes
    // at that place.
    ASSERT_LT(fonts + 4, saved.size());
    EXPECT_EQ(std::string(saved.begin() + long(fonts), saved.begin() + long(fonts) + 4), "FNTS");

    CGuitarLib back;
    ASSERT_TRUE(Load(back, saved));
    ASSERT_EQ(back.GetCount(), 4);
    EXPECT_EQ(back.GetFrame(1)->GetName(), "C7");
    EXPECT_EQ(back.GetFrame(2)->GetBaseFret(), 2);
    EXPECT_EQ(back.GetFrame(2)->GetFinger(0), 5);
    EXPECT_EQ(back.GetOption(1), 2);
    // The frets 0, 1, 0, 2, 3 on the upper five strings sound E, C, G, E and C: bits 4, 0 and 7,
    // or 0x010 + 0x001 + 0x080 = 0x091.
    EXPECT_EQ(back.GetFrame(0)->GetKey(), 0x091);
    // Saving the loaded library again also covers the fields not checked one by one: a value lost
    // or altered in reading would change these bytes.
    EXPECT_EQ(Image(back), saved);
}

TEST_F(GuitarLibTest, AnOlderFileTakesTheIdentityKeysAndItsFramesAreRepaired) {
    // Version 511: no key table, frames in the older records (a 10-byte head, the body ending
    // before the fingers), one tuning.
    Bytes file = {'Z', 'L', 'G', 'U', 0x01, 0xFF, 0, 3, 0, 10, 0, 0, 0x02, 0x00, 1, 0, 0, 0, 0, 13, 0, 1};
    GuitarTuning guitar{};
    guitar.strings = 6;
    // Pitches run from the highest string to the lowest, the same order as the fret lists.
    const std::uint8_t open[] = {76, 71, 67, 62, 57, 52};
    std::memcpy(guitar.pitches, open, sizeof open);
    std::strcpy(guitar.name, "Guitar");
    const auto* t = reinterpret_cast<const std::uint8_t*>(&guitar);
    file.insert(file.end(), t, t + sizeof guitar);
    Bytes frame = {0, 78, 40, 0, 0, 0, 0, 0, 0, 0};  // size 78 as the older files count it
    // The kStringFrets, kName and similar offsets count from the start of today's record with its
    // 16-byte head, so 16 is taken off to index this body, which follows a 10-byte head.
    Bytes body(64, 0);
    body[0] = 0;   // root C
    body[1] = 2;   // the older suffix index 2, today's 5
    body[3] = 0;   // the tuning
    body[4] = 6;   // strings
    body[5] = 4;   // frets shown
    const int frets[6] = {0, 1, 0, 2, 3, -1};
    // Frets are stored with 4 added, which keeps a muted string positive: -1 becomes 3, an open
    // string 4 and the third fret 7.
    for (int i = 0; i < 6; ++i) body[std::size_t(CGuitarFrame::kStringFrets - 16 + i)] = std::uint8_t(frets[i] + 4);
    // This flag and the next are set in the file so that the checks after loading show they are
    // cleared.
    body[CGuitarFrame::kNameOnly - 16] = 1;
    body[CGuitarFrame::kHideName - 16] = 1;
    body[CGuitarFrame::kName - 16] = 'C';
    body[CGuitarFrame::kKey - 16] = 0x7F;  // a stale signature
    frame.insert(frame.end(), body.begin(), body.end());
    Bytes chunk = {'A', 'R', 'R', 'Y', 0, 0, 0, 0, 0, 0, 0, 80, 0, 1};
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    const std::uint32_t length = std::uint32_t(chunk.size() - 8);
    // The chunk is 14 + 10 + 64 = 88 bytes, giving a length of 80. That fits in the lowest byte,
    // so the three higher bytes stay zero.
    chunk[7] = std::uint8_t(length);
    file.insert(file.end(), chunk.begin(), chunk.end());

    CGuitarLib lib;
    ASSERT_TRUE(Load(lib, file));
    ASSERT_EQ(lib.GetCount(), 1);
    // The file's header says 13 suffixes; after loading the count is today's 70.
    EXPECT_EQ(lib.GetSuffixCount(), 70);
    EXPECT_EQ(lib.FindKey(5), 5);
    // The file's single tuning replaces the 13 built-in ones rather than joining them.
    EXPECT_EQ(lib.Tunings().GetCount(), 1);
    const CGuitarFrame* f = lib.GetFrame(0);
    EXPECT_EQ(f->RecordSizeField(), CGuitarFrame::kSize);
    EXPECT_EQ(f->GetChordType(), 5);
    EXPECT_FALSE(f->IsNameOnly());
    EXPECT_FALSE(f->IsNameHidden());
    EXPECT_EQ(f->GetKey(), 0x091) << "C, E and G";
    EXPECT_EQ(f->GetName(), "C");
    // Saved again it is a file of today's version.
    const Bytes saved = Image(lib);
    EXPECT_EQ(Word(saved, 4), 512);
    CGuitarLib back;
    ASSERT_TRUE(Load(back, saved));
    EXPECT_EQ(Image(back), saved);
}

TEST_F(GuitarLibTest, FilesItCannotHoldAreRefusedWithTheLibraryAsItWas) {
    fw::msgboxtest::Capture boxes;  // the wrong kind's message
    CGuitarLib seed;
    Fill(seed, {Frame(0, 0, 0, kC), Frame(10, 0, 0, kG)});
    const Bytes good = Image(seed);
    const std::size_t arry = 22 + 50 * 13 + 128;
    // A case either overwrites bytes from offset at or, when cut is not zero, shortens the file to
    // cut bytes. The limit bytes 0x02, 0x01 make 513, one above the maximum, and a cut at arry +
    // 40 ends 26 bytes into the first frame record.
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        std::size_t cut = 0;
    } cases[] = {
        {"a frame limit above 512", 12, {0x02, 0x01}},
        {"129 tunings", 20, {0x00, 0x81}},
        {"a negative tuning count", 20, {0xFF, 0xFF}},
        {"a tuning of 17 strings", 22 + 50, {17}},
        {"a record that is no frame", arry + 14 + 2, {14}},
        {"a frame that claims more than the chunk", arry + 14, {0x7F, 0xFF}},
        {"a file cut inside the tunings", 0, {}, 200},
        {"a file cut inside the frames", 0, {}, arry + 40},
        {"another kind's tag", 0, {'Z', 'C', 'S', 'L'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        if (c.cut) bad.resize(c.cut);
        else std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        CGuitarLib lib;
        // This library differs from the file in its frames and in option 0, so a load that failed
        // after taking over part of the file would show in the image.
        Fill(lib, {Frame(13, 1, 0, kAm)});
        lib.SetOption(0, 3);
        const Bytes before = Image(lib);
        EXPECT_FALSE(Load(lib, bad));
        EXPECT_EQ(Image(lib), before);
    }
}

TEST_F(GuitarLibTest, FramesAreFoundByTheirKeysTheirSignatureAndPlayedNotes) {
    CGuitarLib lib;
    Fill(lib, {Frame(0, 0, 0, kC), Frame(0, 5, 0, kC7), Frame(0, 0, 0, kC, 3), Frame(10, 0, 0, kG), Frame(13, 1, 0, kAm),
               Frame(0, 0, 6, kC), Frame(6, 0, 0, kE)});
    EXPECT_EQ(lib.CountMatches(-1, -1, -1, -1), 7);
    EXPECT_EQ(lib.CountMatches(0, -1, -1, -1), 4);
    EXPECT_EQ(lib.CountMatches(0, 0, 0, 0), 2);
    // The one frame with a bass has bass 6, yet it is counted under 1, so this key is not the bass
    // index itself.
    EXPECT_EQ(lib.CountMatches(-1, -1, 1, -1), 1);

    // FindFirst takes no wildcard; FindNext walks the frames of the same keys to the end.
    EXPECT_EQ(lib.FindFirst(0, -1, 0, 0), nullptr);
    CGuitarFrame* f = lib.FindFirst(0, 0, 0, 0);
    ASSERT_EQ(f, lib.GetFrame(0));
    f = lib.FindNext(f);
    ASSERT_EQ(f, lib.GetFrame(2));
    EXPECT_EQ(lib.FindNext(f), nullptr);
    // Frame 0 does have a later match, frame 2, so a null here shows that the search goes on from
    // the library's own position and not from the frame passed in.
    EXPECT_EQ(lib.FindNext(lib.GetFrame(0)), nullptr) << "the cursor stays at the end";

    EXPECT_EQ(lib.FindBySignature(0x091), 0);
    EXPECT_EQ(lib.FindBySignature(0x891), -1) << "no frame sounds C, E, G and B";
    EXPECT_EQ(lib.FindBySignature(0x491), 1) << "C7";

    // The frame field is an index into the list given to Fill, or -1 when nothing should be found.
    // For example, 60, 64, 67 and 70 are classes 0, 4, 7 and 10, the mask 0x491, which is frame 1;
    // 64 and 68 are E and G sharp, and frame 6 sounds the G sharp on its third string at fret 1.
    struct Case {
        const char* what;
        std::vector<int> notes;
        int frame;
    } cases[] = {
        {"one class names the first frame of its root", {60}, 0},
        {"an octave is one class", {67, 79}, 3},
        {"two classes: the root's frame that sounds the second", {57, 64}, 4},
        {"two classes, the second not in the root's frame, nor their signature", {64, 65}, -1},
        {"two classes, the root's frame sounding the second", {64, 68}, 6},
        {"three classes by signature, whatever their order", {71, 62, 67}, 3},
        {"the notes of C7 name C7, not C", {60, 64, 67, 70}, 1},
        {"no frame sounds them", {61, 66, 70}, -1},
        {"C E G E", {60, 64, 67, 76}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib.FindChordFromNotes(c.notes.data(), int(c.notes.size())), c.frame) << c.what;
    // With a count of zero the answer is -1, even though the note pointer is null.
    EXPECT_EQ(lib.FindChordFromNotes(nullptr, 0), -1);

    const int ceg[] = {48, 64, 79};
    // 48, 64 and 79 lie in different octaves but reduce to classes 0, 4 and 7; the root 7 passed
    // first leaves the mask unchanged.
    EXPECT_EQ(CGuitarLib::PitchClassMask(7, ceg, 3), 0x091) << "the root does not enter it";
    int thirteen[13];
    for (int i = 0; i < 13; ++i) thirteen[i] = 60 + i;
    // The first twelve notes, 60 to 71, already cover the twelve classes, so this result alone
    // does not show whether the thirteenth is read.
    EXPECT_EQ(CGuitarLib::PitchClassMask(0, thirteen, 13), 0xFFF);
    thirteen[12] = 60 + 13;  // a 13th note's class is not counted
    // Takes class 1 out of the first twelve notes, leaving the thirteenth, 73, as its sole source.
    // Bit 1 is therefore missing from the result: 0xFFF - 0x002 = 0xFFD.
    thirteen[1] = 60;
    EXPECT_EQ(CGuitarLib::PitchClassMask(0, thirteen, 13), 0xFFD);
}
