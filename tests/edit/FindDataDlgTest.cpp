// The find dialog (354) as Edit > Find and the data filter run it: Cancel keeps the caller's
// record, a click or a typed number in a group turns the group on, OK reads every control back
// and carries the unshown byte through, and a field out of range keeps the dialog open.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "edit/EditFixture.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "model/Data.h"
#include "model/FindDataDlg.h"
#include "model/Select.h"

namespace {

namespace ui = fw::uitest;
using D = CFindDataDlg;

// Every field of the find criteria but the mode, in order.
std::vector<int> Fields(const FindCriteria& c) {
    std::vector<int> out = {
        c.unshown, c.notesOn, c.pitchOn, c.pitchMin, c.pitchMax, c.durationOn, c.durationMin, c.durationMax,
        c.velocityOn, c.velocityMin, c.velocityMax, c.noteValueOn, c.noteValue, c.marksOn, c.controllerOn,
        c.controllerNumberOn, c.controllerNumber, c.controllerValueOn, c.controllerMin, c.controllerMax, c.patchOn,
        c.patchNumberOn, c.patchNumber, c.pitchBendOn, c.pitchBendValueOn, c.pitchBendMin, c.pitchBendMax, c.tempoOn,
        c.tempoValueOn, c.tempoMin, c.tempoMax, c.hairpinOn, c.hairpinValueOn, c.hairpinMin, c.hairpinMax,
        c.dynamicOn, c.dynamicValueOn, c.dynamicMin, c.dynamicMax, c.expressionOn, c.expressionKindOn,
        c.expressionKind};
    out.insert(out.end(), c.marks, c.marks + 8);
    return out;
}

// Runs the dialog on the criteria with the steps, then the button; whether it answered OK.
bool RunWith(FindCriteria& c, int mode, std::function<void(CStdDlg&)> steps, int button) {
    ui::Session session;
    ui::OnNextModal([steps, button](CDialog& d) {
        ui::Call([&d, steps] { steps(static_cast<CStdDlg&>(d)); });
        ui::ClickControl(&d, button);
    });
    const bool ok = CFindDataDlg::Run(c, mode);
    ui::RunUntilIdle();
    return ok;
}

void Click(CStdDlg& d, int id) {
    if (auto* b = dynamic_cast<CButton*>(d.GetDlgItem(id))) b->SetCheck(!b->GetCheck());
    d.DispatchControl(id);
}

}  // namespace

TEST(FindDialog, CancelKeepsTheCallersRecord) {
    FindCriteria c;
    c.unshown = 9, c.pitchOn = 1, c.pitchMin = 40, c.controllerNumber = 12, c.marks[3] = 1;
    const auto before = Fields(c);
    EXPECT_FALSE(RunWith(
        c, 1,
        [](CStdDlg& d) {
            Click(d, D::kFirstMark);
            d.SetText(D::kPitchMax, "90");
            Click(d, D::kTempo);
        },
        IDCANCEL));
    EXPECT_EQ(Fields(c), before);
    EXPECT_EQ(c.mode, 0) << "the mode too stays";
}

// Each click or typed number turns on its group's box and no other box: a mark switch the marks
// box and the notes group, a typed pitch the notes group but not the pitch box.
TEST(FindDialog, AControlOfAGroupTurnsTheGroupOn) {
    const struct {
        int control;
        std::vector<int> on;
    } cases[] = {
        {D::kPitchMin, {D::kNotes}},
        {D::kFirstMark + 5, {D::kNotes, D::kMarksOn}},
        {D::kControllerMax, {D::kController}},
        {D::kPatchNumber, {D::kPatch}},
        {D::kPitchBendValueOn, {D::kPitchBend}},
        {D::kTempoMin, {D::kTempo}},
        {D::kHairpinMax, {D::kHairpin}},
        {D::kDynamicValueOn, {D::kDynamic}},
        {D::kExpressionKind, {D::kExpression}},
    };
    const int boxes[] = {D::kNotes, D::kPitchOn, D::kMarksOn, D::kController, D::kPatch, D::kPitchBend,
                         D::kTempo, D::kHairpin, D::kDynamic, D::kExpression};
    for (const auto& c : cases) {
        FindCriteria criteria;
        std::vector<int> on;
        RunWith(
            criteria, 0,
            [&](CStdDlg& d) {
                if (c.control == D::kPitchMin || c.control == D::kControllerMax || c.control == D::kPatchNumber ||
                    c.control == D::kTempoMin || c.control == D::kHairpinMax)
                    d.SetText(c.control, "5");  // as typed: the field reports its change
                else
                    Click(d, c.control);
                for (int b : boxes)
                    if (d.GetCheck(b)) on.push_back(b);
            },
            IDCANCEL);
        EXPECT_EQ(on, c.on) << c.control;
    }
}

// OK reads every control back: each box, each field, the switches and the kind list; the mode is
// the caller's and the unshown byte comes back as it went in.
TEST(FindDialog, OkReadsEveryControlBack) {
    FindCriteria c;
    c.unshown = 0x5A;
    ASSERT_TRUE(RunWith(
        c, 1,
        [](CStdDlg& d) {
            for (int id : std::initializer_list<int>{D::kNotes, D::kPitchOn, D::kDurationOn, D::kVelocityOn, D::kValueOn, D::kMarksOn,
                           D::kController, D::kControllerNumberOn, D::kControllerValueOn, D::kPatch, D::kPatchNumberOn,
                           D::kPitchBend, D::kPitchBendValueOn, D::kTempo, D::kTempoValueOn, D::kHairpin,
                           D::kHairpinValueOn, D::kDynamic, D::kDynamicValueOn, D::kExpression, D::kExpressionKindOn,
                           D::kFirstMark + 1, D::kFirstMark + 7})
                static_cast<CButton*>(d.GetDlgItem(id))->SetCheck(1);
            const struct {
                int id;
                const char* text;
            } typed[] = {{D::kPitchMin, "40"},   {D::kPitchMax, "80"},    {D::kDurationMin, "60"},
                         {D::kDurationMax, "960"}, {D::kVelocityMin, "20"}, {D::kVelocityMax, "100"},
                         {D::kControllerNumber, "7"}, {D::kControllerMin, "10"}, {D::kControllerMax, "20"},
                         {D::kPatchNumber, "33"}, {D::kPitchBendMin, "-8192"}, {D::kPitchBendMax, "-100"},
                         {D::kTempoMin, "60.5"}, {D::kTempoMax, "120"}, {D::kHairpinMin, "1"},
                         {D::kHairpinMax, "2"},   {D::kDynamicMin, "30"},  {D::kDynamicMax, "90"}};
            for (const auto& t : typed) d.SetText(t.id, t.text);
            d.SetComboSel(D::kExpressionKind, 3);
        },
        IDOK));
    FindCriteria want;
    want.mode = 1, want.unshown = 0x5A;
    want.notesOn = want.pitchOn = want.durationOn = want.velocityOn = want.noteValueOn = want.marksOn = 1;
    want.pitchMin = 40, want.pitchMax = 80, want.durationMin = 60, want.durationMax = 960;
    want.velocityMin = 20, want.velocityMax = 100;
    want.marks[1] = want.marks[7] = 1;
    want.controllerOn = 1, want.controllerNumberOn = 1, want.controllerNumber = 7;
    want.controllerValueOn = 1, want.controllerMin = 10, want.controllerMax = 20;
    want.patchOn = 1, want.patchNumberOn = 1, want.patchNumber = 33;
    want.pitchBendOn = want.pitchBendValueOn = 1, want.pitchBendMin = -8192, want.pitchBendMax = -100;
    want.tempoOn = want.tempoValueOn = 1, want.tempoMin = 6050, want.tempoMax = 12000;
    want.hairpinOn = want.hairpinValueOn = 1, want.hairpinMin = 1, want.hairpinMax = 2;
    want.dynamicOn = want.dynamicValueOn = 1, want.dynamicMin = 30, want.dynamicMax = 90;
    want.expressionOn = want.expressionKindOn = 1, want.expressionKind = 3;
    EXPECT_EQ(Fields(c), Fields(want));
    EXPECT_EQ(c.mode, 1);
}

// A field out of its range: OK beeps and the dialog stays open on it until Cancel.
TEST(FindDialog, AFieldOutOfRangeKeepsTheDialogOpen) {
    const struct {
        int id;
        const char* text;
    } cases[] = {{D::kPitchMax, "128"}, {D::kDurationMin, "14"}, {D::kVelocityMin, ""}, {D::kPitchBendMax, "8192"}};
    for (const auto& c : cases) {
        FindCriteria criteria;
        const auto before = Fields(criteria);
        bool stayed = false;
        ui::Session session;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { static_cast<CStdDlg&>(d).SetText(c.id, c.text); });
            ui::ClickControl(&d, IDOK);
            ui::Call([&] { stayed = d.IsWindowVisible(); });
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(CFindDataDlg::Run(criteria, 0)) << c.id;
        ui::RunUntilIdle();
        EXPECT_TRUE(stayed) << c.id;
        EXPECT_EQ(Fields(criteria), before) << c.id;
    }
}

// Edit > Select > data filter through the document: the dialog's choices (controller 7) keep
// only what passes.
TEST(FindDialog, TheDataFilterKeepsWhatTheDialogChose) {
    edittest::EditScore s;
    SelectCriteria() = SelectionCriteria{};
    CTrkBar* tb = s.score->GetTrkBar(1, 3);
    tb->SetCurrent();
    for (int number : {10, 7, 11}) static_cast<CData*>(tb->NewItem(CData::kController, 0))->SetDataBytes(number, 64);
    s.doc->GetSelection()->ClearAll();
    ui::Session session;
    ui::OnNextModal([](CDialog& d) {
        ui::Call([&d] {
            auto& dlg = static_cast<CStdDlg&>(d);
            static_cast<CButton*>(dlg.GetDlgItem(D::kControllerNumberOn))->SetCheck(1);
            dlg.DispatchControl(D::kControllerNumberOn);
            dlg.SetText(D::kControllerNumber, "7");
        });
        ui::ClickControl(&d, IDOK);
    });
    s.doc->OnCommandRange(CSelect::kDataFilterCommand);
    ui::RunUntilIdle();
    std::vector<int> kept;
    for (CBarItem* i : s.Live(1, 3))
        if (i->IsSelectedBit()) kept.push_back(static_cast<CData*>(i)->GetDataByte1());
    EXPECT_EQ(kept, std::vector<int>{7});
    SelectCriteria() = SelectionCriteria{};
}
