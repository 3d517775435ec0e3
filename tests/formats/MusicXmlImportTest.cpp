// Opening MusicXML files through the document: the small files of tests/data/formats/musicxml
// (one feature each) against their `zeldump --items` dumps, every import saved, read back and
// saved again to the same bytes, texts in every encoding reaching the score in the code page,
// and refused files that open nothing and say why in the debug log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ImportEnv.h"
#include "formats/MusicXmlImport.h"
#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/Jumper.h"
#include "model/KeySig.h"
#include "model/Ottava.h"
#include "model/Lyric.h"
#include "model/PlaybackMarks.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/DebugLog.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

std::string Fixture(const std::string& name) { return testsupport::TestDataPath("formats/musicxml/" + name); }

using formatstest::ReadFile;

struct Env : formatstest::ImportEnv {
    std::string Write(const std::string& name, const std::string& bytes) const {
        fw::WriteFileAtomic(Path(name), bytes);
        return Path(name);
    }
    // The bytes of the score of a file opened through the document and saved.
    std::string OpenAndSave(const std::string& path, const std::string& out, std::string* why = nullptr) {
        CZelDoc doc;
        if (!doc.OnOpenDocument(fw::FromUtf8(path).c_str())) {
            if (why) *why = "code " + std::to_string(doc.lastReadCode);
            return {};
        }
        if (!doc.OnSaveDocument(fw::FromUtf8(Path(out)).c_str())) {
            if (why) *why = "not saved";
            return {};
        }
        return ReadFile(Path(out));
    }
};

// --- every fixture against its dump -------------------------------------------------------------

struct DumpCase {
    const char* file;
    // What the case is there for: patterns (a column position written \d+) that lines of the
    // dump must hold, besides the dump being the committed one as a whole.
    std::vector<const char*> claims;
};

TEST(MusicXmlImport, EachFixtureImportsToItsDump) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const DumpCase cases[] = {
        // One note of three heads at 0, one of two at 480, then the half rest.
        {"chords", {R"(0 0: 0 Note time 0 pos \d+ voice 0 flags 0000 pitches 60,64,67 value 3 )",
                    R"(0 0: 1 Note time 480 pos \d+ voice 0 flags 0000 pitches 62,65 value 3 )",
                    R"(0 0: 2 Rest time 960 .* value 2 )"}},
        // Backup to the bar's start, forward a half: voice 2's half note at 960, its gap a rest.
        {"voices", {R"(Note time 1440 pos \d+ voice 0 flags 0000 pitches 77 )",
                    R"(Note time 960 pos \d+ voice 1 flags 0020 pitches 60 value 2 )",
                    R"(Rest time 0 pos \d+ voice 1 .* value 2 )"}},
        // Grace notes 20 and 10 ticks before the quarter at 480 sound from there less their own
        // length (80, a third of an eighth); the note before ends where the first begins.
        {"grace", {R"(0 0: 0 Note time 0 .* pitches 72 value 3 .* 380\] *$)",
                   R"(Note time 480 .* pitches 74 value 4 .* 80\] plays 380)",
                   R"(Note time 480 .* pitches 76 value 4 .* 80\] plays 390)",
                   R"(Note time 480 .* pitches 77 value 3 dots 0 )"}},
        // A dotted eighth in 3:2 advances 240 ticks, the sixteenth 80.
        {"tuplet", {R"(Note time 0 .* pitches 72 value 4 dots 1 )", R"(Note time 240 .* pitches 74 value 5 )",
                    R"(Note time 320 .* pitches 76 value 4 )", R"(Note time 480 .* pitches 77 value 3 )",
                    R"(0 0: 0 Tuplet time 0 )"}},
        // No item for the whole-bar rest of 4/4; a breve rest in 5/4.
        {"wholerest", {R"(^bar 1: 5/4 )", R"(^0 1: 0 Rest time 0 .* value 0 dots 0 )"}},
        {"ties", {R"(0 0: 1 Tie time 960 .* bars 1 end 0 pitch 67)", R"(0 0: 2 Note time 960 .* pitches 67 .*a0/0 > 960\])",
                  R"(0 1: 0 Note time 0 .* pitches 67 .*a0/0 < 960\])"}},
        // Without a placement the slur goes above stems that point down; the second is below.
        {"slurs", {R"(0 0: 0 Slur time 0 pos 0 voice 0 flags 0000 from 3/0 to 4/0 bars 0 )",
                   R"(0 0: 3 Slur time 960 .* from -7/0 to -5/0 bars 0 )"}},
        // Four eighths under one beam; a dotted eighth and a sixteenth whose second level is a
        // stub pointing back (segment flags 43: partial, to the left, level 2).
        {"beams", {R"(0 0: 0 Beam time 0 .* \[20 n0 0\+0 0-\d+\]$)", R"(0 0: 5 Beam time 960 .*\] \[43 n0 0\+0 )"}},
        // The bass clef at 960 (its x -60); the notes after it stand for that clef.
        {"clef", {R"(Clef time 960 .* code 1 staffpos 2 x -60 scale 75)", R"(Note time 960 .* pitches 55 .* \[3 )",
                  R"(0 1: 0 Note time 0 .* pitches 48 .* \[-1 )"}},
        // D major in common time, E flat major in cut time, then C major (a change to no key).
        {"keys", {R"(^bar 0: 4/4 common )", R"(^bar 1: 2/2 cut )", R"(^bar 2: 3/4 flags)",
                  R"(0 1: 0 Key Signature .* key 3 previous 9 )", R"(0 2: 0 Key Signature .* key 0 previous 3 )"}},
        // Voice 5 of the lower staff moves to the second track as its voice 1; braced, one name.
        {"twostaff", {R"(^track 1: "Piano" "" flags 10 clef 1 )", R"(bracket staff 0 kind 1 span 1)",
                      R"(1 0: 0 Note time 0 pos 0 voice 0 flags 0000 pitches 48 )"}},
        // A bracket over the first group, a brace over the second; channels in part order.
        {"groups", {R"(bracket staff 0 kind 2 span 1, bracket staff 2 kind 1 span 1)",
                    R"(^track 3: "Pedals" .* channel 3 )"}},
        // The forte plays at its sound velocity; below the staff at default-y -80. The piano
        // gives no place: it stands below the staff where the program puts a new dynamic (480).
        {"dynamics", {R"(Dynamic time 0 .* mark 6 value 100 kind 1 controller 7 y 780)",
                      R"(Dynamic time 960 .* mark 3 value 60 kind 1 controller 7 y 480)"}},
        {"wedge", {R"(0 0: 0 Crescendo time 0 pos 0 .* end 0:\d+)", R"(Decrescendo time \d+ .* end 1:\d+)"}},
        // 8va: the notes written an octave lower, an octave line of kind 0 that plays them up; it
        // ends at the E (its column), the last note before the stop, not at the G after it.
        {"ottava", {R"(Ottava time 0 .* flags 37 y -600 shift 12 )", R"(Note time 0 .* pitches 72 )",
                    R"(Ottava .* end (\d+)\n[^\n]*\n[^\n]*Note time 480 pos \1 )",
                    R"(Note time 480 .* pitches 76 )", R"(Note time 960 .* pitches 79 )"}},
        {"pedal", {R"(Symbol time 0 .* char 208 .* y 240 )", R"(Symbol time 1440 .* char 209 .* y 240 )"}},
        // Below with default-y -50: y = -(-50 + 40) = 10, 120 units; 300 - 20 x the size.
        {"words", {R"(Text time 0 .* x 60 y 180 .* "dolce")"}},
        // Half = 60 with the sound tempo 120: beat unit 2, playing 60.00 (6000) halves.
        {"metronome", {R"(^bar 0: .* tempo 6000, .*tempo 60.00 beat unit 2 at 0)"}},
        {"lyrics", {R"(Lyric time 0 .* flags 09 "Hel")", R"(Lyric time 480 .* flags 08 "lo")",
                    R"(Lyric time 960 .* flags 0a "world")"}},
        // light-light; heavy-light then a forward repeat (the repeat wins); a backward repeat
        // with its count; dashed, then the final bar line.
        {"barlines", {R"(^bar 0: .* barlines 0/1 )", R"(^bar 1: .* barlines 2/0 )", R"(^bar 2: .* barlines 0/3 )",
                      R"(^bar 3: .* barlines 5/4 )", R"(^bar 2 own 0 Jumper .* kind 8 )"}},
        // A print that asks for no new system breaks nothing.
        {"breaks", {R"(^system 0: page 0 bars 0-1$)", R"(^system 1: page 0 bars 2-3$)", R"(^system 2: page 1 bars 4-5$)"}},
        {"chinese", {R"(^title 0 line 0: "小星星"$)", R"(^title 2 line 0: "莫扎特"$)", R"(^track 0: "钢琴")",
                     R"("café \?")", R"(Lyric .* "一")", R"(Lyric .* "\?x")"}},
        // Sharp, flat, double sharp, double flat; a natural after F sharp.
        {"accidentals", {R"(pitches 73 .* a1/0)", R"(pitches 70 .* a2/0)", R"(pitches 76 .* a4/0)",
                         R"(pitches 74 .* a5/0)", R"(0 1: 1 Note .* pitches 77 .* a3/0)"}},
        // part-name-display keeps the name; an abbreviation is read with or without attributes; MIDI
        // channel 3 and program 41 as 2 and 40; the other parts take the next channels.
        {"names", {R"(^track 0: "Violin" "Vln." flags 13 clef 0 key 0 channel 2 program 40$)",
                   R"(^track 1: "Oboe" "Ob." flags 13 .* channel 3 )", R"(^track 2: "Viola" "" flags 11 clef 2 key 0 channel 4 )"}},
        // Staves past four, slur 7, wedge 17, lyric 9 and group 65 left out; voice 9 placed in
        // the first voice no number took (the third); divisions of 0 read as 1; a grace and a
        // chord note at a bar's start at time 0, the chord note moving the time no further, so
        // the whole note after it joins it; a long duration held to 32767.
        {"limits", {R"(^score: 4 tracks)", R"(0 0: 0 Note time 0 .* pitches 71 value 4 )",
                    R"(0 0: \d Note time 0 pos \d+ voice 2 .* pitches 60 value 1 )",
                    R"(0 1: 0 Note time 0 .* pitches 79,76 .*\[5 c0 d0 a0/0 32767\])"}},
    };
    for (const DumpCase& c : cases)
        formatstest::ExpectDump(Fixture(std::string(c.file) + ".xml"), Fixture(std::string(c.file) + ".items"), c.claims);
}

// --- saved, read back, saved again --------------------------------------------------------------

TEST(MusicXmlImport, EveryFixtureSavesReadsBackAndSavesTheSameBytes) {
    Env env;
    for (const char* file : {"chords", "voices", "grace", "tuplet", "wholerest", "ties", "slurs", "beams", "clef",
                             "keys", "twostaff", "groups", "dynamics", "wedge", "ottava", "pedal", "words",
                             "metronome", "lyrics", "barlines", "breaks", "chinese", "chinese-utf16le",
                             "chinese-utf16be", "accidentals", "names", "limits", "spellings", "editors/grace-chord",
                             "editors/notype", "editors/organ", "editors/ten-voices", "editors/keyclef",
                             "editors/transpose", "editors/octaves", "editors/endings", "editors/dynamics-placement",
                             "editors/letters", "editors/pickup"}) {
        std::string why;
        const std::string first = env.OpenAndSave(Fixture(std::string(file) + ".xml"), "first.zel", &why);
        ASSERT_FALSE(first.empty()) << file << ": " << why;
        const std::string second = env.OpenAndSave(env.Path("first.zel"), "second.zel", &why);
        ASSERT_FALSE(second.empty()) << file << ": " << why;
        EXPECT_TRUE(first == second) << file << ": the score read back saves other bytes";
    }
}

// A file named .musicxml (in any letter case) opens as the same file named .xml does: the same
// score, saved to the same bytes.
TEST(MusicXmlImport, AMusicXmlEndingOpensAsXmlDoes) {
    Env env;
    const std::string bytes = ReadFile(Fixture("chords.xml"));
    const std::string asXml = env.OpenAndSave(env.Write("song.xml", bytes), "a.zel");
    ASSERT_FALSE(asXml.empty());
    for (const char* name : {"song.musicxml", "song.MusicXML"}) {
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write(name, bytes).c_str())) << name;
        ASSERT_TRUE(doc.OnSaveDocument(env.Path("b.zel").c_str()));
        EXPECT_TRUE(ReadFile(env.Path("b.zel")) == asXml) << name;
    }
}

// --- texts ----------------------------------------------------------------------------------------

TEST(MusicXmlImport, UtfEightAndBothSixteenBitOrdersImportAlikeInTheCodePage) {
    Env env;
    const std::string utf8 = env.OpenAndSave(Fixture("chinese.xml"), "a.zel");
    ASSERT_FALSE(utf8.empty());
    EXPECT_TRUE(env.OpenAndSave(Fixture("chinese-utf16le.xml"), "b.zel") == utf8) << "UTF-16, low byte first";
    EXPECT_TRUE(env.OpenAndSave(Fixture("chinese-utf16be.xml"), "c.zel") == utf8) << "UTF-16, high byte first";

    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("chinese-utf16be.xml").c_str()));
    EXPECT_EQ(fw::ToUtf8(doc.titles[0].lines[0].text), "小星星");
    EXPECT_EQ(fw::ToUtf8(doc.titles[2].lines[0].text), "莫扎特");
    EXPECT_EQ(fw::ToUtf8(doc.GetScore()->GetTrack(0)->GetFullName()), "钢琴");
    std::vector<std::string> syllables;
    CTrkBar* tb = doc.GetScore()->GetTrkBar(0, 0);
    for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
        if (!i->IsRemoved() && i->TypeCode() == CLyric::kTypeCode)
            syllables.push_back(fw::ToUtf8(static_cast<CLyric*>(i)->GetText()));
    // The note sign is no character of the code page.
    EXPECT_EQ(syllables, (std::vector<std::string>{"一", "闪", "?x"}));
}

// Letters the code page lacks (ö ø ß Æ ç) come in without their marks, those it has (ü é) as
// they are, and every other character it lacks as "?": the title, the composer, the part's name
// and a syllable of editors/letters.xml.
TEST(MusicXmlImport, LettersTheCodePageLacksComeInWithoutTheirMarks) {
    Env env;
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("editors/letters.xml").c_str()));
    EXPECT_EQ(fw::ToUtf8(doc.titles[0].lines[0].text), "Die schone Müllerin");
    EXPECT_EQ(fw::ToUtf8(doc.titles[2].lines[0].text), "Soren AEro");
    EXPECT_EQ(fw::ToUtf8(doc.GetScore()->GetTrack(0)->GetFullName()), "Stimme ? – ca");
    std::vector<std::string> syllables;
    CTrkBar* tb = doc.GetScore()->GetTrkBar(0, 0);
    for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
        if (!i->IsRemoved() && i->TypeCode() == CLyric::kTypeCode)
            syllables.push_back(fw::ToUtf8(static_cast<CLyric*>(i)->GetText()));
    EXPECT_EQ(syllables, (std::vector<std::string>{"Grosse"}));
}

// --- spellings of legal XML ----------------------------------------------------------------------

// What a score holds, one line an item: "track bar time" and the note's pitches, "rest", the
// dynamic's mark and vertical offset, the key signature's key code, the clef's code or the octave line's shift and
// side; and each bar's length and endings.
std::vector<std::string> ScoreLines(CScore& score) {
    std::vector<std::string> lines;
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CBar* bar = score.GetBar(b);
        lines.push_back("bar " + std::to_string(b) + " length " + std::to_string(bar->GetMeterLength()));
        for (int k = 0; k < bar->CountJumpers(); ++k) {
            const CJumper* j = CJumper::Of(bar->GetJumper(k));
            if (j && j->IsEnding())
                lines.push_back("bar " + std::to_string(b) + " ending \"" + std::string(j->GetText()) + "\" passes " +
                                std::to_string(j->GetCount()) + " bars " + std::to_string(j->GetTarget()));
        }
    }
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            for (CBarItem* i = tb ? tb->GetItems() : nullptr; i && i->TypeCode() != 255; i = i->NextItem()) {
                if (i->IsRemoved()) continue;
                std::string line = std::to_string(t) + " " + std::to_string(b) + " " + std::to_string(i->TimeField());
                if (entry::IsNoteRecord(i)) {
                    std::string pitches;
                    for (int h = 0; h < entry::HeadCount(i); ++h)
                        pitches += (h ? "," : "") + std::to_string(entry::HeadAt(i, h)[entry::kHeadPitch]);
                    lines.push_back(line + " " + (pitches.empty() ? "rest" : pitches));
                } else if (i->TypeCode() == CDynamic::kType) {
                    lines.push_back(line + " dynamic " + std::to_string(static_cast<CDynamic*>(i)->GetMark()) + " at " +
                                    std::to_string(static_cast<CDynamic*>(i)->GetVerticalOffset()));
                } else if (i->TypeCode() == CKeySig::kTypeCode) {
                    lines.push_back(line + " key " + std::to_string(static_cast<CKeySig*>(i)->GetKey()));
                } else if (i->TypeCode() == CClef::kTypeCode) {
                    lines.push_back(line + " clef " + std::to_string(static_cast<CClef*>(i)->GetCode()));
                } else if (i->TypeCode() == COttava::kTypeCode) {
                    const auto* o = static_cast<COttava*>(i);
                    lines.push_back(line + " octave line " + std::to_string(o->GetShift()) +
                                    (o->GetYOffset() < 0 ? " above" : " below"));
                }
            }
        }
    return lines;
}

// Legal XML in the spellings editors write reads as the plain spelling does. Each case is one
// part's measures (divisions 1: a quarter is 480 ticks); C4 is 60.
TEST(MusicXmlImport, EverySpellingOfLegalXmlReadsAlike) {
    Env env;
    const std::string fourFour =
        "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>G</sign><line>2</line></clef></attributes>";
    auto quarter = [](const char* step, int octave, const std::string& more = "") {
        return "<note>" + more + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
               "</octave></pitch><duration>1</duration><type>quarter</type></note>";
    };
    struct Case {
        const char* name;
        std::string partList;   // empty: one part P1
        std::string part;       // the part element(s)
        std::vector<std::string> lines;
    };
    const std::string onePart = "<score-part id=\"P1\"><part-name>A</part-name></score-part>";
    const Case cases[] = {
        // C E G sound together at 0, D a quarter later; the half rest's bar stays 4/4.
        {"a chord written <chord />", onePart,
         "<part id=\"P1\"><measure number=\"1\">" + fourFour + quarter("C", 4) + quarter("E", 4, "<chord />") +
             quarter("G", 4, "<chord\n/>") + quarter("D", 4) + "</measure></part>",
         {"bar 0 length 1920", "0 0 0 60,64,67", "0 0 480 62"}},
        // Single quotes, attributes in another order, a comment between the notes, the step as a
        // character reference (&#69; is E) and the octave in a CDATA section: E5 is 76, then F4.
        {"quotes, comments, CDATA, character references", onePart,
         "<part id='P1'><measure implicit='no' number='1'>" + fourFour +
             "<note><pitch><step>&#69;</step><octave><![CDATA[5]]></octave></pitch><duration>1</duration>"
             "<type>quarter</type></note><!-- <note> in a comment is no note -->" +
             quarter("F", 4) + "</measure></part>",
         {"bar 0 length 1920", "0 0 0 76", "0 0 480 65"}},
        // The print element's measure numbering comes before the 3/4 time: the bar is 1440 long,
        // its three quarters at 0, 480 and 960, the next bar's first note at its start.
        {"a measure numbering before the time", onePart,
         "<part id=\"P1\"><measure number=\"1\"><print><measure-numbering>system</measure-numbering>"
         "<measure-layout><measure-distance>10</measure-distance></measure-layout></print>"
         "<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time>"
         "<clef><sign>G</sign><line>2</line></clef></attributes>" +
             quarter("C", 4) + quarter("D", 4) + quarter("E", 4) + "</measure><measure number=\"2\">" +
             quarter("F", 4) + quarter("G", 4) + quarter("A", 4) + "</measure></part>",
         {"bar 0 length 1440", "bar 1 length 1440", "0 0 0 60", "0 0 480 62", "0 0 960 64", "0 1 0 65", "0 1 480 67",
          "0 1 960 69"}},
        // A notehead before the note's staff: the G3 stands on the second staff (the second
        // track) at 0, the C5 after it on the first at 480.
        {"a notehead before the staff", onePart,
         "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
         "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>"
         "<note><pitch><step>G</step><octave>3</octave></pitch><duration>1</duration><voice>5</voice>"
         "<type>quarter</type><notehead>x</notehead><staff>2</staff></note>"
         "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice>"
         "<type>quarter</type><staff>1</staff></note></measure></part>",
         {"bar 0 length 1920", "0 0 480 72", "1 0 0 55"}},
        // pp written with a blank before "/>" is the dynamic pp (mark 2) at the note's time, below
        // the staff where the program puts a new dynamic (480): the direction gives no place.
        {"a dynamic written <pp />", onePart,
         "<part id=\"P1\"><measure number=\"1\">" + fourFour +
             "<direction placement=\"below\"><direction-type><dynamics><pp /></dynamics></direction-type></direction>" +
             quarter("C", 4) + "</measure></part>",
         {"bar 0 length 1920", "0 0 0 60", "0 0 0 dynamic 2 at 480"}},
    };
    for (const Case& c : cases) {
        const std::string xml = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>" + c.partList +
                                "</part-list>" + c.part + "</score-partwise>";
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("spelling.xml", xml).c_str())) << c.name;
        std::vector<std::string> lines = ScoreLines(*doc.GetScore());
        // The whole-bar rest items of other voices or tracks are not what the case is about.
        std::erase_if(lines, [](const std::string& l) { return l.ends_with(" rest"); });
        // Items at one time in any order.
        std::vector<std::string> expected = c.lines;
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected) << c.name;
    }
}

// --- the music of the files other editors write ---------------------------------------------------

// The note-ons of a file opened and played from its start by zelscript: "tick key", in order
// (ticks from the start of the first bar, keys in decimal).
std::vector<std::string> PlayedNoteOns(const std::string& file, const Env& env, std::string* out) {
    fw::WriteFileAtomic(env.Path("play.zs"), "open " + file + "\nplay log\n");
    std::vector<std::string> onsets;
    if (testsupport::RunTool("zelscript", env.Path("play.zs"), out) != 0) return onsets;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        // millisecond, tick, port, the message's bytes in hex
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');) columns.push_back(f);
        if (columns.size() != 4 || columns[3].size() != 8 || columns[3][0] != '9' || columns[3].substr(6) == "00")
            continue;
        onsets.push_back(columns[1] + " " + std::to_string(std::stoi(columns[3].substr(3, 2), nullptr, 16)));
    }
    return onsets;
}

// Each file of tests/data/formats/musicxml/editors is written as a notation editor writes it
// (indented, every note with its voice, the layout's attributes); what it holds is counted by
// hand from the file: every note's track, bar, time and pitches, every bar's length, and the
// tick and key of every note-on when the score plays from its start. Rests are left out of the
// items (the gaps' rests are the bar's own).
TEST(MusicXmlImport, TheMusicOfFilesEditorsWriteReadsAtItsPitchesAndTimes) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    Env env;
    struct Case {
        const char* file;
        std::vector<std::string> items;
        std::vector<std::string> onsets;
        std::string notice = {};    // the message after the import (none: no message)
    };
    const Case cases[] = {
        // Divisions 2. C5 (72) a quarter at 0; a grace chord D5 F5 (74, 77) before E5 (76) at 480,
        // a run of one grace note: written 10 ticks before it, sounding its own length (a third of
        // an eighth, 80) earlier still, at 480 - 10 - 80 = 390; G5 (79) a half at 960. The chord's
        // second note leaves the time where it was.
        {"grace-chord",
         {"bar 0 length 1920", "0 0 0 72", "0 0 480 74,77", "0 0 480 76", "0 0 960 79"},
         {"0 72", "390 74", "390 77", "480 76", "960 79"}},
        // 3/4 (1440 a bar), divisions 4 (120 ticks each). Bar 0 without types: C4 4 (a quarter) at
        // 0, D4 6 (a dotted quarter) at 480, E4 2 (an eighth) at 1200. Bar 1: a whole rest that
        // lasts the bar's 12, the backup of 12 to its start, voice 2's G3 (55) at 0 and A3 (57) at
        // 480. Bar 2: a rest of the whole bar. Bar 3: F4 (65) lasting the bar, then voice 2's
        // quarter rest and G3 at 480, none with a type. Bar 4: B4 (71), a dotted half.
        {"notype",
         {"bar 0 length 1440", "bar 1 length 1440", "bar 2 length 1440", "bar 3 length 1440", "bar 4 length 1440",
          "0 0 0 60", "0 0 480 62", "0 0 1200 64", "0 1 0 55", "0 1 480 57", "0 3 0 65", "0 3 480 55", "0 4 0 71"},
         {"0 60", "480 62", "1200 64", "1440 55", "1920 57", "4320 65", "4800 55", "5760 71"}},
        // Three staves, one track each: voices 1 and 2 on the first (E5 D5 halves over a C5), 5 and
        // 6 on the second (G4 over E4 F4), 9 on the pedals (C3; then the chord C3 G3 in bar 1).
        {"organ",
         {"bar 0 length 1920", "bar 1 length 1920", "0 0 0 76", "0 0 960 74", "0 0 0 72", "1 0 0 67", "1 0 0 64",
          "1 0 960 65", "2 0 0 48", "2 1 0 48,55"},
         {"0 76", "0 72", "0 67", "0 64", "0 48", "960 74", "960 65", "1920 48", "1920 55"}},
        // Divisions 1. Bar 0 in C: C5 D5 (72, 74) at 0 and 480, then D major (two sharps, key code
        // 9) at 960 before F sharp 5 and C sharp 5 (78, 73) at 960 and 1440: a key signature
        // stands at a bar's start, so the bar keeps C major and D major's starts bar 1. Bar 1: E4
        // (64) at 0, the bass clef (code 1) at 480 before C3 (48) at 480 and D3 (50) a half at 960.
        {"keyclef",
         {"bar 0 length 1920", "bar 1 length 1920", "0 0 0 72", "0 0 480 74", "0 1 0 key 9", "0 0 960 78",
          "0 0 1440 73", "0 1 0 64", "0 1 480 clef 1", "0 1 480 48", "0 1 960 50"},
         {"0 72", "480 74", "960 78", "1440 73", "1920 64", "2400 48", "2880 50"}},
        // Divisions 1, each part's written key and notes a transposition away from what sounds.
        // The clarinet in B flat sounds a tone lower (diatonic -1, chromatic -2): D major written
        // is C major, its D5 F sharp 5 C5 E5 quarters sound C5 E5 B flat 4 D5 (72 76 70 74). The
        // alto saxophone sounds a major sixth lower (-5, -9): A major written is C major, its A4
        // and C sharp 5 halves sound C4 and E4 (60, 64). No key signature stands for C major.
        {"transpose",
         {"bar 0 length 1920", "0 0 0 72", "0 0 480 76", "0 0 960 70", "0 0 1440 74", "1 0 0 60", "1 0 960 64"},
         {"0 72", "480 76", "960 70", "1440 74", "0 60", "960 64"}},
        // Divisions 1; the file's pitches are those that sound, the staff shows them shifted. Bar 0:
        // an 8va (octave-shift down 8) over C6 E6 (84 88), written an octave lower (72 76) under
        // a line that plays an octave up; its stop stands where the G5 half (79) starts, which is
        // no longer under it. Bar 1: an 8vb (up 8) over A2 B2 (45 47), written 57 59 under a line
        // below that plays an octave down; then C4 (60). Bar 2: a 15ma over C7 (96), written C5
        // (72) under a line that plays two octaves up; D5 (74); a 15mb over C1 (24), written as
        // an 8vb an octave up (36) under a line below that plays an octave down; E3 (52).
        {"octaves",
         {"bar 0 length 1920", "bar 1 length 1920", "bar 2 length 1920", "0 0 0 octave line 12 above", "0 0 0 72",
          "0 0 480 76", "0 0 960 79", "0 1 0 octave line -12 below", "0 1 0 57", "0 1 480 59", "0 1 960 60",
          "0 2 0 octave line 24 above", "0 2 0 72", "0 2 480 74", "0 2 960 octave line -12 below", "0 2 960 36",
          "0 2 1440 52"},
         {"0 84", "480 88", "960 79", "1920 45", "2400 47", "2880 60", "3840 96", "4320 74", "4800 24", "5280 52"}},
        // Two parts of whole notes, violin C5 D5 E5 F5 (72 74 76 77), cello two octaves lower
        // (48 50 52 53): a forward repeat at bar 0, a first ending over bar 1 closing with the
        // backward repeat, a second ending over bar 2 left open, bar 3. It plays bars 0 1 0 2 3,
        // a whole note (1920) each; the endings are made once, from the first part.
        {"endings",
         {"bar 0 length 1920", "bar 1 length 1920", "bar 2 length 1920", "bar 3 length 1920",
          "bar 1 ending \"1.\" passes 1 bars 1", "bar 2 ending \"2.\" passes 2 bars 1", "0 0 0 72", "0 1 0 74",
          "0 2 0 76", "0 3 0 77", "1 0 0 48", "1 1 0 50", "1 2 0 52", "1 3 0 53"},
         {"0 72", "0 48", "1920 74", "1920 50", "3840 72", "3840 48", "5760 76", "5760 52", "7680 77", "7680 53"}},
        // Dynamics as editors write them, divisions 1, C4 E4 G4 C5 quarters: mf below without a
        // place stands where the program puts a new dynamic (480); p placed above without a place
        // at the above side's 240 over the staff (-240); f below at default-y -80, 40 tenths
        // under the bottom line: 300 + (-(-80 + 40)) x 12 = 780; ff attached to the note, below,
        // no place: 480.
        {"dynamics-placement",
         {"bar 0 length 1920", "0 0 0 60", "0 0 0 dynamic 5 at 480", "0 0 480 64", "0 0 480 dynamic 3 at -240",
          "0 0 960 67", "0 0 960 dynamic 6 at 780", "0 0 1440 72", "0 0 1440 dynamic 7 at 480"},
         {"0 60", "480 64", "960 67", "1440 72"}},
        // 3/4, divisions 2 (an eighth 240): a pickup measure (implicit) of two eighths G4 A4 (67
        // 69), 480 of the bar's 1440, stands at its end, 960 and 1200, and sounds there, so bar 1's
        // B4 half (71) follows at 1440 and its C5 (72) at 2400; bar 2's dotted half D5 (74) at 2880.
        {"pickup",
         {"bar 0 length 1440", "bar 1 length 1440", "bar 2 length 1440", "0 0 960 67", "0 0 1200 69", "0 1 0 71",
          "0 1 960 72", "0 2 0 74"},
         {"960 67", "1200 69", "1440 71", "2400 72", "2880 74"}},
        // Ten voices of whole notes on one staff, C4 to E5: voices 9 and 10 (D5, E5) find no voice
        // of the track left and share voice 1's, whose note at 0 takes their heads.
        {"ten-voices",
         {"bar 0 length 1920", "0 0 0 60,74,76", "0 0 0 62", "0 0 0 64", "0 0 0 65", "0 0 0 67", "0 0 0 69", "0 0 0 71",
          "0 0 0 72"},
         {"0 60", "0 62", "0 64", "0 65", "0 67", "0 69", "0 71", "0 72", "0 74", "0 76"},
         "“Strings”中的声部 9, 10 超出了音轨的 8 个声部，已与其他声部合并。"},
    };
    for (const Case& c : cases) {
        const std::string file = Fixture(std::string("editors/") + c.file + ".xml");
        CZelDoc doc;
        const std::size_t boxes = env.boxes.shown().size();
        ASSERT_TRUE(doc.OnOpenDocument(file.c_str())) << c.file;
        if (c.notice.empty()) {
            EXPECT_EQ(env.boxes.shown().size(), boxes) << c.file << ": a message after the import";
        } else {
            ASSERT_EQ(env.boxes.shown().size(), boxes + 1) << c.file << ": no message after the import";
            EXPECT_EQ(fw::ToUtf8(env.boxes.shown().back().text), c.notice) << c.file;
        }
        std::vector<std::string> lines = ScoreLines(*doc.GetScore());
        std::erase_if(lines, [](const std::string& l) { return l.ends_with(" rest"); });
        std::vector<std::string> expected = c.items;
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected) << c.file;
        std::string out;
        std::vector<std::string> onsets = PlayedNoteOns(file, env, &out);
        // Note-ons at one tick in any order.
        std::vector<std::string> expectedOnsets = c.onsets;
        std::sort(onsets.begin(), onsets.end());
        std::sort(expectedOnsets.begin(), expectedOnsets.end());
        EXPECT_EQ(onsets, expectedOnsets) << c.file << "\n" << out;
    }

    // The transposing parts' tracks are written that many semitones above what they hold (the
    // score's transposed display shows them so): a tone for the clarinet, a major sixth for the
    // saxophone.
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("editors/transpose.xml").c_str()));
    EXPECT_EQ(doc.GetScore()->GetTrack(0)->GetTransposition(), 2);
    EXPECT_EQ(doc.GetScore()->GetTrack(1)->GetTransposition(), 9);
}

// A key that changes inside a measure: the bars hold key signatures at their starts only, so the
// new key stands at the next bar, and the notes after the change in its own measure keep the
// pitches the file gives by accidentals against the bar's key. Divisions 1, quarters, C major:
// bar 0 C5 F5 (72 77), then B flat major (two flats, key code 2), B flat 4 and E flat 5 (70 75)
// written with flats; bar 1 in B flat major: B flat 4, E flat 4 (70 63) plain, B natural 4 (71)
// with its natural, E flat 5 (75) plain. Accidentals shown: 0 none, 2 flat, 3 natural.
TEST(MusicXmlImport, AKeyChangedInsideAMeasureKeepsTheNotesAfterItAtTheirPitches) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    Env env;
    auto note = [](const char* step, int octave, int alter) {
        std::string n = "<note><pitch><step>" + std::string(step) + "</step>";
        if (alter) n += "<alter>" + std::to_string(alter) + "</alter>";
        return n + "<octave>" + std::to_string(octave) + "</octave></pitch><duration>1</duration><voice>1</voice>"
                   "<type>quarter</type></note>";
    };
    const std::string file = env.Write(
        "key-inside.xml",
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
        "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
            note("C", 5, 0) + note("F", 5, 0) + "<attributes><key><fifths>-2</fifths></key></attributes>" +
            note("B", 4, -1) + note("E", 5, -1) + "</measure><measure number=\"2\">" + note("B", 4, -1) +
            note("E", 4, -1) + note("B", 4, 0) + note("E", 5, -1) + "</measure></part></score-partwise>");
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file.c_str()));
    std::vector<std::string> heads;
    CScore& score = *doc.GetScore();
    for (int b = 0; b < score.GetBarCount(); ++b)
        for (CBarItem* i = score.GetTrkBar(0, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
            if (i->TypeCode() == CKeySig::kTypeCode)
                heads.push_back(std::to_string(b) + " " + std::to_string(i->TimeField()) + " key " +
                                std::to_string(static_cast<CKeySig*>(i)->GetKey()));
            if (!entry::IsNoteRecord(i) || entry::HeadCount(i) == 0) continue;
            const std::uint8_t* head = entry::HeadAt(i, 0);
            heads.push_back(std::to_string(b) + " " + std::to_string(i->TimeField()) + " " +
                            std::to_string(head[entry::kHeadPitch]) + " acc " +
                            std::to_string(entry::HeadAccidentalShown(head) ? head[entry::kHeadAcc] >> 5 : 0));
        }
    const std::vector<std::string> expected = {"0 0 72 acc 0",    "0 480 77 acc 0", "0 960 70 acc 2",  "0 1440 75 acc 2",
                                               "1 0 key 2",       "1 0 70 acc 0",   "1 480 63 acc 0",  "1 960 71 acc 3",
                                               "1 1440 75 acc 0"};
    EXPECT_EQ(heads, expected);
    std::string out;
    EXPECT_EQ(PlayedNoteOns(file, env, &out),
              (std::vector<std::string>{"0 72", "480 77", "960 70", "1440 75", "1920 70", "2400 63", "2880 71", "3360 75"}))
        << out;
}

// --- refused files --------------------------------------------------------------------------------

TEST(MusicXmlImport, RefusedFilesOpenNoDocumentAndLogTheirReasonAndOffset) {
    Env env;
    g_platform.debugLog = 1;
    const std::string partList = "<part-list><score-part id=\"P1\"><part-name>A</part-name></score-part></part-list>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
        int offset;  // -1: the file's length
    } cases[] = {
        {"an empty file", "", "no score-partwise root element", 0},
        {"a score file renamed", "ZELS\x01\x02\x03", "no score-partwise root element", 7},
        {"a timewise score", "<?xml version=\"1.0\"?>\n<score-timewise>" + partList + "</score-timewise>",
         "no score-partwise root element", 22},
        {"another root", "<opus><title>x</title></opus>", "no score-partwise root element", 0},
        {"no score-part", "<score-partwise><part-list></part-list></score-partwise>", "the part list names no score-part",
         0},
        {"cut inside the root", "<score-partwise>" + partList + "<part id=\"P1\"><measure>",
         "the file ends inside the score-partwise element", -1},
        {"cut inside a tag", "<score-partwise>" + partList + "<part id=\"P1", "the file ends inside the score-partwise element",
         -1},
    };
    for (const Case& c : cases) {
        StartLog(nullptr);
        CZelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(env.Write("bad.xml", c.bytes).c_str())) << c.name;
        EXPECT_EQ(doc.lastReadCode, 101) << c.name;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), 0) << c.name << ": nothing built";
        const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
        const int offset = c.offset >= 0 ? c.offset : int(c.bytes.size());
        const std::string line = std::string("MusicXML file refused: ") + c.reason + " at byte " + std::to_string(offset);
        EXPECT_NE(log.find(line), std::string::npos) << c.name << ": the log holds\n" << log;
        // The user reads the same reason in the program's language, with the byte.
        const std::string why = std::string(c.reason) == "no score-partwise root element" ? "文件中没有 score-partwise 根元素。"
                              : std::string(c.reason) == "the part list names no score-part" ? "声部列表中没有 score-part。"
                                                                                          : "文件在 score-partwise 元素中间结束。";
        ASSERT_FALSE(env.boxes.shown().empty()) << c.name;
        EXPECT_EQ(fw::ToUtf8(env.boxes.shown().back().text), "文件格式不正确，无法打开。\n(" + env.Path("bad.xml") + ")\n" + why +
                                                                   "（第 " + std::to_string(offset) + " 字节）")
            << c.name;
    }
}

TEST(MusicXmlImport, AFileThatIsNotWellFormedIsRefusedWhereItsFaultStands) {
    Env env;
    g_platform.debugLog = 1;
    StartLog(nullptr);
    // The measure is closed by the part's closing tag: the fault stands at "</part>", and the file
    // goes on after it, so it is not a cut file.
    const std::string bytes =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\"></part></measure></score-partwise>";
    const std::size_t faultFrom = bytes.find("</part>");
    const std::size_t faultTo = faultFrom + std::strlen("</part>");
    CZelDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(env.Write("bad.xml", bytes).c_str()));
    EXPECT_EQ(doc.lastReadCode, 101);
    EXPECT_EQ(doc.GetScore()->GetBarCount(), 0);
    const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
    EXPECT_NE(log.find("MusicXML file refused: the file is not well-formed XML: "), std::string::npos) << log;
    ASSERT_FALSE(env.boxes.shown().empty());
    const std::string shown = fw::ToUtf8(env.boxes.shown().back().text);
    const std::string why = "文件不是格式正确的 XML。（第 ";
    const std::size_t at = shown.find(why);
    ASSERT_NE(at, std::string::npos) << shown;
    const unsigned long byte = std::stoul(shown.substr(at + why.size()));
    EXPECT_GE(byte, faultFrom) << shown;
    EXPECT_LE(byte, faultTo) << shown;
}

// --- compressed files (.mxl) ----------------------------------------------------------------------

// Every container of tests/data/formats/musicxml/mxl holds editors/pickup.xml as its root file
// (its README says how each was made). One that opens gives that file's score: 3/4, the pickup's
// eighths G4 A4 (67 69) at the end of bar 0 (960, 1200), B4 (71) a half and C5 (72) in bar 1, D5
// (74) in bar 2; and it saves to the bytes pickup.xml saves to under the same name. The byte a
// refusal names is the container's, read from the zip directory as the zip tools list it: a
// member's directory entry, or its local header when its data is at fault.
TEST(MusicXmlImport, CompressedFilesOpenTheirRootFileAndDamagedContainersAreRefused) {
    Env env;
    g_platform.debugLog = 1;
    const std::string score = ReadFile(Fixture("editors/pickup.xml"));
    const std::vector<std::string> pickup = {"bar 0 length 1440", "bar 1 length 1440", "bar 2 length 1440",
                                             "0 0 960 67", "0 0 1200 69", "0 1 0 71", "0 1 960 72", "0 2 0 74"};
    for (const char* name : {"stored", "deflated", "zip64-local", "zip64"}) {
        const std::string mxl = env.Write(std::string(name) + ".mxl", ReadFile(Fixture(std::string("mxl/") + name + ".mxl")));
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(mxl.c_str())) << name << ": code " << doc.lastReadCode << " " << doc.lastReadDetail;
        std::vector<std::string> lines = ScoreLines(*doc.GetScore());
        std::erase_if(lines, [](const std::string& l) { return l.ends_with(" rest"); });
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> expected = pickup;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected) << name;
        ASSERT_TRUE(doc.OnSaveDocument(env.Path("mxl.zel").c_str()));
        const std::string asXml = env.OpenAndSave(env.Write(std::string(name) + ".xml", score), "xml.zel");
        EXPECT_TRUE(ReadFile(env.Path("mxl.zel")) == asXml) << name << ": saves other bytes than its root file";
    }

    const std::string deflated = ReadFile(Fixture("mxl/deflated.mxl"));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
        const char* shown;
        int offset;  // -1: none told
    } cases[] = {
        {"damaged", ReadFile(Fixture("mxl/damaged.mxl")), "member 2 of the container is damaged or cut",
         "压缩包中第 2 个文件已损坏或不完整。", 153},
        {"zip64-bomb", ReadFile(Fixture("mxl/zip64-bomb.mxl")), "member 2 of the container unpacks to more than 64 MB",
         "压缩包中第 2 个文件解压后超过 64 MB。", 754},
        {"missing-root", ReadFile(Fixture("mxl/missing-root.mxl")),
         "the root file META-INF/container.xml names is not in the container",
         "压缩包中没有 META-INF/container.xml 指明的乐谱文件。", -1},
        {"encrypted", ReadFile(Fixture("mxl/encrypted.mxl")), "member 1 of the container is encrypted",
         "压缩包中第 1 个文件已加密。", 714},
        {"outside-name", ReadFile(Fixture("mxl/outside-name.mxl")), "member 3 of the container is named outside it",
         "压缩包中第 3 个文件的路径指向压缩包之外。", 839},
        // deflated.mxl cut after 400 of its 804 bytes: its directory is gone.
        {"cut", deflated.substr(0, 400), "the container's directory is damaged or cut", "压缩包的目录已损坏或不完整。", 400},
        {"a MusicXML file named .mxl", score, "the file is not a zip container", "文件不是 zip 压缩包（.mxl）。", -1},
        {"no-container", ReadFile(Fixture("mxl/no-container.mxl")),
         "the container has no META-INF/container.xml naming a root file",
         "压缩包中没有指明乐谱文件的 META-INF/container.xml。", -1},
    };
    for (const Case& c : cases) {
        StartLog(nullptr);
        CZelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(env.Write("bad.mxl", c.bytes).c_str())) << c.name;
        EXPECT_EQ(doc.lastReadCode, 101) << c.name;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), 0) << c.name << ": nothing built";
        const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
        const std::string line = std::string("MusicXML file refused: ") + c.reason + " at byte " +
                                 std::to_string(c.offset >= 0 ? c.offset : 0);
        EXPECT_NE(log.find(line), std::string::npos) << c.name << ": the log holds\n" << log;
        ASSERT_FALSE(env.boxes.shown().empty()) << c.name;
        const std::string place = c.offset >= 0 ? "（第 " + std::to_string(c.offset) + " 字节）" : "";
        EXPECT_EQ(fw::ToUtf8(env.boxes.shown().back().text),
                  "文件格式不正确，无法打开。\n(" + env.Path("bad.mxl") + ")\n" + c.shown + place)
            << c.name;
    }
}

TEST(MusicXmlImport, TheOffsetOfARefusalIsTheFilesOwnInSixteenBitText) {
    Env env;
    g_platform.debugLog = 1;
    StartLog(nullptr);
    // "<opus/>" in UTF-16, low byte first: the root stands at byte 2, after the byte order mark.
    std::string bytes = "\xFF\xFE";
    for (char c : std::string("<opus/>")) bytes += std::string{c, '\0'};
    CZelDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(env.Write("wide.xml", bytes).c_str()));
    EXPECT_EQ(doc.lastReadCode, 101);
    const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
    EXPECT_NE(log.find("no score-partwise root element at byte 2"), std::string::npos) << log;
}

// --- tables that end ------------------------------------------------------------------------------

TEST(MusicXmlImport, PartsPastSixtyFourAreLeftOut) {
    Env env;
    std::string xml = "<score-partwise><part-list>";
    for (int p = 1; p <= 70; ++p)
        xml += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>N" + std::to_string(p) + "</part-name></score-part>";
    xml += "</part-list>";
    for (int p = 1; p <= 70; ++p)
        xml += "<part id=\"P" + std::to_string(p) + "\"><measure><attributes><divisions>1</divisions></attributes>"
               "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>"
               "</measure></part>";
    xml += "</score-partwise>";
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("many.xml", xml).c_str()));
    CScore& score = *doc.GetScore();
    ASSERT_EQ(score.GetTrackCount(), 64);
    EXPECT_STREQ(score.GetTrack(63)->GetFullName(), "N64");
}

}  // namespace
