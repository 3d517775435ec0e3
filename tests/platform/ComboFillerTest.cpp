// The dialog combo fillers over small fake device, key and patch tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "UiBaseFixture.h"
#include "support/Definitions.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/StdDlg.h"

namespace {

// The template number and the control id are repeated in the text given to SetTemplate and have to
// match it.
constexpr UINT kComboTemplate = 9020;
constexpr int kCombo = 40;
constexpr int kVstPort = 2500, kEnginePort = 3000, kMidiPort = 1;

// Copies with truncation and always terminates. The size must be at least 1, because size - 1 is
// used both as a length and as an index.
void Put(char* out, std::size_t size, const std::string& s) {
    std::strncpy(out, s.c_str(), size - 1);
    out[size - 1] = 0;
}

// Answers for the VST port alone where names are concerned. Returning false for the other ports
// sends the fillers to their other sources, which is how one fake serves every branch.
class FakeDefs : public VSTDeviceDefs {
public:
    // Names go into the slot of their controller number and the other slots are left as the caller
    // prepared them; the table must have more than 10 entries.
    bool GetControllerNames(int port, const char*, VSTControllerName* table, bool, bool) override {
        if (port != kVstPort) return false;
        Put(table[1].name, sizeof table[1].name, "Mod");
        Put(table[7].name, sizeof table[7].name, "Vol");
        Put(table[10].name, sizeof table[10].name, "Pan");
        return true;
    }
    bool GetKeySwitches(int port, const char*, std::vector<VSTKeyEntry>& table) override {
        if (port != kVstPort) return false;
        // Two names share key 24, to test that the first one wins, and keys 125 to 127 lie where
        // their values can clash with the unison values.
        table = {Key("Legato", 24), Key("Sustain", 24), Key("High", 125), Key("Staccato", 126), Key("Spic", 127)};
        return true;
    }
    bool GetKeyList(int port, const char*, std::vector<VSTKeyEntry>& table) override {
        if (port != kVstPort) return false;
        table = {Key("Kick", 36), Key("Snare", 38)};
        return true;
    }
    bool GetPatchByIndex(int port, int index, std::uint32_t bankWord, std::uint32_t* word) override {
        *word = bankWord + std::uint32_t(index);
        return true;
    }
    bool GetPatchName(int, int, std::uint32_t word, int, char* text, std::size_t size) override {
        // Odd words get an empty name though the call succeeds, so a filler has to skip by name
        // and not by result.
        Put(text, size, word % 2 ? "" : "Set" + std::to_string(word));
        return true;
    }
    static VSTKeyEntry Key(const char* name, int pitch) {
        VSTKeyEntry e;
        Put(e.name, sizeof e.name, name);
        e.pitch = std::int16_t(pitch);
        return e;
    }
};

class FakePorts : public CDevices {
public:
    void GetNoteName(int, int, std::uint32_t, int pitch, char* text, std::size_t size) override {
        Put(text, size, "N" + std::to_string(pitch));
    }
    // The engine port sits at place 2, which is the place the assignment 512=Engine refers to: 2 *
    // 256 + channel 0.
    int IndexOfId(int port) override { return port == kEnginePort ? 2 : 0; }
};

// Instrument definitions naming the first three sounds of the engine port's place (index 2),
// bank 0 and any other bank alike.
constexpr const char* kEngineIns =
    ".Patch Names\n[Sounds]\n0=P100\n1=P101\n2=P102\n.Instrument Definitions\n[Engine]\nPatch[0]=Sounds\nPatch[*]=Sounds\n";

class ComboFillerTest : public UiBaseTest {
protected:
    void SetUp() override {
        UiBaseTest::SetUp();
        SetTemplate(kComboTemplate, "dialog 9020 200 100\ncombo 40 10 10 120 80\n");
        // The program keeps plain pointers to these members, so they must be set before the dialog
        // is used and taken back in TearDown.
        SetVSTDeviceDefs(&defs);
        SetMidiOutPorts(&ports);
        ASSERT_TRUE(dlg.Create(kComboTemplate, &host));
    }
    void TearDown() override {
        // The window goes first, while the fakes it may ask are still installed.
        dlg.DestroyWindow();
        SetVSTDeviceDefs(nullptr);
        SetMidiOutPorts(nullptr);
        UiBaseTest::TearDown();
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        char text[256];
        for (int i = 0; i < dlg.GetComboCount(kCombo); ++i) {
            dlg.GetComboText(kCombo, i, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    // Reads one map value per combo entry, so the map must be at least as long as the combo's
    // list.
    std::vector<int> Values(const std::uint8_t* map) {
        std::vector<int> out;
        for (int i = 0; i < dlg.GetComboCount(kCombo); ++i) out.push_back(map[i]);
        return out;
    }

    FakeDefs defs;
    FakePorts ports;
    CStdDlg dlg;
};

}  // namespace

TEST_F(ComboFillerTest, ControllersOfADeviceDefinitionKeepTheirNumbers) {
    dlg.FillControllerCombo(kCombo, kVstPort, "Strings", true);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"None", "1. Mod", "7. Vol", "10. Pan"}));
    // With a "None" entry, value 0 means none and each controller is stored one higher: 1, 7 and
    // 10 become 2, 8 and 11.
    EXPECT_EQ(Values(dlg.controllerComboMap), (std::vector<int>{0, 2, 8, 11}));
    EXPECT_EQ(dlg.GetControllerComboValue(kCombo), 0);  // nothing selected: the first entry
    dlg.SelectControllerValue(kCombo, 8);
    EXPECT_EQ(dlg.GetComboSel(kCombo), 2);
    EXPECT_EQ(dlg.GetControllerComboValue(kCombo), 8);
    // A value that no entry carries selects the first entry.
    dlg.SelectControllerValue(kCombo, 99);
    EXPECT_EQ(dlg.GetComboSel(kCombo), 0);

    g_ui.listUnnamedEntries = true;
    dlg.FillControllerCombo(kCombo, kVstPort, "Strings", false);
    EXPECT_EQ(dlg.GetComboCount(kCombo), 128);
    EXPECT_EQ(Entries()[5], "5. ");
    // Without "None" there is no shift, so the value is the controller number itself.
    EXPECT_EQ(dlg.controllerComboMap[127], 127);
}

TEST_F(ComboFillerTest, ControllersWithoutADefinitionComeFromTheStringTable) {
    g_ui.listUnnamedEntries = true;
    dlg.FillControllerCombo(kCombo, kMidiPort, "", true);
    // 128 controllers and "None"; the last one, 127, is stored as 128.
    EXPECT_EQ(dlg.GetComboCount(kCombo), 129);
    EXPECT_EQ(Entries()[1].rfind("0. ", 0), 0u);
    EXPECT_EQ(dlg.controllerComboMap[128], 128);
}

TEST_F(ComboFillerTest, KeyValuesNeverCollideWithTheUnisonValues) {
    dlg.FillKeyCombo(kCombo, kMidiPort, "", true);
    auto values = Values(dlg.keyComboMap);
    auto entries = Entries();
    // With "None" a key is stored as key + 1, so key 125 would read as 126, which means Unison On.
    // Keys 0 to 124 remain, and with "None" and the two unison entries that makes 128.
    ASSERT_EQ(values.size(), 128u);
    EXPECT_EQ(entries[1], "N0");
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[125], 125);  // key 124, the last key that has a value of its own
    EXPECT_EQ(entries[126], "Unison On");
    EXPECT_EQ(entries[127], "Unison Off");
    EXPECT_EQ(std::count(values.begin(), values.end(), 126), 1);
    EXPECT_EQ(std::count(values.begin(), values.end(), 127), 1);
    dlg.SelectKeyValue(kCombo, 126);
    EXPECT_EQ(dlg.GetComboSel(kCombo), 126);

    dlg.FillKeyCombo(kCombo, kMidiPort, "", false);
    values = Values(dlg.keyComboMap);
    // Without the shift key 125 keeps a value of its own, so one more key fits in the place of
    // "None".
    EXPECT_EQ(values.size(), 128u);  // keys 0-125 and the two unison entries
    EXPECT_EQ(values[125], 125);
    EXPECT_EQ(std::count(values.begin(), values.end(), 126), 1);
}

TEST_F(ComboFillerTest, KeySwitchesListTheirFirstNamePerKey) {
    dlg.FillKeyCombo(kCombo, kVstPort, "", true);
    // Keys 125-127 would read back as unison values after "None": they are left out.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"None", "N24 - Legato", "Unison On", "Unison Off"}));
    // Key 24 is stored as 25. "Sustain", the second name on that key, gets no entry.
    EXPECT_EQ(Values(dlg.keyComboMap), (std::vector<int>{0, 25, 126, 127}));
    dlg.FillKeyCombo(kCombo, kVstPort, "", false);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"N24 - Legato", "N125 - High", "Unison On", "Unison Off"}));
    // Unshifted, key 125 no longer clashes and is listed; 126 and 127 are still left out because
    // they equal the unison values.
    EXPECT_EQ(Values(dlg.keyComboMap), (std::vector<int>{24, 125, 126, 127}));
}

TEST_F(ComboFillerTest, PatchesOfMidiPortsEnginePortsAndKeyLists) {
    // No definitions loaded: the General MIDI names.
    dlg.FillPatchCombo(kCombo, kMidiPort, 0, "", true);
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 129u);  // "None" and the 128 programs
    EXPECT_EQ(entries[1], "1. Acoustic Grand Piano");
    EXPECT_EQ(entries[128], "128. Gunshot");
    // Entry 2 is program 1, stored one higher because of "None".
    EXPECT_EQ(dlg.patchComboMap[2], 2);

    testsupport::Definitions definitions(kEngineIns, "512=Engine\n");
    // A word without a bank: the definition's names, numbers where it names none.
    dlg.FillPatchCombo(kCombo, kEnginePort, kNoBankBits, "", false);
    entries = Entries();
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 4),
              (std::vector<std::string>{"1. P100", "2. P101", "3. P102", "4. 3"}));
    // A known bank: the sound set's names of the bank's words (the fake names the even ones).
    const std::uint32_t bankWord = GetNameMgr()->GetBankWordByIndex(2, 0, 0, 0);
    // The fake adds the program number to this word, so program 0 is asked for as 65280, the
    // number seen in its name below.
    ASSERT_EQ(bankWord, 0x0000FF00u);  // bank 0 by method 0: MSB 0, LSB 0
    dlg.FillPatchCombo(kCombo, kEnginePort, 0, "", false);
    entries = Entries();
    // Half of the 128 words are odd and have no name, so 64 entries are left.
    ASSERT_EQ(entries.size(), 64u);
    EXPECT_EQ(entries[0], "Set65280");
    EXPECT_EQ(entries[1], "Set65282");
    // The second entry is program 2, not 1: the map holds the program and not the position in the
    // list, which differ once unnamed programs are skipped.
    EXPECT_EQ(Values(dlg.patchComboMap)[1], 2);

    dlg.FillPatchCombo(kCombo, kVstPort, 0, "Kit", true);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"None", "N36 - Kick", "N38 - Snare"}));
    // For a key list the map holds keys, again one higher: 36 becomes 37 and 38 becomes 39.
    EXPECT_EQ(Values(dlg.patchComboMap), (std::vector<int>{0, 37, 39}));
}

TEST_F(ComboFillerTest, AComboHoldsNoMoreEntriesThanItsMapHasValues) {
    testsupport::Definitions definitions(".Instrument Definitions\n[Engine]\n", "512=Engine\n");
    // A patch list declaring 300 entries.
    instr::CRealNameList* big = definitions.db().NewList(instr::ListKind::Patch, 300, "Big");
    // Attached to any bank, so that the fill below, which passes a word without a bank, finds this
    // list.
    definitions.db().FindInstrument("Engine")->SetPatchList(instr::kAny, big);
    dlg.FillPatchCombo(kCombo, kEnginePort, kNoBankBits, "", true);
    // "None" and 300 patches would make 301 entries, but filling stops at 256. The last value,
    // 255, stands for program 254 and is the largest a byte can hold.
    EXPECT_EQ(dlg.GetComboCount(kCombo), 256);
    EXPECT_EQ(dlg.patchComboMap[255], 255);
}

TEST_F(ComboFillerTest, VoicesTakeTheirNamesWhenAsked) {
    std::strcpy(g_ui.voiceNames[0], "Lead");
    std::strcpy(g_ui.voiceNames[2], "Bass");
    dlg.FillVoiceCombo(kCombo, true, true);
    auto entries = Entries();
    // "None" and eight voices. Voice 2 was given no name, so its number stands in.
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0], "None");
    EXPECT_EQ(entries[1], "Lead");
    EXPECT_EQ(entries[2], "Voice 2");
    EXPECT_EQ(entries[3], "Bass");
    dlg.FillVoiceCombo(kCombo, false, false);
    // With both flags off, "None" is gone and the first voice shows its number even though it has
    // a name.
    EXPECT_EQ(Entries()[0], "Voice 1");
}
