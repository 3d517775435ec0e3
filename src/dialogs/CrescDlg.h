// The hairpin's dialog (template 302, "编辑渐强(弱)"): the seven values the hairpin plays from its
// start to its end (fields 11-17 and the curve 6), as velocities (radio 3) or a controller (4,
// combo 5), whether it plays (7, the inverse of the item's do-not-play bit), all voices (8), the
// scope (9 the like hairpins of the track, 10 of the score; 0 each time it opens), its text (22,
// at most 14 characters, with its font 23, shown only for a hairpin with a text) and the
// dynamic markings at its start, middle and end (pictures 24-26), whose velocities spread the
// curve. The curve is typed, dragged by a point's handle, drawn freehand, or drawn as a line
// with Shift held. It edits the record it is given (the operation's copy); a value out of range
// is refused with the focus on its field.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/StdDlg.h"

class CCresc;

class CCrescDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 302;
    enum : int {
        kVelocityKind = 3, kControllerKind = 4, kController = 5, kCurve = 6, kPlays = 7, kAllVoices = 8,
        kTrackScope = 9, kScoreScope = 10, kFirstValue = 11, kValueShown = 20, kTextLabel = 21, kText = 22,
        kFont = 23, kStartMarking = 24, kMiddleMarking = 25, kEndMarking = 26
    };
    // The fields take 0-127: a handle dragged below the plot gives 0.
    static constexpr int kPoints = 7, kMinValue = 0, kMaxValue = 127, kTextChars = 14;
    // The curve's geometry: the control 160 pixels high, the plot 256 columns by 128 rows, from
    // 20 pixels right of the control's left edge and 148 to 20 pixels above its bottom; point i
    // at column 30 + 36 i; handles of 5 pixels.
    static constexpr int kCurveHeight = 160, kPlotLeft = 20, kColumns = 256, kRows = 128, kPlotTopAbove = 148,
                         kPlotBottomAbove = 20, kFirstColumn = 30, kColumnStep = 36, kHandle = 5, kAxisRight = 290;
    // The marking pop-up: 16 markings, 8 to a column, row by row; pictures at size 16, the
    // baseline 6 pixels above the bottom.
    static constexpr int kMarkingsPerColumn = 8, kPictureGlyphSize = 16, kPictureBaselineAbove = 6;

    CCrescDlg(CCresc* cresc, int* scope, int port, const char* instrument);
    ~CCrescDlg() override;
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // The points after a marking's choice: from `start` to `end`, through point 3 when the
    // hairpin has a middle; a start marking above 10 starts from a third of its value (at least
    // 20) for the steps and keeps its full value at point 0.
    static void Spread(std::uint8_t* points, int start, int end, int startMarking, bool middle);
    // A marking (1-16, 0 none) chosen for picture 24, 25 or 26: stored, the curve spread.
    void TakeMarking(int picture, int marking);

    // The curve's mouse, in the dialog's client coordinates (the curve control's press runs
    // them while its button stays down).
    void CurvePress(POINT pt, bool shift);
    void CurveMove(POINT pt);
    void CurveRelease(POINT pt);
    // The plot rectangle, a y's value (0-127) and a point's x.
    RECT PlotRect();
    int ValueAt(int y);
    int PointX(int point);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    bool OnSetCursorAt(int x, int y) override;

    std::uint8_t points[kPoints] = {};

private:
    enum class Stroke { kNone, kHandle, kFreehand, kLine };
    void ShowPoints();
    bool ReadPoints(bool refuse);
    void RedrawCurve();
    void DrawCurve();
    void DrawPicture(int id);
    void ShowValueAt(int y);
    POINT ClampToPlot(POINT pt);
    void TakeSamples();
    // A press on the curve followed while the button stays down.
    void TrackCurve();

    CCresc* cresc;
    int* scope;
    int port;
    std::string instrument;
    bool suspended = false;
    Stroke stroke = Stroke::kNone;
    int handle = -1;
    POINT strokeStart{}, strokeLast{};
    std::array<std::int32_t, kColumns> samples{};
};
