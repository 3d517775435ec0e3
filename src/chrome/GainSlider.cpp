/*
 * Keeps the gain as an integer position in tenths of a dB, counted downwards, and converts it to
 * dB, to a place on an uneven scale and to an amplitude. A press on the knob starts a KnobDrag,
 * whose moves go through DragBy to the position, the repaint and Apply. KnobCentre and Paint walk
 * the same tick table, so knob and scale agree, and KnobRect serves both drawing and hit testing.
 */
#include "chrome/GainSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "framework/Cursor.h"
#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"

namespace {

// The scale from the top: each label and its share of the track down to the next tick (116
// shares in all); the last, "oo", stands for -72 and below.
struct Tick {
    double db;
    int shares;
    const char* label;
};
constexpr Tick kTicks[] = {{6, 24, "6"},   {0, 24, "0"},   {-6, 20, "-6"}, {-12, 12, "-12"},
                           {-18, 8, "-18"}, {-24, 12, "-24"}, {-36, 16, "-36"}, {-72, 0, "oo"}};
// Must equal the sum of the shares above, 24 + 24 + 20 + 12 + 8 + 12 + 16, or the last tick misses
// the track's end.
constexpr int kShares = 116;
constexpr int kTrackWidth = 3, kTrackLeftOfCentre = 2, kTrackTopGap = 8, kTrackBottomGap = 28, kKnobOverhang = 6;
constexpr int kBackColor = 10, kScaleColor = 16, kBoxAbove = 15;

// A scroll-free client drag: the knob's moves while the button is down.
// The pointer goes back onto the knob after each move, so each move counts from there.
class KnobDrag : public CMouseTask {
public:
    explicit KnobDrag(CSlider* slider) : slider(slider) {}
    void MouseDown(POINT start) override { last = start; }
    void MouseMove(POINT current, POINT, POINT) override {
        // Putting the pointer back can itself cause a move; it has no vertical change and ends
        // here.
        if (current.y == last.y) return;
        slider->DragBy(current.y - last.y);
        // The knob rarely travels as far as the mouse did, because DragBy counts positions and the
        // scale is uneven. The new centre is therefore the base for the next difference.
        last = POINT{slider->width / 2, slider->KnobCentre()};
        POINT screen = last;
        slider->ClientToScreen(&screen);
        fw::SetCursorPos(screen.x, screen.y);
    }

private:
    CSlider* slider;
    POINT last{};
};

}  // namespace

BOOL CSlider::Create(CWnd* parent, const RECT& rect, Controlled what) {
    controlled = std::move(what);
    // Range and position are reset here, so a value set before Create is lost.
    minimum = 0;
    maximum = kDefaultMax;
    position = kZeroDb;
    knobHeight = kDefaultKnob;
    return CPane::Create(parent, 0, rect, kAnchorFixed, kAnchorFixed);
}

double CSlider::GetValue() const { return (kZeroDb - position) / 10.0; }

// Cuts toward zero: -6.55 gives position 125, read back as -6.5. It neither clamps, repaints nor
// applies; that is left to the caller.
void CSlider::SetValue(double db) { position = kZeroDb - int(db * 10); }

double CSlider::Amplitude(double db) { return db <= kMinusInfinity ? 0.0 : std::pow(10.0, db * 0.05); }

void CSlider::Apply() {
    if (controlled) controlled(Amplitude(GetValue()));
}

void CSlider::FormatValue(double db, char* text, std::size_t size) const {
    if (db <= kMinusInfinity) std::snprintf(text, size, "-oo");
    else if (db == 0.0) std::snprintf(text, size, " 0.0");
    else if (db < 0) std::snprintf(text, size, "%.1f", db);
    else std::snprintf(text, size, "+%.1f", db);
}

bool CSlider::DragBy(int dy) {
    const int range = maximum - minimum;
    // The speed comes from the position before the move. With range 780, a move of 3 from 400
    // gives 412, and from 600 it gives 618.
    const int speed = position - minimum > range * 3 / 4 ? 6 : position - minimum > range / 2 ? 4 : 1;
    const int next = std::clamp(position + speed * dy, minimum, maximum);
    if (next == position) return false;
    position = next;
    if (GetSafeHwnd()) Invalidate();
    Apply();
    return true;
}

int CSlider::TrackTop() const { return kTrackTopGap + knobHeight / 2; }
int CSlider::TrackBottom() const { return height - kTrackBottomGap; }

int CSlider::KnobCentre() const {
    const double value = GetValue();
    if (value <= kMinusInfinity) return TrackBottom();
    const double track = TrackBottom() - TrackTop();
    double top = TrackTop();
    for (std::size_t i = 0; i + 1 < std::size(kTicks); ++i) {
        const double segment = track * kTicks[i].shares / kShares;
        const Tick& upper = kTicks[i];
        const Tick& lower = kTicks[i + 1];
        // The strict comparison sends a value equal to a tick into the segment below it, at share
        // 0. With a top of 18 and a track of 232, -3 dB passes the first 48 pixels to 66, then
        // adds half of 48, giving 90.
        if (lower.db < value || i + 2 == std::size(kTicks)) {
            const double share = std::clamp((upper.db - value) / (upper.db - lower.db), 0.0, 1.0);
            return int(top + segment * share);
        }
        top += segment;
    }
    return TrackBottom();
}

RECT CSlider::KnobRect() const {
    const int left = width / 2 - kTrackLeftOfCentre, centre = KnobCentre();
    return RECT{left - kKnobOverhang, centre - knobHeight / 2, left + kTrackWidth + kKnobOverhang, centre + knobHeight / 2};
}

void CSlider::Paint(const RECT& client) {
    CArtist* a = GetArtist();
    if (!a) return;
    a->FillRectColor(client, kBackColor);
    a->DrawFieldFrame(client, false);
    const double value = GetValue();
    char text[16];
    FormatValue(value, text, sizeof text);
    const RECT box{client.left + 2, client.bottom - kBoxAbove, client.right - 2, client.bottom - 1};
    // The value box is a number cell: the theme's cell colours.
    a->FillRectColor(box, g_draw.themeColorA);
    a->SetColor(g_draw.themeColorB);
    a->DrawTextCentered((client.left + client.right) / 2 - 2, client.bottom - (value <= kMinusInfinity ? 6 : 4), text);
    const int left = width / 2 - kTrackLeftOfCentre;
    a->FillRectRGB(RECT{left, TrackTop() - 6, left + kTrackWidth, TrackBottom() + 6}, RGB(0, 0, 0));
    a->SetFont(0, 9, 0);
    a->SetPaletteColor(kScaleColor);
    a->DrawText(3, 10, "db");
    double y = TrackTop();
    const double track = TrackBottom() - TrackTop();
    for (std::size_t i = 0; i < std::size(kTicks); ++i) {
        // Only the drawn place is cut to a whole pixel; y keeps its fraction, so errors do not add
        // up down the scale.
        const int tick = int(y);
        a->Line(left - 8, tick, left - 4, tick);
        a->DrawTextRight(left - 8, tick + (i + 1 == std::size(kTicks) ? 3 : 4), kTicks[i].label);
        y += track * kTicks[i].shares / kShares;
    }
    const RECT knob = KnobRect();
    a->DrawStripImage(knob.left, knob.top, kKnobBitmap, 0, 13);
    a->FrameRect(knob);
}

void CSlider::MouseDown(POINT pt, UINT) {
    const RECT knob = KnobRect();
    if (pt.x < knob.left || pt.x >= knob.right || pt.y < knob.top || pt.y >= knob.bottom) return;
    // Hidden because the drag keeps moving the pointer; each hide needs the matching show after
    // TrackMouse.
    fw::ShowCursor(false);
    KnobDrag drag(this);
    RECT client{0, 0, width, height};
    // The pointer may leave the pane: the drag counts the whole screen's height.
    client.top = -32768;
    client.bottom = 32767;
    TrackMouse(&drag, pt, client);
    fw::ShowCursor(true);
}
