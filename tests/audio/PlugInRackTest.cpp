// The rack of instruments and effects against the fake engine: slots and ports as instruments
// are added, replaced and removed (tracks following their ports), the rack's limits, a load the
// engine refuses, port lookups by name, the preset pop-up and the meters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "platform/PlugInRack.h"
#include "support/FakeEngine.h"

namespace {

using testsupport::FakeEngine;
namespace op = fw::audio;

// What the threads that send read of the rack: ports 2000-2003 as (engine slot, muted), -1 for
// no instrument on the port.
std::vector<std::pair<int, bool>> Routes() {
    std::vector<std::pair<int, bool>> routes;
    for (int port = 2000; port < 2004; ++port) {
        EngineHandle slot = 0;
        bool muted = false;
        routes.emplace_back(PlugInTable::RouteOfPort(port, &slot, &muted) ? int(slot) : -1, muted);
    }
    return routes;
}

std::vector<std::pair<int, int>> g_retargets;
// The song's sends held and given back, and the port moves between, in order; the routes as
// each hold began and ended.
std::vector<std::string> g_steps;
std::vector<std::vector<std::pair<int, bool>>> g_routesAtHold;
int g_changes = 0;
std::vector<std::pair<int, std::string>> g_meters;

class PlugInRackTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_retargets.clear();
        g_steps.clear();
        g_routesAtHold.clear();
        g_changes = 0;
        g_meters.clear();
        PlugInTable::SetAppLinks(
            [](int from, int to) {
                g_retargets.emplace_back(from, to);
                g_steps.push_back(std::to_string(from) + ">" + std::to_string(to));
            },
            [] { ++g_changes; }, [](int which, const char* text) { g_meters.emplace_back(which, text); },
            [](bool hold) {
                g_steps.push_back(hold ? "hold" : "release");
                g_routesAtHold.push_back(Routes());
            });
        engine.plugins.push_back(FakeEngine::PlugIn(0x77, "Strings", true));
        engine.plugins.push_back(FakeEngine::PlugIn(0x88, "Hall", false));
        ASSERT_TRUE(EngineHost::Start(nullptr));
    }
    void TearDown() override { PlugInTable::SetAppLinks(nullptr, nullptr, nullptr, nullptr); }

    static op::PlugInRecord Record(std::uint32_t id) {
        op::PlugInRecord r;
        EXPECT_TRUE(EngineHost::FindPlugInById(id, &r));
        return r;
    }
    static std::vector<int> Ports() {
        std::vector<int> ports;
        for (int i = 0; i < PlugInTable::GetCount(); ++i) ports.push_back(PlugInTable::GetSlot(i)->GetPortId());
        return ports;
    }
    static std::vector<unsigned> EngineSlots() {
        std::vector<unsigned> slots;
        for (int i = 0; i < PlugInTable::GetCount(); ++i) slots.push_back(PlugInTable::GetSlot(i)->GetEngineHandle());
        return slots;
    }

    FakeEngine engine{false};
};

TEST_F(PlugInRackTest, InstrumentsTakeTheLowestFreeEngineSlotAndAReplaceKeepsIt) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x1234)));
    EXPECT_EQ(EngineSlots(), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(Ports(), (std::vector<int>{2000, 2001, 2002}));
    const auto loads = engine.CallsOf(op::kOpLoadInstrument);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[2].a3, 0x1234);
    EXPECT_EQ(loads[2].a4, 2) << "loaded under its engine slot";
    EXPECT_EQ(g_changes, 3) << "the rack window hears of each addition";

    engine.calls.clear();
    ASSERT_TRUE(PlugInTable::AddInstrument(1, Record(0x77)));
    EXPECT_EQ(PlugInTable::GetCount(), 3);
    EXPECT_STREQ(PlugInTable::GetSlot(1)->GetName(), "Strings");
    EXPECT_EQ(EngineSlots(), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(Ports(), (std::vector<int>{2000, 2001, 2002}));
    ASSERT_EQ(engine.Opcodes(), (std::vector<int>{op::kOpUnloadInstrument, op::kOpLoadInstrument}));
    EXPECT_EQ(engine.calls[0].a3, 0x1234) << "the old plug-in goes";
    EXPECT_EQ(engine.calls[1].a3, 0x77);
    EXPECT_EQ(engine.calls[1].a4, 1);
}

TEST_F(PlugInRackTest, RemovingAnInstrumentRenumbersTheRestAndMovesTheirTracksAndPortsStayUnique) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x1234)));
    engine.calls.clear();
    PlugInTable::RemoveInstrument(0);
    EXPECT_EQ(engine.Opcodes(), (std::vector<int>{op::kOpUnloadInstrument}));
    EXPECT_EQ(engine.calls[0].a4, 0);
    EXPECT_EQ(Ports(), (std::vector<int>{2000, 2001}));
    EXPECT_EQ(EngineSlots(), (std::vector<unsigned>{1, 2})) << "the engine's instances stay where they are";
    EXPECT_EQ(g_retargets, (std::vector<std::pair<int, int>>{{2000, -1}, {2001, 2000}, {2002, 2001}}));
    // The routes and the tracks change in one hold of the song's sends: as it begins the routes
    // are the old ones (engine slots 0-1-2 on 2000-2002), as it ends the new (1-2 on 2000-2001).
    EXPECT_EQ(g_steps, (std::vector<std::string>{"hold", "2000>-1", "2001>2000", "2002>2001", "release"}));
    using R = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(g_routesAtHold, (std::vector<R>{{{0, false}, {1, false}, {2, false}, {-1, false}},
                                              {{1, false}, {2, false}, {-1, false}, {-1, false}}}));

    // The freed engine slot 0 would give port 2000, which a renumbered slot holds now.
    ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x77)));
    EXPECT_EQ(EngineSlots(), (std::vector<unsigned>{1, 2, 0}));
    EXPECT_EQ(Ports(), (std::vector<int>{2000, 2001, 2002}));
    EXPECT_EQ(PlugInTable::IndexOfPort(2002), 2);
    EXPECT_EQ(PlugInTable::IndexOfPort(2003), -1);

    PlugInTable::RemoveInstrument(7);
    EXPECT_EQ(PlugInTable::GetCount(), 3) << "an index past the rack removes nothing";
}

// Each change of the rack reaches the routes: three instruments on engine slots 0-1-2 and ports
// 2000-2002; the second muted; the first removed (the others move down to ports 2000 and 2001
// keeping engine slots 1 and 2, the mute with its instrument); one added (engine slot 0, the
// lowest free, on port 2002); the mute lifted; an effect added (its port is no route); the rack
// emptied.
TEST_F(PlugInRackTest, TheRoutesTheSendingThreadsReadFollowEveryChangeOfTheRack) {
    using R = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(Routes(), (R{{-1, false}, {-1, false}, {-1, false}, {-1, false}}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x1234)));
    EXPECT_EQ(Routes(), (R{{0, false}, {1, false}, {2, false}, {-1, false}}));
    PlugInTable::GetSlot(1)->SetMuted(true);
    EXPECT_EQ(Routes(), (R{{0, false}, {1, true}, {2, false}, {-1, false}}));
    PlugInTable::RemoveInstrument(0);
    EXPECT_EQ(Routes(), (R{{1, true}, {2, false}, {-1, false}, {-1, false}}));
    ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x77)));
    EXPECT_EQ(Routes(), (R{{1, true}, {2, false}, {0, false}, {-1, false}}));
    PlugInTable::GetSlot(0)->SetMuted(false);
    EXPECT_EQ(Routes(), (R{{1, false}, {2, false}, {0, false}, {-1, false}}));
    ASSERT_TRUE(PlugInTable::AddEffect(0, Record(0x88)));
    ASSERT_EQ(PlugInTable::GetEffect(0)->GetPortId(), 3000);
    EngineHandle slot = 9;
    EXPECT_FALSE(PlugInTable::RouteOfPort(1999, &slot, nullptr));
    EXPECT_FALSE(PlugInTable::RouteOfPort(3000, &slot, nullptr)) << "an effect's port is no instrument's route";
    EXPECT_EQ(slot, 9u) << "no route leaves the answer alone";
    PlugInTable::CloseAll();
    EXPECT_EQ(Routes(), (R{{-1, false}, {-1, false}, {-1, false}, {-1, false}}));
}

TEST_F(PlugInRackTest, TheRackRefusesThe257thInstrumentAndThe5thEffect) {
    for (int i = 0; i < PlugInTable::kMaxInstruments; ++i)
        ASSERT_TRUE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x1234)));
    engine.calls.clear();
    EXPECT_FALSE(PlugInTable::AddInstrument(PlugInTable::GetCount(), Record(0x1234)));
    EXPECT_EQ(PlugInTable::GetCount(), 256);
    EXPECT_TRUE(engine.calls.empty()) << "nothing is loaded";
    EXPECT_EQ(PlugInTable::GetSlot(255)->GetPortId(), 2255);

    for (int i = 0; i < PlugInTable::kMaxEffects; ++i)
        ASSERT_TRUE(PlugInTable::AddEffect(PlugInTable::GetEffectCount(), Record(0x88)));
    EXPECT_FALSE(PlugInTable::AddEffect(PlugInTable::GetEffectCount(), Record(0x88)));
    EXPECT_EQ(PlugInTable::GetEffectCount(), 4);
    EXPECT_EQ(PlugInTable::GetEffect(3)->GetPortId(), 3003);
    EXPECT_EQ(engine.CallsOf(op::kOpLoadEffect).size(), 4u);

    PlugInTable::RemoveEffect(0);
    EXPECT_EQ(PlugInTable::GetEffectCount(), 3);
    EXPECT_EQ(PlugInTable::GetEffect(0)->GetPortId(), 3001) << "effects keep their ports";
    EXPECT_TRUE(g_retargets.empty());

    PlugInTable::CloseAll();
    EXPECT_EQ(PlugInTable::GetCount(), 0);
    EXPECT_EQ(PlugInTable::GetEffectCount(), 0);
    EXPECT_EQ(engine.CallsOf(op::kOpUnloadInstrument).size(), 256u);
}

TEST_F(PlugInRackTest, ALoadTheEngineRefusesStillTakesTheSlot) {
    engine.results[op::kOpLoadInstrument] = 4;
    ASSERT_TRUE(PlugInTable::AddInstrument(0, Record(0x77)));
    ASSERT_EQ(PlugInTable::GetCount(), 1);
    EXPECT_EQ(PlugInTable::GetSlot(0)->GetPortId(), 2000);
    EXPECT_TRUE(PlugInTable::GetSlot(0)->IsOpened());
}

TEST_F(PlugInRackTest, PortsAreFoundByNameOrDisplayName) {
    ASSERT_TRUE(PlugInTable::AddInstrument(0, Record(0x1234)));
    ASSERT_TRUE(PlugInTable::AddInstrument(1, Record(0x77)));
    const std::pair<const char*, int> cases[] = {{"GM", 2000}, {"Strings", 2001}, {"Strings 2", 2001},
                                                 {"Strings 1", -1}, {"Hall", -1},    {"", -1}};
    for (const auto& [name, port] : cases) EXPECT_EQ(PlugInTable::FindPortByName(name), port) << name;
    EXPECT_EQ(PlugInTable::GetSlot(1)->DisplayName(1), "Strings 2");
}

TEST_F(PlugInRackTest, ThePresetPopUpListsThePresetsChecksTheCurrentOneAndSendsTheChoice) {
    engine.presets[0x77] = {"Violins", "Violas"};
    ASSERT_TRUE(PlugInTable::AddInstrument(0, Record(0x1234)));
    ASSERT_TRUE(PlugInTable::AddInstrument(1, Record(0x77)));
    struct Case {
        int slot, current;
        UINT answer;                     // command id: position + 1; 0 dismisses
        std::vector<std::string> items;  // the texts, a "*" after the checked one
        bool chosen;
        int after;
        int sent;  // the index the select opcode carried, -2 when none went
    } cases[] = {
        {0, -1, 0, {"移除*", "("}, false, -1, -2},
        {1, -1, 4, {"移除*", "(", "Violins", "Violas"}, true, 1, 1},
        {1, 1, 3, {"移除", "(", "Violins", "Violas*"}, true, 0, 0},
        {1, 0, 1, {"移除", "(", "Violins*", "Violas"}, true, -1, -1},
        {1, 0, 2, {"移除", "(", "Violins*", "Violas"}, false, 0, -2},
    };
    for (const Case& c : cases) {
        PlugInSlot& slot = *PlugInTable::GetSlot(c.slot);
        slot.SetCurrentPreset(c.current);
        engine.calls.clear();
        fw::uitest::Session session;
        fw::uitest::AnswerMenu(c.answer);
        EXPECT_EQ(PlugInTable::ChoosePreset(40, 50, slot), c.chosen) << c.answer;
        ASSERT_EQ(fw::uitest::Menus().size(), 1u);
        std::vector<std::string> shown;
        for (const auto& item : fw::uitest::Menus()[0].items)
            shown.push_back(fw::ToUtf8(item.text) + ((item.flags & MF_CHECKED) ? "*" : ""));
        EXPECT_EQ(shown, c.items) << c.answer;
        EXPECT_EQ(slot.GetCurrentPreset(), c.after) << c.answer;
        const auto sent = engine.CallsOf(op::kOpSelectInstrumentPreset);
        EXPECT_EQ(sent.size(), c.sent == -2 ? 0u : 1u) << c.answer;
        if (!sent.empty()) { EXPECT_EQ(sent[0].a4, 1); }
    }
    std::string name;
    PlugInTable::GetSlot(1)->SetCurrentPreset(1);
    EXPECT_TRUE(PlugInTable::GetSlot(1)->GetCurrentPresetName(name));
    EXPECT_EQ(name, "Violas");
    PlugInTable::GetSlot(1)->SetCurrentPreset(2);
    EXPECT_FALSE(PlugInTable::GetSlot(1)->GetCurrentPresetName(name));
    EXPECT_EQ(name, "");
}

TEST_F(PlugInRackTest, AMeterShowsOnlyAValueThatDiffersFromTheLastOne) {
    // Whatever an earlier test left on the meters is shown over first.
    PlugInTable::ShowCpuLoad(-1);
    PlugInTable::ShowDiskLoad(-1);
    PlugInTable::ShowFileSize(-1);
    g_meters.clear();
    for (int i = 0; i < 3; ++i) PlugInTable::ShowCpuLoad(12.5);
    PlugInTable::ShowCpuLoad(7.25);
    PlugInTable::ShowDiskLoad(3.0);
    PlugInTable::ShowDiskLoad(3.0);
    for (int i = 0; i < 3; ++i) PlugInTable::ShowFileSize(640);
    EXPECT_EQ(g_meters, (std::vector<std::pair<int, std::string>>{
                            {0, "CPU: 12.50 %"}, {0, "CPU: 7.25 %"}, {1, "Disk: 3.00 %"}, {2, "File Size: 640 kb"}}));
    EXPECT_EQ(PlugInTable::MeterText(0), "CPU: 7.25 %");

    // The engine's thread leaves its figures with the host; the idle pass shows them.
    g_meters.clear();
    EngineHost::Callback(op::kReasonCpuLoad, 0, 0, 0, 0, 0.5f, 0, 0);
    EngineHost::Callback(op::kReasonFileSize, 0, 0, 700, 0, 0, 0, 0);
    EngineHost::Idle();
    EngineHost::Idle();
    EXPECT_EQ(g_meters, (std::vector<std::pair<int, std::string>>{
                            {0, "CPU: 50.00 %"}, {1, "Disk: 0.00 %"}, {2, "File Size: 700 kb"}}));
}

}  // namespace
