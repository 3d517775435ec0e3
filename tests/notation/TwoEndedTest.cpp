// Ties, slurs and tuplets: their stored form, the tie builder and the tuplet's initialiser and
// fit, their ends on the page, their hits, drag steps, automatic shapes and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "NotationTestSupport.h"
#include "ScoreDrawSupport.h"
#include "framework/Arith.h"
#include "framework/Memory.h"
#include "model/DragTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "notation/NotationGlobals.h"
#include "notation/Rest.h"
#include "notation/TieType.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

using namespace notetest;

namespace {

// A record of the kind in a buffer: its class, size and zero fields.
template <typename T>
T* Make(RecordBuf& buf, int size = T::kSize) {
    // ConstructItem is handed the type and the buffer but no size, so the size is written into the
    // record itself first. Passing a smaller size than T::kSize makes a record of an older format.
    rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(size));
    return static_cast<T*>(ConstructItem(T::kType, buf.data()));
}

// The stored bytes of a record after its bar-item head (the stored head is 12 bytes).
Bytes StoredBody(CScoreItem* item) {
    // In memory the head takes 16 bytes and in the file 12, so byte i of the body answers to byte
    // i + 16 of the record. The tests use that shift to turn field offsets into body indexes.
    Bytes all = Stored(item);
    return Bytes(all.begin() + 12, all.end());
}

class TwoEndedRecordTest : public NotationTest {};

}  // namespace

// --- stored form ----------------------------------------------------------------------------------

TEST_F(TwoEndedRecordTest, TheSharedFieldsAreStoredInTheirFileOrder) {
    // The values are chosen so that a wrong order shows: 0x0102 has two different bytes, the
    // negative ones prove the sign is kept, and the first byte adds up as 0x80 + 0x38 (-1 in three
    // bits) + 0x02 = 0xBA.
    RecordBuf buf;
    CTie* tie = Make<CTie>(buf);
    tie->SetStartStaffOffset(-1);
    tie->SetEndStaffOffset(2);
    tie->SetAboveBit(true);
    tie->SetPitch(127);
    tie->SetFixedPosition(true);
    tie->SetStartY(-3);
    tie->SetEndBarOffset(1);
    tie->SetEndPositionField(0x0102);
    tie->SetStartDx(-360);
    tie->SetEndDy(82);
    tie->SetHeight(-120);
    const Bytes body = StoredBody(tie);
    ASSERT_EQ(body.size(), std::size_t(CTie::kSize - 16));
    EXPECT_EQ(body[0], 0xBA) << "above in bit 7, the start offset -1 in bits 5-3, the end offset 2 in bits 2-0";
    EXPECT_EQ(body[1], 0xFF) << "the fixed flag in the top bit, pitch 127 below it";
    EXPECT_EQ(Bytes(body.begin() + 2, body.begin() + 4), (Bytes{0xFF, 0xFD})) << "start y big-endian";
    EXPECT_EQ(Bytes(body.begin() + 8, body.begin() + 10), (Bytes{0x01, 0x02})) << "end position";
    EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 12), (Bytes{0xFF, 0xB8})) << "start dx -360 / 5";
    EXPECT_EQ(Bytes(body.begin() + 16, body.begin() + 18), (Bytes{0x00, 0x10})) << "end dy 82 / 5, toward zero";
    EXPECT_EQ(Bytes(body.begin() + 18, body.begin() + 20), (Bytes{0xFF, 0xE8})) << "the height -120 / 5";

    // The pitch and the fixed flag share a byte; clearing the flag must leave the pitch whole, 60
    // = 0x3C.
    tie->SetPitch(60);
    tie->SetFixedPosition(false);
    EXPECT_EQ(StoredBody(tie)[1], 0x3C);

    RecordBuf back;
    CBarItem* read = ReadStored(Stored(tie), back);
    auto* again = static_cast<CTie*>(read);
    EXPECT_EQ(again->StartStaffOffset(), -1);
    EXPECT_EQ(again->EndStaffOffset(), 2);
    EXPECT_TRUE(again->AboveBit());
    EXPECT_EQ(again->Pitch(), 60);
    EXPECT_EQ(again->StartDx(), -360);
    // 82 was stored as 16, and 16 x 5 = 80, so the remainder is lost on the way. -360 and -120 are
    // multiples of 5 and return exactly.
    EXPECT_EQ(again->EndDy(), 80) << "a coordinate keeps what its fifth holds";
    EXPECT_EQ(again->Height(), -120);
}

TEST_F(TwoEndedRecordTest, ATupletsOwnFieldsAreStoredInTheirFileOrder) {
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* t = CTuplet::Init(bytes, 1, -120, 4, 5, 4, 0, 0, 0, 3, 0, 500, 3, 0);
    // An arbitrary non-zero value shows that the byte is passed on and neither cleared nor
    // converted.
    t->PutByte(CTuplet::kReserved, 0x5A);
    t->SetNumberDx(-25);
    const Bytes body = StoredBody(t);
    const int at = CTuplet::kShape - 16;
    EXPECT_EQ(body[at], 0x80 | 0x20 | 0x10) << "bracket in file bit 7, clear in 5, ratio in 4";
    EXPECT_EQ(body[at + 1], 0x5A) << "the reserved byte raw";
    EXPECT_EQ(Bytes(body.begin() + at + 2, body.begin() + at + 4), (Bytes{0xFF, 0xE8})) << "hook -120 / 5";
    EXPECT_EQ(body[at + 4], 5);
    EXPECT_EQ(body[at + 5], 4);
    EXPECT_EQ(Bytes(body.begin() + at + 6, body.begin() + at + 8), (Bytes{0xFF, 0xFB})) << "number dx -25 / 5";
    EXPECT_EQ(Bytes(body.begin() + at + 8, body.begin() + at + 10), (Bytes{0x00, 0x00})) << "number dy 0 (cleared box)";
    RecordBuf back;
    auto* read = static_cast<CTuplet*>(ReadStored(Stored(t), back));
    // The shape bits sit in different places in memory and in the file, so reading must undo the
    // rearrangement before the accessors can use them.
    EXPECT_EQ(read->Shape(), t->Shape());
    EXPECT_EQ(read->Hook(), -120);
    EXPECT_EQ(read->NumberDx(), -25);
}

TEST_F(TwoEndedRecordTest, EveryValueOfTheFlagBytesRoundTrips) {
    // All 256 values go through both directions, which proves that each conversion is one to one:
    // no bit is dropped, not even one that the accessors do not name.
    for (int v = 0; v < 256; ++v) {
        const auto b = std::uint8_t(v);
        EXPECT_EQ(CTieType::EndFlagsFromFile(CTieType::EndFlagsToFile(b)), b) << "byte 16 value " << v;
        EXPECT_EQ(CTieType::PitchByteFromFile(CTieType::PitchByteToFile(b)), b) << "byte 17 value " << v;
        EXPECT_EQ(CTieType::EndFlagsToFile(CTieType::EndFlagsFromFile(b)), b) << "file byte 16 value " << v;
        EXPECT_EQ(CTieType::PitchByteToFile(CTieType::PitchByteFromFile(b)), b) << "file byte 17 value " << v;
    }
}

// The in-place conversion to file order gives the bytes the writer writes, and reading them back
// gives the record again: the coordinates are divided by 5, not multiplied.
TEST_F(TwoEndedRecordTest, ToFileOrderIsTheExactInverseOfFromFileOrder) {
    struct Case {
        const char* what;
        int type, size;
    };
    for (const Case& c : {Case{"tie", CTie::kType, CTie::kSize}, Case{"slur", CSlur::kType, CSlur::kSize},
                          Case{"tuplet", CTuplet::kType, CTuplet::kSize}}) {
        SCOPED_TRACE(c.what);
        RecordBuf buf;
        rec::Put<std::int16_t>(buf.data(), rec::kSize, std::int16_t(c.size));
        auto* item = static_cast<CTieType*>(ConstructItem(c.type, buf.data()));
        // Fills the body with differing bytes so that a field left out of a conversion or put in
        // the wrong place shows up. The coordinates are then overwritten with values that survive
        // the storing.
        for (int at = 16; at < c.size; ++at) item->Bytes()[at] = std::uint8_t(at * 7);
        // Multiples of 25 divide by 5 without a remainder. An odd rest would be lost in the stored
        // form, and the comparison with the bytes in memory below would fail though the conversion
        // is right.
        for (int at = CTieType::kStartDx; at <= CTieType::kEndDy; at += 2) item->PutWord(at, (at - 30) * 25);
        if (c.type == CTie::kType) item->PutWord(CTie::kHeight, -105);
        if (c.type == CSlur::kType) {
            item->PutWord(CSlur::kControl1Y, 300);
            item->PutWord(CSlur::kControl2Y, -60);
            // Kept above 50, because a slur's percentage below 51 is read as 100 and would not
            // come back as it was.
            item->PutWord(CSlur::kPercent, 90);
        }
        if (c.type == CTuplet::kType)
            for (int at : {CTuplet::kHook, CTuplet::kNumberDx, CTuplet::kNumberDy}) item->PutWord(at, -at * 5);
        // Taken before anything is converted, this is the state that the way to file order and
        // back has to restore.
        const Bytes memory(item->Bytes() + 16, item->Bytes() + c.size);
        const Bytes written = StoredBody(item);
        RecordBuf copy;
        std::memcpy(copy.data(), item, std::size_t(c.size));
        auto* converted = reinterpret_cast<CTieType*>(copy.data());
        converted->ToFileOrder();
        EXPECT_EQ(Bytes(copy.data() + 16, copy.data() + c.size), written) << "the raw path writes what the writer writes";
        // The size is set again in memory form before the record is read back. The comparison
        // starts at byte 16, so the state of the head is not part of it.
        rec::Put<std::int16_t>(copy.data(), rec::kSize, std::int16_t(c.size));
        converted->FromFileOrder();
        EXPECT_EQ(Bytes(copy.data() + 16, copy.data() + c.size), memory);
    }
}

// A slur of a file before the playback setting: it gains the setting zeroed and its full size,
// and its two words at 42 and 44 read as the newer files' do.
TEST_F(TwoEndedRecordTest, AnOlderSlurGainsAZeroedPlaybackSetting) {
    RecordBuf buf;
    CSlur* slur = Make<CSlur>(buf, CSlur::kOldSize);
    slur->PutWord(CSlur::kEndTimeAdjust, 0x0102);
    slur->PutWord(CSlur::kPercent, 80);
    slur->PutWord(CSlur::kControl1X, 256);
    // The record is stored in today's form, so the colour bytes are taken out to match what a file
    // of the version set next holds.
    const Bytes old = WithoutColourBytes(Stored(slur));
    SetLoadedFileVersion(0x3FF, 0);
    RecordBuf back(256);
    // The buffer is larger than the record and filled with 0xEE, so zeros in the playback setting
    // must have been written by the reader and cannot be left over from the buffer.
    std::memset(back.data(), 0xEE, back.bytes.size());
    auto* read = static_cast<CSlur*>(ReadStored(old, back));
    EXPECT_EQ(read->RecordSizeField(), CSlur::kSize);
    EXPECT_EQ(read->Word(CSlur::kEndTimeAdjust), 0x0102);
    EXPECT_EQ(read->Word(CSlur::kPercent), 80);
    EXPECT_EQ(read->Word(CSlur::kControl1X), 256);
    for (int at = CSlur::kPlayback; at < CSlur::kSize; ++at) EXPECT_EQ(read->Bytes()[at], 0) << "setting byte " << at;

    // A percentage below 51 reads as 100.
    slur->PutWord(CSlur::kPercent, 50);
    // The slur is stored again with 50 in place of 80 and read as a newer version: 80 came back
    // unchanged above, 50 is replaced.
    SetLoadedFileVersion(0x410, 0);
    RecordBuf again;
    EXPECT_EQ(static_cast<CSlur*>(ReadStored(Stored(slur), again))->Word(CSlur::kPercent), 100);
}

// --- the tie builder ------------------------------------------------------------------------------

namespace {

// A head as the tie tests need it: shift is its column, 1 for a head displaced to the right, and
// selected marks it for the builder's selected-only mode.
struct HeadSpec {
    int position, pitch, shift = 0;
    bool selected = false;
};

// Time 480 and column 256 are fixed here, and the builder test expects to find both again in every
// tie it makes.
CNote* NoteOf(RecordBuf& buf, std::vector<HeadSpec> heads, int value, bool stemUp, int dots = 0, bool slash = false) {
    CNote* note = MakeNote(buf, int(heads.size()), value);
    note->SetStemUpBit(stemUp);
    note->SetTimeField(480);
    note->SetPositionField(256);
    // The dot count occupies the top two bits of the flags, so one dot is 0x40; the mask keeps the
    // lower six bits as MakeNote set them.
    note->SetFlags(std::uint8_t((note->Flags() & 0x3F) | dots << 6));
    if (slash) note->SetFlagBit(CRawHead::kSlashBit, true);
    for (std::size_t k = 0; k < heads.size(); ++k) {
        NoteHead* h = note->Head(int(k));
        h->SetPosition(heads[k].position);
        h->SetPitch(heads[k].pitch);
        h->SetColumn(heads[k].shift);
        if (heads[k].selected) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
    }
    return note;
}

// The builder puts its ties one behind the other, each CTie::kSize bytes long. The pointers lead
// into the buffer itself and are void once it is freed; an empty buffer gives an empty list.
std::vector<CTie*> Ties(HandleBuffer& out) {
    std::vector<CTie*> ties;
    auto* p = static_cast<std::uint8_t*>(out.GetData());
    for (std::uint32_t at = 0; p && at < out.GetSize(); at += CTie::kSize) ties.push_back(reinterpret_cast<CTie*>(p + at));
    return ties;
}

}  // namespace

TEST_F(TwoEndedRecordTest, TheTieBuilderSidesAndShapesEachHeadsTie) {
    struct Case {
        const char* what;
        std::vector<HeadSpec> heads;
        int value;
        bool stemUp;
        int dots;
        std::vector<int> heights;   // one per tie
        std::vector<int> dys;       // both ends' vertical offset
        std::vector<int> startDxs;
    };
    // A head at an even position is on a line and gets a vertical offset of 82, one at an odd
    // position is in a space and gets 30; the sign is positive for a tie below and negative above.
    // A chord's ties start at 30, and a dot or a head shifted right adds 120, which makes 150.
    const Case cases[] = {
        {"a quarter, stem up, on a line: below", {{-2, 64}}, 3, true, 0, {-120}, {82}, {0}},
        {"a quarter, stem up, in a space", {{-3, 62}}, 3, true, 0, {-120}, {30}, {0}},
        {"an eighth, stem down: above and flatter", {{-2, 64}}, 5, false, 0, {90}, {-82}, {0}},
        {"a whole note starts 15 further in", {{-2, 64}}, 0, true, 0, {-120}, {82}, {15}},
        {"a chord: top above, bottom below, the middle by its position", {{-4, 60}, {-2, 64}, {0, 67}}, 3, true, 0,
         {-120, -120, 120}, {82, 82, -82}, {30, 30, 30}},
        {"a chord's middle head above the middle line goes above", {{-1, 60}, {1, 64}, {3, 67}}, 3, true, 0,
         {-120, 120, 120}, {30, -30, -30}, {30, 30, 30}},
        {"a dotted chord of three: past the dots", {{-4, 60}, {-2, 64}, {0, 67}}, 3, true, 1,
         {-120, -120, 120}, {82, 82, -82}, {150, 150, 150}},
        {"a head shifted right starts one head further", {{-2, 64, 1}, {-1, 65}}, 3, true, 0, {-120, 120}, {82, -30},
         {150, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBuf buf;
        CNote* note = NoteOf(buf, c.heads, c.value, c.stemUp, c.dots);
        HandleBuffer out;
        // The arguments after the note are the end's time and column. A time of 0 means that the
        // tied-to note opens the next bar, which is why the end bar offset becomes 1.
        ASSERT_TRUE(CTie::BuildForNote(note, 0, 100, 1, &out, false));
        const std::vector<CTie*> ties = Ties(out);
        ASSERT_EQ(ties.size(), c.heads.size());
        for (std::size_t k = 0; k < ties.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(ties[k]->Height(), c.heights[k]);
            // The side is held twice, as a bit and as the sign of the height, and the two must
            // agree.
            EXPECT_EQ(ties[k]->AboveBit(), c.heights[k] > 0);
            EXPECT_EQ(ties[k]->StartDy(), c.dys[k]);
            EXPECT_EQ(ties[k]->EndDy(), c.dys[k]);
            EXPECT_EQ(ties[k]->StartDx(), c.startDxs[k]);
            // The tie's y values are the head's plain position; the distance from the head is kept
            // apart in the dy offsets.
            EXPECT_EQ(ties[k]->StartY(), c.heads[k].position);
            EXPECT_EQ(ties[k]->EndY(), c.heads[k].position);
            EXPECT_EQ(ties[k]->Pitch(), c.heads[k].pitch);
            EXPECT_EQ(ties[k]->EndBarOffset(), 1) << "end time 0: the next bar";
            EXPECT_EQ(ties[k]->EndPositionField(), 100);
            EXPECT_EQ(ties[k]->TimeField(), 480);
            EXPECT_EQ(ties[k]->PositionField(), 256);
        }
        out.Free();
    }
}

TEST_F(TwoEndedRecordTest, TheTieBuilderTakesSelectedHeadsSlashHeadsAndReportsMemory) {
    {
        SCOPED_TRACE("selected heads only, which lose their selection");
        RecordBuf buf;
        CNote* note = NoteOf(buf, {{-4, 60}, {-2, 64, 0, true}}, 3, true);
        HandleBuffer out;
        // The last argument restricts the builder to selected heads. The end time 960 is not 0, so
        // the tie ends in the same bar and its bar offset is 0.
        ASSERT_TRUE(CTie::BuildForNote(note, 960, 100, 1, &out, true));
        ASSERT_EQ(Ties(out).size(), 1u);
        EXPECT_EQ(Ties(out)[0]->Pitch(), 64);
        EXPECT_EQ(Ties(out)[0]->EndBarOffset(), 0);
        EXPECT_FALSE(note->Head(1)->Byte(NoteHead::kShapeByte) & NoteHead::kSelected);
        out.Free();
    }
    {
        SCOPED_TRACE("a slash note: fixed position, the side against the stem");
        RecordBuf buf;
        CNote* note = NoteOf(buf, {{0, 71}}, 3, false, 0, true);
        HandleBuffer out;
        ASSERT_TRUE(CTie::BuildForNote(note, 0, 0, 1, &out, false));
        ASSERT_EQ(Ties(out).size(), 1u);
        EXPECT_TRUE(Ties(out)[0]->HasFixedPosition());
        // The stem is down, so the side against it is above.
        EXPECT_TRUE(Ties(out)[0]->AboveBit());
        out.Free();
    }
    {
        SCOPED_TRACE("out of memory");
        RecordBuf buf;
        CNote* note = NoteOf(buf, {{-4, 60}, {-2, 64}}, 3, true);
        HandleBuffer out;
        // Makes the next allocation fail. The counter is global, so it is reset before anything
        // else allocates, and freeing the buffer must still work after the failed build.
        fw::memtest::FailAfter(0);
        EXPECT_FALSE(CTie::BuildForNote(note, 0, 0, 1, &out, false));
        fw::memtest::Reset();
        out.Free();
    }
}

// --- the tuplet's initialiser and fit ----------------------------------------------------------------

TEST_F(TwoEndedRecordTest, ATupletIsInitialisedByItsKind) {
    struct Case {
        int kind, hook;
        std::uint8_t shape;
        int numberDy, dy;
    };
    // The kind picks the line: 1 and 2 a curve, 3 and 4 a bracket, 0 none; 2 and 4 also clear a
    // box, in which the number is centred with offset 0. The hook's sign picks the side: above
    // gives both ends -120, below gives 240. The number without a line is offset the other way, 60
    // above and -60 below.
    const Case cases[] = {
        {3, 120, CTuplet::kBracketBit, -105, -120},
        {3, -120, CTuplet::kBracketBit, 105, 240},
        {1, 120, CTuplet::kCurvedBit, -105, -120},
        {2, 120, CTuplet::kCurvedBit | CTuplet::kClearBit, 0, -120},
        {4, -120, CTuplet::kBracketBit | CTuplet::kClearBit, 0, 240},
        {0, 120, 0, 60, -120},
        {0, -120, 0, -60, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " hook " << c.hook);
        alignas(8) std::uint8_t bytes[CTuplet::kSize];
        // After the hook and the kind come the two numbers, the voice, the time and the column,
        // then the start's position and staff offset, and last the end's column, position and
        // staff offset. The values differ so that swapped arguments show.
        CTuplet* t = CTuplet::Init(bytes, 1, c.hook, c.kind, 5, 4, 2, 480, 279, 3, -1, 600, 4, 1);
        EXPECT_EQ(t->RecordSizeField(), CTuplet::kSize);
        // Each case passes 5 and 4 as its numbers and expects the ratio bit on top of the bits its
        // kind brings.
        EXPECT_EQ(t->Shape(), c.shape | CTuplet::kRatioBit);
        EXPECT_EQ(t->NumberDy(), c.numberDy);
        EXPECT_EQ(t->StartDy(), c.dy);
        EXPECT_EQ(t->EndDy(), c.dy);
        EXPECT_EQ(t->EndDx(), 124);
        EXPECT_EQ(t->Number(), 5);
        EXPECT_EQ(t->SecondNumber(), 4);
        EXPECT_EQ(t->VoiceField(), 2);
        EXPECT_EQ(t->TimeField(), 480);
        EXPECT_EQ(t->PositionField(), 279);
        EXPECT_EQ(t->StartY(), 3);
        EXPECT_EQ(t->StartStaffOffset(), -1);
        EXPECT_EQ(t->EndPositionField(), 600);
        EXPECT_EQ(t->EndY(), 4);
        EXPECT_EQ(t->EndStaffOffset(), 1);
    }
}

TEST_F(TwoEndedRecordTest, FitToNotesFillsTheSpecificationAndMarksTheMembers) {
    RecordBuf a, b, c;
    CNote* first = NoteOf(a, {{-2, 64}}, 4, true);
    first->SetTimeField(0);
    CRest* rest = CRest::Construct(b.data());
    rest->SetNoteValue(4);
    rest->SetStaffPos(4);
    rest->SetTimeField(160);
    CNote* last = NoteOf(c, {{0, 71}}, 4, false);
    last->SetTimeField(320);
    // The list may have gaps and may mix notes and rests; the null between the first two must be
    // skipped and not end the walk.
    CBarItem* entries[] = {first, nullptr, rest, last};
    TupletMake make;
    make.number = 3;
    make.secondNumber = 2;
    CTuplet::FitToNotes(entries, 4, make);
    EXPECT_EQ(make.side, 1) << "the first note's stem is up";
    EXPECT_EQ(make.startY, first->GetAttachY(true, false));
    // The side comes from the first note alone, so the last note is measured above as well
    // although its own stem is down.
    EXPECT_EQ(make.endY, last->GetAttachY(true, false));
    EXPECT_EQ(make.length, 120);
    EXPECT_EQ(make.startTime, 0);
    // The end time is where the last member starts, 320, and not where it stops sounding.
    EXPECT_EQ(make.endTime, 320);
    EXPECT_EQ(make.noteValue, 4) << "three eighths: an eighth each";
    for (CRawHead* m : {static_cast<CRawHead*>(first), static_cast<CRawHead*>(rest), static_cast<CRawHead*>(last)}) {
        EXPECT_TRUE(m->IsTupletMember());
        // Fitting also writes to the members: each takes over the specification's two numbers, 3
        // as its count and 2 as its space, the rest included.
        EXPECT_EQ(m->TupletCount(), 3);
        EXPECT_EQ(rec::Get<std::uint8_t>(m, CRawHead::kTupletSpace), 2);
    }

    // A list of nulls and a list of length 0 both count as having no notes. The 77 was put in
    // beforehand to show that the specification is not even reset.
    TupletMake untouched;
    untouched.startY = 77;
    CBarItem* none[] = {nullptr, nullptr};
    CTuplet::FitToNotes(none, 2, untouched);
    CTuplet::FitToNotes(none, 0, untouched);
    EXPECT_EQ(untouched.startY, 77) << "no notes: nothing filled";
    EXPECT_EQ(untouched.length, 0);
}

// --- on the page: ends, hits, drags, shapes, removal -------------------------------------------------

namespace {

class TwoEndedPageTest : public notedraw::ScoreDrawTest {
protected:
    // A copy of the record in track 0's bar b, that bar current.
    template <typename T>
    T* Put(int b, T* record) {
        CTrkBar* tb = Current(0, b);
        // The bar holds its own copy, so the caller's buffer may be reused afterwards. The
        // returned pointer holds until the bar's records move, which a later insertion can cause;
        // Find gets a current one.
        auto* placed = static_cast<T*>(tb->InsertCopy(record));
        tb->SetCurrent();
        return placed;
    }
    // A note of one head of voice 0 at a column of track 0's bar b.
    CNote* PutNote(int b, int time, int column, int position, bool stemUp, std::uint8_t links = 0, int voice = 0) {
        RecordBuf buf;
        CNote* note = MakeNote(buf, 1, 3);
        note->SetTimeField(std::int16_t(time));
        note->SetPositionField(std::int16_t(column));
        note->SetVoice(voice);
        note->Head(0)->SetPosition(position);
        // The pitch just follows the position, one for one, so -2 gives 58. It is not the pitch
        // that the staff would show.
        note->Head(0)->SetPitch(60 + position);
        // A duration of 0 lets a test tell notes whose duration was set later from notes left
        // alone.
        note->Head(0)->SetDuration(0);
        note->SetStemUpBit(stemUp);
        note->SetLinks(links);
        return Put(b, note);
    }
    // The live record of a type at a column (the last one put there may have moved the others).
    template <typename T>
    T* Find(int b, int type, int column, int voice = 0) {
        T* found = nullptr;
        trkbar::ForEachLiveItem(Current(0, b), [&](CBarItem* r) {
            // The walk cannot be stopped from inside, so the test on found keeps the first match.
            // Type and voice are compared too because a note and its tie stand at the same column;
            // without a match the result is null.
            if (!found && r->TypeCode() == type && r->PositionField() == column && r->VoiceField() == voice)
                found = static_cast<T*>(r);
        });
        return found;
    }
    static const TieTypeBehaviour& B(CBarItem* item) { return TieTypeBehaviour::Of(*item); }
    std::vector<POINT> Handles(CTieType* item) {
        // The array has room for the most points a behaviour gives, and the returned count says
        // how many of them are filled: three for a tie, for example.
        POINT p[TieTypeBehaviour::kMaxPoints];
        const int n = B(item).HandlePoints(*item, p, true);
        return std::vector<POINT>(p, p + n);
    }
    std::vector<POINT> Points(CTieType* item) {
        POINT p[TieTypeBehaviour::kMaxPoints];
        const int n = B(item).GetPoints(*item, p);
        return std::vector<POINT>(p, p + n);
    }
    // A tie in the fixture's own buffer, until Put copies it into a bar.
    CTie* NewTie(int column, int endColumn, int position, int height) {
        // There is one buffer for all ties of the fixture, so a second call overwrites the first
        // tie unless Put has copied it. The side follows the height's sign, and a height of 0
        // counts as below.
        CTie* tie = CTie::Init(tieBytes, 0, 0, column, endColumn, position, 0, false, height > 0, false);
        tie->SetHeight(height);
        return tie;
    }
    CSlur* NewSlur(RecordBuf& buf, int column, int endColumn) {
        CSlur* slur = Make<CSlur>(buf);
        slur->SetPositionField(std::int16_t(column));
        slur->SetEndPositionField(endColumn);
        return slur;
    }
    alignas(8) std::uint8_t tieBytes[CTie::kSize] = {};
};

// A fresh drag step of the given moves (the drag task is its own drag state).
void Step(CDragTask& d, int dx, int dy, int positionStep = 0) {
    // Assigns to the drag-state part of the task alone and leaves the task's other members as they
    // are, so one task can serve several steps.
    static_cast<DragState&>(d) = DragState{};
    d.dx = dx;
    d.dy = dy;
    d.positionStep = positionStep;
    d.moved = 1;
}

}  // namespace

TEST_F(TwoEndedPageTest, AnEndPastTheLastBarIsPulledBackIntoItsOwnBar) {
    // Of n bars the last has index n - 1, so from bar n - 2 an end two bars on points one past the
    // last, and an end one bar on is just inside.
    const int b = score->GetBarCount() - 2;
    RecordBuf buf;
    CSlur* slur = NewSlur(buf, 100, 300);
    slur->SetEndBarOffset(2);
    CSlur* placed = Put(b, slur);
    POINT start{}, end{};
    // Asking for the end points changes the record: the end is moved to column 1023 of the slur's
    // own bar, and the point returned already belongs to that new end.
    placed->GetEndPoints(&start, &end);
    EXPECT_EQ(placed->EndBarOffset(), 0);
    EXPECT_EQ(placed->EndPositionField(), 1023);
    EXPECT_EQ(end.x, Bar()->SpanPositionToX(0, 1023, 0, true));
    EXPECT_EQ(start.x, Bar()->PositionToItemX(100, 0));

    // One bar on from the same bar stays.
    CSlur* inside = Put(b, NewSlur(buf, 100, 300));
    inside->SetEndBarOffset(1);
    inside->GetEndPoints(&start, &end);
    EXPECT_EQ(inside->EndBarOffset(), 1);
    EXPECT_EQ(inside->EndPositionField(), 300);
}

// Measuring a system's staves (as the page's collision pass does) takes each bar's items with
// that bar current: a tie into the last bar keeps its end whatever bar earlier work left current.
TEST_F(TwoEndedPageTest, MeasuringAStaffKeepsATieIntoTheLastBar) {
    const int b = score->GetBarCount() - 2;
    PutNote(b, 1440, 800, 0, true);
    Find<CNote>(b, CNote::kType, 800)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    CTie* tie = NewTie(800, 0, 0, 120);
    tie->SetTimeField(1440);
    tie->SetEndBarOffset(1);
    Put(b, tie);
    PutNote(b + 1, 0, 0, 0, true)->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    CLine* line = score->GetBar(b)->GetLine();
    ASSERT_NE(line, nullptr);
    // Leaves the last bar current on purpose. Counted from there, an offset of 1 would lie past
    // the last bar and the end would be pulled back, so the tie survives only if measuring makes
    // its own bar current.
    g_model.currentBar = score->GetBar(b + 1);
    // Called for what it does to the records on the way; the extent itself is not looked at.
    line->GetStaffExtent(0, nullptr);
    CTie* kept = Find<CTie>(b, CTie::kType, 800);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->EndBarOffset(), 1);
    EXPECT_EQ(kept->EndPositionField(), 0);
}

TEST_F(TwoEndedPageTest, FixedPositionEndsTakeTheStaffOrTheTupletsNotes) {
    CTie* tie = Put(0, NewTie(100, 300, 5, -120));
    // The tie's own position 5 is kept but not used while the flag is set, and it applies again
    // once the flag is cleared.
    tie->SetFixedPosition(true);
    EXPECT_EQ(B(tie).GetEndY(*tie, 0), CStaff::CurrentSlashPosition());
    EXPECT_EQ(B(tie).GetEndY(*tie, 1), CStaff::CurrentSlashPosition());
    tie->SetFixedPosition(false);
    EXPECT_EQ(B(tie).GetEndY(*tie, 0), 5);

    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* t = Put(1, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 100, 9, 0, 300, 9, 0));
    t->SetFixedPosition(true);
    // The position 9 given to Init plays no part here. With no member to measure, the tuplet keeps
    // a fixed distance from the staff's slash position: 3 steps up with the hook above, 6 down
    // with it below.
    EXPECT_EQ(B(t).GetEndY(*t, 0), CStaff::CurrentSlashPosition() + 3) << "no note: above the staff's position";
    t->SetHook(-120);
    EXPECT_EQ(B(t).GetEndY(*t, 1), CStaff::CurrentSlashPosition() - 6) << "no note: below it";
    // Column 200 lies between the tuplet's ends at 100 and 300, so this note becomes the one to
    // measure, and the end moves one step beyond its attach point.
    CNote* note = PutNote(1, 0, 200, -2, true);
    const int below = note->GetAttachY(false, false), above = note->GetAttachY(true, false);
    // Inserting the note may have moved the tuplet's record, so the pointer is fetched anew.
    t = Find<CTuplet>(1, CTuplet::kType, 100);
    EXPECT_EQ(B(t).GetEndY(*t, 0), below - 1);
    t->SetHook(120);
    EXPECT_EQ(B(t).GetEndY(*t, 1), above + 1);
}

TEST_F(TwoEndedPageTest, ATieIsHitOnItsHandlesOnly) {
    CTie* tie = Put(0, NewTie(100, 600, -2, -120));
    const std::vector<POINT> h = Handles(tie);
    ASSERT_EQ(h.size(), 3u);
    struct Case {
        const char* what;
        POINT at;
        bool hit;
        int part;
    };
    // Parts 0 to 2 are the handles in the order of Handles(). A miss writes hitPart as well and
    // leaves it at 3, the number of handles, so callers must go by the returned value.
    const Case cases[] = {
        {"the start handle", h[0], true, 0},
        {"the apex handle", h[1], true, 1},
        {"the end handle", h[2], true, 2},
        {"the curve between the start and the apex", POINT{(h[0].x + h[1].x) / 2, (h[0].y + h[1].y) / 2}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tie->HitTestShape(c.at.x, c.at.y), c.hit);
        EXPECT_EQ(g_model.hitPart, c.part);
    }
}

TEST_F(TwoEndedPageTest, ASlurIsHitOnItsCurveWithinTwo) {
    RecordBuf buf;
    CSlur* slur = NewSlur(buf, 50, 900);
    // The control points' x values are parts of 1024 of the span between the ends, so 256 and 768
    // stand at a quarter and three quarters whatever the length.
    slur->PutWord(CSlur::kControl1X, 256);
    slur->PutWord(CSlur::kControl2X, 768);
    slur->PutWord(CSlur::kControl1Y, -240);
    slur->PutWord(CSlur::kControl2Y, -240);
    slur = Put(0, slur);
    std::vector<POINT> p = Points(slur);
    ASSERT_EQ(p.size(), 4u);
    const int span = p[3].x - p[0].x;
    EXPECT_EQ(p[1].x - p[0].x, MulDiv(span, 256, 1024)) << "a quarter of the span";
    EXPECT_EQ(p[2].x - p[0].x, MulDiv(span, 768, 1024)) << "three quarters";
    POINT line[11];
    // Ten pieces give eleven points. The middle of the piece between points 5 and 6 lies on the
    // curve, away from the handles at the ends and the control points.
    ASSERT_EQ(FlattenBezier(p.data(), line, 10), 11);
    const int x = (line[5].x + line[6].x) / 2;
    const int y = Interpolate(line[5].x, line[5].y, line[6].x, line[6].y, x);
    // Two units off the curve still hit and three miss. Parts 0 to 3 are the handles, so the curve
    // itself reports 4.
    EXPECT_TRUE(slur->HitTestShape(x, y - 2));
    EXPECT_EQ(g_model.hitPart, 4);
    EXPECT_FALSE(slur->HitTestShape(x, y - 3));
    EXPECT_TRUE(slur->HitTestShape(p[2].x, p[2].y));
    EXPECT_EQ(g_model.hitPart, 2) << "a control point's handle";
}

TEST_F(TwoEndedPageTest, ATupletIsHitOnItsNumberBracketOrCurve) {
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* t = Put(0, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 100, 6, 0, 700, 6, 0));
    std::vector<POINT> p = Points(t);
    // Points 0 and 3 are the outer ends of the hooks, 1 and 2 the bracket's corners between them,
    // and 4 is the number's place.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].y - p[1].y, staff->ScaleOffset(120)) << "the hook runs from the end";
    const int s = staff->Space();
    // The number's box reaches right and up from point 4, so the probe goes half a space in each
    // of these directions.
    EXPECT_TRUE(t->HitTestShape(p[4].x + s / 2, p[4].y - s / 2));
    EXPECT_EQ(g_model.hitPart, 4) << "the number's box";
    // Three quarters of the way along the bracket, which keeps the probe clear of the number and
    // of both corners. One unit off is a hit there and three are a miss.
    const int x = (p[1].x + 3 * p[2].x) / 4;
    EXPECT_TRUE(t->HitTestShape(x, Interpolate(p[1].x, p[1].y, p[2].x, p[2].y, x) + 1));
    EXPECT_EQ(g_model.hitPart, TieTypeBehaviour::kWholeItem) << "the bracket";
    EXPECT_FALSE(t->HitTestShape(x, Interpolate(p[1].x, p[1].y, p[2].x, p[2].y, x) + 3));
    EXPECT_FALSE(t->HitTestShape(p[3].x + 20, p[3].y)) << "right of the bracket";

    t->SetShape(CTuplet::kCurvedBit);
    // The points depend on the shape and are read again after the change. For a curve the first
    // four are the ends and the two control points.
    p = Points(t);
    POINT line[11];
    const POINT curve[4] = {p[0], p[1], p[2], p[3]};
    FlattenBezier(curve, line, 10);
    EXPECT_TRUE(t->HitTestShape(line[7].x, line[7].y));
    EXPECT_EQ(g_model.hitPart, TieTypeBehaviour::kWholeItem) << "the curve";
    // The same place that was a hit on the curve misses now, which shows that the test follows the
    // shape and not the points alone.
    t->SetShape(0);
    EXPECT_FALSE(t->HitTestShape(line[7].x, line[7].y)) << "no line: only the number and the handles";
}

TEST_F(TwoEndedPageTest, DragStepsMoveThePartHit) {
    CTie* tie = Put(0, NewTie(100, 600, -2, 0));
    tie->SetStartDy(0);
    tie->SetEndDy(0);
    struct Case {
        const char* what;
        int part;
        bool alt;
        int dx, dy;
        int height, startDx, startDy, endDx;
    };
    // All rows drag the same tie, so each expects what the rows before left behind. The vertical
    // offset grows 0, 6, 13, 15 by steps of 6, 7 and 2. The height is positive upwards, so the
    // apex going down 10 turns 0 into -10, and later rows leave it there.
    const Case cases[] = {
        {"the apex down 10 lowers the curve by 10", 1, false, 0, 10, -10, 0, 0, 0},
        {"the start handle", 0, false, 4, 6, -10, 4, 6, 0},
        {"the end handle moves end dx and the shared vertical offset", 2, false, 5, 7, -10, 4, 13, 5},
        {"with Alt the whole tie", 1, true, 3, 2, -10, 7, 15, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_model.hitPart = std::int16_t(c.part);
        g_platform.altDown = c.alt;
        CDragTask d;
        Step(d, c.dx, c.dy);
        tie->MoveDrag(&d);
        EXPECT_EQ(tie->Height(), c.height);
        EXPECT_EQ(tie->StartDx(), c.startDx);
        EXPECT_EQ(tie->StartDy(), c.startDy);
        EXPECT_EQ(tie->EndDx(), c.endDx);
        EXPECT_EQ(tie->EndDy(), tie->StartDy()) << "both ends share one vertical offset";
    }
    // The Alt state is global and the last case left it set; the drags that follow would otherwise
    // move the whole item.
    g_platform.altDown = 0;

    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* t = Put(1, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 100, 6, 0, 700, 6, 0));
    g_model.hitPart = 0;
    CDragTask d;
    // The same step serves two drags. For the hook, 120 + 10 = 130; for the number, Init's -105 +
    // 10 = -95, with 3 added sideways both times.
    Step(d, 3, 10);
    t->MoveDrag(&d);
    EXPECT_EQ(t->Hook(), 130) << "handle 0 down by 10 lengthens the hook by 10";
    EXPECT_EQ(t->StartDx(), 3);
    g_model.hitPart = 4;
    t->MoveDrag(&d);
    EXPECT_EQ(t->NumberDx(), 3);
    EXPECT_EQ(t->NumberDy(), -95);

    RecordBuf buf;
    CSlur* slur = Put(1, NewSlur(buf, 100, 700));
    g_model.hitPart = 0;
    Step(d, 2, 6);
    slur->MoveDrag(&d);
    EXPECT_EQ(slur->StartDy(), 6);
    // Control points are measured from the ends, so when the start goes down by 6 their offsets
    // lose 6 to stay in place on the page: 0 - 6 = -6.
    EXPECT_EQ(slur->Word(CSlur::kControl1Y), -6) << "the control points keep their place";
    g_model.hitPart = 4;
    // Part 4 is the curve itself and moves both control points. Across they take the position step
    // of 40 and not dx; down they take dy, so -6 + 5 = -1.
    Step(d, 0, 5, 40);
    slur->MoveDrag(&d);
    EXPECT_EQ(slur->Word(CSlur::kControl1X), 40);
    EXPECT_EQ(slur->Word(CSlur::kControl2Y), -1);
}

TEST_F(TwoEndedPageTest, ATieFlipsAndANudgeLeavesItToASelectedHead) {
    CTie* tie = Put(0, NewTie(100, 600, -2, 120));
    // Flipping turns the height's sign and also sets both ends' vertical offset for the new side:
    // 15 below and -45 above for this tie.
    tie->Flip(0);
    EXPECT_EQ(tie->Height(), -120);
    EXPECT_EQ(tie->StartDy(), 15);
    EXPECT_EQ(tie->EndDy(), 15);
    tie->Flip(0);
    EXPECT_EQ(tie->Height(), 120);
    EXPECT_EQ(tie->StartDy(), -45);
    EXPECT_TRUE(LineIsAbove(*tie));
    // The height and the side bit have to change together here as well, because each is read on
    // its own elsewhere.
    static_cast<const TieBehaviour&>(B(tie)).SetAbove(*tie, false);
    EXPECT_EQ(tie->Height(), -120);
    EXPECT_FALSE(tie->AboveBit());

    PutNote(0, 0, 100, -2, true);
    // The inserted note stands at the tie's column and may have moved the tie, so both are looked
    // up by their type.
    tie = Find<CTie>(0, CTie::kType, 100);
    CNote* note = Find<CNote>(0, CNote::kType, 100);
    // The tie is left to the head when the head both starts a tie and is selected. Once the
    // selection is taken off, the same nudge moves the tie itself.
    note->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    note->Head(0)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
    tie->SetStartDx(0);
    tie->Nudge(1, 1);
    EXPECT_EQ(tie->StartDx(), 0) << "the head's own move carries the tie";
    note->Head(0)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    tie->Nudge(1, 1);
    EXPECT_GT(tie->StartDx(), 0);
    EXPECT_LT(tie->StartDy(), -45) << "up a step";
}

TEST_F(TwoEndedPageTest, ASlurShapesItselfFromItsNotes) {
    PutNote(0, 0, 100, -6, false, CRawNote::kSlurStart);
    PutNote(0, 480, 400, -5, false, CRawNote::kSlurEnd);
    RecordBuf buf;
    CSlur* slur = Put(0, NewSlur(buf, 100, 400));
    // Flip(1) shapes the slur from its notes, Flip(0) below turns it to the other side. The slur
    // is then fetched anew, since its record need not be where it was.
    slur->Flip(1);
    slur = Find<CSlur>(0, CSlur::kType, 100);
    EXPECT_FALSE(slur->AboveBit());
    EXPECT_EQ(slur->StartDx(), 60);
    EXPECT_EQ(slur->EndDx(), -30);
    const int low = std::min(slur->StartY(), slur->EndY());
    // The control points go by how far the start lies above the lower end: 60 x 2 = 120 if the
    // start is the lower one, 180 if it is one step higher. Both control points get the same
    // value.
    EXPECT_EQ(slur->Word(CSlur::kControl1Y), 60 * (slur->StartY() - low + 2));
    EXPECT_EQ(slur->Word(CSlur::kControl2Y), slur->Word(CSlur::kControl1Y));

    const Bytes before = Body(slur);
    slur->Flip(0);
    EXPECT_TRUE(slur->AboveBit());
    // Without this check a flip that did nothing would pass the comparison after the second flip.
    EXPECT_NE(Body(slur), before);
    slur->Flip(0);
    EXPECT_EQ(Body(slur), before) << "two flips give the slur back";
}

TEST_F(TwoEndedPageTest, ARemovedSlurGivesItsNotesTheirPlayDurations) {
    PutNote(0, 0, 100, -6, false, CRawNote::kSlurStart);
    PutNote(0, 480, 300, -5, false);
    PutNote(0, 960, 500, -4, false, CRawNote::kSlurEnd);
    RecordBuf buf;
    CSlur* slur = Put(0, NewSlur(buf, 100, 500));
    // Removing the slur writes to its notes: 480 x 90 / 100 = 432 for those from the start up to
    // the last, and the marks at both ends go. The middle note carries no mark of its own and is
    // reached through the span alone.
    slur->MarkRemoved();
    EXPECT_TRUE(slur->IsRemoved());
    EXPECT_EQ(Find<CNote>(0, CNote::kType, 100)->Head(0)->Duration(), 432) << "a quarter at 90 per cent";
    EXPECT_EQ(Find<CNote>(0, CNote::kType, 300)->Head(0)->Duration(), 432);
    EXPECT_EQ(Find<CNote>(0, CNote::kType, 500)->Head(0)->Duration(), 0) << "the last note keeps its own";
    EXPECT_FALSE(Find<CNote>(0, CNote::kType, 100)->HasSlurStart());
    EXPECT_FALSE(Find<CNote>(0, CNote::kType, 500)->HasSlurEnd());
}

TEST_F(TwoEndedPageTest, ATupletFitsItsBracketToItsNotes) {
    // Notes whose attach point above is 2: the bracket moves one step off the notes.
    int position = -8;
    // The position is searched for and not written down, so the test does not depend on how attach
    // points are computed. If none of -8 to 7 gives 2, the loop ends at 8 and the assertion after
    // it stops the test.
    for (; position < 8; ++position) {
        RecordBuf probe;
        CNote* note = MakeNote(probe, 1, 3);
        note->Head(0)->SetPosition(position);
        note->SetStemUpBit(false);
        if (note->GetAttachY(true, false) == 2) break;
    }
    ASSERT_LT(position, 8);
    PutNote(0, 0, 100, position, false);
    PutNote(0, 480, 400, position, false);
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* t = Put(0, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 100, 0, 0, 400, 0, 0));
    // Both ends start at 0 and are placed from the notes: attach point 2 plus one step gives 3.
    B(t).AutoShape(*t, -1);
    t = Find<CTuplet>(0, CTuplet::kType, 100);
    EXPECT_EQ(t->StartY(), 3);
    EXPECT_EQ(t->EndY(), 3);
    EXPECT_EQ(t->Hook(), 120) << "mode -1 keeps the side";
    t->Flip(0);
    EXPECT_EQ(t->Hook(), -120);
    // The number changes side along with the hook and gets the 105 that Init gives a bracket
    // below.
    EXPECT_EQ(t->NumberDy(), 105);
    EXPECT_LT(t->StartY(), 0) << "measured below the notes";
}

TEST_F(TwoEndedPageTest, RemovingATupletSparesOtherVoicesAndTheNextTuplet) {
    for (int column : {0, 200, 400, 600}) PutNote(0, column, column, -2, true);
    PutNote(0, 200, 200, 2, false, 0, 1);
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    // One buffer serves three tuplets because Put copies each. The first spans columns 0 to 600 in
    // voice 0, the second 400 to 600 in the same voice, and the third belongs to voice 1 at column
    // 200.
    Put(0, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 0, 0, 0, 0, 0, 600, 0, 0));
    Put(0, CTuplet::Init(bytes, 0, 120, 3, 5, 4, 0, 400, 400, 0, 0, 600, 0, 0));
    Put(0, CTuplet::Init(bytes, 0, 120, 3, 3, 2, 1, 200, 200, 0, 0, 200, 0, 0));
    // The notes at 400 and 600 are left unmarked here, so the count of 5 expected from them at the
    // end cannot come from this setup.
    for (int column : {0, 200}) {
        CNote* n = Find<CNote>(0, CNote::kType, column);
        n->SetFlagBit(CRawHead::kTupletBit, true);
        n->SetTupletCount(3);
    }
    Find<CNote>(0, CNote::kType, 200, 1)->SetFlagBit(CRawHead::kTupletBit, true);
    // The first tuplet's span covers all four columns, but the marks go only from the notes at 0
    // and 200: the ones from 400 on belong to the second tuplet, and the other voice's note at 200
    // has its own.
    Find<CTuplet>(0, CTuplet::kType, 0)->MarkRemoved();
    EXPECT_FALSE(Find<CNote>(0, CNote::kType, 0)->IsTupletMember());
    EXPECT_EQ(Find<CNote>(0, CNote::kType, 0)->TupletCount(), 0);
    EXPECT_FALSE(Find<CNote>(0, CNote::kType, 200)->IsTupletMember());
    EXPECT_TRUE(Find<CNote>(0, CNote::kType, 200, 1)->IsTupletMember()) << "another voice's note";
    for (int column : {400, 600}) {
        CNote* n = Find<CNote>(0, CNote::kType, column);
        EXPECT_TRUE(n->IsTupletMember()) << column;
        EXPECT_EQ(n->TupletCount(), 5) << "the later tuplet's numbers";
    }
}

TEST_F(TwoEndedPageTest, ALongTieRisesAndAShortOneIsWidened) {
    const int s = staff->Space();
    struct Case {
        const char* what;
        int endColumn, height;
    };
    for (const Case& c : {Case{"a short tie keeps its height", 200, 120}, Case{"a long tie rises", 1000, 120},
                          Case{"a long tie below sinks", 1000, -120}}) {
        SCOPED_TRACE(c.what);
        CTie* tie = Put(0, NewTie(100, c.endColumn, -2, c.height));
        const std::vector<POINT> p = Points(tie);
        ASSERT_EQ(p.size(), 3u);
        const int length = Bar()->SpanPositionToX(0, c.endColumn, tie->EndDx(), true) -
                           Bar()->PositionToItemX(100, tie->StartDx());
        // A tie longer than ten spaces gains height with its length. With a space of 10 and a
        // length of 160 the extra is 160 x 30 / 80 = 60, so 120 becomes 180 above and -120 becomes
        // -180 below.
        const int extra = length > 10 * s ? MulDiv(length, 30, 8 * s) : 0;
        const int height = c.height < 0 ? c.height - extra : c.height + extra;
        // Coordinates on the page grow downwards, so a positive height is subtracted to bring the
        // apex above the ends.
        EXPECT_EQ(p[1].y, p[2].y - staff->ScaleOffset(height));
        if (c.endColumn == 1000) {
            // The long tie also starts one head width further right, which shifts the apex too, as
            // that lies midway between the final ends.
            EXPECT_EQ(p[0].x, Bar()->PositionToItemX(100, tie->StartDx()) + staff->GetHeadWidth());
        }
        EXPECT_EQ(p[1].x, p[0].x + (p[2].x - p[0].x) / 2);
        tie->MarkRemoved();
    }
    // Start and end share a column, which would leave no width to draw a curve in.
    CTie* tie = Put(0, NewTie(300, 300, -2, 120));
    const std::vector<POINT> p = Points(tie);
    EXPECT_EQ(p[2].x - p[0].x, 4) << "a tie to its own column is widened to 4 units";
}

// A selected item shows its handles on the screen; a print shows the item alone.
TEST_F(TwoEndedPageTest, APrintShowsNoHandles) {
    CTie* tie = Put(0, NewTie(100, 600, -2, 120));
    tie->SetFlagsB(std::uint8_t(tie->FlagsB() | CBarItem::kSelectedBit));
    const auto rectangles = [](const std::vector<std::string>& calls) {
        // rfind with position 0 tests whether the call's text begins with the word; each handle is
        // drawn as one such call.
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Rectangle", 0) == 0; });
    };
    const std::vector<std::string> screen = Record([&] { tie->Draw(); });
    EXPECT_EQ(rectangles(screen), 3) << "three handles";
    // The flag is global and is set just for this one drawing. The item is still selected, so the
    // flag alone makes the handles go.
    g_draw.printingDC = true;
    const std::vector<std::string> print = Record([&] { tie->Draw(); });
    g_draw.printingDC = false;
    EXPECT_EQ(rectangles(print), 0);
    // Guards against a print that passes the count of 0 by drawing nothing at all.
    EXPECT_EQ(Only(print, {"PolyBezier"}).size(), Only(screen, {"PolyBezier"}).size()) << "the curve itself is drawn";
}

// A slur's end handle dropped near another note of its voice re-anchors that end: its position,
// staff offset and the notes' marks move; dropped where the voice has no note it keeps them.
TEST_F(TwoEndedPageTest, ADroppedEndTakesTheNoteUnderIt) {
    PutNote(0, 0, 100, -2, true, CRawNote::kSlurStart);
    PutNote(0, 480, 300, -2, true, CRawNote::kSlurEnd);
    PutNote(0, 1440, 800, -2, true);
    RecordBuf buf;
    CSlur* slur = Put(0, NewSlur(buf, 100, 300));
    // The end handle dragged right by the distance from column 300 to column 800.
    slur->SetEndDx(slur->EndDx() + staff->UnscaleOffset(Bar()->FractionToX(800) - Bar()->FractionToX(300)));
    // Part 3 is the slur's end handle; the bar that was hit is set by hand too, as no mouse press
    // came before.
    g_model.hitPart = 3;
    g_model.hitTrkBar = Current(0, 0);
    CDragTask d;
    Step(d, 1, 0);
    slur->EndDrag(&d);
    // The slur to go on with after a drop is the one in the task's result; the pointer that
    // EndDrag was called on is not used again here.
    CSlur* placed = static_cast<CSlur*>(d.result);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->PositionField(), 100);
    EXPECT_EQ(placed->EndPositionField(), 800);
    EXPECT_EQ(placed->EndBarOffset(), 0);
    EXPECT_EQ(placed->EndStaffOffset(), 0);
    // The end mark goes from the note at 300 to the one at 800, while the start's mark stays
    // because that end was not dragged.
    EXPECT_TRUE(Find<CNote>(0, CNote::kType, 800)->HasSlurEnd());
    EXPECT_FALSE(Find<CNote>(0, CNote::kType, 300)->HasSlurEnd());
    EXPECT_TRUE(Find<CNote>(0, CNote::kType, 100)->HasSlurStart());

    // A slur of voice 2, which has no notes: its ends stay where they were.
    CSlur* lone = Put(0, NewSlur(buf, 200, 500));
    lone->SetVoice(2);
    // The voice was changed in the placed record, and looking it up by voice 2 makes sure that
    // this slur and not the first one is dragged.
    lone = Find<CSlur>(0, CSlur::kType, 200, 2);
    lone->SetEndStaffOffset(1);
    lone->SetEndDx(lone->EndDx() + staff->UnscaleOffset(Bar()->FractionToX(700) - Bar()->FractionToX(500)));
    g_model.hitPart = 3;
    Step(d, 1, 0);
    lone->EndDrag(&d);
    ASSERT_NE(d.result, nullptr);
    auto* kept = static_cast<CSlur*>(d.result);
    // The handle was dropped at column 700 but the end stays at 500, and the staff offset of 1 is
    // not reset although no note was found to take one from.
    EXPECT_EQ(kept->EndPositionField(), 500);
    EXPECT_EQ(kept->EndStaffOffset(), 1);
}
