// The small property dialogs the edit operations open: what they hand back on OK, that Cancel
// hands back nothing, and that a field out of range keeps the dialog open on that field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "edit/EditFixture.h"
#include "dialogs/CapoDlg.h"
#include "dialogs/ColorDlg.h"
#include "dialogs/EnclosureDlg.h"
#include "edit/PropertyTasks.h"
#include "dialogs/BarreDlg.h"
#include "dialogs/EndingDlg.h"
#include "dialogs/GlissDlg.h"
#include "dialogs/HarpDlg.h"
#include "edit/JumperTask.h"
#include "edit/TimeCodeTask.h"
#include "framework/CommonDialogs.h"
#include "framework/MessageBox.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/Graphic.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Text.h"
#include "model/TieType.h"
#include "model/TrkBar.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

// Note > Capo (35803): the typed fret and the chosen chord name mode reach the score; a fret
// past 24 (or none) is refused with the focus on the field, and Cancel leaves the score's bytes.
TEST(CapoDlg, TheFretAndTheModeReachTheScoreAndAFretPast24IsRefused) {
    // The rows sit on both sides of the limits: 0 and 24 are the outermost frets accepted, 25 is
    // the first one refused, and an empty field is refused too instead of being read as 0. The
    // accepted rows pick modes 2 and 0, which differ from the starting mode 1, so the mode check
    // proves that a change was stored.
    const struct {
        const char* typed;
        int mode;
        bool accepted;
    } cases[] = {{"24", 2, true}, {"0", 0, true}, {"25", 1, false}, {"", 1, false}};
    for (const auto& c : cases) {
        // A fresh score for each row lets the undo count be compared with 1 or 0 outright and
        // keeps a stored fret from reaching the next row.
        EditScore s;
        ui::Session session;
        s.score->capoFret = 3;
        s.score->capoMode = 1;
        // Taken after the starting fret and mode are set, so a comparison with these bytes also
        // covers those two values.
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool openAfterOk = false;
        int focus = 0;
        // The script has to be registered before the command that opens the dialog is sent. It
        // captures locals by reference, so those must outlive the run that ends with RunUntilIdle
        // below.
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CCapoDlg::kFret, c.typed);
            ui::ClickControl(&d, CCapoDlg::kFirstMode + c.mode);
            ui::ClickControl(&d, IDOK);
            // An accepted fret ends the dialog: only a refused one is still there to ask.
            if (c.accepted) return;
            // Focus and visibility are read between the refused OK and the Cancel, while the
            // dialog is still up. With no focused window the id stays 0, so the later check fails
            // instead of dereferencing null.
            ui::Call([&] {
                openAfterOk = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            // A refused dialog is still running its modal loop; without this press nothing in the
            // script would end it.
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(35803);
        ui::RunUntilIdle();
        if (c.accepted) {
            EXPECT_EQ(s.score->capoFret, std::atoi(c.typed)) << c.typed;
            EXPECT_EQ(s.score->capoMode, c.mode) << c.typed;
            EXPECT_EQ(s.doc->GetUndoCount(), 1) << c.typed;
        } else {
            EXPECT_TRUE(openAfterOk) << c.typed;
            EXPECT_EQ(focus, CCapoDlg::kFret) << c.typed;
            // Comparing the whole written score, not just the fret and the mode, also catches a
            // change that a refused OK made anywhere else in it.
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.typed << ": cancelled";
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.typed;
        }
    }
}

// The palette's cells: 16 to a row, 12 pixels each, colours 0-121 and nothing past them.
TEST(ColorDlg, EachCellHoldsItsColourAndNothingPast121) {
    // The colour is row times 16 plus column: (13, 12) is column 1 of row 1, so 17, and (119, 95)
    // is column 9 of row 7, so 121. The cell to its right would be 122 and gives -1. The sides
    // need their own check before the division: x = -1 divided by 12 truncates to column 0, and x
    // = 192 would be column 16 of row 0, which works out as the valid colour 16.
    const struct {
        int x, y, color;
    } cases[] = {{0, 0, 0}, {191, 0, 15}, {13, 12, 17}, {9 * 12 + 11, 7 * 12 + 11, 121}, {10 * 12, 7 * 12, -1},
                 {-1, 0, -1}, {192, 5, -1}, {5, 96, -1}};
    for (const auto& c : cases) EXPECT_EQ(CColorDlg::ColorAt(c.x, c.y), c.color) << c.x << "," << c.y;
}

// A press on a cell chooses its colour; OK stores it (plus one when the byte is so kept),
// "restore the default colour" stores 0 and Cancel leaves the byte.
TEST(ColorDlg, OkStoresThePressedColourOrTheDefaultAndCancelLeavesIt) {
    EditScore s;
    ui::Session session;
    const struct {
        const char* what;
        bool plusOne, restore;
        int button, expected;
    } cases[] = {
        {"colour 17 as index plus one", true, false, IDOK, 18},
        {"colour 17 as the index", false, false, IDOK, 17},
        {"the default restored", true, true, IDOK, 0},
        {"cancelled", true, false, IDCANCEL, 9},
    };
    for (const auto& c : cases) {
        // The dialog gets this byte's address, so the byte is declared first and outlives it. No
        // other row expects 9, which makes an untouched byte easy to tell from a stored one.
        std::uint8_t color = 9;
        CColorDlg dlg(&color, c.plusOne);
        bool defaultShown = false;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { defaultShown = d.GetDlgItem(CColorDlg::kDefault)->IsWindowVisible() != FALSE; });
            // Pixel (17, 17) lies in column 1 of row 1, so the press picks colour 17: stored as 18
            // with plus one, as 17 without.
            ui::Click(d.GetDlgItem(CColorDlg::kPalette), 12 + 5, 12 + 5);
            // Pressed after the palette, so the row also shows that restoring the default
            // overrides a colour already chosen.
            if (c.restore) ui::ClickControl(&d, CColorDlg::kDefault);
            ui::ClickControl(&d, c.button);
        });
        EXPECT_EQ(dlg.RunModal(), c.button == IDOK) << c.what;
        // The cast makes a failure print a number; a std::uint8_t would be printed as a character.
        EXPECT_EQ(int(color), c.expected) << c.what;
        // With plus one, colour 0 is stored as 1 and the value 0 is left for the default. Where
        // the byte is the plain index, 0 is itself a colour, and the button is expected to be
        // hidden.
        EXPECT_EQ(defaultShown, c.plusOne) << c.what;
    }
}

// The ending's passes name its text: each check rewrites it from the checked passes.
TEST(EndingDlg, ThePassesCheckedNameTheText) {
    // Bit n of the mask stands for pass n + 1: 0x12 has bits 1 and 4 set, which gives "2,5.". The
    // full stop closes a list that has at least one pass, so a mask of 0 gives an empty text and
    // not a lone stop.
    const struct {
        std::uint8_t mask;
        const char* text;
    } cases[] = {{0x12, "2,5."}, {0, ""}, {0x05, "1,3."}, {0x80, "8."}, {0xFF, "1,2,3,4,5,6,7,8."}};
    for (const auto& c : cases) EXPECT_EQ(CEndingDlg::PassText(c.mask), c.text) << int(c.mask);
}

// An ending's Edit (4104): the passes pressed and the text typed reach the ending on OK as one
// undo step; Cancel leaves every byte.
TEST(EndingDlg, OkStoresThePassesAndTheTextAndCancelLeavesTheEnding) {
    // The ending starts with mask 0x01 and text "1.", and a press toggles its pass. Passes 2 and 5
    // add 0x02 and 0x10, which makes 0x13, while pressing pass 1 clears the one bit set and leaves
    // 0. In the third row the typed text replaces what the check wrote, yet the mask still gains
    // 0x04 and becomes 0x05.
    const struct {
        const char* what;
        std::vector<int> pressed;  // the passes' checks, in turn
        const char* typed;         // null: the text as the checks left it
        int button;
        std::uint8_t mask;
        std::string text;
    } cases[] = {
        {"passes 2 and 5 added to 1", {CEndingDlg::kFirstPass + 1, CEndingDlg::kFirstPass + 4}, nullptr, IDOK, 0x13, "1,2,5."},
        {"pass 1 cleared", {CEndingDlg::kFirstPass}, nullptr, IDOK, 0x00, ""},
        {"a text of its own", {CEndingDlg::kFirstPass + 2}, "Fine", IDOK, 0x05, "Fine"},
        {"cancelled", {CEndingDlg::kFirstPass + 3}, "x", IDCANCEL, 0x01, "1."},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        // ConstructClass builds the object inside this buffer, and a plain byte array promises no
        // alignment beyond 1, hence the alignas.
        alignas(8) std::uint8_t bytes[CEnding::kSize] = {};
        auto* made = static_cast<CJumper*>(ConstructClass(CEnding::kType, bytes));
        ASSERT_NE(made, nullptr);
        made->SetKind(CJumper::kEndingBefore);
        made->SetCount(1);
        made->SetText("1.");
        // From here on the test works with the pointer the bar returns, not with the object in the
        // stack buffer.
        auto* ending = static_cast<CJumper*>(s.score->GetBar(2)->InsertItemSorted(made));
        ASSERT_NE(ending, nullptr);
        // Taken after the insertion, so Undo is expected to bring back the ending as it was
        // placed, not a bar without it.
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        // The Edit command has no argument for its target, so the hit item must be set before it
        // is sent. It is a global, and the score of the previous row is gone by now, so each row
        // sets it again.
        g_model.hitItem = ending;
        ui::OnNextModal([&](CDialog& d) {
            for (int id : c.pressed) ui::ClickControl(&d, id);
            // Typed after the presses, which rewrite the text.
            if (c.typed) ui::Call([&d, &c] { d.SetDlgItemText(CEndingDlg::kText, c.typed); });
            ui::ClickControl(&d, c.button);
        });
        s.doc->OnCommandRange(4104);
        ui::RunUntilIdle();
        // Read through the pointer obtained before the command, so the edit has to change the
        // ending in place; replacing the item would break this check.
        EXPECT_EQ(ending->GetCount(), c.mask) << c.what;
        EXPECT_EQ(std::string(ending->GetText()), c.text) << c.what;
        if (c.button == IDCANCEL) {
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        // An ASSERT, because undoing with no entry on the stack would make the byte comparison
        // below say nothing about this edit.
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

// Score > Time Code (33018): the start time's fields follow the frame rate; the fields, the
// places and the rate reach the score as one undo step; a start past signed 32-bit
// milliseconds or a field out of range keeps the dialog open on the field.
TEST(TimeCodeDlg, TheStartTimeReadsBackAtAnotherFrameRate) {
    EditScore s;
    ui::Session session;
    s.score->timecodeFrameStyle = 1;  // 25 frames
    std::vector<std::string> shown;
    ui::OnNextModal([&](CDialog& d) {
        d.SetDlgItemText(CTimeCodeDlg::kHours, "1");
        d.SetDlgItemText(CTimeCodeDlg::kMinutes, "2");
        d.SetDlgItemText(CTimeCodeDlg::kSeconds, "3");
        // Zero frames makes the time a whole number of seconds, which reads the same at 25 and at
        // 24 frames, so the switch of rate must leave all four fields as typed.
        d.SetDlgItemText(CTimeCodeDlg::kFrames, "0");
        ui::ClickControl(&d, CTimeCodeDlg::kFirstRate);  // 24 frames
        ui::Call([&] {
            // This walk relies on the four control ids being consecutive in the order hours,
            // minutes, seconds, frames, which is also the order of the expected strings.
            for (int id = CTimeCodeDlg::kHours; id <= CTimeCodeDlg::kFrames; ++id) {
                char text[16] = {};
                d.GetDlgItemText(id, text, sizeof text);
                shown.push_back(text);
            }
        });
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(33018);
    ui::RunUntilIdle();
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3", "0"}));
    // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds, kept in milliseconds.
    EXPECT_EQ(s.score->timecodeOffset, 3723000u);
    // The stored style is the rate button's distance from kFirstRate, so the first button gives 0
    // and replaces the 1 set at the start.
    EXPECT_EQ(s.score->timecodeFrameStyle, 0);
}

TEST(TimeCodeDlg, OkStoresTheBlockAndAFieldOutOfRangeKeepsTheDialogOpen) {
    // A refused value of 0 means that OK is accepted, and start is read in those rows alone. 10 s
    // and 15 frames at 30 a second make 10000 + 500 = 10500. 596 hours are 2145600000 ms, below
    // the signed limit of 2147483647; 59 minutes more add 3540000 and pass it. That total is
    // refused on the hours field, although 596 and 59 are each accepted by their own field.
    const struct {
        const char* what;
        std::vector<std::pair<int, const char*>> fields;
        std::vector<int> pressed;
        int refused;
        std::uint32_t start;
    } cases[] = {
        {"every bar, the total, 15 frames at 30",
         {{CTimeCodeDlg::kHours, "0"}, {CTimeCodeDlg::kMinutes, "0"}, {CTimeCodeDlg::kSeconds, "10"}, {CTimeCodeDlg::kFrames, "15"}},
         {CTimeCodeDlg::kFirstWhere + 1, CTimeCodeDlg::kTotal, CTimeCodeDlg::kNotFirst},
         0,
         10500},
        {"596 hours fit", {{CTimeCodeDlg::kHours, "596"}, {CTimeCodeDlg::kMinutes, "0"}}, {}, 0, 2145600000u},
        {"596 hours and 59 minutes do not", {{CTimeCodeDlg::kHours, "596"}, {CTimeCodeDlg::kMinutes, "59"}}, {},
         CTimeCodeDlg::kHours, 0},
        {"597 hours", {{CTimeCodeDlg::kHours, "597"}}, {}, CTimeCodeDlg::kHours, 0},
        {"60 seconds", {{CTimeCodeDlg::kSeconds, "60"}}, {}, CTimeCodeDlg::kSeconds, 0},
        {"30 frames", {{CTimeCodeDlg::kFrames, "30"}}, {}, CTimeCodeDlg::kFrames, 0},
        {"no minutes", {{CTimeCodeDlg::kMinutes, ""}}, {}, CTimeCodeDlg::kMinutes, 0},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            for (int id : c.pressed) ui::ClickControl(&d, id);
            // Fields that a row doesn't list keep what the dialog showed on opening, so a refused
            // row has a single bad entry and the focus can be pinned to it.
            for (const auto& [id, text] : c.fields) d.SetDlgItemText(id, text);
            ui::ClickControl(&d, IDOK);
            if (!c.refused) return;
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(33018);
        ui::RunUntilIdle();
        if (c.refused) {
            EXPECT_TRUE(open) << c.what;
            EXPECT_EQ(focus, c.refused) << c.what;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": cancelled";
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(s.score->timecodeOffset, c.start) << c.what;
        // The first row alone presses these controls. Its where button is kFirstWhere + 1, hence
        // the stored 1; the two boxes are expected to store 1 when checked.
        if (!c.pressed.empty()) {
            EXPECT_EQ(s.score->timecode[TimeCodeRecord::kWhere], 1) << c.what;
            EXPECT_EQ(s.score->timecode[TimeCodeRecord::kTotal], 1) << c.what;
            EXPECT_EQ(s.score->timecode[TimeCodeRecord::kNotFirst], 1) << c.what;
        }
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        // Captured before the Undo, since Redo must reproduce these exact bytes and not merely
        // some changed score.
        const auto after = ScoreFile::WriteToBytes(*s.score, *s.doc);
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
        s.doc->Redo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == after) << c.what << ": redone";
    }
}

// Measure > Repeat Jump (34008) and a jump's Edit (4107): a kind's choice sets the text, the
// jump reaches its bar's own items as one undo step, an empty text leaves OK disabled.
TEST(JumperDlg, AKindSetsItsTextAndTheJumpReachesItsBar) {
    // A kind button's distance from kFirstKind is the kind stored: 3 for the first row, 7 for the
    // Fine. The sign buttons don't map that way: sign 3 gives kind 2. With nothing pressed, a new
    // jump is kind 0 with the text "#1".
    const struct {
        const char* what;
        int command;
        std::vector<int> pressed;
        const char* typed;  // null: as the kind left it
        int kind;
        std::string text;
    } cases[] = {
        {"a new D.S. al Coda", 34008, {CJumperDlg::kFirstKind + 3}, nullptr, 3, "D.S. al Coda"},
        {"a new segno as it starts", 34008, {}, nullptr, 0, "#1"},
        {"a new Fine with its own text", 34008, {CJumperDlg::kFirstKind + 7}, "Fine.", 7, "Fine."},
        {"a segno made a coda by its sign", 4107, {CJumperDlg::kFirstSign + 1}, nullptr, 1, "#2 Coda"},
        {"a segno made a to-coda by its sign", 4107, {CJumperDlg::kFirstSign + 3}, nullptr, 2, "To Coda #2"},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        CBarItem* segno = nullptr;
        // Command 4107 edits an existing jump, so one is put into bar 3 first. Command 34008 makes
        // its own and needs only the current bar set below.
        if (c.command == 4107) {
            alignas(8) std::uint8_t bytes[CTextJumper::kSize] = {};
            auto* made = static_cast<CJumper*>(ConstructClass(CTextJumper::kType, bytes));
            made->SetKind(CJumper::kSegno);
            made->SetText("#1");
            segno = s.score->GetBar(3)->InsertItemSorted(made);
            ASSERT_NE(segno, nullptr) << c.what;
            // Linked as a score's jumps are.
            s.score->Reindex();
            g_model.hitItem = segno;
        }
        // A new jump goes into the current bar, and the search after the command looks in bar 3,
        // so the two numbers must agree.
        s.doc->SetCurrentBar(3, true);
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        ui::OnNextModal([&](CDialog& d) {
            for (int id : c.pressed) ui::ClickControl(&d, id);
            // Typing has to follow the presses, because choosing a kind sets the text and would
            // overwrite what was typed.
            if (c.typed) ui::Call([&d, &c] { d.SetDlgItemText(CJumperDlg::kText, c.typed); });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(c.command);
        ui::RunUntilIdle();
        // The jump is found by walking the bar's own items, so the same check serves a jump just
        // made and one that was edited. The array may be null for a bar with no items, and items
        // marked removed are skipped; what remains must be exactly one, which also guards the
        // jumps[0] reads below.
        std::vector<CJumper*> jumps;
        CItemArray* own = s.score->GetBar(3)->GetItemArray();
        for (int i = 0; own && i < own->GetCount(); ++i) {
            auto* item = static_cast<CBarItem*>(own->GetItem(i));
            if (item && !item->IsRemoved() && item->TypeCode() == CTextJumper::kType) jumps.push_back(static_cast<CJumper*>(item));
        }
        ASSERT_EQ(jumps.size(), 1u) << c.what;
        EXPECT_EQ(jumps[0]->GetKind(), c.kind) << c.what;
        EXPECT_EQ(std::string(jumps[0]->GetText()), c.text) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

TEST(JumperDlg, AnEmptyTextDisablesOk) {
    EditScore s;
    ui::Session session;
    s.doc->SetCurrentBar(3, true);
    const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
    // Both flags start as the opposite of what is expected, so the test fails if the script
    // doesn't run.
    bool okEnabled = true, open = false;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&d] { d.SetDlgItemText(CJumperDlg::kText, ""); });
        // A press on the disabled button must do nothing; the call after it then finds the dialog
        // still open.
        ui::ClickControl(&d, IDOK);
        ui::Call([&] {
            okEnabled = d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
            open = d.IsWindowVisible() != FALSE;
        });
        ui::ClickControl(&d, IDCANCEL);
    });
    s.doc->OnCommandRange(34008);
    ui::RunUntilIdle();
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(open);
    EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
}

// The harp diagram's presses: a pedal within 6 pixels of the press, flat more than 6 pixels
// above the middle line, sharp 6 or more below it, natural between.
TEST(HarpDlg, APressPicksThePedalAndItsState) {
    // With the middle line at 20 the natural band runs from 14 to 25. It is not symmetric: 6 above
    // the line is still natural and 13 is the first flat, while 6 below, at 26, is already sharp.
    const int middle = 20;
    const struct {
        int y, state;
    } states[] = {{middle - 6, 0}, {middle - 7, -1}, {middle, 0}, {middle + 5, 0}, {middle + 6, 1}, {0, -1}};
    for (const auto& c : states) EXPECT_EQ(CHarpDlg::StateAt(c.y, middle), c.state) << c.y;
    // The reach of 6 pixels is inclusive on both sides, and a press 7 away gives -1 instead of the
    // nearest pedal.
    const struct {
        int x, pedal;
    } pedals[] = {{CHarpDlg::PedalX(0), 0}, {CHarpDlg::PedalX(2) + 6, 2}, {CHarpDlg::PedalX(2) + 7, -1},
                  {CHarpDlg::PedalX(3) - 6, 3}, {CHarpDlg::PedalX(6), 6}, {CHarpDlg::PedalX(6) + 7, -1}};
    for (const auto& c : pedals) EXPECT_EQ(CHarpDlg::PedalAt(c.x), c.pedal) << c.x;
    EXPECT_EQ(CHarpDlg::PedalX(3) - CHarpDlg::PedalX(2), 2 * CHarpDlg::kPedalGap) << "the gap after the third";
}

// A harp marking's Edit (4106): the pressed pedals, the display kind and the letters reach the
// marking as one undo step; only the changes with no letter keeps the dialog open.
TEST(HarpDlg, OkWritesThePedalsAndTheChangesNeedALetter) {
    const struct {
        const char* what;
        bool refused;
    } cases[] = {{"a flat D, a sharp B and the letter C", false}, {"only the changes, no letter", true}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        alignas(8) std::uint8_t bytes[CHarpPed::kSize + 16] = {};
        ASSERT_NE(ConstructClass(CHarpPed::kType, bytes), nullptr);
        CTrkBar* tb = s.score->GetTrkBar(0, 2);
        tb->SetCurrent();
        // InsertCopy returns the marking that lives in the track bar. That one is made the hit
        // item and checked afterwards, not the object built in the buffer.
        auto* harp = static_cast<CHarpPed*>(tb->InsertCopy(reinterpret_cast<CBarItem*>(bytes)));
        ASSERT_NE(harp, nullptr);
        g_model.hitItem = harp;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool open = false;
        ui::OnNextModal([&](CDialog& d) {
            CWnd* diagram = d.GetDlgItem(CHarpDlg::kDiagram);
            RECT r{};
            diagram->GetClientRect(&r);
            if (c.refused) {
                ui::ClickControl(&d, CHarpDlg::kFirstKind + int(CHarpDlg::kChangesOnly));
            } else {
                // Row 1 of the diagram is far enough above the middle line to make pedal 0 flat.
                // The client rectangle's bottom is exclusive, so bottom - 1 is the last row inside
                // it and makes pedal 2 sharp.
                ui::Click(diagram, CHarpDlg::PedalX(0), 1);
                ui::Click(diagram, CHarpDlg::PedalX(2), int(r.bottom) - 1);
                ui::ClickControl(&d, CHarpDlg::kFirstLetter + 1);
            }
            ui::ClickControl(&d, IDOK);
            if (!c.refused) return;
            ui::Call([&] { open = d.IsWindowVisible() != FALSE; });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(4106);
        ui::RunUntilIdle();
        if (c.refused) {
            EXPECT_TRUE(open) << c.what;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(harp->Pedal(0), -1) << c.what;
        // The pedal between the two pressed ones must stay natural, which shows that a press
        // changes its own pedal and not its neighbour.
        EXPECT_EQ(harp->Pedal(1), 0) << c.what;
        EXPECT_EQ(harp->Pedal(2), 1) << c.what;
        // This row presses no display kind, yet changes-only is the style expected once the letter
        // has been pressed.
        EXPECT_EQ(harp->Style(), CHarpDlg::kChangesOnly) << c.what;
        // Letter n is kept as bit n: the press on kFirstLetter + 1 sets bit 1, which is 0x02.
        EXPECT_EQ(harp->Shown(), 0x02) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

// A barre's Edit (4101): OK is enabled only while the fret is 1 to 31; the choices and the
// fret reach the barre as one undo step.
TEST(BarreDlg, TheFretEnablesOkAndTheChoicesReachTheBarre) {
    // 1 and 31 are the outermost frets that enable OK, with 0 and 32 just beyond them. An empty
    // field counts as out of range. The barre starts at fret 3, which no row types, so a matching
    // fret must come from the dialog.
    const struct {
        const char* fret;
        bool enabled;
    } frets[] = {{"0", false}, {"32", false}, {"", false}, {"1", true}, {"31", true}, {"12", true}};
    for (const auto& c : frets) {
        EditScore s;
        ui::Session session;
        alignas(8) std::uint8_t bytes[CBarre::kSize + 16] = {};
        auto* made = static_cast<CBarre*>(ConstructClass(CBarre::kType, bytes));
        ASSERT_NE(made, nullptr);
        made->SetFret(3);
        CTrkBar* tb = s.score->GetTrkBar(0, 2);
        tb->SetCurrent();
        auto* barre = static_cast<CBarre*>(tb->InsertCopy(made));
        ASSERT_NE(barre, nullptr);
        g_model.hitItem = barre;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool enabled = false;
        ui::OnNextModal([&](CDialog& d) {
            // The choices are pressed in the rows that end in Cancel as well, so their byte
            // comparison shows that nothing is written to the barre before OK.
            ui::ClickControl(&d, CBarreDlg::kFirstPrefix + 2);
            ui::ClickControl(&d, CBarreDlg::kHook);
            ui::ClickControl(&d, CBarreDlg::kFirstStyle + 2);
            ui::ClickControl(&d, CBarreDlg::kFirstAmount + 3);
            // The text is set and the button's state read within one call, so OK must follow the
            // change of text at once, without waiting for the field to lose the focus.
            ui::Call([&d, &c, &enabled] {
                d.SetDlgItemText(CBarreDlg::kFret, c.fret);
                enabled = d.GetDlgItem(IDOK)->IsWindowEnabled();
            });
            ui::ClickControl(&d, c.enabled ? IDOK : IDCANCEL);
        });
        s.doc->OnCommandRange(4101);
        ui::RunUntilIdle();
        EXPECT_EQ(enabled, c.enabled) << c.fret;
        if (!c.enabled) {
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.fret;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.fret;
            continue;
        }
        // The stored choices are the distances from the first id of each group: prefix 2, style 2,
        // amount 3.
        EXPECT_EQ(barre->Fret(), std::atoi(c.fret)) << c.fret;
        EXPECT_EQ(barre->Prefix(), 2) << c.fret;
        EXPECT_TRUE(barre->HasHook()) << c.fret;
        EXPECT_EQ(barre->LineStyle(), 2) << c.fret;
        EXPECT_EQ(barre->Fraction(), 3) << c.fret;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.fret;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.fret << ": undone";
    }
}

// A glissando's Edit (4130): the wavy line greys the thickness, a long text keeps its first 31
// characters, the choices reach the glissando as one undo step, and Cancel after a font choice
// leaves the glissando's font.
TEST(GlissDlg, TheChoicesReachTheGlissandoAndCancelLeavesIt) {
    // Both rows go through the same presses and differ in the last button alone, so what Cancel
    // must discard is exactly what OK must store.
    const struct {
        const char* what;
        bool cancel;
    } cases[] = {{"OK", false}, {"Cancel after a font", true}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        // The script answers the font dialog that the Font button opens. It has to be set up
        // before the command and stay in scope while the dialog runs.
        fw::commondialogtest::Script script;
        script.AnswerFont("Times New Roman", 180, 1);
        alignas(8) std::uint8_t bytes[CGlissando::kSize + 16] = {};
        auto* made = static_cast<CGlissando*>(ConstructClass(CGlissando::kType, bytes));
        ASSERT_NE(made, nullptr);
        // This is the value the thickness field shows, and it must still read "5" after the line
        // has gone to wavy and back.
        made->SetWaveSize(5);
        CTrkBar* tb = s.score->GetTrkBar(0, 2);
        tb->SetCurrent();
        auto* gliss = static_cast<CGlissando*>(tb->InsertCopy(made));
        ASSERT_NE(gliss, nullptr);
        g_model.hitItem = gliss;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        // Held by value, because the glissando is edited in place and a reference could follow the
        // change it is meant to detect.
        const FontRef font = gliss->GetFont();
        bool greyedWhenWavy = false, enabledAgain = false;
        std::string thicknessAgain;
        const std::string forty(40, 'g');
        ui::OnNextModal([&](CDialog& d) {
            // Going to wavy and back checks that greying is undone and leaves the number alone. It
            // also leaves the line straight, which the wavy check after OK relies on.
            ui::ClickControl(&d, CGlissDlg::kWavy);
            ui::Call([&] { greyedWhenWavy = !d.GetDlgItem(CGlissDlg::kThickness)->IsWindowEnabled(); });
            ui::ClickControl(&d, CGlissDlg::kStraight);
            ui::Call([&] {
                enabledAgain = d.GetDlgItem(CGlissDlg::kThickness)->IsWindowEnabled();
                char text[16] = {};
                d.GetDlgItemText(CGlissDlg::kThickness, text, sizeof text);
                thicknessAgain = text;
                d.SetDlgItemText(CGlissDlg::kText, forty.c_str());
            });
            ui::ClickControl(&d, CGlissDlg::kFirstPlay + 2);
            ui::ClickControl(&d, CGlissDlg::kPlays);
            ui::ClickControl(&d, CGlissDlg::kFont);
            ui::ClickControl(&d, c.cancel ? IDCANCEL : IDOK);
        });
        s.doc->OnCommandRange(4130);
        ui::RunUntilIdle();
        EXPECT_TRUE(greyedWhenWavy) << c.what;
        EXPECT_TRUE(enabledAgain) << c.what;
        EXPECT_EQ(thicknessAgain, "5") << c.what;
        if (c.cancel) {
            EXPECT_EQ(gliss->GetFont().size, font.size) << c.what;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(gliss->GetText(), forty.substr(0, 31)) << c.what;
        EXPECT_EQ(gliss->PlayKind(), 2) << c.what;
        // The bit is the reverse of the box: one press on kPlays turns playing off, and that sets
        // the no-play bit.
        EXPECT_TRUE(gliss->FlagsA() & CGlissDlg::kNoPlayBit) << c.what;
        EXPECT_FALSE(gliss->IsWavy()) << c.what;
        // The scripted answer of 180 is in tenths of a point, as in the Windows font dialog, so
        // the glissando gets size 18.
        EXPECT_EQ(gliss->GetFont().size, 18) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

// An enclosure's edit from its text's pop-up (4118): the fields show the gaps and the pen divided
// by 5 and store the typed values times 5; the boxes give whether it shows and the apply-to-all
// choice. A field outside 1-16 is refused with a beep and the focus on it; Cancel leaves every
// byte and no undo entry.
TEST(EnclosureDlg, TheGapsAndThePenReachTheFrameAndAFieldOutside1To16IsRefused) {
    struct Case {
        const char* what;
        const char* gapX;
        const char* gapY;
        const char* pen;
        bool clickShown;
        int refused;  // the field refused, 0 none
        int gapXStored, gapYStored, penStored;
    };
    // 10, 16 and 1 are stored as 50, 80 and 5, and 16 and 1 are the outermost values accepted. In
    // each refused row the other two fields are in range, so the focus can only belong to the bad
    // one, and the zeros in the stored columns are not read. The row that retypes the shown values
    // still expects an undo entry.
    const Case cases[] = {
        {"wider gaps, a thin pen, shown", "10", "16", "1", true, 0, 50, 80, 5},
        {"as they were", "8", "8", "4", false, 0, 40, 40, 20},
        {"a vertical gap of 17", "8", "17", "4", true, CEnclosureDlg::kGapY, 0, 0, 0},
        {"a pen of 0", "8", "8", "0", true, CEnclosureDlg::kPen, 0, 0, 0},
        {"no horizontal gap", "", "8", "4", true, CEnclosureDlg::kGapX, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        std::vector<std::uint8_t> buffer(256);
        CText* made = CText::MakePlain(buffer.data(), int(buffer.size()), CText::kTypeCode, CText::kBarText, "dolce",
                                       FontRef{0, 12, 0, 0}, false);
        // A new text frame, not shown: gaps of 40, a pen of 20.
        std::uint8_t frame[CText::kFrameSize];
        CText::DefaultFrame(frame);
        made->SetFrame(frame, false);
        CTrkBar* tb = s.score->GetTrkBar(0, 1);
        tb->SetCurrent();
        CBarItem* text = tb->InsertCopy(made);
        ASSERT_NE(text, nullptr);
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        g_model.hitItem = text;
        std::string shown[3];
        // Starts true so that the check for an unchecked box fails if the script doesn't read it.
        bool open = false, applyToAll = true;
        int focus = 0, beeps = 0;
        // Created before the command and anew for each row, so the beeps counted belong to this
        // dialog.
        fw::msgboxtest::Capture boxes;
        ui::OnNextModal([&](CDialog& d) {
            // The opening values must be read before the next call overwrites them. The loop
            // relies on the ids of the horizontal gap, the vertical gap and the pen being
            // consecutive.
            ui::Call([&] {
                char buf[16];
                for (int k = 0; k < 3; ++k) {
                    d.GetDlgItemText(CEnclosureDlg::kGapX + k, buf, sizeof buf);
                    shown[k] = buf;
                }
                applyToAll = d.IsDlgButtonChecked(CEnclosureDlg::kApplyToAll) != 0;
            });
            ui::Call([&] {
                d.SetDlgItemText(CEnclosureDlg::kGapX, c.gapX);
                d.SetDlgItemText(CEnclosureDlg::kGapY, c.gapY);
                d.SetDlgItemText(CEnclosureDlg::kPen, c.pen);
            });
            if (c.clickShown) ui::ClickControl(&d, CEnclosureDlg::kShown);
            ui::ClickControl(&d, IDOK);
            if (!c.refused) return;
            ui::Call([&] {
                // Counted before Cancel is pressed, so the beep must come from the refused OK.
                beeps = boxes.beeps();
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(CEditEnclosureTask::kCommand);
        ui::RunUntilIdle();
        // The default frame's gaps of 40 and pen of 20, divided by 5, give 8, 8 and 4.
        EXPECT_EQ(shown[0], "8") << c.what;
        EXPECT_EQ(shown[1], "8") << c.what;
        EXPECT_EQ(shown[2], "4") << c.what;
        EXPECT_FALSE(applyToAll) << c.what << ": the scope starts as last chosen, the item alone";
        if (c.refused) {
            EXPECT_TRUE(open) << c.what;
            EXPECT_EQ(focus, c.refused) << c.what;
            EXPECT_GE(beeps, 1) << c.what;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what;
            continue;
        }
        EXPECT_EQ(boxes.beeps(), 0) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        CBarItem* edited = nullptr;
        // The text is looked up again in its track bar, so the check holds whether the edit
        // changes the item or puts another in its place. An item of type 255 ends the list, and
        // removed items are passed over.
        for (CBarItem* i = s.score->GetTrkBar(0, 1)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved() && i->TypeCode() == CText::kTypeCode) edited = i;
        ASSERT_NE(edited, nullptr) << c.what;
        const auto e = CEditEnclosureTask::GetEnclosure(edited);
        EXPECT_EQ(rec::Get<std::int16_t>(e.frame, CEnclosureDlg::kGapXOffset), c.gapXStored) << c.what;
        EXPECT_EQ(rec::Get<std::int16_t>(e.frame, CEnclosureDlg::kGapYOffset), c.gapYStored) << c.what;
        EXPECT_EQ(rec::Get<std::int16_t>(e.frame, CEnclosureDlg::kPenOffset), c.penStored) << c.what;
        // The frame was set as not shown, so one click on the box turns it on and no click leaves
        // 0.
        EXPECT_EQ(e.enclosed, c.clickShown ? 1 : 0) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": undone";
    }
}

}  // namespace
