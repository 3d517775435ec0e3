// The ornament playback dialogs a mark's edit opens: the trill's (template 244, "设置颤音") and
// the mordent's or turn's (template 433, "设置 波音/音调"). Each edits a 46-byte settings
// record on its own copy and, on OK, copies it back with the scope (0 the mark, 1 the like
// marks of the track, 2 of the score; 0 each time it opens) in its first word; Cancel leaves
// every byte. Both also edit the start-of-note sends of the mark's playback entry: the key
// switch (byte 2), controller (byte 4, 0 none, else the number + 1), value (byte 6) and the
// voice (byte 1), listed for the device and voice definition they are given.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "model/Articulation.h"
#include "platform/StdDlg.h"

// The trill's settings: the scope, the interval (0 diatonic, 1 semitone, 2 whole tone), the rate
// (0 none, 1 eighths .. 4 sixty-fourths), whether it starts on the upper note, the length of
// one trill note in ticks (15-240), the acceleration (0 none .. 3 fast), a spare word and the
// mark's playback entry.
struct TrillSettings {
    std::uint16_t scope;
    std::int16_t interval, rate, upperFirst, clocks, acceleration;
    std::uint16_t spare;
    MarkPlayback playback;
};
// The mordent's or turn's: the scope, the pattern (0-1 a mordent, 0-3 the turn), 1 for a
// mordent (0 the turn), the auxiliary note one step lower, the ornament not played, and the
// mark's playback entry.
struct MordentSettings {
    std::uint16_t scope;
    std::int16_t pattern, mordent, lower;
    std::uint16_t spare1;
    std::int16_t silent;
    std::uint16_t spare2;
    MarkPlayback playback;
};
static_assert(sizeof(TrillSettings) == 46 && sizeof(MordentSettings) == 46 && std::is_trivially_copyable_v<TrillSettings> &&
                  std::is_trivially_copyable_v<MordentSettings>,
              "the ornament settings stay their 46 bytes");

// What both dialogs share: the send group and the two scope checks.
class COrnamentDlg : public CStdDlg {
public:
    COrnamentDlg(int port, const char* instrument) : port(port), instrument(instrument ? instrument : "") {}

    int scope = 0;

    // The ids of a dialog's send group and scope checks.
    struct SendIds {
        int keySwitch, controller, value, voice, trackScope, scoreScope;
    };

protected:
    // Fills the send combos and the value from the entry, and shows the scope (0).
    void ShowSends(const SendIds& ids, const MarkPlayback& entry);
    // The typed value, then the sends into the entry; false (the dialog stays) when the value is
    // refused.
    bool StoreSends(const SendIds& ids, MarkPlayback& entry);
    // A scope check's click; true when the id was one.
    bool ScopeControl(const SendIds& ids, int id);

    int port;
    std::string instrument;
};

class CTrillDlg : public COrnamentDlg {
public:
    static constexpr UINT kTemplateId = 244;
    enum : int {
        kFirstInterval = 3, kUpperFirst = 6, kFirstRate = 7, kFirstAcceleration = 12, kClocks = 16,
        kKeySwitch = 18, kController = 19, kValue = 20, kVoice = 21, kTrackScope = 26, kScoreScope = 27
    };
    static constexpr int kIntervals = 3, kRates = 5, kAccelerations = 4, kMinClocks = 15, kMaxClocks = 240;

    CTrillDlg(const TrillSettings& settings, int port, const char* instrument)
        : COrnamentDlg(port, instrument), working(settings) {}

    void InitControls() override;
    void OnControl(int id) override;

    TrillSettings working;

private:
    void ShowChoices();
};

class CMordentDlg : public COrnamentDlg {
public:
    static constexpr UINT kTemplateId = 433;
    enum : int {
        kFirstPattern = 3, kPlays = 7, kLower = 8, kKeySwitch = 9, kController = 10, kValue = 11, kVoice = 12,
        kTrackScope = 13, kScoreScope = 14, kMark = 15
    };
    static constexpr int kPatterns = 4, kMordentPatterns = 2;
    // The pictures' sizes, and where the mark's glyph stands in its picture (music font 24).
    static constexpr int kMarkSide = 48, kPatternWidth = 64, kPatternHeight = 48, kGlyphX = 20, kGlyphY = 8, kGlyphSize = 24;
    // The pictures: the mark's ground (the glyph is drawn on it), the mordent's two patterns and
    // the turn's four. A pattern's picture shows the notes it plays as bars at the heights of
    // the upper, main and lower notes, each as long as its share of the note.
    static constexpr int kMarkPicture = 3630, kFirstMordentPicture = 3631, kFirstTurnPicture = 3633;

    CMordentDlg(const MordentSettings& settings, int port, const char* instrument)
        : COrnamentDlg(port, instrument), working(settings) {}

    // The mark's glyph for the settings: 163 / 165 / 166 (mordent pattern 0, 1, the turn), 164 /
    // 173 / 167 with the lower flag.
    static int MarkGlyph(const MordentSettings& s);
    // The picture of a pattern of the mordent or the turn.
    static int PatternPicture(bool mordent, int pattern);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    MordentSettings working;

private:
    void Redraw(int id);
};

// The dialogs on a settings record: true on OK, which copies the record back with the scope.
bool RunTrillDialog(TrillSettings* settings, int port, const char* instrument);
bool RunMordentDialog(MordentSettings* settings, int port, const char* instrument);
