// The Edit > Select filters (by kind, by the note criteria, by the data criteria) and find: what
// each keeps, the whole score when nothing is selected, the note grid, the data kinds, and find
// walking on from the selection with the question at the end of the score.
#include "framework/CodePage.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "edit/EditFixture.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Data.h"
#include "model/DocumentStandIns.h"
#include "model/NoteFilterDlg.h"
#include "model/Select.h"
#include "model/Tempo.h"
#include "platform/Popup.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;
constexpr int kWhole = CSelect::kWhole;

// Every field of the note criteria, in order.
std::vector<int> Fields(const NoteFilterCriteria& c) {
    // Flattening the record to ints lets one EXPECT_EQ compare it whole and print both sides on a
    // mismatch. The sixteen single fields come first and the eight marks follow, so a difference
    // at index 18 is marks[2]. A field added to the criteria has to be added here too, or the
    // dialog tests won't notice it.
    std::vector<int> out = {c.pitchOn,    c.pitchMin,   c.pitchMax,      c.durationOn, c.durationMin, c.durationMax,
                            c.velocityOn, c.velocityMin, c.velocityMax,  c.noteValueOn, c.noteValue,  c.positionOn,
                            c.everyOn,    c.positionIndex, c.everyIndex, c.marksOn};
    out.insert(out.end(), c.marks, c.marks + 8);
    return out;
}

// Edit > Select > Note Filter with its dialog confirmed as it opens.
void FilterByNotes(CSelect* sel) {
    ui::Session session;
    // The handler is set before the command because FilterSelection(32902) opens the dialog
    // itself; the criteria must already hold the wanted values by then, since OK is pressed
    // without touching a field.
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    sel->FilterSelection(32902);
    ui::RunUntilIdle();
}

// Edit > Find or the data filter with the find dialog confirmed as it opens.
void Confirmed(const std::function<void()>& command) {
    // The command is passed in as a callable so that the same steps serve FilterSelection(32903)
    // and FindNext(32916). FindNext(32917) is called without this wrapper because it repeats the
    // search with no dialog.
    ui::Session session;
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
    command();
    ui::RunUntilIdle();
}

// The result is dereferenced by the callers without a check, so the track and bar must exist in
// the fixture's score.
CTrkBar* TB(EditScore& s, int t, int b) { return s.score->GetTrkBar(t, b); }

// The selected live items of a bar of a track, by type code.
std::vector<int> SelectedTypes(EditScore& s, int t, int b) {
    // The codes come out in the order of Live, and an empty result means that nothing in that bar
    // is selected. Other bars have to be asked for separately.
    std::vector<int> out;
    for (CBarItem* i : s.Live(t, b))
        if (i->IsSelectedBit()) out.push_back(i->TypeCode());
    return out;
}

// Selects every live item of tracks t1-t2 in bars b1-b2.
void SelectAll(EditScore& s, int t1, int t2, int b1, int b2) {
    // The arguments here are both tracks, then both bars, while SelectSpan wants track, bar and
    // position for each end. The end position 1024 is not in ticks: the grid test selects a note
    // at tick 1440 this way and expects it to be kept.
    s.doc->GetSelection()->SelectSpan(t1, b1, 0, t2, b2, 1024, true);
}

// Fresh criteria records for each test (they live for the program run).
struct FreshCriteria {
    // SelectCriteria returns a record shared by the whole run, so it is reset on the way in and on
    // the way out. Tests declare this object after their EditScore, which makes the reset the last
    // word on the criteria before the test sets its own.
    FreshCriteria() { SelectCriteria() = SelectionCriteria{}; }
    ~FreshCriteria() { SelectCriteria() = SelectionCriteria{}; }
};

// One item of each kind the type filters know, in track 0's bar 2, and a note in track 1's bar 5.
void AddEveryKind(EditScore& s) {
    s.AddNote(0, 2, 0, 3, {60});
    s.AddRest(0, 2, 480, 0, false);
    // A failed ASSERT_NE leaves just this helper, not the test that called it. The items share
    // time 960, since the kind filters are told apart by type code and not by position.
    for (int type : {17, 27, 24, 20, 37, 19, 66, 31, 22, 40, 171}) ASSERT_NE(TB(s, 0, 2)->NewItem(type, 960), nullptr) << type;
    s.AddNote(1, 5, 0, 3, {64});
}

// A filter takes items out of the selection, so each command gets a new score and a new selection
// rather than the remains of the previous case.
TEST(SelectionFilter, EachKindFilterKeepsExactlyItsTypes) {
    struct Case {
        int command;
        std::vector<int> kept;
    };
    // The commands run from 32904 to 32915, one type code apiece. Type 171 is in the bar but in
    // none of the expected lists, so it must be dropped by all twelve.
    const Case cases[] = {
        {32904, {144}}, {32905, {128}}, {32906, {17}}, {32907, {27}}, {32908, {24}}, {32909, {20}},
        {32910, {37}}, {32911, {19}}, {32912, {66}}, {32913, {31}}, {32914, {22}}, {32915, {40}},
    };
    for (const Case& c : cases) {
        EditScore s;
        FreshCriteria fresh;
        AddEveryKind(s);
        // Track 0, bar 2 alone. The note in track 1's bar 5 stays unselected, to show that a
        // filter with a selection to work on does not widen it.
        SelectAll(s, 0, 0, 2, 2);
        CSelect* sel = s.doc->GetSelection();
        // One note, one rest and the eleven types of the loop in AddEveryKind make 13; this also
        // catches an item that failed to be created.
        ASSERT_EQ(sel->itemCount, 13);
        s.doc->NotifyWindows(1, 0);
        sel->FilterSelection(c.command);
        EXPECT_EQ(SelectedTypes(s, 0, 2), c.kept) << c.command;
        EXPECT_TRUE(SelectedTypes(s, 1, 5).empty()) << c.command << ": outside the selection";
        // The count is stored in the selection apart from the items' own selected bits, so both
        // have to be checked.
        EXPECT_EQ(sel->itemCount, int(c.kept.size())) << c.command;
    }
}

TEST(SelectionFilter, WithNothingSelectedTheWholeScoreIsFiltered) {
    EditScore s;
    FreshCriteria fresh;
    AddEveryKind(s);
    CSelect* sel = s.doc->GetSelection();
    // An empty selection is what makes the filter take the whole score as its candidates, so it is
    // cleared explicitly here.
    sel->ClearAll();
    std::vector<int> told;
    DocumentHintTargets()[1] = [&](int code) { told.push_back(code); };
    sel->FilterSelection(32904);
    EXPECT_EQ(SelectedTypes(s, 0, 2), std::vector<int>{144});
    EXPECT_EQ(SelectedTypes(s, 1, 5), std::vector<int>{144});
    EXPECT_EQ(sel->itemCount, 2);
    EXPECT_EQ(sel->noteCount, 2);
    // The list must hold exactly one code: a single notice covers the filter, although it selected
    // notes in two tracks.
    EXPECT_EQ(told, std::vector<int>{4330}) << "the selection-changed notice";
}

TEST(SelectionFilter, TheNoteFilterDeselectsHeadsOutsideThePitchRange) {
    EditScore s;
    FreshCriteria fresh;
    s.AddNote(0, 3, 0, 3, {60, 64, 67});
    // Both heads lie below 62, so this chord must lose its selection as a whole, unlike the first,
    // where 64 and 67 fall inside 62 to 70 and 60 does not.
    s.AddNote(0, 3, 480, 3, {50, 52});
    s.AddRest(0, 3, 960, 0, false);
    SelectAll(s, 0, 0, 3, 3);
    NoteFilterCriteria& c = SelectCriteria().noteFilter;
    c.pitchOn = 1, c.pitchMin = 62, c.pitchMax = 70;
    CSelect* sel = s.doc->GetSelection();
    FilterByNotes(sel);
    std::vector<CBarItem*> live = s.Live(0, 3);
    ASSERT_EQ(live.size(), 3u);
    // The cast relies on Live returning the items by time: the chord at 0, the second note at 480
    // and the rest at 960.
    auto* chord = static_cast<CRawNote*>(live[0]);
    EXPECT_TRUE(chord->IsSelectedBit()) << "the chord stays selected";
    EXPECT_FALSE(chord->Head(0)->IsSelected()) << "head 60";
    EXPECT_TRUE(chord->Head(1)->IsSelected()) << "head 64";
    EXPECT_TRUE(chord->Head(2)->IsSelected()) << "head 67";
    EXPECT_FALSE(live[1]->IsSelectedBit()) << "every head outside: the note goes";
    EXPECT_FALSE(live[2]->IsSelectedBit()) << "a rest is no note";
    // The chord counts as one item, although two of its heads are still selected.
    EXPECT_EQ(sel->itemCount, 1);
}

// The notes are identical quarters apart from their start times, so what is kept depends on the
// grid and the note value alone.
TEST(SelectionFilter, TheNoteGridAndTheNoteValue) {
    struct Case {
        const char* why;
        int positionIndex, everyIndex;
        bool every;
        int noteValue;  // -1: off
        std::vector<int> kept;
    };
    // The indices go through DurationFromIndex: 10 is 480 ticks and 12 is 960. Starting at 480 and
    // repeating every 480 gives 480, 960 and 1440, and the note at 0 lies before the start.
    // Starting at 0 and repeating every 960 gives 0 and 960, with 480 and 1440 falling between.
    // Without a repeat just the start itself matches. Note value 2 is the quarter and 9, seven
    // further on, its dotted form.
    const Case cases[] = {
        {"480 every 480 in 4/4", 10, 10, true, -1, {480, 960, 1440}},
        {"480 alone", 10, 10, false, -1, {480}},
        {"0 every 960", 0, 12, true, -1, {0, 960}},
        {"quarters at 0", 0, 0, false, 2, {0}},
        {"quarter notes, no grid", -1, 0, false, 2, {0, 480, 960, 1440}},
        {"dotted quarters", -1, 0, false, 9, {}},
    };
    for (const Case& c : cases) {
        EditScore s;
        FreshCriteria fresh;
        // The expected times assume a bar of four 480-tick quarters, so another default meter
        // stops the test here instead of giving puzzling lists.
        ASSERT_EQ(TB(s, 0, 4)->GetMeterLength(), 1920);
        for (int time : {0, 480, 960, 1440}) s.AddNote(0, 4, time, 3, {60});
        SelectAll(s, 0, 0, 4, 4);
        NoteFilterCriteria& n = SelectCriteria().noteFilter;
        // A positionIndex of -1 in the table means the switch is off. The index itself is raised
        // to 0 so that the -1 does not get into the criteria; noteValue is treated the same way
        // below.
        n.positionOn = c.positionIndex >= 0;
        n.positionIndex = std::int16_t(std::max(c.positionIndex, 0));
        n.everyOn = c.every;
        n.everyIndex = std::int16_t(c.everyIndex);
        n.noteValueOn = c.noteValue >= 0;
        n.noteValue = std::int16_t(std::max(c.noteValue, 0));
        FilterByNotes(s.doc->GetSelection());
        std::vector<int> kept;
        for (CBarItem* i : s.Live(0, 4))
            if (i->IsSelectedBit()) kept.push_back(i->TimeField());
        EXPECT_EQ(kept, c.kept) << c.why;
    }
}

// The note filter's dialog: what the user sets reaches the criteria on OK (a slider moved checks
// its switch, a mark switch checks the marks' switch, the picker stores the note value), and
// Cancel leaves the criteria and the selection.
TEST(NoteFilterDlg, OkWritesTheFieldsSwitchesSlidersAndNoteValueBack) {
    using D = CNoteFilterDlg;
    // The fields are captured by value because the returned function runs later, when the dialog
    // is open. The texts are pointers, so they must be string literals or otherwise outlive the
    // case table.
    const auto typed = [](std::vector<std::pair<int, const char*>> fields) {
        return [fields](CDialog& d) {
            for (const auto& [id, text] : fields) d.SetDlgItemText(id, text);
        };
    };
    // A case states its expectation as a change to a copy of the starting criteria, so fields it
    // does not mention are checked to be unchanged.
    const struct {
        const char* what;
        std::function<void(CDialog&)> user;  // before OK (or Cancel)
        int button;
        std::function<void(NoteFilterCriteria&)> expected;  // on the criteria as they were
    } cases[] = {
        {"the position slider two steps right",
         [](CDialog& d) {
             ui::Key(d.GetDlgItem(D::kPosition), VK_RIGHT);
             ui::Key(d.GetDlgItem(D::kPosition), VK_RIGHT);
         },
         IDOK, [](NoteFilterCriteria& c) { c.positionOn = 1, c.positionIndex = 2; }},
        {"the every slider one step", [](CDialog& d) { ui::Key(d.GetDlgItem(D::kEvery), VK_RIGHT); }, IDOK,
         [](NoteFilterCriteria& c) { c.everyOn = 1, c.everyIndex = 1; }},
        {"the third mark", [](CDialog& d) { ui::ClickControl(&d, D::kFirstMark + 2); }, IDOK,
         [](NoteFilterCriteria& c) { c.marksOn = 1, c.marks[2] = 1; }},
        {"durations and velocities typed, their switches on",
         [typed](CDialog& d) {
             // 1920 is the largest duration accepted: the range test further down has 1921
             // refused.
             typed({{D::kDurationMin, "240"}, {D::kDurationMax, "1920"}, {D::kVelocityMin, "10"}, {D::kVelocityMax, "100"}})(d);
             ui::ClickControl(&d, D::kDurationOn);
             ui::ClickControl(&d, D::kVelocityOn);
         },
         IDOK,
         [](NoteFilterCriteria& c) {
             c.durationOn = 1, c.durationMin = 240, c.durationMax = 1920;
             c.velocityOn = 1, c.velocityMin = 10, c.velocityMax = 100;
         }},
        {"a pitch switched off", [](CDialog& d) { ui::ClickControl(&d, D::kPitchOn); }, IDOK,
         [](NoteFilterCriteria& c) { c.pitchOn = 0; }},
        {"everything changed, then cancelled",
         [typed](CDialog& d) {
             // These edits cover a text field, a mark and a slider, so a control that wrote to the
             // criteria at once, without waiting for OK, would show up after Cancel.
             typed({{D::kDurationMin, "240"}, {D::kVelocityMax, "100"}})(d);
             ui::ClickControl(&d, D::kFirstMark);
             ui::Key(d.GetDlgItem(D::kEvery), VK_RIGHT);
         },
         IDCANCEL, [](NoteFilterCriteria&) {}},
    };
    for (const auto& c : cases) {
        EditScore s;
        FreshCriteria fresh;
        s.AddNote(0, 3, 0, 3, {60});
        // n refers to the shared record itself, so after the dialog it shows what OK wrote. The
        // expectation below is a copy and has to be taken before the dialog opens.
        NoteFilterCriteria& n = SelectCriteria().noteFilter;
        // The pitch switch starts on, which is why one click in the pitch case turns it off. The
        // limits 48 and 72 are shown as note names and must come back from the text as the same
        // numbers.
        n.pitchOn = 1, n.pitchMin = 48, n.pitchMax = 72;
        NoteFilterCriteria expected = n;
        c.expected(expected);
        SelectAll(s, 0, 0, 3, 3);
        ui::Session session;
        ui::OnNextModal([&c](CDialog& d) {
            c.user(d);
            ui::ClickControl(&d, c.button);
        });
        s.doc->GetSelection()->FilterSelection(32902);
        ui::RunUntilIdle();
        EXPECT_EQ(Fields(n), Fields(expected)) << c.what << " (the note names read back too)";
        // The one selected note must still be selected; an OK case makes no claim about the
        // selection.
        if (c.button == IDCANCEL) { EXPECT_EQ(s.doc->GetSelection()->itemCount, 1) << c.what << ": nothing filtered"; }
    }
}

// The note value button opens the picker of the fourteen values, two rows of seven (the second
// dotted), beside it; the value released on is stored.
TEST(NoteFilterDlg, ThePickerStoresTheNoteValueReleasedOn) {
    EditScore s;
    FreshCriteria fresh;
    ui::Session session;
    bool picked = false;
    POINT pickerAt{}, button{};
    ui::OnNextModal([&](CDialog& d) {
        CWnd* value = d.GetDlgItem(CNoteFilterDlg::kValue);
        ui::Press(value, 4, 4);
        // The picker is looked up in a separate call so that the press has been handled and the
        // picker holds the mouse capture. The control pointer is captured by value because it is a
        // local of the outer handler, which has returned by the time this runs.
        ui::Call([&d, &picked, &pickerAt, &button, value] {
            auto* picker = dynamic_cast<CPopup*>(CWnd::GetCapture());
            if (!picker) {
                ADD_FAILURE() << "no picker is open";
                // Cancelling ends the modal dialog, so a missing picker fails the test instead of
                // leaving it waiting; picked then stays false and the assertion after the dialog
                // stops the rest.
                ui::ClickControl(&d, IDCANCEL);
                return;
            }
            picked = true;
            EXPECT_EQ(picker->count, CNoteFilterDlg::kValueCount);
            EXPECT_EQ(picker->columns, 7);
            pickerAt = picker->Origin();
            RECT r{};
            value->GetWindowRect(&r);
            button = POINT{r.left, r.top};
            RECT cell;
            // Cells count row by row from 0: with seven columns, 9 is 7 + 2, the third cell of the
            // dotted row.
            picker->GetCellRect(9, &cell);  // the dotted quarter
            // The inset is added to get from the cell's rectangle to a point in the picker, and 5
            // more keeps that point off the cell's edge.
            const int x = cell.left + CPopup::kInset + 5, y = cell.top + CPopup::kInset + 5;
            ui::Move(picker, x, y);
            ui::Release(picker, x, y);
            ui::ClickControl(&d, IDOK);
        });
    });
    s.doc->GetSelection()->FilterSelection(32902);
    ui::RunUntilIdle();
    ASSERT_TRUE(picked);
    EXPECT_EQ(SelectCriteria().noteFilter.noteValue, 9);
    EXPECT_EQ(pickerAt.x, button.x + CNoteFilterDlg::kPickerOffset) << "beside the button";
}

// A field outside its range keeps the dialog open with the focus on it; Cancel then leaves the
// criteria.
TEST(NoteFilterDlg, AFieldOutOfRangeKeepsTheDialogOpenOnIt) {
    using D = CNoteFilterDlg;
    // 1921 and 128 are one past the largest values allowed, 0 is one below the smallest velocity,
    // and an empty text is refused as well.
    const struct {
        int field;
        const char* text;
    } cases[] = {{D::kDurationMin, "10"}, {D::kDurationMax, "1921"}, {D::kVelocityMin, "0"},
                 {D::kVelocityMax, "128"}, {D::kPitchMax, ""}, {D::kDurationMin, ""}};
    for (const auto& c : cases) {
        EditScore s;
        FreshCriteria fresh;
        // This has to be a copy: a reference would follow the shared record and the comparison at
        // the end could not fail.
        const NoteFilterCriteria before = SelectCriteria().noteFilter;
        ui::Session session;
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(c.field, c.text);
            ui::ClickControl(&d, IDOK);
            // The state is read between the two clicks, after OK has been refused and before
            // Cancel closes the dialog. A focus of 0 means that no window had it, which matches
            // none of the fields.
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->GetSelection()->FilterSelection(32902);
        ui::RunUntilIdle();
        EXPECT_TRUE(open) << c.field << " '" << c.text << "'";
        EXPECT_EQ(focus, c.field) << c.text;
        EXPECT_EQ(Fields(SelectCriteria().noteFilter), Fields(before)) << c.field;
    }
}

// From index 2 on, an even index doubles the value two places before it and the odd one after it
// is half as long again: 10 is 480, 11 is 720, 14 is 1920 and 15 is 2880. Indices 0 and 1 stand
// outside this pattern with 0 and 15.
TEST(SelectionFilter, DurationFromIndex) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 15}, {2, 30}, {3, 45}, {4, 60}, {5, 90}, {10, 480}, {11, 720},
                                         {14, 1920}, {15, 2880}};
    for (auto [index, ticks] : cases) EXPECT_EQ(DurationFromIndex(index), ticks) << index;
}

TEST(SelectionFilter, TheDataFilterKinds) {
    struct Item {
        int type;
        int byte1, byte2;  // data bytes, the value byte (dynamic 19, expression 28) or the tempo word
    };
    struct Case {
        const char* why;
        std::function<void(FindCriteria&)> set;
        std::vector<Item> items;
        // One flag per item, in the order of the items.
        std::vector<bool> kept;
    };
    // A bend is byte1 + 128 * byte2 - 8192, so (0, 0) is -8192, (100, 0) is -8092 and (0, 64) is
    // 0, outside -8192 to -8000. An expression byte holds the playback number in its high half and
    // is without playback when the low half is 0: 0x11 is playback 1 and kind 0, 0x51 is playback
    // 5 and kind 3, while 0x00 and 0x10 both count as kind 4. A hairpin has no value of its own
    // and is compared as 0, so a range of 1 to 3 drops it.
    const Case cases[] = {
        {"controllers of a number", [](FindCriteria& c) { c.controllerOn = 1, c.controllerNumberOn = 1, c.controllerNumber = 7; },
         {{171, 7, 100}, {171, 10, 100}, {172, 7, 0}}, {true, false, false}},
        {"controllers of a value range", [](FindCriteria& c) { c.controllerOn = 1, c.controllerValueOn = 1, c.controllerMin = 50, c.controllerMax = 90; },
         {{171, 7, 100}, {171, 10, 60}, {171, 11, 49}}, {false, true, false}},
        {"patches of a number", [](FindCriteria& c) { c.patchOn = 1, c.patchNumberOn = 1, c.patchNumber = 5; },
         {{172, 5, 0}, {172, 6, 0}, {171, 5, 0}}, {true, false, false}},
        {"bends by the bend minus 8192", [](FindCriteria& c) { c.pitchBendOn = 1, c.pitchBendValueOn = 1, c.pitchBendMin = -8192, c.pitchBendMax = -8000; },
         {{174, 0, 0}, {174, 0, 64}, {174, 100, 0}}, {true, false, true}},
        {"every bend", [](FindCriteria& c) { c.pitchBendOn = 1; }, {{174, 0, 64}, {173, 0, 0}}, {true, false}},
        {"hairpins report 0", [](FindCriteria& c) { c.hairpinOn = 1, c.hairpinValueOn = 1, c.hairpinMin = 0, c.hairpinMax = 3; },
         {{19, 0, 0}}, {true}},
        {"hairpins outside a range above 0", [](FindCriteria& c) { c.hairpinOn = 1, c.hairpinValueOn = 1, c.hairpinMin = 1, c.hairpinMax = 3; },
         {{19, 0, 0}}, {false}},
        {"dynamics by their value", [](FindCriteria& c) { c.dynamicOn = 1, c.dynamicValueOn = 1, c.dynamicMin = 60, c.dynamicMax = 80; },
         {{20, 70, 0}, {20, 90, 0}}, {true, false}},
        {"expressions of kind 0 (playback 1)", [](FindCriteria& c) { c.expressionOn = 1, c.expressionKindOn = 1, c.expressionKind = 0; },
         {{37, 0x11, 0}, {37, 0x21, 0}, {37, 0x00, 0}}, {true, false, false}},
        {"expressions of kind 3 (playback 5)", [](FindCriteria& c) { c.expressionOn = 1, c.expressionKindOn = 1, c.expressionKind = 3; },
         {{37, 0x51, 0}, {37, 0x31, 0}}, {true, false}},
        {"expressions without playback", [](FindCriteria& c) { c.expressionOn = 1, c.expressionKindOn = 1, c.expressionKind = 4; },
         {{37, 0x00, 0}, {37, 0x21, 0}, {37, 0x10, 0}}, {true, false, true}},
        {"tempo marks by their tempo word", [](FindCriteria& c) { c.tempoOn = 1, c.tempoValueOn = 1, c.tempoMin = 10000, c.tempoMax = 13000; },
         {{28, 12000, 0}, {28, 9000, 0}}, {true, false}},
        {"every tempo mark", [](FindCriteria& c) { c.tempoOn = 1; }, {{28, 9000, 0}}, {true}},
        {"nothing enabled keeps nothing", [](FindCriteria&) {}, {{171, 7, 0}, {37, 0, 0}}, {false, false}},
    };
    for (const Case& c : cases) {
        EditScore s;
        FreshCriteria fresh;
        int time = 0;
        for (const Item& it : c.items) {
            CBarItem* item = TB(s, 1, 3)->NewItem(it.type, time);
            ASSERT_NE(item, nullptr) << c.why;
            item->SetTimeField(std::int16_t(time));
            // The value is stored in a different place for each group of types: data bytes above
            // 169, a byte at 19 for dynamics and at 28 for expressions, and the tempo word for
            // type 28. Hairpins match no branch and keep what NewItem gave them.
            if (it.type > 169)
                static_cast<CData*>(item)->SetDataBytes(it.byte1, it.byte2);
            else if (it.type == 20)
                rec::Put<std::uint8_t>(item, 19, std::uint8_t(it.byte1));
            else if (it.type == 28)
                static_cast<CTempo*>(item)->SetValue(it.byte1);
            else if (it.type == 37)
                rec::Put<std::uint8_t>(item, 28, std::uint8_t(it.byte1));
            // Steps of 240 ticks keep the items apart in time, so Live returns them in the order
            // of the table and the flags line up.
            time += 240;
        }
        // Nothing selected: every item of the score is a candidate.
        s.doc->GetSelection()->ClearAll();
        // The criteria are filled in before the dialog opens, and OK is then pressed unchanged, so
        // the values also have to survive being shown and read back.
        c.set(SelectCriteria().find);
        Confirmed([&] { s.doc->GetSelection()->FilterSelection(32903); });
        std::vector<bool> kept;
        for (CBarItem* i : s.Live(1, 3)) kept.push_back(i->IsSelectedBit());
        EXPECT_EQ(kept, c.kept) << c.why;
        // Find uses the same dialog with mode 0, as the find test checks.
        EXPECT_EQ(SelectCriteria().find.mode, 1) << c.why << ": the dialog ran in data-filter mode";
    }
}

TEST(SelectionFilter, TheCriteriaTakeTheirDefaultsOncePerRun) {
    EditScore s;
    FreshCriteria fresh;
    SelectionCriteria& c = SelectCriteria();
    EXPECT_EQ(c.noteFilter.durationMin, 120);
    EXPECT_EQ(c.noteFilter.durationMax, 480);
    EXPECT_EQ(c.noteFilter.velocityMin, 1);
    EXPECT_EQ(c.noteFilter.noteValue, 3);
    EXPECT_EQ(c.find.pitchMax, 127);
    EXPECT_EQ(c.find.velocityMax, 127);
    // These two edits stand for confirmed values, one in each record, to show that a second Init
    // leaves both records alone.
    c.noteFilter.pitchMin = 40;
    c.find.controllerNumber = 9;
    s.doc->GetSelection()->Init(s.doc.get());
    EXPECT_EQ(c.noteFilter.pitchMin, 40) << "what the user confirmed stays";
    EXPECT_EQ(c.find.controllerNumber, 9);
    // A lowest velocity of 0 is the mark of criteria not yet set up. It cannot clash with a user's
    // choice, because the dialog refuses 0 in that field. Init then resets both records, so the
    // pitch of 40 and the controller number 9 are lost together.
    c.noteFilter.velocityMin = 0;  // as before the first initialisation
    s.doc->GetSelection()->Init(s.doc.get());
    EXPECT_EQ(c.noteFilter.pitchMin, 0);
    EXPECT_EQ(c.noteFilter.velocityMin, 1);
    EXPECT_EQ(c.find.controllerNumber, 0);
}

// --- find -------------------------------------------------------------------------------------

// Notes of pitch 62 (the ones find looks for) and others; a controller 7 in track 2.
struct FindScore : EditScore {
    // The range 60 to 65 set below takes in the note of pitch 60 too. In find's order the matches
    // are (0, 2, 480), (0, 2, 960), (0, 5, 0) and (1, 1, 0), and the note of pitch 70 in track 1
    // is the one that is passed over. The controller is added by the MIDI data test itself.
    FindScore() {
        AddNote(0, 2, 480, 3, {62});
        AddNote(0, 2, 960, 3, {60});
        AddNote(0, 5, 0, 3, {62, 65});
        AddNote(1, 1, 0, 3, {62});
        AddNote(1, 4, 0, 3, {70});
        // The reset comes first so that the note and pitch settings are added to the defaults and
        // not to what an earlier test left.
        SelectCriteria() = SelectionCriteria{};
        FindCriteria& c = SelectCriteria().find;
        c.notesOn = 1, c.pitchOn = 1, c.pitchMin = 60, c.pitchMax = 65;
    }
    ~FindScore() { SelectCriteria() = SelectionCriteria{}; }
    // Where the selection is: (track, bar, time) of each selected item.
    std::vector<std::vector<int>> Found() {
        // Tracks are the outer loop and bars the inner one, the same order in which find walks the
        // score.
        std::vector<std::vector<int>> out;
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b)
                for (CBarItem* i : Live(t, b))
                    if (i->IsSelectedBit()) out.push_back({t, b, i->TimeField()});
        return out;
    }
    std::vector<int> Insertion() { return {doc->location.trackIndex, doc->location.barIndex, int(doc->location.time)}; }
};

// What the graphic window is told: the document's notices and the data kind its lane is to show.
struct GraphicHeard {
    GraphicHeard() {
        // Both targets are global and hold a pointer to this object, so it must stay where it is
        // while they are set, and the destructor has to clear them.
        DocumentHintTargets()[1] = [this](int code) { heard.push_back(code); };
        GraphicDataKindTarget() = [this](int k, int c) { kind = k, controller = c; };
    }
    ~GraphicHeard() {
        DocumentHintTargets()[1] = nullptr;
        GraphicDataKindTarget() = nullptr;
    }
    std::vector<int> heard;
    // -1 means that no data kind was announced, which is what a search that finds notes should
    // leave.
    int kind = -1;
    int controller = -1;
};

TEST(SelectionFind, FindStartsAtTheInsertionPointAndFindNextSkipsTheLastMatch) {
    FindScore s;
    GraphicHeard graphic;
    fw::msgboxtest::Capture boxes;
    CSelect* sel = s.doc->GetSelection();
    // Tick 600 lies after the matching note at 480, so the first match has to be the one at 960.
    s.doc->location.trackIndex = 0, s.doc->location.barIndex = 2, s.doc->location.time = 600;
    Confirmed([&] { sel->FindNext(32916); });
    EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{0, 2, 960}})) << "at or after the insertion point";
    EXPECT_EQ(s.Insertion(), (std::vector<int>{0, 2, 960}));
    // The insertion point stores its place in the bar twice, as a tick and as a fraction of the
    // bar, and find must move both.
    EXPECT_EQ(s.doc->location.position, TB(s, 0, 2)->TickToFraction(960));
    EXPECT_EQ(SelectCriteria().find.mode, 0) << "the dialog ran in find mode";
    ASSERT_FALSE(graphic.heard.empty());
    // Other notices may come before it, so the last one is compared and not the whole list.
    EXPECT_EQ(graphic.heard.back(), 4332) << "the graphic window hears the found item";
    sel->FindNext(32917);
    EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{0, 5, 0}}));
    sel->FindNext(32917);
    EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{1, 1, 0}})) << "the next track starts at bar 0";
    EXPECT_EQ(s.Insertion(), (std::vector<int>{1, 1, 0}));
    // The walk has not run off the end of the score yet, so the question must not have been asked.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(graphic.kind, -1) << "no MIDI data found";

    // A selection made otherwise moves the starting point.
    sel->ClearAll();
    // The last match was in track 1, so walking on from there could not give (0, 2, 480). Landing
    // on that note shows that the new span set the starting point.
    sel->SelectSpan(0, 2, 0, 0, 2, 100, true);
    sel->FindNext(32917);
    EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{0, 2, 480}}));
}

TEST(SelectionFind, AtTheEndOfTheScoreItAsksWhetherToStartAtTheTop) {
    for (int answer : {IDYES, IDNO}) {
        FindScore s;
        fw::msgboxtest::Capture boxes;
        boxes.Answer(answer);
        CSelect* sel = s.doc->GetSelection();
        // The insertion point is on the last match; beyond it there is just the note of pitch 70,
        // so the next search runs to the end of the score.
        s.doc->location.trackIndex = 1, s.doc->location.barIndex = 1, s.doc->location.time = 0;
        Confirmed([&] { sel->FindNext(32916); });
        ASSERT_EQ(s.Found(), (std::vector<std::vector<int>>{{1, 1, 0}}));
        sel->FindNext(32917);
        // This must stop the test on failure, because the lines below read the first box.
        ASSERT_EQ(boxes.shown().size(), 1u) << answer;
        EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), "已到达琴谱的末尾！\n要从头开始吗？");
        // The mask leaves the button set and drops the other style bits, such as the icon.
        EXPECT_EQ(boxes.shown()[0].type & MB_TYPEMASK, UINT(MB_YESNO));
        EXPECT_EQ(boxes.beeps(), 1) << answer;
        if (answer == IDYES) {
            EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{0, 2, 480}})) << "from the top";
            EXPECT_EQ(s.Insertion(), (std::vector<int>{0, 2, 480}));
        } else {
            // The earlier match at (1, 1, 0) must be deselected too, not left standing as if it
            // had been found again.
            EXPECT_TRUE(s.Found().empty()) << "No leaves nothing selected";
            EXPECT_EQ(sel->itemCount, 0);
        }
    }
}

TEST(SelectionFind, AMidiDataMatchShowsItsKindInThePianoRoll) {
    FindScore s;
    GraphicHeard graphic;
    fw::msgboxtest::Capture boxes;
    FindCriteria& c = SelectCriteria().find;
    // FindScore switches the note criteria on; left on, the search would stop at the note at (0,
    // 2, 480) before reaching track 2.
    c.notesOn = 0;
    c.controllerOn = 1, c.controllerNumberOn = 1, c.controllerNumber = 7;
    CBarItem* other = TB(s, 2, 3)->NewItem(171, 0);
    // Controller 10 comes earlier in the same bar, so stopping at 240 shows that the number is
    // compared and not just the type.
    static_cast<CData*>(other)->SetDataBytes(10, 64);
    CBarItem* data = TB(s, 2, 3)->NewItem(171, 240);
    data->SetTimeField(240);
    static_cast<CData*>(data)->SetDataBytes(7, 100);
    s.doc->location.trackIndex = 0, s.doc->location.barIndex = 0, s.doc->location.time = 0;
    Confirmed([&] { s.doc->GetSelection()->FindNext(32916); });
    EXPECT_EQ(s.Found(), (std::vector<std::vector<int>>{{2, 3, 240}}));
    EXPECT_EQ(graphic.kind, 171) << "the controller's type code";
    // The number is the first of the two data bytes; the second, 100, is the controller's value
    // and is not passed on.
    EXPECT_EQ(graphic.controller, 7);
}

}  // namespace
