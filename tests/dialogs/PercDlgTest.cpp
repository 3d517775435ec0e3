// The percussion map of an instrument: a row dragged by its handle to a new place with the rows
// between moving by one, the pitch and the sound name typed over a row (Tab and Shift+Tab wrapping
// over the 16 rows), the note-head, position and voice choosers, and OK copying the slots back
// while Cancel leaves the instrument as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/RecordTestSupport.h"
#include "framework/Dialog.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "libraries/DrumLib.h"
#include "libraries/InstLib.h"
#include "dialogs/PercDlg.h"
#include "platform/DCPort.h"
#include "platform/DlgEdit.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "support/PopupScript.h"
#include "support/StepChain.h"

namespace {

namespace ui = fw::uitest;

class PercDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDrawing();
        DrumLib().SetDefaultNames();
        std::memset(&def, 0, sizeof def);
        std::strcpy(def.name, "Kit");
        def.staffKind = 1;
        def.program = -1;
        def.patch.program = -1;
        // Keys 35-42 on positions -4 to 3, note heads 0-7, voices 0-2.
        for (int i = 0; i < 8; ++i)
            def.drums[i] =
                InstrumentDrumSlot{std::int8_t(i - 4), std::uint8_t(i), std::uint8_t(35 + i), std::uint8_t(i % 3), {}};
    }
    void TearDown() override { session.reset(); }

    // Runs the dialog on def with the step; what Run answered.
    bool Edit(std::function<void(CPercDlg&)> step) {
        if (!session) session = std::make_unique<ui::Session>();
        bool shown = false;
        ui::OnNextModal([step, &shown](CDialog& d) {
            auto* dlg = dynamic_cast<CPercDlg*>(&d);
            if (!dlg) {
                ADD_FAILURE() << "not the percussion map";
                return;
            }
            shown = true;
            step(*dlg);
        });
        const bool ok = CPercDlg::Run(def);
        ui::RunUntilIdle();
        EXPECT_TRUE(shown);
        return ok;
    }
    static POINT CellPoint(CPercDlg& d, int row, int column, int dy = 5) {
        RECT cell;
        d.grid.GetCellRect(row, column, &cell);
        return POINT{cell.left + 5, cell.top + dy};
    }
    std::vector<int> Keys() const {
        std::vector<int> keys;
        for (int i = 0; i < 10; ++i) keys.push_back(def.drums[i].key);
        return keys;
    }

    recordtest::CleanGlobals clean;
    std::unique_ptr<ui::Session> session;
    InstrumentDef def{};
};

}  // namespace

// A row dragged by its handle lands on the row under the release; the rows between move one
// place towards where it was, each whole.
TEST_F(PercDlgTest, AHandleDragMovesTheRowAndTheRowsBetween) {
    const struct {
        int from, to;
        std::vector<int> keys;
    } cases[] = {
        {1, 4, {35, 37, 38, 39, 36, 40, 41, 42, 0, 0}},
        {6, 2, {35, 36, 41, 37, 38, 39, 40, 42, 0, 0}},
        {3, 3, {35, 36, 37, 38, 39, 40, 41, 42, 0, 0}},
        {0, 9, {36, 37, 38, 39, 40, 41, 42, 0, 0, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        SetUp();
        const InstrumentDrumSlot moved = def.drums[c.from];
        EXPECT_TRUE(Edit([&](CPercDlg& d) {
            const POINT from = CellPoint(d, c.from, CPercDlg::kHandle, 8);
            const POINT to = CellPoint(d, c.to, CPercDlg::kHandle, 8);
            ui::Drag(&d, {from, POINT{from.x, (from.y + to.y) / 2}, to});
            ui::ClickControl(&d, IDOK);
        }));
        EXPECT_EQ(Keys(), c.keys);
        EXPECT_EQ(std::memcmp(&def.drums[c.to], &moved, sizeof moved), 0) << "the slot moves whole";
    }
}

// The pitch box takes a note name or a number, an empty box empties the slot and text that reads
// as no key changes nothing; the name box takes the key of a sound name, any case, and nothing
// for an unknown name.
TEST_F(PercDlgTest, APitchOrSoundNameTypedOverTheRowSetsItsKey) {
    const struct {
        int column;
        const char* text;
        int key;
    } cases[] = {
        {CPercDlg::kPitch, "D2", 38},      {CPercDlg::kPitch, "70", 70},
        {CPercDlg::kPitch, "", 0},         {CPercDlg::kPitch, "snare", 37},
        {CPercDlg::kPitch, "0", 37},       {CPercDlg::kSound, "hand clap", 39},
        {CPercDlg::kSound, "Ride Cymbal 1", 51}, {CPercDlg::kSound, "No Such Drum", 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        EXPECT_TRUE(Edit([&](CPercDlg& d) {
            testsupport::ChainSteps({
                [&] {
                    const POINT at = CellPoint(d, 2, c.column);
                    ui::Press(&d, at.x, at.y);
                    ui::Release(&d, at.x, at.y);
                },
                [&] {
                    ASSERT_NE(d.activeEditBox, nullptr);
                    d.activeEditBox->SetText("");
                    ui::Type(d.activeEditBox, c.text);
                    ui::Key(d.activeEditBox, VK_RETURN);
                },
                [&] {
                    EXPECT_EQ(d.activeEditBox, nullptr);
                    ui::ClickControl(&d, IDOK);
                },
            });
        }));
        EXPECT_EQ(def.drums[2].key, c.key);
        EXPECT_EQ(def.drums[2].noteHead, 2) << "only the key changes";
    }
}

// Tab goes to the next row's box, Shift+Tab to the one before, wrapping over the 16 rows; the
// text typed before it is kept.
TEST_F(PercDlgTest, TabAndShiftTabWrapOverTheSixteenRows) {
    const struct {
        int from;
        bool shift;
        int to;
    } moves[] = {{15, false, 0}, {0, true, 15}, {4, false, 5}, {9, true, 8}};
    std::vector<int> reached;
    EXPECT_TRUE(Edit([&](CPercDlg& d) {
        std::vector<std::function<void()>> steps;
        for (const auto& m : moves) {
            steps.push_back([&d, m] {
                d.OnCellClick(m.from, CPercDlg::kPitch);
                ASSERT_NE(d.activeEditBox, nullptr);
                if (m.from == 15) {
                    d.activeEditBox->SetText("");
                    ui::Type(d.activeEditBox, "C4");
                }
                ui::Key(d.activeEditBox, VK_TAB, m.shift ? ui::kShift : ui::kNone);
            });
            steps.push_back([&d, &reached] {
                reached.push_back(d.currentRow);
                ASSERT_NE(d.activeEditBox, nullptr);
                ui::Key(d.activeEditBox, VK_RETURN);
            });
        }
        steps.push_back([&d] { ui::ClickControl(&d, IDOK); });
        testsupport::ChainSteps(steps);
    }));
    std::vector<int> expected;
    for (const auto& m : moves) expected.push_back(m.to);
    EXPECT_EQ(reached, expected);
    EXPECT_EQ(def.drums[15].key, 60);
}

// The note-head palette's cell 5 stores 5, the voice chooser's "3" stores 2, and the staff picker
// dragged 6 pixels up from -1 stores 2.
TEST_F(PercDlgTest, TheChoosersStoreTheirChoice) {
    EXPECT_TRUE(Edit([&](CPercDlg& d) {
        testsupport::ChainSteps({
            [&] {
                const POINT head = CellPoint(d, 3, CPercDlg::kNoteHead);
                ui::Press(&d, head.x, head.y);
            },
            [] { testsupport::ChooseInPopup(5); },
            [&] {
                const POINT voice = CellPoint(d, 3, CPercDlg::kVoice);
                ui::Press(&d, voice.x, voice.y);
            },
            [] { testsupport::ChooseInPopup(2); },
            [&] {
                RECT cell;
                const int mid = d.grid.GetCellRect(3, CPercDlg::kPosition, &cell);
                const int y = (cell.top + cell.bottom) / 2;
                ui::Drag(&d, {POINT{mid, y}, POINT{mid, y - 3}, POINT{mid, y - 6}});
                ui::ClickControl(&d, IDOK);
            },
        });
    }));
    EXPECT_EQ(def.drums[3].noteHead, 5);
    EXPECT_EQ(def.drums[3].voice, 2);
    EXPECT_EQ(def.drums[3].position, 2);
}

// Cancel after changes leaves the whole instrument as it was; OK copies only the slots back.
TEST_F(PercDlgTest, CancelLeavesTheInstrumentAndOkCopiesTheSlots) {
    const InstrumentDef before = def;
    EXPECT_FALSE(Edit([&](CPercDlg& d) {
        d.MoveRow(0, 5);
        d.instrument.drums[1].voice = 7;
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0);
    EXPECT_TRUE(Edit([&](CPercDlg& d) {
        d.instrument.drums[1].voice = 7;
        std::strcpy(d.instrument.name, "Other");
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(def.drums[1].voice, 7);
    EXPECT_STREQ(def.name, "Kit");
}

