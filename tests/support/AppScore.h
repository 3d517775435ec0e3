// What the frame tests do to an open score: name a point of it as the script names it and find
// it on the page, drag the mouse there in small steps as a hand does, and take the score's bytes
// without what belongs to the window that shows it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/Globals.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "support/TempHome.h"

namespace testsupport {

// A frame test's start: every global fresh, the graphics up, a temporary home and folder.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }
    TempHome home;
    TempDir dir;
};

// A point of the score as the script writes it ("track:bar:position:staffposition") and where it
// stands in the pane, whose origin is the first page's paper corner.
struct Place {
    std::string text;
    POINT at;
};

inline Place ScorePlace(CScore& score, int track, int bar, int position, int staffPosition) {
    const RECT paper = score.GetPage(0)->GetPaperRect();
    CBar* b = score.GetBar(bar);
    CStaff* staff = score.GetTrkBar(track, bar)->GetStaff();
    char text[64];
    std::snprintf(text, sizeof text, "%d:%d:%d:%d", track, bar, position, staffPosition);
    return Place{text, POINT{LONG(b->FractionToX(position) - paper.left), LONG(staff->PositionToY(staffPosition) - paper.top)}};
}

// A click (the left button unless told) at a place, the mouse moved there first, then the idle
// work.
inline void ClickAt(CWnd* pane, const Place& p, UINT mods = fw::uitest::kNone,
                    fw::uitest::Button button = fw::uitest::kLeft) {
    fw::uitest::Move(pane, int(p.at.x), int(p.at.y), mods);
    fw::uitest::Click(pane, int(p.at.x), int(p.at.y), button, mods);
    fw::uitest::RunUntilIdle();
}

// A left-button drag from one place to another in steps of at most four pixels, then the idle work.
inline void DragInSteps(CWnd* pane, const Place& from, const Place& to) {
    std::vector<POINT> way{from.at};
    const int steps = int(std::max(1L, std::max(std::labs(to.at.x - from.at.x), std::labs(to.at.y - from.at.y)) / 4));
    for (int i = 1; i <= steps; ++i)
        way.push_back(POINT{from.at.x + (to.at.x - from.at.x) * i / steps, from.at.y + (to.at.y - from.at.y) * i / steps});
    fw::uitest::Move(pane, int(from.at.x), int(from.at.y));
    fw::uitest::Drag(pane, way, fw::uitest::kLeft);
    fw::uitest::RunUntilIdle();
}

// zelscript's `window` line that lays the score out as the document's window shows it.
inline std::string ScriptWindowLine(CZelDoc& doc) {
    return "window mode " + std::to_string(doc.location.arrangementMode) + " zoom " + std::to_string(doc.GetZoom()) + "\n";
}

// The open score's file bytes with the window's placement and show state left out.
inline std::vector<std::uint8_t> ScoreBytesWithoutWindow(CZelDoc& doc) {
    std::int32_t kept[4];
    for (int i = 0; i < 4; ++i) {
        kept[i] = doc.windowRect[i];
        doc.windowRect[i] = 0;
    }
    const std::int16_t keptMaximised = doc.maximised;
    doc.maximised = 0;
    auto bytes = ScoreFile::WriteToBytes(*doc.GetScore(), doc);
    doc.maximised = keptMaximised;
    for (int i = 0; i < 4; ++i) doc.windowRect[i] = kept[i];
    return bytes;
}

}  // namespace testsupport
