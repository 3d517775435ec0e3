// Instrument definitions in the running program: a MASTER.INS and an INSTRMAP.INI in the
// writable data folder assign an instrument to output 0, channel 2; start-up loads them, a
// track on that output and channel shows the instrument's bank and patch names, the patch
// names the patch chooser lists come from the bank's list, and the MIDI export sends the
// bank-select bytes the instrument's method makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <filesystem>
#include <fstream>
#include <vector>

#include "InstrMgr/PatchHelpers.h"
#include "app/AppGlobals.h"
#include "framework/DC.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "framework/Globals.h"
#include "framework/Paths.h"
#include "midi/MidiExport.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "model/Record.h"
#include "platform/Devices.h"
#include "platform/StdArray.h"
#include "sequencer/TrackView.h"
#include "sequencer/TrackWnd.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"

namespace {

constexpr int kPort = 7;

bool Contains(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> run) {
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

}  // namespace

TEST(InstrumentNamesAppTest, AnAssignedInstrumentNamesTheTracksPatchAndSendsItsBank) {
    fw::ResetAllGlobals();
    testsupport::TempHome home;
    std::filesystem::create_directories(fw::UserDataFolder());
    std::ofstream(fw::UserDataFolder() + "/MASTER.INS", std::ios::binary)
        << ".Patch Names\r\n[Strings Bank]\r\n0=Warm Strings\r\n1=Bright Strings\r\n"
           ".Instrument Definitions\r\n[Studio Module]\r\nPatch[300]=Strings Bank\r\n";
    std::ofstream(fw::UserDataFolder() + "/INSTRMAP.INI", std::ios::binary) << "2=Studio Module\r\n";
    CDevices ports;
    DeviceRecord record{};
    record.id = kPort;
    std::snprintf(record.name, sizeof record.name, "Test Out");
    ports.Add(record);
    testsupport::RunOnScore([&](CFrameWnd*, CZelDoc* doc) {
        ASSERT_TRUE(GetNameMgr()->IsLoaded()) << "the device layer loads the definitions";
        CDevices* saved = GetMidiOutPorts();
        SetMidiOutPorts(&ports);
        CTrack* track = doc->GetScore()->GetTrack(0);
        track->SetDevice(kPort);
        for (int v = 0; v < 8; ++v) track->SetVoiceChannel(v, 2);
        const PatchWord word = GetNameMgr()->MakeBankWord(0, 2, 300, 1);
        EXPECT_EQ(word, 0x022CFF01u);  // method 0: MSB 2, LSB 44
        for (int v = 0; v < 8; ++v) track->SetVoicePatch(v, std::int32_t(word), false);
        char text[128] = {};
        // Names the definitions give are listed (the track list shows them upright).
        EXPECT_TRUE(track->GetVoicePatchName(0, text, sizeof text));
        EXPECT_STREQ(text, "Bright Strings");
        EXPECT_TRUE(track->GetVoiceBankName(0, text, sizeof text));
        EXPECT_STREQ(text, "Strings Bank");
        // The bank's list names the programs it leaves out by their numbers: program 6 is "6",
        // still a name of the port's list (upright).
        track->SetVoicePatch(1, std::int32_t(GetNameMgr()->MakeBankWord(0, 2, 300, 6)), false);
        EXPECT_TRUE(track->GetVoicePatchName(1, text, sizeof text));
        EXPECT_STREQ(text, "6");
        EXPECT_TRUE(track->GetVoiceBankName(1, text, sizeof text));
        EXPECT_STREQ(text, "Strings Bank");
        // No patch is "None", named by no list (italic).
        track->SetVoicePatch(2, -1, false);
        EXPECT_FALSE(track->GetVoicePatchName(2, text, sizeof text));
        EXPECT_STREQ(text, "None");
        track->SetVoicePatch(1, std::int32_t(word), false);
        track->SetVoicePatch(2, std::int32_t(word), false);
        // A port this machine does not have: no list names the bank (left empty) or the patch.
        track->SetDevice(kPort + 2);
        EXPECT_FALSE(track->GetVoiceBankName(0, text, sizeof text));
        EXPECT_STREQ(text, "");
        EXPECT_FALSE(track->GetVoicePatchName(0, text, sizeof text));
        track->SetDevice(kPort);
        EXPECT_TRUE(GetPortPatchNameOrGM(kPort, 2, word & 0xFFFFFF00u, text, sizeof text));
        EXPECT_STREQ(text, "Warm Strings");
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(*doc, &bytes), 0);
        EXPECT_TRUE(Contains(bytes, {0xB2, 0x00, 0x02}) && Contains(bytes, {0x20, 0x2C}) && Contains(bytes, {0xC2, 0x01}))
            << "controller 0 = 2, controller 32 = 44, program 1 on channel 3";
        SetMidiOutPorts(saved);
    });
}

TEST(InstrumentNamesAppTest, APatchTheDefinitionsMakeNoBytesOfIsExportedFromTheScoresPatchTable) {
    // Program 200 alone has no bank-select or program bytes; the score's patch table stored a
    // message list for it (volume with a pause, then a program change), written on the voice's
    // channel without the pause. A list running past its stored bytes writes nothing.
    struct Case {
        std::vector<std::uint8_t> data;
        std::vector<std::vector<std::uint8_t>> written, absent;
    };
    const Case cases[] = {
        {{0xB0, 0x07, 0x64, 0x10, 0xC0, 0x05, 0xFF}, {{0xB2, 0x07, 0x64}, {0xC2, 0x05}}, {}},
        {{0xFF, 0xFF, 0x03, 0x06}, {{0xB2, 0x20, 0x03}, {0xC2, 0x06}}, {}},
        {{0xB0, 0x07, 0x64, 0x10, 0xC0}, {}, {{0xB2, 0x07, 0x64}}},
    };
    for (const Case& c : cases) {
        fw::ResetAllGlobals();
        testsupport::TempHome home;
        testsupport::RunOnScore([&](CFrameWnd*, CZelDoc* doc) {
            CTrack* track = doc->GetScore()->GetTrack(0);
            for (int v = 0; v < 8; ++v) {
                track->SetVoiceChannel(v, 2);
                track->SetVoicePatch(v, 200, false);
            }
            std::uint8_t e[CPatchArray::kElementSize] = {};
            rec::Put<std::uint16_t>(e, 0, 200);
            rec::Put<std::uint16_t>(e, CPatchArray::kDataLengthOffset, std::uint16_t(c.data.size()));
            std::copy(c.data.begin(), c.data.end(), e + CPatchArray::kDataOffset);
            ASSERT_NE(doc->GetScore()->GetPatchArray()->Add(e), nullptr);
            std::vector<std::uint8_t> bytes;
            ASSERT_EQ(ExportMidiBytes(*doc, &bytes), 0);
            for (const auto& run : c.written) EXPECT_TRUE(Contains(bytes, run)) << int(run[0]) << " " << int(run[1]);
            for (const auto& run : c.absent) EXPECT_FALSE(Contains(bytes, run));
        });
    }
}

// The track window's patch cell: "Bright Strings" as the port's definitions name it is upright;
// the same name from the score's own patch table, once the port is gone from this machine (no
// list of the port names it), is drawn in italics, so the cell's pixels differ while its text is
// the same.
TEST(InstrumentNamesAppTest, TheTrackListShowsAPatchNoListOfThePortNamesInItalics) {
    fw::ResetAllGlobals();
    testsupport::TempHome home;
    std::filesystem::create_directories(fw::UserDataFolder());
    std::ofstream(fw::UserDataFolder() + "/MASTER.INS", std::ios::binary)
        << ".Patch Names\r\n[Strings Bank]\r\n0=Warm Strings\r\n1=Bright Strings\r\n"
           ".Instrument Definitions\r\n[Studio Module]\r\nPatch[300]=Strings Bank\r\n";
    std::ofstream(fw::UserDataFolder() + "/INSTRMAP.INI", std::ios::binary) << "2=Studio Module\r\n";
    CDevices ports, noPorts;
    DeviceRecord record{};
    record.id = kPort;
    std::snprintf(record.name, sizeof record.name, "Test Out");
    ports.Add(record);
    std::vector<COLORREF> upright, italic;
    std::string uprightText, italicText;
    bool uprightListed = false, italicListed = true;
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
        CDevices* saved = GetMidiOutPorts();
        SetMidiOutPorts(&ports);
        CTrack* track = doc->GetScore()->GetTrack(0);
        track->SetDevice(kPort);
        const PatchWord word = GetNameMgr()->MakeBankWord(0, 2, 300, 1);
        for (int v = 0; v < 8; ++v) {
            track->SetVoiceChannel(v, 2);
            track->SetVoicePatch(v, std::int32_t(word), false);
        }
        // The score's own patch table names the sound on that port and channel too (as a file
        // written where the port was gives it).
        std::uint8_t entry[CPatchArray::kElementSize] = {};
        rec::Put<std::uint16_t>(entry, 0, std::uint16_t(word & 0xFFFF));
        std::snprintf(reinterpret_cast<char*>(entry + CPatchArray::kNameOffset), CPatchArray::kNameSize, "Bright Strings");
        rec::Put<std::int16_t>(entry, CPatchArray::kPortOffset, std::int16_t(kPort));
        entry[CPatchArray::kChannelOffset] = 2;
        CPatchArray* table = doc->GetScore()->GetPatchArray();
        while (table->GetCount() > 0) table->RemoveAt(0);
        ASSERT_NE(table->Add(entry), nullptr);
        fw::ChooseFromMenuBar(frame, 37001);
        fw::uitest::RunUntilIdle();
        ASSERT_NE(g_app.trackWnd, nullptr);
        CTrackView& view = *g_app.trackWnd->GetView();
        auto patchCell = [&] {
            view.RebuildRows();
            view.UpdateWindow();
            fw::uitest::RunUntilIdle();
            const RECT c = CTrackView::CellRect(0, trackcols::PositionOfKind(trackcols::kPatch));
            CClientDC dc(&view);
            std::vector<COLORREF> pixels;
            for (int y = int(c.top) + 1; y < c.bottom - 1; ++y)
                for (int x = int(c.left) + 2; x < c.right - 1; ++x) pixels.push_back(dc.GetPixel(x, y));
            return pixels;
        };
        char text[128] = {};
        uprightListed = track->GetVoicePatchName(0, text, sizeof text);
        uprightText = text;
        upright = patchCell();
        SetMidiOutPorts(&noPorts);
        italicListed = track->GetVoicePatchName(0, text, sizeof text);
        italicText = text;
        italic = patchCell();
        SetMidiOutPorts(saved);
    });
    EXPECT_TRUE(uprightListed);
    EXPECT_FALSE(italicListed);
    EXPECT_EQ(uprightText, "Bright Strings");
    EXPECT_EQ(italicText, "Bright Strings");
    ASSERT_FALSE(upright.empty());
    EXPECT_NE(std::count(upright.begin(), upright.end(), upright.front()), std::ptrdiff_t(upright.size())) << "inked";
    EXPECT_TRUE(upright != italic) << "the same name drawn slanted";
}
