// The globals of the score reader, the staff and track-label drags, the beaming work object, the
// chrome and the tuplet dialog go back to their start-up values when the tests' reset runs, so
// one test cannot leave state behind for the next.
#include <gtest/gtest.h>

#include "chrome/MainToolBar.h"
#include "chrome/TupletDlg.h"
#include "framework/Globals.h"
#include "model/ScoreFile.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "notation/Beaming.h"

namespace {

TEST(GlobalsReset, WhatAReadADragOrABeamLeavesGoesBackToItsStartValue) {
    // Each global set as a test run part-way would leave it.
    g_scoreFile.oldPageUnits = true;
    g_scoreFile.checkVoiceBanks = true;
    g_scoreFile.mapEveryRun = true;
    g_scoreFile.fixEveryRun = true;
    g_scoreFile.recordWithFonts = true;
    g_staffDrag.hitX = 120;
    g_staffDrag.leftHalf = true;
    g_staffDrag.movedY = -40;
    g_staffDrag.wholeScore = true;
    g_trackLabels.mode = 3;
    g_trackLabels.dragTotalX = 17;
    g_trackLabels.showSoundNames = true;
    g_beamContext.beatMode = 2;
    g_beamContext.unit = 120;
    g_beamContext.workCount = 5;
    g_beamLayoutRunning = true;
    g_chrome.palettesShown = 0;
    g_chrome.shownBeforeHide = {1, 0, 1};
    g_tupletSettings.style = 1;
    g_tupletSettings.showSecond = 1;
    g_tupletSettings.changeDuration = 0;

    fw::ResetAllGlobals();

    EXPECT_FALSE(g_scoreFile.oldPageUnits || g_scoreFile.checkVoiceBanks || g_scoreFile.mapEveryRun ||
                 g_scoreFile.fixEveryRun || g_scoreFile.recordWithFonts);
    EXPECT_EQ(g_staffDrag.hitX, 0);
    EXPECT_FALSE(g_staffDrag.leftHalf);
    EXPECT_EQ(g_staffDrag.movedY, 0);
    EXPECT_FALSE(g_staffDrag.wholeScore);
    EXPECT_EQ(g_trackLabels.mode, 0);
    EXPECT_EQ(g_trackLabels.dragTotalX, 0);
    EXPECT_FALSE(g_trackLabels.showSoundNames);
    EXPECT_EQ(g_beamContext.beatMode, 0);
    EXPECT_EQ(g_beamContext.unit, 240);
    EXPECT_EQ(g_beamContext.workCount, 0);
    EXPECT_FALSE(g_beamLayoutRunning);
    EXPECT_EQ(g_chrome.palettesShown, 1) << "the palettes are shown at start";
    EXPECT_TRUE(g_chrome.shownBeforeHide.empty());
    EXPECT_EQ(g_tupletSettings.style, 4);
    EXPECT_EQ(g_tupletSettings.showSecond, 0);
    EXPECT_EQ(g_tupletSettings.changeDuration, 1);
}

}  // namespace
