// The gain fader: the value's text, the amplitude it hands on, the knob's place on the scale and
// the drag's speed in each part of the range; the knob never leaves the range; the value box in
// the theme's cell colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ChromeFixture.h"
#include "chrome/GainSlider.h"
#include "framework/Gdi.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"

namespace {

using GainSliderTest = ChromeTest;

std::string Text(const CSlider& s) {
    char text[16];
    s.FormatValue(s.GetValue(), text, sizeof text);
    return text;
}

// Positions and their texts and amplitudes: 60 is 0 dB, 0 is +6, 500 is -44; at -72 and below
// the text is "-oo" and the amplitude 0.
TEST_F(GainSliderTest, APositionShowsItsDecibelsAndHandsOnItsAmplitude) {
    const struct {
        int position;
        const char* text;
        double amplitude;
    } cases[] = {{60, " 0.0", 1.0},         {0, "+6.0", std::pow(10.0, 0.3)}, {500, "-44.0", std::pow(10.0, -2.2)},
                 {65, "-0.5", std::pow(10.0, -0.025)}, {780, "-oo", 0.0}, {779, "-71.9", std::pow(10.0, -71.9 * 0.05)}};
    for (const auto& c : cases) {
        CSlider slider;
        double handed = -1;
        ASSERT_TRUE(slider.Create(&host, RECT{10, 10, 50, 260}, [&](double a) { handed = a; }));
        slider.position = c.position;
        EXPECT_EQ(Text(slider), c.text) << c.position;
        slider.Apply();
        EXPECT_NEAR(handed, c.amplitude, 1e-9) << c.position;
        slider.DestroyWindow();
    }
    CSlider slider;
    ASSERT_TRUE(slider.Create(&host, RECT{10, 10, 50, 260}, nullptr));
    EXPECT_EQ(slider.position, 60);
    slider.SetValue(-6.55);
    EXPECT_EQ(slider.position, 125);
}

// The knob's centre: 0 dB at the second tick (24 of 116 shares down), -72 and below at the
// bottom tick, and lower gains always lower down.
TEST_F(GainSliderTest, TheKnobFollowsTheScale) {
    CSlider slider;
    ASSERT_TRUE(slider.Create(&host, RECT{10, 10, 50, 260}, nullptr));
    const int top = 8 + slider.knobHeight / 2, bottom = slider.height - 28;
    slider.position = 0;
    EXPECT_EQ(slider.KnobCentre(), top);
    slider.position = 60;
    EXPECT_EQ(slider.KnobCentre(), top + int((bottom - top) * 24.0 / 116));
    for (int p : {780, 800}) {
        slider.position = p;
        EXPECT_EQ(slider.KnobCentre(), bottom) << p;
    }
    int last = -1;
    for (int p = 0; p <= 780; p += 20) {
        slider.position = p;
        EXPECT_GE(slider.KnobCentre(), last) << p;
        last = slider.KnobCentre();
    }
}

// A drag: one pixel moves the position by 1 in the top half, 4 below the middle, 6 in the bottom
// quarter; the position stays within the range however far the mouse goes, and each change is
// applied at once.
TEST_F(GainSliderTest, ADragIsFasterLowerDownAndStaysInTheRange) {
    const struct {
        int from, dy, to;
    } cases[] = {{100, 10, 110}, {400, 10, 440}, {600, 10, 660}, {770, 10, 780}, {700, 1000, 780}, {5, -50, 0}, {60, -3, 57}};
    for (const auto& c : cases) {
        CSlider slider;
        int applied = 0;
        ASSERT_TRUE(slider.Create(&host, RECT{10, 10, 50, 260}, [&](double) { ++applied; }));
        slider.position = c.from;
        EXPECT_TRUE(slider.DragBy(c.dy)) << c.from;
        EXPECT_EQ(slider.position, c.to) << c.from << " by " << c.dy;
        EXPECT_EQ(applied, 1) << c.from;
        EXPECT_FALSE(slider.DragBy(0)) << "no movement";
        slider.DestroyWindow();
    }
}

}  // namespace

// The value box is a number cell: it is filled in the theme's cell colour, whichever it is.
TEST_F(GainSliderTest, TheValueBoxTakesTheThemesCellColour) {
    const std::string shot = ::testing::TempDir() + "/slider.png";
    for (const int cell : {0, 5, 12}) {
        SCOPED_TRACE(cell);
        g_draw.themeColorA = std::uint16_t(cell);
        CSlider slider;
        ASSERT_TRUE(slider.Create(&host, RECT{10, 10, 50, 260}, nullptr));
        slider.Invalidate();
        CBitmap picture;
        ASSERT_TRUE(slider.SaveImage(shot));
        ASSERT_TRUE(picture.LoadFile(shot));
        // The box's left end, left of the value text.
        EXPECT_EQ(picture.GetPixel(3, 250 - 3), GetArtist()->GetColorValue(cell));
        slider.DestroyWindow();
    }
}
