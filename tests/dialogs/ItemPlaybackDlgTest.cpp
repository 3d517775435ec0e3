// The item playback dialog (an item's Edit: 4111 a symbol, 4116 a slur, 4117 a graphic) and the
// expression dialog (4105, and on a definition of its own): what OK writes into the item, that
// Cancel writes nothing, that a value out of range keeps the dialog open on its field, and what
// each dialog shows for its item.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "edit/DialogSteps.h"
#include "edit/EditFixture.h"
#include "dialogs/ExprDlg.h"
#include "dialogs/ItemPlaybackDlg.h"
#include "edit/PlaybackTask.h"
#include "edit/PropertyTasks.h"
#include "edit/Transcriber.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/BarItem.h"
#include "model/Graphic.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/ScoreFile.h"
#include "model/Symbol.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"

namespace {

using edittest::Choose;
using edittest::EditScore;
using edittest::Type;
namespace ui = fw::uitest;

enum Kind { kSymbol, kSlur, kGraphic };
constexpr int kCommands[] = {4111, 4116, 4117};
constexpr int kTypes[] = {CSymbol::kTypeCode, CSlur::kType, 68};

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

CBarItem* AddOf(EditScore& s, Kind kind, int t = 0, int b = 1) {
    CTrkBar* tb = s.score->GetTrkBar(t, b);
    tb->SetCurrent();
    CBarItem* i = tb->NewItem(kTypes[kind], 0);
    if (kind == kSlur) i->SetEnd(0, 900);
    return i;
}

CBarItem* FirstOf(EditScore& s, Kind kind, int t = 0, int b = 1) {
    for (CBarItem* i : s.Live(t, b))
        if (i->TypeCode() == kTypes[kind]) return i;
    return nullptr;
}

const std::uint8_t* Block(CBarItem* i) { return i->Bytes() + CEditPlaybackTask::PlaybackOffset(i); }
bool Plays(CBarItem* i) { return !(i->FlagsA() & CBarItem::kFlag8Bit1); }

int FocusId() {
    CWnd* f = CWnd::GetFocus();
    return f ? f->GetDlgCtrlID() : 0;
}

bool Shown(CDialog& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowVisible(); }
bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowEnabled(); }

// Runs an item's Edit with the steps given, then OK (or Cancel).
void EditItem(EditScore& s, Kind kind, CBarItem* item, std::function<void(CDialog&)> steps, bool cancel = false) {
    g_model.hitItem = item;
    s.doc->location.trackIndex = 0;
    ui::OnNextModal([&](CDialog& d) {
        steps(d);
        ui::ClickControl(&d, cancel ? IDCANCEL : IDOK);
    });
    s.doc->OnCommandRange(kCommands[kind]);
    ui::RunUntilIdle();
}

// --- the item playback dialog --------------------------------------------------------------------

// A symbol sends once: no start and end radios; a graphic and a slur twice; only a slur shows
// its ghost notes and durations instead of the hold, and greys its ghost notes at its end set.
TEST(PlaybackDlg, TheControlsFollowTheItem) {
    struct Case {
        Kind kind;
        bool sets, ghost, hold, ghostAtEnd;
    };
    const Case cases[] = {{kSymbol, false, false, true, false}, {kGraphic, true, false, true, false},
                          {kSlur, true, true, false, false}};
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        CBarItem* item = AddOf(s, c.kind);
        bool sets = !c.sets, ghost = !c.ghost, hold = !c.hold, ghostAtEnd = !c.ghostAtEnd, duration = false;
        EditItem(s, c.kind, item, [&](CDialog& d) {
            ui::Call([&] {
                sets = Shown(d, CPlaybackDlg::kStartSet) && Shown(d, CPlaybackDlg::kEndSet);
                ghost = Shown(d, CPlaybackDlg::kGhostNotes);
                hold = Shown(d, CPlaybackDlg::kHold) && Shown(d, CPlaybackDlg::kHoldTime);
                duration = Shown(d, CPlaybackDlg::kDuration);
            });
            if (c.sets) {
                ui::ClickControl(&d, CPlaybackDlg::kEndSet);
                ui::Call([&] { ghostAtEnd = Enabled(d, CPlaybackDlg::kGhostNotes); });
            }
        }, true);
        EXPECT_EQ(sets, c.sets) << c.kind;
        EXPECT_EQ(ghost, c.ghost) << c.kind;
        EXPECT_EQ(duration, c.ghost) << c.kind;
        EXPECT_EQ(hold, c.hold) << c.kind;
        if (c.ghost) { EXPECT_EQ(ghostAtEnd, c.ghostAtEnd) << "the slur's ghost notes at its end set"; }
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.kind;
    }
}

// Only check 3 turns the play flag off: scope and set choices leave it off, an edit of a
// playback field turns it on. The offset, velocity and sends reach the item's bytes as one undo
// step, which gives every byte back.
TEST(PlaybackDlg, PlayIsSwitchedOnOnlyByEditsAndTheValuesReachTheItem) {
    struct Case {
        const char* what;
        Kind kind;
        bool playsBefore;
        std::function<void(CDialog&)> steps;
        bool plays;
        int offset;       // the item's byte 15
        int velocityKind, velocity;
        int scope;
    };
    const Case cases[] = {
        {"unchecked", kSymbol, true, [](CDialog& d) { ui::ClickControl(&d, CPlaybackDlg::kPlays); }, false, 0, 0, 0, 0},
        {"unchecked, then the scope and the end set", kGraphic, true,
         [](CDialog& d) {
             ui::ClickControl(&d, CPlaybackDlg::kPlays);
             ui::ClickControl(&d, CPlaybackDlg::kTrackScope);
             ui::ClickControl(&d, CPlaybackDlg::kEndSet);
             ui::ClickControl(&d, CPlaybackDlg::kStartSet);
         },
         false, 0, 0, 0, 1},
        {"a hold turns it on", kSymbol, false, [](CDialog& d) { ui::ClickControl(&d, CPlaybackDlg::kHold); }, true, 0, 0, 0, 0},
        {"an offset of 100 stays 100", kSymbol, false, [](CDialog& d) { Type(d, CPlaybackDlg::kOffset, "100"); }, true, 100,
         0, 0, 0},
        {"an offset of -127", kGraphic, true, [](CDialog& d) { Type(d, CPlaybackDlg::kOffset, "-127"); }, true, -127, 0, 0, 0},
        {"a percent velocity of 100", kSymbol, false,
         [](CDialog& d) {
             ui::ClickControl(&d, CPlaybackDlg::kFirstVelocityKind + 2);
             Type(d, CPlaybackDlg::kVelocityValue, "100");
         },
         true, 0, 2, 100, 0},
        {"an added velocity of -127, every track", kSymbol, true,
         [](CDialog& d) {
             Type(d, CPlaybackDlg::kVelocityValue, "-127");
             ui::ClickControl(&d, CPlaybackDlg::kScoreScope);
         },
         true, 0, 0, -127, 2},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        CBarItem* item = AddOf(s, c.kind);
        if (!c.playsBefore) item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kFlag8Bit1));
        AddOf(s, c.kind, 1, 2);   // a like item of another track
        const auto before = Bytes(s);
        EditItem(s, c.kind, item, c.steps);
        CBarItem* edited = FirstOf(s, c.kind);
        ASSERT_NE(edited, nullptr) << c.what;
        EXPECT_EQ(Plays(edited), c.plays) << c.what;
        EXPECT_EQ(std::int8_t(edited->Bytes()[CBarItem::kTimeOffset]), c.offset) << c.what;
        const std::uint8_t* block = Block(edited);
        EXPECT_EQ(block[CPlaybackDlg::kVelocityKindByte], c.velocityKind) << c.what;
        EXPECT_EQ(rec::Get<std::int16_t>(block, CPlaybackDlg::kVelocityWord), c.velocity) << c.what;
        EXPECT_EQ((block[CPlaybackDlg::kOptions] & CPlaybackDlg::kVelocityBit) != 0, c.velocity != 0) << c.what;
        // Scope 2 carries the setting to the other track's like item.
        EXPECT_EQ(rec::Get<std::int16_t>(Block(FirstOf(s, c.kind, 1, 2)), CPlaybackDlg::kVelocityWord),
                  c.scope == 2 ? c.velocity : 0)
            << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

// A value out of its range keeps the dialog open on its field (the start offset -127..127, a
// slur's end offset -240..240, a percent velocity 10..100, the value 0..127, the hold 0..255, a
// slur's durations 50..200); Cancel then leaves every byte and no undo entry.
TEST(PlaybackDlg, AValueOutOfRangeKeepsTheDialogOpenOnItsField) {
    struct Case {
        Kind kind;
        std::vector<int> clicks;
        int field;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {kSymbol, {}, CPlaybackDlg::kOffset, "128", false},
        {kSymbol, {}, CPlaybackDlg::kOffset, "-128", false},
        {kSlur, {CPlaybackDlg::kEndSet}, CPlaybackDlg::kOffset, "240", true},
        {kSlur, {CPlaybackDlg::kEndSet}, CPlaybackDlg::kOffset, "-241", false},
        {kSymbol, {CPlaybackDlg::kFirstVelocityKind + 2}, CPlaybackDlg::kVelocityValue, "101", false},
        {kSymbol, {CPlaybackDlg::kFirstVelocityKind + 2}, CPlaybackDlg::kVelocityValue, "9", false},
        {kSymbol, {CPlaybackDlg::kFirstVelocityKind + 1}, CPlaybackDlg::kVelocityValue, "0", false},
        {kGraphic, {}, CPlaybackDlg::kValue, "128", false},
        {kGraphic, {}, CPlaybackDlg::kHoldTime, "256", false},
        {kSlur, {}, CPlaybackDlg::kDuration, "49", false},
        {kSlur, {}, CPlaybackDlg::kDuration, "200", true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.field) + " = " + c.typed;
        EditScore s;
        ui::Session session;
        CBarItem* item = AddOf(s, c.kind);
        const auto before = Bytes(s);
        bool open = false;
        int focus = 0;
        g_model.hitItem = item;
        ui::OnNextModal([&](CDialog& d) {
            for (int id : c.clicks) ui::ClickControl(&d, id);
            Type(d, c.field, c.typed);
            ui::ClickControl(&d, IDOK);
            if (c.accepted) return;
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                focus = FocusId();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(kCommands[c.kind]);
        ui::RunUntilIdle();
        if (c.accepted) {
            EXPECT_EQ(s.doc->GetUndoCount(), 1) << what;
            continue;
        }
        EXPECT_TRUE(open) << what;
        EXPECT_EQ(focus, c.field) << what;
        EXPECT_TRUE(Bytes(s) == before) << what;
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << what;
    }
}

// A slur's end set edits its end offset, its ghost notes and durations reach the slur, and
// while the duration check is on the notes under it take the percentage; the check keeps its
// state after a Cancel.
TEST(PlaybackDlg, ASlursEndOffsetGhostNotesAndDurations) {
    EditScore s;
    ui::Session session;
    g_edit.slurDurationOn = 0;
    s.AddNote(0, 1, 0, 2, {60});
    CBarItem* slur = AddOf(s, kSlur);
    s.score->RecalcBars(false);
    auto noteOf = [&]() -> CRawNote* {
        for (CBarItem* i : s.Live(0, 1))
            if (i->IsNote()) return static_cast<CRawNote*>(static_cast<CRawHead*>(i));
        return nullptr;
    };
    ASSERT_NE(noteOf(), nullptr);
    const int written = int(noteOf()->GetDuration());
    const auto before = Bytes(s);
    EditItem(s, kSlur, slur, [](CDialog& d) {
        ui::ClickControl(&d, CPlaybackDlg::kGhostNotes);
        Type(d, CPlaybackDlg::kOffset, "-20");
        ui::ClickControl(&d, CPlaybackDlg::kEndSet);
        Type(d, CPlaybackDlg::kOffset, "-200");
        ui::ClickControl(&d, CPlaybackDlg::kApplyDuration);
        Type(d, CPlaybackDlg::kDuration, "80");
    });
    CBarItem* edited = FirstOf(s, kSlur);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(rec::Get<std::int16_t>(edited, CSlur::kEndTimeAdjust), -200);
    EXPECT_EQ(std::int8_t(edited->Bytes()[CBarItem::kTimeOffset]), -20);
    EXPECT_EQ(rec::Get<std::int16_t>(edited, CSlur::kPercent), 80);
    EXPECT_EQ(edited->Bytes()[CSlur::kReserved + 2], 1);
    EXPECT_EQ(g_edit.slurDurationOn, 1);
    EXPECT_EQ(rec::Get<std::uint16_t>(noteOf()->Head(0), NoteHead::kDuration), written * 80 / 100);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    s.doc->Undo();
    EXPECT_TRUE(Bytes(s) == before);
    // Cancel: no byte changes, the check keeps its last state.
    EditItem(s, kSlur, FirstOf(s, kSlur), [](CDialog& d) { ui::ClickControl(&d, CPlaybackDlg::kApplyDuration); }, true);
    EXPECT_TRUE(Bytes(s) == before);
    EXPECT_EQ(g_edit.slurDurationOn, 0);
    g_edit.slurDurationOn = 0;
}

// --- the expression dialog -----------------------------------------------------------------------

ExpressionDef PatchDefinition() {
    ExpressionDef d{};
    d.kind = ExpressionDef::kPatch;
    d.font = FontRef{0, 12, 0, 0};
    std::memcpy(d.text, "pizz.", 5);
    std::memset(d.playback, 0x33, sizeof d.playback);
    return d;
}

// Mode none clears the whole action; a size typed as 2 is stored as 4; a key switch chosen
// checks 30; a tempo action shows two decimals and another kind 120.00; Cancel hands nothing
// back.
TEST(ExprDlg, TheChoicesReachTheDefinition) {
    struct Case {
        const char* what;
        std::function<void(CDialog&)> steps;
        std::function<void(const ExpressionDef&)> check;
        bool cancel = false;
    };
    std::string startShown;
    const Case cases[] = {
        {"mode none", [](CDialog& d) { ui::ClickControl(&d, CExprDlg::kModeNone); },
         [](const ExpressionDef& d) {
             EXPECT_EQ(d.kind, ExpressionDef::kNone);
             for (std::uint8_t b : d.playback) EXPECT_EQ(b, 0);
         }},
        {"size 2", [](CDialog& d) { Type(d, CExprDlg::kSize, "2"); },
         [](const ExpressionDef& d) { EXPECT_EQ(d.font.size, 4); }},
        {"a key switch", [](CDialog& d) { Choose(d, CExprDlg::kKeySwitch, 60); },
         [](const ExpressionDef& d) {
             EXPECT_EQ(d.keySwitchOn, 1);
             EXPECT_EQ(d.keySwitchValue, 60);
         }},
        {"a tempo from 95.5 to 140 over 4 bars",
         [&](CDialog& d) {
             ui::Call([&] {
                 char text[32] = {};
                 d.GetDlgItemText(CExprDlg::kStartTempo, text, sizeof text);
                 startShown = text;
             });
             ui::ClickControl(&d, CExprDlg::kModeTempo);
             Type(d, CExprDlg::kStartTempo, "95.5");
             Type(d, CExprDlg::kEndTempo, "140");
             Type(d, CExprDlg::kBars, "4");
         },
         [&](const ExpressionDef& d) {
             EXPECT_EQ(startShown, "120.00");
             EXPECT_EQ(d.kind, ExpressionDef::kTempo);
             EXPECT_EQ(rec::Get<std::uint16_t>(d.playback, 0), 9550);
             EXPECT_EQ(rec::Get<std::uint16_t>(d.playback, 2), 14000);
             EXPECT_EQ(d.gradualBars, 3);
         }},
        {"a text longer than 30 characters, printed",
         [](CDialog& d) {
             Type(d, CExprDlg::kText, "0123456789012345678901234567890123456789");
             ui::ClickControl(&d, CExprDlg::kPrinted);
         },
         [](const ExpressionDef& d) {
             EXPECT_EQ(std::string(d.text), "012345678901234567890123456789");
             EXPECT_EQ(d.flags & CExprDlg::kPrintedBit, CExprDlg::kPrintedBit);
         }},
        {"cancel", [](CDialog& d) { ui::ClickControl(&d, CExprDlg::kModeNone); },
         [](const ExpressionDef& d) {
             const ExpressionDef was = PatchDefinition();
             EXPECT_EQ(std::memcmp(&d, &was, sizeof d), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Session session;
        ExpressionDef def = PatchDefinition();
        ui::OnNextModal([&](CDialog& d) {
            c.steps(d);
            ui::ClickControl(&d, c.cancel ? IDCANCEL : IDOK);
        });
        EXPECT_EQ(RunExpressionDialog(&def, 0, 0, 0, true, nullptr), !c.cancel);
        ui::RunUntilIdle();
        c.check(def);
    }
}

// A tempo or bar count out of range, or a size above 72, keeps the dialog open on its field.
TEST(ExprDlg, ANumberOutOfRangeKeepsTheDialogOpen) {
    const struct {
        int field;
        const char* typed;
    } cases[] = {{CExprDlg::kStartTempo, "9.99"}, {CExprDlg::kEndTempo, "300.01"}, {CExprDlg::kEndTempo, "1.234"},
                 {CExprDlg::kBars, "0"}, {CExprDlg::kBars, "1000"}, {CExprDlg::kSize, "73"},
                 {CExprDlg::kControllerValue, "128"}};
    for (const auto& c : cases) {
        ui::Session session;
        ExpressionDef def = PatchDefinition();
        bool open = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            Type(d, c.field, c.typed);
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                open = d.IsWindowVisible() != FALSE;
                focus = FocusId();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(RunExpressionDialog(&def, 0, 0, 0, true, nullptr)) << c.typed;
        ui::RunUntilIdle();
        EXPECT_TRUE(open) << c.typed;
        EXPECT_EQ(focus, c.field) << c.typed;
    }
}

// An expression's Edit: the record made again from the dialog's definition (text, kind, the
// key switch, the font) as one undo step; Cancel changes no byte and adds no undo entry.
TEST(ExprDlg, AnExpressionsEditRewritesItsRecord) {
    EditScore s;
    ui::Session session;
    CTrkBar* tb = s.score->GetTrkBar(0, 1);
    tb->SetCurrent();
    auto* e = CExpression::Of(tb->NewItem(CExpression::kType, 0));
    e->Init(ExpressionDef::kPatch, 0xFF07FF05u);
    e->SetKeySwitchPitch(255);
    s.score->RecalcBars(false);
    const auto before = Bytes(s);
    g_model.hitItem = e;
    ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDCANCEL); });
    s.doc->OnCommandRange(4105);
    ui::RunUntilIdle();
    EXPECT_TRUE(Bytes(s) == before);
    EXPECT_EQ(s.doc->GetUndoCount(), 0);
    ui::OnNextModal([](CDialog& d) {
        Type(d, CExprDlg::kText, "dolce");
        ui::ClickControl(&d, CExprDlg::kModeVoice);
        Choose(d, CExprDlg::kVoice, 3);
        Choose(d, CExprDlg::kKeySwitch, 36);
        ui::ClickControl(&d, IDOK);
    });
    g_model.hitItem = e;
    s.doc->OnCommandRange(4105);
    ui::RunUntilIdle();
    CExpression* edited = nullptr;
    for (CBarItem* i : s.Live(0, 1))
        if (i->TypeCode() == CExpression::kType) edited = CExpression::Of(i);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->GetText(), "dolce");
    EXPECT_EQ(edited->GetKind(), ExpressionDef::kPlaybackVoice);
    EXPECT_EQ(edited->GetChannelVoice(), 3);
    EXPECT_TRUE(edited->HasPlayback());
    EXPECT_EQ(edited->GetKeySwitchPitch(), 36);
    EXPECT_EQ(edited->RecordSizeField(), CExpression::kFixedSize + 6);
    ASSERT_EQ(s.doc->GetUndoCount(), 1);
    s.doc->Undo();
    EXPECT_TRUE(Bytes(s) == before);
}

}  // namespace
