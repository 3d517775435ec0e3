// The software instruments' device definitions read from the project's fixtures: which device a
// port uses, instruments inheriting from their device, sections and groups, key switches and
// note names moved to their octaves, controller names, articulations, patches and the patch
// menu, and the reader's limits: includes that loop, damaged files, full tables and lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/DeviceDefsFuzzCheck.h"
#include "framework/File.h"
#include "platform/PlugInRack.h"
#include "support/FakeEngine.h"
#include "platform/VSTDeviceDefs.h"
#include "support/Mutants.h"
#include "support/TestData.h"

namespace {

using vstdefs::Instrument;
using vstdefs::PatchMenuItem;

constexpr int kRackPort = 2000;

bool Scanned(const char* name) {
    const std::string n = name;
    return n == "Studio Orchestra" || n == "Rack Synth";
}

std::string Folder() { return testsupport::TestDataPath("audio/devices"); }

class DeviceDefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.AddSlot(kRackPort, "Rack Synth");
        // The first folder holds no definition file: the second one is read.
        defs.Load({Folder() + "/no-such-folder", Folder()}, Scanned);
    }
    void TearDown() override { PlugInTable::CloseAll(); }

    testsupport::FakeEngine engine_;

    std::string DeviceOf(int port) const {
        const vstdefs::Device* d = defs.FindForPort(port);
        return d ? d->name : "(none)";
    }
    const Instrument& Get(const char* name) const {
        const Instrument* r = defs.FindInstrument(1000, name);
        EXPECT_NE(r, nullptr) << name;
        static const Instrument none;
        return r ? *r : none;
    }

    VSTDeviceDefs defs;
};

TEST_F(DeviceDefsTest, PortsFindTheirDevices) {
    const struct {
        int port;
        const char* device;
    } cases[] = {
        {1000, "Studio Orchestra"}, {1007, "Studio Orchestra"},
        {1008, "General MIDI"},                          // past the players
        {999, "General MIDI"},     {0, "General MIDI"},
        {1500, "(none)"},          {1507, "(none)"},      // the sampler's device was not read
        {kRackPort, "Rack Synth"},                        // named like the rack's plug-in there
        {kRackPort + 1, "General MIDI"},                  // an engine port without a plug-in
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceOf(c.port), c.device) << "port " << c.port;
    // "Missing Synth" names no scanned instrument; "General MIDI" is kept without one.
    ASSERT_EQ(defs.Devices().size(), 3u);
    for (const auto& d : defs.Devices()) EXPECT_NE(d.name, "Missing Synth");
}

TEST_F(DeviceDefsTest, InstrumentsInheritFromDeviceSectionGroupAndEnclosingInstrument) {
    const struct {
        const char* name;
        int clef, legato, velocity, ksOctave, program, bank, transpose, lowNote, highNote;
        int menu, submenu, section, group;
    } cases[] = {
        // name                 clef leg vel ks  prg bank trp  low high  menu sub sec grp
        {"1 Violin",              0,  1,  0,  0,   4,  2,   0,   0, 127,   0,  0,  0, -1},  // prgChg 5 stored as 4
        {"Violin Desk",           0,  1,  0,  1,   8, -1, -12,  43,  60,   0,  0,  0,  0},  // the group's transposition
        {"Violin Desk Mute",      0,  0,  0,  1,   8, -1, -12,  43,  60,   0,  0,  0,  0},  // inside an instrument
        {"Strings Ensemble",      2,  1,  1,  0,   2, -1,   0,   0, 127,   0,  1, -1, -1},
        {"Timpani",              11,  1,  0,  0,  47, -1,   0,   0, 127,   1, -1, -1, -1},  // a new menu: no submenu
        {"Celesta",               1,  1,  0,  0,  -1, -1,   0,   0, 127,   1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const Instrument& r = Get(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.clef, c.clef);
        EXPECT_EQ(r.legato, c.legato);
        EXPECT_EQ(r.velocity, c.velocity);
        EXPECT_EQ(r.ksOctave, c.ksOctave);
        EXPECT_EQ(r.program, c.program);
        EXPECT_EQ(r.bank, c.bank);
        EXPECT_EQ(r.transpose, c.transpose);
        EXPECT_EQ(r.lowNote, c.lowNote);
        EXPECT_EQ(r.highNote, c.highNote);
        EXPECT_EQ(r.menu, c.menu);
        EXPECT_EQ(r.submenu, c.submenu);
        EXPECT_EQ(r.section, c.section);
        EXPECT_EQ(r.group, c.group);
    }
    const Instrument& violin = Get("1 Violin");
    EXPECT_EQ(violin.title, "Violin");
    EXPECT_EQ(violin.abbr, "Vln.");
    // "Marcato, Staccato": both names after the comma and blank resolve to their places + 1.
    EXPECT_EQ(violin.articulations[0], 1);
    EXPECT_EQ(violin.articulations[1], 2);
    EXPECT_EQ(violin.articulations[2], 0);
    EXPECT_EQ(violin.noteNameIndex, 0);   // named by its section
    EXPECT_EQ(violin.keySwitchIndex, 0);
    EXPECT_EQ(violin.ctrlSwitchIndex, 0);
    EXPECT_EQ(violin.artSwitchIndex, 0);  // from its "Uses" tag
    EXPECT_EQ(Get("Violin Desk").keySwitchIndex, -1);
    const Instrument& celesta = Get("Celesta");
    EXPECT_EQ(celesta.numLines, 4);
    EXPECT_EQ(celesta.staffPitch, 60);
    EXPECT_EQ(celesta.transposeClef, 0);
    EXPECT_EQ(defs.FindInstrument(1000, "Lost"), nullptr);
    EXPECT_EQ(defs.FindInstrument(1500, "Harp"), nullptr);
}

TEST_F(DeviceDefsTest, IncludesResolveBesideTheirFileAndAreReadOnce) {
    const vstdefs::Device* d = defs.FindForPort(1000);
    ASSERT_NE(d, nullptr);
    // shared/common.xml names itself, its includer and a missing file: each passed over.
    EXPECT_EQ(d->includes, (std::vector<std::string>{"shared/common", "common", "../orchestra", "missing"}));
    ASSERT_EQ(d->controllerNames.size(), 3u);
    EXPECT_EQ(d->instruments.size(), 6u);
    EXPECT_EQ(d->middleCShift, 1);  // "C3"
}

TEST_F(DeviceDefsTest, KeySwitchesAndNoteNamesMoveToTheirOctave) {
    const struct {
        const char* instrument;
        std::vector<std::pair<std::string, int>> keys;
    } cases[] = {
        // middle C "C3" (1) + key-switch octave 0 + 1: C lands on 24; the instrument's list follows.
        {"1 Violin", {{"Sustain", 24}, {"Legato", 26}, {"Tremolo", 33}}},
        {"Violin Desk", {{"Sustain", 36}, {"Legato", 38}}},
        {"Nobody", {{"Sustain", 12}, {"Legato", 14}}},  // the device's octave alone
    };
    for (const auto& c : cases) {
        std::vector<VSTKeyEntry> table;
        ASSERT_TRUE(defs.GetKeySwitches(1000, c.instrument, table)) << c.instrument;
        std::vector<std::pair<std::string, int>> got;
        for (const VSTKeyEntry& e : table) got.emplace_back(e.name, e.pitch);
        EXPECT_EQ(got, c.keys) << c.instrument;
    }
    std::vector<VSTKeyEntry> notes;
    ASSERT_TRUE(defs.GetKeyList(1000, "1 Violin", notes));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 12);  // C2 at the device's octave 1
    EXPECT_EQ(notes[1].pitch, 19);  // G2, from the section's list
    EXPECT_FALSE(defs.GetKeySwitches(1008, "Strings", notes));
    EXPECT_EQ(defs.GetKeySwitchBase(1000, "1 Violin"), 24);
    EXPECT_EQ(defs.GetKeySwitchBase(1000, "Violin Desk"), 36);
    EXPECT_EQ(defs.GetKeySwitchBase(1000, "Nobody"), -1);
    EXPECT_EQ(defs.GetKeySwitchForName(1000, "Tremolo"), 33);
    EXPECT_EQ(defs.GetKeySwitchForName(1000, "Nothing"), -1);
    EXPECT_EQ(defs.GetLegatoKeySwitch(1000, true), 16);
    EXPECT_EQ(defs.GetLegatoKeySwitch(1000, false), 17);
    EXPECT_EQ(defs.GetLegatoController(1000, 0), 68);
    EXPECT_EQ(defs.GetLegatoController(1000, 1), 100);
    EXPECT_EQ(defs.GetLegatoController(1000, 2), 1);
    EXPECT_EQ(defs.GetLegatoController(1008, 0), -1);
}

TEST_F(DeviceDefsTest, ControllerNamesByNumberAndInOrder) {
    std::vector<VSTControllerName> table(128);
    ASSERT_TRUE(defs.GetControllerNames(1000, "1 Violin", table.data(), true, true));
    EXPECT_STREQ(table[1].name, "Modulation");
    EXPECT_STREQ(table[7].name, "Main Volume");
    EXPECT_STREQ(table[11].name, "Own Volume");  // the instrument's own replaces the others of 11
    EXPECT_EQ(table[11].value, 70);
    EXPECT_STREQ(table[68].name, "Legato");
    EXPECT_EQ(table[68].own, 1);
    EXPECT_STREQ(table[2].name, "");

    ASSERT_TRUE(defs.GetControllerNames(1000, "1 Violin", table.data(), false, false));
    EXPECT_STREQ(table[0].name, "Legato");
    EXPECT_STREQ(table[1].name, "Own Volume");  // in Bow Volume's place; 130 is no controller
    EXPECT_STREQ(table[2].name, "");
    EXPECT_FALSE(defs.GetControllerNames(1008, "Strings", table.data(), true, true));
}

TEST_F(DeviceDefsTest, ArticulationsOfMarks) {
    std::uint8_t e[32];
    ASSERT_TRUE(defs.GetArticulation(1000, "1 Violin", 1000, e));  // Marcato
    const std::vector<int> marcato{1, 2, 25, 27, 21, 21, 100, 5, 0, 0, 0, 0, 0, 5, 6};
    EXPECT_EQ(std::vector<int>(e, e + 15), marcato);  // key switches at 24 and 26, all one higher
    std::int16_t words[4];
    std::memcpy(words, e + 24, sizeof words);
    EXPECT_EQ(std::vector<int>(words, words + 4), (std::vector<int>{10, 90, 0, 0}));

    ASSERT_TRUE(defs.GetArticulation(1000, "1 Violin", 1001, e));  // Staccato: "velocitySet" before "velocityScale"
    EXPECT_EQ(std::vector<int>(e, e + 15), (std::vector<int>{2 | 4 | 32, 0, 0, 0, 0, 0, 0, 0, 3, 1, 4, 7, 8, 0, 0}));
    std::memcpy(words, e + 24, sizeof words);
    EXPECT_EQ(std::vector<int>(words, words + 4), (std::vector<int>{0, 0, 40, 64}));

    ASSERT_TRUE(defs.GetArticulation(1000, "1 Violin", 1003, e));  // pizz, from the instrument's list
    EXPECT_EQ(e[2], 32);                                             // G0 moved to 31, one higher
    EXPECT_EQ(e[13], 1);                                             // program 1 stored as 0
    // A lower code by its mark's name: the track table's pizz entry is the same switch.
    std::uint8_t pizz[32];
    ASSERT_TRUE(defs.GetArticulation(1000, "1 Violin", 63, pizz));
    EXPECT_EQ(std::vector<int>(pizz, pizz + 32), std::vector<int>(e, e + 32));
    const struct {
        const char* instrument;
        int code;
    } none[] = {{"1 Violin", 1002}, {"1 Violin", 1004}, {"1 Violin", 5}, {"Violin Desk", 1003},
                {"1 Violin", 62}, {"1 Violin", 40}};  // arco not given; 40 names no mark
    for (const auto& c : none) EXPECT_FALSE(defs.GetArticulation(1000, c.instrument, c.code, e)) << c.code;
}

TEST_F(DeviceDefsTest, VolumeControllerOfASound) {
    defs.defaultVolumeController = 21;
    const struct {
        int port;
        const char* instrument;
        int controller;
    } cases[] = {
        {1000, "1 Violin", 11},           // the instrument's own "Volume" first
        {1000, "Violin Desk", 7},         // the device's "Main Volume"
        {1000, "Strings Ensemble", -1},   // a velocity instrument
        {1000, "Timpani", -1},            // percussion
        {1008, "Strings", 21},            // nothing named: the preferences' controller
        {kRackPort, "Bass", 21},          // every port from 1000 counts as the player's
        {5, "Strings", -1},               // not a sample-player port
    };
    for (const auto& c : cases)
        EXPECT_EQ(defs.FindVolumeController(c.port, c.instrument), c.controller) << c.instrument;
    EXPECT_TRUE(defs.HasLegato(1000, "1 Violin"));
    EXPECT_FALSE(defs.HasLegato(1000, "Violin Desk Mute"));
}

TEST_F(DeviceDefsTest, PatchNamesAndPatchesByIndex) {
    const struct {
        int port;
        std::uint32_t bankWord;
        int program;
        bool found;
        const char* name;
    } cases[] = {
        {1008, 0, 0, true, "Piano"},          // "0 Piano" without its number (first patch number 0)
        {1008, 0, 48, true, "Strings"},       // a bank-less instrument answers any bank
        {1008, 1 << 8, 88, true, "Pad"},
        {1008, 2 << 8, 88, true, "Pad Two"},
        {1008, 0, 5, true, "5"},              // no instrument: the number alone
        {1000, 0, 4, true, ""},               // the sample player names its slots itself
        {kRackPort, 0, 33, false, ""},        // a device without patch names
    };
    for (const auto& c : cases) {
        char text[64] = "x";
        EXPECT_EQ(defs.GetPatchName(c.port, 0, c.bankWord, c.program, text, sizeof text), c.found) << c.program;
        EXPECT_STREQ(text, c.name) << c.program;
    }
    std::vector<int> programs;
    int program = 0;
    std::string name;
    for (int n = 0; defs.GetPatchByIndex(1008, n, &program, &name); ++n) programs.push_back(program);
    EXPECT_EQ(programs, (std::vector<int>{0, 48, 88}));
    std::uint32_t word = 0;
    ASSERT_TRUE(defs.GetPatchByIndex(1008, 1, 0, &word));
    EXPECT_EQ(word, 48u);
    EXPECT_TRUE(defs.UsesPatchNames(1008));
    EXPECT_FALSE(defs.UsesPatchNames(kRackPort));
    EXPECT_FALSE(defs.IsSamplePlayerPort(1000));  // only engine ports count
    EXPECT_FALSE(defs.IsSamplePlayerPort(kRackPort));

    VSTSound sound;
    ASSERT_TRUE(defs.GetSound(1000, "", 0, &sound));
    EXPECT_STREQ(sound.name, "1 Violin");
    EXPECT_STREQ(sound.fullName, "Violin");
    EXPECT_EQ(sound.program, 4);
    EXPECT_FALSE(defs.GetSound(1000, "", 6, &sound));
}

std::string Dump(const std::vector<PatchMenuItem>& items) {
    std::string out;
    for (const PatchMenuItem& i : items) {
        if (!out.empty()) out += ", ";
        out += i.text + (i.checked ? "*" : "");
        if (i.instrument < 0) out += " [" + Dump(i.items) + "]";
    }
    return out;
}

TEST_F(DeviceDefsTest, PatchMenuNestsMenusSectionsAndGroups) {
    EXPECT_EQ(Dump(defs.BuildPatchMenu(1000, "Timpani")),
              "Strings [Solo [Violins [1 Violin, Desk [Violin Desk Mute, Violin Desk]]], "
              "Ensemble [Strings Ensemble]], Percussion [Timpani*, Celesta]");
    // A single menu leaves its level out.
    EXPECT_EQ(Dump(defs.BuildPatchMenu(kRackPort, "Lead")), "Bass, Lead*");
    EXPECT_EQ(Dump(defs.BuildPatchMenu(1500, "")), "");
}

TEST(DeviceDefsReader, FixedDevicesAreKeptWithoutAnyScannedInstrument) {
    VSTDeviceDefs defs;
    defs.Load({Folder()}, nullptr);
    // General MIDI, and the sample player reached through its ports; the rack's synthesizer
    // and the missing one are skipped.
    ASSERT_EQ(defs.Devices().size(), 2u);
    EXPECT_NE(defs.FindForPort(1003), nullptr);
    EXPECT_NE(defs.FindInstrument(1003, "Timpani"), nullptr);
    EXPECT_EQ(defs.FindForPort(kRackPort)->name, "General MIDI");
}

TEST(DeviceDefsReader, DamagedFileLeftOutOthersRead) {
    VSTDeviceDefs defs;
    const std::string folder = testsupport::TestDataPath("audio/devices/damaged/");
    EXPECT_FALSE(defs.ReadFile(folder + "cut", Scanned));  // ends inside its device
    EXPECT_TRUE(defs.Devices().empty());
    EXPECT_FALSE(defs.ReadFile(folder + "absent", Scanned));
    EXPECT_TRUE(defs.ReadFile(folder + "whole", Scanned));
    ASSERT_NE(defs.FindForPort(1500), nullptr);
    EXPECT_NE(defs.FindInstrument(1503, "Harp"), nullptr);
}

TEST(DeviceDefsReader, TablesAndListsStopAtTheirLimits) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "<Device name=\"General MIDI\"></Device>";
    VSTDeviceDefs defs;
    defs.ReadText(text, "", Scanned);
    EXPECT_EQ(defs.Devices().size(), 256u);

    text = "<Device name=\"General MIDI\"><KeySwitchNames>";
    for (int i = 0; i < 200; ++i) text += "<KeySwitch name=\"k\" key=\"" + std::to_string(i % 128) + "\"/>";
    text += "</KeySwitchNames><Instrument name=\"I\"/></Device>";
    defs.Clear();
    defs.ReadText(text, "", Scanned);
    std::vector<VSTKeyEntry> keys;
    ASSERT_TRUE(defs.GetKeySwitches(5, "I", keys));
    EXPECT_EQ(keys.size(), 128u);
}

}  // namespace

namespace {

// Mutants of the fixtures (flipped bytes, cut and repeated slices, quotes and brackets dropped
// in) each read and questioned whole (DeviceDefsFuzzCheck.h); ZEL_FUZZ_ITERATIONS and
// ZEL_FUZZ_SEED run it longer or elsewhere.
TEST(DeviceDefsReader, MutatedDefinitionsKeepTheTableWhole) {
    std::vector<std::string> seeds;
    for (const char* f : {"orchestra.xml", "general.xml", "shared/common.xml"}) {
        std::string text;
        ASSERT_TRUE(fw::ReadWholeFile(Folder() + "/" + f, text)) << f;
        seeds.push_back(text);
    }
    const char kSpecial[] = "<>\"=/, \0\xff";
    testsupport::CheckMutants(seeds, 106u, {std::string_view(kSpecial, sizeof kSpecial - 1)},
                              [](const std::string& s) { return devfuzz::Check(s); });
}

}  // namespace
