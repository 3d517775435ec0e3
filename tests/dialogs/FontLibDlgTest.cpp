// The symbol-map dialog driven as a user drives it (scripted input, offscreen): a double click
// maps a character through the symbol chooser, a press on a lower half previews the plain
// character while it is held, a drag in the preview moves the offsets one unit per move and puts
// the pointer where the substitute went, typed offsets apply only when their field loses the
// focus or on OK, Backspace unmaps one slot, an unmapped slot's upper half stays blank, Load
// takes another map file, the strip's place outlives the dialog, and Cancel leaves the map and
// the library as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "dialogs/FontLibDlg.h"
#include "model/ModelGlobals.h"
#include "platform/DrawGlobals.h"
#include "libraries/FontLib.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/SymbolDlg.h"
#include "support/TempHome.h"
#include "libraries/LibrariesGlobals.h"

namespace {

namespace ui = fw::uitest;

// A map at the music font with two slots mapped: "a" (code 97) to "x" of face 1 moved (3, -2),
// and code 40 to "y" of face 2.
FontMap SampleMap() {
    FontMap map;
    map.Init();
    map.slots[97] = FontMapSlot{1, 0, 'x', 1, 3, -2};
    map.slots[40] = FontMapSlot{1, 0, 'y', 2, 0, 0};
    return map;
}

bool SameBytes(const FontMap& a, const FontMap& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Pixels darker than mid grey in a rectangle of a picture.
long DarkPixels(const CBitmap& picture, const RECT& r) {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = picture.GetPixel(x, y);
            if (GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96) ++n;
        }
    return n;
}

class FontLibDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        InitDrawing();
        fw::clocktest::SetManual(1000);
        session = std::make_unique<ui::Session>();
    }
    void TearDown() override {
        session.reset();
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }

    // Edits the map in the library with `step` answering the dialog; the result of the edit.
    bool Edit(FontMap* map, std::function<void(CFontLibDlg&)> step) {
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CFontLibDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        const bool ok = CFontLibDlg::EditMap(library, map);
        ui::RunUntilIdle();
        return ok;
    }
    // A point of a cell's half in the strip control's own coordinates.
    static POINT InCell(CFontLibDlg& d, int index, bool upper) {
        RECT strip, half = d.CellHalf(index, upper);
        d.GetControlRect(CFontLibDlg::kStrip, &strip);
        return POINT{(half.left + half.right) / 2 - strip.left, (half.top + half.bottom) / 2 - strip.top};
    }
    static CWnd* Strip(CFontLibDlg& d) { return d.GetDlgItem(CFontLibDlg::kStrip); }
    static CWnd* Preview(CFontLibDlg& d) { return d.GetDlgItem(CFontLibDlg::kPreview); }
    // A picture of one control as it shows now.
    // The dark pixels of a rectangle of the dialog (client coordinates) as it shows now.
    long DarkIn(CDialog& d, const RECT& r, const char* name) {
        d.Invalidate();
        d.UpdateWindow();
        const std::string path = home.root() + "/" + name;
        CBitmap shot;
        EXPECT_TRUE(d.SaveImage(path));
        EXPECT_TRUE(shot.LoadFile(path));
        return DarkPixels(shot, r);
    }
    // A control's rectangle, 3 pixels in from its edges.
    static RECT Inside(CFontLibDlg& d, int id) {
        RECT r;
        d.GetControlRect(id, &r);
        return RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    }

    testsupport::TempHome home;
    std::unique_ptr<ui::Session> session;
    CFontLib library;
};

TEST_F(FontLibDlgTest, OkCopiesTheLibraryBackIntoTheMapAndCancelAfterClearLeavesMapAndLibrary) {
    FontMap map = SampleMap();
    map.musicFace = 3;
    map.musicSize = 20;
    const FontMap before = map;

    // Clear, then Cancel: the map and the library's slots as they were.
    EXPECT_FALSE(Edit(&map, [](CFontLibDlg& d) {
        ui::ClickControl(&d, CFontLibDlg::kClear);
        ui::Call([&d] { EXPECT_EQ(d.library->GetItem(97) ? static_cast<FontMapSlot*>(d.library->GetItem(97))->on : 9, 0); });
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_TRUE(SameBytes(map, before));
    ASSERT_NE(library.Slots(), nullptr);
    EXPECT_TRUE(std::equal(map.slots, map.slots + 256, library.Slots(), [](const FontMapSlot& a, const FontMapSlot& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }));

    // Clear, then OK: every slot off, the face the music face; the size kept.
    EXPECT_TRUE(Edit(&map, [](CFontLibDlg& d) {
        ui::ClickControl(&d, CFontLibDlg::kClear);
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(map.musicFace, g_draw.defaultMusicFontRef.face);
    EXPECT_EQ(map.musicSize, 20);
    EXPECT_TRUE(std::all_of(map.slots, map.slots + 256, [](const FontMapSlot& s) { return s.on == 0 && s.character == 0; }));

    // Without a map the library starts empty at the music font.
    EXPECT_TRUE(Edit(nullptr, [](CFontLibDlg& d) { ui::ClickControl(&d, IDOK); }));
    EXPECT_EQ(library.defaultFace, g_draw.defaultMusicFontRef.face);
    EXPECT_EQ(library.Slots()[97].on, 0);
}

// The chooser opens on the slot's substitute when it is mapped, else on the character itself in
// the library's face (the music face with Ctrl); its choice maps the slot and names the
// library's face, the space's choice gives every slot its face, a choice below 32 maps nothing.
TEST_F(FontLibDlgTest, ADoubleClickMapsTheCharacterThroughTheChooser) {
    struct Row {
        const char* why;
        int index;        // code - 32
        UINT mods;
        int chosenFace;   // the chooser's answer
        int chosenCode;   // 0: the chooser cancelled
        int startFace;    // what the chooser opened on
        int startCode;
    } rows[] = {
        {"a mapped slot", 97 - 32, ui::kNone, 4, 'q', 1, 'x'},
        {"an unmapped slot", 98 - 32, ui::kNone, 2, 'r', 3, 98},
        {"an unmapped slot with Ctrl", 98 - 32, ui::kCtrl, 2, 'r', -1, 98},
        {"the space", 0, ui::kNone, 5, 'S', 3, 32},
        {"a choice below 32", 99 - 32, ui::kNone, 2, 31, 3, 99},
        {"cancelled", 99 - 32, ui::kNone, 2, 0, 3, 99},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        FontMap map = SampleMap();
        map.musicFace = 3;
        const int startFace = r.startFace < 0 ? g_draw.defaultMusicFontRef.face : r.startFace;
        int openedFace = -9, openedCode = -9;
        g_libraries.fontMapSelection = -1;
        g_libraries.fontMapStripPos = std::int16_t(std::max(0, r.index - 1));
        EXPECT_TRUE(Edit(&map, [&](CFontLibDlg& d) {
            ui::OnNextModal([&](CDialog& c) {
                auto& chooser = static_cast<CSymbolDlg&>(c);
                openedFace = chooser.face;
                openedCode = chooser.selected;
                if (!r.chosenCode) {
                    ui::ClickControl(&c, IDCANCEL);
                    return;
                }
                chooser.face = r.chosenFace;
                chooser.selected = r.chosenCode;
                ui::ClickControl(&c, IDOK);
            });
            const POINT at = InCell(d, r.index, true);
            ui::Click(Strip(d), at.x, at.y, ui::kLeft, r.mods, 2);
            ui::ClickControl(&d, IDOK);
        }));
        EXPECT_EQ(openedFace, startFace);
        EXPECT_EQ(openedCode, r.startCode);
        EXPECT_EQ(g_libraries.fontMapSelection, r.index);
        const FontMapSlot& slot = map.slots[32 + r.index];
        const bool maps = r.chosenCode >= 32;
        EXPECT_EQ(slot.on, maps || r.index == 97 - 32 ? 1 : 0);
        if (maps) {
            EXPECT_EQ(slot.character, r.chosenCode);
            EXPECT_EQ(slot.face, r.chosenFace);
            EXPECT_EQ(map.musicFace, r.chosenFace);
        } else {
            EXPECT_EQ(map.musicFace, 3);
        }
        // Only the space's choice names the face of every slot from 32 on.
        EXPECT_EQ(map.slots[40].face, r.index == 0 ? r.chosenFace : 2);
        EXPECT_EQ(map.slots[255].face, r.index == 0 ? r.chosenFace : SampleMap().slots[255].face);
        EXPECT_EQ(map.slots[31].face, SampleMap().slots[31].face);
    }
}

// A press on a cell's lower half shows the plain character in black while the button is held;
// afterwards the preview shows it in light grey under its (here absent) substitute again.
TEST_F(FontLibDlgTest, ALowerHalfPressPreviewsThePlainCharacterWhileHeld) {
    FontMap map = SampleMap();
    long held = -1, after = -1;
    const int index = 'c' - 32;  // unmapped
    g_libraries.fontMapStripPos = index - 2;
    Edit(&map, [&](CFontLibDlg& d) {
        const POINT at = InCell(d, index, false);
        ui::Press(Strip(d), at.x, at.y);
        ui::Call([&] { held = DarkIn(d, Inside(d, CFontLibDlg::kPreview), "held.png"); });
        ui::Release(Strip(d), at.x, at.y);
        ui::Call([&] { after = DarkIn(d, Inside(d, CFontLibDlg::kPreview), "after.png"); });
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(g_libraries.fontMapSelection, index);
    EXPECT_GT(held, 50);
    EXPECT_EQ(after, 0);
}

// Each move changes an offset by one whatever its length (right and up positive); the fields
// follow; on release the pointer goes to where it started moved by three quarters of the
// change (upward for a rising offset).
TEST_F(FontLibDlgTest, ADragInThePreviewMovesTheOffsetsOnePerMoveAndPutsThePointerBack) {
    FontMap map = SampleMap();
    g_libraries.fontMapSelection = 'a' - 32;  // mapped, offsets (3, -2)
    POINT start{};
    std::vector<POINT> warps;
    int shownX = 0, shownY = 0;
    EXPECT_TRUE(Edit(&map, [&](CFontLibDlg& d) {
        CWnd* preview = Preview(d);
        start = POINT{40, 40};
        preview->ClientToScreen(&start);
        // Four moves right (one of 40 pixels), one left, four up (one of 40 pixels), one far
        // down: +3 across, +3 up.
        ui::Drag(preview, {{40, 40}, {50, 40}, {60, 40}, {100, 40}, {110, 40}, {100, 40}, {100, 30}, {100, 20},
                           {100, -20}, {100, -30}, {100, 90}});
        ui::Call([&] {
            warps = ui::TakeWarps();
            shownX = d.GetNumericField(CFontLibDlg::kOffsetX);
            shownY = d.GetNumericField(CFontLibDlg::kOffsetY);
        });
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(map.slots['a'].dx, 3 + 3);
    EXPECT_EQ(map.slots['a'].dy, -2 + 3);
    EXPECT_EQ(shownX, 6);
    EXPECT_EQ(shownY, 1);
    ASSERT_FALSE(warps.empty());
    EXPECT_EQ(warps.back().x, start.x + 3 * 3 / 4);
    EXPECT_EQ(warps.back().y, start.y - 3 * 3 / 4);
}

// A value typed into an offset field changes nothing while it is typed; leaving the field (Tab)
// or OK stores it in the selected slot.
TEST_F(FontLibDlgTest, TypedOffsetsApplyOnFocusLossOrOkNeverWhileTyping) {
    FontMap map = SampleMap();
    g_libraries.fontMapSelection = 'a' - 32;
    int whileTyped = 99, afterTab = 99;
    EXPECT_TRUE(Edit(&map, [&](CFontLibDlg& d) {
        CFontLib& lib = library;
        CWnd* x = d.GetDlgItem(CFontLibDlg::kOffsetX);
        CWnd* y = d.GetDlgItem(CFontLibDlg::kOffsetY);
        ui::Call([x] { x->SetFocus(); });
        ui::Call([x] { x->SetWindowText(""); });
        ui::Type(x, "17");
        ui::Call([&lib, &whileTyped] { whileTyped = lib.Slots()['a'].dx; });
        ui::Key(x, VK_TAB);
        ui::Call([&lib, &afterTab] { afterTab = lib.Slots()['a'].dx; });
        ui::Call([y] { y->SetFocus(); });
        ui::Call([y] { y->SetWindowText(""); });
        ui::Type(y, "-5");
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(whileTyped, 3);
    EXPECT_EQ(afterTab, 17);
    EXPECT_EQ(map.slots['a'].dx, 17);
    EXPECT_EQ(map.slots['a'].dy, -5);
}

// Backspace and Delete unmap the selected slot and no other; with nothing selected only slot 31
// (which the strip never shows) is touched; in an offset field Backspace edits the field.
TEST_F(FontLibDlgTest, BackspaceUnmapsTheSelectedSlotOnly) {
    struct Row {
        const char* why;
        int selection;
        int vk;
        bool inField;
        int unmapped;  // the slot that lost its mapping, -1 none
    } rows[] = {
        {"Backspace on a", 'a' - 32, VK_BACK, false, 'a'},
        {"Delete on (", '(' - 32, VK_DELETE, false, '('},
        {"nothing selected", -1, VK_BACK, false, 31},
        {"Backspace in a field", 'a' - 32, VK_BACK, true, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        FontMap map = SampleMap();
        map.slots[31] = FontMapSlot{1, 0, 'z', 1, 0, 0};
        const FontMap before = map;
        FontMap expected = map;
        if (r.unmapped >= 0) expected.slots[r.unmapped].on = 0, expected.slots[r.unmapped].character = 0;
        g_libraries.fontMapSelection = std::int16_t(r.selection);
        FontMap held = map;
        EXPECT_FALSE(Edit(&map, [&](CFontLibDlg& d) {
            if (r.inField) ui::Call([&d] { d.GetDlgItem(CFontLibDlg::kOffsetX)->SetFocus(); });
            ui::Key(d.GetDlgItem(r.inField ? int(CFontLibDlg::kOffsetX) : int(IDOK)), r.vk);
            ui::Call([&] { std::copy(library.Slots(), library.Slots() + 256, held.slots); });
            ui::ClickControl(&d, IDCANCEL);
        }));
        EXPECT_TRUE(SameBytes(held, expected));
        EXPECT_TRUE(SameBytes(map, before)) << "Cancel leaves the map";
    }
}

// An unmapped slot's upper half stays blank; a mapped one shows its substitute; every lower
// half shows the character itself.
TEST_F(FontLibDlgTest, AnUnmappedSlotsUpperHalfStaysBlank) {
    FontMap map = SampleMap();
    g_libraries.fontMapSelection = -1;
    g_libraries.fontMapStripPos = 'a' - 32 - 1;  // "`" first, then "a", "b"
    long mappedUpper = -1, unmappedUpper = -1, unmappedLower = -1;
    Edit(&map, [&](CFontLibDlg& d) {
        ui::Call([&] {
            // Inside each half, below the code number along its top.
            auto inside = [&](RECT r) { return RECT{r.left + 3, r.top + 14, r.right - 3, r.bottom - 3}; };
            mappedUpper = DarkIn(d, inside(d.CellHalf('a' - 32, true)), "a.png");
            unmappedUpper = DarkIn(d, inside(d.CellHalf('b' - 32, true)), "b.png");
            unmappedLower = DarkIn(d, inside(d.CellHalf('b' - 32, false)), "b-lower.png");
        });
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_GT(mappedUpper, 10);
    EXPECT_EQ(unmappedUpper, 0);
    EXPECT_GT(unmappedLower, 10);
}

// Load reads another map file into the dialog: its slots, and the space's face as the map's face;
// the file record names it.
TEST_F(FontLibDlgTest, LoadTakesTheFilesSlotsAndTheSpacesFace) {
    CFontLib source;
    source.Slots()[32] = FontMapSlot{0, 0, 0, 1, 0, 0};
    source.Slots()['a'] = FontMapSlot{1, 0, 'k', 1, 7, 8};
    FileSpec record;
    fw::CopyText(record.name, sizeof record.name, "loaded.lib");
    ASSERT_TRUE(source.Save(record, false));
    fw::filedialogtest::Script files;
    files.Answer(record.path);
    FontMap map = SampleMap();
    map.musicFace = 3;
    EXPECT_TRUE(Edit(&map, [](CFontLibDlg& d) {
        ui::ClickControl(&d, CFontLibDlg::kLoad);
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(map.musicFace, 1);
    EXPECT_EQ(map.slots['a'].character, 'k');
    EXPECT_EQ(map.slots['a'].dx, 7);
    EXPECT_EQ(map.slots[40].on, 0) << "the file's slots replace the map's";
    EXPECT_STREQ(g_platform.libraryFiles.font.name, "loaded.lib");
}

// The strip's position is held to the characters there are, its page is one cell less than it
// shows, the scroll bar moves it, and the next opening starts where it was left.
TEST_F(FontLibDlgTest, TheStripScrollsAndKeepsItsPlaceForTheNextOpening) {
    g_libraries.fontMapStripPos = 300;
    int opened = -1, page = -1, visible = 0, afterArrow = -1;
    Edit(nullptr, [&](CFontLibDlg& d) {
        ui::Call([&] {
            opened = g_libraries.fontMapStripPos;
            visible = d.visibleCells;
            page = d.GetScrollPageStep(CFontLibDlg::kScroll);
            d.SetScrollPos(CFontLibDlg::kScroll, 4);
        });
        CWnd* bar = d.GetDlgItem(CFontLibDlg::kScroll);
        RECT r;
        d.GetControlRect(CFontLibDlg::kScroll, &r);
        // The right arrow: one character on.
        ui::Click(bar, r.right - r.left - 4, (r.bottom - r.top) / 2);
        ui::Call([&] { afterArrow = g_libraries.fontMapStripPos; });
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_GT(visible, 1);
    EXPECT_EQ(opened, 224 - visible);
    EXPECT_EQ(page, visible - 1);
    EXPECT_EQ(afterArrow, 5);
    // The first cell of the next opening is character 37.
    Edit(nullptr, [&](CFontLibDlg& d) {
        ui::Click(Strip(d), 10, 10);
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(g_libraries.fontMapSelection, 5);
}

}  // namespace
