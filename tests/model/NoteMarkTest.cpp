// Note marks: sizes by code, new marks, code tests, the glyph table and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/File.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "platform/ChunkStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Exercises NoteMark, a variable-length record viewed over raw bytes: an eight-byte head with
// size, code, flags and two offsets, normally a 32-byte playback entry, then fields that depend on
// the code. Init draws on g_model.noteMarkInputs, so the fixture fills those inputs before a test
// and resets the globals on both sides. Fresh and MarkFor hand out the same buffer, and a new call
// overwrites the previous mark. The storage tests compare the mark in memory, the bytes Write puts
// in a stream and the in-place result of ToFileOrder, which FromFileOrder must undo.
class NoteMarkTest : public testing::Test {
protected:
    void SetUp() override {
        ResetModelGlobals();
        NoteMarkInputs& in = g_model.noteMarkInputs;
        // The inputs differ from one another so that a test can tell which one reached the mark:
        // code 231 takes face 7, code 230 face 3, and code 250 the italic 'x'.
        in.fingeringFont = FontRef{7, 24, 0, 0};
        in.letterFace = 3;
        in.textFont = FontRef{2, 10, FontRef::kItalic, 0};
        in.textChar = 'x';
    }
    void TearDown() override { ResetModelGlobals(); }

    // A mark in a zeroed buffer.
    NoteMark* Fresh(std::uint8_t fill = 0) {
        std::memset(buffer, fill, sizeof buffer);
        return reinterpret_cast<NoteMark*>(buffer);
    }
    NoteMark* MarkFor(int code) {
        NoteMark* m = Fresh();
        m->Init(code);
        return m;
    }

    alignas(8) std::uint8_t buffer[256];
};

Bytes Written(const NoteMark& m) {
    CMemFile f;
    {
        CChunkStream s;
        s.SetFile(&f);
        s.BeginChunk(0, -1);
        m.Write(s);
        s.EndChunk(-1);
    }
    return Bytes(f.Data().begin() + 4, f.Data().end());  // past the untagged length
}

}  // namespace

// Head and playback entry make the base of 40 bytes, and some codes add fields: 4 bytes for code
// 30, 6 for 70 and 8 for 100. The pairs sit at the edges of the ranges, such as 69 and 70 or 115
// and 116, where an off-by-one would show.
TEST_F(NoteMarkTest, ClassSizes) {
    const int cases[][2] = {{0, 54},   {1, 54},   {2, 54},   {3, 40},   {15, 40},  {29, 40},  {30, 44},
                            {31, 40},  {69, 40},  {70, 46},  {89, 46},  {90, 40},  {99, 40},  {100, 48},
                            {115, 48}, {116, 40}, {230, 40}, {231, 40}, {240, 48}, {250, 48}, {251, 40}};
    for (const auto& c : cases) EXPECT_EQ(c[1], NoteMark::ClassSize(c[0])) << c[0];
    // No code asks for more than the largest size the new marks are set up in.
    for (int code = 0; code < 256; ++code) EXPECT_LE(NoteMark::ClassSize(code), NoteMark::kLargestClassSize) << code;
}

// Codes 230 and 231 are requests that Init replaces with a base plus buttonIndex: 231 with button
// 3 becomes 108 + 3 = 111 with character 220 + 3 = 223, and 230 with button 7 becomes 107. The
// out-of-range indexes 8 and -1 fall back to the first button.
TEST_F(NoteMarkTest, InitFingerings) {
    struct Case {
        int code, button;
        int wantCode, wantChar;
        FontRef font;
    };
    const Case cases[] = {
        {231, 3, 111, 223, FontRef{7, 24, 0, 0}},  // numbered fingering: a music-font glyph
        {231, 0, 108, 220, FontRef{7, 24, 0, 0}},
        {230, 0, 100, 'p', FontRef{3, 12, 0, 0}},  // letters in the letter face at size 12
        {230, 7, 107, 'P', FontRef{3, 12, 0, 0}},
        {230, 4, 104, 'c', FontRef{3, 12, 0, 0}},
        {230, 8, 100, 'p', FontRef{3, 12, 0, 0}},  // no such button: the first
        {231, -1, 108, 220, FontRef{7, 24, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " button " << c.button);
        g_model.noteMarkInputs.buttonIndex = std::int16_t(c.button);
        NoteMark* m = MarkFor(c.code);
        EXPECT_EQ(c.wantCode, m->Code());
        EXPECT_EQ(c.wantChar, m->Character());
        const FontRef f = m->Font();
        EXPECT_EQ(c.font.face, f.face);
        EXPECT_EQ(c.font.size, f.size);
        EXPECT_EQ(c.font.style, f.style);
        // The size must follow the final code: ClassSize(230) is 40, but the mark has become code
        // 100 or above and needs 48 bytes.
        EXPECT_EQ(48, m->Size());
    }
}

TEST_F(NoteMarkTest, InitJazzMarks) {
    g_model.noteMarkInputs.ornamentSetting = 6;
    struct Case {
        int code, x, y, start, end, setting41;
    };
    const Case cases[] = {
        {70, -30, 0, -180, 180, 0}, {71, -30, 0, -180, 180, 1}, {72, -30, 0, -180, 180, 8},
        {73, 150, 0, 180, 180, 0},  {74, 150, 0, 180, 180, 1},  {75, 150, 0, 180, 180, 8},
        {76, 0, 0, 0, 0, 1},        {79, 180, -60, 0, 0, 1},    {80, -60, -60, -180, -120, 8},
        {81, -90, 30, 240, 0, 8},   {89, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        NoteMark* m = MarkFor(c.code);
        EXPECT_EQ(46, m->Size());
        EXPECT_EQ(c.x, m->XOffset());
        EXPECT_EQ(c.y, m->YOffset());
        EXPECT_EQ(c.start, m->GetWord(NoteMark::kExtentStart));
        EXPECT_EQ(c.end, m->GetWord(NoteMark::kExtentEnd));
        EXPECT_EQ(c.setting41, m->GetByte(NoteMark::kSetting41));
    }
}

TEST_F(NoteMarkTest, InitOtherCodes) {
    // Starting from 0xFF separates what Init clears from what it keeps. A caller that reuses
    // memory must set fields such as byte 40 itself, because Init leaves the old contents there.
    NoteMark* m = Fresh(0xFF);
    m->Init(0);
    EXPECT_EQ(54, m->Size());
    EXPECT_EQ(0, m->GetByte(52));
    EXPECT_EQ(0, m->GetByte(53));
    EXPECT_EQ(0x08, m->Flags()) << "only the placed-above bit stays";
    EXPECT_EQ(0, m->XOffset());
    EXPECT_EQ(0, m->YOffset());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(0, m->Playback().bytes[i]) << i;
    EXPECT_EQ(0xFF, m->GetByte(40)) << "other class fields are the caller's";

    EXPECT_EQ(44, MarkFor(30)->Size());
    EXPECT_EQ(40, MarkFor(15)->Size());

    NoteMark* text = MarkFor(250);
    EXPECT_EQ(48, text->Size());
    EXPECT_EQ('x', text->Character());
    EXPECT_EQ(FontRef::kItalic, text->Font().style);

    m = Fresh(0);
    // Init adjusts only part of the flags it finds. In 0x20 the field in bits 4-5 holds 2 and
    // becomes 1, giving 0x10; below, 0x88 has 2 in bits 6-7, which becomes 1 while bit 3 stays,
    // giving 0x48.
    m->SetFlags(0x20);
    m->Init(5);
    EXPECT_EQ(0x10, m->Flags()) << "code 5: bit 4 set, bit 5 cleared";
    m = Fresh(0);
    m->SetFlags(0x88);
    m->Init(4);
    EXPECT_EQ(0x48, m->Flags()) << "code 4: bits 6-7 = 1";
    EXPECT_EQ(15, MarkFor(0x100 + 15)->Code()) << "the low 8 bits of the code";
}

TEST_F(NoteMarkTest, NextSkipsExtraBytes) {
    NoteMark* first = Fresh();
    first->Init(15);
    // Next must step by the stored size, not by ClassSize: the second mark starts at 44, and its
    // own 44 bytes lead to 88. A step of 40 would land in the first mark's extra bytes.
    first->SetSize(44);  // four bytes beyond its class
    NoteMark* second = first->Next();
    EXPECT_EQ(buffer + 44, second->Bytes());
    second->Init(30);
    EXPECT_EQ(buffer + 88, second->Next()->Bytes());
}

TEST_F(NoteMarkTest, CodeTests) {
    struct Case {
        int code;
        const char* truths;  // one letter per test below, in order: 1 for true
    };
    // 0or1 0to2 3to5 3to6 below15 30 31to34 70to89 70to75/80/81 72/75/81 100to107 100to115 250
    const Case cases[] = {
        {0, "1100100000000"},   {1, "1100100000000"},   {2, "0100100000000"},   {3, "0011100000000"},
        {5, "0011100000000"},   {6, "0001100000000"},   {14, "0000100000000"},  {15, "0000000000000"},
        {30, "0000010000000"},  {31, "0000001000000"},  {34, "0000001000000"},  {35, "0000000000000"},
        {70, "0000000110000"},  {72, "0000000111000"},  {75, "0000000111000"},  {76, "0000000100000"},
        {80, "0000000110000"},  {81, "0000000111000"},  {89, "0000000100000"},  {90, "0000000000000"},
        {100, "0000000000110"}, {107, "0000000000110"}, {108, "0000000000010"}, {115, "0000000000010"},
        {116, "0000000000000"}, {250, "0000000000001"}, {255, "0000000000000"},
    };
    for (const Case& c : cases) {
        NoteMark* m = Fresh();
        m->SetCode(std::uint8_t(c.code));
        // The order here must match the columns of truths. Code 81 has its ones in columns 7, 8
        // and 9, counted from 0: 70-89, then 70-75 or 80 or 81, then 72, 75 or 81.
        const bool got[] = {m->IsCode0Or1(),      m->IsCode0To2(),           m->IsCode3To5(),
                            m->IsCode3To6(),      m->IsCodeBelow15(),        m->IsCode30(),
                            m->IsCode31To34(),    m->IsCode70To89(),         m->IsCode70To75Or80Or81(),
                            m->IsCode72Or75Or81(), m->IsCode100To107(),      m->IsCode100To115(),
                            m->IsCode250()};
        for (int i = 0; i < 13; ++i) EXPECT_EQ(c.truths[i] == '1', got[i]) << "code " << c.code << " test " << i;
    }
}

// Neither result can be inferred from the other: code 16 has kind 0 with glyph 193, and code 250
// has kind 2 with no glyph. Codes 100 and 107 give 112 and 80, the 'p' and 'P' that Init stores.
TEST_F(NoteMarkTest, GlyphOfTheMarksCode) {
    struct Case {
        int code, kind, glyph;
    };
    const Case cases[] = {
        {0, 2, 161},   {16, 0, 193},  {21, 3, 194},  {30, 4, 172},  {51, 2, 235},  {70, 0, 0},
        {80, 0, 218},  {82, 2, 112},  {100, 2, 112}, {107, 2, 80},  {97, 2, 227},  {98, 2, 0},
        {250, 2, 0},   {253, 1, 0},
        // Past the end of the table: no glyph.
        {108, 0, 0},   {200, 0, 0},   {249, 0, 0},   {254, 0, 0},   {255, 0, 0},
    };
    for (const Case& c : cases) {
        NoteMark* m = Fresh();
        m->SetCode(std::uint8_t(c.code));
        EXPECT_EQ(c.kind, m->GetPlacementKind()) << c.code;
        EXPECT_EQ(c.glyph, m->GetGlyph()) << c.code;
    }
}

TEST_F(NoteMarkTest, StoredFormByteByByte) {
    // A jazz mark with two bytes beyond its class.
    NoteMark* m = Fresh();
    m->Init(72);
    m->SetSize(48);
    // The stored byte reverses the order of the fields but not the bits inside them: bits 0-3 go
    // to bits 7-4, field 4-5 to bits 3-2 and field 6-7 to bits 1-0. Here 1, 0, 0, 1, then 2, then
    // 1 give 1001 10 01, or 0x99.
    m->SetFlags(0x69);  // bits 0 and 3, field 4-5 = 2, field 6-7 = 1
    m->SetYOffset(-35);
    for (int i = 0; i < 24; ++i) m->Playback().bytes[i] = std::uint8_t(i);
    m->Playback().SetWord(1, 0x0102);
    m->Playback().SetWord(4, -2);
    m->SetByte(40, 0xAB);
    m->SetByte(46, 0xC1);
    m->SetByte(47, 0xC2);

    // Words are stored high byte first and coordinates in fifths: -30 / 5 = -6 is 0xFFFA, and -35
    // / 5 = -7 is 0xFFF9.
    Bytes want = {0x00, 0x30, 72, 0x99, 0xFF, 0xFA, 0xFF, 0xF9};  // size, code, flags, -30 and -35 / 5
    for (int i = 0; i < 24; ++i) want.push_back(std::uint8_t(i));
    const Bytes words = {0x01, 0x02, 0, 0, 0, 0, 0xFF, 0xFE};
    want.insert(want.end(), words.begin(), words.end());
    // The extents are coordinates too: -180 / 5 = -36 is 0xFFDC, and 180 / 5 = 36 is 0x0024. The
    // extra bytes are copied unchanged.
    const Bytes tail = {0xAB, 8, 0xFF, 0xDC, 0x00, 0x24, 0xC1, 0xC2};  // bytes 40-41, -180 and 180, extra
    want.insert(want.end(), tail.begin(), tail.end());
    ASSERT_EQ(48u, want.size());

    EXPECT_EQ(want, Written(*m));

    std::uint8_t copy[48];
    std::memcpy(copy, m->Bytes(), 48);
    m->ToFileOrder();
    EXPECT_EQ(want, Bytes(m->Bytes(), m->Bytes() + 48));
    ASSERT_TRUE(m->FromFileOrder(48));
    EXPECT_EQ(0, std::memcmp(copy, m->Bytes(), 48));
}

TEST_F(NoteMarkTest, EveryClassRoundTrips) {
    for (int code : {0, 2, 15, 30, 72, 81, 100, 111, 240, 250}) {
        SCOPED_TRACE(code);
        NoteMark* m = Fresh();
        g_model.noteMarkInputs.buttonIndex = 2;
        m->Init(code);
        const int size = m->Size();
        // Every byte set, with coordinates in whole fifths so that they survive.
        for (int i = 8; i < size; ++i) m->SetByte(i, std::uint8_t(0x30 + i));
        m->SetXOffset(-45);
        m->SetYOffset(1000);
        m->SetFlags(0xA5);
        // The fill leaves 0x5A and 0x5B in bytes 42-43, which make 23131 or 23386 depending on
        // byte order, and neither divides by 5. Code 30 keeps a coordinate only here; its word at
        // 40 is plain and may hold any value.
        if (code <= 2 || code == 30 || (code >= 70 && code <= 89)) m->SetWord(42, -600);
        if (code <= 2 || (code >= 70 && code <= 89)) m->SetWord(44, 125);
        if (code <= 2) m->SetWord(40, 5);
        // The fill put 0x5F here, which would come back as 0 and fail the memcmp.
        if (code >= 100 || code == 240) m->SetByte(47, 0);  // the font's pad byte is stored as 0

        std::uint8_t before[64];
        std::memcpy(before, m->Bytes(), std::size_t(size));
        const Bytes stored = Written(*m);
        ASSERT_EQ(std::size_t(size), stored.size()) << "the stored size holds every byte";
        m->ToFileOrder();
        EXPECT_EQ(stored, Bytes(m->Bytes(), m->Bytes() + size)) << "stream and in-place forms agree";
        ASSERT_TRUE(m->FromFileOrder(std::size_t(size)));
        EXPECT_EQ(0, std::memcmp(before, m->Bytes(), std::size_t(size)));
    }
}

TEST_F(NoteMarkTest, FromFileOrderRefusesSizesItCannotHold) {
    struct Case {
        std::uint8_t sizeHigh, sizeLow;
        std::size_t available;
    };
    // Size 4 is shorter than the eight-byte head, 0xFFD8 is -40 as a signed word, 60 exceeds the
    // 50 bytes available, and a single byte cannot hold the size word. A refusal must also leave
    // the bytes as they were.
    const Case cases[] = {{0, 4, 64}, {0xFF, 0xD8, 64}, {0, 60, 50}, {0, 40, 1}};
    for (const Case& c : cases) {
        NoteMark* m = Fresh(0x5C);
        m->Bytes()[0] = c.sizeHigh;
        m->Bytes()[1] = c.sizeLow;
        std::uint8_t before[64];
        std::memcpy(before, m->Bytes(), sizeof before);
        EXPECT_FALSE(m->FromFileOrder(c.available));
        EXPECT_EQ(0, std::memcmp(before, m->Bytes(), sizeof before));
    }
}

TEST_F(NoteMarkTest, OlderMarkWithoutPlaybackKeepsItsFieldsInPlace) {
    // Files before 0x300 hold marks without the playback entry: an arpeggio mark of 12 bytes,
    // its word and coordinate right after the head.
    NoteMark* m = Fresh();
    // The size is 44 - 32 = 12, and the fields stand at 8 and 10 instead of 40 and 42. Coordinates
    // are still multiplied by five on reading: 0x0002 gives 10, 0xFFFF gives -5 and 0xFFF6 gives
    // -50.
    const std::uint8_t stored[12] = {0x00, 0x0C, 30, 0x80, 0x00, 0x02, 0xFF, 0xFF, 0x12, 0x34, 0xFF, 0xF6};
    std::memcpy(m->Bytes(), stored, sizeof stored);
    ASSERT_TRUE(m->FromFileOrder(12));
    EXPECT_EQ(12, m->Size());
    EXPECT_EQ(0x01, m->Flags());
    EXPECT_EQ(10, m->XOffset());
    EXPECT_EQ(-5, m->YOffset());
    EXPECT_EQ(0x1234, m->GetWord(8));
    EXPECT_EQ(-50, m->GetWord(10));

    // The same mark written back gives the stored bytes again.
    EXPECT_EQ(Bytes(stored, stored + 12), Written(*m));
}
