// The book of the plug-in editors' X errors: an error on a UI's display is the editor whose UI
// was running, or that met the display before; no other editor sees it, and a display no editor
// met is nobody's. The displays here are addresses that stand for connections (the tests have no
// X server): the book never looks into one.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/UiXErrors.h"

namespace {

namespace lv2 = fw::audio::lv2;

lv2::UiXError BadWindow(unsigned long resource) {
    lv2::UiXError e;
    e.code = 3;     // BadWindow
    e.request = 8;  // MapWindow
    e.resource = resource;
    e.text = "BadWindow";
    return e;
}

// Each test's editors and displays are its own locals; what a test leaves is forgotten at its end.
struct Editors {
    int first = 0, second = 0;
    int displayA = 0, displayB = 0;
    ~Editors() {
        lv2::ForgetUiEditor(&first);
        lv2::ForgetUiEditor(&second);
    }
};

TEST(UiXErrors, AnErrorWhileAUiRunsIsItsEditorsAloneAndTakenOnce) {
    Editors t;
    {
        lv2::UiRun run(&t.first);
        EXPECT_TRUE(lv2::NoteUiXError(&t.displayA, BadWindow(0x1fffffff)));
    }
    lv2::UiXError got;
    EXPECT_FALSE(lv2::TakeUiXError(&t.second, &got));
    ASSERT_TRUE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_EQ(got.code, 3);
    EXPECT_EQ(got.request, 8);
    EXPECT_EQ(got.resource, 0x1fffffffUL);
    EXPECT_EQ(got.text, "BadWindow");
    EXPECT_FALSE(got.connectionLost);
    EXPECT_FALSE(lv2::TakeUiXError(&t.first, &got));
}

TEST(UiXErrors, AnEditorsFirstErrorStandsUntilItIsTaken) {
    Editors t;
    lv2::UiRun run(&t.first);
    lv2::NoteUiXError(&t.displayA, BadWindow(0x100));
    lv2::NoteUiXError(&t.displayA, BadWindow(0x200));
    lv2::UiXError got;
    ASSERT_TRUE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_EQ(got.resource, 0x100UL);
    EXPECT_FALSE(lv2::TakeUiXError(&t.first, &got));
    // Taken, the next error is noted again.
    lv2::NoteUiXError(&t.displayA, BadWindow(0x300));
    ASSERT_TRUE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_EQ(got.resource, 0x300UL);
}

TEST(UiXErrors, ADisplayMetOnceStaysItsEditorsOutsideTheRunAndOnAnotherThread) {
    Editors t;
    {
        lv2::UiRun run(&t.first);
        lv2::NoteUiXError(&t.displayA, BadWindow(0x100));
    }
    lv2::TakeUiXError(&t.first, nullptr);
    // A UI's own thread loses its connection while no UI runs on the program's thread.
    bool noted = false;
    std::thread other([&] {
        lv2::UiXError lost;
        lost.connectionLost = true;
        noted = lv2::NoteUiXError(&t.displayA, lost);
    });
    other.join();
    EXPECT_TRUE(noted);
    lv2::UiXError got;
    ASSERT_TRUE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_TRUE(got.connectionLost);
    // A display no editor met, outside every run, is nobody's.
    EXPECT_FALSE(lv2::NoteUiXError(&t.displayB, BadWindow(0x400)));
    EXPECT_FALSE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_FALSE(lv2::TakeUiXError(&t.second, &got));
}

TEST(UiXErrors, AUiRunInsideAnotherTakesTheErrorsUntilItEnds) {
    Editors t;
    lv2::UiRun outer(&t.first);
    {
        lv2::UiRun inner(&t.second);
        lv2::NoteUiXError(&t.displayB, BadWindow(0x200));
    }
    lv2::NoteUiXError(&t.displayA, BadWindow(0x100));
    lv2::UiXError got;
    ASSERT_TRUE(lv2::TakeUiXError(&t.second, &got));
    EXPECT_EQ(got.resource, 0x200UL);
    ASSERT_TRUE(lv2::TakeUiXError(&t.first, &got));
    EXPECT_EQ(got.resource, 0x100UL);
}

TEST(UiXErrors, AForgottenEditorLosesItsErrorsAndItsDisplays) {
    Editors t;
    {
        lv2::UiRun run(&t.first);
        lv2::NoteUiXError(&t.displayA, BadWindow(0x100));
    }
    lv2::ForgetUiEditor(&t.first);
    EXPECT_FALSE(lv2::TakeUiXError(&t.first, nullptr));
    // Its display, met again outside any run (the memory of a closed one, say), is nobody's.
    EXPECT_FALSE(lv2::NoteUiXError(&t.displayA, BadWindow(0x100)));
    EXPECT_FALSE(lv2::TakeUiXError(&t.first, nullptr));
}

// The handlers are installed once, and later calls do nothing; where the program has no X
// connection of its own (offscreen), installing them changes nothing the book does.
TEST(UiXErrors, InstallingTheHandlersTwiceKeepsTheBook) {
    Editors t;
    lv2::InstallUiXErrorHandlers();
    lv2::InstallUiXErrorHandlers();
    lv2::UiRun run(&t.first);
    EXPECT_TRUE(lv2::NoteUiXError(&t.displayA, BadWindow(0x100)));
    EXPECT_TRUE(lv2::TakeUiXError(&t.first, nullptr));
}

}  // namespace
