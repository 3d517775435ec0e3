// The events of .enc and .mus bars put into the score: notes with their heads, chords, stems and
// articulations, rests with their voice bits, clef and key changes, tempo changes, every kind of
// mark, texts with their runs and lines, slurs and beams tied to their notes; events past the
// bar's end or naming no staff left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportEnv.h"
#include "ScowFixture.h"
#include "formats/ImportRun.h"
#include "formats/ScowEvents.h"
#include "formats/ScowFile.h"
#include "formats/ScowSkeleton.h"
#include "framework/File.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/Score.h"
#include "model/PlaybackMarks.h"
#include "model/Symbol.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "support/MarkKeys.h"
#include "support/TestData.h"

namespace {

using formatstest::ScowFixture;

// A note record (28 bytes): the body bytes after the 5-byte head.
std::string Note(int time, int voice, int x, int step, int pitch, int value = 3, int flags = 0, int artic = 0,
                 int stem = 0) {
    std::vector<int> b(23, 0);
    auto at = [&](int offset) -> int& { return b[std::size_t(offset - 5)]; };
    at(5) = value;
    at(6) = flags;
    at(10) = x & 0xFF;
    at(11) = (x >> 8) & 0xFF;
    at(12) = step & 0xFF;
    at(14) = artic ? 0x40 : 0;
    at(15) = pitch;
    at(16) = 240 & 0xFF;
    at(18) = 80;
    at(20) = stem;
    at(24) = artic;
    std::string line = "event " + std::to_string(time) + " 9 " + std::to_string(voice) + " 0 0";
    for (int v : b) line += " " + std::to_string(v);
    return line + "\n";
}

// A beam record: its type byte, then per segment start x, end x, start and end staff position,
// the level byte, the number byte and the end-flag byte.
struct Segment {
    int startX, endX, startStep, endStep, level, number, endFlags;
};
std::string Beam(int time, int type, const std::vector<Segment>& segments, int staff = 0) {
    std::vector<int> b(9 + 16 * segments.size(), 0);
    b[0] = int(segments.size());
    b[1] = type;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        int* s = &b[9 + 16 * k];
        const Segment& g = segments[k];
        s[0] = g.startX & 0xFF;
        s[1] = (g.startX >> 8) & 0xFF;
        s[2] = g.endX & 0xFF;
        s[3] = (g.endX >> 8) & 0xFF;
        s[4] = g.startStep & 0xFF;
        s[5] = g.endStep & 0xFF;
        s[8] = g.level;
        s[9] = g.number;
        s[13] = g.endFlags;
    }
    std::string line = "event " + std::to_string(time) + " 4 0 0 " + std::to_string(staff);
    for (int v : b) line += " " + std::to_string(v);
    return line + "\n";
}

const std::string kFrame = "track \"A\"\npage 0 1\nsystem 0 100 0 2\nstaff 0 0 1 0\n";

struct Imported {
    formatstest::ImportEnv env;
    CZelDoc doc;
    std::string bytes;
    formats::ScowFile file;
    explicit Imported(const std::string& description) {
        bytes = ScowFixture::Make(description);
        EXPECT_EQ(formats::ReadScowFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &file).code, 0);
        formats::BuildPort port;
        doc.MakeCurrent();
        formats::ScowSkeleton frame(file, doc);
        EXPECT_TRUE(frame.Build());
        formats::ScowEvents events(file, reinterpret_cast<const std::uint8_t*>(bytes.data()), frame, doc);
        events.ConvertAll();
        frame.Finish();
    }
    std::vector<CBarItem*> Items(int track, int bar) {
        std::vector<CBarItem*> items;
        trkbar::ForEachLiveItem(doc.GetScore()->GetTrkBar(track, bar), [&](CBarItem* i) { items.push_back(i); });
        return items;
    }
};

TEST(ScowEvents, NotesMakeChordsStemsAndMarks) {
    Imported in(kFrame + "bar width=400 lead=20\n" + Note(0, 0, 60, 6, 64) + Note(0, 0, 60, 8, 67, 3, 0, 0, 0x07) +
                Note(240, 0, 120, 4, 60, 3, 0x80, 6) + Note(480, 1, 200, 6, 64, 2) + Note(720, 0, 300, 30, 96, 3, 0, 0, 5) +
                "stop\nbar\nstop\nfont \"T\"\n");
    const auto items = in.Items(0, 0);
    std::vector<CRawNote*> notes;
    for (CBarItem* i : items)
        if (i->IsNote()) notes.push_back(static_cast<CRawNote*>(i));
    ASSERT_EQ(notes.size(), 4u) << "two records at one x make one chord";
    EXPECT_EQ(notes[0]->HeadCountField(), 2);
    EXPECT_EQ(notes[0]->Head(1)->Pitch(), 67);
    EXPECT_EQ(notes[0]->Head(1)->Position(), 2);
    // Byte 6 bit 7 with no accidental gives accidental 3; code 6 adds marks 0 and 13.
    EXPECT_EQ(notes[1]->Head(0)->Accidental(), 3);
    ASSERT_EQ(notes[1]->MarkCount(), 2);
    EXPECT_EQ(notes[2]->VoiceField(), 1);
    EXPECT_EQ(notes[2]->TimeField(), 960) << "file ticks are doubled";
    // A head 24 steps up with stem code 5: 2 x 5 - 14 = -4, less 2 x 24 - 14 = 34: -38.
    EXPECT_EQ(notes[3]->StemAdjust(), -38);
    EXPECT_EQ(notes[0]->StemAdjust(), 0) << "stem code 7 on the first head: 0; the chord's upper head recomputes it";
}

// A staccato (articulation 29) read from the file goes on its natural side, the file giving no
// other: the Alt key forces a new mark above and Ctrl below, and whichever side the note's stem
// makes natural, one of them would turn it (flag 0x04) if held while the file is read.
TEST(ScowEvents, MarksTakeNoSideFromKeysHeldWhileTheFileIsRead) {
    for (const marktest::HeldKeys& keys : marktest::kNoneAltCtrl) {
        SCOPED_TRACE(keys.name);
        const marktest::KeysDown down(keys);
        Imported in(kFrame + "bar width=400 lead=20\n" + Note(0, 0, 60, 6, 64, 3, 0, 29) + "stop\nbar\nstop\nfont \"T\"\n");
        std::vector<CRawNote*> notes;
        for (CBarItem* i : in.Items(0, 0))
            if (i->IsNote()) notes.push_back(static_cast<CRawNote*>(i));
        ASSERT_EQ(notes.size(), 1u);
        ASSERT_EQ(notes[0]->MarkCount(), 1);
        EXPECT_EQ(notes[0]->GetMark(0)->Code(), 24);
        EXPECT_EQ(notes[0]->GetMark(0)->Flags() & 0x04, 0);
    }
}

TEST(ScowEvents, RestsClefsKeysAndTemposGoWhereTheyBelong) {
    Imported in("restvoices 0x04\ntrack \"A\" staves=2 clefs=0,1\npage 0 1\nsystem 0 100 0 2\nstaff 0 0 1 0\nstaff 1 0 1 60\n"
                "bar width=400 lead=20\n"
                "event 0 8 2 0 0 3 0 0 0 0 100 0 6 0 0 0 240 0 0 0 0 0\n"  // a rest of voice 2
                "event 0 8 1 0 0 3 0 0 0 0 140 0 6 0 0 0 240 0 0 0 0 0\n"  // a rest of voice 1
                "event 480 1 0 0 1 1 0 0 0 0 200 0\n"                      // a bass clef on the second staff
                "event 480 2 0 0 0 9\n"                                     // a key change in mid-bar
                "event 0 0 0 0 0 0 0 0 0 0 132 0 60 0\n"                    // tempo 132 at x 60
                "event 2000 9 0 0 0 3 0 0 0 0 60 0 6 0 0 64 240 0 80 0 0 0 0 0 0 0 0\n"  // past the bar
                "event 0 9 0 5 0 3 0 0 0 0 60 0 6 0 0 64 240 0 80 0 0 0 0 0 0 0 0\n"     // no such track
                "stop\nbar\nstop\nfont \"T\"\n");
    int rests = 0, notes = 0;
    for (CBarItem* i : in.Items(0, 0)) {
        if (i->IsRest()) {
            ++rests;
            EXPECT_EQ((i->FlagsA() & 0x10) != 0, i->VoiceField() == 2) << "voice " << i->VoiceField();
        }
        if (i->IsNote()) ++notes;
    }
    EXPECT_EQ(rests, 2);
    EXPECT_EQ(notes, 0) << "events past the bar's end or naming no staff are left";
    bool clef = false;
    for (CBarItem* i : in.Items(1, 0))
        if (i->TypeCode() == CClef::kTypeCode) clef = static_cast<CClef*>(i)->GetCode() == 1;
    EXPECT_TRUE(clef) << "the clef change goes into its own staff's track";
    bool key = false;
    for (CBarItem* i : in.Items(0, 0))
        if (i->IsKeySig()) key = true;
    EXPECT_TRUE(key);
    bool tempo = false;
    CItemArray* own = in.doc.GetScore()->GetBar(0)->GetItemArray();
    for (int k = 0; own && k < own->GetCount(); ++k) {
        auto* item = static_cast<CBarItem*>(own->GetAt(k));
        if (item && item->IsTempo()) tempo = static_cast<CTempo*>(item)->GetValue() == 13200;
    }
    EXPECT_TRUE(tempo);
}

TEST(ScowEvents, TheShortNoteRecordOfVersion0x305HasNoMarks) {
    // Length 0 read as 22: x at byte 8, step at 10, pitch at 13.
    Imported in("version 0x305\n" + kFrame + "bar width=400 lead=20\n"
                "event 0 9 0 0 0 len=0 3 0 0 60 0 6 0 0 64 240 0 80 0 0 0 0 0\nstop\nbar\nstop\nfont \"T\"\n");
    std::vector<CRawNote*> notes;
    for (CBarItem* i : in.Items(0, 0))
        if (i->IsNote()) notes.push_back(static_cast<CRawNote*>(i));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->Head(0)->Pitch(), 64);
    EXPECT_EQ(notes[0]->MarkCount(), 0);
}

TEST(ScowEvents, ATieEndsInItsBarOrTheNext) {
    // Heights -2 (below) and 1 (above); the second ends in the next bar, measured there.
    Imported in(kFrame + "bar width=400 lead=20\n" + Note(0, 0, 60, 6, 64, 3, 1) +
                "event 0 3 0 0 0 254 0 0 0 0 60 0 120 0 6 0 0 0\n"
                "event 720 3 0 0 0 1 0x80 0 0 0 300 0 30 0 6 0 0 0\n"
                "stop\nbar width=300 lead=10\nstop\nfont \"T\"\n");
    std::vector<CTie*> ties;
    for (CBarItem* i : in.Items(0, 0))
        if (i->TypeCode() == CTie::kType) ties.push_back(static_cast<CTie*>(i));
    ASSERT_EQ(ties.size(), 2u);
    EXPECT_EQ(ties[0]->Height(), -60);
    EXPECT_FALSE(ties[0]->IsAbove());
    EXPECT_EQ(ties[0]->Word(CTieType::kEndBarOffset), 0);
    EXPECT_EQ(ties[1]->Height(), 60);
    EXPECT_EQ(ties[1]->Word(CTieType::kEndBarOffset), 1);
    // 30 less the next bar's leading 10, less 8, over 300 - 10 - 12: 12 x 1024 / 278 = 44.
    EXPECT_EQ(ties[1]->Word(CTieType::kEndPosition), 44);
    EXPECT_EQ(ties[1]->Word(CTieType::kStartY), 0);
}

TEST(ScowEvents, ABeamRecordMakesABeamAndItsFirstSegmentMayBeATupletBracket) {
    // Bar 1: type 4 with three segments: a bracket numbered 3 and a beam of two segments (the
    // second at level 2 with its last stem down). Bar 2: type 4 with one segment: a bracket alone.
    const std::string notes = Note(0, 0, 40, 6, 64, 4, 0x10) + Note(120, 0, 100, 7, 65, 4, 0x10) + Note(240, 0, 160, 8, 67, 4, 0x10);
    Imported in(kFrame + "bar width=400 lead=20\n" + notes +
                Beam(0, 4, {{40, 160, 12, 14, 1, 3, 0}, {40, 160, 12, 14, 0x81, 0, 0}, {100, 160, 13, 14, 2, 0, 0x04}}) +
                "stop\nbar width=400 lead=20\n" + notes + Beam(0, 4, {{40, 160, 12, 14, 1, 5, 0}}) + "stop\nfont \"T\"\n");
    std::vector<CBarItem*> beams, tuplets;
    int beamed = 0;
    for (CBarItem* i : in.Items(0, 0)) {
        if (i->TypeCode() == CBeam::kType) beams.push_back(i);
        if (i->TypeCode() == CTuplet::kType) tuplets.push_back(i);
        if (i->IsNote() && static_cast<CRawNote*>(i)->IsBeamed()) ++beamed;
    }
    EXPECT_EQ(beamed, 3) << "byte 6 bit 4 marks a note beamed";
    ASSERT_EQ(beams.size(), 1u);
    ASSERT_EQ(tuplets.size(), 1u);
    // The beam is laid out again from its notes (its relayout bit set); the bracket keeps the file's.
    EXPECT_EQ(beams[0]->VoiceField(), 0);
    auto* beam = static_cast<CBeam*>(beams[0]);
    EXPECT_EQ(beam->RecordSizeField(), CBeam::kSegments + BeamSegment::kSize * beam->SegmentCount())
        << "the record holds the segments its count names";
    auto* tuplet = static_cast<CTuplet*>(tuplets[0]);
    EXPECT_EQ(tuplet->Number(), 3);
    EXPECT_EQ(tuplet->Shape(), CTuplet::kBracketBit | CTuplet::kClearBit | CTuplet::kKeptBit);
    EXPECT_EQ(tuplet->StartY(), 6);
    EXPECT_EQ(tuplet->EndY(), 8);
    EXPECT_TRUE(tuplet->FlagsA() & CBarItem::kRelayoutBit);
    beams.clear();
    tuplets.clear();
    for (CBarItem* i : in.Items(0, 1)) {
        if (i->TypeCode() == CBeam::kType) beams.push_back(i);
        if (i->TypeCode() == CTuplet::kType) tuplets.push_back(i);
    }
    EXPECT_TRUE(beams.empty()) << "a bracket alone";
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(static_cast<CTuplet*>(tuplets[0])->Number(), 5);
}

TEST(ScowEvents, DynamicAndSymbolCodesMapByTheirTables) {
    const int dynamics[16] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 10, 13, 11, 10, 14, 15, 0};
    for (int code = 0; code < 16; ++code) EXPECT_EQ(formats::ScowEvents::MapDynamic(code), dynamics[code]) << code;
    const std::pair<int, int> symbols[] = {{18, 0}, {22, 0}, {36, 6}, {38, 3}, {39, 5}, {40, 48}, {41, 7}, {45, 11},
                                           {46, 15}, {47, 18}, {48, 22}, {49, 19}, {51, 16}, {52, 26}, {53, 27},
                                           {54, 21}, {55, -1}, {56, 25}, {57, 24}, {58, 35}, {59, 36}, {60, 38},
                                           {61, 39}, {63, 17}, {64, -1}, {67, 20}, {69, 23}, {74, 6}, {75, 4}, {0, -1}};
    for (const auto& [code, symbol] : symbols) EXPECT_EQ(formats::ScowEvents::MapSymbol(code), symbol) << code;
}

TEST(ScowEvents, ArticulationCodesMapToMarks) {
    const std::pair<int, int> cases[] = {{3, 33}, {4, 0}, {12, 48}, {13, 7}, {17, 11}, {18, 15}, {23, 16}, {24, 26},
                                         {29, 24}, {33, 39}, {35, 17}, {67, 34}, {19, -1}, {0, -1}};
    for (const auto& [code, mark] : cases) EXPECT_EQ(formats::ScowEvents::MapArticulation(code), mark) << code;
    EXPECT_EQ(formats::ScowEvents::SecondMark(6), 13);
    EXPECT_EQ(formats::ScowEvents::SecondMark(8), -1);
}

// Bar 0's items of a type in track 0.
template <typename T>
std::vector<T*> OfType(Imported& in, int type, int bar = 0) {
    std::vector<T*> out;
    for (CBarItem* i : in.Items(0, bar))
        if (i->TypeCode() == type) out.push_back(static_cast<T*>(i));
    return out;
}

std::string Words() {
    std::string d;
    fw::ReadWholeFile(testsupport::TestDataPath("formats/legacy/words.desc"), d);
    return d;
}

TEST(ScowEvents, EveryMarkSubkindMakesItsItem) {
    struct Case {
        int subkind;
        int type;  // in the track bar; 28 in the bar's own items; 0 nothing
    } cases[] = {{29, CCresc::kType}, {30, CText::kTypeCode}, {33, CSlur::kType}, {50, CTempo::kTypeCode}, {52, 0},
                 {128, CDynamic::kType}, {143, CDynamic::kType}, {144 + 36, CSymbol::kTypeCode}, {144 + 55, 0}};
    for (const Case& c : cases) {
        // A mark of 34 bytes, all its fields 0 (a text of entry 0, a metronome mark of the bar's tempo).
        std::string mark = "event 0 5 0 0 0 " + std::to_string(c.subkind);
        for (int k = 0; k < 28; ++k) mark += " 0";
        Imported in(kFrame + "bar width=400 lead=20\n" + Note(0, 0, 60, 6, 64) + mark + "\nstop\nbar\nstop\ntext \"x\"\nfont \"T\"\n");
        std::vector<int> made;
        for (CBarItem* i : in.Items(0, 0))
            if (!i->IsNoteOrRest() && !i->IsBeatChart()) made.push_back(i->TypeCode());
        CItemArray* own = in.doc.GetScore()->GetBar(0)->GetItemArray();
        for (int k = 0; own && k < own->GetCount(); ++k) {
            auto* item = static_cast<CBarItem*>(own->GetAt(k));
            if (item && !item->IsRemoved() && item->IsTempo()) made.push_back(item->TypeCode());
        }
        EXPECT_EQ(made, c.type ? std::vector<int>{c.type} : std::vector<int>{}) << "subkind " << c.subkind;
    }
}

TEST(ScowEvents, TextsTakeTheirEntrysCharactersRunsLinesAndBox) {
    Imported in(Words());
    const auto texts = OfType<CText>(in, CText::kTypeCode);
    ASSERT_EQ(texts.size(), 2u);
    // "dolce" left of the leading width (10 - 30): at the bar's start, moved back 20 points; its
    // one run and one line make a single-font text; the box 60 - 10 - 4 by 20 - 8 points; placed
    // by its step 14 less half the box and 80.
    const CText* dolce = texts[0]->GetText() == std::string("dolce") ? texts[0] : texts[1];
    const CText* allegro = dolce == texts[0] ? texts[1] : texts[0];
    EXPECT_EQ(dolce->PositionField(), 0);
    EXPECT_EQ(dolce->GetX(), -400);
    EXPECT_TRUE(dolce->IsSingleFont());
    EXPECT_EQ(dolce->GetSingleFont().size, 12);
    EXPECT_EQ(dolce->GetWidth(), 920);
    EXPECT_EQ(dolce->GetHeight(), 240);
    EXPECT_EQ(dolce->GetY(), -480 - 120 - 80);
    EXPECT_EQ(dolce->VoiceField(), 0);
    // Two lines and two runs: the line break a carriage return, the second line from character 8;
    // the runs' sizes and styles as the entry gives them.
    EXPECT_STREQ(allegro->GetText(), "Allegro\rcon brio");
    EXPECT_FALSE(allegro->IsSingleFont());
    ASSERT_EQ(allegro->GetRunCount(), 2);
    EXPECT_EQ(allegro->GetRunOffset(1), 8);
    EXPECT_EQ(allegro->GetRunFont(0).size, 14);
    EXPECT_EQ(allegro->GetRunFont(0).style, 1);
    EXPECT_EQ(allegro->GetRunFont(1).size, 10);
    EXPECT_EQ(allegro->GetRunFont(1).style, 2);
    ASSERT_EQ(allegro->GetLineCount(), 2);
    EXPECT_EQ(allegro->GetLineWord(1, 0), 8);
    EXPECT_EQ(allegro->GetLineWord(0, 1), 1920) << "each line as wide as the box";
    EXPECT_EQ(allegro->GetLineWord(0, 2), 240);
    EXPECT_EQ(allegro->GetLineWord(0, 3), 160);
    // 100 less the leading 30, less 12 in the system's first bar, over 320 - 30 - 16.
    EXPECT_EQ(allegro->PositionField(), 58 * 1024 / 274);
    EXPECT_EQ(allegro->GetX(), 0);
    EXPECT_EQ(allegro->GetHeight(), 520);
    EXPECT_EQ(allegro->GetY(), -600 - 260 - 80);
    EXPECT_TRUE(allegro->CheckLayout());
    // A box spanning one bar on reaches over the whole width of its own bar.
    const auto spanning = OfType<CText>(in, CText::kTypeCode, 1);
    ASSERT_EQ(spanning.size(), 1u);
    EXPECT_EQ(spanning[0]->GetWidth(), (40 + 260 - 150 - 4) * 20);
}

TEST(ScowEvents, ATextTooLongForItsRecordKeepsWhatFitsAndAMissingEntryMakesNone) {
    std::string words;
    for (int i = 0; i < 400; ++i) words += "word\\r";
    const std::string text = "event 0 5 0 0 0 30 0 0 0 0 0 0 6 0 60 0 0 0 0 0 90 0 20 0 0 0 0 0 0 0 0 0 ";
    Imported in(kFrame + "bar width=400 lead=20\n" + text + "0 0\n" + text + "7 0\nstop\nbar\nstop\ntext \"" + words +
                "\"\nfont \"T\"\n");
    const auto texts = OfType<CText>(in, CText::kTypeCode);
    ASSERT_EQ(texts.size(), 1u) << "entry 7 of a block of one makes nothing";
    EXPECT_LE(texts[0]->RecordSizeField(), formats::ScowEvents::kMaxTextRecord);
    EXPECT_GT(texts[0]->RecordSizeField(), formats::ScowEvents::kMaxTextRecord - 40);
    EXPECT_TRUE(texts[0]->CheckLayout());
    EXPECT_EQ(std::string(texts[0]->GetText()).substr(0, 10), "word\rword\r");
}

TEST(ScowEvents, SlursAndBeamsAreTiedToTheNotesNearestTheirEnds) {
    // The slur starts 6 points right of the first quarter and ends 6 points right of the fourth:
    // its ends stand on those notes, 23/1024 of the bar's 290 points (130 twentieths) on.
    Imported in(Words());
    const auto slurs = OfType<CSlur>(in, CSlur::kType);
    ASSERT_EQ(slurs.size(), 1u);
    std::vector<CBarItem*> notes;
    for (CBarItem* i : in.Items(0, 0))
        if (i->IsNote()) notes.push_back(i);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(slurs[0]->PositionField(), notes[0]->PositionField());
    EXPECT_EQ(slurs[0]->EndPositionField(), notes[3]->PositionField());
    EXPECT_EQ(slurs[0]->StartDx(), 130);
    EXPECT_EQ(slurs[0]->EndDx(), 130);

    // A slur and a beam of staff 0 whose last note stands on the second staff: their ends take
    // that staff, the slur's end step moved by the staves between.
    const std::string second = "event 240 9 0 0 1 4 16 0 0 0 100 0 6 0 0 50 120 0 80 64 0 0 0 0 0 0 0 0\n";
    Imported cross("track \"P\" staves=2 clefs=0,1\npage 0 1\nsystem 0 100 0 2\nstaff 0 0 1 0\nstaff 1 0 1 60\n"
                   "bar width=400 lead=20\n" + Note(0, 0, 40, 6, 64, 4, 0x10) + second +
                   Beam(0, 0, {{40, 100, 12, 2, 1, 0, 0}}) +
                   "event 0 5 0 0 0 33 0 0 0 0 40 0 10 0 70 0 14 0 0 0 100 0 10 0 0 0\n"
                   "stop\nbar\nstop\nfont \"T\"\n");
    const auto crossSlurs = OfType<CSlur>(cross, CSlur::kType);
    ASSERT_EQ(crossSlurs.size(), 1u);
    EXPECT_EQ(crossSlurs[0]->StartStaffOffset(), 0);
    EXPECT_EQ(crossSlurs[0]->EndStaffOffset(), 1);
    EXPECT_EQ(crossSlurs[0]->EndY(), 4 + 21);
    const auto beams = OfType<CBeam>(cross, CBeam::kType);
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0]->GetEndStaffOffset(), 1);
}

TEST(ScowEvents, BarsWithoutTempoMarksKeepTheTempoInForce) {
    // Each bar's header holds a tempo; the tempo in force passes on to the bars after the first
    // unless a tempo change stands at a bar's start.
    Imported in(kFrame + "bar tempo=96\nstop\nbar tempo=120\nstop\nbar tempo=120\nevent 0 0 0 0 0 0 0 0 0 0 132 0 30 0\nstop\n"
                "font \"T\"\n");
    EXPECT_EQ(in.doc.GetScore()->GetBar(1)->GetTempo(), 9600);
    EXPECT_EQ(in.doc.GetScore()->GetBar(2)->GetTempo(), 13200);
}

TEST(ScowEvents, ChordSuffixesAndRootsMapByTheirTables) {
    const std::pair<int, int> suffixes[] = {{0, 0}, {4, 4}, {5, 13}, {7, 15}, {8, 8}, {11, 11}, {12, 51}, {14, 54},
                                            {15, 53}, {17, 57}, {18, 59}, {23, 64}, {24, 16}, {31, 23}, {32, 26},
                                            {34, 28}, {35, 30}, {40, 35}, {41, 67}, {44, 70}, {45, 5}, {46, 7},
                                            {47, 3}, {48, 25}, {49, 29}, {50, 36}, {52, 38}, {53, 40}, {55, 42},
                                            {56, 39}, {57, 43}, {60, 46}, {61, 48}, {63, 50}, {64, -1}, {-1, -1}};
    for (const auto& [code, suffix] : suffixes) EXPECT_EQ(formats::ScowEvents::MapChordSuffix(code), suffix) << code;
    // C D E F G A B; a sharp one up, a flat one down, around the 17 spellings.
    const std::pair<int, int> roots[] = {{0, 0}, {1, 3}, {2, 6}, {3, 7}, {4, 10}, {5, 13}, {6, 16}, {0x14, 11},
                                         {0x16, 0}, {0x20, 16}, {0x26, 15}, {0x31, 3}, {7, -1}, {0x1F, -1}};
    for (const auto& [byte, index] : roots) EXPECT_EQ(formats::ScowEvents::ChordRootIndex(byte), index) << byte;
}

}  // namespace
