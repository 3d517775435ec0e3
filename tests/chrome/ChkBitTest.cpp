// The bitmap check button: the button messages, clicks and cancelled presses, the blinking of
// the checked state, auto-repeat on the virtual clock and the idle command update.
#include <gtest/gtest.h>

#include <vector>

#include "ChromeFixture.h"
#include "framework/Clock.h"
#include "framework/CmdUI.h"
#include "framework/Controls.h"
#include "framework/DC.h"
#include "platform/ChkBit.h"

namespace {

using fw::uitest::Call;
using fw::uitest::Click;
using fw::uitest::Drag;
using fw::uitest::Press;
using fw::uitest::Release;
using fw::uitest::RunUntilIdle;
using fw::uitest::Tick;

// A parent that keeps each notification's code and the clock when it came.
class NotifyHost : public CWnd {
public:
    struct Note {
        int code;
        DWORD at;
    };
    std::vector<Note> notes;
    // Drops the times, so a test that cares only about which codes came and in what order can
    // compare against a plain list.
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const Note& n : notes) c.push_back(n.code);
        return c;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // WM_COMMAND carries the notification code in the high word of wParam. The control's ID in
        // the low word is not kept, so notes from different buttons cannot be told apart.
        notes.push_back({HIWORD(DWORD(wParam)), fw::GetTickCount()});
        return TRUE;
    }
};

class ChkBitTest : public ChromeTest {
protected:
    void SetUp() override {
        ChromeTest::SetUp();
        ASSERT_TRUE(parent.Create(nullptr, "bar", WS_OVERLAPPED | WS_VISIBLE, RECT{60, 60, 360, 260}, nullptr, 0));
        RunUntilIdle();
    }
    void TearDown() override {
        // Each test's button is a local of the test body, so it is already destroyed when the
        // parent goes here.
        parent.DestroyWindow();
        ChromeTest::TearDown();
    }
    NotifyHost parent;
};

}  // namespace

TEST_F(ChkBitTest, TheButtonMessagesSetAndReadTheCheck) {
    CChkBit b(0);
    ASSERT_TRUE(b.Create("", WS_VISIBLE | DWORD(BS_CHECKBOX), RECT{10, 10, 34, 34}, &parent, 501, 391));
    // The steps run on one button and build on each other. State 2 leaves the check as it was,
    // first at 0 and later at 1; 6 keeps it too, while 4 without the 2 clears it.
    const struct {
        UINT message;
        WPARAM w;
        int checked;
    } steps[] = {{BM_SETSTATE, 2, 0}, {BM_SETSTATE, 1, 1}, {BM_SETSTATE, 2, 1}, {BM_SETSTATE, 6, 1},
                 {BM_SETSTATE, 4, 0}, {BM_SETCHECK, 1, 1},  {BM_SETCHECK, 0, 0}};
    for (const auto& s : steps) {
        b.SendMessage(s.message, s.w, 0);
        EXPECT_EQ(b.GetCheck(), s.checked) << s.message << " " << s.w;
        EXPECT_EQ(b.SendMessage(BM_GETCHECK), s.checked);
        EXPECT_EQ(b.SendMessage(BM_GETSTATE), s.checked);
    }
    EXPECT_EQ(b.SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_RADIOBUTTON);
    CFont font;
    b.SendMessage(WM_SETFONT, WPARAM(&font), 1);
    EXPECT_EQ(b.SendMessage(WM_GETFONT), LRESULT(&font));
}

TEST_F(ChkBitTest, AClickTogglesACheckBoxAndAPressDraggedOutChangesNothing) {
    // The codes are in order of arrival: 2 at the press, 0 for the click on a release inside. A
    // press dragged out therefore leaves only the 2, and a push button sends both yet stays
    // unchecked.
    const struct {
        const char* what;
        DWORD style;
        bool dragOut;
        int checked;
        std::vector<int> codes;
    } cases[] = {
        {"check box clicked", BS_CHECKBOX, false, 1, {2, 0}},
        {"check box dragged out", BS_CHECKBOX, true, 0, {2}},
        {"auto check box clicked", BS_AUTOCHECKBOX, false, 1, {2, 0}},
        {"push button clicked", BS_PUSHBUTTON, false, 0, {2, 0}},
        {"push button dragged out", BS_PUSHBUTTON, true, 0, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CChkBit b(CChkBit::kTextKind);
        ASSERT_TRUE(b.Create("Go", WS_VISIBLE | c.style, RECT{10, 10, 60, 30}, &parent, 502, 0));
        // The parent outlives the cases, so without this the codes of earlier rows would pile up
        // in the comparison.
        parent.notes.clear();
        // The button is 50 x 20, so (100, 5) is already past its right edge and the drag ends at
        // (120, 60), outside in both directions.
        if (c.dragOut)
            Drag(&b, {{5, 5}, {100, 5}, {120, 60}});
        else
            Click(&b, 5, 5);
        RunUntilIdle();
        EXPECT_EQ(b.GetCheck(), c.checked);
        EXPECT_EQ(parent.Codes(), c.codes);
        EXPECT_EQ(b.pressed, b.GetCheck()) << "the face shows the state again";
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(ChkBitTest, ARightClickSendsItsOwnCode) {
    CChkBit b(0);
    ASSERT_TRUE(b.Create("", WS_VISIBLE, RECT{10, 10, 34, 34}, &parent, 503, 391));
    Click(&b, 5, 5, fw::uitest::kRight);
    RunUntilIdle();
    // Exactly one note is expected: neither the 2 of a left press nor the 0 of a click comes with
    // it.
    EXPECT_EQ(parent.Codes(), (std::vector<int>{8}));
}

TEST_F(ChkBitTest, ACheckedFlashingButtonBlinksOnceASecond) {
    CChkBit b(0);
    ASSERT_TRUE(b.Create("", WS_VISIBLE, RECT{10, 10, 34, 34}, &parent, 504, 391));
    // Set before SetCheck, so that checking the button finds it flashing and has the timer running
    // at phase 1.
    b.flashing = 1;
    b.SetCheck(1);
    EXPECT_EQ(fw::uitest::TimerInterval(&b, CChkBit::kFlashTimer), 250u);
    EXPECT_EQ(b.flashPhase, 1);
    // Four phases of 250 ms: the content shows in one of them.
    std::vector<int> phases;
    // Eight firings go twice round the cycle. The phase starts at 1 and wraps from 3 to 0, and
    // four steps of 250 ms make the one second.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(fw::uitest::FireTimer(&b, CChkBit::kFlashTimer));
        phases.push_back(b.flashPhase);
    }
    EXPECT_EQ(phases, (std::vector<int>{2, 3, 0, 1, 2, 3, 0, 1}));
    b.SetCheck(0);
    EXPECT_EQ(fw::uitest::TimerInterval(&b, CChkBit::kFlashTimer), 0u);
}

TEST_F(ChkBitTest, AHeldRepeatButtonClicksAfterHalfASecondThenEvery50Ms) {
    CChkBit b(0);
    ASSERT_TRUE(b.Create("", WS_VISIBLE, RECT{10, 10, 34, 34}, &parent, 505, 391));
    b.repeat = 1;
    // Read before the press, so that the times below are offsets from it.
    const DWORD start = fw::GetTickCount();
    Press(&b, 5, 5);
    // One second in steps of 10 ms, each a turn of the button's loop.
    for (int i = 0; i < 100; ++i) {
        Call([] { fw::clocktest::Advance(10); });
        Tick();
    }
    Release(&b, 5, 5);
    RunUntilIdle();
    std::vector<DWORD> clicks;
    for (const auto& n : parent.notes)
        if (n.code == 0) clicks.push_back(n.at - start);
    // Clicks fall at 500, 550 and so on up to 1000 ms: (1000 - 500) / 50 + 1 = 11. Both delays are
    // multiples of the 10 ms step, so the times can be compared exactly.
    ASSERT_EQ(clicks.size(), 11u);
    for (std::size_t i = 0; i < clicks.size(); ++i) EXPECT_EQ(clicks[i], 500 + 50 * i);
    // The press itself is announced at once, and each repeat again after its click.
    ASSERT_FALSE(parent.notes.empty());
    EXPECT_EQ(parent.notes[0].code, CChkBit::kHilite);
    EXPECT_EQ(parent.notes[0].at, start);
    // That makes 1 + 2 * 11 = 23 notes, which leaves no room for a further click from the release.
    EXPECT_EQ(parent.notes.size(), 1u + 2 * clicks.size());
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ChkBitTest, TheIdleUpdateChecksAndDisablesTheButton) {
    CChkBit b(0);
    ASSERT_TRUE(b.Create("", WS_VISIBLE, RECT{10, 10, 34, 34}, &parent, 506, 391));
    // The handler is tied to ID 506, which is why the second button, 507, has none.
    fw::AddUpdateHandler(&parent, 506, [](CCmdUI* ui) {
        ui->SetCheck(1);
        ui->Enable(false);
    });
    fw::SendMessageToDescendants(&parent, WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_FALSE(b.IsWindowEnabled());
    // A button with no handler is left as it is.
    CChkBit other(0);
    ASSERT_TRUE(other.Create("", WS_VISIBLE, RECT{40, 10, 64, 34}, &parent, 507, 391));
    // In MFC the TRUE asks for commands without a handler to be disabled; this button must stay
    // enabled all the same.
    fw::SendMessageToDescendants(&parent, WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(other.IsWindowEnabled());
    EXPECT_EQ(other.GetCheck(), 0);
}

TEST_F(ChkBitTest, ABitmapLargerThanTheButtonIsScaledIntoIt) {
    CChkBit b(0);
    // The 24 x 24 pressed face in a 12 x 12 button: its inside fills the middle.
    ASSERT_TRUE(b.Create("", WS_VISIBLE, RECT{10, 10, 22, 22}, &parent, 508, 391));
    // The repaint has to be finished before the pixel is read back from the window.
    b.Invalidate();
    RunUntilIdle();
    CBitmap face;
    ASSERT_TRUE(face.LoadBitmap(391));
    CClientDC dc(&b);
    // At half scale the button's (6, 6) comes from (12, 12) of the bitmap; drawn unscaled, it
    // would show the bitmap's own (6, 6).
    EXPECT_EQ(dc.GetPixel(6, 6), face.GetPixel(12, 12));
}
