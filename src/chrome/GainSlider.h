// The gain fader of the audio windows: a vertical pane over a dB scale from +6 down to minus
// infinity (-72 and below), a knob dragged with the mouse (faster in the lower part of the range)
// and the value as text at the bottom. A larger position is a lower gain: dB = (60 - position)
// / 10. Every change goes at once to what the fader controls, as a linear amplitude (0 at
// minus infinity).
#pragma once
#include <cstdint>
#include <functional>

#include "platform/Pane.h"

class CSlider : public CPane {
public:
    // What the fader controls: it takes the amplitude.
    using Controlled = std::function<void(double amplitude)>;
    static constexpr int kDefaultMax = 780, kZeroDb = 60, kDefaultKnob = 20, kKnobBitmap = 409;
    static constexpr double kMinusInfinity = -72.0;

    // The pane as a child of parent, anchored fixed both ways, at 0 dB over positions 0-780
    // with a knob 20 pixels high.
    BOOL Create(CWnd* parent, const RECT& rect, Controlled controlled);

    virtual double GetValue() const;
    virtual void SetValue(double db);
    // The amplitude 10^(dB / 20) (0 at -72 dB and below) to what the fader controls.
    virtual void Apply();
    // "-oo" at -72 and below, " 0.0", "-6.5", "+6.0".
    virtual void FormatValue(double db, char* text, std::size_t size) const;
    static double Amplitude(double db);

    // A vertical movement of dy pixels: 6 dy above three quarters of the range, 4 dy above
    // half of it, else dy; clamped to the range. True when the position changed (then the
    // fader is repainted and applied).
    bool DragBy(int dy);
    // The knob's centre on the track, client coordinates.
    int KnobCentre() const;
    RECT KnobRect() const;

    void Paint(const RECT& client) override;
    void MouseDown(POINT pt, UINT flags) override;

    std::int32_t minimum = 0, maximum = kDefaultMax, position = kZeroDb;
    Controlled controlled;
    std::int32_t knobHeight = kDefaultKnob;

private:
    int TrackTop() const;
    int TrackBottom() const;
};
