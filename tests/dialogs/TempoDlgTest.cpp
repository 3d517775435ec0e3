// The tempo dialog (Measure > Tempo, 34007): what reaches the mark and the bars' tempi on OK,
// which fields refuse OK and keep the dialog open on themselves, that Cancel leaves every byte,
// and the undo step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/EditFixture.h"
#include "dialogs/TempoDlg.h"
#include "edit/Transcriber.h"
#include "framework/CommonDialogs.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Tempo.h"
#include "model/ZelDoc.h"
#include "dialogs/DialogsGlobals.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

constexpr int kTempoCommand = 34007;

// The live tempo marks among a bar's own items.
std::vector<CTempo*> MarksOf(CScore& score, int b) {
    std::vector<CTempo*> marks;
    CItemArray* items = score.GetBar(b)->GetItemArray();
    for (int i = 0; items && i < items->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(items->GetItem(i));
        if (item && !item->IsRemoved() && item->TypeCode() == CTempo::kTypeCode) marks.push_back(static_cast<CTempo*>(item));
    }
    return marks;
}

// Runs Measure > Tempo with the insertion point in bar `bar`; `fill` sets the fields before OK.
void RunTempo(EditScore& s, int bar, const std::function<void(CDialog&)>& fill) {
    s.doc->SetCurrentBar(bar, true);
    ui::OnNextModal([&](CDialog& d) {
        fill(d);
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(kTempoCommand);
    ui::RunUntilIdle();
}

TEST(TempoDlg, TheDecimalsStaticShowsAWholeTempoWithItsEmptyDecimals) {
    const struct {
        int tempo;
        const char* shown;
    } cases[] = {{9600, "96(.00 )"}, {9650, "96.50"}, {1000, "10(.00 )"}, {12005, "120.05"}, {30000, "300(.00 )"}};
    for (const auto& c : cases) EXPECT_EQ(CTempoDlg::DecimalsText(c.tempo), c.shown) << c.tempo;
}

// A new mark where the insertion point stands, the tempo through the rest of the score, one
// undo step undone to the same bytes.
TEST(TempoDlg, OkPutsANewMarkAtTheInsertionPointAndPlaybackFollowsIt) {
    const struct {
        const char* typed;
        int tempo;
        std::string decimals, whole;
    } cases[] = {{"96", 9600, "96(.00 )", "96"}, {"96.5", 9650, "96.50", "96"}, {"300", 30000, "300(.00 )", "300"}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        const int oldTempo = s.score->GetBar(1)->GetTempo();
        std::string decimals, whole;
        RunTempo(s, 2, [&](CDialog& d) {
            d.SetDlgItemText(CTempoDlg::kTempo, c.typed);
            ui::Call([&] {
                char text[32] = {};
                d.GetDlgItemText(CTempoDlg::kDecimals, text, sizeof text);
                decimals = text;
                d.GetDlgItemText(CTempoDlg::kWhole, text, sizeof text);
                whole = text;
            });
        });
        EXPECT_EQ(decimals, c.decimals) << c.typed;
        EXPECT_EQ(whole, c.whole) << c.typed;
        const auto marks = MarksOf(*s.score, 2);
        ASSERT_EQ(marks.size(), 1u) << c.typed;
        EXPECT_EQ(marks[0]->GetValue(), c.tempo) << c.typed;
        EXPECT_EQ(marks[0]->TimeField(), 0) << c.typed;
        EXPECT_EQ(s.score->GetBar(1)->GetTempo(), oldTempo) << c.typed << ": the bar before keeps its tempo";
        for (int b = 2; b < s.score->GetBarCount(); ++b)
            EXPECT_EQ(s.score->GetBar(b)->GetTempo(), c.tempo) << c.typed << " bar " << b;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.typed;
        s.doc->Undo();
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.typed << ": undone";
        EXPECT_EQ(s.score->GetBar(3)->GetTempo(), oldTempo) << c.typed << ": undone";
        s.doc->Redo();
        EXPECT_EQ(s.score->GetBar(3)->GetTempo(), c.tempo) << c.typed << ": redone";
    }
}

// The mark already at the insertion point is edited, not doubled.
TEST(TempoDlg, TheMarkAtTheInsertionPointIsEditedInPlace) {
    EditScore s;
    ui::Session session;
    ASSERT_EQ(MarksOf(*s.score, 0).size(), 1u);
    RunTempo(s, 0, [](CDialog& d) { d.SetDlgItemText(CTempoDlg::kTempo, "72"); });
    const auto marks = MarksOf(*s.score, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->GetValue(), 7200);
    EXPECT_EQ(s.score->GetBar(s.score->GetBarCount() - 1)->GetTempo(), 7200);
}

// A run ended before the next mark gives the tempo in force after it back at the next bar.
TEST(TempoDlg, ARunEndedEarlyWritesTheOldTempoBackAfterIt) {
    EditScore s;
    ui::Session session;
    const int oldTempo = MarksOf(*s.score, 0).at(0)->GetValue();
    RunTempo(s, 2, [](CDialog& d) {
        d.SetDlgItemText(CTempoDlg::kTempo, "60");
        d.SetDlgItemText(CTempoDlg::kTo, "4");
    });
    ASSERT_EQ(MarksOf(*s.score, 2).size(), 1u);
    const auto after = MarksOf(*s.score, 4);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->GetValue(), oldTempo);
    EXPECT_EQ(after[0]->TimeField(), 0);
    EXPECT_EQ(s.score->GetBar(3)->GetTempo(), 6000);
    EXPECT_EQ(s.score->GetBar(4)->GetTempo(), oldTempo);
    EXPECT_EQ(s.doc->GetUndoCount(), 1);
}

// Fields out of range keep the dialog open on themselves; Cancel then leaves every byte and
// records no undo step.
TEST(TempoDlg, AFieldOutOfRangeKeepsTheDialogOpenOnIt) {
    const struct {
        const char* what;
        std::vector<std::pair<int, const char*>> fields;
        int refused;
        std::string to;  // the to-bar field afterwards ("" not checked)
    } cases[] = {
        {"a tempo of 9", {{CTempoDlg::kTempo, "9"}}, CTempoDlg::kTempo, ""},
        {"a tempo of 300.01", {{CTempoDlg::kTempo, "300.01"}}, CTempoDlg::kTempo, ""},
        {"no tempo", {{CTempoDlg::kTempo, "fast"}}, CTempoDlg::kTempo, ""},
        {"a to-bar past the score", {{CTempoDlg::kTempo, "96"}, {CTempoDlg::kTo, "999"}}, CTempoDlg::kTo, ""},
        {"a from-bar of 0", {{CTempoDlg::kTempo, "96"}, {CTempoDlg::kFrom, "0"}}, CTempoDlg::kFrom, ""},
        {"from bar 9 to bar 4", {{CTempoDlg::kTempo, "96"}, {CTempoDlg::kFrom, "9"}, {CTempoDlg::kTo, "4"}},
         CTempoDlg::kTo, "9"},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        s.doc->SetCurrentBar(2, true);
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool open = false;
        int focus = 0;
        std::string to;
        ui::OnNextModal([&](CDialog& d) {
            for (const auto& [id, text] : c.fields) d.SetDlgItemText(id, text);
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
                char text[16] = {};
                d.GetDlgItemText(CTempoDlg::kTo, text, sizeof text);
                to = text;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(kTempoCommand);
        ui::RunUntilIdle();
        EXPECT_TRUE(open) << c.what;
        EXPECT_EQ(focus, c.refused) << c.what;
        if (!c.to.empty()) { EXPECT_EQ(to, c.to) << c.what; }
        EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.what << ": cancelled";
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
    }
}

// The unit strips: a cell chooses the note value, the dot cell toggles the dot; a press in the
// second strip also chooses the note form of the number.
TEST(TempoDlg, TheStripsChooseTheUnitsAndTheDotToggles) {
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> presses;  // strip, cell
        int unitCode;
        bool dotted;
        int secondCode;
        int numberKind;
    } cases[] = {
        {"nothing pressed", {}, 3, false, 4, 0},
        {"the dot once", {{CTempoDlg::kUnit, 6}}, 3, true, 4, 0},
        {"the dot twice", {{CTempoDlg::kUnit, 6}, {CTempoDlg::kUnit, 6}}, 3, false, 4, 0},
        {"a half note", {{CTempoDlg::kUnit, 1}}, 2, false, 4, 0},
        {"a dotted eighth", {{CTempoDlg::kUnit, 3}, {CTempoDlg::kUnit, 6}}, 4, true, 4, 0},
        {"a second unit of a quarter", {{CTempoDlg::kSecondUnit, 2}}, 3, false, 3, 1},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        RunTempo(s, 2, [&](CDialog& d) {
            d.SetDlgItemText(CTempoDlg::kTempo, "96");
            // The second strip and its number form are enabled with the metronome mark.
            ui::ClickControl(&d, CTempoDlg::kShowMark);
            for (const auto& [strip, cell] : c.presses)
                ui::Click(d.GetDlgItem(strip), cell * CTempoDlg::kCell + 5, 10);
        });
        const auto marks = MarksOf(*s.score, 2);
        ASSERT_EQ(marks.size(), 1u) << c.what;
        const std::uint8_t* bytes = marks[0]->Bytes();
        EXPECT_EQ(marks[0]->GetBeatUnit(), c.unitCode) << c.what;
        EXPECT_EQ(marks[0]->IsDotted(), c.dotted) << c.what;
        EXPECT_EQ(bytes[CTempo::kEquation] >> 4, c.secondCode) << c.what;
        EXPECT_EQ(bytes[CTempo::kNumberKind], c.numberKind) << c.what;
    }
}

// The check boxes' flags, the text, the number forms; the shown choices go to the next new mark.
TEST(TempoDlg, TheTextAndTheMarkShowAsCheckedAndTheNextNewMarkTakesThat) {
    EditScore s;
    ui::Session session;
    RunTempo(s, 2, [](CDialog& d) {
        d.SetDlgItemText(CTempoDlg::kTempo, "96");
        ui::ClickControl(&d, CTempoDlg::kShowText);
        d.SetDlgItemText(CTempoDlg::kText, "Allegretto");
        ui::ClickControl(&d, CTempoDlg::kShowMark);
        ui::ClickControl(&d, CTempoDlg::kParentheses);
        ui::ClickControl(&d, CTempoDlg::kSwing);
        ui::ClickControl(&d, CTempoDlg::kFirstMode + int(CTempoDlg::kModeText));
    });
    auto marks = MarksOf(*s.score, 2);
    ASSERT_EQ(marks.size(), 1u);
    const std::uint8_t* bytes = marks[0]->Bytes();
    EXPECT_EQ(bytes[CTempo::kUnit] & 0x0F, CTempo::kTextShownBit | CTempo::kMetronomeShownBit | CTempo::kParenthesesBit);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + CTempo::kText), "Allegretto");
    EXPECT_TRUE(bytes[CTempo::kEquation] & CTempo::kSwingBit);
    EXPECT_EQ(bytes[CTempo::kNumberKind], CTempoDlg::kModeText);
    // The text form with no text of its own takes the whole tempo.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + CTempo::kNumberText), "96");
    EXPECT_EQ(g_dialogs.tempoTextShown, 1);
    EXPECT_EQ(g_dialogs.tempoMarkShown, 1);
    // A new mark in bar 6 shows its text and mark from the start.
    std::uint8_t shown = 0;
    RunTempo(s, 6, [&](CDialog& d) {
        ui::Call([&] { shown = static_cast<std::uint8_t>(d.IsDlgButtonChecked(CTempoDlg::kShowText) +
                                                         2 * d.IsDlgButtonChecked(CTempoDlg::kShowMark)); });
    });
    EXPECT_EQ(shown, 3);
}

// The metronome font sets the glyphs' size byte to the font's size times 1.6.
TEST(TempoDlg, TheMetronomeFontScalesTheGlyphs) {
    const struct {
        int tenths, scale;
    } cases[] = {{120, 19}, {100, 16}, {240, 38}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        fw::commondialogtest::Script script;
        script.AnswerFont("Times New Roman", c.tenths, 0);
        RunTempo(s, 2, [](CDialog& d) {
            d.SetDlgItemText(CTempoDlg::kTempo, "96");
            ui::ClickControl(&d, CTempoDlg::kMarkFont);
        });
        const auto marks = MarksOf(*s.score, 2);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0]->Bytes()[CTempo::kGlyphSize], c.scale) << c.tenths;
    }
}

}  // namespace
