// The key signature operation (Measure > Key Signature, 34005) and its dialog.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "edit/KeySigTask.h"
#include "edit/Transcriber.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/DC.h"
#include "framework/Dialog.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/ApplicationOps.h"
#include "model/KeySig.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/Port.h"
#include "platform/Theory.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

int KeyAt(EditScore& s, int t, int b) {
    int clef = 0, key = 0;
    s.score->GetTrkBar(t, b)->GetClefAndKeyAt(0, &clef, &key);
    return key;
}

void MoveChooser(CDialog& d, int position) {
    d.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), LPARAM(d.GetDlgItem(CKeySigDlg::kChooser)));
}

std::string NameShown(CDialog& d) {
    CString text;
    d.GetDlgItemText(CKeySigDlg::kName, text);
    return fw::ToUtf8(text.c_str());
}

// Positions left of the middle are flats, right of it sharps, and the name follows the key.
TEST(KeySigDlg, TheChoosersPositionNamesTheKey) {
    EditScore s;
    ui::Session session;
    const struct {
        int position, key;
        const char* name;
    } cases[] = {
        {6, 1, "F大调/D小调"}, {8, 8, "G大调/E小调"}, {7, 0, "C大调/A小调"},
        {0, 7, "Cb大调/Ab小调"}, {14, 14, "C#大调/A#小调"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKeySigDlg::KeyOfPosition(c.position), c.key) << c.position;
        EXPECT_EQ(CKeySigDlg::PositionOfKey(c.key), c.position) << c.key;
        std::string shown;
        int chosen = -1;
        CKeySigTask task;
        CKeySigDlg dlg(&task, 4);
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                MoveChooser(d, c.position);
                shown = NameShown(d);
                chosen = task.key;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(dlg.RunModal(CKeySigDlg::kTemplateId));
        EXPECT_EQ(shown, c.name) << c.position;
        EXPECT_EQ(chosen, c.key) << c.position;
    }
}

// The up arrow goes towards flats and stops at the end, the down arrow towards sharps.
TEST(KeySigDlg, TheArrowsStopAtTheEnds) {
    EditScore s;
    ui::Session session;
    const struct {
        int from;
        UINT arrow;
        int key;
    } cases[] = {{0, 30, 7}, {14, 31, 14}, {7, 30, 1}, {7, 31, 8}};
    for (const auto& c : cases) {
        CKeySigTask task;
        CKeySigDlg dlg(&task, 4);
        int key = -1;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                MoveChooser(d, c.from);
                dlg.OnKey(c.arrow, 0);
                key = dlg.key;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        dlg.RunModal(CKeySigDlg::kTemplateId);
        EXPECT_EQ(key, c.key) << c.from << " " << c.arrow;
    }
}

// A run that ends before it starts, or a bar past the score, keeps the dialog open with the
// focus on the field; the end before the start becomes the start.
TEST(KeySigDlg, ABadRangeKeepsTheDialogOpen) {
    EditScore s;
    ui::Session session;
    const struct {
        const char *from, *to;
        int focused;
        const char* toAfter;
    } cases[] = {{"7", "3", CKeySigDlg::kTo, "7"}, {"2", "99", CKeySigDlg::kTo, "99"}, {"0", "3", CKeySigDlg::kFrom, "3"}};
    for (const auto& c : cases) {
        CKeySigTask task;
        CKeySigDlg dlg(&task, 20);
        bool stillOpen = false;
        int focus = 0;
        std::string toAfter;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CKeySigDlg::kFrom, c.from);
            d.SetDlgItemText(CKeySigDlg::kTo, c.to);
            ui::ClickControl(&d, IDOK);
            ui::Call([&] {
                stillOpen = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
                CString text;
                d.GetDlgItemText(CKeySigDlg::kTo, text);
                toAfter = text.c_str();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        EXPECT_FALSE(dlg.RunModal(CKeySigDlg::kTemplateId)) << c.from << "-" << c.to;
        EXPECT_TRUE(stillOpen) << c.from << "-" << c.to;
        EXPECT_EQ(focus, c.focused) << c.from << "-" << c.to;
        EXPECT_EQ(toAfter, c.toAfter) << c.from << "-" << c.to;
    }
}

// The operation through the document: the key over the run, the old key after it, on one staff
// or on all, the notes moved with the key when asked; one undo step back to the same bytes, and
// Cancel changes nothing.
TEST(KeySigTask, WritesTheKeyOverTheRunAndTheOldKeyAfterIt) {
    const struct {
        const char* what;
        int position;
        bool allStaves, transpose, up;
        int pitchAfter;  // the note at bar 3 of track 0 (C4 before)
    } cases[] = {
        {"G major on one staff", 8, false, false, true, 60},
        {"F major on all staves", 6, true, false, true, 60},
        {"G major, the notes moved up", 8, false, true, true, 67},
        {"F major, the notes moved down", 6, true, true, false, 53},
    };
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        s.AddNote(0, 3, 0, 2, {60});
        s.score->Reindex();
        s.doc->SetCurrentBar(2, true);
        s.doc->location.trackIndex = 0;
        const auto before = Bytes(s);
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { MoveChooser(d, c.position); });
            d.SetDlgItemText(CKeySigDlg::kFrom, "3");
            d.SetDlgItemText(CKeySigDlg::kTo, "5");
            const auto set = [&d](int id, bool on) {
                ui::Call([&d, id, on] {
                    auto* b = static_cast<CButton*>(d.GetDlgItem(id));
                    if ((b->GetCheck() != 0) != on) b->Click();
                });
            };
            set(CKeySigDlg::kAllStaves, c.allStaves);
            set(CKeySigDlg::kTranspose, c.transpose);
            set(c.up ? CKeySigDlg::kUp : CKeySigDlg::kDown, true);
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(34005);
        const int key = CKeySigDlg::KeyOfPosition(c.position);
        EXPECT_EQ(KeyAt(s, 0, 1), 0) << c.what;
        for (int b = 2; b <= 4; ++b) EXPECT_EQ(KeyAt(s, 0, b), key) << c.what << " bar " << b;
        EXPECT_EQ(KeyAt(s, 0, 5), 0) << c.what << ": the old key after the run";
        EXPECT_EQ(KeyAt(s, 1, 3), c.allStaves ? key : 0) << c.what;
        int pitch = -1;
        for (CBarItem* i : s.Live(0, 3))
            if (i->IsNote()) pitch = static_cast<CRawNote*>(static_cast<CRawHead*>(i))->Head(0)->Byte(NoteHead::kPitch);
        EXPECT_EQ(pitch, c.pitchAfter) << c.what;
        EXPECT_EQ(g_edit.keySig.chosenKey, key) << c.what;
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone to the same bytes";
        // Cancel: no byte and no undo entry more.
        s.doc->ClearUndo();
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { MoveChooser(d, 3); });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(34005);
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": cancelled";
        EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
    }
}

// The dialog opens on the key standing at the insertion point's bar.
TEST(KeySigTask, TheDialogOpensOnTheBarsKey) {
    EditScore s;
    ui::Session session;
    ASSERT_TRUE(s.score->GetTrkBar(0, 4)->InsertKeySig(0, -1, 10, 0, false, 1, false, 0, 0));
    s.score->Reindex();
    s.doc->SetCurrentBar(4, true);
    std::string shown;
    ui::OnNextModal([&](CDialog& d) {
        ui::Call([&] { shown = NameShown(d); });
        ui::ClickControl(&d, IDCANCEL);
    });
    s.doc->OnCommandRange(34005);
    EXPECT_EQ(shown, "A大调/F#小调");
    EXPECT_EQ(g_edit.keySig.naturals, 1);
}

// The preview staff shows the current track's clef, and the key's accidentals where that clef
// puts them: G major's F sharp stands on the treble staff's top line and on the bass staff's
// fourth line, two half spaces (six pixels) lower.
TEST(KeySigDlg, ThePreviewShowsTheTracksClef) {
    EditScore s;
    ui::Session session;
    const struct {
        int track;
        int clef;  // the voice and piano score: treble, treble, bass
    } cases[] = {{0, 0}, {2, 1}};
    int sharpY[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        s.doc->SetCurrentBar(0, true);
        s.doc->SetCurrentTrack(cases[k].track);
        std::vector<std::string> log;
        ui::OnNextModal([&](CDialog& d) {
            MoveChooser(d, 8);  // G major: one sharp
            ui::Call([&] {
                CDC dc;
                dc.CreateCompatibleDC(nullptr);
                CBitmap bmp;
                bmp.CreateBitmap(600, 400);
                dc.SelectObject(&bmp);
                dc.StartRecording();
                PushPort(&dc);
                static_cast<CKeySigDlg&>(d).DrawControl(CKeySigDlg::kPreview);
                PopPort();
                log = dc.TakeRecording();
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(34005);
        const auto glyphText = [](int c) { return "\"" + std::string(1, char(c)) + "\""; };
        const std::string clef = glyphText(CTheory::GetClefGlyph(cases[k].clef)), sharp = glyphText(33);
        bool clefDrawn = false;
        for (const std::string& l : log) {
            if (l.rfind("TextOut", 0) != 0) continue;
            if (l.find(clef) != std::string::npos) clefDrawn = true;
            if (l.find(sharp) != std::string::npos) {
                int x = 0, y = 0;
                std::sscanf(l.c_str(), "TextOut %d %d", &x, &y);
                sharpY[k] = y;
            }
        }
        EXPECT_TRUE(clefDrawn) << "track " << cases[k].track << ": its clef on the preview staff";
    }
    EXPECT_EQ(sharpY[1] - sharpY[0], 6) << "the sharp stands two half spaces lower under the bass clef";
}

}  // namespace

namespace {

// The operation with its dialog's answers given: the run of bars and the choices.
class AnsweredKeySig : public CKeySigTask {
public:
    int from = 0, to = 0;
    bool Prepare() override {
        first = std::int16_t(from);
        last = std::int16_t(to);
        return true;
    }
};

struct KeyChange {
    int from, to;  // the run of bars (from 0)
    int key;       // the key code
    bool allStaves, transpose, up;
    int track;     // the current track
    bool courtesy = true;        // a courtesy key at a system break
    bool beforeBarline = false;  // the naturals before the bar line
};

// Voice and piano, every bar filled: quarters and beamed eighths whose heads are written a half
// step per staff step (so that most are written again from their pitch), chords, heads of the
// right hand drawn on the left hand's staff and the other way, heads tied over the bar line, a
// key signature of the right hand's that a run from before it takes away, and one of the voice's
// in the middle of bar 7, which a run from that bar's start keeps, so that the systems after it
// start in that key, not in the run's. Heads cross to another staff only in the bars before
// `crossingBefore`.
void FillForKeys(EditScore& s, int crossingBefore = INT_MAX) {
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < 3; ++t) {
            const int base = t == 2 ? 48 : 62;
            if ((b + t) % 3 == 0) {
                for (int i = 0; i < 8; ++i) s.AddNote(t, b, i * 240, 4, {base + (i * 5 + b) % 12});
            } else {
                for (int i = 0; i < 4; ++i) {
                    std::vector<int> chord{base + (i * 7 + b + t) % 12};
                    if (i == 1) chord.push_back(chord[0] + 4);
                    s.AddNote(t, b, i * 480, 3, chord);
                }
            }
        }
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < 3; ++t) {
            std::vector<CBarItem*> live = s.Live(t, b);
            std::vector<CRawNote*> notes;
            for (CBarItem* i : live)
                if (i->IsNote()) notes.push_back(static_cast<CRawNote*>(static_cast<CRawHead*>(i)));
            if (notes.empty()) continue;
            if (t == 1 && b % 4 == 1 && b < crossingBefore) notes.back()->SetCrossStaffOffset(0, 1);
            if (t == 2 && b % 5 == 2 && b < crossingBefore) notes.front()->SetCrossStaffOffset(0, -1);
            if (b % 4 == 3) notes.front()->Head(0)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
        }
    s.score->Reindex();
    for (int b = 0; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < 3; ++t)
            if ((b + t) % 3 == 0) s.score->GetTrkBar(t, b)->Rebeam(0, 0);
    ASSERT_TRUE(s.score->GetTrkBar(1, 15)->InsertKeySig(0, -1, 3, 0, false, 0, false, 0, 0));
    CTrkBar* seventh = s.score->GetTrkBar(0, 6);
    seventh->SetCurrent();
    CBarItem* middle = seventh->NewItem(CKeySig::kTypeCode, 960);
    ASSERT_NE(middle, nullptr);
    middle->SetPositionField(512);
    rec::Put<std::uint8_t>(middle, CKeySig::kKey, 12);
    s.score->RecalcBars(false);
}

// The saved score after each change, after undoing the last and after doing it again, the
// changes made on a new filled score one after another.
std::vector<std::vector<std::uint8_t>> KeyChangesSaved(const std::vector<KeyChange>& changes, bool wholePasses) {
    EditScore s;
    FillForKeys(s);
    s.score->wholeScorePasses = wholePasses;
    std::vector<std::vector<std::uint8_t>> saved;
    for (const KeyChange& c : changes) {
        g_edit.keySig.allStaves = c.allStaves ? 1 : 0;
        g_edit.keySig.transpose = c.transpose ? 1 : 0;
        g_edit.keySig.up = c.up ? 1 : 0;
        g_edit.keySig.chosenKey = std::int16_t(c.key);
        g_edit.keySig.courtesy = c.courtesy ? 1 : 0;
        g_edit.keySig.beforeBarline = c.beforeBarline ? 1 : 0;
        s.doc->SetCurrentBar(c.from, true);
        s.doc->location.trackIndex = c.track;
        auto* task = new AnsweredKeySig;
        task->from = c.from;
        task->to = c.to;
        task->Attach(s.doc.get(), 34005, 34005);
        s.doc->DoTask(task);
        saved.push_back(Bytes(s));
    }
    s.doc->Undo();
    saved.push_back(Bytes(s));
    s.doc->Redo();
    saved.push_back(Bytes(s));
    g_edit.keySig.courtesy = 1;
    g_edit.keySig.beforeBarline = 0;
    return saved;
}

// KeyChangesSaved of the quick passes, checked save by save against the whole passes' saves.
std::vector<std::vector<std::uint8_t>> KeyChangesSavedAsWholePassesSave(const std::vector<KeyChange>& changes, const char* what) {
    const auto fast = KeyChangesSaved(changes, false);
    const auto whole = KeyChangesSaved(changes, true);
    EXPECT_EQ(fast.size(), whole.size()) << what;
    for (std::size_t i = 0; i < std::min(fast.size(), whole.size()); ++i)
        EXPECT_TRUE(fast[i] == whole[i]) << what << ": saved score " << i << " of " << fast.size();
    return fast;
}

}  // namespace

// A key over a run of bars gives the bytes the whole passes give (every bar's accidentals worked
// out again after every staff is respelled), whether the bars' accidentals read other staves'
// heads, a system starts in the run or not, and over notes already respelled by a first key.
TEST(KeySigTask, AKeyOverARunGivesWhatTheWholePassesGive) {
    ui::Session session;
    const struct {
        const char* what;
        std::vector<KeyChange> changes;
    } cases[] = {
        {"F major from bar 7 on every staff", {{6, 23, 1, true, false, true, 0}}},
        {"D major over bars 4-10, the notes moved up, then B flat over bars 2-17",
         {{3, 9, 9, true, true, true, 1}, {1, 16, 2, true, false, true, 0}}},
        {"A major on the right hand only, from bar 2 on, then E flat major from bar 9",
         {{1, 23, 10, false, false, true, 1}, {8, 23, 3, true, true, false, 2}}},
    };
    for (const auto& c : cases) {
        const auto fast = KeyChangesSavedAsWholePassesSave(c.changes, c.what);
        ASSERT_GE(fast.size(), 2u) << c.what;
        EXPECT_FALSE(fast[fast.size() - 2] == fast.back()) << c.what << ": the undo changed the score";
    }
}

// A key whose bar writes into the bar before it, which ends the system before: E flat major on
// the left hand with a courtesy key at the system break (the bar before takes its width and its
// system is justified again), then the key before written over it (the courtesy goes again), and
// E flat major from a system's second bar with naturals before the bar line. Each gives the bytes the
// whole walk gives, though the recalculation walks only from the system of the bar before.
TEST(KeySigTask, AKeyWritingIntoTheBarBeforeItGivesWhatTheWholeWalkGives) {
    ui::Session session;
    EditScore laidOut;
    FillForKeys(laidOut);
    ASSERT_GE(laidOut.score->GetLineCount(), 4);
    const int breakBar = laidOut.score->GetLine(2)->GetFirstBarIndex();
    const int last = laidOut.score->GetBarCount() - 1;
    ASSERT_GT(breakBar, 1);
    // The left hand's key there, which no other staff changes at the break.
    int before = 0, clef = 0;
    laidOut.score->GetTrkBar(2, breakBar)->GetClefAndKeyAt(0, &clef, &before);
    ASSERT_NE(before, 3);
    for (int t = 0; t < 2; ++t)
        for (CBarItem* item : laidOut.Live(t, breakBar)) ASSERT_FALSE(item->IsKeySig()) << "track " << t;
    const struct {
        const char* what;
        std::vector<KeyChange> changes;
    } cases[] = {
        {"E flat major on the left hand at a system break with a courtesy key, then the key before over it",
         {{breakBar, last, 3, false, false, true, 2, true, false}, {breakBar, last, before, false, false, true, 2, true, false}}},
        {"E flat major from a system's second bar, naturals before the bar line",
         {{breakBar + 1, last, 3, true, false, true, 0, false, true}}},
    };
    for (const auto& c : cases) {
        KeyChangesSavedAsWholePassesSave(c.changes, c.what);
    }
}

// A key over a run that reaches past the pages the views show: the accidentals of the bars from
// two pages past the last shown one on are worked out again by the idle turns or by the first
// reader that reaches them (idle turns a bar at a time, the file's writing, undo and redo, a
// late track bar's items, the next key change). Where no bar from there on has a head drawn on
// another staff and no respelled staff has a key signature there, those bars' respelling is left
// with them, and done first in each; a head crossing staves or a key there keeps the respelling
// at once. Each time every run and the saved file are those of the same change done at once,
// which the score without views gets, and so are the items the reader reads. In one score the
// systems of the first nine bars left start the right hand's staff with the left hand's clef,
// which no recalculation gave them: the respelling left reads it as the one done at once did,
// before the recalculation wrote the staff's own clef.
TEST(KeySigTask, BarsLeftForIdleTurnsOrTheirFirstReaderMatchTheChangeDoneAtOnce) {
    ui::Session session;
    int shown = -1;
    edittest::ShownPageOp op(shown);
    enum Reader {
        kIdle = edittest::kIdleTurnsReader,
        kSave = edittest::kFileWritingReader,
        kUndoRedo = edittest::kUndoRedoReader,
        kTrackBarItems, kNextChange };
    const char* names[] = {"idle turns", "the file's writing", "undo and redo", "a late track bar", "the next change"};
    // What the bars past the shown pages hold.
    enum Late { kCrossing, kAlone, kRightHandKey, kStaleClef };
    const char* lateNames[] = {"heads crossing staves", "no head crossing", "a right-hand key", "a stale clef"};
    // D major from the first bar but one of page 1 (the shown page) to the end, on every staff,
    // the notes moved up; or A major on the right hand alone.
    const struct {
        int key;
        bool allStaves, transpose;
        Late late;
    } changes[] = {{9, true, true, kCrossing},    {10, false, false, kCrossing}, {9, true, true, kAlone},
                   {10, false, false, kAlone},    {9, true, true, kRightHandKey}, {10, false, false, kRightHandKey},
                   {9, true, true, kStaleClef}};
    int left = 0, respellingsLeft = 0;
    for (const auto& change : changes)
        for (int reader = kIdle; reader <= kNextChange; ++reader) {
            const std::string where = std::string(names[reader]) + ", key " + std::to_string(change.key) + ", " +
                                      lateNames[change.late];
            EditScore quick, atOnce;
            int lateBar = 0;  // the first bar of page 3, the first one left
            for (EditScore* s : {&quick, &atOnce}) {
                for (int k = 0; k < 300 && s->score->GetPageCount() < 8; ++k) ASSERT_NE(s->score->AppendBar(false), nullptr);
                lateBar = s->score->GetLine(s->score->GetPage(3)->GetFirstSystem())->GetFirstBarIndex();
                FillForKeys(*s, change.late == kCrossing ? INT_MAX : lateBar);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                if (change.late == kRightHandKey) {
                    ASSERT_TRUE(s->score->GetTrkBar(1, lateBar + 3)->InsertKeySig(0, -1, 2, 0, false, 0, false, 0, 0));
                    s->score->RecalcBars(false);
                }
                if (change.late == kStaleClef)
                    for (int b = lateBar; b < lateBar + 9; ++b) {
                        CLine* line = s->score->GetBar(b)->GetLine();
                        if (line->GetFirstBarIndex() != b) continue;
                        ASSERT_NE(line->GetStaff(1)->GetClef(), line->GetStaff(2)->GetClef()) << where;
                        line->GetStaff(1)->SetClef(line->GetStaff(2)->GetClef());
                    }
            }
            ASSERT_GE(quick.score->GetPageCount(), 8) << where;
            const int first = quick.score->GetLine(quick.score->GetPage(1)->GetFirstSystem())->GetFirstBarIndex() + 1;
            const int last = quick.score->GetBarCount() - 1;
            const auto keyChange = [&](EditScore& s, int key, int from) {
                // Each change made with its own document current, as the program makes it.
                s.doc->MakeCurrent();
                shown = &s == &quick ? 1 : -1;
                g_edit.keySig.allStaves = change.allStaves ? 1 : 0;
                g_edit.keySig.transpose = change.transpose ? 1 : 0;
                g_edit.keySig.up = 1;
                g_edit.keySig.chosenKey = std::int16_t(key);
                s.doc->SetCurrentBar(from, true);
                s.doc->location.trackIndex = 1;
                auto* task = new AnsweredKeySig;
                task->from = from;
                task->to = last;
                task->Attach(s.doc.get(), 34005, 34005);
                s.doc->DoTask(task);
                return int(task->respellLeftFrom);
            };
            const int quickLeft = keyChange(quick, change.key, first);
            EXPECT_EQ(keyChange(atOnce, change.key, first), -1) << where << ": the change done at once leaves nothing";
            shown = 1;
            ASSERT_FALSE(atOnce.score->HasPendingBars()) << where;
            ASSERT_TRUE(quick.score->HasPendingBars()) << where;
            ++left;
            // The respelling is left from the first bar left, or not at all.
            const bool leavesRespelling = change.late == kAlone || change.late == kStaleClef;
            EXPECT_EQ(quickLeft, leavesRespelling ? lateBar : -1) << where;
            if (quickLeft == lateBar) ++respellingsLeft;
            switch (reader) {
                case kIdle:
                case kSave:
                case kUndoRedo: edittest::ReadPendingBars(reader, quick, atOnce, where, Bytes); break;
                case kTrackBarItems:
                    for (int t = 0; t < quick.score->GetTrackCount(); ++t)
                        EXPECT_TRUE(quick.Run(t, last) == atOnce.Run(t, last)) << where << ", track " << t;
                    break;
                case kNextChange:
                    // Its start finishes the bars the first change left; it leaves its own.
                    for (EditScore* s : {&quick, &atOnce}) keyChange(*s, 2, first + 1);
                    quick.score->FinishPendingBars();
                    break;
            }
            EXPECT_FALSE(quick.score->HasPendingBars()) << where;
            EXPECT_TRUE(quick.AllRuns() == atOnce.AllRuns()) << where;
            EXPECT_TRUE(Bytes(quick) == Bytes(atOnce)) << where;
        }
    EXPECT_EQ(left, 7 * (kNextChange + 1));
    EXPECT_EQ(respellingsLeft, 3 * (kNextChange + 1));
}

// A score of eight pages or more, filled as FillForKeys fills it, its heads crossing staves
// only before the first bar of page 3 (`lateBar`).
void EightPagesForKeys(EditScore& s, int& lateBar) {
    for (int k = 0; k < 300 && s.score->GetPageCount() < 8; ++k) ASSERT_NE(s.score->AppendBar(false), nullptr);
    ASSERT_GE(s.score->GetPageCount(), 8);
    lateBar = s.score->GetLine(s.score->GetPage(3)->GetFirstSystem())->GetFirstBarIndex();
    FillForKeys(s, lateBar);
}

// D major, written a tone up, from the second bar of page 1 to the end on every staff, page 1
// the last one the views show.
AnsweredKeySig* DMajorFromPage1(EditScore& s, int& shown) {
    constexpr int kDMajor = 9;
    shown = 1;
    const int first = s.score->GetLine(s.score->GetPage(1)->GetFirstSystem())->GetFirstBarIndex() + 1;
    g_edit.keySig.allStaves = 1;
    g_edit.keySig.transpose = 1;
    g_edit.keySig.up = 1;
    g_edit.keySig.chosenKey = std::int16_t(kDMajor);
    s.doc->SetCurrentBar(first, true);
    s.doc->location.trackIndex = 1;
    auto* task = new AnsweredKeySig;
    task->from = first;
    task->to = s.score->GetBarCount() - 1;
    task->Attach(s.doc.get(), 34005, 34005);
    s.doc->DoTask(task);
    return task;
}

// A key over a run past the pages the views show, on every staff, whose respelling of the bars
// from page 3 on is left: the undo entry copies the runs of those bars as their steps reach them,
// before they are written, not at once. Before the steps its copy of a late bar has no run of its
// own; after them it holds the run as it stood before the change. Undo, after idle turns or as
// the reader that finishes the bars left, gives back every byte the score had before the change.
TEST(KeySigTask, TheUndoEntryCopiesTheRunsOfTheBarsLeftAsTheirStepsReachThem) {
    ui::Session session;
    int shown = -1;
    edittest::ShownPageOp op(shown);
    for (const bool idleTurnsFirst : {true, false}) {
        const std::string where = idleTurnsFirst ? "idle turns, then undo" : "undo";
        EditScore s;
        int lateBar = 0;
        EightPagesForKeys(s, lateBar);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const int farBar = lateBar + 6;
        std::vector<std::vector<std::uint8_t>> farRuns;
        for (int t = 0; t < s.score->GetTrackCount(); ++t) farRuns.push_back(s.Run(t, farBar));
        const std::vector<std::uint8_t> before = Bytes(s);
        AnsweredKeySig* task = DMajorFromPage1(s, shown);
        ASSERT_EQ(task->respellLeftFrom, lateBar) << where << ": the respelling from page 3 on is left";
        ASSERT_TRUE(s.score->HasPendingBars()) << where;
        for (int t = 0; t < s.score->GetTrackCount(); ++t) {
            ASSERT_NE(task->SavedTrackBar(t, farBar), nullptr) << where << ", track " << t;
            EXPECT_EQ(task->SavedTrackBar(t, farBar)->GetRunHandle(), 0u) << where << ", track " << t << ": no copy yet";
        }
        if (idleTurnsFirst) {
            while (s.score->ContinuePendingBars(1, 1e9)) {
            }
            for (int t = 0; t < s.score->GetTrackCount(); ++t) {
                CTrkBar* copy = task->SavedTrackBar(t, farBar);
                const auto* run = static_cast<const std::uint8_t*>(DerefHandle(copy->GetRunHandle()));
                ASSERT_NE(run, nullptr) << where << ", track " << t;
                EXPECT_TRUE(std::vector<std::uint8_t>(run, run + copy->GetRunLength()) == farRuns[std::size_t(t)])
                    << where << ", track " << t << ": the run as it stood before the change";
                EXPECT_FALSE(s.Run(t, farBar) == farRuns[std::size_t(t)]) << where << ", track " << t << ": respelled";
            }
        }
        s.doc->Undo();
        EXPECT_FALSE(s.score->HasPendingBars()) << where;
        EXPECT_TRUE(Bytes(s) == before) << where << ": the score's bytes before the change";
    }
}

// The same key change, where the step that reaches a late bar finds no memory for its copy of
// the bar's runs: the bar is still respelled, but the entry can no longer give it back. Undo
// then says that memory ran out and changes nothing, neither the score nor the undo position,
// each time, rather than exchanging a snapshot that lacks the bar's old runs.
TEST(KeySigTask, AStepThatFindsNoMemoryForItsCopyLeavesAnEntryThatIsRefusedNotHalfUndone) {
    ui::Session session;
    int shown = -1;
    edittest::ShownPageOp op(shown);
    EditScore s;
    int lateBar = 0;
    EightPagesForKeys(s, lateBar);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int farBar = lateBar + 6;
    AnsweredKeySig* task = DMajorFromPage1(s, shown);
    ASSERT_EQ(task->respellLeftFrom, lateBar);
    ASSERT_EQ(task->SavedTrackBar(0, farBar)->GetRunHandle(), 0u) << "no copy yet";
    fw::msgboxtest::Capture boxes;
    ReportErrorCode(kErrOutOfMemory);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string noMemory = boxes.shown().back().text;
    // The step of the far bar, its copy made with no memory left.
    const auto save = task->StepSaver();
    fw::memtest::FailAfter(0);
    save(farBar, farBar + 1);
    fw::memtest::Reset();
    while (s.score->ContinuePendingBars(1, 1e9)) {
    }
    const std::vector<std::uint8_t> after = Bytes(s);
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        s.doc->Undo();
        ASSERT_EQ(boxes.shown().size(), 1 + attempt) << "undo " << attempt;
        EXPECT_EQ(boxes.shown().back().text, noMemory);
        EXPECT_EQ(s.doc->GetUndoPosition(), 1) << "undo " << attempt;
        EXPECT_TRUE(Bytes(s) == after) << "undo " << attempt << ": the score as the change left it";
    }
}

// A bar whose notes' times do not follow from their places (a score read that way): the key
// change's re-timing puts them in another order, and its accidentals follow the new order, as
// the whole passes give them. G major from bar 2 to bar 6 on every staff; in bar 4 an F at the
// bar's start and an F sharp at its middle, their times the other way round. In time order the F
// shows a natural and the F sharp after it a sharp; in the order their old times gave, the
// F sharp would show nothing.
TEST(KeySigTask, ANoteOrderTheRetimingChangesGivesTheAccidentalsAgain) {
    ui::Session session;
    constexpr int kGMajor = 8, kFirst = 1, kLast = 5, kStale = 3;
    const auto run = [&](bool wholePasses, std::vector<CRawNote*>* notes) {
        auto s = std::make_unique<EditScore>();
        for (int b = 0; b < s->score->GetBarCount(); ++b)
            if (b != kStale) s->AddNote(0, b, 0, 2, {67});
        s->AddNote(0, kStale, 0, 3, {65});
        s->AddNote(0, kStale, 480, 3, {66});
        s->score->Reindex();
        s->score->RecalcBars(false);
        // The F stands at the bar's start and the F sharp at its middle; the times say the F
        // sharp comes first.
        for (CBarItem* i : s->Live(0, kStale))
            if (i->IsNote()) {
                const bool isF = static_cast<CRawNote*>(static_cast<CRawHead*>(i))->Head(0)->Byte(NoteHead::kPitch) == 65;
                i->SetPositionField(std::int16_t(isF ? 0 : 512));
                i->SetTimeField(std::int16_t(isF ? 480 : 0));
            }
        s->score->wholeScorePasses = wholePasses;
        g_edit.keySig.allStaves = 1;
        g_edit.keySig.transpose = 0;
        g_edit.keySig.chosenKey = kGMajor;
        s->doc->SetCurrentBar(kFirst, true);
        s->doc->location.trackIndex = 0;
        auto* task = new AnsweredKeySig;
        task->from = kFirst;
        task->to = kLast;
        task->Attach(s->doc.get(), 34005, 34005);
        s->doc->DoTask(task);
        if (notes)
            for (CBarItem* i : s->Live(0, kStale))
                if (i->IsNote()) notes->push_back(static_cast<CRawNote*>(static_cast<CRawHead*>(i)));
        return s;
    };
    std::vector<CRawNote*> notes;
    auto fast = run(false, &notes);
    auto whole = run(true, nullptr);
    EXPECT_TRUE(Bytes(*fast) == Bytes(*whole)) << "the shortcut gives the whole passes' bytes";
    ASSERT_EQ(notes.size(), 2u);
    const struct {
        int pitch, time, accidental;
    } expected[] = {{65, 0, CTheory::kNatural}, {66, 480, CTheory::kSharp}};
    for (std::size_t i = 0; i < 2; ++i) {
        const NoteHead* head = notes[i]->Head(0);
        EXPECT_EQ(head->Byte(NoteHead::kPitch), expected[i].pitch) << "note " << i;
        EXPECT_EQ(notes[i]->TimeField(), expected[i].time) << "note " << i;
        EXPECT_EQ(head->Accidental(), expected[i].accidental) << "note " << i;
        EXPECT_TRUE(head->IsAccidentalShown()) << "note " << i;
    }
}
