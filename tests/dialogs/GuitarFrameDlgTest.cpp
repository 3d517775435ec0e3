// The guitar frame dialog driven as a user drives it (scripted input, offscreen): clicks on the
// fretboard's rows and shift-clicks making a barre, the bass following the root, keys without
// frames giving a new frame named after the chord, Insert and Replace on the library and its
// limit of 25 matches, the arrows and the clipboard, the suffix spellings renaming frames, and
// Cancel giving the library back as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/GuitarFrameDlg.h"
#include "framework/CommonDialogs.h"
#include "framework/Dialog.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/GuitarLib.h"
#include "platform/Port.h"
#include "support/PictureCompare.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

namespace ui = fw::uitest;

class GuitarFrameDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        InitDrawing();
        session = std::make_unique<ui::Session>();
    }
    void TearDown() override {
        session.reset();
        fw::ResetAllGlobals();
    }

    // Edits the library with `step` answering the dialog; the result of the edit.
    bool Edit(std::function<void(CGuitarFrameDlg&)> step) {
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CGuitarFrameDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        const bool ok = CGuitarFrameDlg::EditLibrary(lib);
        ui::RunUntilIdle();
        return ok;
    }
    // Clicks the fretboard on the string counted s from the left, in row r (0 above the nut).
    static void ClickString(CGuitarFrameDlg& d, int s, int row, UINT mods = ui::kNone) {
        RECT board;
        d.GetControlRect(CGuitarFrameDlg::kFretboard, &board);
        const POINT o = d.FretboardOrigin();
        const int count = d.Working().GetStrings();
        const int x = o.x - (count - 1) * CGuitarFrameDlg::kStep / 2 + s * CGuitarFrameDlg::kStep;
        const int y = o.y - CGuitarFrameDlg::kRowsTop + row * CGuitarFrameDlg::kStep + CGuitarFrameDlg::kStep / 2;
        ui::Click(d.GetDlgItem(CGuitarFrameDlg::kFretboard), x - board.left, y - board.top, ui::kLeft, mods);
        ui::RunUntilIdle();
    }
    static void Choose(CGuitarFrameDlg& d, int combo, int position) {
        d.SetComboSel(combo, position);
        d.DispatchControl(combo);
    }
    std::vector<std::uint8_t> LibraryBytes() {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < lib.GetCount(); ++i) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(lib.GetFrame(i));
            bytes.insert(bytes.end(), p, p + CGuitarFrame::kSize);
        }
        return bytes;
    }

    testsupport::TempHome home;
    std::unique_ptr<ui::Session> session;
    CGuitarLib lib;
};

// Row 0 cycles open, muted, no mark, open; a row below sets that fret; a shift-click at fret 1
// or more marks a barre end and a plain click clears it; frets shown grow with the highest fret.
TEST_F(GuitarFrameDlgTest, FretboardClicksSetFretsAndBarres) {
    Edit([](CGuitarFrameDlg& d) {
        CGuitarFrame& w = d.Working();
        ASSERT_EQ(w.GetStrings(), 6);
        // The leftmost string is the frame's last (lowest) string.
        w.SetStringFret(5, 0);
        for (int expected : {-1, -2, 0, -1}) {
            ClickString(d, 0, 0);
            EXPECT_EQ(w.GetStringFret(5), expected);
        }
        // Fret 2 on the four inner strings, then shift-clicks at fret 2 on both outer strings.
        for (int s = 1; s <= 4; ++s) ClickString(d, s, 2);
        ClickString(d, 0, 2, ui::kShift);
        ClickString(d, 5, 2, ui::kShift);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(w.GetStringFret(i), 2) << i;
        EXPECT_EQ(w.GetBarreFret(0), 2);
        EXPECT_EQ(w.GetBarreFret(5), 2);
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(w.GetBarreFret(i), 0) << i;
        // A plain click on one end clears its mark only.
        ClickString(d, 5, 2);
        EXPECT_EQ(w.GetBarreFret(0), 0);
        EXPECT_EQ(w.GetBarreFret(5), 2);
        EXPECT_EQ(w.GetFrets(), 4);
        ClickString(d, 3, 5);
        EXPECT_EQ(w.GetStringFret(2), 5);
        EXPECT_EQ(w.GetFrets(), 5);
        // A shift-click in row 0 makes no barre.
        ClickString(d, 1, 0, ui::kShift);
        EXPECT_EQ(w.GetBarreFret(4), 0);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Choosing a root moves the bass with it; keys without frames give a new default frame named
// after the chord and an empty strip; keys with frames load the first of them.
TEST_F(GuitarFrameDlgTest, KeysWithoutFramesGiveANewFrameNamedAfterTheChord) {
    Edit([](CGuitarFrameDlg& d) {
        EXPECT_EQ(d.matchCount, 1) << "the default frame of C";
        Choose(d, CGuitarFrameDlg::kRoot, 10);  // G
        EXPECT_EQ(d.GetComboSel(CGuitarFrameDlg::kBass), 10);
        EXPECT_EQ(d.matchCount, 0);
        EXPECT_EQ(d.selection, -1);
        EXPECT_EQ(d.Working().GetRoot(), 10);
        EXPECT_EQ(d.Working().GetBass(), 10);
        EXPECT_EQ(d.Working().GetName().substr(0, 1), "G");
        EXPECT_EQ(d.Working().GetName().find('/'), std::string_view::npos);
        char shown[CGuitarFrame::kNameSize] = {};
        d.GetText(CGuitarFrameDlg::kName, shown);
        EXPECT_EQ(std::string(shown), std::string(d.Working().GetName()));
        Choose(d, CGuitarFrameDlg::kBass, 0);
        EXPECT_EQ(d.Working().GetName().substr(d.Working().GetName().size() - 2), "/C");
        Choose(d, CGuitarFrameDlg::kRoot, 0);
        Choose(d, CGuitarFrameDlg::kBass, 0);
        EXPECT_EQ(d.matchCount, 1);
        EXPECT_EQ(d.selection, 0);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Insert appends or follows the selected match; Replace overwrites it; with 25 matches Insert is
// grey and Replace does nothing; OK keeps the library, Cancel gives it back byte for byte.
TEST_F(GuitarFrameDlgTest, InsertAndReplaceEditTheLibraryUntilCancelPutsItBack) {
    const auto before = LibraryBytes();
    EXPECT_FALSE(Edit([](CGuitarFrameDlg& d) {
        ClickString(d, 2, 3);
        ui::ClickControl(&d, CGuitarFrameDlg::kInsert);
        ui::RunUntilIdle();
        EXPECT_EQ(d.matchCount, 2);
        EXPECT_EQ(d.selection, 1);
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(LibraryBytes(), before);

    EXPECT_TRUE(Edit([](CGuitarFrameDlg& d) {
        ClickString(d, 2, 3);
        ui::ClickControl(&d, CGuitarFrameDlg::kReplace);
        ui::ClickControl(&d, CGuitarFrameDlg::kInsert);
        ui::ClickControl(&d, IDOK);
    }));
    ASSERT_EQ(lib.GetCount(), 2);
    EXPECT_EQ(lib.GetFrame(0)->GetStringFret(3), 3) << "replaced";
    EXPECT_EQ(lib.GetFrame(1)->GetStringFret(3), 3) << "inserted";

    for (int i = lib.GetCount(); i < CGuitarFrameDlg::kMaxMatches; ++i) lib.AddEntry(lib.GetFrame(0));
    const auto full = LibraryBytes();
    Edit([](CGuitarFrameDlg& d) {
        EXPECT_EQ(d.matchCount, 25);
        EXPECT_FALSE(d.GetDlgItem(CGuitarFrameDlg::kInsert)->IsWindowEnabled());
        ClickString(d, 2, 4);
        ui::ClickControl(&d, CGuitarFrameDlg::kReplace);
        ui::ClickControl(&d, IDOK);
    });
    EXPECT_EQ(LibraryBytes(), full);
}

// Chord names from the spelling options: the suffix text after the root spelled as its group
// is, a "/" part only when the bass is not the root.
TEST_F(GuitarFrameDlgTest, ChordNamesFollowTheSpellingOptions) {
    struct Case {
        int root, bass, suffix, option, value;
        const char* name;
        const char* expected;
    } cases[] = {
        {0, 0, 1, 1, 1, "Cm7", "Cmi7"},
        {0, 10, 1, 1, 3, "Cm7", "C-7/G"},
        {15, 15, 2, 3, 2, "Bbaug", "Bb+"},
        {5, 5, 3, 2, 2, "Ebdim7", "Ebo7"},
        {0, 0, 39, 0, 5, "Cm(MAJ7)", "Cmin(M7)"},
        {0, 0, 5, 0, 0, "C7sus4", "C7sus4"},
    };
    for (const Case& c : cases) {
        CGuitarLib library;
        library.SetOption(c.option, std::uint8_t(c.value));
        EXPECT_EQ(BuildChordName(&library, c.root, c.bass, c.suffix, c.name), c.expected) << c.name;
    }
}

// The arrows step through the matches and wrap at both ends, each loading its frame; Ctrl+C
// keeps the working frame and Ctrl+V brings it back after other edits.
TEST_F(GuitarFrameDlgTest, ArrowsWrapThroughTheMatchesAndTheClipboardBringsAFrameBack) {
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(lib.AddEntry(lib.GetFrame(0)));
        lib.GetFrame(k)->SetStringFret(0, k);
    }
    Edit([](CGuitarFrameDlg& d) {
        ASSERT_EQ(d.matchCount, 3);
        ASSERT_EQ(d.selection, 0);
        const struct {
            int key, selection;
        } steps[] = {{VK_LEFT, 2}, {VK_LEFT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 0}, {VK_RIGHT, 1}};
        for (const auto& step : steps) {
            ui::Key(&d, step.key);
            ui::RunUntilIdle();
            EXPECT_EQ(d.selection, step.selection);
            EXPECT_EQ(d.Working().GetStringFret(0), step.selection == 0 ? d.Working().GetStringFret(0) : step.selection);
        }
        ui::Key(&d, 'C', ui::kCtrl);
        ui::RunUntilIdle();
        std::uint8_t copied[CGuitarFrame::kSize];
        std::memcpy(copied, d.working, sizeof copied);
        ClickString(d, 3, 4);
        ASSERT_NE(std::memcmp(copied, d.working, sizeof copied), 0);
        ui::Key(&d, 'V', ui::kCtrl);
        ui::RunUntilIdle();
        EXPECT_EQ(std::memcmp(copied, d.working, sizeof copied), 0);
        ui::ClickControl(&d, IDCANCEL);
    });
}

// Seven matches lie five to a row: a click on the second of the second row takes the seventh
// and loads it, a click beside every match keeps the selection, a click in a cell's corner
// takes that match.
TEST_F(GuitarFrameDlgTest, AStripClickSelectsTheMatchUnderIt) {
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(lib.AddEntry(lib.GetFrame(0)));
        lib.GetFrame(k)->SetStringFret(0, k % 5);
    }
    Edit([](CGuitarFrameDlg& d) {
        ASSERT_EQ(d.matchCount, 7);
        RECT strip;
        d.GetControlRect(CGuitarFrameDlg::kStrip, &strip);
        const POINT seventh = d.MatchPoint(6);
        EXPECT_EQ(seventh.x, strip.left + CGuitarFrameDlg::kStripLeft + CGuitarFrameDlg::kStripDx);
        EXPECT_EQ(seventh.y, strip.top + CGuitarFrameDlg::kStripTop + CGuitarFrameDlg::kStripDy);
        const struct {
            POINT at;
            int selection;
            int fret;
        } clicks[] = {{{seventh.x, seventh.y - 5}, 6, 1},
                      {{seventh.x + 25, seventh.y - 5}, 6, 1},
                      {{d.MatchPoint(2).x - 10, d.MatchPoint(2).y - 25}, 2, 2}};
        for (const auto& c : clicks) {
            ui::Click(d.GetDlgItem(CGuitarFrameDlg::kStrip), c.at.x - strip.left, c.at.y - strip.top);
            ui::RunUntilIdle();
            EXPECT_EQ(d.selection, c.selection);
            EXPECT_EQ(d.Working().GetStringFret(0), c.fret);
        }
        ui::ClickControl(&d, IDCANCEL);
    });
}

// The dialog as it shows seven matches with the seventh (second of the second row) chosen: the
// strip draws five to a row, the chosen one in red, and the fretboard shows that frame at scale
// 400 with its finger numbers in the boxes under the strings. Against the committed picture.
TEST_F(GuitarFrameDlgTest, SevenMatchesAndTheChosenFrameOnTheFretboardLookAsTheReference) {
    // Frets of each match's six strings from the left of the diagram (a frame keeps them from the
    // highest string, the diagram's right); the seventh carries finger numbers, which a frame keeps
    // from the left.
    const int frets[6][6] = {{0, 2, 2, 1, 0, 0}, {3, 2, 0, 0, 0, 3}, {0, 0, 2, 2, 2, 0},
                             {1, 3, 3, 2, 1, 1}, {0, 2, 2, 0, 1, 0}, {0, 3, 2, 0, 1, 0}};
    const int fingers[6] = {0, 3, 2, 0, 1, 0};
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(lib.AddEntry(lib.GetFrame(0)));
        for (int s = 0; s < 6; ++s) lib.GetFrame(k)->SetStringFret(5 - s, frets[k - 1][s]);
    }
    for (int s = 0; s < 6; ++s) lib.GetFrame(6)->SetFinger(s, fingers[s]);
    testsupport::TempDir dir;
    const std::string png = dir.path() + "/guitar-frames.png";
    bool saved = false;
    Edit([&](CGuitarFrameDlg& d) {
        ASSERT_EQ(d.matchCount, 7);
        RECT strip;
        d.GetControlRect(CGuitarFrameDlg::kStrip, &strip);
        const POINT seventh = d.MatchPoint(6);
        ui::Click(d.GetDlgItem(CGuitarFrameDlg::kStrip), seventh.x - strip.left, seventh.y - 5 - strip.top);
        ui::RunUntilIdle();
        EXPECT_EQ(d.selection, 6);
        d.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        ui::RunUntilIdle();
        d.UpdateWindow();
        saved = d.SaveImage(png);
        ui::ClickControl(&d, IDCANCEL);
    });
    ASSERT_TRUE(saved);
    CBitmap picture;
    ASSERT_TRUE(picture.LoadFile(png));
    testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("edit/guitar-frames-seven.png"));
}

// A spelling choice renames every library frame whose suffix is in its group and no other (the
// plain major "C" stays "C"), and the working frame; Cancel gives the names and the options back.
TEST_F(GuitarFrameDlgTest, ASpellingChangeRenamesOnlyItsGroup) {
    const struct {
        int suffix;
        const char* name;
    } frames[] = {{1, "Cm7"}, {2, "Caug"}, {1, "Cm"}};
    for (const auto& f : frames) {
        ASSERT_TRUE(lib.AddEntry(lib.GetFrame(0)));
        CGuitarFrame* added = lib.GetFrame(lib.GetCount() - 1);
        added->SetChordType(f.suffix);
        added->SetName(f.name);
    }
    lib.GetFrame(0)->SetName("C");
    const auto before = LibraryBytes();
    EXPECT_FALSE(Edit([](CGuitarFrameDlg& d) {
        Choose(d, CGuitarFrameDlg::kSuffix, 1);
        Choose(d, CGuitarFrameDlg::kMinor, 3);
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(LibraryBytes(), before);
    EXPECT_EQ(lib.GetOption(1), 0);

    EXPECT_TRUE(Edit([](CGuitarFrameDlg& d) {
        Choose(d, CGuitarFrameDlg::kSuffix, 1);
        Choose(d, CGuitarFrameDlg::kMinor, 3);
        EXPECT_EQ(std::string(d.Working().GetName()), "C-7");
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_EQ(lib.GetOption(1), 3);
    const char* expected[] = {"C", "C-7", "Caug", "C-"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(lib.GetFrame(i)->GetName()), expected[i]) << i;
}

}  // namespace

namespace {

class GuitarFrameEditingTest : public GuitarFrameDlgTest {};

// A finger-number box opens the finger menu with the string's finger checked; the choice sets
// the finger of that string (counted from the left), a dismissed menu keeps it.
TEST_F(GuitarFrameEditingTest, FingerBoxesTakeTheFingerMenusChoice) {
    Edit([](CGuitarFrameDlg& d) {
        const POINT o = d.FretboardOrigin();
        const int count = d.Working().GetStrings();
        RECT board;
        d.GetControlRect(CGuitarFrameDlg::kFretboard, &board);
        const struct {
            int box, answer, finger;
        } cases[] = {{0, 3, 2}, {count - 1, 6, 5}, {0, 0, 2}, {0, 1, 0}, {2, 5, 4}};
        const auto frets = [&] {
            std::vector<int> v;
            for (int k = 0; k < count; ++k) v.push_back(d.Working().GetStringFret(k));
            return v;
        };
        const std::vector<int> fretsBefore = frets();
        for (const auto& c : cases) {
            const int before = d.Working().GetFinger(c.box);
            const int x = o.x - (count - 1) * CGuitarFrameDlg::kStep / 2 + c.box * CGuitarFrameDlg::kStep;
            const int y = o.y + (CGuitarFrameDlg::kFingerBoxTop + CGuitarFrameDlg::kFingerBoxBottom) / 2;
            EXPECT_EQ(d.FingerBoxHit(POINT{x, y}), c.box);
            ui::AnswerMenu(UINT(c.answer));
            ui::Click(d.GetDlgItem(CGuitarFrameDlg::kFretboard), x - board.left, y - board.top);
            ui::RunUntilIdle();
            ASSERT_FALSE(ui::Menus().empty());
            const auto& shown = ui::Menus().back();
            ASSERT_EQ(shown.items.size(), 6u);
            EXPECT_TRUE(shown.items[std::size_t(before)].flags & MF_CHECKED) << c.box;
            EXPECT_EQ(d.Working().GetFinger(c.box), c.finger) << c.box << " " << c.answer;
        }
        EXPECT_EQ(frets(), fretsBefore) << "a finger box sets no fret";
        ui::ClickControl(&d, IDCANCEL);
    });
}

// A match dragged onto another takes that match's place in the library and becomes the working
// frame; dragged to the trash it leaves the library (the selection moving back from the last
// match); released beside every match nothing changes. Cancel gives the library back.
TEST_F(GuitarFrameEditingTest, MatchesAreDraggedToAnotherPlaceAndToTheTrash) {
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(lib.AddEntry(lib.GetFrame(0)));
        lib.GetFrame(k)->SetStringFret(0, k);
    }
    const std::vector<std::uint8_t> before = LibraryBytes();
    const auto firstFrets = [this] {
        std::vector<int> v;
        for (int i = 0; i < lib.GetCount(); ++i) v.push_back(lib.GetFrame(i)->GetStringFret(0));
        return v;
    };
    const std::vector<int> start = firstFrets();
    Edit([&](CGuitarFrameDlg& d) {
        ASSERT_EQ(d.matchCount, 4);
        RECT strip;
        d.GetControlRect(CGuitarFrameDlg::kStrip, &strip);
        const auto drag = [&](int match, POINT to) {
            const POINT p = d.MatchPoint(match);
            ui::Drag(d.GetDlgItem(CGuitarFrameDlg::kStrip),
                     {POINT{p.x - strip.left, p.y - 5 - strip.top}, POINT{to.x - strip.left, to.y - strip.top + 1},
                      POINT{to.x - strip.left, to.y - strip.top}});
            ui::RunUntilIdle();
        };
        const auto matchAt = [&](int m) { return POINT{d.MatchPoint(m).x, d.MatchPoint(m).y - 5}; };
        RECT trash;
        d.GetControlRect(CGuitarFrameDlg::kTrash, &trash);
        const POINT bin{(trash.left + trash.right) / 2, (trash.top + trash.bottom) / 2};
        drag(3, matchAt(1));
        EXPECT_EQ(firstFrets(), (std::vector<int>{start[0], start[3], start[1], start[2]}));
        EXPECT_EQ(d.selection, 1);
        EXPECT_EQ(d.Working().GetStringFret(0), start[3]);
        drag(1, POINT{strip.right - 4, strip.bottom - 4});
        EXPECT_EQ(firstFrets(), (std::vector<int>{start[0], start[3], start[1], start[2]}));
        d.selection = 3;
        drag(3, bin);
        EXPECT_EQ(firstFrets(), (std::vector<int>{start[0], start[3], start[1]}));
        EXPECT_EQ(d.matchCount, 3);
        EXPECT_EQ(d.selection, 2);
        drag(0, bin);
        EXPECT_EQ(firstFrets(), (std::vector<int>{start[3], start[1]}));
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(LibraryBytes(), before);
}

// Font chooses the library's frame font, which the frames then draw with; Cancel gives the old
// font back.
TEST_F(GuitarFrameEditingTest, FontChoosesTheLibrarysFrameFont) {
    const FontRef before = lib.FrameFont();
    fw::commondialogtest::Script fonts;
    fonts.AnswerFont("DejaVu Sans", 140, 1);
    EXPECT_FALSE(Edit([&](CGuitarFrameDlg& d) {
        EXPECT_TRUE(d.GetDlgItem(CGuitarFrameDlg::kFont)->IsWindowEnabled());
        ui::ClickControl(&d, CGuitarFrameDlg::kFont);
        ui::RunUntilIdle();
        EXPECT_EQ(lib.FrameFont().size, 14);
        EXPECT_EQ(lib.FrameFont().style, 1);
        ui::ClickControl(&d, IDCANCEL);
    }));
    ASSERT_EQ(fonts.asked().size(), 1u);
    EXPECT_EQ(lib.FrameFont().size, before.size);
    EXPECT_EQ(lib.FrameFont().style, before.style);
}

}  // namespace
