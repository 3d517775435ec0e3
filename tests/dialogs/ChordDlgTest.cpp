// The chord library dialog driven as a user drives it (scripted input, offscreen): where it
// opens, keyboard clicks and chords played on the MIDI input, Insert and Replace with the
// "exists" question, Clear, entries dragged in the list and to the trash, palette parts added
// by double click and by drag, the style menus re-spelling every entry, nudges and Backspace,
// and Cancel giving the library back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ChordDlg.h"
#include "framework/Dialog.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/Input.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/ApplicationOps.h"
#include "model/ChordLib.h"
#include "model/ModelGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/SymbolDlg.h"
#include "support/ChordLibBytes.h"
#include "support/TempHome.h"

namespace {

namespace ui = fw::uitest;

class ChordDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        InitDrawing();
        g_platform.chordLib = &lib;
        session = std::make_unique<ui::Session>();
    }
    void TearDown() override {
        session.reset();
        AppOps().collectChord = nullptr;
        g_platform.chordLib = nullptr;
        fw::ResetAllGlobals();
    }

    // Edits the library with `step` answering the dialog; the result of the edit.
    bool Edit(std::function<void(CChordDlg&)> step) {
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CChordDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        const bool ok = CChordDlg::EditLibrary(lib);
        ui::RunUntilIdle();
        return ok;
    }
    // A whole entry with the notes (lowest first), its root and the element codes.
    void AddChord(std::vector<int> notes, int root, std::vector<int> codes) {
        alignas(8) std::uint8_t buffer[CChordDlg::kBufferSize] = {};
        CSuffix* entry = CChordLib::InitEntry(buffer);
        entry->InitFromNotes(root, int(notes.size()), notes.data());
        for (int code : codes) {
            SuffixElement e{};
            e.SetCode(code);
            e.SetDx(20);
            e.SetFont(FontRef{CChordLib::TextFace(), 12, 0, 0});
            entry->AppendElement(e);
        }
        ASSERT_TRUE(lib.AddEntry(*entry));
    }
    std::vector<std::uint8_t> LibraryBytes() { return testsupport::ChordLibraryBytes(lib); }
    std::vector<int> Codes() {
        std::vector<int> codes;
        for (int i = 0; i < lib.GetCount(); ++i) codes.push_back(lib.GetEntry(i)->GetKey());
        return codes;
    }
    // Mouse steps at dialog coordinates on a control.
    static POINT Local(CChordDlg& d, int id, POINT at) {
        RECT r;
        d.GetControlRect(id, &r);
        return POINT{at.x - r.left, at.y - r.top};
    }
    static void ClickAt(CChordDlg& d, int id, POINT at, UINT mods = ui::kNone, int clicks = 1) {
        const POINT p = Local(d, id, at);
        ui::Click(d.GetDlgItem(id), p.x, p.y, ui::kLeft, mods, clicks);
        ui::RunUntilIdle();
    }
    static void DragTo(CChordDlg& d, int id, POINT from, POINT to) {
        const POINT a = Local(d, id, from), b = Local(d, id, to);
        ui::Drag(d.GetDlgItem(id), {a, POINT{(a.x + b.x) / 2, (a.y + b.y) / 2 + 1}, b});
        ui::RunUntilIdle();
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static POINT ControlCentre(CChordDlg& d, int id) {
        RECT r;
        d.GetControlRect(id, &r);
        return Centre(r);
    }
    // The point of a key on the keyboard: a white key low down, a black key near its top.
    static POINT KeyPoint(CChordDlg& d, int pitch) {
        static constexpr int kOffsets[12] = {0, 7, 10, 19, 20, 30, 37, 40, 48, 50, 59, 60};
        RECT r;
        d.GetControlRect(CChordDlg::kKeyboard, &r);
        const int k = (pitch - 36) % 12, octave = (pitch - 36) / 12;
        const bool black = k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
        return POINT{r.left + octave * 70 + kOffsets[k] + (black ? 3 : 5), r.top + (black ? 20 : 50)};
    }
    // An element's box, measured in the dialog's own drawing port as its hooks measure it.
    static RECT Box(CChordDlg& d, int element) {
        CClientDC dc(&d);
        PushPort(&dc);
        const RECT r = d.ElementBox(element);
        PopPort();
        return r;
    }
    static std::vector<int> Pitches(CChordDlg& d) {
        int p[16] = {};
        const int n = d.ChordPitches(p);
        return std::vector<int>(p, p + n);
    }

    testsupport::TempHome home;
    std::unique_ptr<ui::Session> session;
    CChordLib lib;
};

// With entry 0 alone the dialog starts on the new slot with an empty chord; with more entries it
// starts on entry 1, copied in.
TEST_F(ChordDlgTest, OpensOnEntryOneOrTheNewSlot) {
    const struct {
        bool second;
        int elements, notes;
    } cases[] = {{false, 0, 0}, {true, 2, 4}};
    // Insert is enabled for a chord with a suffix at a position other than entry 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        if (c.second) AddChord({60, 64, 67, 71}, 60, {0, 16});
        EXPECT_FALSE(Edit([&](CChordDlg& d) {
            EXPECT_EQ(d.currentIndex, 1);
            EXPECT_EQ(d.Edited().GetElementCount(), c.elements);
            EXPECT_EQ(d.Edited().GetNoteCount(), c.notes);
            EXPECT_EQ(d.lowestPitch, 60);
            EXPECT_EQ(d.rootPitch, 60);
            d.OnTick();
            EXPECT_EQ(d.GetDlgItem(CChordDlg::kInsert)->IsWindowEnabled(), c.second);
            ui::ClickControl(&d, IDCANCEL);
        }));
    }
}

// Keyboard clicks: the top of a black key is that key, lower down the white key under it; a
// second click takes the note away; the lowest note becomes the root.
TEST_F(ChordDlgTest, KeyboardClicksToggleNotes) {
    Edit([&](CChordDlg& d) {
        RECT r;
        d.GetControlRect(CChordDlg::kKeyboard, &r);
        const struct {
            int x, y, pitch;
        } hits[] = {{8, 10, 37}, {8, 50, 36}, {70 + 59, 10, 58}, {70 + 59, 50, 57}, {279, 50, 83}, {0, 50, 36}};
        for (const auto& h : hits) EXPECT_EQ(d.KeyHit(POINT{r.left + h.x, r.top + h.y}), h.pitch) << h.x << "," << h.y;
        EXPECT_EQ(d.KeyHit(POINT{r.left + 280, r.top + 50}), -1);
        for (int p : {67, 60, 64}) ClickAt(d, CChordDlg::kKeyboard, KeyPoint(d, p));
        EXPECT_EQ(Pitches(d), (std::vector<int>{60, 64, 67}));
        EXPECT_EQ(d.Edited().GetKey(), CChordLib::kMajorTriad);
        ClickAt(d, CChordDlg::kKeyboard, KeyPoint(d, 70));
        ClickAt(d, CChordDlg::kKeyboard, KeyPoint(d, 60));
        EXPECT_EQ(Pitches(d), (std::vector<int>{64, 67, 70}));
        EXPECT_EQ(d.lowestPitch, 64);
        EXPECT_EQ(d.rootPitch, 64);
        EXPECT_FALSE(d.Edited().IsInverted());
        // The record holds twelve notes; a thirteenth above them is not kept.
        for (int p = 71; p <= 81; ++p) d.ToggleNote(p);
        EXPECT_EQ(d.Edited().GetNoteCount(), 12);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// The root chosen by its pitch class lies at or above the lowest note; another root than the
// lowest makes the chord inverted, which Insert takes even without a suffix. The note pop-up
// names the twelve classes.
TEST_F(ChordDlgTest, ARootChoiceInvertsTheChord) {
    Edit([&](CChordDlg& d) {
        for (int p : {64, 67, 72}) d.ToggleNote(p);
        const struct {
            int pitchClass, root, offset;
        } cases[] = {{0, 72, 8}, {7, 67, 3}, {4, 64, 0}, {3, 75, 11}};
        for (const auto& c : cases) {
            d.ChooseRoot(c.pitchClass);
            EXPECT_EQ(d.rootPitch, c.root) << c.pitchClass;
            EXPECT_EQ(d.Edited().GetRootOffset(), c.offset) << c.pitchClass;
            d.OnTick();
            EXPECT_EQ(d.GetDlgItem(CChordDlg::kInsert)->IsWindowEnabled(), c.offset != 0) << c.pitchClass;
        }
        CNotePop pop;
        char text[8];
        pop.GetItemText(0, text, sizeof text);
        EXPECT_STRCASEEQ(text, "C");
        pop.GetItemText(9, text, sizeof text);
        EXPECT_STRCASEEQ(text, "A");
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Chords played on the MIDI input: a known chord selects its entry, an unknown one starts a new
// chord with no suffix, or on the new slot keeps the suffix being built; one note toggles.
TEST_F(ChordDlgTest, PlayedChordsSelectOrStartAChord) {
    AddChord({60, 64, 67, 71}, 60, {0, 16});
    std::vector<std::vector<int>> queue;
    AppOps().collectChord = [&queue](std::uint8_t (*entries)[4]) {
        if (queue.empty()) return 0;
        const std::vector<int> chord = queue.front();
        queue.erase(queue.begin());
        for (std::size_t i = 0; i < chord.size(); ++i) {
            entries[i][0] = 0x90;
            entries[i][1] = std::uint8_t(chord[i]);
        }
        return int(chord.size());
    };
    Edit([&](CChordDlg& d) {
        queue = {{60, 64, 67}};
        d.OnTick();
        EXPECT_EQ(d.currentIndex, 0) << "C E G is entry 0";
        queue = {{62, 66, 69, 73}};
        d.OnTick();
        EXPECT_EQ(d.currentIndex, 1) << "D F# A C# is entry 1's chord";
        EXPECT_EQ(d.rootPitch, 62);
        EXPECT_EQ(d.Edited().GetElementCount(), 2);
        queue = {{60, 64, 67, 70}};
        d.OnTick();
        EXPECT_EQ(d.currentIndex, 2) << "a chord of no entry goes to the new slot";
        EXPECT_EQ(d.Edited().GetElementCount(), 0);
        EXPECT_EQ(Pitches(d), (std::vector<int>{60, 64, 67, 70}));
        ASSERT_TRUE(d.AddElement(12));
        queue = {{62, 65, 69, 72}};
        d.OnTick();
        EXPECT_EQ(d.currentIndex, 2);
        EXPECT_EQ(d.Edited().GetElementCount(), 1) << "the suffix being built stays";
        EXPECT_EQ(Pitches(d), (std::vector<int>{62, 65, 69, 72}));
        queue = {{50}};
        d.OnTick();
        EXPECT_EQ(Pitches(d), (std::vector<int>{50, 62, 65, 69, 72}));
        // First and last of one pitch class: the second note is the root.
        queue = {{64, 67, 72, 76}};
        d.OnTick();
        EXPECT_EQ(d.rootPitch, 67);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Insert puts the chord before the current position and goes on; an existing chord asks first
// (No stops it); Replace writes over the current entry, or inserts on the new slot; Enter is
// Insert while Insert is enabled; Cancel puts every byte back, OK keeps the changes.
TEST_F(ChordDlgTest, InsertAndReplaceAskBeforeAnExistingChord) {
    AddChord({60, 63, 67}, 60, {1});
    const std::vector<std::uint8_t> before = LibraryBytes();
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        fw::msgboxtest::Capture boxes;
        const bool ok = Edit([&](CChordDlg& d) {
            d.SelectPosition(2);
            for (int p : {60, 64, 67, 71}) d.ToggleNote(p);
            ASSERT_TRUE(d.AddElement(0));
            d.OnTick();
            EXPECT_TRUE(d.GetDlgItem(CChordDlg::kInsert)->IsWindowEnabled());
            ui::ClickControl(&d, CChordDlg::kInsert);
            ui::RunUntilIdle();
            EXPECT_EQ(lib.GetCount(), 3);
            EXPECT_EQ(d.currentIndex, 3);
            EXPECT_EQ(d.Edited().GetNoteCount(), 0);
            EXPECT_TRUE(boxes.shown().empty());
            // The same chord again: asked, and No keeps the library.
            for (int p : {60, 64, 67, 71}) d.ToggleNote(p);
            ASSERT_TRUE(d.AddElement(0));
            boxes.Answer(IDNO);
            d.Insert();
            EXPECT_EQ(lib.GetCount(), 3);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), "这些银色的前缀已经存在!\n继续吗?");
            boxes.Answer(IDYES);
            ui::Key(&d, VK_RETURN, ui::kNone, true);
            ui::RunUntilIdle();
            EXPECT_EQ(lib.GetCount(), 4) << "keypad Enter inserts";
            // Replace on entry 1 with its own chord asks nothing.
            d.SelectPosition(1);
            ASSERT_TRUE(d.AddElement(12));
            ui::ClickControl(&d, CChordDlg::kReplace);
            ui::RunUntilIdle();
            EXPECT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(lib.GetEntry(1)->GetElementCount(), 2);
            EXPECT_EQ(lib.GetCount(), 4);
            // On the new slot Replace inserts.
            d.SelectPosition(lib.GetCount());
            for (int p : {60, 65, 67}) d.ToggleNote(p);
            d.Replace();
            EXPECT_EQ(lib.GetCount(), 5);
            ui::ClickControl(&d, confirm ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(ok, confirm);
        if (confirm) {
            EXPECT_EQ(lib.GetCount(), 5);
            EXPECT_TRUE(lib.IsModified());
        } else {
            EXPECT_EQ(LibraryBytes(), before);
        }
    }
}

// Clear leaves entry 0 alone and the new slot current; Cancel gives every entry back.
TEST_F(ChordDlgTest, ClearKeepsOneEntryUntilCancel) {
    for (int k = 0; k < 7; ++k) AddChord({60, 64, 67 + k % 3, 70 + k}, 60, {k + 4});
    const std::vector<std::uint8_t> before = LibraryBytes();
    EXPECT_FALSE(Edit([&](CChordDlg& d) {
        d.SetScrollPos(CChordDlg::kScroll, 2);
        EXPECT_EQ(d.topRow, 2);
        ui::ClickControl(&d, CChordDlg::kClear);
        ui::RunUntilIdle();
        EXPECT_EQ(lib.GetCount(), 1);
        EXPECT_EQ(lib.GetEntry(0)->GetKey(), CChordLib::kMajorTriad);
        EXPECT_EQ(d.currentIndex, 1);
        EXPECT_EQ(d.topRow, 0);
        EXPECT_TRUE(lib.IsModified());
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(LibraryBytes(), before);
}

// An entry dragged in the list: onto row 0 it lands at position 1; onto the trash it goes;
// released beside the list nothing moves; entry 0 is never dragged; a click below the last
// entry takes the new slot with an empty chord.
TEST_F(ChordDlgTest, EntriesAreDraggedToNewPlacesAndToTheTrash) {
    for (int k = 1; k <= 4; ++k) AddChord({60, 64, 67, 69 + k}, 60, {k + 4});
    const std::vector<int> codes = Codes();
    Edit([&](CChordDlg& d) {
        const auto row = [&](int r) { return Centre(d.RowRect(r)); };
        DragTo(d, CChordDlg::kList, row(3), row(0));
        EXPECT_EQ(Codes(), (std::vector<int>{codes[0], codes[3], codes[1], codes[2], codes[4]}));
        EXPECT_EQ(d.currentIndex, 1);
        EXPECT_EQ(d.Edited().GetKey(), codes[3]);
        DragTo(d, CChordDlg::kList, row(2), ControlCentre(d, CChordDlg::kTrash));
        EXPECT_EQ(Codes(), (std::vector<int>{codes[0], codes[3], codes[2], codes[4]}));
        DragTo(d, CChordDlg::kList, row(1), POINT{ControlCentre(d, IDOK).x, row(1).y});
        EXPECT_EQ(Codes(), (std::vector<int>{codes[0], codes[3], codes[2], codes[4]}));
        DragTo(d, CChordDlg::kList, row(0), row(2));
        EXPECT_EQ(Codes(), (std::vector<int>{codes[0], codes[3], codes[2], codes[4]}));
        EXPECT_EQ(d.currentIndex, 0);
        d.OnTick();
        EXPECT_FALSE(d.GetDlgItem(CChordDlg::kReplace)->IsWindowEnabled());
        ClickAt(d, CChordDlg::kList, row(5));
        EXPECT_EQ(d.currentIndex, 4);
        EXPECT_EQ(d.Edited().GetNoteCount(), 0);
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(Codes(), codes);
}

// Palette parts: a double click adds one at once, a drag adds one where it is released in the
// edit area and nothing elsewhere; the empty cell is not hit; the symbol cell adds the chosen
// character, or nothing on Cancel. A part after a glyph part stands one unit further on.
TEST_F(ChordDlgTest, PalettePartsAreAddedByDoubleClickAndDrag) {
    Edit([&](CChordDlg& d) {
        const auto cell = [&](int c) { return Centre(d.PaletteCell(c)); };
        EXPECT_EQ(d.PaletteHit(cell(21)), -1);
        ClickAt(d, CChordDlg::kPalette, cell(16), ui::kNone, 2);
        ASSERT_EQ(d.Edited().GetElementCount(), 1);
        EXPECT_EQ(d.Edited().GetElement(0)->Code(), 16);
        EXPECT_EQ(d.Edited().GetElement(0)->Dx(), 20);
        EXPECT_EQ(d.selectedCell, 16);
        DragTo(d, CChordDlg::kPalette, cell(29), ControlCentre(d, CChordDlg::kEditArea));
        ASSERT_EQ(d.Edited().GetElementCount(), 2);
        const SuffixElement& sharp = *d.Edited().GetElement(1);
        EXPECT_EQ(sharp.Code(), 29);
        EXPECT_EQ(sharp.Font().face, lib.AccidentalFont().face);
        EXPECT_EQ(sharp.Font().size, lib.AccidentalFont().size);
        EXPECT_EQ(sharp.Dy(), lib.GetElementRise(29));
        EXPECT_EQ(d.selectedElement, 1);
        DragTo(d, CChordDlg::kPalette, cell(13), ControlCentre(d, CChordDlg::kKeyboard));
        EXPECT_EQ(d.Edited().GetElementCount(), 2) << "released outside the edit area";
        ClickAt(d, CChordDlg::kPalette, cell(17), ui::kNone, 2);
        EXPECT_EQ(d.Edited().GetElement(2)->Dx(), 21) << "after the sharp glyph";
        EXPECT_EQ(d.Edited().GetElement(2)->Font().face, d.textFont.face);
        // The symbol chooser, answered with Cancel.
        EXPECT_FALSE(d.AddElement(CChordDlg::kSymbolCell));
        EXPECT_EQ(ui::ModalsRun().back(), CSymbolDlg::kTemplateId);
        EXPECT_EQ(d.Edited().GetElementCount(), 3);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// The elements of a full edit buffer: one more is refused, never written past the buffer.
TEST_F(ChordDlgTest, AnElementBeyondTheBufferIsRefused) {
    Edit([&](CChordDlg& d) {
        for (int i = 0; i < CChordDlg::kMaxElements; ++i) ASSERT_TRUE(d.AddElement(4 + i % 17)) << i;
        EXPECT_FALSE(d.AddElement(4));
        EXPECT_EQ(d.Edited().GetElementCount(), CChordDlg::kMaxElements);
        EXPECT_LE(d.Edited().RecordSizeField(), CChordDlg::kBufferSize);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Arrows move the selected element by 20 (with Ctrl the elements after it too); a drag in the
// edit area moves it by 20 a pixel, a drag to the trash deletes it; Backspace deletes the
// selected element, the selection going to the new last one, and keeps the next one right of
// the origin.
TEST_F(ChordDlgTest, ElementsAreNudgedDraggedAndDeleted) {
    Edit([&](CChordDlg& d) {
        for (int c : {16, 17, 18}) ASSERT_TRUE(d.AddElement(c));
        const auto offsets = [&] {
            std::vector<int> v;
            for (int i = 0; i < d.Edited().GetElementCount(); ++i)
                v.insert(v.end(), {d.Edited().GetElement(i)->Dx(), d.Edited().GetElement(i)->Dy()});
            return v;
        };
        const int rise = lib.GetElementRise(16);
        const struct {
            int vk;
            UINT mods;
            std::vector<int> expected;
        } keys[] = {{VK_RIGHT, ui::kNone, {20, rise, 40, rise, 20, rise}},
                    {VK_UP, ui::kNone, {20, rise, 40, rise - 20, 20, rise}},
                    {VK_LEFT, ui::kCtrl, {20, rise, 20, rise - 20, 0, rise}},
                    {VK_DOWN, ui::kCtrl, {20, rise, 20, rise, 0, rise + 20}}};
        d.selectedElement = 1;
        for (const auto& k : keys) {
            ui::Key(&d, k.vk, k.mods);
            ui::RunUntilIdle();
            EXPECT_EQ(offsets(), k.expected) << k.vk << " " << k.mods;
        }
        const POINT grab = Centre(Box(d, 1));
        DragTo(d, CChordDlg::kEditArea, grab, POINT{grab.x + 3, grab.y + 2});
        EXPECT_EQ(offsets(), (std::vector<int>{20, rise, 80, rise + 40, 0, rise + 20}));
        EXPECT_EQ(d.selectedElement, 1);
        // Element 0 deleted: element 1 would start left of the origin, so its gap grows.
        d.Edited().GetElement(1)->SetDx(-400);
        d.selectedElement = 0;
        ui::Key(&d, VK_BACK);
        ui::RunUntilIdle();
        ASSERT_EQ(d.Edited().GetElementCount(), 2);
        EXPECT_GE(Box(d, 0).left, d.originX);
        EXPECT_LT(Box(d, 0).left, d.originX + 2);
        EXPECT_EQ(d.selectedElement, 0);
        d.selectedElement = 1;
        ui::Key(&d, VK_BACK);
        ui::RunUntilIdle();
        EXPECT_EQ(d.selectedElement, 0) << "the selection moves to the new last element";
        const RECT last = Box(d, 0);
        DragTo(d, CChordDlg::kEditArea, POINT{last.left + 1, last.bottom - 2}, ControlCentre(d, CChordDlg::kTrash));
        EXPECT_EQ(d.Edited().GetElementCount(), 0);
        ui::Key(&d, VK_BACK);
        ui::RunUntilIdle();
        EXPECT_EQ(d.selectedElement, -1);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Alt-click on the minor cell and "-" re-spells every minor part of every entry and of the chord
// being edited: into the music face, raised by half the root size; a font change with Ctrl goes
// to every entry. Cancel undoes both.
TEST_F(ChordDlgTest, StyleAndFontChangesReachEveryEntryUntilCancel) {
    AddChord({60, 63, 67}, 60, {1, 16});
    AddChord({60, 63, 67, 70}, 60, {1, 16, 4});
    const std::vector<std::uint8_t> before = LibraryBytes();
    EXPECT_FALSE(Edit([&](CChordDlg& d) {
        const int dyBefore = lib.GetEntry(2)->GetElement(0)->Dy();
        ASSERT_EQ(d.Edited().GetElement(0)->Code(), 1);
        ui::AnswerMenu(4);
        ClickAt(d, CChordDlg::kPalette, Centre(d.PaletteCell(1)), ui::kAlt);
        ASSERT_FALSE(ui::Menus().empty());
        EXPECT_EQ(lib.GetStyleChoice(1), 3);
        const int half = lib.RootFont().size * 20 / 2;
        for (const SuffixElement* e : {lib.GetEntry(1)->GetElement(0), lib.GetEntry(2)->GetElement(0), d.Edited().GetElement(0)}) {
            EXPECT_EQ(e->Font().face, CChordLib::MusicFace());
            EXPECT_EQ(e->Dy(), dyBefore - half);
        }
        EXPECT_EQ(lib.GetEntry(2)->GetElement(2)->Font().face, CChordLib::TextFace()) << "other parts stay";
        // A text font for every entry (nothing selected): text parts and style parts take it.
        d.selectedElement = -1;
        const FontRef bigger{CChordLib::TextFace(), 20, 1, 0};
        d.ApplyFont(bigger, true);
        EXPECT_EQ(d.textFont.size, 20);
        EXPECT_EQ(lib.GetEntry(2)->GetElement(2)->Font().size, 20);
        EXPECT_EQ(lib.GetEntry(2)->GetElement(1)->Font().size, 20);
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(LibraryBytes(), before);
}

}  // namespace
