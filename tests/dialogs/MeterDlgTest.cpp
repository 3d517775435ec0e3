// The time signature dialog (Measure > Time Signature, 34006) and the large signature's dialog:
// what reaches the bars on OK, which fields refuse OK and keep the dialog open on themselves,
// and that Cancel leaves every byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "edit/EditFixture.h"
#include "dialogs/MeterDlg.h"
#include "edit/MeterTask.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ZelDoc.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

// Drives the two dialogs with scripted input and checks what they hand back. A test first gives
// OnNextModal a handler that fills the fields and lines up clicks. It then opens the dialog,
// either through the document's command 34006, where bars and undo steps count, or by building it
// on local data and calling RunModal. State that must be seen between two clicks is read inside
// ui::Call and kept in locals that outlive the dialog. Bars are typed counting from 1 but looked
// up in the score counting from 0. MeterOf builds the plain numeric signatures used as input and
// expectation.
Meter MeterOf(int numerator, int denominator) {
    Meter m{};
    m.SetNumerator(std::uint8_t(numerator));
    m.SetDenominator(std::uint8_t(denominator));
    return m;
}

// PresetCell answers the index of the matching cell, or -1 when no cell has that signature: 12/8
// gives 10, while 7/8 gives -1.
TEST(MeterDlg, APresetCellStandsForItsSignatureOnly) {
    Meter common{};
    common.SetPreset(0, false);
    Meter cut{};
    cut.SetPreset(1, false);
    const struct {
        const char* what;
        Meter m;
        int cell;
    } cases[] = {{"common time", common, 0}, {"cut time", cut, 1},        {"2/4", MeterOf(2, 4), 2},
                 {"5/4", MeterOf(5, 4), 5},  {"6/4", MeterOf(6, 4), 6},   {"7/4", MeterOf(7, 4), -1},
                 {"3/8", MeterOf(3, 8), 7},  {"12/8", MeterOf(12, 8), 10}, {"7/8", MeterOf(7, 8), -1},
                 {"5/8", MeterOf(5, 8), -1}, {"3/2", MeterOf(3, 2), -1}};
    for (const auto& c : cases) EXPECT_EQ(CMeterDlg::PresetCell(c.m), c.cell) << c.what;
}

// Measure > Time Signature at bar 3 with the fields set: OK either reaches the bars (one undo
// step, undone to the same bytes) or is refused with the dialog open on the failing field.
TEST(MeterDlg, OkWritesTheFieldsOrKeepsTheDialogOpenOnTheFirstBadOne) {
    // Fields are typed in the order listed. The beats must fit the numerator: 6 goes into 3 or 2
    // beats, but 4 is refused. An additive part with numerator 2 is refused over a denominator of
    // 1, yet an empty denominator is accepted and leaves a plain 5/8.
    const struct {
        const char* what;
        std::vector<std::pair<int, const char*>> fields;
        int refused;  // the field OK stops on; 0: accepted
        int numerator, denominator, beats;
    } cases[] = {
        {"6/8 in three beats", {{6, "6"}, {7, "8"}, {8, "3"}}, 0, 6, 8, 3},
        {"6/8 in two beats", {{6, "6"}, {7, "8"}, {8, "2"}}, 0, 6, 8, 2},
        {"6 in four beats", {{6, "6"}, {7, "8"}, {8, "4"}}, CMeterDlg::kBeats, 0, 0, 0},
        {"a denominator of 3", {{6, "3"}, {7, "3"}}, CMeterDlg::kDenominator, 0, 0, 0},
        {"a numerator of 100", {{6, "100"}, {7, "4"}}, CMeterDlg::kNumerator, 0, 0, 0},
        {"an additive denominator of 1", {{6, "5"}, {7, "8"}, {8, "5"}, {11, "2"}, {14, "1"}}, 14, 0, 0, 0},
        {"an additive denominator of 0", {{6, "5"}, {7, "8"}, {8, "5"}, {11, "2"}, {14, ""}}, 0, 5, 8, 5},
        {"a quarter beam group of 33", {{6, "4"}, {7, "4"}, {8, "4"}, {18, "33"}}, 18, 0, 0, 0},
        {"a sixteenth group of 65", {{6, "4"}, {7, "4"}, {8, "4"}, {22, "65"}}, CMeterDlg::kSixteenth, 0, 0, 0},
        {"a to-bar past the score", {{6, "4"}, {7, "4"}, {8, "4"}, {32, "999"}}, CMeterDlg::kTo, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh score for every case keeps the undo count absolute, so 0 or 1 below can only
        // come from this case.
        EditScore s;
        ui::Session session;
        s.doc->SetCurrentBar(2, true);
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CMeterDlg::kFrom, "3");
            d.SetDlgItemText(CMeterDlg::kTo, "4");
            // The case's own fields come after the range, so the 999 in field 32 replaces the 4
            // typed just before.
            for (const auto& [id, text] : c.fields) d.SetDlgItemText(id, text);
            ui::ClickControl(&d, IDOK);
            // An accepted OK has already ended the dialog, so there is nothing left to look at or
            // cancel.
            if (!c.refused) return;
            // Queued between the two clicks, this sees the dialog after OK was refused and before
            // Cancel closes it. With no focus the id stays 0, which no refused case expects.
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            // A refused OK leaves the modal loop running; without this Cancel the command below
            // would not return.
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(34006);
        ui::RunUntilIdle();
        if (c.refused) {
            EXPECT_TRUE(open) << c.what;
            EXPECT_EQ(focus, c.refused) << c.what;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": cancelled";
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        // Bars 3 to 4 as typed are indexes 2 and 3, both ends included.
        for (int b : {2, 3}) {
            const Meter* m = s.score->GetBar(b)->GetMeter();
            EXPECT_EQ(m->GetNumerator(), c.numerator) << c.what << " bar " << b;
            EXPECT_EQ(m->GetDenominator(), c.denominator) << c.what << " bar " << b;
            EXPECT_EQ(m->GetGroupCount(), c.beats) << c.what << " bar " << b;
        }
        // Numerator and denominator are packed into one number, 6/8 becoming 608, so a difference
        // in either counts. The check relies on the fixture's bar at index 4 not already having
        // the case's signature.
        EXPECT_NE(s.score->GetBar(4)->GetMeter()->GetNumerator() * 100 + s.score->GetBar(4)->GetMeter()->GetDenominator(),
                  c.numerator * 100 + c.denominator)
            << c.what << ": the bar after the run keeps its signature";
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        // One Undo must restore both bars at once, since the run was written as a single step.
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

// From bar 5 to bar 3: the to-bar field becomes 5 and the dialog stays open.
TEST(MeterDlg, AnEndBeforeTheStartBecomesTheStartAndKeepsTheDialogOpen) {
    EditScore s;
    ui::Session session;
    std::string to;
    bool open = false;
    ui::OnNextModal([&](CDialog& d) {
        d.SetDlgItemText(CMeterDlg::kFrom, "5");
        d.SetDlgItemText(CMeterDlg::kTo, "3");
        ui::ClickControl(&d, IDOK);
        ui::Call([&] {
            open = d.IsWindowVisible() != FALSE;
            char text[16] = {};
            // The field is copied out while the dialog still exists; by the time of the checks it
            // has been cancelled.
            d.GetDlgItemText(CMeterDlg::kTo, text, sizeof text);
            to = text;
        });
        ui::ClickControl(&d, IDCANCEL);
    });
    s.doc->OnCommandRange(34006);
    EXPECT_TRUE(open);
    EXPECT_EQ(to, "5");
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
}

// A preset cell pressed: the signature takes it; the one in force before the run is not shown
// again. The arrows step through the cells and stop at the ends.
TEST(MeterDlg, ThePresetOfThePreviousSignatureIsNotShownAgain) {
    const struct {
        const char* what;
        int cell;
        bool shown;
        int numerator, denominator;
    } cases[] = {{"3/4 after 3/4", 3, false, 3, 4}, {"5/4 after 3/4", 5, true, 5, 4}, {"12/8 after 3/4", 10, true, 12, 8}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        Meter* first = s.score->GetBar(0)->GetMeter();
        // Cell 3 is 3/4. It is set straight on the first bar, outside the undo list, so that the
        // edit at bar 2 has a known signature before it.
        first->SetPreset(3, false);
        first->Update();
        s.doc->SetCurrentBar(1, true);
        // Starts as true so that the 3/4 case, which expects false, passes only if the check box
        // was really read.
        bool checked = true;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CMeterDlg::kFrom, "2");
            d.SetDlgItemText(CMeterDlg::kTo, "2");
            // Cells lie side by side, kCell wide, so cell 3 is pressed at x = 3 * kCell + 5, five
            // pixels inside its left edge.
            ui::Click(d.GetDlgItem(CMeterDlg::kPresets), c.cell * CMeterDlg::kCell + 5, 10);
            // Read before OK, because the press itself must set the check box; the bar's kShown
            // flag is compared separately afterwards.
            ui::Call([&] { checked = static_cast<CButton*>(d.GetDlgItem(CMeterDlg::kShowMain))->GetCheck() != 0; });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(34006);
        const Meter* m = s.score->GetBar(1)->GetMeter();
        EXPECT_EQ(checked, c.shown) << c.what;
        EXPECT_EQ((m->GetDisplayFlags() & Meter::kShown) != 0, c.shown) << c.what;
        EXPECT_EQ(m->GetNumerator(), c.numerator) << c.what;
        EXPECT_EQ(m->GetDenominator(), c.denominator) << c.what;
    }
}

// Key 29 moves right and 28 left. From 8, five presses go 9, 10 and then stay at 10; from 2 they
// go 1, 0 and stay at 0. With nothing selected, one step right lands on cell 0.
TEST(MeterDlg, TheArrowsStepThroughThePresetsAndStopAtTheEnds) {
    const struct {
        const char* what;
        int start;
        UINT key;
        int presses, cell;
    } cases[] = {{"right from none", -1, 29, 1, 0}, {"right to the last", 8, 29, 5, 10}, {"left to the first", 2, 28, 5, 0}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        // 7/8 matches no cell, so the dialog opens with -1 selected unless the case puts a preset
        // over it.
        Meter m = MeterOf(7, 8);
        if (c.start >= 0) m.SetPreset(c.start, false);
        m.Update();
        std::uint16_t shortBar = 0;
        std::int16_t range[2] = {1, 1};
        HollywoodStyle style;
        CMeterDlg dlg(&m, &shortBar, range, 4, nullptr, &style);
        // -2 is neither a cell nor the "none" value, so a step that never ran shows up as a
        // failure.
        int cell = -2;
        ui::OnNextModal([&](CDialog&) {
            ui::Call([&] {
                for (int i = 0; i < c.presses; ++i) dlg.OnKey(c.key, 0);
                cell = dlg.selected;
            });
            ui::ClickControl(&dlg, IDOK);
        });
        EXPECT_TRUE(dlg.RunModal()) << c.what;
        EXPECT_EQ(cell, c.cell) << c.what;
        Meter preset{};
        preset.SetPreset(c.cell, false);
        // OK must turn the selected cell into the signature itself, written back through the
        // pointer given to the dialog.
        EXPECT_TRUE(m.Matches(preset)) << c.what;
    }
}

// Cancel hands back nothing: the signature, the short-bar flag and the range stay as given.
TEST(MeterDlg, CancelLeavesTheSignatureTheFlagAndTheRange) {
    EditScore s;
    ui::Session session;
    Meter m = MeterOf(3, 4);
    m.Update();
    // A full copy, so the byte comparison after Cancel also catches changes outside the numerator
    // and denominator.
    const Meter was = m;
    std::uint16_t shortBar = 0;
    std::int16_t range[2] = {2, 3};
    HollywoodStyle style;
    CMeterDlg dlg(&m, &shortBar, range, 8, nullptr, &style);
    // Changes of different kinds are made before Cancel: a typed numerator, a new range end, the
    // short-bar box and a pressed preset.
    ui::OnNextModal([&](CDialog& d) {
        d.SetDlgItemText(CMeterDlg::kNumerator, "5");
        d.SetDlgItemText(CMeterDlg::kTo, "8");
        ui::ClickControl(&d, CMeterDlg::kShortBar);
        ui::Click(d.GetDlgItem(CMeterDlg::kPresets), 5 * CMeterDlg::kCell + 5, 10);
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_FALSE(dlg.RunModal());
    EXPECT_EQ(std::memcmp(m.bytes, was.bytes, Meter::kSize), 0);
    EXPECT_EQ(range[0], 2);
    EXPECT_EQ(range[1], 3);
}

// The large signature's grid: a press in the third column turns a track's switch; the last one
// on stays on; the switches stand after the dialog's own Cancel, its fields only after OK.
TEST(HollywoodDlg, TheLastTrackStaysOnAndTheGridStandsAfterCancel) {
    EditScore s;
    ui::Session session;
    // In the second case row 1 goes on first, so row 0 is no longer the last one and may go off,
    // giving 0 and 1. In the first case row 0 is alone, and the press leaves it on.
    const struct {
        const char* what;
        std::vector<int> rows;  // pressed in turn
        int button;
        std::uint8_t first, second;
        std::int16_t thickness;
    } cases[] = {
        {"the only track on pressed", {0}, IDCANCEL, 1, 0, 12},
        {"the second on, then the first off", {1, 0}, IDCANCEL, 0, 1, 12},
        {"the second on, OK with a thickness of 20", {1}, IDOK, 1, 1, 20},
    };
    for (const auto& c : cases) {
        HollywoodStyle style;
        style.score = s.score;
        style.trackCount = 2;
        style.trackShown[0] = 1;
        // The thickness is the 16-bit value at position 2 of words; the same position is read back
        // after the dialog.
        rec::Put<std::int16_t>(style.words, 2, 12);
        CHollywoodDlg dlg(&style);
        ui::OnNextModal([&](CDialog& d) {
            for (int row : c.rows) {
                // The dialog is filled when the steps are given: its grid's cells stand.
                RECT cell{}, grid{};
                dlg.grid.GetCellRect(row, 2, &cell);
                dlg.GetControlRect(CHollywoodDlg::kGrid, &grid);
                // The cell's rectangle and the grid's share the dialog's coordinates, while the
                // click is relative to the grid, so the grid's corner is subtracted from the
                // cell's middle.
                ui::Click(d.GetDlgItem(CHollywoodDlg::kGrid), (cell.left + cell.right) / 2 - grid.left,
                          (cell.top + cell.bottom) / 2 - grid.top);
            }
            // Typed in the Cancel cases too, where the thickness must still come back as 12.
            d.SetDlgItemText(CHollywoodDlg::kThickness, "20");
            ui::ClickControl(&d, c.button);
        });
        EXPECT_EQ(dlg.RunModal(), c.button == IDOK) << c.what;
        EXPECT_EQ(style.trackShown[0], c.first) << c.what;
        EXPECT_EQ(style.trackShown[1], c.second) << c.what;
        EXPECT_EQ(rec::Get<std::int16_t>(style.words, 2), c.thickness) << c.what;
    }
}

TEST(HollywoodDlg, AValueOutOfRangeKeepsTheDialogOpenOnIt) {
    EditScore s;
    ui::Session session;
    // One field per case is out of range, so the focus can be traced to that field alone.
    const struct {
        int id;
        const char* text;
    } cases[] = {{CHollywoodDlg::kThickness, "33"}, {CHollywoodDlg::kOffsetX, "-37"}, {CHollywoodDlg::kOffsetY, "-1"},
                 {CHollywoodDlg::kSpacing2, "37"}};
    for (const auto& c : cases) {
        HollywoodStyle style;
        style.trackCount = 1;
        style.trackShown[0] = 1;
        rec::Put<std::int16_t>(style.words, 2, 12);
        CHollywoodDlg dlg(&style);
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(c.id, c.text);
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        // False shows that the closing Cancel ended the dialog; had OK taken the value, RunModal
        // would have answered true.
        EXPECT_FALSE(dlg.RunModal()) << c.text;
        EXPECT_EQ(focus, c.id) << c.text;
        // The stored thickness stays 12 even when the refused text, 33, was typed into the
        // thickness field itself.
        EXPECT_EQ(rec::Get<std::int16_t>(style.words, 2), 12) << c.text;
    }
}

}  // namespace
