// Damaged MusicXML (plain and compressed), transportable and .enc files: the fixtures mutated with a seeded generator (changed, dropped,
// inserted and repeated bytes and slices, a cut) are opened through the document, which either
// imports them, and then saves, reads back and saves again to the same bytes, or refuses them
// with 101 (100 out of memory) and opens nothing. A score it opens holds what every importer
// guarantees: a track, page, system and bar at least, each system a staff per track. The files the mutations found faults with are
// kept in tests/data/formats/musicxml/hostile, each with the outcome it must have.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImportEnv.h"
#include "formats/MusicXmlImport.h"
#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "model/GuitarLib.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

using formatstest::ReadFile;

struct Env : formatstest::ImportEnv {
    // Opens the bytes as a file of the ending: "refused" when refused with 101 or 100 (else the
    // code), "opened" when it opened and saves, reads back and saves again to the same bytes, or
    // what went wrong.
    std::string Outcome(const std::string& bytes, const std::string& ending = ".xml") {
        fw::WriteFileAtomic(Path("m" + ending), bytes);
        CZelDoc doc;
        if (!doc.OnOpenDocument(Path("m" + ending).c_str())) {
            if (doc.GetScore()->GetBarCount() != 0) return "refused with a score built";
            if (doc.lastReadCode == 101 || doc.lastReadCode == 100) return "refused";
            if (doc.lastReadCode == 105 && ending == ".enc") return "refused";
            return "refused with code " + std::to_string(doc.lastReadCode);
        }
        // What every importer hands on (docs/architecture.md, section 17): a track, a page, a
        // system and a bar at least; each system a staff per track, each track a bar per bar.
        CScore& score = *doc.GetScore();
        const int tracks = score.GetTrackCount(), bars = score.GetBarCount();
        if (tracks <= 0) return "opened a score without a track";
        if (score.GetPageCount() <= 0 || score.GetLineCount() <= 0) return "opened a score without a page or a system";
        for (int l = 0; l < score.GetLineCount(); ++l) {
            CStaffArray* staves = score.GetLine(l)->GetStaffArray();
            if (!staves || staves->GetCount() != tracks) return "system " + std::to_string(l) + " without a staff per track";
        }
        for (int t = 0; t < tracks; ++t) {
            CTrkBarArray* trackBars = score.GetTrkBarArray(t);
            if (!trackBars || trackBars->GetCount() != bars) return "track " + std::to_string(t) + " without a bar per bar";
        }
        // No item of the import stands before its bar's start.
        for (int t = 0; t < score.GetTrackCount(); ++t)
            for (int b = 0; b < score.GetBarCount(); ++b) {
                CTrkBar* tb = score.GetTrkBar(t, b);
                bool early = false;
                if (tb) trkbar::ForEachLiveItem(tb, [&](CBarItem* item) { early = early || item->TimeField() < 0; });
                if (early) return "an item of track " + std::to_string(t) + " bar " + std::to_string(b) + " at a negative time";
            }
        if (!doc.OnSaveDocument(Path("a.zel").c_str())) return "not saved";
        CZelDoc again;
        if (!again.OnOpenDocument(Path("a.zel").c_str())) return "its save cannot be read back";
        if (!again.OnSaveDocument(Path("b.zel").c_str())) return "read back, not saved";
        if (ReadFile(Path("a.zel")) != ReadFile(Path("b.zel"))) return "read back, saved other bytes";
        return "opened";
    }
};

int EnvNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The tags of MusicXML that a mutation puts in anywhere.
const std::vector<const char*> kXmlMarks = {"<note>", "<chord/>", "<grace/>", "</measure>", "<backup>", "<attributes>",
                                            "<tie type=\"start\"/>", "<staff>3</staff>", "<voice>8</voice>",
                                            "<tuplet type=\"start\"/>"};

// Whole elements of MusicXML, each well-formed, in the spellings editors write.
const std::vector<const char*> kXmlElements = {
    "<chord/>", "<chord />", "<grace/>", "<grace slash='yes'></grace>", "<tie type='start'/>", "<staff>3</staff>",
    "<voice>8</voice>", "<voice>9</voice>", "<tuplet type=\"start\" />", "<backup><duration>9</duration></backup>",
    "<forward><duration>99999</duration></forward>", "<measure-numbering>system</measure-numbering>",
    "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>",
    "<note><rest/><duration>2</duration></note>", "<!-- a comment -->", "<attributes><divisions>0</divisions></attributes>",
    "<notehead>x</notehead>", "<dynamics><pp /></dynamics>", "<words><![CDATA[a & b]]></words>",
    "<voice>A</voice>", "<voice>12</voice>", "<voice>-3</voice>", "<rest measure='yes'/>", "<type>long</type>",
    "<type>256th</type>", "<note><grace/><chord/><pitch><step>D</step><octave>5</octave></pitch></note>",
    "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic><octave-change>-1</octave-change></transpose>",
    "<transpose><diatonic>99</diatonic><chromatic>-99</chromatic></transpose>",
    "<attributes><key><fifths>-7</fifths></key></attributes>"};

// A mutation that keeps the file well-formed, so that the reader walks its music: a number in an
// element's text or an attribute changed, a whole element put in after a tag, a leaf element
// (one holding only text) dropped or written twice.
std::string MutateElements(std::string bytes, std::mt19937& random) {
    auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = pick(bytes.size());
        switch (random() % 4) {
            case 0: {
                static const char* numbers[] = {"0", "-1", "99999", "-32768", "65536", "4294967297", "7"};
                const std::size_t digit = bytes.find_first_of("0123456789", at);
                if (digit != std::string::npos) bytes.replace(digit, 1, numbers[random() % 7]);
                break;
            }
            case 1: {
                // After a tag that ends an element or holds only elements, in the root.
                const std::size_t close = bytes.find("</", at);
                const std::size_t end = close == std::string::npos ? close : bytes.find('>', close);
                if (end != std::string::npos && bytes.compare(close, 16, "</score-partwise") != 0)
                    bytes.insert(end + 1, kXmlElements[random() % kXmlElements.size()]);
                break;
            }
            default: {
                // A leaf element: "<name ...>text</name>" with no tag inside.
                const std::size_t open = bytes.find('<', at);
                if (open == std::string::npos || open + 1 >= bytes.size() || !std::isalpha((unsigned char)bytes[open + 1])) break;
                const std::size_t gt = bytes.find('>', open);
                const std::size_t lt = gt == std::string::npos ? gt : bytes.find('<', gt);
                if (lt == std::string::npos || bytes.compare(lt, 2, "</") != 0) break;
                const std::size_t end = bytes.find('>', lt);
                if (end == std::string::npos) break;
                const std::string element = bytes.substr(open, end + 1 - open);
                if (element.rfind("<score-partwise", 0) == 0) break;
                if (random() % 2) bytes.erase(open, element.size());
                else bytes.insert(end + 1, element);
                break;
            }
        }
    }
    return bytes;
}

std::string Mutate(std::string bytes, std::mt19937& random, const std::vector<const char*>& marks) {
    auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = pick(bytes.size());
        switch (random() % 8) {
            case 0: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
            case 1: bytes[at] = char(random()); break;
            case 2: bytes.erase(at, 1 + pick(40)); break;
            case 3: bytes.insert(at, 1 + pick(8), char(random())); break;
            case 4: {
                // A slice repeated: elements opened twice, closed once.
                const std::size_t from = pick(bytes.size());
                const std::string slice = bytes.substr(from, 1 + pick(120));
                bytes.insert(at, slice);
                break;
            }
            case 5: bytes.resize(at); break;
            case 6: {
                // A number made large or negative.
                static const char* numbers[] = {"0", "-1", "99999", "-32768", "65536", "4294967297", "7"};
                const std::size_t digit = bytes.find_first_of("0123456789", at);
                if (digit != std::string::npos) bytes.replace(digit, 1, numbers[random() % 7]);
                break;
            }
            default:
                // A mark of the format put in.
                bytes.insert(at, marks[random() % marks.size()]);
                break;
        }
    }
    return bytes;
}

// Opens mutants of the files, as many as ZEL_FUZZ_ITERATIONS says, as files of the ending: each
// must import whole or be refused; ZEL_FUZZ_KEEP names a folder that keeps those that fail. Most
// mutants still import, so the walk reaches deep into the importer.
// More than one mutant in `share` must open (a binary file's mutants are refused more often: a
// length or count moved).
// With `frames` the program's guitar-frame library, as it starts without a library file, is there
// while the mutants open.
void MutateAndOpen(const std::vector<std::string>& files, const std::vector<const char*>& marks, const std::string& ending,
                   int share = 4, bool frames = false) {
    Env env;
    std::unique_ptr<CGuitarLib> library;
    if (frames) library = std::make_unique<CGuitarLib>();
    g_platform.guitarLib = library.get();
    struct Restore {
        ~Restore() { g_platform.guitarLib = nullptr; }
    } restore;
    const int iterations = EnvNumber("ZEL_FUZZ_ITERATIONS", 300);
    const int seed = EnvNumber("ZEL_FUZZ_SEED", 89);
    const char* keep = std::getenv("ZEL_FUZZ_KEEP");
    std::mt19937 random{unsigned(seed)};
    int opened = 0;
    for (int i = 0; i < iterations; ++i) {
        // MusicXML is parsed as XML: half its mutants keep the file well-formed.
        const std::string& file = files[std::size_t(i) % files.size()];
        const std::string mutant =
            ending == ".xml" && i % 2 ? MutateElements(file, random) : Mutate(file, random, marks);
        const std::string outcome = env.Outcome(mutant, ending);
        if (outcome == "opened") ++opened;
        if (outcome != "opened" && outcome != "refused") {
            ADD_FAILURE() << "mutant " << i << " (seed " << seed << "): " << outcome;
            if (keep) fw::WriteFileAtomic(std::string(keep) + "/mutant-" + std::to_string(i) + ending, mutant);
        }
    }
    EXPECT_GT(opened, iterations / share);
}

TEST(MusicXmlMutationTest, MutatedFixturesImportWholeOrAreRefused) {
    const char* seeds[] = {"chords", "voices", "grace", "tuplet", "ties", "slurs", "beams", "clef", "keys",
                           "twostaff", "groups", "dynamics", "wedge", "ottava", "pedal", "metronome", "lyrics",
                           "barlines", "breaks", "chinese-utf16le", "accidentals", "names", "limits", "spellings",
                           "editors/grace-chord", "editors/notype", "editors/organ", "editors/ten-voices",
                           "editors/keyclef", "editors/transpose", "editors/octaves",
                           "editors/endings", "editors/dynamics-placement", "editors/letters",
                           "editors/pickup"};
    std::vector<std::string> files;
    for (const char* s : seeds) files.push_back(ReadFile(testsupport::TestDataPath("formats/musicxml/") + s + ".xml"));
    MutateAndOpen(files, kXmlMarks, ".xml");
}

// Damaged files, each with the outcome it must have (the folder's README says what each holds).
TEST(MusicXmlMutationTest, HostileFilesEndAsTheyMust) {
    Env env;
    struct Case {
        const char* file;
        const char* outcome;
    } cases[] = {
        {"cut-in-note.xml", "refused"},
        {"backup-past-start.xml", "opened"},
        {"unmatched-ends.xml", "opened"},
        {"unknown-and-twice-parts.xml", "opened"},
        {"wild-numbers.xml", "opened"},
        {"utf16-odd-length.xml", "opened"},
        {"utf16-lone-surrogate.xml", "opened"},
        {"wide-left-margin.xml", "opened"},
    };
    for (const Case& c : cases) {
        const std::string bytes = ReadFile(testsupport::TestDataPath("formats/musicxml/hostile/") + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file << " is missing";
        EXPECT_EQ(env.Outcome(bytes), c.outcome) << c.file;
    }
}

// The same for compressed MusicXML: the containers that open (stored, deflated, zip64), with the
// zip records' signatures and full 16- and 32-bit fields put in anywhere. A change inside a
// member's data breaks its CRC-32, so most mutants are refused (a few in a hundred open).
TEST(MxlMutationTest, MutatedContainersImportWholeOrAreRefused) {
    const std::vector<const char*> marks = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x06\x06", "PK\x06\x07",
                                            "\xFF\xFF\xFF\xFF", "\xFF\xFF", "\x00\x00\x00\x00", "\x08\x00",
                                            "\x01\x00\x18\x00", "../"};
    std::vector<std::string> files;
    for (const char* s : {"stored", "deflated", "zip64"})
        files.push_back(ReadFile(testsupport::TestDataPath("formats/musicxml/mxl/") + s + ".mxl"));
    MutateAndOpen(files, marks, ".mxl", 100);
}

// The same for transportable files, with their record marks put in.
TEST(EtfMutationTest, MutatedFixturesImportWholeOrAreRefused) {
    const std::vector<const char*> marks = {"^MS(", "^IS(", "^PS(", "^SS(", "\n", "^block(1)", "^DT(1) ", "^others\n",
                                            "^27 \"", "^GF(", ")", "^block(", "^NG(1,2)\n", "\r", "\r\n",
                                            "^SS(2) -96 0 0 -200 3\r", "^nfx(", "^end", "-"};
    std::vector<std::string> files;
    for (const char* s : {"layout", "stacked", "cr-lines", "one-line-systems", "three-line-systems", "nfx-titles"})
        files.push_back(ReadFile(testsupport::TestDataPath("formats/legacy/") + s + ".etf"));
    MutateAndOpen(files, marks, ".etf");
}

// The same for .enc files, with the format's counts, lengths and event heads put in anywhere; the
// chord symbols find the frame of the program's library as it starts without a library file.
TEST(ScowMutationTest, MutatedFixturesImportWholeOrAreRefused) {
    const std::vector<const char*> marks = {"\xFF\xFF", "\x7F\x7F", "\x01\x80", "FONT", "TEXT", "PREC", "TITL",
                                            "\x95\x1C", "\xE0\x10\x3F", "\x45\x20", "\x70\x0E", "\x1E", "\xC2\x00",
                                            "\xC4\x00", "\xEA\x00\x00\x00", "\x00\x00\x00\x00"};
    std::vector<std::string> files;
    // The empty score (no track, page, system or bar) among them: its mutants must be refused or
    // open as a whole score.
    for (const char* s : {"two-tracks", "events", "marks", "words", "header-196", "whole-bar-68", "hostile/empty"})
        files.push_back(ReadFile(testsupport::TestDataPath("formats/legacy/") + s + ".enc"));
    MutateAndOpen(files, marks, ".enc", 8, true);
}

// The empty score as written: the header counts no track, page, system or bar and an empty FONT
// block follows. It is refused, never opened as a score without a track.
TEST(ScowMutationTest, TheEmptyScoreIsRefused) {
    Env env;
    const std::string empty = ReadFile(testsupport::TestDataPath("formats/legacy/hostile/empty.enc"));
    ASSERT_EQ(empty.size(), 202u);
    EXPECT_EQ(env.Outcome(empty, ".enc"), "refused");
}

}  // namespace
