// The current tool through the running main frame: clicks on the palettes and the main tool bar
// and typed keys, and the tool record they leave; palette recoding and mark codes; the bar ids;
// the tool buttons' click and hold; the pen pop-ups; documents and the hide-all command; the text
// style bar; the tuplet dialog; a Ctrl-click's document command run once.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "chrome/MidiDataBox.h"
#include "chrome/PalettePopups.h"
#include "chrome/StyleBar.h"
#include "chrome/ToolBox.h"
#include "chrome/TupletDlg.h"
#include "framework/Menu.h"
#include "framework/Dialog.h"
#include "framework/Globals.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/TextTask.h"
#include "model/DocumentStandIns.h"
#include "model/EditTask.h"
#include "model/TaskMakers.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "model/ZelDoc.h"
#include "libraries/Library.h"
#include "platform/Numeric.h"
#include "platform/StdArray.h"
#include "support/TempHome.h"
#include "support/PaletteClick.h"
#include "support/RunningApp.h"
#include "view/BendBracketHarpTools.h"
#include "view/ToolState.h"

namespace {

using namespace fw::uitest;

using PaletteApp = testsupport::RunningApp;

// Every test here hands its body to Run, which brings the whole program up, calls the body while
// the main frame is live, and then shuts down. Input goes in as mouse, key and command messages,
// and the checks read the globals those messages change, chiefly g_toolState.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Globals are reset on both sides of a test, so neither what a test changed nor what ran
        // before it reaches the next one.
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override {
        // Tests put their own recorders here, and those hold references to vectors local to the
        // test. The plain forwarding to the document goes back in before anything can call a
        // recorder whose vector is gone.
        PaletteDocumentCommand() = [](CZelDoc& doc, int id) { doc.OnCommandRange(id); };
        fw::ResetAllGlobals();
    }
    // Runs the program's start-up, the body with the main frame up and a new score active, and
    // the shutdown.
    void Run(const std::function<void()>& body) {
        PaletteApp app;
        // AfxWinMain calls this while the program runs and returns before Run does, so capturing
        // app and body by reference is sound. An ASSERT in here leaves only this lambda: the body
        // is skipped, but the shutdown still takes place.
        app.whileRunning = [&] {
            Session session;
            CZelDoc* doc = app.NewDocument();
            ASSERT_NE(doc, nullptr);
            app.SetActiveDocument(doc);
            RunUntilIdle();
            body();
        };
        // AfxWinMain takes char**, so the name is a writable array rather than a literal, and the
        // list ends with a null as argv does by convention.
        char arg0[] = "zelmarin";
        char* argv[] = {arg0, nullptr};
        AfxWinMain(app, 1, argv);
        // Catches a start-up that failed. The body would then never have run, and its expectations
        // could not have failed by themselves.
        ASSERT_TRUE(app.started);
    }

    static void ClickPalette(int palette, int index, UINT mods = kNone, int clicks = 1) {
        testsupport::ClickPalette(palette, index, mods, clicks);
    }
    // Keys go to the main frame, not to a palette, so they take the program's own key handling.
    // Messages are drained before returning, so the caller can read the tool record on the next
    // line.
    static void Keys(const char* text) {
        Type(g_app.mainFrame, text);
        RunUntilIdle();
    }
    // The notes palette back at its first state: the quarter note, the select tool.
    static void StartAgain() {
        // The current choice lives in three places that must agree: the palette's buttons and
        // current index, the tool record, and the main tool bar. The record is cleared whole,
        // which drops dots, tuplet, grace and accidental, and then gets back the two values that
        // do not start at zero.
        CNoteTools& notes = NoteTools();
        notes.ClearButtons();
        notes.current = 3;
        g_toolState = ToolState{};
        g_toolState.value = 3;
        g_toolState.tool = 800;
        // The remembered tool is forgotten before the select tool is chosen. Choosing the select
        // tool while it is current can go back to the earlier tool, as ToolKeysSelectAndGoBack
        // shows with key C, and a case must not inherit that tool from the one before.
        g_app.mainToolBar->previousTool = -1;
        g_app.mainToolBar->SelectTool(800);
    }
    // The button is looked up by its tool number, so the order of the bar does not matter. The
    // ASSERT leaves only this helper; the calling test goes on to its own checks.
    static void ClickToolButton(int tool) {
        CToolBtn* b = g_app.mainToolBar->FindButton(tool);
        ASSERT_NE(b, nullptr);
        Click(b, 12, 12);
        RunUntilIdle();
    }

    testsupport::TempHome home;
};

// --- the notes palette: clicks and keys ---------------------------------------------------------

struct Step {
    // The kind decides how value is read: {'c', 8} would be palette button 8, while {'k', '8'} is
    // the character 8.
    char kind;  // 'c' a click on a notes-palette button, 'k' a typed key
    int value;
};
// What the tool record must hold after the last step. Two things are left out because the loop
// derives them: the tool itself, and the tuplet's space, which is 2 with a tuplet and 0 without.
struct Expect {
    int value, subTool, button, dots, tuplet, grace, accidental, courtesy;
};
struct NoteCase {
    const char* what;
    bool sticky;
    std::vector<Step> steps;
    Expect expect;
};

TEST_F(PaletteTest, ClicksAndKeysOnTheNotesPaletteLeaveTheNoteEntryChoices) {
    // An accidental shows up in one of two ways. Sticky, it waits in the accidental field and the
    // note value stays: the eighth and then the sharp give value 4, accidental 1. Not sticky, it
    // becomes the tool: value is the palette index 22, subTool 921, and button the accidental's
    // code 1. The reminder flat, index 28, gives the flat's code 2 with courtesy 1.
    const NoteCase cases[] = {
        {"the dot twice: no dot", false, {{'c', 10}, {'c', 10}}, {3, 903, 3, 0, 0, 0, 0, 0}},
        {"the dot, then the double dot: two dots", false, {{'c', 10}, {'c', 21}}, {3, 903, 3, 2, 0, 0, 0, 0}},
        {"the triple dot: three dots", false, {{'c', 32}}, {3, 903, 3, 3, 0, 0, 0, 0}},
        {"the tuplet: three in the time of two", false, {{'c', 9}}, {3, 903, 3, 0, 3, 0, 0, 0}},
        {"a dot clears the tuplet", false, {{'c', 9}, {'c', 10}}, {3, 903, 3, 1, 0, 0, 0, 0}},
        {"the sharp, then the dot: the dotted quarter", false, {{'c', 22}, {'c', 10}}, {3, 903, 3, 1, 0, 0, 0, 0}},
        {"grace on the quarter rest: the quarter note", false, {{'c', 14}, {'c', 20}}, {3, 903, 3, 0, 0, 1, 0, 0}},
        {"a new value ends grace and dots", false, {{'c', 20}, {'c', 10}, {'c', 5}}, {5, 903, 5, 0, 0, 0, 0, 0}},
        {"sticky: the eighth, then the sharp waits for the next note", true, {{'c', 4}, {'c', 22}},
         {4, 903, 4, 0, 0, 0, 1, 0}},
        {"sticky: the sharp again takes it back", true, {{'c', 4}, {'c', 22}, {'c', 22}}, {4, 903, 4, 0, 0, 0, 0, 0}},
        {"sticky: the flat after the sharp replaces it", true, {{'c', 4}, {'c', 22}, {'c', 23}},
         {4, 903, 4, 0, 0, 0, 2, 0}},
        {"not sticky: the sharp is the accidental tool", false, {{'c', 22}}, {22, 921, 1, 0, 0, 0, 0, 0}},
        {"the reminder flat: code 2 in parentheses", false, {{'c', 28}}, {28, 921, 2, 0, 0, 0, 0, 1}},
        {"the reminder double sharp carries the other command", false, {{'c', 30}}, {30, 921, 4, 0, 0, 0, 0, 1}},
        {"key R on the quarter: the quarter rest", false, {{'k', 'R'}}, {14, 922, 14, 0, 0, 0, 0, 0}},
        {"key R twice: the quarter note again", false, {{'k', 'r'}, {'k', 'R'}}, {3, 903, 3, 0, 0, 0, 0, 0}},
        {"keys 8 and .: the dotted eighth", false, {{'k', '8'}, {'k', '.'}}, {4, 903, 4, 1, 0, 0, 0, 0}},
        {"key 0: the double whole note", false, {{'k', '0'}}, {0, 903, 0, 0, 0, 0, 0, 0}},
        {"key 5: the 32nd", false, {{'k', '5'}}, {6, 903, 6, 0, 0, 0, 0, 0}},
        {"key T: the tuplet", false, {{'k', 'T'}}, {3, 903, 3, 0, 3, 0, 0, 0}},
        {"key N: the natural", false, {{'k', 'n'}}, {24, 921, 3, 0, 0, 0, 0, 0}},
        {"key G: grace", false, {{'k', 'G'}}, {3, 903, 3, 0, 0, 1, 0, 0}},
        {"key 7 is no key: the select tool stays", false, {{'k', '7'}}, {3, 0, 0, 0, 0, 0, 0, 0}},
    };
    // All cases share one run of the program, so each has to set the preference and the starting
    // state for itself.
    Run([&] {
        for (const NoteCase& c : cases) {
            SCOPED_TRACE(c.what);
            // Written for the plain cases too, since a sticky case would otherwise leave the
            // preference on for those after it.
            g_preferences.SetByte(Preferences::kAccidentalSticky, c.sticky ? 1 : 0);
            StartAgain();
            for (const Step& s : c.steps) {
                if (s.kind == 'c') {
                    ClickPalette(kNotesPalette, s.value);
                } else {
                    const char text[2] = {char(s.value), 0};
                    Keys(text);
                }
            }
            const ToolState& t = g_toolState;
            // Only the key 7 case expects the select tool. Its first step holds the character code
            // 55, which cannot be mistaken for a click, as the notes palette has 33 buttons.
            EXPECT_EQ(t.tool, c.steps.front().value == '7' ? 800 : 903);
            EXPECT_EQ(t.value, c.expect.value);
            EXPECT_EQ(t.subTool, c.expect.subTool);
            EXPECT_EQ(t.button, c.expect.button);
            EXPECT_EQ(t.dots, c.expect.dots);
            EXPECT_EQ(t.tupletNumber, c.expect.tuplet);
            EXPECT_EQ(t.tupletSpace, c.expect.tuplet ? 2 : 0);
            EXPECT_EQ(t.grace, c.expect.grace);
            EXPECT_EQ(t.accidental, c.expect.accidental);
            EXPECT_EQ(t.courtesy, c.expect.courtesy);
            // The palette checks what the record holds.
            if (t.tool != 903) continue;
            EXPECT_TRUE(NoteTools().IsPaletteButtonChecked(NoteTools().current));
            // The dot button stands for exactly one dot: with two or three dots it must show
            // unchecked, although dots is not zero.
            EXPECT_EQ(NoteTools().IsPaletteButtonChecked(CNoteTools::kDot), t.dots == 1);
        }
    });
}

TEST_F(PaletteTest, KeyPFloatsTheNotesPaletteAtThePointer) {
    Run([&] {
        CToolBox& notes = Palette(kNotesPalette);
        // The palette is hidden first, so that finding it shown later can only be the work of the
        // key.
        notes.Hide();
        RunUntilIdle();
        ASSERT_FALSE(notes.IsShown());
        // The pointer must be in place before the key is typed, because the palette is placed
        // around the pointer's position at that moment.
        Move(g_app.mainFrame, 400, 300);
        Keys("P");
        EXPECT_TRUE(notes.IsShown());
        // The move was given in the frame's client coordinates and GetWindowRect answers in screen
        // coordinates, so the point is converted before the two are compared. The palette is
        // centred on it, within 12 pixels.
        POINT pointer{400, 300};
        g_app.mainFrame->ClientToScreen(&pointer);
        RECT r;
        notes.GetWindowRect(&r);
        EXPECT_NEAR((r.left + r.right) / 2, pointer.x, 12);
        EXPECT_NEAR((r.top + r.bottom) / 2, pointer.y, 12);
        EXPECT_EQ(g_toolState.value, 3) << "the key chooses nothing";
    });
}

// --- every palette's choice: the recoded button and the mark code -------------------------------

TEST_F(PaletteTest, EachPaletteChoiceRecodesItsButtonAndGivesItsMarkCode) {
    // Index, recorded button and mark code differ by palette. The guitar palette goes in groups of
    // eight: index 23 is 23 / 8 = 2, so button 232, with remainder 7 as subTool. Articulations add
    // 15, so index 33 gives button 48, whose code is 49 because 48 belongs to the open string.
    // Expressions subtract 1, as index 0 is a scroll button, and jazz adds 70.
    const struct {
        int palette, index, tool, button, subTool, code, subCode;
    } cases[] = {
        {kGroupsPalette, 4, 905, 4, 0, 4, 0},
        {kOrnamentsPalette, 0, 906, 0, 0, 0, 0},
        {kOrnamentsPalette, 6, 906, 6, 0, 6, 0},
        {kOrnamentsPalette, 7, 906, 7, 0, 48, 0},     // the open string
        {kOrnamentsPalette, 8, 906, 8, 0, 7, 0},      // finger 1 follows the turn
        {kOrnamentsPalette, 15, 906, 15, 0, 14, 0},
        {kArticulationsPalette, 0, 908, 15, 0, 15, 0},
        {kArticulationsPalette, 32, 908, 47, 0, 47, 0},
        {kArticulationsPalette, 33, 908, 48, 0, 49, 0},  // legato-dot steps over the open string
        {kHeadsPalette, 21, 907, 21, 0, 21, 0},
        {kTablaturePalette, 25, 912, 25, 0, 25, 0},
        {kGuitarPalette, 0, 918, 230, 0, 230, 0},
        {kGuitarPalette, 7, 918, 230, 7, 230, 7},
        {kGuitarPalette, 8, 918, 231, 0, 231, 0},
        {kGuitarPalette, 23, 918, 232, 7, 232, 7},
        {kGuitarPalette, 24, 918, 233, 0, 233, 0},
        {kGuitarPalette, 25, 918, 233, 1, 233, 1},
        {kJazzPalette, 0, 911, 70, 0, 70, 0},
        {kJazzPalette, 11, 911, 81, 0, 81, 0},
        {kDynamicsPalette, 19, 904, 19, 0, 19, 0},
        {kTextPalette, 4, 913, 4, 0, 4, 0},
        {kExpressionsPalette, 1, 919, 0, 0, 0, 0},
        {kExpressionsPalette, 16, 919, 15, 0, 15, 0},
        {kGraphicsPalette, 5, 909, 5, 0, 5, 0},
        {kGraphicsPalette, 6, 909, 6, 0, 250, 0},  // marker text
        {kClefsPalette, 8, 914, 8, 0, 8, 0},
        {kStavesPalette, 11, 915, 11, 0, 11, 0},
        {kBarlinesPalette, 9, 916, 9, 0, 9, 0},
        {kDrumsPalette, 3, 923, 3, 0, 3, 0},
    };
    Run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(GetPaletteDef(c.palette).name) + " " + std::to_string(c.index));
            // The button's command goes through the frame's command routing.
            const int command = int(Palette(c.palette).GetItemID(c.index));
            // SendMessage returns only after the command has been handled, so the tool record can
            // be read at once without draining the queue.
            g_app.mainFrame->SendMessage(WM_COMMAND, WPARAM(command), 0);
            EXPECT_EQ(g_toolState.tool, c.tool);
            EXPECT_EQ(g_toolState.button, c.button);
            EXPECT_EQ(g_toolState.subTool, c.subTool);
            // Both start at -1, a value no row expects, so a call that left them unset would fail
            // the comparison.
            int code = -1, sub = -1;
            GetToolMarkCode(&code, &sub);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(sub, c.subCode);
        }
        // Every button of every palette but the notes: its command makes the palette's tool
        // current with that button chosen and checked, and the other palettes' unchecked.
        for (int p = kGroupsPalette; p < kPaletteCount; ++p) {
            CToolBox& box = Palette(p);
            for (int i = 0; i < box.count; ++i) {
                // The first and last buttons of the expression palette scroll its list and choose
                // no tool.
                if (p == kExpressionsPalette && (i == 0 || i == box.count - 1)) continue;
                SCOPED_TRACE(std::string(GetPaletteDef(p).name) + " button " + std::to_string(i));
                g_app.mainFrame->SendMessage(WM_COMMAND, WPARAM(box.GetItemID(i)), 0);
                EXPECT_EQ(g_toolState.tool, GetPaletteDef(p).toolId);
                EXPECT_EQ(box.current, i);
                EXPECT_TRUE(box.IsPaletteButtonChecked(i));
                // The notes palette keeps its current index while another tool is active, so a
                // button must show checked only if its palette's tool is the current one as well.
                EXPECT_FALSE(NoteTools().IsPaletteButtonChecked(NoteTools().current));
            }
        }
    });
}

// --- the bars ---------------------------------------------------------------------------------

TEST_F(PaletteTest, TheBarsTakeTheirIdsInTheOrderOfCreation) {
    Run([&] {
        CFrameWnd* frame = g_app.mainFrame;
        EXPECT_EQ(frame->GetControlBar(59424), g_app.stdToolBar);
        EXPECT_EQ(frame->GetControlBar(59425), g_app.mainToolBar);
        // The palettes up to the barlines take consecutive ids from 59426. The drums palette is
        // outside this run: it is created after the transport, the style bar and the MIDI data
        // box, and so gets 59444.
        for (int i = kNotesPalette; i <= kBarlinesPalette; ++i)
            EXPECT_EQ(frame->GetControlBar(UINT(59426 + i)), &Palette(i)) << GetPaletteDef(i).name;
        EXPECT_EQ(frame->GetControlBar(59441), g_app.transport);
        EXPECT_EQ(frame->GetControlBar(59442), &StyleBarObject());
        EXPECT_EQ(frame->GetControlBar(59443), &MidiDataBoxObject());
        EXPECT_EQ(frame->GetControlBar(59444), &Palette(kDrumsPalette));
        // The palettes start hidden, with the quarter note, the tie and the first expression.
        for (int i = 0; i < kPaletteCount; ++i) EXPECT_FALSE(Palette(i).IsShown()) << GetPaletteDef(i).name;
        EXPECT_EQ(NoteTools().current, 3);
        EXPECT_EQ(Palette(kGroupsPalette).current, 1);
        EXPECT_EQ(ExprTools().current, 1);
        EXPECT_EQ(g_toolState.tool, 800);
        EXPECT_EQ(g_toolState.value, 3);
        EXPECT_EQ(Palette(kNotesPalette).count, 33);
        // Buttons 30 and 31 carry each other's command, 1031 and 1030. A notes command therefore
        // cannot be worked out as a base plus the index; GetItemID has to be asked.
        EXPECT_EQ(Palette(kNotesPalette).GetItemID(30), 1031u);
        EXPECT_EQ(Palette(kNotesPalette).GetItemID(31), 1030u);
    });
}

TEST_F(PaletteTest, ToolKeysSelectAndGoBack) {
    Run([&] {
        StartAgain();
        // The notes tool is chosen first so that the select tool has an earlier tool to go back
        // to. The key is then tried in both cases, C and c.
        ClickToolButton(903);
        EXPECT_EQ(g_toolState.tool, 903);
        Keys("C");
        EXPECT_EQ(g_toolState.tool, 800);
        Keys("c");
        EXPECT_EQ(g_toolState.tool, 903) << "the select tool again returns to the notes";
        Keys("C");
        EXPECT_EQ(g_toolState.tool, 800);
        // Only the first pair names its type. The list's element type is deduced from it, and the
        // bare braces after it are converted to that type.
        for (auto [key, tool] : {std::pair<const char*, int>{"E", 801}, {"H", 803}, {"Z", 804}, {"B", 805}}) {
            Keys(key);
            EXPECT_EQ(g_toolState.tool, tool) << key;
        }
    });
}

TEST_F(PaletteTest, AQuickClickSelectsTheToolAndAHeldOneOpensThePalette) {
    Run([&] {
        StartAgain();
        // Another tool is made current first, so the click on the notes button that follows has a
        // real change to show.
        ClickToolButton(801);
        EXPECT_EQ(g_toolState.tool, 801);
        ClickToolButton(903);
        EXPECT_EQ(g_toolState.tool, 903);
        EXPECT_EQ(g_toolState.value, 3) << "a quick click opens nothing";

        // Held: the notes pop-up opens under the button; the 16th is chosen in it.
        CToolBtn* notesButton = g_app.mainToolBar->FindButton(903);
        bool opened = false;
        // The pop-up opens only after the button has been held for a while, so its opening is
        // polled for. If it never opens, the button is released at the deadline and the test fails
        // on opened instead of waiting forever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // This has to be a std::function because the step queues itself again by name. It captures
        // the locals by reference, which holds because RunUntilIdle works the queue off before
        // they go out of scope.
        std::function<void()> chooseWhenOpen = [&] {
            CPopup* popup = g_chrome.palettePopup;
            if (!popup) {
                if (std::chrono::steady_clock::now() > deadline) return Release(notesButton, 12, 12);
                Tick();
                Call(chooseWhenOpen);
                return;
            }
            opened = true;
            // GetCellRect leaves out the pop-up's border, so kInset is added to both coordinates
            // to get a point in the pop-up's client area. Cell 5 must give note value 5.
            RECT cell;
            popup->GetCellRect(5, &cell);
            const int x = (cell.left + cell.right) / 2 + CPopup::kInset, y = (cell.top + cell.bottom) / 2 + CPopup::kInset;
            Move(popup, x - 1, y);
            Move(popup, x, y);
            // The press went to the tool button, but the release goes to the pop-up, as when the
            // mouse is dragged into it with the button held down.
            Release(popup, x, y);
        };
        Press(notesButton, 12, 12);
        Call(chooseWhenOpen);
        RunUntilIdle();
        EXPECT_TRUE(opened);
        EXPECT_EQ(g_toolState.tool, 903);
        EXPECT_EQ(g_toolState.value, 5);
        EXPECT_EQ(NoteTools().current, 5);
    });
}

TEST_F(PaletteTest, TheNotesPopupDraggedOffFloatsThePaletteWhereDropped) {
    Run([&] {
        StartAgain();
        CToolBox& notes = Palette(kNotesPalette);
        ASSERT_FALSE(notes.IsShown());
        CToolBtn* notesButton = g_app.mainToolBar->FindButton(903);
        POINT drop{};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::function<void()> dragWhenOpen = [&] {
            CPopup* popup = g_chrome.palettePopup;
            if (!popup) {
                if (std::chrono::steady_clock::now() > deadline) return Release(notesButton, 12, 12);
                Tick();
                Call(dragWhenOpen);
                return;
            }
            RECT client;
            popup->GetClientRect(&client);
            // A point well outside the pop-up, 200 pixels right of and 150 below its lower right
            // corner, so the release counts as dragging it off and not as choosing a cell.
            const int x = client.right + 200, y = client.bottom + 150;
            Move(popup, x - 40, y - 40);
            Move(popup, x, y);
            // The conversion is queued between the last move and the release, while the pop-up is
            // still there to convert with. popup, x and y are captured by value because this step
            // will have returned by the time the queued call runs; drop belongs to the test and is
            // filled by reference.
            Call([&, popup, x, y] {
                drop = POINT{x, y};
                popup->ClientToScreen(&drop);
            });
            Release(popup, x, y);
        };
        Press(notesButton, 12, 12);
        Call(dragWhenOpen);
        RunUntilIdle();
        EXPECT_TRUE(notes.IsShown());
        RECT r;
        notes.GetWindowRect(&r);
        // A dropped palette has its top left corner at the drop point, unlike one floated with key
        // P, which is centred on the pointer.
        EXPECT_NEAR(r.left, drop.x, 2);
        EXPECT_NEAR(r.top, drop.y, 2);
        EXPECT_EQ(g_toolState.value, 3) << "the note value is kept";
    });
}

TEST_F(PaletteTest, AQuickClickOnVibratoSelectsItWithoutTheShapeChooser) {
    Run([&] {
        // A shape other than zero is stored first, so that a chooser changing or clearing it would
        // be noticed. Button 23 is the eighth of its group of eight, hence button 232 with subTool
        // 7.
        g_toolDefaults.vibratoShape = 2;
        ClickPalette(kGuitarPalette, 23);
        EXPECT_EQ(g_toolState.tool, 918);
        EXPECT_EQ(Palette(kGuitarPalette).current, 23);
        EXPECT_EQ(g_toolState.button, 232);
        EXPECT_EQ(g_toolState.subTool, 7);
        EXPECT_EQ(g_toolDefaults.vibratoShape, 2);
        EXPECT_EQ(ForcedEnds(), 0);
    });
}

// --- the graphics palette's pen pop-ups ---------------------------------------------------------

TEST_F(PaletteTest, PenChoicesStoreTheirDefaultsAndGoToTheDocument) {
    std::vector<int> commands;
    // The recorder takes the place of the forwarding to the document, so the commands are seen
    // here and the score does not receive them.
    PaletteDocumentCommand() = [&](CZelDoc&, int id) { commands.push_back(id); };
    Run([&] {
        // Each command is a base for its button plus the cell: line widths start at 4810, so cell
        // 2 sends 4812 and cell 11 sends 4821. What is stored is the cell itself for styles and
        // fill, but a width looked up by cell for lines: cell 2 gives 10, cell 4 gives 20 and cell
        // 11 gives 160.
        const struct {
            int button, cell, command, stored;
            // A pointer to member lets one table name a different field of g_toolDefaults in each
            // row.
            std::int16_t ToolDefaults::*global;
        } cases[] = {
            {8, 2, 4812, 10, &ToolDefaults::lineWidth},  {8, 4, 4814, 20, &ToolDefaults::lineWidth},
            {8, 11, 4821, 160, &ToolDefaults::lineWidth}, {10, 3, 4835, 3, &ToolDefaults::arrowStyle},
            {7, 1, 4802, 1, &ToolDefaults::lineStyle},   {9, 1, 4831, 1, &ToolDefaults::fillMode},
        };
        ASSERT_NE(g_app.mainToolBar->GetDocument(), nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.button) + " cell " + std::to_string(c.cell));
            commands.clear();
            ApplyPenChoice(c.button, c.cell);
            EXPECT_EQ(g_toolDefaults.*c.global, c.stored);
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0], c.command);
        }
        // Without a document only the global changes.
        commands.clear();
        // Only the tool bar loses its document; the score stays open. The choice must still be
        // stored, cell 5 as width 40, but there is nothing to send a command to.
        g_app.mainToolBar->SetDocument(nullptr);
        ApplyPenChoice(8, 5);
        EXPECT_EQ(g_toolDefaults.lineWidth, 40);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(PenWidthOfCell(0), 0);
        EXPECT_EQ(PenWidthOfCell(3), 15);
    });
}

// --- documents, the standard tool bar, hiding every palette -------------------------------------

TEST_F(PaletteTest, WithoutADocumentTheToolButtonsAndFileButtonsAreOff) {
    Run([&] {
        CMainToolBar& bar = *g_app.mainToolBar;
        ASSERT_NE(bar.GetDocument(), nullptr) << "the start-up score";
        std::vector<int> order = CMainToolBar::ButtonOrder();
        // The number of buttons is fixed first, so the 23 counted as off further down means every
        // tool button and not merely some.
        ASSERT_EQ(order.size(), 23u);
        bar.SetDocument(nullptr);
        int off = 0;
        for (int tool : order)
            if (!bar.FindButton(tool)->btnEnabled) ++off;
        EXPECT_EQ(off, 23);
        for (int command : {57603, 57635, 57634, 57637, 57607})
            EXPECT_FALSE(g_app.stdToolBar->FindButton(command)->btnEnabled) << command;
        EXPECT_TRUE(g_app.stdToolBar->FindButton(57600)->btnEnabled) << "New stays";
        EXPECT_TRUE(g_app.stdToolBar->FindButton(57601)->btnEnabled) << "Open stays";
        // The tool is compared with what it was before the click and not with a fixed number,
        // since all that matters is that a disabled button leaves it alone.
        const int before = g_toolState.tool;
        ClickToolButton(801);
        EXPECT_EQ(g_toolState.tool, before) << "a disabled button selects nothing";
    });
}

TEST_F(PaletteTest, HidingEveryPaletteAndShowingThemAgainRestoresThoseShown) {
    Run([&] {
        Palette(kNotesPalette).Show();
        Palette(kDynamicsPalette).Show();
        Palette(kDrumsPalette).Show();
        RunUntilIdle();
        // One command does both jobs: with any palette showing it remembers those shown and hides
        // them, and with none showing it brings the remembered ones back.
        g_app.mainFrame->SendMessage(WM_COMMAND, 37012, 0);
        RunUntilIdle();
        for (int i = 0; i < kPaletteCount; ++i) EXPECT_FALSE(Palette(i).IsShown()) << GetPaletteDef(i).name;
        g_app.mainFrame->SendMessage(WM_COMMAND, 37012, 0);
        RunUntilIdle();
        for (int i = 0; i < kPaletteCount; ++i)
            EXPECT_EQ(Palette(i).IsShown(), i == kNotesPalette || i == kDynamicsPalette || i == kDrumsPalette)
                << GetPaletteDef(i).name;
        // From the Window menu: hidden; one palette shown by hand after that is hidden by the
        // next choice (a palette shows), and the choice after shows that one alone again.
        fw::ChooseFromMenuBar(g_app.mainFrame, 37012);
        RunUntilIdle();
        for (int i = 0; i < kPaletteCount; ++i) EXPECT_FALSE(Palette(i).IsShown()) << GetPaletteDef(i).name;
        Palette(kHeadsPalette).Show();
        RunUntilIdle();
        // A palette is showing, so this hides again and remembers the heads palette alone. The
        // earlier set of three is replaced, not added to, which the last loop checks.
        fw::ChooseFromMenuBar(g_app.mainFrame, 37012);
        RunUntilIdle();
        for (int i = 0; i < kPaletteCount; ++i) EXPECT_FALSE(Palette(i).IsShown()) << GetPaletteDef(i).name;
        fw::ChooseFromMenuBar(g_app.mainFrame, 37012);
        RunUntilIdle();
        for (int i = 0; i < kPaletteCount; ++i) EXPECT_EQ(Palette(i).IsShown(), i == kHeadsPalette) << GetPaletteDef(i).name;
    });
}

// --- a Ctrl-click with notes selected -----------------------------------------------------------

TEST_F(PaletteTest, ACtrlClickAppliesItsChoiceToTheSelectionOnce) {
    std::vector<int> commands;
    PaletteDocumentCommand() = [&](CZelDoc&, int id) { commands.push_back(id); };
    // The commands a Ctrl-click must send for each palette. Ornaments and articulations share
    // 4007, and the empty list for dynamics says that a Ctrl-click there sends nothing.
    const struct {
        int palette, index;
        std::vector<int> expect;
    } cases[] = {
        {kOrnamentsPalette, 3, {4007}},   {kArticulationsPalette, 9, {4007}}, {kHeadsPalette, 2, {4903}},
        {kTablaturePalette, 5, {4904}},   {kDrumsPalette, 4, {2904}},         {kDynamicsPalette, 3, {}},
    };
    Run([&] {
        CZelDoc* doc = g_app.mainToolBar->GetDocument();
        ASSERT_NE(doc, nullptr);
        // Only the count is set and no notes are really selected. That is enough here because the
        // recorder stops the commands before they could act on notes.
        doc->GetSelection()->noteCount = 2;
        for (const auto& c : cases) {
            SCOPED_TRACE(GetPaletteDef(c.palette).name);
            commands.clear();
            ClickPalette(c.palette, c.index, kCtrl);
            EXPECT_EQ(commands, c.expect);
            commands.clear();
            ClickPalette(c.palette, c.index);
            EXPECT_TRUE(commands.empty()) << "without Ctrl only the tool changes";
        }
        // A pending accidental reaches the add-accidental command once, its code for the
        // command's time.
        g_preferences.SetByte(Preferences::kAccidentalSticky, 1);
        StartAgain();
        ClickPalette(kNotesPalette, 3);
        int codeSeen = -1;
        // This recorder also reads the button during the command. The accidental's code is in the
        // record only for that time: the flat, index 23, must be seen as 2, and afterwards the
        // quarter note's 3 must be back.
        PaletteDocumentCommand() = [&](CZelDoc&, int id) {
            commands.push_back(id);
            codeSeen = g_toolState.button;
        };
        commands.clear();
        ClickPalette(kNotesPalette, 23, kCtrl);
        EXPECT_EQ(commands, std::vector<int>{4000});
        EXPECT_EQ(codeSeen, 2);
        EXPECT_EQ(g_toolState.button, 3) << "the button is given back";
        // Without notes in the selection nothing applies.
        doc->GetSelection()->noteCount = 0;
        commands.clear();
        ClickPalette(kOrnamentsPalette, 1, kCtrl);
        EXPECT_TRUE(commands.empty());
    });
}

// A bend kind of the guitar palette with Ctrl and notes selected runs the bend operation over
// the selection at once, with the kind (a vibrato's with the shape chosen for it).
TEST_F(PaletteTest, ACtrlClickOnABendKindBendsTheSelectedNotes) {
    // Takes the place of the bend task and notes the argument it was given. It is read in Prepare
    // and not in the constructor, because the argument is not passed at construction. Prepare
    // returns false, so no bend is carried out.
    struct Seen : CCruise {
        explicit Seen(std::vector<std::pair<std::string, int>>* made) : made(made) {}
        bool Prepare() override {
            made->push_back({"CAddBendTask", argument});
            return false;
        }
        std::vector<std::pair<std::string, int>>* made;
    };
    std::vector<std::pair<std::string, int>> made;
    // Only the bend task is replaced; for any other name the override answers null.
    TaskMakerOverride() = [&](const std::string& name, CZelDoc&) -> CScoreTask* {
        return name == "CAddBendTask" ? new Seen(&made) : nullptr;
    };
    Run([&] {
        CZelDoc* doc = g_app.mainToolBar->GetDocument();
        ASSERT_NE(doc, nullptr);
        doc->GetSelection()->noteCount = 3;
        // The bend kinds start at index 16, so 16 + 3 is kind 3, the argument expected first.
        ClickPalette(kGuitarPalette, 16 + 3, kCtrl);
        // The vibrato button waits for a held press before it acts: its kind is asked directly.
        g_toolState.button = CBendTool::kBendButton;
        // The second expected argument, 9, comes from this kind with shape 2: the vibrato button's
        // subTool is 7, and 7 + 2 = 9.
        g_toolState.subTool = CBendTool::kWaveKind;
        g_toolDefaults.vibratoShape = 2;
        EXPECT_TRUE(CBendTool::AddOverSelection(doc));
        ClickPalette(kGuitarPalette, 16 + 1);
        // Index 25 lies past the bend group, which ends at 23, so even with Ctrl and notes
        // selected it must not make a bend task.
        ClickPalette(kGuitarPalette, 25, kCtrl);
        doc->GetSelection()->noteCount = 0;
        ClickPalette(kGuitarPalette, 16 + 2, kCtrl);
    });
    // The override refers to made, a local of this test, and the fixture's TearDown does not clear
    // it, so it is removed here.
    TaskMakerOverride() = nullptr;
    const std::vector<std::pair<std::string, int>> expect = {{"CAddBendTask", 3}, {"CAddBendTask", 9}};
    EXPECT_EQ(made, expect) << "a bend and a vibrato; nothing without Ctrl, for a barre or with no notes";
}

// --- the expression palette ------------------------------------------------------------------

// A library of n expressions "e0", "e1" ... (text at offset 16 of each 128-byte entry).
class TestExprLib : public CLibrary {
public:
    explicit TestExprLib(int n) {
        // The entry size is set before the first Add, since the array has to know that each item
        // is a block of 128 bytes.
        items->SetElemSize(128);
        for (int i = 0; i < n; ++i) {
            // The whole entry starts as zeros, and the name may take up bytes 16 to 47, its ending
            // zero included.
            char entry[128] = {};
            std::snprintf(entry + 16, 32, "e%d", i);
            items->Add(entry);
        }
    }
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
};

TEST_F(PaletteTest, ExpressionScrollingStopsAtTheEndsOfTheLibrary) {
    // The library is made outside Run so that it outlives the program's shutdown. The palette
    // reaches it through a plain pointer, and the earlier library is put back at the end of the
    // body.
    TestExprLib lib(20);
    Run([&] {
        CLibrary* kept = ExpressionLibrary();
        ExpressionLibrary() = &lib;
        CExprTools& expr = ExprTools();
        expr.Show();
        RunUntilIdle();
        Move(&expr, 1, 1);
        RunUntilIdle();
        EXPECT_EQ(expr.GetToolTipText(1), "e0");
        // Held on a scroll button, the list moves until its end, then stays.
        auto hold = [&](int button, int until) {
            // The button's centre is taken once, before the press, and used again for the release,
            // so the release lands on the button that was pressed.
            const POINT c = expr.ButtonCentre(button);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::function<void()> releaseAtEnd = [&] {
                // Scrolling while held depends on time, so the step queues itself again until the
                // wanted first item is reached. The deadline releases the button anyway, and the
                // check after hold then fails instead of the test hanging.
                if (expr.firstItem != until && std::chrono::steady_clock::now() < deadline) {
                    Tick();
                    Call(releaseAtEnd);
                    return;
                }
                // A little longer held: no further move.
                Tick();
                Tick();
                Release(&expr, c.x, c.y);
            };
            Press(&expr, c.x, c.y);
            Call(releaseAtEnd);
            RunUntilIdle();
        };
        // The last button scrolls forward and button 0 back. With 20 items and 16 shown, the first
        // item can go no further than 20 - 16 = 4, and the last item button, 16, then shows item 4
        // + 15 = 19.
        hold(expr.count - 1, 4);
        EXPECT_EQ(expr.firstItem, 4) << "20 items, 16 shown";
        EXPECT_EQ(expr.GetToolTipText(16), "e19");
        // Scroll returns false when the list is already at that end and does not move.
        EXPECT_FALSE(expr.Scroll(1));
        hold(0, 0);
        EXPECT_EQ(expr.firstItem, 0);
        EXPECT_FALSE(expr.Scroll(-1));
        // An item chosen while scrolled is the library's index.
        ASSERT_TRUE(expr.Scroll(1));
        g_app.mainFrame->SendMessage(WM_COMMAND, WPARAM(expr.GetItemID(3)), 0);
        EXPECT_EQ(g_toolState.tool, 919);
        // Scrolled by one, button 3 shows item 1 + 3 - 1 = 3. Without the scroll it would be item
        // 2, so this tells the library's index from the button's.
        EXPECT_EQ(g_toolState.button, 3);
        ExpressionLibrary() = kept;
    });
}

// --- the text style bar -----------------------------------------------------------------------

TEST_F(PaletteTest, TheStyleBarFollowsItsTarget) {
    Run([&] {
        CStyleBar& bar = StyleBarObject();
        bar.Show();
        RunUntilIdle();
        bar.SetTarget(nullptr);
        for (const CPaneBtn& b : bar.buttons) EXPECT_FALSE(b.btnEnabled) << b.commandId;
        EXPECT_EQ(bar.sizeField.state, 2);
        // A size choice without a target changes nothing.
        bar.HandleCommand(CStyleBar::kFirstSize + 5);
        CTextTask text;
        text.font.face = 0;
        // 13 is not one of the sizes listed, so the field falls back to its last entry, 11. A
        // listed size selects its own entry, as 24 does entry 7 further down.
        text.font.size = 13;
        text.font.style = FontRef::kBold | FontRef::kUnderline;
        text.alignment = 1;
        bar.SetTarget(&text);
        EXPECT_EQ(bar.sizeField.current, 11) << "13 points: the last entry";
        for (const CPaneBtn& b : bar.buttons) EXPECT_TRUE(b.btnEnabled) << b.commandId;
        EXPECT_EQ(bar.buttons[0].state, 1) << "bold";
        EXPECT_EQ(bar.buttons[1].state, 0) << "italic";
        EXPECT_EQ(bar.buttons[2].state, 1) << "underline";
        EXPECT_EQ(bar.buttons[4].state, 1) << "centred";
        text.font.size = 24;
        // The text was changed directly, and the bar is not told of that: it shows the new size
        // only after UpdateControls reads its target again.
        bar.UpdateControls();
        EXPECT_EQ(bar.sizeField.current, 7);
        // A size chosen in the field goes to the text.
        bar.sizeField.SetCurrentItem(4);
        // The size command carries the entry number on top of kFirstSize, and the bar turns it
        // into points: entry 4 is 16.
        bar.HandleCommand(CStyleBar::kFirstSize + 4);
        EXPECT_EQ(text.font.size, 16);
        // Bold goes to the text's own command handling.
        Click(&bar.buttons[0], 12, 12);
        RunUntilIdle();
        // For bold only the command's arrival at the text is checked. The size, by contrast, was
        // written straight into the text's font.
        EXPECT_EQ(text.lastCommand, 2701);
        // Verse mode: the verse field on, the show toggle off; and back.
        bar.SetVerseMode(true);
        // State 0 is a field in use and 2 one that is off, the same 2 the size field shows without
        // a target.
        EXPECT_EQ(bar.verseField.state, 0);
        EXPECT_FALSE(bar.buttons[6].btnEnabled);
        bar.SetVerseMode(false);
        EXPECT_EQ(bar.verseField.state, 2);
        EXPECT_TRUE(bar.buttons[6].btnEnabled);
        // The text is a local of this body while the bar lives on until the shutdown, so the bar
        // must let go of it first.
        bar.SetTarget(nullptr);
    });
}

// --- the tuplet dialog --------------------------------------------------------------------------

TEST_F(PaletteTest, ADoubleClickOnTheTupletButtonRunsTheTupletDialog) {
    Run([&] {
        StartAgain();
        // The handler is set up before the click because the dialog is modal: the click does not
        // return until the dialog has been closed.
        OnNextModal([](CDialog& dlg) {
            auto& tuplet = static_cast<CStdDlg&>(dlg);
            // Five in the time of four differs from the three in two that a single click gives, so
            // the checks below can only pass with the dialog's values.
            tuplet.SetInt(CTupletDlg::kCount, 5);
            tuplet.SetInt(CTupletDlg::kSpace, 4);
            ClickControl(&dlg, IDOK);
        });
        ClickPalette(kNotesPalette, CNoteTools::kTuplet, kNone, 2);
        EXPECT_EQ(ModalsRun().size(), 1u);
        // The count above is an EXPECT, which does not stop the test, so back() is guarded against
        // an empty list.
        if (!ModalsRun().empty()) { EXPECT_EQ(ModalsRun().back(), 234u); }
        // The answer must reach two places: the default kept for later tuplets and the tool record
        // used for the next notes.
        EXPECT_EQ(g_tupletDefault.count, 5);
        EXPECT_EQ(g_tupletDefault.space, 4);
        EXPECT_EQ(g_toolState.tupletNumber, 5);
        EXPECT_EQ(g_toolState.tupletSpace, 4);
    });
}

}  // namespace
