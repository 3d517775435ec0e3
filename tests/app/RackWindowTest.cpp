// The rack window offscreen over the fake engine: its rows for the rack, the mute cell, the
// plug-in menu (grouped by the catalogue's groups, filling the row chosen), the preset cell, the
// faders' texts and gains, and the header's load and save commands.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppRack.h"
#include "app/VSTWnd.h"
#include "audio/RackText.h"
#include "chrome/GainSlider.h"
#include "framework/App.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "app/AppGlobals.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ZelDoc.h"
#include "framework/UiTest.h"
#include "platform/FileNames.h"
#include "platform/PlugInRack.h"
#include "platform/Port.h"
#include "platform/StdView.h"
#include "support/FakeEngine.h"
#include "support/TempHome.h"

namespace ui = fw::uitest;

namespace {

using testsupport::FakeEngine;
namespace op = fw::audio;

// Each test gets its own frame, rack window and fake engine, but the rack itself lives in static
// tables (PlugInTable, EngineHost, rackview). The tests therefore fill the rack through those
// tables or through clicks and read it back from either side. ResetAllGlobals runs at both ends,
// so a test begins with an empty rack whatever ran before it.
class RackWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        InitDrawing();
        session = std::make_unique<ui::Session>();
        engine = std::make_unique<FakeEngine>(false);
        // The catalogue: groups come in the order first seen, ungrouped plug-ins after them.
        engine->plugins = {FakeEngine::PlugIn(1, "Violins", true), FakeEngine::PlugIn(2, "Grand", true),
                           FakeEngine::PlugIn(3, "Trumpet", true), FakeEngine::PlugIn(4, "Violas", true),
                           FakeEngine::PlugIn(5, "Hall", false)};
        // Violins and Violas share a group, though Grand and Trumpet stand between them in the
        // catalogue, and Grand has no group. This lets the menu test tell grouping from plain
        // catalogue order.
        std::snprintf(engine->plugins[0].group, sizeof engine->plugins[0].group, "Strings");
        std::snprintf(engine->plugins[2].group, sizeof engine->plugins[2].group, "Brass");
        std::snprintf(engine->plugins[3].group, sizeof engine->plugins[3].group, "Strings");
        // A failed ASSERT here leaves SetUp and skips the test's body, but TearDown still runs, so
        // it has to cope with a window that was not made.
        ASSERT_TRUE(EngineHost::Start(nullptr));
        InstallRackLinks();
        ASSERT_TRUE(frame.Create("Main"));
        frame.ShowWindow(SW_SHOW);
        app.m_pMainWnd = &frame;
        frame.EnableDocking(CBRS_ALIGN_ANY);
        wnd = std::make_unique<CVSTWnd>();
        ASSERT_TRUE(wnd->Create(&frame));
        wnd->ShowBar();
        ui::RunUntilIdle();
    }
    // The order matters: waiting messages run while the window and the engine still exist, the
    // rack window goes before the frame it was created on, and the globals are reset last. The
    // application's pointer to the frame is cleared before the frame is destroyed, so it never
    // points at a destroyed window.
    void TearDown() override {
        ui::RunUntilIdle();
        wnd.reset();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        engine.reset();
        session.reset();
        fw::ResetAllGlobals();
    }

    // Appends to the rack without the menu: the slot passed is the present count of that kind. The
    // index n counts within instruments or effects alone, so Add(3) is Violas and Add(0, true) is
    // Hall. A failed ASSERT leaves only this function; the calling test goes on.
    static void Add(int n, bool effect = false) {
        op::PlugInRecord r;
        ASSERT_TRUE(effect ? EngineHost::GetEffect(n, &r) : EngineHost::GetInstrument(n, &r));
        ASSERT_TRUE(CVSTWnd::AddToRack(effect ? PlugInTable::GetEffectCount() : PlugInTable::GetCount(), r));
    }
    // A click on a cell of a row of the view (content and client coordinates agree unscrolled).
    void ClickCell(const RECT& cell) {
        // Clicks the middle of the cell. A click that opens a menu needs its AnswerMenu queued
        // beforehand, as the tests below do.
        ui::Click(wnd->GetRackView(), int(cell.left + cell.right) / 2, int(cell.top + cell.bottom) / 2);
        ui::RunUntilIdle();
    }
    // Joins mute, name and preset with bars, so one comparison checks three cells: a muted second
    // instrument reads "M| 2: Grand|无预置", and a loading row, with no mute or preset text, reads
    // "|加载乐器|".
    static std::vector<std::string> Texts(bool effect) {
        std::vector<std::string> texts;
        for (const rackview::Row& r : rackview::Rows())
            if (r.effect == effect) texts.push_back(fw::ToUtf8(r.muteText + "|" + r.nameText + "|" + r.presetText));
        return texts;
    }

    // Members are destroyed in reverse order, so the application, declared before the frame,
    // outlives it.
    CWinApp app{"test"};
    CFrameWnd frame;
    std::unique_ptr<ui::Session> session;
    std::unique_ptr<FakeEngine> engine;
    std::unique_ptr<CVSTWnd> wnd;
    testsupport::TempHome home;
};

TEST_F(RackWindowTest, TheRowsShowTheRackAndOneRowToLoadWhileThereIsRoom) {
    EXPECT_EQ(Texts(false), (std::vector<std::string>{"|加载乐器|"}));
    EXPECT_EQ(Texts(true), (std::vector<std::string>{"|加载效果|"}));
    Add(0);
    Add(1);
    Add(2);
    PlugInTable::GetSlot(1)->SetMuted(true);
    EXPECT_EQ(Texts(false), (std::vector<std::string>{"| 1: Violins|无预置", "M| 2: Grand|无预置", "| 3: Trumpet|无预置",
                                                      "|加载乐器|"}));
    for (int i = 0; i < 4; ++i) Add(0, true);
    // The same effect may be loaded more than once, each copy with its own row. Effect names carry
    // no number, unlike instrument names.
    EXPECT_EQ(Texts(true), (std::vector<std::string>(4, "|Hall|无预置"))) << "four effects leave no row to load";
    EXPECT_EQ(rackview::ContentHeight(), 8 * 18 + 32);
    for (int i = 0; i < 7; ++i) Add(0);
    // Going from three instruments to ten raises the height from 176 to 212, just two steps of 18,
    // so the height is not the sum of all instrument and effect rows.
    EXPECT_EQ(rackview::ContentHeight(), 10 * 18 + 32);
    // Row 9 is the tenth instrument because instruments come before effects in Rows(). Numbers are
    // padded to two places, hence " 1: Violins" above but no leading space here.
    EXPECT_EQ(fw::ToUtf8(rackview::Rows()[9].nameText), "10: Violins");
}

TEST_F(RackWindowTest, AClickOnTheMuteCellMutesAndASecondUnmutes) {
    Add(0);
    // Add fills the rack without going through the window, so the window is told to refresh before
    // it is clicked.
    wnd->RunCommand(CVSTWnd::kRefreshCommand);
    // A copy, so both clicks land on the same point although the rows are read again in between.
    const RECT mute = rackview::Rows()[0].mute;
    ClickCell(mute);
    EXPECT_TRUE(PlugInTable::GetSlot(0)->IsMuted());
    EXPECT_EQ(rackview::Rows()[0].muteText, "M");
    ClickCell(mute);
    EXPECT_FALSE(PlugInTable::GetSlot(0)->IsMuted());
    // The loading row has nothing to mute.
    ClickCell(rackview::Rows()[1].mute);
    EXPECT_EQ(PlugInTable::GetCount(), 1);
    EXPECT_TRUE(ui::Menus().empty());
}

// Command 2 removes, and plug-ins count from 3 by their place in the catalogue of their kind, not
// by their place in the menu. Violins is 3, Grand 4, Trumpet 5 and Violas 6, although Violas is
// listed second under Strings.
TEST_F(RackWindowTest, ThePlugInMenuGroupsTheCatalogueAndFillsTheRowChosen) {
    // The loading row: open and remove grey; Trumpet (the third instrument, command 5) chosen.
    ui::AnswerMenu(5);
    ClickCell(rackview::Rows()[0].name);
    ASSERT_EQ(ui::Menus().size(), 1u);
    // This refers into the session's record of menus, so it is read before the next click that
    // opens a menu.
    const auto& items = ui::Menus()[0].items;
    // Open, remove, a separator, the two groups and Grand. Hall is an effect and does not appear.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(fw::ToUtf8(items[0].text), "打开");
    EXPECT_TRUE(items[0].flags & MF_GRAYED);
    EXPECT_EQ(fw::ToUtf8(items[1].text), "移除");
    EXPECT_TRUE(items[1].flags & MF_GRAYED);
    EXPECT_TRUE(items[2].flags & MF_SEPARATOR);
    EXPECT_EQ(items[3].text, "Strings");
    ASSERT_EQ(items[3].popup.size(), 2u);
    EXPECT_EQ(items[3].popup[0].text, "Violins");
    EXPECT_EQ(items[3].popup[0].id, 3u);
    EXPECT_EQ(items[3].popup[1].text, "Violas");
    EXPECT_EQ(items[3].popup[1].id, 6u);
    EXPECT_EQ(items[4].text, "Brass");
    ASSERT_EQ(items[4].popup.size(), 1u);
    EXPECT_EQ(items[4].popup[0].id, 5u);
    EXPECT_EQ(items[5].text, "Grand") << "the ungrouped plug-in follows the groups";
    EXPECT_EQ(items[5].id, 4u);
    ASSERT_EQ(PlugInTable::GetCount(), 1);
    EXPECT_STREQ(PlugInTable::GetSlot(0)->GetName(), "Trumpet");
    // PlugInMenu builds the entries directly, so the grey states can be checked without opening
    // another menu.
    EXPECT_FALSE(rackview::PlugInMenu(false, false)[0].grey) << "an instrument's row can open and remove";
    EXPECT_TRUE(rackview::PlugInMenu(false, false, false)[0].grey) << "one with no editor (a sound font) cannot open";
    EXPECT_FALSE(rackview::PlugInMenu(false, false, false)[1].grey) << "but can be removed";

    // On the instrument's row: Grand replaces it in its slot; then remove takes it out.
    ui::AnswerMenu(4);
    ClickCell(rackview::Rows()[0].name);
    ASSERT_EQ(PlugInTable::GetCount(), 1);
    EXPECT_STREQ(PlugInTable::GetSlot(0)->GetName(), "Grand");
    EXPECT_EQ(PlugInTable::GetSlot(0)->GetPortId(), 2000);
    ui::AnswerMenu(2);
    ClickCell(rackview::Rows()[0].name);
    EXPECT_EQ(PlugInTable::GetCount(), 0);

    // The effects' menu lists the effects; the effect row's loading cell fills it.
    ui::AnswerMenu(3);
    // Row 1 is the effects' loading row only because the rack is empty again: row 0 is then the
    // instruments' loading row.
    const RECT effectName = rackview::Rows()[1].name;
    ClickCell(effectName);
    ASSERT_EQ(PlugInTable::GetEffectCount(), 1);
    EXPECT_STREQ(PlugInTable::GetEffect(0)->GetName(), "Hall");
    EXPECT_EQ(PlugInTable::GetEffect(0)->GetPortId(), 3000);
}

TEST_F(RackWindowTest, ThePresetCellOpensThePresetPopUp) {
    // The key is the plug-in's ID, 2 for Grand, while Add below takes its index, 1.
    engine->presets[2] = {"Bright", "Mellow"};
    Add(1);
    wnd->RunCommand(CVSTWnd::kRefreshCommand);
    ui::AnswerMenu(4);  // "Mellow"
    ClickCell(rackview::Rows()[0].preset);
    EXPECT_EQ(PlugInTable::GetSlot(0)->GetCurrentPreset(), 1);
    EXPECT_EQ(fw::ToUtf8(rackview::Rows()[0].presetText), "Mellow");
    ASSERT_EQ(engine->CallsOf(op::kOpSelectInstrumentPreset).size(), 1u);
}

// Values go in as tenths of a decibel and come back as decibels. The gain is 10^(dB/20): -60 is
// -6.0 dB and gives 0.501187. The value -720 is a special case, shown as "-oo" and sent as exactly
// 0; the formula would give about 0.00025, which the tolerance of 1e-5 would reject.
TEST_F(RackWindowTest, TheFadersShowTheirDecibelsAndSendTheGain) {
    const struct {
        double tenths;
        const char* text;
        double gain;
    } cases[] = {{0, " 0.0", 1.0}, {-720, "-oo", 0.0}, {-60, "-6.0", 0.501187}, {30, "+3.0", 1.412538}};
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            wnd->SetFaderValue(which, c.tenths);
            CSlider* fader = wnd->Fader(which);
            ASSERT_NE(fader, nullptr);
            char text[16];
            fader->FormatValue(fader->GetValue(), text, sizeof text);
            EXPECT_STREQ(text, c.text);
            EXPECT_DOUBLE_EQ(wnd->GetFaderValue(which), c.tenths / 10.0);
            // Cleared so that the count below holds only what Apply sends, with nothing left from
            // setting the value or from an earlier case.
            engine->calls.clear();
            fader->Apply();
            const auto sent = engine->CallsOf(which == 0 ? op::kOpPreGain : op::kOpMasterGain);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_NEAR(sent[0].a5, c.gain, 1e-5) << c.text;
        }
    }
}

TEST_F(RackWindowTest, TheHeaderSavesARackWithAnInstrumentAndLoadsItBack) {
    fw::filedialogtest::Script files;
    const std::string path = home.root() + "/two.vrk";
    wnd->RunCommand(CVSTWnd::kSaveCommand);
    EXPECT_TRUE(files.asked().empty()) << "no instrument: nothing to save";

    Add(0);
    Add(3);
    files.Answer(fw::FromUtf8(path));
    wnd->RunCommand(CVSTWnd::kSaveCommand);
    ASSERT_EQ(files.asked().size(), 1u);
    FileSpec programFolder;
    FileSpec::GetProgramFolder(programFolder);
    EXPECT_EQ(files.asked()[0].initialDir, programFolder.path) << "the save starts in the program's folder";
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, VSTRackText::Write());

    // Violas stays in the rack, so the count of 2 after loading shows that a load replaces the
    // rack; appending would give 3.
    PlugInTable::RemoveInstrument(0);
    files.Answer(fw::FromUtf8(path));
    wnd->RunCommand(CVSTWnd::kLoadCommand);
    ASSERT_EQ(PlugInTable::GetCount(), 2);
    EXPECT_EQ(files.asked()[1].initialDir, programFolder.path) << "the load starts in the program's folder";
    EXPECT_STREQ(PlugInTable::GetSlot(0)->GetName(), "Violins");
    EXPECT_STREQ(PlugInTable::GetSlot(1)->GetName(), "Violas");
    EXPECT_EQ(Texts(false).back(), "|加载乐器|");

    files.Cancel();
    wnd->RunCommand(CVSTWnd::kLoadCommand);
    EXPECT_EQ(PlugInTable::GetCount(), 2) << "a cancelled dialog changes nothing";
}

TEST_F(RackWindowTest, TheScoreCarriesTheRackWhileTheEngineIsInUseAndKeepsWhatItCouldNotLoad) {
    fw::msgboxtest::Capture boxes;
    CZelDoc doc;
    delete doc.score;
    doc.score = new CScore(&doc);
    ASSERT_TRUE(doc.score->BuildSkeleton(2, 1));
    Add(0);
    Add(1);
    // Writes the score anew at each call, so each check below sees the rack as it is at that
    // moment.
    const auto saved = [&] {
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*doc.score, doc);
        return std::string(bytes.begin(), bytes.end());
    };
    g_app.audioEngineOn = 0;
    EXPECT_EQ(saved().find("VSTD"), std::string::npos) << "no engine in use, no rack";
    g_app.audioEngineOn = 1;
    const std::string rack = VSTRackText::Write();
    EXPECT_NE(saved().find("VSTD"), std::string::npos);
    EXPECT_NE(saved().find(rack), std::string::npos);

    // A score whose rack names a plug-in not installed: the rest loads, the user hears of it,
    // and the score's saves write the rack as it is then with that plug-in's element as read.
    const std::string text = "<VST Rack>\r\n\t<Instruments Count=\"2\">\r\n"
                             "\t\t<VSTI Name=\"Organ\" ID=\"77\" Slot=\"0\" Mute=\"0\"><Chunk Length=\"0\"></Chunk></VSTI>\r\n"
                             "\t\t<VSTI Name=\"Violas\" ID=\"4\" Slot=\"1\" Mute=\"1\"><Chunk Length=\"1\">v</Chunk></VSTI>\r\n"
                             "\t</Instruments>\r\n</VST Rack>\r\n";
    // Append adds to what is there, so the earlier text is cleared first.
    doc.score->rackText.Clear();
    ASSERT_TRUE(doc.score->rackText.Append(text.data(), std::uint32_t(text.size())));
    ASSERT_NE(g_model.readRackText, nullptr);
    g_model.readRackText(*doc.score);
    // The two instruments added above are gone, and Violas takes slot 0 although its element says
    // Slot="1", because Organ could not be loaded.
    ASSERT_EQ(PlugInTable::GetCount(), 1);
    EXPECT_STREQ(PlugInTable::GetSlot(0)->GetName(), "Violas");
    EXPECT_TRUE(PlugInTable::GetSlot(0)->IsMuted());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Organ"), std::string::npos);
    EXPECT_TRUE(doc.score->rackTextKept);
    const std::string organ =
        "\t\t<VSTI Name=\"Organ\" ID=\"77\" Slot=\"0\" Mute=\"0\"><Chunk Length=\"0\"></Chunk></VSTI>\r\n";
    // The saved Slot attribute is the engine's handle, neither the table index nor the number
    // read. The text stops before the mute digit so that the checks can append 1 or 0.
    const std::string violas = "<VSTI Name=\"Violas\" ID=\"4\" Slot=\"" +
                               std::to_string(PlugInTable::GetSlot(0)->GetEngineHandle()) + "\" Mute=\"";
    // One instrument loaded and one kept make the count 2.
    EXPECT_NE(saved().find("<Instruments Count=\"2\">"), std::string::npos);
    EXPECT_NE(saved().find(violas + "1\""), std::string::npos);
    EXPECT_NE(saved().find(organ), std::string::npos);

    // A change to the rack after that is saved with the score, and the missing plug-in still is.
    PlugInTable::GetSlot(0)->SetMuted(false);
    EXPECT_NE(saved().find(violas + "0\""), std::string::npos) << "the rack's change is saved";
    EXPECT_NE(saved().find(organ), std::string::npos) << "the plug-in not installed is kept";
}

// The load arrives as a fraction, so 0.125 shows as 12.50 %, while the file size is shown as the
// number given. The labels are read after Idle, not straight after the callbacks.
TEST_F(RackWindowTest, TheHeaderShowsTheMetersTheEngineReports) {
    EngineHost::Callback(op::kReasonCpuLoad, 0, 0, 0, 0, 0.125f, 0, 0);
    EngineHost::Callback(op::kReasonFileSize, 0, 0, 96, 0, 0, 0, 0);
    EngineHost::Idle();
    EXPECT_EQ(wnd->MeterLabel(0), "CPU: 12.50 %");
    EXPECT_EQ(wnd->MeterLabel(2), "File Size: 96 kb");
}

}  // namespace
