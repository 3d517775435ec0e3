// The expression library: the 32 built-in entries when no file gives any, its version word 32,
// the one font-table entry a save writes for entries of one face, a file of its own kind taken
// with its faces mapped back, and the definition's field offsets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "model/RecordTestSupport.h"
#include "framework/CodePage.h"
#include "libraries/ExprLib.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "support/Bytes.h"
#include "support/TempHome.h"

namespace {

const char* const kBuiltIns[32] = {
    "a tempo", "accelerando", "Adagietto", "adagio", "ad lib.", "agitato", "Allegretto", "Allegro",
    "Allegro assai", "Andante", "Andantino", "arco", "cresc.", "decresc.", "dolce", "diminuendo",
    "Grave", "Largo", "Larghetto", "Legato", "Lento", "marcato", "Moderato", "pizz.",
    "poco a poco", "Presto", "Prestissimo", "rit.", "ritardando", "staccato", "Vivace", "Vivo"};

TEST(ExprLib, WithoutAFileStartUpGivesThe32BuiltInEntries) {
    recordtest::CleanGlobals clean;
    testsupport::TempHome home;
    InitDrawing();
    CExprLib lib;
    EXPECT_EQ(lib.GetVersion(), 32);
    EXPECT_NE(lib.GetFontTable(), nullptr);
    lib.LoadDefault();
    EXPECT_EQ(g_platform.libraryFiles.expression.name[0], 0);
    ASSERT_EQ(lib.GetCount(), 32);
    for (int i = 0; i < 32; ++i) {
        const ExpressionDef* d = lib.GetEntry(i);
        EXPECT_STREQ(d->text, kBuiltIns[i]) << i;
        EXPECT_EQ(d->font.face, g_draw.standardFontRefs[0].face) << i;
        EXPECT_EQ(d->font.size, 12) << i;
        EXPECT_EQ(d->font.style, 0) << i;
        // Nothing else: no playback, no key switch, no flags.
        ExpressionDef bare{};
        bare.font = d->font;
        std::memcpy(bare.text, d->text, sizeof bare.text);
        EXPECT_EQ(std::memcmp(d, &bare, sizeof bare), 0) << i;
    }
    EXPECT_FALSE(lib.IsModified());
}

TEST(ExprLib, ASaveWritesVersion32AndOneFontForOneFace) {
    recordtest::CleanGlobals clean;
    testsupport::TempHome home;
    InitDrawing();
    CExprLib lib;
    ASSERT_TRUE(lib.AddBuiltIns());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(lib.MakeImage(bytes));
    const std::size_t fonts = 18 + 32 * 128;
    ASSERT_EQ(bytes.size(), fonts + 12 + 34);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZELL");
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 32);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 128);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 32);
    EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(fonts), bytes.begin() + std::ptrdiff_t(fonts) + 4), "FNTS");
    EXPECT_EQ(bytes[fonts + 4] | bytes[fonts + 5] << 8, 34);
    EXPECT_EQ(bytes[fonts + 6] | bytes[fonts + 7] << 8, 1);
    const std::string face(reinterpret_cast<const char*>(&bytes[fonts + 14]));
    EXPECT_EQ(face, GetFontList()->GetFaceName(g_draw.standardFontRefs[0].face));
    // The entries in memory keep their faces.
    EXPECT_EQ(lib.GetEntry(0)->font.face, g_draw.standardFontRefs[0].face);

    // A second face used by one entry: two table entries.
    const std::uint16_t other = g_draw.standardFontRefs[4].face;
    ASSERT_NE(other, g_draw.standardFontRefs[0].face);
    lib.GetEntry(5)->font.face = other;
    ASSERT_TRUE(lib.MakeImage(bytes));
    EXPECT_EQ(bytes[fonts + 6] | bytes[fonts + 7] << 8, 2);

    // Read back by a library that held nothing: the same entries and faces.
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/words.lib";
    testsupport::WriteBytes(path, bytes);
    CExprLib back;
    FileSpec record;
    fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
    ASSERT_TRUE(back.Load(record));
    ASSERT_EQ(back.GetCount(), 32);
    EXPECT_EQ(back.GetVersion(), 32);
    EXPECT_EQ(back.GetEntry(5)->font.face, other);
    EXPECT_EQ(back.GetEntry(6)->font.face, g_draw.standardFontRefs[0].face);
    EXPECT_STREQ(back.GetEntry(31)->text, "Vivo");
}

// Where the placed item and the performer find each playback value in the 128 bytes.
TEST(ExprLib, PlaybackFieldsLieWhereThePlacedItemReadsThem) {
    ExpressionDef d{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d);
    const struct {
        int at;
        const char* what;
    } rows[] = {{48, "program"}, {49, "bank"}, {50, "controller value, tempo end, playback voice"}, {51, "controller number"}};
    for (const auto& r : rows) {
        d = ExpressionDef{};
        d.playback[r.at - 48] = 0x5A;
        EXPECT_EQ(bytes[r.at], 0x5A) << r.what;
    }
    d = ExpressionDef{};
    d.kind = ExpressionDef::kPlaybackVoice;
    d.playback[2] = 8;
    d.keySwitchOn = 1;
    d.keySwitchValue = 127;
    d.gradualBars = -1;
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[50], 8);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 127);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[5], 0xFF);
}

}  // namespace
