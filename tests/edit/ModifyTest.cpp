// Modify (35001) and modify controllers (32875) through the document's command handler with
// their dialogs answered as a user answers them; every change is undone to the bytes it found.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "edit/EditFixture.h"
#include "edit/ModifyDlgs.h"
#include "edit/ModifyTasks.h"
#include "edit/Transcriber.h"
#include "framework/Globals.h"
#include "framework/UiTest.h"
#include "model/Data.h"
#include "notation/RawNote.h"
#include "platform/StdDlg.h"

using edittest::EditScore;
namespace ui = fw::uitest;

namespace {

// Every note and data item of the run of track t's bar b selected, with the selection's extent
// and count.
void SelectAll(EditScore& s, int t, int b) {
    int count = 0;
    for (CBarItem* item : s.Live(t, b)) {
        if (item->IsNoteOrRawNote()) static_cast<CRawNote*>(item)->SelectPart(CRawNote::kAllHeads);
        else item->Select();
        ++count;
    }
    s.SelectExtent(t, t, b, b);
    s.doc->GetSelection()->itemCount = count;
}

std::vector<CRawNote*> Notes(EditScore& s, int t, int b) {
    std::vector<CRawNote*> out;
    for (CBarItem* item : s.Live(t, b))
        if (item->IsNoteOrRawNote()) out.push_back(static_cast<CRawNote*>(item));
    return out;
}

// Runs a command whose dialog gets `steps` (inside the dialog), then the button.
void RunWith(EditScore& s, int command, std::function<void(CStdDlg&)> steps, int button = IDOK) {
    ui::OnNextModal([steps, button](CDialog& d) {
        ui::Call([&d, steps] { steps(static_cast<CStdDlg&>(d)); });
        ui::ClickControl(&d, button);
    });
    s.doc->OnCommandRange(command);
    ui::RunUntilIdle();
}

void Choose(CStdDlg& d, int id, int index) {
    d.SetComboSel(id, index);
    d.DispatchControl(id);
}

// The modify dialog set to an operation and target, with either beats and ticks or one value
// typed, and the sign toggled when asked.
std::function<void(CStdDlg&)> ModifySteps(int op, int target, int value, int beats = -1, int ticks = 0,
                                          bool negative = false) {
    return [=](CStdDlg& d) {
        Choose(d, CModifyDlg::kOperation, op);
        Choose(d, CModifyDlg::kTarget, target);
        if (beats >= 0) {
            d.SetInt(CModifyDlg::kBeats, beats);
            d.SetInt(CModifyDlg::kTicks, ticks);
        } else {
            d.SetInt(CModifyDlg::kValue, value);
        }
        if (negative != (g_edit.modify.negative[target][op] != 0)) d.DispatchControl(CModifyDlg::kSign);
    };
}

class ModifyTest : public ::testing::Test {
protected:
    void SetUp() override { g_edit.modify = {}; }
    EditScore s;
    ui::Session session;
};

}  // namespace

TEST(ModifyApply, EachOperationOnOneValue) {
    const struct {
        int op, old, value, want;
    } cases[] = {
        {CModifyDlg::kSet, 480, 240, 240},     {CModifyDlg::kScale, 481, 50, 240},
        {CModifyDlg::kLegato, 479, 100, 479},  {CModifyDlg::kAdd, 480, -960, -480},
        {CModifyDlg::kAtMost, 90, 40, 40},     {CModifyDlg::kAtLeast, 10, 40, 40},
        {CModifyDlg::kAtLeast, 90, 40, 90},    {CModifyDlg::kScale, 30000, 999, 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(CModifyTask::Apply(c.op, c.old, c.value), c.want) << c.op << " " << c.old;
}

// Each case on a bar of three notes (a quarter, a sixteenth of 1 tick played, a chord of
// velocities 10 and 90), every head selected: the heads' durations or velocities after OK.
TEST_F(ModifyTest, DurationsAndVelocitiesOfTheSelectedHeads) {
    const struct {
        const char* what;
        std::function<void(CStdDlg&)> steps;
        int byte;  // 0: the duration
        std::vector<int> want;
    } cases[] = {
        {"50 % halves, never below 1", ModifySteps(CModifyDlg::kScale, CModifyDlg::kDuration, 50), 0, {240, 1, 240, 240}},
        {"2 beats off a quarter leave 1 tick",
         ModifySteps(CModifyDlg::kAdd, CModifyDlg::kDuration, 0, 2, 0, true), 0, {1, 1, 1, 1}},
        {"set to 1 beat 30 ticks", ModifySteps(CModifyDlg::kSet, CModifyDlg::kDuration, 0, 1, 30), 0,
         {510, 510, 510, 510}},
        {"the larger of 40 raises 10, keeps 90", ModifySteps(CModifyDlg::kAtLeast, CModifyDlg::kVelocity, 40),
         NoteHead::kVelocity, {64, 64, 40, 90}},
        {"above 127 becomes 127", ModifySteps(CModifyDlg::kAdd, CModifyDlg::kVelocity, 100), NoteHead::kVelocity,
         {127, 127, 110, 127}},
        {"the smaller of 5 into the release", ModifySteps(CModifyDlg::kAtMost, CModifyDlg::kRelease, 5),
         NoteHead::kRelease, {5, 5, 5, 5}},
        {"a set below 1 velocity keeps 1", ModifySteps(CModifyDlg::kSet, CModifyDlg::kVelocity, 3, -1, 0, true),
         NoteHead::kVelocity, {1, 1, 1, 1}},
    };
    s.AddNote(0, 0, 0, 3, {60});
    CRawNote* tiny = s.AddNote(0, 0, 480, 5, {62});
    tiny->Head(0)->SetDuration(1);
    CRawNote* chord = s.AddNote(0, 0, 600, 3, {64, 67});
    chord->Head(0)->SetByte(NoteHead::kVelocity, 10);
    chord->Head(1)->SetByte(NoteHead::kVelocity, 90);
    for (CRawNote* n : Notes(s, 0, 0))
        for (int i = 0; i < n->HeadCountField(); ++i) {
            if (n != Notes(s, 0, 0)[2]) n->Head(i)->SetByte(NoteHead::kVelocity, 64);
            n->Head(i)->SetByte(NoteHead::kRelease, 64);
        }
    const auto before = s.Run(0, 0);
    for (const auto& c : cases) {
        SelectAll(s, 0, 0);
        const int undos = s.doc->GetUndoPosition();
        RunWith(s, CModifyTask::kCommand, c.steps);
        std::vector<int> got;
        for (CRawNote* n : Notes(s, 0, 0))
            for (int i = 0; i < n->HeadCountField(); ++i)
                got.push_back(c.byte ? n->Head(i)->Byte(c.byte) : n->Head(i)->Duration());
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(s.doc->GetUndoPosition(), undos + 1) << c.what;
        s.doc->Undo();
        EXPECT_EQ(s.Run(0, 0), before) << c.what;
    }
}

// Legato 100 % ends each note one tick before the next note of its voice, in its bar or the
// next; 50 % plays half of that; a head not selected keeps its length.
TEST_F(ModifyTest, LegatoReachesTheNextNote) {
    s.AddNote(0, 0, 0, 4, {60});
    s.AddNote(0, 0, 240, 3, {62, 65});
    s.AddNote(0, 1, 0, 3, {64});
    const int barLength = s.score->GetTrkBar(0, 0)->GetLength();
    const auto before = s.Run(0, 0);
    SelectAll(s, 0, 0);
    Notes(s, 0, 0)[1]->Head(1)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    RunWith(s, CModifyTask::kCommand, ModifySteps(CModifyDlg::kLegato, CModifyDlg::kDuration, 100));
    EXPECT_EQ(Notes(s, 0, 0)[0]->Head(0)->Duration(), 239);
    EXPECT_EQ(Notes(s, 0, 0)[1]->Head(0)->Duration(), barLength - 240 - 1);
    EXPECT_EQ(Notes(s, 0, 0)[1]->Head(1)->Duration(), 480);
    s.doc->Undo();
    EXPECT_EQ(s.Run(0, 0), before);
    SelectAll(s, 0, 0);
    RunWith(s, CModifyTask::kCommand, ModifySteps(CModifyDlg::kLegato, CModifyDlg::kDuration, 50));
    EXPECT_EQ(Notes(s, 0, 0)[0]->Head(0)->Duration(), 119);
}

// The first run shows the first-use values; what OK took is shown again, per target and
// operation; legato lists the duration alone. Cancel changes nothing and leaves no entry, and a
// value out of range keeps the dialog open on its field.
TEST_F(ModifyTest, TheDialogRemembersAndRefuses) {
    s.AddNote(0, 0, 0, 3, {60});
    SelectAll(s, 0, 0);
    const auto before = s.Run(0, 0);
    struct Shown {
        int op, target, field, value;
    };
    const Shown firstUse[] = {
        {CModifyDlg::kSet, CModifyDlg::kDuration, CModifyDlg::kTicks, 240},
        {CModifyDlg::kSet, CModifyDlg::kDuration, CModifyDlg::kBeats, 0},
        {CModifyDlg::kScale, CModifyDlg::kDuration, CModifyDlg::kValue, 100},
        {CModifyDlg::kLegato, CModifyDlg::kDuration, CModifyDlg::kValue, 100},
        {CModifyDlg::kSet, CModifyDlg::kVelocity, CModifyDlg::kValue, 64},
        {CModifyDlg::kAdd, CModifyDlg::kRelease, CModifyDlg::kValue, 64},
        {CModifyDlg::kAtMost, CModifyDlg::kVelocity, CModifyDlg::kValue, 127},
        {CModifyDlg::kAtLeast, CModifyDlg::kRelease, CModifyDlg::kValue, 40},
    };
    std::vector<int> shown;
    int legatoTargets = 0;
    RunWith(
        s, CModifyTask::kCommand,
        [&](CStdDlg& d) {
            for (const Shown& c : firstUse) {
                Choose(d, CModifyDlg::kOperation, c.op);
                if (c.op != CModifyDlg::kLegato) Choose(d, CModifyDlg::kTarget, c.target);
                else legatoTargets = d.GetComboCount(CModifyDlg::kTarget);
                shown.push_back(d.GetInt(c.field));
            }
        },
        IDCANCEL);
    for (std::size_t i = 0; i < std::size(firstUse); ++i) EXPECT_EQ(shown[i], firstUse[i].value) << i;
    EXPECT_EQ(legatoTargets, 1);
    EXPECT_EQ(s.Run(0, 0), before);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);

    // 75 for the velocity scale, then the dialog again on the velocity's set.
    SelectAll(s, 0, 0);
    RunWith(s, CModifyTask::kCommand, ModifySteps(CModifyDlg::kScale, CModifyDlg::kVelocity, 75));
    EXPECT_EQ(g_edit.modify.value[CModifyDlg::kVelocity][CModifyDlg::kScale], 75);
    int again = 0;
    SelectAll(s, 0, 0);
    RunWith(
        s, CModifyTask::kCommand,
        [&](CStdDlg& d) {
            Choose(d, CModifyDlg::kOperation, CModifyDlg::kSet);
            Choose(d, CModifyDlg::kOperation, CModifyDlg::kScale);
            again = d.GetInt(CModifyDlg::kValue);
        },
        IDCANCEL);
    EXPECT_EQ(again, 75);

    // 128 in a velocity field: OK beeps and the dialog stays until Cancel.
    const int undos = s.doc->GetUndoPosition();
    bool stayed = false;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&d] {
            auto& dlg = static_cast<CStdDlg&>(d);
            Choose(dlg, CModifyDlg::kOperation, CModifyDlg::kSet);
            dlg.SetInt(CModifyDlg::kValue, 128);
        });
        ui::ClickControl(&d, IDOK);
        ui::Call([&] { stayed = d.IsWindowVisible(); });
        ui::ClickControl(&d, IDCANCEL);
    });
    SelectAll(s, 0, 0);
    s.doc->OnCommandRange(CModifyTask::kCommand);
    ui::RunUntilIdle();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(s.doc->GetUndoPosition(), undos);
}

// Controllers: renumbering 7 to 11 touches only controller 7; the value is set or scaled
// through MulDiv and held to 0-127 on every selected controller event; other data items stay.
TEST_F(ModifyTest, ControllersRenumberedAndScaled) {
    CTrkBar* tb = s.score->GetTrkBar(0, 0);
    tb->SetCurrent();
    const struct {
        int type, number, value;
    } items[] = {{172, 7, 0}, {171, 7, 3}, {171, 10, 101}, {171, 7, 100}};  // each new one goes in front
    for (const auto& it : items) static_cast<CData*>(tb->NewItem(it.type, 0))->SetDataBytes(it.number, it.value);
    const struct {
        const char* what;
        EditGlobals::ModifyCtrlChoices choices;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {"7 to 11 only", {1, 7, 11, 0, 1, 0, 100}, {{11, 100}, {10, 101}, {11, 3}, {7, 0}}},
        {"scaled 200 % held to 127", {0, 0, 0, 1, 1, 0, 200}, {{7, 127}, {10, 127}, {7, 6}, {7, 0}}},
        {"scaled 50 % rounds half up", {0, 0, 0, 1, 1, 0, 50}, {{7, 50}, {10, 51}, {7, 2}, {7, 0}}},
        {"set to 5 and renumbered", {1, 10, 1, 1, 0, 5, 100}, {{7, 5}, {1, 5}, {7, 5}, {7, 0}}},
    };
    const auto before = s.Run(0, 0);
    for (const auto& c : cases) {
        g_edit.modifyCtrl = c.choices;
        SelectAll(s, 0, 0);
        RunWith(s, CModifyCtrlTask::kCommand, [](CStdDlg&) {});
        std::vector<std::pair<int, int>> got;
        for (CBarItem* item : s.Live(0, 0)) {
            if (item->TypeCode() < CData::kKeyAftertouch) continue;
            auto* d = static_cast<CData*>(item);
            got.emplace_back(d->GetDataByte1(), d->GetDataByte2());
        }
        EXPECT_EQ(got, c.want) << c.what;
        s.doc->Undo();
        EXPECT_EQ(s.Run(0, 0), before) << c.what;
    }
}

// The controller dialog: OK is grey with both boxes off; a radio turns the value change on;
// Cancel keeps the choices; a controller number of 128 keeps the dialog open.
TEST_F(ModifyTest, TheControllerDialogsChoices) {
    g_edit.modifyCtrl = {};
    EditGlobals::ModifyCtrlChoices choices;
    bool okWhenOff = true, okAfterRadio = false, stayed = false;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] {
            auto& dlg = static_cast<CStdDlg&>(d);
            dlg.DispatchControl(CModifyCtrlDlg::kChangeValue);
            okWhenOff = d.GetDlgItem(IDOK)->IsWindowEnabled();
            dlg.DispatchControl(CModifyCtrlDlg::kSetTo);
            okAfterRadio = d.GetDlgItem(IDOK)->IsWindowEnabled() && dlg.GetCheck(CModifyCtrlDlg::kChangeValue);
            dlg.DispatchControl(CModifyCtrlDlg::kRenumber);
            dlg.SetInt(CModifyCtrlDlg::kTo, 128);
        });
        ui::ClickControl(&d, IDOK);
        ui::Call([&] { stayed = d.IsWindowVisible(); });
        ui::ClickControl(&d, IDCANCEL);
    });
    CModifyCtrlDlg dlg(&choices);
    EXPECT_FALSE(dlg.RunModal());
    EXPECT_FALSE(okWhenOff);
    EXPECT_TRUE(okAfterRadio);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(choices.renumber, 0);
    EXPECT_EQ(choices.mode, 1);
}
