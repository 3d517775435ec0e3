// The graphic window as a window of its own over a score of three tracks, under scripted input
// and a manual clock, for the sequencer tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "edit/EditFixture.h"
#include "framework/Clock.h"
#include "framework/CmdUI.h"
#include "framework/Controls.h"
#include "framework/DC.h"
#include "framework/UiTest.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/TimeRulerView.h"

namespace ui = fw::uitest;

class GraphicWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        score = std::make_unique<edittest::EditScore>();
        fw::EnsureGraphics();
        fw::clocktest::SetManual(1000);
        session = std::make_unique<ui::Session>();
        holder = std::make_unique<GraphicWindow>();
        ASSERT_TRUE(holder->Create(nullptr));
        frame = holder->GetFrame();
        holder->SetTitle(score->doc.get());
        holder->Show();
        ui::RunUntilIdle();
        ruler = frame->GetTimeRuler();
        roll = frame->GetPianoRoll();
        ASSERT_NE(ruler, nullptr);
        ASSERT_NE(roll, nullptr);
    }
    void TearDown() override {
        ui::RunUntilIdle();
        frame = nullptr;
        holder.reset();
        session.reset();
        fw::clocktest::Reset();
    }
    // A command as a tool-bar button or a list sends it to the frame.
    void Command(UINT id, int code = 0) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
    // A zoom button's notification, as the button sends it to the splitter it sits in.
    void Zoom(UINT id) { frame->Splitter().SendMessage(WM_COMMAND, MAKEWPARAM(id, CChkBit::kHilite), 0); }
    CCmdUI Update(UINT id) {
        CCmdUI ui(id);
        frame->UpdateCommand(&ui);
        return ui;
    }
    RECT RectIn(CWnd& w, CWnd& in) {
        RECT r;
        w.GetWindowRect(&r);
        in.ScreenToClient(&r);
        return r;
    }

    std::unique_ptr<edittest::EditScore> score;
    std::unique_ptr<ui::Session> session;
    std::unique_ptr<GraphicWindow> holder;
    CPianoRollViewFrame* frame = nullptr;
    CTimeRulerView* ruler = nullptr;
    CPianoRollView* roll = nullptr;
};

