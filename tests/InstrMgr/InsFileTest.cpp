// Instrument definition files and INSTRMAP.INI: reading, writing, exporting and importing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "InstrMgr/InsFile.h"
#include "support/TempHome.h"
#include "support/TestData.h"

using namespace instr;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The name of patch p, bank b of an instrument.
std::string PatchName(const InstrumentDatabase& db, const char* instrument, int bank, int patch) {
    return db.FindInstrument(instrument)->GetPatchList(bank)->GetName(patch);
}

}  // namespace

TEST(InsFileTest, FixtureReadsAndWritesBackTheSameBytes) {
    testsupport::TempDir dir;
    const std::string fixture = testsupport::TestDataPath("InstrMgr/Fixture.ins");
    InstrumentDatabase db;
    InsReport report;
    ASSERT_TRUE(ReadInsFile(db, fixture, &report)) << report.error;
    EXPECT_TRUE(report.trace.empty());
    const std::string out = dir.path() + "/OUT.INS";
    ASSERT_TRUE(WriteInsFile(db, out));
    EXPECT_EQ(FileBytes(out), FileBytes(fixture));

    // The same file with LF line ends reads the same.
    std::string lf = FileBytes(fixture);
    std::erase(lf, '\r');
    InstrumentDatabase db2;
    ReadInsText(db2, lf);
    EXPECT_EQ(InsText(db2), InsText(db));
}

TEST(InsFileTest, FixtureAnswersItsLookups) {
    InstrumentDatabase db;
    ASSERT_TRUE(ReadInsFile(db, testsupport::TestDataPath("InstrMgr/Fixture.ins")));
    EXPECT_EQ(db.DefaultList(ListKind::Patch)->Title(), "General MIDI");
    EXPECT_EQ(db.DefaultList(ListKind::Controller)->Title(), "Standard");
    EXPECT_EQ(db.DefaultInstrument()->ControlList()->Title(), "Standard");
    EXPECT_EQ(db.DefaultList(ListKind::Rpn)->Title(), "Standard");
    EXPECT_EQ(PatchName(db, "Studio Synth", 1, 1), "Glass Bells");
    EXPECT_EQ(PatchName(db, "Studio Synth", 1, 0), "Warm Pad");        // through Synth Bank A
    EXPECT_EQ(PatchName(db, "Studio Synth", 1, 40), "Violin");         // through two bases
    EXPECT_EQ(PatchName(db, "Studio Synth", 9, 40), "Violin");         // bank "*"
    EXPECT_EQ(PatchName(db, "General MIDI Synth", 3, 200), "Beyond the declared size");
    const CInstrument* studio = db.FindInstrument("Studio Synth");
    EXPECT_EQ(studio->BankSelMethod(), 1);
    EXPECT_TRUE(studio->UsesNotesAsControllers());
    EXPECT_TRUE(studio->GetDrum(0, 5));
    EXPECT_FALSE(studio->GetDrum(1, 5));
    EXPECT_EQ(studio->GetNoteList(8, 8)->GetName(36), "Room Kick");
    EXPECT_EQ(studio->GetNoteList(8, 8)->GetName(38), "Acoustic Snare");
    EXPECT_EQ(studio->ControlList()->GetName(7), "Volume");
    EXPECT_EQ(db.FindInstrument("Byte Module")->BankSelMethod(), 3);
    EXPECT_EQ(db.FindInstrument("Byte Module")->RpnList()->Title(), "0..16383");
}

TEST(InsFileTest, BasedOnRefusalsAreTraced) {
    InstrumentDatabase db;
    InsReport report;
    ReadInsText(db, ".Patch Names\n[A]\nBasedOn=Nowhere\n[B]\nBasedOn=b\n[C]\nBasedOn=0..127\n"
                    "[D]\nBasedOn=A\nbasedon=C\n[E]\nBasedOn=F\n[F]\n1=one\n"
                    ".Note Names\n[G]\nBasedOn=F\n",
                &report);
    ASSERT_EQ(report.trace.size(), 4u);
    EXPECT_EQ(report.trace[0], "Error in .INS file: Name list 'A' based on undefined list 'Nowhere'. Ignoring BasedOn statement.\n");
    EXPECT_EQ(report.trace[1], "Error in .INS file: Name list 'B' based on itself. Ignoring BasedOn statement.\n");
    EXPECT_EQ(report.trace[2], "Error in .INS file: Name list 'C' based on read-only list '0..127'. Ignoring BasedOn statement.\n");
    EXPECT_EQ(report.trace[3], "Error in .INS file: Name list 'G' based on undefined list 'F'. Ignoring BasedOn statement.\n");
    // The first BasedOn counts; a base defined later in the section is found.
    EXPECT_EQ(db.FindNameList(ListKind::Patch, "D")->GetBasedOn()->Title(), "A");
    EXPECT_EQ(db.FindNameList(ListKind::Patch, "E")->GetName(1), "one");
}

TEST(InsFileTest, InstrumentLinesAsTheFormatReadsThem) {
    struct Case {
        const char* line;
        const char* expect;  // the patch list of bank 0, or the method / drum as text
    };
    const std::string head = ".Patch Names\n[Piano]\n0=Grand\n[ Lead]\n.Instrument Definitions\n[I]\n";
    const Case cases[] = {
        {"Patch[0]=Piano", "Piano"},
        {"PATCH[0]=piano", "Piano"},      // keyword and title in any letter case
        {"patch[0]=Piano", "Piano"},
        {"Patch[0] =Piano", "0..127"},    // a blank between "]" and "=": ignored
        {"Patch[0]= Piano", "0..127"},    // a blank after "=" is part of the title: not found
        {"Patch[0]=Lead", "Lead"},        // the list title was trimmed when read
        {"  Patch[0]=Piano", "Piano"},    // leading blanks skipped
        {"Patch[-1]=Piano", "Piano"},     // -1 is "any"
        {"Patch[*]=Piano", "Piano"},
        {"Patch[1]=Piano", "0..127"},
        {"Patch[0=Piano", "0..127"},
        {"Patch=Piano", "0..127"},
    };
    for (const Case& c : cases) {
        InstrumentDatabase db;
        ReadInsText(db, head + c.line + "\n");
        EXPECT_EQ(db.FindInstrument("I")->GetPatchList(0)->Title(), c.expect) << c.line;
    }
    struct Flag {
        const char* line;
        int method;
        bool drum;
    };
    const Flag flags[] = {
        {"BankSelMethod=2", 2, false}, {"BankSelMethod=4", 0, false}, {"BankSelMethod=-1", 0, false},
        {"bankselmethod=3", 3, false}, {"Drum[0,0]=y", 0, true},      {"Drum[0,0]=Yes", 0, true},
        {"Drum[0,0]=t", 0, true},      {"Drum[0,0]=x", 0, false},      {"Drum[*,*]=1", 0, true},
    };
    for (const Flag& f : flags) {
        InstrumentDatabase db;
        ReadInsText(db, head + f.line + "\n");
        const CInstrument* i = db.FindInstrument("I");
        EXPECT_EQ(i->BankSelMethod(), f.method) << f.line;
        EXPECT_EQ(i->GetDrum(0, 0), f.drum) << f.line;
    }
    // A false drum flag is stored but never written.
    InstrumentDatabase db;
    ReadInsText(db, head + "Drum[0,0]=n\n");
    EXPECT_EQ(db.FindInstrument("I")->DrumTable().size(), 1u);
    EXPECT_EQ(InsText(db).find("Drum["), std::string::npos);
}

TEST(InsFileTest, RepeatedTitlesRedefinitionsAndTheDefaultInstrument) {
    InstrumentDatabase db;
    ReadInsText(db, ".Patch Names\n[P]\n1=first\n2=second\n[Q]\n[p]\n3=third\n"
                    ".Instrument Definitions\n[Synth]\nPatch[*]=P\n[<default>]\nPatch[*]=Q\n");
    const CNameList* p = db.FindNameList(ListKind::Patch, "P");
    EXPECT_FALSE(p->HasOwnName(1));
    EXPECT_EQ(p->GetName(3), "third");
    EXPECT_EQ(db.DefaultInstrument()->PatchTable().size(), 0u);
    db.AssignInstrument(0, 1, db.FindInstrument("Synth"));
    ReadInsText(db, ".Instrument Definitions\n[Synth]\nBankSelMethod=2\n");
    EXPECT_EQ(db.GetAssignedInstrument(0, 1), db.DefaultInstrument());
    EXPECT_EQ(db.FindInstrument("Synth")->BankSelMethod(), 2);
    EXPECT_EQ(InsText(db).find("<default>"), std::string::npos);
}

TEST(InsFileTest, LongLinesAreReadWholeAndWrittenBack) {
    // A name past 255 characters is one name: nothing of it becomes a line of its own, and it
    // is written back whole. Around the old limit and far past it, CR LF and LF alike.
    for (std::size_t length : {253u, 254u, 255u, 256u, 1000u, 70000u}) {
        for (const char* end : {"\n", "\r\n"}) {
            const std::string name = std::string(length, 'x') + "5=tail";
            InstrumentDatabase db;
            ReadInsText(db, std::string(".Patch Names") + end + "[P]" + end + "1=" + name + end + "2=two" + end);
            const CNameList* p = db.FindNameList(ListKind::Patch, "P");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetName(1), name) << length;
            EXPECT_EQ(p->GetName(2), "two") << length;
            EXPECT_NE(p->GetName(5), "tail") << length;
            InstrumentDatabase back;
            ReadInsText(back, InsText(db));
            EXPECT_EQ(back.FindNameList(ListKind::Patch, "P")->GetName(1), name) << length;
        }
    }
}

TEST(InsFileTest, UnknownSectionsAndHostileBytesAreSkipped) {
    InstrumentDatabase db;
    std::string text = ".Other\n[P]\n.Patch Names\n[P]\n1=one\n";
    text += std::string("2=t\0wo\n", 7);
    text += "\xff\xfe[\n=\n.\n";
    ReadInsText(db, text);
    const CNameList* p = db.FindNameList(ListKind::Patch, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetName(1), "one");
    EXPECT_EQ(p->GetName(2), "t");
    // A heading on the last line ends the reading.
    InstrumentDatabase db2;
    ReadInsText(db2, ".Patch Names");
    EXPECT_EQ(db2.Lists(ListKind::Patch).size(), 2u);
}

TEST(InsFileTest, FilesThatCannotBeReadOrAreTooLargeAreRefused) {
    testsupport::TempDir dir;
    InstrumentDatabase db;
    InsReport report;
    EXPECT_FALSE(ReadInsFile(db, dir.path() + "/missing.ins", &report));
    EXPECT_FALSE(report.error.empty());
    const std::string big = dir.path() + "/big.ins";
    Put(big, std::string(kMaxDefinitionFileBytes + 1, ';'));
    report = {};
    EXPECT_FALSE(ReadInsFile(db, big, &report));
    EXPECT_NE(report.error.find("MB"), std::string::npos);
}

TEST(InsFileTest, FailedWriteKeepsThePreviousFile) {
    testsupport::TempDir dir;
    InstrumentDatabase db;
    const std::string path = dir.path() + "/MASTER.INS";
    Put(path, "old");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    InsReport report;
    const bool written = WriteInsFile(db, path, &report);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {  // root writes into a read-only folder all the same
        EXPECT_FALSE(written);
        EXPECT_FALSE(report.error.empty());
        EXPECT_EQ(FileBytes(path), "old");
    }
    // A folder that is a file: nothing written, the reason given.
    Put(dir.path() + "/plain", "x");
    report = {};
    EXPECT_FALSE(WriteInsFile(db, dir.path() + "/plain/MASTER.INS", &report));
    EXPECT_FALSE(WriteInstrMap(db, dir.path() + "/plain/INSTRMAP.INI", &report));
    EXPECT_NE(report.error.find("plain"), std::string::npos);
    EXPECT_EQ(FileBytes(dir.path() + "/plain"), "x");
}

TEST(InsFileTest, InstrMapReadAndWritten) {
    InstrumentDatabase db;
    ReadInsText(db, ".Instrument Definitions\n[Synth]\n[Piano]\n");
    ReadInstrMapText(db, "; comment\n513=Synth\n0=Piano\n1=piano\n2\n3=Nobody\n");
    EXPECT_EQ(db.GetAssignedInstrument(2, 1)->Name(), "Synth");
    EXPECT_EQ(db.GetAssignedInstrument(0, 0)->Name(), "Piano");
    EXPECT_EQ(db.GetAssignedInstrument(0, 1), db.DefaultInstrument());
    db.RemoveInstrument(db.FindInstrument("Piano"));
    EXPECT_EQ(InstrMapText(db), "; Zelmarin Instrument Assignments.\n"
                                "; We recommend that you do not edit this file by hand.\n"
                                "0=<default>\n513=Synth\n");
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteInstrMap(db, dir.path() + "/INSTRMAP.INI"));
    EXPECT_EQ(FileBytes(dir.path() + "/INSTRMAP.INI"), WithCrLf(InstrMapText(db)));
}

TEST(InsFileTest, ExportAndImportOneInstrument) {
    InstrumentDatabase db;
    ASSERT_TRUE(ReadInsFile(db, testsupport::TestDataPath("InstrMgr/Fixture.ins")));
    std::string text;
    EXPECT_FALSE(ExportInstrumentText(db, "studio synth", text));
    ASSERT_TRUE(ExportInstrumentText(db, "Studio Synth", text));
    // Its lists but the default patch list, the bases left out; every heading of patches and notes.
    EXPECT_NE(text.find("[Synth Bank A]"), std::string::npos);
    EXPECT_NE(text.find("[Synth Controls]"), std::string::npos);
    EXPECT_NE(text.find("[Synth NRPN]"), std::string::npos);
    EXPECT_EQ(text.find("[General MIDI]"), std::string::npos);
    EXPECT_EQ(text.find(".RPN Names"), std::string::npos);
    EXPECT_EQ(text.find("[LSB Module]"), std::string::npos);

    // Import into a fresh database: only the chosen instrument and the lists it names.
    InstrumentDatabase fresh;
    ImportInstrumentsText(fresh, WithCrLf(FileBytes(testsupport::TestDataPath("InstrMgr/Fixture.ins"))),
                          {"LSB Module"});
    EXPECT_NE(fresh.FindInstrument("LSB Module"), nullptr);
    EXPECT_EQ(fresh.FindInstrument("Studio Synth"), nullptr);
    EXPECT_NE(fresh.FindNameList(ListKind::Patch, "Drum Kits"), nullptr);
    EXPECT_NE(fresh.FindNameList(ListKind::Patch, "General MIDI"), nullptr);  // always taken
    EXPECT_EQ(fresh.FindNameList(ListKind::Patch, "Synth Bank B"), nullptr);
    EXPECT_EQ(fresh.FindNameList(ListKind::Note, "GM Drums"), nullptr);
    EXPECT_EQ(fresh.DefaultList(ListKind::Patch)->Title(), "0..127");  // no default changes
    EXPECT_EQ(fresh.FindInstrument("LSB Module")->GetPatchList(127)->GetName(8), "Room Kit");

    std::vector<std::string> names;
    ScanInstrumentNamesText(FileBytes(testsupport::TestDataPath("InstrMgr/Fixture.ins")), names);
    EXPECT_EQ(names, (std::vector<std::string>{"General MIDI Synth", "Studio Synth", "LSB Module", "Byte Module"}));
}
