// Names a port list answers from the instrument definitions: patch names by port id and
// channel, controller names (the string table's for a port the list does not hold), which
// controllers select a bank under each bank-select method, and the output ports the
// instrument manager's dialogs list.
#include <gtest/gtest.h>

#include <string>

#include "InstrMgr/NameMgr.h"
#include "framework/Globals.h"
#include "platform/Devices.h"
#include "support/Definitions.h"

namespace {

constexpr const char* kIns =
    ".Patch Names\n[Own]\n0=Zero\n1=One\n"
    ".Controller Names\n[Ctl]\n7=Loudness\n"
    ".Instrument Definitions\n"
    "[M0]\nPatch[*]=Own\nControl=Ctl\nBankSelMethod=0\n"
    "[M1]\nPatch[*]=Own\nBankSelMethod=1\n"
    "[M2]\nPatch[*]=Own\nBankSelMethod=2\n"
    "[M3]\nPatch[*]=Own\nBankSelMethod=3\n";

class DeviceNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        for (int i = 0; i < 2; ++i) {
            DeviceRecord r{};
            r.id = 20 + i;
            std::snprintf(r.name, sizeof r.name, "Port %c", 'A' + i);
            ports.Add(r);
        }
        SetMidiOutPorts(&ports);
    }
    void TearDown() override { SetMidiOutPorts(nullptr); }
    CDevices ports;
};

TEST_F(DeviceNamesTest, BankSelectControllersFollowTheMethodOfTheChannelsInstrument) {
    // Port 20 (place 0): channel 0 M0, 1 M1, 2 M2, 3 M3.
    testsupport::Definitions defs(kIns, "0=M0\n1=M1\n2=M2\n3=M3\n");
    struct Case {
        int channel;
        bool controller0, controller32;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}, Case{3, false, false},
                          Case{4, true, true} /* "<default>": method 0 */}) {
        EXPECT_EQ(ports.IsBankSelectController(20, c.channel, 0), c.controller0) << c.channel;
        EXPECT_EQ(ports.IsBankSelectController(20, c.channel, 32), c.controller32) << c.channel;
        EXPECT_FALSE(ports.IsBankSelectController(20, c.channel, 1)) << c.channel;
    }
}

TEST_F(DeviceNamesTest, PatchAndControllerNamesComeFromTheChannelsInstrument) {
    testsupport::Definitions defs(kIns, "257=M0\n");  // port 21 (place 1), channel 1
    char text[300] = {};
    EXPECT_TRUE(ports.HasPatchName(21, 1, kNoBankBits | 0));
    // An own name, a number where the list has none, the default instrument's (the installed
    // General MIDI names) on a channel nothing is assigned to; no program names nothing.
    struct Case {
        int port, channel;
        PatchWord word;
        const char* name;
    };
    for (const Case& c : {Case{21, 1, kNoBankBits | 1, "One"}, Case{21, 1, kNoBankBits | 5, "5"},
                          Case{21, 0, kNoBankBits | 1, "Bright Acoustic Piano"}, Case{21, 1, 0xFFFFFFFFu, ""}}) {
        EXPECT_EQ(ports.GetPatchName(c.port, c.channel, c.word, text, sizeof text), c.name[0] != 0) << c.name;
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(ports.HasPatchName(c.port, c.channel, c.word), c.name[0] != 0) << c.name;
    }
    ports.GetControllerName(21, 1, 7, text, sizeof text);
    EXPECT_STREQ(text, "Loudness");
    ports.GetControllerName(99, 1, 0, text, sizeof text);  // no port has id 99
    EXPECT_STREQ(text, "Bank Select");
}

TEST_F(DeviceNamesTest, TheInstrumentManagerListsTheOutputPorts) {
    CNameMgr& names = *GetNameMgr();
    EXPECT_EQ(names.GetOutputPortCount(), 2);
    EXPECT_EQ(names.GetOutputPortName(0), "Port A");
    EXPECT_EQ(names.GetOutputPortName(1), "Port B");
    EXPECT_EQ(names.GetOutputPortName(2), "");
    EXPECT_EQ(names.GetOutputPortName(-1), "");
    SetMidiOutPorts(nullptr);
    EXPECT_EQ(names.GetOutputPortCount(), 0);
}

}  // namespace
