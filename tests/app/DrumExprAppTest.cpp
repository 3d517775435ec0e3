// The page's right click on a staff whose track plays a software instrument with a definition:
// the menu offers the instrument's key switches and controllers, and the one chosen becomes an
// expression at the click that prints its name, one undo entry that Edit > Undo takes back to
// the bytes it found. A track without a definition shows neither pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Menu.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/VSTDeviceDefs.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace fs = std::filesystem;
namespace ui = fw::uitest;

namespace {

// Both fixture and program come from the shared test support. The test gathers what it sees while
// the program runs and checks it once the program has ended.
class DrumExprApp : public testsupport::AppTest {};

// Track 0 is moved to this port halfway through the test; `seen.defined` confirms that a
// definition is found for it.
constexpr int kPlayerPort = 1000;

// The sample player's definitions in the writable folder, where start-up reads them.
void InstallDefinitions() {
    const fs::path user = fw::UserDataFolder();
    // Both levels are made first, because copy_file does not create missing folders. It also
    // refuses to overwrite, so the user folder must not hold these files yet.
    fs::create_directories(user / "VSTDevices" / "shared");
    const std::string devices = testsupport::TestDataPath("audio/devices");
    fs::copy_file(devices + "/orchestra.xml", user / "VSTDevices" / "orchestra.xml");
    fs::copy_file(devices + "/shared/common.xml", user / "VSTDevices" / "shared" / "common.xml");
}

// Copies the raw bytes of every track bar's run, track by track and bar by bar, so two snapshots
// compare with ==. They are copies, so later edits to the score leave an earlier snapshot as it
// was.
std::vector<std::vector<std::uint8_t>> AllRuns(CScore& score) {
    std::vector<std::vector<std::uint8_t>> all;
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            all.emplace_back(p, p + tb->GetRunLength());
        }
    return all;
}

// The items of the pop-up of the shown menu with that title (UTF-8); empty when it has none.
std::vector<ui::MenuItem> PopupOf(const ui::ShownMenu& menu, const std::string& title) {
    for (const ui::MenuItem& item : menu.items)
        if (fw::ToUtf8(item.text) == title) return item.popup;
    return {};
}

// Takes the texts as stored, without the UTF-8 conversion PopupOf uses for titles, so the expected
// lists are plain ASCII names.
std::vector<std::string> Texts(const std::vector<ui::MenuItem>& items) {
    std::vector<std::string> out;
    for (const ui::MenuItem& item : items) out.push_back(item.text);
    return out;
}

}  // namespace

TEST_F(DrumExprApp, TheRightClickOffersTheTracksKeySwitchesAndControllersAndAddsTheChosenOne) {
    InstallDefinitions();
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    // Most defaults are values the checks reject, such as -1 where 0 is expected, so an early
    // return from the lambda fails the test instead of passing unnoticed.
    struct Seen {
        bool defined = false, afterSeparator = false;
        std::vector<std::string> plainKeys, keys, controllers;
        UINT tremoloId = 0, legatoId = 0;
        std::vector<std::string> texts;
        int keySwitch = -1, controller = -1, value = -1, undos = 0, undosAfter = -1;
        bool sameAfterUndo = false;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc || !testsupport::ActiveScoreWindow()) return;
        ui::RunUntilIdle();
        CScore& score = *doc->GetScore();
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        CPagePane* pane = testsupport::ActiveScoreWindow()->GetView()->GetPane(0);
        const testsupport::Place place = testsupport::ScorePlace(score, 0, 1, 512, 4);
        // The answer is set before the click, since the click is what opens the menu. The shown
        // menus accumulate, so the newest one is the last.
        const auto rightClick = [&](UINT answer) {
            ui::AnswerMenu(answer);
            testsupport::ClickAt(pane, place, ui::kNone, ui::kRight);
            return ui::Menus().empty() ? ui::ShownMenu{} : ui::Menus().back();
        };
        // The score's own port has no definition.
        seen.plainKeys = Texts(PopupOf(rightClick(0), "键开关"));

        CTrack* track = score.GetTrack(0);
        track->SetDevice(kPlayerPort);
        // The name goes to voice 0 and the document's current voice is set to 0 as well, so the
        // next right click concerns the voice that was just named.
        track->SetVoiceDefName(0, "1 Violin");
        doc->location.voice = 0;
        seen.defined = GetVSTDeviceDefs()->FindForPort(kPlayerPort) != nullptr;
        const ui::ShownMenu menu = rightClick(0);
        const auto keys = PopupOf(menu, "键开关"), controllers = PopupOf(menu, "控制器");
        seen.keys = Texts(keys);
        // Starts at 1 because each step looks at the item before it.
        for (std::size_t i = 1; i < menu.items.size(); ++i)
            if (fw::ToUtf8(menu.items[i].text) == "键开关")
                seen.afterSeparator = (menu.items[i - 1].flags & MF_SEPARATOR) != 0;
        seen.controllers = Texts(controllers);
        // Guards the indexing below: keys[2] needs three entries. Returning here leaves the later
        // fields at their defaults, and their checks fail.
        if (keys.size() < 3 || controllers.size() < 2) return;
        // These ids come from one menu and answer two later ones, so an entry must keep its id
        // from one right click to the next.
        seen.tremoloId = keys[2].id;
        seen.legatoId = controllers[0].id;

        // Taken after the device and voice name are set, so the comparison covers just the two
        // expressions and their undo.
        const auto before = AllRuns(score);
        const int undos = doc->GetUndoCount(), position = doc->GetUndoPosition();
        rightClick(seen.tremoloId);
        rightClick(seen.legatoId);
        seen.undos = doc->GetUndoCount() - undos;
        CTrkBar* tb = score.GetTrkBar(0, 1);
        // Type code 255 ends the run. Removed items can still lie in it, so they are skipped.
        for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
            if (i->IsRemoved() || i->TypeCode() != CExpression::kType) continue;
            CExpression* e = CExpression::Of(i);
            seen.texts.emplace_back(e->GetText());
            // The key switch is the expression with playback and gives a pitch, 33 for Tremolo.
            // The other gives a controller and value, 68 and 0 for Legato.
            if (e->HasPlayback()) seen.keySwitch = e->GetKeySwitchPitch();
            else e->GetPlayPair(&seen.controller, &seen.value);
        }
        fw::ChooseFromMenuBar(frame, 57643);  // undo
        // Two expressions made two entries, so two undos bring the position back and `undosAfter`
        // to 0.
        fw::ChooseFromMenuBar(frame, 57643);
        ui::RunUntilIdle();
        seen.undosAfter = doc->GetUndoPosition() - position;
        // The walk yields the texts in run order, so sorting makes the comparison independent of
        // where each expression was inserted.
        std::sort(seen.texts.begin(), seen.texts.end());
        seen.sameAfterUndo = AllRuns(score) == before;
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.plainKeys.empty());
    ASSERT_TRUE(seen.defined);
    EXPECT_TRUE(seen.afterSeparator);
    EXPECT_EQ(seen.keys, (std::vector<std::string>{"Sustain", "Legato", "Tremolo"}));
    EXPECT_EQ(seen.controllers, (std::vector<std::string>{"68. Legato", "11. Own Volume"}));
    EXPECT_EQ(seen.undos, 2);
    // The controller's number is part of the menu entry only: "68. Legato" prints as "Legato".
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"Legato", "Tremolo"}));
    EXPECT_EQ(seen.keySwitch, 33);
    EXPECT_EQ(seen.controller, 68);
    EXPECT_EQ(seen.value, 0);
    EXPECT_EQ(seen.undosAfter, 0);
    EXPECT_TRUE(seen.sameAfterUndo);
}
