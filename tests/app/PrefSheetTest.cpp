// The preferences sheet under scripted input: Cancel gives back every byte of the record (also
// what the font, folder, background and colour choices wrote at once) and the theme; the page
// shown last and the colour item chosen last come back; OK stores only the pages that were
// opened; each page's rules (backup interval, default device, middle C, the layout units and
// ranges, the library files, sync device, velocities, volume controller, texture); a field
// that holds no number keeps the sheet open there; and Options > 参数设置 in the running program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/PrefSheet.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "dialogs/ColorDlg.h"
#include "framework/CommonDialogs.h"
#include "framework/ControlBar.h"
#include "framework/Controls.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "platform/FileNames.h"
#include "platform/FontMap.h"
#include "libraries/Library.h"
#include "platform/Port.h"
#include "platform/RvqUtil.h"
#include "platform/StdDlgGlobals.h"
#include "platform/Theme.h"
#include "support/Bytes.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace ui = fw::uitest;
using P = Preferences;

namespace {

// A 24-bit picture file of w x h pixels of one colour (grey unless given).
testsupport::Bytes BitmapFile(int w, int h, COLORREF color = RGB(0x80, 0x80, 0x80)) {
    const int row = (w * 3 + 3) / 4 * 4;
    const std::uint32_t size = 54 + std::uint32_t(row * h);
    auto u32 = [](std::uint32_t v) {
        return testsupport::Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    };
    testsupport::Bytes out = testsupport::Cat({{'B', 'M'}, u32(size), u32(0), u32(54), u32(40), u32(std::uint32_t(w)),
                                               u32(std::uint32_t(h)), {1, 0, 24, 0}, u32(0), u32(std::uint32_t(row * h)),
                                               u32(2835), u32(2835), u32(0), u32(0)});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            out.insert(out.end(), {std::uint8_t(GetBValue(color)), std::uint8_t(GetGValue(color)), std::uint8_t(GetRValue(color))});
        out.resize(out.size() + std::size_t(row - w * 3), 0);
    }
    return out;
}

// A library file: its type tag (four characters), a version and some bytes.
testsupport::Bytes LibraryFile(const char (&tag)[5]) {
    return testsupport::Cat({testsupport::Text(tag), {16, 0, 0, 0, 0, 0, 0, 0}});
}

class PrefSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        InitDrawing();
        const char* data = std::getenv("ZEL_DATA_DIR");
        hadDataDir = data != nullptr;
        if (data) savedDataDir = data;
        // The program folder: a temporary one with a "Themes" folder of two pictures.
        ::setenv("ZEL_DATA_DIR", program.path().c_str(), 1);
        SetUpProgramFolder();
        std::filesystem::create_directories(program.path() + "/Themes");
        testsupport::WriteBytes(program.path() + "/Themes/Marble.bmp", BitmapFile(7, 5));
        testsupport::WriteBytes(program.path() + "/Themes/Wood.bmp", BitmapFile(9, 3));
        g_preferences.SetDefaults();
        g_preferences.SetDefaultFonts();
        g_preferences.ApplyTheme();
        session = std::make_unique<ui::Session>();
    }
    void TearDown() override {
        session.reset();
        if (hadDataDir) ::setenv("ZEL_DATA_DIR", savedDataDir.c_str(), 1);
        else ::unsetenv("ZEL_DATA_DIR");
        fw::ResetAllGlobals();
    }

    // Runs the sheet: `steps` queue the user's steps on the shown sheet, then `button` ends it.
    bool Run(const std::function<void(CPropertySheet&)>& steps, int button = IDOK) {
        ui::OnNextModal([steps, button](CDialog& d) {
            auto& sheet = dynamic_cast<CPropertySheet&>(d);
            if (steps) steps(sheet);
            ui::ClickControl(&d, button);
        });
        const bool ok = RunPreferencesSheet();
        ui::RunUntilIdle();
        return ok;
    }
    // Steps: show page i; act on the shown page.
    static void Tab(CPropertySheet& sheet, int i) { ui::ClickControl(&sheet, int(CPropertySheet::kFirstTab) + i); }
    static void Do(CPropertySheet& sheet, std::function<void(CPrefPage&)> act) {
        ui::Call([&sheet, act] { act(static_cast<CPrefPage&>(*sheet.GetActivePage())); });
    }
    static CComboBox& Combo(CPrefPage& page, int id) { return *static_cast<CComboBox*>(page.GetDlgItem(id)); }
    // A click on a button of a page, at once (inside a step, where new steps would come last).
    static void Press(CWnd& page, int id) { static_cast<CButton*>(page.GetDlgItem(id))->Click(); }

    testsupport::TempHome home;
    testsupport::TempDir program;
    std::string savedDataDir;
    bool hadDataDir = false;
    std::unique_ptr<ui::Session> session;
};

TEST_F(PrefSheetTest, CancelGivesBackEveryByteAndTheThemeAfterTheChoicesThatWroteAtOnce) {
    const Preferences before = g_preferences;
    const SIZE defaultPicture = g_theme.panelBitmap.GetSize();
    fw::commondialogtest::Script fonts;
    fonts.AnswerFont(GetFontList()->GetFaceName(1), 180, 1);
    fw::filedialogtest::Script folders;
    folders.Answer(home.root());
    bool backgroundTaken = false;
    const bool ok = Run(
        [&](CPropertySheet& sheet) {
            ui::ClickControl(sheet.GetActivePage(), CPrefPage::kBrowse);
            Tab(sheet, 2);
            Do(sheet, [](CPrefPage& page) { Press(page, CPrefPage::kFirstFontButton + 4); });
            Tab(sheet, 6);
            Do(sheet, [&](CPrefPage& page) {
                Combo(page, CPrefPage::kBackground).SetCurSel(1);
                page.SendMessage(WM_COMMAND, MAKEWPARAM(CPrefPage::kBackground, CBN_SELCHANGE), 0);
                backgroundTaken = g_theme.panelBitmap.GetSize().cx == 9;
                Press(page, 13);
                ui::OnNextModal([](CDialog& d) {
                    static_cast<CColorDlg&>(d).chosen = 40;
                    ui::ClickControl(&d, IDOK);
                });
                Press(page, CPrefPage::kSwatch);
            });
            ui::Call([&] {
                // Every choice reached the record before the sheet ended.
                EXPECT_STREQ(g_preferences.Text(P::kDefaultFolder), home.root().c_str());
                EXPECT_EQ(g_preferences.Font(6).size, 18);
                EXPECT_EQ(g_preferences.Font(7).size, 18) << "the track abbreviations' font follows the names'";
                EXPECT_STREQ(g_preferences.Text(P::kPanelBitmap), "Wood.bmp");
                EXPECT_STREQ(g_preferences.Text(P::kDockBitmap), "Wood.bmp");
                EXPECT_EQ(g_preferences.Byte(P::kSelectedItems), 40);
            });
        },
        IDCANCEL);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(backgroundTaken) << "the panels' picture follows the background at once";
    EXPECT_EQ(std::memcmp(g_preferences.bytes, before.bytes, P::kSize), 0);
    EXPECT_EQ(g_theme.panelBitmap.GetSize().cx, defaultPicture.cx) << "Cancel takes the record's theme again";
    EXPECT_EQ(g_draw.roleColors[9], before.Byte(P::kSelectedItems));

    // The sheet opens again on the colours page with the selected items' colour chosen.
    int shown = -1;
    bool itemChecked = false;
    Run(
        [&](CPropertySheet& sheet) {
            Do(sheet, [&](CPrefPage& page) {
                shown = sheet.GetActiveIndex();
                itemChecked = page.IsDlgButtonChecked(13) && !page.IsDlgButtonChecked(4);
            });
        },
        IDCANCEL);
    EXPECT_EQ(shown, 6);
    EXPECT_TRUE(itemChecked);
}

TEST_F(PrefSheetTest, OkStoresThePagesThatWereOpenedOnly) {
    // A staff distance that the page would show as 8 spaces and store as 960.
    g_preferences.SetWord(P::kEngraver + 2 * 2, 965);
    ASSERT_TRUE(Run([](CPropertySheet& sheet) { Do(sheet, [](CPrefPage& page) { page.CheckDlgButton(9, 0); }); }));
    EXPECT_EQ(g_preferences.Word(P::kEngraver + 2 * 2), 965) << "the score layout page was never opened";
    EXPECT_EQ(g_preferences.Byte(P::kDoubleBar), 0);
    ASSERT_TRUE(Run([](CPropertySheet& sheet) { Tab(sheet, 1); }));
    EXPECT_EQ(g_preferences.Word(P::kEngraver + 2 * 2), 960);
}

TEST_F(PrefSheetTest, TheGeneralPagesBackupIntervalDeviceAndMiddleC) {
    struct Case {
        const char* typed;
        int stored;
    };
    for (const Case& c : {Case{"0", 1}, Case{"", 1}, Case{"99", 60}, Case{"15", 15}}) {
        g_preferences.SetByte(P::kSaveMinutes, 5);
        Run([&](CPropertySheet& sheet) {
            Do(sheet, [&](CPrefPage& page) {
                page.CheckDlgButton(CPrefPage::kAutoSave, 1);
                page.SetDlgItemText(CPrefPage::kSaveMinutes, c.typed);
            });
        });
        EXPECT_EQ(g_preferences.Byte(P::kSaveMinutes), c.stored) << '"' << c.typed << '"';
    }
    // Without automatic backup the interval is not read.
    Run([](CPropertySheet& sheet) {
        Do(sheet, [](CPrefPage& page) {
            page.CheckDlgButton(CPrefPage::kAutoSave, 0);
            page.SetDlgItemText(CPrefPage::kSaveMinutes, "30");
        });
    });
    EXPECT_EQ(g_preferences.Byte(P::kSaveMinutes), 15);

    // The device combo follows its check; the first of the middle C buttons that is on counts.
    bool enabledBefore = true, enabledAfter = false;
    Run([&](CPropertySheet& sheet) {
        Do(sheet, [&](CPrefPage& page) {
            enabledBefore = page.GetDlgItem(CPrefPage::kDefaultDevice)->IsWindowEnabled();
            Press(page, CPrefPage::kUseDefaultDevice);
            enabledAfter = page.GetDlgItem(CPrefPage::kDefaultDevice)->IsWindowEnabled();
            page.CheckDlgButton(13, 1);
            page.CheckDlgButton(14, 1);
        });
    });
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(g_preferences.Word(P::kUseDefaultDevice), 1);
    EXPECT_EQ(g_preferences.Byte(P::kMiddleC), 1);
}

TEST_F(PrefSheetTest, TheScoreLayoutPageShowsAndStoresItsUnitsWithinItsRanges) {
    // Shown from stored: whole spaces, eighths of a space, quarter pixels, truncated.
    EXPECT_EQ(CPrefPage::LayoutShown(1, 965), 8);
    EXPECT_EQ(CPrefPage::LayoutShown(2, 100), 6);
    EXPECT_EQ(CPrefPage::LayoutShown(3, 7), 1);
    EXPECT_EQ(CPrefPage::LayoutShown(0, 7), 7);
    EXPECT_EQ(CPrefPage::LayoutStored(1, 3), 360);
    EXPECT_EQ(CPrefPage::LayoutStored(2, 3), 45);
    EXPECT_EQ(CPrefPage::LayoutStored(3, 3), 15);

    // Each field with 0 and with 1,000 typed: the stored ends of its range.
    struct Field {
        int control, word, low, high;
    };
    const Field fields[] = {
        {11, 0, 1, 99},    {9, 1, 1, 99},     {3, 2, 120, 11880},  {5, 3, 120, 11880}, {7, 4, 120, 11880},
        {25, 8, 5, 495},   {27, 10, 5, 160},  {31, 11, 5, 40},     {29, 12, 5, 40},    {33, 13, 5, 40},
        {13, 17, 15, 1485}, {15, 18, 15, 1485}, {17, 19, 15, 1485}, {19, 20, 15, 1485}, {21, 22, 15, 1485},
        {23, 23, 15, 1485}, {39, 24, 0, 120},  {41, 32, 0, 120},    {37, 41, 5, 40},    {35, 42, 5, 40},
    };
    for (const char* typed : {"0", "1000"}) {
        Run([typed, &fields](CPropertySheet& sheet) {
            Tab(sheet, 1);
            Do(sheet, [typed, &fields](CPrefPage& page) {
                for (const Field& f : fields) page.SetDlgItemText(f.control, typed);
            });
        });
        for (const Field& f : fields)
            EXPECT_EQ(g_preferences.Word(P::kEngraver + 2 * f.word), std::strcmp(typed, "0") == 0 ? f.low : f.high)
                << "control " << f.control << " with " << typed;
    }
}

TEST_F(PrefSheetTest, AFieldThatHoldsNoNumberKeepsTheSheetOpenOnItsPageAndField) {
    bool stayed = false;
    const bool ok = Run([&](CPropertySheet& sheet) {
        Tab(sheet, 1);
        Do(sheet, [](CPrefPage& page) { page.SetDlgItemText(5, "99999999999"); });
        Tab(sheet, 0);
        ui::ClickControl(&sheet, IDOK);
        ui::Call([&] {
            stayed = sheet.IsWindow() && sheet.GetActiveIndex() == 1 && CWnd::GetFocus() == sheet.GetActivePage()->GetDlgItem(5);
            sheet.GetActivePage()->SetDlgItemText(5, "9");
        });
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(ok);
    EXPECT_EQ(g_preferences.Word(P::kEngraver + 2 * 3), 1080);
}

TEST_F(PrefSheetTest, TheLibrariesPageListsTheFilesOfEachKindByTheirTags) {
    std::string folder = CLibrary::FolderPath();
    folder.pop_back();
    std::filesystem::create_directories(fw::ToUtf8(folder));
    auto put = [&](const std::string& name, const testsupport::Bytes& bytes) {
        testsupport::WriteBytes(folder + "/" + name + ".lib", bytes);
    };
    put("Orchestral Big", LibraryFile("ZLIL"));
    put("Orchestral", LibraryFile("ZLIL"));
    put("Jazz Chords", LibraryFile("ZCSL"));
    put("Short", testsupport::Text("ZLIL"));    // cannot give its 8 bytes
    put("Foreign", LibraryFile("ABCD"));        // names no library kind
    g_preferences.SetText(P::kLibraryNames + 4 * P::kTextSize, "Orchestral");
    g_preferences.SetText(P::kLibraryNames + 2 * P::kTextSize, "GM Drum Map");
    std::vector<std::vector<std::string>> listed;
    std::vector<int> chosen;
    Run([&](CPropertySheet& sheet) {
        Tab(sheet, 3);
        Do(sheet, [&](CPrefPage& page) {
            for (int k = 0; k < P::kLibraryCount; ++k) {
                CComboBox& combo = Combo(page, CPrefPage::kFirstLibrary + k);
                listed.emplace_back();
                for (int i = 0; i < combo.GetCount(); ++i) {
                    CString text;
                    combo.GetLBText(i, text);
                    listed.back().push_back(static_cast<const char*>(text));
                }
                chosen.push_back(combo.GetCurSel());
            }
            Combo(page, CPrefPage::kFirstLibrary + 1).SetCurSel(0);
        });
    });
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[4], (std::vector<std::string>{"Orchestral", "Orchestral Big"}));
    EXPECT_EQ(chosen[4], 0) << "the name itself before a longer name that begins with it";
    EXPECT_EQ(listed[1], std::vector<std::string>{"Jazz Chords"});
    EXPECT_EQ(listed[2], std::vector<std::string>{"GM Drum Map"}) << "no file of the kind: the current name";
    EXPECT_STREQ(g_preferences.Text(P::kLibraryNames + 1 * P::kTextSize), "Jazz Chords");
    EXPECT_STREQ(g_preferences.Text(P::kLibraryNames + 4 * P::kTextSize), "Orchestral");

    // Without the folder every combo holds the current name alone.
    std::filesystem::remove_all(fw::ToUtf8(folder));
    const std::vector<std::vector<std::string>> none = ListLibraryFiles();
    for (const auto& kind : none) EXPECT_TRUE(kind.empty());
}

TEST_F(PrefSheetTest, PlaybackAndDynamicsHoldTheirValuesToTheirRanges) {
    g_preferences.SetWord(P::kSyncDevice, 0);
    Run([](CPropertySheet& sheet) {
        Tab(sheet, 4);
        Do(sheet, [](CPrefPage& page) { page.CheckDlgButton(CPrefPage::kSyncOn, 0); });
        Tab(sheet, 5);
        Do(sheet, [](CPrefPage& page) {
            page.SetDlgItemText(CPrefPage::kFirstVelocity, "0");
            page.SetDlgItemText(CPrefPage::kFirstVelocity + 2, "200");
            page.SetDlgItemText(CPrefPage::kFirstVelocity + 4, "64");
            page.SetDlgItemText(CPrefPage::kVolumeController, "-5");
        });
    });
    EXPECT_EQ(g_preferences.Word(P::kSyncDevice), -1);
    EXPECT_EQ(g_preferences.Word(P::kDynamicsVelocities), 1);
    EXPECT_EQ(g_preferences.Word(P::kDynamicsVelocities + 2), 127);
    EXPECT_EQ(g_preferences.Word(P::kDynamicsVelocities + 4), 64);
    EXPECT_EQ(g_preferences.Byte(P::kVolumeCtrl), 0) << "a negative controller does not wrap";
    Run([](CPropertySheet& sheet) {
        Tab(sheet, 5);
        Do(sheet, [](CPrefPage& page) { page.SetDlgItemText(CPrefPage::kVolumeController, "300"); });
    });
    EXPECT_EQ(g_preferences.Byte(P::kVolumeCtrl), 127);
}

TEST_F(PrefSheetTest, TheColoursPageSetsTheTextureOnOk) {
    std::vector<std::string> backgrounds;
    Run([&](CPropertySheet& sheet) {
        Tab(sheet, 6);
        Do(sheet, [&](CPrefPage& page) {
            CComboBox& combo = Combo(page, CPrefPage::kTexture);
            EXPECT_EQ(combo.GetCount(), CPrefPage::kTextures);
            EXPECT_EQ(combo.GetCurSel(), 11);
            combo.SetCurSel(2);
            page.SendMessage(WM_COMMAND, MAKEWPARAM(CPrefPage::kTexture, CBN_SELCHANGE), 0);
            CComboBox& pictures = Combo(page, CPrefPage::kBackground);
            for (int i = 0; i < pictures.GetCount(); ++i) {
                CString text;
                pictures.GetLBText(i, text);
                backgrounds.push_back(static_cast<const char*>(text));
            }
        });
    });
    EXPECT_EQ(backgrounds, (std::vector<std::string>{"Marble.bmp", "Wood.bmp"}));
    EXPECT_EQ(g_app.prefTextureIndex, 2);
    EXPECT_EQ(g_preferences.Byte(P::kTexture), 2);
    EXPECT_EQ(g_ui.prefPagesTexture, 2);
}

// What a run of the program shows of the theme: a pixel of the main tool bar's background, of
// the top dock strip where no bar covers it, and of a palette's background.
struct ThemePixels {
    COLORREF toolBar = 0, dockStrip = 0, palette = 0;
    bool operator==(const ThemePixels&) const = default;
};

// A picture of a window as it shows now (left empty when there is none).
void Shot(CWnd* wnd, const std::string& path, CBitmap* picture) {
    if (wnd && wnd->SaveImage(path)) picture->LoadFile(path);
}

ThemePixels ShownTheme(CFrameWnd* frame, const std::string& folder) {
    ThemePixels out;
    CBitmap bar, whole, palette;
    Shot(g_app.mainToolBar, folder + "/bar.png", &bar);
    out.toolBar = bar.GetPixel(1, 1);
    // The frame's picture holds its menu bar above the client area.
    Shot(frame, folder + "/frame.png", &whole);
    RECT outer;
    frame->GetWindowRect(&outer);
    POINT client{0, 0};
    frame->ClientToScreen(&client);
    const RECT strip = fw::DockBarRect(frame, AFX_IDW_DOCKBAR_TOP);
    out.dockStrip = 0xFFFFFFFF;
    for (int y = strip.top; y < strip.bottom && out.dockStrip == 0xFFFFFFFF; ++y)
        for (int x = strip.left; x < strip.right; ++x) {
            bool covered = false;
            for (CControlBar* bar : frame->GetControlBars()) {
                if (!bar->IsWindow() || !bar->IsVisible() || bar->IsFloating()) continue;
                RECT r;
                bar->GetWindowRect(&r);
                frame->ScreenToClient(&r);
                covered = covered || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            }
            if (!covered) {
                out.dockStrip = whole.GetPixel(x + client.x - outer.left, y + client.y - outer.top);
                break;
            }
        }
    CToolBox* notes = g_app.mainToolBar ? g_app.mainToolBar->noteButton.palette : nullptr;
    Shot(notes, folder + "/palette.png", &palette);
    out.palette = palette.GetPixel(0, 0);
    return out;
}

// Options > 参数设置 from the running program's menu bar: OK stores a backup interval, a colour
// of the theme and a background picture, which the bars, the dock strips and the palettes show
// at once and the settings keep after the program ends; a second run cancelled after changes
// leaves the settings files' bytes and the pictures as they were.
TEST(PrefSheetAppTest, OptionsPreferencesStoresOnOkAndLeavesTheFilesOnCancel) {
    fw::ResetAllGlobals();
    testsupport::TempHome home;
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    // The program folder: the installed data with a "Themes" folder of two pictures of their
    // own colours.
    const std::string installed = fw::InstalledDataFolder();
    testsupport::TempDir program, shots;
    for (const auto& entry : std::filesystem::directory_iterator(installed))
        std::filesystem::create_directory_symlink(entry.path(), program.path() + "/" + entry.path().filename().string());
    std::filesystem::create_directories(program.path() + "/Themes");
    constexpr COLORREF kTeal = RGB(0x20, 0x90, 0x80), kRust = RGB(0xB0, 0x40, 0x10);
    testsupport::WriteBytes(program.path() + "/Themes/Teal.bmp", BitmapFile(8, 8, kTeal));
    testsupport::WriteBytes(program.path() + "/Themes/Rust.bmp", BitmapFile(8, 8, kRust));
    ::setenv("ZEL_DATA_DIR", program.path().c_str(), 1);

    // One run of the program: the backup interval, the number cells' colour and the background
    // changed, then the button; the theme's cell colour and the pixels before and after.
    struct Seen {
        int themeCellBody = -1;
        ThemePixels before, after;
    };
    auto run = [&](int button, const char* minutes, int color, const char* background) {
        Seen seen;
        fw::msgboxtest::Capture boxes;
        for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
        testsupport::RunningApp app;
        app.whileRunning = [&] {
            auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
            ASSERT_NE(frame, nullptr);
            ui::RunUntilIdle();
            seen.before = ShownTheme(frame, shots.path());
            ui::OnNextModal([button, minutes, color, background](CDialog& d) {
                auto& sheet = dynamic_cast<CPropertySheet&>(d);
                ui::ClickControl(&sheet, int(CPropertySheet::kFirstTab));
                ui::Call([&sheet, minutes] {
                    sheet.GetActivePage()->CheckDlgButton(CPrefPage::kAutoSave, 1);
                    sheet.GetActivePage()->SetDlgItemText(CPrefPage::kSaveMinutes, minutes);
                });
                ui::ClickControl(&sheet, int(CPropertySheet::kFirstTab) + 6);
                ui::Call([&sheet, color, background] {
                    CPropertyPage* page = sheet.GetActivePage();
                    static_cast<CButton*>(page->GetDlgItem(15))->Click();
                    ui::OnNextModal([color](CDialog& colors) {
                        static_cast<CColorDlg&>(colors).chosen = color;
                        ui::ClickControl(&colors, IDOK);
                    });
                    static_cast<CButton*>(page->GetDlgItem(CPrefPage::kSwatch))->Click();
                    auto* backgrounds = static_cast<CComboBox*>(page->GetDlgItem(CPrefPage::kBackground));
                    backgrounds->SetCurSel(backgrounds->FindStringExact(-1, background));
                    page->SendMessage(WM_COMMAND, MAKEWPARAM(CPrefPage::kBackground, CBN_SELCHANGE), 0);
                });
                ui::ClickControl(&sheet, button);
            });
            const fw::MenuBarEntryState state = fw::ChooseFromMenuBar(frame, 36404);
            EXPECT_TRUE(state.enabled);
            ui::RunUntilIdle();
            seen.themeCellBody = g_theme.cellBody;
            seen.after = ShownTheme(frame, shots.path());
        };
        ui::Session session;
        testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
        EXPECT_TRUE(app.started);
        return seen;
    };
    const Seen ok = run(IDOK, "7", 33, "Teal.bmp");
    EXPECT_EQ(ok.themeCellBody, 33) << "the theme takes the colour at once";
    EXPECT_NE(ok.before.toolBar, kTeal);
    EXPECT_EQ(ok.after.toolBar, kTeal) << "the tool bar shows the new background at once";
    EXPECT_EQ(ok.after.dockStrip, kTeal) << "and so does the dock strip behind the bars";
    EXPECT_EQ(ok.after.palette, kTeal) << "and the palettes";
    Preferences stored;
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.Byte(P::kSaveMinutes), 7);
    EXPECT_EQ(stored.Byte(P::kAutoSave), 1);
    EXPECT_EQ(stored.Byte(P::kCellBody), 33);
    EXPECT_STREQ(stored.Text(P::kPanelBitmap), "Teal.bmp");
    EXPECT_STREQ(stored.Text(P::kDockBitmap), "Teal.bmp");

    // Every settings file's bytes before and after a cancelled run.
    auto files = [&] {
        std::map<std::string, testsupport::Bytes> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.config()))
            if (entry.is_regular_file()) out[entry.path().string()] = testsupport::ReadBytes(entry.path().string());
        return out;
    };
    const auto before = files();
    const Seen cancelled = run(IDCANCEL, "12", 50, "Rust.bmp");
    EXPECT_EQ(cancelled.themeCellBody, 33) << "Cancel gives the theme its stored colour back";
    EXPECT_EQ(cancelled.before.toolBar, kTeal) << "the next run starts with the stored background";
    EXPECT_EQ(cancelled.after, cancelled.before) << "Cancel leaves the bars, strips and palettes as they were";
    EXPECT_EQ(files(), before);
    ::unsetenv("ZEL_DATA_DIR");
    fw::ResetAllGlobals();
}

}  // namespace
